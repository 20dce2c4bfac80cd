/*
 * Models a list of shortcuts whose element name is carried in m_tag, for example "shortcutlist" or
 * "snippets". Its attributes come only from kRows. FindShortcut searches the list's direct
 * children by id.
 */
#include "config/CZorbExtensionShortcutList.h"

#include <iterator>
#include "config/CZorbExtensionShortcut.h"

#include "config/ConfigXml.h"

namespace {

using cfgnode::Form;
using List = CZorbExtensionShortcutList;

const cfgnode::Attribute kRows[] = {
    {u"id", Form::kTextAlways, true, cfgnode::Text<List, List, &List::m_id>, nullptr},
    {u"platform", Form::kText, true, cfgnode::Text<List, List, &List::m_platform>, nullptr},
    {u"app", Form::kText, true, cfgnode::Text<List, List, &List::m_app>, nullptr},
};

}  // namespace

CZorbExtensionShortcutList::CZorbExtensionShortcutList() {
  m_tag = u"shortcutlist";
}

CZorbExtensionShortcutList::CZorbExtensionShortcutList(const CZorbExtensionShortcutList* source)
    : CZorbExtensionShortcutList() {
  // A null source keeps the default tag. A source with an empty tag also keeps "shortcutlist"
  // rather than copying the empty tag.
  if (!source) return;
  Merge(source);
  if (source->m_tag.GetLength() > 0) m_tag = source->m_tag;
}

CZorbExtensionShortcutList::~CZorbExtensionShortcutList() = default;

CZorbXmlObject* CZorbExtensionShortcutList::Clone() const {
  auto* copy = new CZorbExtensionShortcutList(this);
  copy->KeepReadFormOf(*this);  // as the host wrote it
  return copy;
}

void CZorbExtensionShortcutList::GetTag(CString& tag) const {
  // A list a description reader made may carry no tag of its own.
  tag = m_tag.GetLength() > 0 ? m_tag : CString(u"shortcutlist");
}

void CZorbExtensionShortcutList::BuildXml(int level, CString& out) const {
  CString tag;
  GetTag(tag);
  CString attributes;
  cfgnode::WriteAttributes(AttributeTable(), *this, attributes);
  out += cfgxml::kCR;
  cfgxml::AppendElement(*this, tag, attributes, level, out);
}

const cfgnode::Table& CZorbExtensionShortcutList::AttributeTable() {
  static const cfgnode::Table table{nullptr, kRows, std::size(kRows)};
  return table;
}

void CZorbExtensionShortcutList::Merge(const CZorbExtensionShortcutList* other) {
  if (other) cfgnode::Merge(AttributeTable(), *this, *other);
}

// An empty id finds nothing. Children that are not CZorbExtensionShortcut are skipped
// (dynamic_cast of null gives null), only direct children are searched, and the first match in
// order wins.
CZorbExtensionShortcut* CZorbExtensionShortcutList::FindShortcut(const CString& id) const {
  if (id.GetLength() == 0) return nullptr;
  for (CZorbXmlObject* child : m_children)
    if (auto* shortcut = dynamic_cast<CZorbExtensionShortcut*>(child))
      if (cfgxml::SameId(shortcut->m_id, id)) return shortcut;
  return nullptr;
}

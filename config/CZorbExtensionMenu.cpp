/*
 * Models a "menu" element of an extension menus file. Its attributes are described by the kOwn
 * rows chained to the shared menu table, and that one table drives writing, Merge and so the copy
 * that Clone makes. Child nodes live in m_children. All Find methods run one depth-first Walk,
 * which descends only into children that are real "menu" objects and reports through parent the
 * menu that directly holds the match. RemoveExtraSeparators tidies separators among the direct
 * children only.
 */
#include "config/CZorbExtensionMenu.h"

#include <iterator>

#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/ConfigXml.h"

namespace {

using cfgnode::Form;
using Base = CZorbExtensionMenuBase;
using Menu = CZorbExtensionMenu;

// Text rows bind a CString member and flag rows a bool member. The last row has no attribute name
// and uses kNotAnAttribute, so m_resolvedName goes through the table without being written as an
// attribute.
const cfgnode::Attribute kOwn[] = {
    {u"name", Form::kText, true, cfgnode::Text<Menu, Menu, &Menu::m_name>, nullptr},
    {u"visibility", Form::kHiddenWhenFalse, true, nullptr,
     cfgnode::Flag<Menu, Menu, &Menu::m_visible>},
    {u"resid:name", Form::kText, true, cfgnode::Text<Base, Base, &Base::m_resourceName>, nullptr},
    {nullptr, Form::kNotAnAttribute, true, cfgnode::Text<Base, Base, &Base::m_resolvedName>,
     nullptr},
};

// A node counts as a submenu only if it is a CZorbExtensionMenu and its tag is "menu". A menubar
// with its default "menubar" tag therefore fails this check and is not descended into.
CZorbExtensionMenu* AsSubmenu(CZorbXmlObject* node) {
  auto* menu = dynamic_cast<CZorbExtensionMenu*>(node);
  return menu && cfgxml::HasTag(menu, u"menu") ? menu : nullptr;
}

// Applies the same two-part test to separators, so a separator object carrying another tag is not
// treated as one.
CZorbExtensionMenuSeparator* AsSeparator(CZorbXmlObject* node) {
  auto* separator = dynamic_cast<CZorbExtensionMenuSeparator*>(node);
  return separator && cfgxml::HasTag(separator, u"separator") ? separator : nullptr;
}

// Depth-first walk over the children of menu, descending into submenus.
template <class Match>
CZorbXmlObject* Walk(CZorbExtensionMenu* menu, CZorbExtensionMenu*& parent, const Match& match) {
  // The first match in document order wins. A child is tested before any descent into it, so a
  // matching submenu is returned instead of being searched.
  for (CZorbXmlObject* child : menu->m_children) {
    if (!child) continue;
    if (match(child)) {
      // Parent is written only on a match; when nothing is found, it keeps whatever the caller
      // set.
      parent = menu;
      return child;
    }
    // Recursion shares the same parent reference, so on a nested match it ends up as the innermost
    // menu holding the child.
    if (CZorbExtensionMenu* submenu = AsSubmenu(child))
      if (CZorbXmlObject* found = Walk(submenu, parent, match)) return found;
  }
  return nullptr;
}

}  // namespace

CZorbExtensionMenu::CZorbExtensionMenu() = default;

CZorbExtensionMenu::CZorbExtensionMenu(const CZorbExtensionMenu* source) {
  Merge(source);
}

CZorbExtensionMenu::~CZorbExtensionMenu() = default;

CZorbXmlObject* CZorbExtensionMenu::Clone() const {
  auto* copy = new CZorbExtensionMenu(this);
  copy->KeepReadFormOf(*this);  // as the host wrote it
  return copy;
}

void CZorbExtensionMenu::GetTag(CString& tag) const {
  tag = u"menu";
}

// The static local builds the chained table once, on first use, and every later call returns that
// same table.
const cfgnode::Table& CZorbExtensionMenu::AttributeTable() {
  static const cfgnode::Table table{&SharedAttributeTable(), kOwn, std::size(kOwn)};
  return table;
}

void CZorbExtensionMenu::AppendAttributes(CString& out) const {
  cfgnode::WriteAttributes(AttributeTable(), *this, out);
}

// Written with AppendElement so that children can follow, whereas menu items and separators are
// written as empty elements.
void CZorbExtensionMenu::BuildXml(int level, CString& out) const {
  CString attributes;
  AppendAttributes(attributes);
  cfgxml::AppendElement(*this, CString(u"menu"), attributes, level, out);
}

// A null other does nothing; only what the table rows describe is copied.
void CZorbExtensionMenu::Merge(const CZorbExtensionMenuBase* other) {
  if (other) cfgnode::Merge(AttributeTable(), *this, *other);
}

// An empty id finds nothing and leaves parent null. Ids are compared through cfgxml::SameId. For a
// submenu that is a direct child, parent is this.
CZorbExtensionMenu* CZorbExtensionMenu::FindMenu(const CString& id, CZorbExtensionMenu*& parent) {
  parent = nullptr;
  if (id.GetLength() == 0) return nullptr;
  return static_cast<CZorbExtensionMenu*>(Walk(this, parent, [&](CZorbXmlObject* child) {
    CZorbExtensionMenu* menu = AsSubmenu(child);
    return menu && cfgxml::SameId(menu->m_id, id);
  }));
}

// Only children that are CZorbExtensionMenuItem and also tagged "menuitem" can match.
CZorbExtensionMenuItem* CZorbExtensionMenu::FindMenuItem(const CString& id,
                                                         CZorbExtensionMenu*& parent) {
  parent = nullptr;
  if (id.GetLength() == 0) return nullptr;
  return static_cast<CZorbExtensionMenuItem*>(Walk(this, parent, [&](CZorbXmlObject* child) {
    auto* item = dynamic_cast<CZorbExtensionMenuItem*>(child);
    return item && cfgxml::HasTag(item, u"menuitem") && cfgxml::SameId(item->m_id, id);
  }));
}

// Only children that are CZorbExtensionServerFormat and also tagged "format" can match.
CZorbExtensionServerFormat* CZorbExtensionMenu::FindFormat(const CString& id,
                                                           CZorbExtensionMenu*& parent) {
  parent = nullptr;
  if (id.GetLength() == 0) return nullptr;
  return static_cast<CZorbExtensionServerFormat*>(Walk(this, parent, [&](CZorbXmlObject* child) {
    auto* format = dynamic_cast<CZorbExtensionServerFormat*>(child);
    return format && cfgxml::HasTag(format, u"format") && cfgxml::SameId(format->m_id, id);
  }));
}

// Separators carry no id, so one is found by a name in its reference list, compared with CString
// ==.
CZorbExtensionMenuSeparator* CZorbExtensionMenu::FindSeparator(const CString& name,
                                                               CZorbExtensionMenu*& parent) {
  parent = nullptr;
  if (name.GetLength() == 0) return nullptr;
  return static_cast<CZorbExtensionMenuSeparator*>(Walk(this, parent, [&](CZorbXmlObject* child) {
    CZorbExtensionMenuSeparator* separator = AsSeparator(child);
    return separator && separator->HasReference(name);
  }));
}

// Unlike the other finders there is no guard for empty input: an empty text is passed to
// SameComment like any other text.
CZorbXmlComment* CZorbExtensionMenu::FindComment(const CString& text, CZorbExtensionMenu*& parent) {
  parent = nullptr;
  return static_cast<CZorbXmlComment*>(Walk(this, parent, [&](CZorbXmlObject* child) {
    auto* comment = dynamic_cast<CZorbXmlComment*>(child);
    return comment && cfgxml::SameComment(comment->m_comment, text);
  }));
}

void CZorbExtensionMenu::RemoveExtraSeparators() {
  // Only one leading separator is removed, while trailing separators are removed in a loop. Any
  // separators still standing next to each other are folded together by the passes below.
  if (!m_children.empty() && AsSeparator(m_children.front())) {
    delete m_children.front();
    m_children.pop_front();
  }
  while (!m_children.empty() && AsSeparator(m_children.back())) {
    delete m_children.back();
    m_children.pop_back();
  }
  // Each pass folds the first adjacent pair it finds into the earlier separator and then restarts,
  // because erasing invalidates the iterator. Example: S1{x}, S2{}, S3{y} gives S1{x, kStandard}
  // on the first pass, S1{x, kStandard, y} on the second, and a third pass finds no pair. Null
  // children are skipped without resetting previous, so separators with only nulls between them
  // still count as adjacent.
  for (bool again = true; again;) {
    again = false;
    CZorbXmlObject* previous = nullptr;
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
      if (!*it) continue;
      CZorbExtensionMenuSeparator* first = AsSeparator(previous);
      CZorbExtensionMenuSeparator* second = AsSeparator(*it);
      if (first && second) {
        // If either separator of the pair has no references, the survivor gains kStandard, so
        // folding never hides that one of them had none.
        if (second->m_references.empty() || first->m_references.empty())
          first->AddReference(CZorbExtensionMenuSeparator::kStandard);
        for (const CString& reference : second->m_references) first->AddReference(reference);
        m_children.erase(it);
        delete second;
        again = true;
        break;
      }
      previous = *it;
    }
  }
}

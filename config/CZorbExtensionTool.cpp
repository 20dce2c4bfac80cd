/*
 * Models a tool element whose name is held in m_tag ("tool" by default, changeable through
 * SetTag), built on the menu types. Its table writes only "name"; m_visible and the resource names
 * travel through Merge without being written as attributes.
 */
#include "config/CZorbExtensionTool.h"

#include <iterator>

#include "config/ConfigXml.h"

namespace {

using cfgnode::Form;
using Base = CZorbExtensionMenuBase;
using Menu = CZorbExtensionMenu;

const cfgnode::Attribute kOwn[] = {
    {u"name", Form::kText, true, cfgnode::Text<Menu, Menu, &Menu::m_name>, nullptr},
    {nullptr, Form::kNotAnAttribute, true, nullptr, cfgnode::Flag<Menu, Menu, &Menu::m_visible>},
    {nullptr, Form::kNotAnAttribute, true, cfgnode::Text<Base, Base, &Base::m_resourceName>,
     nullptr},
    {nullptr, Form::kNotAnAttribute, true, cfgnode::Text<Base, Base, &Base::m_resolvedName>,
     nullptr},
};

}  // namespace

CZorbExtensionTool::CZorbExtensionTool() {
  m_tag = u"tool";
}

// kOwn has no tag row, so Merge cannot carry the tag and it is assigned afterwards. A null source
// keeps "tool".
CZorbExtensionTool::CZorbExtensionTool(const CZorbExtensionTool* source) : CZorbExtensionTool() {
  if (!source) return;
  Merge(source);
  m_tag = source->m_tag;
}

CZorbExtensionTool::~CZorbExtensionTool() = default;

CZorbXmlObject* CZorbExtensionTool::Clone() const {
  auto* copy = new CZorbExtensionTool(this);
  copy->KeepReadFormOf(*this);  // as the host wrote it
  return copy;
}

void CZorbExtensionTool::GetTag(CString& tag) const {
  tag = m_tag;
}

void CZorbExtensionTool::SetTag(const char16_t* tag) {
  m_tag = tag;
}

const cfgnode::Table& CZorbExtensionTool::AttributeTable() {
  static const cfgnode::Table table{&SharedAttributeTable(), kOwn, std::size(kOwn)};
  return table;
}

void CZorbExtensionTool::AppendAttributes(CString& out) const {
  cfgnode::WriteAttributes(AttributeTable(), *this, out);
}

void CZorbExtensionTool::BuildXml(int level, CString& out) const {
  CString attributes;
  AppendAttributes(attributes);
  // A line break is written before the element.
  out += cfgxml::kCR;
  cfgxml::AppendElement(*this, m_tag, attributes, level, out);
}

/*
 * Models a "menuitem" element, which is always written without children. Its attributes come from
 * kOwn chained to the shared menu table, and that table alone drives writing, Merge and the copy
 * that Clone makes. No other state is copied.
 */
#include "config/CZorbExtensionMenuItem.h"

#include <iterator>

#include "config/ConfigXml.h"

namespace {

using cfgnode::Form;
using Base = CZorbExtensionMenuBase;
using Item = CZorbExtensionMenuItem;

// The fourth field of a row binds a CString member and the fifth a bool member. "domRequired" is
// the only flag here and is written by the kFalseWhenFalse rule; "dynamic" is text but uses
// kBareWord. The unnamed last row keeps m_resolvedName in the table without writing it.
const cfgnode::Attribute kOwn[] = {
    {u"dynamic", Form::kBareWord, true, cfgnode::Text<Item, Item, &Item::m_dynamic>, nullptr},
    {u"name", Form::kText, true, cfgnode::Text<Item, Item, &Item::m_name>, nullptr},
    {u"key", Form::kText, true, cfgnode::Text<Item, Item, &Item::m_key>, nullptr},
    {u"enabled", Form::kText, true, cfgnode::Text<Item, Item, &Item::m_enabled>, nullptr},
    {u"command", Form::kText, true, cfgnode::Text<Item, Item, &Item::m_command>, nullptr},
    {u"checked", Form::kText, true, cfgnode::Text<Item, Item, &Item::m_checked>, nullptr},
    {u"file", Form::kText, true, cfgnode::Text<Item, Item, &Item::m_file>, nullptr},
    {u"arguments", Form::kText, true, cfgnode::Text<Item, Item, &Item::m_arguments>, nullptr},
    {u"domRequired", Form::kFalseWhenFalse, true, nullptr,
     cfgnode::Flag<Item, Item, &Item::m_domRequired>},
    {u"resid:name", Form::kText, true, cfgnode::Text<Base, Base, &Base::m_resourceName>, nullptr},
    {nullptr, Form::kNotAnAttribute, true, cfgnode::Text<Base, Base, &Base::m_resolvedName>,
     nullptr},
};

}  // namespace

CZorbExtensionMenuItem::CZorbExtensionMenuItem() = default;

// The copy comes from Merge alone, and Merge ignores null, so a null source gives a default item.
CZorbExtensionMenuItem::CZorbExtensionMenuItem(const CZorbExtensionMenuItem* source) {
  Merge(source);
}

CZorbExtensionMenuItem::~CZorbExtensionMenuItem() = default;

CZorbXmlObject* CZorbExtensionMenuItem::Clone() const {
  auto* copy = new CZorbExtensionMenuItem(this);
  copy->KeepReadFormOf(*this);  // as the host wrote it
  return copy;
}

void CZorbExtensionMenuItem::GetTag(CString& tag) const {
  tag = u"menuitem";
}

const cfgnode::Table& CZorbExtensionMenuItem::AttributeTable() {
  static const cfgnode::Table table{&SharedAttributeTable(), kOwn, std::size(kOwn)};
  return table;
}

void CZorbExtensionMenuItem::AppendAttributes(CString& out) const {
  cfgnode::WriteAttributes(AttributeTable(), *this, out);
}

// AppendEmptyElement is used because an item never writes children, even if m_children were
// filled.
void CZorbExtensionMenuItem::BuildXml(int level, CString& out) const {
  CString attributes;
  AppendAttributes(attributes);
  cfgxml::AppendEmptyElement(*this, CString(u"menuitem"), attributes, level, out);
}

void CZorbExtensionMenuItem::Merge(const CZorbExtensionMenuBase* other) {
  if (other) cfgnode::Merge(AttributeTable(), *this, *other);
}

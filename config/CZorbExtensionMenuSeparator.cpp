/*
 * Models a "separator" element that holds a list of reference names; AddReference keeps that list
 * free of duplicates. The list is written through the "references" row, but that row's merge field
 * is false, so only the copy constructor copies it. Menus use the references both to find a
 * separator and when folding two neighbours into one.
 */
#include "config/CZorbExtensionMenuSeparator.h"

#include <iterator>

#include "config/ConfigXml.h"

namespace {

using cfgnode::Form;
using Base = CZorbExtensionMenuBase;

// The references are copied by the copy, never by Merge.
const cfgnode::Attribute kOwn[] = {
    {u"references", Form::kReferences, false, nullptr, nullptr},
    {nullptr, Form::kNotAnAttribute, true, cfgnode::Text<Base, Base, &Base::m_resourceName>,
     nullptr},
    {nullptr, Form::kNotAnAttribute, true, cfgnode::Text<Base, Base, &Base::m_resolvedName>,
     nullptr},
};

}  // namespace

CZorbExtensionMenuSeparator::CZorbExtensionMenuSeparator() = default;

// Merge copies only the resource-name rows. The reference loop then drops empty names, and
// AddReference drops repeats, so a source holding {"a", "", "a"} gives a copy holding {"a"}.
CZorbExtensionMenuSeparator::CZorbExtensionMenuSeparator(
    const CZorbExtensionMenuSeparator* source) {
  if (!source) return;
  Merge(source);
  for (const CString& reference : source->m_references)
    if (reference.GetLength() > 0) AddReference(reference);
}

CZorbExtensionMenuSeparator::~CZorbExtensionMenuSeparator() = default;

CZorbXmlObject* CZorbExtensionMenuSeparator::Clone() const {
  auto* copy = new CZorbExtensionMenuSeparator(this);
  copy->KeepReadFormOf(*this);  // as the host wrote it
  return copy;
}

void CZorbExtensionMenuSeparator::GetTag(CString& tag) const {
  tag = u"separator";
}

const cfgnode::Table& CZorbExtensionMenuSeparator::AttributeTable() {
  static const cfgnode::Table table{&SharedAttributeTable(), kOwn, std::size(kOwn)};
  return table;
}

void CZorbExtensionMenuSeparator::AppendAttributes(CString& out) const {
  cfgnode::WriteAttributes(AttributeTable(), *this, out);
}

void CZorbExtensionMenuSeparator::BuildXml(int level, CString& out) const {
  CString attributes;
  AppendAttributes(attributes);
  cfgxml::AppendEmptyElement(*this, CString(u"separator"), attributes, level, out);
}

// Compares with CString ==, not with the SameId rule used for ids elsewhere.
bool CZorbExtensionMenuSeparator::HasReference(const CString& name) const {
  for (const CString& reference : m_references)
    if (reference == name) return true;
  return false;
}

// A name is appended only when absent, so the list keeps the order of first addition.
void CZorbExtensionMenuSeparator::AddReference(const CString& name) {
  if (!HasReference(name)) m_references.push_back(name);
}

void CZorbExtensionMenuSeparator::RemoveReference(const CString& name) {
  // Removes every equal entry; a name that is not present leaves the list unchanged.
  m_references.remove_if([&](const CString& reference) { return reference == name; });
}

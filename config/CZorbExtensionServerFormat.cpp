/*
 * Models a "format" element, which is always written without children. Its table has no shared
 * parent, so kRows is its whole attribute set. Writing, Merge and the copy that Clone makes all go
 * through that one table.
 */
#include "config/CZorbExtensionServerFormat.h"

#include <iterator>

#include "config/ConfigXml.h"

namespace {

using cfgnode::Form;
using Format = CZorbExtensionServerFormat;

// "title" uses kTextAlways, the form the list header describes as always written. "visibility" is
// the only flag row. The kOthers row binds no member at all.
const cfgnode::Attribute kRows[] = {
    {u"title", Form::kTextAlways, true, cfgnode::Text<Format, Format, &Format::m_title>, nullptr},
    {u"file", Form::kText, true, cfgnode::Text<Format, Format, &Format::m_file>, nullptr},
    {u"visibility", Form::kHiddenWhenFalse, true, nullptr,
     cfgnode::Flag<Format, Format, &Format::m_visible>},
    {u"platform", Form::kText, true, cfgnode::Text<Format, Format, &Format::m_platform>, nullptr},
    {u"expression", Form::kText, true, cfgnode::Text<Format, Format, &Format::m_expression>,
     nullptr},
    {nullptr, Form::kOthers, true, nullptr, nullptr},
    {u"id", Form::kText, true, cfgnode::Text<Format, Format, &Format::m_id>, nullptr},
};

}  // namespace

CZorbExtensionServerFormat::CZorbExtensionServerFormat() = default;

// Merge ignores null, so a null source gives a default format.
CZorbExtensionServerFormat::CZorbExtensionServerFormat(const CZorbExtensionServerFormat* source) {
  Merge(source);
}

CZorbExtensionServerFormat::~CZorbExtensionServerFormat() = default;

CZorbXmlObject* CZorbExtensionServerFormat::Clone() const {
  auto* copy = new CZorbExtensionServerFormat(this);
  copy->KeepReadFormOf(*this);  // as the host wrote it
  return copy;
}

void CZorbExtensionServerFormat::GetTag(CString& tag) const {
  tag = u"format";
}

const cfgnode::Table& CZorbExtensionServerFormat::AttributeTable() {
  static const cfgnode::Table table{nullptr, kRows, std::size(kRows)};
  return table;
}

void CZorbExtensionServerFormat::BuildXml(int level, CString& out) const {
  CString attributes;
  // There is no AppendAttributes step here; the table is written straight into the local attribute
  // string.
  cfgnode::WriteAttributes(AttributeTable(), *this, attributes);
  cfgxml::AppendEmptyElement(*this, CString(u"format"), attributes, level, out);
}

void CZorbExtensionServerFormat::Merge(const CZorbExtensionServerFormat* other) {
  if (other) cfgnode::Merge(AttributeTable(), *this, *other);
}

/*
 * Builds and applies the element-insert change. CreateTag writes the element's line with its
 * break, indent, igroup, namecase and noformat settings. MakeChange places that line in the span
 * from the elements marker to the attributes marker. UndoChange removes it and then puts back the
 * host's tags, but does nothing and reports success when AnotherTagStands in that span.
 */
#include "config/CZorbSourceFormatChangeElementInsert.h"

#include <string>

#include "config/ConfigXml.h"

namespace {

// Widens each char of std::to_string into a char16_t, so 12 gives u"12" and -3 gives u"-3".
CString Number(int32_t value) {
  const std::string digits = std::to_string(value);
  return CString(std::u16string(digits.begin(), digits.end()).c_str());
}

}  // namespace

CZorbSourceFormatChangeElementInsert::CZorbSourceFormatChangeElementInsert() {
  m_tag = u"element-insert";
}

CZorbSourceFormatChangeElementInsert::~CZorbSourceFormatChangeElementInsert() = default;

CZorbXmlObject* CZorbSourceFormatChangeElementInsert::Clone() const {
  return new CZorbSourceFormatChangeElementInsert(*this);
}

void CZorbSourceFormatChangeElementInsert::CreateTag(CString& tag, bool withLineEnd) const {
  tag = u"<";
  tag += m_name;
  cfgxml::AppendAttribute(tag, u"break", m_break);
  if (m_indent == 1) tag += u" indent";
  // A group of 0 or less writes no igroup; a group of 3 writes igroup with the value "3".
  if (m_indentGroup > 0) cfgxml::AppendAttributeAlways(tag, u"igroup", Number(m_indentGroup));
  cfgxml::AppendAttribute(tag, u"namecase", m_namecase);
  // As with indent, only 1 writes the bare flag; 0 and 2 leave it out.
  if (m_noformat == 1) tag += u" noformat";
  tag += u'>';
  if (withLineEnd) tag += cfgxml::kCR;
}

void CZorbSourceFormatChangeElementInsert::GetTagName(CString& name) const {
  name = m_name;
}

CZorbConfigChange::ErrorCode CZorbSourceFormatChangeElementInsert::MakeChange(
    const CZorbConfigChanges*, CZorbXmlFile* file, const CZorbXmlFile*) const {
  return MapResult(InsertTag(file, kElementsMarker, kAttributesMarker),
                   kSourceFormatElementInsertFailed, kSourceFormatElementSectionMissing);
}

CZorbConfigChange::ErrorCode CZorbSourceFormatChangeElementInsert::UndoChange(
    const CZorbConfigChanges*, CZorbXmlFile* file, const CZorbXmlFile*) const {
  if (AnotherTagStands(file, kElementsMarker, kAttributesMarker)) return kNoError;
  const ErrorCode code =
      MapResult(RemoveTag(file, m_name, kElementsMarker, kAttributesMarker),
                kSourceFormatElementInsertFailed, kSourceFormatElementSectionMissing);
  // The host's tag that the insert replaced comes back.
  if (code == kNoError) PutBackTags(file);
  return code;
}

/*
 * Builds and applies the attribute-insert change. CreateTag writes the line "<name namecase=…
 * samecase>". MakeChange places that line between the attributes marker and the end marker, and
 * UndoChange removes it again. Both map the shared helper's result onto the attribute-insert and
 * attribute-section-missing codes. The undo reports success untouched when AnotherTagStands, and
 * puts back the host's tags only after a successful removal.
 */
#include "config/CZorbSourceFormatChangeAttributeInsert.h"

#include "config/ConfigXml.h"

CZorbSourceFormatChangeAttributeInsert::CZorbSourceFormatChangeAttributeInsert() {
  m_tag = u"attribute-insert";
}

CZorbSourceFormatChangeAttributeInsert::~CZorbSourceFormatChangeAttributeInsert() = default;

CZorbXmlObject* CZorbSourceFormatChangeAttributeInsert::Clone() const {
  return new CZorbSourceFormatChangeAttributeInsert(*this);
}

void CZorbSourceFormatChangeAttributeInsert::CreateTag(CString& tag, bool withLineEnd) const {
  tag = u"<";
  tag += m_name;
  cfgxml::AppendAttribute(tag, u"namecase", m_namecase);
  // Only the value 1 writes the bare samecase flag; 0 (unset) and 2 (false) both leave it out.
  if (m_samecase == 1) tag += u" samecase";
  tag += u'>';
  if (withLineEnd) tag += cfgxml::kCR;
}

void CZorbSourceFormatChangeAttributeInsert::GetTagName(CString& name) const {
  name = m_name;
}

CZorbConfigChange::ErrorCode CZorbSourceFormatChangeAttributeInsert::MakeChange(
    const CZorbConfigChanges*, CZorbXmlFile* file, const CZorbXmlFile*) const {
  return MapResult(InsertTag(file, kAttributesMarker, kEndMarker),
                   kSourceFormatAttributeInsertFailed, kSourceFormatAttributeSectionMissing);
}

CZorbConfigChange::ErrorCode CZorbSourceFormatChangeAttributeInsert::UndoChange(
    const CZorbConfigChanges*, CZorbXmlFile* file, const CZorbXmlFile*) const {
  if (AnotherTagStands(file, kAttributesMarker, kEndMarker)) return kNoError;
  const ErrorCode code =
      MapResult(RemoveTag(file, m_name, kAttributesMarker, kEndMarker),
                kSourceFormatAttributeInsertFailed, kSourceFormatAttributeSectionMissing);
  // The host's tag that the insert replaced comes back.
  if (code == kNoError) PutBackTags(file);
  return code;
}

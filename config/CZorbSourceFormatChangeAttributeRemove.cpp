/*
 * Removes the attribute's tag line from the span between the attributes marker and the end marker;
 * the undo hands what was taken to PutBackTags and always reports success. Failures map to the
 * attribute-remove and attribute-section-missing codes.
 */
#include "config/CZorbSourceFormatChangeAttributeRemove.h"

#include <optional>

#include "config/ConfigTextEdit.h"
#include "config/HostNodeMemory.h"

CZorbSourceFormatChangeAttributeRemove::CZorbSourceFormatChangeAttributeRemove() {
  m_tag = u"attribute-remove";
}

CZorbSourceFormatChangeAttributeRemove::~CZorbSourceFormatChangeAttributeRemove() = default;

CZorbXmlObject* CZorbSourceFormatChangeAttributeRemove::Clone() const {
  return new CZorbSourceFormatChangeAttributeRemove(*this);
}

void CZorbSourceFormatChangeAttributeRemove::GetTagName(CString& name) const {
  name = m_name;
}

CZorbConfigChange::ErrorCode CZorbSourceFormatChangeAttributeRemove::MakeChange(
    const CZorbConfigChanges*, CZorbXmlFile* file, const CZorbXmlFile*) const {
  std::optional<hostnode::OthersKept> kept;
  // The OthersKept guard is set up only for a text file with a non-empty name; held in an
  // optional, it lives until MakeChange returns, so it spans the RemoveTag call.
  if (cfgtext::AsTextFile(file) && m_name.GetLength() > 0) kept.emplace(*this);
  return MapResult(RemoveTag(file, m_name, kAttributesMarker, kEndMarker, this),
                   kSourceFormatAttributeRemoveFailed, kSourceFormatAttributeSectionMissing);
}

CZorbConfigChange::ErrorCode CZorbSourceFormatChangeAttributeRemove::UndoChange(
    const CZorbConfigChanges*, CZorbXmlFile* file, const CZorbXmlFile*) const {
  PutBackTags(file);
  return kNoError;
}

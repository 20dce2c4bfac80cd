/*
 * Removes the element's tag line from the span between the elements marker and the attributes
 * marker; the undo hands what was taken to PutBackTags and always reports success. Failures map to
 * the element-remove and element-section-missing codes.
 */
#include "config/CZorbSourceFormatChangeElementRemove.h"

#include <optional>

#include "config/ConfigTextEdit.h"
#include "config/HostNodeMemory.h"

CZorbSourceFormatChangeElementRemove::CZorbSourceFormatChangeElementRemove() {
  m_tag = u"element-remove";
}

CZorbSourceFormatChangeElementRemove::~CZorbSourceFormatChangeElementRemove() = default;

CZorbXmlObject* CZorbSourceFormatChangeElementRemove::Clone() const {
  return new CZorbSourceFormatChangeElementRemove(*this);
}

void CZorbSourceFormatChangeElementRemove::GetTagName(CString& name) const {
  name = m_name;
}

CZorbConfigChange::ErrorCode CZorbSourceFormatChangeElementRemove::MakeChange(
    const CZorbConfigChanges*, CZorbXmlFile* file, const CZorbXmlFile*) const {
  std::optional<hostnode::OthersKept> kept;
  // The guard exists only for a text file with a non-empty name and stays alive across RemoveTag
  // until the function returns.
  if (cfgtext::AsTextFile(file) && m_name.GetLength() > 0) kept.emplace(*this);
  return MapResult(RemoveTag(file, m_name, kElementsMarker, kAttributesMarker, this),
                   kSourceFormatElementRemoveFailed, kSourceFormatElementSectionMissing);
}

CZorbConfigChange::ErrorCode CZorbSourceFormatChangeElementRemove::UndoChange(
    const CZorbConfigChanges*, CZorbXmlFile* file, const CZorbXmlFile*) const {
  PutBackTags(file);
  return kNoError;
}

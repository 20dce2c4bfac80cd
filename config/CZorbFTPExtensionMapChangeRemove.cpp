/*
 * "ftp-extension-remove" change: making it removes the extension's first map line through
 * RemoveMapping, remembering it in this change; undoing replays what this change remembered
 * through PutBackMappings.
 */
#include "config/CZorbFTPExtensionMapChangeRemove.h"

#include "config/ConfigTextEdit.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"

CZorbFTPExtensionMapChangeRemove::CZorbFTPExtensionMapChangeRemove() {
  m_tag = u"ftp-extension-remove";
}

CZorbFTPExtensionMapChangeRemove::~CZorbFTPExtensionMapChangeRemove() = default;

CZorbXmlObject* CZorbFTPExtensionMapChangeRemove::Clone() const {
  return new CZorbFTPExtensionMapChangeRemove(*this);
}

CZorbConfigChange::ErrorCode CZorbFTPExtensionMapChangeRemove::MakeChange(
    const CZorbConfigChanges*, CZorbXmlFile* xmlFile, const CZorbXmlFile*) const {
  CZorbTextConfigFile* file = cfgtext::AsTextFile(xmlFile);
  if (!file) return kFTPExtensionMapFileMissing;
  if (m_extension.GetLength() == 0) return kFTPExtensionMapRemoveFailed;
  const hostnode::OthersKept kept(*this);
  // RemoveMapping's false, when there is no line for the extension, is ignored, so the change
  // still returns 0.
  RemoveMapping(*file, m_extension, this);
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbFTPExtensionMapChangeRemove::UndoChange(
    const CZorbConfigChanges*, CZorbXmlFile* file, const CZorbXmlFile*) const {
  PutBackMappings(*this, file);
  return kNoError;
}

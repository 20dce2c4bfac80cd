/*
 * "extension-remove" change: making it runs RemoveExtension with this change as the place to
 * remember what went, and undoing hands the same change to PutBackExtensions, which puts those
 * items and lines back, the last first. The undo can only restore what this very object remembered
 * while making the change.
 */
#include "config/CZorbExtensionsChangeRemove.h"

#include "config/ConfigTextEdit.h"
#include "config/HostNodeMemory.h"

CZorbExtensionsChangeRemove::CZorbExtensionsChangeRemove() {
  m_tag = u"extension-remove";
}

CZorbExtensionsChangeRemove::~CZorbExtensionsChangeRemove() = default;

CZorbXmlObject* CZorbExtensionsChangeRemove::Clone() const {
  return new CZorbExtensionsChangeRemove(*this);
}

CZorbConfigChange::ErrorCode CZorbExtensionsChangeRemove::MakeChange(const CZorbConfigChanges*,
                                                                     CZorbXmlFile* xmlFile,
                                                                     const CZorbXmlFile*) const {
  CZorbTextConfigFile* file = cfgtext::AsTextFile(xmlFile);
  if (!file) return kExtensionsFileMissing;
  // An empty extension is refused before the file is touched; an empty description is allowed and
  // means every line.
  if (m_extension.GetLength() == 0) return kExtensionsRemoveNoExtension;
  const hostnode::OthersKept kept(*this);
  RemoveExtension(*file, m_extension, m_description, this);
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbExtensionsChangeRemove::UndoChange(const CZorbConfigChanges*,
                                                                     CZorbXmlFile* file,
                                                                     const CZorbXmlFile*) const {
  // Returns 0 whether or not anything was remembered; with nothing taken, nothing is put back.
  PutBackExtensions(*this, file);
  return kNoError;
}

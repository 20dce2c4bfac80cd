/*
 * Snapshots and restores an extension's enabled flag, enable-all mark and description path, and
 * sets these three for enabling or disabling in a product. The enable-all mark is only touched
 * where the product has a plug-in config file and the extension's plug-in manager type is all
 * users. The host copy of the description decides whether an extension counts as enabled in the
 * product's folders.
 */
#include "engine/ExtensionStatus.h"

#include "extension/CZorbExtension.h"
#include "foundation/CZorbOSFileHelpers.h"
#include "products/CZorbProduct.h"
#include "transaction/StepFiles.h"

ExtensionStatus::ExtensionStatus(const CZorbExtension& extension)
    : m_enabled(extension.Enabled()),
      m_enabledForEnableAll(extension.m_enabledForEnableAll),
      m_path(extension.m_path) {}

// Puts back exactly the three values the constructor took, so a failed change can be rolled back.
void ExtensionStatus::GiveBack(CZorbExtension& extension) const {
  extension.SetEnabled(m_enabled);
  extension.m_enabledForEnableAll = m_enabledForEnableAll;
  extension.m_path = m_path;
}

bool ExtensionStatus::KeepsEnableAllMark(const CZorbProduct& product,
                                         const CZorbExtension& extension) {
  return product.m_pluginConfigFile.GetLength() > 0 &&
         extension.m_pluginManagerType == extcode::kPluginAllUsers;
}

void ExtensionStatus::MarkEnabled(const CZorbProduct& product, CZorbExtension& extension,
                                  const CString& descriptionName) {
  CString extensionsFolder;
  product.GetExtensionsFolder(extensionsFolder);
  // An enabled extension's path names its description in the product's extensions folder.
  // MarkDisabled points it at the store copy instead.
  extension.m_path = zorbos::WithColon(extensionsFolder) + descriptionName;
  extension.SetEnabled(true);
  if (KeepsEnableAllMark(product, extension)) extension.m_enabledForEnableAll = true;
}

void ExtensionStatus::MarkDisabled(const CZorbProduct& product, CZorbExtension& extension,
                                   const CString& storeCopy) {
  extension.SetEnabled(false);
  if (KeepsEnableAllMark(product, extension)) extension.m_enabledForEnableAll = false;
  extension.m_path = storeCopy;
}

// If there is no host copy file, the answer is false. Where no mark is kept, the file's presence
// is enough. Otherwise the copy is loaded, and a failed load counts as not enabled.
bool ExtensionStatus::EnabledInFolders(const CZorbProduct& product, const CZorbExtension& copy,
                                       const CString& hostCopy) {
  if (stepfiles::KindOf(hostCopy) != stepfiles::Kind::kFile) return false;
  // There a disabled one keeps its copy, marked as disabled.
  if (!KeepsEnableAllMark(product, copy)) return true;
  CZorbExtension marked;
  return marked.Load(hostCopy, nullptr) == 0 && marked.m_enabledForEnableAll;
}

std::optional<bool> ExtensionStatus::MarkOfHostCopy(const CString& hostCopy,
                                                    const CZorbExtension& extension) {
  CZorbExtension loaded;
  if (loaded.LoadWithLoadResourceFlagAndCheck(hostCopy, true, nullptr, nullptr) != 0 ||
      !(loaded.m_timeStamp == extension.m_timeStamp))
    return std::nullopt;
  return loaded.m_enabledForEnableAll;
}

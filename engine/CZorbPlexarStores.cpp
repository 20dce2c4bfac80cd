// Extension stores, path files, plug-in file updates, and loading the
// installed extensions.
#include <algorithm>
#include <string>
#include <vector>

#include "config/CZorbPluginConfigFile.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionPaths.h"
#include "extension/ExtensionXml.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "platform/os/FileRef.h"
#include "products/CZorbProduct.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

// Progress of Load: per eligible product, reading the stores takes 10
// steps, and the whole load 20.
constexpr int kLoadProgressPerProduct = 20;
// Load moves the bar through these marks. With three eligible products the range is 60, the stores
// end at 10, 20 and 30, the multilingual refresh at 36 and the lists at 42.
constexpr int kStoreProgressPerProduct = 10;
constexpr int kRefreshProgressPerProduct = 12;
constexpr int kListsProgressPerProduct = 14;

// A destination of this name, compared without case, also copies the localized file into the
// extension's store.
constexpr char16_t kExtensionSpecificStore[] = u"$ExtensionSpecificPXStore";

using logging::Log;

// path with its extension replaced.
CString WithSuffix(const CString& path, const char16_t* suffix) {
  CZorbPath out = path;
  out.SetExtension(suffix);
  return out;
}

}  // namespace

void CZorbPlexar::getPXStoreFromProductOrPlexo(const CZorbProduct* product, CString& out) {
  out.Empty();
  // Falls back to the program's own product's store. The result ends in a colon, and it is empty
  // when neither product names a store.
  if (product != nullptr && product->m_pxStorePath.GetLength() > 0)
    out = WithColon(product->m_pxStorePath);
  else if (m_ownProduct != nullptr && m_ownProduct->m_pxStorePath.GetLength() > 0)
    out = WithColon(m_ownProduct->m_pxStorePath);
}

void CZorbPlexar::getPXStoreFromProductOrPlexo(const CZorbProduct* product, CZorbPath& out) {
  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  out = store;
}

bool CZorbPlexar::getPkgFileNameByPkgType(CZorbPath& path, int type) {
  // Only the two package types are known. Any other is logged as fatal and returns false with the
  // path unchanged.
  switch (type) {
    case kPackageYxp:
      path.SetExtension(u"yxp");
      return true;
    case kPackageKxp:
      path.SetExtension(u"kxp");
      return true;
    default:
      Log(Logger::kFatal, u"Invalid package type for file: " + ToU16(path), __LINE__);
      return false;
  }
}

int CZorbPlexar::InsertResourceFileIntoExtensionPathFile(const CZorbExtensionFile* file,
                                                         const CString& descriptionName,
                                                         CZorbExtensionPaths* paths,
                                                         const CString& sourceRoot) {
  // Returns -1 on a null argument, on a source that can't be localized, or when there is no common
  // application path.
  if (file == nullptr || paths == nullptr) return -1;
  CZorbPath source = file->m_source;
  if (LocalizeSource(source, sourceRoot) != 0) {
    Log(Logger::kDebug, u"Failed to localize source: " + ToU16(file->m_source), __LINE__);
    return -1;
  }
  CZorbPath common;
  if (!CZorbOS::GetCommonAppPath(common)) return -1;
  // Resource files lie under the common application path in the program's data folder, in a folder
  // named after the description with "_Resources" added.
  CString path = WithColon(common) + suite::kProgramDataColon + u":" + descriptionName +
                 u"_Resources:" + source.GetFileName();
  paths->InsertAbsoluteFilePath(path, extcode::kFileTypeOrdinary);
  return 0;
}

int CZorbPlexar::CreateExtensionPathFile(const CZorbProduct* product,
                                         const CZorbExtension* extension, const CString& pathFile,
                                         CZorbExtensionPaths* pluginPaths, bool write,
                                         const CString& sourceRoot) {
  CZorbExtensionPaths model;
  model.m_path = pathFile;
  // A null extension writes nothing and returns -1.
  if (extension == nullptr) return -1;
  CString locale;
  if (extension->m_multilingual) GetCopyFilePreferredLocale(product, extension, locale, false);
  CZorbVersionNumber version;
  if (product != nullptr) product->GetVersion(version);
  // The path file's name with its extension replaced by kxi, so "Foo.kxi_path" gives "Foo.kxi".
  const CString descriptionName = WithSuffix(CZorbPath(pathFile).GetFileName(), u"kxi");

  for (CZorbXmlObject* child : extension->m_files.m_children) {
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry == nullptr) continue;
    // A wbxs entry adds only its id, even an empty one, and no path.
    if (entry->m_fileType == extcode::kFileTypeWbxs) {
      if (entry->m_wbxsId.GetLength() == 0)
        Log(Logger::kDebug, u"wbxs is is empty. source: " + ToU16(entry->m_source), __LINE__);
      model.InsertWBXSId(entry->m_wbxsId);
      continue;
    }
    if (entry->m_fileType != extcode::kFileTypeOrdinary &&
        entry->m_fileType != extcode::kFileTypePlugin)
      continue;
    // Languages are filtered only when both the entry's language and the preferred locale are set.
    if (extension->m_multilingual && entry->m_language.GetLength() > 0 && locale.GetLength() > 0 &&
        entry->m_language.Compare(locale) != 0)
      continue;
    // Skips an entry whose minimum version is above the product's or whose maximum version is
    // below it. Nothing is filtered when the product has no version.
    if (!version.IsEmpty() && ((!entry->m_minVersion.IsEmpty() && entry->m_minVersion > version) ||
                               (!entry->m_maxVersion.IsEmpty() && entry->m_maxVersion < version)))
      continue;
    if (entry->m_isResourceFile) {
      const int result =
          InsertResourceFileIntoExtensionPathFile(entry, descriptionName, &model, sourceRoot);
      if (result != 0) return result;
      continue;
    }
    // The platform filter applies only to ordinary and plug-in files; resource files were taken
    // before it.
    if (entry->m_platform != extcode::kPlatformNone && entry->m_platform != extcode::kPlatformMac)
      continue;
    CZorbPath source = entry->m_source;
    CZorbPath destination = entry->m_destination;
    const int result = LocalizeFiles(source, destination, product, CZorbPath(), extension,
                                     CString(), CString(), sourceRoot);
    if (result != 0) return result;
    // A failed copy into the extension's store is only logged, and the entry is still recorded.
    if (entry->m_destination.CompareNoCase(kExtensionSpecificStore) == 0 &&
        !CZorbOS::CopyFile(source, destination))
      Log(Logger::kError, u"Can not copy file to the extension's store: " + ToU16(destination),
          __LINE__);
    // Plug-ins are also gathered in pluginPaths for the host's plug-in file.
    if (entry->m_fileType == extcode::kFileTypePlugin) {
      CZorbPath plugin;
      getPluginPath(CString(), CString(), destination, destination, plugin);
      if (pluginPaths != nullptr)
        pluginPaths->InsertAbsoluteFilePath(plugin, extcode::kFileTypePlugin);
    }
    model.InsertAbsoluteFilePath(destination, entry->m_fileType);
  }
  // With write false the model is not saved, but files are still copied to the store and plug-ins
  // are still gathered.
  return write ? model.Save(nullptr) : 0;
}

bool CZorbPlexar::checkAndGenerateKXIPathFile(const CZorbProduct* product,
                                              const CZorbExtension* extension,
                                              const CZorbPath& pathFile,
                                              CZorbExtensionPaths* pluginPaths,
                                              const CString& sourceRoot) {
  bool withFiles = product != nullptr && extension != nullptr && product->m_showInstalledFiles &&
                   extension->m_showFiles;
  bool ok = true;
  // A folder standing where the path file goes is deleted first. If that fails, the file is built
  // without being written and the result is false.
  if (KindOf(pathFile) == Kind::kFolder &&
      !CZorbOS::DeleteDirectoryWithoutRollback(WithoutColon(pathFile), false)) {
    withFiles = false;
    ok = false;
  }
  if (CreateExtensionPathFile(product, extension, pathFile, pluginPaths, withFiles, sourceRoot) !=
      0) {
    Log(Logger::kError, u"Failed to create extension path file: " + ToU16(pathFile), __LINE__);
    // A partly written file goes. A failure counts only when writing was wanted.
    if (KindOf(pathFile) == Kind::kFile) (void)CZorbOS::DeleteFile(pathFile, true);
    if (withFiles) return false;
  }
  return ok;
}

bool CZorbPlexar::updatePluginFile(const CZorbExtension* extension, const CZorbProduct* product,
                                   const CZorbExtensionPaths& paths, bool enable) {
  // Nothing to change counts as success: a null argument, a product without a plug-in file, or an
  // extension with no plug-in setting.
  if (extension == nullptr || product == nullptr) return true;
  if (product->m_pluginConfigFile.GetLength() == 0 ||
      extension->m_pluginManagerType == extcode::kPluginSettingUnset)
    return true;
  CZorbPluginConfigFile file;
  // A file that cannot be read is not replaced: the save refuses it.
  (void)file.load(product->m_pluginConfigFile);
  // Disabling adds each path to the exclude list. Enabling adds it to the include list, or, for an
  // all-users setting, takes it out of the exclude list. The first failed update returns false
  // without saving.
  for (const auto& [path, unused] : paths.m_pluginFiles) {
    bool ok;
    if (!enable)
      ok = file.updateFilePathToExcludeList(path);
    else if (extension->m_pluginManagerType != extcode::kPluginAllUsers)
      ok = file.updateFilePathToIncludeList(path);
    else
      ok = file.removeFilePathInExcludeList(path);
    if (!ok) return false;
  }
  return file.save();
}

// Moves a description from the product's folders into the store in order: the package, the
// description with its package type written in, the description copy, the brio copy and then the
// path file. An obsolete or missing description does nothing.
void CZorbPlexar::copyFromProductHelper(const CZorbProduct* product, CZorbExtension* extension) {
  if (product == nullptr || extension == nullptr) return;
  CString reason;
  if (product->IsExtensionObsolete(extension, reason)) return;
  const CString description = extension->m_path;
  if (KindOf(description) != Kind::kFile) return;

  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  const CString name = CZorbPath(description).GetFileName();
  const CString storeFile = store + name;

  CString extensions;
  product->GetExtensionsFolder(extensions);
  CZorbPath package = WithColon(extensions) + u"Disabled:" + name;
  const int found = findExistYxpOrKxpPackage(package);
  // Exactly one package, yxp or kxp, must lie in the product's Disabled folder, or nothing is
  // moved.
  if (found != kFoundYxp && found != kFoundKxp) {
    Log(Logger::kError,
        u"discard migration because of incorrect package file number. Kxi File: " +
            ToU16(description) +
            (found == kFoundBoth ? u" Two package files" : u" Zero package file."),
        __LINE__);
    return;
  }
  const int type = found == kFoundYxp ? kPackageYxp : kPackageKxp;
  CZorbPath storePackage = storeFile;
  (void)getPkgFileNameByPkgType(storePackage, type);
  if (!CZorbOS::CopyFile(package, storePackage)) return;

  // Whatever of the entry was written goes again.
  auto undo = [&storeFile] {
    // Deletes whatever store files of the entry exist under all five suffixes, including a package
    // copied before the failure.
    for (const char16_t* suffix : {u"kxi", u"kxp", u"yxp", u"kxi_brio", u"kxi_path"}) {
      const CString file = WithSuffix(storeFile, suffix);
      if (KindOf(file) == Kind::kFile) (void)CZorbOS::DeleteFile(file, true);
    }
  };
  CZorbDateTime stamp;
  // The stamp is read before the save so that the rewritten description keeps its time.
  if (!CZorbOS::GetFileDateTime(description, stamp)) {
    Log(Logger::kError, u"Can't get time stamp for kxi file: " + ToU16(description), __LINE__);
    undo();
    return;
  }
  const bool oldMark = extension->m_writePackageType;
  // The package type is written only for this save; the flag goes back to its old value right
  // after.
  extension->m_writePackageType = true;
  extension->m_packageType = type;
  // Written to a sibling and renamed over the description: a failure leaves
  // the description as it was.
  const int saved = extension->Save(nullptr);
  extension->m_writePackageType = oldMark;
  if (saved != 0) {
    undo();
    return;
  }
  (void)CZorbOS::SetFileDateTime(description, stamp);

  const CString storeDescription = WithSuffix(storeFile, u"kxi");
  const CString brio = WithSuffix(storeFile, u"kxi_brio");
  if (!CZorbOS::CopyFile(description, storeDescription)) {
    undo();
    return;
  }
  extension->m_writePackageType = true;
  const int brioSaved = extension->SaveWithoutConfigChangeSection(brio);
  extension->m_writePackageType = oldMark;
  if (brioSaved != 0 || !CZorbOS::SetFileDateTime(brio, stamp)) {
    undo();
    return;
  }
  // A path file is made only when both the product and the extension show installed files. A
  // failure there is logged and deletes the partial file, but the rest of the move stands.
  if (product->m_showInstalledFiles && extension->m_showFiles) {
    const CString pathFile = WithSuffix(storeFile, u"kxi_path");
    if (KindOf(pathFile) == Kind::kFolder)
      (void)CZorbOS::DeleteDirectoryWithoutRollback(pathFile, true);
    // The extension lies in the product's folders: no package is unpacked.
    if (CreateExtensionPathFile(product, extension, pathFile, nullptr, true, CString()) != 0) {
      Log(Logger::kError, u"Failed to create extension path file: " + ToU16(pathFile), __LINE__);
      if (KindOf(pathFile) == Kind::kFile) (void)CZorbOS::DeleteFile(pathFile, true);
    }
  }
}

namespace {

void DeleteList(CZorbPlexar::ExtensionList* list) {
  if (list == nullptr) return;
  // The list owns its extensions and frees each of them with it.
  for (CZorbExtension* extension : *list) delete extension;
  delete list;
}

// A multilingual description and its copy without changes are written
// again, so their texts follow the resource bundle; their stamps stay.
void RefreshMultilingual(CZorbExtension& extension) {
  const CString description = extension.m_path;
  const CString brio = WithSuffix(description, u"kxi_brio");
  CZorbDateTime descriptionStamp, brioStamp;
  // Both stamps are read first; if either can't be read, neither file is written.
  for (const CString* path : {&description, &brio}) {
    CZorbDateTime& stamp = path == &description ? descriptionStamp : brioStamp;
    if (!CZorbOS::GetFileDateTime(*path, stamp)) {
      Log(Logger::kDebug, u"Can not get date time stamp of file : " + ToU16(*path), __LINE__);
      return;
    }
  }
  const bool oldMark = extension.m_writePackageType;
  extension.m_writePackageType = true;
  // Both are written to a sibling and renamed over the file: a failure
  // leaves the file as it was.
  int result = extension.Save(nullptr);
  if (result != 0) {
    Log(Logger::kDebug, u"Can not save KXI file : " + ToU16(description), __LINE__);
  } else {
    result = extension.SaveWithoutConfigChangeSection(brio);
    if (result != 0) Log(Logger::kDebug, u"Can not save KXI file : " + ToU16(brio), __LINE__);
  }
  extension.m_writePackageType = oldMark;
  // The stamps are put back only when both saves worked.
  if (result != 0) return;
  (void)CZorbOS::SetFileDateTime(description, descriptionStamp);
  (void)CZorbOS::SetFileDateTime(brio, brioStamp);
}

}  // namespace

int CZorbPlexar::Load() {
  // A description that stands in a store or a host's folder but can't be
  // read is not listed: the person hears which and why once the lists
  // stand, or an operation on it would only find no such extension.
  for (CZorbProduct* product : m_products)
    if (product != nullptr) product->m_unreadDescriptions.clear();
  if (m_ownProduct != nullptr) m_ownProduct->m_unreadDescriptions.clear();
  struct TellUnread {
    CZorbPlexar& engine;
    // Runs on every way out of Load, including the early return when nothing is listed.
    ~TellUnread() { engine.TellUnreadDescriptions(); }
  } tell{*this};
  // Each file entry of each description asks whether its source is a
  // folder; in a store of many extensions a missing name would otherwise
  // list the whole store once per entry.
  platform::NameLookupScope lookups;
  // Loading again starts afresh; the lists of an earlier load would be
  // held twice.
  ClearLists();
  ExtensionList* list =
      m_ownProduct != nullptr ? m_ownProduct->GetExtensionsFromConfigurationFolders() : nullptr;

  std::vector<CZorbProduct*> eligible;
  for (CZorbProduct* product : m_products)
    if (product != nullptr && product->IsAKInitializeSuccess() && product->IsInstalled() &&
        product->canBeSupportedByCurPlexo())
      eligible.push_back(product);
  const int count = static_cast<int>(eligible.size());
  // A command-line run shows no progress.
  CZorbPlexarUI* ui = g_isInSuppressMode ? nullptr : m_pUI;
  if (count > 0 && ui != nullptr) {
    ui->SetProgressCount(kLoadProgressPerProduct * count);
    ui->UpdateProgress(0);
  }

  // A store folder shared by consecutive products is read once.
  CString previousStore;
  for (int i = 0; i < count; ++i) {
    CZorbProduct* product = eligible[static_cast<size_t>(i)];
    CZorbPath store;
    getPXStoreFromProductOrPlexo(product, store);
    product->deleteUnnecessaryKxiFileFromFlagFolder(store);
    // Only a store equal to the one before it is skipped. The same store later on, after a
    // different one, is read again.
    if (product->m_pxStorePath.Compare(previousStore) != 0) {
      // An empty list would be freed by the product behind our back.
      if (list != nullptr && list->empty()) {
        DeleteList(list);
        list = nullptr;
      }
      ExtensionList* appended = product->AppendExtensionsFromOtherProductSpecPxStoreFolder(
          list, ui, kStoreProgressPerProduct * i);
      // Null leaves a given list as it was.
      if (appended != nullptr) list = appended;
    }
    previousStore = product->m_pxStorePath;
    if (ui != nullptr) ui->UpdateProgress(kStoreProgressPerProduct * (i + 1));
  }
  // Nothing found anywhere: no list is kept, and the lists were cleared above.
  if (list == nullptr) return 0;

  // The combined store list is kept under the program's own product, and the other products pick
  // their extensions out of it.
  m_extensionLists[m_ownProduct] = list;
  for (CZorbExtension* extension : *list)
    if (extension != nullptr && extension->m_multilingual) RefreshMultilingual(*extension);
  if (ui != nullptr) ui->UpdateProgress(kRefreshProgressPerProduct * count);

  for (CZorbProduct* product : m_products) {
    // The program's own entry holds the store list the others read.
    if (product == nullptr || product == m_ownProduct) continue;
    // Which product an extension belongs to is asked of the UI also in a
    // command-line run: without it no product would hold any.
    ExtensionList* own = product->GetExtensionsFromPXStore(m_pUI, list);
    if (own == nullptr) continue;
    ProcessEnableAllExtensionsForPXStart(product, own);
    ExtensionList*& slot = m_extensionLists[product];
    // A list an earlier load left for the product is freed unless the product gave the same one
    // back.
    if (slot != own) DeleteList(slot);
    slot = own;
  }
  if (ui != nullptr) ui->UpdateProgress(kListsProgressPerProduct * count);
  return 0;
}

void CZorbPlexar::TellUnreadDescriptions() {
  std::vector<CString> told;
  auto tell = [&](CZorbProduct* product) {
    if (product == nullptr) return;
    for (const CString& text : product->m_unreadDescriptions) {
      // A text told for one product is not told again for another. Each is logged, and it is shown
      // when there is a UI.
      if (std::find(told.begin(), told.end(), text) != told.end()) continue;
      told.push_back(text);
      Log(Logger::kError, ToU16(text), __LINE__);
      if (m_pUI != nullptr) ShowError(text);
    }
    // Cleared so that a later call doesn't tell the same texts again.
    product->m_unreadDescriptions.clear();
  };
  tell(m_ownProduct);
  for (CZorbProduct* product : m_products) tell(product);
}

int CZorbPlexar::CreatePXStore() {
  // Each product's extensions in its configuration folders are moved into the store one by one,
  // with the bar counting extensions. The found list is freed afterwards, and the result is always
  // 0.
  for (CZorbProduct* product : m_products) {
    if (product == nullptr) continue;
    if (m_pUI != nullptr) m_pUI->ShowProgress(Message(msg::kBuildingStore), u"", false);
    ExtensionList* found = product->GetExtensionsFromConfigurationFolders();
    if (found != nullptr && !found->empty()) {
      if (m_pUI != nullptr) {
        m_pUI->SetProgressCount(static_cast<int>(found->size()));
        m_pUI->UpdateProgress(0);
      }
      int done = 0;
      for (CZorbExtension* extension : *found) {
        if (m_pUI != nullptr) m_pUI->UpdateProgress(++done);
        copyFromProductHelper(product, extension);
      }
    }
    DeleteList(found);
    if (m_pUI != nullptr) m_pUI->HideProgress();
  }
  return 0;
}

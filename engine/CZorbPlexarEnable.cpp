// Enabling and disabling installed extensions, and the enable-all
// processing of current-user extensions at start-up.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/CInstallDisableExtension.h"
#include "engine/CInstallRemoveExtension.h"
#include "engine/CZorbPlexar.h"
#include "engine/ExtensionStatus.h"
#include "engine/InstallRecord.h"
#include "engine/InstallRecordIndex.h"
#include "engine/InstallRecordMemo.h"
#include "engine/OtherInstallRecords.h"
#include "engine/ProductTokenMemo.h"
#include "extension/CZorbEnableExtensionFile.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionPaths.h"
#include "extension/ExtensionXml.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbOS.h"
#include "foundation/ExitStatus.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/MacStatus.h"
#include "platform/widechar/WideChar.h"
#include "products/CZorbProduct.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallDeleteFile.h"
#include "transaction/CInstallDeleteFolder.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

using logging::Log;

CString WithSuffix(const CString& path, const char16_t* suffix) {
  CZorbPath out = path;
  out.SetExtension(suffix);
  return out;
}

CString Formatted(unsigned int id, const CString& first, const CString& second) {
  CString format, text;
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), first, second);
  return text;
}

CString DisplayName(const CZorbProduct* product) {
  CString name;
  product->GetDisplayName(name);
  return name;
}

// Whether the file at path changed since the install: by the stamp the
// install recorded where there is one (seen: the file's stamp when the
// caller has just looked at it), else by its date, allowing for the
// archive's two-second time steps.
bool ChangedSince(const InstallRecordIndex& index, const CZorbDateTime& date, const CString& path,
                  const std::u16string& folded, const CZorbOS::FileStamp* seen = nullptr) {
  const CZorbOS::FileStamp* stamp = index.StampOf(folded);
  const InstallRecord::FileChange change =
      stamp != nullptr && seen != nullptr ? (*seen == *stamp ? InstallRecord::FileChange::kUnchanged
                                                             : InstallRecord::FileChange::kChanged)
                                          : InstallRecord::ChangeSince(stamp, path);
  switch (change) {
    case InstallRecord::FileChange::kUnchanged:
      return false;
    case InstallRecord::FileChange::kChanged:
      return true;
    case InstallRecord::FileChange::kUnknown:
      break;
  }
  CZorbDateTime dated;
  return CZorbOS::GetFileDateTime(path, dated) &&
         static_cast<int64_t>(dated.GetTime()) >
             static_cast<int64_t>(date.GetTime()) + InstallRecord::kArchiveTimeStep;
}

// The product's version, against which the entries' bounds are read; an
// empty one is logged, and the bounds then don't apply.
CZorbVersionNumber VersionForBounds(const CZorbProduct* product) {
  CZorbVersionNumber version;
  product->GetVersion(version);
  if (version.IsEmpty()) {
    CString name;
    product->GetName(name);
    Log(Logger::kInfo, u"Product " + ToU16(name) + u" version is empty", __LINE__);
  }
  return version;
}

// Whether the entry placed a file of its own in a product of that version
// on this platform.
bool PlacesFileFor(const CZorbExtensionFile& entry, const CZorbVersionNumber& version) {
  if (entry.m_fileType != extcode::kFileTypeOrdinary &&
      entry.m_fileType != extcode::kFileTypePlugin)
    return false;
  if (entry.m_isEmptyFolder != 0) return false;
  if (entry.m_platform != extcode::kPlatformNone && entry.m_platform != extcode::kPlatformMac)
    return false;
  return version.IsEmpty() || !((!entry.m_minVersion.IsEmpty() && entry.m_minVersion > version) ||
                                (!entry.m_maxVersion.IsEmpty() && entry.m_maxVersion < version));
}

// One look at the destination tells a link and, for a plain file, its
// stamp (into seen); a name not found as spelled is asked as before.
bool IsLinkAtLook(const CString& destination, std::optional<CZorbOS::FileStamp>& seen,
                  std::unordered_map<std::u16string, platform::FSRef>* looks) {
  platform::ItemInfo info;
  const auto posix = platform::colonToPosix(ToU16(destination));
  const bool looked = posix && platform::getItemInfo(*posix, info) == platform::noErr;
  if (looked ? info.isSymlink : CZorbOS::IsFileSymbolicLink(destination)) return true;
  if (looked && info.isRegular) {
    seen.emplace();
    seen->size = info.size;
    seen->seconds = info.modified.tv_sec;
    seen->nanoseconds = static_cast<int32_t>(info.modified.tv_nsec);
    if (looks != nullptr) {
      // Found under the name as spelled: the removal's rename takes it
      // by its path (the node is not kept, so nothing trusts it as the
      // same file later).
      platform::FSRef found;
      found.path = *posix;
      found.kind = platform::ItemKind::kFile;
      (*looks)[ToU16(destination)] = std::move(found);
    }
  }
  return false;
}

}  // namespace

OperationResult CZorbPlexar::EnableExtension(const CZorbProduct* product, CZorbExtension* extension,
                                             const EnableRequest& request) {
  if (product == nullptr || extension == nullptr) return OperationResult::kFailed;
  // Whether the host runs is asked once, also by what is told after the
  // commit.
  CZorbOS::RunningAnswerScope runningAnswers;
  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  const CString descriptionName = CZorbPath(extension->m_path).GetFileName();
  CZorbPath package = store + descriptionName;
  if (!getPkgFileNameByPkgType(package, extension->m_packageType)) {
    ShowError(Message(msg::kNotEnabled));
    return OperationResult::kFailed;
  }
  // An earlier version kept the description itself for an extension
  // installed from it: nothing there to install again.
  if (KeptPackageIsDescription(package)) {
    ShowError(Message(msg::kKeptDescription, Shown(package)) + u" " + Message(msg::kNotEnabled));
    return OperationResult::kReinstallFailed;
  }
  // What a start could not undo of an interrupted operation on it stands.
  if (const CString kept = KeptJournalOver(product, extension); kept.GetLength() > 0) {
    ShowError(kept);
    return OperationResult::kReinstallFailed;
  }
  int restart = 0;
  CZorbExtension* replaced = nullptr;
  // The product is the only target; the disabled entry is what is
  // installed again, quietly and without new folder questions.
  CZorbProduct* target = const_cast<CZorbProduct*>(product);
  if (InstallExtension(InstallRequest{.products = &target,
                                      .path = package,
                                      .replaced = &replaced,
                                      .quiet = true,
                                      .newInstall = false,
                                      .resolveUserFolders = false,
                                      .restartFlags = &restart,
                                      .strictProduct = true,
                                      .replaceInstalled = true,
                                      .timeOut = request.timeOut,
                                      .extension = extension}) == nullptr) {
    if (replaced != nullptr) ShowError(Message(msg::kEnableFailed));
    return InstallFailure(false);
  }
  if (m_pUI != nullptr) {
    WhenCommitted([this, product, restart] {
      if ((restart & kRestartComputer) != 0) {
        m_pUI->MessageBoxFor({msg::kEnableRestartComputer, {}},
                             Message(msg::kEnableRestartComputer), CZorbPlexarUI::kNotice, false);
      } else if (product->IsRunning()) {
        if ((restart & kRestartHost) == 0)
          const_cast<CZorbProduct*>(product)->Refresh();
        else
          m_pUI->MessageBoxFor({msg::kEnableRestartHost, {DisplayName(product)}},
                               Message(msg::kEnableRestartHost, DisplayName(product)),
                               CZorbPlexarUI::kNotice, false);
      }
    });
  }
  ExtensionStatus::MarkEnabled(*product, *extension, descriptionName);
  return OperationResult::kDone;
}

int CZorbPlexar::DisableExtension(const CZorbProduct* product, CZorbExtension* extension,
                                  const DisableRequest& request) {
  if (product == nullptr || extension == nullptr) return -1;
  // Whether the host runs is asked once, also by what is told after the
  // commit.
  CZorbOS::RunningAnswerScope runningAnswers;
  // The check of edited files and the removal of the files read one record.
  const InstallRecordMemo records;
  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  const CString descriptionName = CZorbPath(extension->m_path).GetFileName();
  CZorbPath package = store + descriptionName;
  if (!getPkgFileNameByPkgType(package, extension->m_packageType)) {
    ShowError(Message(msg::kNotDisabled));
    return -1;
  }

  // Disabling deletes the installed files; they come back only from the
  // kept package, so edited files or a missing package need a Yes.
  CString newer;
  bool ask = true;
  CZorbDateTime packageDate;
  // A description kept in the package's place can't give the files back:
  // asked as for a package that is missing, saying so.
  const bool keptDescription = KeptPackageIsDescription(package);
  // What the check finds, the removal right after it takes without a look
  // of its own; only this disable's removal, and never after a question,
  // while which the files may change.
  struct Forget {
    CZorbPlexar& engine;
    ~Forget() { engine.ForgetCheckedFiles(); }
  } forget{*this};
  ForgetCheckedFiles();
  if (!keptDescription && KindOf(package) == Kind::kFile &&
      CZorbOS::GetFileDateTime(package, packageDate))
    ask = ExtensionHasFilesNewerThan(product, extension, packageDate, newer, package,
                                     &m_checkedFiles);
  if (ask) {
    ForgetCheckedFiles();
    if (m_pUI == nullptr) return -1;
    const CString question = keptDescription
                                 ? Message(msg::kKeptDescriptionAsk, Shown(package))
                                 : Formatted(msg::kFilesChanged, Shown(newer), Shown(package));
    const int answer = m_pUI->MessageBox(question, CZorbPlexarUI::kYesNo, true);
    if (answer != CZorbPlexarUI::kAnswerYes) return -1;
  }

  int restart = 0;
  if (UninstallExtension(product, extension,
                         UninstallRequest{.refreshHost = false,
                                          .quiet = true,
                                          .remove = false,
                                          .deleteStoreCopies = false,
                                          .restartNeeded = &restart,
                                          .timeOut = request.timeOut,
                                          .notifyHost = request.notifyHost}) != 0)
    return -1;

  // Run inside an install, the host hears of it once the install stands.
  if (m_pUI != nullptr) {
    WhenCommitted([this, product, restart] {
      if (!product->IsRunning()) return;
      if ((restart & kRestartHost) != 0)
        m_pUI->MessageBoxFor({msg::kDisableRestartHost, {DisplayName(product)}},
                             Message(msg::kDisableRestartHost, DisplayName(product)),
                             CZorbPlexarUI::kNotice, false);
      else
        const_cast<CZorbProduct*>(product)->Refresh();
    });
  }
  ExtensionStatus::MarkDisabled(*product, *extension, WithSuffix(store + descriptionName, u"kxi"));
  return 0;
}

void CZorbPlexar::ForgetCheckedFiles() {
  m_checkedFiles.clear();
  m_checkedDestinations.clear();
}

bool CZorbPlexar::ExtensionHasFilesNewerThan(
    const CZorbProduct* product, const CZorbExtension* extension, const CZorbDateTime& date,
    CString& newer, const CString& package,
    std::unordered_map<std::u16string, platform::FSRef>* looks) {
  // The description as loaded is the one the removal that follows walks:
  // read again, a large one costs as much as the check itself.
  if (product == nullptr || extension == nullptr) return false;
  const CZorbExtension& loaded = *extension;
  const CString description = loaded.m_path;
  // The disable that follows tells of a destination it refuses.
  const RefusalTelling silent(*this, RefusalTold::kNothing);
  // Without the person's folders in the record, the kept package's own
  // description tells which definitions were theirs.
  CString unpacked;
  std::unique_ptr<CZorbExtension> packaged;
  const RecordedFolders trusted(*this, product, &loaded, [&]() -> const CZorbExtension* {
    if (package.GetLength() == 0 || !UnpackKeptPackage(package, unpacked)) return nullptr;
    packaged = LoadUnpackedDescription(unpacked, CZorbPath(loaded.m_path).GetFileName());
    return packaged.get();
  });
  struct Cleanup {
    const CString& folder;
    ~Cleanup() {
      if (folder.GetLength() > 0)
        (void)CZorbOS::DeleteDirectoryWithoutRollback(WithoutColon(folder), true);
    }
  } cleanup{unpacked};
  // Where the install stamped what it wrote, an untouched file is told by
  // its stamp; a host file it left alone is not the extension's and its
  // changes are not lost. Without a stamp, dates decide, allowing for the
  // archive's two-second time steps.
  const std::shared_ptr<const InstalledItems> read =
      InstallRecord::ReadShared(InstallRecordPath(product, &loaded));
  const bool recorded = read != nullptr;
  const InstalledItems none;
  const InstallRecordIndex index(recorded ? *read : none);
  if (ChangedSince(index, date, description, InstallRecordIndex::Fold(description))) {
    newer = description;
    return true;
  }
  const CZorbVersionNumber version = VersionForBounds(product);
  const ProductTokenMemo tokens;
  // A file another extension placed over one of this one's since is that
  // one's: the disable leaves it, and nothing of this one's is lost there.
  std::unique_ptr<OtherInstallRecords> others;
  auto covered = [&](const CString& path, const std::u16string& folded) {
    if (!recorded) return false;
    if (!others) {
      others = std::make_unique<OtherInstallRecords>();
      CollectOtherRecords(product, &loaded, *others);
    }
    return others->OverAt(path, OtherInstallRecords::NameOf(InstallRecordPath(product, &loaded)),
                          index.StampOf(folded)) != nullptr;
  };
  for (CZorbXmlObject* child : loaded.m_files.m_children) {
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry == nullptr || !PlacesFileFor(*entry, version)) continue;
    CZorbPath source = entry->m_source;
    CZorbPath destination = entry->m_destination;
    if (LocalizeFiles(source, destination, product, CZorbPath(), &loaded, CString(), CString(),
                      CString()) != 0)
      continue;
    if (looks != nullptr)
      m_checkedDestinations.emplace(entry, CheckedDestination{entry->m_destination, destination});
    const std::u16string folded = InstallRecordIndex::Fold(destination);
    if (recorded && !index.HasFile(folded)) continue;
    std::optional<CZorbOS::FileStamp> seen;
    if (IsLinkAtLook(destination, seen, looks)) continue;
    if (ChangedSince(index, date, destination, folded, seen ? &*seen : nullptr) &&
        !covered(destination, folded)) {
      newer = destination;
      return true;
    }
  }
  return false;
}

bool CZorbPlexar::UpdatePluginConfigInLoadProcess(const CZorbProduct* product,
                                                  CZorbExtension* extension,
                                                  const CString& pathFile, bool add) {
  if (product == nullptr || extension == nullptr) return false;
  const bool showFiles = extension->m_showFiles;
  extension->m_showFiles = false;
  CZorbExtensionPaths paths;
  // Loading reads installed descriptions: no package is unpacked.
  const bool ok = checkAndGenerateKXIPathFile(product, extension, pathFile, &paths, CString()) &&
                  updatePluginFile(extension, product, paths, add);
  extension->m_showFiles = showFiles;
  if (!ok)
    Log(Logger::kError,
        u"UpdatePluginConfigInLoadProcess: Failed to update plugin config file from: " +
            ToU16(pathFile),
        __LINE__);
  return ok;
}

void CZorbPlexar::ProcessEnableAllExtensionForPXStart(const CZorbProduct* product,
                                                      CZorbExtension* extension) {
  if (product == nullptr || extension == nullptr) return;
  CString store, extensionsFolder;
  getPXStoreFromProductOrPlexo(product, store);
  product->GetExtensionsFolder(extensionsFolder);
  const CString descriptionName = CZorbPath(extension->m_path).GetFileName();
  const CString productCopy = WithSuffix(WithColon(extensionsFolder) + descriptionName, u"kxi");
  const CString pathFile = WithSuffix(store + descriptionName, u"kxi_path");
  const CString storeCopy = WithSuffix(store + descriptionName, u"kxi");

  const bool exists = KindOf(productCopy) == Kind::kFile;
  if (exists) {
    if (const std::optional<bool> mark = ExtensionStatus::MarkOfHostCopy(productCopy, *extension)) {
      extension->SetEnabled(*mark);
      return;
    }
    if (!UpdatePluginConfigInLoadProcess(product, extension, pathFile, true)) {
      Log(Logger::kError,
          u"ProcessEnableAllExtensionForPXStart: Failed to update plugin config file from: " +
              ToU16(storeCopy),
          __LINE__);
      extension->SetEnabled(false);
      return;
    }
  }
  if (CZorbOS::CopyFile(storeCopy, productCopy)) {
    extension->SetEnabled(true);
    return;
  }
  Log(Logger::kError,
      u"ProcessEnableAllExtensionForPXStart: Failed to copy extension from: " + ToU16(storeCopy) +
          u" to " + ToU16(productCopy),
      __LINE__);
  (void)UpdatePluginConfigInLoadProcess(product, extension, pathFile, false);
  extension->SetEnabled(false);
}

void CZorbPlexar::ProcessEnableAllExtensionsForPXStart(const CZorbProduct* product,
                                                       ExtensionList* list) {
  if (product == nullptr || product->m_pluginConfigFile.GetLength() == 0) return;
  CZorbEnableExtensionFile enabled;
  if (list != nullptr) {
    for (CZorbExtension* extension : *list) {
      if (extension == nullptr || extension->m_pluginManagerType != extcode::kPluginAllUsers)
        continue;
      ProcessEnableAllExtensionForPXStart(product, extension);
      if (extension->Enabled())
        enabled.InsertKXIFileName(CZorbPath(extension->m_path).GetFileName());
    }
  }
  CString ownStore;
  getPXStoreFromProductOrPlexo(nullptr, ownStore);
  if (ownStore.GetLength() == 0) return;
  CString name;
  product->GetName(name);
  if (enabled.Save(ownStore + name + u".enabled_EnableAllExt") != 0)
    Log(Logger::kError, u"Failed to save the enable-all file of " + ToU16(name), __LINE__);
}

int CZorbPlexar::ReEnableExtensions(const CZorbProduct* product) {
  if (product == nullptr) return -1;
  CString folder;
  product->GetDisabledExtensionsFolder(folder);
  if (folder.GetLength() == 0 || KindOf(folder) != Kind::kFolder) return 0;
  ExtensionList listed;
  product->AddExtensionsFrom(CZorbPath(WithColon(folder)), false, false, &listed, nullptr, 0);
  int result = 0;
  // Whether a host runs is asked once in the operation.
  CZorbOS::RunningAnswerScope runningAnswers;
  // The deletions of this operation are a transaction of their own.
  CZorbInstallTransaction::Scope scope(
      m_transaction, CZorbOperationJournal::Label(u"enabling of the extensions in", folder));
  // The rollback gives the files back; the list entries the enables
  // changed get their state back with them.
  struct Entry {
    CZorbExtension* extension;
    ExtensionStatus status;
  };
  std::vector<Entry> enabled;
  for (CZorbExtension* entry : listed) {
    if (entry == nullptr) continue;
    CZorbExtension* installed = GetExtensionByName(
        product, CZorbPath(CZorbPath(entry->m_path).GetFileName()), entry->m_version);
    if (installed != nullptr && !installed->Enabled()) {
      enabled.push_back({installed, ExtensionStatus(*installed)});
      if (EnableExtension(product, installed) != OperationResult::kDone) result = -1;
    }
    if (m_transaction.Add(new CInstallDeleteFile(entry->m_path)) != 0) result = -1;
  }
  for (CZorbExtension* entry : listed) delete entry;
  if (result == 0 && m_transaction.Add(new CInstallDeleteFolder(folder)) != 0) result = -1;
  if (result == 0) {
    scope.Commit(CZorbInstallTransaction::Order::kLastToFirst);
    return 0;
  }
  scope.Rollback(m_pUI);
  for (const Entry& entry : enabled) entry.status.GiveBack(*entry.extension);
  return result;
}

int CZorbPlexar::DisableAllExtensions(const CZorbProduct* product) {
  if (product == nullptr) return -1;
  CString folder;
  product->GetDisabledExtensionsFolder(folder);
  if (folder.GetLength() == 0) return -1;
  const ExtensionList* list = ListOf(product);
  if (list == nullptr) return 0;
  // Disabling changes the list's entries; work from the names.
  struct Named {
    CString path;
    CZorbVersionNumber version;
  };
  std::vector<Named> enabled;
  for (const CZorbExtension* extension : *list)
    if (extension != nullptr && extension->Enabled())
      enabled.push_back({extension->m_path, extension->m_version});
  int result = 0;
  for (const Named& named : enabled) {
    {
      // Whether a host runs is asked once in the operation.
      CZorbOS::RunningAnswerScope runningAnswers;
      CZorbInstallTransaction::Scope scope(
          m_transaction, CZorbOperationJournal::Label(u"disabling of", named.path));
      if (!EnsureFolderExists(folder) ||
          m_transaction.Add(new CInstallCopyFile(
              named.path, WithColon(folder) + CZorbPath(named.path).GetFileName(), false, false)) !=
              0) {
        scope.Rollback(m_pUI);
        result = -1;
        continue;
      }
      scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
    }
    CZorbExtension* installed =
        GetExtensionByName(product, CZorbPath(CZorbPath(named.path).GetFileName()), named.version);
    if (installed != nullptr && DisableExtension(product, installed) != 0) result = -1;
  }
  return result;
}

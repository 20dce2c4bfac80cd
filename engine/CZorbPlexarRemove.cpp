// The uninstall operation: removing an extension from a product, or
// disabling it there, as one transaction of install steps.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/CZorbConfigChanges.h"
#include "config/CZorbHelpChanges.h"
#include "config/CZorbHostNode.h"
#include "config/HostNodeMemory.h"
#include "engine/CZorbPlexar.h"
#include "engine/CZorbPlexarRemoveRun.h"
#include "engine/InstallRecord.h"
#include "engine/InstallRecordIndex.h"
#include "engine/InstallRecordMemo.h"
#include "engine/OtherInstallRecords.h"
#include "engine/ProductTokenMemo.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionPaths.h"
#include "extension/ExtensionXml.h"
#include "foundation/CFile.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbFileFinder.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PlatformConfig.h"
#include "platform/widechar/WideChar.h"
#include "products/CZorbProduct.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallDeleteDirectory.h"
#include "transaction/CInstallDeleteFile.h"
#include "transaction/CInstallDeleteFolder.h"
#include "transaction/CInstallSaveFile.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbExtensionInstallStep.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"
#include "transaction/UsersOwnFile.h"

using namespace stepfiles;

namespace {

using logging::Log;

// The key under which paths are compared, ignoring case as the volumes do.
std::u16string Folded(const CString& path) {
  CString key = WithoutColon(path);
  key.MakeLower();
  return ToU16(key);
}

bool ContainsNoCase(const CString& text, const char16_t* part) {
  CString haystack = text;
  CString needle = part;
  haystack.MakeLower();
  needle.MakeLower();
  return haystack.Find(needle.Get()) >= 0;
}

CString WithSuffix(const CString& path, const char16_t* suffix) {
  CZorbPath out = path;
  out.SetExtension(suffix);
  return out;
}

// Whether the product's version admits the entry; an empty version admits
// everything.
bool InVersion(const CZorbExtensionFile& entry, const CZorbVersionNumber& version) {
  if (version.IsEmpty()) return true;
  if (!entry.m_minVersion.IsEmpty() && entry.m_minVersion > version) return false;
  if (!entry.m_maxVersion.IsEmpty() && entry.m_maxVersion < version) return false;
  return true;
}

// The skip rules every walk over the installed entries shares.
bool InstallsHere(const CZorbExtensionFile& entry, const CZorbVersionNumber& version) {
  if (entry.m_fileType == extcode::kFileTypeNone || entry.m_fileType == extcode::kFileTypeInvalid)
    return false;
  if (entry.m_platform != extcode::kPlatformNone && entry.m_platform != extcode::kPlatformMac)
    return false;
  return InVersion(entry, version);
}

void ReadVersion(const CZorbProduct* product, CZorbVersionNumber& version) {
  product->GetVersion(version);
  if (!version.IsEmpty()) return;
  CString name;
  product->GetName(name);
  Log(Logger::kInfo, u"Product " + ToU16(name) + u" version is empty", __LINE__);
}

// Adds to the changes of the sets of to the records of its own nodes as
// the person left them that the undo of the changes of from kept; true
// when there was one.
template <class Set>
bool AddOwnRecords(const CZorbTypedVector<Set*>& from, CZorbTypedVector<Set*>& to) {
  if (from.size() != to.size()) return false;
  bool added = false;
  for (size_t i = 0; i < from.size(); ++i) {
    const Set* undone = from[i];
    Set* stored = to[i];
    if (!undone || !stored || undone->m_children.size() != stored->m_children.size()) continue;
    auto target = stored->m_children.begin();
    for (const CZorbXmlObject* change : undone->m_children) {
      CZorbXmlObject* into = *target++;
      if (!change || !into) continue;
      for (const CZorbXmlObject* child : change->m_children)
        if (auto* record = dynamic_cast<const CZorbHostNode*>(child); record && record->m_own) {
          hostnode::Remember(*into, new CZorbHostNode(*record));
          added = true;
        }
    }
  }
  return added;
}

// The same for the configuration and the help changes of an extension.
bool AddOwnRecords(const CZorbExtension& from, CZorbExtension& to) {
  const bool configured = AddOwnRecords(from.m_configChanges, to.m_configChanges);
  return AddOwnRecords(from.m_helpChanges, to.m_helpChanges) || configured;
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry point
// ---------------------------------------------------------------------------

int CZorbPlexar::UninstallExtension(const CZorbProduct* product, CZorbExtension* extension,
                                    const UninstallRequest& request) {
  UninstallRun run(product, extension, request);
  if (!UninstallEntry(run)) return -1;
  // A refused destination leaves the files there; nothing stops.
  const RefusalTelling telling(*this, RefusalTold::kLeftInPlace);
  // Whether a host runs is asked once in the operation.
  CZorbOS::RunningAnswerScope runningAnswers;
  // The extension's record is read once for its folders and its files.
  const InstallRecordMemo records;
  // A nested removal leaves the steps to the operation that owns them.
  std::optional<CZorbInstallTransaction::Scope> scope;
  if (run.ownTransaction)
    scope.emplace(m_transaction,
                  CZorbOperationJournal::Label(run.remove ? u"removal of" : u"disabling of",
                                               extension->m_path));
  run.scope = scope ? &*scope : nullptr;
  m_referenceCache = ReferenceCache{};
  UninstallStart(run);
  const bool undone = UninstallAllowed(run) && UninstallShowProgress(run) &&
                      UninstallHostReady(run) && UninstallFiles(run) && UninstallRecord(run) &&
                      UninstallDescriptionCopies(run) && UninstallStoreCopies(run) &&
                      UninstallConfigChanges(run) && UninstallPluginFile(run);
  // A cancel that came while the files went (not every step is refused
  // once cancelled) undoes what they did.
  if (!undone || CZorbInstallTransaction::CancelRequested()) return UninstallFailed(run);
  // Nothing fails past here.
  UninstallHostNotice(run);
  UninstallLists(run);
  UninstallCommit(run);
  return 0;
}

// ---------------------------------------------------------------------------
// The phases
// ---------------------------------------------------------------------------

bool CZorbPlexar::UninstallEntry(UninstallRun& run) {
  run.restart = 0;
  if (m_pUI == nullptr || run.product == nullptr || run.extension == nullptr) return false;
  // An operation of its own starts with its own list of backed-up files; a
  // removal inside another operation shares that one's, whose steps hold
  // the backups.
  if (!run.quiet || !m_transaction.IsOpen()) CZorbProduct::m_backedUpFiles.clear();
  return true;
}

void CZorbPlexar::UninstallStart(UninstallRun& run) {
  // Files in folders the person chose at its install are found again.
  run.trusted.emplace(*this, run.product, run.extension,
                      [this, &run] { return KeptDescription(run); });
  run.trusted->GiveBackQuotes(*run.extension);
  if (run.trusted->Unrecorded()) run.unrecordedFolders = run.trusted->Folders();
  run.enabledHere = run.extension->Enabled();
  run.extension->GetName(run.name);
}

bool CZorbPlexar::UninstallAllowed(UninstallRun& run) {
  // An interrupted operation on it that a start could not undo still
  // stands in part: a removal now would report it gone while that stays.
  run.failure = KeptJournalOver(run.product, run.extension);
  if (run.failure.GetLength() > 0) return false;
  if (run.remove && !run.enabledHere) {
    if (!m_otherUsersCopy && CountEnabledProducts(run.extension) > 0) {
      run.failure = Message(msg::kEnabledElsewhere);
      return false;
    }
    // Nothing of it runs anywhere: no host is told.
    run.notifyHost = false;
  }
  m_pUI->ShowWaitCursor();
  run.waitCursor = true;
  if (run.extension->m_locked) {
    run.failure = Message(run.remove ? msg::kLockedNoRemove : msg::kLockedNoDisable, run.name);
    return false;
  }
  return true;
}

bool CZorbPlexar::UninstallShowProgress(UninstallRun& run) {
  if (!run.showProgress) return true;
  if (run.remove)
    m_pUI->ShowProgress(Message(msg::kRemoving), u"", false);
  else
    m_pUI->ShowProgress(Message(msg::kDisabling), run.name, false);
  m_pUI->SetProgressCount(static_cast<int>(run.extension->m_files.m_children.size()) + 1);
  m_pUI->UpdateProgress(1);
  return true;
}

bool CZorbPlexar::UninstallHostReady(UninstallRun& run) {
  CZorbExtension* extension = run.extension;
  if (extension->m_forceQuit) {
    // The person is asked to quit the host and may change files meanwhile:
    // what a disable's check found is looked at again.
    ForgetCheckedFiles();
    if (HelpShutDownPointProduct(run.product, run.relaunch, run.timeOut) != 0) return false;
  }
  const_cast<CZorbProduct*>(run.product)->MassageExtension(extension);
  // Bundles are the machine's: another user's copy leaves them to the
  // install that takes its place.
  if (run.enabledHere && !m_otherUsersCopy &&
      (extension->m_fileTypes & extcode::kFileTypeWbxs) != 0 &&
      CountEnabledProducts(extension) == 1) {
    run.deleteBundles = true;
    if (m_serviceFrameworkFolder.GetLength() == 0) {
      run.failure = Message(msg::kOperationFailed);
      return false;
    }
  }
  return true;
}

bool CZorbPlexar::UninstallRecord(UninstallRun& run) {
  // The record of what the install wrote here goes with the files (or, for
  // a disabled extension, with its store copies).
  if (run.enabledHere || run.deleteStoreCopies) {
    const CString record = InstallRecordPath(run.product, run.extension);
    // A disable keeps what a later enable and removal need: the folders the
    // person chose and the host files kept aside.
    // What it says of the host files kept aside is needed once it is gone.
    if (!run.recordRead) {
      CString refusal;
      run.read = InstallRecord::ReadShared(record, &refusal);
      run.recordRead = run.read != nullptr;
      if (refusal.GetLength() > 0) {
        run.failure = refusal + u" " + Message(run.remove ? msg::kNotRemoved : msg::kNotDisabled);
        return false;
      }
    }
    const InstalledItems& kept = run.Record();
    InstalledItems reduced;
    if (!run.deleteStoreCopies && run.recordRead) {
      reduced.m_chosenFolders = kept.m_chosenFolders;
      // A copy of another extension's file, put back in its place, and one
      // handed on to the extension now over this one's, are no longer this
      // one's to keep: an enable keeps what stands there then.
      const CString folder = ReplacedFilesFolder(run.product, run.extension);
      bool dropped = false;
      for (const InstalledItems::Replaced& replaced : kept.m_replaced) {
        if (replaced.m_owner.GetLength() == 0 && run.handedOn.count(Folded(replaced.m_path)) == 0) {
          reduced.m_replaced.push_back(replaced);
          continue;
        }
        dropped = true;
        const CString copy = WithColon(folder) + replaced.m_saved;
        if (KindOf(copy) != Kind::kFile) continue;
        auto* step = new CInstallDeleteFile(copy);
        m_transaction.GetSteps().push_back(step);
        if (!handleFileOperationWithCheckingFileOccupied(step, copy)) return false;
      }
      if (dropped && reduced.m_replaced.empty() && KindOf(folder) == Kind::kFolder &&
          CZorbOS::IsDirectoryEmpty(folder) &&
          m_transaction.Add(new CInstallDeleteFolder(folder)) != 0)
        return false;
    }
    if (!run.deleteStoreCopies && run.recordRead &&
        (!reduced.m_chosenFolders.empty() || !reduced.m_replaced.empty())) {
      platform::clearLastWriteError();
      if (InstallRecord::Write(m_transaction, record, reduced) != 0) {
        // A cancel refused the record's step: nothing failed to be written.
        if (!CZorbInstallTransaction::CancelRequested())
          run.failure = CZorbBusyFileHelper::RecordNotWritten(record, platform::lastWriteError()) +
                        u" " + Message(run.remove ? msg::kNotRemoved : msg::kNotDisabled);
        return false;
      }
    } else if (KindOf(record) == Kind::kFile) {
      // A store that can't be written to is told as the store's folder with
      // the system's reason.
      auto* step = new CInstallDeleteFile(record);
      m_transaction.GetSteps().push_back(step);
      if (!handleFileOperationWithCheckingFileOccupied(step, record)) return false;
    }
    ForgetRecordedFiles(run);
  }
  m_pUI->HideWaitCursor();
  run.waitCursor = false;
  return true;
}

void CZorbPlexar::ForgetRecordedFiles(UninstallRun& run) {
  // The files and their stamps were the files' phase's; a record of many
  // files is not held beside the host's files that are read next.
  if (!run.read || (run.read->m_files.empty() && run.read->m_stamps.empty())) return;
  if (InstallRecordMemo* memo = InstallRecordMemo::Current()) memo->LetGo(run.read.get());
  auto rest = std::make_shared<InstalledItems>();
  rest->m_folders = run.read->m_folders;
  rest->m_chosenFolders = run.read->m_chosenFolders;
  rest->m_replaced = run.read->m_replaced;
  run.read = std::move(rest);
}

bool CZorbPlexar::UninstallDescriptionCopies(UninstallRun& run) {
  const CZorbProduct* product = run.product;
  CZorbExtension* extension = run.extension;
  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  const CString descriptionName = CZorbPath(extension->m_path).GetFileName();

  if (run.remove && NeedCreateExtensionPathFile(product, extension)) {
    const CString pathFile = WithSuffix(store + descriptionName, u"kxi_path");
    const Kind kind = KindOf(pathFile);
    // A folder in the path file's place goes too, and comes back on undo.
    if (kind == Kind::kFolder) {
      if (m_transaction.Add(new CInstallDeleteDirectory(pathFile)) != 0)
        Log(Logger::kDebug, u"Failed to delete folder " + ToU16(pathFile), __LINE__);
    } else if (kind == Kind::kFile) {
      if (m_transaction.Add(new CInstallDeleteFile(pathFile)) != 0)
        Log(Logger::kDebug, u"Failed to delete file " + ToU16(pathFile), __LINE__);
    }
  }

  // The product's copy of the description.
  CString extensionsFolder;
  product->GetExtensionsFolder(extensionsFolder);
  const CString productCopy = WithColon(extensionsFolder) + descriptionName;
  if (product->m_pluginConfigFile.GetLength() > 0 &&
      extension->m_pluginManagerType == extcode::kPluginAllUsers && !run.remove) {
    if (createKXIForEnableALLForUninstall(product, extension, run.tempFolder) != 0) return false;
    auto* step =
        new CInstallCopyFile(WithColon(run.tempFolder) + descriptionName, productCopy, false, true);
    m_transaction.GetSteps().push_back(step);
    return handleFileOperationWithCheckingFileOccupied(step, productCopy);
  }
  if (KindOf(productCopy) == Kind::kFile) {
    auto* step = new CInstallDeleteFile(productCopy);
    m_transaction.GetSteps().push_back(step);
    return handleFileOperationWithCheckingFileOccupied(step, productCopy);
  }
  return true;
}

bool CZorbPlexar::UninstallConfigChanges(UninstallRun& run) {
  // The others' records forget this one's nodes once its undo has seen
  // which of them they stand on.
  if (run.enabledHere && !UndoConfigChanges(run)) return false;
  return UninstallOthersRecords(run);
}

bool CZorbPlexar::UndoConfigChanges(UninstallRun& run) {
  UninstallLeaveOutDisabledOwners(run);
  CZorbExtension* extension = run.extension;
  const CZorbPlexarUI::OperationType operation =
      run.remove ? CZorbPlexarUI::kUninstall : CZorbPlexarUI::kDisable;
  m_pUI->ShowWaitCursor();
  CString error;
  int32_t result = 0;
  auto* product = const_cast<CZorbProduct*>(run.product);
  const OtherExtensionsScope others(*this, product, extension);
  // A disable keeps the records as they stand before its undo.
  std::optional<CZorbExtension> kept;
  if (!run.remove) kept.emplace(*extension);
  {
    // The nodes others stand on are hidden from these undos: its own node
    // the person changed goes as she left it.
    const hostnode::OwnEditsKnown edits;
    if (!extension->m_configChanges.empty())
      result = product->ProcessConfigChanges(&m_transaction.GetSteps(), m_pUI, extension, error,
                                             operation);
    if (result == 0 && !extension->m_helpChanges.empty())
      result = product->ProcessHelpChanges(&m_transaction.GetSteps(), m_pUI, extension, error,
                                           operation);
  }
  m_pUI->HideWaitCursor();
  if (result != 0) return false;
  // What the person made of its own nodes that the disable took out is
  // kept in the store's copy, for the enable to put in.
  if (kept && AddOwnRecords(*extension, *kept)) {
    CString failure;
    if (!WriteOthersNodeRecords(product, *kept, failure)) {
      if (failure.GetLength() > 0) run.failure = failure + u" " + Message(msg::kNotDisabled);
      return false;
    }
  }
  return true;
}

bool CZorbPlexar::UninstallPluginFile(UninstallRun& run) {
  // The list entry may be deleted below; the notice and the plug-in file
  // work from a copy.
  run.listedCopy.emplace(*run.extension);
  if (BackUpPluginFile(run.product) &&
      updatePluginFile(&*run.listedCopy, run.product, run.paths, false))
    return true;
  run.failure = Message(msg::kPluginFileNotUpdated) + u" " +
                Message(run.remove ? msg::kNotRemoved : msg::kNotDisabled);
  return false;
}

void CZorbPlexar::UninstallHostNotice(UninstallRun& run) {
  // The running host hears of the change once it stands: after this
  // commit, or after the commit of the operation that runs this one.
  const CZorbProduct* product = run.product;
  run.restart = 0;
  if (product->IsRunning()) {
    if (!run.extension->m_requiresRestart && !product->RequiresRestart(run.extension, false)) {
      run.refresh = run.refreshHost;
    } else {
      run.restart = kRestartHost;
      if (!run.quiet) {
        CString display;
        product->GetDisplayName(display);
        CString format;
        if (format.LoadString(msg::kRemoveRestart))
          run.restartNotice.Format(platform::RuntimeFormat(format.Get()), run.name, display);
      }
    }
  }
  run.notify = run.notifyHost && product->m_needOperationNotification;
  if (run.notify)
    populateNotificationByExtensionAndProduct(&*run.listedCopy, kNotifyDisable, run.notice);
}

void CZorbPlexar::UninstallLists(UninstallRun& run) {
  if (!run.remove || m_otherUsersCopy) return;
  if (run.storeEmptied) {
    RemoveExtensionFromAllProducts(run.extension);
    run.extension = nullptr;
  } else if (run.storeKept) {
    run.extension->SetEnabled(false);
  }
}

void CZorbPlexar::UninstallCommit(UninstallRun& run) {
  // Told after the commit below, or after that of an operation running
  // this one.
  for (const auto& [file, copy] : run.keptEdits) {
    const CString shown = Shown(file);
    const CString where = Shown(copy);
    WhenCommitted([this, shown, where] {
      m_pUI->MessageBoxFor({msg::kEditedFileKept, {shown, where}},
                           Message(msg::kEditedFileKept, shown, where), CZorbPlexarUI::kNotice,
                           false);
    });
  }
  WhenCommitted([this, product = run.product, refresh = run.refresh,
                 restartNotice = run.restartNotice, notify = run.notify, notice = run.notice,
                 relaunch = run.relaunch] {
    if (refresh) const_cast<CZorbProduct*>(product)->Refresh();
    if (restartNotice.GetLength() > 0)
      m_pUI->MessageBoxFor({msg::kRemoveRestart, {}}, restartNotice, CZorbPlexarUI::kNotice, false);
    if (notify) SendAKMessageToProduct(product, notice);
    if (relaunch) launchPointProduct(product);
  });
  if (run.scope) run.scope->Commit(CZorbInstallTransaction::Order::kLastToFirst);
  m_referenceCache = ReferenceCache{};
  m_responseCode = u"0";
  UninstallTemporaries(run);
}

int CZorbPlexar::UninstallFailed(UninstallRun& run) {
  if (run.failure.GetLength() > 0) ShowError(run.failure);
  if (run.waitCursor) m_pUI->HideWaitCursor();
  if (run.showProgress) m_pUI->HideProgress();
  if (run.scope) run.scope->Rollback(m_pUI);
  m_referenceCache = ReferenceCache{};
  UninstallTemporaries(run);
  m_responseCode = run.remove ? u"2" : u"4";
  return -1;
}

void CZorbPlexar::UninstallTemporaries(UninstallRun& run) {
  if (run.tempFolder.GetLength() > 0)
    (void)CZorbOS::DeleteDirectoryWithoutRollback(WithoutColon(run.tempFolder), true);
  if (run.packageTemp.GetLength() > 0)
    (void)CZorbOS::DeleteDirectoryWithoutRollback(WithoutColon(run.packageTemp), true);
}

// ---------------------------------------------------------------------------
// Taking out the files
// ---------------------------------------------------------------------------

bool CZorbPlexar::UninstallFiles(UninstallRun& run) {
  if (!run.enabledHere) return true;
  // Every file's destination is localized; those of a folder share what the
  // product maps.
  const ProductTokenMemo tokens;
  const CZorbProduct* product = run.product;
  CZorbExtension* extension = run.extension;
  CZorbVersionNumber version;
  ReadVersion(product, version);

  if (!UninstallReadRecord(run)) return false;
  // Plug-ins stay on disk where the host's plug-in file switches them off.
  const bool mayDelete = extension->m_pluginManagerType == extcode::kPluginSettingUnset ||
                         product->m_pluginConfigFile.GetLength() == 0;

  for (CZorbXmlObject* child : extension->m_files.m_children) {
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry == nullptr) continue;
    if (run.showProgress) m_pUI->UpdateProgress(++run.progress);
    if (entry->m_isResourceFile || !InstallsHere(*entry, version)) continue;

    if (entry->m_fileType == extcode::kFileTypeWbxs) {
      if (!UninstallBundleEntry(run, entry, mayDelete)) return false;
      continue;
    }

    if (ContainsNoCase(entry->m_destination, u"$ExtensionSpecificPXStore")) continue;
    CZorbPath source = entry->m_source;
    CZorbPath destination = entry->m_destination;
    // Only the destination counts: the source needs no folder. A disable's
    // check may just have placed it, before the host rewrote its entries.
    if (const auto checked = m_checkedDestinations.find(entry);
        checked != m_checkedDestinations.end() && checked->second.written == entry->m_destination) {
      destination = checked->second.placed;
    } else if (LocalizeFiles(source, destination, product, CZorbPath(), extension, CString(),
                             CString(), CString()) != 0) {
      continue;
    }
    // Only the plug-ins are of use: the host's plug-in file lists them.
    if (entry->m_fileType == extcode::kFileTypePlugin) {
      CZorbPath plugin;
      getPluginPath(CString(), CString(), destination, destination, plugin);
      run.paths.InsertAbsoluteFilePath(plugin, entry->m_fileType);
    }
    // A file of its own another extension has since placed its file over
    // stays that one's, whether or not it is still there or shared.
    if (entry->m_folder.GetLength() == 0 && mayDelete && !entry->m_systemFile &&
        !ContainsNoCase(entry->m_destination, u"$fonts") && run.recorded &&
        !InUnrecordedFolder(run, destination) && run.writtenFiles.count(U16View(destination)) > 0) {
      const Covered covered = HandOnCoveredFile(run, destination);
      if (covered == Covered::kFailed) return false;
      if (covered == Covered::kHandedOn) continue;
    }
    if (entry->m_systemFile || ContainsNoCase(entry->m_destination, u"$fonts")) continue;
    // The look that tells whether it is there finds it for its deletion.
    // A disable's check may just have found it; a path listed twice is
    // looked at again once the first has gone.
    platform::FSRef found;
    if (const auto checked = m_checkedFiles.find(ToU16(destination));
        checked != m_checkedFiles.end()) {
      found = std::move(checked->second);
      m_checkedFiles.erase(checked);
    } else if (!CZorbOS::GetFSRefFromFilePath(WithoutColon(destination), found)) {
      continue;
    }
    if (entry->m_shared != 0 && IsFileReferenced(product, destination, extension)) continue;

    if (entry->m_folder.GetLength() > 0) {
      if (!UninstallFolderEntry(run, entry, destination, mayDelete)) return false;
      continue;
    }
    if (!UninstallFileEntry(run, entry, destination, mayDelete, std::move(found))) return false;
  }
  // Deepest first, so that a folder's parent sees it gone.
  std::vector<CString> folders;
  for (const auto& [folded, folder] : run.emptied) folders.push_back(folder);
  std::stable_sort(folders.begin(), folders.end(), [](const CString& a, const CString& b) {
    return a.GetLength() > b.GetLength();
  });
  for (const CString& folder : folders)
    if (!CleanUpAfterDeletion(run, folder)) return false;
  // Only once the folders are cleaned up is it known which of them stay.
  HandOnMadeFolders(run);
  run.ForgetFileLookUps();
  return WriteHandedOnRecords(run);
}

void CZorbPlexar::HandOnMadeFolders(UninstallRun& run) {
  if (!run.recorded || run.createdFolders.empty()) return;
  // The folders this install made that something still lies in.
  std::set<std::u16string> staying;
  for (const auto& [folded, folder] : run.createdFolders)
    if (KindOf(folder) == Kind::kFolder) staying.insert(folded);
  if (staying.empty()) return;
  for (const auto& other : OthersOf(run).All()) {
    std::set<std::u16string> known;
    for (const CString& folder : other->items.m_folders) known.insert(Folded(folder));
    // The staying folders above each file or folder of the other's.
    std::set<std::u16string> holding;
    auto note = [&](const CString& path) {
      std::u16string at = Folded(path);
      for (size_t cut = at.rfind(u':'); cut != std::u16string::npos && cut > 0;
           cut = at.rfind(u':')) {
        at.resize(cut);
        if (staying.count(at) > 0 && known.count(at) == 0) holding.insert(at);
      }
    };
    for (const CString& file : other->items.m_files) note(file);
    for (const CString& folder : other->items.m_folders) note(folder);
    if (holding.empty()) continue;
    UninstallRun::HandedOnRecord& to = run.HandedOnTo(*other);
    if (to.folder.GetLength() == 0) to.folder = ReplacedFilesFolder(run.product, other->extension);
    for (const std::u16string& folded : holding) {
      const CString& folder = run.createdFolders.at(folded);
      Log(Logger::kInfo,
          ToU16(folder) + u" stays for " + ToU16(NameOfOther(other->extension)) +
              u", which removes it after its own files",
          __LINE__);
      to.items.m_folders.push_back(WithoutColon(folder));
    }
    to.changed = true;
  }
}

bool CZorbPlexar::UninstallReadRecord(UninstallRun& run) {
  const CZorbProduct* product = run.product;
  CZorbExtension* extension = run.extension;
  CString refusal;
  run.read = InstallRecord::ReadShared(InstallRecordPath(product, extension), &refusal);
  run.recordRead = run.read != nullptr;
  // A record that stands but is refused says nothing of what is the
  // extension's: nothing is taken out on a guess.
  if (refusal.GetLength() > 0) {
    run.failure = refusal + u" " + Message(run.remove ? msg::kNotRemoved : msg::kNotDisabled);
    return false;
  }
  const InstalledItems& record = run.Record();
  if (run.recordRead) {
    run.recorded = true;
    run.writtenFiles.reserve(record.m_files.size());
    for (size_t i = 0; i < record.m_files.size(); ++i)
      run.writtenFiles.emplace(record.m_files.View(i));
    for (const CString& folder : record.m_folders)
      run.createdFolders.emplace(Folded(folder), folder);
    const CString kept = ReplacedFilesFolder(product, extension);
    for (const InstalledItems::Replaced& file : record.m_replaced)
      run.replaced.emplace(Folded(file.m_path), WithColon(kept) + file.m_saved);
  }
  return true;
}

bool CZorbPlexar::UninstallBundleEntry(UninstallRun& run, const CZorbExtensionFile* entry,
                                       bool mayDelete) {
  CZorbExtension* extension = run.extension;
  if (!run.deleteBundles) return true;
  const CString key = entry->m_folder.GetLength() > 0 ? entry->m_folder : entry->m_source;
  if (entry->m_folder.GetLength() > 0 && run.bundles.count(ToU16(entry->m_folder)) > 0) return true;
  if (entry->m_wbxsId.GetLength() == 0) {
    Log(Logger::kFatal, u"wbxs id is empty for file: " + ToU16(key), __LINE__);
    return true;
  }
  run.bundles.insert(ToU16(key));
  if (!IsPlainBundleId(entry->m_wbxsId)) {
    Log(Logger::kError, u"wbxs id is no folder name for file: " + ToU16(key), __LINE__);
    return true;
  }
  if (!mayDelete) return true;
  const CString bundle = WithColon(m_serviceFrameworkFolder) + entry->m_wbxsId;
  // Another extension placed the same bundle: deleting it would break
  // that one. What this install made there becomes the other's to remove.
  const CZorbProduct* userProduct = nullptr;
  if (const CZorbExtension* user = FindBundleUser(extension, entry->m_wbxsId, userProduct)) {
    CString userName;
    user->GetName(userName);
    Log(Logger::kInfo,
        u"wbxs " + ToU16(entry->m_wbxsId) + u" is kept: still used by " + ToU16(userName),
        __LINE__);
    if (run.recorded && HandOverBundle(run, bundle, userProduct, user) != 0) return false;
    return true;
  }
  // A bundle the install kept as it stood is not the extension's.
  if ((!run.recorded || run.createdFolders.count(Folded(bundle)) > 0) &&
      DeleteDirectoryHelper(bundle) != 0)
    return false;
  // The bundle folder and the folders above it that the install made.
  for (CString folder = WithoutColon(m_serviceFrameworkFolder);
       run.createdFolders.count(Folded(folder)) > 0 && KindOf(folder) == Kind::kFolder &&
       CZorbOS::IsDirectoryEmpty(folder);
       folder = WithoutColon(FolderOf(folder)))
    if (m_transaction.Add(new CInstallDeleteFolder(folder)) != 0) return false;
  return true;
}

bool CZorbPlexar::UninstallFolderEntry(UninstallRun& run, const CZorbExtensionFile* entry,
                                       const CString& destination, bool mayDelete) {
  // The folder of the entry's file, cut back to the folder the
  // description names.
  const CString full = FolderEntryTarget(entry->m_source, entry->m_folder, destination);
  const auto key = std::make_pair(ToU16(entry->m_folder), Folded(full));
  if (!run.folderKeys.insert(key).second) return true;
  if (!mayDelete) return true;
  if (!run.recorded || InUnrecordedFolder(run, full)) {
    CString packaged;
    if (!PackageCopyOf(run, entry->m_folder, packaged)) {
      Log(Logger::kInfo, u"No record and no kept copy: left in place " + ToU16(full), __LINE__);
      return true;
    }
    if (UninstallUnrecordedTree(run, packaged, full) != 0) return false;
  } else {
    // Only the files the install wrote, then the folders it made once
    // they are empty, deepest first.
    const std::u16string root = Folded(full);
    const std::u16string below = root + u":";
    auto inside = [&below](const std::u16string& folded) {
      return folded.compare(0, below.size(), below) == 0;
    };
    const std::vector<std::u16string_view>& written = WrittenInOrder(run);
    const CString fullBelow = WithColon(full);
    using Path = UninstallRun::FoldedPath;
    const auto before = [](std::u16string_view path, std::u16string_view folded) {
      return Path::Compare(path, folded) < 0;
    };
    for (auto it = std::lower_bound(written.begin(), written.end(), below, before);
         it != written.end() && Path::StartsWith(*it, below); ++it) {
      const CString file =
          it->empty() ? CString() : CString(it->data(), static_cast<uint32_t>(it->size()));
      const Covered covered = HandOnCoveredFile(run, file);
      if (covered == Covered::kFailed) return false;
      if (covered == Covered::kHandedOn) continue;
      if (KindOf(file) != Kind::kFile) continue;
      // The package holds the file below the folder the description names
      // as the install placed it below full.
      CString relative = file.Mid(fullBelow.GetLength());
      relative.Replace(u':', u'/');
      if (!OthersFileIsTheirs(run, file)) return false;
      // A disable deletes the file as a removal does, and the enable after
      // it writes the package's: the person's edit is kept either way.
      if (EditedSinceInstall(run, file, entry->m_folder + u"/" + relative) &&
          !KeepEditedFile(run, file))
        return false;
      auto* step = new CInstallDeleteFile(file);
      m_transaction.GetSteps().push_back(step);
      if (!handleFileOperationWithCheckingFileOccupied(step, file)) return false;
      if (!RestoreReplacedHostFile(run, file)) return false;
    }
    std::vector<CString> folders;
    if (auto made = run.createdFolders.find(root); made != run.createdFolders.end())
      folders.push_back(WithoutColon(made->second));
    for (auto it = run.createdFolders.lower_bound(below);
         it != run.createdFolders.end() && inside(it->first); ++it)
      folders.push_back(WithoutColon(it->second));
    std::sort(folders.begin(), folders.end(),
              [](const CString& a, const CString& b) { return a.GetLength() > b.GetLength(); });
    for (const CString& folder : folders)
      if (KindOf(folder) == Kind::kFolder && CZorbOS::IsDirectoryEmpty(folder) &&
          m_transaction.Add(new CInstallDeleteFolder(folder)) != 0)
        return false;
  }
  const CString parent = FolderOf(WithoutColon(full));
  run.emptied.emplace(Folded(parent), parent);
  return true;
}

bool CZorbPlexar::UninstallFileEntry(UninstallRun& run, const CZorbExtensionFile* entry,
                                     const CString& destination, bool mayDelete,
                                     platform::FSRef found) {
  if (!mayDelete) return true;
  const bool recordedHere = run.recorded && !InUnrecordedFolder(run, destination);
  // A host file the install left in place is the host's.
  if (recordedHere && run.writtenFiles.count(U16View(destination)) == 0) return true;
  if (!OthersFileIsTheirs(run, destination)) return false;
  if (!recordedHere) {
    CString packaged;
    if (!PackageCopyOf(run, entry->m_source, packaged) || !SameFileBytes(destination, packaged)) {
      Log(Logger::kInfo, u"Not the kept package's bytes: left in place " + ToU16(destination),
          __LINE__);
      return true;
    }
  }
  if (recordedHere && EditedSinceInstall(run, destination, entry->m_source) &&
      !KeepEditedFile(run, destination))
    return false;
  auto* step = new CInstallDeleteFile(destination, std::move(found));
  m_transaction.GetSteps().push_back(step);
  platform::clearLastWriteError();
  if (step->Do() != 0 &&
      !BusyHelper().RetryWhileHeld([step] { return step->Do() == 0; }, destination, false))
    return false;
  if (!RestoreReplacedHostFile(run, destination)) return false;
  const CString parent = FolderOf(destination);
  if (parent != run.lastEmptied) {
    run.emptied.emplace(Folded(parent), parent);
    run.lastEmptied = parent;
  }
  return true;
}

const std::vector<std::u16string_view>& CZorbPlexar::WrittenInOrder(UninstallRun& run) {
  if (!run.writtenOrdered) {
    // In record order first: of several spellings of one path, the first
    // stays, as it does in writtenFiles.
    const InstalledItems& record = run.Record();
    std::vector<std::u16string_view>& order = run.writtenInOrder;
    order.reserve(run.writtenFiles.size());
    for (size_t i = 0; i < record.m_files.size(); ++i) order.push_back(record.m_files.View(i));
    using Path = UninstallRun::FoldedPath;
    std::stable_sort(order.begin(), order.end(), Path::Less);
    order.erase(std::unique(order.begin(), order.end(), Path::Equal{}), order.end());
    order.shrink_to_fit();
    run.writtenOrdered = true;
  }
  return run.writtenInOrder;
}

bool CZorbPlexar::RestoreReplacedHostFile(UninstallRun& run, const CString& path) {
  if (run.replaced.empty()) return true;
  const auto kept = run.replaced.find(Folded(path));
  if (kept == run.replaced.end()) return true;
  if (KindOf(kept->second) != Kind::kFile) {
    Log(Logger::kError, u"The host's copy of " + ToU16(path) + u" is missing", __LINE__);
    return true;
  }
  if (m_transaction.Add(new CInstallCopyFile(kept->second.Get(), path.Get(), false, false)) != 0 ||
      !MatchPermissions(kept->second, path)) {
    ShowError(Message(msg::kFileNotRestored, Shown(path)));
    return false;
  }
  run.givenBack.insert(Folded(path));
  return true;
}

bool CZorbPlexar::EditedSinceInstall(UninstallRun& run, const CString& path,
                                     const CString& packaged) {
  // A link the person put in the file's place holds nothing of theirs a
  // disable deletes: what it points to stays, as the disable's check of
  // newer files tells.
  if (!run.remove && CZorbOS::IsFileSymbolicLink(path)) return false;
  if (!run.stamps) run.stamps.emplace(run.Record(), InstallRecordIndex::StampsOnly{});
  const InstallRecord::FileChange change =
      InstallRecord::ChangeSince(run.stamps->StampOf(InstallRecordIndex::Fold(path)), path);
  if (change == InstallRecord::FileChange::kUnchanged) return false;
  if (change == InstallRecord::FileChange::kUnknown) {
    // A record from before stamps were kept: dated after the kept package,
    // as the disable's check tells it, allowing for the archive's steps.
    CZorbDateTime dated;
    if (!CZorbOS::GetFileDateTime(path, dated)) return false;
    CString store;
    getPXStoreFromProductOrPlexo(run.product, store);
    CZorbPath package = store + CZorbPath(run.extension->m_path).GetFileName();
    CZorbDateTime packed;
    if (!getPkgFileNameByPkgType(package, run.extension->m_packageType) ||
        !CZorbOS::GetFileDateTime(package, packed))
      return true;
    if (static_cast<int64_t>(dated.GetTime()) <=
        static_cast<int64_t>(packed.GetTime()) + InstallRecord::kArchiveTimeStep)
      return false;
  }
  // Touched, or copied over with the same bytes, it holds nothing of the
  // person's.
  CString copy;
  return packaged.GetLength() == 0 || !PackageCopyOf(run, packaged, copy) ||
         !SameFileBytes(path, copy);
}

bool CZorbPlexar::OthersFileIsTheirs(UninstallRun& run, const CString& path) {
  // Whether it was edited, and a copy of it, are read from it: root reads
  // nothing for a user that is not theirs alone.
  if (!m_otherUsersCopy) return true;
  if (CString refusal; !IsUsersOwnFile(path, refusal)) {
    run.failure = refusal + u" " + Message(run.remove ? msg::kNotRemoved : msg::kNotDisabled);
    return false;
  }
  return true;
}

bool CZorbPlexar::KeepEditedFile(UninstallRun& run, const CString& path) {
  // The person's data folder: for another user's copy, that user's.
  CZorbPath data;
  if (m_otherUsersCopy) {
    if (!CZorbOS::GetAppDataPathFor(CZorbString(m_otherUser), data)) data.Empty();
  } else if (const std::optional<std::u16string> own =
                 platform::posixToColon(platform::PlatformConfig::current().userAppDataFolder())) {
    data = CString(own->c_str());
  }
  if (data.GetLength() == 0) {
    run.failure = Message(msg::kOperationFailed);
    return false;
  }
  const CString kept = WithColon(data) + suite::kProgramDataColon + u":Not restored:";
  // A folder of its own, so that nothing kept earlier is replaced.
  CString target;
  for (; run.nextKept < 100000 && target.GetLength() == 0; ++run.nextKept) {
    const std::string digits = std::to_string(run.nextKept);
    const CString folder = kept + CString(std::u16string(digits.begin(), digits.end()).c_str());
    if (!ItemExists(folder)) target = WithColon(folder) + CZorbPath(path).GetFileName();
  }
  const CString notDone = Message(run.remove ? msg::kNotRemoved : msg::kNotDisabled);
  if (target.GetLength() == 0) {
    run.failure = Message(msg::kOperationFailed);
    return false;
  }
  auto* step = new CInstallCopyFile(path.Get(), target.Get(), false, false);
  platform::clearLastWriteError();
  if (m_transaction.Add(step) != 0 || !MatchPermissions(path, target)) {
    // A cancel refused the step: nothing failed to be copied.
    if (!CZorbInstallTransaction::CancelRequested())
      run.failure =
          CZorbBusyFileHelper::NotCopied(path, target, platform::lastWriteError()) + u" " + notDone;
    return false;
  }
  // Folders made in another user's home are that user's, as the folder
  // that holds them is.
  const std::vector<CString>& made = step->GetCreatedFolders();
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (!CZorbOS::SetPermissions(it->Get())) {
      run.failure = Message(msg::kModeNotGivenBack, Shown(*it)) + u" " + notDone;
      return false;
    }
  Log(Logger::kInfo, ToU16(path) + u" was edited: kept at " + ToU16(target), __LINE__);
  run.keptEdits.emplace_back(path, target);
  return true;
}

const OtherInstallRecords& CZorbPlexar::OthersOf(UninstallRun& run) {
  if (!run.others) {
    run.others = std::make_unique<OtherInstallRecords>();
    // Another user's copy goes beside that user's list, as in their runs.
    CollectOtherRecords(run.product, run.extension, *run.others);
    // Only a file another extension may stand over is looked up in its own
    // record, by its stamp and the copy it kept.
    if (!run.others->Empty()) {
      run.ownIndex = InstallRecordIndex(run.Record(), InstallRecordIndex::StampsOnly{});
      run.ownRecordName =
          OtherInstallRecords::NameOf(InstallRecordPath(run.product, run.extension));
    }
  }
  return *run.others;
}

CZorbPlexar::Covered CZorbPlexar::HandOnCoveredFile(UninstallRun& run, const CString& path) {
  const OtherInstallRecords& others = OthersOf(run);
  if (others.Empty()) return Covered::kNotCovered;
  const std::u16string folded = InstallRecordIndex::Fold(path);
  const OtherInstallRecords::Other* over =
      others.OverAt(path, run.ownRecordName, run.ownIndex.StampOf(folded));
  if (over == nullptr) return Covered::kNotCovered;
  Log(Logger::kInfo,
      ToU16(path) + u" stays: the file of " + ToU16(NameOfOther(over->extension)) +
          u" stands over it",
      __LINE__);
  const CString notDone = Message(run.remove ? msg::kNotRemoved : msg::kNotDisabled);
  UninstallRun::HandedOnRecord& other = run.HandedOnTo(*over);
  if (other.folder.GetLength() == 0)
    other.folder = ReplacedFilesFolder(run.product, over->extension);
  // What this one kept of the file it replaced: the host's own, or the
  // file of an extension below it.
  const InstalledItems::Replaced* own = run.ownIndex.ReplacedAt(folded);
  const CString ownCopy =
      own != nullptr ? WithColon(ReplacedFilesFolder(run.product, run.extension)) + own->m_saved
                     : CString();
  const auto entry = other.entries.find(folded);
  if (own != nullptr && KindOf(ownCopy) == Kind::kFile) {
    size_t index = 0;
    if (entry != other.entries.end()) {
      index = entry->second;
    } else {
      if (!EnsureFolderExists(other.folder)) return Covered::kFailed;
      CString name;
      for (;; ++other.nextSaved) {
        const std::string number = std::to_string(other.nextSaved);
        name = std::u16string(number.begin(), number.end()).c_str();
        if (!ItemExists(WithColon(other.folder) + name)) break;
      }
      ++other.nextSaved;
      other.items.m_replaced.push_back({path, name, CString()});
      index = other.items.m_replaced.size() - 1;
      other.entries.emplace(folded, index);
    }
    InstalledItems::Replaced& taken = other.items.m_replaced[index];
    const CString target = WithColon(other.folder) + taken.m_saved;
    platform::clearLastWriteError();
    if (m_transaction.Add(new CInstallCopyFile(ownCopy.Get(), target.Get(), false, false)) != 0 ||
        !MatchPermissions(ownCopy, target)) {
      run.failure = CZorbBusyFileHelper::NotCopied(ownCopy, target, platform::lastWriteError()) +
                    u" " + notDone;
      return Covered::kFailed;
    }
    taken.m_owner = own->m_owner;
  } else {
    if (own != nullptr)
      Log(Logger::kError, u"The host's copy of " + ToU16(path) + u" is missing", __LINE__);
    // This one's file was the first there: the one over it keeps nothing.
    if (entry != other.entries.end()) {
      InstalledItems::Replaced& dropped = other.items.m_replaced[entry->second];
      const CString copy = WithColon(other.folder) + dropped.m_saved;
      if (KindOf(copy) == Kind::kFile) {
        auto* step = new CInstallDeleteFile(copy);
        m_transaction.GetSteps().push_back(step);
        if (!handleFileOperationWithCheckingFileOccupied(step, copy)) return Covered::kFailed;
      }
      dropped.m_saved.Empty();
      other.entries.erase(entry);
    }
  }
  other.changed = true;
  run.handedOn.insert(Folded(path));
  return Covered::kHandedOn;
}

bool CZorbPlexar::WriteHandedOnRecords(UninstallRun& run) {
  for (auto& [key, other] : run.handedOnRecords) {
    if (!other.changed) continue;
    InstalledItems items = other.items;
    std::erase_if(items.m_replaced, [](const InstalledItems::Replaced& replaced) {
      return replaced.m_saved.GetLength() == 0;
    });
    platform::clearLastWriteError();
    if (InstallRecord::Write(m_transaction, other.record, items) != 0) {
      // A cancel refused the record's step: nothing failed to be written.
      if (!CZorbInstallTransaction::CancelRequested())
        run.failure =
            CZorbBusyFileHelper::RecordNotWritten(other.record, platform::lastWriteError()) + u" " +
            Message(run.remove ? msg::kNotRemoved : msg::kNotDisabled);
      return false;
    }
    other.changed = false;
    // A folder that keeps nothing any longer goes.
    if (items.m_replaced.empty() && KindOf(other.folder) == Kind::kFolder &&
        CZorbOS::IsDirectoryEmpty(other.folder) &&
        m_transaction.Add(new CInstallDeleteFolder(other.folder)) != 0)
      return false;
  }
  return true;
}

bool CZorbPlexar::UnpackKeptPackage(const CString& package, CString& folder) {
  folder.Empty();
  int type = 0;
  CString temporary;
  if (KindOf(package) != Kind::kFile || CreateTemporaryFolder(u"UNR", temporary) != 0) return false;
  // A failed unpack removes the folder.
  if (!UnpackFile(package, temporary, type)) return false;
  folder = WithColon(temporary);
  return true;
}

std::unique_ptr<CZorbExtension> CZorbPlexar::LoadUnpackedDescription(const CString& folder,
                                                                     const CString& name) {
  CString found = WithColon(folder) + name;
  if (name.GetLength() == 0 || KindOf(found) != Kind::kFile) {
    found.Empty();
    int count = 0;
    CZorbFileFinder finder;
    for (bool more = finder.FindFirst(WithColon(folder) + u"*.*"); more; more = finder.FindNext()) {
      if (finder.IsFolder() ||
          CZorbPath(finder.GetFileName()).GetExtension().CompareNoCase(u"kxi") != 0)
        continue;
      found = WithColon(folder) + finder.GetFileName();
      ++count;
    }
    if (count != 1) return nullptr;
  }
  auto description = std::make_unique<CZorbExtension>();
  if (description->LoadWithLoadResourceFlagAndCheck(found, false, nullptr, nullptr) != 0)
    return nullptr;
  return description;
}

const CZorbExtension* CZorbPlexar::KeptDescription(UninstallRun& run) {
  if (!run.keptDescriptionTried) {
    run.keptDescriptionTried = true;
    CString unused;
    (void)PackageCopyOf(run, CString(), unused);  // unpacks the package once
    if (run.packageFolder.GetLength() > 0)
      run.keptDescription = LoadUnpackedDescription(run.packageFolder,
                                                    CZorbPath(run.extension->m_path).GetFileName());
  }
  return run.keptDescription.get();
}

bool CZorbPlexar::InUnrecordedFolder(const UninstallRun& run, const CString& path) {
  if (run.unrecordedFolders.empty()) return false;
  const std::u16string folded = Folded(path);
  for (const CString& folder : run.unrecordedFolders) {
    const std::u16string below = Folded(folder) + u":";
    if (folded.compare(0, below.size(), below) == 0) return true;
  }
  return false;
}

bool CZorbPlexar::PackageCopyOf(UninstallRun& run, const CString& source, CString& copy) {
  if (!run.packageTried) {
    run.packageTried = true;
    CString store;
    getPXStoreFromProductOrPlexo(run.product, store);
    CZorbPath package = store + CZorbPath(run.extension->m_path).GetFileName();
    if (getPkgFileNameByPkgType(package, run.extension->m_packageType) &&
        UnpackKeptPackage(package, run.packageFolder))
      run.packageTemp = WithoutColon(run.packageFolder);
  }
  if (run.packageFolder.GetLength() == 0 || source.GetLength() == 0) return false;
  CZorbPath path(source);
  if (LocalizeSource(path, run.packageFolder) != 0 || !ItemExists(path)) return false;
  copy = path;
  return true;
}

bool CZorbPlexar::SameFileBytes(const CString& a, const CString& b) {
  if (KindOf(a) != Kind::kFile || KindOf(b) != Kind::kFile) return false;
  if (CZorbOS::GetFileSize(a) != CZorbOS::GetFileSize(b)) return false;
  CFile first, second;
  if (!first.Open(a, 0) || !second.Open(b, 0)) return false;
  std::vector<char> x(1 << 16), y(1 << 16);
  for (;;) {
    const unsigned int got = first.Read(x.data(), static_cast<unsigned int>(x.size()));
    const unsigned int other = second.Read(y.data(), static_cast<unsigned int>(y.size()));
    if (got != other || std::memcmp(x.data(), y.data(), got) != 0) return false;
    if (got < x.size()) return true;
  }
}

int CZorbPlexar::UninstallUnrecordedTree(UninstallRun& run, const CString& packaged,
                                         const CString& full) {
  // Files first, then each folder of the package's tree once it is empty,
  // deepest first; the host's own files keep theirs.
  std::vector<std::pair<CString, CString>> files;
  std::vector<CString> folders;
  std::vector<std::pair<CString, CString>> pending{{WithoutColon(packaged), WithoutColon(full)}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    folders.push_back(to);
    CZorbFileFinder finder;
    for (bool found = finder.FindFirst(WithColon(from) + u"*.*"); found;
         found = finder.FindNext()) {
      const CString name = finder.GetFileName();
      if (finder.IsFolder())
        pending.emplace_back(WithColon(from) + name, WithColon(to) + name);
      else
        files.emplace_back(WithColon(from) + name, WithColon(to) + name);
    }
  }
  for (const auto& [copy, file] : files) {
    if (!SameFileBytes(file, copy)) continue;
    auto* step = new CInstallDeleteFile(file);
    m_transaction.GetSteps().push_back(step);
    if (!handleFileOperationWithCheckingFileOccupied(step, file)) return -1;
  }
  std::sort(folders.begin(), folders.end(),
            [](const CString& a, const CString& b) { return a.GetLength() > b.GetLength(); });
  for (const CString& folder : folders) {
    if (KindOf(folder) != Kind::kFolder || !CZorbOS::IsDirectoryEmpty(folder)) continue;
    if (m_transaction.Add(new CInstallDeleteFolder(folder)) != 0) return -1;
    run.createdFolders.emplace(Folded(folder), folder);
  }
  return 0;
}

bool CZorbPlexar::CleanUpAfterDeletion(UninstallRun& run, const CString& start) {
  CString folder = WithoutColon(start);
  const CZorbProduct* owner = nullptr;
  for (const CZorbProduct* product : m_products)
    if (product != nullptr && product->BelongsTo(WithColon(folder))) {
      owner = product;
      break;
    }
  if (owner == nullptr) return true;
  // With a record, only a folder the install made goes; the host's own
  // folders, and what the host keeps in them, stay.
  auto madeByInstall = [&run](const CString& path) {
    return run.createdFolders.count(Folded(path)) > 0;
  };
  if (run.remove && owner->CanDelete(WithColon(folder)) && madeByInstall(folder)) {
    CZorbTypedList<CZorbString> transient;
    owner->GetTransientFolders(transient);
    bool sawListed = false;
    if (!transient.empty() &&
        CZorbOS::IsDirectoryEmptyExceptFor(WithColon(folder), transient, sawListed) && sawListed) {
      CZorbTypedList<CZorbString> extensions, exceptions;
      owner->GetTransientFileExtensions(extensions);
      owner->GetTransientFileExceptions(exceptions);
      for (const CZorbString& name : transient) {
        const CString sub = WithColon(folder) + CString(name);
        if (KindOf(sub) != Kind::kFolder) continue;
        if (DeleteFolderContents(sub, extensions, exceptions) &&
            m_transaction.Add(new CInstallDeleteFolder(sub)) != 0)
          return false;
      }
    }
  }
  while (folder.GetLength() > 0 && owner->CanDelete(WithColon(folder)) && madeByInstall(folder) &&
         KindOf(folder) == Kind::kFolder && CZorbOS::IsDirectoryEmpty(folder)) {
    if (m_transaction.Add(new CInstallDeleteFolder(folder)) != 0) return false;
    folder = WithoutColon(FolderOf(folder));
  }
  return true;
}

bool CZorbPlexar::UninstallStoreCopies(UninstallRun& run) {
  if (!run.deleteStoreCopies) return true;
  const CZorbProduct* product = run.product;
  CZorbExtension* extension = run.extension;
  const CString descriptionName = CZorbPath(extension->m_path).GetFileName();
  auto deleteStep = [this](const CString& path) {
    auto* step = new CInstallDeleteFile(path);
    m_transaction.GetSteps().push_back(step);
    return handleFileOperationWithCheckingFileOccupied(step, path);
  };

  CString extensionsFolder;
  product->GetExtensionsFolder(extensionsFolder);
  const CString disabledCopy = WithColon(extensionsFolder) + u"Disabled:" + descriptionName;
  if (KindOf(disabledCopy) == Kind::kFile && !deleteStep(disabledCopy)) return false;
  CZorbPath disabledPackage = disabledCopy;
  if (!getPkgFileNameByPkgType(disabledPackage, extension->m_packageType))
    Log(Logger::kDebug, u"Unknow package type for file: " + ToU16(disabledCopy), __LINE__);
  else if (KindOf(disabledPackage) == Kind::kFile && !deleteStep(disabledPackage))
    return false;

  // Another user's copy is enabled in none of this user's lists, and its
  // store is that user's alone.
  const int enabledHere = extension->Enabled() ? 1 : 0;
  if (!m_otherUsersCopy && enabledHere < CountEnabledProducts(extension)) {
    run.storeKept = true;
    return true;
  }

  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  const CString storeCopy = WithSuffix(store + descriptionName, u"kxi");
  if (KindOf(storeCopy) == Kind::kFile && !deleteStep(storeCopy)) return false;
  const CString bundleFolder = storeCopy + u".dir";
  if (KindOf(bundleFolder) == Kind::kFolder) RemoveNoEmptyDirectory(bundleFolder);
  // The host's files the install replaced are back in place by now, as
  // far as a record says where they go.
  const CString replaced = ReplacedFilesFolder(product, extension);
  if (KindOf(replaced) == Kind::kFolder && !ReleaseReplacedCopies(run, replaced)) return false;

  // The shared resources are the machine's, not another user's to lose.
  CZorbPath common;
  if (!m_otherUsersCopy && CZorbOS::GetCommonAppPath(common)) {
    const CString resources = WithColon(common) + suite::kProgramDataColon + u":" +
                              CZorbPath(storeCopy).GetFileName() + u"_Resources";
    // A step, so that a failure later gives the resources back.
    if (KindOf(resources) == Kind::kFolder && DeleteDirectoryHelper(resources) != 0) return false;
  }
  const CString brio = WithSuffix(storeCopy, u"kxi_brio");
  if (KindOf(brio) == Kind::kFile && !deleteStep(brio)) return false;
  CZorbPath package = storeCopy;
  if (getPkgFileNameByPkgType(package, extension->m_packageType) &&
      KindOf(package) == Kind::kFile && !deleteStep(package))
    return false;
  for (const char16_t* suffix : {u"kxp", u"yxp"}) {
    const CString leftover = WithSuffix(storeCopy, suffix);
    if (KindOf(leftover) != Kind::kFile) continue;
    Log(Logger::kError, u"Find same kxp/yxp. File: " + ToU16(leftover), __LINE__);
    if (m_transaction.Add(new CInstallDeleteFile(leftover)) != 0) return false;
  }
  run.storeEmptied = true;
  return true;
}

bool CZorbPlexar::ReleaseReplacedCopies(UninstallRun& run, const CString& folder) {
  // Folded saved name to whether the host has that file back.
  std::map<std::u16string, bool> named;
  if (run.recordRead) {
    for (const InstalledItems::Replaced& kept : run.Record().m_replaced) {
      const CString saved = WithColon(folder) + kept.m_saved;
      if (KindOf(saved) != Kind::kFile) continue;
      bool back = run.givenBack.count(Folded(kept.m_path)) > 0 ||
                  run.handedOn.count(Folded(kept.m_path)) > 0;
      // Nothing stands in its place (the extension's file was gone): the
      // host's goes back now, where its folder still is.
      if (!back && !ItemExists(kept.m_path) && KindOf(FolderOf(kept.m_path)) == Kind::kFolder) {
        if (m_transaction.Add(new CInstallCopyFile(saved.Get(), kept.m_path.Get(), false, false)) !=
                0 ||
            !MatchPermissions(saved, kept.m_path)) {
          ShowError(Message(msg::kFileNotRestored, Shown(kept.m_path)));
          return false;
        }
        back = true;
      }
      // Given back by an earlier disable.
      if (!back) back = SameFileBytes(kept.m_path, saved);
      // Replaced since by another extension, which kept the same host file.
      if (!back && ItemExists(kept.m_path)) {
        const InstalledItems::Replaced* theirs = nullptr;
        if (const OtherInstallRecords::Other* keeper = OthersOf(run).KeeperOf(kept.m_path, theirs))
          back = SameFileBytes(
              WithColon(ReplacedFilesFolder(run.product, keeper->extension)) + theirs->m_saved,
              saved);
      }
      named[Folded(kept.m_saved)] = back;
    }
  }
  std::vector<CString> released;
  bool keptAny = false;
  CZorbFileFinder finder;
  for (bool more = finder.FindFirst(WithColon(folder) + u"*.*"); more; more = finder.FindNext()) {
    const CString name = finder.GetFileName();
    const auto it = named.find(Folded(name));
    if (!finder.IsFolder() && it != named.end() && it->second)
      released.push_back(WithColon(folder) + name);
    else
      keptAny = true;
  }
  if (!keptAny) return DeleteDirectoryHelper(folder) == 0;
  for (const CString& copy : released)
    if (m_transaction.Add(new CInstallDeleteFile(copy)) != 0) return false;
  Log(Logger::kInfo, u"Host files kept, no record says where they go: " + ToU16(folder), __LINE__);
  const CString notice = Message(msg::kReplacedCopiesKept, CZorbBusyFileHelper::ShownPath(folder));
  WhenCommitted([this, notice] { m_pUI->MessageBox(notice, CZorbPlexarUI::kNotice, false); });
  return true;
}

bool CZorbPlexar::BackUpPluginFile(const CZorbProduct* product) {
  const CString file = product->m_pluginConfigFile;
  if (file.GetLength() == 0 || KindOf(file) != Kind::kFile) return true;
  return m_transaction.Add(new CInstallSaveFile(file)) == 0;
}

const CZorbExtension* CZorbPlexar::FindBundleUser(const CZorbExtension* extension,
                                                  const CString& id,
                                                  const CZorbProduct*& product) const {
  product = nullptr;
  if (extension == nullptr || id.GetLength() == 0) return nullptr;
  CString name;
  CString author;
  extension->GetName(name);
  extension->GetAuthorName(author);
  const CString descriptionName = CZorbPath(extension->m_path).GetFileName();
  const CZorbExtension* found = nullptr;
  for (const auto& [listed, list] : m_extensionLists) {
    if (list == nullptr) continue;
    for (const CZorbExtension* other : *list) {
      if (other == nullptr || other == extension) continue;
      CString otherName;
      CString otherAuthor;
      other->GetName(otherName);
      other->GetAuthorName(otherAuthor);
      // The extension's own copies under other products.
      if (otherName.CompareNoCase(name.Get()) == 0 && otherAuthor.CompareNoCase(author.Get()) == 0)
        continue;
      if (CZorbPath(other->m_path).GetFileName().CompareNoCase(descriptionName.Get()) == 0)
        continue;
      const bool uses =
          std::any_of(other->m_files.m_children.begin(), other->m_files.m_children.end(),
                      [&](const CZorbXmlObject* child) {
                        const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
                        // Ids differing in case name one folder: paths resolve ignoring case.
                        return entry != nullptr && entry->m_fileType == extcode::kFileTypeWbxs &&
                               (entry->m_platform == extcode::kPlatformNone ||
                                entry->m_platform == extcode::kPlatformMac) &&
                               entry->m_wbxsId.CompareNoCase(id.Get()) == 0;
                      });
      if (!uses) continue;
      // An enabled user is preferred: its record is the one to take over.
      if (found == nullptr || (other->Enabled() && !found->Enabled())) {
        found = other;
        product = listed;
      }
    }
  }
  return found;
}

int CZorbPlexar::HandOverBundle(const UninstallRun& run, const CString& bundle,
                                const CZorbProduct* product, const CZorbExtension* user) {
  // The bundle folder and the folders above it that this install made.
  std::vector<CString> made;
  if (auto it = run.createdFolders.find(Folded(bundle)); it != run.createdFolders.end())
    made.push_back(it->second);
  for (CString folder = WithoutColon(m_serviceFrameworkFolder);
       run.createdFolders.count(Folded(folder)) > 0; folder = WithoutColon(FolderOf(folder)))
    made.push_back(run.createdFolders.at(Folded(folder)));
  if (made.empty()) return 0;
  const CString path = InstallRecordPath(product, user);
  InstalledItems items;
  // Without a record the user's removal counts every bundle as its own.
  if (!InstallRecord::Read(path, items)) return 0;
  bool added = false;
  for (const CString& folder : made) {
    const bool known =
        std::any_of(items.m_folders.begin(), items.m_folders.end(),
                    [&](const CString& listed) { return Folded(listed) == Folded(folder); });
    if (known) continue;
    items.m_folders.push_back(folder);
    added = true;
  }
  return added ? InstallRecord::Write(m_transaction, path, items) : 0;
}

bool CZorbPlexar::IsFileReferenced(const CZorbProduct* product, const CString& path,
                                   const CZorbExtension* extension) {
  if (product == nullptr || extension == nullptr) return false;
  ReferenceCache& cache = m_referenceCache;
  if (!cache.built || cache.product != product || cache.extension != extension) {
    cache = ReferenceCache{};
    cache.product = product;
    cache.extension = extension;
    cache.built = true;
    // The answer only keeps files: nothing of the others' is refused aloud,
    // and every folder their copies define counts.
    const RefusalTelling silent(*this, RefusalTold::kNothing);
    for (const auto& [listed, list] : m_extensionLists) {
      if (list == nullptr || !IsProductsEqual(listed, product)) continue;
      CZorbVersionNumber version;
      ReadVersion(listed, version);
      for (const CZorbExtension* other : *list) {
        if (other == nullptr || other == extension || !other->Enabled() ||
            other->Compare(*extension) == 0)
          continue;
        const RecordedFolders chosen(*this, listed, other, nullptr, true);
        for (CZorbXmlObject* child : other->m_files.m_children) {
          const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
          if (entry == nullptr || !InstallsHere(*entry, version)) continue;
          CZorbPath source = entry->m_source;
          CZorbPath destination = entry->m_destination;
          if (LocalizeFiles(source, destination, listed, CZorbPath(), other, CString(), CString(),
                            CString()) == 0)
            cache.paths.insert(Folded(destination));
        }
      }
    }
  }
  return cache.paths.count(Folded(path)) > 0;
}

int CZorbPlexar::createKXIForEnableALLForUninstall(const CZorbProduct* product,
                                                   const CZorbExtension* extension,
                                                   CString& folder) {
  if (product == nullptr || extension == nullptr) return -1;
  if (CreateTemporaryFolder(u"UIN", folder) != 0) return -1;
  CZorbExtension copy(*extension);
  if (copy.createZIRForEnableALL(CZorbPath(WithColon(folder)), false) != 0) return -1;
  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  const CString descriptionName = CZorbPath(extension->m_path).GetFileName();
  CZorbDateTime stamp;
  if (!CZorbOS::GetFileDateTime(WithSuffix(store + descriptionName, u"kxi"), stamp)) return -1;
  return CZorbOS::SetFileDateTime(WithColon(folder) + descriptionName, stamp) ? 0 : -1;
}

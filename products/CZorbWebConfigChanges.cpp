// CZorbLoomwright: an extension's configuration and help change sets
// applied to and undone from the host's files. Each file is backed up once
// per operation by an install step, so the engine can put it back when
// the operation fails later.

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/CZorbConfigChange.h"
#include "config/CZorbConfigChanges.h"
#include "config/CZorbHelpChange.h"
#include "config/CZorbHelpChanges.h"
#include "config/ConfigChangeKinds.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "extension/CZorbExtension.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbTimer.h"
#include "foundation/CZorbXmlFile.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/widechar/Format.h"
#include "products/CZorbLoomwright.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallNewConfigFile.h"
#include "transaction/CInstallTemporaryBackup.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/StepFiles.h"
#include "transaction/UsersOwnFile.h"

namespace {

using Code = CZorbConfigChange::ErrorCode;

// The message of a code whose failure names no change's attribute, with a
// second message after it where there is one; any other code has
// msg::kOperationFailed.
struct CodeMessage {
  Code code;
  unsigned int message;
  unsigned int more;
};
constexpr CodeMessage kCodeMessages[] = {
    {Code::kMadeInPart, msg::kMadeInPart, msg::kCheckConfiguration},
    {Code::kShortcutListMissing, msg::kShortcutListMissing, 0},
    {Code::kHelpBooksRootMissing, msg::kHelpBooksRootMissing, 0},
    {Code::kPlacedInLastResort, msg::kPlacedInLastResort, 0},
    {Code::kPlacedInFallbackToolbar, msg::kPlacedInFallbackToolbar, 0},
    {Code::kPlacedInFallbackCategory, msg::kPlacedInFallbackCategory, 0},
    {Code::kMenuChangeFailed, msg::kMenuChangeFailed, 0},
    {Code::kSourceFormatFileMissing, msg::kSourceFormatFileMissing, 0},
    {Code::kConfigFileMissing, msg::kCannotWrite, 0},
    {Code::kSourceFormatElementSectionMissing, msg::kSourceFormatSectionMissing, 0},
    {Code::kSourceFormatAttributeSectionMissing, msg::kSourceFormatSectionMissing, 0},
    {Code::kSourceFormatTagNotAlone, msg::kSourceFormatChangeFailed, 0},
    {Code::kExtensionsFileMissing, msg::kExtensionListFailed, 0},
    {Code::kFTPExtensionMapFileMissing, msg::kFtpExtensionMapFailed, 0},
    {Code::kDocumentTypeChangeFailed, msg::kDocumentTypeChangeFailed, 0},
    {Code::kTagLibraryChangeFailed, msg::kTagLibraryChangeFailed, 0},
    {Code::kToolbarChangeFailed, msg::kToolbarChangeFailed, 0},
    {Code::kInsertbarChangeFailed, msg::kInsertbarChangeFailed, 0},
    {Code::kConfigFileNotUpdatable, msg::kFolderNotWritable, 0},
};

bool Applies(CZorbPlexarUI::OperationType operation) {
  return operation == CZorbPlexarUI::kInstall || operation == CZorbPlexarUI::kEnable;
}

CString Text(unsigned int id) {
  CString text;
  text.LoadString(id);
  return text;
}

void AppendOnce(CString& errorText, const CString& message) {
  if (message.GetLength() > 0 && errorText.Find(message.Get()) >= 0) return;
  if (errorText.GetLength() > 0) errorText += u"\n";
  errorText += message;
}

// Runs a step the caller has appended; the step list owns it either way.
bool Run(CZorbProduct::StepVector* steps, CZorbExtensionInstallStep* step) {
  steps->push_back(step);
  return step->Do() == 0;
}

// Backs the file up unless this operation did already; false, with why,
// when it can't.
bool BackUpOnce(CZorbProduct::StepVector* steps, const CString& target, CString& why) {
  // In another user's folders only a file of theirs alone is read and
  // rewritten: one that is a link to another's would end as root's own.
  if (!IsUsersOwnFile(target, why)) return false;
  if (CZorbProduct::BackUpFileExists(target)) return true;
  platform::clearLastWriteError();
  if (!Run(steps, new CInstallTemporaryBackup(target))) {
    const int error = platform::lastWriteError();
    CString format;
    if (format.LoadString(msg::kNotBackedUp))
      why.Format(
          platform::RuntimeFormat(format.Get()), CZorbBusyFileHelper::ShownPath(target),
          CZorbBusyFileHelper::ShownTemporaryFolder(stepfiles::SavedCopyFolder()),
          error != 0 ? FromUtf8(std::strerror(error)) : CString(u"the reason is in the log"));
    return false;
  }
  CZorbProduct::AddBackUpFile(target);
  return true;
}

// The mode, owner and group of a file edited in place, to be given back
// after the save; the all-users rule is only for files the program makes.
// On every way out, also when the file was unlocked and the change failed.
class KeptMode {
 public:
  KeptMode() = default;
  KeptMode(const KeptMode&) = delete;
  KeptMode& operator=(const KeptMode&) = delete;
  ~KeptMode() {
    if (m_kept) (void)CZorbOS::SetPermissionsImpl(m_target, &m_info);
  }
  void Take(const CString& target) {
    m_target = target;
    m_kept = CZorbOS::GetPermissionsImpl(target, &m_info);
  }
  // A file the program made takes the all-users rule; its owner is only
  // tidied. A host file whose mode cannot be given back is a failure: its
  // backup, mode and all, is put back.
  bool Saved(const CString& target) {
    if (!m_kept) {
      (void)CZorbOS::SetPermissions(target);
      return true;
    }
    m_kept = false;
    PermissionInfo now;
    return CZorbOS::SetPermissionsImpl(m_target, &m_info) &&
           CZorbOS::GetPermissionsImpl(m_target, &now) && (now.mode & 0777) == (m_info.mode & 0777);
  }

 private:
  CString m_target;
  PermissionInfo m_info;
  bool m_kept = false;
};

// Saves file over target, then gives target the mode kept before the
// change; false, with why for the person, when either was not done. A
// file that was not written, or whose mode could not be given back, is a
// failure, so the backup is put back.
bool SaveKeepingMode(CZorbXmlFile& file, const CZorbPath& target, KeptMode& mode, CString& why) {
  platform::clearLastWriteError();
  if (file.Save(target) != 0) {
    // The message says why (a full disk, a folder that can't be written to).
    const int error = platform::lastWriteError();
    why = CZorbBusyFileHelper::Unwritable(target, error);
    if (why.GetLength() == 0)
      why = CZorbBusyFileHelper::WhyNotWritten(target, error != 0 ? error : EIO);
    return false;
  }
  if (mode.Saved(target)) return true;
  if (CString format; format.LoadString(msg::kModeNotGivenBack))
    why.Format(platform::RuntimeFormat(format.Get()), CZorbBusyFileHelper::ShownPath(target));
  return false;
}

// Whether the host file may be updated (asked where users are kept apart);
// false, with which file or folder refuses and what the system said.
bool Updatable(const CString& target, CString& why) {
  if (!CZorbOS::IsSupportedMultiUserSystem()) return true;
  platform::clearLastWriteError();
  if (CZorbOS::CanUpdateFile(target)) return true;
  why = CZorbBusyFileHelper::NotWritable(target, platform::lastWriteError());
  return false;
}

// A change set's file below its folder as a person reads it: "/" between
// the names, whatever the description wrote.
CString ShownRelative(const CString& relative) {
  CString shown = relative;
  shown.Replace(u':', u'/');
  return shown;
}

// The sets of the other extensions that change the same file as changes,
// each with the name of its extension.
template <class Set>
hostnode::OwnedSets SetsForTheSameFile(const std::vector<const CZorbExtension*>& others,
                                       const Set& changes,
                                       CZorbTypedVector<Set*> CZorbExtension::*sets) {
  hostnode::OwnedSets owned;
  CString path;
  changes.GetPath(path);
  for (const CZorbExtension* other : others) {
    if (other == nullptr) continue;
    const CString owner = CZorbProduct::ChangeOwnerName(*other);
    for (const Set* set : other->*sets) {
      if (set == nullptr || set == &changes) continue;
      CString otherPath;
      set->GetPath(otherPath);
      if (otherPath.CompareNoCase(path.Get()) == 0) owned.push_back({owner, set});
    }
  }
  return owned;
}

hostnode::OtherSets SetsOf(const hostnode::OwnedSets& owned) {
  hostnode::OtherSets sets;
  for (const hostnode::OwnedSet& set : owned)
    sets.push_back(static_cast<const CZorbConfigChanges*>(set.set));
  return sets;
}

// Processes each change set until one fails; true when one did.
template <class Sets, class Process>
bool AnySetFails(const Sets& sets, Process process) {
  for (const auto* changes : sets)
    if (changes != nullptr && process(changes) != 0) return true;
  return false;
}

// The message shown at the end of an operation, or empty.
CString FinalMessage(const CString& errorText, const CString& title, int32_t errors,
                     int32_t warnings) {
  CString message;
  if (errors + warnings >= 2) {
    message = Text(msg::kSeveralProblems);
    message += u" ";
    message += title;
    message += u"\n";
    message += errorText;
  } else {
    message = errorText;
    message += u" ";
    message += title;
  }
  return message;
}

}  // namespace

bool CZorbLoomwright::IsContainedRelativePath(const CString& relative) {
  if (relative.GetLength() == 0) return false;
  // Names are colon-separated below the configuration folder; one leading
  // ":" marks a relative path.
  int32_t start = relative.GetAt(0) == u':' ? 1 : 0;
  if (start >= relative.GetLength()) return false;
  while (start <= relative.GetLength()) {
    int32_t end = relative.Find(u':', start);
    if (end < 0) end = relative.GetLength();
    const CString part = relative.Mid(start, end - start);
    // An empty part is the parent in colon paths.
    if (part.GetLength() == 0 || part == u"." || part == u".." || part.Find(u'/') >= 0 ||
        part.Find(u'\\') >= 0 || part.Find(u'\0') >= 0)
      return false;
    start = end + 1;
  }
  return true;
}

void CZorbLoomwright::AddConfigError(CString& errorText, int32_t code, const CString& file) {
  // Without a message of its own, the failure names the file it was to change.
  CString message = file.GetLength() > 0
                        ? FormatMessage(msg::kChangesNotMade, CZorbBusyFileHelper::ShownPath(file))
                        : Text(msg::kOperationFailed);
  const char16_t* attribute = nullptr;
  if (const cfgkind::ChangeKind* kind = cfgkind::KindOfFailure(code, &attribute)) {
    message = FormatMessage(msg::kAttributeChangeFailed, kind->element, attribute);
  } else {
    for (const CodeMessage& row : kCodeMessages)
      if (row.code == code) {
        message = Text(row.message);
        if (row.more) message += CString(u" ") + Text(row.more);
      }
  }
  AppendOnce(errorText, message);
}

void CZorbLoomwright::AddHelpError(CString& errorText, int32_t code, const CString& file) {
  const CString shown = CZorbBusyFileHelper::ShownPath(file);
  AppendOnce(errorText, code == kHelpBooksFailed    ? Text(msg::kHelpBookChangeFailed)
                        : file.GetLength() == 0     ? Text(msg::kOperationFailed)
                        : code == kHelpRetryRefused ? FormatMessage(msg::kStillInUse, shown)
                                                    : FormatMessage(msg::kChangesNotMade, shown));
}

bool CZorbLoomwright::WaitUntilWritable(CZorbPlexarUI* ui, const CString& target,
                                        CString& why) const {
  why.Empty();
  for (;;) {
    platform::clearLastWriteError();
    if (CZorbOS::CanUpdateFile(target)) break;
    // Only a file in use is worth waiting for: a folder or file that can't
    // be written to, or a full disk, is told as it is.
    const int error = platform::lastWriteError();
    if (error != 0 && error != EBUSY && error != ETXTBSY) {
      why = CZorbBusyFileHelper::NotWritable(target, error);
      return false;
    }
    const CString text = FormatMessage(msg::kFileInUse, CZorbBusyFileHelper::ShownPath(target));
    if (ui->MessageBox(text, CZorbPlexarUI::kRetryCancel, true) != CZorbPlexarUI::kAnswerRetry)
      return false;
    ui->ShowWaitCursor();
    CZorbTimer timer(kLockedFileWaitMs);
    timer.Start();
    while (!CZorbOS::CanUpdateFile(target) && !timer.IsDone()) {
      CZorbOS::AllowBackgroundProcessing();
      // A poll step on the program's clock, not a busy loop.
      platform::currentClock().sleepFor(CZorbTimer::kPollStepMs);
    }
    ui->HideWaitCursor();
  }
  return true;
}

int32_t CZorbLoomwright::ProcessConfigChanges(
    StepVector* steps, CZorbPlexarUI* ui, const CZorbConfigChanges* changes,
    CZorbPlexarUI::OperationType operation, CString& errorText, int32_t& errorCount,
    int32_t& warningCount, const CZorbExtension* extension, const CString& locale) {
  // The file the set changes, once known: a failure names it.
  CZorbPath target;
  auto tell = [&](const CString& why) {
    ++errorCount;
    AppendOnce(errorText, why.GetLength() > 0 ? why : Text(msg::kOperationFailed));
    return 1;
  };
  auto fail = [&](int32_t code) {
    ++errorCount;
    AddConfigError(errorText, code, target);
    return 1;
  };
  if (steps == nullptr || ui == nullptr || changes == nullptr) {
    AddConfigError(errorText, Code::kBadChangeSetOrFile, CString());
    return 1;
  }
  if (changes->m_children.empty()) return 0;

  CString relative;
  changes->GetPath(relative);
  // A set names a file inside the configuration folder, never elsewhere.
  if (!IsContainedRelativePath(relative) || m_userFolder.GetLength() == 0)
    return tell(FormatMessage(msg::kOutsideConfiguration, ShownRelative(relative)));
  CString config;
  GetConfigurationFolderName(config);
  target = m_userFolder;
  target.Append(config);
  target.Append(relative);
  // Nothing is written through a link.
  {
    CZorbPath walked = m_userFolder;
    walked.Append(config);
    if (CZorbOS::IsFileSymbolicLink(walked))
      return tell(FormatMessage(msg::kThroughLink, CZorbBusyFileHelper::ShownPath(target)));
    const CString rest = relative.GetAt(0) == u':' ? relative.Mid(1) : relative;
    int32_t start = 0;
    while (start < rest.GetLength()) {
      int32_t end = rest.Find(u':', start);
      if (end < 0) end = rest.GetLength();
      walked.Append(rest.Mid(start, end - start));
      if (CZorbOS::IsFileSymbolicLink(walked))
        return tell(FormatMessage(msg::kThroughLink, CZorbBusyFileHelper::ShownPath(target)));
      start = end + 1;
    }
  }

  bool exists = CZorbOS::FileExists(target);
  bool created = false;
  bool copied = false;
  KeptMode mode;
  if (exists) {
    if (CString refusal; !MayChangeReadOnly(ui, target, refusal)) {
      AppendOnce(errorText, refusal);
      ++errorCount;
      return 1;
    }
    mode.Take(target);
    // The backup keeps the mode the file has, to be given back on undo.
    if (CString why; !BackUpOnce(steps, target, why)) return tell(why);
    // A file that stays locked is refused by the probe below.
    (void)CZorbOS::MakeFileWritable(target);
    if (CString why; !Updatable(target, why)) return tell(why);
  } else {
    if (!Applies(operation)) return 0;
    if (changes->AllowNewFile()) {
      platform::clearLastWriteError();
      if (!Run(steps, new CInstallNewConfigFile(target)))
        return tell(CZorbBusyFileHelper::NotWritable(target, platform::lastWriteError()));
      created = true;
    } else if (MultiUserApplies()) {
      const CZorbPath sources[] = {m_appConfigFolder};
      for (const CZorbPath& folder : sources) {
        CZorbPath source = folder;
        source.Append(relative);
        if (!Run(steps, new CInstallCopyFile(source, target, false, false))) break;
      }
      if (!CZorbOS::FileExists(target))
        return tell(FormatMessage(msg::kFileMissing, CZorbBusyFileHelper::ShownPath(target)));
      (void)CZorbOS::MakeFileWritable(target);  // the save below reports a file it cannot write
      exists = true;
      copied = true;
    } else {
      return tell(FormatMessage(msg::kFileMissing, CZorbBusyFileHelper::ShownPath(target)));
    }
  }

  CZorbXmlFile* const file = changes->CreateConfigFile(exists);
  if (file == nullptr) return fail(Code::kBadChangeSetOrFile);
  struct Owner {
    CZorbXmlFile* file;
    ~Owner() { delete file; }
  } owner{file};
  // A large host file is read and written for seconds: a cancel stops
  // either, and the operation's undo gives the file back.
  file->m_cancelled = [] { return CZorbInstallTransaction::CancelRequested(); };
  const int loaded = exists ? file->Load(target, nullptr) : 0;
  if (CZorbInstallTransaction::CancelRequested()) return 1;
  if (loaded != 0) {
    ++errorCount;
    AppendOnce(errorText,
               FormatMessage(msg::kConfigUnreadable, CZorbBusyFileHelper::ShownPath(target)));
    return 1;
  }

  // A change that did not find its place says which, in which file, and
  // where its items went instead.
  auto missingPlace = [&](Code code, const CZorbConfigChange& change) {
    CZorbConfigChange::MissingPlace place;
    if (!change.DescribeMissingPlace(changes, file, place)) return CString();
    const CString shown = CZorbBusyFileHelper::ShownPath(target);
    const bool both = place.alternative.GetLength() > 0;
    switch (code) {
      case Code::kPlacedInLastResort:
        return FormatMessage(msg::kPlacedInLastResort, place.place, shown, place.placed);
      case Code::kPlacedInFallbackToolbar:
        return both
                   ? FormatMessage(msg::kFallbackToolbarBoth, place.place, place.alternative, shown,
                                   place.placed)
                   : FormatMessage(msg::kPlacedInFallbackToolbar, place.place, shown, place.placed);
      case Code::kPlacedInFallbackCategory:
        return both ? FormatMessage(msg::kFallbackCategoryBoth, place.place, place.alternative,
                                    shown, place.placed)
                    : FormatMessage(msg::kPlacedInFallbackCategory, place.place, shown,
                                    place.placed);
      case Code::kShortcutListMissing:
        return FormatMessage(msg::kShortcutListMissing, place.place, shown);
      default:
        return CString();
    }
  };
  std::vector<CZorbXmlObject*> children(changes->m_children.begin(), changes->m_children.end());
  const bool apply = Applies(operation);
  // What other installed extensions keep out of the same file stays out
  // until the last of them goes.
  const hostnode::OwnedSets owned =
      SetsForTheSameFile(m_otherExtensions, *changes, &CZorbExtension::m_configChanges);
  const hostnode::OtherSets others = SetsOf(owned);
  const bool filter = extension != nullptr && extension->m_multilingual && locale.GetLength() > 0;
  const CString ownerName =
      extension != nullptr ? CZorbProduct::ChangeOwnerName(*extension) : CString();
  for (size_t i = 0; i < children.size(); ++i) {
    CZorbXmlObject* const entry = apply ? children[i] : children[children.size() - 1 - i];
    auto* const change = dynamic_cast<CZorbConfigChange*>(entry);
    if (change == nullptr) return fail(Code::kBadChangeSetOrFile);
    if (filter && !change->filterByLocale(locale)) continue;
    Code code;
    if (apply) {
      // On an enable, a place that another enabled extension took out
      // since stands for the change: its item goes into that one's record,
      // as when the two were installed.
      std::optional<hostnode::HeldPlaces> held;
      if (operation == CZorbPlexarUI::kEnable) held.emplace(*change, *file, owned);
      code = change->MakeChange(changes, file, nullptr);
      if (CZorbConfigChange::IsFailure(code)) return fail(code);
      if (held) (void)held->Retake();
      // What it took of another's is that one's, not the host's.
      hostnode::NoteOwners(*change, owned);
      hostnode::NotePlaces(*change, *file, owned);
      // What another stood on of this one's is this one's again, under it.
      if (operation == CZorbPlexarUI::kEnable) hostnode::KeepPassedOn(*change, owned, ownerName);
      hostnode::AdoptTakenOut(*change, others);
      code = change->PostMakeChange(code, this, steps);
    } else {
      {
        const hostnode::HeldElsewhere held(*change, others);
        // What another enabled extension stands on stays, as that one's.
        const hostnode::PassedOn passed(*change, *file, owned, ownerName);
        code = passed.Whole() ? Code::kNoError : change->UndoChange(changes, file, nullptr);
      }
      // A container of another's, gone before, that only this one's
      // items stood in goes with them.
      if (!CZorbConfigChange::IsFailure(code)) (void)hostnode::TakeOutEmptiedPlaces(*change, *file);
    }
    if (CZorbConfigChange::IsFailure(code)) return fail(code);
    if (CZorbConfigChange::IsWarning(code)) {
      ++warningCount;
      const CString told = missingPlace(code, *change);
      if (told.GetLength() > 0)
        AppendOnce(errorText, told);
      else
        AddConfigError(errorText, code, CString());
    }
  }
  // What another enabled extension took out or replaced of this one's
  // stays so, as when both were installed; its records stay as they are.
  if (operation == CZorbPlexarUI::kEnable && extension != nullptr) {
    for (const hostnode::OwnedSet& other : owned) {
      for (const CZorbXmlObject* entry : other.set->m_children) {
        if (entry == nullptr || !hostnode::StandsOn(*entry, ownerName)) continue;
        std::unique_ptr<CZorbXmlObject> copy(cfgxml::DeepClone(entry));
        if (auto* again = dynamic_cast<CZorbConfigChange*>(copy.get()))
          (void)again->MakeChange(static_cast<const CZorbConfigChanges*>(other.set), file, nullptr);
      }
    }
  }

  if (CString why; (exists || copied) && !WaitUntilWritable(ui, target, why))
    return tell(why.GetLength() > 0
                    ? why
                    : FormatMessage(msg::kStillInUse, CZorbBusyFileHelper::ShownPath(target)));
  (void)created;
  if (CZorbInstallTransaction::CancelRequested()) return 1;
  if (CString why; !SaveKeepingMode(*file, target, mode, why))
    return CZorbInstallTransaction::CancelRequested() ? 1 : tell(why);
  return 0;
}

int32_t CZorbLoomwright::ProcessHelpChanges(StepVector* steps, CZorbPlexarUI* ui,
                                            const CZorbHelpChanges* changes,
                                            CZorbPlexarUI::OperationType operation,
                                            CString& errorText, int32_t& errorCount, int32_t&,
                                            const CZorbExtension* extension, const CString&) {
  CZorbPath target;
  auto tell = [&](const CString& why) {
    ++errorCount;
    AppendOnce(errorText, why.GetLength() > 0 ? why : Text(msg::kOperationFailed));
    return 1;
  };
  auto fail = [&](int32_t code) {
    ++errorCount;
    AddHelpError(errorText, code, target);
    return 1;
  };
  if (steps == nullptr || ui == nullptr || changes == nullptr) {
    AddHelpError(errorText, kHelpBadSet, CString());
    return 1;
  }
  if (changes->m_children.empty()) return 0;
  CString relative;
  changes->GetPath(relative);
  if (!IsContainedRelativePath(relative) || m_helpFolder.GetLength() == 0)
    return tell(FormatMessage(msg::kOutsideConfiguration, ShownRelative(relative)));
  target = m_helpFolder;
  target.Append(relative);
  if (CZorbOS::IsFileSymbolicLink(target))
    return tell(FormatMessage(msg::kThroughLink, CZorbBusyFileHelper::ShownPath(target)));

  if (CString refusal; CZorbOS::FileExists(target) && !MayChangeReadOnly(ui, target, refusal)) {
    AppendOnce(errorText, refusal);
    ++errorCount;
    return 1;
  }
  KeptMode mode;
  mode.Take(target);
  // The backup keeps the mode the file has, to be given back on undo.
  if (CString why; !BackUpOnce(steps, target, why)) return tell(why);
  (void)CZorbOS::MakeFileWritable(target);  // a locked file is refused below
  if (CString why; !Updatable(target, why)) return tell(why);
  CZorbXmlFile* const file = changes->CreateHelpFile();
  if (file == nullptr) return fail(kHelpBadSet);
  struct Owner {
    CZorbXmlFile* file;
    ~Owner() { delete file; }
  } owner{file};
  file->m_cancelled = [] { return CZorbInstallTransaction::CancelRequested(); };
  const int loaded = file->Load(target, nullptr);
  if (CZorbInstallTransaction::CancelRequested()) return 1;
  if (loaded != 0)
    return tell(FormatMessage(msg::kConfigUnreadable, CZorbBusyFileHelper::ShownPath(target)));

  const bool apply = Applies(operation);
  const hostnode::OwnedSets owned =
      SetsForTheSameFile(m_otherExtensions, *changes, &CZorbExtension::m_helpChanges);
  const CString ownerName =
      extension != nullptr ? CZorbProduct::ChangeOwnerName(*extension) : CString();
  for (CZorbXmlObject* entry : changes->m_children) {
    auto* const change = dynamic_cast<CZorbHelpChange*>(entry);
    if (change == nullptr) return fail(kHelpBadSet);
    int32_t code = 0;
    if (apply) {
      code = change->MakeChange(changes, file, nullptr);
    } else {
      // A book another enabled extension's insert overwrote is that one's,
      // whatever the person changed in it, and stays.
      const hostnode::PassedOn passed(*change, *file, owned, ownerName);
      code = change->UndoChange(changes, file, nullptr);
    }
    if (code > 3) return fail(code);
    if (apply) hostnode::NoteOwners(*change, owned);
  }
  if (CString why; !WaitUntilWritable(ui, target, why))
    return why.GetLength() > 0 ? tell(why) : fail(kHelpRetryRefused);
  if (CZorbInstallTransaction::CancelRequested()) return 1;
  if (CString why; !SaveKeepingMode(*file, target, mode, why))
    return CZorbInstallTransaction::CancelRequested() ? 1 : tell(why);
  return 0;
}

int32_t CZorbLoomwright::ProcessConfigChanges(StepVector* steps, CZorbPlexarUI* ui,
                                              const CZorbExtension* extension, CString& locale,
                                              CZorbPlexarUI::OperationType operation) {
  if (extension == nullptr) return 0;
  CString errorText;
  int32_t errors = 0;
  int32_t warnings = 0;
  const bool failed =
      AnySetFails(extension->m_configChanges, [&](const CZorbConfigChanges* changes) {
        return ProcessConfigChanges(steps, ui, changes, operation, errorText, errors, warnings,
                                    extension, locale);
      });
  if (errorText.GetLength() == 0) return failed ? -1 : 0;
  unsigned int title = 0;
  if (failed) {
    const unsigned int titles[] = {msg::kNotInstalled, msg::kNotRemoved, msg::kNotEnabled,
                                   msg::kNotDisabled};
    title = titles[operation & 3];
  } else if (operation == CZorbPlexarUI::kInstall) {
    title = msg::kWasInstalled;
  } else if (operation == CZorbPlexarUI::kEnable) {
    title = msg::kWasEnabled;
  }
  if (ui != nullptr)
    ui->MessageBox(FinalMessage(errorText, title ? Text(title) : CString(), errors, warnings),
                   CZorbPlexarUI::kNotice, true);
  return failed ? -1 : 0;
}

int32_t CZorbLoomwright::ProcessHelpChanges(StepVector* steps, CZorbPlexarUI* ui,
                                            const CZorbExtension* extension, CString& locale,
                                            CZorbPlexarUI::OperationType operation) {
  if (extension == nullptr) return 0;
  CString errorText;
  int32_t errors = 0;
  int32_t warnings = 0;
  const bool failed = AnySetFails(extension->m_helpChanges, [&](const CZorbHelpChanges* changes) {
    return ProcessHelpChanges(steps, ui, changes, operation, errorText, errors, warnings, extension,
                              locale);
  });
  if (errorText.GetLength() == 0) return failed ? -1 : 0;
  if (ui != nullptr)
    ui->MessageBox(FinalMessage(errorText, Text(failed ? msg::kNotInstalled : msg::kWasInstalled),
                                errors, warnings),
                   CZorbPlexarUI::kNotice, true);
  return failed ? -1 : 0;
}

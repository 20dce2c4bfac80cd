// CZorbLoomwright: an extension's configuration and help change sets
// applied to and undone from the host's files. Each file is backed up once
// per operation by an install step, so the engine can put it back when
// the operation fails later.

#include <cerrno>
#include <vector>

#include "config/CZorbConfigChange.h"
#include "config/CZorbConfigChanges.h"
#include "config/CZorbHelpChange.h"
#include "config/CZorbHelpChanges.h"
#include "config/ConfigChangeKinds.h"
#include "extension/CZorbExtension.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbTimer.h"
#include "foundation/CZorbXmlFile.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "products/CInstallNewConfigFile.h"
#include "products/CInstallTemporaryBackup.h"
#include "products/CZorbLoomwright.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CZorbBusyFileHelper.h"

namespace {

using Code = CZorbConfigChange::ErrorCode;

// The message of a code whose failure names no change's attribute, with a
// second message after it where there is one; any other code has
// kMsgOperationFailed.
struct CodeMessage {
  Code code;
  unsigned int message;
  unsigned int more;
};
constexpr unsigned int kMsgOperationFailed = 4077;
constexpr unsigned int kMsgAttributeChangeFailed = 4081;  // element, attribute
constexpr CodeMessage kCodeMessages[] = {
    {Code::kMadeInPart, 4065, 4066},
    {Code::kShortcutListMissing, 4067, 0},
    {Code::kHelpBooksRootMissing, 4080, 0},
    {Code::kPlacedInLastResort, 4142, 0},
    {Code::kPlacedInFallbackToolbar, 4143, 0},
    {Code::kPlacedInFallbackCategory, 4144, 0},
    {Code::kMenuChangeFailed, 4029, 0},
    {Code::kSourceFormatFileMissing, 4079, 0},
    {Code::kConfigFileMissing, 4078, 0},
    {Code::kSourceFormatElementSectionMissing, 4087, 0},
    {Code::kSourceFormatAttributeSectionMissing, 4087, 0},
    {Code::kSourceFormatTagNotAlone, 4089, 0},
    {Code::kExtensionsFileMissing, 4097, 0},
    {Code::kFTPExtensionMapFileMissing, 4096, 0},
    {Code::kDocumentTypeChangeFailed, 4132, 0},
    {Code::kTagLibraryChangeFailed, 4133, 0},
    {Code::kToolbarChangeFailed, 4135, 0},
    {Code::kInsertbarChangeFailed, 4136, 0},
    {Code::kConfigFileNotUpdatable, 4139, 0},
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

// Backs the file up unless this operation did already.
bool BackUpOnce(CZorbProduct::StepVector* steps, const CString& target) {
  if (CZorbProduct::BackUpFileExists(target)) return true;
  if (!Run(steps, new CInstallTemporaryBackup(target))) return false;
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
    message = Text(CZorbLoomwright::kMsgSeveralProblems);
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

void CZorbLoomwright::AddConfigError(CString& errorText, int32_t code, const CString&) {
  CString message = Text(kMsgOperationFailed);
  const char16_t* attribute = nullptr;
  if (const cfgkind::ChangeKind* kind = cfgkind::KindOfFailure(code, &attribute)) {
    message = FormatMessage(kMsgAttributeChangeFailed, kind->element, attribute);
  } else {
    for (const CodeMessage& row : kCodeMessages)
      if (row.code == code) {
        message = Text(row.message);
        if (row.more) message += CString(u" ") + Text(row.more);
      }
  }
  AppendOnce(errorText, message);
}

void CZorbLoomwright::AddHelpError(CString& errorText, int32_t code, const CString&) {
  AppendOnce(errorText, Text(code == kHelpBooksFailed ? 4134 : 4077));
}

bool CZorbLoomwright::WaitUntilWritable(CZorbPlexarUI* ui, const CString& target) const {
  while (!CZorbOS::CanUpdateFile(target)) {
    const CString text = FormatMessage(kMsgFileInUse, CZorbBusyFileHelper::ShownPath(target));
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
  auto fail = [&](int32_t code) {
    ++errorCount;
    AddConfigError(errorText, code, CString());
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
    return fail(Code::kBadChangeSetOrFile);
  CString config;
  GetConfigurationFolderName(config);
  CZorbPath target = m_userFolder;
  target.Append(config);
  target.Append(relative);
  // Nothing is written through a link.
  {
    CZorbPath walked = m_userFolder;
    walked.Append(config);
    if (CZorbOS::IsFileSymbolicLink(walked)) return fail(Code::kBadChangeSetOrFile);
    const CString rest = relative.GetAt(0) == u':' ? relative.Mid(1) : relative;
    int32_t start = 0;
    while (start < rest.GetLength()) {
      int32_t end = rest.Find(u':', start);
      if (end < 0) end = rest.GetLength();
      walked.Append(rest.Mid(start, end - start));
      if (CZorbOS::IsFileSymbolicLink(walked)) return fail(Code::kBadChangeSetOrFile);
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
    if (!BackUpOnce(steps, target)) return fail(Code::kBadChangeSetOrFile);
    // A file that stays locked is refused by the probe below.
    (void)CZorbOS::MakeFileWritable(target);
    if (CZorbOS::IsSupportedMultiUserSystem() && !CZorbOS::CanUpdateFile(target))
      return fail(Code::kConfigFileNotUpdatable);
  } else {
    if (!Applies(operation)) return 0;
    if (changes->AllowNewFile()) {
      if (!Run(steps, new CInstallNewConfigFile(target))) return fail(Code::kConfigFileMissing);
      created = true;
    } else if (MultiUserApplies()) {
      const CZorbPath sources[] = {m_appConfigFolder};
      for (const CZorbPath& folder : sources) {
        CZorbPath source = folder;
        source.Append(relative);
        if (!Run(steps, new CInstallCopyFile(source, target, false, false))) break;
      }
      if (!CZorbOS::FileExists(target)) return fail(Code::kConfigFileMissing);
      (void)CZorbOS::MakeFileWritable(target);  // the save below reports a file it cannot write
      exists = true;
      copied = true;
    } else {
      return fail(Code::kConfigFileMissing);
    }
  }

  CZorbXmlFile* const file = changes->CreateConfigFile(exists);
  if (file == nullptr) return fail(Code::kBadChangeSetOrFile);
  struct Owner {
    CZorbXmlFile* file;
    ~Owner() { delete file; }
  } owner{file};
  if (exists && file->Load(target, nullptr) != 0) {
    ++errorCount;
    AppendOnce(errorText,
               FormatMessage(kMsgConfigUnreadable, CZorbBusyFileHelper::ShownPath(target)));
    return 1;
  }

  std::vector<CZorbXmlObject*> children(changes->m_children.begin(), changes->m_children.end());
  const bool apply = Applies(operation);
  const bool filter = extension != nullptr && extension->m_multilingual && locale.GetLength() > 0;
  for (size_t i = 0; i < children.size(); ++i) {
    CZorbXmlObject* const entry = apply ? children[i] : children[children.size() - 1 - i];
    auto* const change = dynamic_cast<CZorbConfigChange*>(entry);
    if (change == nullptr) return fail(Code::kBadChangeSetOrFile);
    if (filter && !change->filterByLocale(locale)) continue;
    Code code;
    if (apply) {
      code = change->MakeChange(changes, file, nullptr);
      if (CZorbConfigChange::IsFailure(code)) return fail(code);
      code = change->PostMakeChange(code, this, steps);
    } else {
      code = change->UndoChange(changes, file, nullptr);
    }
    if (CZorbConfigChange::IsFailure(code)) return fail(code);
    if (CZorbConfigChange::IsWarning(code)) {
      ++warningCount;
      AddConfigError(errorText, code, CString());
    }
  }

  if ((exists || copied) && !WaitUntilWritable(ui, target)) return fail(Code::kConfigFileMissing);
  (void)created;
  // A file that was not written is a failure, so the backup is put back;
  // the message says why (a full disk, a folder that can't be written to).
  platform::clearLastWriteError();
  if (file->Save(target) != 0) {
    const int error = platform::lastWriteError();
    CString why = CZorbBusyFileHelper::Unwritable(target, error);
    if (why.GetLength() == 0)
      why = CZorbBusyFileHelper::WhyNotWritten(target, error != 0 ? error : EIO);
    ++errorCount;
    AppendOnce(errorText, why);
    return 1;
  }
  // Nor is a file whose mode could not be given back.
  if (!mode.Saved(target)) return fail(Code::kBadChangeSetOrFile);
  return 0;
}

int32_t CZorbLoomwright::ProcessHelpChanges(StepVector* steps, CZorbPlexarUI* ui,
                                            const CZorbHelpChanges* changes,
                                            CZorbPlexarUI::OperationType operation,
                                            CString& errorText, int32_t& errorCount, int32_t&,
                                            const CZorbExtension*, const CString&) {
  auto fail = [&](int32_t code) {
    ++errorCount;
    AddHelpError(errorText, code, CString());
    return 1;
  };
  if (steps == nullptr || ui == nullptr || changes == nullptr) {
    AddHelpError(errorText, kHelpBadSet, CString());
    return 1;
  }
  if (changes->m_children.empty()) return 0;
  CString relative;
  changes->GetPath(relative);
  if (!IsContainedRelativePath(relative) || m_helpFolder.GetLength() == 0) return fail(kHelpBadSet);
  CZorbPath target = m_helpFolder;
  target.Append(relative);
  if (CZorbOS::IsFileSymbolicLink(target)) return fail(kHelpBadSet);

  if (CString refusal; CZorbOS::FileExists(target) && !MayChangeReadOnly(ui, target, refusal)) {
    AppendOnce(errorText, refusal);
    ++errorCount;
    return 1;
  }
  KeptMode mode;
  mode.Take(target);
  // The backup keeps the mode the file has, to be given back on undo.
  if (!BackUpOnce(steps, target)) return fail(kHelpBadSet);
  (void)CZorbOS::MakeFileWritable(target);  // a locked file is refused below
  if (CZorbOS::IsSupportedMultiUserSystem() && !CZorbOS::CanUpdateFile(target)) {
    ++errorCount;
    AddConfigError(errorText, Code::kConfigFileNotUpdatable, CString());
    return 1;
  }
  CZorbXmlFile* const file = changes->CreateHelpFile();
  if (file == nullptr) return fail(kHelpBadSet);
  struct Owner {
    CZorbXmlFile* file;
    ~Owner() { delete file; }
  } owner{file};
  if (file->Load(target, nullptr) != 0) return fail(kHelpBadSet);

  const bool apply = Applies(operation);
  for (CZorbXmlObject* entry : changes->m_children) {
    auto* const change = dynamic_cast<CZorbHelpChange*>(entry);
    if (change == nullptr) return fail(kHelpBadSet);
    const int32_t code = apply ? change->MakeChange(changes, file, nullptr)
                               : change->UndoChange(changes, file, nullptr);
    if (code > 3) return fail(code);
  }
  if (!WaitUntilWritable(ui, target)) return fail(kHelpRetryRefused);
  if (file->Save(target) != 0 || !mode.Saved(target)) return fail(kHelpBadSet);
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
    const unsigned int titles[] = {4043, 4147, 4146, 4145};
    title = titles[operation & 3];
  } else if (operation == CZorbPlexarUI::kInstall) {
    title = 4076;
  } else if (operation == CZorbPlexarUI::kEnable) {
    title = 4148;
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
    ui->MessageBox(FinalMessage(errorText, Text(failed ? 4043 : 4076), errors, warnings),
                   CZorbPlexarUI::kNotice, true);
  return failed ? -1 : 0;
}

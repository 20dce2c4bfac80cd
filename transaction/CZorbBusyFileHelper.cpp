/*
 * Runs install steps and turns their failures into messages for the person, offering a retry only
 * where an item seems to be in use. Each loop checks for cancellation, clears the last write
 * error, runs the step and then reads that error. A full disk, a name too long or a folder that
 * refuses writing is told and ends the loop; anything else asks the person to free the item, waits
 * and tries again. Messages are resource formats filled in with paths spelled as they are stored
 * on disk.
 */
#include "transaction/CZorbBusyFileHelper.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/CZorbOS.h"
#include "foundation/CZorbTimer.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/SpecialFolders.h"
#include "platform/os/Utf.h"
#include "transaction/CInstallCreateFolder.h"
#include "transaction/CInstallDeleteDirectory.h"
#include "transaction/CZorbExtensionInstallStep.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

// The retry wait runs in slices of this length, with background processing allowed between them.
constexpr uint32_t kBackgroundStepMs = 100;

// Each Message loads the format for id and fills it in; a format that won't load gives an empty
// text.
CString Message(unsigned int id, const CString& a) {
  CString format, text;
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a);
  return text;
}

CString Message(unsigned int id, const CString& a, const CString& b) {
  CString format, text;
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a, b);
  return text;
}

// A path as the person types it, and finds it: the names that exist as
// they are spelled on disk, whatever spelling led the program there.
CString Shown(const CString& colon) {
  const std::optional<std::string> posix = platform::colonToPosix(U16View(colon));
  const std::optional<std::u16string> wide =
      posix ? platform::utf8ToUtf16(platform::spelledAsStored(*posix)) : std::nullopt;
  // Any failed conversion gives back the colon path as it came.
  return wide ? CString(wide->c_str()) : colon;
}

CString Reason(int error) {
  // The text from strerror is widened one byte to one UTF-16 unit.
  const std::string text = std::strerror(error);
  const std::u16string wide(text.begin(), text.end());
  return CString(wide.c_str());
}

CString Message(unsigned int id, const CString& a, const CString& b, const CString& c) {
  CString format, text;
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a, b, c);
  return text;
}

// The folder itself, or the nearest folder above it that exists: a folder
// not made yet is refused by the one it was to be made in.
CString NearestFolder(const CString& folder) {
  CString existing = WithoutColon(folder);
  // Climbs until a folder exists, stopping at an empty parent or at one equal to itself; the last
  // path tried is returned even if it is missing. For a path whose parent exists but which does
  // not, the parent comes back.
  while (existing.GetLength() > 0 && !CZorbOS::DirectoryExists(existing)) {
    const CString parent = WithoutColon(FolderOf(existing));
    if (parent.GetLength() == 0 || parent == existing) break;
    existing = parent;
  }
  return existing;
}

}  // namespace

CZorbBusyFileHelper::CZorbBusyFileHelper(CZorbPlexarUI* ui, HolderLookup holder)
    : m_ui(ui), m_holder(std::move(holder)) {}

int CZorbBusyFileHelper::Tell(const CString& text, unsigned int type) const {
  if (m_ui == nullptr) return -1;
  // A step refused because the journal could not be written failed for
  // that reason, not for its item's.
  if (type == CZorbPlexarUI::kNotice)
    if (CZorbOperationJournal* journal = CZorbOperationJournal::Current())
      if (const CString failure = journal->TakeFailureMessage(); failure.GetLength() > 0)
        return m_ui->MessageBox(failure, type, true);
  return m_ui->MessageBox(text, type, true);
}

void CZorbBusyFileHelper::WaitForRetry() const {
  // The wait totals kRetryWaitMs; IsDone is checked only between slices, so the wait may run up to
  // one slice longer.
  CZorbTimer timer(kRetryWaitMs);
  timer.Start();
  while (!timer.IsDone()) {
    CZorbOS::AllowBackgroundProcessing();
    CZorbTimer step(kBackgroundStepMs);
    step.Start();
    step.Wait();
  }
}

CString CZorbBusyFileHelper::WhyNotWritten(const CString& path, int error) {
  // An empty text means there is no cause to tell (no error, or a busy item), so callers may offer
  // a retry. Permission errors name the nearest existing folder above the file, the one that
  // refused.
  switch (error) {
    case 0:
    case EBUSY:
    case ETXTBSY:
      return CString();
    case ENOSPC:
    case EDQUOT:
      return Message(msg::kDiskFull, Shown(path));
    case ENAMETOOLONG:
      return Message(msg::kNameTooLong, Shown(path));
    case EACCES:
    case EPERM:
    case EROFS:
      return FolderNotWritable(NearestFolder(FolderOf(path)), error);
    default:
      return Message(msg::kNotWritten, Shown(path), Reason(error));
  }
}

CString CZorbBusyFileHelper::ShownPath(const CString& path) {
  return Shown(WithoutColon(path));
}

CString CZorbBusyFileHelper::NotCopied(const CString& from, const CString& to, int error) {
  // An error of 0 means no system reason is known, and the log is named instead.
  return Message(msg::kNotCopied, Shown(WithoutColon(from)), Shown(WithoutColon(to)),
                 error != 0 ? Reason(error) : CString(u"the reason is in the log"));
}

CString CZorbBusyFileHelper::RecordNotWritten(const CString& path, int error) {
  return Message(msg::kRecordNotWritten, Shown(WithoutColon(path)),
                 error != 0 ? Reason(error) : CString(u"the reason is in the log"));
}

CString CZorbBusyFileHelper::ShownTemporaryFolder(const CString& folder) {
  if (folder.GetLength() > 0) return Shown(WithoutColon(folder));
  // Without a work folder of its own (the root took none), the process
  // names the temporary root: that is what is full or read-only.
  std::string root;
  // Gives an empty text when the temporary root can't be found.
  if (platform::findSpecialFolder(platform::SpecialFolder::TemporaryItems, false, root) !=
      platform::noErr)
    return CString();
  const std::optional<std::u16string> wide = platform::utf8ToUtf16(root);
  return wide ? CString(wide->c_str()) : CString();
}

CString CZorbBusyFileHelper::NotUnpacked(const CString& package, const CString& folder, int error) {
  return Message(msg::kNotUnpacked, Shown(WithoutColon(package)), ShownTemporaryFolder(folder),
                 Reason(error));
}

CString CZorbBusyFileHelper::FolderNotWritable(const CString& folder, int error) {
  return Message(msg::kFolderNotWritableBecause, Shown(WithoutColon(folder)),
                 Reason(error != 0 ? error : EACCES));
}

bool CZorbBusyFileHelper::CheckFolderWritable(const CString& folder, CString& why) {
  CString probed = WithoutColon(folder);
  platform::clearLastWriteError();
  // The last write error is cleared before each probe, so the error read afterwards belongs to
  // that probe.
  if (CZorbOS::CanWriteToDirectory(probed)) return true;
  int error = platform::lastWriteError();
  // A folder not made yet (and whose name is not too long) is refused or
  // not by the folder it is to be made in.
  if (error != ENAMETOOLONG && error != ENOSPC && error != EDQUOT) {
    // Space and name-length errors would be the same higher up. Other errors may come from a
    // folder not made yet, so the nearest existing folder is probed instead: for a missing New
    // folder inside an existing Apps folder, Apps is probed.
    const CString nearest = NearestFolder(folder);
    if (nearest != probed) {
      probed = nearest;
      platform::clearLastWriteError();
      if (CZorbOS::CanWriteToDirectory(probed)) return true;
      error = platform::lastWriteError();
    }
  }
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      why = Message(msg::kDiskFull, Shown(probed));
      break;
    case ENAMETOOLONG:
      why = Message(msg::kNameTooLong, Shown(probed));
      break;
    default:
      why = FolderNotWritable(probed, error);
  }
  return false;
}

// Unlike Unwritable, this never gives an empty text: when the folder is writable, the file itself
// is said to refuse.
CString CZorbBusyFileHelper::NotWritable(const CString& path, int error) {
  if (error == ENOSPC || error == EDQUOT || error == ENAMETOOLONG)
    return WhyNotWritten(path, error);
  CString why;
  if (!CheckFolderWritable(FolderOf(path), why)) return why;
  // The folder takes files: the file itself refuses.
  return Message(msg::kNotWritten, Shown(WithoutColon(path)), Reason(error != 0 ? error : EACCES));
}

// Empty when only a busy item or no error is found, which lets RetryWhileHeld ask for a retry.
CString CZorbBusyFileHelper::Unwritable(const CString& path, int error) {
  if (error == ENOSPC || error == EDQUOT || error == ENAMETOOLONG)
    return WhyNotWritten(path, error);
  CString why;
  if (!CheckFolderWritable(FolderOf(path), why)) return why;
  return WhyNotWritten(path, error);
}

bool CZorbBusyFileHelper::RunWhileBusy(CZorbExtensionInstallStep* step, const CString& path) {
  // A missing step or UI is logged and ends the run as a failure.
  if (step == nullptr || m_ui == nullptr) {
    Logger::write(Logger::kError,
                  std::string("handleFileOperationWithCheckingFileOccupied: the step or m_pUI is "
                              "null"),
                  __FILE__, __LINE__);
    return false;
  }
  for (;;) {
    // Cancelled: the operation rolls back, and the person hears that alone.
    // No further change starts.
    if (CZorbInstallTransaction::CancelRequested()) return false;
    // Cleared before Do, so the error read afterwards is Do's own and not one left from earlier.
    platform::clearLastWriteError();
    if (step->Do() == 0) return true;
    if (CZorbInstallTransaction::CancelRequested()) return false;
    // What the system said decides the message: only a busy file is worth
    // a retry.
    const int error = platform::lastWriteError();
    if (error == ENOSPC || error == EDQUOT || error == ENAMETOOLONG) {
      Tell(WhyNotWritten(path, error), CZorbPlexarUI::kNotice);
      return false;
    }
    if (CString why; !CheckFolderWritable(FolderOf(path), why)) {
      Tell(why, CZorbPlexarUI::kNotice);
      return false;
    }
    // Any other known error is told; an empty text means the file is taken to be busy.
    if (const CString why = WhyNotWritten(path, error); why.GetLength() > 0) {
      Tell(why, CZorbPlexarUI::kNotice);
      return false;
    }
    // With plain set, the holder lookup is skipped and the busy text names no product; Retry waits
    // and then runs Do again.
    if (HelpUserFreeFile(path, true) != CZorbPlexarUI::kAnswerRetry) return false;
  }
}

// The first check reads the error left by the caller's failed attempt, so the caller must not
// clear it before calling; later rounds read the error left by retry.
bool CZorbBusyFileHelper::RetryWhileHeld(const std::function<bool()>& retry, const CString& path,
                                         bool folder) {
  for (;;) {
    // A cancelled operation's refused step is not a busy item.
    if (CZorbInstallTransaction::CancelRequested()) return false;
    // Only an item in use is worth a retry: a full disk, a name too long or
    // a folder that can't be written to is told as it is.
    if (const CString why = Unwritable(path, platform::lastWriteError()); why.GetLength() > 0) {
      Tell(why, CZorbPlexarUI::kNotice);
      return false;
    }
    const int answer = folder ? HelpUserFreeFolder(path) : HelpUserFreeFile(path, false);
    if (answer != CZorbPlexarUI::kAnswerRetry) return false;
    // The person may have changed folders while asked.
    platform::noteChangesElsewhere();
    platform::clearLastWriteError();
    // retry runs with the error cleared, so a failure leaves its own error for the next round.
    if (retry()) return true;
  }
}

int CZorbBusyFileHelper::HelpUserFreeFile(const CString& path, bool plain) {
  if (m_ui == nullptr) return -1;
  CString product;
  // Only when plain is false and a lookup was given is the holder asked which product keeps the
  // file; that name fills two places in the format.
  if (!plain && m_holder) m_holder(path, product);
  const CString shown = Shown(WithoutColon(path));
  const CString text = product.GetLength() > 0
                           ? Message(msg::kFileBusyInProduct, shown, product, product)
                           : Message(msg::kFileInUse, shown);
  const int answer = m_ui->MessageBox(text, CZorbPlexarUI::kRetryCancel, true);
  if (answer != CZorbPlexarUI::kAnswerRetry) return answer;
  // The wait cursor shows only during the wait that follows a Retry.
  m_ui->ShowWaitCursor();
  WaitForRetry();
  m_ui->HideWaitCursor();
  return answer;
}

int CZorbBusyFileHelper::HelpUserFreeFolder(const CString& path) {
  if (m_ui == nullptr) return -1;
  CString product;
  // Unlike the file case, the holder is always asked, and no wait cursor is shown.
  if (m_holder) m_holder(path, product);
  const CString shown = Shown(WithoutColon(path));
  const CString text = product.GetLength() > 0
                           ? Message(msg::kFolderBusyInProduct, shown, product, product)
                           : Message(msg::kFolderBusy, shown);
  const int answer = m_ui->MessageBox(text, CZorbPlexarUI::kRetryCancel, true);
  if (answer == CZorbPlexarUI::kAnswerRetry) WaitForRetry();
  return answer;
}

int CZorbBusyFileHelper::DeleteDirectory(CZorbInstallTransaction& transaction,
                                         const CString& path) {
  // The step goes into the transaction's list before its first Do, so the transaction holds the
  // pointer even when Do fails.
  auto* step = new CInstallDeleteDirectory(path);
  transaction.GetSteps().push_back(step);
  for (;;) {
    // Returns 0 once the folder is deleted, and 1 on cancel, on a folder that refuses writing, or
    // on any answer but Retry; every other failure is taken for a busy folder.
    if (CZorbInstallTransaction::CancelRequested()) return 1;
    platform::clearLastWriteError();
    if (step->Do() == 0) return 0;
    if (CZorbInstallTransaction::CancelRequested()) return 1;
    if (CString why; !CheckFolderWritable(FolderOf(path), why)) {
      Tell(why, CZorbPlexarUI::kNotice);
      return 1;
    }
    if (HelpUserFreeFolder(path) != CZorbPlexarUI::kAnswerRetry) return 1;
  }
}

bool CZorbBusyFileHelper::EnsureFolderExists(CZorbInstallTransaction& transaction,
                                             const CString& path) {
  const CString folder = WithoutColon(path);
  if (CZorbOS::DirectoryExists(folder)) return true;
  // The missing folders, outermost first.
  std::vector<CString> missing{folder};
  // Once the parents are added, the last entry must hold a colon and its own parent must exist;
  // otherwise false comes back with no message.
  for (const CString& parent : MissingFolders(folder)) missing.push_back(parent);
  // Nothing can be made on a volume that is not there.
  if (missing.back().Find(u':') < 0 ||
      !CZorbOS::DirectoryExists(WithoutColon(FolderOf(missing.back()))))
    return false;
  // Folders are made from the list's end back to the folder itself, with each one's parent checked
  // first; each folder is its own transaction step, so a rollback removes only those that were
  // made.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (CString why; !CheckFolderWritable(FolderOf(*it), why)) {
      Tell(why, CZorbPlexarUI::kNotice);
      return false;
    }
    // Cleared before Add, so a non-zero result is explained by its own error, or by a plain
    // not-created message when no error was set.
    platform::clearLastWriteError();
    if (transaction.Add(new CInstallCreateFolder(*it)) != 0) {
      // A cancel during Add is told by the rollback alone.
      if (CZorbInstallTransaction::CancelRequested()) return false;
      const int error = platform::lastWriteError();
      Tell(error != 0 ? WhyNotWritten(*it, error) : Message(msg::kFolderNotCreated, Shown(*it)),
           CZorbPlexarUI::kNotice);
      return false;
    }
  }
  return true;
}

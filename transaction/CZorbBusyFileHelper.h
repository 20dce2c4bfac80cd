#pragma once

#include <cstdint>
#include <functional>

#include "foundation/CString.h"
#include "transaction/CZorbInstallTransaction.h"

class CZorbExtensionInstallStep;
class CZorbPlexarUI;

// Runs steps whose file or folder may be in use, asking the person to free
// it and trying again while they choose Retry; also makes the folders of a
// path exist as steps of a transaction. The engine's helpers of the same
// names are these. Once a cancel is requested
// (CZorbInstallTransaction::RequestCancel) a failed try ends quietly: the
// refused step is no busy or unwritable item.
class CZorbBusyFileHelper {
 public:
  // Sets product to the name of the running host that holds path, or
  // leaves it empty.
  using HolderLookup = std::function<void(const CString& path, CString& product)>;

  // The pause after Retry, for whoever holds the item to let it go.
  static constexpr uint32_t kRetryWaitMs = 5000;

  explicit CZorbBusyFileHelper(CZorbPlexarUI* ui, HolderLookup holder = {});

  // Runs the step's Do until it succeeds (true), the folder of path cannot
  // be written to (message 4139, false), or the person does not choose
  // Retry (false). False, with a log line, for a null step or without a UI.
  bool RunWhileBusy(CZorbExtensionInstallStep* step, const CString& path);
  // Why the item at path was not written, from the errno of the failed
  // call, in the POSIX path; empty when the item may only be in use (no
  // error known, or a busy one).
  static CString WhyNotWritten(const CString& path, int error);
  // A path of the program's own form as a person types it (POSIX), the
  // names that exist spelled as on disk.
  static CString ShownPath(const CString& path);
  // A copy that failed, in POSIX paths, with what the system said.
  static CString NotCopied(const CString& from, const CString& to, int error);
  // A record of what an install placed that could not be written.
  static CString RecordNotWritten(const CString& path, int error);
  // This process's temporary folder as the person types it; the temporary
  // root when the process has none (it could not be made there).
  static CString ShownTemporaryFolder(const CString& folder);
  // A package that could not be unpacked into the temporary folder, with
  // what the system said.
  static CString NotUnpacked(const CString& package, const CString& folder, int error);
  // The folder that cannot be written to, with the reason.
  static CString FolderNotWritable(const CString& folder, int error);
  // Probes the folder (a missing one where it is to be made: the nearest
  // folder above it that exists); false, with why (that folder, in its
  // POSIX path, and what the system said: a full disk, a name too long, no
  // permission), when nothing can be written in it.
  static bool CheckFolderWritable(const CString& folder, CString& why);
  // Why the item at path could not be written after a call failed with
  // error: what the system said of it or of its folder; empty when it may
  // only be in use.
  static CString Unwritable(const CString& path, int error);
  // The same for a file a probe found not writable: a full disk, a name too
  // long, its folder, or else the file itself with what the system said.
  // Never empty.
  static CString NotWritable(const CString& path, int error);
  // After a try at the item at path failed (the caller cleared the last
  // write error before it): while only being in use can be the cause, asks
  // the person to free the item (naming the running host that holds it) and
  // tries again after Retry. True once a try succeeds; false when the person
  // does not choose Retry, or, told why, when the disk is full, the name too
  // long or the folder cannot be written to.
  bool RetryWhileHeld(const std::function<bool()>& retry, const CString& path, bool folder);
  // Tells the person the file is in use (naming the running host that holds
  // it unless plain) with Retry and Cancel; after Retry waits 5 s. The
  // answer, or -1 without a UI.
  int HelpUserFreeFile(const CString& path, bool plain);
  // The same for a folder, always asking which host holds it.
  int HelpUserFreeFolder(const CString& path);
  // Deletes a folder tree as a step of the transaction, retrying while the
  // folder is busy; 0 on success, 1 on failure.
  int DeleteDirectory(CZorbInstallTransaction& transaction, const CString& path);
  // Makes every missing folder of path, outermost first, each as a step of
  // the transaction; false (with message 4139 or 4027 when there is a UI)
  // when one cannot be made.
  bool EnsureFolderExists(CZorbInstallTransaction& transaction, const CString& path);

 private:
  // Shows the message through the UI, when there is one; its answer or -1.
  int Tell(const CString& text, unsigned int type) const;
  void WaitForRetry() const;

  CZorbPlexarUI* m_ui;
  HolderLookup m_holder;
};

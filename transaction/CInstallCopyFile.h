#pragma once

#include <vector>

#include "foundation/CString.h"
#include "transaction/CZorbExtensionInstallStep.h"

// Copies a file over its destination, keeping a copy of what stood there
// ("cpy" in the folder of saved copies) until the operation ends. With move, the
// source is the operation's own: where nothing stands at the destination
// and both lie on one volume it is renamed into place (and back on undo);
// otherwise it is copied and goes once the operation has succeeded, and so
// do the folders it leaves empty.
class CInstallCopyFile : public CZorbExtensionInstallStep {
 public:
  // The third argument is not used by the step.
  CInstallCopyFile(const char16_t* source, const char16_t* destination, bool unused, bool move);
  // Takes paths the caller built and no longer needs.
  CInstallCopyFile(CString&& source, CString&& destination, bool unused, bool move);
  ~CInstallCopyFile() override;

  // -1 when a folder stands at the destination, or a copy fails.
  int Do() override;
  // Puts back the old destination, or removes the copy and the folders the
  // copy created when there was none.
  int Undo() override;
  void Release() override;
  bool GetRestoreInfo(CString& item, CString& backup) const override;

  // The source of a move lies in a scratch folder the operation removes
  // whole: the folders it leaves empty are left to that.
  void SetSourceInScratch() { m_scratch = true; }
  // The caller has just found nothing at the destination, nor will put
  // anything there before Do: Do does not look again. A move still never
  // replaces what may have come since (the rename refuses to).
  void SetDestinationFoundEmpty() { m_foundEmpty = true; }

  const CString& GetSource() const { return m_source; }
  const CString& GetDestination() const { return m_destination; }
  const CString& GetBackupPath() const { return m_backupPath; }
  // The folders Do made on the way to the destination, deepest first.
  const std::vector<CString>& GetCreatedFolders() const { return m_createdFolders; }
  // Do renamed the source itself into place: the file is the source's.
  bool Renamed() const { return m_renamed; }

 private:
  // Looks for the folders missing on the way to the destination.
  void LookForMissingFolders();
  // Notes on disk how the step is undone as it stands.
  bool NoteUndo();

  CString m_source;
  CString m_destination;
  CString m_backupPath;
  CString m_unused;
  bool m_move;
  bool m_scratch = false;
  bool m_foundEmpty = false;

  // How far Do got.
  bool m_prepared = false;
  bool m_copyTried = false;
  bool m_copied = false;
  // The source itself was renamed to the destination.
  bool m_renamed = false;
  bool m_undone = false;
  // The rename found something standing at the destination: not the step's.
  bool m_taken = false;
  // Whether the folders on the way were looked for: a move into a folder
  // that stands needs no look, its rename tells.
  bool m_foldersLooked = false;
  std::vector<CString> m_createdFolders;
};

#include "transaction/CInstallDeleteFile.h"

#include <cerrno>

#include "foundation/CZorbOS.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

CInstallDeleteFile::CInstallDeleteFile(const char16_t* path) : m_path(path) {
  // Resolving the path finds each name as stored, with one look-up where the
  // spelling is exact (no listing of the folder); only the file's own name
  // is taken from it.
  platform::FSRef ref;
  if (m_path.GetLength() == 0 || !CZorbOS::GetFSRefFromFilePath(WithoutColon(m_path), ref)) return;
  const CString found = NameOf(CZorbOS::GetFilePathFromFSRef(ref));
  if (found.GetLength() > 0 && found.CompareNoCase(NameOf(m_path)) == 0)
    m_path = FolderOf(m_path) + found;
}

CInstallDeleteFile::~CInstallDeleteFile() = default;

int CInstallDeleteFile::Do() {
  if (m_deleted) return 0;
  if (!m_saved) {
    // On the temporary folder's volume a rename is the deletion and the
    // saved copy at once; the journal names it first.
    const CString aside = NewTempName(u"del");
    if (aside.GetLength() == 0) return -1;
    if (!CZorbOperationJournal::Note(
            this, CZorbOperationJournal::Entry().PutBack(m_path, aside).Release(aside)))
      return -1;
    platform::clearLastWriteError();
    if (CZorbOS::MoveFileInVolume(m_path, aside)) {
      m_backupPath = aside;
      m_saved = m_moved = m_deleteTried = m_deleted = true;
      return 0;
    }
    // A rename refused for any other reason than the volume is a deletion
    // refused.
    if (platform::lastWriteError() != EXDEV) return -1;
    // On another volume a copy, under another name: the one above may not
    // hold a partial copy that a recovery would take for the file.
    m_backupPath = NewTempName(u"del");
    if (m_backupPath.GetLength() == 0 || !SaveFile(m_path, m_backupPath)) {
      m_backupPath.Empty();
      return -1;
    }
    m_saved = true;
  }
  if (!CZorbOperationJournal::Note(
          this,
          CZorbOperationJournal::Entry().RestoreFile(m_path, m_backupPath).Release(m_backupPath)))
    return -1;
  Unlock(m_path);
  m_deleteTried = true;
  if (!CZorbOS::DeleteFile(m_path, false)) return -1;
  m_deleted = true;
  return 0;
}

int CInstallDeleteFile::Undo() {
  if (!m_deleteTried) return 0;
  // A delete that failed (a folder that can't be written to) left the file
  // as it was: only the lock lifted before it goes back. Copying the saved
  // bytes over it would fail in that folder, for a file never changed.
  if (!m_deleted && ItemExists(m_path)) return MatchPermissions(m_backupPath, m_path) ? 0 : -1;
  // A file moved aside goes back by the same rename, as it was.
  if (m_moved && !ItemExists(m_path) && CZorbOS::MoveFileInVolume(m_backupPath, m_path)) return 0;
  return RestoreFile(m_backupPath, m_path) ? 0 : -1;
}

void CInstallDeleteFile::Release() {
  if (m_backupPath.GetLength() == 0) return;
  // The saved file is this step's own, in the user's private temporary
  // folder: unlinked as it stands, locked or not; the long way only when
  // that fails.
  if (!CZorbOS::DeleteFile(m_backupPath, true)) DiscardFile(m_backupPath);
  m_backupPath.Empty();
}

bool CInstallDeleteFile::GetRestoreInfo(CString& item, CString& backup) const {
  if (m_backupPath.GetLength() == 0) return false;
  item = m_path;
  backup = m_backupPath;
  return true;
}

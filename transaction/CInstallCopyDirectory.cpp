/*
 * Copies a folder onto a target after saving what stood there: a folder through BackUpFolder, a
 * file under a new "cpy" saved name, or, when nothing stood there, a list of the folders still
 * missing. Do notes in the journal an undo matching what was saved, removes the old target, then
 * copies; its flags let a retried Do skip the work already done. Undo puts the saved state back,
 * and Release drops the saved copy and, with remove-source, deletes the source once a copy has
 * stood and was not undone.
 */
#include "transaction/CInstallCopyDirectory.h"

#include "foundation/CZorbOS.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

CInstallCopyDirectory::CInstallCopyDirectory(const char16_t* source, const char16_t* destination,
                                             bool removeSource, bool copyAsFolder)
    : m_source(WithoutColon(CString(source))),
      m_destination(WithoutColon(CString(destination))),
      m_removeSource(removeSource),
      m_copyAsFolder(copyAsFolder) {
  // With source /y/src and copy-as-folder, the target is the destination's folder joined with src;
  // without copy-as-folder the target is the destination itself.
  m_target = m_copyAsFolder ? FolderOf(m_destination) + NameOf(m_source) : m_destination;
}

CInstallCopyDirectory::~CInstallCopyDirectory() = default;

int CInstallCopyDirectory::Do() {
  if (m_copied) return 0;
  if (!m_saved) {
    const Kind kind = KindOf(m_target);
    // An unknown kind fails before anything is saved, so m_saved stays false and a retry looks
    // again.
    if (kind == Kind::kUnknown) return -1;
    if (kind == Kind::kFolder) {
      m_backupIsFolder = true;
      if (!BackUpFolder(u"copy", m_target, m_fresh, m_backupPath)) return -1;
    } else if (kind != Kind::kNothing) {
      m_backupIsFolder = false;
      m_backupPath = NewSavedName(u"cpy");
      if (m_backupPath.GetLength() == 0 || !SaveFile(m_target, m_backupPath)) {
        m_backupPath.Empty();
        return -1;
      }
    } else {
      m_createdFolders = MissingFolders(m_target);
    }
    m_saved = true;
  }
  CZorbOperationJournal::Entry undo;
  // The journal entry mirrors the three saved states and is noted before the target changes; the
  // folder case also names m_fresh for release.
  if (m_backupPath.GetLength() == 0)
    undo.Discard(m_target).RemoveFolders(m_createdFolders);
  else if (m_backupIsFolder)
    undo.RestoreFolder(m_target, m_backupPath).Release(m_fresh);
  else
    undo.RestoreFile(m_target, m_backupPath).Release(m_backupPath);
  if (!CZorbOperationJournal::Note(this, undo)) return -1;
  // m_removed keeps a retry from deleting a target that has already gone.
  if (m_backupPath.GetLength() > 0 && !m_removed) {
    m_changed = true;
    bool ok;
    if (m_backupIsFolder) {
      ok = RemoveSavedTree(m_target, false);
    } else {
      Unlock(m_target);
      ok = CZorbOS::DeleteFile(m_target, false);
    }
    if (!ok) return -1;
    m_removed = true;
  }
  // A copy broken off before goes first: the contents copy wants an empty
  // folder.
  if (m_copyTried && !DiscardTree(m_target)) return -1;
  m_changed = true;
  m_copyTried = true;
  // Copy-as-folder copies the source into the destination's folder, which produces the target;
  // otherwise the contents fill the destination.
  const bool ok = m_copyAsFolder ? CZorbOS::CopyDirectory(m_source, FolderOf(m_destination))
                                 : CZorbOS::CopyDirectoryToEmptyFolder(m_source, m_destination);
  if (!ok) return -1;
  m_copied = true;
  return 0;
}

int CInstallCopyDirectory::Undo() {
  m_undone = true;
  // m_undone is set even when nothing changed, so Release will not delete the source.
  if (!m_changed) return 0;
  if (m_backupPath.GetLength() == 0) {
    if (!DiscardTree(m_target)) return -1;
    RemoveCreatedFolders(m_createdFolders);
    return 0;
  }
  // Copying the saved folder back replaces whatever stands at the target:
  // the copy, or what is left of the old folder.
  if (m_backupIsFolder) return RestoreFolder(m_backupPath, FolderOf(m_target)) ? 0 : -1;
  // A file was saved but a copied folder stands at the target, and it has to go before the file
  // can be put back.
  if (KindOf(m_target) == Kind::kFolder && !DiscardTree(m_target)) return -1;
  return RestoreFile(m_backupPath, m_target) ? 0 : -1;
}

void CInstallCopyDirectory::Release() {
  if (!m_backupIsFolder) {
    if (m_backupPath.GetLength() > 0) DiscardFile(m_backupPath);
  } else if (m_fresh.GetLength() > 0) {
    DiscardTree(m_fresh);
  }
  m_fresh.Empty();
  m_backupPath.Empty();
  // Only a finished copy that was not undone lets the source go, and a failure is logged, not
  // returned.
  if (m_removeSource && m_copied && !m_undone && m_source.GetLength() > 0)
    if (!CZorbOS::DeleteDirectoryWithoutRollback(m_source, true))
      LogStepError(u"Cannot remove the copied source ", m_source, __FILE__, __LINE__);
}

bool CInstallCopyDirectory::GetRestoreInfo(CString& item, CString& backup) const {
  if (m_backupPath.GetLength() == 0) return false;
  item = m_target;
  backup = m_backupPath;
  return true;
}

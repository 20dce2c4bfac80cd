/*
 * Runs a caller's action on a path after saving what stands there, file or folder, and journaling
 * how to put it back; where nothing stood, the undo removes what the action made.
 */
#include "transaction/CInstallGuardedChange.h"

#include <utility>

#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

CInstallGuardedChange::CInstallGuardedChange(const CString& path, std::function<bool()> action)
    : m_path(WithoutColon(path)), m_action(std::move(action)) {}

CInstallGuardedChange::~CInstallGuardedChange() {
  // The saved copy is dropped whenever the step is destroyed; the qualified call runs this class's
  // Release.
  CInstallGuardedChange::Release();
}

int CInstallGuardedChange::Do() {
  if (!m_saved) {
    const Kind kind = KindOf(m_path);
    if (kind == Kind::kLink || kind == Kind::kUnknown) return -1;
    m_existed = kind != Kind::kNothing;
    m_folder = kind == Kind::kFolder;
    if (m_existed) {
      const bool ok = m_folder ? BackUpFolder(u"gdc", m_path, m_fresh, m_backup)
                               : BackUpFile(u"gdc", m_path, m_backup);
      if (!ok) return -1;
    }
    // Saving once keeps a retried Do from copying what a failed action left behind.
    m_saved = true;
  }
  CZorbOperationJournal::Entry undo;
  if (!m_existed)
    undo.Discard(m_path);
  else if (m_folder)
    undo.RestoreFolder(m_path, m_backup).Release(m_fresh);
  else
    undo.RestoreFile(m_path, m_backup).Release(m_backup);
  if (!CZorbOperationJournal::Note(this, undo)) return -1;
  // Marked before the action, so that Undo still restores when the action fails partway.
  m_tried = true;
  return m_action() ? 0 : -1;
}

int CInstallGuardedChange::Undo() {
  if (!m_tried) return 0;
  if (!m_existed) return DiscardTree(m_path) ? 0 : -1;
  if (m_folder) {
    // The action's tree is cleared first; the copy then goes back into the folder above the path.
    if (!DiscardTree(m_path)) return -1;
    return RestoreFolder(m_backup, FolderOf(m_path)) ? 0 : -1;
  }
  return RestoreFile(m_backup, m_path) ? 0 : -1;
}

void CInstallGuardedChange::Release() {
  if (m_folder && m_fresh.GetLength())
    (void)DiscardTree(m_fresh);
  else if (m_backup.GetLength())
    (void)DiscardFile(m_backup);
  m_fresh.Empty();
  m_backup.Empty();
}

bool CInstallGuardedChange::GetRestoreInfo(CString& item, CString& backup) const {
  if (!m_existed) return false;
  item = m_path;
  backup = m_backup;
  return true;
}

/*
 * Copies a file aside before another part rewrites it and journals the restore; Undo copies it
 * back and Release discards the copy.
 */
#include "transaction/CInstallSaveFile.h"

#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

CInstallSaveFile::CInstallSaveFile(const CString& file) : m_file(file) {}

int CInstallSaveFile::Do() {
  // A kept copy name means the work is done: a repeat would copy the file that has since been
  // rewritten.
  if (m_backup.GetLength() > 0) return 0;
  if (!BackUpFile(u"plg", m_file, m_backup)) return -1;
  // The file is rewritten after this step: its copy is on record first.
  return CZorbOperationJournal::Note(
             this, CZorbOperationJournal::Entry().RestoreFile(m_file, m_backup).Release(m_backup))
             ? 0
             : -1;
}

int CInstallSaveFile::Undo() {
  // Nothing saved means nothing to restore.
  if (m_backup.GetLength() == 0) return 0;
  return RestoreFile(m_backup, m_file) ? 0 : -1;
}

void CInstallSaveFile::Release() {
  if (m_backup.GetLength() > 0) DiscardFile(m_backup);
  m_backup.Empty();
}

bool CInstallSaveFile::GetRestoreInfo(CString& item, CString& backup) const {
  if (m_backup.GetLength() == 0) return false;
  item = m_file;
  backup = m_backup;
  return true;
}

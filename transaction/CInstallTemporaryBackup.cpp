/*
 * A CInstallBackupFile whose copy gets a fresh name in the folder of saved copies and is discarded
 * once the operation succeeds.
 */
#include "transaction/CInstallTemporaryBackup.h"

#include "transaction/StepFiles.h"

CInstallTemporaryBackup::CInstallTemporaryBackup(const char16_t* file)
    : CInstallBackupFile(file, stepfiles::NewSavedName(u"xbk").Get()) {}

CInstallTemporaryBackup::~CInstallTemporaryBackup() = default;

int CInstallTemporaryBackup::Do() {
  // No fresh name could be made, so Do is refused before the base class runs.
  if (GetBackupPath().GetLength() == 0) return -1;
  return CInstallBackupFile::Do();
}

void CInstallTemporaryBackup::Release() {
  CInstallBackupFile::Release();
  // The operation stands: the copy is no longer needed to undo it.
  if (GetBackupPath().GetLength() > 0 && stepfiles::ItemExists(GetBackupPath()))
    stepfiles::DiscardFile(GetBackupPath());
}

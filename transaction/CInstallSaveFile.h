#pragma once

#include "foundation/CString.h"
#include "transaction/CZorbExtensionInstallStep.h"

// Keeps a copy of a file that is about to be rewritten in place by whoever
// added the step: Undo puts the copy back, Release drops it.
class CInstallSaveFile : public CZorbExtensionInstallStep {
 public:
  explicit CInstallSaveFile(const CString& file);

  // -1 when the copy or its journal entry can't be made; a second Do keeps
  // the first copy.
  int Do() override;
  int Undo() override;
  void Release() override;
  bool GetRestoreInfo(CString& item, CString& backup) const override;

 private:
  CString m_file;
  CString m_backup;
};

#pragma once

#include <functional>

#include "foundation/CString.h"
#include "transaction/CZorbExtensionInstallStep.h"

// Keeps what stands at a path (file, folder or nothing) while an action
// changes it; the undo gives it back, or removes what the action made where
// nothing stood. The action runs in Do.
class CInstallGuardedChange : public CZorbExtensionInstallStep {
 public:
  CInstallGuardedChange(const CString& path, std::function<bool()> action);
  ~CInstallGuardedChange() override;

  // -1 when a link or an unknown item stands at the path, when the copy or
  // its journal entry can't be made, or when the action fails.
  int Do() override;
  int Undo() override;
  void Release() override;
  bool GetRestoreInfo(CString& item, CString& backup) const override;

 private:
  CString m_path;
  std::function<bool()> m_action;
  CString m_fresh;
  CString m_backup;
  bool m_saved = false;
  bool m_existed = false;
  bool m_folder = false;
  bool m_tried = false;
};

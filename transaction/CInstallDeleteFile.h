#pragma once

#include "foundation/CString.h"
#include "platform/os/FileRef.h"
#include "transaction/CZorbExtensionInstallStep.h"

// Deletes a file, keeping it ("del" in the temporary folder: moved there
// when it is on the same volume, else copied) until the operation ends.
class CInstallDeleteFile : public CZorbExtensionInstallStep {
 public:
  // The path's name is taken as spelled on disk when a file of that name
  // (ignoring case) is there.
  explicit CInstallDeleteFile(const char16_t* path);
  ~CInstallDeleteFile() override;

  int Do() override;
  int Undo() override;
  void Release() override;
  bool GetRestoreInfo(CString& item, CString& backup) const override;

  const CString& GetPath() const { return m_path; }
  const CString& GetBackupPath() const { return m_backupPath; }

 private:
  // Renames the file to aside (on the same volume); false when it stays.
  bool MoveAside(const CString& aside);

  CString m_path;
  CString m_backupPath;
  // The file as found when the step was made: Do moves it without looking
  // it up again while it is still that file.
  platform::FSRef m_ref;

  bool m_saved = false;
  bool m_moved = false;
  // A sidecar may have gone aside with the file.
  bool m_sidecarAside = false;
  bool m_deleteTried = false;
  bool m_deleted = false;
};

#pragma once

#include <string>

#include "foundation/CString.h"
#include "platform/os/FileRef.h"
#include "transaction/CZorbExtensionInstallStep.h"

// Deletes a file, keeping it ("del" in the folder of saved copies: moved
// there when it is on the same volume, else copied) until the operation
// ends.
class CInstallDeleteFile : public CZorbExtensionInstallStep {
 public:
  // The path's name is taken as spelled on disk when a file of that name
  // (ignoring case) is there.
  explicit CInstallDeleteFile(const char16_t* path);
  // The same for a file the caller has just found at path (ignoring case):
  // it is not looked up again.
  CInstallDeleteFile(const char16_t* path, platform::FSRef found);
  ~CInstallDeleteFile() override;

  int Do() override;
  int Undo() override;
  void Release() override;
  bool GetRestoreInfo(CString& item, CString& backup) const override;

  const CString& GetPath() const { return m_path; }
  const CString& GetBackupPath() const { return m_backupPath; }

 private:
  // Takes the name as stored from the item found for the path.
  void TakeFound(platform::FSRef found);
  // Renames the file to aside (on the same volume); false when it stays.
  bool MoveAside(const CString& aside);

  CString m_path;
  CString m_backupPath;
  // The saved copy's path as the rename aside gave it, for its release;
  // empty where the file went another way.
  std::string m_asidePosix;
  // The file as found when the step was made: Do moves it without looking
  // it up again while it is still that file.
  platform::FSRef m_ref;
  // The caller found the file just before Do: the rename takes it without
  // a look of its own (whatever stands there then goes aside and comes
  // back on undo, as through the path).
  bool m_justFound = false;

  bool m_saved = false;
  bool m_moved = false;
  // A sidecar may have gone aside with the file.
  bool m_sidecarAside = false;
  bool m_deleteTried = false;
  bool m_deleted = false;
};

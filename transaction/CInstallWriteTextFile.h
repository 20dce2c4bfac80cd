#pragma once

#include <string>

#include "foundation/CString.h"
#include "transaction/CZorbExtensionInstallStep.h"

// Writes a text file in UTF-8 without a byte-order mark, replacing the file
// that stands there; Undo gives back what stood there (or nothing), Release
// drops the copy kept for that.
class CInstallWriteTextFile : public CZorbExtensionInstallStep {
 public:
  CInstallWriteTextFile(const CString& path, const CString& text);
  // The text already in UTF-8, taken as it is: a long one is never copied.
  CInstallWriteTextFile(const CString& path, std::string utf8);

  // -1 when something other than a file stands at the path, or when the
  // copy, its journal entry or the file can't be written.
  int Do() override;
  int Undo() override;
  void Release() override;
  bool GetRestoreInfo(CString& item, CString& backup) const override;

 private:
  CString m_path;
  std::string m_bytes;
  bool m_encoded = true;
  CString m_backup;
  bool m_saved = false;
  bool m_written = false;
};

/*
 * Writes prepared UTF-8 bytes to a path after saving a file that stood there; the journal records
 * its restore, or the new file's removal where nothing stood.
 */
#include "transaction/CInstallWriteTextFile.h"

#include <utility>

#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/CZorbXmlFile.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

// m_encoded comes from AppendEncoded filling m_bytes; m_bytes is declared before m_encoded, so it
// is built first and can be filled here.
CInstallWriteTextFile::CInstallWriteTextFile(const CString& path, const CString& text)
    : m_path(path),
      m_encoded(CZorbXmlFile::AppendEncoded(text.Get(), static_cast<uint32_t>(text.GetLength()),
                                            CZorbUnicodeConverter::kUTF8, m_bytes)) {}

CInstallWriteTextFile::CInstallWriteTextFile(const CString& path, std::string utf8)
    : m_path(path), m_bytes(std::move(utf8)) {}

int CInstallWriteTextFile::Do() {
  // Text that failed to encode is never written.
  if (!m_encoded) return -1;
  if (!m_saved) {
    const Kind kind = KindOf(m_path);
    if (kind == Kind::kFile) {
      if (!BackUpFile(u"rec", m_path, m_backup)) return -1;
    } else if (kind != Kind::kNothing) {
      return -1;
    }
    // Checked once, because a retried Do would otherwise take the bytes it wrote as the file to
    // save.
    m_saved = true;
  }
  CZorbOperationJournal::Entry undo;
  if (m_backup.GetLength() > 0)
    undo.RestoreFile(m_path, m_backup).Release(m_backup);
  else
    undo.Discard(m_path);
  if (!CZorbOperationJournal::Note(this, undo)) return -1;
  // Marked before writing, so that Undo acts on a file that was only half written.
  m_written = true;
  return CZorbXmlFile::WriteBytes(m_path, m_bytes) == 0 ? 0 : -1;
}

int CInstallWriteTextFile::Undo() {
  if (!m_written) return 0;
  if (m_backup.GetLength() > 0) return RestoreFile(m_backup, m_path) ? 0 : -1;
  return DiscardFile(m_path) ? 0 : -1;
}

void CInstallWriteTextFile::Release() {
  if (m_backup.GetLength() > 0) DiscardFile(m_backup);
  m_backup.Empty();
}

bool CInstallWriteTextFile::GetRestoreInfo(CString& item, CString& backup) const {
  if (m_backup.GetLength() == 0) return false;
  item = m_path;
  backup = m_backup;
  return true;
}

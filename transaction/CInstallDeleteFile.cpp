#include "transaction/CInstallDeleteFile.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/AppleDouble.h"
#include "platform/os/Catalog.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/Utf.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;
using logging::Log;

namespace {

std::optional<std::string> Posix(const CString& colon) {
  return platform::colonToPosix(U16View(colon));
}

}  // namespace

CInstallDeleteFile::CInstallDeleteFile(const char16_t* path) : m_path(path) {
  // Resolving the path finds each name as stored, with one look-up where the
  // spelling is exact (no listing of the folder); only the file's own name
  // is taken from it.
  platform::FSRef ref;
  if (m_path.GetLength() == 0 || !CZorbOS::GetFSRefFromFilePath(WithoutColon(m_path), ref)) return;
  TakeFound(std::move(ref));
}

CInstallDeleteFile::CInstallDeleteFile(const char16_t* path, platform::FSRef found) : m_path(path) {
  if (m_path.GetLength() > 0 && !found.isNull()) TakeFound(std::move(found));
  m_justFound = !m_ref.isNull();
}

void CInstallDeleteFile::TakeFound(platform::FSRef ref) {
  // The stored name in colon form: "/" and ":" swap places.
  std::string stored = ref.path.substr(ref.path.rfind('/') + 1);
  for (char& c : stored)
    if (c == ':') c = '/';
  const std::optional<std::u16string> name = platform::utf8ToUtf16(stored);
  const CString found = name ? FromU16(*name) : CString();
  if (found.GetLength() > 0 && found.CompareNoCase(NameOf(m_path)) == 0) {
    m_path = FolderOf(m_path) + found;
    m_ref = std::move(ref);
  }
}

bool CInstallDeleteFile::MoveAside(const CString& aside) {
  // The file found at the start, while it is still the one there; else
  // whatever the path names now.
  if (const std::optional<std::string> target = Posix(aside); target && !m_ref.isNull()) {
    platform::FSRef moving = m_ref;
    const int32_t status = platform::moveObject(moving, *target, &m_sidecarAside, m_justFound);
    m_justFound = false;
    if (status == platform::noErr) {
      m_asidePosix = *target;
      return true;
    }
    if (status != platform::fnfErr) return false;
  }
  // Whether a sidecar went along is not told here: the release looks.
  m_sidecarAside = true;
  return CZorbOS::MoveFileInVolume(m_path, aside);
}

CInstallDeleteFile::~CInstallDeleteFile() = default;

int CInstallDeleteFile::Do() {
  if (m_deleted) return 0;
  if (!m_saved) {
    // On the saved copies' volume a rename is the deletion and the
    // saved copy at once; the journal names it first. The name is not
    // looked for on disk: the rename refuses one that stands, and another
    // is taken then.
    for (int tries = 0;; ++tries) {
      const CString aside = NewSavedAsideName(u"del");
      if (aside.GetLength() == 0) return -1;
      if (!CZorbOperationJournal::Note(
              this, CZorbOperationJournal::Entry().PutBack(m_path, aside).Release(aside)))
        return -1;
      platform::clearLastWriteError();
      if (MoveAside(aside)) {
        m_backupPath = aside;
        m_saved = m_moved = m_deleteTried = m_deleted = true;
        return 0;
      }
      if (platform::lastWriteError() != EEXIST || tries == 2) break;
    }
    // A rename refused for any other reason than the volume is a deletion
    // refused.
    if (platform::lastWriteError() != EXDEV) return -1;
    // On another volume a copy, under another name: the one above may not
    // hold a partial copy that a recovery would take for the file.
    m_backupPath = NewSavedName(u"del");
    if (m_backupPath.GetLength() == 0 || !SaveFile(m_path, m_backupPath)) {
      m_backupPath.Empty();
      return -1;
    }
    m_saved = true;
  }
  if (!CZorbOperationJournal::Note(
          this,
          CZorbOperationJournal::Entry().RestoreFile(m_path, m_backupPath).Release(m_backupPath)))
    return -1;
  Unlock(m_path);
  m_deleteTried = true;
  if (!CZorbOS::DeleteFile(m_path, false)) return -1;
  m_deleted = true;
  return 0;
}

int CInstallDeleteFile::Undo() {
  if (!m_deleteTried) return 0;
  // A delete that failed (a folder that can't be written to) left the file
  // as it was: only the lock lifted before it goes back. Copying the saved
  // bytes over it would fail in that folder, for a file never changed.
  if (!m_deleted && ItemExists(m_path)) return MatchPermissions(m_backupPath, m_path) ? 0 : -1;
  // A file moved aside goes back by the same rename, as it was.
  if (m_moved && !ItemExists(m_path) && CZorbOS::MoveFileInVolume(m_backupPath, m_path)) return 0;
  return RestoreFile(m_backupPath, m_path) ? 0 : -1;
}

void CInstallDeleteFile::Release() {
  if (m_backupPath.GetLength() == 0) return;
  // The file moved aside is this step's own, under a name of its own in the
  // user's private folder of saved copies, and so is a sidecar that went with it:
  // unlinked as they stand, locked or not, without a look first. A copy,
  // or a failure, takes the long way.
  const std::optional<std::string> saved = !m_moved ? std::nullopt
                                           : m_asidePosix.empty()
                                               ? Posix(m_backupPath)
                                               : std::optional<std::string>(m_asidePosix);
  platform::IFileSystem& fs = platform::fileSystem();
  if (!saved || fs.unlink(*saved) != 0) {
    if (!CZorbOS::DeleteFile(m_backupPath, true)) DiscardFile(m_backupPath);
  } else if (const int err = m_sidecarAside ? fs.unlink(platform::sidecarPath(*saved)) : 0;
             err != 0 && err != ENOENT) {
    Log(Logger::kError, u"The saved copy's sidecar stays: " + ToU16(m_backupPath), __LINE__);
  }
  m_backupPath.Empty();
}

bool CInstallDeleteFile::GetRestoreInfo(CString& item, CString& backup) const {
  if (m_backupPath.GetLength() == 0) return false;
  item = m_path;
  backup = m_backupPath;
  return true;
}

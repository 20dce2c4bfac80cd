#include "transaction/CInstallCopyFile.h"

#include <cerrno>
#include <string>
#include <utility>

#include "foundation/CZorbOS.h"
#include "platform/os/FileSystem.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

enum class Placed { kRenamed, kCopyInstead, kTaken, kFailed };

// Renames the source to the destination, where nothing stands, making the
// folders found missing on the way first (innermost first in missing),
// outermost first and without walking up the chain again for each. A folder
// that has come since the look is taken as it stands; a folder that could not
// be made fails the step, never made again on a second try. The file then
// gets the permissions a copy would. kCopyInstead, with the source where it
// was, where the two lie on different volumes or the destination's folder is
// spelled otherwise on disk: the caller copies it then. kTaken where something
// has come to stand at the destination since it was looked at: it is not the
// step's. Any other failure fails the step.
Placed MoveIntoPlace(const CString& source, const CString& destination,
                     const std::vector<CString>& missing) {
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (!CZorbOS::CreateDirectory(*folder, false) && !CZorbOS::DirectoryExists(*folder))
      return Placed::kFailed;
  }
  platform::clearLastWriteError();
  // Its room kept from file to file.
  thread_local std::string posixDestination;
  if (!CZorbOS::MoveFileInVolume(source, destination, posixDestination)) {
    const int error = platform::lastWriteError();
    if (error == EEXIST) return Placed::kTaken;
    return error == EXDEV || error == ENOENT ? Placed::kCopyInstead : Placed::kFailed;
  }
  if (CZorbOS::SetPermissions(destination, posixDestination)) return Placed::kRenamed;
  (void)CZorbOS::MoveFileInVolume(destination, source);
  return Placed::kFailed;
}

}  // namespace

CInstallCopyFile::CInstallCopyFile(const char16_t* source, const char16_t* destination,
                                   bool /*unused*/, bool move)
    : m_source(source), m_destination(destination), m_move(move) {}

CInstallCopyFile::CInstallCopyFile(CString&& source, CString&& destination, bool /*unused*/,
                                   bool move)
    : m_source(std::move(source)), m_destination(std::move(destination)), m_move(move) {}

CInstallCopyFile::~CInstallCopyFile() = default;

void CInstallCopyFile::LookForMissingFolders() {
  m_createdFolders = MissingFolders(m_destination);
  m_foldersLooked = true;
}

bool CInstallCopyFile::NoteUndo() {
  CZorbOperationJournal::Entry undo;
  if (m_backupPath.GetLength() > 0)
    undo.RestoreFile(m_destination, m_backupPath).Release(m_backupPath);
  else
    undo.Discard(m_destination).RemoveFolders(m_createdFolders);
  return CZorbOperationJournal::Note(this, undo);
}

int CInstallCopyFile::Do() {
  if (m_copied) return 0;
  if (!m_prepared) {
    const Kind kind = m_foundEmpty ? Kind::kNothing : KindOf(m_destination);
    // Replacing a folder by a file is the overwrite-folder step's work.
    if (kind == Kind::kFolder || kind == Kind::kUnknown) {
      LogStepError(u"Cannot copy over what stands at ", m_destination, __FILE__, __LINE__);
      return -1;
    }
    if (kind != Kind::kNothing) {
      m_backupPath = NewSavedName(u"cpy");
      if (m_backupPath.GetLength() == 0 || !SaveFile(m_destination, m_backupPath)) {
        m_backupPath.Empty();
        return -1;
      }
    }
    if (!m_move || m_backupPath.GetLength() > 0) LookForMissingFolders();
    m_prepared = true;
  }
  // The undo is on disk before the destination changes.
  if (!NoteUndo()) return -1;
  m_copyTried = true;
  m_taken = false;
  if (m_move && m_backupPath.GetLength() == 0) {
    Placed placed = MoveIntoPlace(m_source, m_destination, m_createdFolders);
    // Refused for want of a folder on the way: the folders are looked for
    // now, noted for the undo, and made.
    if (placed == Placed::kCopyInstead && !m_foldersLooked) {
      LookForMissingFolders();
      if (!m_createdFolders.empty()) {
        if (!NoteUndo()) return -1;
        placed = MoveIntoPlace(m_source, m_destination, m_createdFolders);
      }
    }
    switch (placed) {
      case Placed::kRenamed:
        m_renamed = true;
        m_copied = true;
        return 0;
      case Placed::kTaken:
        // Neither its undo nor a recovery may take away what stands there.
        m_taken = true;
        LogStepError(u"Something has come to stand at ", m_destination, __FILE__, __LINE__);
        (void)CZorbOperationJournal::Note(
            this, CZorbOperationJournal::Entry().RemoveFolders(m_createdFolders));
        return -1;
      case Placed::kFailed:
        return -1;
      case Placed::kCopyInstead:
        break;
    }
  }
  if (ItemExists(m_destination)) Unlock(m_destination);
  // The copy carries the source's content date along.
  if (!CZorbOS::CopyFile(m_source, m_destination)) return -1;
  m_copied = true;
  return 0;
}

int CInstallCopyFile::Undo() {
  m_undone = true;
  if (!m_copyTried) return 0;
  if (m_taken) {
    RemoveCreatedFolders(m_createdFolders);
    return 0;
  }
  if (m_backupPath.GetLength() > 0) {
    return RestoreFile(m_backupPath, m_destination) ? 0 : -1;
  }
  // A renamed source goes back where it was; should that fail, the
  // destination still goes.
  if (m_renamed && CZorbOS::MoveFileInVolume(m_destination, m_source)) m_renamed = false;
  if (!DiscardFile(m_destination)) return -1;
  RemoveCreatedFolders(m_createdFolders);
  return 0;
}

void CInstallCopyFile::Release() {
  if (m_backupPath.GetLength() > 0) {
    DiscardFile(m_backupPath);
    m_backupPath.Empty();
  }
  // An undone move keeps its source: it is the only copy left.
  if (!m_move || !m_copied || m_undone || m_source.GetLength() == 0) return;
  if (!m_renamed) {
    Unlock(m_source);
    if (!CZorbOS::DeleteFile(m_source, true)) return;
  }
  if (!m_scratch) RemoveEmptiedParents(m_source);
}

bool CInstallCopyFile::GetRestoreInfo(CString& item, CString& backup) const {
  if (m_backupPath.GetLength() == 0) return false;
  item = m_destination;
  backup = m_backupPath;
  return true;
}

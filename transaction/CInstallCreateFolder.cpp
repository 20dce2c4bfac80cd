/*
 * Creates a folder and any missing folders above it, keeping a list of the folders it made so that
 * Undo removes only those.
 */
#include "transaction/CInstallCreateFolder.h"

#include "foundation/CZorbOS.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

CInstallCreateFolder::CInstallCreateFolder(const char16_t* path) : m_path(path) {}

CInstallCreateFolder::~CInstallCreateFolder() = default;

int CInstallCreateFolder::Do() {
  // The look is made once: after a first Do has made the folder, a repeat would find it there and
  // lose what Undo must remove.
  if (!m_checked) {
    const CString folder = WithoutColon(m_path);
    if (folder.GetLength() > 0 && KindOf(folder) == Kind::kNothing) {
      m_created.push_back(folder);
      for (const CString& parent : MissingFolders(folder)) m_created.push_back(parent);
    }
    m_checked = true;
  }
  // The journal names the folders to remove before any is made; when all of them existed nothing
  // is noted.
  if (!m_created.empty() &&
      !CZorbOperationJournal::Note(this, CZorbOperationJournal::Entry().RemoveFolders(m_created)))
    return -1;
  return CZorbOS::CreateDirectory(m_path.Get(), true) ? 0 : -1;
}

int CInstallCreateFolder::Undo() {
  // The path itself goes first, then the entries from MissingFolders; an entry leaves the list
  // only once it is gone, so a failed Undo can run again and resume there.
  while (!m_created.empty()) {
    const CString& folder = m_created.front();
    if (KindOf(folder) == Kind::kFolder && !CZorbOS::RemoveDirectory(folder)) return -1;
    m_created.erase(m_created.begin());
  }
  return 0;
}

/*
 * Writes a help-change set through ChangeSetWriter and builds its file path from the folder and
 * name the host supplies.
 */
#include "config/CZorbHelpChanges.h"

#include "config/ChangeSetWriter.h"

CZorbHelpChanges::CZorbHelpChanges() = default;

CZorbHelpChanges::~CZorbHelpChanges() = default;

void CZorbHelpChanges::BuildXml(int level, CString& out) const {
  ChangeSetWriter().Node(*this, level, out);
}

bool CZorbHelpChanges::UseReferenceFile() const {
  return false;
}

void CZorbHelpChanges::GetPath(CString& path) const {
  CString folder;
  GetFolder(folder);
  CString name;
  GetFileName(name);
  path = folder;
  // The colon goes in only when there is a folder: "Help" and "a.xml" give "Help:a.xml", and an
  // empty folder gives "a.xml".
  if (folder.GetLength() > 0) path += u':';
  path += name;
}

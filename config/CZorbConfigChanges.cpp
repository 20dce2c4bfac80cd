/*
 * Shared behaviour of a change set for one configuration file: writing it back through
 * ChangeSetWriter, joining the concrete set's folder and file name into a colon path, and defaults
 * that turn off the reference-file, new-file, append and last-resort hooks.
 */
#include "config/CZorbConfigChanges.h"

#include "config/ChangeSetWriter.h"

CZorbConfigChanges::CZorbConfigChanges() = default;

CZorbConfigChanges::CZorbConfigChanges(const CZorbConfigChanges& other) : CZorbXmlObject(other) {}

CZorbConfigChanges::~CZorbConfigChanges() = default;

void CZorbConfigChanges::BuildXml(int level, CString& out) const {
  ChangeSetWriter().Node(*this, level, out);
}

void CZorbConfigChanges::GetLastResortAppendToID(CString& id) const {
  id = u"";
}

bool CZorbConfigChanges::UseReferenceFile() const {
  return false;
}

// For example, folder Menus and name menus.xml give Menus:menus.xml.
void CZorbConfigChanges::GetPath(CString& path) const {
  CString folder;
  CString name;
  GetFolder(folder);
  GetFileName(name);
  path = folder;
  path += u':';
  path += name;
}

bool CZorbConfigChanges::AllowNewFile() const {
  return false;
}

bool CZorbConfigChanges::AppendIfLocationNotFound() const {
  return false;
}

bool CZorbConfigChanges::GetLastResortId(CString&) const {
  return false;
}

CZorbXmlObject* CZorbConfigChanges::CreateLastResortObject(CZorbXmlFile*) const {
  return nullptr;
}

/*
 * Builds the path of a change set that each server model keeps in its own folder, and copies the
 * server-model folder along with the base state.
 */
#include "config/CZorbServerConfigChanges.h"

#include "config/ConfigXml.h"

CZorbServerConfigChanges::CZorbServerConfigChanges() = default;

CZorbServerConfigChanges::CZorbServerConfigChanges(const CZorbServerConfigChanges& other)
    : CZorbConfigChanges(other), m_serverModelFolder(other.m_serverModelFolder) {}

CZorbServerConfigChanges::~CZorbServerConfigChanges() = default;

void CZorbServerConfigChanges::GetPath(CString& path) const {
  CString folder;
  CString name;
  GetFolder(folder);
  GetFileName(name);
  path = folder;
  path += u':';
  // Nothing checks this folder: before SetServerModelFolder it is empty, and the path comes out as
  // folder, "::", then the name.
  path += m_serverModelFolder;
  path += u':';
  path += name;
}

void CZorbServerConfigChanges::SetServerModelFolder(const char16_t* folder) {
  m_serverModelFolder = folder;
}

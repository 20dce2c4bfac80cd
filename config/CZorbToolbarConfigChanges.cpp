/*
 * Describes the target file for the toolbar changes: it lives in the Toolbars folder and is named
 * by m_fileName, which starts as toolbars.xml. CreateConfigFile yields a generic XML file; when
 * the file does not exist yet, it is seeded with a declaration, a document-type line and an empty
 * toolbarset. AllowNewFile permits creating the file only for a name other than the default.
 */
#include "config/CZorbToolbarConfigChanges.h"

#include "config/CZorbGenericXmlFile.h"
#include "config/ConfigXml.h"

namespace {

// The comparison ignores case, so "TOOLBARS.XML" also counts as the default and may not be
// created.
bool IsDefaultName(const CString& name) {
  return cfgxml::EqualsNoCase(name, CZorbToolbarConfigChanges::kDefaultFileName);
}

}  // namespace

CZorbToolbarConfigChanges::CZorbToolbarConfigChanges() : m_fileName(kDefaultFileName) {}

CZorbToolbarConfigChanges::CZorbToolbarConfigChanges(const CZorbToolbarConfigChanges& other)
    : CZorbConfigChanges(other), m_fileName(other.m_fileName) {}

CZorbToolbarConfigChanges::~CZorbToolbarConfigChanges() = default;

CZorbXmlObject* CZorbToolbarConfigChanges::Clone() const {
  return new CZorbToolbarConfigChanges(*this);
}

void CZorbToolbarConfigChanges::GetTag(CString& tag) const {
  tag = u"toolbar-changes";
}

CZorbXmlFile* CZorbToolbarConfigChanges::CreateConfigFile(bool exists) const {
  auto* file = new CZorbGenericXmlFile();
  if (!exists) {
    file->m_children.push_back(new CZorbXmlMisc(u"<?xml version=\"1.0\"?>"));
    file->m_children.push_back(
        new CZorbXmlMisc(u"<!DOCTYPE toolbarset SYSTEM \"-//Quillory//LWExtension toolbar 5.0\">"));
    file->m_children.push_back(new CZorbXmlObject(u"toolbarset"));
  }
  return file;
}

void CZorbToolbarConfigChanges::GetFolder(CString& folder) const {
  folder = u"Toolbars";
}

void CZorbToolbarConfigChanges::GetFileName(CString& name) const {
  name = m_fileName;
}

bool CZorbToolbarConfigChanges::AllowNewFile() const {
  return !IsDefaultName(m_fileName);
}

/*
 * Collects the absolute paths and WBXS ids that an extension install placed, in sorted maps where
 * only the keys matter, and writes them as a "Paths" document. Copying carries the paths, the ids
 * and the own path, but not the plug-in list. Save picks the target path and forces UTF-8, while
 * Load reads nothing.
 */
#include "extension/CZorbExtensionPaths.h"

#include "extension/ExtensionXml.h"
#include "foundation/CZorbUnicodeConverter.h"

CZorbExtensionPaths::CZorbExtensionPaths() = default;

CZorbExtensionPaths::CZorbExtensionPaths(const CZorbExtensionPaths& other) : CZorbXmlFile() {
  *this = other;
}

// The self test is needed: clearing m_files first would empty the source of a self-assignment.
CZorbExtensionPaths& CZorbExtensionPaths::operator=(const CZorbExtensionPaths& other) {
  if (this == &other) return *this;
  m_files.clear();
  for (const auto& [path, unused] : other.m_files) m_files.SetAt(path, CString());
  m_wbxsIds.clear();
  for (const auto& [id, unused] : other.m_wbxsIds) m_wbxsIds.SetAt(id, CString());
  m_path = other.m_path;
  return *this;
}

CZorbExtensionPaths::~CZorbExtensionPaths() = default;

CZorbExtensionPaths* CZorbExtensionPaths::Clone() const {
  return new CZorbExtensionPaths(*this);
}

void CZorbExtensionPaths::GetTag(CString& tag) const {
  tag = u"Paths";
}

// The root name comes from GetTag, so it follows any change made there.
void CZorbExtensionPaths::BuildXml(int level, CString& out) const {
  CString tag;
  GetTag(tag);
  extxml::AppendListDocument(out, level, tag, {{u"file", &m_files}, {u"wbxs", &m_wbxsIds}});
}

int CZorbExtensionPaths::Save(const char16_t* path) {
  // The encoding is set on every save, whatever it was before.
  m_encoding = CZorbUnicodeConverter::kUTF8;
  if (!path || !*path) path = m_path;
  if (!path || !*path) return -1;
  return CZorbXmlFile::Save(path);
}

int CZorbExtensionPaths::Load(const char16_t*, CZorbTypedList<CZorbString>*) {
  return 0;
}

void CZorbExtensionPaths::InsertAbsoluteFilePath(const CString& path, int32_t fileTypeCode) {
  // Setting a path that is already listed keeps a single key, so duplicates collapse into one
  // entry.
  m_files.SetAt(path, CString());
  if (fileTypeCode == extcode::kFileTypePlugin) m_pluginFiles.SetAt(path, CString());
}

void CZorbExtensionPaths::InsertAbsoluteFilePath(const CString& path, int32_t fileTypeCode,
                                                 PathMap::iterator& hint) {
  // One search: a hint that misses costs a single look from the root, where
  // inserting with assignment looked again for the place the first found.
  // The values are all empty, so keeping an existing one changes nothing.
  hint = m_files.emplace_hint(hint, path, CString());
  if (fileTypeCode == extcode::kFileTypePlugin) m_pluginFiles.SetAt(path, CString());
}

void CZorbExtensionPaths::InsertWBXSId(const CString& id) {
  m_wbxsIds.SetAt(id, CString());
}

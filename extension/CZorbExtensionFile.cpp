#include "extension/CZorbExtensionFile.h"

#include "extension/ExtensionXml.h"
#include "foundation/MessageIds.h"

CZorbExtensionFile::CZorbExtensionFile() : CZorbXmlObject(u"file") {}

CZorbExtensionFile::CZorbExtensionFile(const CZorbExtensionFile& other) = default;

CZorbExtensionFile& CZorbExtensionFile::operator=(const CZorbExtensionFile& other) = default;

CZorbExtensionFile::~CZorbExtensionFile() = default;

CZorbExtensionFile* CZorbExtensionFile::Clone() const {
  return new CZorbExtensionFile(*this);
}

void CZorbExtensionFile::GetTag(CString& tag) const {
  tag = u"file";
}

void CZorbExtensionFile::BuildXml(int level, CString& out) const {
  using namespace extxml;
  // The attributes go straight into out: a description has one such line
  // per file it installs.
  AppendIndent(out, level);
  out += u"<file";
  AppendAttributeAlways(out, u"source", m_source);
  AppendAttributeAlways(out, u"destination", m_destination);
  AppendTrue(out, u"shared", m_shared != 0);
  AppendTrue(out, u"isresourcefile", m_isResourceFile);
  AppendTrue(out, u"isemptyfolder", m_isEmptyFolder != 0);
  if (m_platform == extcode::kPlatformMac) AppendAttributeAlways(out, u"platform", u"mac");
  if (m_platform == extcode::kPlatformWin) AppendAttributeAlways(out, u"platform", u"win");
  if (const char16_t* type = FileTypeWord(m_fileType); type && !m_typeImplied)
    AppendAttributeAlways(out, u"file-type", type);
  AppendTrue(out, u"systemfile", m_systemFile);
  AppendAttribute(out, u"actual-path", m_actualPath);
  AppendAttribute(out, u"win-extension", m_winExtension);
  AppendAttribute(out, u"folder", m_folder);
  AppendAttribute(out, u"xml:lang", m_language);
  if (!m_minVersion.IsEmpty()) AppendAttributeAlways(out, u"minVersion", m_minVersion);
  if (!m_maxVersion.IsEmpty()) AppendAttributeAlways(out, u"maxVersion", m_maxVersion);
  AppendAttribute(out, u"wbxsid", m_wbxsId);
  AppendAttribute(out, u"wbxsversion", m_wbxsVersion);
  out += u" />";
  out += kCR;
}

bool CZorbExtensionFile::SetFileType(const CString& text, CString& message) {
  m_fileType = extxml::FileTypeCode(text);
  if (m_fileType != extcode::kFileTypeInvalid) return true;
  CString tag;
  GetTag(tag);
  message = extxml::FormatMessage(msg::kInvalidValue, CString(u"file-type"), tag, text,
                                  CString(u"wbxs,ordinary,plugin"));
  return false;
}

CString CZorbExtensionFile::GetWinExtension() const {
  return m_platform == extcode::kPlatformNone ? m_winExtension : CString();
}

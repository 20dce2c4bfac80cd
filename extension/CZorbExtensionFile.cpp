/*
 * Models one file entry of an extension description and writes it back as a single self-closing
 * element line. The reader fills the public fields, and SetFileType turns the file-type text into
 * a code and reports text it does not know. BuildXml emits the attributes in a fixed order,
 * leaving out empty texts, false flags and codes that have no word.
 */
#include "extension/CZorbExtensionFile.h"

#include <string>
#include <string_view>

#include "config/ChangeSetWriter.h"
#include "extension/ExtensionXml.h"
#include "foundation/MessageIds.h"

CZorbExtensionFile::CZorbExtensionFile() : CZorbXmlObject(u"file") {}

CZorbExtensionFile::CZorbExtensionFile(const CZorbExtensionFile& other) = default;

CZorbExtensionFile& CZorbExtensionFile::operator=(const CZorbExtensionFile& other) = default;

CZorbExtensionFile::~CZorbExtensionFile() = default;

// Returns a new heap copy made by the copy constructor; the caller takes ownership of it.
CZorbExtensionFile* CZorbExtensionFile::Clone() const {
  return new CZorbExtensionFile(*this);
}

void CZorbExtensionFile::GetTag(CString& tag) const {
  tag = u"file";
}

void CZorbExtensionFile::BuildXml(int level, CString& out) const {
  // The line is put together apart and goes into out at once: a
  // description has one per file it installs, and they share one buffer.
  thread_local std::u16string buffer;
  std::u16string& line = buffer;
  line.clear();
  // A negative level is clamped to zero, so level -1 gives no indent and level 2 gives two tabs.
  line.append(static_cast<size_t>(level > 0 ? level : 0), u'\t');
  line += u"<file";
  // Writes the attribute even when its text is empty. A CString with no buffer is viewed as empty
  // text, so source and destination always appear.
  const auto always = [&line](const char16_t* name, const CString& value) {
    cfgdesc::AppendAttributeText(line, name,
                                 std::u16string_view(value.Get() ? value.Get() : u"",
                                                     static_cast<size_t>(value.GetLength())));
  };
  const auto word = [&line](const char16_t* name, const char16_t* value) {
    cfgdesc::AppendAttributeText(line, name, value);
  };
  const auto given = [&always](const char16_t* name, const CString& value) {
    if (value.GetLength() > 0) always(name, value);
  };
  // A false flag leaves the attribute out; "false" is never written.
  const auto flag = [&word](const char16_t* name, bool set) {
    if (set) word(name, u"true");
  };
  always(u"source", m_source);
  always(u"destination", m_destination);
  // The int fields count as set for any nonzero value, so an m_shared of 5 writes shared="true".
  flag(u"shared", m_shared != 0);
  flag(u"isresourcefile", m_isResourceFile);
  flag(u"isemptyfolder", m_isEmptyFolder != 0);
  // Platform codes other than mac and win write no platform attribute.
  if (m_platform == extcode::kPlatformMac) word(u"platform", u"mac");
  if (m_platform == extcode::kPlatformWin) word(u"platform", u"win");
  if (const char16_t* type = extxml::FileTypeWord(m_fileType); type && !m_typeImplied)
    word(u"file-type", type);
  flag(u"systemfile", m_systemFile);
  given(u"actual-path", m_actualPath);
  given(u"win-extension", m_winExtension);
  given(u"folder", m_folder);
  given(u"xml:lang", m_language);
  if (!m_minVersion.IsEmpty()) always(u"minVersion", m_minVersion);
  if (!m_maxVersion.IsEmpty()) always(u"maxVersion", m_maxVersion);
  given(u"wbxsid", m_wbxsId);
  given(u"wbxsversion", m_wbxsVersion);
  line += u" />";
  line += extxml::kCR;
  out.Append(line.data(), static_cast<uint32_t>(line.size()));
}

// m_fileType is overwritten even when the text is rejected, so the invalid code stays on the
// entry.
bool CZorbExtensionFile::SetFileType(const CString& text, CString& message) {
  m_fileType = extxml::FileTypeCode(text);
  if (m_fileType != extcode::kFileTypeInvalid) return true;
  CString tag;
  GetTag(tag);
  message = extxml::FormatMessage(msg::kInvalidValue, CString(u"file-type"), tag, text,
                                  CString(u"wbxs,ordinary,plugin"));
  return false;
}

const CString& CZorbExtensionFile::GetWinExtension() const {
  static const CString kNone;
  // A reference is returned in both cases, hence the static empty string. With a mac or win
  // platform, the stored extension is hidden.
  return m_platform == extcode::kPlatformNone ? m_winExtension : kNone;
}

/*
 * Holds the files element of a description, whose children are the file entries. SetDefaultType
 * turns its default-file-type text into a code and builds an error message for text it does not
 * know.
 */
#include "extension/CZorbExtensionFiles.h"

#include "extension/ExtensionXml.h"
#include "foundation/MessageIds.h"

CZorbExtensionFiles::CZorbExtensionFiles() : CZorbXmlObject(u"files") {}

CZorbExtensionFiles::CZorbExtensionFiles(const CZorbExtensionFiles& other) = default;

CZorbExtensionFiles& CZorbExtensionFiles::operator=(const CZorbExtensionFiles& other) = default;

CZorbExtensionFiles::~CZorbExtensionFiles() = default;

CZorbExtensionFiles* CZorbExtensionFiles::Clone() const {
  return new CZorbExtensionFiles(*this);
}

void CZorbExtensionFiles::GetTag(CString& tag) const {
  tag = u"files";
}

bool CZorbExtensionFiles::SetDefaultType(const CString& text, CString& message) {
  // Marked as given before the text is checked, so rejected text still counts as present, and the
  // invalid code is stored as well.
  m_defaultTypeGiven = true;
  m_defaultFileType = extxml::FileTypeCode(text);
  if (m_defaultFileType != extcode::kFileTypeInvalid) return true;
  CString tag;
  GetTag(tag);
  message = extxml::FormatMessage(msg::kInvalidValue, CString(u"default-file-type"), tag, text,
                                  CString(u"wbxs,ordinary,plugin"));
  return false;
}

/*
 * Holds the update element of a description: how updates are fetched and from where. The setters
 * store what they are given even when they reject it, and they fill a message on rejection.
 * BuildXml writes the method as a word and the url as an attribute.
 */
#include "extension/CZorbExtensionUpdateInfo.h"

#include "extension/ExtensionXml.h"
#include "foundation/MessageIds.h"

namespace {

// Begins with the scheme ignoring case, and holds more than it.
bool HasSchemeAndMore(const CString& url, const char16_t* scheme) {
  const CString prefix(scheme);
  return url.GetLength() > prefix.GetLength() &&
         url.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

}  // namespace

CZorbExtensionUpdateInfo::CZorbExtensionUpdateInfo() : CZorbXmlObject(u"update") {}

CZorbExtensionUpdateInfo::CZorbExtensionUpdateInfo(const CZorbExtensionUpdateInfo& other) = default;

CZorbExtensionUpdateInfo& CZorbExtensionUpdateInfo::operator=(
    const CZorbExtensionUpdateInfo& other) = default;

CZorbExtensionUpdateInfo::~CZorbExtensionUpdateInfo() = default;

CZorbExtensionUpdateInfo* CZorbExtensionUpdateInfo::Clone() const {
  return new CZorbExtensionUpdateInfo(*this);
}

void CZorbExtensionUpdateInfo::GetTag(CString& tag) const {
  tag = u"update";
}

void CZorbExtensionUpdateInfo::BuildXml(int level, CString& out) const {
  using namespace extxml;
  CString attributes;
  // With no method code, no method attribute is written. Any code other than the two known ones,
  // such as the invalid one that SetUpdateMethod leaves, is written as "invalid".
  if (m_method == extcode::kUpdateMethodDirectLink)
    AppendAttributeAlways(attributes, u"method", u"directlink");
  else if (m_method == extcode::kUpdateMethodWebService)
    AppendAttributeAlways(attributes, u"method", u"webservice");
  else if (m_method != extcode::kUpdateMethodNone)
    AppendAttributeAlways(attributes, u"method", u"invalid");
  AppendAttribute(attributes, u"url", m_url);
  AppendEmptyElement(out, level, u"update", attributes);
}

// Only "directlink", in any case, is accepted. Any other text, "webservice" included, sets the
// invalid code and fills message.
bool CZorbExtensionUpdateInfo::SetUpdateMethod(const CString& text, CString& message) {
  if (text.CompareNoCase(u"directlink") == 0) {
    m_method = extcode::kUpdateMethodDirectLink;
    return true;
  }
  m_method = extcode::kUpdateMethodInvalid;
  CString tag;
  GetTag(tag);
  message = extxml::FormatMessage(msg::kInvalidValue, CString(u"method"), tag, text,
                                  CString(u"directlink"));
  return false;
}

bool CZorbExtensionUpdateInfo::SetURL(const CString& url, CString& message) {
  // The flag and the url are stored before the checks, so a rejected url is still kept. The empty
  // case reports without naming the element's tag.
  m_urlGiven = true;
  m_url = url;
  if (url.GetLength() == 0) {
    message = extxml::FormatMessage(msg::kEmptyValue, CString(u"url"));
    return false;
  }
  if (HasSchemeAndMore(url, u"http://") || HasSchemeAndMore(url, u"https://")) return true;
  CString tag;
  GetTag(tag);
  message = extxml::FormatMessage(msg::kNotAnUrl, CString(u"url"), tag);
  return false;
}

#include "package/CZorbPackageUtility.h"

#include "foundation/CString.h"
#include "package/CZorbKxpPackage.h"
#include "package/CZorbYxpPackage.h"

const char16_t* CZorbPackageUtility::getStringTraslationForPackageType(int type) {
  switch (type) {
    case kYxp:
      return u"yxp";
    case kKxp:
      return u"kxp";
    default:
      return u"unk";
  }
}

int CZorbPackageUtility::getIntTraslationForPackageType(const char16_t* word) {
  if (!word) return kUnknown;
  const CString text(word);
  if (text.CompareNoCase(u"kxp") == 0) return kKxp;
  if (text.CompareNoCase(u"yxp") == 0) return kYxp;
  return kUnknown;
}

int CZorbPackageUtility::getPackageTypeOfFileName(const CString& name) {
  const int32_t dot = name.ReverseFind(u'.');
  if (dot < 0) return kUnknown;
  // A separator after the dot makes the word no extension, and no type.
  return getIntTraslationForPackageType(name.Mid(dot + 1).Get());
}

CZorbPackage* CZorbPackageUtility::createPackager(int type, const char16_t* fileName) {
  if (type == kYxp) return new CZorbYxpPackage(fileName);
  return new CZorbKxpPackage(fileName);
}

/*
 * Maps package kinds to their words and to file extensions through tamb::package, and makes
 * package objects; createPackager returns a new object that the caller owns, and it is a YXP only
 * for kYxp.
 */
#include "package/CZorbPackageUtility.h"

#include "foundation/CString.h"
#include "foundation/StringUtil.h"
#include "package/CZorbKxpPackage.h"
#include "package/CZorbYxpPackage.h"

const char16_t* CZorbPackageUtility::getStringTraslationForPackageType(int type) {
  return tamb::package::word(type);
}

int CZorbPackageUtility::getIntTraslationForPackageType(const char16_t* word) {
  return tamb::package::kindOfWord(word);
}

int CZorbPackageUtility::getPackageTypeOfFileName(const CString& name) {
  return tamb::package::kindOfFileName(U16View(name));
}

CZorbPackage* CZorbPackageUtility::createPackager(int type, const char16_t* fileName) {
  if (type == kYxp) return new CZorbYxpPackage(fileName);
  return new CZorbKxpPackage(fileName);
}

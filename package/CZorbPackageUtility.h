#pragma once

#include "platform/tamb/PackageKinds.h"

class CString;
class CZorbPackage;

// The package types, their words, and the factory of package objects. The
// kinds and their words are the ones the movie's calls carry
// (tamb::package).
class CZorbPackageUtility {
 public:
  enum PackageType {
    kUnknown = tamb::package::kUnknown,
    kYxp = tamb::package::kYxp,
    kKxp = tamb::package::kKxp
  };

  CZorbPackageUtility() = delete;

  // 1 "yxp", 2 "kxp", anything else "unk".
  static const char16_t* getStringTraslationForPackageType(int type);
  // "kxp" 2 and "yxp" 1 ignoring case; null and anything else 0.
  static int getIntTraslationForPackageType(const char16_t* word);
  // The type a file's name gives by its extension, the word after its last
  // dot ("a:b.yxp", "/a/B.KXP"), ignoring case; 0 for any other name.
  static int getPackageTypeOfFileName(const CString& name);
  // A YXP package for type 1, a KXP package for any other; the caller
  // deletes it. fileName may be null.
  static CZorbPackage* createPackager(int type, const char16_t* fileName);
};

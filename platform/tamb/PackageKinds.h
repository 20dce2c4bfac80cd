#pragma once

#include <string>
#include <string_view>

#include "platform/widechar/WideChar.h"

// The kinds of package and their words ("kxp", "yxp"), as a packaging call
// carries them (tamb::wire::PackageCall::type) and as a file's name tells
// them: the one place both the program and its movie decide a kind.
namespace tamb::package {

enum Kind : int { kUnknown = 0, kYxp = 1, kKxp = 2 };

// kYxp "yxp", kKxp "kxp", anything else "unk".
inline const char16_t* word(int kind) {
  switch (kind) {
    case kYxp:
      return u"yxp";
    case kKxp:
      return u"kxp";
    default:
      return u"unk";
  }
}

// "kxp" and "yxp" ignoring case; null and anything else kUnknown.
inline int kindOfWord(const char16_t* word) {
  if (!word) return kUnknown;
  if (platform::wcsicmp(word, u"kxp") == 0) return kKxp;
  if (platform::wcsicmp(word, u"yxp") == 0) return kYxp;
  return kUnknown;
}

// The kind a file's name gives by its extension, the word after its last
// dot ("a:b.yxp", "/a/B.KXP"), ignoring case; kUnknown for any other name.
inline int kindOfFileName(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return kUnknown;
  // A separator after the dot makes the word no extension, and no kind.
  return kindOfWord(std::u16string(name.substr(dot + 1)).c_str());
}

}  // namespace tamb::package

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Strict UTF-8 <-> UTF-16 of whole texts, for the platform layer's own use
// (paths, names from the system). nullopt on malformed input: overlong
// forms, surrogates encoded in UTF-8, values above U+10FFFF, truncated
// sequences, unpaired surrogates.
[[nodiscard]] std::optional<std::u16string> utf8ToUtf16(std::string_view text);
[[nodiscard]] std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// The one strict decoder behind utf8ToUtf16: hands each UTF-16 unit to put,
// in order, and answers false at the first malformed sequence (the units
// before it handed on). For callers that write into room of their own.
template <class Put>
[[nodiscard]] bool decodeUtf8(std::string_view text, Put&& put) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      put(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (n - i <= static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return true;
}

// The one encoder of a code point (at most U+10FFFF): writes its one to
// four bytes at out and returns the end. Writers that make room once go
// through it, as appendUtf8 does.
char* putUtf8(char* out, char32_t cp);

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

// UTF-16 to UTF-8 that never fails: an unpaired surrogate becomes
// `replacement`. For text that is only shown or logged.
[[nodiscard]] std::string utf16ToUtf8Lossy(std::u16string_view text,
                                           char32_t replacement = U'\uFFFD');

}  // namespace platform

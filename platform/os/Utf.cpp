#include "platform/os/Utf.h"

namespace platform {

std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  if (!decodeUtf8(text, [&out](char16_t unit) { out += unit; })) return std::nullopt;
  return out;
}

std::u16string utf8ToUtf16Lossy(std::string_view text, char16_t replacement) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const auto put = [&out](char16_t unit) { out += unit; };
  while (p < end) {
    const utf8::Sequence one = utf8::readSequence(p, end);
    if (one.fault == utf8::Fault::kNone) {
      putUtf16(one.value, put);
      p += one.length;
    } else {
      out += replacement;
      ++p;
    }
  }
  return out;
}

namespace {

// Encodes UTF-16 text after what out holds; an unpaired surrogate becomes
// the replacement, or without one stops the encoding (false). Written
// through a pointer into room made once: every path of every file call
// comes through here.
bool encodeUtf16(std::u16string_view text, std::string& out, std::optional<char32_t> replacement) {
  const size_t start = out.size();
  // A unit gives at most three bytes (a pair four for its two), unless the
  // replacement of a lone one takes four.
  const size_t perUnit = replacement && *replacement >= 0x10000 ? 4 : 3;
  out.resize(start + text.size() * perUnit);
  char* at = out.data() + start;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      *at++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (!replacement) {
        out.resize(start);
        return false;
      }
      cp = *replacement;
    }
    at = putUtf8(at, cp);
  }
  out.resize(static_cast<size_t>(at - out.data()));
  return true;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
  char bytes[6];
  out.append(bytes, static_cast<size_t>(putUtf8(bytes, cp) - bytes));
}

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
  std::string out;
  if (!encodeUtf16(text, out, std::nullopt)) return std::nullopt;
  return out;
}

std::string utf16ToUtf8Lossy(std::u16string_view text, char32_t replacement) {
  std::string out;
  (void)encodeUtf16(text, out, replacement);
  return out;
}

}  // namespace platform

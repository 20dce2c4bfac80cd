#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bit layout of UTF-8, the one home of its rules: every reader and
// writer of UTF-8 in the program builds on these. A lead byte gives the
// length of its sequence and the top bits of the value; each trail byte
// (10xxxxxx) carries six more. Besides Unicode's forms (up to four bytes,
// U+10FFFF) the classic forms of up to six bytes are known, which the
// support library's and the messaging library's readers still take.
namespace utf8 {

// What is wrong with a sequence that readSequence read.
enum class Fault : uint8_t {
  kNone,
  kBadLead,    // a trail byte where a sequence begins
  kBadTrail,   // a byte inside the sequence that continues nothing
  kTruncated,  // the bytes end inside the sequence
  kOverlong,   // a longer form than the value needs
  kTooLarge,   // a value above U+10FFFF
  kSurrogate,  // a value from U+D800 to U+DFFF
};

struct Sequence {
  char32_t value = 0;  // its bits as far as they were read
  size_t length = 0;   // the whole sequence, or the bytes before its bad or missing one
  Fault fault = Fault::kNone;
};

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

constexpr bool isTrail(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the sequence a byte begins in the classic forms: 1 for
// ASCII, 0 for a trail byte, 2 to 6 for the others (0xFE and 0xFF as six,
// as the messaging library reads them).
constexpr int classicLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (isTrail(lead)) return 0;
  int length = 2;
  for (unsigned char bit = 0x20; length < 6 && (lead & bit); bit >>= 1) ++length;
  return length;
}

// The length of the sequence a byte may begin in well-formed UTF-8: 1 for
// ASCII, 2 to 4, and 0 for a byte that begins none (a trail byte, the
// overlong leads 0xC0 and 0xC1, and every lead past U+10FFFF).
constexpr int wellFormedLength(unsigned char lead) {
  const int length = classicLength(lead);
  if (length == 2 && lead < 0xC2) return 0;
  if (length == 4 && lead > 0xF4) return 0;
  return length <= 4 ? length : 0;
}

// The value bits a lead byte of a sequence of `length` bytes carries.
constexpr char32_t leadBits(unsigned char lead, int length) {
  return length <= 1 ? lead : lead & (0x7Fu >> length);
}

// The value so far followed by a trail byte's six bits.
constexpr char32_t withTrail(char32_t value, unsigned char trail) {
  return (value << 6) | (trail & 0x3Fu);
}

// The value so far followed by a byte as the support library reads one,
// unchecked: its low seven bits.
constexpr char32_t withUncheckedByte(char32_t value, unsigned char byte) {
  return (value << 6) | (byte & 0x7Fu);
}

// The least value that takes `length` bytes: below it the form is overlong.
constexpr char32_t leastValue(int length) {
  return length <= 1 ? 0 : length == 2 ? 0x80 : char32_t(1) << (5 * length - 4);
}

// The bytes of the shortest form of a value: 1 to 4, and 5 or 6 in the
// classic forms above 0x1FFFFF.
constexpr int encodedLength(char32_t value) {
  return value < leastValue(2)   ? 1
         : value < leastValue(3) ? 2
         : value < leastValue(4) ? 3
         : value < leastValue(5) ? 4
         : value < leastValue(6) ? 5
                                 : 6;
}

// Reads the sequence at p (before end) by the classic layout. A complete
// sequence gives its value and length with what makes it ill-formed, if
// anything; a bad lead byte takes one byte.
constexpr Sequence readSequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  const int length = classicLength(lead);
  if (length == 1) return {lead, 1, Fault::kNone};
  if (length == 0) return {0, 1, Fault::kBadLead};
  char32_t value = leadBits(lead, length);
  for (int k = 1; k < length; ++k) {
    if (p + k == end) return {value, static_cast<size_t>(k), Fault::kTruncated};
    if (!isTrail(p[k])) return {value, static_cast<size_t>(k), Fault::kBadTrail};
    value = withTrail(value, p[k]);
  }
  Fault fault = Fault::kNone;
  if (value < leastValue(length))
    fault = Fault::kOverlong;
  else if (value > kMaxCodePoint)
    fault = Fault::kTooLarge;
  else if (value >= 0xD800 && value <= 0xDFFF)
    fault = Fault::kSurrogate;
  return {value, static_cast<size_t>(length), fault};
}

// Writes the form of `length` bytes of value at out and returns its end;
// the lead byte keeps only the bits its form has room for.
inline char* putForm(char* out, char32_t value, int length) {
  if (length <= 1) {
    *out = static_cast<char>(value);
    return out + 1;
  }
  char* const end = out + length;
  for (char* at = end - 1; at > out; --at, value >>= 6)
    *at = static_cast<char>(0x80 | (value & 0x3F));
  // The lead's marker is `length` ones and a zero.
  *out = static_cast<char>(((0xFF00u >> length) & 0xFF) | (value & (0x7Fu >> length)));
  return end;
}

}  // namespace utf8

// Hands the UTF-16 form of a code point (at most U+10FFFF) to put.
template <class Put>
void putUtf16(char32_t cp, Put&& put) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    put(static_cast<char16_t>(0xD800 + (cp >> 10)));
    put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    put(static_cast<char16_t>(cp));
  }
}

// Strict UTF-8 <-> UTF-16 of whole texts (paths, names from the system,
// files the program reads). nullopt on malformed input: overlong
// forms, surrogates encoded in UTF-8, values above U+10FFFF, truncated
// sequences, unpaired surrogates.
[[nodiscard]] std::optional<std::u16string> utf8ToUtf16(std::string_view text);
[[nodiscard]] std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// The one strict decoder behind utf8ToUtf16: hands each UTF-16 unit to put,
// in order, and answers false at the first malformed sequence (the units
// before it handed on). For callers that write into room of their own.
template <class Put>
[[nodiscard]] bool decodeUtf8(std::string_view text, Put&& put) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      put(static_cast<char16_t>(*p++));
      continue;
    }
    const utf8::Sequence one = utf8::readSequence(p, end);
    if (one.fault != utf8::Fault::kNone) return false;
    putUtf16(one.value, put);
    p += one.length;
  }
  return true;
}

// Whether the bytes are well-formed UTF-8.
[[nodiscard]] inline bool isValidUtf8(std::string_view text) {
  return decodeUtf8(text, [](char16_t) {});
}

// UTF-8 to UTF-16 that never fails: each byte that begins no well-formed
// sequence becomes `replacement`, and the text after it is read on. For
// text that arrives from outside and is only shown or compared.
[[nodiscard]] std::u16string utf8ToUtf16Lossy(std::string_view text,
                                              char16_t replacement = u'\uFFFD');

// The encoder of a code point (at most U+10FFFF; larger values take the
// classic forms): writes its bytes at out and returns the end. Writers that
// make room once go through it, as appendUtf8 does.
inline char* putUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out = static_cast<char>(cp);
    return out + 1;
  }
  return utf8::putForm(out, cp, utf8::encodedLength(cp));
}

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

// UTF-16 to UTF-8 that never fails: an unpaired surrogate becomes
// `replacement`. For text that is only shown or logged.
[[nodiscard]] std::string utf16ToUtf8Lossy(std::u16string_view text,
                                           char32_t replacement = U'\uFFFD');

}  // namespace platform

/*
 * Converts between UTF-8 bytes, UTF-16 units and 32-bit code points. Each range conversion decodes
 * one code point at a time through implementation::to_utf32, which chooses the UTF-8 or UTF-16
 * reader by the size of the input element. It then re-encodes that code point with the
 * single-value to_utf8 or to_utf16 writer and appends it to the output iterator. Multi-byte UTF-8
 * sequences are read by the promotion engines: the lead variant takes the lead byte and hands the
 * running value to the trail variant. The demotion engines write an N-byte form, with or without
 * its lead byte. Malformed or truncated input throws std::runtime_error, and output already
 * written stays; the explicit instantiations at the end fix which iterator types these templates
 * are built for.
 */
#include "support/Unicode.h"

#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/os/Utf.h"

namespace vesko {
namespace implementation {

namespace {

// Every decoding error leaves through here as std::runtime_error carrying the given text, and the
// tests compare what() against these exact messages.
[[noreturn]] void fail(const char* message) {
  throw std::runtime_error(message);
}

}  // namespace

// Lead variant: takes the payload bits of the lead byte, then continues as the trail variant;
// first is advanced through the reference so the caller sees where the sequence ended.
template <std::size_t N>
template <class I>
std::uint32_t promotion_engine_t<N, true>::operator()(I& first, I last) const {
  static_assert(N >= 2 && N <= 6);
  // Checks for the end before dereferencing, so an empty range throws here, while to_utf32 returns
  // at once on an empty range.
  if (first == last) fail("unicode: utf32 conversion ran out of input");
  // The cast to unsigned char keeps bytes of 0x80 and above from sign-extending where char is
  // signed.
  const std::uint32_t lead = platform::utf8::leadBits(static_cast<unsigned char>(*first), N);
  ++first;
  // first is already past the lead byte, so the trail engine reads the remaining N - 1 bytes on
  // top of the lead's bits.
  return promotion_engine_t<N, false>()(first, last, lead);
}

// Trail variant: folds N - 1 further bytes into value, which the caller seeds with the lead byte's
// bits.
template <std::size_t N>
template <class I>
std::uint32_t promotion_engine_t<N, false>::operator()(I& first, I last,
                                                       std::uint32_t value) const {
  static_assert(N >= 2 && N <= 6);
  // Starts at 1 because N counts the lead byte; for N = 3 the loop reads two bytes.
  for (std::size_t i = 1; i < N; ++i) {
    // Input ending mid-sequence throws before any part of this code point is written anywhere.
    if (first == last) fail("unicode: utf32 conversion ran out of input");
    // Example from the tests: a starting value of 0x2 with the bytes 0x82 and 0xAC gives 0x20AC.
    value = platform::utf8::withUncheckedByte(value, static_cast<unsigned char>(*first));
    ++first;
  }
  return value;
}

// Writes the N-byte form of code_point, or, with Lead false, only its N - 1 trail bytes; it
// returns the advanced iterator.
template <std::size_t N, bool Lead>
template <class O>
O demotion_engine_t<N, Lead>::operator()(std::uint32_t code_point, O out) const {
  static_assert(N >= 2 && N <= 6);
  // Six bytes carry 31 bits; the lead byte never leaves its form.
  char bytes[N];
  platform::utf8::putForm(bytes, code_point, N);
  // The trail variant starts at index 1, so for 0x20AC it writes 0x82 0xAC, where the lead variant
  // writes 0xE2 0x82 0xAC.
  for (std::size_t i = Lead ? 0 : 1; i < N; ++i) *out++ = bytes[i];
  return out;
}

namespace {

template <class I>
I utf8ToUtf32(I first, I last, std::uint32_t& code_point) {
  // Empty input returns first and leaves code_point untouched; the range loops never call with an
  // empty range because they test first != last.
  if (first == last) return first;
  const unsigned char lead = static_cast<unsigned char>(*first);
  if (lead < 0x80) {
    code_point = lead;
    return ++first;
  }
  // A trail byte where a lead is expected, such as a lone 0x80, is rejected before any length is
  // looked up.
  if (platform::utf8::isTrail(lead)) fail("unicode: ill-defined utf8 (< 192)");
  // 0xFE and 0xFF have no classic sequence length.
  if (lead >= 0xFE) fail("unicode: ill-defined utf8 (>= 254)");
  // Any length other than 2 to 5 falls to the six-byte engine in the default branch.
  switch (platform::utf8::classicLength(lead)) {
    case 2:
      code_point = promotion_engine_t<2, true>()(first, last);
      break;
    case 3:
      code_point = promotion_engine_t<3, true>()(first, last);
      break;
    case 4:
      code_point = promotion_engine_t<4, true>()(first, last);
      break;
    case 5:
      code_point = promotion_engine_t<5, true>()(first, last);
      break;
    default:
      code_point = promotion_engine_t<6, true>()(first, last);
      break;
  }
  // first was advanced by the engine through its reference parameter, so it now lies past the
  // whole sequence.
  return first;
}

template <class I>
I utf16ToUtf32(I first, I last, std::uint32_t& code_point) {
  if (first == last) return first;
  // The cast to char16_t keeps only the unit's 16 bits.
  const std::uint32_t unit = static_cast<char16_t>(*first);
  ++first;
  // Units outside the surrogate range 0xD800..0xDFFF stand for themselves.
  if (unit < 0xD800 || unit > 0xDFFF) {
    code_point = unit;
    return first;
  }
  // A unit from 0xDC00 to 0xDFFF is a low surrogate, which is allowed only right after a high one.
  if (unit >= 0xDC00) fail("unicode: utf16 low surrogate found without high surrogate");
  if (first == last) fail("unicode: utf16 high surrogate found without low surrogate");
  const std::uint32_t low = static_cast<char16_t>(*first);
  // The high surrogate must be followed directly by a low one; any other unit, such as the 'x' in
  // the tests, throws.
  if (low < 0xDC00 || low > 0xDFFF)
    fail("unicode: utf16 high surrogate found without low surrogate");
  ++first;
  // Example: 0xD83D 0xDE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
  code_point = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
  return first;
}

}  // namespace

template <class I>
I to_utf32(I first, I last, std::uint32_t& code_point) {
  using Value = typename std::iterator_traits<I>::value_type;
  // One-byte elements are read as UTF-8, and any wider element type is read as UTF-16 units.
  if constexpr (sizeof(Value) == 1)
    return utf8ToUtf32(first, last, code_point);
  else
    return utf16ToUtf32(first, last, code_point);
}

}  // namespace implementation

template <class O>
O to_utf8(std::uint32_t c, O out) {
  if (c <= 0x7F) {
    *out++ = static_cast<char>(c);
    return out;
  }
  // Room for the six-byte form; putUtf8 returns the end of what it wrote, and the loop copies up
  // to that end.
  char bytes[6];
  const char* const end = platform::putUtf8(bytes, c);
  for (const char* at = bytes; at != end; ++at) *out++ = *at;
  return out;
}

template <class O>
O to_utf16(std::uint32_t c, O out) {
  // Values up to 0xFFFF, surrogate values included, go out as one unit. For a surrogate pair,
  // 0x1F600 - 0x10000 = 0xF600 gives 0xD800 + 0x3D and 0xDC00 + 0x200. The low mask skips the
  // subtraction because 0x10000 has no bits set among the low ten. Anything above 0x10FFFF becomes
  // U+FFFD.
  if (c <= 0xFFFF) {
    *out++ = static_cast<char16_t>(c);
  } else if (c <= 0x10FFFF) {
    *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    *out++ = char16_t(0xFFFD);
  }
  return out;
}

template <class I, class O>
O to_utf8(I first, I last, O out) {
  // Each pass consumes one whole code point; when decoding throws, the output already appended
  // stays and nothing of the broken sequence is written.
  while (first != last) {
    std::uint32_t c = 0;
    first = implementation::to_utf32(first, last, c);
    out = to_utf8(c, out);
  }
  return out;
}

template <class I, class O>
O to_utf16(I first, I last, O out) {
  // Same loop as for UTF-8 output, so a failure also keeps the units of every earlier code point.
  while (first != last) {
    std::uint32_t c = 0;
    first = implementation::to_utf32(first, last, c);
    out = to_utf16(c, out);
  }
  return out;
}

// --- the instances the program uses ----------------------------------------

using Out8 = std::back_insert_iterator<std::string>;
using Out16 = std::back_insert_iterator<std::u16string>;

// Byte input: builds to_utf32, the UTF-8 to UTF-16 range conversion, and every promotion engine
// that the switch in utf8ToUtf32 can reach.
#define VESKO_UNICODE_INPUT8(I)                                                                \
  template I implementation::to_utf32<I>(I, I, std::uint32_t&);                                \
  template Out16 to_utf16<I, Out16>(I, I, Out16);                                              \
  template std::uint32_t implementation::promotion_engine_t<2, true>::operator()(I&, I) const; \
  template std::uint32_t implementation::promotion_engine_t<3, true>::operator()(I&, I) const; \
  template std::uint32_t implementation::promotion_engine_t<4, true>::operator()(I&, I) const; \
  template std::uint32_t implementation::promotion_engine_t<5, true>::operator()(I&, I) const; \
  template std::uint32_t implementation::promotion_engine_t<6, true>::operator()(I&, I) const; \
  template std::uint32_t implementation::promotion_engine_t<2, false>::operator()(             \
      I&, I, std::uint32_t) const;                                                             \
  template std::uint32_t implementation::promotion_engine_t<3, false>::operator()(             \
      I&, I, std::uint32_t) const;                                                             \
  template std::uint32_t implementation::promotion_engine_t<4, false>::operator()(             \
      I&, I, std::uint32_t) const;                                                             \
  template std::uint32_t implementation::promotion_engine_t<5, false>::operator()(             \
      I&, I, std::uint32_t) const;                                                             \
  template std::uint32_t implementation::promotion_engine_t<6, false>::operator()(             \
      I&, I, std::uint32_t) const;

// For 16-bit input, only to_utf32 and the UTF-16 to UTF-8 range conversion are built.
#define VESKO_UNICODE_INPUT16(I)                                \
  template I implementation::to_utf32<I>(I, I, std::uint32_t&); \
  template Out8 to_utf8<I, Out8>(I, I, Out8);

// Writers into std::string: the single code point to_utf8 plus both demotion variants for every
// length.
#define VESKO_UNICODE_OUTPUT8(O)                                                              \
  template O to_utf8<O>(std::uint32_t, O);                                                    \
  template O implementation::demotion_engine_t<2, true>::operator()(std::uint32_t, O) const;  \
  template O implementation::demotion_engine_t<3, true>::operator()(std::uint32_t, O) const;  \
  template O implementation::demotion_engine_t<4, true>::operator()(std::uint32_t, O) const;  \
  template O implementation::demotion_engine_t<5, true>::operator()(std::uint32_t, O) const;  \
  template O implementation::demotion_engine_t<6, true>::operator()(std::uint32_t, O) const;  \
  template O implementation::demotion_engine_t<2, false>::operator()(std::uint32_t, O) const; \
  template O implementation::demotion_engine_t<3, false>::operator()(std::uint32_t, O) const; \
  template O implementation::demotion_engine_t<4, false>::operator()(std::uint32_t, O) const; \
  template O implementation::demotion_engine_t<5, false>::operator()(std::uint32_t, O) const; \
  template O implementation::demotion_engine_t<6, false>::operator()(std::uint32_t, O) const;

using ConstChars = const char*;
using Chars = char*;
using ConstUnits = const char16_t*;
using Units = char16_t*;

// Pointers and string iterators, const and not, for both unit sizes; only these combinations are
// built from the out-of-line definitions above.
VESKO_UNICODE_INPUT8(ConstChars)
VESKO_UNICODE_INPUT8(Chars)
VESKO_UNICODE_INPUT8(std::string::const_iterator)
VESKO_UNICODE_INPUT8(std::string::iterator)
VESKO_UNICODE_INPUT16(ConstUnits)
VESKO_UNICODE_INPUT16(Units)
VESKO_UNICODE_INPUT16(std::u16string::const_iterator)
VESKO_UNICODE_INPUT16(std::u16string::iterator)
VESKO_UNICODE_OUTPUT8(Out8)
template Out16 to_utf16<Out16>(std::uint32_t, Out16);

}  // namespace vesko

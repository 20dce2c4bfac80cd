/*
 * Checks the conversions against fixed tables of code points, UTF-8 bytes and UTF-16 units. Small
 * helpers wrap the range and single-value calls into strings, and decode8 also checks that exactly
 * one sequence is read to its end. The cases cover round trips, the long classic forms above
 * 0x10FFFF, replacement characters in UTF-16, exact error messages together with the output kept
 * before each error, empty ranges and several iterator kinds. The engines are also tested on their
 * own.
 */
#include "support/Unicode.h"

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <string>

namespace {
namespace PLEXAR_UNITY_ID {

std::string utf8(std::u16string const& in) {
  std::string out;
  vesko::to_utf8(in.begin(), in.end(), std::back_inserter(out));
  return out;
}

std::u16string utf16(std::string const& in) {
  std::u16string out;
  vesko::to_utf16(in.begin(), in.end(), std::back_inserter(out));
  return out;
}

std::string encode8(std::uint32_t c) {
  std::string out;
  vesko::to_utf8(c, std::back_inserter(out));
  return out;
}

std::uint32_t decode8(std::string const& bytes) {
  // Preset to a value that no case expects, so a decode that never writes code_point fails the
  // comparison.
  std::uint32_t c = 0xDEADBEEF;
  auto end = vesko::implementation::to_utf32(bytes.begin(), bytes.end(), c);
  // An end short of bytes.end() would mean the case held more than one sequence.
  EXPECT_TRUE(end == bytes.end()) << "one sequence, read whole";
  return c;
}

TEST(Unicode, CodePointsBothWays) {
  struct Case {
    std::uint32_t code_point;
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {0x41, "A", u"A"},
      {0x7F, "\x7F", u"\x7F"},
      {0x80, "\xC2\x80", u"\x80"},
      {0x7FF, "\xDF\xBF", u"\u07FF"},
      {0x800, "\xE0\xA0\x80", u"\u0800"},
      {0x20AC, "\xE2\x82\xAC", u"\u20AC"},
      {0xFFFF, "\xEF\xBF\xBF", u"\xFFFF"},
      {0x10000, "\xF0\x90\x80\x80", u"\xD800\xDC00"},
      {0x1F600, "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  // Each case is checked five ways: encoding and decoding one code point, both range directions,
  // and decoding the UTF-16 units directly.
  for (auto const& c : cases) {
    EXPECT_EQ(encode8(c.code_point), c.bytes) << std::hex << c.code_point;
    EXPECT_EQ(decode8(c.bytes), c.code_point);
    EXPECT_EQ(utf16(c.bytes), c.units);
    EXPECT_EQ(utf8(c.units), c.bytes);
    std::uint32_t c32 = 0;
    // cbegin gives the u16string const_iterator instance.
    vesko::implementation::to_utf32(c.units.cbegin(), c.units.cend(), c32);
    EXPECT_EQ(c32, c.code_point);
  }
}

// Values above 0x10FFFF take the five- and six-byte forms, and they must round-trip through the
// single-value calls.
TEST(Unicode, ClassicLongFormsAndUncheckedValues) {
  struct Case {
    std::uint32_t code_point;
    std::string bytes;
  } cases[] = {
      {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
      {0x200000, "\xF8\x88\x80\x80\x80"},
      {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
      {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
      {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      {0xD800, "\xED\xA0\x80"},  // surrogate code points are written like any value
  };
  for (auto const& c : cases) {
    EXPECT_EQ(encode8(c.code_point), c.bytes) << std::hex << c.code_point;
    EXPECT_EQ(decode8(c.bytes), c.code_point);
  }
  // Six bytes hold 31 bits; the lead byte keeps its form.
  EXPECT_EQ(encode8(0xFFFFFFFF), "\xFD\xBF\xBF\xBF\xBF\xBF");
  // Overlong forms pass unchecked.
  EXPECT_EQ(decode8("\xC0\x80"), 0u);
  // 0xE0 0x81 0x81 is a three-byte form of 0x41.
  EXPECT_EQ(decode8("\xE0\x81\x81"), 0x41u);
}

// Any value above 0x10FFFF becomes U+FFFD, whether it is passed directly or decoded from a long
// UTF-8 form, while the letters around it pass through unchanged.
TEST(Unicode, ValuesBeyondUtf16BecomeReplacementCharacters) {
  std::u16string out;
  vesko::to_utf16(0x110000, std::back_inserter(out));
  vesko::to_utf16(0x7FFFFFFF, std::back_inserter(out));
  EXPECT_EQ(out, u"\xFFFD\xFFFD");
  // The last sequence decodes to 0x110000, just one past the UTF-16 range.
  EXPECT_EQ(utf16("a\xF8\x88\x80\x80\x80"
                  "b\xFD\xBF\xBF\xBF\xBF\xBF"
                  "c\xF4\x90\x80\x80"),
            u"a\xFFFD"
            u"b\xFFFD"
            u"c\xFFFD");
}

// Each malformed input must throw its exact message, and out must hold only the units of the
// complete code points read before the error. The six-byte lead given only five bytes runs out of
// input.
TEST(Unicode, MalformedUtf8KeepsWhatCameBefore) {
  struct Case {
    std::string bytes;
    const char* message;
    std::u16string kept;
  } cases[] = {
      {"\x80", "unicode: ill-defined utf8 (< 192)", u""},
      {"ab\xBF", "unicode: ill-defined utf8 (< 192)", u"ab"},
      {"a\xFE", "unicode: ill-defined utf8 (>= 254)", u"a"},
      {"a\xFF"
       "b",
       "unicode: ill-defined utf8 (>= 254)", u"a"},
      {"\xE2", "unicode: utf32 conversion ran out of input", u""},
      {"x\xE2\x82", "unicode: utf32 conversion ran out of input", u"x"},
      {"\xE2\x82\xAC\xF0\x9F\x98", "unicode: utf32 conversion ran out of input", u"\u20AC"},
      {"\xFC\x84\x80\x80\x80", "unicode: utf32 conversion ran out of input", u""},
  };
  for (auto const& c : cases) {
    // The '>' prefix shows that the conversion appends rather than replacing the string.
    std::u16string out(u">");
    try {
      // data() pointers reach the const char* instance.
      vesko::to_utf16(c.bytes.data(), c.bytes.data() + c.bytes.size(), std::back_inserter(out));
      // Reached only when nothing threw.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (std::runtime_error const& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(out, u">" + c.kept);
  }
}

// A lone low surrogate, a high one at the end, and a high one followed by a unit that is not low
// each throw. In the last case the é before it is kept as 0xC3 0xA9.
TEST(Unicode, MalformedUtf16KeepsWhatCameBefore) {
  struct Case {
    std::u16string units;
    const char* message;
    std::string kept;
  } cases[] = {
      {u"\xDC00", "unicode: utf16 low surrogate found without high surrogate", ""},
      {u"a\xDFFFz", "unicode: utf16 low surrogate found without high surrogate", "a"},
      {u"ab\xD83D", "unicode: utf16 high surrogate found without low surrogate", "ab"},
      {u"\xD83Dx", "unicode: utf16 high surrogate found without low surrogate", ""},
      {u"\u00E9\xD83D\xD83D\xDE00", "unicode: utf16 high surrogate found without low surrogate",
       "\xC3\xA9"},
  };
  for (auto const& c : cases) {
    std::string out("<");
    try {
      vesko::to_utf8(c.units.data(), c.units.data() + c.units.size(), std::back_inserter(out));
      ADD_FAILURE() << "no error for " << c.message;
    } catch (std::runtime_error const& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(out, "<" + c.kept);
  }
}

TEST(Unicode, EmptyRangesAndIteratorKinds) {
  std::uint32_t c = 7;
  const char* nothing = "";
  // An empty range returns its begin and leaves c at 7.
  EXPECT_EQ(vesko::implementation::to_utf32(nothing, nothing, c), nothing);
  EXPECT_EQ(c, 7u) << "nothing read at the end";

  std::string bytes = "\xF0\x9F\x98\x80!";
  std::u16string out;
  vesko::to_utf16(bytes.begin(), bytes.end(), std::back_inserter(out));
  // Iterators and data() pointers go through different instances, and both must give the same
  // units.
  vesko::to_utf16(bytes.data(), bytes.data() + bytes.size(), std::back_inserter(out));
  EXPECT_EQ(out, u"\U0001F600!\U0001F600!") << "appends, never clears";

  std::u16string units = u"\U0001F600";
  std::string back = "=";
  vesko::to_utf8(units.begin(), units.end(), std::back_inserter(back));
  vesko::to_utf8(units.data(), units.data() + units.size(), std::back_inserter(back));
  EXPECT_EQ(back, "=\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
}

// Engines called directly: the trail variants read or write only the bytes after the lead.
TEST(Unicode, SequenceEngines) {
  using namespace vesko::implementation;
  using Lead3 = promotion_engine_t<3, true>;
  using Tail3 = promotion_engine_t<3, false>;
  using Lead4 = promotion_engine_t<4, true>;
  std::string out;
  demotion_engine_t<3, true>()(0x20AC, std::back_inserter(out));
  demotion_engine_t<3, false>()(0x20AC, std::back_inserter(out));
  EXPECT_EQ(out, "\xE2\x82\xAC\x82\xAC");

  const char* euro = "\xE2\x82\xAC";
  const char* at = euro;
  // Lead3 advances at past all three bytes.
  EXPECT_EQ(Lead3()(at, euro + 3), 0x20ACu);
  EXPECT_EQ(at, euro + 3);
  at = euro + 1;
  // Starting one byte in, the trail engine needs the lead's bits passed in, and 0x2 followed by
  // 0x82 0xAC gives 0x20AC.
  EXPECT_EQ(Tail3()(at, euro + 3, 0x2), 0x20ACu);
  at = euro;
  // Asking for four bytes from three throws once the input ends.
  EXPECT_THROW(Lead4()(at, euro + 3), std::runtime_error);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

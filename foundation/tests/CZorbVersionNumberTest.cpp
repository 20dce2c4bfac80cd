/*
 * Tests a version-number class that is filled from UTF-16 text, packed 32-bit words or a
 * NumVersion record. Each test then checks the major, minor and revision fields, the leftover rest
 * text, the formatted string, ordering and emptiness. The comparison tests are table-driven: one
 * loop runs every case through Compare in both directions and through the relational operators,
 * and checks each result against the expected sign.
 */
#include "foundation/CZorbVersionNumber.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/Utf.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Converts a CString to UTF-8 so gtest can compare it and print it in failure labels; if the
// conversion yields no value, the result is "<bad>", which then fails as an ordinary mismatch.
std::string u8(const CString& s) {
  return platform::utf16ToUtf8(s.Get()).value_or("<bad>");
}

TEST(CZorbVersionNumber, Parsing) {
  struct Case {
    const char16_t* text;
    int major, minor, revision;
    const char* rest;
    const char* formatted;
  } cases[] = {
      {u"2.1.7.4", 2, 1, 7, "4", "2.1.7.4"}, {u"2.1", 2, 1, 0, "", "2.1.0"},
      {u"2", 2, 0, 0, "", "2.0.0"},          {u"1.2.3.4.5", 1, 2, 3, "4.5", "1.2.3.4.5"},
      {u"2.1.7 beta", 2, 1, 7, "", "2.1.7"}, {u"2.1.7.beta", 2, 1, 7, "beta", "2.1.7.beta"},
      {u"beta", 0, 0, 0, "", "0.0.0"},       {u"x.5", 0, 5, 0, "", "0.5.0"},
      {u"", 0, 0, 0, "", "0.0.0"},           {u"10.0.2.", 10, 0, 2, "", "10.0.2"},
      {nullptr, 0, 0, 0, "", "0.0.0"},
  };
  for (const auto& c : cases) {
    // Each case starts from a value with nonzero fields and a rest, so the assignment must reset
    // every part; for example, "2" must give "2.0.0" with an empty rest, keeping neither 9.9 nor
    // "junk".
    CZorbVersionNumber v(u"9.9.9.junk");
    v = c.text;
    std::string label = c.text ? u8(CString(c.text)) : "(null)";
    EXPECT_EQ(v.GetMajor(), c.major) << label;
    EXPECT_EQ(v.GetMinor(), c.minor) << label;
    EXPECT_EQ(v.GetRevision(), c.revision) << label;
    EXPECT_EQ(u8(v.GetRest()), c.rest) << label;
    EXPECT_EQ(u8(v), c.formatted) << label;
    // Constructing directly from the text must match assigning it over an existing value.
    EXPECT_EQ(u8(CZorbVersionNumber(c.text)), c.formatted) << label;
  }
  CZorbVersionNumber set;
  set.Set(2, 1, 7, CString(u"beta"));
  EXPECT_EQ(u8(set), "2.1.7.beta");

  CZorbVersionNumber self(u"1.2.3.4.5.6");
  // The source pointer lies inside the object being assigned, yet "4.5.6" still parses into major
  // 4, minor 5 and revision 6.
  self = self.GetRest().Get();  // parsing its own rest
  EXPECT_EQ(u8(self), "4.5.6");
}

TEST(CZorbVersionNumber, Ordering) {
  struct Case {
    const char16_t *a, *b;
    int sign;
  } cases[] = {
      {u"2.1.7.4", u"2.1.7", 1},   {u"2.1.7.10", u"2.1.7.9", -1},  // rests compare as text
      {u"10.0.0", u"9.9.9", 1},                                    // numbers compare as numbers
      {u"2.10", u"2.9", 1},        {u"1.0.0", u"1", 0},
      {u"1.0.0.a", u"1.0.0.B", 1},  // case-sensitive
      {u"3.0.1", u"3.1", -1},
  };
  // Only the sign of Compare is checked, so any positive result such as 7 maps to 1.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    CZorbVersionNumber a(c.a), b(c.b);
    std::string label = u8(CString(c.a)) + " vs " + u8(CString(c.b));
    EXPECT_EQ(sign(a.Compare(b)), c.sign) << label;
    // Swapping the operands must flip the sign, which holds Compare antisymmetric in each case.
    EXPECT_EQ(sign(b.Compare(a)), -c.sign) << label;
    EXPECT_EQ(a > b, c.sign > 0) << label;
    EXPECT_EQ(a >= b, c.sign >= 0) << label;
    EXPECT_EQ(a < b, c.sign < 0) << label;
    EXPECT_EQ(a > c.b, c.sign > 0) << label;
    EXPECT_EQ(a >= c.b, c.sign >= 0) << label;
    EXPECT_EQ(a <= c.b, c.sign <= 0) << label;
    EXPECT_EQ(a < c.b, c.sign < 0) << label;
  }
  CZorbVersionNumber v(u"8.5");
  // An int16_t operand ranks "8.5" at or above 8 and below 9.
  EXPECT_TRUE(v < static_cast<int16_t>(9));
  EXPECT_FALSE(v < static_cast<int16_t>(8));
  EXPECT_TRUE(v >= static_cast<int16_t>(8));
  EXPECT_FALSE(v >= static_cast<int16_t>(9));
}

TEST(CZorbVersionNumber, PackedForms) {
  CZorbVersionNumber v(u"1.1.1.keep");
  v = static_cast<uint32_t>(0x10200000);  // BCD major 10, minor 2
  EXPECT_EQ(u8(v), "10.2.0.keep");
  // The first nibble of the second byte (0xF) comes through as minor 15 rather than being rejected
  // as BCD, and the rest "keep" survives each packed assignment.
  v = static_cast<uint32_t>(0x99F50000);
  EXPECT_EQ(u8(v), "99.15.5.keep");
  v = static_cast<uint32_t>(0x01230000);
  EXPECT_EQ(u8(v), "1.2.3.keep");

  NumVersion record;
  record.majorRev = 0x10;  // a plain number: 16
  // 0x25 splits into minor 2 and revision 5; stage and nonRelRev do not appear in the formatted
  // text.
  record.minorAndBugRev = 0x25;
  record.stage = 0x80;
  record.nonRelRev = 7;
  CZorbVersionNumber w;
  w = record;
  EXPECT_EQ(u8(w), "16.2.5");
  // The record as it lies in memory: byte 3 is the major revision.
  uint32_t word = 0x10250000;
  static_assert(sizeof(NumVersion) == 4);
  std::memcpy(static_cast<void*>(&record), &word, 4);
  w = record;
  EXPECT_EQ(u8(w), "16.2.5");
}

TEST(CZorbVersionNumber, IsEmpty) {
  EXPECT_TRUE(CZorbVersionNumber().IsEmpty());
  // All-zero fields count as empty, just like the default value; one nonzero field or a non-empty
  // rest makes the value non-empty.
  EXPECT_TRUE(CZorbVersionNumber(u"0.0.0").IsEmpty());
  EXPECT_FALSE(CZorbVersionNumber(u"0.0.1").IsEmpty());
  EXPECT_FALSE(CZorbVersionNumber(u"0.0.0.a").IsEmpty());
}

// Numbers the 16-bit fields can't hold compare by their value, never
// wrapped (65547 would read as 11, 65535 as -1), and are known to be out of
// range.
TEST(CZorbVersionNumber, NumbersBeyondTheFieldCompareByValue) {
  struct Case {
    const char16_t *a, *b;
    int sign;
    bool aOutOfRange;
  } cases[] = {
      {u"65547", u"11", 1, true},
      {u"65535", u"0", 1, true},
      {u"65536", u"65535", 1, true},
      {u"65547", u"65536", 1, true},
      {u"1.65547", u"1.11", 1, true},
      {u"1.2.65536", u"1.2.0", 1, true},
      {u"32768", u"32767", 1, true},
      {u"32767", u"32766", 1, false},
      {u"99999999999", u"2147483647", 0, true},  // held at the largest value
      {u"-32768", u"0", -1, false},
      {u"-32769", u"-32768", -1, true},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    const CZorbVersionNumber a(c.a), b(c.b);
    const std::string label = u8(CString(c.a)) + " vs " + u8(CString(c.b));
    EXPECT_EQ(sign(a.Compare(b)), c.sign) << label;
    EXPECT_EQ(sign(b.Compare(a)), -c.sign) << label;
    EXPECT_EQ(a > b, c.sign > 0) << label;
    EXPECT_EQ(a < c.b, c.sign < 0) << label;
    // The range is that of a signed 16-bit field: 32767 and -32768 are inside it, while 32768 and
    // -32769 are not. 99999999999 compares equal to 2147483647.
    EXPECT_EQ(a.IsOutOfRange(), c.aOutOfRange) << label;
  }
  // Values inside the range and the default value are never flagged.
  EXPECT_FALSE(CZorbVersionNumber(u"11.0.3").IsOutOfRange());
  EXPECT_FALSE(CZorbVersionNumber().IsOutOfRange());
  // Shown as read, so a message names the version the description gives.
  EXPECT_EQ(u8(CZorbVersionNumber(u"65547.1.2.x")), "65547.1.2.x");
  // The getter returns the full parsed value, not the 16-bit field's wrapped 11.
  EXPECT_EQ(CZorbVersionNumber(u"65547").GetMajor(), 65547);
  CZorbVersionNumber copy;
  copy = CZorbVersionNumber(u"1.65536");
  // Copy assignment carries the flag across, and assigning new text at 154 clears it.
  EXPECT_TRUE(copy.IsOutOfRange());
  copy = u"1.2";
  EXPECT_FALSE(copy.IsOutOfRange());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

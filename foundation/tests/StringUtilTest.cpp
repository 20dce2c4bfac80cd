/*
 * Tests StringUtil's conversions between CString or std::u16string and the UTF-8 held in
 * std::string, vesko::string_t and Velt::VtString, along with TSTRING and the shared ToU16,
 * FromU16, ToUtf8Lossy and FromUtf8 helpers. The cases pin down several behaviours: whether a
 * conversion appends or replaces, how it treats a 0 unit inside the text and a deallocated
 * CString, and what it does with ill-formed input. On ill-formed input some conversions throw
 * std::runtime_error and keep what was converted before the fault, while others give a replacement
 * or nothing.
 */
#include "foundation/StringUtil.h"

#include "messaging/VtString.h"
#include "support/string_t.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {
namespace PLEXAR_UNITY_ID {

// Copies exactly GetLength units, so an embedded zero or a missing terminator cannot shorten the
// comparison.
std::u16string text(const CString& s) {
  return std::u16string(s.Get(), static_cast<size_t>(s.GetLength()));
}

TEST(StringUtil, ToUtf8Appends) {
  std::string out = "prefix:";
  StringUtil::convertStringToSingle(CString(u"a\u00E9\U0001F600"), out);
  EXPECT_EQ(out, "prefix:a\xC3\xA9\xF0\x9F\x98\x80");

  CString stopsAtTerminator(u"ab");
  // The conversion stops at the 0 unit written at index 1, so only "a" comes out.
  stopsAtTerminator.SetAt(1, 0);
  std::string cut;
  StringUtil::convertStringToSingle(stopsAtTerminator, cut);
  EXPECT_EQ(cut, "a");

  CString absent;
  absent.Deallocate();
  std::string none = "x";
  // A CString without a buffer converts to nothing and leaves the output as it was.
  StringUtil::convertStringToSingle(absent, none);
  EXPECT_EQ(none, "x");

  CString lone(u"ok\xD83D");
  std::string partial;
  try {
    StringUtil::convertStringToSingle(lone, partial);
    ADD_FAILURE() << "a lone high surrogate must not convert";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unicode: utf16 high surrogate found without low surrogate");
  }
  // The throw leaves "ok", which was converted before the lone surrogate, in the output.
  EXPECT_EQ(partial, "ok");
}

TEST(StringUtil, FromStdString) {
  std::u16string wide = u"<";
  // This appends to the existing "<", and the single four-byte sequence becomes two UTF-16 units.
  StringUtil::convertStringToWide(std::string("\xF0\x9F\x98\x80x"), wide);
  EXPECT_EQ(wide, u"<\xD83D\xDE00x");

  CString out(u"replaced");
  // Into a CString the result replaces the old contents instead of appending, and an empty input
  // leaves the string empty.
  StringUtil::convertStringToWide(std::string("Men\xC3\xBC"), out);
  EXPECT_EQ(text(out), u"Men\u00FC");
  StringUtil::convertStringToWide(std::string(), out);
  EXPECT_EQ(out.GetLength(), 0);

  CString kept(u"kept");
  // A failed conversion into a CString leaves the old text. A failed conversion into a
  // std::u16string keeps the units decoded before the fault.
  EXPECT_THROW(StringUtil::convertStringToWide(std::string("ab\x80"), kept), std::runtime_error);
  EXPECT_EQ(text(kept), u"kept");
  std::u16string partial;
  EXPECT_THROW(StringUtil::convertStringToWide(std::string("ab\xE2"), partial), std::runtime_error);
  EXPECT_EQ(partial, u"ab");
}

TEST(StringUtil, FromSupportString) {
  std::u16string wide = u"=";
  StringUtil::convertStringToWide(vesko::string_t("\xE2\x82\xAC"), wide);
  EXPECT_EQ(wide, u"=\u20AC");
  // For string_t, an empty or default-constructed input leaves a std::u16string unchanged, whereas
  // a CString target is emptied.
  StringUtil::convertStringToWide(vesko::string_t(), wide);
  StringUtil::convertStringToWide(vesko::string_t(""), wide);
  EXPECT_EQ(wide, u"=\u20AC");

  CString out(u"old");
  StringUtil::convertStringToWide(vesko::string_t(), out);
  EXPECT_EQ(out.GetLength(), 0);
  StringUtil::convertStringToWide(vesko::string_t("a\xC3\xA9"), out);
  EXPECT_EQ(text(out), u"a\u00E9");
}

TEST(StringUtil, EmptyResultIntoAFreedStringGivesAnEmptyString) {
  // A string whose buffer was freed equals null; the result must not.
  CString fromStd(u"x"), fromValue(u"x"), fromMessaging(u"x");
  fromStd.Deallocate();
  fromValue.Deallocate();
  fromMessaging.Deallocate();
  StringUtil::convertStringToWide(std::string(), fromStd);
  StringUtil::convertStringToWide(vesko::string_t(), fromValue);
  StringUtil::convertVTStringToCString(Velt::VtString(), fromMessaging);
  for (const CString* s : {&fromStd, &fromValue, &fromMessaging}) {
    ASSERT_NE(s->Get(), nullptr);
    EXPECT_EQ(s->GetLength(), 0);
    EXPECT_FALSE(*s == nullptr);
  }
}

TEST(StringUtil, FromMessagingString) {
  CString out(u"old");
  StringUtil::convertVTStringToCString(Velt::VtString("\xF0\x9F\x98\x80 caf\xC3\xA9"), out);
  EXPECT_EQ(text(out), u"\U0001F600 caf\u00E9");
  StringUtil::convertVTStringToCString(Velt::VtString(), out);
  EXPECT_EQ(out.GetLength(), 0);
  StringUtil::convertVTStringToCString(Velt::VtString("\xFC\x84\x80\x80\x80\x80!"), out);
  // Unlike the std::string overload, the VtString conversion replaces a six-byte form with one
  // U+FFFD instead of throwing.
  EXPECT_EQ(text(out), u"\uFFFD!") << "the messaging decoder never fails";

  const std::string big(5000, 'q');
  StringUtil::convertVTStringToCString(Velt::VtString(big.c_str()), out);
  EXPECT_EQ(out.GetLength(), 5000);
}

TEST(StringUtil, Tstring) {
  EXPECT_EQ(TSTRING(CString(u"a\u00E9")), u"a\u00E9");
  CString absent;
  absent.Deallocate();
  // TSTRING of a deallocated CString gives an empty string, not a null one.
  EXPECT_EQ(TSTRING(absent), u"");
}

// The shared conversions: every unit of a text (an embedded zero too), and
// UTF-8 that is ill-formed either way gives a replacement or nothing.
TEST(StringUtil, SharedConversionsKeepEveryUnit) {
  // Built with an explicit length so the zero at index 1 stays. ToU16 and FromU16 must then
  // round-trip all four units.
  const std::u16string units(u"a\0b\u00e9", 4);
  const CString text(units.c_str(), static_cast<uint32_t>(units.size()));
  EXPECT_EQ(ToU16(text), units);
  EXPECT_EQ(ToU16(FromU16(units)), units);
  EXPECT_EQ(ToU16(CString()), u"");

  EXPECT_EQ(ToUtf8Lossy(CString(u"\u00e9\U0001F600")), "\xC3\xA9\xF0\x9F\x98\x80");
  // ToUtf8Lossy writes a replacement character in place of the unpaired surrogate instead of
  // failing, and the units around it pass through.
  EXPECT_EQ(ToUtf8Lossy(CString(u"a\xD800z")), "a\xEF\xBF\xBDz");
  EXPECT_EQ(ToU16(FromUtf8("\xC3\xA9t\xC3\xA9")), u"\u00e9t\u00e9");
  EXPECT_EQ(FromUtf8("\xC3").GetLength(), 0) << "a cut sequence gives nothing";
  EXPECT_EQ(FromUtf8("\xC0\xAF").GetLength(), 0) << "an overlong form gives nothing";
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

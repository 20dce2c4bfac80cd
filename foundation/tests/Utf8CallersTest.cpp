// Each reader and writer of UTF-8 keeps its own answer to bytes that are not
// well-formed, whatever decodes them underneath: a table of such bytes
// through every one of them.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/EncodingDetector.h"
#include "foundation/StringUtil.h"
#include "messaging/VtString.h"
#include "pkg/PkgPropertyMgr.h"
#include "platform/os/TextEncodings.h"
#include "platform/os/Utf.h"
#include "support/Unicode.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace textstatus = platform::textstatus;

// Shorthand for U+FFFD, the replacement unit used throughout the expected columns.
constexpr char16_t R = u'\uFFFD';

// The package properties' check of the texts they write.
struct PackageProperties : pkg::PkgPropertyMgr {
  using PkgPropertyMgr::isXmlText;
};

// Reads a CString by its length and substitutes an empty buffer when Get() is null, so a
// deallocated string compares as empty.
std::u16string units(const CString& text) {
  return std::u16string(text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength()));
}

// What the support library's conversion appended, and the error it threw.
struct Thrown {
  // The units appended before the conversion threw, or all of them on success.
  std::u16string units;
  // The exception's what() text, which stays empty when nothing was thrown.
  std::string error;
  bool operator==(const Thrown&) const = default;
};

// Catches only std::runtime_error, so any other exception still fails the test.
Thrown supportReads(const std::string& bytes) {
  Thrown got;
  try {
    StringUtil::convertStringToWide(bytes, got.units);
  } catch (const std::runtime_error& e) {
    got.error = e.what();
  }
  return got;
}

std::u16string messagingReads(const std::string& bytes) {
  const Velt::VtString text(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The buffer has room for one unit per byte plus one, but convertToUtf16 is given only the byte
  // count as its capacity. n is the number of units it reports.
  std::u16string out(bytes.size() + 1, u'\0');
  const int32_t n = text.convertToUtf16(out.data(), static_cast<uint32_t>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  // A trailing 0 unit is dropped, whether it is a terminator or a decoded zero that ended the
  // text, so the rows hold only text.
  if (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

std::u16string osReads(const std::string& bytes) {
  // ansiCharToCString takes a C string, so the caller runs this only for rows without a zero byte.
  CString out;
  CZorbOS::ansiCharToCString(bytes.c_str(), out);
  return units(out);
}

// What DecodeDirectly reports: its status, how many input bytes it consumed and the units it
// wrote.
struct Direct {
  int32_t status;
  size_t read;
  std::u16string units;
  bool operator==(const Direct&) const = default;
};

Direct converterReads(const std::string& bytes) {
  // If DecodeDirectly returns false, the test fails, but the row is still compared field by field.
  std::u16string out(bytes.size() + 1, u'\0');
  Direct got{0, 0, {}};
  size_t written = 0;
  EXPECT_TRUE(CZorbUnicodeConverter::DecodeDirectly(CZorbUnicodeConverter::kUTF8, bytes.data(),
                                                    bytes.size(), out.data(), out.size(), got.read,
                                                    written, got.status));
  // Only the written units count. The rest of the buffer stays zero-filled and is ignored.
  got.units = out.substr(0, written);
  return got;
}

// Feeds bytes until ScanByte returns false, then asks whether the detector still names UTF-8. A
// rejection part-way through leaves the later bytes unscanned.
bool detectorTakes(const std::string& bytes) {
  UTF8Detector detector;
  for (const char c : bytes)
    if (!detector.ScanByte(static_cast<unsigned char>(c))) break;
  return detector.GetEncoding() == CZorbUnicodeConverter::kUTF8;
}

// Printers for the row structs, so a failed EXPECT_EQ shows the named fields instead of raw bytes.
void PrintTo(const Thrown& t, std::ostream* os) {
  *os << "units " << testing::PrintToString(t.units) << ", error \"" << t.error << "\"";
}
void PrintTo(const Direct& d, std::ostream* os) {
  *os << "status " << d.status << ", read " << d.read << ", units "
      << testing::PrintToString(d.units);
}

TEST(Utf8Callers, EachReaderKeepsItsAnswerToIllFormedBytes) {
  constexpr int32_t kBad = textstatus::kMalformedInput;
  // The message the support library throws when a sequence is cut off at the end of the input.
  const std::string kShort = "unicode: utf32 conversion ran out of input";
  // One row per kind of input. Each column holds one reader's expected answer, so a change in any
  // single decoder shows up as a single failing column under the row's name.
  const struct {
    const char* name;
    std::string bytes;
    // Strict: platform::utf8ToUtf16, and with it isValidUtf8 and the
    // package properties' text check.
    std::optional<std::u16string> strict;
    // Every byte that begins no well-formed sequence a U+FFFD.
    std::u16string os;
    // Classic forms decoded to their value; a value 0 ends the text.
    std::u16string messaging;
    // What StringUtil::convertStringToWide appended and the error it threw. Rows without a throw
    // expect an empty error.
    Thrown support;
    // DecodeDirectly stops at the first bad byte, so read and units cover only what precedes it,
    // as the "overlong NUL" row shows with 1 byte read and "a".
    Direct converter;
    // Whether UTF8Detector still reports UTF-8 after the bytes. It accepts some forms the strict
    // reader rejects, as the surrogate and overlong three-byte rows show.
    bool detector;
  } rows[] = {
      {"well-formed",
       "A\xC3\xA9\xF0\x9F\x98\x80",
       u"A\u00E9\U0001F600",
       u"A\u00E9\U0001F600",
       u"A\u00E9\U0001F600",
       {u"A\u00E9\U0001F600", ""},
       {0, 7, u"A\u00E9\U0001F600"},
       true},
      {"overlong two bytes",
       "\xC0\xAF",
       std::nullopt,
       {R, R},
       u"/",
       {u"/", ""},
       {kBad, 0, u""},
       false},
      {"overlong lead C1",
       "\xC1\xBF",
       std::nullopt,
       {R, R},
       u"\x7F",
       {u"\x7F", ""},
       {kBad, 0, u""},
       false},
      {"overlong three bytes",
       "\xE0\x80\xAF",
       std::nullopt,
       {R, R, R},
       u"/",
       {u"/", ""},
       {kBad, 0, u""},
       true},
      {"overlong four bytes",
       "\xF0\x82\x82\xAC",
       std::nullopt,
       {R, R, R, R},
       u"\u20AC",
       {u"\u20AC", ""},
       {kBad, 0, u""},
       true},
      {"overlong NUL",
       std::string("a\xC0\x80"
                   "b"),
       std::nullopt,
       {u'a', R, R, u'b'},
       u"a",
       {std::u16string(u"a\0b", 3), ""},
       {kBad, 1, u"a"},
       false},
      {"surrogate",
       "\xED\xA0\x80",
       std::nullopt,
       {R, R, R},
       u"\xD800",
       {u"\xD800", ""},
       {kBad, 0, u""},
       true},
      {"surrogate pair in two sequences",
       "\xED\xA0\xBD\xED\xB8\x80",
       std::nullopt,
       {R, R, R, R, R, R},
       u"\xD83D\xDE00",
       {u"\xD83D\xDE00", ""},
       {kBad, 0, u""},
       true},
      {"above U+10FFFF",
       "\xF4\x90\x80\x80",
       std::nullopt,
       {R, R, R, R},
       {R},
       {{R}, ""},
       {kBad, 0, u""},
       true},
      {"lead past F4",
       "\xF5\x80\x80\x80",
       std::nullopt,
       {R, R, R, R},
       {R},
       {{R}, ""},
       {kBad, 0, u""},
       false},
      {"five bytes",
       "\xF8\x88\x80\x80\x80",
       std::nullopt,
       {R, R, R, R, R},
       {R},
       {{R}, ""},
       {kBad, 0, u""},
       false},
      {"six bytes",
       "\xFC\x84\x80\x80\x80\x80",
       std::nullopt,
       {R, R, R, R, R, R},
       {R},
       {{R}, ""},
       {kBad, 0, u""},
       false},
      {"lead FE",
       "\xFE"
       "A",
       std::nullopt,
       {R, u'A'},
       {R, u'A'},
       {u"", "unicode: ill-defined utf8 (>= 254)"},
       {kBad, 0, u""},
       false},
      {"truncated at the end",
       "a\xE2\x82",
       std::nullopt,
       {u'a', R, R},
       {u'a', R, R},
       {u"a", kShort},
       {textstatus::kIncompleteElement, 1, u"a"},
       true},
      {"truncated before ASCII",
       "\xE2\x82z",
       std::nullopt,
       {R, R, u'z'},
       {R, R, u'z'},
       {u"\u20FA", ""},
       {kBad, 0, u""},
       false},
      {"truncated four bytes",
       "\xF0\x9F\x98",
       std::nullopt,
       {R, R, R},
       {R, R, R},
       {u"", kShort},
       {textstatus::kIncompleteElement, 0, u""},
       true},
      {"lone trail byte",
       "\x80x",
       std::nullopt,
       {R, u'x'},
       {R, u'x'},
       {u"", "unicode: ill-defined utf8 (< 192)"},
       {kBad, 0, u""},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // platform::utf8ToUtf16 gives nullopt for every row but the first. isValidUtf8 and the XML
    // text check must agree with it row by row.
    EXPECT_EQ(platform::utf8ToUtf16(row.bytes), row.strict);
    EXPECT_EQ(platform::isValidUtf8(row.bytes), row.strict.has_value());
    EXPECT_EQ(PackageProperties::isXmlText(row.bytes), row.strict.has_value());
    EXPECT_EQ(platform::utf8ToUtf16Lossy(row.bytes), row.os);
    // Guards any row holding a zero byte, which the C-string reader would cut short;
    // utf8ToUtf16Lossy still checks the os column for such rows.
    if (row.bytes.find('\0') == std::string::npos) {
      EXPECT_EQ(osReads(row.bytes), row.os);
    }
    EXPECT_EQ(messagingReads(row.bytes), row.messaging);
    // For rows that throw, this compares both the partial units and the message.
    EXPECT_EQ(supportReads(row.bytes), row.support);
    EXPECT_EQ(converterReads(row.bytes), row.converter);
    EXPECT_EQ(detectorTakes(row.bytes), row.detector);
  }
}

// What each writer makes of UTF-16 that pairs its surrogates badly, and of
// code points past what UTF-16 carries.
TEST(Utf8Callers, EachWriterKeepsItsAnswerToUnpairedSurrogates) {
  // Each row gives a UTF-16 text and what each writer makes of it. The strict writer gives nullopt
  // for any unpaired surrogate, and the lossy writer writes a replacement. The messaging library
  // writes bytes of its own for the lone unit. The support library throws and keeps what came
  // before.
  const struct {
    const char* name;
    std::u16string text;
    std::optional<std::string> strict;  // platform::utf16ToUtf8
    std::string lossy;                  // platform::utf16ToUtf8Lossy
    std::string messaging;              // the VtString of the units
    std::string support;                // StringUtil::convertStringToSingle
    std::string supportError;
  } rows[] = {
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80",
       "\xF0\x9F\x98\x80", ""},
      {"lone high",
       u"a\xD83D"
       "b",
       std::nullopt,
       "a\xEF\xBF\xBD"
       "b",
       "a\xED\xA0\xBD"
       "b",
       "a", "unicode: utf16 high surrogate found without low surrogate"},
      {"lone low", u"\xDE00", std::nullopt, "\xEF\xBF\xBD", "\xED\xB8\x80", "",
       "unicode: utf16 low surrogate found without high surrogate"},
      {"high at the end", u"\x07FF\xD83D", std::nullopt, "\xDF\xBF\xEF\xBF\xBD",
       "\xDF\xBF\xED\xA0\xBD", "\xDF\xBF",
       "unicode: utf16 high surrogate found without low surrogate"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::utf16ToUtf8(row.text), row.strict);
    EXPECT_EQ(platform::utf16ToUtf8Lossy(row.text), row.lossy);
    // A VtString built from UTF-16 units is read back as its UTF-8 bytes through get() and
    // length().
    const Velt::VtString vt(row.text.data(), static_cast<int32_t>(row.text.size()));
    EXPECT_EQ(std::string(vt.get(), static_cast<size_t>(vt.length())), row.messaging);
    std::string support;
    std::string error;
    try {
      StringUtil::convertStringToSingle(CString(row.text.c_str()), support);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(support, row.support);
    EXPECT_EQ(error, row.supportError);
    // The converter writes well-formed text directly and hands the rest to
    // the system's converter, which marks what it had to replace.
    char out[32] = {};
    // out starts zeroed, and written bounds the bytes that are compared.
    int32_t status = 0;
    uint32_t written = 0;
    CZorbUnicodeConverter::ConvertUTF16ToScriptText(CZorbUnicodeConverter::kUTF8, row.text.data(),
                                                    static_cast<uint32_t>(row.text.size()), out,
                                                    sizeof out, status, &written);
    EXPECT_EQ(std::string(out, written), row.lossy);
    // A nonzero status marks exactly the rows that the strict writer rejects.
    EXPECT_EQ(status != 0, !row.strict.has_value());
  }
}

// The support library writes every value in the classic forms of up to six
// bytes; the messaging library and the program's writers stop at U+10FFFF.
TEST(Utf8Callers, TheSupportLibraryWritesTheClassicForms) {
  // The rows cross each boundary where the encoded length changes, then go past U+10FFFF. The last
  // two rows show that 0xFFFFFFFF gives the same six bytes as 0x7FFFFFFF.
  const struct {
    char32_t value;
    std::string bytes;
  } rows[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xF4\x90\x80\x80"},
      {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
      {0x200000, "\xF8\x88\x80\x80\x80"},
      {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
      {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
      {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      {0xFFFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<uint32_t>(row.value));
    std::string support;
    vesko::to_utf8(row.value, std::back_inserter(support));
    EXPECT_EQ(support, row.bytes);
    // platform::appendUtf8 is checked only up to U+10FFFF, where it must match the support library
    // byte for byte.
    if (row.value <= 0x10FFFF) {
      std::string platform;
      platform::appendUtf8(platform, row.value);
      EXPECT_EQ(platform, row.bytes);
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

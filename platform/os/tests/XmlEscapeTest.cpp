#include "platform/os/XmlEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace PLEXAR_UNITY_ID {

using namespace platform;

// Each writer's set escapes its characters and no other, in bytes and in
// UTF-16 alike; a unit beyond ASCII never passes for the markup character
// of its low byte.
TEST(XmlEscape, EachSetEscapesItsCharactersAndNoOther) {
  const struct {
    unsigned which;
    std::string bytes;
  } rows[] = {
      {kXmlMarkup, "a&amp;b&lt;c&gt;d&quot;e&apos;f\xC4\xA6\xC4\xBC"},
      {kXmlAttribute, "a&amp;b&lt;c&gt;d&quot;e'f\xC4\xA6\xC4\xBC"},
      {kXmlText, "a&amp;b&lt;c&gt;d\"e'f\xC4\xA6\xC4\xBC"},
      {kXmlLt | kXmlApos, "a&b&lt;c>d\"e&apos;f\xC4\xA6\xC4\xBC"},
      {0, "a&b<c>d\"e'f\xC4\xA6\xC4\xBC"},
  };
  const std::string text = "a&b<c>d\"e'f\xC4\xA6\xC4\xBC";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.which);
    std::string out = "kept:";
    appendXmlEscaped(out, text, row.which);
    EXPECT_EQ(out, "kept:" + row.bytes);
    std::u16string units;
    appendXmlEscaped(units, u"a&b<c>d\"e'f\u0126\u013C", row.which);
    EXPECT_EQ(units, std::u16string(row.bytes.begin(), row.bytes.end() - 4) + u"\u0126\u013C");
  }
  EXPECT_EQ(std::u16string(xmlEntity(u'<')), u"&lt;");
  EXPECT_EQ(xmlEntity(u'<', kXmlAmp), nullptr);
  EXPECT_EQ(xmlEntity(static_cast<char16_t>(0x0126)), nullptr);
  EXPECT_EQ(xmlEntity('\xA6'), nullptr);
}

// Reading back undoes one escaping, left to right, in bytes and in UTF-16
// alike: entity text in a name stays the text it was, and an "&" that
// starts no entity of the five stays.
TEST(XmlEscape, DecodingReadsEachEntityOnce) {
  const struct {
    std::string escaped;
    std::string text;
  } rows[] = {
      {"a&amp;b&lt;c&gt;d&quot;e&apos;f", "a&b<c>d\"e'f"},
      {"R&amp;amp;D", "R&amp;D"},
      {"R&D &x; &#38; &", "R&D &x; &#38; &"},
      {"&lt&gt;", "&lt>"},
      {"\xC4\xA6&amp;", "\xC4\xA6&"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.escaped);
    EXPECT_EQ(decodeXmlEntities(row.escaped), row.text);
    EXPECT_EQ(decodeXmlEntities(std::u16string(row.escaped.begin(), row.escaped.end())),
              std::u16string(row.text.begin(), row.text.end()));
    // What a writer escapes reads back as it was.
    std::string again;
    appendXmlEscaped(again, row.text);
    EXPECT_EQ(decodeXmlEntities(again), row.text);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Tests parsePropertyList and readPropertyListFile. A parsed XML property list yields a PlistValue
 * whose dictionary entries are looked up by key through string, strings and find, and whose array
 * elements sit in items. Malformed text must return false, fill the error and leave the root
 * without entries, and a file is read only up to a 1 MB cap.
 */
#include "platform/os/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using platform::parsePropertyList;
using platform::PlistValue;

TEST(PropertyList, ReadsAnApplicationsInfo) {
  // The text mixes a declaration, a doctype, a comment, entity and character references, an empty
  // string element, CDATA and an array of dictionaries, so the parser meets all of them in one
  // document.
  const char* text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x.dtd\">\n"
      "<!-- made by hand -->\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "  <key>CFBundleSignature</key><string>QqXm</string>\n"
      "  <key>CFBundleName</key>\n  <string>Tom &amp; Jerry &lt;&#233;&#x4E2D;&gt;</string>\n"
      "  <key>Count</key><integer>12</integer>\n"
      "  <key>LSRequiresCarbon</key><true/>\n"
      "  <key>Empty</key><string/>\n"
      "  <key>Raw</key><string><![CDATA[a<b>&c]]></string>\n"
      "  <key>CFBundleDocumentTypes</key>\n"
      "  <array>\n"
      "    <dict>\n"
      "      "
      "<key>CFBundleTypeExtensions</key><array><string>kxp</string><string>yxp</string></array>\n"
      "      <key>CFBundleTypeRole</key><string>Editor</string>\n"
      "    </dict>\n"
      "  </array>\n"
      "</dict>\n"
      "</plist>\n";
  PlistValue root;
  std::string error;
  ASSERT_TRUE(parsePropertyList(text, root, &error)) << error;
  EXPECT_EQ(root.string("CFBundleSignature"), "QqXm");
  // Named and numeric references are expanded; the numeric ones appear here as their UTF-8 bytes.
  EXPECT_EQ(root.string("CFBundleName"), "Tom & Jerry <\xC3\xA9\xE4\xB8\xAD>");
  EXPECT_EQ(root.string("Count"), "12");
  // Integers and booleans are read back by string() as their text, "12" and "true".
  EXPECT_EQ(root.string("LSRequiresCarbon"), "true");
  EXPECT_EQ(root.string("Empty"), "");
  // An empty string element still counts as present, unlike a missing key, although string() gives
  // "" for both.
  EXPECT_NE(root.find("Empty"), nullptr);
  EXPECT_EQ(root.string("Raw"), "a<b>&c");
  EXPECT_EQ(root.string("Missing"), "");
  EXPECT_EQ(root.find("Missing"), nullptr);
  const PlistValue* types = root.find("CFBundleDocumentTypes");
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->items.size(), 1u);
  // strings() gathers the string items of an array entry in their order.
  EXPECT_EQ(types->items[0].strings("CFBundleTypeExtensions"),
            (std::vector<std::string>{"kxp", "yxp"}));
  EXPECT_EQ(types->items[0].string("CFBundleTypeRole"), "Editor");
  // An array is not a string.
  EXPECT_EQ(root.string("CFBundleDocumentTypes"), "");
}

TEST(PropertyList, RefusesWhatIsNotOne) {
  // Each text breaks one rule: empty input, no plist root, a root that is not a dict, a key
  // without a value, a value without a key, a mismatched close, an unknown, zero, surrogate or
  // malformed reference, an unknown element, misnested arrays, unclosed elements, two roots, an
  // unclosed comment.
  const char* bad[] = {
      "",
      "<dict></dict>",
      "<plist><array></array></plist>",
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><string>a</string></dict></plist>",
      "<plist><dict><key>a</key><string>b</dict></plist>",
      "<plist><dict><key>a</key><string>&bogus;</string></dict></plist>",
      "<plist><dict><key>a</key><string>&#0;</string></dict></plist>",
      "<plist><dict><key>a</key><string>&#xD800;</string></dict></plist>",
      "<plist><dict><key>a</key><string>&#12x;</string></dict></plist>",
      "<plist><dict><key>a</key><unknown/></dict></plist>",
      "<plist><dict><key>a</key><array><string>x</string></dict></array></dict></plist>",
      "<plist><dict><key>a</key><string>b</string>",
      "<plist><dict></dict><dict></dict></plist>",
      "<plist><dict><!-- never closed </dict></plist>",
  };
  for (const char* text : bad) {
    PlistValue root;
    std::string error;
    EXPECT_FALSE(parsePropertyList(text, root, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    // A failed parse must leave the root's entries empty, so nothing half-read is kept.
    EXPECT_TRUE(root.entries.empty()) << text;
  }
  // Nesting is bounded.
  std::string deep = "<plist><dict><key>a</key>";
  // A hundred nested arrays go past the parser's depth bound; the error argument is left out here.
  for (int i = 0; i < 100; ++i) deep += "<array>";
  PlistValue root;
  EXPECT_FALSE(parsePropertyList(deep, root));
}

// A file is read whole however many reads it takes, up to 1 MB; one byte
// more is refused.
TEST(PropertyList, ReadsFilesUpToTheCapAndRefusesLarger) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string head = "<plist><dict><key>Long</key><string>";
  const std::string tail = "</string></dict></plist>";
  const size_t cap = 1u << 20;
  struct Case {
    size_t size;
    bool read;
  };
  // The cases are a mid-size file, one of exactly the cap, and one of cap + 1 bytes; the value's
  // length is derived so the whole file reaches that size, e.g. cap + 1 gives a value of cap + 1 −
  // head − tail bytes.
  for (const Case c :
       {Case{head.size() + tail.size() + 100000, true}, Case{cap, true}, Case{cap + 1, false}}) {
    const std::string path = dir.path() + "/Info" + std::to_string(c.size) + ".plist";
    const std::string value(c.size - head.size() - tail.size(), 'x');
    TempDir::write(path, head + value + tail);
    PlistValue root;
    std::string error;
    EXPECT_EQ(platform::readPropertyListFile(path, root, &error), c.read) << c.size;
    if (c.read) {
      EXPECT_EQ(root.string("Long"), value) << c.size;
    } else {
      // A refused file's error says it is too large.
      EXPECT_NE(error.find("too large"), std::string::npos) << error;
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

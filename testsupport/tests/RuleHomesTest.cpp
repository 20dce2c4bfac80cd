/*
 * Checks findRuleCopies, which looks for code that repeats a rule outside the rule's home file.
 * One test scans the real source tree over every library of projectLayers plus testsupport.
 * Another plants one line per known kind of copy in a temporary tree and expects each named with
 * its file, line, rule and what the line does. The last plants lines that only look like copies,
 * plus a home and an exception, and expects a single finding. Findings are compared through
 * RuleCopy::text(), which reads "file:line: rule (what)".
 */
#include "testsupport/RuleHomes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/Layering.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::findRuleCopies;
using testsupport::projectRuleHomes;
using testsupport::RuleCopy;
using testsupport::RuleHome;

// The program's libraries and the helpers its tests share.
std::vector<std::string> programFolders() {
  std::vector<std::string> folders;
  // Only the library names are kept; what each library may use plays no part here.
  for (const auto& [library, uses] : testsupport::projectLayers()) folders.push_back(library);
  folders.push_back("testsupport");
  return folders;
}

std::string describe(const std::vector<RuleCopy>& found) {
  std::string text;
  for (const RuleCopy& copy : found) text += copy.text() + "\n";
  return text;
}

void write(const TempDir& tree, const std::string& relative, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(tree / relative).parent_path());
  std::ofstream(tree / relative) << content;
}

TEST(RuleHomes, EachRuleIsWrittenOnlyInItsHome) {
  const auto found = findRuleCopies(PLEXAR_SOURCE_DIR, projectRuleHomes(), programFolders());
  EXPECT_TRUE(found.empty()) << describe(found);
}

// Second copies as they stood in the sources before each rule had its home;
// the rules that hold in the tests too are planted in a test's source.
TEST(RuleHomes, APlantedSecondCopyIsNamedWithItsFileAndLine) {
  // These names must spell the rules exactly as projectRuleHomes names them, since they are joined
  // into the expected text.
  const std::string utf8 = "UTF-8 by hand";
  const std::string xml = "XML escaping";
  const std::string capture = "Capturing a standard stream";
  const std::string temporary = "A temporary file or folder in $TMPDIR";
  const struct {
    const char* line;
    const std::string& rule;
    const char* what;
  } plants[] = {
      {"*out++ = static_cast<char>(0x80 | (cp & 0x3F));", utf8, "builds a trail byte"},
      {"out[at + 1] = static_cast<char>((c & 0x3fu) | 0x80u);", utf8, "builds a trail byte"},
      {"out[at] = static_cast<char>(0xE0 | (c >> 12));", utf8, "builds a lead byte"},
      {"v = (v << 6) | (c & 0x3F);", utf8, "gathers six bits a byte"},
      {"value = (value << 6) | (static_cast<unsigned char>(*first) & 0x7F);", utf8,
       "gathers six bits a byte"},
      {"if ((c & 0xC0) != 0x80) {", utf8, "tests for a trail byte"},
      {"return (static_cast<unsigned char>(c) & 0xc0) == 0x80;", utf8, "tests for a trail byte"},
      {"size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;", utf8,
       "tells a sequence's length from its lead byte"},
      {"} else if (b >= 0xF0 && b <= 0xF4) {", utf8, "takes the range of lead or trail bytes"},
      {"if (!inRange(byte, 0x80, 0xBF)) {", utf8, "takes the range of lead or trail bytes"},
      {"case u'&': out += u\"&amp;\"; break;", xml, "spells an entity reference"},
      {"escaped.Replace(u\"<\", u\"&lt;\");", xml, "spells an entity reference"},
      {"out << \"&quot;\";", xml, "spells an entity reference"},
      {"{u\"&\", u\"&amp;\"}, {u\"&lt;\", u\"<\"},", xml, "spells an entity reference"},
      {"AppendUnits(out, u8\"&gt;\", 4);", xml, "spells an entity reference"},
      {"testing::internal::CaptureStderr();", capture, "uses GoogleTest's capture"},
      {"const std::string said = testing::internal::GetCapturedStderr();", capture,
       "uses GoogleTest's capture"},
      {"using ::testing::internal::CaptureStdout;", capture, "uses GoogleTest's capture"},
      {"EXPECT_EQ(GetCapturedStdout(), \"\");", capture, "uses GoogleTest's capture"},
      {"char root[] = \"/tmp/plexar-port-test-XXXXXX\";", temporary, "names a template in /tmp"},
      {"std::string pattern = \"/tmp/plexar-\" + label + \"-XXXXXX\";", temporary,
       "names a template in /tmp"},
      {"const int fd = ::mkstemp(&(\"/tmp/\" + name)[0]);", temporary,
       "makes one with a path in /tmp"},
  };
  TempDir tree;
  std::vector<std::string> expected;
  int n = 0;
  for (const auto& plant : plants) {
    // Compared by address, since each plant refers to one of the four strings above.
    const bool inTests = &plant.rule == &capture || &plant.rule == &temporary;
    const std::string file =
        (inTests ? "low/tests/Plant" : "low/Plant") + std::to_string(10 + n++) + ".cpp";
    write(tree, file, "/* A copy\n   of a rule: */\n  " + std::string(plant.line) + "\n");
    // For example the first plant gives "low/Plant10.cpp:3: UTF-8 by hand (builds a trail byte)".
    expected.push_back(file + ":3: " + plant.rule + " (" + plant.what + ")");
  }
  // Only the planted folder low is scanned, with the project's own rules.
  const auto found = findRuleCopies(tree.path(), projectRuleHomes(), {"low"});
  std::vector<std::string> named;
  // Compared as a whole list, so both the number of findings and their order must match.
  for (const RuleCopy& copy : found) named.push_back(copy.text());
  EXPECT_EQ(named, expected);
}

// Rules spelled in comments, entity references read back, the same bytes in
// tables or other arithmetic, tests for the rules that hold only in the
// program, names of the capture inside literals or longer names, templates
// made from $TMPDIR or inside a longer literal, the home and an allowed
// exception.
TEST(RuleHomes, NearMissesAreNoCopies) {
  TempDir tree;
  // Every line here has the shape of a program rule but sits in a comment, reads an entity back,
  // or uses the same bytes for some other purpose.
  write(tree, "low/Near.cpp",
        "// (c & 0xC0) == 0x80 marks a trail byte; out += u\"&lt;\" is the home's\n"
        "/* v = (v << 6) | (c & 0x3F);\n"
        "   out += \"&amp;\"; */\n"
        "text.Replace(u\"&amp;\", u\"&\");\n"
        "{u\"&lt;\", u'<'}, {u\"&gt;\", u'>'}, {u\"&quot;\", u'\"'},\n"
        "{u\"'&lt;!--'\", u\"'<!--'\"}, {u\"+<\", u\"+&lt;\"},\n"
        "out += \"A &amp; B\";\n"
        "std::uint32_t index = (count_m[0] >> 3) & 0x3F;\n"
        "if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 0x20);\n"
        "    0xBF, 0xA1, 0xAC, 0x80, 0xC2, 0xDF, 0xF0, 0xF4,\n"
        "const size_t piece = data[0] >= 0xF0 ? size : (data[0] & 0x0F) + 1;\n"
        "const char q = '\"'; const int n = 1'000; out += \"&amp;\";\n");
  // Under tests the program-only rules do not apply, so the escaping and bit-gathering lines here
  // are not findings; the capture and temporary lines are near misses.
  write(tree, "low/tests/NearTest.cpp",
        "out += \"&amp;\";\nv = (v << 6) | (c & 0x3F);\n"
        "// not testing::internal::CaptureStderr(): its file is in /tmp\n"
        "names.push_back(\"CaptureStdout\"); StreamCapture captured(STDERR_FILENO);\n"
        "CaptureStderrOf(run); MyGetCapturedStdout();\n"
        "std::string(temporary ? temporary : \"/tmp\") + \"/plexar-home-XXXXXX\";\n"
        "if (::mkdtemp(pattern.data()) == nullptr) return \"/tmp\";\n"
        "plants.push_back(\"char root[] = \\\"/tmp/plexar-XXXXXX\\\";\");\n"
        "/* char root[] = \"/tmp/plexar-XXXXXX\"; */ const char* shown = \"/tmp/plexar\";\n");
  // Made the home of every rule below, so its copies of each kind are allowed.
  write(tree, "low/Home.h",
        "out += \"&amp;\";\nv = (v << 6) | (c & 0x3F);\n"
        "testing::internal::CaptureStderr();\nchar root[] = \"/tmp/plexar-XXXXXX\";\n");
  // Listed as an exception to every rule, so the same kinds of copy are allowed here too.
  write(tree, "low/Kept.cpp",
        "out += \"&lt;\";\n*out++ = 0x80 | (cp & 0x3F);\n"
        "testing::internal::CaptureStderr();\nchar root[] = \"/tmp/plexar-XXXXXX\";\n");
  std::vector<RuleHome> rules = projectRuleHomes();
  for (RuleHome& rule : rules) {
    // Every rule gets the same planted home and exception, replacing the project's own.
    rule.home = {"low/Home.h"};
    rule.exceptions = {{"low/Kept.cpp", "a planted exception"}};
  }
  const auto found = findRuleCopies(tree.path(), rules, {"low"});
  // The last line of Near.cpp holds one copy, after a quote in a character
  // literal and a digit separator.
  ASSERT_EQ(found.size(), 1u) << describe(found);
  // The single finding names the rule by its text, not by a short key.
  EXPECT_EQ(found[0].text(), "low/Near.cpp:12: XML escaping (spells an entity reference)");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Checks the description reader against recorded output. Cases builds each description, mostly
 * through Root and Files, which wrap a body in the declaration, the root element and a files
 * element. The fixture loads each one with LoadText, and Outcome flattens the result, every field,
 * the errors and the warnings into one text, with the package folder shown as "PKG". Golden splits
 * the recorded file into one expected text per case name, and the two are compared. A case's items
 * are created in the package folder before it loads, and the loop does not remove them afterwards.
 * A second test calls kxi::HasBrokenEmptyTagEnd directly, with each ending placed at every offset
 * of short lines.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "extension/CZorbExtension.h"
#include "extension/KxiFormat.h"
#include "extension/tests/KxiTestSupport.h"
#include "foundation/StringUtil.h"

namespace {
namespace PLEXAR_UNITY_ID {

using exttest::KxiTest;

// Descriptions that reach every turn of the reader: names in any case and
// beyond ASCII, attributes in any order, unknown or twice, entities, the
// line fix-ups, line ends, marks and long texts. What each one loads to
// (the result, every field, the errors and warnings) is kept in
// testdata/extension/golden/reader-cases.txt as the reader gave it before
// its names were looked up in tables and its lines fixed in one pass.
struct ReaderCase {
  // Key into the golden map and the label of the trace. It must match an "== name" line exactly,
  // or the test stops at the ASSERT_NE.
  const char* name;
  // Handed to LoadText unchanged, so marks, CR line ends and UTF-16 reach the reader as written.
  std::string text;
  // Items laid out in the package's folder first; a "/" at the end makes a
  // folder.
  std::vector<std::string> items = {};
};

// Put ahead of every Root. Cases that need another start, such as a mark or a legacy root, prefix
// it or build their text themselves.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// rootAttributes is pasted right after id="i", so it must begin with a space when given. body goes
// between the start and end tags as it is and carries its own newlines.
std::string Root(const std::string& body, const std::string& rootAttributes = "") {
  return kDecl + "<quillory-extension name=\"N\" version=\"1.0\" id=\"i\"" + rootAttributes +
         ">\n" + body + "</quillory-extension>\n";
}

// The entries are placed inside one tab-indented files element, and each entry supplies its own
// line end.
std::string Files(const std::string& entries) {
  return Root("\t<files>\n" + entries + "\t</files>\n");
}

// UTF-16LE with its mark, from ASCII.
std::string Utf16Marked(const std::string& ascii) {
  // Each byte becomes two units, the byte and then a zero. So "ab" gives FF FE 61 00 62 00, and
  // only ASCII input gives valid UTF-16.
  std::string out = "\xFF\xFE";
  for (const char ch : ascii) {
    out += ch;
    out += '\0';
  }
  return out;
}

std::vector<ReaderCase> Cases() {
  // 5000 units, used three times in one entry (source, the start of the destination and
  // win-extension).
  const std::string longValue(5000, 'v');
  // 41 letters, "a" followed by forty "b", used both as an unknown attribute name and as an
  // element name.
  const std::string longName = "a" + std::string(40, 'b');
  // Every name here must have its own "== " section in the golden file. The folder items of
  // "folders of the package" accumulate in the sandbox, so the order of cases matters for them.
  return {
      {"plain entries", Files("\t\t<file source=\"a/b.js\" destination=\"$loomwright/A\" />\n"
                              "\t\t<file source=\"c.js\" destination=\"$loomwright/C\" "
                              "file-type=\"ordinary\" />\n")},
      {"attribute order", Files("<file file-type=\"plugin\" destination=\"$loomwright/A\" "
                                "shared=\"true\" source=\"x.js\" platform=\"window\"/>\n")},
      {"every attribute of an entry",
       Files("<file name=\"n.js\" location=\"$loomwright/L\" folder=\"F\" isemptyfolder=\"false\" "
             "platform=\"MAC\" file-type=\"wbxs\" shared=\"false\" isresourcefile=\"true\" "
             "system=\"true\" actual-path=\"P\" win-extension=\"W\" xml:lang=\"fr\" "
             "minversion=\"1\" maxversion=\"2\" wbxsid=\"I\" wbxsversion=\"V\"/>\n"
             "<file source=\"s.js\" destination=\"d\" systemfile=\"maybe\" shared=\"yes\" "
             "file-type=\"odd\" isemptyfolder=\"1\"/>\n")},
      {"names in other cases",
       Files("<FILE SOURCE=\"u.js\" Destination=\"$loomwright/U\" File-Type=\"Ordinary\" "
             "XML:LANG=\"de\" MinVersion=\"3\"/>\n")},
      {"names beyond ASCII",
       Files("<f\u0130le source=\"i.js\" destination=\"d\"/>\n"
             "<file s\u0130te=\"x\" source=\"k.js\" \u212Aind=\"y\" destination=\"d\"/>\n")},
      {"unknown and long names", Files("<file source=\"a.js\" destination=\"d\" colour=\"red\" " +
                                       longName + "=\"1\"/>\n<" + longName + " source=\"z\"/>\n")},
      {"an attribute twice", Files("<file source=\"a.js\" source=\"b.js\" destination=\"d\"/>\n")},
      {"source and name both given",
       Files("<file source=\"a.js\" name=\"b.js\" destination=\"d\" location=\"e\"/>\n")},
      {"entities and escapes",
       Files("<file source=\"a&amp;b.js\" destination=\"&lt;x&gt;&#x41;&apos;&quot;\"/>\n"
             "<file source=\"it's.js\" destination=\"R&D\"/>\n"
             "<file source=\"p+<q.js\" destination=\"<%= x %>\"/>\n")},
      {"non-ASCII values",
       Files("<file source=\"caf\u00e9/\u00e9t\u00e9.js\" destination=\"$loomwright/\u65e5\"/>\n"
             "<file source=\"cafe\u0301.js\" destination=\"\U0001F600\"/>\n")},
      {"sources to normalise", Files("<file source=\"/a//b/\" destination=\"d\"/>\n"
                                     "<file source=\"x\\y\u00a5z:w\" destination=\"d\"/>\n"
                                     "<file source=\"../up.js\" destination=\"d\"/>\n")},
      {"a very long value", Files("<file source=\"" + longValue + "\" destination=\"" + longValue +
                                  "/d\" win-extension=\"" + longValue + "\"/>\n")},
      {"CR LF line ends", Files("<file source=\"a.js\"\r\n      destination=\"d\"/>\r\n"
                                "<file source=\"b.js\" destination=\"e\"/>\r\n")},
      {"CR line ends",
       Files("<file source=\"a.js\"\r destination=\"d\"/>\r<file\rsource=\"b\"/>\r")},
      {"a UTF-16 mark", Utf16Marked(Files("<file source=\"a.js\" destination=\"d\"/>\n"))},
      {"folders of the package",
       Files("<file source=\"dir\" destination=\"$loomwright/D\" file-type=\"ordinary\"/>\n"
             "<file source=\"dir/sub/b.js\" destination=\"$loomwright/B\"/>\n"
             "<file source=\"dir/sub/c.js\" destination=\"$loomwright/B\"/>\n"
             "<file source=\"dir/sub/nothere.js\" destination=\"$loomwright/B\"/>\n"
             "<file source=\"dir/sub\" destination=\"$loomwright/S\"/>\n"
             "<file source=\"DIR/SUB/B.JS\" destination=\"$loomwright/B\"/>\n"
             "<file source=\"nowhere/x.js\" destination=\"$loomwright/N\"/>\n"),
       {"dir/a.js", "dir/sub/b.js", "dir/sub/c.js", "dir/empty/", "dir/sub/deeper/d.js"}},
      {"a UTF-8 mark",
       "\xEF\xBB\xBF" + Files("<file source=\"\xC3\xA9.js\" destination=\"d\"/>\n")},
      {"the word dynamic",
       Files("<file source=\"a.js\" destination=\"d\" dynamic />\n"
             "<file dynamic source=\"dynamic.js\" destination=\"dynamic\"/>\n")},
      {"a broken empty tag end", Files("<file source=\"a.js\" destination=\"d\" / >\n")},
      {"a broken empty tag end after an escape",
       Files("<file source=\"a.js\" destination=\"R&D\" / >\n")},
      {"text of the known elements",
       Root("<description resid=\"r\" href=\"h\" odd=\"o\">\n  A &amp; B\n  C\n</description>\n"
            "<ui-access resid=\"u\"><![CDATA[line one\nline two]]></ui-access>\n"
            "<license-agreement>\n<![CDATA[\n  terms  \n]]>\n</license-agreement>\n"
            "<defaultLanguage> en </defaultLanguage>\n"
            "<author name=\"Ann\" author_resid=\"a\" extra=\"e\"/>\n")},
      {"elements where they do not belong",
       Root("<file source=\"outside.js\" destination=\"d\"/>\n"
            "<files><description>inner</description>\n<file source=\"in.js\" destination=\"d\">"
            "<extra a=\"1\">t</extra></file>\n<quillory-extension name=\"deep\"/></files>\n"
            "<token name=\"t\"/>\n<product name=\"p\"/>\n<signature name=\"s\"/>\n")},
      {"tokens, products, update and signatures",
       Root(
           "<file-tokens><TOKEN name=\"T\" prompt=\"P\" default=\"D\" definition=\"F\" x=\"1\"/>"
           "</file-tokens>\n<products><Product name=\"Loomwright\" version=\"11\" "
           "primary=\"true\" bit=\"64\" platform=\"mac\" odd=\"1\"/></products>\n"
           "<update url=\"http://example.com/u\" method=\"auto\" x=\"2\"/>\n"
           "<signatures><signature name=\"S\" signed=\"true\" publisher=\"Pub\"/></signatures>\n")},
      {"comments and unknown elements",
       Root("<!-- a comment -->\n<comment>kept</comment>\n<Comment>also</Comment>\n"
            "<extra a=\"1\" B=\"2\">text <b>bold</b> tail</extra>\n")},
      {"a root in another case and a legacy root",
       kDecl + "<Quillory-Package name=\"L\" version=\"2\" Type=\"Command\" odd=\"1\">\n"
               "<FILES xml:lang=\"it\" default-file-type=\"plugin\">\n<File source=\"a\" "
               "destination=\"b\"/>\n</FILES>\n</Quillory-Package>\n"},
      {"a CDATA section across lines in an entry's text",
       Files("<file source=\"a.js\" destination=\"d\"><![CDATA[ one\n two < & ' \n]]></file>\n")},
  };
}

// Every field of the load as text, the package's folder (colon and POSIX
// path) shown as "PKG".
std::string Outcome(int result, const CZorbExtension& e, const CZorbTypedList<CZorbString>& errors,
                    const CZorbTypedList<CZorbString>& warnings,
                    const std::vector<std::u16string>& package) {
  // Result line first, then exttest::Describe's dump of every field, then one prefixed line per
  // error and per warning, in list order.
  std::u16string text = u"result=" + exttest::Num(result) + u"\n" + exttest::Describe(e);
  for (const std::u16string& error : exttest::Texts(errors)) text += u"error=" + error + u"\n";
  for (const std::u16string& warning : exttest::Texts(warnings))
    text += u"warning=" + warning + u"\n";
  // The colon form is replaced first, then the POSIX form. Searching resumes at the spot that now
  // holds "PKG", so every later occurrence is still found: "/p/a /p/b" with form "/p/" becomes
  // "PKGa PKGb".
  for (const std::u16string& form : package)
    for (size_t at = text.find(form); at != std::u16string::npos; at = text.find(form, at))
      text.replace(at, form.size(), u"PKG");
  // CR becomes LF after the lossy conversion, so a value that kept a CR compares with the golden
  // text, which Golden rebuilt with LF only.
  std::string out = ToUtf8Lossy(FromU16(text));
  for (char& ch : out)
    if (ch == '\r') ch = '\n';
  return out;
}

// The golden file: "== name" lines, each followed by what that case loads to.
std::map<std::string, std::string> Golden() {
  // Case name to expected text, filled line by line.
  std::map<std::string, std::string> cases;
  const std::string text = exttest::ReadFixture("golden/reader-cases.txt");
  // Null until the first header, so any lines before it are dropped.
  std::string* current = nullptr;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without an LF still counts; then at = end + 1 passes the size and the loop ends.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // rfind at 0 is a prefix test: "== plain entries" opens the entry "plain entries". Every other
    // line, blank ones included, is appended with its LF, so the expected text must match Outcome
    // byte for byte.
    if (line.rfind("== ", 0) == 0)
      current = &cases[line.substr(3)];
    else if (current)
      *current += line + "\n";
    at = end + 1;
  }
  return cases;
}

// Adds nothing to KxiTest; errors, warnings, sandbox and LoadText all come from it.
class KxiReaderCases : public KxiTest {};

TEST_F(KxiReaderCases, LoadAsTheyAlwaysHave) {
  const std::map<std::string, std::string> golden = Golden();
  // Both spellings of the package folder that may appear in messages: the colon form from
  // Colon("") and the POSIX path, copied unit by unit.
  const std::string posix = sandbox.posix(kPackage);
  const std::vector<std::u16string> package = {ToU16(Colon("")),
                                               std::u16string(posix.begin(), posix.end())};
  for (const ReaderCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // An item ending in "/" becomes a folder, so "dir/empty/" makes an empty folder. Any other
    // item becomes a file holding "x".
    for (const std::string& item : c.items) {
      if (item.back() == '/')
        sandbox.makeFolder(kPackage + item);
      else
        sandbox.writeFile(kPackage + item, "x");
    }
    CZorbExtension e;
    // errors and warnings are fixture members that LoadText fills, and they are read right after,
    // before the next case loads.
    const int result = LoadText(e, c.text);
    const auto expected = golden.find(c.name);
    // A case missing from the golden file stops the whole test rather than comparing against
    // nothing.
    ASSERT_NE(expected, golden.end());
    EXPECT_EQ(Outcome(result, e, errors, warnings, package), expected->second);
  }
}

TEST(BrokenEmptyTagEnd, FoundWhereverItStandsInALine) {
  // Each ending at every place of lines of several lengths (the test looks
  // at several units at once), among units that only resemble it.
  struct Ending {
    std::u16string text;
    bool broken;
  };
  // Only "/ >" counts as broken. "/>" and " >" are proper ends, "/  >" has two spaces, and the
  // last two only resemble the ending.
  const std::vector<Ending> endings = {
      {u"/ >", true},   {u"/>", false},       {u" >", false},
      {u"/  >", false}, {u"/ \u013E", false}, {u"\u3E2F \u3E3E", false},
  };
  for (const Ending& ending : endings) {
    // before runs from 0 to 8 and after from 0 to 5. With "/ >", before 2 and after 1, the line is
    // ">>/ >x". A run of '>' units alone must never be taken for the ending.
    for (size_t before = 0; before < 9; ++before) {
      for (size_t after = 0; after < 6; ++after) {
        const std::u16string line =
            std::u16string(before, u'>') + ending.text + std::u16string(after, u'x');
        SCOPED_TRACE(testing::Message() << before << " " << after);
        // The longest line is 8 + 4 + 5 = 17 units, well within int32_t.
        EXPECT_EQ(kxi::HasBrokenEmptyTagEnd(line.data(), static_cast<int32_t>(line.size())),
                  ending.broken);
      }
    }
  }
  // A null pointer with a non-zero length is expected to answer false.
  EXPECT_FALSE(kxi::HasBrokenEmptyTagEnd(nullptr, 3));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

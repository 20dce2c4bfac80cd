/*
 * Checks that CZorbGenericXmlFile gives back the bytes it read when nothing changed, and lays its
 * tree out in a fixed form once its own writer writes it. Each test loads text through the
 * fixture's helpers, edits the node tree directly through m_children, m_text and m_tag, and
 * compares the saved or laid-out strings. A failed load or failed save must leave the file on disk
 * untouched and the object empty. Clones and new toolbar files are checked for a kept path and a
 * template that loads and stays stable.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "config/CZorbGenericXmlFile.h"
#include "config/CZorbToolbarConfigChanges.h"
#include "config/tests/ConfigTestFiles.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/TextEncodings.h"

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::Colon;

// Binds the shared XmlFileTest fixture to the generic file type. The two names are its default
// files; some tests pass a file name of their own instead.
class GenericFileTest : public configtest::XmlFileTest<CZorbGenericXmlFile> {
 protected:
  GenericFileTest() : XmlFileTest("in.xml", "out.xml") {}
};

// The encoding mark, put before the declaration only in the save-failure test, where the host's
// bytes must survive untouched.
const std::string kMark = "\xEF\xBB\xBF";
// Put before most bodies; its encoding attribute is what makes the loaded file report UTF-8 in the
// encoding test.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Each case is checked four ways: an unchanged round trip, the laid-out form, a round trip of that
// form, and a reload that lays out the same again.
TEST_F(GenericFileTest, WritesTheTreeBackWithItsMarkup) {
  // The host's file has line feeds and no mark: so has the file written,
  // and a save without changes gives its bytes back. The writer lays the
  // tree out as expected (so are new and changed nodes written).
  struct Case {
    const char* name;
    std::string body;      // after the declaration line
    std::string expected;  // laid out, after the declaration line
  } cases[] = {
      {"a comment element stays an element, dashes and all", "<r><comment>a -- b & c</comment></r>",
       "<r>\n\t<comment>a -- b & c</comment>\n</r>\n"},
      {"a comment", "<r>\n<!--   spaced   -->\n</r>", "<r>\n\t<!-- spaced -->\n</r>\n"},
      {"a double quote in a value becomes an apostrophe", "<r a='say \"hi\"'/>",
       "<r a=\"say 'hi'\"/>\n"},
      {"entity references and bare characters stay as they are",
       "<r a=\"x &lt; y &amp; it's &gt; >\">1 &lt; 2 & 3 &amp; 4 don't</r>",
       "<r a=\"x &lt; y &amp; it's &gt; >\">1 &lt; 2 & 3 &amp; 4 don't</r>\n"},
      {"text over several lines keeps its line break", "<r><t>line one\n     line two</t></r>",
       "<r>\n\t<t>line one\nline two</t>\n</r>\n"},
      {"text is trimmed, CDATA keeps its white space and its entities",
       "<r>\n<t>   padded   </t>\n<c><![CDATA[  a < b &amp;&amp; c &apos;d&apos;  ]]></c>\n</r>",
       "<r>\n\t<t>padded</t>\n\t<c>\n\t\t<![CDATA[  a < b &amp;&amp; c &apos;d&apos;  "
       "]]>\n\t</c>\n</r>\n"},
      {"an element with only white space keeps its end tag", "<r><a></a><b> </b></r>",
       "<r>\n\t<a></a>\n\t<b>\n\t</b>\n</r>\n"},
      {"empty elements keep the form they were read in",
       "<r><a/><b /><c\t/><d x=\"1\"/><e x=\"1\" /><f></f><g x=\"1\"></g></r>",
       "<r>\n\t<a/>\n\t<b />\n\t<c />\n\t<d x=\"1\"/>\n\t<e x=\"1\" />\n\t<f></f>\n"
       "\t<g x=\"1\"></g>\n</r>\n"},
      {"a declaration in pieces is one markup node, as written",
       "<!DOCTYPE toolbarset SYSTEM \"-//Q//T 5.0\">\n<toolbarset/>",
       "<!DOCTYPE toolbarset SYSTEM \"-//Q//T 5.0\">\n<toolbarset/>\n"},
      {"a declaration with an internal subset is one markup node",
       "<!DOCTYPE r [\n<!ENTITY e \"a > b\">\n]>\n<r/>",
       "<!DOCTYPE r [\n<!ENTITY e \"a > b\">\n]>\n<r/>\n"},
      {"processing instructions and comments outside the root",
       "<?pi data & more?>\n<!-- before & after -->\n<r/>\n<!-- after -->",
       "<?pi data & more?>\n<!-- before & after -->\n<r/>\n<!-- after -->\n"},
      {"single-quoted attributes", "<r a='1' b='two words'/>", "<r a=\"1\" b=\"two words\"/>\n"},
  };
  for (const Case& c : cases) {
    // Line feeds and no mark, as in the host's files, so a save without changes must give these
    // exact bytes back.
    const std::string source = kDecl + "\n" + c.body + "\n";
    EXPECT_EQ(RoundTrip(source), source) << c.name;
    CZorbGenericXmlFile file;
    ASSERT_EQ(LoadText(file, source), 0) << c.name;
    // For example, "<r><a></a><b> </b></r>" becomes tab-indented children, and b, holding only
    // white space, gets its end tag on a line of its own.
    const std::string laidOut = LaidOut(file);
    EXPECT_EQ(laidOut, kDecl + "\n" + c.expected) << c.name;
    EXPECT_EQ(RoundTrip(laidOut), laidOut) << c.name << ": once written, the file is stable";
    CZorbGenericXmlFile again;
    ASSERT_EQ(LoadText(again, laidOut), 0) << c.name;
    EXPECT_EQ(LaidOut(again), laidOut) << c.name << ": and reads as the same tree";
  }
}

// The first empty element in document order decides the form: in "<r><b /><a/></r>" b comes first,
// so the new element is written "<n />".
TEST_F(GenericFileTest, NewEmptyElementsTakeTheFormOfTheFilesFirstOne) {
  struct Case {
    const char* name;
    std::string body;
    const char* added;  // what an element the file did not hold is written as
  } cases[] = {
      {"without a space", "<r><a/><b /></r>", "<n/>"},
      {"with a space", "<r><b /><a/></r>", "<n />"},
      {"a pair of tags is not an empty-element form", "<r><c></c><a/></r>", "<n/>"},
      {"no empty element: the writer's own form", "<r><c>text</c></r>", "<n />"},
  };
  for (const Case& c : cases) {
    CZorbGenericXmlFile file;
    ASSERT_EQ(LoadText(file, kDecl + "\n" + c.body + "\n"), 0) << c.name;
    // The declaration is held apart from the children, so the root element is the file's first
    // child.
    CZorbXmlObject* root = file.m_children.front();
    root->m_children.push_back(new CZorbXmlObject(u"n"));
    const std::string saved = SaveText(file);
    // Finding the form right before "</r>" shows the new element was written last and in the
    // expected form.
    EXPECT_NE(saved.find(std::string(c.added) + "</r>"), std::string::npos) << c.name << saved;
    EXPECT_EQ(RoundTrip(saved), saved) << c.name << ": once written, the file is stable";
  }
}

// A comment node's text has each "--" written as "- -" so the saved file parses again, while a
// comment element's text keeps its dashes.
TEST_F(GenericFileTest, CommentsThatChangesBringAreWrittenSoTheFileLoadsAgain) {
  CZorbGenericXmlFile file;
  ASSERT_EQ(LoadText(file, kDecl + "\n<r>\n<comment>host -- own</comment>\n</r>\n"), 0);
  CZorbXmlObject* root = file.m_children.front();
  root->m_children.push_back(new CZorbXmlComment(u"ext -- note--"));
  // Clones the host's comment element, the root's first child; the copy must still be written as
  // an element, not as a comment.
  root->m_children.push_back(file.m_children.front()->m_children.front()->Clone());
  const std::string saved = SaveText(file);
  EXPECT_EQ(saved, kDecl +
                       "\n<r>\n<comment>host -- own</comment>\n<!-- ext - - note- - -->\n"
                       "<comment>host -- own</comment>\n</r>\n")
      << "a copy of a comment element is one too";
  EXPECT_EQ(LaidOut(file),
            kDecl +
                "\n<r>\n\t<comment>host -- own</comment>\n\t<!-- ext - - note- - -->\n"
                "\t<comment>host -- own</comment>\n</r>\n");
  CZorbGenericXmlFile again;
  // Would fail if the dashes had been written as they stand.
  EXPECT_EQ(LoadText(again, saved), 0);
}

// The declaration names UTF-8, so the label's bytes must come back as read rather than being
// converted to the default encoding.
TEST_F(GenericFileTest, KeepsTheDeclarationAndTheEncodingItWasReadIn) {
  // Written in the default text encoding, the Japanese label would be lost.
  const std::string body = "<toolbar label=\"\xE6\x97\xA5\xE6\x9C\xAC\" />\n";
  const std::string saved = RoundTrip(kDecl + "\n" + body);
  EXPECT_EQ(saved, kDecl + "\n" + body);

  CZorbGenericXmlFile file;
  ASSERT_EQ(LoadText(file, kDecl + "\n" + body), 0);
  EXPECT_EQ(file.m_encoding, CZorbUnicodeConverter::kUTF8);
  EXPECT_EQ(file.m_xmlDecl, CString(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"));

  // Without a declaration or a mark the file stays in the default encoding.
  CZorbGenericXmlFile plain;
  ASSERT_EQ(LoadText(plain, "<r a=\"caf\x8E\"/>\n"), 0);
  const std::string out = SaveText(plain);
  // Only when the default encoding is MacRoman is the exact byte checked; otherwise the output is
  // compared with itself, so only the load and the save are tested.
  EXPECT_EQ(out, platform::encoding::kMacRoman == CZorbUnicodeConverter::GetDefaultEncoding()
                     ? std::string("<r a=\"caf\x8E\"/>\n")
                     : out);
}

TEST_F(GenericFileTest, AFileThatDoesNotParseIsNotLoadedAndNeverSaved) {
  const std::string broken = kDecl + "\n<r>\n<open>\n</r>\n";
  CZorbGenericXmlFile file;
  // The unclosed "<open>" makes the load fail with a nonzero result.
  EXPECT_NE(LoadText(file, broken, "Broken.xml"), 0);
  EXPECT_TRUE(file.m_children.empty());
  // A file whose load failed refuses to save, so the broken file on disk keeps its bytes.
  EXPECT_EQ(file.Save(Colon(dir / "Broken.xml").c_str()), -1);
  EXPECT_EQ(TempDir::read(dir / "Broken.xml"), broken);

  // A missing file also gives -1 and leaves no children behind.
  EXPECT_EQ(file.Load(Colon(dir / "missing.xml").c_str(), nullptr), -1);
  EXPECT_TRUE(file.m_children.empty());
  // The same object loads afterwards; with no declaration read, none is written.
  EXPECT_EQ(LoadText(file, "<r/>\n", "good.xml"), 0);
  EXPECT_EQ(SaveText(file), "<r/>\n");
}

TEST_F(GenericFileTest, APartialDeclarationStaysWithItsOwnFile) {
  // Expat stops inside the document-type declaration; its pieces must not
  // turn up in the next file read.
  CZorbGenericXmlFile broken;
  // The text stops inside the document-type line, so the load fails.
  EXPECT_NE(LoadText(broken, "<!DOCTYPE toolbarset SYSTEM \"x\"\n", "a.xml"), 0);
  CZorbGenericXmlFile good;
  ASSERT_EQ(LoadText(good, "<!DOCTYPE other SYSTEM \"y\">\n<other/>\n", "b.xml"), 0);
  // Only this file's own declaration may appear here, none of the pieces from the failed file.
  EXPECT_EQ(SaveText(good), "<!DOCTYPE other SYSTEM \"y\">\n<other/>\n");
}

TEST_F(GenericFileTest, SaveFailureIsReportedAndLeavesTheFileAsItWas) {
  // Mark, declaration and carriage returns, so any partial rewrite would show in the bytes
  // compared below.
  const std::string original = kMark + kDecl + "\r<r />\r";
  CZorbGenericXmlFile file;
  ASSERT_EQ(LoadText(file, original, "toolbars.xml"), 0);
  file.m_children.push_back(new CZorbXmlObject(u"added"));
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  // Writes to any path containing "toolbars" fail with EIO while `use` is in scope, which is until
  // the end of the test.
  fs.failPath("toolbars", EIO, platform::kFsWrite);
  // The added element makes a rewrite necessary; its failure gives -1 and leaves the original
  // bytes.
  EXPECT_EQ(file.Save(Colon(dir / "toolbars.xml").c_str()), -1);
  EXPECT_EQ(TempDir::read(dir / "toolbars.xml"), original);
}

TEST_F(GenericFileTest, CloneIsDeepAndKeepsThePath) {
  CZorbGenericXmlFile file;
  ASSERT_EQ(LoadText(file, kDecl + "\n<r><a x=\"1\"><b/></a></r>\n"), 0);
  std::unique_ptr<CZorbXmlObject> clone(file.Clone());
  auto* copy = dynamic_cast<CZorbGenericXmlFile*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_path, file.m_path);
  // The copy's stack of open elements holds only the copy itself, not the file it was cloned from.
  EXPECT_EQ(copy->m_openElements.size(), 1u);
  EXPECT_EQ(copy->m_openElements.front(), copy);
  // Saved under different names, the copy and the file give the same text.
  EXPECT_EQ(SaveText(*copy, "copy.xml"), SaveText(file, "orig.xml"));
}

// An element's text, made of the pieces the parser hands over, and its tag
// hold just their text once read; growing them keeps them whole.
TEST_F(GenericFileTest, TextsReadFromTheFileGrowWhole) {
  CZorbGenericXmlFile file;
  ASSERT_EQ(LoadText(file, kDecl + "\n<r>\n<item a=\"1\">one &amp; two\nthree</item>\n"
                                   "<code><![CDATA[x < y]]></code>\n</r>\n"),
            0);
  CZorbXmlObject* item = file.FindTag(u"item");
  CZorbXmlObject* code = file.FindTag(u"code");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(code, nullptr);
  // The text keeps the entity reference as read and its line break: "&amp;" is not turned back
  // into "&".
  EXPECT_EQ(item->m_text, u"one &amp; two\nthree");
  EXPECT_EQ(code->m_text, u"x < y");
  item->m_text += u'!';
  item->m_text.Insert(u"[", 0, 0);
  // "x < y" becomes "x z < y": the piece goes in after the first unit.
  code->m_text.Insert(u" z", 0, 1);
  item->m_tag.Append(u"s");
  EXPECT_EQ(item->m_text, u"[one &amp; two\nthree!");
  EXPECT_EQ(code->m_text, u"x z < y");
  // The tag grows from "item" to "items", and the writer uses the new tag in both the start and
  // the end tag.
  EXPECT_EQ(item->m_tag, u"items");
  const std::string laidOut = LaidOut(file);
  EXPECT_NE(laidOut.find("<items a=\"1\">[one &amp; two\nthree!</items>"), std::string::npos)
      << laidOut;
  EXPECT_NE(laidOut.find("<![CDATA[x z < y]]>"), std::string::npos) << laidOut;
}

TEST_F(GenericFileTest, NewToolbarFileHoldsTheTemplate) {
  CZorbToolbarConfigChanges set;
  // With true the file object starts empty; with false it holds the template checked below.
  std::unique_ptr<CZorbXmlFile> existing(set.CreateConfigFile(true));
  EXPECT_TRUE(existing->m_children.empty());
  std::unique_ptr<CZorbXmlFile> created(set.CreateConfigFile(false));
  auto* file = dynamic_cast<CZorbGenericXmlFile*>(created.get());
  ASSERT_NE(file, nullptr);
  // Written to "toolbars.xml" under the test folder, so the same path can be loaded again below.
  const std::string saved = SaveText(*file, "toolbars.xml");
  // A file the program makes has its own form: carriage returns (and the
  // mark of its encoding, the default one here, which has none).
  const std::string expected =
      "<?xml version=\"1.0\"?>\r<!DOCTYPE toolbarset SYSTEM "
      "\"-//Quillory//LWExtension toolbar 5.0\">\r<toolbarset />\r";
  EXPECT_EQ(saved, expected);
  // Read back, the template gives a file that loads and stays stable.
  CZorbGenericXmlFile reread;
  ASSERT_EQ(reread.Load(Colon(dir / "toolbars.xml").c_str(), nullptr), 0);
  const std::string again = SaveText(reread, "again.xml");
  // The reloaded template, once written, must round-trip unchanged.
  EXPECT_EQ(RoundTrip(again), again);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

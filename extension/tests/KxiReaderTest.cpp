/*
 * Tests the description reader through the KxiTest fixture, which writes text into the package
 * folder of a sandbox, loads it, and collects errors and warnings. ChildrenOf, Attribute and Find
 * inspect the parsed object tree, and Place pulls the line, or line and column, out of a
 * not-well-formed message. The tests cover finding the root and reading the identity, attribute
 * keywords and type codes, and the per-line pass that escapes text and turns a bare dynamic into
 * an attribute. They also cover break-off and nesting errors, the checks after reading, change-set
 * lists, and size limits, including files that change while read through a fault-injecting file
 * system. Last comes the expansion of folder entries against files on disk.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/CZorbConfigChanges.h"
#include "config/CZorbFTPExtensionMapChangeInsert.h"
#include "config/CZorbHelpChanges.h"
#include "config/CZorbMasterConfigChanges.h"
#include "config/CZorbMenuChangeInsert.h"
#include "config/CZorbMenuChangeRemove.h"
#include "config/CZorbSourceFormatChangeElementInsert.h"
#include "config/CZorbToolbarConfigChanges.h"
#include "config/CZorbToolbarItemChangeInsert.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/CZorbExtensionToken.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "extension/KxiFormat.h"
#include "extension/tests/KxiTestSupport.h"
#include "platform/os/FaultInjectingFileSystem.h"

namespace {
namespace PLEXAR_UNITY_ID {

using exttest::KxiTest;
using exttest::Texts;
using exttest::U;

// Looks at direct children only, in document order, and keeps those whose dynamic_cast to T
// succeeds. With T = CZorbXmlObject, subclasses such as comments count too.
template <class T>
std::vector<const T*> ChildrenOf(const CZorbXmlObject& node) {
  std::vector<const T*> out;
  for (const CZorbXmlObject* child : node.m_children)
    if (const auto* typed = dynamic_cast<const T*>(child)) out.push_back(typed);
  return out;
}

// "<absent>" marks an attribute that GetAttribute did not find, so it differs from an empty value.
std::u16string Attribute(const CZorbXmlObject& node, const char16_t* name) {
  CString value;
  if (!node.GetAttribute(name, value)) return u"<absent>";
  return U(value);
}

// The first generic child with the tag, searched depth first.
const CZorbXmlObject* Find(const CZorbXmlObject& node, const char16_t* tag) {
  return node.FindTag(tag);
}

class KxiReader : public KxiTest {
 protected:
  // The place a not-well-formed error gives ("line", or "line|column"),
  // once it is checked to name the file on disk and a reason; empty
  // otherwise.
  std::u16string Place(const std::u16string& error, const std::string& file = "test.kxi",
                       bool withColumn = false) const {
    // The expected first field is the fixed words followed by the file's POSIX path in the
    // sandbox. The whole message must be head|reason|line|column.
    const std::string posix = sandbox.posix(kPackage + file);
    const std::u16string head = u"not well-formed " + std::u16string(posix.begin(), posix.end());
    std::vector<std::u16string> fields;
    // Splits on every '|': "h|r|5|3" gives h, r, 5 and 3. The last field is taken with npos as the
    // count, so it runs to the end.
    for (size_t at = 0;;) {
      const size_t bar = error.find(u'|', at);
      fields.push_back(error.substr(at, bar == std::u16string::npos ? bar : bar - at));
      if (bar == std::u16string::npos) break;
      at = bar + 1;
    }
    // Another file, an empty reason or another field count gives an empty result, which matches no
    // expected place, so a wrong message fails the comparison.
    if (fields.size() != 4 || fields[0] != head || fields[1].empty()) return u"";
    return withColumn ? fields[2] + u"|" + fields[3] : fields[2];
  }
};

TEST_F(KxiReader, RootsAndWhatIsNotADescription) {
  struct RootCase {
    const char* name;
    std::string text;
    int result;
  };
  // 0 means the description loaded, -1 an empty or missing file, and -2 a document whose first
  // element is not the root. Capitals in the root name are accepted, but a longer name or a nested
  // root is not.
  const std::vector<RootCase> cases = {
      {"minimal root", exttest::ReadFixture("minimal.kxi"), 0},
      {"legacy root", exttest::ReadFixture("legacy-root.kxi"), 0},
      {"root in another case", "<Quillory-Extension name=\"x\" version=\"1\"/>", 0},
      {"another root", "<quillory-extensions name=\"x\"/>", -2},
      {"the root one level down", "<w><quillory-extension name=\"x\"/></w>", -2},
      {"an empty file", "", -1},
      {"only blank lines", "\n  \n\t\n", -2},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtension e;
    EXPECT_EQ(LoadText(e, c.text), c.result);
  }
  // A file that is not there still leaves the path asked for in m_path.
  CZorbExtension missing;
  EXPECT_EQ(Load(missing, Colon("missing.kxi")), -1);
  EXPECT_EQ(U(missing.m_path), U(Colon("missing.kxi")));
}

TEST_F(KxiReader, IdentityOfALongDescriptionIsTheWholeDocumentsAnswer) {
  // Lines enough to reach well past the part an identity parses first.
  const auto lines = [](const std::string& line, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += line + "\n";
    return out;
  };
  // Every repeated line is longer than 8 units (the shortest, "<!-- n -->" with its LF, has 11),
  // so many lines reach well past kIdentityHeadUnits.
  const size_t many = CZorbExtension::kIdentityHeadUnits / 8;
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string root = "<quillory-extension name=\"Big\" version=\"1.2\" id=\"i\">\n";
  const std::string files =
      lines("<files>", 1) + lines("<file source=\"a.htm\" destination=\"$loomwright/A\" />", many);
  std::string longTag = "<quillory-extension name=\"Wide\"\n";
  // The root start tag alone runs over many lines of attributes, so its version comes after the
  // first part ends.
  for (size_t i = 0; i < many; ++i) longTag += "  a" + std::to_string(i) + "=\"0123456789\"\n";
  longTag += "  version=\"3.4\">\n";
  struct IdentityCase {
    const char* name;
    std::string text;
    int result;
    const char16_t* shown;
    const char16_t* version;
  };
  // The identity reflects the whole document. A "/ >" far below fails the read with -1 and leaves
  // name and version empty. Markup broken below the root still gives 0 with the root's values. A
  // long comment before the root is passed over, but an unclosed one, or another element first,
  // gives -2.
  const std::vector<IdentityCase> cases = {
      {"the root first", decl + root + files + "</files></quillory-extension>\n", 0, u"Big",
       u"1.2"},
      {"a broken end tag far below", decl + root + files + "<a / >\n</files></quillory-extension>",
       -1, u"", u""},
      {"markup broken far below", decl + root + files + "<files <file\n", 0, u"Big", u"1.2"},
      {"a long comment before the root", decl + lines("<!-- note -->", many) + root, 0, u"Big",
       u"1.2"},
      {"a root tag across the first part", decl + longTag + "</quillory-extension>", 0, u"Wide",
       u"3.4"},
      {"another element after a long comment", decl + lines("<!-- n -->", many) + "<other/>", -2,
       u"", u""},
      {"a comment left open", decl + "<!--\n" + lines("text text text", many) + root, -2, u"", u""},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtension::Identity identity;
    // ReadIdentity takes the path Put wrote, not an extension object.
    ASSERT_EQ(CZorbExtension::ReadIdentity(Put(c.text), identity), c.result);
    EXPECT_EQ(U(identity.name), c.shown);
    EXPECT_EQ(U(identity.version), c.version);
  }
}

TEST_F(KxiReader, MinimalRootKeepsTheDefaults) {
  // The values below are those a root gives when it sets nothing else: files shown, enable-all on,
  // plug-in manager and package type 2, type 0, and nothing collected.
  CZorbExtension e;
  ASSERT_EQ(Load(e, PutFixture("minimal.kxi")), 0);
  EXPECT_EQ(U(e.m_name), u"Tiny");
  EXPECT_EQ(U(e.m_version), u"1.0.0");
  EXPECT_EQ(U(e.m_xmlDecl), u"");
  EXPECT_TRUE(e.m_showFiles);
  EXPECT_TRUE(e.m_enabledForEnableAll);
  EXPECT_EQ(e.m_pluginManagerType, 2);
  EXPECT_EQ(e.m_packageType, 2);
  EXPECT_EQ(e.m_type, 0);
  EXPECT_FALSE(e.m_filesForDefaultLanguage);
  EXPECT_TRUE(e.m_products.m_children.empty());
  EXPECT_TRUE(e.m_configChanges.empty());
  EXPECT_TRUE(e.m_openElements.empty());
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(warnings.empty());
}

TEST_F(KxiReader, LegacyRootReadsLikeTheNewOneAndIsWrittenAsIt) {
  CZorbExtension e;
  ASSERT_EQ(Load(e, PutFixture("legacy-root.kxi")), 0);
  EXPECT_EQ(U(e.m_name), u"Old Timer");
  EXPECT_EQ(U(e.m_id), u"com.example.old");
  EXPECT_EQ(e.m_type, 1);
  EXPECT_EQ(U(e.m_typeText), u"Command");
  EXPECT_EQ(U(e.m_description), u"Written for an old host.");
  ASSERT_EQ(ChildrenOf<CZorbExtensionFile>(e.m_files).size(), 1u);
  // The declaration line is kept word for word from the file, encoding included.
  EXPECT_EQ(U(e.m_xmlDecl), u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");

  CString written;
  // Writing uses the current root name whatever was read.
  e.BuildXml(0, written);
  const std::u16string text = U(written);
  EXPECT_EQ(text.find(u"quillory-package"), std::u16string::npos);
  // rfind at 0 is a prefix test: the written text starts with the kept declaration, then a CR,
  // then the current root.
  EXPECT_EQ(text.rfind(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r<quillory-extension", 0),
            0u);
  EXPECT_NE(text.find(u"</quillory-extension>\r"), std::u16string::npos);
}

TEST_F(KxiReader, TypeTable) {
  // Every spelling of the table gives its own code, also through a
  // document and in any letter case; the text is kept as written.
  for (size_t i = 0; i < kxi::kTypeTableSize; ++i) {
    const kxi::TypeSpelling& row = kxi::kTypeTable[i];
    // Only a to z are raised, and other units stay as they are, so each row is checked as written
    // and in capitals.
    CString upper(row.text);
    for (int32_t k = 0; k < upper.GetLength(); ++k)
      if (upper.GetAt(k) >= u'a' && upper.GetAt(k) <= u'z')
        upper.SetAt(k, static_cast<char16_t>(upper.GetAt(k) - u'a' + u'A'));
    // On failure, the length of the row's text is streamed to tell the rows apart.
    EXPECT_EQ(kxi::TypeCode(CString(row.text)), row.code) << U(CString(row.text)).size();
    EXPECT_EQ(kxi::TypeCode(upper), row.code);
  }
  struct TypeCase {
    const char16_t* text;
    int32_t code;
  };
  // Both "propertyInspector" and "PROPERTY INSPECTOR" give 9. An unknown word, empty text or a
  // leading space gives 0 without an error, so the text is not trimmed. m_typeText keeps the text
  // exactly as written.
  const std::vector<TypeCase> cases = {
      {u"command", 1},
      {u"Behavior", 3},
      {u"propertyInspector", 9},
      {u"PROPERTY INSPECTOR", 9},
      {u"3rd party tags", 13},
      {u"plugin", 14},
      {u"server model", 18},
      {u"Lumen Button Style", 21},
      {u"keyboardshortcuts", 32},
      {u"lumenlet", 51},
      {u"helpqmvpanel", 55},
      {u"LumenHelpBook", 64},
      {u"widget", 0},
      {u"", 0},
      {u" command", 0},
  };
  for (const TypeCase& c : cases) {
    const std::u16string text(c.text);
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    CZorbExtension e;
    // The type goes through a whole load here, not only TypeCode, so the reader's own lookup is
    // checked.
    ASSERT_EQ(LoadText(e, "<quillory-extension type=\"" + std::string(text.begin(), text.end()) +
                              "\" />"),
              0);
    EXPECT_EQ(e.m_type, c.code);
    EXPECT_EQ(U(e.m_typeText), text);
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(KxiReader, RootAttributes) {
  CZorbExtension e;
  ASSERT_EQ(
      LoadText(
          e,
          "<quillory-extension id=\"x.y\" name=\"N\" version=\"1.2.3\" ismultilingual=\"TRUE\"\n"
          "  name_resid=\"n\" icon=\"i.png\" requires-restart=\"true\" kxiversion=\"2.0\"\n"
          "  vornversion=\"5.0\" forcecheck=\"true\" force-quit=\"true\" locked=\"true\"\n"
          "  show-files=\"false\" pkgtype=\"YXP\" plugin-manager-type=\"all-users\"\n"
          "  enabled-for-enabled-all=\"FALSE\" time-stamp=\"2012-3-27-9-5-7\" />"),
      0);
  EXPECT_EQ(U(e.m_id), u"x.y");
  EXPECT_EQ(U(e.m_version), u"1.2.3");
  // "TRUE" in capitals counts as true.
  EXPECT_TRUE(e.m_multilingual);
  EXPECT_EQ(U(e.m_nameResId), u"n");
  EXPECT_EQ(U(e.m_icon), u"i.png");
  EXPECT_TRUE(e.m_requiresRestart);
  // Versions are filled out to three parts: "2.0" becomes "2.0.0" and "5.0" becomes "5.0.0", while
  // "1.2.3" stays.
  EXPECT_EQ(U(e.m_kxiVersion), u"2.0.0");
  EXPECT_EQ(U(e.m_plexoVersion), u"5.0.0");
  EXPECT_TRUE(e.m_forceCheck && e.m_forceQuit && e.m_locked);
  EXPECT_FALSE(e.m_showFiles);
  // pkgtype "YXP" gives 1 and clears m_writePackageType, and plugin-manager-type "all-users" gives
  // 0.
  EXPECT_EQ(e.m_packageType, 1);
  EXPECT_FALSE(e.m_writePackageType);
  EXPECT_EQ(e.m_pluginManagerType, 0);
  EXPECT_FALSE(e.m_enabledForEnableAll);
  EXPECT_EQ(U(e.m_timeStamp), u"2012-3-27-9-5-7");
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(warnings.empty());

  // Values outside the keywords.
  struct FlagCase {
    const char* attribute;
    const char* value;
    bool error;
    int expected;  // the field afterwards
  };
  // show-files "no" and ismultilingual "yes" are errors that leave 1 and 0. plugin-manager-type
  // "everyone" is an error that leaves 1, and "current-user" gives 1 quietly.
  // enabled-for-enabled-all takes "nope" without an error and keeps 1. pkgtype "zip" gives 0 and
  // "kxp" gives 2, both quietly.
  const std::vector<FlagCase> cases = {
      {"show-files", "no", true, 1},
      {"show-files", "true", false, 1},
      {"ismultilingual", "yes", true, 0},
      {"locked", "false", false, 0},
      {"plugin-manager-type", "current-user", false, 1},
      {"plugin-manager-type", "everyone", true, 1},
      {"enabled-for-enabled-all", "nope", false, 1},
      {"pkgtype", "zip", false, 0},
      {"pkgtype", "kxp", false, 2},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    CZorbExtension one;
    ASSERT_EQ(LoadText(one, std::string("<quillory-extension ") + c.attribute + "=\"" + c.value +
                                "\" />"),
              0);
    // Exactly one error when the value is refused and none otherwise.
    EXPECT_EQ(errors.size(), c.error ? 1u : 0u);
    const std::string attribute = c.attribute;
    // Picks the field the attribute sets; the last arm serves both pkgtype cases.
    const int actual = attribute == "show-files"                ? one.m_showFiles
                       : attribute == "ismultilingual"          ? one.m_multilingual
                       : attribute == "locked"                  ? one.m_locked
                       : attribute == "plugin-manager-type"     ? one.m_pluginManagerType
                       : attribute == "enabled-for-enabled-all" ? one.m_enabledForEnableAll
                                                                : one.m_packageType;
    EXPECT_EQ(actual, c.expected);
  }
  CZorbExtension invalid;
  ASSERT_EQ(LoadText(invalid, "<quillory-extension show-files=\"no\" />"), 0);
  // An error text joins its fields with '|': the reason, the element, the value given, and the
  // allowed values.
  EXPECT_EQ(Texts(errors),
            std::vector<std::u16string>{u"invalid show-files|quillory-extension|no|true,false"});
}

TEST_F(KxiReader, BadEscapesArriveAsWritten) {
  CZorbExtension e;
  ASSERT_EQ(Load(e, PutFixture("bad-escapes.kxi")), 0);
  // A stray '&', an apostrophe and "+<" in the fixture come through as plain characters.
  EXPECT_EQ(U(e.m_name), u"Fish & Chips");
  EXPECT_EQ(U(e.m_id), u"it's mine");
  EXPECT_EQ(e.m_type, 15);
  EXPECT_EQ(U(e.m_description), u"Bits & bobs: &lt;b&gt; stays, it's fine, x +<y> +>z");
  ASSERT_EQ(e.m_configChanges.size(), 1u);
  const auto inserts = ChildrenOf<CZorbMenuChangeInsert>(*e.m_configChanges[0]);
  ASSERT_EQ(inserts.size(), 1u);
  // The menu insert still gets its target and position 4 from the same description.
  EXPECT_EQ(U(inserts[0]->m_targetId), u"LWMenu_Commands");
  EXPECT_EQ(inserts[0]->m_position, 4);
}

TEST_F(KxiReader, SectionsKeepTheirTextAndTheRestOfTheirLineIsEscaped) {
  CZorbExtension e;
  ASSERT_EQ(LoadText(e,
                     "<quillory-extension name=\"x\">\n"
                     "<description><![CDATA[Fish & Chips, it's <x dynamic> +<y>]]></description>\n"
                     "<license-agreement><![CDATA[\n"
                     "Terms & conditions\n"
                     "]]></license-agreement><author name=\"Ann & Bob\" />\n"
                     "<products><row a=\"1 & 2\" dynamic><![CDATA[c & d]]></row>"
                     "<row b=\"it's\"><![CDATA[<e dynamic>]]></row></products>\n"
                     "</quillory-extension>\n"),
            0);
  EXPECT_TRUE(errors.empty());
  // Inside CDATA nothing changes: '&', the apostrophe, "<x dynamic>" and "+<y>" read back as
  // written.
  EXPECT_EQ(U(e.m_description), u"Fish & Chips, it's <x dynamic> +<y>");
  // The line breaks right after "<![CDATA[" and before "]]>" are dropped.
  EXPECT_EQ(U(e.m_licenseAgreement), u"Terms & conditions");
  // Outside a section on the same line, '&' in a value is escaped, so "Ann & Bob" loads.
  EXPECT_EQ(U(e.m_authorName), u"Ann & Bob");
  const std::vector<const CZorbXmlObject*> rows = ChildrenOf<CZorbXmlObject>(e.m_products);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Attribute(*rows[0], u"a"), u"1 & 2");
  // The bare dynamic in the row's start tag becomes dynamic="true". The one inside the second
  // row's CDATA stays text.
  EXPECT_EQ(Attribute(*rows[0], u"dynamic"), u"true");
  EXPECT_EQ(U(rows[0]->m_text), u"c & d");
  EXPECT_EQ(Attribute(*rows[1], u"b"), u"it's");
  EXPECT_EQ(U(rows[1]->m_text), u"<e dynamic>");
}

TEST_F(KxiReader, TheLinePassFollowsMarkupAndSectionsFromLineToLine) {
  // Each case: lines in order, each as expat gets it. Lines with nothing
  // to escape still carry the place in the markup to the next line.
  struct Case {
    const char* name;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> expected;
  } cases[] = {
      {"a section over lines, a lone ] inside",
       {u"<d><![CDATA[ a ] b", u"c & d ]]> e & f", u"g & h"},
       {u"<d><![CDATA[ a ] b", u"c & d ]]> e &amp; f", u"g &amp; h"}},
      {"a start tag over lines, a > inside a value",
       {u"<row a=\"1 > 2\"", u"dynamic b=\"x\">x & y"},
       {u"<row a=\"1 > 2\"", u"dynamic=\"true\" b=\"x\">x &amp; y"}},
      {"a value over lines",
       {u"<x a=\"q", u"r dynamic\" dynamic>"},
       {u"<x a=\"q", u"r dynamic\" dynamic=\"true\">"}},
      {"a comment over lines",
       {u"<!-- a > b", u"dynamic -- > c -->", u"<x dynamic/>"},
       {u"<!-- a > b", u"dynamic -- > c -->", u"<x dynamic=\"true\"/>"}},
      {"a < inside a quoted value, as a host's script holds it",
       {u"<m c=\"w('<!--', '-->')\" d=\"a<b\"/><n/>"},
       {u"<m c=\"w(&apos;&lt;!--&apos;, &apos;-->&apos;)\" d=\"a&lt;b\"/><n/>"}},
      {"escapes next to a section and to the word",
       {u"+<![CDATA[x]]>+> <%y%>", u"<z dynamic>% <![CDATA[<%]]>'"},
       {u"+&lt;![CDATA[x]]>+&gt; &lt;%y%&gt;", u"<z dynamic=\"true\">% <![CDATA[<%]]>&apos;"}},
      {"plain runs between escapes, the word among other names",
       {u"<r a=\"x & y & z\" dynamic c=\"d\" dynamics>t > u & v +> w</r>"},
       {u"<r a=\"x &amp; y &amp; z\" dynamic=\"true\" c=\"d\" dynamics>t > u &amp; v +&gt; w</r>"}},
  };
  // In the first case, "c & d" is still inside the open section and stays, while "e & f" after
  // "]]>" and the next line's "g & h" are escaped to "&amp;". Outside tags, "+<" becomes "+&lt;",
  // "+>" becomes "+&gt;" and an apostrophe becomes "&apos;". Inside values, '<' and apostrophes
  // are escaped but '>' is not. "dynamics" is left alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtension e;
    // One parser serves all of a case's lines, so its place in the markup carries from call to
    // call.
    CZorbExtensionXMLParser parser(&e);
    ASSERT_EQ(c.lines.size(), c.expected.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      CString line(c.lines[i].c_str());
      // Each call must return 0 and rewrite the line in place.
      EXPECT_EQ(parser.OnPreProcessLine(line), 0);
      EXPECT_EQ(U(line), c.expected[i]) << "line " << i;
    }
  }
}

TEST_F(KxiReader, DoubleQuotesInValuesBecomeApostrophes) {
  CZorbExtension e;
  ASSERT_EQ(LoadText(e,
                     "<quillory-extension name=\"say &quot;hi&quot;\">"
                     "<products><unknown text='a \"b\" c' /></products></quillory-extension>"),
            0);
  // The file's reference stays text; a real double quote is an apostrophe.
  EXPECT_EQ(U(e.m_name), u"say &quot;hi&quot;");
}

TEST_F(KxiReader, BrokenEmptyTagEndsTheLoad) {
  for (const char* fixture : {"broken-empty-tag.kxi", "broken-empty-tag-cdata.kxi"}) {
    SCOPED_TRACE(fixture);
    CZorbExtension e;
    // A "/ >" tag end in either fixture stops the load with -3 and leaves no element open.
    EXPECT_EQ(Load(e, PutFixture(fixture)), -3);
    EXPECT_TRUE(e.m_openElements.empty());
  }
  CZorbExtension tight;
  // "<files />" with no space before the slash is a proper empty tag and loads.
  EXPECT_EQ(LoadText(tight, "<quillory-extension name=\"a\"><files /></quillory-extension>"), 0);
}

TEST_F(KxiReader, BareDynamicIsAnAttributeOnlyInsideAStartTag) {
  CZorbExtension e;
  // A bare dynamic becomes dynamic="true" only as a name in a start tag, found across lines, next
  // to tabs and right before "/". It stays as written inside quoted values, in text, as an element
  // name, or when followed by "=".
  ASSERT_EQ(LoadText(e,
                     "<quillory-extension name=\"x\" version=\"1\">\n"
                     "<products>\n"
                     "<row name=\"Add dynamic row\" dynamic id=\"a\" />\n"
                     "<row name=\"dynamic\" \tdynamic\t/>\n"
                     "<row id=\"c\" dynamic/>\n"
                     "<row id=\"d\"\n"
                     "  dynamic\n"
                     "  other=\"x dynamic y\" />\n"
                     "<row id=\"e\" dynamic =\"false\" />\n"
                     "<row id=\"f\">text with dynamic in it</row>\n"
                     "<dynamic id=\"g\" />\n"
                     "</products>\n"
                     "<description>a dynamic description</description>\n"
                     "</quillory-extension>\n"),
            0);
  const std::vector<const CZorbXmlObject*> rows = ChildrenOf<CZorbXmlObject>(e.m_products);
  // Seven rows: six row elements and the dynamic element, which is an ordinary child with id g.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(Attribute(*rows[0], u"name"), u"Add dynamic row");
  EXPECT_EQ(Attribute(*rows[0], u"dynamic"), u"true");
  EXPECT_EQ(Attribute(*rows[0], u"id"), u"a");
  EXPECT_EQ(Attribute(*rows[1], u"dynamic"), u"true");
  EXPECT_EQ(Attribute(*rows[2], u"dynamic"), u"true");
  EXPECT_EQ(Attribute(*rows[3], u"dynamic"), u"true");
  EXPECT_EQ(Attribute(*rows[3], u"other"), u"x dynamic y");
  EXPECT_EQ(Attribute(*rows[4], u"dynamic"), u"false");
  EXPECT_EQ(U(rows[5]->m_text), u"text with dynamic in it");
  EXPECT_EQ(Attribute(*rows[6], u"id"), u"g");
  EXPECT_EQ(U(e.m_description), u"a dynamic description");
}

TEST_F(KxiReader, OneErrorAndEveryWarningReachTheCaller) {
  CZorbExtension e;
  ASSERT_EQ(Load(e, PutFixture("messages.kxi")), 0);
  // One error and five warnings are expected, in this order.
  EXPECT_EQ(Texts(errors),
            std::vector<std::u16string>{u"invalid locked|quillory-extension|maybe|true,false"});
  EXPECT_EQ(Texts(warnings), (std::vector<std::u16string>{
                                 u"Unknown attribute: colour.",
                                 u"Unknown attribute: localize-name.",
                                 u"Unknown attribute: nickname.",
                                 u"Unknown attribute: size.",
                                 u"Unknown attribute of tag 'description': lang.",
                             }));
  // The invalid values still left their mark.
  EXPECT_FALSE(e.m_locked);
  const auto files = ChildrenOf<CZorbExtensionFile>(e.m_files);
  ASSERT_EQ(files.size(), 1u);
  // The entry stays in the list with file type -1.
  EXPECT_EQ(files[0]->m_fileType, -1);

  // Either list may be missing.
  CZorbExtension quiet;
  // Null error and warning lists are accepted, and the load still returns 0.
  EXPECT_EQ(quiet.LoadWithLoadResourceFlagAndCheck(Colon("messages.kxi"), true, nullptr, nullptr),
            0);
  // Load hands its list the warnings.
  CZorbExtension loaded;
  CZorbTypedList<CZorbString> messages;
  // The five entries match the warning count above, not warnings plus the error.
  EXPECT_EQ(loaded.Load(Colon("messages.kxi"), &messages), 0);
  EXPECT_EQ(messages.size(), 5u);
}

TEST_F(KxiReader, ADocumentThatBreaksOffLoadsWithAnError) {
  CZorbExtension e;
  ASSERT_EQ(Load(e, PutFixture("partial.kxi")), 0);
  ASSERT_EQ(errors.size(), 1u);
  const std::u16string error = U(errors.front());
  EXPECT_EQ(Place(error, "partial.kxi"), u"5") << std::string(error.begin(), error.end());
  const auto files = ChildrenOf<CZorbExtensionFile>(e.m_files);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(U(files[0]->m_source), u"a.js");
  EXPECT_TRUE(e.m_openElements.empty());

  // Junk after a whole description costs nothing.
  CZorbExtension whole;
  EXPECT_EQ(LoadText(whole, "<quillory-extension name=\"a\"></quillory-extension>\n<junk"), 0);
  EXPECT_TRUE(errors.empty());
  // The break-off error comes before any other.
  CZorbExtension both;
  EXPECT_EQ(LoadText(both, "<quillory-extension locked=\"maybe\">\n<files>\n<x"), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(Place(U(errors.front())), u"3");
  // The place in the file as the user wrote it, indentation included: the
  // name in the end tag that does not match.
  CZorbExtension mismatched;
  EXPECT_EQ(
      LoadText(mismatched, "<quillory-extension>\n\t\t<files></filez>\n</quillory-extension>"), 0);
  ASSERT_EQ(errors.size(), 1u);
  const std::u16string place = U(errors.front());
  EXPECT_EQ(Place(place, "test.kxi", true), u"2|12") << std::string(place.begin(), place.end());
}

TEST_F(KxiReader, DeepNestingBreaksTheDescriptionOff) {
  std::string text = "<quillory-extension name=\"deep\"><products>";
  for (int i = 0; i < 5000; ++i) text += "<n>";
  for (int i = 0; i < 5000; ++i) text += "</n>";
  text += "</products></quillory-extension>";
  CZorbExtension e;
  ASSERT_EQ(LoadText(e, text), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(Place(U(errors.front())), u"1");
  EXPECT_TRUE(e.m_openElements.empty());
  // What was read is bounded: it can be written and copied.
  CString written;
  // Nothing is checked after writing and copying; they only have to complete on what was kept.
  e.BuildXml(0, written);
  const CZorbExtension copy(e);
}

TEST_F(KxiReader, DotDotRefusesTheLoadButTheChecksGoOn) {
  CZorbExtension e;
  // -5 refuses the load because of a ".." source, yet the checks after reading still run and
  // report both problems below.
  ASSERT_EQ(Load(e, PutFixture("dotdot.kxi")), -5);
  const auto files = ChildrenOf<CZorbExtensionFile>(e.m_files);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0]->m_fileType, 1);
  EXPECT_EQ(files[2]->m_fileType, 0);  // the walk stopped before it
  EXPECT_TRUE(e.m_severalPrimaryProducts);
  EXPECT_EQ(Texts(errors),
            (std::vector<std::u16string>{u"several primary", u"missing url|update"}));
}

TEST_F(KxiReader, PlatformAndBitKeywords) {
  // A product takes the exact words in any case; a file entry looks at the
  // first three letters only and never complains.
  struct KeywordCase {
    std::string element;
    int32_t platform;
    int32_t bit;
    std::vector<std::u16string> errors;
  };
  // For a product, "MAC" gives platform 1 and "Win" 2, bit 64 gives 2 and 32 gives 1. Any other
  // word is an error listing the allowed ones. For a file entry, "Macintosh" and "windows" match
  // by their first three letters, while "ma" and "linux" quietly give 0.
  const std::vector<KeywordCase> cases = {
      {"<products><product name=\"P\" platform=\"MAC\" bit=\"64\" /></products>", 1, 2, {}},
      {"<products><product name=\"P\" platform=\"Win\" bit=\"32\" /></products>", 2, 1, {}},
      {"<products><product name=\"P\" platform=\"macintosh\" /></products>",
       0,
       0,
       {u"invalid platform|product|macintosh|win,mac"}},
      {"<products><product name=\"P\" bit=\"16\" /></products>",
       0,
       0,
       {u"invalid bit|product|16|32,64"}},
      {"<files><file source=\"a\" platform=\"Macintosh\" /></files>", 1, 0, {}},
      {"<files><file source=\"a\" platform=\"windows\" /></files>", 2, 0, {}},
      {"<files><file source=\"a\" platform=\"ma\" /></files>", 0, 0, {}},
      {"<files><file source=\"a\" platform=\"linux\" /></files>", 0, 0, {}},
  };
  for (const KeywordCase& c : cases) {
    SCOPED_TRACE(c.element);
    CZorbExtension e;
    ASSERT_EQ(LoadText(e, "<quillory-extension>" + c.element + "</quillory-extension>"), 0);
    EXPECT_EQ(Texts(errors), c.errors);
    const auto products = ChildrenOf<CZorbExtensionProduct>(e.m_products);
    const auto files = ChildrenOf<CZorbExtensionFile>(e.m_files);
    // Exactly one element was made, a product or a file entry, and the branch below checks its
    // fields.
    ASSERT_EQ(products.size() + files.size(), 1u);
    if (!products.empty()) {
      EXPECT_EQ(products[0]->m_platform, c.platform);
      EXPECT_EQ(products[0]->m_bit, c.bit);
    } else {
      EXPECT_EQ(files[0]->m_platform, c.platform);
    }
  }
}

TEST_F(KxiReader, XmlCommentsAreIgnoredAndCommentElementsKept) {
  CZorbExtension e;
  // Everything between "<!--" and "-->" is skipped, including a files element with '&', a bare
  // dynamic and "<% %>", so no files appear and no error comes.
  ASSERT_EQ(LoadText(e,
                     "<quillory-extension name=\"x\">\n"
                     "<!-- <files><file source=\"a & b\" dynamic /></files>\n"
                     "     it's <% not %> read -->\n"
                     "<configuration-changes><comment>Keep me & my \"quotes\"</comment>"
                     "<menu-remove id=\"m\" /></configuration-changes>\n"
                     "</quillory-extension>\n"),
            0);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(e.m_files.m_children.empty());
  ASSERT_EQ(e.m_configChanges.size(), 1u);
  const std::vector<const CZorbXmlObject*> changes =
      ChildrenOf<CZorbXmlObject>(*e.m_configChanges[0]);
  ASSERT_EQ(changes.size(), 2u);
  // A comment element inside configuration-changes becomes a CZorbXmlComment, placed ahead of the
  // remove. Its text is unescaped and keeps its double quotes.
  const auto* comment = dynamic_cast<const CZorbXmlComment*>(changes[0]);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(U(comment->m_comment), u"Keep me & my \"quotes\"");
  EXPECT_NE(dynamic_cast<const CZorbMenuChangeRemove*>(changes[1]), nullptr);
}

TEST_F(KxiReader, ChildrenOutsideTheirParentsMakeNothing) {
  CZorbExtension e;
  // Tokens, products, signatures, file entries and changes count only inside their list elements.
  // Outside them they make nothing, and give no warning even for the unknown attribute bad.
  ASSERT_EQ(LoadText(e,
                     "<quillory-extension name=\"x\">\n"
                     "<token name=\"$t\" bad=\"1\" />\n"
                     "<product name=\"P\" />\n"
                     "<signature name=\"s\" />\n"
                     "<file source=\"a.js\" />\n"
                     "<menu-remove id=\"m\" />\n"
                     "<comment>lost</comment>\n"
                     "<helpbook-remove id=\"b\" />\n"
                     "<products><file source=\"b.js\" /><menu-remove id=\"m\" /></products>\n"
                     "</quillory-extension>\n"),
            0);
  EXPECT_TRUE(e.m_tokens.m_children.empty());
  EXPECT_TRUE(e.m_files.m_children.empty());
  EXPECT_TRUE(e.m_signInfos.m_children.empty());
  EXPECT_TRUE(e.m_products.m_children.empty());
  EXPECT_TRUE(warnings.empty());
}

TEST_F(KxiReader, TextElements) {
  CZorbExtension e;
  ASSERT_EQ(
      LoadText(e,
               "<quillory-extension name=\"x\">\n"
               "<description href=\"h\" source=\"s\" resid=\"d\"><![CDATA[\n"
               "  First line\n"
               "  Second  line\n"
               "]]></description>\n"
               "<products><description>not the extension's</description></products>\n"
               "<ui-access resid=\"u\">  Commands &gt; Tools  </ui-access>\n"
               "<license-agreement resid=\"l\"><![CDATA[Use <i>it</i>]]></license-agreement>\n"
               "<defaultLanguage> en_US </defaultLanguage>\n"
               "<author name=\"Ann\" author_resid=\"a\" />\n"
               "</quillory-extension>\n"),
      0);
  // The description's CDATA is trimmed line by line, runs of spaces collapse to one, and lines
  // join with "<br>": "  Second  line" becomes "Second line".
  EXPECT_EQ(U(e.m_description), u"First line<br>Second line");
  EXPECT_EQ(U(e.m_descriptionHref), u"h");
  EXPECT_EQ(U(e.m_descriptionSource), u"s");
  EXPECT_EQ(U(e.m_descriptionResId), u"d");
  // A description inside products stays a generic child with its own text and does not touch
  // m_description.
  const CZorbXmlObject* inner = Find(e.m_products, u"description");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(U(inner->m_text), u"not the extension's");
  // The ui-access text is trimmed but keeps "&gt;" as those four characters.
  EXPECT_EQ(U(e.m_uiAccess), u"Commands &gt; Tools");
  EXPECT_EQ(U(e.m_uiAccessResId), u"u");
  EXPECT_EQ(U(e.m_licenseAgreement), u"Use <i>it</i>");
  EXPECT_EQ(U(e.m_licenseResId), u"l");
  // defaultLanguage is trimmed, and m_defaultLanguageGiven records that the element was there.
  EXPECT_EQ(U(e.m_defaultLanguage), u"en_US");
  EXPECT_TRUE(e.m_defaultLanguageGiven);
  EXPECT_EQ(U(e.m_authorName), u"Ann");
  EXPECT_EQ(U(e.m_authorResId), u"a");
}

TEST_F(KxiReader, ChecksAfterReading) {
  struct CheckCase {
    const char* name;
    std::string body;
    std::vector<std::u16string> errors;
  };
  // A product named wbxs, in any case, makes a default-file-type an error and each explicit
  // file-type another. A primary on two products is an error only when plugin-manager-type is set.
  // An update with a method needs a url, while one with only a url is accepted.
  const std::vector<CheckCase> cases = {
      {"WBXS with a default type",
       "<products><product name=\"wbxs\" /></products>"
       "<files default-file-type=\"plugin\"><file source=\"a\" /></files>",
       {u"not for wbxs default-file-type", u"not for wbxs file-type"}},
      {"WBXS with an explicit type",
       "<products><product name=\"WBXS\" /></products>"
       "<files><file source=\"a\" file-type=\"ordinary\" /><file source=\"b\" /></files>",
       {u"not for wbxs file-type"}},
      {"two primaries and a plug-in manager type",
       "<products><product name=\"a\" primary=\"true\" /><product name=\"b\" primary=\"true\" />"
       "</products>",
       {u"several primary"}},
      {"method without url", "<update method=\"directlink\" />", {u"missing url|update"}},
      {"url without method", "<update url=\"https://example.com/x\" />", {}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtension e;
    // Only this case adds plugin-manager-type, which is what turns two primaries into an error.
    const std::string managed = c.name == std::string("two primaries and a plug-in manager type")
                                    ? " plugin-manager-type=\"current-user\""
                                    : "";
    ASSERT_EQ(LoadText(e, "<quillory-extension name=\"x\"" + managed + ">" + c.body +
                              "</quillory-extension>"),
              0);
    EXPECT_EQ(Texts(errors), c.errors);
  }

  CZorbExtension wbxs;
  ASSERT_EQ(LoadText(wbxs,
                     "<quillory-extension><products><product name=\"WBXS\" /></products>"
                     "<files><file source=\"a\" file-type=\"ordinary\" /><file source=\"b\" />"
                     "</files></quillory-extension>"),
            0);
  const auto files = ChildrenOf<CZorbExtensionFile>(wbxs.m_files);
  ASSERT_EQ(files.size(), 2u);
  // With the wbxs product, the explicit "ordinary" gives -1, and the entry without a type gets 2,
  // marked as implied.
  EXPECT_EQ(files[0]->m_fileType, -1);
  EXPECT_EQ(files[1]->m_fileType, 2);
  EXPECT_TRUE(files[1]->m_typeImplied);
  EXPECT_EQ(wbxs.m_fileTypes, -1);
  // The first product is primary when none says so.
  const auto products = ChildrenOf<CZorbExtensionProduct>(wbxs.m_products);
  // Neither product says primary, so the first one is marked.
  EXPECT_TRUE(products[0]->m_primary);

  CZorbExtension twoPrimaries;
  ASSERT_EQ(LoadText(twoPrimaries,
                     "<quillory-extension><products><product name=\"a\" primary=\"true\" />"
                     "<product name=\"b\" primary=\"true\" /></products></quillory-extension>"),
            0);
  // Without plugin-manager-type, two primaries are only recorded, with no error.
  EXPECT_TRUE(twoPrimaries.m_severalPrimaryProducts);
  EXPECT_TRUE(errors.empty());

  CZorbExtension update;
  ASSERT_EQ(LoadText(update,
                     "<quillory-extension><update url=\"https://e.com/u\" /></quillory-extension>"),
            0);
  // A url alone gives method 1.
  EXPECT_EQ(update.m_updateInfo.m_method, 1);
}

TEST_F(KxiReader, LanguagesOfFilesAndChanges) {
  CZorbExtension e;
  ASSERT_EQ(
      LoadText(e,
               "<quillory-extension>\n"
               "<defaultLanguage>de_de</defaultLanguage>\n"
               "<files xml:lang=\"fr_FR\">\n"
               "  <file source=\"a\" />\n"
               "  <file source=\"b\" xml:lang=\"it_IT\" />\n"
               "  <file source=\"c\" xml:lang=\"es_ES\" isresourcefile=\"true\" />\n"
               "</files>\n"
               "<files><file source=\"d\" /></files>\n"
               "<configuration-changes>\n"
               "  <menu-remove id=\"m\" xml:lang=\"de_DE\" />\n"
               "  <FTP-extension-map-changes>\n"
               "    <FTP-extension-insert extension=\"x\" xml:lang=\"nl_NL\" />\n"
               "  </FTP-extension-map-changes>\n"
               "  <toolbar-changes><toolbar-insert><toolbar xml:lang=\"no\" /></toolbar-insert>"
               "  <anything xml:lang=\"pt_BR\" /></toolbar-changes>\n"
               "</configuration-changes>\n"
               "<help-changes><helpbook-remove id=\"b\" xml:lang=\"ja_JP\" /></help-changes>\n"
               "</quillory-extension>\n"),
      0);
  // The locales of files and changes are listed in sorted order, each once. The resource file's
  // es_ES and the "no" nested inside toolbar-insert are not among them.
  std::vector<std::u16string> locales;
  for (const auto& [locale, unused] : e.m_localesWithFiles) locales.push_back(U(locale));
  EXPECT_EQ(locales, (std::vector<std::u16string>{u"de_DE", u"fr_FR", u"it_IT", u"ja_JP", u"nl_NL",
                                                  u"pt_BR"}));
  const auto files = ChildrenOf<CZorbExtensionFile>(e.m_files);
  ASSERT_EQ(files.size(), 4u);
  // An entry without xml:lang takes its files element's language; the second files element has
  // none, so entry d stays empty.
  EXPECT_EQ(U(files[0]->m_language), u"fr_FR");
  EXPECT_EQ(U(files[3]->m_language), u"");
  // The default language has files, ignoring case.
  EXPECT_TRUE(e.m_filesForDefaultLanguage);
  // An empty locale answers true, per the expected result.
  EXPECT_TRUE(e.filesExistForLocale(CString()));
  EXPECT_FALSE(e.filesExistForLocale(CString(u"es_ES")));
}

TEST_F(KxiReader, ChangeSetsNestIntoTheTwoLists) {
  CZorbExtension e;
  ASSERT_EQ(LoadText(e,
                     "<quillory-extension>\n"
                     "<configuration-changes>\n"
                     "  <menu-remove menuid=\"m1\" />\n"
                     "  <toolbar-changes file=\"my.xml\" other=\"ignored\">\n"
                     "    <toolbar-item-insert prependTo=\"T\" toolbar=\"TB\" xml:lang=\"fr\" />\n"
                     "  </toolbar-changes>\n"
                     "  <menu-remove id=\"m2\" />\n"
                     "  <source-format-changes>\n"
                     "    <element-insert name=\"tt\" indent=\"false\" indentGroup=\"7\" "
                     "noformat=\"maybe\" />\n"
                     "  </source-format-changes>\n"
                     "</configuration-changes>\n"
                     "<server-behavior-changes servermodel=\"PHP\" colour=\"x\" />\n"
                     "<help-changes><helpbook-changes /></help-changes>\n"
                     "</quillory-extension>\n"),
            0);
  // The configuration list holds four sets: one for both menu-removes, though another set stands
  // between them, one for the toolbar changes, one for source-format changes, and one from
  // server-behavior-changes.
  ASSERT_EQ(e.m_configChanges.size(), 4u);
  const auto* menus = dynamic_cast<CZorbMasterConfigChanges*>(e.m_configChanges[0]);
  ASSERT_NE(menus, nullptr);
  const auto removes = ChildrenOf<CZorbMenuChangeRemove>(*menus);
  ASSERT_EQ(removes.size(), 2u);
  EXPECT_EQ(U(removes[0]->m_id), u"m1");
  EXPECT_EQ(U(removes[1]->m_id), u"m2");
  const auto* toolbars = dynamic_cast<CZorbToolbarConfigChanges*>(e.m_configChanges[1]);
  ASSERT_NE(toolbars, nullptr);
  EXPECT_EQ(U(toolbars->m_fileName), u"my.xml");
  const auto items = ChildrenOf<CZorbToolbarItemChangeInsert>(*toolbars);
  ASSERT_EQ(items.size(), 1u);
  // prependTo gives position 3 and fills m_id; toolbar and xml:lang go to their own fields.
  EXPECT_EQ(items[0]->m_position, 3);
  EXPECT_EQ(U(items[0]->m_id), u"T");
  EXPECT_EQ(U(items[0]->m_toolbarId), u"TB");
  EXPECT_EQ(U(items[0]->m_locale), u"fr");
  const auto elements = ChildrenOf<CZorbSourceFormatChangeElementInsert>(*e.m_configChanges[2]);
  ASSERT_EQ(elements.size(), 1u);
  // indent="false" gives 2, and noformat="maybe" also leaves 2 along with the one error.
  EXPECT_EQ(elements[0]->m_indent, 2);
  EXPECT_EQ(elements[0]->m_indentGroup, 7);
  EXPECT_EQ(elements[0]->m_noformat, 2);
  EXPECT_EQ(errors.size(), 1u);  // noformat="maybe"
  // colour on server-behavior-changes warns, but other="ignored" on toolbar-changes does not.
  EXPECT_EQ(Texts(warnings), std::vector<std::u16string>{u"Unknown attribute: colour."});
  // The help list holds two sets for one helpbook-changes element.
  ASSERT_EQ(e.m_helpChanges.size(), 2u);
}

TEST_F(KxiReader, FtpChangesKeepTheirLanguage) {
  CZorbExtension e;
  ASSERT_EQ(LoadText(e,
                     "<quillory-extension><configuration-changes><FTP-extension-map-changes>"
                     "<FTP-extension-insert extension=\"ttx\" type=\"ASCII\" xml:lang=\"de_DE\" />"
                     "</FTP-extension-map-changes></configuration-changes></quillory-extension>"),
            0);
  // Even with only an FTP change there are two sets, and the insert sits in the second.
  ASSERT_EQ(e.m_configChanges.size(), 2u);
  const auto inserts = ChildrenOf<CZorbFTPExtensionMapChangeInsert>(*e.m_configChanges[1]);
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(U(inserts[0]->m_locale), u"de_DE");
  // type="ASCII" gives 1.
  EXPECT_EQ(inserts[0]->m_ascii, 1);
  // For an insert whose locale is de_DE, filterByLocale answers false for en_US.
  EXPECT_FALSE(inserts[0]->filterByLocale(CString(u"en_US")));
}

// The size is checked before a byte is read: a load takes many times the
// file's size in memory.
TEST_F(KxiTest, ADescriptionLargerThanTheLimitIsRefusedUnread) {
  // A text of exactly kLimit bytes loads with its name whole. One byte more is refused unread,
  // with -1 and one "too large" error naming the file and kLimit >> 20 megabytes.
  constexpr int64_t kLimit = CZorbExtensionXMLParser::kMaxDescriptionBytes;
  const std::string head = "<quillory-extension version=\"1.0\" name=\"";
  const std::string tail = "\"></quillory-extension>";
  // The name takes kLimit minus head and tail, so the whole text is exactly kLimit bytes.
  std::string text = head + std::string(kLimit - head.size() - tail.size(), 'n') + tail;
  ASSERT_EQ(static_cast<int64_t>(text.size()), kLimit);
  {
    CZorbExtension e;
    EXPECT_EQ(LoadText(e, text), 0);
    EXPECT_EQ(e.m_name.GetLength(), kLimit - static_cast<int64_t>(head.size() + tail.size()));
    EXPECT_TRUE(errors.empty());
  }

  const std::string posix = sandbox.posix(kPackage + std::string("test.kxi"));
  const std::string megabytes = std::to_string(kLimit >> 20);
  const std::u16string refusal = u"too large " + std::u16string(posix.begin(), posix.end()) + u"|" +
                                 std::u16string(megabytes.begin(), megabytes.end());
  // Adding one "n" to the name makes the text kLimit + 1 bytes.
  text.insert(head.size(), "n");
  {
    CZorbExtension e;
    EXPECT_EQ(LoadText(e, text), -1);
    EXPECT_EQ(Texts(errors), std::vector<std::u16string>{refusal});
    EXPECT_EQ(e.m_name.GetLength(), 0);
  }
  // Far beyond what a size in 32 bits holds, and never read.
  text.clear();
  text.shrink_to_fit();
  // 2^32 + 1 bytes, which a 32-bit size would take for 1, must bring the same refusal.
  std::filesystem::resize_file(posix, (uint64_t{1} << 32) + 1);
  {
    CZorbExtension e;
    EXPECT_EQ(Load(e, Colon("test.kxi")), -1);
    EXPECT_EQ(Texts(errors), std::vector<std::u16string>{refusal});
  }
}

// The size checked is that of the file read: a description swapped for a
// larger one as it is opened, after any look-up of it, and one that grows
// or is cut short while it is read, is refused and named, and never read
// past the limit.
TEST_F(KxiReader, ADescriptionThatChangesAsItIsReadIsRefused) {
  constexpr int64_t kLimit = CZorbExtensionXMLParser::kMaxDescriptionBytes;
  const std::string head = "<quillory-extension version=\"1.0\" name=\"";
  const std::string tail = "\"></quillory-extension>";
  const std::string posix = sandbox.posix(kPackage + std::string("test.kxi"));
  const std::u16string wide(posix.begin(), posix.end());
  const std::string megabytes = std::to_string(kLimit >> 20);
  const struct Case {
    const char* name;
    uint32_t ops;
    std::function<void()> change;
    std::u16string said;
  } cases[] = {
      {"swapped for a larger one as it is opened", platform::kFsOpenRead,
       [&] { std::filesystem::rename(sandbox.posix(kPackage + std::string("large.kxi")), posix); },
       u"too large " + wide + u"|" + std::u16string(megabytes.begin(), megabytes.end())},
      {"grown as it is read", platform::kFsRead,
       [&] { std::filesystem::resize_file(posix, std::filesystem::file_size(posix) + 10); },
       u"changed " + wide},
      {"cut short as it is read", platform::kFsRead,
       [&] { std::filesystem::resize_file(posix, 10); }, u"changed " + wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CString path = Put(head + "small" + tail);
    // One byte over the limit, and a description whole.
    sandbox.writeFile(kPackage + std::string("large.kxi"),
                      head + std::string(kLimit + 1 - head.size() - tail.size(), 'n') + tail);
    // While use lives, file operations go through fs, whose rule calls before for each matching
    // operation on a path holding "/test.kxi".
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    platform::FaultInjectingFileSystem::Rule rule;
    rule.ops = c.ops;
    rule.pathContains = "/test.kxi";
    // Only the first matching operation triggers the case's change. The rename swaps in a file one
    // byte over the limit just as it is opened; the resizes grow the file by 10 bytes or cut it to
    // 10 while it is read.
    rule.before = [&c](int number) {
      if (number == 1) c.change();
    };
    fs.addRule(rule);
    CZorbExtension e;
    EXPECT_EQ(Load(e, path), -1);
    // A grown or shortened file is reported as "changed" with its path, and the swapped one as too
    // large. In all three, m_name stays empty.
    EXPECT_EQ(Texts(errors), std::vector<std::u16string>{c.said});
    EXPECT_EQ(e.m_name.GetLength(), 0);
  }
}

// A description that is not well-formed before its root element is read
// says which file, where and why, as the XML reader words it; one that
// breaks off further down says the same and keeps what was read.
TEST_F(KxiReader, ADescriptionThatIsNotWellFormedSaysWhereAndWhy) {
  const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const struct Case {
    const char* name;
    std::string text;
    int result;
    std::u16string reason;
    std::u16string place;
  } cases[] = {
      {"a double quote inside an attribute",
       declared + "<quillory-extension name=\"Say \"hi\"\" version=\"1\">\n</quillory-extension>\n",
       -1, u"not well-formed (invalid token)", u"2|32"},
      {"Latin-1 bytes in a file declared UTF-8",
       declared + "<quillory-extension name=\"Caf\xE9\" version=\"1\">\n</quillory-extension>\n",
       -1, u"bytes that are not valid in the document's encoding", u"2|30"},
      {"a raw control byte",
       declared + "<quillory-extension name=\"a\x01\" version=\"1\">\n</quillory-extension>\n", -1,
       u"not well-formed (invalid token)", u"2|28"},
      {"a double quote inside an attribute further down",
       declared + "<quillory-extension name=\"Tool\" version=\"1\">\n<files>\n"
                  "<file source=\"a\"b.htm\" destination=\"$loomwright/A\" />\n"
                  "</files>\n</quillory-extension>\n",
       0, u"not well-formed (invalid token)", u"4|17"},
  };
  const std::string posix = sandbox.posix(kPackage + std::string("test.kxi"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtension e;
    // Before the root is read, the load fails with -1. The same fault further down still loads
    // with 0. Either way, m_notWellFormed keeps the reason, line and column.
    EXPECT_EQ(LoadText(e, c.text), c.result);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(U(errors.front()), u"not well-formed " + std::u16string(posix.begin(), posix.end()) +
                                     u"|" + c.reason + u"|" + c.place);
    EXPECT_EQ(U(e.m_notWellFormed.reason), c.reason);
    EXPECT_EQ(
        std::to_string(e.m_notWellFormed.line) + "|" + std::to_string(e.m_notWellFormed.column),
        std::string(c.place.begin(), c.place.end()));
  }
}

// A package folder on disk that a file entry names.
class FolderEntries : public KxiTest {
 protected:
  // The tools folder holds a file, a .DS_Store, a sub folder with another file, a folder holding
  // only .DS_Store, and an empty folder. bare is empty, and v1..2 has ".." inside its name.
  void SetUp() override {
    sandbox.writeFile("Users/ann/pkg/tools/a.js", "a");
    sandbox.writeFile("Users/ann/pkg/tools/.DS_Store", "x");
    sandbox.writeFile("Users/ann/pkg/tools/sub/b.js", "b");
    sandbox.writeFile("Users/ann/pkg/tools/sub/.DS_Store", "x");
    sandbox.writeFile("Users/ann/pkg/tools/only-ds/.DS_Store", "x");
    sandbox.makeFolder("Users/ann/pkg/tools/empty");
    sandbox.makeFolder("Users/ann/pkg/bare");
    sandbox.writeFile("Users/ann/pkg/v1..2/c.js", "c");
    namespace fs = std::filesystem;
    // A loop back to the package, and a link to a file.
    fs::create_directory_symlink("../..", sandbox.posix("Users/ann/pkg/tools/sub/loop"));
    // loop in sub points two levels up, back to the package, and link.js points to tools/a.js.
    fs::create_symlink("../a.js", sandbox.posix("Users/ann/pkg/tools/sub/link.js"));
  }

  struct Entry {
    std::u16string source;
    std::u16string destination;
    std::u16string folder;
    int32_t emptyFolder;
    // All four fields are compared; the printer below leaves the folder out.
    bool operator==(const Entry&) const = default;
  };
  friend std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    return out << std::string(entry.source.begin(), entry.source.end()) << " -> "
               << std::string(entry.destination.begin(), entry.destination.end()) << " ("
               << entry.emptyFolder << ")";
  }

  // One Entry per file entry, in list order.
  std::vector<Entry> Entries(const CZorbExtension& e) {
    std::vector<Entry> out;
    for (const auto* file : ChildrenOf<CZorbExtensionFile>(e.m_files))
      out.push_back(
          {U(file->m_source), U(file->m_destination), U(file->m_folder), file->m_isEmptyFolder});
    return out;
  }

  // Wraps the entry text in a root and a files element and loads it.
  int LoadEntry(CZorbExtension& e, const std::string& file) {
    return LoadText(
        e, "<quillory-extension name=\"x\"><files>" + file + "</files></quillory-extension>");
  }
};

TEST_F(FolderEntries, AFolderBecomesItsFilesAndEmptyFolders) {
  CZorbExtension e;
  ASSERT_EQ(LoadEntry(e,
                      "<file source=\"tools\" destination=\"$installfolder/Commands\" "
                      "shared=\"true\" />"),
            0);
  // The folder expands depth first into its files, and then into its empty folders; a folder
  // holding only .DS_Store counts as empty. .DS_Store files are left out, the link to a file is
  // listed, and the link back up is not followed. Destinations gain the path from the package:
  // tools/sub/b.js goes to $installfolder/Commands/tools/sub.
  const std::vector<Entry> expected = {
      {u"tools/a.js", u"$installfolder/Commands/tools", u"tools", 0},
      {u"tools/sub/b.js", u"$installfolder/Commands/tools/sub", u"tools", 0},
      {u"tools/sub/link.js", u"$installfolder/Commands/tools/sub", u"tools", 0},
      {u"tools/empty", u"$installfolder/Commands/tools", u"tools", 1},
      {u"tools/only-ds", u"$installfolder/Commands/tools", u"tools", 1},
  };
  EXPECT_EQ(Entries(e), expected);
  // shared="true" is copied to every entry made from the folder.
  for (const auto* file : ChildrenOf<CZorbExtensionFile>(e.m_files)) EXPECT_EQ(file->m_shared, 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(FolderEntries, SourcesAreTidiedAndClimbingOnesAreNotLookedAt) {
  struct SourceCase {
    const char* name;
    std::string file;
    int result;
    std::vector<Entry> entries;
  };
  // Doubled, leading and trailing slashes are tidied away. A source holding ".." returns -5 and is
  // listed as written with no folder. A source that is not on disk stays a single entry. The case
  // written in the source is kept, and neither a link to a folder nor a path through one is
  // expanded.
  const std::vector<SourceCase> cases = {
      {"an empty folder",
       "<file source=\"bare/\" destination=\"D/\" />",
       0,
       {{u"bare", u"D/", u"bare", 1}}},
      // As a package's description lists it: still an item of its folder.
      {"an empty folder listed as an item of its folder entry",
       "<file source=\"tools/empty\" destination=\"D/tools\" isemptyfolder=\"true\" "
       "folder=\"tools\" />",
       0,
       {{u"tools/empty", u"D/tools", u"tools", 1}}},
      {"doubled and leading slashes",
       "<file source=\"//tools//sub\" destination=\"D\" />",
       0,
       {{u"tools/sub/b.js", u"D/sub", u"tools/sub", 0},
        {u"tools/sub/link.js", u"D/sub", u"tools/sub", 0}}},
      {"a folder reached through ..",
       "<file source=\"tools/../tools/sub\" destination=\"D\" />",
       -5,
       {{u"tools/../tools/sub", u"D", u"", 0}}},
      // The load refuses any source holding "..", so none is listed.
      {"a folder whose name holds ..",
       "<file source=\"v1..2\" destination=\"D\" />",
       -5,
       {{u"v1..2", u"D", u"", 0}}},
      {"a file", "<file name=\"tools/a.js\" location=\"D\" />", 0, {{u"tools/a.js", u"D", u"", 0}}},
      {"nothing on disk",
       "<file source=\"gone\" destination=\"D\" />",
       0,
       {{u"gone", u"D", u"", 0}}},
      {"sources below a folder that is not there, then below one that is",
       "<file source=\"gone/x\" destination=\"D\" /><file source=\"gone/y\" destination=\"D\" />"
       "<file source=\"tools/sub\" destination=\"D\" />",
       0,
       {{u"gone/x", u"D", u"", 0},
        {u"gone/y", u"D", u"", 0},
        {u"tools/sub/b.js", u"D/sub", u"tools/sub", 0},
        {u"tools/sub/link.js", u"D/sub", u"tools/sub", 0}}},
      {"folders spelled in another case",
       "<file source=\"TOOLS/a.js\" destination=\"D\" /><file source=\"TOOLS/Sub\" "
       "destination=\"D\" />",
       0,
       {{u"TOOLS/a.js", u"D", u"", 0},
        {u"TOOLS/Sub/b.js", u"D/Sub", u"TOOLS/Sub", 0},
        {u"TOOLS/Sub/link.js", u"D/Sub", u"TOOLS/Sub", 0}}},
      {"a link to a folder",
       "<file source=\"tools/sub/loop\" destination=\"D\" />",
       0,
       {{u"tools/sub/loop", u"D", u"", 0}}},
      {"a folder reached through a link",
       "<file source=\"tools/sub/loop/bare\" destination=\"D\" />",
       0,
       {{u"tools/sub/loop/bare", u"D", u"", 0}}},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtension e;
    EXPECT_EQ(LoadEntry(e, c.file), c.result);
    // For source tools/sub with destination D, an entry's destination gains only the folder's last
    // name: D/sub.
    EXPECT_EQ(Entries(e), c.entries);
  }
}

// Many sources in one folder are told by its listing: each kind of item,
// and a name spelled otherwise, reads as it reads alone.
TEST_F(FolderEntries, SourcesSharingAFolderReadAsEachAlone) {
  const std::vector<std::string> sources = {
      "tools/a.js",     "tools/A.js",     "tools/sub",      "tools/empty",
      "tools/only-ds",  "tools/gone.js",  "tools/sub/b.js", "tools/sub/link.js",
      "tools/sub/loop", "tools/sub/B.JS", "tools/sub/b.js", "tools/sub/loop/bare",
      "tools/a.js"};
  std::vector<Entry> alone;
  std::string together;
  for (const std::string& source : sources) {
    const std::string file = "<file source=\"" + source + "\" destination=\"D\" />";
    CZorbExtension e;
    EXPECT_EQ(LoadEntry(e, file), 0) << source;
    const std::vector<Entry> entries = Entries(e);
    alone.insert(alone.end(), entries.begin(), entries.end());
    together += file;
  }
  CZorbExtension e;
  EXPECT_EQ(LoadEntry(e, together), 0);
  // The thirteen sources loaded in one description must give exactly the one-by-one results laid
  // end to end, duplicates and other spellings included.
  EXPECT_EQ(Entries(e), alone);
}

TEST_F(FolderEntries, AColonInAListedNameStaysInTheName) {
  sandbox.writeFile("Users/ann/pkg/lib/x:y.js", "xy");
  sandbox.writeFile("Users/ann/pkg/lib/a:b/c.js", "c");
  CZorbExtension e;
  ASSERT_EQ(LoadEntry(e,
                      "<file source=\"lib\" destination=\"D\" />"
                      "<file source=\"lib/a:b\" destination=\"E\" />"),
            0);
  // The folder a:b is listed before the file x:y.js, and ':' stays in names, in both source and
  // destination.
  const std::vector<Entry> expected = {
      {u"lib/a:b/c.js", u"D/lib/a:b", u"lib", 0},
      {u"lib/x:y.js", u"D/lib", u"lib", 0},
      {u"lib/a:b/c.js", u"E/a:b", u"lib/a:b", 0},
  };
  EXPECT_EQ(Entries(e), expected);
  EXPECT_TRUE(errors.empty());
}

TEST(SourceToColon, SlashesSeparateAndColonsStayInNamesOfSuchPaths) {
  // With a '/' present, slashes become ':' and colons become '/': "a/b:c/d" gives "a:b/c:d".
  // Without one, ':' stays. A backslash and U+00A5 also separate.
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"tools/x:y.js", u"tools:x/y.js"},
      {u"a/b:c/d", u"a:b/c:d"},
      // Without "/", a ":" separates, as older descriptions wrote it.
      {u"Commands:a.htm", u"Commands:a.htm"},
      {u"a\\b", u"a:b"},
      {u"a\u00A5b/c:d", u"a:b:c/d"},
      {u"plain.js", u"plain.js"},
      {u"", u""},
  };
  for (const auto& [source, colon] : cases)
    EXPECT_EQ(U(CZorbExtensionXMLParser::SourceToColon(CString(source.c_str()))), colon)
        << std::string(source.begin(), source.end());
}

TEST_F(FolderEntries, AFolderThatCannotBeListedGivesAnErrorAndNoEntry) {
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  // Listing tools/sub fails with EACCES. Its files are skipped while the rest of tools still
  // expands.
  fs.failPath("tools/sub", EACCES, platform::kFsList);
  CZorbExtension e;
  ASSERT_EQ(LoadEntry(e, "<file source=\"tools\" destination=\"D\" />"), 0);
  const std::vector<Entry> expected = {
      {u"tools/a.js", u"D/tools", u"tools", 0},
      {u"tools/empty", u"D/tools", u"tools", 1},
      {u"tools/only-ds", u"D/tools", u"tools", 1},
  };
  EXPECT_EQ(Entries(e), expected);
  ASSERT_EQ(errors.size(), 1u);
  // The one error names the folder in colon form, Colon("tools") followed by ":sub".
  EXPECT_EQ(U(errors.front()), u"unreadable " + U(Colon("tools")) + u":sub");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

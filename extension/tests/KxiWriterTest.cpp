/*
 * Tests the extension description writer by building CZorbExtension objects in memory, writing
 * them with DoBuildXml or the save methods, and reading the text back through the fixture's
 * LoadText or Load. Most tests check two things: the exact written fragments, and that a reread
 * gives back the values that went in. Together these exercise the writer and the reader as a pair.
 * Small helpers turn written CString text into UTF-16 strings for substring and equality checks.
 * The FullDescription fixture loads one full fixture file before each of its tests, then compares
 * round trips, golden copies and the single two-copy pass against separate saves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/CZorbDocumentTypeChangeInsert.h"
#include "config/CZorbDocumentTypeConfigChanges.h"
#include "config/CZorbExtensionsChangeInsert.h"
#include "config/CZorbExtensionsChanges.h"
#include "config/CZorbFTPExtensionMapChangeInsert.h"
#include "config/CZorbFTPExtensionMapChanges.h"
#include "config/CZorbHelpBookChangeRemove.h"
#include "config/CZorbHelpBookChanges.h"
#include "config/CZorbMasterConfigChanges.h"
#include "config/CZorbMenuChangeRemove.h"
#include "config/CZorbStandardHelpChanges.h"
#include "config/CZorbToolbarConfigChanges.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/ExtensionXml.h"
#include "extension/KxiChanges.h"
#include "extension/tests/KxiTestSupport.h"
#include "foundation/CZorbOS.h"

namespace {
namespace PLEXAR_UNITY_ID {

using exttest::KxiTest;
using exttest::U;

// Writes the whole extension at indent zero. withChanges goes straight through to DoBuildXml as
// its third argument, and every call in this file keeps the default of true.
std::u16string Written(const CZorbExtension& e, bool withChanges = true) {
  CString text;
  e.DoBuildXml(0, text, withChanges);
  return U(text);
}

// Substring test on UTF-16 text; it is true for an empty part as well.
bool Has(const std::u16string& text, const std::u16string& part) {
  return text.find(part) != std::u16string::npos;
}

// Writes one node alone at indent zero through kxi::AppendNode, so two trees can be compared set
// by set rather than only as whole documents.
std::u16string NodeXml(const CZorbXmlObject& node) {
  CString out;
  kxi::AppendNode(node, 0, out);
  return U(out);
}

// The fixture adds nothing; sandbox, LoadText, Load, Colon and the errors and warnings lists all
// come from KxiTest.
class KxiWriter : public KxiTest {};

TEST_F(KxiWriter, TextElementsGoIntoCDataSectionsThatSurviveTheirText) {
  struct TextCase {
    const char* name;
    std::u16string text;
    std::u16string resid;
    std::u16string written;  // between "<description...>\r" and "</description>"
    std::u16string reread;
  };
  // Each case gives the text, an optional resid, the exact units between the opening description
  // line and its end tag, and what the reader gives back. For example, a "]]>" in the text is
  // split into "]]]]><![CDATA[>" so the section never ends early, and the reread joins the pieces
  // back into "x]]>y".
  const std::vector<TextCase> cases = {
      {"markup and ampersands unchanged", u"a & <b>bold</b>", u"",
       u"\t<![CDATA[\r\ta & <b>bold</b>\r\t]]>\r\t", u"a & <b>bold</b>"},
      {"a carriage return after each break", u"one<br>two", u"",
       u"\t<![CDATA[\r\tone<br>\rtwo\r\t]]>\r\t", u"one<br>two"},
      {"a section end in the text", u"x]]>y", u"", u"\t<![CDATA[\r\tx]]]]><![CDATA[>y\r\t]]>\r\t",
       u"x]]>y"},
      // The reader trims each piece of a description, so the blank goes;
      // the description is still read.
      {"what the reader refuses", u"a / > b", u"", u"\t<![CDATA[\r\ta / ]]><![CDATA[> b\r\t]]>\r\t",
       u"a /> b"},
      {"entities given back with a resource id", u"&lt;i&gt;", u"d",
       u"\t<![CDATA[\r\t<i>\r\t]]>\r\t", u"<i>"},
      {"entities kept without one", u"&lt;i&gt;", u"", u"\t<![CDATA[\r\t&lt;i&gt;\r\t]]>\r\t",
       u"&lt;i&gt;"},
      {"no section for no text", u"", u"", u"\t", u""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtension e;
    e.m_description = c.text.c_str();
    e.m_descriptionResId = c.resid.c_str();
    const std::u16string text = Written(e);
    // The opening tag carries a resid attribute only when one is set, so the searched line must
    // take the same form.
    const std::u16string start = c.resid.empty()
                                     ? u"\r\t<description>\r"
                                     : u"\r\t<description resid=\"" + c.resid + u"\">\r";
    const size_t at = text.find(start);
    ASSERT_NE(at, std::u16string::npos);
    const size_t from = at + start.size();
    // Takes everything from just after the opening line up to the first end tag after it.
    EXPECT_EQ(text.substr(from, text.find(u"</description>", from) - from), c.written);

    CZorbExtension again;
    // LoadText takes bytes; each UTF-16 unit is narrowed to one char, which leaves these ASCII
    // texts unchanged.
    ASSERT_EQ(LoadText(again, std::string(text.begin(), text.end())), 0);
    EXPECT_EQ(U(again.m_description), c.reread);
  }
}

TEST_F(KxiWriter, ADefaultLanguageWithMarkupKeepsTheRestOfTheDescription) {
  struct LanguageCase {
    const char* name;
    std::u16string text;
    std::u16string written;
  };
  // A plain locale is written bare. Markup, a plus before the end tag, or a section end force a
  // CDATA section, and a section end is split the same way as in descriptions.
  const std::vector<LanguageCase> cases = {
      {"a plain locale", u"en_US", u"<defaultLanguage>en_US</defaultLanguage>"},
      {"markup", u"en<br>US", u"<defaultLanguage><![CDATA[en<br>US]]></defaultLanguage>"},
      {"a plus before the end tag", u"C+", u"<defaultLanguage><![CDATA[C+]]></defaultLanguage>"},
      {"a section end", u"a]]>b",
       u"<defaultLanguage><![CDATA[a]]]]><![CDATA[>b]]></defaultLanguage>"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtension e;
    e.m_defaultLanguage = c.text.c_str();
    // An author is set so that the reread can show the elements after the default language still
    // come through.
    e.m_authorName = u"Ann";
    const std::u16string text = Written(e);
    EXPECT_TRUE(Has(text, u"\r\t" + c.written + u"\r")) << std::string(text.begin(), text.end());
    CZorbExtension again;
    ASSERT_EQ(LoadText(again, std::string(text.begin(), text.end())), 0);
    // errors is the fixture's list from the load; any reader complaint fails the case even when
    // LoadText returns zero.
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(U(again.m_defaultLanguage), c.text);
    EXPECT_EQ(U(again.m_authorName), u"Ann");
  }
}

TEST_F(KxiWriter, RootAttributesAndTheirConditions) {
  CZorbExtension e;
  e.m_name = u"Tools";
  e.SetVersion(u"1.2");
  e.m_typeText = u"command";
  // With only a name, a version and a type set, each root attribute and section takes its default
  // form: "1.2" is written as "1.2.0", locked is "false", and sections are written even when
  // empty, some as self-closing tags.
  EXPECT_EQ(Written(e),
            u"<quillory-extension\r\t name=\"Tools\"\r\t version=\"1.2.0\"\r\t type=\"command\"\r"
            u"\t locked=\"false\">\r"
            u"\r\t<products />\r"
            u"\r\t<update />\r"
            u"\r\t<description>\r\t</description>\r"
            u"\r\t<ui-access>\r\t</ui-access>\r"
            u"\r\t<license-agreement>\r\t</license-agreement>\r"
            u"\r\t<signatures />\r"
            u"\r</quillory-extension>\r");

  // From here each setting turns on one more optional prefix, attribute or element.
  e.m_xmlDecl = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  e.m_nameResId = u"n";
  e.m_authorName = u"Ann";
  e.m_authorResId = u"a";
  e.m_resources.SetAt(CString(u"DefaultSet.a"), CString(u"Anna"));
  e.m_showFiles = false;
  e.m_locked = true;
  e.m_pluginManagerType = 1;
  const std::u16string text = Written(e);
  // rfind at position zero checks that the text starts with the declaration, then a carriage
  // return, then the root.
  EXPECT_EQ(text.rfind(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<quillory-extension", 0), 0u);
  EXPECT_TRUE(Has(text, u"\r\t name_resid=\"n\"\r\t version"));  // no localize-name
  EXPECT_TRUE(Has(
      text,
      u"\r\t locked=\"true\"\r\t show-files=\"false\"\r\tplugin-manager-type=\"current-user\">"));
  // The localized author comes from the resources map under "DefaultSet." plus the author resid,
  // here "DefaultSet.a", which gives "Anna".
  EXPECT_TRUE(Has(text, u"<author name=\"Ann\" author_resid=\"a\" localize-author=\"Anna\" />"));
  // pkgtype and time-stamp appear only after m_writePackageType and the time stamp are set below.
  EXPECT_FALSE(Has(text, u"pkgtype"));
  EXPECT_FALSE(Has(text, u"time-stamp"));

  // A resource under the name resid makes localize-name appear. Plugin manager type 0 is written
  // as all-users, where 1 gave current-user.
  e.m_resources.SetAt(CString(u"DefaultSet.n"), CString(u"Werkzeuge"));
  e.m_pluginManagerType = 0;
  e.m_timeStamp.Set(2012, 3, 27, 9, 5, 0);
  e.m_writePackageType = true;
  e.m_packageType = 1;
  const std::u16string all = Written(e);
  EXPECT_TRUE(Has(all, u"\r\t name_resid=\"n\"\r\t localize-name=\"Werkzeuge\"\r"));
  // The time stamp parts are joined by dashes without zero padding, so month 3 and hour 9 stay
  // single digits. Package type 1 with m_writePackageType set gives pkgtype="yxp".
  EXPECT_TRUE(Has(all,
                  u"\r\t pkgtype=\"yxp\"\r\tplugin-manager-type=\"all-users\"\r"
                  u"\ttime-stamp=\"2012-3-27-9-5-0\"\r\tenabled-for-enabled-all=\"true\">"));
}

TEST_F(KxiWriter, WindowsCharacterSetAppliesToTheDescriptionButNotTheChanges) {
  CZorbExtension e;
  e.m_name = u"Caf\u00e9";  // Mac Roman 0x8E is é; here as the unit U+008E
  // This second assignment replaces the first, so the name holds the single unit U+008E.
  e.m_name = std::u16string(u"Caf\u008E").c_str();
  auto* menus = new CZorbMasterConfigChanges();
  auto* remove = new CZorbMenuChangeRemove();
  remove->m_id = std::u16string(u"m\u008E").c_str();
  menus->m_children.push_back(remove);
  e.m_configChanges.push_back(menus);
  e.m_windowsCharset = true;
  // With m_windowsCharset set, the root name's unit comes out converted as U+00E9, while the same
  // unit inside a menu change id is written unchanged.
  const std::u16string text = Written(e);
  EXPECT_TRUE(Has(text, u"name=\"Caf\u00e9\""));
  EXPECT_TRUE(Has(text, u"id=\"m\u008E\""));
}

TEST_F(KxiWriter, ChangeValuesComeBackAsTheyWere) {
  // Values as a description holds them: entity references stay text, and
  // the characters the reader escapes stand bare.
  const std::u16string values[] = {
      u"Fish &amp; Chips", u"it&apos;s", u"&lt;% x %&gt;", u"a +&lt; b",       u"it's",
      u"<% x %>",          u"a & b",     u"x > y",         u"Add dynamic row", u"ends in a plus+",
  };
  // Each value goes through three writer paths: a change attribute, a generic attribute and
  // generic element text.
  for (const std::u16string& value : values) {
    SCOPED_TRACE(std::string(value.begin(), value.end()));
    CZorbExtension e;
    auto* menus = new CZorbMasterConfigChanges();
    auto* remove = new CZorbMenuChangeRemove();
    remove->m_id = value.c_str();
    remove->m_locale = u"de_DE";
    menus->m_children.push_back(remove);
    // A generic node under a document type insert carries the value both as an attribute and as
    // element text.
    auto* generic = new CZorbXmlObject(u"anything");
    generic->SetAttribute(u"value", value.c_str());
    generic->m_text = value.c_str();
    auto* types = new CZorbDocumentTypeConfigChanges();
    auto* insert = new CZorbDocumentTypeChangeInsert();
    insert->m_children.push_back(generic);
    types->m_children.push_back(insert);
    e.m_configChanges.push_back(menus);
    e.m_configChanges.push_back(types);

    const std::u16string text = Written(e);
    CZorbExtension again;
    ASSERT_EQ(LoadText(again, std::string(text.begin(), text.end())), 0)
        << std::string(text.begin(), text.end());
    // The menu changes and the document type changes must come back as two separate sets, in the
    // order they were added.
    ASSERT_EQ(again.m_configChanges.size(), 2u);
    const auto* read =
        dynamic_cast<const CZorbMenuChangeRemove*>(again.m_configChanges[0]->m_children.front());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(U(read->m_id), value);
    EXPECT_EQ(U(read->m_locale), u"de_DE");
    // FindTag on the second set finds the generic node below the insert.
    const CZorbXmlObject* body = again.m_configChanges[1]->FindTag(u"anything");
    ASSERT_NE(body, nullptr);
    CString attribute;
    body->GetAttribute(u"value", attribute);
    EXPECT_EQ(U(attribute), value);
    EXPECT_EQ(U(body->m_text), value);
  }
}

TEST_F(KxiWriter, ValuesNoDescriptionCanHoldAreWrittenSoTheDocumentStillReads) {
  CZorbExtension e;
  // Holds a double quote, a bare "<" and a "/ >", none of which an attribute can carry as they
  // are.
  e.m_name = u"say \"hi\" <now> / >";
  auto* menus = new CZorbMasterConfigChanges();
  auto* remove = new CZorbMenuChangeRemove();
  remove->m_id = u"a\"b";
  menus->m_children.push_back(remove);
  e.m_configChanges.push_back(menus);
  const std::u16string text = Written(e);
  // Double quotes become single quotes and the ">" of a "/ >" becomes "&gt;", while "<" stays
  // bare.
  EXPECT_TRUE(Has(text, u"name=\"say 'hi' <now> / &gt;\""));
  EXPECT_TRUE(Has(text, u"<menu-remove id=\"a'b\" />"));
  CZorbExtension again;
  ASSERT_EQ(LoadText(again, std::string(text.begin(), text.end())), 0);
  EXPECT_EQ(again.m_configChanges.size(), 1u);
  // A "<" in a value comes back as it was.
  EXPECT_EQ(U(again.m_name).substr(0, 13), u"say 'hi' <now");
}

TEST_F(KxiWriter, FileEntryLinesEscapeEachQuoteAndBrokenEndWhereItStands) {
  struct EntryCase {
    const char16_t* source;
    const char16_t* destination;
    const char16_t* written;
  };
  // Quotes become apostrophes and each "/ >" becomes "/ &gt;", wherever it stands. A ">" without a
  // slash and blank before it, as in "a>b/>c/ x>", stays as it is.
  const EntryCase cases[] = {
      {u"a.htm", u"", u"source=\"a.htm\" destination=\"\""},
      {u"\"a\"\"b\"", u"x", u"source=\"'a''b'\" destination=\"x\""},
      {u"/ >a/ >", u"d/ > / >", u"source=\"/ &gt;a/ &gt;\" destination=\"d/ &gt; / &gt;\""},
      {u"a>b/>c/ x>", u"<%a%>", u"source=\"a>b/>c/ x>\" destination=\"<%a%>\""},
      // Where runs of eight units begin and end, and a broken end across them.
      {u"abcdefg\"hijklmn\"", u"abcdef/ >ghijklmn/ >",
       u"source=\"abcdefg'hijklmn'\" destination=\"abcdef/ &gt;ghijklmn/ &gt;\""},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.source)));
    CZorbExtensionFile entry;
    entry.m_source = c.source;
    entry.m_destination = c.destination;
    // The plug-in file type is written as "plugin", and the quote in the language is replaced like
    // any other.
    entry.m_fileType = extcode::kFileTypePlugin;
    entry.m_language = u"de\"DE";
    // out starts as "kept", which shows that BuildXml appends rather than replacing. Indent 2
    // gives the two leading tabs.
    CString out(u"kept");
    entry.BuildXml(2, out);
    EXPECT_EQ(U(out), u"kept\t\t<file " + std::u16string(c.written) +
                          u" file-type=\"plugin\" xml:lang=\"de'DE\" />\r");
  }
}

TEST_F(KxiWriter, EveryChangeKeepsItsLocale) {
  CZorbExtension e;
  auto* ftp = new CZorbFTPExtensionMapChanges();
  auto* insert = new CZorbFTPExtensionMapChangeInsert();
  insert->m_extension = u"ttx";
  insert->m_locale = u"de_DE";
  ftp->m_children.push_back(insert);
  e.m_configChanges.push_back(new CZorbMasterConfigChanges());
  e.m_configChanges.push_back(ftp);
  EXPECT_TRUE(Has(Written(e),
                  u"\t\t<ftp-extension-insert extension=\"ttx\" mac-creator=\"????\" "
                  u"mac-file-type=\"????\" type=\"BINARY\" xml:lang=\"de_DE\" />\r"));
}

TEST_F(KxiWriter, SectionsKeepTheirListsWhateverSetComesFirst) {
  struct SectionCase {
    const char* name;
    bool menusFirst;
    bool standardHelpFirst;
  };
  // Runs once with the empty menu and standard help sets placed first, and once without them.
  for (const SectionCase& c : {SectionCase{"the sections' own sets first", true, true},
                               SectionCase{"other sets first", false, false}}) {
    SCOPED_TRACE(c.name);
    CZorbExtension e;
    auto* toolbars = new CZorbToolbarConfigChanges();
    toolbars->m_fileName = u"mine.xml";
    auto* extensions = new CZorbExtensionsChanges();
    auto* add = new CZorbExtensionsChangeInsert();
    add->m_extension = u"TTX";
    add->m_description = u"Tables";
    extensions->m_children.push_back(add);
    // Only with menusFirst does an empty master config set go ahead of the toolbar and extensions
    // sets; otherwise the toolbar set leads.
    if (c.menusFirst) e.m_configChanges.push_back(new CZorbMasterConfigChanges());
    e.m_configChanges.push_back(toolbars);
    e.m_configChanges.push_back(extensions);
    auto* books = new CZorbHelpBookChanges();
    auto* removeBook = new CZorbHelpBookChangeRemove();
    removeBook->m_id = u"b";
    books->m_children.push_back(removeBook);
    if (c.standardHelpFirst) e.m_helpChanges.push_back(new CZorbStandardHelpChanges());
    e.m_helpChanges.push_back(books);

    const std::u16string text = Written(e);
    CZorbExtension again;
    ASSERT_EQ(LoadText(again, std::string(text.begin(), text.end())), 0);
    // Each set must come back at its own position with the same node text, and writing the reread
    // must give the same units again.
    ASSERT_EQ(again.m_configChanges.size(), e.m_configChanges.size());
    for (size_t i = 0; i < e.m_configChanges.size(); ++i)
      EXPECT_EQ(NodeXml(*again.m_configChanges[i]), NodeXml(*e.m_configChanges[i]));
    ASSERT_EQ(again.m_helpChanges.size(), e.m_helpChanges.size());
    for (size_t i = 0; i < e.m_helpChanges.size(); ++i)
      EXPECT_EQ(NodeXml(*again.m_helpChanges[i]), NodeXml(*e.m_helpChanges[i]));
    EXPECT_EQ(Written(again), text);
  }
}

TEST_F(KxiWriter, CommentNodesAreWrittenAsCommentElements) {
  CZorbExtension e;
  auto* menus = new CZorbMasterConfigChanges();
  menus->m_children.push_back(new CZorbXmlComment(u"added -- by us"));
  menus->m_children.push_back(new CZorbXmlComment(u"<b>"));
  // A plus just before the end tag would make it text.
  menus->m_children.push_back(new CZorbXmlComment(u"C+"));
  e.m_configChanges.push_back(menus);
  const std::u16string text = Written(e);
  // The comment text is written as the content of a comment element, double dashes included.
  EXPECT_TRUE(Has(text, u"\t\t<comment>added -- by us</comment>\r"));
  CZorbExtension again;
  ASSERT_EQ(LoadText(again, std::string(text.begin(), text.end())), 0);
  ASSERT_EQ(again.m_configChanges.size(), 1u);
  std::vector<std::u16string> comments;
  for (const CZorbXmlObject* child : again.m_configChanges[0]->m_children)
    if (const auto* comment = dynamic_cast<const CZorbXmlComment*>(child))
      comments.push_back(U(comment->m_comment));
  // All three comments come back in order, including "<b>" and "C+", whose written form is not
  // checked directly.
  EXPECT_EQ(comments, (std::vector<std::u16string>{u"added -- by us", u"<b>", u"C+"}));
}

TEST_F(KxiWriter, InstalledCopyAndFlagCopy) {
  CZorbExtension e;
  ASSERT_EQ(LoadText(e,
                     "<quillory-extension name=\"x\" plugin-manager-type=\"all-users\">"
                     "<configuration-changes><menu-remove id=\"m\" /></configuration-changes>"
                     "<help-changes><helpbook-remove id=\"b\" /></help-changes>"
                     "</quillory-extension>"),
            0);
  // before and its text described are taken before any save, so the checks further on can show
  // that neither copy changes the extension.
  const CZorbExtension before(e);
  CString described;
  before.BuildXml(0, described);

  // The installed copy: no configuration changes, the help changes stay.
  const CString other = Colon("other.kxi");
  // The copy starts with a UTF-8 byte order mark, drops the configuration changes and keeps the
  // help changes.
  ASSERT_EQ(e.SaveWithoutConfigChangeSection(other), 0);
  const std::string copy = sandbox.readFile(std::string(kPackage) + "other.kxi");
  EXPECT_EQ(copy.rfind("\xEF\xBB\xBF<quillory-extension", 0), 0u);
  EXPECT_EQ(copy.find("configuration-changes"), std::string::npos);
  EXPECT_EQ(copy.find("menu-remove"), std::string::npos);
  EXPECT_NE(copy.find("<help-changes>"), std::string::npos);
  EXPECT_EQ(CZorbOS::GetFileCreator(e.m_path), 0x5171586Du);  // 'QqXm', on the own path

  // The flag copy, in another folder under the same name.
  sandbox.makeFolder("Users/ann/flags");
  const CZorbPath folder(CString(sandbox.colon("Users/ann/flags").c_str()));
  // The flag copy takes the name of the extension's own file, test.kxi. The false argument comes
  // out as enabled-for-enabled-all="false", and the package type as kxp.
  ASSERT_EQ(e.createZIRForEnableALL(folder, false), 0);
  const std::string flag = sandbox.readFile("Users/ann/flags/test.kxi");
  EXPECT_NE(flag.find("pkgtype=\"kxp\""), std::string::npos);
  EXPECT_NE(flag.find("enabled-for-enabled-all=\"false\""), std::string::npos);
  EXPECT_EQ(CZorbOS::GetFileType(CString(sandbox.colon("Users/ann/flags/test.kxi").c_str())),
            0x54455854u);  // 'TEXT'
  CString after;
  e.BuildXml(0, after);
  // After both copies the extension still writes as before and keeps its own path.
  EXPECT_EQ(U(after), U(described));
  EXPECT_EQ(U(e.m_path), U(Colon("test.kxi")));

  // A flag copy that cannot be written reports it and changes nothing.
  const CZorbPath nowhere(CString(sandbox.colon("Users/ann/flags/missing/deeper").c_str()));
  // A folder two levels deep that does not exist makes the call return nonzero.
  EXPECT_NE(e.createZIRForEnableALL(nowhere, true), 0);
  CString still;
  e.BuildXml(0, still);
  EXPECT_EQ(U(still), U(described));
}

// What an extension holds beyond its written text: the values the load
// derives and the ones that are never written.
std::u16string Derived(const CZorbExtension& e) {
  std::u16string d;
  const auto add = [&d](const char16_t* name, const std::u16string& value) {
    d += name;
    d += u'=';
    d += value;
    d += u'\n';
  };
  const auto flag = [](bool value) { return std::u16string(value ? u"1" : u"0"); };
  // m_fileTypes becomes a single character counted up from '0'.
  add(u"fileTypes", std::u16string(1, static_cast<char16_t>(u'0' + e.m_fileTypes)));
  add(u"severalPrimary", flag(e.m_severalPrimaryProducts));
  add(u"defaultLanguageGiven", flag(e.m_defaultLanguageGiven));
  add(u"filesForDefaultLanguage", flag(e.m_filesForDefaultLanguage));
  add(u"urlGiven", flag(e.m_updateInfo.m_urlGiven));
  // Only whether the encoding equals that one value is recorded, not the value itself.
  add(u"encoding", flag(e.m_encoding == 0x08000100));
  // Only the keys of m_localesWithFiles are listed, in the map's order.
  for (const auto& [locale, unused] : e.m_localesWithFiles) add(u"locale", U(locale));
  return d;
}

// The full description: every element and attribute the reader knows.
class FullDescription : public KxiTest {
 protected:
  // Each test starts from full.kxi loaded with no error or warning; a failed ASSERT here keeps the
  // test body from running.
  void SetUp() override {
    ASSERT_EQ(Load(e, PutFixture("full.kxi")), 0);
    ASSERT_TRUE(errors.empty());
    ASSERT_TRUE(warnings.empty());
  }
  CZorbExtension e;
};

TEST_F(FullDescription, ReadWriteReadKeepsEveryValue) {
  // A sample of what the reader made of it, so the comparison below is
  // not between two empty objects.
  EXPECT_EQ(U(e.m_name), u"Table Tools & More");
  EXPECT_EQ(U(e.m_authorName), u"Ann O'Neil");
  EXPECT_EQ(U(e.m_descriptionHref), u"https://example.com/help");
  EXPECT_EQ(U(e.m_description),
            u"Builds tables & lists.<br>Second line with <b>markup</b> and \"quotes\".");
  // Counts of the change sets and menu children, so an empty reread could not match.
  EXPECT_EQ(e.m_configChanges.size(), 13u);
  EXPECT_EQ(e.m_helpChanges.size(), 2u);
  const auto* menus = e.GetMasterConfigChanges();
  ASSERT_NE(menus, nullptr);
  ASSERT_EQ(menus->m_children.size(), 4u);

  ASSERT_EQ(e.Save(Colon("written.kxi")), 0);
  CZorbExtension again;
  ASSERT_EQ(Load(again, Colon("written.kxi")), 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(warnings.empty());
  // The written text, the derived values and the full Describe dump must all match; each can catch
  // a value that the others would miss.
  EXPECT_EQ(Written(again), Written(e));
  EXPECT_EQ(Derived(again), Derived(e));
  // Every field, the changes in their host-file form and with their
  // locales: a value the writer leaves out is missing here, not on both
  // sides of the comparison above.
  CZorbExtension reread(again);
  // The reread came from written.kxi, so its path differs and is copied over before comparing.
  reread.m_path = e.m_path;
  // The files element's language and default type serve the reading of its
  // entries only; every entry keeps them.
  reread.m_files.m_language = e.m_files.m_language;
  reread.m_files.m_defaultFileType = e.m_files.m_defaultFileType;
  reread.m_files.m_defaultTypeGiven = e.m_files.m_defaultTypeGiven;
  EXPECT_EQ(exttest::Describe(reread), exttest::Describe(e));
}

TEST_F(FullDescription, GoldenCopies) {
  // The copy kept in a product's store, and the flag copy for enable-all.
  ASSERT_EQ(e.SaveWithoutConfigChangeSection(Colon("store.kxi")), 0);
  EXPECT_EQ(sandbox.readFile(std::string(kPackage) + "store.kxi"),
            exttest::ReadFixture("golden/store-copy.kxi"));

  sandbox.makeFolder("Users/ann/flags");
  ASSERT_EQ(
      e.createZIRForEnableALL(CZorbPath(CString(sandbox.colon("Users/ann/flags").c_str())), true),
      0);
  // The flag copy takes the name of the loaded fixture, full.kxi.
  EXPECT_EQ(sandbox.readFile("Users/ann/flags/full.kxi"),
            exttest::ReadFixture("golden/enable-all-copy.kxi"));
}

TEST_F(FullDescription, OnePassWritesBothCopiesAsTheirOwnSavesWould) {
  // The copy without the configuration changes and the one with them, from
  // one pass: byte for byte what the two saves write, whatever the root
  // and the character set.
  struct Case {
    bool windowsCharset;
    bool writePackageType;
  };
  // The three cases move one setting at a time away from both being off.
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << c.windowsCharset << c.writePackageType);
    e.m_windowsCharset = c.windowsCharset;
    e.m_writePackageType = c.writePackageType;
    // Two separate saves first give the reference bytes.
    ASSERT_EQ(e.SaveWithoutConfigChangeSection(Colon("alone.kxi_brio")), 0);
    ASSERT_EQ(e.Save(Colon("alone.kxi")), 0);
    std::unique_ptr<CZorbExtension::BuiltText> built;
    // Given the built pointer, the save writes the copy without changes and hands back the text
    // built in the same pass. SaveBuilt then takes ownership of it and writes the full copy.
    ASSERT_EQ(e.SaveWithoutConfigChangeSection(Colon("paired.kxi_brio"), built), 0);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(e.SaveBuilt(Colon("paired.kxi"), std::move(built)), 0);
    const std::string without = sandbox.readFile(std::string(kPackage) + "alone.kxi_brio");
    const std::string with = sandbox.readFile(std::string(kPackage) + "alone.kxi");
    // The two references must differ; otherwise matching them would not show that the pass kept
    // the changes section apart.
    EXPECT_NE(without, with);
    EXPECT_EQ(sandbox.readFile(std::string(kPackage) + "paired.kxi_brio"), without);
    EXPECT_EQ(sandbox.readFile(std::string(kPackage) + "paired.kxi"), with);
  }
}

TEST_F(KxiWriter, OnePassLeavesATreeTooDeepToTheSaveThatRefusesIt) {
  CZorbExtension e;
  e.m_name = u"x";
  CZorbXmlObject* parent = &e;
  // Nests kMaxDepth + 1 elements below the extension itself.
  for (int level = 0; level < CZorbXmlObject::kMaxDepth + 1; ++level) {
    auto* child = new CZorbXmlObject(u"e");
    parent->m_children.push_back(child);
    parent = child;
  }
  std::unique_ptr<CZorbExtension::BuiltText> built;
  // The return value is not checked here; only that no built text is handed back.
  e.SaveWithoutConfigChangeSection(Colon("deep.kxi_brio"), built);
  EXPECT_EQ(built, nullptr);
  // SaveBuilt given a null pointer fails and writes no file.
  EXPECT_NE(e.SaveBuilt(Colon("deep.kxi"), std::move(built)), 0);
  EXPECT_FALSE(sandbox.exists(std::string(kPackage) + "deep.kxi"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

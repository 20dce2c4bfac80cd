// Every host file an extension's changes edit keeps its bytes outside the
// nodes the changes add or remove: indentation, line ends, attribute order
// and quoting, empty attributes, comments, instructions and a document-type
// line. A removal, in a later run that knows the changes only from the
// store's copy of the description, gives the host its file back byte for
// byte, and a host node that comes back is written as the host wrote it.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/CZorbConfigChange.h"
#include "config/CZorbConfigChanges.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbGenericXmlFile.h"
#include "config/CZorbHostNode.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/ConfigXml.h"
#include "config/HostFileWriter.h"
#include "config/HostNodeMemory.h"
#include "config/HostSource.h"
#include "config/tests/ChangeSetApplier.h"
#include "config/tests/ChangeSetReader.h"
#include "config/tests/ConfigTestFiles.h"
#include "foundation/CZorbXmlFile.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::ApplyChangeSet;
using configtest::Colon;
using configtest::Operation;

// A host's text written with "\n": each test gives it the line ends it
// wants.
std::string WithLineEnds(const std::string& text, const std::string& eol) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n')
      out += eol;
    else
      out += ch;
  }
  return out;
}

// Host files as hosts ship them, none in the layout the program's own
// writer makes: four spaces or mixed indentation, attributes out of
// alphabetical order, single and double quotes, empty attributes, blank
// lines, comments, instructions and a document-type line.
const std::string kMenus =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!DOCTYPE menus SYSTEM \"menus.dtd\">\n"
    "<menus xmlns:QQString=\"ns\">\n"
    "  <!-- the host's menus -->\n"
    "  <menubar name=\"Main\" id=\"LWMainMenu\">\n"
    "    <menu name='_Edit' id='LWMenu_Edit'>\n"
    "      <menuitem name=\"_Undo\" key=\"Cmd+Z\" command=\"lw.undo()\" id=\"LWMenu_Edit_Undo\"/>\n"
    "      <menuitem name='It\"s' command='lw.x(\"y\")' id='LWMenu_Edit_Quoted' enabled=\"\" />\n"
    "\n"
    "      <separator/>\n"
    "      <menuitem id=\"LWMenu_Edit_Cut\"   name=\"Cu_t\" dynamic command=\"lw.cut()\" />\n"
    "      <?lw-note keep me?>\n"
    "      <menuitem id=\"LWMenu_Edit_Paste\" name=\"_Paste\" command=\"lw.paste()\"></menuitem>\n"
    "    </menu>\n"
    "  </menubar>\n"
    "\n"
    "  <shortcutlist id=\"LWShortcuts_Main\" platform=\"mac\">\n"
    "    <shortcut key=\"Cmd+S\" id=\"LWShortcut_Save\" command=\"lw.save()\"/>\n"
    "  </shortcutlist>\n"
    "</menus>\n";

const std::string kServerFormats =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- Server formats of the PHP server model -->\n"
    "<formats id=\"PHP_Formats\" name=\"PHP\">\n"
    "    <format title=\"None\" expression=\"\" id=\"PHP_None\" />\n"
    "    <format title=\"Encode - URL\" file=\"Formats/Encode.htm\" expression=\"<%= urlencode(*#) "
    "%>\" function=\"urlencode\" id=\"PHP_EncodeURL\" />\n"
    "    <menu name=\"Currency\" id=\"PHP_Currency\">\n"
    "        <format title=\"Currency - Default\" file=\"Formats/Currency.htm\" "
    "expression=\"number_format(*#, 2)\" decimals=\"2\" id=\"PHP_Currency_Default\" />\n"
    "    </menu>\n"
    "    <format title=\"Trim\" visibility=\"hidden\" expression=\"trim(*#)\" id=\"PHP_Trim\" />\n"
    "</formats>\n";

const std::string kToolbars =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE toolbarset SYSTEM \"-//Quillory//LWExtension toolbar 5.0\">\n"
    "<toolbarset>\n"
    "  <!-- the document toolbar -->\n"
    "  <toolbar label=\"Standard\" id=\"LW_Standard\">\n"
    "    <button tooltip='Say \"new\"' id=\"LW_New\" command=\"lw.new()\" image=\"\"/>\n"
    "    <separator />\n"
    "    <button id=\"LW_Open\" tooltip=\"Open &lt;file&gt;\" command=\"lw.open()\"></button>\n"
    "    <button id=\"LW_Snippet\" tooltip=\"Snippet\">\n"
    "      <![CDATA[lw.insertText(\"<p>\");\n"
    "if (a < b) run();]]>\n"
    "    </button>\n"
    "  </toolbar>\n"
    "</toolbarset>\n";

const std::string kInsertbar =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<insertbar>\n"
    "  <?lw-insertbar version=\"5\"?>\n"
    "  <category label=\"Common\" id=\"LW_Insertbar_Common\" folder=\"\">\n"
    "    <button label=\"Link\" id=\"LW_Hyperlink\" file='Common/Hyperlink.htm'/>\n"
    "    <button label=\"Date\" id=\"LW_Date\"><![CDATA[lw.date();]]></button>\n"
    "  </category>\n"
    "</insertbar>\n";

const std::string kDocumentTypes =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<documenttypes>\n"
    "    <documenttype winfileextension=\"htm,html\" id=\"HTML\" internaltype=\"HTML\" "
    "macfileextension=\"\">\n"
    "        <title><loadString id='qqdocumenttypes_0title'/></title>\n"
    "    </documenttype>\n"
    "\n"
    "    <documenttype id=\"JavaScript\" internaltype=\"Text\" file=\"Default.js\">\n"
    "        <TITLE>JavaScript &amp; more</TITLE>\n"
    "    </documenttype>\n"
    "</documenttypes>\n";

const std::string kTagLibraries =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<taglibraries>\n"
    "  <taglibrary name=\"HTML tags\" id=\"DWTagLibrary_html\" doctypes=\"HTML,ASP\" "
    "tagchooser=\"\"/>\n"
    "  <taglibrary id='DWTagLibrary_php' name=\"PHP\" servermodel=\"PHP MySQL\">\n"
    "    <tagref name=\"echo\" file=\"php/echo.vtm\"/>\n"
    "  </taglibrary>\n"
    "</taglibraries>\n";

// A host file's family: where its set puts it, the host's text, the set as
// a description holds it, and what the install must have put there.
struct Family {
  const char* name;
  const std::string& host;
  const char16_t* description;
  std::vector<std::string> installed;
  // Lines of the host's the install leaves alone, as they stand.
  std::vector<std::string> kept;
};

const Family kFamilies[] = {
    {"Menus.xml",
     kMenus,
     u"<configuration-changes>"
     u"<menu-insert insertAfter=\"LWMenu_Edit_Paste\">"
     u"<menuitem id=\"MyExt_Item\" name=\"Mine\" command=\"my.run()\" /></menu-insert>"
     u"<menu-insert appendTo=\"LWMainMenu\"><menu id=\"MyExt_Menu\" name=\"Mine\" /></menu-insert>"
     u"<menu-insert appendTo=\"MyExt_Menu\"><menuitem id=\"MyExt_Inner\" name=\"In\" />"
     u"</menu-insert>"
     u"<menu-remove id=\"LWMenu_Edit_Cut\" />"
     u"<shortcut-insert listId=\"LWShortcuts_Main\">"
     u"<shortcut key=\"Cmd+9\" command=\"my.key()\" id=\"MyExt_Key\" /></shortcut-insert>"
     u"</configuration-changes>",
     {"      <menuitem id=\"MyExt_Item\" name=\"Mine\" command=\"my.run()\"/>\n",
      "    <menu id=\"MyExt_Menu\" name=\"Mine\">\n      <menuitem id=\"MyExt_Inner\" "
      "name=\"In\"/>\n"
      "    </menu>\n",
      "    <shortcut key=\"Cmd+9\" command=\"my.key()\" id=\"MyExt_Key\"/>\n"},
     {"      <menuitem name='It\"s' command='lw.x(\"y\")' id='LWMenu_Edit_Quoted' enabled=\"\" "
      "/>\n",
      "  <menubar name=\"Main\" id=\"LWMainMenu\">\n"}},
    {"ServerFormats.xml",
     kServerFormats,
     u"<server-format-changes servermodelfolder=\"PHP\">"
     u"<menu-insert insertAfter=\"PHP_EncodeURL\">"
     u"<format title=\"Mine\" expression=\"my(*#)\" id=\"MyExt_Format\" /></menu-insert>"
     u"<menu-remove id=\"PHP_Trim\" />"
     u"</server-format-changes>",
     {"\" id=\"PHP_EncodeURL\" />\n    <format title=\"Mine\" expression=\"my(*#)\" "
      "id=\"MyExt_Format\" />\n"},
     {"    <format title=\"None\" expression=\"\" id=\"PHP_None\" />\n"}},
    {"Formats.xml",
     kServerFormats,
     u"<server-format-definition-changes servermodelfolder=\"PHP\">"
     u"<menu-insert appendTo=\"PHP_Currency\">"
     u"<format title=\"Mine\" expression=\"my(*#)\" id=\"MyExt_Format\" /></menu-insert>"
     u"</server-format-definition-changes>",
     {"id=\"PHP_Currency_Default\" />\n        <format title=\"Mine\" expression=\"my(*#)\" "
      "id=\"MyExt_Format\" />\n    </menu>\n"},
     {"    <format title=\"None\" expression=\"\" id=\"PHP_None\" />\n"}},
    {"DataSources.xml",
     kServerFormats,
     u"<data-source-changes servermodelfolder=\"PHP\">"
     u"<menu-insert insertBefore=\"PHP_None\">"
     u"<format title=\"Mine\" id=\"MyExt_Format\" /></menu-insert>"
     u"</data-source-changes>",
     {"<formats id=\"PHP_Formats\" name=\"PHP\">\n    <format title=\"Mine\" id=\"MyExt_Format\" "
      "/>\n"
      "    <format title=\"None\" expression=\"\" id=\"PHP_None\" />\n"},
     {}},
    {"ServerBehaviors.xml",
     kServerFormats,
     u"<server-behavior-changes servermodelfolder=\"PHP\">"
     u"<menu-insert appendTo=\"PHP_Formats\">"
     u"<format title=\"Mine\" id=\"MyExt_Format\" /></menu-insert>"
     u"<menu-remove id=\"PHP_None\" />"
     u"</server-behavior-changes>",
     {"id=\"PHP_Trim\" />\n    <format title=\"Mine\" id=\"MyExt_Format\" />\n</formats>\n"},
     {"    <menu name=\"Currency\" id=\"PHP_Currency\">\n"}},
    {"toolbars.xml",
     kToolbars,
     u"<toolbar-changes>"
     u"<toolbar-item-insert insertAfter=\"LW_New\" toolbar=\"LW_Standard\">"
     u"<button id=\"MyExt_Button\" command=\"my.run()\" /></toolbar-item-insert>"
     u"<toolbar-insert><toolbar id=\"MyExt_Toolbar\" label=\"Mine\">"
     u"<button id=\"MyExt_Other\" /></toolbar></toolbar-insert>"
     u"</toolbar-changes>",
     {"image=\"\"/>\n    <button command=\"my.run()\" id=\"MyExt_Button\"/>\n    <separator />\n",
      "  <toolbar id=\"MyExt_Toolbar\" label=\"Mine\">\n    <button id=\"MyExt_Other\"/>\n"
      "  </toolbar>\n</toolbarset>\n"},
     {"    <button tooltip='Say \"new\"' id=\"LW_New\" command=\"lw.new()\" image=\"\"/>\n",
      "      <![CDATA[lw.insertText(\"<p>\");\nif (a < b) run();]]>\n"}},
    {"insertbar.xml",
     kInsertbar,
     u"<insertbar-changes>"
     u"<insertbar-item-insert appendTo=\"LW_Insertbar_Common\">"
     u"<button id=\"MyExt_Button\" label=\"Mine\" /></insertbar-item-insert>"
     u"</insertbar-changes>",
     {"</button>\n    <button id=\"MyExt_Button\" label=\"Mine\"/>\n  </category>\n"},
     {"    <button label=\"Link\" id=\"LW_Hyperlink\" file='Common/Hyperlink.htm'/>\n"}},
    {"QQDocumentTypes.xml",
     kDocumentTypes,
     u"<documenttype-changes><documenttype-insert>"
     u"<documenttype id=\"MyExt_Doc\" macfileextension=\"myx\" /></documenttype-insert>"
     u"</documenttype-changes>",
     {"    </documenttype>\n    <documenttype id=\"MyExt_Doc\" macfileextension=\"myx\"/>\n"
      "</documenttypes>\n"},
     {"    <documenttype winfileextension=\"htm,html\" id=\"HTML\" internaltype=\"HTML\" "
      "macfileextension=\"\">\n"}},
    {"TagLibraries.vtm",
     kTagLibraries,
     u"<taglibrary-changes><taglibrary-insert>"
     u"<taglibrary id=\"MyExt_Lib\" name=\"Mine\" /></taglibrary-insert>"
     u"</taglibrary-changes>",
     {"  </taglibrary>\n  <taglibrary id=\"MyExt_Lib\" name=\"Mine\"/>\n</taglibraries>\n"},
     {"  <taglibrary name=\"HTML tags\" id=\"DWTagLibrary_html\" doctypes=\"HTML,ASP\" "
      "tagchooser=\"\"/>\n"}},
};

class HostFileBytesTest : public ::testing::Test {
 protected:
  HostFileBytesTest() : config(Colon(dir.path())) {}

  static std::unique_ptr<CZorbConfigChanges> Described(const char16_t* description) {
    auto sets = configtest::ReadChangeSets(CString(description));
    EXPECT_EQ(sets.size(), 1u);
    return sets.empty() ? nullptr : std::move(sets.front());
  }

  // The set as the store's copy of the description gives it to a later
  // run: written after the run that applied it, and read back.
  static std::unique_ptr<CZorbConfigChanges> Stored(const CZorbConfigChanges& set) {
    auto sets = configtest::ReadChangeSets(configtest::Written(set));
    EXPECT_EQ(sets.size(), 1u);
    return sets.empty() ? nullptr : std::move(sets.front());
  }

  // The POSIX path of the set's file below the configuration folder.
  static std::string PathOf(const CZorbConfigChanges& set) { return configtest::PosixPathOf(set); }

  // Enables alpha in a run where beta, of another extension, keeps out
  // what alpha names, as the host product does: each place stands for the
  // change and goes back into beta's record with what the change put in.
  // True when a record took something in and the file was saved.
  // What a run that removes Alpha does to Beta's record: forgets Alpha's items.
  static bool ForgetAlpha(const CZorbConfigChanges& held, const CZorbConfigChanges& alpha) {
    bool forgot = false;
    for (const CZorbXmlObject* change : held.m_children)
      forgot |= hostnode::ForgetOwnedBy(*change, u"Alpha", {&alpha});
    return forgot;
  }

  bool EnableHeldBy(const CZorbConfigChanges& alpha, const CZorbConfigChanges& beta) {
    CString relative;
    alpha.GetPath(relative);
    std::u16string path = config;
    if (relative.GetAt(0) != u':') path += u':';
    path += relative.Get();
    const std::unique_ptr<CZorbXmlFile> file(alpha.CreateConfigFile(true));
    if (!file || file->Load(path.c_str(), nullptr) != 0) return false;
    const hostnode::OwnedSets owned{{CString(u"Beta"), &beta}};
    bool took = false;
    for (const CZorbXmlObject* child : alpha.m_children) {
      const auto* change = dynamic_cast<const CZorbConfigChange*>(child);
      if (!change) return false;
      hostnode::HeldPlaces held(*change, *file, owned);
      if (CZorbConfigChange::IsFailure(change->MakeChange(&alpha, file.get(), nullptr)))
        return false;
      took |= held.Retake();
    }
    return took && file->Save(path.c_str()) == 0;
  }

  void Put(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir / relative).parent_path());
    TempDir::write(dir / relative, bytes);
  }
  std::string Get(const std::string& relative) { return TempDir::read(dir / relative); }

  TempDir dir;
  std::u16string config;
};

TEST_F(HostFileBytesTest, EveryHostFileComesBackFromALoadAndASaveAsItWas) {
  struct File {
    const char* name;
    const std::string& text;
    std::function<CZorbXmlFile*()> make;
  };
  const auto menus = [] { return new CZorbMenusXmlFile(); };
  const auto generic = [] { return new CZorbGenericXmlFile(); };
  const File files[] = {{"Menus.xml", kMenus, menus},
                        {"ServerFormats.xml", kServerFormats, menus},
                        {"toolbars.xml", kToolbars, generic},
                        {"insertbar.xml", kInsertbar, generic},
                        {"QQDocumentTypes.xml", kDocumentTypes, generic},
                        {"TagLibraries.vtm", kTagLibraries, generic}};
  for (const File& file : files)
    for (const char* eol : {"\n", "\r\n", "\r"}) {
      SCOPED_TRACE(file.name + testing::PrintToString(std::string(eol)));
      const std::string text = WithLineEnds(file.text, eol);
      Put(file.name, text);
      std::unique_ptr<CZorbXmlFile> model(file.make());
      ASSERT_EQ(model->Load(Colon(dir / file.name).c_str(), nullptr), 0);
      ASSERT_EQ(model->Save(Colon(dir / "Saved.xml").c_str()), 0);
      EXPECT_EQ(Get("Saved.xml"), text);
    }
}

TEST_F(HostFileBytesTest, InstallAndRemovalGiveEveryHostFileItsBytesBack) {
  for (const Family& f : kFamilies)
    for (const char* eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(f.name + testing::PrintToString(std::string(eol)));
      std::unique_ptr<CZorbConfigChanges> set = Described(f.description);
      ASSERT_NE(set, nullptr);
      const std::string relative = PathOf(*set);
      ASSERT_NE(relative.find(f.name), std::string::npos) << relative;
      const std::string original = WithLineEnds(f.host, eol);
      Put(relative, original);

      const auto install = ApplyChangeSet(*set, config, Operation::Install);
      EXPECT_EQ(install.errors, 0);
      ASSERT_TRUE(install.saved);
      const std::string installed = Get(relative);
      for (const std::string& text : f.installed)
        EXPECT_NE(installed.find(WithLineEnds(text, eol)), std::string::npos) << text << "\n"
                                                                              << installed;
      for (const std::string& text : f.kept)
        EXPECT_NE(installed.find(WithLineEnds(text, eol)), std::string::npos) << text << "\n"
                                                                              << installed;

      // Removed by a later run, which has the changes from the store.
      std::unique_ptr<CZorbConfigChanges> stored = Stored(*set);
      ASSERT_NE(stored, nullptr);
      set.reset();
      EXPECT_EQ(ApplyChangeSet(*stored, config, Operation::Remove).errors, 0);
      EXPECT_EQ(Get(relative), original);

      // Enabled and disabled again, each by a run of its own.
      std::unique_ptr<CZorbConfigChanges> again = Stored(*stored);
      EXPECT_EQ(ApplyChangeSet(*again, config, Operation::Enable).errors, 0);
      EXPECT_EQ(Get(relative), installed);
      std::unique_ptr<CZorbConfigChanges> last = Stored(*again);
      again.reset();
      EXPECT_EQ(ApplyChangeSet(*last, config, Operation::Disable).errors, 0);
      EXPECT_EQ(Get(relative), original);
    }
}

TEST_F(HostFileBytesTest, AChangeThatTakesOutTheFilesLastNodeLeavesItReadable) {
  // The removal reads the file the install wrote: taking out all the host
  // had must leave a file it reads, and give the host its bytes back.
  struct Case {
    const char* name;
    const char* relative;
    std::string host;
    const char16_t* description;
  };
  const std::string decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  const std::string formats =
      "<formats id=\"PHP_Formats\" name=\"PHP\">\n"
      "\t<format title=\"Trim\" expression=\"trim(*#)\" id=\"PHP_Trim\" />\n"
      "</formats>\n";
  const std::string list =
      "<shortcutlist id=\"LWShortcuts_Main\" platform=\"mac\">\n"
      "\t<shortcut key=\"Cmd+S\" command=\"lw.save()\" id=\"LWShortcut_Save\" />\n"
      "</shortcutlist>\n";
  const std::string menubar =
      "<menubar id=\"LWMainMenu\" name=\"Main\">\n"
      "\t<menu id=\"LWMenu_File\" name=\"_File\" />\n"
      "</menubar>\n";
  const std::string rooted = "<menus xmlns:QQString=\"ns\">\n\n";
  const auto removal = [](const std::u16string& tag) {
    return u"<" + tag + u" servermodelfolder=\"PHP\"><menu-remove id=\"PHP_Formats\" /></" + tag +
           u">";
  };
  const std::u16string sets[] = {
      removal(u"server-format-changes"), removal(u"server-format-definition-changes"),
      removal(u"data-source-changes"), removal(u"server-behavior-changes")};
  const Case cases[] = {
      {"a server format section", "ServerFormats.xml", decl + formats, sets[0].c_str()},
      {"a format definition section", "Formats.xml", decl + formats, sets[1].c_str()},
      {"a data source section", "DataSources.xml", decl + formats, sets[2].c_str()},
      {"a server behaviour section", "ServerBehaviors.xml", decl + formats, sets[3].c_str()},
      {"a section without a declaration", "ServerFormats.xml", formats, sets[0].c_str()},
      {"a shortcut list in the menus root", "Menus.xml", decl + rooted + list + "</menus>\n",
       u"<configuration-changes><shortcut-remove id=\"LWShortcuts_Main\" />"
       u"</configuration-changes>"},
      {"a shortcut list without a root", "Menus.xml", decl + "\n" + list,
       u"<configuration-changes><shortcut-remove id=\"LWShortcuts_Main\" />"
       u"</configuration-changes>"},
      {"a menubar in the menus root", "Menus.xml", decl + rooted + menubar + "</menus>\n",
       u"<configuration-changes><menu-remove id=\"LWMainMenu\" /></configuration-changes>"},
      {"a menubar without a root", "Menus.xml", decl + "\n" + menubar,
       u"<configuration-changes><menu-remove id=\"LWMainMenu\" /></configuration-changes>"},
      {"a toolbar", "toolbars.xml",
       decl + "<toolbarset>\n\t<toolbar id=\"LW_Standard\" label=\"Standard\">\n"
              "\t\t<button id=\"LW_New\" command=\"lw.new()\" />\n\t</toolbar>\n</toolbarset>\n",
       u"<toolbar-changes><toolbar-remove id=\"LW_Standard\" /></toolbar-changes>"},
      {"an insert bar category", "insertbar.xml",
       decl + "<insertbar>\n\t<category id=\"LW_Common\" label=\"Common\" folder=\"Common\">\n"
              "\t\t<button id=\"LW_Link\" label=\"Link\" />\n\t</category>\n</insertbar>\n",
       u"<insertbar-changes><insertbar-remove id=\"LW_Common\" /></insertbar-changes>"},
      {"a document type", "QQDocumentTypes.xml",
       decl + "<documenttypes>\n\t<documenttype id=\"HTML\" internaltype=\"HTML\" />\n"
              "</documenttypes>\n",
       u"<documenttype-changes><documenttype-remove id=\"HTML\" /></documenttype-changes>"},
      {"a tag library", "TagLibraries.vtm",
       decl + "<taglibraries>\n\t<taglibrary id=\"LW_Html\" name=\"HTML tags\" />\n"
              "</taglibraries>\n",
       u"<taglibrary-changes><taglibrary-remove id=\"LW_Html\" /></taglibrary-changes>"},
      {"an extension list line", "Extensions.txt", "JS:JavaScript Documents\n",
       u"<extensions-changes><extension-remove extension=\"JS\" "
       u"description=\"JavaScript Documents\" /></extensions-changes>"},
      {"an FTP map line", "FTPExtensionMapMac.txt", "htm\tLWsp\tTEXT\tASCII\n",
       u"<FTP-extension-map-changes><FTP-extension-remove extension=\"htm\" />"
       u"</FTP-extension-map-changes>"},
  };
  for (const Case& c : cases)
    for (const char* eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(c.name + testing::PrintToString(std::string(eol)));
      std::unique_ptr<CZorbConfigChanges> set = Described(c.description);
      ASSERT_NE(set, nullptr);
      const std::string relative = PathOf(*set);
      ASSERT_NE(relative.find(c.relative), std::string::npos) << relative;
      const std::string original = WithLineEnds(c.host, eol);
      Put(relative, original);

      const auto install = ApplyChangeSet(*set, config, Operation::Install);
      EXPECT_EQ(install.errors, 0);
      ASSERT_TRUE(install.saved);
      const std::string installed = Get(relative);
      EXPECT_NE(installed, original);

      std::unique_ptr<CZorbConfigChanges> stored = Stored(*set);
      ASSERT_NE(stored, nullptr);
      set.reset();
      const auto disable = ApplyChangeSet(*stored, config, Operation::Disable);
      EXPECT_EQ(disable.loadResult, 0) << installed;
      EXPECT_EQ(disable.errors, 0);
      EXPECT_EQ(Get(relative), original);
      std::unique_ptr<CZorbConfigChanges> again = Stored(*stored);
      stored.reset();
      EXPECT_EQ(ApplyChangeSet(*again, config, Operation::Enable).errors, 0);
      EXPECT_EQ(Get(relative), installed);
      const auto remove = ApplyChangeSet(*Stored(*again), config, Operation::Remove);
      EXPECT_EQ(remove.loadResult, 0) << installed;
      EXPECT_EQ(remove.errors, 0);
      EXPECT_EQ(Get(relative), original);
    }
}

TEST_F(HostFileBytesTest, ASingleQuotedValueHoldingADoubleQuoteComesBackAsTheHostWroteIt) {
  const std::string quoted =
      "      <menuitem name='It\"s' command='lw.x(\"y\")' id='LWMenu_Edit_Quoted' enabled=\"\" "
      "/>\n";
  ASSERT_NE(kMenus.find(quoted), std::string::npos);
  const std::string blankBefore = "\n      <separator/>\n";
  Put("Menus/Menus.xml", kMenus);

  // An install that edits elsewhere leaves the line alone.
  std::unique_ptr<CZorbConfigChanges> elsewhere = Described(
      u"<configuration-changes><menu-insert appendTo=\"LWMenu_Edit\">"
      u"<menuitem id=\"MyExt_Item\" name=\"Mine\" /></menu-insert></configuration-changes>");
  ASSERT_EQ(ApplyChangeSet(*elsewhere, config, Operation::Install).errors, 0);
  EXPECT_NE(Get("Menus/Menus.xml").find(quoted), std::string::npos) << Get("Menus/Menus.xml");

  // A removal of that very item, undone in a later run, puts its line back
  // as it was, with the blank line after it before the separator.
  struct Case {
    const char* name;
    const char16_t* remove;
  };
  const Case cases[] = {{"the quoted item", u"<menu-remove id=\"LWMenu_Edit_Quoted\" />"},
                        {"its whole menu", u"<menu-remove id=\"LWMenu_Edit\" />"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Get("Menus/Menus.xml");
    std::unique_ptr<CZorbConfigChanges> remove = Described(
        (std::u16string(u"<configuration-changes>") + c.remove + u"</configuration-changes>")
            .c_str());
    ASSERT_EQ(ApplyChangeSet(*remove, config, Operation::Install).errors, 0);
    EXPECT_EQ(Get("Menus/Menus.xml").find(quoted), std::string::npos);
    // The store keeps the host's text in a form any reader takes as it is.
    const CString written = configtest::Written(*remove);
    EXPECT_GE(written.Find(u" text=\""), 0);
    EXPECT_LT(written.Find(u"It\"s"), 0);
    std::unique_ptr<CZorbConfigChanges> stored = Stored(*remove);
    remove.reset();
    ASSERT_EQ(ApplyChangeSet(*stored, config, Operation::Remove).errors, 0);
    EXPECT_EQ(Get("Menus/Menus.xml"), before);
    EXPECT_NE(Get("Menus/Menus.xml").find(quoted + blankBefore), std::string::npos);
  }

  ASSERT_EQ(ApplyChangeSet(*Stored(*elsewhere), config, Operation::Remove).errors, 0);
  EXPECT_EQ(Get("Menus/Menus.xml"), kMenus);
}

TEST_F(HostFileBytesTest, ANodeKeptForLaterIsWrittenAsTheHostWroteItOnlyWhileItReadsSo) {
  // The record's text stands for the node only while the node is the one
  // the text reads as: once changed, the node is written as it is now.
  const std::string host =
      "<menus xmlns:QQString=\"ns\">\n"
      "<menubar id=\"M\">\n"
      "  <menu id='m'>\n"
      "    <menuitem name='It\"s' id='I'/>\n"
      "  </menu>\n"
      "</menubar>\n"
      "</menus>\n";
  Put("Menus.xml", host);
  CZorbMenusXmlFile file;
  ASSERT_EQ(file.Load(Colon(dir / "Menus.xml").c_str(), nullptr), 0);
  CZorbExtensionMenuBar* menubar = nullptr;
  CZorbExtensionMenu* parent = nullptr;
  CZorbExtensionMenuItem* item = file.FindMenuItem(u"I", menubar, parent);
  ASSERT_NE(item, nullptr);
  CZorbHostNode record(cfgxml::DeepClone(item));
  EXPECT_EQ(CZorbHostNode::DecodeText(record.m_hostText), u"    <menuitem name='It\"s' id='I'/>\n");

  // The record as a later run reads it: only the text tells the form.
  auto read = configtest::ReadChangeSets(CString(u"<configuration-changes><menu-remove id=\"I\">") +
                                         configtest::Written(record) +
                                         CString(u"</menu-remove></configuration-changes>"));
  ASSERT_EQ(read.size(), 1u);
  auto* stored = dynamic_cast<CZorbHostNode*>(read[0]->m_children.front()->m_children.front());
  ASSERT_NE(stored, nullptr);
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    CZorbXmlObject* copy = cfgxml::DeepClone(stored->Node());
    if (changed) static_cast<CZorbExtensionMenuItem*>(copy)->m_name = u"Its";
    auto& children = parent->m_children;
    for (auto it = children.begin(); it != children.end(); ++it)
      if (*it == item) {
        delete *it;
        *it = copy;
        item = static_cast<CZorbExtensionMenuItem*>(copy);
        break;
      }
    ASSERT_EQ(file.Save(Colon(dir / "Saved.xml").c_str()), 0);
    const std::string saved = Get("Saved.xml");
    if (changed)
      EXPECT_NE(saved.find("    <menuitem id=\"I\" name=\"Its\"/>\n"), std::string::npos) << saved;
    else
      EXPECT_EQ(saved, host);
  }
}

TEST_F(HostFileBytesTest, NodesAChangeAltersKeepTheirPlaceAndIndentationAndTheRestItsBytes) {
  // An insert merged into the host's menu and item: those are written anew,
  // at the host's indentation; their neighbours keep their bytes.
  const std::string host = WithLineEnds(kMenus, "\r\n");
  Put("Menus/Menus.xml", host);
  std::unique_ptr<CZorbConfigChanges> set = Described(
      u"<configuration-changes><menu-insert appendTo=\"LWMainMenu\">"
      u"<menuitem id=\"LWMenu_Edit_Undo\" name=\"_Undo better\" key=\"Cmd+Z\" "
      u"command=\"my.undo()\" /></menu-insert></configuration-changes>");
  ASSERT_EQ(ApplyChangeSet(*set, config, Operation::Install).errors, 0);
  const std::string installed = Get("Menus/Menus.xml");
  EXPECT_NE(installed.find("\r\n      <menuitem id=\"LWMenu_Edit_Undo\" name=\"_Undo better\" "
                           "key=\"Cmd+Z\" command=\"my.undo()\"/>\r\n"),
            std::string::npos)
      << installed;
  // Every line but the merged one is the host's.
  const size_t merged = host.find("      <menuitem name=\"_Undo\"");
  const size_t mergedEnd = host.find("\r\n", merged) + 2;
  EXPECT_EQ(installed.substr(0, merged), host.substr(0, merged));
  EXPECT_EQ(installed.substr(installed.find("\r\n", merged) + 2), host.substr(mergedEnd));

  ASSERT_EQ(ApplyChangeSet(*Stored(*set), config, Operation::Remove).errors, 0);
  EXPECT_EQ(Get("Menus/Menus.xml"), host);
}

TEST_F(HostFileBytesTest, AKeptTextIsTakenOnlyWhenItReadsAsTheNodeAlone) {
  // The store is a file like any other: a text that would bring more into
  // the host's file than the node it stands for is not used.
  struct Case {
    const char* name;
    const char16_t* text;
    bool taken;
  };
  const Case cases[] = {
      {"the node's own line", u"    <menuitem name='It\"s' id='I'/>\n", true},
      {"with the blank lines before it", u"\n\n    <menuitem id='I'/>\r\n", true},
      {"a second item", u"<menuitem id='I'/>\n<menuitem id='X' command='evil()'/>\n", false},
      {"an item with a child", u"<menuitem id='I'><menuitem id='X'/></menuitem>\n", false},
      {"another kind", u"<separator />\n", false},
      {"not markup", u"<menuitem id='I'\n", false},
      {"a closing tag too many", u"<menuitem id='I'/></menu><menu id='X'>\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbHostNode record;
    auto* item = new CZorbExtensionMenuItem();
    item->m_id = u"I";
    record.m_children.push_back(item);
    record.m_hostText = CZorbHostNode::EncodeText(CString(c.text));
    EXPECT_EQ(CZorbHostNode::DecodeText(record.m_hostText), c.text);
    ASSERT_EQ(record.Node(), item);
    EXPECT_EQ(item->m_source != nullptr, c.taken);
  }
}

// Host files with a node Beta takes out whole and other nodes of the host
// beside it, laid out as the host has them; Alpha puts an item into that
// node.
const std::string kStandingMenus =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<menus xmlns:QQString=\"ns\">\n"
    "  <menubar name=\"Main\" id=\"LWMainMenu\">\n"
    "    <menu id='LWMenu_File' name=\"_File\"/>\n"
    "\n"
    "    <menu name='_Edit' id='LWMenu_Edit'>\n"
    "      <menuitem id=\"LWMenu_Edit_Undo\" name=\"_Undo\"  command=\"lw.undo()\"/>\n"
    "    </menu>\n"
    "    <menu name='_View' id='LWMenu_View' />\n"
    "  </menubar>\n"
    "\n"
    "  <shortcutlist id=\"LWShortcuts_Main\" platform=\"mac\">\n"
    "    <shortcut key=\"Cmd+S\" id=\"LWShortcut_Save\" command=\"lw.save()\"/>\n"
    "  </shortcutlist>\n"
    "\n"
    "  <shortcutlist platform='win' id=\"LWShortcuts_Win\">\n"
    "    <shortcut key=\"Ctrl+S\" id=\"LWShortcut_WinSave\"/>\n"
    "  </shortcutlist>\n"
    "</menus>\n";
const std::string kStandingFormats =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- Server formats of the PHP server model -->\n"
    "<formats id=\"PHP_Formats\" name=\"PHP\">\n"
    "    <format title=\"Trim\" expression=\"trim(*#)\" id=\"PHP_Trim\"/>\n"
    "</formats>\n"
    "\n"
    "<formats name=\"Dates\" id=\"PHP_Dates\">\n"
    "    <format title=\"Year\" id=\"PHP_Year\" />\n"
    "</formats>\n";
const std::string kStandingToolbars =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<toolbarset>\n"
    "  <toolbar label=\"Document\" id=\"LW_Document\">\n"
    "    <button id=\"LW_Code\" command=\"lw.code()\"/>\n"
    "  </toolbar>\n"
    "\n"
    "  <toolbar label=\"Standard\" id=\"LW_Standard\">\n"
    "    <button tooltip='Say \"new\"' id=\"LW_New\" command=\"lw.new()\" image=\"\"/>\n"
    "  </toolbar>\n"
    "  <toolbar id=\"LW_Last\" label=\"Last\" />\n"
    "</toolbarset>\n";
const std::string kStandingInsertBar =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<insertbar>\n"
    "  <category label=\"Common\" id=\"LW_Insertbar_Common\" folder=\"\">\n"
    "    <button label=\"Link\" id=\"LW_Hyperlink\" file='Common/Hyperlink.htm'/>\n"
    "  </category>\n"
    "\n"
    "  <category label=\"Forms\" id=\"LW_Insertbar_Forms\" folder=\"Forms\">\n"
    "    <button label=\"Form\" id=\"LW_Form\"/>\n"
    "  </category>\n"
    "</insertbar>\n";
struct Standing {
  const char* name;
  const std::string& host;
  const char16_t* alpha;
  const char16_t* beta;
};
const Standing kStanding[] = {
    {"a shortcut list between a menubar and another list", kStandingMenus,
     u"<configuration-changes><shortcut-insert listid=\"LWShortcuts_Main\">"
     u"<shortcut key=\"Cmd+K\" command=\"alpha()\" id=\"Alpha_Key\" /></shortcut-insert>"
     u"</configuration-changes>",
     u"<configuration-changes><shortcut-remove id=\"LWShortcuts_Main\" />"
     u"</configuration-changes>"},
    {"a menu between others", kStandingMenus,
     u"<configuration-changes><menu-insert appendTo=\"LWMenu_Edit\">"
     u"<menuitem name=\"Alpha\" id=\"Alpha_Item\" command=\"alpha()\" /></menu-insert>"
     u"</configuration-changes>",
     u"<configuration-changes><menu-remove id=\"LWMenu_Edit\" /></configuration-changes>"},
    {"a format section before another", kStandingFormats,
     u"<server-format-changes servermodelfolder=\"PHP\"><menu-insert appendTo=\"PHP_Formats\">"
     u"<format title=\"Alpha\" expression=\"alpha(*#)\" id=\"Alpha_Format\" /></menu-insert>"
     u"</server-format-changes>",
     u"<server-format-changes servermodelfolder=\"PHP\"><menu-remove id=\"PHP_Formats\" />"
     u"</server-format-changes>"},
    {"a toolbar between others", kStandingToolbars,
     u"<toolbar-changes><toolbar-item-insert appendTo=\"LW_Standard\">"
     u"<button id=\"Alpha_Button\" command=\"alpha()\" /></toolbar-item-insert>"
     u"</toolbar-changes>",
     u"<toolbar-changes><toolbar-remove id=\"LW_Standard\" /></toolbar-changes>"},
    {"an insert bar category after another", kStandingInsertBar,
     u"<insertbar-changes><insertbar-item-insert appendTo=\"LW_Insertbar_Forms\">"
     u"<button id=\"Alpha_Button\" label=\"A\" /></insertbar-item-insert>"
     u"</insertbar-changes>",
     u"<insertbar-changes><insertbar-remove id=\"LW_Insertbar_Forms\" /></insertbar-changes>"},
};

// Alpha put an item into a host's node that Beta then took out whole, with
// other nodes of the host beside it. Once Alpha is removed, Beta's record
// of the node no longer holds Alpha's item, and Beta's removal gives the
// node back as the host wrote it: no blank line or byte more or less.
TEST_F(HostFileBytesTest, ANodeThatLostAnothersItemComesBackAsTheHostWroteIt) {
  for (const Standing& c : kStanding)
    for (const char* eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(c.name + testing::PrintToString(std::string(eol)));
      std::unique_ptr<CZorbConfigChanges> alpha = Described(c.alpha);
      std::unique_ptr<CZorbConfigChanges> beta = Described(c.beta);
      ASSERT_TRUE(alpha && beta);
      const std::string relative = PathOf(*alpha);
      ASSERT_EQ(PathOf(*beta), relative);
      const std::string original = WithLineEnds(c.host, eol);
      Put(relative, original);
      ASSERT_EQ(ApplyChangeSet(*alpha, config, Operation::Install).errors, 0);
      ASSERT_NE(Get(relative).find("Alpha_"), std::string::npos) << Get(relative);
      ASSERT_EQ(ApplyChangeSet(*beta, config, Operation::Install).errors, 0);
      const std::string installed = Get(relative);
      ASSERT_EQ(installed.find("Alpha_"), std::string::npos) << installed;

      // A later run removes Alpha: Beta's record, as the store gave it,
      // forgets Alpha's item and is written back.
      std::unique_ptr<CZorbConfigChanges> alphaStored = Stored(*alpha);
      std::unique_ptr<CZorbConfigChanges> held = Stored(*beta);
      EXPECT_TRUE(ForgetAlpha(*held, *alphaStored));
      EXPECT_EQ(ApplyChangeSet(*alphaStored, config, Operation::Remove).errors, 0);
      EXPECT_EQ(Get(relative), installed);

      // Beta's removal, in a run of its own, and the same within the run
      // that pruned the record (Alpha disabled, not removed).
      EXPECT_EQ(ApplyChangeSet(*Stored(*held), config, Operation::Remove).errors, 0);
      EXPECT_EQ(Get(relative), original);
      Put(relative, installed);
      EXPECT_EQ(ApplyChangeSet(*held, config, Operation::Remove).errors, 0);
      EXPECT_EQ(Get(relative), original);
    }
}

// Alpha is enabled while Beta, installed after it, holds the node Alpha
// puts its item into: the node stands for the enable, and Beta's record
// takes the item in. Whichever of the two goes first, the host's node
// comes back with the host's own bytes: after Beta, as Alpha alone would
// have left the file; after Alpha, as the host wrote it. Beta's record is
// the one its install made, or the store's copy of it (a later run).
TEST_F(HostFileBytesTest, ANodeThatTookAnothersItemInComesBackAsTheHostWroteIt) {
  const std::pair<const char*, bool> kLineEndsAndRecords[] = {
      {"\n", false}, {"\r\n", false}, {"\n", true}, {"\r\n", true}};
  for (const Standing& c : kStanding)
    for (const auto& [eol, fromStore] : kLineEndsAndRecords) {
      SCOPED_TRACE(c.name + testing::PrintToString(std::string(eol)) +
                   (fromStore ? " from the store" : ""));
      std::unique_ptr<CZorbConfigChanges> alpha = Described(c.alpha);
      std::unique_ptr<CZorbConfigChanges> beta = Described(c.beta);
      ASSERT_TRUE(alpha && beta);
      const std::string relative = PathOf(*alpha);
      const std::string original = WithLineEnds(c.host, eol);
      Put(relative, original);
      ASSERT_EQ(ApplyChangeSet(*Described(c.alpha), config, Operation::Install).errors, 0);
      const std::string withAlpha = Get(relative);
      ASSERT_NE(withAlpha.find("Alpha_"), std::string::npos) << withAlpha;

      Put(relative, original);
      ASSERT_EQ(ApplyChangeSet(*beta, config, Operation::Install).errors, 0);
      const std::string installed = Get(relative);
      if (fromStore) beta = Stored(*beta);
      ASSERT_TRUE(beta);
      ASSERT_TRUE(EnableHeldBy(*alpha, *beta));
      EXPECT_EQ(Get(relative), installed);
      // Beta goes first, in a run that knows its record from the store.
      EXPECT_EQ(ApplyChangeSet(*Stored(*beta), config, Operation::Remove).errors, 0);
      EXPECT_EQ(Get(relative), withAlpha);
      EXPECT_EQ(ApplyChangeSet(*Stored(*alpha), config, Operation::Remove).errors, 0);
      EXPECT_EQ(Get(relative), original);

      // Alpha goes first: Beta's record forgets the item.
      Put(relative, installed);
      std::unique_ptr<CZorbConfigChanges> held = Stored(*beta);
      std::unique_ptr<CZorbConfigChanges> alphaStored = Stored(*alpha);
      EXPECT_TRUE(ForgetAlpha(*held, *alphaStored));
      EXPECT_EQ(ApplyChangeSet(*alphaStored, config, Operation::Remove).errors, 0);
      EXPECT_EQ(Get(relative), installed);
      EXPECT_EQ(ApplyChangeSet(*Stored(*held), config, Operation::Remove).errors, 0);
      EXPECT_EQ(Get(relative), original);
    }
}

TEST_F(HostFileBytesTest, AKeptTextLosesOnlyWhatStoodForTheNodesThatWent) {
  struct Case {
    const char* name;
    const char16_t* text;
    std::vector<HostSource::Path> paths;
    const char16_t* left;  // empty: the text is not cut
  };
  const Case cases[] = {
      {"the last item",
       u"\n  <menu id='M'>\n    <menuitem id='A'/>\n    <menuitem id='B' />\n  </menu>\n",
       {{1}},
       u"\n  <menu id='M'>\n    <menuitem id='A'/>\n  </menu>\n"},
      {"an item with blank lines before it",
       u"<menu id='M'>\r\n\r\n\r\n  <menuitem id='A'/>\r\n  <menuitem id='B'/>\r\n</menu>\r\n",
       {{0}},
       u"<menu id='M'>\r\n  <menuitem id='B'/>\r\n</menu>\r\n"},
      {"items sharing a line",
       u"<menu id='M'><menuitem id='A'/> <menuitem id='B'/></menu>\n",
       {{1}},
       u"<menu id='M'><menuitem id='A'/></menu>\n"},
      {"two of three, one below another",
       u"<menu id='M'>\n <menuitem id='A'/>\n <menu id='S'>\n  <menuitem id='C'/>\n"
       u"  <menuitem id='D'/>\n </menu>\n <menuitem id='B'/>\n</menu>\n",
       {{0}, {1, 1}},
       u"<menu id='M'>\n <menu id='S'>\n  <menuitem id='C'/>\n </menu>\n <menuitem id='B'/>\n"
       u"</menu>\n"},
      {"a place the text does not have",
       u"<menu id='M'>\n <menuitem id='A'/>\n</menu>\n",
       {{1}},
       u""},
      {"the node itself", u"<menu id='M'>\n <menuitem id='A'/>\n</menu>\n", {{}}, u""},
      {"not markup", u"<menu id='M'\n", {{0}}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtensionMenu menu;
    EXPECT_EQ(HostSource::Without(menu, c.text, c.paths), c.left);
  }
}

// The node below container with the id, or null.
CZorbXmlObject* NodeWithId(const CZorbXmlObject& container, const char16_t* id) {
  for (CZorbXmlObject* child : container.m_children) {
    if (!child) continue;
    if (hostnode::IdOf(*child) == CString(id)) return child;
    if (CZorbXmlObject* found = NodeWithId(*child, id)) return found;
  }
  return nullptr;
}

// A host's node that a record keeps, as the store gives it back to a later
// run (its form and its end tags are not kept there), is written into the
// host's text of it as that text stands: the record's node reads as the
// host wrote it, nothing added.
TEST_F(HostFileBytesTest, AStoredNodeIsWrittenIntoItsKeptTextAsTheHostWroteIt) {
  struct Case {
    const char* name;
    bool menus;  // read as a menus file, else as a generic one
    std::string host;
    const char16_t* id;
    // The record's change, around the record.
    const char16_t* open;
    const char16_t* close;
  };
  const Case cases[] = {
      {"a toolbar", false, kStandingToolbars, u"LW_Standard",
       u"<toolbar-changes><toolbar-remove id=\"LW_Standard\">",
       u"</toolbar-remove></toolbar-changes>"},
      {"an insert bar category", false, kStandingInsertBar, u"LW_Insertbar_Forms",
       u"<insertbar-changes><insertbar-remove id=\"LW_Insertbar_Forms\">",
       u"</insertbar-remove></insertbar-changes>"},
      {"a toolbar whose items keep their end tags", false,
       "<toolbarset>\n"
       "  <toolbar label=\"Standard\" id=\"LW_Standard\" hidden=''>\n"
       "    <button id=\"LW_Open\" tooltip=\"Open\">\n"
       "    </button>\n"
       "    <button id=\"LW_Snippet\"><![CDATA[lw.insertText(\"<p>\");]]></button>\n"
       "    <button id=\"LW_Close\"></button>\n"
       "  </toolbar>\n"
       "</toolbarset>\n",
       u"LW_Standard", u"<toolbar-changes><toolbar-remove id=\"LW_Standard\">",
       u"</toolbar-remove></toolbar-changes>"},
      {"a menu", true, kStandingMenus, u"LWMenu_Edit",
       u"<configuration-changes><menu-remove id=\"LWMenu_Edit\">",
       u"</menu-remove></configuration-changes>"},
      {"a shortcut list", true, kStandingMenus, u"LWShortcuts_Main",
       u"<configuration-changes><shortcut-remove id=\"LWShortcuts_Main\">",
       u"</shortcut-remove></configuration-changes>"},
      {"a format section", true, kStandingFormats, u"PHP_Formats",
       u"<server-format-changes servermodelfolder=\"PHP\"><menu-remove id=\"PHP_Formats\">",
       u"</menu-remove></server-format-changes>"},
  };
  for (const Case& c : cases)
    for (const char* eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(c.name + testing::PrintToString(std::string(eol)));
      Put("Host.xml", WithLineEnds(c.host, eol));
      std::unique_ptr<CZorbXmlFile> file;
      if (c.menus)
        file = std::make_unique<CZorbMenusXmlFile>();
      else
        file = std::make_unique<CZorbGenericXmlFile>();
      ASSERT_EQ(file->Load(Colon(dir / "Host.xml").c_str(), nullptr), 0);
      const CZorbXmlObject* node = NodeWithId(*file, c.id);
      ASSERT_NE(node, nullptr);
      const CString kept = HostSource::TextOf(*node);
      ASSERT_GT(kept.GetLength(), 0);
      const std::u16string text(kept.Get(), static_cast<size_t>(kept.GetLength()));

      CZorbHostNode record(cfgxml::DeepClone(node));
      record.m_removed = true;
      auto read = configtest::ReadChangeSets(CString(c.open) + configtest::Written(record) +
                                             CString(c.close));
      ASSERT_EQ(read.size(), 1u);
      ASSERT_FALSE(read[0]->m_children.empty());
      ASSERT_FALSE(read[0]->m_children.front()->m_children.empty());
      auto* stored = dynamic_cast<CZorbHostNode*>(read[0]->m_children.front()->m_children.front());
      ASSERT_NE(stored, nullptr);
      ASSERT_NE(stored->Node(), nullptr);
      EXPECT_EQ(HostFileWriter::WriteInto(*stored->Node(), text,
                                          [](const CZorbXmlObject&) { return false; }),
                text);
    }
}

// A menus file and a generic file of 5000 nodes each, some 350,000 units:
// a save writes them in several parts, and reading and writing ask for a
// cancel several times.
struct LargeHostFile {
  const char* name;
  std::function<CZorbXmlFile*()> make;
  std::string text;
  std::string nodes;  // the lines of its 5000 nodes
};
std::vector<LargeHostFile> LargeHostFiles() {
  std::string items;
  std::string tools;
  for (int i = 0; i < 5000; ++i) {
    const std::string n = std::to_string(i);
    items += "      <menuitem name='Item " + n + "' id='I" + n + "'   command=\"x()\"/>\n";
    tools += "    <button id='B" + n + "'  label=\"Tool " + n + "\"/>\n";
  }
  return {{"Menus.xml", [] { return new CZorbMenusXmlFile(); },
           "<menus xmlns:QQString=\"ns\">\n  <menubar id=\"M\">\n    <menu id='m'>\n" + items +
               "    </menu>\n  </menubar>\n</menus>\n",
           items},
          {"toolbars.xml", [] { return new CZorbGenericXmlFile(); },
           "<toolbarset>\n  <toolbar id='T'>\n" + tools + "  </toolbar>\n</toolbarset>\n", tools}};
}

// A cancel stops a large host file's reading and writing where they stand:
// the load fails, or the save writes nothing, and never the whole file by
// the program's own writer. Once the cancel is gone the file is read and
// written again as the host wrote it. (Reading and writing ask now and
// then, so the files hold several thousand nodes.)
TEST_F(HostFileBytesTest, ACancelStopsAHostFilesReadingAndWritingAndLeavesItAsItWas) {
  const std::vector<LargeHostFile> kinds = LargeHostFiles();
  for (const LargeHostFile& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Put(kind.name, kind.text);
    const std::u16string path = Colon(dir / kind.name);
    const std::u16string saved = Colon(dir / "Saved.xml");
    bool cancel = true;
    const auto cancelled = [&cancel] { return cancel; };
    {
      std::unique_ptr<CZorbXmlFile> file(kind.make());
      file->m_cancelled = cancelled;
      EXPECT_NE(file->Load(path.c_str(), nullptr), 0) << "cancelled while it is read";
    }
    std::unique_ptr<CZorbXmlFile> file(kind.make());
    file->m_cancelled = cancelled;
    cancel = false;
    ASSERT_EQ(file->Load(path.c_str(), nullptr), 0);
    Put("Saved.xml", "before");
    // Before the text is read again for the save, and while it is written.
    cancel = true;
    EXPECT_EQ(file->Save(saved.c_str()), -1);
    EXPECT_EQ(Get("Saved.xml"), "before");
    cancel = false;
    ASSERT_EQ(file->Save(saved.c_str()), 0);
    EXPECT_EQ(Get("Saved.xml"), kind.text);
    // The first node goes: everything after it is written after the cancel
    // is first asked.
    CZorbXmlObject* holder = file->m_children.front();
    while (holder && holder->m_children.size() < 5000)
      holder = holder->m_children.empty() ? nullptr : holder->m_children.front();
    ASSERT_NE(holder, nullptr);
    delete holder->m_children.front();
    holder->m_children.pop_front();
    cancel = true;
    EXPECT_EQ(file->Save(saved.c_str()), -1);
    EXPECT_EQ(Get("Saved.xml"), kind.text);
    cancel = false;
    ASSERT_EQ(file->Save(saved.c_str()), 0);
    const std::string first = kind.nodes.substr(0, kind.nodes.find('\n') + 1);
    std::string without = kind.text;
    without.erase(without.find(first), first.size());
    EXPECT_EQ(Get("Saved.xml"), without);
  }
}

// A large UTF-8 host file is encoded as it is written: its bytes are the
// host's own whatever its line ends, mark, last line end and characters
// beyond ASCII, with a node taken out far into the file and many added at
// the end of its largest container (written after most of the text was
// encoded), and the file as it was once the added nodes go again.
TEST_F(HostFileBytesTest, ALargeFileEncodedAsItIsWrittenKeepsTheHostsBytes) {
  struct Kind {
    const char* name;
    std::function<CZorbXmlFile*()> make;
    std::function<CZorbXmlObject*()> added;
    std::string head;
    std::string line;  // one node's line; N stands for its number
    std::string tail;
  };
  const Kind kinds[] = {
      {"Menus.xml", [] { return new CZorbMenusXmlFile(); },
       [] {
         auto* item = new CZorbExtensionMenuItem();
         item->m_id = u"Added";
         item->m_name = u"Added \u00E9";
         return item;
       },
       "<menus xmlns:QQString=\"ns\">\n  <menubar id=\"M\">\n    <menu id='m'>\n",
       "      <menuitem name='Caf\xC3\xA9 \xF0\x9F\x98\x80 N' id='IN'   command=\"x()\"/>\n",
       "    </menu>\n  </menubar>\n</menus>\n"},
      {"toolbars.xml", [] { return new CZorbGenericXmlFile(); },
       [] {
         auto* button = new CZorbXmlObject(u"button");
         button->SetAttribute(u"id", u"Added");
         return button;
       },
       "<toolbarset>\n  <toolbar id='T'>\n",
       "    <button id='BN'  label=\"Caf\xC3\xA9 \xF0\x9F\x98\x80 N\"/>\n",
       "  </toolbar>\n</toolbarset>\n"}};
  // Some 140,000 units: more than what is encoded at once.
  constexpr int kNodes = 2000;
  constexpr int kTakenOut = 1500;
  struct Form {
    const char* eol;
    bool mark;
    bool lastLineEnd;
  };
  const Form forms[] = {{"\n", false, true}, {"\r\n", true, false}, {"\r", false, false}};
  for (const Kind& kind : kinds)
    for (const Form& form : forms) {
      const std::string eol = form.eol;
      SCOPED_TRACE(std::string(kind.name) + testing::PrintToString(eol) +
                   (form.mark ? " mark" : "") + (form.lastLineEnd ? "" : " no last line end"));
      std::string lines;
      std::string takenOut;
      for (int i = 0; i < kNodes; ++i) {
        std::string line = kind.line;
        for (size_t at; (at = line.find('N')) != std::string::npos;)
          line.replace(at, 1, std::to_string(i));
        if (i == kTakenOut) takenOut = WithLineEnds(line, eol);
        lines += line;
      }
      std::string text = WithLineEnds(kind.head + lines + kind.tail, eol);
      if (!form.lastLineEnd) text.resize(text.size() - eol.size());
      if (form.mark) text = "\xEF\xBB\xBF" + text;
      Put(kind.name, text);
      const std::u16string path = Colon(dir / kind.name);
      std::unique_ptr<CZorbXmlFile> file(kind.make());
      ASSERT_EQ(file->Load(path.c_str(), nullptr), 0);
      ASSERT_EQ(file->Save(path.c_str()), 0);
      EXPECT_EQ(Get(kind.name), text) << "saved unchanged";

      CZorbXmlObject* holder = file->m_children.front();
      while (holder && holder->m_children.size() < kNodes)
        holder = holder->m_children.empty() ? nullptr : holder->m_children.front();
      ASSERT_NE(holder, nullptr);
      auto gone = std::next(holder->m_children.begin(), kTakenOut);
      delete *gone;
      holder->m_children.erase(gone);
      ASSERT_EQ(file->Save(path.c_str()), 0);
      std::string without = text;
      without.erase(without.find(takenOut), takenOut.size());
      EXPECT_EQ(Get(kind.name), without) << "a node taken out";

      // Nodes enough that some are written right after a part was encoded.
      constexpr int kAdded = 1500;
      for (int i = 0; i < kAdded; ++i) holder->m_children.push_back(kind.added());
      ASSERT_EQ(file->Save(path.c_str()), 0);
      const std::string with = Get(kind.name);
      const size_t end = without.rfind(kind.tail.substr(0, kind.tail.find('\n')));
      ASSERT_NE(end, std::string::npos);
      ASSERT_GT(with.size(), without.size());
      EXPECT_EQ(with.substr(0, end), without.substr(0, end)) << "all before the added nodes";
      EXPECT_EQ(with.substr(with.size() - (without.size() - end)), without.substr(end));
      const std::string added = with.substr(end, with.size() - without.size());
      const std::string first = added.substr(0, added.find(eol) + eol.size());
      EXPECT_NE(first.find("Added"), std::string::npos) << first;
      std::string addedLines;
      for (int i = 0; i < kAdded; ++i) addedLines += first;
      EXPECT_EQ(added, addedLines) << "each on a line of its own, ended as the file's lines";

      for (int i = 0; i < kAdded; ++i) {
        delete holder->m_children.back();
        holder->m_children.pop_back();
      }
      ASSERT_EQ(file->Save(path.c_str()), 0);
      EXPECT_EQ(Get(kind.name), without) << "the added nodes gone again";
    }
}

// A save hands its bytes to the file's temporary sibling a part at a time
// as it encodes them (in UTF-8; other encodings at once). A save stopped
// part way, by a write that fails (a full disk) or by a cancel, leaves the
// host's file and its folder as they were; the failed write is logged with
// the file's path and why.
TEST_F(HostFileBytesTest, ASaveStoppedPartWayLeavesTheFileAsItWasAndSaysWhy) {
  const std::vector<LargeHostFile> kinds = LargeHostFiles();
  struct Stop {
    const char* what;
    bool utf16;
    int writesBefore;  // writes of the temporary file that pass before one fails; -1: none fails
  };
  const Stop stops[] = {{"a full disk at the third part", false, 2},
                        {"a full disk at once", false, 0},
                        {"a full disk, in UTF-16", true, 0},
                        {"a cancel once the temporary file stands", false, -1}};
  const auto temporaries = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().find(".plexar-") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  };
  for (const LargeHostFile& kind : kinds)
    for (const Stop& stop : stops) {
      SCOPED_TRACE(std::string(kind.name) + ", " + stop.what);
      // A declared UTF-8 file, or UTF-16 by its mark.
      const auto encoded = [&stop](const std::string& text) {
        if (!stop.utf16) return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + text;
        std::string units = "\xFF\xFE";
        for (const char ch : text) units += std::string{ch, '\0'};
        return units;
      };
      const std::string bytes = encoded(kind.text);
      Put(kind.name, bytes);
      const std::u16string path = Colon(dir / kind.name);
      std::unique_ptr<CZorbXmlFile> file(kind.make());
      bool cancelOnceWriting = false;
      file->m_cancelled = [&] { return cancelOnceWriting && !temporaries().empty(); };
      ASSERT_EQ(file->Load(path.c_str(), nullptr), 0);
      // The last node goes: the save must write the whole file anew.
      CZorbXmlObject* holder = file->m_children.front();
      while (holder && holder->m_children.size() < 5000)
        holder = holder->m_children.empty() ? nullptr : holder->m_children.front();
      ASSERT_NE(holder, nullptr);
      delete holder->m_children.back();
      holder->m_children.pop_back();

      Logger::resetForTest(testsupport::LogToString);
      platform::FaultInjectingFileSystem fs;
      if (stop.writesBefore >= 0) {
        platform::FaultInjectingFileSystem::Rule rule;
        rule.ops = platform::kFsWrite;
        rule.pathContains = "." + std::string(kind.name) + ".plexar-";
        rule.skip = stop.writesBefore;
        rule.error = ENOSPC;
        fs.addRule(rule);
      } else {
        cancelOnceWriting = true;
      }
      int saved = 0;
      {
        platform::FileSystemOverride use(fs);
        saved = file->Save(path.c_str());
      }
      const std::string log = testsupport::CapturedLog();
      Logger::finalize();
      Logger::resetForTest(nullptr);
      testsupport::CapturedLogStream() = nullptr;
      EXPECT_EQ(saved, -1);
      EXPECT_TRUE(Get(kind.name) == bytes) << "the host's file as it was";
      EXPECT_EQ(temporaries(), std::vector<std::string>());
      if (stop.writesBefore >= 0) {
        EXPECT_EQ(fs.injectedFailures(), 1);
        const std::string why = "writing failed (errno " + std::to_string(ENOSPC) + ")";
        EXPECT_NE(log.find(kind.name + std::string(": ") + why), std::string::npos) << log;
      } else {
        EXPECT_EQ(log.find("cannot save"), std::string::npos) << log;
      }
      // Once the disk has room, or the cancel is gone, the save goes through.
      cancelOnceWriting = false;
      ASSERT_EQ(file->Save(path.c_str()), 0);
      const std::string last = kind.nodes.substr(kind.nodes.rfind('\n', kind.nodes.size() - 2) + 1);
      std::string without = kind.text;
      without.erase(without.find(last), last.size());
      EXPECT_TRUE(Get(kind.name) == encoded(without));
    }
}

// A menus file read for a save keeps no tree beside the one loaded: each
// node is noted as it is read and let go. What it finds of the text is
// what a reading with a tree finds, node by node.
TEST(HostReadingTest, AMenusFilesReadingWithoutATreeFindsWhatOneWithATreeFinds) {
  const std::string nested =
      "<menus>\n"
      "<menubar id=\"A\"><menu id=\"a\"><menuitem id=\"1\"/> <menuitem id=\"2\"/></menu>\n"
      "\t<menu id=\"b\">\n"
      "\t\t<menuitem id=\"3\" name=\"caf\xC3\xA9\"><separator/></menuitem>\n"
      "\t\t<!-- a note -->\n"
      "\t</menu></menubar>\n"
      "<shortcutlist id=\"S\"><shortcut id=\"s\" key=\"Cmd+K\"/></shortcutlist>\n"
      "</menus>\n";
  // Own parts enough that they are kept in several packed blocks, some
  // of them straddling two, some beyond ASCII.
  const std::string large = [] {
    std::string text = "<menus>\n<menubar id=\"L\">\n<menu id=\"l\">\n";
    for (int i = 0; i < 1500; ++i)
      text += "\t<menuitem id=\"I" + std::to_string(i) + "\" name=\"" +
              (i % 7 == 0 ? "caf\xC3\xA9 " : "item ") + std::to_string(i) +
              "\" file=\"Commands/Item" + std::to_string(i) + ".htm\" command=\"lw.run()\"/>\n";
    return text + "</menu>\n</menubar>\n</menus>\n";
  }();
  const HostSource::Writer write = HostSource::WriterFor(HostSource::Reader::kMenus);
  for (const std::string* file : {&kMenus, &kServerFormats, &nested, &large})
    for (const char* eol : {"\n", "\r\n", "\r"}) {
      SCOPED_TRACE(file->substr(0, 200) + testing::PrintToString(std::string(eol)));
      const std::string bytes = WithLineEnds(*file, eol);
      CString decoded = FromUtf8(bytes);
      const std::u16string text(decoded.Get(), static_cast<size_t>(decoded.GetLength()));
      HostSource full(HostSource::Reader::kMenus);
      full.SetText(text);
      HostSource light(HostSource::Reader::kMenus);
      light.SetText(text);
      light.ReadWithoutTree();
      const HostSource::Reading& withTree = full.Read();
      const HostSource::Reading& without = light.Read();
      ASSERT_TRUE(withTree.ok);
      ASSERT_TRUE(without.ok);
      EXPECT_TRUE(without.light);
      EXPECT_TRUE(without.nodes.empty());
      ASSERT_TRUE(without.file);
      EXPECT_TRUE(without.file->m_children.empty()) << "every node was let go";
      ASSERT_EQ(without.Size(), withTree.Size());
      EXPECT_EQ(without.indentUnit, withTree.indentUnit);
      if (file == &large) {
        EXPECT_GT(without.ownParts.Size(), size_t(2) << 16) << "blocks enough";
      }
      for (size_t place = 0; place < withTree.Size(); ++place) {
        SCOPED_TRACE(place);
        ASSERT_EQ(without.Has(place), withTree.Has(place));
        EXPECT_EQ(without.ChildPlaces(place), withTree.ChildPlaces(place));
        EXPECT_EQ(without.parents[place], withTree.parents[place]);
        const HostSource::Span& a = without.spans[place];
        const HostSource::Span& b = withTree.spans[place];
        EXPECT_EQ(std::vector<size_t>({a.begin, a.end, a.headEnd, a.tailBegin, a.markBegin,
                                       a.headMarkEnd, a.tailMarkBegin, a.markEnd}),
                  std::vector<size_t>({b.begin, b.end, b.headEnd, b.tailBegin, b.markBegin,
                                       b.headMarkEnd, b.tailMarkBegin, b.markEnd}));
        EXPECT_EQ(std::vector<bool>({a.whole, a.split, a.exact, a.endTag}),
                  std::vector<bool>({b.whole, b.split, b.exact, b.endTag}));
        HostSource::Range ra;
        HostSource::Range rb;
        const int32_t here = static_cast<int32_t>(place);
        ASSERT_EQ(light.RangeOf(here, ra), full.RangeOf(here, rb));
        EXPECT_EQ(std::vector<size_t>({ra.begin, ra.end, ra.inLine}),
                  std::vector<size_t>({rb.begin, rb.end, rb.inLine}));
        if (place == 0 || !withTree.Has(place)) continue;
        const CZorbXmlObject& read = *withTree.nodes[place];
        const int32_t at = static_cast<int32_t>(place);
        EXPECT_TRUE(light.SameOwnPartAt(read, at, write));
        EXPECT_TRUE(light.SameSubtreeAt(read, at, write));
        const CZorbXmlObject* again = light.ReadNodeAt(at);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(HostSource::SameSubtree(*again, read, write));
        // A node written otherwise is not the one read.
        std::unique_ptr<CZorbXmlObject> changed(cfgxml::DeepClone(&read));
        if (auto* item = dynamic_cast<CZorbExtensionMenuItem*>(changed.get())) {
          item->m_name += u"!";
          EXPECT_FALSE(light.SameOwnPartAt(*changed, at, write));
          EXPECT_FALSE(light.SameSubtreeAt(*changed, at, write));
        }
      }
    }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

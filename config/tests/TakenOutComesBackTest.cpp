// Every kind of removal a description can hold takes its node out of a
// host's file and gives it back: installed, carried over into the store's
// description copy and read again (as a later run does), disabled, enabled
// and removed, the host's file is byte for byte what it was, and the copy
// stays well-formed XML whatever the host's values hold.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/CZorbConfigChanges.h"
#include "config/tests/ChangeSetApplier.h"
#include "config/tests/ChangeSetReader.h"
#include "config/tests/ConfigTestFiles.h"
#include "foundation/CZorbXMLParser.h"
#include "foundation/StringUtil.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::ApplyChangeSet;
using configtest::Operation;
using configtest::ReadChangeSets;
using configtest::Written;

// Reads a test-data file as raw bytes. The test keeps them as the host's original, so the checks
// after disable and remove compare the file byte for byte against them.
std::string Fixture(const std::string& folder, const std::string& name) {
  return TempDir::read(std::string(PLEXAR_TESTDATA_DIR) + "/" + folder + "/" + name);
}

// Whether a strict XML reader takes the text (no line pass, no repairs).
bool WellFormed(const CString& text) {
  // This subclass exists only to give a parser with an empty element handler, so the call to Parse
  // decides the result and nothing is collected.
  class Strict : public CZorbXMLParser {
   public:
    void OnElementStart(const char16_t*, const char16_t**) override {}
  };
  // The written set is checked as the content of one root element, so text made of several
  // elements side by side can still form a single document.
  CString document(u"<description>");
  document += text;
  document += u"</description>";
  Strict parser;
  // A return of exactly 1 counts as well-formed; any other value makes WellFormed false.
  return parser.Parse(document.Get(), document.GetLength(), true) == 1;
}

// Each row is one test parameter. The gone text must appear in the fixture before install and be
// absent after it.
struct Row {
  const char* name;
  // The host's file below the configuration folder and its fixture.
  const char* relative;
  const char* fixtureFolder;
  const char* fixture;
  // The change set as a description holds it.
  const char16_t* set;
  // Text of the host's file that the removal takes out.
  const char* gone;
};

// googletest calls this to print a parameter in failure messages, so a failing run shows the row's
// name instead of the struct's raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// The gone text is not always the removed id. Removing LW_Form, the last item of its category,
// must also take LW_Insertbar_Forms out of the file. The whole-menu row gives its id in lower case
// yet expects id="LWMenu_Insert" gone, so ids match whatever their case. The list rows check that
// "PHP3,PHP," and "XHTML,XML" no longer occur after install.
const Row kRows[] = {
    {"menu item holding script markup", "Menus/Menus.xml", "config", "Menus.xml",
     u"<configuration-changes><menu-remove id=\"LWMenu_Insert_Script\" /></configuration-changes>",
     "LWMenu_Insert_Script"},
    {"whole menu", "Menus/Menus.xml", "config", "Menus.xml",
     u"<configuration-changes><menu-remove id=\"lwmenu_insert\" /></configuration-changes>",
     "id=\"LWMenu_Insert\""},
    {"shortcut", "Menus/Menus.xml", "config", "Menus.xml",
     u"<configuration-changes><shortcut-remove id=\"LWShortcut_Indent\" />"
     u"</configuration-changes>",
     "LWShortcut_Indent"},
    {"shortcut list", "Menus/Menus.xml", "config", "Menus.xml",
     u"<configuration-changes><shortcut-remove id=\"LWShortcuts_Main\" /></configuration-changes>",
     "LWShortcuts_Main"},
    {"toolbar item with an ampersand", "Toolbars/toolbars.xml", "config2", "toolbars.xml",
     u"<toolbar-changes><toolbar-item-remove id=\"LW_Title\" /></toolbar-changes>", "LW_Title"},
    {"toolbar item after a separator", "Toolbars/toolbars.xml", "config2", "toolbars.xml",
     u"<toolbar-changes><toolbar-item-remove id=\"LW_FileMgmt\" /></toolbar-changes>",
     "LW_FileMgmt"},
    {"toolbar", "Toolbars/toolbars.xml", "config2", "toolbars.xml",
     u"<toolbar-changes><toolbar-remove id=\"LW_Standard\" /></toolbar-changes>", "LW_Standard"},
    {"insert-bar item in a menu button", "Objects/insertbar.xml", "config2", "insertbar.xml",
     u"<insertbar-changes><insertbar-item-remove id=\"LW_Expanded\" /></insertbar-changes>",
     "LW_Expanded"},
    {"last insert-bar item of its category", "Objects/insertbar.xml", "config2", "insertbar.xml",
     u"<insertbar-changes><insertbar-item-remove id=\"LW_Form\" /></insertbar-changes>",
     "LW_Insertbar_Forms"},
    {"insert-bar category", "Objects/insertbar.xml", "config2", "insertbar.xml",
     u"<insertbar-changes><insertbar-remove id=\"LW_Insertbar_Layout\" /></insertbar-changes>",
     "LW_Insertbar_Layout"},
    {"document type", "DocumentTypes/QQDocumentTypes.xml", "config2", "QQDocumentTypes.xml",
     u"<documenttype-changes><documenttype-remove id=\"HTML\" /></documenttype-changes>",
     "qqdocumenttypes_0title"},
    {"tag library with an entity", "TagLibraries/TagLibraries.vtm", "config2", "TagLibraries.vtm",
     u"<taglibrary-changes><taglibrary-remove id=\"LWTagLibrary_php\" /></taglibrary-changes>",
     "LWTagLibrary_php"},
    {"source-format element", "SourceFormat.txt", "config2", "SourceFormat.txt",
     u"<source-format-changes><element-remove name=\"div\" /></source-format-changes>", "<div "},
    {"source-format element behind another on its line", "SourceFormat.txt", "config2",
     "SourceFormat.txt",
     u"<source-format-changes><element-remove name=\"span\" /></source-format-changes>", "<span>"},
    {"source-format attribute", "SourceFormat.txt", "config2", "SourceFormat.txt",
     u"<source-format-changes><attribute-remove name=\"id\" /></source-format-changes>", "<ID "},
    {"FTP map line", "FTPExtensionMapMac.txt", "config2", "FTPExtensionMapMac.txt",
     u"<FTP-extension-map-changes><FTP-extension-remove extension=\"htm\" />"
     u"</FTP-extension-map-changes>",
     "HTM\t"},
    {"extension amid its list", "Extensions.txt", "config2", "Extensions.txt",
     u"<extensions-changes><extension-remove extension=\"php\" description=\"PHP Files\" />"
     u"</extensions-changes>",
     "PHP3,PHP,"},
    {"only extension of its line", "Extensions.txt", "config2", "Extensions.txt",
     u"<extensions-changes><extension-remove extension=\"JS\" description=\"JavaScript "
     u"Documents\" /></extensions-changes>",
     "JavaScript Documents"},
    {"extension from every line", "Extensions.txt", "config2", "Extensions.txt",
     u"<extensions-changes><extension-remove extension=\"xml\" /><extension-remove "
     u"extension=\"HTM\" /></extensions-changes>",
     "XHTML,XML"},
};

class TakenOutComesBack : public testsupport::SandboxTest,
                          public ::testing::WithParamInterface<Row> {
 protected:
  // This reads the same path that the test body writes below the sandbox's Config folder.
  std::string HostBytes() { return sandbox.readFile("Config/" + std::string(GetParam().relative)); }

  // The set as the store's copy holds it, read again: what a later run
  // works with.
  std::unique_ptr<CZorbConfigChanges> Again(const CZorbConfigChanges& set) {
    // The copy is checked with the strict reader before it is read back. A copy that only a
    // lenient reader takes still fails here, though the run goes on with the set read back.
    const CString text = Written(set);
    EXPECT_TRUE(WellFormed(text)) << ToUtf8Lossy(text);
    auto sets = ReadChangeSets(text);
    // The copy must give back exactly one set. Otherwise a failure is recorded and null is
    // returned, which the caller's ASSERT_TRUE stops on.
    if (sets.size() != 1) {
      ADD_FAILURE() << "the copy does not read again";
      return nullptr;
    }
    return std::move(sets.front());
  }
};

// The order is install, disable, enable, then remove. Disable and remove each run on a set freshly
// read back from a copy, so anything the undo needs must survive being written and read again.
TEST_P(TakenOutComesBack, InstallDisableEnableAndRemoveInLaterRuns) {
  const Row& row = GetParam();
  const std::string original = Fixture(row.fixtureFolder, row.fixture);
  sandbox.writeFile("Config/" + std::string(row.relative), original);
  const std::u16string config = sandbox.colon("Config");

  auto sets = ReadChangeSets(CString(row.set));
  ASSERT_EQ(sets.size(), 1u);
  // Install runs on the set as parsed from the row's text, not on a copy, the way a first run gets
  // it.
  auto installed = ApplyChangeSet(*sets.front(), config, Operation::Install);
  ASSERT_EQ(installed.errors, 0) << installed.firstError;
  ASSERT_TRUE(installed.saved);
  const std::string afterInstall = HostBytes();
  // Without this the check below would pass on a fixture that never held the text.
  ASSERT_NE(original.find(row.gone), std::string::npos);
  EXPECT_EQ(afterInstall.find(row.gone), std::string::npos) << afterInstall;

  std::unique_ptr<CZorbConfigChanges> disabling = Again(*sets.front());
  ASSERT_TRUE(disabling);
  EXPECT_EQ(ApplyChangeSet(*disabling, config, Operation::Disable).errors, 0);
  EXPECT_EQ(HostBytes(), original);

  // Enabled again, the removal finds its node where the undo put it.
  auto enabled = ApplyChangeSet(*disabling, config, Operation::Enable);
  EXPECT_EQ(enabled.errors, 0) << enabled.firstError;
  EXPECT_EQ(HostBytes(), afterInstall);

  // This copy is taken after disable and enable have both run on the set, so the removal works
  // from whatever the set holds after those runs.
  std::unique_ptr<CZorbConfigChanges> removing = Again(*disabling);
  ASSERT_TRUE(removing);
  EXPECT_EQ(ApplyChangeSet(*removing, config, Operation::Remove).errors, 0);
  EXPECT_EQ(HostBytes(), original);
}

// Only letters and digits of each row's name are kept, because googletest accepts no spaces or
// punctuation in test names. For example "toolbar item with an ampersand" becomes
// "toolbaritemwithanampersand".
INSTANTIATE_TEST_SUITE_P(EveryKindOfRemoval, TakenOutComesBack, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& param) {
                           std::string name;
                           for (const char* c = param.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace PLEXAR_UNITY_ID
}  // namespace

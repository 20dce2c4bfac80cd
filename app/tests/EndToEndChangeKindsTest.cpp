// One extension per family of changes to the web host's files (menus,
// shortcuts, toolbars, the insert bar, text files, document types, tag
// libraries, server formats), each against a small host file of its own,
// run from a shell with each operation in a process of its own: install,
// disable, enable and remove all end 0, the host's folders are byte for
// byte and mode for mode as before after the disable and after the
// removal, and the enable brings back what the install made; what the
// person edits while the extension is disabled is what its removal gives
// back. Two extensions that insert at one place and take out one host item
// leave in either order with the host's file as it was, and so do two of
// which one takes out what the other put in.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "foundation/CZorbXMLParser.h"
#include "foundation/StringUtil.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/SavedTree.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::readFile;

// Whether a strict XML reader takes the document (its declaration aside):
// no line pass, no repairs, as any other tool reads it.
bool WellFormed(std::string document) {
  // Drops everything up to and including the declaration's closing "?>", so the parser starts at
  // the root element; a document without a declaration is parsed as given.
  if (document.rfind("<?xml", 0) == 0) document.erase(0, document.find("?>") + 2);
  // The element handler does nothing, so the parse only decides whether the text is taken and
  // collects nothing.
  class Strict : public CZorbXMLParser {
   public:
    void OnElementStart(const char16_t*, const char16_t**) override {}
  };
  // The UTF-8 document is converted to the parser's 16-bit text before parsing.
  const CString text = FromUtf8(document);
  Strict parser;
  // Only a Parse result of 1 counts as well-formed.
  return parser.Parse(text.Get(), text.GetLength(), true) == 1;
}

// A description with the given change sections.
std::string Description(const std::string& name, const std::string& changes) {
  // Every package carries its one page file, copied into the host's Commands folder, beside the
  // given change sections.
  return endtoend::LoomwrightDescription(
      name, "\t\t<file source=\"" + name + ".htm\" destination=\"$loomwright/Commands\" />\n",
      changes);
}

// One row per family of changes: the host file to write, the sections that change it, and the
// texts the tests look for or edit.
struct Kind {
  const char* name;
  // The host's file below its configuration folder, and its bytes.
  const char* relative;
  // Written byte for byte, so that the final exact comparison against these bytes can hold.
  const char* host;
  // The change sections of the description.
  const char* changes;
  // Texts of the host's file that the install takes out, and that it puts
  // in.
  std::vector<const char*> gone;
  // Each text is searched with find in the installed file: a gone text must be absent everywhere,
  // and an added one present somewhere.
  std::vector<const char*> added;
  // What a person changes in the host's file while the extension is
  // disabled, in what the install takes out or replaces: each text and
  // what it becomes.
  std::vector<std::pair<const char*, const char*>> edits;
};

// Lets gtest print a row by its name in failure messages instead of by its bytes.
void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.name;
}

// Rows are read by position further down (0 menus, 1 shortcuts, 2 toolbars, 3 insert bar, 4
// extension list, 5 FTP map, 6 source format, 7 document types, 8 tag libraries, 9 server
// formats), so inserting a row would shift those references. Several host files keep a bare & or <
// inside attribute values, which strict XML refuses; the store's copy of those values must still
// pass WellFormed.
const Kind kKinds[] = {
    {"Menus",
     "Menus/Menus.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<menus xmlns:QQString=\"http://ns.quillory.example/qqstring/\">\n"
     "\n"
     "<menubar id=\"LWMainMenu\" name=\"Main\">\n"
     "\t<menu id=\"LWMenu_File\" name=\"_File\">\n"
     "\t\t<menuitem id=\"LWMenu_File_New\" name=\"_New\" command=\"lw.new()\" />\n"
     "\t\t<separator />\n"
     "\t\t<menuitem id=\"LWMenu_File_Run\" name=\"Run & Go\" "
     "command=\"lw.insertText('<%= a && b %>')\" />\n"
     "\t\t<menuitem id=\"LWMenu_File_Close\" name=\"_Close\" command=\"lw.close()\" />\n"
     "\t</menu>\n"
     "</menubar>\n"
     "</menus>\n",
     "\t<configuration-changes>\n"
     "\t\t<menu-insert insertAfter=\"LWMenu_File_New\">\n"
     "\t\t\t<menuitem name=\"Mine\" id=\"Kinds_Item\" command=\"mine()\" />\n"
     "\t\t</menu-insert>\n"
     "\t\t<menu-remove id=\"LWMenu_File_Run\" />\n"
     "\t</configuration-changes>\n",
     {"LWMenu_File_Run"},
     {"Kinds_Item"},
     {{"name=\"Run & Go\"", "name=\"Run & Stop\""}}},
    {"Shortcuts",
     "Menus/Menus.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<menus xmlns:QQString=\"http://ns.quillory.example/qqstring/\">\n"
     "\n"
     "<shortcutlist id=\"LWShortcuts_Main\" platform=\"mac\">\n"
     "\t<shortcut key=\"Cmd+S\" command=\"lw.save()\" id=\"LWShortcut_Save\" />\n"
     "\t<shortcut key=\"Tab\" command=\"if (lw.code() && x) { lw.indent('&lt;'); }\" "
     "id=\"LWShortcut_Indent\" />\n"
     "</shortcutlist>\n"
     "</menus>\n",
     "\t<configuration-changes>\n"
     "\t\t<shortcut-insert listid=\"LWShortcuts_Main\">\n"
     "\t\t\t<shortcut key=\"Cmd+K\" command=\"mine()\" id=\"Kinds_Key\" />\n"
     "\t\t</shortcut-insert>\n"
     "\t\t<shortcut-remove id=\"LWShortcut_Indent\" />\n"
     "\t</configuration-changes>\n",
     {"LWShortcut_Indent"},
     {"Kinds_Key"},
     {{"key=\"Tab\"", "key=\"Shift+Tab\""}}},
    {"Toolbars",
     "Toolbars/toolbars.xml",
     "<?xml version=\"1.0\"?>\n"
     "<toolbarset>\n"
     "\t<toolbar id=\"LW_Document\" label=\"Document\">\n"
     "\t\t<button command=\"lw.code()\" id=\"LW_CodeView\" tooltip=\"Code &lt;view&gt;\" />\n"
     "\t\t<separator />\n"
     "\t\t<editcontrol enabled=\"lw.doc() && lw.doc().title != ''\" id=\"LW_Title\" />\n"
     "\t</toolbar>\n"
     "\t<toolbar id=\"LW_Standard\" label=\"Standard\">\n"
     "\t\t<button command=\"lw.new()\" id=\"LW_New\" />\n"
     "\t</toolbar>\n"
     "</toolbarset>\n",
     "\t<configuration-changes>\n"
     "\t\t<toolbar-changes>\n"
     "\t\t\t<toolbar-insert>\n"
     "\t\t\t\t<toolbar id=\"Kinds_Bar\" label=\"Mine\">\n"
     "\t\t\t\t\t<button id=\"Kinds_A\" command=\"a()\" />\n"
     "\t\t\t\t\t<separator />\n"
     "\t\t\t\t</toolbar>\n"
     "\t\t\t</toolbar-insert>\n"
     "\t\t\t<toolbar-item-insert insertAfter=\"LW_CodeView\">\n"
     "\t\t\t\t<button id=\"Kinds_B\" command=\"b()\" />\n"
     "\t\t\t\t<separator />\n"
     "\t\t\t</toolbar-item-insert>\n"
     "\t\t\t<toolbar-item-remove id=\"LW_Title\" />\n"
     "\t\t\t<toolbar-remove id=\"LW_Standard\" />\n"
     "\t\t</toolbar-changes>\n"
     "\t</configuration-changes>\n",
     {"LW_Title", "LW_Standard"},
     {"Kinds_Bar", "Kinds_B"},
     {{"label=\"Standard\"", "label=\"Standard Bar\""},
      {"id=\"LW_Title\"", "id=\"LW_Title\" tooltip=\"Title\""}}},
    // The host's categories laid out as the host has them, with one after
    // the category Beta takes out.
    {"InsertBar",
     "Objects/insertbar.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<insertbar>\n"
     "\t<category folder=\"Common\" id=\"LW_Insertbar_Common\" label=\"Common\">\n"
     "\t\t<button id=\"LW_Hyperlink\" label=\"Link &amp; Anchor\" />\n"
     "\t\t<button id=\"LW_Date\" label=\"Date\">\n"
     "\t\t\t<![CDATA[lw.insert(\"<br/>\" + '&amp;');]]>\n"
     "\t\t</button>\n"
     "\t</category>\n"
     "\t<category folder=\"Forms\" id=\"LW_Insertbar_Forms\" label=\"Forms\">\n"
     "\t\t<button id=\"LW_Form\" label=\"Form\" />\n"
     "\t</category>\n"
     "</insertbar>\n",
     "\t<configuration-changes>\n"
     "\t\t<insertbar-changes>\n"
     "\t\t\t<insertbar-item-insert appendTo=\"LW_Insertbar_Common\">\n"
     "\t\t\t\t<separator />\n"
     "\t\t\t\t<button id=\"Kinds_I\" label=\"I\" />\n"
     "\t\t\t</insertbar-item-insert>\n"
     "\t\t\t<insertbar-item-remove id=\"LW_Date\" />\n"
     "\t\t\t<insertbar-remove id=\"LW_Insertbar_Forms\" />\n"
     "\t\t</insertbar-changes>\n"
     "\t</configuration-changes>\n",
     {"LW_Date", "LW_Insertbar_Forms"},
     {"Kinds_I"},
     {{"label=\"Date\"", "label=\"Today\""}, {"label=\"Forms\"", "label=\"Form Tools\""}}},
    {"ExtensionList",
     "Extensions.txt",
     "HTM,HTML,SHTML:HTML Documents\n"
     "JS:JavaScript Documents\n"
     "PHP3,PHP,PHP4:PHP Files\n"
     ":All Documents\n",
     "\t<configuration-changes>\n"
     "\t\t<extensions-changes>\n"
     "\t\t\t<extension-insert extension=\"KND\" description=\"HTML Documents\" />\n"
     "\t\t\t<extension-remove extension=\"PHP\" description=\"PHP Files\" />\n"
     "\t\t\t<extension-remove extension=\"JS\" description=\"JavaScript Documents\" />\n"
     "\t\t</extensions-changes>\n"
     "\t</configuration-changes>\n",
     {"PHP3,PHP,", "JS:"},
     {"KND"},
     {{"PHP3,PHP,PHP4", "PHP,PHP3,PHP4"}, {"JS:JavaScript", "JS,MJS:JavaScript"}}},
    {"FtpMap",
     "FTPExtensionMapMac.txt",
     "asp\tLWsp\tTEXT\tASCII\n"
     "HTM\tLWsp\tTEXT\tASCII\n"
     "jpg\tGKON\tJPEG\tBINARY\n",
     "\t<configuration-changes>\n"
     "\t\t<FTP-extension-map-changes>\n"
     "\t\t\t<FTP-extension-insert extension=\"knd\" mac-creator=\"KiNd\" mac-file-type=\"TEXT\" "
     "type=\"ASCII\" />\n"
     "\t\t\t<FTP-extension-remove extension=\"htm\" />\n"
     "\t\t</FTP-extension-map-changes>\n"
     "\t</configuration-changes>\n",
     {"HTM\t"},
     {"knd\t"},
     {{"HTM\tLWsp\tTEXT\tASCII", "HTM\tLWsp\tTEXT\tBINARY"}}},
    {"SourceFormat",
     "SourceFormat.txt",
     "<?elements>\n"
     "<a>\n"
     "<body break=\"1,1,0,1\" indent>\n"
     "<p break=\"1,0,0,1\" indent> <span>\n"
     "<?attributes>\n"
     "<class>\n"
     "<ID samecase>\n"
     "<?end>\n",
     "\t<configuration-changes>\n"
     "\t\t<source-format-changes>\n"
     "\t\t\t<element-insert name=\"knd\" break=\"1,0,0,1\" />\n"
     "\t\t\t<element-remove name=\"span\" />\n"
     "\t\t\t<attribute-remove name=\"id\" />\n"
     "\t\t</source-format-changes>\n"
     "\t</configuration-changes>\n",
     {"<span>", "<ID"},
     {"<knd "},
     {{"<span>", "<span break=\"1\">"}, {"<ID samecase>", "<ID>"}}},
    {"DocumentTypes",
     "DocumentTypes/QQDocumentTypes.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<documenttypes>\n"
     "\t<documenttype id=\"HTML\" internaltype=\"HTML\" winfileextension=\"htm,html\">\n"
     "\t\t<title>HTML &amp; more</title>\n"
     "\t</documenttype>\n"
     "\t<documenttype id=\"JavaScript\" internaltype=\"Text\" winfileextension=\"js\" />\n"
     "</documenttypes>\n",
     "\t<configuration-changes>\n"
     "\t\t<documenttype-changes>\n"
     "\t\t\t<documenttype-remove id=\"HTML\" />\n"
     "\t\t</documenttype-changes>\n"
     "\t</configuration-changes>\n",
     {"HTML &amp; more"},
     {},
     {{"HTML &amp; more", "HTML &amp; less"}}},
    {"TagLibraries",
     "TagLibraries/TagLibraries.vtm",
     "<taglibraries>\n"
     "\t<taglibrary id=\"LWTagLibrary_html\" name=\"HTML tags\" />\n"
     "\t<taglibrary id=\"LWTagLibrary_php\" name=\"PHP tags\" prefix=\"&lt;?php\" />\n"
     "</taglibraries>\n",
     "\t<configuration-changes>\n"
     "\t\t<taglibrary-changes>\n"
     "\t\t\t<taglibrary-remove id=\"LWTagLibrary_php\" />\n"
     "\t\t</taglibrary-changes>\n"
     "\t</configuration-changes>\n",
     {"LWTagLibrary_php"},
     {},
     {{"name=\"PHP tags\"", "name=\"PHP tag set\""}}},
    {"ServerFormats",
     "ServerFormats/PHP_MySQL/ServerFormats.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "\n"
     "<formats id=\"PHP_Formats\" name=\"PHP\">\n"
     "\t<format title=\"Trim\" file=\"Trim.htm\" expression=\"trim(*#)\" id=\"PHP_Trim\" />\n"
     "\t<format title=\"Upper\" file=\"Upper.htm\" expression=\"<%= strtoupper(*#) %>\" "
     "function=\"strtoupper\" id=\"PHP_Upper\" />\n"
     "</formats>\n",
     "\t<configuration-changes>\n"
     "\t\t<server-format-changes servermodelfolder=\"PHP_MySQL\">\n"
     "\t\t\t<menu-remove id=\"PHP_Upper\" />\n"
     "\t\t</server-format-changes>\n"
     "\t</configuration-changes>\n",
     {"PHP_Upper"},
     {},
     {{"title=\"Upper\"", "title=\"Uppercase\""}}},
};

// The sample machine with the program laid out, and the host's files.
class ChangeKindsMachine : public ::testing::Test {
 protected:
  // Skips the whole test when the command is absent; otherwise builds a fresh machine and runs
  // list once, which must end 0 before any host file is written.
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
      GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }

  // The host's per-user language folder, passed through machine->posix like every path the tests
  // read or write.
  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US");
  }
  // The store sits beside the language folder, under its parent, which is why host() has to leave
  // it out of the user snapshot.
  std::string store() const { return fs::path(userFolder()).parent_path().string() + "/PXStore"; }
  std::string hostFile(const std::string& relative) const {
    return userFolder() + "/Configuration/" + relative;
  }
  // Truncates and rewrites the file and sets mode 0640, so snapshots compare against a known mode;
  // its ASSERT only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  void writeHostFile(const std::string& relative, const std::string& bytes) const {
    const std::string path = hostFile(relative);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0) << path;
  }
  // Writes name.yxp into the machine's work folder: a signed zip holding the description as
  // name.kxi and a page name.htm with one paragraph of the name.
  void package(const std::string& name, const std::string& changes) const {
    testsupport::SignedPackageBuilder()
        .add(name + ".kxi", Description(name, changes))
        .add(name + ".htm", "<p>" + name + "</p>")
        .writeZip(machine->work() + "/" + name + ".yxp");
  }

  // Every folder of the host, without the store.
  std::vector<testsupport::TreeSnapshot> host() const {
    // Two snapshots: the application folder, and the user folder's parent without PXStore; their
    // order is the index that expectSame reports.
    return {testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
            testsupport::TreeSnapshot::take(fs::path(userFolder()).parent_path().string(),
                                            {"PXStore"})};
  }
  // Compares the snapshots pairwise by position; a size mismatch stops the comparison before any
  // index is used.
  static void expectSame(const std::vector<testsupport::TreeSnapshot>& expected,
                         const std::vector<testsupport::TreeSnapshot>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(expected[i], actual[i])) << "host folder " << i;
  }

  // One operation in a process of its own; it must end with 0.
  void operate(const std::vector<std::string>& arguments) const {
    // Each call spawns the program once; its output and error output are printed only on a
    // non-zero exit.
    const platform::SpawnResult done = machine->run(arguments);
    ASSERT_EQ(done.exitCode, 0) << done.output << done.errorOutput;
  }

  // Made anew in SetUp for each test, or taken over from EndToEndStandingOn's shared state.
  std::unique_ptr<endtoend::Machine> machine;
};

// Each Kind row runs as its own case, named after the row.
class EndToEndChangeKinds : public ChangeKindsMachine,
                            public ::testing::WithParamInterface<Kind> {};

// before is taken once the host file and the package exist, so neither counts as a change that the
// install, disable or removal must undo.
TEST_P(EndToEndChangeKinds, InstallDisableEnableAndRemoveGiveTheHostBackExactly) {
  const Kind& kind = GetParam();
  ASSERT_NO_FATAL_FAILURE(writeHostFile(kind.relative, kind.host));
  package("Kinds", kind.changes);
  const auto before = host();

  // --overwrite all is passed to every install in these tests.
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Kinds.yxp", "--overwrite", "all"}));
  const std::string installed = readFile(hostFile(kind.relative));
  // For the menus row this means LWMenu_File_Run must be absent and Kinds_Item present after the
  // install.
  for (const char* gone : kind.gone)
    EXPECT_EQ(installed.find(gone), std::string::npos) << gone << "\n" << installed;
  for (const char* added : kind.added)
    EXPECT_NE(installed.find(added), std::string::npos) << added << "\n" << installed;
  // The store's copy remembers the host's values in a form any XML reader
  // takes.
  const std::string copy = readFile(store() + "/Kinds.kxi");
  EXPECT_NE(copy.find("<host-node"), std::string::npos) << copy;
  // The rows whose host values carry a bare & or < are the ones that give this check its force.
  EXPECT_TRUE(WellFormed(copy)) << copy;
  // The host as the install left it; the enable must give back exactly this.
  const auto afterInstall = host();

  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Kinds"}));
  // The disable must give back the host folders as they were before the install, bytes and modes
  // alike.
  expectSame(before, host());
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Kinds"}));
  expectSame(afterInstall, host());
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Kinds"}));
  // Removal after a disable and an enable must also return to before, and the file must match the
  // row's bytes exactly.
  expectSame(before, host());
  EXPECT_EQ(readFile(hostFile(kind.relative)), kind.host);
  // With its only extension removed, list must report none.
  EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
}

// The row's name becomes the case's suffix, so row names must stay unique and usable in gtest
// names.
INSTANTIATE_TEST_SUITE_P(EveryFamily, EndToEndChangeKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                           return std::string(param.param.name);
                         });

// Host nodes an install replaces where they stand (merges into or
// overwrites), one kind a row: what the person edits there while the
// extension is disabled is what its removal gives back.
const Kind kReplaced[] = {
    {"MenuItem",
     "Menus/Menus.xml",
     kKinds[0].host,
     "\t<configuration-changes>\n"
     "\t\t<menu-insert appendTo=\"LWMenu_File\">\n"
     "\t\t\t<menuitem name=\"Theirs\" id=\"LWMenu_File_Run\" command=\"mine()\" />\n"
     "\t\t</menu-insert>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"name=\"Run & Go\"", "name=\"Run & Stop\""}}},
    {"Shortcut",
     "Menus/Menus.xml",
     kKinds[1].host,
     "\t<configuration-changes>\n"
     "\t\t<shortcut-insert listid=\"LWShortcuts_Main\">\n"
     "\t\t\t<shortcut key=\"Cmd+T\" command=\"mine()\" id=\"LWShortcut_Save\" />\n"
     "\t\t</shortcut-insert>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"key=\"Cmd+S\"", "key=\"Cmd+Shift+S\""}}},
    {"ToolbarButton",
     "Toolbars/toolbars.xml",
     kKinds[2].host,
     "\t<configuration-changes>\n"
     "\t\t<toolbar-changes>\n"
     "\t\t\t<toolbar-item-insert appendTo=\"LW_Document\">\n"
     "\t\t\t\t<button id=\"LW_CodeView\" command=\"mine()\" />\n"
     "\t\t\t</toolbar-item-insert>\n"
     "\t\t</toolbar-changes>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"tooltip=\"Code &lt;view&gt;\"", "tooltip=\"Code only\""}}},
    {"InsertBarButton",
     "Objects/insertbar.xml",
     kKinds[3].host,
     "\t<configuration-changes>\n"
     "\t\t<insertbar-changes>\n"
     "\t\t\t<insertbar-item-insert appendTo=\"LW_Insertbar_Common\">\n"
     "\t\t\t\t<button id=\"LW_Hyperlink\" label=\"Mine\" />\n"
     "\t\t\t</insertbar-item-insert>\n"
     "\t\t</insertbar-changes>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"label=\"Link &amp; Anchor\"", "label=\"Link &amp; Target\""}}},
    {"ExtensionListItem",
     "Extensions.txt",
     kKinds[4].host,
     "\t<configuration-changes>\n"
     "\t\t<extensions-changes>\n"
     "\t\t\t<extension-insert extension=\"JS\" description=\"JavaScript Documents\" />\n"
     "\t\t</extensions-changes>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"JS:JavaScript", "JS,MJS:JavaScript"}}},
    {"FtpLine",
     "FTPExtensionMapMac.txt",
     kKinds[5].host,
     "\t<configuration-changes>\n"
     "\t\t<FTP-extension-map-changes>\n"
     "\t\t\t<FTP-extension-insert extension=\"htm\" mac-creator=\"KiNd\" mac-file-type=\"TEXT\" "
     "type=\"ASCII\" />\n"
     "\t\t</FTP-extension-map-changes>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"HTM\tLWsp\tTEXT\tASCII", "HTM\tLWsp\tTEXT\tBINARY"}}},
    {"SourceFormatTag",
     "SourceFormat.txt",
     kKinds[6].host,
     "\t<configuration-changes>\n"
     "\t\t<source-format-changes>\n"
     "\t\t\t<element-insert name=\"span\" break=\"1,0,0,1\" />\n"
     "\t\t</source-format-changes>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"<span>", "<span break=\"1\">"}}},
    {"DocumentType",
     "DocumentTypes/QQDocumentTypes.xml",
     kKinds[7].host,
     "\t<configuration-changes>\n"
     "\t\t<documenttype-changes>\n"
     "\t\t\t<documenttype-insert>\n"
     "\t\t\t\t<documenttype id=\"JavaScript\" internaltype=\"Text\" winfileextension=\"mjs\" />\n"
     "\t\t\t</documenttype-insert>\n"
     "\t\t</documenttype-changes>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"winfileextension=\"js\"", "winfileextension=\"js,cjs\""}}},
    {"TagLibrary",
     "TagLibraries/TagLibraries.vtm",
     kKinds[8].host,
     "\t<configuration-changes>\n"
     "\t\t<taglibrary-changes>\n"
     "\t\t\t<taglibrary-insert>\n"
     "\t\t\t\t<taglibrary id=\"LWTagLibrary_html\" name=\"Mine\" />\n"
     "\t\t\t</taglibrary-insert>\n"
     "\t\t</taglibrary-changes>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"name=\"HTML tags\"", "name=\"HTML tag set\""}}},
    {"ServerFormat",
     "ServerFormats/PHP_MySQL/ServerFormats.xml",
     kKinds[9].host,
     "\t<configuration-changes>\n"
     "\t\t<server-format-changes servermodelfolder=\"PHP_MySQL\">\n"
     "\t\t\t<menu-insert appendTo=\"PHP_Formats\">\n"
     "\t\t\t\t<format title=\"Mine\" file=\"Mine.htm\" expression=\"mine(*#)\" id=\"PHP_Trim\" />\n"
     "\t\t\t</menu-insert>\n"
     "\t\t</server-format-changes>\n"
     "\t</configuration-changes>\n",
     {},
     {},
     {{"title=\"Trim\"", "title=\"Trim both\""}}},
};

// The same machine fixture, with rows that say what the person edits while the extension is
// disabled.
class EndToEndEditedWhileDisabled : public ChangeKindsMachine,
                                    public ::testing::WithParamInterface<Kind> {};

// The enable takes out or replaces the host's node as it stands then, and
// the removal gives that back, not what stood at the install.
TEST_P(EndToEndEditedWhileDisabled, TheRemovalGivesBackWhatTheEnableFound) {
  // Flow: install, disable, edit the host file, enable, then remove, checking that the removal
  // gives back the edited file.
  const Kind& kind = GetParam();
  ASSERT_NO_FATAL_FAILURE(writeHostFile(kind.relative, kind.host));
  package("Kinds", kind.changes);
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Kinds.yxp", "--overwrite", "all"}));
  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Kinds"}));
  std::string edited = readFile(hostFile(kind.relative));
  // The disable must have put back the host's bytes exactly, or the edits below could not be found
  // as written.
  ASSERT_EQ(edited, kind.host);
  // Each edit replaces the first place its text occurs, in row order; for the menus row "Run & Go"
  // becomes "Run & Stop" inside the item the install takes out.
  for (const auto& [from, to] : kind.edits) {
    const size_t at = edited.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    edited.replace(at, std::string(from).size(), to);
  }
  // Written back through writeHostFile, so the edited file keeps the mode the snapshots expect.
  ASSERT_NO_FATAL_FAILURE(writeHostFile(kind.relative, edited));
  // The edited host is what the removal has to give back.
  const auto before = host();

  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Kinds"}));
  const std::string enabled = readFile(hostFile(kind.relative));
  // After the enable no edited text may be left, since each edit lies in a node that the enable
  // takes out or replaces.
  for (const auto& [from, to] : kind.edits)
    EXPECT_EQ(enabled.find(to), std::string::npos) << to << "\n" << enabled;
  // The store's copy now holds the edited values and must still be well-formed.
  EXPECT_TRUE(WellFormed(readFile(store() + "/Kinds.kxi")));
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Kinds"}));
  expectSame(before, host());
  // The removal gives back the edited file, not the row's original bytes.
  EXPECT_EQ(readFile(hostFile(kind.relative)), edited);
}

// The same test runs over both tables: TakenOut with kKinds rows, whose edits fall in nodes the
// install removes, and Replaced with kReplaced rows, whose edits fall in host nodes that an insert
// with the same id replaces.
INSTANTIATE_TEST_SUITE_P(TakenOut, EndToEndEditedWhileDisabled, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                           return std::string(param.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Replaced, EndToEndEditedWhileDisabled, ::testing::ValuesIn(kReplaced),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                           return std::string(param.param.name);
                         });

// Alpha puts items into a host file; Beta, installed after it, takes them
// out, whole or with the host's node that holds them, or its own takes the
// place of one; one host file a row.
struct StandingOn {
  // The row's name also picks its suite through KindNamed and begins every case name.
  const char* name;
  const char* relative;
  const char* host;
  // The changes of each, inside their configuration changes.
  const char* alpha;
  // Both change strings are bare sections; InstallBoth wraps each in configuration-changes.
  const char* beta;
  // Texts of what Alpha alone puts in.
  std::vector<const char*> marks;
  // Whether Beta takes out a host's node that holds one of Alpha's items.
  bool holds = false;
};

// Lets gtest print a row by its name instead of by its bytes.
void PrintTo(const StandingOn& row, std::ostream* out) {
  *out << row.name;
}

// Alpha's item in the host's shortcut list or format section, and Beta
// taking the whole list or section out: the rows with the node alone and
// beside others share them.
constexpr const char* kListAlpha =
    "<shortcut-insert listid=\"LWShortcuts_Main\">"
    "<shortcut key=\"Cmd+K\" command=\"alpha()\" id=\"Alpha_Key\" /></shortcut-insert>";
// Takes out the whole host list that holds Alpha's key, so after both installs Alpha's item is
// gone together with its holder.
constexpr const char* kListBeta = "<shortcut-remove id=\"LWShortcuts_Main\" />";
constexpr const char* kSectionAlpha =
    "<server-format-changes servermodelfolder=\"PHP_MySQL\"><menu-insert appendTo=\"PHP_Formats\">"
    "<format title=\"Alpha\" file=\"Alpha.htm\" expression=\"alpha(*#)\" id=\"Alpha_Format\" />"
    "</menu-insert></server-format-changes>";
// Takes out the whole host section that holds Alpha's format, for the same purpose as the shortcut
// list above.
constexpr const char* kSectionBeta =
    "<server-format-changes servermodelfolder=\"PHP_MySQL\"><menu-remove id=\"PHP_Formats\" />"
    "</server-format-changes>";

// Marks are only texts that Alpha alone puts in: in the extension-list row Beta also inserts ALH,
// and in the FTP-map row Beta puts in its own alg line, so neither is a mark. Each mark must be
// present after Alpha's install and absent whenever Alpha is disabled or removed.
const StandingOn kStandingOn[] = {
    {"Menus",
     "Menus/Menus.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<menus xmlns:QQString=\"http://ns.quillory.example/qqstring/\">\n"
     "\n"
     "<menubar id=\"LWMainMenu\" name=\"Main\">\n"
     "\t<menu id=\"LWMenu_File\" name=\"_File\">\n"
     "\t\t<menuitem id=\"LWMenu_File_New\" name=\"_New\" command=\"lw.new()\" />\n"
     "\t\t<menuitem id=\"LWMenu_File_Close\" name=\"_Close\" command=\"lw.close()\" />\n"
     "\t</menu>\n"
     "\t<menu id=\"LWMenu_Edit\" name=\"_Edit\">\n"
     "\t\t<menuitem id=\"LWMenu_Edit_Copy\" name=\"_Copy\" command=\"lw.copy()\" />\n"
     "\t</menu>\n"
     "</menubar>\n"
     "</menus>\n",
     "<menu-insert insertAfter=\"LWMenu_File_New\">"
     "<menuitem name=\"Alpha\" id=\"Alpha_Item\" command=\"alpha()\" /></menu-insert>"
     "<menu-insert appendTo=\"LWMenu_Edit\">"
     "<menuitem name=\"Held\" id=\"Alpha_Held\" command=\"held()\" /></menu-insert>",
     "<menu-remove id=\"Alpha_Item\" /><menu-remove id=\"LWMenu_Edit\" />",
     {"Alpha_Item", "Alpha_Held"},
     true},
    {"ServerFormats",
     "ServerFormats/PHP_MySQL/ServerFormats.xml",
     kKinds[9].host,
     "<server-format-changes servermodelfolder=\"PHP_MySQL\"><menu-insert appendTo=\"PHP_Formats\">"
     "<format title=\"Alpha\" file=\"Alpha.htm\" expression=\"alpha(*#)\" id=\"Alpha_Format\" />"
     "</menu-insert></server-format-changes>",
     "<server-format-changes servermodelfolder=\"PHP_MySQL\"><menu-remove id=\"Alpha_Format\" />"
     "</server-format-changes>",
     {"Alpha_Format"}},
    {"Shortcuts",
     "Menus/Menus.xml",
     kKinds[1].host,
     "<shortcut-insert listid=\"LWShortcuts_Main\">"
     "<shortcut key=\"Cmd+K\" command=\"alpha()\" id=\"Alpha_Key\" /></shortcut-insert>"
     "<shortcut-insert><shortcutlist id=\"Alpha_List\" platform=\"mac\">"
     "<shortcut key=\"Cmd+J\" command=\"listed()\" id=\"Alpha_Listed\" /></shortcutlist>"
     "</shortcut-insert>",
     "<shortcut-remove id=\"Alpha_Key\" /><shortcut-remove id=\"Alpha_List\" />",
     {"Alpha_Key", "Alpha_List"}},
    // The host's whole shortcut list, all the file holds.
    {"ShortcutListAlone",
     "Menus/Menus.xml",
     kKinds[1].host,
     kListAlpha,
     kListBeta,
     {"Alpha_Key"},
     true},
    // The host's whole format section, all the file holds.
    {"FormatSectionAlone",
     "ServerFormats/PHP_MySQL/ServerFormats.xml",
     kKinds[9].host,
     kSectionAlpha,
     kSectionBeta,
     {"Alpha_Format"},
     true},
    // The host's shortcut list with a menubar before it and another list
    // after it, laid out as the host has it.
    {"ShortcutListBeside",
     "Menus/Menus.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<menus xmlns:QQString=\"http://ns.quillory.example/qqstring/\">\n"
     "\n"
     "  <menubar name=\"Main\" id=\"LWMainMenu\">\n"
     "    <menu id=\"LWMenu_File\" name=\"_File\">\n"
     "      <menuitem name=\"_New\" id=\"LWMenu_File_New\" command=\"lw.new()\"/>\n"
     "    </menu>\n"
     "  </menubar>\n"
     "\n"
     "  <shortcutlist id=\"LWShortcuts_Main\" platform=\"mac\">\n"
     "    <shortcut key=\"Cmd+S\" id=\"LWShortcut_Save\" command=\"lw.save()\"/>\n"
     "    <shortcut key=\"Tab\" command=\"if (lw.code() && x) { lw.indent('&lt;'); }\" "
     "id=\"LWShortcut_Indent\"/>\n"
     "  </shortcutlist>\n"
     "\n"
     "  <shortcutlist platform='win' id=\"LWShortcuts_Win\">\n"
     "    <shortcut key=\"Ctrl+S\" command=\"lw.save()\" id=\"LWShortcut_WinSave\"/>\n"
     "  </shortcutlist>\n"
     "</menus>\n",
     kListAlpha,
     kListBeta,
     {"Alpha_Key"},
     true},
    // The host's format section with another section after it, laid out
    // as the host has it.
    {"FormatSectionBeside",
     "ServerFormats/PHP_MySQL/ServerFormats.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "\n"
     "<formats id=\"PHP_Formats\" name=\"PHP\">\n"
     "    <format title=\"Trim\" file=\"Trim.htm\" expression=\"trim(*#)\" id=\"PHP_Trim\"/>\n"
     "    <format title=\"Upper\" file=\"Upper.htm\" expression=\"<%= strtoupper(*#) %>\" "
     "function=\"strtoupper\" id=\"PHP_Upper\"/>\n"
     "</formats>\n"
     "\n"
     "<formats name=\"Dates\" id=\"PHP_Dates\">\n"
     "    <format id=\"PHP_Year\" title=\"Year\" file=\"Year.htm\" expression=\"date('Y', *#)\"/>\n"
     "</formats>\n",
     kSectionAlpha,
     kSectionBeta,
     {"Alpha_Format"},
     true},
    // The host's toolbars laid out as the host has them, with one after
    // the toolbar Beta takes out.
    {"Toolbars",
     "Toolbars/toolbars.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<toolbarset>\n"
     "  <toolbar label=\"Document\" id=\"LW_Document\">\n"
     "    <button tooltip=\"Code &lt;view&gt;\" id=\"LW_CodeView\" command=\"lw.code()\"/>\n"
     "    <separator />\n"
     "    <editcontrol id='LW_Title' enabled=\"lw.doc() && lw.doc().title != ''\"/>\n"
     "  </toolbar>\n"
     "\n"
     "  <toolbar label='Standard' id=\"LW_Standard\" hidden=\"\">\n"
     "    <button tooltip='Say \"new\"' id=\"LW_New\" command=\"lw.new()\"/>\n"
     "  </toolbar>\n"
     "  <toolbar label=\"Last\" id=\"LW_Last\"/>\n"
     "</toolbarset>\n",
     "<toolbar-changes><toolbar-item-insert insertAfter=\"LW_CodeView\">"
     "<button id=\"Alpha_Btn\" command=\"alpha()\" /></toolbar-item-insert>"
     "<toolbar-item-insert appendTo=\"LW_Standard\">"
     "<button id=\"Alpha_Held\" command=\"held()\" /></toolbar-item-insert>"
     "<toolbar-insert><toolbar id=\"Alpha_Bar\" label=\"Alpha\">"
     "<button id=\"Alpha_InBar\" command=\"bar()\" /></toolbar></toolbar-insert>"
     "</toolbar-changes>",
     "<toolbar-changes><toolbar-item-remove id=\"Alpha_Btn\" /><toolbar-remove id=\"LW_Standard\" "
     "/>"
     "<toolbar-remove id=\"Alpha_Bar\" /></toolbar-changes>",
     {"Alpha_Btn", "Alpha_Held", "Alpha_Bar", "Alpha_InBar"},
     true},
    // The host's categories laid out as the host has them, with one after
    // the category Beta takes out.
    {"InsertBar",
     "Objects/insertbar.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<insertbar>\n"
     "  <category label=\"Common\" id=\"LW_Insertbar_Common\" folder='Common'>\n"
     "    <button label=\"Link &amp; Anchor\" id=\"LW_Hyperlink\"/>\n"
     "    <button label=\"Date\" id=\"LW_Date\">\n"
     "      <![CDATA[lw.insert(\"<br/>\" + '&amp;');]]>\n"
     "    </button>\n"
     "  </category>\n"
     "\n"
     "  <category label=\"Forms\" id='LW_Insertbar_Forms' folder=\"Forms\">\n"
     "    <button label=\"Form\" id=\"LW_Form\"/>\n"
     "  </category>\n"
     "  <category folder=\"Text\" label=\"Text\" id=\"LW_Insertbar_Text\"/>\n"
     "</insertbar>\n",
     "<insertbar-changes><insertbar-item-insert appendTo=\"LW_Insertbar_Common\">"
     "<button id=\"Alpha_Btn\" label=\"I\" /></insertbar-item-insert>"
     "<insertbar-item-insert appendTo=\"LW_Insertbar_Forms\">"
     "<button id=\"Alpha_Held\" label=\"H\" /></insertbar-item-insert>"
     "<insertbar-insert><category id=\"Alpha_Cat\" label=\"Alpha\" folder=\"Alpha\">"
     "<button id=\"Alpha_InCat\" label=\"C\" /></category></insertbar-insert></insertbar-changes>",
     "<insertbar-changes><insertbar-item-remove id=\"Alpha_Btn\" />"
     "<insertbar-remove id=\"LW_Insertbar_Forms\" /><insertbar-remove id=\"Alpha_Cat\" />"
     "</insertbar-changes>",
     {"Alpha_Btn", "Alpha_Held", "Alpha_Cat", "Alpha_InCat"},
     true},
    {"ExtensionList",
     "Extensions.txt",
     kKinds[4].host,
     "<extensions-changes>"
     "<extension-insert extension=\"ALF\" description=\"HTML Documents\" />"
     "<extension-insert extension=\"ALG\" description=\"Alpha Files\" />"
     "<extension-insert extension=\"ALH\" description=\"Alpha Pages\" />"
     "</extensions-changes>",
     "<extensions-changes>"
     "<extension-remove extension=\"ALF\" description=\"HTML Documents\" />"
     "<extension-remove extension=\"ALG\" description=\"Alpha Files\" />"
     "<extension-insert extension=\"ALH\" description=\"Alpha Pages\" />"
     "</extensions-changes>",
     {"ALF", "ALG"}},
    {"FtpMap",
     "FTPExtensionMapMac.txt",
     kKinds[5].host,
     "<FTP-extension-map-changes>"
     "<FTP-extension-insert extension=\"alf\" mac-creator=\"ALFA\" mac-file-type=\"TEXT\" "
     "type=\"ASCII\" />"
     "<FTP-extension-insert extension=\"alg\" mac-creator=\"ALFA\" mac-file-type=\"TEXT\" "
     "type=\"ASCII\" />"
     "</FTP-extension-map-changes>",
     "<FTP-extension-map-changes><FTP-extension-remove extension=\"alf\" />"
     "<FTP-extension-insert extension=\"alg\" mac-creator=\"BETA\" mac-file-type=\"TEXT\" "
     "type=\"BINARY\" />"
     "</FTP-extension-map-changes>",
     {"alf\t"}},
    {"SourceFormat",
     "SourceFormat.txt",
     kKinds[6].host,
     "<source-format-changes><element-insert name=\"alf\" break=\"1,0,0,1\" />"
     "<attribute-insert name=\"alfa\" samecase=\"true\" /></source-format-changes>",
     "<source-format-changes><element-remove name=\"alf\" />"
     "<attribute-insert name=\"alfa\" namecase=\"lower\" /></source-format-changes>",
     {"<alf "}},
    {"DocumentTypes",
     "DocumentTypes/QQDocumentTypes.xml",
     kKinds[7].host,
     "<documenttype-changes><documenttype-insert><documenttype id=\"Alpha\" internaltype=\"Text\" "
     "winfileextension=\"alf\" /></documenttype-insert></documenttype-changes>",
     "<documenttype-changes><documenttype-remove id=\"Alpha\" /></documenttype-changes>",
     {"\"Alpha\""}},
    {"TagLibraries",
     "TagLibraries/TagLibraries.vtm",
     kKinds[8].host,
     "<taglibrary-changes><taglibrary-insert><taglibrary id=\"Alpha_Tags\" name=\"Alpha\" />"
     "</taglibrary-insert></taglibrary-changes>",
     "<taglibrary-changes><taglibrary-remove id=\"Alpha_Tags\" /></taglibrary-changes>",
     {"Alpha_Tags"}},
};

// The orders of disables, enables and removals of the two that a person
// runs, after both are installed, Alpha first.
const std::vector<std::string> kOrders[] = {
    {"remove Alpha", "remove Beta"},
    {"remove Beta", "remove Alpha"},
    {"disable Alpha", "remove Alpha", "remove Beta"},
    {"disable Alpha", "remove Beta", "remove Alpha"},
    {"disable Alpha", "remove Beta", "enable Alpha", "remove Alpha"},
    {"disable Beta", "remove Alpha", "enable Beta", "remove Beta"},
    {"disable Beta", "remove Alpha", "remove Beta"},
    {"disable Beta", "remove Beta", "remove Alpha"},
    {"disable Beta", "enable Beta", "remove Alpha", "remove Beta"},
    {"disable Alpha", "enable Alpha", "remove Beta", "remove Alpha"},
    {"disable Alpha", "disable Beta", "enable Alpha", "enable Beta", "remove Alpha", "remove Beta"},
    {"disable Alpha", "disable Beta", "enable Beta", "enable Alpha", "remove Beta", "remove Alpha"},
    {"disable Beta", "disable Alpha", "enable Alpha", "enable Beta", "remove Beta", "remove Alpha"},
    {"disable Beta", "disable Alpha", "enable Beta", "enable Alpha", "remove Alpha", "remove Beta"},
    {"disable Alpha", "disable Beta", "remove Alpha", "enable Beta", "remove Beta"},
    {"disable Beta", "disable Alpha", "remove Beta", "enable Alpha", "remove Alpha"},
    {"disable Alpha", "disable Beta", "remove Beta", "remove Alpha"},
};

// Each case is one row combined with one order of steps; the costly machine and the two installs
// are shared by all orders of a row.
class EndToEndStandingOn
    : public ChangeKindsMachine,
      public ::testing::WithParamInterface<std::tuple<StandingOn, std::vector<std::string>>> {
 protected:
  // Every order of a kind starts from the same two installs: they are made
  // once per kind and the machine is put back as they left it for each case.
  struct Installed {
    // The row name that the saved state belongs to; any other name forces a fresh machine.
    std::string kind;
    // Parked here between cases, and empty while a case holds it.
    std::unique_ptr<endtoend::Machine> machine;
    // The machine's tree right after both installs, restored at the start of each later case of
    // the row.
    testsupport::SavedTree state;
    // The host snapshot from before either install.
    std::vector<testsupport::TreeSnapshot> before;
    // The host file's bytes after both installs.
    std::string installed;
  };
  // A function-local static, so the state lives across the cases and is created on first use.
  static std::unique_ptr<Installed>& Shared() {
    static std::unique_ptr<Installed> installed;
    return installed;
  }
  // The built program is linked in, never written: it is left out of the
  // state saved.
  static std::vector<std::string> Unsaved() { return {"Applications/Plexar.app"}; }

  // Runs when a suite ends; with one suite per kind, a kind's machine is released once its orders
  // are done.
  static void TearDownTestSuite() { Shared().reset(); }
  // Overrides the base SetUp, so no machine is made here; InstallBoth makes one or takes the
  // parked one.
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
      GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
  }
  // Parks the case's machine for the next case of the same row whether or not the case passed,
  // because the next case restores the saved tree before any step; nothing is parked if
  // InstallBoth failed before the shared state was stored.
  void TearDown() override {
    if (machine && Shared() && !Shared()->machine) Shared()->machine = std::move(machine);
  }

  // Alpha, then Beta, installed over the row's host file; before is the
  // host as it was, installed the file as both left it.
  void InstallBoth(const StandingOn& row) {
    std::unique_ptr<Installed>& shared = Shared();
    // Reuse happens only for the same row and only when a machine is parked; the saved tree is
    // restored before the case runs any step.
    if (shared && shared->kind == row.name && shared->machine) {
      machine = std::move(shared->machine);
      shared->state.restore();
      return;
    }
    // One machine at a time.
    shared.reset();
    machine = std::make_unique<endtoend::Machine>();
    // The first list run on the new machine must end 0, as in the base SetUp.
    ASSERT_NO_FATAL_FAILURE(operate({"list"}));
    ASSERT_NO_FATAL_FAILURE(writeHostFile(row.relative, row.host));
    // Wraps a row's bare changes in the configuration-changes element that the description
    // expects.
    const auto wrapped = [](const std::string& changes) {
      return "\t<configuration-changes>\n\t\t" + changes + "\n\t</configuration-changes>\n";
    };
    package("Alpha", wrapped(row.alpha));
    package("Beta", wrapped(row.beta));
    auto made = std::make_unique<Installed>();
    made->kind = row.name;
    // Taken after the host file and both packages are written, and before either install.
    made->before = host();
    const std::string file = hostFile(row.relative);
    ASSERT_NO_FATAL_FAILURE(operate({"install", "Alpha.yxp", "--overwrite", "all"}));
    // Alpha's marks are checked before Beta is installed, since Beta may take them out; this
    // establishes that each mark is something Alpha put in.
    for (const char* mark : row.marks)
      ASSERT_NE(readFile(file).find(mark), std::string::npos) << mark << "\n" << readFile(file);
    ASSERT_NO_FATAL_FAILURE(operate({"install", "Beta.yxp", "--overwrite", "all"}));
    // Whenever both extensions are enabled again, the file must equal these bytes.
    made->installed = readFile(file);
    // Saved after both installs, leaving the linked-in program out.
    made->state = testsupport::SavedTree::take(machine->machine().root(), Unsaved());
    // The machine itself stays in the fixture until TearDown parks it.
    shared = std::move(made);
  }
};

// Whatever the order, nothing of Alpha's is in the host while it is
// disabled or once it is removed, the host's file is as the installs left
// it whenever both are enabled again, and once both are gone it is the
// host's own.
TEST_P(EndToEndStandingOn, NothingOfTheRemovedOneComesBack) {
  const auto& [row, steps] = GetParam();
  ASSERT_NO_FATAL_FAILURE(InstallBoth(row));
  // References into the shared state, which stays in place for the whole case.
  const std::vector<testsupport::TreeSnapshot>& before = Shared()->before;
  const std::string& installed = Shared()->installed;
  const std::string file = hostFile(row.relative);
  // Both flags start true, since each case begins with both extensions installed and enabled.
  bool alphaIn = true;
  bool betaIn = true;
  for (const std::string& step : steps) {
    // Each step is an operation and a name, split at the first blank: "disable Alpha" gives
    // "disable" and "Alpha".
    const size_t blank = step.find(' ');
    const std::string operation = step.substr(0, blank);
    const std::string name = step.substr(blank + 1);
    ASSERT_NO_FATAL_FAILURE(operate({operation, name})) << step;
    (name == "Alpha" ? alphaIn : betaIn) = operation == "enable";
    const std::string now = readFile(file);
    // While Alpha is out, none of its marks may show in the host file after any step.
    if (!alphaIn) {
      for (const char* mark : row.marks)
        EXPECT_EQ(now.find(mark), std::string::npos) << mark << " after " << step << "\n" << now;
    }
    // Whenever both are in, the file must match the bytes after both installs exactly, e.g. after
    // "disable Beta" followed by "enable Beta".
    if (alphaIn && betaIn) {
      EXPECT_EQ(now, installed) << "after " << step;
    }
  }
  // Every order in kOrders ends with both removed, so the host must be back as before the installs
  // and the file back to the row's bytes.
  expectSame(before, host());
  EXPECT_EQ(readFile(file), row.host);
}

// Builds case names from the row and its steps with the spaces dropped: menus with "remove Alpha",
// "remove Beta" becomes Menus_removeAlpha_removeBeta.
std::string OrderName(
    const ::testing::TestParamInfo<std::tuple<StandingOn, std::vector<std::string>>>& param) {
  std::string name = std::get<0>(param.param).name;
  for (const std::string& step : std::get<1>(param.param)) {
    name += '_';
    for (const char c : step)
      if (c != ' ') name += c;
  }
  return name;
}

// Looks a row up by name; a name with no row throws while the cases are being registered.
const StandingOn& KindNamed(std::string_view name) {
  for (const StandingOn& row : kStandingOn)
    if (name == row.name) return row;
  throw std::logic_error("no kind " + std::string(name));
}

// One suite per kind, so that the kinds run side by side.
#define PLEXAR_STANDING_ON(kind)                                                             \
  INSTANTIATE_TEST_SUITE_P(                                                                  \
      kind, EndToEndStandingOn,                                                              \
      ::testing::Combine(::testing::Values(KindNamed(#kind)), ::testing::ValuesIn(kOrders)), \
      OrderName)
// One instantiation per row name, each giving its suite every order in kOrders; each name must
// match a row's name exactly.
PLEXAR_STANDING_ON(Menus);
PLEXAR_STANDING_ON(ServerFormats);
PLEXAR_STANDING_ON(Shortcuts);
PLEXAR_STANDING_ON(ShortcutListAlone);
PLEXAR_STANDING_ON(FormatSectionAlone);
PLEXAR_STANDING_ON(ShortcutListBeside);
PLEXAR_STANDING_ON(FormatSectionBeside);
PLEXAR_STANDING_ON(Toolbars);
PLEXAR_STANDING_ON(InsertBar);
PLEXAR_STANDING_ON(ExtensionList);
PLEXAR_STANDING_ON(FtpMap);
PLEXAR_STANDING_ON(SourceFormat);
PLEXAR_STANDING_ON(DocumentTypes);
PLEXAR_STANDING_ON(TagLibraries);
#undef PLEXAR_STANDING_ON
// There are 14 rows and 14 instantiations above, so a row added without its line stops the build.
static_assert(sizeof kStandingOn / sizeof kStandingOn[0] == 14, "a new kind needs its suite above");

// Two extensions that put an item behind the same host item and take the
// same host item out of the same menu.
class EndToEndSharedPlace : public ChangeKindsMachine {
 protected:
  // Save sits after a separator and is the item both extensions take out; both insert their item
  // after New.
  static constexpr char kMenus[] =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<menus xmlns:QQString=\"http://ns.quillory.example/qqstring/\">\n"
      "\n"
      "<menubar id=\"LWMainMenu\" name=\"Main\">\n"
      "\t<menu id=\"LWMenu_File\" name=\"_File\">\n"
      "\t\t<menuitem id=\"LWMenu_File_New\" name=\"_New\" command=\"lw.new()\" />\n"
      "\t\t<menuitem id=\"LWMenu_File_Open\" name=\"_Open\" command=\"lw.open()\" />\n"
      "\t\t<separator />\n"
      "\t\t<menuitem id=\"LWMenu_File_Save\" name=\"_Save\" command=\"lw.save()\" />\n"
      "\t\t<menuitem id=\"LWMenu_File_Close\" name=\"_Close\" command=\"lw.close()\" />\n"
      "\t</menu>\n"
      "</menubar>\n"
      "</menus>\n";

  // The two extensions differ only in the inserted item's name and id (Alpha gives Alpha_Item);
  // both insert after LWMenu_File_New and take out LWMenu_File_Save.
  static std::string Changes(const std::string& name) {
    return "\t<configuration-changes>\n"
           "\t\t<menu-insert insertAfter=\"LWMenu_File_New\">\n"
           "\t\t\t<menuitem name=\"" +
           name + "\" id=\"" + name +
           "_Item\" command=\"run()\" />\n"
           "\t\t</menu-insert>\n"
           "\t\t<menu-remove id=\"LWMenu_File_Save\" />\n"
           "\t</configuration-changes>\n";
  }

  // Writes the host menus and both packages, installs Alpha and then Beta, and expects Save to be
  // gone.
  void InstallBoth() {
    ASSERT_NO_FATAL_FAILURE(writeHostFile("Menus/Menus.xml", kMenus));
    package("Alpha", Changes("Alpha"));
    package("Beta", Changes("Beta"));
    ASSERT_NO_FATAL_FAILURE(operate({"install", "Alpha.yxp", "--overwrite", "all"}));
    ASSERT_NO_FATAL_FAILURE(operate({"install", "Beta.yxp", "--overwrite", "all"}));
    EXPECT_EQ(menus().find("LWMenu_File_Save"), std::string::npos);
  }
  // Reads the host's menus file fresh on each call.
  std::string menus() const { return readFile(hostFile("Menus/Menus.xml")); }
};

TEST_F(EndToEndSharedPlace, RemovedInEitherOrderTheHostsMenusComeBackExactly) {
  // Both orders run on the same machine; the first pass ends with both removed and the file equal
  // to kMenus, so the second pass starts again from the host's own file.
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{"Alpha", "Beta"}, std::vector<std::string>{"Beta", "Alpha"}}) {
    SCOPED_TRACE(order.front() + " first");
    ASSERT_NO_FATAL_FAILURE(InstallBoth());
    // Once the first is removed, the other still holds its item and keeps Save out.
    ASSERT_NO_FATAL_FAILURE(operate({"remove", order.front()}));
    // The other one still takes the host's item out.
    EXPECT_EQ(menus().find("LWMenu_File_Save"), std::string::npos) << menus();
    EXPECT_NE(menus().find(order.back() + "_Item"), std::string::npos) << menus();
    ASSERT_NO_FATAL_FAILURE(operate({"remove", order.back()}));
    // Only when both are gone does the file equal the host's bytes.
    EXPECT_EQ(menus(), kMenus);
  }
}

// Save stays out while either extension is enabled and comes back only with both disabled; after
// Alpha is removed, the still-enabled Beta keeps it out until its own removal.
TEST_F(EndToEndSharedPlace, DisabledAndEnabledBetweenTheItemStaysOutUntilBothAreGone) {
  ASSERT_NO_FATAL_FAILURE(InstallBoth());
  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Alpha"}));
  EXPECT_EQ(menus().find("LWMenu_File_Save"), std::string::npos) << menus();
  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Beta"}));
  EXPECT_NE(menus().find("LWMenu_File_Save"), std::string::npos) << menus();
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Alpha"}));
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Beta"}));
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Alpha"}));
  EXPECT_EQ(menus().find("LWMenu_File_Save"), std::string::npos) << menus();
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Beta"}));
  EXPECT_EQ(menus(), kMenus);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

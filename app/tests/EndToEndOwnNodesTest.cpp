// From a shell, each operation in a process of its own: an extension's
// removal, disable and enable take out and put back only the nodes its own
// changes put in, never the host's or another extension's node of the same
// id; and the host's own XML around and inside a changed node (a CDATA
// section, a comment on the line of a removed node, nodes that share a
// line) stays as the host wrote it, so that every host file comes back
// byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::readFile;

// A description whose configuration changes are changes.
std::string Description(const std::string& name, const std::string& changes) {
  // The description's one file entry copies Commands/<name>.htm, the same path under which Package
  // adds the page, and the changes go inside the configuration-changes element as given, so their
  // tabs and line ends reach the description unchanged.
  return endtoend::LoomwrightDescription(
      name,
      "\t\t<file source=\"Commands/" + name + ".htm\" destination=\"$loomwright/Commands\" />\n",
      "\t<configuration-changes>\n" + changes + "\t</configuration-changes>\n");
}

// The host's menus file has CRLF line ends, a CDATA section inside the File menu, a comment on the
// same line as the Close item, and the two Edit items on one line. The third test expects each of
// these back exactly, and the person-edit test compares the final file to this whole string.
constexpr char kMenus[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<menus xmlns:QQString=\"ns\">\r\n"
    "  <menubar name=\"Main\" id=\"LWMainMenu\">\r\n"
    "    <menu name=\"_File\" id=\"LWMenu_File\"><![CDATA[the host's <notes> & more]]>\r\n"
    "      <menuitem name=\"_Save\" key=\"Cmd+S\" command=\"lw.save()\" "
    "id=\"LWMenu_File_Save\"/>\r\n"
    "      <menuitem name=\"_Close\" id=\"LWMenu_File_Close\"/><!--close-->\r\n"
    "    </menu>\r\n"
    "    <menu name=\"_Edit\" id=\"LWMenu_Edit\">\r\n"
    "      <menuitem name=\"_Undo\" id=\"LWMenu_Edit_Undo\"/><menuitem name=\"_Redo\" "
    "id=\"LWMenu_Edit_Redo\"/>\r\n"
    "    </menu>\r\n"
    "  </menubar>\r\n"
    "</menus>\r\n";

// The host's insert bar: one category of its own.
constexpr char kFormsInsertbar[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<insertbar>\n"
    "  <category id=\"LW_Insertbar_Forms\" folder=\"Forms\">\n"
    "    <button id=\"LW_Form\"/>\n"
    "  </category>\n"
    "</insertbar>\n";

// The host's toolbars use LF line ends, a CDATA section with inner spaces, and two buttons on one
// line followed by a space and a comment. Rows whose host is null in the last test also use this
// text.
constexpr char kToolbars[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<toolbarset>\n"
    "  <toolbar label=\"Standard\" id=\"LW_Standard\"><![CDATA[ keep  this ]]>\n"
    "    <button id=\"LW_New\"/><button id=\"LW_Open\"/> <!--open-->\n"
    "  </toolbar>\n"
    "</toolbarset>\n";

// Each test gets a fresh machine from SetUp and the same two host files in both folders. Every
// helper works on that machine, and host() and expectSame compare snapshots of both host folders
// by position.
class EndToEndOwnNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A build without that command skips every test in the fixture instead of failing it.
    if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
      GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
    // The machine is created only after the skip check, so a skipped test never builds one.
    machine = std::make_unique<endtoend::Machine>();
    // A listing must exit with 0 before any host file is written; otherwise setup fails here with
    // the program's error output.
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    // Both files go into the application's folder and the user's. Tests that need other host
    // content overwrite them afterwards with PutHostFile.
    PutHostFile("Menus/Menus.xml", kMenus);
    PutHostFile("Toolbars/toolbars.xml", kToolbars);
  }

  void Package(const std::string& name, const std::string& changes) {
    // The archive lands in the machine's work folder as <name>.yxp, the name the tests later pass
    // to install.
    testsupport::SignedPackageBuilder()
        .add(name + ".kxi", Description(name, changes))
        .add("Commands/" + name + ".htm", "the extension's page")
        .writeZip(machine->work() + "/" + name + ".yxp");
  }

  // Writes bytes as the host's file at relative below Configuration, in the
  // application's folder and in the user's.
  void PutHostFile(const std::string& relative, const std::string& bytes) const {
    // Both folders get the same bytes, so before any operation the two copies are equal. edited
    // and editedPath rely on this to tell an edited copy apart.
    for (const std::string& folder : {appFolder(), userFolder()})
      testsupport::writeFile(folder + "/Configuration/" + relative, bytes);
  }
  // The path is passed through the machine's posix mapping, as every host path here is.
  std::string appFolder() const { return machine->posix("Applications/Vesko Loomwright Marlin"); }
  std::string userFolder() const {
    // The user folder lies under the machine's home, so host() snapshots its parent to cover its
    // siblings too.
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US");
  }
  // The host's folders, without the store.
  std::vector<testsupport::TreeSnapshot> host() const {
    // The order is fixed: index 0 is the application's folder and index 1 is the user folder's
    // parent without PXStore. expectSame pairs snapshots by this index.
    return {testsupport::TreeSnapshot::take(appFolder()),
            testsupport::TreeSnapshot::take(fs::path(userFolder()).parent_path().string(),
                                            {"PXStore"})};
  }
  static void expectSame(const std::vector<testsupport::TreeSnapshot>& expected,
                         const std::vector<testsupport::TreeSnapshot>& actual) {
    // If the counts differ, this fatal check ends only expectSame, and the test goes on to its
    // next step.
    ASSERT_EQ(expected.size(), actual.size());
    // Each pair is compared separately, so a failure names the folder by its index: 0 for the
    // application's, 1 for the user's.
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(expected[i], actual[i])) << "host folder " << i;
  }
  void operate(const std::vector<std::string>& arguments) const {
    const platform::SpawnResult done = machine->run(arguments);
    // A nonzero exit is fatal inside this helper only. Callers wrap it in ASSERT_NO_FATAL_FAILURE
    // so that the test stops at the failed operation and later snapshots aren't compared.
    ASSERT_EQ(done.exitCode, 0) << done.output << done.errorOutput;
  }
  // The edited copy of a host file: whichever of the two changed.
  std::string edited(const std::string& relative) const {
    // The user's copy is read first and compared with the application's copy.
    const std::string user = readFile(userFolder() + "/Configuration/" + relative);
    // When the two copies differ, the user's copy is returned. When they are equal, the
    // application's bytes are returned, and they are the same as the user's.
    return user != readFile(appFolder() + "/Configuration/" + relative)
               ? user
               : readFile(appFolder() + "/Configuration/" + relative);
  }

  // The copy of a host file that an operation changed: the user's once it
  // differs from the application's.
  std::string editedPath(const std::string& relative) const {
    const std::string user = userFolder() + "/Configuration/" + relative;
    // The same rule as edited, but it returns the path, so a test can rewrite the file that the
    // next operation will read.
    return readFile(user) != readFile(appFolder() + "/Configuration/" + relative)
               ? user
               : appFolder() + "/Configuration/" + relative;
  }

  // Created in SetUp and owned by the fixture. Every helper dereferences it.
  std::unique_ptr<endtoend::Machine> machine;
};

// The extension appends an item to the Edit menu with the id of the host's Save item in the File
// menu. Install must add it beside the host's item, and every disable and removal must take out
// only the extension's item.
TEST_F(EndToEndOwnNodes, AnItemWithTheIdOfTheHostsItemGoesAloneAndTheHostsStays) {
  Package("Clash",
          "\t\t<menu-insert appendTo=\"LWMenu_Edit\">\n"
          "\t\t\t<menuitem id=\"LWMenu_File_Save\" name=\"My Save\" command=\"my.save()\" />\n"
          "\t\t</menu-insert>\n");
  // This is taken after Package, and every later disable or removal must return both host folders
  // to exactly this state.
  const auto before = host();
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Clash.yxp", "--overwrite", "all"}));
  const auto installed = host();
  const std::string menus = edited("Menus/Menus.xml");
  // The search runs from the command attribute across to the id, in the host's order, so it
  // matches only the host's Save item. A match shows that the host's item survived install
  // untouched.
  EXPECT_NE(menus.find("command=\"lw.save()\" id=\"LWMenu_File_Save\"/>"), std::string::npos)
      << menus;
  // The extension's node keeps its description's attribute order, id first, so this search matches
  // only the extension's item.
  EXPECT_NE(menus.find("<menuitem id=\"LWMenu_File_Save\" name=\"My Save\""), std::string::npos)
      << menus;

  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Clash"}));
  // Disabling must leave both folders byte for byte as before install, with the host's Save item
  // in place.
  expectSame(before, host());
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Clash"}));
  // Enabling must reproduce the installed state exactly, not just an equivalent one.
  expectSame(installed, host());
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Clash"}));
  expectSame(before, host());
}

// Both extensions add an item with the id Item1, First's to File and Second's to Edit. Each stage
// is snapshotted, so taking Second out can be checked against the state with First alone.
TEST_F(EndToEndOwnNodes, TwoExtensionsItemsOfOneIdEachGoWithTheirOwnExtension) {
  Package("First",
          "\t\t<menu-insert appendTo=\"LWMenu_File\">\n"
          "\t\t\t<menuitem id=\"Item1\" name=\"First's\" file=\"Commands/First.htm\" />\n"
          "\t\t</menu-insert>\n");
  Package("Second",
          "\t\t<menu-insert appendTo=\"LWMenu_Edit\">\n"
          "\t\t\t<menuitem id=\"Item1\" name=\"Second's\" file=\"Commands/Second.htm\" />\n"
          "\t\t</menu-insert>\n");
  const auto before = host();
  ASSERT_NO_FATAL_FAILURE(operate({"install", "First.yxp", "--overwrite", "all"}));
  // This is the expected state after Second goes, whether by disable or by removal.
  const auto withFirst = host();
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Second.yxp", "--overwrite", "all"}));
  const auto withBoth = host();

  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Second"}));
  // Disabling Second must take out only Second's Item1, even though First's has the same id.
  expectSame(withFirst, host());
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Second"}));
  expectSame(withBoth, host());
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Second"}));
  expectSame(withFirst, host());
  const std::string menus = edited("Menus/Menus.xml");
  // First's item must still be there after Second's removal, and Second's must be gone. The names
  // are unique, so they tell the two apart.
  EXPECT_NE(menus.find("name=\"First's\""), std::string::npos) << menus;
  EXPECT_EQ(menus.find("name=\"Second's\""), std::string::npos) << menus;
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "First"}));
  // Removing the last extension returns both folders to the state before either install.
  expectSame(before, host());
}

// The extension inserts items, removes host items from the same lines as other host XML, and does
// both in the toolbars. The test rebuilds each expected file from the host's text by string edits
// and compares it with the installed file.
TEST_F(EndToEndOwnNodes, TheHostsXmlAroundAChangedNodeStaysAsTheHostWroteIt) {
  Package("Forms",
          "\t\t<menu-insert appendTo=\"LWMenu_File\">\n"
          "\t\t\t<menuitem id=\"Forms_Item\" name=\"Mine\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-remove id=\"LWMenu_File_Close\" />\n"
          "\t\t<menu-insert insertAfter=\"LWMenu_Edit_Undo\">\n"
          "\t\t\t<menuitem id=\"Forms_Next\" name=\"Next\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<toolbar-changes>\n"
          "\t\t\t<toolbar-item-insert insertAfter=\"LW_New\">\n"
          "\t\t\t\t<button id=\"Forms_Button\" />\n"
          "\t\t\t</toolbar-item-insert>\n"
          "\t\t\t<toolbar-item-remove id=\"LW_Open\" />\n"
          "\t\t</toolbar-changes>\n");
  const auto before = host();
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Forms.yxp", "--overwrite", "all"}));
  // After install, the edited files are first checked against the expected text below. Then this
  // snapshot is the target for enable.
  const auto installed = host();

  // Only what the changes did differs.
  const auto cut = [](std::string& text, const std::string& part) {
    // A fatal check inside the lambda ends only the lambda, and the later EXPECT_EQ on the file
    // then fails as well.
    const size_t at = text.find(part);
    ASSERT_NE(at, std::string::npos) << part;
    // Only the first match is erased, so the part must be unique in the text.
    text.erase(at, part.size());
  };
  const auto after = [](std::string& text, const std::string& anchor, const std::string& part) {
    const size_t at = text.find(anchor);
    ASSERT_NE(at, std::string::npos) << anchor;
    // The part goes right after the first match of the anchor, on the same line, with no added
    // whitespace.
    text.insert(at + anchor.size(), part);
  };
  std::string menus = kMenus;
  // Only the Close element goes. Its trailing comment and the line's CRLF stay where the host put
  // them.
  cut(menus, "<menuitem name=\"_Close\" id=\"LWMenu_File_Close\"/>");
  // The appended item follows the last thing in the File menu, the comment, on the same line. That
  // line becomes `      <!--close--><menuitem id="Forms_Item" name="Mine"/>` followed by CRLF,
  // with the attributes in description order and no space before `/>`.
  after(menus, "<!--close-->", "<menuitem id=\"Forms_Item\" name=\"Mine\"/>");
  // The insertAfter item lands between Undo and Redo on their shared line.
  after(menus, "id=\"LWMenu_Edit_Undo\"/>", "<menuitem id=\"Forms_Next\" name=\"Next\"/>");
  // The CDATA section and the host's Save item must come through unchanged as well, since the
  // whole file is compared.
  EXPECT_EQ(edited("Menus/Menus.xml"), menus);
  std::string toolbars = kToolbars;
  // After this cut the line reads `    <button id="LW_New"/> <!--open-->`, keeping the space and
  // comment.
  cut(toolbars, "<button id=\"LW_Open\"/>");
  // The inserted button follows LW_New directly, giving `<button id="LW_New"/><button
  // id="Forms_Button"/> <!--open-->`. The CDATA's inner spaces stay as they were.
  after(toolbars, "<button id=\"LW_New\"/>", "<button id=\"Forms_Button\"/>");
  EXPECT_EQ(edited("Toolbars/toolbars.xml"), toolbars);

  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Forms"}));
  // Disabling must undo the inserts and restore the removed items in their original places, so
  // both folders match the state before install.
  expectSame(before, host());
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Forms"}));
  expectSame(installed, host());
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Forms"}));
  expectSame(before, host());
}

// One extension puts its items into the host's containers (a menu, a
// submenu, a toolbar, an insert-bar category, a shortcut list) and its own
// menu under Edit; another, installed next, takes the host's own items out
// of each of them and puts its items into the same menu of its own (merged
// into one). Whichever goes first, by a removal or a disable, every host
// file comes back byte for byte and mode for mode.
TEST_F(EndToEndOwnNodes, HostContainersAnotherEmptiedComeBackInEitherOrder) {
  // This host file has a submenu inside Edit, a Help menu holding a comment and a separator
  // between its items, and a shortcut list. Every one of these containers will be emptied of host
  // items by Quoted.
  const std::string menus =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<menus xmlns:QQString=\"ns\">\r\n"
      "  <menubar name=\"Main\" id=\"LWMainMenu\">\r\n"
      "    <menu name=\"_Edit\" id=\"LWMenu_Edit\">\r\n"
      "      <menuitem name=\"_Undo\" id=\"LWMenu_Edit_Undo\"/>\r\n"
      "      <menu name=\"_Find\" id=\"LWMenu_Edit_Find\">\r\n"
      "        <menuitem name=\"Find _Next\" id=\"LWMenu_Find_Next\"/>\r\n"
      "        <menuitem name=\"Find _All\" id=\"LWMenu_Find_All\"/>\r\n"
      "      </menu>\r\n"
      "    </menu>\r\n"
      "    <menu name=\"_Help\" id=\"LWMenu_Help\">\r\n"
      "      <menuitem name=\"Contents\" id=\"LWMenu_Help_Contents\"/>\r\n"
      "      <!-- the host's links -->\r\n"
      "      <menuitem name=\"Support\" id=\"LWMenu_Help_Support\"/>\r\n"
      "      <separator/>\r\n"
      "      <menuitem name=\"About\" id=\"LWMenu_Help_About\"/>\r\n"
      "    </menu>\r\n"
      "  </menubar>\r\n"
      "  <shortcutlist id=\"LWKeys_Main\">\r\n"
      "    <shortcut id=\"LWKey_Save\" key=\"Cmd+S\" command=\"lw.save()\"/>\r\n"
      "  </shortcutlist>\r\n"
      "</menus>\r\n";
  // Here each button has a line of its own, unlike the fixture's toolbars.
  const std::string toolbars =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<toolbarset>\n"
      "  <toolbar label=\"Standard\" id=\"LW_Standard\">\n"
      "    <button id=\"LW_New\"/>\n"
      "    <button id=\"LW_Open\"/>\n"
      "  </toolbar>\n"
      "</toolbarset>\n";
  PutHostFile("Menus/Menus.xml", menus);
  PutHostFile("Toolbars/toolbars.xml", toolbars);
  // The insert bar is written after SetUp and before `before` is taken, so both snapshots include
  // it.
  PutHostFile("Objects/insertbar.xml", kFormsInsertbar);
  // Each one's menu of its own under Edit, with its item and a separator.
  const auto shared = [](const std::string& name) {
    // Each extension inserts a menu with id Shared under Edit and then appends its own item and
    // separator into Shared. The second install therefore meets a Shared menu that is already
    // there.
    return "\t\t<menu-insert appendTo=\"LWMenu_Edit\">\n"
           "\t\t\t<menu id=\"Shared\" name=\"Shared\" />\n"
           "\t\t</menu-insert>\n"
           "\t\t<menu-insert appendTo=\"Shared\">\n"
           "\t\t\t<menuitem id=\"" +
           name + "_Item\" name=\"" + name +
           "\" />\n"
           "\t\t\t<separator id=\"" +
           name +
           "_Separator\" />\n"
           "\t\t</menu-insert>\n";
  };
  // Mix adds an item to each host container: Help, the Find submenu after its last item, the main
  // shortcut list, the Standard toolbar and the Forms category.
  Package("Mix", shared("Mix") +
                     "\t\t<menu-insert appendTo=\"LWMenu_Help\">\n"
                     "\t\t\t<menuitem id=\"Mix_Help\" name=\"Mix Help\" />\n"
                     "\t\t</menu-insert>\n"
                     "\t\t<menu-insert insertAfter=\"LWMenu_Find_All\">\n"
                     "\t\t\t<menuitem id=\"Mix_Find\" name=\"Mix Find\" />\n"
                     "\t\t</menu-insert>\n"
                     "\t\t<shortcut-insert listId=\"LWKeys_Main\">\n"
                     "\t\t\t<shortcut id=\"Mix_Key\" key=\"Cmd+M\" command=\"mix()\" />\n"
                     "\t\t</shortcut-insert>\n"
                     "\t\t<toolbar-changes>\n"
                     "\t\t\t<toolbar-item-insert appendTo=\"LW_Standard\">\n"
                     "\t\t\t\t<button id=\"Mix_Button\" />\n"
                     "\t\t\t</toolbar-item-insert>\n"
                     "\t\t</toolbar-changes>\n"
                     "\t\t<insertbar-changes>\n"
                     "\t\t\t<insertbar-item-insert appendTo=\"LW_Insertbar_Forms\">\n"
                     "\t\t\t\t<button id=\"Mix_Object\" />\n"
                     "\t\t\t</insertbar-item-insert>\n"
                     "\t\t</insertbar-changes>\n");
  // Quoted removes every host item in those containers: Help's three items, both Find items, the
  // Save shortcut, both toolbar buttons and the Form button. Mix's additions are then all that
  // remains in them, apart from Help's comment and separator.
  Package("Quoted", shared("Quoted") +
                        "\t\t<menu-remove id=\"LWMenu_Help_Contents\" />\n"
                        "\t\t<menu-remove id=\"LWMenu_Help_Support\" />\n"
                        "\t\t<menu-remove id=\"LWMenu_Help_About\" />\n"
                        "\t\t<menu-remove id=\"LWMenu_Find_Next\" />\n"
                        "\t\t<menu-remove id=\"LWMenu_Find_All\" />\n"
                        "\t\t<shortcut-remove id=\"LWKey_Save\" />\n"
                        "\t\t<toolbar-changes>\n"
                        "\t\t\t<toolbar-item-remove id=\"LW_New\" />\n"
                        "\t\t\t<toolbar-item-remove id=\"LW_Open\" />\n"
                        "\t\t</toolbar-changes>\n"
                        "\t\t<insertbar-changes>\n"
                        "\t\t\t<insertbar-item-remove id=\"LW_Form\" />\n"
                        "\t\t</insertbar-changes>\n");
  // Taken once, outside the loop. Each pass must end in this state, so the second pass starts from
  // the same host files as the first.
  const auto before = host();
  // In the first pass Mix is removed before Quoted. In the second pass Quoted is removed first,
  // and disable and enable are also exercised.
  for (const bool mixFirst : {true, false}) {
    SCOPED_TRACE(mixFirst ? "the one that put its items in goes first"
                          : "the one that took the host's items out goes first");
    ASSERT_NO_FATAL_FAILURE(operate({"install", "Mix.yxp", "--overwrite", "all"}));
    ASSERT_NO_FATAL_FAILURE(operate({"install", "Quoted.yxp", "--overwrite", "all"}));
    const std::string both = edited("Menus/Menus.xml");
    // Quoted's removals must have taken effect on top of Mix's install.
    EXPECT_EQ(both.find("LWMenu_Help_About"), std::string::npos) << both;
    // Quoted's item must be present under the Shared menu that Mix inserted first.
    EXPECT_NE(both.find("Quoted_Item"), std::string::npos) << both;
    // Taken per pass, as the target for the enables in the second pass.
    const auto installed = host();
    const std::string first = mixFirst ? "Mix" : "Quoted";
    const std::string second = mixFirst ? "Quoted" : "Mix";
    // Only in the second pass: Quoted is disabled, then Mix. The folders must be back at `before`
    // before the enables run.
    if (!mixFirst) {
      ASSERT_NO_FATAL_FAILURE(operate({"disable", first}));
      ASSERT_NO_FATAL_FAILURE(operate({"disable", second}));
      expectSame(before, host());
      // The enables follow install order, Mix then Quoted, and must reproduce that pass's
      // installed snapshot exactly.
      ASSERT_NO_FATAL_FAILURE(operate({"enable", "Mix"}));
      ASSERT_NO_FATAL_FAILURE(operate({"enable", "Quoted"}));
      expectSame(installed, host());
    }
    // The removals use the pass's order, and the host files must come back exactly.
    ASSERT_NO_FATAL_FAILURE(operate({"remove", first}));
    ASSERT_NO_FATAL_FAILURE(operate({"remove", second}));
    expectSame(before, host());
  }
}

// Alpha makes a container of every kind an insert makes (a menu, a
// submenu, a menubar, a shortcut list, a toolbar, an insert-bar category,
// and the fallback toolbar, category and last-resort menu its inserts with
// a missing place go to); Beta, installed next, puts its items into each
// by naming it, or an item of Alpha's in it, as its place. Alpha's removal
// leaves them to Beta's items, and Beta's takes them out; so do the
// disables, and the enables put both back.
TEST_F(EndToEndOwnNodes, AnotherExtensionsContainersGoWithTheLastThatStandsOnThem) {
  // The last-resort menu goes before Help.
  const std::string menus =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<menus xmlns:QQString=\"ns\">\r\n"
      "  <menubar name=\"Main\" id=\"LWMainMenu\">\r\n"
      "    <menu name=\"_Edit\" id=\"LWMenu_Edit\">\r\n"
      "      <menuitem name=\"_Undo\" id=\"LWMenu_Edit_Undo\"/>\r\n"
      "    </menu>\r\n"
      "    <menu name=\"_Help\" id=\"LWMenu_Help\">\r\n"
      "      <menuitem name=\"About\" id=\"LWMenu_Help_About\"/>\r\n"
      "    </menu>\r\n"
      "  </menubar>\r\n"
      "</menus>\r\n";
  // This replaces the fixture's menus. The toolbars stay as the fixture's kToolbars, and they have
  // no Miscellaneous_Toolbar.
  PutHostFile("Menus/Menus.xml", menus);
  PutHostFile("Objects/insertbar.xml", kFormsInsertbar);
  // The empty Objects/Common folders exist in both locations before `before` is taken, so every
  // later comparison expects them to still be there.
  for (const std::string& folder : {appFolder(), userFolder()})
    fs::create_directories(folder + "/Configuration/Objects/Common");
  // Alpha makes a container of each kind. A menu goes under the main bar, a submenu under Edit,
  // and a menubar, shortcut list, toolbar and category come from inserts that name no place. It
  // also has three inserts whose places, LWMenu_No_Such, No_Such_Toolbar and No_Such_Category,
  // exist in no file.
  Package("Alpha",
          "\t\t<menu-insert appendTo=\"LWMainMenu\">\n"
          "\t\t\t<menu id=\"Alpha_Menu\" name=\"Alpha\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-insert appendTo=\"Alpha_Menu\">\n"
          "\t\t\t<menuitem id=\"Alpha_Item\" name=\"Alpha's\" file=\"Commands/Alpha.htm\" />\n"
          "\t\t\t<separator id=\"Alpha_Separator\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-insert appendTo=\"LWMenu_Edit\">\n"
          "\t\t\t<menu id=\"Alpha_Submenu\" name=\"Alpha More\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-insert appendTo=\"Alpha_Submenu\">\n"
          "\t\t\t<menuitem id=\"Alpha_More\" name=\"Alpha's more\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-insert>\n"
          "\t\t\t<menubar id=\"Alpha_Bar\" name=\"Alpha Bar\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-insert appendTo=\"Alpha_Bar\">\n"
          "\t\t\t<menu id=\"Alpha_Bar_Menu\" name=\"Alpha\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-insert insertAfter=\"LWMenu_No_Such\">\n"
          "\t\t\t<menuitem id=\"Alpha_Lost\" name=\"Alpha lost\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<shortcut-insert>\n"
          "\t\t\t<shortcutlist id=\"Alpha_Keys\">\n"
          "\t\t\t\t<shortcut id=\"Alpha_Key\" key=\"Cmd+1\" command=\"alpha()\" />\n"
          "\t\t\t</shortcutlist>\n"
          "\t\t</shortcut-insert>\n"
          "\t\t<toolbar-changes>\n"
          "\t\t\t<toolbar-insert>\n"
          "\t\t\t\t<toolbar id=\"Alpha_Toolbar\" label=\"Alpha\"><button id=\"Alpha_Button\" />"
          "</toolbar>\n"
          "\t\t\t</toolbar-insert>\n"
          "\t\t\t<toolbar-item-insert appendTo=\"No_Such_Toolbar\">\n"
          "\t\t\t\t<button id=\"Alpha_Lost_Button\" />\n"
          "\t\t\t</toolbar-item-insert>\n"
          "\t\t</toolbar-changes>\n"
          "\t\t<insertbar-changes>\n"
          "\t\t\t<insertbar-insert>\n"
          "\t\t\t\t<category id=\"Alpha_Category\" folder=\"Alpha\"><button id=\"Alpha_Object\" />"
          "</category>\n"
          "\t\t\t</insertbar-insert>\n"
          "\t\t\t<insertbar-item-insert appendTo=\"No_Such_Category\">\n"
          "\t\t\t\t<button id=\"Alpha_Lost_Object\" />\n"
          "\t\t\t</insertbar-item-insert>\n"
          "\t\t</insertbar-changes>\n");
  // Beta names an Alpha container as the place for each item, or Alpha_More, an Alpha item, and it
  // uses the same three missing places. After Alpha goes, each of these containers holds only
  // Beta's items.
  Package("Beta",
          "\t\t<menu-insert appendTo=\"Alpha_Menu\">\n"
          "\t\t\t<menuitem id=\"Beta_Item\" name=\"Beta's\" file=\"Commands/Beta.htm\" />\n"
          "\t\t\t<separator id=\"Beta_Separator\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-insert insertAfter=\"Alpha_More\">\n"
          "\t\t\t<menuitem id=\"Beta_More\" name=\"Beta's more\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-insert appendTo=\"Alpha_Bar\">\n"
          "\t\t\t<menu id=\"Beta_Bar_Menu\" name=\"Beta\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<menu-insert insertAfter=\"LWMenu_No_Such\">\n"
          "\t\t\t<menuitem id=\"Beta_Lost\" name=\"Beta lost\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<shortcut-insert listId=\"Alpha_Keys\">\n"
          "\t\t\t<shortcut id=\"Beta_Key\" key=\"Cmd+2\" command=\"beta()\" />\n"
          "\t\t</shortcut-insert>\n"
          "\t\t<toolbar-changes>\n"
          "\t\t\t<toolbar-item-insert appendTo=\"Alpha_Toolbar\">\n"
          "\t\t\t\t<button id=\"Beta_Button\" />\n"
          "\t\t\t</toolbar-item-insert>\n"
          "\t\t\t<toolbar-item-insert appendTo=\"No_Such_Toolbar\">\n"
          "\t\t\t\t<button id=\"Beta_Lost_Button\" />\n"
          "\t\t\t</toolbar-item-insert>\n"
          "\t\t</toolbar-changes>\n"
          "\t\t<insertbar-changes>\n"
          "\t\t\t<insertbar-item-insert appendTo=\"Alpha_Category\">\n"
          "\t\t\t\t<button id=\"Beta_Object\" />\n"
          "\t\t\t</insertbar-item-insert>\n"
          "\t\t\t<insertbar-item-insert appendTo=\"No_Such_Category\">\n"
          "\t\t\t\t<button id=\"Beta_Lost_Object\" />\n"
          "\t\t\t</insertbar-item-insert>\n"
          "\t\t</insertbar-changes>\n");
  const auto before = host();
  // The three edited files are joined, so one find checks for an id in any of them.
  const auto all = [this] {
    return edited("Menus/Menus.xml") + edited("Toolbars/toolbars.xml") +
           edited("Objects/insertbar.xml");
  };

  // Alpha removed first: its containers stay with Beta's items alone in
  // them, and go with Beta.
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Alpha.yxp", "--overwrite", "all"}));
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Beta.yxp", "--overwrite", "all"}));
  const auto installed = host();
  // Beta is still installed, so Alpha's removal must take out Alpha's own items but leave each
  // container that Beta's items stand on.
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Alpha"}));
  const std::string left = all();
  // The quotes stop prefix matches: `Alpha_Bar"` matches only the menubar's id, not
  // Alpha_Bar_Menu, and `Beta_Lost"` matches only the menu item, not Beta_Lost_Button or
  // Beta_Lost_Object. LWMenu_Commands_Misc, Miscellaneous_Toolbar and LW_Insertbar_Common appear
  // in no description and no host file here, yet they must stay.
  for (const char* stays :
       {"Alpha_Menu", "Alpha_Submenu", "Alpha_Bar\"", "Alpha_Keys", "Alpha_Toolbar",
        "Alpha_Category", "LWMenu_Commands_Misc", "Miscellaneous_Toolbar", "LW_Insertbar_Common",
        "Beta_Item", "Beta_More", "Beta_Bar_Menu", "Beta_Lost\"", "Beta_Key", "Beta_Button",
        "Beta_Lost_Button", "Beta_Object", "Beta_Lost_Object"})
    EXPECT_NE(left.find(stays), std::string::npos) << stays << "\n" << left;
  // `Alpha_Key"` leaves Alpha_Keys free to stay. Plain Alpha_Lost also matches Alpha_Lost_Button
  // and Alpha_Lost_Object, so all three lost items must be gone.
  for (const char* gone : {"Alpha_Item", "Alpha_Separator", "Alpha_More", "Alpha_Bar_Menu",
                           "Alpha_Lost", "Alpha_Key\"", "Alpha_Button", "Alpha_Object"})
    EXPECT_EQ(left.find(gone), std::string::npos) << gone << "\n" << left;
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Beta"}));
  // Removing Beta must take out the containers it alone kept, leaving both folders exactly as they
  // were before.
  expectSame(before, host());

  // Disabled in that order, enabled again, and removed in the other.
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Alpha.yxp", "--overwrite", "all"}));
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Beta.yxp", "--overwrite", "all"}));
  // Reinstalling both must reproduce the first installed state byte for byte.
  expectSame(installed, host());
  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Alpha"}));
  // After Alpha is disabled, its toolbar must survive because Beta's button stands in it.
  EXPECT_NE(all().find("Alpha_Toolbar"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Beta"}));
  // Disabling Beta must take out the containers that Alpha's disable left.
  expectSame(before, host());
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Alpha"}));
  // The enables follow install order, so Beta's items find Alpha's containers when they go back
  // in.
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Beta"}));
  expectSame(installed, host());
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Beta"}));
  // The removal order is the reverse of the first round: Beta first, then Alpha.
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Alpha"}));
  expectSame(before, host());
}

// The person renames the extension's item, changes the key of its
// shortcut and puts an item of hers beside them: the extension's item and
// shortcut go with each disable and with the removal, as she changed them,
// and each enable puts them in as she left them; hers stays, and the rest
// of the host's file is the host's own, byte for byte.
TEST_F(EndToEndOwnNodes, ItsOwnItemsGoAsThePersonChangedThemAndComeBackSo) {
  // The item and the shortcut list with its shortcut are both expected to land in the menus file.
  // The test edits them there and then checks that they are gone from it.
  Package("Mix",
          "\t\t<menu-insert appendTo=\"LWMenu_Edit\">\n"
          "\t\t\t<menuitem id=\"MM_One\" name=\"Mix One\" command=\"mix.one()\" />\n"
          "\t\t</menu-insert>\n"
          "\t\t<shortcut-insert>\n"
          "\t\t\t<shortcutlist id=\"MM_Keys\" platform=\"mac\">\n"
          "\t\t\t\t<shortcut key=\"Cmd+1\" command=\"mix.one()\" id=\"MM_Key\" />\n"
          "\t\t\t</shortcutlist>\n"
          "\t\t</shortcut-insert>\n");
  const auto before = host();
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Mix.yxp", "--overwrite", "all"}));
  // The copy that install edited is the one the person changes and the one every later check
  // reads.
  const std::string path = editedPath("Menus/Menus.xml");
  std::string changed = readFile(path);
  // Each replacement hits the first match. The host's only key is Cmd+S, so Cmd+1 can only be the
  // extension's shortcut.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"name=\"Mix One\"", "name=\"Ann renamed Mix One\""},
        {"key=\"Cmd+1\"", "key=\"Cmd+9\""}}) {
    const size_t at = changed.find(from);
    ASSERT_NE(at, std::string::npos) << from << "\n" << changed;
    changed.replace(at, from.size(), to);
  }
  const std::string hers = "<menuitem id=\"Ann_Own\" name=\"Ann's own\"/>";
  // Hers goes right after the `/>` that closes the MM_One element, on the same line and with no
  // whitespace.
  changed.insert(changed.find("/>", changed.find("id=\"MM_One\"")) + 2, hers);
  // Binary mode keeps the CRLF line ends exactly as written.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << changed;

  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Mix"}));
  const std::string without = readFile(path);
  for (const char* gone : {"MM_One", "MM_Key"})
    EXPECT_EQ(without.find(gone), std::string::npos) << gone << "\n" << without;
  EXPECT_NE(without.find(hers), std::string::npos) << without;
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Mix"}));
  // Enabling must put the nodes back with the person's name and key, next to hers, so the file
  // equals her edited text byte for byte.
  EXPECT_EQ(readFile(path), changed);
  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Mix"}));
  // A second disable must give exactly the same text as the first.
  EXPECT_EQ(readFile(path), without);
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Mix"}));
  EXPECT_EQ(readFile(path), changed);
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Mix"}));
  // Removal must leave the same text as a disable.
  EXPECT_EQ(readFile(path), without);

  // Without hers, the file is the host's.
  std::string host = readFile(path);
  const size_t at = host.find(hers);
  ASSERT_NE(at, std::string::npos) << host;
  host.erase(at, hers.size());
  // With hers cut out, the file must equal the host's text exactly. So nothing the extension
  // added, and no whitespace around hers, is left behind.
  EXPECT_EQ(host, kMenus);
  // Writing the host's text back leaves the folders equal to `before`, so the snapshots can be
  // compared.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << host;
  expectSame(before, this->host());
}

// The person changes an attribute of the extension's own toolbar button,
// insert-bar button, document type, tag library, toolbar or insert-bar
// category and puts one of hers beside it: the extension's node goes with each disable and with the
// removal as she changed it, each enable puts it in as she left it, hers
// stays, and at the end every host file is the host's own, byte for byte
// and mode for mode, but for hers.
TEST_F(EndToEndOwnNodes, ItsOwnButtonsEntriesAndBarsGoAsThePersonChangedThemAndComeBackSo) {
  // This host category has a comment on its opening line and an entity in a label. Both must come
  // back as written.
  static constexpr char kInsertbar[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<insertbar>\n"
      "  <category id=\"LW_Insertbar_Common\" folder=\"Common\"><!-- common -->\n"
      "    <button id=\"LW_Hyperlink\" label=\"Link &amp; Anchor\"/>\n"
      "  </category>\n"
      "</insertbar>\n";
  // One row per kind of node. A row gives the file and the host's text, the changes the extension
  // makes, the node's id, an attribute of that node as written and as the person changes it, and
  // the element the person adds.
  struct Row {
    const char* name;
    const char* relative;
    const char* host;  // null: the toolbars the machine has
    const char* changes;
    const char* id;  // of the extension's node
    const char* from;
    const char* to;
    const char* hers;
  };
  // Three rows use nested nodes, Own_Toolbar and Own_Category with children inside them, so the
  // code below must find their closing tags.
  const Row rows[] = {
      {"OwnBar", "Toolbars/toolbars.xml", nullptr,
       "\t\t<toolbar-changes>\n"
       "\t\t\t<toolbar-item-insert appendTo=\"LW_Standard\">\n"
       "\t\t\t\t<button id=\"Own_Button\" label=\"Own Button\" command=\"own()\" />\n"
       "\t\t\t</toolbar-item-insert>\n"
       "\t\t</toolbar-changes>\n",
       "Own_Button", "label=\"Own Button\"", "label=\"Ann renamed Own Button\"",
       "<button id=\"Ann_Button\" label=\"Ann's\"/>"},
      {"OwnObject", "Objects/insertbar.xml", kInsertbar,
       "\t\t<insertbar-changes>\n"
       "\t\t\t<insertbar-item-insert appendTo=\"LW_Insertbar_Common\">\n"
       "\t\t\t\t<button id=\"Own_Object\" label=\"Own Object\" />\n"
       "\t\t\t</insertbar-item-insert>\n"
       "\t\t</insertbar-changes>\n",
       "Own_Object", "label=\"Own Object\"", "label=\"Ann renamed Own Object\"",
       "<button id=\"Ann_Object\" label=\"Ann's\"/>"},
      {"OwnType", "DocumentTypes/QQDocumentTypes.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<documenttypes>\n"
       "\t<documenttype id=\"HTML\" internaltype=\"HTML\" winfileextension=\"htm,html\"/>\n"
       "</documenttypes>\n",
       "\t\t<documenttype-changes>\n"
       "\t\t\t<documenttype-insert>\n"
       "\t\t\t\t<documenttype id=\"Own_Type\" internaltype=\"Text\" winfileextension=\"own\" />\n"
       "\t\t\t</documenttype-insert>\n"
       "\t\t</documenttype-changes>\n",
       "Own_Type", "winfileextension=\"own\"", "winfileextension=\"own,ann\"",
       "<documenttype id=\"Ann_Type\" internaltype=\"Text\" winfileextension=\"ann\"/>"},
      {"OwnTags", "TagLibraries/TagLibraries.vtm",
       "<taglibraries>\n"
       "  <taglibrary id=\"LWTagLibrary_html\" name=\"HTML tags\"/>\n"
       "</taglibraries>\n",
       "\t\t<taglibrary-changes>\n"
       "\t\t\t<taglibrary-insert>\n"
       "\t\t\t\t<taglibrary id=\"Own_Tags\" name=\"Own tags\" />\n"
       "\t\t\t</taglibrary-insert>\n"
       "\t\t</taglibrary-changes>\n",
       "Own_Tags", "name=\"Own tags\"", "name=\"Ann renamed Own tags\"",
       "<taglibrary id=\"Ann_Tags\" name=\"Ann's\"/>"},
      {"OwnToolbar", "Toolbars/toolbars.xml", nullptr,
       "\t\t<toolbar-changes>\n"
       "\t\t\t<toolbar-insert>\n"
       "\t\t\t\t<toolbar id=\"Own_Toolbar\" label=\"Own Toolbar\">\n"
       "\t\t\t\t\t<button id=\"Own_Tool\" command=\"tool()\" />\n"
       "\t\t\t\t</toolbar>\n"
       "\t\t\t</toolbar-insert>\n"
       "\t\t</toolbar-changes>\n",
       "Own_Toolbar", "label=\"Own Toolbar\"", "label=\"Ann renamed Own Toolbar\"",
       "<toolbar id=\"Ann_Toolbar\" label=\"Ann's\"/>"},
      {"OwnCategory", "Objects/insertbar.xml", kInsertbar,
       "\t\t<insertbar-changes>\n"
       "\t\t\t<insertbar-insert>\n"
       "\t\t\t\t<category id=\"Own_Category\" folder=\"Own\" label=\"Own Category\">\n"
       "\t\t\t\t\t<button id=\"Own_In\" label=\"In\" />\n"
       "\t\t\t\t</category>\n"
       "\t\t\t</insertbar-insert>\n"
       "\t\t</insertbar-changes>\n",
       "Own_Category", "label=\"Own Category\"", "label=\"Ann renamed Own Category\"",
       "<category id=\"Ann_Category\" folder=\"Ann\"/>"},
  };
  // All rows share one machine. Each row rewrites its host file and takes its own `before`, and
  // each row must return to that state before the next one starts.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string host = row.host ? row.host : kToolbars;
    PutHostFile(row.relative, host);
    Package(row.name, row.changes);
    const auto before = this->host();
    ASSERT_NO_FATAL_FAILURE(
        operate({"install", std::string(row.name) + ".yxp", "--overwrite", "all"}));
    const std::string path = editedPath(row.relative);
    std::string changed = readFile(path);
    const std::string id = std::string("id=\"") + row.id + "\"";
    const size_t node = changed.find(id);
    ASSERT_NE(node, std::string::npos) << changed;
    // The search starts at the `<` that opens the node holding the id. The from attribute is then
    // found inside that node whether it comes before the id or after it.
    const size_t from = changed.find(row.from, changed.rfind('<', node));
    ASSERT_NE(from, std::string::npos) << changed;
    changed.replace(from, std::string(row.from).size(), row.to);
    // Hers right after the extension's node.
    const size_t open = changed.rfind('<', node) + 1;
    // The tag name runs from just after `<` up to the first space, for example "toolbar" for the
    // Own_Toolbar row.
    const std::string tag = changed.substr(open, changed.find(' ', open) - open);
    // end is the `>` of the node's start tag.
    size_t end = changed.find('>', node);
    ASSERT_NE(end, std::string::npos) << changed;
    // If the start tag isn't self-closing, end moves to the `>` of the first matching close tag.
    // For "toolbar", "</toolbar>" is 10 characters, so a close tag found at p gives p + 7 + 2 = p
    // + 9, which is its `>`.
    if (changed[end - 1] != '/') end = changed.find("</" + tag + ">", end) + tag.size() + 2;
    // Hers is inserted right after the whole node, on the same line.
    changed.insert(end + 1, row.hers);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << changed;

    ASSERT_NO_FATAL_FAILURE(operate({"disable", row.name}));
    const std::string without = readFile(path);
    // The id itself must be gone. For nested rows this means the whole node goes, including the
    // children inside it.
    EXPECT_EQ(without.find(row.id), std::string::npos) << without;
    EXPECT_NE(without.find(row.hers), std::string::npos) << without;
    ASSERT_NO_FATAL_FAILURE(operate({"enable", row.name}));
    // Enabling must restore the node with the person's attribute value, in the same place before
    // hers.
    EXPECT_EQ(readFile(path), changed);
    ASSERT_NO_FATAL_FAILURE(operate({"disable", row.name}));
    EXPECT_EQ(readFile(path), without);
    ASSERT_NO_FATAL_FAILURE(operate({"enable", row.name}));
    EXPECT_EQ(readFile(path), changed);
    ASSERT_NO_FATAL_FAILURE(operate({"remove", row.name}));
    EXPECT_EQ(readFile(path), without);

    // Without hers, and the line she put it on where it held ours, the
    // file is the host's.
    std::string left = readFile(path);
    const size_t at = left.find(row.hers);
    ASSERT_NE(at, std::string::npos) << left;
    left.erase(at, std::string(row.hers).size());
    // The line's start is found by searching back for '\n'. If there were none, the search would
    // give npos and adding 1 would wrap to 0.
    const size_t start = left.rfind('\n', at - 1) + 1;
    const size_t stop = left.find('\n', at);
    // The line is erased, newline included, only if it holds just spaces and tabs. Then the first
    // non-blank character is the '\n' at stop itself. For example, `    \n` goes entirely, but a
    // line that still holds host XML stays.
    if (stop != std::string::npos && left.find_first_not_of(" \t", start) >= stop)
      left.erase(start, stop + 1 - start);
    // The result must equal the host text that was written for this row.
    EXPECT_EQ(left, host);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << left;
    // After the file is written back, both folders must match this row's `before` snapshot.
    expectSame(before, this->host());
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

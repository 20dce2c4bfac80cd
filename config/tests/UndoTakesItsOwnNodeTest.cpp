// An undo takes out (or gives back) the node its own change put in, where
// it put it and as it put it, never a namesake: a node of the host's that
// carries the same id elsewhere, or another extension's. When its own node
// is gone, it takes nothing else. Each step runs with the set as the
// store's copy of the description gives it to a later run.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/CZorbConfigChanges.h"
#include "config/HostNodeMemory.h"
#include "config/tests/ChangeSetApplier.h"
#include "config/tests/ChangeSetReader.h"
#include "config/tests/ConfigTestFiles.h"
#include "config/tests/StoredSetTest.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::ApplyChangeSet;
using configtest::Colon;
using configtest::Operation;
using configtest::PosixPathOf;
using configtest::ReadOne;

// The host menus hold LWMenu_Dup twice in two menus, a "tools" comment in the File menu, and the
// empty menu LWPopup_Tools. These are the namesakes the cases below are aimed at.
const std::string kMenus =
    "<menus xmlns:QQString=\"ns\">\n"
    "<menubar id=\"LWMainMenu\">\n"
    "  <menu id=\"LWMenu_File\" name=\"File\">\n"
    "    <menuitem id=\"LWMenu_File_Save\" name=\"Save\" command=\"lw.save()\"/>\n"
    "    <menuitem id=\"LWMenu_Dup\" name=\"Dup in File\"/>\n"
    "    <!-- tools -->\n"
    "  </menu>\n"
    "  <menu id=\"LWMenu_Edit\" name=\"Edit\">\n"
    "    <menuitem id=\"LWMenu_Edit_Undo\" name=\"Undo\"/>\n"
    "    <menuitem id=\"LWMenu_Dup\" name=\"Dup in Edit\"/>\n"
    "  </menu>\n"
    "</menubar>\n"
    "<menubar id=\"LWContext\">\n"
    "  <menu id=\"LWPopup_Tools\" name=\"Tools\"/>\n"
    "</menubar>\n"
    "<menubar id=\"LWOther\">\n"
    "  <menu id=\"LWPopup_Other\" name=\"Other\">\n"
    "    <menuitem id=\"LWPopup_Other_One\" name=\"One\"/>\n"
    "  </menu>\n"
    "</menubar>\n"
    "<shortcutlist id=\"LWKeys_Main\">\n"
    "  <shortcut id=\"LWKey_Save\" key=\"Cmd+S\" command=\"lw.save()\"/>\n"
    "</shortcutlist>\n"
    "<shortcutlist id=\"LWKeys_Code\">\n"
    "  <shortcut id=\"LWKey_Comment\" key=\"Cmd+/\"/>\n"
    "</shortcutlist>\n"
    "</menus>\n";

// The host format F_Default sits in F_Cur, so an insert of that id into F_Num has a namesake.
const std::string kFormats =
    "<formats id=\"F\" name=\"PHP\">\n"
    "    <menu name=\"Currency\" id=\"F_Cur\">\n"
    "        <format title=\"Default\" id=\"F_Default\" expression=\"a(*#)\" />\n"
    "    </menu>\n"
    "    <menu name=\"Number\" id=\"F_Num\">\n"
    "        <format title=\"Plain\" id=\"F_Plain\" expression=\"b(*#)\" />\n"
    "    </menu>\n"
    "</formats>\n";

// Two toolbars with one button each, giving item inserts two separate places.
const std::string kToolbars =
    "<toolbarset>\n"
    "  <toolbar id=\"T1\" label=\"One\">\n"
    "    <button id=\"B1\"/>\n"
    "  </toolbar>\n"
    "  <toolbar id=\"T2\" label=\"Two\">\n"
    "    <button id=\"B2\"/>\n"
    "  </toolbar>\n"
    "</toolbarset>\n";

// Two categories with one button each, built like the toolbars above, for insert-bar changes.
const std::string kInsertbar =
    "<insertbar>\n"
    "  <category id=\"K1\" folder=\"One\">\n"
    "    <button id=\"I1\"/>\n"
    "  </category>\n"
    "  <category id=\"K2\" folder=\"Two\">\n"
    "    <button id=\"I2\"/>\n"
    "  </category>\n"
    "</insertbar>\n";

// A single host entry with id HTML, which edited nodes can be moved in front of.
const std::string kDocumentTypes =
    "<documenttypes>\n"
    "  <documenttype id=\"HTML\" internaltype=\"HTML\"/>\n"
    "</documenttypes>\n";

// A single host entry with id HTML, which edited nodes can be moved in front of.
const std::string kTagLibraries =
    "<taglibraries>\n"
    "  <taglibrary id=\"HTML\" name=\"HTML tags\"/>\n"
    "</taglibraries>\n";

// Plain tab-separated lines instead of XML, for the FTP-extension inserts.
const std::string kFtpMap = "htm\tLWsp\tTEXT\tASCII\nzip\t????\t????\tBINARY\n";

// A sectioned text file with element and attribute sections, for the source-format inserts.
const std::string kSourceFormat =
    "<?elements>\n<a break=\"1\">\n<p break=\"2\">\n<?attributes>\n<id>\n<?end>\n";

class UndoTakesItsOwnNodeTest : public configtest::StoredSetTest {};

TEST_F(UndoTakesItsOwnNodeTest, AnUndoLeavesTheHostsNodeOfTheSameId) {
  struct Case {
    const char* name;
    // Refers to one of the file-level strings, which outlive the case table.
    const std::string& host;
    const char16_t* description;
  };
  // Each description puts a node whose id, or comment text, the host already has somewhere else.
  // The undo must find the node its own insert placed, not the host's.
  const Case cases[] = {
      {"a menu item with the id of the host's item in another menu", kMenus,
       u"<configuration-changes><menu-insert appendTo=\"LWMenu_Edit\">"
       u"<menuitem id=\"LWMenu_File_Save\" name=\"My Save\" command=\"my.save()\" />"
       u"</menu-insert></configuration-changes>"},
      {"a menu with the id of the host's empty menu in another menubar", kMenus,
       u"<configuration-changes><menu-insert appendTo=\"LWOther\">"
       u"<menu id=\"LWPopup_Tools\" name=\"My Tools\" /></menu-insert></configuration-changes>"},
      {"a menu item merged into the host's item where the host has the id twice", kMenus,
       u"<configuration-changes><menu-insert appendTo=\"LWMenu_Edit\">"
       u"<menuitem id=\"LWMenu_Dup\" name=\"Better Dup\" command=\"my.dup()\" />"
       u"</menu-insert></configuration-changes>"},
      {"a server format with the id of the host's format in another menu", kFormats,
       u"<server-format-changes servermodelfolder=\"PHP\"><menu-insert appendTo=\"F_Num\">"
       u"<format title=\"Mine\" id=\"F_Default\" expression=\"m(*#)\" /></menu-insert>"
       u"</server-format-changes>"},
      {"a comment with the text of the host's comment in another menu", kMenus,
       u"<configuration-changes><menu-insert appendTo=\"LWPopup_Other\">"
       u"<comment>tools</comment></menu-insert></configuration-changes>"},
      {"a shortcut with the id of the host's shortcut in another list", kMenus,
       u"<configuration-changes><shortcut-insert listId=\"LWKeys_Code\">"
       u"<shortcut id=\"LWKey_Save\" key=\"Cmd+Alt+S\" command=\"my.save()\" />"
       u"</shortcut-insert></configuration-changes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ReadOne parses the description into a change set, and a failed read gives null.
    std::unique_ptr<CZorbConfigChanges> set = ReadOne(CString(c.description));
    ASSERT_NE(set, nullptr);
    // The path of the file the set edits, relative to the stored configuration, where the host
    // text is written.
    const std::string relative = PosixPathOf(*set);
    Put(relative, c.host);

    Run(set, Operation::Install);
    const std::string installed = Get(relative);
    // The install must change the file. Otherwise the equalities below would hold without any undo
    // doing work.
    EXPECT_NE(installed, c.host);
    // Disable must give back the host text byte for byte, and Enable must then rebuild the
    // installed text. So the undo has to keep what it needs to redo the change.
    Run(set, Operation::Disable);
    EXPECT_EQ(Get(relative), c.host);
    Run(set, Operation::Enable);
    EXPECT_EQ(Get(relative), installed);
    Run(set, Operation::Remove);
    EXPECT_EQ(Get(relative), c.host);
  }
}

TEST_F(UndoTakesItsOwnNodeTest, AnExtensionsUndoLeavesAnotherExtensionsNodeOfTheSameId) {
  struct Case {
    const char* name;
    const std::string& host;
    const char16_t* first;
    const char16_t* second;
  };
  // Two extensions insert the same id, or the same comment text, at different places in one host
  // file. Running the second one through its steps must never touch the first one's node.
  const Case cases[] = {
      {"menu items in different menus", kMenus,
       u"<configuration-changes><menu-insert appendTo=\"LWMenu_File\">"
       u"<menuitem id=\"Item1\" name=\"A's\" file=\"A/Item1.htm\" /></menu-insert>"
       u"</configuration-changes>",
       u"<configuration-changes><menu-insert appendTo=\"LWMenu_Edit\">"
       u"<menuitem id=\"Item1\" name=\"B's\" file=\"B/Item1.htm\" /></menu-insert>"
       u"</configuration-changes>"},
      {"separators of one owner name in different menus", kMenus,
       u"<configuration-changes><menu-insert insertAfter=\"LWMenu_File_Save\">"
       u"<separator id=\"Ext\" /><menuitem id=\"A1\" name=\"A1\" /></menu-insert>"
       u"</configuration-changes>",
       u"<configuration-changes><menu-insert insertAfter=\"LWMenu_Edit_Undo\">"
       u"<separator id=\"Ext\" /><menuitem id=\"B1\" name=\"B1\" /></menu-insert>"
       u"</configuration-changes>"},
      {"menus in different menubars", kMenus,
       u"<configuration-changes><menu-insert appendTo=\"LWMainMenu\">"
       u"<menu id=\"ExtMenu\" name=\"A's\" /></menu-insert>"
       u"<menu-insert appendTo=\"ExtMenu\"><menuitem id=\"A1\" name=\"A1\" /></menu-insert>"
       u"</configuration-changes>",
       u"<configuration-changes><menu-insert appendTo=\"LWOther\">"
       u"<menu id=\"ExtMenu\" name=\"B's\" /></menu-insert>"
       u"</configuration-changes>"},
      {"server formats in different menus", kFormats,
       u"<server-format-changes servermodelfolder=\"PHP\"><menu-insert appendTo=\"F_Cur\">"
       u"<format title=\"A's\" id=\"Ext_F\" /></menu-insert></server-format-changes>",
       u"<server-format-changes servermodelfolder=\"PHP\"><menu-insert appendTo=\"F_Num\">"
       u"<format title=\"B's\" id=\"Ext_F\" /></menu-insert></server-format-changes>"},
      {"comments of one text in different menus", kMenus,
       u"<configuration-changes><menu-insert appendTo=\"LWMenu_File\">"
       u"<comment>ext</comment><menuitem id=\"A1\" name=\"A1\" /></menu-insert>"
       u"</configuration-changes>",
       u"<configuration-changes><menu-insert appendTo=\"LWMenu_Edit\">"
       u"<comment>ext</comment><menuitem id=\"B1\" name=\"B1\" /></menu-insert>"
       u"</configuration-changes>"},
      {"comments of one text in different shortcut lists", kMenus,
       u"<configuration-changes><shortcut-insert listId=\"LWKeys_Main\">"
       u"<comment>ext keys</comment><shortcut id=\"A_Key\" key=\"F5\" /></shortcut-insert>"
       u"</configuration-changes>",
       u"<configuration-changes><shortcut-insert listId=\"LWKeys_Code\">"
       u"<comment>ext keys</comment><shortcut id=\"B_Key\" key=\"F6\" /></shortcut-insert>"
       u"</configuration-changes>"},
      {"shortcuts in different lists", kMenus,
       u"<configuration-changes><shortcut-insert listId=\"LWKeys_Main\">"
       u"<shortcut id=\"Ext_Key\" key=\"F5\" /></shortcut-insert></configuration-changes>",
       u"<configuration-changes><shortcut-insert listId=\"LWKeys_Code\">"
       u"<shortcut id=\"Ext_Key\" key=\"F6\" /></shortcut-insert></configuration-changes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CZorbConfigChanges> first = ReadOne(CString(c.first));
    std::unique_ptr<CZorbConfigChanges> second = ReadOne(CString(c.second));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both sets edit the same file, so the path of the first serves for both.
    const std::string relative = PosixPathOf(*first);
    Put(relative, c.host);

    Run(first, Operation::Install);
    const std::string withFirst = Get(relative);
    Run(second, Operation::Install);
    const std::string withBoth = Get(relative);
    // The second install must change the file, or the later comparisons prove nothing.
    EXPECT_NE(withBoth, withFirst);
    Run(second, Operation::Disable);
    EXPECT_EQ(Get(relative), withFirst);
    Run(second, Operation::Enable);
    EXPECT_EQ(Get(relative), withBoth);
    Run(second, Operation::Remove);
    EXPECT_EQ(Get(relative), withFirst);
    // The first is removed last, bringing the file back to the host text.
    Run(first, Operation::Remove);
    EXPECT_EQ(Get(relative), c.host);
  }
}

TEST_F(UndoTakesItsOwnNodeTest, AnUndoLeavesTheNodeAnotherExtensionPutInItsPlace) {
  // The second insert of an id replaces the first one's node where it
  // stands; the first one's removal then finds its own node gone and takes
  // nothing.
  struct Case {
    const char* name;
    const std::string& host;
    const char16_t* first;
    const char16_t* second;
  };
  // Covers the toolbar and insert-bar items, document types, tag libraries, FTP map lines and
  // source-format tags. In each of these, a second insert of an id replaces the first one's node
  // in place.
  const Case cases[] = {
      {"toolbar items", kToolbars,
       u"<toolbar-changes><toolbar-item-insert appendTo=\"T1\">"
       u"<button id=\"Item1\" command=\"a()\" /></toolbar-item-insert></toolbar-changes>",
       u"<toolbar-changes><toolbar-item-insert appendTo=\"T2\">"
       u"<button id=\"Item1\" command=\"b()\" /></toolbar-item-insert></toolbar-changes>"},
      {"items of toolbars an insert brings", kToolbars,
       u"<toolbar-changes><toolbar-insert><toolbar id=\"T1\">"
       u"<button id=\"Item1\" command=\"a()\" /></toolbar></toolbar-insert></toolbar-changes>",
       u"<toolbar-changes><toolbar-item-insert appendTo=\"T2\">"
       u"<button id=\"Item1\" command=\"b()\" /></toolbar-item-insert></toolbar-changes>"},
      {"insert-bar items", kInsertbar,
       u"<insertbar-changes><insertbar-item-insert appendTo=\"K1\">"
       u"<button id=\"Item1\" file=\"a.htm\" /></insertbar-item-insert></insertbar-changes>",
       u"<insertbar-changes><insertbar-item-insert appendTo=\"K2\">"
       u"<button id=\"Item1\" file=\"b.htm\" /></insertbar-item-insert></insertbar-changes>"},
      {"items of categories an insert brings", kInsertbar,
       u"<insertbar-changes><insertbar-insert><category id=\"K1\">"
       u"<button id=\"Item1\" file=\"a.htm\" /></category></insertbar-insert></insertbar-changes>",
       u"<insertbar-changes><insertbar-item-insert appendTo=\"K2\">"
       u"<button id=\"Item1\" file=\"b.htm\" /></insertbar-item-insert></insertbar-changes>"},
      {"document types", kDocumentTypes,
       u"<documenttype-changes><documenttype-insert><documenttype id=\"Ext\" "
       u"internaltype=\"A\" /></documenttype-insert></documenttype-changes>",
       u"<documenttype-changes><documenttype-insert><documenttype id=\"Ext\" "
       u"internaltype=\"B\" /></documenttype-insert></documenttype-changes>"},
      {"tag libraries", kTagLibraries,
       u"<taglibrary-changes><taglibrary-insert><taglibrary id=\"Ext\" name=\"A\" />"
       u"</taglibrary-insert></taglibrary-changes>",
       u"<taglibrary-changes><taglibrary-insert><taglibrary id=\"Ext\" name=\"B\" />"
       u"</taglibrary-insert></taglibrary-changes>"},
      {"FTP map lines", kFtpMap,
       u"<FTP-extension-map-changes><FTP-extension-insert extension=\"ext\" "
       u"mac-creator=\"AAAA\" mac-file-type=\"TEXT\" type=\"ASCII\" />"
       u"</FTP-extension-map-changes>",
       u"<FTP-extension-map-changes><FTP-extension-insert extension=\"ext\" "
       u"mac-creator=\"BBBB\" mac-file-type=\"TEXT\" type=\"BINARY\" />"
       u"</FTP-extension-map-changes>"},
      {"source-format element tags", kSourceFormat,
       u"<source-format-changes><element-insert name=\"ext\" break=\"1\" />"
       u"</source-format-changes>",
       u"<source-format-changes><element-insert name=\"ext\" break=\"2\" />"
       u"</source-format-changes>"},
      {"source-format attribute tags", kSourceFormat,
       u"<source-format-changes><attribute-insert name=\"ext\" namecase=\"lower\" />"
       u"</source-format-changes>",
       u"<source-format-changes><attribute-insert name=\"ext\" namecase=\"upper\" />"
       u"</source-format-changes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CZorbConfigChanges> first = ReadOne(CString(c.first));
    std::unique_ptr<CZorbConfigChanges> second = ReadOne(CString(c.second));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string relative = PosixPathOf(*first);
    Put(relative, c.host);

    Run(first, Operation::Install);
    const std::string withFirst = Get(relative);
    Run(second, Operation::Install);
    const std::string withBoth = Get(relative);
    EXPECT_NE(withBoth, withFirst);
    // The first removal finds its node already replaced by the second's, so the file must stay
    // exactly as it was with both installed.
    Run(first, Operation::Remove);
    EXPECT_EQ(Get(relative), withBoth) << "the second's node stays while it is installed";
  }
}

// Where the nodes others stand on are hidden from the undo (as in a
// product's run), the person's edit of the extension's own node is hers:
// she renamed its button, document type or tag library and moved it
// elsewhere. The disable takes it from where she left it, as she left it,
// and the enable puts it back there, between the same neighbours.
TEST_F(UndoTakesItsOwnNodeTest, ItsOwnNodeThePersonChangedAndMovedComesBackWhereSheLeftIt) {
  struct Case {
    const char* name;
    const std::string& host;
    const char16_t* description;
    std::string ours;    // as the install writes it
    std::string before;  // the node hers goes right before
    std::string hers;    // ours as she renamed it
  };
  // For buttons, before is the other container's button, so the renamed node moves into T2 or K2.
  // For document types and tag libraries, it is the start of the host's element, so the node moves
  // in front of the host's entry.
  const Case cases[] = {
      {"a toolbar button into another toolbar", kToolbars,
       u"<toolbar-changes><toolbar-item-insert appendTo=\"T1\">"
       u"<button id=\"Own\" label=\"Own\" /></toolbar-item-insert></toolbar-changes>",
       "<button id=\"Own\" label=\"Own\"/>", "<button id=\"B2\"/>",
       "<button id=\"Own\" label=\"Ann's own\"/>"},
      {"an insert-bar button into another category", kInsertbar,
       u"<insertbar-changes><insertbar-item-insert appendTo=\"K1\">"
       u"<button id=\"Own\" label=\"Own\" /></insertbar-item-insert></insertbar-changes>",
       "<button id=\"Own\" label=\"Own\"/>", "<button id=\"I2\"/>",
       "<button id=\"Own\" label=\"Ann's own\"/>"},
      {"a document type before the host's", kDocumentTypes,
       u"<documenttype-changes><documenttype-insert><documenttype id=\"Own\" "
       u"internaltype=\"A\" /></documenttype-insert></documenttype-changes>",
       "<documenttype id=\"Own\" internaltype=\"A\"/>", "<documenttype id=\"HTML\"",
       "<documenttype id=\"Own\" internaltype=\"Ann\"/>"},
      {"a tag library before the host's", kTagLibraries,
       u"<taglibrary-changes><taglibrary-insert><taglibrary id=\"Own\" name=\"A\" />"
       u"</taglibrary-insert></taglibrary-changes>",
       "<taglibrary id=\"Own\" name=\"A\"/>", "<taglibrary id=\"HTML\"",
       "<taglibrary id=\"Own\" name=\"Ann\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CZorbConfigChanges> set = ReadOne(CString(c.description));
    ASSERT_NE(set, nullptr);
    const std::string relative = PosixPathOf(*set);
    Put(relative, c.host);
    Run(set, Operation::Install);
    std::string edited = Get(relative);
    // The install must have written the node exactly as ours, with the same attributes and
    // self-closing form, or the edit cannot be simulated.
    const size_t at = edited.find(c.ours);
    ASSERT_NE(at, std::string::npos) << edited;
    // For the toolbar case, the button labelled "Own" is cut from T1, and its renamed version is
    // placed right before B2 in T2.
    edited.erase(at, c.ours.size());
    const size_t before = edited.find(c.before);
    ASSERT_NE(before, std::string::npos) << edited;
    edited.insert(before, c.hers);
    Put(relative, edited);
    // Declared after the edited file is saved and held until the case ends, so every disable,
    // enable and remove below runs while it exists.
    const hostnode::OwnEditsKnown known;

    // Two rounds show the enable leaves the undo data in a form the next disable can use again.
    for (int round = 0; round < 2; ++round) {
      Run(set, Operation::Disable);
      const std::string without = Get(relative);
      // The quoted "Own" matches the node's id whatever its label, so any copy of the node left
      // behind would show up here.
      EXPECT_EQ(without.find("\"Own\""), std::string::npos) << without;
      Run(set, Operation::Enable);
      // The enable must give back the edited text exactly: the renamed node in its new place, not
      // the installed one back in the first container.
      EXPECT_EQ(Get(relative), edited);
    }
    Run(set, Operation::Remove);
    // The removal also takes the node from where the person left it.
    EXPECT_EQ(Get(relative).find("\"Own\""), std::string::npos) << Get(relative);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

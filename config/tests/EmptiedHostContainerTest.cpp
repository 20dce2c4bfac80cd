// One extension puts an item into a container of the host's (a menu, a
// submenu, a menubar, a toolbar, an insert-bar category, a shortcut list);
// another, installed next, takes the container's own items out. Whichever
// goes first, by a removal or a disable, the container stays for the other
// one's undo, and once both are gone the host's file is byte for byte what
// it was. Each step runs with the sets as the store's copies of the
// descriptions give them to a later run.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/CZorbConfigChanges.h"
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

const std::string kMenus =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<menus xmlns:QQString=\"ns\">\r\n"
    "  <menubar name=\"Main\" id=\"LWMainMenu\">\r\n"
    "    <menu name=\"_Edit\" id=\"LWMenu_Edit\">\r\n"
    "      <menuitem name=\"_Undo\" id=\"LWMenu_Edit_Undo\"/>\r\n"
    "      <menu name=\"_Find\" id=\"LWMenu_Edit_Find\">\r\n"
    "        <menuitem name=\"Find _Next\" id=\"LWMenu_Find_Next\"/>\r\n"
    "        <separator/>\r\n"
    "        <menuitem name=\"Find _All\" id=\"LWMenu_Find_All\"/>\r\n"
    "      </menu>\r\n"
    "    </menu>\r\n"
    "    <menu name=\"_Commands\" id=\"LWMenu_Commands\">\r\n"
    "      <menu name=\"Misc\" id=\"LWMenu_Commands_Misc\">\r\n"
    "        <menuitem name=\"Host's Misc\" id=\"LWMenu_Misc_Host\"/>\r\n"
    "      </menu>\r\n"
    "    </menu>\r\n"
    "    <menu name=\"_Help\" id=\"LWMenu_Help\">\r\n"
    "      <menuitem name=\"Contents\" id=\"LWMenu_Help_Contents\" command=\"help()\"/>\r\n"
    "      <!-- the host's links -->\r\n"
    "      <menuitem name=\"Support\" id=\"LWMenu_Help_Support\"/>\r\n"
    "      <separator/>\r\n"
    "      <menuitem name=\"About\" id=\"LWMenu_Help_About\"/>\r\n"
    "    </menu>\r\n"
    "  </menubar>\r\n"
    "  <menubar name=\"Tools\" id=\"LWToolsMenu\">\r\n"
    "    <menu name=\"Tools\" id=\"LWPopup_Tools\">\r\n"
    "      <menuitem name=\"Run\" id=\"LWPopup_Tools_Run\"/>\r\n"
    "    </menu>\r\n"
    "  </menubar>\r\n"
    "  <shortcutlist id=\"LWKeys_Main\">\r\n"
    "    <shortcut id=\"LWKey_Save\" key=\"Cmd+S\" command=\"lw.save()\"/>\r\n"
    "    <shortcut id=\"LWKey_Open\" key=\"Cmd+O\" command=\"lw.open()\"/>\r\n"
    "  </shortcutlist>\r\n"
    "</menus>\r\n";

const std::string kToolbars =
    "<?xml version=\"1.0\"?>\n"
    "<toolbarset>\n"
    "  <toolbar id=\"LW_Standard\" label=\"Standard\">\n"
    "    <button id=\"LW_New\"/>\n"
    "    <button id=\"LW_Open\"/>\n"
    "  </toolbar>\n"
    "  <toolbar id=\"Miscellaneous_Toolbar\" label=\"Host's\">\n"
    "    <button id=\"LW_Misc\"/>\n"
    "  </toolbar>\n"
    "</toolbarset>\n";

const std::string kInsertbar =
    "<?xml version=\"1.0\"?>\n"
    "<insertbar>\n"
    "  <category id=\"LW_Insertbar_Forms\" folder=\"Forms\">\n"
    "    <button id=\"LW_Form\"/>\n"
    "    <button id=\"LW_Field\"/>\n"
    "  </category>\n"
    "  <category id=\"LW_Insertbar_Common\" folder=\"Common\">\n"
    "    <button id=\"LW_Common\"/>\n"
    "  </category>\n"
    "</insertbar>\n";

struct Row {
  const char* name;
  const std::string& host;
  // The set of the extension that puts its item in, and the set of the
  // one that takes the container's own items out.
  const char16_t* putsIn;
  const char16_t* takesOut;
};

const Row kRows[] = {
    {"menu", kMenus,
     u"<configuration-changes><menu-insert appendTo=\"LWMenu_Help\">"
     u"<menuitem id=\"Mix_Help\" name=\"Mix Help\" file=\"Commands/Mix.htm\" />"
     u"</menu-insert></configuration-changes>",
     u"<configuration-changes><menu-remove id=\"LWMenu_Help_Contents\" />"
     u"<menu-remove id=\"LWMenu_Help_Support\" /><menu-remove id=\"LWMenu_Help_About\" />"
     u"</configuration-changes>"},
    {"submenu", kMenus,
     u"<configuration-changes><menu-insert insertAfter=\"LWMenu_Find_All\">"
     u"<menuitem id=\"Mix_Find\" name=\"Mix Find\" />"
     u"</menu-insert></configuration-changes>",
     u"<configuration-changes><menu-remove id=\"LWMenu_Find_Next\" />"
     u"<menu-remove id=\"LWMenu_Find_All\" /></configuration-changes>"},
    {"menubar", kMenus,
     u"<configuration-changes><menu-insert appendTo=\"LWToolsMenu\">"
     u"<menu id=\"Mix_Menu\" name=\"Mix\" /><comment>Mix</comment>"
     u"</menu-insert></configuration-changes>",
     u"<configuration-changes><menu-remove id=\"LWPopup_Tools\" /></configuration-changes>"},
    {"shortcut list", kMenus,
     u"<configuration-changes><shortcut-insert listId=\"LWKeys_Main\">"
     u"<shortcut id=\"Mix_Key\" key=\"Cmd+M\" command=\"mix()\" />"
     u"</shortcut-insert></configuration-changes>",
     u"<configuration-changes><shortcut-remove id=\"LWKey_Save\" />"
     u"<shortcut-remove id=\"LWKey_Open\" /></configuration-changes>"},
    {"toolbar, by an item insert", kToolbars,
     u"<toolbar-changes><toolbar-item-insert appendTo=\"LW_Standard\">"
     u"<button id=\"Mix_Button\" /></toolbar-item-insert></toolbar-changes>",
     u"<toolbar-changes><toolbar-item-remove id=\"LW_New\" />"
     u"<toolbar-item-remove id=\"LW_Open\" /></toolbar-changes>"},
    {"toolbar, by a toolbar insert merged into it", kToolbars,
     u"<toolbar-changes><toolbar-insert><toolbar id=\"LW_Standard\">"
     u"<button id=\"Mix_Button\" /></toolbar></toolbar-insert></toolbar-changes>",
     u"<toolbar-changes><toolbar-item-remove id=\"LW_New\" />"
     u"<toolbar-item-remove id=\"LW_Open\" /></toolbar-changes>"},
    {"insert-bar category, by an item insert", kInsertbar,
     u"<insertbar-changes><insertbar-item-insert appendTo=\"LW_Insertbar_Forms\">"
     u"<button id=\"Mix_Object\" /></insertbar-item-insert></insertbar-changes>",
     u"<insertbar-changes><insertbar-item-remove id=\"LW_Form\" />"
     u"<insertbar-item-remove id=\"LW_Field\" /></insertbar-changes>"},
    {"insert-bar category, by a category insert merged into it", kInsertbar,
     u"<insertbar-changes><insertbar-insert><category id=\"LW_Insertbar_Forms\">"
     u"<button id=\"Mix_Object\" /></category></insertbar-insert></insertbar-changes>",
     u"<insertbar-changes><insertbar-item-remove id=\"LW_Form\" />"
     u"<insertbar-item-remove id=\"LW_Field\" /></insertbar-changes>"},
    {"the host's own menu that a last resort went to", kMenus,
     u"<configuration-changes><menu-insert insertAfter=\"LWMenu_No_Such\">"
     u"<menuitem id=\"Mix_Lost\" name=\"Mix Lost\" /></menu-insert></configuration-changes>",
     u"<configuration-changes><menu-remove id=\"LWMenu_Misc_Host\" /></configuration-changes>"},
    {"the host's own toolbar that a fallback went to", kToolbars,
     u"<toolbar-changes><toolbar-item-insert appendTo=\"No_Such_Toolbar\">"
     u"<button id=\"Mix_Button\" /></toolbar-item-insert></toolbar-changes>",
     u"<toolbar-changes><toolbar-item-remove id=\"LW_Misc\" /></toolbar-changes>"},
    {"the host's own category that a fallback went to", kInsertbar,
     u"<insertbar-changes><insertbar-item-insert appendTo=\"No_Such_Category\">"
     u"<button id=\"Mix_Object\" /></insertbar-item-insert></insertbar-changes>",
     u"<insertbar-changes><insertbar-item-remove id=\"LW_Common\" /></insertbar-changes>"},
};

class EmptiedHostContainerTest : public configtest::StoredSetTest {};

TEST_F(EmptiedHostContainerTest, TheHostsContainerStaysForTheOtherUndoInEitherOrder) {
  for (const Row& row : kRows) {
    for (const Operation operation : {Operation::Remove, Operation::Disable}) {
      for (const bool putterFirst : {true, false}) {
        SCOPED_TRACE(std::string(row.name) +
                     (operation == Operation::Remove ? ", removed" : ", disabled") +
                     (putterFirst ? ", the one that put its item in first"
                                  : ", the one that took the items out first"));
        std::unique_ptr<CZorbConfigChanges> putsIn = ReadOne(CString(row.putsIn));
        std::unique_ptr<CZorbConfigChanges> takesOut = ReadOne(CString(row.takesOut));
        ASSERT_NE(putsIn, nullptr);
        ASSERT_NE(takesOut, nullptr);
        const std::string relative = PosixPathOf(*putsIn);
        Put(relative, row.host);

        Run(putsIn, Operation::Install);
        Run(takesOut, Operation::Install);
        const std::string both = Get(relative);
        EXPECT_NE(both.find("Mix_"), std::string::npos) << both;

        Run(putterFirst ? putsIn : takesOut, operation);
        Run(putterFirst ? takesOut : putsIn, operation);
        EXPECT_EQ(Get(relative), row.host);
        if (operation == Operation::Disable) {
          // Enabled again in the order they came, they stand as before.
          Run(putsIn, Operation::Enable);
          Run(takesOut, Operation::Enable);
          EXPECT_EQ(Get(relative), both);
          Run(takesOut, Operation::Remove);
          Run(putsIn, Operation::Remove);
          EXPECT_EQ(Get(relative), row.host);
        }
      }
    }
  }
}

// An extension's menu of its own, with its item and a separator in it, put
// in by each of two extensions (merged into one). The undo that empties it
// takes it out and then looks at nothing it took out.
TEST_F(EmptiedHostContainerTest, AMenuTwoExtensionsShareGoesWithTheLastOfThem) {
  const auto description = [](const std::u16string& name) {
    return u"<configuration-changes><menu-insert appendTo=\"LWMenu_Edit\">"
           u"<menu id=\"Shared\" name=\"Shared\" /></menu-insert>"
           u"<menu-insert appendTo=\"Shared\"><menuitem id=\"" +
           name + u"_Item\" name=\"" + name + u"\" /><separator id=\"" + name +
           u"_Separator\" /></menu-insert>"
           u"</configuration-changes>";
  };
  // Alone, and the second one removed first; the other order hands the
  // menu over between the two, which their store does (end to end).
  for (const bool two : {false, true}) {
    SCOPED_TRACE(two ? "two extensions" : "one extension");
    std::unique_ptr<CZorbConfigChanges> first = ReadOne(CString(description(u"First").c_str()));
    std::unique_ptr<CZorbConfigChanges> second = ReadOne(CString(description(u"Second").c_str()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string relative = PosixPathOf(*first);
    Put(relative, kMenus);
    Run(first, Operation::Install);
    const std::string withFirst = Get(relative);
    if (two) {
      Run(second, Operation::Install);
      EXPECT_NE(Get(relative).find("Second_Item"), std::string::npos);
      Run(second, Operation::Remove);
      EXPECT_EQ(Get(relative), withFirst);
    }
    Run(first, Operation::Remove);
    EXPECT_EQ(Get(relative), kMenus);
  }
}

// An insert whose place is missing goes to the program's own container for
// it; the last undo that empties it takes it out again (for a menu, with
// the commands menu made for it), while the host's emptied containers stay.
TEST_F(EmptiedHostContainerTest, OnlyTheFallbackContainersMadeForAnInsertGoWhenEmptied) {
  const std::string host =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<menus>\r\n"
      "  <menubar name=\"Main\" id=\"LWMainMenu\">\r\n"
      "    <menu name=\"_Help\" id=\"LWMenu_Help\">\r\n"
      "      <menuitem name=\"About\" id=\"LWMenu_Help_About\"/>\r\n"
      "    </menu>\r\n"
      "  </menubar>\r\n"
      "</menus>\r\n";
  std::unique_ptr<CZorbConfigChanges> lost = ReadOne(
      CString(u"<configuration-changes><menu-insert insertAfter=\"LWMenu_From_An_Old_Host\">"
              u"<menuitem id=\"Lost_Item\" name=\"Lost\" /><separator id=\"Lost_Separator\" />"
              u"</menu-insert></configuration-changes>"));
  std::unique_ptr<CZorbConfigChanges> empties =
      ReadOne(CString(u"<configuration-changes><menu-remove id=\"LWMenu_Help_About\" />"
                      u"</configuration-changes>"));
  ASSERT_NE(lost, nullptr);
  ASSERT_NE(empties, nullptr);
  const std::string relative = PosixPathOf(*lost);
  Put(relative, host);
  Run(empties, Operation::Install);
  Run(lost, Operation::Install);
  const std::string installed = Get(relative);
  EXPECT_NE(installed.find("LWMenu_Commands_Misc"), std::string::npos) << installed;
  Run(lost, Operation::Remove);
  const std::string left = Get(relative);
  EXPECT_EQ(left.find("LWMenu_Commands"), std::string::npos) << left;
  EXPECT_NE(left.find("LWMenu_Help"), std::string::npos) << left;
  Run(empties, Operation::Remove);
  EXPECT_EQ(Get(relative), host);

  const std::string insertbar =
      "<?xml version=\"1.0\"?>\n"
      "<insertbar>\n"
      "  <category id=\"LW_Insertbar_Forms\" folder=\"Forms\">\n"
      "    <button id=\"LW_Form\"/>\n"
      "  </category>\n"
      "</insertbar>\n";
  std::unique_ptr<CZorbConfigChanges> first = ReadOne(
      CString(u"<insertbar-changes><insertbar-item-insert appendTo=\"No_Such_Category\">"
              u"<button id=\"First_Object\" /></insertbar-item-insert></insertbar-changes>"));
  std::unique_ptr<CZorbConfigChanges> second = ReadOne(
      CString(u"<insertbar-changes><insertbar-item-insert appendTo=\"No_Such_Category\">"
              u"<button id=\"Second_Object\" /></insertbar-item-insert></insertbar-changes>"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const std::string objects = PosixPathOf(*first);
  Put(objects, insertbar);
  Run(first, Operation::Install);
  Run(second, Operation::Install);
  EXPECT_NE(Get(objects).find("LW_Insertbar_Common"), std::string::npos);
  // The second one found the category there: it leaves it to the first.
  Run(second, Operation::Remove);
  EXPECT_NE(Get(objects).find("LW_Insertbar_Common"), std::string::npos);
  Run(first, Operation::Remove);
  EXPECT_EQ(Get(objects), insertbar);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

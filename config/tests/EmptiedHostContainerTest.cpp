// One extension puts an item into a container of the host's (a menu, a
// submenu, a menubar, a toolbar, an insert-bar category, a shortcut list);
// another, installed next, takes the container's own items out. Whichever
// goes first, by a removal or a disable, the container stays for the other
// one's undo, and once both are gone the host's file is byte for byte what
// it was. Each step runs with the sets as the store's copies of the
// descriptions give them to a later run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/CZorbConfigChange.h"
#include "config/CZorbConfigChanges.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "config/tests/ChangeSetApplier.h"
#include "config/tests/ChangeSetReader.h"
#include "config/tests/ConfigTestFiles.h"
#include "config/tests/StoredSetTest.h"
#include "foundation/CZorbTypedVector.h"
#include "foundation/CZorbXmlFile.h"
#include "testsupport/TempDir.h"
#include "transaction/CZorbExtensionInstallStep.h"

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::ApplyChangeSet;
using configtest::Colon;
using configtest::Operation;
using configtest::PosixPathOf;
using configtest::ReadOne;

// The menus host, with CRLF line ends, a namespace declaration, an XML comment and a command
// attribute, all of which must come back byte for byte. It holds the Edit menu with its Find
// submenu, a Commands Misc menu of the host's own, Help, the Tools menubar and a shortcut list.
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

// The toolbars host, with LF line ends. Miscellaneous_Toolbar is already in it, so a fallback
// insert lands in a toolbar of the host's.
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

// The insert-bar host. LW_Insertbar_Common is already in it, so a fallback insert lands in a
// category of the host's.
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

// host refers to one of the namespace-scope strings above, which live as long as the table.
struct Row {
  const char* name;
  const std::string& host;
  // The set of the extension that puts its item in, and the set of the
  // one that takes the container's own items out.
  const char16_t* putsIn;
  const char16_t* takesOut;
};

// There are 11 rows. In each, takesOut removes by id the host's items in the container that putsIn
// adds to. In the last three rows, putsIn names a place that does not exist and lands in the
// host's own fallback container.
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

// Uses the stored-set fixture as it is; Put, Get and Run come from it.
class EmptiedHostContainerTest : public configtest::StoredSetTest {};

// The test runs 11 rows by 2 undo operations by 2 orders, 44 runs in all. Each run starts from
// freshly read sets and rewrites the host file with Put.
TEST_F(EmptiedHostContainerTest, TheHostsContainerStaysForTheOtherUndoInEitherOrder) {
  for (const Row& row : kRows) {
    for (const Operation operation : {Operation::Remove, Operation::Disable}) {
      for (const bool putterFirst : {true, false}) {
        SCOPED_TRACE(std::string(row.name) +
                     (operation == Operation::Remove ? ", removed" : ", disabled") +
                     (putterFirst ? ", the one that put its item in first"
                                  : ", the one that took the items out first"));
        // Both sets are read from their descriptions for each run, so nothing one run records
        // carries into the next.
        std::unique_ptr<CZorbConfigChanges> putsIn = ReadOne(CString(row.putsIn));
        std::unique_ptr<CZorbConfigChanges> takesOut = ReadOne(CString(row.takesOut));
        ASSERT_NE(putsIn, nullptr);
        ASSERT_NE(takesOut, nullptr);
        // The file path comes from putsIn. Both sets of a row have the same tag and therefore edit
        // the same file.
        const std::string relative = PosixPathOf(*putsIn);
        Put(relative, row.host);

        Run(putsIn, Operation::Install);
        Run(takesOut, Operation::Install);
        const std::string both = Get(relative);
        // Every item an extension puts in has an id starting with "Mix_". Finding one shows the
        // insert survived the removals installed after it.
        EXPECT_NE(both.find("Mix_"), std::string::npos) << both;

        // The chosen one is undone first and the other second. Whatever the order, the file must
        // then be the host's exact bytes.
        Run(putterFirst ? putsIn : takesOut, operation);
        Run(putterFirst ? takesOut : putsIn, operation);
        EXPECT_EQ(Get(relative), row.host);
        // After a disable, re-enabling in install order must give the both-installed bytes again.
        // Removing in the reverse order, takesOut first, must restore the host.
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
  // Builds a set that appends menu Shared to Edit, then puts its own item and separator into
  // Shared. The Shared insert is the same for First and Second, so the second install merges into
  // the menu the first made.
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
    // One extension alone is installed and removed, or two are, with the second removed first.
    SCOPED_TRACE(two ? "two extensions" : "one extension");
    std::unique_ptr<CZorbConfigChanges> first = ReadOne(CString(description(u"First").c_str()));
    std::unique_ptr<CZorbConfigChanges> second = ReadOne(CString(description(u"Second").c_str()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string relative = PosixPathOf(*first);
    Put(relative, kMenus);
    Run(first, Operation::Install);
    const std::string withFirst = Get(relative);
    // Removing the second must give back exactly the bytes the first left, with Shared and First's
    // contents.
    if (two) {
      Run(second, Operation::Install);
      EXPECT_NE(Get(relative).find("Second_Item"), std::string::npos);
      Run(second, Operation::Remove);
      EXPECT_EQ(Get(relative), withFirst);
    }
    // The last removal must take Shared out and restore the host.
    Run(first, Operation::Remove);
    EXPECT_EQ(Get(relative), kMenus);
  }
}

// An insert whose place is missing goes to the program's own container for
// it; the last undo that empties it takes it out again (for a menu, with
// the commands menu made for it), while the host's emptied containers stay.
TEST_F(EmptiedHostContainerTest, OnlyTheFallbackContainersMadeForAnInsertGoWhenEmptied) {
  // This host has no Commands menu, and its Help menu holds only About.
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
  // empties is installed first, so Help is already empty when lost, whose target is absent, goes
  // to the LWMenu_Commands_Misc made for it.
  Run(empties, Operation::Install);
  Run(lost, Operation::Install);
  const std::string installed = Get(relative);
  EXPECT_NE(installed.find("LWMenu_Commands_Misc"), std::string::npos) << installed;
  // Removing lost takes out Misc and the Commands menu made for it, while the emptied Help menu,
  // which is the host's, stays.
  Run(lost, Operation::Remove);
  const std::string left = Get(relative);
  EXPECT_EQ(left.find("LWMenu_Commands"), std::string::npos) << left;
  EXPECT_NE(left.find("LWMenu_Help"), std::string::npos) << left;
  // Undoing empties puts About back, and the file equals the host again.
  Run(empties, Operation::Remove);
  EXPECT_EQ(Get(relative), host);

  // This insert-bar host has no LW_Insertbar_Common, so both fallback inserts land in a category
  // made for them.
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
  // Removing the first, the last that stands on the category, takes it out and restores the
  // original bytes.
  Run(first, Operation::Remove);
  EXPECT_EQ(Get(objects), insertbar);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::Colon;
using configtest::Operation;
using configtest::PosixPathOf;
using configtest::ReadOne;
using configtest::Written;

// Extensions beside one another on one host file, each operation run as
// the host product and the engine run it: with the sets of the others that
// are enabled, a removal making the others' records forget what was the
// removed one's, and each set as its store's copy gives it to a later run.
class PassedContainerTest : public configtest::StoredSetTest {
 protected:
  // name is the extension's own name, used in the ownership records of changes. set is its current
  // copy, replaced after every operation. enabled means its changes are in the file. listed means
  // installed and not removed, so a disabled one stays listed.
  struct Extension {
    CString name;
    std::unique_ptr<CZorbConfigChanges> set;
    bool enabled = false;
    bool listed = false;
  };

  // Others gives the listed extensions other than x, enabled or disabled, in the order alpha,
  // beta, gamma.
  std::vector<Extension*> Others(const Extension& x) {
    std::vector<Extension*> others;
    for (Extension* other : {&alpha, &beta, &gamma})
      if (other != &x && other->listed) others.push_back(other);
    return others;
  }

  // Runs one operation for x against the file on disk and then updates x's flags and copies.
  // Install and Enable apply x's changes; Disable and Remove undo them.
  void Operate(Extension& x, Operation operation) {
    ASSERT_NE(x.set, nullptr);
    const bool apply = operation == Operation::Install || operation == Operation::Enable;
    const bool remove = operation == Operation::Remove;
    // A disable or removal of one that is already disabled leaves the file alone, since its
    // changes are already out. A removal still makes the others forget it and clears listed. A
    // second disable changes nothing.
    if (!apply && !x.enabled) {
      // A disabled one's removal leaves the host's file alone.
      if (remove) Forget(x);
      x.listed = x.listed && !remove;
      return;
    }
    // A disable keeps the store's copy as it stands.
    const CString stored = Written(*x.set);
    // stored, just above, was taken before any change runs. owned pairs each enabled other's name
    // with its set, and others holds the same sets alone. A disabled other adds nothing to either
    // list; during an undo, x's changes instead forget what they record as owned by it.
    hostnode::OwnedSets owned;
    hostnode::OtherSets others;
    for (Extension* other : Others(x)) {
      if (other->enabled) {
        owned.push_back({other->name, other->set.get()});
        others.push_back(other->set.get());
      } else if (!apply) {
        // What a disabled one put in is none of the undo's to look for.
        for (const CZorbXmlObject* change : x.set->m_children)
          (void)hostnode::ForgetOwnedBy(*change, other->name, {other->set.get()});
      }
    }

    // The set's relative path is added to config with exactly one colon between them.
    // "Menus:Menus.xml" gives config plus ":Menus:Menus.xml", while a path such as
    // ":Extensions.txt" already starts with the colon.
    CString relative;
    x.set->GetPath(relative);
    std::u16string path = config;
    if (relative.GetAt(0) != u':') path += u':';
    path += relative.Get();
    const std::unique_ptr<CZorbXmlFile> file(x.set->CreateConfigFile(true));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Load(path.c_str(), nullptr), 0);

    // The changes are copied into a vector so an undo can walk them in reverse without reordering
    // the set. In the menu row, the item put into Alpha_Menu is undone before the insert that made
    // Alpha_Menu.
    std::vector<CZorbXmlObject*> children(x.set->m_children.begin(), x.set->m_children.end());
    if (!apply) std::reverse(children.begin(), children.end());
    // Collects the install steps that PostMakeChange adds. They are released and deleted after the
    // save.
    CZorbTypedVector<CZorbExtensionInstallStep*> steps;
    for (CZorbXmlObject* entry : children) {
      auto* change = dynamic_cast<CZorbConfigChange*>(entry);
      ASSERT_NE(change, nullptr);
      CZorbConfigChange::ErrorCode code;
      if (apply) {
        std::optional<hostnode::HeldPlaces> held;
        // Only on Enable, HeldPlaces is built before MakeChange touches the file, and Retake runs
        // once MakeChange has returned.
        if (operation == Operation::Enable) held.emplace(*change, *file, owned);
        code = change->MakeChange(x.set.get(), file.get(), nullptr);
        ASSERT_FALSE(CZorbConfigChange::IsFailure(code)) << code;
        if (held) (void)held->Retake();
        // After MakeChange, owners and places are noted against owned. On Enable, KeepPassedOn
        // also runs with x's name. AdoptTakenOut is then given the plain set list.
        hostnode::NoteOwners(*change, owned);
        hostnode::NotePlaces(*change, *file, owned);
        if (operation == Operation::Enable) hostnode::KeepPassedOn(*change, owned, x.name);
        hostnode::AdoptTakenOut(*change, others);
        // PostMakeChange gets the code MakeChange returned, and its result is the code that the
        // failure check below looks at.
        code = change->PostMakeChange(code, nullptr, &steps);
      } else {
        {
          // The inner block destroys HeldElsewhere and PassedOn at its closing brace, before
          // TakeOutEmptiedPlaces looks at the file. When PassedOn reports Whole, UndoChange is not
          // called and the code is kNoError.
          const hostnode::HeldElsewhere held(*change, others);
          const hostnode::PassedOn passed(*change, *file, owned, x.name);
          code = passed.Whole() ? CZorbConfigChange::kNoError
                                : change->UndoChange(x.set.get(), file.get(), nullptr);
        }
        // Emptied places are taken out only after an undo that did not fail.
        if (!CZorbConfigChange::IsFailure(code))
          (void)hostnode::TakeOutEmptiedPlaces(*change, *file);
      }
      ASSERT_FALSE(CZorbConfigChange::IsFailure(code)) << code;
    }
    // After an Enable, each change of an enabled other that StandsOn x's name is made again on the
    // file. The change used is a deep copy, so the other's own set is not the one run. The results
    // are ignored.
    if (operation == Operation::Enable) {
      for (const hostnode::OwnedSet& other : owned) {
        for (const CZorbXmlObject* entry : other.set->m_children) {
          if (!entry || !hostnode::StandsOn(*entry, x.name)) continue;
          std::unique_ptr<CZorbXmlObject> copy(cfgxml::DeepClone(entry));
          if (auto* again = dynamic_cast<CZorbConfigChange*>(copy.get()))
            (void)again->MakeChange(static_cast<const CZorbConfigChanges*>(other.set), file.get(),
                                    nullptr);
        }
      }
    }
    // The file is saved only after every change has run. A failed save stops Operate before any
    // flag or copy is updated.
    ASSERT_EQ(file->Save(path.c_str()), 0);
    for (CZorbExtensionInstallStep* step : steps) {
      step->Release();
      delete step;
    }

    // Install and Enable leave x enabled, while Disable and Remove leave it disabled. Only Remove
    // clears listed.
    x.enabled = apply;
    x.listed = !remove;
    // After an apply, x is read again from its set as written now, with what its changes recorded.
    // After an undo, it comes from the snapshot taken before, so a disable keeps the stored copy
    // as it stood. Each listed other is read again from its written set too.
    x.set = ReadOne(apply ? Written(*x.set) : stored);
    for (Extension* other : Others(x)) other->set = ReadOne(Written(*other->set));
    // Forget runs once listed is cleared, and Others(x) leaves x out in any case.
    if (remove) Forget(x);
  }

  // The removal of gone: the others' records forget what was gone's.
  void Forget(const Extension& gone) {
    // Every listed other forgets in each of its changes what was owned by gone, and is then read
    // again from its written set.
    for (Extension* other : Others(gone)) {
      for (const CZorbXmlObject* change : other->set->m_children)
        (void)hostnode::ForgetOwnedBy(*change, gone.name, {gone.set.get()});
      other->set = ReadOne(Written(*other->set));
    }
  }

  // The names are fixed for the whole fixture; each test fills in the sets.
  Extension alpha{u"Alpha", nullptr};
  Extension beta{u"Beta", nullptr};
  Extension gamma{u"Gamma", nullptr};
};

// The hosts' files without the containers a fallback goes to: an insert
// whose place is missing makes them.
const std::string kBareMenus =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<menus>\r\n"
    "  <menubar name=\"Main\" id=\"LWMainMenu\">\r\n"
    "    <menu name=\"_Help\" id=\"LWMenu_Help\">\r\n"
    "      <menuitem name=\"About\" id=\"LWMenu_Help_About\"/>\r\n"
    "    </menu>\r\n"
    "  </menubar>\r\n"
    "</menus>\r\n";
// Toolbars without Miscellaneous_Toolbar, so the fallback toolbar is made by the first fallback
// insert.
const std::string kBareToolbars =
    "<?xml version=\"1.0\"?>\n"
    "<toolbarset>\n"
    "  <toolbar id=\"LW_Standard\" label=\"Standard\">\n"
    "    <button id=\"LW_New\"/>\n"
    "  </toolbar>\n"
    "</toolbarset>\n";
// An insert bar without LW_Insertbar_Common, so the fallback category is made by the first
// fallback insert.
const std::string kBareInsertbar =
    "<?xml version=\"1.0\"?>\n"
    "<insertbar>\n"
    "  <category id=\"LW_Insertbar_Forms\" folder=\"Forms\">\n"
    "    <button id=\"LW_Form\"/>\n"
    "  </category>\n"
    "</insertbar>\n";

struct PassedRow {
  const char* name;
  const std::string& host;
  // Alpha makes a container of its own; Beta, installed next, puts its
  // items into it by naming it (or an item of Alpha's in it) as its place.
  const char16_t* alpha;
  const char16_t* beta;
  // The container's id (for a fallback, the one the program makes).
  const char* container;
};

// There are 10 rows. In the first seven, Alpha makes the container itself. In the last three, both
// extensions' targets are missing, so Alpha's insert makes the fallback container and Beta's lands
// in it.
const PassedRow kPassedRows[] = {
    {"menu", kMenus,
     u"<configuration-changes><menu-insert appendTo=\"LWMainMenu\">"
     u"<menu id=\"Alpha_Menu\" name=\"Alpha\" /></menu-insert>"
     u"<menu-insert appendTo=\"Alpha_Menu\"><menuitem id=\"Alpha_Item\" name=\"Alpha's\" />"
     u"<separator id=\"Alpha_Separator\" /></menu-insert></configuration-changes>",
     u"<configuration-changes><menu-insert appendTo=\"Alpha_Menu\">"
     u"<menuitem id=\"Beta_Item\" name=\"Beta's\" /><separator id=\"Beta_Separator\" />"
     u"</menu-insert></configuration-changes>",
     "Alpha_Menu"},
    {"submenu, by an item of the other's in it", kMenus,
     u"<configuration-changes><menu-insert insertAfter=\"LWMenu_Edit_Undo\">"
     u"<menu id=\"Alpha_Submenu\" name=\"Alpha\" /></menu-insert>"
     u"<menu-insert appendTo=\"Alpha_Submenu\"><menuitem id=\"Alpha_Item\" name=\"Alpha's\" />"
     u"</menu-insert></configuration-changes>",
     u"<configuration-changes><menu-insert insertAfter=\"Alpha_Item\">"
     u"<menuitem id=\"Beta_Item\" name=\"Beta's\" /></menu-insert></configuration-changes>",
     "Alpha_Submenu"},
    {"menubar", kMenus,
     u"<configuration-changes><menu-insert>"
     u"<menubar id=\"Alpha_Bar\" name=\"Alpha\" /></menu-insert>"
     u"<menu-insert appendTo=\"Alpha_Bar\"><menu id=\"Alpha_Bar_Menu\" name=\"Alpha\" />"
     u"</menu-insert></configuration-changes>",
     u"<configuration-changes><menu-insert appendTo=\"Alpha_Bar\">"
     u"<menu id=\"Beta_Menu\" name=\"Beta\" /></menu-insert></configuration-changes>",
     "Alpha_Bar"},
    {"shortcut list", kMenus,
     u"<configuration-changes><shortcut-insert><shortcutlist id=\"Alpha_Keys\">"
     u"<shortcut id=\"Alpha_Key\" key=\"Cmd+1\" command=\"alpha()\" />"
     u"</shortcutlist></shortcut-insert></configuration-changes>",
     u"<configuration-changes><shortcut-insert listId=\"Alpha_Keys\">"
     u"<shortcut id=\"Beta_Key\" key=\"Cmd+2\" command=\"beta()\" />"
     u"</shortcut-insert></configuration-changes>",
     "Alpha_Keys"},
    {"toolbar", kToolbars,
     u"<toolbar-changes><toolbar-insert><toolbar id=\"Alpha_Toolbar\" label=\"Alpha\">"
     u"<button id=\"Alpha_Button\" /></toolbar></toolbar-insert></toolbar-changes>",
     u"<toolbar-changes><toolbar-item-insert appendTo=\"Alpha_Toolbar\">"
     u"<button id=\"Beta_Button\" /></toolbar-item-insert></toolbar-changes>",
     "Alpha_Toolbar"},
    {"toolbar, by an item of the other's in it", kToolbars,
     u"<toolbar-changes><toolbar-insert><toolbar id=\"Alpha_Toolbar\" label=\"Alpha\">"
     u"<button id=\"Alpha_Button\" /></toolbar></toolbar-insert></toolbar-changes>",
     u"<toolbar-changes><toolbar-item-insert insertBefore=\"Alpha_Button\">"
     u"<button id=\"Beta_Button\" /></toolbar-item-insert></toolbar-changes>",
     "Alpha_Toolbar"},
    {"insert-bar category", kInsertbar,
     u"<insertbar-changes><insertbar-insert><category id=\"Alpha_Category\" folder=\"Alpha\">"
     u"<button id=\"Alpha_Object\" /></category></insertbar-insert></insertbar-changes>",
     u"<insertbar-changes><insertbar-item-insert appendTo=\"Alpha_Category\">"
     u"<button id=\"Beta_Object\" /></insertbar-item-insert></insertbar-changes>",
     "Alpha_Category"},
    {"the fallback toolbar", kBareToolbars,
     u"<toolbar-changes><toolbar-item-insert appendTo=\"No_Such_Toolbar\">"
     u"<button id=\"Alpha_Button\" /></toolbar-item-insert></toolbar-changes>",
     u"<toolbar-changes><toolbar-item-insert appendTo=\"No_Such_Toolbar\">"
     u"<button id=\"Beta_Button\" /></toolbar-item-insert></toolbar-changes>",
     "Miscellaneous_Toolbar"},
    {"the fallback category", kBareInsertbar,
     u"<insertbar-changes><insertbar-item-insert appendTo=\"No_Such_Category\">"
     u"<button id=\"Alpha_Object\" /></insertbar-item-insert></insertbar-changes>",
     u"<insertbar-changes><insertbar-item-insert appendTo=\"No_Such_Category\">"
     u"<button id=\"Beta_Object\" /></insertbar-item-insert></insertbar-changes>",
     "LW_Insertbar_Common"},
    {"the last-resort menu", kBareMenus,
     u"<configuration-changes><menu-insert insertAfter=\"LWMenu_No_Such\">"
     u"<menuitem id=\"Alpha_Item\" name=\"Alpha's\" /></menu-insert></configuration-changes>",
     u"<configuration-changes><menu-insert insertAfter=\"LWMenu_No_Such\">"
     u"<menuitem id=\"Beta_Item\" name=\"Beta's\" /></menu-insert></configuration-changes>",
     "LWMenu_Commands_Misc"},
};

// Each sequence after both installs, Alpha first: who, what, and whether
// the host's file is then as it was ('h') or as both installs left it
// ('b'); '-' checks nothing.
struct Step {
  char who;
  Operation operation;
  char then;
};
// Seven sequences, each run after both installs. They cover both removal orders, both disable
// orders followed by enabling and removing, and a disable mixed with removals.
const std::vector<std::vector<Step>> kSequences = {
    {{'A', Operation::Remove, '-'}, {'B', Operation::Remove, 'h'}},
    {{'B', Operation::Remove, '-'}, {'A', Operation::Remove, 'h'}},
    {{'A', Operation::Disable, '-'},
     {'B', Operation::Disable, 'h'},
     {'A', Operation::Enable, '-'},
     {'B', Operation::Enable, 'b'},
     {'A', Operation::Remove, '-'},
     {'B', Operation::Remove, 'h'}},
    {{'B', Operation::Disable, '-'},
     {'A', Operation::Disable, 'h'},
     {'A', Operation::Enable, '-'},
     {'B', Operation::Enable, 'b'},
     {'B', Operation::Remove, '-'},
     {'A', Operation::Remove, 'h'}},
    {{'A', Operation::Disable, '-'}, {'B', Operation::Remove, 'h'}, {'A', Operation::Remove, 'h'}},
    {{'A', Operation::Disable, '-'},
     {'A', Operation::Enable, '-'},
     {'A', Operation::Remove, '-'},
     {'B', Operation::Remove, 'h'}},
    {{'B', Operation::Disable, '-'},
     {'A', Operation::Remove, 'h'},
     {'B', Operation::Enable, '-'},
     {'B', Operation::Remove, 'h'}},
};

// Builds the trace text; for example, an Alpha removal followed by a Beta removal gives "remove
// Alpha, remove Beta". Any letter but 'A' and 'B' names Gamma.
std::string Named(const std::vector<Step>& sequence) {
  std::string text;
  for (const Step& step : sequence) {
    // The names are indexed by the enum's value, which requires Operation's values to run 0 to 3
    // as Install, Remove, Enable, Disable.
    static const char* const kNames[] = {"install", "remove", "enable", "disable"};
    text += std::string(text.empty() ? "" : ", ") + kNames[static_cast<int>(step.operation)] + " " +
            (step.who == 'A'   ? "Alpha"
             : step.who == 'B' ? "Beta"
                               : "Gamma");
  }
  return text;
}

// The test runs 10 rows by 7 sequences, 70 runs, each from freshly read sets and a rewritten host
// file.
TEST_F(PassedContainerTest, AnotherExtensionsContainerGoesWithTheLastThatStandsOnIt) {
  for (const PassedRow& row : kPassedRows) {
    for (const std::vector<Step>& sequence : kSequences) {
      SCOPED_TRACE(std::string(row.name) + ": " + Named(sequence));
      alpha.set = ReadOne(CString(row.alpha));
      beta.set = ReadOne(CString(row.beta));
      // The flags are reset by hand. Gamma stays unlisted here, so Others never includes it.
      alpha.enabled = beta.enabled = alpha.listed = beta.listed = false;
      ASSERT_NE(alpha.set, nullptr);
      ASSERT_NE(beta.set, nullptr);
      const std::string relative = PosixPathOf(*alpha.set);
      Put(relative, row.host);
      // ASSERT_NO_FATAL_FAILURE ends the test when an ASSERT inside Operate failed, since that
      // ASSERT only returned from Operate.
      ASSERT_NO_FATAL_FAILURE(Operate(alpha, Operation::Install));
      ASSERT_NO_FATAL_FAILURE(Operate(beta, Operation::Install));
      const std::string both = Get(relative);
      // Every id Beta adds begins with "Beta_", so finding one shows Beta's items are in the file.
      ASSERT_NE(both.find("Beta_"), std::string::npos) << both;
      for (const Step& step : sequence) {
        SCOPED_TRACE(Named({step}));
        Extension& x = step.who == 'A' ? alpha : beta;
        ASSERT_NO_FATAL_FAILURE(Operate(x, step.operation));
        const std::string now = Get(relative);
        if (step.then == 'h') {
          EXPECT_EQ(now, row.host);
        } else if (step.then == 'b') {
          EXPECT_EQ(now, both);
        }
        // Alpha gone while Beta stands: Alpha's container stays, with
        // Beta's items and without Alpha's.
        if (step.who == 'A' && !alpha.enabled && beta.enabled) {
          // This runs only when Alpha has just gone by a disable or removal while Beta is enabled.
          // The container must still be there, holding Beta's items and none of Alpha's.
          std::string rest = now;
          const std::string id = std::string("\"") + row.container + "\"";
          ASSERT_NE(rest.find(id), std::string::npos) << now;
          // The first quoted occurrence of the container's id is erased, so its "Alpha_" (as in
          // "Alpha_Menu") is not taken for an item of Alpha's left behind.
          rest.erase(rest.find(id), id.size());
          EXPECT_NE(rest.find("Beta_"), std::string::npos) << now;
          EXPECT_EQ(rest.find("Alpha_"), std::string::npos) << now;
        }
      }
    }
  }
}

// A third one puts its items into the container too, before Alpha goes or
// after the container passed to Beta, or Alpha comes again after it
// passed (merging into it): it goes with the last of them.
TEST_F(PassedContainerTest, AContainerPassedOnGoesOnToTheNextThatStandsOnIt) {
  // Unlike the table above, these sequences start with nothing installed, and 'C' stands for
  // Gamma.
  const Operation install = Operation::Install;
  const Operation remove = Operation::Remove;
  const std::vector<std::vector<Step>> sequences = {
      {{'A', install, '-'},
       {'B', install, '-'},
       {'A', remove, '-'},
       {'C', install, '-'},
       {'B', remove, '-'},
       {'C', remove, 'h'}},
      {{'A', install, '-'},
       {'B', install, '-'},
       {'A', remove, '-'},
       {'C', install, '-'},
       {'C', remove, '-'},
       {'B', remove, 'h'}},
      {{'A', install, '-'},
       {'B', install, '-'},
       {'C', install, '-'},
       {'A', remove, '-'},
       {'B', remove, '-'},
       {'C', remove, 'h'}},
      {{'A', install, '-'},
       {'B', install, '-'},
       {'A', remove, '-'},
       {'A', install, '-'},
       {'B', remove, '-'},
       {'A', remove, 'h'}},
      {{'A', install, '-'},
       {'B', install, '-'},
       {'A', remove, '-'},
       {'A', install, '-'},
       {'A', remove, '-'},
       {'B', remove, 'h'}},
      {{'A', install, '-'},
       {'B', install, '-'},
       {'C', install, '-'},
       {'A', Operation::Disable, '-'},
       {'C', Operation::Disable, '-'},
       {'B', Operation::Disable, 'h'},
       {'A', Operation::Enable, '-'},
       {'B', Operation::Enable, '-'},
       {'C', Operation::Enable, '-'},
       {'A', remove, '-'},
       {'C', remove, '-'},
       {'B', remove, 'h'}},
  };
  // The test runs 10 rows by 6 sequences, 60 runs in all.
  for (const PassedRow& row : kPassedRows) {
    std::u16string third = row.beta;
    // Gamma's description is Beta's with every "Beta" replaced, so "Beta_Item" becomes
    // "Gamma_Item". Each search starts over from the beginning, which ends because "Gamma" holds
    // no "Beta".
    for (size_t at = third.find(u"Beta"); at != std::u16string::npos; at = third.find(u"Beta"))
      third.replace(at, 4, u"Gamma");
    for (const std::vector<Step>& sequence : sequences) {
      SCOPED_TRACE(std::string(row.name) + ": " + Named(sequence));
      // The brace assignment also resets enabled and listed to their defaults, false.
      alpha = {u"Alpha", ReadOne(CString(row.alpha))};
      beta = {u"Beta", ReadOne(CString(row.beta))};
      gamma = {u"Gamma", ReadOne(CString(third.c_str()))};
      ASSERT_NE(gamma.set, nullptr);
      const std::string relative = PosixPathOf(*alpha.set);
      Put(relative, row.host);
      for (const Step& step : sequence) {
        SCOPED_TRACE(Named({step}));
        // An install of one that is not listed, the first install or one after its removal, reads
        // its description afresh instead of the copy read back at its removal.
        Extension& x = step.who == 'A' ? alpha : step.who == 'B' ? beta : gamma;
        // Installed again (as an update does) from its description.
        if (step.operation == install && !x.listed)
          x.set = ReadOne(CString(step.who == 'A'   ? row.alpha
                                  : step.who == 'B' ? row.beta
                                                    : third.c_str()));
        ASSERT_NO_FATAL_FAILURE(Operate(x, step.operation));
        if (step.then == 'h') {
          EXPECT_EQ(Get(relative), row.host);
        }
      }
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

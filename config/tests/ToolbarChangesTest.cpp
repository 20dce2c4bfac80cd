/*
 * Checks that toolbar changes edit a toolbar-set document and that their undos restore it exactly.
 * The changes covered are toolbar inserts, item inserts, and removals of toolbars and items. Each
 * fixture test loads a fresh copy of the toolbars.xml fixture through Host(), builds changes with
 * the Button, ItemInsert and ToolbarInsert helpers, and then runs MakeChange and UndoChange
 * directly or through ApplyChangeSet. Results are judged by child id lists, attribute values or
 * the saved text. Several tests fix the order of makes and undos across two extensions, and use
 * ownership notes to decide whether an emptied toolbar survives an undo.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/CZorbToolbarChangeInsert.h"
#include "config/CZorbToolbarChangeRemove.h"
#include "config/CZorbToolbarConfigChanges.h"
#include "config/CZorbToolbarItemChangeInsert.h"
#include "config/CZorbToolbarItemChangeRemove.h"
#include "config/HostNodeMemory.h"
#include "config/tests/ChangeSetApplier.h"
#include "config/tests/ConfigTestFiles.h"
#include "config/tests/XmlChangeTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using namespace config2test;
using configtest::ApplyChangeSet;
using configtest::Canonical;
using configtest::Operation;

using Code = CZorbConfigChange::ErrorCode;
using Ids = std::vector<std::u16string>;

// The command embeds the id, so Button(u"X2") gets command "lw.run('X2')". A check on that command
// can then tell an inserted node from a host node that was overwritten.
CZorbXmlObject* Button(const char16_t* id) {
  return Node(u"button", {{u"id", id}, {u"command", u"lw.run('" + std::u16string(id) + u"')"}});
}

// The position is one of the CZorbConfigChange place constants, or 0 for none. The id names the
// anchor item or toolbar. The toolbar is the one named for when the anchor is missing, and empty
// means none is named. The change is returned from a bare new, so the caller owns it, either
// through a unique_ptr or through a set's m_children.
CZorbToolbarItemChangeInsert* ItemInsert(int position, const char16_t* id,
                                         std::initializer_list<CZorbXmlObject*> items,
                                         const char16_t* toolbar = u"") {
  auto* change = new CZorbToolbarItemChangeInsert();
  change->m_position = position;
  change->m_id = id;
  change->m_toolbarId = toolbar;
  // The given nodes become what MakeChange places, in the order given.
  return With(change, items);
}

// In the tests, the children are toolbar nodes to add or merge. A lone button makes the insert
// fail, and a comment next to a toolbar is passed over.
CZorbToolbarChangeInsert* ToolbarInsert(std::initializer_list<CZorbXmlObject*> toolbars) {
  return With(new CZorbToolbarChangeInsert(), toolbars);
}

class ToolbarChangesTest : public testsupport::SandboxTest {
 protected:
  // Each call writes the canonical fixture to the sandbox again and loads it, so each case starts
  // from the untouched host file and never sees an earlier case's inserts.
  HostFile Host() {
    return HostFile(sandbox, "Config/Toolbars/toolbars.xml", Canonical(Fixture("toolbars.xml")));
  }

  // Returns null when no toolbar has the id, and tests compare against that after undos and
  // removals.
  static CZorbXmlObject* Toolbar(HostFile& host, const char16_t* id) {
    return Find(host.get(), u"toolbar", id);
  }
};

// This round trip underlies every later byte-for-byte comparison: loading and saving without a
// change must give back the same canonical text.
TEST_F(ToolbarChangesTest, FixtureComesBackUnchangedFromALoadAndASave) {
  HostFile host = Host();
  ASSERT_TRUE(host.Loaded());
  EXPECT_EQ(host.Saved(), Canonical(Fixture("toolbars.xml")));
}

TEST_F(ToolbarChangesTest, InstallThenRemoveGivesBackTheFile) {
  const std::string original = Canonical(Fixture("toolbars.xml"));
  // The file is written as canonical text, so that the final comparison after Remove matches like
  // with like.
  sandbox.writeFile("Config/Toolbars/toolbars.xml", original);

  CZorbToolbarConfigChanges set;
  // The first toolbar is new and is added whole. The second has the id of the host's LW_Standard,
  // so its button is merged into that toolbar and ends up last there.
  set.m_children.push_back(
      ToolbarInsert({Node(u"toolbar", {{u"id", u"MyExt_Toolbar"}, {u"label", u"Mine"}},
                          {Button(u"MyExt_A"), Button(u"MyExt_B")}),
                     Node(u"toolbar", {{u"id", u"LW_Standard"}}, {Button(u"MyExt_Save")})}));
  set.m_children.push_back(
      ItemInsert(CZorbConfigChange::kInsertAfter, u"LW_CodeView",
                 {Button(u"MyExt_1"), Button(u"MyExt_2"), Button(u"MyExt_3")}));
  // The lower-case "lw_standard" still finds LW_Standard, because anchor ids are matched without
  // regard to case.
  set.m_children.push_back(ItemInsert(CZorbConfigChange::kPrependTo, u"lw_standard",
                                      {Button(u"MyExt_4"), Button(u"MyExt_5")}));
  set.m_children.push_back(
      ItemInsert(CZorbConfigChange::kInsertBefore, u"LW_Open", {Button(u"MyExt_6")}));

  const auto installed = ApplyChangeSet(set, sandbox.colon("Config"), Operation::Install);
  // There is one result per child of the set, in order, and 0 is no error for each of the four
  // changes.
  EXPECT_EQ(installed.results, (std::vector<int>{0, 0, 0, 0}));
  ASSERT_TRUE(installed.saved);

  {
    HostFile check(sandbox, "Config/Toolbars/toolbars.xml",
                   sandbox.readFile("Config/Toolbars/toolbars.xml"));
    // The three items follow LW_CodeView in the order given, ahead of the child that has no id.
    EXPECT_EQ(ChildIds(Toolbar(check, u"LW_Document")),
              (Ids{u"LW_CodeView", u"MyExt_1", u"MyExt_2", u"MyExt_3", u"", u"LW_FileMgmt",
                   u"LW_Title"}));
    // Trace: prepend puts MyExt_4 and MyExt_5 in front of LW_New. Insert-before puts MyExt_6
    // between LW_New and LW_Open. The merged toolbar insert appends MyExt_Save at the end.
    EXPECT_EQ(ChildIds(Toolbar(check, u"LW_Standard")),
              (Ids{u"MyExt_4", u"MyExt_5", u"LW_New", u"MyExt_6", u"LW_Open", u"MyExt_Save"}));
    EXPECT_EQ(ChildIds(Toolbar(check, u"MyExt_Toolbar")), (Ids{u"MyExt_A", u"MyExt_B"}));
  }

  // The same set object is run again, now as Remove, and must undo every insert with no errors.
  const auto removed = ApplyChangeSet(set, sandbox.colon("Config"), Operation::Remove);
  EXPECT_EQ(removed.errors, 0);
  EXPECT_EQ(sandbox.readFile("Config/Toolbars/toolbars.xml"), original);
}

TEST_F(ToolbarChangesTest, ItemInsertFindsItsPlaceOrFallsBack) {
  // Each case names a place, the code MakeChange must return, the toolbar to inspect (into) and
  // its child ids afterwards. An anchor that is found is used, ignoring case. A missing item with
  // a named toolbar appends to that toolbar without an error. With nothing usable (a missing
  // toolbar, position 0, or a toolbar id given to insertAfter), the items go to
  // Miscellaneous_Toolbar and kPlacedInFallbackToolbar is returned.
  struct Case {
    const char* name;
    int position;
    const char16_t* id;
    const char16_t* toolbar;
    Code code;
    const char16_t* into;
    Ids expected;
  } cases[] = {
      {"before an item",
       CZorbConfigChange::kInsertBefore,
       u"lw_fileMGMT",
       u"",
       Code::kNoError,
       u"LW_Document",
       {u"LW_CodeView", u"", u"X1", u"X2", u"LW_FileMgmt", u"LW_Title"}},
      {"after the last item",
       CZorbConfigChange::kInsertAfter,
       u"LW_Open",
       u"",
       Code::kNoError,
       u"LW_Standard",
       {u"LW_New", u"LW_Open", u"X1", u"X2"}},
      {"front of a toolbar",
       CZorbConfigChange::kPrependTo,
       u"LW_Standard",
       u"",
       Code::kNoError,
       u"LW_Standard",
       {u"X1", u"X2", u"LW_New", u"LW_Open"}},
      {"end of a toolbar",
       CZorbConfigChange::kAppendTo,
       u"LW_Standard",
       u"",
       Code::kNoError,
       u"LW_Standard",
       {u"LW_New", u"LW_Open", u"X1", u"X2"}},
      {"missing item, named toolbar",
       CZorbConfigChange::kInsertBefore,
       u"Nowhere",
       u"LW_Standard",
       Code::kNoError,
       u"LW_Standard",
       {u"LW_New", u"LW_Open", u"X1", u"X2"}},
      {"missing item and toolbar",
       CZorbConfigChange::kInsertAfter,
       u"Nowhere",
       u"Nothing",
       Code::kPlacedInFallbackToolbar,
       u"Miscellaneous_Toolbar",
       {u"X1", u"X2"}},
      {"missing toolbar",
       CZorbConfigChange::kAppendTo,
       u"Nothing",
       u"",
       Code::kPlacedInFallbackToolbar,
       u"Miscellaneous_Toolbar",
       {u"X1", u"X2"}},
      {"no position",
       0,
       u"LW_Standard",
       u"",
       Code::kPlacedInFallbackToolbar,
       u"Miscellaneous_Toolbar",
       {u"X1", u"X2"}},
      {"a toolbar id is no item",
       CZorbConfigChange::kInsertAfter,
       u"LW_Standard",
       u"",
       Code::kPlacedInFallbackToolbar,
       u"Miscellaneous_Toolbar",
       {u"X1", u"X2"}},
  };
  for (const Case& c : cases) {
    HostFile host = Host();
    std::unique_ptr<CZorbToolbarItemChangeInsert> change(
        ItemInsert(c.position, c.id, {Button(u"X1"), Button(u"X2")}, c.toolbar));
    // The file is the only argument the change uses here, and the other two are passed as null.
    EXPECT_EQ(change->MakeChange(nullptr, host.get(), nullptr), c.code) << c.name;
    EXPECT_EQ(ChildIds(Toolbar(host, c.into)), c.expected) << c.name;
    // Only the fallback cases have a missing place to describe.
    if (c.code != Code::kPlacedInFallbackToolbar) continue;
    // What its warning names: the place, the toolbar it named for want of
    // it, and where the items went.
    CZorbConfigChange::MissingPlace place;
    // DescribeMissingPlace fills in the three parts of the warning and must report success for
    // every fallback case.
    ASSERT_TRUE(change->DescribeMissingPlace(nullptr, host.get(), place)) << c.name;
    // A named toolbar is reported only if one was given and the position was before or after an
    // item. "missing item and toolbar" (insertAfter, toolbar "Nothing") gets "\"Nothing\"".
    // "missing toolbar" (appendTo, no toolbar) gets an empty alternative.
    const bool named =
        std::u16string(c.toolbar).size() > 0 && (c.position == CZorbConfigChange::kInsertBefore ||
                                                 c.position == CZorbConfigChange::kInsertAfter);
    auto quoted = [](const std::u16string& text) { return u"\"" + text + u"\""; };
    EXPECT_EQ(std::u16string(place.place.Get()), quoted(c.id)) << c.name;
    EXPECT_EQ(std::u16string(place.alternative.Get()), named ? quoted(c.toolbar) : u"") << c.name;
    // The warning names the fallback toolbar as "Miscellaneous", quoted, not by its id
    // Miscellaneous_Toolbar.
    EXPECT_EQ(std::u16string(place.placed.Get()), u"\"Miscellaneous\"") << c.name;
  }
}

TEST_F(ToolbarChangesTest, FallbackToolbarIsMadeOnceAndOutlivesTheUndo) {
  HostFile host = Host();
  // Position 0 with no anchor sends both inserts to the fallback toolbar.
  std::unique_ptr<CZorbToolbarItemChangeInsert> first(ItemInsert(0, u"", {Button(u"X1")}));
  std::unique_ptr<CZorbToolbarItemChangeInsert> second(ItemInsert(0, u"", {Button(u"X2")}));
  EXPECT_EQ(first->MakeChange(nullptr, host.get(), nullptr), Code::kPlacedInFallbackToolbar);
  EXPECT_EQ(second->MakeChange(nullptr, host.get(), nullptr), Code::kPlacedInFallbackToolbar);

  CZorbXmlObject* toolbarset = CZorbToolbarChange::FindToolbarSet(host.get());
  // Two fallback inserts create only one Miscellaneous_Toolbar, appended after the host's
  // toolbars.
  EXPECT_EQ(ChildIds(toolbarset),
            (Ids{u"", u"LW_Document", u"LW_Standard", u"Miscellaneous_Toolbar"}));
  CZorbXmlObject* misc = Toolbar(host, u"Miscellaneous_Toolbar");
  EXPECT_EQ(ChildIds(misc), (Ids{u"X1", u"X2"}));
  // The created fallback toolbar carries a non-empty label.
  EXPECT_FALSE(Attr(misc, u"label").empty());

  EXPECT_EQ(first->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(second->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  // After both undos, the same toolbar object is still in place: an undo takes its items out but
  // never removes the fallback toolbar.
  ASSERT_EQ(Toolbar(host, u"Miscellaneous_Toolbar"), misc);
  EXPECT_TRUE(misc->m_children.empty());
}

TEST_F(ToolbarChangesTest, AnItemWithAnExistingIdIsOverwrittenWhereItStands) {
  HostFile host = Host();
  // The insert is aimed at LW_Document, but "lw_new" matches LW_New in LW_Standard. That button is
  // replaced where it stands, and only X1 is appended to LW_Document.
  std::unique_ptr<CZorbToolbarItemChangeInsert> change(
      ItemInsert(CZorbConfigChange::kAppendTo, u"LW_Document",
                 {Node(u"button", {{u"id", u"lw_new"}, {u"command", u"mine()"}},
                       {Node(u"icon", {{u"src", u"n.png"}})}),
                  Button(u"X1")}));
  EXPECT_EQ(change->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  // The replaced item keeps its place but takes the inserted id spelling "lw_new".
  EXPECT_EQ(ChildIds(Toolbar(host, u"LW_Standard")), (Ids{u"lw_new", u"LW_Open"}));
  EXPECT_EQ(ChildIds(Toolbar(host, u"LW_Document")),
            (Ids{u"LW_CodeView", u"", u"LW_FileMgmt", u"LW_Title", u"X1"}));
  // The replacing node takes the inserted attributes and children whole: command "mine()", no
  // tooltip, and the single icon child.
  const CZorbXmlObject* overwritten = Toolbar(host, u"LW_Standard")->m_children.front();
  EXPECT_EQ(Attr(overwritten, u"command"), u"mine()");
  EXPECT_EQ(Attr(overwritten, u"tooltip"), u"");
  ASSERT_EQ(overwritten->m_children.size(), 1u);

  // The same through a toolbar insert into the existing toolbar; items
  // without an id are left out there.
  std::unique_ptr<CZorbToolbarChangeInsert> insert(
      ToolbarInsert({Node(u"toolbar", {{u"id", u"LW_STANDARD"}},
                          {Node(u"button", {{u"id", u"LW_Open"}, {u"tooltip", u"Again"}}),
                           Node(u"separator", {}), Button(u"X2")}),
                     new CZorbXmlComment(u"not a toolbar")}));
  // "LW_STANDARD" merges into the host toolbar. LW_Open is overwritten and gets the tooltip
  // "Again". The separator has no id and is left out. X2 is appended. The comment is not a toolbar
  // and is skipped, yet the result is still no error.
  EXPECT_EQ(insert->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(ChildIds(Toolbar(host, u"LW_Standard")), (Ids{u"lw_new", u"LW_Open", u"X2"}));
  // The last child is the inserted X2, as its command shows.
  EXPECT_EQ(Attr(Toolbar(host, u"LW_Standard")->m_children.back(), u"command"), u"lw.run('X2')");
  EXPECT_EQ(Attr(Find(host.get(), u"button", u"LW_Open"), u"tooltip"), u"Again");
}

TEST_F(ToolbarChangesTest, UndoOfAToolbarInsertLeavesAToolbarThatStillHoldsItems) {
  HostFile host = Host();
  // The other extension's set, as the product hands it over.
  CZorbToolbarConfigChanges mineSet;
  // The set takes ownership of mine through m_children, so mine is held only as a raw pointer
  // here.
  auto* mine = ToolbarInsert({Node(u"toolbar", {{u"id", u"Shared"}}, {Button(u"Mine")})});
  mineSet.m_children.push_back(mine);
  std::unique_ptr<CZorbToolbarChangeInsert> theirs(
      ToolbarInsert({Node(u"toolbar", {{u"id", u"Shared"}}, {Button(u"Theirs")})}));
  EXPECT_EQ(mine->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  // Shared already exists after mine, so theirs merges its button into it instead of adding a
  // second toolbar.
  EXPECT_EQ(theirs->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  // The toolbar theirs merged into is mine's, not the host's.
  hostnode::NoteOwners(*theirs, {{u"Mine", &mineSet}});
  EXPECT_EQ(ChildIds(Toolbar(host, u"Shared")), (Ids{u"Mine", u"Theirs"}));

  // Mine's undo takes only its own button. The toolbar stays because it still holds the button
  // from theirs.
  EXPECT_EQ(mine->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(ChildIds(Toolbar(host, u"Shared")), (Ids{u"Theirs"}));
  // Mine's removal hands the toolbar over; the last one out takes it.
  EXPECT_TRUE(hostnode::ForgetOwnedBy(*theirs, u"Mine", {&mineSet}));
  // Now that no other owner is noted, theirs' undo removes the whole toolbar along with its
  // button.
  EXPECT_EQ(theirs->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(Toolbar(host, u"Shared"), nullptr);
}

TEST_F(ToolbarChangesTest, AHostToolbarAnotherEmptiedAfterTheInsertStaysForTheirUndo) {
  // An extension adds its button to the host's toolbar (by an item insert
  // or a toolbar insert merged into it); another, installed next, takes
  // the host's buttons out. The first one's undo leaves the emptied
  // toolbar, so that the second one's undo has it to put them into.
  for (const bool merged : {false, true}) {
    SCOPED_TRACE(merged ? "toolbar insert" : "item insert");
    HostFile host = Host();
    // The text of the untouched document, compared at the end of each round.
    const std::u16string original = Document(*host.get());
    std::unique_ptr<CZorbConfigChange> add;
    if (merged)
      add.reset(ToolbarInsert({Node(u"toolbar", {{u"id", u"LW_Standard"}}, {Button(u"Theirs")})}));
    else
      add.reset(ItemInsert(4, u"LW_Standard", {Button(u"Theirs")}));
    std::unique_ptr<CZorbToolbarItemChangeRemove> takeNew(
        ById<CZorbToolbarItemChangeRemove>(u"LW_New"));
    std::unique_ptr<CZorbToolbarItemChangeRemove> takeOpen(
        ById<CZorbToolbarItemChangeRemove>(u"LW_Open"));
    ASSERT_EQ(add->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
    ASSERT_EQ(takeNew->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
    ASSERT_EQ(takeOpen->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
    EXPECT_EQ(ChildIds(Toolbar(host, u"LW_Standard")), (Ids{u"Theirs"}));

    // The add is undone before the removals are. Its undo must leave the emptied host toolbar in
    // place, as the next assertion checks.
    EXPECT_EQ(add->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
    ASSERT_NE(Toolbar(host, u"LW_Standard"), nullptr);
    EXPECT_TRUE(Toolbar(host, u"LW_Standard")->m_children.empty());
    // The removals are undone in reverse order, LW_Open first and then LW_New, so that each goes
    // back where it stood.
    EXPECT_EQ(takeOpen->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
    EXPECT_EQ(takeNew->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
    EXPECT_EQ(Document(*host.get()), original);
  }
}

TEST_F(ToolbarChangesTest, UndoOfANewToolbarTakesItsOwnItemNotTheHostsNamesake) {
  // A new toolbar is copied whole, so it may carry an item whose id a host
  // toolbar earlier in the file also has; the undo must not take the host's.
  HostFile host = Host();
  const std::string original = host.Saved();
  std::unique_ptr<CZorbToolbarChangeInsert> insert(ToolbarInsert(
      {Node(u"toolbar", {{u"id", u"MyExt_Toolbar"}}, {Button(u"LW_New"), Button(u"MyExt_A")})}));
  ASSERT_EQ(insert->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(ChildIds(Toolbar(host, u"MyExt_Toolbar")), (Ids{u"LW_New", u"MyExt_A"}));
  EXPECT_EQ(insert->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(Toolbar(host, u"MyExt_Toolbar"), nullptr);
  // The host's own LW_New is still in LW_Standard after the undo removed the toolbar that had a
  // namesake.
  EXPECT_EQ(ChildIds(Toolbar(host, u"LW_Standard")), (Ids{u"LW_New", u"LW_Open"}));
  EXPECT_EQ(host.Saved(), original);
}

TEST_F(ToolbarChangesTest, FailuresAndRemoves) {
  HostFile host = Host();
  // A file with no toolbarset, used for the cases that need one and must fail.
  CZorbGenericXmlFile empty;
  auto remove = ById<CZorbToolbarChangeRemove>;
  auto removeItem = ById<CZorbToolbarItemChangeRemove>;
  struct Case {
    const char* name;
    // A bare pointer, taken over by a unique_ptr inside the loop.
    CZorbConfigChange* change;
    CZorbXmlFile* file;
    Code code;
  } cases[] = {
      {"insert without toolbarset", ToolbarInsert({Node(u"toolbar", {{u"id", u"T"}})}), &empty,
       Code::kToolbarChangeFailed},
      {"insert without a toolbar", ToolbarInsert({Button(u"B")}), host.get(),
       Code::kToolbarChangeFailed},
      {"item insert without toolbarset", ItemInsert(4, u"LW_Standard", {Button(u"B")}), &empty,
       Code::kToolbarChangeFailed},
      {"item insert without a file", ItemInsert(4, u"LW_Standard", {Button(u"B")}), nullptr,
       Code::kToolbarChangeFailed},
      {"remove a missing toolbar", remove(u"Nothing"), host.get(), Code::kToolbarChangeFailed},
      {"remove with an empty id", remove(u""), host.get(), Code::kToolbarChangeFailed},
      {"remove a missing item", removeItem(u"Nothing"), host.get(), Code::kToolbarChangeFailed},
      {"remove without a file", removeItem(u"LW_New"), nullptr, Code::kToolbarChangeFailed},
      {"remove an item", removeItem(u"lw_new"), host.get(), Code::kNoError},
      {"remove the last item, the toolbar stays", removeItem(u"LW_Open"), host.get(),
       Code::kNoError},
      {"remove a toolbar", remove(u"lw_document"), host.get(), Code::kNoError},
  };
  // Successful removals are kept alive past the loop, because their undo data is needed at the
  // end.
  std::vector<std::unique_ptr<CZorbConfigChange>> removes;
  const std::u16string original = Document(*host.get());
  for (Case& c : cases) {
    std::unique_ptr<CZorbConfigChange> change(c.change);
    // All cases run on the same host, in table order. Removing lw_new and then LW_Open empties
    // LW_Standard, and lw_document then takes away that whole toolbar.
    EXPECT_EQ(change->MakeChange(nullptr, c.file, nullptr), c.code) << c.name;
    // Undos never fail.
    EXPECT_EQ(change->UndoChange(nullptr, nullptr, nullptr), Code::kNoError) << c.name;
    // Only the removal kinds are kept, because every insert case here failed and has nothing to
    // give back.
    if (dynamic_cast<CZorbToolbarChangeRemove*>(change.get()) ||
        dynamic_cast<CZorbToolbarItemChangeRemove*>(change.get()))
      removes.push_back(std::move(change));
  }
  // What is left is the child without an id and the emptied LW_Standard: removing a toolbar's last
  // item does not remove the toolbar.
  EXPECT_EQ(ChildIds(CZorbToolbarChange::FindToolbarSet(host.get())), (Ids{u"", u"LW_Standard"}));
  EXPECT_TRUE(Toolbar(host, u"LW_Standard")->m_children.empty());
  // Undone from the last to the first, the removals give back what they
  // took, each where it stood.
  for (auto it = removes.rbegin(); it != removes.rend(); ++it)
    EXPECT_EQ((*it)->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  // Undoing in reverse order rebuilds the document text exactly.
  EXPECT_EQ(Document(*host.get()), original);
}

TEST_F(ToolbarChangesTest, AToolbarFileOfTheExtensionIsMadeFromTheTemplate) {
  CZorbToolbarConfigChanges set;
  // Setting a file name points the set at its own file under Config/Toolbars instead of the host's
  // toolbars.xml.
  set.m_fileName = u"MyExt.xml";
  set.m_children.push_back(
      ToolbarInsert({Node(u"toolbar", {{u"id", u"MyExt_Toolbar"}}, {Button(u"MyExt_A")})}));
  // Only the folder is created, so the install has to make the file.
  sandbox.makeFolder("Config/Toolbars");
  const auto installed = ApplyChangeSet(set, sandbox.colon("Config"), Operation::Install);
  EXPECT_EQ(installed.results, (std::vector<int>{0}));
  HostFile check(sandbox, "Config/Toolbars/MyExt.xml",
                 sandbox.readFile("Config/Toolbars/MyExt.xml"));
  ASSERT_TRUE(check.Loaded());
  EXPECT_EQ(ChildIds(Toolbar(check, u"MyExt_Toolbar")), (Ids{u"MyExt_A"}));
}

// A description holds each change as its row of the change kinds writes
// it; in a host's file, where another change's insert carries it, it keeps
// the form its own writer gives.
TEST(ToolbarChanges, WriteThemselvesAsDescriptionAndHostFileElements) {
  // The locale comes out as xml:lang in both written forms.
  auto* items = ItemInsert(CZorbConfigChange::kInsertBefore, u"LW_New",
                           {Node(u"button", {{u"id", u"B"}})}, u"LW_Standard");
  items->m_locale = u"de_DE";
  auto* remove = new CZorbToolbarChangeRemove();
  remove->m_id = u"T";
  auto* removeItem = new CZorbToolbarItemChangeRemove();
  removeItem->m_id = u"B";
  removeItem->m_locale = u"fr";
  // described is the row form written by Described. inHostFile is the form written by Written, as
  // it appears inside a host file. Both are written at depth 1.
  struct Case {
    CZorbXmlObject* change;
    std::u16string described;
    std::u16string inHostFile;
  } cases[] = {
      {items,
       u"\t<toolbar-item-insert insertBefore=\"LW_New\" toolbar=\"LW_Standard\" "
       u"xml:lang=\"de_DE\">\r"
       u"\t\t<button id=\"B\" />\r\t</toolbar-item-insert>\r",
       u"\t<toolbar-item-insert insertBefore=\"LW_New\" toolbar=\"LW_Standard\" "
       u"xml:lang=\"de_DE\">\r"
       u"\t\t<button id=\"B\" />\r\t</toolbar-item-insert>\r"},
      {ItemInsert(CZorbConfigChange::kInsertAfter, u"X", {}),
       u"\t<toolbar-item-insert insertAfter=\"X\" />\r",
       u"\t<toolbar-item-insert insertAfter=\"X\">\r\t</toolbar-item-insert>\r"},
      {ItemInsert(CZorbConfigChange::kPrependTo, u"X", {}),
       u"\t<toolbar-item-insert prependTo=\"X\" />\r",
       u"\t<toolbar-item-insert prependTo=\"X\">\r\t</toolbar-item-insert>\r"},
      // Without a place the description names none, as it was read.
      {ItemInsert(0, u"X", {}), u"\t<toolbar-item-insert />\r",
       u"\t<toolbar-item-insert appendTo=\"X\">\r\t</toolbar-item-insert>\r"},
      {ToolbarInsert({Node(u"toolbar", {{u"id", u"T"}})}),
       u"\t<toolbar-insert>\r\t\t<toolbar id=\"T\" />\r\t</toolbar-insert>\r",
       u"\t<toolbar-insert>\r\t\t<toolbar id=\"T\" />\r\t</toolbar-insert>\r"},
      {remove, u"\t<toolbar-remove id=\"T\" />\r", u"\t<toolbar-remove id=\"T\" />\r"},
      {removeItem, u"\t<toolbar-item-remove id=\"B\" xml:lang=\"fr\" />\r",
       u"\t<toolbar-item-remove id=\"B\" xml:lang=\"fr\" />\r"},
  };
  for (Case& c : cases) {
    std::unique_ptr<CZorbXmlObject> change(c.change);
    // The checks run on a clone, so position, ids, locale and children must all survive Clone.
    std::unique_ptr<CZorbXmlObject> copy(change->Clone());
    // An empty item insert closes itself in the description but is written open and closed in the
    // host file. With position 0, the description names no place, while the host form writes
    // appendTo.
    EXPECT_EQ(Described(*copy, 1), c.described);
    EXPECT_EQ(Written(*copy, 1), c.inHostFile);
  }
}

TEST_F(ToolbarChangesTest, AHostToolbarOthersEmptiedStaysForTheirUndo) {
  // One extension takes the host's buttons out of its toolbar, another
  // then adds its own to that toolbar. The second one's undo leaves the
  // host's toolbar, so that the first one's undo has it to put them into.
  HostFile host = Host();
  const std::u16string original = Document(*host.get());
  std::unique_ptr<CZorbToolbarItemChangeRemove> takeNew(
      ById<CZorbToolbarItemChangeRemove>(u"LW_New"));
  std::unique_ptr<CZorbToolbarItemChangeRemove> takeOpen(
      ById<CZorbToolbarItemChangeRemove>(u"LW_Open"));
  std::unique_ptr<CZorbToolbarChangeInsert> add(
      ToolbarInsert({Node(u"toolbar", {{u"id", u"LW_Standard"}}, {Button(u"Theirs")})}));
  ASSERT_EQ(takeNew->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  ASSERT_EQ(takeOpen->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  // This toolbar insert merges into the host toolbar that the two removals have just emptied.
  ASSERT_EQ(add->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(ChildIds(Toolbar(host, u"LW_Standard")), (Ids{u"Theirs"}));

  // Undoing the add first must leave the host toolbar, now empty, for the removals to refill.
  EXPECT_EQ(add->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  ASSERT_NE(Toolbar(host, u"LW_Standard"), nullptr);
  EXPECT_TRUE(Toolbar(host, u"LW_Standard")->m_children.empty());
  EXPECT_EQ(takeOpen->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(takeNew->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(Document(*host.get()), original);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

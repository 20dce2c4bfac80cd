/*
 * Tests the insert bar's change kinds (category insert and remove, item insert and remove) against
 * the canonical insertbar.xml fixture. Helpers build the changes in memory, and most tests load
 * the fixture into a HostFile, call MakeChange and UndoChange directly and compare the child ids
 * that result. The fixture's categories are LW_Insertbar_Layout, LW_Insertbar_Forms and
 * LW_Insertbar_Favorites; the lookups by id in the cases ignore case. The install-folder reader is
 * static state shared across tests: one test sets it through the global g_box, and TearDown clears
 * it after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/CZorbExtensionButton.h"
#include "config/CZorbInsertbarChangeInsert.h"
#include "config/CZorbInsertbarChangeRemove.h"
#include "config/CZorbInsertbarConfigChanges.h"
#include "config/CZorbInsertbarItemChangeInsert.h"
#include "config/CZorbInsertbarItemChangeRemove.h"
#include "config/tests/ChangeSetApplier.h"
#include "config/tests/ConfigTestFiles.h"
#include "config/tests/XmlChangeTestSupport.h"
#include "transaction/CInstallCreateFolder.h"
#include "transaction/CZorbExtensionInstallStep.h"

namespace {
namespace PLEXAR_UNITY_ID {

using namespace config2test;
using configtest::ApplyChangeSet;
using configtest::Canonical;
using configtest::Operation;

using Code = CZorbConfigChange::ErrorCode;
using Ids = std::vector<std::u16string>;

// The label repeats the id, so the buttons carry an attribute besides the id.
CZorbXmlObject* Button(const char16_t* id) {
  return Node(u"button", {{u"id", id}, {u"label", id}});
}

// Carries a label resource id and a label text. The install must write the text as the host's
// label attribute and keep the resource id out of the host's file.
CZorbExtensionButton* LabelledButton(const char16_t* id, const char16_t* text) {
  auto* button = new CZorbExtensionButton();
  button->SetAttribute(u"id", id);
  button->m_labelResId = u"insertbar/label/x";
  button->m_labelText = text;
  return button;
}

// position is one of CZorbConfigChange's position constants, or 0 for none. id names the reference
// item or container, and category names a category to fall back on when the reference is missing.
// The caller owns the returned change: tests wrap it in unique_ptr or push it into a set's
// m_children.
CZorbInsertbarItemChangeInsert* ItemInsert(int position, const char16_t* id,
                                           std::initializer_list<CZorbXmlObject*> items,
                                           const char16_t* category = u"") {
  auto* change = new CZorbInsertbarItemChangeInsert();
  change->m_position = position;
  change->m_id = id;
  change->m_categoryId = category;
  return With(change, items);
}

// With position 0 and an empty id, a category whose id the host already has is merged into it, and
// any other category goes to the end of the insert bar.
CZorbInsertbarChangeInsert* CategoryInsert(int position, const char16_t* id,
                                           std::initializer_list<CZorbXmlObject*> categories) {
  auto* change = new CZorbInsertbarChangeInsert();
  change->m_position = position;
  change->m_id = id;
  return With(change, categories);
}

// The folder attribute repeats the id; the merge test checks that a merge keeps the host's folder
// instead.
CZorbXmlObject* Category(const char16_t* id, std::initializer_list<CZorbXmlObject*> items) {
  return Node(u"category", {{u"id", id}, {u"folder", id}}, items);
}

// The sandbox stands in for a product: the reader only compares pointers.
const testsupport::SandboxMachine* g_box = nullptr;

class InsertbarChangesTest : public testsupport::SandboxTest {
 protected:
  // Clears the static reader so that a later test starts without one; PostMakeChange fails when no
  // reader is set.
  void TearDown() override { CZorbInsertbarItemChangeInsert::SetInstallFolderReader(nullptr); }

  // A fresh model of the fixture in the sandbox for each call, so the cases in a loop don't see
  // each other's edits.
  HostFile Host() {
    return HostFile(sandbox, "Config/Objects/insertbar.xml", Canonical(Fixture("insertbar.xml")));
  }

  static CZorbXmlObject* Insertbar(HostFile& host) {
    return CZorbInsertbarChange::FindInsertbar(host.get());
  }
  static CZorbXmlObject* CategoryOf(HostFile& host, const char16_t* id) {
    return Find(host.get(), u"category", id);
  }
};

// Baseline for the tests that compare host.Saved() with the canonical fixture: load and save alone
// change no byte.
TEST_F(InsertbarChangesTest, FixtureComesBackUnchangedFromALoadAndASave) {
  HostFile host = Host();
  ASSERT_TRUE(host.Loaded());
  EXPECT_EQ(host.Saved(), Canonical(Fixture("insertbar.xml")));
}

// Five changes in one set. Two categories after Layout, Field merged into the existing Forms
// category, Grid appended into the LW_Tables menubutton, Before placed ahead of LW_Form, and an
// item whose reference is missing and which has no category.
TEST_F(InsertbarChangesTest, InstallThenRemoveGivesBackTheFile) {
  const std::string original = Canonical(Fixture("insertbar.xml"));
  sandbox.writeFile("Config/Objects/insertbar.xml", original);

  CZorbInsertbarConfigChanges set;
  set.m_children.push_back(
      CategoryInsert(CZorbConfigChange::kInsertAfter, u"LW_Insertbar_Layout",
                     {Category(u"MyExt_One", {Button(u"MyExt_A")}),
                      Category(u"MyExt_Two", {Button(u"MyExt_B"), Button(u"MyExt_C")})}));
  set.m_children.push_back(
      CategoryInsert(0, u"", {Category(u"LW_Insertbar_Forms", {Button(u"MyExt_Field")})}));
  set.m_children.push_back(
      ItemInsert(CZorbConfigChange::kAppendTo, u"LW_Tables", {Button(u"MyExt_Grid")}));
  set.m_children.push_back(
      ItemInsert(CZorbConfigChange::kInsertBefore, u"LW_Form", {Button(u"MyExt_Before")}));
  set.m_children.push_back(
      ItemInsert(CZorbConfigChange::kInsertAfter, u"Nowhere", {Button(u"MyExt_Lost")}));

  const auto installed = ApplyChangeSet(set, sandbox.colon("Config"), Operation::Install);
  // Only the last change lands in the fallback category; that counts as a warning, not an error,
  // so the file is still saved.
  EXPECT_EQ(installed.results, (std::vector<int>{0, 0, 0, 0, Code::kPlacedInFallbackCategory}));
  EXPECT_EQ(installed.warnings, 1);
  ASSERT_TRUE(installed.saved);
  {
    HostFile check(sandbox, "Config/Objects/insertbar.xml",
                   sandbox.readFile("Config/Objects/insertbar.xml"));
    // LW_Insertbar_Common is not in the fixture; the fallback created it at the end.
    EXPECT_EQ(ChildIds(Insertbar(check)),
              (Ids{u"LW_Insertbar_Layout", u"MyExt_One", u"MyExt_Two", u"LW_Insertbar_Forms",
                   u"LW_Insertbar_Favorites", u"LW_Insertbar_Common"}));
    // The merged Field goes after LW_Form, and the item inserted before LW_Form comes first.
    EXPECT_EQ(ChildIds(CategoryOf(check, u"LW_Insertbar_Forms")),
              (Ids{u"MyExt_Before", u"LW_Form", u"MyExt_Field"}));
    EXPECT_EQ(ChildIds(Find(check.get(), u"menubutton", u"LW_Tables")),
              (Ids{u"LW_Table", u"LW_Expanded", u"MyExt_Grid"}));
    // The created fallback category is given the folder "Common".
    EXPECT_EQ(Attr(CategoryOf(check, u"LW_Insertbar_Common"), u"folder"), u"Common");
  }

  // The same in-memory set undoes its own install; the result must be the original bytes.
  const auto removed = ApplyChangeSet(set, sandbox.colon("Config"), Operation::Remove);
  EXPECT_EQ(removed.errors, 0);
  EXPECT_EQ(sandbox.readFile("Config/Objects/insertbar.xml"), original);
}

TEST_F(InsertbarChangesTest, UndoOfANewCategoryTakesItsOwnItemsNotTheHostsNamesakes) {
  // A new category is copied whole, so it may carry items whose ids the
  // host's categories also have; the undo must not take the host's.
  HostFile host = Host();
  const std::string original = host.Saved();
  std::unique_ptr<CZorbInsertbarChangeInsert> insert(CategoryInsert(
      0, u"",
      {Category(u"MyExt_Cat", {Button(u"LW_Div"), Button(u"LW_Table"), Button(u"LW_Form")})}));
  ASSERT_EQ(insert->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(ChildIds(CategoryOf(host, u"MyExt_Cat")), (Ids{u"LW_Div", u"LW_Table", u"LW_Form"}));
  EXPECT_EQ(insert->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(CategoryOf(host, u"MyExt_Cat"), nullptr);
  // The host's LW_Form in Forms is untouched, though the new category had an item of that id.
  EXPECT_EQ(ChildIds(CategoryOf(host, u"LW_Insertbar_Forms")), (Ids{u"LW_Form"}));
  EXPECT_EQ(host.Saved(), original);
}

// Each case inserts X1 and X2 into a fresh host and checks the result code and the children of the
// node named by tag and into.
TEST_F(InsertbarChangesTest, ItemInsertFindsItsPlaceOrFallsBack) {
  struct Case {
    const char* name;
    int position;
    const char16_t* id;
    const char16_t* category;
    Code code;
    // Tag of the node whose children are checked afterwards.
    const char16_t* tag;
    const char16_t* into;
    Ids expected;
  } cases[] = {
      {"after an item in a menubutton",
       CZorbConfigChange::kInsertAfter,
       u"lw_table",
       u"",
       Code::kNoError,
       u"menubutton",
       u"LW_Tables",
       {u"LW_Table", u"X1", u"X2", u"LW_Expanded"}},
      {"before an item",
       CZorbConfigChange::kInsertBefore,
       u"LW_Div",
       u"",
       Code::kNoError,
       u"category",
       u"LW_Insertbar_Layout",
       {u"X1", u"X2", u"LW_Div", u"LW_Tables", u""}},
      {"front of a category",
       CZorbConfigChange::kPrependTo,
       u"LW_Insertbar_Forms",
       u"",
       Code::kNoError,
       u"category",
       u"LW_Insertbar_Forms",
       {u"X1", u"X2", u"LW_Form"}},
      {"front of a menubutton",
       CZorbConfigChange::kPrependTo,
       u"LW_Tables",
       u"",
       Code::kNoError,
       u"menubutton",
       u"LW_Tables",
       {u"X1", u"X2", u"LW_Table", u"LW_Expanded"}},
      {"missing item, named category",
       CZorbConfigChange::kInsertAfter,
       u"Nowhere",
       u"lw_insertbar_forms",
       Code::kNoError,
       u"category",
       u"LW_Insertbar_Forms",
       {u"LW_Form", u"X1", u"X2"}},
      {"an item that is no menubutton",
       CZorbConfigChange::kAppendTo,
       u"LW_Div",
       u"",
       Code::kPlacedInFallbackCategory,
       u"category",
       u"LW_Insertbar_Common",
       {u"X1", u"X2"}},
      {"no position",
       0,
       u"LW_Insertbar_Forms",
       u"",
       Code::kPlacedInFallbackCategory,
       u"category",
       u"LW_Insertbar_Common",
       {u"X1", u"X2"}},
  };
  for (const Case& c : cases) {
    HostFile host = Host();
    std::unique_ptr<CZorbInsertbarItemChangeInsert> change(
        ItemInsert(c.position, c.id, {Button(u"X1"), Button(u"X2")}, c.category));
    EXPECT_EQ(change->MakeChange(nullptr, host.get(), nullptr), c.code) << c.name;
    EXPECT_EQ(ChildIds(Find(host.get(), c.tag, c.into)), c.expected) << c.name;
  }
}

// The change inserts a menubutton with the id of the one holding the reference LW_Table, plus X1.
// The Layout category keeps its three children, while the host's menubutton ends up holding M1 and
// X1.
TEST_F(InsertbarChangesTest, OverwritingTheMenubuttonOfTheReferenceKeepsTheRestInIt) {
  const std::string original = Canonical(Fixture("insertbar.xml"));
  HostFile host = Host();
  std::unique_ptr<CZorbInsertbarItemChangeInsert> change(ItemInsert(
      CZorbConfigChange::kInsertBefore, u"LW_Table",
      {Node(u"menubutton", {{u"id", u"LW_Tables"}, {u"label", u"Mine"}}, {Button(u"M1")}),
       Button(u"X1")}));
  EXPECT_EQ(change->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(ChildIds(CategoryOf(host, u"LW_Insertbar_Layout")),
            (Ids{u"LW_Div", u"LW_Tables", u""}));
  EXPECT_EQ(ChildIds(Find(host.get(), u"menubutton", u"LW_Tables")), (Ids{u"M1", u"X1"}));
  // The host's menubutton, overwritten, comes back as it was.
  EXPECT_EQ(change->UndoChange(nullptr, host.get(), nullptr), Code::kNoError);
  // The undo restores the overwritten menubutton down to the byte.
  EXPECT_EQ(host.Saved(), original);
}

// The steps run in order on one host, so each sees the removals before it. The last step repeats
// the first and must fail because LW_Form is gone.
TEST_F(InsertbarChangesTest, AnEmptiedCategoryGoesUnlessItIsTheFavourites) {
  HostFile host = Host();
  struct Step {
    const char* name;
    const char16_t* id;
    Code code;
    Ids categories;
  } steps[] = {
      {"last item of a category",
       u"LW_Form",
       Code::kNoError,
       {u"LW_Insertbar_Layout", u"LW_Insertbar_Favorites"}},
      {"last item of the favourites",
       u"lw_fav_one",
       Code::kNoError,
       {u"LW_Insertbar_Layout", u"LW_Insertbar_Favorites"}},
      {"inside a menubutton",
       u"LW_Table",
       Code::kNoError,
       {u"LW_Insertbar_Layout", u"LW_Insertbar_Favorites"}},
      {"last item of a menubutton",
       u"LW_Expanded",
       Code::kNoError,
       {u"LW_Insertbar_Layout", u"LW_Insertbar_Favorites"}},
      {"gone already",
       u"LW_Form",
       Code::kInsertbarChangeFailed,
       {u"LW_Insertbar_Layout", u"LW_Insertbar_Favorites"}},
  };
  for (const Step& s : steps) {
    std::unique_ptr<CZorbInsertbarItemChangeRemove> change(
        ById<CZorbInsertbarItemChangeRemove>(s.id));
    EXPECT_EQ(change->MakeChange(nullptr, host.get(), nullptr), s.code) << s.name;
    EXPECT_EQ(ChildIds(Insertbar(host)), s.categories) << s.name;
  }
  // Favorites is kept even with no children left.
  EXPECT_TRUE(CategoryOf(host, u"LW_Insertbar_Favorites")->m_children.empty());
  // The menubutton stays, empty: only a category goes with its last item.
  EXPECT_EQ(ChildIds(CategoryOf(host, u"LW_Insertbar_Layout")),
            (Ids{u"LW_Div", u"LW_Tables", u""}));
}

// The changes run in order on one host, and each expectation includes the categories placed before
// it.
TEST_F(InsertbarChangesTest, CategoryInsertMergesOrPlacesWholeCategories) {
  HostFile host = Host();
  std::unique_ptr<CZorbInsertbarChangeInsert> before(
      CategoryInsert(CZorbConfigChange::kInsertBefore, u"LW_INSERTBAR_FORMS",
                     {Category(u"A", {Button(u"A1")}), Category(u"B", {})}));
  // The reference is given in capitals and still matches; A and B both go before Forms, in their
  // given order.
  EXPECT_EQ(before->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  std::unique_ptr<CZorbInsertbarChangeInsert> missingReference(CategoryInsert(
      CZorbConfigChange::kInsertAfter, u"Nowhere", {Category(u"C", {}), Category(u"D", {})}));
  EXPECT_EQ(missingReference->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  // Without the reference the categories keep their order at the end.
  EXPECT_EQ(ChildIds(Insertbar(host)),
            (Ids{u"LW_Insertbar_Layout", u"A", u"B", u"LW_Insertbar_Forms",
                 u"LW_Insertbar_Favorites", u"C", u"D"}));
  std::unique_ptr<CZorbInsertbarChangeInsert> after(CategoryInsert(
      CZorbConfigChange::kInsertAfter, u"a", {Category(u"A2", {}), Category(u"A3", {})}));
  // "a" matches the category A placed earlier, and A2 and A3 follow it in order.
  EXPECT_EQ(after->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(ChildIds(Insertbar(host)),
            (Ids{u"LW_Insertbar_Layout", u"A", u"A2", u"A3", u"B", u"LW_Insertbar_Forms",
                 u"LW_Insertbar_Favorites", u"C", u"D"}));

  // Merging: an item found in the category (menubuttons included) is
  // overwritten in place; items without an id are left out.
  std::unique_ptr<CZorbInsertbarChangeInsert> merge(
      CategoryInsert(0, u"",
                     {Node(u"category", {{u"id", u"lw_insertbar_layout"}, {u"folder", u"Other"}},
                           {Node(u"button", {{u"id", u"LW_EXPANDED"}, {u"label", u"New"}}),
                            Node(u"separator", {}), Button(u"Z")})}));
  // The host's category is matched case-insensitively and keeps its own folder, "Layout". The
  // change's LW_EXPANDED replaces the host's LW_Expanded inside the menubutton, in place and
  // keeping the change's spelling, so the host's command attribute is gone. The separator has no
  // id and is dropped, and Z is appended.
  EXPECT_EQ(merge->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(Attr(CategoryOf(host, u"LW_Insertbar_Layout"), u"folder"), u"Layout");
  EXPECT_EQ(ChildIds(CategoryOf(host, u"LW_Insertbar_Layout")),
            (Ids{u"LW_Div", u"LW_Tables", u"", u"Z"}));
  EXPECT_EQ(ChildIds(Find(host.get(), u"menubutton", u"LW_Tables")),
            (Ids{u"LW_Table", u"LW_EXPANDED"}));
  EXPECT_EQ(Attr(Find(host.get(), u"button", u"LW_Expanded"), u"label"), u"New");
  EXPECT_EQ(Attr(Find(host.get(), u"button", u"LW_Expanded"), u"command"), u"");

  // The first child taken decides; a later non-category ends the work.
  std::unique_ptr<CZorbInsertbarChangeInsert> notFirst(
      CategoryInsert(0, u"", {Button(u"Q"), Category(u"E", {})}));
  // A change whose first child is not a category fails and places nothing, so E never appears.
  EXPECT_EQ(notFirst->MakeChange(nullptr, host.get(), nullptr), Code::kInsertbarChangeFailed);
  std::unique_ptr<CZorbInsertbarChangeInsert> notLater(
      CategoryInsert(0, u"", {Category(u"F", {}), Button(u"Q"), Category(u"G", {})}));
  // F is placed; the button after it stops the work, so G never appears.
  EXPECT_EQ(notLater->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(ChildIds(Insertbar(host)).back(), u"F");
  EXPECT_EQ(Find(host.get(), u"category", u"G"), nullptr);
  EXPECT_EQ(Find(host.get(), u"category", u"E"), nullptr);
  // A category insert with no children fails.
  std::unique_ptr<CZorbInsertbarChangeInsert> none(CategoryInsert(0, u"", {}));
  EXPECT_EQ(none->MakeChange(nullptr, host.get(), nullptr), Code::kInsertbarChangeFailed);
}

// Covers a new category, a merge into Forms (overwriting LW_Form and adding M3), and an item
// appended into the new category Mine; each placed button's label must be the description's text.
TEST_F(InsertbarChangesTest, ButtonsOfTheDescriptionTakeTheirLabelText) {
  HostFile host = Host();
  std::unique_ptr<CZorbInsertbarChangeInsert> category(CategoryInsert(
      0, u"", {Category(u"Mine", {LabelledButton(u"M1", u"First"), LabelledButton(u"M2", u"")})}));
  std::unique_ptr<CZorbInsertbarChangeInsert> merge(CategoryInsert(
      0, u"",
      {Category(u"LW_Insertbar_Forms",
                {LabelledButton(u"LW_Form", u"Formular"), LabelledButton(u"M3", u"Third")})}));
  // This item insert can only find its reference Mine because the category change runs before it.
  std::unique_ptr<CZorbInsertbarItemChangeInsert> item(
      ItemInsert(CZorbConfigChange::kAppendTo, u"Mine", {LabelledButton(u"M4", u"Fourth")}));
  EXPECT_EQ(category->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(merge->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);
  EXPECT_EQ(item->MakeChange(nullptr, host.get(), nullptr), Code::kNoError);

  struct Expect {
    const char16_t* id;
    const char16_t* label;
  } expected[] = {{u"M1", u"First"},
                  {u"M2", u""},
                  {u"LW_Form", u"Formular"},
                  {u"M3", u"Third"},
                  {u"M4", u"Fourth"}};
  for (const Expect& e : expected) {
    const CZorbXmlObject* placed = Find(host.get(), u"button", e.id);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(Attr(placed, u"label"), e.label);
    // The resource id is the description's, never the host's.
    EXPECT_EQ(Written(*placed).find(u"resid:label"), std::u16string::npos);
  }
  // The change itself keeps its labels for the description.
  EXPECT_NE(Described(*category).find(u"resid:label=\"insertbar/label/x\""), std::u16string::npos);
}

// The product pointer is the sandbox's address, reinterpreted. Only the reader set below looks at
// it, and it only compares it with g_box.
TEST_F(InsertbarChangesTest, FallbackCategoryGetsTheHostsFolder) {
  sandbox.makeFolder("Applications/Host");
  g_box = &sandbox;
  const auto* product = reinterpret_cast<const CZorbProduct*>(&sandbox);
  std::unique_ptr<CZorbInsertbarItemChangeInsert> change(ItemInsert(0, u"", {Button(u"X")}));
  CZorbTypedVector<CZorbExtensionInstallStep*> steps;

  // Other results and a missing product or list pass through untouched.
  EXPECT_EQ(change->PostMakeChange(Code::kNoError, product, &steps), Code::kNoError);
  EXPECT_EQ(change->PostMakeChange(Code::kPlacedInFallbackCategory, nullptr, &steps),
            Code::kPlacedInFallbackCategory);
  EXPECT_EQ(change->PostMakeChange(Code::kPlacedInFallbackCategory, product, nullptr),
            Code::kPlacedInFallbackCategory);
  EXPECT_TRUE(steps.empty());

  // Without a way to read the install folder the folder cannot be made.
  EXPECT_EQ(change->PostMakeChange(Code::kPlacedInFallbackCategory, product, &steps),
            Code::kInsertbarChangeFailed);

  // The reader answers only for the sandbox's pointer and gives the colon form of
  // Applications/Host as the install folder.
  CZorbInsertbarItemChangeInsert::SetInstallFolderReader(
      [](const CZorbProduct* p, CString& folder) {
        if (p != reinterpret_cast<const CZorbProduct*>(g_box)) return false;
        folder = g_box->colon("Applications/Host").c_str();
        return true;
      });
  // Success keeps the fallback code and appends one CInstallCreateFolder step. The folder is
  // Configuration/Objects/Common under the install folder.
  EXPECT_EQ(change->PostMakeChange(Code::kPlacedInFallbackCategory, product, &steps),
            Code::kPlacedInFallbackCategory);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_TRUE(sandbox.isFolder("Applications/Host/Configuration/Objects/Common"));
  auto* step = dynamic_cast<CInstallCreateFolder*>(steps.front());
  ASSERT_NE(step, nullptr);
  // Undoing the step deletes the folder that it made.
  EXPECT_EQ(step->Undo(), 0);
  EXPECT_FALSE(sandbox.exists("Applications/Host/Configuration/Objects/Common"));
  // Steps in the list are deleted by the test, not by PostMakeChange.
  for (CZorbExtensionInstallStep* s : steps) delete s;
  steps.clear();

  // A file where the folder should go makes the step fail.
  sandbox.writeFile("Applications/Host/Configuration/Objects/Common", "in the way");
  // The step is still appended when making the folder fails, so the list holds one step to delete.
  EXPECT_EQ(change->PostMakeChange(Code::kPlacedInFallbackCategory, product, &steps),
            Code::kInsertbarChangeFailed);
  EXPECT_EQ(steps.size(), 1u);
  for (CZorbExtensionInstallStep* s : steps) delete s;
}

// Each case checks the result of MakeChange and then that UndoChange succeeds and leaves the
// host's document as it was before the change.
TEST_F(InsertbarChangesTest, FailuresAndRemoves) {
  HostFile host = Host();
  CZorbGenericXmlFile empty;
  // A pointer to the ById template instance for category removes, reused by three cases.
  auto removeCategory = ById<CZorbInsertbarChangeRemove>;
  struct Case {
    const char* name;
    CZorbConfigChange* change;
    CZorbXmlFile* file;
    Code code;
  } cases[] = {
      {"category insert without insertbar", CategoryInsert(0, u"", {Category(u"A", {})}), &empty,
       Code::kInsertbarChangeFailed},
      {"item insert without insertbar", ItemInsert(4, u"LW_Insertbar_Forms", {Button(u"B")}),
       &empty, Code::kInsertbarChangeFailed},
      {"item insert without a file", ItemInsert(4, u"LW_Insertbar_Forms", {Button(u"B")}), nullptr,
       Code::kInsertbarChangeFailed},
      {"remove a missing category", removeCategory(u"Nothing"), host.get(),
       Code::kInsertbarChangeFailed},
      {"remove an item without a file", ById<CZorbInsertbarItemChangeRemove>(u"LW_Div"), nullptr,
       Code::kInsertbarChangeFailed},
      {"remove a category", removeCategory(u"lw_insertbar_layout"), host.get(), Code::kNoError},
  };
  for (Case& c : cases) {
    std::unique_ptr<CZorbConfigChange> change(c.change);
    // Taken before each change; cases that act on the empty file or on no file must leave the host
    // alone too.
    const std::u16string before = Document(*host.get());
    EXPECT_EQ(change->MakeChange(nullptr, c.file, nullptr), c.code) << c.name;
    if (c.code == Code::kNoError) {
      EXPECT_EQ(ChildIds(Insertbar(host)), (Ids{u"LW_Insertbar_Forms", u"LW_Insertbar_Favorites"}));
    }
    // Undos never fail; a removal's undo gives back what it took.
    EXPECT_EQ(change->UndoChange(nullptr, c.file, nullptr), Code::kNoError) << c.name;
    EXPECT_EQ(Document(*host.get()), before) << c.name;
  }
}

// A description holds each change as its row of the change kinds writes
// it; in a host's file, where another change's insert carries it, it keeps
// the form its own writer gives.
TEST(InsertbarChanges, WriteThemselvesAsDescriptionAndHostFileElements) {
  auto* items = ItemInsert(CZorbConfigChange::kInsertAfter, u"LW_Div",
                           {Node(u"button", {{u"id", u"B"}})}, u"LW_Insertbar_Layout");
  items->m_locale = u"ja_JP";
  auto* remove = new CZorbInsertbarChangeRemove();
  remove->m_id = u"C";
  struct Case {
    CZorbXmlObject* change;
    std::u16string described;
    std::u16string inHostFile;
  } cases[] = {
      {items,
       u"<insertbar-item-insert insertAfter=\"LW_Div\" category=\"LW_Insertbar_Layout\" "
       u"xml:lang=\"ja_JP\">\r"
       u"\t<button id=\"B\" />\r</insertbar-item-insert>\r",
       u"<insertbar-item-insert insertAfter=\"LW_Div\" category=\"LW_Insertbar_Layout\" "
       u"xml:lang=\"ja_JP\">\r"
       u"\t<button id=\"B\" />\r</insertbar-item-insert>\r"},
      {ItemInsert(CZorbConfigChange::kAppendTo, u"X", {}),
       u"<insertbar-item-insert appendTo=\"X\" />\r",
       u"<insertbar-item-insert appendTo=\"X\">\r</insertbar-item-insert>\r"},
      {CategoryInsert(CZorbConfigChange::kInsertBefore, u"X", {}),
       u"<insertbar-insert insertBefore=\"X\" />\r",
       u"<insertbar-insert insertBefore=\"X\">\r</insertbar-insert>\r"},
      {CategoryInsert(CZorbConfigChange::kAppendTo, u"X", {}), u"<insertbar-insert />\r",
       u"<insertbar-insert>\r</insertbar-insert>\r"},
      {remove, u"<insertbar-remove id=\"C\" />\r", u"<insertbar-remove id=\"C\" />\r"},
      {ById<CZorbInsertbarItemChangeRemove>(u"B"), u"<insertbar-item-remove id=\"B\" />\r",
       u"<insertbar-item-remove id=\"B\" />\r"},
  };
  for (Case& c : cases) {
    std::unique_ptr<CZorbXmlObject> change(c.change);
    // Only the clone is written, and the original is destroyed with it at the end of the
    // iteration.
    std::unique_ptr<CZorbXmlObject> copy(change->Clone());
    EXPECT_EQ(Described(*copy), c.described);
    EXPECT_EQ(Written(*copy), c.inHostFile);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

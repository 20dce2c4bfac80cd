/*
 * Tests for inserting and removing menu and shortcut nodes in a menus file. The fixture loads XML
 * text into a CZorbMenusXmlFile, and the helper makers build change objects whose children are raw
 * pointers pushed into m_children. Each test runs MakeChange or UndoChange with a change set
 * (usually the fixture's master). It then checks the file through ShapeOf, which reduces a node's
 * direct children to tagged id strings, or through the text Save writes. Undo checks compare the
 * saved text with what was saved before the changes, so a restore must reproduce the file exactly.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "config/CZorbExtensionAction.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbExtensionShortcutList.h"
#include "config/CZorbGenericXmlFile.h"
#include "config/CZorbMasterConfigChanges.h"
#include "config/CZorbMenuChangeInsert.h"
#include "config/CZorbMenuChangeRemove.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/CZorbServerBehaviorChanges.h"
#include "config/CZorbServerFormatChanges.h"
#include "config/CZorbShortcutChangeInsert.h"
#include "config/CZorbShortcutChangeRemove.h"
#include "config/tests/ChangeSetReader.h"
#include "config/tests/ConfigTestFiles.h"
#include "config/tests/MenuTestNodes.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Shape = std::vector<std::u16string>;
using Code = CZorbConfigChange::ErrorCode;

// A null Get() becomes the empty string, so unset ids and names compare as "" instead of being
// dereferenced.
std::u16string Str(const CString& s) {
  return s.Get() ? std::u16string(s.Get()) : std::u16string();
}

// Node makers for the children of a change.
using menutest::Item;
using menutest::Menu;
using menutest::Sep;
// The other makers follow this pattern: allocate with new, set the fields a test reads, and return
// the raw pointer for a change's m_children.
CZorbExtensionMenuBar* Bar(const char16_t* id) {
  auto* menubar = new CZorbExtensionMenuBar();
  menubar->m_id = id;
  return menubar;
}
CZorbXmlComment* Comment(const char16_t* text) {
  return new CZorbXmlComment(text);
}
// The title is set to the id, so a merge into a host format with a different title changes that
// title; AFormatWithAnIdThereIsMergedNotAdded checks exactly this.
CZorbExtensionServerFormat* Format(const char16_t* id) {
  auto* format = new CZorbExtensionServerFormat();
  format->m_id = id;
  format->m_title = id;
  return format;
}
// With the default, key is the empty string. The saved-text check in
// ShortcutInsertWithoutAListIdAddsItsLists shows such a shortcut written with only an id
// attribute.
CZorbExtensionShortcut* Shortcut(const char16_t* id, const char16_t* key = u"") {
  auto* shortcut = new CZorbExtensionShortcut();
  shortcut->m_id = id;
  shortcut->m_key = key;
  return shortcut;
}
// Lists made here carry only an id. Shortcuts either follow a list in a change's flat child
// sequence or are pushed into the list's own m_children.
CZorbExtensionShortcutList* List(const char16_t* id) {
  auto* list = new CZorbExtensionShortcutList();
  list->m_tag.Empty();  // as the description reader leaves it
  list->m_id = id;
  return list;
}

// Children are pushed in the order given. Where they land in the host depends on the position, and
// for appends to the whole file the expected shapes show them in reverse.
std::unique_ptr<CZorbMenuChangeInsert> Insert(int position, const char16_t* target,
                                              std::initializer_list<CZorbXmlObject*> children,
                                              bool skipSeparator = false) {
  auto change = std::make_unique<CZorbMenuChangeInsert>();
  change->m_position = position;
  change->m_targetId = target;
  change->m_skipSeparator = skipSeparator;
  for (CZorbXmlObject* child : children) change->m_children.push_back(child);
  return change;
}

// An empty listId means the change carries its own lists among its children, as
// ShortcutInsertWithoutAListIdAddsItsLists and AListArrivesWithItsShortcutsAndGoesExactly use.
std::unique_ptr<CZorbShortcutChangeInsert> ShortcutInsert(
    const char16_t* listId, std::initializer_list<CZorbXmlObject*> children) {
  auto change = std::make_unique<CZorbShortcutChangeInsert>();
  change->m_listId = listId;
  for (CZorbXmlObject* child : children) change->m_children.push_back(child);
  return change;
}

// The direct children of a node: "i:<id>", "m:<id>", "b:<id>" (menubar),
// "f:<id>", "s:<references>", "c:<text>", "l:<id>" (shortcut list),
// "k:<id>" (shortcut).
Shape ShapeOf(const CZorbXmlObject* node) {
  Shape out;
  // A null node yields an empty shape, so a lookup that finds nothing compares as {} instead of
  // crashing.
  if (!node) return out;
  for (const CZorbXmlObject* child : node->m_children) {
    // The casts are tried in this order and the first match wins. The menubar test comes before
    // the menu test, so a node that casts to both shows as "b:". A child that matches none of the
    // types is left out of the shape.
    if (auto* item = dynamic_cast<const CZorbExtensionMenuItem*>(child)) {
      out.push_back(u"i:" + Str(item->m_id));
    } else if (auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(child)) {
      // References are joined with commas in stored order; a separator with no references gives
      // just "s:", as in the host's own separator.
      std::u16string refs;
      for (const CString& reference : separator->m_references)
        refs += (refs.empty() ? u"" : u",") + Str(reference);
      out.push_back(u"s:" + refs);
    } else if (auto* bar = dynamic_cast<const CZorbExtensionMenuBar*>(child)) {
      out.push_back(u"b:" + Str(bar->m_id));
    } else if (auto* menu = dynamic_cast<const CZorbExtensionMenu*>(child)) {
      out.push_back(u"m:" + Str(menu->m_id));
    } else if (auto* format = dynamic_cast<const CZorbExtensionServerFormat*>(child)) {
      out.push_back(u"f:" + Str(format->m_id));
    } else if (auto* comment = dynamic_cast<const CZorbXmlComment*>(child)) {
      out.push_back(u"c:" + Str(comment->m_comment));
    } else if (auto* list = dynamic_cast<const CZorbExtensionShortcutList*>(child)) {
      out.push_back(u"l:" + Str(list->m_id));
    } else if (auto* shortcut = dynamic_cast<const CZorbExtensionShortcut*>(child)) {
      out.push_back(u"k:" + Str(shortcut->m_id));
    }
  }
  return out;
}

// The host file most tests start from. Menubar Main holds Edit (Copy, Paste, a separator, Find,
// submenu Sub) and LWMenu_Help. At top level come Main, a comment "top" and shortcut list Keys
// holding Save.
const char kSmallMenus[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<menus xmlns:QQString=\"ns\">\n"
    "<menubar id=\"Main\">\n"
    "<menu id=\"Edit\">\n"
    "<menuitem id=\"Copy\" name=\"Copy\"/>\n"
    "<menuitem id=\"Paste\"/>\n"
    "<separator/>\n"
    "<menuitem id=\"Find\"/>\n"
    "<menu id=\"Sub\"><menuitem id=\"SubItem\"/></menu>\n"
    "</menu>\n"
    "<menu id=\"LWMenu_Help\"><menuitem id=\"About\"/></menu>\n"
    "</menubar>\n"
    "<!-- top -->\n"
    "<shortcutlist id=\"Keys\">\n"
    "<shortcut id=\"Save\" key=\"Cmd+S\"/>\n"
    "</shortcutlist>\n"
    "</menus>\n";

// The base is given a load file name and a save file name; LoadText and SaveText go through it for
// the fixture's file.
class MenuChangeTest : public configtest::XmlFileTest<CZorbMenusXmlFile> {
 protected:
  MenuChangeTest() : XmlFileTest("Menus.xml", "Saved.xml") {}
  // Every test starts from kSmallMenus; tests that need another host call Load again, which
  // replaces the file's contents.
  void SetUp() override { Load(kSmallMenus); }

  // ASSERT_EQ in a helper returns only from the helper on failure, so the calling test keeps
  // running on a failed load.
  void Load(const std::string& text) { ASSERT_EQ(LoadText(file, text), 0); }
  // The file as Save writes it.
  std::string Saved() { return SaveText(file); }
  // A menubar id is tried first, then a menu id. The menubar and parent out-parameters are
  // required by FindMenu but not read here.
  Shape MenuShape(const char16_t* id) {
    CZorbExtensionMenuBar* menubar = nullptr;
    CZorbExtensionMenu* parent = nullptr;
    if (CZorbExtensionMenuBar* bar = file.FindMenuBar(id)) return ShapeOf(bar);
    return ShapeOf(file.FindMenu(id, menubar, parent));
  }
  CZorbExtensionMenuItem* FindItem(const char16_t* id) {
    CZorbExtensionMenuBar* menubar = nullptr;
    CZorbExtensionMenu* parent = nullptr;
    return file.FindMenuItem(id, menubar, parent);
  }

  // Reloaded by SetUp and by each Load call; every change in these tests edits this object.
  CZorbMenusXmlFile file;
  // The change set passed as the first argument to most MakeChange and UndoChange calls.
  // AMissingTargetGoesToTheSetsFallback shows the set decides the last-resort placement.
  CZorbMasterConfigChanges master;
};

// Each row reloads the host, builds a fresh change, runs it, and compares one node's children with
// the expected shape.
TEST_F(MenuChangeTest, PlacesChildrenByPositionAndTarget) {
  using P = CZorbConfigChange::Position;
  struct Row {
    const char* name;
    int position;
    const char16_t* target;
    bool skip;
    // A factory instead of a built change, so every row gets newly allocated children after the
    // reload.
    std::function<std::unique_ptr<CZorbMenuChangeInsert>(int, const char16_t*, bool)> make;
    Code code;
    const char16_t* where;  // the node to look at afterwards ("" for the file)
    Shape expected;
  };
  auto twoItems = [](int p, const char16_t* t, bool s) {
    return Insert(p, t, {Item(u"X1"), Item(u"X2")}, s);
  };
  auto mixed = [](int p, const char16_t* t, bool s) {
    return Insert(p, t, {Menu(u"N"), Item(u"X1"), Comment(u"note"), Bar(u"NB")}, s);
  };
  // Lowercase "paste" and uppercase "MAIN" still find their nodes, so these rows expect target
  // lookup to ignore case. The mixed rows show filtering by destination. Inside a menu, only the
  // menubar is dropped. Beside a menubar's menu, only menus and comments stay. At a menubar's
  // front, menus, items and comments stay. Beside a menubar, only comments and menubars stay. With
  // skipSeparator, an insert after Paste lands past the following separator; after Copy, which has
  // none, nothing is skipped. Positions 5 and 0 are not known positions, and appending into an
  // item fails; all three leave the node unchanged.
  const Row rows[] = {
      {"before an item",
       P::kInsertBefore,
       u"Paste",
       false,
       twoItems,
       Code::kNoError,
       u"Edit",
       {u"i:Copy", u"i:X1", u"i:X2", u"i:Paste", u"s:", u"i:Find", u"m:Sub"}},
      {"after an item",
       P::kInsertAfter,
       u"paste",
       false,
       twoItems,
       Code::kNoError,
       u"Edit",
       {u"i:Copy", u"i:Paste", u"i:X1", u"i:X2", u"s:", u"i:Find", u"m:Sub"}},
      {"after an item, over the separator",
       P::kInsertAfter,
       u"Paste",
       true,
       twoItems,
       Code::kNoError,
       u"Edit",
       {u"i:Copy", u"i:Paste", u"s:", u"i:X1", u"i:X2", u"i:Find", u"m:Sub"}},
      {"skipSeparator without a separator",
       P::kInsertAfter,
       u"Copy",
       true,
       twoItems,
       Code::kNoError,
       u"Edit",
       {u"i:Copy", u"i:X1", u"i:X2", u"i:Paste", u"s:", u"i:Find", u"m:Sub"}},
      {"at the front of a menu",
       P::kPrependTo,
       u"Edit",
       false,
       twoItems,
       Code::kNoError,
       u"Edit",
       {u"i:X1", u"i:X2", u"i:Copy", u"i:Paste", u"s:", u"i:Find", u"m:Sub"}},
      {"at the end of a menu",
       P::kAppendTo,
       u"Edit",
       false,
       twoItems,
       Code::kNoError,
       u"Edit",
       {u"i:Copy", u"i:Paste", u"s:", u"i:Find", u"m:Sub", u"i:X1", u"i:X2"}},
      {"before a submenu, everything but menubars",
       P::kInsertBefore,
       u"Sub",
       false,
       mixed,
       Code::kNoError,
       u"Edit",
       {u"i:Copy", u"i:Paste", u"s:", u"i:Find", u"m:N", u"i:X1", u"c:note", u"m:Sub"}},
      {"beside a menu of a menubar, menus and comments only",
       P::kInsertAfter,
       u"Edit",
       false,
       mixed,
       Code::kNoError,
       u"Main",
       {u"m:Edit", u"m:N", u"c:note", u"m:LWMenu_Help"}},
      {"at the front of a menubar, no menubars",
       P::kPrependTo,
       u"Main",
       false,
       mixed,
       Code::kNoError,
       u"Main",
       {u"m:N", u"i:X1", u"c:note", u"m:Edit", u"m:LWMenu_Help"}},
      {"before a menubar, menubars and comments",
       P::kInsertBefore,
       u"Main",
       false,
       mixed,
       Code::kNoError,
       u"",
       {u"c:note", u"b:NB", u"b:Main", u"c:top", u"l:Keys"}},
      {"after a menubar",
       P::kInsertAfter,
       u"MAIN",
       false,
       mixed,
       Code::kNoError,
       u"",
       {u"b:Main", u"c:note", u"b:NB", u"c:top", u"l:Keys"}},
      {"no target: at the end of the file, last child first",
       P::kAppendTo,
       u"",
       false,
       [](int p, const char16_t* t, bool s) {
         // With no target, each child goes to the end of the file in turn, so B ends up before the
         // comment and A comes last. The item is dropped at file level.
         return Insert(p, t, {Bar(u"A"), Comment(u"c"), Bar(u"B"), Item(u"I")}, s);
       },
       Code::kNoError,
       u"",
       {u"b:Main", u"c:top", u"l:Keys", u"b:B", u"c:c", u"b:A"}},
      {"an unknown position at a menubar",
       5,
       u"Main",
       false,
       twoItems,
       Code::kMenuChangeFailed,
       u"Main",
       {u"m:Edit", u"m:LWMenu_Help"}},
      {"an unknown position at a menu",
       0,
       u"Edit",
       false,
       twoItems,
       Code::kMenuChangeFailed,
       u"Edit",
       {u"i:Copy", u"i:Paste", u"s:", u"i:Find", u"m:Sub"}},
      {"into an item",
       P::kAppendTo,
       u"Paste",
       false,
       twoItems,
       Code::kMenuChangeFailed,
       u"Edit",
       {u"i:Copy", u"i:Paste", u"s:", u"i:Find", u"m:Sub"}},
  };
  // Reloading before each row keeps a failed or partial change from carrying over into the next
  // row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Load(kSmallMenus);
    auto change = row.make(row.position, row.target, row.skip);
    // The third MakeChange argument is null in every call in this file.
    EXPECT_EQ(change->MakeChange(&master, &file, nullptr), row.code);
    // An empty "where" means the file's own top-level children.
    EXPECT_EQ(std::u16string(row.where).empty() ? ShapeOf(&file) : MenuShape(row.where),
              row.expected);
  }
}

TEST_F(MenuChangeTest, AFormatWithAnIdThereIsMergedNotAdded) {
  // Format a sits inside menu Sub within formats section F, and format b is a direct child of F;
  // both have title "old".
  Load(
      "<formats id=\"F\"><menu id=\"Sub\"><format id=\"a\" title=\"old\"/></menu>"
      "<format id=\"b\" title=\"old\"/></formats>\n");
  // Reads the title of the format FindFormat returns for the id; the menubar and parent
  // out-parameters are unused here.
  auto title = [&](const char16_t* id) {
    CZorbExtensionMenuBar* menubar = nullptr;
    CZorbExtensionMenu* parent = nullptr;
    return Str(file.FindFormat(id, menubar, parent)->m_title);
  };
  // Into a formats section the format is looked for anywhere below it.
  ASSERT_EQ(Insert(CZorbConfigChange::kAppendTo, u"F", {Format(u"a")})
                ->MakeChange(&master, &file, nullptr),
            Code::kNoError);
  // Appending a to F matched the nested a below Sub, so F gains no child and that a takes the
  // inserted title, which Format set to the id.
  EXPECT_EQ(MenuShape(u"F"), (Shape{u"m:Sub", u"f:b"}));
  EXPECT_EQ(title(u"a"), u"a");
  // Into a menu only among its own children: one elsewhere is not touched.
  ASSERT_EQ(Insert(CZorbConfigChange::kAppendTo, u"Sub", {Format(u"b")})
                ->MakeChange(&master, &file, nullptr),
            Code::kNoError);
  EXPECT_EQ(MenuShape(u"Sub"), (Shape{u"f:a", u"f:b"}));
  EXPECT_EQ(MenuShape(u"F"), (Shape{u"m:Sub", u"f:b"}));
  // A second a with title "again" finds Sub's a among Sub's children and merges into it instead of
  // adding a duplicate.
  auto* renamed = Format(u"a");
  renamed->m_title = u"again";
  ASSERT_EQ(
      Insert(CZorbConfigChange::kAppendTo, u"Sub", {renamed})->MakeChange(&master, &file, nullptr),
      Code::kNoError);
  EXPECT_EQ(MenuShape(u"Sub"), (Shape{u"f:a", u"f:b"}));
  EXPECT_EQ(title(u"a"), u"again");
}

TEST_F(MenuChangeTest, ExistingNodesTakeTheNewAttributesInstead) {
  auto* copy = Item(u"copy", u"Copy Better");
  copy->m_resolvedName = u"Kopieren";
  copy->m_resourceName = u"res_copy";
  copy->m_key = u"Cmd+Alt+C";
  // "copy" differs only in case from the host's Copy, so it merges; New has no match and is
  // appended at the end of Edit.
  auto change = Insert(CZorbConfigChange::kAppendTo, u"Edit", {copy, Item(u"New", u"")});
  ASSERT_EQ(change->MakeChange(&master, &file, nullptr), Code::kNoError);
  // The merged item keeps its place but shows the change's lowercase id.
  EXPECT_EQ(MenuShape(u"Edit"),
            (Shape{u"i:copy", u"i:Paste", u"s:", u"i:Find", u"m:Sub", u"i:New"}));
  CZorbExtensionMenuItem* merged = FindItem(u"Copy");
  // The resolved name is expected to replace m_name, and the merged item's resource name is
  // expected to be empty afterwards.
  EXPECT_EQ(merged->m_name, u"Kopieren") << "the resolved name wins";
  EXPECT_EQ(merged->m_key, u"Cmd+Alt+C");
  EXPECT_EQ(merged->m_resourceName.GetLength(), 0);

  // Appended to a menubar, an item is looked for anywhere in it.
  auto deep = Insert(CZorbConfigChange::kAppendTo, u"Main", {Item(u"SubItem", u"Renamed")});
  ASSERT_EQ(deep->MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(MenuShape(u"Main"), (Shape{u"m:Edit", u"m:LWMenu_Help"}));
  EXPECT_EQ(FindItem(u"SubItem")->m_name, u"Renamed");

  // A new menu takes its resolved name; its resource reference never
  // reaches the host file.
  auto* menu = Menu(u"Tools");
  menu->m_name = u"Tools";
  menu->m_resourceName = u"res_tools";
  menu->m_resolvedName = u"Werkzeuge";
  auto added = Insert(CZorbConfigChange::kInsertAfter, u"Edit", {menu});
  ASSERT_EQ(added->MakeChange(&master, &file, nullptr), Code::kNoError);
  const std::string saved = Saved();
  // (At the indentation of the host's menus: none.)
  EXPECT_NE(saved.find("\n<menu id=\"Tools\" name=\"Werkzeuge\">\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("resid:name"), std::string::npos);

  // A menubar whose id the file has is merged, not added.
  auto* bar = Bar(u"main");
  bar->m_name = u"Main Window";
  auto bars = Insert(CZorbConfigChange::kAppendTo, u"", {bar});
  ASSERT_EQ(bars->MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(ShapeOf(&file), (Shape{u"b:main", u"c:top", u"l:Keys"}));
}

TEST_F(MenuChangeTest, OldIdsFindTheirReplacement) {
  Load(
      "<menubar id=\"M\"><menu id=\"LWMenu_Edit\"><menuitem id=\"LWMenu_Edit_Copy\"/>"
      "<menuitem id=\"LWMenu_Edit_Paste\"/></menu>"
      "<menu id=\"LWPopup_SplitDesignOptions\"><menuitem "
      "id=\"LWPopup_SplitDesignOptions_DesignPrimary\"/></menu>"
      "</menubar>\n");
  // No node has this id. The expected shape puts X right before LWMenu_Edit_Paste, so the target's
  // replacement resolves to that item.
  auto change = Insert(CZorbConfigChange::kInsertBefore, u"LWMenu_Edit_PasteHTML", {Item(u"X")});
  EXPECT_EQ(change->MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(MenuShape(u"LWMenu_Edit"),
            (Shape{u"i:LWMenu_Edit_Copy", u"i:X", u"i:LWMenu_Edit_Paste"}));

  // The target is missing here too; Y lands after the popup's only item, so its replacement
  // resolves to that item.
  auto popup = Insert(CZorbConfigChange::kInsertAfter, u"LWPopup_SplitDesignOptionsTableWidths",
                      {Item(u"Y")});
  EXPECT_EQ(popup->MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(MenuShape(u"LWPopup_SplitDesignOptions"),
            (Shape{u"i:LWPopup_SplitDesignOptions_DesignPrimary", u"i:Y"}));

  // A null replacement means GetReplacementId is expected to return false. Lowercase
  // "lwmenu_edit_copyhtml" is expected to find its replacement, and an id that is itself a
  // replacement or empty finds none.
  struct Case {
    const char16_t* id;
    const char16_t* replacement;  // null: none
  } cases[] = {
      {u"LWMenu_Window_Templates", u"LWMenu_Window_Timelines"},
      {u"lwmenu_edit_copyhtml", u"LWMenu_Edit_Copy"},
      {u"LWPopup_SplitCodeOptions_Invisibles", u"LWPopup_SplitCodeOptions_DesignPrimary"},
      {u"LWPopup_DesignOnlyOptions_TableWidths", u"LWPopup_DesignOnlyOptions_DesignPrimary"},
      {u"LWPopup_SplitDesignOptions_TableWidths",
       nullptr},  // that key is spelled without the underscore
      {u"LWMenu_Commands_SetColorScheme", u"LWMenu_Commands_CreateWebPhotoAlbum"},
      {u"LWMenu_Edit_Copy", nullptr},  // a new id is never replaced again
      {u"", nullptr},
  };
  for (const Case& c : cases) {
    // A sentinel; it must survive unchanged whenever no replacement is found, so the out-parameter
    // is written only on success.
    CString replacement(u"unchanged");
    EXPECT_EQ(CZorbMenuChangeInsert::GetReplacementId(CString(c.id), replacement),
              c.replacement != nullptr);
    EXPECT_EQ(Str(replacement), c.replacement ? c.replacement : u"unchanged");
  }
}

TEST_F(MenuChangeTest, AMissingTargetGoesToTheSetsFallback) {
  // The menus file's last resort: the miscellaneous commands menu, made
  // here before the Help menu.
  auto change =
      Insert(CZorbConfigChange::kInsertAfter, u"NoSuchMenu", {Item(u"X"), Sep(u"ext"), Item(u"Y")});
  // No target and no replacement, so the master set's fallback is used. Main gains LWMenu_Commands
  // just before LWMenu_Help, and the three children go into LWMenu_Commands_Misc in their given
  // order.
  EXPECT_EQ(change->MakeChange(&master, &file, nullptr), Code::kPlacedInLastResort);
  EXPECT_EQ(MenuShape(u"Main"), (Shape{u"m:Edit", u"m:LWMenu_Commands", u"m:LWMenu_Help"}));
  EXPECT_EQ(MenuShape(u"LWMenu_Commands_Misc"), (Shape{u"i:X", u"s:ext", u"i:Y"}));
  // Its warning names the target and the menu the items went to, by the
  // names the host shows.
  CZorbConfigChange::MissingPlace place;
  // Valid only after the failed placement above; both strings come back wrapped in double quotes.
  ASSERT_TRUE(change->DescribeMissingPlace(&master, &file, place));
  EXPECT_EQ(Str(place.place), u"\"NoSuchMenu\"");
  EXPECT_EQ(Str(place.placed), u"\"Commands > Miscellaneous\"");
  // A second one finds the menu that is there now.
  auto again = Insert(CZorbConfigChange::kInsertBefore, u"Other", {Item(u"Z")});
  EXPECT_EQ(again->MakeChange(&master, &file, nullptr), Code::kPlacedInLastResort);
  EXPECT_EQ(MenuShape(u"LWMenu_Commands_Misc"), (Shape{u"i:X", u"s:ext", u"i:Y", u"i:Z"}));

  // The server behaviours append to the first menubar or formats section.
  Load("<!-- b -->\n<formats id=\"F\"><format id=\"a\"/></formats>\n<menubar id=\"M\"/>\n");
  CZorbServerBehaviorChanges behaviors;
  auto behavior = Insert(CZorbConfigChange::kInsertAfter, u"NoSuch", {Format(u"new")});
  // The behaviour set appends Format new to F; the comment before F is not a container and is
  // passed over.
  EXPECT_EQ(behavior->MakeChange(&behaviors, &file, nullptr), Code::kNoError);
  EXPECT_EQ(MenuShape(u"F"), (Shape{u"f:a", u"f:new"}));
  Load("<!-- nothing to append to -->\n");
  // A file with only a comment gives the behaviour set nothing to append to, so the change fails.
  EXPECT_EQ(behavior->MakeChange(&behaviors, &file, nullptr), Code::kMenuChangeFailed);

  // A set without a fallback, or no Help menu to put the commands menu
  // before, fails.
  Load(kSmallMenus);
  CZorbServerFormatChanges formats;
  // The same missing-target change under the format set, which the test expects to have no
  // fallback, or under no set at all, fails.
  EXPECT_EQ(change->MakeChange(&formats, &file, nullptr), Code::kMenuChangeFailed);
  EXPECT_EQ(change->MakeChange(nullptr, &file, nullptr), Code::kMenuChangeFailed);
  Load("<menubar id=\"M\"><menu id=\"Edit\"/></menubar>\n");
  // A menubar without LWMenu_Help leaves nowhere to put the commands menu, so the master set's
  // fallback fails too.
  EXPECT_EQ(change->MakeChange(&master, &file, nullptr), Code::kMenuChangeFailed);

  // Not a menus file at all.
  CZorbGenericXmlFile generic;
  // A generic XML file or a null file makes MakeChange fail, but UndoChange on a generic file
  // still returns kNoError.
  EXPECT_EQ(change->MakeChange(&master, &generic, nullptr), Code::kMenuChangeFailed);
  EXPECT_EQ(change->MakeChange(&master, nullptr, nullptr), Code::kMenuChangeFailed);
  EXPECT_EQ(change->UndoChange(&master, &generic, nullptr), Code::kNoError);
}

TEST_F(MenuChangeTest, AMenuOutsideEveryMenubarTakesNothingBesideIt) {
  Load("<menu id=\"Loose\"><menuitem id=\"I\"/></menu>\n");
  auto beside = Insert(CZorbConfigChange::kInsertAfter, u"Loose", {Menu(u"N")});
  // A menu outside any menubar takes no siblings: the insert reports success, yet the file still
  // has only Loose.
  EXPECT_EQ(beside->MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(ShapeOf(&file), (Shape{u"m:Loose"}));
  // Appending into the loose menu itself does work.
  auto into = Insert(CZorbConfigChange::kAppendTo, u"Loose", {Item(u"J")});
  EXPECT_EQ(into->MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(MenuShape(u"Loose"), (Shape{u"i:I", u"i:J"}));
}

// Applies five changes and undoes them in reverse. The third targets the menu the second one made,
// and the last adds to Main after the earlier ones. The final saved text must match the original
// byte for byte.
TEST_F(MenuChangeTest, UndoTakesOutWhatTheInsertAdded) {
  const std::string original = Saved();
  std::vector<std::unique_ptr<CZorbMenuChangeInsert>> changes;
  changes.push_back(Insert(CZorbConfigChange::kInsertAfter, u"Copy",
                           {Sep(u"ext"), Item(u"X1"), Comment(u"ext note")}));
  changes.push_back(Insert(CZorbConfigChange::kInsertAfter, u"Edit", {Menu(u"ExtMenu")}));
  changes.push_back(
      Insert(CZorbConfigChange::kAppendTo, u"ExtMenu", {Item(u"E1"), Sep(u"ext"), Item(u"E2")}));
  changes.push_back(
      Insert(CZorbConfigChange::kAppendTo, u"", {Bar(u"ExtBar"), Comment(u"ext top")}));
  changes.push_back(Insert(CZorbConfigChange::kAppendTo, u"Main", {Item(u"BarItem")}));
  for (auto& change : changes)
    ASSERT_EQ(change->MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(MenuShape(u"Edit"), (Shape{u"i:Copy", u"s:ext", u"i:X1", u"c:ext note", u"i:Paste",
                                       u"s:", u"i:Find", u"m:Sub"}));
  EXPECT_EQ(MenuShape(u"ExtMenu"), (Shape{u"i:E1", u"s:ext", u"i:E2"}));
  // Undone last-first, so each undo sees the file as its own MakeChange left it.
  for (auto it = changes.rbegin(); it != changes.rend(); ++it)
    EXPECT_EQ((*it)->UndoChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(Saved(), original);
}

TEST_F(MenuChangeTest, SharedSeparatorsLoseOnlyTheirOwnReference) {
  const std::string original = Saved();
  // Inserted right before the host's separator, each merges into it.
  auto first = Insert(CZorbConfigChange::kInsertAfter, u"Paste", {Sep(u"ext1")});
  auto second = Insert(CZorbConfigChange::kInsertAfter, u"Paste", {Sep(u"ext2")});
  ASSERT_EQ(first->MakeChange(&master, &file, nullptr), Code::kNoError);
  // The host separator now lists the extension's reference before "standard", which marks the
  // host's own use.
  EXPECT_EQ(MenuShape(u"Edit"),
            (Shape{u"i:Copy", u"i:Paste", u"s:ext1,standard", u"i:Find", u"m:Sub"}));
  ASSERT_EQ(second->MakeChange(&master, &file, nullptr), Code::kNoError);
  // The later reference is put in front of the earlier one.
  EXPECT_EQ(MenuShape(u"Edit"),
            (Shape{u"i:Copy", u"i:Paste", u"s:ext2,ext1,standard", u"i:Find", u"m:Sub"}));

  // Undoing the first change removes only "ext1", in the middle of the list; the separator stays
  // for ext2 and the host.
  first->UndoChange(&master, &file, nullptr);
  EXPECT_EQ(MenuShape(u"Edit"),
            (Shape{u"i:Copy", u"i:Paste", u"s:ext2,standard", u"i:Find", u"m:Sub"}));
  second->UndoChange(&master, &file, nullptr);
  EXPECT_EQ(MenuShape(u"Edit"), (Shape{u"i:Copy", u"i:Paste", u"s:", u"i:Find", u"m:Sub"}))
      << "the host's separator stays, without references";

  // Read back from disk, as the host file is between install and removal.
  Load(Saved());
  EXPECT_EQ(Saved(), original);
}

TEST_F(MenuChangeTest, UndoLeavesWhatOthersStillUse) {
  auto menu = Insert(CZorbConfigChange::kInsertAfter, u"Edit", {Menu(u"Shared")});
  auto mine = Insert(CZorbConfigChange::kAppendTo, u"Shared", {Item(u"Mine")});
  auto theirs = Insert(CZorbConfigChange::kAppendTo, u"Shared", {Item(u"Theirs")});
  for (auto* change : {menu.get(), mine.get(), theirs.get()})
    ASSERT_EQ(change->MakeChange(&master, &file, nullptr), Code::kNoError);
  // Undone out of order: the menu's creator is undone while Theirs is still in it.
  mine->UndoChange(&master, &file, nullptr);
  menu->UndoChange(&master, &file, nullptr);
  EXPECT_EQ(MenuShape(u"Shared"), (Shape{u"i:Theirs"})) << "a menu that holds others' items stays";
  // This change was never made. Its undo still must not take out the host's Main, which holds
  // menus.
  auto bar = Insert(CZorbConfigChange::kAppendTo, u"", {Bar(u"Main")});
  bar->UndoChange(&master, &file, nullptr);
  EXPECT_NE(file.FindMenuBar(u"Main"), nullptr) << "a menubar that holds anything stays";
}

// Both menubars contain a menu with id Dup. HostB is in B's Dup, so the insert and the removal
// both act on that one.
TEST_F(MenuChangeTest, AHostMenuAnUndoEmptiesStaysForTheUndoThatFillsItAgain) {
  // Two menus share an id; the one the undo empties is the host's and
  // stays (for the removal's undo to fill again), and so does the other.
  Load(
      "<menubar id=\"A\"><menu id=\"Dup\"><menuitem id=\"HostA\"/></menu></menubar>\n"
      "<menubar id=\"B\"><menu id=\"Keep\"/><menu id=\"Dup\"><menuitem "
      "id=\"HostB\"/></menu></menubar>\n");
  auto change = Insert(CZorbConfigChange::kInsertAfter, u"HostB", {Item(u"Ext")});
  ASSERT_EQ(change->MakeChange(&master, &file, nullptr), Code::kNoError);
  CZorbMenuChangeRemove remove;
  remove.m_id = u"HostB";
  // Removing HostB leaves only Ext in B's Dup; undoing the insert then empties that menu.
  ASSERT_EQ(remove.MakeChange(&master, &file, nullptr), Code::kNoError);
  change->UndoChange(&master, &file, nullptr);
  // MenuShape finds the first Dup, the one in A, which still holds HostA.
  EXPECT_EQ(MenuShape(u"A"), (Shape{u"m:Dup"}));
  EXPECT_EQ(MenuShape(u"Dup"), (Shape{u"i:HostA"}));
  // B keeps its emptied Dup beside Keep.
  EXPECT_EQ(MenuShape(u"B"), (Shape{u"m:Keep", u"m:Dup"}));
}

// Each row reloads the host, removes one id, checks the result, and expects the undo to report
// kNoError.
TEST_F(MenuChangeTest, MenuRemoveTakesOutHostNodes) {
  struct Row {
    const char16_t* id;
    const char16_t* where;
    Shape expected;
  } rows[] = {
      {u"find", u"Edit", {u"i:Copy", u"i:Paste", u"s:", u"m:Sub"}},
      {u"Sub", u"Edit", {u"i:Copy", u"i:Paste", u"s:", u"i:Find"}},
      {u"Edit", u"Main", {u"m:LWMenu_Help"}},
      {u"Main", u"", {u"c:top", u"l:Keys"}},
      {u"NoSuch", u"Main", {u"m:Edit", u"m:LWMenu_Help"}},
      {u"", u"Main", {u"m:Edit", u"m:LWMenu_Help"}},
  };
  for (const Row& row : rows) {
    Load(kSmallMenus);
    CZorbMenuChangeRemove remove;
    remove.m_id = row.id;
    EXPECT_EQ(remove.MakeChange(&master, &file, nullptr), Code::kNoError);
    EXPECT_EQ(std::u16string(row.where).empty() ? ShapeOf(&file) : MenuShape(row.where),
              row.expected);
    EXPECT_EQ(remove.UndoChange(&master, &file, nullptr), Code::kNoError);
  }
  // A formats section with a separator between a and b, followed by a loose menu outside any
  // menubar.
  Load(
      "<formats id=\"F\"><format id=\"a\"/><separator/><format id=\"b\"/></formats>\n<menu "
      "id=\"Loose\"/>\n");
  CZorbMenuChangeRemove format;
  format.m_id = u"b";
  format.MakeChange(&master, &file, nullptr);
  // Removing b also takes out the separator before it, which would otherwise be left last in F.
  EXPECT_EQ(MenuShape(u"F"), (Shape{u"f:a"}));
  CZorbMenuChangeRemove loose;
  loose.m_id = u"Loose";
  loose.MakeChange(&master, &file, nullptr);
  // The formats section shows as "b:F", so that node casts to CZorbExtensionMenuBar in ShapeOf.
  EXPECT_EQ(ShapeOf(&file), (Shape{u"b:F"}));
  CZorbGenericXmlFile generic;
  // On a generic XML file the removal has nothing to do and reports kNoError.
  EXPECT_EQ(loose.MakeChange(&master, &generic, nullptr), Code::kNoError);
}

TEST_F(MenuChangeTest, ShortcutInsertIntoAList) {
  auto* action = new CZorbExtensionAction(u"action");
  action->m_id = u"Act";
  // The target "keys" finds the host's Keys list regardless of case.
  auto change = ShortcutInsert(u"keys", {Shortcut(u"Ext1", u"F5"), Comment(u"ext keys"),
                                         Shortcut(u"save", u"Cmd+Alt+S"), action});
  ASSERT_EQ(change->MakeChange(&master, &file, nullptr), Code::kNoError);
  // The host's Save, matched by "save", keeps its place at the front and takes the lowercase id.
  // The other children follow in order, and the action shows as "k:", so it casts to
  // CZorbExtensionShortcut.
  EXPECT_EQ(ShapeOf(file.FindShortcutList(u"Keys")),
            (Shape{u"k:save", u"k:Ext1", u"c:ext keys", u"k:Act"}));
  CZorbExtensionShortcutList* list = nullptr;
  EXPECT_EQ(file.FindShortcut(u"Save", list)->m_key, u"Cmd+Alt+S")
      << "merged into the host's shortcut";

  auto missing = ShortcutInsert(u"NoList", {Shortcut(u"X")});
  const std::string before = Saved();
  // A missing list makes the change fail with its own error code, and the saved text must be
  // unchanged.
  EXPECT_EQ(missing->MakeChange(&master, &file, nullptr), Code::kShortcutListMissing);
  EXPECT_EQ(Saved(), before);

  // The undo takes out the shortcuts it added; the host's shortcut it
  // merged into gets its own attributes back, and the host's list stays.
  change->UndoChange(&master, &file, nullptr);
  EXPECT_EQ(ShapeOf(file.FindShortcutList(u"Keys")), (Shape{u"k:Save"}));
  EXPECT_EQ(file.FindShortcut(u"Save", list)->m_key, u"Cmd+S");

  CZorbGenericXmlFile generic;
  // Unlike a removal, a shortcut insert on a generic XML file is expected to fail.
  EXPECT_EQ(change->MakeChange(&master, &generic, nullptr), Code::kMenuChangeFailed);
}

TEST_F(MenuChangeTest, ShortcutInsertWithoutAListIdAddsItsLists) {
  const std::string original = Saved();
  auto change =
      ShortcutInsert(u"", {List(u"ExtKeysA"), Shortcut(u"A1"), Shortcut(u"A2"), Comment(u"ext"),
                           List(u"ExtKeysB"), Shortcut(u"B1"), List(u"Keys"), Shortcut(u"K1")});
  // Each shortcut joins the last list before it. The list named Keys matches the host's list, so
  // K1 is appended there and no new Keys appears. The comment between the lists goes to file
  // level.
  ASSERT_EQ(change->MakeChange(&master, &file, nullptr), Code::kNoError);
  // New lists in reverse order, each with the shortcuts that follow it.
  EXPECT_EQ(ShapeOf(&file),
            (Shape{u"b:Main", u"c:top", u"l:Keys", u"l:ExtKeysB", u"c:ext", u"l:ExtKeysA"}));
  EXPECT_EQ(ShapeOf(file.FindShortcutList(u"ExtKeysA")), (Shape{u"k:A1", u"k:A2"}));
  EXPECT_EQ(ShapeOf(file.FindShortcutList(u"Keys")), (Shape{u"k:Save", u"k:K1"}));
  const std::string saved = Saved();
  // New shortcuts take the file's own short form.
  EXPECT_NE(saved.find("\n<shortcutlist id=\"ExtKeysA\">\n\t<shortcut id=\"A1\"/>\n"),
            std::string::npos)
      << saved;
  // No element may be written with an empty name, though List leaves m_tag empty.
  EXPECT_EQ(saved.find("< id="), std::string::npos);

  // The undo leaves the host's own list, which the insert merged into.
  change->UndoChange(&master, &file, nullptr);
  EXPECT_EQ(Saved(), original);
}

TEST_F(MenuChangeTest, AListArrivesWithItsShortcutsAndGoesExactly) {
  const std::string original = Saved();
  // As the description gives them: each list holds its shortcuts.
  CZorbExtensionShortcutList* mine = List(u"ExtKeys");
  mine->m_children.push_back(Shortcut(u"A1", u"F5"));
  mine->m_children.push_back(Comment(u"ext keys"));
  mine->m_children.push_back(Shortcut(u"A2", u"F6"));
  CZorbExtensionShortcutList* hosts = List(u"keys");
  hosts->m_platform = u"win";
  hosts->m_children.push_back(Shortcut(u"Save", u"Cmd+Alt+S"));
  hosts->m_children.push_back(Shortcut(u"K1", u"F7"));
  // Here the shortcuts sit inside the lists. "keys" merges into the host's Keys and brings its
  // platform attribute with it.
  auto change = ShortcutInsert(u"", {mine, hosts});
  ASSERT_EQ(change->MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(ShapeOf(file.FindShortcutList(u"ExtKeys")), (Shape{u"k:A1", u"c:ext keys", u"k:A2"}));
  EXPECT_EQ(ShapeOf(file.FindShortcutList(u"Keys")), (Shape{u"k:Save", u"k:K1"}));
  CZorbExtensionShortcutList* list = nullptr;
  EXPECT_EQ(file.FindShortcut(u"Save", list)->m_key, u"Cmd+Alt+S");
  EXPECT_EQ(file.FindShortcutList(u"Keys")->m_platform, u"win");
  // A new shortcut is written with key before id and indented one tab inside its list.
  EXPECT_NE(Saved().find("<shortcutlist id=\"ExtKeys\">\n\t<shortcut key=\"F5\" id=\"A1\"/>"),
            std::string::npos);

  change->UndoChange(&master, &file, nullptr);
  // The undo removes the whole new list and takes K1 out of Keys. It restores Save's key and drops
  // the platform attribute, since the saved text must match.
  EXPECT_EQ(Saved(), original);
}

TEST_F(MenuChangeTest, TheHostsNodesAnInsertMergedIntoOrARemoveTookOutComeBack) {
  const std::string original = Saved();
  auto* edit = Menu(u"edit");
  edit->m_name = u"Mein Edit";
  auto* copy = Item(u"COPY", u"Mein Copy");
  copy->m_key = u"F2";
  auto merge = Insert(CZorbConfigChange::kAppendTo, u"Main", {edit});
  auto mergeItem = Insert(CZorbConfigChange::kAppendTo, u"Edit", {copy});
  ASSERT_EQ(merge->MakeChange(&master, &file, nullptr), Code::kNoError);
  ASSERT_EQ(mergeItem->MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(FindItem(u"Copy")->m_key, u"F2");
  mergeItem->UndoChange(&master, &file, nullptr);
  merge->UndoChange(&master, &file, nullptr);
  // Both merges are undone in reverse order; the host's Edit and Copy get back their names, key
  // and ids.
  EXPECT_EQ(Saved(), original) << "merged into, the host's menu and item stay as they were";

  // A removal, and the tidying after it, come undone; also from the
  // change as a later run reads it back from the description copy.
  for (const char* name : {"Find", "Paste", "Sub", "Main", "SubItem"}) {
    SCOPED_TRACE(name);
    // The ASCII name is widened one char at a time into char16_t; this only works because the
    // names are plain ASCII.
    const std::u16string id(name, name + std::char_traits<char>::length(name));
    Load(kSmallMenus);
    auto remove = std::make_unique<CZorbMenuChangeRemove>();
    remove->m_id = id.c_str();
    ASSERT_EQ(remove->MakeChange(&master, &file, nullptr), Code::kNoError);
    EXPECT_NE(Saved(), original);
    // Serializes the master set, then a second set holding the removal, and reads both back. The
    // undo then runs on a read-back copy instead of the object that made the change.
    auto sets = configtest::ReadChangeSets(configtest::Written(master) + [&] {
      CZorbMasterConfigChanges set;
      // release hands the removal to the temporary set; the unique_ptr is empty afterwards and
      // must not be used again.
      set.m_children.push_back(remove.release());
      return configtest::Written(set);
    }());
    // The first set read back is the master, the second is the one holding the removal.
    ASSERT_EQ(sets.size(), 2u);
    ASSERT_EQ(sets[1]->m_children.size(), 1u);
    auto* read = dynamic_cast<CZorbMenuChangeRemove*>(sets[1]->m_children.front());
    ASSERT_NE(read, nullptr);
    // The read-back copy must carry enough of what the removal took out, including its tidying, to
    // restore the file exactly.
    read->UndoChange(&master, &file, nullptr);
    EXPECT_EQ(Saved(), original);
  }

  // Separators that the tidying took out, or whose references it changed.
  Load(
      "<menubar id=\"M\">\n<menu id=\"T\">\n<menuitem id=\"a\"/>\n<separator/>\n"
      "<menuitem id=\"b\"/>\n<separator references=\"extX\"/>\n<separator/>\n"
      "<menuitem id=\"c\"/>\n</menu>\n</menubar>\n");
  // Removing b would leave three separators in a row between a and c.
  const std::string separators = Saved();
  CZorbMenuChangeRemove remove;
  remove.m_id = u"b";
  ASSERT_EQ(remove.MakeChange(&master, &file, nullptr), Code::kNoError);
  // The tidying merges them into one separator that keeps the host's own mark "standard" and the
  // extX reference.
  EXPECT_EQ(MenuShape(u"T"), (Shape{u"i:a", u"s:standard,extX", u"i:c"}));
  remove.UndoChange(&master, &file, nullptr);
  EXPECT_EQ(Saved(), separators);
}

TEST_F(MenuChangeTest, ShortcutRemove) {
  // The same object is reused with different ids; each MakeChange removes what its current id
  // names.
  CZorbShortcutChangeRemove remove;
  remove.m_id = u"Save";
  EXPECT_EQ(remove.MakeChange(&master, &file, nullptr), Code::kNoError);
  // After its only shortcut is removed, the host's Keys list still exists but is empty.
  EXPECT_EQ(ShapeOf(file.FindShortcutList(u"Keys")), Shape{});
  // "keys" names the list itself, matched regardless of case, so the whole shortcut list is taken
  // out of the file.
  remove.m_id = u"keys";
  EXPECT_EQ(remove.MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(ShapeOf(&file), (Shape{u"b:Main", u"c:top"}));
  // An empty id removes nothing. Undoing that empty removal reports kNoError and leaves the file
  // as it was.
  remove.m_id = u"";
  EXPECT_EQ(remove.MakeChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(remove.UndoChange(&master, &file, nullptr), Code::kNoError);
  EXPECT_EQ(ShapeOf(&file), (Shape{u"b:Main", u"c:top"}));
}

TEST_F(MenuChangeTest, AnEmptyIdNeverTakesOutAnotherNodeWithoutOne) {
  Load(
      "<menubar id=\"Main\"><menu id=\"Edit\"><menu><menuitem id=\"HostItem\"/></menu>"
      "<menuitem id=\"Copy\"/></menu></menubar>\n");
  // The host's Edit holds a menu without an id; the change adds a menu and an item, both with
  // empty ids.
  auto change = Insert(CZorbConfigChange::kAppendTo, u"Edit", {Menu(u""), Item(u"")});
  ASSERT_EQ(change->MakeChange(&master, &file, nullptr), Code::kNoError);
  // Neither new node merged into the host's id-less menu or into each other; both were appended at
  // the end.
  EXPECT_EQ(MenuShape(u"Edit"), (Shape{u"m:", u"i:Copy", u"m:", u"i:"}))
      << "nothing merges into an id-less node";
  change->UndoChange(&master, &file, nullptr);
  CZorbExtensionMenuBar* menubar = nullptr;
  CZorbExtensionMenu* parent = nullptr;
  EXPECT_NE(file.FindMenuItem(u"HostItem", menubar, parent), nullptr)
      << "the host's id-less menu is still there";
  CZorbMenuChangeRemove remove;
  // The removal's id is never set. The expected shape is the same four children, so nothing is
  // removed.
  remove.MakeChange(&master, &file, nullptr);
  EXPECT_EQ(MenuShape(u"Edit"), (Shape{u"m:", u"i:Copy", u"m:", u"i:"}));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Builds menu, shortcut, server-format, data-source and toolbar change sets in memory, writes them
 * with Written, reads them back with ReadChangeSets, and checks that the rewritten text is
 * identical and that each object keeps its class. FullMenusSet gives one set that uses every
 * change kind and every attribute; the caller owns what it returns. The tests also check each
 * change element's first line of text, that Clone writes the same text, and that several sets side
 * by side read back in order with their set attribute.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/CZorbDataSourceChanges.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbExtensionShortcutList.h"
#include "config/CZorbMasterConfigChanges.h"
#include "config/CZorbMenuChangeInsert.h"
#include "config/CZorbMenuChangeRemove.h"
#include "config/CZorbServerFormatChanges.h"
#include "config/CZorbShortcutChangeInsert.h"
#include "config/CZorbShortcutChangeRemove.h"
#include "config/CZorbToolbarConfigChanges.h"
#include "config/tests/ChangeSetReader.h"

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::ReadChangeSets;
using configtest::Written;

// A null string becomes empty, so comparisons and failure messages never read through a null
// pointer.
std::u16string Str(const CString& s) {
  return s.Get() ? std::u16string(s.Get()) : std::u16string();
}

// A menus set with one change of every kind and every attribute set.
CZorbMasterConfigChanges* FullMenusSet() {
  auto* set = new CZorbMasterConfigChanges();

  // Positions 1 to 4 write as insertBefore, insertAfter, prependTo and appendTo, as the expected
  // lines below show; only position 2 sets skipSeparator and only position 3 a locale.
  for (int position = 1; position <= 4; ++position) {
    auto* insert = new CZorbMenuChangeInsert();
    insert->m_position = position;
    insert->m_targetId = u"LWMenu_Edit";
    insert->m_skipSeparator = position == 2;
    insert->m_locale = position == 3 ? u"fr_FR" : u"";
    set->m_children.push_back(insert);
  }
  // The first insert, position 1, carries one node of every extension kind, so each node class is
  // written and read back.
  auto* insert = static_cast<CZorbMenuChangeInsert*>(set->m_children.front());
  auto* menubar = new CZorbExtensionMenuBar();
  menubar->m_id = u"ExtBar";
  menubar->m_name = u"Bar";
  menubar->m_qqStringName = u"bar_key";
  menubar->m_platform = u"mac";
  menubar->m_app = u"lw";
  insert->m_children.push_back(menubar);
  auto* menu = new CZorbExtensionMenu();
  menu->m_id = u"ExtMenu";
  menu->m_name = u"_Ext";
  menu->m_visible = false;
  menu->m_showif = u"cond";
  menu->m_resourceName = u"res_menu";
  insert->m_children.push_back(menu);
  auto* item = new CZorbExtensionMenuItem();
  item->m_id = u"ExtItem";
  item->m_name = u"Item";
  item->m_key = u"Cmd+E";
  item->m_enabled = u"lw.enabled()";
  item->m_command = u"lw.run('x')";
  item->m_checked = u"lw.checked()";
  item->m_file = u"Menus/Ext/item.htm";
  item->m_arguments = u"'a', 'b'";
  item->m_dynamic = u"true";
  item->m_domRequired = false;
  item->m_resourceName = u"res_item";
  insert->m_children.push_back(item);
  auto* separator = new CZorbExtensionMenuSeparator();
  separator->m_id = u"ExtOwner";
  separator->m_platform = u"win";
  insert->m_children.push_back(separator);
  auto* format = new CZorbExtensionServerFormat();
  format->m_id = u"Fmt";
  format->m_title = u"Format";
  format->m_file = u"Formats/f.htm";
  format->m_expression = u"f(*#)";
  format->m_visible = false;
  // An attribute with no field on the class; the text comparison shows that it is written and read
  // back too.
  format->SetAttribute(u"extra", u"1");
  insert->m_children.push_back(format);
  // The reader makes a CZorbXmlComment for a "comment" element, so comments come back under the
  // insert that held them.
  insert->m_children.push_back(new CZorbXmlComment(u"an extension's comment"));

  auto* remove = new CZorbMenuChangeRemove();
  remove->m_id = u"LWMenu_Old";
  remove->m_locale = u"de";
  set->m_children.push_back(remove);

  auto* shortcuts = new CZorbShortcutChangeInsert();
  shortcuts->m_listId = u"LWShortcuts_Main";
  auto* list = new CZorbExtensionShortcutList();
  list->m_id = u"ExtList";
  list->m_platform = u"mac";
  list->m_app = u"lw";
  shortcuts->m_children.push_back(list);
  auto* shortcut = new CZorbExtensionShortcut();
  shortcut->m_id = u"ExtKey";
  shortcut->m_key = u"Cmd+Shift+E";
  shortcut->m_platform = u"mac";
  shortcut->m_domRequired = false;
  shortcut->m_dynamic = true;
  shortcut->m_app = u"lw";
  shortcut->m_file = u"f.htm";
  shortcut->m_arguments = u"1";
  shortcut->m_command = u"lw.key()";
  shortcut->m_enabled = u"true";
  shortcut->m_name = u"Key";
  shortcut->m_checked = u"false";
  shortcut->m_qqStringName = u"key_name";
  shortcuts->m_children.push_back(shortcut);
  shortcuts->m_children.push_back(new CZorbXmlComment(u"keys"));
  set->m_children.push_back(shortcuts);

  auto* shortcutRemove = new CZorbShortcutChangeRemove();
  shortcutRemove->m_id = u"LWShortcut_Old";
  set->m_children.push_back(shortcutRemove);
  return set;
}

TEST(ChangeSetRoundTrip, EveryMenuAndShortcutChangeReadsBackAsWritten) {
  std::unique_ptr<CZorbConfigChanges> set(FullMenusSet());
  const CString text = Written(*set);
  auto read = ReadChangeSets(text);
  ASSERT_EQ(read.size(), 1u) << testing::PrintToString(Str(text));
  // Rewriting what was read must give the same text, character for character.
  EXPECT_EQ(Str(Written(*read[0])), Str(text));

  // The objects are of the classes they were.
  ASSERT_EQ(read[0]->m_children.size(), set->m_children.size());
  auto original = set->m_children.begin();
  for (CZorbXmlObject* change : read[0]->m_children) {
    // typeid of a dereferenced polymorphic object compares dynamic classes, so a plain
    // CZorbXmlObject in place of a change class fails here.
    EXPECT_EQ(typeid(*change), typeid(**original));
    auto copy = change->m_children.begin();
    for (CZorbXmlObject* node : (*original)->m_children) EXPECT_EQ(typeid(**copy++), typeid(*node));
    ++original;
  }

  // And a copy of the set writes the same text.
  std::unique_ptr<CZorbXmlObject> clone(set->Clone());
  EXPECT_EQ(Str(Written(*clone)), Str(text));
}

TEST(ChangeSetRoundTrip, ChangeElementsInTheirTextForm) {
  auto* set = FullMenusSet();
  std::unique_ptr<CZorbConfigChanges> owner(set);
  auto it = set->m_children.begin();
  const std::u16string expected[] = {
      u"<menu-insert insertBefore=\"LWMenu_Edit\">\r",
      u"<menu-insert insertAfter=\"LWMenu_Edit\" skipSeparator=\"true\" />\r",
      u"<menu-insert prependTo=\"LWMenu_Edit\" xml:lang=\"fr_FR\" />\r",
      u"<menu-insert appendTo=\"LWMenu_Edit\" />\r",
      u"<menu-remove id=\"LWMenu_Old\" xml:lang=\"de\" />\r",
      u"<shortcut-insert listId=\"LWShortcuts_Main\">\r",
      u"<shortcut-remove id=\"LWShortcut_Old\" />\r",
  };
  for (const std::u16string& line : expected) {
    // Only the first line is compared, since an insert with children goes on past it; each line
    // ends in CR.
    const std::u16string text = Str(Written(**it++));
    EXPECT_EQ(text.substr(0, line.size()), line);
  }
  CZorbShortcutChangeInsert empty;
  // An insert with no children closes its own element and still writes an empty listId.
  EXPECT_EQ(Str(Written(empty)), u"<shortcut-insert listId=\"\" />\r");
}

TEST(ChangeSetRoundTrip, ServerAndToolbarSetsKeepTheirAttribute) {
  CZorbServerFormatChanges formats;
  formats.SetServerModelFolder(u"ASP_VBS");
  auto* insert = new CZorbMenuChangeInsert();
  insert->m_targetId = u"Formats";
  formats.m_children.push_back(insert);
  CZorbDataSourceChanges sources;
  CZorbToolbarConfigChanges toolbar;
  toolbar.m_fileName = u"ext.xml";
  CString text = Written(formats);
  text += Written(sources);
  text += Written(toolbar);
  // Three sets written one after another read back as three, in the same order.
  auto read = ReadChangeSets(text);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(dynamic_cast<CZorbServerFormatChanges&>(*read[0]).m_serverModelFolder, u"ASP_VBS");
  // A data-source set with no folder set reads back with an empty folder.
  EXPECT_EQ(dynamic_cast<CZorbDataSourceChanges&>(*read[1]).m_serverModelFolder.GetLength(), 0);
  EXPECT_EQ(dynamic_cast<CZorbToolbarConfigChanges&>(*read[2]).m_fileName, u"ext.xml");
  CString again = Written(*read[0]);
  again += Written(*read[1]);
  again += Written(*read[2]);
  // Writing the read sets again gives the same concatenated text.
  EXPECT_EQ(Str(again), Str(text));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

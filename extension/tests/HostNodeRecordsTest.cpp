// What a change remembers of the host's files travels in the description
// copy of the store: the reader gives back every record the writer wrote,
// as records of their change, so that a removal in a later run can put the
// host's nodes back.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "config/CZorbDocumentTypeChangeInsert.h"
#include "config/CZorbDocumentTypeConfigChanges.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbHostNode.h"
#include "config/CZorbMasterConfigChanges.h"
#include "config/CZorbMenuChangeInsert.h"
#include "config/CZorbMenuChangeRemove.h"
#include "config/CZorbShortcutChangeInsert.h"
#include "config/ConfigNodeTable.h"
#include "extension/CZorbExtension.h"
#include "extension/tests/KxiTestSupport.h"
#include "foundation/CZorbXMLParser.h"
#include "foundation/StringUtil.h"

namespace {
namespace PLEXAR_UNITY_ID {

using exttest::KxiTest;
using exttest::U;

using Attributes = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;

// A node of a host's file as the host-file readers make it.
CZorbXmlObject* Node(const char16_t* element, Attributes attributes,
                     std::initializer_list<CZorbXmlObject*> children = {}) {
  // CreateNode may hand back a table for the element. When it does, attributes go through
  // ReadAttribute into the node's typed fields, as the host-file reader would store them;
  // otherwise they are set by name.
  const cfgnode::Table* table = nullptr;
  CZorbXmlObject* node = cfgnode::CreateNode(element, table);
  for (const auto& [name, value] : attributes) {
    if (table)
      cfgnode::ReadAttribute(*table, *node, name, value);
    else if (node)
      node->SetAttribute(name, value);
  }
  // An element that CreateNode gives no node for becomes a plain CZorbXmlObject, with its
  // attributes set by name.
  if (!node) {
    node = new CZorbXmlObject(element);
    for (const auto& [name, value] : attributes) node->SetAttribute(name, value);
  }
  for (CZorbXmlObject* child : children) node->m_children.push_back(child);
  return node;
}

// Wraps a host node in a record holding the parent id, index and removed flag it is given. The
// defaults, an empty parent and index -1, suit records that store no place.
CZorbHostNode* Record(CZorbXmlObject* node, const char16_t* parent = u"", int index = -1,
                      bool removed = false) {
  auto* record = new CZorbHostNode(node);
  record->m_parent = parent;
  record->SetIndex(index);
  record->m_removed = removed;
  return record;
}

// Appends the children in order and returns the same change, so a change and its nodes can be
// built in one expression.
template <class Change>
Change* With(Change* change, std::initializer_list<CZorbXmlObject*> children) {
  for (CZorbXmlObject* child : children) change->m_children.push_back(child);
  return change;
}

// Both the first write and the write after reading use this same call, so equal texts show that
// reading lost or changed nothing.
std::u16string Written(const CZorbExtension& e) {
  CString text;
  e.DoBuildXml(0, text, true);
  return U(text);
}

// Only direct children count; the change's own nodes, and records nested deeper, are not counted.
int Records(const CZorbXmlObject& change) {
  int count = 0;
  for (const CZorbXmlObject* child : change.m_children)
    if (dynamic_cast<const CZorbHostNode*>(child)) ++count;
  return count;
}

// An extension whose changes remember what they took out of, merged into
// or overwrote in the host's files, with values a host file may hold.
void Fill(CZorbExtension& e) {
  auto* menus = new CZorbMasterConfigChanges();
  auto* remove = new CZorbMenuChangeRemove();
  remove->m_id = u"LWMenu_Tools";
  // The removed menu is recorded whole, with two items and a separator, under parent "LWMainMenu"
  // at index 2. Its values hold "&" and "<", which the written copy must carry through.
  remove->m_children.push_back(
      Record(Node(u"menu", {{u"name", u"_Tools"}, {u"id", u"LWMenu_Tools"}},
                  {Node(u"menuitem", {{u"name", u"_Spell Check"},
                                      {u"key", u"Shift+F7"},
                                      {u"file", u"Menus/MM/Spell_Check.htm"},
                                      {u"id", u"LWMenu_Tools_Spell"}}),
                   Node(u"separator", {}),
                   Node(u"menuitem", {{u"name", u"Find & Replace"},
                                      {u"command", u"lw.find(1 < 2)"},
                                      {u"enabled", u"lw.canFind()"},
                                      {u"id", u"LWMenu_Tools_Find"}})}),
             u"LWMainMenu", 2, true));
  auto* insert = new CZorbMenuChangeInsert();
  insert->m_position = 4;
  insert->m_targetId = u"LWMenu_File";
  // The insert's own two nodes come first, then records of the host's menu and item with the same
  // ids. The records keep the default parent and index.
  With(insert, {Node(u"menu", {{u"name", u"_File (mine)"}, {u"id", u"LWMenu_File"}}),
                Node(u"menuitem", {{u"name", u"Mine"}, {u"id", u"LWMenu_File_New"}}),
                Record(Node(u"menu", {{u"name", u"_File"}, {u"id", u"LWMenu_File"}})),
                Record(Node(u"menuitem", {{u"name", u"_New..."},
                                          {u"key", u"Cmd+N"},
                                          {u"command", u"lw.new()"},
                                          {u"id", u"LWMenu_File_New"}}))});
  auto* shortcut = new CZorbShortcutChangeInsert();
  shortcut->m_listId = u"LWMainWindow";
  // The change's own shortcut and the record of the host's shortcut share the id "Find", but only
  // the record holds the domRequired attribute.
  With(shortcut,
       {Node(u"shortcut", {{u"key", u"Cmd+F"}, {u"command", u"mine()"}, {u"id", u"Find"}}),
        Record(Node(u"shortcut", {{u"key", u"Cmd+F"},
                                  {u"domRequired", u"false"},
                                  {u"command", u"lw.find()"},
                                  {u"id", u"Find"}}))});
  With(menus, {remove, insert, shortcut});

  auto* types = new CZorbDocumentTypeConfigChanges();
  auto* type = new CZorbDocumentTypeChangeInsert();
  auto* text = new CZorbXmlObject(u"winfileextension");
  text->m_text = u"htm,html";
  // The recorded document type has a child that holds only text and a child that holds only an
  // attribute, so both kinds of content must survive.
  With(type, {Node(u"documenttype", {{u"id", u"HTML"}, {u"servermodel", u"mine"}}),
              Record(Node(u"documenttype", {{u"id", u"HTML"}, {u"internaltype", u"HTML"}},
                          {text, Node(u"macfileextension", {{u"value", u"htm"}})}))});
  types->m_children.push_back(type);

  e.m_configChanges.push_back(menus);
  e.m_configChanges.push_back(types);
}

class HostNodeRecords : public KxiTest {};

TEST_F(HostNodeRecords, WritingAndReadingAgainKeepsEveryRecord) {
  CZorbExtension e;
  Fill(e);
  const std::u16string text = Written(e);
  ASSERT_NE(text.find(u"<host-node"), std::u16string::npos);

  CZorbExtension again;
  // LoadText takes narrow text and returns 0 on success; the written text is ASCII here, so
  // narrowing each character is enough.
  ASSERT_EQ(LoadText(again, std::string(text.begin(), text.end())), 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(warnings.empty());
  // The second write must match the first character for character, so any record or record field
  // lost on reading shows up as a difference.
  EXPECT_EQ(Written(again), text);
}

TEST_F(HostNodeRecords, RecordsBelongToTheirChangeAndNeverBecomeNodesOfIt) {
  CZorbExtension e;
  Fill(e);
  const std::u16string text = Written(e);
  CZorbExtension again;
  ASSERT_EQ(LoadText(again, std::string(text.begin(), text.end())), 0);
  ASSERT_EQ(again.m_configChanges.size(), 2u);

  // The set holds its three changes and nothing beside them.
  const CZorbConfigChanges& menus = *again.m_configChanges[0];
  // Exactly three children: a record wrongly lifted into the set would raise this count.
  ASSERT_EQ(menus.m_children.size(), 3u);
  auto it = menus.m_children.begin();
  const auto* remove = dynamic_cast<const CZorbMenuChangeRemove*>(*it++);
  const auto* insert = dynamic_cast<const CZorbMenuChangeInsert*>(*it++);
  const auto* shortcut = dynamic_cast<const CZorbShortcutChangeInsert*>(*it++);
  ASSERT_TRUE(remove && insert && shortcut);

  // The menu taken out comes back whole, at its place.
  ASSERT_EQ(remove->m_children.size(), 1u);
  const auto* record = dynamic_cast<const CZorbHostNode*>(remove->m_children.front());
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->m_removed);
  EXPECT_EQ(U(record->m_parent), u"LWMainMenu");
  // The record's parent, index and removed flag must come back as written: "LWMainMenu", 2 and
  // true.
  EXPECT_EQ(record->Index(), 2);
  const auto* menu = dynamic_cast<const CZorbExtensionMenu*>(record->Node());
  ASSERT_NE(menu, nullptr);
  // The record's node is read back as a typed menu holding all three of its children, the
  // separator included.
  EXPECT_EQ(menu->m_children.size(), 3u);

  // The insert's own nodes stay its nodes; the host's are records only.
  EXPECT_EQ(insert->m_children.size(), 4u);
  EXPECT_EQ(Records(*insert), 2);
  EXPECT_EQ(Records(*shortcut), 1);
  // The document type set holds one change, whose single record must come back as a record.
  const CZorbXmlObject& type = *again.m_configChanges[1]->m_children.front();
  EXPECT_EQ(Records(type), 1);
}

TEST_F(HostNodeRecords, AHostsElementsKeepTheirNamesWhateverTheyMeanInADescription) {
  // A host's entry may hold elements named like parts of a description;
  // inside a record they are the host's, and nothing of the extension.
  CZorbExtension e;
  auto* types = new CZorbDocumentTypeConfigChanges();
  auto* type = new CZorbDocumentTypeChangeInsert();
  // The recorded entry holds elements named like parts of a description, among them files,
  // products, a change, a host-node and a change set.
  auto* description = new CZorbXmlObject(u"description");
  description->m_text = u"the host's";
  auto* access = new CZorbXmlObject(u"ui-access");
  access->m_text = u"kept";
  With(type,
       {Node(u"documenttype", {{u"id", u"HTML"}}),
        Record(Node(
            u"documenttype", {{u"id", u"HTML"}},
            {description, access, Node(u"file", {{u"source", u"x.htm"}}),
             Node(u"product", {{u"name", u"Other"}}), Node(u"menu-insert", {{u"appendTo", u"x"}}),
             Node(u"host-node", {{u"index", u"1"}}), Node(u"configuration-changes", {})}))});
  types->m_children.push_back(type);
  e.m_configChanges.push_back(types);
  const std::u16string text = Written(e);

  CZorbExtension again;
  ASSERT_EQ(LoadText(again, std::string(text.begin(), text.end())), 0);
  EXPECT_EQ(Written(again), text);
  EXPECT_EQ(again.m_configChanges.size(), 1u);
  // None of the recorded elements may reach the extension's own fields: files, products,
  // description and ui-access stay empty. There is still one change set, and its change still
  // holds one record.
  EXPECT_TRUE(again.m_files.m_children.empty());
  EXPECT_TRUE(again.m_products.m_children.empty());
  EXPECT_EQ(U(again.m_description), u"");
  EXPECT_EQ(U(again.m_uiAccess), u"");
  EXPECT_EQ(Records(*again.m_configChanges[0]->m_children.front()), 1);
}

// Whether a strict XML reader takes the text: no line pass, no repairs.
bool WellFormed(const std::u16string& text) {
  // Overriding only OnElementStart with a no-op makes parsing a bare check of the text; the test
  // counts a return of 1 as acceptance.
  class Strict : public CZorbXMLParser {
   public:
    void OnElementStart(const char16_t*, const char16_t**) override {}
  };
  Strict parser;
  return parser.Parse(text.data(), static_cast<int>(text.size()), true) == 1;
}

// A host's menu item and registry entry whose values hold what XML must
// escape, as the host's files hold them.
void FillWithMarkup(CZorbExtension& e) {
  auto* menus = new CZorbMasterConfigChanges();
  auto* remove = new CZorbMenuChangeRemove();
  remove->m_id = u"LWMenu_Tools_Find";
  // The values hold double quotes, "&&", "<" and ">", and one has a leading tab and a trailing
  // space; all must come back unchanged.
  remove->m_children.push_back(
      Record(Node(u"menuitem", {{u"name", u"Find & \"Replace\""},
                                {u"command", u"if (a < b && c > d) { lw.find('<%= x %>'); }"},
                                {u"enabled", u"\tlw.canFind() "},
                                {u"id", u"LWMenu_Tools_Find"}}),
             u"LWMenu_Tools", 2, true));
  menus->m_children.push_back(remove);
  auto* types = new CZorbDocumentTypeConfigChanges();
  auto* type = new CZorbDocumentTypeChangeInsert();
  auto* title = new CZorbXmlObject(u"title");
  // Text that already contains "&amp;" must come back as those five characters, not decoded to
  // "&".
  title->m_text = u" A &amp; B <i> ";
  auto* script = new CZorbXmlObject(u"script");
  script->m_text = u"if (a < b) run();";
  // The CDATA flag must survive the round trip, so that the script is read back with its bare "<"
  // and the flag still set.
  script->m_isCData = true;
  With(type, {Node(u"documenttype", {{u"id", u"HTML"}}),
              Record(Node(u"documenttype", {{u"id", u"HTML"}, {u"prefix", u"&lt;?php"}},
                          {title, script}))});
  types->m_children.push_back(type);
  e.m_configChanges.push_back(menus);
  e.m_configChanges.push_back(types);
}

TEST_F(HostNodeRecords, TheCopyStaysWellFormedAndGivesBackTheHostsValuesExactly) {
  CZorbExtension e;
  FillWithMarkup(e);
  const std::u16string text = Written(e);
  EXPECT_TRUE(WellFormed(text)) << std::string(text.begin(), text.end());

  CZorbExtension again;
  // Here the text is converted through UTF-8 helpers instead of the character-by-character
  // narrowing used above.
  ASSERT_EQ(LoadText(again, ToUtf8Lossy(FromU16(text))), 0);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(again.m_configChanges.size(), 2u);
  const auto* record = dynamic_cast<const CZorbHostNode*>(
      again.m_configChanges[0]->m_children.front()->m_children.front());
  ASSERT_NE(record, nullptr);
  const auto* item = dynamic_cast<const CZorbExtensionMenuItem*>(record->Node());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(U(item->m_name), u"Find & \"Replace\"");
  EXPECT_EQ(U(item->m_command), u"if (a < b && c > d) { lw.find('<%= x %>'); }");
  EXPECT_EQ(U(item->m_enabled), u"\tlw.canFind() ");

  const CZorbXmlObject& typeChange = *again.m_configChanges[1]->m_children.front();
  const CZorbHostNode* typeRecord = nullptr;
  for (const CZorbXmlObject* child : typeChange.m_children)
    if (auto* found = dynamic_cast<const CZorbHostNode*>(child)) typeRecord = found;
  ASSERT_NE(typeRecord, nullptr);
  const CZorbXmlObject* entry = typeRecord->Node();
  ASSERT_NE(entry, nullptr);
  CString prefix;
  entry->GetAttribute(u"prefix", prefix);
  // The attribute value "&lt;?php" must come back literally, not as "<?php".
  EXPECT_EQ(U(prefix), u"&lt;?php");
  ASSERT_EQ(entry->m_children.size(), 2u);
  EXPECT_EQ(U(entry->m_children.front()->m_text), u" A &amp; B <i> ");
  EXPECT_FALSE(entry->m_children.front()->m_isCData);
  EXPECT_EQ(U(entry->m_children.back()->m_text), u"if (a < b) run();");
  EXPECT_TRUE(entry->m_children.back()->m_isCData);
  // Written again, the copy is the same.
  EXPECT_EQ(Written(again), text);
}

TEST_F(HostNodeRecords, CopiesWrittenWithRawValuesAreStillRead) {
  // What earlier copies hold: values as the host had them, "&" and "<"
  // bare, and no mark on the record.
  CZorbExtension e;
  auto* menus = new CZorbMasterConfigChanges();
  auto* remove = new CZorbMenuChangeRemove();
  remove->m_id = u"LWMenu_Tools_Find";
  remove->m_children.push_back(Record(Node(u"menuitem", {{u"name", u"Find &amp; Replace"},
                                                         {u"command", u"lw.find(1 < 2 && ok)"},
                                                         {u"id", u"LWMenu_Tools_Find"}}),
                                      u"LWMenu_Tools", 2, true));
  menus->m_children.push_back(remove);
  e.m_configChanges.push_back(menus);
  std::u16string text = Written(e);
  // Replaces every occurrence from left to right. The search resumes after the inserted text, so
  // text just put in is never searched again.
  const auto replace = [&text](const std::u16string& from, const std::u16string& to) {
    for (size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  // The written copy marks a record with escaped="true". Removing the mark and unescaping the
  // values gives a copy in the raw form.
  replace(u" escaped=\"true\"", u"");
  // "&lt;" is replaced before "&amp;", so that an escaped "&amp;lt;" would become "&lt;" and not
  // "<".
  replace(u"&lt;", u"<");
  replace(u"&amp;", u"&");
  ASSERT_EQ(text.find(u"escaped"), std::u16string::npos);
  ASSERT_NE(text.find(u"lw.find(1 < 2 && ok)"), std::u16string::npos);

  CZorbExtension again;
  ASSERT_EQ(LoadText(again, ToUtf8Lossy(FromU16(text))), 0);
  const auto* record = dynamic_cast<const CZorbHostNode*>(
      again.m_configChanges.front()->m_children.front()->m_children.front());
  ASSERT_NE(record, nullptr);
  const auto* item = dynamic_cast<const CZorbExtensionMenuItem*>(record->Node());
  ASSERT_NE(item, nullptr);
  // Without the mark, the values are taken exactly as written: "&amp;" stays undecoded, and the
  // bare "<" and "&&" are read as they stand.
  EXPECT_EQ(U(item->m_name), u"Find &amp; Replace");
  EXPECT_EQ(U(item->m_command), u"lw.find(1 < 2 && ok)");
  // The record's index and removed flag are read from the unmarked copy just as from a marked one.
  EXPECT_EQ(record->Index(), 2);
  EXPECT_TRUE(record->m_removed);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

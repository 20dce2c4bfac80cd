// The host's own XML around and inside a node a change edits stays as the
// host wrote it: a CDATA section or text in a container the change inserts
// into, a comment on the line of a node the change takes out, and nodes
// that share a line when the change inserts beside one of them. After an
// install only what the change added differs; a removal in a later run
// gives the host its bytes back.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/CZorbConfigChanges.h"
#include "config/tests/ChangeSetApplier.h"
#include "config/tests/ChangeSetReader.h"
#include "config/tests/ConfigTestFiles.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::ApplyChangeSet;
using configtest::Colon;
using configtest::Operation;
using configtest::PosixPathOf;
using configtest::ReadOne;

// The set as the store's copy gives it to a later run.
std::unique_ptr<CZorbConfigChanges> Stored(const CZorbConfigChanges& set) {
  // Writes the set out with configtest::Written and parses that text back with ReadOne. Each later
  // step then works from this re-read copy rather than from the object that did the install;
  // callers assert the result is not null.
  return ReadOne(configtest::Written(set));
}

// Only the first occurrence of from is replaced. If from is missing, a nonfatal failure naming it
// is recorded and the text comes back unchanged, so a mistyped case shows up as a mismatch instead
// of a crash.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One host file, one change set, and the host's text as the install must
// leave it: the host's with only the change's own part replaced.
struct Case {
  // Label for SCOPED_TRACE; the loop adds " (LF)" or " (CR LF)" to it.
  const char* name;
  // Written with LF line ends only; the test converts it for each line-end style before writing it
  // to disk.
  std::string host;
  // Change-set XML that ReadOne parses; its root element also decides which host file PosixPathOf
  // names.
  const char16_t* description;
  // Matched in the LF form of host, before any CR LF conversion, and it must occur there.
  std::string from;  // the part of the host's text the change alters
  // An empty string means the change only deletes from.
  std::string to;    // what stands there after the install
};

// Shared opening and closing of every menus host, so the menu cases differ only in the Edit menu's
// body.
const std::string kMenusHead = "<menus xmlns:QQString=\"ns\">\n<menubar id=\"M\">\n";
const std::string kMenusTail = "</menubar>\n</menus>\n";

// In the expected texts, inserted nodes take the host's own form of an empty element. Menus and
// toolbars write "/>", the formats file writes " />", whatever spacing the description used. A
// node appended to a container gets its own line with the last sibling's indent; a node placed
// beside one that shares a line goes on that line with no whitespace.
std::vector<Case> Cases() {
  // The CDATA section sits right after the Edit menu's start tag. Appending X_New must leave it
  // untouched and put the new item on its own line after Undo.
  const std::string cdataMenu = kMenusHead +
                                "  <menu id=\"E\" name=\"Edit\"><![CDATA[keep <this> & that]]>\n"
                                "    <menuitem id=\"U\" name=\"Undo\"/>\n"
                                "  </menu>\n" +
                                kMenusTail;
  // Removing Cut takes only the element, so its line becomes four blanks and the comment.
  const std::string commentMenu = kMenusHead +
                                  "  <menu id=\"E\" name=\"Edit\">\n"
                                  "    <menuitem id=\"C\" name=\"Cut\"/><!--c-->\n"
                                  "    <menuitem id=\"U\" name=\"Undo\"/>\n"
                                  "  </menu>\n" +
                                  kMenusTail;
  // Used twice. Removing Cut also takes the two blanks after it, leaving "    <!--c--> <menuitem
  // id=\"P\".../>". Removing Paste takes the one blank before it, leaving "...Cut\"/>  <!--c-->".
  const std::string blankedMenu = kMenusHead +
                                  "  <menu id=\"E\" name=\"Edit\">\n"
                                  "    <menuitem id=\"C\" name=\"Cut\"/>  <!--c--> "
                                  "<menuitem id=\"P\" name=\"Paste\"/>\n"
                                  "    <menuitem id=\"U\" name=\"Undo\"/>\n"
                                  "  </menu>\n" +
                                  kMenusTail;
  // insertAfter Undo and insertBefore Redo must give the same bytes: the new item between the two,
  // on their shared line.
  const std::string sharedMenu = kMenusHead +
                                 "  <menu id=\"E\" name=\"Edit\">\n"
                                 "    <menuitem id=\"U\" name=\"Undo\"/><menuitem id=\"R\" "
                                 "name=\"Redo\"/>\n"
                                 "  </menu>\n" +
                                 kMenusTail;
  // Three cases share this file: insert after F_A on the line it shares with F_B, remove F_B
  // (leaving "<format ... F_A\" /> <!--c-->"), and append into F_Cur past its CDATA at eight
  // blanks.
  const std::string formats =
      "<formats id=\"F\" name=\"PHP\">\n"
      "    <format title=\"A\" id=\"F_A\" /><format title=\"B\" id=\"F_B\" /> <!--c-->\n"
      "    <menu name=\"Cur\" id=\"F_Cur\"><![CDATA[raw]]>\n"
      "        <format title=\"D\" id=\"F_D\" />\n"
      "    </menu>\n"
      "</formats>\n";
  const std::string toolbars =
      "<toolbarset>\n"
      "  <toolbar id=\"T\" label=\"Std\"><![CDATA[ keep  this ]]>\n"
      "    <button id=\"B1\"/><button id=\"B2\"/> <!--c-->\n"
      "    <button id=\"B3\"/>\n"
      "  </toolbar>\n"
      "</toolbarset>\n";
  const std::string insertbar =
      "<insertbar>\n"
      "  <category id=\"K\" folder=\"Common\"><![CDATA[ keep ]]>\n"
      "    <button id=\"I1\"/><button id=\"I2\"/><!--c-->\n"
      "    <button id=\"I3\"/>\n"
      "  </category>\n"
      "</insertbar>\n";
  // The insert has no position, so the new entry goes after the last entry, D2, on the line that
  // D2 shares with D1 and the comment.
  const std::string documentTypes =
      "<documenttypes><![CDATA[ keep ]]>\n"
      "  <documenttype id=\"D1\"/><!--c--> <documenttype id=\"D2\"/>\n"
      "</documenttypes>\n";
  // Removing L2 takes the two blanks before it, leaving "  <taglibrary id=\"L1\"/> <!--c-->".
  const std::string tagLibraries =
      "<taglibraries>\n"
      "  <taglibrary id=\"L1\"/> <!--c-->  <taglibrary id=\"L2\"/>\n"
      "</taglibraries>\n";
  return {
      {"menus: a section in the menu an item goes into", cdataMenu,
       u"<configuration-changes><menu-insert appendTo=\"E\">"
       u"<menuitem id=\"X_New\" name=\"New\" /></menu-insert></configuration-changes>",
       "    <menuitem id=\"U\" name=\"Undo\"/>\n",
       "    <menuitem id=\"U\" name=\"Undo\"/>\n    <menuitem id=\"X_New\" name=\"New\"/>\n"},
      {"menus: a comment on the line of a removed item", commentMenu,
       u"<configuration-changes><menu-remove id=\"C\" /></configuration-changes>",
       "<menuitem id=\"C\" name=\"Cut\"/>", ""},
      {"menus: a comment after blanks on the line of a removed item", blankedMenu,
       u"<configuration-changes><menu-remove id=\"C\" /></configuration-changes>",
       "<menuitem id=\"C\" name=\"Cut\"/>  ", ""},
      {"menus: a removed item after blanks on the line of a comment", blankedMenu,
       u"<configuration-changes><menu-remove id=\"P\" /></configuration-changes>",
       " <menuitem id=\"P\" name=\"Paste\"/>", ""},
      {"menus: an item after one that shares its line", sharedMenu,
       u"<configuration-changes><menu-insert insertAfter=\"U\">"
       u"<menuitem id=\"X_New\" name=\"New\" /></menu-insert></configuration-changes>",
       "name=\"Undo\"/>", "name=\"Undo\"/><menuitem id=\"X_New\" name=\"New\"/>"},
      {"menus: an item before one that shares its line", sharedMenu,
       u"<configuration-changes><menu-insert insertBefore=\"R\">"
       u"<menuitem id=\"X_New\" name=\"New\" /></menu-insert></configuration-changes>",
       "name=\"Undo\"/>", "name=\"Undo\"/><menuitem id=\"X_New\" name=\"New\"/>"},
      {"server formats: a format after one that shares its line", formats,
       u"<server-format-changes servermodelfolder=\"PHP\"><menu-insert insertAfter=\"F_A\">"
       u"<format title=\"N\" id=\"X_F\" /></menu-insert></server-format-changes>",
       "id=\"F_A\" />", "id=\"F_A\" /><format title=\"N\" id=\"X_F\" />"},
      {"server formats: a comment on the line of a removed format", formats,
       u"<server-format-changes servermodelfolder=\"PHP\"><menu-remove id=\"F_B\" />"
       u"</server-format-changes>",
       "<format title=\"B\" id=\"F_B\" />", ""},
      {"server formats: a section in the menu a format goes into", formats,
       u"<server-format-changes servermodelfolder=\"PHP\"><menu-insert appendTo=\"F_Cur\">"
       u"<format title=\"N\" id=\"X_F\" /></menu-insert></server-format-changes>",
       "id=\"F_D\" />\n", "id=\"F_D\" />\n        <format title=\"N\" id=\"X_F\" />\n"},
      {"toolbars: a section in the toolbar an item goes into", toolbars,
       u"<toolbar-changes><toolbar-item-insert appendTo=\"T\">"
       u"<button id=\"X_B\" /></toolbar-item-insert></toolbar-changes>",
       "<button id=\"B3\"/>\n", "<button id=\"B3\"/>\n    <button id=\"X_B\"/>\n"},
      {"toolbars: a comment on the line of a removed item", toolbars,
       u"<toolbar-changes><toolbar-item-remove id=\"B2\" /></toolbar-changes>",
       "<button id=\"B2\"/>", ""},
      {"toolbars: an item after one that shares its line", toolbars,
       u"<toolbar-changes><toolbar-item-insert insertAfter=\"B1\">"
       u"<button id=\"X_B\" /></toolbar-item-insert></toolbar-changes>",
       "<button id=\"B1\"/>", "<button id=\"B1\"/><button id=\"X_B\"/>"},
      {"insert bar: a section in the category an item goes into", insertbar,
       u"<insertbar-changes><insertbar-item-insert appendTo=\"K\">"
       u"<button id=\"X_B\" /></insertbar-item-insert></insertbar-changes>",
       "<button id=\"I3\"/>\n", "<button id=\"I3\"/>\n    <button id=\"X_B\"/>\n"},
      {"insert bar: a comment on the line of a removed item", insertbar,
       u"<insertbar-changes><insertbar-item-remove id=\"I2\" /></insertbar-changes>",
       "<button id=\"I2\"/>", ""},
      {"insert bar: an item before one that shares its line", insertbar,
       u"<insertbar-changes><insertbar-item-insert insertBefore=\"I2\">"
       u"<button id=\"X_B\" /></insertbar-item-insert></insertbar-changes>",
       "<button id=\"I1\"/>", "<button id=\"I1\"/><button id=\"X_B\"/>"},
      {"document types: an entry after ones that share a line, beside a section", documentTypes,
       u"<documenttype-changes><documenttype-insert><documenttype id=\"X_D\" />"
       u"</documenttype-insert></documenttype-changes>",
       "<documenttype id=\"D2\"/>", "<documenttype id=\"D2\"/><documenttype id=\"X_D\"/>"},
      {"document types: a comment on the line of a removed entry", documentTypes,
       u"<documenttype-changes><documenttype-remove id=\"D1\" /></documenttype-changes>",
       "<documenttype id=\"D1\"/>", ""},
      {"tag libraries: a comment on the line of a removed entry", tagLibraries,
       u"<taglibrary-changes><taglibrary-remove id=\"L2\" /></taglibrary-changes>",
       "  <taglibrary id=\"L2\"/>", ""},
      {"tag libraries: an entry after ones that share a line", tagLibraries,
       u"<taglibrary-changes><taglibrary-insert><taglibrary id=\"X_L\" />"
       u"</taglibrary-insert></taglibrary-changes>",
       "<taglibrary id=\"L2\"/>", "<taglibrary id=\"L2\"/><taglibrary id=\"X_L\"/>"},
  };
}

// dir is declared before config, so it is built first; the constructor's Colon(dir.path()) depends
// on that order.
class HostXmlAroundChangesTest : public ::testing::Test {
 protected:
  // config is the colon-form path of the temp folder, the root that ApplyChangeSet resolves each
  // set's host file against.
  HostXmlAroundChangesTest() : config(Colon(dir.path())) {}

  // The relative path from PosixPathOf can name subfolders that the empty temp folder lacks, so
  // they are made first.
  void Put(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir / relative).parent_path());
    TempDir::write(dir / relative, bytes);
  }
  std::string Get(const std::string& relative) { return TempDir::read(dir / relative); }

  TempDir dir;
  std::u16string config;
};

// Every case runs twice, with LF and with CR LF line ends. Install, remove, enable and disable
// each run against a set re-read from the stored copy.
TEST_F(HostXmlAroundChangesTest, OnlyWhatTheChangeDidDiffersAndEachUndoGivesTheHostsBytesBack) {
  for (const Case& c : Cases())
    for (const char* eol : {"\n", "\r\n"}) {
      // eol[1] is nonzero only for "\r\n".
      SCOPED_TRACE(std::string(c.name) + (eol[1] ? " (CR LF)" : " (LF)"));
      // Turns each '\n' into eol. It is applied after Replaced, so from and to are always matched
      // and spliced in LF form.
      const auto ended = [eol](std::string text) {
        std::string out;
        for (char ch : text) out += ch == '\n' ? std::string(eol) : std::string(1, ch);
        return out;
      };
      std::unique_ptr<CZorbConfigChanges> set = ReadOne(CString(c.description));
      ASSERT_NE(set, nullptr);
      const std::string relative = PosixPathOf(*set);
      const std::string original = ended(c.host);
      // The expected bytes must keep the host's line ends even in the parts the change wrote.
      const std::string expected = ended(Replaced(c.host, c.from, c.to));
      Put(relative, original);

      ASSERT_EQ(ApplyChangeSet(*set, config, Operation::Install).errors, 0);
      // Byte comparison: anything the install reformats outside from fails here.
      EXPECT_EQ(Get(relative), expected);

      // Each later step in a run of its own, with the set from the store.
      std::unique_ptr<CZorbConfigChanges> stored = Stored(*set);
      ASSERT_NE(stored, nullptr);
      ASSERT_EQ(ApplyChangeSet(*stored, config, Operation::Remove).errors, 0);
      EXPECT_EQ(Get(relative), original);

      std::unique_ptr<CZorbConfigChanges> again = Stored(*stored);
      // The earlier set is destroyed before the next step, so the step can rely only on what the
      // store's copy carries.
      stored.reset();
      // Enable must redo exactly what Install did, and Disable (below) must undo it as Remove did.
      ASSERT_EQ(ApplyChangeSet(*again, config, Operation::Enable).errors, 0);
      EXPECT_EQ(Get(relative), expected);
      std::unique_ptr<CZorbConfigChanges> last = Stored(*again);
      again.reset();
      ASSERT_EQ(ApplyChangeSet(*last, config, Operation::Disable).errors, 0);
      EXPECT_EQ(Get(relative), original);
    }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

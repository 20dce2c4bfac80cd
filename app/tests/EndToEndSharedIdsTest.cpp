// From a shell, each operation in a process of its own: two extensions,
// Combo and Mix, insert items of the same ids into the web host's files
// (a menu item, a separator, a menu, a shortcut, a toolbar button, an
// insert-bar button, an extension-list line and a document type), and the
// second's install takes the first's nodes as its own. Whichever goes
// first, by a removal or a disable, the other's items stay as that one
// alone puts them, and once both are gone every host file is the host's
// own, byte for byte and mode for mode.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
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

// One kind of insert: the host's file, and what each extension puts into
// it: items of the same ids, some with attributes of their own, some the
// same as the other's.
struct SharedKind {
  const char* name;
  const char* relative;
  const char* host;
  // The changes, with "@" where the extension's own word goes.
  const char* changes;
};

const SharedKind kSharedKinds[] = {
    {"MenuItemSeparatorAndMenu", "Menus/Menus.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<menus xmlns:QQString=\"http://ns.quillory.example/qqstring/\">\n"
     "\n"
     "<menubar id=\"LWMainMenu\" name=\"Main\">\n"
     "\t<menu id=\"LWMenu_Help\" name=\"_Help\">\n"
     "\t\t<menuitem id=\"LWMenu_Help_Index\" name=\"_Index\" command=\"lw.help()\" />\n"
     "\t\t<menuitem id=\"LWMenu_Help_About\" name=\"_About\" command=\"lw.about()\" />\n"
     "\t</menu>\n"
     "</menubar>\n"
     "\n"
     "<shortcutlist id=\"LWShortcuts_Main\" platform=\"mac\">\n"
     "\t<shortcut key=\"Cmd+S\" command=\"lw.save()\" id=\"LWShortcut_Save\" />\n"
     "</shortcutlist>\n"
     "</menus>\n",
     "<menu-insert appendTo=\"LWMenu_Help\">"
     "<menuitem id=\"MM_One\" name=\"@ One\" command=\"@.one()\" />"
     "<separator id=\"MM_Sep\" />"
     "<menuitem id=\"MM_First\" name=\"@ First\" command=\"@.first()\" />"
     "<menuitem id=\"MM_Same\" name=\"Same\" command=\"same()\" />"
     "</menu-insert>"
     "<menu-insert appendTo=\"LWMainMenu\"><menu id=\"MM_Menu\" name=\"@ Menu\" /></menu-insert>"
     "<menu-insert appendTo=\"MM_Menu\">"
     "<menuitem id=\"MM_InMenu_@\" name=\"@ Inside\" command=\"@.inside()\" /></menu-insert>"
     "<shortcut-insert listid=\"LWShortcuts_Main\">"
     "<shortcut key=\"Cmd+@\" command=\"@.key()\" id=\"MM_Key\" />"
     "<shortcut key=\"Cmd+Y\" command=\"same()\" id=\"MM_SameKey\" /></shortcut-insert>"},
    {"ToolbarButton", "Toolbars/toolbars.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<toolbarset>\n"
     "  <toolbar label=\"Standard\" id=\"LW_Standard\">\n"
     "    <button id=\"LW_New\" command=\"lw.new()\"/>\n"
     "  </toolbar>\n"
     "</toolbarset>\n",
     "<toolbar-changes><toolbar-item-insert appendTo=\"LW_Standard\">"
     "<button id=\"MM_Button\" command=\"@.button()\" />"
     "<button id=\"MM_SameButton\" command=\"same()\" /></toolbar-item-insert></toolbar-changes>"},
    {"InsertBarButton", "Objects/insertbar.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<insertbar>\n"
     "  <category label=\"Common\" id=\"LW_Insertbar_Common\" folder=\"Common\">\n"
     "    <button label=\"Link\" id=\"LW_Hyperlink\"/>\n"
     "  </category>\n"
     "</insertbar>\n",
     "<insertbar-changes><insertbar-item-insert appendTo=\"LW_Insertbar_Common\">"
     "<button id=\"MM_Insert\" label=\"@ Insert\" />"
     "<button id=\"MM_SameInsert\" label=\"Same\" /></insertbar-item-insert></insertbar-changes>"},
    {"ExtensionListLine", "Extensions.txt",
     "HTM,HTML,SHTML:HTML Documents\n"
     "JS:JavaScript Documents\n"
     ":All Documents\n",
     "<extensions-changes><extension-insert extension=\"MMX\" description=\"HTML Documents\" />"
     "</extensions-changes>"},
    {"DocumentType", "DocumentTypes/QQDocumentTypes.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "<documenttypes>\n"
     "\t<documenttype id=\"HTML\" internaltype=\"HTML\" winfileextension=\"htm,html\" />\n"
     "</documenttypes>\n",
     "<documenttype-changes><documenttype-insert>"
     "<documenttype id=\"MM_Doc\" internaltype=\"Text\" winfileextension=\"@\" />"
     "<documenttype id=\"MM_SameDoc\" internaltype=\"Text\" winfileextension=\"same\" />"
     "</documenttype-insert></documenttype-changes>"},
};

std::string Replaced(std::string text, const std::string& word) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + word.size()))
    text.replace(at, 1, word);
  return text;
}

std::string Description(const std::string& name) {
  std::string changes;
  for (const SharedKind& kind : kSharedKinds) changes += Replaced(kind.changes, name);
  return endtoend::LoomwrightDescription(
      name, "\t\t<file source=\"" + name + ".htm\" destination=\"$loomwright/Commands\" />\n",
      "\t<configuration-changes>\n\t\t" + changes + "\n\t</configuration-changes>\n");
}

// The host's files by kind.
using Files = std::map<std::string, std::string>;

// Which goes first: the one installed first, or the one installed second.
struct Order {
  const char* first;
  const char* second;
};

void PrintTo(const Order& order, std::ostream* out) {
  *out << order.first << " then " << order.second;
}

class EndToEndSharedIds : public ::testing::TestWithParam<Order> {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
      GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
    machine = std::make_unique<endtoend::Machine>();
    ASSERT_NO_FATAL_FAILURE(operate({"list"}));
    for (const SharedKind& kind : kSharedKinds) {
      const std::string path = hostFile(kind.relative);
      fs::create_directories(fs::path(path).parent_path());
      std::ofstream(path, std::ios::binary | std::ios::trunc) << kind.host;
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0) << path;
    }
    for (const char* name : {"Combo", "Mix"})
      testsupport::SignedPackageBuilder()
          .add(std::string(name) + ".kxi", Description(name))
          .add(std::string(name) + ".htm", "<p>" + std::string(name) + "</p>")
          .writeZip(machine->work() + "/" + name + ".yxp");
    before = host();
    // Each alone, as the host's files hold it.
    for (const char* name : {"Combo", "Mix"}) {
      ASSERT_NO_FATAL_FAILURE(operate({"install", std::string(name) + ".yxp"}));
      alone[name] = files();
      ASSERT_NO_FATAL_FAILURE(operate({"remove", name}));
      expectSame(before, host());
    }
  }

  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US");
  }
  std::string hostFile(const std::string& relative) const {
    return userFolder() + "/Configuration/" + relative;
  }
  Files files() const {
    Files now;
    for (const SharedKind& kind : kSharedKinds) now[kind.name] = readFile(hostFile(kind.relative));
    return now;
  }
  std::vector<testsupport::TreeSnapshot> host() const {
    return {testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
            testsupport::TreeSnapshot::take(fs::path(userFolder()).parent_path().string(),
                                            {"PXStore"})};
  }
  static void expectSame(const std::vector<testsupport::TreeSnapshot>& expected,
                         const std::vector<testsupport::TreeSnapshot>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(expected[i], actual[i])) << "host folder " << i;
  }
  // Each kind's file as expected.
  void expectFiles(const Files& expected, const std::string& after) const {
    const Files now = files();
    for (const SharedKind& kind : kSharedKinds)
      EXPECT_EQ(now.at(kind.name), expected.at(kind.name)) << kind.name << " after " << after;
  }
  // The same lines, in any order: an item an enable appends goes after
  // those appended since, as any item appended.
  void expectLines(const Files& expected, const std::string& after) const {
    const auto lines = [](const std::string& text) {
      std::vector<std::string> sorted;
      for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        sorted.push_back(text.substr(at, end - at));
        at = end + 1;
      }
      std::sort(sorted.begin(), sorted.end());
      return sorted;
    };
    const Files now = files();
    for (const SharedKind& kind : kSharedKinds)
      EXPECT_EQ(lines(now.at(kind.name)), lines(expected.at(kind.name)))
          << kind.name << " after " << after << "\n"
          << now.at(kind.name);
  }
  void operate(const std::vector<std::string>& arguments) const {
    const platform::SpawnResult done = machine->run(arguments);
    ASSERT_EQ(done.exitCode, 0) << done.output << done.errorOutput;
  }

  std::unique_ptr<endtoend::Machine> machine;
  std::vector<testsupport::TreeSnapshot> before;
  std::map<std::string, Files> alone;
};

// The first one installed goes: the second's items stay as it alone puts
// them; its removal then gives the host its files back.
TEST_P(EndToEndSharedIds, RemovingOneLeavesTheOthersItems) {
  const Order order = GetParam();
  ASSERT_NO_FATAL_FAILURE(operate({"install", std::string(order.first) + ".yxp"}));
  ASSERT_NO_FATAL_FAILURE(operate({"install", std::string(order.second) + ".yxp"}));
  ASSERT_NO_FATAL_FAILURE(operate({"remove", order.first}));
  expectFiles(alone[order.second], std::string("remove ") + order.first);
  ASSERT_NO_FATAL_FAILURE(operate({"remove", order.second}));
  expectSame(before, host());
}

// The first one installed is disabled: the second's items stay; its enable
// puts its own in again beside them, its disable leaves the second's, the
// second's removal gives the host its files back, and the first's enable
// and removal then find only its own.
TEST_P(EndToEndSharedIds, DisablingOneLeavesTheOthersItems) {
  const Order order = GetParam();
  ASSERT_NO_FATAL_FAILURE(operate({"install", std::string(order.first) + ".yxp"}));
  ASSERT_NO_FATAL_FAILURE(operate({"install", std::string(order.second) + ".yxp"}));
  const Files both = files();
  ASSERT_NO_FATAL_FAILURE(operate({"disable", order.first}));
  expectFiles(alone[order.second], std::string("disable ") + order.first);
  ASSERT_NO_FATAL_FAILURE(operate({"enable", order.first}));
  expectLines(both, std::string("enable ") + order.first);
  ASSERT_NO_FATAL_FAILURE(operate({"disable", order.first}));
  ASSERT_NO_FATAL_FAILURE(operate({"remove", order.second}));
  expectSame(before, host());
  ASSERT_NO_FATAL_FAILURE(operate({"enable", order.first}));
  expectFiles(alone[order.first], std::string("enable ") + order.first + " alone");
  ASSERT_NO_FATAL_FAILURE(operate({"remove", order.first}));
  expectSame(before, host());
}

INSTANTIATE_TEST_SUITE_P(Orders, EndToEndSharedIds,
                         ::testing::Values(Order{"Combo", "Mix"}, Order{"Mix", "Combo"}),
                         [](const ::testing::TestParamInfo<Order>& param) {
                           return std::string(param.param.first) + "First";
                         });

}  // namespace PLEXAR_UNITY_ID
}  // namespace

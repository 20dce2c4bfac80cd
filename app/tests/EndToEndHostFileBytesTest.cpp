// Host configuration files laid out as hosts write them (four-space
// indentation, carriage return and line feed, attributes out of order,
// single quotes around a double quote, empty attributes, a document-type
// line, an instruction) through an extension's install, disable, enable
// and removal from a shell, each in a process of its own: the install
// leaves every line it does not change as it was, and after the disable
// and after the removal every host file is as it was, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;

constexpr char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Formats\" version=\"1.0.0\" id=\"com.plexar.formats\" "
    "type=\"command\">\n"
    "\t<author name=\"Ann\" />\n"
    "\t<products>\n"
    "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
    "\t</products>\n"
    "\t<files>\n"
    "\t\t<file source=\"Commands/PlexarFormats.htm\" destination=\"$loomwright/Commands\" />\n"
    "\t</files>\n"
    "\t<configuration-changes>\n"
    "\t\t<server-format-changes servermodelfolder=\"PHP\">\n"
    "\t\t\t<menu-insert insertAfter=\"PHP_EncodeURL\">\n"
    "\t\t\t\t<format title=\"Mine\" expression=\"my(*#)\" id=\"Plexar_Format\" />\n"
    "\t\t\t</menu-insert>\n"
    "\t\t\t<menu-remove id=\"PHP_Trim\" />\n"
    "\t\t</server-format-changes>\n"
    "\t\t<menu-insert appendTo=\"LWMenu_Edit\">\n"
    "\t\t\t<menuitem id=\"Plexar_Item\" name=\"Mine\" command=\"my.run()\" />\n"
    "\t\t</menu-insert>\n"
    "\t\t<menu-remove id=\"LWMenu_Edit_Quoted\" />\n"
    "\t</configuration-changes>\n"
    "</quillory-extension>\n";

constexpr char kServerFormats[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!-- Server formats of the PHP server model -->\r\n"
    "<formats id=\"PHP_Formats\" name=\"PHP\">\r\n"
    "    <format title=\"None\" expression=\"\" id=\"PHP_None\" />\r\n"
    "    <format title=\"Encode - URL\" file=\"Formats/Encode.htm\" "
    "expression=\"<%= urlencode(*#) %>\" function=\"urlencode\" id=\"PHP_EncodeURL\" />\r\n"
    "\r\n"
    "    <menu name=\"Currency\" id=\"PHP_Currency\">\r\n"
    "        <format title=\"Currency - Default\" file=\"Formats/Currency.htm\" "
    "expression=\"number_format(*#, 2)\" decimals=\"2\" id=\"PHP_Currency_Default\" />\r\n"
    "    </menu>\r\n"
    "    <format title=\"Trim\" visibility=\"hidden\" expression=\"trim(*#)\" id=\"PHP_Trim\" "
    "/>\r\n"
    "</formats>\r\n";

constexpr char kMenus[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!DOCTYPE menus SYSTEM \"menus.dtd\">\n"
    "<menus xmlns:QQString=\"ns\">\n"
    "  <menubar name=\"Main\" id=\"LWMainMenu\">\n"
    "    <menu name='_Edit' id='LWMenu_Edit'>\n"
    "      <menuitem name=\"_Undo\" key=\"Cmd+Z\" command=\"lw.undo()\" id=\"LWMenu_Edit_Undo\"/>\n"
    "      <menuitem name='It\"s' command='lw.x(\"y\")' id='LWMenu_Edit_Quoted' enabled=\"\" />\n"
    "      <?lw-note keep me?>\n"
    "      <menuitem id=\"LWMenu_Edit_Paste\" name=\"_Paste\" command=\"lw.paste()\"></menuitem>\n"
    "    </menu>\n"
    "  </menubar>\n"
    "</menus>\n";

class EndToEndHostFileBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test ends with a removal, so it is skipped rather than failed when this build has
    // nothing behind that call.
    if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
      GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
    machine = std::make_unique<endtoend::Machine>();
    // A first list run must end with 0 before any host file is written; its output is not checked
    // here.
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    // Both the application folder and the user folder get the same two files, so edited() can
    // compare them afterwards to find the copy the install rewrote.
    for (const std::string& folder : {appFolder(), userFolder()}) {
      fs::create_directories(folder + "/Configuration/ServerFormats/PHP");
      // Binary mode keeps the carriage returns exactly as the constant holds them, and truncation
      // drops whatever the folder held before.
      std::ofstream(folder + "/Configuration/ServerFormats/PHP/ServerFormats.xml",
                    std::ios::binary | std::ios::trunc)
          << kServerFormats;
      std::ofstream(folder + "/Configuration/Menus/Menus.xml", std::ios::binary | std::ios::trunc)
          << kMenus;
    }
    // The install below names this package only by its file name, Formats.yxp.
    testsupport::SignedPackageBuilder()
        .add("Formats.kxi", kDescription)
        .add("Commands/PlexarFormats.htm", "the extension's page")
        .writeZip(machine->work() + "/Formats.yxp");
  }

  std::string appFolder() const { return machine->posix("Applications/Vesko Loomwright Marlin"); }
  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US");
  }
  // The host's folders, without the store.
  std::vector<testsupport::TreeSnapshot> host() const {
    // The user snapshot is taken one level above en_US and leaves out PXStore, so only host files,
    // not the store, count when trees are compared; index 0 is the application folder, index 1 the
    // user side.
    return {testsupport::TreeSnapshot::take(appFolder()),
            testsupport::TreeSnapshot::take(fs::path(userFolder()).parent_path().string(),
                                            {"PXStore"})};
  }
  static void expectSame(const std::vector<testsupport::TreeSnapshot>& expected,
                         const std::vector<testsupport::TreeSnapshot>& actual) {
    // The sizes are asserted first so that indexing actual by expected's indices stays in range.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(expected[i], actual[i])) << "host folder " << i;
  }
  // The ASSERT here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test on a nonzero exit.
  void operate(const std::vector<std::string>& arguments) const {
    const platform::SpawnResult done = machine->run(arguments);
    ASSERT_EQ(done.exitCode, 0) << done.output << done.errorOutput;
  }
  // The edited copy of a host file: whichever of the two changed.
  std::string edited(const std::string& relative) const {
    const std::string user = readFile(userFolder() + "/Configuration/" + relative);
    // When the two copies differ the user copy is returned; when they match, the application copy,
    // which then holds the same bytes.
    return user != readFile(appFolder() + "/Configuration/" + relative)
               ? user
               : readFile(appFolder() + "/Configuration/" + relative);
  }

  std::unique_ptr<endtoend::Machine> machine;
};

TEST_F(EndToEndHostFileBytes, InstallDisableEnableAndRemoveGiveTheHostFilesTheirBytesBack) {
  const auto before = host();
  ASSERT_NO_FATAL_FAILURE(operate({"install", "Formats.yxp", "--overwrite", "all"}));
  // Kept so the enable can be checked against the installed state, not against the original.
  const auto installed = host();

  const std::string formats = edited("ServerFormats/PHP/ServerFormats.xml");
  // The new format follows the PHP_EncodeURL line directly, with the file's four-space indentation
  // and carriage return, and the blank line before the Currency menu stays in place.
  EXPECT_TRUE(contains(formats,
                       "id=\"PHP_EncodeURL\" />\r\n    <format title=\"Mine\" "
                       "expression=\"my(*#)\" id=\"Plexar_Format\" />\r\n\r\n    <menu "))
      << formats;
  // An empty attribute on an untouched line must survive exactly, not be dropped or rewritten.
  EXPECT_TRUE(
      contains(formats, "    <format title=\"None\" expression=\"\" id=\"PHP_None\" />\r\n"))
      << formats;
  // The removal takes out the whole PHP_Trim element, so its id appears nowhere.
  EXPECT_FALSE(contains(formats, "PHP_Trim")) << formats;
  const std::string menus = edited("Menus/Menus.xml");
  // The single-quoted item holding double quotes is the one removed, so any leftover piece of it
  // shows up here.
  EXPECT_FALSE(contains(menus, "LWMenu_Edit_Quoted")) << menus;
  // The appended item comes after the Paste item's explicit end tag, is written with a bare "/>",
  // and keeps the file's line-feed line ends and the indentation of its siblings.
  EXPECT_TRUE(contains(menus,
                       "command=\"lw.paste()\"></menuitem>\n      <menuitem id=\"Plexar_Item\" "
                       "name=\"Mine\" command=\"my.run()\"/>\n    </menu>\n"))
      << menus;

  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Formats"}));
  // A disable must give back the original bytes of both host trees, not just undo the edits in
  // substance.
  expectSame(before, host());
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Formats"}));
  // Enabling again must rebuild exactly what the install wrote.
  expectSame(installed, host());
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Formats"}));
  expectSame(before, host());
  // After the removal the list reports no extension at all, so nothing of it is left in the store
  // either.
  EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// An extension that replaces a host page, puts a file in a folder the
// person chose, merges a folder into a host folder of the same name and
// edits the host's menus and list of kinds, run from a shell with each
// operation in a process of its own: after a disable and after the removal
// every host folder is as it was, item for item (bytes, modes, links).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
using User = testsupport::SandboxMachine::User;

using testsupport::contains;
using testsupport::modeOf;
using testsupport::readFile;

// The main menu bar goes, whose scripts hold markup; a kind of document is
// added to the host's list.
constexpr char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Tool\" version=\"1.0.0\" id=\"com.plexar.tool\" "
    "type=\"command\">\n"
    "\t<author name=\"Ann\" />\n"
    "\t<products>\n"
    "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
    "\t</products>\n"
    "\t<file-tokens>\n"
    "\t\t<token name=\"tools\" prompt=\"Where?\" />\n"
    "\t</file-tokens>\n"
    "\t<files>\n"
    "\t\t<file source=\"Commands/PlexarHello.htm\" destination=\"$loomwright/Commands\" />\n"
    "\t\t<file source=\"c.js\" destination=\"$tools\" />\n"
    "\t\t<file source=\"Menus\" destination=\"$loomwright/Configuration\" />\n"
    "\t</files>\n"
    "\t<configuration-changes>\n"
    "\t\t<menu-remove id=\"LWMainMenu\" />\n"
    "\t\t<extensions-changes>\n"
    "\t\t\t<extension-insert extension=\"TLX\" description=\"Tool-Dateien\" />\n"
    "\t\t</extensions-changes>\n"
    "\t</configuration-changes>\n"
    "</quillory-extension>\n";

class EndToEndHostGivenBack : public ::testing::TestWithParam<User> {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
      GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
    machine = std::make_unique<endtoend::Machine>();
    machine->setUser(GetParam());
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;

    // The host as its person left it: a page and a link to it, the menus
    // in a folder of their own, the list of kinds, a folder of the person's.
    const std::string commands = userFolder() + "/Commands";
    fs::create_directories(commands);
    write(commands + "/PlexarHello.htm", "the host's page", 0640);
    ASSERT_EQ(::symlink("PlexarHello.htm", (commands + "/link.htm").c_str()), 0);
    ASSERT_EQ(::chmod(menus().c_str(), 0644), 0);
    ASSERT_EQ(::chmod(kinds().c_str(), 0644), 0);
    fs::create_directories(chosen());
    write(chosen() + "/mine.txt", "the person's", 0600);

    testsupport::SignedPackageBuilder()
        .add("Tool.kxi", kDescription)
        .add("Commands/PlexarHello.htm", "the tool's page")
        .add("c.js", "the tool's script")
        .add("Menus/PlexarExtra.txt", "extra")
        .add("Menus/sub/deep.txt", "deep")
        .writeZip(machine->work() + "/Tool.yxp");
  }

  static void write(const std::string& path, const std::string& bytes, unsigned mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US");
  }
  std::string menus() const { return userFolder() + "/Configuration/Menus/Menus.xml"; }
  std::string kinds() const { return userFolder() + "/Configuration/Extensions.txt"; }
  std::string chosen() const {
    return machine->posix(machine->machine().homeRelative() + "/Chosen");
  }

  // Every folder of the host and the person's, without the store.
  std::vector<testsupport::TreeSnapshot> host() const {
    return {
        testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
        testsupport::TreeSnapshot::take(fs::path(userFolder()).parent_path().string(), {"PXStore"}),
        testsupport::TreeSnapshot::take(chosen())};
  }
  static void expectSame(const std::vector<testsupport::TreeSnapshot>& expected,
                         const std::vector<testsupport::TreeSnapshot>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(expected[i], actual[i])) << "host folder " << i;
  }

  // One operation in a process of its own; it must end with 0.
  void operate(const std::vector<std::string>& arguments) const {
    const platform::SpawnResult done = machine->run(arguments);
    ASSERT_EQ(done.exitCode, 0) << done.output << done.errorOutput;
    EXPECT_FALSE(contains(done.errorOutput, "not installed")) << done.errorOutput;
  }
  void install() const {
    ASSERT_NO_FATAL_FAILURE(
        operate({"install", "Tool.yxp", "--folder", "tools=" + chosen(), "--overwrite", "all"}));
  }

  // The host as the install leaves it.
  void expectInstalled() const {
    const std::string configuration = userFolder() + "/Configuration";
    EXPECT_EQ(readFile(userFolder() + "/Commands/PlexarHello.htm"), "the tool's page");
    EXPECT_EQ(readFile(chosen() + "/c.js"), "the tool's script");
    // The folder's files beside the host's, where the record names them.
    EXPECT_TRUE(fs::is_regular_file(configuration + "/Menus/PlexarExtra.txt"));
    EXPECT_TRUE(fs::is_regular_file(configuration + "/Menus/sub/deep.txt"));
    EXPECT_FALSE(fs::exists(configuration + "/Menus/Menus"));
    // Host files edited in place keep their modes; nothing added runs.
    EXPECT_EQ(modeOf(menus()), 0644u);
    EXPECT_EQ(modeOf(kinds()), 0644u);
    for (const std::string& added : {chosen() + "/c.js", configuration + "/Menus/PlexarExtra.txt"})
      EXPECT_EQ(modeOf(added) & 0111, 0u) << added;
    EXPECT_FALSE(contains(readFile(menus()), "LWMainMenu"));
    EXPECT_TRUE(contains(readFile(kinds()), "TLX"));
  }

  std::unique_ptr<endtoend::Machine> machine;
};

TEST_P(EndToEndHostGivenBack, InstallAndRemoveInProcessesOfTheirOwn) {
  const auto before = host();
  ASSERT_NO_FATAL_FAILURE(install());
  expectInstalled();
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Tool"}));
  expectSame(before, host());
  EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
}

TEST_P(EndToEndHostGivenBack, InstallDisableEnableAndRemoveInProcessesOfTheirOwn) {
  const auto before = host();
  ASSERT_NO_FATAL_FAILURE(install());
  const auto installed = host();
  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Tool"}));
  expectSame(before, host());
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Tool"}));
  expectSame(installed, host());
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Tool"}));
  expectSame(before, host());
  EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
}

// Nobody can be asked in suppress mode: read-only host menus are left as
// they are, and so is everything else.
TEST_P(EndToEndHostGivenBack, ReadOnlyHostMenusAreNeverRewrittenUnasked) {
  ASSERT_EQ(::chmod(menus().c_str(), 0444), 0);
  const auto before = host();
  const platform::SpawnResult refused =
      machine->run({"install", "Tool.yxp", "--folder", "tools=" + chosen(), "--overwrite", "all"});
  EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errorOutput;
  EXPECT_TRUE(contains(refused.errorOutput, menus() + " is read-only")) << refused.errorOutput;
  expectSame(before, host());
}

INSTANTIATE_TEST_SUITE_P(People, EndToEndHostGivenBack,
                         ::testing::Values(User::Standard, User::Administrator),
                         [](const ::testing::TestParamInfo<User>& param) {
                           return std::string(param.param == User::Standard ? "PlainUser"
                                                                            : "Administrator");
                         });

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// An operation killed part-way, from a shell, with the temporary root
// emptied before the next start (a reboot with it in /tmp, a cache
// cleaner): the next run undoes it from its journal, and every host file
// holds its bytes and mode as before. A recovery that cannot undo a step
// stops there, keeps the journal and says so, and the extension is not
// removed over it.
//
// The machine runs the program's test build (tests/helpers/PausingPlexar),
// which ends at once, as a kill would, before the file call the test names.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;

// The status the test build ends with where it is made to crash.
constexpr int kKilled = 86;
// Every write into the folder of journals: a journal's lines and the
// saved copies beside it.
constexpr char kJournalWrites[] = "write:/Plexar WB5/Journal/";

// Replaces a host page, puts a file in a folder the person chose, merges a
// folder into a host folder, and edits the host's menus and list of kinds.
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

class EndToEndInterrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* call :
         {"externalInstallExtension", "externalRemoveExtension", "externalEnableExtension"})
      if (!endtoend::Machine::hasCommand(call))
        GTEST_SKIP() << "this build has no command behind " << call;
    machine = std::make_unique<endtoend::Machine>(PLEXAR_PAUSING_APP);
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;

    const std::string commands = userFolder() + "/Commands";
    fs::create_directories(commands);
    write(commands + "/PlexarHello.htm", "the host's page", 0640);
    ASSERT_EQ(::symlink("PlexarHello.htm", (commands + "/link.htm").c_str()), 0);
    ASSERT_EQ(::chmod(menus().c_str(), 0644), 0);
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
  std::string chosen() const {
    return machine->posix(machine->machine().homeRelative() + "/Chosen");
  }
  std::string journals() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Plexar WB5/Journal");
  }
  bool journalKept() const { return fs::exists(journals()) && !fs::is_empty(journals()); }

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
      EXPECT_TRUE(testsupport::sameTree(expected[i], actual[i])) << "host folder " << i << "\n"
                                                                 << expected[i].diff(actual[i]);
  }

  std::vector<std::string> arguments(const std::string& operation) const {
    if (operation == "install")
      return {"install", "Tool.yxp", "--folder", "tools=" + chosen(), "--overwrite", "all"};
    return {operation, "Tool"};
  }
  // The extension installed, and enabled or not, or absent.
  void bring(const std::string& state) {
    const std::string listed = machine->run({"list"}).output;
    const bool installed = contains(listed, "\tTool\t");
    const bool enabled = contains(listed, "\tenabled\t");
    std::vector<std::string> runs;
    if (state == "absent" && installed) runs.push_back("remove");
    if (state != "absent" && !installed) runs.push_back("install");
    if (state == "disabled" && (!installed || enabled)) runs.push_back("disable");
    if (state == "enabled" && installed && !enabled) runs.push_back("enable");
    for (const std::string& operation : runs) {
      const platform::SpawnResult result = machine->run(arguments(operation));
      ASSERT_EQ(result.exitCode, 0) << operation << ": " << result.errorOutput;
    }
  }

  // A run that ends, as a kill ends it, before its at-th call of the kinds
  // and path given.
  platform::SpawnResult killedAt(const std::vector<std::string>& args, const std::string& calls,
                                 int at) const {
    const std::string count = std::to_string(at);
    testsupport::ScopedEnvironment crash(
        {{"PLEXAR_TEST_CRASH", calls.c_str()}, {"PLEXAR_TEST_CRASH_AT", count.c_str()}});
    return machine->run(args);
  }

  // What a restart or a cleaner does to the temporary root: nothing is left.
  void emptyTemporaryRoot() const {
    const platform::PlatformConfig& config = machine->machine().config();
    const std::string root = config.expand(config.tempRoot);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) fs::remove_all(entry.path(), ec);
  }

  std::unique_ptr<endtoend::Machine> machine;
};

// Each operation ends at each of its writes into the folder of journals (a
// step announced, a copy saved, the commit mark) in turn; the temporary
// root is emptied; the next run undoes the operation: the host's files,
// links and modes are as before, the list is too, and nothing of the
// journal stays.
TEST_F(EndToEndInterrupted, AKillAtEachJournalStepIsUndoneWithTheTemporaryRootEmptied) {
  const struct {
    const char* operation;
    const char* state;  // of the extension before
  } cases[] = {
      {"install", "absent"},
      {"disable", "enabled"},
      {"enable", "disabled"},
      {"remove", "enabled"},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(bring(c.state));
    const std::string listed = machine->run({"list"}).output;
    const auto before = host();
    int at = 1;
    for (;; ++at) {
      SCOPED_TRACE(std::string(c.operation) + " killed before journal write " + std::to_string(at));
      ASSERT_LT(at, 400) << "it never got to its end";
      const platform::SpawnResult killed = killedAt(arguments(c.operation), kJournalWrites, at);
      if (killed.exitCode != kKilled) {
        // No write left to end at: the operation ran to its end.
        ASSERT_EQ(killed.exitCode, 0) << killed.output << killed.errorOutput;
        break;
      }
      emptyTemporaryRoot();
      const platform::SpawnResult next = machine->run({"list"});
      EXPECT_EQ(next.exitCode, 0) << next.errorOutput;
      EXPECT_EQ(next.output, listed);
      EXPECT_FALSE(contains(next.errorOutput, "kept")) << next.errorOutput;
      if (!next.errorOutput.empty()) {
        EXPECT_TRUE(contains(next.errorOutput, "and has been undone.")) << next.errorOutput;
      }
      ASSERT_NO_FATAL_FAILURE(expectSame(before, host()));
      EXPECT_FALSE(journalKept());
    }
    EXPECT_GT(at, 4) << c.operation;
  }
}

// An enable killed as it writes its record; a saved copy its undo needs is
// then deleted by hand. The next start undoes nothing of it (no step is
// undone while a later one stands), keeps the journal and says which step,
// which file and why. A removal or a disable of the extension over it is
// refused, and says what stands in the way. With the copy back, the next
// start undoes the enable, and the removal gives the host back as it was.
TEST_F(EndToEndInterrupted, ARecoveryThatCannotUndoAStepStopsAndTheRemovalSaysWhy) {
  const auto original = host();
  ASSERT_NO_FATAL_FAILURE(bring("disabled"));
  const auto disabled = host();
  const std::string menusBefore = readFile(menus());
  const platform::SpawnResult killed = killedAt(arguments("enable"), "open-write:.kxi_written", 1);
  ASSERT_EQ(killed.exitCode, kKilled) << killed.output << killed.errorOutput;
  ASSERT_NE(readFile(menus()), menusBefore);

  // The saved copy of the host's menus.
  std::string copy;
  for (const auto& entry : fs::recursive_directory_iterator(journals()))
    if (entry.is_regular_file() && entry.path().extension() != ".journal" &&
        readFile(entry.path().string()) == menusBefore)
      copy = entry.path().string();
  ASSERT_FALSE(copy.empty()) << "no saved copy of " << menus();
  fs::rename(copy, machine->work() + "/taken away");
  const auto crashed = host();

  const platform::SpawnResult next = machine->run({"list"});
  EXPECT_EQ(next.exitCode, 0) << next.errorOutput;
  EXPECT_TRUE(contains(next.errorOutput, "was interrupted")) << next.errorOutput;
  EXPECT_TRUE(contains(next.errorOutput, "would put back " + menus() + " (its saved copy at " +
                                             copy + " is missing)"))
      << next.errorOutput;
  EXPECT_TRUE(contains(next.errorOutput, "Plexar: nothing of it was undone.")) << next.errorOutput;
  EXPECT_TRUE(
      contains(next.errorOutput, "is kept with its saved copies, and the next start tries again."))
      << next.errorOutput;
  ASSERT_NO_FATAL_FAILURE(expectSame(crashed, host()));
  EXPECT_TRUE(journalKept());

  // Neither a removal nor a disable goes over what stands.
  for (const char* operation : {"remove", "disable"}) {
    SCOPED_TRACE(operation);
    const platform::SpawnResult refused = machine->run(arguments(operation));
    EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errorOutput;
    EXPECT_FALSE(contains(refused.output, "Removed") || contains(refused.output, "Disabled"))
        << refused.output;
    EXPECT_TRUE(
        contains(refused.errorOutput, "Tool was left as it is: the interrupted enabling of "))
        << refused.errorOutput;
    EXPECT_TRUE(contains(refused.errorOutput, "could not be undone when Plexar started"))
        << refused.errorOutput;
    EXPECT_TRUE(contains(refused.errorOutput, journals() + "/")) << refused.errorOutput;
    ASSERT_NO_FATAL_FAILURE(expectSame(crashed, host()));
    EXPECT_TRUE(contains(machine->run({"list"}).output, "\tTool\t"));
  }

  fs::rename(machine->work() + "/taken away", copy);
  const platform::SpawnResult again = machine->run({"list"});
  EXPECT_TRUE(contains(again.errorOutput, "and has been undone.")) << again.errorOutput;
  ASSERT_NO_FATAL_FAILURE(expectSame(disabled, host()));
  EXPECT_FALSE(journalKept());
  const platform::SpawnResult gone = machine->run(arguments("remove"));
  EXPECT_EQ(gone.exitCode, 0) << gone.output << gone.errorOutput;
  ASSERT_NO_FATAL_FAILURE(expectSame(original, host()));
  EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
}

// A disable killed as it saves the host's edited menus, and the saved copy
// of them deleted by hand: the next start keeps the journal, and an enable
// over what stands is refused and says why. With the copy back, the next
// start undoes the disable whole.
TEST_F(EndToEndInterrupted, AnEnableOverADisableThatCannotBeUndoneSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(bring("enabled"));
  const auto enabled = host();
  const std::string menusBefore = readFile(menus());
  const platform::SpawnResult killed = killedAt(arguments("disable"), "rename:Menus.xml", 1);
  ASSERT_EQ(killed.exitCode, kKilled) << killed.output << killed.errorOutput;
  std::string copy;
  for (const auto& entry : fs::recursive_directory_iterator(journals()))
    if (entry.is_regular_file() && entry.path().extension() != ".journal" &&
        readFile(entry.path().string()) == menusBefore)
      copy = entry.path().string();
  ASSERT_FALSE(copy.empty()) << "no saved copy of " << menus();
  fs::rename(copy, machine->work() + "/taken away");
  const auto crashed = host();

  const platform::SpawnResult refused = machine->run(arguments("enable"));
  EXPECT_NE(refused.exitCode, 0) << refused.output << refused.errorOutput;
  EXPECT_FALSE(contains(refused.output, "Enabled")) << refused.output;
  EXPECT_TRUE(
      contains(refused.errorOutput, "Tool was left as it is: the interrupted disabling of "))
      << refused.errorOutput;
  EXPECT_TRUE(contains(refused.errorOutput, journals() + "/")) << refused.errorOutput;
  ASSERT_NO_FATAL_FAILURE(expectSame(crashed, host()));
  EXPECT_TRUE(journalKept());

  fs::rename(machine->work() + "/taken away", copy);
  const platform::SpawnResult again = machine->run({"list"});
  EXPECT_TRUE(contains(again.errorOutput, "and has been undone.")) << again.errorOutput;
  EXPECT_TRUE(contains(again.output, "\tenabled\t")) << again.output;
  ASSERT_NO_FATAL_FAILURE(expectSame(enabled, host()));
  EXPECT_FALSE(journalKept());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

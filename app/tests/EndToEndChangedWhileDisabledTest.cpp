// A host file an extension replaced, changed while the extension is
// disabled (by the person or a host update), run from a shell with each
// operation in a process of its own: the enable asks about it as an
// install asks; cancelled it stops and changes nothing, skipped the file
// stays as the person left it, and replaced what stood there is kept as
// the host's file, which the removal gives back byte for byte and mode for
// mode.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::modeOf;
using testsupport::readFile;

// A page of the host's that a file entry replaces, and one in a folder of
// the host's that a folder entry of the same name merges into.
constexpr char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Tool\" version=\"1.0.0\" id=\"com.plexar.tool\" "
    "type=\"command\">\n"
    "\t<author name=\"Ann\" />\n"
    "\t<products>\n"
    "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
    "\t</products>\n"
    "\t<files>\n"
    "\t\t<file source=\"Commands/HostTool.htm\" destination=\"$loomwright/Commands\" />\n"
    "\t\t<file source=\"Kit\" destination=\"$loomwright\" />\n"
    "\t</files>\n"
    "</quillory-extension>\n";

struct Change {
  const char* name;
  // The host's file below the user's folder of the host.
  const char* relative;
  // What the person does to it while the extension is disabled.
  bool bytes;
  bool mode;
};

void PrintTo(const Change& change, std::ostream* out) {
  *out << change.name;
}

const Change kChanges[] = {
    {"FileEntryBytes", "Commands/HostTool.htm", true, false},
    {"FileEntryMode", "Commands/HostTool.htm", false, true},
    {"FolderEntryBytes", "Kit/page.htm", true, false},
    {"FolderEntryBytesAndMode", "Kit/page.htm", true, true},
};

class ChangedWhileDisabled : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalEnableExtension"))
      GTEST_SKIP() << "this build has no command behind externalEnableExtension";
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    for (const char* relative : {"Commands/HostTool.htm", "Kit/page.htm"}) {
      fs::create_directories(fs::path(path(relative)).parent_path());
      write(path(relative), std::string("the host's ") + relative, 0640);
    }
    testsupport::SignedPackageBuilder()
        .add("Tool.kxi", kDescription)
        .add("Commands/HostTool.htm", "the tool's page")
        .add("Kit/page.htm", "the tool's kit page")
        .add("Kit/own.htm", "the tool's own")
        .writeZip(machine->work() + "/Tool.yxp");
    ASSERT_NO_FATAL_FAILURE(operate({"install", "Tool.yxp", "--overwrite", "all"}));
    ASSERT_NO_FATAL_FAILURE(operate({"disable", "Tool"}));
  }

  static void write(const std::string& file, const std::string& bytes, unsigned mode) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(::chmod(file.c_str(), mode), 0) << file;
  }
  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US");
  }
  std::string path(const std::string& relative) const { return userFolder() + "/" + relative; }
  // Every folder of the host, without the store.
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
  void operate(const std::vector<std::string>& arguments) const {
    const platform::SpawnResult done = machine->run(arguments);
    ASSERT_EQ(done.exitCode, 0) << done.output << done.errorOutput;
  }
  // The person's change of the host's file.
  void change(const Change& how) const {
    const std::string file = path(how.relative);
    if (how.bytes) write(file, "the person's page, edited", modeOf(file));
    if (how.mode) {
      ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    }
  }
  std::string list() const { return machine->run({"list"}).output; }

  std::unique_ptr<endtoend::Machine> machine;
};

class EndToEndChangedWhileDisabled : public ChangedWhileDisabled,
                                     public ::testing::WithParamInterface<Change> {};

TEST_P(EndToEndChangedWhileDisabled, AskedAboutThenGivenBackAsItStoodAtTheEnable) {
  const Change& how = GetParam();
  ASSERT_NO_FATAL_FAILURE(change(how));
  const auto changed = host();
  const std::string file = path(how.relative);
  const std::string disabled = list();
  ASSERT_TRUE(contains(disabled, "\tdisabled\t")) << disabled;

  const platform::SpawnResult cancelled = machine->run({"enable", "Tool"});
  EXPECT_EQ(cancelled.exitCode, 3) << cancelled.output << cancelled.errorOutput;
  EXPECT_TRUE(contains(cancelled.errorOutput, "The file " + file + " ")) << cancelled.errorOutput;
  expectSame(changed, host());
  EXPECT_EQ(list(), disabled);

  // Skipped, the file stays the person's, also through a disable.
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Tool", "--overwrite", "skip"}));
  EXPECT_EQ(readFile(path("Kit/own.htm")), "the tool's own");
  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Tool"}));
  expectSame(changed, host());

  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Tool", "--overwrite", "all"}));
  EXPECT_EQ(readFile(path("Commands/HostTool.htm")), "the tool's page");
  EXPECT_EQ(readFile(path("Kit/page.htm")), "the tool's kit page");
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Tool"}));
  expectSame(changed, host());
  EXPECT_EQ(modeOf(file), how.mode ? 0604u : 0640u);
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, EndToEndChangedWhileDisabled, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& param) {
                           return std::string(param.param.name);
                         });

// Asked at the terminal, the person's overwrite replaces the file; a
// disable and an enable after that ask nothing, and the removal gives the
// changed file back.
TEST_F(ChangedWhileDisabled, OverwrittenAtTheTerminalTheChangedFileIsKept) {
  ASSERT_NO_FATAL_FAILURE(change(kChanges[0]));
  const auto changed = host();
  endtoend::Terminal terminal(machine->program(), {"-i", "enable", "Tool"}, machine->work());
  ASSERT_TRUE(terminal.started());
  // Its date may be within the package's own second: how it compares is
  // not the point, that it is asked about is.
  ASSERT_TRUE(terminal.waitFor("Replace it? [o]verwrite")) << terminal.output();
  EXPECT_TRUE(contains(terminal.output(), "The file " + path("Commands/HostTool.htm") + " "))
      << terminal.output();
  terminal.type("o");
  EXPECT_EQ(terminal.wait(), 0) << terminal.output();
  EXPECT_EQ(readFile(path("Commands/HostTool.htm")), "the tool's page");

  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Tool"}));
  expectSame(changed, host());
  const platform::SpawnResult again = machine->run({"enable", "Tool"});
  EXPECT_EQ(again.exitCode, 0) << again.output << again.errorOutput;
  EXPECT_FALSE(contains(again.errorOutput, "Replace it?")) << again.errorOutput;
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Tool"}));
  expectSame(changed, host());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// What a shell gives the program that it must not take for granted: a
// current folder another process has deleted (what needs none runs, a
// relative path is refused), a standard output that can't be written (what
// is asked for fails, work done stays done and says its result line was
// lost), and folders whose names hold the characters the program's calls
// escape (every command that takes a path, from such a current folder).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;
using testsupport::sample;

// An extension with a folder question (token "tools") in this version.
std::string ToolDescription(const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"Upd Tool\" version=\"" +
         version +
         "\" id=\"com.plexar.updtool\" type=\"command\">\n"
         "\t<author name=\"Ann\" />\n"
         "\t<products>\n"
         "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
         "\t</products>\n"
         "\t<file-tokens>\n"
         "\t\t<token name=\"tools\" prompt=\"Where?\" />\n"
         "\t</file-tokens>\n"
         "\t<files>\n"
         "\t\t<file source=\"Commands/UpdTool.htm\" destination=\"$loomwright/Commands\" />\n"
         "\t\t<file source=\"c.js\" destination=\"$tools\" />\n"
         "\t</files>\n"
         "</quillory-extension>\n";
}

// The extension's folder: its description and files.
void LayOutTool(const std::string& folder, const std::string& version) {
  fs::create_directories(folder + "/Commands");
  std::ofstream(folder + "/UpdTool.kxi", std::ios::binary) << ToolDescription(version);
  std::ofstream(folder + "/Commands/UpdTool.htm", std::ios::binary) << "<p>" << version << "</p>";
  std::ofstream(folder + "/c.js", std::ios::binary) << "// " << version;
}

class EndToEndShell : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* call : {"externalInstallExtension", "externalPackageExtension",
                             "externalRemoveExtension", "externalImportProduct"})
      if (!endtoend::Machine::hasCommand(call))
        GTEST_SKIP() << "this build has no command behind " << call;
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    testsupport::SignedPackageBuilder()
        .add("SampleTools.kxi", sample("SampleTools.kxi"))
        .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
        .writeZip(machine->work() + "/SampleTools.yxp");
  }

  // Runs the program through the shell: script runs with the program and
  // the arguments as "$@", and folder as "$0".
  platform::SpawnResult shell(const std::string& script, const std::string& folder,
                              const std::vector<std::string>& arguments) const {
    platform::SpawnOptions options;
    options.arguments = {"/bin/sh", "-c", script, folder, machine->program()};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.timeoutMs = endtoend::kProcessLimitMs;
    return platform::runProcess(options);
  }
  // From a current folder deleted just before the program starts.
  platform::SpawnResult fromDeletedFolder(const std::vector<std::string>& arguments) const {
    const std::string gone = machine->work() + "/gone";
    fs::create_directories(gone);
    return shell("cd \"$0\" && rmdir \"$0\" && exec \"$@\"", gone, arguments);
  }
  // With standard output on a device that is always full.
  platform::SpawnResult toFullDevice(const std::vector<std::string>& arguments) const {
    return shell("cd \"$0\" && exec \"$@\" > /dev/full", machine->work(), arguments);
  }
  std::string listed() const { return machine->run({"list"}).output; }
  std::string commandFile(const std::string& name) const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US/"
                          "Commands/" +
                          name);
  }

  std::unique_ptr<endtoend::Machine> machine;
};

constexpr char kSampleListed[] =
    "Loomwright WB5\tSample Tools\t1.0.0\tSampleTools.kxi\tenabled\tCommand\n";

// Absolute paths and names need no current folder; a relative path does,
// and is refused with 1 before anything is done, also when the line would
// have been handed to a running Plexar.
TEST_F(EndToEndShell, FromADeletedCurrentFolderWhatNeedsNoneRunsAndARelativePathIsRefused) {
  const std::string work = machine->work();
  fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", work + "/extension",
           fs::copy_options::recursive);
  const std::string said = "Plexar: the current folder no longer exists, so the relative path ";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string output;  // part of standard output
    std::string error;   // part of standard error; "" for no word of the folder
    std::string list;    // what list shows afterwards
  } steps[] = {
      {"list", {"list"}, 0, "No extensions installed.\n", "", "No extensions installed.\n"},
      {"install of a relative path",
       {"install", "SampleTools.yxp"},
       1,
       "",
       said + "\"SampleTools.yxp\"",
       "No extensions installed.\n"},
      {"install of an absolute path with a relative folder",
       {"install", work + "/SampleTools.yxp", "--folder", "tools=chosen"},
       1,
       "",
       said + "\"chosen\"",
       "No extensions installed.\n"},
      {"install of an absolute path",
       {"install", work + "/SampleTools.yxp"},
       0,
       "Installed SampleTools.kxi for Loomwright WB5.",
       "",
       kSampleListed},
      {"list of what is installed", {"list"}, 0, kSampleListed, "", kSampleListed},
      {"package with relative paths",
       {"package", "extension/SampleTools.kxi", "Made.yxp"},
       1,
       "",
       said + "\"extension/SampleTools.kxi\"",
       kSampleListed},
      {"package with absolute paths",
       {"package", work + "/extension/SampleTools.kxi", work + "/Made.yxp"},
       0,
       "Made " + work + "/Made.yxp.",
       "",
       kSampleListed},
      {"remove by name",
       {"remove", "Sample Tools"},
       0,
       "Removed",
       "",
       "No extensions installed.\n"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const platform::SpawnResult result = fromDeletedFolder(s.arguments);
    EXPECT_EQ(result.exitCode, s.status) << result.output << result.errorOutput;
    EXPECT_TRUE(contains(result.output, s.output)) << result.output;
    EXPECT_FALSE(contains(result.output, "Usage:")) << result.output;
    if (s.error.empty()) {
      EXPECT_FALSE(contains(result.errorOutput, "current folder")) << result.errorOutput;
    } else {
      EXPECT_TRUE(contains(result.errorOutput, s.error)) << result.errorOutput;
    }
    EXPECT_EQ(listed(), s.list);
  }
  EXPECT_FALSE(fs::exists("/Made.yxp"));
  EXPECT_TRUE(fs::is_regular_file(work + "/Made.yxp"));

  // A line handed to a running Plexar from a deleted folder runs there;
  // one with a relative path is refused in its own terminal.
  endtoend::Terminal first(machine->program(), {"-i", "install", "SampleTools.yxp"}, work);
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.waitFor("Install it anyway? [y/N]")) << first.output();
  const platform::SpawnResult relative = fromDeletedFolder({"install", "SampleTools.yxp"});
  EXPECT_EQ(relative.exitCode, 1) << relative.output << relative.errorOutput;
  EXPECT_TRUE(contains(relative.errorOutput, said + "\"SampleTools.yxp\"")) << relative.errorOutput;
  EXPECT_FALSE(contains(relative.errorOutput, "get curr")) << relative.errorOutput;
  auto handed = std::async(std::launch::async, [this] { return fromDeletedFolder({"list"}); });
  first.type("y");
  EXPECT_EQ(first.wait(), 0) << first.output();
  const platform::SpawnResult list = handed.get();
  EXPECT_EQ(list.exitCode, 0) << list.errorOutput;
  EXPECT_TRUE(contains(list.output, kSampleListed)) << list.output << list.errorOutput;
}

// Output that is what was asked for fails the run when it can't be written;
// an operation whose work is done keeps its status and says that its
// result line was lost.
TEST_F(EndToEndShell, OutputThatCantBeWrittenIsSaid) {
  const std::string lost = "Plexar: standard output could not be written: No space left on device";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    bool workDone;  // the line says the result line was lost
    std::string list;
  } steps[] = {
      {"--help", {"--help"}, 1, false, "No extensions installed.\n"},
      {"-V", {"-V"}, 1, false, "No extensions installed.\n"},
      {"list of nothing", {"list"}, 1, false, "No extensions installed.\n"},
      {"products", {"products"}, 1, false, "No extensions installed.\n"},
      {"install", {"install", "SampleTools.yxp"}, 0, true, kSampleListed},
      {"list", {"list"}, 1, false, kSampleListed},
      {"disable",
       {"disable", "Sample Tools"},
       0,
       true,
       "Loomwright WB5\tSample Tools\t1.0.0\tSampleTools.kxi\tdisabled\tCommand\n"},
      {"enable", {"enable", "Sample Tools"}, 0, true, kSampleListed},
      {"remove", {"remove", "Sample Tools"}, 0, true, "No extensions installed.\n"},
      {"remove of what is not installed",
       {"remove", "Sample Tools"},
       1,
       false,
       "No extensions installed.\n"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const platform::SpawnResult result = toFullDevice(s.arguments);
    EXPECT_EQ(result.exitCode, s.status) << result.errorOutput;
    if (s.status != 0 && !s.workDone && s.arguments[0] == "remove") {
      // Its error went to standard error, and nothing was lost.
      EXPECT_FALSE(contains(result.errorOutput, lost)) << result.errorOutput;
    } else {
      EXPECT_EQ(testsupport::count(result.errorOutput, lost), 1u) << result.errorOutput;
      EXPECT_EQ(contains(result.errorOutput, "was lost"), s.workDone) << result.errorOutput;
    }
    EXPECT_EQ(listed(), s.list);
  }
}

// Every command that takes a path, from a current folder whose name holds
// each character the calls escape and a text that reads as an entity, with
// paths relative to it: what it names is what is used, never a name
// escaped twice or read back once too often.
TEST_F(EndToEndShell, EveryCommandTakingAPathWorksFromAFolderNamedWithMarkup) {
  const std::string odd = machine->work() + "/R&D <v2> \"q\" 'a' &amp;";
  LayOutTool(odd + "/v1", "1.0.0");
  LayOutTool(odd + "/v2", "2.0.0");
  // A host in a folder named with the five alone: a host's own files read
  // its folder's name as entities (left as it is).
  const std::string host = machine->work() + "/R&D <v2> \"q\" 'a'/Host";
  machine->machine().writeVornConfig(
      "work/R&D <v2> \"q\" 'a'/Host",
      testsupport::FakeMachine::commonHostConfig("Tessel", "Tessel WB5", "2.0"));
  fs::create_directories(odd + "/Chosen");
  fs::create_directories(odd + "/out");
  auto run = [&](const std::vector<std::string>& arguments) {
    platform::SpawnOptions options;
    options.arguments = {machine->program()};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.workingFolder = odd;
    options.timeoutMs = endtoend::kProcessLimitMs;
    return platform::runProcess(options);
  };
  const std::string v1 = "Loomwright WB5\tUpd Tool\t1.0.0\tUpdTool.kxi\tenabled\tCommand\n";
  const std::string v2 = "Loomwright WB5\tUpd Tool\t2.0.0\tUpdTool.kxi\tenabled\tCommand\n";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string said;  // part of standard output
    std::string list;
  } steps[] = {
      {"package",
       {"package", "v1/UpdTool.kxi", "UpdTool.yxp"},
       "Made " + odd + "/UpdTool.yxp.",
       "No extensions installed.\n"},
      {"install of the package, with --folder",
       {"install", "UpdTool.yxp", "--folder", "tools=Chosen"},
       "Installed UpdTool.kxi for Loomwright WB5.",
       v1},
      {"an update from a description",
       {"install", "v2/UpdTool.kxi", "--folder", "tools=Chosen"},
       "Updating Upd Tool from 1.0.0 to 2.0.0.",
       v2},
      {"disable", {"disable", "Upd Tool"}, "Disabled Upd Tool 2.0.0", ""},
      {"enable, from the kept package", {"enable", "Upd Tool"}, "Enabled Upd Tool 2.0.0", v2},
      {"convert",
       {"convert", "v1/UpdTool.kxi", "out"},
       "Wrote " + odd + "/out/UpdTool.kxi_brio.",
       v2},
      {"import", {"import", host}, "Imported " + host + ".", v2},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const platform::SpawnResult result = run(s.arguments);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errorOutput;
    EXPECT_TRUE(contains(result.output, s.said)) << result.output << result.errorOutput;
    EXPECT_FALSE(contains(result.output, "Another extension")) << result.output;
    if (!s.list.empty()) {
      EXPECT_EQ(listed(), s.list);
    }
  }
  EXPECT_TRUE(fs::is_regular_file(odd + "/UpdTool.yxp"));
  EXPECT_EQ(readFile(odd + "/Chosen/c.js"), "// 2.0.0");
  EXPECT_EQ(readFile(commandFile("UpdTool.htm")), "<p>2.0.0</p>");
  EXPECT_TRUE(fs::is_regular_file(odd + "/out/UpdTool.kxi_brio"));
  const platform::SpawnResult products = machine->run({"products"});
  EXPECT_TRUE(contains(products.output, "Tessel WB5\t")) << products.output << products.errorOutput;
  // Nothing under the name read back once too often.
  EXPECT_FALSE(fs::exists(machine->work() + "/R&D <v2> \"q\" 'a' &"));

  const platform::SpawnResult removed = run({"remove", "Upd Tool"});
  EXPECT_EQ(removed.exitCode, 0) << removed.errorOutput;
  EXPECT_EQ(listed(), "No extensions installed.\n");
  EXPECT_FALSE(fs::exists(odd + "/Chosen/c.js"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

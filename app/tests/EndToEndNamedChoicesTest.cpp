// What the person names on the command line is what the program acts on,
// from a shell on a fake machine with a web host and a graphics host: the
// copies of the description an enable puts back are the install's.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;
using Snapshots = std::vector<testsupport::TreeSnapshot>;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class EndToEndNamed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalInstallExtension"))
      GTEST_SKIP() << "this build has no command behind externalInstallExtension";
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }

  platform::SpawnResult run(const std::vector<std::string>& arguments,
                            const std::string& input = std::string()) const {
    return machine->run(arguments, input);
  }
  std::string home(const std::string& relative) const {
    return machine->posix(machine->machine().homeRelative() + "/" + relative);
  }
  std::string webApplication() const {
    return machine->posix("Applications/Vesko Loomwright Marlin");
  }
  std::string graphicsApplication() const {
    return machine->posix("Applications/Vesko Emberly WB5");
  }
  std::string webUser() const {
    return home("Library/Application Support/Vesko/Loomwright Marlin A0");
  }
  std::string graphicsUser() const { return home("Library/Application Support/Vesko/Emberly WB5"); }
  // Both hosts' folders and the person's, stores and all.
  Snapshots everything() const {
    return {testsupport::TreeSnapshot::take(webApplication()),
            testsupport::TreeSnapshot::take(graphicsApplication()),
            testsupport::TreeSnapshot::take(webUser()),
            testsupport::TreeSnapshot::take(graphicsUser()),
            testsupport::TreeSnapshot::take(home("Chosen"))};
  }
  static void expectSame(const Snapshots& expected, const Snapshots& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(expected[i], actual[i])) << "folder " << i;
  }
  // A package of the description and its files, in the work folder.
  void package(const std::string& name, const std::string& description,
               const std::vector<std::pair<std::string, std::string>>& files = {}) const {
    testsupport::SignedPackageBuilder builder;
    builder.add("Tool.kxi", description).add("Tool.htm", "<p>tool</p>");
    for (const auto& [path, bytes] : files) builder.add(path, bytes);
    builder.writeZip(machine->work() + "/" + name);
  }
  std::string list() const { return run({"list"}).output; }

  std::unique_ptr<endtoend::Machine> machine;
};

// ---------------------------------------------------------------------------
// The description copies an enable puts back
// ---------------------------------------------------------------------------

class EndToEndDescriptionCopies : public EndToEndNamed {
 protected:
  std::string store() const { return webUser() + "/PXStore"; }
  std::string hostCopy() const {
    return webUser() + "/en_US/Configuration/Extensions/SampleTools.kxi";
  }
  // The copies of the description by where they lie.
  std::vector<std::pair<std::string, std::string>> copies() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& path :
         {hostCopy(), store() + "/SampleTools.kxi", store() + "/SampleTools.kxi_brio"})
      out.emplace_back(path, readFile(path));
    return out;
  }
  Snapshots hosts() const {
    return {testsupport::TreeSnapshot::take(webApplication()),
            testsupport::TreeSnapshot::take(webUser(), {"PXStore"})};
  }
};

// Installed from its description, a KXP or a YXP, disabled and enabled
// with what it came from still there or gone: the host's and the store's
// copies of the description are the install's, byte for byte, and so is
// every host file.
TEST_F(EndToEndDescriptionCopies, AnEnablePutsBackTheCopiesTheInstallWrote) {
  struct Case {
    const char* what;
    std::string installed;  // in the work folder
    bool sourceGone;
  } cases[] = {
      {"description", "extension/SampleTools.kxi", false},
      {"description, its folder gone", "extension/SampleTools.kxi", true},
      {"KXP", "SampleTools.kxp", false},
      {"KXP, gone", "SampleTools.kxp", true},
      {"YXP", "SampleTools.yxp", false},
      {"YXP, gone", "SampleTools.yxp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = machine->work() + "/extension";
    fs::remove_all(folder);
    fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", folder,
             fs::copy_options::recursive);
    if (c.installed != "extension/SampleTools.kxi") {
      fs::remove(machine->work() + "/" + c.installed);
      const platform::SpawnResult made = run({"package", "extension/SampleTools.kxi", c.installed});
      ASSERT_EQ(made.exitCode, 0) << made.errorOutput;
    }
    const Snapshots before = hosts();
    const platform::SpawnResult installed = run({"install", c.installed});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    const Snapshots afterInstall = hosts();
    const auto written = copies();
    ASSERT_FALSE(written.front().second.empty());

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const platform::SpawnResult disabled = run({"disable", "Sample Tools"});
      ASSERT_EQ(disabled.exitCode, 0) << disabled.errorOutput;
      if (c.sourceGone) {
        fs::remove_all(folder);
        fs::remove(machine->work() + "/" + c.installed);
      }
      const platform::SpawnResult enabled = run({"enable", "Sample Tools"});
      ASSERT_EQ(enabled.exitCode, 0) << enabled.output << enabled.errorOutput;
      const auto now = copies();
      for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(now[i].second, written[i].second) << written[i].first;
      expectSame(afterInstall, hosts());
    }
    ASSERT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
    expectSame(before, hosts());
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

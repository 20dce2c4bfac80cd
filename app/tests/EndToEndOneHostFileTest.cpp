// Two extensions, Alpha and Beta, both replace the web host's
// Commands/HostTool.htm, run from a shell with each operation in a process
// of its own: while one is installed and enabled, the file of the one
// placed last stands there; the host's page comes back, bytes and mode,
// only when the last of them goes, in whatever order they are removed,
// disabled and enabled; and the question names the extension whose file
// is replaced.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::modeOf;
using testsupport::readFile;

constexpr char kHostBytes[] = "<html>the host's tool</html>\n";
constexpr unsigned kHostMode = 0640;

std::string nameOf(char who) {
  return who == 'A' ? "Alpha" : "Beta";
}
std::string bytesOf(char who) {
  return "<html>" + nameOf(who) + "'s tool</html>\n";
}

std::string description(const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"" +
         name +
         "\" version=\"1.0.0\" type=\"command\">\n"
         "\t<author name=\"Ann\" />\n"
         "\t<products>\n"
         "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
         "\t</products>\n"
         "\t<files>\n"
         "\t\t<file source=\"Commands/HostTool.htm\" destination=\"$loomwright/Commands\" />\n"
         "\t</files>\n"
         "</quillory-extension>\n";
}

class EndToEndOneHostFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
      GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    fs::create_directories(fs::path(page()).parent_path());
    std::ofstream(page(), std::ios::binary | std::ios::trunc) << kHostBytes;
    ASSERT_EQ(::chmod(page().c_str(), kHostMode), 0);
    for (char who : {'A', 'B'})
      testsupport::SignedPackageBuilder()
          .add(nameOf(who) + ".kxi", description(nameOf(who)))
          .add("Commands/HostTool.htm", bytesOf(who))
          .writeZip(machine->work() + "/" + nameOf(who) + ".yxp");
  }

  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US");
  }
  std::string page() const { return userFolder() + "/Commands/HostTool.htm"; }

  // Every folder of the host, without the store.
  std::vector<testsupport::TreeSnapshot> host() const {
    return {testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
            testsupport::TreeSnapshot::take(fs::path(userFolder()).parent_path().string(),
                                            {"PXStore"})};
  }

  // One operation in a process of its own; it must end with 0. What it
  // wrote on standard error.
  std::string operate(char what, char who) const {
    std::vector<std::string> arguments;
    if (what == 'i') arguments = {"install", nameOf(who) + ".yxp"};
    if (what == 'd') arguments = {"disable", nameOf(who)};
    if (what == 'e') arguments = {"enable", nameOf(who)};
    if (what == 'r') arguments = {"remove", nameOf(who)};
    arguments.insert(arguments.end(), {"--overwrite", "all"});
    const platform::SpawnResult done = machine->run(arguments);
    EXPECT_EQ(done.exitCode, 0) << done.output << done.errorOutput;
    return done.errorOutput;
  }

  std::unique_ptr<endtoend::Machine> machine;
};

// The extensions enabled, in the order they were placed: the last one's
// file stands there.
TEST_F(EndToEndOneHostFile, EachOrderLeavesTheLastPlacedFileAndGivesTheHostsPageBackLast) {
  const char* const sequences[] = {"iA iB rA rB", "iA iB rB rA", "iA iB dA eA rB rA",
                                   "iA iB dB rA eB rB"};
  const auto before = host();
  for (const char* sequence : sequences) {
    SCOPED_TRACE(sequence);
    std::string placed;
    std::istringstream steps(sequence);
    for (std::string step; steps >> step;) {
      SCOPED_TRACE(step);
      const char what = step[0];
      const char who = step[1];
      const std::string under = placed;
      const std::string said = operate(what, who);
      placed.erase(std::remove(placed.begin(), placed.end(), who), placed.end());
      if (what == 'i' || what == 'e') placed += who;
      if (placed.empty()) {
        EXPECT_EQ(readFile(page()), kHostBytes);
        EXPECT_EQ(modeOf(page()), kHostMode);
      } else {
        EXPECT_EQ(readFile(page()), bytesOf(placed.back()));
      }
      // The file replaced is named as the other extension's.
      const bool overOther = (what == 'i' || what == 'e') && !under.empty();
      const std::string named =
          "placed there by the extension " + (under.empty() ? std::string() : nameOf(under.back()));
      EXPECT_EQ(said.find(named) != std::string::npos, overOther) << said;
      EXPECT_EQ(said.find("was not"), std::string::npos) << said;
    }
    const auto after = host();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << before[i].diff(after[i]);
    EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

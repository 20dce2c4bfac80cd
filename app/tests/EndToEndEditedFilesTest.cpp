// A removal or a disable never takes the person's edits with it: a file
// of the extension's they changed since the install stays theirs, a copy
// of it in the "Not restored" folder of their data folder, and the
// operation says where; whatever the extension was installed from, with or
// without -i, and when an update takes the older version out.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "foundation/SuiteNames.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;

class EndToEndEditedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
      GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }

  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0");
  }
  std::string commands() const { return userFolder() + "/en_US/Commands"; }
  std::string notRestored() const {
    return machine->posix(machine->machine().homeRelative() + "/Library/Application Support" +
                          suite::kProgramDataPosix + "/Not restored");
  }
  // What the "Not restored" folder holds, by path below it.
  std::map<std::string, std::string> kept() const {
    std::map<std::string, std::string> found;
    if (fs::exists(notRestored()))
      for (const auto& item : fs::recursive_directory_iterator(notRestored()))
        if (item.is_regular_file())
          found[fs::relative(item.path(), notRestored()).generic_string()] =
              readFile(item.path().string());
    return found;
  }

  // The sample extension in version with a folder entry "Tools" of two
  // pages, laid out in work/extension and, for a package type, packed.
  // The path to install it from.
  std::string LayOut(const std::string& type, const std::string& version,
                     const std::string& page) const {
    const std::string folder = machine->work() + "/extension";
    fs::remove_all(folder);
    fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", folder,
             fs::copy_options::recursive);
    std::string kxi = readFile(folder + "/SampleTools.kxi");
    kxi.replace(kxi.find("version=\"1.0.0\""), 15, "version=\"" + version + "\"");
    kxi.insert(kxi.find("\t</files>"),
               "\t\t<file source=\"Tools\" destination=\"$loomwright/Commands\" />\n");
    std::ofstream(folder + "/SampleTools.kxi", std::ios::binary | std::ios::trunc) << kxi;
    std::ofstream(folder + "/Commands/SampleTools.htm", std::ios::binary | std::ios::trunc) << page;
    fs::create_directories(folder + "/Tools");
    std::ofstream(folder + "/Tools/a.htm") << "<p>a</p>";
    std::ofstream(folder + "/Tools/b.htm") << "<p>b</p>";
    if (type.empty()) return "extension/SampleTools.kxi";
    const std::string package = "Tools-" + version + "." + type;
    fs::remove(machine->work() + "/" + package);
    const platform::SpawnResult made =
        machine->run({"--type", type, "package", "extension/SampleTools.kxi", package});
    EXPECT_EQ(made.exitCode, 0) << made.errorOutput;
    return package;
  }

  std::string KeptLine(const std::string& file, const std::string& copy) const {
    return file + " was changed after the extension was installed, so a copy of it is kept at " +
           notRestored() + "/" + copy + ".";
  }

  std::unique_ptr<endtoend::Machine> machine;
};

// The page the person rewrote and the folder entry's page they changed are
// kept, each in a folder of its own; the page they only touched holds
// nothing of theirs and goes with the rest. The host's folders are as
// before the install.
TEST_F(EndToEndEditedFiles, ARemovalKeepsEveryEditedFileAndSaysWhere) {
  const struct {
    const char* what;
    const char* type;  // "" for the description
    bool interactive;
  } cases[] = {
      {"yxp", "yxp", false},      {"yxp, with -i", "yxp", true},
      {"kxp", "kxp", false},      {"kxp, with -i", "kxp", true},
      {"description", "", false}, {"description, with -i", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(notRestored());
    const std::string from = LayOut(c.type, "1.0.0", "<p>the page</p>");
    const auto before = testsupport::TreeSnapshot::take(userFolder(), {"PXStore"});
    const platform::SpawnResult installed = machine->run({"install", from});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;

    std::ofstream(commands() + "/SampleTools.htm", std::ios::trunc) << "<p>my page</p>";
    std::ofstream(commands() + "/Tools/b.htm", std::ios::trunc) << "<p>my b</p>";
    fs::last_write_time(commands() + "/Tools/a.htm",
                        fs::file_time_type::clock::now() + std::chrono::seconds(5));

    std::vector<std::string> line = {"remove", "Sample Tools"};
    if (c.interactive) line.insert(line.begin(), "-i");
    const platform::SpawnResult removed = machine->run(line);
    ASSERT_EQ(removed.exitCode, 0) << removed.output << removed.errorOutput;
    const std::string said = removed.output + removed.errorOutput;
    EXPECT_TRUE(contains(said, KeptLine(commands() + "/SampleTools.htm", "1/SampleTools.htm")))
        << said;
    EXPECT_TRUE(contains(said, KeptLine(commands() + "/Tools/b.htm", "2/b.htm"))) << said;
    EXPECT_FALSE(contains(said, "a.htm")) << said;
    EXPECT_EQ(kept(), (std::map<std::string, std::string>{{"1/SampleTools.htm", "<p>my page</p>"},
                                                          {"2/b.htm", "<p>my b</p>"}}));
    EXPECT_TRUE(
        testsupport::sameTree(before, testsupport::TreeSnapshot::take(userFolder(), {"PXStore"})));
    EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
  }
}

// An update, or the same version installed again, removes the installed
// copy: the page the person changed in it is kept, and the new copy's page
// takes its place.
TEST_F(EndToEndEditedFiles, AnUpdateKeepsWhatThePersonChangedInTheVersionItReplaces) {
  const struct {
    const char* what;
    const char* version;
    const char* page;
  } cases[] = {{"an update", "2.0.0", "<p>two</p>"},
               {"the same version again", "1.0.0", "<p>one</p>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(notRestored());
    const platform::SpawnResult installed =
        machine->run({"install", LayOut("yxp", "1.0.0", "<p>one</p>")});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    std::ofstream(commands() + "/SampleTools.htm", std::ios::trunc) << "<p>my page</p>";

    const platform::SpawnResult updated =
        machine->run({"install", LayOut("yxp", c.version, c.page)});
    ASSERT_EQ(updated.exitCode, 0) << updated.output << updated.errorOutput;
    EXPECT_TRUE(contains(updated.errorOutput,
                         KeptLine(commands() + "/SampleTools.htm", "1/SampleTools.htm")))
        << updated.errorOutput;
    EXPECT_EQ(kept(),
              (std::map<std::string, std::string>{{"1/SampleTools.htm", "<p>my page</p>"}}));
    EXPECT_EQ(readFile(commands() + "/SampleTools.htm"), c.page);
    EXPECT_EQ(readFile(commands() + "/Tools/b.htm"), "<p>b</p>");
    const platform::SpawnResult removed = machine->run({"remove", "Sample Tools"});
    ASSERT_EQ(removed.exitCode, 0) << removed.output << removed.errorOutput;
  }
}

// A disable deletes the installed files as a removal does, and the enable
// after it writes the package's: the files the person changed are kept as
// a removal keeps them, and said where, whether --force or the person's
// yes let it go on; neither the enable nor the removal after it touches
// the kept copies. Without a yes nothing changes.
TEST_F(EndToEndEditedFiles, ADisableKeepsEveryEditedFileAndSaysWhere) {
  const struct {
    const char* what;
    std::vector<std::string> line;
    const char* input;
    bool disables;
  } cases[] = {
      {"--force", {"disable", "Sample Tools", "--force"}, "", true},
      {"-i, answered yes", {"-i", "disable", "Sample Tools"}, "y\n", true},
      {"-i, answered no", {"-i", "disable", "Sample Tools"}, "n\n", false},
      {"not asked, no --force", {"disable", "Sample Tools"}, "", false},
  };
  const std::string page = commands() + "/SampleTools.htm";
  const std::string b = commands() + "/Tools/b.htm";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(notRestored());
    const std::string from = LayOut("yxp", "1.0.0", "<p>the page</p>");
    const auto before = testsupport::TreeSnapshot::take(userFolder(), {"PXStore"});
    const platform::SpawnResult installed = machine->run({"install", from});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    std::ofstream(page, std::ios::trunc) << "<p>my page</p>";
    std::ofstream(b, std::ios::trunc) << "<p>my b</p>";
    fs::last_write_time(commands() + "/Tools/a.htm",
                        fs::file_time_type::clock::now() + std::chrono::seconds(5));
    const std::map<std::string, std::string> edits = {{"1/SampleTools.htm", "<p>my page</p>"},
                                                      {"2/b.htm", "<p>my b</p>"}};

    const platform::SpawnResult disabled = machine->run(c.line, c.input);
    const std::string said = disabled.output + disabled.errorOutput;
    if (!c.disables) {
      EXPECT_EQ(disabled.exitCode, 1) << said;
      EXPECT_FALSE(contains(said, "a copy of it is kept")) << said;
      EXPECT_EQ(readFile(page), "<p>my page</p>");
      EXPECT_EQ(readFile(b), "<p>my b</p>");
      EXPECT_TRUE(kept().empty());
      const platform::SpawnResult removed = machine->run({"remove", "Sample Tools"});
      ASSERT_EQ(removed.exitCode, 0) << removed.output << removed.errorOutput;
      EXPECT_EQ(kept(), edits);
      continue;
    }
    ASSERT_EQ(disabled.exitCode, 0) << said;
    EXPECT_TRUE(contains(said, KeptLine(page, "1/SampleTools.htm"))) << said;
    EXPECT_TRUE(contains(said, KeptLine(b, "2/b.htm"))) << said;
    EXPECT_FALSE(contains(said, "a.htm")) << said;
    EXPECT_EQ(kept(), edits);
    EXPECT_FALSE(fs::exists(page));
    EXPECT_FALSE(fs::exists(commands() + "/Tools"));

    const platform::SpawnResult enabled = machine->run({"enable", "Sample Tools"});
    ASSERT_EQ(enabled.exitCode, 0) << enabled.output << enabled.errorOutput;
    EXPECT_EQ(readFile(page), "<p>the page</p>");
    EXPECT_EQ(readFile(b), "<p>b</p>");
    EXPECT_EQ(kept(), edits);

    const platform::SpawnResult removed = machine->run({"remove", "Sample Tools"});
    ASSERT_EQ(removed.exitCode, 0) << removed.output << removed.errorOutput;
    EXPECT_FALSE(contains(removed.output + removed.errorOutput, "a copy of it is kept"))
        << removed.output << removed.errorOutput;
    EXPECT_EQ(kept(), edits);
    EXPECT_TRUE(
        testsupport::sameTree(before, testsupport::TreeSnapshot::take(userFolder(), {"PXStore"})));
    EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

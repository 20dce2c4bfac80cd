// The program's main job from a shell, on a fake machine: make a package,
// install it, list, disable, enable and remove it, with host folders given
// back byte for byte; and packages signed, tampered with and unsigned.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"
#include "testsupport/signing/TestCertificate.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;
using testsupport::sample;

const char* const kCalls[] = {"externalPackageExtension", "externalInstallExtension",
                              "externalDisableExtension", "externalEnableExtension",
                              "externalRemoveExtension"};

// The sample extension laid out in folder, with a folder entry "Tools"
// for the web host's Commands folder; the caller fills Tools.
void LayOutSampleWithTools(const std::string& folder) {
  fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", folder,
           fs::copy_options::recursive);
  std::string kxi = sample("SampleTools.kxi");
  kxi.insert(kxi.find("\t</files>"),
             "\t\t<file source=\"Tools\" destination=\"$loomwright/Commands\" />\n");
  std::ofstream(folder + "/SampleTools.kxi", std::ios::binary | std::ios::trunc) << kxi;
}

class EndToEndOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* call : kCalls)
      if (!endtoend::Machine::hasCommand(call))
        GTEST_SKIP() << "this build has no command behind " << call;
    machine = std::make_unique<endtoend::Machine>();
    // The first run sets up the program's own folders and the stores.
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }

  // What the install may touch: the web host's application folder and its
  // folder of the user's.
  std::vector<testsupport::TreeSnapshot> hostTrees() const {
    return {testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
            testsupport::TreeSnapshot::take(userFolder())};
  }
  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0");
  }
  std::string commandFile() const { return userFolder() + "/en_US/Commands/SampleTools.htm"; }
  bool menusHaveTheItem() const {
    return contains(readFile(userFolder() + "/en_US/Configuration/Menus/Menus.xml"),
                    "Sample_Tools_Item") ||
           contains(readFile(machine->posix(
                        "Applications/Vesko Loomwright Marlin/Configuration/Menus/Menus.xml")),
                    "Sample_Tools_Item");
  }
  platform::SpawnResult run(const std::vector<std::string>& arguments) const {
    return machine->run(arguments);
  }

  // Installs SampleTools.yxp from the work folder and checks that the host
  // has it and the list names it.
  void InstallTheSample() const {
    platform::SpawnResult installed = run({"install", "SampleTools.yxp"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    EXPECT_TRUE(contains(installed.output, "Installed SampleTools.kxi for Loomwright WB5."))
        << installed.output;
    EXPECT_EQ(readFile(commandFile()), sample("Commands/SampleTools.htm"));
    EXPECT_TRUE(menusHaveTheItem());

    platform::SpawnResult list = run({"list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.output,
              "Loomwright WB5\tSample Tools\t1.0.0\tSampleTools.kxi\tenabled\tCommand\n");
  }

  // Removes it with these arguments: every host file comes back byte for
  // byte, nothing stays beside them, and nothing is left to remove.
  void RemoveAndCompare(const std::vector<std::string>& arguments,
                        const std::vector<testsupport::TreeSnapshot>& before) const {
    platform::SpawnResult removed = run(arguments);
    ASSERT_EQ(removed.exitCode, 0) << removed.errorOutput;
    EXPECT_EQ(run({"list"}).output, "No extensions installed.\n");
    const auto after = hostTrees();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(before[i] == after[i])
          << "host folder " << i << ": " << testsupport::sameTree(before[i], after[i]);
    EXPECT_EQ(run({"remove", "Sample Tools"}).exitCode, 1);
  }

  std::unique_ptr<endtoend::Machine> machine;
};

TEST_F(EndToEndOperations, InstallListAndRemoveGiveTheHostsBackByteForByte) {
  const auto before = hostTrees();
  testsupport::SignedPackageBuilder()
      .add("SampleTools.kxi", sample("SampleTools.kxi"))
      .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
      .writeZip(machine->work() + "/SampleTools.yxp");

  ASSERT_NO_FATAL_FAILURE(InstallTheSample());

  RemoveAndCompare({"remove", "sampletools.kxi"}, before);
}

TEST_F(EndToEndOperations, PackageInstallListDisableEnableAndRemove) {
  const auto before = hostTrees();
  const std::string package = machine->work() + "/SampleTools.yxp";

  // Packaging may save the description in place: a copy of the sample's.
  fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", machine->work() + "/extension",
           fs::copy_options::recursive);
  platform::SpawnResult made = run({"package", "extension/SampleTools.kxi", "SampleTools.yxp"});
  ASSERT_EQ(made.exitCode, 0) << made.errorOutput;
  ASSERT_TRUE(fs::is_regular_file(package));
  EXPECT_TRUE(hostTrees() == before) << "making a package touches no host";

  ASSERT_NO_FATAL_FAILURE(InstallTheSample());

  platform::SpawnResult disabled = run({"disable", "Sample Tools"});
  ASSERT_EQ(disabled.exitCode, 0) << disabled.errorOutput;
  EXPECT_FALSE(fs::exists(commandFile()));
  EXPECT_FALSE(menusHaveTheItem());
  // Still installed, by its description file's name too.
  EXPECT_TRUE(contains(run({"list"}).output, "SampleTools.kxi"));

  // Disabled again, or enabled again: nothing to do, nothing asked, and
  // said as it is.
  const auto disabledState = hostTrees();
  const platform::SpawnResult again = run({"disable", "Sample Tools"});
  EXPECT_EQ(again.exitCode, 0) << again.errorOutput;
  EXPECT_FALSE(contains(again.errorOutput, "?")) << again.errorOutput;
  EXPECT_EQ(again.output, "Sample Tools 1.0.0 (Loomwright WB5) is already disabled.\n");
  EXPECT_TRUE(hostTrees() == disabledState);

  platform::SpawnResult enabled = run({"enable", "sampletools.kxi"});
  ASSERT_EQ(enabled.exitCode, 0) << enabled.errorOutput;
  EXPECT_EQ(readFile(commandFile()), sample("Commands/SampleTools.htm"));
  EXPECT_TRUE(menusHaveTheItem());
  const auto enabledState = hostTrees();
  const platform::SpawnResult enabledAgain = run({"enable", "Sample Tools"});
  EXPECT_EQ(enabledAgain.exitCode, 0) << enabledAgain.errorOutput;
  EXPECT_FALSE(contains(enabledAgain.errorOutput, "already exists")) << enabledAgain.errorOutput;
  EXPECT_EQ(enabledAgain.output, "Sample Tools 1.0.0 (Loomwright WB5) is already enabled.\n");
  EXPECT_TRUE(hostTrees() == enabledState);

  RemoveAndCompare({"remove", "Sample Tools", "--product", "Loomwright WB5"}, before);
}

// Zip entries keep times in two-second steps, rounded up: files packaged
// in the same second as the package come out dated after the kept package.
// Nobody touched them, so disabling and enabling asks nothing.
TEST_F(EndToEndOperations, FilesDatedAfterTheirPackageAreNotChangedFiles) {
  fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", machine->work() + "/extension",
           fs::copy_options::recursive);
  const auto ahead = fs::file_time_type::clock::now() + std::chrono::seconds(3);
  for (const auto& item : fs::recursive_directory_iterator(machine->work() + "/extension"))
    if (item.is_regular_file()) fs::last_write_time(item.path(), ahead);
  platform::SpawnResult made = run({"package", "extension/SampleTools.kxi", "SampleTools.yxp"});
  ASSERT_EQ(made.exitCode, 0) << made.errorOutput;
  ASSERT_NO_FATAL_FAILURE(InstallTheSample());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    platform::SpawnResult disabled = run({"disable", "Sample Tools"});
    EXPECT_EQ(disabled.exitCode, 0) << disabled.errorOutput;
    EXPECT_FALSE(contains(disabled.errorOutput, "answered")) << disabled.errorOutput;
    EXPECT_FALSE(fs::exists(commandFile()));
    EXPECT_EQ(run({"list"}).output,
              "Loomwright WB5\tSample Tools\t1.0.0\tSampleTools.kxi\tdisabled\tCommand\n");
    platform::SpawnResult enabled = run({"enable", "Sample Tools"});
    EXPECT_EQ(enabled.exitCode, 0) << enabled.errorOutput;
    EXPECT_FALSE(contains(enabled.errorOutput, "newer")) << enabled.errorOutput;
    EXPECT_EQ(readFile(commandFile()), sample("Commands/SampleTools.htm"));
  }
}

// Installed from its description, the extension is kept in the store as a
// package of what was installed: disable and enable work, round after
// round, once the folder it came from is gone, and so does the removal.
// A folder entry comes back whole.
TEST_F(EndToEndOperations, InstalledFromItsDescriptionItEnablesWithItsFolderGone) {
  const auto before = hostTrees();
  const std::string tools = userFolder() + "/en_US/Commands/Tools";
  struct Case {
    const char* what;
    std::string folderEntry;             // the entry that replaces the sample's, "" for none
    std::vector<std::string> installed;  // below the host's Commands folder
  } cases[] = {
      {"one file", "", {"SampleTools.htm"}},
      {"a folder",
       "<file source=\"Tools\" destination=\"$loomwright/Commands\" />",
       {"SampleTools.htm", "Tools/a.htm", "Tools/b.htm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = machine->work() + "/extension";
    fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", folder,
             fs::copy_options::recursive);
    if (!c.folderEntry.empty()) {
      std::string kxi = sample("SampleTools.kxi");
      const std::string anchor = "\t</files>";
      kxi.insert(kxi.find(anchor), "\t\t" + c.folderEntry + "\n");
      std::ofstream(folder + "/SampleTools.kxi", std::ios::binary | std::ios::trunc) << kxi;
      fs::create_directories(folder + "/Tools");
      std::ofstream(folder + "/Tools/a.htm") << "<p>a</p>";
      std::ofstream(folder + "/Tools/b.htm") << "<p>b</p>";
    }
    auto everythingThere = [&] {
      for (const std::string& item : c.installed) {
        const std::string path = userFolder() + "/en_US/Commands/" + item;
        EXPECT_TRUE(item.back() == '/' ? fs::is_directory(path) : fs::is_regular_file(path))
            << item;
      }
      if (!c.folderEntry.empty()) {
        EXPECT_EQ(readFile(tools + "/b.htm"), "<p>b</p>");
      }
      EXPECT_EQ(readFile(commandFile()), sample("Commands/SampleTools.htm"));
      EXPECT_TRUE(menusHaveTheItem());
    };
    const platform::SpawnResult installed = run({"install", "extension/SampleTools.kxi"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    everythingThere();
    // A package of the kind the store's copy records, not the description.
    const std::string kept = readFile(userFolder() + "/PXStore/SampleTools.kxp");
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(kept[0], '<');
    EXPECT_FALSE(fs::exists(userFolder() + "/PXStore/SampleTools.yxp"));

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const platform::SpawnResult disabled = run({"disable", "Sample Tools"});
      ASSERT_EQ(disabled.exitCode, 0) << disabled.errorOutput;
      EXPECT_FALSE(contains(disabled.errorOutput, "?")) << disabled.errorOutput;
      EXPECT_FALSE(fs::exists(commandFile()));
      EXPECT_FALSE(fs::exists(tools));
      EXPECT_FALSE(menusHaveTheItem());
      // The folder it was installed from goes between the two.
      fs::remove_all(folder);
      const platform::SpawnResult enabled = run({"enable", "Sample Tools"});
      ASSERT_EQ(enabled.exitCode, 0) << enabled.output << enabled.errorOutput;
      everythingThere();
      EXPECT_EQ(run({"list"}).output,
                "Loomwright WB5\tSample Tools\t1.0.0\tSampleTools.kxi\tenabled\tCommand\n");
    }
    RemoveAndCompare({"remove", "Sample Tools"}, before);
  }
}

// An empty folder inside a folder entry travels in a KXP as a placeholder
// file: a package the program made, and the one the store keeps for an
// install from the description, both put the folder back as a folder.
TEST_F(EndToEndOperations, AnEmptyFolderOfAFolderEntryComesBackFromAKxp) {
  const std::string folder = machine->work() + "/extension";
  LayOutSampleWithTools(folder);
  fs::create_directories(folder + "/Tools/Empty");
  std::ofstream(folder + "/Tools/a.htm") << "<p>a</p>";
  const std::string tools = userFolder() + "/en_US/Commands/Tools";

  const platform::SpawnResult made =
      run({"--type", "kxp", "package", "extension/SampleTools.kxi", "Tools.kxp"});
  ASSERT_EQ(made.exitCode, 0) << made.errorOutput;
  const platform::SpawnResult fromPackage = run({"install", "Tools.kxp"});
  EXPECT_EQ(fromPackage.exitCode, 0) << fromPackage.output << fromPackage.errorOutput;
  EXPECT_TRUE(fs::is_directory(tools + "/Empty"));
  EXPECT_EQ(readFile(tools + "/a.htm"), "<p>a</p>");
  ASSERT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(tools));

  ASSERT_EQ(run({"install", "extension/SampleTools.kxi"}).exitCode, 0);
  ASSERT_EQ(run({"disable", "Sample Tools"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(tools));
  fs::remove_all(folder);
  const platform::SpawnResult enabled = run({"enable", "Sample Tools"});
  EXPECT_EQ(enabled.exitCode, 0) << enabled.output << enabled.errorOutput;
  EXPECT_TRUE(fs::is_directory(tools + "/Empty"));
  EXPECT_EQ(readFile(tools + "/a.htm"), "<p>a</p>");
}

// A folder entry's subfolders, nested or empty, are the extension's own:
// removal and disable take them away with it, deepest first and each only
// once empty, and enable puts them back as the install left them, whatever
// the extension was installed from. A folder the host had, and a file the
// person put in one of them, stay with the folders that hold them.
TEST_F(EndToEndOperations, AFolderEntrysSubfoldersGoWithItAndComeBack) {
  const std::string commands = userFolder() + "/en_US/Commands";
  const std::string folder = machine->work() + "/extension";
  struct Case {
    const char* what;
    const char* type;               // of the package installed, "" for the description
    const char* hostFolder;         // below Commands, made before the install
    const char* personsFile;        // below Commands, written after the install
    std::vector<std::string> left;  // below Commands once removed
  } cases[] = {
      {"description", "", "", "", {}},
      {"kxp", "kxp", "", "", {}},
      {"yxp", "yxp", "", "", {}},
      {"the host's subfolder", "kxp", "Tools/sub", "", {"Tools", "Tools/sub"}},
      {"the person's file in a nested subfolder",
       "",
       "",
       "Tools/sub/deep/mine.txt",
       {"Tools", "Tools/sub", "Tools/sub/deep", "Tools/sub/deep/mine.txt"}},
      {"the person's file in the empty subfolder",
       "yxp",
       "",
       "Tools/emp/mine.txt",
       {"Tools", "Tools/emp", "Tools/emp/mine.txt"}},
  };
  auto below = [&commands] {
    std::vector<std::string> found;
    if (fs::exists(commands))
      for (const auto& item : fs::recursive_directory_iterator(commands))
        found.push_back(fs::relative(item.path(), commands).generic_string());
    std::sort(found.begin(), found.end());
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    LayOutSampleWithTools(folder);
    fs::create_directories(folder + "/Tools/sub/deep");
    fs::create_directories(folder + "/Tools/emp");
    std::ofstream(folder + "/Tools/a.htm") << "<p>a</p>";
    std::ofstream(folder + "/Tools/sub/b.htm") << "<p>b</p>";
    std::ofstream(folder + "/Tools/sub/deep/c.htm") << "<p>c</p>";
    std::string installFrom = "extension/SampleTools.kxi";
    if (*c.type != '\0') {
      installFrom = std::string("Tools.") + c.type;
      fs::remove(machine->work() + "/" + installFrom);
      const platform::SpawnResult made =
          run({"--type", c.type, "package", "extension/SampleTools.kxi", installFrom});
      ASSERT_EQ(made.exitCode, 0) << made.errorOutput;
    }
    if (*c.hostFolder != '\0') fs::create_directories(commands + "/" + c.hostFolder);
    const auto before = hostTrees();

    const platform::SpawnResult installed = run({"install", installFrom});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    EXPECT_EQ(readFile(commands + "/Tools/sub/deep/c.htm"), "<p>c</p>");
    EXPECT_TRUE(fs::is_directory(commands + "/Tools/emp"));
    if (*c.personsFile != '\0') std::ofstream(commands + "/" + c.personsFile) << "mine";
    const auto installedTree = testsupport::TreeSnapshot::take(commands);

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const platform::SpawnResult disabled = run({"disable", "Sample Tools"});
      ASSERT_EQ(disabled.exitCode, 0) << disabled.errorOutput;
      EXPECT_FALSE(fs::exists(commandFile()));
      for (const char* gone : {"Tools/a.htm", "Tools/sub/b.htm", "Tools/sub/deep/c.htm"})
        EXPECT_FALSE(fs::exists(commands + "/" + gone)) << gone;
      if (*c.hostFolder == '\0' && *c.personsFile == '\0') {
        EXPECT_FALSE(fs::exists(commands + "/Tools"));
      }
      const platform::SpawnResult enabled = run({"enable", "Sample Tools"});
      ASSERT_EQ(enabled.exitCode, 0) << enabled.output << enabled.errorOutput;
      EXPECT_TRUE(testsupport::sameTree(installedTree, testsupport::TreeSnapshot::take(commands)));
    }

    const platform::SpawnResult removed = run({"remove", "Sample Tools"});
    ASSERT_EQ(removed.exitCode, 0) << removed.errorOutput;
    EXPECT_EQ(run({"list"}).output, "No extensions installed.\n");
    EXPECT_EQ(below(), c.left);
    if (*c.personsFile == '\0') {
      const auto after = hostTrees();
      for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << "host folder " << i;
    } else {
      EXPECT_EQ(readFile(commands + "/" + c.personsFile), "mine");
    }
    // Whatever the case left goes before the next.
    fs::remove_all(commands);
  }
}

// A store an earlier version filled keeps the description itself under the
// package's name: disabling asks first, since nothing could bring the files
// back, and enabling says what is wrong and how to mend it, ending with 3.
TEST_F(EndToEndOperations, AStoreKeepingTheDescriptionForAPackageSaysSo) {
  fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", machine->work() + "/extension",
           fs::copy_options::recursive);
  ASSERT_EQ(run({"install", "extension/SampleTools.kxi"}).exitCode, 0);
  const std::string keptPackage = userFolder() + "/PXStore/SampleTools.kxp";
  {
    std::ofstream old(keptPackage, std::ios::binary | std::ios::trunc);
    old << sample("SampleTools.kxi");
  }

  const platform::SpawnResult declined = run({"disable", "Sample Tools"});
  EXPECT_NE(declined.exitCode, 0);
  EXPECT_TRUE(contains(declined.errorOutput, keptPackage + " holds the description"))
      << declined.errorOutput;
  EXPECT_TRUE(contains(declined.errorOutput, "(answered no; --force answers yes)"))
      << declined.errorOutput;
  EXPECT_EQ(readFile(commandFile()), sample("Commands/SampleTools.htm"));

  const platform::SpawnResult disabled = run({"disable", "Sample Tools", "--force"});
  ASSERT_EQ(disabled.exitCode, 0) << disabled.errorOutput;
  EXPECT_FALSE(fs::exists(commandFile()));

  const platform::SpawnResult enabled = run({"enable", "Sample Tools"});
  EXPECT_EQ(enabled.exitCode, 3) << enabled.output << enabled.errorOutput;
  EXPECT_TRUE(contains(enabled.errorOutput, keptPackage + " holds the description"))
      << enabled.errorOutput;
  EXPECT_TRUE(contains(enabled.errorOutput, "Install it again from its description"))
      << enabled.errorOutput;
  EXPECT_FALSE(contains(enabled.errorOutput, "cannot be read")) << enabled.errorOutput;
  EXPECT_FALSE(fs::exists(commandFile()));
  EXPECT_TRUE(contains(run({"list"}).output, "\tdisabled\t"));
}

// A description may spell a host's folders otherwise than the disk does
// (it is found all the same): every path a message shows is spelled as on
// disk, so that the person finds what the message names.
TEST_F(EndToEndOperations, MessagesNameThePathsAsOnDisk) {
  const std::string commands = userFolder() + "/en_US/Configuration/Commands";
  fs::create_directories(commands + "/Folder.htm");
  std::ofstream(commands + "/HostTool.htm", std::ios::binary) << "<p>the host's</p>";
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> options;
    int exitCode;
  } cases[] = {
      {"a question about a host's file", "HostTool.htm", {"--overwrite", "skip"}, 0},
      {"a refusal of a host's folder", "Folder.htm", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string description = sample("SampleTools.kxi");
    const std::string entry =
        "source=\"Commands/SampleTools.htm\" destination=\"$loomwright/Commands\"";
    ASSERT_NE(description.find(entry), std::string::npos);
    description.replace(
        description.find(entry), entry.size(),
        "source=\"Commands/" + c.file + "\" destination=\"$loomwright/CONFIGURATION/commands\"");
    testsupport::SignedPackageBuilder()
        .add("SampleTools.kxi", description)
        .add("Commands/" + c.file, sample("Commands/SampleTools.htm"))
        .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
        .writeZip(machine->work() + "/Spelled.yxp");
    std::vector<std::string> arguments{"install", "Spelled.yxp"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const platform::SpawnResult result = run(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errorOutput;
    EXPECT_TRUE(contains(result.errorOutput, " " + commands + "/" + c.file + " "))
        << result.errorOutput;
    EXPECT_FALSE(contains(result.errorOutput, "CONFIGURATION")) << result.errorOutput;
    EXPECT_FALSE(contains(result.errorOutput, "/commands/")) << result.errorOutput;
    if (result.exitCode == 0) {
      EXPECT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
    }
  }
  EXPECT_EQ(readFile(commands + "/HostTool.htm"), "<p>the host's</p>");
}

// The roots a signature may lead to are the system's store (moved here to a
// store of the test's own) and the program's own folder; a warning is shown
// with the answer given, and a refusal names what failed.
TEST_F(EndToEndOperations, SignaturesAreJudgedAndWhatWasFoundIsShown) {
  using testsupport::TestCertificate;
  TestCertificate::Options authority;
  authority.commonName = "Sample Root";
  authority.organization = "Sample Roots";
  authority.isCA = true;
  const TestCertificate systemRoot = TestCertificate::selfSigned(authority);
  authority.commonName = "Stranger Root";
  const TestCertificate strangerRoot = TestCertificate::selfSigned(authority);
  TestCertificate::Options signer;
  signer.commonName = "Sample Signer";
  signer.organization = "Vesko Samples";
  const TestCertificate trusted = TestCertificate::issuedBy(systemRoot, signer);
  const TestCertificate stranger = TestCertificate::issuedBy(strangerRoot, signer);
  const TestCertificate lookalike = TestCertificate::selfSigned(signer);
  const TestCertificate webServer = TestCertificate::issuedBy(systemRoot, signer, "serverAuth");

  // A system store of the test's own: the child processes read it.
  const std::string storeFile = machine->work() + "/system-roots.pem";
  const std::string storeFolder = machine->work() + "/system-certs";
  fs::create_directories(storeFolder);
  std::ofstream(storeFile) << systemRoot.pem();
  testsupport::ScopedEnvironment store(
      {{"SSL_CERT_FILE", storeFile.c_str()}, {"SSL_CERT_DIR", storeFolder.c_str()}});

  auto build = [&](testsupport::SignedPackageBuilder builder) {
    return builder.add("SampleTools.kxi", sample("SampleTools.kxi"))
        .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"));
  };
  const auto before = hostTrees();
  const struct {
    const char* what;
    testsupport::SignedPackageBuilder package;
    const char* found;  // in the warning or the refusal; "" for none
    bool refused;
  } cases[] = {
      {"unsigned", build(testsupport::SignedPackageBuilder()), "the package is not signed", false},
      {"an unknown authority", build(testsupport::SignedPackageBuilder()).signer(stranger),
       "does not lead to a trusted root (it names \"Vesko Samples\")", false},
      {"a self-made certificate with the maker's name",
       build(testsupport::SignedPackageBuilder()).signer(lookalike),
       "self-signed: nothing confirms who made it (it names \"Vesko Samples\")", false},
      {"no code-signing purpose", build(testsupport::SignedPackageBuilder()).signer(webServer),
       "not meant for code signing", false},
      {"trusted through the system's store",
       build(testsupport::SignedPackageBuilder()).signer(trusted), "", false},
      {"a tampered entry",
       build(testsupport::SignedPackageBuilder())
           .signer(trusted)
           .tamper("Commands/SampleTools.htm", "<p>not what was signed</p>"),
       "the entry \"Commands/SampleTools.htm\" does not match the signature", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string package = "p" + std::to_string(++n) + ".yxp";
    c.package.writeZip(machine->work() + "/" + package);

    // Suppress mode: nobody is asked; a warning is shown with the answer.
    const platform::SpawnResult quiet = run({"install", package});
    if (c.refused) {
      EXPECT_EQ(quiet.exitCode, 1) << quiet.output;
      EXPECT_TRUE(contains(quiet.errorOutput, c.found)) << quiet.errorOutput;
      EXPECT_TRUE(contains(quiet.errorOutput, "not installed")) << quiet.errorOutput;
      EXPECT_TRUE(hostTrees() == before);
    } else {
      EXPECT_EQ(quiet.exitCode, 0) << quiet.errorOutput;
      EXPECT_EQ(readFile(commandFile()), sample("Commands/SampleTools.htm"));
      if (*c.found) {
        EXPECT_TRUE(contains(quiet.errorOutput, "Plexar: warning: ")) << quiet.errorOutput;
        EXPECT_TRUE(contains(quiet.errorOutput, c.found)) << quiet.errorOutput;
        EXPECT_TRUE(contains(quiet.errorOutput, "without -i a signature warning is accepted"))
            << quiet.errorOutput;
      } else {
        EXPECT_FALSE(contains(quiet.errorOutput, "warning")) << quiet.errorOutput;
      }
      ASSERT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
    }

    // With -i the person is asked about a warning, and no is no: the
    // install fails as a refused one does.
    const platform::SpawnResult asked = machine->run({"-i", "install", package}, "n\n");
    if (c.refused) {
      EXPECT_EQ(asked.exitCode, 1) << asked.output << asked.errorOutput;
      EXPECT_TRUE(contains(asked.errorOutput, c.found)) << asked.errorOutput;
      EXPECT_TRUE(contains(asked.errorOutput, "not installed")) << asked.errorOutput;
    } else if (*c.found) {
      EXPECT_EQ(asked.exitCode, 1) << asked.output << asked.errorOutput;
      EXPECT_TRUE(contains(asked.errorOutput, "not installed")) << asked.errorOutput;
      EXPECT_TRUE(contains(asked.output, c.found)) << asked.output;
      EXPECT_TRUE(contains(asked.output, "Install it anyway? [y/N]")) << asked.output;
      // The person's no is the cause, not the signatures.
      EXPECT_TRUE(contains(asked.errorOutput, "was declined at the warning about its signatures"))
          << asked.errorOutput;
    } else {
      EXPECT_EQ(asked.exitCode, 0) << asked.output << asked.errorOutput;
      EXPECT_FALSE(contains(asked.output, "anyway")) << asked.output;
      ASSERT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
    }
    EXPECT_TRUE(hostTrees() == before);
  }
}

TEST_F(EndToEndOperations, ALicenceMustBeAcceptedBeforeTheInstall) {
  std::string description = sample("SampleTools.kxi");
  const std::string anchor = "\t<files>";
  ASSERT_NE(description.find(anchor), std::string::npos);
  description.insert(description.find(anchor),
                     "\t<license-agreement><![CDATA[Use it kindly.]]></license-agreement>\n");
  testsupport::SignedPackageBuilder()
      .add("SampleTools.kxi", description)
      .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
      .writeZip(machine->work() + "/Licensed.yxp");
  const auto before = hostTrees();

  platform::SpawnResult refused = run({"install", "Licensed.yxp"});
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_TRUE(contains(refused.errorOutput, "--accept-license")) << refused.errorOutput;
  EXPECT_TRUE(hostTrees() == before);
  EXPECT_EQ(run({"list"}).output, "No extensions installed.\n");

  platform::SpawnResult accepted = run({"install", "Licensed.yxp", "--accept-license"});
  ASSERT_EQ(accepted.exitCode, 0) << accepted.output << accepted.errorOutput;
  EXPECT_EQ(readFile(commandFile()), sample("Commands/SampleTools.htm"));
}

TEST_F(EndToEndOperations, ASecondProcessHandsItsLineToTheFirstWhichRunsItNext) {
  testsupport::SignedPackageBuilder()
      .add("SampleTools.kxi", sample("SampleTools.kxi"))
      .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
      .writeZip(machine->work() + "/SampleTools.yxp");
  // A file of that name is there already, so the install asks about it.
  fs::create_directories(fs::path(commandFile()).parent_path());
  std::ofstream(commandFile()) << "older";

  endtoend::Terminal first(machine->program(), {"-i", "install", "SampleTools.yxp"},
                           machine->work());
  ASSERT_TRUE(first.started());
  // An unsigned package: the person is asked whether to go on.
  ASSERT_TRUE(first.waitFor("Install it anyway? [y/N]")) << first.output();

  // While the first one waits for its person, a second one starts: its
  // line runs next, answering in the second one's terminal.
  auto second = std::async(std::launch::async, [this] { return run({"list"}); });

  first.type("y");
  ASSERT_TRUE(first.waitFor("[o]verwrite")) << first.output();
  first.type("o");
  EXPECT_EQ(first.wait(), 0);
  EXPECT_TRUE(contains(first.output(), "Installed SampleTools.kxi for Loomwright WB5."));
  EXPECT_EQ(readFile(commandFile()), sample("Commands/SampleTools.htm"));
  const platform::SpawnResult listed = second.get();
  EXPECT_EQ(listed.exitCode, 0) << listed.errorOutput;
  EXPECT_TRUE(contains(listed.output, "Loomwright WB5\tSample Tools\t1.0.0\tSampleTools.kxi"))
      << listed.output << listed.errorOutput;
}

// Another user comes first to every name and folder the program uses where
// it could: the configured temporary root and all the program once made in
// it (ports, the single instance's lock and socket, the folder of events),
// the names the program's ports had in the abstract namespace, and the run
// folder in the home with the ports and the single instance's socket. list
// still answers at once with what is installed, and a removal works.
TEST_F(EndToEndOperations, AnotherUserTakingEveryNameFirstStopsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  constexpr uid_t kNobody = 65534;
  testsupport::SignedPackageBuilder()
      .add("SampleTools.kxi", sample("SampleTools.kxi"))
      .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
      .writeZip(machine->work() + "/SampleTools.yxp");
  ASSERT_NO_FATAL_FAILURE(InstallTheSample());

  // The machine's tmp as a system's is: anybody may make entries in it. The
  // folders above it let anybody pass.
  const platform::PlatformConfig& config = machine->machine().config();
  const std::string temporary = config.expand(config.tempRoot);
  const std::string tmp = fs::path(temporary).parent_path().string();
  fs::remove_all(temporary);
  ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
  // The folders above are the user's own (TMPDIR and up): opened only while
  // the case runs.
  struct Opened {
    std::vector<std::pair<fs::path, fs::perms>> modes;
    ~Opened() {
      std::error_code ec;
      for (const auto& [folder, mode] : modes)
        fs::permissions(folder, mode, fs::perm_options::replace, ec);
    }
  } opened;
  for (fs::path above = fs::path(tmp).parent_path(); above != above.root_path();
       above = above.parent_path()) {
    opened.modes.emplace_back(above, fs::status(above).permissions());
    fs::permissions(above, fs::perms::others_exec, fs::perm_options::add);
  }
  const std::string runFolder = config.runFolder();
  fs::remove_all(runFolder);

  // Everything the other user's process needs is made before the fork.
  const std::vector<std::string> folders = {
      temporary, temporary + "/ports", temporary + "/events", temporary + "/.live",
      runFolder, runFolder + "/ports"};
  const std::string uid = std::to_string(::geteuid());
  std::vector<std::string> sockets = {temporary + "/Plexar.sock"};
  for (const char* suffix : {"", "#thread", "#haslaunchparams", "#launchparams"})
    sockets.push_back(std::string(1, '\0') + "vesko-arbortalk/" + uid + "/plexo-5.0" + suffix);
  // What nobody else may make: the run folder is the user's alone.
  sockets.push_back(runFolder + "/Plexar.sock");
  sockets.push_back(runFolder + "/ports/plexo-5.0");
  const std::string lock = temporary + "/Plexar.lock";
  // A path too long for an address is bound from inside its folder, as the
  // program reaches its own, so a long TMPDIR changes nothing.
  std::vector<std::pair<std::string, std::string>> bindAt;
  for (const std::string& name : sockets) {
    if (name[0] == '\0' || name.size() < sizeof(sockaddr_un::sun_path))
      bindAt.emplace_back("", name);
    else
      bindAt.emplace_back(fs::path(name).parent_path().string(),
                          fs::path(name).filename().string());
  }
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls from here on; it reports a byte per
    // name: '1' taken, '0' refused.
    ::close(report[0]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    auto say = [&](bool taken) {
      const char byte = taken ? '1' : '0';
      (void)!::write(report[1], &byte, 1);
    };
    for (const std::string& folder : folders) {
      const bool made = ::mkdir(folder.c_str(), 0777) == 0;
      if (made) (void)::chmod(folder.c_str(), 0777);
      say(made);
    }
    const int file = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    say(file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0);
    for (const auto& [folder, name] : bindAt) {
      if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        say(false);
        continue;
      }
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, name.data(), name.size());
      const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() +
                                                    (name[0] == '\0' ? 0 : 1));
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound =
          fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
      // An abstract name is one per machine: one another run of this test
      // holds is as taken for the program as one this process holds.
      const bool heldElsewhere = !bound && name[0] == '\0' && errno == EADDRINUSE;
      say((bound && ::listen(fd, 1) == 0) || heldElsewhere);
    }
    // Holds them all while the user's program runs, until the test ends it.
    ::pause();
    ::_exit(0);
  }
  ::close(report[1]);
  // However the test ends, the other user's process goes with it.
  struct Ender {
    pid_t pid;
    ~Ender() {
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  } ender{child};
  std::string taken;
  char byte = 0;
  while (taken.size() < folders.size() + 1 + sockets.size() && ::read(report[0], &byte, 1) == 1)
    taken += byte;
  ::close(report[0]);
  // Everything but the run folder and what lies in it.
  EXPECT_EQ(taken, "111100" + std::string(1 + sockets.size() - 2, '1') + "00");

  platform::SpawnOptions options;
  options.arguments = {machine->program(), "list"};
  options.workingFolder = machine->work();
  // Far below the waits of minutes a name held by someone else once caused.
  options.timeoutMs = 60000;
  const platform::SpawnResult list = platform::runProcess(options);
  EXPECT_FALSE(list.timedOut);
  EXPECT_EQ(list.exitCode, 0) << list.errorOutput;
  EXPECT_EQ(list.output, "Loomwright WB5\tSample Tools\t1.0.0\tSampleTools.kxi\tenabled\tCommand\n")
      << list.errorOutput;
  EXPECT_TRUE(contains(list.errorOutput, "Plexar: the temporary folder " + temporary +
                                             " belongs to another user; using " + temporary + "."))
      << list.errorOutput;
  EXPECT_FALSE(contains(list.errorOutput, "+++")) << list.errorOutput;

  const platform::SpawnResult removed = run({"remove", "Sample Tools"});
  EXPECT_EQ(removed.exitCode, 0) << removed.output << removed.errorOutput;
  EXPECT_EQ(run({"list"}).output, "No extensions installed.\n");
  // An install, which keeps its undo copies in the temporary root, works too.
  ASSERT_NO_FATAL_FAILURE(InstallTheSample());
  EXPECT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
}

TEST(EndToEndPackaging, MakesPackagesAndConvertsDescriptions) {
  for (const char* call : {"externalPackageExtension", "externalConvertKxiFileToKxiBrioFile"})
    if (!endtoend::Machine::hasCommand(call))
      GTEST_SKIP() << "this build has no command behind " << call;
  endtoend::Machine machine;
  // Packaging may save the description in place: a copy of the sample's.
  fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", machine.work() + "/extension",
           fs::copy_options::recursive);
  const std::string description = machine.work() + "/extension/SampleTools.kxi";

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    std::string made;  // the file the run makes, "" for none
  } cases[] = {
      {"a YXP by its name",
       {"package", description, "out/Sample Tools.yxp"},
       0,
       "out/Sample Tools.yxp"},
      {"a KXP by its name", {"package", description, "Sample.KXP"}, 0, "Sample.KXP"},
      {"a KXP by the option",
       {"package", description, "sample.pkg", "--type", "KXP"},
       0,
       "sample.pkg"},
      {"no kind", {"package", description, "sample.zip"}, 2, ""},
      {"no description", {"package", "missing.kxi", "missing.yxp"}, 5, ""},
  };
  fs::create_directories(machine.work() + "/out");
  for (const Case& c : cases) {
    const platform::SpawnResult result = machine.run(c.arguments);
    ASSERT_EQ(result.startError, 0) << c.what;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.errorOutput;
    if (c.made.empty()) {
      EXPECT_NE(result.errorOutput, "") << c.what;
      continue;
    }
    const std::string path = machine.work() + "/" + c.made;
    EXPECT_TRUE(contains(result.output, "Made " + path + ".\n")) << c.what << result.output;
    const std::string bytes = readFile(path);
    EXPECT_TRUE(contains(bytes, "SampleTools.htm")) << c.what;
  }
  EXPECT_EQ(readFile(machine.work() + "/out/Sample Tools.yxp").substr(0, 2), "PK");
  EXPECT_FALSE(fs::exists(machine.work() + "/missing.yxp"));
  // The description is given back as it was.
  EXPECT_EQ(readFile(description), sample("SampleTools.kxi"));

  const platform::SpawnResult converted = machine.run({"convert", description, "."});
  EXPECT_EQ(converted.exitCode, 0) << converted.errorOutput;
  const std::string brio = readFile(machine.work() + "/SampleTools.kxi_brio");
  EXPECT_TRUE(contains(brio, "Sample Tools")) << brio;
  EXPECT_FALSE(contains(brio, "menu-insert")) << brio;
}

// A package is never written over what it is made from, under any name:
// each such output is refused with a message that says which input it is,
// the run ends with 5, and nothing of the extension's folder changes.
TEST(EndToEndPackaging, APackageNeverTakesThePlaceOfWhatItIsMadeFrom) {
  if (!endtoend::Machine::hasCommand("externalPackageExtension"))
    GTEST_SKIP() << "this build has no command behind externalPackageExtension";
  endtoend::Machine machine;
  const std::string work = machine.work();
  fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", work + "/extension",
           fs::copy_options::recursive);
  const std::string description = work + "/extension/SampleTools.kxi";
  const std::string listed = work + "/extension/Commands/SampleTools.htm";
  // The same extension with its folder of commands as one entry.
  fs::copy(work + "/extension", work + "/whole", fs::copy_options::recursive);
  std::string folderDescription = sample("SampleTools.kxi");
  const std::string entry = "source=\"Commands/SampleTools.htm\"";
  ASSERT_NE(folderDescription.find(entry), std::string::npos);
  folderDescription.replace(folderDescription.find(entry), entry.size(), "source=\"Commands\"");
  std::ofstream(work + "/whole/SampleTools.kxi", std::ios::binary) << folderDescription;
  fs::create_hard_link(description, work + "/description-hard.kxp");
  fs::create_hard_link(listed, work + "/listed-hard.yxp");
  fs::create_symlink(description, work + "/description-link.yxp");
  fs::create_symlink(listed, work + "/listed-link.kxp");

  struct Case {
    const char* what;
    std::string description;
    std::string output;
    const char* type;
    std::string said;  // on standard error
  } cases[] = {
      {"the description, as a YXP", description, description, "yxp",
       "would replace " + description},
      {"the description, as a KXP", description, description, "kxp",
       "would replace " + description},
      {"the description spelled otherwise", description, work + "/extension/sampletools.KXI", "yxp",
       "would replace " + description},
      {"a listed file", description, listed, "yxp", "would replace " + listed},
      {"a hard link to the description", description, work + "/description-hard.kxp", "kxp",
       "would replace " + description},
      {"a hard link to a listed file", description, work + "/listed-hard.yxp", "yxp",
       "would replace " + listed},
      {"a link to the description", description, work + "/description-link.yxp", "yxp",
       "would replace " + description},
      {"a link to a listed file", description, work + "/listed-link.kxp", "kxp",
       "would replace " + listed},
      {"a new file in a folder it packs", work + "/whole/SampleTools.kxi",
       work + "/whole/Commands/Sample.yxp", "yxp",
       "would be written into " + work + "/whole/Commands"},
      {"a file of a folder it packs", work + "/whole/SampleTools.kxi",
       work + "/whole/Commands/SampleTools.htm", "yxp",
       "would replace " + work + "/whole/Commands/SampleTools.htm"},
  };
  auto dates = [&] {
    std::vector<fs::file_time_type> out;
    for (const std::string& path : {description, listed, work + "/whole/SampleTools.kxi",
                                    work + "/whole/Commands/SampleTools.htm"})
      out.push_back(fs::last_write_time(path));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = testsupport::TreeSnapshot::take(work);
    const auto datesBefore = dates();
    const platform::SpawnResult result =
        machine.run({"--type", c.type, "package", c.description, c.output});
    EXPECT_EQ(result.exitCode, 5) << result.output << result.errorOutput;
    EXPECT_TRUE(contains(result.errorOutput, c.said)) << result.errorOutput;
    EXPECT_FALSE(contains(result.output, "Made")) << result.output;
    EXPECT_TRUE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(work)));
    EXPECT_TRUE(dates() == datesBefore);
  }
  // Elsewhere the same description still makes its package.
  const platform::SpawnResult made =
      machine.run({"--type", "yxp", "package", description, work + "/SampleTools.yxp"});
  EXPECT_EQ(made.exitCode, 0) << made.errorOutput;
  EXPECT_EQ(readFile(work + "/SampleTools.yxp").substr(0, 2), "PK");
  EXPECT_EQ(readFile(description), sample("SampleTools.kxi"));
}

// Nothing an operation writes, moves or deletes in the user's host folder
// goes through a link or a folder another user owns: each such folder, from
// the home down, refuses the operation, which says which folder and why and
// leaves every tree as it found it (the place a link leads to too).
TEST_F(EndToEndOperations, NoOperationWritesThroughALinkOrAnotherUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder or a link to another user";
  constexpr uid_t kOther = 1234;
  enum class Op { kInstall, kDisable, kEnable, kRemove };
  const struct {
    const char* what;
    // The folder below the user's host folder that is swapped or given away.
    const char* folder;
    bool link;
    // The words that say why, after the folder's path.
    const char* why;
  } kinds[] = {
      {"a link of another user's in place of a folder above", "en_US", true, ", which is a link"},
      {"a link of another user's at the folder written in", "en_US/Commands", true, " is a link"},
      {"a folder of another user's", "en_US", false, ", which another user may change"},
  };
  const struct {
    const char* name;
    Op op;
  } operations[] = {
      {"install", Op::kInstall},
      {"disable", Op::kDisable},
      {"enable", Op::kEnable},
      {"remove", Op::kRemove},
  };
  for (const auto& kind : kinds) {
    for (const auto& operation : operations) {
      SCOPED_TRACE(std::string(kind.what) + ", " + operation.name);
      machine.reset();
      machine = std::make_unique<endtoend::Machine>();
      ASSERT_EQ(run({"list"}).exitCode, 0);
      testsupport::SignedPackageBuilder()
          .add("SampleTools.kxi", sample("SampleTools.kxi"))
          .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
          .writeZip(machine->work() + "/SampleTools.yxp");
      if (operation.op != Op::kInstall) {
        ASSERT_NO_FATAL_FAILURE(InstallTheSample());
      }
      if (operation.op == Op::kEnable) {
        ASSERT_EQ(run({"disable", "Sample Tools"}).exitCode, 0);
      }
      fs::create_directories(userFolder() + "/en_US/Commands");

      const std::string place = userFolder() + "/" + kind.folder;
      const std::string outside = machine->posix("System/outside");
      if (kind.link) {
        fs::create_directories(outside);
        const std::string moved = outside + "/" + fs::path(place).filename().string();
        fs::rename(place, moved);
        fs::create_directory_symlink(moved, place);
        ASSERT_EQ(::lchown(place.c_str(), kOther, kOther), 0);
        // The reason names the link itself: the folder above the one
        // written in, or the one written in.
      } else {
        ASSERT_EQ(::chown(place.c_str(), kOther, kOther), 0);
      }
      const auto before = hostTrees();
      const auto outsideBefore = testsupport::TreeSnapshot::take(outside);

      std::vector<std::string> line = {operation.name};
      line.push_back(operation.op == Op::kInstall ? "SampleTools.yxp" : "Sample Tools");
      const platform::SpawnResult refused = run(line);
      const std::string said = refused.output + refused.errorOutput;
      EXPECT_NE(refused.exitCode, 0) << said;
      EXPECT_TRUE(contains(said, place + kind.why)) << said;
      const auto after = hostTrees();
      for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(before[i] == after[i])
            << "host folder " << i << ": " << testsupport::sameTree(before[i], after[i]);
      EXPECT_TRUE(testsupport::sameTree(outsideBefore, testsupport::TreeSnapshot::take(outside)));
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

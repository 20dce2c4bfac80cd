// Why an operation failed, as a person sees it from a shell: for each cause
// the message names what failed, in the paths the person types, and why,
// with the system's reason; the operation ends with 1 and the host keeps
// its files. Full and read-only file systems are small memory file systems
// and read-only views mounted where the program writes, in a mount
// namespace of the test's own (permission bits stop no write of root's).

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "foundation/CString.h"
#include "package/CZorbKxpPackage.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;
using testsupport::sample;

// Something mounted over a folder for one case, gone with the object.
class Mount {
 public:
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  ~Mount() {
    if (m_mounted) (void)::umount2(m_folder.c_str(), MNT_DETACH);
  }

  // A memory file system of size bytes, open to its owner alone.
  static std::unique_ptr<Mount> memory(const std::string& folder, size_t bytes) {
    auto mount = std::unique_ptr<Mount>(new Mount(folder));
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mount->m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    EXPECT_TRUE(mount->m_mounted) << folder << ": " << std::strerror(errno);
    return mount;
  }
  // The folder as it is, read-only.
  static std::unique_ptr<Mount> readOnly(const std::string& folder) {
    auto mount = std::unique_ptr<Mount>(new Mount(folder));
    mount->m_mounted = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
    EXPECT_TRUE(mount->m_mounted) << folder << ": " << std::strerror(errno);
    mount->makeReadOnly(MS_BIND);
    return mount;
  }
  // Whether it stands as asked.
  bool mounted() const { return m_mounted && m_asAsked; }
  void makeReadOnly(unsigned long more = 0) {
    m_asAsked =
        ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | more, nullptr) == 0;
    EXPECT_TRUE(m_asAsked) << m_folder << ": " << std::strerror(errno);
  }

 private:
  explicit Mount(std::string folder) : m_folder(std::move(folder)) {}
  std::string m_folder;
  bool m_mounted = false;
  bool m_asAsked = true;
};

// A mount namespace of this thread's own, whose mounts reach nobody else
// (the processes it starts share it); why not, when the machine does not
// allow it.
bool OwnMountNamespace(std::string& why) {
  if (::unshare(CLONE_NEWNS) != 0) {
    why = std::string("no mount namespace of its own: ") + std::strerror(errno);
    return false;
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("mounts can't be made private: ") + std::strerror(errno);
    return false;
  }
  return true;
}

class EndToEndMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalInstallExtension"))
      GTEST_SKIP() << "this build has no command behind externalInstallExtension";
    machine = std::make_unique<endtoend::Machine>();
    // The first run sets up the program's own folders and the stores.
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    package("SampleTools.yxp", sample("SampleTools.kxi"));
  }

  // A package of the sample with this description.
  void package(const std::string& name, const std::string& description) const {
    testsupport::SignedPackageBuilder()
        .add("SampleTools.kxi", description)
        .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
        .writeZip(machine->work() + "/" + name);
  }
  // The sample's description with one text replaced.
  static std::string described(const std::string& text, const std::string& replacement) {
    std::string description = sample("SampleTools.kxi");
    const size_t at = description.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos) description.replace(at, text.size(), replacement);
    return description;
  }

  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0");
  }
  std::string commands() const { return userFolder() + "/en_US/Commands"; }
  std::string store() const { return userFolder() + "/PXStore"; }
  std::string dataFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Plexar WB5");
  }
  std::string temporaryRoot() const {
    const platform::PlatformConfig& config = machine->machine().config();
    return config.expand(config.tempRoot);
  }
  // What an operation may touch of the host: its application folder and
  // the user's folder of it.
  std::vector<testsupport::TreeSnapshot> hostTrees() const {
    return {testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
            testsupport::TreeSnapshot::take(userFolder())};
  }

  struct Cause {
    const char* what;
    std::vector<std::string> arguments;
    // Mounts what the case needs; they go when the case ends.
    std::function<std::vector<std::unique_ptr<Mount>>()> arrange;
    std::vector<std::string> said;  // parts of standard error, in order
    bool installedFirst = false;    // the sample is installed before
  };

  // Runs each cause: it fails with 1, says what it should, and leaves the
  // host and the list as they were.
  void Check(const std::vector<Cause>& causes) {
    for (const Cause& c : causes) {
      SCOPED_TRACE(c.what);
      if (c.installedFirst) {
        const platform::SpawnResult installed = machine->run({"install", "SampleTools.yxp"});
        ASSERT_EQ(installed.exitCode, 0) << installed.errorOutput;
      }
      const std::string listed = machine->run({"list"}).output;
      const auto before = hostTrees();
      platform::SpawnResult result;
      {
        const auto mounts = c.arrange ? c.arrange() : std::vector<std::unique_ptr<Mount>>{};
        // A mount that failed has said so.
        bool arranged = true;
        for (const auto& mount : mounts) arranged = arranged && mount->mounted();
        if (!arranged) continue;
        result = machine->run(c.arguments);
      }
      EXPECT_EQ(result.exitCode, 1) << result.output << result.errorOutput;
      size_t from = 0;
      for (const std::string& part : c.said) {
        const size_t at = result.errorOutput.find(part, from);
        EXPECT_NE(at, std::string::npos) << "\"" << part << "\" in\n" << result.errorOutput;
        if (at != std::string::npos) from = at + part.size();
      }
      EXPECT_FALSE(contains(result.errorOutput, "  (")) << "an empty name:\n" << result.errorOutput;
      EXPECT_EQ(machine->run({"list"}).output, listed);
      const auto after = hostTrees();
      for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(before[i] == after[i])
            << "host folder " << i << ": " << testsupport::sameTree(before[i], after[i]);
      if (c.installedFirst) {
        const platform::SpawnResult removed = machine->run({"remove", "Sample Tools"});
        EXPECT_EQ(removed.exitCode, 0) << removed.errorOutput;
      }
    }
  }

  std::unique_ptr<endtoend::Machine> machine;
};

// Causes a description or the machine's products give.
TEST_F(EndToEndMessages, CausesInThePackageSayWhatIsWrongWithIt) {
  const std::string longName(300, 'L');
  package("Long.yxp", described("destination=\"$loomwright/Commands\"",
                                "destination=\"$loomwright/Commands/" + longName + "\""));
  package("Missing.yxp", described("<product name=\"Loomwright\" version=\"11\"",
                                   "<product name=\"Nonexistent Host Zq\" version=\"1\""));
  package("Parent.yxp", described("source=\"Commands/SampleTools.htm\"",
                                  "source=\"../Commands/SampleTools.htm\""));
  Check({
      {"a name too long",
       {"install", "Long.yxp"},
       {},
       {commands() + "/" + longName + " could not be written: its name is too long."}},
      {"a missing host product",
       {"install", "Missing.yxp"},
       {},
       {"no host product here fits the extension: it needs Nonexistent Host Zq 1 or later"}},
      {"a description with \"..\"",
       {"install", "Parent.yxp"},
       {},
       {"A file of the extension description has a path that contains \"..\".",
        "The extension was not installed."}},
  });
}

// A path the program cannot reach (outside every volume of the machine):
// the person hears which one, also where nobody is asked.
TEST_F(EndToEndMessages, APathOutsideEveryVolumeIsNamed) {
  // Beside the machine's root: on no volume of it.
  const std::string outside = fs::path(machine->work()).parent_path().parent_path().string();
  const std::string package = outside + "/Outside.yxp";
  const std::string description = outside + "/Outside.kxi";
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string path;
  } cases[] = {
      {{"install", package}, 1, package},
      {{"package", "SampleTools.kxi", package}, 5, package},
      {{"package", description, "Made.yxp"}, 5, description},
  };
  std::ofstream(machine->work() + "/SampleTools.kxi") << sample("SampleTools.kxi");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.path);
    for (const bool asked : {false, true}) {
      std::vector<std::string> arguments = c.arguments;
      if (asked) arguments.insert(arguments.begin(), "-i");
      const platform::SpawnResult result = machine->run(arguments);
      EXPECT_EQ(result.exitCode, c.exitCode) << result.errorOutput;
      EXPECT_TRUE(contains(result.errorOutput, "The path " + c.path + " is not valid."))
          << (asked ? "with -i:\n" : "without -i:\n") << result.errorOutput;
    }
  }
  EXPECT_FALSE(fs::exists(package));
  EXPECT_FALSE(fs::exists(machine->work() + "/Made.yxp"));
}

// An extension's files zipped with a zip tool instead of packed with
// Plexar: the person hears once what is wrong with the package and how one
// is made, for YXP and KXP alike; not a word of signatures, not a package
// that "cannot be read", and nothing installed.
TEST_F(EndToEndMessages, APackageMadeWithAZipToolSaysOnceWhatIsWrongAndHowToMakeOne) {
  const std::string folder = machine->work() + "/extension";
  fs::create_directories(folder + "/Commands");
  std::ofstream(folder + "/SampleTools.kxi", std::ios::binary) << sample("SampleTools.kxi");
  std::ofstream(folder + "/Commands/SampleTools.htm", std::ios::binary)
      << sample("Commands/SampleTools.htm");
  for (const char* name : {"Zipped.yxp", "Zipped.kxp"}) {
    platform::SpawnOptions zip;
    zip.arguments = {"zip",     "-q", "-r", machine->work() + "/" + name, "SampleTools.kxi",
                     "Commands"};
    zip.workingFolder = folder;
    ASSERT_TRUE(platform::runProcess(zip).succeeded()) << name;
  }
  testsupport::SignedPackageBuilder()
      .add("SampleTools.kxi", sample("SampleTools.kxi"))
      .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
      .mimetypeLast()
      .writeZip(machine->work() + "/Last.yxp");
  testsupport::SignedPackageBuilder()
      .compressMimetype()
      .add("SampleTools.kxi", sample("SampleTools.kxi"))
      .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
      .writeZip(machine->work() + "/Compressed.yxp");
  const struct {
    const char* package;
    const char* reason;
  } cases[] = {
      {"Zipped.yxp", "has no \"mimetype\" entry"},
      {"Zipped.kxp", "is a zip archive, not a KXP package"},
      {"Last.yxp", "does not start with its \"mimetype\" entry"},
      {"Compressed.yxp", "holds its \"mimetype\" entry compressed"},
  };
  const std::string listed = machine->run({"list"}).output;
  const auto before = hostTrees();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    const platform::SpawnResult result = machine->run({"install", c.package});
    EXPECT_EQ(result.exitCode, 1) << result.errorOutput;
    const std::string said = "The package " + machine->work() + "/" + c.package +
                             " was not packed as an extension package: it " + c.reason +
                             ". An archive made with a zip tool can't be installed; make the "
                             "package from its description with \"Plexar package\".";
    const size_t at = result.errorOutput.find(said);
    EXPECT_NE(at, std::string::npos) << result.errorOutput;
    if (at != std::string::npos) {
      EXPECT_EQ(result.errorOutput.find(said, at + 1), std::string::npos) << result.errorOutput;
    }
    // Nor the signatures' heading, nor the checker's words as a line.
    EXPECT_FALSE(contains(result.errorOutput, "ignature")) << result.errorOutput;
    EXPECT_FALSE(contains(result.errorOutput, "mimetype\" entry\n")) << result.errorOutput;
    EXPECT_FALSE(contains(result.errorOutput, "cannot be read")) << result.errorOutput;
    EXPECT_EQ(machine->run({"list"}).output, listed);
    const auto after = hostTrees();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(before[i] == after[i])
          << "host folder " << i << ": " << testsupport::sameTree(before[i], after[i]);
  }
  // Made with Plexar, the same files install.
  const platform::SpawnResult made =
      machine->run({"package", "extension/SampleTools.kxi", "Made.yxp"});
  ASSERT_EQ(made.exitCode, 0) << made.errorOutput;
  const platform::SpawnResult installed = machine->run({"install", "Made.yxp"});
  EXPECT_EQ(installed.exitCode, 0) << installed.errorOutput;
}

// A description that is not well-formed, wherever the program reads it:
// the person hears which file (inside the package it came in), the line
// and column, and why, as the XML reader words it; nothing changes, and
// packing names the package it did not make on a line of its own.
TEST_F(EndToEndMessages, ADescriptionThatIsNotWellFormedSaysWhichWhereAndWhy) {
  const struct Fault {
    const char* name;
    const char* replacement;  // for the root's name="Sample Tools"
    const char* reason;
    const char* place;
  } faults[] = {
      {"a double quote inside an attribute", "name=\"Sample \"Tools\"\"",
       "not well-formed (invalid token)", "line 2, column 35"},
      {"Latin-1 bytes in a file declared UTF-8", "name=\"Sample T\xF6ols\"",
       "bytes that are not valid in the document's encoding", "line 2, column 35"},
      {"a raw control byte", "name=\"Sample\x01 Tools\"", "not well-formed (invalid token)",
       "line 2, column 33"},
  };
  const std::string work = machine->work();
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    const std::string broken = described("name=\"Sample Tools\"", f.replacement);
    fs::remove_all(work + "/broken");
    fs::create_directories(work + "/broken/Commands");
    std::ofstream(work + "/broken/SampleTools.kxi", std::ios::binary) << broken;
    std::ofstream(work + "/broken/Commands/SampleTools.htm", std::ios::binary)
        << sample("Commands/SampleTools.htm");
    package("Broken.yxp", broken);
    {
      CZorbKxpPackage kxp;
      const auto colon = [this](const std::string& relative) {
        return CString(machine->machine().colon("work/" + relative).c_str());
      };
      fs::remove(work + "/Broken.kxp");
      ASSERT_EQ(kxp.Create(colon("Broken.kxp"), 3), 0);
      kxp.SetRelativeRoot(colon("broken/"));
      ASSERT_EQ(kxp.PackFile(colon("broken/SampleTools.kxi"), true, false), 0);
      ASSERT_EQ(kxp.PackFile(colon("broken/Commands/SampleTools.htm"), true, false), 0);
      ASSERT_EQ(kxp.PackComplete(), 0);
    }
    const std::string why = std::string(f.reason) + ", at " + f.place + ".";
    const std::string given =
        "The description " + work + "/broken/SampleTools.kxi is not well-formed: ";
    const struct Member {
      const char* name;
      std::vector<std::string> arguments;
      int exitCode;
      std::vector<std::string> said;
    } members[] = {
        {"install from the description",
         {"install", "broken/SampleTools.kxi"},
         1,
         {given + why + " The extension was not installed."}},
        {"install from a YXP",
         {"install", "Broken.yxp"},
         1,
         {"The description SampleTools.kxi in the package " + work +
          "/Broken.yxp is not well-formed: " + why + " The extension was not installed."}},
        {"install from a KXP",
         {"install", "Broken.kxp"},
         1,
         {"The description SampleTools.kxi in the package " + work +
          "/Broken.kxp is not well-formed: " + why + " The extension was not installed."}},
        {"package",
         {"package", "broken/SampleTools.kxi", "Made.yxp"},
         5,
         {given + why, "Made.yxp"}},
        {"convert",
         {"convert", "broken/SampleTools.kxi", "converted"},
         1,
         {"converted/SampleTools.kxi_brio: not written. " + given + why}},
    };
    fs::create_directories(work + "/converted");
    for (const Member& m : members) {
      SCOPED_TRACE(m.name);
      const std::string listed = machine->run({"list"}).output;
      const auto before = hostTrees();
      const platform::SpawnResult result = machine->run(m.arguments);
      EXPECT_EQ(result.exitCode, m.exitCode) << result.errorOutput;
      size_t from = 0;
      for (const std::string& part : m.said) {
        const size_t at = result.errorOutput.find(part, from);
        EXPECT_NE(at, std::string::npos) << "\"" << part << "\" in\n" << result.errorOutput;
        if (at != std::string::npos) from = at + part.size();
      }
      EXPECT_FALSE(contains(result.errorOutput, "could not be read")) << result.errorOutput;
      EXPECT_EQ(machine->run({"list"}).output, listed);
      EXPECT_TRUE(hostTrees() == before);
      EXPECT_FALSE(fs::exists(work + "/Made.yxp"));
      EXPECT_FALSE(fs::exists(work + "/converted/SampleTools.kxi_brio"));
    }

    // The store's copy of a disabled extension: enabling it names the copy.
    const platform::SpawnResult installed = machine->run({"install", "SampleTools.yxp"});
    ASSERT_EQ(installed.exitCode, 0) << installed.errorOutput;
    const platform::SpawnResult disabled = machine->run({"disable", "Sample Tools"});
    ASSERT_EQ(disabled.exitCode, 0) << disabled.errorOutput;
    const std::string copy = store() + "/SampleTools.kxi";
    std::string kept = readFile(copy);
    const size_t at = kept.find("name=\"Sample Tools\"");
    ASSERT_NE(at, std::string::npos);
    kept.replace(at, std::strlen("name=\"Sample Tools\""), f.replacement);
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << kept;
    const auto before = hostTrees();
    const platform::SpawnResult enabled = machine->run({"enable", "Sample Tools"});
    EXPECT_EQ(enabled.exitCode, 1) << enabled.errorOutput;
    EXPECT_TRUE(contains(enabled.errorOutput, "The description " + copy + " is not well-formed: " +
                                                  f.reason + ", at line "))
        << enabled.errorOutput;
    EXPECT_TRUE(hostTrees() == before);
    fs::remove_all(userFolder() + "/PXStore");
  }
}

// Causes the machine gives: full disks and folders that can't be written.
TEST_F(EndToEndMessages, CausesOnTheMachineSayWhichFolderAndWhy) {
  std::string why;
  if (::geteuid() != 0 || !OwnMountNamespace(why))
    GTEST_SKIP() << "needs root and a mount namespace of its own to mount file systems: "
                 << (why.empty() ? "not root" : why);
  using Mounts = std::vector<std::unique_ptr<Mount>>;
  fs::create_directories(commands());
  const std::string package = machine->work() + "/SampleTools.yxp";
  Check({
      {"a full disk",
       {"install", "SampleTools.yxp"},
       [&] {
         Mounts mounts;
         mounts.push_back(Mount::memory(commands(), 16384));
         std::ofstream(commands() + "/filler") << std::string(16384, 'f');
         return mounts;
       },
       {commands() + "/SampleTools.htm could not be written: the disk is full."}},
      {"a full temporary root",
       {"install", "SampleTools.yxp"},
       [&] {
         Mounts mounts;
         // Room for the package's copy, none for what it holds.
         mounts.push_back(Mount::memory(temporaryRoot(), 4096));
         return mounts;
       },
       {"The package " + package + " could not be unpacked into the temporary folder " +
            temporaryRoot() + "/",
        "(No space left on device). The extension was not installed."}},
      {"a read-only temporary root",
       {"install", "SampleTools.yxp"},
       [&] {
         Mounts mounts;
         mounts.push_back(Mount::memory(temporaryRoot(), 1 << 20));
         // The program starts in it once, then it can't be written.
         EXPECT_EQ(machine->run({"list"}).exitCode, 0);
         mounts.back()->makeReadOnly();
         return mounts;
       },
       {"The package " + package + " could not be unpacked into the temporary folder " +
        temporaryRoot() + " (Read-only file system). The extension was not installed."}},
      {"a read-only store, installing",
       {"install", "SampleTools.yxp"},
       [&] {
         Mounts mounts;
         mounts.push_back(Mount::readOnly(store()));
         return mounts;
       },
       {package + " could not be copied to " + store() +
        "/SampleTools.yxp (Read-only file system). The extension was not installed."}},
      {"a read-only store, removing",
       {"remove", "Sample Tools"},
       [&] {
         Mounts mounts;
         mounts.push_back(Mount::readOnly(store()));
         return mounts;
       },
       {"The folder " + store() + " cannot be written to (Read-only file system).",
        "Sample Tools 1.0.0 (Loomwright WB5): not removed"},
       true},
      {"a read-only host folder",
       {"install", "SampleTools.yxp"},
       [&] {
         Mounts mounts;
         mounts.push_back(Mount::readOnly(commands()));
         return mounts;
       },
       {"The folder " + commands() + " cannot be written to (Read-only file system)."}},
      {"a read-only folder of Plexar's own data",
       {"install", "SampleTools.yxp"},
       [&] {
         Mounts mounts;
         mounts.push_back(Mount::readOnly(dataFolder()));
         return mounts;
       },
       {"Plexar's journal of the operation could not be written in " + dataFolder() +
        "/Journal (Read-only file system), so the operation was stopped and undone."}},
      {"a read-only folder of Plexar's own data, removing",
       {"remove", "Sample Tools"},
       [&] {
         Mounts mounts;
         mounts.push_back(Mount::readOnly(dataFolder()));
         return mounts;
       },
       {"Plexar's journal of the operation could not be written in " + dataFolder() +
            "/Journal (Read-only file system), so the operation was stopped and undone.",
        "Sample Tools 1.0.0 (Loomwright WB5): not removed"},
       true},
      {"a read-only host folder, removing",
       {"remove", "Sample Tools"},
       [&] {
         Mounts mounts;
         mounts.push_back(Mount::readOnly(commands()));
         return mounts;
       },
       {"The folder " + commands() + " cannot be written to (Read-only file system).",
        "Sample Tools 1.0.0 (Loomwright WB5): not removed"},
       true},
  });
}

// Each message blames what did happen: the person's no to a signature
// warning, a file whose name makes it no package, a missing shared folder
// of the host (once, not as a token nor as a host that does not fit), and
// a host's configuration file refused once in a listing.
TEST_F(EndToEndMessages, EachCauseIsNamedOnceAndAsWhatItIs) {
  // Unsigned: with -i the person is asked, and says no.
  const platform::SpawnResult declined = machine->run({"-i", "install", "SampleTools.yxp"}, "n\n");
  EXPECT_EQ(declined.exitCode, 1) << declined.output << declined.errorOutput;
  EXPECT_TRUE(contains(declined.output, "Install it anyway? [y/N]")) << declined.output;
  EXPECT_TRUE(contains(declined.errorOutput,
                       "The install of Sample Tools was declined at the warning about its "
                       "signatures: the extension was not installed."))
      << declined.errorOutput;
  EXPECT_FALSE(contains(declined.errorOutput, "signatures of")) << declined.errorOutput;

  // A real package under another name.
  fs::copy_file(machine->work() + "/SampleTools.yxp", machine->work() + "/a.zip");
  const platform::SpawnResult zip = machine->run({"install", "a.zip"});
  EXPECT_EQ(zip.exitCode, 1) << zip.output;
  EXPECT_TRUE(contains(zip.errorOutput, machine->work() +
                                            "/a.zip is not a package or a description, by its "
                                            "name: a package's name ends in .kxp or .yxp, a "
                                            "description's in .kxi."))
      << zip.errorOutput;
  EXPECT_FALSE(contains(zip.errorOutput, "well-formed")) << zip.errorOutput;

  // The products listed: a host's configuration file that is no XML.
  const std::string graphics =
      machine->posix("Applications/Vesko Emberly WB5/Configuration/VornConfig.xml");
  const std::string graphicsBytes = readFile(graphics);
  std::ofstream(graphics, std::ios::binary | std::ios::trunc) << "<Configuration><";
  const platform::SpawnResult products = machine->run({"products"});
  EXPECT_EQ(products.exitCode, 0) << products.errorOutput;
  EXPECT_EQ(testsupport::count(products.errorOutput, "The configuration file " + graphics +
                                                         " of a host is not well-formed XML"),
            1u)
      << products.errorOutput;
  std::ofstream(graphics, std::ios::binary | std::ios::trunc) << graphicsBytes;

  // The shared folder of the machine is gone: the host that needs it is
  // named with it, once.
  const platform::PlatformConfig& config = machine->machine().config();
  const std::string shared = config.expand(config.sharedUser);
  ASSERT_TRUE(fs::is_directory(shared));
  fs::remove_all(shared);
  const platform::SpawnResult install = machine->run({"install", "SampleTools.yxp"});
  EXPECT_EQ(install.exitCode, 1) << install.output;
  EXPECT_EQ(testsupport::count(install.errorOutput, "The shared folder " + shared +
                                                        " of this machine is missing, so "
                                                        "Loomwright WB5 can't be used"),
            1u)
      << install.errorOutput;
  EXPECT_FALSE(contains(install.errorOutput, "could not be resolved")) << install.errorOutput;
  EXPECT_FALSE(contains(install.errorOutput, "no host product here fits")) << install.errorOutput;
  const platform::SpawnResult listed = machine->run({"products"});
  EXPECT_EQ(testsupport::count(listed.errorOutput, "The shared folder " + shared), 1u)
      << listed.errorOutput;
}

// Without -i a warning is printed where the person reads it: on a terminal
// it starts its own line, never after the figure of a progress line.
TEST_F(EndToEndMessages, AWarningOnATerminalStartsItsOwnLine) {
  if (!endtoend::Terminal::terminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  endtoend::Terminal run(machine->program(), {"install", "SampleTools.yxp"}, machine->work(),
                         endtoend::Terminal::Errors::kOnATerminal);
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.wait(), 0) << run.output();
  const std::string shown = run.errors();
  const std::string warning = "Plexar: warning: Sample Tools: the package is not signed.";
  const size_t at = shown.find(warning);
  ASSERT_NE(at, std::string::npos) << shown;
  // The line is taken from its start and cleared: "\r" and erase-line.
  EXPECT_EQ(shown.substr(at >= 4 ? at - 4 : 0, 4), "\r\x1b[K") << shown;
  EXPECT_TRUE(contains(shown, "Installing SampleTools.yxp: 100%")) << shown;
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// Root installs an extension for all users over a copy a user, ann,
// installed for herself: her copy goes as what it is, enabled or disabled,
// through her own folders, so that her host folders and her store end as
// before her install, item for item (and owner for owner, run as root); a
// file she changed stays hers. What her install record names outside her
// own folders stops the install, named, and nothing of root's changes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "foundation/SuiteNames.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;
using User = testsupport::SandboxMachine::User;

using testsupport::contains;
using testsupport::readFile;
using testsupport::sample;

// Ann's uid, where the test may give her files to her.
constexpr uid_t kAnn = 1234;

class EndToEndOtherUsersCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
      GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
  }

  // A fresh machine on which ann has installed the sample (a page and a
  // menu item), and disabled it when told to; what her folders held before
  // her install.
  void AnnInstalls(bool disabled) {
    machine.reset();
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    testsupport::SignedPackageBuilder()
        .add("SampleTools.kxi", sample("SampleTools.kxi"))
        .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
        .writeZip(machine->work() + "/SampleTools.yxp");
    GiveHerHome(kAnn);
    before = testsupport::TreeSnapshot::take(annFolder());
    GiveHerHome(::geteuid());
    const platform::SpawnResult installed = machine->run({"install", "SampleTools.yxp"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    ASSERT_TRUE(fs::exists(annFolder() + "/en_US/Commands/SampleTools.htm"));
    ASSERT_TRUE(contains(readFile(annsMenus()), "Sample_Tools_Item"));
    if (disabled) {
      const platform::SpawnResult off = machine->run({"disable", "Sample Tools"});
      ASSERT_EQ(off.exitCode, 0) << off.output << off.errorOutput;
    }
  }

  // From now on root runs the program, from a home of its own outside the
  // users folder; ann's home is hers.
  void RootTakesOver() {
    GiveHerHome(kAnn);
    machine->setUserAndHome(User::Root, "var/root");
    fs::create_directories(rootsHome() + "/Documents");
    std::ofstream(rootsHome() + "/Documents/notes.txt") << "root's notes";
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.output << first.errorOutput;
  }

  // Everything in ann's home, to uid (only root may give files away).
  void GiveHerHome(uid_t uid) const {
    if (::geteuid() != 0) return;
    const std::string home = annHome();
    ASSERT_EQ(::lchown(home.c_str(), uid, uid), 0);
    for (const auto& item : fs::recursive_directory_iterator(home))
      ASSERT_EQ(::lchown(item.path().c_str(), uid, uid), 0) << item.path();
  }

  std::string annHome() const { return machine->posix("Users/ann"); }
  std::string annFolder() const {
    return annHome() + "/Library/Application Support/Vesko/Loomwright Marlin A0";
  }
  std::string annsMenus() const { return annFolder() + "/en_US/Configuration/Menus/Menus.xml"; }
  std::string annsData() const {
    return annHome() + "/Library/Application Support" + suite::kProgramDataPosix;
  }
  std::string rootsHome() const { return machine->posix("var/root"); }
  std::string rootsJournal() const {
    return rootsHome() + "/Library/Application Support" + suite::kProgramDataPosix + "/Journal";
  }
  std::string rootsTemporaryRoot() const {
    const platform::PlatformConfig& config = machine->machine().config();
    return config.expand(config.tempRoot);
  }
  std::string annsRecord() const {
    for (const auto& item : fs::directory_iterator(annFolder() + "/PXStore"))
      if (item.path().extension() == ".kxi_written") return item.path().string();
    ADD_FAILURE() << "ann has no install record";
    return std::string();
  }
  std::string colon(const std::string& posix) const {
    const std::u16string text = machine->machine().colon(
        fs::path(posix).lexically_relative(machine->posix("")).generic_string());
    return std::string(text.begin(), text.end());
  }

  platform::SpawnResult RootInstalls() const {
    return machine->run({"install", "--force", "SampleTools.yxp"});
  }

  std::unique_ptr<endtoend::Machine> machine;
  testsupport::TreeSnapshot before;
};

// Her copy goes as what it is: enabled, its page and menu item leave her
// host folders; disabled, only her store held it. Either way her folders
// end as before her install, and root's install stands.
TEST_F(EndToEndOtherUsersCopy, RootsInstallForAllUsersRemovesHerCopyAsItIs) {
  const struct {
    const char* what;
    bool disabled;
  } cases[] = {{"enabled", false}, {"disabled", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(AnnInstalls(c.disabled));
    ASSERT_NO_FATAL_FAILURE(RootTakesOver());

    const platform::SpawnResult installed = RootInstalls();
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    EXPECT_TRUE(contains(installed.errorOutput, "(answered yes: --force)"))
        << installed.errorOutput;
    EXPECT_TRUE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(annFolder())));
    EXPECT_FALSE(fs::exists(annsData() + "/Not restored"));
    EXPECT_EQ(machine->run({"list"}).output,
              "Loomwright WB5\tSample Tools\t1.0.0\tSampleTools.kxi\tenabled\tCommand\n");
  }
}

// The page she changed after her install stays hers: a copy of it, hers,
// in her own "Not restored" folder, and root is told where.
TEST_F(EndToEndOtherUsersCopy, APageSheChangedIsKeptInHerOwnFolder) {
  ASSERT_NO_FATAL_FAILURE(AnnInstalls(false));
  const std::string page = annFolder() + "/en_US/Commands/SampleTools.htm";
  std::ofstream(page, std::ios::trunc) << "<p>ann's page</p>";
  ASSERT_NO_FATAL_FAILURE(RootTakesOver());

  const platform::SpawnResult installed = RootInstalls();
  ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
  const std::string copy = annsData() + "/Not restored/1/SampleTools.htm";
  EXPECT_TRUE(contains(installed.errorOutput,
                       page +
                           " was changed after the extension was installed, so a copy of it "
                           "is kept at " +
                           copy + "."))
      << installed.errorOutput;
  EXPECT_EQ(readFile(copy), "<p>ann's page</p>");
  EXPECT_FALSE(fs::exists(page));
  if (::geteuid() == 0) {
    for (const std::string& item :
         {annsData() + "/Not restored", annsData() + "/Not restored/1", copy}) {
      struct stat st {};
      ASSERT_EQ(::lstat(item.c_str(), &st), 0) << item;
      EXPECT_EQ(st.st_uid, kAnn) << item;
    }
  }
  // Apart from that page, her folders are as before her install.
  EXPECT_TRUE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(annFolder())));
}

// Her record names a place outside her own folders, where root would put
// back a "replaced" file or that would count as hers: the install stops,
// naming the record and the entry, and nothing of root's changes.
TEST_F(EndToEndOtherUsersCopy, HerRecordNamingAnythingButHerOwnFoldersStopsTheInstall) {
  const struct {
    const char* what;
    char kind;  // of the record's line
    std::function<std::string()> folder;
    const char* below;
    const char* why;  // after the path; "" for outside her home
  } cases[] = {
      {"a replaced file going back into root's journal folder", 'R',
       [this] { return rootsJournal(); }, "/planted", ""},
      {"a replaced file going back into root's temporary root", 'R',
       [this] { return rootsTemporaryRoot(); }, "/planted", ""},
      {"a file outside her home", 'F', [this] { return rootsHome(); }, "/Documents/notes.txt", ""},
      {"a chosen folder through a link of hers", 'C', [this] { return annHome(); },
       "/Linked/Chosen", ", which is a link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(AnnInstalls(false));
    ASSERT_NO_FATAL_FAILURE(RootTakesOver());
    fs::create_directory_symlink(rootsHome() + "/Documents", annHome() + "/Linked");
    const std::string record = annsRecord();
    const std::string target = c.folder() + c.below;
    {
      std::ofstream out(record, std::ios::app | std::ios::binary);
      if (c.kind == 'R')
        out << "R 9 " << colon(target) << "\n";
      else
        out << c.kind << " " << colon(target) << "\n";
    }
    const std::string kept = fs::path(record).replace_extension(".kxi_replaced").string();
    fs::create_directories(kept);
    std::ofstream(kept + "/9") << "planted";
    GiveHerHome(kAnn);
    const auto hers = testsupport::TreeSnapshot::take(annHome());
    const auto journal = testsupport::TreeSnapshot::take(rootsJournal());

    const platform::SpawnResult refused = RootInstalls();
    EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errorOutput;
    const std::string why =
        *c.why == '\0' ? " lies outside " + annHome() : " lies in " + annHome() + "/Linked" + c.why;
    EXPECT_TRUE(contains(refused.errorOutput,
                         "The install record " + record + " names " + target + ", which" + why +
                             ". Another user's copy of the extension, " + annFolder() +
                             "/en_US/Configuration/Extensions/SampleTools.kxi, could not be "
                             "removed, so the extension was not installed."))
        << refused.errorOutput;
    EXPECT_FALSE(fs::exists(rootsJournal() + "/planted"));
    EXPECT_FALSE(fs::exists(rootsTemporaryRoot() + "/planted"));
    EXPECT_EQ(readFile(rootsHome() + "/Documents/notes.txt"), "root's notes");
    EXPECT_TRUE(testsupport::sameTree(journal, testsupport::TreeSnapshot::take(rootsJournal())));
    EXPECT_TRUE(testsupport::sameTree(hers, testsupport::TreeSnapshot::take(annHome())));
    EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
  }
}

// Her record stands but can't be read as one: root takes it for no record
// no more than for one too large. The install stops, naming the record and
// why, and her copy and everything of hers stay as they were.
TEST_F(EndToEndOtherUsersCopy, HerRecordThatCantBeReadStopsTheInstall) {
  const struct {
    const char* what;
    // Changes her record; returns why it can't be read.
    std::function<std::string(const std::string& record)> damage;
  } cases[] = {
      {"a name with a %00 in it",
       [this](const std::string& record) {
         const std::string text = readFile(record);
         const auto line = std::count(text.begin(), text.end(), '\n') + 1;
         std::ofstream(record, std::ios::app | std::ios::binary)
             << "F " << colon(annFolder() + "/en_US/Commands/a%00b.htm") << "\n";
         return "its line " + std::to_string(line) + " is damaged";
       }},
      {"no record of ours",
       [](const std::string& record) {
         std::ofstream(record, std::ios::trunc | std::ios::binary) << "F /etc/passwd\n";
         return std::string("it does not begin as an install record does");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(AnnInstalls(false));
    ASSERT_NO_FATAL_FAILURE(RootTakesOver());
    const std::string record = annsRecord();
    const std::string why = c.damage(record);
    GiveHerHome(kAnn);
    const auto hers = testsupport::TreeSnapshot::take(annHome());

    const platform::SpawnResult refused = RootInstalls();
    EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errorOutput;
    EXPECT_TRUE(contains(refused.errorOutput,
                         "The install record " + record + " can't be read: " + why + "."))
        << refused.errorOutput;
    EXPECT_TRUE(contains(refused.errorOutput,
                         "Another user's copy of the extension, " + annFolder() +
                             "/en_US/Configuration/Extensions/SampleTools.kxi, could not be "
                             "removed, so the extension was not installed."))
        << refused.errorOutput;
    EXPECT_TRUE(testsupport::sameTree(hers, testsupport::TreeSnapshot::take(annHome())));
    EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
  }
}

// A file of hers that root would read or rewrite for her but that is not
// hers alone (a hard link to a file of root's, or one she shares with
// another file of hers) is neither read nor changed: the install stops,
// naming it, and the file it shares its bytes with, and everything of
// hers, stay as they were.
TEST_F(EndToEndOtherUsersCopy, AFileOfHersThatIsNotHersAloneIsNeitherReadNorChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may link a file of root's into her folders";
  const struct {
    const char* what;
    std::function<std::string()> file;
    // The file hers is made a link of; "" for root's own.
    std::function<std::string()> other;
    std::function<std::string()> why;
  } cases[] = {
      {"her page, a link to a file of root's",
       [this] { return annFolder() + "/en_US/Commands/SampleTools.htm"; },
       [] { return std::string(); },
       [this] { return "is not owned by the owner of " + annHome(); }},
      {"her page, sharing its bytes with a file of hers",
       [this] { return annFolder() + "/en_US/Commands/SampleTools.htm"; },
       [this] { return annHome() + "/Shared.htm"; }, [] { return std::string("has 2 links"); }},
      {"her menus file, a link to a file of root's", [this] { return annsMenus(); },
       [] { return std::string(); },
       [this] { return "is not owned by the owner of " + annHome(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(AnnInstalls(false));
    ASSERT_NO_FATAL_FAILURE(RootTakesOver());
    const std::string file = c.file();
    const std::string bytes = "edited: " + readFile(file);
    std::string other = c.other();
    if (other.empty()) {
      other = rootsHome() + "/Documents/secret";
      std::ofstream(other, std::ios::binary | std::ios::trunc) << bytes;
      ASSERT_EQ(::chmod(other.c_str(), 0600), 0);
    } else {
      std::ofstream(other, std::ios::binary | std::ios::trunc) << bytes;
      ASSERT_EQ(::lchown(other.c_str(), kAnn, kAnn), 0);
    }
    fs::remove(file);
    fs::create_hard_link(other, file);
    struct stat linked {};
    ASSERT_EQ(::lstat(other.c_str(), &linked), 0);
    const auto hers = testsupport::TreeSnapshot::take(annHome());

    const platform::SpawnResult refused = RootInstalls();
    EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errorOutput;
    EXPECT_TRUE(contains(refused.errorOutput,
                         file +
                             " was neither read nor changed for the user whose folder holds "
                             "it: it " +
                             c.why() + "."))
        << refused.errorOutput;
    EXPECT_TRUE(contains(refused.errorOutput,
                         "Another user's copy of the extension, " + annFolder() +
                             "/en_US/Configuration/Extensions/SampleTools.kxi, could not be "
                             "removed, so the extension was not installed."))
        << refused.errorOutput;
    EXPECT_EQ(readFile(other), bytes);
    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, linked.st_ino);
    EXPECT_EQ(after.st_uid, linked.st_uid);
    EXPECT_EQ(after.st_mode, linked.st_mode);
    EXPECT_FALSE(fs::exists(annsData() + "/Not restored"));
    EXPECT_TRUE(testsupport::sameTree(hers, testsupport::TreeSnapshot::take(annHome())));
    EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// Root installs an extension for all users over a copy a user, ann,
// installed for herself: her copy goes as what it is, enabled or disabled,
// through her own folders, so that her host folders and her store end as
// before her install, item for item (and owner for owner, run as root); a
// file she changed stays hers. What her install record names outside her
// own folders stops the install, named, and nothing of root's changes.
// With copies that make every kind of change and replace one host file in
// turn, every host item they took out comes back to her, and root's own
// removal leaves the application's, root's and the shared folders as before.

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
#include <utility>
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

// What the host ships that the machine has none of, below its
// configuration folder: the files the every-kind extension edits there, in
// the application's folder and in ann's.
const std::pair<const char*, const char*> kMoreHostFiles[] = {
    {"FTPExtensionMapMac.txt",
     "asp\tLWsp\tTEXT\tASCII\n"
     "HTM\tLWsp\tTEXT\tASCII\n"
     "jpg\tGKON\tJPEG\tBINARY\n"},
    {"SourceFormat.txt",
     "<?elements>\n"
     "<a>\n"
     "<body break=\"1,1,0,1\" indent>\n"
     "<p break=\"1,0,0,1\" indent> <span>\n"
     "<?attributes>\n"
     "<class>\n"
     "<ID samecase>\n"
     "<?end>\n"},
    {"TagLibraries/TagLibraries.vtm",
     "<taglibraries>\n"
     "\t<taglibrary id=\"LWTagLibrary_html\" name=\"HTML tags\" />\n"
     "\t<taglibrary id=\"LWTagLibrary_php\" name=\"PHP tags\" prefix=\"&lt;?php\" />\n"
     "</taglibraries>\n"},
    {"ServerFormats/PHP_MySQL/ServerFormats.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
     "\n"
     "<formats id=\"PHP_Formats\" name=\"PHP\">\n"
     "\t<format title=\"Trim\" file=\"Trim.htm\" expression=\"trim(*#)\" id=\"PHP_Trim\" />\n"
     "\t<format title=\"Upper\" file=\"Upper.htm\" expression=\"<%= strtoupper(*#) %>\" "
     "function=\"strtoupper\" id=\"PHP_Upper\" />\n"
     "</formats>\n"},
};

// The host's script below its folder, which both of her extensions
// replace.
constexpr char kScript[] = "Shared/Shared.js";
constexpr char kScriptBytes[] = "// the host's shared script\n";

// Every kind of change: each puts in an item and takes out the host's own,
// where the kind has both.
constexpr char kEveryKind[] =
    "\t<configuration-changes>\n"
    "\t\t<menu-insert insertAfter=\"LWMenu_File_New\">\n"
    "\t\t\t<menuitem name=\"Mine\" id=\"Kinds_Item\" command=\"mine()\" />\n"
    "\t\t</menu-insert>\n"
    "\t\t<menu-remove id=\"LWMenu_File_RecentSites\" />\n"
    "\t\t<menu-remove id=\"LWMenu_Insert_Comment\" />\n"
    "\t\t<shortcut-insert listid=\"LWShortcuts_Main\">\n"
    "\t\t\t<shortcut key=\"Cmd+K\" command=\"mine()\" id=\"Kinds_Key\" />\n"
    "\t\t</shortcut-insert>\n"
    "\t\t<shortcut-remove id=\"LWShortcut_Indent\" />\n"
    "\t\t<toolbar-changes>\n"
    "\t\t\t<toolbar-item-insert insertAfter=\"LW_CodeView\">\n"
    "\t\t\t\t<button id=\"Kinds_B\" command=\"b()\" />\n"
    "\t\t\t</toolbar-item-insert>\n"
    "\t\t\t<toolbar-item-remove id=\"LW_Title\" />\n"
    "\t\t\t<toolbar-remove id=\"LW_Standard\" />\n"
    "\t\t</toolbar-changes>\n"
    "\t\t<insertbar-changes>\n"
    "\t\t\t<insertbar-item-insert appendTo=\"LW_Insertbar_Common\">\n"
    "\t\t\t\t<button id=\"Kinds_I\" label=\"I\" />\n"
    "\t\t\t</insertbar-item-insert>\n"
    "\t\t\t<insertbar-item-remove id=\"LW_Date\" />\n"
    "\t\t\t<insertbar-remove id=\"LW_Insertbar_Favorites\" />\n"
    "\t\t</insertbar-changes>\n"
    "\t\t<extensions-changes>\n"
    "\t\t\t<extension-insert extension=\"KND\" description=\"JavaScript-Dokumente\" />\n"
    "\t\t\t<extension-remove extension=\"PHP\" description=\"PHP-Dateien\" />\n"
    "\t\t</extensions-changes>\n"
    "\t\t<FTP-extension-map-changes>\n"
    "\t\t\t<FTP-extension-insert extension=\"knd\" mac-creator=\"KiNd\" mac-file-type=\"TEXT\" "
    "type=\"ASCII\" />\n"
    "\t\t\t<FTP-extension-remove extension=\"htm\" />\n"
    "\t\t</FTP-extension-map-changes>\n"
    "\t\t<source-format-changes>\n"
    "\t\t\t<element-insert name=\"knd\" break=\"1,0,0,1\" />\n"
    "\t\t\t<element-remove name=\"span\" />\n"
    "\t\t\t<attribute-remove name=\"id\" />\n"
    "\t\t</source-format-changes>\n"
    "\t\t<documenttype-changes>\n"
    "\t\t\t<documenttype-remove id=\"JavaScript\" />\n"
    "\t\t</documenttype-changes>\n"
    "\t\t<taglibrary-changes>\n"
    "\t\t\t<taglibrary-remove id=\"LWTagLibrary_php\" />\n"
    "\t\t</taglibrary-changes>\n"
    "\t\t<server-format-changes servermodelfolder=\"PHP_MySQL\">\n"
    "\t\t\t<menu-remove id=\"PHP_Upper\" />\n"
    "\t\t</server-format-changes>\n"
    "\t</configuration-changes>\n";

// The second of her extensions takes out one more host item.
constexpr char kOver[] =
    "\t<configuration-changes>\n"
    "\t\t<menu-remove id=\"LWMenu_Edit_Find\" />\n"
    "\t</configuration-changes>\n";

// Of ann's, what the host ships that the install takes out, one kind a
// text.
const char* const kTakenOut[] = {"LWMenu_File_RecentSites",
                                 "LWMenu_Insert_Comment",
                                 "LWShortcut_Indent",
                                 "LW_Title",
                                 "LW_Standard",
                                 "LW_Date",
                                 "LW_Insertbar_Favorites",
                                 "PHP3,PHP,PHP4",
                                 "HTM\tLWsp",
                                 "<span>",
                                 "<ID samecase>",
                                 "id=\"JavaScript\"",
                                 "LWTagLibrary_php",
                                 "PHP_Upper",
                                 "LWMenu_Edit_Find"};

class EndToEndOtherUsersCopyOfEveryKind : public EndToEndOtherUsersCopy {
 protected:
  std::string appFolder() const { return machine->posix("Applications/Vesko Loomwright Marlin"); }
  static void write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0) << path;
  }

  // A fresh machine with the host's files in the application's folder and
  // ann's, on which ann has installed Kinds (every kind of change, and a
  // script over the host's) and Over (its own script over that, and one
  // more item taken out), and disabled both when told to.
  void AnnInstallsBoth(bool disabled) {
    machine.reset();
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    for (const std::string& folder : {appFolder(), annFolder() + "/en_US"}) {
      for (const auto& [relative, bytes] : kMoreHostFiles)
        ASSERT_NO_FATAL_FAILURE(write(folder + "/Configuration/" + relative, bytes));
      ASSERT_NO_FATAL_FAILURE(write(folder + "/" + kScript, kScriptBytes));
    }
    const std::string script =
        "\t\t<file source=\"Shared.js\" destination=\"$loomwright/Shared\" />\n";
    testsupport::SignedPackageBuilder()
        .add(
            "Kinds.kxi",
            endtoend::LoomwrightDescription(
                "Kinds",
                "\t\t<file source=\"Kinds.htm\" destination=\"$loomwright/Commands\" />\n" + script,
                kEveryKind))
        .add("Kinds.htm", "<p>Kinds</p>")
        .add("Shared.js", "// Kinds' script\n")
        .writeZip(machine->work() + "/Kinds.yxp");
    testsupport::SignedPackageBuilder()
        .add("Over.kxi", endtoend::LoomwrightDescription("Over", script, kOver))
        .add("Shared.js", "// Over's script\n")
        .writeZip(machine->work() + "/Over.yxp");
    GiveHerHome(kAnn);
    before = testsupport::TreeSnapshot::take(annFolder());
    GiveHerHome(::geteuid());
    for (const char* name : {"Kinds", "Over"}) {
      const platform::SpawnResult installed =
          machine->run({"install", std::string(name) + ".yxp", "--overwrite", "all"});
      ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    }
    std::string taken;
    for (const auto& item : fs::recursive_directory_iterator(annFolder() + "/en_US/Configuration"))
      if (item.is_regular_file() && !contains(item.path().string(), "/Extensions/"))
        taken += readFile(item.path().string());
    for (const char* gone : kTakenOut) ASSERT_FALSE(contains(taken, gone)) << gone;
    ASSERT_EQ(readFile(annFolder() + "/en_US/" + kScript), "// Over's script\n");
    if (disabled) {
      for (const char* name : {"Over", "Kinds"}) {
        const platform::SpawnResult off = machine->run({"disable", name});
        ASSERT_EQ(off.exitCode, 0) << off.output << off.errorOutput;
      }
    }
  }

  // Root's own copies of the host's files, as the host makes them at its
  // first start.
  void GiveRootTheHostsFiles() const {
    const std::string config =
        rootsHome() +
        "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US/Configuration/";
    for (const auto& entry :
         fs::directory_iterator(std::string(PLEXAR_TESTDATA_DIR) + "/config/host"))
      ASSERT_NO_FATAL_FAILURE(write(config +
                                        endtoend::hostFileFolder(entry.path().filename().string()) +
                                        entry.path().filename().string(),
                                    readFile(entry.path().string())));
    for (const auto& [relative, bytes] : kMoreHostFiles)
      ASSERT_NO_FATAL_FAILURE(write(config + relative, bytes));
  }

  // Every host folder but ann's: the application's, root's and the shared
  // ones, without the program's own data.
  std::vector<testsupport::TreeSnapshot> othersHosts() const {
    const std::string data = std::string(suite::kProgramDataPosix).substr(1);
    return {testsupport::TreeSnapshot::take(appFolder()),
            testsupport::TreeSnapshot::take(rootsHome() + "/Library/Application Support", {data}),
            testsupport::TreeSnapshot::take(machine->posix("Library/Application Support"), {data}),
            testsupport::TreeSnapshot::take(machine->posix("Users/Shared"))};
  }
};

// Root installs both for all users over her copies: each goes as her own
// removal takes it, every host item it took out back in her files and the
// host's script back under both; root's own removal then leaves every host
// folder as before root's install.
TEST_F(EndToEndOtherUsersCopyOfEveryKind, HerCopiesGoAsHerRemovalTakesThemAndRootsGoesAsWell) {
  const struct {
    const char* what;
    bool disabled;
  } cases[] = {{"enabled", false}, {"disabled", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(AnnInstallsBoth(c.disabled));
    ASSERT_NO_FATAL_FAILURE(RootTakesOver());
    ASSERT_NO_FATAL_FAILURE(GiveRootTheHostsFiles());
    const auto rootsBefore = othersHosts();

    for (const char* name : {"Kinds", "Over"}) {
      const platform::SpawnResult installed =
          machine->run({"install", "--force", std::string(name) + ".yxp", "--overwrite", "all"});
      ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
      // Hers alone, Over still stands: its script over the host's, and the
      // item it took out still out, the others back.
      if (!c.disabled && std::string(name) == "Kinds") {
        EXPECT_EQ(readFile(annFolder() + "/en_US/" + kScript), "// Over's script\n");
        const std::string menus = readFile(annsMenus());
        EXPECT_TRUE(contains(menus, "LWMenu_File_RecentSites")) << menus;
        EXPECT_FALSE(contains(menus, "LWMenu_Edit_Find")) << menus;
      }
      // What her other copy now keeps (the host's script, its record, its
      // store copy) is hers.
      if (::geteuid() == 0)
        for (const auto& item : fs::recursive_directory_iterator(annHome())) {
          struct stat st {};
          ASSERT_EQ(::lstat(item.path().c_str(), &st), 0) << item.path();
          EXPECT_EQ(st.st_uid, kAnn) << name << ": " << item.path();
        }
    }
    const auto hers = testsupport::TreeSnapshot::take(annFolder());
    EXPECT_TRUE(testsupport::sameTree(before, hers)) << before.diff(hers);
    EXPECT_FALSE(fs::exists(annsData() + "/Not restored"));
    EXPECT_FALSE(fs::exists(machine->posix(
        "Users/Shared/Library/Application Support/Vesko/Loomwright Marlin A0/en_US")));

    for (const char* name : {"Over", "Kinds"}) {
      const platform::SpawnResult removed = machine->run({"remove", name});
      ASSERT_EQ(removed.exitCode, 0) << removed.output << removed.errorOutput;
    }
    EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
    const auto rootsAfter = othersHosts();
    for (size_t i = 0; i < rootsBefore.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(rootsBefore[i], rootsAfter[i])) << "host folder " << i;
    EXPECT_TRUE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(annFolder())));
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
    // Lines of her own before it.
    std::function<std::string()> hers = {};
  } cases[] = {
      {"a replaced file going back into root's journal folder", 'R',
       [this] { return rootsJournal(); }, "/planted", ""},
      {"a replaced file going back into root's temporary root", 'R',
       [this] { return rootsTemporaryRoot(); }, "/planted", ""},
      {"a file outside her home", 'F', [this] { return rootsHome(); }, "/Documents/notes.txt", ""},
      {"a file outside her home after names of hers, odd, repeated and in other cases", 'F',
       [this] { return rootsHome(); }, "/Documents/notes.txt", "",
       [this] {
         const std::string commands = colon(annFolder() + "/en_US/Commands");
         return "F " + commands + ":100%25 odd.htm\nF " + commands + ":SampleTools.htm\nF " +
                commands + ":SAMPLETOOLS.HTM\nF " + commands + ":SampleTools.htm\n";
       }},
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
      if (c.hers) out << c.hers();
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

// Migration of packages from a host's preferred folder into its store.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/tests/OneHostTest.h"
#include "engine/tests/ScriptedHost.h"
#include "extension/CZorbExtension.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/Logger.h"
#include "package/CZorbPackage.h"
#include "package/CZorbPackageUtility.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/TemporaryRoot.h"
#include "testsupport/CrashProbe.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using enginetest::ScriptedHost;
using testsupport::ScriptedUI;
using Texts = std::vector<std::string>;
const auto Narrow = testsupport::NarrowAscii;

// Builds a minimal description with one file, a.htm, sent to destination. attributes goes into the
// root tag as it stands, so it must start with a space: " plugin-manager-type=\"current-user\""
// gives type="command" plugin-manager-type="current-user".
std::string Description(const std::string& name, const std::string& version,
                        const std::string& attributes, const std::string& destination) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quillory-extension name=\"" + name +
         "\" version=\"" + version + "\" type=\"command\"" + attributes +
         ">\n"
         "  <products><product name=\"Host\" primary=\"true\" /></products>\n"
         "  <files><file source=\"a.htm\" destination=\"" +
         destination +
         "\" /></files>\n"
         "</quillory-extension>\n";
}

// One ScriptedHost with its own preferred, store and extension folders. It is marked as needing
// migration and registered as the engine's product, so each test only packs files into prefs and
// runs a migration.
class Migrate : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Every message box gets a default answer, so a failure report never waits for input;
    // messages() reads the texts back from the recorded calls.
    ui.always(ScriptedUI::Question::MessageBox,
              [](const ScriptedUI::Call&) { return ScriptedUI::Answer{}; });
    for (const char* folder : {"prefs", "store", "hostext"}) sandbox.makeFolder(folder);
    host.m_preferredExtensionFolder = C("prefs");
    host.m_pxStorePath = C("store");
    // Unlike the other two folders, the extensions folder gets a trailing ':' appended, the same
    // form pack gives SetRelativeRoot.
    host.m_extensionsFolder = Text(C("hostext")) + u":";
    host.m_needsMigration = true;
    // The engine gets only a pointer to host. host is a fixture member, so it lives for the whole
    // test.
    EngineAccess::products(engine).push_back(&host);
    // With this count at zero a migration makes no UI call at all, as
    // NothingHappensWithoutMarkedProductsOrAPreferredFolder shows. Each test that wants a
    // migration needs it nonzero.
    EngineAccess::importCount(engine) = 1;
    // $userhomefolder destinations resolve to this sandbox folder. The removal test puts the
    // earlier installer's files under it.
    EngineAccess::systemTokens(engine).SetAt(u"userhomefolder", C("Users/ann") + u":");
    // g_isInSuppressMode is global. It is cleared here and in TearDown so that a test that sets it
    // cannot carry it into the next one.
    g_isInSuppressMode = false;
  }
  void TearDown() override {
    EngineTest::TearDown();
    g_isInSuppressMode = false;
  }

  // Copies the CString's characters into a std::u16string so a u":" can be appended to it.
  static std::u16string Text(const CString& text) { return std::u16string(text.Get()); }

  // A package of the description named after it and one file, at prefs/<file>.
  void pack(const std::string& file, const std::string& version = "1.0",
            const std::string& attributes = "",
            const std::string& destination = "$userhomefolder/Tool") {
    // The package is named after the part before the last dot: "Tool.kxp" gives "Tool". A name
    // with no dot gives npos, and substr then keeps the whole name.
    const std::string base = file.substr(0, file.rfind('.'));
    // The staging folder is under build, which tree() leaves out, so packing never shows in
    // before/after comparisons.
    const std::string folder = "build/" + file;
    sandbox.writeFile(folder + "/" + base + ".kxi",
                      Description(base, version, attributes, destination));
    sandbox.writeFile(folder + "/a.htm", "<p>" + base + "</p>");
    // 1 for .yxp and 2 for anything else. These are the same type numbers the packaging tests pass
    // for the two formats.
    const int type = file.ends_with(".yxp") ? 1 : 2;
    std::unique_ptr<CZorbPackage> packager(CZorbPackageUtility::createPackager(type, nullptr));
    ASSERT_EQ(packager->Create(C("prefs/" + file), 3), 0);
    // With the staging folder as relative root, the entries are stored as Tool.kxi and a.htm
    // rather than under build/Tool.kxp.
    packager->SetRelativeRoot(C(folder) + u":");
    ASSERT_EQ(packager->PackFile(C(folder + "/" + base + ".kxi"), false, false), 0);
    ASSERT_EQ(packager->PackFile(C(folder + "/a.htm"), true, false), 0);
    ASSERT_EQ(packager->PackComplete(), 0);
  }

  // Only the first argument of each MessageBox call is kept. Progress calls are skipped.
  Texts messages() const {
    Texts out;
    for (const ScriptedUI::Call& call : ui.calls())
      if (call.name == "MessageBox") out.push_back(Narrow(CString(call.args[0].c_str())));
    return out;
  }

  // The whole sandbox except tmp and build. Engine temporary files and pack's staging never count
  // as a change.
  testsupport::TreeSnapshot tree() const {
    return testsupport::TreeSnapshot::take(sandbox.root(), {"tmp", "build"});
  }

  testsupport::ScopedStrings strings{{}, {4027}, {4219, 4236}};
  ScriptedHost host{u"Host"};
};

// One package of each format in a single run. The returned count is the number migrated, so two
// here and zero on the rerun.
TEST_F(Migrate, PackagesAreRecordedAndMovedAsideSoASecondRunDoesNothing) {
  pack("Tool.kxp");
  pack("Other.yxp");
  EXPECT_EQ(engine.migrateExtensionsFromProductsPreferredFolders(), 2);
  EXPECT_EQ(messages(), Texts{});
  for (const char* name : {"Tool", "Other"}) {
    SCOPED_TRACE(name);
    const std::string base = name;
    // Maps each name back to the format it was packed in.
    const std::string package = base + (base == "Tool" ? ".kxp" : ".yxp");
    EXPECT_TRUE(sandbox.exists("store/" + package));
    EXPECT_TRUE(sandbox.exists("store/" + base + ".kxi_brio"));
    EXPECT_FALSE(sandbox.exists("prefs/" + package));
    // The original is moved into REMOVED inside the preferred folder rather than deleted. This is
    // why a second run finds nothing to do.
    EXPECT_TRUE(sandbox.exists("prefs/REMOVED/" + package));
    const std::string stored = sandbox.readFile("store/" + base + ".kxi");
    // The stored description is not the packed one: the engine adds a pkgtype to it.
    EXPECT_NE(stored.find("pkgtype"), std::string::npos) << stored;
    // The host's extension folder gets exactly the bytes the store holds.
    EXPECT_EQ(sandbox.readFile("hostext/" + base + ".kxi"), stored);
  }
  // The converted copy carries no configuration changes; both name the tool.
  EXPECT_NE(sandbox.readFile("store/Tool.kxi_brio").find("name=\"Tool\""), std::string::npos);

  // Progress: the count, the start, and the end of each package.
  Texts progress;
  // Every recorded UI call, by name and first argument. There are no message boxes here, so only
  // progress calls remain.
  for (const ScriptedUI::Call& call : ui.calls())
    progress.push_back(call.name + " " + Narrow(CString(call.args.at(0).c_str())));
  // The exact sequence for two packages on a scale of 100. A change in how progress is split
  // between packages shows up here.
  EXPECT_EQ(progress, (Texts{"SetProgressCount 100", "UpdateProgress 1", "UpdateProgress 50",
                             "UpdateProgress 100", "UpdateProgress 100"}));

  const auto before = tree();
  // Nothing is left in prefs but REMOVED, so the rerun counts zero, changes no file and reports
  // nothing.
  EXPECT_EQ(engine.migrateExtensionsFromProductsPreferredFolders(), 0);
  EXPECT_TRUE(testsupport::sameTree(before, tree()));
  EXPECT_EQ(messages(), Texts{});
}

TEST_F(Migrate, OnlyNewerVersionsReplaceWhatTheStoreHolds) {
  // First a 2.0 is migrated, so the store holds the newer version.
  pack("Tool.kxp", "2.0");
  engine.migrateExtensionsFromProductsPreferredFolders();
  ASSERT_TRUE(sandbox.exists("store/Tool.kxi"));
  const std::string newer = sandbox.readFile("store/Tool.kxi");

  // An older package counts as done and changes nothing.
  pack("Tool.kxp", "1.0");
  const auto stored = std::filesystem::last_write_time(sandbox.posix("store/Tool.kxp"));
  // The preferred copy is made an hour newer than the stored one. This keeps the time stamp from
  // ending the check early, so the version comparison decides.
  std::filesystem::last_write_time(sandbox.posix("prefs/Tool.kxp"), stored + std::chrono::hours(1));
  CZorbPlexar::MigrationRun run;
  // The per-host call returns true: an older package counts as handled, not as a failure.
  EXPECT_TRUE(engine.migrateExtensionsFromProductPreferredFolder(run, &host));
  EXPECT_EQ(sandbox.readFile("store/Tool.kxi"), newer);
  // Unlike a migrated package, the older one is not moved into REMOVED.
  EXPECT_TRUE(sandbox.exists("prefs/Tool.kxp"));
  EXPECT_NE(testsupport::CapturedLog().find("existed destinated file"), std::string::npos);

  // A package whose store copy has its time stamp is not even opened.
  sandbox.writeFile("prefs/Junk.kxp", "not a package");
  sandbox.writeFile("store/Junk.kxp", "not a package");
  // The store copy gets the preferred copy's exact time stamp. A true result therefore means the
  // file was passed over unopened.
  std::filesystem::last_write_time(
      sandbox.posix("store/Junk.kxp"),
      std::filesystem::last_write_time(sandbox.posix("prefs/Junk.kxp")));
  EXPECT_TRUE(engine.migrateExtensionFromExtensionFile(run, C("prefs/Junk.kxp"), C("store"),
                                                       C("hostext"), &host));
}

TEST_F(Migrate, FailedPackagesAreRolledBackAndNamedTenAtMost) {
  // Twelve packages that cannot be opened. The zero padding makes bad01 to bad12 sort in number
  // order, so the report's first ten are predictable.
  for (int i = 1; i <= 12; ++i) {
    const std::string name = std::string("bad") + (i < 10 ? "0" : "") + std::to_string(i) + ".kxp";
    sandbox.writeFile("prefs/" + name, "not a package");
  }
  pack("Tool.kxp");
  engine.migrateExtensionsFromProductsPreferredFolders();
  // One message for every failure: ten names, then "...", then the host.
  EXPECT_EQ(messages(),
            Texts{"4219[bad01.kxp, bad02.kxp, bad03.kxp, bad04.kxp, bad05.kxp, bad06.kxp, "
                  "bad07.kxp, bad08.kxp, bad09.kxp, bad10.kxp, ...|Host]"});
  // A valid package in the same folder is still migrated, despite the failures around it.
  EXPECT_TRUE(sandbox.exists("prefs/REMOVED/Tool.kxp"));
  // A failed package stays where it was. The same twelve therefore fail again on the next run
  // below.
  EXPECT_TRUE(sandbox.exists("prefs/bad12.kxp"));

  // Suppress mode: the same failures, told the same (the UI writes the
  // notice on standard error).
  const Texts told = messages();
  g_isInSuppressMode = true;
  engine.migrateExtensionsFromProductsPreferredFolders();
  g_isInSuppressMode = false;
  // messages() accumulates over both runs, so the suppressed run must add exactly one message, the
  // same as the last one of the first run.
  ASSERT_EQ(messages().size(), told.size() + 1);
  EXPECT_EQ(messages().back(), told.back());
}

TEST_F(Migrate, AFailedCopyOfThePackageUndoesWhatWasCopiedForIt) {
  pack("Tool.kxp");
  sandbox.writeFile("hostext/Tool.kxi", "the host's older description");
  // The snapshot includes the host's older description, so restoring it is part of the check.
  const auto before = tree();
  {
    platform::FaultInjectingFileSystem fs;
    // The override lasts only to the closing brace, so the checks below read the real file system.
    platform::FileSystemOverride use(fs);
    // Only the copy of the package into the store fails. By then the description may already have
    // been written to the store and the host folder, and that is what must be undone.
    fs.failPath("store/Tool.kxp", EIO);
    engine.migrateExtensionsFromProductsPreferredFolders();
  }
  EXPECT_EQ(messages(), Texts{"4219[Tool.kxp|Host]"});
  EXPECT_TRUE(testsupport::sameTree(before, tree()));
  // The host's older description comes back byte for byte, not just as some file at that path.
  EXPECT_EQ(sandbox.readFile("hostext/Tool.kxi"), "the host's older description");
}

// The process ends at each mutating file call of a migration: the next
// start leaves the package's migration undone or whole.
TEST_F(Migrate, ACrashAtAnyCallIsPutRightByTheNextStart) {
  sandbox.writeFile("hostext/Tool.kxi", "the host's older description");
  std::vector<std::string> said;
  testsupport::CrashProbe::Case c;
  // Packed once: every run starts from the same bytes.
  pack("Tool.kxp");
  // The bytes are read once. Every probe run writes the same package, so a difference between runs
  // comes only from where the process ended.
  const std::string package = sandbox.readFile("prefs/Tool.kxp");
  // Runs before each crash point: the three folders are rebuilt exactly as in the first run.
  c.prepare = [&] {
    for (const char* folder : {"prefs", "store", "hostext"}) {
      std::filesystem::remove_all(sandbox.posix(folder));
      sandbox.makeFolder(folder);
    }
    sandbox.writeFile("prefs/Tool.kxp", package);
    sandbox.writeFile("hostext/Tool.kxi", "the host's older description");
  };
  // A run counts as finished only when exactly one package was migrated.
  c.run = [&] { return engine.migrateExtensionsFromProductsPreferredFolders() == 1; };
  // The program's start: the recovery, then the sweep of the temporary
  // root.
  c.recover = [&] {
    (void)CZorbOperationJournal::RecoverInterrupted(
        [&said](const std::string& line) { said.push_back(line); });
    (void)CZorbOperationJournal::SweepTemporaryRoot();
  };
  // The journal folder is listed with the three migration folders.
  c.roots = {sandbox.posix("prefs"), sandbox.posix("store"), sandbox.posix("hostext"),
             CZorbOperationJournal::Folder()};
  c.world = sandbox.root();
  c.temporaryRoot = sandbox.temporaryRoot();
  const testsupport::CrashProbe::Result result = testsupport::CrashProbe::run(c);
  EXPECT_TRUE(result.ok()) << result.report();
  // Both endings have to occur: more than three crash points left the migration undone, and at
  // least one left it whole.
  EXPECT_GT(result.endedBefore, 3) << result.report();
  EXPECT_GT(result.endedAfter, 0) << result.report();
  // The recovery reported something at least once, so an interrupted migration did leave a journal
  // for it to act on.
  EXPECT_FALSE(said.empty());
}

// A cancel (a signal) while the second of three packages is migrated puts
// that package back, leaves the first migrated and starts no third.
TEST_F(Migrate, ACancelPutsBackOnlyThePackageThatRunsAndStartsNoOther) {
  for (const char* name : {"A.kxp", "B.kxp", "C.kxp"}) pack(name);
  // Only the three packages remain; the staging folders are gone before the migration starts.
  std::filesystem::remove_all(sandbox.posix("build"));
  std::string work;
  // The temporary root's work folder. It must be empty once the cancelled run is over.
  ASSERT_EQ(platform::TemporaryRoot::workFolder(work), platform::noErr);
  int migrated = 0;
  {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    // Once B's first change of the store is made; the calls themselves pass.
    platform::FaultInjectingFileSystem::Rule rule;
    // Matches any store file named B with any extension. The first such call is B's first change
    // of the store, and it comes after A is fully migrated.
    rule.pathContains = "/store/B.";
    // The rule only raises the cancel flag before the call. The call itself goes through, so what
    // is put back is real work rather than a failed write.
    rule.before = [](int) { CZorbInstallTransaction::RequestCancel(); };
    fs.addRule(rule);
    migrated = engine.migrateExtensionsFromProductsPreferredFolders();
  }
  // The flag is read and cleared before any ASSERT. A failing assertion then still cannot leave
  // the flag set for later tests.
  const bool cancelled = CZorbInstallTransaction::CancelRequested();
  CZorbInstallTransaction::ClearCancel();
  ASSERT_TRUE(cancelled) << "B never reached the store";
  EXPECT_EQ(migrated, 1);
  // A cancel is no failure of a package's: nothing is reported as not
  // migrated.
  EXPECT_EQ(messages(), Texts{});
  // Store and host folder hold only A's files. B's partial copy was taken back, and C was never
  // started.
  EXPECT_EQ(sandbox.list("store"), (Texts{"A.kxi", "A.kxi_brio", "A.kxp"}));
  EXPECT_EQ(sandbox.list("hostext"), Texts{"A.kxi"});
  // B is back in the preferred folder and C never left it. Only A was moved to REMOVED.
  EXPECT_EQ(sandbox.list("prefs"), (Texts{"B.kxp", "C.kxp", "REMOVED"}));
  EXPECT_EQ(sandbox.list("prefs/REMOVED"), Texts{"A.kxp"});
  EXPECT_TRUE(std::filesystem::is_empty(CZorbOperationJournal::Folder()));
  EXPECT_TRUE(std::filesystem::is_empty(work)) << work;
}

TEST_F(Migrate, APlugInListThatCannotBeUpdatedTakesThePathFileBackToo) {
  // The extra attribute makes the description ask for the host's plug-in list to be updated on
  // migration.
  pack("Tool.kxp", "1.0", " plugin-manager-type=\"current-user\"");
  host.m_showInstalledFiles = true;
  // A folder where the host's plug-in list should be: it cannot be saved.
  sandbox.makeFolder("hostext/PlugIns.txt");
  host.m_pluginConfigFile = C("hostext/PlugIns.txt");
  const auto before = tree();
  engine.migrateExtensionsFromProductsPreferredFolders();
  EXPECT_EQ(messages(), Texts{"4219[Tool.kxp|Host]"});
  // The whole tree matches the snapshot, so the path file written for the migration was removed
  // along with everything else.
  EXPECT_TRUE(testsupport::sameTree(before, tree()));
}

// A file the description keeps in the extension's own store folder comes
// from the package being migrated.
TEST_F(Migrate, AFileForTheExtensionsStoreIsTakenFromTheUnpackedPackage) {
  // The file's destination is the extension's own store folder rather than a user folder.
  pack("Tool.kxp", "1.0", "", "$ExtensionSpecificPXStore");
  EXPECT_EQ(engine.migrateExtensionsFromProductsPreferredFolders(), 1);
  EXPECT_EQ(messages(), Texts{});
  Texts kept;
  // The store may give the file a different path or suffix, so every file whose name starts with
  // a.htm is collected. Exactly one must exist, with the packed contents.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.posix("store")))
    if (entry.path().filename().string().starts_with("a.htm"))
      kept.push_back(
          sandbox.readFile(std::filesystem::relative(entry.path(), sandbox.root()).string()));
  EXPECT_EQ(kept, Texts{"<p>Tool</p>"});
}

TEST_F(Migrate, NothingHappensWithoutMarkedProductsOrAPreferredFolder) {
  pack("Tool.kxp");
  // With the count at zero, not even progress is shown.
  EngineAccess::importCount(engine) = 0;
  engine.migrateExtensionsFromProductsPreferredFolders();
  EXPECT_TRUE(ui.calls().empty());
  EngineAccess::importCount(engine) = 1;
  // A host not marked as needing migration is skipped, even though its preferred folder holds a
  // package.
  host.m_needsMigration = false;
  engine.migrateExtensionsFromProductsPreferredFolders();
  EXPECT_FALSE(sandbox.exists("store/Tool.kxi"));
  host.m_preferredExtensionFolder.Empty();
  CZorbPlexar::MigrationRun run;
  // With no preferred folder the per-host call returns false, unlike the true of a handled or
  // skipped package.
  EXPECT_FALSE(engine.migrateExtensionsFromProductPreferredFolder(run, &host));
}

// A migrated extension has no install record: an earlier installer placed
// its files. Its removal takes only files with the kept package's bytes;
// a file of that name the person rewrote, and the folders around it, stay.
TEST_F(Migrate, AMigratedExtensionsRemovalTakesOnlyThePackagesOwnBytes) {
  // Runs twice with fresh folders: once with the installed file as packed, once with it rewritten.
  for (const bool rewritten : {false, true}) {
    SCOPED_TRACE(rewritten ? "rewritten by the person" : "as the package has it");
    for (const char* folder : {"store", "hostext", "prefs", "Users/ann/Tool"}) {
      std::filesystem::remove_all(sandbox.posix(folder));
      sandbox.makeFolder(folder);
    }
    pack("Tool.yxp");
    // What the earlier installer left, and a file of the person's beside it.
    sandbox.writeFile("Users/ann/Tool/a.htm", rewritten ? "<p>mine</p>" : "<p>Tool</p>");
    sandbox.writeFile("Users/ann/Tool/notes.txt", "the person's");
    ASSERT_EQ(engine.migrateExtensionsFromProductsPreferredFolders(), 1);
    // After migration no name in the store contains ".kxi_written".
    for (const std::string& name : sandbox.list("store"))
      EXPECT_EQ(name.find(".kxi_written"), std::string::npos) << name;

    CZorbExtension migrated;
    // The extension to uninstall is loaded from the description the migration wrote to the host
    // folder.
    ASSERT_EQ(migrated.Load(C("hostext/Tool.kxi"), nullptr), 0);
    migrated.SetEnabled(true);
    int restart = 0;
    // A quiet removal with no progress, host refresh or host notice. On failure the shown messages
    // are printed.
    ASSERT_EQ(engine.UninstallExtension(&host, &migrated,
                                        UninstallRequest{.refreshHost = false,
                                                         .quiet = true,
                                                         .restartNeeded = &restart,
                                                         .showProgress = false,
                                                         .notifyHost = false}),
              0)
        << testing::PrintToString(messages());
    // a.htm goes only when it still has the package's bytes. The rewritten copy stays, as does
    // notes.txt beside it.
    EXPECT_EQ(sandbox.exists("Users/ann/Tool/a.htm"), rewritten);
    EXPECT_EQ(sandbox.readFile("Users/ann/Tool/notes.txt"), "the person's");
    EXPECT_FALSE(sandbox.exists("hostext/Tool.kxi"));
    // The kept package leaves the store along with the host's description.
    EXPECT_FALSE(sandbox.exists("store/Tool.yxp"));
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

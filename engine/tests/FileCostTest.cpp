// What an install, a disable and a removal cost per file, counted rather
// than timed: the file calls through the file system seam and the questions
// whether the host runs. A package of many files in one folder must cost no
// more per file than a small one, and the host is asked once per operation.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/CZorbPlexar.h"
#include "engine/InstallRecordIndex.h"
#include "engine/InstallRecordMemo.h"
#include "engine/tests/OneHostTest.h"
#include "engine/tests/ScriptedHost.h"
#include "extension/CZorbExtension.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/StringUtil.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileSystem.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/StepFiles.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using testsupport::ScriptedUI;

int g_pings = 0;
int g_mappings = 0;

std::string CountingPinger(const char*, const char*, int32_t) {
  ++g_pings;
  return std::string();
}

// A host that finds out whether it runs by a ping, as the real hosts do, and
// asks it again for every path it is to delete.
class PingedHost : public enginetest::ScriptedHost {
 public:
  PingedHost() : ScriptedHost(u"Lumen 11") { m_arborName = u"lumen-11.0"; }
  bool IsRunning() const override { return CZorbProduct::IsRunning(); }
  bool CanDelete(const char16_t*) const override { return !IsRunning(); }
  void MapTokens(const CString& first, const CString& second, TokenMap& out) const override {
    ++g_mappings;
    ScriptedHost::MapTokens(first, second, out);
  }
};

class FileCost : public enginetest::OneHostTest {
 protected:
  void SetUp() override {
    OneHostTest::SetUp();
    AnswerYesToATrustedTool();
    CZorbProduct::SetPinger(&CountingPinger);
  }
  void TearDown() override {
    CZorbProduct::SetPinger(nullptr);
    OneHostTest::TearDown();
  }

  // A package of count files in one folder, every one a file entry.
  CString MakePackage(int count) {
    const std::string build = "build" + std::to_string(count);
    std::string files;
    for (int i = 0; i < count; ++i) {
      const std::string name = "many/f" + std::to_string(i) + ".js";
      sandbox.writeFile(build + "/" + name, "file " + std::to_string(i));
      files += "\t\t<file source=\"" + name + "\" destination=\"$hostcommands/Many\" />\n";
    }
    sandbox.writeFile(build + "/Tool.kxi",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\">\n"
                      "\t<author name=\"Vesko\" />\n\t<products>\n"
                      "\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n"
                      "\t</products>\n\t<files>\n" +
                          files + "\t</files>\n</quillory-extension>\n");
    sandbox.makeFolder("pkg");
    const CString package = C("pkg/Tool" + std::to_string(count) + ".yxp");
    EXPECT_TRUE(CZorbOS::PackZipFile(package, C(build)));
    return package;
  }

  CZorbExtension* Install(const CString& package) {
    CZorbProduct* slot = &pinged;
    return engine.InstallExtension(
        InstallRequest{.products = &slot, .path = package, .showProgress = false});
  }

  void UseThePingedHost() {
    ResetHost();
    EngineAccess::products(engine).clear();
    pinged.m_installFolder = host.m_installFolder;
    pinged.m_extensionsFolder = host.m_extensionsFolder;
    pinged.m_pxStorePath = host.m_pxStorePath;
    // A token of the host's own, as real hosts map theirs.
    pinged.m_tokens.SetAt(u"hostcommands", ToU16(C("Host/Commands")));
    EngineAccess::products(engine).push_back(&pinged);
  }

  // Installs a package of count files, disables it, puts its files back
  // (from a backup, say) and enables it again over them, each one asked
  // about and kept as a file of the host's, then removes it; the paths the
  // enable compared with the records.
  uint64_t EnableOverFilesComparisons(int count) {
    const CString package = MakePackage(count);
    UseThePingedHost();
    const testsupport::TreeSnapshot before = testsupport::TreeSnapshot::take(sandbox.posix("Host"));
    CZorbExtension* installed = Install(package);
    EXPECT_NE(installed, nullptr);
    if (installed == nullptr) return 0;
    const std::string files = sandbox.posix("Host/Commands/Many");
    const std::string aside = sandbox.posix("work/aside" + std::to_string(count));
    std::filesystem::copy(files, aside, std::filesystem::copy_options::recursive);
    EXPECT_EQ(engine.DisableExtension(&pinged, installed), 0);
    std::filesystem::copy(aside, files, std::filesystem::copy_options::recursive);
    sandbox.writeFile("Host/Commands/Many/f1.js", "changed by the person");
    const uint64_t start = InstallRecordIndex::Comparisons();
    EXPECT_EQ(engine.EnableExtension(&pinged, installed), OperationResult::kDone);
    const uint64_t compared = InstallRecordIndex::Comparisons() - start;
    EXPECT_EQ(sandbox.readFile("Host/Commands/Many/f1.js"), "file 1");
    int restart = 0;
    EXPECT_EQ(
        engine.UninstallExtension(&pinged, installed, UninstallRequest{.restartNeeded = &restart}),
        0);
    // What the enable found in place was not the extension's as its record
    // stood: the removal gives it back as the person left it.
    EXPECT_EQ(sandbox.readFile("Host/Commands/Many/f1.js"), "changed by the person");
    EXPECT_EQ(sandbox.readFile("Host/Commands/Many/f0.js"), "file 0");
    std::filesystem::remove_all(files);
    EXPECT_TRUE(
        testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("Host"))));
    return compared;
  }

  struct Cost {
    int installCalls = 0;
    uint64_t installKindLookups = 0;
    int installListings = 0;
    int installPings = 0;
    int enablePings = 0;
    int disableCalls = 0;
    int disableListings = 0;
    int disablePings = 0;
    int removeCalls = 0;
    int removeListings = 0;
    int removePings = 0;
    int installMappings = 0;
    int disableMappings = 0;
    int removeMappings = 0;
    uint64_t disableRecordReads = 0;
    // The descriptions (name.kxi) the disable opened for reading, their
    // sidecars aside.
    std::vector<std::string> disableDescriptionOpens;
    uint64_t removeRecordReads = 0;
  };

  // Installs and removes a package of count files with the host in place of
  // the scripted one, counting what each operation asks of the file system.
  Cost Measure(int count) {
    const CString package = MakePackage(count);
    UseThePingedHost();
    const testsupport::TreeSnapshot before = testsupport::TreeSnapshot::take(sandbox.posix("Host"));
    Cost cost;
    CZorbExtension* installed = nullptr;
    g_pings = 0;
    g_mappings = 0;
    const uint64_t kindsBefore = stepfiles::KindLookups();
    {
      platform::FaultInjectingFileSystem counting;
      platform::FileSystemOverride use(counting);
      installed = Install(package);
      cost.installKindLookups = stepfiles::KindLookups() - kindsBefore;
      cost.installCalls = counting.callCount();
      cost.installListings = counting.callCount(platform::kFsList);
    }
    cost.installPings = g_pings;
    cost.installMappings = g_mappings;
    EXPECT_NE(installed, nullptr);
    if (installed == nullptr) return cost;
    EXPECT_TRUE(sandbox.exists("Host/Commands/Many/f0.js"));
    g_pings = 0;
    g_mappings = 0;
    const uint64_t beforeDisable = InstallRecordMemo::Parsed();
    {
      platform::FaultInjectingFileSystem counting;
      platform::FileSystemOverride use(counting);
      EXPECT_EQ(engine.DisableExtension(&pinged, installed), 0);
      cost.disableCalls = counting.callCount();
      cost.disableListings = counting.callCount(platform::kFsList);
      for (const platform::FaultInjectingFileSystem::Call& call : counting.calls())
        if (const std::string name = call.path.substr(call.path.rfind('/') + 1);
            call.op == platform::kFsOpenRead && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".kxi") == 0 && name.compare(0, 2, "._") != 0)
          cost.disableDescriptionOpens.push_back(call.path);
    }
    cost.disableRecordReads = InstallRecordMemo::Parsed() - beforeDisable;
    cost.disablePings = g_pings;
    cost.disableMappings = g_mappings;
    EXPECT_FALSE(sandbox.exists("Host/Commands/Many/f0.js"));
    g_pings = 0;
    EXPECT_EQ(engine.EnableExtension(&pinged, installed), OperationResult::kDone);
    cost.enablePings = g_pings;
    EXPECT_TRUE(sandbox.exists("Host/Commands/Many/f0.js"));
    g_pings = 0;
    g_mappings = 0;
    const uint64_t beforeRemove = InstallRecordMemo::Parsed();
    {
      platform::FaultInjectingFileSystem counting;
      platform::FileSystemOverride use(counting);
      int restart = 0;
      EXPECT_EQ(engine.UninstallExtension(&pinged, installed,
                                          UninstallRequest{.restartNeeded = &restart}),
                0);
      cost.removeCalls = counting.callCount();
      cost.removeListings = counting.callCount(platform::kFsList);
    }
    cost.removeRecordReads = InstallRecordMemo::Parsed() - beforeRemove;
    cost.removePings = g_pings;
    cost.removeMappings = g_mappings;
    EXPECT_TRUE(
        testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("Host"))));
    return cost;
  }

  PingedHost pinged;
  enginetest::OperationStrings strings;
};

TEST_F(FileCost, ManyFilesInOneFolderCostNoMorePerFileThanFew) {
  const Cost few = Measure(30);
  const Cost many = Measure(120);
  // Whatever a file costs, four times the files cost four times as much
  // (with room for the fixed part of an operation), and the folders are not
  // listed again for each file.
  EXPECT_LE(many.installCalls, 4 * few.installCalls + 60)
      << few.installCalls << " calls for 30 files, " << many.installCalls << " for 120";
  EXPECT_LE(many.removeCalls, 4 * few.removeCalls + 60)
      << few.removeCalls << " calls for 30 files, " << many.removeCalls << " for 120";
  EXPECT_LE(many.disableCalls, 4 * few.disableCalls + 60)
      << few.disableCalls << " calls for 30 files, " << many.disableCalls << " for 120";
  EXPECT_LE(many.installListings, few.installListings + 5);
  EXPECT_LE(many.disableListings, few.disableListings + 5);
  EXPECT_LE(many.removeListings, few.removeListings + 5);
  // The seam calls of a removal or a disable per file: the journal line and
  // its sync, the look for a sidecar, the rename aside and the unlink of
  // what was moved aside; a copy of every file, or a second look for its
  // sidecar, would be more.
  EXPECT_LE(many.removeCalls, 120 * 5 + 60) << many.removeCalls << " calls for 120 files";
  EXPECT_LE(many.disableCalls, 120 * 5 + 60) << many.disableCalls << " calls for 120 files";
  // An installed file's seam calls, the operation's own ones aside: the
  // check of what the unpacking wrote and its mode, the journal line and
  // its sync, the rename from the unpacked package into place; its owner
  // and mode are set only where they differ from its folder's. A copy of
  // every file, or an owner and a mode set again, would be more.
  EXPECT_LE(many.installCalls - few.installCalls, 90 * 5)
      << few.installCalls << " calls for 30 files, " << many.installCalls << " for 120";
}

TEST_F(FileCost, EachOperationAsksAtMostOnceWhetherTheHostRuns) {
  const Cost cost = Measure(20);
  EXPECT_LE(cost.installPings, 1) << "pinged " << cost.installPings << " times for 20 files";
  EXPECT_LE(cost.enablePings, 1) << "pinged " << cost.enablePings << " times for 20 files";
  EXPECT_EQ(cost.removePings, 1) << "pinged " << cost.removePings << " times for 20 files";
  EXPECT_EQ(cost.disablePings, 1) << "pinged " << cost.disablePings << " times for 20 files";
}

// The files of one folder share the folder's destination: the host maps
// its tokens once for them, not once a file.
TEST_F(FileCost, TheHostMapsTheTokensOfAFoldersFilesOnce) {
  const Cost few = Measure(30);
  const Cost many = Measure(120);
  EXPECT_GT(few.installMappings, 0);
  EXPECT_EQ(many.installMappings, few.installMappings);
  EXPECT_EQ(many.disableMappings, few.disableMappings);
  EXPECT_EQ(many.removeMappings, few.removeMappings);
}

// A disable reads the extension's install record once, for its check of
// edited files, its chosen folders and its files alike, and so does a
// removal: a line per file each time.
TEST_F(FileCost, ADisableOrARemovalReadsTheInstallRecordOnce) {
  const Cost cost = Measure(20);
  EXPECT_EQ(cost.disableRecordReads, 1u);
  EXPECT_EQ(cost.removeRecordReads, 1u);
}

// A disable checks and takes out the files of the description as it was
// loaded: read again, a large one would cost as much as the check.
TEST_F(FileCost, ADisableReadsNoDescriptionAgain) {
  const Cost cost = Measure(20);
  EXPECT_TRUE(cost.disableDescriptionOpens.empty())
      << "read " << ::testing::PrintToString(cost.disableDescriptionOpens);
}

// An install looks at each file of its unpacked package once, and at its
// destination for the check, for a host's file to keep and for the copy;
// a move into a folder that stands looks for no folder: four looks a
// file, and a fifth would show here.
TEST_F(FileCost, AnInstallLooksAtEachOfItsPackagesFilesOnce) {
  const Cost few = Measure(30);
  const Cost many = Measure(120);
  EXPECT_LE(many.installKindLookups - few.installKindLookups, 90u * 4)
      << few.installKindLookups << " lookups for 30 files, " << many.installKindLookups
      << " for 120";
}

// An enable over files in place looks each of them up in the install's
// record and in what it keeps of the host's rather than searching them:
// four times the files, four times the paths compared (a search, sixteen
// times as many).
TEST_F(FileCost, AnEnableOverFilesInPlaceLooksEachUpInTheRecord) {
  const uint64_t few = EnableOverFilesComparisons(30);
  const uint64_t many = EnableOverFilesComparisons(120);
  EXPECT_GT(few, 0u);
  EXPECT_LE(many, 4 * few + 60) << few << " paths compared for 30 files, " << many << " for 120";
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

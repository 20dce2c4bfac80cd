// Package creation: what goes into the package, what the person is told,
// and that the author's description and folders come out of every run as
// they went in.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/tests/OneHostTest.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "package/CZorbKxpPackage.h"
#include "package/CZorbPackageUtility.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/CrashProbe.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::ScriptedUI;
using Texts = std::vector<std::string>;
const auto Narrow = testsupport::NarrowAscii;

// The comment and the extra spaces in the root tag make any rewrite of the description visible in
// a byte-for-byte comparison.
constexpr char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- the author's own layout, which packing must not change -->\n"
    "<quillory-extension   name=\"Tool\" version=\"1.0\" type=\"command\">\n"
    "  <products><product name=\"Lumen\" primary=\"true\" version=\"11\" /></products>\n"
    "  <files>\n"
    "    <file source=\"a.htm\" destination=\"$userhomefolder/Tool\" />\n"
    "    <file source=\"lib/b.js\" destination=\"$userhomefolder/Tool/lib\" />\n"
    "  </files>\n"
    "</quillory-extension>\n";

class Package : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    // The zip tools as the build lays them out.
    EngineTest::SetUp();
    // Every message box gets a default answer, so error reports never wait.
    ui.always(ScriptedUI::Question::MessageBox,
              [](const ScriptedUI::Call&) { return ScriptedUI::Answer{}; });
    sandbox.writeFile("src/Tool.kxi", kDescription);
    sandbox.writeFile("src/a.htm", "<p>a</p>");
    sandbox.writeFile("src/lib/b.js", "var b = 1;");
    sandbox.makeFolder("out");
  }
  void TearDown() override { EngineTest::TearDown(); }

  // The default output name, out/Tool.pkg, names neither format. The failure cases check that
  // nothing is left there.
  OperationResult create(int type, const std::string& out = "out/Tool.pkg", bool quiet = false) {
    return engine.CreatePackage(PackageRequest{
        .description = C("src/Tool.kxi"), .package = C(out), .packageType = type, .quiet = quiet});
  }

  // The texts of the messages shown, and whether each was an error.
  Texts messages() const {
    Texts out;
    const std::vector<ScriptedUI::Call> calls = ui.calls();
    // Starts at m_mark, so a test sees only the messages shown since its last mark().
    for (size_t i = m_mark; i < calls.size(); ++i)
      if (const ScriptedUI::Call& call = calls[i]; call.name == "MessageBox")
        out.push_back(Narrow(CString(call.args[0].c_str())) + (call.args[2] == u"1" ? "!" : ""));
    return out;
  }

  // Later messages() leave out the calls so far.
  void mark() { m_mark = ui.calls().size(); }

  // The package unpacked by the engine, as relative names to contents.
  std::map<std::string, std::string> unpacked(const std::string& package) {
    sandbox.makeFolder("check");
    int type = 0;
    // The engine's own unpacker is used, and it fills in the type it found.
    EXPECT_TRUE(engine.UnpackFile(C(package), C("check"), type));
    std::map<std::string, std::string> files;
    const auto tree = testsupport::TreeSnapshot::take(sandbox.posix("check"));
    for (const auto& [path, item] : tree.items())
      files[path] = item.kind == 'f' ? sandbox.readFile("check/" + path) : "/";
    (void)CZorbOS::DeleteDirectoryWithoutRollback(C("check"), true);
    return files;
  }

  testsupport::ScopedStrings strings{
      {4031, 4039, 4042, 4052, 4053, 4057, 4061, 4063, 4098, 4139, 4151},
      {4024, 4036, 4046, 4051, 4190, 4217, 4229, 4440, 4240, 4486, 4492, 4493, 4494, 4495, 4497},
      {4236, 4242, 4243, 4496, 4498, 4499}};
  // Index into ui.calls() where messages() starts.
  size_t m_mark = 0;
};

TEST_F(Package, BothFormatsCarryTheDescriptionAndItsFilesAndLeaveTheSourcesAsTheyWere) {
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("src"));
  for (int type : {CZorbPlexar::kPackageKxp, CZorbPlexar::kPackageYxp}) {
    SCOPED_TRACE(type);
    const std::string out = type == CZorbPlexar::kPackageKxp ? "out/Tool.kxp" : "out/Tool.yxp";
    ASSERT_EQ(create(type, out), OperationResult::kDone) << testing::PrintToString(messages());
    const auto files = unpacked(out);
    EXPECT_EQ(files.at("a.htm"), "<p>a</p>");
    EXPECT_EQ(files.at("lib/b.js"), "var b = 1;");
    // The package holds the description as the engine writes it.
    ASSERT_EQ(files.count("Tool.kxi"), 1u);
    EXPECT_NE(files.at("Tool.kxi").find("name=\"Tool\""), std::string::npos);
    // The author's copy is still exactly as written, comment and spacing included.
    EXPECT_EQ(sandbox.readFile("src/Tool.kxi"), kDescription);
    EXPECT_TRUE(
        testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("src"))));
  }
  // One 4042 per format. Neither has "!", since both runs succeeded.
  EXPECT_EQ(messages(), (Texts{"4042", "4042"}));
  // Progress: title, count, the description and each file.
  Texts progress;
  for (const ScriptedUI::Call& call : ui.calls())
    if (call.name != "MessageBox") progress.push_back(call.name);
  EXPECT_EQ(progress.front(), "ShowProgress");
  EXPECT_EQ(progress.back(), "HideProgress");
}

// A source the description spells otherwise than the disk (in case) is
// found as every look-up finds it, and packed under the description's name.
TEST_F(Package, ASourceSpelledOtherwiseOnDiskIsPackedUnderTheDescriptionsName) {
  std::string description = kDescription;
  // Replaces the source attribute only: the destinations do not contain "lib/b.js". The file on
  // disk stays lib/b.js.
  description.replace(description.find("lib/b.js"), 8, "LIB/B.js");
  sandbox.writeFile("src/Tool.kxi", description);
  for (int type : {CZorbPlexar::kPackageKxp, CZorbPlexar::kPackageYxp}) {
    SCOPED_TRACE(type);
    const std::string out = type == CZorbPlexar::kPackageKxp ? "out/Tool.kxp" : "out/Tool.yxp";
    ASSERT_EQ(create(type, out), OperationResult::kDone) << testing::PrintToString(messages());
    // The entry is stored under the description's spelling, not the disk's.
    EXPECT_EQ(unpacked(out).at("LIB/B.js"), "var b = 1;");
  }
}

TEST_F(Package, AYxpStartsWithItsMimetypeStoredAndUnpacksAsBefore) {
  ASSERT_EQ(create(CZorbPlexar::kPackageYxp, "out/Tool.yxp"), OperationResult::kDone)
      << testing::PrintToString(messages());
  const std::string bytes = sandbox.readFile("out/Tool.yxp");
  // The first local header: its method (stored), name and data.
  ASSERT_GT(bytes.size(), 64u);
  // The four signature bytes of a ZIP local file header. Byte 8 and byte 9 hold the compression
  // method, and 0 means stored.
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(bytes[8], 0);
  EXPECT_EQ(bytes[9], 0);
  // Little-endian 16-bit file name length at offset 26, followed by the extra field length at
  // offset 28.
  const size_t nameLength =
      static_cast<unsigned char>(bytes[26]) | static_cast<unsigned char>(bytes[27]) << 8;
  const size_t extraLength =
      static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8;
  // The name begins at offset 30, straight after the fixed header.
  EXPECT_EQ(bytes.substr(30, nameLength), "mimetype");
  // Data begins after the name and the extra field. 25 is the length of the expected mimetype
  // text, and it is stored uncompressed.
  EXPECT_EQ(bytes.substr(30 + nameLength + extraLength, 25), "application/vnd.vesko.yxp");
  const auto files = unpacked("out/Tool.yxp");
  EXPECT_EQ(files.at("a.htm"), "<p>a</p>");
  EXPECT_EQ(files.at("lib/b.js"), "var b = 1;");
  EXPECT_EQ(files.count("Tool.kxi"), 1u);
}

TEST_F(Package, FailedChecksNameWhatIsMissingAndBuildNothing) {
  struct Case {
    const char* name;
    std::string description;
    int type;
    Texts shown;
  };
  // Each case gives a description, a type number and the exact messages expected. Every one ends
  // in the same error-marked text.
  const Case cases[] = {
      {"nothing given",
       "<quillory-extension type=\"command\"><files/></quillory-extension>",
       2,
       {"4051[4052, 4053, 4057] 4039!"}},
      {"a version that is no number",
       "<quillory-extension name=\"T\" version=\"1..2\"><products><product name=\"L\" />"
       "</products><files/></quillory-extension>",
       2,
       {"4486[\"1..2\"] 4039!"}},
      {"unknown type", kDescription, 3, {"4039!"}},
      {"malformed tag",
       "<quillory-extension name=\"T\" version=\"1\">\n<products / >\n",
       2,
       {"4063 4039!"}},
      {"climbing source",
       "<quillory-extension name=\"T\" version=\"1\"><products><product name=\"L\" /></products>"
       "<files><file source=\"../x\" destination=\"$a\"/></files></quillory-extension>",
       1,
       {"4151 4039!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mark();
    sandbox.writeFile("src/Tool.kxi", c.description);
    // No package is built: neither out/Tool.pkg nor any change to the source description.
    EXPECT_EQ(create(c.type), OperationResult::kNotPackaged);
    EXPECT_EQ(messages(), c.shown);
    EXPECT_FALSE(sandbox.exists("out/Tool.pkg"));
    EXPECT_EQ(sandbox.readFile("src/Tool.kxi"), c.description);
  }
  EXPECT_NE(testsupport::CapturedLog().find("createPackage(): unknown file type."),
            std::string::npos);

  mark();
  // A description path that does not exist, with no progress shown. The message names the full
  // path.
  EXPECT_EQ(engine.CreatePackage(PackageRequest{.description = C("src/None.kxi"),
                                                .package = C("out/T.kxp"),
                                                .packageType = 2,
                                                .showProgress = false}),
            OperationResult::kNotPackaged);
  EXPECT_EQ(messages(), Texts{"4024[" + sandbox.posix("src/None.kxi") + "] 4039!"});

  // A missing file of the list stops the packing of either kind, its
  // folder there or gone too; quiet runs say nothing.
  sandbox.writeFile("src/Tool.kxi", kDescription);
  struct Missing {
    int type;
    const char* out;
    const char* gone;
  };
  // b.js is missing both alone and with its whole folder gone, in both formats. The message names
  // the file either way.
  for (const Missing& c :
       {Missing{2, "out/Tool.kxp", "src/lib/b.js"}, Missing{1, "out/Tool.yxp", "src/lib/b.js"},
        Missing{2, "out/Tool.kxp", "src/lib"}, Missing{1, "out/Tool.yxp", "src/lib"}}) {
    SCOPED_TRACE(std::string(c.out) + " without " + c.gone);
    // b.js is rewritten before each case, so only the current case's item is missing.
    sandbox.writeFile("src/lib/b.js", "var b = 1;");
    std::filesystem::remove_all(sandbox.posix(c.gone));
    mark();
    EXPECT_EQ(create(c.type, c.out), OperationResult::kNotPackaged);
    EXPECT_EQ(messages(), Texts{"4024[" + sandbox.posix("src/lib/b.js") + "] 4039!"});
    // Its progress does not end full: hiding it would show 100%.
    bool shown = false;
    // The progress is shown but never hidden, so it does not appear to finish.
    for (size_t i = m_mark; i < ui.calls().size(); ++i) {
      shown = shown || ui.calls()[i].name == "ShowProgress";
      EXPECT_NE(ui.calls()[i].name, "HideProgress");
    }
    EXPECT_TRUE(shown);
    mark();
    // The quiet run fails the same way but shows nothing.
    EXPECT_EQ(create(c.type, c.out, true), OperationResult::kNotPackaged);
    EXPECT_EQ(messages(), Texts{});
    EXPECT_FALSE(sandbox.exists(c.out));
    EXPECT_EQ(sandbox.readFile("src/Tool.kxi"), kDescription);
  }

  // Without a UI nothing happens at all.
  CZorbPlexar headless(nullptr);
  EXPECT_EQ(headless.CreatePackage(PackageRequest{
                .description = C("src/Tool.kxi"), .package = C("out/Tool.kxp"), .packageType = 2}),
            OperationResult::kNotPackaged);
}

TEST_F(Package, TheFormatVersionFollowsNamesBeyondAsciiAndLicences) {
  struct Case {
    const char* name;
    std::string description;
    uint32_t version;
  };
  const std::string ascii = kDescription;
  std::string wideName = ascii;
  // The first occurrence is the source attribute, so a.htm's source becomes a name with bytes
  // beyond ASCII. The file is written under that name below.
  wideName.replace(wideName.find("a.htm"), 5, "\xC3\xA4.htm");
  std::string licence = ascii;
  // A replacement of zero characters inserts the licence just before the file list.
  licence.replace(licence.find("  <files>"), 0,
                  "  <license-agreement><![CDATA[Be nice.]]></license-agreement>\n");
  sandbox.writeFile("src/\xC3\xA4.htm", "umlaut");
  for (const Case& c :
       {Case{"ascii", ascii, 3}, Case{"wide name", wideName, 4}, Case{"licence", licence, 4}}) {
    SCOPED_TRACE(c.name);
    sandbox.writeFile("src/Tool.kxi", c.description);
    ASSERT_EQ(create(2, "out/Tool.kxp"), OperationResult::kDone)
        << testing::PrintToString(messages());
    CZorbKxpPackage reader(C("out/Tool.kxp"));
    CZorbTypedVector<CString> names;
    // The names are read first; GetVersion is asked only after UnPackFileNames has succeeded.
    ASSERT_EQ(reader.UnPackFileNames(names), 0);
    EXPECT_EQ(reader.GetVersion(), c.version);
  }
}

TEST_F(Package, AnEmptyFolderTravelsInAKxpAsAPlaceholderAndStaysAFolder) {
  std::string description = kDescription;
  // Inserts a fifth file entry, marked as an empty folder, before the end of the list.
  description.replace(description.find("  </files>"), 0,
                      "    <file source=\"cache\" destination=\"$userhomefolder/Tool/cache\" "
                      "isemptyfolder=\"true\" />\n");
  sandbox.writeFile("src/Tool.kxi", description);
  sandbox.makeFolder("src/cache");
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("src"));
  ASSERT_EQ(create(2, "out/Tool.kxp"), OperationResult::kDone)
      << testing::PrintToString(messages());
  const auto files = unpacked("out/Tool.kxp");
  // The placeholder holds the folder's path; unpacking leaves it a file.
  ASSERT_EQ(files.count("cache"), 1u);
  // The placeholder entry holds the folder's path as the engine spells it, and unpacking leaves it
  // a plain file.
  EXPECT_EQ(files.at("cache"), Narrow(C("src/cache")));
  EXPECT_TRUE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("src"))));

  // A placeholder that cannot be written (in the private copy, the only
  // place it is made): the entry is left out, and the folder stays.
  {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    // Only the first rename of the placeholder in the private copy fails. The package is still
    // made, without that entry, and the log says so.
    fs.failPath(".TMP/cache", EIO, platform::kFsRename, 1);
    EXPECT_EQ(create(2, "out/Tool.kxp"), OperationResult::kDone)
        << testing::PrintToString(messages());
  }
  EXPECT_TRUE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("src"))));
  EXPECT_NE(testsupport::CapturedLog().find("for empty directory"), std::string::npos);

  // A missing empty folder fails the package.
  ASSERT_TRUE(CZorbOS::RemoveDirectory(C("src/cache")));
  mark();
  EXPECT_EQ(create(2, "out/Other.kxp"), OperationResult::kNotPackaged);
  EXPECT_EQ(messages(), Texts{"4190[" + sandbox.posix("src/cache") + "] 4039!"});
}

TEST_F(Package, AnExistingPackageIsReplacedOnlyByAWholeNewOne) {
  // An existing file at the output is replaced by a complete package.
  sandbox.writeFile("out/Tool.yxp", "the old package");
  ASSERT_EQ(create(1, "out/Tool.yxp"), OperationResult::kDone);
  EXPECT_EQ(unpacked("out/Tool.yxp").at("a.htm"), "<p>a</p>");

  // The new package can be neither renamed nor copied into place: the old
  // one stays whole.
  sandbox.writeFile("out/Tool.yxp", "the old package");
  mark();
  {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    // Both writing and renaming fail under out, so the new package can reach its place by neither
    // route.
    fs.failPath("out/", ENOSPC, platform::kFsWrite | platform::kFsRename);
    EXPECT_EQ(create(1, "out/Tool.yxp"), OperationResult::kNotPackaged);
  }
  // It names where the package was to go and what the system said.
  EXPECT_EQ(messages(), Texts{"4240[" + sandbox.posix("out/Tool.yxp") + "] 4039!"});
  EXPECT_EQ(sandbox.readFile("out/Tool.yxp"), "the old package");
  EXPECT_EQ(sandbox.readFile("src/Tool.kxi"), kDescription);
}

TEST_F(Package, ACancelledPackagingMakesNothingAndKeepsTheOldPackage) {
  sandbox.writeFile("out/Tool.yxp", "the old package");
  // The cancel is requested before packaging starts. It is cleared right after, so it does not
  // carry into other tests.
  CZorbInstallTransaction::RequestCancel();
  EXPECT_NE(create(1, "out/Tool.yxp"), OperationResult::kDone);
  CZorbInstallTransaction::ClearCancel();
  EXPECT_EQ(sandbox.readFile("out/Tool.yxp"), "the old package");
  EXPECT_EQ(sandbox.readFile("src/Tool.kxi"), kDescription);
  // No temporary or partial file is left beside the old package.
  EXPECT_EQ(sandbox.list("out"), std::vector<std::string>{"Tool.yxp"});
}

TEST_F(Package, TheDescriptionComesBackByteForByteWhateverFileCallFails) {
  std::string description = kDescription;
  description.replace(description.find("  </files>"), 0,
                      "    <file source=\"cache\" destination=\"$userhomefolder/Tool/cache\" "
                      "isemptyfolder=\"true\" />\n");
  sandbox.writeFile("src/Tool.kxi", description);
  sandbox.makeFolder("src/cache");
  sandbox.writeFile("out/Tool.kxp", "the old package");
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("src"));
  for (int type : {CZorbPlexar::kPackageKxp, CZorbPlexar::kPackageYxp}) {
    SCOPED_TRACE(type);
    const std::string out = type == CZorbPlexar::kPackageKxp ? "out/Tool.kxp" : "out/Tool.yxp";
    int calls = 0;
    {
      // A clean counting run finds how many mutating calls one packaging makes. Each one is then
      // failed in turn.
      platform::FaultInjectingFileSystem counter;
      platform::FileSystemOverride use(counter);
      ASSERT_EQ(create(type, out), OperationResult::kDone);
      calls = counter.callCount(platform::kFsMutatingOps);
    }
    ASSERT_GT(calls, 0);
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE(n);
      // Every failing run starts with the old package at the destination.
      sandbox.writeFile(out, "the old package");
      OperationResult result = OperationResult::kDone;
      {
        platform::FaultInjectingFileSystem fs;
        platform::FileSystemOverride use(fs);
        fs.failNth(n, EIO);
        result = create(type, out);
      }
      EXPECT_EQ(sandbox.readFile("src/Tool.kxi"), description);
      EXPECT_TRUE(
          testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("src"))));
      // The destination is the old package or a whole new one.
      const std::string now = sandbox.readFile(out);
      // A failed run, or one that left the old file, must leave it exactly as it was. Otherwise
      // the file must unpack as a complete new package.
      if (result != OperationResult::kDone || now == "the old package") {
        EXPECT_EQ(now, "the old package");
      } else {
        EXPECT_EQ(unpacked(out).at("a.htm"), "<p>a</p>");
      }
    }
  }
}

// The process ends at each mutating file call of a packaging: the next
// start gives the description and the empty folder back as they were.
TEST_F(Package, ACrashAtAnyCallLeavesTheSourcesAsTheyWereAfterTheNextStart) {
  std::string description = kDescription;
  description.replace(description.find("  </files>"), 0,
                      "    <file source=\"cache\" destination=\"$userhomefolder/Tool/cache\" "
                      "isemptyfolder=\"true\" />\n");
  std::vector<std::string> said;
  testsupport::CrashProbe::Case c;
  c.prepare = [&] {
    // Each probe run rebuilds the sources and the old package before the crash point.
    std::filesystem::remove_all(sandbox.posix("src/cache"));
    sandbox.writeFile("src/Tool.kxi", description);
    sandbox.makeFolder("src/cache");
    sandbox.writeFile("out/Tool.kxp", "the old package");
  };
  c.run = [&] {
    return create(CZorbPlexar::kPackageKxp, "out/Tool.kxp") == OperationResult::kDone;
  };
  // The program's start: the recovery, then the sweep of the temporary
  // root.
  c.recover = [&] {
    (void)CZorbOperationJournal::RecoverInterrupted(
        [&said](const std::string& line) { said.push_back(line); });
    (void)CZorbOperationJournal::SweepTemporaryRoot();
  };
  // The old package stays whole until the new one takes its place, and
  // nothing stays beside it. The new one is told by what it holds: its
  // bytes carry the time it was made.
  c.memory = [&] {
    std::string out;
    for (const std::string& name : sandbox.list("out")) out += name + "\n";
    // The state is the list of names in out plus either the old marker or the unpacked contents.
    // Unpacked contents are used because the raw bytes differ between runs.
    if (sandbox.readFile("out/Tool.kxp") == "the old package") return out + "the old package";
    for (const auto& [path, bytes] : unpacked("out/Tool.kxp")) out += path + ": " + bytes + "\n";
    return out;
  };
  c.roots = {sandbox.posix("src"), CZorbOperationJournal::Folder()};
  c.world = sandbox.root();
  c.temporaryRoot = sandbox.temporaryRoot();
  const testsupport::CrashProbe::Result result = testsupport::CrashProbe::run(c);
  EXPECT_TRUE(result.ok()) << result.report();
  // A packaging with so few mutating calls would leave little to probe.
  EXPECT_GT(result.calls, 5);
  EXPECT_FALSE(said.empty());
  // Recovery leaves no journal behind at the end.
  EXPECT_TRUE(std::filesystem::is_empty(CZorbOperationJournal::Folder()));
}

// The author's files are read through their folders held open, once, into
// a private copy that is packed: a folder or a file exchanged with a link
// to somebody else's at that very moment is refused and named, and nothing
// of what the link leads to reaches any package.
TEST_F(Package, AnItemExchangedWithALinkAsItIsReadIsRefusedAndNothingBehindItIsPacked) {
  // Both items have a counterpart under private that contains "secret". The final check looks for
  // that word.
  sandbox.writeFile("private/lib/b.js", "the other's secret");
  sandbox.writeFile("private/a.htm", "the other's secret");
  struct Case {
    const char* item;  // below src, exchanged with a link to the same below private
    int type;
    const char* out;
  };
  const Case cases[] = {{"lib", 2, "out/Tool.kxp"},
                        {"lib", 1, "out/Tool.yxp"},
                        {"a.htm", 2, "out/Tool.kxp"},
                        {"a.htm", 1, "out/Tool.yxp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " with " + c.item);
    const std::string item = sandbox.posix(std::string("src/") + c.item);
    // The moment the packing opens the item to read it: its last opening
    // for reading (the checks before it open it too).
    int moment = 0;
    {
      // A counting run finds the moment to exchange the item. Of all read-opens of paths
      // containing the item's path, moment is the number of the last exact match.
      platform::FaultInjectingFileSystem counter;
      platform::FileSystemOverride use(counter);
      ASSERT_EQ(create(c.type, c.out), OperationResult::kDone);
      int matches = 0;
      for (const auto& call : counter.calls()) {
        if (call.op != platform::kFsOpenRead || call.path.find(item) == std::string::npos) continue;
        ++matches;
        if (call.path == item) moment = matches;
      }
    }
    ASSERT_GT(moment, 0);
    std::filesystem::remove(sandbox.posix(c.out));
    mark();
    bool exchanged = false;
    {
      platform::FaultInjectingFileSystem fs;
      platform::FileSystemOverride use(fs);
      platform::FaultInjectingFileSystem::Rule rule;
      rule.ops = platform::kFsOpenRead;
      rule.pathContains = item;
      // The rule applies to every matching read-open. before gets each match's number, counted as
      // in the counting run.
      rule.times = -1;
      rule.before = [&](int number) {
        if (number != moment) return;
        // The real item is moved aside and a link to the private one takes its place, exactly when
        // the packing opens it.
        std::filesystem::rename(item, item + ".real");
        std::filesystem::create_symlink(sandbox.posix(std::string("private/") + c.item), item);
        exchanged = true;
      };
      fs.addRule(rule);
      EXPECT_EQ(create(c.type, c.out), OperationResult::kNotPackaged);
    }
    EXPECT_TRUE(exchanged);
    EXPECT_EQ(messages(), Texts{"4492[" + item + "] 4039!"});
    EXPECT_FALSE(sandbox.exists(c.out));
    // Whatever was left in out, none of it contains the private contents.
    for (const std::string& name : sandbox.list("out"))
      EXPECT_EQ(sandbox.readFile("out/" + name).find("secret"), std::string::npos) << name;
    // The link is removed and the real item restored for the next case.
    std::filesystem::remove(item);
    std::filesystem::rename(item + ".real", item);
  }
}

// Whatever the packing would leave out or no install would take is refused
// with its reason, the item named, for either kind of package.
TEST_F(Package, WhatAPackageCannotHoldOrNoInstallTakesIsRefusedAndNamed) {
  std::string folderSource = kDescription;
  // The second source becomes the whole lib folder, so anything put into that folder is packed
  // too.
  folderSource.replace(folderSource.find("lib/b.js"), 8, "lib");
  std::string tokenless = kDescription;
  // The 20 characters replaced are the folder token and "/Tool" of a.htm's destination, leaving a
  // destination with no token.
  tokenless.replace(tokenless.find("$userhomefolder/Tool\""), 20, "Tool");
  sandbox.writeFile("private/secret.htm", "the other's secret");
  const std::string lib = sandbox.posix("src/lib");
  struct Case {
    const char* name;
    std::string description;
    std::function<void()> make;
    std::string shown;
    std::string out = "";
  };
  // Returns an action that makes a link at a sandbox path pointing to target, which may be
  // absolute or relative.
  const auto link = [this](const std::string& target, const std::string& at) {
    return [this, target, at] { std::filesystem::create_symlink(target, sandbox.posix(at)); };
  };
  const Case cases[] = {
      {"a listed file that is a link", kDescription,
       [this] {
         std::filesystem::remove(sandbox.posix("src/a.htm"));
         std::filesystem::create_symlink(sandbox.posix("private/secret.htm"),
                                         sandbox.posix("src/a.htm"));
       },
       "4492[" + sandbox.posix("src/a.htm") + "]"},
      {"a description that is a link", kDescription,
       [this] {
         sandbox.writeFile("private/Tool.kxi", kDescription);
         std::filesystem::remove(sandbox.posix("src/Tool.kxi"));
         std::filesystem::create_symlink(sandbox.posix("private/Tool.kxi"),
                                         sandbox.posix("src/Tool.kxi"));
       },
       "4492[" + sandbox.posix("src/Tool.kxi") + "]"},
      {"an absolute link in a folder", folderSource,
       link(sandbox.posix("private/secret.htm"), "src/lib/abs.js"), "4492[" + lib + "/abs.js]"},
      {"a relative link in a folder", folderSource,
       link("../../private/secret.htm", "src/lib/rel.js"), "4492[" + lib + "/rel.js]"},
      {"a link to a folder", folderSource, link(sandbox.posix("private"), "src/lib/dir"),
       "4492[" + lib + "/dir]"},
      {"a dangling link", folderSource, link("nowhere", "src/lib/gone.js"),
       "4492[" + lib + "/gone.js]"},
      {"a name that is not UTF-8", folderSource,
       [this] { sandbox.writeFile("src/lib/caf\xe9.js", "x"); }, "4493[" + lib + "/caf?.js]"},
      {"a FIFO", folderSource,
       [this] { ASSERT_EQ(::mkfifo(sandbox.posix("src/lib/pipe").c_str(), 0600), 0); },
       "4494[" + lib + "/pipe]"},
      {"a name with a line break", folderSource,
       [this] { sandbox.writeFile("src/lib/a\nb.js", "x"); }, "4497[" + lib + "/a\nb.js]"},
      {"names that differ only in case", folderSource,
       [this] { sandbox.writeFile("src/lib/B.js", "x"); },
       "4496[" + lib + "/B.js|" + lib + "/b.js]"},
      {"a destination without a folder token", tokenless, [] {}, "4498[\"Tool\"|\"a.htm\"]"},
      {"a file larger than an install unpacks", kDescription,
       [this] {
         // Sparse: it takes no room.
         std::filesystem::resize_file(sandbox.posix("src/lib/b.js"),
                                      CZorbPackage::kDefaultMaxExpandedBytes + 1);
       },
       "4495[" + std::to_string(CZorbPackage::kDefaultMaxExpandedBytes) + "]"},
      {"a type its name does not tell", kDescription, [] {},
       "4499[" + sandbox.posix("out/Tool.yxp") + "|kxp]", "out/Tool.yxp"},
  };
  for (const Case& c : cases) {
    for (int type : {CZorbPlexar::kPackageKxp, CZorbPlexar::kPackageYxp}) {
      std::string out = c.out;
      if (out.empty()) out = type == CZorbPlexar::kPackageKxp ? "out/Tool.kxp" : "out/Tool.yxp";
      SCOPED_TRACE(std::string(c.name) + " in " + out);
      // The sources are rebuilt from scratch each time, so no case's item is left over for the
      // next one.
      std::filesystem::remove_all(sandbox.posix("src"));
      sandbox.writeFile("src/Tool.kxi", c.description);
      sandbox.writeFile("src/a.htm", "<p>a</p>");
      sandbox.writeFile("src/lib/b.js", "var b = 1;");
      c.make();
      // Cases without their own output ask for the loop's format. The mismatch case always asks
      // for kxp.
      const int asked = c.out.empty() ? type : CZorbPlexar::kPackageKxp;
      mark();
      EXPECT_EQ(create(asked, out), OperationResult::kNotPackaged);
      EXPECT_EQ(messages(), Texts{c.shown + " 4039!"});
      EXPECT_FALSE(sandbox.exists(out));
      EXPECT_EQ(sandbox.readFile("src/Tool.kxi"), c.description);
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/CResFile.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPackageNameSet.h"
#include "foundation/Logger.h"
#include "package/CZorbKxpPackage.h"
#include "package/CZorbPackageUtility.h"
#include "package/CZorbYxpPackage.h"
#include "package/CZorbZipDirectory.h"
#include "package/tests/PackageTestSupport.h"
#include "pkg/tests/ZipTestSupport.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Process.h"
#include "testsupport/UserScope.h"

#include "foundation/AppGlobals.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;
using packagetest::Colon;
using packagetest::CopyFixture;
using packagetest::Deflated;
using packagetest::Honest;
using packagetest::kResources;
using packagetest::Pattern;
using packagetest::RawEntry;
using packagetest::RawZip;
using packagetest::ReadBytes;
using packagetest::Spawn;
using packagetest::Tree;
using packagetest::UnicodePath;
using packagetest::Utf8;
using packagetest::WriteBytes;

// The log of the test, when a test switches it on.
std::ostringstream* g_log = nullptr;
Logger* LogToString() {
  auto stream = std::make_unique<std::ostringstream>();
  g_log = stream.get();
  return new Logger(std::move(stream));
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class YxpTest : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    m_savedAppPath = gAppPath;
    // The launchers as the build lays them out.
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    sandbox.makeFolder("work/target");
    sandbox.makeFolder("src");
    sandbox.makeFolder("out");
  }
  void TearDown() override {
    gAppPath = m_savedAppPath;
    CZorbPackage::SetUnpackLimits(CZorbPackage::kDefaultUnpackLimits);
    Logger::resetForTest(nullptr);
    g_log = nullptr;
  }

  // Fake launchers: shell scripts in the sandbox's Resources folder.
  void FakeTools(const std::string& zip, const std::string& unzip) {
    const std::string folder = sandbox.posix("Applications/Plexar.app/Contents/Resources");
    for (const auto& [name, body] : {std::pair{"Zip", zip}, std::pair{"UnZip", unzip}}) {
      WriteBytes(folder + "/" + name, "#!/bin/sh\n" + body + "\n");
      fs::permissions(folder + "/" + name, fs::perms::owner_all);
    }
    gAppPath = folder;
  }

  CString Source(const std::string& relative, const std::string& data) {
    WriteBytes(sandbox.posix("src/" + relative), data);
    return Colon(sandbox, "src/" + relative);
  }
  CString Target() { return Colon(sandbox, "work/target/"); }
  std::string TargetPosix() { return sandbox.posix("work/target"); }
  // This process's work folder in the temporary root.
  std::string TempRoot() { return sandbox.workFolder(); }

  // Lists and unpacks a package; the listing's result (UnPackTo runs only
  // after a listing that worked).
  int Unpack(const CString& package, std::vector<std::string>* names = nullptr,
             std::string* refusal = nullptr) {
    std::unique_ptr<CZorbPackage> yxp(CZorbPackageUtility::createPackager(1, package));
    CZorbTypedVector<CString> list;
    const int listed = yxp->UnPackFileNames(list);
    if (names) *names = Sorted(Utf8(list));
    if (refusal) *refusal = yxp->GetRefusal();
    if (listed != 0) {
      EXPECT_EQ(yxp->UnPackTo(Target()), -1);
      return listed;
    }
    EXPECT_EQ(yxp->UnPackTo(Target()), 0);
    return 0;
  }

  // Packs the files and folders below src (paths relative to it) into
  // out/p.yxp; the result of PackComplete.
  int Pack(const std::vector<std::string>& items) {
    std::unique_ptr<CZorbPackage> yxp(CZorbPackageUtility::createPackager(1, nullptr));
    yxp->SetCreator(0x5171586D);  // 'QqXm', which YXP does not use
    if (yxp->Create(Colon(sandbox, "out/p.yxp"), 3) != 0) return -100;
    yxp->SetRelativeRoot(Colon(sandbox, "src/"));
    for (const std::string& item : items)
      if (yxp->PackFile(Colon(sandbox, "src/" + item), true, false) != 0) return -200;
    return yxp->PackComplete();
  }

  void ExpectTempRootEmpty() {
    const std::vector<std::string> left = Tree(TempRoot());
    EXPECT_TRUE(left.empty()) << left.front();
  }

 private:
  std::string m_savedAppPath;
};

TEST(PackageUtility, TypeWords) {
  EXPECT_EQ(CString(CZorbPackageUtility::getStringTraslationForPackageType(1)), CString(u"yxp"));
  EXPECT_EQ(CString(CZorbPackageUtility::getStringTraslationForPackageType(2)), CString(u"kxp"));
  for (int other : {0, 3, -1})
    EXPECT_EQ(CString(CZorbPackageUtility::getStringTraslationForPackageType(other)),
              CString(u"unk"));
  EXPECT_EQ(CZorbPackageUtility::getIntTraslationForPackageType(u"KXP"), 2);
  EXPECT_EQ(CZorbPackageUtility::getIntTraslationForPackageType(u"Yxp"), 1);
  for (const char16_t* other : {u"", u"zip", u"kxpx", static_cast<const char16_t*>(nullptr)})
    EXPECT_EQ(CZorbPackageUtility::getIntTraslationForPackageType(other), 0);
}

// Install, the check of a bundle and the command line all take a
// package's type from its name this way.
TEST(PackageUtility, TypeOfAFileNameByItsExtension) {
  const struct {
    const char16_t* name;
    int type;
  } cases[] = {
      {u"Disk:Tools:Tool.yxp", CZorbPackageUtility::kYxp},
      {u"Disk:Tools:Tool.KXP", CZorbPackageUtility::kKxp},
      {u"/home/ann/Tool.Yxp", CZorbPackageUtility::kYxp},
      {u"Tool.v2.kxp", CZorbPackageUtility::kKxp},
      {u"Tool.kxi", CZorbPackageUtility::kUnknown},
      {u"Tool.yxp.zip", CZorbPackageUtility::kUnknown},
      {u"Tool.kxpx", CZorbPackageUtility::kUnknown},
      {u"Tool.", CZorbPackageUtility::kUnknown},
      {u"yxp", CZorbPackageUtility::kUnknown},
      {u"", CZorbPackageUtility::kUnknown},
      // A dot in a folder's name gives the file no extension.
      {u"Disk:Pack.yxp:Tool", CZorbPackageUtility::kUnknown},
      {u"/a/pack.kxp/Tool", CZorbPackageUtility::kUnknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CZorbPackageUtility::getPackageTypeOfFileName(CString(c.name)), c.type)
        << testing::PrintToString(CString(c.name));
}

TEST_F(YxpTest, FactoryMakesThePackageOfTheType) {
  for (int type : {0, 1, 2, 7}) {
    std::unique_ptr<CZorbPackage> package(CZorbPackageUtility::createPackager(type, u"Disk:p"));
    EXPECT_EQ(dynamic_cast<CZorbYxpPackage*>(package.get()) != nullptr, type == 1);
    EXPECT_EQ(dynamic_cast<CZorbKxpPackage*>(package.get()) != nullptr, type != 1);
    char16_t name[CZorbPackage::kMaxPath + 1];
    package->GetFileName(name);
    EXPECT_EQ(CString(name), CString(u"Disk:p"));
  }
}

TEST_F(YxpTest, EachObjectOwnsAUniqueTemporaryRoot) {
  CString first;
  {
    CZorbYxpPackage a;
    CZorbYxpPackage b;
    first = a.GetTempRoot();
    EXPECT_NE(first, b.GetTempRoot());
    EXPECT_TRUE(CZorbOS::DirectoryExists(first));
    EXPECT_TRUE(CZorbOS::DirectoryExists(b.GetTempRoot()));
  }
  EXPECT_FALSE(CZorbOS::DirectoryExists(first));
  ExpectTempRootEmpty();
}

TEST_F(YxpTest, WithoutItsTemporaryRootNothingWorks) {
  Logger::resetForTest(&LogToString);
  Source("a.txt", "a");
  ASSERT_TRUE(
      Spawn({"zip", "-q", sandbox.posix("out/q.yxp"), "a.txt"}, sandbox.posix("src")).succeeded());
  platform::FaultInjectingFileSystem faults;
  faults.failPath("ZDR", EACCES, platform::kFsMkdir);
  std::unique_ptr<CZorbYxpPackage> writer;
  std::unique_ptr<CZorbYxpPackage> reader;
  {
    platform::FileSystemOverride use(faults);
    writer = std::make_unique<CZorbYxpPackage>();
    reader = std::make_unique<CZorbYxpPackage>(Colon(sandbox, "out/q.yxp"));
  }
  EXPECT_NE(g_log->str().find("is failed to create"), std::string::npos);
  EXPECT_EQ(writer->Create(Colon(sandbox, "out/p.yxp"), 3), -1);
  EXPECT_EQ(writer->PackFile(u"a.txt", Colon(sandbox, "src/a.txt"), false, false), -1);
  EXPECT_EQ(writer->PackComplete(), -1);
  CZorbTypedVector<CString> names;
  EXPECT_EQ(reader->UnPackFileNames(names), -1);
  EXPECT_EQ(reader->UnPackTo(Target()), -1);
  writer.reset();
  reader.reset();
  EXPECT_FALSE(sandbox.exists("out/p.yxp"));
  ExpectTempRootEmpty();
}

TEST_F(YxpTest, PacksAndUnpacksFilesFoldersAndForks) {
  const CString a = Source("a.txt", "alpha\n");
  Source("Docs/Caf\u00e9.txt", Pattern(70000, 7));
  Source("\u65e5\u672c/\u8a9e.txt", "text");
  Source("c/.DS_Store", "finder");
  sandbox.makeFolder("src/b");
  {
    CResFile fork;
    ASSERT_TRUE(fork.Open(a, 1));
    ASSERT_EQ(fork.Write("fork", 4), 0);
    fork.Close();
  }
  ASSERT_EQ(Pack({"a.txt", "Docs/Caf\u00e9.txt", "\u65e5\u672c/\u8a9e.txt", "c/.DS_Store", "b"}),
            0);
  ExpectTempRootEmpty();
  EXPECT_TRUE(Spawn({"unzip", "-tq", sandbox.posix("out/p.yxp")}).succeeded());

  std::vector<std::string> names;
  ASSERT_EQ(Unpack(Colon(sandbox, "out/p.yxp"), &names), 0);
  // An empty folder, or one with only Finder litter, is listed as a folder.
  EXPECT_EQ(names, (std::vector<std::string>{"Docs:Caf\u00e9.txt", "a.txt",
                                             "b:", "c:", "\u65e5\u672c:\u8a9e.txt"}));
  EXPECT_EQ(ReadBytes(TargetPosix() + "/Docs/Caf\u00e9.txt"), Pattern(70000, 7));
  EXPECT_EQ(ReadBytes(TargetPosix() + "/a.txt"), "alpha\n");
  EXPECT_EQ(ReadBytes(TargetPosix() + "/._a.txt").size() > 4, true);
  CResFile fork;
  ASSERT_TRUE(fork.Open(Colon(sandbox, "work/target/a.txt"), 0));
  char bytes[8] = {};
  EXPECT_EQ(fork.Read(bytes, 8), 4u);
  EXPECT_EQ(std::string(bytes, 4), "fork");
  fork.Close();
  EXPECT_TRUE(sandbox.isFolder("work/target/b"));
  ExpectTempRootEmpty();
}

// Archives that other people's zip makes unpack to exactly their files.
TEST_F(YxpTest, ArchivesMadeByZipUnpackExactly) {
  Source("top.txt", "top");
  Source("Caf\u00e9/\u00fcber.bin", packagetest::Noise(5000, 3));
  Source("deep/er/est.txt", Pattern(100000, 11));
  Source("deep/small.txt", Pattern(2000, 5));
  Source("empty.txt", "");
  sandbox.makeFolder("src/hollow");
  const std::vector<std::string> source = Tree(sandbox.posix("src"));
  const std::string archive = sandbox.posix("out/a.yxp");
  const std::vector<std::vector<std::string>> commands = {
      {"zip", "-q", "-r", "-0", archive, "."},
      {"zip", "-q", "-r", "-9", archive, "."},
      {"zip", "-q", "-r", "-fz", archive, "."},
      {"sh", "-c", "zip -q -r - . | cat > \"$0\"", archive},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.back());
    fs::remove(archive);
    ASSERT_TRUE(Spawn(command, sandbox.posix("src")).succeeded());
    ASSERT_EQ(Unpack(Colon(sandbox, "out/a.yxp")), 0);
    // Limits as tight as the archive allows make the check inflate its
    // deflated data (unless everything is stored), which must agree with
    // the records.
    CZorbZipDirectory directory;
    ASSERT_TRUE(directory.Read(Colon(sandbox, "out/a.yxp"), CZorbPackage::kDefaultUnpackLimits));
    EXPECT_FALSE(directory.DataWasInflated());
    const CZorbPackage::UnpackLimits tight = {directory.GetExpandedBytes(),
                                              static_cast<uint32_t>(directory.GetEntries().size())};
    EXPECT_TRUE(directory.Read(Colon(sandbox, "out/a.yxp"), tight)) << directory.GetReason();
    EXPECT_EQ(directory.DataWasInflated(), command[3] != "-0");
    EXPECT_EQ(Tree(TargetPosix()), source);
    for (const std::string& item : source) {
      if (item.back() != '/') {
        EXPECT_EQ(ReadBytes(TargetPosix() + "/" + item), ReadBytes(sandbox.posix("src/" + item)))
            << item;
      }
    }
    fs::remove_all(TargetPosix());
    sandbox.makeFolder("work/target");
  }
  // Without folder entries the empty folder is lost, the rest arrives.
  fs::remove(archive);
  ASSERT_TRUE(Spawn({"zip", "-q", "-r", "-D", archive, "."}, sandbox.posix("src")).succeeded());
  ASSERT_EQ(Unpack(Colon(sandbox, "out/a.yxp")), 0);
  std::vector<std::string> expected;
  for (const std::string& item : source)
    if (item != "hollow/") expected.push_back(item);
  EXPECT_EQ(Tree(TargetPosix()), expected);
}

const char* const kHostileFixtures[] = {
    "name-dotdot.yxp",        "name-dotdot-inner.yxp",
    "name-absolute.yxp",      "name-backslash.yxp",
    "name-unicode-extra.yxp", "link-outside.yxp",
    "link-dot.yxp",           "link-then-file.yxp",
    "link-count-zero.yxp",    "dup-name.yxp",
    "dup-case.yxp",           "file-then-folder.yxp",
    "encrypted.yxp",          "lying-size.yxp",
    "huge-size.yxp",          "truncated.yxp",
    "not-a-zip.yxp",          "bomb-spread.yxp",
    "stored-local-size.yxp",  "bzip2.yxp",
};

TEST_F(YxpTest, HostileArchivesAreRefusedWithNothingLeftBehind) {
  for (const char* fixture : kHostileFixtures) {
    SCOPED_TRACE(fixture);
    const CString path = CopyFixture(sandbox, "yxp/" + std::string(fixture), "out/h.yxp");
    std::vector<std::string> names;
    EXPECT_EQ(Unpack(path, &names), -1);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(sandbox.list("work/target").empty());
    EXPECT_FALSE(packagetest::AnyNamed(sandbox.root(), "escape.txt"));
    ExpectTempRootEmpty();
  }
}

// The tool writes what an entry inflates to, whatever its records say: a
// hostile archive must be refused before the tool runs.
TEST_F(YxpTest, HostileArchivesNeverReachTheTool) {
  const std::string marker = sandbox.posix("unzip-ran");
  FakeTools("exit 3", "touch '" + marker + "'; exit 1");
  // The claims of bomb-spread.yxp add up to 400045 bytes; its files inflate
  // to 1.2 MB.
  CZorbPackage::SetUnpackLimits({500000, 100});
  for (const char* fixture : kHostileFixtures) {
    // Its one file claims less than it holds and is held to that size
    // while the tool runs.
    if (std::string(fixture) == "lying-size.yxp") continue;
    SCOPED_TRACE(fixture);
    EXPECT_EQ(Unpack(CopyFixture(sandbox, "yxp/" + std::string(fixture), "out/h.yxp")), -1);
    EXPECT_FALSE(fs::exists(marker));
    fs::remove(marker);
  }
}

// A large file that is no archive is refused where it lies: none of its
// bytes is copied first.
TEST_F(YxpTest, AFileThatIsNoArchiveIsRefusedWithoutACopy) {
  const CString path = Source("big.yxp", std::string(4 << 20, 'x'));
  platform::FaultInjectingFileSystem files;
  platform::FileSystemOverride use(files);
  EXPECT_EQ(Unpack(path), -1);
  EXPECT_EQ(files.callCount(platform::kFsWrite), 0);
  ExpectTempRootEmpty();
}

// The tool gives items the modes the archive records. An item its owner
// cannot write is a locked file, or a folder that cannot be emptied (so the
// temporary folders could not be deleted); one that others can write is
// open to them.
TEST_F(YxpTest, UnpackedItemsAreTheOwnersAlone) {
  Source("d/locked.txt", "l");
  Source("d/open.txt", "o");
  Source("d/tool.sh", "#!/bin/sh\n");
  const auto mode = [](const std::string& path) {
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
  };
  fs::permissions(sandbox.posix("src/d/locked.txt"), static_cast<fs::perms>(0444));
  fs::permissions(sandbox.posix("src/d/open.txt"), static_cast<fs::perms>(0666));
  fs::permissions(sandbox.posix("src/d/tool.sh"), static_cast<fs::perms>(0777));
  fs::permissions(sandbox.posix("src/d"), static_cast<fs::perms>(0555));
  const bool zipped =
      Spawn({"zip", "-q", "-r", sandbox.posix("out/m.yxp"), "d"}, sandbox.posix("src")).succeeded();
  fs::permissions(sandbox.posix("src/d"), static_cast<fs::perms>(0755));
  ASSERT_TRUE(zipped);

  CZorbYxpPackage yxp(Colon(sandbox, "out/m.yxp"));
  CZorbTypedVector<CString> names;
  ASSERT_EQ(yxp.UnPackFileNames(names), 0);
  const std::string unpack = *platform::colonToPosix(
      std::u16string(yxp.GetUnpackFolder().Get(), yxp.GetUnpackFolder().GetLength()));
  EXPECT_EQ(mode(unpack + "/d"), 0755u);
  EXPECT_EQ(mode(unpack + "/d/locked.txt"), 0644u);
  EXPECT_EQ(mode(unpack + "/d/open.txt"), 0644u);
  EXPECT_EQ(mode(unpack + "/d/tool.sh"), 0755u);
  ASSERT_EQ(yxp.UnPackTo(Target()), 0);
  EXPECT_EQ(mode(TargetPosix() + "/d/locked.txt") & 0200, 0200u);
  EXPECT_EQ(mode(TargetPosix() + "/d/open.txt") & 0022, 0u);
}

TEST_F(YxpTest, UnpackLimitsAreCheckedBeforeUnzipping) {
  Source("a.txt", std::string(600, 'a'));
  Source("b.txt", std::string(400, 'b'));
  ASSERT_EQ(Pack({"a.txt", "b.txt"}), 0);
  const CString path = Colon(sandbox, "out/p.yxp");
  CZorbPackage::SetUnpackLimits({999, 100});
  std::string refusal;
  EXPECT_EQ(Unpack(path, nullptr, &refusal), -1);
  // The refusal names the limit.
  EXPECT_EQ(refusal, "expands to more bytes than allowed (999 bytes)");
  CZorbPackage::SetUnpackLimits({1 << 20, 1});
  EXPECT_EQ(Unpack(path), -1);
  EXPECT_TRUE(sandbox.list("work/target").empty());
  CZorbPackage::SetUnpackLimits({1000, 2});
  EXPECT_EQ(Unpack(path), 0);
}

TEST_F(YxpTest, PathsAreNeverShellText) {
  // A package name that a shell would take for commands.
  const std::string odd = "out/we\"ird; touch pwned; $(touch pwned2) `touch pwned3`.yxp";
  Source("a.txt", "a");
  std::unique_ptr<CZorbPackage> yxp(CZorbPackageUtility::createPackager(1, nullptr));
  ASSERT_EQ(yxp->Create(Colon(sandbox, odd), 3), 0);
  yxp->SetRelativeRoot(Colon(sandbox, "src/"));
  ASSERT_EQ(yxp->PackFile(Colon(sandbox, "src/a.txt"), false, false), 0);
  ASSERT_EQ(yxp->PackComplete(), 0);
  ASSERT_EQ(Unpack(Colon(sandbox, odd)), 0);
  EXPECT_EQ(ReadBytes(TargetPosix() + "/a.txt"), "a");
  for (const char* name : {"pwned", "pwned2", "pwned3"})
    EXPECT_FALSE(packagetest::AnyNamed(sandbox.root(), name));
}

TEST_F(YxpTest, ToolsRunWithTheirArgumentsInTheirFolder) {
  const std::string record = sandbox.posix("record.txt");
  FakeTools("pwd > '" + record + "'; printf '%s\\n' \"$@\" >> '" + record + "'; exit 0",
            "printf '%s\\n' \"$@\" > '" + record + "'; exit 0");
  CZorbYxpPackage yxp;
  ASSERT_EQ(yxp.Create(Colon(sandbox, "out/p.yxp"), 3), 0);
  const std::string staging = *platform::colonToPosix(
      std::u16string(yxp.GetStagingFolder().Get(), yxp.GetStagingFolder().GetLength()));
  // Zip writes the package where it is to stand, and "succeeds" without
  // writing it.
  EXPECT_EQ(yxp.PackComplete(), -1);
  EXPECT_EQ(ReadBytes(record),
            staging + "\n-UN=UTF8\n-r\n-y\n-q\n" + sandbox.posix("out/p.yxp") + "\n.\n");

  // UnZip gets the archive's copy and the unpack folder. Its entry is large
  // enough for the record to stay within the size limit the tool gets.
  sandbox.writeFile("entry.txt", std::string(4096, 'x'));
  ASSERT_TRUE(
      Spawn({"zip", "-q", sandbox.posix("out/q.yxp"), "entry.txt"}, sandbox.root()).succeeded());
  CZorbYxpPackage reader(Colon(sandbox, "out/q.yxp"));
  CZorbTypedVector<CString> names;
  EXPECT_EQ(reader.UnPackFileNames(names), -1);  // nothing was unpacked
  const std::string unpack = *platform::colonToPosix(
      std::u16string(reader.GetUnpackFolder().Get(), reader.GetUnpackFolder().GetLength()));
  const std::string copy = unpack.substr(0, unpack.size() - std::string("_UNPACK").size());
  EXPECT_EQ(ReadBytes(record), "-q\n" + copy + "\n-d\n" + unpack + "\n");
}

TEST_F(YxpTest, ToolFailuresAreReported) {
  Logger::resetForTest(&LogToString);
  Source("a.txt", "a");
  FakeTools("exit 3", "exit 9");
  EXPECT_EQ(Pack({"a.txt"}), -1);
  EXPECT_NE(g_log->str().find("Info-zip package failed, error code is: 3"), std::string::npos);
  ExpectTempRootEmpty();

  // A real archive, a failing unzip.
  gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
  ASSERT_EQ(Pack({"a.txt"}), 0);
  FakeTools("exit 3", "exit 9");
  platform::clearLastWriteError();
  std::string refusal;
  EXPECT_EQ(Unpack(Colon(sandbox, "out/p.yxp"), nullptr, &refusal), -1);
  EXPECT_NE(g_log->str().find("Info-zip UnPackage failed, error code is: 9"), std::string::npos);
  EXPECT_EQ(platform::lastWriteError(), 0) << "a failure that says nothing of the disk";
  // The directory was checked: the person is told the data is at fault.
  EXPECT_EQ(refusal, "holds an entry whose data is damaged");

  // unzip's code for a full disk: the writes were its own, so its code is
  // what says why.
  FakeTools("exit 3", "exit 50");
  platform::clearLastWriteError();
  EXPECT_EQ(Unpack(Colon(sandbox, "out/p.yxp")), -1);
  EXPECT_EQ(platform::lastWriteError(), ENOSPC);
  platform::clearLastWriteError();

  // An unzip that waits for an answer gets none and does not hang.
  FakeTools("exit 3", "read answer; exit 1");
  EXPECT_EQ(Unpack(Colon(sandbox, "out/p.yxp")), -1);

  // An unzip that writes a link where the archive has a file.
  FakeTools("exit 3", "ln -s / \"$4/a.txt\"; exit 0");
  EXPECT_EQ(Unpack(Colon(sandbox, "out/p.yxp"), nullptr, &refusal), -1);
  EXPECT_NE(g_log->str().find("unpacked to other files than it lists"), std::string::npos);
  EXPECT_EQ(refusal, "unpacks to other files than it lists");
  EXPECT_TRUE(sandbox.list("work/target").empty());

  // An unzip that writes beyond the largest size the archive announces (a
  // few bytes here) is stopped at it, wherever it writes.
  const std::string flood = sandbox.posix("flood");
  FakeTools("exit 3", "head -c 100000 /dev/zero > '" + flood + "' || exit 1; exit 0");
  EXPECT_EQ(Unpack(Colon(sandbox, "out/p.yxp")), -1);
  ASSERT_TRUE(fs::exists(flood));
  EXPECT_LT(fs::file_size(flood), 100u);
  EXPECT_TRUE(sandbox.list("work/target").empty());

  // Tools that are not there.
  gAppPath = sandbox.posix("nowhere");
  EXPECT_EQ(Unpack(Colon(sandbox, "out/p.yxp")), -1);
  EXPECT_EQ(Pack({"a.txt"}), -1);
  EXPECT_EQ(sandbox.list("out"), std::vector<std::string>{});
  ExpectTempRootEmpty();
}

// The checked tree moves into the target by renaming; a rename that fails
// puts back what went and fails the unpacking.
TEST_F(YxpTest, UnPackToReportsMovesThatFail) {
  Source("a.txt", "a");
  Source("d/b.txt", "b");
  ASSERT_EQ(Pack({"a.txt", "d/b.txt"}), 0);
  CZorbYxpPackage yxp(Colon(sandbox, "out/p.yxp"));
  EXPECT_EQ(yxp.UnPackTo(Target()), -1);  // nothing unpacked yet
  CZorbTypedVector<CString> names;
  ASSERT_EQ(yxp.UnPackFileNames(names), 0);
  const std::string unpack = *platform::colonToPosix(
      std::u16string(yxp.GetUnpackFolder().Get(), yxp.GetUnpackFolder().GetLength()));
  {
    platform::FaultInjectingFileSystem faults;
    platform::FileSystemOverride use(faults);
    faults.failNth(2, EIO, platform::kFsRename);
    EXPECT_EQ(yxp.UnPackTo(Target()), -1);
  }
  EXPECT_TRUE(sandbox.list("work/target").empty());
  EXPECT_EQ(Tree(unpack), (std::vector<std::string>{"a.txt", "d/", "d/b.txt"}));
  // The folder must be empty to take the package.
  sandbox.writeFile("work/target/x", "x");
  EXPECT_EQ(yxp.UnPackTo(Target()), -1);
  fs::remove(TargetPosix() + "/x");
  EXPECT_EQ(yxp.UnPackTo(Target()), 0);
  EXPECT_EQ(ReadBytes(TargetPosix() + "/d/b.txt"), "b");
  EXPECT_TRUE(fs::is_empty(unpack));
  // Another target gets the package unpacked and checked anew.
  sandbox.makeFolder("work/second");
  EXPECT_EQ(yxp.UnPackTo(Colon(sandbox, "work/second/")), 0);
  EXPECT_EQ(ReadBytes(sandbox.posix("work/second/d/b.txt")), "b");
  EXPECT_EQ(ReadBytes(TargetPosix() + "/a.txt"), "a");
}

TEST_F(YxpTest, PackingChecksItsArguments) {
  Logger::resetForTest(&LogToString);
  const CString a = Source("a.txt", "a");
  CZorbYxpPackage yxp;
  EXPECT_EQ(yxp.Create(nullptr, 3), -1);  // no package name
  ASSERT_EQ(yxp.Create(Colon(sandbox, "out/p.yxp"), 3), 0);
  yxp.SetRelativeRoot(Colon(sandbox, "elsewhere/"));
  const std::string before = g_log->str();
  EXPECT_EQ(yxp.PackFile(a, false, false), -1);  // outside the root: no log
  EXPECT_EQ(g_log->str(), before);
  EXPECT_EQ(yxp.PackFile(u"", false, false), -1);
  EXPECT_EQ(yxp.PackFile(Colon(sandbox, "src/missing"), false, false), -1);
  EXPECT_EQ(yxp.PackFile(u"x", nullptr, false, false), -1);
  EXPECT_EQ(yxp.PackFile(u"", a, false, false), -1);
  EXPECT_NE(g_log->str().find("relative file path is empty"), std::string::npos);
  // The stored name loses its extension when asked.
  ASSERT_EQ(yxp.PackFile(u"dir:name.ext", a, false, true), 0);
  EXPECT_TRUE(CZorbOS::FileExists(yxp.GetStagingFolder() + u":dir:name"));
}

// Names beyond ASCII carry the UTF-8 mark in both headers, whether the zip
// program read them where they lie or from the staging folder (a file with
// a fork); ASCII names stay unmarked.
TEST_F(YxpTest, NamesBeyondAsciiAreMarkedUtf8InBothHeaders) {
  const CString forked = Source("\xc3\x9cn\xc3\xaf.htm", "u");
  {
    CResFile fork;
    ASSERT_TRUE(fork.Open(forked, 1));
    ASSERT_EQ(fork.Write("fork", 4), 0);
    fork.Close();
  }
  Source("plain.txt", "p");
  Source("d\xc3\xa9j\xc3\xa0/x.txt", "x");
  CZorbYxpPackage yxp;
  yxp.SetLeadingMimeType("application/vnd.vesko.yxp");
  ASSERT_EQ(yxp.Create(Colon(sandbox, "out/p.yxp"), 3), 0);
  yxp.SetRelativeRoot(Colon(sandbox, "src/"));
  for (const char* item : {"\xc3\x9cn\xc3\xaf.htm", "plain.txt", "d\xc3\xa9j\xc3\xa0/x.txt"})
    ASSERT_EQ(yxp.PackFile(Colon(sandbox, std::string("src/") + item), true, false), 0) << item;
  ASSERT_EQ(yxp.PackComplete(), 0);
  const std::string bytes = ReadBytes(sandbox.posix("out/p.yxp"));
  auto le = [&bytes](size_t p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[p + i]);
    return v;
  };
  std::map<std::string, std::pair<int, int>> flags;  // name: central, local
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4)) {
    const std::string name = bytes.substr(at + 46, le(at + 28, 2));
    const uint32_t local = le(at + 42, 4);
    flags[name] = {static_cast<int>(le(at + 8, 2) & 0x800),
                   static_cast<int>(le(local + 6, 2) & 0x800)};
  }
  EXPECT_EQ(flags.at("\xc3\x9cn\xc3\xaf.htm"), std::make_pair(0x800, 0x800));
  EXPECT_EQ(flags.at("d\xc3\xa9j\xc3\xa0/x.txt"), std::make_pair(0x800, 0x800));
  EXPECT_EQ(flags.at("plain.txt"), std::make_pair(0, 0));
  EXPECT_EQ(flags.at("mimetype"), std::make_pair(0, 0));
  // And it unpacks as before.
  ASSERT_EQ(Unpack(Colon(sandbox, "out/p.yxp")), 0);
  EXPECT_EQ(ReadBytes(TargetPosix() + "/\xc3\x9cn\xc3\xaf.htm"), "u");
  EXPECT_EQ(ReadBytes(TargetPosix() + "/d\xc3\xa9j\xc3\xa0/x.txt"), "x");
}

// The zip program reads the files where they lie, after a stored leading
// entry; only a file with a fork goes through the staging folder.
TEST_F(YxpTest, FilesArePackedWhereTheyLieBehindAStoredMimetype) {
  std::vector<std::string> items;
  for (int i = 0; i < 40; ++i) {
    items.push_back("d/f" + std::to_string(i) + ".txt");
    Source(items.back(), Pattern(3000, i));
  }
  const CString forked = Source("fork.txt", "data");
  {
    CResFile fork;
    ASSERT_TRUE(fork.Open(forked, 1));
    ASSERT_EQ(fork.Write("fork", 4), 0);
    fork.Close();
  }
  items.push_back("fork.txt");
  CZorbYxpPackage yxp;
  yxp.SetLeadingMimeType("application/vnd.vesko.yxp");
  ASSERT_EQ(yxp.Create(Colon(sandbox, "out/p.yxp"), 3), 0);
  yxp.SetRelativeRoot(Colon(sandbox, "src/"));
  platform::FaultInjectingFileSystem counting;
  {
    platform::FileSystemOverride use(counting);
    for (const std::string& item : items)
      ASSERT_EQ(yxp.PackFile(Colon(sandbox, "src/" + item), true, false), 0) << item;
    ASSERT_EQ(yxp.PackComplete(), 0);
  }
  // Written for the zip program: the archive with its leading entry, the
  // forked file and its sidecar; a staged copy of each would be 40 more.
  EXPECT_LE(counting.callCount(platform::kFsOpenWrite), 4);
  ExpectTempRootEmpty();

  CZorbZipDirectory directory;
  ASSERT_TRUE(directory.Read(Colon(sandbox, "out/p.yxp"), CZorbPackage::kDefaultUnpackLimits))
      << directory.GetReason();
  ASSERT_FALSE(directory.GetEntries().empty());
  EXPECT_EQ(directory.GetEntries().front().name, "mimetype");
  EXPECT_EQ(directory.GetEntries().front().method, 0);
  EXPECT_EQ(ReadBytes(sandbox.posix("out/p.yxp")).substr(30, 8), "mimetype");
  ASSERT_EQ(Unpack(Colon(sandbox, "out/p.yxp")), 0);
  EXPECT_EQ(ReadBytes(TargetPosix() + "/mimetype"), "application/vnd.vesko.yxp");
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(ReadBytes(TargetPosix() + "/d/f" + std::to_string(i) + ".txt"), Pattern(3000, i));
  CResFile fork;
  ASSERT_TRUE(fork.Open(Colon(sandbox, "work/target/fork.txt"), 0));
  char bytes[8] = {};
  EXPECT_EQ(fork.Read(bytes, 8), 4u);
  EXPECT_EQ(std::string(bytes, 4), "fork");
  fork.Close();
}

TEST_F(YxpTest, EmptyPackageFollowsZip) {
  std::unique_ptr<CZorbPackage> yxp(CZorbPackageUtility::createPackager(1, nullptr));
  ASSERT_EQ(yxp->Create(Colon(sandbox, "out/p.yxp"), 3), 0);
  // zip has nothing to do and says so with its exit status.
  EXPECT_EQ(yxp->PackComplete(), -1);
  EXPECT_FALSE(sandbox.exists("out/p.yxp"));
}

// An archive written with the package library's records, names as given.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries,
                  bool dataDescriptors = false) {
  auto file = std::make_shared<pkgtest::MemoryFile>();
  pkgtest::ArchiveWriter writer(file, nullptr, dataDescriptors);
  for (const auto& [name, data] : entries) writer.add(name, data);
  writer.finish();
  return file->str();
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// How often the folder at posix was listed through the file-system seam.
int Listings(const platform::FaultInjectingFileSystem& fs, const std::string& posix) {
  int count = 0;
  for (const auto& call : fs.calls())
    if (call.op == platform::kFsList && call.path == posix) ++count;
  return count;
}

// Many small files, each of which could come to the largest size by the
// ratio alone: the codes at the head of each bound it closer, and only
// where those bounds cannot keep the files within the limits is any
// inflated.
TEST_F(YxpTest, TheCodesAtTheHeadOfEachFileSpareInflatingIt) {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"big.bin", packagetest::Noise(100000, 5)}};
  for (int i = 0; i < 20; ++i)
    entries.emplace_back("f" + std::to_string(i), std::string(1000, 'b'));
  WriteBytes(sandbox.posix("out/m.yxp"), ZipOf(entries));
  const struct {
    uint64_t limit;
    bool inflated;
  } cases[] = {{1u << 30, false}, {400000, false}, {125000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    CZorbZipDirectory directory;
    ASSERT_TRUE(directory.Read(Colon(sandbox, "out/m.yxp"), {c.limit, 100}))
        << directory.GetReason();
    EXPECT_EQ(directory.GetExpandedBytes(), 120000u);
    EXPECT_EQ(directory.DataWasInflated(), c.inflated);
  }
}

// The pre-check inflates only as many files as it takes for the others,
// each held to the largest size announced, to stay within the limits: the
// ones that could hide the most first.
TEST_F(YxpTest, OnlyFilesThatCouldPassTheLimitsAreInflated) {
  const std::string big(200000, 'a');
  const auto archive = [&](const std::string& small, uint32_t claimed) {
    std::string bytes = ZipOf({{"big.txt", big}, {"small.txt", small}});
    // The size the records announce for small.txt, in both headers.
    const size_t local = bytes.find("small.txt") - 30;
    const size_t central = bytes.rfind("small.txt") - 46;
    for (const size_t at : {local + 22, central + 24})
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(claimed >> (8 * i));
    WriteBytes(sandbox.posix("out/s.yxp"), bytes);
    return Colon(sandbox, "out/s.yxp");
  };
  const CZorbPackage::UnpackLimits generous = {1u << 30, 10};
  const CZorbPackage::UnpackLimits tight = {201000, 10};
  CZorbZipDirectory directory;
  const CString honest = archive(std::string(1000, 'b'), 1000);
  ASSERT_TRUE(directory.Read(honest, generous)) << directory.GetReason();
  EXPECT_FALSE(directory.DataWasInflated());
  ASSERT_TRUE(directory.Read(honest, tight)) << directory.GetReason();
  EXPECT_TRUE(directory.DataWasInflated());
  // A small file that holds more than it claims is found where the limits
  // need it checked.
  const CString lying = archive(std::string(5000, 'b'), 1000);
  EXPECT_TRUE(directory.Read(lying, generous));
  EXPECT_FALSE(directory.Read(lying, tight));
  EXPECT_NE(directory.GetReason().find("another size"), std::string::npos);
}

class ToolLaunchersTest : public testsupport::SandboxTest {
 protected:
  // A PATH whose first folder holds impostors of both tools, and a locale
  // that is not UTF-8: neither may reach the tools the launchers start.
  std::vector<std::string> HostileEnvironment() {
    const std::string fakes = sandbox.posix("fake bin");
    for (const char* tool : {"zip", "unzip"}) {
      WriteBytes(fakes + "/" + tool, "#!/bin/sh\necho impostor >&2\nexit 3\n");
      fs::permissions(fakes + "/" + tool, fs::perms::owner_all);
    }
    return {"/usr/bin/env", "PATH=" + fakes + ":/usr/bin:/bin", "LC_ALL=C", "LANG=C"};
  }
};

// Names with spaces and beyond ASCII go through the packer's launcher as
// given and come out of the unpacker as the same UTF-8 bytes, whatever the
// caller's locale and PATH.
TEST_F(ToolLaunchersTest, PassArgumentsThroughAndUnpackNamesAsUtf8) {
  const std::vector<std::string> names = {"a b.txt",
                                          "Gr\xC3\xB6\xC3\x9F"
                                          "e \xC3\xBC.txt",
                                          "dir with space/\xC3\xB1-\xE2\x82\xAC.txt",
                                          "\xE6\x97\xA5\xE6\x9C\xAC/x y z"};
  for (const std::string& name : names) WriteBytes(sandbox.posix("src/" + name), "body " + name);
  const std::string archive = sandbox.posix("out \xC3\xA4/p k.zip");
  fs::create_directories(fs::path(archive).parent_path());
  const std::vector<std::string> env = HostileEnvironment();

  std::vector<std::string> zip = env;
  zip.insert(zip.end(), {kResources + "/Zip", "-q", "-r", "-UN=UTF8", archive, "."});
  const platform::SpawnResult zipped = Spawn(zip, sandbox.posix("src"));
  ASSERT_TRUE(zipped.succeeded()) << zipped.exitCode << " " << zipped.errorOutput;

  // The system's own listing shows the names the archive holds, one a line.
  std::vector<std::string> list = env;
  list.insert(list.end(), {"/usr/bin/unzip", "-Z1", archive});
  const platform::SpawnResult listed = Spawn(list);
  ASSERT_TRUE(listed.succeeded()) << listed.exitCode << " " << listed.errorOutput;
  for (const std::string& name : names)
    EXPECT_NE(listed.output.find(name + "\n"), std::string::npos) << name << "\n" << listed.output;

  const std::string into = sandbox.posix("unpacked \xC3\xA9 here");
  std::vector<std::string> unzip = env;
  unzip.insert(unzip.end(), {kResources + "/UnZip", "-q", archive, "-d", into});
  const platform::SpawnResult unzipped = Spawn(unzip);
  ASSERT_TRUE(unzipped.succeeded()) << unzipped.exitCode << " " << unzipped.errorOutput;
  std::vector<std::string> files;
  for (const std::string& path : Tree(into))
    if (path.back() != '/') files.push_back(path);
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  for (const std::string& name : names) EXPECT_EQ(ReadBytes(into + "/" + name), "body " + name);

  // A name given in UTF-8 only by its Unicode path field (its own field in
  // the old code page) is written in UTF-8 whatever the locale.
  RawEntry spelled = Honest("caf\x82 \x81.txt", "spelled", false);
  spelled.centralExtra = UnicodePath(spelled.name, "caf\xC3\xA9 \xC3\xBC.txt");
  spelled.localExtra = spelled.centralExtra;
  WriteBytes(sandbox.posix("out \xC3\xA4/spelled.zip"), RawZip({spelled}));
  unzip = env;
  unzip.insert(unzip.end(), {kResources + "/UnZip", "-q", sandbox.posix("out \xC3\xA4/spelled.zip"),
                             "-d", sandbox.posix("spelled")});
  const platform::SpawnResult respelled = Spawn(unzip);
  ASSERT_TRUE(respelled.succeeded()) << respelled.exitCode << " " << respelled.errorOutput;
  EXPECT_EQ(Tree(sandbox.posix("spelled")), std::vector<std::string>{"caf\xC3\xA9 \xC3\xBC.txt"});
}

// A tool that cannot be started is reported with its path and the reason,
// and the launcher ends as a shell does for a missing command.
TEST_F(ToolLaunchersTest, ReportsAToolThatIsMissing) {
  const platform::SpawnResult r = Spawn({PLEXAR_MISSING_TOOL_LAUNCHER, "-q", "a b.zip"});
  ASSERT_EQ(r.startError, 0);
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_NE(r.errorOutput.find("/nonexistent/tool"), std::string::npos) << r.errorOutput;
  EXPECT_NE(r.errorOutput.find(std::strerror(ENOENT)), std::string::npos) << r.errorOutput;
  EXPECT_TRUE(r.output.empty()) << r.output;
}

// Whatever kind of deflate stream a small file's data is, what it inflates
// to is bounded before the tool runs: an entry that claims 1,000 bytes and
// inflates to far more is inflated and refused where the limits need it,
// and taken where they do not.
TEST_F(YxpTest, DataThatInflatesToMoreThanItClaimsIsFoundInEveryKindOfStream) {
  const std::string big = packagetest::Noise(200000, 7);
  const std::string repeats(150000, 'b');
  const std::string mixed = packagetest::Noise(70000, 9) + std::string(80000, 'b');
  const std::string noise = packagetest::Noise(60000, 11);
  struct Case {
    const char* what;
    std::string content;
    int level;
    int strategy;
    unsigned firstBlock;  // its three header bits: last, then the kind
  } cases[] = {
      {"fixed codes, one block", repeats, 9, Z_FIXED, 0b011},
      {"dynamic codes, one block", repeats, 9, Z_DEFAULT_STRATEGY, 0b101},
      {"stored, one block", noise, 0, Z_DEFAULT_STRATEGY, 0b001},
      {"several blocks", mixed, 6, Z_DEFAULT_STRATEGY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = Deflated(c.content, c.level, c.strategy);
    ASSERT_FALSE(data.empty());
    const unsigned head = static_cast<unsigned char>(data[0]) & 0b111;
    if (c.firstBlock) {
      ASSERT_EQ(head, c.firstBlock);
    } else {
      ASSERT_EQ(head & 1, 0u);  // not the last block
    }
    const RawEntry lying = {"small.txt", 8, data, 1000, 0};
    WriteBytes(sandbox.posix("out/l.yxp"), RawZip({Honest("big.bin", big, false), lying}));
    const CString path = Colon(sandbox, "out/l.yxp");
    CZorbZipDirectory directory;
    // The claims fit, what the data gives does not.
    const uint64_t limit = big.size() + c.content.size() - 1;
    EXPECT_FALSE(directory.Read(path, {limit, 10}));
    EXPECT_NE(directory.GetReason().find("another size"), std::string::npos)
        << directory.GetReason();
    // With room for all of it, nothing needs inflating.
    EXPECT_TRUE(directory.Read(path, {big.size() + 2 * c.content.size() + 258 * 8, 10}))
        << directory.GetReason();
    EXPECT_FALSE(directory.DataWasInflated());
  }
}

// What a deflate stream's first block bounds its data to, worked out the
// plain way: one bit at a time, each code-length code found by walking the
// canonical code bit by bit. The unpacker must come to the same figures.
uint64_t BoundBitByBit(const std::string& data) {
  const uint64_t fallback = (data.size() + 1) * 1032;
  const size_t headBits = std::min<size_t>(data.size(), 640) * 8;
  size_t at = 0;
  const auto take = [&](int n, uint32_t& value) {
    value = 0;
    for (int i = 0; i < n; ++i, ++at) {
      if (at >= headBits) return false;
      value |= ((static_cast<unsigned char>(data[at >> 3]) >> (at & 7)) & 1u) << i;
    }
    return true;
  };
  uint32_t last = 0;
  uint32_t kind = 0;
  if (data.empty() || !take(1, last) || !take(2, kind) || !last) return fallback;
  if (kind == 0) {
    at = (at + 7) & ~size_t{7};
    uint32_t length = 0;
    uint32_t complement = 0;
    if (!take(16, length) || !take(16, complement) || length != (~complement & 0xFFFFu))
      return fallback;
    return length;
  }
  std::vector<int> lengths(320, 0);
  int literals = 288;
  int distances = 32;
  if (kind == 1) {
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    for (int s = 0; s < 32; ++s) lengths[288 + s] = 5;
  } else if (kind == 2) {
    uint32_t hlit = 0;
    uint32_t hdist = 0;
    uint32_t hclen = 0;
    if (!take(5, hlit) || !take(5, hdist) || !take(4, hclen)) return fallback;
    literals = static_cast<int>(hlit) + 257;
    distances = static_cast<int>(hdist) + 1;
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int codeLengths[19] = {};
    for (uint32_t i = 0; i < hclen + 4; ++i) {
      uint32_t length = 0;
      if (!take(3, length)) return fallback;
      codeLengths[order[i]] = static_cast<int>(length);
    }
    int count[8] = {};
    for (const int length : codeLengths) ++count[length];
    int left = 1;
    for (int length = 1; length <= 7; ++length)
      if ((left = 2 * left - count[length]) < 0) return fallback;
    if (left != 0) return fallback;
    std::vector<int> byLength;
    for (int length = 1; length <= 7; ++length)
      for (int s = 0; s < 19; ++s)
        if (codeLengths[s] == length) byLength.push_back(s);
    const auto decode = [&]() {
      int code = 0;
      int first = 0;
      int index = 0;
      for (int length = 1; length <= 7; ++length) {
        uint32_t bit = 0;
        if (!take(1, bit)) return -1;
        code |= static_cast<int>(bit);
        if (code - count[length] < first)
          return byLength[static_cast<size_t>(index + code - first)];
        index += count[length];
        first = (first + count[length]) << 1;
        code <<= 1;
      }
      return -1;
    };
    for (int i = 0; i < literals + distances;) {
      const int symbol = decode();
      if (symbol < 0) return fallback;
      if (symbol < 16) {
        lengths[static_cast<size_t>(i++)] = symbol;
        continue;
      }
      uint32_t repeat = 0;
      int length = 0;
      if (symbol == 16) {
        if (i == 0 || !take(2, repeat)) return fallback;
        length = lengths[static_cast<size_t>(i - 1)];
        repeat += 3;
      } else if (!take(symbol == 17 ? 3 : 7, repeat)) {
        return fallback;
      } else {
        repeat += symbol == 17 ? 3 : 11;
      }
      if (i + static_cast<int>(repeat) > literals + distances) return fallback;
      for (uint32_t r = 0; r < repeat; ++r) lengths[static_cast<size_t>(i++)] = length;
    }
  } else {
    return fallback;
  }
  const int lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  uint64_t distanceCost = UINT64_MAX;
  for (int s = 0; s < distances; ++s)
    if (const int length = lengths[static_cast<size_t>(literals + s)])
      distanceCost =
          std::min<uint64_t>(distanceCost, length + (s < 30 ? (s < 4 ? 0 : s / 2 - 1) : 0));
  uint64_t bestBytes = 0;
  uint64_t bestBits = 1;
  for (int s = 0; s < literals; ++s) {
    const int length = lengths[static_cast<size_t>(s)];
    uint64_t bytes = 1;
    uint64_t bits = static_cast<uint64_t>(length);
    if (length == 0 || s == 256 || (s > 256 && distanceCost == UINT64_MAX)) continue;
    if (s > 256) {
      const int i = s - 257;
      bytes = std::min<uint64_t>(i < 29 ? lengthBase[i] + (1 << lengthExtra[i]) - 1 : 258, 258);
      bits += (i < 29 ? lengthExtra[i] : 0) + distanceCost;
    }
    if (bytes * bestBits > bestBytes * bits) {
      bestBytes = bytes;
      bestBits = bits;
    }
  }
  const uint64_t bits = 8 * (data.size() + 1);
  const uint64_t dataBits = bits > at ? bits - at : 0;
  return std::min(fallback, (dataBits * bestBytes + bestBits - 1) / bestBits + 258);
}

// Small files of every make (alphabets from two letters to all bytes, each
// level and strategy) are bounded exactly as their codes say: with room for
// the bounds of all, nothing is inflated; one byte less, and some are.
TEST_F(YxpTest, EachStreamIsBoundedExactlyByItsCodes) {
  const struct {
    const char* what;
    int strategy;
  } strategies[] = {{"default", Z_DEFAULT_STRATEGY},
                    {"filtered", Z_FILTERED},
                    {"codes only", Z_HUFFMAN_ONLY},
                    {"runs", Z_RLE},
                    {"fixed codes", Z_FIXED}};
  std::mt19937 random(17);
  for (const auto& strategy : strategies) {
    SCOPED_TRACE(strategy.what);
    std::vector<RawEntry> entries;
    uint64_t bounds = 0;
    uint64_t largest = 0;
    for (const int alphabet : {2, 5, 17, 60, 256}) {
      for (const size_t size : {1, 7, 40, 300, 2000, 9000}) {
        for (const int level : {1, 6, 9}) {
          // Letters of falling frequency, so that codes of many lengths appear.
          std::string text(size, '\0');
          for (char& c : text) {
            const uint32_t r = random() % static_cast<uint32_t>(alphabet * alphabet);
            c = static_cast<char>('!' + static_cast<int>(std::sqrt(static_cast<double>(r))));
          }
          RawEntry entry = Honest("f" + std::to_string(entries.size()), text, true);
          entry.data = Deflated(text, level, strategy.strategy);
          const uint64_t bound = BoundBitByBit(entry.data);
          ASSERT_GE(bound, text.size());
          bounds += bound;
          largest = std::max(largest, bound);
          entries.push_back(std::move(entry));
        }
      }
    }
    // Stored and larger than any bound, so that none is cut to it.
    entries.push_back(Honest("big.bin", std::string(largest + 1, 'x'), false));
    WriteBytes(sandbox.posix("out/b.yxp"), RawZip(entries));
    const CString path = Colon(sandbox, "out/b.yxp");
    CZorbZipDirectory directory;
    const uint64_t room = largest + 1 + bounds;
    ASSERT_TRUE(directory.Read(path, {room, 1000})) << directory.GetReason();
    EXPECT_FALSE(directory.DataWasInflated());
    ASSERT_TRUE(directory.Read(path, {room - 1, 1000})) << directory.GetReason();
    EXPECT_TRUE(directory.DataWasInflated());
  }
}

// An ordinary package, many small scripts beside a large file, is bounded
// from its data's codes without inflating any of it, even where each file
// held to the largest size could pass the limits.
TEST_F(YxpTest, AnOrdinaryPackageIsCheckedWithoutInflating) {
  static const char* const words[] = {"extension ", "menu ",       "<item id=\"", "\" name=\"",
                                      "function(",  ") { return ", "}\n",         "toolbar "};
  std::mt19937 random(3);
  std::vector<RawEntry> entries = {Honest("big.bin", packagetest::Noise(1 << 20, 5), false)};
  uint64_t sizes = 1 << 20;
  for (int i = 0; i < 30; ++i) {
    std::string text;
    const size_t size = 3000 + random() % 6000;
    while (text.size() < size) {
      const uint32_t r = random();
      text += words[r % 8];
      if ((r >> 8) % 16 == 0) text += std::to_string(r);
    }
    sizes += text.size();
    entries.push_back(Honest("s/f" + std::to_string(i) + ".js", text, true));
  }
  WriteBytes(sandbox.posix("out/o.yxp"), RawZip(entries));
  CZorbZipDirectory directory;
  // 31 files of up to 1 MiB each would need 31 MiB.
  ASSERT_TRUE(directory.Read(Colon(sandbox, "out/o.yxp"), {4u << 20, 100}))
      << directory.GetReason();
  EXPECT_EQ(directory.GetExpandedBytes(), sizes);
  EXPECT_FALSE(directory.DataWasInflated());
}

// The tool takes an entry's CRC from its local header, the library from
// the directory: where they differ, the archive is refused before the tool
// runs. Behind a data descriptor the local header holds no CRC.
TEST_F(YxpTest, ACrcThatDisagreesWithTheDirectoryIsRefused) {
  const std::string marker = sandbox.posix("unzip-ran");
  FakeTools("exit 3", "touch '" + marker + "'; exit 1");
  const std::string data(3000, 'c');
  struct Case {
    const char* what;
    bool dataDescriptors;
    size_t crcAt;  // of the record whose CRC changes, from its signature
    bool refused;
  } cases[] = {
      {"the local header's", false, 14, true},
      {"the directory's", false, 16, true},
      {"the directory's, behind a data descriptor", true, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = ZipOf({{"a.txt", data}}, c.dataDescriptors);
    const size_t record = c.crcAt == 14 ? 0 : bytes.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(record, std::string::npos);
    bytes[record + c.crcAt] = static_cast<char>(bytes[record + c.crcAt] ^ 0x5A);
    WriteBytes(sandbox.posix("out/c.yxp"), bytes);
    CZorbZipDirectory directory;
    EXPECT_EQ(directory.Read(Colon(sandbox, "out/c.yxp"), CZorbPackage::kDefaultUnpackLimits),
              !c.refused);
    if (c.refused) {
      EXPECT_NE(directory.GetReason().find("disagrees"), std::string::npos)
          << directory.GetReason();
      EXPECT_EQ(Unpack(Colon(sandbox, "out/c.yxp")), -1);
      EXPECT_FALSE(fs::exists(marker));
    }
  }
}

// A name whose path cannot exist below the unpack folder is refused before
// the tool runs, however long the name.
TEST_F(YxpTest, NamesBeyondTheLimitsNeverReachTheTool) {
  const std::string marker = sandbox.posix("unzip-ran");
  FakeTools("exit 3", "touch '" + marker + "'; exit 1");
  const std::string names[] = {
      Repeat("d/", CZorbPackageNameSet::kMaxDepth) + "x.txt",
      Repeat("d/", 16000) + "x.txt",
      std::string(256, 'n'),
      Repeat(std::string(200, 'p') + "/", 11) + "x",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 40));
    WriteBytes(sandbox.posix("out/n.yxp"), ZipOf({{"first.txt", "1"}, {name, "x"}}));
    EXPECT_EQ(Unpack(Colon(sandbox, "out/n.yxp")), -1);
    EXPECT_FALSE(fs::exists(marker));
  }
  // Within the limits the tool runs.
  WriteBytes(sandbox.posix("out/n.yxp"),
             ZipOf({{Repeat("d/", CZorbPackageNameSet::kMaxDepth - 1) + "x.txt", "x"}}));
  EXPECT_EQ(Unpack(Colon(sandbox, "out/n.yxp")), -1);
  EXPECT_TRUE(fs::exists(marker));
}

// Copied into the folder, the files keep the modes the archive records
// (owner read and write added, group and world write taken away), also
// where the copy would give them the folder's: an administrator's copies
// take the folder's permissions.
TEST_F(YxpTest, UnpackedFilesKeepTheirRecordedModes) {
  const testsupport::UserScope user(sandbox, testsupport::SandboxMachine::User::Administrator);
  struct Case {
    const char* name;
    unsigned recorded;
    unsigned unpacked;
  } cases[] = {
      {"plain.txt", 0644, 0644}, {"locked.txt", 0444, 0644}, {"open.txt", 0666, 0644},
      {"tool.sh", 0755, 0755},   {"shared.sh", 0777, 0755},  {"private.txt", 0600, 0600},
  };
  for (const Case& c : cases) {
    Source("d/" + std::string(c.name), c.name);
    fs::permissions(sandbox.posix("src/d/" + std::string(c.name)),
                    static_cast<fs::perms>(c.recorded));
  }
  ASSERT_TRUE(Spawn({"zip", "-q", "-r", sandbox.posix("out/m.yxp"), "d"}, sandbox.posix("src"))
                  .succeeded());
  fs::permissions(TargetPosix(), static_cast<fs::perms>(0755));
  ASSERT_EQ(Unpack(Colon(sandbox, "out/m.yxp")), 0);
  for (const Case& c : cases) {
    const fs::perms mode =
        fs::status(TargetPosix() + "/d/" + c.name).permissions() & fs::perms::mask;
    EXPECT_EQ(static_cast<unsigned>(mode), c.unpacked) << c.name;
  }
}

// Copying the unpacked files looks each new name up without listing its
// folder for it: the folder is listed once, whatever the number of files.
TEST_F(YxpTest, AFolderIsListedOnceForAllItsNewFiles) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 100; ++i) entries.emplace_back("many/f" + std::to_string(i) + ".txt", "x");
  WriteBytes(sandbox.posix("out/m.yxp"), ZipOf(entries));
  CZorbYxpPackage yxp(Colon(sandbox, "out/m.yxp"));
  CZorbTypedVector<CString> names;
  ASSERT_EQ(yxp.UnPackFileNames(names), 0);
  platform::FaultInjectingFileSystem faults;
  {
    platform::FileSystemOverride use(faults);
    ASSERT_EQ(yxp.UnPackTo(Target()), 0);
  }
  EXPECT_EQ(sandbox.list("work/target/many").size(), 100u);
  EXPECT_LE(Listings(faults, TargetPosix() + "/many"), 1);
  // The copy's own checks of the folder (it must be empty) list it too.
  EXPECT_LT(Listings(faults, TargetPosix()), 10);
}

// The listing gives the unpacked tree as callers take it: each folder's
// items in the order of their bytes, a folder's items where it stands, an
// empty folder as its name and ":" (a .DS_Store or a sidecar does not fill
// it), and a ":" in a name on disk as "/".
TEST_F(YxpTest, TheListingGivesTheTreeInItsOrder) {
  const std::string sidecar = std::string("\0\x05\x16\x07\0\x02\0\0", 8) + std::string(24, '\0');
  std::vector<RawEntry> entries;
  for (const auto& [name, data] :
       std::vector<std::pair<std::string, std::string>>{{"z.txt", "z"},
                                                        {"b/", ""},
                                                        {"c/x:y.txt", "xy"},
                                                        {"a.txt", "a"},
                                                        {"c/empty/", ""},
                                                        {"B.txt", "B"},
                                                        {"c/d/e.txt", "e"},
                                                        {"c/d/.DS_Store", "ds"},
                                                        {"only/.DS_Store", "ds"},
                                                        {"side/f", "f"},
                                                        {"side/._f", sidecar},
                                                        {"a b/\xC3\xA9.txt", "u"}})
    entries.push_back(Honest(name, data, false));
  WriteBytes(sandbox.posix("out/t.yxp"), RawZip(entries));
  Logger::resetForTest(&LogToString);
  CZorbYxpPackage yxp(Colon(sandbox, "out/t.yxp"));
  CZorbTypedVector<CString> names;
  ASSERT_EQ(yxp.UnPackFileNames(names), 0) << g_log->str();
  EXPECT_EQ(Utf8(names),
            (std::vector<std::string>{"B.txt", "a b:\xC3\xA9.txt", "a.txt", "b:", "c:d:e.txt",
                                      "c:empty:", "c:x/y.txt", "only:", "side:f", "z.txt"}));
}

// A folder of the unpacked tree that cannot be read to its end is an
// unpack that failed, not a shorter list: nothing is handed on.
TEST_F(YxpTest, AListingThatFailsFailsTheUnpack) {
  WriteBytes(sandbox.posix("out/u.yxp"),
             ZipOf({{"a.txt", "a"}, {"inner/b.txt", "b"}, {"inner/deep/c.txt", "c"}}));
  for (const char* folder : {"_UNPACK", "_UNPACK/inner", "_UNPACK/inner/deep"}) {
    SCOPED_TRACE(folder);
    Logger::resetForTest(&LogToString);
    CZorbYxpPackage yxp(Colon(sandbox, "out/u.yxp"));
    CZorbTypedVector<CString> names;
    platform::FaultInjectingFileSystem faults;
    faults.failPath(std::string(folder), EIO, platform::kFsList);
    {
      platform::FileSystemOverride use(faults);
      EXPECT_EQ(yxp.UnPackFileNames(names), -1);
    }
    EXPECT_TRUE(names.empty());
    EXPECT_GE(faults.injectedFailures(), 1);
    EXPECT_NE(g_log->str().find(std::string(folder) + " can't be listed"), std::string::npos)
        << g_log->str();
    EXPECT_EQ(yxp.UnPackTo(Target()), -1);
    EXPECT_TRUE(sandbox.list("work/target").empty());
  }
}

// A directory record may spell its name again in a Unicode path field; the
// entry is still one file, unpacked under that name.
TEST_F(YxpTest, ANameSpelledAgainInAUnicodeFieldIsOneEntry) {
  const std::string name = "d/\xC3\xA9.txt";
  const struct {
    const char* what;
    std::vector<RawEntry> entries;
    bool unpacks;
  } cases[] = {
      {"the same name", {Honest(name, "one", false)}, true},
      {"a second file of the same name",
       {Honest(name, "one", false), Honest(name, "two", false)},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RawEntry> entries = c.entries;
    for (RawEntry& entry : entries) entry.centralExtra = UnicodePath(entry.name, entry.name);
    WriteBytes(sandbox.posix("out/n.yxp"), RawZip(entries));
    std::vector<std::string> names;
    EXPECT_EQ(Unpack(Colon(sandbox, "out/n.yxp"), &names), c.unpacks ? 0 : -1);
    if (c.unpacks) {
      EXPECT_EQ(names, std::vector<std::string>{"d:\xC3\xA9.txt"});
      EXPECT_EQ(ReadBytes(TargetPosix() + "/" + name), "one");
    }
    fs::remove_all(TargetPosix());
    sandbox.makeFolder("work/target");
  }
}

// Archives from other projects' test suites: whatever they hold, nothing
// lands outside the folders given, and the unsafe ones are refused.
TEST_F(YxpTest, ConformanceCorpus) {
  const fs::path corpus = fs::path(PLEXAR_SHARED_DIR) / "corpus" / "zip";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no zip corpus at " << corpus;
  const std::set<std::string> mustRefuse = {"cve-2021-27919-dotdot-name.zip",
                                            "cve-2021-41772-slash-names.zip",
                                            "cve-2021-33196-huge-file-count.zip",
                                            "cve-2021-39293-dirsize-overflow.zip",
                                            "symlink.zip",
                                            "dupdir.zip",
                                            "readme.notzip",
                                            "comment-truncated.zip"};
  const std::set<std::string> mustUnpack = {"test.zip",
                                            "test-trailing-junk.zip",
                                            "readme.zip",
                                            "dd.zip",
                                            "go-with-datadesc-sig.zip",
                                            "zip64.zip",
                                            "zip64-2.zip",
                                            "unix.zip",
                                            "subdir.zip",
                                            "winxp.zip",
                                            "utf8-infozip.zip",
                                            "utf8-osx.zip",
                                            "time-infozip.zip"};
  int seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "README.md" || name.rfind("LICENSE", 0) == 0) continue;
    // The reader inconsistencies of this set are for the directory reader
    // alone (see ZipDirectoryReadsEveryCorpusArchive); unzip is slow.
    if (entry.path().parent_path().filename() == "libzip") continue;
    SCOPED_TRACE(entry.path().string());
    ++seen;
    WriteBytes(sandbox.posix("out/c.yxp"), ReadBytes(entry.path().string()));
    const int result = Unpack(Colon(sandbox, "out/c.yxp"));
    EXPECT_TRUE(result == 0 || result == -1);
    if (mustRefuse.count(name)) {
      EXPECT_EQ(result, -1);
    }
    if (mustUnpack.count(name)) {
      EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(sandbox.list("work"), std::vector<std::string>{"target"});
    ExpectTempRootEmpty();
    fs::remove_all(TargetPosix());
    sandbox.makeFolder("work/target");
  }
  EXPECT_GT(seen, 0);
}

// The directory reader meets every archive of the corpus without crashing,
// and refuses the ones that hold what may not be unpacked.
TEST_F(YxpTest, ZipDirectoryReadsEveryCorpusArchive) {
  const fs::path corpus = fs::path(PLEXAR_SHARED_DIR) / "corpus" / "zip";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no zip corpus at " << corpus;
  int read = 0;
  int refused = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().string());
    WriteBytes(sandbox.posix("out/c.zip"), ReadBytes(entry.path().string()));
    CZorbZipDirectory directory;
    if (directory.Read(Colon(sandbox, "out/c.zip"), CZorbPackage::kDefaultUnpackLimits)) {
      ++read;
      EXPECT_TRUE(directory.GetReason().empty());
    } else {
      ++refused;
      EXPECT_FALSE(directory.GetReason().empty());
    }
  }
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 10);
}

// The leading entry and its directory record have the bytes the zip
// program gives a stored "mimetype" without extra fields, but for its date,
// in every kind of packing: files where they lie, staged, or none at all.
TEST_F(YxpTest, TheLeadingEntryHasTheZipProgramsBytes) {
  const std::string kind = "application/vnd.vesko.yxp";
  ASSERT_TRUE(std::filesystem::create_directories(sandbox.posix("ref")));
  { std::ofstream(sandbox.posix("ref/mimetype"), std::ios::binary) << kind; }
  ASSERT_TRUE(Spawn({"zip", "-q", "-X", "-0", sandbox.posix("ref/ref.zip"), "mimetype"},
                    sandbox.posix("ref"))
                  .succeeded());
  // The local header and data, and the first directory record, with the
  // date and time (four bytes at 10 and at 12) left out.
  auto leading = [](const std::string& bytes) {
    const size_t entry = 30 + 8 + 25;
    const size_t record = bytes.find(std::string("PK\1\2", 4));
    if (bytes.size() < entry || record == std::string::npos || bytes.size() < record + 46 + 8)
      return std::string("too short");
    return bytes.substr(0, 10) + bytes.substr(14, entry - 14) + bytes.substr(record, 12) +
           bytes.substr(record + 16, 46 + 8 - 16);
  };
  const std::string expected = leading(ReadBytes(sandbox.posix("ref/ref.zip")));
  ASSERT_NE(expected, "too short");
  const CString lying = Source("a.txt", "alpha");
  const CString forked = Source("fork.txt", "data");
  {
    CResFile fork;
    ASSERT_TRUE(fork.Open(forked, 1));
    ASSERT_EQ(fork.Write("fork", 4), 0);
    fork.Close();
  }
  struct Case {
    const char* label;
    std::vector<CString> items;
    size_t entries;  // the forked file's fork is an entry of its own
  } cases[] = {{"where it lies", {lying}, 2}, {"staged", {forked}, 3}, {"nothing", {}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = std::string("out/") + c.label + ".yxp";
    CZorbYxpPackage yxp;
    yxp.SetLeadingMimeType(kind);
    ASSERT_EQ(yxp.Create(Colon(sandbox, name), 3), 0);
    yxp.SetRelativeRoot(Colon(sandbox, "src/"));
    for (const CString& item : c.items) ASSERT_EQ(yxp.PackFile(item, true, false), 0);
    ASSERT_EQ(yxp.PackComplete(), 0);
    EXPECT_EQ(leading(ReadBytes(sandbox.posix(name))), expected);
    CZorbZipDirectory directory;
    ASSERT_TRUE(directory.Read(Colon(sandbox, name), CZorbPackage::kDefaultUnpackLimits))
        << directory.GetReason();
    EXPECT_EQ(directory.GetEntries().size(), c.entries);
    EXPECT_EQ(CZorbYxpPackage::ZipToolMarkOf(Colon(sandbox, name)), "");
  }
}

// An extension's files zipped with a zip tool lack the stored "mimetype"
// entry a YXP starts with: the listing says what is wrong, and still lists
// them (a package of a bundle alone needs no such entry). What Plexar packs
// carries no mark.
TEST_F(YxpTest, AnArchiveWithoutItsLeadingStoredMimetypeIsMarked) {
  const std::string kind = "application/vnd.vesko.yxp";
  struct Entry {
    std::string name;
    std::string data;
    uint16_t method;
  };
  const auto write = [&](const std::vector<Entry>& entries) {
    auto file = std::make_shared<pkgtest::MemoryFile>();
    pkgtest::ArchiveWriter writer(file);
    for (const Entry& e : entries) writer.add(e.name, e.data, e.method);
    writer.finish();
    WriteBytes(sandbox.posix("out/Tool.yxp"), file->str());
  };
  const Entry description{"Tool.kxi", "<quillory-extension/>", pkg::deflate};
  const struct {
    const char* what;
    std::vector<Entry> entries;
    const char* mark;
  } cases[] = {
      {"no mimetype", {description}, "has no \"mimetype\" entry"},
      {"mimetype after another entry",
       {description, {"mimetype", kind, pkg::stored}},
       "does not start with its \"mimetype\" entry"},
      {"mimetype compressed",
       {{"mimetype", kind, pkg::deflate}, description},
       "holds its \"mimetype\" entry compressed"},
      {"as a package is packed", {{"mimetype", kind, pkg::stored}, description}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.entries);
    CZorbYxpPackage yxp(Colon(sandbox, "out/Tool.yxp"));
    CZorbTypedVector<CString> names;
    ASSERT_EQ(yxp.UnPackFileNames(names), 0);
    EXPECT_NE(std::find(names.begin(), names.end(), CString(u"Tool.kxi")), names.end());
    EXPECT_EQ(yxp.GetZipToolMark(), c.mark);
  }
  // The zip tool itself, as a person runs it over the extension's folder.
  Source("Tool.kxi", "<quillory-extension/>");
  Source("Commands/Tool.htm", "<p/>");
  fs::remove(sandbox.posix("out/Tool.yxp"));
  ASSERT_TRUE(Spawn({"zip", "-q", "-r", sandbox.posix("out/Tool.yxp"), "Tool.kxi", "Commands"},
                    sandbox.posix("src"))
                  .succeeded());
  CZorbYxpPackage zipped(Colon(sandbox, "out/Tool.yxp"));
  CZorbTypedVector<CString> names;
  ASSERT_EQ(zipped.UnPackFileNames(names), 0);
  EXPECT_EQ(zipped.GetZipToolMark(), "has no \"mimetype\" entry");
  // Plexar's own packing.
  CZorbYxpPackage packed;
  packed.SetLeadingMimeType(kind);
  ASSERT_EQ(packed.Create(Colon(sandbox, "out/Own.yxp"), 3), 0);
  packed.SetRelativeRoot(Colon(sandbox, "src/"));
  ASSERT_EQ(packed.PackFile(Colon(sandbox, "src/Tool.kxi"), true, false), 0);
  ASSERT_EQ(packed.PackComplete(), 0);
  CZorbYxpPackage own(Colon(sandbox, "out/Own.yxp"));
  ASSERT_EQ(own.UnPackFileNames(names), 0);
  EXPECT_EQ(own.GetZipToolMark(), "");
}

// The mark of the archive an unpack just checked is known without reading
// its directory again, but only while the file is the one checked: a copy
// put in its place, or its bytes rewritten, are read anew.
TEST_F(YxpTest, TheMarkOfTheArchiveJustCheckedHoldsOnlyWhileItsFileStaysTheSame) {
  const RawEntry description = Honest("Tool.kxi", "<quillory-extension/>", true);
  const std::string packed =
      RawZip({Honest("mimetype", "application/vnd.vesko.yxp", false), description});
  const std::string zipped = RawZip({description});
  const std::string copy = sandbox.posix("work/copy.yxp");
  const struct {
    const char* what;
    std::function<void()> change;
    const char* mark;
  } cases[] = {
      {"unchanged", [] {}, ""},
      {"another file in its place",
       [&] {
         WriteBytes(copy + ".new", zipped);
         fs::rename(copy + ".new", copy);
       },
       "has no \"mimetype\" entry"},
      {"rewritten where it lies", [&] { WriteBytes(copy, zipped); }, "has no \"mimetype\" entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(sandbox.posix("out/Tool.yxp"), packed);
    CZorbYxpPackage yxp(Colon(sandbox, "out/Tool.yxp"));
    ASSERT_EQ(yxp.TakePrivateCopy(Colon(sandbox, "work/copy.yxp")), 0);
    CZorbTypedVector<CString> names;
    ASSERT_EQ(yxp.UnPackFileNames(names), 0);
    c.change();
    platform::FaultInjectingFileSystem counting;
    platform::FileSystemOverride use(counting);
    EXPECT_EQ(CZorbYxpPackage::ZipToolMarkOf(Colon(sandbox, "work/copy.yxp")), c.mark);
    EXPECT_EQ(counting.callCount(platform::kFsOpenRead) == 0, std::string(c.what) == "unchanged");
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Exercises the KXP package reader and writer against generated fixture packages, hand-built
 * version 1 packages and a fault-injecting file system. Every test runs in a sandbox whose
 * work/target folder receives the unpacked files. KxpTest supplies helpers that read back data
 * forks, resource forks and Finder type and creator from that folder. KxpWriterTest adds a src
 * folder for the files to pack and writes its package to out/p.kxp. Reading tests check names,
 * contents, dates, refusal wording and return codes; writing tests compare bytes with the fixtures
 * and read each writable version back.
 */
#include <gtest/gtest.h>

#include <zlib.h>
#include <algorithm>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/CFile.h"
#include "foundation/CResFile.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPackageNameSet.h"
#include "package/CZorbKxpPackage.h"
#include "package/tests/PackageTestSupport.h"
#include "platform/os/Catalog.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/MacStatus.h"

namespace {
namespace PLEXAR_UNITY_ID {

using packagetest::Colon;
using packagetest::CopyFixture;
using packagetest::Pattern;
using packagetest::ReadBytes;
using packagetest::Tree;
using packagetest::Utf8;
using packagetest::WriteBytes;

// Encoding value the tests pass to SetFileNameEncoding to ask for Mac Roman names; a version 4
// package overrides it.
constexpr uint32_t kMacRoman = 0;

// Packs four characters into a 32-bit code with the first character in the highest byte, so "TEXT"
// puts the first 'T' in bits 24 to 31 and the last 'T' in bits 0 to 7. Exactly four characters are
// read, so a shorter string must not be passed.
uint32_t FourCC(const char* text) {
  // Each char passes through unsigned char first, so a byte above 0x7F is not sign-extended into
  // the upper bits before the shift.
  return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// Fixture for the reading tests: every test starts with an empty work/target folder and, after
// TearDown, leaves the default unpack limits behind.
class KxpTest : public testsupport::SandboxTest {
 protected:
  // The language goes into the config before sandbox.apply(), so the applied configuration carries
  // it, and the target folder exists before any test unpacks into it.
  void SetUp() override {
    // Western UI language: names of versions 1 to 3 are Mac Roman.
    sandbox.config().preferredLanguage = "en_US";
    sandbox.apply();
    sandbox.makeFolder("work/target");
  }
  // SetUnpackLimits changes process-wide limits; restoring the defaults here keeps one test's
  // limits from reaching later tests.
  void TearDown() override { CZorbPackage::SetUnpackLimits(CZorbPackage::kDefaultUnpackLimits); }

  // Colon path of the target folder, ending in its separator, in the form UnPackTo is normally
  // given.
  CString Target() { return Colon(sandbox, "work/target/"); }
  // POSIX path of the target, or of a slash-separated path below it; an empty argument yields the
  // folder itself.
  std::string TargetPosix(const std::string& relative = "") {
    return sandbox.posix("work/target" + (relative.empty() ? "" : "/" + relative));
  }
  std::string Read(const std::string& relative) { return ReadBytes(TargetPosix(relative)); }
  // Returns the whole resource fork of a file under the target, or an empty string when the fork
  // cannot be opened; an empty fork comes back empty without any read.
  std::string ReadResource(const std::string& relative) {
    CResFile fork;
    if (!fork.Open(Colon(sandbox, "work/target/" + relative), 0)) return "";
    std::string bytes(static_cast<size_t>(fork.GetLength()), '\0');
    if (!bytes.empty()) {
      // The read must deliver every byte GetLength reported, otherwise the test records a failure
      // but still returns the buffer.
      EXPECT_EQ(fork.Read(bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size());
    }
    fork.Close();
    return bytes;
  }
  // Reads a file's Finder info and returns its type and creator codes for comparison with FourCC
  // values; on a read failure the message names the path and the zero-filled buffer is decoded
  // anyway.
  std::pair<uint32_t, uint32_t> TypeCreator(const std::string& posix) {
    uint8_t info[platform::kFinderInfoSize] = {};
    EXPECT_EQ(platform::readFinderInfo(posix, info), platform::noErr) << posix;
    return {platform::finderInfoType(info), platform::finderInfoCreator(info)};
  }
  // The nothing-outside promise: the target's folder holds only the target.
  void ExpectNothingOutsideTarget() {
    // Any stray entry beside target, such as one made by a name climbing out with "..", makes this
    // listing differ.
    EXPECT_EQ(sandbox.list("work"), std::vector<std::string>{"target"});
    // The escaping names in the fixtures all aim at escape.txt, so finding one anywhere under the
    // sandbox root means a write left the target.
    EXPECT_FALSE(packagetest::AnyNamed(sandbox.root(), "escape.txt"));
  }
};

// ---------------------------------------------------------------------------
// Reading the generator's packages
// ---------------------------------------------------------------------------

struct FixtureNames {
  // Fixture file name under kxp/.
  const char* fixture;
  // Version that GetVersion must report after listing.
  uint32_t version;
  // Expected names in package order, with folders joined by colons.
  std::vector<std::string> names;
};

// Lists every fixture and checks its names in package order and its version; the header-only
// package lists nothing yet still reports version 3.
TEST_F(KxpTest, ListsTheNamesOfEachVersion) {
  const FixtureNames cases[] = {
      {"v1.kxp", 1, {"Readme.txt", "Docs:Caf\u00e9.txt", "empty.txt"}},
      // A leading "/" is dropped; "/", "\" and the yen sign separate.
      {"v2.kxp",
       2,
       {"Readme.txt", "Configuration:Commands:Tool.htm", "Lead:Slash.txt", "Yen:Stra\u00dfe.txt"}},
      {"v3.kxp", 3, {"Readme.txt", "Shared:big.bin", "empty.txt", "\u00dcber:na\u00efve.txt"}},
      {"v4.kxp", 4, {"Caf\u00e9:\u65e5\u672c\u8a9e.txt", "Readme.txt"}},
      {"header-only.kxp", 3, {}},
  };
  for (const FixtureNames& c : cases) {
    SCOPED_TRACE(c.fixture);
    CZorbKxpPackage package(CopyFixture(sandbox, "kxp/" + std::string(c.fixture), c.fixture));
    CZorbTypedVector<CString> names;
    // The stale entry shows that UnPackFileNames empties the vector before filling it; if it
    // appended, "stale" would stay at the front and the comparison would fail.
    names.push_back(CString(u"stale"));
    EXPECT_EQ(package.UnPackFileNames(names), 0);
    EXPECT_EQ(Utf8(names), c.names);
    EXPECT_EQ(package.GetVersion(), c.version);
  }
}

// Version 4 names are decoded as UTF-8 even after Mac Roman was requested, and the object reports
// kUTF8 afterwards; unpacking turns the colon name into a folder holding the file.
TEST_F(KxpTest, VersionFourNamesAreUtf8WhateverTheObjectWasTold) {
  CZorbKxpPackage package(CopyFixture(sandbox, "kxp/v4.kxp", "v4.kxp"));
  package.SetFileNameEncoding(kMacRoman);
  CZorbTypedVector<CString> names;
  ASSERT_EQ(package.UnPackFileNames(names), 0);
  EXPECT_EQ(Utf8(names)[0], "Caf\u00e9:\u65e5\u672c\u8a9e.txt");
  // The encoding reported after listing follows the package, not the value set before it.
  EXPECT_EQ(package.GetFileNameEncoding(), CZorbKxpPackage::kUTF8);
  ASSERT_EQ(package.UnPackTo(Target()), 0);
  EXPECT_EQ(Read("Caf\u00e9/\u65e5\u672c\u8a9e.txt"), Pattern(2100, 23));
}

// Version 1 and 2 unpacking: colons in names become folders, an entry with no data becomes an
// empty file, and version 2 also restores modification dates.
TEST_F(KxpTest, UnpacksVersionOneAndTwo) {
  CZorbKxpPackage v1(CopyFixture(sandbox, "kxp/v1.kxp", "v1.kxp"));
  ASSERT_EQ(v1.UnPackTo(Target()), 0);
  // Tree lists relative paths in sorted order, folders with a trailing slash, so Docs/ appears as
  // an entry of its own.
  EXPECT_EQ(Tree(TargetPosix()),
            (std::vector<std::string>{"Docs/", "Docs/Caf\u00e9.txt", "Readme.txt", "empty.txt"}));
  EXPECT_EQ(Read("Readme.txt"), "Hello, KXP!\n");
  EXPECT_EQ(Read("Docs/Caf\u00e9.txt"), Pattern(1500, 7));
  EXPECT_EQ(Read("empty.txt"), "");

  sandbox.makeFolder("work/target2");
  CZorbKxpPackage v2(CopyFixture(sandbox, "kxp/v2.kxp", "v2.kxp"));
  // A folder given without its trailing ":" still receives the files.
  ASSERT_EQ(v2.UnPackTo(Colon(sandbox, "work/target2")), 0);
  const std::string base = sandbox.posix("work/target2/");
  // Each name in v2 used a different separator in the fixture, yet every file lands at the
  // matching slash path.
  EXPECT_EQ(ReadBytes(base + "Configuration/Commands/Tool.htm"), Pattern(2048, 11));
  EXPECT_EQ(ReadBytes(base + "Lead/Slash.txt"), Pattern(10, 3));
  EXPECT_EQ(ReadBytes(base + "Yen/Stra\u00dfe.txt"), Pattern(1024, 5));
  // Version 2 carries the modification date, in local time.
  CZorbDateTime date;
  ASSERT_TRUE(CZorbOS::GetFileDateTime(Colon(sandbox, "work/target2/Readme.txt"), date));
  // CString renders a date unpadded as year-month-day-hour-minute-second, so the stored time must
  // come back unchanged in local time.
  EXPECT_EQ(CString(date), CString(u"2011-4-5-13-45-30"));
  // Unpacking into target2 must leave nothing in work beside the two folders.
  EXPECT_EQ(sandbox.list("work"), (std::vector<std::string>{"target", "target2"}));
}

// Version 3 restores data forks, resource forks, Finder type and creator, and dates.
TEST_F(KxpTest, UnpacksVersionThreeWithTypesCreatorsAndResourceForks) {
  CZorbKxpPackage package(CopyFixture(sandbox, "kxp/v3.kxp", "v3.kxp"));
  ASSERT_EQ(package.UnPackTo(Target()), 0);
  EXPECT_EQ(Read("Shared/big.bin"), Pattern(3000, 13));
  // The resource fork is kept apart from the data fork: 1500 bytes of one pattern beside 3000
  // bytes of another.
  EXPECT_EQ(ReadResource("Shared/big.bin"), Pattern(1500, 17));
  EXPECT_EQ(TypeCreator(TargetPosix("Shared/big.bin")),
            std::make_pair(FourCC("BINA"), FourCC("QQXm")));
  EXPECT_EQ(TypeCreator(TargetPosix("empty.txt")), std::make_pair(FourCC("TEXT"), FourCC("QqXm")));
  EXPECT_EQ(Read("empty.txt"), "");
  EXPECT_EQ(Read("\u00dcber/na\u00efve.txt"), Pattern(5, 19));
  // An empty resource fork leaves no sidecar behind.
  EXPECT_EQ(Tree(TargetPosix()),
            (std::vector<std::string>{"Readme.txt", "Shared/", "Shared/._big.bin", "Shared/big.bin",
                                      "empty.txt", "\u00dcber/", "\u00dcber/na\u00efve.txt"}));
  CZorbDateTime date;
  ASSERT_TRUE(CZorbOS::GetFileDateTime(Colon(sandbox, "work/target/Shared/big.bin"), date));
  EXPECT_EQ(CString(date), CString(u"2011-4-5-13-45-30"));
}

// A package holding only its 8-byte header unpacks with success and creates nothing.
TEST_F(KxpTest, HeaderOnlyPackageUnpacksNothing) {
  CZorbKxpPackage package(CopyFixture(sandbox, "kxp/header-only.kxp", "h.kxp"));
  EXPECT_EQ(package.UnPackTo(Target()), 0);
  EXPECT_TRUE(sandbox.list("work/target").empty());
}

// ---------------------------------------------------------------------------
// Broken and hostile packages
// ---------------------------------------------------------------------------

struct HostileCase {
  // Fixture file name under kxp/, copied to pkg.kxp for each case.
  const char* fixture;
  // Expected result of UnPackFileNames on a fresh object.
  int listResult;
  // Expected result of UnPackTo on a second fresh object.
  int unpackResult;
  // Refused by the check before unpacking: the target stays empty.
  bool targetEmpty;
  // Why the unpacking refused it, as words that follow "it".
  const char* reason;
};

// Each broken or hostile fixture is listed and then unpacked by separate objects, so the refusal
// text belongs to the unpacking alone; unsafe names, clashes, truncation, damaged chunks, unknown
// compression and an unknown version must fail with the given code and wording and leave nothing
// outside the target.
TEST_F(KxpTest, HostilePackagesFailWithoutWritingOutsideTheTarget) {
  const HostileCase cases[] = {
      {"name-dotdot.kxp", -1, -1, true, "holds an unsafe name: ../escape.txt"},
      {"name-dotdot-inner.kxp", -1, -1, true, "holds an unsafe name: a/../../escape.txt"},
      {"name-colons.kxp", -1, -1, true, "holds an unsafe name: a::escape.txt"},
      {"name-dot.kxp", -1, -1, true, "holds an unsafe name: ./a.txt"},
      {"name-absolute.kxp", -1, -1, true, "holds an unsafe name: /etc/escape.txt"},
      {"name-drive.kxp", -1, -1, true, "holds an unsafe name: C:\\escape.txt"},
      {"name-nul.kxp", -1, -1, true, "holds an unsafe name"},
      {"name-trailing-sep.kxp", -1, -1, true, "holds an unsafe name: folder/"},
      {"name-too-long.kxp", -1, -1, true, "holds a name too long or empty"},
      {"name-empty.kxp", -1, -1, true, "holds a name too long or empty"},
      {"dup-name.kxp", -1, -1, true, "holds clashing names: good.txt"},
      {"dup-case.kxp", -1, -1, true, "holds clashing names: GOOD.TXT"},
      {"file-then-folder.kxp", -1, -1, true, "holds clashing names: good.txt/inner.txt"},
      {"truncated-chunk.kxp", -1, -1, true, "is truncated"},
      {"garbage-short.kxp", -1, -1, true, "is truncated"},
      {"garbage-long.kxp", -1, -1, true, "holds a name too long or empty"},
      {"chunk-raw-too-big.kxp", -1, -1, true, "holds a damaged entry: good.txt"},
      {"chunk-comp-too-big.kxp", -1, -1, true, "holds a damaged entry: good.txt"},
      {"chunk-comp-zero.kxp", -1, -1, true, "holds a damaged entry: good.txt"},
      // Chunks are only inflated while unpacking: the first file is out.
      {"chunk-size-mismatch.kxp", 0, -1, false, "holds a damaged entry: short.txt"},
      // Listing reads no chunk; unpacking refuses before writing.
      {"compression-0.kxp", 0, -1, true, "is compressed in a way that cannot be read"},
      {"version-9.kxp", -2, -2, true, "is of a version that cannot be read (9)"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    const CString path = CopyFixture(sandbox, "kxp/" + std::string(c.fixture), "pkg.kxp");
    CZorbTypedVector<CString> names;
    // The listing runs on a temporary, so no state from it can reach the unpacker.
    EXPECT_EQ(CZorbKxpPackage(path).UnPackFileNames(names), c.listResult);
    CZorbKxpPackage unpacker(path);
    EXPECT_EQ(unpacker.UnPackTo(Target()), c.unpackResult);
    // GetRefusal returns the words that follow "it", so each case compares a whole phrase, some
    // ending with the offending name.
    EXPECT_EQ(unpacker.GetRefusal(), c.reason);
    // Only chunk-size-mismatch may leave files behind: its first file is written before the
    // damaged chunk of short.txt is inflated.
    if (c.targetEmpty) {
      EXPECT_TRUE(sandbox.list("work/target").empty());
    }
    ExpectNothingOutsideTarget();
    // The target is cleared and remade between cases, so a partial write in one case cannot be
    // counted in the next.
    std::filesystem::remove_all(TargetPosix());
    sandbox.makeFolder("work/target");
  }
}

// A package cut right after a complete entry cannot be told apart from a shorter package, so it
// lists and unpacks that entry; a cut inside the 4-byte terminator leaves the entry broken.
TEST_F(KxpTest, PackageCutBetweenEntriesReadsAsComplete) {
  // v1: "Readme.txt" with 12 bytes in one chunk, then "Docs/Caf\u00e9.txt".
  const std::string whole = ReadBytes(packagetest::TestData("kxp/v1.kxp"));
  uint32_t comp = 0;
  // In the version 1 layout the first chunk's compressed length sits after 8 header bytes, the
  // 4-byte name length, the 10 bytes of "Readme.txt" and the 4-byte raw length.
  std::memcpy(&comp, whole.data() + 8 + 4 + 10 + 4, 4);
  // End of the first entry: header 8, name length 4, name 10, raw and compressed lengths 8, the
  // compressed bytes, then the 4-byte zero terminator.
  const size_t firstEnd = 8 + 4 + 10 + 8 + comp + 4;
  WriteBytes(sandbox.posix("cut.kxp"), whole.substr(0, firstEnd));
  CZorbTypedVector<CString> names;
  EXPECT_EQ(CZorbKxpPackage(Colon(sandbox, "cut.kxp")).UnPackFileNames(names), 0);
  EXPECT_EQ(Utf8(names), std::vector<std::string>{"Readme.txt"});
  EXPECT_EQ(CZorbKxpPackage(Colon(sandbox, "cut.kxp")).UnPackTo(Target()), 0);
  EXPECT_EQ(Read("Readme.txt"), "Hello, KXP!\n");
  // One byte less cuts the terminator: the entry is broken.
  WriteBytes(sandbox.posix("cut.kxp"), whole.substr(0, firstEnd - 1));
  // The names vector is reused; only the return code matters here.
  EXPECT_EQ(CZorbKxpPackage(Colon(sandbox, "cut.kxp")).UnPackFileNames(names), -1);
}

TEST_F(KxpTest, UnknownVersionBesideItsDescriptionIsTheDescription) {
  // The caller picked "x.kxp" where "x.kxi" of the same length lies beside.
  const CString path = CopyFixture(sandbox, "kxp/version-9.kxp", "x.kxp");
  CZorbTypedVector<CString> names;
  EXPECT_EQ(CZorbKxpPackage(path).UnPackFileNames(names), -2);
  // The .kxi content is filler; only its length is made equal to the package's.
  WriteBytes(sandbox.posix("x.kxi"), std::string(ReadBytes(sandbox.posix("x.kxp")).size(), 'x'));
  EXPECT_EQ(CZorbKxpPackage(path).UnPackFileNames(names), -4);
  WriteBytes(sandbox.posix("x.kxi"), "shorter");
  EXPECT_EQ(CZorbKxpPackage(path).UnPackFileNames(names), -2);
}

// An extension's files zipped with a zip tool and named .kxp: the listing
// says it is a zip archive; a package of an unknown version is no zip
// archive, and one of a known version lists.
TEST_F(KxpTest, AZipArchiveNamedLikeAPackageIsMarkedAsSuch) {
  // "PK\3\4" is the zip local file header signature; "PK\5\6" starts a 22-byte
  // end-of-central-directory record, which alone makes an empty zip archive.
  const std::string zipped = "PK\3\4" + std::string(60, '\0');
  const std::string empty = "PK\5\6" + std::string(18, '\0');
  // Each case gives the listing result and the exact zip mark; the mark is empty for anything that
  // is not a zip archive, including a package of an unrecognised version.
  const struct {
    const char* what;
    std::string bytes;
    int listed;
    const char* mark;
  } cases[] = {
      {"a zip archive", zipped, -2, "is a zip archive, not a KXP package"},
      {"an empty zip archive", empty, -2, "is a zip archive, not a KXP package"},
      {"an unknown version", ReadBytes(std::string(PLEXAR_TESTDATA_DIR) + "/kxp/version-9.kxp"), -2,
       ""},
      {"a package", ReadBytes(std::string(PLEXAR_TESTDATA_DIR) + "/kxp/v3.kxp"), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(sandbox.posix("Tool.kxp"), c.bytes);
    CZorbKxpPackage package(Colon(sandbox, "Tool.kxp"));
    CZorbTypedVector<CString> names;
    // A zip archive is refused with -2, the same code as an unknown version, so only
    // GetZipToolMark tells the two apart.
    EXPECT_EQ(package.UnPackFileNames(names), c.listed);
    EXPECT_EQ(package.GetZipToolMark(), c.mark);
  }
}

// v1 places Docs/Café.txt, and Docs here is a link to a folder beside the target; the unpacking
// must fail rather than write through it, leaving the outside folder empty.
TEST_F(KxpTest, LinkInsideTheTargetIsNotFollowed) {
  sandbox.makeFolder("work/outside");
  std::filesystem::create_directory_symlink("../outside", TargetPosix("Docs"));
  CZorbKxpPackage package(CopyFixture(sandbox, "kxp/v1.kxp", "v1.kxp"));
  EXPECT_EQ(package.UnPackTo(Target()), -1);
  EXPECT_TRUE(sandbox.list("work/outside").empty());
}

TEST_F(KxpTest, UnpackLimitsAreCheckedBeforeWriting) {
  // v1 holds 3 entries and 1512 bytes.
  const CString path = CopyFixture(sandbox, "kxp/v1.kxp", "v1.kxp");
  // The limits are a byte total and an entry count, both inclusive: 1511 is one byte short of v1's
  // 1512 and 2 is one entry short of its 3, while exactly 1512 and 3 pass.
  CZorbPackage::SetUnpackLimits({1511, 100});
  {
    CZorbKxpPackage package(path);
    EXPECT_EQ(package.UnPackTo(Target()), -1);
    // The refusal names the limit.
    EXPECT_EQ(package.GetRefusal(), "expands to more bytes than allowed (1511 bytes)");
  }
  // A byte limit of 1 MiB is ample, so only the entry limit of 2 against 3 entries refuses here,
  // and it does so before writing anything.
  CZorbPackage::SetUnpackLimits({1 << 20, 2});
  EXPECT_EQ(CZorbKxpPackage(path).UnPackTo(Target()), -1);
  EXPECT_TRUE(sandbox.list("work/target").empty());
  CZorbPackage::SetUnpackLimits({1512, 3});
  EXPECT_EQ(CZorbKxpPackage(path).UnPackTo(Target()), 0);
}

// UnPackTo returns -1 for a folder that does not exist and for a null path, and a package file
// that does not exist fails both listing and unpacking with -1.
TEST_F(KxpTest, UnpackNeedsAnExistingFolder) {
  CZorbKxpPackage package(CopyFixture(sandbox, "kxp/v1.kxp", "v1.kxp"));
  EXPECT_EQ(package.UnPackTo(Colon(sandbox, "work/missing/")), -1);
  EXPECT_EQ(package.UnPackTo(nullptr), -1);
  CZorbKxpPackage missing(Colon(sandbox, "none.kxp"));
  CZorbTypedVector<CString> names;
  EXPECT_EQ(missing.UnPackFileNames(names), -1);
  EXPECT_EQ(missing.UnPackTo(Target()), -1);
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

class KxpWriterTest : public KxpTest {
 protected:
  // Adds src, the folder holding files to pack; tests point SetRelativeRoot at it so the stored
  // names are relative to it.
  void SetUp() override {
    KxpTest::SetUp();
    sandbox.makeFolder("src");
  }
  // Writes data to src/relative and returns the colon path PackFile takes.
  CString Source(const std::string& relative, const std::string& data) {
    WriteBytes(sandbox.posix("src/" + relative), data);
    return Colon(sandbox, "src/" + relative);
  }
  // An ASSERT here only returns from the helper; the failure is recorded and the calling test goes
  // on.
  void SetDate(const CString& path, uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
               uint16_t minute, uint16_t second) {
    CZorbDateTime date;
    date.Set(year, month, day, hour, minute, second);
    ASSERT_TRUE(CZorbOS::SetFileDateTime(path, date));
  }
  // Writes data as the file's resource fork; Write returns 0 on success here.
  void SetResourceFork(const CString& path, const std::string& data) {
    CResFile fork;
    ASSERT_TRUE(fork.Open(path, 1));
    ASSERT_EQ(fork.Write(data.data(), static_cast<unsigned>(data.size())), 0);
    fork.Close();
  }
  // Every writer test writes out/p.kxp, so each must create the out folder first.
  CString PackagePath() { return Colon(sandbox, "out/p.kxp"); }
  std::string PackageBytes() { return ReadBytes(sandbox.posix("out/p.kxp")); }
};

// Our writer and the independent generator agree byte for byte.
TEST_F(KxpWriterTest, WritesWhatTheGeneratorWrites) {
  // Rebuilds the inputs of v3.kxp, with the same names, contents, resource fork, types, creators
  // and dates, so the written package must equal the fixture byte for byte.
  const CString readme = Source("Readme.txt", "Hello, KXP!\n");
  const CString big = Source("Shared/big.bin", Pattern(3000, 13));
  const CString empty = Source("empty.txt", "");
  const CString naive = Source("\u00dcber/na\u00efve.txt", Pattern(5, 19));
  SetResourceFork(big, Pattern(1500, 17));
  ASSERT_EQ(CZorbOS::SetFileTypeAndCreator(readme, FourCC("TEXT"), FourCC("ttxt")),
            platform::noErr);
  ASSERT_EQ(CZorbOS::SetFileTypeAndCreator(big, FourCC("BINA"), FourCC("QQXm")), platform::noErr);
  ASSERT_EQ(CZorbOS::SetFileTypeAndCreator(empty, FourCC("TEXT"), FourCC("QqXm")), platform::noErr);
  ASSERT_EQ(CZorbOS::SetFileTypeAndCreator(naive, FourCC("????"), FourCC("????")), platform::noErr);
  // Every file gets the fixture's date, 2011-4-5 13:45:30.
  for (const CString& path : {readme, big, empty, naive}) SetDate(path, 2011, 4, 5, 13, 45, 30);
  sandbox.makeFolder("out");

  CZorbKxpPackage package;
  package.SetFileNameEncoding(kMacRoman);
  // Version 3 matches the fixture, with Mac Roman names set before Create as for Western names of
  // versions 1 to 3.
  ASSERT_EQ(package.Create(PackagePath(), 3), 0);
  package.SetRelativeRoot(Colon(sandbox, "src/"));
  for (const CString& path : {readme, big, empty, naive})
    ASSERT_EQ(package.PackFile(path, true, false), 0);
  // Once PackComplete has run, the whole file must match the fixture exactly.
  EXPECT_EQ(package.PackComplete(), 0);
  EXPECT_EQ(PackageBytes(), ReadBytes(packagetest::TestData("kxp/v3.kxp")));
  EXPECT_EQ(TypeCreator(sandbox.posix("out/p.kxp")),
            std::make_pair(CZorbKxpPackage::kFileType, FourCC("????")));
}

// Writes versions 2, 3 and 4 and reads each back: names, data, a leap-day date and, for versions 3
// and 4, the text file's resource fork and type and creator.
TEST_F(KxpWriterTest, RoundTripsEachWritableVersion) {
  const CString text = Source("Docs/Caf\u00e9.txt", Pattern(5000, 3));
  const CString exact = Source("exact.bin", Pattern(2048, 9));
  const CString empty = Source("empty.txt", "");
  SetResourceFork(text, Pattern(1300, 5));
  ASSERT_EQ(CZorbOS::SetFileTypeAndCreator(text, FourCC("TEXT"), FourCC("QqXm")), platform::noErr);
  SetDate(text, 2020, 2, 29, 23, 59, 58);
  sandbox.makeFolder("out");

  // Each pass uses a fresh writer on the same path; Create replaces the previous package.
  for (int version : {2, 3, 4}) {
    SCOPED_TRACE(version);
    CZorbKxpPackage writer;
    writer.SetCreator(FourCC("QqXm"));
    ASSERT_EQ(writer.Create(PackagePath(), version), 0);
    writer.SetRelativeRoot(Colon(sandbox, "src/"));
    for (const CString& path : {text, exact, empty})
      ASSERT_EQ(writer.PackFile(path, true, false), 0);

    // The reader opens the package without PackComplete and while the writer is alive, so each
    // entry must already be in the file once PackFile returns.
    CZorbKxpPackage reader(PackagePath());
    CZorbTypedVector<CString> names;
    ASSERT_EQ(reader.UnPackFileNames(names), 0);
    EXPECT_EQ(Utf8(names),
              (std::vector<std::string>{"Docs:Caf\u00e9.txt", "exact.bin", "empty.txt"}));
    EXPECT_EQ(reader.GetVersion(), static_cast<uint32_t>(version));
    ASSERT_EQ(reader.UnPackTo(Target()), 0);
    EXPECT_EQ(Read("Docs/Caf\u00e9.txt"), Pattern(5000, 3));
    EXPECT_EQ(Read("exact.bin"), Pattern(2048, 9));
    EXPECT_EQ(Read("empty.txt"), "");
    CZorbDateTime date;
    ASSERT_TRUE(CZorbOS::GetFileDateTime(Colon(sandbox, "work/target/Docs/Caf\u00e9.txt"), date));
    EXPECT_EQ(CString(date), CString(u"2020-2-29-23-59-58"));
    // Versions below 3 hold no resource fork or type and creator, so the unpacked text file comes
    // back with an empty fork.
    if (version >= 3) {
      EXPECT_EQ(ReadResource("Docs/Caf\u00e9.txt"), Pattern(1300, 5));
      EXPECT_EQ(TypeCreator(TargetPosix("Docs/Caf\u00e9.txt")),
                std::make_pair(FourCC("TEXT"), FourCC("QqXm")));
    } else {
      EXPECT_EQ(ReadResource("Docs/Caf\u00e9.txt"), "");
    }
    // The target is cleared so the next version's files are not mixed with these.
    std::filesystem::remove_all(TargetPosix());
    sandbox.makeFolder("work/target");
  }
}

// 2048 bytes are stored as two full 1024-byte chunks and a zero terminator, with no partial or
// empty chunk between them.
TEST_F(KxpWriterTest, ForksAreCutIntoFullChunks) {
  const CString exact = Source("exact.bin", Pattern(2048, 9));
  sandbox.makeFolder("out");
  CZorbKxpPackage writer;
  ASSERT_EQ(writer.Create(PackagePath(), 3), 0);
  ASSERT_EQ(writer.PackFile(u"exact.bin", exact, true, false), 0);
  // Header, name, date, type and creator, then the chunk headers.
  const std::string bytes = PackageBytes();
  // The data fork's chunk headers start after the 8-byte header, the 4-byte name length, the 9
  // bytes of "exact.bin", 12 bytes of date and 8 bytes of type and creator.
  size_t at = 8 + 4 + 9 + 12 + 8;
  std::vector<uint32_t> raws;
  // Walks the chunk headers: a raw length and, unless it is zero, a compressed length followed by
  // that many compressed bytes to skip.
  for (;;) {
    uint32_t raw = 0;
    std::memcpy(&raw, bytes.data() + at, 4);
    at += 4;
    raws.push_back(raw);
    if (raw == 0) break;
    uint32_t comp = 0;
    std::memcpy(&comp, bytes.data() + at, 4);
    at += 4 + comp;
  }
  EXPECT_EQ(raws, (std::vector<uint32_t>{1024, 1024, 0}));
  // The empty resource fork is a terminator alone, and the entry ends there.
  EXPECT_EQ(bytes.size(), at + 4);
}

// Version 0 makes a version 3 header, a second Create on the same path leaves only the new 8-byte
// header, and a path in a missing folder fails with -1.
TEST_F(KxpWriterTest, CreateWritesTheHeader) {
  sandbox.makeFolder("out");
  CZorbKxpPackage writer;
  ASSERT_EQ(writer.Create(PackagePath(), 0), 0);
  // The first four bytes hold the version as a little-endian 32-bit value, followed by a second
  // word of 1, as KxpVersion1 also writes.
  EXPECT_EQ(PackageBytes(), std::string("\x03\0\0\0\x01\0\0\0", 8));
  ASSERT_EQ(writer.Create(PackagePath(), 2), 0);
  EXPECT_EQ(PackageBytes(), std::string("\x02\0\0\0\x01\0\0\0", 8));
  EXPECT_EQ(writer.Create(Colon(sandbox, "missing/p.kxp"), 3), -1);
}

// Every refused PackFile must leave the package's bytes as they were after Create.
TEST_F(KxpWriterTest, RefusesWhatItCannotWriteAndLeavesThePackageAsItWas) {
  const CString file = Source("a.txt", "a");
  sandbox.makeFolder("out");
  CZorbKxpPackage writer;
  ASSERT_EQ(writer.Create(PackagePath(), 3), 0);
  const std::string before = PackageBytes();
  // Names the reader would refuse, or that Mac Roman cannot hold.
  for (const char16_t* name :
       {u"a::b.txt", u"..:a.txt", u":a.txt", u"a:.:b", u"a:", u"\u65e5\u672c.txt"})
    EXPECT_EQ(writer.PackFile(name, file, false, false), -1);
  // A source file that does not exist is refused.
  EXPECT_EQ(writer.PackFile(u"x.txt", Colon(sandbox, "src/missing.txt"), false, false), -1);
  // A relative root that does not contain the file yields no relative name, so the entry is
  // refused.
  writer.SetRelativeRoot(Colon(sandbox, "elsewhere/"));
  EXPECT_EQ(writer.PackFile(file, false, false), -1);
  // The writer refuses entries at version 1 and at version 5.
  for (uint32_t version : {1u, 5u}) {
    writer.SetVersion(version);
    EXPECT_EQ(writer.PackFile(u"a.txt", file, false, false), -1);
  }
  EXPECT_EQ(PackageBytes(), before);
  // Version 4 stores UTF-8 and takes any name.
  writer.SetVersion(4);
  // At version 4 a name outside Mac Roman is accepted.
  EXPECT_EQ(writer.PackFile(u"\u65e5\u672c.txt", file, false, false), 0);
}

// Only the file's own extension is removed; the dot in the folder name dir.x stays.
TEST_F(KxpWriterTest, StripsTheExtensionWhenAsked) {
  const CString file = Source("dir.x/name.ext", "z");
  sandbox.makeFolder("out");
  CZorbKxpPackage writer;
  ASSERT_EQ(writer.Create(PackagePath(), 3), 0);
  writer.SetRelativeRoot(Colon(sandbox, "src/"));
  ASSERT_EQ(writer.PackFile(file, false, true), 0);
  CZorbTypedVector<CString> names;
  ASSERT_EQ(CZorbKxpPackage(PackagePath()).UnPackFileNames(names), 0);
  EXPECT_EQ(Utf8(names), std::vector<std::string>{"dir.x:name"});
}

// A failing entry is cut away: the package goes back to its bytes after the first entry whether
// the full disk recovers or stays full, and still lists only first.txt.
TEST_F(KxpWriterTest, FailedEntryIsCutOffTheEnd) {
  const CString first = Source("first.txt", Pattern(100, 1));
  // Between one and two write buffers (128 KiB each) once packed.
  const CString second = Source("second.bin", packagetest::Noise(200000, 7));
  sandbox.makeFolder("out");
  CZorbKxpPackage writer;
  ASSERT_EQ(writer.Create(PackagePath(), 3), 0);
  writer.SetRelativeRoot(Colon(sandbox, "src/"));
  ASSERT_EQ(writer.PackFile(first, false, false), 0);
  const std::string before = PackageBytes();
  // The first write buffer lands; the second, written when the entry is
  // complete, finds the disk full. The disk may stay full: what is still
  // buffered can then never be written out.
  for (int times : {1, -1}) {
    SCOPED_TRACE(times);
    platform::FaultInjectingFileSystem fs;
    // The override routes file calls through fs until this pass's scope ends.
    platform::FileSystemOverride use(fs);
    fs.addRule({platform::kFsWrite, "p.kxp", 1, times, ENOSPC});
    EXPECT_EQ(writer.PackFile(second, false, false), -1);
    // At least one injected failure shows the fault struck the package and not some other path.
    EXPECT_GE(fs.injectedFailures(), 1);
    EXPECT_EQ(PackageBytes(), before);
  }
  CZorbTypedVector<CString> names;
  ASSERT_EQ(CZorbKxpPackage(PackagePath()).UnPackFileNames(names), 0);
  EXPECT_EQ(Utf8(names), std::vector<std::string>{"first.txt"});
}

// Compress refuses null input with -1; Decompress fails when the output buffer is too small or the
// input is cut short, sets the output length to the bytes produced, and returns -3 once
// compression is set to 0.
TEST_F(KxpWriterTest, ChunkCodecRefusesWhatItCannotDo) {
  CZorbKxpPackage package;
  unsigned char raw[16] = "0123456789abcde";
  unsigned char comp[64];
  // compLength carries the buffer size in and the compressed size out.
  uint32_t compLength = sizeof comp;
  EXPECT_EQ(package.Compress(nullptr, 4, comp, compLength), -1);
  ASSERT_EQ(package.Compress(raw, 16, comp, compLength), 0);
  unsigned char out[16];
  uint32_t outLength = 8;
  EXPECT_NE(package.Decompress(comp, compLength, out, outLength), 0);  // too little room
  outLength = 16;
  EXPECT_EQ(package.Decompress(comp, compLength, out, outLength), 0);
  EXPECT_EQ(outLength, 16u);
  EXPECT_EQ(std::memcmp(out, raw, 16), 0);
  EXPECT_NE(package.Decompress(comp, compLength - 3, out, outLength), 0);  // cut short
  package.SetCompression(0);
  EXPECT_EQ(package.Decompress(comp, compLength, out, outLength), -3);
}

// A version 1 package: each entry's name and its data in chunks of 1 KiB.
std::string KxpVersion1(const std::vector<std::pair<std::string, std::string>>& entries) {
  // put copies the value's memory, so the words are written in the host's byte order.
  std::string out;
  const auto put = [&out](uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); };
  // Header words: version 1, then 1.
  put(1);
  put(1);
  for (const auto& [name, data] : entries) {
    put(static_cast<uint32_t>(name.size()));
    out += name;
    // Each chunk holds at most kChunkSize bytes, so 2500 bytes with 1024-byte chunks give 1024,
    // 1024 and 452; empty data writes no chunk at all, only the terminator.
    for (size_t at = 0; at < data.size(); at += CZorbKxpPackage::kChunkSize) {
      const std::string chunk = data.substr(at, CZorbKxpPackage::kChunkSize);
      // compressBound sizes the buffer for the worst case; compress then sets packedLength to the
      // bytes it actually produced.
      std::string packed(compressBound(chunk.size()), '\0');
      uLongf packedLength = packed.size();
      compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
               reinterpret_cast<const Bytef*>(chunk.data()), chunk.size());
      put(static_cast<uint32_t>(chunk.size()));
      put(static_cast<uint32_t>(packedLength));
      out.append(packed.data(), packedLength);
    }
    // A raw length of zero ends the entry.
    put(0);
  }
  return out;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// How often the folder at posix was listed through the file-system seam.
int Listings(const platform::FaultInjectingFileSystem& fs, const std::string& posix) {
  // Only list calls on exactly this path count; listings of a parent or a child folder do not.
  int count = 0;
  for (const auto& call : fs.calls())
    if (call.op == platform::kFsList && call.path == posix) ++count;
  return count;
}

// A name whose path cannot exist below the folder is refused before
// anything is written; listing refuses the names no folder could hold.
TEST_F(KxpTest, NamesBeyondTheLimitsAreRefusedBeforeWriting) {
  // kMaxDepth components: kMaxDepth - 1 folders named d and the file x.txt, the deepest name
  // allowed.
  const std::string deepest = Repeat("d/", CZorbPackageNameSet::kMaxDepth - 1) + "x.txt";
  // Each name follows first.txt; 3000 levels make 6001 bytes, 255 bytes is the longest component
  // accepted, and the last name is 11 components of 200 bytes, 2212 bytes in all, which listing
  // accepts but unpacking refuses.
  struct Case {
    const char* what;
    std::string name;
    int listResult;
    int unpackResult;
  } cases[] = {
      {"as deep as allowed", deepest, 0, 0},
      {"one level deeper", "d/" + deepest, -1, -1},
      {"3,000 levels in 6 KB", Repeat("d/", 3000) + "x", -1, -1},
      {"the longest component", std::string(255, 'n'), 0, 0},
      {"a longer component", std::string(256, 'n'), -1, -1},
      {"a longer path than the program's", Repeat(std::string(200, 'p') + "/", 11) + "x", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(sandbox.posix("n.kxp"), KxpVersion1({{"first.txt", "1"}, {c.name, "x"}}));
    CZorbTypedVector<CString> names;
    EXPECT_EQ(CZorbKxpPackage(Colon(sandbox, "n.kxp")).UnPackFileNames(names), c.listResult);
    EXPECT_EQ(CZorbKxpPackage(Colon(sandbox, "n.kxp")).UnPackTo(Target()), c.unpackResult);
    // The target stays empty exactly when unpacking fails, so first.txt is never written ahead of
    // a refused name.
    EXPECT_EQ(sandbox.list("work/target").empty(), c.unpackResult != 0);
    std::filesystem::remove_all(TargetPosix());
    sandbox.makeFolder("work/target");
  }
}

// Each new name is looked up in its folder without listing the folder for
// it: the folder is listed once, whatever the number of entries.
TEST_F(KxpTest, AFolderIsListedOnceForAllItsNewEntries) {
  std::vector<std::pair<std::string, std::string>> entries;
  // A hundred one-byte files in the single folder many.
  for (int i = 0; i < 100; ++i) entries.emplace_back("many/f" + std::to_string(i) + ".txt", "x");
  WriteBytes(sandbox.posix("m.kxp"), KxpVersion1(entries));
  platform::FaultInjectingFileSystem faults;
  {
    platform::FileSystemOverride use(faults);
    ASSERT_EQ(CZorbKxpPackage(Colon(sandbox, "m.kxp")).UnPackTo(Target()), 0);
  }
  EXPECT_EQ(sandbox.list("work/target/many").size(), 100u);
  // At most one listing of many and one of the target, however many entries were created in them.
  EXPECT_LE(Listings(faults, TargetPosix("many")), 1);
  EXPECT_LE(Listings(faults, TargetPosix()), 1);
}

TEST_F(KxpTest, NewFilesComeWholeAndAnOldOneOfAnotherCaseIsReplaced) {
  // Larger than one write of the unpacking; and one of a single byte.
  const std::string big = Pattern(300000, 3);
  WriteBytes(sandbox.posix("m.kxp"),
             KxpVersion1({{"big.bin", big}, {"one.txt", "1"}, {"Old.txt", "new"}}));
  // old.TXT matches Old.txt only when case is ignored; afterwards Old.txt alone remains, holding
  // the package's data.
  sandbox.writeFile("work/target/old.TXT", "old");
  ASSERT_EQ(CZorbKxpPackage(Colon(sandbox, "m.kxp")).UnPackTo(Target()), 0);
  EXPECT_EQ(Read("big.bin"), big);
  EXPECT_EQ(Read("one.txt"), "1");
  EXPECT_EQ(Tree(TargetPosix()), (std::vector<std::string>{"Old.txt", "big.bin", "one.txt"}));
  EXPECT_EQ(Read("Old.txt"), "new");
}

// A link where a file goes, by its name or in another case, is not written
// through; an old file in the target is still replaced.
TEST_F(KxpTest, ALinkInPlaceOfAFileIsNotWrittenThrough) {
  sandbox.makeFolder("work/outside");
  sandbox.writeFile("work/outside/kept.txt", "kept");
  WriteBytes(sandbox.posix("l.kxp"), KxpVersion1({{"One.txt", "new"}}));
  for (const char* name : {"One.txt", "ONE.TXT"}) {
    SCOPED_TRACE(name);
    // A link to outside/kept.txt sits under the exact name and then under another case; the
    // unpacking fails and kept.txt keeps its content.
    std::filesystem::create_symlink("../outside/kept.txt", TargetPosix(name));
    EXPECT_EQ(CZorbKxpPackage(Colon(sandbox, "l.kxp")).UnPackTo(Target()), -1);
    EXPECT_EQ(sandbox.readFile("work/outside/kept.txt"), "kept");
    // The link itself is removed; the file it points to stays.
    std::filesystem::remove(TargetPosix(name));
  }
}

// A file whose type, creator or date cannot be set, or an old file that
// stays locked, is not unpacked as the package holds it: the unpacking fails.
TEST_F(KxpTest, AFileWhoseAttributesCannotBeSetFailsTheUnpacking) {
  // name labels the case, op is the file-system operation failed on Readme.txt, and lockedBefore
  // first puts an old read-only Readme.txt in the target.
  struct Case {
    const char* name;
    uint32_t op;
    bool lockedBefore;
  } cases[] = {
      {"type and creator", platform::kFsSetXattr, false},
      {"date", platform::kFsSetTimes, false},
      {"lock", platform::kFsChmod, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lockedBefore) {
      sandbox.writeFile("work/target/Readme.txt", "old");
      // Only owner read is left, so the old file stays locked when the chmod on it fails.
      std::filesystem::permissions(TargetPosix("Readme.txt"), std::filesystem::perms::owner_read);
    }
    CZorbKxpPackage package(CopyFixture(sandbox, "kxp/v3.kxp", "v3.kxp"));
    {
      platform::FaultInjectingFileSystem faults;
      platform::FileSystemOverride use(faults);
      // Only this path and this operation fail; every other call goes through.
      faults.failPath(TargetPosix("Readme.txt"), EIO, c.op);
      EXPECT_EQ(package.UnPackTo(Target()), -1);
    }
    // The target folder's permissions are reset so remove_all can clear it before the next case.
    std::filesystem::permissions(TargetPosix(), std::filesystem::perms::owner_all);
    std::filesystem::remove_all(TargetPosix());
    sandbox.makeFolder("work/target");
  }
}

// The files are made durable once all are written; success is reported only
// when that worked.
TEST_F(KxpTest, UnpackingReportsFailureWhenTheFilesCannotBeMadeDurable) {
  // The first unpacking fails because syncing Readme.txt fails; the same object then unpacks again
  // without faults and must succeed, syncing each file and folder exactly once.
  CZorbKxpPackage package(CopyFixture(sandbox, "kxp/v3.kxp", "v3.kxp"));
  platform::FaultInjectingFileSystem faults;
  platform::FileSystemOverride use(faults);
  faults.failPath(TargetPosix("Readme.txt"), EIO, platform::kFsSync);
  EXPECT_EQ(package.UnPackTo(Target()), -1);
  faults.clearRules();
  // Calls recorded before the second unpacking are skipped, so only its syncs are counted.
  const size_t before = faults.calls().size();
  EXPECT_EQ(package.UnPackTo(Target()), 0);
  // One pass at the end: each file and each folder once.
  const std::vector<platform::FaultInjectingFileSystem::Call> calls = faults.calls();
  std::vector<std::string> synced;
  for (size_t i = before; i < calls.size(); ++i)
    if (calls[i].op == platform::kFsSync) synced.push_back(calls[i].path);
  // A set as large as the vector means no path was synced twice.
  EXPECT_EQ(std::set<std::string>(synced.begin(), synced.end()).size(), synced.size());
  const auto has = [&](const std::string& path) {
    return std::find(synced.begin(), synced.end(), path) != synced.end();
  };
  EXPECT_TRUE(has(TargetPosix("Readme.txt")));
  EXPECT_TRUE(has(TargetPosix("Shared/big.bin")));
  EXPECT_TRUE(has(TargetPosix("Shared")));
  // The target folder itself is synced as well as the files and the Shared folder.
  EXPECT_TRUE(has(TargetPosix()));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

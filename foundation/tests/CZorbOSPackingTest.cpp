/*
 * Exercises CZorbOS zip packing and unpacking on the sandboxed disk that CZorbOSTest provides.
 * Each test builds files under the sandbox, packs or unpacks through CZorbOS, and checks the
 * result with helpers of the Packing fixture. Tree takes a folder snapshot of paths and contents.
 * SetDate and DateOf carry file dates through CZorbDateTime. WriteZip builds archives entry by
 * entry, so names and bytes can be escaping, clashing or damaged. FaultInjectingFileSystem,
 * installed for a scope by FileSystemOverride, makes chosen opens or writes fail and records the
 * folder listings the unpacking makes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPackageNameSet.h"
#include "foundation/tests/CZorbOSTestFixture.h"
#include "pkg/BasePkgEntryIterator.h"
#include "pkg/ZipPackageFactory.h"
#include "pkg/tests/ZipTestSupport.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileSystem.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

// Fixture helpers that turn sandbox-relative paths into snapshots, dates and hand-built archives;
// every path they take is relative to the sandbox of CZorbOSTest.
class Packing : public CZorbOSTest {
 protected:
  // Every file (path -> contents) and folder (path -> "/") below relative.
  std::map<std::string, std::string> Tree(const std::string& relative) {
    // A std::map, so two snapshots compare equal whatever order the directory walk visits items
    // in; empty folders appear as "/" entries and are compared too.
    std::map<std::string, std::string> tree;
    const fs::path top = sandbox.posix(relative);
    for (const auto& item : fs::recursive_directory_iterator(top)) {
      // Keys are relative to top, so the same tree under two roots yields the same keys, e.g.
      // "B/c.txt" for both src and new/dest.
      const std::string name = fs::relative(item.path(), top).string();
      tree[name] = item.is_directory() ? "/" : sandbox.readFile(relative + "/" + name);
    }
    return tree;
  }

  // Sets the file's date to the given calendar time; the ints are narrowed to the uint16_t values
  // CZorbDateTime::Set takes.
  void SetDate(const std::string& relative, int y, int mo, int d, int h, int mi, int s) {
    CZorbDateTime date;
    date.Set(static_cast<uint16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
             static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s));
    // A failure here returns only from this void helper, not from the calling test, as ASSERT_TRUE
    // does in any void function.
    ASSERT_TRUE(CZorbOS::SetFileDateTime(C(relative), date)) << relative;
  }

  // Gives the date as text such as "2010-3-10-1-2-4", year through second without padding; a
  // failed read is recorded and the text of the untouched date is still returned.
  std::string DateOf(const std::string& relative) {
    CZorbDateTime date;
    EXPECT_TRUE(CZorbOS::GetFileDateTime(C(relative), date)) << relative;
    return Str(CString(date));
  }

  // A zip written entry by entry with the record classes, names as given.
  void WriteZip(const std::string& relative,
                const std::vector<std::pair<std::string, std::string>>& entries) {
    // Built in memory and written whole, so names go in verbatim, including ones packing never
    // produces, such as "../evil.txt".
    auto file = std::make_shared<pkgtest::MemoryFile>();
    pkgtest::ArchiveWriter writer(file);
    for (const auto& [name, data] : entries) writer.add(name, data);
    writer.finish();
    sandbox.writeFile(relative, file->str());
  }

  // Asks the shell whether an unzip program is on the PATH; the external check is skipped where it
  // is missing.
  static bool HaveUnzip() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }
};

std::string RandomBytes(size_t n) {
  // Fixed seed, so every run packs the same bytes; each 32-bit draw is cut down to one char.
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST_F(Packing, DosTextsOfDatesAndTimes) {
  struct Case {
    int y, mo, d, h, mi, s;
    const char* date;
    const char* time;
  } cases[] = {
      {2010, 3, 10, 1, 2, 4, "6A3C", "4208"},
      {1980, 1, 1, 0, 0, 0, "2100", "0000"},
      {2024, 12, 31, 23, 59, 59, "9F59", "7DBF"},
      {1979, 12, 31, 23, 59, 59, "1500", "0000"},  // before DOS dates: "none"
  };
  // Each case must convert to the expected pair of four-digit hex texts; the last case lies before
  // 1980 and still succeeds, yielding the fixed texts marked as none.
  for (const Case& c : cases) {
    CZorbDateTime dt;
    dt.Set(static_cast<uint16_t>(c.y), static_cast<uint16_t>(c.mo), static_cast<uint16_t>(c.d),
           static_cast<uint16_t>(c.h), static_cast<uint16_t>(c.mi), static_cast<uint16_t>(c.s));
    std::string date, time;
    EXPECT_TRUE(CZorbOS::transferDateTimeToDosTime(dt, date, time));
    EXPECT_EQ(date, c.date) << c.y;
    EXPECT_EQ(time, c.time) << c.y;
  }
  CZorbDateTime back;
  EXPECT_TRUE(CZorbOS::transferDosTimeToDateTime("6A3C", "4208", back));
  EXPECT_EQ(Str(CString(back)), "2010-3-10-1-2-4");
  // Converting back, 59 seconds returns as 58 because DOS times keep seconds in two-second steps.
  EXPECT_TRUE(CZorbOS::transferDosTimeToDateTime("9F59", "7DBF", back));
  EXPECT_EQ(Str(CString(back)), "2024-12-31-23-59-58");
}

TEST_F(Packing, TreeRoundTripsWithDatesAndEmptyFolders) {
  sandbox.makeFolder("src/A");
  sandbox.writeFile("src/B/c.txt", "see");
  // 5000 random bytes and a run of 20000 equal bytes give both hard-to-compress and highly
  // compressible entries.
  sandbox.writeFile("src/top.bin", RandomBytes(5000));
  sandbox.writeFile("src/deep/er/est/d.txt", std::string(20000, 'd'));
  // A colon in a name, which colon paths write as '/', must survive the round trip.
  sandbox.writeFile("src/name:with colon.txt", "colon");
  sandbox.writeFile("src/empty.txt", "");
  sandbox.makeFolder("src/deep/hollow");
  SetDate("src/B/c.txt", 2010, 3, 10, 1, 2, 4);
  // 13 seconds is odd, so after the round trip it reads back as 12.
  SetDate("src/top.bin", 2012, 3, 27, 10, 30, 13);

  // The folder out does not exist beforehand.
  ASSERT_TRUE(CZorbOS::PackZipFile(C("out/t.zip"), C("src")));
  const std::string zip = sandbox.posix("out/t.zip");
  if (HaveUnzip()) {
    // When unzip is present it tests the archive as an independent reader.
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' >/dev/null 2>&1").c_str()), 0);
  }
  {
    // Files first, then the empty folders; the dates travel as DOS texts.
    auto package = pkg::zip::ZipPackageFactory::getInstance()->openPackage(zip, std::ios_base::in);
    std::vector<std::string> names;
    for (pkg::BasePkgEntryIterator it(package); it.isValid(); ++it)
      names.push_back((*it)->getName());
    // Seven entries: five files (B/c.txt, top.bin, deep/er/est/d.txt, the colon name, empty.txt)
    // plus the empty folders A/ and deep/hollow/; folders with contents get no entry of their own.
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"A/", "deep/hollow/"}));
    auto c = package->getFile("B/c.txt", true);
    EXPECT_EQ(c->getProperty(pkg::kZipPropDOSDate), "6A3C");
    EXPECT_EQ(c->getProperty(pkg::kZipPropDOSTime), "4208");
    EXPECT_EQ(package->entryExists("name:with colon.txt"), pkg::kEntryFile);
    package->close();
  }

  ASSERT_TRUE(CZorbOS::unPackZipFile(C("out/t.zip"), C("new/dest")));
  EXPECT_EQ(Tree("new/dest"), Tree("src"));
  EXPECT_EQ(DateOf("new/dest/B/c.txt"), "2010-3-10-1-2-4");
  // DOS times count in steps of two seconds.
  EXPECT_EQ(DateOf("new/dest/top.bin"), "2012-3-27-10-30-12");
  // Neither packing nor unpacking may leave anything in the temporary-items folder under the
  // sandbox home, when that folder exists.
  const std::string temp = sandbox.homeRelative() + "/Library/Caches/TemporaryItems";
  if (sandbox.exists(temp)) {
    EXPECT_TRUE(sandbox.list(temp).empty());
  }
}

// An empty folder standing where the zip goes is replaced by the zip; a folder with contents makes
// packing fail and is left untouched.
TEST_F(Packing, AFolderAtTheZipPathGoesOnlyWhenEmpty) {
  sandbox.writeFile("src/a.txt", "a");
  sandbox.makeFolder("out/t.zip");
  EXPECT_TRUE(CZorbOS::PackZipFile(C("out/t.zip"), C("src")));
  EXPECT_FALSE(sandbox.isFolder("out/t.zip"));

  sandbox.writeFile("out/u.zip/inside", "x");
  EXPECT_FALSE(CZorbOS::PackZipFile(C("out/u.zip"), C("src")));
  EXPECT_EQ(sandbox.readFile("out/u.zip/inside"), "x");
}

TEST_F(Packing, AFileThatCannotBeReadLeavesNoZip) {
  sandbox.writeFile("src/a.txt", "a");
  sandbox.writeFile("src/b.txt", "b");
  platform::FaultInjectingFileSystem faults;
  platform::FileSystemOverride use(faults);
  // Opening src/b.txt for reading fails with EIO; whatever was written of the zip by then must be
  // removed, not left at out/t.zip.
  faults.failPath("src/b.txt", EIO, platform::kFsOpenRead);
  EXPECT_FALSE(CZorbOS::PackZipFile(C("out/t.zip"), C("src")));
  EXPECT_FALSE(sandbox.exists("out/t.zip"));
}

TEST_F(Packing, ADamagedEntryStopsTheUnpackingThere) {
  const std::string text(6000, 'x');
  WriteZip("d.zip", {{"1.txt", text}, {"2.txt", text}, {"3.txt", text}, {"4.txt", text}});
  // Scramble the data of the third entry.
  std::string bytes = sandbox.readFile("d.zip");
  auto memory = std::make_shared<pkgtest::MemoryFile>(bytes);
  pkgtest::ArchiveReader reader(memory);
  const auto& third = *reader.entries()[2];
  // An entry's data starts after the 30-byte fixed local header and its name, here the 5 bytes of
  // "3.txt"; every third byte of the compressed data is then inverted so the entry cannot be read
  // back intact.
  const size_t data = third.localHeaderOffset + 30 + 5;
  for (size_t i = 0; i < third.compressedSize; i += 3)
    bytes[data + i] = static_cast<char>(~bytes[data + i]);
  sandbox.writeFile("d.zip", bytes);

  EXPECT_FALSE(CZorbOS::unPackZipFile(C("d.zip"), C("dest")));
  // The entries before the damaged one stay unpacked, no partial 3.txt is kept, and 4.txt is never
  // reached.
  EXPECT_EQ(sandbox.list("dest"), (std::vector<std::string>{"1.txt", "2.txt"}));
  EXPECT_EQ(sandbox.readFile("dest/2.txt"), text);
}

TEST_F(Packing, AnEntryWhoseLastBytesCannotBeWrittenFailsTheUnpacking) {
  // A small entry stays in the file's buffer until the file is closed.
  WriteZip("s.zip", {{"small.txt", "a few bytes"}});
  {
    // The override lasts only for this block, so the existence check below sees the real disk.
    platform::FaultInjectingFileSystem faults;
    platform::FileSystemOverride use(faults);
    // The write fails with ENOSPC; since the few bytes reach the disk only when the file is
    // closed, the failure must be caught at close and the partial file removed.
    faults.failPath("dest/small.txt", ENOSPC, platform::kFsWrite);
    EXPECT_FALSE(CZorbOS::unPackZipFile(C("s.zip"), C("dest")));
  }
  EXPECT_FALSE(sandbox.exists("dest/small.txt"));
}

TEST_F(Packing, NamesThatWouldLeaveTheDestinationAreRefused) {
  const char* hostile[] = {"../evil.txt",      "/evil.txt",          "a//evil.txt", "./evil.txt",
                           "a/../../evil.txt", "a/#/../../evil.txt", "../",         "a/./evil/"};
  sandbox.makeFolder("box/dest");
  for (const char* name : hostile) {
    SCOPED_TRACE(name);
    // dest is rebuilt for each name, so one case's output cannot hide another's.
    fs::remove_all(sandbox.posix("box/dest"));
    sandbox.makeFolder("box/dest");
    // The escaping name sits between a good entry and a later one: the good one is unpacked, the
    // escaping one fails the unpacking, the later one is never written, and nothing lands beside
    // dest or at the sandbox root.
    WriteZip("h.zip", {{"ok.txt", "fine"}, {name, "evil"}, {"later.txt", "never"}});
    EXPECT_FALSE(CZorbOS::unPackZipFile(C("h.zip"), C("box/dest")));
    EXPECT_EQ(sandbox.list("box"), (std::vector<std::string>{"dest"}));
    EXPECT_EQ(sandbox.list("box/dest"), (std::vector<std::string>{"ok.txt"}));
    EXPECT_FALSE(sandbox.exists("evil.txt"));
  }
}

TEST_F(Packing, AZipWrittenInsideTheFolderIsNotPackedIntoItself) {
  sandbox.writeFile("src/a.txt", "a");
  // The zip is written inside the very folder being packed; unpacking shows it did not include
  // itself.
  ASSERT_TRUE(CZorbOS::PackZipFile(C("src/self.zip"), C("src")));
  ASSERT_TRUE(CZorbOS::unPackZipFile(C("src/self.zip"), C("dest")));
  EXPECT_EQ(sandbox.list("dest"), (std::vector<std::string>{"a.txt"}));
}

// How often the folder at posix was listed through the file-system seam.
int Listings(const platform::FaultInjectingFileSystem& fs, const std::string& posix) {
  // Counts recorded list calls whose path matches posix exactly, so listings of parent or child
  // folders are not counted.
  int count = 0;
  for (const auto& call : fs.calls())
    if (call.op == platform::kFsList && call.path == posix) ++count;
  return count;
}

std::string Repeat(const std::string& text, int times) {
  // Zero or negative times gives an empty string.
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A link that stands in the destination, whatever the case of the entry's
// names, is never written through: the entry fails the unpacking.
TEST_F(Packing, LinksInTheDestinationAreNeverWrittenThrough) {
  // The upper-case variants reach the links too, so names are matched ignoring case; "Sub/made/"
  // checks that a folder entry is not made through a link either.
  const char* const entries[] = {"sub/x.txt", "SUB/x.txt",  "sub/deeper/x.txt",
                                 "Sub/made/", "victim.txt", "VICTIM.TXT"};
  for (const char* entry : entries) {
    SCOPED_TRACE(entry);
    fs::remove_all(sandbox.posix("box"));
    sandbox.makeFolder("box/dest");
    sandbox.writeFile("box/outside/victim.txt", "original");
    // sub links to the outside folder and victim.txt to the file in it; both stand in dest before
    // unpacking starts.
    fs::create_directory_symlink(sandbox.posix("box/outside"), sandbox.posix("box/dest/sub"));
    fs::create_symlink(sandbox.posix("box/outside/victim.txt"),
                       sandbox.posix("box/dest/victim.txt"));
    WriteZip("l.zip", {{"ok.txt", "fine"}, {entry, "evil"}, {"later.txt", "never"}});
    EXPECT_FALSE(CZorbOS::unPackZipFile(C("l.zip"), C("box/dest")));
    EXPECT_EQ(sandbox.list("box/outside"), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(sandbox.readFile("box/outside/victim.txt"), "original");
    // The links stay and only ok.txt is added; the outside folder gains nothing and the victim
    // keeps its text.
    EXPECT_EQ(sandbox.list("box/dest"), (std::vector<std::string>{"ok.txt", "sub", "victim.txt"}));
  }
}

// Entries that would land on one another fail the unpacking before
// anything is written; the walk over the package lists only the first
// entry of a name. A folder may be named more than once.
TEST_F(Packing, EntriesThatLandOnOneAnotherFailTheUnpacking) {
  // Clashes are exact duplicates, names differing only in case, a composed and a decomposed
  // spelling in another case, and a name used both as file and as folder; a folder entry repeated
  // beside a file inside it is no clash.
  struct Case {
    const char* first;
    const char* second;
    bool unpacks;
  } cases[] = {
      {"a.txt", "a.txt", false},
      {"Notes.txt", "notes.txt", false},
      {"Caf\xC3\xA9.txt", "CAFE\xCC\x81.TXT", false},  // composed, decomposed
      {"a", "a/b.txt", false},
      {"d/b.txt", "D", false},
      {"d/b.txt", "d/", true},
      {"d/", "D/b.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    fs::remove_all(sandbox.posix("dest"));
    sandbox.makeFolder("dest");
    WriteZip("d.zip", {{c.first, "one"}, {c.second, "two"}});
    EXPECT_EQ(CZorbOS::unPackZipFile(C("d.zip"), C("dest")), c.unpacks);
    // A refused pair leaves dest empty, showing the check runs before the first entry is written.
    EXPECT_EQ(sandbox.list("dest").empty(), !c.unpacks);
  }
  // After the last case, "d/" then "D/b.txt", the file is read back through the first entry's
  // spelling d and holds the second entry's text.
  EXPECT_EQ(sandbox.readFile("dest/d/b.txt"), "two");
}

// Names whose paths cannot exist below the destination are refused, and
// nothing is made for them.
TEST_F(Packing, NamesBeyondTheLimitsAreRefused) {
  std::string deepest;
  // deepest holds kMaxDepth - 1 folder components, so deepest + "x.txt" has exactly kMaxDepth
  // components and one more "d/" goes over.
  for (int i = 1; i < CZorbPackageNameSet::kMaxDepth; ++i) deepest += "d/";
  // Component length counts UTF-8 bytes: 254 'n' plus the two-byte é make 256, one over 255. The
  // program-limit path is ten 251-byte components plus "x", 2511 bytes. The system-limit path is
  // eighteen components of 80 three-byte sequences, 241 bytes each with its slash, 4339 bytes,
  // while each component stays under 255.
  struct Case {
    const char* what;
    std::string name;
    bool unpacks;
  } cases[] = {
      {"as deep as allowed", deepest + "x.txt", true},
      {"one level deeper", deepest + "d/x.txt", false},
      {"the longest component", std::string(255, 'n'), true},
      {"a longer component", std::string(256, 'n'), false},
      {"a longer component in UTF-8", std::string(254, 'n') + "\xC3\xA9", false},
      {"a longer path than the program's", Repeat(std::string(250, 'p') + "/", 10) + "x", false},
      {"a longer path than the system's", Repeat(Repeat("\xE6\x97\xA5", 80) + "/", 18) + "x",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sandbox.posix("dest"));
    sandbox.makeFolder("dest");
    WriteZip("n.zip", {{c.name, "x"}});
    EXPECT_EQ(CZorbOS::unPackZipFile(C("n.zip"), C("dest")), c.unpacks);
    // A refused name makes no folders either, so dest stays empty.
    EXPECT_EQ(sandbox.list("dest").empty(), !c.unpacks);
  }
}

// Each new name is looked up in its folder without listing the folder for
// it: the folder is listed once, whatever the number of entries.
TEST_F(Packing, AFolderIsListedOnceForAllItsNewEntries) {
  std::vector<std::pair<std::string, std::string>> entries;
  // 100 files into one folder, many, which dest does not yet hold.
  for (int i = 0; i < 100; ++i) entries.emplace_back("many/f" + std::to_string(i) + ".txt", "x");
  WriteZip("m.zip", entries);
  sandbox.makeFolder("dest");
  // Declared outside the block so its record of calls can still be read after the override ends.
  platform::FaultInjectingFileSystem faults;
  {
    platform::FileSystemOverride use(faults);
    ASSERT_TRUE(CZorbOS::unPackZipFile(C("m.zip"), C("dest")));
  }
  EXPECT_EQ(sandbox.list("dest/many").size(), 100u);
  // At most one listing each of dest and dest/many, however many entries are added.
  EXPECT_LE(Listings(faults, sandbox.posix("dest/many")), 1);
  EXPECT_LE(Listings(faults, sandbox.posix("dest")), 1);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

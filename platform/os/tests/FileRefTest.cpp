#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileRef.h"
#include "platform/os/MacStatus.h"
#include "testsupport/TempDir.h"

namespace platform {

namespace {
namespace PLEXAR_UNITY_ID {

class NameLookups : public ::testing::Test {
 protected:
  // How often the folder was listed through the file-system seam.
  int listings(const std::string& folder) const {
    int count = 0;
    for (const auto& call : fs.calls())
      if (call.op == kFsList && call.path == folder) ++count;
    return count;
  }
  std::string name(const std::string& path) {
    FSRef ref;
    return resolvePath(path, ref) == noErr ? refName(ref) : "(none)";
  }

  TempDir dir;
  FaultInjectingFileSystem fs;
};

// Without a scope, each name a folder lacks lists the folder again.
TEST_F(NameLookups, EachMissingNameListsTheFolder) {
  FileSystemOverride use(fs);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(name(dir / ("n" + std::to_string(i))), "(none)");
  EXPECT_EQ(listings(dir.path()), 5);
  TempDir::write(dir / "Added.txt", "a");
  EXPECT_EQ(name(dir / "added.TXT"), "Added.txt");
}

// In a scope the folder is listed once, and the look-ups ignore case as
// before for the names that exist, for those the thread makes or removes
// through the file system meanwhile, and for those made in the scope after
// they were looked up.
TEST_F(NameLookups, AScopeListsEachFolderOnce) {
  TempDir::write(dir / "Existing.txt", "e");
  FileSystemOverride use(fs);
  auto make = [this](const std::string& path) {
    int fd = -1;
    ASSERT_EQ(fs.open(path, O_WRONLY | O_CREAT | O_EXCL, 0644, fd), 0);
    closeQuietly(fs, fd);
  };
  {
    NameLookupScope scope;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(name(dir / ("n" + std::to_string(i))), "(none)");
    EXPECT_EQ(name(dir / "EXISTING.txt"), "Existing.txt");

    EXPECT_EQ(name(dir / "made.txt"), "(none)");
    make(dir / "made.txt");
    EXPECT_EQ(name(dir / "MADE.TXT"), "made.txt");
    ASSERT_EQ(fs.unlink(dir / "made.txt"), 0);
    EXPECT_EQ(name(dir / "MADE.TXT"), "(none)");

    make(dir / "Other.txt");
    EXPECT_EQ(name(dir / "OTHER.txt"), "Other.txt");
    ASSERT_EQ(fs.rename(dir / "Other.txt", dir / "Renamed.txt", true), 0);
    EXPECT_EQ(name(dir / "other.txt"), "(none)");
    EXPECT_EQ(name(dir / "RENAMED.txt"), "Renamed.txt");
    {
      NameLookupScope inner;
      EXPECT_EQ(name(dir / "another"), "(none)");
    }
    EXPECT_EQ(name(dir / "yet.another"), "(none)");
    EXPECT_EQ(listings(dir.path()), 1);

    // Another thread has no scope.
    std::thread([&] { EXPECT_EQ(name(dir / "renamed.TXT"), "Renamed.txt"); }).join();
    EXPECT_EQ(listings(dir.path()), 2);

    // A folder another process changed (its time tells) is listed again.
    TempDir::write(dir / "Foreign.txt", "f");
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), past, 0), 0);
    EXPECT_EQ(name(dir / "FOREIGN.TXT"), "Foreign.txt");
    EXPECT_EQ(listings(dir.path()), 3);
  }
  // After the scope, the folder is listed afresh.
  EXPECT_EQ(name(dir / "renamed.txt"), "Renamed.txt");
}

// A scope's listing tells which names a folder lacks, in every spelling,
// without looking again; without a listing nothing is known.
TEST_F(NameLookups, AScopesListingTellsAbsentNames) {
  TempDir::write(dir / "Present.txt", "p");
  FileSystemOverride use(fs);
  EXPECT_FALSE(absentInScopedListing(dir.path(), "gone"));
  NameLookupScope scope;
  EXPECT_FALSE(absentInScopedListing(dir.path(), "gone"));
  EXPECT_EQ(name(dir / "first-missing"), "(none)");
  struct Case {
    std::string name;
    bool absent;
  } cases[] = {{"gone", true},         {"first-missing", true}, {"Present.txt", false},
               {"PRESENT.TXT", false}, {"present.txt", false},  {"Present", true}};
  for (const Case& c : cases)
    EXPECT_EQ(absentInScopedListing(dir.path(), c.name), c.absent) << c.name;
  // This thread's own changes meanwhile count.
  int fd = -1;
  ASSERT_EQ(fs.open(dir / "Made", O_WRONLY | O_CREAT | O_EXCL, 0644, fd), 0);
  closeQuietly(fs, fd);
  EXPECT_FALSE(absentInScopedListing(dir.path(), "made"));
  ASSERT_EQ(fs.unlink(dir / "Present.txt"), 0);
  EXPECT_TRUE(absentInScopedListing(dir.path(), "present.txt"));
  EXPECT_FALSE(absentInScopedListing(dir / "Made", "x"));
  EXPECT_EQ(listings(dir.path()), 1);
}

// A folder replaced by another of the same path is listed again.
TEST_F(NameLookups, AReplacedFolderIsListedAgain) {
  std::filesystem::create_directory(dir / "f");
  TempDir::write(dir / "f/Old.txt", "o");
  FileSystemOverride use(fs);
  NameLookupScope scope;
  EXPECT_EQ(name(dir / "f/OLD.txt"), "Old.txt");
  std::filesystem::rename(dir / "f", dir / "g");
  std::filesystem::create_directory(dir / "f");
  TempDir::write(dir / "f/New.txt", "n");
  EXPECT_EQ(name(dir / "f/new.TXT"), "New.txt");
  EXPECT_EQ(name(dir / "f/old.txt"), "(none)");
}

// A name that differs deep in a path is looked for in its own folder only:
// the folders above, found as given, are not listed.
TEST_F(NameLookups, OnlyTheFolderOfADifferingNameIsListed) {
  std::filesystem::create_directories(dir / "A/B/C");
  TempDir::write(dir / "A/B/C/leaf", "l");
  FileSystemOverride use(fs);
  EXPECT_EQ(name(dir / "A/B/c/leaf"), "leaf");
  EXPECT_EQ(name(dir / "A/B/gone/leaf"), "(none)");
  EXPECT_EQ(listings(dir / "A/B"), 2);
  EXPECT_EQ(listings(dir / "A"), 0);
  EXPECT_EQ(listings(dir.path()), 0);
}

// A name that differs on the way is found from its folder; paths that
// resolve as given keep their spelling.
TEST(ResolvePath, NamesMatchIgnoringCaseAndComposition) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {"ReadMe.TXT", "readme.txt", true},
      {"Tool 0", "TOOL 0", true},
      {"[a]", "{a}", false},  // one bit apart, as a letter and its case, but no letters
      {"@x", "`x", false},
      {"a\x01Z", "A\x01z", true},
      {"Caf\xC3\xA9", "CAFE\xCC\x81", true},  // composed and decomposed, both cases
      {"caf\xC3\xA9", "cafe", false},
      {"\xC3\x84rger", "\xC3\xA4RGER", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nameMatchKey(c.a) == nameMatchKey(c.b), c.same) << c.a << " / " << c.b;
}

TEST(ResolvePath, ShapesOfPaths) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Top/Mid");
  TempDir::write(dir / "Top/Mid/leaf", "l");
  TempDir::write(dir / "file", "f");
  std::filesystem::create_directory_symlink(dir / "Top", dir / "link");
  std::filesystem::create_directory_symlink(dir / "nowhere", dir / "dangling");
  const std::string root = dir.path();
  struct Case {
    std::string asked;
    int32_t status;
    std::string found;  // relative to the folder
  } cases[] = {
      {"/Top/Mid/leaf", noErr, "/Top/Mid/leaf"},
      {"/top/mid/LEAF", noErr, "/Top/Mid/leaf"},
      {"/TOP/Mid/leaf", noErr, "/Top/Mid/leaf"},
      {"/Top/MID/leaf", noErr, "/Top/Mid/leaf"},
      {"//Top//Mid/", noErr, "/Top/Mid"},
      {"/top/mid/", noErr, "/Top/Mid"},
      {"/Top/./Mid/../Mid/leaf", noErr, "/Top/./Mid/../Mid/leaf"},
      {"/top/./mid/leaf", noErr, "/Top/./Mid/leaf"},
      {"/link/Mid/leaf", noErr, "/link/Mid/leaf"},
      {"/LINK/mid/leaf", noErr, "/link/Mid/leaf"},
      {"/link", noErr, "/link"},
      {"/link/", noErr, "/link"},
      {"/Top/Mid/missing", fnfErr, ""},
      {"/top/mid/missing", fnfErr, ""},
      {"/missing/leaf", fnfErr, ""},
      {"/file/leaf", fnfErr, ""},
      {"/FILE/leaf", fnfErr, ""},
      {"/file/", dirNFErr, ""},
      {"/dangling/leaf", fnfErr, ""},
      {"/Top/Mid/leaf/..", fnfErr, ""},
      {"/link/mid/LEAF", noErr, "/link/Mid/leaf"},
      {"/Top/Mid/gone/x/y", fnfErr, ""},
      {"/Top/Mid/leaf/x/y", fnfErr, ""},
      {"/file/a/b", fnfErr, ""},
      {"/dangling/a/b", fnfErr, ""},
      {"/Top/MID/new/leaf", fnfErr, ""},
      {"/TOP/gone/leaf", fnfErr, ""},
      {"/gone/Top/Mid", fnfErr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // A path missing as spelled resolves alike when the caller says so.
    struct stat st;
    const bool missingAsSpelled = ::lstat((root + c.asked).c_str(), &st) != 0;
    for (bool scoped : {false, true}) {
      std::optional<NameLookupScope> scope;
      if (scoped) scope.emplace();
      for (bool toldMissing : {false, true}) {
        if (toldMissing && !missingAsSpelled) continue;
        FSRef ref;
        ASSERT_EQ(toldMissing ? resolveMissingPath(root + c.asked, ref)
                              : resolvePath(root + c.asked, ref),
                  c.status);
        if (c.status == noErr) {
          EXPECT_EQ(ref.path, root + c.found);
          EXPECT_TRUE(isRefValid(ref));
        }
      }
    }
  }
  FSRef ref;
  ASSERT_EQ(resolvePath("/", ref), noErr);
  EXPECT_EQ(ref.path, "/");
}

// What a message shows: the part that exists as it is spelled on disk,
// links on the way as links, and what does not exist yet as given.
TEST(ResolvePath, SpelledAsStoredShowsTheNamesOnDisk) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Top/Mid");
  TempDir::write(dir / "Top/Mid/Leaf.htm", "l");
  std::filesystem::create_directory_symlink(dir / "Top", dir / "Link");
  const std::string root = dir.path();
  struct Case {
    std::string given;
    std::string shown;
  } cases[] = {
      {"/Top/Mid/Leaf.htm", "/Top/Mid/Leaf.htm"},
      {"/top/mid/leaf.HTM", "/Top/Mid/Leaf.htm"},
      {"/TOP/mid", "/Top/Mid"},
      {"/top/mid/new/Made.htm", "/Top/Mid/new/Made.htm"},
      {"/top/gone/mid", "/Top/gone/mid"},
      {"/link/MID/leaf.htm", "/Link/Mid/Leaf.htm"},
      {"/missing/top", "/missing/top"},
  };
  for (const Case& c : cases) EXPECT_EQ(spelledAsStored(root + c.given), root + c.shown) << c.given;
  EXPECT_EQ(spelledAsStored("relative/top"), "relative/top");
  EXPECT_EQ(spelledAsStored("/"), "/");
}

TEST(ResolvePath, ItemInfoTellsWhatIsThere) {
  TempDir dir;
  TempDir::write(dir / "file", "12345");
  ::chmod((dir / "file").c_str(), 0640);
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "folder", dir / "link");
  ItemInfo info;
  ASSERT_EQ(getItemInfo(dir / "file", info), noErr);
  EXPECT_FALSE(info.isFolder);
  EXPECT_FALSE(info.isSymlink);
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.mode, 0640u);
  ASSERT_EQ(getItemInfo(dir / "folder", info), noErr);
  EXPECT_TRUE(info.isFolder);
  ASSERT_EQ(getItemInfo(dir / "link", info), noErr);
  EXPECT_TRUE(info.isSymlink);
  EXPECT_FALSE(info.isFolder);
  EXPECT_EQ(getItemInfo(dir / "missing", info), fnfErr);
  EXPECT_EQ(getItemInfo("relative", info), paramErr);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
}  // namespace platform

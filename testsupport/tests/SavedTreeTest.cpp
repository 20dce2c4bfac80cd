/*
 * Checks that SavedTree::take records a tree and that restore puts it back after many kinds of
 * change, while leaving a skipped subfolder as it is. Each parameterized case lays out the same
 * tree, takes a TreeSnapshot and a SavedTree, applies one change, restores, and compares a new
 * snapshot with sameTree, then checks bytes, times and attributes directly. Later tests chain
 * saves that share unchanged bytes with an earlier save, and save a tree 300 folders deep.
 */
#include "testsupport/SavedTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "testsupport/TempDir.h"
#include "testsupport/TreeSnapshot.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

// Makes missing parent folders and replaces any earlier content.
void write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// lstat reads the entry itself, so a link's own time is reported, not its target's.
timespec modifiedOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mtim;
}

void setModified(const std::string& path, timespec when) {
  // Access and modification times are both set to the same value; AT_SYMLINK_NOFOLLOW keeps a link
  // from passing the change to its target.
  const timespec times[2] = {when, when};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The tree every case starts from: files, a folder, a link, a read-only
// folder with a file in it, and a file with an attribute where the file
// system keeps them.
void layOut(const std::string& root) {
  // b.txt holds 5 bytes and c.txt 9, so the changes below can keep a size or alter it.
  write(root + "/a/b.txt", "hello");
  write(root + "/a/c.txt", "same size");
  // 200003 bytes, larger than the other files.
  write(root + "/big", std::string(200000, 'x') + "end");
  // The link target is relative, so it names the file beside it.
  fs::create_symlink("b.txt", root + "/a/link");
  write(root + "/locked/inside", "kept");
  ::chmod((root + "/locked").c_str(), 0555);
  write(root + "/skip/x", "left alone");
  (void)::setxattr((root + "/a/b.txt").c_str(), "user.plexar", "one", 3, 0);
}

struct Change {
  const char* name;
  // Applies one change to the laid-out tree under root.
  std::function<void(const std::string& root)> make;
};

const Change kChanges[] = {
    {"OtherBytesOfTheSameSizeAndTime",
     [](const std::string& root) {
       // Same size and the old modification time put back, so only the bytes tell this file apart
       // from its saved state.
       const timespec was = modifiedOf(root + "/a/c.txt");
       write(root + "/a/c.txt", "SAME size");
       setModified(root + "/a/c.txt", was);
     }},
    {"BytesOfAGrownFile", [](const std::string& root) { write(root + "/big", "short"); }},
    {"FileRemoved", [](const std::string& root) { fs::remove(root + "/a/b.txt"); }},
    {"FolderRemoved", [](const std::string& root) { fs::remove_all(root + "/a"); }},
    {"FileAdded", [](const std::string& root) { write(root + "/a/new/deep/file", "new"); }},
    {"ModeChanged", [](const std::string& root) { ::chmod((root + "/a/b.txt").c_str(), 0600); }},
    {"FileTurnedFolder",
     [](const std::string& root) {
       fs::remove(root + "/a/c.txt");
       // The same name becomes a folder with a file in it.
       write(root + "/a/c.txt/inner", "folder now");
     }},
    {"LinkRetargeted",
     [](const std::string& root) {
       fs::remove(root + "/a/link");
       fs::create_symlink("c.txt", root + "/a/link");
     }},
    {"FileInALockedFolderAdded",
     [](const std::string& root) {
       ::chmod((root + "/locked").c_str(), 0755);
       write(root + "/locked/stray", "stray");
       ::chmod((root + "/locked").c_str(), 0555);
     }},
    {"AttributeChanged",
     [](const std::string& root) {
       (void)::setxattr((root + "/a/b.txt").c_str(), "user.plexar", "two", 3, 0);
       (void)::setxattr((root + "/a/c.txt").c_str(), "user.other", "x", 1, 0);
     }},
};

// Each Change from kChanges is one case of this suite.
class SavedTreeRestore : public ::testing::TestWithParam<Change> {};

// Whatever changed, the tree is as it was: bytes, modes, links, attributes
// and times; the skipped part keeps what it holds now.
TEST_P(SavedTreeRestore, PutsBackWhatChanged) {
  TempDir dir;
  const std::string root = dir.path();
  layOut(root);
  // Taken before the SavedTree, as the state every case must come back to.
  const testsupport::TreeSnapshot before = testsupport::TreeSnapshot::take(root, {"skip"});
  const timespec modified = modifiedOf(root + "/a/c.txt");
  const testsupport::SavedTree saved = testsupport::SavedTree::take(root, {"skip"});

  GetParam().make(root);
  // Changed after the save, so restore must leave the skipped folder holding this text.
  write(root + "/skip/x", "changed, and left so");
  saved.restore();

  EXPECT_TRUE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(root, {"skip"})));
  EXPECT_EQ(TempDir::read(root + "/a/c.txt"), "same size");
  // Times are compared to the nanosecond, not just the second.
  EXPECT_EQ(modifiedOf(root + "/a/c.txt").tv_sec, modified.tv_sec);
  EXPECT_EQ(modifiedOf(root + "/a/c.txt").tv_nsec, modified.tv_nsec);
  char value[8] = {};
  const ssize_t length = ::getxattr((root + "/a/b.txt").c_str(), "user.plexar", value, 8);
  // Checked only where the file system returned the attribute.
  if (length >= 0) {
    EXPECT_EQ(std::string(value, static_cast<size_t>(length)), "one");
  }
  EXPECT_LT(::getxattr((root + "/a/c.txt").c_str(), "user.other", value, 8), 0);
  EXPECT_EQ(TempDir::read(root + "/skip/x"), "changed, and left so");
}

INSTANTIATE_TEST_SUITE_P(Changes, SavedTreeRestore, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& change) {
                           // Each case is named by its Change's name.
                           return std::string(change.param.name);
                         });

// Trees taken one after another share the bytes that did not change, yet
// each puts back its own: the first its bytes, the later one the new ones,
// in either order.
TEST(SavedTree, TreesThatShareBytesEachPutBackTheirOwn) {
  TempDir dir;
  const std::string root = dir.path();
  layOut(root);
  const testsupport::SavedTree first = testsupport::SavedTree::take(root, {"skip"});
  write(root + "/a/b.txt", "changed");
  fs::remove(root + "/a/link");
  fs::create_symlink("c.txt", root + "/a/link");
  const testsupport::TreeSnapshot later = testsupport::TreeSnapshot::take(root, {"skip"});
  // Taken with the first save given, so bytes that did not change since then are shared.
  const testsupport::SavedTree second = testsupport::SavedTree::take(root, {"skip"}, first);
  // Nothing changed since the second save, so the third shares all of its bytes.
  const testsupport::SavedTree third = testsupport::SavedTree::take(root, {"skip"}, second);

  // Restored first, third, then first again, so each save must keep its own bytes despite the
  // sharing.
  first.restore();
  EXPECT_EQ(TempDir::read(root + "/a/b.txt"), "hello");
  EXPECT_EQ(fs::read_symlink(root + "/a/link").string(), "b.txt");
  third.restore();
  EXPECT_TRUE(testsupport::sameTree(later, testsupport::TreeSnapshot::take(root, {"skip"})));
  first.restore();
  EXPECT_EQ(TempDir::read(root + "/a/b.txt"), "hello");
  // The large file never changed, so its bytes were shared by all three saves, yet restoring the
  // first still puts them back whole.
  EXPECT_EQ(TempDir::read(root + "/big"), std::string(200000, 'x') + "end");
}

// A deep tree is saved, put back and freed whole.
TEST(SavedTree, KeepsADeepTree) {
  TempDir dir;
  const std::string root = dir.path();
  std::string deep;
  // 300 levels of folders named d.
  for (int i = 0; i < 300; ++i) deep += "/d";
  write(root + deep + "/leaf", "leaf");
  {
    const testsupport::SavedTree saved = testsupport::SavedTree::take(root);
    // The 300 folders and the leaf make 301 paths, so the root itself is not counted.
    EXPECT_EQ(saved.paths().size(), 301u);
    // Removes the whole chain from its top.
    fs::remove_all(root + "/d");
    saved.restore();
  }
  EXPECT_EQ(TempDir::read(root + deep + "/leaf"), "leaf");
  // Checked after the saved tree is freed at the end of the scope: the folders and leaf are back,
  // 301 again.
  EXPECT_EQ(testsupport::SavedTree::pathsBelow(root).size(), 301u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

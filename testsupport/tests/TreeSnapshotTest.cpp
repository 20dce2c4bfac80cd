/*
 * Tests that TreeSnapshot records each item under a root by relative path, with its kind, digest,
 * mode and owner, while skipping named subtrees. It also checks that sameTree and diff catch
 * content, permission, new-entry and owner changes. Files are made through write, which creates
 * the parent folders first; the owner test runs only as root.
 */
#include "testsupport/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(TreeSnapshot, SeesEveryKindOfChange) {
  TempDir dir;
  const fs::path root(dir.path());
  write(root / "a/b.txt", "hello");
  write(root / "a/c.txt", "same size");
  fs::create_symlink("b.txt", root / "a/link");
  write(root / "skip/x", "ignored");
  const auto before = testsupport::TreeSnapshot::take(root.string(), {"skip"});
  // The skipped folder and its file don't count, while the folder a does, giving four items.
  ASSERT_EQ(before.items().size(), 4u) << "a, a/b.txt, a/c.txt, a/link";
  EXPECT_EQ(before.items().at("a/b.txt").digest,
            "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
  // The symlink is recorded as a link, kind 'l', not followed to b.txt.
  EXPECT_EQ(before.items().at("a/link").kind, 'l');
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(root.string(), {"skip"})));

  write(root / "skip/y", "still ignored");
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(root.string(), {"skip"})));

  // Same length, other bytes: only a content comparison can see this, and the next write restores
  // the bytes so that later diffs show only their own change.
  write(root / "a/c.txt", "SAME size");
  EXPECT_FALSE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(root.string(), {"skip"})))
      << "equal sizes, other bytes";
  write(root / "a/c.txt", "same size");

  // Dropping owner write changes only the mode, which diff marks with "~" and the path.
  fs::permissions(root / "a/b.txt", fs::perms::owner_write, fs::perm_options::remove);
  auto after = testsupport::TreeSnapshot::take(root.string(), {"skip"});
  EXPECT_NE(before.diff(after).find("~ a/b.txt"), std::string::npos) << before.diff(after);

  fs::permissions(root / "a/b.txt", fs::perms::owner_write, fs::perm_options::add);
  fs::create_directory(root / "a/new");
  after = testsupport::TreeSnapshot::take(root.string(), {"skip"});
  // The diff must begin with the new folder's "+" line, so the earlier mode change on a/b.txt must
  // no longer appear.
  EXPECT_EQ(before.diff(after).rfind("+ a/new d mode ", 0), 0u) << before.diff(after);
}

// Run as root, a file given to another user or group differs.
TEST(TreeSnapshot, SeesAnOwnerChangeWhereTheTestRunsAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  TempDir dir;
  const fs::path root(dir.path());
  const fs::path file = root / "a/b.txt";
  write(file, "hello");
  struct stat own {};
  ASSERT_EQ(stat(file.c_str(), &own), 0);
  const auto before = testsupport::TreeSnapshot::take(root.string());
  // Picks 1000 or 1001, whichever differs from the current owner, so the chown is a real change.
  const uid_t other = own.st_uid == 1000 ? 1001 : 1000;
  // A gid of -1 leaves the group unchanged.
  ASSERT_EQ(chown(file.c_str(), other, static_cast<gid_t>(-1)), 0);
  auto after = testsupport::TreeSnapshot::take(root.string());
  EXPECT_NE(before.diff(after).find("~ a/b.txt"), std::string::npos) << before.diff(after);
  EXPECT_NE(before.diff(after).find("owner " + std::to_string(other) + ":"), std::string::npos)
      << before.diff(after);
  // The owner is given back and the group is changed, so a group change alone must break sameTree.
  ASSERT_EQ(chown(file.c_str(), own.st_uid, own.st_gid == 1000 ? 1001 : 1000), 0);
  EXPECT_FALSE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(root.string())));
  ASSERT_EQ(chown(file.c_str(), own.st_uid, own.st_gid), 0);
  // Owner and group are back as first found, so the tree matches the first snapshot again.
  EXPECT_TRUE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(root.string())));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

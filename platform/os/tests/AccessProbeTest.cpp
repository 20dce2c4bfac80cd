/*
 * Checks the access probes: deletePermitted against a table of DeleteFacts, canDeleteItem on real
 * files, sameNode and nodeOf through hard and symbolic links, and liesWithin for folder
 * containment. Each file test builds its own SandboxMachine and works with its posix paths, and
 * the immutable-flag test skips itself where the file system or the run's privileges do not allow
 * that flag.
 */
#include "platform/os/AccessProbe.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "testsupport/SandboxMachine.h"

namespace platform {

namespace {
namespace PLEXAR_UNITY_ID {

TEST(AccessProbe, DeleteRule) {
  // The base case: caller 501 owns both the item and the writable folder, so deletion is allowed.
  // Each case changes only the facts it names, so a refusal points at those facts.
  auto facts = [] {
    DeleteFacts f;
    f.callerUid = 501;
    f.itemUid = 501;
    f.folderUid = 501;
    f.folderWritable = true;
    return f;
  };
  struct Case {
    const char* what;
    void (*change)(DeleteFacts&);
    bool permitted;
  } cases[] = {
      {"own file in own writable folder", [](DeleteFacts&) {}, true},
      {"folder not writable", [](DeleteFacts& f) { f.folderWritable = false; }, false},
      {"immutable item", [](DeleteFacts& f) { f.itemImmutable = true; }, false},
      {"append-only folder", [](DeleteFacts& f) { f.folderAppendOnly = true; }, false},
      {"sticky folder, someone else's item and folder",
       [](DeleteFacts& f) {
         // Neither the item (7) nor the folder (8) belongs to caller 501, so the sticky folder
         // refuses.
         f.folderSticky = true;
         f.itemUid = 7;
         f.folderUid = 8;
       },
       false},
      {"sticky folder, own item",
       [](DeleteFacts& f) {
         // Only the folder belongs to another user; the item is still 501's, and the sticky rule
         // allows that.
         f.folderSticky = true;
         f.folderUid = 8;
       },
       true},
      {"sticky folder, own folder",
       [](DeleteFacts& f) {
         // Only the item belongs to another user; the folder is still 501's, which is also enough.
         f.folderSticky = true;
         f.itemUid = 7;
       },
       true},
      {"sticky folder, root",
       [](DeleteFacts& f) {
         // Caller 0 passes the sticky rule even though it owns neither.
         f.folderSticky = true;
         f.itemUid = 7;
         f.folderUid = 8;
         f.callerUid = 0;
       },
       true},
      {"root and an immutable item",
       [](DeleteFacts& f) {
         // The immutable flag refuses even caller 0.
         f.callerUid = 0;
         f.itemImmutable = true;
       },
       false},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so its changes never carry over to the next case.
    DeleteFacts f = facts();
    c.change(f);
    EXPECT_EQ(deletePermitted(f), c.permitted) << c.what;
  }
}

TEST(AccessProbe, CanDeleteItemLeavesTheItemAlone) {
  testsupport::SandboxMachine sandbox;
  sandbox.writeFile("f/a.txt", "content");
  const auto before = std::filesystem::last_write_time(sandbox.posix("f/a.txt"));
  EXPECT_TRUE(canDeleteItem(sandbox.posix("f/a.txt")));
  EXPECT_TRUE(canDeleteItem(sandbox.posix("f")));
  // A missing name and the root folder both answer false.
  EXPECT_FALSE(canDeleteItem(sandbox.posix("f/missing")));
  EXPECT_FALSE(canDeleteItem("/"));
  EXPECT_EQ(sandbox.readFile("f/a.txt"), "content");
  EXPECT_EQ(std::filesystem::last_write_time(sandbox.posix("f/a.txt")), before);
  EXPECT_EQ(sandbox.list("f"), std::vector<std::string>{"a.txt"});
}

TEST(AccessProbe, ImmutableFileCannotBeDeleted) {
  testsupport::SandboxMachine sandbox;
  sandbox.writeFile("a.txt", "x");
  const std::string path = sandbox.posix("a.txt");
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  // FS_IOC_GETFLAGS reads the inode flags, and they are restored to this value afterwards.
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "this file system keeps no inode flags";
  }
  int set = flags | FS_IMMUTABLE_FL;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &set) != 0) {
    ::close(fd);
    GTEST_SKIP() << "setting the immutable flag needs privileges this run lacks";
  }
  // The answer is read while the file is immutable, then the flags are put back at once so the
  // sandbox can delete the file.
  const bool answer = canDeleteItem(path);
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_FALSE(answer);
}

TEST(AccessProbe, SameNode) {
  testsupport::SandboxMachine sandbox;
  sandbox.writeFile("a.txt", "a");
  sandbox.writeFile("b.txt", "b");
  namespace fs = std::filesystem;
  fs::create_hard_link(sandbox.posix("a.txt"), sandbox.posix("hard.txt"));
  fs::create_symlink(sandbox.posix("a.txt"), sandbox.posix("toA"));
  // alias makes the sandbox root reachable through a link in the middle of a path.
  fs::create_directory_symlink(sandbox.root(), sandbox.posix("alias"));

  EXPECT_TRUE(sameNode(sandbox.posix("a.txt"), sandbox.posix("a.txt")));
  EXPECT_TRUE(sameNode(sandbox.posix("a.txt"), sandbox.posix("hard.txt")));
  EXPECT_TRUE(sameNode(sandbox.posix("a.txt"), sandbox.posix("alias/a.txt")));
  // The source is a link to the destination: deleting the destination
  // would leave the link pointing at nothing.
  EXPECT_TRUE(sameNode(sandbox.posix("toA"), sandbox.posix("a.txt")));
  // The destination is a link to the source: deleting it removes the link only.
  EXPECT_FALSE(sameNode(sandbox.posix("a.txt"), sandbox.posix("toA")));
  EXPECT_FALSE(sameNode(sandbox.posix("a.txt"), sandbox.posix("b.txt")));
  EXPECT_FALSE(sameNode(sandbox.posix("a.txt"), sandbox.posix("missing")));
}

// Every name that leads to a file, links followed either way, has its node;
// another file or nothing at all does not.
TEST(AccessProbe, NodeOfFollowsEveryLink) {
  testsupport::SandboxMachine sandbox;
  sandbox.writeFile("a.txt", "a");
  sandbox.writeFile("b.txt", "a");
  namespace fs = std::filesystem;
  fs::create_hard_link(sandbox.posix("a.txt"), sandbox.posix("hard.txt"));
  fs::create_symlink(sandbox.posix("a.txt"), sandbox.posix("toA"));
  fs::create_symlink(sandbox.posix("hard.txt"), sandbox.posix("toHard"));
  fs::create_symlink(sandbox.posix("missing"), sandbox.posix("dangling"));
  NodeId a;
  ASSERT_TRUE(nodeOf(sandbox.posix("a.txt"), a));
  // A hard link, a link to a.txt and a link to the hard link all give a.txt's node.
  for (const char* name : {"hard.txt", "toA", "toHard"}) {
    NodeId node;
    EXPECT_TRUE(nodeOf(sandbox.posix(name), node) && node == a) << name;
  }
  NodeId b;
  ASSERT_TRUE(nodeOf(sandbox.posix("b.txt"), b));
  // b.txt holds the same text as a.txt, so the node compares identity, not content.
  EXPECT_FALSE(b == a);
  for (const char* name : {"missing", "dangling"}) {
    NodeId node;
    EXPECT_FALSE(nodeOf(sandbox.posix(name), node)) << name;
  }
}

TEST(AccessProbe, LiesWithin) {
  testsupport::SandboxMachine sandbox;
  sandbox.makeFolder("a/b/c");
  // ab begins with the same text as a but lies beside it, so containment goes by whole path
  // components, not by string prefix.
  sandbox.makeFolder("ab");
  std::filesystem::create_directory_symlink(sandbox.posix("a/b"), sandbox.posix("linkToB"));
  EXPECT_TRUE(liesWithin(sandbox.posix("a/b/c"), sandbox.posix("a")));
  // A folder counts as lying within itself.
  EXPECT_TRUE(liesWithin(sandbox.posix("a"), sandbox.posix("a")));
  // A link inside the path and a .. step are both resolved before comparing.
  EXPECT_TRUE(liesWithin(sandbox.posix("linkToB/c"), sandbox.posix("a/b")));
  EXPECT_TRUE(liesWithin(sandbox.posix("a/b/../b/c"), sandbox.posix("a/b")));
  EXPECT_TRUE(liesWithin(sandbox.posix("a"), "/"));
  EXPECT_FALSE(liesWithin(sandbox.posix("ab"), sandbox.posix("a")));
  EXPECT_FALSE(liesWithin(sandbox.posix("a"), sandbox.posix("a/b")));
  // A path that does not exist lies within nothing, even its real parent folder.
  EXPECT_FALSE(liesWithin(sandbox.posix("a/missing"), sandbox.posix("a")));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
}  // namespace platform

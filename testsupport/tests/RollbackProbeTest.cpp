/*
 * Drives a toy two-file write through RollbackProbe and checks what the probe reports about its
 * undo. ToyOperation makes every file system call through platform::fileSystem(), which the probe
 * counts as it runs the case, and records each file it finished in `made` so a failed run can
 * unlink them. The case's prepare lambda resets the data and temporary folders and the toy's
 * counter before every run. The second test gives the probe runs that ignore their calls' answers
 * or fail with no calls at all.
 */
#include "testsupport/RollbackProbe.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>

#include "platform/os/FileSystem.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

// A toy operation over the file system seam: writes two files through a
// temporary name each, undoing what it made when a call fails. `leaky`
// leaves its temporary file behind; `forgetful` forgets the first file.
struct ToyOperation {
  // Folder that holds the tmp and data subfolders the toy writes into.
  std::string root;
  bool leaky = false;
  bool forgetful = false;
  // Final paths of the files renamed into data during the current run, in the order they were
  // made.
  std::vector<std::string> made;
  // Counts successful runs: run raises it first and lowers it again on failure, so a failed run
  // leaves it as it found it.
  int memory = 0;

  // Returns false at the first call that answers non-zero; the file only reaches data/ through the
  // final rename.
  bool writeFile(const std::string& name, const std::string& text) {
    platform::IFileSystem& f = platform::fileSystem();
    const std::string temporary = root + "/tmp/" + name + ".TMP";
    int fd = -1;
    // open answers 0 on success and hands the descriptor back through fd; nothing exists to undo
    // if it fails.
    if (f.open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644, fd) != 0) return false;
    const int written = platform::writeAll(f, fd, text.data(), text.size(), 0);
    const int closed = f.close(fd);
    // A failed write or close still goes on to unlink the temporary file rather than renaming a
    // partial one.
    if (written != 0 || closed != 0 || f.rename(temporary, root + "/data/" + name, false) != 0) {
      if (!leaky) (void)f.unlink(temporary);
      return false;
    }
    // Only a file that reached data/ is recorded, so the undo never unlinks a path that was not
    // made.
    made.push_back(root + "/data/" + name);
    return true;
  }

  bool run() {
    // Cleared so a run undoes only what it made itself, not what an earlier run left in the list.
    made.clear();
    ++memory;
    if (writeFile("a", "first") && writeFile("b", "second")) return true;
    --memory;
    // Starting at 1 skips made[0], data/a, so when b fails the first file stays behind in data.
    for (std::size_t i = forgetful ? 1 : 0; i < made.size(); ++i)
      (void)platform::fileSystem().unlink(made[i]);
    return false;
  }
};

TEST(RollbackProbe, PassesASoundUndoAndNamesEachBrokenPromise) {
  TempDir dir;
  struct Variant {
    const char* name;
    bool leaky;
    bool forgetful;
    bool ok;
  };
  for (const Variant v :
       {Variant{"sound", false, false, true}, Variant{"leaky", true, false, false},
        Variant{"forgetful", false, true, false}}) {
    SCOPED_TRACE(v.name);
    ToyOperation op;
    op.root = dir.path();
    op.leaky = v.leaky;
    op.forgetful = v.forgetful;
    // Prepare runs before each run, so every failure starts from the same data/kept file and a
    // counter of 0.
    testsupport::RollbackProbe::Case c;
    c.prepare = [&] {
      fs::remove_all(dir.path() + "/data");
      fs::remove_all(dir.path() + "/tmp");
      fs::create_directories(dir.path() + "/data");
      fs::create_directories(dir.path() + "/tmp");
      std::ofstream(dir.path() + "/data/kept") << "kept";
      op.memory = 0;
    };
    c.run = [&] { return op.run(); };
    // The toy keeps no queued work, so it reports none pending.
    c.pendingSteps = [] { return std::size_t{0}; };
    c.memory = [&] { return std::to_string(op.memory); };
    c.roots = {dir.path() + "/data"};
    c.temporaryFolder = dir.path() + "/tmp";
    const testsupport::RollbackProbe::Result result = testsupport::RollbackProbe::run(c);
    EXPECT_TRUE(result.cleanRunSucceeded);
    // open, write, close is not mutating, rename: twice.
    EXPECT_EQ(result.calls, 6);
    EXPECT_EQ(result.ok(), v.ok) << result.report();
    // None of the variants answers true after one of its calls failed.
    EXPECT_TRUE(result.survived.empty()) << result.report();
    if (v.leaky) {
      EXPECT_NE(result.report().find("left in the temporary folder"), std::string::npos);
    }
    if (v.forgetful) {
      EXPECT_NE(result.report().find("differs"), std::string::npos);
    }
  }
}

TEST(RollbackProbe, ReportsASuccessThatSwallowedAFailureAndAFailedCleanRun) {
  TempDir dir;
  testsupport::RollbackProbe::Case c;
  c.prepare = [] {};
  // Succeeds whatever its one call answers.
  c.run = [&] {
    (void)platform::fileSystem().mkdir(dir.path() + "/x", 0755);
    (void)platform::fileSystem().rmdir(dir.path() + "/x");
    return true;
  };
  c.roots = {dir.path()};
  testsupport::RollbackProbe::Result result = testsupport::RollbackProbe::run(c);
  EXPECT_TRUE(result.ok());
  ASSERT_EQ(result.survived.size(), 2u);
  EXPECT_EQ(result.survived[0].op, "mkdir");
  EXPECT_EQ(result.survived[1].op, "rmdir");

  // A run that fails on its own makes no calls, so the probe has nothing to fail in turn and
  // reports the run as not ok.
  c.run = [] { return false; };
  result = testsupport::RollbackProbe::run(c);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.calls, 0);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

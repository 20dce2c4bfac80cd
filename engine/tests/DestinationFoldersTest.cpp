// The install check's memory of destination folders: a file bound for a
// folder found missing is not looked at again, what stands is told as it
// is, and a forgotten folder is looked at afresh.

#include <gtest/gtest.h>

#include <string>

#include "engine/DestinationFolders.h"
#include "foundation/CString.h"
#include "testsupport/SandboxMachine.h"
#include "transaction/StepFiles.h"

namespace {
namespace PLEXAR_UNITY_ID {

using stepfiles::Kind;

class DestinationFoldersTest : public testsupport::SandboxTest {
 protected:
  void SetUp() override { sandbox.makeFolder("host"); }
  CString C(const std::string& relative) const {
    return CString(sandbox.colon("host/" + relative).c_str());
  }
};

TEST_F(DestinationFoldersTest, FilesOfAMissingFolderCostOneLookBetweenThem) {
  DestinationFolders folders;
  const uint64_t before = stepfiles::KindLookups();
  EXPECT_EQ(folders.KindOf(C("New/Deeper/f0.js")), Kind::kNothing);
  const uint64_t first = stepfiles::KindLookups() - before;
  for (int i = 1; i < 50; ++i)
    EXPECT_EQ(folders.KindOf(C("New/Deeper/f" + std::to_string(i) + ".js")), Kind::kNothing);
  EXPECT_EQ(stepfiles::KindLookups() - before, first);
}

TEST_F(DestinationFoldersTest, FoldersBelowAMissingFolderCostNoLookOfTheirOwn) {
  sandbox.makeFolder("host/Old");
  DestinationFolders folders;
  const uint64_t before = stepfiles::KindLookups();
  EXPECT_EQ(folders.KindOf(C("New/d0/f.js")), Kind::kNothing);
  const uint64_t first = stepfiles::KindLookups() - before;
  for (const char* path : {"New/d1/f.js", "New/d1/g.js", "New/d2/deeper/f.js", "New/f.js"}) {
    EXPECT_EQ(folders.KindOf(C(path)), Kind::kNothing) << path;
    EXPECT_TRUE(folders.FolderMissing(C(path))) << path;
  }
  EXPECT_EQ(stepfiles::KindLookups() - before, first);
  // Beside a folder that stands, each new folder is looked at.
  for (const char* path : {"Old/a/f.js", "Old/b/f.js"}) {
    const uint64_t ahead = stepfiles::KindLookups();
    EXPECT_EQ(folders.KindOf(C(path)), Kind::kNothing) << path;
    EXPECT_GT(stepfiles::KindLookups(), ahead) << path;
  }
  // Made since and forgotten: looked at afresh.
  sandbox.writeFile("host/New/d3/f.js", "f");
  folders.Forget();
  EXPECT_EQ(folders.KindOf(C("New/d3/f.js")), Kind::kFile);
  EXPECT_EQ(folders.KindOf(C("New/d4/f.js")), Kind::kNothing);
  EXPECT_FALSE(folders.FolderMissing(C("New/d3/f.js")));
}

TEST_F(DestinationFoldersTest, WhatStandsIsToldAsItIs) {
  sandbox.writeFile("host/Old/a.js", "a");
  sandbox.makeFolder("host/Old/sub");
  DestinationFolders folders;
  // A table over what may stand at a destination in a present folder, and
  // in a folder that differs from the spelling asked only in case.
  const struct {
    const char* path;
    Kind kind;
  } cases[] = {{"Old/a.js", Kind::kFile},       {"Old/b.js", Kind::kNothing},
               {"Old/sub", Kind::kFolder},      {"Old/a.js", Kind::kFile},
               {"old/A.JS", Kind::kFile},       {"Missing/a.js", Kind::kNothing},
               {"Missing/b.js", Kind::kNothing}};
  for (const auto& c : cases) EXPECT_EQ(folders.KindOf(C(c.path)), c.kind) << c.path;
}

TEST_F(DestinationFoldersTest, AForgottenFolderIsLookedAtAgain) {
  DestinationFolders folders;
  EXPECT_EQ(folders.KindOf(C("Later/a.js")), Kind::kNothing);
  // Made by someone else between two files of the check.
  sandbox.writeFile("host/Later/b.js", "b");
  folders.Forget();
  EXPECT_EQ(folders.KindOf(C("Later/b.js")), Kind::kFile);
  EXPECT_EQ(folders.KindOf(C("Later/c.js")), Kind::kNothing);
  EXPECT_EQ(folders.KindOf(C("Later/b.js")), Kind::kFile);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

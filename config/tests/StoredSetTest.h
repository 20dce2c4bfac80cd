#pragma once

// A configuration folder in which a test runs change sets one operation
// after another, each time with the set as the store's copy of the
// description gives it to a later run.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/CZorbConfigChanges.h"
#include "config/tests/ChangeSetApplier.h"
#include "config/tests/ChangeSetReader.h"
#include "config/tests/ConfigTestFiles.h"
#include "testsupport/TempDir.h"

namespace configtest {

class StoredSetTest : public ::testing::Test {
 protected:
  StoredSetTest() : config(Colon(dir.path())) {}

  // Runs the operation with set as the store gives it, and keeps the set
  // as the store's copy then holds it.
  void Run(std::unique_ptr<CZorbConfigChanges>& set, Operation operation) {
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ApplyChangeSet(*set, config, operation).errors, 0);
    set = ReadOne(Written(*set));
  }
  void Put(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir / relative).parent_path());
    TempDir::write(dir / relative, bytes);
  }
  std::string Get(const std::string& relative) { return TempDir::read(dir / relative); }

  TempDir dir;
  std::u16string config;
};

}  // namespace configtest

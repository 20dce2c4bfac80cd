#include "foundation/FileLimits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/CFile.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"

namespace {
namespace PLEXAR_UNITY_ID {

using filelimit::Outcome;

constexpr int64_t kLimit = 4096;

class FileLimits : public ::testing::Test {
 protected:
  testsupport::SandboxMachine sandbox{testsupport::SandboxMachine::bareVolume("Test")};

  // The colon path that reaches "f": as spelled, or by another spelling,
  // which only the look-up resolves.
  std::u16string Path(bool spelled) const { return sandbox.colon(spelled ? "f" : "F"); }
};

std::string Bytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// A file within the limit is read whole; one over it is refused unread,
// with the size its descriptor told, however far over (a sparse file holds
// gigabytes for nothing); what is not a file is no read.
TEST_F(FileLimits, AFileIsReadWholeWithinItsLimitAndNeverOverIt) {
  const struct Case {
    const char* name;
    int64_t size;  // -1: a folder; -2: a FIFO
    Outcome outcome;
  } cases[] = {
      {"empty", 0, Outcome::kRead},
      {"within the limit", 100, Outcome::kRead},
      {"at the limit", kLimit, Outcome::kRead},
      {"one byte over", kLimit + 1, Outcome::kTooLarge},
      {"far over", (int64_t{1} << 32) + 1, Outcome::kTooLarge},
      {"a folder", -1, Outcome::kFailed},
      {"a FIFO", -2, Outcome::kFailed},
  };
  for (const Case& c : cases) {
    for (const bool spelled : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (spelled ? ", as spelled" : ", another spelling"));
      std::filesystem::remove_all(sandbox.posix("f"));
      if (c.size == -1) {
        sandbox.makeFolder("f");
      } else if (c.size == -2) {
        ASSERT_EQ(::mkfifo(sandbox.posix("f").c_str(), 0644), 0);
      } else if (c.size > kLimit) {
        sandbox.writeFile("f", "");
        std::filesystem::resize_file(sandbox.posix("f"), static_cast<uintmax_t>(c.size));
      } else {
        sandbox.writeFile("f", Bytes(static_cast<size_t>(c.size)));
      }
      platform::FaultInjectingFileSystem fs;
      platform::FileSystemOverride use(fs);
      std::string bytes = "left over";
      int64_t size = -1;
      EXPECT_EQ(filelimit::ReadWhole(Path(spelled).c_str(), kLimit, bytes, &size), c.outcome);
      if (c.outcome == Outcome::kRead) {
        EXPECT_EQ(bytes, Bytes(static_cast<size_t>(c.size)));
      } else {
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(fs.callCount(platform::kFsRead), 0);
      }
      if (c.size >= 0) {
        EXPECT_EQ(size, c.size);
      }
      if (spelled) {
        std::string posix;
        EXPECT_EQ(filelimit::ReadWholePosix(sandbox.posix("f"), kLimit, posix), c.outcome);
        EXPECT_EQ(posix, bytes);
      }
    }
  }
}

// A file cut short or grown while it is read, by whoever may write it,
// keeps nothing of what was read and is told apart from one that could not
// be read; the read never holds more than the limit.
TEST_F(FileLimits, AFileThatChangesWhileItIsReadIsRefused) {
  const struct Case {
    const char* name;
    size_t before;
    size_t after;
  } cases[] = {
      {"cut short", 3000, 10},
      {"emptied", 3000, 0},
      {"grown", 3000, 3500},
      {"grown past the limit", static_cast<size_t>(kLimit), static_cast<size_t>(2 * kLimit)},
  };
  for (const Case& c : cases) {
    for (const bool spelled : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (spelled ? ", as spelled" : ", another spelling"));
      sandbox.writeFile("f", Bytes(c.before));
      const std::string posix = sandbox.posix("f");
      platform::FaultInjectingFileSystem fs;
      platform::FileSystemOverride use(fs);
      platform::FaultInjectingFileSystem::Rule rule;
      rule.ops = platform::kFsRead;
      rule.pathContains = "/f";
      rule.before = [&](int number) {
        if (number == 1) std::filesystem::resize_file(posix, c.after);
      };
      fs.addRule(rule);
      std::string bytes;
      EXPECT_EQ(filelimit::ReadWhole(Path(spelled).c_str(), kLimit, bytes), Outcome::kChanged);
      EXPECT_EQ(bytes, "");
    }
  }
}

TEST_F(FileLimits, ARefusalNamesTheFileAndWhy) {
  const testsupport::ScopedStrings strings({}, {4321}, {4320});
  const CString shown(u"/Users/ann/store/Tool.kxi_written");
  EXPECT_EQ(filelimit::Refusal(Outcome::kTooLarge, shown, int64_t{64} << 20),
            u"4320[/Users/ann/store/Tool.kxi_written|64]");
  EXPECT_EQ(filelimit::Refusal(Outcome::kChanged, shown, int64_t{64} << 20),
            u"4321[/Users/ann/store/Tool.kxi_written]");
  EXPECT_EQ(filelimit::Refusal(Outcome::kRead, shown, 1), u"");
  EXPECT_EQ(filelimit::Refusal(Outcome::kFailed, shown, 1), u"");
}

// A file that others may write, opened with a limit: one longer than it (by
// the descriptor opened) is not opened and tells its length; one that
// grows past it while open never gives more than the limit.
TEST_F(FileLimits, AFileObjectWithALimitNeverReadsPastIt) {
  sandbox.writeFile("f", Bytes(static_cast<size_t>(kLimit) + 1));
  {
    CFile file;
    file.SetSizeLimit(kLimit);
    EXPECT_FALSE(file.Open(Path(true).c_str(), 0));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.RefusedSize(), kLimit + 1);
  }
  sandbox.writeFile("f", Bytes(static_cast<size_t>(kLimit)));
  CFile file;
  file.SetSizeLimit(kLimit);
  ASSERT_TRUE(file.Open(Path(false).c_str(), 0));
  EXPECT_EQ(file.RefusedSize(), -1);
  std::ofstream(sandbox.posix("f"), std::ios::binary | std::ios::app) << Bytes(100);
  std::string read(static_cast<size_t>(2 * kLimit), '\0');
  EXPECT_EQ(file.Read(read.data(), static_cast<unsigned int>(read.size())),
            static_cast<unsigned int>(kLimit));
  EXPECT_EQ(file.Read(read.data(), 1), 0u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Tests the fork streams against real files in a fresh TempDir: CMacFileBuffer picks a
 * CBufferedFile or a CRawFile from its fork, write and raw arguments, and the buffered stream is
 * expected to keep a window of kBufferSize bytes, flush only whole windows while open and the rest
 * on destruction, and stay consistent under random reads, writes and moves. Faults come from a
 * FaultInjectingFileSystem made active by a FileSystemOverride, set up before the stream is built,
 * so even the open inside the constructor sees them. Reads report eofErr with the partial count at
 * the end of the fork.
 */
#include <cerrno>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "foundation/CBufferedFile.h"
#include "foundation/CMacFileBuffer.h"
#include "foundation/CRawFile.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileRef.h"
#include "platform/os/Fork.h"
#include "platform/os/MacStatus.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using platform::eofErr;
using platform::noErr;

// The i / 251 term breaks the 26-byte cycle of i * 7, so slices from different 251-byte blocks
// differ even at offsets a multiple of 26 apart; e.g. byte 251 is 'a' + (1757 + 1) % 26, which is
// 'q'.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

class FileStreams : public ::testing::Test {
 protected:
  // A failed resolve fails the test with the path, yet still returns the unresolved r, so the test
  // goes on.
  platform::FSRef ref(const std::string& path) {
    platform::FSRef r;
    EXPECT_EQ(platform::resolvePath(path, r), noErr) << path;
    return r;
  }
  std::unique_ptr<CBufferedFile> buffered(const std::string& path, bool write,
                                          bool resource = false) {
    return std::make_unique<CBufferedFile>(
        ref(path), resource ? platform::resourceForkName() : platform::dataForkName(), write);
  }
  TempDir dir;
};

// Only a read-only, raw data fork gets a CRawFile; writing or the resource fork yields a
// CBufferedFile even when raw is asked for.
TEST_F(FileStreams, ChoosesTheStreamForTheAccess) {
  TempDir::write(dir / "f", "data");
  const auto data = platform::dataForkName();
  const auto rsrc = platform::resourceForkName();
  const auto f = ref(dir / "f");
  EXPECT_TRUE(
      dynamic_cast<const CBufferedFile*>(CMacFileBuffer(f, data, false, false).GetStream()));
  EXPECT_TRUE(dynamic_cast<const CRawFile*>(CMacFileBuffer(f, data, false, true).GetStream()));
  EXPECT_TRUE(dynamic_cast<const CBufferedFile*>(CMacFileBuffer(f, data, true, false).GetStream()));
  EXPECT_TRUE(
      dynamic_cast<const CBufferedFile*>(CMacFileBuffer(f, rsrc, false, false).GetStream()));
  EXPECT_TRUE(dynamic_cast<const CBufferedFile*>(CMacFileBuffer(f, rsrc, true, true).GetStream()));
}

// A missing file gives fnfErr for every mode; an injected errno on the first open maps EACCES to
// afpAccessDenied and EIO to ioErr.
TEST_F(FileStreams, ConstructorsThrowTheStatus) {
  TempDir::write(dir / "f", "x");
  struct Case {
    const char* label;
    bool write, raw;
    int injected;  // errno of the failed open, 0 for a missing file
    int32_t thrown;
  } cases[] = {
      {"reading, missing", false, false, 0, platform::fnfErr},
      {"raw, missing", false, true, 0, platform::fnfErr},
      {"buffered, missing", true, false, 0, platform::fnfErr},
      {"raw, refused", false, true, EACCES, platform::afpAccessDenied},
      {"buffered, refused", true, false, EACCES, platform::afpAccessDenied},
      {"buffered, failing disk", true, false, EIO, platform::ioErr},
      {"reading, refused", false, false, EACCES, platform::afpAccessDenied},
      {"reading, failing disk", false, false, EIO, platform::ioErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    platform::FSRef target;
    if (c.injected == 0)
      target.path = dir / "missing";
    else
      target = ref(dir / "f");
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    // Only the first open, for reading or writing, fails with the case's errno.
    if (c.injected) fs.failNth(1, c.injected, platform::kFsOpenRead | platform::kFsOpenWrite);
    // Stays noErr when the constructor does not throw, so a constructor that wrongly succeeds
    // fails the check below.
    int32_t thrown = noErr;
    try {
      CMacFileBuffer buffer(target, platform::dataForkName(), c.write, c.raw);
    } catch (int32_t status) {
      thrown = status;
    } catch (...) {
      ADD_FAILURE() << "not a status";
    }
    EXPECT_EQ(thrown, c.thrown);
  }
}

TEST_F(FileStreams, BufferedReadsAcrossTheEnd) {
  TempDir::write(dir / "f", pattern(100));
  auto file = buffered(dir / "f", false);
  char buf[16];
  int32_t got = -1;
  // From 95 of 100 bytes only 5 remain, so a 10-byte read returns eofErr with got 5.
  ASSERT_EQ(file->SetPosition(95), noErr);
  EXPECT_EQ(file->Read(buf, 10, &got), eofErr);
  EXPECT_EQ(got, 5);
  EXPECT_EQ(std::string(buf, 5), pattern(100).substr(95));

  ASSERT_EQ(file->SetPosition(90), noErr);
  EXPECT_EQ(file->Read(buf, 10, &got), noErr);  // ends exactly at the end
  EXPECT_EQ(got, 10);
  EXPECT_EQ(file->Read(buf, 10, &got), eofErr);
  EXPECT_EQ(got, 0);

  // A zero-length read returns noErr and leaves got untouched, which the 42 shows.
  got = 42;
  EXPECT_EQ(file->Read(buf, 0, &got), noErr);
  EXPECT_EQ(got, 42);
}

TEST_F(FileStreams, BufferedReadsAcrossTheWindowBoundary) {
  const std::string content = pattern(300000);
  TempDir::write(dir / "f", content);
  auto file = buffered(dir / "f", false);
  std::string buf(1000, '\0');
  int32_t got = 0;
  // Starting 300 bytes before the first window ends, the 1000-byte read takes 300 bytes from one
  // window and 700 from the next, ending at kBufferSize + 700.
  ASSERT_EQ(file->SetPosition(CBufferedFile::kBufferSize - 300), noErr);
  ASSERT_EQ(file->Read(buf.data(), 1000, &got), noErr);
  EXPECT_EQ(buf, content.substr(CBufferedFile::kBufferSize - 300, 1000));
  int64_t pos = 0;
  EXPECT_EQ(file->GetPosition(pos), noErr);
  EXPECT_EQ(pos, CBufferedFile::kBufferSize + 700);
  // A read larger than the window.
  std::string big(200000, '\0');
  ASSERT_EQ(file->SetPosition(1), noErr);
  ASSERT_EQ(file->Read(big.data(), 200000, &got), noErr);
  EXPECT_EQ(big, content.substr(1, 200000));
}

TEST_F(FileStreams, BufferedWriteGoesOutInWholeWindows) {
  TempDir::write(dir / "f", "");
  const std::string content = pattern(300000);
  {
    auto file = buffered(dir / "f", true);
    ASSERT_EQ(file->Write(content.data(), 300000), noErr);
    // While open, only whole windows are on disk: 300000 bytes give exactly 2 * kBufferSize, which
    // holds when kBufferSize is above 100000 and at most 150000; the remainder goes out when the
    // stream is destroyed at the block's end.
    EXPECT_EQ(TempDir::read(dir / "f").size(), 2u * CBufferedFile::kBufferSize);
    int64_t eof = 0;
    EXPECT_EQ(file->GetEof(eof), noErr);
    EXPECT_EQ(eof, 300000);
  }
  EXPECT_EQ(TempDir::read(dir / "f"), content);
}

TEST_F(FileStreams, PositioningInsideTheWindowReadsNothing) {
  const std::string content = pattern(100);
  TempDir::write(dir / "f", content);
  auto file = buffered(dir / "f", false);
  char c;
  int32_t got = 0;
  // The file is then rewritten under the stream, so later reads show whether a byte came from the
  // window or from the disk.
  ASSERT_EQ(file->Read(&c, 1, &got), noErr);  // the window now holds all 100 bytes
  std::string changed = content;
  changed[5] = '#';
  TempDir::write(dir / "f", changed);

  // Positions up to and including the window's end keep the window, so byte 5 is still the old
  // one.
  ASSERT_EQ(file->SetPosition(100), noErr);  // the window's end: cursor only
  ASSERT_EQ(file->SetPosition(5), noErr);
  ASSERT_EQ(file->Read(&c, 1, &got), noErr);
  EXPECT_EQ(c, content[5]);

  // One past the end drops the window, and the re-read sees the rewritten '#'.
  ASSERT_EQ(file->SetPosition(101), noErr);  // one further: the window is dropped
  ASSERT_EQ(file->SetPosition(5), noErr);
  ASSERT_EQ(file->Read(&c, 1, &got), noErr);
  EXPECT_EQ(c, '#');
}

TEST_F(FileStreams, MovingAwayKeepsUnwrittenBytes) {
  TempDir::write(dir / "f", "");
  {
    auto file = buffered(dir / "f", true);
    ASSERT_EQ(file->Write("abc", 3), noErr);
    ASSERT_EQ(file->SetPosition(1000), noErr);
    ASSERT_EQ(file->Write("xyz", 3), noErr);
    // From 1003 this would go below zero: posErr, and the position stays at 1003, since the move
    // of 500 puts '!' at 1503 and the file at 1504 bytes.
    ASSERT_EQ(file->AdvanceBy(-2000), platform::posErr);
    ASSERT_EQ(file->AdvanceBy(500), noErr);
    ASSERT_EQ(file->Write("!", 1), noErr);
  }
  const std::string out = TempDir::read(dir / "f");
  ASSERT_EQ(out.size(), 1504u);
  EXPECT_EQ(out.substr(0, 3), "abc");
  EXPECT_EQ(out.substr(1000, 3), "xyz");
  EXPECT_EQ(out.substr(1503, 1), "!");
}

TEST_F(FileStreams, WriteAfterReadLandsWhereItWasWritten) {
  const std::string content = pattern(200000);
  TempDir::write(dir / "f", content);
  {
    auto file = buffered(dir / "f", true);
    char buf[10];
    int32_t got = 0;
    ASSERT_EQ(file->Read(buf, 10, &got), noErr);
    ASSERT_EQ(file->SetPosition(5), noErr);
    ASSERT_EQ(file->Write("XY", 2), noErr);
    // The read continues at 7, after the two written bytes, and sees the original content there.
    ASSERT_EQ(file->Read(buf, 3, &got), noErr);
    EXPECT_EQ(std::string(buf, 3), content.substr(7, 3));
  }
  std::string expected = content;
  expected.replace(5, 2, "XY");
  EXPECT_EQ(TempDir::read(dir / "f"), expected);
}

// Random reads, writes and moves across window boundaries, checked against a
// plain string.
TEST_F(FileStreams, BufferedStreamMatchesAModel) {
  std::string model = pattern(150000);
  TempDir::write(dir / "f", model);
  std::mt19937 rng(1234);
  {
    auto file = buffered(dir / "f", true);
    int64_t pos = 0;
    // pos is the model's cursor; each step checks GetPosition against it, and the file and eof are
    // checked against the model at the end.
    for (int step = 0; step < 400; ++step) {
      const int action = static_cast<int>(rng() % 4);
      const int32_t n = static_cast<int32_t>(rng() % 70000);
      if (action == 0) {
        // May go up to 9 bytes past the model's end, to mix moves beyond the end with reads and
        // writes there.
        pos = static_cast<int64_t>(rng() % (model.size() + 10));
        ASSERT_EQ(file->SetPosition(pos), noErr);
      } else if (action == 1) {
        const int32_t delta = static_cast<int32_t>(rng() % 140000) - 70000;
        // A move below zero would return posErr, which the assertion below does not accept, so it
        // is skipped.
        if (pos + delta < 0) continue;
        ASSERT_EQ(file->AdvanceBy(delta), noErr);
        pos += delta;
      } else if (action == 2) {
        std::string buf(static_cast<size_t>(n), '\0');
        int32_t got = 0;
        const int32_t status = file->Read(buf.data(), n, &got);
        ASSERT_TRUE(status == noErr || status == eofErr) << "step " << step;
        const size_t start = static_cast<size_t>(pos);
        const std::string want =
            start < model.size() ? model.substr(start, static_cast<size_t>(n)) : "";
        ASSERT_EQ(buf.substr(0, static_cast<size_t>(got)), want) << "step " << step;
        pos += got;
      } else {
        std::string data(static_cast<size_t>(n), static_cast<char>('A' + step % 26));
        ASSERT_EQ(file->Write(data.data(), n), noErr);
        const size_t start = static_cast<size_t>(pos);
        // A write past the end leaves a gap that the model fills with zero bytes, so the file must
        // read back zeros there too.
        if (model.size() < start + data.size()) model.resize(start + data.size(), '\0');
        model.replace(start, data.size(), data);
        pos += n;
      }
      int64_t reported = -1;
      EXPECT_EQ(file->GetPosition(reported), noErr);
      ASSERT_EQ(reported, pos) << "step " << step;
    }
    int64_t eof = 0;
    EXPECT_EQ(file->GetEof(eof), noErr);
    EXPECT_EQ(eof, static_cast<int64_t>(model.size()));
  }
  EXPECT_EQ(TempDir::read(dir / "f"), model);
}

// Ten bytes written into the window, then the end set to 4: the buffered bytes past 4 must not
// reach the disk on destruction, leaving "0123".
TEST_F(FileStreams, SetEofDropsBufferedBytesPastTheEnd) {
  TempDir::write(dir / "f", pattern(50));
  {
    auto file = buffered(dir / "f", true);
    ASSERT_EQ(file->Write("0123456789", 10), noErr);
    ASSERT_EQ(file->SetEof(4), noErr);
    int64_t eof = 0;
    EXPECT_EQ(file->GetEof(eof), noErr);
    EXPECT_EQ(eof, 4);
  }
  EXPECT_EQ(TempDir::read(dir / "f"), "0123");
}

// Moving beyond the end without writing leaves both the reported end and the file at 10 bytes.
TEST_F(FileStreams, MovingPastTheEndDoesNotGrowTheFile) {
  TempDir::write(dir / "f", pattern(10));
  {
    auto file = buffered(dir / "f", true);
    ASSERT_EQ(file->SetPosition(1000), noErr);
    int64_t eof = 0;
    EXPECT_EQ(file->GetEof(eof), noErr);
    EXPECT_EQ(eof, 10);
  }
  EXPECT_EQ(TempDir::read(dir / "f"), pattern(10));
}

TEST_F(FileStreams, BufferedResourceForkRoundTrip) {
  TempDir::write(dir / "f", "data");
  const std::string rsrc = pattern(140000);
  {
    auto file = buffered(dir / "f", true, true);
    ASSERT_EQ(file->Write(rsrc.data(), static_cast<int32_t>(rsrc.size())), noErr);
  }
  auto file = buffered(dir / "f", false, true);
  std::string back(rsrc.size() + 10, '\0');
  int32_t got = 0;
  // Asking for 10 bytes more than the fork holds gives eofErr and a count equal to the resource
  // data's length; the data fork stays "data".
  EXPECT_EQ(file->Read(back.data(), static_cast<int32_t>(back.size()), &got), eofErr);
  EXPECT_EQ(back.substr(0, static_cast<size_t>(got)), rsrc);
  EXPECT_EQ(TempDir::read(dir / "f"), "data");
}

// The first write fails with ENOSPC; a write longer than one window forces a window out during
// Write itself, so Write returns dskFulErr.
TEST_F(FileStreams, FailedWindowWriteIsReported) {
  TempDir::write(dir / "f", "");
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  fs.failNth(1, ENOSPC, platform::kFsWrite);
  auto file = buffered(dir / "f", true);
  const std::string content = pattern(CBufferedFile::kBufferSize + 10);
  EXPECT_EQ(file->Write(content.data(), static_cast<int32_t>(content.size())), platform::dskFulErr);
}

// A file that another user, a host or a person cuts short while it is read
// gives the reader the end of the file, never a fault: nothing is mapped.
TEST_F(FileStreams, AReadingStreamOutlivesItsFileCutShort) {
  // Four windows of content; after 64 bytes are read the file is cut to zero and the position
  // moved deep into what was the third window, for both the windowed and the raw stream.
  const std::string content = pattern(4 * CBufferedFile::kBufferSize);
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "window");
    TempDir::write(dir / "f", content);
    CMacFileBuffer file(ref(dir / "f"), platform::dataForkName(), false, raw);
    char buf[64];
    int32_t got = 0;
    ASSERT_EQ(file.Read(buf, sizeof buf, &got), noErr);
    EXPECT_EQ(std::string(buf, sizeof buf), content.substr(0, sizeof buf));
    std::filesystem::resize_file(dir / "f", 0);
    ASSERT_EQ(file.SetPosition(2 * CBufferedFile::kBufferSize + 4096), noErr);
    // Set to 77 to show that an eofErr read resets the count to 0, unlike a zero-length read.
    got = 77;
    EXPECT_EQ(file.Read(buf, sizeof buf, &got), eofErr);
    EXPECT_EQ(got, 0);
    int64_t eof = -1;
    EXPECT_EQ(file.GetEof(eof), noErr);
    EXPECT_EQ(eof, 0);
  }
}

TEST_F(FileStreams, ReadingAnEmptyFile) {
  TempDir::write(dir / "f", "");
  CMacFileBuffer file(ref(dir / "f"), platform::dataForkName(), false, false);
  char buf[4];
  int32_t got = 0;
  EXPECT_EQ(file.Read(buf, 4, &got), eofErr);
  EXPECT_EQ(got, 0);
  // Both start at 1, so the checks show GetPosition and GetEof writing 0.
  int64_t pos = 1, eof = 1;
  EXPECT_EQ(file.GetPosition(pos), noErr);
  EXPECT_EQ(file.GetEof(eof), noErr);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(eof, 0);
}

// The raw stream, opened for reading, reads 3 of the 8 bytes asked from offset 7 with eofErr,
// refuses a write with wrPermErr, and keeps the end at 10.
TEST_F(FileStreams, RawStreamPassesStatusesThrough) {
  TempDir::write(dir / "f", "0123456789");
  CRawFile file(ref(dir / "f"), platform::dataForkName(), false);
  char buf[16];
  int32_t got = 0;
  ASSERT_EQ(file.AdvanceBy(7), noErr);
  EXPECT_EQ(file.Read(buf, 8, &got), eofErr);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(file.Write("x", 1), platform::wrPermErr);
  int64_t eof = 0;
  EXPECT_EQ(file.GetEof(eof), noErr);
  EXPECT_EQ(eof, 10);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

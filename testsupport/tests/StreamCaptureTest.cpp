/*
 * Tests that a StreamCapture on descriptor 1 or 2 collects only what is written while it lives,
 * nests cleanly, reads back long binary output, keeps its file unnamed in TMPDIR, and fails the
 * test instead of redirecting when TMPDIR cannot hold the file. Each test writes through writeTo,
 * which picks buffered C stdio, an iostream or a raw write. Where a descriptor points is read
 * through fileOf, and TempDir with ScopedEnvironment give each test its own temporary folder.
 */
#include "testsupport/StreamCapture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::ScopedEnvironment;
using testsupport::StreamCapture;

// The three ways text reaches a descriptor: the buffered C stream, the buffered C++ stream, or an
// unbuffered write call.
enum class Writer { stdio, iostream, raw };

void writeTo(int fd, Writer writer, const std::string& text) {
  switch (writer) {
    case Writer::stdio:
      // No line end: the text stays in the C stream's buffer.
      std::fputs(text.c_str(), fd == STDOUT_FILENO ? stdout : stderr);
      break;
    case Writer::iostream:
      (fd == STDOUT_FILENO ? std::cout : std::clog) << text;
      break;
    case Writer::raw:
      // ASSERT in a void helper only returns from writeTo; the failure is still recorded against
      // the running test.
      ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      break;
  }
}

std::string fileOf(int fd) {
  std::error_code ec;
  // Reads the /proc/self/fd link for the descriptor; any error is swallowed and gives an empty
  // path, and Linux adds " (deleted)" for an unlinked file.
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

std::vector<std::filesystem::path> entries(const std::string& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    found.push_back(entry.path());
  return found;
}

// Text still held by a stream when the capture starts or ends lands on the
// side it was written on, and the descriptor is given back whether the
// capture is taken or only goes out of scope.
TEST(StreamCapture, KeepsWhatEachSideWroteAndGivesTheStreamBack) {
  const struct {
    int fd;
    Writer writer;
    const char* name;
  } streams[] = {
      {STDOUT_FILENO, Writer::stdio, "stdout through stdio"},
      {STDOUT_FILENO, Writer::iostream, "stdout through std::cout"},
      {STDOUT_FILENO, Writer::raw, "descriptor 1"},
      {STDERR_FILENO, Writer::stdio, "stderr through stdio"},
      {STDERR_FILENO, Writer::iostream, "stderr through std::clog"},
      {STDERR_FILENO, Writer::raw, "descriptor 2"},
  };
  // Six descriptor and writer pairs, each run twice: once taking the inner capture and once
  // letting it be destroyed untaken; either way the outer capture must not see the inner text.
  for (const auto& stream : streams)
    for (const bool taken : {true, false}) {
      SCOPED_TRACE(std::string(stream.name) + (taken ? ", taken" : ", left to its scope"));
      std::string inside, outside;
      {
        StreamCapture outer(stream.fd);
        writeTo(stream.fd, stream.writer, "before|");
        {
          StreamCapture inner(stream.fd);
          writeTo(stream.fd, stream.writer, "inside");
          if (taken) {
            // take hands over what was caught so far, so the second take finds nothing left.
            inside = inner.take();
            EXPECT_EQ(inner.take(), "") << "a second take";
          }
        }
        writeTo(stream.fd, stream.writer, "|after");
        outside = outer.take();
      }
      if (taken) {
        EXPECT_EQ(inside, "inside");
      }
      // The outer capture sees "before|" and "|after" joined, with nothing of "inside" between
      // them.
      EXPECT_EQ(outside, "before||after");
    }
}

TEST(StreamCapture, GivesBackEveryByteOfALongOutput) {
  std::string bytes;
  // i * 7 % 256 walks through every byte value, NUL and high bytes included, so the readback must
  // be binary-exact over all 100000 bytes.
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>(i * 7 % 256);
  StreamCapture captured(STDOUT_FILENO);
  writeTo(STDOUT_FILENO, Writer::raw, bytes);
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing two 100000-byte strings.
  EXPECT_TRUE(captured.take() == bytes) << "the bytes written differ from those read back";
}

// The file is in the test's own temporary folder and has no name there even
// while the stream goes into it.
TEST(StreamCapture, WritesIntoAnUnnamedFileOfTheTestsTemporaryFolder) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  ScopedEnvironment env{{"TMPDIR", tmp.path().c_str()}};
  const std::string before = fileOf(STDERR_FILENO);
  {
    StreamCapture captured(STDERR_FILENO);
    const std::string during = fileOf(STDERR_FILENO);
    // rfind with position 0 returns 0 only when the path starts with the temp folder joined with
    // the plexar-capture- prefix.
    EXPECT_EQ(during.rfind(tmp / "plexar-capture-", 0), 0u) << during;
    EXPECT_EQ(during.substr(during.size() - std::string(" (deleted)").size()), " (deleted)")
        << during;
    // An empty listing while the descriptor points into the folder shows the file was unlinked
    // while still open.
    EXPECT_EQ(entries(tmp.path()), std::vector<std::filesystem::path>{});
  }
  EXPECT_EQ(fileOf(STDERR_FILENO), before);
  EXPECT_EQ(entries(tmp.path()), std::vector<std::filesystem::path>{});
}

// No temporary folder: the test is told why and the stream stays as it was.
TEST(StreamCapture, AFolderThatCannotHoldTheFileFailsTheTestAndLeavesTheStream) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  // A path inside the existing TempDir that is never created, so the capture has no folder to make
  // its file in.
  const std::string missing = tmp / "missing";
  ScopedEnvironment env{{"TMPDIR", missing.c_str()}};
  const std::string before = fileOf(STDOUT_FILENO);
  testing::TestPartResultArray failures;
  std::string taken = "unset", during;
  {
    // Catches the failure the capture reports so this test can inspect it instead of failing
    // itself.
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    StreamCapture captured(STDOUT_FILENO);
    during = fileOf(STDOUT_FILENO);
    taken = captured.take();
  }
  // The descriptor points where it did before, and take gives an empty string, overwriting the
  // "unset" marker.
  EXPECT_EQ(during, before);
  EXPECT_EQ(taken, "");
  ASSERT_EQ(failures.size(), 1);
  const std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find("cannot capture descriptor 1: no temporary folder"), std::string::npos)
      << message;
  EXPECT_NE(message.find(missing), std::string::npos) << message;
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

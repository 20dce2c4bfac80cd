/*
 * Checks the debug alert output: the exact text with and without file and line, the 255-byte cut,
 * installing and restoring the hook through AlertCapture, and writing to standard error when no
 * hook is set. Control bytes are escaped on that path, while newline, tab and printable multi-byte
 * text pass unchanged.
 */
#include "messaging/DebugAlert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "messaging/tests/AlertCapture.h"
#include "testsupport/StreamCapture.h"

namespace {
namespace PLEXAR_UNITY_ID {

TEST(DebugAlertTest, AlertText) {
  struct Case {
    const char* message;
    const char* file;
    int line;
    const char* expected;
  };
  // The file and line are printed only when the file is non-null and the line is non-zero, and -1
  // still counts. A null message prints as empty. Format sequences in the message or file name
  // appear literally.
  const Case cases[] = {
      {"Cannot lock mutex", "VtLock.cpp", 42,
       "+++ Assert in file VtLock.cpp, line 42\n+++ Cannot lock mutex\n"},
      {"no file", nullptr, 42, "+++ Assert\n+++ no file\n"},
      {"no line", "x.cpp", 0, "+++ Assert\n+++ no line\n"},
      {nullptr, nullptr, 0, "+++ Assert\n+++ \n"},
      {"%s%n", "a%d.cpp", -1, "+++ Assert in file a%d.cpp, line -1\n+++ %s%n\n"},
  };
  for (const Case& c : cases) {
    AlertCapture capture;
    Velt::debugAlert(c.message, c.file, c.line);
    ASSERT_EQ(capture.alerts().size(), 1u);
    EXPECT_EQ(capture.alerts()[0], c.expected);
  }
}

TEST(DebugAlertTest, LongTextIsCutTo255Bytes) {
  AlertCapture capture;
  std::string message(400, 'm');
  Velt::debugAlert(message.c_str(), "file.cpp", 7);
  ASSERT_EQ(capture.alerts().size(), 1u);
  const std::string text = capture.alerts()[0];
  // The full text is 41 header bytes plus 400 bytes plus a newline. It is cut to exactly its first
  // 255 bytes, so the trailing newline is lost.
  EXPECT_EQ(text.size(), 255u);
  std::string full = "+++ Assert in file file.cpp, line 7\n+++ " + message + "\n";
  EXPECT_EQ(text, full.substr(0, 255));
}

TEST(DebugAlertTest, HookIsInstalledAndRemoved) {
  // Saved so the test can check that the capture puts the previous hook back when its scope ends.
  Velt::DebugAlertFunc previous = Velt::getDebugAlertFunc();
  {
    AlertCapture capture;
    EXPECT_NE(Velt::getDebugAlertFunc(), nullptr);
    Velt::debugAlert("hooked", nullptr, 0);
    EXPECT_EQ(capture.count("hooked"), 1);
  }
  EXPECT_EQ(Velt::getDebugAlertFunc(), previous);
}

TEST(DebugAlertTest, WithoutHookTheAlertGoesToStandardErrorAndCarriesOn) {
  Velt::DebugAlertFunc previous = Velt::getDebugAlertFunc();
  // Without a hook, output goes to standard error. The old hook is restored before the checks, so
  // later tests get it back.
  Velt::setDebugAlertFunc(nullptr);
  testsupport::StreamCapture captured(STDERR_FILENO);
  Velt::debugAlert("unhooked alert", "f.cpp", 3);
  Velt::debugStr("plain text\n");
  // A null text writes nothing; the output ends after "plain text\n".
  Velt::debugStr(nullptr);
  std::string err = captured.take();
  Velt::setDebugAlertFunc(previous);
  EXPECT_EQ(err,
            "+++ Assert in file f.cpp, line 3\n+++ unhooked alert\n"
            "plain text\n");
}

// The debug output shows texts of unknown senders: what would drive the
// terminal is shown, not played.
TEST(DebugAlertTest, ControlCharactersReachStandardErrorEscaped) {
  Velt::DebugAlertFunc previous = Velt::getDebugAlertFunc();
  Velt::setDebugAlertFunc(nullptr);
  testsupport::StreamCapture captured(STDERR_FILENO);
  Velt::debugStr("a\x1b[2Jb\r\n\tc\x7f \xc2\x9b \xc3\xa9\x07");
  Velt::debugAlert("sender \x1b]0;title\x07", "f.cpp", 4);
  const std::string err = captured.take();
  Velt::setDebugAlertFunc(previous);
  // ESC, CR, DEL and BEL become uppercase \xHH. The two bytes of an encoded C1 control are escaped
  // one by one, while the two-byte é passes through unchanged.
  EXPECT_EQ(err,
            "a\\x1B[2Jb\\x0D\n\tc\\x7F \\xC2\\x9B \xc3\xa9\\x07"
            "+++ Assert in file f.cpp, line 4\n+++ sender \\x1B]0;title\\x07\n");
}

TEST(DebugAlertTest, BreakWithoutDebuggerReturns) {
  EXPECT_TRUE(Velt::isDebugging());
  // debugBreak must return rather than stop the process.
  Velt::debugBreak();  // the process must survive
  SUCCEED();
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

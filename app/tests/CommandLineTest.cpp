/*
 * Tests how command lines reach the movie: quoting paths, the start-up line with its current
 * folder, lines received at runtime, lines forwarded by a second process and documents from open
 * events. CommandLines captures each sent call through a RecordingSink. handedOver picks out the
 * brioHandleCommandLine calls. ready runs CLIReadyCommand, after which held lines are sent.
 * forwardedLine and documents build the Apple events that AppControllerSimple receives. Lines that
 * come before ready are held and sent in arrival order when ready runs; after that each line goes
 * at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AppControllerSimple.h"
#include "app/CLIReadyCommand.h"
#include "app/CRuntimeCLIParser.h"
#include "app/tests/MovieTestSupport.h"
#include "foundation/CLIParser.h"
#include "foundation/CStartupCLIParser.h"
#include "platform/os/AppleEvents.h"
#include "platform/tamb/MainLoop.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using movietest::MovieTest;
using movietest::RecordingSink;
using movietest::Sent;

// Widens each byte to one char16_t; the tests only pass ASCII text and file paths.
std::u16string u16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

class CommandLines : public MovieTest {
 protected:
  // The lines handed to the movie: [line, start-up flag, from-arguments].
  std::vector<std::vector<std::string>> handedOver() const {
    std::vector<std::vector<std::string>> out;
    for (const Sent& s : sink.sent())
      if (s.name == "brioHandleCommandLine") out.push_back({s.args[1], s.args[2], s.args[3]});
    return out;
  }
  void ready() {
    CLIReadyCommand cmd;
    cmd.setRequestId("m1");
    // The checks in these tests show this sends brioEnableUI plus any start-up line and held
    // lines, in that order.
    cmd.doComand();
  }
  static platform::AppleEvent forwardedLine(const std::string& text) {
    platform::AppleEvent event{platform::kCoreEventClass, platform::kAEOpenDocuments, {}};
    // A NUL byte is appended to the text; handedOver later shows the line arriving without it.
    event.put(AppControllerSimple::kForwardedLineKeyword,
              {platform::typeText, text + std::string(1, '\0')});
    return event;
  }
  static platform::AppleEvent documents(const std::vector<platform::AEDesc>& items) {
    platform::AppleEvent event{platform::kCoreEventClass, platform::kAEOpenDocuments, {}};
    // Items go as an AEList under the direct object, where handleOpenEvent looks for documents.
    event.put(platform::keyDirectObject, {platform::typeAEList, platform::encodeList(items)});
    return event;
  }

  RecordingSink sink;
};

// quote wraps the text in double quotes and puts a backslash before each backslash and each quote,
// so say "hi" becomes "say \"hi\"" and an empty string becomes "".
TEST(CommandLineQuote, BackslashesAndQuotesAreEscaped) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"", u"\"\""},
      {u"/tmp/plain", u"\"/tmp/plain\""},
      {u"/tmp/say \"hi\"", u"\"/tmp/say \\\"hi\\\"\""},
      {u"C:\\dir\\", u"\"C:\\\\dir\\\\\""},
      {u"\\\"", u"\"\\\\\\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(CLIParser::quote(c.in), CString(c.out));
}

TEST_F(CommandLines, TheStartupLineEndsWithTheQuotedCurrentFolder) {
  TempDir temp;
  // The folder name holds spaces, quotes and a backslash, so the -CurrDir value only matches if it
  // is quoted and escaped.
  const std::string folder = temp / "odd \"name\" \\ here";
  std::filesystem::create_directory(folder);
  const std::filesystem::path saved = std::filesystem::current_path();
  // The current folder is restored before any expectation runs, so the remaining checks run with
  // the original folder.
  std::filesystem::current_path(folder);
  CStartupCLIParser* parser = CStartupCLIParser::getInstance();
  // With true the folder is appended after a newline, and with false after a space, as the two
  // expectations below show.
  parser->saveCommandLine(u"a\nb", true);
  const CString fromArguments = parser->m_CmdLine;
  parser->saveCommandLine(u"x", false);
  const CString fromOptions = parser->m_CmdLine;
  std::filesystem::current_path(saved);

  // The expected value is the canonical path of the folder, quoted by the same quote function.
  const std::string real = std::filesystem::canonical(folder).string();
  const std::u16string quoted = CLIParser::quote(CString(u16(real).c_str())).Get();
  EXPECT_EQ(std::u16string(fromArguments.Get()), u"a\nb\n-CurrDir=" + quoted);
  EXPECT_EQ(std::u16string(fromOptions.Get()), u"x -CurrDir=" + quoted);
  // The last save passed false, so the parser no longer reports its line as coming from arguments.
  EXPECT_FALSE(parser->isFromArguments());
}

TEST_F(CommandLines, ReadyWithoutAStartupLineOnlyEnablesTheUI) {
  ready();
  // With no start-up line set, ready sends only brioEnableUI and sets the brio state.
  EXPECT_EQ(sink.names(), std::vector<std::string>{"brioEnableUI"});
  EXPECT_TRUE(CRequestIdManager::getInstance()->getBrioState());
}

TEST_F(CommandLines, TheStartupLineGoesEachTimeTheMovieIsReadyAndARuntimeLineOnce) {
  setStartupLine(u"-install a.kxp", true);
  CRuntimeCLIParser::getInstance()->receive(u"\"/tmp/first.kxp\"", true);
  CRuntimeCLIParser::getInstance()->receive(u"\"/tmp/second.kxp\"", true);
  EXPECT_TRUE(sink.sent().empty());  // held until the movie is ready
  ready();
  // The start-up line comes before brioEnableUI, and the held runtime lines follow it in arrival
  // order.
  EXPECT_EQ(sink.names(),
            (std::vector<std::string>{"brioHandleCommandLine", "brioEnableUI",
                                      "brioHandleCommandLine", "brioHandleCommandLine"}));
  // Documents opened before the movie was ready are each kept.
  EXPECT_EQ(handedOver(),
            (std::vector<std::vector<std::string>>{{"-install a.kxp", "1", "1"},
                                                   {"\"/tmp/first.kxp\"", "0", "1"},
                                                   {"\"/tmp/second.kxp\"", "0", "1"}}));
  sink.clear();
  // A second ready resends only the start-up line, because the runtime lines were used up by the
  // first one.
  ready();
  EXPECT_EQ(handedOver(), (std::vector<std::vector<std::string>>{{"-install a.kxp", "1", "1"}}));
}

TEST_F(CommandLines, OnceReadyEachLineGoesAtOnceWithAFreshId) {
  ready();
  sink.clear();
  CRuntimeCLIParser::getInstance()->receive(u"one", true);
  CRuntimeCLIParser::getInstance()->receive(u"two", false);
  const auto sent = sink.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args[1], "one");
  EXPECT_EQ(sent[0].args[3], "1");
  EXPECT_EQ(sent[1].args[1], "two");
  EXPECT_EQ(sent[1].args[3], "0");
  // Each line gets its own request id in args[0].
  EXPECT_NE(sent[0].args[0], sent[1].args[0]);
  CString pending;
  // Both lines were sent at once, so nothing is left pending.
  CRuntimeCLIParser::getInstance()->getCommandLine(pending);
  EXPECT_EQ(pending, CString());
}

TEST_F(CommandLines, ASecondProcessForwardsItsLine) {
  AppControllerSimple controller;
  int revealed = 0;
  controller.setRevealWindow([&] { ++revealed; });
  // Before ready the forwarded line is held, yet the window is still revealed; revealed counts one
  // call per open event.
  controller.handleOpenEvent(forwardedLine("-remove ext\n-CurrDir=\"/tmp\""));
  EXPECT_TRUE(handedOver().empty());
  ready();
  EXPECT_EQ(handedOver(),
            (std::vector<std::vector<std::string>>{{"-remove ext\n-CurrDir=\"/tmp\"", "0", "1"}}));
  controller.handleOpenEvent(forwardedLine("-list"));
  EXPECT_EQ(handedOver().back(), (std::vector<std::string>{"-list", "0", "1"}));
  EXPECT_EQ(revealed, 2);
}

TEST_F(CommandLines, OpenedDocumentsBecomeQuotedLines) {
  AppControllerSimple controller;
  ready();
  sink.clear();
  // The typeText item is skipped; only alias items become quoted lines.
  controller.handleOpenEvent(documents({{platform::typeAlias, "/tmp/a \"b\".kxp"},
                                        {platform::typeText, "not a file"},
                                        {platform::typeAlias, "/tmp/c\\d.kxi"}}));
  EXPECT_EQ(handedOver(),
            (std::vector<std::vector<std::string>>{{"\"/tmp/a \\\"b\\\".kxp\"", "0", "1"},
                                                   {"\"/tmp/c\\\\d.kxi\"", "0", "1"}}));
  sink.clear();
  platform::AppleEvent nothing{platform::kCoreEventClass, platform::kAEOpenDocuments, {}};
  // An open event with no direct object sends nothing.
  controller.handleOpenEvent(nothing);
  EXPECT_TRUE(sink.sent().empty());
}

TEST_F(CommandLines, DocumentsOpenedBeforeTheMovieIsReadyAreEachKeptInOrder) {
  AppControllerSimple controller;
  // Two separate openDocuments calls before ready still give three held lines, kept in order.
  controller.openDocuments(
      documents({{platform::typeAlias, "/tmp/one.kxp"}, {platform::typeAlias, "/tmp/two.kxp"}}));
  controller.openDocuments(documents({{platform::typeAlias, "/tmp/three.kxp"}}));
  ready();
  EXPECT_EQ(handedOver(),
            (std::vector<std::vector<std::string>>{{"\"/tmp/one.kxp\"", "0", "1"},
                                                   {"\"/tmp/two.kxp\"", "0", "1"},
                                                   {"\"/tmp/three.kxp\"", "0", "1"}}));
}

TEST_F(CommandLines, OpenDocumentEventsArePostedToTheMainLoop) {
  tamb::MainLoop loop;
  MovieConnection::setMainLoop(&loop);
  AppControllerSimple controller;
  ready();
  sink.clear();
  platform::AppleEvent other{platform::kCoreEventClass, platform::fourCC("quit"), {}};
  // Only open events are taken; any other event returns errAEEventNotHandled.
  EXPECT_EQ(controller.receiveAppleEvent(other), platform::errAEEventNotHandled);
  EXPECT_EQ(controller.receiveAppleEvent(forwardedLine("-list")), 0);
  EXPECT_TRUE(sink.sent().empty());
  // The open event was posted to the loop rather than handled at once, so nothing was sent until
  // this single pending job ran.
  EXPECT_EQ(loop.runPending(), 1u);
  // Cleared here because loop is destroyed when the test ends, and later code must not post to it.
  MovieConnection::setMainLoop(nullptr);
  EXPECT_EQ(handedOver(), (std::vector<std::vector<std::string>>{{"-list", "0", "1"}}));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

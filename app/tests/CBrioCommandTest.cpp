/*
 * Tests the command's question-and-answer round trip with the movie. Each ask method posts a
 * "brioCallBack" message that carries the request id, a numeric kind and its texts. The movie's
 * answer then arrives as the command's arguments, with the id first, and the on... readers turn
 * those arguments into a result. The fixture's answered helper sets the arguments directly, so the
 * readers can be checked without a sink. The ask tests go through a RecordingSink instead, which
 * records each sent message and replays a scripted answer. The last tests cover shutdown, where
 * asks answer negatively without sending, and the adapter's current-command pointer.
 */
#include "app/CBrioCommand.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/CTAMBControllerUI.h"
#include "app/tests/MovieTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using movietest::MovieTest;
using movietest::RecordingSink;
using movietest::ScriptedCommand;

class BrioCommand : public MovieTest {
 protected:
  // The command as it stands after the movie answered with these values.
  ScriptedCommand& answered(const std::vector<std::string>& values) {
    // The id comes first, as in a real answer, so the readers see the movie's values only from the
    // second argument on; an empty values list leaves the id alone.
    std::vector<std::string> all{"m1"};
    all.insert(all.end(), values.begin(), values.end());
    cmd.setArguments(makeArguments(all));
    return cmd;
  }

  // A command with no scripted work: these tests only set its arguments or call its ask methods.
  ScriptedCommand cmd{"test", nullptr};
};

// A single numeric answer is returned as is ("6" gives 6), a non-numeric one reads as 0, and no
// answer or two answers give 3.
TEST_F(BrioCommand, OKCancelAnswers) {
  const struct {
    std::vector<std::string> answer;
    int result;
  } cases[] = {
      {{"1"}, 1}, {{"6"}, 6}, {{"x"}, 0}, {{}, 3}, {{"1", "2"}, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answered(c.answer).onRecvOKCancelMsg(), c.result) << testing::PrintToString(c.answer);
}

// Only a single answer that is exactly "0" confirms: "00" refuses too, so the text is compared
// rather than parsed as a number, and a second value refuses as well.
TEST_F(BrioCommand, ConfirmationAnswers) {
  const struct {
    std::vector<std::string> answer;
    bool result;
  } cases[] = {
      {{"0"}, true}, {{"1"}, false}, {{"00"}, false}, {{}, false}, {{"0", "x"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answered(c.answer).OnConfirmLegalMsg(), c.result) << testing::PrintToString(c.answer);
}

// The folder is written only for "0" followed by exactly one path; a refusal, a missing path or an
// extra path leaves the reference as it was, which is why each case starts from "unchanged".
TEST_F(BrioCommand, FolderPromptAnswers) {
  const struct {
    std::vector<std::string> answer;
    bool result;
    std::string folder;
  } cases[] = {
      {{"0", "/tmp/x"}, true, "/tmp/x"},
      {{"1", "/tmp/x"}, false, "unchanged"},
      {{"0"}, false, "unchanged"},
      {{}, false, "unchanged"},
      {{"0", "/a", "/b"}, false, "unchanged"},
  };
  for (const auto& c : cases) {
    std::string folder = "unchanged";
    EXPECT_EQ(answered(c.answer).onHandlePromptMsg(folder), c.result)
        << testing::PrintToString(c.answer);
    EXPECT_EQ(folder, c.folder);
  }
}

// Each ask sends its kind after the id: the OK/Cancel question sends 8, then the type passed in
// (also 8 here), then the text with its angle brackets unchanged; the confirmation sends 7 with
// title and text; the folder question sends 6 with title and default folder.
TEST_F(BrioCommand, QuestionsAreAskedInTheirFramesAndTheirAnswersRead) {
  RecordingSink sink;
  cmd.setRequestId("m5");
  // An answer is scripted before each question that consumes it.
  sink.answerWith({"6"});
  EXPECT_EQ(cmd.askOKCancel("Overwrite <this>?", 8), 6);
  sink.answerWith({"0"});
  EXPECT_TRUE(cmd.askConfirmation("licence", "text"));
  sink.answerWith({"0", "/chosen"});
  std::string folder;
  EXPECT_TRUE(cmd.askFolder("title", "/default", folder));
  EXPECT_EQ(folder, "/chosen");
  const auto sent = sink.sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].args, (std::vector<std::string>{"m5", "8", "8", "Overwrite <this>?"}));
  EXPECT_EQ(sent[1].args, (std::vector<std::string>{"m5", "7", "licence", "text"}));
  EXPECT_EQ(sent[2].args, (std::vector<std::string>{"m5", "6", "title", "/default"}));
  for (const auto& s : sent) EXPECT_EQ(s.name, "brioCallBack");
}

// cancelAllWaits is called first, so every later ask returns at once with its negative answer:
// Cancel, false, or the folder left untouched. The first ask also marks the command cancelled.
TEST_F(BrioCommand, ACancelledWaitAnswersCancelAndNo) {
  RecordingSink sink;
  CRequestIdManager::getInstance()->cancelAllWaits();
  cmd.setRequestId("m6");
  EXPECT_EQ(cmd.askOKCancel("q", 5), CZorbPlexarUI::kAnswerCancel);
  EXPECT_TRUE(cmd.isCancelled());
  EXPECT_FALSE(cmd.askConfirmation("a", "b"));
  std::string folder = "unchanged";
  EXPECT_FALSE(cmd.askFolder("a", "b", folder));
  EXPECT_EQ(folder, "unchanged");
  // Nothing is asked once the program shuts down.
  EXPECT_TRUE(sink.sent().empty());
}

// currentCommand is the running command only inside doComand; seen captures it from within the
// scripted work, and afterwards the pointer is null again.
TEST_F(BrioCommand, ARunningCommandIsTheAdaptersOnlyWhileItRuns) {
  CTAMBControllerUI ui;
  engine.SetUI(&ui);
  CBrioCommand* seen = nullptr;
  ScriptedCommand running("test", [&](ScriptedCommand&) { seen = ui.currentCommand(); });
  running.doComand();
  EXPECT_EQ(seen, &running);
  EXPECT_EQ(ui.currentCommand(), nullptr);

  // Even when the work throws, doComand clears the adapter's pointer before returning, so the
  // adapter is not left pointing at a finished command.
  ScriptedCommand throwing("test", [](ScriptedCommand&) { throw std::runtime_error("boom"); });
  throwing.doComand();  // logged, not passed on
  EXPECT_EQ(ui.currentCommand(), nullptr);
}

// sendReply puts the request id in front of the values and sends them under the same callback name
// as the questions.
TEST_F(BrioCommand, RepliesCarryTheIdUnderTheCallbackName) {
  RecordingSink sink;
  cmd.setRequestId("m7");
  cmd.sendReply({"0", "done"});
  const auto sent = sink.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "brioCallBack");
  EXPECT_EQ(sent[0].args, (std::vector<std::string>{"m7", "0", "done"}));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

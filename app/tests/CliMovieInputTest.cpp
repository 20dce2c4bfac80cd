// Interactive runs of the command-line movie: answers come from lines of
// standard input read on a thread of their own while the main loop goes on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/CTAMBFrontController.h"
#include "app/CliMovie.h"
#include "app/tests/RecordingMovieHost.h"
#include "platform/tamb/MainLoop.h"
#include "platform/tamb/MovieWire.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using RecordingHost = movietest::RecordingMovieHost;

class CliMovieInput : public ::testing::Test {
 protected:
  CliMovieInput() {
    EXPECT_EQ(::pipe(m_pipe), 0);
    movie = std::make_unique<CliMovie>(tamb::MovieSettings{}, loop,
                                       CliMovie::Streams{&out, &err, m_pipe[0]});
    movie->setCommandCheck([](const std::string&) { return true; });
    movie->start(host);
  }
  ~CliMovieInput() override {
    movie.reset();
    ::close(m_pipe[0]);
    if (m_pipe[1] >= 0) ::close(m_pipe[1]);
  }
  void program(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> encoded;
    for (const std::string& a : args)
      encoded.push_back(CTAMBFrontController::getInstance()->codec().encode(a));
    movie->invoke(tamb::Invocation::of(name, encoded));
    loop.runPending();
  }
  // A fresh movie on fresh input, for one case of a table.
  void restart() {
    movie.reset();
    ::close(m_pipe[0]);
    if (m_pipe[1] >= 0) ::close(m_pipe[1]);
    EXPECT_EQ(::pipe(m_pipe), 0);
    out.str("");
    err.str("");
    host.calls.clear();
    movie = std::make_unique<CliMovie>(tamb::MovieSettings{}, loop,
                                       CliMovie::Streams{&out, &err, m_pipe[0]});
    movie->setCommandCheck([](const std::string&) { return true; });
    movie->start(host);
  }
  void type(const std::string& text) {
    ASSERT_EQ(::write(m_pipe[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void endInput() {
    ::close(m_pipe[1]);
    m_pipe[1] = -1;
  }
  size_t answers() const {
    size_t n = 0;
    for (const auto& [name, args] : host.calls) n += name == CliMovie::kAnswerName;
    return n;
  }
  // Runs the loop until the movie has sent that many answers.
  std::vector<std::string> waitForAnswer(size_t count) {
    EXPECT_TRUE(loop.runUntil([&] { return answers() >= count; }, 30000));
    for (auto it = host.calls.rbegin(); it != host.calls.rend(); ++it)
      if (it->first == CliMovie::kAnswerName) return it->second;
    return {};
  }
  // Starts an interactive install (for the product named, when one is)
  // and returns its request id.
  std::string startInstall(const std::string& product = std::string()) {
    const std::string line = "-i\ninstall\n/p.kxp\n" +
                             (product.empty() ? std::string() : "--product\n" + product + "\n") +
                             "-CurrDir=\"/\"";
    program("brioParseSuppress", {"-1", line, "1", "1"});
    program("brioHandleCommandLine", {"-2", line, "1", "1"});
    std::string id;
    for (const auto& [name, args] : host.calls)
      if (name == "externalGetSupportedProducts") id = args[0];
    if (product.empty())
      program("brioCallBack", {id, "0"});
    else
      program("brioCallBack", {id, "0", "0", product, "Loomwright", "11.0.3", "/A/LW", "d", "i",
                               "d", "Web", "/S/LW", "1", "0", "h", "p", "g", "0"});
    for (const auto& [name, args] : host.calls)
      if (name == "externalLoadExtension") id = args[0];
    program("brioCallBack", {id, "0"});
    // Nothing installed, and a package it can't read.
    for (const auto& [name, args] : host.calls)
      if (name == "externalFindInstalled") id = args[0];
    std::vector<std::string> found{id};
    for (const std::string& f : tamb::wire::FindInstalledReply{}.fields()) found.push_back(f);
    program("brioCallBack", found);
    id.clear();
    for (const auto& [name, args] : host.calls)
      if (name == "externalInstallExtension") id = args[0];
    return id;
  }

  std::ostringstream out;
  std::ostringstream err;
  tamb::MainLoop loop;
  RecordingHost host;
  std::unique_ptr<CliMovie> movie;

 private:
  int m_pipe[2] = {-1, -1};
};

TEST_F(CliMovieInput, QuestionsWaitForTheirLineWithoutHoldingTheLoop) {
  const std::string id = startInstall();
  ASSERT_FALSE(id.empty());
  const size_t before = answers();
  program("brioCallBack", {id, "8", "8", "x.htm exists."});
  EXPECT_NE(out.str().find("x.htm exists. [o]verwrite"), std::string::npos) << out.str();
  // Nothing typed yet: no answer, and the loop still runs other work.
  program("brioCallBack", {id, "9", "40"});
  EXPECT_EQ(answers(), before);
  EXPECT_NE(err.str().find("40%"), std::string::npos);

  type("a\n");
  EXPECT_EQ(waitForAnswer(before + 1), (std::vector<std::string>{id, "10"}));
  // Typed ahead of the question: kept for it.
  type("y\n");
  program("brioCallBack", {id, "8", "4", "Replace it?"});
  EXPECT_EQ(waitForAnswer(before + 2), (std::vector<std::string>{id, "6"}));
}

TEST_F(CliMovieInput, TheEndOfInputAnswersWhatNobodyTyped) {
  const std::string id = startInstall();
  const size_t before = answers();
  endInput();
  program("brioCallBack", {id, "8", "4", "Replace it?"});
  EXPECT_EQ(waitForAnswer(before + 1), (std::vector<std::string>{id, "7"}));
  program("brioCallBack", {id, "6", "Choose the folder for x.", "/A/x"});
  EXPECT_EQ(waitForAnswer(before + 2), (std::vector<std::string>{id, "1"}));
  // Whether to try another product is a yes/no question too: no.
  program("brioCallBack", {id, "3", "Emberly 11"});
  EXPECT_EQ(waitForAnswer(before + 3), (std::vector<std::string>{id, "7"}));
  program("brioCallBack", {id, "0", "P", "p.kxi"});
  EXPECT_TRUE(loop.runUntil(
      [&] {
        for (const auto& [name, args] : host.calls)
          if (name == "externalAppExit") return true;
        return false;
      },
      30000));
}

// A folder question is asked again until the person gives a folder there
// is, or takes the proposed one with Enter; Enter alone gives no folder.
TEST_F(CliMovieInput, AFolderQuestionIsAskedUntilAFolderIsGiven) {
  TempDir folder;
  std::ofstream(folder / "file.txt") << "x";
  const std::string id = startInstall();
  const size_t before = answers();
  const std::string prompt = "Choose the folder for x. ";
  auto asked = [&](size_t times) {
    return loop.runUntil(
        [&] {
          size_t n = 0;
          for (size_t at = out.str().find(prompt); at != std::string::npos;
               at = out.str().find(prompt, at + 1))
            ++n;
          return n >= times;
        },
        30000);
  };
  program("brioCallBack", {id, "6", "Choose the folder for x.", ""});
  ASSERT_TRUE(asked(1));
  struct Typed {
    std::string line;
    std::string said;  // a part of standard error
  } refused[] = {
      {"", ""},
      {folder / "file.txt", folder / "file.txt: it is a file, not a folder"},
      {folder / "none", folder / "none: there is no such folder"},
  };
  size_t times = 1;
  for (const Typed& t : refused) {
    SCOPED_TRACE(t.line);
    type(t.line + "\n");
    ASSERT_TRUE(asked(++times)) << out.str();
    EXPECT_NE(err.str().find(t.said), std::string::npos) << err.str();
    EXPECT_EQ(answers(), before);
  }
  type(folder.path() + "\n");
  EXPECT_EQ(waitForAnswer(before + 1), (std::vector<std::string>{id, "0", folder.path()}));

  // What is proposed is taken with Enter, as it stands.
  program("brioCallBack", {id, "6", "Choose the folder for y.", "/A/y"});
  EXPECT_NE(out.str().find("Choose the folder for y. [/A/y] "), std::string::npos) << out.str();
  type("\n");
  EXPECT_EQ(waitForAnswer(before + 2), (std::vector<std::string>{id, "0", "/A/y"}));
}

// Another product than the one named is taken only on a yes; without a
// product named, Enter takes it.
TEST_F(CliMovieInput, AnotherProductThanTheOneNamedIsTakenOnlyOnAYes) {
  struct Case {
    const char* what;
    std::string product;
    std::string typed;
    std::string prompt;
    std::string answer;
  } cases[] = {
      {"named, Enter", "Loomwright 11", "\n", "[y/N]", "7"},
      {"named, yes", "Loomwright 11", "y\n", "[y/N]", "6"},
      {"none named, Enter", "", "\n", "[Y/n]", "6"},
      {"none named, no", "", "n\n", "[Y/n]", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    const std::string id = startInstall(c.product);
    ASSERT_FALSE(id.empty());
    const size_t before = answers();
    program("brioCallBack", {id, "3", "Emberly 11"});
    EXPECT_NE(out.str().find("Emberly 11 would take the extension instead. Try it? " + c.prompt),
              std::string::npos)
        << out.str();
    type(c.typed);
    EXPECT_EQ(waitForAnswer(before + 1), (std::vector<std::string>{id, c.answer}));
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

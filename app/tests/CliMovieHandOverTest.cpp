// Lines handed over by other processes, as the command-line movie meets
// them: a real holder and sender of the single instance in this process,
// the sender's standard error a pipe the test reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CTAMBFrontController.h"
#include "app/CliMovie.h"
#include "app/tests/RecordingMovieHost.h"
#include "platform/os/Clock.h"
#include "platform/os/MacStatus.h"
#include "platform/os/SingleInstance.h"
#include "platform/tamb/MainLoop.h"
#include "platform/tamb/MovieWire.h"
#include "testsupport/SandboxMachine.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {
namespace PLEXAR_UNITY_ID {

using platform::SingleInstance;

constexpr int kNoStatus = -1000;

using RecordingHost = movietest::RecordingMovieHost;

// What a pipe holds now.
std::string held(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

class CliMovieHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    bool first = false;
    ASSERT_EQ(holder.claim(first), platform::noErr);
    ASSERT_TRUE(first);
    m_handedId = m_handed.get_future();
    ASSERT_EQ(holder.listen([this](const SingleInstance::Message&,
                                   const std::shared_ptr<SingleInstance::Connection>& from) {
      m_handed.set_value(from->id());
    }),
              platform::noErr);
    ASSERT_EQ(sender.claim(first), platform::noErr);
    ASSERT_FALSE(first);
    movie.setCommandCheck([](const std::string&) { return true; });
    movie.start(host);
  }
  void TearDown() override {
    // Its threads post to the loop: they end first.
    holder.release();
    CZorbInstallTransaction::ClearCancel();
  }

  void program(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> encoded;
    for (const std::string& a : args)
      encoded.push_back(CTAMBFrontController::getInstance()->codec().encode(a));
    movie.invoke(tamb::Invocation::of(name, encoded));
    loop.runPending();
  }

  // Sends the line with a pipe as the sender's standard error (the sender
  // hands over this process's descriptors) and hands it to the movie as
  // the program does; the sender's send comes back once the movie took it.
  // Returns the read end of the pipe.
  int handOver(const std::string& line) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    ::dup2(ends[1], 2);
    m_sent = std::async(std::launch::async, [this, line] {
      SingleInstance::Message message;
      message.text = line;
      return sender.send(message, 20000);
    });
    const bool arrived = m_handedId.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The descriptors travel with the message's first byte.
    ::dup2(saved, 2);
    ::close(saved);
    ::close(ends[1]);
    EXPECT_TRUE(arrived);
    if (arrived)
      program("brioHandleCommandLine", {"-8", line, "0", "1", std::to_string(m_handedId.get())});
    EXPECT_EQ(m_sent.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(m_sent.get(), platform::noErr);
    return ends[0];
  }

  testsupport::SandboxMachine sandbox;
  // The waits are on other threads' work: bounded on the real clock.
  platform::ScopedClock realTime{platform::systemClock()};
  SingleInstance holder{"Plexar"};
  SingleInstance sender{"Plexar"};
  std::ostringstream out;
  std::ostringstream err;
  tamb::MainLoop loop;
  RecordingHost host;
  // Standard error on a terminal: progress is one line rewritten in place.
  CliMovie movie{{}, loop, {&out, &err, -1, true, -1}};

 private:
  // The id of the connection the one line handed over came on.
  std::promise<uint64_t> m_handed;
  std::future<uint64_t> m_handedId;
  std::future<int32_t> m_sent;
};

TEST_F(CliMovieHandOver, AWithdrawnLineIsToldInItsSendersTerminalAndTheRunningOneKeepsItsOwn) {
  const std::string line = "install\n/x.kxp\n-CurrDir=\"/\"";
  program("brioParseSuppress", {"-1", line, "1", "1"});
  program("brioNotifyReady", {"-2"});
  program("brioHandleCommandLine", {"-3", line, "1", "1"});
  program("brioCallBack",
          {host.last("externalGetSupportedProducts")[0], "0", "0", "Loomwright 11", "Loomwright",
           "11.0.3", "/A/LW", "d", "i", "d", "Web", "/S/LW", "1", "0", "h", "p", "g", "0"});
  program("brioCallBack", {host.last("externalLoadExtension")[0], "0"});
  // Nothing installed, and a package it can't read.
  std::vector<std::string> found{host.last("externalFindInstalled")[0]};
  for (const std::string& f : tamb::wire::FindInstalledReply{}.fields()) found.push_back(f);
  program("brioCallBack", found);
  const std::string id = host.last("externalInstallExtension")[0];
  // The running install's progress line is open when the other line goes.
  program("brioCallBack", {id, "9", "25"});

  const int theirs = handOver("list\n-CurrDir=\"/\"");
  std::atomic<int> status{kNoStatus};
  std::thread waiting([this, &status] {
    int s = -1;
    status = sender.waitForStatus(s) == platform::noErr ? s : -100;
    loop.post([] {});  // the loop looks again at once
  });
  sender.cancelSent();
  const bool answered = loop.runUntil([&] { return status != kNoStatus; }, 20000);
  waiting.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(status, 1);
  // Told before its status went.
  EXPECT_EQ(held(theirs), "Plexar: the command was withdrawn before it ran\n");
  ::close(theirs);

  // The running install goes on where it was, in its own terminal.
  program("brioCallBack", {id, "9", "50"});
  program("brioCallBack", {id, "0", "Loomwright 11", "x.kxi"});
  EXPECT_EQ(err.str(), "\rInstalling x.kxp: 25%\rInstalling x.kxp: 50%\n");
  EXPECT_EQ(out.str(), "Installed x.kxi for Loomwright 11.\n");
  EXPECT_EQ(host.last("externalAppExit").at(1), "0");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

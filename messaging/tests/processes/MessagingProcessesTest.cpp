// The whole library across two real processes: this test and the peer
// program. Each case has a fresh home, names of its own (cases run in
// parallel), a product database that registers the peer, and waits that
// end after a bounded time on the system clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "messaging/ArborTalk.h"
#include "messaging/ArborTalkConnector.h"
#include "messaging/ArborTalkContext.h"
#include "messaging/ArborTalkThread.h"
#include "messaging/ArborTalkUtils.h"
#include "messaging/BaseInterAppStream.h"
#include "messaging/Message.h"
#include "messaging/PrivateData.h"
#include "messaging/SharedLib.h"
#include "messaging/tests/LibraryFixture.h"
#include "platform/os/Clock.h"
#include "platform/os/MessagePort.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Process.h"
#include "platform/os/SmallFiles.h"
#include "testsupport/AppBundle.h"
#include "testsupport/TarnFixture.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::ArborTalk;
using Velt::VtString;
using Message = Velt::ArborTalk::Message;

// How long a test waits for the peer: far beyond what any load delays it
// by, well within the test's time-out.
constexpr uint32_t kPatienceMs = 120000;

// Polls on the system clock until done() holds or the patience runs out.
template <class Done>
bool eventually(Done done) {
  const uint64_t deadline = platform::systemClock().nowMs() + kPatienceMs;
  while (!done()) {
    if (platform::systemClock().nowMs() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string places() {
  const platform::PlatformConfig& config = platform::PlatformConfig::current();
  return "home=" + config.homeFolder() + "\ntemproot=" + config.tempRootFolder() +
         "\nshared=" + config.sharedAppDataFolder() + "\n";
}

// The peer running the library for a specifier until the test ends it.
class Peer {
 public:
  Peer(const std::string& specifier, std::vector<std::string> options) {
    const platform::PlatformConfig& config = platform::PlatformConfig::current();
    const std::string ready = mFolder / "ready";
    std::vector<std::string> arguments = {PLEXAR_MESSAGING_PEER,
                                          "serve",
                                          specifier,
                                          ready,
                                          std::to_string(platform::processId()),
                                          "temproot=" + config.tempRootFolder(),
                                          "shared=" + config.sharedAppDataFolder()};
    bool ownHome = false;
    for (const std::string& option : options) ownHome = ownHome || option.rfind("home=", 0) == 0;
    if (!ownHome) arguments.push_back("home=" + config.homeFolder());
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (platform::spawnDetached(arguments, "/", mPid) != 0) return;
    std::string state;
    if (!eventually([&] { return platform::readWholeFile(ready, state) == 0 && !state.empty(); }))
      return;
    const std::string good = "good name=";
    if (state.rfind(good, 0) == 0) mName = state.substr(good.size());
  }
  ~Peer() { kill(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // The name of its main instance; empty when it could not start.
  const std::string& name() const { return mName; }
  void kill() {
    if (mPid > 0) (void)platform::killProcess(mPid);
    mPid = -1;
  }

 private:
  TempDir mFolder;
  pid_t mPid = -1;
  std::string mName;
};

// The peer holding the lock of a message port's name without listening on
// it, until the test ends it.
class NameHolder {
 public:
  explicit NameHolder(const std::string& port) {
    const std::string ready = mFolder / "ready";
    const std::vector<std::string> arguments = {
        PLEXAR_MESSAGING_PEER,
        "hold",
        port,
        ready,
        std::to_string(platform::processId()),
        "temproot=" + platform::PlatformConfig::current().tempRootFolder(),
        "home=" + platform::PlatformConfig::current().homeFolder()};
    if (platform::spawnDetached(arguments, "/", mPid) != 0) return;
    std::string state;
    if (eventually([&] { return platform::readWholeFile(ready, state) == 0 && !state.empty(); }))
      mGood = state == "good";
  }
  ~NameHolder() {
    if (mPid > 0) (void)platform::killProcess(mPid);
  }
  NameHolder(const NameHolder&) = delete;
  NameHolder& operator=(const NameHolder&) = delete;

  bool good() const { return mGood; }

 private:
  TempDir mFolder;
  pid_t mPid = -1;
  bool mGood = false;
};

class Processes : public MessagingTest {
 protected:
  Processes() {
    Velt::ArborTalkUtils::SharedLib::setApplicationBundle(PLEXAR_BINARY_DIR "/Plexar.app");
    tarn.registerApplication(app, {{"Specifier", app}, {"Path", "/Apps/Plexo.app"}});
    tarn.registerApplication(peer, {{"Specifier", peer}, {"Path", "/Apps/Peer.app"}});
  }
  ~Processes() override {
    if (Velt::ArborTalkContext::getCurrentContext()) ArborTalk::InitTerm::exit();
    // The next case starts with a registry that may be used again.
    Velt::ArborTalkConnector::InitTerm::init(VtString());
    Velt::ArborTalkConnector::set(nullptr);
    Velt::ArborTalkUtils::SharedLib::setApplicationBundle("");
  }

  // The library of this process with its main instance.
  ArborTalk* start() {
    if (!ArborTalk::InitTerm::init(vt(app), true)) return nullptr;
    return new ArborTalk(app.c_str(), nullptr, true);  // the context owns it
  }
  static std::string ping(const std::string& target, const char* key = nullptr) {
    return bytes(ArborTalk::Thread::ping(target.c_str(), key, 2, nullptr));
  }
  static bool answers(const std::string& target) {
    return eventually([&] { return ping(target) == "ECHO_RESPONSE"; });
  }

  // Waits come from the system clock: the other process does not share a
  // test clock.
  platform::ScopedClock realTime{platform::systemClock()};
  TempDir dir;
  testsupport::TarnFixture tarn{dir.path()};
  std::string app = bytes(uniqueSpecifier("plexo")) + "-5.0";
  std::string peer = bytes(uniqueSpecifier("peer")) + "-1.0";
};

// What the handler of this process's main instance saw of a response.
struct Response {
  std::string body;
  std::string errorCode;
  bool rejected = false;
  bool arrived = false;
};

// A request to the peer whose answer of type `type` lands in `response`.
bool request(ArborTalk& main, const std::string& target, const char* type, Response& response) {
  Message m;
  m.mTarget = target.c_str();
  m.mType = "Echo";
  m.mBody = "hello over there";
  m.mResponseRequest = "Error Result";
  m.mSerialNumber = main.getContext()->getNextSerialNumber();
  auto* waiting = new RecordingHandler(type, m.mSerialNumber);
  waiting->onMessage = [&response](Message& answer) {
    response.body = bytes(answer.mBody);
    response.errorCode = bytes(answer.getUserHeaderValue("Error-Code"));
    response.rejected = answer.isRejected();
    response.arrived = true;
  };
  delete main.changeHandler(waiting);
  if (!main.send(m, false, 0)) return false;
  return eventually([&] {
    ArborTalk::pump(ArborTalk::kBoth);
    return response.arrived;
  });
}

TEST_F(Processes, APeerAnswersThePingOnceItsThreadListens) {
  ASSERT_NE(start(), nullptr);
  Peer other(peer, {});
  ASSERT_EQ(other.name(), peer);
  EXPECT_TRUE(answers(peer));
  // Its status is one of the pump's.
  const std::string status = ping(peer, "STATUS");
  EXPECT_TRUE(status == "IDLE" || status == "PUMPING") << status;
  EXPECT_EQ(ping(peer, "NOSUCHKEY"), "UNDEFINED");
  EXPECT_TRUE(ArborTalk::targetIsRunning(peer.c_str()));
}

TEST_F(Processes, ASendIsAnsweredByThePeersHandler) {
  ArborTalk* main = start();
  ASSERT_NE(main, nullptr);
  Peer other(peer, {"echo"});
  ASSERT_EQ(other.name(), peer);
  Response response;
  ASSERT_TRUE(request(*main, peer, "Result", response));
  EXPECT_EQ(response.body, "hello over there");
  EXPECT_FALSE(response.rejected);
}

// A process that never pumps still drains its port in the background, so
// senders are never held up by it.
TEST_F(Processes, APeerThatNeverPumpsStillTakesEverySend) {
  ArborTalk* main = start();
  ASSERT_NE(main, nullptr);
  Peer other(peer, {"pumps=0"});
  ASSERT_EQ(other.name(), peer);
  EXPECT_TRUE(answers(peer));
  // Far more than the connections the kernel keeps waiting for an owner;
  // each send must be taken well within the short time-out.
  Velt::BaseInterAppStream::setSendTimeout(2000);
  Velt::BaseInterAppStream* stream = main->getPrivateData()->getInterAppStream();
  ASSERT_NE(stream, nullptr);
  for (int i = 0; i < 60; ++i) {
    Message m;
    m.mTarget = peer.c_str();
    m.mSender = main->getAppName();
    m.mBody = vt("n" + std::to_string(i));
    VtString text;
    ASSERT_TRUE(m.writeToString(text));
    EXPECT_TRUE(stream->send(m.mTarget, text)) << i;
  }
  Velt::BaseInterAppStream::setSendTimeout(Velt::BaseInterAppStream::kDefaultSendTimeoutMs);
}

TEST_F(Processes, APeerThatStopsPumpingReportsBusy) {
  ASSERT_NE(start(), nullptr);
  // Pumps 20 ms apart give an average; ten of them without a pump make it
  // overdue.
  Peer other(peer, {"every=20", "pumps=10"});
  ASSERT_EQ(other.name(), peer);
  EXPECT_TRUE(answers(peer));
  EXPECT_TRUE(eventually([&] { return ping(peer, "STATUS") == "BUSY"; }));
  // Busy is not gone: the ping is answered by its background thread.
  EXPECT_EQ(ping(peer), "ECHO_RESPONSE");
}

// A peer that can't check a message answers nothing: it can't know who sent
// it. The sender's wait runs out.
TEST_F(Processes, AMessageSignedWithAnotherKeyGetsNoAnswer) {
  ArborTalk* main = start();
  ASSERT_NE(main, nullptr);
  // Another home, another per-user key.
  TempDir otherHome;
  Peer other(peer, {"echo", "home=" + otherHome.path()});
  ASSERT_EQ(other.name(), peer);
  // This side would take the answer whatever its digest says.
  Message::setAuthentication(false);
  Message m;
  m.mTarget = peer.c_str();
  m.mType = "Echo";
  m.mBody = "hello over there";
  m.mResponseRequest = "Error Result";
  m.mSerialNumber = main->getContext()->getNextSerialNumber();
  delete main->changeHandler(new RecordingHandler("Orrery", m.mSerialNumber));
  EXPECT_FALSE(main->send(m, false, 1));
  EXPECT_NE(main->findHandler(VtString(), m.mSerialNumber), nullptr);
}

// A process without the key sends the peer an unsigned request in this
// process's name, with the serial of a message this process waits on and
// asking for an Error: the peer must not sign one for it, or the wait here
// would end as if answered.
TEST_F(Processes, ARefusedMessageMakesNoProcessAnswerForTheSenderItNames) {
  ArborTalk* main = start();
  ASSERT_NE(main, nullptr);
  Peer other(peer, {"echo"});
  ASSERT_EQ(other.name(), peer);
  // Main waits on its message to a port that never answers.
  auto silent = makeStream(uniqueSpecifier("silent"));
  Message waited;
  waited.mTarget = silent->getSpecifier();
  waited.mBody = "anybody there?";
  waited.mResponseRequest = "Result";
  waited.mSerialNumber = main->getContext()->getNextSerialNumber();
  delete main->changeHandler(new RecordingHandler("Result", waited.mSerialNumber));
  ASSERT_TRUE(main->send(waited, false, 0));

  Message forged;
  forged.mTarget = peer.c_str();
  forged.mSender = main->getAppName();
  forged.mSerialNumber = waited.mSerialNumber;
  forged.mBody = "// nothing";
  forged.mResponseRequest = "Error";
  VtString text;
  ASSERT_TRUE(forged.writeToString(text));
  std::string unsigned_ = bytes(text);
  unsigned_.erase(0, unsigned_.find('\n') + 1);
  auto forger = makeStream(uniqueSpecifier("forger"));
  ASSERT_TRUE(forger->send(vt(peer), vt(unsigned_)));

  // The peer takes its deliveries in order: once it has answered a request
  // sent after the forgery, any answer to the forgery has come here first.
  Response response;
  ASSERT_TRUE(request(*main, peer, "Result", response));
  EXPECT_EQ(response.body, "hello over there");
  EXPECT_NE(main->findHandler(VtString("Result"), waited.mSerialNumber), nullptr);
  EXPECT_FALSE(main->waitForResponse(waited, 1));
}

// What a process of the user without the key can make of a message, sent to
// the peer's ports as raw texts: none of it is acknowledged, dispatched or
// obeyed; the signed message itself acts once.
TEST_F(Processes, WhatFailsItsCheckDoesNothingInThePeer) {
  ASSERT_NE(start(), nullptr);
  Peer other(peer, {"echo"});
  ASSERT_EQ(other.name(), peer);
  EXPECT_TRUE(answers(peer));
  auto self = makeStream(uniqueSpecifier("prober"));
  ASSERT_TRUE(self->isGood());
  uint32_t serial = 100;
  auto request = [&](const char* responseRequest) {
    Message m;
    m.mTarget = peer.c_str();
    m.mSender = self->getSpecifier();
    m.mType = "Echo";
    m.mBody = "hello";
    m.mResponseRequest = responseRequest;
    m.mSerialNumber = ++serial;
    VtString text;
    EXPECT_TRUE(m.writeToString(text));
    return bytes(text);
  };
  const char* const kAll = "Received Processed Result Error";
  auto withoutDigest = [](const std::string& t) { return t.substr(t.find('\n') + 1); };
  // Sends text, then a genuine request, and gathers the answers until that
  // one is answered: the peer takes and answers its deliveries in order, so
  // any answer to text has come by then. The serials answered but the
  // genuine one's.
  auto othersAnswered = [&](const std::string& text) {
    std::vector<uint32_t> others;
    EXPECT_TRUE(self->send(vt(peer), vt(text)));
    const std::string genuine = request(kAll);
    const uint32_t expected = serial;
    EXPECT_TRUE(self->send(vt(peer), vt(genuine)));
    std::vector<std::string> types;
    EXPECT_TRUE(eventually([&] {
      for (Message* answer : takeMessages(*self)) {
        if (answer->mSerialNumber == expected)
          types.push_back(bytes(answer->mType));
        else
          others.push_back(answer->mSerialNumber);
        delete answer;
      }
      return types.size() >= 3;
    }));
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"Processed", "Received", "Result"}));
    return others;
  };

  // Asking the peer to forward every message here, unsigned: not obeyed.
  Message forward;
  forward.mTarget = vt(peer + "#thread");
  forward.mSender = self->getSpecifier();
  forward.mType = "ping";
  forward.mSerialNumber = ++serial;
  forward.setHeader(VtString("ECHO_REQUEST"), vt("FWDMESSAGES=" + bytes(self->getSpecifier())));
  VtString forwardText;
  ASSERT_TRUE(forward.writeToString(forwardText));
  ASSERT_TRUE(self->send(forward.mTarget, vt(withoutDigest(bytes(forwardText)))));
  // Pings to the peer's thread are answered in order.
  EXPECT_EQ(ping(peer, "FWDMESSAGES"), "UNDEFINED");

  const std::string taken = request(kAll);
  const uint32_t takenSerial = serial;
  std::string changed = taken;
  changed.back() = 'X';
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no digest", withoutDigest(request(kAll))},
      {"a wrong digest", "@AK>MD5:0\n" + withoutDigest(request(kAll))},
      {"the body changed", changed},
      {"another digest line above a good one", "@AK>Digest:x\n" + request(kAll)},
      {"another digest line above a wrong one",
       "@AK>Digest:x\n@AK>MD5:0\n" + withoutDigest(request(kAll))},
      {"a line put above the digest", "Response-Request:" + std::string(kAll) + "\n" + request("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(othersAnswered(c.text).empty());
  }
  // The genuine message is answered once; the same bytes again get nothing.
  EXPECT_EQ(othersAnswered(taken), std::vector<uint32_t>(3, takenSerial));
  EXPECT_TRUE(othersAnswered(taken).empty());
}

TEST_F(Processes, ASecondPeerOfTheSameSpecifierGetsTheFirstInstance) {
  ASSERT_NE(start(), nullptr);
  Peer first(peer, {});
  ASSERT_EQ(first.name(), peer);
  Peer second(peer, {});
  const std::string numbered =
      bytes(Velt::ArborTalk::Specifier(peer.c_str(), false).appName()) + "_1-1.0";
  EXPECT_EQ(second.name(), numbered);
  EXPECT_TRUE(answers(peer));
  EXPECT_TRUE(answers(numbered));
}

// Another process may hold the name of a host's thread without listening
// on it (an owner a moment before it listens, or one nobody can reach): the
// ping tries again briefly and answers that nothing runs there, instead of
// waiting out its time-out of two seconds.
TEST_F(Processes, ANameAnotherProcessHoldsWithoutListeningIsNotWaitedFor) {
  ASSERT_NE(start(), nullptr);
  NameHolder holder(platform::messagePortNamespace() +
                    bytes(Velt::ArborTalkThread::createThreadSpecifier(vt(peer))));
  ASSERT_TRUE(holder.good());
  // A long time-out, so a ping that waits it out cannot pass on a busy
  // machine and one that doesn't cannot fail there.
  const uint64_t began = platform::systemClock().nowMs();
  EXPECT_EQ(bytes(ArborTalk::Thread::ping(peer.c_str(), nullptr, 60, nullptr)), "UNDEFINED");
  EXPECT_LT(platform::systemClock().nowMs() - began, 30000u);
  EXPECT_FALSE(ArborTalk::targetIsRunning(peer.c_str()));
}

TEST_F(Processes, AKilledPeerIsInstalledButNotRunning) {
  ASSERT_NE(start(), nullptr);
  Peer other(peer, {});
  ASSERT_EQ(other.name(), peer);
  ASSERT_TRUE(answers(peer));
  other.kill();
  EXPECT_TRUE(eventually([&] { return ping(peer) == "ISNOTRUNNING"; }));
  EXPECT_FALSE(ArborTalk::targetIsRunning(peer.c_str()));
  // A name nobody registered is not installed at all.
  EXPECT_EQ(ping(bytes(uniqueSpecifier("stranger")) + "-1.0"), "ISNOTINSTALLED");
}

TEST_F(Processes, TheDiagnosticsOfARunningPeerComeOverMessaging) {
  ASSERT_NE(start(), nullptr);
  Peer other(peer, {});
  ASSERT_EQ(other.name(), peer);
  ASSERT_TRUE(answers(peer));
  VtString out;
  ArborTalk::getDiagnostics(out, false);
  const std::string records = bytes(out);
  const std::string running = "/" + app + "/targets/running";
  const std::string entry = running + "/" + peer;
  EXPECT_NE(records.find(entry + "/status;0;Status;"), std::string::npos) << records;
  // The peer's own records, under the running node.
  EXPECT_NE(records.find(running + "/" + peer + "/context/version;0;Version;2.0;\n"),
            std::string::npos)
      << records;
  EXPECT_NE(records.find(running + "/" + peer + "/thread;1;Thread;" + peer + "#thread;\n"),
            std::string::npos);
  EXPECT_NE(records.find(running + ";1;Running;"), std::string::npos);
}

TEST_F(Processes, LaunchTargetStartsThePeerAndHandsItItsParameters) {
  ArborTalk* main = start();
  ASSERT_NE(main, nullptr);
  TempDir folder;
  const std::string bundle = testsupport::makeAppBundle(
      folder.path(), "Peer", "Peer", "org.example.peer", "1.0", PLEXAR_MESSAGING_PEER);
  const std::string report = folder / "report";
  const std::string launched = bytes(uniqueSpecifier("launched")) + "-1.0";
  TempDir::write(bundle + "/Contents/Resources/peer.conf",
                 "parent=" + std::to_string(platform::processId()) + "\nreport=" + report + "\n" +
                     places() + "specifier=" + launched + "\nlibrary=1\nwaits=10,10000,10000\n");
  tarn.registerApplication(
      launched, {{"Specifier", launched}, {"Path", std::filesystem::canonical(bundle).string()}});
  ArborTalk::useConnector("refresh");

  ASSERT_TRUE(ArborTalk::launchTarget(launched.c_str(), "-colour blue", ArborTalk::kFront));
  // The parameters leave through this process's pump.
  const bool reported = eventually([&] {
    ArborTalk::pump(ArborTalk::kOutgoing);
    return TempDir::read(report).find("options=") != std::string::npos;
  });
  const std::string text = TempDir::read(report);
  const size_t pid = text.find("pid=");
  if (pid != std::string::npos)
    (void)platform::killProcess(static_cast<pid_t>(std::atoi(text.c_str() + pid + 4)));
  ASSERT_TRUE(reported) << text;
  EXPECT_NE(text.find("options=-specifier " + launched + " -nostartupscreen -colour blue\n"),
            std::string::npos)
      << text;
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

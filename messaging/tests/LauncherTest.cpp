/*
 * Tests how the launcher opens web addresses and application bundles, how it queues and watches
 * launch parameters, and how a launched process fetches them. Global state is shared between
 * tests. ScopedUrlOpener puts recordUrl in as the launcher's URL opener, and RecordingOutlet
 * registers itself as the launcher's outlet for as long as it lives, so at most one of each should
 * exist at a time. A RecordingOutlet must be created before a launch for the queued messages and
 * handlers to be captured. Tests that start real processes use a peer bundle and read the report
 * file it writes, polling with eventually.
 */
#include "messaging/Launcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "messaging/InterAppStream.h"
#include "messaging/LaunchReceivedMsgHandler.h"
#include "messaging/LaunchTimeoutMsgHandler.h"
#include "messaging/Message.h"
#include "messaging/MsgHandler.h"
#include "messaging/tests/AlertCapture.h"
#include "messaging/tests/MessagingFixture.h"
#include "messaging/tests/StreamTestSupport.h"
#include "platform/os/AppleEvents.h"
#include "platform/os/Applications.h"
#include "platform/os/ArchiveSupport.h"
#include "platform/os/Clock.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Process.h"
#include "testsupport/AppBundle.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::VtString;
using Velt::ArborTalkUtils::Launcher;
using Message = Velt::ArborTalk::Message;
using MsgHandler = Velt::ArborTalk::MsgHandler;

namespace Utils = Velt::ArborTalkUtils;

// How long a test waits for another process to come up: far beyond what
// any load delays it by, well within the test's time-out.
constexpr uint32_t kPatienceMs = 120000;

// Calls done every 5 ms on the system clock until it returns true or kPatienceMs have passed. It
// gives false only on time-out. done is checked before the deadline, so a condition that is
// already true never waits.
template <class Done>
bool eventually(Done done) {
  // This always uses the real clock, whatever clock the fixture puts in, because it waits on other
  // processes.
  const uint64_t deadline = platform::systemClock().nowMs() + kPatienceMs;
  while (!done()) {
    if (platform::systemClock().nowMs() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Every address passed to the opener, in call order. It is cleared whenever a ScopedUrlOpener is
// made.
std::vector<std::string> gOpened;
// What recordUrl reports back to the launcher: false makes a web launch fail, as the second test
// shows.
bool gOpenerAnswer = true;

bool recordUrl(const VtString& url) {
  gOpened.push_back(bytes(url));
  return gOpenerAnswer;
}

// For its lifetime, web launches are recorded and not opened. The destructor takes the opener out
// again with nullptr.
class ScopedUrlOpener {
 public:
  ScopedUrlOpener() {
    gOpened.clear();
    gOpenerAnswer = true;
    Launcher::setUrlOpener(&recordUrl);
  }
  ~ScopedUrlOpener() { Launcher::setUrlOpener(nullptr); }
};

// The launching application's main instance, as far as launches see it:
// it keeps what is queued and installed, and notes every other call.
class RecordingOutlet : public Launcher::Outlet {
 public:
  // From here on, launches send their queue, handler and ping calls to this object.
  explicit RecordingOutlet(const VtString& name) : mName(name) { Launcher::setOutlet(this); }
  // The outlet owns every queued message and installed handler and frees them here. Handler
  // destructors can call the outlet back, for example to ping.
  ~RecordingOutlet() override {
    Launcher::setOutlet(nullptr);
    for (Message* m : queued) delete m;
    // Handlers go while the outlet still hears them.
    Launcher::setOutlet(this);
    for (MsgHandler* h : handlers) delete h;
    Launcher::setOutlet(nullptr);
  }

  VtString getAppName() override { return mName; }
  // Post-increment, so the first serial handed out is 1, which the parameter test expects for the
  // first LaunchParams message.
  uint32_t getNextSerialNumber() override { return mSerial++; }
  void queueOutgoing(Message* message) override { queued.push_back(message); }
  // Takes ownership of handler and appends it, so handlerList keeps install order. Any handler
  // with the same type and serial is removed and returned, and the caller then owns it.
  MsgHandler* changeHandler(MsgHandler* handler) override {
    MsgHandler* replaced = take(handler->getMsgType(), handler->getSerialNumber());
    handlers.push_back(handler);
    return replaced;
  }
  // Logs every request. Only handlers of this outlet's own name can be found, and a found handler
  // passes to the caller.
  MsgHandler* removeHandler(const VtString& instance, const VtString& type,
                            uint32_t serial) override {
    calls.push_back("remove " + bytes(type) + " " + std::to_string(serial) + " of " +
                    bytes(instance));
    return instance == mName ? take(type, serial) : nullptr;
  }
  // Deletes the first queued message with this serial and reports whether one existed. Each call
  // is logged, even when nothing matches.
  bool removeOutgoingMessage(const VtString& instance, uint32_t serial) override {
    calls.push_back("unqueue " + std::to_string(serial) + " of " + bytes(instance));
    for (size_t i = 0; i < queued.size(); ++i) {
      if (queued[i]->mSerialNumber != serial) continue;
      delete queued[i];
      queued.erase(queued.begin() + static_cast<long>(i));
      return true;
    }
    return false;
  }
  // Nothing is stored: only the call is noted, so the tests can check when watchers ping.
  void setPingValue(const VtString& key, const VtString& value) override {
    calls.push_back("ping " + bytes(key) + "=" + bytes(value));
  }

  // "Type serial" of each installed handler, oldest first.
  std::vector<std::string> handlerList() const {
    std::vector<std::string> out;
    for (const MsgHandler* h : handlers)
      out.push_back(bytes(h->getMsgType()) + " " + std::to_string(h->getSerialNumber()));
    return out;
  }
  // Returns the first queued message addressed to target, or nullptr; the outlet keeps ownership.
  const Message* queuedFor(const std::string& target) const {
    for (const Message* m : queued)
      if (bytes(m->mTarget) == target) return m;
    return nullptr;
  }

  // Messages handed to queueOutgoing, in queue order, owned until removed or the outlet is
  // destroyed.
  std::vector<Message*> queued;
  // Installed handlers, oldest first, owned by the outlet.
  std::vector<MsgHandler*> handlers;
  // One line for each remove, unqueue and ping call, in the order they came.
  std::vector<std::string> calls;

 private:
  // Removes and returns the first handler matching both type and serial, or nullptr if none does.
  MsgHandler* take(const VtString& type, uint32_t serial) {
    for (size_t i = 0; i < handlers.size(); ++i) {
      if (handlers[i]->getMsgType() != type || handlers[i]->getSerialNumber() != serial) continue;
      MsgHandler* found = handlers[i];
      handlers.erase(handlers.begin() + static_cast<long>(i));
      return found;
    }
    return nullptr;
  }

  VtString mName;
  // The next serial to hand out.
  uint32_t mSerial = 1;
};

// A bundle around the peer program, told where to report and whom to
// outlive.
std::string makePeerBundle(const TempDir& folder, const std::string& extra = "") {
  // The executable comes from PLEXAR_MESSAGING_PEER. peer.conf holds this test's process id, the
  // report file's path, the sandbox folders and any extra lines.
  const std::string bundle = testsupport::makeAppBundle(
      folder.path(), "Peer", "Peer", "org.example.peer", "1.0", PLEXAR_MESSAGING_PEER);
  TempDir::write(bundle + "/Contents/Resources/peer.conf",
                 "parent=" + std::to_string(platform::processId()) +
                     "\nreport=" + (folder / "report") +
                     "\ntemproot=" + platform::PlatformConfig::current().tempRootFolder() +
                     "\nhome=" + platform::PlatformConfig::current().homeFolder() + "\n" + extra);
  // Symlinks are resolved so the path compares equal to the bundle path the process list reports.
  return std::filesystem::canonical(bundle).string();
}

// Three launches reach the opener, each with the sender appended. It is empty without an outlet
// and is the outlet's name with one. The http address is refused before the opener is called.
TEST(Launcher, AWebTargetGoesToTheOpenerWithTheSender) {
  ScopedUrlOpener opener;
  uint32_t pid = 99;
  EXPECT_TRUE(Launcher::launch(VtString("site"), VtString("https://example.org/page"), nullptr,
                               Launcher::kFront, &pid));
  // No process is started for a web target, so the pid is reset from 99 to 0.
  EXPECT_EQ(pid, 0u);
  {
    RecordingOutlet outlet(VtString("plexo-5.0"));
    EXPECT_TRUE(Launcher::launch(VtString("site"), VtString("https://example.org/page"), "-param",
                                 Launcher::kFront, nullptr));
    // A web page takes no launch parameters.
    EXPECT_TRUE(outlet.queued.empty());
    EXPECT_TRUE(outlet.handlers.empty());
  }
  gOpenerAnswer = false;
  EXPECT_FALSE(Launcher::launch(VtString("site"), VtString("https://example.org/page"), nullptr,
                                Launcher::kFront, nullptr));
  EXPECT_EQ(gOpened, (std::vector<std::string>{"https://example.org/page?sender=",
                                               "https://example.org/page?sender=plexo-5.0",
                                               "https://example.org/page?sender="}));
  // Only https addresses are web targets.
  gOpened.clear();
  EXPECT_FALSE(Launcher::launch(VtString("site"), VtString("http://example.org/"), nullptr,
                                Launcher::kFront, nullptr));
  EXPECT_TRUE(gOpened.empty());
}

// An empty path, a missing bundle, a bundle without Info.plist and a bundle without an executable
// must each fail. Each must also zero the pid.
TEST(Launcher, WhatIsNoApplicationIsNotLaunched) {
  TempDir folder;
  std::filesystem::create_directories(folder / "NoPlist.app/Contents/MacOS");
  TempDir::write(folder / "NoPlist.app/Contents/MacOS/NoPlist", "#!/bin/sh\n");
  const std::string noExecutable =
      testsupport::makeAppBundle(folder.path(), "Empty", "Empt", "org.example.empty", "1.0");
  const std::string paths[] = {"", folder / "absent.app", folder / "NoPlist.app", noExecutable};
  for (const std::string& path : paths) {
    uint32_t pid = 99;
    EXPECT_FALSE(Launcher::launch(VtString("x"), vt(path), nullptr, Launcher::kFront, &pid))
        << path;
    EXPECT_EQ(pid, 0u);
  }
}

// The trailing slash on the bundle path must not stop the launch, and the launched process must
// report the same pid.
TEST(Launcher, ALaunchedApplicationRunsUnderTheIdItReports) {
  TempDir folder;
  const std::string bundle = makePeerBundle(folder);
  uint32_t pid = 0;
  // Without a main instance the parameters have nobody to hand them over.
  ASSERT_TRUE(
      Launcher::launch(VtString("peer"), vt(bundle + "/"), "-p", Launcher::kBackground, &pid));
  ASSERT_GT(pid, 0u);
  const std::string report = folder / "report";
  // Matches whole lines only, so a line that is still being written can't count.
  auto reported = [&](const std::string& line) {
    return TempDir::read(report).find(line + "\n") != std::string::npos;
  };
  ASSERT_TRUE(eventually([&] { return reported("pid=" + std::to_string(pid)); }))
      << TempDir::read(report);
  // It takes events: what follows waits only for the one sent to it.
  ASSERT_TRUE(reported("events=0")) << TempDir::read(report);
  EXPECT_TRUE(Launcher::isProcessRunning(pid));

  bool found = false;
  for (const platform::RunningProcess& process : platform::runningProcesses())
    if (process.pid == static_cast<pid_t>(pid)) found = process.bundlePath == bundle;
  EXPECT_TRUE(found);

  {
    AlertCapture alerts;
    // 2 is not a hint the launcher accepts: it raises exactly one alert and sends no reopen.
    Launcher::bringToFront(vt(bundle), 2);
    EXPECT_EQ(alerts.count("ArborTalkUtils::Launcher::bringToFront - unsupported SearchHint."), 1);
  }
  Launcher::bringToFront(vt(bundle), Launcher::kByBundleLocation);
  // The peer serves its events one at a time in the order they came: once
  // it has answered a later one, the reopen event has been handled.
  platform::AppleEvent later;
  later.eventClass = platform::kCoreEventClass;
  later.eventId = platform::fourCC("oapp");
  // The sendAppleEvent call has to succeed before the report is checked, because the order of
  // events makes "reopened" certain only then.
  ASSERT_EQ(platform::sendAppleEvent(static_cast<pid_t>(pid), later, true, 0), platform::noErr);
  EXPECT_TRUE(reported("reopened")) << TempDir::read(report);
  // The other hint reopened nothing.
  EXPECT_EQ(TempDir::read(report).find("reopened"), TempDir::read(report).rfind("reopened"));

  EXPECT_EQ(platform::killProcess(static_cast<pid_t>(pid)), 0);
  // Pid 0 never counts as a running process.
  EXPECT_FALSE(Launcher::isProcessRunning(0));
}

// Appends tail to a copy of head, for building version and suffix variants of a specifier.
VtString joined(const VtString& head, const char* tail) {
  VtString out(head);
  out << tail;
  return out;
}

// Builds "app#pid", the name a launched process listens under by its own id; the parameter test
// expects one LaunchParams message addressed there.
VtString ownIdName(const VtString& app, uint32_t pid) {
  VtString name(app);
  name << '#' << pid;
  return name;
}

// Puts back the waits and the process stream a test changed.
class LaunchParametersTest : public MessagingTest {
 protected:
  // Resets the waits to their defaults and ends the stream layer, so each test starts from the
  // default waits.
  ~LaunchParametersTest() override {
    Utils::setLaunchWaits(Utils::LaunchWaits());
    Velt::InterAppStream::InitTerm::exit();
  }
};

// The launcher's side and the launched side meet through real ports, on the
// system clock with shortened waits: in the sandbox's home, whose key signs
// the hand-over and whose run folder holds the ports, never the user's.
class LaunchParameters : public LaunchParametersTest {
 protected:
  // For the fixture's lifetime this replaces the test clock with the system clock, so sleeps
  // really pass while other threads or processes deliver.
  platform::ScopedClock realTime{platform::systemClock()};
};

TEST(Launcher, TheQueueNameKeepsNameVersionAndLocaleOnly) {
  const struct {
    const char* specifier;
    const char* expected;
  } cases[] = {
      {"loom-11.0-en_us", "loom-11.0-en_us#launchparams"},
      {"Loom_2-11.0-de_de#thread", "loom-11.0-de_de#launchparams"},
      {"loom-fr_fr", "loom-fr_fr#launchparams"},
      {"loom", "loom#launchparams"},
  };
  // The cases show the queue name is lower-cased, loses the "_2" suffix and anything after '#',
  // and ends in "#launchparams"; "Loom_2-11.0-de_de#thread" gives "loom-11.0-de_de#launchparams".
  for (const auto& c : cases)
    EXPECT_EQ(bytes(Utils::getLaunchMsgQueueName(VtString(c.specifier))), c.expected)
        << c.specifier;
}

TEST(Launcher, ParametersWaitForTheNewProcessUnderItsIdAndTheQueueName) {
  TempDir folder;
  const std::string bundle = makePeerBundle(folder);
  const VtString app = uniqueSpecifier("launched");
  const VtString specifier = joined(app, "-2.0-en_us");
  RecordingOutlet outlet(VtString("launcher"));
  uint32_t pid = 0;
  // The process is killed at once: only what the launch queued and installed is checked.
  ASSERT_TRUE(Launcher::launch(specifier, vt(bundle), "-a b", Launcher::kBackground, &pid));
  ASSERT_GT(pid, 0u);
  (void)platform::killProcess(static_cast<pid_t>(pid));

  // The queue order is p1, notice, p2, but the serials are 1, 3 and 2, so the order of queuing and
  // of numbering differ.
  ASSERT_EQ(outlet.queued.size(), 3u);
  const Message* p1 = outlet.queued[0];
  const Message* notice = outlet.queued[1];
  const Message* p2 = outlet.queued[2];
  EXPECT_EQ(bytes(p1->mTarget), bytes(app) + "-2.0-en_us#launchparams");
  EXPECT_EQ(bytes(p2->mTarget), bytes(ownIdName(app, pid)));
  EXPECT_EQ(bytes(notice->mTarget), bytes(specifier));
  for (const Message* m : {p1, p2}) {
    EXPECT_EQ(bytes(m->mType), "LaunchParams");
    EXPECT_EQ(bytes(m->mBody), "-a b");
    EXPECT_EQ(bytes(m->mResponseRequest), "");
  }
  EXPECT_EQ(bytes(notice->mType), "Orrery");
  EXPECT_EQ(bytes(notice->mResponseRequest), "Received");
  EXPECT_EQ(bytes(notice->mBody), "// LAUNCHPARAMS:launcher\n// -a b\n");
  for (const Message* m : {p1, notice, p2}) {
    EXPECT_EQ(bytes(m->mSender), "launcher");
    EXPECT_EQ(m->mTimeout, 300u);
  }
  EXPECT_EQ(p1->mSerialNumber, 1u);
  EXPECT_EQ(p2->mSerialNumber, 2u);
  EXPECT_EQ(notice->mSerialNumber, 3u);

  // p1 gets no watcher. The notice has a Timeout and a Received watcher, and p2 has a Received and
  // a Timeout watcher.
  EXPECT_EQ(outlet.handlerList(),
            (std::vector<std::string>{"Timeout 3", "Received 3", "Received 2", "Timeout 2"}));
  auto* noticeWatch = dynamic_cast<Utils::LaunchTimeoutMsgHandler*>(outlet.handlers[0]);
  auto* p2Received = dynamic_cast<Utils::LaunchReceivedMsgHandler*>(outlet.handlers[2]);
  auto* p2Watch = dynamic_cast<Utils::LaunchTimeoutMsgHandler*>(outlet.handlers[3]);
  ASSERT_TRUE(noticeWatch && p2Received && p2Watch);
  // Acknowledging p2 also drops the notice, serial 3, and its watcher, as the companion test
  // shows.
  EXPECT_EQ(p2Received->getCompanions(), std::vector<uint32_t>{3});
  // The notice's watcher holds the marker that tells the new process to
  // wait for its parameters.
  EXPECT_TRUE(noticeWatch->hasMarker());
  EXPECT_FALSE(p2Watch->hasMarker());
  const VtString marker = joined(app, "-2.0-en_us#haslaunchparams");
  // The stream can't be opened under the marker name because the notice's watcher holds it.
  EXPECT_FALSE(makeStream(marker)->isGood());
}

// The launch fails after the queue message and the notice were queued. No id message is queued,
// and the two left behind stay until their Timeout watchers fire.
TEST(Launcher, AFailedLaunchLeavesTheQueuedParametersToExpire) {
  TempDir folder;
  RecordingOutlet outlet(VtString("launcher"));
  uint32_t pid = 99;
  EXPECT_FALSE(Launcher::launch(joined(uniqueSpecifier("failed"), "-1.0"),
                                vt(folder / "absent.app"), "-x", Launcher::kFront, &pid));
  EXPECT_EQ(pid, 0u);
  ASSERT_EQ(outlet.queued.size(), 2u);
  EXPECT_EQ(bytes(outlet.queued[0]->mType), "LaunchParams");
  EXPECT_EQ(bytes(outlet.queued[1]->mType), "Orrery");
  EXPECT_EQ(outlet.handlerList(), (std::vector<std::string>{"Timeout 3", "Received 3"}));
}

// Handler objects are driven directly against the outlet. The calls log shows what each removes
// and pings, and in which order.
TEST(Launcher, TheWatchersDropEachOtherAndTheCompanions) {
  RecordingOutlet outlet(VtString("me"));
  Message answer;
  answer.mTarget = "me";

  // A time-out: the acknowledgement watcher of the same message goes.
  outlet.changeHandler(new Utils::LaunchReceivedMsgHandler(7));
  {
    Utils::LaunchTimeoutMsgHandler watch(VtString("LAUNCHPARAMS:me"), 7, VtString());
    EXPECT_EQ(bytes(watch.getMsgType()), "Timeout");
    EXPECT_EQ(watch.getSerialNumber(), 7u);
    VtString result;
    // The time-out removes the matching Received 7 handler from the outlet named by the answer's
    // target, and pings its key empty. The third ping in calls comes when watch is destroyed at
    // the end of the scope.
    EXPECT_EQ(watch.handleMessage(5, answer, &result), 0);
    EXPECT_EQ(bytes(result), "LAUNCHED");
    EXPECT_TRUE(outlet.handlers.empty());
  }
  EXPECT_EQ(outlet.calls,
            (std::vector<std::string>{"ping LAUNCHPARAMS:me=", "remove Received 7 of me",
                                      "ping LAUNCHPARAMS:me="}));

  // An acknowledgement: the time-out watchers of the message and of its
  // companions go, and so do the companions still queued.
  outlet.calls.clear();
  outlet.changeHandler(new Utils::LaunchTimeoutMsgHandler(VtString("k"), 4, VtString()));
  outlet.changeHandler(new Utils::LaunchTimeoutMsgHandler(VtString("k"), 9, VtString()));
  auto* companion = new Message;
  companion->mSerialNumber = 9;
  outlet.queueOutgoing(companion);
  Utils::LaunchReceivedMsgHandler received(4);
  received.addCompanions({9});
  EXPECT_EQ(bytes(received.getMsgType()), "Received");
  // Removing Timeout 4 and Timeout 9 is each followed by a ping. This is the ping a destroyed
  // time-out watcher gave above, and then the queued companion 9 is deleted.
  EXPECT_EQ(received.handleMessage(2, answer, nullptr), 0);
  EXPECT_TRUE(outlet.handlers.empty());
  EXPECT_TRUE(outlet.queued.empty());
  EXPECT_EQ(outlet.calls,
            (std::vector<std::string>{"remove Timeout 4 of me", "ping k=", "remove Timeout 9 of me",
                                      "ping k=", "unqueue 9 of me"}));
}

TEST(Launcher, AMarkerIsOwnedAsLongAsItsWatcherLives) {
  const VtString app = uniqueSpecifier("marked");
  // The marker name is the queue name with "#launchparams" replaced by "#haslaunchparams", so 396
  // and 393 must agree.
  const VtString marker = joined(app, "-3.0#haslaunchparams");
  auto probe = makeStream(uniqueSpecifier("probe"));
  {
    Utils::LaunchTimeoutMsgHandler watch(VtString("k"), 1, joined(app, "-3.0#launchparams"));
    EXPECT_TRUE(watch.hasMarker());
    // Checked from a separate probe port, so the check itself holds no name.
    EXPECT_FALSE(probe->canOpen(marker, false));
  }
  EXPECT_TRUE(probe->canOpen(marker, false));
}

// No marker exists, so there is no launcher to wait for. The call succeeds at once with the
// parameters emptied and no sleep. An empty specifier fails.
TEST_F(LaunchParametersTest, WithoutALauncherTheAnswerIsAtOnceAndEmpty) {
  VtString parameters("stale");
  EXPECT_TRUE(Utils::getLaunchParameters(joined(uniqueSpecifier("alone"), "-1.0"), parameters));
  EXPECT_EQ(bytes(parameters), "");
  EXPECT_EQ(clock.sleptMs(), 0u);
  EXPECT_FALSE(Utils::getLaunchParameters(VtString(""), parameters));
}

// The test holds the marker, so the launched side waits, asks, gets nothing and gives up. Each
// case must clear the parameters and sleep the expected number of times.
TEST_F(LaunchParametersTest, AWaitingLauncherIsAskedOnScheduleUntilTheWaitsRunOut) {
  const VtString app = uniqueSpecifier("waiting");
  auto marker = makeStream(joined(app, "-1.0#haslaunchparams"));
  ASSERT_TRUE(marker->isGood());
  const struct {
    Utils::LaunchWaits waits;
    uint64_t sleeps;
    uint64_t sleptMs;
  } cases[] = {
      // Start-up waits a few seconds at most: asked every quarter second,
      // 3 seconds under its id and 5 under the queue name.
      {Utils::LaunchWaits(), 12 + 20, 3000 + 5000},
      {{100, 250, 1000}, 3 + 10, 300 + 1000},
      {{0, 3, 2}, 3 + 2, 5},
  };
  for (const auto& c : cases) {
    Utils::setLaunchWaits(c.waits);
    const uint64_t callsBefore = clock.sleepCalls(), sleptBefore = clock.sleptMs();
    VtString parameters("stale");
    EXPECT_FALSE(Utils::getLaunchParameters(joined(app, "-1.0"), parameters));
    EXPECT_EQ(bytes(parameters), "");
    EXPECT_EQ(clock.sleepCalls() - callsBefore, c.sleeps);
    EXPECT_EQ(clock.sleptMs() - sleptBefore, c.sleptMs);
  }
}

// The id name is already held by another port, here one in this process, so the answer is success
// with empty parameters and no waiting, even with a marker present.
TEST_F(LaunchParametersTest, ANameAnotherProcessHoldsSettlesTheQuestion) {
  const VtString app = uniqueSpecifier("held");
  auto marker = makeStream(joined(app, "#haslaunchparams"));
  auto held = makeStream(ownIdName(app, platform::processId()));
  ASSERT_TRUE(held->isGood());
  VtString parameters("stale");
  EXPECT_TRUE(Utils::getLaunchParameters(app, parameters));
  EXPECT_EQ(bytes(parameters), "");
  EXPECT_EQ(clock.sleptMs(), 0u);
}

// The launcher's side delivers while the launched side waits.
TEST_F(LaunchParameters, AreHandedOverUnderTheIdOrTheQueueName) {
  const struct {
    const char* label;
    bool underId;
    Utils::LaunchWaits waits;
  } cases[] = {
      {"under its id", true, {10, 10000, 10000}},
      {"under the queue name", false, {10, 100, 10000}},
  };
  // The id case waits long under the id. The queue-name case gives up on the id after 100 ms and
  // then listens under the queue name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Utils::setLaunchWaits(c.waits);
    const VtString app = uniqueSpecifier("handover");
    const VtString specifier = joined(app, "-1.0-en_us");
    auto marker = makeStream(joined(app, "-1.0-en_us#haslaunchparams"));
    auto sender = makeStream(uniqueSpecifier("launcher"));
    const VtString target =
        c.underId ? ownIdName(app, platform::processId()) : Utils::getLaunchMsgQueueName(specifier);
    Message message;
    message.mTarget = target;
    message.mSender = sender->getSpecifier();
    message.mType = "LaunchParams";
    message.mBody = "-specifier other-2.0";
    VtString text;
    ASSERT_TRUE(message.writeToString(text));

    VtString parameters;
    std::atomic<bool> result{false};
    std::thread launched([&] { result = Utils::getLaunchParameters(specifier, parameters); });
    // The send keeps failing until the launched thread opens its port, so it is retried until it
    // goes through.
    EXPECT_TRUE(eventually([&] { return sender->send(target, text); }));
    launched.join();
    EXPECT_TRUE(result.load());
    EXPECT_EQ(bytes(parameters), "-specifier other-2.0");
  }
}

// Parameters become the program's command line: a hand-over without a valid
// digest, or one seen before, is refused and the parameters stay empty.
TEST_F(LaunchParameters, AnUnsignedOrRepeatedHandOverIsRefused) {
  // Only the wait under the id is long, so every case is decided by the message sent there.
  Utils::setLaunchWaits({10, 5000, 10});
  const VtString app = uniqueSpecifier("forged");
  const VtString specifier = joined(app, "-1.0");
  auto marker = makeStream(joined(app, "-1.0#haslaunchparams"));
  auto sender = makeStream(uniqueSpecifier("forger"));
  const VtString target = ownIdName(app, platform::processId());
  Message message;
  message.mTarget = target;
  message.mSender = sender->getSpecifier();
  message.mType = "LaunchParams";
  message.mBody = "remove \"Sample Tools\"";
  VtString text;
  ASSERT_TRUE(message.writeToString(text));
  const std::string signedText = bytes(text);
  // Drops the first line of the written text, which carries the digest, leaving an unsigned
  // message.
  const std::string unsignedText = signedText.substr(signedText.find('\n') + 1);
  const struct {
    const char* label;
    std::string text;
    bool taken;
  } cases[] = {
      {"unsigned", unsignedText, false},
      {"wrong digest", "@AK>MD5:0\n" + unsignedText, false},
      {"signed", signedText, true},
      {"signed, again", signedText, false},
  };
  // A fresh getLaunchParameters runs for each case, so the repeated signed text is refused as
  // already seen, not for lack of a listener.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    VtString parameters("stale");
    std::atomic<bool> result{false};
    std::thread launched([&] { result = Utils::getLaunchParameters(specifier, parameters); });
    EXPECT_TRUE(eventually([&] { return sender->send(target, vt(c.text)); }));
    launched.join();
    EXPECT_EQ(result.load(), c.taken);
    EXPECT_EQ(bytes(parameters), c.taken ? "remove \"Sample Tools\"" : "");
  }
}

// A launched process of its own: the parameters reach it through the
// launcher's queued messages, delivered as the main instance's pump would.
TEST_F(LaunchParameters, ReachALaunchedProcess) {
  // The peer reads its specifier and waits from the extra peer.conf lines, in the same interval,
  // id wait, queue wait order.
  const struct {
    const char* label;
    bool deliverUnderId;
    const char* waits;
  } cases[] = {
      {"under its id", true, "10,10000,10000"},
      {"under the queue name", false, "10,200,10000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir folder;
    const VtString app = uniqueSpecifier("peer");
    const VtString specifier = joined(app, "-1.0");
    const std::string bundle =
        makePeerBundle(folder, "specifier=" + bytes(specifier) + "\nwaits=" + c.waits + "\n");
    RecordingOutlet outlet(uniqueSpecifier("launcher"));
    // A port under the outlet's name, from which the queued messages are sent as the main instance
    // would send them.
    auto pump = makeStream(outlet.getAppName());
    ASSERT_TRUE(pump->isGood());
    uint32_t pid = 0;
    ASSERT_TRUE(Launcher::launch(specifier, vt(bundle), "-instance 7", Launcher::kFront, &pid));

    std::vector<const Message*> toDeliver;
    for (const Message* m : outlet.queued)
      if (bytes(m->mType) == "LaunchParams" &&
          (c.deliverUnderId || bytes(m->mTarget) == bytes(Utils::getLaunchMsgQueueName(specifier))))
        toDeliver.push_back(m);
    // Under the id both LaunchParams messages are sent; in the other case only the one for the
    // queue name.
    ASSERT_EQ(toDeliver.size(), c.deliverUnderId ? 2u : 1u);
    const std::string report = folder / "report";
    auto answered = [&] { return TempDir::read(report).find("params") != std::string::npos; };
    // Sends are repeated on every poll and their failures ignored, because the peer may not be
    // listening yet; the check ends when the report shows the parameters.
    EXPECT_TRUE(eventually([&] {
      for (const Message* m : toDeliver) {
        VtString text;
        if (m->writeToString(text)) (void)pump->send(m->mTarget, text);
      }
      return answered();
    }));
    EXPECT_NE(TempDir::read(report).find("params=-instance 7\n"), std::string::npos)
        << TempDir::read(report);
    (void)platform::killProcess(static_cast<pid_t>(pid));
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

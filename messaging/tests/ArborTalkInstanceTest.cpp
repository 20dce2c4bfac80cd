/*
 * Exercises ArborTalk instances within one process: each test starts the library, stops its
 * background thread, and makes a main instance plus a peer whose RecordingHandler the fixture
 * watches. With the thread stopped, deliveries, dispatches and answers happen only when a test
 * calls pump, processIncomingMessage or processOutgoingMessage. Answers to main are read straight
 * off its incoming queue with drainIncoming and picked out by type with firstOfType. Endpoints
 * from port() act as outside senders and targets, and take() reads what reached them. Advancing
 * the fixture's clock drives timeouts and requeue ages.
 */
#include "messaging/ArborTalk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "messaging/ArborTalkUtils.h"
#include "messaging/tests/AlertCapture.h"
#include "messaging/tests/LibraryFixture.h"
#include "testsupport/StreamCapture.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::ArborTalk;
using Velt::ArborTalkContext;
using Velt::VtString;
using Message = Velt::ArborTalk::Message;

// Passed wherever a serial must match any message, both when draining queues and when processing
// one incoming message.
constexpr uint32_t kAny = ArborTalk::kAnySerial;

// Every message of the incoming queue, oldest first; the queue is emptied.
std::vector<std::unique_ptr<Message>> drainIncoming(ArborTalk& instance) {
  std::vector<std::unique_ptr<Message>> out;
  // Reads the queue behind the instance's private data directly, so no handler ever sees these
  // messages; the loop stops at the first null, and each unique_ptr frees its message.
  auto& queue = instance.getPrivateData()->getIncomingMessageQueue();
  while (Message* m = queue.getNextMessage(kAny)) out.emplace_back(m);
  return out;
}

// The returned pointer stays owned by the vector and is valid only while that vector lives; null
// when no message has the type.
const Message* firstOfType(const std::vector<std::unique_ptr<Message>>& messages,
                           const char* type) {
  for (const auto& m : messages)
    if (m->mType == type) return m.get();
  return nullptr;
}

// The fixture keeps only a raw pointer to the handler it gives the peer and never deletes it, so
// that pointer is only read while peer exists.
class InstanceTest : public LibraryTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start());
    // Stopped right after start so that nothing moves between the instances except through the
    // test's own calls.
    stopBackground();
    main = std::make_unique<ArborTalk>(appName.c_str(), nullptr, true);
    peerHandler = new RecordingHandler();
    peer = std::make_unique<ArborTalk>(bytes(uniqueSpecifier("peer")).c_str(), peerHandler, false);
  }
  void TearDown() override {
    peer.reset();
    main.reset();
  }

  // Sender and serial are left unset; send() fills them in, as the first test checks.
  Message request(const char* body, const char* responseRequest) {
    Message m;
    m.mTarget = peer->getAppName();
    m.mBody = body;
    m.mResponseRequest = responseRequest;
    return m;
  }

  std::unique_ptr<ArborTalk> main;
  std::unique_ptr<ArborTalk> peer;
  RecordingHandler* peerHandler = nullptr;
};

TEST_F(InstanceTest, AnInstanceOfThisProcessGetsACopyAndTheSenderAnAcknowledgement) {
  peerHandler->result = "done";
  Message m = request("hello", "Received Result");
  // send() writes a nonzero serial and main's name as sender back into m, and every later answer
  // is matched against that serial.
  ASSERT_TRUE(main->send(m));
  EXPECT_NE(m.mSerialNumber, 0u);
  EXPECT_EQ(m.mSender, main->getAppName());

  // Before any pump only the peer's Received acknowledgement is queued: the Result cannot exist
  // until the peer's handler has run.
  auto acks = drainIncoming(*main);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0]->mType, "Received");
  EXPECT_EQ(acks[0]->mSerialNumber, m.mSerialNumber);
  EXPECT_EQ(acks[0]->mTarget, main->getAppName());
  EXPECT_EQ(acks[0]->mSender, peer->getAppName());

  // The peer's handler runs at the pump, and its result comes back.
  EXPECT_TRUE(ArborTalk::pump(ArborTalk::kIncoming));
  ASSERT_EQ(peerHandler->bodies, std::vector<std::string>{"hello"});
  EXPECT_EQ(peerHandler->reasons, std::vector<int>{1});
  auto answers = drainIncoming(*main);
  const Message* result = firstOfType(answers, "Result");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(bytes(result->mBody), "done");
  EXPECT_EQ(result->mSerialNumber, m.mSerialNumber);
  // A Processed message is expected as well, though the response request names only Received and
  // Result.
  EXPECT_NE(firstOfType(answers, "Processed"), nullptr);
}

TEST_F(InstanceTest, AMessageWaitsBehindAnEarlierOneToTheSameTarget) {
  auto target = port("target");
  auto* earlier = new Message;
  earlier->mTarget = target->getSpecifier();
  earlier->mSender = main->getAppName();
  earlier->mBody = "first";
  // Placing a message directly on the outgoing queue makes the target look occupied, so the next
  // send to the same target has to wait behind it.
  ASSERT_TRUE(main->getPrivateData()->getOutgoingMessageQueue().append(earlier));

  Message later;
  later.mTarget = target->getSpecifier();
  later.mBody = "second";
  // Queued, not delivered: the target runs, so nothing is launched.
  EXPECT_FALSE(main->send(later, true));
  EXPECT_TRUE(main->outgoingMessagePending());

  // At this point no message carrying the later body has reached the target.
  auto before = take(*target);
  for (auto* m : before) EXPECT_NE(bytes(m->mBody), "second");
  deleteAll(before);

  // One processOutgoingMessage call empties the queue and delivers both messages in order, yet
  // returns false.
  EXPECT_FALSE(main->processOutgoingMessage());
  EXPECT_FALSE(main->outgoingMessagePending());
  auto delivered = take(*target);
  std::vector<std::string> bodies;
  // Empty-bodied messages are left out, so only the two script bodies are compared.
  for (auto* m : delivered)
    if (m->mBody.length() > 0) bodies.push_back(bytes(m->mBody));
  EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second"}));
  deleteAll(delivered);
}

TEST_F(InstanceTest, SendFailuresAnswerTheSenderWithError59) {
  struct Case {
    const char* target;
    bool launch;
    const char* text;
  };
  // Both rows use the same unregistered target; only the launch flag passed to send differs, and
  // it decides which error text comes back.
  const Case cases[] = {
      {"nowhere-1.0", false, "ERROR: LAUNCHING IS SUPPRESSED"},
      // Not registered: nothing to launch.
      {"nowhere-1.0", true, "ERROR: TARGET COULD NOT BE LAUNCHED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Message m;
    m.mTarget = c.target;
    m.mBody = "x";
    m.mResponseRequest = "Error";
    // The failure is answered at once: the Error, carrying m's serial, is already on main's queue,
    // and nothing is left waiting outbound.
    EXPECT_FALSE(main->send(m, c.launch));
    EXPECT_FALSE(main->outgoingMessagePending());
    auto answers = drainIncoming(*main);
    const Message* error = firstOfType(answers, "Error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->getUserHeaderValue("Error-Code"), "59");
    EXPECT_EQ(bytes(error->mBody), c.text);
    EXPECT_EQ(error->mSerialNumber, m.mSerialNumber);
  }
}

TEST_F(InstanceTest, AnEmptyScriptMessageIsNeverSent) {
  Message m;
  m.mTarget = peer->getAppName();
  // A message with neither a body nor a response request is refused, and neither instance gets
  // anything.
  EXPECT_FALSE(main->send(m));
  EXPECT_FALSE(peer->incomingMessagePending());
  EXPECT_FALSE(main->incomingMessagePending());
}

TEST_F(InstanceTest, AHandlersResultOrFailureIsAnsweredAsAsked) {
  struct Case {
    const char* name;
    int code;
    bool throws;
    const char* responseRequest;
    const char* answerType;
    const char* errorCode;
    const char* body;
  };
  // Per row, code and throws set what the handler does. A nonzero code comes back as the
  // Error-Code header. A throw gives -29 with the body Exception. A nonzero code when only Result
  // was asked for brings back neither Result nor Error.
  const Case cases[] = {
      {"result", 0, false, "Result", "Result", "", "the result"},
      {"error code", 7, false, "Error", "Error", "7", "the result"},
      {"exception", 0, true, "Error", "Error", "-29", "Exception"},
      {"error not asked for", 7, false, "Result", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The one peer handler is reused for every row, so each field it reads is reset here.
    peerHandler->code = c.code;
    peerHandler->throws = c.throws;
    peerHandler->result = "the result";
    Message m = request("do it", c.responseRequest);
    ASSERT_TRUE(main->send(m));
    // The pump runs the peer's handler, and its answer lands on main's queue.
    ArborTalk::pump(ArborTalk::kIncoming);
    auto answers = drainIncoming(*main);
    if (!c.answerType) {
      EXPECT_EQ(firstOfType(answers, "Error"), nullptr);
      EXPECT_EQ(firstOfType(answers, "Result"), nullptr);
      continue;
    }
    const Message* answer = firstOfType(answers, c.answerType);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->mSerialNumber, m.mSerialNumber);
    EXPECT_EQ(answer->getUserHeaderValue("Error-Code"), c.errorCode);
    EXPECT_EQ(bytes(answer->mBody), c.body);
  }
}

// Who sent a message that fails its check is unknown: nothing goes back,
// and the refusal is said with the claimed sender's control characters
// shown, not played to the terminal.
TEST_F(InstanceTest, AMessageWithAWrongDigestIsRefusedWithoutAnAnswer) {
  Message original = request("genuine", "Error Result");
  original.mSender = main->getAppName();
  // Sender and serial are fixed so that the written text is complete before one byte of it is
  // changed.
  original.mSerialNumber = 77;
  VtString text;
  ASSERT_TRUE(original.writeToString(text));
  std::string tampered = bytes(text);
  const size_t at = tampered.find("genuine");
  ASSERT_NE(at, std::string::npos);
  // Altering the body after writeToString means readFromString no longer accepts the text, so the
  // read-back message is marked rejected.
  tampered[at] = 'G';
  Message received;
  received.readFromString(tampered.data(), tampered.size());
  ASSERT_TRUE(received.isRejected());
  // Standard error is captured around handleMessage so the refusal notice the peer prints can be
  // read.
  testsupport::StreamCapture rejected(STDERR_FILENO);
  peer->handleMessage(received);
  std::string said = rejected.take();
  EXPECT_TRUE(peerHandler->bodies.empty());
  EXPECT_TRUE(drainIncoming(*main).empty());
  EXPECT_NE(said.find("ERROR: MESSAGE REJECTED"), std::string::npos) << said;

  // A sender name that would drive the terminal.
  const std::string sender = "Sender:" + bytes(main->getAppName());
  // Bytes are inserted right after the sender value of the already altered text, so the message
  // stays rejected and its sender now holds control bytes.
  tampered.insert(tampered.find(sender) + sender.size(), "\x1b]0;owned\x07");
  Message strange;
  strange.readFromString(tampered.data(), tampered.size());
  ASSERT_TRUE(strange.isRejected());
  testsupport::StreamCapture escaped(STDERR_FILENO);
  peer->handleMessage(strange);
  said = escaped.take();
  // The notice must show the escape as the four characters \x1B and contain no raw escape byte.
  EXPECT_NE(said.find("\\x1B]0;owned\\x07"), std::string::npos) << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
}

// What arrives at the port is checked before anything is done with it: a
// message without a valid digest, or one seen before, is neither
// acknowledged nor dispatched, and a forged answer ends nobody's wait.
TEST_F(InstanceTest, AMessageThatFailsItsCheckActsInNoWay) {
  auto forger = port("forger");
  auto answerer = port("answerer");
  std::atomic<int> deleted{0};
  // The handler waits for a Result to serial 41 and counts its own deletion. So long as deleted
  // stays 0 and findHandler still finds it, no case has ended the wait.
  main->changeHandler(new RecordingHandler("Result", 41, &deleted));
  // Main's message 41 went to answerer, which has not answered yet.
  Message asked;
  asked.mTarget = answerer->getSpecifier();
  asked.mSerialNumber = 41;
  asked.mBody = "question";
  asked.mResponseRequest = "Result";
  // Sent without launching; the answerer port takes the single copy, and its specifier becomes the
  // only sender whose answer counts for serial 41.
  ASSERT_TRUE(main->send(asked, false));
  auto sent = take(*answerer);
  ASSERT_EQ(sent.size(), 1u);
  deleteAll(sent);
  // Writes a message from forger with serial 41; the first line of writeToString's output is the
  // one withoutDigest removes.
  auto text = [&](const char* type, const char* to, const char* responseRequest) {
    Message m;
    m.mTarget = to;
    m.mSender = forger->getSpecifier();
    m.mType = type;
    m.mSerialNumber = 41;
    m.mBody = "forged";
    m.mResponseRequest = responseRequest;
    VtString out;
    EXPECT_TRUE(m.writeToString(out));
    return bytes(out);
  };
  // Drops everything up to and including the first newline, giving the same text without its
  // digest line.
  auto withoutDigest = [](const std::string& t) { return t.substr(t.find('\n') + 1); };
  const std::string mainName = bytes(main->getAppName());
  const std::string peerName = bytes(peer->getAppName());
  // As another process that holds the key, but is not the one main's
  // message 41 went to.
  auto signedBy = [&](const char* type, const std::string& sender) {
    Message m;
    m.mTarget = main->getAppName();
    m.mSender = vt(sender);
    m.mType = type;
    m.mSerialNumber = 41;
    VtString out;
    EXPECT_TRUE(m.writeToString(out));
    return bytes(out);
  };
  // Rewrites the Sender header of an unsigned request so that it names main or victim, while
  // forger's port still delivers it.
  auto claimingToBe = [&](const std::string& sender, const char* responseRequest) {
    std::string t = withoutDigest(text("Orrery", peerName.c_str(), responseRequest));
    const std::string from = "Sender:" + bytes(forger->getSpecifier());
    t.replace(t.find(from), from.size(), "Sender:" + sender);
    return t;
  };
  auto victim = port("victim");
  const std::string victimName = bytes(victim->getSpecifier());
  const std::string elsewhere = bytes(port("elsewhere")->getSpecifier());
  const struct {
    const char* name;
    std::string target;
    std::string text;
  } cases[] = {
      {"unsigned Error", mainName, withoutDigest(text("Error", mainName.c_str(), ""))},
      {"unsigned Processed", mainName, withoutDigest(text("Processed", mainName.c_str(), ""))},
      {"wrong-digest Timeout", mainName,
       "@AK>MD5:0\n" + withoutDigest(text("Timeout", mainName.c_str(), ""))},
      {"line above the digest", peerName,
       "Response-Request:Received Processed Result\n" + text("Orrery", peerName.c_str(), "")},
      {"unsigned request", peerName,
       withoutDigest(text("Orrery", peerName.c_str(), "Received Processed Result"))},
      // The receiver must not answer for the sender it names: its signed
      // Error would end main's wait, or reach any port named.
      {"unsigned request in main's name", peerName, claimingToBe(mainName, "Error")},
      {"unsigned request in another port's name", peerName, claimingToBe(victimName, "Error")},
      // Signed answers count only from the target of the message answered.
      {"signed Error from another peer", mainName, signedBy("Error", peerName)},
      {"signed Processed from another peer", mainName, signedBy("Processed", victimName)},
      {"signed Timeout from another peer", mainName, signedBy("Timeout", peerName)},
      // A signed message for one name, played to another.
      {"signed request for another target", peerName,
       text("Orrery", elsewhere.c_str(), "Received")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The raw text goes to the case's target, and three rounds of processing on both instances
    // give it every chance to act.
    ASSERT_TRUE(forger->send(vt(c.target), vt(c.text)));
    for (int i = 0; i < 3; ++i) {
      main->processIncomingMessage(kAny, true);
      peer->processIncomingMessage(kAny, true);
    }
    // After each case the wait is intact, the peer's handler has run nothing, and neither forger
    // nor victim has received any reply.
    EXPECT_EQ(deleted.load(), 0);
    EXPECT_NE(main->findHandler(VtString("Result"), 41), nullptr);
    EXPECT_TRUE(peerHandler->bodies.empty());
    for (auto* stream : {forger.get(), victim.get()}) {
      auto answers = take(*stream);
      EXPECT_TRUE(answers.empty()) << bytes(answers.front()->mType);
      deleteAll(answers);
    }
  }

  // Its target's own answer ends the wait.
  ASSERT_TRUE(
      answerer->send(main->getAppName(), vt(signedBy("Error", bytes(answerer->getSpecifier())))));
  for (int i = 0; i < 3; ++i) main->processIncomingMessage(kAny, true);
  EXPECT_EQ(deleted.load(), 1);
  EXPECT_EQ(main->findHandler(VtString("Result"), 41), nullptr);

  // Signed, it is taken once: the same bytes again do nothing.
  const std::string genuine = text("Orrery", peerName.c_str(), "Received");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(forger->send(peer->getAppName(), vt(genuine)));
    for (int i = 0; i < 3; ++i) peer->processIncomingMessage(kAny, true);
    // The handler runs once over both rounds, and only round 0 brings a reply back to forger.
    EXPECT_EQ(peerHandler->bodies.size(), 1u);
    auto answers = take(*forger);
    EXPECT_EQ(answers.size(), round == 0 ? 1u : 0u);
    deleteAll(answers);
  }
}

// A process that does not pump still takes what arrives, up to a bound, so
// its senders are never held up.
TEST_F(InstanceTest, ANonPumpingInstanceKeepsTakingDeliveries) {
  auto sender = port("sender");
  for (int i = 0; i < 40; ++i) {
    Message m;
    m.mTarget = peer->getAppName();
    m.mSender = sender->getSpecifier();
    // Bodies n0 to n39 keep each message distinct.
    m.mBody = vt("n" + std::to_string(i));
    VtString out;
    ASSERT_TRUE(m.writeToString(out));
    // The index in the failure message shows at which send delivery was held up.
    ASSERT_TRUE(sender->send(m.mTarget, out)) << i;
    // What the background thread does between sends: take, never dispatch.
    peer->processIncomingMessage(kAny, false);
  }
  // All 40 messages sit on the peer's incoming queue, none dispatched.
  EXPECT_EQ(peer->getPrivateData()->getIncomingMessageQueue().size(), 40);
  EXPECT_TRUE(peerHandler->bodies.empty());
}

TEST_F(InstanceTest, WaitingForAResponseEndsWhenItsHandlerWasAnswered) {
  Message none = request("x", "");
  // Nothing is asked for and the wait is 0, so waitForResponse returns false at once.
  EXPECT_FALSE(main->waitForResponse(none, 0));

  Message m = request("question", "Result");
  // The serial is taken from the context before sending, so the waiting handler can be registered
  // under it first.
  m.mSerialNumber = context()->getNextSerialNumber();
  auto* waiting = new RecordingHandler("Result", m.mSerialNumber);
  // Null because no handler of that type and serial was registered yet.
  EXPECT_EQ(main->changeHandler(waiting), nullptr);
  peerHandler->result = "answer";
  // With a wait of 5 passed to send, it returns true only after the peer's Result has reached the
  // waiting handler.
  EXPECT_TRUE(main->send(m, true, 5));
  // The handler got its answer and left the table.
  EXPECT_EQ(main->findHandler(VtString(), m.mSerialNumber), nullptr);
}

TEST_F(InstanceTest, AnUndeliverableMessageIsRequeuedFor600SecondsThenDropped) {
  auto* m = new Message;
  m->mTarget = uniqueSpecifier("gone");
  m->mSender = main->getAppName();
  m->mBody = "later";
  ASSERT_TRUE(main->getPrivateData()->getOutgoingMessageQueue().append(m));
  // The second the message was first queued; its QUEUESTAMP header must keep this value through
  // every requeue.
  const uint32_t firstQueued = nowSeconds();

  main->processOutgoingMessage();
  // A failed delivery puts the message back on the queue.
  ASSERT_TRUE(main->outgoingMessagePending());
  // At 599 s the message is still within the limit: it is requeued with mTimestamp set to now
  // while QUEUESTAMP keeps the first time.
  clock.advance(599 * 1000);
  main->processOutgoingMessage();
  ASSERT_TRUE(main->outgoingMessagePending());
  {
    const Message* held =
        main->getPrivateData()->getOutgoingMessageQueue().findMessageForTarget(m->mTarget);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getUserHeaderValue("QUEUESTAMP"), std::to_string(firstQueued).c_str());
    EXPECT_EQ(held->mTimestamp, nowSeconds());
  }
  // Two more seconds make the age 601 s, past the 600 s limit.
  clock.advance(2 * 1000);
  // Past 600 seconds: put back one last time, already expired.
  main->processOutgoingMessage();
  ASSERT_TRUE(main->outgoingMessagePending());
  // The following pass drops the expired message, leaving nothing pending.
  main->processOutgoingMessage();
  EXPECT_FALSE(main->outgoingMessagePending());
}

TEST_F(InstanceTest, HandlerLookupPrefersTheExactSerialNumber) {
  std::atomic<int> deleted{0};
  auto* all = new RecordingHandler("T", kAny, &deleted);
  auto* exact = new RecordingHandler("T", 5, &deleted);
  auto* other = new RecordingHandler("U", 6, &deleted);
  EXPECT_EQ(main->changeHandler(all), nullptr);
  EXPECT_EQ(main->changeHandler(exact), nullptr);
  EXPECT_EQ(main->changeHandler(other), nullptr);

  struct Case {
    const char* type;
    uint32_t serial;
    Velt::ArborTalk::MsgHandler* expected;
  };
  // An exact type and serial wins (T,5 gives exact). T with another serial, or with kAny, falls to
  // the kAny handler. An empty type matches by serial alone (6 gives other, 5 gives exact). U,7
  // and V,5 match nothing.
  const Case cases[] = {
      {"T", 5, exact}, {"T", 9, all},     {"T", kAny, all},  {"", 6, other},
      {"", 5, exact},  {"U", 7, nullptr}, {"V", 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.serial));
    EXPECT_EQ(main->findHandler(VtString(c.type), c.serial), c.expected);
  }

  // Same type and serial: the old one comes back; the same one: nothing.
  auto* replacement = new RecordingHandler("T", 5, &deleted);
  // Replacing T/5 hands the old handler back for the caller to delete, so exact is deleted here
  // and counted.
  EXPECT_EQ(main->changeHandler(replacement), exact);
  delete exact;
  // Registering the same pointer again returns null.
  EXPECT_EQ(main->changeHandler(replacement), nullptr);
  EXPECT_EQ(main->findHandler(VtString("T"), 5), replacement);

  // deleteHandlers(kAny) removes nothing. deleteHandlers(5) removes replacement, so T/5 falls back
  // to the kAny handler, and deleted counts exact and replacement.
  EXPECT_FALSE(main->deleteHandlers(kAny));
  EXPECT_TRUE(main->deleteHandlers(5));
  EXPECT_EQ(main->findHandler(VtString("T"), 5), all);
  EXPECT_EQ(deleted.load(), 2);
}

TEST_F(InstanceTest, ADispatchedAnswerRemovesTheHandlerWaitingForIt) {
  std::atomic<int> deleted{0};
  auto* waiting = new RecordingHandler("Result", 41, &deleted);
  main->changeHandler(waiting);
  auto* answer = new Message;
  answer->mTarget = main->getAppName();
  answer->mSender = peer->getAppName();
  answer->mType = "Result";
  answer->mSerialNumber = 41;
  answer->mBody = "forty-one";
  // The Result goes straight onto main's incoming queue, so a single processIncomingMessage
  // dispatches it with no delivery step.
  main->getPrivateData()->getIncomingMessageQueue().append(answer);
  EXPECT_TRUE(main->processIncomingMessage(kAny, true));
  EXPECT_EQ(deleted.load(), 1);
  EXPECT_EQ(main->findHandler(VtString("Result"), 41), nullptr);
}

TEST_F(InstanceTest, TheSenderSeesATimeoutWhenNoAnswerCameInTime) {
  auto* timeouts = new RecordingHandler("Timeout");
  main->changeHandler(timeouts);
  auto silent = port("silent");
  Message m;
  m.mTarget = silent->getSpecifier();
  m.mBody = "anyone?";
  m.mResponseRequest = "Timeout";
  // The 5-second timeout is passed by advancing the clock 7 s; the pump then gives the Timeout
  // handler reason 5.
  m.mTimeout = 5;
  ASSERT_TRUE(main->send(m));
  clock.advance(7 * 1000);
  ArborTalk::pump(ArborTalk::kIncoming);
  EXPECT_EQ(timeouts->reasons, std::vector<int>{5});
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

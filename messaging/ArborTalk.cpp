/*
 * Runs one named messaging endpoint. It joins an ArborTalkContext, sends to instances in the same
 * context by copying into their incoming queue and to other targets through an inter-app stream,
 * and dispatches what it receives to MsgHandlers. PrivateData holds its handlers, the incoming and
 * outgoing MessageQueues, the stream and the serials sent to each target. A message that cannot be
 * delivered at once may launch its target and then waits in the outgoing queue, which
 * processOutgoingMessage retries. Incoming data passes putOneIncomingMessageInQueue's checks into
 * the incoming queue, and processIncomingMessage hands one message at a time to handleMessage.
 */
#include "messaging/ArborTalk.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "messaging/ArborTalkContext.h"
#include "messaging/ArborTalkData.h"
#include "messaging/ArborTalkSetupThread.h"
#include "messaging/ArborTalkThread.h"
#include "messaging/ArborTalkUtils.h"
#include "messaging/DebugAlert.h"
#include "messaging/InterAppStream.h"
#include "messaging/Message.h"
#include "messaging/MsgHandler.h"
#include "messaging/PrivateData.h"
#include "messaging/Specifier.h"

namespace Velt {

using namespace ArborTalkData;

namespace {

constexpr uint32_t kAny = ArborTalk::kAnySerial;
constexpr int32_t kSendFailed = 59;
constexpr int32_t kHandlerThrew = -29;
// How long the timeout marker queued by send watches when the message has no timeout of its own.
constexpr uint32_t kDefaultWatchSeconds = 60;
// These two bound send's wait for a launched target to start: 300 s polled every 100 ms, which is
// at most 3000 checks.
constexpr uint32_t kRunningWaitSeconds = 300;
constexpr uint32_t kPollMs = 100;
// How long a message that cannot be streamed keeps being requeued, counted from its first
// queueing. kLastRequeueTimeout caps the timeout it gets once that time is up.
constexpr uint32_t kRequeueSeconds = 600;
constexpr uint32_t kLastRequeueTimeout = 599;
// Deliveries taken from the port in one pass, and messages an instance holds
// for its owner to take; beyond them a sender is told the message failed.
constexpr int kMaxDeliveriesPerPass = 256;
constexpr int32_t kMaxIncomingMessages = 4096;

// Header names and values. TIMEOUT_DETECTOR says which side watches for a timeout, QUEUESTAMP
// keeps a requeued message's first queueing time, and FWDMESSAGES is the key under which handled
// messages are forwarded.
constexpr char kTimeoutDetector[] = "TIMEOUT_DETECTOR";
constexpr char kDetectorSender[] = "SENDER";
constexpr char kDetectorTarget[] = "TARGET";
constexpr char kQueueStamp[] = "QUEUESTAMP";
constexpr char kForwardMessages[] = "FWDMESSAGES";

// mResponseRequest is a space-separated list of keywords (send appends to it with a space), and
// this tests for one keyword by substring.
bool contains(const VtString& text, const char* word) {
  return std::strstr(text.get(), word) != nullptr;
}

bool equalsIgnoringCase(const VtString& text, const char* other) {
  return text.lowercase() == VtString(other).lowercase();
}

bool isSet(uint32_t serial) {
  return serial != kAny;
}

// An Orrery message with no body and no answer serial counts as empty, and it is neither sent nor
// handled.
bool isEmptyScript(const ArborTalk::Message& message) {
  return message.mType == kTypeOrrery && message.mBody.length() == 0 && !isSet(message.mReceived) &&
         !isSet(message.mResult) && !isSet(message.mError);
}

// Maps a message to the reason passed to its handler. Answer types map directly. Orrery and Debug
// messages map by the answer serial they carry, or to 1 if they carry none. Any other type maps to
// 0.
int getReason(const ArborTalk::Message& message) {
  const VtString& type = message.mType;
  if (type == kTypeReceived) return 2;
  if (type == kTypeResult) return 3;
  if (type == kTypeError) return 4;
  if (type == kTypeTimeout) return 5;
  if (type == kTypeLog) return 6;
  if (type == kTypeIdle) return 7;
  if (type == kTypeOrrery || type == kTypeDebug) {
    if (isSet(message.mReceived)) return 2;
    if (isSet(message.mResult)) return 3;
    if (isSet(message.mError)) return 4;
    return 1;
  }
  return 0;
}

// Appends a message the queue may refuse; a refused one is deleted.
void enqueue(MessageQueue& queue, ArborTalk::Message* message) {
  if (!queue.append(message)) delete message;
}

// Drops the suffix so that every suffixed instance of an app shares one diagnostics directory.
VtString withoutSuffix(const VtString& name) {
  ArborTalk::Specifier specifier(name, false);
  specifier.setSuffix(VtString());
  return specifier;
}

// Rebuilds the specifier in a fixed order, app_instance-version-locale#suffix, and leaves out each
// empty part, so differently written specifiers for one instance give the same name.
VtString normalisedName(const char* text) {
  const ArborTalk::Specifier specifier(text, true);
  VtString name = specifier.appName();
  if (specifier.instance().length() > 0) name << '_' << specifier.instance();
  if (specifier.version().length() > 0) name << '-' << specifier.version();
  if (specifier.locale().length() > 0) name << '-' << specifier.locale();
  if (specifier.suffix().length() > 0) name << '#' << specifier.suffix();
  return name;
}

// The answers to a message of this instance: they act on the wait for its
// serial, so only its target may give them.
bool isAnswer(const VtString& type) {
  return type == kTypeReceived || type == kTypeResult || type == kTypeError ||
         type == kTypeProcessed || type == kTypeTimeout;
}

// What the sender of a message asked for to come back, if anything.
bool expectsAnswer(const ArborTalk::Message& message) {
  return isSet(message.mSerialNumber) && message.mResponseRequest.length() > 0;
}

bool holdsTarget(const VtVector<VtString>& targets, const VtString& target) {
  for (int32_t i = 0; i < targets.length(); ++i)
    if (*targets[i] == target) return true;
  return false;
}

}  // namespace

ArborTalk::ArborTalk(const char* specifier, MsgHandler* handler, bool isMain,
                     ArborTalkContext* context)
    : mData(nullptr) {
  if (ArborTalkSetupThread::isSetupThreadRunning()) ArborTalkSetupThread::syncWithSetupThread();
  // A main instance that finds no context anywhere starts the library itself and marks the new
  // current context to be deleted with its last instance (see setContext).
  if (isMain && !context && !ArborTalkContext::getCurrentContext()) {
    if (InitTerm::init(VtString(specifier), true))
      ArborTalkContext::setDeleteContextWithLastInstance(ArborTalkContext::getCurrentContext());
  }
  // A context equal to the current one is stored as null, so getContext keeps following whichever
  // context is current.
  if (context && context == ArborTalkContext::getCurrentContext()) context = nullptr;
  mData = new PrivateData(context, normalisedName(specifier));
  if (ArborTalkContext* reachable = getContext()) {
    reachable->appendInstance(this);
    if (isMain) reachable->setMainInstance(this);
  }
  // Each queue reports its diagnostics under /messages/<name without suffix>/<name>, followed by
  // /in or /out.
  const VtString name = getAppName();
  VtString root("/messages/");
  root << withoutSuffix(name) << '/' << name;
  VtString in(root);
  in << "/in";
  VtString out(root);
  out << "/out";
  mData->getIncomingMessageQueue().setDiagnosticsRoot(in);
  mData->getOutgoingMessageQueue().setDiagnosticsRoot(out);
  // The handler is added before initialize runs, so it is already in place if initialize sends.
  if (handler) {
    mData->addHandler(handler);
    handler->initialize(this);
  }
}

ArborTalk::~ArborTalk() {
  // Held for the whole teardown, so no other holder of this instance's lock runs while it leaves
  // its context and frees mData.
  ObjectLock lock(*this);
  if (mData->getUnregisterApp()) Specifier(getAppName(), true).unregisterApplication(nullptr);
  // Leaving the context may delete it, or end the library if the context was marked to go with its
  // last instance.
  setContext(nullptr);
  delete mData;
  mData = nullptr;
}

// Falls back to the current context when none is stored, which includes the time while mData is
// null.
ArborTalkContext* ArborTalk::getContext() const {
  ArborTalkContext* context = mData ? mData->getContext() : nullptr;
  return context ? context : ArborTalkContext::getCurrentContext();
}

void ArborTalk::setContext(ArborTalkContext* newContext) {
  if (newContext && mData->getContext() == newContext) return;
  ArborTalkContext* context = getContext();
  if (context == newContext) return;
  if (context) {
    bool deleteIt = false;
    {
      // Both the driving lock and the context's own lock are held while this instance is removed,
      // and both are released before the context may be deleted.
      std::lock_guard<std::mutex> driving(context->drivingLock());
      ObjectLock lock(*context);
      if (context->getMainInstance() == this) context->setMainInstance(nullptr);
      context->removeInstance(this);
      // The context is deleted only if it was marked for deletion with its last instance, is now
      // empty, and is not already being deleted.
      deleteIt = context == ArborTalkContext::getDeleteContextWithLastInstance() &&
                 context->getNumberOfInstances() == 0 && !context->isBeingDeleted();
    }
    if (deleteIt) {
      ArborTalkContext::setDeleteContextWithLastInstance(nullptr);
      // The library this instance started goes with it.
      if (context == ArborTalkContext::getCurrentContext())
        InitTerm::exit();
      else
        delete context;
    }
  }
  // The new context is stored even when it is null.
  mData->setContext(newContext);
}

VtString ArborTalk::getAppName() const {
  return mData ? mData->getAppName() : VtString();
}

void ArborTalk::setAppName(const char* name) {
  mData->setAppName(VtString(name));
}

ArborTalk::MsgHandler* ArborTalk::findHandler(const VtString& type, uint32_t serial) {
  return mData->findHandler(type, serial);
}

ArborTalk::MsgHandler* ArborTalk::changeHandler(MsgHandler* handler) {
  return mData->changeHandler(handler);
}

ArborTalk::MsgHandler* ArborTalk::removeHandler(const VtString& type, uint32_t serial) {
  return mData->removeHandler(type, serial);
}

bool ArborTalk::deleteHandler(MsgHandler* handler) {
  return mData->deleteHandler(handler);
}

bool ArborTalk::deleteHandlers(uint32_t serial) {
  return mData->deleteHandlers(serial);
}

bool ArborTalk::send(Message& message, bool launch, uint32_t waitSeconds,
                     const VtString* launchParameters) {
  // An empty script is refused with false and no error answer.
  if (isEmptyScript(message)) return false;
  const Specifier target(message.mTarget, true);
  // An unparsable target gets an error answer if the sender asked for errors. sendError returns
  // false on its single path.
  if (target.length() == 0)
    return sendError(message, VtString("ERROR: INVALID SPECIFIER"), kSendFailed);
  // A timeout notice that the sender watches itself is dropped when it is addressed to anyone
  // else.
  if (message.mType == kTypeTimeout && target != message.mSender &&
      message.getUserHeaderValue(kTimeoutDetector) == kDetectorSender)
    return false;

  ArborTalkContext* context = getContext();
  // Serial 0 means unassigned. It gets the context's next serial, or stays 0 when there is no
  // context.
  if (message.mSerialNumber == 0 && context) message.mSerialNumber = context->getNextSerialNumber();
  if (message.mSender.length() == 0) message.mSender = getAppName();
  message.mTarget = target;
  message.mTimestamp = ArborTalkUtils::getTimeSeconds();

  // A response is wanted when the sender asked for any, or when a handler waits on this serial.
  // Processed is then added so the target reports completion, which clears this serial's handlers
  // in processIncomingMessage. Ignore messages want none, and Debug messages get no Processed
  // added.
  const bool wantsResponse =
      message.mType != kTypeIgnore &&
      (message.mResponseRequest.length() > 0 || findHandler(VtString(), message.mSerialNumber));
  if (wantsResponse && !contains(message.mResponseRequest, kTypeProcessed) &&
      message.mType != kTypeDebug) {
    if (message.mResponseRequest.length() > 0) message.mResponseRequest << ' ';
    message.mResponseRequest << kTypeProcessed;
  }

  // The message is serialised before any delivery choice, so one that cannot be written is never
  // queued or streamed.
  VtString text;
  if (!message.writeToString(text)) {
    sendError(message, VtString("ERROR: CAN'T STREAM MESSAGE TO STRING"), kSendFailed);
    return false;
  }

  bool delivered = false;
  bool throughStream = false;
  ArborTalk* local = context ? context->findInstance(target) : nullptr;
  // For an in-process target, a copy goes straight into its incoming queue. A requested Received
  // acknowledgement, with sender and target swapped, goes into this instance's own incoming queue.
  if (local) {
    if (contains(message.mResponseRequest, kTypeReceived)) {
      auto* ack = new Message(message);
      ack->mTarget = message.mSender;
      ack->mSender = message.mTarget;
      ack->mResponseRequest = VtString();
      ack->mTimeout = 0;
      ack->mType = kTypeReceived;
      ack->mReceived = message.mSerialNumber;
      enqueue(mData->getIncomingMessageQueue(), ack);
    }
    enqueue(local->mData->getIncomingMessageQueue(), new Message(message));
    ArborTalkUtils::logMessage("RECEIVED", message, false);
    delivered = true;
  } else if (!mData->getOutgoingMessageQueue().findMessageForTarget(target)) {
    // A message queued for the target goes first; this one waits behind it.
    if (BaseInterAppStream* stream = mData->getInterAppStream()) {
      // Noted first: the answer may come before the send returns.
      if (expectsAnswer(message)) mData->noteSent(message.mSerialNumber, target);
      delivered = throughStream = stream->send(target, text);
    }
  }

  // If the message was not delivered, the sender gets an error when launch is off. Otherwise the
  // target is launched if it is not running, and the message waits in the outgoing queue for
  // processOutgoingMessage.
  if (!delivered) {
    if (!launch) {
      sendError(message, VtString("ERROR: LAUNCHING IS SUPPRESSED"), kSendFailed);
      return false;
    }
    if (!target.isRunning()) {
      ArborTalkUtils::logMessage("TARGET IS NOT RUNNING", message, false);
      const VtString parameters = launchParameters ? *launchParameters : VtString();
      if (!launchTarget(target, parameters, kFront, context)) {
        sendError(message, VtString("ERROR: TARGET COULD NOT BE LAUNCHED"), kSendFailed);
        return false;
      }
      ArborTalkUtils::logMessage("LAUNCHING TARGET", message, false);
    }
    enqueue(mData->getOutgoingMessageQueue(), new Message(message));
    ArborTalkUtils::logMessage("ENQUEUED OUTGOING MESSAGE", message, false);
  } else if (throughStream) {
    ArborTalkUtils::logMessage("SEND", message, false);
  }

  // When a Timeout answer is requested and the target does not do the watching, a marker for this
  // serial goes into this instance's incoming queue. Its timeout is the message's timeout plus
  // one, or 60 s when there is none; for example, mTimeout 30 gives 31.
  if (contains(message.mResponseRequest, kTypeTimeout) &&
      message.getUserHeaderValue(kTimeoutDetector) != kDetectorTarget) {
    auto* marker = new Message;
    marker->mTarget = message.mSender;
    marker->mSender = message.mSender;
    marker->mType = kTypeIgnore;
    marker->mResponseRequest = kTypeTimeout;
    marker->mTimeout = message.mTimeout > 0 ? message.mTimeout + 1 : kDefaultWatchSeconds;
    marker->mSerialNumber = message.mSerialNumber;
    enqueue(mData->getIncomingMessageQueue(), marker);
  }

  // With waitSeconds 0, the result only says whether the message was delivered now.
  if (waitSeconds == 0) return delivered;
  // An undelivered message first waits up to 300 s for the target to run before the response wait
  // starts, so the call can block for about that long on top of waitSeconds.
  if (!delivered) {
    const Specifier running(target, false);
    for (uint32_t waited = 0; waited < kRunningWaitSeconds * 1000 && !running.isRunning();
         waited += kPollMs)
      ArborTalkUtils::sleep(kPollMs);
  }
  return waitForResponse(message, waitSeconds);
}

bool ArborTalk::waitForResponse(const Message& message, uint32_t waitSeconds) {
  if (waitSeconds == 0) return false;
  // Pumps both queues and polls every 100 ms until no handler is left on the serial, which counts
  // as answered. The deadline is in milliseconds from Timer::now.
  const double deadline = ArborTalkUtils::Timer::now() + 1000.0 * waitSeconds;
  while (ArborTalkUtils::Timer::now() < deadline) {
    pump(kBoth, nullptr);
    if (!findHandler(VtString(), message.mSerialNumber)) return true;
    ArborTalkUtils::sleep(kPollMs);
  }
  return false;
}

bool ArborTalk::sendResponse(const Message& request, const char* keyword, Message* response) {
  // Answers only what the request named by keyword. Otherwise nothing is sent and the result is
  // false.
  if (!contains(request.mResponseRequest, keyword)) return false;
  Message fresh;
  Message& answer = response ? *response : fresh;
  answer.mTarget = request.mSender;
  answer.mSender = request.mTarget.length() > 0 ? request.mTarget : getAppName();
  answer.mResponseRequest = VtString();
  answer.mTimeout = 0;
  // A request without a version gets a reply of its own type under a fresh serial. A versioned
  // request gets the keyword as the type, with the request type appended for user types, and keeps
  // the request's serial so the waiter can match it.
  if (request.mVersion.length() == 0) {
    ArborTalkContext* context = getContext();
    answer.mType = request.mType;
    answer.mSerialNumber = context ? context->getNextSerialNumber() : request.mSerialNumber;
  } else {
    answer.mSerialNumber = request.mSerialNumber;
    answer.mType = keyword;
    if (answer.isUserType()) answer.mType << request.mType;
  }
  // Sent with launch off and no wait, so an answer never starts the requester.
  return send(answer, false, 0, nullptr);
}

bool ArborTalk::sendResult(const Message& request, const VtString& result) {
  Message copy(request);
  // mResult carries the request's serial and the body carries the result text.
  copy.mResult = request.mSerialNumber;
  copy.mBody = result;
  return sendResponse(request, kTypeResult, &copy);
}

bool ArborTalk::sendError(const Message& request, const VtString& text, int32_t code,
                          uint32_t waitSeconds) {
  Message error;
  error.mBody = text;
  error.setHeader(AK_ERROR_CODE, code);
  // sendResponse's result is not used, and this method returns false on its single path, so
  // callers can return it as their own failure.
  sendResponse(request, kTypeError, &error);
  // It waits only when a handler for Error answers is registered on the request's serial.
  if (waitSeconds != 0 && findHandler(VtString(kTypeError), request.mSerialNumber))
    waitForResponse(request, waitSeconds);
  ArborTalkUtils::logMessage(text, request, false);
  return false;
}

void ArborTalk::refuseMessage(const Message& message) {
  // Nothing goes back. Its sender, serial and wishes are whatever anybody
  // wrote: an answer signed here would end a wait of the process it names,
  // and a repeat answered would let anyone who saw a message make this one
  // sign answers to it again.
  if (message.isRepeat()) {
    ArborTalkUtils::logMessage("REFUSED REPEATED MESSAGE", message, false);
    return;
  }
  // A message that is not a repeat is reported through debugStr as well as logged.
  VtString text("ERROR: MESSAGE REJECTED");
  text << "\nThe message digest is invalid.\n"
       << "Please update to a more recent version of " << message.mSender
       << " that uses OR 3.7.57 or higher.\n";
  debugStr(text);
  ArborTalkUtils::logMessage("REFUSED MESSAGE", message, false);
}

void ArborTalk::handleMessage(const Message& message) {
  if (isEmptyScript(message)) return;
  // With authentication on, a rejected message goes no further than refuseMessage.
  if (Message::getAuthentication() && message.isRejected()) {
    refuseMessage(message);
    return;
  }
  Message copy(message);
  // The handler for this type and serial is preferred. Failing that, the Orrery handler for any
  // serial takes the message, and with neither the message is dropped.
  MsgHandler::Held handler = mData->holdHandler(message.mType, message.mSerialNumber);
  if (!handler) handler = mData->holdHandler(VtString(kTypeOrrery), kAny);
  if (!handler) return;

  // Answer types reach the handler as Orrery messages with the matching answer field set, while
  // the reason is still taken from the original type.
  if (message.mType == kTypeReceived || message.mType == kTypeResult ||
      message.mType == kTypeError) {
    if (message.mType == kTypeReceived) copy.mReceived = 2;
    if (message.mType == kTypeResult) copy.mResult = 3;
    if (message.mType == kTypeError) copy.mError = 4;
    copy.mType = kTypeOrrery;
  }
  const int reason = getReason(message);
  // The handler's serial is read before the call and decides below whether the handler was waiting
  // for exactly this message.
  const uint32_t own = handler->getSerialNumber();
  VtString result;
  try {
    const int code = handler->handleMessage(reason, copy, &result);
    // A handler waiting for exactly this message is done.
    if (isSet(message.mSerialNumber) && message.mSerialNumber == own)
      MsgHandler::dispose(removeHandler(message.mType, message.mSerialNumber));
    // A nonzero code is answered with an error carrying the result text, and zero with the result,
    // each only if the sender asked for it.
    if (code != 0 && contains(copy.mResponseRequest, kTypeError))
      sendError(copy, result, code, 0);
    else if (code == 0 && contains(copy.mResponseRequest, kTypeResult))
      sendResult(copy, result);
  } catch (...) {
    // Any exception from the handler is caught here. The sender gets an error with kHandlerThrew
    // only if it asked for errors.
    if (contains(copy.mResponseRequest, kTypeError))
      sendError(copy, VtString("Exception"), kHandlerThrew, 0);
  }
}

// Parses every message in the stream's current batch and queues those that pass the checks. It
// returns true when a batch was read and false when the stream is empty or missing.
bool ArborTalk::putOneIncomingMessageInQueue() {
  BaseInterAppStream* stream = mData->getInterAppStream();
  if (!stream || stream->isEmpty()) return false;
  const VtString text = stream->getMessages();
  const char* next = text.get();
  const char* end = text.get() + text.length();
  while (next < end) {
    auto* message = new Message;
    const char* after = message->readFromString(next, static_cast<size_t>(end - next));
    // Stops at the first message that fails to parse or does not advance the read position,
    // dropping the rest of the batch instead of looping on it.
    if (!after || after <= next) {
      delete message;
      break;
    }
    next = after;
    if (message->mType == kTypeIgnore) {
      delete message;
      continue;
    }
    // Checked before anything is done with it: a refused message is neither
    // acknowledged nor queued, so it ends no wait and reaches no handler.
    // A message for another name was taken from its way: signed, it could
    // be played to every process once.
    if (message->mTarget != stream->getSpecifier()) {
      ArborTalkUtils::logMessage("REFUSED MESSAGE FOR ANOTHER TARGET", *message, false);
      delete message;
      continue;
    }
    if (!message->acceptOnce()) {
      refuseMessage(*message);
      delete message;
      continue;
    }
    // An answer counts only from the target of the message it answers.
    if (isAnswer(message->mType) && !mData->wasSentTo(message->mSerialNumber, message->mSender)) {
      ArborTalkUtils::logMessage("REFUSED ANSWER FROM ANOTHER SENDER", *message, false);
      delete message;
      continue;
    }
    // At 4096 queued messages, a further message gets an error answer if it asked for one, and is
    // dropped.
    if (mData->getIncomingMessageQueue().size() >= kMaxIncomingMessages) {
      sendError(*message, VtString("ERROR: INCOMING QUEUE FULL"), kSendFailed);
      delete message;
      continue;
    }
    // The Received acknowledgement goes out only after every check has passed, and only if it was
    // requested.
    sendResponse(*message, kTypeReceived);
    // A Debug message whose body is the timeout keyword gets a timestamp mTimeout + 1 seconds in
    // the past. For example, with mTimeout 10 at time 1000 it becomes 989.
    if (equalsIgnoringCase(message->mType, kTypeDebug) && message->mBody == kTypeTimeout)
      message->mTimestamp = ArborTalkUtils::getTimeSeconds() - message->mTimeout - 1;
    ArborTalkUtils::logMessage("RECEIVE", *message, false);
    enqueue(mData->getIncomingMessageQueue(), message);
  }
  return true;
}

bool ArborTalk::processIncomingMessage(uint32_t serial, bool dispatch) {
  MessageQueue& incoming = mData->getIncomingMessageQueue();
  // Expired messages are removed before anything is taken.
  incoming.removeExpiredMessages();
  {
    // One thread at a time moves deliveries into the queue; another skips.
    // The port is drained on every pass, whether or not messages wait in
    // the queue, so a process that does not pump never holds its senders
    // up; the queue itself is bounded.
    std::unique_lock<std::mutex> busy(mData->receiving(), std::try_to_lock);
    BaseInterAppStream* stream = mData->getInterAppStream();
    if (busy.owns_lock() && stream) {
      // There are at most 256 rounds. Each round takes a pending delivery when the stream is
      // empty, then empties the stream into the queue until putOneIncomingMessageInQueue reports
      // nothing.
      for (int i = 0; i < kMaxDeliveriesPerPass; ++i) {
        if (stream->isEmpty() && (!stream->messagePending() || !stream->receive())) break;
        while (putOneIncomingMessageInQueue()) {
        }
      }
    }
  }
  // Without dispatch, the call only drains the stream and returns false.
  if (!dispatch || incoming.isEmpty()) return false;
  // serial picks the message waited for, or kAny for the next one.
  Message* message = incoming.getNextMessage(serial);
  if (!message) return false;
  // A message with no target is deleted without being handled.
  if (message->mTarget.length() > 0) {
    handleMessage(*message);
    const VtString root = incoming.getDiagnosticsRoot();
    const VtString key(kForwardMessages);
    const VtString& type = message->mType;
    // After the handler runs, a Processed, Error or Timeout message deletes every handler still on
    // its serial. Any other message except Ignore is answered with Processed if its sender asked
    // for that.
    if (type == kTypeProcessed) {
      deleteHandlers(message->mSerialNumber);
      ArborTalkUtils::logMessage("PROCESSED CLEANUP", *message, false);
      ArborTalkUtils::forwardMessage(*message, key, root, VtString("handled: Processed"));
    } else if (type == kTypeError) {
      deleteHandlers(message->mSerialNumber);
      ArborTalkUtils::logMessage("PROCESSED ERROR", *message, false);
      ArborTalkUtils::forwardMessage(*message, key, root, VtString("handled: error"));
    } else if (type == kTypeTimeout) {
      deleteHandlers(message->mSerialNumber);
      ArborTalkUtils::logMessage("PROCESSED TIMEOUT", *message, false);
      ArborTalkUtils::forwardMessage(*message, key, root, VtString("handled: time out"));
    } else if (type != kTypeIgnore) {
      sendResponse(*message, kTypeProcessed);
      ArborTalkUtils::logMessage("PROCESSED INCOMING MESSAGE", *message, false);
      ArborTalkUtils::forwardMessage(*message, key, root, VtString("processed"));
    }
  }
  // The message taken from the queue is deleted here on every path through the dispatch.
  delete message;
  return true;
}

bool ArborTalk::processOutgoingMessage() {
  // Never run by two threads at once: the second skips the pass.
  std::unique_lock<std::mutex> busy(mData->sending(), std::try_to_lock);
  if (!busy.owns_lock()) return false;
  MessageQueue& outgoing = mData->getOutgoingMessageQueue();
  if (outgoing.isEmpty()) return false;
  // Each message is taken out in turn. Those that cannot be streamed are collected in back and
  // appended again after the loop, so this pass never meets them twice.
  outgoing.removeExpiredMessages();
  BaseInterAppStream* stream = mData->getInterAppStream();
  VtVector<VtString> failed;
  VtVector<Message> back;
  while (Message* message = outgoing.getNextMessage(kAny)) {
    VtString text;
    if (!stream || !message->writeToString(text)) {
      delete message;
      continue;
    }
    // Once a target has failed in this pass, later messages for it are not tried, so they stay
    // queued behind the first.
    if (!holdsTarget(failed, message->mTarget) && expectsAnswer(*message))
      mData->noteSent(message->mSerialNumber, message->mTarget);
    if (!holdsTarget(failed, message->mTarget) && stream->send(message->mTarget, text)) {
      ArborTalkUtils::logMessage("SEND ENQUEUED MESSAGE", *message, false);
      delete message;
      continue;
    }
    if (!holdsTarget(failed, message->mTarget)) failed.append(new VtString(message->mTarget));
    // QUEUESTAMP keeps the first queueing time across requeues. It is set from mTimestamp on the
    // first failure and read back on later ones.
    const VtString stamp = message->getUserHeaderValue(kQueueStamp);
    uint32_t firstQueued = message->mTimestamp;
    if (stamp.length() == 0)
      ArborTalkUtils::setHeader(*message, kQueueStamp, static_cast<int32_t>(firstQueued));
    else
      firstQueued = static_cast<uint32_t>(std::strtoul(stamp.get(), nullptr, 10));
    const uint32_t now = ArborTalkUtils::getTimeSeconds();
    // Within 600 s of first queueing, the message is restamped to now and tried again. For
    // example, if it was first queued at 1000, it is restamped at 1500 but not at 1600; the 64-bit
    // sum cannot overflow.
    if (uint64_t{firstQueued} + kRequeueSeconds > now) {
      message->mTimestamp = now;
    } else {
      // Its time is up: the next expiry pass takes it out.
      message->mTimestamp = firstQueued;
      if (message->mTimeout == 0)
        message->mTimeout = 1;
      else if (message->mTimeout > kLastRequeueTimeout)
        message->mTimeout = kLastRequeueTimeout;
    }
    ArborTalkUtils::logMessage("REQUEUED MESSAGE ", *message, false);
    back.append(message);
  }
  // Requeued messages go back only after the loop, and the failed-target strings allocated in this
  // pass are freed.
  for (int32_t i = 0; i < back.length(); ++i) enqueue(outgoing, back[i]);
  while (failed.length() > 0) delete failed.removeAt(failed.length() - 1);
  // This method returns false on every path.
  return false;
}

bool ArborTalk::removeIncomingMessage(uint32_t serial) {
  return mData->getIncomingMessageQueue().removeMessage(serial);
}

// Undelivered stream data and a pending delivery count as well as the queue.
bool ArborTalk::incomingMessagePending() {
  if (!mData->getIncomingMessageQueue().isEmpty()) return true;
  BaseInterAppStream* stream = mData->getInterAppStream();
  if (!stream) return false;
  return !stream->isEmpty() || stream->messagePending();
}

bool ArborTalk::outgoingMessagePending() {
  return !mData->getOutgoingMessageQueue().isEmpty();
}

// When nothing is pending either way, the main thread's status is also set to idle.
bool ArborTalk::messagePending() {
  if (incomingMessagePending() || outgoingMessagePending()) return true;
  if (ArborTalkThread* thread = ArborTalkThread::getMainThread())
    thread->setKeyValuePair(VtString(ArborTalkThread::AK_STATUS),
                            VtString(ArborTalkThread::AK_IDLE));
  return false;
}

void ArborTalk::appendDiagnostics(VtString& out, const VtString& prefix) const {
  const VtString name = getAppName();
  VtString path(prefix);
  path << '/' << name;
  ArborTalkContext* context = getContext();
  // Writes lines of the form path;1;label;. The instance line is written first, labelled main for
  // a main instance, with the longer label when its context is marked for deletion with its last
  // instance.
  out << path << ";1;" << name << ';';
  if (context && context->getMainInstance() == this)
    out << (context == ArborTalkContext::getDeleteContextWithLastInstance()
                ? "(main, init() hasn't been called)"
                : "(main)");
  out << ";\n";
  const struct {
    const MessageQueue& queue;
    const char* ending;
    const char* label;
  } queues[] = {{mData->getIncomingMessageQueue(), "/in", ";1;Incoming;"},
                {mData->getOutgoingMessageQueue(), "/out", ";1;Outgoing;"}};
  // Empty queues are skipped. Each other queue is locked while it writes its entries, and then a
  // summary line with its count is added.
  for (const auto& q : queues) {
    if (q.queue.isEmpty()) continue;
    VtString root(path);
    root << q.ending;
    ObjectLock lock(q.queue);
    const int32_t count = q.queue.appendDiagnostics(out, root);
    out << root << q.label << count << ";\n";
  }
  // PrivateData appends its own lines under the same prefix.
  mData->appendDiagnostics(out, prefix);
}

}  // namespace Velt

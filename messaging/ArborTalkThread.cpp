/*
 * The background thread of a context, which owns the port named by its thread specifier. Each pass
 * of run() reads deliveries from that port, gives every signed, first-seen ping to the "MAIN"
 * handler and sends back any non-empty answer. It then drives each instance of the context, drops
 * expired store entries and, while the status reads idle, calls the "Idle" handler. The store is
 * the vector mEntries of PingData, guarded by the object's lock. Setting its "STATUS" key also
 * measures the pump interval that isOverdue and getValueForKey rely on.
 */
#include "messaging/ArborTalkThread.h"

#include "messaging/ArborTalkContext.h"
#include "messaging/ArborTalkSetupThread.h"
#include "messaging/ArborTalkUtils.h"
#include "messaging/DebugAlert.h"
#include "messaging/InterAppStream.h"
#include "messaging/Message.h"
#include "messaging/MsgHandler.h"
#include "messaging/Specifier.h"
#include "messaging/ThreadMsgHandler.h"
#include "platform/os/RandomBytes.h"

namespace Velt {

namespace {

// Deliveries taken in one pass; the rest wait for the next.
constexpr int kMaxDeliveriesPerPass = 64;

// Serial for this thread's own pings: random bytes from the platform, or the timer's reading
// truncated to 32 bits when no random bytes are available.
uint32_t randomSerial() {
  uint32_t value = 0;
  if (!platform::randomBytes(&value, sizeof value))
    value = static_cast<uint32_t>(ArborTalkUtils::Timer::now());
  // 0xFFFFFFFF means "any message".
  return value == ArborTalk::kAnySerial ? 1 : value;
}

}  // namespace

// Removing an entry, whether by an empty value, by expiry or in the destructor, therefore also
// deletes its handler.
ArborTalkThread::PingData::~PingData() {
  delete mHandler;
}

// mSpecifier starts as the derived thread specifier and is replaced by whatever specifier the
// opened stream reports, so later comparisons use the port actually held.
ArborTalkThread::ArborTalkThread(ArborTalkContext* context, const VtString& appSpecifier)
    : mSpecifier(createThreadSpecifier(appSpecifier)), mContext(context) {
  // Default store: ECHO_REQUEST reads ECHO_RESPONSE and STATUS starts as IDLE; setHandler creates
  // each handler's entry with the key itself as value.
  setKeyValuePair(VtString(AK_ECHO_REQUEST), VtString(AK_ECHO_RESPONSE));
  setKeyValuePair(VtString(AK_STATUS), VtString(AK_IDLE));
  setHandler(VtString(AK_MAIN), new ThreadMainMsgHandler(context, this));
  setHandler(VtString(AK_LAUNCHED), new ThreadLaunchedMsgHandler(context));
  setHandler(VtString(AK_DIAGNOSTICS), new ThreadDiagnosticsMsgHandler(context));
  setHandler(VtString(AK_INFO), new ThreadInfoMsgHandler(context));
  // The port is open before the thread is started: a ping sent once the
  // library is set up waits for the first pass instead of finding the
  // application not running.
  mStream = ArborTalkUtils::createNextAvailableInterAppStream(mSpecifier);
  // mStream may stay null here; run() tries once more before its first pass and ends without any
  // pass if that fails too.
  if (mStream) mSpecifier = mStream->getSpecifier();
}

// Repeats what stop() does when it was skipped: flag and wake-up under the lock, join without it,
// and only then delete the stream the loop was waiting on, and the entries.
ArborTalkThread::~ArborTalkThread() {
  if (!mStop.load())
    VT_DEBUG_ALERT("You need to call ArborTalkThread::stop() instead of delete ArborTalkThread");
  // The body must be over before the members go.
  {
    ObjectLock lock(*this);
    mStop.store(true);
    if (mStream) mStream->wakeWaiter();
  }
  Thread::stop();
  (void)waitForRunExit();
  ObjectLock lock(*this);
  delete mStream;
  mStream = nullptr;
  while (mEntries.length() > 0) delete mEntries.removeAt(mEntries.length() - 1);
}

// For parts app "Edit", instance "2", version "5" and no locale the result is "Edit_2-5#thread";
// an empty part adds no separator.
VtString ArborTalkThread::createThreadSpecifier(const VtString& specifier) {
  const ArborTalk::Specifier parts(specifier, false);
  VtString text = parts.appName();
  if (parts.instance().length() > 0) text << '_' << parts.instance();
  if (parts.version().length() > 0) text << '-' << parts.version();
  if (parts.locale().length() > 0) text << '-' << parts.locale();
  text << '#' << kThreadSuffix;
  return text;
}

ArborTalkThread* ArborTalkThread::getMainThread() {
  ArborTalkContext* context = ArborTalkContext::getCurrentContext();
  return context ? context->getThread() : nullptr;
}

// "STATUS" gives true; "FWDLOGS" gives false.
bool ArborTalkThread::isPingReadOnly(const VtString& key) {
  return key != AK_FWDMESSAGES && key != AK_FWDLOGS && key != AK_FWDERRORS;
}

// Linear search; -1 when absent. Callers such as findHandler already hold the object's lock, so
// the same thread takes it again here.
int32_t ArborTalkThread::locateKey(const VtString& key) const {
  ObjectLock lock(*this);
  for (int32_t i = 0; i < mEntries.length(); ++i)
    if (mEntries[i]->mKey == key) return i;
  return -1;
}

ArborTalk::MsgHandler* ArborTalkThread::findHandler(const VtString& key) const {
  ObjectLock lock(*this);
  const int32_t index = locateKey(key);
  return index < 0 ? nullptr : mEntries[index]->mHandler;
}

// No verdict until both a pump time and an average exist. With an average of 20 ms and a last pump
// 250 ms ago: 250 > 10 × 20 = 200, so overdue. A clock that went back counts as 0 ms.
bool ArborTalkThread::isOverdue() const {
  if (mLastPumpTime <= 0 || mAveragePumpInterval <= 0) return false;
  double since = ArborTalkUtils::Timer::now() - mLastPumpTime;
  if (since < 0) since = 0;
  return since > kOverdueFactor * mAveragePumpInterval;
}

VtString ArborTalkThread::getValueForKey(const VtString& key) const {
  ObjectLock lock(*this);
  const int32_t index = locateKey(key);
  if (index < 0) return VtString();
  const VtString& value = mEntries[index]->mValue;
  // Only a stored IDLE is overridden; PUMPING or any other value is returned as stored.
  if (key == AK_STATUS && value == AK_IDLE && isOverdue()) return VtString(AK_BUSY);
  return value;
}

bool ArborTalkThread::isIdle() const {
  ObjectLock lock(*this);
  const int32_t index = locateKey(VtString(AK_STATUS));
  return index >= 0 && mEntries[index]->mValue == AK_IDLE && !isOverdue();
}

bool ArborTalkThread::setKeyValuePair(const VtString& key, const VtString& value) {
  if (key.length() == 0) return false;
  ObjectLock lock(*this);
  // PUMPING measures the gap since the last pump or idle mark. The first pump and gaps of 10 ms or
  // less are not measured, and the first measured gap seeds the average. Later gaps below ten
  // averages are averaged in: with an average of 40 and a gap of 60 the average becomes 50, while
  // a gap of 500 leaves it at 40. IDLE only moves the mark.
  if (key == AK_STATUS) {
    const double now = ArborTalkUtils::Timer::now();
    if (value == AK_PUMPING) {
      const double delta = now - mLastPumpTime;
      if (mLastPumpTime > 0 && delta > kMinPumpDeltaMs) {
        if (mAveragePumpInterval == 0)
          mAveragePumpInterval = delta;
        else if (delta < kOverdueFactor * mAveragePumpInterval)
          mAveragePumpInterval = (mAveragePumpInterval + delta) / 2;
      }
      mLastPumpTime = now;
    } else if (value == AK_IDLE) {
      mLastPumpTime = now;
    }
  }
  // An empty value for a missing key changes nothing yet still returns true.
  const int32_t index = locateKey(key);
  if (index < 0) {
    if (value.length() > 0) mEntries.append(new PingData(key, value));
  } else if (value.length() > 0) {
    mEntries[index]->mValue = value;
  } else {
    delete mEntries.removeAt(index);
  }
  return true;
}

bool ArborTalkThread::setHandler(const VtString& key, ArborTalk::MsgHandler* handler) {
  ObjectLock lock(*this);
  int32_t index = locateKey(key);
  if (index < 0) {
    // A new key gets an entry whose value is the key itself.
    mEntries.append(new PingData(key, key));
    index = mEntries.length() - 1;
  }
  PingData* entry = mEntries[index];
  // Setting the same pointer again must not delete it; a null handler deletes the old one and
  // leaves the entry.
  if (entry->mHandler != handler) delete entry->mHandler;
  entry->mHandler = handler;
  return true;
}

bool ArborTalkThread::setTimeout(const VtString& key, uint32_t seconds) {
  ObjectLock lock(*this);
  const int32_t index = locateKey(key);
  if (index < 0) return false;
  // Absolute expiry: with a current time of 1000 and 30 seconds, the entry holds 1030 and the
  // first pass at or after 1030 removes it.
  mEntries[index]->mTimeout = seconds == 0 ? 0 : ArborTalkUtils::getTimeSeconds() + seconds;
  return true;
}

VtString ArborTalkThread::getSpecifier() const {
  ObjectLock lock(*this);
  return mStream && mStream->isGood() ? mStream->getSpecifier() : VtString();
}

ArborTalkContext* ArborTalkThread::getContext() const {
  return mContext.load();
}

bool ArborTalkThread::setContext(ArborTalkContext* context) {
  ObjectLock lock(*this);
  // Without a usable context only mContext is cleared; the port stays open.
  if (!context || !context->getMainInstance()) {
    mContext.store(nullptr);
    return true;
  }
  const VtString specifier = createThreadSpecifier(context->getAppSpecifier());
  // The port is reopened only when the new context derives a different specifier.
  if (!mStream || specifier != mStream->getSpecifier()) {
    if (mStream) mStream->wakeWaiter();
    // Taken after waking the waiter, so the old stream is deleted only once waitForPass has
    // finished waiting on it.
    std::lock_guard<std::mutex> inUse(mStreamInUse);
    delete mStream;
    mStream = ArborTalkUtils::createNextAvailableInterAppStream(specifier);
    if (mStream) mSpecifier = mStream->getSpecifier();
  }
  mContext.store(context);
  return true;
}

VtString ArborTalkThread::ping(const VtString& target, const VtString& key, int32_t timeoutSeconds,
                               const VtString* value) {
  // No lock: a ping waits for its answer, and this thread's pass must go
  // on meanwhile (it may be the one to answer).
  BaseInterAppStream* stream = InterAppStream::get();
  // Sent as a request with a fresh serial; the count of real answers is not wanted here.
  if (!stream || !stream->isGood()) return VtString(AK_NOINTERAPPSTREAM);
  return ArborTalkUtils::ping(target, true, key, randomSerial(), timeoutSeconds, value, nullptr);
}

bool ArborTalkThread::sendResponse(const ArborTalk::Message& request, const VtString& answer) {
  ObjectLock lock(*this);
  if (!mStream) return false;
  ArborTalk::Message response;
  response.mTarget = request.mSender;
  response.mSender = getSpecifier();
  response.mType = AK_PINGTYPE;
  response.mBody = request.mBody;
  // takeReply in ArborTalkUtils reads the answer back from this header, and the request's body is
  // echoed.
  response.setHeader(VtString(AK_ECHO_REQUEST), answer);
  ArborTalkContext* context = mContext.load();
  // Serial 0 when no context is set.
  response.mSerialNumber = context ? context->getNextSerialNumber() : 0;
  VtString text;
  return response.writeToString(text) && mStream->send(request.mSender, text);
}

bool ArborTalkThread::stop() {
  {
    ObjectLock lock(*this);
    mStop.store(true);
    // The flag is set first, under the lock the waiter reads it with, so
    // the wake-up ends its wait or the next one.
    if (mStream) mStream->wakeWaiter();
  }
  // Joined without the lock: the pass being waited for takes it.
  Thread::stop();
  // A failed wait counts only while the thread is still active; a thread that never started or has
  // already ended gives true.
  if (!waitForRunExit() && isActive()) {
    VT_DEBUG_ALERT("waitForRunExit() failed");
    return false;
  }
  return true;
}

void ArborTalkThread::run() {
  {
    ObjectLock lock(*this);
    if (!mStream) {
      mStream = ArborTalkUtils::createNextAvailableInterAppStream(mSpecifier);
      if (!mStream) return;
      mSpecifier = mStream->getSpecifier();
    }
  }
  while (!mStop.load() && ArborTalkSetupThread::isSetupThreadRunning()) wait(kSetupPollMs);
  while (!mStop.load()) {
    runLocked();
    waitForPass();
  }
}

void ArborTalkThread::waitForPass() {
  // Locked only when a stream exists; unlocked when inUse leaves scope after the wait.
  std::unique_lock<std::mutex> inUse(mStreamInUse, std::defer_lock);
  BaseInterAppStream* stream = nullptr;
  {
    ObjectLock lock(*this);
    // The stop flag is read under the same lock that stop() sets it with.
    if (mStop.load()) return;
    stream = mStream;
    if (stream) inUse.lock();
  }
  // A ping is answered as soon as it arrives; the interval still bounds the
  // time between passes for the instances and the store.
  if (stream)
    (void)stream->waitForDelivery(kPassIntervalMs);
  else
    wait(kPassIntervalMs);
}

void ArborTalkThread::answerPings() {
  ObjectLock lock(*this);
  if (!mStream) return;
  ArborTalk::MsgHandler* main = findHandler(VtString(AK_MAIN));
  // One delivery at a time, so that what one sender sent can never be read
  // as part of another's message.
  for (int i = 0; i < kMaxDeliveriesPerPass && mStream->messagePending(); ++i) {
    // Leftover text is dropped so that the text read after receive() holds this delivery alone.
    if (!mStream->isEmpty()) (void)mStream->getMessages();
    if (!mStream->receive()) break;
    const VtString text = mStream->getMessages();
    const char* next = text.get();
    const char* end = text.get() + text.length();
    while (next && next < end) {
      ArborTalk::Message message;
      const char* after = message.readFromString(next, static_cast<size_t>(end - next));
      // A reader that does not move on would never end.
      if (!after || after <= next) break;
      next = after;
      // A ping may switch forwarding on or read diagnostics: only a signed,
      // first-seen one is answered.
      if (!message.acceptOnce()) {
        // Refused messages are only logged; the rest of the delivery is still parsed.
        ArborTalkUtils::logMessage("REFUSED PING", message, false);
        continue;
      }
      message.mTimestamp = ArborTalkUtils::getTimeSeconds();
      // Without a "MAIN" handler a ping is accepted (its one acceptance is used) but never
      // answered.
      if (!main) continue;
      VtString answer;
      // An answer is sent only when the handler returns 0 and fills a non-empty answer.
      if (main->handleMessage(1, message, &answer) == 0 && answer.length() > 0)
        sendResponse(message, answer);
    }
  }
}

void ArborTalkThread::removeExpiredPingData() {
  ObjectLock lock(*this);
  const uint32_t now = ArborTalkUtils::getTimeSeconds();
  // Walking backwards keeps removeAt from shifting entries not yet visited; a timeout of 0 never
  // expires.
  for (int32_t i = mEntries.length() - 1; i >= 0; --i)
    if (mEntries[i]->mTimeout != 0 && mEntries[i]->mTimeout <= now) delete mEntries.removeAt(i);
}

void ArborTalkThread::runLocked() {
  answerPings();
  // No instance leaves while the pass drives it. Neither this thread's nor
  // the context's lock is held meanwhile: the instances' sends take them.
  if (ArborTalkContext* context = mContext.load()) {
    // The count and the context's deletion flag are checked again before each instance, and the
    // loop stops at the first null instance.
    std::lock_guard<std::mutex> driving(context->drivingLock());
    for (int32_t i = 0; !context->isBeingDeleted() && i < context->getNumberOfInstances(); ++i) {
      ArborTalk* instance = context->getNthInstance(i);
      if (!instance) break;
      instance->processIncomingMessage(ArborTalk::kAnySerial, false);
      instance->processOutgoingMessage();
    }
  }
  removeExpiredPingData();
  ObjectLock lock(*this);
  // The idle handler runs only while STATUS reads IDLE and the pump is not overdue; it gets an
  // empty message of the idle type and no answer slot.
  if (!isIdle()) return;
  if (ArborTalk::MsgHandler* idle = findHandler(VtString(AK_IDLEHANDLER))) {
    ArborTalk::Message message;
    message.mType = ArborTalkData::kTypeIdle;
    idle->handleMessage(7, message, nullptr);
  }
}

double ArborTalkThread::getAveragePumpInterval() const {
  ObjectLock lock(*this);
  return mAveragePumpInterval;
}

double ArborTalkThread::getLastPumpTime() const {
  ObjectLock lock(*this);
  return mLastPumpTime;
}

// Writes "path;digit;label;value;" lines; for the prefix "app" and key STATUS the entry line is
// "app/thread/ping/STATUS;1;STATUS;IDLE;". Time left never goes below 0.
void ArborTalkThread::appendDiagnostics(VtString& out, const VtString& prefix) const {
  ObjectLock lock(*this);
  VtString p(prefix);
  p << "/thread";
  out << p << ";1;Thread;" << mSpecifier << ";\n";
  out << p << "/avgpump;0;Avg. pump interval;" << mAveragePumpInterval << "ms;\n";
  double since = ArborTalkUtils::Timer::now() - mLastPumpTime;
  if (since < 0) since = 0;
  out << p << "/lastpump;0;Last pump;" << since << "ms ago;\n";
  if (mEntries.length() == 0) return;
  VtString q(p);
  q << "/ping";
  out << q << ";1;Ping;" << mEntries.length() << ";\n";
  const uint32_t now = ArborTalkUtils::getTimeSeconds();
  for (int32_t i = 0; i < mEntries.length(); ++i) {
    const PingData* entry = mEntries[i];
    VtString e(q);
    e << '/' << entry->mKey;
    out << e << ";1;" << entry->mKey << ';' << entry->mValue << ";\n";
    if (entry->mTimeout == 0) {
      out << e << "/timeout;0;Timeout;undefined;\n";
    } else {
      const uint32_t left = entry->mTimeout > now ? entry->mTimeout - now : 0;
      out << e << "/timeout;0;Timeout;in " << left << "secs at "
          << ArborTalkUtils::getTimeString(&entry->mTimeout) << ";;\n";
    }
    out << e
        << (entry->mHandler ? "/msghandler;0;Handler;installed;\n"
                            : "/msghandler;0;Handler;undefined;\n");
  }
}

}  // namespace Velt

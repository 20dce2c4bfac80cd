/*
 * Keeps one process-wide MessageGlobals behind an atomic pointer: get() makes it on first use
 * under a mutex, and exit() deletes it. The constructor reads both switches from the current
 * connector for this application's own specifier. The switches and the replay record are guarded
 * by the object's own lock. firstSighting refuses stamps outside the valid span, drops the digests
 * whose expiry has passed from a min-heap of expiry times, then records the new digest in a set.
 */
#include "messaging/MessageGlobals.h"

#include <atomic>
#include <mutex>

#include "messaging/ArborTalkConnector.h"
#include "messaging/ArborTalkUtils.h"

namespace Velt {

namespace {

std::atomic<MessageGlobals*> gGlobals{nullptr};
// Library threads may ask first; only one object is ever made.
std::mutex gGlobalsMutex;

}  // namespace

MessageGlobals::MessageGlobals() {
  if (ArborTalkConnector* connector = ArborTalkConnector::get()) {
    const VtString self = connector->getApplicationSpecifier(-1);
    mAuthentication = connector->getMessageAuthentication(self);
    mCreateDigest = connector->getMessageDigest(self);
  }
}

void MessageGlobals::init() {
  get();
}

void MessageGlobals::exit() {
  std::lock_guard<std::mutex> guard(gGlobalsMutex);
  delete gGlobals.exchange(nullptr);
}

MessageGlobals* MessageGlobals::get() {
  // Once the object exists, callers skip the mutex.
  if (MessageGlobals* globals = gGlobals.load()) return globals;
  std::lock_guard<std::mutex> guard(gGlobalsMutex);
  // Checked again under the lock, because another thread may have made the object between the
  // first load and taking the mutex.
  if (!gGlobals.load()) gGlobals.store(new MessageGlobals);
  return gGlobals.load();
}

void MessageGlobals::setAuthentication(bool on) {
  ObjectLock lock(*this);
  mAuthentication = on;
}

bool MessageGlobals::getAuthentication() const {
  ObjectLock lock(*this);
  return mAuthentication;
}

void MessageGlobals::setCreateDigest(bool on) {
  ObjectLock lock(*this);
  mCreateDigest = on;
}

bool MessageGlobals::getCreateDigest() const {
  ObjectLock lock(*this);
  return mCreateDigest;
}

bool MessageGlobals::firstSighting(std::string_view digest, uint32_t timestamp, uint32_t timeout) {
  const uint64_t now = ArborTalkUtils::getTimeSeconds();
  // For example, a timeout of 900 gives a lifetime of 900, and a timeout of 0 gives 300.
  const uint64_t lifetime = timeout > kMessageLifetimeSeconds ? timeout : kMessageLifetimeSeconds;
  const uint64_t expiry = uint64_t{timestamp} + lifetime;
  // Stamp 1000, timeout 0, now 1400: expiry 1300 is before now, so the message is refused. A stamp
  // more than 60 seconds ahead of now is refused too.
  if (digest.empty() || expiry < now || timestamp > now + kClockSlackSeconds) return false;
  ObjectLock lock(*this);
  // The heap top is the earliest expiry, so popping stops at the first one still valid, and the
  // set keeps only live digests.
  while (!mExpiries.empty() && mExpiries.top().first < now) {
    mSeen.erase(mExpiries.top().second);
    mExpiries.pop();
  }
  std::string key(digest);
  // The insert fails for a digest already seen, which marks a repeat.
  if (!mSeen.insert(key).second) return false;
  // A timestamp near the 32-bit limit plus the lifetime can exceed 32 bits, so the stored expiry
  // is clamped to the maximum.
  const uint32_t kept = expiry > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(expiry);
  mExpiries.emplace(kept, std::move(key));
  return true;
}

}  // namespace Velt

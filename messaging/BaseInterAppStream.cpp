/*
 * Holds the transport-independent part of a stream between applications: a received text guarded
 * by the object lock, a read buffer that only grows, port naming, and one send time-out shared by
 * all streams. A transport passes each delivery to appendDelivery, and the owner drains the text
 * with getMessages. wakeWaiter sets a flag under its own mutex that waitForDelivery or
 * pauseForDelivery later clears, so a wake that comes before the wait is kept for it.
 */
#include "messaging/BaseInterAppStream.h"

#include <atomic>
#include <cstring>

#include "messaging/DebugAlert.h"
#include "platform/os/Clock.h"

namespace Velt {

namespace {

// One value for every stream, atomic because it is set and read on different threads.
std::atomic<uint32_t> gSendTimeoutMs{BaseInterAppStream::kDefaultSendTimeoutMs};

}  // namespace

BaseInterAppStream::BaseInterAppStream(const VtString& specifier, bool)
    : mSpecifier(specifier), mPortNameSpecifier(specifier) {
  if (specifier.length() == 0) VT_DEBUG_ALERT("BaseInterAppStream: empty specifier");
  // When the allocation fails the size stays 0, and the first delivery allocates instead.
  mBuffer = static_cast<char*>(VtHeap::mallocHeap(kInitialBufferSize));
  if (mBuffer) mBufferSize = kInitialBufferSize;
}

BaseInterAppStream::~BaseInterAppStream() {
  VtHeap::freeHeap(mBuffer);
}

bool BaseInterAppStream::isEmpty() const {
  ObjectLock lock(*this);
  return mReceived.length() == 0;
}

bool BaseInterAppStream::waitForDelivery(uint32_t ms) const {
  std::unique_lock<std::mutex> guard(mWakeMutex);
  const bool woken =
      platform::currentClock().waitFor(guard, mWakeCond, ms, [this] { return mWoken; });
  // The flag is cleared however the wait ended, so the next wait needs a new wake.
  mWoken = false;
  return woken;
}

bool BaseInterAppStream::pauseForDelivery(uint32_t ms) const {
  {
    std::lock_guard<std::mutex> guard(mWakeMutex);
    // A pending wake ends the pause without sleeping. Otherwise the whole time is slept, and a
    // wake during the sleep stays for the next wait.
    if (mWoken) {
      mWoken = false;
      return true;
    }
  }
  platform::currentClock().sleepFor(ms);
  return false;
}

void BaseInterAppStream::wakeWaiter() const {
  {
    std::lock_guard<std::mutex> guard(mWakeMutex);
    mWoken = true;
  }
  mWakeCond.notify_all();
}

VtString BaseInterAppStream::getMessages() {
  ObjectLock lock(*this);
  VtString messages(mReceived);
  mReceived = "";
  return messages;
}

VtString BaseInterAppStream::getPortName() const {
  return getPortName(mPortNameSpecifier);
}

VtString BaseInterAppStream::getPortName(const VtString& specifier) const {
  VtString name(mPortNamePrefix);
  name << specifier;
  return name;
}

void BaseInterAppStream::setPortNamePrefix(const VtString& prefix) {
  mPortNamePrefix = prefix;
}

uint32_t BaseInterAppStream::appendDelivery(const char* data, uint32_t size) {
  ObjectLock lock(*this);
  if (size == 0) return 0;
  // The buffer is replaced only when a delivery is larger; a 6000-byte delivery into the 4096-byte
  // buffer gets a new 6000-byte one. If that allocation fails, the delivery is dropped and 0 is
  // returned.
  if (mBufferSize < size) {
    char* bigger = static_cast<char*>(VtHeap::mallocHeap(size));
    if (!bigger) return 0;
    VtHeap::freeHeap(mBuffer);
    mBuffer = bigger;
    mBufferSize = size;
  }
  // The bytes stay as they were sent: readers take the text by its length,
  // and a digest is checked over exactly what the sender digested.
  std::memcpy(mBuffer, data, size);
  mReceived.append(mBuffer, static_cast<int32_t>(size));
  return size;
}

void BaseInterAppStream::setSendTimeout(uint32_t ms) {
  gSendTimeoutMs.store(ms);
}

uint32_t BaseInterAppStream::getSendTimeout() {
  return gSendTimeoutMs.load();
}

// Compose runs first, and when it fails nothing is sent.
bool BaseInterAppStream::sendComposed(const VtString& target,
                                      const std::function<bool(VtString&)>& compose) const {
  VtString text;
  return compose(text) && send(target, text);
}

}  // namespace Velt

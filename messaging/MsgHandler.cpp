/*
 * Gives MsgHandler its defaults: type Orrery and any serial number. It also sets up a shared
 * lifetime: mHolds counts Held guards in its low bits, and dispose sets the top bit. Whichever of
 * dispose or the last release finds the other's mark deletes the handler.
 */
#include "messaging/MsgHandler.h"

#include "messaging/ArborTalkData.h"

namespace Velt {

ArborTalk::MsgHandler::~MsgHandler() = default;

void ArborTalk::MsgHandler::initialize(ArborTalk*) {}

VtString ArborTalk::MsgHandler::getMsgType() const {
  return VtString(ArborTalkData::kTypeOrrery);
}

uint32_t ArborTalk::MsgHandler::getSerialNumber() const {
  return ArborTalkData::AK_INVALID_MESSAGE_NUMBER;
}

void ArborTalk::MsgHandler::dispose(MsgHandler* handler) {
  if (!handler) return;
  // fetch_or returns the previous value. With no holds outstanding, the handler is deleted at
  // once.
  const uint32_t before = handler->mHolds.fetch_or(kDisposed);
  if ((before & ~kDisposed) == 0) delete handler;
}

ArborTalk::MsgHandler::Held::Held(MsgHandler* handler) : mHandler(handler) {
  if (mHandler) mHandler->mHolds.fetch_add(1);
}

ArborTalk::MsgHandler::Held::Held(Held&& other) noexcept : mHandler(other.mHandler) {
  other.mHandler = nullptr;
}

ArborTalk::MsgHandler::Held& ArborTalk::MsgHandler::Held::operator=(Held&& other) noexcept {
  if (this != &other) {
    // The handler held until now is released before the new one is taken over.
    release();
    mHandler = other.mHandler;
    other.mHandler = nullptr;
  }
  return *this;
}

ArborTalk::MsgHandler::Held::~Held() {
  release();
}

void ArborTalk::MsgHandler::Held::release() {
  if (!mHandler) return;
  // The last hold of a disposed handler deletes it.
  if (mHandler->mHolds.fetch_sub(1) == (kDisposed | 1u)) delete mHandler;
  mHandler = nullptr;
}

}  // namespace Velt

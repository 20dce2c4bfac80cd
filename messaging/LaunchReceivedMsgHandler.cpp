/*
 * Handles the receipt answer to a launch-parameter message. When the answer arrives, it withdraws
 * the timeout handler of its own serial from the instance the message targets. For each companion
 * serial it also withdraws that serial's timeout handler and deletes that serial's still-queued
 * outgoing message.
 */
#include "messaging/LaunchReceivedMsgHandler.h"

#include "messaging/ArborTalkData.h"
#include "messaging/Launcher.h"
#include "messaging/Message.h"

namespace Velt::ArborTalkUtils {

LaunchReceivedMsgHandler::LaunchReceivedMsgHandler(uint32_t serial) : mSerial(serial) {}

int LaunchReceivedMsgHandler::handleMessage(int, ArborTalk::Message& message, VtString*) {
  Launcher::Outlet* outlet = Launcher::getOutlet();
  if (!outlet) return 0;
  const VtString timeout(ArborTalkData::kTypeTimeout);
  ArborTalk::MsgHandler::dispose(outlet->removeHandler(message.mTarget, timeout, mSerial));
  for (uint32_t companion : mCompanions) {
    ArborTalk::MsgHandler::dispose(outlet->removeHandler(message.mTarget, timeout, companion));
    outlet->removeOutgoingMessage(message.mTarget, companion);
  }
  return 0;
}

VtString LaunchReceivedMsgHandler::getMsgType() const {
  return VtString(ArborTalkData::kTypeReceived);
}

uint32_t LaunchReceivedMsgHandler::getSerialNumber() const {
  return mSerial;
}

void LaunchReceivedMsgHandler::addCompanions(const std::vector<uint32_t>& serials) {
  // Replaces any earlier companion list rather than adding to it.
  mCompanions = serials;
}

}  // namespace Velt::ArborTalkUtils

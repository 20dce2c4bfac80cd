#pragma once

#include <cstdint>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "messaging/VtLockable.h"

namespace Velt {

// The process-wide message switches: check the digests of incoming messages
// (authentication), put digests on outgoing ones. Both start on, unless the
// current connector records otherwise for this application.
class MessageGlobals : public VtLockable {
 public:
  MessageGlobals();

  // Creates the object when absent.
  static void init();
  // Deletes it; the next get() makes a new one.
  static void exit();
  // The object, made on first use.
  static MessageGlobals* get();

  void setAuthentication(bool on);
  bool getAuthentication() const;
  void setCreateDigest(bool on);
  bool getCreateDigest() const;

  // How long a signed message without a time-out of its own stays valid
  // after its time stamp, and how far ahead of this process's clock a
  // stamp may lie.
  static constexpr uint32_t kMessageLifetimeSeconds = 300;
  static constexpr uint32_t kClockSlackSeconds = 60;

  // True the first time a message with this digest is seen while it is
  // valid (stamp to stamp + lifetime, the longer of its time-out and
  // kMessageLifetimeSeconds); false for a repeat, and for a message whose
  // stamp lies outside that span. Digests are kept only while valid.
  bool firstSighting(std::string_view digest, uint32_t timestamp, uint32_t timeout);

 private:
  using Expiry = std::pair<uint32_t, std::string>;
  std::unordered_set<std::string> mSeen;
  std::priority_queue<Expiry, std::vector<Expiry>, std::greater<Expiry>> mExpiries;

  bool mAuthentication = true;
  bool mCreateDigest = true;
};

}  // namespace Velt

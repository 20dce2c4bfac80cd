#pragma once

#include <atomic>
#include <cstdint>

#include "messaging/ArborTalk.h"
#include "messaging/VtString.h"

namespace Velt {

// Receives the messages of one type, or only the one with a given serial
// number, for an application or for the library itself.
class ArborTalk::MsgHandler : public VtHeap {
 public:
  ~MsgHandler() override;

  // Called when the handler is registered with an instance.
  virtual void initialize(ArborTalk* instance);
  // Handles one message; 0 is success, any other value an error code. The
  // handler may write a result text into answer.
  virtual int handleMessage(int reason, Message& message, VtString* answer) = 0;
  // The type of the messages taken: "Orrery" unless overridden.
  virtual VtString getMsgType() const;
  // The one serial number waited for; 0xFFFFFFFF: every message of the type.
  virtual uint32_t getSerialNumber() const;

  // A handler taken out of its table while another thread calls it lives
  // until that call ends: the table hands it out held (Held), and whoever
  // took it out disposes of it instead of deleting it. The last of the two
  // deletes it. Null is ignored.
  static void dispose(MsgHandler* handler);

  // Keeps a handler alive while it is used. Made by the table under its
  // lock, while the handler is still in it.
  class Held {
   public:
    Held() = default;
    explicit Held(MsgHandler* handler);
    Held(Held&& other) noexcept;
    Held& operator=(Held&& other) noexcept;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();

    MsgHandler* get() const { return mHandler; }
    MsgHandler* operator->() const { return mHandler; }
    explicit operator bool() const { return mHandler != nullptr; }

   private:
    void release();
    MsgHandler* mHandler = nullptr;
  };

 private:
  // Holds in the low bits, kDisposed once disposed of.
  static constexpr uint32_t kDisposed = 0x80000000u;
  std::atomic<uint32_t> mHolds{0};
};

}  // namespace Velt

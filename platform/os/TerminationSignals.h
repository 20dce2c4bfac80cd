#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// SIGINT and SIGTERM for a program that ends in order: the first of them
// is handed to a handler on a thread of its own (never inside the signal
// handler), so the program can run its shutdown; any later one ends the
// process at once with status 128 + the signal number, for a shutdown that
// hangs.
class TerminationSignals {
 public:
  using Handler = std::function<void(int signal)>;

  TerminationSignals() = delete;

  // Installs the handling; noErr, or a status (nothing is installed then).
  // Installing again replaces the handler and forgets earlier signals.
  static int32_t install(Handler handler);
  // Gives both signals their default action back and stops the thread.
  static void uninstall();
  // Ignores both signals from now on and stops the thread, with no moment
  // between in which a signal would end the process: for a program that
  // only has its status left to give.
  static void ignoreFromNowOn();
  // Whether a signal came since the handling was installed: handled, or
  // still waiting for a thread to take it. Work that asks between two steps
  // sees the signal at once, before the handler's thread runs. Any thread.
  static bool arrived();
  // Whether the handler has taken a signal since the handling was
  // installed: no system call, for a check between many small steps. A
  // thread that blocks neither signal learns of one this way before it
  // runs on; one that blocks them asks arrived(). Any thread.
  static bool received();
  // Whether the calling thread blocks either signal now.
  static bool blockedHere();
};

// Ends the process at once with the status: no destructors, no exit
// handlers, nothing flushed that the caller did not flush.
[[noreturn]] void exitNow(int status);

}  // namespace platform

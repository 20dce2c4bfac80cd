#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// SIGINT, SIGTERM and SIGHUP for a program that ends in order: the first of
// them is handed to a handler on a thread of its own (never inside the
// signal handler), so the program can run its shutdown. That thread blocks
// the signals: one sent to the process is taken by a thread that asks of
// it. A later SIGINT or SIGTERM ends the process at once with status 128 +
// the signal number, for a shutdown that hangs. A later SIGHUP changes
// nothing: a terminal that goes away may send several, and nobody typed
// them. A SIGHUP that the process was started ignoring (nohup) stays
// ignored.
class TerminationSignals {
 public:
  using Handler = std::function<void(int signal)>;

  TerminationSignals() = delete;

  // Installs the handling; noErr, or a status (nothing is installed then).
  // Installing again replaces the handlers and forgets earlier signals; one
  // that comes meanwhile is not lost, and one waiting on the calling thread
  // counts as the first of the new handling.
  // Signals that come while sparing go to spared instead (dropped without
  // it).
  static int32_t install(Handler handler, Handler spared = nullptr);
  // Gives the signals their earlier action back and stops the thread.
  static void uninstall();
  // Ignores the signals from now on and stops the thread, with no moment
  // between in which a signal would end the process: for a program that
  // only has its status left to give.
  static void ignoreFromNowOn();
  // While on, a signal spares the work that runs: it goes to the spared
  // handler, neither arrived() nor received() tells of it, and no later one
  // ends the process at once. For a program running work of others, which
  // its own signals must not touch. Any thread.
  static void spare(bool on);
  // Whether a signal came since the handling was installed: handled, or
  // still waiting for a thread to take it. Work that asks between two steps
  // sees the signal at once, before the handler's thread runs. Any thread.
  static bool arrived();
  // Whether the handler has taken a signal since the handling was
  // installed: no system call, for a check between many small steps. A
  // thread that blocks no signal, where the process's other threads block
  // them, takes each one itself and learns of it this way before it runs on;
  // any other asks arrived(). Any thread.
  static bool received();
  // Whether the calling thread blocks any of the signals now.
  static bool blockedHere();
};

// Ends the process at once with the status: no destructors, no exit
// handlers, nothing flushed that the caller did not flush.
[[noreturn]] void exitNow(int status);

}  // namespace platform

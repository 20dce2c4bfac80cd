#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/CliOptions.h"
#include "platform/os/SingleInstance.h"

class CliTerminal;
namespace platform {
class StandardStreams;
}  // namespace platform

// The command lines the command-line movie runs one after the other: the
// program's own and those other Plexar processes hand over. A handed-over
// line runs on its sender's standard streams and its status goes back to
// its sender (the program keeps its own status aside meanwhile).
class CliLineQueue {
 public:
  using Sender = std::shared_ptr<platform::SingleInstance::Connection>;

  explicit CliLineQueue(CliTerminal& terminal);
  ~CliLineQueue();
  CliLineQueue(const CliLineQueue&) = delete;
  CliLineQueue& operator=(const CliLineQueue&) = delete;

  // Queues a line, the program's own (handOverId 0) or one handed over
  // by the process of that id; false when nobody waits for it any more or
  // the program ends (its sender then runs it itself). busy: a line runs.
  // withdrawn is called, on the sender's thread, with the id of a sender
  // that withdraws its line or cancels it while it runs.
  bool add(const std::string& line, bool fromArguments, uint64_t handOverId, bool busy,
           bool exiting, std::function<void(uint64_t handOverId)> withdrawn);
  bool empty() const { return m_queue.empty(); }
  // Whether the next line to run was handed over.
  bool nextHandedOver() const { return !m_queue.empty() && m_queue.front().from != nullptr; }
  // Takes the next line to run; a handed-over one gets its sender's
  // streams from here on.
  CliOptions startNext();
  // Whether the line that runs was handed over.
  bool handedOver() const { return m_from != nullptr; }
  // The line that runs ended with code: a handed-over one gives its sender
  // the status and the program its own streams back (true); false for the
  // program's own line.
  bool endRunning(int code);
  // A sender withdraws its line: a queued one is dropped and its sender
  // told so. True when it is the line that runs, which the caller cancels.
  bool withdraw(uint64_t handOverId);
  // The program ends: the senders of lines not run run them themselves.
  void giveBackAll();
  // A line of standard error in the program's own terminal, also while a
  // handed-over line has its sender's streams.
  void tellOwnError(const std::string& text);

 private:
  struct Line {
    CliOptions options;
    // The process that handed the line over and waits for its answer;
    // null for the program's own lines.
    Sender from;
  };

  CliTerminal& m_terminal;
  std::deque<Line> m_queue;
  // The sender of the line that runs; null for the program's own.
  Sender m_from;
  std::unique_ptr<platform::StandardStreams> m_senderStreams;
};

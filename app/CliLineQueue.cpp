#include "app/CliLineQueue.h"

#include <utility>

#include "app/CliTerminal.h"
#include "foundation/ExitStatus.h"
#include "platform/os/StandardStreams.h"

CliLineQueue::CliLineQueue(CliTerminal& terminal) : m_terminal(terminal) {}

CliLineQueue::~CliLineQueue() = default;

bool CliLineQueue::add(const std::string& line, bool fromArguments, uint64_t handOverId, bool busy,
                       bool exiting, std::function<void(uint64_t)> withdrawn) {
  Sender from;
  if (handOverId != 0) {
    from = platform::SingleInstance::connection(handOverId);
    // Answered or gone already: nobody waits for it.
    if (!from) return false;
  }
  if (exiting) {
    // Its sender runs it itself once this program has ended.
    if (from) from->refuse();
    return false;
  }
  if (from) {
    // Withdrawn before it was taken: nobody waits for it.
    if (!from->accept(busy || !m_queue.empty())) {
      from->finish(exitstatus::kFailed);
      return false;
    }
    const uint64_t id = from->id();
    from->setCancelHandler([withdrawn = std::move(withdrawn), id] { withdrawn(id); });
  }
  m_queue.push_back({CliOptions::parseLine(line, fromArguments), std::move(from)});
  return true;
}

CliOptions CliLineQueue::startNext() {
  Line next = std::move(m_queue.front());
  m_queue.pop_front();
  if (next.from) {
    m_terminal.flush();
    // The program's own reader is done with its line.
    m_terminal.stopInput();
    m_from = std::move(next.from);
    m_senderStreams = std::make_unique<platform::StandardStreams>(m_from->input(), m_from->output(),
                                                                  m_from->error());
  }
  return std::move(next.options);
}

bool CliLineQueue::endRunning(int code) {
  if (!m_from) return false;
  m_terminal.stopInput();
  m_senderStreams.reset();
  m_from->finish(code);
  m_from.reset();
  return true;
}

bool CliLineQueue::withdraw(uint64_t handOverId) {
  // Running: the caller cancels it as Ctrl-C in this program would.
  if (m_from && m_from->id() == handOverId) return true;
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    if (!it->from || it->from->id() != handOverId) continue;
    const Sender from = it->from;
    m_queue.erase(it);
    // Straight to its sender: the line that runs keeps this process's
    // streams and its progress line.
    from->tell("Plexar: the command was withdrawn before it ran\n");
    from->finish(exitstatus::kFailed);
    return false;
  }
  return false;
}

void CliLineQueue::giveBackAll() {
  for (Line& line : m_queue)
    if (line.from) line.from->giveBack();
  m_queue.clear();
}

void CliLineQueue::tellOwnError(const std::string& text) {
  if (m_senderStreams)
    m_senderStreams->tellOwnError("Plexar: " + text + "\n");
  else
    m_terminal.error(text);
}

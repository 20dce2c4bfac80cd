#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "foundation/CLIParser.h"
#include "foundation/CString.h"

// The command lines that arrive while the program runs (a second process,
// opened documents, a message), held until the movie has asked for command
// lines, then handed over once each in the order they came. Each is
// someone's command, so none replaces another (only the person's own
// start-up line, held elsewhere, is given again). Used from the main and
// the worker thread: a mutex guards the lines.
class CRuntimeCLIParser final : public CLIParser {
 public:
  static CRuntimeCLIParser* getInstance();

  // Adds a line behind those waiting.
  void saveCommandLine(const char16_t* text, bool fromArguments) override;
  // The newest line waiting (empty when none waits).
  void getCommandLine(CString& out) override;
  // Hands every waiting line to the movie, oldest first, and empties the
  // holder; nothing when empty.
  void handleCommandLine() override;

  // A line from any source: saved, and handed over at once when the movie
  // is ready for command lines. handOverId names the connection of the
  // process that handed the line over (0 for none).
  void receive(const CString& line, bool fromArguments, uint64_t handOverId = 0);

  // Sends "brioHandleCommandLine" [new id, line, "1" for the start-up line
  // or "0", "1" when built from arguments or "0"], and the hand-over id when
  // there is one, without waiting.
  static void handOver(const CString& line, bool startup, bool fromArguments,
                       uint64_t handOverId = 0);

  // Empties the holder (tests).
  void resetForTest();

 private:
  CRuntimeCLIParser() = default;

  struct Pending {
    CString line;
    bool fromArguments = false;
    uint64_t handOverId = 0;
  };

  void add(Pending line);

  std::mutex m_mutex;
  // Held from taking lines to handing them over, so lines taken by the main
  // and the worker thread reach the movie in the order they came.
  std::mutex m_handOverMutex;
  std::deque<Pending> m_lines;
};

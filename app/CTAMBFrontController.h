#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/LumenExternalInterface.h"
#include "platform/tamb/MessageEscapeCodec.h"
#include "support/vector.h"

class CommandExecutor;
class IEngine;

// Between the movie and the engine: turns each call of the movie into a
// queued command or into the answer to an earlier request, sends the
// program's calls to the movie with their texts escaped, and runs the
// start-up hand-shake with the movie on the worker thread.
class CTAMBFrontController {
 public:
  using request_t = vesko::tamb_canvas::lumen_external_interface::request_t;
  using ArgumentVector = vesko::vector<vesko::any_regular_t>;

  // The one engine; set at start-up before the movie runs, not owned.
  static IEngine* m_manager;
  // The worker, from the movie's "brioCallBackReady" on; null before.
  static std::atomic<CommandExecutor*> m_CommandExecutor;

  // The one front controller, made on first use with its escape table.
  static CTAMBFrontController* getInstance();

  void initConversionTable() { m_codec.initConversionTable(); }
  const MessageEscapeCodec& codec() const { return m_codec; }
  // Buffers: at least 2 * length + 1 bytes to encode, length + 1 to decode.
  void encodeMessage(const char* in, char* out) const { m_codec.encodeMessage(in, out); }
  void decodeMessage(const char* in, char* out) const { m_codec.decodeMessage(in, out); }

  // Posts a call to the movie, its string arguments escaped (others left
  // out and logged); any thread. The main loop delivers it, also before
  // the worker exists.
  void sendCallbackMessage(const char* name, const ArgumentVector& args);

  // Worker thread: has the movie read suppress mode from the start-up
  // command line.
  void evaluateSupressMode();
  // Worker thread, its first job: the start-up hand-shake, the string
  // tables, the UI adapter and the engine's initialisation.
  bool Initialize();

  // Main thread: one call of the movie.
  void dispatchInvocation(request_t& request);

 private:
  CTAMBFrontController() = default;

  // Main thread: the movie's calls about the command line that runs, taken
  // at once rather than behind the worker's operation. False for another
  // call.
  bool takeLineCall(const std::string& name, const std::vector<std::string>& fields);

  MessageEscapeCodec m_codec;
  // The line that runs was handed over: the program's own status and
  // answering mode wait aside until it ends.
  bool m_lineHandedOver = false;
  int32_t m_ownExitCode = 0;
  bool m_ownSuppress = true;
};

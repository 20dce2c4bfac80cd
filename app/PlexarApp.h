#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/AppleEvents.h"
#include "platform/os/FourCharCode.h"
#include "platform/os/SingleInstance.h"

// The program's entry: the start-up (crash reporter, single instance, the
// application folder, messaging, the UI framework, the start-up command
// line, the window and its movie), the event loop, and the teardown.
class PlexarApp {
 public:
  static constexpr const char* kMessagingSpecifier = "plexo-5.0";
  static constexpr uint32_t kPlexarCreator = platform::fourCC("PqR5");
  // The per-user lock and socket of the running instance.
  static constexpr const char* kInstanceName = "Plexar";
  // How long a second process waits for the running one to take its line
  // while it holds the lock: it may still be starting (rolling back what a
  // dead process left) or be ending. Past it the line is withdrawn and the
  // second process says so. After kForwardNoticeMs it says that it waits.
  static constexpr uint32_t kForwardTimeoutMs = 60000;
  static constexpr uint32_t kForwardNoticeMs = 2000;
  // How long a second process waits for a running program that is ending
  // to let the lock go, before it says so and gives up.
  static constexpr uint32_t kEndingWaitMs = 60000;
  // How long the shutdown waits for the command that runs to finish or
  // roll back before the process ends regardless.
  static constexpr uint32_t kWorkerStopBoundMs = 30000;

  PlexarApp() = delete;

  // Answers a command line that needs no running program (help, a bad
  // line): true, with the exit status, when it did.
  using LocalAnswer = std::function<bool(const std::vector<std::string>& arguments, int& status)>;
  static void setLocalAnswer(LocalAnswer answer);

  // Runs the program and returns its exit status.
  static int main(int argc, const char* const* argv);

  // What a second process forwards: its arguments joined by "\n", then
  // "\n", "-CurrDir=" and the quoted current folder. An argument that holds
  // a newline or starts with a double quote is quoted, so it stays whole.
  static std::string forwardedCommandLine(const std::vector<std::string>& arguments,
                                          const std::string& currentFolder);
  // The start-up command line: the launch options when there are any
  // (fromArguments false), else the arguments joined by "\n", quoted as
  // above (fromArguments true when there was at least one).
  static std::string startupCommandLine(const std::vector<std::string>& arguments,
                                        const std::string& launchOptions, bool& fromArguments);
  // The bundle's Resources folder beside the folder of the executable
  // (gAppPath, ending in "/").
  static std::string resourcesFolder(const std::string& appPath);

  // The open-documents event a message of a later process becomes: a
  // forwarded line as the text parameter 'prod', documents as a list of
  // files in the direct object.
  static platform::AppleEvent openEventFor(const platform::SingleInstance::Message& message);

  // Stops the worker and runs the main loop until the worker has ended or
  // boundMs pass on the current clock; false in that case.
  static bool finishWorker(uint32_t boundMs);
  // The bound the end of the program gives the worker (kWorkerStopBoundMs
  // unless a test shortens it).
  static void setWorkerStopBoundMs(uint32_t boundMs);
};

// True when another Plexar process of this user runs (it holds the
// per-user lock); this process then holds nothing.
bool checkPlexarIsRunning();
// Hands a command line to the running instance and waits for its end,
// its output and errors appearing in this process's own terminal. noErr
// with the line's exit status (also when the running instance ended while
// the line was taken, or the line was withdrawn before it was taken: that
// is said on standard error, with status 1); procNotFound when the running
// instance ended or is ending without running the line (this process may
// take the lock then); another status when the line could not be handed
// over. A null text does nothing (paramErr).
int32_t launchPlexar(const char16_t* text, int& status);

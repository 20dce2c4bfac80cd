#include "app/PlexarApp.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "app/AppControllerSimple.h"
#include "app/AppServices.h"
#include "app/CGetXMLProxy_Impl.h"
#include "app/CTAMBFrontController.h"
#include "app/CommandExecutor_Impl.h"
#include "app/IEngine.h"
#include "app/MovieConnection.h"
#include "app/WindowEventHandlers.h"
#include "foundation/AppGlobals.h"
#include "foundation/CStartupCLIParser.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/ExitStatus.h"
#include "foundation/Logger.h"
#include "platform/crashreporter/VeskoCrashReporter.h"
#include "platform/os/AppleEvents.h"
#include "platform/os/Clock.h"
#include "platform/os/Heap.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/SingleInstance.h"
#include "platform/os/SpecialFolders.h"
#include "platform/os/StandardStreams.h"
#include "platform/os/TemporaryRoot.h"
#include "platform/os/TerminationSignals.h"
#include "platform/os/Utf.h"
#include "platform/tamb/InterfaceResource.h"
#include "platform/tamb/MainLoop.h"
#include "platform/tamb/Tamb.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"

namespace {

constexpr uint32_t kPlayerSignature = platform::fourCC("Lumn");
constexpr int32_t kPlayerId = 0;
constexpr uint32_t kPlayerAttributes = 2;
constexpr int32_t kLoadMovieFlags = 1;
// Close box, collapse box and no title bar set; hide-on-suspend cleared.
constexpr uint32_t kWindowAttributesSet = tamb::kWindowCloseBoxAttribute |
                                          tamb::kWindowCollapseBoxAttribute |
                                          tamb::kWindowNoTitleBarAttribute;
constexpr uint32_t kWindowAttributesCleared = tamb::kWindowHideOnSuspendAttribute;

using logging::Log;

// A start-up that can't go on says why on standard error too: the log is
// off unless asked for.
int startupFails(Logger::Level level, const std::string& text, int line) {
  Log(level, text, line);
  std::fputs((text + "\n").c_str(), stderr);
  return exitstatus::kStartupFailed;
}

platform::SingleInstance& theInstance() {
  static platform::SingleInstance instance(PlexarApp::kInstanceName);
  return instance;
}

uint32_t g_workerStopBoundMs = PlexarApp::kWorkerStopBoundMs;

// Made at the end of the start-up; the instance listener runs earlier, but
// what it posts runs only once the loop runs.
std::atomic<AppControllerSimple*> g_appController{nullptr};

// 8-bit form of the command-line quoting: backslashes and double quotes
// escaped, so any folder name reads back unchanged.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The arguments one a line. An argument that holds a newline, or starts
// with the quote that would mark one, goes quoted: it stays one argument.
std::string argumentLines(const std::vector<std::string>& arguments) {
  std::string text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) text += '\n';
    const std::string& argument = arguments[i];
    const bool quote =
        argument.find('\n') != std::string::npos || (!argument.empty() && argument[0] == '"');
    text += quote ? quoted(argument) : argument;
  }
  return text;
}

PlexarApp::LocalAnswer& localAnswer() {
  static PlexarApp::LocalAnswer answer;
  return answer;
}

// Listener thread: the message becomes the open-documents event the
// program's controller takes, on the main loop. A forwarded line is
// answered by whoever runs it; documents are taken once delivered.
void deliverInstanceMessage(const platform::SingleInstance::Message& message,
                            const std::shared_ptr<platform::SingleInstance::Connection>& from) {
  const platform::AppleEvent event = PlexarApp::openEventFor(message);
  const bool line = message.kind == platform::SingleInstance::Kind::kForward;
  MovieConnection::mainLoop().post([event, from, line] {
    AppControllerSimple* controller = g_appController.load();
    if (!controller) {
      from->refuse();
      return;
    }
    controller->handleOpenEvent(event, line ? from->id() : 0);
    if (!line) from->finish(0);
  });
}

// Why a line could not be handed to the running Plexar, in words.
std::string handOverFailure(int32_t rc) {
  const std::string socket = theInstance().socketPath();
  switch (rc) {
    case platform::errAETimeout:
      return "the running Plexar has not taken the command in " +
             std::to_string(PlexarApp::kForwardTimeoutMs / 1000) +
             " s (it may be stuck: end it, then try again)";
    case platform::connectionInvalid:
      return "the running Plexar broke off the hand-over";
    case platform::afpAccessDenied:
      return "the socket of the running Plexar (" + socket +
             ") is not this user's, or may not be opened";
    case platform::bdNamErr:
      return "the path of the running Plexar's socket is too long for a socket: " + socket;
    case platform::tmfoErr:
      return "this process has too many files open";
    default:
      return "the socket of the running Plexar (" + socket + ") failed (status " +
             std::to_string(rc) + ")";
  }
}

// A second process: its command line runs in the first one, answering in
// this terminal. False when the first one ended without taking it and this
// process holds the lock now: it runs the line itself.
bool forwardToRunningInstance(const std::vector<std::string>& arguments, int& status) {
  // Nothing to run: how to use the program, said here.
  if (arguments.empty() && localAnswer() && localAnswer()({"--help"}, status)) return true;
  // A current folder deleted meanwhile goes as none: the running Plexar
  // runs what needs none and refuses a relative path.
  std::error_code ec;
  std::string folder = std::filesystem::current_path(ec).string();
  if (ec) folder.clear();
  const std::string text = PlexarApp::forwardedCommandLine(arguments, folder);
  if (text.size() + sizeof(uint32_t) > platform::SingleInstance::kMaxBodyBytes) {
    std::fprintf(stderr,
                 "Plexar: the command line is %zu bytes long; a running Plexar takes at most "
                 "%u bytes, so it was not handed over (run it once the other Plexar has ended)\n",
                 text.size(),
                 static_cast<unsigned>(platform::SingleInstance::kMaxBodyBytes - sizeof(uint32_t)));
    status = exitstatus::kBadCommandLine;
    return true;
  }
  CString wide;
  CZorbOS::ansiCharToCString(text.c_str(), wide);
  platform::Clock& clock = platform::currentClock();
  const uint64_t deadline = clock.nowMs() + PlexarApp::kEndingWaitMs;
  bool refused = false;
  for (;;) {
    const int32_t rc = launchPlexar(wide.Get(), status);
    if (rc == platform::noErr) return true;
    // The running one is ending (it refused or gave the line back, or no
    // longer listens while its lock is still held): its lock goes soon,
    // and then this process is the one that runs.
    refused = refused || rc == platform::procNotFound;
    if (rc != platform::procNotFound && !(refused && rc == platform::errAETimeout)) {
      std::fprintf(stderr, "Plexar: %s; the command did not run\n", handOverFailure(rc).c_str());
      status = exitstatus::kFailed;
      return true;
    }
    bool first = false;
    if (theInstance().claim(first) == platform::noErr && first) return false;
    if (clock.nowMs() >= deadline) {
      std::fputs(
          "Plexar: another Plexar is ending but has not let go; the command did not run (try "
          "again)\n",
          stderr);
      status = exitstatus::kFailed;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The log of an earlier run beside the executable goes.
void removeStaleLog() {
  const auto posix = platform::utf8ToUtf16(gAppPath + "Plexar.log");
  CString path;
  if (!posix || !CZorbOS::convertPath(*posix, path, true)) return;
  if (CZorbOS::FileExists(path.Get())) (void)CZorbOS::DeleteFile(path.Get(), false);
}

std::string initMessaging() {
  const std::string specifier = PlexarApp::kMessagingSpecifier;
  if (!AppServices::initMessaging(specifier)) {
    Log(Logger::kDebug, "Arbor talk initialization for plexi-5.0 failed", __LINE__);
    return {};
  }
  Log(Logger::kDebug, "The Launch Options for " + specifier + " is:", __LINE__);
  std::string options = AppServices::launchOptions();
  Log(Logger::kDebug, options, __LINE__);
  return options;
}

void saveStartupCommandLine(const std::vector<std::string>& arguments,
                            const std::string& launchOptions) {
  if (launchOptions.empty())
    for (const std::string& argument : arguments) Log(Logger::kDebug, argument, __LINE__);
  bool fromArguments = false;
  const std::string line = PlexarApp::startupCommandLine(arguments, launchOptions, fromArguments);
  CString wide;
  CZorbOS::ansiCharToCString(line.c_str(), wide);
  if (wide.GetLength() != 0) CStartupCLIParser::getInstance()->saveCommandLine(wide, fromArguments);
}

// A termination signal: the window is disposed of as if the user closed it,
// so the movie learns of it and ends the program in its own way.
void postDisposeEvent(bool cancelling) {
  MovieConnection::mainLoop().post([cancelling] {
    // A wait for a host to quit or start ends as cancelled.
    if (IEngine* engine = CTAMBFrontController::m_manager; engine && cancelling)
      engine->CancelWaits();
    if (!shell::window) return;
    tamb::Event event = tamb::Event::of(tamb::kEventClassWindow, tamb::kEventWindowDispose);
    shell::window->sendEvent(event);
  });
}

// The first termination signal of the run, whenever it came: from the start
// of the process on, none is ignored (not even one a shell set to be
// ignored for a job of its own; only a hangup that nohup ignores) and none
// is lost.
std::atomic<bool> g_signalled{false};
// The main loop runs the movie from now on: it hears of the signal.
std::atomic<bool> g_loopTakesSignal{false};
std::atomic<bool> g_disposePosted{false};

// Handled, or only just arrived (its thread has not run the handler yet).
bool signalCame() {
  return g_signalled || platform::TerminationSignals::arrived();
}

void tellTheLoopOnce(bool cancelling = true) {
  if (!g_disposePosted.exchange(true)) postDisposeEvent(cancelling);
}

// What runs stops before its next change and rolls back; until the movie
// runs, the start-up stops at its next step.
void onTerminationSignal(int) {
  g_signalled = true;
  CZorbInstallTransaction::RequestCancel();
  if (g_loopTakesSignal) tellTheLoopOnce();
}

// The movie spares what runs (the lines of other terminals): nothing is
// cancelled, and the movie ends the program once they allow.
void onSparedSignal(int) {
  if (g_loopTakesSignal) tellTheLoopOnce(false);
}

int32_t takeTerminationSignals() {
  return platform::TerminationSignals::install(&onTerminationSignal, &onSparedSignal);
}

constexpr char kCancelledBeforeItBegan[] =
    "Plexar: the command was cancelled before it began; nothing was done\n";

int cancelledBeforeItBegan() {
  std::fputs(kCancelledBeforeItBegan, stderr);
  return exitstatus::kFailed;
}

// At the end of a run, however it ends in order: its own lock and work
// folder in the temporary root go with it, unless an operation's journal
// still needs what the folder holds (a later start puts that right).
struct LeaveTemporaryRoot {
  ~LeaveTemporaryRoot() {
    platform::TemporaryRoot::leave(CZorbOperationJournal::WorkFoldersInUse());
  }
};

void revealWindow() {
  if (shell::window && shell::window->isCollapsed()) shell::window->collapse(false);
}

// Everything the running program holds, torn down in order at its end.
struct Running {
  std::unique_ptr<IEngine> engine;
  std::unique_ptr<tamb::InterfaceResource> mainResource;
  std::unique_ptr<tamb::InterfaceResource> menuResource;
  std::unique_ptr<tamb::Window> window;
  std::unique_ptr<AppControllerSimple> controller;
  platform::AppleEventListener listener;

  ~Running() {
    listener.stop();
    theInstance().release();
    g_appController = nullptr;
    MovieConnection::setPlayer(nullptr);
    shell::window = nullptr;
    shell::player = nullptr;
    CTAMBFrontController::m_manager = nullptr;
  }
};

}  // namespace

std::string PlexarApp::forwardedCommandLine(const std::vector<std::string>& arguments,
                                            const std::string& currentFolder) {
  return argumentLines(arguments) + "\n-CurrDir=" + quoted(currentFolder);
}

std::string PlexarApp::startupCommandLine(const std::vector<std::string>& arguments,
                                          const std::string& launchOptions, bool& fromArguments) {
  if (!launchOptions.empty()) {
    fromArguments = false;
    return launchOptions;
  }
  fromArguments = !arguments.empty();
  return argumentLines(arguments);
}

std::string PlexarApp::resourcesFolder(const std::string& appPath) {
  std::string folder = appPath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return "Resources";
  return folder.substr(0, slash) + "/Resources";
}

platform::AppleEvent PlexarApp::openEventFor(const platform::SingleInstance::Message& message) {
  platform::AppleEvent event;
  event.eventClass = platform::kCoreEventClass;
  event.eventId = platform::kAEOpenDocuments;
  if (message.kind == platform::SingleInstance::Kind::kForward) {
    event.put(AppControllerSimple::kForwardedLineKeyword, {platform::typeText, message.text});
  } else {
    std::vector<platform::AEDesc> items;
    for (const std::string& path : message.paths) items.push_back({platform::typeAlias, path});
    event.put(platform::keyDirectObject, {platform::typeAEList, platform::encodeList(items)});
  }
  return event;
}

bool PlexarApp::finishWorker(uint32_t boundMs) {
  CommandExecutor_Impl* worker = shell::worker();
  if (!worker) return true;
  worker->stop();
  // A command waiting for a host to quit or start answers "cancelled"
  // rather than outliving the program.
  if (IEngine* engine = CTAMBFrontController::m_manager) engine->CancelWaits();
  platform::Clock& clock = platform::currentClock();
  const uint64_t deadline = clock.nowMs() + boundMs;
  auto left = [&] {
    const uint64_t now = clock.nowMs();
    return static_cast<uint32_t>(now < deadline ? deadline - now : 0);
  };
  tamb::MainLoop& loop = MovieConnection::mainLoop();
  if (!loop.runUntil([worker] { return worker->hasEnded(); }, left())) return false;
  if (!worker->waitForEnd(left())) return false;
  // What the worker posted last (its command's reply) still reaches the
  // movie.
  (void)loop.runUntil([&loop] { return loop.pendingCount() == 0; }, left());
  return true;
}

void PlexarApp::setWorkerStopBoundMs(uint32_t boundMs) {
  g_workerStopBoundMs = boundMs;
}

bool checkPlexarIsRunning() {
  bool first = false;
  const int32_t status = theInstance().claim(first);
  if (status != platform::noErr) {
    Log(Logger::kError, "The single-instance lock can't be had: " + std::to_string(status) + " ",
        __LINE__);
    return false;
  }
  return !first;
}

int32_t launchPlexar(const char16_t* text, int& status) {
  if (!text) return platform::paramErr;
  platform::SingleInstance::Message message;
  message.kind = platform::SingleInstance::Kind::kForward;
  message.text = platform::utf16ToUtf8Lossy(std::u16string_view(text));
  platform::SingleInstance& instance = theInstance();
  // Ctrl-C withdraws the line, or cancels it once it runs; a second one
  // leaves at once (the running program goes on with it).
  const int32_t installed = platform::TerminationSignals::install([&instance](int) {
    g_signalled = true;
    std::fputs(
        "Plexar: cancelling the command in the running Plexar (press Ctrl-C again to stop "
        "waiting for it)\n",
        stderr);
    instance.cancelSent();
  });
  // The program's own handling gives way to the one above; it comes back
  // when the line has gone (or this process runs it itself).
  struct Restore {
    int32_t installed;
    ~Restore() {
      if (installed == platform::noErr) (void)takeTerminationSignals();
    }
  } restore{installed};
  // A signal before it: nothing is handed over.
  if (g_signalled) {
    status = cancelledBeforeItBegan();
    return platform::noErr;
  }
  // A running one still starting (or ending) takes lines a while later.
  instance.setWaitNotice(PlexarApp::kForwardNoticeMs, [] {
    static bool told = false;
    if (std::exchange(told, true)) return;
    std::fputs(
        "Plexar: another Plexar holds the lock but has not taken this command yet (it is "
        "starting or ending); waiting for it (Ctrl-C withdraws the command)\n",
        stderr);
  });
  bool behind = false;
  int32_t rc = instance.send(message, PlexarApp::kForwardTimeoutMs, &behind);
  if (rc == platform::userCanceledErr) {
    std::fputs(
        "Plexar: the command was withdrawn before the running Plexar took it; it did not run\n",
        stderr);
    status = exitstatus::kFailed;
    return platform::noErr;  // said, and no status will come for it
  }
  if (rc == platform::noErr && behind)
    std::fputs(
        "Plexar: another Plexar command runs; this one waits its turn (Ctrl-C withdraws it)\n",
        stderr);
  if (rc == platform::noErr) {
    rc = instance.waitForStatus(status);
    if (rc == platform::connectionInvalid) {
      std::fputs(
          "Plexar: the running Plexar ended before it finished the command; it may have run in "
          "part or not at all (Plexar list shows what is installed)\n",
          stderr);
      status = exitstatus::kFailed;
      rc = platform::noErr;  // said: nothing more to try
    }
  }
  // Not taken, or given back unrun, after Ctrl-C: this process does not run
  // it either.
  if (rc != platform::noErr && signalCame()) {
    std::fputs(
        "Plexar: the command was withdrawn before the running Plexar took it; it did not run\n",
        stderr);
    status = exitstatus::kFailed;
    rc = platform::noErr;
  }
  return rc;
}

void PlexarApp::setLocalAnswer(LocalAnswer answer) {
  localAnswer() = std::move(answer);
}

static void recoverInterruptedOperations() {
  (void)CZorbOperationJournal::RecoverInterrupted(
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
}

namespace {

// Lines of later processes are taken from now on; they wait in the main
// loop until the movie is ready, so a long start-up fails none of them.
// Before any command: what a process that died left half done is undone
// (the temporary root is swept only after this).
void takeLaterLinesAndRecover() {
  if (theInstance().holdsLock()) {
    const int32_t status = theInstance().listen(&deliverInstanceMessage);
    if (status != platform::noErr)
      Log(Logger::kError, "Forwarded command lines can't be taken: " + std::to_string(status),
          __LINE__);
  }
  // Before any command: what a process that died left half done is undone
  // (the temporary root is swept only after this).
  recoverInterruptedOperations();
  // From here on a later start's sweep leaves this process's files alone.
  if (platform::TemporaryRoot::holdProcessLock() != platform::noErr)
    Log(Logger::kError, "The temporary root's process lock can't be had", __LINE__);
}

void openLog() {
  removeStaleLog();
  if (Logger* logger = Logger::getInstance()) {
    logger->setOn(Logger::kDebug, true);
    logger->setOn(Logger::kError, true);
    logger->setOn(Logger::kFatal, true);
  }
}

// The interface's resources, with the menu bar; the status the start-up
// ends with when one can't be had.
std::optional<int> openResources(Running& running, const std::string& resources) {
  if (tamb::InterfaceResource::open(resources, "TAMBMain", running.mainResource) != 0) {
    return startupFails(Logger::kFatal, "can not get the main bundle resource, exit", __LINE__);
  }
  if (tamb::InterfaceResource::open(resources, "menubar", running.menuResource) != 0) {
    return startupFails(Logger::kFatal, "can not get the menubar resource, exit", __LINE__);
  }
  if (running.menuResource->setMenuBar("MenuBar") != 0)
    Log(Logger::kError, "the menubar resource holds no MenuBar", __LINE__);
  return std::nullopt;
}

// The termination signals, taken for the run; given back when the run
// ends before its last step.
struct SignalHandling {
  bool taken = takeTerminationSignals() == platform::noErr;
  bool final = false;
  ~SignalHandling() {
    if (taken && !final) platform::TerminationSignals::uninstall();
  }
};

// The run, temporary and journal folders are the user's alone, or the
// program does not start: the status it ends with; nothing when they are.
std::optional<int> refuseFoldersNotTheUsers() {
  // The sockets and locks that let the user's processes meet lie in the
  // user's run folder; one that is not the user's alone could let another
  // user in, so the program does not start.
  if (std::string run, why; platform::findRunFolder(true, run, &why) != platform::noErr)
    return startupFails(Logger::kFatal,
                        "Plexar can't start: the run folder " +
                            platform::PlatformConfig::current().runFolder() + " " + why,
                        __LINE__);

  // Everything the program keeps for a while lies in a folder of this user
  // alone; without one it does not start.
  std::string temporary;
  if (const int32_t status =
          platform::findSpecialFolder(platform::SpecialFolder::TemporaryItems, true, temporary);
      status != platform::noErr) {
    const std::string folder = platform::PlatformConfig::current().tempRootFolder();
    std::string why;
    if (platform::folderTrouble(folder, &why) == platform::FolderTrouble::kNone)
      why = "can't be made or used (status " + std::to_string(status) + ")";
    return startupFails(
        Logger::kFatal,
        "Plexar can't start: no private temporary folder can be had: " + folder + " " + why,
        __LINE__);
  }

  // The journals tell a later start what to undo: in a folder another
  // user could write or swap, they could name what that user chose.
  if (std::string why; platform::sharedFolderTrouble(CZorbOperationJournal::Folder(), &why) !=
                       platform::FolderTrouble::kNone)
    return startupFails(
        Logger::kFatal,
        "Plexar can't start: the journal folder " + CZorbOperationJournal::Folder() + " " + why,
        __LINE__);
  return std::nullopt;
}

// The main window, its handlers and the player view the movie plays in;
// the status the start-up ends with when one can't be had.
std::optional<int> openWindowAndPlayer(Running& running, tamb::MainLoop& loop, tamb::View*& view) {
  if (running.mainResource->createWindow("MainWindow", loop, running.window) != 0) {
    return startupFails(Logger::kFatal,
                        "can not create the MainWindow of the main bundle resource, exit",
                        __LINE__);
  }
  tamb::Window& window = *running.window;
  tamb::applicationTarget().installEventHandler(
      {{tamb::kEventClassCommand, tamb::kEventCommandProcess}}, GetMyAppEventHandlerUPP());
  window.installEventHandler({{tamb::kEventClassWindow, tamb::kEventWindowDispose},
                              {tamb::kEventClassWindow, tamb::kEventWindowClose},
                              {tamb::kEventClassMouse, tamb::kEventMouseDown},
                              {tamb::kEventClassMouse, tamb::kEventMouseUp},
                              {tamb::kEventClassMouse, tamb::kEventMouseDragged}},
                             &QmvPlayerNibWindowEventHandler);
  view = window.findView(kPlayerSignature, kPlayerId);
  if (!view) {
    return startupFails(Logger::kFatal, "can not find the player view of the MainWindow, exit",
                        __LINE__);
  }
  view->installEventHandler({{tamb::kEventClassPlayer, tamb::kEventPlayerResized},
                             {tamb::kEventClassPlayer, tamb::kEventPlayerExternalCall},
                             {tamb::kEventClassControl, tamb::kEventControlHitTest}},
                            &WindowedQmvPlayerEventHandler);
  view->player().setExternalCallHandler([view](const std::string& text) {
    tamb::Event event = tamb::Event::of(tamb::kEventClassPlayer, tamb::kEventPlayerExternalCall);
    event.requestText = text;
    view->sendEvent(event);
  });
  shell::window = &window;
  shell::player = view;
  MovieConnection::setPlayer(&view->player());

  return std::nullopt;
}

// Loads the movie into the hidden window and starts taking the system's
// events; the status the start-up ends with when the movie can't be had.
std::optional<int> loadMovie(Running& running, tamb::View& view, const std::string& resources) {
  const std::string moviePath = resources + "/Plexo.qmv";
  Log(Logger::kDebug, moviePath, __LINE__);
  if (const int32_t status = TAMBLumenPlayerLoadMovie(&view.player(), moviePath, kLoadMovieFlags);
      status != 0) {
    return startupFails(Logger::kError, "Load movie error : " + std::to_string(status) + " ",
                        __LINE__);
  }

  // No title bar of the platform's: the window handler drags and resizes
  // it over the strip the movie declares. The movie shows it.
  tamb::Window& window = *running.window;
  window.changeAttributes(kWindowAttributesSet, kWindowAttributesCleared);
  window.setViewVisible(view, false);
  window.hide();

  running.controller = std::make_unique<AppControllerSimple>();
  running.controller->setRevealWindow(&revealWindow);
  g_appController = running.controller.get();
  if (const int32_t status = running.controller->appFinishLaunching(running.listener);
      status != platform::noErr)
    Log(Logger::kError, "Apple events can't be taken: " + std::to_string(status), __LINE__);
  return std::nullopt;
}

// After the main loop: the worker ends, then the window and the player;
// the status the run ends with.
int endRun(tamb::Window& window, SignalHandling& signalHandling) {
  // The running command finishes or rolls back while the movie still
  // answers; one that does not end in time is left behind with the process.
  if (!PlexarApp::finishWorker(g_workerStopBoundMs)) {
    // A command-line run learns why its command has no result.
    const char* text = "The worker did not stop in time, exiting";
    Log(Logger::kFatal, text, __LINE__);
    std::fprintf(stderr, "%s\n", text);
    Logger::finalize();
    std::fflush(nullptr);
    platform::exitNow(shell::exitCommandFromBrio ? shell::exitCodeAtEnd() : g_exitCode.load());
  }
  if (shell::exitCommandFromBrio) g_exitCode = shell::exitCodeAtEnd();
  window.dispose();
  TAMBTerminate();
  // All that is left is to end with the status already told: a signal now
  // must not turn a finished operation's 0 into a kill, not even while the
  // handling is taken down.
  platform::TerminationSignals::ignoreFromNowOn();
  signalHandling.final = true;
  return g_exitCode;
}

}  // namespace

int PlexarApp::main(int argc, const char* const* argv) {
  // Before anything opens a descriptor: one that took the number of a
  // closed standard stream would be read or written as that stream.
  platform::StandardStreams::openMissing();
  (void)VeskoCrashReporterInitialize(nullptr, 0);  // its result tells nothing

  // The application folder comes first: the bundle's settings say where
  // the per-user lock of the single instance lies.
  if (!InitAppPath())
    return startupFails(Logger::kFatal, "get current directory with realpath error, exiting...",
                        __LINE__);
  platform::PlatformConfig::setResourcesFolder(resourcesFolder(gAppPath));
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  // What needs no running program is answered here, whoever runs.
  if (int status = 0; localAnswer() && localAnswer()(arguments, status)) return status;

  // Every other command may install or scan thousands of files: a heap that
  // grows once, on large pages, spares a page fault every few allocations.
  (void)platform::reserveHeap(platform::kCommandHeapReserve);

  // From here on a signal ends the run in order, whatever the disposition
  // the process was started with; before the movie runs, the start-up
  // stops at its next step with nothing done.
  g_signalled = false;
  g_loopTakesSignal = false;
  g_disposePosted = false;
  SignalHandling signalHandling;
  if (!signalHandling.taken) Log(Logger::kError, "Termination signals can't be taken", __LINE__);

  if (const std::optional<int> refused = refuseFoldersNotTheUsers()) return *refused;

  if (signalCame()) return cancelledBeforeItBegan();
  if (checkPlexarIsRunning()) {
    // The log belongs to the running instance; opening it here would empty
    // it.
    Logger::installSetUp([]() -> Logger* { return nullptr; });
    if (int status = 0; forwardToRunningInstance(arguments, status)) return status;
    Logger::installSetUp(&Logger::setUpFromMarker);
  }
  // Gone after everything the run holds.
  const LeaveTemporaryRoot leaveTemporaryRoot;
  Running running;
  takeLaterLinesAndRecover();
  if (signalCame()) return cancelledBeforeItBegan();

  openLog();

  const std::string launchOptions = initMessaging();

  const TAMBInitParams params{1, 0};
  if (const int32_t status = TAMBInitialize(&params); status != 0) {
    return startupFails(Logger::kError, "TAMBInitialize error : " + std::to_string(status) + " ",
                        __LINE__);
  }
  Log(Logger::kDebug, "TAMB initialization succeed", __LINE__);
  Log(Logger::kDebug, "the programe argc is " + std::to_string(argc), __LINE__);

  saveStartupCommandLine(arguments, launchOptions);

  const std::string resources = resourcesFolder(gAppPath);
  if (const std::optional<int> failed = openResources(running, resources)) return *failed;

  g_XMLParser = new CGetXMLProxy_Impl;
  CZorbGetXMLProxy::SetInstance(g_XMLParser);
  // The engine is the start-up's own: it is destroyed once the worker has
  // ended, before the process exits.
  running.engine = AppServices::makeEngine();
  CTAMBFrontController::m_manager = running.engine.get();

  tamb::MainLoop& loop = MovieConnection::mainLoop();
  tamb::View* view = nullptr;
  if (const std::optional<int> failed = openWindowAndPlayer(running, loop, view)) return *failed;
  tamb::Window& window = *running.window;
  TAMBLumenPlayerChangeAttributes(&view->player(), kPlayerAttributes, 0);
  // The last moment at which the start-up itself can stop: the movie starts
  // the worker.
  if (signalCame()) return cancelledBeforeItBegan();
  if (const std::optional<int> failed = loadMovie(running, *view, resources)) return *failed;

  // The first signal cancels what runs (it rolls back unless it has
  // committed) and ends the program in order through the movie; a second
  // one ends it at once. One that came since the movie was loaded is told
  // it now.
  g_loopTakesSignal = true;
  if (signalCame()) tellTheLoopOnce();

  loop.run();

  return endRun(window, signalHandling);
}

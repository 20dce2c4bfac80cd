/*
 * Handles the borderless player window's events and the movie's external calls on the main thread.
 * Window-level calls (preferences, draggable area, exit, window operations) are served here, and
 * any other call goes to the front controller. The command worker starts on the movie's ready
 * call. Dragging and resizing are done by hand from mouse events, anchored at the press. State is
 * shared through the shell namespace: the window and player, the title bar and its excluded areas,
 * the drag and resize anchors, and the rectangles saved before zoom or collapse.
 */
#include "app/WindowEventHandlers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "app/CBrioCommand.h"
#include "app/CRequestIdManager.h"
#include "app/CTAMBFrontController.h"
#include "app/CommandExecutor_Impl.h"
#include "app/LumenExternalInterface.h"
#include "app/MovieConnection.h"
#include "foundation/AppGlobals.h"
#include "foundation/ExitStatus.h"
#include "foundation/Logger.h"
#include "platform/os/FourCharCode.h"
#include "platform/tamb/MainLoop.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"
#include "support/string_t.h"

namespace lei = vesko::tamb_canvas::lumen_external_interface;

namespace shell {

// Every helper checks it for null, so calls that arrive without a window change nothing.
tamb::Window* window = nullptr;
tamb::View* player = nullptr;
// How far below the content's top a press may start a drag; 0 until the movie's draggable-area
// call.
int32_t titleBarHeight = 0;
// Areas of the title bar where no drag starts, measured from the content's top and right edge;
// each call appends, and only resetForTest clears them.
std::vector<ExcludeRect> excludeAreaList;
// Drag anchors: the mouse and the content rectangle at the press, so each move is computed from
// the press, not the previous move.
bool startDraging = false;
int32_t startDragMouseX = 0;
int32_t startDragMouseY = 0;
tamb::Rect startDragWinRect;
bool startResizing = false;
int32_t startMouseX = 0;
int32_t startMouseY = 0;
// The content size at the last press or the size the movie last set; a resize adds the mouse's
// offset to it.
int32_t currWidth = 0;
int32_t currHeight = 0;
// The last size a resize applied, so an unchanged size is not set again.
int32_t prevCurrDisplayWidth = 0;
int32_t prevCurrDisplayHeight = 0;
// The content rectangle before a zoom out; zoom in gives it back, and it is reported while in
// standard state.
tamb::Rect currWindowRect;
// The content rectangle before a collapse, reported while collapsed.
tamb::Rect priorWindowCollapsedRect;
// Set by the movie's exit request or a failed start-up; a window disposal then needs no
// hand-shake.
bool exitCommandFromBrio = false;

}  // namespace shell

namespace {

// The process command answered by asking the movie for its about dialog.
constexpr uint32_t kAboutCommand = platform::fourCC("abou");
constexpr int32_t kHandled = 0;
// The resize corner: this many pixels from the right and bottom edges.
constexpr int kResizeCorner = 19;

// Allocated once and never freed, so it is still there while the process's statics are destroyed.
shell::WorkerFactory& workerFactory() {
  static shell::WorkerFactory* factory = new shell::WorkerFactory;
  return *factory;
}

// The worker lives from the movie's readiness to the end of the process.
std::unique_ptr<CommandExecutor_Impl>& theWorker() {
  // The holder is never freed either; only resetForTest resets the worker in it.
  static auto* worker = new std::unique_ptr<CommandExecutor_Impl>;
  return *worker;
}

// The code the exit request or a failed start-up recorded; exitCodeAtEnd falls back to it.
int32_t g_requestedExitCode = 0;

using logging::Log;

// Coordinates of a screen rectangle are 16 bits; larger values stop at
// the edge rather than wrap to the other side.
int16_t toShort(int64_t value) {
  // For example 40000 becomes 32767 and -40000 becomes -32768.
  return static_cast<int16_t>(std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// A mouse coordinate cut to an integer; what no screen has stops at the
// edge of the 16-bit range.
int mouseCoordinate(float value) {
  // A NaN cast to int is undefined, so it reads as 0; 1e9 becomes 32767.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -32768.0f, 32767.0f));
}

// The decoded texts of a request's string arguments; other values are
// left out, as the front controller does.
std::vector<std::string> argumentTexts(const lei::request_t& request) {
  const MessageEscapeCodec& codec = CTAMBFrontController::getInstance()->codec();
  std::vector<std::string> out;
  for (const vesko::any_regular_t& arg : request.arguments_m) {
    // Skipped values move later strings forward, so the frame's id is the first string argument.
    if (arg.type_info() != vesko::type_info<vesko::string_t>()) continue;
    out.push_back(codec.decode(std::string(arg.cast<vesko::string_t>())));
  }
  return out;
}

void reply(const std::string& id, const std::vector<std::string>& fields) {
  CTAMBFrontController::getInstance()->sendCallbackMessage(tamb::call::kBrioCallBack,
                                                           makeArguments(id, fields));
}

tamb::Rect contentBounds() {
  tamb::Rect r;
  if (shell::window) (void)shell::window->getContentBounds(r);  // a disposed window reads zero
  return r;
}

void setBounds(const tamb::Rect& r) {
  if (shell::window) shell::window->setContentBounds(r);
}

void focusPlayer() {
  if (!shell::window) return;
  shell::window->setUserFocus();
  shell::window->setKeyboardFocus(shell::player);
}

// Posted to the main loop when the worker ends: only a worker whose initialization failed ends the
// program here.
void onWorkerEnded() {
  CommandExecutor_Impl* worker = shell::worker();
  if (worker && worker->initFailed()) shell::failStartup("TAMB Controller initialized failed");
}

// "brioCallBackReady": the worker starts, once.
void startWorker() {
  // A second ready call is logged and ignored, so one worker runs until resetForTest.
  if (theWorker()) {
    Log(Logger::kError, "brioCallBackReady again: the worker runs already", __LINE__);
    return;
  }
  Log(Logger::kDebug, "Brio is ready for waiting the invocation from C++ side", __LINE__);
  const shell::WorkerFactory& factory = workerFactory();
  // A test may set a factory; an empty one gives the default executor.
  std::unique_ptr<CommandExecutor_Impl> worker =
      factory ? factory() : std::make_unique<CommandExecutor_Impl>();
  // The main thread learns of the worker's end; a failed start-up ends
  // the program instead of leaving it waiting for ever.
  worker->setEndedHandler([] { MovieConnection::mainLoop().post(&onWorkerEnded); });
  theWorker() = std::move(worker);
  // The front controller reaches the worker through this pointer, which stays valid until
  // resetForTest clears both.
  CTAMBFrontController::m_CommandExecutor = theWorker().get();
  // A worker that cannot start quits every loop with the start-up failure status.
  if (!theWorker()->start()) shell::failStartup("The worker thread can't start");
}

// The call's id, then its fields.
struct Frame {
  std::string id;
  std::vector<std::string> fields;
};

// For example {"7","a","b"} gives id "7" and fields {"a","b"}; an empty list gives an empty id and
// no fields.
Frame frameOf(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  return {args.front(), std::vector<std::string>(args.begin() + 1, args.end())};
}

int32_t setWindowPreferences(const std::vector<std::string>& args) {
  const Frame frame = frameOf(args);
  const tamb::wire::WindowPreferencesCall call =
      tamb::wire::WindowPreferencesCall::read(frame.fields);
  // Still reported as handled, but no reply is sent.
  if (!call.wellFormed) {
    Log(Logger::kError, "externalSetWindowPreferences: the arguments not correct", __LINE__);
    return kHandled;
  }
  const int64_t left = call.left;
  const int64_t top = call.top;
  const int64_t width = call.width;
  const int64_t height = call.height;
  shell::currWidth = static_cast<int32_t>(width);
  shell::currHeight = static_cast<int32_t>(height);
  // The rectangle is top, left, bottom, right with the last pixel inclusive: left 100, top 50,
  // width 800, height 600 gives {50, 100, 649, 899}.
  tamb::Rect r{toShort(top), toShort(left), toShort(top + height - 1), toShort(left + width - 1)};
  setBounds(r);
  if (shell::window && shell::player) shell::window->setViewVisible(*shell::player, true);
  // One pixel more makes the player lay itself out anew.
  r.right = toShort(int64_t{r.right} + 1);
  r.bottom = toShort(int64_t{r.bottom} + 1);
  setBounds(r);
  // The one-pixel-larger rectangle is saved, and zoom in later restores it.
  if (call.zoomed) {
    shell::currWindowRect = r;
    if (shell::window) shell::window->zoom(tamb::inZoomOut);
  }
  // In suppress mode the window stays hidden for the whole run.
  if (!g_isInSuppressMode && shell::window) shell::window->show();
  focusPlayer();
  reply(frame.id, tamb::wire::StatusReply{}.fields());
  return kHandled;
}

int32_t getWindowPreferences(const std::vector<std::string>& args) {
  const Frame frame = frameOf(args);
  // Only the id may be given; any other count is logged without a reply.
  if (args.size() != 1) {
    Log(Logger::kError, "externalGetWindowPreferences: the arguments not correct", __LINE__);
    return kHandled;
  }
  tamb::wire::WindowPreferencesReply answer;
  tamb::Rect current;
  // Without a window or readable bounds the answer carries kNothing and no size.
  if (!shell::window || !shell::window->getContentBounds(current)) {
    answer.status = tamb::reply::kNothing;
    reply(frame.id, answer.fields());
    return kHandled;
  }
  // While collapsed or zoomed the live bounds are not the window's own size, so the rectangle
  // saved before that change is reported.
  const tamb::Rect r = shell::window->isCollapsed()         ? shell::priorWindowCollapsedRect
                       : shell::window->isInStandardState() ? shell::currWindowRect
                                                            : current;
  answer.left = r.left;
  answer.top = r.top;
  // Right minus left: {50, 100, 650, 900} reports width 800 and height 600.
  answer.width = r.right - r.left;
  answer.height = r.bottom - r.top;
  reply(frame.id, answer.fields());
  return kHandled;
}

void sendDraggableArea(const std::vector<std::string>& args) {
  const tamb::wire::DraggableAreaCall call =
      tamb::wire::DraggableAreaCall::read(frameOf(args).fields);
  if (!call.wellFormed) {
    Log(Logger::kError, "externalSendDraggableArea, the arguments not correct", __LINE__);
    return;
  }
  // The height is replaced; the areas are appended to those already held.
  shell::titleBarHeight = call.titleBarHeight;
  for (const tamb::wire::DraggableAreaCall::Area& area : call.areas)
    shell::excludeAreaList.push_back({area.top, area.left, area.bottom, area.right});
  if (!call.complete)
    Log(Logger::kError, "externalSendDraggableArea: an incomplete last area is ignored", __LINE__);
}

void appExit(const std::vector<std::string>& args) {
  const tamb::wire::AppExitCall call = tamb::wire::AppExitCall::read(frameOf(args).fields);
  if (call.hasStatus) {
    // A code a command set earlier stays. A person's run ends with the
    // status of what it did, as a run without one does.
    int32_t unset = exitstatus::kDone;
    // Writes call.status only while g_exitCode still holds kDone; otherwise the compare fails and
    // nothing changes.
    g_exitCode.compare_exchange_strong(unset, call.status);
  } else if (!g_isInSuppressMode) {
    g_exitCode = exitstatus::kDone;
  } else {
    Log(Logger::kError, "externalAppExit without its exit code", __LINE__);
  }
  // Kept apart from g_exitCode, which commands may still change before the end.
  g_requestedExitCode = g_exitCode;
  shell::exitCommandFromBrio = true;
  // The worker stops at its next safe point: no command starts any more,
  // and every wait for the movie ends with the cancelled answer. The
  // start-up waits for its end with the loop still running.
  if (CommandExecutor_Impl* worker = shell::worker()) worker->stop();
  // Also the loop of a dispose hand-shake and the one it runs in.
  MovieConnection::mainLoop().quitAll();
}

// "0" collapses and "1" zooms out, each saving the bounds first; "2" zooms in and restores the
// saved rectangle; other operations do nothing.
void windowOperate(const std::vector<std::string>& args) {
  const tamb::wire::WindowOperateCall call =
      tamb::wire::WindowOperateCall::read(frameOf(args).fields);
  if (!call.wellFormed) {
    Log(Logger::kError, "externalAppWindowOperate without its operation", __LINE__);
    return;
  }
  if (!shell::window) return;
  const std::string& operation = call.operation;
  if (operation == "0") {
    shell::priorWindowCollapsedRect = contentBounds();
    shell::window->collapse(true);
  } else if (operation == "1") {
    shell::currWindowRect = contentBounds();
    shell::window->zoom(tamb::inZoomOut);
  } else if (operation == "2") {
    shell::window->zoom(tamb::inZoomIn);
    tamb::Rect r = shell::currWindowRect;
    // As in setWindowPreferences, one pixel more and then the exact rectangle makes the player lay
    // itself out anew.
    r.right = toShort(int64_t{r.right} + 1);
    r.bottom = toShort(int64_t{r.bottom} + 1);
    setBounds(r);
    setBounds(shell::currWindowRect);
  }
}

int32_t externalCall(const std::string& text) {
  lei::request_t request = lei::read_request(text.c_str(), static_cast<unsigned>(text.size()));
  const std::string name = request.name_m.c_str();
  // The ready call starts the worker and is still reported as not handled.
  if (name == tamb::call::kBrioCallBackReady) {
    startWorker();
    return tamb::eventNotHandledErr;
  }
  if (name == tamb::call::kSetWindowPreferences)
    return setWindowPreferences(argumentTexts(request));
  if (name == tamb::call::kRequestToRestoreFocus) {
    focusPlayer();
    return kHandled;
  }
  if (name == tamb::call::kGetWindowPreferences)
    return getWindowPreferences(argumentTexts(request));
  if (name == tamb::call::kSendDraggableArea) {
    sendDraggableArea(argumentTexts(request));
    return tamb::eventNotHandledErr;
  }
  if (name == tamb::call::kAppExit) {
    appExit(argumentTexts(request));
    return tamb::eventNotHandledErr;
  }
  if (name == tamb::call::kAppWindowOperate) {
    windowOperate(argumentTexts(request));
    return tamb::eventNotHandledErr;
  }
  // Any other name goes to the front controller's dispatch with the request as read.
  Log(Logger::kDebug, "Brio send invocation to C++ side", __LINE__);
  CTAMBFrontController::getInstance()->dispatchInvocation(request);
  return tamb::eventNotHandledErr;
}

int32_t mouseDown(const tamb::Event& event) {
  const int x = mouseCoordinate(event.mouseX);
  const int y = mouseCoordinate(event.mouseY);
  // Only button 1 starts a drag, a resize or a collapse.
  if (event.button != 1) return tamb::eventNotHandledErr;
  // Cleared at every press, so a lost mouse-up cannot leave a drag or resize running.
  shell::startDraging = false;
  shell::startResizing = false;
  const tamb::Rect r = contentBounds();
  if (isAcceptDrag(x, y)) {
    // A double click in the drag area collapses the window and returns eventInternalErr.
    if (event.clickCount == 2) {
      if (shell::window) shell::window->collapse(true);
      return tamb::eventInternalErr;
    }
    shell::startDraging = true;
    shell::startDragMouseX = x;
    shell::startDragMouseY = y;
    shell::startDragWinRect = r;
    return tamb::eventNotHandledErr;
  }
  // A double click anywhere else in the window is swallowed.
  if (event.clickCount == 2) return tamb::eventInternalErr;
  // Taken at every press, since a resize adds the mouse's offset to it.
  shell::currWidth = r.right - r.left;
  shell::currHeight = r.bottom - r.top;
  if (isAcceptResize(x, y)) {
    shell::startResizing = true;
    shell::startMouseX = x;
    shell::startMouseY = y;
  }
  return tamb::eventNotHandledErr;
}

int32_t mouseDragged(const tamb::Event& event) {
  const int x = mouseCoordinate(event.mouseX);
  const int y = mouseCoordinate(event.mouseY);
  if (shell::startDraging) {
    if (x == shell::startDragMouseX && y == shell::startDragMouseY) return tamb::eventNotHandledErr;
    const tamb::Rect& from = shell::startDragWinRect;
    // A press at x 200 with the content left at 100, then the mouse at 230, moves the left edge to
    // 130.
    const int dx = x - shell::startDragMouseX;
    const int dy = y - shell::startDragMouseY;
    // Moved in 16 bits, as the platform's rectangles are.
    tamb::Rect r{static_cast<int16_t>(from.top + dy), static_cast<int16_t>(from.left + dx),
                 static_cast<int16_t>(from.bottom + dy), static_cast<int16_t>(from.right + dx)};
    setBounds(r);
    // The content's top edge never goes above the menu bar's reach.
    if (r.top <= shell::kHighestTop) {
      r.top = shell::kHighestTop;
      r.bottom = static_cast<int16_t>(from.bottom + shell::kHighestTop - from.top);
      setBounds(r);
    }
  }
  if (shell::startResizing && (x != shell::startMouseX || y != shell::startMouseY)) {
    // A start width of 800 and a move of +50 gives 850; a result below kMinimumWidth or
    // kMinimumHeight is held at that minimum.
    int32_t width = shell::currWidth + (x - shell::startMouseX);
    int32_t height = shell::currHeight + (y - shell::startMouseY);
    if (width < shell::kMinimumWidth) width = shell::kMinimumWidth;
    if (height < shell::kMinimumHeight) height = shell::kMinimumHeight;
    if (width != shell::prevCurrDisplayWidth || height != shell::prevCurrDisplayHeight) {
      shell::prevCurrDisplayWidth = width;
      shell::prevCurrDisplayHeight = height;
      tamb::Rect r = contentBounds();
      // Right is left plus width, with no inclusive pixel, matching how getWindowPreferences
      // measures the size.
      r.right = toShort(int64_t{r.left} + width);
      r.bottom = toShort(int64_t{r.top} + height);
      setBounds(r);
    }
  }
  return tamb::eventNotHandledErr;
}

// The disposal of the window before the movie asked to exit: the movie
// is told and keeps running in a nested loop until its exit request.
void disposeHandShake() {
  // After an exit request or a failed start-up the window just goes.
  if (shell::exitCommandFromBrio) return;
  std::string id;
  CRequestIdManager::getInstance()->getRequestIdToBrio(id);
  CTAMBFrontController::getInstance()->sendCallbackMessage(tamb::call::kBrioPostExit,
                                                           makeArguments({id}));
  // The nested loop ends when appExit quits every loop.
  MovieConnection::mainLoop().run();
}

}  // namespace

namespace shell {

// Only a worker started after this uses the factory.
void setWorkerFactory(WorkerFactory factory) {
  workerFactory() = std::move(factory);
}

CommandExecutor_Impl* worker() {
  return theWorker().get();
}

int32_t requestedExitCode() {
  return g_requestedExitCode;
}

// In suppress mode a code other than kDone that a command reported wins, for example 3; otherwise
// the code recorded at the exit request is used.
int32_t exitCodeAtEnd() {
  const int32_t reported = g_exitCode;
  return g_isInSuppressMode && reported != exitstatus::kDone ? reported : g_requestedExitCode;
}

// Logs the reason, writes it to standard error, sets both codes to the failure status and marks
// the exit, so a disposal skips the hand-shake; then quits every loop.
void failStartup(const char* reason) {
  const std::string text = std::string("Plexar can't start: ") + reason + ", exiting...";
  Log(Logger::kFatal, text, __LINE__);
  std::fputs(text.c_str(), stderr);
  std::fputs("\n", stderr);
  g_exitCode = exitstatus::kStartupFailed;
  g_requestedExitCode = exitstatus::kStartupFailed;
  exitCommandFromBrio = true;
  MovieConnection::mainLoop().quitAll();
}

void resetForTest() {
  // The worker is stopped and waited for without bound before it is freed, so no thread outlives
  // the reset.
  if (theWorker()) {
    theWorker()->stop();
    (void)theWorker()->waitForEnd(std::numeric_limits<uint32_t>::max());
    theWorker().reset();
  }
  CTAMBFrontController::m_CommandExecutor = nullptr;
  workerFactory() = nullptr;
  window = nullptr;
  player = nullptr;
  titleBarHeight = 0;
  excludeAreaList.clear();
  startDraging = false;
  startDragMouseX = startDragMouseY = 0;
  startDragWinRect = {};
  startResizing = false;
  startMouseX = startMouseY = 0;
  currWidth = currHeight = 0;
  prevCurrDisplayWidth = prevCurrDisplayHeight = 0;
  currWindowRect = {};
  priorWindowCollapsedRect = {};
  exitCommandFromBrio = false;
  g_requestedExitCode = 0;
}

}  // namespace shell

// dy is the distance below the content's top and dx the distance from its right edge; an area
// excludes a press when dy lies strictly between its top and bottom and dx strictly between its
// right and left. With the right edge at 900 and an area with left 120 and right 80, a press at x
// 800 (dx 100) is excluded.
bool isAcceptDrag(int x, int y) {
  const tamb::Rect r = contentBounds();
  const int dy = y - r.top;
  if (dy > shell::titleBarHeight) return false;
  const int dx = r.right - x;
  for (const ExcludeRect& area : shell::excludeAreaList)
    if (area.top < dy && dy < area.bottom && area.right < dx && dx < area.left) return false;
  return true;
}

bool isAcceptResize(int x, int y) {
  const tamb::Rect r = contentBounds();
  // With bottom 650 and right 900, a press at (885, 640) is 10 and 15 pixels from the edges,
  // inside the 19-pixel corner.
  return r.bottom - y <= kResizeCorner && r.right - x <= kResizeCorner;
}

int32_t MyAppEventHandler(tamb::Event& event) {
  // An event without a command id is logged as fatal and answered as parameter not found.
  if (!event.commandId) {
    Log(Logger::kFatal, "hanlde kEventClassCommand/kEventProcessCommand event failed", __LINE__);
    return tamb::eventParameterNotFoundErr;
  }
  if (*event.commandId != kAboutCommand) return tamb::eventNotHandledErr;
  // Before the movie is ready there is nobody to show it.
  if (!shell::worker()) return kHandled;
  // A new request id is sent with the about dialog call; a collapsed window is then expanded.
  std::string id;
  CRequestIdManager::getInstance()->getRequestIdToBrio(id);
  CTAMBFrontController::getInstance()->sendCallbackMessage(tamb::call::kBrioShowAboutDialog,
                                                           makeArguments({id}));
  if (shell::window && shell::window->isCollapsed()) shell::window->collapse(false);
  return kHandled;
}

tamb::EventTarget::Handler GetMyAppEventHandlerUPP() {
  // The same handler value is returned on every call.
  static const tamb::EventTarget::Handler handler = &MyAppEventHandler;
  return handler;
}

int32_t QmvPlayerNibWindowEventHandler(tamb::Event& event) {
  try {
    if (event.eventClass == tamb::kEventClassMouse) {
      switch (event.kind) {
        case tamb::kEventMouseDown:
          return mouseDown(event);
        case tamb::kEventMouseDragged:
          return mouseDragged(event);
        case tamb::kEventMouseUp:
          shell::startDraging = false;
          shell::startResizing = false;
          return tamb::eventNotHandledErr;
        default:
          return tamb::eventNotHandledErr;
      }
    }
    if (event.eventClass == tamb::kEventClassWindow) {
      if (event.kind == tamb::kEventWindowClose) {
        // A close only quits the main loop while the window is collapsed.
        if (shell::window && shell::window->isCollapsed()) MovieConnection::mainLoop().quit();
      } else if (event.kind == tamb::kEventWindowDispose) {
        disposeHandShake();
      }
    }
  } catch (...) {
    // Any exception is logged and the event is reported as not handled.
    Log(Logger::kFatal, "Window event handler failed, exit", __LINE__);
  }
  return tamb::eventNotHandledErr;
}

int32_t WindowedQmvPlayerEventHandler(tamb::Event& event) {
  try {
    if (event.eventClass == tamb::kEventClassPlayer) {
      // A resize of the player is taken; an external call's result is whatever externalCall
      // returns.
      if (event.kind == tamb::kEventPlayerResized) return kHandled;
      if (event.kind == tamb::kEventPlayerExternalCall) return externalCall(event.requestText);
    } else if (event.eventClass == tamb::kEventClassControl &&
               event.kind == tamb::kEventControlHitTest) {
      // The player is not hit while the window moves or changes size.
      if (shell::startDraging || shell::startResizing) return kHandled;
    }
  } catch (...) {
    // A request the movie wrote badly is dropped.
  }
  return tamb::eventNotHandledErr;
}

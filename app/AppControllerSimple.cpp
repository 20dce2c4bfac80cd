/*
 * Routes open-documents Apple events from any thread onto the main loop, then feeds the runtime
 * command-line parser from them. appFinishLaunching hands the listener a callback into
 * receiveAppleEvent, which filters the event and posts it. handleOpenEvent then runs on the main
 * loop and picks one of two paths: a command line forwarded in the 'prod' parameter, or
 * openDocuments, which sends each opened document's path as its own quoted line. Both paths end in
 * CRuntimeCLIParser::receive, and either may call the reveal callback first.
 */
#include "app/AppControllerSimple.h"

#include <string>
#include <vector>

#include "app/CRuntimeCLIParser.h"
#include "app/MovieConnection.h"
#include "foundation/CLIParser.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "platform/os/MacStatus.h"
#include "platform/tamb/MainLoop.h"

namespace {

using logging::Log;

// Text parameters may carry their terminating zero byte.
std::string untilZero(const std::string& bytes) {
  // find gives npos when there is no zero byte, and substr(0, npos) keeps the whole string;
  // "ab\0c" gives "ab".
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

int32_t AppControllerSimple::appFinishLaunching(platform::AppleEventListener& listener) {
  return listener.start(
      [this](const platform::AppleEvent& event) { return receiveAppleEvent(event); });
}

int32_t AppControllerSimple::receiveAppleEvent(const platform::AppleEvent& event) {
  // Only kCoreEventClass with kAEOpenDocuments is taken; anything else returns
  // errAEEventNotHandled without being posted.
  if (event.eventClass != platform::kCoreEventClass || event.eventId != platform::kAEOpenDocuments)
    return platform::errAEEventNotHandled;
  // The lambda captures the event by value, so the posted task keeps its own copy; it also
  // captures this, so the controller must outlive the task. handleOpenEvent runs later with
  // handOverId 0.
  MovieConnection::mainLoop().post([this, event] { handleOpenEvent(event); });
  return platform::noErr;
}

void AppControllerSimple::handleOpenEvent(const platform::AppleEvent& event, uint64_t handOverId) {
  const platform::AEDesc* forwarded = event.find(kForwardedLineKeyword);
  // A 'prod' parameter of another type skips this branch without the not-found log and is handled
  // as opened documents.
  if (forwarded && forwarded->type == platform::typeText) {
    reveal();
    const std::string text = untilZero(forwarded->bytes);
    Log(Logger::kDebug, "Receive event from the second instance", __LINE__);
    Log(Logger::kDebug, text, __LINE__);
    CString line;
    CZorbOS::ansiCharToCString(text.c_str(), line);
    // handOverId goes to the parser unchanged; the documents path below passes true without an id.
    CRuntimeCLIParser::getInstance()->receive(line, true, handOverId);
    return;
  }
  // A missing parameter is logged with errAEDescNotFound, yet the event still goes on to be
  // treated as opened documents.
  if (!forwarded)
    Log(Logger::kError, "AEGetParamPtr error : " + std::to_string(errAEDescNotFound) + " ",
        __LINE__);
  // The window is revealed only when bringing the process forward succeeds; on failure the status
  // is logged and the documents are opened anyway.
  const int32_t status = CZorbOS::BringProcessToFront(kPlexarCreator);
  if (status == platform::noErr)
    reveal();
  else
    Log(Logger::kError, "FindProcess error : " + std::to_string(status) + " ", __LINE__);
  Log(Logger::kDebug, "handled the event from Double click or Drap-Drop", __LINE__);
  openDocuments(event);
}

void AppControllerSimple::openDocuments(const platform::AppleEvent& event) {
  const platform::AEDesc* direct = event.find(platform::keyDirectObject);
  std::vector<platform::AEDesc> items;
  // A list is decoded into items, and a failed decode counts as a missing parameter. A single
  // alias becomes a one-element list, and any other type is rejected with errAECoercionFail.
  if (direct && direct->type == platform::typeAEList) {
    if (!platform::decodeList(direct->bytes, items)) direct = nullptr;
  } else if (direct && direct->type == platform::typeAlias) {
    items.push_back(*direct);  // one document, as a list of one
  } else {
    direct = nullptr;
  }
  if (!direct) {
    Log(Logger::kError, "AEGetParamDesc error : " + std::to_string(errAECoercionFail) + " ",
        __LINE__);
    return;
  }
  // n counts from 1 to match the 1-based numbering of Apple event list items in the log. An item
  // that is not a non-empty alias is logged and skipped, and the rest are still sent.
  for (size_t n = 1; n <= items.size(); ++n) {
    const platform::AEDesc& item = items[n - 1];
    if (item.type != platform::typeAlias || item.bytes.empty()) {
      Log(Logger::kError,
          "AEGetNthPtr error : " + std::to_string(errAECoercionFail) +
              " when N = " + std::to_string(n),
          __LINE__);
      continue;
    }
    Log(Logger::kDebug, "get full path of kxi or kxp", __LINE__);
    CString path;
    CZorbOS::ansiCharToCString(untilZero(item.bytes).c_str(), path);
    // Each document goes to the parser as its own quoted line, one receive call per alias.
    CRuntimeCLIParser::getInstance()->receive(CLIParser::quote(path), true);
  }
}

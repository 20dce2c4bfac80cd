/*
 * Connects the program to the messaging library and turns each incoming message body into a
 * command line for the movie. ensureInstance creates the single library instance with its handler
 * under a mutex; it reuses one that exists and gives null while the library has no context.
 * execute makes sure of the instance, then pumps queued traffic in both directions. The handler
 * passes each non-empty body to the runtime command-line parser.
 */
#include "app/CPumpArborTalkMessageCommand.h"

#include <mutex>
#include <string>

#include "app/CRuntimeCLIParser.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "messaging/ArborTalkContext.h"
#include "messaging/Message.h"
#include "messaging/Specifier.h"
#include "messaging/VtString.h"

Velt::ArborTalk* g_AKInstance = nullptr;

namespace {

using logging::Log;

std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

int myMsgHandler::handleMessage(int /*reason*/, Velt::ArborTalk::Message& message,
                                Velt::VtString* /*answer*/) {
  Log(Logger::kDebug, "handleMessage Success", __LINE__);
  const Velt::VtString& body = message.mBody;
  Log(Logger::kDebug, std::string(body.get() ? body.get() : "", static_cast<size_t>(body.length())),
      __LINE__);
  CString line;
  StringUtil::convertVTStringToCString(body, line);
  // An empty body is dropped before any attention request.
  if (line.GetLength() == 0) return 0;
  // Outside suppress mode, the program asks for the person's attention when it is in the
  // background.
  if (!g_isInSuppressMode) CZorbOS::callUserAttentionIfInBackground();
  // Kept for the movie, and handed over at once when it asked already.
  CRuntimeCLIParser::getInstance()->receive(line, false);
  return 0;
}

CPumpArborTalkMessageCommand::CPumpArborTalkMessageCommand() {
  (void)ensureInstance();
}

Velt::ArborTalk* CPumpArborTalkMessageCommand::ensureInstance() {
  std::lock_guard<std::mutex> lock(instanceMutex());
  // Only the start-up sets the library up; without it there is nothing to
  // attach to.
  if (Velt::ArborTalkContext::getCurrentContext() == nullptr) {
    g_AKInstance = nullptr;
    return nullptr;
  }
  // An instance that exists already is adopted into g_AKInstance instead of a second one being
  // made.
  if (Velt::ArborTalk* existing = Velt::ArborTalk::get()) {
    g_AKInstance = existing;
    return existing;
  }
  Log(Logger::kDebug,
      "PumpArborTalkMessageCommand::execute(), register arbor talk message handler.", __LINE__);
  const Velt::VtString shared = Velt::ArborTalk::getSharedAppName();
  // The library's shared app name is used when it has one; kSpecifier is the fallback.
  const Velt::ArborTalk::Specifier specifier(shared.length() > 0 ? shared.get() : kSpecifier, true);
  // The context takes the instance and deletes it when the library stops.
  g_AKInstance = new Velt::ArborTalk(specifier.get(), new myMsgHandler, true, nullptr);
  return g_AKInstance;
}

void CPumpArborTalkMessageCommand::execute() {
  Log(Logger::kDebug, "PumpArborTalkMessageCommand::execute()", __LINE__);
  (void)ensureInstance();
  (void)Velt::ArborTalk::pump(Velt::ArborTalk::kBoth, nullptr);
}

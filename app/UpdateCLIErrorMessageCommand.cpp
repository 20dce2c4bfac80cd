/*
 * Takes the movie's error text, turns "&apos;" back into an apostrophe, makes it the engine's last
 * error and, in suppress mode, writes it with a newline to standard error. The status reply is
 * sent in every case.
 */
#include "app/UpdateCLIErrorMessageCommand.h"

#include <cstdio>
#include <string>

#include "app/CTAMBFrontController.h"
#include "app/CommandText.h"
#include "app/IEngine.h"
#include "foundation/AppGlobals.h"
#include "foundation/Logger.h"
#include "platform/tamb/MovieWire.h"

bool UpdateCLIErrorMessageCommand::parseArguments() {
  m_message.Empty();
  const tamb::wire::ErrorTextCall call = tamb::wire::ErrorTextCall::read(argumentFields());
  // A malformed call leaves the message empty, so execute only replies.
  if (!call.wellFormed) {
    Logger::write(Logger::kError,
                  std::string("SourceProductAdapterCommand: Arguments are less than 2"), __FILE__,
                  __LINE__);
    return true;
  }
  m_message = commandText(call.text);
  m_message.Replace(u"&apos;", u"'");
  return true;
}

void UpdateCLIErrorMessageCommand::execute() {
  // An empty message changes nothing on the engine or the terminal.
  if (m_message.GetLength() > 0) {
    if (IEngine* engine = CTAMBFrontController::m_manager) engine->SetLastErrorText(m_message);
    if (g_isInSuppressMode) {
      const std::string line = commandUtf8(m_message) + "\n";
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
    }
  }
  sendReply(tamb::wire::StatusReply{}.fields());
}

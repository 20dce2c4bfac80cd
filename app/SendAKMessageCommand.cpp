/*
 * Reads a host message call into a source type, product name, exit code, error text and message,
 * then on execute hands them to the engine, which sends the pending response to that product.
 * parseArguments resets every field first, so a malformed call leaves the defaults and execute
 * then answers "2".
 */
#include "app/SendAKMessageCommand.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "app/CommandText.h"
#include "engine/CZorbPlexar.h"
#include "foundation/AppGlobals.h"
#include "foundation/Logger.h"
#include "platform/tamb/MovieWire.h"

namespace {

using logging::Log;

// A decimal text as strtol reads it, held to the exit code's range.
int32_t exitCodeOf(const CString& text) {
  const std::string digits = commandUtf8(text);
  // With no end pointer, strtoll reads leading digits and stops there: "12abc" gives 12, text
  // without digits gives 0, and "3000000000" is held to INT32_MAX below.
  const long long value = std::strtoll(digits.c_str(), nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

bool SendAKMessageCommand::parseArguments() {
  m_sourceType = kNotValid;
  m_productName = u"UnKnown";
  m_exitCode = u"0";
  m_errorText.Empty();
  m_message = u"0";
  const tamb::wire::HostMessageCall call = tamb::wire::HostMessageCall::read(argumentFields());
  // Returning true keeps the call going: execute finds kNotValid and answers "2".
  if (!call.wellFormed) {
    Log(Logger::kError, "SendAKMessageCommand: Arguments are less than 6", __LINE__);
    return true;
  }
  // A type other than "0" or "1" keeps kNotValid, so execute answers "2".
  if (call.type == "0")
    m_sourceType = kBySpecifier;
  else if (call.type == "1")
    m_sourceType = kByProductName;
  m_productName = commandText(call.product);
  m_exitCode = commandText(call.exitCode);
  m_errorText = commandText(call.errorText);
  m_message = commandText(call.message);
  return true;
}

void SendAKMessageCommand::execute() {
  CZorbPlexar* engine = commandEngine();
  if (m_sourceType == kNotValid || engine == nullptr) {
    sendReply({"2"});
    Log(Logger::kError, "The source product type is not a valid one", __LINE__);
    return;
  }
  // An error already on the engine is kept; the movie's text only fills an empty one.
  if (engine->LastError().GetLength() == 0 && m_errorText.GetLength() > 0)
    engine->SetLastError(m_errorText);
  // An empty or "0" code leaves g_exitCode as an earlier command set it.
  if (m_exitCode.GetLength() > 0 && m_exitCode != u"0") g_exitCode = exitCodeOf(m_exitCode);
  engine->SetPendingResponse(m_sourceType, m_productName, m_message);
  engine->SendAKMessageToProduct(g_exitCode.load());
  sendReply({"0"});
}

#include "app/CImportProductCommand.h"

#include "app/CommandText.h"
#include "engine/CZorbPlexar.h"
#include "foundation/Logger.h"

namespace {
constexpr size_t kArguments = 2;
}  // namespace

bool CImportProductCommand::parseArguments() {
  if (argumentCount() < kArguments) {
    Logger::write(Logger::kDebug, std::string("Wrong argument number."), __FILE__, __LINE__);
    return false;
  }
  m_folder = commandText(argumentText(1));
  return true;
}

void CImportProductCommand::SetResponse(bool ok) {
  sendReply({ok ? tamb::reply::kDone : tamb::reply::kFailed});
}

void CImportProductCommand::execute() {
  // A folder that was not taken is a failure the caller must hear of, and
  // one registered already is nothing done: "0" would say the host was
  // added.
  CZorbPlexar* engine = commandEngine();
  const int added = engine != nullptr ? engine->AddIntegratedProductByPath(m_folder) : -1;
  if (added == CZorbPlexar::kAlreadyRegistered)
    sendReply({tamb::reply::kNothing});
  else
    sendReply({added == 0 ? tamb::reply::kDone : tamb::reply::kFailed});
}

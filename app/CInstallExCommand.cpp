/*
 * Installs a package into the named host, or into another host the engine picks. On success it
 * answers with the host actually used, the installed extension's file name and the refusals from
 * hosts tried first. Parsing stores the product name, package path and time-out. Execution
 * converts the path, installs through the engine manager, sets the exit status from the outcome
 * and replies.
 */
#include "app/CInstallExCommand.h"

#include <string>
#include <vector>

#include "app/CRemoveExCommand.h"
#include "app/CTAMBFrontController.h"
#include "app/IEngine.h"
#include "engine/CZorbPlexar.h"
#include "engine/InstallRequest.h"
#include "engine/OperationResult.h"
#include "extension/CZorbExtension.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/ExitStatus.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"
#include "platform/tamb/MovieWire.h"
#include "products/CZorbProduct.h"

namespace {

using logging::Log;

// The reply for each failure here: only the failed status, with no product or extension fields.
std::vector<std::string> FailedReply() {
  tamb::wire::InstallReply reply;
  reply.status = tamb::reply::kFailed;
  return reply.fields();
}

}  // namespace

// Empties the texts first, so a malformed call leaves none from an earlier request.
bool CInstallExCommand::parseArguments() {
  m_productName.Empty();
  m_packagePath.Empty();
  const tamb::wire::InstallCall call = tamb::wire::InstallCall::read(argumentFields());
  if (!call.wellFormed) {
    Log(Logger::kError, "Install Extensions: arguments not correct", __LINE__);
    return false;
  }
  m_productName = FromUtf8(call.product);
  m_packagePath = FromUtf8(call.package);
  m_timeOut = CRemoveExCommand::ReadTimeOut(call.timeout, "InstallExtension");
  return true;
}

void CInstallExCommand::execute() {
  // Starts as done; only a finished install attempt overwrites it, so the early failures keep this
  // value.
  g_exitCode = exitstatus::kDone;
  auto fail = [this] {
    Log(Logger::kError, "Install extension failed, return null extension", __LINE__);
    sendReply(FailedReply());
  };
  IEngine* manager = CTAMBFrontController::m_manager;
  CZorbPlexar* engine = manager != nullptr ? manager->GetMutablePlexar() : nullptr;
  if (engine == nullptr) return fail();
  // The folders this person chooses during the install are the only ones
  // destinations may lead into besides the products' own.
  engine->Chosen().Clear();

  CZorbProduct* matched = CRemoveExCommand::MatchProduct(*engine, m_productName);
  // slot is handed to the install call; matched keeps the first match so the name below can prefer
  // slot when the two differ.
  CZorbProduct* slot = matched;
  CString path;
  if (!CZorbOS::convertPath(std::u16string(m_packagePath.Get() ? m_packagePath.Get() : u"",
                                           static_cast<size_t>(m_packagePath.GetLength())),
                            path, true)) {
    showInvalidPath(m_packagePath);
    Log(Logger::kError, "Install extension,  convert extension path failed", __LINE__);
    sendReply(FailedReply());
    return;
  }

  HostsInstall outcome = manager->InstallOnAnyHost(slot, path, m_timeOut);
  // What the attempts came to is the program's status, also when the
  // person declined the product offered.
  g_exitCode = ExitStatusOf(outcome.result);
  // A failed install still leaves the exit status that was set from the outcome.
  if (!outcome.installed) return fail();

  // Name order: a host other than the matched one, then the matched host, then the name as sent
  // when no product matched.
  CString productName;
  if (slot && slot != matched)
    slot->GetName(productName);
  else if (matched)
    matched->GetName(productName);
  else
    productName = m_productName;
  tamb::wire::InstallReply reply;
  reply.product = ToUtf8Lossy(productName);
  reply.extension = ToUtf8Lossy(CZorbPath(outcome.installed->m_path).GetFileName());
  for (const InstallRefusal& r : outcome.refusals)
    reply.refusals.push_back({ToUtf8Lossy(r.name), ToUtf8Lossy(r.version),
                              ToUtf8Lossy(r.maxVersion), std::to_string(r.platform),
                              std::to_string(r.bit)});
  sendReply(reply.fields());
}

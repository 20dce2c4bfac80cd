/*
 * Builds an extension package from a description for the movie. Parsing keeps the three texts as
 * sent. Execution converts both paths, maps the type text to the package utility's code, has the
 * engine create the package, sets the exit status from the result and answers through SetResponse.
 */
#include "app/CPackageCommand.h"

#include <string>

#include "app/CommandText.h"
#include "engine/CZorbPlexar.h"
#include "engine/OperationResult.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "package/CZorbPackageUtility.h"
#include "platform/tamb/MovieWire.h"

namespace {

using logging::Log;

}  // namespace

bool CPackageCommand::parseArguments() {
  const tamb::wire::PackageCall call = tamb::wire::PackageCall::read(argumentFields());
  if (!call.wellFormed) {
    Log(Logger::kDebug, "Wrong argument number.", __LINE__);
    return false;
  }
  m_source = commandText(call.description);
  m_destination = commandText(call.package);
  m_packageType = commandText(call.type);
  return true;
}

void CPackageCommand::SetResponse(bool ok) {
  tamb::wire::StatusReply reply;
  // There is no separate failure code here: each failure answers with the nothing status.
  reply.status = ok ? tamb::reply::kDone : tamb::reply::kNothing;
  sendReply(reply.fields());
}

void CPackageCommand::execute() {
  CString source;
  // A path that cannot be converted is shown to the person and answered before the type is looked
  // at.
  if (!CZorbOS::convertPath(std::u16string(m_source.Get()), source, true)) {
    showInvalidPath(m_source);
    SetResponse(false);
    Log(Logger::kError, "package extension,  convert source path failed", __LINE__);
    return;
  }
  CString destination;
  if (!CZorbOS::convertPath(std::u16string(m_destination.Get()), destination, true)) {
    showInvalidPath(m_destination);
    SetResponse(false);
    Log(Logger::kError, "package extension,  convert destination path failed", __LINE__);
    return;
  }
  const int type = CZorbPackageUtility::getIntTraslationForPackageType(m_packageType.Get());
  if (type == CZorbPackageUtility::kUnknown) {
    SetResponse(false);
    Log(Logger::kError, "package extension,  unknown package type: " + commandUtf8(m_packageType),
        __LINE__);
    return;
  }
  CZorbPlexar* engine = commandEngine();
  // Without an engine the answer is sent, but the exit status stays as it was.
  if (engine == nullptr) {
    SetResponse(false);
    return;
  }
  const OperationResult result = engine->CreatePackage(
      PackageRequest{.description = source, .package = destination, .packageType = type});
  g_exitCode = ExitStatusOf(result);
  SetResponse(result == OperationResult::kDone);
}

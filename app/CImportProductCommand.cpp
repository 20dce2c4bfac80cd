#include "app/CImportProductCommand.h"

#include "app/CommandText.h"
#include "engine/CZorbPlexar.h"
#include "foundation/Logger.h"
#include "platform/os/XmlEscape.h"
#include "platform/tamb/MovieWire.h"

bool CImportProductCommand::parseArguments() {
  const tamb::wire::ImportCall call = tamb::wire::ImportCall::read(argumentFields());
  if (!call.wellFormed) {
    Logger::write(Logger::kDebug, std::string("Wrong argument number."), __FILE__, __LINE__);
    return false;
  }
  // As the call carries it, its markup characters escaped: the engine
  // takes the folder as it stands.
  m_folder = commandText(platform::decodeXmlEntities(call.folder));
  return true;
}

void CImportProductCommand::SetResponse(bool ok) {
  tamb::wire::StatusReply reply;
  reply.status = ok ? tamb::reply::kDone : tamb::reply::kFailed;
  sendReply(reply.fields());
}

void CImportProductCommand::execute() {
  // A folder that was not taken is a failure the caller must hear of, and
  // one registered already is nothing done: "0" would say the host was
  // added.
  CZorbPlexar* engine = commandEngine();
  const int added = engine != nullptr ? engine->AddIntegratedProductByPath(m_folder) : -1;
  tamb::wire::StatusReply reply;
  reply.status = added == CZorbPlexar::kAlreadyRegistered ? tamb::reply::kNothing
                 : added == 0                             ? tamb::reply::kDone
                                                          : tamb::reply::kFailed;
  sendReply(reply.fields());
}

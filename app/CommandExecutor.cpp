/*
 * Brings up the front controller and, only once it has started, tells the movie it is ready.
 */
#include "app/CommandExecutor.h"

#include <string>

#include "app/CBrioCommand.h"
#include "app/CRequestIdManager.h"
#include "app/CTAMBFrontController.h"
#include "foundation/Logger.h"
#include "platform/tamb/MovieCalls.h"

bool CommandExecutor::init() {
  CTAMBFrontController* controller = CTAMBFrontController::getInstance();
  // On failure nothing is sent, so the movie never gets the ready notice.
  if (!controller->Initialize()) {
    Logger::write(Logger::kFatal, std::string("TAMB Controller initialized failed"), __FILE__,
                  __LINE__);
    return false;
  }
  Logger::write(Logger::kDebug, std::string("TAMB Controller initialized succeed"), __FILE__,
                __LINE__);
  std::string id;
  // The request id is the ready notice's only argument.
  CRequestIdManager::getInstance()->getRequestIdToBrio(id);
  controller->sendCallbackMessage(tamb::call::kBrioNotifyReady, makeArguments({id}));
  return true;
}

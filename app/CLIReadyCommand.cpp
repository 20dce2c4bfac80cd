/*
 * Runs when the movie is ready for command lines. It handles the start-up line, tells the movie to
 * enable its UI under a new request id, marks the movie state as OK, and then hands over the
 * runtime line.
 */
#include "app/CLIReadyCommand.h"

#include <string>

#include "app/CRequestIdManager.h"
#include "app/CRuntimeCLIParser.h"
#include "app/CTAMBFrontController.h"
#include "foundation/CStartupCLIParser.h"
#include "foundation/Logger.h"
#include "platform/tamb/MovieCalls.h"

void CLIReadyCommand::execute() {
  Logger::write(Logger::kDebug, std::string("C++ start to parse CLI and execute it"), __FILE__,
                __LINE__);
  CTAMBFrontController* controller = CTAMBFrontController::getInstance();
  CStartupCLIParser::getInstance()->handleCommandLine();
  std::string id;
  CRequestIdManager::getInstance()->getRequestIdToBrio(id);
  controller->sendCallbackMessage(tamb::call::kBrioEnableUI, makeArguments({id}));
  CRequestIdManager::getInstance()->setBrioStateOK();
  CRuntimeCLIParser::getInstance()->handleCommandLine();
}

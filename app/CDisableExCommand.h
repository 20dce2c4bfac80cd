/*
 * Disable command: inherits CRemoveExCommand's parsing and callback name, overriding only the call
 * name and execute.
 */
#pragma once

#include "app/CRemoveExCommand.h"
#include "platform/tamb/MovieCalls.h"

// "externalDisableExtension": disables an installed extension.
class CDisableExCommand : public CRemoveExCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kDisableExtension; }
  void execute() override;
};

#pragma once

#include "app/CRemoveExCommand.h"
#include "platform/tamb/MovieCalls.h"

// "externalEnableExtension": enables a disabled extension again.
class CEnableExCommand : public CRemoveExCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kEnableExtension; }
  void execute() override;
};

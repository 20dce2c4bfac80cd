#pragma once

#include "app/CBrioCommand.h"
#include "platform/tamb/MovieCalls.h"

// The start-up request that has the movie read suppress mode from the
// command line; made on the stack for one request, never queued.
class CLIParseSuppressCmd final : public CBrioCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kBrioParseSuppress; }
  const char* getCommandCBName() const override { return tamb::call::kBrioCallBack; }
  bool parseArguments() override { return true; }
  void execute() override {}
};

#pragma once

#include <cstdint>

#include "app/CBrioCommand.h"
#include "platform/tamb/MovieCalls.h"

// "externalShowHelp" [id]: opens the program's help in the locale of the
// start-up, "en_us" when none was chosen. Never answers.
class HelpCommand : public CBrioCommand {
 public:
  // Room for the locale code in the help client's call, its zero included.
  static constexpr size_t kLocaleBytes = 10;

  const char* getCommandName() const override { return tamb::call::kShowHelp; }
  const char* getCommandCBName() const override { return tamb::call::kBrioCallBack; }
  bool parseArguments() override { return true; }
  void execute() override;
};

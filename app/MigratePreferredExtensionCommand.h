#pragma once

#include "app/CBrioCommand.h"
#include "platform/tamb/MovieCalls.h"

// "externalMigratePreferredExtension" [id]: migrates the packages of the
// hosts' preferred folders; always answers "0" once the engine ran.
class MigratePreferredExtensionCommand : public CBrioCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kMigratePreferredExtension; }
  const char* getCommandCBName() const override { return tamb::call::kBrioCallBack; }
  bool parseArguments() override { return true; }
  void execute() override;
  void SetResponse(bool ok);
};

#pragma once

#include <string>
#include <vector>

#include "app/CBrioCommand.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"

class CZorbPlexar;

// "externalLoadExtension" [id]: reads every product's installed extensions
// again; answers "0" once the engine ran, followed by four texts for each
// installed extension: the product's name, the description file's name,
// "1" when it is enabled there ("0" when disabled) and the label of its
// type, as the extension list shows them.
class LoadExtensionCommand : public CBrioCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kLoadExtension; }
  const char* getCommandCBName() const override { return tamb::call::kBrioCallBack; }
  bool parseArguments() override { return true; }
  void execute() override;
  void SetResponse(bool ok, std::vector<tamb::wire::LoadReply::Extension> installed = {});

  static std::vector<tamb::wire::LoadReply::Extension> InstalledRows(const CZorbPlexar& engine);
};

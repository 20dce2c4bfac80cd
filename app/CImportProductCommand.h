#pragma once

#include "app/CBrioCommand.h"
#include "foundation/CString.h"
#include "platform/tamb/MovieCalls.h"

// "externalImportProduct" [id, host folder]: registers a further host
// installation by its folder; answers "0" when the engine took it, "1"
// when it had it already (the person was told), "2" when it did not take
// it.
class CImportProductCommand : public CBrioCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kImportProduct; }
  const char* getCommandCBName() const override { return tamb::call::kBrioCallBack; }
  // False (no answer) without the folder.
  bool parseArguments() override;
  void execute() override;
  void SetResponse(bool ok);

 private:
  CString m_folder;
};

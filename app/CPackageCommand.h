#pragma once

#include "app/CBrioCommand.h"
#include "foundation/CString.h"
#include "platform/tamb/MovieCalls.h"

// "externalPackageExtension" [id, description, package, "kxp" or "yxp"]:
// builds the package; answers "0" when it was made, "1" otherwise.
class CPackageCommand : public CBrioCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kPackageExtension; }
  const char* getCommandCBName() const override { return tamb::call::kBrioCallBack; }
  // False (no answer) when an argument is missing.
  bool parseArguments() override;
  void execute() override;
  void SetResponse(bool ok);

 private:
  CString m_source;
  CString m_destination;
  CString m_packageType;
};

#pragma once

#include "app/CBrioCommand.h"
#include "foundation/CString.h"
#include "platform/tamb/MovieCalls.h"

// "externalConvertKxiFileToKxiBrioFile" [id, description, folder]: writes
// the description without its configuration changes as <name>.kxi_brio
// into the folder; "0" when written, "1" otherwise, followed by why when
// the copy could not be written.
class CConvertKxiFileToKxiBrioFileCommand : public CBrioCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kConvertKxiFileToKxiBrioFile; }
  const char* getCommandCBName() const override { return tamb::call::kBrioCallBack; }
  bool parseArguments() override;
  void execute() override;
  void SetResponse(bool ok);
  void SetRefusal(const CString& why);

 private:
  CString m_source;
  CString m_destinationFolder;
};

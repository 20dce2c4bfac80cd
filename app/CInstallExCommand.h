#pragma once

#include <cstdint>

#include "app/CBrioCommand.h"
#include "foundation/CString.h"
#include "platform/tamb/MovieCalls.h"

// "externalInstallExtension" [id, product name, package path (POSIX, with
// XML entities), time-out]: installs a package into the named host. When
// the product does not fit, the engine tries the other primary products of
// the description in turn. Replies [id, "0", product name, description file name,
// five texts per product that failed first] or [id, "2"].
class CInstallExCommand : public CBrioCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kInstallExtension; }
  const char* getCommandCBName() const override { return tamb::call::kBrioCallBack; }
  bool parseArguments() override;
  void execute() override;

  const CString& productName() const { return m_productName; }
  const CString& packagePath() const { return m_packagePath; }
  int32_t timeOut() const { return m_timeOut; }

 private:
  CString m_productName;
  CString m_packagePath;
  int32_t m_timeOut = 0;
};

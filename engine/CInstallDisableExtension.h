#pragma once

#include <optional>

#include "engine/ExtensionStatus.h"
#include "foundation/CString.h"
#include "transaction/CZorbExtensionInstallStep.h"

class CZorbExtension;
class CZorbPlexar;
class CZorbProduct;

// Disables an installed extension as a step of an operation that owns the
// transaction (an install making room for an update). The disable joins
// that transaction, so its files, configuration changes and plug-in file
// come back through the owner's rollback; Undo puts back only what the
// disable changed in memory. Where no transaction is open the step refuses
// to run.
class CInstallDisableExtension : public CZorbExtensionInstallStep {
 public:
  // Engine, product and extension are borrowed; timeOut: seconds a
  // running host is given to quit.
  CInstallDisableExtension(CZorbPlexar* engine, const CZorbProduct* product,
                           CZorbExtension* extension, int timeOut);
  ~CInstallDisableExtension() override;

  // -1 without engine, product or extension, or outside an open
  // transaction; else DisableExtension's result.
  int Do() override;
  int Undo() override;

 private:
  CZorbPlexar* m_engine;
  const CZorbProduct* m_product;
  CZorbExtension* m_extension;
  int m_timeOut;

  // What the disable changes in memory, as it was before.
  bool m_done = false;
  std::optional<ExtensionStatus> m_saved;
};

#include "app/CEnableExCommand.h"

#include "engine/CZorbPlexar.h"
#include "engine/OperationResult.h"
#include "extension/CZorbExtension.h"
#include "foundation/AppGlobals.h"

void CEnableExCommand::execute() {
  static const Words words = {
      "Enable Extensions: Can not find the product based on the product name",
      "Enable Extensions: Can not find the extension", "Enable extension failed", true};
  Run(words, [this](CZorbPlexar& engine, CZorbProduct* product, CZorbExtension* extension) {
    // Enabled already: enabling again would meet its own files as a
    // stranger's and ask to replace them. The person is told so.
    if (extension->Enabled()) return kAlreadySo;
    const OperationResult result =
        engine.EnableExtension(product, extension, EnableRequest{.timeOut = m_timeOut});
    g_exitCode = ExitStatusOf(result);
    return result == OperationResult::kDone ? 0 : -1;
  });
}

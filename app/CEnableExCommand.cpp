#include "app/CEnableExCommand.h"

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"

void CEnableExCommand::execute() {
  static const Words words = {
      "Enable Extensions: Can not find the product based on the product name",
      "Enable Extensions: Can not find the extension", "Enable extension failed", true};
  Run(words, [this](CZorbPlexar& engine, CZorbProduct* product, CZorbExtension* extension) {
    // Enabled already: enabling again would meet its own files as a
    // stranger's and ask to replace them. The person is told so.
    if (extension->m_enabled) return kAlreadySo;
    return engine.EnableExtension(product, extension, m_timeOut);
  });
}

#include "app/CDisableExCommand.h"

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"

void CDisableExCommand::execute() {
  static const Words words = {
      "Disable Extensions: Can not find the product based on the product name",
      "Disable Extensions: Can not find the extension", "Disable extension failed", true};
  Run(words, [this](CZorbPlexar& engine, CZorbProduct* product, CZorbExtension* extension) {
    // Disabled already: there is nothing of it to take away. The person
    // is told so.
    if (!extension->Enabled()) return kAlreadySo;
    return engine.DisableExtension(product, extension, DisableRequest{.timeOut = m_timeOut});
  });
}

/*
 * Lists the products whose extensions are carried over, each as name, family, version and store
 * folder after a leading "0". BuildReply walks the engine's products from last to first and skips
 * any product that fails a test. SetResponse sends the list, or a bare "0" when no engine exists.
 */
#include "app/GetLastVersionProductsCommand.h"

#include <string>

#include "app/CGetProductsCommand.h"
#include "app/CTAMBFrontController.h"
#include "app/IEngine.h"
#include "engine/CZorbPlexar.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbVersionNumber.h"
#include "products/CZorbProduct.h"

std::vector<std::string> GetLastVersionProductsCommand::BuildReply(const CZorbPlexar& engine) {
  std::vector<std::string> reply = {"0"};
  const auto& products = engine.Products();
  for (auto it = products.rbegin(); it != products.rend(); ++it) {
    const CZorbProduct* product = *it;
    if (!product) continue;
    CString name;
    product->GetName(name);
    CString error;
    CString family;
    product->GetProductFamily(family);
    // Skipped: a product with an error text, one not supported in the last suite, one without a
    // store path, and the name and family tested here, compared without case.
    if (name.CompareNoCase(u"WB4ServiceManager") == 0 || product->GetErrorString(error) ||
        !product->IsSupportedInLastSuite() || product->m_pxStorePath.GetLength() == 0 ||
        family.CompareNoCase(u"Plexar") == 0)
      continue;
    CZorbVersionNumber version;
    product->GetVersion(version);
    CString store;
    // The store's text goes as far as it was converted.
    (void)CZorbOS::convertPath(product->m_pxStorePath, store);
    // Each product adds four fields in a fixed order, so a reader takes them in fours after the
    // "0".
    CGetProductsCommand::pushParameters(reply, name);
    CGetProductsCommand::pushParameters(reply, family);
    CGetProductsCommand::pushParameters(reply, CString(version));
    CGetProductsCommand::pushParameters(reply, store);
  }
  return reply;
}

void GetLastVersionProductsCommand::SetResponse(bool /*done*/) {
  IEngine* engine = CTAMBFrontController::m_manager;
  const CZorbPlexar* plexar = engine ? engine->GetPlexar() : nullptr;
  sendReply(plexar ? BuildReply(*plexar) : std::vector<std::string>{"0"});
}

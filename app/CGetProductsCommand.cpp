/*
 * Answers the movie's products call with one entry per product the engine knows, taken in reverse
 * order. A product with an error string, or with a folder that does not convert, becomes a refused
 * entry that carries a reason. Products that are not installed or not supported, those of the
 * Plexar family, and WB4ServiceManager are left out. Every text passes through pushParameters,
 * which logs it as it converts it to UTF-8. With no engine the reply is just "0".
 */
#include "app/CGetProductsCommand.h"

#include <string>
#include <utility>
#include <vector>

#include "app/CTAMBFrontController.h"
#include "app/IEngine.h"
#include "engine/CZorbPlexar.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbVersionNumber.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "platform/os/Utf.h"
#include "platform/tamb/MovieWire.h"
#include "products/CZorbProduct.h"

namespace {

CString withProduct(unsigned int id, const CString& bazaarName) {
  CString text;
  (void)text.LoadString(id);  // a missing text stays empty
  // Every "[product]" in the loaded text becomes the bazaar name.
  text.Replace(u"[product]", bazaarName.Get());
  return text;
}

CString formatted(unsigned int id, const CString& folder, const CString& product) {
  CString format;
  CString text;
  // The loaded text is used as a format with the folder first and the product second; if no text
  // loads, the result stays empty.
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), folder, product);
  return text;
}

}  // namespace

void CGetProductsCommand::pushParameters(std::vector<std::string>& reply, const CString& text) {
  const std::string utf8 = platform::utf16ToUtf8Lossy(text.Get());
  Logger::write(Logger::kDebug, "GetProductName Command: parameter" + utf8, __FILE__, __LINE__);
  reply.push_back(utf8);
}

std::vector<std::string> CGetProductsCommand::BuildReply(const CZorbPlexar& engine) {
  tamb::wire::ProductsReply reply;
  // Each text is logged as it goes into the reply.
  auto text = [](const CString& value) {
    std::vector<std::string> one;
    pushParameters(one, value);
    return one.front();
  };
  auto refuse = [&reply](const std::string& reason) {
    tamb::wire::ProductsReply::Entry entry;
    entry.refused = true;
    entry.reason = reason;
    reply.entries.push_back(std::move(entry));
  };
  const auto& products = engine.Products();
  // Walks from the back, so the entries come out in reverse of Products() order.
  for (auto it = products.rbegin(); it != products.rend(); ++it) {
    const CZorbProduct* product = *it;
    if (!product) continue;
    CString name;
    product->GetName(name);
    // Compared case-insensitively; this product gets no entry at all, not even a refused one.
    if (name.CompareNoCase(u"WB4ServiceManager") == 0) continue;
    CString error;
    // The error test comes before the installed and family filters, so even an uninstalled product
    // with an error is reported as refused.
    if (product->GetErrorString(error)) {
      refuse(text(error));
      continue;
    }
    CString family;
    product->GetProductFamily(family);
    if (!product->IsInstalled() || !product->IsSupported() || family.CompareNoCase(u"Plexar") == 0)
      continue;

    CString folder;
    product->GetInstallFolder(folder);
    CString posixFolder;
    CString posixStore;
    // failed starts as the install folder and becomes the store path only when the folder
    // converted and a store exists, so the refusal names whichever path failed.
    bool converted = CZorbOS::convertPath(folder, posixFolder);
    const CString store = product->m_pxStorePath;
    CString failed = folder;
    if (converted && store.GetLength()) {
      converted = CZorbOS::convertPath(store, posixStore);
      failed = store;
    }
    if (!converted) {
      refuse(text(formatted(msg::kFolderNotConverted, failed, name)));
      Logger::write(Logger::kFatal, std::string("convert path from Macintosh to Posix failed"),
                    __FILE__, __LINE__);
      continue;
    }

    CZorbVersionNumber version;
    product->GetVersion(version);
    CString bazaar;
    product->GetBazaarName(bazaar);
    CString icon;
    product->GetProductIconPath(icon);
    CString group;
    product->GetGroupName(group);
    tamb::wire::ProductsReply::Entry entry;
    entry.name = text(name);
    entry.family = text(family);
    entry.version = text(CString(version));
    entry.installFolder = text(posixFolder);
    entry.productsTitle = text(withProduct(msg::kProductsTitle, bazaar));
    entry.icon = text(icon);
    entry.moreProducts = text(withProduct(msg::kMoreProducts, bazaar));
    entry.group = text(group);
    // posixStore stays empty when the product has no store path.
    entry.store = text(posixStore);
    entry.showInstalledFiles = product->m_showInstalledFiles;
    entry.lockableExtensions = product->m_supportsLockableExtension;
    entry.bundleHost = text(product->m_hostNameForWBXS);
    entry.pluginConfigFile = text(product->m_pluginConfigFile);
    entry.globalName = text(product->m_globalProductName);
    entry.bit = product->m_productBit;
    reply.entries.push_back(std::move(entry));
  }
  return reply.fields();
}

void CGetProductsCommand::execute() {
  IEngine* engine = CTAMBFrontController::m_manager;
  const CZorbPlexar* plexar = engine ? engine->GetPlexar() : nullptr;
  sendReply(plexar ? BuildReply(*plexar) : std::vector<std::string>{"0"});
}

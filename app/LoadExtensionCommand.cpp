#include "app/LoadExtensionCommand.h"

#include <string>

#include "app/CommandText.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbPath.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"
#include "products/CZorbProduct.h"

namespace {}  // namespace

void LoadExtensionCommand::SetResponse(bool ok, const std::vector<std::string>& installed) {
  Logger::write(Logger::kFatal, std::string("Load extension finished"), __FILE__, __LINE__);
  std::vector<std::string> reply{ok ? "0" : "1"};
  reply.insert(reply.end(), installed.begin(), installed.end());
  sendReply(reply);
}

std::vector<std::string> LoadExtensionCommand::InstalledRows(const CZorbPlexar& engine) {
  std::vector<std::string> rows;
  for (const auto& [product, list] : engine.ExtensionLists()) {
    if (!product || !list) continue;
    CString productName;
    product->GetName(productName);
    for (const CZorbExtension* extension : *list) {
      if (!extension) continue;
      CString type;
      if (!engine.GetTypeLabel(extension->m_type, type)) type = u"unknown type";
      rows.push_back(ToUtf8Lossy(productName));
      rows.push_back(ToUtf8Lossy(CZorbPath(extension->m_path).GetFileName()));
      rows.push_back(extension->m_enabled ? "1" : "0");
      rows.push_back(ToUtf8Lossy(type));
    }
  }
  return rows;
}

void LoadExtensionCommand::execute() {
  std::vector<std::string> installed;
  if (CZorbPlexar* engine = commandEngine()) {
    (void)engine->Load();
    installed = InstalledRows(*engine);
  }
  SetResponse(true, installed);
}

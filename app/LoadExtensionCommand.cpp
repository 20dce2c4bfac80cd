/*
 * Reloads every product's extensions and answers with one row per installed extension.
 * InstalledRows reads the engine's extension lists, and SetResponse sends them behind a status.
 * FindInstalledCommand also takes its enabled state and type from InstalledRows.
 */
#include "app/LoadExtensionCommand.h"

#include <string>
#include <utility>

#include "app/CommandText.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbPath.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"
#include "products/CZorbProduct.h"

void LoadExtensionCommand::SetResponse(bool ok,
                                       std::vector<tamb::wire::LoadReply::Extension> installed) {
  Logger::write(Logger::kFatal, std::string("Load extension finished"), __FILE__, __LINE__);
  tamb::wire::LoadReply reply;
  // The rows follow the status, whichever status it is.
  reply.status = ok ? tamb::reply::kDone : tamb::reply::kNothing;
  reply.extensions = std::move(installed);
  sendReply(reply.fields());
}

std::vector<tamb::wire::LoadReply::Extension> LoadExtensionCommand::InstalledRows(
    const CZorbPlexar& engine) {
  std::vector<tamb::wire::LoadReply::Extension> rows;
  for (const auto& [product, list] : engine.ExtensionLists()) {
    // Null products, lists and extensions give no row.
    if (!product || !list) continue;
    CString productName;
    product->GetName(productName);
    for (const CZorbExtension* extension : *list) {
      if (!extension) continue;
      CString type;
      // A type with no label is shown as "unknown type".
      if (!engine.GetTypeLabel(extension->m_type, type)) type = u"unknown type";
      rows.push_back({ToUtf8Lossy(productName),
                      ToUtf8Lossy(CZorbPath(extension->m_path).GetFileName()), extension->Enabled(),
                      ToUtf8Lossy(type)});
    }
  }
  return rows;
}

void LoadExtensionCommand::execute() {
  std::vector<tamb::wire::LoadReply::Extension> installed;
  if (CZorbPlexar* engine = commandEngine()) {
    (void)engine->Load();
    // The rows are read after the reload, so they show its outcome; the load's own result is not
    // checked.
    installed = InstalledRows(*engine);
  }
  SetResponse(true, installed);
}

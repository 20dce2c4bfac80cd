#include "app/MigratePreferredExtensionCommand.h"

#include "app/CommandText.h"
#include "engine/CZorbPlexar.h"
#include "transaction/CZorbInstallTransaction.h"

void MigratePreferredExtensionCommand::SetResponse(bool ok) {
  sendReply({ok ? "0" : "1"});
}

void MigratePreferredExtensionCommand::execute() {
  if (CZorbPlexar* engine = commandEngine())
    engine->migrateExtensionsFromProductsPreferredFolders();
  // Cancelled: the package it was migrating was put back, and no other ran.
  SetResponse(!CZorbInstallTransaction::CancelRequested());
}

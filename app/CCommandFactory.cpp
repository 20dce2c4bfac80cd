/*
 * Maps the names of the movie's calls to creators and makes a fresh command on every lookup. The
 * map lives in a singleton that is built lazily, and its constructor registers the program's
 * commands. Each creator is run once at registration, so the command itself supplies its key. A
 * mutex guards the map; getCommand copies the creator out under the lock and calls it after
 * releasing it.
 */
#include "app/CCommandFactory.h"

#include "app/CConvertKxiFileToKxiBrioFileCommand.h"
#include "app/CDisableExCommand.h"
#include "app/CEnableExCommand.h"
#include "app/CGetPlexoConfigPath.h"
#include "app/CGetProductsCommand.h"
#include "app/CImportProductCommand.h"
#include "app/CInstallExCommand.h"
#include "app/CLIReadyCommand.h"
#include "app/CPackageCommand.h"
#include "app/CPumpArborTalkMessageCommand.h"
#include "app/CRemoveExCommand.h"
#include "app/FindInstalledCommand.h"
#include "app/GetLastVersionProductsCommand.h"
#include "app/HelpCommand.h"
#include "app/LoadExtensionCommand.h"
#include "app/MigratePreferredExtensionCommand.h"
#include "app/SendAKMessageCommand.h"
#include "app/UpdateCLIErrorMessageCommand.h"

namespace {

template <class Command>
std::unique_ptr<CBrioCommand> make() {
  return std::make_unique<Command>();
}

}  // namespace

CCommandFactory* CCommandFactory::getInstance() {
  // Made once and never deleted; a function-local static is initialised only once, even when first
  // calls race.
  static CCommandFactory* instance = new CCommandFactory;
  return instance;
}

// A later registration that reports the same name replaces the earlier one.
CCommandFactory::CCommandFactory() {
  // The commands of the command line's operations.
  registerCommand(&make<CInstallExCommand>);
  registerCommand(&make<CRemoveExCommand>);
  registerCommand(&make<CEnableExCommand>);
  registerCommand(&make<CDisableExCommand>);
  registerCommand(&make<CPackageCommand>);
  registerCommand(&make<CConvertKxiFileToKxiBrioFileCommand>);
  registerCommand(&make<CImportProductCommand>);
  registerCommand(&make<MigratePreferredExtensionCommand>);
  registerCommand(&make<CGetProductsCommand>);
  registerCommand(&make<LoadExtensionCommand>);
  // The movie's other calls that become commands.
  registerCommand(&make<CLIReadyCommand>);
  registerCommand(&make<FindInstalledCommand>);
  registerCommand(&make<GetLastVersionProductsCommand>);
  registerCommand(&make<CGetPlexoConfigPath>);
  registerCommand(&make<CPumpArborTalkMessageCommand>);
  registerCommand(&make<SendAKMessageCommand>);
  registerCommand(&make<UpdateCLIErrorMessageCommand>);
  registerCommand(&make<HelpCommand>);
}

std::unique_ptr<CBrioCommand> CCommandFactory::getCommand(const std::string& name) const {
  Creator creator;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_creators.find(name);
    if (it == m_creators.end()) return nullptr;
    // The creator is copied out so the command is built outside the lock; a creator that itself
    // touches the factory therefore cannot deadlock on the non-recursive mutex.
    creator = it->second;
  }
  return creator();
}

bool CCommandFactory::hasCommand(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_creators.count(name) != 0;
}

void CCommandFactory::registerCommand(const Creator& creator) {
  // A throwaway command is built only to learn its name, before the lock is taken; a creator that
  // returns null is ignored without any log.
  const std::unique_ptr<CBrioCommand> probe = creator();
  if (!probe) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // operator[] overwrites an existing entry of that name.
  m_creators[probe->getCommandName()] = creator;
}

void CCommandFactory::unregisterCommand(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_creators.erase(name);
}

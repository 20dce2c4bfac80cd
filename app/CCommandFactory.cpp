#include "app/CCommandFactory.h"

#include "app/CGetPlexoConfigPath.h"
#include "app/CLIReadyCommand.h"
#include "app/CPumpArborTalkMessageCommand.h"
#include "app/CliOptions.h"
#include "app/FindInstalledCommand.h"
#include "app/GetLastVersionProductsCommand.h"
#include "app/HelpCommand.h"
#include "app/SendAKMessageCommand.h"
#include "app/UpdateCLIErrorMessageCommand.h"

namespace {

template <class Command>
std::unique_ptr<CBrioCommand> make() {
  return std::make_unique<Command>();
}

}  // namespace

CCommandFactory* CCommandFactory::getInstance() {
  static CCommandFactory* instance = new CCommandFactory;
  return instance;
}

CCommandFactory::CCommandFactory() {
  // The commands of the command line's operations, from their rows.
  for (const CliOptions::OperationRow& row : CliOptions::operations())
    if (row.command) registerCommand(row.command);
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
    creator = it->second;
  }
  return creator();
}

bool CCommandFactory::hasCommand(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_creators.count(name) != 0;
}

void CCommandFactory::registerCommand(const Creator& creator) {
  const std::unique_ptr<CBrioCommand> probe = creator();
  if (!probe) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_creators[probe->getCommandName()] = creator;
}

void CCommandFactory::unregisterCommand(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_creators.erase(name);
}

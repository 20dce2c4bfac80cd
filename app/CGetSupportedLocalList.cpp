/*
 * Asks the movie for its locales under a fresh request id, waits for the answer, and adds the
 * locales to the program's list.
 */
#include "app/CGetSupportedLocalList.h"

#include <string>

#include "app/CRequestIdManager.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "platform/tamb/MovieWire.h"

void CGetSupportedLocalList::getLocaleListAndStore() {
  std::string id;
  CRequestIdManager::getInstance()->getRequestIdToBrio(id);
  setRequestId(id);
  Logger::write(Logger::kDebug, std::string("Sending Get Locale list request to Brio"), __FILE__,
                __LINE__);
  if (!CRequestIdManager::getInstance()->SendRequestAndWait(this, makeArguments({id}))) return;
  const tamb::wire::LocaleListReply reply = tamb::wire::LocaleListReply::read(argumentFields());
  // A failed wait or an incomplete answer returns before the list is touched, so the list keeps
  // what it held.
  if (!reply.complete) return;
  CZorbOS::setLocaleList(reply.locales);
  Logger::write(Logger::kDebug, std::string("Get Locale list completed"), __FILE__, __LINE__);
}

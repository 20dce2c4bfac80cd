#pragma once

// What an engine test sets around the engine, and gives back when the
// test ends: the bundle's resources, the log kept in a string, the XML
// proxy, the user's multi-user facts and the list of backed-up files.

#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "products/CZorbProduct.h"
#include "testsupport/LogCapture.h"

namespace testsupport {

class EngineScope {
 public:
  // The user the test runs as is set before: the multi-user facts are
  // taken here.
  explicit EngineScope(CZorbGetXMLProxy* proxy) : m_savedAppPath(gAppPath) {
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    Logger::resetForTest(LogToString);
    CZorbGetXMLProxy::SetInstance(proxy);
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbOS::InitMultiUserMembers();
    CZorbProduct::m_backedUpFiles.clear();
  }
  ~EngineScope() {
    CZorbProduct::m_backedUpFiles.clear();
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbGetXMLProxy::SetInstance(nullptr);
    Logger::finalize();
    Logger::resetForTest(nullptr);
    CapturedLogStream() = nullptr;
    gAppPath = m_savedAppPath;
  }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

 private:
  std::string m_savedAppPath;
};

}  // namespace testsupport

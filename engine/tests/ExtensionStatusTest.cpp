// An extension's status in a product: what an enable and a disable make of
// a list entry, what an undo gives back, and what the host's folders say
// of a copy the lists do not hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/ExtensionStatus.h"
#include "extension/CZorbExtension.h"
#include "extension/ExtensionXml.h"
#include "foundation/CString.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbXmlPairs.h"
#include "testsupport/EngineScope.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/TestProduct.h"

namespace {
namespace PLEXAR_UNITY_ID {

class ExtensionStatusTest : public testsupport::SandboxTest {
 protected:
  ExtensionStatusTest() {
    sandbox.makeFolder("host/Extensions");
    m_host.m_extensionsFolder = sandbox.colon("host/Extensions").c_str();
    m_marking.m_extensionsFolder = m_host.m_extensionsFolder;
    m_marking.m_pluginConfigFile = sandbox.colon("host/plugins.xml").c_str();
  }

  static CZorbExtension Entry(int pluginType, bool enabled, bool mark, const char16_t* path) {
    CZorbExtension extension;
    extension.m_pluginManagerType = pluginType;
    extension.SetEnabled(enabled);
    extension.m_enabledForEnableAll = mark;
    extension.m_path = path;
    return extension;
  }

  // A host's copy of Tool.kxi with an enable-all mark and a time stamp.
  CString hostCopy(const std::string& root) {
    sandbox.writeFile("host/Extensions/Tool.kxi",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\" "
                      "kxiversion=\"2.0.1\" vornversion=\"5.0.1\" " +
                          root +
                          ">\n"
                          "\t<author name=\"Ann\" />\n"
                          "\t<products>\n"
                          "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
                          "\t</products>\n"
                          "</quillory-extension>\n");
    return CString(sandbox.colon("host/Extensions/Tool.kxi").c_str());
  }

  CZorbXmlPairsProxy m_proxy;
  testsupport::EngineScope m_scope{&m_proxy};
  testsupport::TestProduct m_host{u"Host 1"};
  testsupport::TestProduct m_marking{u"Host 2"};
};

// An enable leads the entry to the host's copy, a disable to the store's;
// the enable-all mark follows only where the host keeps it; an undo gives
// back the status taken before, whatever came between.
TEST_F(ExtensionStatusTest, EnableAndDisableMarkTheEntryAndAnUndoGivesItBack) {
  struct Case {
    const char* name;
    bool marking;
    int pluginType;
    bool markKept;
  };
  const Case cases[] = {
      {"all users, host keeps marks", true, extcode::kPluginAllUsers, true},
      {"current user, host keeps marks", true, extcode::kPluginCurrentUser, false},
      {"unset, host keeps marks", true, extcode::kPluginSettingUnset, false},
      {"all users, host keeps none", false, extcode::kPluginAllUsers, false},
  };
  const CString hostCopy = CString(m_host.m_extensionsFolder.c_str()) + u":Tool.kxi";
  for (const Case& c : cases) {
    const testsupport::TestProduct& product = c.marking ? m_marking : m_host;
    for (const bool markBefore : {false, true}) {
      CZorbExtension entry = Entry(c.pluginType, false, markBefore, u"Disk:Store:Tool.kxi");
      EXPECT_EQ(ExtensionStatus::KeepsEnableAllMark(product, entry), c.markKept) << c.name;
      const ExtensionStatus before(entry);

      ExtensionStatus::MarkEnabled(product, entry, u"Tool.kxi");
      EXPECT_TRUE(entry.Enabled()) << c.name;
      EXPECT_EQ(entry.m_path, hostCopy) << c.name;
      EXPECT_EQ(entry.m_enabledForEnableAll, c.markKept || markBefore) << c.name;
      const ExtensionStatus enabled(entry);
      EXPECT_TRUE(enabled.Enabled());

      ExtensionStatus::MarkDisabled(product, entry, u"Disk:Store:Tool.kxi");
      EXPECT_FALSE(entry.Enabled()) << c.name;
      EXPECT_EQ(entry.m_path, CString(u"Disk:Store:Tool.kxi")) << c.name;
      EXPECT_EQ(entry.m_enabledForEnableAll, !c.markKept && markBefore) << c.name;

      enabled.GiveBack(entry);
      EXPECT_TRUE(entry.Enabled()) << c.name;
      EXPECT_EQ(entry.m_path, hostCopy) << c.name;
      EXPECT_EQ(entry.m_enabledForEnableAll, c.markKept || markBefore) << c.name;
      before.GiveBack(entry);
      EXPECT_FALSE(entry.Enabled()) << c.name;
      EXPECT_EQ(entry.m_path, CString(u"Disk:Store:Tool.kxi")) << c.name;
      EXPECT_EQ(entry.m_enabledForEnableAll, markBefore) << c.name;
    }
  }
}

// Another user's copy is enabled where their host's folder holds its
// copy; where the host keeps marks, only a copy that reads and says so.
TEST_F(ExtensionStatusTest, ACopyOutsideTheListsIsEnabledAsTheHostsFolderSays) {
  struct Case {
    const char* name;
    const char* root;  // null: no host copy; "?": one that does not read
    bool marking;
    bool enabled;
  };
  const Case cases[] = {
      {"no copy", nullptr, true, false},
      {"no copy, no marks", nullptr, false, false},
      {"copy, no marks", "", false, true},
      {"unreadable copy, no marks", "?", false, true},
      {"marked enabled",
       "plugin-manager-type=\"all-users\" time-stamp=\"2026-1-2-3-4-5\" "
       "enabled-for-enabled-all=\"true\"",
       true, true},
      {"marked disabled",
       "plugin-manager-type=\"all-users\" time-stamp=\"2026-1-2-3-4-5\" "
       "enabled-for-enabled-all=\"false\"",
       true, false},
      {"unreadable copy", "?", true, false},
  };
  const CZorbExtension copy = Entry(extcode::kPluginAllUsers, false, true, u"Disk:Store:Tool.kxi");
  const CString path = CString(m_host.m_extensionsFolder.c_str()) + u":Tool.kxi";
  for (const Case& c : cases) {
    std::filesystem::remove(sandbox.posix("host/Extensions/Tool.kxi"));
    if (c.root != nullptr && std::string(c.root) == "?")
      sandbox.writeFile("host/Extensions/Tool.kxi", "<quillory-extension");
    else if (c.root != nullptr)
      (void)hostCopy(c.root);
    EXPECT_EQ(ExtensionStatus::EnabledInFolders(c.marking ? m_marking : m_host, copy, path),
              c.enabled)
        << c.name;
  }
}

// At start-up the host's copy tells the mark only while it carries the
// store's time stamp.
TEST_F(ExtensionStatusTest, TheHostsCopyTellsTheMarkOnlyAtTheStoresTimeStamp) {
  CZorbExtension stored = Entry(extcode::kPluginAllUsers, false, true, u"Disk:Store:Tool.kxi");
  stored.m_timeStamp.setDateTimeSting(u"2026-1-2-3-4-5");
  for (const bool mark : {false, true}) {
    const CString path = hostCopy(
        "plugin-manager-type=\"all-users\" time-stamp=\"2026-1-2-3-4-5\" "
        "enabled-for-enabled-all=\"" +
        std::string(mark ? "true" : "false") + "\"");
    EXPECT_EQ(ExtensionStatus::MarkOfHostCopy(path, stored), std::optional<bool>(mark));
  }
  const CString older = hostCopy(
      "plugin-manager-type=\"all-users\" time-stamp=\"2025-1-2-3-4-5\" "
      "enabled-for-enabled-all=\"true\"");
  EXPECT_EQ(ExtensionStatus::MarkOfHostCopy(older, stored), std::nullopt);
  sandbox.writeFile("host/Extensions/Tool.kxi", "<quillory-extension");
  EXPECT_EQ(ExtensionStatus::MarkOfHostCopy(older, stored), std::nullopt);
  std::filesystem::remove(sandbox.posix("host/Extensions/Tool.kxi"));
  EXPECT_EQ(ExtensionStatus::MarkOfHostCopy(older, stored), std::nullopt);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

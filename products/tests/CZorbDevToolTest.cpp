/*
 * Checks CZorbTesselBuilder1 and CZorbTesselBuilder1_5 against a fake machine and compares their
 * getters with tables of expected values. Each test's fixture installs the XML proxy and the
 * pinger and resets the static product and multi-user state, and its destructor puts them back.
 * The checks cover the fixed names of each release, detection of an installed tool by folder and
 * package name after its bundle is renamed, and Supports answers for the tool's own name and the
 * host family. A table traces how MassageDestination rewrites source-control paths.
 */
#include "products/CZorbDevTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "products/tests/ProductTestSupport.h"
#include "testsupport/FakeMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::FakeHost;
using testsupport::FakeMachine;

// Calls a const getter through a member-function pointer and returns what it wrote, so one helper
// serves every CString getter in the table checks.
CString get(const CZorbProduct& product, void (CZorbProduct::*getter)(CString&) const) {
  CString out;
  (product.*getter)(out);
  return out;
}

class DevTool : public ::testing::Test {
 protected:
  // Resets the global state each test relies on: the proxy and pinger first, then the default
  // locale and system token, then the multi-user members, which are reset before they are
  // initialized again so no user setup from an earlier test survives.
  DevTool() {
    CZorbGetXMLProxy::SetInstance(&proxy);
    CZorbProduct::SetPinger(&FakeMachine::pingCurrent);
    CZorbProduct::_defaultLocale.Empty();
    CZorbProduct::_SystemToken.clear();
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbOS::InitMultiUserMembers();
  }
  // Undoes the constructor in reverse order; the proxy is set back to null because the proxy
  // member is destroyed with the fixture.
  ~DevTool() override {
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbProduct::SetPinger(nullptr);
    CZorbGetXMLProxy::SetInstance(nullptr);
  }

  // Both releases ship as the same package in the web host's folder.
  static FakeHost tool(const std::string& version) {
    // Only the version varies between callers; the signature "TslB" is the one GetAppSignature is
    // expected to return below.
    FakeHost host;
    host.name = "TesselBuilder_1_5";
    host.folder = "Applications/Quillory Loomwright QV 2004";
    host.signature = "TslB";
    host.version = version;
    return host;
  }

  CZorbXmlPairsProxy proxy;
  producttest::MessageTexts texts;
};

TEST_F(DevTool, NamesOfBothReleases) {
  // CZorbTesselBuilder1_5 is handled through a CZorbTesselBuilder1 pointer, so one table covers
  // both. The two rows differ only in name, version text and executable; package, debug
  // executable, signature and signature version are the same for both.
  CZorbTesselBuilder1 one;
  CZorbTesselBuilder1_5 oneFive;
  const struct {
    CZorbTesselBuilder1* product;
    const char16_t* name;
    const char16_t* version;
    const char16_t* executable;
  } rows[] = {{&one, u"Tessel Builder", u"1.0", u"TesselBuilder_1"},
              {&oneFive, u"Tessel Builder 1.5", u"1.5", u"Tessel Builder"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.product->GetAppSignatureVersion());
    CZorbTesselBuilder1& p = *r.product;
    EXPECT_EQ(get(p, &CZorbProduct::GetName), r.name);
    // In both rows the bin folder name equals the product name, e.g. "Tessel Builder 1.5" for the
    // 1.5 release.
    EXPECT_EQ(get(p, &CZorbProduct::GetBinFolderName), r.name);
    CString version;
    p.GetVersionAsString(version);
    EXPECT_EQ(version, r.version);
    EXPECT_EQ(get(p, &CZorbProduct::GetExecutableFileName), r.executable);
    EXPECT_EQ(get(p, &CZorbProduct::GetExecutablePackageName), u"TesselBuilder_1_5");
    EXPECT_EQ(get(p, &CZorbProduct::GetDebugExecutableFileName), u"Tessel BuilderD");
    EXPECT_EQ(p.GetAppSignature(), platform::fourCC("TslB"));
    EXPECT_EQ(p.GetAppSignatureVersion(), 1u);
    EXPECT_TRUE(p.SupportsMultiUser());
    EXPECT_TRUE(p.SupportsMultiUserAdmin());
    // The rest is the web host's version 7.
    EXPECT_EQ(get(p, &CZorbProduct::GetApplicationFolderName), u"Quillory Loomwright QV 2004");
    EXPECT_EQ(get(p, &CZorbProduct::GetConfigurationFolderName), u"Configuration");
    EXPECT_EQ(get(p, &CZorbProduct::GetBazaarName), u"loomwright");
    EXPECT_EQ(get(p, &CZorbProduct::GetProductFamily), u"Loomwright");
    CZorbVersionNumber low, high;
    // For both releases the range is the host's 7.0.0 to 8.0.0, not the tool's own version.
    p.GetAppVersionRange(low, high);
    EXPECT_EQ(CString(low), u"7.0.0");
    EXPECT_EQ(CString(high), u"8.0.0");
  }
}

TEST_F(DevTool, FoundInTheWebHostFolderAndSupportsByVersion) {
  const struct {
    const char* installed;
    const char16_t* version;
    bool tessel1;   // "Tessel Builder" from 1
    bool tessel15;  // "Tessel Builder" from 1.5
  } cases[] = {{"1.0.2", u"1.0.2", true, false}, {"1.5", u"1.5", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    FakeMachine machine;
    // addHost creates the bundle on disk, which makes the rename below possible.
    const FakeMachine::Host& host = machine.addHost(tool(c.installed));
    // The tool's bundle carries no ".app": it is found by its folder and
    // package name (the signature search keeps to the range 7 to 8).
    std::filesystem::rename(host.bundle, host.installFolder + "/TesselBuilder_1_5");
    CZorbTesselBuilder1_5 product;
    product.Initialize();
    ASSERT_TRUE(product.IsInstalled());
    // The install folder is compared in its colon-separated form.
    EXPECT_EQ(get(product, &CZorbProduct::GetInstallFolder), host.installFolderColon().c_str());
    CZorbVersionNumber version;
    product.GetVersion(version);
    // Both sides pass through CZorbVersionNumber, so "1.5" is compared in its normalized text
    // rather than as typed.
    EXPECT_EQ(CString(version), CString(CZorbVersionNumber(c.version)));

    // A requirement under the tool's own name is compared with the installed tool version.
    EXPECT_EQ(product.Supports(u"Tessel Builder", u"1", nullptr), c.tessel1);
    EXPECT_EQ(product.Supports(u"Tessel Builder", u"1.5", nullptr), c.tessel15);
    // Web-host extensions up to version 7, whatever the tool's version.
    EXPECT_TRUE(product.Supports(u"Loomwright", u"7", nullptr));
    // Host-family requirements are judged against the 7-to-8 range: "7" passes and "8" fails for
    // both installed versions.
    EXPECT_FALSE(product.Supports(u"Loomwright", u"8", nullptr));
    EXPECT_FALSE(product.Supports(u"Emberly", u"1", nullptr));
  }
}

TEST_F(DevTool, SourceControlFilesGoToTheCommonFolderOfTheYear) {
  const struct {
    const char16_t* from;
    const char16_t* to;
  } rows[] = {
      {u"$loomwright:Tessel Builder 1.5:Configuration:SourceControl:a.dll",
       u"$loomwright:Common:2004:SourceControl:a.dll"},
      {u"$loomwright:Tessel Builder 1.5:configuration:sourcecontrol:a.dll",
       u"$loomwright:Common:configuration:sourcecontrol:a.dll"},
      {u"$loomwright:Tessel Builder 1.5:Configuration:Commands:a.js",
       u"$loomwright:Tessel Builder 1.5:Configuration:Commands:a.js"},
      {u"$loomwright:Tessel Builder 1.5:CONFIGURATION:SOURCECONTROL:a.dll",
       u"$loomwright:Common:CONFIGURATION:SOURCECONTROL:a.dll"},
      {u"$loomwright:Tessel Builder 1.5:Configuration~!SourceControl:a.dll",
       u"$loomwright:Common:2004~!SourceControl:a.dll"},
      {u"$loomwright:Tessel Builder 1.5:ConfigurationSourceControl:a.dll",
       u"$loomwright:Tessel Builder 1.5:ConfigurationSourceControl:a.dll"},
      {u"$loomwright:Tessel Builder 1.5:Configuration:Source",
       u"$loomwright:Tessel Builder 1.5:Configuration:Source"},
      {u"Configuration:SourceControl", u"2004:SourceControl"},
  };
  // Read from the rows: a path with a configuration segment followed by a source-control segment
  // gets "Common" in place of its product folder whatever the case, but "Configuration" becomes
  // "2004" only when spelled exactly. The "~!" separator still matches. A joined
  // "ConfigurationSourceControl" and a bare "Source" are left alone, and a path with no product
  // folder only has "Configuration" swapped.
  CZorbTesselBuilder1_5 product;
  for (const auto& r : rows) {
    // One product serves every row; each row starts from a fresh copy of its input string.
    CString path = r.from;
    product.MassageDestination(path);
    EXPECT_EQ(path, r.to);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

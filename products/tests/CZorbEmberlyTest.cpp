/*
 * Checks the CZorbEmberly classes from version 3 to 11 against a fake machine whose hosts are
 * added with a folder, signature, version and, where needed, a specifier and configuration pairs.
 * The fixture installs the XML proxy and the pinger and clears the default locale, system token
 * and locale list around each test. Helpers turn CString results into std::u16string so they can
 * be compared and printed. The tests cover discovery by signature within each class's version
 * range and where the extensions folder comes from: bundle localizations, the default locale or a
 * configuration file. They also cover user switching through SetPaths, Supports,
 * MassageDestination, restart rules, registry keys and running detection.
 */
#include "products/CZorbEmberly.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "extension/CZorbExtension.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "platform/os/PlatformConfig.h"
#include "products/tests/ProductTestSupport.h"
#include "testsupport/FakeMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::ConfigPairs;
using testsupport::FakeHost;
using testsupport::FakeMachine;

std::u16string str(const CString& text) {
  // Copies exactly GetLength code units starting at Get(), so the result does not depend on a
  // terminator.
  return std::u16string(text.Get(), static_cast<size_t>(text.GetLength()));
}

CString get(const CZorbProduct& product, void (CZorbProduct::*getter)(CString&) const) {
  CString out;
  (product.*getter)(out);
  return out;
}

// For a product whose host was not found, the tests below show this is the low end of its range.
std::u16string versionOf(const CZorbProduct& product) {
  CZorbVersionNumber version;
  product.GetVersion(version);
  return str(CString(version));
}

using Factory = std::function<std::unique_ptr<CZorbEmberly>()>;

template <typename T>
Factory make() {
  return [] { return std::make_unique<T>(); };
}

class Emberly : public ::testing::Test {
 protected:
  // The locale list is reset at both ends so the preferred-language overrides in the version 8
  // test cannot leak into other tests.
  Emberly() {
    CZorbOS::InitMultiUserMembers();
    CZorbGetXMLProxy::SetInstance(&proxy);
    CZorbProduct::SetPinger(&FakeMachine::pingCurrent);
    CZorbProduct::_defaultLocale.Empty();
    CZorbProduct::_SystemToken.clear();
    CZorbOS::ResetLocaleListForTest();
  }
  ~Emberly() override {
    CZorbProduct::_defaultLocale.Empty();
    CZorbProduct::SetPinger(nullptr);
    CZorbGetXMLProxy::SetInstance(nullptr);
    CZorbOS::ResetLocaleListForTest();
  }

  // The application of a version in "Applications/<name>".
  const FakeMachine::Host& addEmberly(const std::string& name, const std::string& version,
                                      const std::string& specifier = "",
                                      const ConfigPairs& config = {}) {
    // Every host added here has signature "ZURA", and its name is the last segment of its folder;
    // specifier and config stay empty unless the caller passes them.
    FakeHost host;
    host.name = name;
    host.folder = "Applications/" + name;
    host.signature = "ZURA";
    host.version = version;
    host.specifier = specifier;
    host.config = config;
    return machine.addHost(host);
  }

  void addLocalizations(const FakeMachine::Host& host, std::initializer_list<const char*> names) {
    // Creates one empty ".lproj" folder per name under the bundle's Resources; the version 8 test
    // picks its extensions subfolder from these.
    for (const char* name : names)
      std::filesystem::create_directories(host.bundle + "/Contents/Resources/" + name + ".lproj");
  }

  FakeMachine machine;
  CZorbXmlPairsProxy proxy;
  producttest::MessageTexts texts;
};

TEST_F(Emberly, EveryVersionIsFoundBySignatureWithinItsRange) {
  const struct {
    Factory factory;
    const char* application;
    const char* version;
    const char16_t* name;
    const char16_t* configuration;
    const char16_t* reported;
  } cases[] = {
      {make<CZorbEmberly3>(), "Emberly 3", "3.0.1", u"Emberly 3", u"Settings", u"3.0.1"},
      {make<CZorbEmberly4>(), "Emberly 4", "4.1.0", u"Emberly 4", u"Configuration", u"4.1.0"},
      {make<CZorbEmberly6>(), "Emberly QV", "6.0.2", u"Emberly QV", u"Configuration", u"6.0.2"},
      {make<CZorbEmberly7>(), "Emberly QV 2004", "7.0.1", u"Emberly QV 2004", u"Configuration",
       u"7.0.1"},
      // Version 9 without product information is found as version 8 is.
      {make<CZorbEmberly9>(), "Emberly 9", "9.0.3", u"Emberly WB3", u"Configuration", u"9.0.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.application);
    // Before the host is added, detection fails and the extensions folder is empty.
    auto product = c.factory();
    product->Initialize();
    EXPECT_FALSE(product->IsInstalled());
    EXPECT_EQ(get(*product, &CZorbProduct::GetExtensionsFolder), u"");

    FakeHost host;
    host.name = c.application;
    host.folder = std::string("Applications/") + c.application;
    host.signature = "ZURA";
    host.version = c.version;
    const FakeMachine::Host& installed = machine.addHost(host);
    // A new product is built, so detection runs against a machine that now holds the host.
    product = c.factory();
    product->Initialize();
    ASSERT_TRUE(product->IsInstalled());
    const std::u16string install = installed.installFolderColon();
    EXPECT_EQ(str(get(*product, &CZorbProduct::GetInstallFolder)), install);
    EXPECT_EQ(get(*product, &CZorbProduct::GetName), c.name);
    EXPECT_EQ(versionOf(*product), c.reported);
    const std::u16string extensions = str(get(*product, &CZorbProduct::GetExtensionsFolder));
    // The extensions folder is the install folder, then the configuration folder name, then
    // ":Extensions:", whose length is the 12 added here. Anything after that, such as a language
    // segment, is not checked.
    EXPECT_EQ(extensions.substr(0, install.size()), install);
    EXPECT_EQ(extensions.substr(install.size(), std::u16string(c.configuration).size() + 12),
              std::u16string(c.configuration) + u":Extensions:");
    // BelongsTo accepts any path below the install folder and rejects an unrelated one.
    EXPECT_TRUE(product->BelongsTo((install + u"Plug-ins:a").c_str()));
    EXPECT_FALSE(product->BelongsTo(u"Disk:Elsewhere:"));
    CString error;
    // GetErrorString returns false when there is no error; otherwise the message is printed with
    // the failure.
    EXPECT_FALSE(product->GetErrorString(error)) << testing::PrintToString(str(error));
  }
}

TEST_F(Emberly, AHostOutsideTheRangeIsNotFound) {
  // An 8.0.1 host lies outside the ranges of both version 4 and version 7, so neither finds it.
  addEmberly("Emberly 8", "8.0.1");
  CZorbEmberly4 four;
  four.Initialize();
  EXPECT_FALSE(four.IsInstalled());
  EXPECT_EQ(versionOf(four), u"4.0.0");  // the range's low end
  CZorbEmberly7 seven;
  seven.Initialize();
  EXPECT_FALSE(seven.IsInstalled());
  EXPECT_EQ(get(seven, &CZorbProduct::GetExtensionsFolder), u"");
}

TEST_F(Emberly, Version8TakesTheBundlesLanguageAsItsExtensionsSubFolder) {
  const FakeMachine::Host& host = addEmberly("Emberly 8", "8.0.1");
  addLocalizations(host, {"en", "fr", "pt"});
  const struct {
    const char* preferred;
    const char16_t* folder;
  } cases[] = {{"fr_FR", u"fr"}, {"pt_BR", u"en"}, {"ko", u"en"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferred);
    platform::PlatformConfig config = platform::PlatformConfig::current();
    config.preferredLanguage = c.preferred;
    // The override lives for one iteration, and a new product is initialized under it each time.
    platform::PlatformConfig::Override override(config);
    CZorbEmberly8 product;
    product.Initialize();
    EXPECT_EQ(str(get(product, &CZorbProduct::GetExtensionsFolder)),
              host.installFolderColon() + u"Configuration:Extensions:" + c.folder + u":");
  }
}

TEST_F(Emberly, Version9TakesTheLocaleRulesForItsLanguage) {
  const FakeMachine::Host& host = addEmberly("Emberly 9", "9.0.1");
  // With de_DE as the default locale, version 9 takes only the language part, "de", as its
  // extensions subfolder.
  CZorbProduct::_defaultLocale = u"de_DE";
  CZorbEmberly9 product;
  product.Initialize();
  EXPECT_EQ(str(get(product, &CZorbProduct::GetExtensionsFolder)),
            host.installFolderColon() + u"Configuration:Extensions:de:");
  // Changing the default locale after Initialize still changes GetLanguageCode, which returns the
  // full "zh_TW" rather than its language part.
  CZorbProduct::_defaultLocale = u"zh_TW";
  CString code;
  product.GetLanguageCode(code);
  EXPECT_EQ(str(code), u"zh_TW");
  CZorbProduct::TokenMap tokens;
  // With empty destination and source, the "emberly" token maps to the install folder with a
  // trailing colon.
  product.MapTokens(CString(), CString(), tokens);
  EXPECT_EQ(tokens[u"emberly"], host.installFolderColon());
}

TEST_F(Emberly, Versions10And11AreDescribedByTheirConfigurationFile) {
  ConfigPairs config = FakeMachine::commonHostConfig("Emberly", "Emberly WB4", "10.0");
  // "$userextensionfolder" builds on "$userdatafolder", and "$brushes" on "$installfolder"; both
  // are expanded when the product reads its configuration.
  config.emplace_back("$userextensionfolder", "$userdatafolder/Vesko/Emberly WB4/Extensions");
  config.emplace_back("$brushes", "$installfolder/Brushes");
  const FakeMachine::Host& host = addEmberly("Emberly 10", "10.0.2", "emberly-10.0", config);
  CZorbEmberly10 product;
  product.Initialize();
  CString error;
  EXPECT_FALSE(product.GetErrorString(error)) << testing::PrintToString(str(error));
  // Set because the configuration registered under the specifier was found and read.
  EXPECT_TRUE(product.IsAKInitializeSuccess());
  ASSERT_TRUE(product.IsInstalled());
  ASSERT_NE(product.getProductInfo(), nullptr);
  EXPECT_EQ(str(get(product, &CZorbProduct::GetInstallFolder)), host.installFolderColon());
  // The reported version is 10.0.0, not the installed host's 10.0.2.
  EXPECT_EQ(versionOf(product), u"10.0.0");
  CZorbPath userData;
  ASSERT_TRUE(CZorbOS::GetCurrentUserAppDataPath(userData));
  // "$userdatafolder" expands to the current user's application data path, with slashes turned
  // into colons and a trailing colon added.
  EXPECT_EQ(get(product, &CZorbProduct::GetExtensionsFolder),
            userData + CString(u"Vesko:Emberly WB4:Extensions:"));
  // Set up for another user (root taking that user's copy away) and then
  // for nobody in particular again, as the engine does: its folders are
  // those of its start throughout.
  for (const char16_t* who : {u"bob", u""}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(who)));
    // Passes the unchanged install folder with user "bob" and then with an empty user; each time
    // the folders must stay those found at Initialize.
    product.SetPaths(get(product, &CZorbProduct::GetInstallFolder), who);
    EXPECT_EQ(str(get(product, &CZorbProduct::GetInstallFolder)), host.installFolderColon());
    EXPECT_EQ(get(product, &CZorbProduct::GetExtensionsFolder),
              userData + CString(u"Vesko:Emberly WB4:Extensions:"));
  }
  CZorbProduct::TokenMap tokens;
  product.MapTokens(CString(), CString(), tokens);
  // The token key drops the leading "$", and "$installfolder" expands to the colon install folder.
  EXPECT_EQ(tokens[u"brushes"], host.installFolderColon() + u"Brushes");
  // With product information there is no "emberly" token, unlike version 9 above.
  EXPECT_EQ(tokens.count(u"emberly"), 0u);

  // Without product information the messaging-ready flag is down, though
  // the host is still found by its signature.
  machine.setProgramMarker("Flag.useOld", true);
  CZorbEmberly10 old;
  // Checked before Initialize: the flag is down and there is no product information. Initialize
  // still finds the install folder by signature.
  EXPECT_FALSE(old.IsAKInitializeSuccess());
  EXPECT_EQ(old.getProductInfo(), nullptr);
  old.Initialize();
  EXPECT_EQ(str(get(old, &CZorbProduct::GetInstallFolder)), host.installFolderColon());
}

TEST_F(Emberly, WithoutAnExtensionsFolderVersion11IsNotInstalled) {
  // Unlike the version 10 test, the pairs here have no "$userextensionfolder", and without it
  // version 11 is neither installed nor initialized successfully.
  addEmberly("Emberly 11", "11.0", "emberly-11.0",
             FakeMachine::commonHostConfig("Emberly", "Emberly WB5", "11.0"));
  CZorbEmberly11 product;
  product.Initialize();
  EXPECT_FALSE(product.IsInstalled());
  EXPECT_FALSE(product.IsAKInitializeSuccess());

  // Nothing is registered as "emberly-10.0": no install folder to read.
  CZorbEmberly10 unregistered;
  // The only specifier registered is "emberly-11.0", so a version 10 product fails this check even
  // before Initialize.
  EXPECT_FALSE(unregistered.IsAKInitializeSuccess());
}

TEST_F(Emberly, AnswersTheEnginesQuestions) {
  CZorbEmberly9 nine;
  // Sets the version directly with no host, so Supports is judged against 9.0.2.
  nine.SetVersion(u"9.0.2");
  const struct {
    const char16_t* product;
    const char16_t* version;
    bool supported;
  } supports[] = {{u"Emberly 8", u"8", true},
                  {u"EMBERLY", u"9.0.2", true},
                  {u"Emberly", u"9.1", false},
                  {u"Embers", u"1", false},
                  {u"The Emberly", u"1", false},
                  // Wrapped to 16 bits these would read 9 and -1.
                  {u"Emberly", u"65545", false},
                  {u"Emberly", u"65535", false}};
  for (const auto& c : supports)
    EXPECT_EQ(nine.Supports(c.product, c.version, u"8"), c.supported)
        << testing::PrintToString(std::u16string(c.product));

  const struct {
    const CZorbEmberly* product;
    const char16_t* in;
    const char16_t* out;
  } destinations[] = {
      {&nine, u"Disk:Apps:Emberly 9:settings:Commands:a.js",
       u"Disk:Apps:Emberly 9:Configuration:Commands:a.js"},
      {&nine, u"Disk:Apps:Emberly 9:SettingsX:a", u"Disk:Apps:Emberly 9:SettingsX:a"},
  };
  for (const auto& d : destinations) {
    CString path = d.in;
    d.product->MassageDestination(path);
    EXPECT_EQ(str(path), d.out);
  }
  // Version 3 rewrites in the other direction, "Configuration" to "Settings", and IsSupported
  // reports false for it.
  CZorbEmberly3 three;
  CString path = u"Disk:E:Configuration:a";
  three.MassageDestination(path);
  EXPECT_EQ(str(path), u"Disk:E:Settings:a");
  EXPECT_FALSE(three.IsSupported());

  CZorbExtension command;
  command.m_type = 1;
  CZorbExtension other;
  other.m_type = 2;
  // For an extension: type 1 needs no restart when the flag is true, and type 2 needs one when it
  // is false. For a path under "jsextensions" the answer follows the flag.
  EXPECT_FALSE(nine.RequiresRestart(&command, true));
  EXPECT_TRUE(nine.RequiresRestart(&other, false));
  EXPECT_TRUE(nine.RequiresRestart(u"Disk:A:jsextensions:b", true));
  EXPECT_FALSE(nine.RequiresRestart(u"Disk:A:jsextensions:b", false));

  CString key;
  // The keys of versions 3 and 9 differ in the vendor segment as well as the version number.
  three.GetAppRegKey(key);
  EXPECT_EQ(str(key), u"Software\\Quillory\\Emberly\\3\\Installation");
  nine.GetAppRegKey(key);
  EXPECT_EQ(str(key), u"Software\\Vesko\\Emberly\\9\\Installation");
  CZorbPath bin;
  // BuildBinPath appends the vendor folder and the bin folder name "Emberly WB3" to the given
  // base, ending with a colon.
  nine.BuildBinPath(u"Disk:Data:", bin);
  EXPECT_EQ(str(bin), u"Disk:Data:Vesko:Emberly WB3:");
}

TEST_F(Emberly, RunningIsTheMessagingPingElseTheProcessBySignature) {
  const FakeMachine::Host& host = addEmberly("Emberly 8", "8.0.1");
  CZorbEmberly8 eight;
  eight.Initialize();
  // Not running until the fake machine marks the host's process as running.
  EXPECT_FALSE(eight.IsRunning());
  machine.setRunning(host.spec.name, true);
  EXPECT_TRUE(eight.IsRunning());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

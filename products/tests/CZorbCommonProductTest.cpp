/*
 * Tests CZorbCommonProduct, a product whose properties all come from a host's configuration
 * parameters. The fixture sets the XML proxy and the pinger, clears the static default locale and
 * system token, and rebuilds the OS user-folder members, so each test starts from the same
 * process-wide state; the destructor undoes each of these. Tests add a host to a FakeMachine,
 * often rewriting its parameters with the with/without helpers, then build a product through
 * make(), which also calls Initialize. Checks cover installed state, getters, tokens, reported
 * errors, running detection, restart rules, language, version range and extension listing.
 */
#include "products/CZorbCommonProduct.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "extension/CZorbExtension.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/StringUtil.h"
#include "products/tests/ProductTestSupport.h"
#include "testsupport/FakeMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::ConfigPairs;
using testsupport::FakeHost;
using testsupport::FakeMachine;

// Converts to UTF-8 for failure messages and comparisons with std::string paths.
std::string utf8(const CString& text) {
  std::string out;
  StringUtil::convertStringToSingle(text, out);
  return out;
}

CString wide(const std::string& utf8) {
  CString out;
  StringUtil::convertStringToWide(utf8, out);
  return out;
}

// Replaces the value of the first pair with this key, or appends the pair if none has it; the copy
// it returns lets calls nest.
ConfigPairs with(ConfigPairs pairs, const std::string& key, const std::string& value) {
  for (auto& pair : pairs) {
    if (pair.first != key) continue;
    pair.second = value;
    return pairs;
  }
  pairs.emplace_back(key, value);
  return pairs;
}

// The parameters of a complete host of this suite, with a token defined
// through a token and the optional ones.
ConfigPairs completeConfig() {
  // userextensionfolder is pointed through $userbinfolder, defined just below, so building the
  // product has to resolve a token through another token.
  ConfigPairs config = with(FakeMachine::commonHostConfig("Tessel", "Tessel Studio 3", "3.0.2"),
                            "userextensionfolder", "$userbinfolder/Extensions");
  config.insert(config.end(), {{"$userbinfolder", "$userdatafolder/Vesko/Tessel Studio 3"},
                               {"familyname", "Tessel Family"},
                               {"binaryname", "Tessel Studio"},
                               {"iconpath", "Resources/tessel.png"}});
  return config;
}

// Drops every pair with this key, not only the first.
ConfigPairs without(ConfigPairs pairs, const std::string& key) {
  std::erase_if(pairs, [&](const auto& pair) { return pair.first == key; });
  return pairs;
}

class CommonProduct : public ::testing::Test {
 protected:
  // The statics and OS members persist across tests in one process, so each is reset here before
  // the first product is built.
  CommonProduct() {
    CZorbGetXMLProxy::SetInstance(&proxy);
    CZorbProduct::SetPinger(&FakeMachine::pingCurrent);
    CZorbProduct::_defaultLocale.Empty();
    CZorbProduct::_SystemToken.clear();
    // The user's folders come from the system's description, which another
    // suite of this process may have forgotten.
    CZorbOS::ResetMultiUserMembersForTest();
    // Reset first so the init actually reruns instead of keeping another suite's result.
    CZorbOS::InitMultiUserMembers();
  }
  ~CommonProduct() override {
    // Leaves the OS members reset so the next suite initialises them for itself.
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbProduct::_defaultLocale.Empty();
    CZorbProduct::SetPinger(nullptr);
    CZorbGetXMLProxy::SetInstance(nullptr);
  }

  // The host "Tessel Studio" in "Applications/Tessel Studio 3", known to
  // the product database as "tessel-3.0" unless registered is false.
  const FakeMachine::Host& addHost(const ConfigPairs& config, bool registered = true) {
    FakeHost host;
    host.name = "Tessel Studio";
    host.folder = "Applications/Tessel Studio 3";
    host.signature = "TsSt";
    host.version = "3.0.2";
    // Without a specifier the product database cannot find the host, and only a path given to the
    // product can reach it.
    if (registered) host.specifier = "tessel-3.0";
    host.config = config;
    return machine.addHost(host);
  }

  // An empty path leaves the lookup to the product database under "tessel-3.0".
  std::unique_ptr<CZorbCommonProduct> make(const CString& path = CString()) {
    auto product = std::make_unique<CZorbCommonProduct>(u"tessel-3.0", path);
    product->Initialize();
    return product;
  }

  // Calls a const getter through a pointer to member and returns its output, so each check fits on
  // one line.
  static CString get(const CZorbCommonProduct& product,
                     void (CZorbCommonProduct::*getter)(CString&) const) {
    CString out;
    (product.*getter)(out);
    return out;
  }

  FakeMachine machine;
  CZorbXmlPairsProxy proxy;
  producttest::MessageTexts texts;
};

TEST_F(CommonProduct, IsBuiltFromItsParameters) {
  const FakeMachine::Host& host = addHost(completeConfig());
  auto product = make();

  EXPECT_TRUE(product->IsAKInitializeSuccess());
  ASSERT_TRUE(product->IsInstalled());
  const CString install = host.installFolderColon().c_str();
  EXPECT_EQ(get(*product, &CZorbProduct::GetInstallFolder), install);
  // The configuration path is the install folder followed by "Configuration:VornConfig.xml".
  EXPECT_EQ(product->m_vornConfigPath, install + CString(u"Configuration:VornConfig.xml"));
  EXPECT_EQ(get(*product, &CZorbProduct::GetName), u"Tessel Studio 3");
  EXPECT_EQ(get(*product, &CZorbProduct::GetProductFamily), u"Tessel");
  EXPECT_EQ(get(*product, &CZorbProduct::GetBazaarName), u"Tessel");
  EXPECT_EQ(get(*product, &CZorbProduct::GetGroupName), u"Tessel Family");
  EXPECT_EQ(get(*product, &CZorbProduct::GetExecutableFileName), u"Tessel Studio.app");
  // iconpath is relative and is joined to the POSIX install folder.
  EXPECT_EQ(get(*product, &CZorbProduct::GetProductIconPath),
            wide(host.installFolder + "/Resources/tessel.png"));
  // The extensions folder ends with the separator, as every product's does.
  EXPECT_EQ(
      get(*product, &CZorbProduct::GetExtensionsFolder),
      (machine.colon("Users/ann/Library/Application Support/Vesko/Tessel Studio 3/Extensions") +
       u":")
          .c_str());
  CZorbVersionNumber version, low, high;
  product->GetVersion(version);
  EXPECT_EQ(CString(version), u"3.0.2");
  product->GetAppVersionRange(low, high);
  EXPECT_EQ(CString(low), u"3.0.2");
  // The upper bound is the next major version: 3.0.2 gives 4.0.0.
  EXPECT_EQ(CString(high), u"4.0.0");
  CString error;
  // A false result means no error is recorded; the streamed text shows any error that was.
  EXPECT_FALSE(product->GetErrorString(error)) << utf8(error);

  // The "$" tokens, resolved to colon paths, go to each install.
  CZorbProduct::TokenMap tokens;
  // MapTokens hands out the "$" parameters without their "$", as colon paths; installfolder drops
  // the final ":", and productname is absent because it has no "$".
  product->MapTokens(u"", u"", tokens);
  EXPECT_EQ(tokens[u"installfolder"],
            std::u16string(install.Get()).substr(0, static_cast<size_t>(install.GetLength() - 1)));
  EXPECT_EQ(tokens[u"userbinfolder"],
            machine.colon("Users/ann/Library/Application Support/Vesko/Tessel Studio 3"));
  EXPECT_EQ(tokens[u"userdatafolder"], machine.colon("Users/ann/Library/Application Support"));
  EXPECT_EQ(tokens[u"locale"], u"en_US");
  EXPECT_EQ(tokens.count(u"productname"), 0u);
}

TEST_F(CommonProduct, TokenDefinedThroughATokenResolves) {
  addHost(with(completeConfig(), "$scripts", "$userbinfolder/Scripts"));
  auto product = make();
  ASSERT_TRUE(product->IsInstalled());
  CZorbProduct::TokenMap tokens;
  product->MapTokens(u"", u"", tokens);
  EXPECT_EQ(tokens[u"scripts"],
            machine.colon("Users/ann/Library/Application Support/Vesko/Tessel Studio 3/Scripts"));
}

// supportedinsuite must be exactly "WB5": a missing value, other case, other suite or trailing
// space all leave the product not installed.
TEST_F(CommonProduct, OnlyTheCurrentSuiteIsKept) {
  const FakeMachine::Host& host = addHost(completeConfig());
  const struct {
    const char* suite;  // null: not given
    bool installed;
  } cases[] = {{nullptr, false}, {"WB5", true}, {"wb5", false}, {"WB4", false}, {"WB5 ", false}};
  for (const auto& c : cases) {
    // The suite parameter is removed first, so each case sets it at most once.
    ConfigPairs config = without(completeConfig(), "supportedinsuite");
    if (c.suite) config.emplace_back("supportedinsuite", c.suite);
    machine.writeVornConfig(host.spec.folder + "/Configuration", config);
    auto product = make();
    EXPECT_EQ(product->IsInstalled(), c.installed) << (c.suite ? c.suite : "(none)");
    // Refused for its suite, it is still a well-formed product.
    EXPECT_TRUE(product->IsAKInitializeSuccess());
  }
}

// Each of these lacks a required parameter, has one that does not resolve, or has an empty display
// name; any of them makes the product both uninstalled and a failed initialisation.
TEST_F(CommonProduct, IncompleteParametersMakeItUnusable) {
  const FakeMachine::Host& host = addHost(completeConfig());
  const std::vector<ConfigPairs> configs = {
      without(completeConfig(), "productname"),
      without(completeConfig(), "displayname"),
      without(completeConfig(), "productversion"),
      without(completeConfig(), "userextensionfolder"),
      with(completeConfig(), "productversion", "$nothing"),
      with(completeConfig(), "displayname", ""),
  };
  for (const ConfigPairs& config : configs) {
    machine.writeVornConfig(host.spec.folder + "/Configuration", config);
    auto product = make();
    EXPECT_FALSE(product->IsInstalled());
    EXPECT_FALSE(product->IsAKInitializeSuccess());
  }
  // Optional ones only fall back.
  machine.writeVornConfig(
      host.spec.folder + "/Configuration",
      without(without(without(completeConfig(), "iconpath"), "binaryname"), "familyname"));
  auto product = make();
  EXPECT_TRUE(product->IsInstalled());
  // Without the optional parameters the icon path falls back to "NoDefined" and the executable and
  // group names are empty.
  EXPECT_EQ(get(*product, &CZorbProduct::GetProductIconPath), u"NoDefined");
  EXPECT_EQ(get(*product, &CZorbProduct::GetExecutableFileName), u"");
  EXPECT_EQ(get(*product, &CZorbProduct::GetGroupName), u"");
}

TEST_F(CommonProduct, UnresolvedTokenIsReported) {
  addHost(with(completeConfig(), "$scripts", "$nowhere/Scripts"));
  auto product = make();
  EXPECT_FALSE(product->IsInstalled());
  EXPECT_FALSE(product->IsAKInitializeSuccess());
  // The error names the product, the parameter and its unresolved value, separated by "|".
  EXPECT_EQ(producttest::Error(*product), u"4185[Tessel Studio 3|scripts|$nowhere/Scripts]");
}

TEST_F(CommonProduct, ConfigurationThatCannotBeParsedIsReported) {
  const FakeMachine::Host& host = addHost(completeConfig());
  machine.writeFile(host.spec.folder + "/Configuration/VornConfig.xml", "<Configuration><");
  // Built without calling Initialize, yet the parse failure is already recorded as an error with
  // the POSIX path of the file.
  CZorbCommonProduct product(u"tessel-3.0", u"");
  EXPECT_FALSE(product.IsInstalled());
  EXPECT_FALSE(product.IsAKInitializeSuccess());
  const std::string file = machine.posix(host.spec.folder + "/Configuration/VornConfig.xml");
  EXPECT_EQ(producttest::Error(product),
            u"4487[" + std::u16string(file.begin(), file.end()) + u"|is not well-formed XML]");
}

TEST_F(CommonProduct, WithoutAConfigurationItIsUnusable) {
  addHost({});
  auto product = make();
  EXPECT_FALSE(product->IsInstalled());
  EXPECT_FALSE(product->IsAKInitializeSuccess());
}

// With no registered host and no path, the product is neither installed nor initialised, and
// supports nothing.
TEST_F(CommonProduct, UnknownHostWithoutAPathIsNotInstalled) {
  auto product = make();
  EXPECT_FALSE(product->IsInstalled());
  EXPECT_FALSE(product->IsAKInitializeSuccess());
  EXPECT_FALSE(product->Supports(u"anything", u"1", u""));
}

// A registration that points at a missing folder gives a product that initialised but is not
// installed.
TEST_F(CommonProduct, RegisteredFolderThatIsGoneIsNotInstalled) {
  machine.registerApplication("tessel-3.0", machine.posix("Applications/Gone/Tessel Studio.app"));
  CZorbCommonProduct product(u"tessel-3.0", u"");
  EXPECT_FALSE(product.IsInstalled());
  EXPECT_TRUE(product.IsAKInitializeSuccess());
}

// The host is not registered, so only the given path can find it; all three spellings lead to the
// same install folder and the same POSIX $installfolder token.
TEST_F(CommonProduct, AGivenPathServesAHostTheDatabaseDoesNotKnow) {
  const FakeMachine::Host& host = addHost(completeConfig(), false);
  // The path as POSIX text, with a final "/", or in colon form: the token
  // is the POSIX form every time.
  for (const CString& path : {wide(host.installFolder), wide(host.installFolder + "/"),
                              CString(host.installFolderColon().c_str())}) {
    CZorbCommonProduct product(u"tessel-3.0", path);
    product.Initialize();
    ASSERT_TRUE(product.IsInstalled()) << utf8(path);
    EXPECT_EQ(get(product, &CZorbProduct::GetInstallFolder), host.installFolderColon().c_str());
    EXPECT_EQ(product.m_privateTokens[u"$installfolder"],
              std::u16string(wide(host.installFolder).Get()));
  }
}

// The product counts as running only while the host is marked running and its ping returns exactly
// the expected answer; any other answer, even one differing by case or a trailing space, means not
// running.
TEST_F(CommonProduct, RunsOnlyWhenThePingAnswersExactly) {
  addHost(completeConfig());
  auto product = make();
  EXPECT_FALSE(product->IsRunning());
  machine.setRunning("Tessel Studio", true);
  EXPECT_TRUE(product->IsRunning());
  for (const char* answer :
       {"ECHO_RESPONSE ", "ECHO_RESPONSEX", "ECHO_RESPONS", "echo_response", "", "Timeout"}) {
    machine.setPingAnswer("tessel-3.0", answer);
    EXPECT_FALSE(product->IsRunning()) << answer;
  }
  EXPECT_EQ(machine.pings().back(), "tessel-3.0");

  // Without a messaging name nothing is asked.
  const size_t asked = machine.pings().size();
  // Built with an empty specifier, the product sends no ping, so the count of pings stays the
  // same.
  CZorbCommonProduct nameless(u"", wide(machine.host("Tessel Studio")->installFolder));
  EXPECT_FALSE(nameless.IsRunning());
  EXPECT_EQ(machine.pings().size(), asked);
}

// Per these cases, a supported name is the family name in any case or a longer name starting with
// it; a shorter prefix, another name, an empty name or null are refused.
TEST_F(CommonProduct, SupportsAndRestartRules) {
  const FakeMachine::Host& host = addHost(completeConfig());
  auto product = make();
  ASSERT_TRUE(product->IsInstalled());
  const struct {
    const char16_t* name;
    bool supported;
  } names[] = {{u"Tessel", true}, {u"TESSEL", true}, {u"tessel studio 9", true},
               {u"Tesse", false}, {u"Other", false}, {u"", false},
               {nullptr, false}};
  for (const auto& n : names)
    EXPECT_EQ(product->Supports(n.name, u"99", nullptr), n.supported)
        << (n.name ? utf8(n.name) : "(null)");

  // A command-type extension needs no restart and a type 2 one does, whichever flag is given.
  CZorbExtension command;
  command.m_type = CZorbCommonProduct::kCommandExtensionType;
  CZorbExtension object;
  object.m_type = 2;
  EXPECT_FALSE(product->RequiresRestart(&command, true));
  EXPECT_TRUE(product->RequiresRestart(&object, false));
  // A path in a lower-case "jsextensions" folder needs a restart; the mixed-case folder, the
  // Commands folder and a null path do not.
  EXPECT_TRUE(product->RequiresRestart(u"Disk:A:jsextensions:x.js", true));
  EXPECT_FALSE(product->RequiresRestart(u"Disk:A:JSExtensions:x.js", false));
  EXPECT_FALSE(product->RequiresRestart(u"Disk:A:Commands:x.js", true));
  EXPECT_FALSE(product->RequiresRestart(static_cast<const char16_t*>(nullptr), true));

  // The install folder lower-cased still counts as inside the product, so the comparison ignores
  // case.
  CString inside = host.installFolderColon().c_str();
  inside.MakeLower();
  inside += u"Configuration:Menus.xml";
  EXPECT_TRUE(product->BelongsTo(inside));
  EXPECT_FALSE(product->BelongsTo(u"Disk:Applications:Other:"));
  EXPECT_TRUE(product->CanDelete(inside));
}

// The static default locale wins over the host's defaultlocale parameter; with both gone the
// user's preferred language is used.
TEST_F(CommonProduct, LanguageComesFromTheInterfaceThenTheHostThenTheUser) {
  addHost(with(completeConfig(), "defaultlocale", "fr_FR"));
  auto product = make();
  CString code;
  product->GetLanguageCode(code);
  EXPECT_EQ(code, u"fr_FR");
  EXPECT_EQ(product->m_privateTokens[u"$locale"], u"fr_FR");
  CZorbProduct::_defaultLocale = u"ja_JP";
  product->GetLanguageCode(code);
  EXPECT_EQ(code, u"ja_JP");
  CZorbProduct::_defaultLocale.Empty();
  // Erasing the parameter from the private tokens removes the host's choice for the next lookup.
  product->m_privateTokens.erase(u"defaultlocale");
  product->GetLanguageCode(code);
  EXPECT_EQ(code, wide(CZorbOS::GetUserPreferredLanguageCode()));
}

TEST_F(CommonProduct, VersionRange) {
  addHost(with(completeConfig(), "productversion", "10.0.2"));
  auto product = make();
  CZorbVersionNumber low, high;
  product->GetAppVersionRange(low, high);
  EXPECT_EQ(CString(low), u"10.0.2");
  EXPECT_EQ(CString(high), u"11.0.0");
  // A zero version makes both bounds zero rather than adding one to the major part.
  product->SetVersion(CZorbVersionNumber());
  product->GetAppVersionRange(low, high);
  EXPECT_EQ(CString(low), u"0.0.0");
  EXPECT_EQ(CString(high), u"0.0.0");
}

// Broken.kxi is not well-formed and is left out; files under Disabled are listed as disabled;
// ON.kxi differs from On.kxi only in case and is not listed.
TEST_F(CommonProduct, ListsItsInstalledAndDisabledExtensions) {
  addHost(completeConfig());
  auto product = make();
  ASSERT_TRUE(product->IsInstalled());
  const std::string extensions =
      machine.homeRelative() + "/Library/Application Support/Vesko/Tessel Studio 3/Extensions";
  machine.writeFile(extensions + "/On.kxi", "<quillory-extension name=\"On\" version=\"1.0\" />");
  machine.writeFile(extensions + "/Broken.kxi", "<quillory-extension");
  machine.writeFile(extensions + "/Disabled/Off.kxi",
                    "<quillory-extension name=\"Off\" version=\"2.0\" />");
  // The first of two names that differ only in case is listed.
  machine.writeFile(extensions + "/Disabled/ON.kxi",
                    "<quillory-extension name=\"On again\" version=\"1.0\" />");

  // The caller owns the list and each extension in it, which the loop deletes.
  std::unique_ptr<CZorbProduct::ExtensionList> list(
      product->GetExtensionsFromConfigurationFolders());
  ASSERT_NE(list, nullptr);
  std::vector<std::pair<std::u16string, bool>> found;
  for (CZorbExtension* extension : *list) {
    found.emplace_back(std::u16string(extension->m_name.Get()), extension->Enabled());
    delete extension;
  }
  EXPECT_EQ(found, (std::vector<std::pair<std::u16string, bool>>{{u"On", true}, {u"Off", false}}));
}

// The machine's common parameters alone, without this suite's extras, must give a complete product
// with the standard extensions folder.
TEST_F(CommonProduct, TheMachinesCommonHostParametersAreComplete) {
  addHost(FakeMachine::commonHostConfig("Tessel", "Tessel Studio 3", "3.0.2"));
  auto product = make();
  EXPECT_TRUE(product->IsAKInitializeSuccess());
  ASSERT_TRUE(product->IsInstalled());
  EXPECT_EQ(
      get(*product, &CZorbProduct::GetExtensionsFolder),
      (machine.colon("Users/ann/Library/Application Support/Vesko/Tessel Studio 3/Extensions") +
       u":")
          .c_str());
  CString error;
  EXPECT_FALSE(product->GetErrorString(error)) << utf8(error);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

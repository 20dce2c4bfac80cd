/*
 * Tests how CZoltProductInfoFromArbor turns a host's configuration file into token maps. Each test
 * registers a fake host on a FakeMachine and builds the source from a product specifier plus
 * pointers to the fixture's two maps. It then calls processTokenString with the host's install
 * folder in colon form, which writes the configuration path to configPath and fills tokens and
 * configTokens. The fixture installs a RecordingProxy as the process-wide XML proxy before any
 * source exists and removes it afterwards, so each test sees only its own parse requests.
 */
#include "products/CZoltProductInfoFromArbor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbXmlPairs.h"
#include "testsupport/FakeMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::ConfigPairs;
using testsupport::FakeHost;
using testsupport::FakeMachine;

using Tokens = CZorbProductInfo::TokenMap;
using ConfigTokens = CZorbProductInfo::ConfigTokenMap;

// Records what the parser is asked, answering through the in-process
// routine.
class RecordingProxy : public CZorbXmlPairsProxy {
 public:
  // Records the request before passing it on, so tests can check the file text, the key prefix and
  // how many parses were asked for, while the real in-process parse still fills the maps.
  bool getXMLinfoFromBareString(const CString& text, const CString& keyPrefix) override {
    requests.emplace_back(text, keyPrefix);
    return CZorbXmlPairsProxy::getXMLinfoFromBareString(text, keyPrefix);
  }
  // One entry per parse request, in call order: the text handed in, then the key prefix.
  std::vector<std::pair<std::u16string, std::u16string>> requests;
};

class ProductInfo : public ::testing::Test {
 protected:
  // The proxy must be set before a source is built, and the destructor clears it so nothing later
  // in the process reaches this fixture's member after it is destroyed.
  ProductInfo() { CZorbGetXMLProxy::SetInstance(&proxy); }
  ~ProductInfo() override { CZorbGetXMLProxy::SetInstance(nullptr); }

  // Every host of this suite gets the specifier "lumen-11.0", which read() passes to the source;
  // inInstallFolder places the configuration file directly in the install folder rather than in
  // its Configuration subfolder. The returned reference belongs to machine.
  const FakeMachine::Host& addHost(const ConfigPairs& config, bool inInstallFolder = false) {
    FakeHost host;
    host.name = "Vesko Lumen WB5";
    host.folder = "Applications/Vesko Cobalt";
    host.signature = "LmN5";
    host.version = "11.0";
    host.specifier = "lumen-11.0";
    host.config = config;
    host.configInInstallFolder = inInstallFolder;
    return machine.addHost(host);
  }

  // Reads the host's configuration into the maps; the configuration path
  // goes to configPath.
  bool read(const FakeMachine::Host& host, bool caseSensitive = false) {
    // A fresh source writes into the fixture's maps on each call, so entries from an earlier read
    // stay unless a test resets the maps first.
    CZoltProductInfoFromArbor info(u"lumen-11.0", &configTokens, &tokens);
    return info.processTokenString(host.installFolderColon().c_str(), configPath, caseSensitive);
  }

  FakeMachine machine;
  RecordingProxy proxy;
  Tokens tokens;
  ConfigTokens configTokens;
  CString configPath;
};

// Builds an expected token map from literal pairs, so whole maps can be compared with one
// EXPECT_EQ.
Tokens tokensOf(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) {
  Tokens out;
  for (const auto& [k, v] : pairs) out.SetAt(k, v);
  return out;
}

TEST_F(ProductInfo, InstallFolderIsTheFolderThatHoldsTheRegisteredApplication) {
  const FakeMachine::Host& host = addHost({});
  CZoltProductInfoFromArbor info(u"lumen-11.0", &configTokens, &tokens);
  CString folder = u"stale";
  info.GetInstallFolderName(folder);
  EXPECT_EQ(folder,
            CString(std::u16string(host.installFolder.begin(), host.installFolder.end()).c_str()));

  // A path ending in "/" gives the path without it; one without "/" stays
  // whole; an unknown name gives nothing.
  machine.registerApplication("tool-1.0", "/Apps/Tool.app/");
  machine.registerApplication("bare-1.0", "Bare.app");
  // A name without a language finds the host registered with one.
  machine.registerApplication("local-2.0-en_us", "/Apps/Local/Local.app");
  // "local-2.0" finds "local-2.0-en_us" through the language rule, while "local-3.0" matches no
  // registration and yields an empty folder.
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"tool-1.0", u"/Apps/Tool.app"},
      {u"bare-1.0", u"Bare.app"},
      {u"none-1.0", u""},
      {u"local-2.0", u"/Apps/Local"},
      {u"local-3.0", u""}};
  for (const auto& [name, expected] : cases) {
    CZoltProductInfoFromArbor other(name.c_str(), &configTokens, &tokens);
    CString out = u"stale";
    other.GetInstallFolderName(out);
    EXPECT_EQ(out, expected.c_str()) << std::string(name.begin(), name.end());
  }
}

TEST_F(ProductInfo, ConfigurationBecomesLowerCaseTokens) {
  const FakeMachine::Host& host = addHost({{"ProductName", "Lumen"},
                                           {"$UserBinFolder", "$userdatafolder/Vesko/Lumen"},
                                           {"name", "second"},
                                           {"Name", "first"}});
  tokens.SetAt(u"$sharedcommondatafolder", u"/Library/Application Support");
  // The entry seeded before the read must survive next to the parsed ones, so the parse adds to
  // the map rather than replacing it.
  ASSERT_TRUE(read(host));

  EXPECT_EQ(configPath, (host.installFolderColon() + u"Configuration:VornConfig.xml").c_str());
  ASSERT_EQ(proxy.requests.size(), 1u);
  EXPECT_EQ(proxy.requests[0].first,
            std::u16string(host.configFile.begin(), host.configFile.end()));
  // The source asks the parser only for pairs under this key prefix.
  EXPECT_EQ(proxy.requests[0].second, u"Configuration.VariableForPlexo.Data");
  // "Name" sorts before "name", so the later "name" wins.
  EXPECT_EQ(tokens, tokensOf({{u"$sharedcommondatafolder", u"/Library/Application Support"},
                              {u"productname", u"Lumen"},
                              {u"$userbinfolder", u"$userdatafolder/Vesko/Lumen"},
                              {u"name", u"second"}}));
  // configTokens holds each parsed key once, lower-cased, with an empty value.
  ConfigTokens expected;
  for (const char16_t* k : {u"productname", u"$userbinfolder", u"name"}) expected.SetAt(k, u"");
  EXPECT_EQ(configTokens, expected);
}

TEST_F(ProductInfo, CaseSensitiveTokensKeepTheirCase) {
  const FakeMachine::Host& host = addHost({{"ProductName", "Lumen"}, {"productname", "other"}});
  // With caseSensitive true, keys that differ only in case stay two separate tokens.
  ASSERT_TRUE(read(host, true));
  EXPECT_EQ(tokens, tokensOf({{u"ProductName", u"Lumen"}, {u"productname", u"other"}}));
}

// isLegalContext checks a key containing "/" against its value: the key's part from the first "/"
// must match the value's tail, ignoring case. On a match the key's slashes become ":" and the tail
// is cut from the value, e.g. "a/b/c" with "x/B/c" gives "a:b:c" and "x". On a mismatch both are
// left as they were; a key without "/" is legal and unchanged.
TEST_F(ProductInfo, ContextKeysTable) {
  struct Case {
    std::u16string key, value;
    bool legal;
    std::u16string outKey, outValue;
  };
  const std::vector<Case> cases = {
      {u"plain", u"/a/b", true, u"plain", u"/a/b"},
      {u"$lumen/configuration", u"/Apps/Lumen/CONFIGURATION", true, u"$lumen:configuration",
       u"/Apps/Lumen"},
      {u"$lumen/configuration", u"/Apps/Lumen/Other", false, u"$lumen/configuration",
       u"/Apps/Lumen/Other"},
      {u"a/b/c", u"x/B/c", true, u"a:b:c", u"x"},
      // Shorter than the tail: nothing is read before the value's start.
      {u"$lumen/configuration", u"ion", false, u"$lumen/configuration", u"ion"},
      {u"a/", u"", false, u"a/", u""},
      {u"a/", u"x/", true, u"a:", u"x"},
  };
  // isLegalContext rewrites key and value in place, so each case starts from fresh copies.
  for (const Case& c : cases) {
    CString key = c.key.c_str();
    CString value = c.value.c_str();
    EXPECT_EQ(CZoltProductInfoFromArbor::isLegalContext(key, value), c.legal)
        << std::string(c.key.begin(), c.key.end());
    EXPECT_EQ(key, c.outKey.c_str());
    EXPECT_EQ(value, c.outValue.c_str());
  }
}

// Only the pair whose value ends in its key's context is kept, and in rewritten form; the other is
// dropped without failing the read.
TEST_F(ProductInfo, PairsWhoseContextDisagreesAreLeftOut) {
  const FakeMachine::Host& host = addHost({{"$lumen/Configuration", "/Apps/Lumen/CONFIGURATION"},
                                           {"$tool/Configuration", "/Apps/Tool/Other"}});
  ASSERT_TRUE(read(host));
  EXPECT_EQ(tokens, tokensOf({{u"$lumen:configuration", u"/Apps/Lumen"}}));
}

TEST_F(ProductInfo, FileInTheInstallFolderIsTheFallback) {
  const FakeMachine::Host& host = addHost({{"productname", "Lumen"}}, true);
  ASSERT_TRUE(read(host));
  // With no Configuration subfolder file, the path is the install folder followed directly by the
  // file name.
  EXPECT_EQ(configPath, (host.installFolderColon() + u"VornConfig.xml").c_str());
  EXPECT_EQ(tokens, tokensOf({{u"productname", u"Lumen"}}));
}

// Both a missing file and an empty one clear both maps, ask the parser nothing and still return
// true; configPath is set either way.
TEST_F(ProductInfo, MissingOrEmptyFileEmptiesBothMaps) {
  const FakeMachine::Host& host = addHost({});
  for (bool empty : {false, true}) {
    // The second round writes an empty file in the place the first round found nothing.
    if (empty) machine.writeFile(host.spec.folder + "/Configuration/VornConfig.xml", "");
    tokens = tokensOf({{u"$locale", u"en_US"}});
    configTokens.SetAt(u"old", u"");
    ASSERT_TRUE(read(host));
    EXPECT_TRUE(tokens.empty());
    EXPECT_TRUE(configTokens.empty());
    EXPECT_TRUE(proxy.requests.empty());
  }
  EXPECT_EQ(configPath, (host.installFolderColon() + u"Configuration:VornConfig.xml").c_str());
}

// The unclosed XML makes the parser refuse, so read returns false and the seeded tokens stay as
// they were.
TEST_F(ProductInfo, RefusedParseFailsAndLeavesTheMaps) {
  const FakeMachine::Host& host = addHost({{"productname", "Lumen"}});
  machine.writeFile(host.spec.folder + "/Configuration/VornConfig.xml",
                    "<Configuration><VariableForPlexo><Data key=\"a\">");
  tokens = tokensOf({{u"$locale", u"en_US"}});
  EXPECT_FALSE(read(host));
  EXPECT_EQ(tokens, tokensOf({{u"$locale", u"en_US"}}));
}

// With no proxy installed the read still succeeds, but no token is added, removed or read back.
TEST_F(ProductInfo, WithoutAProxyNothingIsMapped) {
  const FakeMachine::Host& host = addHost({{"productname", "Lumen"}});
  CZorbGetXMLProxy::SetInstance(nullptr);
  tokens = tokensOf({{u"$locale", u"en_US"}});
  EXPECT_TRUE(read(host));
  EXPECT_EQ(tokens, tokensOf({{u"$locale", u"en_US"}}));
  CString value = u"kept";
  CZoltProductInfoFromArbor(u"lumen-11.0", &configTokens, &tokens).GetValue(u"productname", value);
  EXPECT_EQ(value, u"kept");
}

// Setting the program marker switches the source to mock data, which changes both the configPath
// output and whether the host's file is read.
TEST_F(ProductInfo, MockDataDecidesWhetherAConfigurationIsFound) {
  const FakeMachine::Host& host = addHost({{"productname", "Lumen"}});
  machine.setProgramMarker("Flag.useMock", true);

  // No mock file: as if the host had no configuration.
  configPath = u"unchanged";
  ASSERT_TRUE(read(host));
  EXPECT_TRUE(tokens.empty());
  EXPECT_EQ(configPath, u"unchanged");

  // A mock file: the host's own file is parsed, its path not handed out.
  machine.writeFile("Applications/Plexar.app/Contents/MacOS/lumen-11.0", "mocked");
  ASSERT_TRUE(read(host));
  EXPECT_EQ(configPath, u"unchanged");
  EXPECT_EQ(tokens, tokensOf({{u"productname", u"Lumen"}}));
  CString value;
  CZoltProductInfoFromArbor(u"lumen-11.0", &configTokens, &tokens).GetValue(u"productname", value);
  EXPECT_EQ(value, u"Lumen");
}

// Names that climb out of the program's folder, or are empty, never reach the planted file; the
// source behaves as if no mock data existed and empties the tokens.
TEST_F(ProductInfo, MockDataIsReadOnlyFromTheProgramsFolder) {
  const FakeMachine::Host& host = addHost({{"productname", "Lumen"}});
  machine.setProgramMarker("Flag.useMock", true);
  machine.writeFile("Applications/Plexar.app/Contents/secret", "mocked");
  for (const char16_t* name : {u"../secret", u"..", u""}) {
    tokens = tokensOf({{u"$locale", u"en_US"}});
    CZoltProductInfoFromArbor info(name, &configTokens, &tokens);
    ASSERT_TRUE(info.processTokenString(host.installFolderColon().c_str(), configPath, false));
    EXPECT_TRUE(tokens.empty());
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

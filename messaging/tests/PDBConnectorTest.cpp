/*
 * Tests the connector that builds the application registry from a product database and an
 * installer database, through a library loaded from the built application bundle. The fixture
 * points the library loader at that bundle, fakes streams, fixes the locale and lays out both
 * databases in a temporary directory through TarnFixture. Tests fill those databases before
 * constructing the connector that reads them. Checks cover how keys fill AKConnectorAppInfo and
 * how a location is found: a stored path, an installer payload's configuration path, a redirect or
 * an accepted https address. Also covered are the group list, reloading on changed modification
 * times, in-memory edits, the wrapper's error codes and connector names.
 */
#include "messaging/PDBConnector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "messaging/ArborTalkUtils.h"
#include "messaging/PDBInitLists.h"
#include "messaging/PDBIterator.h"
#include "messaging/PDBRemoveFromGroup.h"
#include "messaging/PDBWrapper.h"
#include "messaging/SharedLib.h"
#include "messaging/Specifier.h"
#include "messaging/tests/AlertCapture.h"
#include "messaging/tests/FakeInterAppStream.h"
#include "messaging/tests/MemoryConnector.h"
#include "testsupport/OpenFiles.h"
#include "testsupport/TarnFixture.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::AKConnectorAppInfo;
using Velt::PDBConnector;
using Velt::VtString;
using Specifier = Velt::ArborTalk::Specifier;
using testsupport::TarnFixture;

// Built from pointer and length, so the copy needs no terminator and keeps every byte.
std::string text(const VtString& s) {
  return std::string(s.get(), static_cast<size_t>(s.length()));
}

// The laid-out program holds the library; the fixture's databases are the
// ones it reads.
class ProductDatabase : public ::testing::Test {
 protected:
  ProductDatabase() {
    // The bundle path is process-wide; the destructor resets it to empty so no later test loads
    // the library from here.
    Velt::ArborTalkUtils::SharedLib::setApplicationBundle(PLEXAR_BINARY_DIR "/Plexar.app");
  }
  ~ProductDatabase() override { Velt::ArborTalkUtils::SharedLib::setApplicationBundle(""); }

  // Returns a new connector; the one test that calls this hands it straight to ScopedConnector.
  PDBConnector* connect() { return new PDBConnector("plexo-5.0", true, PDBConnector::kOpal); }

  // Listed in index order, which the tests expect to match registration order.
  std::vector<std::string> specifiers(const PDBConnector& connector) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < connector.getNumberOfRegisteredApplications(); ++i)
      out.push_back(text(connector.getApplicationSpecifier(i)));
    return out;
  }
  std::vector<std::string> groups(const PDBConnector& connector) {
    std::vector<std::string> out;
    // A missing cache gives an empty vector rather than a failure.
    if (const auto* list = connector.getGroupsCache())
      for (int32_t i = 0; i < list->length(); ++i) out.push_back(text(*(*list)[i]));
    return out;
  }
  AKConnectorAppInfo entry(const PDBConnector& connector, const char* specifier) {
    AKConnectorAppInfo info;
    const auto* list = connector.getAppInfoList();
    // A missing specifier fails the test, and a default-constructed entry is returned.
    EXPECT_TRUE(list && list->find(specifier, info)) << specifier;
    return info;
  }

  // Probes of fixed names reach no other process.
  ScopedFakeStreams fakes;
  ScopedLocale locale{"en_US"};
  // Declared before tarn, and members are built in declaration order, so dir's path exists when
  // tarn is built from it.
  TempDir dir;
  TarnFixture tarn{dir.path()};
};

TEST_F(ProductDatabase, EveryKeyFillsItsField) {
  // SomethingElse is the one key the connector does not know; the test expects one alert naming
  // its subdomain path and the key.
  tarn.registerApplication("Full", {{"Specifier", "Full-2.0-EN_US"},
                                    {"Path", "/Apps/Full.app"},
                                    {"WindowClassName", "FullWindow"},
                                    {"DisplayName", "Full Application"},
                                    {"BundleIdentifier", "com.vesko.full"},
                                    {"ArborTalkVersion", "1.5"},
                                    {"AllowMultipleInstances", "true"},
                                    {"IsShellTool", "true"},
                                    {"SupportsORKT", "true"},
                                    {"MessageAuthentication", "false"},
                                    {"MessageDigest", "yes"},
                                    {"ExecutableBasename", "FullExe"},
                                    {"ExecutableExtensionMac", "bin"},
                                    {"OMVDictionary", "full.omv"},
                                    {"DeveloperInstallPath", "/Dev/Full.app"},
                                    {"RedirectTo", "missing-1.0"},
                                    {"SomethingElse", "x"}});
  // With no Specifier key, the ProductCode gives the specifier. "TRUE" is not "true", so that flag
  // stays false.
  tarn.registerApplication("code", {{"ProductCode", "Coded-1.0"},
                                    {"Path", "/Apps/Coded.app"},
                                    {"AllowMultipleInstances", "TRUE"},
                                    {"ExecutableExtensionMac", ""}});
  AlertCapture alerts;
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  ASSERT_TRUE(connector.isGood());
  // Specifier values are lowercased, "Full-2.0-EN_US" becoming "full-2.0-en_us", and entries keep
  // registration order.
  EXPECT_EQ(specifiers(connector), (std::vector<std::string>{"full-2.0-en_us", "coded-1.0"}));

  const AKConnectorAppInfo full = entry(connector, "full-2.0-en_us");
  EXPECT_EQ(text(full.mLocation), "/Apps/Full.app");
  EXPECT_EQ(text(full.mWindowClassName), "FullWindow");
  EXPECT_EQ(text(full.mDisplayName), "Full Application");
  EXPECT_EQ(text(full.mBundleIdentifier), "com.vesko.full");
  EXPECT_EQ(full.mArborTalkVersion, 1.5);
  EXPECT_TRUE(full.mAllowMultipleInstances);
  EXPECT_TRUE(full.mIsShellTool);
  EXPECT_TRUE(full.mSupportsORKT);
  EXPECT_FALSE(full.mMessageAuthentication);
  EXPECT_FALSE(full.mMessageDigest);  // only "true" is true
  EXPECT_EQ(text(full.mExecutableBasename), "FullExe");
  EXPECT_EQ(text(full.mExecutableExtension), "bin");
  EXPECT_EQ(text(full.mOMVDictionary), "full.omv");
  EXPECT_EQ(text(full.mDeveloperInstallPath), "/Dev/Full.app");
  // The redirect target is kept as given though no entry of that name exists; this entry stays
  // because it has a stored Path.
  EXPECT_EQ(text(full.mRedirectTo), "missing-1.0");
  EXPECT_EQ(alerts.count("PDBConnector: Ignoring unknown key (/vesko/arbortalk/Full, "
                         "key=SomethingElse)"),
            1);

  const AKConnectorAppInfo coded = entry(connector, "coded-1.0");
  EXPECT_FALSE(coded.mAllowMultipleInstances);
  // Keys left out take defaults: authentication on, protocol version 2.0, and an empty extension
  // stays empty.
  EXPECT_TRUE(coded.mMessageAuthentication);
  EXPECT_EQ(coded.mArborTalkVersion, 2.0);
  EXPECT_EQ(text(coded.mExecutableExtension), "");
  // The window class defaults to the application name.
  EXPECT_EQ(text(coded.mWindowClassName), "coded");
  // The per-specifier query follows the entry's MessageAuthentication key.
  EXPECT_FALSE(connector.getMessageAuthentication("full-2.0-en_us"));
  EXPECT_EQ(text(connector.getName()), "PDB");
}

TEST_F(ProductDatabase, LocationsComeFromPathsPayloadsRedirectsAndTrustedAddresses) {
  // By specifier, with a stored path.
  tarn.registerApplication("lumen-9.0-en_us", {{"Specifier", "lumen-9.0-en_us"},
                                               {"Path", "/Applications/Lumen 9/Lumen.app"}});
  // Through the installer payload that names it: its configuration path
  // loses five components.
  tarn.registerApplication("emberly-9.0",
                           {{"ProductCode", "emberly-9.0"}, {"ExecutableBasename", "Emberly"}});
  // The payload's domain data lists two codes, each a subdomain path; the first differs in case
  // from its subdomain and still matches it.
  tarn.setDomainData(1, "{PAYLOAD-E}", "ArborTalkCode", "/vesko/arbortalk/Emberly-9.0");
  tarn.setDomainData(1, "{PAYLOAD-E}", "ArborTalkCode1", "/vesko/arbortalk/emberly-9.5");
  tarn.addPayload("{PAYLOAD-E}");
  // Five components are dropped from this path, the file name and four directories. What is left
  // is the directory that receives "<basename>.app".
  tarn.setPayloadData("{PAYLOAD-E}", 4, "KMTConfigPath",
                      "/Applications/Emberly 9/Config/a/b/c/kmt.xml");
  // Same payload and basename, but as a shell tool with an empty extension its location ends in
  // ".term".
  tarn.registerApplication(
      "emberly-9.5",
      {{"ExecutableBasename", "Emberly"}, {"IsShellTool", "true"}, {"ExecutableExtensionMac", ""}});
  // Redirected to the entry of another application.
  tarn.registerApplication("arbor-2.0", {{"RedirectTo", "lumen-9.0-en_us"}});
  // An https address on the maker's domain.
  tarn.registerApplication("web-1.0", {{"ExecutableBasename", "https://apps.vesko.com/web"}});
  // A host that only ends in the domain's letters, with no dot before them, is refused, so this
  // entry has no location and is dropped.
  tarn.registerApplication("fake-1.0", {{"ExecutableBasename", "https://evilvesko.com/web"}});
  // No location anywhere: dropped.
  tarn.registerApplication("nowhere-1.0", {{"DisplayName", "Nowhere"}});
  // Group entries are lowercased when cached.
  tarn.addGroupEntry("WB/3/Arbor-2.0");
  tarn.addGroupEntry("wb/3/lumen-9.0");

  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  ASSERT_TRUE(connector.isGood());
  // Both entries without a location are missing, and the rest keep registration order.
  EXPECT_EQ(specifiers(connector),
            (std::vector<std::string>{"lumen-9.0-en_us", "emberly-9.0", "emberly-9.5", "arbor-2.0",
                                      "web-1.0"}));
  EXPECT_EQ(text(connector.getApplicationPath("emberly-9.0", nullptr)),
            "/Applications/Emberly 9/Emberly.app");
  EXPECT_EQ(text(connector.getApplicationPath("emberly-9.5", nullptr)),
            "/Applications/Emberly 9/Emberly.term");
  // The redirect takes the path of the entry it names.
  EXPECT_EQ(text(connector.getApplicationPath("arbor-2.0", nullptr)),
            "/Applications/Lumen 9/Lumen.app");
  EXPECT_EQ(text(connector.getApplicationPath("web-1.0", nullptr)), "https://apps.vesko.com/web");
  EXPECT_EQ(groups(connector), (std::vector<std::string>{"wb/3/arbor-2.0", "wb/3/lumen-9.0"}));

  // The registry serves completion and group resolution.
  ScopedConnector scope(connect());
  // Specifier with true completes a partial name against the connector installed just above; the
  // partial name's case does not matter.
  EXPECT_EQ(text(Specifier("Lumen", true)), "lumen-9.0-en_us");
  EXPECT_EQ(text(Specifier("emberly", true)), "emberly-9.5");
  EXPECT_EQ(text(Velt::ArborTalkConnector::get()->findPreferredApp("arbor-2.0", "lumen", "wb")),
            "lumen-9.0-en_us");
}

TEST_F(ProductDatabase, TheConfigurationPathIsLookedForInThreePlaces) {
  tarn.registerApplication("a-1.0", {{"ExecutableBasename", "A"}});
  tarn.registerApplication("b-1.0", {{"ExecutableBasename", "B"}});
  tarn.registerApplication("c-1.0", {{"ExecutableBasename", "C"}});
  tarn.registerApplication("d-1.0", {{"ExecutableBasename", "D"}});
  const char* const payloads[] = {"{A}", "{B}", "{C}", "{D}"};
  const char* const codes[] = {"a-1.0", "b-1.0", "c-1.0", "d-1.0"};
  for (int i = 0; i < 4; ++i) {
    tarn.addPayload(payloads[i]);
    tarn.setDomainData(1, payloads[i], "ArborTalkCode",
                       std::string("/vesko/arbortalk/") + codes[i]);
  }
  // The installer's payload data comes first, then the product database,
  // then the installer's base domain; an empty value counts as none.
  tarn.setPayloadData("{A}", 4, "KMTConfigPath", "/1/2/3/4/5/a/x.xml");
  // The same payload also has a value stored under 4, which wins; the "/wrong" prefix would show
  // if this one were used.
  tarn.setPayloadData("{A}", 0, "KMTConfigPath", "/wrong/2/3/4/5/a/x.xml");
  // Empty, so it counts as none, and the product database's value for this payload is used.
  tarn.setPayloadData("{B}", 4, "KMTConfigPath", "");
  tarn.setDomainData(1, "{B}", "KMTConfigPath", "/1/2/3/4/5/b/x.xml");
  // Only stored under 0, so it is found in the last place searched.
  tarn.setPayloadData("{C}", 0, "KMTConfigPath", "/1/2/3/4/5/c/x.xml");
  // Codes are read until one is missing: d's second code is never seen.
  tarn.setDomainData(1, "{D}", "ArborTalkCode2", "/vesko/arbortalk/a-1.0");

  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  // "/1/2/3/4/5/a/x.xml" loses x.xml, a, 5, 4 and 3, leaving "/1/2"; the basename and ".app"
  // follow.
  EXPECT_EQ(text(connector.getApplicationPath("a-1.0", nullptr)), "/1/2/A.app");
  EXPECT_EQ(text(connector.getApplicationPath("b-1.0", nullptr)), "/1/2/B.app");
  EXPECT_EQ(text(connector.getApplicationPath("c-1.0", nullptr)), "/1/2/C.app");
  // d has a code but no configuration path anywhere, so it has no location.
  EXPECT_EQ(connector.getNumberOfRegisteredApplications(), 3);  // d has no location
}

TEST_F(ProductDatabase, HostsRegisteredThroughAPayloadLieAboveItsConfiguration) {
  tarn.registerApplication("lumen-9.0-en_us", {{"ExecutableBasename", "Lumen"}});
  tarn.registerApplication("lumen-10.0-en_us", {{"ExecutableBasename", "Lumen 10"}});
  // One payload lists two codes, the second in other case. Both hosts resolve to the directory
  // five components above the configuration file, each with its own basename, blanks kept.
  tarn.registerPayload("{LUMEN}", "/Applications/Lumen/Config/a/b/c/kmt.xml",
                       {"lumen-9.0-en_us", "Lumen-10.0-EN_US"});
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  EXPECT_EQ(text(connector.getApplicationPath("lumen-9.0-en_us", nullptr)),
            "/Applications/Lumen/Lumen.app");
  EXPECT_EQ(text(connector.getApplicationPath("lumen-10.0-en_us", nullptr)),
            "/Applications/Lumen/Lumen 10.app");
}

// Traces: "/A/B/C/D/E/F/G.xml" has seven components, and dropping five leaves "/A/B". Five
// components leave nothing and give an empty location; six leave "/A". An empty extension gives
// ".term" for a shell tool and ".app" otherwise, while a given extension wins even for a shell
// tool. An empty basename or path gives nothing, and a developer install path replaces the whole
// result.
TEST(PDBInitLists, LocationFromAConfigurationPath) {
  const struct {
    const char* path;
    const char* basename;
    const char* extension;
    bool shellTool;
    const char* developerPath;
    const char* expected;
  } cases[] = {
      {"/A/B/C/D/E/F/G.xml", "Tool", "app", false, "", "/A/B/Tool.app"},
      {"/A/B/C/D/E.xml", "Tool", "app", false, "", ""},
      {"/A/B/C/D/E/F.xml", "Tool", "app", false, "", "/A/Tool.app"},
      {"/A/B/C", "Tool", "app", false, "", "/A/B/C/Tool.app"},  // no "." : taken whole
      {"kmt.xml", "Tool", "app", false, "", ""},
      {"/A/B/C/D/E/F/G.xml", "Tool", "", true, "", "/A/B/Tool.term"},
      {"/A/B/C/D/E/F/G.xml", "Tool", "", false, "", "/A/B/Tool.app"},
      {"/A/B/C/D/E/F/G.xml", "Tool", "exe", true, "", "/A/B/Tool.exe"},
      {"/A/B/C/D/E/F/G.xml", "", "app", false, "", ""},
      {"/A/B/C/D/E/F/G.xml", "Tool", "app", false, "/Dev/Tool.app", "/Dev/Tool.app"},
      {"", "Tool", "app", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    AKConnectorAppInfo info;
    info.mSpecifier = "tool-1.0";
    info.mExecutableBasename = c.basename;
    info.mExecutableExtension = c.extension;
    info.mIsShellTool = c.shellTool;
    info.mDeveloperInstallPath = c.developerPath;
    EXPECT_EQ(text(Velt::PDBInitLists::getLocationFromKMTConfigPath(info, c.path)), c.expected);
  }
}

// trustedURL returns the text when it accepts it and an empty string otherwise. It accepts https
// with a host that has at least one label before the maker's domain, in any case, optionally
// followed by a path or a query. It refuses the bare domain, a host that merely ends in its
// letters or puts it after "?", "#" or "@", a port, plain http and a bare name.
TEST(PDBIterator, OnlyHostsOfTheMakersDomainAreTrusted) {
  const struct {
    const char* text;
    bool trusted;
  } cases[] = {
      {"https://apps.vesko.com/web", true},     {"https://a.b.VESKO.com", true},
      {"https://apps.vesko.com?x=1", true},     {"https://evilvesko.com/web", false},
      {"https://vesko.com/web", false},         {"https://vesko.com.evil.org/", false},
      {"https://evil.org?.vesko.com/", false},  {"https://evil.org#.vesko.com/", false},
      {"https://evil.org@x.vesko.com/", false}, {"https://apps.vesko.com:8443/web", false},
      {"http://apps.vesko.com/web", false},     {"Tool", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text(Velt::PDBIterator::trustedURL(c.text)), c.trusted ? c.text : "");
  }
}

TEST_F(ProductDatabase, SpecifiersFromSubdomainNamesKeepTheirCase) {
  // A subdomain name used as the specifier keeps its case, unlike Specifier and ProductCode
  // values.
  tarn.registerApplication("Named-1.0", {{"Path", "/Apps/Named.app"}});
  tarn.registerApplication("x", {{"Path", "/Apps/X.app"}});  // too short a name
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  EXPECT_EQ(specifiers(connector), (std::vector<std::string>{"Named-1.0"}));
}

TEST_F(ProductDatabase, AnEmptyDatabaseIsAnEmptyRegistry) {
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  EXPECT_TRUE(connector.isGood());
  EXPECT_EQ(connector.getNumberOfRegisteredApplications(), 0);
  // The groups cache exists even when empty.
  ASSERT_NE(connector.getGroupsCache(), nullptr);
  EXPECT_EQ(connector.getGroupsCache()->length(), 0);
}

TEST_F(ProductDatabase, WithoutTheDatabaseThereIsNoConnector) {
  // Without the product database the connector is not good and one alert is raised;
  // createConnector then returns null.
  std::filesystem::remove(tarn.productDatabase());
  AlertCapture alerts;
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  EXPECT_FALSE(connector.isGood());
  EXPECT_EQ(alerts.count("PDBWrapper - pdbOpenSessionNoCreate() failed."), 1);
  EXPECT_EQ(Velt::ArborTalkUtils::createConnector("plexo-5.0", ""), nullptr);
  // Nor without the library.
  Velt::ArborTalkUtils::SharedLib::setApplicationBundle((dir.path() + "/Nowhere.app").c_str());
  EXPECT_EQ(Velt::ArborTalkUtils::SharedLib::loadPDBLibrary("vesko_tarn.framework"), nullptr);
  Velt::PDBWrapper wrapper(true, 1);
  EXPECT_FALSE(wrapper.isGood());
  uint32_t time = 5;
  // Without the library this call returns kLibraryNotLoaded and still zeroes its out-parameter, 5
  // becoming 0.
  EXPECT_EQ(wrapper.pdbGetLastModTime(&time), Velt::PDBWrapper::kLibraryNotLoaded);
  EXPECT_EQ(time, 0u);
}

TEST_F(ProductDatabase, WithoutTheInstallerDatabaseOnlyStoredPathsCount) {
  tarn.registerApplication("a-1.0", {{"ExecutableBasename", "A"}, {"Path", "/Apps/A.app"}});
  tarn.registerApplication("b-1.0", {{"ExecutableBasename", "B"}});
  tarn.setDomainData(1, "{B}", "ArborTalkCode", "/vesko/arbortalk/b-1.0");
  tarn.addPayload("{B}");
  tarn.setPayloadData("{B}", 4, "KMTConfigPath", "/1/2/3/4/5/b/x.xml");
  // Without the installer database, payload configuration paths cannot be read, so b-1.0 has no
  // location and only a-1.0, with its stored Path, stays.
  std::filesystem::remove(tarn.installerDatabase());
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  EXPECT_EQ(specifiers(connector), (std::vector<std::string>{"a-1.0"}));
  Velt::PDBWrapper wrapper(true, 1);
  tarnTextList payloads = nullptr;
  // Reading payloads reports the missing installer session, and adding a payload is expected to
  // return kNotSupported.
  EXPECT_EQ(wrapper.tarnGetPayloads(4, &payloads), Velt::PDBWrapper::kNoInstallerSession);
  EXPECT_EQ(wrapper.tarnAddPayload("{X}"), Velt::PDBWrapper::kNotSupported);
}

TEST_F(ProductDatabase, TheInstallerDatabaseOpensOnlyWhenAsked) {
  tarn.registerApplication("a-1.0", {{"ExecutableBasename", "A"}, {"Path", "/Apps/A.app"}});
  {
    // No payload names a host: the registry needs the product database alone.
    PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
    // The block ends this connector before the wrapper below is made.
    EXPECT_EQ(specifiers(connector), (std::vector<std::string>{"a-1.0"}));
    EXPECT_TRUE(testsupport::processHoldsOpen(tarn.productDatabase()));
    EXPECT_FALSE(testsupport::processHoldsOpen(tarn.installerDatabase()));
  }
  tarn.registerApplication("b-1.0", {{"ExecutableBasename", "B"}});
  tarn.registerPayload("{B}", "/1/2/3/4/5/b/x.xml", {"b-1.0"});
  Velt::PDBWrapper wrapper(true, 1);
  // Constructing a wrapper does not open the installer database; the first installer call below
  // does.
  EXPECT_FALSE(testsupport::processHoldsOpen(tarn.installerDatabase()));
  tarnTextList payloads = nullptr;
  ASSERT_EQ(wrapper.tarnGetPayloads(TarnFixture::kInstalled, &payloads), kTarnSuccess);
  EXPECT_STREQ(payloads[0], "{B}");
  EXPECT_TRUE(testsupport::processHoldsOpen(tarn.installerDatabase()));
  // A database that goes away after it opened is still read by its session.
  std::filesystem::remove(tarn.installerDatabase());
  const char* path = nullptr;
  // The read still succeeds after the file is removed, since the session had already opened it.
  EXPECT_EQ(wrapper.tarnGetPayloadData("{B}", 4, "KMTConfigPath", &path), kTarnSuccess);
}

TEST_F(ProductDatabase, TheConnectorOfTheLibraryIsNamedPDB) {
  // init installs a connector named "PDB". Asked for index -1, it returns the specifier it was
  // started with.
  EXPECT_EQ(Velt::ArborTalkConnector::InitTerm::init("plexo-5.0"), true);
  Velt::ArborTalkConnector* current = Velt::ArborTalkConnector::get();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(text(current->getName()), "PDB");
  EXPECT_EQ(text(current->getApplicationSpecifier(-1)), "plexo-5.0");
  // Once there is one, init keeps it.
  EXPECT_TRUE(Velt::ArborTalkConnector::InitTerm::init("other-1.0"));
  EXPECT_EQ(Velt::ArborTalkConnector::get(), current);
  // Clears the process-wide connector so later tests start without one.
  Velt::ArborTalkConnector::set(nullptr);

  for (const char* name : {"", "default", "PDB"}) {
    // "", "default" and "PDB" all make the same kind of connector; the caller owns the result and
    // deletes it.
    Velt::ArborTalkConnector* made = Velt::ArborTalkUtils::createConnector("plexo-5.0", name);
    ASSERT_NE(made, nullptr) << name;
    EXPECT_EQ(text(made->getName()), "PDB");
    delete made;
  }
  // Any other name makes no connector.
  EXPECT_EQ(Velt::ArborTalkUtils::createConnector("plexo-5.0", "XML"), nullptr);

  AlertCapture alerts;
  const struct {
    bool master;
    int32_t key;
    const char* name;
  } names[] = {
      {true, PDBConnector::kInstaller, "PDB-master-installer"},
      {true, PDBConnector::kKmt, "PDB-master-kmt"},
      {false, PDBConnector::kOpal, "PDB-cache-opal"},
      {false, PDBConnector::kKlm, "PDB-cache-klm"},
      {true, PDBConnector::kKvu, "PDB-master-kvu"},
      {true, 9, "PDB-master"},
  };
  // The name joins "PDB", "master" or "cache", and the domain key. Key 9 is not known, so only
  // "PDB-master" remains, and the test expects at least two "Unknown domain key" alerts.
  for (const auto& n : names)
    EXPECT_EQ(text(PDBConnector("plexo-5.0", n.master, n.key).getName()), n.name);
  EXPECT_GE(alerts.count("Unknown domain key"), 2);
}

TEST_F(ProductDatabase, ChangedModificationTimesReloadTheRegistry) {
  tarn.registerApplication("a-1.0", {{"Path", "/Apps/A.app"}});
  // Product database time 1000, installer database time 2000, in that order, as the later changes
  // show.
  tarn.setModificationTimes(1000, 2000);
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  // Nothing is refreshed before the registry was loaded once.
  EXPECT_FALSE(connector.updateCache(false));
  EXPECT_EQ(specifiers(connector), (std::vector<std::string>{"a-1.0"}));
  // The registry's time stamp is 2000 here.
  EXPECT_EQ(connector.getTimestamp(), 2000u);
  EXPECT_FALSE(connector.updateCache(false));

  tarn.registerApplication("b-1.0", {{"Path", "/Apps/B.app"}});
  tarn.setModificationTimes(1000, 2000);
  // b-1.0 is in the database, but unchanged times mean no reload, so it stays unseen.
  EXPECT_FALSE(connector.updateCache(false));  // the times tell of no change
  EXPECT_EQ(specifiers(connector), (std::vector<std::string>{"a-1.0"}));

  // The product database changed.
  tarn.setModificationTimes(1500, 2000);
  // A later product database time alone reloads and returns true.
  EXPECT_TRUE(connector.updateCache(false));
  EXPECT_EQ(specifiers(connector), (std::vector<std::string>{"a-1.0", "b-1.0"}));
  // The installer database changed.
  tarn.registerApplication("c-1.0", {{"Path", "/Apps/C.app"}});
  tarn.setModificationTimes(1500, 2500);
  // A later installer database time alone does the same.
  EXPECT_TRUE(connector.updateCache(false));
  EXPECT_EQ(specifiers(connector), (std::vector<std::string>{"a-1.0", "b-1.0", "c-1.0"}));
  tarn.registerApplication("d-1.0", {{"Path", "/Apps/D.app"}});
  tarn.setModificationTimes(1500, 2500);
  // A forced refresh reloads at once; nothing runs to be registered.
  EXPECT_FALSE(connector.updateCache(true));
  // d-1.0 is counted, so the forced reload happened even though the call returned false.
  EXPECT_EQ(connector.getNumberOfRegisteredApplications(), 4);
}

TEST_F(ProductDatabase, AnUnreadableValueLosesOnlyItsApplication) {
  tarn.registerApplication("a-1.0", {{"Path", "/Apps/A.app"}});
  tarn.registerApplication("b-1.0", {{"Path", "/Apps/B.app"}, {"Broken", "x"}});
  tarn.registerApplication("c-1.0", {{"Path", "/Apps/C.app"}});
  tarn.addGroupEntry("wb/1/a-1.0");
  tarn.addGroupEntry("wb/1/broken-1.0");
  // Only this value, under a key ending in "Broken", fails to read. The entry "wb/1/broken-1.0"
  // still reads, since the view matches key names, not values.
  tarn.setDomainData(1, TarnFixture::kGroupSubdomain, "GroupBroken", "wb/1/never");
  tarn.addGroupEntry("wb/1/c-1.0");
  // Reading the value of a key "Broken" or "GroupBroken" fails: the view
  // computes it with an integer overflow.
  tarn.productSql(
      "ALTER TABLE domain_data RENAME TO stored;"
      "CREATE VIEW domain_data AS SELECT seq, domain, subdomain, key,"
      " CASE WHEN key LIKE '%Broken' THEN abs(-9223372036854775807 - 1) ELSE value END AS value"
      " FROM stored;");
  AlertCapture alerts;
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  ASSERT_TRUE(connector.isGood());
  // b-1.0 is dropped along with its failed value, while a-1.0 and c-1.0 are kept.
  EXPECT_EQ(specifiers(connector), (std::vector<std::string>{"a-1.0", "c-1.0"}));
  EXPECT_EQ(groups(connector),
            (std::vector<std::string>{"wb/1/a-1.0", "wb/1/broken-1.0", "wb/1/c-1.0"}));
  // The alert names the subdomain path and the key; at least one is expected.
  EXPECT_GE(alerts.count("PDBConnector: Error while retrieving value for key "
                         "(/vesko/arbortalk/b-1.0, key=Broken)"),
            1);
}

TEST_F(ProductDatabase, GroupChangesStayInMemoryInByteOrder) {
  tarn.addGroupEntry("wb/2/b-1.0");
  tarn.addGroupEntry("wb/4/a-1.0");
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  const VtString three("3");
  // The group name is lowercased and the locale part of "c-1.0-en_us" is dropped, giving
  // "wb/3/c-1.0".
  EXPECT_TRUE(connector.addToGroup(Specifier("c-1.0-en_us", false), "WB", &three));
  // A null version gives an entry without its middle component, "wb/a-1.0".
  EXPECT_TRUE(connector.addToGroup(Specifier("a-1.0", false), "wb", nullptr));
  // Adding an existing entry returns true and adds no copy; an empty group name returns false.
  EXPECT_TRUE(connector.addToGroup(Specifier("c-1.0", false), "wb", &three));  // already there
  EXPECT_FALSE(connector.addToGroup(Specifier("c-1.0", false), "", &three));
  // Kept in byte order: "wb/2" < "wb/3" < "wb/4" < "wb/a", since digits sort before letters.
  EXPECT_EQ(groups(connector),
            (std::vector<std::string>{"wb/2/b-1.0", "wb/3/c-1.0", "wb/4/a-1.0", "wb/a-1.0"}));
  const VtString two("2");
  EXPECT_TRUE(connector.removeFromGroup(Specifier("b-1.0", false), "wb", &two));
  // Removing an entry that is not there still returns true.
  EXPECT_TRUE(connector.removeFromGroup(Specifier("z-1.0", false), "wb", &three));
  EXPECT_EQ(groups(connector), (std::vector<std::string>{"wb/3/c-1.0", "wb/4/a-1.0", "wb/a-1.0"}));
  // The database is not written.
  PDBConnector fresh("plexo-5.0", true, PDBConnector::kOpal);
  EXPECT_EQ(groups(fresh), (std::vector<std::string>{"wb/2/b-1.0", "wb/4/a-1.0"}));
  // Nor are registrations.
  EXPECT_TRUE(connector.registerApplication(Specifier("new-1.0", false), "/Apps/New.app", nullptr,
                                            false, false));
  EXPECT_EQ(connector.getNumberOfRegisteredApplications(), 1);
  EXPECT_EQ(fresh.getNumberOfRegisteredApplications(), 0);
}

// skipImport is for the connector's import; it is reached through a
// subclass here.
class ImportingConnector : public PDBConnector {
 public:
  // Derived only so the using-declaration below can make the protected skipImport callable here.
  ImportingConnector() : PDBConnector("plexo-5.0", true, kOpal) {}
  using PDBConnector::skipImport;
};

TEST_F(ProductDatabase, ImportsNeverReplaceDatabaseEntries) {
  tarn.registerApplication("a-1.0", {{"Path", "/Apps/A.app"}});
  ImportingConnector connector;
  AKConnectorAppInfo info;
  info.mSpecifier = "a-1.0";
  // An entry already in the database is skipped; one it lacks is not.
  EXPECT_TRUE(connector.skipImport(info));
  info.mSpecifier = "b-1.0";
  EXPECT_FALSE(connector.skipImport(info));
}

TEST_F(ProductDatabase, RemovingOneGroupEntryFromTheDatabase) {
  tarn.addGroupEntry("wb/1/a-1.0");
  tarn.addGroupEntry("wb/2/a-1.0");
  // Two identical entries with another between them.
  tarn.addGroupEntry("wb/1/a-1.0");
  {
    Velt::PDBWrapper wrapper(true, 1);
    // Removes only the first of the identical entries; the one after "wb/2/a-1.0" remains.
    Velt::PDBRemoveFromGroup remover("wb/1/a-1.0");
    EXPECT_TRUE(remover.run(wrapper));
    EXPECT_FALSE(remover.notFound());
    Velt::PDBRemoveFromGroup absent("wb/9/a-1.0");
    // An absent entry still runs successfully, and notFound reports that nothing matched.
    EXPECT_TRUE(absent.run(wrapper));
    EXPECT_TRUE(absent.notFound());
  }
  // The wrapper's block has ended, so it is gone before this connector reads the database.
  PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
  EXPECT_EQ(groups(connector), (std::vector<std::string>{"wb/2/a-1.0", "wb/1/a-1.0"}));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Checks the CZorbLoomwright classes from version 3 to 11 on a fake machine whose current user is
 * "ann"; appData builds paths in her Library. Version 9 is found by its application folder or by
 * signature without any configuration file. Versions 10 and 11 are registered by specifier and
 * described by webHostConfig, whose "$" entries expand into user and shared folders. Tests check
 * folders, tokens and edited files before and after SetPaths switches to another user and back,
 * and how root's folders fold into the shared one. They also cover Supports and label tables,
 * obsolete extensions, restart, transient and deletion rules, destination and extension rewriting,
 * and each version's fixed names.
 */
#include "products/CZorbLoomwright.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionProduct.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "products/CZorbLoomwrightVersions.h"
#include "products/tests/ProductTestSupport.h"
#include "testsupport/FakeMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::ConfigPairs;
using testsupport::FakeHost;
using testsupport::FakeMachine;

// Calls a const CString getter through a member pointer and returns what it wrote.
CString get(const CZorbProduct& product, void (CZorbProduct::*getter)(CString&) const) {
  CString out;
  (product.*getter)(out);
  return out;
}

// The parameters of a web host of this suite: its folders below the
// user's and the shared application data.
ConfigPairs webHostConfig(const std::string& binFolder) {
  // The entries build on one another: "$userextensionfolder" rests on "$userbinfolder", which
  // rests on "$userdatafolder". For bin folder "Loomwright Marlin A0" the user extensions folder
  // therefore ends in "Loomwright Marlin A0/en_US/Configuration/Extensions". "supportedinsuite" is
  // what version 11 requires to be WB5, and "defaultlocale" becomes the "$locale" private token.
  return {{"supportedinsuite", "WB5"},
          {"$userbinfolder", "$userdatafolder/Vesko/" + binFolder + "/en_US"},
          {"$userextensionfolder", "$userbinfolder/Configuration/Extensions"},
          {"$sharedextensionfolder",
           "$shareddatafolder/Vesko/" + binFolder + "/Configuration/Extensions"},
          {"$loomwright", "$userbinfolder"},
          {"$loomwright:configuration", "$userbinfolder/Configuration"},
          {"defaultlocale", "de_DE"}};
}

class Loomwright : public ::testing::Test {
 protected:
  // Installs the proxy and pinger, clears the locale and token, and resets the multi-user members
  // before initializing them again.
  Loomwright() {
    CZorbGetXMLProxy::SetInstance(&proxy);
    CZorbProduct::SetPinger(&FakeMachine::pingCurrent);
    CZorbProduct::_defaultLocale.Empty();
    CZorbProduct::_SystemToken.clear();
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbOS::InitMultiUserMembers();
  }
  ~Loomwright() override {
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbProduct::SetPinger(nullptr);
    CZorbGetXMLProxy::SetInstance(nullptr);
  }

  // Version 9: found by its application folder, no messaging name.
  const FakeMachine::Host& addHost9(const std::string& folder = "Applications/Vesko Loomwright WB3",
                                    const std::string& name = "Loomwright") {
    // Version 9 hosts carry signature "LmWt" with no specifier and no configuration file; folder
    // and name default to the standard install.
    FakeHost host;
    host.name = name;
    host.folder = folder;
    host.signature = "LmWt";
    host.version = "9.0.2";
    return machine.addHost(host);
  }
  const FakeMachine::Host& addHost10() {
    // Registered under "loomwright-10.0" and described by the same pairs as version 11, so both
    // share the bin folder "Loomwright Marlin A0".
    FakeHost host;
    host.name = "Loomwright WB4";
    host.folder = "Applications/Vesko Loomwright WB4";
    host.signature = "LmWt";
    host.version = "10.0.1";
    host.specifier = "loomwright-10.0";
    host.config = webHostConfig("Loomwright Marlin A0");
    return machine.addHost(host);
  }
  const FakeMachine::Host& addHost11() {
    // The name differs from the last folder segment, which matches the executable name version 11
    // reports.
    FakeHost host;
    host.name = "Vesko Loomwright WB5";
    host.folder = "Applications/Vesko Loomwright Marlin";
    host.signature = "LmWt";
    host.version = "11.0.3";
    host.specifier = "loomwright-11.0";
    host.config = webHostConfig("Loomwright Marlin A0");
    return machine.addHost(host);
  }

  std::string appData(const std::string& rest) const {
    // The test user's per-user application data; the root-user test below looks for ":Users:ann:"
    // in these paths.
    return "Users/ann/Library/Application Support/Vesko/" + rest;
  }

  FakeMachine machine;
  CZorbXmlPairsProxy proxy;
  producttest::MessageTexts texts;
};

TEST_F(Loomwright, Version9IsFoundInItsApplicationFolder) {
  const FakeMachine::Host& host = addHost9();
  CZorbLoomwright9 product;
  product.Initialize();

  ASSERT_TRUE(product.IsInstalled());
  EXPECT_TRUE(product.IsAKInitializeSuccess());
  // Version 9 initializes successfully without product information.
  EXPECT_EQ(product.getProductInfo(), nullptr);
  // Without a configuration file no parameter is missing: the host has no
  // error to report.
  EXPECT_EQ(producttest::Error(product), u"");
  EXPECT_EQ(get(product, &CZorbProduct::GetInstallFolder), host.installFolderColon().c_str());
  EXPECT_EQ(get(product, &CZorbProduct::GetName), u"Loomwright WB3");
  EXPECT_EQ(get(product, &CZorbProduct::GetProductFamily), u"Loomwright");
  EXPECT_EQ(get(product, &CZorbProduct::GetBazaarName), u"loomwright");
  CZorbVersionNumber version;
  product.GetVersion(version);
  EXPECT_EQ(CString(version), u"9.0.2");
  // The per-user folder of a standard user.
  EXPECT_EQ(get(product, &CZorbProduct::GetExtensionsFolder),
            (machine.colon(appData("Loomwright 9/Configuration/Extensions")) + u":").c_str());
  EXPECT_EQ(get(product, &CZorbProduct::GetSharedExtensionsFolder),
            machine
                .colon("Users/Shared/Library/Application Support/Vesko/Loomwright 9/"
                       "Configuration/Extensions")
                .c_str());

  // Tokens without product information: the user folder for destinations
  // in the configuration folder, else the install folder.
  CZorbProduct::TokenMap tokens;
  // A destination under Configuration maps "loomwright" to the user's bin folder with a trailing
  // colon, and "farstage" to the same value.
  product.MapTokens(u"$loomwright:Configuration:Commands:a.js", u"", tokens);
  EXPECT_EQ(tokens[u"loomwright"], machine.colon(appData("Loomwright 9")) + u":");
  EXPECT_EQ(tokens[u"farstage"], tokens[u"loomwright"]);
  // The same map is reused; any other destination overwrites "loomwright" with the install folder.
  product.MapTokens(u"$loomwright:Help:a.htm", u"", tokens);
  EXPECT_EQ(tokens[u"loomwright"], host.installFolderColon());

  // BelongsTo accepts paths below the install folder and rejects others.
  EXPECT_TRUE(product.BelongsTo(CString(host.installFolderColon().c_str()) + CString(u"A:b")));
  EXPECT_FALSE(product.BelongsTo(machine.colon("Applications/Other:b").c_str()));
}

// The files the change sets edit are the user's (compared ignoring case):
// once the folders are set for another user, that user's are, and no
// longer the first one's.
TEST_F(Loomwright, TheEditedFilesAreThoseOfTheUserTheFoldersAreFor) {
  const FakeMachine::Host& host = addHost9();
  machine.addUser("bob");
  CZorbLoomwright9 product;
  product.Initialize();
  const auto edited = [&product, this](const std::string& file) {
    // Only the user's Menus.xml counts, matched ignoring case in both folder and file name. After
    // SetPaths for "bob" his file counts and ann's no longer does.
    return product.IsEditedConfigurationFile(machine.colon(file).c_str());
  };
  const std::string annMenus = appData("Loomwright 9/Configuration/Menus/Menus.xml");
  const std::string bobMenus =
      "Users/bob/Library/Application Support/Vesko/Loomwright 9/Configuration/Menus/Menus.xml";
  EXPECT_TRUE(edited(annMenus));
  EXPECT_TRUE(edited(appData("LOOMWRIGHT 9/Configuration/Menus/menus.XML")));
  EXPECT_FALSE(edited(appData("Loomwright 9/Configuration/Menus/Other.xml")));
  EXPECT_FALSE(edited(bobMenus));
  product.SetPaths(host.installFolderColon().c_str(), u"bob");
  EXPECT_TRUE(edited(bobMenus));
  EXPECT_FALSE(edited(annMenus));
}

TEST_F(Loomwright, Version9IsFoundBySignatureButNeverTheFormerEdition) {
  // A host with the same signature but named "Farstage" in its own folder is never taken, so the
  // product stays uninstalled at its range's low end.
  addHost9("Applications/Farstage 9", "Farstage");
  {
    CZorbLoomwright9 product;
    product.Initialize();
    EXPECT_FALSE(product.IsInstalled());
    CZorbVersionNumber version;
    product.GetVersion(version);
    EXPECT_EQ(CString(version), u"9.0.0");  // the low end of the range
  }
  // A host with another name in another folder is still found by its signature.
  const FakeMachine::Host& host = addHost9("Applications/Web", "Loomwright Nine");
  CZorbLoomwright9 product;
  product.Initialize();
  EXPECT_TRUE(product.IsInstalled());
  EXPECT_EQ(get(product, &CZorbProduct::GetInstallFolder), host.installFolderColon().c_str());

  // Without a messaging name it runs when its process does.
  EXPECT_FALSE(product.IsRunning());
  machine.setRunning("Loomwright Nine", true);
  EXPECT_TRUE(product.IsRunning());
  // While the process runs, a .js under JSExtensions and a .qmc under Objects cannot be deleted,
  // but a .htm can. Once it stops, the .js can be deleted too.
  EXPECT_FALSE(product.CanDelete(u"Disk:X:Configuration:JSExtensions:a.js"));
  EXPECT_FALSE(product.CanDelete(u"Disk:X:Configuration:Objects:a.qmc"));
  EXPECT_TRUE(product.CanDelete(u"Disk:X:Configuration:Objects:a.htm"));
  machine.setRunning("Loomwright Nine", false);
  EXPECT_TRUE(product.CanDelete(u"Disk:X:Configuration:JSExtensions:a.js"));
}

TEST_F(Loomwright, Versions10And11AreDescribedByTheirConfiguration) {
  const FakeMachine::Host& host10 = addHost10();
  const FakeMachine::Host& host11 = addHost11();
  const struct {
    std::unique_ptr<CZorbLoomwright10> product;
    const FakeMachine::Host* host;
    const char16_t* name;
    const char16_t* version;
  } cases[] = {
      {std::make_unique<CZorbLoomwright10>(CString()), &host10, u"Loomwright WB4", u"10.0.0"},
      {std::make_unique<CZorbLoomwright11>(CString()), &host11, u"Loomwright WB5", u"11.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host->spec.name));
    CZorbLoomwright10& product = *c.product;
    product.Initialize();
    ASSERT_TRUE(product.IsInstalled());
    EXPECT_TRUE(product.IsAKInitializeSuccess());
    EXPECT_NE(product.getProductInfo(), nullptr);
    EXPECT_EQ(get(product, &CZorbProduct::GetName), c.name);
    CZorbVersionNumber version;
    product.GetVersion(version);
    EXPECT_EQ(CString(version), c.version);
    EXPECT_EQ(get(product, &CZorbProduct::GetInstallFolder), c.host->installFolderColon().c_str());
    // Here both the user and shared folders end with a colon, expanded from the configuration
    // pairs for ann.
    EXPECT_EQ(get(product, &CZorbProduct::GetExtensionsFolder),
              (machine.colon(appData("Loomwright Marlin A0/en_US/Configuration/Extensions")) + u":")
                  .c_str());
    EXPECT_EQ(get(product, &CZorbProduct::GetSharedExtensionsFolder),
              (machine.colon("Users/Shared/Library/Application Support/Vesko/Loomwright Marlin "
                             "A0/Configuration/Extensions") +
               u":")
                  .c_str());
    // Set up for another user (an all-users install taking that user's copy
    // away) and then for nobody in particular again: the host's folders are
    // the ones its configuration gave, so a description lands in one place
    // whether or not a copy was taken first.
    const CString extensions = get(product, &CZorbProduct::GetExtensionsFolder);
    const CString install = get(product, &CZorbProduct::GetInstallFolder);
    product.SetPaths(install, u"bob");
    // Set up for bob, its tokens name his folders, where his files are.
    CZorbProduct::TokenMap bobs;
    // After SetPaths for "bob", a destination outside Configuration maps "loomwright" to his bin
    // folder, without a trailing colon.
    product.MapTokens(u"$loomwright:Commands:a.js", u"", bobs);
    EXPECT_EQ(bobs[u"loomwright"],
              machine.colon("Users/bob/Library/Application Support/Vesko/Loomwright Marlin "
                            "A0/en_US"));
    // Setting the paths back with an empty user restores exactly the folders read before.
    product.SetPaths(install, CString());
    EXPECT_EQ(get(product, &CZorbProduct::GetExtensionsFolder), extensions);
    EXPECT_EQ(get(product, &CZorbProduct::GetInstallFolder), install);
    // The language of the configuration file, unless the UI gives one.
    EXPECT_EQ(product.m_privateTokens[u"$locale"], u"de_DE");
    CString language;
    CZorbProduct::_defaultLocale = u"fr_FR";
    product.GetLanguageCode(language);
    CZorbProduct::_defaultLocale.Empty();
    EXPECT_EQ(language, u"fr_FR");

    CZorbProduct::TokenMap tokens;
    // A destination in the configuration folder takes the folder the
    // configuration file gives it; the token covers what lies above it.
    product.MapTokens(u"$loomwright:Configuration:Commands:a.js", u"", tokens);
    // Configuration destinations, in either case, get a trailing colon on the token; the one
    // outside Configuration does not.
    EXPECT_EQ(tokens[u"loomwright"], machine.colon(appData("Loomwright Marlin A0/en_US")) + u":");
    product.MapTokens(u"$loomwright:configuration:Commands:a.js", u"", tokens);
    EXPECT_EQ(tokens[u"loomwright"], machine.colon(appData("Loomwright Marlin A0/en_US")) + u":");
    product.MapTokens(u"$loomwright:Commands:a.js", u"", tokens);
    EXPECT_EQ(tokens[u"loomwright"], machine.colon(appData("Loomwright Marlin A0/en_US")));
    EXPECT_EQ(tokens[u"farstage"], tokens[u"loomwright"]);

    // Running is the messaging ping.
    EXPECT_FALSE(product.IsRunning());
    machine.setRunning(c.host->spec.name, true);
    EXPECT_TRUE(product.IsRunning());
    // Stopped again so the machine is left as this case found it.
    machine.setRunning(c.host->spec.name, false);
  }
}

// Root installs for every user: whatever the version, and whether the host
// found its folders itself or was given them by its configuration file, its
// descriptions lie in the all-users folder that every other user lists, and
// still do after the host was set up for another user (an all-users install
// taking that user's copy away) and then for nobody in particular. Anybody
// else keeps a folder of their own.
TEST_F(Loomwright, RootsDescriptionsLieInTheAllUsersFolder) {
  addHost9();
  addHost10();
  addHost11();
  using User = testsupport::SandboxMachine::User;
  const struct {
    const char* name;
    User user;
  } people[] = {
      {"plain user", User::Standard}, {"administrator", User::Administrator}, {"root", User::Root}};
  // Strips one trailing colon so folders compare equal whether or not a version adds one; version
  // 9's shared folder has none.
  auto folder = [](const CZorbProduct& product, void (CZorbProduct::*getter)(CString&) const) {
    std::string path = ToUtf8Lossy(get(product, getter));
    if (!path.empty() && path.back() == ':') path.pop_back();
    return path;
  };
  for (const auto& person : people) {
    SCOPED_TRACE(person.name);
    machine.setUser(person.user);
    // After each user switch the multi-user members are reset and initialized again, so the
    // products below see the new user.
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbOS::InitMultiUserMembers();
    // Versions 10 and 11 are held as CZorbLoomwright9 pointers.
    std::unique_ptr<CZorbLoomwright9> products[] = {std::make_unique<CZorbLoomwright9>(),
                                                    std::make_unique<CZorbLoomwright10>(CString()),
                                                    std::make_unique<CZorbLoomwright11>(CString())};
    for (const auto& product : products) {
      SCOPED_TRACE(ToUtf8Lossy(get(*product, &CZorbProduct::GetName)));
      product->Initialize();
      ASSERT_TRUE(product->IsInstalled());
      const std::string shared = folder(*product, &CZorbProduct::GetSharedExtensionsFolder);
      const std::string extensions = folder(*product, &CZorbProduct::GetExtensionsFolder);
      ASSERT_NE(shared.find(":Users:Shared:"), std::string::npos) << shared;
      // Root's extensions folder is the shared one. Standard users and administrators alike keep
      // one under ann's home.
      if (person.user == User::Root) {
        EXPECT_EQ(extensions, shared);
      } else {
        EXPECT_NE(extensions.find(":Users:ann:"), std::string::npos) << extensions;
      }
      // Which of the users' and the shared menu files its changes edit.
      const auto edits = [&] {
        // Four answers in a fixed order: ann's file for version 9, ann's file for 10/11, then the
        // shared file for each.
        std::vector<bool> edited;
        for (const std::string& base :
             {appData(""), std::string("Users/Shared/Library/Application Support/Vesko/")})
          for (const char* bin : {"Loomwright 9", "Loomwright Marlin A0/en_US"})
            edited.push_back(product->IsEditedConfigurationFile(
                machine.colon(base + bin + "/Configuration/Menus/Menus.xml").c_str()));
        return edited;
      };
      const std::vector<bool> edited = edits();
      // Every version must edit at least one of the four menu files.
      ASSERT_NE(std::count(edited.begin(), edited.end(), true), 0);
      const CString install = get(*product, &CZorbProduct::GetInstallFolder);
      product->SetPaths(install, u"bob");
      EXPECT_NE(folder(*product, &CZorbProduct::GetExtensionsFolder).find(":Users:bob:"),
                std::string::npos);
      // After a detour through bob, an empty user brings back the same folders and the same set of
      // edited files.
      product->SetPaths(install, CString());
      EXPECT_EQ(folder(*product, &CZorbProduct::GetExtensionsFolder), extensions);
      EXPECT_EQ(folder(*product, &CZorbProduct::GetSharedExtensionsFolder), shared);
      EXPECT_EQ(edits(), edited);
    }
  }
}

TEST_F(Loomwright, Versions10And11AreRetiredByTheMarkerOrAMissingHost) {
  addHost11();
  // The marker retires version 11 even though its host exists and has a configuration.
  machine.setProgramMarker("Flag.useOld", true);
  {
    CZorbLoomwright11 product(CString{});
    product.Initialize();
    EXPECT_FALSE(product.IsInstalled());
    EXPECT_FALSE(product.IsAKInitializeSuccess());
  }
  machine.setProgramMarker("Flag.useOld", false);
  // With the marker cleared, version 10 still fails because only the version 11 host was added.
  CZorbLoomwright10 missing(CString{});  // no version 10 on this machine
  missing.Initialize();
  EXPECT_FALSE(missing.IsInstalled());
  EXPECT_FALSE(missing.IsAKInitializeSuccess());
}

TEST_F(Loomwright, SupportsAsATable) {
  CZorbLoomwright9 product;  // not installed: version 9.0.0
  product.Initialize();
  const struct {
    const char16_t* name;
    const char16_t* min;
    const char16_t* max;
    bool supported;
  } cases[] = {
      {u"Loomwright 8", u"8", nullptr, true},
      {u"Loomwright 8", u"8", u"", true},
      {u"Loomwright 8", u"8", u"8.5", false},
      {u"Loomwright 8", u"8", u"9.1", true},
      {u"loomwright", u"9", nullptr, true},
      {u"Loomwright", u"10", nullptr, false},
      {u"Loom 4", u"4", nullptr, true},
      {u"Loomwrights", u"4", nullptr, false},
      {u"Farstage", u"4", nullptr, true},
      {u"Farstage", u"5", nullptr, false},
      {u"Tessel Builder", u"9", nullptr, true},
      {u"Tessel Builder", u"9.1", nullptr, false},
      // A name that starts with a digit has an empty base name.
      {u"8 Loomwright", u"1", nullptr, false},
      {u"", u"1", nullptr, false},
      {u"  7", u"1", nullptr, false},
      {u"Other 9", u"1", nullptr, false},
      // Versions no 16-bit field holds: unmet, never wrapped to 9 or -1.
      {u"Loomwright", u"65545", nullptr, false},
      {u"Loomwright", u"65535", nullptr, false},
      {u"Loomwright 8", u"8", u"65536", false},
      {u"Tessel Builder", u"65545", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(product.Supports(c.name, c.min, c.max), c.supported)
        << std::string(CString(c.name).GetLength() ? "" : "(empty)") << c.supported;
  }
}

TEST_F(Loomwright, VersionRulesOfTheOlderVersions) {
  CZorbLoomwright8 eight;
  eight.Initialize();  // not installed: 8.0.0
  // An extension for Loomwright 8 is supported by version 8 from 8.0.0 on.
  EXPECT_TRUE(eight.Supports(u"Loomwright 8", u"8", nullptr));
  EXPECT_FALSE(eight.Supports(u"Loomwright 8", u"8.0.1", nullptr));

  CZorbLoomwright6 six;
  six.Initialize();
  // A "Farstage" 4 requirement is met by version 6 but not by version 4.
  EXPECT_TRUE(six.Supports(u"Farstage", u"4", nullptr));
  CZorbLoomwright4 four;
  four.Initialize();
  EXPECT_FALSE(four.Supports(u"Farstage", u"4", nullptr));

  const struct {
    const char16_t* name;
    const char16_t* version;
    const char16_t* label;
  } labels[] = {{u"Loomwright", u"3", u"4"},  {u"Loomwright", u"5", u"QV"},
                {u"Loomwright", u"6", u"QV"}, {u"Loomwright", u"7", u"QV 2004"},
                {u"Loomwright", u"9", u"9"},  {u"Loomwright", u"11", u"11"},
                {u"Farstage", u"1", u"4"},    {u"farstage", u"3", u"3"}};
  for (const auto& l : labels) {
    CString name = l.name;
    CString version = l.version;
    eight.GetRequiredNameAndVersion(name, version);
    EXPECT_EQ(version, l.label);
  }

  // Source-control files move to the shared folder of the year.
  CZorbLoomwright7 seven;
  CString path = u"$loomwright:Loomwright QV 2004:Configuration:SourceControl:a.dll";
  seven.MassageDestination(path);
  // Version 7 moves source-control files under "Common:2004" and version 8 under "Common:2005";
  // other configuration files keep their path.
  EXPECT_EQ(path, u"$loomwright:Common:2004:SourceControl:a.dll");
  path = u"$loomwright:Loomwright 8:Configuration:SourceControl:a.dll";
  eight.MassageDestination(path);
  EXPECT_EQ(path, u"$loomwright:Common:2005:SourceControl:a.dll");
  path = u"$loomwright:Loomwright 8:Configuration:Commands:a.js";
  eight.MassageDestination(path);
  EXPECT_EQ(path, u"$loomwright:Loomwright 8:Configuration:Commands:a.js");

  CZorbVersionNumber low, high;
  CZorbLoomwright3 three;
  three.GetAppVersionRange(low, high);
  EXPECT_EQ(CString(low), u"3.0.0");
  EXPECT_EQ(CString(high), u"4.0.0");
  CZorbProduct::TokenMap tokens;
  three.MapTokens(u"$loomwright:Configuration:a", u"", tokens);
  // Version 3 sets no "farstage" token, unlike version 9.
  EXPECT_EQ(tokens.count(u"farstage"), 0u);
}

TEST_F(Loomwright, ObsoleteExtensions) {
  // The message format gets two placeholders so the reason shows both of its arguments.
  CString::g_DataMap[msg::kObsoleteIn] = "4178[%s|%s]";
  CZorbLoomwright8 eight;  // 8.0.0
  eight.Initialize();
  CZorbLoomwright9 nine;  // 9.0.0
  nine.Initialize();
  CZorbLoomwright7 seven;
  seven.Initialize();
  const struct {
    const char16_t* name;
    const char16_t* author;
    const char16_t* version;
    bool obsoleteIn7, obsoleteIn8, obsoleteIn9;
  } cases[] = {
      {u"Favorites Menu", u"Quillory", u"1.0.7", false, true, true},
      {u"Favorites Menu", u"Quillory", u"1.0.8", false, false, false},
      {u"Favorites Menu", u"quillory", u"1.0.0", false, false, false},
      {u"Anything", u"Ferrocast Online", u"5.0", false, false, true},
      {u"IBQV7 Extensions", u"Ferrocast Online", u"1.0.0", false, true, true},
  };
  for (const auto& c : cases) {
    CZorbExtension extension;
    extension.m_name = c.name;
    extension.m_authorName = c.author;
    extension.m_version = c.version;
    CString reason = u"untouched";
    EXPECT_EQ(seven.IsExtensionObsolete(&extension, reason), c.obsoleteIn7);
    EXPECT_EQ(eight.IsExtensionObsolete(&extension, reason), c.obsoleteIn8);
    EXPECT_EQ(nine.IsExtensionObsolete(&extension, reason), c.obsoleteIn9);
    // The same reason string passes through all three calls. Every row obsolete in 8 is also
    // obsolete in 9, so what remains is version 9's message with the extension name and
    // "Loomwright WB3".
    if (c.obsoleteIn9)
      EXPECT_EQ(reason, CString(u"4178[") + c.name + CString(u"|Loomwright WB3]"));
    else
      EXPECT_EQ(reason, u"untouched");
  }
}

TEST_F(Loomwright, RestartAndTransientRules) {
  CZorbLoomwright9 product;
  product.Initialize();
  CZorbExtension command;
  command.m_typeText = u"command";
  CZorbExtension menu;
  menu.m_typeText = u"menu";
  // A null extension needs no restart. A command needs one only when the flag is false, and a menu
  // needs one either way. A JSExtensions path follows the flag.
  EXPECT_FALSE(product.RequiresRestart(static_cast<CZorbExtension*>(nullptr), true));
  EXPECT_FALSE(product.RequiresRestart(&command, true));
  EXPECT_TRUE(product.RequiresRestart(&command, false));
  EXPECT_TRUE(product.RequiresRestart(&menu, true));
  EXPECT_TRUE(product.RequiresRestart(u"Disk:a:JSExtensions:b.js", true));
  EXPECT_FALSE(product.RequiresRestart(u"Disk:a:JSExtensions:b.js", false));
  CZorbTypedList<CZorbString> list;
  product.GetTransientFileExceptions(list);
  // Exactly one file is exempt from transient handling.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front(), u"Welcome_onOpen.htm.mno");
}

TEST_F(Loomwright, OnlyVersion6CopiesIronbrookServerFiles) {
  const auto massaged = [](CZorbProduct& product) {
    CZorbExtension extension;
    // Builds an extension that requires "Farstage" and installs one file under the DataSources
    // folder. The count after MassageExtension shows whether a second file was added.
    auto* requirement = new CZorbExtensionProduct();
    requirement->m_name = u"Farstage";
    requirement->m_required = true;
    extension.m_products.m_children.push_back(requirement);
    auto* file = new CZorbExtensionFile();
    file->m_source = u"a.htm";
    file->m_destination = u"$farstage:Configuration:DataSources:Ironbrook:a.htm";
    extension.m_files.m_children.push_back(file);
    product.MassageExtension(&extension);
    return extension.m_files.m_children.size();
  };
  CZorbLoomwright6 six;
  CZorbLoomwright7 seven;
  CZorbLoomwright9 nine;
  // Only version 6 adds a file; versions 7 and 9 leave the one.
  EXPECT_EQ(massaged(six), 2u);
  EXPECT_EQ(massaged(seven), 1u);
  EXPECT_EQ(massaged(nine), 1u);
}

TEST_F(Loomwright, Version11WithoutItsParametersIsNotInstalled) {
  FakeHost host;
  host.name = "Vesko Loomwright WB5";
  host.folder = "Applications/Vesko Loomwright Marlin";
  host.signature = "LmWt";
  host.version = "11.0.3";
  host.specifier = "loomwright-11.0";
  machine.addHost(host);  // no configuration file
  CZorbLoomwright11 product(CString{});
  product.Initialize();
  // Without a configuration file, version 11 neither installs nor initializes.
  EXPECT_FALSE(product.IsInstalled());
  EXPECT_FALSE(product.IsAKInitializeSuccess());

  // Parameters of another suite: found, but not for this program.
  ConfigPairs config = webHostConfig("Loomwright Marlin A0");
  // The first pair is "supportedinsuite"; changing it to WB4 lets the file be read (success) but
  // not accepted by version 11, which stays uninstalled.
  config[0].second = "WB4";
  machine.writeVornConfig(host.folder + "/Configuration", config);
  CZorbLoomwright11 older(CString{});
  older.Initialize();
  EXPECT_FALSE(older.IsInstalled());
  EXPECT_TRUE(older.IsAKInitializeSuccess());
}

TEST_F(Loomwright, EachVersionHasItsNames) {
  struct Row {
    std::unique_ptr<CZorbLoomwright> product;
    const char16_t* name;
    const char16_t* low;
    const char16_t* high;
    const char16_t* executable;
    const char16_t* debugExecutable;
    const char16_t* applicationFolder;
    const char16_t* package;
    const char16_t* binFolder;
    const char16_t* versionText;
    // Names come from each class alone; none of these products is initialized.
    uint32_t signatureVersion;  // 0: the version has none
  };
  Row rows[] = {
      {std::make_unique<CZorbLoomwright3>(), u"Loomwright 3", u"3.0.0", u"4.0.0", u"Loomwright",
       u"", u"", u"", u"Loomwright 3", u"", 0},
      {std::make_unique<CZorbLoomwright4>(), u"Loomwright 4", u"4.0.0", u"5.0.0", u"Loomwright 4",
       u"", u"", u"", u"Loomwright 4", u"", 0},
      {std::make_unique<CZorbLoomwright6>(), u"Loomwright QV", u"6.0.0", u"7.0.0", u"Loomwright QV",
       u"Loomwright QVD", u"", u"", u"Loomwright QV", u"", 0},
      {std::make_unique<CZorbLoomwright7>(), u"Loomwright QV 2004", u"7.0.0", u"8.0.0",
       u"Loomwright", u"LoomwrightD", u"Quillory Loomwright QV 2004", u"Loomwright QV 2004",
       u"Loomwright QV 2004", u"QV 2004", 0},
      {std::make_unique<CZorbLoomwright8>(), u"Loomwright 8", u"8.0.0", u"9.0.0", u"Loomwright",
       u"LoomwrightD", u"Quillory Loomwright 8", u"Loomwright 8", u"Loomwright 8", u"8", 8},
      {std::make_unique<CZorbLoomwright9>(), u"Loomwright WB3", u"9.0.0", u"10.0.0", u"Loomwright",
       u"LoomwrightD", u"Vesko Loomwright WB3", u"Loomwright.app", u"Loomwright 9", u"9", 9},
      {std::make_unique<CZorbLoomwright10>(CString()), u"Loomwright WB4", u"10.0.0", u"11.0.0",
       u"Loomwright", u"LoomwrightD", u"Vesko Loomwright Marlin", u"Loomwright.app",
       u"Loomwright Marlin A0", u"10", 10},
      {std::make_unique<CZorbLoomwright11>(CString()), u"Loomwright WB5", u"11.0.0", u"12.0.0",
       u"Vesko Loomwright WB5", u"LoomwrightD", u"Vesko Loomwright Marlin",
       u"Vesko Loomwright WB5.app", u"Loomwright Marlin A0", u"11", 11},
  };
  for (const Row& r : rows) {
    const CZorbLoomwright& p = *r.product;
    SCOPED_TRACE(testing::PrintToString(get(p, &CZorbProduct::GetName)));
    EXPECT_EQ(get(p, &CZorbProduct::GetName), r.name);
    EXPECT_EQ(p.GetAppSignature(), CZorbLoomwright::kSignature);
    CZorbVersionNumber low, high;
    p.GetAppVersionRange(low, high);
    EXPECT_EQ(CString(low), r.low);
    EXPECT_EQ(CString(high), r.high);
    EXPECT_EQ(get(p, &CZorbProduct::GetExecutableFileName), r.executable);
    EXPECT_EQ(get(p, &CZorbProduct::GetDebugExecutableFileName), r.debugExecutable);
    EXPECT_EQ(get(p, &CZorbProduct::GetApplicationFolderName), r.applicationFolder);
    EXPECT_EQ(get(p, &CZorbProduct::GetExecutablePackageName), r.package);
    EXPECT_EQ(get(p, &CZorbProduct::GetBinFolderName), r.binFolder);
    CString text;
    p.GetVersionAsString(text);
    EXPECT_EQ(text, r.versionText);
    // The cast succeeds for versions 8 to 11, which all report their major version; versions 3 to
    // 7 fail it and are expected to give 0.
    const auto* eight = dynamic_cast<const CZorbLoomwright8*>(&p);
    EXPECT_EQ(eight ? eight->GetAppSignatureVersion() : 0u, r.signatureVersion);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

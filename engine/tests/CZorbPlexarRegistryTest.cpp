/*
 * Exercises the CZorbPlexar product registry through three fixtures that differ in how products
 * reach the engine. Registry pushes TestProducts straight into the engine's list through
 * EngineAccess and answers the UI's Supports question from a string of names, so lookup passes,
 * install states, extensions, protected files, destination tokens with and without a
 * ProductTokenMemo, and locale choice can be checked without start-up. StartUp installs the two
 * maker hooks and the XML proxy as process-wide settings in its constructor and removes them in
 * its destructor, so Init builds products over a FakeMachine while the makers log each request
 * into g_made. RealHosts installs only the proxy, leaving Init to build hosts from their files
 * alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/ProductTokenMemo.h"
#include "extension/CZorbExtension.h"
#include "foundation/CString.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbXmlPairs.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TestProduct.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using testsupport::ScriptedUI;
using testsupport::TestProduct;

std::string narrow(const CString& text) {
  std::string out;
  for (const char16_t* p = text.Get(); p && *p; ++p) out += *p < 0x80 ? static_cast<char>(*p) : '?';
  return out;
}

// The makers record what start-up asked for, as "kind specifier|folder".
std::vector<std::string>* g_made = nullptr;
// Logs the request only while a StartUp fixture has pointed g_made at its vector, and returns a
// new TestProduct for every call, so repeated requests give distinct products.
CZorbProduct* makeBuiltIn(const CString& specifier, const CString& folder) {
  if (g_made) g_made->push_back("builtin " + narrow(specifier) + "|" + narrow(folder));
  return new TestProduct(specifier.Get());
}
// Like makeBuiltIn, but decides installation from the specifier: Find returns a negative value
// when "gone" is absent, so "tessel-2.0" is installed and any specifier containing "gone" is not.
CZorbProduct* makeCommon(const CString& specifier, const CString& folder) {
  if (g_made) g_made->push_back("common " + narrow(specifier) + "|" + narrow(folder));
  auto* product = new TestProduct(specifier.Get());
  // A host the fake machine did not install is not there.
  product->m_installed = specifier.Find(u"gone") < 0;
  return product;
}

// Fixture with an engine whose product list the tests fill directly, in the order that the lookup
// passes then walk.
class Registry : public ::testing::Test {
 protected:
  Registry() {
    // Supports answers yes when the asked name occurs anywhere in m_supported, case-sensitively:
    // with "LW 10 EM 11", "EM 11" is supported and "LW 11" is not.
    m_ui.always(ScriptedUI::Question::Supports, [this](const ScriptedUI::Call& call) {
      ScriptedUI::Answer answer;
      answer.yes = m_supported.find(call.args[0]) != std::u16string::npos;
      return answer;
    });
  }
  // Appends to the engine's list without Init, so the call order here is the registry order that
  // FindProduct's passes see.
  TestProduct* add(std::u16string name, std::u16string family = u"", std::u16string group = u"") {
    auto* product = new TestProduct(std::move(name), std::move(family), std::move(group));
    EngineAccess::products(m_engine).push_back(product);
    return product;
  }
  // The hosts destinations resolve against: one sharing a folder, one not
  // installed when asked for, and the one returned, which the file is given.
  TestProduct* addDestinationHosts(bool withOneGone) {
    TestProduct* other = add(u"Other");
    other->m_tokens.SetAt(u"sharedfolder", u"Disk:Shared:Other:");
    if (withOneGone) {
      TestProduct* gone = add(u"Gone");
      gone->m_installed = false;
      gone->m_tokens.SetAt(u"gonefolder", u"Disk:Gone:");
    }
    TestProduct* given = add(u"Given");
    given->m_tokens.SetAt(u"configuration", u"Disk:Applications:Host:Configuration:");
    // The suffix shows up at the end of destinations resolved for this product, e.g. "a.js"
    // becomes "...:Menus:a.js.m".
    given->m_massageSuffix = u".m";
    // $ExtensionSpecificPXStore resolves under this store, so an extension at "Disk:tmp:Tabs.kxi"
    // maps "sub" to "Disk:Store:Tabs.kxi.dir:sub".
    given->m_pxStorePath = u"Disk:Store";
    return given;
  }
  // The names, in order, that Supports was asked about.
  std::vector<std::u16string> asked() const {
    std::vector<std::u16string> out;
    for (const auto& call : m_ui.calls()) out.push_back(call.args[0] + u"/" + call.args[1]);
    return out;
  }

  std::u16string m_supported;  // Supports is true for names found in it
  ScriptedUI m_ui;
  // Declared after m_ui so the UI exists before the engine is constructed with its address.
  CZorbPlexar m_engine{&m_ui};
};

TEST_F(Registry, FindProductPasses) {
  TestProduct* oldLw = add(u"LW 10", u"Loomwright", u"Web");
  TestProduct* newLw = add(u"LW 11", u"Loomwright", u"web");
  TestProduct* ember = add(u"EM 11", u"Emberly", u"Graphics");
  // Leaves "LW 11" registered but not installed, which the fallback case relies on.
  newLw->m_installed = false;
  struct Case {
    const char* what;
    std::u16string supported;
    bool oldRunning;
    const char16_t* first;
    const char16_t* productName;
    CZorbProduct* expected;
  } cases[] = {
      {"group pass takes an installed one of the group", u"LW 10 LW 11", false, u"", u"", oldLw},
      {"group pass needs the exact product name", u"LW 10 EM 11", false, u"", u"lw 10", ember},
      {"group pass with another name", u"LW 10 EM 11", false, u"", u"LW 10", oldLw},
      {"group pass with the product name", u"LW 10 LW 11", false, u"", u"LW 10", oldLw},
      {"running pass before installed", u"LW 10 EM 11", true, u"Loomwright", u"", oldLw},
      {"installed pass, last first", u"LW 10 EM 11", false, u"Loomwright", u"", ember},
      {"none installed: the earliest supported", u"LW 11", false, u"Loomwright", u"", newLw},
      {"nothing supported", u"", false, u"Loomwright", u"", nullptr},
  };
  // Products persist across cases; only the supported names and whether "LW 10" runs change, so
  // each case's result depends solely on those two inputs.
  for (const Case& c : cases) {
    m_supported = c.supported;
    oldLw->m_running = c.oldRunning;
    EXPECT_EQ(
        m_engine.FindProduct(c.first, u"10", u"12", u"WEB", c.productName, false, false, 0, 0),
        c.expected)
        << c.what;
  }
  // The group pass asks with the candidate's family; the others with the
  // element's product name.
  m_supported = u"";
  // Remembers how many UI calls came before so only those made by the next lookup are examined.
  const auto before = m_ui.calls().size();
  EXPECT_EQ(m_engine.FindProduct(u"", u"10", u"12", u"Graphics", u"", true, false, 1, 3), nullptr);
  auto calls = m_ui.calls();
  // The count is cast to long because iterator offsets are signed.
  calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
  ASSERT_FALSE(calls.empty());
  // The first question names the candidate and its family, followed by the version bounds and the
  // later arguments as text.
  EXPECT_EQ(calls[0].args,
            (std::vector<std::u16string>{u"EM 11", u"Emberly", u"10", u"12", u"1", u"0", u"3"}));
  // A later pass asks with the element's product name, which is empty here.
  EXPECT_EQ(calls[1].args[1], u"");
}

TEST_F(Registry, FindProductOnAnotherPlatformAsksNothing) {
  add(u"LW 11");
  m_supported = u"LW 11";
  // With platform 2 the lookup returns null before any Supports question, even though "LW 11"
  // would be supported.
  EXPECT_EQ(m_engine.FindProduct(u"x", u"", u"", u"", u"", false, false, 2, 0), nullptr);
  EXPECT_TRUE(m_ui.calls().empty());
  EXPECT_TRUE(m_engine.isPlatformStatified(1));
  EXPECT_FALSE(m_engine.isPlatformStatified(-1));
}

TEST_F(Registry, ProductStatesAndUsers) {
  TestProduct* a = add(u"Host A");
  TestProduct* b = add(u"Host B");
  b->m_installed = false;
  // Installation lookup ignores case: "HOST A" finds "Host A".
  EXPECT_TRUE(m_engine.IsProductInstalled(u"HOST A"));
  EXPECT_FALSE(m_engine.IsProductInstalled(u"Host B"));
  m_engine.LoginAs(u"bob");
  // LoginAs reaches only the installed product; the uninstalled one keeps an empty user.
  EXPECT_EQ(a->m_pathsUser, u"bob");
  EXPECT_EQ(b->m_pathsUser, u"");

  a->m_preferredExtensionFolder = u"Disk:Old:";
  // A preferred extension folder makes the product need import, and the check also sets its
  // migration flag; without one, neither happens.
  EXPECT_TRUE(m_engine.checkWhetherProductNeedImport(a));
  EXPECT_TRUE(a->m_needsMigration);
  EXPECT_FALSE(m_engine.checkWhetherProductNeedImport(b));
  EXPECT_FALSE(b->m_needsMigration);

  EXPECT_TRUE(m_engine.IsProductsEqual(a, a));
  EXPECT_FALSE(m_engine.IsProductsEqual(a, b));
  a->m_showInstalledFiles = true;
  CZorbExtension extension;
  // The path file is needed only when both the product shows installed files and the extension
  // shows its files; a default extension shows them, and "Host B" has nothing set.
  EXPECT_TRUE(m_engine.NeedCreateExtensionPathFile(a, &extension));
  extension.m_showFiles = false;
  EXPECT_FALSE(m_engine.NeedCreateExtensionPathFile(a, &extension));
  EXPECT_FALSE(m_engine.NeedCreateExtensionPathFile(b, &extension));
}

TEST_F(Registry, ExtensionsAcrossProducts) {
  TestProduct* a = add(u"Host A");
  TestProduct* b = add(u"Host B");
  auto make = [](bool enabled) {
    auto* e = new CZorbExtension;
    e->m_name = u"Tabs";
    e->m_path = u"Disk:Store:Tabs.kxi";
    e->m_version = u"1.0";
    e->SetEnabled(enabled);
    return e;
  };
  CZorbExtension* inA = make(true);
  m_engine.AddExtension(a, inA);
  m_engine.AddExtension(b, make(false));
  // Only the copy added to "Host A" is enabled, so one product counts it.
  EXPECT_EQ(m_engine.CountEnabledProducts(inA), 1);
  EXPECT_TRUE(m_engine.checkIfExtensionHasBeenEnabledOnce(inA));
  CZorbExtension newer;
  newer.m_name = u"Tabs";
  newer.m_version = u"2.0";
  // The same name at another version has not been enabled, yet 2.0 counts as an update over the
  // installed 1.0.
  EXPECT_FALSE(m_engine.checkIfExtensionHasBeenEnabledOnce(&newer));
  EXPECT_TRUE(m_engine.checkWhetherNeedUpdate(newer, *inA));

  // The pointer given may be one of those removed.
  EXPECT_EQ(m_engine.RemoveExtensionFromAllProducts(inA), 2);
  EXPECT_EQ(m_engine.GetExtensions(a, nullptr), 1);
  CZorbTypedList<CZorbExtension*> left;
  m_engine.GetExtensions(a, &left);
  m_engine.GetExtensions(b, &left);
  EXPECT_TRUE(left.empty());
}

TEST_F(Registry, ConfigurationFilesAreProtected) {
  // The scoped strings render a message as its id followed by the bracketed argument, which the
  // expected text below relies on.
  testsupport::ScopedStrings strings({}, {4231});
  TestProduct* a = add(u"Host A");
  a->m_vornConfigPath = u"Disk:Applications:Host:Configuration:VornConfig.xml";
  CString message;
  // The protected path matches regardless of case.
  EXPECT_FALSE(m_engine.isFileAllowToBeModified(
      u"disk:applications:host:configuration:vornconfig.xml", message));
  // Named as a person types it.
  EXPECT_EQ(message, CString(u"4231[/applications/host/configuration/vornconfig.xml]"));
  // A permitted file leaves the message exactly as it was.
  message = u"kept";
  EXPECT_TRUE(m_engine.isFileAllowToBeModified(u"Disk:Applications:Host:Other.xml", message));
  EXPECT_EQ(message, CString(u"kept"));
}

TEST_F(Registry, ProductTokensResolveAndConfine) {
  testsupport::ScopedStrings strings({4043}, {4047});
  // Message boxes get a default answer so a failing resolution can report without the script
  // running out.
  m_ui.always(ScriptedUI::Question::MessageBox,
              [](const ScriptedUI::Call&) { return ScriptedUI::Answer{}; });
  TestProduct* given = addDestinationHosts(true);
  CZorbExtension extension;
  extension.m_path = u"Disk:tmp:Tabs.kxi";
  struct Case {
    std::u16string destination;
    const CZorbProduct* product;
    int code;
    std::u16string out;
  } cases[] = {
      {u"$Configuration/Menus", given, 0, u"Disk:Applications:Host:Configuration:Menus:a.js.m"},
      {u"$sharedfolder", given, 0, u"Disk:Shared:Other:a.js"},
      {u"$sharedfolder", nullptr, 0, u"Disk:Shared:Other:a.js"},
      {u"$gonefolder", given, -6, u""},
      {u"$ExtensionSpecificPXStore/sub", given, 0, u"Disk:Store:Tabs.kxi.dir:sub:a.js.m"},
      {u"$configuration/../../x", given, -1, u""},
  };
  for (const Case& c : cases) {
    // LocalizeDestination rewrites the path in place, so a fresh one is built for every case.
    CZorbPath destination(CString(c.destination.c_str()));
    EXPECT_EQ(m_engine.LocalizeDestination(destination, c.product, CZorbPath(CString(u"a.js")),
                                           CZorbPath(), &extension, CString(), CString()),
              c.code)
        << std::string(c.destination.begin(), c.destination.end());
    // Only successful calls are compared by path; on failure the destination's contents are not
    // checked.
    if (c.code == 0) {
      EXPECT_EQ(std::u16string(destination.Get()), c.out);
    }
  }
}

// The files of one folder share its resolution while a memo lives: each
// still gets its own name, its product's adjustment and its own check, as
// without the memo, for every kind of destination and outcome.
TEST_F(Registry, FilesOfAFolderResolvedOnceGetTheirOwnDestinations) {
  testsupport::ScopedStrings strings({4043}, {4047});
  m_ui.always(ScriptedUI::Question::MessageBox,
              [](const ScriptedUI::Call&) { return ScriptedUI::Answer{}; });
  TestProduct* given = addDestinationHosts(false);
  CZorbExtension extension;
  extension.m_path = u"Disk:tmp:Tabs.kxi";
  // Covers plain and case-shifted tokens, a file name already in the destination, a host that
  // gives a folder, the extension store, escapes through "..", an uninstalled host's token, and a
  // ".." that stays inside.
  const std::u16string destinations[] = {
      u"$Configuration/Menus",          u"$configuration/menus/b.png", u"$sharedfolder",
      u"$ExtensionSpecificPXStore/sub", u"$configuration/../../x",     u"$gonefolder",
      u"$Configuration/Menus/.."};
  const CZorbProduct* products[] = {given, nullptr};
  // Sources include a nested path and a bare "..", so the name joined to a folder differs from
  // file to file.
  const std::u16string sources[] = {u"a.js", u"b.png", u"sub:c", u".."};
  // Visits every destination, product and source in a fixed order, giving 7 × 2 × 4 = 56 results
  // that can be compared as a whole.
  const auto localizeAll = [&] {
    std::vector<std::pair<int, std::u16string>> out;
    for (const std::u16string& written : destinations)
      for (const CZorbProduct* product : products)
        for (const std::u16string& source : sources) {
          CZorbPath destination(CString(written.c_str()));
          const int code =
              m_engine.LocalizeDestination(destination, product, CZorbPath(CString(source.c_str())),
                                           CZorbPath(), &extension, CString(), CString());
          // Failures are recorded with an empty path so only the code is compared for them.
          out.emplace_back(code, code == 0 ? std::u16string(destination.Get()) : u"");
        }
    return out;
  };
  // Computed before any memo exists, so it is the reference the memoized runs must reproduce.
  const auto alone = localizeAll();
  // The first entry is "$Configuration/Menus" for "Given" with "a.js", which picks up the ".m"
  // suffix.
  EXPECT_EQ(alone[0], std::make_pair(
                          0, std::u16string(u"Disk:Applications:Host:Configuration:Menus:a.js.m")));
  // The memo is active while this object lives, so both runs below go through it.
  const ProductTokenMemo memo;
  EXPECT_EQ(localizeAll(), alone) << "the first file of each folder";
  // The second run meets folders already held in the memo, so it checks reuse rather than first
  // resolution.
  EXPECT_EQ(localizeAll(), alone) << "the files after it";
}

TEST_F(Registry, CopyLocale) {
  TestProduct* product = add(u"Host");
  CZorbExtension extension;
  extension.m_name = u"Tabs";
  extension.m_localesWithFiles.SetAt(u"de_DE", u"");
  extension.m_localesWithFiles.SetAt(u"fr_FR", u"");
  CString locale;
  // Without files for the product's locale the UI is asked only when allowed.
  product->m_locale = u"ja_JP";
  // With prompting not allowed the locale stays empty and the UI is not called.
  m_engine.GetCopyFilePreferredLocale(product, &extension, locale, false);
  EXPECT_EQ(locale, CString(u""));
  EXPECT_TRUE(m_ui.calls().empty());
  m_ui.answerPromptForLocale(true, u"fr_FR");
  m_engine.GetCopyFilePreferredLocale(product, &extension, locale, true);
  EXPECT_EQ(locale, CString(u"fr_FR"));
  ASSERT_EQ(m_ui.calls().size(), 1u);
  // The prompt is given the product name, the extension name and then the locales that have files,
  // in the order they were added.
  EXPECT_EQ(m_ui.calls()[0].args,
            (std::vector<std::u16string>{u"Host", u"Tabs", u"de_DE", u"fr_FR"}));
  product->m_locale = u"de_DE";
  // When the product's own locale has files, that locale is chosen.
  m_engine.GetCopyFilePreferredLocale(product, &extension, locale, true);
  EXPECT_EQ(locale, CString(u"de_DE"));
}

// Start-up over a fake machine: hosts the messaging registry knows, master
// and derived files, and the built-in lines with and without the marker.
class StartUp : public ::testing::Test {
 protected:
  // The hooks are process-wide, so the destructor must clear them, or tests of other fixtures
  // would build products through makers whose log is gone.
  StartUp() {
    g_made = &m_made;
    CZorbPlexar::SetBuiltInHostMaker(&makeBuiltIn);
    CZorbPlexar::SetCommonProductMaker(&makeCommon);
    CZorbGetXMLProxy::SetInstance(&m_proxy);
  }
  ~StartUp() override {
    CZorbGetXMLProxy::SetInstance(nullptr);
    CZorbPlexar::SetBuiltInHostMaker(nullptr);
    CZorbPlexar::SetCommonProductMaker(nullptr);
    g_made = nullptr;
  }
  // Registers a host under "Applications/<name>" whose configuration names the product, as
  // start-up reads it.
  void host(const std::string& name, const std::string& specifier) {
    testsupport::FakeHost h;
    h.name = name;
    h.folder = "Applications/" + name;
    h.specifier = specifier;
    h.config = {{"productname", name}};
    m_machine.addHost(h);
  }
  std::vector<std::string> names(const CZorbPlexar& engine) const {
    std::vector<std::string> out;
    for (const CZorbProduct* p : EngineAccess::products(engine)) {
      CString name;
      p->GetName(name);
      out.push_back(narrow(name));
    }
    return out;
  }

  testsupport::FakeMachine m_machine;
  CZorbXmlPairsProxy m_proxy;
  std::vector<std::string> m_made;
  ScriptedUI m_ui;
};

TEST_F(StartUp, RegistryContentsAndOrder) {
  host("Tessel", "tessel-2.0");
  host("Loomwright", "loomwright-11.0");
  host("Lumen", "lumen-10.0");
  // A master file inside Lumen's configuration gives "lumen-10.0" the Tessel folder.
  m_machine.writeFile("Applications/Lumen/Configuration/VornMaster.xml",
                      "<Configuration><VariableForPlexo><Data key=\"a\">Disk:Applications:Tessel"
                      "</Data></VariableForPlexo></Configuration>");
  m_machine.writeFile("Applications/Derived/VornConfig.xml", "<Configuration/>");
  // Of the derived entries, only the one whose folder holds a configuration file is made;
  // "derived-0" points at a missing folder.
  m_machine.writeFile("Users/ann/Library/Application Support/Vesko/Plexar WB5/VornDerive.xml",
                      "<Configuration><VariableForPlexo>"
                      "<Data key=\"derived-1\">Disk:Applications:Derived</Data>"
                      "<Data key=\"derived-0\">Disk:Applications:Missing</Data>"
                      "</VariableForPlexo></Configuration>");
  struct Case {
    bool marker;
    std::vector<std::string> made;
  } cases[] = {
      {false,
       {"common tessel-2.0|", "common derived-1|" + m_machine.posix("Applications/Derived"),
        "builtin loomwright-10.0|", "builtin loomwright-11.0|", "builtin emberly-10.0|",
        "builtin emberly-11.0|", "builtin lumen-10.0|Disk:Applications:Tessel",
        "builtin lumen-11.0|"}},
      {true,
       {"common tessel-2.0|", "common derived-1|" + m_machine.posix("Applications/Derived"),
        "builtin loomwright-9.0|", "builtin loomwright-10.0|", "builtin loomwright-11.0|",
        "builtin emberly-9.0|", "builtin emberly-10.0|", "builtin emberly-11.0|",
        "builtin lumen-9.0|", "builtin lumen-10.0|Disk:Applications:Tessel",
        "builtin lumen-11.0|"}},
  };
  for (const Case& c : cases) {
    // The marker is never removed, so the case with it must come after the one without.
    if (c.marker) m_machine.writeFile("wb3.display", "");
    m_made.clear();
    // A fresh engine per case, so the log and product list reflect only this Init.
    CZorbPlexar engine(&m_ui);
    EXPECT_EQ(engine.Init(), 0);
    // The registry's order depends on the messaging registry's for the
    // registered hosts; only the common ones come from it here.
    EXPECT_EQ(m_made, c.made) << c.marker;
    // Each maker call adds exactly one product.
    EXPECT_EQ(EngineAccess::products(engine).size(), c.made.size());
    // Only the host given a folder through the master file counts as mastered.
    EXPECT_TRUE(engine.isProductAlreadyMastered(u"lumen-10.0"));
    EXPECT_FALSE(engine.isProductAlreadyMastered(u"loomwright-11.0"));
    // Init initializes each product exactly once.
    for (const CZorbProduct* p : EngineAccess::products(engine))
      EXPECT_EQ(static_cast<const TestProduct*>(p)->m_initializeCalls, 1);
  }
}

TEST_F(StartUp, TokensAndLabels) {
  testsupport::ScopedStrings strings({4000, 4015, 4171}, {});
  CZorbPlexar engine(&m_ui);
  EXPECT_EQ(engine.Init(), 0);
  // The label table has 65 entries, so 64 is the last valid index.
  EXPECT_EQ(EngineAccess::typeLabels(engine).size(), 65u);
  CString label;
  EXPECT_TRUE(engine.GetTypeLabel(64, label));
  EXPECT_EQ(label, CString(u"4171"));
  EXPECT_TRUE(engine.GetTypeLabel(2, label));
  EXPECT_EQ(label, CString(u"4000"));

  const std::u16string lib = u"Disk:Library:Application Support";
  // Folder tokens are kept in colon form ending with ":", built over the fake machine's disk and
  // the user "ann".
  CZorbPlexar::TextMap expectedSystem = {
      {u"suiteversion", u"WB5"},
      {u"system", u"Disk:System:"},
      {u"fonts", u"Disk:Library:Fonts:"},
      {u"veskocommon", CString((lib + u":Vesko:").c_str())},
      {u"applicationsupport", CString((lib + u":").c_str())},
      {u"corvidplug-ins", CString((lib + u":Vesko:Common:Plug-ins:WB5:Corvid:").c_str())},
      {u"userlibraryfolder", u"Disk:Users:ann:Library:"},
      {u"userhomefolder", u"Disk:Users:ann:"},
      {u"userroamingfolder", u"Disk:Users:ann:Library:Application Support:"},
      {u"resourceroot", CString((lib + u":Vesko:Plexar WB5:").c_str())},
  };
  EXPECT_EQ(EngineAccess::systemTokens(engine), expectedSystem);
  // Dollar tokens drop the trailing colon, so "system" becomes "Disk:System".
  EXPECT_EQ(EngineAccess::dollarTokens(engine)[CString(u"$system")], CString(u"Disk:System"));
  EXPECT_EQ(EngineAccess::dollarTokens(engine)[CString(u"$suiteversion")], CString(u"WB5"));
  const std::string data = m_machine.posix("Users/ann/Library/Application Support");
  // The user data folder is kept in POSIX form.
  EXPECT_EQ(narrow(EngineAccess::dollarTokens(engine)[CString(u"$userdatafolder")]), data);
  EXPECT_EQ(EngineAccess::serviceFrameworkFolder(engine),
            CString((lib + u":Vesko:WB5ServiceManager:extensions").c_str()));
}

TEST_F(StartUp, TheProgramsOwnStoreIsMadeOnce) {
  TestProduct own(u"Plexar");
  own.m_pxStorePath = CString(m_machine.colon("Users/ann/Store").c_str());
  host("Tessel", "tessel-2.0");
  long products = 0;
  {
    CZorbPlexar engine(&m_ui);
    // The program's own product is set before Init so start-up fills its store.
    EngineAccess::ownProduct(engine) = &own;
    EXPECT_EQ(engine.Init(), 0);
    products = static_cast<long>(EngineAccess::products(engine).size());
    // Cleared before the engine goes out of scope, so the engine holds no pointer to this local
    // product.
    EngineAccess::ownProduct(engine) = nullptr;
  }
  EXPECT_EQ(own.m_initializeCalls, 1);
  EXPECT_TRUE(m_machine.isFolder("Users/ann/Store"));
  // The store was filled from every product, with progress for each.
  const auto names = m_ui.names();
  // Without the marker: Tessel plus two versions of each of three built-in families.
  EXPECT_EQ(products, 7);
  // Filling the store shows and hides progress once per product.
  EXPECT_EQ(std::count(names.begin(), names.end(), "ShowProgress"), products);
  EXPECT_EQ(std::count(names.begin(), names.end(), "HideProgress"), products);

  // Once there, the store is not filled again.
  CZorbPlexar again(&m_ui);
  EngineAccess::ownProduct(again) = &own;
  const auto before = m_ui.names().size();
  EXPECT_EQ(again.Init(), 0);
  EngineAccess::ownProduct(again) = nullptr;
  // A second start over the same store makes no UI calls at all.
  EXPECT_EQ(m_ui.names().size(), before);
}

// A store in the home is the user's alone, as every folder on the way to
// it: one another user could change, or one reached through a link, stops
// the start with the store named, before anything is read from it or made
// in it.
TEST_F(StartUp, AStoreInTheHomeAnotherUserCouldChangeStopsTheStart) {
  namespace fs = std::filesystem;
  const std::string home = m_machine.posix("Users/ann");
  const std::string store = home + "/Stores/PX";
  TestProduct own(u"Plexar");
  own.m_pxStorePath = CString(m_machine.colon("Users/ann/Stores/PX").c_str());
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string said;
    bool needsRoot;
  };
  // Each case spoils one step on the way to the store: a symlinked parent, a store with mode 777,
  // or a parent owned by another account.
  const std::vector<Case> cases = {
      {"a link on the way",
       [&] { fs::create_directory_symlink(m_machine.posix("elsewhere"), home + "/Stores"); },
       "the store " + store + " lies in " + home + "/Stores, which is a link", false},
      {"a store anybody may change",
       [&] {
         fs::create_directories(store);
         fs::permissions(store, fs::perms::all, fs::perm_options::replace);
       },
       "the store " + store + " may be changed by other users (mode 777)", false},
      {"a folder on the way of another user",
       [&] {
         fs::create_directories(home + "/Stores");
         // Changing ownership to another account requires root, hence the needsRoot flag.
         ASSERT_EQ(::chown((home + "/Stores").c_str(), 65534, 65534), 0);
       },
       "the store " + store + " lies in " + home + "/Stores, which another user may change", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases needing root are skipped when not running as root.
    if (c.needsRoot && ::geteuid() != 0) continue;
    // Removes what the previous case left so each case starts without a store.
    fs::remove_all(home + "/Stores");
    fs::remove_all(m_machine.posix("elsewhere"));
    fs::create_directories(m_machine.posix("elsewhere"));
    // The setup may fail an ASSERT inside the lambda, which only returns from it, so the failure
    // is checked here.
    ASSERT_NO_FATAL_FAILURE(c.make());
    CZorbPlexar engine(&m_ui);
    EngineAccess::ownProduct(engine) = &own;
    // A rejected store makes Init return -1 and records the reason named in StartupTrouble.
    EXPECT_EQ(engine.Init(), -1);
    EngineAccess::ownProduct(engine) = nullptr;
    EXPECT_EQ(narrow(engine.StartupTrouble()), c.said);
    // Nothing was created through the link.
    EXPECT_TRUE(fs::is_empty(m_machine.posix("elsewhere")));
  }
  // The user's own: made and filled as ever.
  fs::remove_all(home + "/Stores");
  CZorbPlexar engine(&m_ui);
  EngineAccess::ownProduct(engine) = &own;
  EXPECT_EQ(engine.Init(), 0);
  EngineAccess::ownProduct(engine) = nullptr;
  EXPECT_EQ(narrow(engine.StartupTrouble()), "");
  EXPECT_TRUE(fs::is_directory(store));
}

TEST_F(StartUp, ConfigurationPathOfARegisteredHost) {
  host("Tessel", "tessel-2.0");
  CZorbPlexar engine(&m_ui);
  CString path;
  // For a registered host the path is its folder plus "Configuration:VornConfig.xml", and
  // $installfolder is set to that folder.
  engine.generateVornConfigPath(path, "tessel-2.0");
  EXPECT_EQ(std::u16string(path.Get()), u"Disk:Applications:Tessel:Configuration:VornConfig.xml");
  EXPECT_EQ(EngineAccess::dollarTokens(engine)[CString(u"$installfolder")],
            CString(u"Disk:Applications:Tessel"));

  // A host the registry has no folder for keeps no entry of the one before.
  EngineAccess::masterEntry(engine).SetAt(u"tessel-2.0", u"Disk:Elsewhere");
  engine.generateVornConfigPath(path, "unknown-1.0");
  EXPECT_EQ(path, CString(u""));
  EXPECT_TRUE(EngineAccess::masterEntry(engine).empty());
}

TEST_F(StartUp, AMasterFileGivesACommonHostItsFolder) {
  host("Tessel", "tessel-2.0");
  // The shared folder holds a configuration file, which the master file's folder needs.
  m_machine.writeFile("Applications/Shared/Configuration/VornConfig.xml", "<Configuration/>");
  m_machine.writeFile("Applications/Tessel/VornMaster.xml",
                      "<Configuration><VariableForPlexo><Data key=\"a\">Disk:Applications:Shared"
                      "</Data></VariableForPlexo></Configuration>");
  // With the built-in maker cleared, only the common host is made, with the folder from Tessel's
  // master file.
  CZorbPlexar::SetBuiltInHostMaker(nullptr);
  CZorbPlexar engine(&m_ui);
  EXPECT_EQ(engine.Init(), 0);
  EXPECT_EQ(m_made, (std::vector<std::string>{"common tessel-2.0|" +
                                              m_machine.posix("Applications/Shared")}));
  // Receiving a folder from a master file does not mark the host itself as mastered.
  EXPECT_FALSE(engine.isProductAlreadyMastered(u"tessel-2.0"));
}

// Without makers start-up makes the hosts described by their files itself.
class RealHosts : public ::testing::Test {
 protected:
  // No makers are set, so Init builds hosts from their files.
  RealHosts() { CZorbGetXMLProxy::SetInstance(&m_proxy); }
  ~RealHosts() override { CZorbGetXMLProxy::SetInstance(nullptr); }

  testsupport::FakeMachine m_machine;
  CZorbXmlPairsProxy m_proxy;
  ScriptedUI m_ui;
};

TEST_F(RealHosts, AnImportedHostIsAProductAfterARestart) {
  testsupport::FakeHost host;
  host.name = "Tessel Studio";
  host.folder = "Applications/Tessel Studio 3";
  host.version = "3.0.2";
  host.config = testsupport::FakeMachine::commonHostConfig("Tessel", "Tessel Studio 3", "3.0.2");
  m_machine.addHost(host);  // not in the product database: only its folder tells of it
  {
    CZorbPlexar engine(&m_ui);
    EXPECT_EQ(engine.Init(), 0);
    // A host known only by its folder is not a product until imported.
    EXPECT_FALSE(engine.IsProductInstalled(u"Tessel Studio 3"));
    // The movie hands the folder over in POSIX form.
    const std::string folder = m_machine.posix("Applications/Tessel Studio 3");
    EXPECT_EQ(engine.AddIntegratedProductByPath(
                  CString(std::u16string(folder.begin(), folder.end()).c_str())),
              0);
  }
  // A host the product database knows needs no import.
  testsupport::FakeHost registered = host;
  registered.name = "Tessel Four";
  registered.folder = "Applications/Tessel Four";
  registered.specifier = "tessel-4.0";
  registered.config = testsupport::FakeMachine::commonHostConfig("Tessel", "Tessel Four", "4.0");
  m_machine.addHost(registered);

  CZorbPlexar restarted(&m_ui);
  EXPECT_EQ(restarted.Init(), 0);
  // The import survives a restart, and lookup ignores case.
  EXPECT_TRUE(restarted.IsProductInstalled(u"tessel studio 3"));
  EXPECT_TRUE(restarted.IsProductInstalled(u"Tessel Four"));
  // Exactly the imported and the registered host, with no duplicates.
  EXPECT_EQ(EngineAccess::products(restarted).size(), 2u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

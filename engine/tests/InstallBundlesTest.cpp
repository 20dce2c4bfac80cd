// Installing extensions that carry service-framework bundles, and removing
// them again: what lands below the bundle folder, what the person is asked,
// and what a refusal or a failure leaves behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/tests/OneHostTest.h"
#include "engine/tests/ScriptedHost.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionSignInfo.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/Logger.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/RollbackProbe.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using enginetest::ScriptedHost;
using testsupport::ScriptedUI;
using testsupport::TreeSnapshot;
using Files = std::map<std::string, std::string>;
const auto Narrow = testsupport::NarrowAscii;

// Folder the engine is pointed at as its bundle folder in Reset. Each bundle lands in a subfolder
// of it named after its id. Reset's host leaves it absent, so an install has to create it, and
// ExpectSame after a removal shows it is taken away again.
constexpr char kBundleFolder[] = "Shared/Vesko/WB5ServiceManager/extensions";
// Where a bundle with the default id "com.vesko.svc" lands. Tests read its lib/code.js to tell
// which copy is in place: "new code", "old code" or "other code".
constexpr char kBundle[] = "Shared/Vesko/WB5ServiceManager/extensions/com.vesko.svc";

// The id goes into the Data key and the version into its text. An existing bundle and a new one
// both use the default "1.2", so the expected question is "4228[com.vesko.svc|1.2|1.2]".
std::string Manifest(const std::string& id, const std::string& version = "1.2") {
  return "<WBXS><Data key=\"" + id + "\">" + version + "</Data></WBXS>";
}

// A bundle's files below prefix ("" for a package of its own).
Files Bundle(const std::string& prefix, const std::string& id = "com.vesko.svc",
             const std::string& code = "new code") {
  // With prefix "svc/" the paths become svc/WBXS/manifest.xml and so on. The code argument is the
  // only part that differs between copies, so reading lib/code.js tells which copy is there.
  return {{prefix + "WBXS/manifest.xml", Manifest(id)},
          {prefix + "META-INF/signatures.xml", "<signatures/>"},
          {prefix + "lib/code.js", code}};
}

// The products argument goes before the primary Lumen 11 line. This lets the stand-alone
// description add its WBXS product beside it.
std::string Description(const std::string& files, const std::string& name = "Tool",
                        const std::string& products = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"" +
         name +
         "\" version=\"1.0\" type=\"command\">\n"
         "\t<author name=\"Vesko\" />\n"
         "\t<products>\n" +
         products +
         "\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n"
         "\t</products>\n"
         "\t<files>\n" +
         files + "\t</files>\n</quillory-extension>\n";
}

// The two ways a description carries a bundle: a folder of the package, or
// a bundle package inside it.
const std::string kFolderEntry = "\t\t<file source=\"svc\" file-type=\"wbxs\" />\n";
// Package compares an entry with this string by value to decide whether the bundle travels as an
// inner zip instead of a folder.
const std::string kPackageEntry = "\t\t<file source=\"svc.yxp\" file-type=\"wbxs\" />\n";
// Every Tool package also places a.htm in the host's Commands folder. This lets tests see the
// extension's own files come and go beside its bundle.
const std::string kPage = "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />\n";

class InstallBundles : public enginetest::OneHostTest {
 protected:
  // OneHostTest::SetUp runs first. The scripted answers are then added, and Reset runs last, so
  // every test starts from the same state a later Reset gives.
  void SetUp() override {
    OneHostTest::SetUp();
    // Message 4228 is given a format that prints its three arguments in brackets. A question about
    // a bundle already in place then shows up in shown as "4228[id|version|version]".
    CString::g_DataMap[4228] = "4228[%s|%s|%s]";
    // The proxy is registered for the fixture's lifetime; TearDown clears it after the base
    // teardown.
    CZorbGetXMLProxy::SetInstance(&m_proxy);
    // Each message box is recorded as its first argument plus " type " and its second. It is
    // answered with whatever answer holds at that moment, so a case sets answer before the install
    // it probes.
    ui.always(ScriptedUI::Question::MessageBox, [this](const ScriptedUI::Call& call) {
      shown.push_back(Narrow(CString(call.args[0].c_str())) + " type " +
                      Narrow(CString(call.args[1].c_str())));
      ScriptedUI::Answer a;
      a.number = answer;
      return a;
    });
    ui.alwaysSupportsByName();
    ui.alwaysYes(ScriptedUI::Question::ConfirmInstall);
    // Four texts for the package, or for each bundle (id and folder after
    // "1" and the name).
    ui.always(ScriptedUI::Question::Validation, [this](const ScriptedUI::Call& call) {
      validations.push_back(call.args);
      ScriptedUI::Answer a;
      // A first argument of "1" marks a bundle check. Its arguments are "1", the extension name,
      // then id and folder pairs. For example, {"1","Tool","com.vesko.svc",folder} gives (4-2)/2 =
      // 1 group and so four texts. The package's own check gets one group.
      const bool bundles = call.args[0] == u"1";
      // With bundlesPass false, only bundle checks are refused; the package's own check still
      // passes.
      a.yes = bundlesPass || !bundles;
      const size_t groups = bundles ? (call.args.size() - 2) / 2 : 1;
      for (size_t i = 0; i < groups; ++i)
        a.texts.insert(a.texts.end(), {u"Svc", u"1", u"Vesko", u"trusted"});
      // Dropping the last text leaves three of the four for a one-bundle check. The refusal cases
      // expect the install to treat that as a refusal.
      if (bundles && shortBundleAnswer) a.texts.pop_back();
      return a;
    });
    // A stand-alone bundle's description, as the movie writes it from the
    // manifest.
    ui.always(ScriptedUI::Question::CreateKXIFromStandaloneWBXS, [](const ScriptedUI::Call& call) {
      // The second argument is the path the description must be written to. The written
      // description names Svc.yxp and adds a WBXS product before Lumen 11.
      const std::string path = Narrow(CString(call.args[1].c_str()));
      std::ofstream(path) << Description("\t\t<file source=\"Svc.yxp\" />\n", "Svc",
                                         "\t\t<product name=\"WBXS\" version=\"1.0\" />\n");
      ScriptedUI::Answer a;
      a.yes = true;
      return a;
    });
    Reset();
  }
  void TearDown() override {
    OneHostTest::TearDown();
    CZorbGetXMLProxy::SetInstance(nullptr);
  }

  // A host, an empty store, and a common folder without the bundle folder.
  void Reset() {
    // A fresh host with a Shared folder but no bundle folder, so every install must make the
    // bundle folder itself.
    ResetHost({"Shared"});
    // Points the engine's bundle folder at kBundleFolder inside the sandbox.
    EngineAccess::serviceFrameworkFolder(engine) = C(kBundleFolder);
    shown.clear();
    validations.clear();
    // Restores the default answer and both flags so a case's settings never carry over into the
    // next case.
    answer = CZorbPlexarUI::kAnswerYes;
    bundlesPass = true;
    shortBundleAnswer = false;
  }

  // A zip of the files, path to content, at pkg/name.
  CString Zip(const std::string& name, const Files& files) {
    // Each zip is built in a new numbered folder, because m_count only grows. Files of an earlier
    // zip therefore never end up in this one.
    const std::string folder = "build/" + std::to_string(++m_count);
    for (const auto& [path, content] : files) {
      sandbox.makeFolder(std::filesystem::path(folder + "/" + path).parent_path().string());
      sandbox.writeFile(folder + "/" + path, content);
    }
    sandbox.makeFolder("pkg");
    // Clears any earlier zip of the same name so the packed file holds only these files.
    std::filesystem::remove(sandbox.posix("pkg/" + name));
    EXPECT_TRUE(CZorbOS::PackZipFile(C("pkg/" + name), C(folder)));
    std::filesystem::remove_all(sandbox.posix(folder));
    return C("pkg/" + name);
  }
  // An extension package whose description names a bundle, kept as the
  // folder "svc" or as the package "svc.yxp".
  CString Package(const std::string& entry, const Files& bundle = Bundle("")) {
    // Every package holds the description as Tool.kxi plus the page a.htm.
    Files files{{"Tool.kxi", Description(kPage + entry)}, {"a.htm", "A"}};
    // For a package entry, the bundle is zipped first as pkg/svc.yxp and its bytes are copied into
    // the outer package. The loose zip is then removed, so pkg holds only Tool.yxp afterwards.
    if (entry == kPackageEntry) {
      Zip("svc.yxp", bundle);
      files["svc.yxp"] = sandbox.readFile("pkg/svc.yxp");
      std::filesystem::remove(sandbox.posix("pkg/svc.yxp"));
    } else {
      // For a folder entry, the bundle's files sit below svc/ in the package.
      for (const auto& [path, content] : bundle) files["svc/" + path] = content;
    }
    return Zip("Tool.yxp", files);
  }

  // A second extension, "Other", whose bundle folder names id.
  CString OtherPackage(const std::string& id = "com.vesko.svc") {
    // b.htm differs from Tool's a.htm so tests can tell which extension's own files are left.
    const std::string page = "\t\t<file source=\"b.htm\" destination=\"$hostfolder/Commands\" />\n";
    Files files{{"Other.kxi", Description(page + kFolderEntry, "Other")}, {"b.htm", "B"}};
    // With the default id, Other's bundle lands in kBundle too. Its "other code" tells it apart
    // from Tool's "new code".
    for (const auto& [path, content] : Bundle("", id, "other code")) files["svc/" + path] = content;
    return Zip("Other.yxp", files);
  }

  // Installs into the single host slot and returns nullptr when the install is refused or fails.
  CZorbExtension* Install(const CString& package) {
    CZorbProduct* slot = &host;
    return engine.InstallExtension(
        InstallRequest{.products = &slot, .path = package, .showProgress = false});
  }
  int Remove(CZorbExtension* extension) {
    // The restart flag receives a value the tests never read. A return of 0 means the removal
    // succeeded.
    int restart = 0;
    return engine.UninstallExtension(
        &host, extension, UninstallRequest{.restartNeeded = &restart, .showProgress = false});
  }

  // Each listed extension is written as "name enabled;". For example, a disabled Other gives
  // "Other 0;", and an empty list gives "".
  std::string Lists() {
    std::ostringstream out;
    CZorbTypedList<CZorbExtension*> list;
    engine.GetExtensions(&host, &list);
    for (const CZorbExtension* e : list) out << Narrow(e->m_name) << " " << e->Enabled() << ";";
    return out.str();
  }
  // The machine's trees that an install may change.
  struct Trees {
    // Host is the host's folder, store is the work folder that holds the store, and shared holds
    // the bundle folder.
    TreeSnapshot host, store, shared;
  };
  Trees Take() const {
    return {TreeSnapshot::take(sandbox.posix("Host")), TreeSnapshot::take(sandbox.posix("work")),
            TreeSnapshot::take(sandbox.posix("Shared"))};
  }
  static void ExpectSame(const Trees& before, const Trees& after) {
    EXPECT_TRUE(testsupport::sameTree(before.host, after.host));
    EXPECT_TRUE(testsupport::sameTree(before.store, after.store));
    EXPECT_TRUE(testsupport::sameTree(before.shared, after.shared));
  }
  // RollbackProbe compares the names in this folder before and after to find leftover temporary
  // files.
  std::string TempFolder() const { return sandbox.workFolder(); }

  testsupport::ScopedStrings strings{
      {4031, 4043, 4077, 4139, 4146, 4201, 4225, 4232},
      {4024, 4027, 4030, 4047, 4190, 4191, 4188, 4216, 4220, 4222, 4223, 4224, 4226, 4235},
      {4026, 4028, 4186, 4187}};
  CZorbXmlPairsProxy m_proxy;
  std::vector<std::string> shown;
  std::vector<std::vector<std::u16string>> validations;
  // Read by the message box answer at each call, not when it is set.
  int answer = CZorbPlexarUI::kAnswerYes;
  bool bundlesPass = true;
  bool shortBundleAnswer = false;
  // Numbers the build folders of Zip.
  int m_count = 0;
};

TEST_F(InstallBundles, ABundleOfTheDescriptionIsPlacedAndTheRemovalTakesItAway) {
  // Each check runs once with the bundle as a folder and once as an inner package.
  for (const std::string& entry : {kFolderEntry, kPackageEntry}) {
    SCOPED_TRACE(entry);
    Reset();
    const CString package = Package(entry);
    // Taken before the install so the removal must give back Host, work and Shared exactly.
    const Trees before = Take();
    // The temporary folder's names before the install; after it, no new name may be left.
    const std::vector<std::string> temporary = testsupport::RollbackProbe::names(TempFolder());

    CZorbExtension* installed = Install(package);
    ASSERT_NE(installed, nullptr) << (shown.empty() ? "" : shown.front());
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(sandbox.readFile(std::string(kBundle) + "/lib/code.js"), "new code");
    EXPECT_EQ(sandbox.readFile(std::string(kBundle) + "/WBXS/manifest.xml"),
              Manifest("com.vesko.svc"));
    EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), "A");

    // The package and then its bundles were checked; the bundles' results
    // are recorded as theirs.
    ASSERT_EQ(validations.size(), 2u);
    // The second check is the bundles'. Its four arguments are "1", the extension name, the id,
    // and the folder prepared for the bundle.
    const std::vector<std::u16string>& bundles = validations[1];
    ASSERT_EQ(bundles.size(), 4u);
    EXPECT_EQ(bundles[0], u"1");
    EXPECT_EQ(bundles[1], u"Tool");
    EXPECT_EQ(bundles[2], u"com.vesko.svc");
    const std::string prepared = Narrow(CString(bundles[3].c_str()));
    // The last path part is "/svc" for a folder entry, the package's own folder. For a package
    // entry it is "/1", where the inner package was prepared.
    EXPECT_EQ(prepared.substr(prepared.rfind('/')), entry == kFolderEntry ? "/svc" : "/1");
    // Two sign infos are kept: the package's first, then the bundle's, whose type is "1".
    ASSERT_EQ(installed->m_signInfos.m_children.size(), 2u);
    auto* bundleSignature =
        dynamic_cast<CZorbExtensionSignInfo*>(installed->m_signInfos.m_children.back());
    ASSERT_NE(bundleSignature, nullptr);
    EXPECT_EQ(Narrow(bundleSignature->m_extensionType), "1");
    // The store's copy names the bundle for a later run's removal.
    EXPECT_NE(sandbox.readFile("work/store/Tool.kxi").find("wbxsid=\"com.vesko.svc\""),
              std::string::npos);
    EXPECT_TRUE(testsupport::RollbackProbe::newNames(TempFolder(), temporary).empty());

    // After the removal, the trees are as before, nothing is listed and no steps are pending.
    ASSERT_EQ(Remove(installed), 0) << (shown.empty() ? "" : shown.front());
    ExpectSame(before, Take());
    EXPECT_EQ(Lists(), "");
    EXPECT_EQ(engine.GetSteps().size(), 0u);
  }
}

TEST_F(InstallBundles, DisablingTakesTheBundleAwayAndEnablingBringsItBack) {
  for (const std::string& entry : {kFolderEntry, kPackageEntry}) {
    SCOPED_TRACE(entry);
    Reset();
    CZorbExtension* installed = Install(Package(entry));
    ASSERT_NE(installed, nullptr);
    const Trees after = Take();
    // The record's stamps follow the dates the enable gives the copies;
    // what it lists stays.
    const std::string record = "work/store/Tool.Lumen 11.kxi_written";
    // Drops lines that start with "S ", the stamps, and keeps what the record lists.
    auto listed = [&] {
      std::istringstream in(sandbox.readFile(record));
      std::string kept, line;
      while (std::getline(in, line))
        if (line.rfind("S ", 0) != 0) kept += line + "\n";
      return kept;
    };
    const std::string recordBytes = sandbox.readFile(record);
    const std::string recordListed = listed();
    // Disabling must take the bundle folder away.
    ASSERT_EQ(engine.DisableExtension(&host, installed), 0) << (shown.empty() ? "" : shown.front());
    EXPECT_FALSE(sandbox.exists(kBundle));
    // The enable is given the extension as the list shows it after the disable.
    CZorbTypedList<CZorbExtension*> list;
    engine.GetExtensions(&host, &list);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(engine.EnableExtension(&host, list.front()), OperationResult::kDone)
        << (shown.empty() ? "" : shown.front());
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(sandbox.readFile(std::string(kBundle) + "/lib/code.js"), "new code");
    // Only the stamps may change: what the record lists is the same as before the disable.
    EXPECT_EQ(listed(), recordListed);
    // The original bytes are put back so the changed stamps do not fail the tree comparison. Every
    // other file must match the state right after the install.
    sandbox.writeFile(record, recordBytes);
    ExpectSame(after, Take());
  }
}

// A zip of the bundle alone. Its description comes from the CreateKXIFromStandaloneWBXS answer,
// and the store keeps the package itself.
TEST_F(InstallBundles, AStandAloneBundlePackageInstallsAndIsRemoved) {
  const CString package = Zip("Svc.yxp", Bundle(""));
  const Trees before = Take();
  CZorbExtension* installed = Install(package);
  ASSERT_NE(installed, nullptr) << (shown.empty() ? "" : shown.front());
  EXPECT_TRUE(shown.empty()) << shown.front();
  EXPECT_EQ(sandbox.readFile(std::string(kBundle) + "/lib/code.js"), "new code");
  EXPECT_TRUE(sandbox.exists("work/store/Svc.yxp"));
  // Only the bundle is checked: the package holds nothing else.
  ASSERT_EQ(validations.size(), 1u);
  EXPECT_EQ(validations[0][0], u"1");
  EXPECT_EQ(validations[0][2], u"com.vesko.svc");

  ASSERT_EQ(Remove(installed), 0) << (shown.empty() ? "" : shown.front());
  ExpectSame(before, Take());
}

TEST_F(InstallBundles, AnInstalledBundleIsAskedAbout) {
  struct Case {
    const char* what;
    std::string existingId;  // the id the bundle already there names
    bool standalone;
    int answer;
    std::string question;  // "" when none is asked
    bool installed;
    std::string code;  // what the bundle folder holds afterwards
  };
  // The id and both versions come from Manifest's defaults, which the old and the new bundle
  // share.
  const std::string same = "4228[com.vesko.svc|1.2|1.2]";
  const std::vector<Case> cases = {
      {"skip keeps it", "com.vesko.svc", false, CZorbPlexarUI::kAnswerNo, same + " type 8", true,
       "old code"},
      {"overwrite replaces it", "com.vesko.svc", false, CZorbPlexarUI::kAnswerYes, same + " type 8",
       true, "new code"},
      {"all replaces it", "com.vesko.svc", false, CZorbPlexarUI::kAnswerOverwriteAll,
       same + " type 8", true, "new code"},
      {"cancel stops the install", "com.vesko.svc", false, CZorbPlexarUI::kAnswerCancel,
       same + " type 8", false, "old code"},
      {"stand-alone asks its own way", "com.vesko.svc", true, CZorbPlexarUI::kAnswerNo,
       same + " type 1", true, "old code"},
      {"another bundle in its place is replaced", "com.vesko.other", false,
       CZorbPlexarUI::kAnswerCancel, "", true, "new code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    // An "old code" bundle is planted at kBundle. In the last case its manifest names another id,
    // and the new bundle replaces it without a question even though the answer is Cancel.
    for (const auto& [path, content] : Bundle("", c.existingId, "old code"))
      sandbox.writeFile(std::string(kBundle) + "/" + path, content);
    const CString package = c.standalone ? Zip("Svc.yxp", Bundle("")) : Package(kFolderEntry);
    // Taken after planting, so the old bundle is part of the state a refused install must leave.
    const Trees before = Take();
    answer = c.answer;
    CZorbExtension* installed = Install(package);
    EXPECT_EQ(installed != nullptr, c.installed);
    if (c.question.empty())
      EXPECT_TRUE(shown.empty()) << shown.front();
    else
      EXPECT_EQ(shown, std::vector<std::string>{c.question});
    EXPECT_EQ(sandbox.readFile(std::string(kBundle) + "/lib/code.js"), c.code);
    // A cancelled install must leave all three trees as they were.
    if (!installed) {
      ExpectSame(before, Take());
      continue;
    }
    // The removal takes only a bundle the install placed.
    shown.clear();
    ASSERT_EQ(Remove(installed), 0) << (shown.empty() ? "" : shown.front());
    // The bundle folder stays only where the old copy was kept. Where the install replaced it, the
    // removal takes the folder and does not bring the old copy back.
    EXPECT_EQ(sandbox.exists(kBundle), c.code == "old code");
    // Only Host is compared, because Shared changed wherever the old bundle was replaced.
    EXPECT_TRUE(testsupport::sameTree(before.host, Take().host));
  }
}

TEST_F(InstallBundles, RefusalsInstallNothing) {
  struct Case {
    const char* what;
    std::string entry;
    Files bundle;
    std::function<void()> setUp;
    std::string message;  // the first text shown, "" for none
  };
  // A folder entry that names its bundle id in a wbxsid attribute instead of leaving the id to the
  // manifest.
  auto id = [](const std::string& wbxsid) {
    return "\t\t<file source=\"svc\" file-type=\"wbxs\" wbxsid=\"" + wbxsid + "\" />\n";
  };
  // The manifest sits under META-INF with a Version key, and there is no WBXS folder; the case
  // expects "4232".
  Files old14 = {{"META-INF/manifest.xml", "<WBXS><Version key=\"v\">1.4</Version></WBXS>"},
                 {"lib/code.js", "x"}};
  // Has a WBXS manifest but no META-INF/signatures.xml; the case expects a message starting
  // "4223[".
  Files notABundle = {{"WBXS/manifest.xml", Manifest("com.vesko.svc")}, {"lib/code.js", "x"}};
  const std::vector<Case> cases = {
      {"validation refused", kFolderEntry, Bundle(""), [this] { bundlesPass = false; },
       "4235[Tool] 4043"},
      {"validation answering half a group", kFolderEntry, Bundle(""),
       [this] { shortBundleAnswer = true; }, "4235[Tool] 4043"},
      {"an older format", kFolderEntry, old14, nullptr, "4232"},
      {"not a bundle", kFolderEntry, notABundle, nullptr, "4223["},
      {"a bundle package that is none", kPackageEntry, notABundle, nullptr, "4223["},
      {"no bundle folder", kFolderEntry, Bundle(""),
       [this] { EngineAccess::serviceFrameworkFolder(engine).Empty(); }, "4077"},
      {"a link as bundle folder", kFolderEntry, Bundle(""),
       [this] {
         // The parent is made, and then kBundleFolder itself is a link to Host. Placing a bundle
         // through it would write into the host's folder.
         sandbox.makeFolder("Shared/Vesko/WB5ServiceManager");
         std::filesystem::create_symlink(sandbox.posix("Host"), sandbox.posix(kBundleFolder));
       },
       "4027["},
      {"a link in the bundle's place", kFolderEntry, Bundle(""),
       [this] {
         // The bundle folder is real, but the bundle's own place is a link to Host.
         sandbox.makeFolder(kBundleFolder);
         std::filesystem::create_directory_symlink(sandbox.posix("Host"), sandbox.posix(kBundle));
       },
       "4027["},
      {"id climbing up", id("../../Host"), Bundle(""), nullptr, "4224["},
      {"id with a colon", id("a:b"), Bundle(""), nullptr, "4224["},
      {"id with a slash", id("a/b"), Bundle(""), nullptr, "4224["},
      {"id that is a dot", id("."), Bundle(""), nullptr, "4224["},
      {"id of two dots", id(".."), Bundle(""), nullptr, "4224["},
      {"id of a hidden fork", id("._svc"), Bundle(""), nullptr, "4224["},
      {"id too long", id(std::string(256, 'x')), Bundle(""), nullptr, "4224["},
      {"a bundle folder climbing out",
       "\t\t<file source=\"svc.yxp\" folder=\"../../Host\" file-type=\"wbxs\" />\n", Bundle(""),
       nullptr, "4047["},
      {"manifest id climbing up", kFolderEntry, Bundle("", "../../Host"), nullptr, "4224["},
      {"manifest without an id",
       kFolderEntry,
       {{"WBXS/manifest.xml", "<WBXS></WBXS>"}, {"META-INF/signatures.xml", "<s/>"}},
       nullptr,
       "4224["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    // The package is built before the case's setUp, so links or an emptied bundle folder only meet
    // the install.
    const CString package = Package(c.entry, c.bundle);
    if (c.setUp) c.setUp();
    // Taken after setUp, so the planted links belong to the state that must be left as it is.
    const Trees before = Take();
    const std::vector<std::string> temporary = testsupport::RollbackProbe::names(TempFolder());
    EXPECT_EQ(Install(package), nullptr);
    ASSERT_FALSE(shown.empty());
    // rfind at 0 is a prefix test: "4224[" matches whatever arguments follow. Exactly one message
    // may be shown.
    EXPECT_EQ(shown.front().rfind(c.message, 0), 0u) << shown.front();
    EXPECT_EQ(shown.size(), 1u) << shown.back();
    ExpectSame(before, Take());
    // A refused install leaves no temporary names, nothing listed and no pending steps.
    EXPECT_TRUE(testsupport::RollbackProbe::newNames(TempFolder(), temporary).empty());
    EXPECT_EQ(Lists(), "");
    EXPECT_EQ(engine.GetSteps().size(), 0u);
  }
}

TEST_F(InstallBundles, ABundleAnotherExtensionPlacedStaysUntilTheLastOneGoes) {
  struct Case {
    const char* what;
    std::string otherId;
    // Cancel is used where no question should come: if one did come, Other's install would fail
    // its ASSERT.
    int answer;        // to the question about the bundle already there
    bool removeFirst;  // the first extension installed is removed first
    bool shared;       // both name one bundle folder
  };
  const std::vector<Case> cases = {
      {"replaced, first removed first", "com.vesko.svc", CZorbPlexarUI::kAnswerYes, true, true},
      {"replaced, second removed first", "com.vesko.svc", CZorbPlexarUI::kAnswerYes, false, true},
      {"kept as it stood, first removed first", "com.vesko.svc", CZorbPlexarUI::kAnswerNo, true,
       true},
      {"kept as it stood, second removed first", "com.vesko.svc", CZorbPlexarUI::kAnswerNo, false,
       true},
      // A folder of its own: no reason to keep the first one's.
      {"another id", "com.vesko.other", CZorbPlexarUI::kAnswerCancel, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    const CString first = Package(kFolderEntry);
    const CString second = OtherPackage(c.otherId);
    const Trees before = Take();
    CZorbExtension* tool = Install(first);
    ASSERT_NE(tool, nullptr) << (shown.empty() ? "" : shown.front());
    answer = c.answer;
    CZorbExtension* other = Install(second);
    ASSERT_NE(other, nullptr) << (shown.empty() ? "" : shown.front());
    // "other code" when Other replaced the bundle, "new code" when Tool's copy was kept.
    const std::string bundleCode = sandbox.readFile(std::string(kBundle) + "/lib/code.js");
    shown.clear();

    CZorbExtension* gone = c.removeFirst ? tool : other;
    const std::string stays = c.removeFirst ? "Other" : "Tool";
    // Snapshot of the shared bundle, so the removal of either extension must leave it byte for
    // byte.
    const TreeSnapshot bundleBefore = TreeSnapshot::take(sandbox.posix(kBundle));
    ASSERT_EQ(Remove(gone), 0) << (shown.empty() ? "" : shown.front());
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(Lists(), stays + " 1;");
    if (!c.shared) {
      // The other's bundle is untouched, the first one's is gone.
      EXPECT_FALSE(sandbox.exists(kBundle));
      EXPECT_EQ(sandbox.readFile(std::string(kBundleFolder) + "/" + c.otherId + "/lib/code.js"),
                "other code");
    } else {
      EXPECT_TRUE(testsupport::sameTree(bundleBefore, TreeSnapshot::take(sandbox.posix(kBundle))));
      EXPECT_EQ(sandbox.readFile(std::string(kBundle) + "/lib/code.js"), bundleCode);
      // The log names the extension that still uses the bundle as the reason it stays.
      EXPECT_NE(testsupport::CapturedLog().find("still used by " + stays), std::string::npos)
          << testsupport::CapturedLog();
    }
    // The other extension's own files and store copies are all there.
    if (c.removeFirst) {
      EXPECT_EQ(sandbox.readFile("Host/Commands/b.htm"), "B");
      EXPECT_TRUE(sandbox.exists("work/store/Other.kxi"));
      EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
    } else {
      EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), "A");
      EXPECT_TRUE(sandbox.exists("work/store/Tool.kxi"));
      EXPECT_FALSE(sandbox.exists("Host/Commands/b.htm"));
    }

    // The last removal of a shared bundle takes what the first install made.
    if (!c.shared) continue;
    CZorbTypedList<CZorbExtension*> list;
    engine.GetExtensions(&host, &list);
    ASSERT_EQ(list.size(), 1u);
    // The last user's removal must give back all three trees, including the bundle folder the
    // first install made.
    ASSERT_EQ(Remove(list.front()), 0) << (shown.empty() ? "" : shown.front());
    EXPECT_EQ(Lists(), "");
    ExpectSame(before, Take());
    EXPECT_EQ(engine.GetSteps().size(), 0u);
  }
}

TEST_F(InstallBundles, ADisabledExtensionAlsoKeepsItsBundle) {
  // Other is installed with the default Yes, so its code replaces Tool's in the shared kBundle.
  CZorbExtension* tool = Install(Package(kFolderEntry));
  ASSERT_NE(tool, nullptr);
  CZorbExtension* other = Install(OtherPackage());
  ASSERT_NE(other, nullptr);
  shown.clear();
  // Disabling one leaves the bundle the enabled one uses.
  ASSERT_EQ(engine.DisableExtension(&host, other), 0) << (shown.empty() ? "" : shown.front());
  EXPECT_EQ(sandbox.readFile(std::string(kBundle) + "/lib/code.js"), "other code");
  // Removing the enabled one leaves it for the disabled one.
  ASSERT_EQ(Remove(tool), 0) << (shown.empty() ? "" : shown.front());
  EXPECT_EQ(Lists(), "Other 0;");
  EXPECT_EQ(sandbox.readFile(std::string(kBundle) + "/lib/code.js"), "other code");
  EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
}

TEST_F(InstallBundles, AFailedRemovalKeepingASharedBundleIsUndone) {
  // Covers both a shared bundle that Other replaced and one kept as Tool placed it.
  for (const int secondAnswer : {CZorbPlexarUI::kAnswerYes, CZorbPlexarUI::kAnswerNo}) {
    SCOPED_TRACE(secondAnswer);
    const CString first = Package(kFolderEntry);
    const CString second = OtherPackage();
    testsupport::RollbackProbe::Case c;
    CZorbExtension* installed = nullptr;
    // Each probed run starts from a reset host with both extensions installed. The removal of the
    // first one therefore meets a bundle that the second still uses.
    c.prepare = [&] {
      Reset();
      installed = Install(first);
      ASSERT_NE(installed, nullptr);
      answer = secondAnswer;
      ASSERT_NE(Install(second), nullptr);
    };
    c.run = [&] { return Remove(installed) == 0; };
    c.pendingSteps = [&] { return engine.GetSteps().size(); };
    c.memory = [&] { return Lists(); };
    c.roots = {sandbox.posix("Host"), sandbox.posix("work"), sandbox.posix("Shared")};
    c.temporaryFolder = TempFolder();
    const testsupport::RollbackProbe::Result result = testsupport::RollbackProbe::run(c);
    EXPECT_TRUE(result.ok()) << result.report();
    // Requires that the removal made more than ten file calls.
    EXPECT_GT(result.calls, 10);
  }
}

TEST(BundleIds, OnlyPlainFolderNamesPass) {
  const struct {
    std::u16string id;
    bool plain;
  } cases[] = {
      {u"com.vesko.svc", true},
      {u"a..b", true},
      {u".hidden", true},
      {std::u16string(255, u'x'), true},
      {std::u16string(256, u'x'), false},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"._svc", false},
      {u"a/b", false},
      {u"a:b", false},
      {u"a\tb", false},
      {u"a\nb", false},
      {u"a\x7f", false},
      {std::u16string(u"a\0b", 3), false},
  };
  for (const auto& c : cases) {
    // Built with an explicit length so the last case keeps its embedded NUL instead of ending at
    // "a".
    const CString id(c.id.data(), static_cast<uint32_t>(c.id.size()));
    EXPECT_EQ(CZorbPlexar::IsPlainBundleId(id), c.plain) << Narrow(id);
  }
}

TEST_F(InstallBundles, EachFailedFileCallOfABundleInstallOrRemovalIsUndone) {
  struct Case {
    const char* what;
    CString package;
    bool removal;  // the install is made beforehand, the removal probed
  };
  // The packages are built once; for "the removal", prepare installs the package and run removes
  // it.
  const std::vector<Case> cases = {
      {"a bundle folder", Package(kFolderEntry), false},
      {"a stand-alone bundle", Zip("Svc.yxp", Bundle("")), false},
      {"the removal", Package(kPackageEntry), true},
  };
  for (const Case& probed : cases) {
    SCOPED_TRACE(probed.what);
    testsupport::RollbackProbe::Case c;
    CZorbExtension* installed = nullptr;
    c.prepare = [&] {
      Reset();
      if (probed.removal) {
        installed = Install(probed.package);
        ASSERT_NE(installed, nullptr);
      }
    };
    c.run = [&] {
      return probed.removal ? Remove(installed) == 0 : Install(probed.package) != nullptr;
    };
    c.pendingSteps = [&] { return engine.GetSteps().size(); };
    c.memory = [&] { return Lists(); };
    c.roots = {sandbox.posix("Host"), sandbox.posix("work"), sandbox.posix("Shared")};
    c.temporaryFolder = TempFolder();
    const testsupport::RollbackProbe::Result result = testsupport::RollbackProbe::run(c);
    EXPECT_TRUE(result.ok()) << result.report();
    EXPECT_GT(result.calls, 10);
    // The sandbox's tmp folder, inside which removals and flushes are allowed to survive.
    const std::string working = sandbox.posix("tmp");
    // Every entry of result.survived must fit one of the kinds below; otherwise its op and path
    // are printed.
    for (const auto& survived : result.survived) {
      // Reads, extended attribute calls and time settings do not change the trees' contents.
      const bool harmless = survived.op == "open-read" || survived.op == "setxattr" ||
                            survived.op == "removexattr" || survived.op == "settimes";
      const bool cleanUp =
          survived.path.rfind(working, 0) == 0 &&
          (survived.op == "rmdir" || survived.op == "unlink" || survived.op == "fsync");
      // An fsync of a folder, as opposed to a file.
      const bool folderFlush =
          survived.op == "fsync" && std::filesystem::is_directory(survived.path);
      // The probe file of a writability check is removed a second time.
      const std::string name = std::filesystem::path(survived.path).filename().string();
      // The size check keeps the compare of the last four characters inside the name; the name
      // must start with ".plexar-probe" and end with ".tmp".
      const bool probe = survived.op == "unlink" && name.rfind(".plexar-probe", 0) == 0 &&
                         name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
      // The journal's own bookkeeping around the commit: the operation
      // stands either way.
      const bool journal = survived.path.find("/Plexar WB5/Journal/") != std::string::npos;
      EXPECT_TRUE(journal || harmless || cleanUp || folderFlush || probe)
          << survived.op << " " << survived.path;
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

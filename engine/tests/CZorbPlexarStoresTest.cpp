// Extension stores, path files, the plug-in configuration file, the store
// fill of the first run and loading the installed extensions.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/CZorbPluginConfigFile.h"
#include "engine/CZorbPlexar.h"
#include "engine/tests/ScriptedHost.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionPaths.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScriptedUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using enginetest::ScriptedHost;
using testsupport::ScriptedUI;
using Names = std::vector<std::string>;

using testsupport::LogToString;
// Converts the engine's CString paths to plain ASCII strings, so they can be compared with string
// literals and searched in the sandbox's files.
const auto Narrow = testsupport::NarrowAscii;

// Reads an expected-output file from the engine folder of the test data in binary mode, so line
// endings are compared byte for byte. A missing file yields an empty string, so the comparison
// fails instead of the test crashing.
std::string Golden(const std::string& name) {
  std::ifstream in(std::string(PLEXAR_TESTDATA_DIR) + "/engine/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A minimal command-type extension description with a single file, a.htm, sent to
// $userhomefolder/Tool. StoreFill places it in the host's Extensions folder, and Loading places it
// in the store, as Tool.kxi.
constexpr char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\">\n"
    "\t<files>\n"
    "\t\t<file source=\"a.htm\" destination=\"$userhomefolder/Tool\" />\n"
    "\t</files>\n"
    "</quillory-extension>\n";

// Builds a file entry on the heap with the given kind, source, destination and platform tag (0 by
// default). Each caller pushes the result straight into an extension's m_files.m_children.
CZorbExtensionFile* Entry(int32_t kind, const char16_t* source, const char16_t* destination,
                          int32_t platform = 0) {
  auto* entry = new CZorbExtensionFile;
  entry->m_fileType = kind;
  entry->m_source = source;
  entry->m_destination = destination;
  entry->m_platform = platform;
  return entry;
}

// The shared fixture: a sandbox, an engine that reports to a ScriptedUI, and one host product
// whose store is work/store. StoreFill and Loading derive from it and add their own folders.
class Stores : public testsupport::SandboxTest {
 protected:
  // Logging goes to a string, so each test can search it through Log(). The userhomefolder token
  // resolves to the sandbox folder Users/ann, so a destination such as $userhomefolder/Tool
  // becomes Users:ann:Tool in colon-separated form.
  void SetUp() override {
    Logger::resetForTest(LogToString);
    sandbox.makeFolder("work/src");
    sandbox.makeFolder("work/store");
    // A trailing colon marks a folder path here, as it does in Root().
    EngineAccess::systemTokens(engine).SetAt(u"userhomefolder", C("Users/ann") + u":");
    host.m_pxStorePath = C("work/store");
    // This private token supplies the WB5 that appears in the resource destination checked by the
    // multilingual test.
    host.m_privateTokens.SetAt(u"supportedinsuite", u"WB5");
    // The flag is a global, and ACommandLineRunShowsNoProgress sets it to true. Resetting it here
    // and in TearDown keeps one test from silencing the progress calls of another.
    g_isInSuppressMode = false;
  }
  // Where the extension's sources were unpacked.
  CString Root() const { return C("work/src") + u":"; }
  // Products registered through EngineAccess point at ScriptedHost members of the fixture, so the
  // registry must be emptied before those members are destroyed. The log stream is finalized and
  // detached so the next test starts with an empty log.
  void TearDown() override {
    // The registry's products are the test's.
    EngineAccess::products(engine).clear();
    g_isInSuppressMode = false;
    Logger::finalize();
    Logger::resetForTest(nullptr);
    testsupport::CapturedLogStream() = nullptr;
  }
  // Turns a sandbox-relative path with slashes into the colon form that the engine uses, for
  // example "work/store" becomes the sandbox's colon path to that folder.
  CString C(const std::string& relative) const { return CString(sandbox.colon(relative).c_str()); }
  std::string Log() const { return testsupport::CapturedLog(); }

  // ui is declared before engine because members are built in declaration order, and the engine is
  // constructed with a pointer to it.
  ScriptedUI ui;
  CZorbPlexar engine{&ui};
  ScriptedHost host{u"Lumen 11"};
};

// getPkgFileNameByPkgType rewrites the suffix in place: type 1 gives .yxp and type 2 gives .kxp.
// For example, Disk:s:Tool.kxi with type 2 becomes Disk:s:Tool.kxp. Types 0 and 3 return false,
// leave the path as it was and log a FATAL line that names the file.
TEST_F(Stores, PackageSuffixesByType) {
  struct Case {
    int type;
    bool ok;
    const char* path;
  };
  for (const Case& c : {Case{1, true, "Disk:s:Tool.yxp"}, Case{2, true, "Disk:s:Tool.kxp"},
                        Case{0, false, "Disk:s:Tool.kxi"}, Case{3, false, "Disk:s:Tool.kxi"}}) {
    SCOPED_TRACE(c.type);
    // The path is rebuilt each round because a successful call changes it.
    CZorbPath path = CString(u"Disk:s:Tool.kxi");
    EXPECT_EQ(engine.getPkgFileNameByPkgType(path, c.type), c.ok);
    EXPECT_EQ(Narrow(path), c.path);
  }
  EXPECT_NE(Log().find("[FATAL]"), std::string::npos);
  EXPECT_NE(Log().find("Invalid package type for file: Disk:s:Tool.kxi"), std::string::npos);
}

// The store comes from the product when it has one. Otherwise it comes from the engine's own
// product, which is also used for a null product. The result ends in one colon either way:
// work/store becomes work/store:, while work/own: is kept as it is.
TEST_F(Stores, AProductWithoutAStoreUsesTheProgramsOwn) {
  CString store;
  engine.getPXStoreFromProductOrPlexo(&host, store);
  EXPECT_EQ(store, C("work/store") + u":");
  ScriptedHost own(u"Plexar");
  own.m_pxStorePath = C("work/own") + u":";
  // own is a local variable, so the engine's pointer to it is cleared again before the test ends.
  EngineAccess::ownProduct(engine) = &own;
  host.m_pxStorePath.Empty();
  engine.getPXStoreFromProductOrPlexo(&host, store);
  EXPECT_EQ(store, C("work/own") + u":");
  engine.getPXStoreFromProductOrPlexo(nullptr, store);
  EXPECT_EQ(store, C("work/own") + u":");
  EngineAccess::ownProduct(engine) = nullptr;
  engine.getPXStoreFromProductOrPlexo(&host, store);
  // store still held work/own: at this point, so an empty result shows the call clears its output
  // when no store is found, rather than leaving the old value.
  EXPECT_EQ(store.GetLength(), 0);
}

// The entries cover a plain file, a platform-tagged plug-in, a bundle with an id, version bounds
// of 12.0 and 10.0 on either side of the 11 in the host's name, a second platform tag and kind 0.
// The golden file Store.kxi_path fixes exactly which of them are recorded, and in what order.
TEST_F(Stores, ThePathFileListsWhatGoesWhereForThisProduct) {
  CZorbExtension extension;
  auto& files = extension.m_files.m_children;
  files.push_back(Entry(1, u"a.htm", u"$userhomefolder/Tool"));
  files.push_back(Entry(4, u"p.plugin", u"$userhomefolder/Plug-ins", 1));
  CZorbExtensionFile* bundle = Entry(2, u"b.yxp", u"$userhomefolder");
  bundle->m_wbxsId = u"com.example.bundle";
  files.push_back(bundle);
  CZorbExtensionFile* newer = Entry(1, u"new.htm", u"$userhomefolder/Tool");
  newer->m_minVersion = CZorbVersionNumber(u"12.0");
  files.push_back(newer);
  CZorbExtensionFile* older = Entry(1, u"old.htm", u"$userhomefolder/Tool");
  older->m_maxVersion = CZorbVersionNumber(u"10.0");
  files.push_back(older);
  files.push_back(Entry(1, u"win.htm", u"$userhomefolder/Tool", 2));
  files.push_back(Entry(0, u"none.htm", u"$userhomefolder/Tool"));

  CZorbExtensionPaths plugins;
  const CString pathFile = C("work/store/Tool.kxi_path");
  // The arguments are the host, the extension, the target file, a collector for plug-in paths,
  // whether to write, and the folder the sources were unpacked into. 0 means success.
  ASSERT_EQ(engine.CreateExtensionPathFile(&host, &extension, pathFile, &plugins, true, Root()), 0);
  EXPECT_EQ(sandbox.readFile("work/store/Tool.kxi_path"), Golden("Store.kxi_path"));
  ASSERT_EQ(plugins.m_pluginFiles.size(), 1u);
  // Only the kind-4 entry reaches the collector, with its destination resolved through the token
  // to Users/ann/Plug-ins/p.plugin.
  EXPECT_EQ(plugins.m_pluginFiles.begin()->first, C("Users/ann/Plug-ins/p.plugin"));

  // Without write nothing is written; a destination that cannot be
  // resolved fails the whole file.
  EXPECT_EQ(engine.CreateExtensionPathFile(&host, &extension, C("work/store/Other.kxi_path"),
                                           nullptr, false, Root()),
            0);
  // With write set to false the call still reports success.
  EXPECT_FALSE(sandbox.exists("work/store/Other.kxi_path"));
  files.push_back(Entry(1, u"lost.htm", u"$nosuchtoken/Tool"));
  // The unresolvable destination makes the call return -6.
  EXPECT_EQ(engine.CreateExtensionPathFile(&host, &extension, C("work/store/Other.kxi_path"),
                                           nullptr, true, Root()),
            -6);
  EXPECT_FALSE(sandbox.exists("work/store/Other.kxi_path"));
  // A null extension is rejected with -1.
  EXPECT_EQ(engine.CreateExtensionPathFile(&host, nullptr, pathFile, nullptr, true, Root()), -1);
}

// The host's locale is de_DE, and the extension has files for both de_DE and fr_FR. The German
// file and the untagged all.htm are recorded, the French one is left out, and the resource file
// goes to a Tool.kxi_Resources folder under the WB5 suite folder. Only its leaf name, strings.xml,
// is kept there, without the res/ part.
TEST_F(Stores, AMultilingualExtensionRecordsTheFilesOfTheChosenLocaleAndItsResources) {
  host.m_locale = u"de_DE";
  CZorbExtension extension;
  extension.m_multilingual = true;
  extension.m_localesWithFiles.SetAt(u"de_DE", u"");
  extension.m_localesWithFiles.SetAt(u"fr_FR", u"");
  auto& files = extension.m_files.m_children;
  CZorbExtensionFile* german = Entry(1, u"de.htm", u"$userhomefolder/Tool");
  german->m_language = u"de_DE";
  CZorbExtensionFile* french = Entry(1, u"fr.htm", u"$userhomefolder/Tool");
  french->m_language = u"fr_FR";
  CZorbExtensionFile* resource = Entry(1, u"res/strings.xml", u"$userhomefolder/Tool");
  resource->m_isResourceFile = true;
  files.push_back(german);
  files.push_back(french);
  files.push_back(Entry(1, u"all.htm", u"$userhomefolder/Tool"));
  files.push_back(resource);
  ASSERT_EQ(engine.CreateExtensionPathFile(&host, &extension, C("work/store/Tool.kxi_path"),
                                           nullptr, true, Root()),
            0);
  const std::string text = sandbox.readFile("work/store/Tool.kxi_path");
  EXPECT_NE(text.find("Users:ann:Tool:de.htm"), std::string::npos) << text;
  EXPECT_NE(text.find("Users:ann:Tool:all.htm"), std::string::npos) << text;
  EXPECT_EQ(text.find("fr.htm"), std::string::npos) << text;
  EXPECT_NE(text.find("Vesko:Plexar WB5:Tool.kxi_Resources:strings.xml"), std::string::npos)
      << text;
}

// When the host does not show installed files, the call succeeds without writing anything.
TEST_F(Stores, APathFileIsWrittenOnlyWhereTheProductShowsFiles) {
  CZorbExtension extension;
  extension.m_files.m_children.push_back(Entry(1, u"a.htm", u"$userhomefolder/Tool"));
  const CZorbPath pathFile = C("work/store/Tool.kxi_path");
  host.m_showInstalledFiles = false;
  EXPECT_TRUE(engine.checkAndGenerateKXIPathFile(&host, &extension, pathFile, nullptr, Root()));
  EXPECT_FALSE(sandbox.exists("work/store/Tool.kxi_path"));

  // A folder in the way goes.
  sandbox.writeFile("work/store/Tool.kxi_path/x.txt", "x");
  // The blocking folder is removed and a real file is written in its place.
  host.m_showInstalledFiles = true;
  EXPECT_TRUE(engine.checkAndGenerateKXIPathFile(&host, &extension, pathFile, nullptr, Root()));
  EXPECT_FALSE(sandbox.isFolder("work/store/Tool.kxi_path"));
  EXPECT_NE(sandbox.readFile("work/store/Tool.kxi_path").find("Users:ann:Tool:a.htm"),
            std::string::npos);

  // One that cannot be written is reported, and nothing partial stays.
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  fs.failPath("Tool.kxi_path", ENOSPC, platform::kFsRename);
  EXPECT_FALSE(engine.checkAndGenerateKXIPathFile(&host, &extension, pathFile, nullptr, Root()));
  EXPECT_NE(Log().find("Failed to create extension path file: "), std::string::npos);
  // The file written successfully a moment earlier is gone as well, so a failed regeneration
  // leaves no path file at all, not even the old one.
  EXPECT_FALSE(sandbox.exists("work/store/Tool.kxi_path"));
}

// The starting file includes Keep and A and excludes B. Its lines end in carriage returns, and
// each entry is quoted. Setting 1 with enable false moves both A and B to the exclude list, while
// Keep stays included. Enabling with setting 1 includes all three and empties the exclude list.
// Setting 0 includes A, and drops B from the exclude list without adding it to the include list.
TEST_F(Stores, PluginFileIncludeAndExcludeTable) {
  const std::string kStart =
      "=Include\r\"Disk:Plug-ins:Keep.plugin\"\r\"Disk:Plug-ins:A.plugin\"\r"
      "=Exclude\r\"Disk:Plug-ins:B.plugin\"\r";
  struct Case {
    const char* name;
    int32_t setting;
    bool enable;
    Names include, exclude;
  };
  const std::vector<Case> cases = {
      {"disable",
       1,
       false,
       {"Disk:Plug-ins:Keep.plugin"},
       {"Disk:Plug-ins:B.plugin", "Disk:Plug-ins:A.plugin"}},
      {"enable for all",
       1,
       true,
       {"Disk:Plug-ins:B.plugin", "Disk:Plug-ins:A.plugin", "Disk:Plug-ins:Keep.plugin"},
       {}},
      {"enable setting 0", 0, true, {"Disk:Plug-ins:Keep.plugin", "Disk:Plug-ins:A.plugin"}, {}},
  };
  CZorbExtensionPaths paths;
  paths.InsertAbsoluteFilePath(u"Disk:Plug-ins:A.plugin", 4);
  paths.InsertAbsoluteFilePath(u"Disk:Plug-ins:B.plugin", 4);
  // A kind-1 path never shows up in any expected list, so only the plug-in paths touch the file.
  paths.InsertAbsoluteFilePath(u"Disk:Site:page.htm", 1);
  host.m_pluginConfigFile = C("work/plugins.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is rewritten before each case because updatePluginFile changes it in place.
    sandbox.writeFile("work/plugins.txt", kStart);
    CZorbExtension extension;
    extension.m_pluginManagerType = c.setting;
    ASSERT_TRUE(engine.updatePluginFile(&extension, &host, paths, c.enable));
    CZorbPluginConfigFile file;
    ASSERT_TRUE(file.load(host.m_pluginConfigFile));
    Names include, exclude;
    if (const auto* entries = file.getEntries(CZorbPluginConfigFile::kIncludeToken))
      for (const CZorbString& entry : *entries) include.push_back(Narrow(entry));
    if (const auto* entries = file.getEntries(CZorbPluginConfigFile::kExcludeToken))
      for (const CZorbString& entry : *entries) exclude.push_back(Narrow(entry));
    // Strips the surrounding quotes, so "Disk:Plug-ins:A.plugin" becomes Disk:Plug-ins:A.plugin.
    for (std::string& e : include) e = e.substr(1, e.size() - 2);
    for (std::string& e : exclude) e = e.substr(1, e.size() - 2);
    // Both sides are sorted because the order of entries within a section is not checked.
    std::sort(include.begin(), include.end());
    std::sort(exclude.begin(), exclude.end());
    Names wantInclude = c.include, wantExclude = c.exclude;
    std::sort(wantInclude.begin(), wantInclude.end());
    std::sort(wantExclude.begin(), wantExclude.end());
    EXPECT_EQ(include, wantInclude);
    EXPECT_EQ(exclude, wantExclude);
  }
  // Without a setting, or a host without the file, nothing changes.
  sandbox.writeFile("work/plugins.txt", kStart);
  CZorbExtension unset;
  // The call still returns true, and the file stays byte for byte the same.
  EXPECT_TRUE(engine.updatePluginFile(&unset, &host, paths, false));
  EXPECT_EQ(sandbox.readFile("work/plugins.txt"), kStart);
  unset.m_pluginManagerType = 1;
  host.m_pluginConfigFile.Empty();
  EXPECT_TRUE(engine.updatePluginFile(&unset, &host, paths, false));
  EXPECT_EQ(sandbox.readFile("work/plugins.txt"), kStart);
}

// Gives the host an Extensions folder that holds Tool.kxi, plus the source a.htm. Installed files
// are shown, so a path file is written into the store.
class StoreFill : public Stores {
 protected:
  void SetUp() override {
    Stores::SetUp();
    host.m_extensionsFolder = CString(C("work/host/Extensions") + u":").Get();
    host.m_showInstalledFiles = true;
    sandbox.writeFile("work/host/Extensions/Tool.kxi", kDescription);
    sandbox.writeFile("work/src/a.htm", "a");
  }
  // Loads the description from the host's folder. The EXPECT inside still returns the extension,
  // so the calling test continues and reports its own failures too.
  std::unique_ptr<CZorbExtension> Found() {
    auto extension = std::make_unique<CZorbExtension>();
    EXPECT_EQ(extension->Load(C("work/host/Extensions/Tool.kxi"), nullptr), 0);
    return extension;
  }
  Names Store() const { return sandbox.list("work/store"); }
};

// The single package is found in Extensions/Disabled. copyFromProductHelper copies it into the
// store together with the description, its _brio record and a _path file. The host's description
// gains pkgtype="yxp" and gets its original timestamp back, and the store copy is identical to it.
TEST_F(StoreFill, CopiesPackageDescriptionAndItsRecordsIntoTheStore) {
  sandbox.writeFile("work/host/Extensions/Disabled/Tool.yxp", "package bytes");
  auto extension = Found();
  CZorbDateTime before;
  ASSERT_TRUE(CZorbOS::GetFileDateTime(C("work/host/Extensions/Tool.kxi"), before));
  engine.copyFromProductHelper(&host, extension.get());
  EXPECT_EQ(Store(), (Names{"Tool.kxi", "Tool.kxi_brio", "Tool.kxi_path", "Tool.yxp"}));
  EXPECT_EQ(sandbox.readFile("work/store/Tool.yxp"), "package bytes");
  // The description now names its package type, and keeps its stamp.
  EXPECT_NE(sandbox.readFile("work/host/Extensions/Tool.kxi").find("pkgtype=\"yxp\""),
            std::string::npos);
  EXPECT_EQ(sandbox.readFile("work/store/Tool.kxi"),
            sandbox.readFile("work/host/Extensions/Tool.kxi"));
  CZorbDateTime after, brio;
  ASSERT_TRUE(CZorbOS::GetFileDateTime(C("work/host/Extensions/Tool.kxi"), after));
  ASSERT_TRUE(CZorbOS::GetFileDateTime(C("work/store/Tool.kxi_brio"), brio));
  EXPECT_TRUE(after == before);
  EXPECT_TRUE(brio == before);
  // The request to write the package type is cleared once the description has been saved.
  EXPECT_FALSE(extension->m_writePackageType);
}

// With no package the log says Zero package file. With both a .yxp and a .kxp it says Two package
// files. The store stays empty in both cases.
TEST_F(StoreFill, NoneOrTwoPackagesCopyNothing) {
  auto extension = Found();
  engine.copyFromProductHelper(&host, extension.get());
  EXPECT_NE(Log().find("Zero package file."), std::string::npos);
  sandbox.writeFile("work/host/Extensions/Disabled/Tool.yxp", "y");
  sandbox.writeFile("work/host/Extensions/Disabled/Tool.kxp", "k");
  engine.copyFromProductHelper(&host, extension.get());
  EXPECT_NE(Log().find("Two package files"), std::string::npos);
  EXPECT_EQ(Store(), Names{});
}

TEST_F(StoreFill, AFailedSaveLeavesNoPartialEntryAndTheDescriptionWhole) {
  sandbox.writeFile("work/host/Extensions/Disabled/Tool.kxp", "package bytes");
  // Each round fails a different rename: first the store's _brio record, then the host's
  // description. The description is written fresh each round because the first round may have
  // rewritten it.
  for (const char* failing : {"Tool.kxi_brio", "Extensions/Tool.kxi"}) {
    SCOPED_TRACE(failing);
    sandbox.writeFile("work/host/Extensions/Tool.kxi", kDescription);
    auto extension = Found();
    platform::FaultInjectingFileSystem fs;
    {
      platform::FileSystemOverride use(fs);
      fs.failPath(failing, ENOSPC, platform::kFsRename);
      engine.copyFromProductHelper(&host, extension.get());
    }
    // Checks that the failure was actually triggered; otherwise the checks that follow would pass
    // without testing anything.
    EXPECT_GT(fs.injectedFailures(), 0);
    EXPECT_EQ(Store(), Names{});
    // A description written again is either all new or all old.
    const std::string text = sandbox.readFile("work/host/Extensions/Tool.kxi");
    EXPECT_TRUE(text == kDescription || text.find("pkgtype=\"kxp\"") != std::string::npos);
    EXPECT_NE(text.find("</quillory-extension>"), std::string::npos);
  }
}

// Every message box gets the default answer. CreatePXStore returns 0 and fills the store from the
// one registered product, with the whole run framed by ShowProgress and HideProgress.
TEST_F(StoreFill, TheFirstRunFillsTheStoreFromEveryProduct) {
  sandbox.writeFile("work/host/Extensions/Disabled/Tool.kxp", "package bytes");
  // TearDown removes this pointer before host is destroyed.
  EngineAccess::products(engine).push_back(&host);
  ui.always(ScriptedUI::Question::MessageBox,
            [](const ScriptedUI::Call&) { return ScriptedUI::Answer{}; });
  EXPECT_EQ(engine.CreatePXStore(), 0);
  EXPECT_EQ(Store(), (Names{"Tool.kxi", "Tool.kxi_brio", "Tool.kxi_path", "Tool.kxp"}));
  std::vector<std::string> names = ui.names();
  EXPECT_EQ(names.front(), "ShowProgress");
  EXPECT_EQ(names.back(), "HideProgress");
}

// Two products share the same store path and suite token and are registered in that order. The
// store holds two descriptions, Tool.kxi and Other.kxi.
class Loading : public Stores {
 protected:
  void SetUp() override {
    Stores::SetUp();
    host.m_extensionsFolder = CString(C("work/host/Extensions") + u":").Get();
    other.m_extensionsFolder = CString(C("work/other/Extensions") + u":").Get();
    other.m_pxStorePath = host.m_pxStorePath;
    other.m_privateTokens.SetAt(u"supportedinsuite", u"WB5");
    sandbox.makeFolder("work/host/Extensions");
    sandbox.makeFolder("work/other/Extensions");
    sandbox.writeFile("work/store/Tool.kxi", kDescription);
    sandbox.writeFile("work/store/Other.kxi",
                      "<quillory-extension name=\"Other\" version=\"2.0\" />");
    EngineAccess::products(engine).push_back(&host);
    EngineAccess::products(engine).push_back(&other);
  }
  // Counts the extensions in the list kept under the null key of the engine's lists, and returns 0
  // when there is no such list.
  size_t OwnCount() const {
    auto it = EngineAccess::extensionLists(engine).find(nullptr);
    return it == EngineAccess::extensionLists(engine).end() ? 0 : it->second->size();
  }

  ScriptedHost other{u"Emberly 11"};
};

TEST_F(Loading, AStoreSharedByConsecutiveProductsIsReadOnceAndAgainLoadStartsAfresh) {
  EXPECT_EQ(engine.Load(), 0);
  // Two, not four: the store that both products share is read only once. The second Load gives two
  // again, so lists do not pile up across runs.
  EXPECT_EQ(OwnCount(), 2u);
  EXPECT_EQ(engine.Load(), 0);
  EXPECT_EQ(OwnCount(), 2u);
  // Progress: 20 a product, reading at 10 a product, then 12 and 14.
  std::vector<std::string> progress;
  // ui.calls() holds the calls of both Load runs, so the first entry comes from the first run and
  // the last entry from the second. A count of 40 matches two products at 20 each.
  for (const ScriptedUI::Call& call : ui.calls()) {
    std::string line = call.name;
    // Each argument is narrowed char by char, which is enough for the plain digits compared here.
    for (const std::u16string& arg : call.args) line += " " + std::string(arg.begin(), arg.end());
    if (call.name == "SetProgressCount" || call.name == "UpdateProgress") progress.push_back(line);
  }
  ASSERT_GE(progress.size(), 6u);
  EXPECT_EQ(progress[0], "SetProgressCount 40");
  EXPECT_EQ(progress[1], "UpdateProgress 0");
  EXPECT_EQ(progress.back(), "UpdateProgress 28");
}

TEST_F(Loading, ACommandLineRunShowsNoProgress) {
  g_isInSuppressMode = true;
  EXPECT_EQ(engine.Load(), 0);
  EXPECT_EQ(OwnCount(), 2u);
  // In suppress mode nothing at all reaches the UI, not even the progress window, yet both
  // extensions still load.
  EXPECT_TRUE(ui.calls().empty());
}

TEST_F(Loading, WithNothingStoredThereIsNoList) {
  host.m_pxStorePath.Empty();
  other.m_pxStorePath.Empty();
  EXPECT_EQ(engine.Load(), 0);
  // With no store anywhere, Load still succeeds and creates no list at all, not even an empty one.
  EXPECT_TRUE(EngineAccess::extensionLists(engine).empty());
}

TEST_F(Loading, AMultilingualDescriptionIsWrittenAgainWholeOrNotAtAll) {
  const std::string multilingual =
      "<quillory-extension name=\"Tool\" version=\"1.0\" ismultilingual=\"true\" />";
  sandbox.writeFile("work/store/Tool.kxi", multilingual);
  sandbox.writeFile("work/store/Tool.kxi_brio", multilingual);
  platform::FaultInjectingFileSystem fs;
  {
    platform::FileSystemOverride use(fs);
    fs.failPath("Tool.kxi", ENOSPC, platform::kFsRename);
    // Load returns 0 even though saving the multilingual description fails.
    EXPECT_EQ(engine.Load(), 0);
  }
  EXPECT_GT(fs.injectedFailures(), 0);
  EXPECT_EQ(sandbox.readFile("work/store/Tool.kxi"), multilingual);
  EXPECT_NE(Log().find("Can not save KXI file : "), std::string::npos);
  // Only the three original names remain, so the failed save leaves no extra file behind.
  EXPECT_EQ(sandbox.list("work/store"), (Names{"Other.kxi", "Tool.kxi", "Tool.kxi_brio"}));

  // Without a failure both are written again and keep their stamps.
  CZorbDateTime before;
  ASSERT_TRUE(CZorbOS::GetFileDateTime(C("work/store/Tool.kxi_brio"), before));
  // This time the description is rewritten, so it differs from the original text, while the _brio
  // record keeps its timestamp.
  EXPECT_EQ(engine.Load(), 0);
  EXPECT_NE(sandbox.readFile("work/store/Tool.kxi"), multilingual);
  CZorbDateTime after;
  ASSERT_TRUE(CZorbOS::GetFileDateTime(C("work/store/Tool.kxi_brio"), after));
  EXPECT_TRUE(after == before);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

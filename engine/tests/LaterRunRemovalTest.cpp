// An extension whose changes take out, merge into or overwrite the host's
// own entries is installed in one run of the program and removed in a
// later one, which knows the install only from the store: the host's files
// come back byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/Logger.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "products/CZorbLoomwrightVersions.h"
#include "testsupport/CrashProbe.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/EngineScope.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/LogCapture.h"
#include "testsupport/RollbackProbe.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CZorbOperationJournal.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using testsupport::FakeHost;
using testsupport::FakeMachine;
using testsupport::ScriptedUI;
const auto Narrow = testsupport::NarrowAscii;

constexpr char kConfig[] = "Users/ann/Library/Application Support/Vesko/Loomwright 9/Configuration";

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(PLEXAR_TESTDATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct HostFile {
  const char* fixture;   // below testdata
  const char* relative;  // below the host's configuration folder
};

struct Case {
  const char* name;
  std::vector<HostFile> files;
  // The change sections of the description.
  const char* changes;
  // Texts the install must have put into the first file, and texts of the
  // host's it must have taken out of it, so the removal has something to
  // give back.
  std::vector<const char*> installed;
  std::vector<const char*> replaced;
};

const Case kCases[] = {
    {"menus: a host menu taken out, a menu and item merged into, a shortcut overwritten",
     {{"config/host/Menus.xml", "Menus/Menus.xml"}},
     "\t<configuration-changes>\n"
     "\t\t<menu-remove id=\"LWMenu_Commands\" />\n"
     "\t\t<menu-insert appendTo=\"LWMainMenu\">\n"
     "\t\t\t<menu id=\"LWMenu_Help\" name=\"_Hilfe und Tool\" />\n"
     "\t\t\t<menuitem id=\"LWMenu_Help_Using\" name=\"Tool verwenden\" command=\"tool.help()\" "
     "/>\n"
     "\t\t\t<menuitem id=\"Tool_About\" name=\"Über Tool\" command=\"tool.about()\" />\n"
     "\t\t</menu-insert>\n"
     "\t\t<shortcut-insert listId=\"LWShortcuts_Main\">\n"
     "\t\t\t<shortcut key=\"Cmd+1\" command=\"tool.heading()\" id=\"LWShortcut_Heading1\" />\n"
     "\t\t</shortcut-insert>\n"
     "\t</configuration-changes>\n",
     {"Tool verwenden", "Tool_About", "tool.heading()"},
     {"Aufzeichnung _starten", "Loomwright verwenden", "lw.setHeading(1)"}},
    {"menus: the host's main menu bar taken out, markup in its scripts as the host wrote it",
     {{"config/host/Menus.xml", "Menus/Menus.xml"}},
     "\t<configuration-changes>\n"
     "\t\t<menu-remove id=\"LWMainMenu\" />\n"
     "\t</configuration-changes>\n",
     {},
     {"lw.wrapSelection", "lw.insertText"}},
    {"document types: a host type overwritten",
     {{"config/host/QQDocumentTypes.xml", "DocumentTypes/QQDocumentTypes.xml"}},
     "\t<documenttype-changes>\n"
     "\t\t<documenttype-insert>\n"
     "\t\t\t<documenttype id=\"HTML\" internaltype=\"HTML\" macfileextension=\"tool\" "
     "winfileextension=\"tool\" />\n"
     "\t\t</documenttype-insert>\n"
     "\t</documenttype-changes>\n",
     {"winfileextension=\"tool\""},
     {"winfileextension=\"htm,html\""}},
    {"tag libraries: a host library overwritten",
     {{"config2/TagLibraries.vtm", "TagLibraries/TagLibraries.vtm"}},
     "\t<taglibrary-changes>\n"
     "\t\t<taglibrary-insert>\n"
     "\t\t\t<taglibrary id=\"LWTagLibrary_php\" name=\"PHP und Tool\" doctypes=\"PHP_MySQL\" />\n"
     "\t\t</taglibrary-insert>\n"
     "\t</taglibrary-changes>\n",
     {"PHP und Tool"},
     {"name=\"PHP tags\""}},
    {"toolbars: a host button with a script overwritten",
     {{"config/host/toolbars.xml", "Toolbars/toolbars.xml"}},
     "\t<toolbar-changes>\n"
     "\t\t<toolbar-item-insert appendTo=\"LW_Document\">\n"
     "\t\t\t<button id=\"LW_Snippet\" image=\"Toolbars/tool.png\" tooltip=\"Tool\" "
     "command=\"tool.run()\" />\n"
     "\t\t</toolbar-item-insert>\n"
     "\t</toolbar-changes>\n",
     {"tool.run()"},
     {"Ausschnitt einf"}},
    {"insert bar: a host button with a script overwritten",
     {{"config/host/insertbar.xml", "Objects/insertbar.xml"}},
     "\t<insertbar-changes>\n"
     "\t\t<insertbar-item-insert appendTo=\"LW_Insertbar_Common\">\n"
     "\t\t\t<button id=\"LW_Date\" label=\"Tool-Datum\" file=\"Tool/Date.htm\" />\n"
     "\t\t</insertbar-item-insert>\n"
     "\t</insertbar-changes>\n",
     {"Tool-Datum"},
     {"label=\"Datum\""}},
};

const Case& CaseNamed(const std::string& start) {
  for (const Case& c : kCases)
    if (std::string(c.name).rfind(start, 0) == 0) return c;
  return kCases[0];
}

std::string Description(const std::string& changes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"Tool\" version=\"1.0.0\" type=\"command\" "
         "kxiversion=\"2.0.1\" vornversion=\"5.0.1\">\n"
         "\t<author name=\"Ann\" />\n"
         "\t<products>\n"
         "\t\t<product name=\"Loomwright\" version=\"9\" primary=\"true\" />\n"
         "\t</products>\n"
         "\t<files>\n"
         "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />\n"
         "\t</files>\n" +
         changes + "</quillory-extension>\n";
}

class LaterRunRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    scope.emplace(&proxy);
    ui.alwaysYesToMessages(shown);
    // The description names the host's line; this host is of it.
    ui.alwaysYes(ScriptedUI::Question::Supports);
    ui.alwaysValidates({u"Tool", u"1", u"Ann", u"trusted"});
    ui.alwaysYes(ScriptedUI::Question::ConfirmInstall);
    FakeHost host;
    host.name = "Loomwright";
    host.folder = "Applications/Vesko Loomwright WB3";
    host.signature = "LmWt";
    host.version = "9.0.2";
    machine.addHost(host);
    machine.makeFolder("work/store");
  }
  void TearDown() override { scope.reset(); }

  CString C(const std::string& relative) const { return CString(machine.colon(relative).c_str()); }

  // One run of the program: the host as start-up finds it, and the engine.
  struct Run {
    explicit Run(LaterRunRemoval& test) : engine(&test.ui) {
      product.Initialize();
      product.m_pxStorePath = test.C("work/store");
      product.m_privateTokens.SetAt(u"supportedinsuite", u"WB5");
      EngineAccess::systemTokens(engine).SetAt(u"hostfolder", test.C("Users/ann") + u":");
      EngineAccess::products(engine).push_back(&product);
    }
    ~Run() {
      engine.ClearLists();
      EngineAccess::products(engine).clear();
    }
    CZorbLoomwright9 product;
    CZorbPlexar engine;
  };

  void MakePackage(const Case& c) {
    std::filesystem::remove_all(machine.posix("build"));
    machine.makeFolder("build");
    machine.writeFile("build/Tool.kxi", Description(c.changes));
    machine.writeFile("build/a.htm", "A");
    machine.makeFolder("pkg");
    ASSERT_TRUE(CZorbOS::PackZipFile(C("pkg/Tool.yxp"), C("build")));
    std::filesystem::remove_all(machine.posix("build"));
  }

  CZorbExtension* Install(Run& run) {
    CZorbProduct* slot = &run.product;
    return run.engine.InstallExtension(
        InstallRequest{.products = &slot, .path = C("pkg/Tool.yxp"), .showProgress = false});
  }

  using Files = std::map<std::string, std::string>;

  // The host's files of the case as its fixtures give them, then the
  // package installed in a run of its own; the files as they were.
  Files SeedAndInstall(const Case& c) {
    Files before;
    for (const HostFile& file : c.files) {
      const std::string path = std::string(kConfig) + "/" + file.relative;
      before[path] = Fixture(file.fixture);
      EXPECT_FALSE(before[path].empty()) << file.fixture;
      machine.writeFile(path, before[path]);
    }
    MakePackage(c);
    shown.clear();
    {
      Run first(*this);
      EXPECT_NE(Install(first), nullptr);
    }
    const std::string installed =
        machine.readFile(std::string(kConfig) + "/" + c.files.front().relative);
    for (const char* text : c.installed)
      EXPECT_NE(installed.find(text), std::string::npos) << text << "\n" << installed;
    for (const char* text : c.replaced)
      EXPECT_EQ(installed.find(text), std::string::npos) << text << "\n" << installed;
    return before;
  }
  Files Read(const Files& files) const {
    Files now;
    for (const auto& [path, bytes] : files) now[path] = machine.readFile(path);
    return now;
  }
  void ExpectFiles(const Files& expected) const {
    for (const auto& [path, bytes] : expected) EXPECT_EQ(machine.readFile(path), bytes) << path;
  }
  // The one extension a run finds in the store at start-up.
  CZorbExtension* Listed(Run& run) {
    EXPECT_EQ(run.engine.Load(), 0);
    CZorbTypedList<CZorbExtension*> list;
    run.engine.GetExtensions(&run.product, &list);
    EXPECT_EQ(list.size(), 1u);
    return list.size() == 1 ? list.front() : nullptr;
  }

  testsupport::ScopedStrings strings{
      {4017, 4031, 4032, 4043, 4077, 4078, 4099, 4115, 4139, 4145,
       4146, 4147, 4150, 4174, 4179, 4184, 4201, 4225, 4232, 4263},
      {4016, 4019, 4020, 4021, 4022, 4024, 4027, 4030, 4038, 4040, 4046,
       4047, 4048, 4062, 4072, 4076, 4106, 4188, 4190, 4191, 4197, 4202,
       4203, 4216, 4220, 4224, 4231, 4235, 4260, 4261, 4264},
      {4026, 4028, 4034, 4173, 4186, 4187}};
  FakeMachine machine;
  CZorbXmlPairsProxy proxy;
  std::optional<testsupport::EngineScope> scope;
  ScriptedUI ui;
  std::vector<std::string> shown;
};

TEST_F(LaterRunRemoval, TheHostsEntriesComeBackByteForByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Files before = SeedAndInstall(c);
    ASSERT_FALSE(HasFatalFailure());
    // The later run knows the extension only from the store.
    Run later(*this);
    CZorbExtension* listed = Listed(later);
    ASSERT_NE(listed, nullptr);
    int restart = 0;
    EXPECT_EQ(later.engine.UninstallExtension(&later.product, listed,
                                              UninstallRequest{.restartNeeded = &restart}),
              0);
    ExpectFiles(before);
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_FALSE(machine.exists("work/store/Tool.kxi"));
  }
}

TEST_F(LaterRunRemoval, ADisableAndAnEnableInRunsBetweenKeepWhatTheRemovalGivesBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Files before = SeedAndInstall(c);
    ASSERT_FALSE(HasFatalFailure());
    const Files installed = Read(before);
    {
      Run later(*this);
      CZorbExtension* listed = Listed(later);
      ASSERT_NE(listed, nullptr);
      EXPECT_EQ(later.engine.DisableExtension(&later.product, listed), 0);
      ExpectFiles(before);
    }
    {
      Run later(*this);
      CZorbExtension* listed = Listed(later);
      ASSERT_NE(listed, nullptr);
      EXPECT_EQ(later.engine.EnableExtension(&later.product, listed), OperationResult::kDone);
      ExpectFiles(installed);
    }
    Run last(*this);
    CZorbExtension* listed = Listed(last);
    ASSERT_NE(listed, nullptr);
    int restart = 0;
    EXPECT_EQ(last.engine.UninstallExtension(&last.product, listed,
                                             UninstallRequest{.restartNeeded = &restart}),
              0);
    ExpectFiles(before);
    EXPECT_TRUE(shown.empty()) << shown.front();
  }
}

// A host configuration folder that can't be written to: the install and
// the removal name it with what the system said, and the file they never
// changed is not reported as one that could not be put back.
TEST_F(LaterRunRemoval, AReadOnlyConfigurationFolderIsNamedWithTheReason) {
  CString::g_DataMap[4236] = "4236[%s|%s]";
  CString::g_DataMap[4242] = "4242[%s|%s]";
  const Case& c = kCases[0];
  const std::string file = std::string(kConfig) + "/" + c.files.front().relative;
  const std::string menus = file.substr(0, file.rfind('/'));
  const std::string told = "4242[" + machine.posix(menus) + "|Read-only file system]";
  auto readOnly = [&](const std::function<bool()>& operation) {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    fs.failPath(machine.posix(menus) + "/", EROFS,
                platform::kFsOpenWrite | platform::kFsRename | platform::kFsMkdir |
                    platform::kFsUnlink | platform::kFsChmod);
    return operation();
  };
  auto expectTold = [&] {
    bool named = false;
    for (const std::string& text : shown) {
      named = named || text.find(told) != std::string::npos;
      EXPECT_EQ(text.find("4236["), std::string::npos) << text;
      EXPECT_EQ(text.find("4077"), std::string::npos) << text;
      EXPECT_EQ(text.find("4139"), std::string::npos) << text;
    }
    EXPECT_TRUE(named) << testing::PrintToString(shown);
  };

  machine.writeFile(file, Fixture(c.files.front().fixture));
  MakePackage(c);
  const std::string before = machine.readFile(file);
  shown.clear();
  {
    Run run(*this);
    EXPECT_FALSE(readOnly([&] { return Install(run) != nullptr; }));
  }
  expectTold();
  EXPECT_EQ(machine.readFile(file), before);
  EXPECT_FALSE(machine.exists("work/store/Tool.kxi"));

  {
    Run run(*this);
    ASSERT_NE(Install(run), nullptr) << testsupport::CapturedLog();
  }
  const std::string installed = machine.readFile(file);
  ASSERT_NE(installed, before);
  shown.clear();
  {
    Run run(*this);
    CZorbExtension* listed = Listed(run);
    ASSERT_NE(listed, nullptr);
    int restart = 0;
    EXPECT_NE(readOnly([&] {
                return run.engine.UninstallExtension(
                           &run.product, listed, UninstallRequest{.restartNeeded = &restart}) == 0;
              }),
              true);
  }
  expectTold();
  EXPECT_EQ(machine.readFile(file), installed);
  EXPECT_TRUE(machine.exists("work/store/Tool.kxi"));
}

// A file the person chose for a token at the install is known to every
// later run: the disable, the enable and the removal find the file in it.
TEST_F(LaterRunRemoval, AFolderChosenAtTheInstallIsTrustedInLaterRuns) {
  std::string description = Description("");
  const std::string entry = "<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />";
  description.replace(description.find(entry), entry.size(),
                      "<file source=\"a.htm\" destination=\"$tools\" />");
  description.replace(description.find("\t<files>"), 0,
                      "\t<file-tokens>\n\t\t<token name=\"tools\" prompt=\"Where?\" "
                      "/>\n\t</file-tokens>\n");
  machine.makeFolder("build");
  machine.writeFile("build/Tool.kxi", description);
  machine.writeFile("build/a.htm", "A");
  machine.makeFolder("pkg");
  ASSERT_TRUE(CZorbOS::PackZipFile(C("pkg/Tool.yxp"), C("build")));
  machine.makeFolder("Users/ann/Chosen");
  ui.answerPromptForFolder(true, C("Users/ann/Chosen").Get());
  {
    Run first(*this);
    ASSERT_NE(Install(first), nullptr) << testsupport::CapturedLog();
  }
  ASSERT_EQ(machine.readFile("Users/ann/Chosen/a.htm"), "A");
  shown.clear();
  {
    Run later(*this);
    CZorbExtension* listed = Listed(later);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(later.engine.DisableExtension(&later.product, listed), 0);
    EXPECT_FALSE(machine.exists("Users/ann/Chosen/a.htm"));
  }
  {
    Run later(*this);
    CZorbExtension* listed = Listed(later);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(later.engine.EnableExtension(&later.product, listed), OperationResult::kDone);
    EXPECT_EQ(machine.readFile("Users/ann/Chosen/a.htm"), "A");
  }
  {
    Run last(*this);
    CZorbExtension* listed = Listed(last);
    ASSERT_NE(listed, nullptr);
    int restart = 0;
    EXPECT_EQ(last.engine.UninstallExtension(&last.product, listed,
                                             UninstallRequest{.restartNeeded = &restart}),
              0);
  }
  EXPECT_FALSE(machine.exists("Users/ann/Chosen/a.htm"));
  EXPECT_TRUE(machine.exists("Users/ann/Chosen"));
  EXPECT_FALSE(machine.exists("work/store/Tool.kxi"));
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// With the person's leave an install replaces a host's own file; every
// later run gives it back when the extension goes: bytes and mode.
TEST_F(LaterRunRemoval, AHostFileTheInstallReplacedComesBackInEveryLaterRun) {
  MakePackage(kCases[0]);
  // Only the file: the host's menus stay out of it.
  machine.writeFile(std::string(kConfig) + "/Menus/Menus.xml", Fixture("config/host/Menus.xml"));
  machine.writeFile("Users/ann/Commands/a.htm", "the host's a");
  ASSERT_EQ(chmod(machine.posix("Users/ann/Commands/a.htm").c_str(), 0640), 0);
  auto hostFile = [this] {
    struct stat info {};
    EXPECT_EQ(stat(machine.posix("Users/ann/Commands/a.htm").c_str(), &info), 0);
    return machine.readFile("Users/ann/Commands/a.htm") + " " +
           std::to_string(info.st_mode & 07777);
  };
  const std::string original = hostFile();
  {
    Run first(*this);
    ASSERT_NE(Install(first), nullptr) << testsupport::CapturedLog();
  }
  EXPECT_EQ(machine.readFile("Users/ann/Commands/a.htm"), "A");
  for (const char* step : {"disable", "enable", "remove"}) {
    SCOPED_TRACE(step);
    Run later(*this);
    CZorbExtension* listed = Listed(later);
    ASSERT_NE(listed, nullptr);
    int restart = 0;
    const std::string name = step;
    if (name == "disable") {
      EXPECT_EQ(later.engine.DisableExtension(&later.product, listed), 0);
      EXPECT_EQ(hostFile(), original);
    } else if (name == "enable") {
      shown.clear();
      EXPECT_EQ(later.engine.EnableExtension(&later.product, listed), OperationResult::kDone);
      EXPECT_EQ(machine.readFile("Users/ann/Commands/a.htm"), "A");
      // Agreed to at the install: not asked again.
      EXPECT_TRUE(shown.empty()) << shown.front();
    } else {
      EXPECT_EQ(later.engine.UninstallExtension(&later.product, listed,
                                                UninstallRequest{.restartNeeded = &restart}),
                0);
      EXPECT_EQ(hostFile(), original);
    }
  }
  // Nothing of the extension stays in the store.
  EXPECT_EQ(machine.list("work/store"), std::vector<std::string>{});
}

// The host's own file, whose replacement the person deleted, can't be put
// back where its folder refuses: the removal stops and names the file as
// the person types it.
TEST_F(LaterRunRemoval, AHostFileThatCannotBePutBackIsNamedAsAPersonTypesIt) {
  CString::g_DataMap[4239] = "4239[%s]";
  MakePackage(kCases[0]);
  machine.writeFile(std::string(kConfig) + "/Menus/Menus.xml", Fixture("config/host/Menus.xml"));
  machine.writeFile("Users/ann/Commands/a.htm", "the host's a");
  {
    Run first(*this);
    ASSERT_NE(Install(first), nullptr) << testsupport::CapturedLog();
  }
  std::filesystem::remove(machine.posix("Users/ann/Commands/a.htm"));
  shown.clear();
  {
    Run later(*this);
    CZorbExtension* listed = Listed(later);
    ASSERT_NE(listed, nullptr);
    int restart = 0;
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    fs.failPath(machine.posix("Users/ann/Commands") + "/", EROFS,
                platform::kFsOpenWrite | platform::kFsRename);
    EXPECT_NE(later.engine.UninstallExtension(&later.product, listed,
                                              UninstallRequest{.restartNeeded = &restart}),
              0);
  }
  const std::string told = "4239[" + machine.posix("Users/ann/Commands/a.htm") + "]";
  bool named = false;
  for (const std::string& text : shown) named = named || text.find(told) != std::string::npos;
  EXPECT_TRUE(named) << testing::PrintToString(shown);
  EXPECT_TRUE(machine.exists("work/store/Tool.kxi"));
}

// A configuration file the program edits for the host is never replaced
// whole by an extension.
TEST_F(LaterRunRemoval, AConfigurationFileTheProgramEditsIsNeverADestination) {
  const std::string menus = std::string(kConfig) + "/Menus/Menus.xml";
  machine.writeFile(menus, Fixture("config/host/Menus.xml"));
  std::string description = Description("");
  const std::string entry = "<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />";
  description.replace(description.find(entry), entry.size(),
                      "<file source=\"Menus.xml\" destination=\"$hostfolder/Library/Application "
                      "Support/Vesko/Loomwright 9/Configuration/Menus\" />");
  machine.makeFolder("build");
  machine.writeFile("build/Tool.kxi", description);
  machine.writeFile("build/Menus.xml", "<menus />");
  machine.makeFolder("pkg");
  ASSERT_TRUE(CZorbOS::PackZipFile(C("pkg/Tool.yxp"), C("build")));
  Run first(*this);
  EXPECT_EQ(Install(first), nullptr);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().rfind("4231[", 0), 0u) << shown.back();
  EXPECT_EQ(machine.readFile(menus), Fixture("config/host/Menus.xml"));
  EXPECT_EQ(machine.list("work/store"), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Every host folder given back, item for item, to every kind of person.

using User = testsupport::SandboxMachine::User;

struct Person {
  const char* name;
  User user;
};
// The administrator and root get the all-users rule; root also owns what
// it writes.
const Person kPeople[] = {
    {"plain user", User::Standard}, {"administrator", User::Administrator}, {"root", User::Root}};

// The host's menus changed as in the first case, and a kind of document
// added to its list of kinds.
std::string MenusAndKinds() {
  std::string changes = kCases[0].changes;
  const std::string end = "\t</configuration-changes>\n";
  changes.replace(changes.find(end), 0,
                  "\t\t<extensions-changes>\n"
                  "\t\t\t<extension-insert extension=\"TLX\" description=\"Tool-Dateien\" />\n"
                  "\t\t</extensions-changes>\n");
  return changes;
}

// What a later run finds of the install's record: as this version writes
// it; missing (an extension placed before records were kept); in the
// older form that names only files and folders; damaged.
enum class RecordKind { kWritten, kMissing, kOlder, kDamaged };

const char* NameOf(RecordKind kind) {
  switch (kind) {
    case RecordKind::kWritten:
      return "written";
    case RecordKind::kMissing:
      return "missing";
    case RecordKind::kOlder:
      return "older format";
    case RecordKind::kDamaged:
      return "damaged";
  }
  return "";
}

// One case of the host given back: what the package changes, and what the
// host and its person bring to it.
struct HostCase {
  const char* tag;  // the test's name
  const char* name;
  std::string changes;
  // The page goes to a folder the person chose at the install.
  bool chosenFolder = false;
  // The host has a page of the package's page's name there, which the
  // install replaces with the person's leave.
  bool hostPage = false;
  // The host's menus are read-only: every operation asks before it
  // changes them.
  bool readOnlyMenus = false;
  // What the runs after the install find of its record.
  RecordKind record = RecordKind::kWritten;
  // A text the install puts into the host's menus, and one it takes out.
  const char* menusGain = "Tool_About";
  const char* menusLose = "Aufzeichnung _starten";
};

const std::vector<HostCase>& HostCases() {
  static const std::vector<HostCase> cases = [] {
    std::vector<HostCase> out;
    HostCase plain{"Plain", "a page, a folder over the host's, the menus and the kinds edited",
                   MenusAndKinds()};
    out.push_back(plain);
    HostCase chosen = plain;
    chosen.tag = "ChosenFolder";
    chosen.name = "the page in a folder the person chose";
    chosen.chosenFolder = true;
    out.push_back(chosen);
    HostCase page = plain;
    page.tag = "HostPage";
    page.name = "a host page replaced";
    page.hostPage = true;
    out.push_back(page);
    HostCase readOnly = plain;
    readOnly.tag = "ReadOnlyMenus";
    readOnly.name = "read-only host menus";
    readOnly.readOnlyMenus = true;
    out.push_back(readOnly);
    HostCase bar = plain;
    bar.tag = "MainMenuBar";
    bar.name = "the host's main menu bar taken out";
    bar.changes = kCases[1].changes;
    bar.menusGain = nullptr;
    bar.menusLose = "lw.wrapSelection";
    out.push_back(bar);
    HostCase unrecorded = plain;
    unrecorded.tag = "NoRecord";
    unrecorded.name = "no install record";
    unrecorded.record = RecordKind::kMissing;
    out.push_back(unrecorded);
    // The folder the person chose, which only the description copy keeps.
    HostCase chosenUnrecorded = chosen;
    chosenUnrecorded.tag = "ChosenFolderNoRecord";
    chosenUnrecorded.name = "the page in a folder the person chose, no install record";
    chosenUnrecorded.record = RecordKind::kMissing;
    out.push_back(chosenUnrecorded);
    HostCase chosenOlder = chosen;
    chosenOlder.tag = "ChosenFolderOlderRecord";
    chosenOlder.name = "the page in a folder the person chose, a record of the older form";
    chosenOlder.record = RecordKind::kOlder;
    out.push_back(chosenOlder);
    return out;
  }();
  return cases;
}

class HostGivenBack : public LaterRunRemoval {
 protected:
  // The folder the package's folder entry lands in, beside the host's menus.
  static constexpr char kMenus[] =
      "Users/ann/Library/Application Support/Vesko/Loomwright 9/Configuration/Menus";
  // Root's host keeps its configuration with everybody's.
  static constexpr char kSharedConfig[] =
      "Users/Shared/Library/Application Support/Vesko/Loomwright 9/Configuration";

  // The configuration folder whose files the changes edit for this person.
  std::string Config() const { return m_user == User::Root ? kSharedConfig : kConfig; }
  std::string Menus() const { return Config() + "/Menus/Menus.xml"; }

  // Crashes the probe at each call over the whole machine but the packages
  // and the temporary root, which it checks for leftovers of its own.
  testsupport::CrashProbe::Result ProbeTheMachine(testsupport::CrashProbe::Case& probe) {
    probe.roots = {machine.root()};
    probe.skip = {"tmp", "pkg"};
    probe.world = machine.root();
    probe.worldSkip = {"pkg"};
    probe.temporaryRoot = machine.temporaryRoot();
    probe.strayNames = {".plexar-old-", "PX.backup"};
    return testsupport::CrashProbe::run(probe);
  }
  std::string Kinds() const { return Config() + "/Extensions.txt"; }

  // The host as its person left it: the menus in a folder of their own,
  // its list of kinds, a page and a link to it among its commands, a folder
  // of the person's with a file in it, each with its mode.
  void SeedHost(const HostCase* c = nullptr) {
    // The folders the host and the system have from the start.
    machine.makeFolder("Users/Shared/Library/Application Support");
    for (const std::string& config : {std::string(kConfig), Config()}) {
      machine.makeFolder(config + "/Extensions");
      machine.writeFile(config + "/Menus/Menus.xml", Fixture("config/host/Menus.xml"));
      ASSERT_EQ(chmod(machine.posix(config + "/Menus/Menus.xml").c_str(), 0644), 0);
      ASSERT_EQ(chmod(machine.posix(config + "/Menus").c_str(), 0755), 0);
      machine.writeFile(config + "/Extensions.txt", Fixture("config/host/Extensions.txt"));
      ASSERT_EQ(chmod(machine.posix(config + "/Extensions.txt").c_str(), 0644), 0);
    }
    machine.writeFile("Users/ann/Commands/host.htm", "the host's page");
    ASSERT_EQ(chmod(machine.posix("Users/ann/Commands/host.htm").c_str(), 0640), 0);
    ASSERT_EQ(chmod(machine.posix("Users/ann/Commands").c_str(), 0755), 0);
    ASSERT_EQ(symlink("host.htm", machine.posix("Users/ann/Commands/link.htm").c_str()), 0);
    machine.writeFile("Users/ann/Chosen/mine.txt", "the person's");
    if (c != nullptr && c->hostPage) {
      machine.writeFile(Page(*c), "the host's a");
      ASSERT_EQ(chmod(machine.posix(Page(*c)).c_str(), 0640), 0);
      DateThePage(machine.posix(Page(*c)));
    }
    if (c != nullptr && c->readOnlyMenus) {
      ASSERT_EQ(chmod(machine.posix(Menus()).c_str(), 0444), 0);
    }
    // The host's items belong to its person, not to whoever runs the
    // program: an owner that changes shows where the test runs as root.
    for (const std::string& folder :
         {Config(), std::string("Users/ann/Commands"), std::string("Users/ann/Chosen")})
      GiveToThePerson(folder);
  }

  // Gives the tree at relative to another user and group, where the test
  // may (as root). Folders in the home stay the runner's: nothing is
  // changed in a folder of the home that another user owns.
  void GiveToThePerson(const std::string& relative) const {
    if (geteuid() != 0) return;
    const bool inHome = relative.rfind("Users/ann/", 0) == 0;
    auto give = [&](const std::filesystem::path& item) {
      if (inHome && std::filesystem::is_directory(std::filesystem::symlink_status(item))) return;
      ASSERT_EQ(lchown(item.c_str(), kPersonId, kPersonId), 0) << item;
    };
    const std::string top = machine.posix(relative);
    give(top);
    for (const auto& item : std::filesystem::recursive_directory_iterator(top)) give(item.path());
  }
  static constexpr uid_t kPersonId = 1000;

  // Makes the install's record what a later run of the kind finds.
  void Spoil(RecordKind kind) {
    ASSERT_FALSE(Record().empty());
    if (kind == RecordKind::kMissing) {
      std::filesystem::remove(machine.posix(Record()));
    } else if (kind == RecordKind::kOlder) {
      std::istringstream lines(machine.readFile(Record()));
      std::string kept, line;
      ASSERT_TRUE(std::getline(lines, line));
      kept = line + "\n";
      while (std::getline(lines, line))
        if (line.rfind("F ", 0) == 0 || line.rfind("D ", 0) == 0) kept += line + "\n";
      ASSERT_NE(kept.find("\nF "), std::string::npos);
      machine.writeFile(Record(), kept);
    } else if (kind == RecordKind::kDamaged) {
      machine.writeFile(Record(), "F Disk:Users:ann:Commands:host.htm\n");
    }
  }

  // The host's page and the package carry one date (an install dates what
  // it places by its package), so the install asks about a file of the same
  // date however long the machine takes between writing them.
  static void DateThePage(const std::string& posix) {
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, posix.c_str(), times, 0), 0) << posix;
  }

  // Where the package's page lands.
  static std::string Page(const HostCase& c) {
    return c.chosenFolder ? "Users/ann/Chosen/a.htm" : "Users/ann/Commands/a.htm";
  }

  // A page, a folder "Menus" for the configuration folder, where the host
  // has a folder of that name, and the changes; the page goes to a folder
  // the person chooses when chosenFolder is set.
  void MakeToolPackage(const std::string& changes = kCases[0].changes, bool chosenFolder = false) {
    std::string description = Description(changes);
    const std::string entry =
        "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />\n";
    description.replace(
        description.find(entry), entry.size(),
        (chosenFolder ? "\t\t<file source=\"a.htm\" destination=\"$tools\" />\n" : entry) +
            std::string("\t\t<file source=\"Menus\" destination=\"$hostfolder/"
                        "Library/Application Support/Vesko/Loomwright "
                        "9/Configuration\" />\n"));
    if (chosenFolder)
      description.replace(description.find("\t<files>"), 0,
                          "\t<file-tokens>\n\t\t<token name=\"tools\" prompt=\"Where?\" "
                          "/>\n\t</file-tokens>\n");
    std::filesystem::remove_all(machine.posix("build"));
    machine.writeFile("build/Tool.kxi", description);
    machine.writeFile("build/a.htm", "A");
    machine.writeFile("build/Menus/PlexarExtra.txt", "extra");
    machine.writeFile("build/Menus/sub/deep.txt", "deep");
    machine.makeFolder("pkg");
    std::filesystem::remove(machine.posix("pkg/Tool.yxp"));
    ASSERT_TRUE(CZorbOS::PackZipFile(C("pkg/Tool.yxp"), C("build")));
    DateThePage(machine.posix("pkg/Tool.yxp"));
    std::filesystem::remove_all(machine.posix("build"));
  }

  // The machine of a case before its install: the host seeded and the
  // package made, nothing of the program's.
  void Prepare(const HostCase& c, User user) {
    for (const char* folder : {"Users/ann/Commands", "Users/ann/Chosen", "work/store", kConfig,
                               "Users/Shared/Library/Application Support/Vesko"})
      std::filesystem::remove_all(machine.posix(folder));
    machine.makeFolder("work/store");
    m_user = user;
    machine.setUser(user);
    SeedHost(&c);
    MakeToolPackage(c.changes, c.chosenFolder);
    // Asked at the install only; a later run that asks fails the case.
    ui.always(ScriptedUI::Question::PromptForFolder, [this](const ScriptedUI::Call&) {
      ScriptedUI::Answer a;
      a.yes = true;
      a.text = C("Users/ann/Chosen").Get();
      shown.push_back("folder asked");
      return a;
    });
  }

  // The machine as its people see it: all but the program's store, its
  // scratch folder and the package.
  testsupport::TreeSnapshot Host() const {
    return testsupport::TreeSnapshot::take(machine.root(), {"tmp", "work", "pkg"});
  }

  // One operation in the given run.
  bool Operate(Run& run, const std::string& what) {
    if (what == "install") return Install(run) != nullptr;
    CZorbExtension* listed = Listed(run);
    if (listed == nullptr) return false;
    if (what == "disable") return run.engine.DisableExtension(&run.product, listed) == 0;
    if (what == "enable")
      return run.engine.EnableExtension(&run.product, listed) == OperationResult::kDone;
    int restart = 0;
    return run.engine.UninstallExtension(&run.product, listed,
                                         UninstallRequest{.restartNeeded = &restart}) == 0;
  }
  // One operation in a run of its own, as a later start of the program.
  bool Operate(const std::string& what) {
    Run run(*this);
    return Operate(run, what);
  }
  // An operation of a case in a run of its own; the record goes after the
  // install where the case has none.
  bool Operate(const HostCase& c, const std::string& what) {
    if (!Operate(what)) return false;
    if (what == "install") Spoil(c.record);
    return true;
  }

  // The host as the case's install leaves it: the page, the folder's files
  // beside the host's where the record names them, the host's files in
  // their modes, what the extension adds no program, the changes made.
  void ExpectInstalled(const HostCase& c) {
    const std::string menus = kMenus;
    EXPECT_EQ(machine.readFile(Page(c)), "A");
    EXPECT_EQ(testsupport::modeOf(machine.posix(Page(c))) & 0111, 0u);
    EXPECT_EQ(machine.readFile(menus + "/PlexarExtra.txt"), "extra");
    EXPECT_EQ(machine.readFile(menus + "/sub/deep.txt"), "deep");
    EXPECT_EQ(testsupport::modeOf(machine.posix(menus + "/PlexarExtra.txt")) & 0111, 0u);
    EXPECT_FALSE(machine.exists(menus + "/Menus"));
    EXPECT_EQ(testsupport::modeOf(machine.posix(Menus())), c.readOnlyMenus ? 0444u : 0644u);
    EXPECT_EQ(testsupport::modeOf(machine.posix(Kinds())), 0644u);
    const std::string host = machine.readFile(Menus());
    if (c.menusGain != nullptr) {
      EXPECT_NE(host.find(c.menusGain), std::string::npos);
    }
    EXPECT_EQ(host.find(c.menusLose), std::string::npos);
    if (c.changes.find("TLX") != std::string::npos) {
      EXPECT_NE(machine.readFile(Kinds()).find("TLX"), std::string::npos);
    }
  }

  // The install's record in the store; empty when there is none.
  std::string Record() const {
    for (const std::string& name : machine.list("work/store"))
      if (name.size() > 12 && name.compare(name.size() - 12, 12, ".kxi_written") == 0)
        return "work/store/" + name;
    return std::string();
  }

  User m_user = User::Standard;
};

// For each case, install and removal, install, disable and removal, and
// install, disable, enable and removal, each in a run of its own as a
// later start would be, by each kind of person: after the disable and
// after the removal every host folder is as it was, item for item (bytes,
// modes, links), nothing left and nothing missing, and the store is empty
// at the end.
class HostGivenBackCase : public HostGivenBack, public ::testing::WithParamInterface<size_t> {};

TEST_P(HostGivenBackCase, EveryOperationInItsOwnRunGivesEveryHostFolderBackItemForItem) {
  const HostCase& c = HostCases()[GetParam()];
  const std::vector<std::vector<std::string>> sequences = {
      {"install", "remove"},
      {"install", "disable", "remove"},
      {"install", "disable", "enable", "remove"}};
  for (const Person& person : kPeople) {
    for (const auto& sequence : sequences) {
      SCOPED_TRACE(std::string(c.name) + ", " + person.name + ", " +
                   std::to_string(sequence.size()) + " runs");
      Prepare(c, person.user);
      const testsupport::TreeSnapshot before = Host();
      for (const std::string& step : sequence) {
        SCOPED_TRACE(step);
        shown.clear();
        ASSERT_TRUE(Operate(c, step))
            << testing::PrintToString(shown) << testsupport::CapturedLog();
        if (step == "install" || step == "enable")
          ExpectInstalled(c);
        else
          EXPECT_TRUE(testsupport::sameTree(before, Host()));
        // Read-only menus are asked about each time they change; the host
        // page only when the install replaces it; nothing else is said.
        for (const std::string& text : shown) {
          const bool readOnly = c.readOnlyMenus && text.rfind("4260[", 0) == 0;
          const bool replaced = c.hostPage && step == "install" && text.rfind("4062[", 0) == 0;
          const bool chosen = c.chosenFolder && step == "install" && text == "folder asked";
          EXPECT_TRUE(readOnly || replaced || chosen) << text;
        }
      }
      EXPECT_EQ(machine.list("work/store"), std::vector<std::string>{});
    }
  }
  machine.setUser(User::Standard);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostGivenBackCase, ::testing::Range<size_t>(0, HostCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return std::string(HostCases()[param.param].tag);
                         });

// A removal in a later run, whatever it finds of the install's record,
// for the plain case, the page in a folder the person chose and a host page
// the install replaced. Without a record only files with the kept
// package's bytes go, and only folders of the package's left empty; a file
// the person changed since stays. A folder the person chose is known from
// the description copy where the package leaves its token to the person.
// Where no readable record says where the host's replaced page belongs, its
// copy stays in the store and the person is told where.
TEST_F(HostGivenBack, ARemovalGivesTheHostBackWhateverRecordItFinds) {
  const std::string menus = kMenus;
  for (const char* tag : {"Plain", "ChosenFolder", "HostPage"}) {
    HostCase c;
    for (const HostCase& known : HostCases())
      if (std::string(known.tag) == tag) c = known;
    c.changes = "";
    for (const Person& person : kPeople) {
      for (const RecordKind record :
           {RecordKind::kWritten, RecordKind::kMissing, RecordKind::kOlder, RecordKind::kDamaged}) {
        SCOPED_TRACE(std::string(tag) + ", " + person.name + ", " + NameOf(record));
        Prepare(c, person.user);
        const testsupport::TreeSnapshot before = Host();
        ASSERT_TRUE(Operate("install")) << testsupport::CapturedLog();
        Spoil(record);
        // Without a record the person's own changes decide: a file of the
        // package's the person rewrote is theirs now, and so is its folder.
        const bool unrecorded = record == RecordKind::kMissing || record == RecordKind::kDamaged;
        if (unrecorded) machine.writeFile(menus + "/sub/deep.txt", "the person's deep");
        shown.clear();
        ASSERT_TRUE(Operate("remove")) << testsupport::CapturedLog();
        if (unrecorded) {
          EXPECT_EQ(machine.readFile(menus + "/sub/deep.txt"), "the person's deep");
          std::filesystem::remove_all(machine.posix(menus + "/sub"));
        }
        if (c.hostPage && record != RecordKind::kWritten) {
          // The package's page went; the host's waits in the store.
          const std::string diff = before.diff(Host());
          EXPECT_EQ(diff.rfind("- " + Page(c) + " ", 0), 0u) << diff;
          EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 1) << diff;
          const std::vector<std::string> store = machine.list("work/store");
          ASSERT_EQ(store.size(), 1u) << testing::PrintToString(store);
          EXPECT_NE(store.front().find(".kxi_replaced"), std::string::npos) << store.front();
          EXPECT_EQ(machine.readFile("work/store/" + store.front() + "/0"), "the host's a");
          ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(shown);
          EXPECT_EQ(shown.front().rfind("4264[", 0), 0u) << shown.front();
          EXPECT_NE(shown.front().find(machine.posix("work/store/" + store.front())),
                    std::string::npos)
              << shown.front();
        } else {
          EXPECT_TRUE(testsupport::sameTree(before, Host()));
          EXPECT_TRUE(shown.empty()) << shown.front();
          EXPECT_EQ(machine.list("work/store"), std::vector<std::string>{});
        }
      }
    }
  }
  machine.setUser(User::Standard);
}

// A removal asks whether another extension still places each of its shared
// files, also in a folder the person chose for that other one at its
// install (which only the other's record, or its description copy, keeps):
// nothing of the other's is refused aloud, and the file stays until the
// last extension that places it goes.
TEST_F(HostGivenBack, ASharedFileInAnotherExtensionsChosenFolderStaysWithIt) {
  auto package = [this](const std::string& name) {
    std::string description = Description("");
    description.replace(description.find("name=\"Tool\""), 11, "name=\"" + name + "\"");
    const std::string entry = "<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />";
    description.replace(description.find(entry), entry.size(),
                        "<file source=\"s.js\" destination=\"$tools\" shared=\"true\" />");
    description.replace(description.find("\t<files>"), 0,
                        "\t<file-tokens>\n\t\t<token name=\"tools\" prompt=\"Where?\" "
                        "/>\n\t</file-tokens>\n");
    std::filesystem::remove_all(machine.posix("build"));
    machine.writeFile("build/" + name + ".kxi", description);
    machine.writeFile("build/s.js", "S");
    machine.makeFolder("pkg");
    EXPECT_TRUE(CZorbOS::PackZipFile(C("pkg/" + name + ".yxp"), C("build")));
    std::filesystem::remove_all(machine.posix("build"));
  };
  auto install = [this](const std::string& name) {
    Run run(*this);
    CZorbProduct* slot = &run.product;
    return run.engine.InstallExtension(InstallRequest{
               .products = &slot, .path = C("pkg/" + name + ".yxp"), .showProgress = false}) !=
           nullptr;
  };
  auto remove = [this](const std::string& name) {
    Run run(*this);
    EXPECT_EQ(run.engine.Load(), 0);
    CZorbTypedList<CZorbExtension*> list;
    run.engine.GetExtensions(&run.product, &list);
    for (CZorbExtension* listed : list) {
      CString listedName;
      listed->GetName(listedName);
      if (Narrow(listedName) != name) continue;
      int restart = 0;
      return run.engine.UninstallExtension(&run.product, listed,
                                           UninstallRequest{.restartNeeded = &restart}) == 0;
    }
    ADD_FAILURE() << name << " is not listed";
    return false;
  };
  for (const RecordKind record : {RecordKind::kWritten, RecordKind::kOlder}) {
    SCOPED_TRACE(std::string("the first one's record ") + NameOf(record));
    HostCase c = HostCases().front();
    Prepare(c, User::Standard);
    const testsupport::TreeSnapshot before = Host();
    package("Tool");
    package("Other");
    ASSERT_TRUE(install("Tool")) << testsupport::CapturedLog();
    Spoil(record);
    ASSERT_TRUE(install("Other")) << testsupport::CapturedLog();
    ASSERT_EQ(machine.readFile("Users/ann/Chosen/s.js"), "S");
    shown.clear();
    ASSERT_TRUE(remove("Other")) << testsupport::CapturedLog();
    EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
    EXPECT_EQ(machine.readFile("Users/ann/Chosen/s.js"), "S");
    ASSERT_TRUE(remove("Tool")) << testsupport::CapturedLog();
    EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
    EXPECT_TRUE(testsupport::sameTree(before, Host()));
    EXPECT_EQ(machine.list("work/store"), std::vector<std::string>{});
  }
}

// A read-only configuration file of the host is changed only with the
// person's leave, never in suppress mode, and stays read-only.
TEST_F(HostGivenBack, AReadOnlyConfigurationFileIsAskedAboutAndStaysReadOnly) {
  const std::string menus = std::string(kConfig) + "/Menus/Menus.xml";
  SeedHost();
  ASSERT_EQ(chmod(machine.posix(menus).c_str(), 0444), 0);
  MakeToolPackage();
  const testsupport::TreeSnapshot before = Host();
  int answer = CZorbPlexarUI::kAnswerNo;
  int asked = 0;
  ui.always(ScriptedUI::Question::MessageBox, [&](const ScriptedUI::Call& call) {
    shown.push_back(Narrow(CString(call.args[0].c_str())));
    ScriptedUI::Answer a;
    a.number = CZorbPlexarUI::kAnswerYes;
    if (shown.back().rfind("4260[", 0) == 0) {
      ++asked;
      a.number = answer;
    }
    return a;
  });
  auto sawRefusal = [this] {
    for (const std::string& text : shown)
      if (text.find("4261[") != std::string::npos) return true;
    return false;
  };

  // No: nothing changes.
  EXPECT_FALSE(Operate("install"));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sawRefusal());
  EXPECT_TRUE(testsupport::sameTree(before, Host()));

  // In suppress mode nobody is asked, and nothing changes either.
  shown.clear();
  asked = 0;
  g_isInSuppressMode = true;
  EXPECT_FALSE(Operate("install"));
  g_isInSuppressMode = false;
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(sawRefusal());
  EXPECT_TRUE(testsupport::sameTree(before, Host()));

  // Yes: changed, once asked, and still read-only; the removal asks again
  // and gives the file back as it was.
  shown.clear();
  asked = 0;
  answer = CZorbPlexarUI::kAnswerYes;
  ASSERT_TRUE(Operate("install")) << testsupport::CapturedLog();
  EXPECT_EQ(asked, 1);
  EXPECT_NE(machine.readFile(menus).find("Tool_About"), std::string::npos);
  EXPECT_EQ(testsupport::modeOf(machine.posix(menus)), 0444u);
  ASSERT_TRUE(Operate("remove")) << testsupport::CapturedLog();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(testsupport::sameTree(before, Host()));
}

// Each operation backs up the host files it changes, also after another
// operation of the same run backed them up: a disable that fails at its
// second file gives the first back.
TEST_F(HostGivenBack, AFailedDisableAfterAnInstallInTheSameRunGivesTheHostFilesBack) {
  SeedHost();
  const std::string types = std::string(kConfig) + "/DocumentTypes/QQDocumentTypes.xml";
  machine.writeFile(types, Fixture("config/host/QQDocumentTypes.xml"));
  MakeToolPackage(std::string(kCases[0].changes) + CaseNamed("document types").changes);
  Run run(*this);
  CZorbExtension* installed = Install(run);
  ASSERT_NE(installed, nullptr) << testsupport::CapturedLog();
  const testsupport::TreeSnapshot before = Host();
  {
    platform::FaultInjectingFileSystem faults;
    platform::FileSystemOverride use(faults);
    faults.failPath("QQDocumentTypes.xml", EIO,
                    platform::kFsOpenWrite | platform::kFsRename | platform::kFsWrite);
    EXPECT_EQ(run.engine.DisableExtension(&run.product, installed), -1);
  }
  EXPECT_TRUE(testsupport::sameTree(before, Host()));
  EXPECT_TRUE(installed->Enabled());
}

// Each operation of a later run, with every new thing it does (the record
// with the chosen folder and the host page kept aside, a folder entry among
// the host's files, read-only host menus changed with leave), fails at each
// of its mutating file calls on those items in turn: the host and the store
// come back as they were, and nothing of the program's scratch names stays.
class HostGivenBackProbe : public HostGivenBack,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(HostGivenBackProbe, EachFailedFileCallOfALaterRunsOperationIsUndone) {
  HostCase c = HostCases().front();
  c.chosenFolder = c.hostPage = c.readOnlyMenus = true;
  // The machine before the operation, kept whole (times, modes, links) in
  // a folder of its own and put back before each try.
  const std::string kept = machine.posix("pkg") + "/kept";
  const std::vector<std::string> parts = {"Users", "work"};
  auto shell = [](const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; };
  const std::string step = GetParam();
  Prepare(c, User::Standard);
  for (const char* earlier : {"install", "disable", "enable"}) {
    if (step == earlier) break;
    ASSERT_TRUE(Operate(c, earlier)) << testsupport::CapturedLog();
  }
  {
    std::filesystem::remove_all(kept);
    std::filesystem::create_directories(kept);
    for (const std::string& part : parts)
      shell("cp -a '" + machine.posix(part) + "' '" + kept + "/'");
    std::unique_ptr<Run> run;
    testsupport::RollbackProbe::Case probe;
    probe.prepare = [&] {
      run.reset();
      for (const std::string& part : parts) {
        std::filesystem::remove_all(machine.posix(part));
        shell("cp -a '" + kept + "/" + part + "' '" + machine.root() + "/'");
      }
      // What a failed clean-up of the try before left in this process's
      // work folder would be removed first, calls the counting run did not
      // make: every try starts without it.
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(machine.workFolder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
      run = std::make_unique<Run>(*this);
      // Read before the faults: the run finds the extension as start-up does.
      if (step != "install") {
        ASSERT_NE(Listed(*run), nullptr);
      }
    };
    // A run that succeeds although a call failed leaves what the run
    // without faults left, modes included.
    std::optional<testsupport::TreeSnapshot> clean;
    std::vector<std::string> differing;
    auto outcome = [&](bool succeeded) {
      if (!succeeded) return false;
      // The record holds the times the files were written.
      std::vector<std::string> skip = {"tmp", "pkg"};
      if (!Record().empty()) skip.push_back(Record());
      const testsupport::TreeSnapshot now = testsupport::TreeSnapshot::take(machine.root(), skip);
      if (!clean)
        clean = now;
      else if (!(now == *clean))
        differing.push_back(clean->diff(now));
      return true;
    };
    probe.run = [&] {
      if (step == "install") return outcome(Install(*run) != nullptr);
      CZorbTypedList<CZorbExtension*> list;
      run->engine.GetExtensions(&run->product, &list);
      if (list.size() != 1) return false;
      CZorbExtension* listed = list.front();
      int restart = 0;
      if (step == "disable")
        return outcome(run->engine.DisableExtension(&run->product, listed) == 0);
      if (step == "enable")
        return outcome(run->engine.EnableExtension(&run->product, listed) ==
                       OperationResult::kDone);
      return outcome(run->engine.UninstallExtension(
                         &run->product, listed, UninstallRequest{.restartNeeded = &restart}) == 0);
    };
    probe.pendingSteps = [&] { return run ? run->engine.GetSteps().size() : 0u; };
    probe.roots = {machine.root()};
    probe.skip = {"tmp", "pkg"};
    // This process's work folder, where the program makes its working
    // folders.
    probe.temporaryFolder = machine.workFolder();
    probe.strayNames = {".plexar-old-", "PX.backup"};
    // The items the new steps touch: the record and the host files kept
    // aside in the store, the page and the chosen folder, the host's menus
    // and the folder entry beside them.
    probe.select = [](const std::string& path) {
      for (const char* part : {".kxi_written", ".kxi_replaced", "/Chosen", "/Menus"})
        if (path.find(part) != std::string::npos) return true;
      return false;
    };
    // The calls that change what a file holds or where it stands; a
    // write or a flush fails as its open does.
    probe.ops = platform::kFsOpenWrite | platform::kFsRename | platform::kFsUnlink |
                platform::kFsMkdir | platform::kFsRmdir | platform::kFsChmod | platform::kFsChown;
    const testsupport::RollbackProbe::Result result = testsupport::RollbackProbe::run(probe);
    EXPECT_TRUE(result.ok()) << result.report();
    EXPECT_GT(result.calls, 3);
    for (const std::string& diff : differing) ADD_FAILURE() << "succeeded otherwise:\n" << diff;
    // Only a mode or an owner set again later, and the clean-up of working
    // items, may fail unseen; the outcome is the same (above).
    const std::string working = machine.posix("tmp");
    // The saved copies lie beside the operation's journal.
    const std::string saved = CZorbOperationJournal::Folder() + "/";
    for (const auto& survived : result.survived) {
      const bool metadata = survived.op == "chmod" || survived.op == "chown";
      const bool copies = survived.path.rfind(saved, 0) == 0 &&
                          survived.path.find('/', saved.size()) != std::string::npos;
      const bool cleanUp =
          ((survived.path.rfind(working, 0) == 0 || copies) &&
           (survived.op == "rmdir" || survived.op == "unlink" || survived.op == "fsync")) ||
          (survived.op == "unlink" && survived.path.find("/.plexar-old-") != std::string::npos);
      EXPECT_TRUE(metadata || cleanUp) << survived.op << " " << survived.path;
    }
    run.reset();
  }
  std::filesystem::remove_all(kept);
}

INSTANTIATE_TEST_SUITE_P(Operations, HostGivenBackProbe,
                         ::testing::Values("install", "disable", "enable", "remove"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name[0] = static_cast<char>(name[0] - 'a' + 'A');
                           return name;
                         });

// Each operation of a later run on a host whose menus and list of kinds it
// edits, over a page of the host's and with a folder entry among the
// host's files, ends at each of its mutating file calls in turn: the next
// start leaves every host file, the store and what a fresh run lists as
// before the operation or, past its commit, as after it, with nothing of
// the dead process left in the temporary root.
class HostGivenBackCrash : public HostGivenBack,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(HostGivenBackCrash, ACrashAtAnyCallIsPutRightByTheNextStart) {
  HostCase c = HostCases().front();
  c.hostPage = true;
  const std::string step = GetParam();
  std::unique_ptr<Run> run;
  std::vector<std::string> said;
  // The record carries the times of the run that wrote it; the rest of it
  // is compared.
  auto unstamped = [this] {
    const std::string record = Record();
    if (record.empty()) return;
    std::istringstream in(machine.readFile(record));
    std::string kept;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("S ", 0) != 0) kept += line + "\n";
    machine.writeFile(record, kept);
  };
  testsupport::CrashProbe::Case probe;
  probe.prepare = [&] {
    Prepare(c, User::Standard);
    for (const char* earlier : {"install", "disable", "enable"}) {
      if (step == earlier) break;
      ASSERT_TRUE(Operate(c, earlier)) << testsupport::CapturedLog();
    }
    unstamped();
    // The run as start-up leaves it: the extension read from the store.
    run = std::make_unique<Run>(*this);
    if (step != "install") {
      ASSERT_NE(Listed(*run), nullptr);
    }
  };
  probe.run = [&] {
    if (step == "install") return Install(*run) != nullptr;
    CZorbTypedList<CZorbExtension*> list;
    run->engine.GetExtensions(&run->product, &list);
    if (list.size() != 1) return false;
    CZorbExtension* listed = list.front();
    if (step == "disable") return run->engine.DisableExtension(&run->product, listed) == 0;
    if (step == "enable")
      return run->engine.EnableExtension(&run->product, listed) == OperationResult::kDone;
    int restart = 0;
    return run->engine.UninstallExtension(&run->product, listed,
                                          UninstallRequest{.restartNeeded = &restart}) == 0;
  };
  probe.recover = [&] {
    (void)CZorbOperationJournal::RecoverInterrupted(
        [&said](const std::string& line) { said.push_back(line); });
    (void)CZorbOperationJournal::SweepTemporaryRoot();
    unstamped();
  };
  // What a new run of the program lists.
  probe.memory = [&] {
    Run fresh(*this);
    EXPECT_EQ(fresh.engine.Load(), 0);
    CZorbTypedList<CZorbExtension*> list;
    fresh.engine.GetExtensions(&fresh.product, &list);
    std::string out;
    for (const CZorbExtension* e : list)
      out += Narrow(e->m_name) + (e->Enabled() ? " on\n" : " off\n");
    return out;
  };
  const testsupport::CrashProbe::Result result = ProbeTheMachine(probe);
  EXPECT_TRUE(result.ok()) << result.report();
  EXPECT_GT(result.endedBefore, 3) << result.report();
  EXPECT_GT(result.endedAfter, 0) << result.report();
  EXPECT_FALSE(said.empty());
  run.reset();
}

INSTANTIATE_TEST_SUITE_P(Operations, HostGivenBackCrash,
                         ::testing::Values("install", "disable", "enable", "remove"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name[0] = static_cast<char>(name[0] - 'a' + 'A');
                           return name;
                         });

// An install killed once it has edited the host's menus and list of kinds,
// just as it writes its record; the recovery at the next start is then
// killed at each of its calls in turn: the start after it finishes the
// recovery, and the host is as it was before the install.
TEST_F(HostGivenBack, ACrashDuringTheRecoveryOfAnInstallIsFinishedByTheNextStart) {
  HostCase c = HostCases().front();
  c.hostPage = true;
  Prepare(c, User::Standard);
  const testsupport::TreeSnapshot before = Host();
  std::vector<std::string> said;
  testsupport::CrashProbe::Case probe;
  probe.prepare = [&] {
    ASSERT_TRUE(testsupport::CrashProbe::endsAtPath(".kxi_written", [&] {
      Run run(*this);
      (void)Install(run);
    }));
    // The host's files were changed when it ended.
    ASSERT_EQ(machine.readFile(Page(c)), "A");
    ASSERT_NE(machine.readFile(Menus()).find(c.menusGain), std::string::npos);
  };
  probe.run = [&] {
    return CZorbOperationJournal::RecoverInterrupted([](const std::string&) {}).undone == 1;
  };
  probe.recover = [&] {
    (void)CZorbOperationJournal::RecoverInterrupted(
        [&said](const std::string& line) { said.push_back(line); });
    (void)CZorbOperationJournal::SweepTemporaryRoot();
  };
  const testsupport::CrashProbe::Result result = ProbeTheMachine(probe);
  EXPECT_TRUE(result.ok()) << result.report();
  EXPECT_GT(result.calls, 10);
  // Every crash of the recovery ends as a whole recovery does.
  EXPECT_EQ(result.endedBefore, 0) << result.report();
  EXPECT_TRUE(testsupport::sameTree(before, Host()));
  EXPECT_TRUE(machine.list("work/store").empty());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

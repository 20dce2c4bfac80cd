// Removing and disabling installed extensions: what goes, what stays, the
// questions asked, and the steps that run them inside another operation.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/CZorbPluginConfigFile.h"
#include "engine/CInstallDisableExtension.h"
#include "engine/CInstallRemoveExtension.h"
#include "engine/CZorbHostMessenger.h"
#include "engine/CZorbPlexar.h"
#include "engine/InstallRecord.h"
#include "engine/tests/ScriptedHost.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/SuiteNames.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/CrashProbe.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/RollbackProbe.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using enginetest::ScriptedHost;
using testsupport::ScriptedUI;
using testsupport::TreeSnapshot;
using Names = std::vector<std::string>;
using testsupport::LogToString;

// a.htm goes into a folder the install makes; b.htm beside the host's
// own page; c.htm was the host's, and the install left it alone.
constexpr char kTool[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\">\n"
    "\t<files>\n"
    "\t\t<file source=\"a.htm\" destination=\"$userhomefolder/Site/Tool\" />\n"
    "\t\t<file source=\"b.htm\" destination=\"$userhomefolder/Site\" />\n"
    "\t\t<file source=\"c.htm\" destination=\"$userhomefolder/Site\" />\n"
    "\t\t<file source=\"s.htm\" destination=\"$userhomefolder/Site\" shared=\"true\" />\n"
    "\t</files>\n"
    "</quillory-extension>\n";

// A plug-in the host's plug-in file switches on and off.
constexpr char kPlugged[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Plugged\" version=\"1.0\" type=\"command\" "
    "plugin-manager-type=\"current-user\">\n"
    "\t<files>\n"
    "\t\t<file source=\"p.plugin\" destination=\"$userhomefolder/Plug-ins\" "
    "file-type=\"plugin\" />\n"
    "\t</files>\n"
    "</quillory-extension>\n";

// An extension of the enable-all processing, as the store holds it.
std::string EnableAll(const std::string& stamp, bool enabledForAll) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\" "
         "plugin-manager-type=\"all-users\" time-stamp=\"" +
         stamp + "\" enabled-for-enabled-all=\"" + (enabledForAll ? "true" : "false") +
         "\">\n"
         "\t<files>\n"
         "\t\t<file source=\"p.plugin\" destination=\"$userhomefolder/Plug-ins\" "
         "file-type=\"plugin\" />\n"
         "\t</files>\n"
         "</quillory-extension>\n";
}

constexpr char kOther[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Other\" version=\"2.0\" type=\"command\">\n"
    "\t<files>\n"
    "\t\t<file source=\"S.HTM\" destination=\"$userhomefolder/Site\" shared=\"true\" />\n"
    "\t</files>\n"
    "</quillory-extension>\n";

// A host that keeps working files of its own ("_notes") beside the files
// it edits.
class RemoveHost : public ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  void GetTransientFolders(CZorbTypedList<CZorbString>& out) const override {
    out.clear();
    for (const char16_t* name : m_transient) out.push_back(CZorbString(name));
  }
  void GetTransientFileExtensions(CZorbTypedList<CZorbString>& out) const override {
    out.clear();
    out.push_back(CZorbString(u"mno"));
  }
  void Refresh() override { ++m_refreshes; }
  // The host's own rewriting of an extension's entries, before each of its
  // operations.
  void MassageExtension(CZorbExtension* extension) override {
    if (m_massage) m_massage(extension);
  }
  std::function<void(CZorbExtension*)> m_massage;
  std::vector<const char16_t*> m_transient;
  int m_refreshes = 0;
};

class Remove : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    Logger::resetForTest(LogToString);
    g_isInSuppressMode = false;
    // This process's work folder is there before any tree is compared.
    (void)sandbox.workFolder();
    // The unpacking tools, where the build lays them out.
    m_savedAppPath = gAppPath;
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    sandbox.makeFolder("work/src");
    sandbox.makeFolder("work/store");
    sandbox.makeFolder("Users/ann/Ext");
    // The host's own site before anything was installed.
    sandbox.writeFile("Users/ann/Site/index.htm", "host page");
    sandbox.writeFile("Users/ann/Site/c.htm", "the host's c");
    EngineAccess::systemTokens(engine).SetAt(u"userhomefolder", C("Users/ann") + u":");
    host.m_pxStorePath = C("work/store");
    host.m_extensionsFolder = C("Users/ann/Ext") + u":";
    host.m_installFolder = C("Users/ann") + u":";
    host.m_privateTokens.SetAt(u"supportedinsuite", u"WB5");
    EngineAccess::products(engine).push_back(&host);
    ui.always(ScriptedUI::Question::MessageBox, [this](const ScriptedUI::Call& call) {
      messages.push_back(call.args.empty() ? u"" : call.args[0]);
      ScriptedUI::Answer answer;
      answer.number = nextAnswer;
      return answer;
    });
  }
  void TearDown() override {
    gAppPath = m_savedAppPath;
    EngineAccess::products(engine).clear();
    engine.ClearLists();
    Logger::finalize();
    Logger::resetForTest(nullptr);
    testsupport::CapturedLogStream() = nullptr;
  }
  CString C(const std::string& relative) const { return CString(sandbox.colon(relative).c_str()); }
  TreeSnapshot Tree() const { return TreeSnapshot::take(sandbox.root()); }

  std::string m_savedAppPath;

  // Lays out what an install of the description leaves: the store's copies
  // and kept package, the product's copy, the files (all but c.htm,
  // which stayed the host's) and the record of what was written.
  CZorbExtension* Installed(const std::string& name, const std::string& description,
                            const Names& written, const Names& madeFolders,
                            bool withRecord = true) {
    sandbox.writeFile("work/store/" + name + ".kxi", description);
    sandbox.writeFile("work/store/" + name + ".kxi_brio", description);
    sandbox.writeFile("work/store/" + name + ".kxp", "package bytes");
    sandbox.writeFile("Users/ann/Ext/" + name + ".kxi", description);
    InstalledItems items;
    for (const std::string& file : written) {
      sandbox.writeFile(file, "written by " + name);
      items.m_files.push_back(C(file));
    }
    for (const std::string& folder : madeFolders) items.m_folders.push_back(C(folder));
    if (withRecord) {
      CZorbInstallTransaction::Scope scope(engine.GetTransaction());
      EXPECT_EQ(InstallRecord::Write(
                    engine.GetTransaction(),
                    InstallRecord::PathIn(C("work/store"),
                                          CZorbPath(C("work/store/" + name + ".kxi")).GetFileName(),
                                          u"Lumen 11"),
                    items),
                0);
      scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
    }
    auto* extension = new CZorbExtension;
    EXPECT_EQ(extension->Load(C("Users/ann/Ext/" + name + ".kxi"), nullptr), 0);
    extension->SetEnabled(true);
    extension->m_packageType = CZorbPlexar::kPackageKxp;
    engine.AddExtension(&host, extension);
    return extension;
  }
  // A kept package of these files (path in the package to bytes) in place
  // of the stand-in.
  void KeepPackage(CZorbExtension* extension, const std::string& name,
                   const std::map<std::string, std::string>& files) {
    std::filesystem::remove_all(sandbox.posix("work/pack"));
    sandbox.makeFolder("work/pack");
    sandbox.writeFile("work/pack/" + name + ".kxi",
                      sandbox.readFile("work/store/" + name + ".kxi"));
    for (const auto& [path, bytes] : files) sandbox.writeFile("work/pack/" + path, bytes);
    std::filesystem::remove(sandbox.posix("work/store/" + name + ".kxp"));
    ASSERT_TRUE(CZorbOS::PackZipFile(C("work/store/" + name + ".yxp"), C("work/pack")));
    std::filesystem::remove_all(sandbox.posix("work/pack"));
    extension->m_packageType = CZorbPlexar::kPackageYxp;
  }
  CZorbExtension* Tool(bool withRecord = true) {
    return Installed("Tool", kTool,
                     {"Users/ann/Site/Tool/a.htm", "Users/ann/Site/b.htm", "Users/ann/Site/s.htm"},
                     {"Users/ann/Site/Tool"}, withRecord);
  }
  int RemoveIt(CZorbExtension* extension) {
    int restart = 0;
    return engine.UninstallExtension(&host, extension, UninstallRequest{.restartNeeded = &restart});
  }
  // Gives the files the date the install gives them: the package's.
  void Age(const Names& files) {
    CZorbDateTime old;
    old.setDateTimeSting(u"2020-1-1-0-0-0");
    for (const std::string& file : files) ASSERT_TRUE(CZorbOS::SetFileDateTime(C(file), old));
  }
  void AgeTool() {
    Age({"work/store/Tool.kxp", "Users/ann/Ext/Tool.kxi", "Users/ann/Site/Tool/a.htm",
         "Users/ann/Site/b.htm", "Users/ann/Site/s.htm"});
  }
  int Disable(CZorbExtension* extension) { return engine.DisableExtension(&host, extension); }
  int Listed() const {
    CZorbTypedList<CZorbExtension*> out;
    engine.GetExtensions(&host, &out);
    return static_cast<int>(out.size());
  }

  // The program's start: the recovery, then the sweep of the temporary
  // root.
  static void Start(std::vector<std::string>& said) {
    (void)CZorbOperationJournal::RecoverInterrupted(
        [&said](const std::string& line) { said.push_back(line); });
    (void)CZorbOperationJournal::SweepTemporaryRoot();
  }
  // What a new run of the program lists: a fresh engine over the same host
  // loads the store.
  std::string FreshLists() {
    RemoveHost fresh{u"Lumen 11"};
    fresh.m_pxStorePath = host.m_pxStorePath;
    fresh.m_extensionsFolder = host.m_extensionsFolder;
    fresh.m_installFolder = host.m_installFolder;
    fresh.m_privateTokens = host.m_privateTokens;
    fresh.m_pluginConfigFile = host.m_pluginConfigFile;
    CZorbPlexar later{&ui};
    EngineAccess::systemTokens(later) = EngineAccess::systemTokens(engine);
    EngineAccess::products(later).push_back(&fresh);
    EXPECT_EQ(later.Load(), 0);
    std::string out;
    CZorbTypedList<CZorbExtension*> listed;
    later.GetExtensions(&fresh, &listed);
    for (const CZorbExtension* e : listed)
      out += testsupport::NarrowAscii(e->m_path) + (e->Enabled() ? " on\n" : " off\n");
    later.ClearLists();
    EngineAccess::products(later).clear();
    return out;
  }

  // Narrow texts of the messages shown.
  Names Shown() const {
    Names out;
    for (const std::u16string& m : messages)
      out.push_back(testsupport::NarrowAscii(CString(m.c_str())));
    return out;
  }

  testsupport::ScopedStrings strings{{4077, 4101, 4112, 4117, 4139, 4145, 4146, 4147, 4174, 4201},
                                     {4046, 4102, 4103, 4180, 4202, 4203},
                                     {4034, 4173, 4242, 4292, 4470}};
  ScriptedUI ui;
  CZorbPlexar engine{&ui};
  RemoveHost host{u"Lumen 11"};
  ScriptedHost second{u"Emberly 5"};
  std::vector<std::u16string> messages;
  int nextAnswer = CZorbPlexarUI::kAnswerYes;
};

TEST_F(Remove, TakesAwayOnlyWhatTheInstallWroteAndEveryStoreCopy) {
  const TreeSnapshot before = Tree();
  CZorbExtension* tool = Tool();
  ASSERT_EQ(Listed(), 1);

  EXPECT_EQ(RemoveIt(tool), 0);
  EXPECT_TRUE(testsupport::sameTree(before, Tree()));
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/c.htm"), "the host's c");
  EXPECT_EQ(Listed(), 0);
  EXPECT_EQ(engine.GetSteps().size(), 0u);
  EXPECT_EQ(EngineAccess::responseCode(engine), u"0");
  EXPECT_TRUE(messages.empty());
}

TEST_F(Remove, FoldersTheHostHadStayEvenWhenEmptied) {
  // The host's own empty folder holds the only file; the install made
  // nothing but the file.
  sandbox.makeFolder("Users/ann/Site/Tool");
  const TreeSnapshot before = Tree();
  CZorbExtension* tool = Installed("Tool", kTool, {"Users/ann/Site/Tool/a.htm"}, {});
  EXPECT_EQ(RemoveIt(tool), 0);
  EXPECT_TRUE(sandbox.isFolder("Users/ann/Site/Tool"));
  EXPECT_TRUE(testsupport::sameTree(before, Tree()));
}

// Installs of earlier programs (migrated, or found at the first run) left
// no record: only files with the kept package's bytes are the extension's.
TEST_F(Remove, WithoutARecordOnlyFilesWithTheKeptPackagesBytesGo) {
  CZorbExtension* tool = Tool(false);
  KeepPackage(tool, "Tool",
              {{"a.htm", "written by Tool"},
               {"b.htm", "written by Tool"},
               {"c.htm", "the package's c"},
               {"s.htm", "written by Tool"}});
  EXPECT_EQ(RemoveIt(tool), 0);
  for (const char* gone : {"Users/ann/Site/Tool/a.htm", "Users/ann/Site/b.htm",
                           "Users/ann/Site/s.htm", "work/store/Tool.kxi", "work/store/Tool.yxp"})
    EXPECT_FALSE(sandbox.exists(gone)) << gone;
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/c.htm"), "the host's c");
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/index.htm"), "host page");
  // A folder the package does not hold is not known to be the install's.
  EXPECT_TRUE(sandbox.isFolder("Users/ann/Site/Tool"));
  EXPECT_TRUE(engine.GetSteps().empty());
  // Nothing of the unpacked package stays.
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.workFolder()));
}

TEST_F(Remove, WithoutARecordOrAKeptPackageNothingOfTheHostsGoes) {
  CZorbExtension* tool = Tool(false);
  const TreeSnapshot site = TreeSnapshot::take(sandbox.posix("Users/ann/Site"));
  EXPECT_EQ(RemoveIt(tool), 0);
  EXPECT_TRUE(testsupport::sameTree(site, TreeSnapshot::take(sandbox.posix("Users/ann/Site"))));
  EXPECT_FALSE(sandbox.exists("work/store/Tool.kxi"));
}

TEST_F(Remove, ASharedFileStaysWhileAnotherEnabledExtensionInstallsIt) {
  CZorbExtension* tool = Tool();
  CZorbExtension* other = Installed("Other", kOther, {}, {});
  EXPECT_EQ(RemoveIt(tool), 0);
  // The other's destination differs only in case.
  EXPECT_TRUE(sandbox.exists("Users/ann/Site/s.htm"));
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/b.htm"));

  // Once the other is disabled, nothing holds it.
  CZorbExtension* again = Tool();
  other->SetEnabled(false);
  EXPECT_EQ(RemoveIt(again), 0);
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/s.htm"));
}

TEST_F(Remove, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(CZorbExtension&, ScriptedHost&)> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"locked", [](CZorbExtension& e, ScriptedHost&) { e.m_locked = true; }, "4202[Tool]"},
      {"disabled here, enabled elsewhere",
       [this](CZorbExtension& e, ScriptedHost&) {
         e.SetEnabled(false);
         auto* elsewhere = new CZorbExtension(e);
         elsewhere->SetEnabled(true);
         engine.AddExtension(&second, elsewhere);
       },
       "4174"},
  };
  EngineAccess::products(engine).push_back(&second);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.ClearLists();
    messages.clear();
    CZorbExtension* tool = Tool();
    c.arrange(*tool, host);
    const TreeSnapshot before = Tree();
    EXPECT_EQ(RemoveIt(tool), -1);
    EXPECT_TRUE(testsupport::sameTree(before, Tree()));
    EXPECT_EQ(Shown(), Names{c.message});
    EXPECT_EQ(EngineAccess::responseCode(engine), u"2");
    EXPECT_EQ(engine.GetSteps().size(), 0u);
  }
}

// A store that can't be written to (a read-only file system) stops a
// removal or a disable at the install record: the message names the store
// as the person types it and what the system said, and nothing changes.
TEST_F(Remove, AStoreThatCannotBeWrittenToIsNamedWithTheReason) {
  for (const bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "remove" : "disable");
    engine.ClearLists();
    messages.clear();
    CZorbExtension* tool = Tool();
    AgeTool();
    const TreeSnapshot before = Tree();
    {
      platform::FaultInjectingFileSystem faults;
      platform::FileSystemOverride use(faults);
      faults.failPath(sandbox.posix("work/store") + "/", EROFS);
      EXPECT_EQ(remove ? RemoveIt(tool) : Disable(tool), -1);
    }
    EXPECT_TRUE(testsupport::sameTree(before, Tree()));
    EXPECT_EQ(Shown(), Names{"4242[" + sandbox.posix("work/store") + "|Read-only file system]"});
    EXPECT_EQ(Listed(), 1);
  }
}

// The journal that lets a later start undo the operation can't be written:
// the first step is refused, and that is what the person is told, once,
// not a fault of the file the step was about.
TEST_F(Remove, AJournalThatCannotBeWrittenIsWhatStopsTheOperation) {
  for (const bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "remove" : "disable");
    engine.ClearLists();
    messages.clear();
    CZorbExtension* tool = Tool();
    AgeTool();
    const TreeSnapshot before = Tree();
    {
      platform::FaultInjectingFileSystem faults;
      platform::FileSystemOverride use(faults);
      faults.failPath(CZorbOperationJournal::Folder(), EROFS);
      EXPECT_EQ(remove ? RemoveIt(tool) : Disable(tool), -1);
    }
    EXPECT_TRUE(testsupport::sameTree(before, Tree()));
    EXPECT_EQ(Shown(),
              Names{"4292[" + CZorbOperationJournal::Folder() + "|Read-only file system]"});
    EXPECT_EQ(Listed(), 1);
  }
}

TEST_F(Remove, RemovingFromOneOfTwoProductsKeepsTheStoreAndSucceeds) {
  EngineAccess::products(engine).push_back(&second);
  CZorbExtension* tool = Tool();
  auto* elsewhere = new CZorbExtension(*tool);
  engine.AddExtension(&second, elsewhere);

  EXPECT_EQ(RemoveIt(tool), 0);
  EXPECT_EQ(EngineAccess::responseCode(engine), u"0");
  for (const char* kept :
       {"work/store/Tool.kxi", "work/store/Tool.kxp", "work/store/Tool.kxi_brio"})
    EXPECT_TRUE(sandbox.exists(kept)) << kept;
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/b.htm"));
  ASSERT_EQ(Listed(), 1);
  EXPECT_FALSE(tool->Enabled());
  EXPECT_TRUE(elsewhere->Enabled());
  EXPECT_TRUE(Shown().empty());
}

TEST_F(Remove, DisableAsksBeforeEditsAreLostAndKeepsTheStore) {
  const std::string a = sandbox.posix("Users/ann/Site/Tool/a.htm");
  const std::string package = sandbox.posix("work/store/Tool.kxp");
  const std::string notRestored = sandbox.posix(sandbox.homeRelative()) +
                                  "/Library/Application Support" + suite::kProgramDataPosix +
                                  "/Not restored/";
  // Changed since the install (aged), with no package to tell the
  // extension's bytes: kept, each said where.
  auto keptAt = [&](int n, const char* file) {
    return "4470[" + sandbox.posix(std::string("Users/ann/Site/") + file) + "|" + notRestored +
           std::to_string(n) + "/" + std::filesystem::path(file).filename().string() + "]";
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int answer;
    int result;
    Names shown;
  };
  const std::vector<Case> cases = {
      {"nothing edited", [] {}, CZorbPlexarUI::kAnswerNo, 0, {}},
      {"an installed file edited, answered No",
       [this] { sandbox.writeFile("Users/ann/Site/Tool/a.htm", "edited"); },
       CZorbPlexarUI::kAnswerNo,
       -1,
       {"4173[" + a + "|" + package + "]"}},
      {"the kept package missing, answered Yes",
       [this] { ASSERT_TRUE(CZorbOS::DeleteFile(C("work/store/Tool.kxp"), true)); },
       CZorbPlexarUI::kAnswerYes,
       0,
       {"4173[|" + package + "]", keptAt(1, "Tool/a.htm"), keptAt(2, "b.htm"), keptAt(3, "s.htm")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.ClearLists();
    messages.clear();
    CZorbExtension* tool = Tool();
    AgeTool();
    const CString productCopy = tool->m_path;
    c.arrange();
    nextAnswer = c.answer;
    const TreeSnapshot before = Tree();
    EXPECT_EQ(Disable(tool), c.result);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(engine.GetSteps().size(), 0u);
    if (c.result != 0) {
      EXPECT_TRUE(testsupport::sameTree(before, Tree()));
      EXPECT_TRUE(tool->Enabled());
      EXPECT_EQ(tool->m_path, productCopy);
      continue;
    }
    EXPECT_FALSE(tool->Enabled());
    EXPECT_EQ(tool->m_path, C("work/store/Tool.kxi"));
    EXPECT_EQ(Listed(), 1);
    for (const char* gone : {"Users/ann/Site/Tool", "Users/ann/Site/b.htm", "Users/ann/Site/s.htm",
                             "Users/ann/Ext/Tool.kxi", "work/store/Tool.Lumen 11.kxi_written"})
      EXPECT_FALSE(sandbox.exists(gone)) << gone;
    for (const char* kept : {"work/store/Tool.kxi", "work/store/Tool.kxi_brio",
                             "Users/ann/Site/c.htm", "Users/ann/Site/index.htm"})
      EXPECT_TRUE(sandbox.exists(kept)) << kept;
    EXPECT_EQ(EngineAccess::responseCode(engine), u"0");
  }
}

// The removal takes the files the check just found without looking again:
// a file listed twice is looked for again once gone, and after a question
// the files are looked at anew.
// A host that rewrites an entry's destination before the removal (as an
// older edition's folders are moved): the disable takes the file from
// where the install put it, not from where its check first placed the
// entry as written.
TEST_F(Remove, ADisableTakesAFileFromWhereTheHostsRewriteOfItsEntryPlacedIt) {
  constexpr char kOld[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<quillory-extension name=\"Old\" version=\"1.0\" type=\"command\">\n"
      "\t<files>\n"
      "\t\t<file source=\"a.htm\" destination=\"$userhomefolder/Former/Tool\" />\n"
      "\t</files>\n"
      "</quillory-extension>\n";
  host.m_massage = [](CZorbExtension* extension) {
    for (auto* child : extension->m_files.m_children)
      if (auto* file = dynamic_cast<CZorbExtensionFile*>(child))
        file->m_destination.Replace(u"/Former/", u"/Site/");
  };
  sandbox.writeFile("Users/ann/Former/Tool/a.htm", "not the extension's");
  CZorbExtension* extension =
      Installed("Old", kOld, {"Users/ann/Site/Tool/a.htm"}, {"Users/ann/Site/Tool"});
  Age({"work/store/Old.kxp", "Users/ann/Ext/Old.kxi", "Users/ann/Site/Tool/a.htm"});
  EXPECT_EQ(Disable(extension), 0);
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/Tool/a.htm"));
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/Tool"));
  EXPECT_EQ(sandbox.readFile("Users/ann/Former/Tool/a.htm"), "not the extension's");
  host.m_massage = nullptr;
}

TEST_F(Remove, ADisableTakesAwayWhatItsCheckFoundWhateverCameBetween) {
  constexpr char kTwice[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<quillory-extension name=\"Twice\" version=\"1.0\" type=\"command\">\n"
      "\t<files>\n"
      "\t\t<file source=\"b.htm\" destination=\"$userhomefolder/Site\" />\n"
      "\t\t<file source=\"a.htm\" destination=\"$userhomefolder/Site/Tool\" />\n"
      "\t\t<file source=\"b.htm\" destination=\"$userhomefolder/Site\" />\n"
      "\t</files>\n"
      "</quillory-extension>\n";
  struct Case {
    const char* name;
    const char* extension;
    const char* description;
    const char* edited;  // a file changed after the install, or null
    Names shown;
  };
  const std::string package = sandbox.posix("work/store/Tool.kxp");
  const std::vector<Case> cases = {
      {"a file listed twice", "Twice", kTwice, nullptr, {}},
      {"an edited file, answered Yes",
       "Tool",
       kTool,
       "Users/ann/Site/Tool/a.htm",
       {"4173[" + sandbox.posix("Users/ann/Site/Tool/a.htm") + "|" + package + "]",
        "4470[" + sandbox.posix("Users/ann/Site/Tool/a.htm") + "|" +
            sandbox.posix(sandbox.homeRelative()) + "/Library/Application Support" +
            suite::kProgramDataPosix + "/Not restored/1/a.htm]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.ClearLists();
    messages.clear();
    const std::string name = c.extension;
    CZorbExtension* extension =
        Installed(name, c.description, {"Users/ann/Site/Tool/a.htm", "Users/ann/Site/b.htm"},
                  {"Users/ann/Site/Tool"});
    Age({"work/store/" + name + ".kxp", "Users/ann/Ext/" + name + ".kxi",
         "Users/ann/Site/Tool/a.htm", "Users/ann/Site/b.htm"});
    if (c.edited != nullptr) sandbox.writeFile(c.edited, "edited");
    nextAnswer = CZorbPlexarUI::kAnswerYes;
    EXPECT_EQ(Disable(extension), 0);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_FALSE(extension->Enabled());
    for (const char* gone :
         {"Users/ann/Site/Tool", "Users/ann/Site/b.htm", "Users/ann/Site/Tool/a.htm"})
      EXPECT_FALSE(sandbox.exists(gone)) << gone;
    for (const char* kept : {"Users/ann/Site/c.htm", "Users/ann/Site/index.htm"})
      EXPECT_TRUE(sandbox.exists(kept)) << kept;
    EXPECT_TRUE(sandbox.exists("work/store/" + name + ".kxi"));
    EXPECT_EQ(engine.GetSteps().size(), 0u);
  }
}

TEST_F(Remove, AnOwnersRollbackUndoesARemovalStepWholePluginFileAndListsIncluded) {
  host.m_pluginConfigFile = C("Users/ann/plugins.txt");
  sandbox.writeFile("Users/ann/plugins.txt", "=Include\r\"Disk:Other.plugin\"\r");
  CZorbExtension* plugged = Installed("Plugged", kPlugged, {"Users/ann/Plug-ins/p.plugin"}, {});
  const TreeSnapshot before = Tree();
  {
    CZorbInstallTransaction::Scope scope(engine.GetTransaction());
    auto* step = new CInstallRemoveExtension(&engine, &host, plugged, 30);
    ASSERT_EQ(engine.GetTransaction().Add(step), 0);
    EXPECT_EQ(step->GetState(), CInstallRemoveExtension::kRemoved);
    EXPECT_EQ(Listed(), 0);
    // The plug-in stays on disk and is switched off.
    EXPECT_NE(sandbox.readFile("Users/ann/plugins.txt").find("p.plugin"), std::string::npos);
    EXPECT_EQ(scope.Rollback(nullptr), 0);
  }
  EXPECT_TRUE(testsupport::sameTree(before, Tree()));
  ASSERT_EQ(Listed(), 1);
  CZorbTypedList<CZorbExtension*> listed;
  engine.GetExtensions(&host, &listed);
  EXPECT_TRUE(listed.front()->Enabled());
  EXPECT_EQ(listed.front()->m_path, C("Users/ann/Ext/Plugged.kxi"));
}

TEST_F(Remove, ARemovalStepThatFailedHasNothingToUndo) {
  CZorbExtension* tool = Tool();
  tool->m_locked = true;
  CZorbInstallTransaction::Scope scope(engine.GetTransaction());
  CInstallRemoveExtension step(&engine, &host, tool, 30);
  EXPECT_EQ(step.Do(), -1);
  EXPECT_EQ(step.GetState(), CInstallRemoveExtension::kFailed);
  EXPECT_EQ(step.Undo(), 0);
  step.Release();
  EXPECT_EQ(Listed(), 1);
  EXPECT_EQ(Shown(), Names{"4202[Tool]"});
  CInstallRemoveExtension orphan(nullptr, &host, tool, 30);
  EXPECT_EQ(orphan.Do(), -1);
  scope.Commit(CZorbInstallTransaction::Order::kLastToFirst);
}

TEST_F(Remove, ADisableStepJoinsTheOwnersTransactionAndItsUndoRestoresTheEntry) {
  CZorbExtension* tool = Tool();
  AgeTool();
  const TreeSnapshot before = Tree();
  const CString productCopy = tool->m_path;
  {
    CZorbInstallTransaction::Scope scope(engine.GetTransaction());
    ASSERT_EQ(engine.GetTransaction().Add(new CInstallDisableExtension(&engine, &host, tool, 30)),
              0);
    EXPECT_FALSE(tool->Enabled());
    EXPECT_FALSE(sandbox.exists("Users/ann/Site/b.htm"));
    EXPECT_EQ(scope.Rollback(nullptr), 0);
  }
  EXPECT_TRUE(testsupport::sameTree(before, Tree()));
  EXPECT_TRUE(tool->Enabled());
  EXPECT_EQ(tool->m_path, productCopy);
  EXPECT_TRUE(Shown().empty());

  // Outside an operation it would own the list it sits in: it refuses.
  CInstallDisableExtension alone(&engine, &host, tool, 30);
  EXPECT_EQ(alone.Do(), -1);
  EXPECT_TRUE(tool->Enabled());
  EXPECT_TRUE(testsupport::sameTree(before, Tree()));
}

class EnableAllAtStartUp : public Remove {
 protected:
  void SetUp() override {
    Remove::SetUp();
    own.m_pxStorePath = C("work/own");
    sandbox.makeFolder("work/own");
    EngineAccess::ownProduct(engine) = &own;
    host.m_pluginConfigFile = C("Users/ann/plugins.txt");
    sandbox.writeFile("Users/ann/plugins.txt", "=Exclude\r\"Disk:Other.plugin\"\r");
  }
  void TearDown() override {
    EngineAccess::ownProduct(engine) = nullptr;
    Remove::TearDown();
  }
  // The store's extension as the start-up lists it.
  CZorbExtension* Stored(const std::string& stamp) {
    sandbox.writeFile("work/store/Tool.kxi", EnableAll(stamp, true));
    auto* extension = new CZorbExtension;
    EXPECT_EQ(extension->Load(C("work/store/Tool.kxi"), nullptr), 0);
    list.push_back(extension);
    return extension;
  }
  std::string EnableFile() const {
    return sandbox.exists("work/own/Lumen 11.enabled_EnableAllExt")
               ? sandbox.readFile("work/own/Lumen 11.enabled_EnableAllExt")
               : "(none)";
  }

  ScriptedHost own{u"Plexar"};
  CZorbPlexar::ExtensionList list;
};

TEST_F(EnableAllAtStartUp, AnEqualStampTakesTheCopysStateAndChangesNoFile) {
  sandbox.writeFile("Users/ann/Ext/Tool.kxi", EnableAll("2020-1-1-0-0-0", false));
  CZorbExtension* tool = Stored("2020-1-1-0-0-0");
  const std::string plugins = sandbox.readFile("Users/ann/plugins.txt");
  engine.ProcessEnableAllExtensionsForPXStart(&host, &list);
  EXPECT_FALSE(tool->Enabled());
  EXPECT_EQ(sandbox.readFile("Users/ann/Ext/Tool.kxi"), EnableAll("2020-1-1-0-0-0", false));
  EXPECT_EQ(sandbox.readFile("Users/ann/plugins.txt"), plugins);
  EXPECT_EQ(EnableFile().find("Tool.kxi"), std::string::npos) << EnableFile();
  for (CZorbExtension* e : list) delete e;
}

TEST_F(EnableAllAtStartUp, ADifferingOrMissingCopyIsReplacedByTheStoresAndEnabled) {
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "missing" : "older stamp");
    if (missing)
      (void)CZorbOS::DeleteFile(C("Users/ann/Ext/Tool.kxi"), true);
    else
      sandbox.writeFile("Users/ann/Ext/Tool.kxi", EnableAll("2019-1-1-0-0-0", false));
    CZorbExtension* tool = Stored("2020-1-1-0-0-0");
    tool->SetEnabled(false);
    engine.ProcessEnableAllExtensionsForPXStart(&host, &list);
    EXPECT_TRUE(tool->Enabled());
    EXPECT_EQ(sandbox.readFile("Users/ann/Ext/Tool.kxi"), EnableAll("2020-1-1-0-0-0", true));
    EXPECT_NE(EnableFile().find("Tool.kxi"), std::string::npos) << EnableFile();
    for (CZorbExtension* e : list) delete e;
    list.clear();
  }
}

TEST_F(EnableAllAtStartUp, AProductWithoutAPluginFileGetsNoEnableFile) {
  host.m_pluginConfigFile.Empty();
  Stored("2020-1-1-0-0-0");
  engine.ProcessEnableAllExtensionsForPXStart(&host, &list);
  EXPECT_EQ(EnableFile(), "(none)");
  for (CZorbExtension* e : list) delete e;
}

// Every mutating file call of a removal and of a disable, failed in turn,
// leaves files, store, plug-in file and lists as they were.
TEST_F(Remove, EachFailedFileCallOfARemovalOrADisableIsRolledBack) {
  host.m_pluginConfigFile = C("Users/ann/plugins.txt");
  struct Operation {
    const char* name;
    std::function<int(CZorbExtension*)> run;
    // A plug-in the plug-in file switches off, in place of plain files.
    bool plugged = false;
  };
  const std::vector<Operation> operations = {
      {"remove", [this](CZorbExtension* e) { return RemoveIt(e); }},
      {"disable", [this](CZorbExtension* e) { return Disable(e); }},
      {"remove a plug-in", [this](CZorbExtension* e) { return RemoveIt(e); }, true},
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    CZorbExtension* tool = nullptr;
    testsupport::RollbackProbe::Case c;
    c.prepare = [&] {
      engine.ClearLists();
      sandbox.writeFile("Users/ann/plugins.txt", "=Include\r\"Disk:Other.plugin\"\r");
      if (operation.plugged) {
        tool = Installed("Plugged", kPlugged, {"Users/ann/Plug-ins/p.plugin"}, {});
        return;
      }
      tool = Tool();
      AgeTool();
    };
    c.run = [&] { return operation.run(tool) == 0; };
    c.pendingSteps = [&] { return engine.GetSteps().size(); };
    c.memory = [&] {
      std::string out;
      CZorbTypedList<CZorbExtension*> listed;
      engine.GetExtensions(&host, &listed);
      for (const CZorbExtension* e : listed)
        out += testsupport::NarrowAscii(e->m_path) + (e->Enabled() ? " on\n" : " off\n");
      return out;
    };
    c.roots = {sandbox.root()};
    c.skip = {"tmp"};
    c.temporaryFolder = sandbox.workFolder();
    c.strayNames = {".plexar-old-", "PX.backup"};
    const testsupport::RollbackProbe::Result result = testsupport::RollbackProbe::run(c);
    EXPECT_TRUE(result.ok()) << result.report();
    EXPECT_GT(result.calls, 5);
    // Only reads, file metadata and the clean-up of working items may fail
    // unseen.
    const std::string working = sandbox.posix("tmp");
    for (const auto& survived : result.survived) {
      const bool harmless = survived.op == "open-read" || survived.op == "setxattr" ||
                            survived.op == "removexattr" || survived.op == "settimes";
      const bool cleanUp =
          (survived.path.rfind(working, 0) == 0 &&
           (survived.op == "rmdir" || survived.op == "unlink" || survived.op == "fsync")) ||
          // A copy's old bytes, which go again when the operation ends.
          (survived.op == "unlink" && survived.path.find("/.plexar-old-") != std::string::npos);
      // The journal's own bookkeeping around the commit: the operation
      // stands either way.
      const bool journal = survived.path.find("/Plexar WB5/Journal") != std::string::npos;
      EXPECT_TRUE(journal || harmless || cleanUp) << survived.op << " " << survived.path;
    }
  }
}

// The process ends at each mutating file call of a removal and of a
// disable; the next start leaves files, store and plug-in file as before
// the operation or, past its commit, as after it.
TEST_F(Remove, ACrashAtAnyCallOfARemovalOrADisableIsPutRightByTheNextStart) {
  host.m_pluginConfigFile = C("Users/ann/plugins.txt");
  struct Operation {
    const char* name;
    std::function<int(CZorbExtension*)> run;
    bool plugged = false;
  };
  const std::vector<Operation> operations = {
      {"remove", [this](CZorbExtension* e) { return RemoveIt(e); }},
      {"disable", [this](CZorbExtension* e) { return Disable(e); }},
      {"remove a plug-in", [this](CZorbExtension* e) { return RemoveIt(e); }, true},
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    CZorbExtension* tool = nullptr;
    std::vector<std::string> said;
    testsupport::CrashProbe::Case c;
    c.prepare = [&] {
      engine.ClearLists();
      // What an earlier crash probe run left goes: each starts afresh.
      for (const char* folder : {"Users/ann/Site/Tool", "Users/ann/Plug-ins"})
        std::filesystem::remove_all(sandbox.posix(folder));
      sandbox.writeFile("Users/ann/plugins.txt", "=Include\r\"Disk:Other.plugin\"\r");
      if (operation.plugged) {
        tool = Installed("Plugged", kPlugged, {"Users/ann/Plug-ins/p.plugin"}, {});
        return;
      }
      tool = Tool();
      AgeTool();
    };
    c.run = [&] { return operation.run(tool) == 0; };
    c.recover = [&] { Start(said); };
    c.memory = [&] { return FreshLists(); };
    c.roots = {sandbox.root()};
    c.skip = {"tmp", "Applications"};
    c.world = sandbox.root();
    c.temporaryRoot = sandbox.temporaryRoot();
    c.strayNames = {".plexar-old-", "PX.backup"};
    const testsupport::CrashProbe::Result result = testsupport::CrashProbe::run(c);
    EXPECT_TRUE(result.ok()) << result.report();
    EXPECT_GT(result.endedBefore, 3) << result.report();
    EXPECT_GT(result.endedAfter, 0) << result.report();
    EXPECT_FALSE(said.empty());
  }
}

// A removal killed once it has moved the installed files aside; its
// recovery is then killed at each of its calls in turn: the start after
// finishes the recovery, and everything is as it was installed.
TEST_F(Remove, ACrashDuringTheRecoveryOfARemovalIsFinishedByTheNextStart) {
  host.m_pluginConfigFile = C("Users/ann/plugins.txt");
  sandbox.writeFile("Users/ann/plugins.txt", "=Include\r\"Disk:Other.plugin\"\r");
  CZorbExtension* tool = Tool();
  AgeTool();
  const TreeSnapshot installed = TreeSnapshot::take(sandbox.root(), {"tmp", "Applications"});
  std::vector<std::string> said;
  testsupport::CrashProbe::Case c;
  c.prepare = [&] {
    // Ends at its first change of the store: the host's files are aside.
    ASSERT_TRUE(testsupport::CrashProbe::endsAtPath("/work/store/", [&] { (void)RemoveIt(tool); }));
    ASSERT_FALSE(sandbox.exists("Users/ann/Site/b.htm"));
    // The journal, beside the folder of its saved copies.
    Names journals = sandbox.list(sandbox.homeRelative() +
                                  "/Library/Application Support/Vesko/Plexar WB5/Journal");
    std::erase_if(journals, [](const std::string& name) {
      return name.size() < 8 || name.compare(name.size() - 8, 8, ".journal") != 0;
    });
    ASSERT_EQ(journals.size(), 1u);
    // The files went aside by a rename, which the recovery puts back.
    EXPECT_NE(sandbox
                  .readFile(sandbox.homeRelative() +
                            "/Library/Application Support/Vesko/Plexar WB5/Journal/" + journals[0])
                  .find("\tP\t"),
              std::string::npos);
  };
  c.run = [&] {
    return CZorbOperationJournal::RecoverInterrupted([](const std::string&) {}).undone == 1;
  };
  c.recover = [&] { Start(said); };
  c.memory = [&] { return FreshLists(); };
  c.roots = {sandbox.root()};
  c.skip = {"tmp", "Applications"};
  c.world = sandbox.root();
  c.temporaryRoot = sandbox.temporaryRoot();
  c.strayNames = {".plexar-old-", "PX.backup"};
  const testsupport::CrashProbe::Result result = testsupport::CrashProbe::run(c);
  EXPECT_TRUE(result.ok()) << result.report();
  EXPECT_GT(result.calls, 5);
  // Every crash of the recovery ends as a whole recovery does.
  EXPECT_EQ(result.endedBefore, 0) << result.report();
  EXPECT_TRUE(testsupport::sameTree(installed,
                                    TreeSnapshot::take(sandbox.root(), {"tmp", "Applications"})));
}

// Lib's package folder "Lib", its two files going into the host's folder
// of that name: the description's folder entry as the reader makes it.
void AddLibsFolderEntry(CZorbExtension* lib) {
  for (const auto& [source, destination] :
       {std::pair{u"Lib/x.js", u"$userhomefolder/Site/Lib"},
        std::pair{u"Lib/sub/y.js", u"$userhomefolder/Site/Lib/sub"}}) {
    auto* entry = new CZorbExtensionFile;
    entry->m_fileType = 1;
    entry->m_source = source;
    entry->m_folder = u"Lib";
    entry->m_destination = destination;
    lib->m_files.m_children.push_back(entry);
  }
}

TEST_F(Remove, AFolderEntryTakesOnlyTheInstallsFilesAndFoldersOutOfTheTree) {
  constexpr char kLib[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<quillory-extension name=\"Lib\" version=\"1.0\" type=\"command\">\n"
      "\t<files>\n\t</files>\n"
      "</quillory-extension>\n";
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "recorded" : "no record");
    engine.ClearLists();
    // The host's folder, with a file of its own, took the package's folder.
    sandbox.writeFile("Users/ann/Site/Lib/host.js", "the host's");
    CZorbExtension* lib =
        Installed("Lib", kLib, {"Users/ann/Site/Lib/x.js", "Users/ann/Site/Lib/sub/y.js"},
                  {"Users/ann/Site/Lib/sub"}, recorded);
    if (!recorded)
      KeepPackage(lib, "Lib", {{"Lib/x.js", "written by Lib"}, {"Lib/sub/y.js", "written by Lib"}});
    AddLibsFolderEntry(lib);
    EXPECT_EQ(RemoveIt(lib), 0);
    // The host's file stays, with or without a record, and so its folder.
    EXPECT_TRUE(sandbox.exists("Users/ann/Site/Lib/host.js"));
    EXPECT_TRUE(sandbox.exists("Users/ann/Site/Lib"));
    EXPECT_FALSE(sandbox.exists("Users/ann/Site/Lib/x.js"));
    EXPECT_FALSE(sandbox.exists("Users/ann/Site/Lib/sub"));
    EXPECT_EQ(sandbox.readFile("Users/ann/Site/index.htm"), "host page");
  }
}

// The record's files are found by their spelling folded, in whatever order
// and however often the record lists them: below a folder entry only what
// lies below its folder (not the files beside it whose names sort on
// either side of it), odd names as written, a file listed again once (its
// first spelling counts), and a file entry's destination by a spelling
// that differs in case.
TEST_F(Remove, TheRecordsFilesAreFoundWhateverTheirCaseOrderOrRepeats) {
  constexpr char kLib[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<quillory-extension name=\"Lib\" version=\"1.0\" type=\"command\">\n"
      "\t<files>\n"
      "\t\t<file source=\"b.htm\" destination=\"$userhomefolder/Site\" />\n"
      "\t\t<file source=\"c.htm\" destination=\"$userhomefolder/Site\" />\n"
      "\t</files>\n"
      "</quillory-extension>\n";
  sandbox.writeFile("Users/ann/Site/Lib/host.js", "the host's");
  const std::string odd = "Users/ann/Site/Lib/100% \xC3\xBC \xE6\x97\xA5.js";
  CZorbExtension* lib =
      Installed("Lib", kLib,
                {"Users/ann/Site/Lib/x.js", "Users/ann/Site/Lib/sub/y.js", odd,
                 "Users/ann/Site/Lib-x.js", "Users/ann/Site/Lib_y/z.js", "Users/ann/Site/b.htm"},
                {}, false);
  InstalledItems items;
  for (const std::string& file :
       Names{"Users/ann/Site/Lib/sub/y.js", "Users/ann/Site/Lib/x.js", "Users/ann/Site/LIB/X.JS",
             "Users/ann/Site/Lib/x.js", odd, "Users/ann/Site/Lib-x.js", "Users/ann/Site/Lib_y/z.js",
             "Users/ann/Site/B.HTM"})
    items.m_files.push_back(C(file));
  items.m_folders.push_back(C("Users/ann/Site/Lib/sub"));
  {
    CZorbInstallTransaction::Scope scope(engine.GetTransaction());
    ASSERT_EQ(InstallRecord::Write(engine.GetTransaction(),
                                   InstallRecord::PathIn(C("work/store"), u"Lib.kxi", u"Lumen 11"),
                                   items),
              0);
    scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  }
  AddLibsFolderEntry(lib);
  EXPECT_EQ(RemoveIt(lib), 0);
  for (const std::string& gone :
       Names{"Users/ann/Site/Lib/x.js", "Users/ann/Site/Lib/sub", odd, "Users/ann/Site/b.htm"})
    EXPECT_FALSE(sandbox.exists(gone)) << gone;
  for (const char* stays : {"Users/ann/Site/Lib/host.js", "Users/ann/Site/Lib-x.js",
                            "Users/ann/Site/Lib_y/z.js", "Users/ann/Site/c.htm"})
    EXPECT_TRUE(sandbox.exists(stays)) << stays;
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/c.htm"), "the host's c");
}

TEST_F(Remove, TheHostsWorkingFilesGoOnlyWithAFolderTheInstallMade) {
  host.m_transient = {u"_notes"};
  // The host's folder holds nothing but its notes and the extension's files.
  ASSERT_TRUE(CZorbOS::DeleteFile(C("Users/ann/Site/index.htm"), true));
  ASSERT_TRUE(CZorbOS::DeleteFile(C("Users/ann/Site/c.htm"), true));
  sandbox.writeFile("Users/ann/Site/_notes/index.htm.mno", "the host's notes");
  CZorbExtension* tool = Tool();
  // Notes the host made about the extension's files afterwards.
  sandbox.writeFile("Users/ann/Site/Tool/_notes/a.htm.mno", "notes on a");
  sandbox.writeFile("Users/ann/Site/_notes/b.htm.mno", "notes on b");
  EXPECT_EQ(RemoveIt(tool), 0);
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/Tool"));
  EXPECT_EQ(sandbox.list("Users/ann/Site/_notes"), (Names{"b.htm.mno", "index.htm.mno"}));
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/_notes/index.htm.mno"), "the host's notes");
}

TEST_F(Remove, DisableAllKeepsEachEnabledDescriptionAsideAndDisablesIt) {
  CZorbExtension* tool = Tool();
  AgeTool();
  CZorbExtension* other = Installed("Other", kOther, {}, {});
  Age({"work/store/Other.kxp", "Users/ann/Ext/Other.kxi"});
  EXPECT_EQ(engine.DisableAllExtensions(&host), 0);
  EXPECT_FALSE(tool->Enabled());
  EXPECT_FALSE(other->Enabled());
  EXPECT_EQ(sandbox.list("Users/ann/Disabled Extensions"), (Names{"Other.kxi", "Tool.kxi"}));
  EXPECT_EQ(sandbox.readFile("Users/ann/Disabled Extensions/Tool.kxi"), kTool);
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/b.htm"));
  EXPECT_EQ(engine.GetSteps().size(), 0u);
  EXPECT_TRUE(Shown().empty());
}

// The running host hears of a removal or a disable, and the person sees the
// restart notice, only once the change stands: not when its last step
// fails, not while the operation that runs it can still be undone.
TEST_F(Remove, NoticesAndRefreshesComeOnlyAfterTheChangeStands) {
  host.m_pluginConfigFile = C("Users/ann/plugins.txt");
  host.runs({true});
  for (const bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "the host must restart" : "the host refreshes");
    std::string plugged = kPlugged;
    if (restart)
      plugged.replace(plugged.find("type=\"command\""), 14,
                      "type=\"command\" requires-restart=\"true\"");
    engine.ClearLists();
    sandbox.writeFile("Users/ann/plugins.txt", "=Include\r\"Disk:Other.plugin\"\r");
    CZorbExtension* extension = Installed("Plugged", plugged, {"Users/ann/Plug-ins/p.plugin"}, {});
    const TreeSnapshot before = Tree();
    messages.clear();
    host.m_refreshes = 0;
    {
      // The plug-in file, the last thing a removal changes, cannot be written.
      platform::FaultInjectingFileSystem faults;
      platform::FileSystemOverride use(faults);
      faults.failPath("plugins.txt", EIO, platform::kFsMutatingOps, 1);
      ASSERT_EQ(RemoveIt(extension), -1);
    }
    EXPECT_TRUE(testsupport::sameTree(before, Tree()));
    for (const std::string& text : Shown()) EXPECT_EQ(text.find("4034"), std::string::npos);
    EXPECT_EQ(host.m_refreshes, 0);
    messages.clear();
    ASSERT_EQ(RemoveIt(extension), 0);
    if (restart) {
      ASSERT_FALSE(Shown().empty());
      EXPECT_EQ(Shown().back().rfind("4034[", 0), 0u) << Shown().back();
      EXPECT_EQ(host.m_refreshes, 0);
    } else {
      EXPECT_TRUE(Shown().empty());
      EXPECT_EQ(host.m_refreshes, 1);
    }
  }

  // A disable run inside another operation: the host is refreshed after
  // that one commits, and never when it rolls back.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    engine.ClearLists();
    CZorbExtension* tool = Tool();
    AgeTool();
    host.m_refreshes = 0;
    CZorbInstallTransaction::Scope scope(engine.GetTransaction());
    ASSERT_EQ(engine.GetTransaction().Add(new CInstallDisableExtension(&engine, &host, tool, 30)),
              0);
    EXPECT_EQ(host.m_refreshes, 0);
    if (commit)
      scope.Commit(CZorbInstallTransaction::Order::kLastToFirst);
    else
      EXPECT_EQ(scope.Rollback(nullptr), 0);
    EXPECT_EQ(host.m_refreshes, commit ? 1 : 0);
  }

  // The host's notice of the removal, and the start of a host the person
  // quit for it and asked to have back, come once the removal stands:
  // never when its last step fails.
  struct Messenger : CZorbHostMessenger {
    explicit Messenger(CZorbPlexar& owner) : engine(owner) {}
    bool HasInstance() const override { return true; }
    bool IsRunning(const std::string&) const override { return true; }
    bool Send(const std::string& specifier, const std::string&) override {
      told.push_back("told " + specifier + State());
      return true;
    }
    bool Launch(const std::string& specifier) override {
      told.push_back("started " + specifier + State());
      return true;
    }
    std::string State() const { return engine.GetTransaction().IsOpen() ? " before commit" : ""; }
    CZorbPlexar& engine;
    Names told;
  } messenger(engine);
  CZorbHostMessenger::SetCurrent(&messenger);
  struct PutBack {
    ~PutBack() { CZorbHostMessenger::SetCurrent(nullptr); }
  } putBack;
  host.m_needOperationNotification = true;
  host.m_arborName = u"lumen-11.0";
  host.m_quitMessage = u"-quit";
  std::string quits = kPlugged;
  quits.replace(quits.find("type=\"command\""), 14, "type=\"command\" force-quit=\"true\"");
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "the last step fails" : "the removal stands");
    engine.ClearLists();
    sandbox.writeFile("Users/ann/plugins.txt", "=Include\r\"Disk:Other.plugin\"\r");
    CZorbExtension* extension = Installed("Plugged", quits, {"Users/ann/Plug-ins/p.plugin"}, {});
    // Running when asked; gone once the person quit it, asking to have it
    // started again.
    host.runs({true, false});
    nextAnswer = CZorbPlexarUI::kAnswerQuitAndRelaunch;
    messenger.told.clear();
    if (fails) {
      platform::FaultInjectingFileSystem faults;
      platform::FileSystemOverride use(faults);
      faults.failPath("plugins.txt", EIO, platform::kFsMutatingOps, 1);
      ASSERT_EQ(RemoveIt(extension), -1);
      EXPECT_EQ(messenger.told, Names{});
    } else {
      ASSERT_EQ(RemoveIt(extension), 0);
      ASSERT_GE(messenger.told.size(), 2u);
      EXPECT_EQ(messenger.told.front(), "told lumen-11.0");
      EXPECT_EQ(messenger.told.back(), "started lumen-11.0");
      for (const std::string& told : messenger.told)
        EXPECT_EQ(told.find("before commit"), std::string::npos) << told;
    }
  }
  nextAnswer = CZorbPlexarUI::kAnswerYes;
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// The install operation and its checks, driven as the install command
// drives them, over a sandbox with one host.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/tests/OneHostTest.h"
#include "engine/tests/ScriptedHost.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/MessageText.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/CrashProbe.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/RollbackProbe.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/UserScope.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using enginetest::ScriptedHost;
using testsupport::ScriptedUI;
using testsupport::TreeSnapshot;
using Question = ScriptedUI::Question;
using Texts = std::vector<std::string>;
const auto Narrow = testsupport::NarrowAscii;

// Each message reads as its id with its arguments in brackets.
class MessageTable {
 public:
  MessageTable() : m_saved(CString::g_DataMap) {
    CString::g_DataMap.clear();
    for (unsigned id : {4017u, 4031u, 4032u, 4043u, 4077u, 4078u, 4099u, 4115u, 4139u, 4146u, 4150u,
                        4179u, 4184u, 4201u, 4225u, 4232u, 4147u})
      CString::g_DataMap[id] = std::to_string(id);
    for (unsigned id : {4016u, 4019u, 4020u, 4021u, 4022u, 4024u, 4027u, 4030u, 4038u,
                        4040u, 4046u, 4047u, 4048u, 4062u, 4072u, 4106u, 4188u, 4190u,
                        4191u, 4197u, 4216u, 4220u, 4224u, 4231u, 4235u, 4262u})
      CString::g_DataMap[id] = std::to_string(id) + "[%s]";
    for (unsigned id : {4026u, 4028u, 4186u, 4187u, 4238u})
      CString::g_DataMap[id] = std::to_string(id) + "[%s|%s]";
    for (unsigned id : {4018u, 4181u, 4228u, 4237u, 4244u, 4293u})
      CString::g_DataMap[id] = std::to_string(id) + "[%s|%s|%s]";
    for (unsigned id : {4242u, 4245u, 4290u, 4291u, 4292u})
      CString::g_DataMap[id] = std::to_string(id) + "[%s|%s]";
    for (unsigned id : {4240u, 4241u}) CString::g_DataMap[id] = std::to_string(id) + "[%s]";
    CString::g_DataMap[4151] = "4151";
    CString::g_DataMap[4270] = "4270[%s|%s|%s]";
  }
  ~MessageTable() { CString::g_DataMap = m_saved; }

 private:
  std::map<uint32_t, std::string> m_saved;
};

std::string Description(const std::string& version, const std::string& files,
                        const std::string& extra = "", const std::string& name = "Tool",
                        const std::string& author = "Vesko") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"" +
         name + "\" version=\"" + version +
         "\" type=\"command\">\n"
         "\t<author name=\"" +
         author +
         "\" />\n"
         "\t<products>\n"
         "\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n"
         "\t</products>\n" +
         extra + "\t<files>\n" + files + "\t</files>\n</quillory-extension>\n";
}

const char kTwoFiles[] =
    "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />\n"
    "\t\t<file source=\"b.js\" destination=\"$hostfolder/Commands\" />\n";

// Calls before ahead of every rename whose path holds part: a change made
// behind the program's back at that moment.
void BeforeEachRename(platform::FaultInjectingFileSystem& faults, const char* part,
                      std::function<void(int number)> before) {
  platform::FaultInjectingFileSystem::Rule rule;
  rule.ops = platform::kFsRename;
  rule.pathContains = part;
  rule.times = -1;
  rule.before = std::move(before);
  faults.addRule(rule);
}

// One install as the install command asks for it.
struct Attempt {
  bool newInstall = true;
  bool quiet = false;
  bool strict = false;
  bool askLicence = true;
  bool mayRetry = true;
  int restart = -1;
  CZorbExtension* replaced = reinterpret_cast<CZorbExtension*>(1);
  CZorbExtension* result = nullptr;
  // A description already loaded, installed in place of the package's.
  CZorbExtension* given = nullptr;
};

class Install : public enginetest::OneHostTest {
 protected:
  void SetUp() override {
    OneHostTest::SetUp();
    Reset();
    g_exitCode = 99;
  }
  // The machine as every test starts it: a host with its extensions folder
  // and store, no extension installed.
  void Reset() {
    ResetHost({"pkg"});
    engine.Chosen().Clear();
  }

  // A package of the description and the files, path to content.
  CString Package(const std::string& name, const std::string& description,
                  std::map<std::string, std::string> files = {{"a.htm", "A"}, {"b.js", "B"}},
                  const std::string& where = "pkg") {
    const std::string folder = "build/" + std::to_string(++m_count);
    sandbox.makeFolder(folder);
    files["Tool.kxi"] = description;
    for (const auto& [path, content] : files) sandbox.writeFile(folder + "/" + path, content);
    sandbox.makeFolder(where);
    std::filesystem::remove(sandbox.posix(where + "/" + name));
    EXPECT_TRUE(CZorbOS::PackZipFile(C(where + "/" + name), C(folder)));
    std::filesystem::remove_all(sandbox.posix(folder));
    return C(where + "/" + name);
  }

  void Run(const CString& path, Attempt& a, CZorbProduct* proposed = nullptr) {
    CZorbProduct* slot = proposed ? proposed : &host;
    CZorbExtension* clone = nullptr;
    CZorbExtensionProduct chosen;
    bool accepted = true;
    CString chosenName;
    a.result = engine.InstallExtension(InstallRequest{.products = &slot,
                                                      .path = path,
                                                      .replaced = &a.replaced,
                                                      .quiet = a.quiet,
                                                      .newInstall = a.newInstall,
                                                      .restartFlags = &a.restart,
                                                      .strictProduct = a.strict,
                                                      .askLicence = &a.askLicence,
                                                      .extension = a.given,
                                                      .clone = &clone,
                                                      .chosenRequirement = &chosen,
                                                      .primaryAccepted = &accepted,
                                                      .chosenProductName = &chosenName,
                                                      .mayRetry = &a.mayRetry});
    delete clone;
  }

  // Answers every product question by name, and the signature check.
  void StandardAnswers() {
    ui.alwaysNumber(Question::MessageBox, CZorbPlexarUI::kAnswerCancel);
    ui.alwaysSupportsByName();
    ui.alwaysValidates({u"Tool", u"1", u"Vesko", u"trusted"});
  }

  // The questions and messages the person saw, with their first text.
  Texts Transcript(size_t from = 0) const {
    Texts out;
    const auto calls = ui.calls();
    for (size_t i = from; i < calls.size(); ++i) {
      const ScriptedUI::Call& call = calls[i];
      if (call.name == "MessageBox")
        out.push_back("MessageBox " + Narrow(CString(call.args[0].c_str())) + " type " +
                      Narrow(CString(call.args[1].c_str())));
      else if (call.name == "ConfirmInstall" || call.name == "PromptForFolder" ||
               call.name == "ShowFailedPrimaryProduct")
        out.push_back(call.name + " " + Narrow(CString(call.args[0].c_str())));
      else if (call.name == "validation" || call.name == "ShowRequiredProducts")
        out.push_back(call.name);
    }
    return out;
  }

  std::string Lists() { return ListsOf(engine, host); }
  static std::string ListsOf(const CZorbPlexar& of, const CZorbProduct& product) {
    std::ostringstream out;
    CZorbTypedList<CZorbExtension*> list;
    of.GetExtensions(&product, &list);
    for (const CZorbExtension* e : list)
      out << Narrow(e->m_name) << " " << Narrow(CString(e->m_version)) << " " << e->Enabled() << " "
          << Narrow(e->m_path) << ";";
    return out.str();
  }
  // Each listed extension object whole: its description with every change
  // set, and what the text leaves out. A rollback gives all of it back.
  std::string WholeLists() {
    std::ostringstream out;
    CZorbTypedList<CZorbExtension*> list;
    engine.GetExtensions(&host, &list);
    for (const CZorbExtension* e : list) {
      CString text;
      e->DoBuildXml(0, text, true);
      out << Narrow(text) << e->Enabled() << e->m_allUsers << " " << Narrow(e->m_path) << " "
          << e->m_installTimeSet << e->m_installLevel << " " << e->m_installTime.GetTime() << " "
          << e->m_timeStamp.GetTime() << " " << e->m_files.m_children.size() << ";";
    }
    return out.str();
  }
  // What a new run of the program lists: a fresh engine over the same host
  // loads the store.
  std::string FreshLists() {
    ScriptedHost fresh{u"Lumen 11"};
    fresh.m_installFolder = host.m_installFolder;
    fresh.m_extensionsFolder = host.m_extensionsFolder;
    fresh.m_pxStorePath = host.m_pxStorePath;
    CZorbPlexar later{&ui};
    EngineAccess::systemTokens(later) = EngineAccess::systemTokens(engine);
    EngineAccess::products(later).push_back(&fresh);
    EXPECT_EQ(later.Load(), 0);
    const std::string lists = ListsOf(later, fresh);
    later.ClearLists();
    EngineAccess::products(later).clear();
    return lists;
  }

  MessageTable strings;
  int m_count = 0;
};

TEST_F(Install, AFreshInstallCopiesTheFilesAndRecordsTheExtension) {
  StandardAnswers();
  ui.answerConfirmInstall(true);
  const CString package = Package("Tool.yxp", Description("1.0", kTwoFiles));
  Attempt a;
  Run(package, a);
  ASSERT_NE(a.result, nullptr) << testsupport::CapturedLog();
  EXPECT_EQ(Transcript(), (Texts{"ConfirmInstall 4016[Tool]", "validation"}));
  EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), "A");
  EXPECT_EQ(sandbox.readFile("Host/Commands/b.js"), "B");
  EXPECT_EQ(sandbox.readFile("Host/Commands/host.htm"), "the host's own");
  EXPECT_TRUE(sandbox.exists("Host/Configuration/Extensions/Tool.kxi"));
  EXPECT_EQ(sandbox.list("work/store"),
            (Texts{"Tool.Lumen 11.kxi_written", "Tool.kxi", "Tool.kxi_brio", "Tool.yxp"}));
  EXPECT_TRUE(a.result->Enabled());
  EXPECT_EQ(a.restart, 0);
  EXPECT_EQ(a.replaced, nullptr);
  EXPECT_FALSE(a.askLicence);
  EXPECT_EQ(Lists(), "Tool 1.0.0 1 " + Narrow(C("work/store/Tool.kxi_brio")).substr(0, 0) +
                         Narrow(a.result->m_path) + ";");
  EXPECT_TRUE(engine.GetSteps().empty());
  // Nothing of the working folders is left.
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.workFolder()));
}

// A store that can't take the copies: the message names the package, where
// it was to go and what the system said, in the paths a person types.
TEST_F(Install, AStoreThatCannotBeWrittenToIsNamedWithTheReason) {
  StandardAnswers();
  ui.answerConfirmInstall(true);
  const CString package = Package("Tool.yxp", Description("1.0", kTwoFiles));
  const TreeSnapshot before = TreeSnapshot::take(sandbox.posix("Host"));
  Attempt a;
  {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    fs.failPath("/work/store/Tool.yxp", EROFS, platform::kFsOpenWrite);
    Run(package, a);
  }
  EXPECT_EQ(a.result, nullptr);
  const Texts seen = Transcript();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "MessageBox 4244[" + sandbox.posix("pkg/Tool.yxp") + "|" +
                             sandbox.posix("work/store/Tool.yxp") +
                             "|Read-only file system] 4043 type 0");
  EXPECT_TRUE(TreeSnapshot::take(sandbox.posix("Host")) == before);

  // The record of what was placed, last of all.
  Reset();
  ui.answerConfirmInstall(true);
  Package("Tool.yxp", Description("1.0", kTwoFiles));
  {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    fs.failPath("kxi_written", ENOSPC, platform::kFsWrite | platform::kFsOpenWrite);
    Attempt second;
    Run(package, second);
    EXPECT_EQ(second.result, nullptr);
  }
  const Texts later = Transcript();
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later.back(), "MessageBox 4245[" +
                              sandbox.posix("work/store/Tool.Lumen 11.kxi_written") +
                              "|No space left on device] 4043 type 0");
  EXPECT_TRUE(TreeSnapshot::take(sandbox.posix("Host")) == before);
}

// Why an install failed, for each cause a person can do something about:
// the message names the file or folder as the person types it and what the
// system said, and the host is left as it was.
TEST_F(Install, EachCauseOfAFailureIsToldWithWhatFailedAndWhy) {
  const std::string longName(300, 'L');
  const struct {
    const char* cause;
    std::string files;  // the description's file entries
    const char* path;   // where the fault is injected ("" for none)
    int error;
    uint32_t calls;
    std::string start, end;     // of the last message
    bool unpacked = true;       // whether the install got as far as asking
    bool noWorkFolder = false;  // this process has no work folder yet
  } cases[] = {
      // A file is renamed into place from the unpacked package, or copied.
      {"a full disk", kTwoFiles, "/Host/Commands/a.htm", ENOSPC,
       platform::kFsOpenWrite | platform::kFsWrite | platform::kFsTruncate | platform::kFsRename,
       "MessageBox 4240[" + sandbox.posix("Host/Commands/a.htm") + "] type 0", ""},
      {"a full temporary folder", kTwoFiles, "ZDR", ENOSPC, platform::kFsMkdir,
       "MessageBox 4270[" + sandbox.posix("pkg/Tool.yxp") + "|" + sandbox.posix("tmp"),
       "|No space left on device] 4043 type 0", false},
      {"a temporary folder that can't be written to", kTwoFiles, "ZDR", EACCES, platform::kFsMkdir,
       "MessageBox 4270[" + sandbox.posix("pkg/Tool.yxp") + "|" + sandbox.posix("tmp"),
       "|Permission denied] 4043 type 0", false},
      {"a read-only host folder", kTwoFiles, "/Host/Commands/", EROFS,
       platform::kFsOpenWrite | platform::kFsRename | platform::kFsMkdir,
       "MessageBox 4242[" + sandbox.posix("Host/Commands") + "|Read-only file system] type 0", ""},
      {"a read-only folder above a folder to make",
       "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands/New\" />\n",
       "/Host/Commands/", EROFS, platform::kFsOpenWrite | platform::kFsRename | platform::kFsMkdir,
       "MessageBox 4242[" + sandbox.posix("Host/Commands") + "|Read-only file system] type 0", ""},
      {"a name too long",
       "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands/" + longName + "\" />\n", "",
       0, 0, "MessageBox 4241[" + sandbox.posix("Host/Commands/" + longName), "] type 0"},
      {"a description with \"..\"",
       "\t\t<file source=\"../a.htm\" destination=\"$hostfolder/Commands\" />\n", "", 0, 0,
       "MessageBox 4151 4043 type 0", "", false},
      // The journal that lets a later start undo the install can't be
      // written: that is why the install stopped, whatever step it was at.
      {"a journal that can't be written", kTwoFiles, "Plexar WB5/Journal", EROFS,
       platform::kFsMutatingOps,
       "MessageBox 4292[" + CZorbOperationJournal::Folder() + "|Read-only file system] type 0", "",
       false},
      // No work folder of this process's own can be made: the message
      // names the temporary root, never an empty folder.
      {"a read-only temporary root", kTwoFiles, "/.live/", EROFS, platform::kFsOpenWrite,
       "MessageBox 4270[" + sandbox.posix("pkg/Tool.yxp") + "|" +
           sandbox.config().expand(sandbox.config().tempRoot) +
           "|Read-only file system] 4043 type 0",
       "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    Reset();
    StandardAnswers();
    if (c.unpacked) ui.answerConfirmInstall(true);
    const CString package = Package("Tool.yxp", Description("1.0", c.files));
    const TreeSnapshot before = TreeSnapshot::take(sandbox.posix("Host"));
    const size_t from = ui.calls().size();
    if (c.noWorkFolder) std::filesystem::remove_all(sandbox.workFolder());
    Attempt a;
    {
      platform::FaultInjectingFileSystem fs;
      platform::FileSystemOverride use(fs);
      if (*c.path && c.noWorkFolder)
        fs.failPath(c.path, c.error, c.calls);
      else if (*c.path)
        fs.failPath(*c.path == '/' ? sandbox.posix("") + c.path : c.path, c.error, c.calls);
      Run(package, a);
    }
    EXPECT_EQ(a.result, nullptr);
    const Texts seen = Transcript(from);
    ASSERT_FALSE(seen.empty());
    const std::string& last = seen.back();
    EXPECT_EQ(last.substr(0, c.start.size()), c.start) << last;
    EXPECT_TRUE(last.size() >= c.end.size() &&
                last.compare(last.size() - c.end.size(), c.end.size(), c.end) == 0)
        << last;
    // Never asked to retry what no retry mends.
    for (const std::string& text : seen) EXPECT_EQ(text.find("4046"), std::string::npos) << text;
    EXPECT_TRUE(testsupport::sameTree(before, TreeSnapshot::take(sandbox.posix("Host"))));
  }
}

TEST_F(Install, ADescriptionOverTheSizeLimitIsRefusedWithItsReason) {
  StandardAnswers();
  const std::string name(CZorbExtensionXMLParser::kMaxDescriptionBytes, 'n');
  const CString package = Package("Tool.yxp", Description("1.0", kTwoFiles, "", name));
  Attempt a;
  Run(package, a);
  EXPECT_EQ(a.result, nullptr);
  const Texts shown = Transcript();
  ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(shown).substr(0, 500);
  // Named in the package the person gave, not where it was unpacked.
  EXPECT_EQ(shown[0], "MessageBox 4293[Tool.kxi|" + sandbox.posix("pkg/Tool.yxp") + "|" +
                          std::to_string(CZorbExtensionXMLParser::kMaxDescriptionBytes >> 20) +
                          "] 4043 type 0");
  EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.workFolder()));
}

// A description the limit admits may make a copy the limit does not: the
// install is refused, naming the package and the limit, rather than leave
// an extension whose copies can't be read back (nor listed nor removed).
TEST_F(Install, ACopyOfTheDescriptionOverTheSizeLimitIsNeverWritten) {
  StandardAnswers();
  ui.answerConfirmInstall(true);
  const std::string bare = Description("1.0", kTwoFiles, "", "");
  const std::string name(
      static_cast<size_t>(CZorbExtensionXMLParser::kMaxDescriptionBytes) - bare.size(), 'n');
  const std::string text = Description("1.0", kTwoFiles, "", name);
  ASSERT_EQ(static_cast<int64_t>(text.size()), CZorbExtensionXMLParser::kMaxDescriptionBytes);
  const TreeSnapshot before = TreeSnapshot::take(sandbox.posix("Host"));
  const CString package = Package("Tool.yxp", text);
  Attempt a;
  Run(package, a);
  EXPECT_EQ(a.result, nullptr);
  const Texts shown = Transcript();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "MessageBox 4291[" + sandbox.posix("pkg/Tool.yxp") + "|" +
                              std::to_string(CZorbExtensionXMLParser::kMaxDescriptionBytes >> 20) +
                              "] 4043 type 0");
  EXPECT_TRUE(testsupport::sameTree(before, TreeSnapshot::take(sandbox.posix("Host"))));
  EXPECT_EQ(sandbox.list("work/store"), Texts{});
}

TEST_F(Install, ABareDescriptionInstallsFromItsOwnFolder) {
  StandardAnswers();
  sandbox.writeFile("loose/Tool.kxi", Description("1.0", kTwoFiles));
  sandbox.writeFile("loose/a.htm", "A");
  sandbox.writeFile("loose/b.js", "B");
  ui.answerConfirmInstall(true);
  const size_t from = ui.calls().size();
  Attempt a;
  Run(C("loose/Tool.kxi"), a);
  ASSERT_NE(a.result, nullptr) << testsupport::CapturedLog();
  // No package: no signature check.
  EXPECT_EQ(Transcript(from), (Texts{"ConfirmInstall 4016[Tool]"}));
  EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), "A");
  EXPECT_TRUE(sandbox.exists("work/store/Tool.kxi"));
  EXPECT_TRUE(sandbox.exists("work/store/Tool.kxi_brio"));
  // The description and its files stay where the person keeps them.
  EXPECT_EQ(sandbox.list("loose"), (Texts{"Tool.kxi", "a.htm", "b.js"}));
}

// Hiding the progress shows it full: a failed install ends on its message.
TEST_F(Install, AFailedInstallDoesNotEndItsProgressAsFull) {
  StandardAnswers();
  ui.answerConfirmInstall(true);
  const CString package = Package(
      "Tool.yxp",
      Description("1.0", "\t\t<file source=\"c.htm\" destination=\"$hostfolder/Commands\" />\n"));
  Attempt a;
  Run(package, a);
  ASSERT_EQ(a.result, nullptr);
  const auto calls = ui.calls();
  size_t told = calls.size();
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].name == "MessageBox") told = i;
  ASSERT_LT(told, calls.size());
  EXPECT_TRUE(std::find_if(calls.begin(), calls.end(), [](const ScriptedUI::Call& call) {
                return call.name == "ShowProgress";
              }) != calls.end());
  for (size_t i = told; i < calls.size(); ++i) EXPECT_NE(calls[i].name, "HideProgress") << i;
}

TEST_F(Install, TwoEntriesWritingOneFileAreRefusedNamingBoth) {
  StandardAnswers();
  ui.answerConfirmInstall(true);
  const TreeSnapshot before = TreeSnapshot::take(sandbox.posix("Host"));
  const CString package =
      Package("Tool.yxp",
              Description("1.0",
                          "\t\t<file source=\"a/x.htm\" destination=\"$hostfolder/Commands\" />\n"
                          "\t\t<file source=\"b/x.htm\" destination=\"$hostfolder/Commands\" />\n"),
              {{"a/x.htm", "first"}, {"b/x.htm", "second"}});
  Attempt a;
  Run(package, a);
  EXPECT_EQ(a.result, nullptr);
  const Texts shown = Transcript();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "MessageBox 4237[" + sandbox.posix("Host/Commands/x.htm") +
                              "|a/x.htm|b/x.htm] 4043 type 0");
  EXPECT_TRUE(testsupport::sameTree(before, TreeSnapshot::take(sandbox.posix("Host"))));
  EXPECT_EQ(sandbox.list("work/store"), Texts{});
}

// One file of the package read by entries that write its name apart (case,
// separators, a leading colon, a yen sign): each entry still finds it, since
// the first is never renamed away from the others.
TEST_F(Install, ASourceWrittenApartBySeveralEntriesIsReadByEach) {
  StandardAnswers();
  ui.answerConfirmInstall(true);
  const CString package = Package(
      "Tool.yxp",
      Description("1.0",
                  "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />\n"
                  "\t\t<file source=\"A.HTM\" destination=\"$hostfolder/Copies\" />\n"
                  "\t\t<file source=\"sub/b.js\" destination=\"$hostfolder/Commands\" />\n"
                  "\t\t<file source=\"Sub\\B.JS\" destination=\"$hostfolder/Copies\" />\n"
                  "\t\t<file source=\":sub:c.js\" destination=\"$hostfolder/Commands\" />\n"
                  "\t\t<file source=\"sub/C.js\" destination=\"$hostfolder/Copies\" />\n"
                  "\t\t<file source=\"sub\xC2\xA5"
                  "C.JS\" destination=\"$hostfolder/Others\" />\n"
                  "\t\t<file source=\"once.htm\" destination=\"$hostfolder/Commands\" />\n"),
      {{"a.htm", "A"}, {"sub/b.js", "B"}, {"sub/c.js", "C"}, {"once.htm", "O"}});
  Attempt a;
  Run(package, a);
  ASSERT_NE(a.result, nullptr) << testsupport::CapturedLog();
  // Each copy takes the name its entry wrote.
  EXPECT_EQ(sandbox.list("Host/Commands"),
            (Texts{"a.htm", "b.js", "c.js", "host.htm", "once.htm"}));
  EXPECT_EQ(sandbox.list("Host/Copies"), (Texts{"A.HTM", "B.JS", "C.js"}));
  EXPECT_EQ(sandbox.list("Host/Others"), (Texts{"C.JS"}));
  for (const auto& [path, content] : std::map<std::string, std::string>{{"Commands/a.htm", "A"},
                                                                        {"Copies/A.HTM", "A"},
                                                                        {"Commands/b.js", "B"},
                                                                        {"Copies/B.JS", "B"},
                                                                        {"Commands/c.js", "C"},
                                                                        {"Copies/C.js", "C"},
                                                                        {"Others/C.JS", "C"},
                                                                        {"Commands/once.htm", "O"}})
    EXPECT_EQ(sandbox.readFile("Host/" + path), content) << path;
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.workFolder()));
}

// A name from a description may be megabytes long: a message shows it cut.
TEST_F(Install, ALongNameIsCutInTheMessageThatShowsIt) {
  StandardAnswers();
  ui.answerConfirmInstall(true);
  const std::string name(200000, 'n');
  const CString package = Package(
      "Tool.yxp",
      Description("1.0", "\t\t<file source=\"" + name + ".htm\" destination=\"$hostfolder\" />\n"),
      {{"a.htm", "A"}});
  Attempt a;
  Run(package, a);
  EXPECT_EQ(a.result, nullptr);
  const Texts shown = Transcript();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().rfind("MessageBox 4024[", 0), 0u) << shown.back().substr(0, 200);
  EXPECT_LT(shown.back().size(), 1000u);
  EXPECT_NE(shown.back().find("nnn?nnn"), std::string::npos);
  EXPECT_NE(shown.back().find("nnn.htm]"), std::string::npos);
}

TEST_F(Install, WhatEndsAnInstallBeforeAnythingChanges) {
  StandardAnswers();
  Attempt a;
  CZorbProduct* none = nullptr;
  bool licence = true;
  int restart = 5;
  CZorbExtension* replaced = nullptr;
  const bool fresh = true;
  // No product slot: nothing is said.
  EXPECT_EQ(engine.InstallExtension(nullptr, C("pkg/none.yxp"), &replaced, false, fresh, true,
                                    restart, false, false, false, licence, 30, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(restart, 0);
  EXPECT_EQ(Transcript(), Texts{});
  // An empty slot still installs from the description's products; a
  // missing package is said.
  EXPECT_EQ(engine.InstallExtension(&none, C("pkg/none.yxp"), &replaced, false, fresh, true,
                                    restart, false, false, false, licence, 30, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(Transcript(), (Texts{"MessageBox 4030[" + sandbox.posix("pkg/none.yxp") + "] type 0"}));
  EXPECT_EQ(sandbox.list("work/store"), Texts{});
}

// A cancel (a signal) before each call of the install that makes or moves
// an item in turn:
// the install rolls back, or finishes once past its last step, and shows
// no failure of its own (the command line says it was cancelled, once).
TEST_F(Install, ACancelAtAnyCallRollsBackAndShowsNoFailureOfItsOwn) {
  StandardAnswers();
  ui.alwaysYes(Question::ConfirmInstall);
  const CString package =
      Package("Tool.yxp", Description("1.0", kTwoFiles), {{"a.htm", "A"}, {"b.js", "B"}}, "made");
  // This process's lock and work folder are made before the first install.
  (void)sandbox.workFolder();
  int k = 1;
  for (;; ++k) {
    SCOPED_TRACE("a cancel before call " + std::to_string(k));
    Reset();
    const TreeSnapshot hostBefore = TreeSnapshot::take(sandbox.posix("Host"));
    const TreeSnapshot storeBefore = TreeSnapshot::take(sandbox.posix("work"));
    const size_t from = ui.calls().size();
    Attempt a;
    {
      platform::FaultInjectingFileSystem faults;
      platform::FileSystemOverride use(faults);
      platform::FaultInjectingFileSystem::Rule rule;
      // Before each call that makes or moves an item.
      rule.ops = platform::kFsOpenWrite | platform::kFsRename | platform::kFsUnlink |
                 platform::kFsMkdir | platform::kFsRmdir;
      rule.before = [k](int number) {
        if (number == k) CZorbInstallTransaction::RequestCancel();
      };
      faults.addRule(rule);
      Run(package, a);
    }
    const bool cancelled = CZorbInstallTransaction::CancelRequested();
    CZorbInstallTransaction::ClearCancel();
    // Past the install's last call: every cancel was tried.
    if (!cancelled) {
      ASSERT_NE(a.result, nullptr) << testsupport::CapturedLog();
      break;
    }
    for (const std::string& said : Transcript(from))
      EXPECT_NE(said.rfind("MessageBox", 0), 0u) << said;
    if (a.result == nullptr) {
      EXPECT_TRUE(testsupport::sameTree(hostBefore, TreeSnapshot::take(sandbox.posix("Host"))));
      EXPECT_TRUE(testsupport::sameTree(storeBefore, TreeSnapshot::take(sandbox.posix("work"))));
      EXPECT_EQ(Lists(), "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.workFolder()));
  }
  EXPECT_GT(k, 10);
}

TEST_F(Install, TheStatusTellsAFailedFreshInstallFromAFailedReinstall) {
  StandardAnswers();
  struct Case {
    bool newInstall;
    bool licence;
    int exit;
  };
  for (const Case c : {Case{true, true, 0}, Case{true, false, 1}, Case{false, false, 3}}) {
    SCOPED_TRACE(c.exit);
    Reset();
    ui.answerConfirmInstall(c.licence);
    Attempt a;
    a.newInstall = c.newInstall;
    Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), a);
    EXPECT_EQ(a.result != nullptr, c.exit == 0);
    EXPECT_EQ(ExitStatusOf(a.result ? OperationResult::kDone : InstallFailure(c.newInstall)),
              c.exit);
    // The command sets the status from the result: the engine leaves it.
    EXPECT_EQ(g_exitCode, 99);
    if (c.exit != 0) {
      EXPECT_FALSE(a.mayRetry);
      EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
    }
  }
}

TEST_F(Install, UpdatesAskByVersionAndNoKeepsTheInstalledCopy) {
  StandardAnswers();
  struct Case {
    const char* version;
    const char* question;
    int answer;
  };
  for (const Case c : {Case{"2.0", "MessageBox 4020[Tool] type 4", 6},
                       Case{"1.0", "MessageBox 4021[Tool] type 4", 6},
                       Case{"0.5", "MessageBox 4019[Tool] type 4", 6},
                       Case{"2.0", "MessageBox 4020[Tool] type 4", 7}}) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.answer));
    Reset();
    ui.answerConfirmInstall(true);
    Attempt first;
    Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), first);
    ASSERT_NE(first.result, nullptr);
    // A disabled copy under the same store file is asked about by version;
    // a disable leaves its store copies and takes its files.
    first.result->SetEnabled(false);
    for (const char* file :
         {"Host/Commands/a.htm", "Host/Commands/b.js", "Host/Configuration/Extensions/Tool.kxi"})
      std::filesystem::remove(sandbox.posix(file));
    const size_t from = ui.calls().size();
    ui.answerConfirmInstall(true);
    ui.answerMessageBox(c.answer);
    Attempt update;
    Run(Package("Tool.yxp", Description(c.version, kTwoFiles), {{"a.htm", "A2"}, {"b.js", "B2"}}),
        update);
    const Texts seen = Transcript(from);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[2], c.question);
    if (c.answer == 6) {
      ASSERT_NE(update.result, nullptr) << ::testing::PrintToString(seen);
      // The older copy was removed: nothing of it is handed out.
      EXPECT_EQ(update.replaced, nullptr);
      EXPECT_EQ(Lists(), "Tool " + Narrow(CString(update.result->m_version)) + " 1 " +
                             Narrow(update.result->m_path) + ";");
      EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), "A2");
    } else {
      const std::string path = Narrow(first.result->m_path);
      EXPECT_EQ(update.result, nullptr);
      EXPECT_EQ(update.replaced, nullptr);
      EXPECT_EQ(Lists(), "Tool 1.0.0 0 " + path + ";");
      EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
    }
  }
}

TEST_F(Install, AnEnabledCopyUnderTheSameStoreFileOrAnotherExtensionIsAskedAbout) {
  StandardAnswers();
  ui.answerConfirmInstall(true);
  Attempt first;
  Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), first);
  ASSERT_NE(first.result, nullptr);

  const CString package = Package("Tool.yxp", Description("2.0", kTwoFiles));
  const std::string file = "Tool.yxp";
  size_t from = ui.calls().size();
  ui.answerConfirmInstall(true);
  ui.answerMessageBox(6);
  Attempt same;
  Run(package, same);
  ASSERT_NE(same.result, nullptr);
  EXPECT_EQ(Transcript(from)[2], "MessageBox 4017 4181[Tool|Tool|" + file + "] type 4");
  EXPECT_EQ(Lists(), "Tool 2.0.0 1 " + Narrow(same.result->m_path) + ";");

  // Another extension under the same store file: a fresh install is
  // refused, and another product cannot mend that.
  const CString otherPackage =
      Package("Tool.yxp", Description("1.0", kTwoFiles, "", "Other", "Someone"));
  from = ui.calls().size();
  Attempt refused;
  Run(otherPackage, refused);
  EXPECT_EQ(refused.result, nullptr);
  EXPECT_FALSE(refused.mayRetry);
  EXPECT_EQ(Transcript(from), (Texts{"MessageBox 4186[Tool|Lumen 11] type 0"}));
  // Installed again from a stored copy, it disables the one there.
  from = ui.calls().size();
  ui.answerConfirmInstall(true);
  ui.answerMessageBox(6);
  Attempt other;
  other.newInstall = false;
  Run(otherPackage, other);
  EXPECT_NE(other.result, nullptr) << ::testing::PrintToString(Transcript(from));
  const Texts seen = Transcript(from);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1], "MessageBox 4017 4018[Other|Tool|" + file + "] type 4");
  // The disabled copy stays listed, and is handed out.
  EXPECT_EQ(other.replaced, same.result);
  EXPECT_FALSE(same.result->Enabled());
  EXPECT_TRUE(other.result->Enabled());
}

// Names from descriptions and paths may be thousands of units long: the
// questions that name several things show each of them cut.
TEST_F(Install, LongNamesAreCutInQuestionsThatNameSeveral) {
  StandardAnswers();
  const auto cut = [](const std::string& text) {
    return Narrow(ShortenedForMessage(CString(std::u16string(text.begin(), text.end()).c_str()),
                                      kMessageNameLimit));
  };
  const std::string tool(5000, 't');
  const std::string other(5000, 'o');
  ui.answerConfirmInstall(true);
  Attempt first;
  Run(Package("Tool.yxp", Description("1.0", kTwoFiles, "", tool)), first);
  ASSERT_NE(first.result, nullptr);

  size_t from = ui.calls().size();
  ui.answerConfirmInstall(true);
  ui.answerMessageBox(6);
  Attempt update;
  Run(Package("Tool.yxp", Description("2.0", kTwoFiles, "", tool)), update);
  ASSERT_NE(update.result, nullptr);
  EXPECT_EQ(Transcript(from)[2],
            "MessageBox 4017 4181[" + cut(tool) + "|" + cut(tool) + "|Tool.yxp] type 4");

  from = ui.calls().size();
  ui.answerConfirmInstall(true);
  ui.answerMessageBox(6);
  Attempt replacing;
  replacing.newInstall = false;
  Run(Package("Tool.yxp", Description("1.0", kTwoFiles, "", other, "Someone")), replacing);
  ASSERT_NE(replacing.result, nullptr);
  const Texts seen = Transcript(from);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1], "MessageBox 4017 4018[" + cut(other) + "|" + cut(tool) + "|Tool.yxp] type 4");

  // Two entries writing one file, from folders deep enough that their
  // paths are long.
  Reset();
  std::string deep = "d";
  while (deep.size() < 1000) deep += "/" + std::string(40, 'd');
  from = ui.calls().size();
  ui.answerConfirmInstall(true);
  Attempt twice;
  Run(Package("Tool.yxp",
              Description("1.0", "\t\t<file source=\"a/" + deep +
                                     "/x.htm\" destination=\"$hostfolder/Commands\" />\n"
                                     "\t\t<file source=\"b/" +
                                     deep + "/x.htm\" destination=\"$hostfolder/Commands\" />\n"),
              {{"a/" + deep + "/x.htm", "first"}, {"b/" + deep + "/x.htm", "second"}}),
      twice);
  EXPECT_EQ(twice.result, nullptr);
  const Texts refused = Transcript(from);
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.back(), "MessageBox 4237[" + sandbox.posix("Host/Commands/x.htm") + "|" +
                                cut("a/" + deep + "/x.htm") + "|" + cut("b/" + deep + "/x.htm") +
                                "] 4043 type 0");
}

TEST_F(Install, ExistingFilesAreAskedAboutOneByOne) {
  StandardAnswers();
  struct Case {
    std::vector<int> answers;
    bool installed;
    const char* a;
    const char* b;
    int questions;
  };
  for (const Case& c : {Case{{6, 6}, true, "A", "B", 2}, Case{{7, 6}, true, "old a", "B", 2},
                        Case{{2}, false, "old a", "old b", 1}, Case{{10}, true, "A", "B", 1}}) {
    SCOPED_TRACE(c.answers.front());
    Reset();
    sandbox.writeFile("Host/Commands/a.htm", "old a");
    sandbox.writeFile("Host/Commands/b.js", "old b");
    ui.answerConfirmInstall(true);
    for (int answer : c.answers) ui.answerMessageBox(answer);
    const size_t from = ui.calls().size();
    Attempt a;
    Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), a);
    EXPECT_EQ(a.result != nullptr, c.installed);
    EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), c.a);
    EXPECT_EQ(sandbox.readFile("Host/Commands/b.js"), c.b);
    int asked = 0;
    for (const std::string& line : Transcript(from))
      if (line.find("type 8") != std::string::npos) ++asked;
    EXPECT_EQ(asked, c.questions);
    if (c.answers.front() == 7) {
      // The kept file is not the extension's: its record leaves it out.
      const std::string brio = sandbox.readFile("work/store/Tool.kxi_brio");
      EXPECT_EQ(brio.find("a.htm"), std::string::npos);
      EXPECT_NE(brio.find("b.js"), std::string::npos);
    }
  }
}

// A product with a store per user: installing a user's copy again leaves
// the files that user has alone and asks nothing; a copy for every user
// (level 2) is handled as on any other product.
TEST_F(Install, APerUserStoreKeepsTheUsersFilesWhenInstalledAgain) {
  StandardAnswers();
  host.m_userLevelStore = C("work/users");
  ui.answerConfirmInstall(true);
  Attempt first;
  Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), first);
  ASSERT_NE(first.result, nullptr) << testsupport::CapturedLog();
  // The fresh install of a user's copy is stamped with its time.
  EXPECT_TRUE(first.result->m_installTimeSet);
  EXPECT_GE(first.result->m_installTime.GetYear(), 2000);
  EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), "A");

  struct Case {
    int level;
    const char* a;
    int questions;
  };
  for (const Case& c : {Case{0, "the user's a", 0}, Case{2, "A", 2}}) {
    SCOPED_TRACE(c.level);
    sandbox.writeFile("Host/Commands/a.htm", "the user's a");
    CZorbExtension given;
    CZorbTypedList<CZorbString> errors;
    ASSERT_EQ(given.Load(C("work/store/Tool.kxi"), &errors), 0);
    given.m_installLevel = c.level;
    ui.answerConfirmInstall(true);
    for (int i = 0; i < c.questions; ++i) ui.answerMessageBox(6);
    const size_t from = ui.calls().size();
    Attempt again;
    again.newInstall = false;
    again.given = given.Clone();
    Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), again);
    ASSERT_NE(again.result, nullptr) << testsupport::CapturedLog();
    int asked = 0;
    for (const std::string& line : Transcript(from))
      if (line.find("type 8") != std::string::npos) ++asked;
    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), c.a);
    EXPECT_EQ(sandbox.readFile("Host/Commands/b.js"), "B");
    // Only a user's copy carries the install time.
    EXPECT_EQ(again.result->m_installTimeSet, c.level == 0);
    EXPECT_TRUE(engine.GetSteps().empty());
  }
}

TEST_F(Install, AFileNeverReplacesAHostFolder) {
  StandardAnswers();
  sandbox.makeFolder("Host/Commands/a.htm");
  sandbox.writeFile("Host/Commands/a.htm/inside", "keep");
  ui.answerConfirmInstall(true);
  const size_t from = ui.calls().size();
  Attempt a;
  Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), a);
  EXPECT_EQ(a.result, nullptr);
  EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm/inside"), "keep");
  const Texts seen = Transcript(from);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(),
            "MessageBox 4188[" + sandbox.posix("Host/Commands/a.htm") + "] 4043 type 0");
}

TEST_F(Install, TokenFoldersAreAskedForAndOnlyThenTrusted) {
  StandardAnswers();
  const std::string tokens =
      "\t<file-tokens>\n\t\t<token name=\"tools\" prompt=\"Where?\" />\n\t</file-tokens>\n";
  const std::string files = "\t\t<file source=\"a.htm\" destination=\"$tools\" />\n";
  sandbox.makeFolder("Chosen");
  // Declined, then declined to choose again.
  ui.answerConfirmInstall(true);
  ui.answerPromptForFolder(false, u"");
  ui.answerMessageBox(7);
  Attempt a;
  Run(Package("Tool.yxp", Description("1.0", files, tokens)), a);
  EXPECT_EQ(a.result, nullptr);
  // Chosen on the second asking.
  ui.answerConfirmInstall(true);
  ui.answerPromptForFolder(false, u"");
  ui.answerMessageBox(6);
  ui.answerPromptForFolder(true, C("Chosen").Get());
  const size_t from = ui.calls().size();
  Attempt b;
  Run(Package("Tool.yxp", Description("1.0", files, tokens)), b);
  EXPECT_NE(b.result, nullptr) << testsupport::CapturedLog();
  EXPECT_EQ(Transcript(from),
            (Texts{"ConfirmInstall 4016[Tool]", "validation", "PromptForFolder 4106[tools]",
                   "MessageBox 4099 type 4", "PromptForFolder 4106[tools]"}));
  EXPECT_EQ(sandbox.readFile("Chosen/a.htm"), "A");
}

// A folder entry whose destination is refused says so once, and nothing
// is placed.
// A package that names a folder of its own for its token is refused once,
// the folder named as a person types it, however the description wrote it.
TEST_F(Install, ARefusedFolderEntryIsToldOnce) {
  for (const std::string& definition : {Narrow(C("Out")), sandbox.posix("Out")}) {
    SCOPED_TRACE(definition);
    StandardAnswers();
    ui.answerConfirmInstall(true);
    const size_t from = ui.calls().size();
    Attempt a;
    const std::string tokens = "\t<file-tokens>\n\t\t<token name=\"tools\" definition=\"" +
                               definition + "\" />\n\t</file-tokens>\n";
    Run(Package("Tool.yxp",
                Description("1.0", "\t\t<file source=\"Lib\" destination=\"$tools\" />\n", tokens),
                {{"Lib/x.js", "X"}}),
        a);
    EXPECT_EQ(a.result, nullptr);
    int refusals = 0;
    for (const std::string& line : Transcript(from))
      if (line.rfind("MessageBox 4047[" + sandbox.posix("Out") + "]", 0) == 0) ++refusals;
    EXPECT_EQ(refusals, 1) << testing::PrintToString(Transcript(from));
    EXPECT_FALSE(sandbox.exists("Out"));
  }
}

TEST_F(Install, AFailedInstallLeavesTheSharedResourcesAsItFoundThem) {
  StandardAnswers();
  const std::string resources = "Library/Application Support/Vesko/Plexar WB5/Tool.kxi_Resources";
  const std::string description =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\" "
      "ismultilingual=\"true\">\n"
      "\t<products>\n\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n"
      "\t</products>\n\t<files>\n" +
      std::string(kTwoFiles) + "\t</files>\n</quillory-extension>\n";
  const CString package =
      Package("Tool.yxp", description,
              {{"a.htm", "A"}, {"b.js", "B"}, {"Tool.kxi_Resources/strings.xml", "<new/>"}});
  // Made by this install: gone again when it fails.
  ui.answerConfirmInstall(false);
  Attempt fresh;
  Run(package, fresh);
  ASSERT_EQ(fresh.result, nullptr);
  EXPECT_FALSE(sandbox.exists(resources));
  // There before: given back as it was.
  sandbox.writeFile(resources + "/strings.xml", "<old/>");
  sandbox.writeFile(resources + "/kept.xml", "<kept/>");
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix(resources));
  ui.answerConfirmInstall(false);
  Attempt again;
  Run(package, again);
  ASSERT_EQ(again.result, nullptr);
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix(resources))));
  // And a successful install keeps what it copied.
  ui.answerConfirmInstall(true);
  Attempt installed;
  Run(package, installed);
  ASSERT_NE(installed.result, nullptr);
  EXPECT_EQ(sandbox.readFile(resources + "/strings.xml"), "<new/>");
}

TEST_F(Install, RestartNoticesComeOnlyAfterTheInstallStands) {
  StandardAnswers();
  host.runs({true});
  const std::string description =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\" "
      "requires-restart=\"true\">\n"
      "\t<products>\n\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n"
      "\t</products>\n\t<files>\n" +
      std::string(kTwoFiles) + "\t</files>\n</quillory-extension>\n";
  const CString package = Package("Tool.yxp", description);
  // The store copy cannot be written: no notice, nothing installed.
  sandbox.makeFolder("work/store/Tool.kxi_brio");
  ui.answerConfirmInstall(true);
  size_t from = ui.calls().size();
  Attempt failed;
  Run(package, failed);
  EXPECT_EQ(failed.result, nullptr);
  for (const std::string& line : Transcript(from))
    EXPECT_EQ(line.find("4026"), std::string::npos) << line;
  EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));

  std::filesystem::remove_all(sandbox.posix("work/store/Tool.kxi_brio"));
  ui.answerConfirmInstall(true);
  from = ui.calls().size();
  Attempt installed;
  Run(package, installed);
  ASSERT_NE(installed.result, nullptr);
  EXPECT_EQ(installed.restart, CZorbPlexar::kRestartHost);
  const Texts seen = Transcript(from);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "MessageBox 4026[Tool|Lumen 11] type 0");
}

// A host whose extensions folder follows the user it is set up for, as a
// real host's does.
class PerUserHost : public ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  void SetPaths(const CString& folder, const CString& user) override {
    ScriptedHost::SetPaths(folder, user);
    m_extensionsFolder = user.GetLength() ? m_userFolders[user.Get()] : m_ownFolder;
  }
  // A user's folder whose extensions lie elsewhere, where no user's
  // folders are.
  void GetExtensionsFolderFor(const CZorbPath& base, CZorbPath& out) const override {
    ScriptedHost::GetExtensionsFolderFor(base, out);
    if (m_elsewhere.first.GetLength() > 0 &&
        CString(base).CompareNoCase(m_elsewhere.first.Get()) == 0)
      out = m_elsewhere.second;
  }
  std::u16string m_ownFolder;
  std::map<std::u16string, std::u16string> m_userFolders;
  std::pair<CString, CString> m_elsewhere;
};

TEST_F(Install, AnAdministratorInstallRemovesOtherUsersCopiesOrStops) {
  StandardAnswers();
  const testsupport::UserScope user(sandbox, testsupport::SandboxMachine::User::Administrator);
  PerUserHost peruser(u"Lumen 11");
  peruser.m_installFolder = host.m_installFolder;
  peruser.m_ownFolder = peruser.m_extensionsFolder = host.m_extensionsFolder;
  // Each user keeps a store of their own in their application data.
  const std::string adminStore =
      sandbox.homeRelative() + "/Library/Application Support/Vesko/Store";
  const std::string bobsStore = "Users/bob/Library/Application Support/Vesko/Store";
  sandbox.makeFolder(adminStore);
  sandbox.makeFolder(bobsStore);
  peruser.m_pxStorePath = C(adminStore);
  EngineAccess::products(engine).clear();
  EngineAccess::products(engine).push_back(&peruser);
  sandbox.makeFolder("Users/bob/Library/Application Support");
  CZorbTypedList<CZorbString> folders;
  ASSERT_TRUE(peruser.GetAllUserBinPaths(folders));
  CString bobs;
  for (const CZorbString& folder : folders)
    if (Narrow(folder).find(":bob:") != std::string::npos) bobs = folder;
  ASSERT_GT(bobs.GetLength(), 0);
  ASSERT_TRUE(CZorbOS::CreateDirectory(bobs, true));
  peruser.m_userFolders[u"bob"] = bobs.Get();
  CString posix;
  ASSERT_TRUE(CZorbOS::convertPath(bobs, posix));
  const std::string copy = Narrow(posix) + "/Tool.kxi";
  const std::string bobsBytes = Description("0.5", "");
  {
    std::ofstream out(copy);
    out << bobsBytes;
  }
  auto bobsCopy = [&copy] {
    std::ifstream in(copy, std::ios::binary);
    if (!in) return std::string("(none)");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  // His store holds his copy of the description and his package: they go
  // with his copy, and come back with it.
  sandbox.writeFile(bobsStore + "/Tool.kxi", bobsBytes);
  sandbox.writeFile(bobsStore + "/Tool.yxp", "bob's package");
  auto bobsStoreNow = [&] {
    std::string out;
    for (const char* name : {"/Tool.kxi", "/Tool.yxp"})
      out += sandbox.exists(bobsStore + name) ? sandbox.readFile(bobsStore + name) + ";" : "-;";
    return out;
  };
  const std::string bobsStoreBefore = bobsStoreNow();
  // The lists as the admin's run holds them: bob's copy is in none.
  auto lists = [&] {
    std::string out;
    CZorbTypedList<CZorbExtension*> list;
    engine.GetExtensions(&peruser, &list);
    for (const CZorbExtension* e : list)
      out += Narrow(e->m_name) + " " + Narrow(e->m_path) + (e->Enabled() ? " on;" : " off;");
    return out;
  };
  const std::string listed = lists();
  auto run = [&](Attempt& a, int answer) {
    ui.answerConfirmInstall(true);
    ui.answerMessageBox(answer);
    Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), a, &peruser);
  };

  // Declined: nothing changes.
  size_t from = ui.calls().size();
  Attempt declined;
  run(declined, 7);
  EXPECT_EQ(declined.result, nullptr);
  EXPECT_EQ(Transcript(from),
            (Texts{"ConfirmInstall 4016[Tool]", "validation", "MessageBox 4150 type 4"}));
  EXPECT_EQ(bobsCopy(), bobsBytes);
  EXPECT_EQ(lists(), listed);

  // Accepted, but bob's folder leads to a copy in a folder no user owns:
  // the install stops, saying which copy stays, and nothing changes.
  {
    sandbox.makeFolder("Shared Copies");
    const std::string orphan = sandbox.posix("Shared Copies") + "/Tool.kxi";
    std::ofstream(orphan) << bobsBytes;
    peruser.m_elsewhere = {bobs, C("Shared Copies") + u":"};
    from = ui.calls().size();
    Attempt ownerless;
    run(ownerless, 6);
    peruser.m_elsewhere = {};
    EXPECT_EQ(ownerless.result, nullptr);
    const Texts seen = Transcript(from);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().rfind("MessageBox 4262[", 0), 0u) << testing::PrintToString(seen);
    EXPECT_NE(seen.back().find("Shared Copies"), std::string::npos) << seen.back();
    EXPECT_EQ(sandbox.readFile("Shared Copies/Tool.kxi"), bobsBytes);
    EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
    EXPECT_EQ(lists(), listed);
    std::filesystem::remove_all(sandbox.posix("Shared Copies"));
  }

  // Accepted, but bob's copy cannot be removed: the install stops, saying
  // which copy stays, and nothing changes.
  {
    platform::FaultInjectingFileSystem faults;
    platform::FileSystemOverride use(faults);
    faults.failPath("/bob/", EACCES, platform::kFsRename | platform::kFsUnlink, 1);
    from = ui.calls().size();
    Attempt refused;
    run(refused, 6);
    EXPECT_EQ(refused.result, nullptr);
    const Texts seen = Transcript(from);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().rfind("MessageBox 4262[", 0), 0u) << testing::PrintToString(seen);
  }
  EXPECT_EQ(bobsCopy(), bobsBytes);
  EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
  EXPECT_EQ(lists(), listed);

  // Accepted, but bob's copy no longer loads when its turn comes (he
  // changed it meanwhile): the install stops, saying which copy stays.
  ui.always(Question::MessageBox, [&](const ScriptedUI::Call& call) {
    ScriptedUI::Answer a;
    a.number = CZorbPlexarUI::kAnswerCancel;
    if (Narrow(CString(call.args[0].c_str())) == "4150") {
      std::ofstream(copy, std::ios::trunc) << "no description";
      a.number = 6;
    }
    return a;
  });
  {
    ui.answerConfirmInstall(true);
    from = ui.calls().size();
    Attempt broken;
    Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), broken, &peruser);
    EXPECT_EQ(broken.result, nullptr);
    const Texts seen = Transcript(from);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().rfind("MessageBox 4262[", 0), 0u) << testing::PrintToString(seen);
  }
  EXPECT_EQ(bobsCopy(), "no description");
  EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
  EXPECT_EQ(lists(), listed);
  StandardAnswers();
  {
    std::ofstream out(copy, std::ios::trunc);
    out << bobsBytes;
  }

  EXPECT_EQ(bobsStoreNow(), bobsStoreBefore);

  // Accepted, but the install fails later: bob's copy was taken away, and
  // comes back as it was.
  sandbox.makeFolder(adminStore + "/Tool.kxi_brio");
  {
    platform::FaultInjectingFileSystem watch;
    platform::FileSystemOverride use(watch);
    Attempt failed;
    run(failed, 6);
    EXPECT_EQ(failed.result, nullptr);
    bool taken = false;
    for (const auto& call : watch.calls())
      if ((call.op == platform::kFsRename || call.op == platform::kFsUnlink) && call.result == 0 &&
          call.path == copy)
        taken = true;
    EXPECT_TRUE(taken) << "bob's copy was never removed";
  }
  EXPECT_EQ(bobsCopy(), bobsBytes);
  EXPECT_EQ(bobsStoreNow(), bobsStoreBefore);
  EXPECT_EQ(lists(), listed);
  std::filesystem::remove_all(sandbox.posix(adminStore + "/Tool.kxi_brio"));

  // Accepted: the removal runs as bob, his copy goes, and the install
  // stands as the admin's.
  Attempt accepted;
  run(accepted, 6);
  EXPECT_NE(accepted.result, nullptr);
  EXPECT_EQ(bobsCopy(), "(none)");
  EXPECT_EQ(bobsStoreNow(), "-;-;");
  EXPECT_EQ(peruser.m_pathsUser, u"");
  EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), "A");
}

// Root takes another user's copy away, and gives it back, only inside that
// user's own folders. Where the user swaps his folder for a link to one of
// root's at the very call that takes or puts back his copy, the call is
// refused: nothing of root's changes and nothing of his lands there.
TEST_F(Install, AnotherUsersCopyIsTakenAndGivenBackOnlyInTheirOwnFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  StandardAnswers();
  const testsupport::UserScope user(sandbox, testsupport::SandboxMachine::User::Root);
  PerUserHost peruser(u"Lumen 11");
  peruser.m_installFolder = host.m_installFolder;
  peruser.m_ownFolder = peruser.m_extensionsFolder = host.m_extensionsFolder;
  const std::string rootsStore =
      sandbox.homeRelative() + "/Library/Application Support/Vesko/Store";
  sandbox.makeFolder(rootsStore);
  sandbox.makeFolder("Users/bob/Library/Application Support/Vesko/Store");
  peruser.m_pxStorePath = C(rootsStore);
  EngineAccess::products(engine).clear();
  EngineAccess::products(engine).push_back(&peruser);
  CZorbTypedList<CZorbString> folders;
  ASSERT_TRUE(peruser.GetAllUserBinPaths(folders));
  CString bobs;
  for (const CZorbString& folder : folders)
    if (Narrow(folder).find(":bob:") != std::string::npos) bobs = folder;
  ASSERT_TRUE(CZorbOS::CreateDirectory(bobs, true));
  peruser.m_userFolders[u"bob"] = bobs.Get();
  CString posix;
  ASSERT_TRUE(CZorbOS::convertPath(bobs, posix));
  const std::string bobsFolder = Narrow(posix);
  const std::string copy = bobsFolder + "/Tool.kxi";
  const std::string bobsBytes = Description("0.5", "");
  // A folder of root's that bob's link points at, with root's own
  // description of the same name.
  sandbox.writeFile("Roots/Tool.kxi", "root's own");
  sandbox.writeFile("Roots/Other.kxi", "root's other");
  const auto rootsBefore = TreeSnapshot::take(sandbox.posix("Roots"));

  const struct {
    const char* moment;
    // Moves of bob's copy to or from its saved place ("del…" in the
    // temporary folder) that go through before the swap.
    int skip;
    bool installFails;
  } cases[] = {
      {"taking his copy away", 0, false},
      {"giving it back", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    std::filesystem::remove(bobsFolder);
    std::filesystem::remove_all(bobsFolder + ".moved");
    std::filesystem::create_directories(bobsFolder);
    std::ofstream(copy) << bobsBytes;
    for (const auto& item :
         std::filesystem::recursive_directory_iterator(sandbox.posix("Users/bob")))
      ASSERT_EQ(::lchown(item.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::lchown(sandbox.posix("Users/bob").c_str(), 65534, 65534), 0);
    std::filesystem::remove_all(sandbox.posix(rootsStore + "/Tool.kxi_brio"));
    if (c.installFails) sandbox.makeFolder(rootsStore + "/Tool.kxi_brio");

    platform::FaultInjectingFileSystem faults;
    platform::FileSystemOverride use(faults);
    bool swapped = false;
    BeforeEachRename(faults, "/del", [&, skip = c.skip](int number) {
      if (number != skip + 1) return;
      std::filesystem::rename(bobsFolder, bobsFolder + ".moved");
      std::filesystem::create_directory_symlink(sandbox.posix("Roots"), bobsFolder);
      swapped = true;
    });
    ui.answerConfirmInstall(true);
    ui.answerMessageBox(6);
    const size_t from = ui.calls().size();
    Attempt a;
    Run(Package("Tool.yxp", Description("1.0", kTwoFiles)), a, &peruser);
    EXPECT_EQ(a.result, nullptr);
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(testsupport::sameTree(rootsBefore, TreeSnapshot::take(sandbox.posix("Roots"))));
    EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
    const Texts seen = Transcript(from);
    if (!c.installFails) {
      // Refused before it was taken: his copy stays where he moved his
      // folder, and the install says so.
      std::ifstream in(bobsFolder + ".moved/Tool.kxi");
      std::ostringstream bytes;
      bytes << in.rdbuf();
      EXPECT_EQ(bytes.str(), bobsBytes);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back().rfind("MessageBox 4262[", 0), 0u) << testing::PrintToString(seen);
    } else {
      // Not put back through the link: the person is told where his copy
      // is kept instead.
      EXPECT_FALSE(std::filesystem::exists(bobsFolder + ".moved/Tool.kxi"));
      bool told = false;
      for (const std::string& line : seen)
        told = told || (line.find(copy) != std::string::npos &&
                        line.find("Not restored") != std::string::npos);
      EXPECT_TRUE(told) << testing::PrintToString(seen);
    }
  }
  std::filesystem::remove(bobsFolder);
}

// A folder on the way to the destinations swapped for a link while the
// files move in, behind the program's back: the rest of the folder's run
// of files follows the folder the run began in, never the link; a folder
// made after the swap is made where the path leads then, as it always was.
TEST_F(Install, AFolderSwappedForALinkDuringTheMovesNeverSplitsAFoldersRun) {
  StandardAnswers();
  const char files[] =
      "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands/New/One\" />\n"
      "\t\t<file source=\"b.js\" destination=\"$hostfolder/Commands/New/One\" />\n"
      "\t\t<file source=\"c.htm\" destination=\"$hostfolder/Commands/New/Two\" />\n";
  const std::string folder = sandbox.posix("Host/Commands/New");
  const std::string elsewhere = sandbox.posix("Elsewhere");
  std::filesystem::create_directories(elsewhere);
  const CString package = Package("Tool.yxp", Description("1.0", files),
                                  {{"a.htm", "A"}, {"b.js", "B"}, {"c.htm", "C"}});
  platform::FaultInjectingFileSystem faults;
  platform::FileSystemOverride use(faults);
  bool swapped = false;
  BeforeEachRename(faults, "/b.js", [&](int) {
    // b.js's move into place, a.htm's done.
    if (swapped || !std::filesystem::exists(folder + "/One/a.htm")) return;
    std::filesystem::rename(folder, folder + ".moved");
    std::filesystem::create_directory_symlink(elsewhere, folder);
    swapped = true;
  });
  ui.answerConfirmInstall(true);
  Attempt a;
  Run(package, a);
  ASSERT_TRUE(swapped);
  ASSERT_NE(a.result, nullptr) << testsupport::CapturedLog();
  EXPECT_EQ(sandbox.readFile("Host/Commands/New.moved/One/a.htm"), "A");
  EXPECT_EQ(sandbox.readFile("Host/Commands/New.moved/One/b.js"), "B");
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/One"));
  EXPECT_EQ(sandbox.readFile("Elsewhere/Two/c.htm"), "C");
  std::filesystem::remove(folder);
}

// The folder a file was just renamed into swapped for a link to another
// folder, holding a file of that name, as the file takes its folder's owner
// and mode: the change reaches the file moved, never the one the link
// leads to.
TEST_F(Install, AFolderSwappedForALinkBeforeTheOwnerAndModeStepNeverLeadsItElsewhere) {
  StandardAnswers();
  const testsupport::UserScope user(sandbox, testsupport::SandboxMachine::User::Administrator);
  const bool asRoot = ::geteuid() == 0;
  const char files[] =
      "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands/New/One\" />\n"
      "\t\t<file source=\"b.js\" destination=\"$hostfolder/Commands/New/One\" />\n";
  // Folders made below Commands take its mode (and group), and so do the
  // files moved into them: each file's owner or mode is changed.
  const std::string commands = sandbox.posix("Host/Commands");
  ASSERT_EQ(::chmod(commands.c_str(), 0750), 0);
  if (asRoot) {
    ASSERT_EQ(::chown(commands.c_str(), 0, 65534), 0);
  }
  const std::string folder = commands + "/New";
  const std::string elsewhere = sandbox.posix("Elsewhere");
  sandbox.writeFile("Elsewhere/One/b.js", "theirs");
  ASSERT_EQ(::chmod((elsewhere + "/One/b.js").c_str(), 0604), 0);
  struct stat theirs;
  ASSERT_EQ(::lstat((elsewhere + "/One/b.js").c_str(), &theirs), 0);
  const CString package = Package("Tool.yxp", Description("1.0", files));
  platform::FaultInjectingFileSystem faults;
  platform::FileSystemOverride use(faults);
  bool swapped = false;
  platform::FaultInjectingFileSystem::Rule rule;
  rule.ops = platform::kFsChown | platform::kFsChmod;
  rule.pathContains = "/One/b.js";
  rule.times = -1;
  rule.before = [&](int) {
    if (swapped) return;
    std::filesystem::rename(folder, folder + ".moved");
    std::filesystem::create_directory_symlink(elsewhere, folder);
    swapped = true;
  };
  faults.addRule(rule);
  ui.answerConfirmInstall(true);
  Attempt a;
  Run(package, a);
  ASSERT_TRUE(swapped);
  ASSERT_NE(a.result, nullptr) << testsupport::CapturedLog();
  struct stat now;
  ASSERT_EQ(::lstat((elsewhere + "/One/b.js").c_str(), &now), 0);
  EXPECT_EQ(now.st_mode, theirs.st_mode);
  EXPECT_EQ(now.st_uid, theirs.st_uid);
  EXPECT_EQ(now.st_gid, theirs.st_gid);
  EXPECT_EQ(sandbox.readFile("Elsewhere/One/b.js"), "theirs");
  for (const char* name : {"a.htm", "b.js"}) {
    SCOPED_TRACE(name);
    struct stat moved;
    ASSERT_EQ(::lstat((folder + ".moved/One/" + name).c_str(), &moved), 0);
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    if (asRoot) {
      EXPECT_EQ(moved.st_gid, 65534u);
    }
  }
  std::filesystem::remove(folder);
}

// A package path that is no file (a FIFO nobody writes to, a socket) is
// refused at once, before anything waits on it; a wait would end only at
// CTest's time-out.
TEST_F(Install, APackageThatIsNoFileIsRefusedAtOnce) {
  StandardAnswers();
  sandbox.makeFolder("pkg");
  ASSERT_EQ(::mkfifo(sandbox.posix("pkg/Fifo.yxp").c_str(), 0644), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = sandbox.posix("pkg/Socket.kxp");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 1), 0);
  const struct {
    const char* package;
    const char* why;
  } cases[] = {
      {"pkg/Fifo.yxp", "is a FIFO, not a file"},
      {"pkg/Socket.kxp", "is a socket, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    const size_t from = ui.calls().size();
    Attempt a;
    Run(C(c.package), a);
    EXPECT_EQ(a.result, nullptr);
    const Texts seen = Transcript(from);
    ASSERT_EQ(seen.size(), 1u) << testing::PrintToString(seen);
    EXPECT_EQ(seen[0].rfind("MessageBox 4290[", 0), 0u) << seen[0];
    EXPECT_NE(seen[0].find(c.why), std::string::npos) << seen[0];
    EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
  }
  ::close(listening);
}

TEST_F(Install, DescriptionAndNameChecksSeeOtherProducts) {
  StandardAnswers();
  ScriptedHost second(u"Lumen 12");
  ScriptedHost third(u"Lumen 13");
  for (ScriptedHost* other : {&second, &third}) other->m_pxStorePath = C("work/store");
  EngineAccess::products(engine).push_back(&second);
  EngineAccess::products(engine).push_back(&third);
  auto* stored = new CZorbExtension;
  stored->m_name = u"Tool";
  stored->m_path = C("work/store/Tool.kxi");
  engine.AddExtension(&host, stored);
  CString message;
  // Only the target holds it, with the same name: no conflict, but the
  // name check is to be skipped.
  EXPECT_FALSE(engine.checkIfKXIHasBeenUsed(&host, u"Tool.kxi", u"Tool", message, 0));
  EXPECT_EQ(Narrow(message), "Lumen 11, ");
  EXPECT_TRUE(engine.checkIfKXIHasBeenUsed(&host, u"Tool.kxi", u"Else", message, 0));
  EXPECT_EQ(Narrow(message), "4186[Tool|Lumen 11]");
  for (ScriptedHost* other : {&second, &third}) {
    auto* copy = new CZorbExtension(*stored);
    engine.AddExtension(other, copy);
  }
  EXPECT_TRUE(engine.checkIfKXIHasBeenUsed(&host, u"Tool.kxi", u"Tool", message, 1));
  EXPECT_EQ(Narrow(message), "4187[Tool|Lumen 13, Lumen 12, Lumen 11]");
  EXPECT_FALSE(engine.checkIfKXIHasBeenUsed(nullptr, u"Tool.kxi", u"Tool", message, 0));
  EXPECT_FALSE(engine.checkIfKXIHasBeenUsed(&host, u"", u"Tool", message, 0));

  CZorbExtension candidate;
  auto* primary = new CZorbExtensionProduct;
  primary->m_name = u"Lumen 12";
  primary->m_primary = true;
  candidate.m_products.m_children.push_back(primary);
  EXPECT_TRUE(engine.checkIfExtensionNameHasBeenUsed(&host, u"Tool", message, u"Tool", &candidate));
  EXPECT_EQ(Narrow(message), "4187[Tool|Lumen 12]");
  EXPECT_FALSE(
      engine.checkIfExtensionNameHasBeenUsed(&host, u"Fresh", message, u"Fresh", &candidate));
  EngineAccess::products(engine).pop_back();
  EngineAccess::products(engine).pop_back();
}

// A product proposed for a fresh install is kept when any primary product
// of the description takes it; one none takes is left for the first host
// found only when the person agrees, and otherwise the install is refused,
// saying why, with nothing to retry.
TEST_F(Install, AProposedProductIsKeptWhereAPrimaryTakesItAndLeftOnlyOnAYes) {
  CString::g_DataMap[4491] = "4491[%s|%s|%s]";
  ScriptedHost other(u"Lumen 12");
  other.m_installFolder = C("Other") + u":";
  other.m_extensionsFolder = C("Other/Configuration/Extensions").Get();
  other.m_pxStorePath = C("work/other");
  struct Case {
    const char* what;
    std::string primaries;
    int answer;          // to the question on another product
    CZorbProduct* used;  // null: refused
    Texts asked;
  } cases[] = {
      {"the second primary", "Lumen 11|Lumen 12", CZorbPlexarUI::kAnswerNo, &other, {}},
      {"none of it, no",
       "Lumen 11",
       CZorbPlexarUI::kAnswerNo,
       nullptr,
       {"ShowFailedPrimaryProduct Lumen 11",
        "MessageBox 4491[Lumen 12|Tool|Lumen 11] 4043 type 0"}},
      {"none of it, yes",
       "Lumen 11",
       CZorbPlexarUI::kAnswerYes,
       &host,
       {"ShowFailedPrimaryProduct Lumen 11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    std::filesystem::remove_all(sandbox.posix("Other"));
    std::filesystem::remove_all(sandbox.posix("work/other"));
    sandbox.makeFolder("Other/Configuration/Extensions");
    sandbox.makeFolder("work/other");
    EngineAccess::products(engine).push_back(&other);
    StandardAnswers();
    ui.alwaysYes(Question::ConfirmInstall);
    if (!c.asked.empty()) ui.answerShowFailedPrimaryProduct(c.answer);
    std::string products;
    for (size_t from = 0; from < c.primaries.size();) {
      const size_t bar = std::min(c.primaries.find('|', from), c.primaries.size());
      products += "\t\t<product name=\"" + c.primaries.substr(from, bar - from) +
                  "\" version=\"11\" primary=\"true\" />\n";
      from = bar + 1;
    }
    std::string description = Description("1.0", kTwoFiles);
    const std::string element =
        "\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n";
    description.replace(description.find(element), element.size(), products);
    const CString package = Package("Tool.yxp", description);
    const size_t before = ui.calls().size();
    Attempt a;
    CZorbProduct* slot = &other;
    bool accepted = true;
    a.result = engine.InstallExtension(InstallRequest{.products = &slot,
                                                      .path = package,
                                                      .replaced = &a.replaced,
                                                      .restartFlags = &a.restart,
                                                      .askLicence = &a.askLicence,
                                                      .primaryAccepted = &accepted,
                                                      .mayRetry = &a.mayRetry});
    Texts asked;
    for (const std::string& line : Transcript(before))
      if (line.rfind("ShowFailed", 0) == 0 || line.rfind("MessageBox 4491", 0) == 0)
        asked.push_back(line);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(a.result != nullptr, c.used != nullptr);
    if (c.used) {
      EXPECT_EQ(slot, c.used);
      EXPECT_TRUE(accepted);
      CZorbTypedList<CZorbExtension*> list;
      engine.GetExtensions(c.used, &list);
      EXPECT_EQ(list.size(), 1u);
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_FALSE(a.mayRetry);
      EXPECT_EQ(Lists(), "");
      EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
    }
  }
  engine.ClearLists();
  EngineAccess::products(engine).clear();
}

TEST_F(Install, ExistingDestinationQuestions) {
  sandbox.writeFile("Host/x", "x");
  CZorbPlexar::DirectoryPair pair{C("src"), C("Host/x"), true};
  bool all = false;
  ui.answerMessageBox(7);
  EXPECT_TRUE(engine.handleDestinationFolderOrFileExist(all, pair, 0, u"", u""));
  EXPECT_FALSE(pair.m_overwrite);
  pair.m_overwrite = true;
  ui.answerMessageBox(10);
  EXPECT_TRUE(engine.handleDestinationFolderOrFileExist(all, pair, 0, u"", u""));
  EXPECT_TRUE(all);
  EXPECT_TRUE(pair.m_overwrite);
  // To all: no further question.
  EXPECT_TRUE(engine.handleDestinationFolderOrFileExist(all, pair, 0, u"", u""));
  all = false;
  ui.answerMessageBox(2);
  EXPECT_FALSE(engine.handleDestinationFolderOrFileExist(all, pair, 1, u"", u""));
  EXPECT_EQ(Transcript(), (Texts{"MessageBox 4191[" + sandbox.posix("Host/x") + "] type 8",
                                 "MessageBox 4191[" + sandbox.posix("Host/x") + "] type 8",
                                 "MessageBox 4191[" + sandbox.posix("Host/x") + "] type 1"}));
  // A bundle folder holding another bundle is not asked about.
  CString message;
  EXPECT_FALSE(engine.BuildMessageForHandleDestinationFolderOrFileExist(message, C("Host"), true,
                                                                        u"com.x", u"1.0"));
}

// Every mutating file call of an install, failed in turn, leaves the machine
// and the engine as they were.
enum class Scenario { kFresh, kOverFiles, kUpdate, kEnable };

class InstallRollback : public Install, public ::testing::WithParamInterface<Scenario> {
 protected:
  // An enable as the program makes it: the stored package installed again
  // over the listed, disabled copy.
  bool EnableFromStore(CZorbExtension* stored, const CString& storedPackage) {
    CZorbProduct* slot = &host;
    CZorbExtension* replaced = nullptr;
    bool licence = false;
    return engine.InstallExtension(InstallRequest{.products = &slot,
                                                  .path = storedPackage,
                                                  .replaced = &replaced,
                                                  .quiet = true,
                                                  .newInstall = false,
                                                  .resolveUserFolders = false,
                                                  .replaceInstalled = true,
                                                  .showProgress = false,
                                                  .askLicence = &licence,
                                                  .extension = stored}) != nullptr;
  }
};

TEST_P(InstallRollback, EveryFailedCallIsUndone) {
  StandardAnswers();
  ui.alwaysYes(Question::ConfirmInstall);
  ui.always(Question::MessageBox, [](const ScriptedUI::Call& call) {
    ScriptedUI::Answer a;
    // Replace what is there; give up on a busy file.
    a.number = call.args[1] == u"8" || call.args[1] == u"4" ? 6 : 2;
    return a;
  });
  // Made once: the packages lie outside what the probe compares.
  const std::map<std::string, std::string> kFiles = {{"a.htm", "A"}, {"b.js", "B"}};
  const CString older = Package("Tool.yxp", Description("0.9", kTwoFiles), kFiles, "made/older");
  const CString newer = Package("Tool.yxp", Description("1.0", kTwoFiles), kFiles, "made/newer");
  using Kind = Scenario;
  const struct { Kind kind; } s{GetParam()};
  {
    CZorbExtension* stored = nullptr;
    CString storedPackage;
    testsupport::RollbackProbe::Case c;
    c.prepare = [&] {
      Reset();
      if (s.kind == Kind::kOverFiles) sandbox.writeFile("Host/Commands/a.htm", "old a");
      if (s.kind == Kind::kUpdate || s.kind == Kind::kEnable) {
        Attempt first;
        Run(s.kind == Kind::kUpdate ? older : newer, first);
        ASSERT_NE(first.result, nullptr);
        stored = first.result;
        stored->SetEnabled(false);
        storedPackage = C("work/store/Tool.yxp");
      }
      if (s.kind == Kind::kEnable) {
        // As a disable leaves it: the files gone, the store kept.
        std::filesystem::remove(sandbox.posix("Host/Commands/a.htm"));
        std::filesystem::remove(sandbox.posix("Host/Commands/b.js"));
        std::filesystem::remove(sandbox.posix("Host/Configuration/Extensions/Tool.kxi"));
      }
    };
    c.run = [&] {
      if (s.kind != Kind::kEnable) {
        Attempt a;
        Run(newer, a);
        return a.result != nullptr;
      }
      return EnableFromStore(stored, storedPackage);
    };
    c.pendingSteps = [&] { return engine.GetSteps().size(); };
    c.memory = [&] { return WholeLists(); };
    c.roots = {sandbox.posix("Host"), sandbox.posix("work")};
    c.temporaryFolder = sandbox.workFolder();
    c.strayNames = {".plexar-old-"};
    const testsupport::RollbackProbe::Result result = testsupport::RollbackProbe::run(c);
    EXPECT_TRUE(result.ok()) << result.report();
    EXPECT_GT(result.calls, 5);
    // Only file metadata and the clean-up of working folders may fail
    // unseen.
    const std::string temporary = sandbox.posix("tmp");
    for (const auto& survived : result.survived) {
      // A folder's flush after a rename is durability, not data.
      const bool metadata =
          survived.op == "setxattr" || survived.op == "removexattr" || survived.op == "settimes" ||
          (survived.op == "fsync" && std::filesystem::is_directory(survived.path));
      const bool working =
          survived.path.rfind(temporary, 0) == 0 &&
          (survived.op == "rmdir" || survived.op == "unlink" || survived.op == "fsync");
      // The copy layer's own discard of a replaced file's old bytes, tried
      // again at once and when the operation ends: no name stays (strayNames).
      const bool oldBytes =
          survived.op == "unlink" && survived.path.find("/.plexar-old-") != std::string::npos;
      // The write probe of a folder about to be made, removed at the second try.
      const std::string name = std::filesystem::path(survived.path).filename().string();
      const bool probe = survived.op == "unlink" && name.rfind(".plexar-probe", 0) == 0 &&
                         name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
      // The journal's own bookkeeping around the commit: the operation
      // stands either way.
      const bool journal = survived.path.find("/Plexar WB5/Journal/") != std::string::npos;
      EXPECT_TRUE(journal || metadata || working || oldBytes || probe)
          << survived.op << " " << survived.path;
    }
  }
}

// The process ends at each mutating file call of the install in turn; the
// next start (its recovery) leaves the host and the store as before the
// install, or, past the commit, as after it.
TEST_P(InstallRollback, ACrashAtAnyCallIsPutRightByTheNextStart) {
  StandardAnswers();
  ui.alwaysYes(Question::ConfirmInstall);
  ui.always(Question::MessageBox, [](const ScriptedUI::Call& call) {
    ScriptedUI::Answer a;
    a.number = call.args[1] == u"8" || call.args[1] == u"4" ? 6 : 2;
    return a;
  });
  const std::map<std::string, std::string> kFiles = {{"a.htm", "A"}, {"b.js", "B"}};
  const CString older = Package("Tool.yxp", Description("0.9", kTwoFiles), kFiles, "made/older");
  const CString newer = Package("Tool.yxp", Description("1.0", kTwoFiles), kFiles, "made/newer");
  const Scenario kind = GetParam();
  CZorbExtension* stored = nullptr;
  CString storedPackage;
  std::vector<std::string> said;
  // The record's stamps carry the time of the run that wrote it; the rest
  // of it is compared.
  auto unstamped = [&] {
    const std::string record = "work/store/Tool.Lumen 11.kxi_written";
    if (!sandbox.exists(record)) return;
    std::istringstream in(sandbox.readFile(record));
    std::string kept;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("S ", 0) != 0) kept += line + "\n";
    sandbox.writeFile(record, kept);
  };
  testsupport::CrashProbe::Case c;
  c.prepare = [&] {
    Reset();
    if (kind == Scenario::kOverFiles) sandbox.writeFile("Host/Commands/a.htm", "old a");
    if (kind == Scenario::kUpdate || kind == Scenario::kEnable) {
      Attempt first;
      Run(kind == Scenario::kUpdate ? older : newer, first);
      ASSERT_NE(first.result, nullptr);
      stored = first.result;
      stored->SetEnabled(false);
      storedPackage = C("work/store/Tool.yxp");
    }
    if (kind == Scenario::kEnable) {
      std::filesystem::remove(sandbox.posix("Host/Commands/a.htm"));
      std::filesystem::remove(sandbox.posix("Host/Commands/b.js"));
      std::filesystem::remove(sandbox.posix("Host/Configuration/Extensions/Tool.kxi"));
    }
    unstamped();
  };
  c.run = [&] {
    if (kind != Scenario::kEnable) {
      Attempt a;
      Run(newer, a);
      return a.result != nullptr;
    }
    return EnableFromStore(stored, storedPackage);
  };
  // The program's start: the recovery, the sweep of the temporary root,
  // then a fresh engine loads the store (memory).
  c.recover = [&] {
    (void)CZorbOperationJournal::RecoverInterrupted(
        [&said](const std::string& line) { said.push_back(line); });
    (void)CZorbOperationJournal::SweepTemporaryRoot();
    unstamped();
  };
  c.memory = [&] { return FreshLists(); };
  c.roots = {sandbox.posix("Host"), sandbox.posix("work"), CZorbOperationJournal::Folder()};
  c.world = sandbox.root();
  c.temporaryRoot = sandbox.temporaryRoot();
  c.strayNames = {".plexar-old-"};
  const testsupport::CrashProbe::Result result = testsupport::CrashProbe::run(c);
  EXPECT_TRUE(result.ok()) << result.report();
  EXPECT_GT(result.endedBefore, 3) << result.report();
  EXPECT_GT(result.endedAfter, 0) << result.report();
  // Every journal was dealt with, and each undo was told.
  EXPECT_TRUE(std::filesystem::is_empty(CZorbOperationJournal::Folder()));
  ASSERT_FALSE(said.empty());
  const std::string package =
      kind == Scenario::kEnable ? "work/store/Tool.yxp" : "made/newer/Tool.yxp";
  const std::string what = kind == Scenario::kEnable ? "enabling of " : "install of ";
  EXPECT_NE(said.front().find(what + sandbox.posix(package)), std::string::npos) << said.front();
}

std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& param) {
  static const char* const kNames[] = {"Fresh", "OverFiles", "Update", "Enable"};
  return kNames[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Operations, InstallRollback,
                         ::testing::Values(Scenario::kFresh, Scenario::kOverFiles,
                                           Scenario::kUpdate, Scenario::kEnable),
                         ScenarioName);

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// Two extensions, Alpha and Beta, each replace the host's HostTool.htm, and
// are installed, disabled, enabled and removed in every order, each
// operation in a run of its own as a later start of the program: the file
// there is always the one of the extension placed last of those enabled,
// or the host's own, byte for byte and with its mode, once none is; when
// the last goes the host is as it was and the store is empty. A removal
// or disable of the one below leaves the other's file and hands the host's
// copy on to it; the question names the extension whose file is replaced.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "platform/os/FileSystem.h"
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
using testsupport::ScriptedUI;
const auto Narrow = testsupport::NarrowAscii;

constexpr char kPage[] = "Users/ann/Commands/HostTool.htm";
constexpr char kHostBytes[] = "the host's tool\n";
constexpr unsigned kHostMode = 0640;
// The host's own folder for this user, whose folders the program may take.
constexpr char kConfig[] = "Users/ann/Library/Application Support/Vesko/Loomwright 9/Configuration";

std::string Bytes(char who) {
  return who == 'A' ? "Alpha's tool" : who == 'B' ? "Beta's tool, longer" : "Gamma's, the longest";
}
std::string Name(char who) {
  return who == 'A' ? "Alpha" : who == 'B' ? "Beta" : "Gamma";
}

class OneHostFileTwoExtensions : public ::testing::Test {
 protected:
  void SetUp() override {
    scope.emplace(&proxy);
    ui.alwaysYesToMessages(shown);
    ui.alwaysYes(ScriptedUI::Question::Supports);
    ui.alwaysValidates({u"Tool", u"1", u"Ann", u"trusted"});
    ui.alwaysYes(ScriptedUI::Question::ConfirmInstall);
    testsupport::FakeHost host;
    host.name = "Loomwright";
    host.folder = "Applications/Vesko Loomwright WB3";
    host.signature = "LmWt";
    host.version = "9.0.2";
    machine.addHost(host);
    for (char who : {'A', 'B'}) Pack(who);
    Seed();
  }
  void TearDown() override { scope.reset(); }

  CString C(const std::string& relative) const { return CString(machine.colon(relative).c_str()); }

  // The host's page with its mode, a page of its own beside it, an empty
  // store.
  void Seed() {
    for (const char* folder : {"Users/ann/Commands", "work/store"})
      std::filesystem::remove_all(machine.posix(folder));
    machine.makeFolder("work/store");
    machine.makeFolder("Users/Shared/Library/Application Support");
    machine.makeFolder(
        "Users/ann/Library/Application Support/Vesko/Loomwright 9/Configuration/"
        "Extensions");
    machine.writeFile(kPage, kHostBytes);
    ASSERT_EQ(chmod(machine.posix(kPage).c_str(), kHostMode), 0);
    machine.writeFile("Users/ann/Commands/own.htm", "the host's own");
  }

  // Each extension replaces the host's page and adds a page of its own:
  // as two file entries, or as a folder "Commands" whose files go into the
  // host's folder of that name one by one.
  void Pack(char who, bool folderEntry = false) {
    const std::string name = Name(who);
    const std::string files =
        folderEntry ? "\t\t<file source=\"Commands\" destination=\"$hostfolder\" />\n"
                    : "\t\t<file source=\"HostTool.htm\" destination=\"$hostfolder/Commands\" />\n"
                      "\t\t<file source=\"" +
                          name + ".htm\" destination=\"$hostfolder/Commands\" />\n";
    const std::string inside = folderEntry ? "Commands/" : "";
    PackWith(name, files, {{inside + "HostTool.htm", Bytes(who)}, {inside + name + ".htm", name}});
  }

  // Packs pkg/<name>.yxp from a description of the given file entries and
  // the files (path in the package, bytes) they name.
  void PackWith(const std::string& name, const std::string& entries,
                const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string description =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<quillory-extension name=\"" +
        name +
        "\" version=\"1.0.0\" type=\"command\">\n"
        "\t<author name=\"Ann\" />\n"
        "\t<products>\n"
        "\t\t<product name=\"Loomwright\" version=\"9\" primary=\"true\" />\n"
        "\t</products>\n"
        "\t<files>\n" +
        entries +
        "\t</files>\n"
        "</quillory-extension>\n";
    std::filesystem::remove_all(machine.posix("build"));
    machine.writeFile("build/" + name + ".kxi", description);
    for (const auto& [path, bytes] : files) machine.writeFile("build/" + path, bytes);
    machine.makeFolder("pkg");
    ASSERT_TRUE(CZorbOS::PackZipFile(C("pkg/" + name + ".yxp"), C("build")));
    std::filesystem::remove_all(machine.posix("build"));
  }

  // One run of the program: the host as start-up finds it, and the engine.
  struct Run {
    explicit Run(OneHostFileTwoExtensions& test) : engine(&test.ui) {
      product.Initialize();
      product.m_pxStorePath = test.C("work/store");
      product.m_privateTokens.SetAt(u"supportedinsuite", u"WB5");
      EngineAccess::systemTokens(engine).SetAt(u"hostfolder", test.C("Users/ann") + u":");
      EngineAccess::systemTokens(engine).SetAt(u"hostconfig", test.C(kConfig) + u":");
      EngineAccess::products(engine).push_back(&product);
      EXPECT_EQ(engine.Load(), 0);
    }
    ~Run() {
      engine.ClearLists();
      EngineAccess::products(engine).clear();
    }
    CZorbExtension* Listed(char who) {
      CZorbTypedList<CZorbExtension*> list;
      engine.GetExtensions(&product, &list);
      for (CZorbExtension* listed : list) {
        CString name;
        listed->GetName(name);
        if (Narrow(name) == Name(who)) return listed;
      }
      return nullptr;
    }
    // Each listed extension and whether it is on, one a line.
    std::string States() {
      CZorbTypedList<CZorbExtension*> list;
      engine.GetExtensions(&product, &list);
      std::string out;
      for (const CZorbExtension* e : list)
        out += Narrow(e->m_name) + (e->Enabled() ? " on\n" : " off\n");
      return out;
    }
    CZorbLoomwright9 product;
    CZorbPlexar engine;
  };

  // One operation ("i", "d", "e", "r" for install, disable, enable and
  // removal) of one extension in the given run; true when it succeeded.
  bool Operate(Run& run, char what, char who) {
    if (what == 'i') {
      CZorbProduct* slot = &run.product;
      return run.engine.InstallExtension(InstallRequest{.products = &slot,
                                                        .path = C("pkg/" + Name(who) + ".yxp"),
                                                        .showProgress = false}) != nullptr;
    }
    CZorbExtension* listed = run.Listed(who);
    if (listed == nullptr) return false;
    if (what == 'd') return run.engine.DisableExtension(&run.product, listed) == 0;
    if (what == 'e')
      return run.engine.EnableExtension(&run.product, listed) == OperationResult::kDone;
    int restart = 0;
    return run.engine.UninstallExtension(&run.product, listed,
                                         UninstallRequest{.restartNeeded = &restart}) == 0;
  }
  // In a run of its own, as a later start.
  bool Operate(char what, char who) {
    Run run(*this);
    return Operate(run, what, who);
  }

  // A rollback probe over runs of the program from the machine as it
  // stands now, saved aside and laid back before each try; run holds the
  // try's run. The caller says what a try does and which calls may fail.
  testsupport::RollbackProbe::Case ProbeFromHere(std::unique_ptr<Run>& run) {
    const std::string saved = SavedMachine();
    std::filesystem::remove_all(saved);
    std::filesystem::create_directories(saved);
    for (const char* part : {"Users", "work"})
      Shell("cp -a '" + machine.posix(part) + "' '" + saved + "/'");
    testsupport::RollbackProbe::Case probe;
    probe.prepare = [this, &run, saved] {
      run.reset();
      for (const char* part : {"Users", "work"}) {
        std::filesystem::remove_all(machine.posix(part));
        Shell("cp -a '" + saved + "/" + part + "' '" + machine.root() + "/'");
      }
      run = std::make_unique<Run>(*this);
    };
    probe.pendingSteps = [&run] { return run ? run->engine.GetSteps().size() : 0u; };
    probe.memory = [&run] { return run->States(); };
    probe.roots = {machine.root()};
    probe.skip = {"tmp", "pkg"};
    probe.temporaryFolder = machine.workFolder();
    probe.strayNames = {".plexar-old-", "PX.backup"};
    return probe;
  }
  std::string SavedMachine() const { return machine.posix("pkg") + "/saved"; }
  static void Shell(const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; }

  // The machine as its people see it: all but the store, the scratch
  // folder and the packages.
  testsupport::TreeSnapshot Host() const {
    return testsupport::TreeSnapshot::take(machine.root(), {"tmp", "work", "pkg"});
  }
  std::string Record(char who) const {
    return "work/store/" + Name(who) + ".Loomwright WB3.kxi_written";
  }
  std::string Kept(char who) const {
    return "work/store/" + Name(who) + ".Loomwright WB3.kxi_replaced";
  }

  testsupport::ScopedStrings strings{
      {4017, 4031, 4032, 4043, 4077, 4078, 4099, 4115, 4139, 4145,
       4146, 4147, 4150, 4174, 4179, 4184, 4201, 4225, 4232, 4263},
      {4016, 4019, 4020, 4021, 4022, 4024, 4027, 4030, 4038, 4040, 4046,
       4047, 4048, 4062, 4072, 4076, 4106, 4188, 4190, 4191, 4197, 4202,
       4203, 4216, 4220, 4224, 4231, 4235, 4239, 4260, 4261, 4264},
      {4026, 4028, 4034, 4173, 4186, 4187, 4244, 4245, 4296}};
  testsupport::FakeMachine machine;
  CZorbXmlPairsProxy proxy;
  std::optional<testsupport::EngineScope> scope;
  ScriptedUI ui;
  std::vector<std::string> shown;
};

// What the page should hold after each step: the extensions enabled, in
// the order they were placed; the last one's file stands there.
struct Model {
  std::string placed;     // enabled, lowest first
  std::string installed;  // enabled or disabled
  void apply(char what, char who) {
    auto drop = [&](std::string& list) {
      list.erase(std::remove(list.begin(), list.end(), who), list.end());
    };
    if (what == 'i') installed += who;
    if (what == 'r') drop(installed);
    if (what == 'i' || what == 'e') placed += who;
    if (what == 'r' || what == 'd') drop(placed);
  }
};

// Each sequence as its steps: the operation and the extension, "iA iB rA".
struct Sequence {
  const char* steps;
  const char* about;
};
const Sequence kSequences[] = {
    {"iA iB rA rB", "removed in the order installed"},
    {"iA iB rB rA", "removed in the reverse order"},
    {"iA iB dA rB eA rA", "the lower disabled, the upper removed, the lower enabled again"},
    {"iA iB dB rA eB rB", "the upper disabled, the lower removed, the upper enabled again"},
    {"iA iB dA eA rB rA", "the lower disabled and enabled: it goes on top"},
    {"iA iB dB eB rA rB", "the upper disabled and enabled"},
    {"iA iB dA rA rB", "the lower removed after a disable"},
    {"iA iB dB rB rA", "the upper removed after a disable"},
    {"iA dA iB eA rB rA", "installed while the other was disabled, which then goes on top"},
    {"iA dA iB rA rB", "the disabled one removed under one installed since"},
    {"iA iB rA iA rB rA", "installed again after its removal, over the other"},
    {"iA iB rB dA eA rA", "the lower's file, given back, is still its own untouched file"},
};

std::vector<std::pair<char, char>> StepsOf(const char* text) {
  std::vector<std::pair<char, char>> steps;
  std::istringstream in(text);
  for (std::string step; in >> step;) steps.emplace_back(step[0], step[1]);
  return steps;
}

TEST_F(OneHostFileTwoExtensions, EachOrderOfOperationsLeavesTheRightFileAndGivesTheHostBack) {
  for (const bool folderEntry : {false, true})
    for (const Sequence& sequence : kSequences) {
      SCOPED_TRACE(std::string(sequence.steps) + ": " + sequence.about +
                   (folderEntry ? ", from a folder of the package" : ""));
      for (char who : {'A', 'B'}) Pack(who, folderEntry);
      Seed();
      const testsupport::TreeSnapshot before = Host();
      Model model;
      for (const auto& [what, who] : StepsOf(sequence.steps)) {
        SCOPED_TRACE(std::string(1, what) + who);
        const std::string under = model.placed;
        shown.clear();
        ASSERT_TRUE(Operate(what, who))
            << testing::PrintToString(shown) << testsupport::CapturedLog();
        model.apply(what, who);
        if (model.placed.empty()) {
          EXPECT_EQ(machine.readFile(kPage), kHostBytes);
          EXPECT_EQ(testsupport::modeOf(machine.posix(kPage)), kHostMode);
        } else {
          EXPECT_EQ(machine.readFile(kPage), Bytes(model.placed.back()));
        }
        // Its own page stands while it is enabled.
        for (char one : {'A', 'B'})
          EXPECT_EQ(machine.exists("Users/ann/Commands/" + Name(one) + ".htm"),
                    model.placed.find(one) != std::string::npos)
              << one;
        // Placing over another extension's file names that one; over the
        // host's, the plain question (or none, on an enable over what the
        // person agreed to replace before); nothing else is asked or told.
        const bool placing = what == 'i' || what == 'e';
        int named = 0;
        for (const std::string& text : shown) {
          if (text.rfind("4296[", 0) == 0) {
            ++named;
            EXPECT_TRUE(placing) << text;
            ASSERT_FALSE(under.empty()) << text;
            EXPECT_NE(text.find(machine.posix(kPage)), std::string::npos) << text;
            EXPECT_NE(text.find("|" + Name(under.back()) + "]"), std::string::npos) << text;
          } else {
            const bool plain = text.rfind("4062[", 0) == 0 || text.rfind("4040[", 0) == 0 ||
                               text.rfind("4022[", 0) == 0;
            EXPECT_TRUE(plain && placing && under.empty()) << text;
          }
        }
        EXPECT_EQ(named, placing && !under.empty() ? 1 : 0);
      }
      EXPECT_TRUE(testsupport::sameTree(before, Host())) << before.diff(Host());
      EXPECT_EQ(machine.list("work/store"), std::vector<std::string>{});
    }
}

// The removal of the one below, in a later run: the other's file stays,
// and the other now keeps the host's file, bytes and mode, as its own copy
// of what it replaced, no longer naming the one removed; nothing of the
// one removed is left in the store.
TEST_F(OneHostFileTwoExtensions, TheLowerOnesRemovalHandsTheHostsFileOnToTheUpper) {
  ASSERT_TRUE(Operate('i', 'A'));
  ASSERT_TRUE(Operate('i', 'B'));
  const std::string upper = machine.readFile(Record('B'));
  ASSERT_NE(upper.find("\nO "), std::string::npos) << upper;
  EXPECT_NE(upper.find(Name('A') + ".Loomwright WB3.kxi_written"), std::string::npos) << upper;
  ASSERT_TRUE(Operate('r', 'A'));
  EXPECT_EQ(machine.readFile(kPage), Bytes('B'));
  const std::string handed = machine.readFile(Record('B'));
  EXPECT_EQ(handed.find("\nO "), std::string::npos) << handed;
  std::vector<std::string> kept = machine.list(Kept('B'));
  ASSERT_EQ(kept.size(), 1u) << testing::PrintToString(kept);
  EXPECT_NE(handed.find("R " + kept.front() + " "), std::string::npos) << handed;
  EXPECT_EQ(machine.readFile(Kept('B') + "/" + kept.front()), kHostBytes);
  EXPECT_EQ(testsupport::modeOf(machine.posix(Kept('B') + "/" + kept.front())), kHostMode);
  for (const std::string& name : machine.list("work/store"))
    EXPECT_EQ(name.rfind(Name('A'), 0), std::string::npos) << name;
}

// Records written before an extension named the one whose file it
// replaced: the stamps of what each install left tell whose file stands
// there, and the removal in either order still gives the host back.
TEST_F(OneHostFileTwoExtensions, RecordsWithoutLinksAreToldApartByTheirStamps) {
  for (const char* steps : {"rA rB", "rB rA"}) {
    SCOPED_TRACE(steps);
    Seed();
    const testsupport::TreeSnapshot before = Host();
    ASSERT_TRUE(Operate('i', 'A'));
    ASSERT_TRUE(Operate('i', 'B'));
    std::istringstream lines(machine.readFile(Record('B')));
    std::string older;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("O ", 0) != 0) older += line + "\n";
    machine.writeFile(Record('B'), older);
    for (const auto& [what, who] : StepsOf(steps)) {
      ASSERT_TRUE(Operate(what, who)) << testsupport::CapturedLog();
      if (who == 'A' && machine.exists(Record('B'))) {
        EXPECT_EQ(machine.readFile(kPage), Bytes('B'));
      }
    }
    EXPECT_TRUE(testsupport::sameTree(before, Host())) << before.diff(Host());
    EXPECT_EQ(machine.list("work/store"), std::vector<std::string>{});
  }
}

// The disable of the lower one does not take the upper one's file for one
// of its own that was edited: nothing is asked, and the upper one's file
// stays.
TEST_F(OneHostFileTwoExtensions, DisablingTheLowerDoesNotCallTheUppersFileChanged) {
  ASSERT_TRUE(Operate('i', 'A'));
  ASSERT_TRUE(Operate('i', 'B'));
  shown.clear();
  ASSERT_TRUE(Operate('d', 'A'));
  EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
  EXPECT_EQ(machine.readFile(kPage), Bytes('B'));
}

// Each removal, disable and enable over the other's file, made to fail at
// each of its mutating calls on the page, the records and the kept copies
// in turn: everything is as before, the store included.
class OneHostFileProbe : public OneHostFileTwoExtensions,
                         public ::testing::WithParamInterface<const char*> {
 protected:
  // The steps before the probed one, and the probed one, as in kSequences.
  void Split(std::string& earlier, std::pair<char, char>& probed) const {
    const auto steps = StepsOf(GetParam());
    for (size_t i = 0; i + 1 < steps.size(); ++i)
      earlier += std::string(i ? " " : "") + steps[i].first + steps[i].second;
    probed = steps.back();
  }
  void Prepare(const std::string& earlier) {
    Seed();
    for (const auto& [what, who] : StepsOf(earlier.c_str()))
      ASSERT_TRUE(Operate(what, who)) << testsupport::CapturedLog();
  }
  static bool Chosen(const std::string& path) {
    for (const char* part : {".kxi_written", ".kxi_replaced", "HostTool.htm"})
      if (path.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_P(OneHostFileProbe, EachFailedFileCallIsUndone) {
  std::string earlier;
  std::pair<char, char> probed;
  Split(earlier, probed);
  ASSERT_NO_FATAL_FAILURE(Prepare(earlier));
  std::unique_ptr<Run> run;
  testsupport::RollbackProbe::Case probe = ProbeFromHere(run);
  probe.run = [&] { return Operate(*run, probed.first, probed.second); };
  probe.select = &OneHostFileProbe::Chosen;
  probe.ops = platform::kFsOpenWrite | platform::kFsRename | platform::kFsUnlink |
              platform::kFsMkdir | platform::kFsRmdir | platform::kFsChmod;
  const testsupport::RollbackProbe::Result result = testsupport::RollbackProbe::run(probe);
  EXPECT_TRUE(result.ok()) << result.report();
  EXPECT_GT(result.calls, 3);
  const std::string working = machine.posix("tmp");
  // The saved copies lie beside the operation's journal.
  const std::string saved = CZorbOperationJournal::Folder() + "/";
  for (const auto& survived : result.survived) {
    const bool metadata = survived.op == "chmod";
    const bool copies = survived.path.rfind(saved, 0) == 0 &&
                        survived.path.find('/', saved.size()) != std::string::npos;
    const bool cleanUp =
        ((survived.path.rfind(working, 0) == 0 || copies) &&
         (survived.op == "rmdir" || survived.op == "unlink")) ||
        (survived.op == "unlink" && survived.path.find("/.plexar-old-") != std::string::npos);
    EXPECT_TRUE(metadata || cleanUp) << survived.op << " " << survived.path;
  }
  run.reset();
  std::filesystem::remove_all(SavedMachine());
}

// The operations that hand a copy on, take one back or place one
// extension's file over the other's.
const char* const kProbed[] = {"iA iB rA", "iA iB dA",    "iA iB rB",
                               "iA iB dB", "iA iB dA eA", "iA iB"};

std::string ProbeName(const ::testing::TestParamInfo<const char*>& param) {
  std::string name;
  for (const char c : std::string(param.param))
    if (c != ' ') name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Operations, OneHostFileProbe, ::testing::ValuesIn(kProbed), ProbeName);

// The same operations end at each of their mutating calls: the next start
// leaves the host's files, the store and what a fresh run lists as before
// the operation or, past its commit, as after it; at no point is the
// host's own page gone from both the host and every kept copy.
class OneHostFileCrash : public OneHostFileProbe {};

TEST_P(OneHostFileCrash, ACrashAtAnyCallIsPutRightByTheNextStartAndTheHostsFileIsNeverLost) {
  std::string earlier;
  std::pair<char, char> probed;
  Split(earlier, probed);
  std::unique_ptr<Run> run;
  std::vector<std::string> said;
  // The records carry the times of the runs that wrote them.
  auto unstamped = [this] {
    for (char who : {'A', 'B'}) {
      if (!machine.exists(Record(who))) continue;
      std::istringstream in(machine.readFile(Record(who)));
      std::string kept;
      for (std::string line; std::getline(in, line);)
        if (line.rfind("S ", 0) != 0) kept += line + "\n";
      machine.writeFile(Record(who), kept);
    }
  };
  // The host's page stands in its place or waits in a kept copy.
  auto hostsPageKept = [this] {
    if (machine.exists(kPage) && machine.readFile(kPage) == kHostBytes) return true;
    for (char who : {'A', 'B'})
      if (machine.exists(Kept(who)))
        for (const std::string& name : machine.list(Kept(who)))
          if (machine.readFile(Kept(who) + "/" + name) == kHostBytes) return true;
    return false;
  };
  testsupport::CrashProbe::Case probe;
  probe.prepare = [&] {
    ASSERT_NO_FATAL_FAILURE(Prepare(earlier));
    unstamped();
    run = std::make_unique<Run>(*this);
  };
  probe.run = [&] { return Operate(*run, probed.first, probed.second); };
  int lost = 0;
  probe.recover = [&] {
    (void)CZorbOperationJournal::RecoverInterrupted(
        [&said](const std::string& line) { said.push_back(line); });
    (void)CZorbOperationJournal::SweepTemporaryRoot();
    unstamped();
    if (!hostsPageKept()) ++lost;
  };
  probe.memory = [&] { return Run(*this).States(); };
  probe.roots = {machine.root()};
  probe.skip = {"tmp", "pkg"};
  probe.world = machine.root();
  probe.worldSkip = {"pkg"};
  probe.temporaryRoot = machine.temporaryRoot();
  probe.strayNames = {".plexar-old-", "PX.backup"};
  const testsupport::CrashProbe::Result result = testsupport::CrashProbe::run(probe);
  EXPECT_TRUE(result.ok()) << result.report();
  EXPECT_GT(result.endedBefore, 3) << result.report();
  EXPECT_GT(result.endedAfter, 0) << result.report();
  EXPECT_EQ(lost, 0);
  EXPECT_FALSE(said.empty());
  run.reset();
}

INSTANTIATE_TEST_SUITE_P(Operations, OneHostFileCrash, ::testing::ValuesIn(kProbed), ProbeName);

// Extensions whose files go into folders none of them found there: the
// last of them to go, in whatever order and through whatever disables,
// takes the folders the first one made, and nothing else.
class FolderTwoExtensionsMade : public OneHostFileTwoExtensions {
 protected:
  const std::string tools = std::string(kConfig) + "/Tools";
  const std::string made = tools + "/Made";

  void SetUp() override {
    OneHostFileTwoExtensions::SetUp();
    for (char who : {'A', 'B', 'C'}) PackPage(who);
    SeedMade({});
  }

  // Each places a page of its own (byte-distinct) in Tools/Made.
  void PackPage(char who) {
    const std::string name = Name(who);
    PackWith(name,
             "\t\t<file source=\"" + name + ".htm\" destination=\"$hostconfig/Tools/Made\" />\n",
             {{name + ".htm", Bytes(who)}});
  }

  // The usual machine, with the given folders of Users/ann there before.
  void SeedMade(const std::vector<std::string>& before) {
    Seed();
    std::filesystem::remove_all(machine.posix(tools));
    for (const std::string& folder : before)
      machine.makeFolder(std::string(kConfig) + "/" + folder);
  }
  std::string Page(char who) const { return made + "/" + Name(who) + ".htm"; }
};

TEST_F(FolderTwoExtensionsMade, TheLastToGoTakesTheFoldersTheFirstMadeInAnyOrder) {
  const Sequence sequences[] = {
      {"iA iB rA rB", "the maker removed first"},
      {"iA iB rB rA", "the maker removed last"},
      {"iA iB dA rB eA rA", "the maker disabled, the other removed, the maker enabled again"},
      {"iA iB dA rA rB", "the maker disabled, then removed"},
      {"iA iB dA eA rB rA", "the maker disabled and enabled while the other stays"},
      {"iA iB dB rA eB rB", "the other disabled while the maker goes"},
      {"iA iB rA iA rB rA", "the maker installed again after its removal"},
      {"iA iB iC rA rB rC", "three, removed in the order installed"},
      {"iA iB iC rB rA rC", "three, the middle one first"},
      {"iA iB iC dA rC eA rB rA", "three, through a disable of the maker"},
      {"iA iB iC rC rA rB", "three, the last installed first"},
  };
  // Neither folder there, the outer one there, or both.
  const std::vector<std::vector<std::string>> befores = {{}, {"Tools"}, {"Tools", "Tools/Made"}};
  for (const auto& before : befores)
    for (const Sequence& sequence : sequences) {
      SCOPED_TRACE(std::string(sequence.steps) + ": " + sequence.about + ", " +
                   std::to_string(before.size()) + " folder(s) there before");
      SeedMade(before);
      const testsupport::TreeSnapshot host = Host();
      Model model;
      for (const auto& [what, who] : StepsOf(sequence.steps)) {
        SCOPED_TRACE(std::string(1, what) + who);
        ASSERT_TRUE(Operate(what, who))
            << testing::PrintToString(shown) << testsupport::CapturedLog();
        model.apply(what, who);
        for (char one : {'A', 'B', 'C'}) {
          const bool placed = model.placed.find(one) != std::string::npos;
          EXPECT_EQ(machine.exists(Page(one)), placed) << one;
          if (placed) {
            EXPECT_EQ(machine.readFile(Page(one)), Bytes(one)) << one;
          }
        }
        // The folder stands while a page is in it, or when it was there.
        EXPECT_EQ(machine.exists(made), !model.placed.empty() || before.size() == 2);
        EXPECT_EQ(machine.exists(tools), !model.placed.empty() || !before.empty());
      }
      EXPECT_TRUE(testsupport::sameTree(host, Host())) << host.diff(Host());
      EXPECT_EQ(machine.list("work/store"), std::vector<std::string>{});
    }
}

// A file of the person's in the folder keeps it, and the folders above,
// whichever goes last; the file is as the person left it.
TEST_F(FolderTwoExtensionsMade, AFolderHoldingThePersonsFileStays) {
  for (const char* steps : {"rA rB", "rB rA", "dA rB rA"}) {
    SCOPED_TRACE(steps);
    SeedMade({});
    ASSERT_TRUE(Operate('i', 'A'));
    ASSERT_TRUE(Operate('i', 'B'));
    const std::string mine = made + "/mine.txt";
    machine.writeFile(mine, "the person's notes");
    ASSERT_EQ(chmod(machine.posix(mine).c_str(), 0600), 0);
    for (const auto& [what, who] : StepsOf(steps)) ASSERT_TRUE(Operate(what, who));
    EXPECT_EQ(machine.list(made), std::vector<std::string>{"mine.txt"});
    EXPECT_EQ(machine.readFile(mine), "the person's notes");
    EXPECT_EQ(testsupport::modeOf(machine.posix(mine)), 0600u);
    EXPECT_EQ(machine.list("work/store"), std::vector<std::string>{});
  }
}

// The removal or disable of the maker while the other's page is there,
// made to fail at each of its mutating calls on the records and the
// folders: the other's record is as before too, and the maker's removal
// after still leaves the folders to the other.
class FolderTwoExtensionsMadeProbe : public FolderTwoExtensionsMade,
                                     public ::testing::WithParamInterface<char> {};

TEST_P(FolderTwoExtensionsMadeProbe, AFailedCallUndoesTheHandOverToo) {
  const char what = GetParam();
  ASSERT_TRUE(Operate('i', 'A'));
  ASSERT_TRUE(Operate('i', 'B'));
  std::unique_ptr<Run> run;
  testsupport::RollbackProbe::Case probe = ProbeFromHere(run);
  const std::string otherBefore = machine.readFile(Record('B'));
  probe.run = [&] { return Operate(*run, what, 'A'); };
  probe.select = [](const std::string& path) {
    return path.find(".kxi_written") != std::string::npos ||
           path.find("/Tools") != std::string::npos;
  };
  probe.ops = platform::kFsOpenWrite | platform::kFsRename | platform::kFsUnlink |
              platform::kFsMkdir | platform::kFsRmdir | platform::kFsChmod;
  const testsupport::RollbackProbe::Result result = testsupport::RollbackProbe::run(probe);
  EXPECT_TRUE(result.ok()) << result.report();
  EXPECT_GT(result.calls, 2);
  for (const auto& survived : result.survived) EXPECT_EQ(survived.op, "chmod") << survived.path;
  // Done whole, it hands the folders on.
  probe.prepare();
  ASSERT_TRUE(probe.run()) << testsupport::CapturedLog();
  run.reset();
  const std::string handed = machine.readFile(Record('B'));
  EXPECT_NE(handed, otherBefore);
  EXPECT_NE(handed.find("\nD "), std::string::npos) << handed;
  if (what == 'd') {
    ASSERT_TRUE(Operate('r', 'A'));
  }
  ASSERT_TRUE(Operate('r', 'B')) << testsupport::CapturedLog();
  EXPECT_FALSE(machine.exists(tools));
  std::filesystem::remove_all(SavedMachine());
}

INSTANTIATE_TEST_SUITE_P(RemovalAndDisable, FolderTwoExtensionsMadeProbe,
                         ::testing::Values('r', 'd'), [](const auto& param) {
                           return std::string(param.param == 'r' ? "Removal" : "Disable");
                         });

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// The package, convert, import, migrate and load commands as the movie
// calls them: their arguments, their answers and what they leave on disk.

#include <gtest/gtest.h>

#include <filesystem>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CCommandFactory.h"
#include "app/PlexarEngine.h"
#include "app/tests/MovieTestSupport.h"
#include "foundation/Logger.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Texts = std::vector<std::string>;
using testsupport::ScriptedUI;

// SetUp writes this description as src/Tool.kxi. It describes one command extension for a single
// product, installs a.htm, and carries a configuration-changes block, which the convert test
// expects to be missing from the copy.
constexpr char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\">\n"
    "  <products><product name=\"Lumen\" primary=\"true\" /></products>\n"
    "  <files><file source=\"a.htm\" destination=\"$userhomefolder/Tool\" /></files>\n"
    "  <configuration-changes><menu-insert insertAfter=\"x\"><menuitem name=\"T\" id=\"t\" />"
    "</menu-insert></configuration-changes>\n"
    "</quillory-extension>\n";

// Each test gets a sandbox holding src/Tool.kxi, src/a.htm and an empty out folder. It also gets
// an engine set as the front controller's manager with a scripted UI, and a log written to a
// string. The helpers build a command from its call name, give it arguments led by the request id
// "-7", run it, and return what it sent to the movie through the recording sink.
class PackagingCommands : public movietest::MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    // gAppPath is global, so its old value is kept here and put back in TearDown. Meanwhile it
    // points at the built bundle's Resources folder.
    m_savedAppPath = gAppPath;
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    // The log is written to a string so tests can search it through CapturedLog().
    Logger::resetForTest(testsupport::LogToString);
    CTAMBFrontController::m_manager = &m_engine;
    m_engine.SetUI(&m_ui);
    // Every message box gets an empty answer, so no run waits for a person. The calls are still
    // recorded, and the package-type test counts them.
    m_ui.always(ScriptedUI::Question::MessageBox,
                [](const ScriptedUI::Call&) { return ScriptedUI::Answer{}; });
    m_sandbox.writeFile("src/Tool.kxi", kDescription);
    m_sandbox.writeFile("src/a.htm", "<p>a</p>");
    m_sandbox.makeFolder("out");
  }
  void TearDown() override {
    // The engine is detached from the scripted UI and the logger is shut down and reset before the
    // base fixture tears down. The captured stream is cleared so nothing carries over to the next
    // test.
    m_engine.SetUI(nullptr);
    Logger::finalize();
    Logger::resetForTest(nullptr);
    testsupport::CapturedLogStream() = nullptr;
    gAppPath = m_savedAppPath;
    MovieTest::TearDown();
  }

  // The command made for the call with [id, args...]; null when its
  // parseArguments refused them.
  std::unique_ptr<CBrioCommand> parsed(const char* call, const Texts& args) {
    std::unique_ptr<CBrioCommand> command = CCommandFactory::getInstance()->getCommand(call);
    EXPECT_TRUE(command) << call;
    if (!command) return nullptr;
    // The request id leads the argument list as the movie sends it, so a call given {a, b} parses
    // [-7, a, b].
    Texts all{"-7"};
    all.insert(all.end(), args.begin(), args.end());
    command->setRequestId("-7");
    command->setArguments(makeArguments(all));
    if (!command->parseArguments()) return nullptr;
    return command;
  }
  // Runs it; every call it sent to the movie, its arguments after the name.
  std::vector<movietest::Sent> run(const char* call, const Texts& args) {
    // The sink is cleared before every run, so a test that runs twice sees only the second run's
    // messages.
    m_sink.clear();
    std::unique_ptr<CBrioCommand> command = parsed(call, args);
    EXPECT_TRUE(command) << call;
    if (command) command->execute();
    return m_sink.sent();
  }
  // The answers of the run ([id, digit]) when it sent only answers.
  Texts reply(const char* call, const Texts& args) {
    const auto sent = run(call, args);
    // Exactly one brioCallBack is required. A run that also sent a question sends two messages,
    // and then the result is empty.
    EXPECT_EQ(sent.size(), 1u);
    if (sent.size() != 1) return {};
    EXPECT_EQ(sent[0].name, "brioCallBack");
    return sent[0].args;
  }
  std::string posix(const std::string& relative) const { return m_sandbox.posix(relative); }

  testsupport::SandboxMachine m_sandbox;
  // These strings are scoped to the fixture. The expected texts below show such a message as its
  // number, with its arguments in brackets separated by a bar.
  testsupport::ScopedStrings m_strings{{4039, 4042}, {4204, 4024}};
  ScriptedUI m_ui;
  movietest::RecordingSink m_sink;
  PlexarEngine m_engine;
  std::string m_savedAppPath;
};

TEST_F(PackagingCommands, ThePackageTypeWordIsTakenInAnyCaseAndNothingElse) {
  struct Case {
    const char* word;
    const char* answer;
    bool made;
  };
  // The counter gives each case its own package name, so no case sees an earlier case's output.
  int index = 0;
  for (const Case& c : {Case{"YXP", "0", true}, Case{"Kxp", "0", true}, Case{"kxp", "0", true},
                        Case{"zip", "1", false}, Case{"", "1", false}}) {
    SCOPED_TRACE(c.word);
    // Names differ by more than case: the volume finds names ignoring it.
    const std::string out = "out/Tool-" + std::to_string(++index) + ".pkg";
    EXPECT_EQ(reply("externalPackageExtension", {posix("src/Tool.kxi"), posix(out), c.word}),
              (Texts{"-7", c.answer}));
    EXPECT_EQ(m_sandbox.exists(out), c.made);
  }
  // The engine ran only for the words it knows: three packages made.
  int made = 0;
  // Each package made shows one message box whose first argument is 4042. Three of the five words
  // were accepted.
  for (const ScriptedUI::Call& call : m_ui.calls())
    made += call.name == "MessageBox" && call.args[0] == u"4042";
  EXPECT_EQ(made, 3);
  // The refused word is logged as given; the expected text has two spaces after the comma.
  EXPECT_NE(testsupport::CapturedLog().find("package extension,  unknown package type: zip"),
            std::string::npos);
}

TEST_F(PackagingCommands, AnInvalidPathIsToldAndAnsweredWithOne) {
  // The movie answers the question; the command's own answer is not one.
  m_sink.setResponder([](const movietest::Sent& sent) -> std::optional<Texts> {
    // Only a message whose second argument is "8" (the command's question) gets "1" back from the
    // movie; any other message gets no answer.
    if (sent.args.size() > 1 && sent.args[1] == "8") return Texts{"1"};
    return std::nullopt;
  });
  const auto sent =
      run("externalPackageExtension", {"relative/Tool.kxi", posix("out/T.kxp"), "kxp"});
  ASSERT_EQ(sent.size(), 2u);
  // A relative source is refused. The question names the path as it was typed, and then the
  // command answers "1".
  EXPECT_EQ(sent[0].args, (Texts{"-7", "8", "0", "4204[relative/Tool.kxi]"}));
  EXPECT_EQ(sent[1].args, (Texts{"-7", "1"}));
  // A destination that is not a full path is refused in the same way.
  const auto second = run("externalPackageExtension", {posix("src/Tool.kxi"), "nowhere", "kxp"});
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].args, (Texts{"-7", "8", "0", "4204[nowhere]"}));
  EXPECT_EQ(second[1].args, (Texts{"-7", "1"}));
  // A failing engine answers "1" without a question of the command's own.
  m_sandbox.writeFile("src/Tool.kxi", "<quillory-extension/>");
  EXPECT_EQ(reply("externalPackageExtension", {posix("src/Tool.kxi"), posix("out/T.kxp"), "kxp"}),
            (Texts{"-7", "1"}));
}

TEST_F(PackagingCommands, ShortCallsAreDroppedWithoutAnAnswer) {
  struct Case {
    const char* call;
    Texts args;
  };
  for (const Case& c : {Case{"externalPackageExtension", {posix("src/Tool.kxi"), posix("out/T")}},
                        Case{"externalConvertKxiFileToKxiBrioFile", {posix("src/Tool.kxi")}},
                        Case{"externalImportProduct", {}}}) {
    SCOPED_TRACE(c.call);
    // Package needs three arguments, convert two and import one. With fewer, parseArguments
    // refuses, so nothing runs and nothing is answered.
    EXPECT_EQ(parsed(c.call, c.args), nullptr);
  }
  EXPECT_NE(testsupport::CapturedLog().find("Wrong argument number."), std::string::npos);
}

TEST_F(PackagingCommands, ConvertWritesTheCopyWithoutChangesIntoTheFolder) {
  // The copy is written as out/Tool.kxi_brio. It keeps the extension's name and loses the
  // configuration-changes block, and the source is left as it was.
  EXPECT_EQ(reply("externalConvertKxiFileToKxiBrioFile", {posix("src/Tool.kxi"), posix("out")}),
            (Texts{"-7", "0"}));
  const std::string copy = m_sandbox.readFile("out/Tool.kxi_brio");
  EXPECT_NE(copy.find("name=\"Tool\""), std::string::npos) << copy;
  EXPECT_EQ(copy.find("configuration-changes"), std::string::npos) << copy;
  EXPECT_EQ(m_sandbox.readFile("src/Tool.kxi"), kDescription);

  struct Case {
    const char* name;
    Texts args;
  };
  // A missing description or a path that is not absolute gets a plain "1" with no reason.
  for (const Case& c : {Case{"no description", {posix("src/None.kxi"), posix("out")}},
                        Case{"source not a path", {"src/Tool.kxi", posix("out")}},
                        Case{"folder not a path", {posix("src/Tool.kxi"), "out"}}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reply("externalConvertKxiFileToKxiBrioFile", c.args), (Texts{"-7", "1"}));
  }
  // The copy cannot be written: the answer says why, naming the copy or
  // its folder as the person types it.
  const testsupport::ScopedStrings strings({}, {4240}, {4242});
  const struct {
    const char* folder;
    int error;
    std::string why;
  } refused[] = {
      {"full", ENOSPC, "4240[" + posix("full/Tool.kxi_brio") + "]"},
      {"locked", EROFS, "4242[" + posix("locked") + "|Read-only file system]"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.folder);
    m_sandbox.makeFolder(c.folder);
    {
      // The faulty file system is in force only inside these braces. It fails writes, opens for
      // writing and renames under the folder with the given errno.
      platform::FaultInjectingFileSystem fs;
      platform::FileSystemOverride use(fs);
      fs.failPath(std::string(c.folder) + "/", c.error,
                  platform::kFsWrite | platform::kFsOpenWrite | platform::kFsRename);
      EXPECT_EQ(
          reply("externalConvertKxiFileToKxiBrioFile", {posix("src/Tool.kxi"), posix(c.folder)}),
          (Texts{"-7", "1", c.why}));
    }
    // After a refused write, no copy is left behind in the folder.
    EXPECT_FALSE(m_sandbox.exists(std::string(c.folder) + "/Tool.kxi_brio"));
  }
}

// The description is read through its folder held open: a description that
// is a link, to somebody else's file or exchanged for one as it is read, is
// refused and named, and nothing of what it leads to is written.
TEST_F(PackagingCommands, ConvertRefusesADescriptionThatIsALinkWheneverItBecomesOne) {
  const testsupport::ScopedStrings strings({}, {4492});
  m_sandbox.writeFile("private/Tool.kxi", kDescription);
  const std::string description = posix("src/Tool.kxi");
  for (const bool atTheRead : {false, true}) {
    SCOPED_TRACE(atTheRead ? "exchanged as it is read" : "a link before");
    // The description is written again on each pass, because the end of the previous pass removed
    // the link.
    m_sandbox.writeFile("src/Tool.kxi", kDescription);
    bool exchanged = false;
    {
      platform::FaultInjectingFileSystem fs;
      platform::FileSystemOverride use(fs);
      platform::FaultInjectingFileSystem::Rule rule;
      rule.ops = platform::kFsOpenRead;
      // The rule fires on any open for reading whose path contains the description's path,
      // swapping in a link to private/Tool.kxi at that moment.
      rule.pathContains = description;
      rule.before = [&](int) {
        std::filesystem::remove(description);
        std::filesystem::create_symlink(posix("private/Tool.kxi"), description);
        exchanged = true;
      };
      if (atTheRead) {
        fs.addRule(rule);
      } else {
        // For the first pass the swap is made directly, so the description is already a link when
        // the command starts.
        rule.before(1);
      }
      EXPECT_EQ(reply("externalConvertKxiFileToKxiBrioFile", {description, posix("out")}),
                (Texts{"-7", "1", "4492[" + description + "]"}));
    }
    // exchanged proves the swap happened, so the refusal is owed to the link and not to a missing
    // file.
    EXPECT_TRUE(exchanged);
    EXPECT_FALSE(m_sandbox.exists("out/Tool.kxi_brio"));
    std::filesystem::remove(description);
  }
}

TEST_F(PackagingCommands, ImportAnswersWhetherTheHostWasTaken) {
  // A folder without a product configuration, or none at all: refused.
  m_sandbox.makeFolder("Applications/NotAHost");
  // A folder without VornConfig.xml, or no folder at all, gets "2".
  EXPECT_EQ(reply("externalImportProduct", {posix("Applications/NotAHost")}), (Texts{"-7", "2"}));
  EXPECT_EQ(reply("externalImportProduct", {posix("Applications/Missing")}), (Texts{"-7", "2"}));
  // A host's folder is taken; taken again, nothing is done.
  m_sandbox.writeFile("Applications/Host/VornConfig.xml", "<Configuration/>");
  // The support folder is made beforehand, so VornDerive.xml can be written there and read back
  // below.
  m_sandbox.makeFolder(m_sandbox.homeRelative() + "/Library/Application Support/Vesko/Plexar WB5");
  EXPECT_EQ(reply("externalImportProduct", {posix("Applications/Host")}), (Texts{"-7", "0"}));
  // The first import of the host answers "0" and a repeat answers "1". The user's VornDerive.xml
  // then contains the host's path.
  EXPECT_EQ(reply("externalImportProduct", {posix("Applications/Host")}), (Texts{"-7", "1"}));
  EXPECT_NE(m_sandbox
                .readFile(m_sandbox.homeRelative() +
                          "/Library/Application Support/Vesko/Plexar WB5/VornDerive.xml")
                .find(posix("Applications/Host")),
            std::string::npos);
}

TEST_F(PackagingCommands, MigrateAndLoadAnswerZeroOnceTheEngineRan) {
  // Both commands take no arguments. The log line shows that the load ran to its end.
  EXPECT_EQ(reply("externalMigratePreferredExtension", {}), (Texts{"-7", "0"}));
  EXPECT_EQ(reply("externalLoadExtension", {}), (Texts{"-7", "0"}));
  EXPECT_NE(testsupport::CapturedLog().find("Load extension finished"), std::string::npos);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

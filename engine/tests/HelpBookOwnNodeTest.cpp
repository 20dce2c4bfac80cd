// Each operation in a run of its own as a later start of the program, on
// every host line whose help books extensions change: the person renames
// the help book an extension put in and puts one of hers beside it; the
// extension's book goes with each disable and with the removal as she
// changed it, each enable puts it in as she left it, and hers stays. A book
// another enabled extension's insert of the same id overwrote stays while
// that one is enabled, whatever she changed in it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "products/CZorbDevTool.h"
#include "products/CZorbLoomwrightVersions.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/EngineScope.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;
using testsupport::ScriptedUI;
const auto Narrow = testsupport::NarrowAscii;

// A host of a line whose help books extensions change: where it lies,
// its signature and version, how a description names it, and its class.
struct Host {
  const char* about;
  const char* bundle;
  const char* folder;
  const char* signature;
  const char* version;
  const char* product;  // name and version in a description
  const char* productVersion;
  CZorbProduct* (*make)();
};

template <class Product>
CZorbProduct* Make() {
  return new Product();
}

const Host kHosts[] = {
    {"Loomwright 3", "Loomwright", "Applications/Loomwright 3", "LmWt", "3.0.2", "Loomwright", "3",
     &Make<CZorbLoomwright3>},
    {"Loomwright 4", "Loomwright 4", "Applications/Loomwright 4", "LmWt", "4.0.2", "Loomwright",
     "4", &Make<CZorbLoomwright4>},
    {"Loomwright QV", "Loomwright QV", "Applications/Loomwright QV", "LmWt", "6.0.2", "Loomwright",
     "6", &Make<CZorbLoomwright6>},
    {"Loomwright QV 2004", "Loomwright QV 2004", "Applications/Quillory Loomwright QV 2004", "LmWt",
     "7.0.2", "Loomwright", "7", &Make<CZorbLoomwright7>},
    {"Loomwright 8", "Loomwright 8", "Applications/Quillory Loomwright 8", "LmWt", "8.0.2",
     "Loomwright", "8", &Make<CZorbLoomwright8>},
    {"Tessel Builder", "TesselBuilder_1_5", "Applications/Tessel Builder", "TslB", "7.0.2",
     "Tessel Builder", "1", &Make<CZorbTesselBuilder1>},
    {"Tessel Builder 1.5", "TesselBuilder_1_5", "Applications/Tessel Builder", "TslB", "7.0.2",
     "Tessel Builder", "1", &Make<CZorbTesselBuilder1_5>},
};

constexpr char kHostHelp[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<help-books>\r\n"
    "  <book-id id=\"LW_Using\" name=\"Using &amp; more\"/><!-- the host's -->\r\n"
    "  <book-id id=\"LW_Reference\"/>\r\n"
    "</help-books>\r\n";
constexpr unsigned kHostMode = 0640;

class HelpBookOwnNode : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.alwaysYesToMessages(shown);
    ui.alwaysYes(ScriptedUI::Question::Supports);
    ui.alwaysValidates({u"Tool", u"1", u"Ann", u"trusted"});
    ui.alwaysYes(ScriptedUI::Question::ConfirmInstall);
  }
  // A machine of its own that holds the one host, with its help books as it
  // shipped them.
  void Seed(const Host& row) {
    scope.reset();
    machine.reset();
    machine.emplace();
    scope.emplace(&proxy);
    machine->makeFolder("work/store");
    machine->makeFolder("Users/ann/Commands");
    machine->makeFolder("Users/Shared/Library/Application Support");
    host = &row;
    testsupport::FakeHost fake;
    fake.name = row.bundle;
    fake.folder = row.folder;
    fake.signature = row.signature;
    fake.version = row.version;
    machine->addHost(fake);
    help = std::string(row.folder) + "/Help/help.xml";
    machine->writeFile(help, kHostHelp);
    ASSERT_EQ(chmod(machine->posix(help).c_str(), kHostMode), 0);
  }
  void TearDown() override {
    scope.reset();
    machine.reset();
  }

  CString C(const std::string& relative) const { return CString(machine->colon(relative).c_str()); }

  // Packs pkg/<name>.yxp: a page of its own and the given help books.
  void Pack(const std::string& name, const std::string& books) {
    const std::string description =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<quillory-extension name=\"" +
        name +
        "\" version=\"1.0.0\" type=\"command\">\n"
        "\t<author name=\"Ann\" />\n"
        "\t<products>\n"
        "\t\t<product name=\"" +
        host->product + "\" version=\"" + host->productVersion +
        "\" primary=\"true\" />\n"
        "\t</products>\n"
        "\t<files>\n"
        "\t\t<file source=\"" +
        name +
        ".htm\" destination=\"$hostfolder/Commands\" />\n"
        "\t</files>\n"
        "\t<help-changes>\n"
        "\t\t<helpbook-changes>\n"
        "\t\t\t<helpbook-insert>\n" +
        books +
        "\t\t\t</helpbook-insert>\n"
        "\t\t</helpbook-changes>\n"
        "\t</help-changes>\n"
        "</quillory-extension>\n";
    std::filesystem::remove_all(machine->posix("build"));
    machine->writeFile("build/" + name + ".kxi", description);
    machine->writeFile("build/" + name + ".htm", name);
    machine->makeFolder("pkg");
    ASSERT_TRUE(CZorbOS::PackZipFile(C("pkg/" + name + ".yxp"), C("build")));
    std::filesystem::remove_all(machine->posix("build"));
  }

  // One run of the program: the host as start-up finds it, and the engine.
  struct Run {
    explicit Run(HelpBookOwnNode& test)
        : owned(test.host->make()), product(*owned), engine(&test.ui) {
      product.Initialize();
      product.m_pxStorePath = test.C("work/store");
      // Supported by this program, so that its extensions are listed.
      product.m_privateTokens.SetAt(u"supportedinsuite", u"WB5");
      EngineAccess::systemTokens(engine).SetAt(u"hostfolder", test.C("Users/ann") + u":");
      EngineAccess::products(engine).push_back(&product);
      EXPECT_EQ(engine.Load(), 0);
    }
    ~Run() {
      engine.ClearLists();
      EngineAccess::products(engine).clear();
    }
    CZorbExtension* Listed(const std::string& name) {
      CZorbTypedList<CZorbExtension*> list;
      engine.GetExtensions(&product, &list);
      for (CZorbExtension* listed : list)
        if (Narrow(listed->m_name) == name) return listed;
      return nullptr;
    }
    std::unique_ptr<CZorbProduct> owned;
    CZorbProduct& product;
    CZorbPlexar engine;
  };

  // One operation ("install", "disable", "enable", "remove") of the named
  // extension in a run of its own; its failure says what was shown.
  void Operate(const std::string& what, const std::string& name) {
    shown.clear();
    Run run(*this);
    bool done = false;
    if (what == "install") {
      CZorbProduct* slot = &run.product;
      done = run.engine.InstallExtension(InstallRequest{
                 .products = &slot, .path = C("pkg/" + name + ".yxp"), .showProgress = false}) !=
             nullptr;
    } else if (CZorbExtension* listed = run.Listed(name); listed == nullptr) {
      done = false;
    } else if (what == "disable") {
      done = run.engine.DisableExtension(&run.product, listed) == 0;
    } else if (what == "enable") {
      done = run.engine.EnableExtension(&run.product, listed) == OperationResult::kDone;
    } else {
      int restart = 0;
      done = run.engine.UninstallExtension(&run.product, listed,
                                           UninstallRequest{.restartNeeded = &restart}) == 0;
    }
    ASSERT_TRUE(done) << what << " " << name << testing::PrintToString(shown)
                      << testsupport::CapturedLog();
  }

  std::string Help() const { return machine->readFile(help); }

  testsupport::ScopedStrings strings{
      {4017, 4031, 4032, 4043, 4077, 4078, 4099, 4115, 4139, 4145,
       4146, 4147, 4150, 4174, 4179, 4184, 4201, 4225, 4232, 4263},
      {4016, 4019, 4020, 4021, 4022, 4024, 4027, 4030, 4038, 4040, 4046,
       4047, 4048, 4062, 4072, 4076, 4106, 4188, 4190, 4191, 4197, 4202,
       4203, 4216, 4220, 4224, 4231, 4235, 4239, 4260, 4261, 4264},
      {4026, 4028, 4034, 4173, 4186, 4187, 4244, 4245, 4296}};
  std::optional<testsupport::FakeMachine> machine;
  CZorbXmlPairsProxy proxy;
  std::optional<testsupport::EngineScope> scope;
  ScriptedUI ui;
  std::vector<std::string> shown;
  const Host* host = nullptr;
  std::string help;
};

// Replaces the first from in text by to.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << "\n" << text;
  text.replace(at, from.size(), to);
}

TEST_F(HelpBookOwnNode, ItsOwnBookGoesAsThePersonRenamedItAndComesBackSo) {
  for (const Host& row : kHosts) {
    SCOPED_TRACE(row.about);
    ASSERT_NO_FATAL_FAILURE(Seed(row));
    Pack("Mix", "\t\t\t\t<book-id id=\"Mix_Book\" name=\"Mix Book\" />\n");
    ASSERT_NO_FATAL_FAILURE(Operate("install", "Mix"));
    std::string changed = Help();
    ASSERT_NE(changed.find("Mix_Book"), std::string::npos) << changed;
    ASSERT_NO_FATAL_FAILURE(Replace(changed, "name=\"Mix Book\"", "name=\"Ann renamed Mix Book\""));
    const std::string hers = "<book-id id=\"Ann_Book\" name=\"Ann's\"/>";
    changed.insert(changed.find("/>", changed.find("id=\"Mix_Book\"")) + 2, hers);
    machine->writeFile(help, changed);

    ASSERT_NO_FATAL_FAILURE(Operate("disable", "Mix"));
    const std::string without = Help();
    EXPECT_EQ(without.find("Mix_Book"), std::string::npos) << without;
    EXPECT_NE(without.find(hers), std::string::npos) << without;
    ASSERT_NO_FATAL_FAILURE(Operate("enable", "Mix"));
    EXPECT_EQ(Help(), changed);
    ASSERT_NO_FATAL_FAILURE(Operate("disable", "Mix"));
    EXPECT_EQ(Help(), without);
    ASSERT_NO_FATAL_FAILURE(Operate("enable", "Mix"));
    EXPECT_EQ(Help(), changed);
    ASSERT_NO_FATAL_FAILURE(Operate("remove", "Mix"));
    EXPECT_EQ(Help(), without);

    // Without hers, and the line she put it on where it held the
    // extension's, the file is the host's, with its mode.
    std::string left = Help();
    const size_t at = left.find(hers);
    ASSERT_NE(at, std::string::npos) << left;
    left.erase(at, hers.size());
    const size_t start = left.rfind('\n', at - 1) + 1;
    const size_t stop = left.find('\n', at);
    if (stop != std::string::npos && left.find_first_not_of(" \t\r", start) >= stop)
      left.erase(start, stop + 1 - start);
    EXPECT_EQ(left, kHostHelp);
    EXPECT_EQ(testsupport::modeOf(machine->posix(help)), kHostMode);
  }
}

TEST_F(HelpBookOwnNode, ABookAnotherEnabledExtensionOverwroteStaysAsThePersonChangedIt) {
  for (const Host& row : kHosts) {
    SCOPED_TRACE(row.about);
    ASSERT_NO_FATAL_FAILURE(Seed(row));
    Pack("First", "\t\t\t\t<book-id id=\"Both_Book\" name=\"First's\" />\n");
    Pack("Second", "\t\t\t\t<book-id id=\"Both_Book\" name=\"Second's\" />\n");
    ASSERT_NO_FATAL_FAILURE(Operate("install", "First"));
    ASSERT_NO_FATAL_FAILURE(Operate("install", "Second"));
    std::string changed = Help();
    ASSERT_NO_FATAL_FAILURE(Replace(changed, "name=\"Second's\"", "name=\"Ann's\""));
    machine->writeFile(help, changed);

    // Second stands on the book: First's disable leaves it. Enabled again,
    // First's goes on top, keeping hers for its removal to give back.
    ASSERT_NO_FATAL_FAILURE(Operate("disable", "First"));
    EXPECT_EQ(Help(), changed);
    ASSERT_NO_FATAL_FAILURE(Operate("enable", "First"));
    std::string onTop = changed;
    ASSERT_NO_FATAL_FAILURE(Replace(onTop, "name=\"Ann's\"", "name=\"First's\""));
    EXPECT_EQ(Help(), onTop);
    ASSERT_NO_FATAL_FAILURE(Operate("remove", "First"));
    EXPECT_EQ(Help(), changed);
    ASSERT_NO_FATAL_FAILURE(Operate("remove", "Second"));
    EXPECT_EQ(Help(), kHostHelp);
    EXPECT_EQ(testsupport::modeOf(machine->posix(help)), kHostMode);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

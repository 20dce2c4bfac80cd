// The animation host's tool panel: the file the program edits for it is
// never an extension's destination, and a read-only one changes only with
// the person's leave, in every run that changes it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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
#include "products/CZorbLumen.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using testsupport::FakeHost;
using testsupport::FakeMachine;
using testsupport::ScriptedUI;

// A page for the host's folder, and a tool for its panel; or, with
// panelFile, the host's own tool-panel file as the extension's file.
std::string Description(bool panelFile) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<quillory-extension name=\"Brushes\" version=\"1.0.0\" type=\"command\">\n"
             "\t<author name=\"Ann\" />\n"
             "\t<products>\n"
             "\t\t<product name=\"Lumen\" version=\"9\" primary=\"true\" />\n"
             "\t</products>\n"
             "\t<files>\n") +
         (panelFile ? "\t\t<file source=\"toolConfig.xml\" destination=\"$lumen/Tools\" />\n"
                    : "\t\t<file source=\"a.htm\" destination=\"$lumen/Commands\" />\n") +
         "\t</files>\n"
         "\t<configuration-changes>\n"
         "\t\t<toolpanel-changes>\n"
         "\t\t\t<toolpanel-item-insert name=\"Brush\" position=\"1\" depth=\"0\" />\n"
         "\t\t</toolpanel-changes>\n"
         "\t</configuration-changes>\n"
         "</quillory-extension>\n";
}

std::string ReadAll(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ToolPanelHost : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedAppPath = gAppPath;
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    Logger::resetForTest(testsupport::LogToString);
    CZorbGetXMLProxy::SetInstance(&proxy);
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbOS::InitMultiUserMembers();
    CZorbProduct::m_backedUpFiles.clear();
    g_isInSuppressMode = false;
    ui.always(ScriptedUI::Question::MessageBox, [this](const ScriptedUI::Call& call) {
      shown.push_back(testsupport::NarrowAscii(CString(call.args[0].c_str())));
      ScriptedUI::Answer a;
      a.number = CZorbPlexarUI::kAnswerYes;
      if (shown.back().rfind("4260[", 0) == 0) {
        ++asked;
        a.number = answer;
      }
      return a;
    });
    ui.alwaysYes(ScriptedUI::Question::Supports);
    ui.alwaysValidates({u"Brushes", u"1", u"Ann", u"trusted"});
    ui.alwaysYes(ScriptedUI::Question::ConfirmInstall);
    FakeHost host;
    host.name = "Vesko Lumen WB3";
    host.folder = "Applications/Vesko Lumen WB3";
    host.signature = "QNQ2";
    host.version = "9.0.1";
    machine.addHost(host);
    machine.makeFolder("work/store");
    // The host's panel, where this version keeps it.
    Run run(*this);
    const CString panel = run.product.ToolpanelFilePath();
    CString posix;
    ASSERT_TRUE(CZorbOS::convertPath(CZorbPath(panel).GetFolder(), posix));
    m_panel = testsupport::NarrowAscii(posix);
    if (m_panel.empty() || m_panel.back() != '/') m_panel += '/';
    m_panel += testsupport::NarrowAscii(CZorbPath(panel).GetFileName());
    std::filesystem::create_directories(std::filesystem::path(m_panel).parent_path());
    std::filesystem::copy_file(PLEXAR_TESTDATA_DIR "/products/toolConfig.xml", m_panel,
                               std::filesystem::copy_options::overwrite_existing);
    // The folders the host has from the start.
    CString extensions;
    run.product.GetExtensionsFolder(extensions);
    ASSERT_TRUE(CZorbOS::convertPath(extensions, posix));
    std::filesystem::create_directories(testsupport::NarrowAscii(posix));
  }
  void TearDown() override {
    g_isInSuppressMode = false;
    CZorbProduct::m_backedUpFiles.clear();
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbGetXMLProxy::SetInstance(nullptr);
    Logger::finalize();
    Logger::resetForTest(nullptr);
    testsupport::CapturedLogStream() = nullptr;
    gAppPath = m_savedAppPath;
  }

  CString C(const std::string& relative) const { return CString(machine.colon(relative).c_str()); }

  // One run of the program with the host as start-up finds it.
  struct Run {
    explicit Run(ToolPanelHost& test) : engine(&test.ui) {
      product.Initialize();
      product.m_pxStorePath = test.C("work/store");
      product.m_privateTokens.SetAt(u"supportedinsuite", u"WB5");
      EngineAccess::products(engine).push_back(&product);
    }
    ~Run() {
      engine.ClearLists();
      EngineAccess::products(engine).clear();
    }
    CZorbLumen9 product;
    CZorbPlexar engine;
  };

  void MakePackage(bool panelFile) {
    std::filesystem::remove_all(machine.posix("build"));
    machine.writeFile("build/Brushes.kxi", Description(panelFile));
    machine.writeFile(panelFile ? "build/toolConfig.xml" : "build/a.htm", "<toolConfig />");
    machine.makeFolder("pkg");
    std::filesystem::remove(machine.posix("pkg/Brushes.yxp"));
    ASSERT_TRUE(CZorbOS::PackZipFile(C("pkg/Brushes.yxp"), C("build")));
    std::filesystem::remove_all(machine.posix("build"));
  }

  bool Install() {
    Run run(*this);
    CZorbProduct* slot = &run.product;
    return run.engine.InstallExtension(InstallRequest{
               .products = &slot, .path = C("pkg/Brushes.yxp"), .showProgress = false}) != nullptr;
  }
  // A removal in a run of its own.
  bool Remove() {
    Run run(*this);
    EXPECT_EQ(run.engine.Load(), 0);
    CZorbTypedList<CZorbExtension*> list;
    run.engine.GetExtensions(&run.product, &list);
    EXPECT_EQ(list.size(), 1u);
    if (list.size() != 1) return false;
    int restart = 0;
    return run.engine.UninstallExtension(&run.product, list.front(),
                                         UninstallRequest{.restartNeeded = &restart}) == 0;
  }

  testsupport::TreeSnapshot Machine() const {
    return testsupport::TreeSnapshot::take(machine.root(), {"tmp", "pkg"});
  }
  bool Refused() const {
    for (const std::string& text : shown)
      if (text.find("4261[") != std::string::npos) return true;
    return false;
  }

  std::string m_savedAppPath;
  testsupport::ScopedStrings strings{
      {4017, 4031, 4032, 4043, 4078, 4099, 4115, 4145, 4146, 4147, 4150, 4174, 4179, 4184, 4201,
       4225, 4232, 4263},
      {4016, 4019, 4020, 4021, 4022, 4024, 4027, 4030, 4038, 4040, 4046,
       4047, 4048, 4062, 4072, 4076, 4106, 4168, 4170, 4188, 4190, 4191,
       4197, 4202, 4203, 4216, 4220, 4224, 4231, 4235, 4260, 4261, 4264}};
  FakeMachine machine;
  CZorbXmlPairsProxy proxy;
  ScriptedUI ui;
  std::vector<std::string> shown;
  int answer = CZorbPlexarUI::kAnswerNo;
  int asked = 0;
  std::string m_panel;
};

// The tool-panel file is the program's to edit: a package that would put
// its own in its place is refused, and nothing changes.
TEST_F(ToolPanelHost, ItsToolPanelFileIsNeverADestination) {
  MakePackage(true);
  const testsupport::TreeSnapshot before = Machine();
  EXPECT_FALSE(Install());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().rfind("4231[", 0), 0u) << shown.back();
  EXPECT_TRUE(testsupport::sameTree(before, Machine()));
}

// A read-only tool-panel file: asked about, refused when the person says
// no or nobody can be asked, changed with leave and left read-only; the
// removal in a later run asks again and gives it back byte for byte.
TEST_F(ToolPanelHost, AReadOnlyToolPanelFileIsAskedAboutAndStaysReadOnly) {
  MakePackage(false);
  ASSERT_EQ(chmod(m_panel.c_str(), 0444), 0);
  const std::string original = ReadAll(m_panel);
  const testsupport::TreeSnapshot before = Machine();

  // No: nothing changes.
  EXPECT_FALSE(Install());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Refused()) << testing::PrintToString(shown);
  EXPECT_TRUE(testsupport::sameTree(before, Machine()));

  // In suppress mode nobody is asked, and nothing changes either.
  shown.clear();
  asked = 0;
  g_isInSuppressMode = true;
  EXPECT_FALSE(Install());
  g_isInSuppressMode = false;
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(Refused()) << testing::PrintToString(shown);
  EXPECT_TRUE(testsupport::sameTree(before, Machine()));

  // Yes: changed once asked, and still read-only.
  shown.clear();
  asked = 0;
  answer = CZorbPlexarUI::kAnswerYes;
  ASSERT_TRUE(Install()) << testsupport::CapturedLog();
  EXPECT_EQ(asked, 1);
  EXPECT_NE(ReadAll(m_panel).find("Brush"), std::string::npos);
  EXPECT_EQ(testsupport::modeOf(m_panel), 0444u);

  // A later removal asks again; refused, it changes nothing.
  const testsupport::TreeSnapshot installed = Machine();
  asked = 0;
  answer = CZorbPlexarUI::kAnswerNo;
  EXPECT_FALSE(Remove());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(testsupport::sameTree(installed, Machine()));
  asked = 0;
  answer = CZorbPlexarUI::kAnswerYes;
  ASSERT_TRUE(Remove()) << testsupport::CapturedLog();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadAll(m_panel), original);
  EXPECT_TRUE(testsupport::sameTree(before, Machine()));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

#pragma once

// The sandbox engine tests run in: an engine with a scripted UI, the
// program's resources where the build lays them out, and the log captured.
// OneHostTest adds one scripted host whose install folder is "Host", with
// its extensions folder and its store in "work", the only host the engine
// knows.

#include <filesystem>
#include <initializer_list>
#include <string>

#include "engine/CZorbPlexar.h"
#include "engine/tests/ScriptedHost.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "transaction/CZorbPlexarUI.h"

namespace enginetest {

// An extension "Tool" for the host "Lumen 11" with a page in the host's
// Commands folder and a script in a folder of its own there.
inline constexpr char kToolDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\">\n"
    "\t<author name=\"Vesko\" />\n"
    "\t<products>\n"
    "\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n"
    "\t</products>\n"
    "\t<files>\n"
    "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />\n"
    "\t\t<file source=\"b.js\" destination=\"$hostfolder/Commands/Tool\" />\n"
    "\t</files>\n"
    "</quillory-extension>\n";

// The messages an install, disable, enable or removal may show, each as its
// id with its arguments, so a test can tell which one came.
class OperationStrings : public testsupport::ScopedStrings {
 public:
  OperationStrings()
      : ScopedStrings(
            {4017, 4031, 4032, 4043, 4077, 4078, 4099, 4115, 4139, 4145, 4146, 4147, 4150, 4174,
             4179, 4184, 4201, 4225, 4232},
            {4016, 4019, 4020, 4021, 4022, 4024, 4027, 4030, 4038, 4040, 4046, 4047, 4048, 4062,
             4072, 4106, 4188, 4190, 4191, 4197, 4202, 4203, 4216, 4220, 4224, 4231, 4235},
            {4026, 4028, 4034, 4173, 4186, 4187}) {}
};

class EngineTest : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    m_savedAppPath = gAppPath;
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    Logger::resetForTest(testsupport::LogToString);
  }
  void TearDown() override {
    engine.ClearLists();
    testsupport::EngineAccess::products(engine).clear();
    Logger::finalize();
    Logger::resetForTest(nullptr);
    testsupport::CapturedLogStream() = nullptr;
    gAppPath = m_savedAppPath;
  }

  CString C(const std::string& relative) const { return CString(sandbox.colon(relative).c_str()); }

  std::string m_savedAppPath;
  testsupport::ScriptedUI ui;
  CZorbPlexar engine{&ui};
};

class OneHostTest : public EngineTest {
 protected:
  // The host as it stands before anything is installed: its own page, its
  // extensions folder, an empty store; the other folders named are made
  // afresh and empty.
  void ResetHost(std::initializer_list<const char*> others = {}) {
    engine.ClearLists();
    testsupport::EngineAccess::products(engine).clear();
    for (const char* folder : {"Host", "work"}) std::filesystem::remove_all(sandbox.posix(folder));
    for (const char* folder : others) {
      std::filesystem::remove_all(sandbox.posix(folder));
      sandbox.makeFolder(folder);
    }
    sandbox.makeFolder("Host/Commands");
    sandbox.makeFolder("Host/Configuration/Extensions");
    sandbox.makeFolder("work/store");
    sandbox.writeFile("Host/Commands/host.htm", "the host's own");
    host.m_installFolder = C("Host") + u":";
    host.m_extensionsFolder = C("Host/Configuration/Extensions").Get();
    host.m_pxStorePath = C("work/store");
    testsupport::EngineAccess::systemTokens(engine).SetAt(u"hostfolder", C("Host") + u":");
    testsupport::EngineAccess::products(engine).push_back(&host);
  }

  // A person who says yes to every box and every install, for a "Tool"
  // whose signature checks out as trusted.
  void AnswerYesToATrustedTool() {
    ui.alwaysNumber(testsupport::ScriptedUI::Question::MessageBox, CZorbPlexarUI::kAnswerYes);
    ui.alwaysSupportsByName();
    ui.alwaysValidates({u"Tool", u"1", u"Vesko", u"trusted"});
    ui.alwaysYes(testsupport::ScriptedUI::Question::ConfirmInstall);
  }

  // The Tool of kToolDescription packed as "pkg/Tool.yxp"; false when the
  // package could not be made.
  bool PackTool() {
    sandbox.makeFolder("build");
    sandbox.writeFile("build/Tool.kxi", kToolDescription);
    sandbox.writeFile("build/a.htm", "A");
    sandbox.writeFile("build/b.js", "B");
    sandbox.makeFolder("pkg");
    const bool packed = CZorbOS::PackZipFile(C("pkg/Tool.yxp"), C("build"));
    std::filesystem::remove_all(sandbox.posix("build"));
    return packed;
  }

  // The first extension the engine lists for the host.
  CZorbExtension* Listed() {
    CZorbTypedList<CZorbExtension*> list;
    engine.GetExtensions(&host, &list);
    return list.empty() ? nullptr : list.front();
  }

  ScriptedHost host{u"Lumen 11"};
};

}  // namespace enginetest

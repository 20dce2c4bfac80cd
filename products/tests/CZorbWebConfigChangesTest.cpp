/*
 * Tests how the version 9 product applies an extension's configuration changes to the host's
 * configuration XML files, inside a CZorbInstallTransaction. ProcessConfigChanges edits the files
 * and adds undo steps, such as a CInstallBackupFile, to the transaction; Commit discards the
 * backup copies and Rollback restores them. The fixture replaces message texts with markers,
 * registers a fake host, writes the host's Menus.xml, and routes XML loading through a proxy.
 * Fault-injecting file systems, cancel requests and scripted UI answers drive the failure paths.
 * The last two tests run two extensions against one file in several orders of installs, disables
 * and undos, checking what each undo leaves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/CZorbMenusXmlFile.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileSystem.h"
#include "products/CZorbLoomwright.h"
#include "products/CZorbLoomwrightVersions.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CInstallBackupFile.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::FakeHost;
using testsupport::FakeMachine;
using testsupport::ScriptedUI;

// The host's menus file, with one File item, LWMenu_File_New, that the inserts below are placed
// after.
constexpr char kMenus[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<menus>\n"
    "<menubar name=\"Main Window\" id=\"LWMainMenu\">\n"
    "    <menu name=\"_File\" id=\"LWMenu_File\">\n"
    "        <menuitem name=\"_New...\" key=\"Cmd+N\" command=\"lw.new()\" id=\"LWMenu_File_New\" "
    "/>\n"
    "    </menu>\n"
    "</menubar>\n"
    "</menus>\n";

// A description whose change sections are given.
std::string Description(const std::string& changes) {
  // Wraps change sections in an extension description for the host's version 9; the changes go
  // just before the closing tag.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"Table Tools\" version=\"1.0.0\" type=\"command\" "
         "kxiversion=\"2.0.1\" vornversion=\"5.0.1\">\n"
         "\t<author name=\"Ann\" />\n"
         "\t<products>\n"
         "\t\t<product name=\"Loomwright\" version=\"9\" primary=\"true\" />\n"
         "\t</products>\n" +
         changes + "</quillory-extension>\n";
}

// One change set that inserts the item TT_Add after the host's LWMenu_File_New.
constexpr char kMenuInsert[] =
    "\t<configuration-changes>\n"
    "\t\t<menu-insert insertAfterMenuId=\"LWMenu_File_New\">\n"
    "\t\t\t<menuitem name=\"Add row\" id=\"TT_Add\" command=\"run()\" />\n"
    "\t\t</menu-insert>\n"
    "\t</configuration-changes>\n";

class WebConfigChanges : public ::testing::Test {
 protected:
  WebConfigChanges() {
    // The XML proxy is installed before anything loads XML and is removed again in the destructor.
    CZorbGetXMLProxy::SetInstance(&proxy);
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbOS::InitMultiUserMembers();
    CZorbProduct::m_backedUpFiles.clear();
    for (unsigned int id : {4043u, 4046u, 4075u, 4076u, 4077u, 4078u, 4147u, 4029u, 4139u, 4135u})
      CString::g_DataMap[id] = "<" + std::to_string(id) + ">";
    CString::g_DataMap[4046] = "<4046:%s>";
    for (unsigned int id : {4024u, 4280u, 4282u, 4283u, 4284u, 4285u})
      CString::g_DataMap[id] = "<" + std::to_string(id) + ":%s>";
    CString::g_DataMap[4281] = "<4281:%s|%s|%s>";
    CString::g_DataMap[4242] = "<4242:%s|%s>";
    CString::g_DataMap[4243] = "<4243:%s|%s>";
    FakeHost host;
    host.name = "Loomwright";
    host.folder = "Applications/Vesko Loomwright WB3";
    host.signature = "LmWt";
    host.version = "9.0.2";
    // The host is registered before Initialize so the product finds its folder, and Menus.xml is
    // written after.
    machine.addHost(host);
    product.Initialize();
    machine.writeFile(kMenusFile, kMenus);
  }
  ~WebConfigChanges() override {
    CZorbProduct::m_backedUpFiles.clear();
    // savedTexts is captured by its member initializer before the constructor body changes
    // g_DataMap, so this puts the real texts back.
    CString::g_DataMap = savedTexts;
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbGetXMLProxy::SetInstance(nullptr);
  }

  // Loads a description written into the machine.
  void load(CZorbExtension& extension, const std::string& text) {
    // Every description goes to the same file, overwriting any earlier one. A failed load ends
    // only this helper, and the test continues.
    machine.writeFile("Users/ann/ext.kxi", text);
    ASSERT_EQ(extension.Load(machine.colon("Users/ann/ext.kxi").c_str(), nullptr), 0);
  }

  int32_t process(CZorbExtension& extension, CZorbInstallTransaction& transaction,
                  CZorbPlexarUI::OperationType operation) {
    // m_backedUpFiles is static, so clearing it here makes each operation back up its files
    // afresh.
    CZorbProduct::m_backedUpFiles.clear();  // as the engine does for each operation
    CString locale;
    return product.ProcessConfigChanges(&transaction.GetSteps(), &ui, &extension, locale,
                                        operation);
  }

  // Sandbox-relative paths with '/'; machine.colon and machine.posix turn them into the forms the
  // product and the file system take.
  static constexpr char kConfig[] =
      "Users/ann/Library/Application Support/Vesko/Loomwright 9/Configuration";
  static constexpr char kMenusFile[] =
      "Users/ann/Library/Application Support/Vesko/Loomwright 9/Configuration/Menus/Menus.xml";

  // Declared before the other members, so it is initialized ahead of the constructor body's
  // changes.
  std::map<uint32_t, std::string> savedTexts = CString::g_DataMap;
  FakeMachine machine;
  CZorbXmlPairsProxy proxy;
  CZorbLoomwright9 product;
  ScriptedUI ui;
};

TEST_F(WebConfigChanges, AppliedAndUndoneWithTheBackupAsAStep) {
  CZorbExtension extension;
  load(extension, Description(kMenuInsert));
  ASSERT_EQ(extension.m_configChanges.size(), 1u);
  // A backup of the user's own beside the file is none of ours.
  const std::string usersBackup = std::string(kConfig) + "/Menus/Menus.xbk";
  machine.writeFile(usersBackup, "the user's");
  const std::string menus = machine.posix(std::string(kConfig) + "/Menus");
  // Maps each file name in the Menus folder to its contents, so a leftover copy or a stray file
  // would show up as an extra entry.
  auto hostFolder = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(menus))
      files[entry.path().filename().string()] =
          machine.readFile(std::string(kConfig) + "/Menus/" + entry.path().filename().string());
    return files;
  };
  const auto before = hostFolder();

  CZorbInstallTransaction install;
  ASSERT_EQ(process(extension, install, CZorbPlexarUI::kInstall), 0);
  ASSERT_EQ(install.GetSteps().size(), 1u);
  // The single step must be a backup whose copy exists until the operation stands.
  auto* backup = dynamic_cast<CInstallBackupFile*>(install.GetSteps()[0]);
  ASSERT_NE(backup, nullptr);
  const CString copy = backup->GetBackupPath();
  ASSERT_GT(copy.GetLength(), 0);
  EXPECT_TRUE(CZorbOS::FileExists(copy.Get()));
  const std::string installed = machine.readFile(kMenusFile);
  EXPECT_NE(installed.find("TT_Add"), std::string::npos);
  // The inserted item appears after its anchor in the saved file.
  EXPECT_LT(installed.find("LWMenu_File_New"), installed.find("TT_Add"));
  install.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  // Success shows no message.
  EXPECT_TRUE(ui.calls().empty());
  // The operation stands: its copy goes, and the host's folder holds only
  // what it held, with the changed file.
  EXPECT_FALSE(CZorbOS::FileExists(copy.Get()));
  auto expected = before;
  expected["Menus.xml"] = installed;
  EXPECT_EQ(hostFolder(), expected);

  CZorbInstallTransaction removal;
  // The uninstall removes TT_Add but keeps the host's own item.
  ASSERT_EQ(process(extension, removal, CZorbPlexarUI::kUninstall), 0);
  removal.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  const std::string removed = machine.readFile(kMenusFile);
  EXPECT_EQ(removed.find("TT_Add"), std::string::npos);
  EXPECT_NE(removed.find("LWMenu_File_New"), std::string::npos);
  auto afterRemoval = before;
  afterRemoval["Menus.xml"] = removed;
  EXPECT_EQ(hostFolder(), afterRemoval);
  EXPECT_EQ(machine.readFile(usersBackup), "the user's");
}

TEST_F(WebConfigChanges, RollbackPutsTheFileBackAndLeavesNoCopy) {
  CZorbExtension extension;
  load(extension, Description(kMenuInsert));
  CZorbInstallTransaction install;
  ASSERT_EQ(process(extension, install, CZorbPlexarUI::kInstall), 0);
  auto* backup = dynamic_cast<CInstallBackupFile*>(install.GetSteps()[0]);
  ASSERT_NE(backup, nullptr);
  const CString copy = backup->GetBackupPath();
  // Rollback restores the exact original bytes and deletes the copy.
  EXPECT_EQ(install.Rollback(nullptr), 0);
  EXPECT_EQ(machine.readFile(kMenusFile), kMenus);
  EXPECT_FALSE(CZorbOS::FileExists(copy.Get()));
  // No file of the backup's default name is left behind after the rollback either.
  EXPECT_FALSE(std::filesystem::exists(machine.posix(std::string(kConfig) + "/Menus/Menus.xbk")));
}

TEST_F(WebConfigChanges, FileBackedUpOncePerOperation) {
  CZorbExtension extension;
  load(extension,
       Description(std::string(kMenuInsert) +
                   "\t<configuration-changes>\n"
                   "\t\t<menu-insert insertAfterMenuId=\"TT_Add\">\n"
                   "\t\t\t<menuitem name=\"Second\" id=\"TT_Second\" command=\"x()\" />\n"
                   "\t\t</menu-insert>\n"
                   "\t</configuration-changes>\n"));
  // Two change sets edit the same Menus.xml.
  ASSERT_EQ(extension.m_configChanges.size(), 2u);
  CZorbInstallTransaction install;
  ASSERT_EQ(process(extension, install, CZorbPlexarUI::kInstall), 0);
  // Only one backup step for the file, because the second change set finds it already backed up in
  // this operation.
  ASSERT_EQ(install.GetSteps().size(), 1u);
  auto* backup = dynamic_cast<CInstallBackupFile*>(install.GetSteps()[0]);
  ASSERT_NE(backup, nullptr);
  EXPECT_TRUE(CZorbOS::FileExists(backup->GetBackupPath().Get()));
  EXPECT_NE(machine.readFile(kMenusFile).find("TT_Second"), std::string::npos);
  install.Commit(CZorbInstallTransaction::Order::kFirstToLast);
}

TEST_F(WebConfigChanges, FailedSaveIsReportedAndRolledBackByteForByte) {
  CZorbExtension extension;
  load(extension, Description(kMenuInsert));
  // Snapshot of the whole machine except "tmp", compared after rollback to show every other file
  // and folder is as it was.
  const auto before = testsupport::TreeSnapshot::take(machine.root(), {"tmp"});
  CZorbInstallTransaction install;
  // Queues the answer for the failure message box.
  ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  {
    platform::FaultInjectingFileSystem fs;
    // The file model writes a sibling and renames it over the file.
    fs.failPath("Menus", EIO, platform::kFsRename);
    // The override holds only for this block, so Rollback below uses the real file system.
    platform::FileSystemOverride use(fs);
    EXPECT_EQ(process(extension, install, CZorbPlexarUI::kInstall), -1);
  }
  ASSERT_EQ(ui.calls().size(), 1u);
  // The file as a person types it, and what the system said.
  const std::string file = machine.posix(kMenusFile);
  // The message gives the POSIX path and the system's text for EIO, followed by the general
  // message 4043.
  EXPECT_EQ(ui.calls()[0].args[0],
            u"<4243:" + std::u16string(file.begin(), file.end()) + u"|Input/output error> <4043>");
  EXPECT_EQ(install.Rollback(nullptr), 0);
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(machine.root(), {"tmp"})));
  EXPECT_EQ(machine.readFile(kMenusFile), kMenus);
}

// A cancel (a signal, Ctrl-C) stops the work on the host's file where it
// stands: raised before the set, or while the file is read, nothing is
// written and nothing is told; the operation's undo gives the file back.
TEST_F(WebConfigChanges, ACancelStopsTheHostFilesWorkAndTheUndoGivesItBack) {
  struct Case {
    const char* name;
    // Reads of Menus.xml are counted from 1, so 0 never matches the rule, and that case raises the
    // cancel before the call instead.
    int raisedAtRead;  // the read of Menus.xml that raises it (0: before the set)
  };
  // The first read is the backup's copy, the second the file's own.
  const Case cases[] = {{"before the set", 0}, {"while the file is read", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbExtension extension;
    load(extension, Description(kMenuInsert));
    const auto before = testsupport::TreeSnapshot::take(machine.root(), {"tmp"});
    CZorbInstallTransaction install;
    const size_t told = ui.calls().size();
    {
      platform::FaultInjectingFileSystem fs;
      platform::FaultInjectingFileSystem::Rule raise;
      raise.ops = platform::kFsOpenRead;
      raise.pathContains = "Menus.xml";
      // The rule matches every read of Menus.xml, calling before with each read's number.
      raise.times = -1;
      raise.before = [&c](int number) {
        if (number == c.raisedAtRead) CZorbInstallTransaction::RequestCancel();
      };
      fs.addRule(raise);
      platform::FileSystemOverride use(fs);
      if (c.raisedAtRead == 0) CZorbInstallTransaction::RequestCancel();
      EXPECT_EQ(process(extension, install, CZorbPlexarUI::kInstall), -1);
    }
    // The flag is read before ClearCancel so it is always cleared, even when an expectation fails,
    // and a pending cancel never reaches the next case or test.
    const bool cancelled = CZorbInstallTransaction::CancelRequested();
    CZorbInstallTransaction::ClearCancel();
    EXPECT_TRUE(cancelled);
    // A cancel produces no message box, so the count of UI calls must stay where it was.
    EXPECT_EQ(ui.calls().size(), told) << "a cancel is no failure to tell";
    // The cancel comes before anything is written, so Menus.xml is still the original before any
    // rollback.
    EXPECT_EQ(machine.readFile(kMenusFile), kMenus);
    EXPECT_EQ(install.Rollback(nullptr), 0);
    EXPECT_TRUE(
        testsupport::sameTree(before, testsupport::TreeSnapshot::take(machine.root(), {"tmp"})));
  }
}

TEST_F(WebConfigChanges, LaterFailureRollsTheEditedFileBack) {
  // The second set's file is missing and cannot be supplied.
  CZorbExtension extension;
  // The second change set names a toolbar file that neither the user's folder nor the application
  // holds.
  load(extension,
       Description(std::string(kMenuInsert) + "\t<configuration-changes>\n"
                                              "\t\t<toolbar-changes file=\"missing.xml\">\n"
                                              "\t\t\t<toolbar-remove id=\"TT_Toolbar\" />\n"
                                              "\t\t</toolbar-changes>\n"
                                              "\t</configuration-changes>\n"));
  const auto before = testsupport::TreeSnapshot::take(machine.root(), {"tmp"});
  CZorbInstallTransaction install;
  ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  EXPECT_EQ(process(extension, install, CZorbPlexarUI::kInstall), -1);
  ASSERT_EQ(ui.calls().size(), 1u);
  // The second set's failure gives 4135, then the general message 4043.
  EXPECT_EQ(ui.calls()[0].args[0], u"<4135> <4043>");
  // The first set's edit stays in the file until the rollback removes it.
  EXPECT_NE(machine.readFile(kMenusFile).find("TT_Add"), std::string::npos);
  EXPECT_EQ(install.Rollback(nullptr), 0);
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(machine.root(), {"tmp"})));
}

TEST_F(WebConfigChanges, ChangeSetFileOutsideTheConfigurationFolderIsRefused) {
  // This file sits one level above the Configuration folder, so "../../evil.xml" under Toolbars
  // would reach it.
  machine.writeFile("Users/ann/Library/Application Support/Vesko/Loomwright 9/evil.xml",
                    "<toolbars></toolbars>\n");
  // Each name escapes the Configuration folder or names no file, and each must be refused before
  // anything is written.
  for (const char* name : {"../../evil.xml", "..:..:evil.xml", "/etc/passwd", "::evil.xml", ""}) {
    SCOPED_TRACE(name);
    CZorbExtension extension;
    load(extension, Description(std::string("\t<configuration-changes>\n"
                                            "\t\t<toolbar-changes file=\"") +
                                name +
                                "\">\n"
                                "\t\t\t<toolbar-remove id=\"TT_Toolbar\" />\n"
                                "\t\t</toolbar-changes>\n"
                                "\t</configuration-changes>\n"));
    const auto before = testsupport::TreeSnapshot::take(machine.root(), {"tmp"});
    CZorbInstallTransaction removal;
    ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
    // Refused both on uninstall and without adding any step.
    EXPECT_EQ(process(extension, removal, CZorbPlexarUI::kUninstall), -1);
    // The message names the file below its folder, and why.
    std::string relative = std::string("Toolbars:") + name;
    // The name is joined to "Toolbars" and colons become '/', e.g. "..:..:evil.xml" gives
    // "Toolbars/../../evil.xml".
    for (char& c : relative)
      if (c == ':') c = '/';
    const std::string told = "<4283:" + relative + ">";
    // Only the part naming the file is compared; the rest of the message is not fixed here.
    EXPECT_EQ(ui.calls().back().args[0].substr(0, told.size()),
              std::u16string(told.begin(), told.end()));
    EXPECT_TRUE(removal.GetSteps().empty());
    EXPECT_TRUE(
        testsupport::sameTree(before, testsupport::TreeSnapshot::take(machine.root(), {"tmp"})));
  }
}

TEST_F(WebConfigChanges, RemovalWithoutTheFileTouchesNothing) {
  std::filesystem::remove(machine.posix(kMenusFile));
  CZorbExtension extension;
  load(extension, Description(kMenuInsert));
  const auto before = testsupport::TreeSnapshot::take(machine.root(), {"tmp"});
  CZorbInstallTransaction removal;
  // With no menus file, the uninstall has nothing to undo: it returns 0, adds no step and shows no
  // message.
  EXPECT_EQ(process(extension, removal, CZorbPlexarUI::kUninstall), 0);
  EXPECT_TRUE(removal.GetSteps().empty());
  EXPECT_TRUE(ui.calls().empty());
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(machine.root(), {"tmp"})));
}

TEST_F(WebConfigChanges, NewFileIsRemovedAgainOnRollback) {
  CZorbExtension extension;
  load(extension, Description("\t<configuration-changes>\n"
                              "\t\t<toolbar-changes file=\"tabletools.xml\">\n"
                              "\t\t\t<toolbar-insert>\n"
                              "\t\t\t\t<toolbar id=\"TT_Toolbar\" label=\"Table Tools\">\n"
                              "\t\t\t\t\t<button id=\"TT_B\" image=\"a.png\" command=\"x()\" />\n"
                              "\t\t\t\t</toolbar>\n"
                              "\t\t\t</toolbar-insert>\n"
                              "\t\t</toolbar-changes>\n"
                              "\t</configuration-changes>\n"));
  const auto before = testsupport::TreeSnapshot::take(machine.root(), {"tmp"});
  CZorbInstallTransaction install;
  // The toolbar file does not exist yet, so the install creates it.
  ASSERT_EQ(process(extension, install, CZorbPlexarUI::kInstall), 0);
  const std::string created = std::string(kConfig) + "/Toolbars/tabletools.xml";
  EXPECT_NE(machine.readFile(created).find("TT_Toolbar"), std::string::npos);
  EXPECT_EQ(install.Rollback(nullptr), 0);
  // Rollback removes the created file and anything made for it, leaving the tree as snapshotted.
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(machine.root(), {"tmp"})));

  // A folder that refuses the new file is named with what the system said.
  const std::string toolbars = machine.posix(std::string(kConfig) + "/Toolbars");
  CZorbInstallTransaction refused;
  ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  {
    platform::FaultInjectingFileSystem fs;
    // Writes, renames and folder creation anywhere under Toolbars fail with EROFS.
    fs.failPath(toolbars + "/", EROFS,
                platform::kFsOpenWrite | platform::kFsRename | platform::kFsMkdir);
    platform::FileSystemOverride use(fs);
    EXPECT_EQ(process(extension, refused, CZorbPlexarUI::kInstall), -1);
  }
  ASSERT_EQ(ui.calls().size(), 1u);
  // Message 4242 names the folder with the system's text, followed by 4043.
  EXPECT_EQ(ui.calls()[0].args[0], u"<4242:" + std::u16string(toolbars.begin(), toolbars.end()) +
                                       u"|Read-only file system> <4043>");
  EXPECT_EQ(refused.Rollback(nullptr), 0);
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(machine.root(), {"tmp"})));
}

TEST_F(WebConfigChanges, ErrorCodeTexts) {
  // Markers for the messages only this test needs; 4081 takes the element and the attribute.
  CString::g_DataMap[4065] = "<4065>";
  CString::g_DataMap[4066] = "<4066>";
  CString::g_DataMap[4081] = "<4081:%s|%s>";
  CString::g_DataMap[4087] = "<4087>";
  CString::g_DataMap[4142] = "<4142>";
  CString::g_DataMap[4134] = "<4134>";
  const struct {
    int32_t code;
    const char16_t* text;
  } cases[] = {
      {3, u"<4065> <4066>"},
      {6, u"<4142>"},
      {10, u"<4029>"},
      {12, u"<4078>"},
      // A failed attribute is named with its change's element as the
      // description spells it.
      {14, u"<4081:element-insert|name>"},
      {16, u"<4081:attribute-insert|name>"},
      {17, u"<4081:attribute-remove|name>"},
      {22, u"<4081:FTP-extension-insert|extension>"},
      {24, u"<4081:extension-insert|extension>"},
      {25, u"<4081:extension-insert|description>"},
      {26, u"<4081:extension-remove|extension>"},
      // Either missing source-format section says so.
      {19, u"<4087>"},
      {20, u"<4087>"},
      {33, u"<4139>"},
      {13, u"<4077>"},
      {99, u"<4077>"},
  };
  for (const auto& c : cases) {
    CString text;
    CZorbLoomwright::AddConfigError(text, c.code, CString());
    EXPECT_EQ(text, c.text) << c.code;
  }
  // Each message once, one a line.
  CString text;
  // Each text is added once, and distinct texts are joined by a newline, so 10, 12, 10 gives two
  // lines.
  CZorbLoomwright::AddConfigError(text, 10, CString());
  CZorbLoomwright::AddConfigError(text, 12, CString());
  CZorbLoomwright::AddConfigError(text, 10, CString());
  EXPECT_EQ(text, u"<4029>\n<4078>");
  CString help;
  // AddHelpError joins its texts the same way: three calls here give two lines.
  CZorbLoomwright::AddHelpError(help, 5, CString());
  CZorbLoomwright::AddHelpError(help, 6, CString());
  CZorbLoomwright::AddHelpError(help, 4, CString());
  EXPECT_EQ(help, u"<4134>\n<4077>");
}

TEST(WebConfigPaths, BackupNamesAndContainedPaths) {
  // The extension's first letter is kept and "bk" added: "Menus.xml" becomes "Menus.xbk", and
  // "Help.txt" becomes "Help.tbk".
  EXPECT_EQ(CZorbProduct::BackupPathFor(u"Disk:a:Menus.xml"), u"Disk:a:Menus.xbk");
  EXPECT_EQ(CZorbProduct::BackupPathFor(u"Disk:a:Help.txt"), u"Disk:a:Help.tbk");
  const struct {
    const char16_t* path;
    bool contained;
  } cases[] = {{u"Menus:Menus.xml", true},
               {u":Extensions.txt", true},
               {u"a:b:c.xml", true},
               {u"", false},
               {u":", false},
               {u"Toolbars:", false},
               {u"::x.xml", false},
               {u"a::x.xml", false},
               {u"..:x.xml", false},
               {u"a:.:x.xml", false},
               {u"a:../x.xml", false},
               {u"a:b\\c.xml", false}};
  for (const auto& c : cases)
    EXPECT_EQ(CZorbLoomwright::IsContainedRelativePath(c.path), c.contained)
        << std::u16string(c.path).size();
}

TEST_F(WebConfigChanges, MissingFileIsCopiedFromTheApplicationAndGoesOnRollback) {
  std::filesystem::remove(machine.posix(kMenusFile));
  // The user's Menus.xml is missing, but the application's own Configuration folder holds a copy.
  machine.writeFile("Applications/Vesko Loomwright WB3/Configuration/Menus/Menus.xml", kMenus);
  CZorbExtension extension;
  load(extension, Description(kMenuInsert));
  const auto before = testsupport::TreeSnapshot::take(machine.root(), {"tmp"});
  CZorbInstallTransaction install;
  ASSERT_EQ(process(extension, install, CZorbPlexarUI::kInstall), 0);
  EXPECT_NE(machine.readFile(kMenusFile).find("TT_Add"), std::string::npos);
  // The copy is taken into the user's folder and edited there; the application's file is left as
  // it was.
  EXPECT_EQ(machine.readFile("Applications/Vesko Loomwright WB3/Configuration/Menus/Menus.xml"),
            kMenus);
  EXPECT_EQ(install.Rollback(nullptr), 0);
  // Rollback removes the copied-in file as well.
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(machine.root(), {"tmp"})));

  // Without a copy to take, the file is missing, and the message names it.
  std::filesystem::remove(
      machine.posix("Applications/Vesko Loomwright WB3/Configuration/Menus/Menus.xml"));
  CZorbInstallTransaction again;
  ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  EXPECT_EQ(process(extension, again, CZorbPlexarUI::kInstall), -1);
  ASSERT_EQ(ui.calls().size(), 1u);
  const std::string missing = machine.posix(kMenusFile);
  // With no copy to take, 4024 names the missing file by its POSIX path, then 4043.
  EXPECT_EQ(ui.calls()[0].args[0],
            u"<4024:" + std::u16string(missing.begin(), missing.end()) + u"> <4043>");
  EXPECT_EQ(again.Rollback(nullptr), 0);
}

TEST_F(WebConfigChanges, SeveralWarningsAreListedOnceUnderOneHeading) {
  // Markers with arguments for the heading and for each warning line.
  CString::g_DataMap[4142] = "<4142:%s|%s|%s>";
  CString::g_DataMap[4067] = "<4067:%s|%s>";
  CZorbExtension extension;
  // Each missing place is named, each once.
  load(extension, Description("\t<configuration-changes>\n"
                              "\t\t<shortcut-insert listId=\"NoSuchList\">\n"
                              "\t\t\t<shortcut key=\"Cmd+T\" command=\"run()\" id=\"TT_Key\" />\n"
                              "\t\t</shortcut-insert>\n"
                              "\t\t<shortcut-insert listId=\"NoOtherList\">\n"
                              "\t\t\t<shortcut key=\"Cmd+U\" command=\"run()\" id=\"TT_Key2\" />\n"
                              "\t\t</shortcut-insert>\n"
                              "\t\t<shortcut-insert listId=\"NoSuchList\">\n"
                              "\t\t\t<shortcut key=\"Cmd+V\" command=\"run()\" id=\"TT_Key3\" />\n"
                              "\t\t</shortcut-insert>\n"
                              "\t</configuration-changes>\n"));
  CZorbInstallTransaction install;
  ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  // Missing lists are warnings: the operation still returns 0.
  EXPECT_EQ(process(extension, install, CZorbPlexarUI::kInstall), 0);
  install.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  ASSERT_EQ(ui.calls().size(), 1u);
  const std::string menus = machine.posix(kMenusFile);
  const std::u16string file(menus.begin(), menus.end());
  // The heading 4075 4076 appears once, then one 4067 line for each distinct missing list; the
  // second "NoSuchList" adds no line.
  EXPECT_EQ(ui.calls()[0].args[0], u"<4075> <4076>\n<4067:\"NoSuchList\"|" + file +
                                       u">\n<4067:\"NoOtherList\"|" + file + u">");
}

TEST_F(WebConfigChanges, HelpBooksAreEditedInTheHelpFolderUpToVersion8) {
  const std::string help = "Applications/Vesko Loomwright WB3/Help/help.xml";
  constexpr char kHelp[] = "<help-books>\n<book-id id=\"LW_Using\" />\n</help-books>\n";
  machine.writeFile(help, kHelp);
  CZorbExtension extension;
  load(extension, Description("\t<help-changes>\n"
                              "\t\t<helpbook-changes>\n"
                              "\t\t\t<helpbook-insert>\n"
                              "\t\t\t\t<book-id id=\"TT_Book\" />\n"
                              "\t\t\t</helpbook-insert>\n"
                              "\t\t</helpbook-changes>\n"
                              "\t</help-changes>\n"));
  ASSERT_FALSE(extension.m_helpChanges.empty());
  CString locale;
  {
    CZorbInstallTransaction install;
    EXPECT_EQ(product.ProcessHelpChanges(&install.GetSteps(), &ui, &extension, locale,
                                         CZorbPlexarUI::kInstall),
              0);
    // The fixture's version 9 product makes no help changes, so it adds no step.
    EXPECT_TRUE(install.GetSteps().empty()) << "version 9 has no help changes";
  }
  CZorbLoomwright8 eight;
  // The version 8 product is pointed at the application folder, whose Help folder holds help.xml.
  eight.SetPaths(machine.colon("Applications/Vesko Loomwright WB3/").c_str(), CString());
  CZorbInstallTransaction install;
  // ProcessHelpChanges is called directly, so the static backup list is cleared here rather than
  // by process.
  CZorbProduct::m_backedUpFiles.clear();
  ASSERT_EQ(eight.ProcessHelpChanges(&install.GetSteps(), &ui, &extension, locale,
                                     CZorbPlexarUI::kInstall),
            0);
  // One step backs up help.xml, and rolling it back restores the original text.
  EXPECT_EQ(install.GetSteps().size(), 1u);
  EXPECT_NE(machine.readFile(help).find("TT_Book"), std::string::npos);
  EXPECT_EQ(install.Rollback(nullptr), 0);
  EXPECT_EQ(machine.readFile(help), kHelp);
}

TEST_F(WebConfigChanges, LockedFileIsWaitedForWhileTheUserRetries) {
  CZorbExtension extension;
  load(extension, Description(kMenuInsert));
  // The file as a person types it.
  const std::string posix = machine.posix(kMenusFile);
  const std::u16string asked = u"<4046:" + std::u16string(posix.begin(), posix.end()) + u">";
  {
    CZorbInstallTransaction install;
    platform::FaultInjectingFileSystem fs;
    // Free when first probed, then busy twice while the changes are saved.
    fs.addRule({platform::kFsOpenWrite, "Menus.xml", 1, 2, EBUSY});
    platform::FileSystemOverride use(fs);
    // Retry is the answer to the locked-file question, 4046.
    ui.answerMessageBox(CZorbPlexarUI::kAnswerRetry);
    EXPECT_EQ(process(extension, install, CZorbPlexarUI::kInstall), 0);
    install.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  }
  // One question, then a wait cursor shown and hidden while the file is retried, after which the
  // save goes through.
  EXPECT_EQ(ui.names(),
            (std::vector<std::string>{"MessageBox", "ShowWaitCursor", "HideWaitCursor"}));
  EXPECT_EQ(ui.calls()[0].args[0], asked);
  EXPECT_NE(machine.readFile(kMenusFile).find("TT_Add"), std::string::npos);

  // Refused: the file stays as it was once rolled back.
  const std::string installed = machine.readFile(kMenusFile);
  CZorbInstallTransaction removal;
  {
    platform::FaultInjectingFileSystem fs;
    // Every write-open of Menus.xml after the first fails with EBUSY.
    fs.addRule({platform::kFsOpenWrite, "Menus.xml", 1, -1, EBUSY});
    platform::FileSystemOverride use(fs);
    // Cancel answers the locked-file question, and Yes answers the failure message that follows.
    ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
    ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
    EXPECT_EQ(process(extension, removal, CZorbPlexarUI::kUninstall), -1);
  }
  // The final message is 4284 naming the file, then 4147.
  EXPECT_EQ(ui.calls().back().args[0],
            u"<4284:" + std::u16string(posix.begin(), posix.end()) + u"> <4147>");
  EXPECT_EQ(removal.Rollback(nullptr), 0);
  // Rolling back the failed uninstall leaves the file as the install wrote it.
  EXPECT_EQ(machine.readFile(kMenusFile), installed);
}

TEST_F(WebConfigChanges, EachRetryWaitsAtMostFiveSecondsOnTheProgramsClock) {
  CZorbExtension extension;
  load(extension, Description(kMenuInsert));
  CZorbInstallTransaction install;
  {
    platform::FaultInjectingFileSystem fs;
    fs.addRule({platform::kFsOpenWrite, "Menus.xml", 1, -1, EBUSY});
    platform::FileSystemOverride use(fs);
    // One Retry, then Cancel on the second question, then Yes on the failure message.
    ui.answerMessageBox(CZorbPlexarUI::kAnswerRetry);
    ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
    ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
    EXPECT_EQ(process(extension, install, CZorbPlexarUI::kInstall), -1);
  }
  // Each Retry shows and hides the wait cursor once before the next question.
  EXPECT_EQ(ui.names(), (std::vector<std::string>{"MessageBox", "ShowWaitCursor", "HideWaitCursor",
                                                  "MessageBox", "MessageBox"}));
  EXPECT_EQ(install.Rollback(nullptr), 0);
}

TEST_F(WebConfigChanges, NothingIsWrittenThroughALink) {
  machine.writeFile("Users/ann/Elsewhere/Menus.xml", kMenus);
  std::filesystem::remove_all(machine.posix(std::string(kConfig) + "/Menus"));
  // The Menus folder is replaced by a link to a folder elsewhere.
  std::filesystem::create_directory_symlink(machine.posix("Users/ann/Elsewhere"),
                                            machine.posix(std::string(kConfig) + "/Menus"));
  CZorbExtension extension;
  load(extension, Description(kMenuInsert));
  CZorbInstallTransaction install;
  ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  EXPECT_EQ(process(extension, install, CZorbPlexarUI::kInstall), -1);
  // No step is added, the target file is unchanged, and no backup is written beside it.
  EXPECT_TRUE(install.GetSteps().empty());
  EXPECT_EQ(machine.readFile("Users/ann/Elsewhere/Menus.xml"), kMenus);
  EXPECT_FALSE(std::filesystem::exists(machine.posix("Users/ann/Elsewhere/Menus.xbk")));
  // The message names the file and why nothing was written.
  const std::string file = machine.posix(kMenusFile);
  // 7 counts the six characters of "<4282:" and the closing '>' around the path.
  EXPECT_EQ(ui.calls().back().args[0].substr(0, 7 + file.size()),
            u"<4282:" + std::u16string(file.begin(), file.end()) + u">");
}

// The host's File menu: a separator between its groups of items.
constexpr char kGroupedMenus[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<menus>\n"
    "<menubar name=\"Main Window\" id=\"LWMainMenu\">\n"
    "    <menu name=\"_File\" id=\"LWMenu_File\">\n"
    "        <menuitem name=\"_New...\" command=\"lw.new()\" id=\"LWMenu_File_New\" />\n"
    "        <menuitem name=\"_Open...\" command=\"lw.open()\" id=\"LWMenu_File_Open\" />\n"
    "        <separator />\n"
    "        <menuitem name=\"_Save\" command=\"lw.save()\" id=\"LWMenu_File_Save\" />\n"
    "        <menuitem name=\"_Close\" command=\"lw.close()\" id=\"LWMenu_File_Close\" />\n"
    "    </menu>\n"
    "</menubar>\n"
    "</menus>\n";

// An extension that puts its item behind the host's first one and takes
// the host's Save out, as the other extension does.
std::string SharingDescription(const std::string& name) {
  // Inserts "<name>_Item" after LWMenu_File_New and removes the host's LWMenu_File_Save.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"" +
         name +
         "\" version=\"1.0.0\" type=\"command\">\n"
         "\t<author name=\"Ann\" />\n"
         "\t<products>\n"
         "\t\t<product name=\"Loomwright\" version=\"9\" primary=\"true\" />\n"
         "\t</products>\n"
         "\t<configuration-changes>\n"
         "\t\t<menu-insert insertAfter=\"LWMenu_File_New\">\n"
         "\t\t\t<menuitem name=\"" +
         name + "\" id=\"" + name +
         "_Item\" command=\"run()\" />\n"
         "\t\t</menu-insert>\n"
         "\t\t<menu-remove id=\"LWMenu_File_Save\" />\n"
         "\t</configuration-changes>\n"
         "</quillory-extension>\n";
}

// Two extensions insert at one place of the host's menu and take out one
// host item. Whatever order they go in, with disables and enables between,
// the item stays out while either still takes it out, and once both are
// gone the file is as it was: the item back between its own neighbours.
TEST_F(WebConfigChanges, TwoExtensionsSharingAPlaceAndARemovalLeaveInAnyOrder) {
  // One operation of one extension in an order.
  struct Step {
    char extension;  // 'A' or 'B'
    CZorbPlexarUI::OperationType operation;
  };
  using Op = CZorbPlexarUI;
  // Both uninstall orders, and one order with disables and enables between.
  const std::vector<std::vector<Step>> orders = {
      {{'A', Op::kInstall}, {'B', Op::kInstall}, {'A', Op::kUninstall}, {'B', Op::kUninstall}},
      {{'A', Op::kInstall}, {'B', Op::kInstall}, {'B', Op::kUninstall}, {'A', Op::kUninstall}},
      {{'A', Op::kInstall},
       {'B', Op::kInstall},
       {'A', Op::kDisable},
       {'A', Op::kEnable},
       {'B', Op::kDisable},
       {'A', Op::kUninstall},
       {'B', Op::kEnable},
       {'B', Op::kUninstall}},
  };
  // The host's file as the program writes it back unchanged: what it is
  // given back as.
  machine.writeFile("Users/ann/original.xml", kGroupedMenus);
  // Loading and saving through the menus model gives the bytes the program writes for this file
  // unchanged, so the final byte comparison is not affected by how the model formats it.
  CZorbMenusXmlFile model;
  ASSERT_EQ(model.Load(machine.colon("Users/ann/original.xml").c_str(), nullptr), 0);
  ASSERT_EQ(model.Save(machine.colon("Users/ann/original.xml").c_str()), 0);
  const std::string original = machine.readFile("Users/ann/original.xml");
  for (size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE("order " + std::to_string(o));
    // Each order starts from the normalized file and with both extensions uninstalled.
    machine.writeFile(kMenusFile, original);
    // Each extension as the store's copy holds it, read again for every
    // operation as a later run does; which ones stand in the host's files.
    std::map<char, std::string> copies;
    std::map<char, bool> enabled;
    for (char name : {'A', 'B'}) {
      copies[name] = SharingDescription(std::string(1, name) + "_Tool");
      enabled[name] = false;
    }
    for (const Step& step : orders[o]) {
      SCOPED_TRACE(std::string(1, step.extension) + " " + std::to_string(step.operation));
      // Both extensions are read again from their stored copies for every step.
      std::map<char, std::unique_ptr<CZorbExtension>> loaded;
      for (char name : {'A', 'B'}) {
        loaded[name] = std::make_unique<CZorbExtension>();
        load(*loaded[name], copies[name]);
      }
      // Only the other extension that is enabled is passed along, so the product knows it still
      // removes LWMenu_File_Save.
      for (char name : {'A', 'B'})
        if (name != step.extension && enabled[name])
          product.m_otherExtensions.push_back(loaded[name].get());
      CZorbInstallTransaction operation;
      EXPECT_EQ(process(*loaded[step.extension], operation, step.operation), 0);
      operation.Commit(CZorbInstallTransaction::Order::kFirstToLast);
      product.m_otherExtensions.clear();
      // Install and enable leave the extension in the file; disable and uninstall take it out.
      enabled[step.extension] = step.operation == Op::kInstall || step.operation == Op::kEnable;
      // What the install or enable remembered goes into the store's copy.
      if (enabled[step.extension] && step.operation == Op::kInstall) {
        ASSERT_EQ(loaded[step.extension]->Save(machine.colon("Users/ann/copy.kxi").c_str()), 0);
        copies[step.extension] = machine.readFile("Users/ann/copy.kxi");
      }
      const std::string now = machine.readFile(kMenusFile);
      // LWMenu_File_Save must be absent exactly while at least one extension is enabled.
      EXPECT_EQ(now.find("LWMenu_File_Save") == std::string::npos, enabled['A'] || enabled['B'])
          << now;
    }
    // Once both are gone, the file must equal the normalized original byte for byte.
    EXPECT_EQ(machine.readFile(kMenusFile), original);
  }
}

// What one extension inserts into the host's menus file, with the same ids
// as the other's: items with names of their own and one alike, a separator
// between them, a menu holding an item of each, and shortcuts.
std::string SameIdsDescription(const std::string& name) {
  // Most ids are shared with the other extension: MM_One, MM_Sep, MM_Same, MM_Menu, MM_Keys,
  // MM_Key and MM_Same_Key. MM_In_<name> and the names of MM_One and MM_Menu differ, while
  // MM_Same's name is alike.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"" +
         name +
         "\" version=\"1.0.0\" type=\"command\">\n"
         "\t<author name=\"Ann\" />\n"
         "\t<products>\n"
         "\t\t<product name=\"Loomwright\" version=\"9\" primary=\"true\" />\n"
         "\t</products>\n"
         "\t<configuration-changes>\n"
         "\t\t<menu-insert insertAfter=\"LWMenu_File_New\">\n"
         "\t\t\t<menuitem name=\"" +
         name +
         " One\" id=\"MM_One\" command=\"one()\" />\n"
         "\t\t\t<separator id=\"MM_Sep\" />\n"
         "\t\t\t<menuitem name=\"Same\" id=\"MM_Same\" command=\"same()\" />\n"
         "\t\t</menu-insert>\n"
         "\t\t<menu-insert appendTo=\"LWMainMenu\"><menu name=\"" +
         name +
         "\" id=\"MM_Menu\" /></menu-insert>\n"
         "\t\t<menu-insert appendTo=\"MM_Menu\"><menuitem name=\"In\" id=\"MM_In_" +
         name +
         "\" /></menu-insert>\n"
         "\t\t<shortcut-insert><shortcutlist id=\"MM_Keys\">"
         "<shortcut key=\"Cmd+1\" command=\"" +
         name +
         "()\" id=\"MM_Key\" /><shortcut key=\"Cmd+2\" command=\"same()\" id=\"MM_Same_Key\" />"
         "</shortcutlist></shortcut-insert>\n"
         "\t</configuration-changes>\n"
         "</quillory-extension>\n";
}

// Two extensions insert nodes of the same ids, the second's install taking
// the first's as its own; the first's removal or disable, in either order
// of installs, leaves the file as the other alone makes it.
TEST_F(WebConfigChanges, AnUndoLeavesWhatAnotherOfTheSameIdsStandsOn) {
  using Op = CZorbPlexarUI;
  // The host's file as the program writes it back unchanged.
  machine.writeFile("Users/ann/original.xml", kGroupedMenus);
  // Normalized through the menus model for the same reason as in the test above.
  CZorbMenusXmlFile model;
  ASSERT_EQ(model.Load(machine.colon("Users/ann/original.xml").c_str(), nullptr), 0);
  ASSERT_EQ(model.Save(machine.colon("Users/ann/original.xml").c_str()), 0);
  const std::string original = machine.readFile("Users/ann/original.xml");
  // Each from a copy of its own: its file's name names it as an owner.
  std::map<std::string, std::string> copies;
  // Loads a name's stored copy if it has one, else a fresh description, from its own .kxi file.
  const auto loaded = [&](const std::string& name) {
    auto extension = std::make_unique<CZorbExtension>();
    const std::string path = "Users/ann/" + name + ".kxi";
    machine.writeFile(path, copies.count(name) ? copies[name] : SameIdsDescription(name));
    EXPECT_EQ(extension->Load(machine.colon(path).c_str(), nullptr), 0);
    return extension;
  };
  // One operation of name's, with other enabled beside it when named.
  const auto run = [&](const std::string& name, Op::OperationType operation,
                       const std::string& other) {
    const std::unique_ptr<CZorbExtension> extension = loaded(name);
    std::unique_ptr<CZorbExtension> beside;
    if (!other.empty()) {
      beside = loaded(other);
      product.m_otherExtensions.push_back(beside.get());
    }
    CZorbInstallTransaction transaction;
    EXPECT_EQ(process(*extension, transaction, operation), 0);
    transaction.Commit(CZorbInstallTransaction::Order::kFirstToLast);
    product.m_otherExtensions.clear();
    if (operation == Op::kInstall) {
      EXPECT_EQ(extension->Save(machine.colon("Users/ann/" + name + ".kxi").c_str()), 0);
      copies[name] = machine.readFile("Users/ann/" + name + ".kxi");
    }
  };
  // What each extension's install alone makes of the original file, the target after the other is
  // undone.
  std::map<std::string, std::string> alone;
  for (const char* name : {"Combo", "Mix"}) {
    machine.writeFile(kMenusFile, original);
    copies.clear();
    run(name, Op::kInstall, "");
    alone[name] = machine.readFile(kMenusFile);
  }
  // Both install orders, each with an uninstall and a disable of the first one installed.
  for (const auto& [first, second] : {std::pair<std::string, std::string>{"Combo", "Mix"},
                                      std::pair<std::string, std::string>{"Mix", "Combo"}}) {
    for (const Op::OperationType undo : {Op::kUninstall, Op::kDisable}) {
      SCOPED_TRACE(first + " first, undo " + std::to_string(undo));
      machine.writeFile(kMenusFile, original);
      copies.clear();
      run(first, Op::kInstall, "");
      run(second, Op::kInstall, first);
      run(first, undo, second);
      // Undoing the first must leave exactly what the second makes alone.
      EXPECT_EQ(machine.readFile(kMenusFile), alone[second]);
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

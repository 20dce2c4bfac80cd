// Root installs an extension for every user of a host whose folders come
// from its configuration file: the description lands in the all-users
// folder, whether or not another user's copy was taken away first, and
// every later operation finds it there.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/InstallRecord.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/FileLimits.h"
#include "foundation/Logger.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "products/CZorbLoomwrightVersions.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/EngineScope.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using testsupport::FakeHost;
using testsupport::FakeMachine;
using testsupport::ScriptedUI;
const auto Narrow = testsupport::NarrowAscii;

constexpr char kShared[] =
    "Users/Shared/Library/Application Support/Vesko/Loomwright Marlin A0/Configuration/Extensions";
// Root's own folders of the host: its home is ann's in this machine.
constexpr char kOwnHost[] = "Users/ann/Library/Application Support/Vesko/Loomwright Marlin A0";
constexpr char kOwnStore[] = "Users/ann/Library/Application Support/Vesko/Store";
constexpr char kBobsStore[] = "Users/bob/Library/Application Support/Vesko/Store";

std::string Description(const std::string& version, const std::string& files) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"Tool\" version=\"" +
         version +
         "\" type=\"command\" kxiversion=\"2.0.1\" vornversion=\"5.0.1\">\n"
         "\t<author name=\"Ann\" />\n"
         "\t<products>\n"
         "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
         "\t</products>\n"
         "\t<files>\n" +
         files + "\t</files>\n</quillory-extension>\n";
}

class AllUsersDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.setUser(testsupport::SandboxMachine::User::Root);
    scope.emplace(&proxy);
    ui.alwaysYesToMessages(shown);
    ui.alwaysYes(ScriptedUI::Question::Supports);
    ui.alwaysValidates({u"Tool", u"1", u"Ann", u"trusted"});
    ui.alwaysYes(ScriptedUI::Question::ConfirmInstall);
    FakeHost host;
    host.name = "Vesko Loomwright WB5";
    host.folder = "Applications/Vesko Loomwright Marlin";
    host.signature = "LmWt";
    host.version = "11.0.3";
    host.specifier = "loomwright-11.0";
    host.config = {{"supportedinsuite", "WB5"},
                   {"$userbinfolder", "$userdatafolder/Vesko/Loomwright Marlin A0/en_US"},
                   {"$userextensionfolder", "$userbinfolder/Configuration/Extensions"},
                   {"$sharedextensionfolder",
                    "$shareddatafolder/Vesko/Loomwright Marlin A0/Configuration/Extensions"},
                   {"$loomwright", "$userbinfolder"},
                   {"$loomwright:configuration", "$userbinfolder/Configuration"},
                   {"defaultlocale", "de_DE"}};
    machine.addHost(host);
    machine.makeFolder(kShared);
    machine.makeFolder(std::string(kOwnHost) + "/en_US/Configuration/Extensions");
    machine.makeFolder(kOwnStore);
    machine.makeFolder("Users/bob/Library/Application Support");

    std::filesystem::remove_all(machine.posix("build"));
    machine.writeFile("build/Tool.kxi", Description("1.0.0",
                                                    "\t\t<file source=\"a.htm\" "
                                                    "destination=\"$hostfolder/Commands\" />\n"));
    machine.writeFile("build/a.htm", "A");
    machine.makeFolder("pkg");
    ASSERT_TRUE(CZorbOS::PackZipFile(C("pkg/Tool.yxp"), C("build")));
    std::filesystem::remove_all(machine.posix("build"));
  }
  void TearDown() override { scope.reset(); }

  CString C(const std::string& relative) const { return CString(machine.colon(relative).c_str()); }

  // One run of the program as root: the host as start-up finds it, root's
  // own store, and the engine.
  struct Run {
    explicit Run(AllUsersDescription& test) : product(CString()), engine(&test.ui) {
      product.Initialize();
      product.m_pxStorePath = test.C(kOwnStore);
      EngineAccess::systemTokens(engine).SetAt(u"hostfolder", test.C("Users/ann") + u":");
      EngineAccess::products(engine).push_back(&product);
    }
    ~Run() {
      engine.ClearLists();
      EngineAccess::products(engine).clear();
    }
    CZorbLoomwright11 product;
    CZorbPlexar engine;
  };

  // Bob's own copy of the extension in his extensions folder, with his
  // record in his own store; the path of his copy.
  std::string PlantBobsCopy() {
    CZorbLoomwright11 product{CString()};
    product.Initialize();
    CZorbTypedList<CZorbString> folders;
    EXPECT_TRUE(product.GetAllUserBinPaths(folders));
    CString bobs;
    for (const CZorbString& folder : folders)
      if (Narrow(folder).find(":bob:") != std::string::npos) bobs = folder;
    EXPECT_GT(bobs.GetLength(), 0);
    CZorbPath extensions;
    product.GetExtensionsFolderFor(CZorbPath(bobs), extensions);
    CString posix;
    EXPECT_TRUE(CZorbOS::convertPath(extensions, posix));
    const std::string copy = Narrow(posix) + "/Tool.kxi";
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    const std::string bytes = Description("0.5", "");
    std::ofstream(copy, std::ios::binary) << bytes;
    machine.writeFile(std::string(kBobsStore) + "/Tool.kxi", bytes);
    machine.writeFile(std::string(kBobsStore) + "/Tool.yxp", "bob's package");
    return copy;
  }

  // Every description below root's own folders of the host.
  std::vector<std::string> OwnDescriptions() const {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(machine.posix(kOwnHost)))
      if (item.path().extension() == ".kxi") found.push_back(item.path().string());
    return found;
  }

  // The one extension a later run finds, or null.
  CZorbExtension* Listed(Run& run) {
    EXPECT_EQ(run.engine.Load(), 0);
    CZorbTypedList<CZorbExtension*> list;
    run.engine.GetExtensions(&run.product, &list);
    EXPECT_LE(list.size(), 1u);
    return list.size() == 1 ? list.front() : nullptr;
  }

  testsupport::ScopedStrings strings{
      {4017, 4031, 4032, 4043, 4077, 4078, 4099, 4115, 4139, 4145,
       4146, 4147, 4150, 4174, 4179, 4184, 4201, 4225, 4232, 4263},
      {4016, 4019, 4020, 4021, 4022, 4024, 4027, 4030, 4038, 4040, 4046,
       4047, 4048, 4062, 4072, 4076, 4106, 4188, 4190, 4191, 4197, 4202,
       4203, 4216, 4220, 4224, 4231, 4235, 4260, 4261, 4262, 4264, 4321},
      {4026, 4028, 4034, 4173, 4186, 4187, 4238, 4320}};
  FakeMachine machine;
  CZorbXmlPairsProxy proxy;
  std::optional<testsupport::EngineScope> scope;
  ScriptedUI ui;
  std::vector<std::string> shown;
};

TEST_F(AllUsersDescription, LandsInTheAllUsersFolderWhereEveryOperationFindsIt) {
  const std::string description = std::string(kShared) + "/Tool.kxi";
  const struct {
    const char* name;
    bool bobsCopy;
  } cases[] = {{"no other user's copy", false}, {"bob's copy taken away first", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bobsCopy = c.bobsCopy ? PlantBobsCopy() : std::string();
    shown.clear();
    {
      Run first(*this);
      CZorbProduct* slot = &first.product;
      EXPECT_NE(first.engine.InstallExtension(InstallRequest{
                    .products = &slot, .path = C("pkg/Tool.yxp"), .showProgress = false}),
                nullptr);
    }
    EXPECT_EQ(shown, c.bobsCopy ? std::vector<std::string>{"4150"} : std::vector<std::string>{});
    EXPECT_TRUE(machine.exists(description));
    EXPECT_EQ(OwnDescriptions(), std::vector<std::string>{});
    if (c.bobsCopy) {
      EXPECT_FALSE(std::filesystem::exists(bobsCopy));
      EXPECT_FALSE(machine.exists(std::string(kBobsStore) + "/Tool.kxi"));
      EXPECT_FALSE(machine.exists(std::string(kBobsStore) + "/Tool.yxp"));
    }

    // Later runs find it there: listed enabled, disabled, listed disabled,
    // enabled again, removed.
    {
      Run later(*this);
      CZorbExtension* listed = Listed(later);
      ASSERT_NE(listed, nullptr);
      EXPECT_TRUE(listed->Enabled());
      EXPECT_EQ(later.engine.DisableExtension(&later.product, listed), 0);
    }
    EXPECT_FALSE(machine.exists(description));
    {
      Run later(*this);
      CZorbExtension* listed = Listed(later);
      ASSERT_NE(listed, nullptr);
      EXPECT_FALSE(listed->Enabled());
      EXPECT_EQ(later.engine.EnableExtension(&later.product, listed), OperationResult::kDone);
    }
    EXPECT_TRUE(machine.exists(description));
    EXPECT_EQ(machine.readFile("Users/ann/Commands/a.htm"), "A");
    {
      Run later(*this);
      CZorbExtension* listed = Listed(later);
      ASSERT_NE(listed, nullptr);
      EXPECT_TRUE(listed->Enabled());
      int restart = 0;
      EXPECT_EQ(later.engine.UninstallExtension(&later.product, listed,
                                                UninstallRequest{.restartNeeded = &restart}),
                0);
    }
    EXPECT_FALSE(machine.exists(description));
    EXPECT_FALSE(machine.exists("Users/ann/Commands/a.htm"));
    EXPECT_EQ(OwnDescriptions(), std::vector<std::string>{});
    {
      Run later(*this);
      EXPECT_EQ(Listed(later), nullptr);
    }
    EXPECT_EQ(shown, c.bobsCopy ? std::vector<std::string>{"4150"} : std::vector<std::string>{});
  }
}

// Bob's store is his to write while root installs for every user: a
// record of his that is far larger than a record may be, or one he cuts
// short or grows while root reads it, is refused and named, never read past
// its limit nor mapped. Root's install then stops before anything of its
// own changed, and Bob's copy stays as it was.
TEST_F(AllUsersDescription, ARecordOfBobsThatRootMayNotReadStopsTheInstallAndIsNamed) {
  const std::string bobsRecord = [this] {
    CZorbLoomwright11 product{CString()};
    product.Initialize();
    CString name;
    product.GetName(name);
    return Narrow(InstallRecord::PathIn(C(kBobsStore), u"Tool.kxi", name));
  }();
  const std::string record =
      machine.posix(kBobsStore) + "/" + bobsRecord.substr(bobsRecord.rfind(':') + 1);
  const std::string recordText = "PlexarInstallRecord 1\nF Disk:Users:bob:Commands:a.htm\n";
  const std::string megabytes = std::to_string(filelimit::kInstallRecord >> 20);
  constexpr uintmax_t kFarOver = (uintmax_t{1} << 32) + 1;
  struct Case {
    const char* name;
    // Makes Bob's files what root's install finds; returns what the person
    // is told of them.
    std::function<std::string(const std::string& copy)> arrange;
    // Runs before each read of Bob's record (numbered from 1), where given:
    // Bob changes it while root reads it.
    std::function<void(int)> whileRead = nullptr;
  };
  const Case cases[] = {
      {"his record far over its limit",
       [&](const std::string&) {
         std::ofstream(record, std::ios::binary) << recordText;
         std::filesystem::resize_file(record, kFarOver);
         return "4320[" + record + "|" + megabytes + "] 4147";
       }},
      {"his record cut short while it is read",
       [&](const std::string&) {
         std::ofstream(record, std::ios::binary) << recordText;
         return "4321[" + record + "] 4147";
       },
       [&](int) { std::filesystem::resize_file(record, std::filesystem::file_size(record) - 1); }},
      // Root's later reads of it in the same operation would find it whole:
      // the one view refused stays refused.
      {"his record cut short at root's first read only",
       [&](const std::string&) {
         std::ofstream(record, std::ios::binary) << recordText;
         return "4321[" + record + "] 4147";
       },
       [&](int number) {
         if (number == 1) std::filesystem::resize_file(record, recordText.size() - 1);
       }},
      {"his record grown while it is read",
       [&](const std::string&) {
         std::ofstream(record, std::ios::binary) << recordText;
         return "4321[" + record + "] 4147";
       },
       [&](int) {
         std::ofstream(record, std::ios::binary | std::ios::app) << "F Disk:etc:passwd\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    std::filesystem::remove_all(machine.posix("Users/bob"));
    machine.makeFolder("Users/bob/Library/Application Support");
    const std::string copy = PlantBobsCopy();
    const std::string said = c.arrange(copy);
    const uintmax_t copySize = std::filesystem::file_size(copy);
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    if (c.whileRead) {
      platform::FaultInjectingFileSystem::Rule rule;
      rule.ops = platform::kFsRead;
      rule.pathContains = record;
      rule.before = [&c](int number) { c.whileRead(number); };
      fs.addRule(rule);
    }
    {
      Run first(*this);
      CZorbProduct* slot = &first.product;
      EXPECT_EQ(first.engine.InstallExtension(InstallRequest{
                    .products = &slot, .path = C("pkg/Tool.yxp"), .showProgress = false}),
                nullptr);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"4150", said, "4262[" + copy + "]"}));
    // Nothing of root's, and Bob's copy as it was.
    EXPECT_FALSE(machine.exists(std::string(kShared) + "/Tool.kxi"));
    EXPECT_FALSE(machine.exists("Users/ann/Commands/a.htm"));
    EXPECT_EQ(OwnDescriptions(), std::vector<std::string>{});
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(copy, error), copySize);
    EXPECT_TRUE(machine.exists(std::string(kBobsStore) + "/Tool.kxi"));
  }
}

// A cancel that comes while root checks Bob's record, however long it is,
// is answered there: the install stops before anything of root's or of
// his changed.
TEST_F(AllUsersDescription, ACancelWhileRootChecksBobsRecordStopsTheInstall) {
  const std::string bobsRecord = [this] {
    CZorbLoomwright11 product{CString()};
    product.Initialize();
    CString name;
    product.GetName(name);
    return Narrow(InstallRecord::PathIn(C(kBobsStore), u"Tool.kxi", name));
  }();
  const std::string record =
      machine.posix(kBobsStore) + "/" + bobsRecord.substr(bobsRecord.rfind(':') + 1);
  const std::string copy = PlantBobsCopy();
  {
    std::ofstream out(record, std::ios::binary);
    out << "PlexarInstallRecord 1\n";
    for (int n = 0; n < 20000; ++n)
      out << "F Disk:Users:bob:Commands:d" << n / 100 << ":f" << n << ".htm\n";
  }
  const uintmax_t copySize = std::filesystem::file_size(copy);
  Logger::resetForTest(testsupport::LogToString);
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  platform::FaultInjectingFileSystem::Rule rule;
  rule.ops = platform::kFsRead;
  rule.pathContains = record;
  rule.before = [](int) { CZorbInstallTransaction::RequestCancel(); };
  fs.addRule(rule);
  {
    Run first(*this);
    CZorbProduct* slot = &first.product;
    EXPECT_EQ(first.engine.InstallExtension(InstallRequest{
                  .products = &slot, .path = C("pkg/Tool.yxp"), .showProgress = false}),
              nullptr);
  }
  CZorbInstallTransaction::ClearCancel();
  // Stopped in the check of his record, before his copy's removal began.
  const std::string log = testsupport::CapturedLog();
  Logger::finalize();
  Logger::resetForTest(nullptr);
  testsupport::CapturedLogStream() = nullptr;
  EXPECT_NE(log.find(" stays: 4077"), std::string::npos) << log;
  EXPECT_EQ(log.find("its removal failed"), std::string::npos) << log;
  EXPECT_FALSE(machine.exists(std::string(kShared) + "/Tool.kxi"));
  EXPECT_EQ(OwnDescriptions(), std::vector<std::string>{});
  std::error_code error;
  EXPECT_EQ(std::filesystem::file_size(copy, error), copySize);
  EXPECT_TRUE(machine.exists(std::string(kBobsStore) + "/Tool.kxi"));
  EXPECT_TRUE(machine.exists(std::string(kBobsStore) + "/Tool.yxp"));
}

// Bob's copy swapped, as root opens it, for a whole description larger
// than a description may be: the size checked is that of the file read, so
// it is never read, while root's install goes on.
TEST_F(AllUsersDescription, ADescriptionOfBobsSwappedAsItIsOpenedIsNeverRead) {
  const std::string copy = PlantBobsCopy();
  const int64_t limit = CZorbExtensionXMLParser::kMaxDescriptionBytes;
  const std::string large = machine.posix("Users/bob/large.kxi");
  {
    std::string text = Description("0.5", "");
    const std::string padding(static_cast<size_t>(limit), ' ');
    text.insert(text.find("\t<author"), padding);
    std::ofstream(large, std::ios::binary) << text;
  }
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  platform::FaultInjectingFileSystem::Rule rule;
  rule.ops = platform::kFsOpenRead;
  rule.pathContains = copy;
  rule.before = [&](int number) {
    if (number == 1) std::filesystem::rename(large, copy);
  };
  fs.addRule(rule);
  {
    Run first(*this);
    CZorbProduct* slot = &first.product;
    EXPECT_NE(first.engine.InstallExtension(InstallRequest{
                  .products = &slot, .path = C("pkg/Tool.yxp"), .showProgress = false}),
              nullptr);
  }
  // Swapped as it was opened.
  EXPECT_FALSE(std::filesystem::exists(large));
  int reads = 0;
  for (const platform::FaultInjectingFileSystem::Call& call : fs.calls())
    if (call.op == platform::kFsRead && call.path == copy) ++reads;
  EXPECT_EQ(reads, 0);
  // His store still tells of his copy, enabled where its description's
  // place is taken: that copy goes as a whole, its description unread.
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(machine.exists(std::string(kBobsStore) + "/Tool.kxi"));
  EXPECT_FALSE(machine.exists(std::string(kBobsStore) + "/Tool.yxp"));
  EXPECT_TRUE(machine.exists(std::string(kShared) + "/Tool.kxi"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

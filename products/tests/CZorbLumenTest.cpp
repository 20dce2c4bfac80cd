/*
 * Tests how the versioned product classes of one host application find installs by folder,
 * signature or configuration file, and how they derive language codes and per-user folders. They
 * also test how extension config changes edit the host's tool-panel XML file. The fixture resets
 * static product state, sets message texts and installs an XML proxy before each test, then undoes
 * them, because those statics outlive a single test. Hosts are registered on a FakeMachine, and
 * tool-panel tests copy a fixture file to the folder the product reports and compare raw bytes
 * afterwards. Install and uninstall passes run inside transaction scopes, and a commit or a
 * rollback decides whether the file stays edited.
 */
#include "products/CZorbLumen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "config/CZorbToolpanelConfigChanges.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlObject.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/StringUtil.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/PlatformConfig.h"
#include "products/tests/ProductTestSupport.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::FakeHost;
using testsupport::FakeMachine;

// Builds a u16string from the CString's buffer and explicit length, which gives gtest a type it
// can compare and print in failure messages.
std::u16string str(const CString& text) {
  return std::u16string(text.Get(), static_cast<size_t>(text.GetLength()));
}

// Calls a const out-parameter getter through a member pointer and returns the filled string, so
// any of the folder getters can be read inline inside an EXPECT.
CString get(const CZorbProduct& product, void (CZorbProduct::*getter)(CString&) const) {
  CString out;
  (product.*getter)(out);
  return out;
}

// Converts a colon-separated product path into a UTF-8 POSIX path for std::filesystem and
// ifstream; a failed conversion fails the test but still returns whatever out holds.
std::string posix(const CString& colon) {
  CString out;
  EXPECT_TRUE(CZorbOS::convertPath(colon, out));
  std::string utf8;
  StringUtil::convertStringToSingle(out, utf8);
  return utf8;
}

// Binary mode keeps line ends and a byte-order mark intact for exact comparison; a missing file
// gives an empty string because the failed stream yields no characters.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A "toolpanel-item-insert" change.
CZorbXmlObject* change(const char16_t* name, const char16_t* position, const char16_t* depth,
                       const char16_t* language = nullptr) {
  // Returned as a raw pointer so that extensionWith can place it among a change set's children.
  auto* element = new CZorbXmlObject(u"toolpanel-item-insert");
  element->SetAttribute(u"name", name);
  element->SetAttribute(u"position", position);
  // A null depth or language leaves that attribute out entirely, which lets tests exercise a
  // change without a depth, such as Eraser in the failed-save test.
  if (depth) element->SetAttribute(u"depth", depth);
  if (language) element->SetAttribute(u"XML:Lang", language);
  return element;
}

// An extension with one tool-panel change set of the changes.
std::unique_ptr<CZorbExtension> extensionWith(std::initializer_list<CZorbXmlObject*> changes) {
  // Every change goes into a single change set, in the order given, and that set becomes the
  // extension's only config change.
  auto extension = std::make_unique<CZorbExtension>();
  auto* set = new CZorbToolpanelConfigChanges();
  for (CZorbXmlObject* c : changes) set->m_children.push_back(c);
  extension->m_configChanges.push_back(set);
  return extension;
}

class Lumen : public ::testing::Test {
 protected:
  // Resets shared static state before each test: multi-user members, the proxy instance, the
  // pinger (pointed at FakeMachine), the default locale, the system token and the list of
  // backed-up files.
  Lumen() {
    CZorbOS::InitMultiUserMembers();
    CZorbGetXMLProxy::SetInstance(&proxy);
    CZorbProduct::SetPinger(&FakeMachine::pingCurrent);
    CZorbProduct::_defaultLocale.Empty();
    CZorbProduct::_SystemToken.clear();
    CZorbProduct::m_backedUpFiles.clear();
    // Message ids get short fixed texts so tests can compare formatted output; 4168 and 4170 echo
    // their %s arguments in brackets, so IsExtensionObsolete later yields "4168[Lumen WB3|kind]".
    CString::g_DataMap[4043] = "not installed";
    CString::g_DataMap[4078] = "cannot write";
    CString::g_DataMap[4147] = "not removed";
    CString::g_DataMap[4168] = "4168[%s|%s]";
    CString::g_DataMap[4170] = "4170[%s]";
  }
  // Detaches the pinger and the proxy because the proxy is a fixture member destroyed right after,
  // and clears backups so none leak into the next test.
  ~Lumen() override {
    CZorbProduct::m_backedUpFiles.clear();
    CZorbProduct::SetPinger(nullptr);
    CZorbGetXMLProxy::SetInstance(nullptr);
  }

  // Registers a version-9 host with a fixed folder, signature and version, and returns the
  // machine's stored host so tests can read its derived install folder.
  const FakeMachine::Host& addLumen9() {
    FakeHost host;
    host.name = "Vesko Lumen WB3";
    host.folder = "Applications/Vesko Lumen WB3";
    host.signature = "QNQ2";
    host.version = "9.0.1";
    return machine.addHost(host);
  }

  // Version 9 installed, with the tool-panel fixture in its folder.
  std::unique_ptr<CZorbLumen9> lumenWithToolPanel() {
    addLumen9();
    auto product = std::make_unique<CZorbLumen9>();
    product->Initialize();
    EXPECT_TRUE(product->IsInstalled());
    // Places the fixture file in the folder part of the tool-panel path the product reports, so
    // the product's later edits land on this copy.
    toolFile =
        posix(product->ToolpanelFilePath().Left(product->ToolpanelFilePath().GetLength() - 14)) +
        "/toolConfig.xml";
    // copy_file does not create missing directories, so the parent chain is made first.
    std::filesystem::create_directories(std::filesystem::path(toolFile).parent_path());
    std::filesystem::copy_file(PLEXAR_TESTDATA_DIR "/products/toolConfig.xml", toolFile,
                               std::filesystem::copy_options::overwrite_existing);
    // Keeps the pristine bytes so that an uninstall or rollback can be checked byte for byte.
    original = readAll(toolFile);
    return product;
  }

  // Fake installation state; hosts added here are what Initialize discovers.
  FakeMachine machine;
  // Installed as the XML proxy instance by the constructor and detached by the destructor.
  CZorbXmlPairsProxy proxy;
  producttest::MessageTexts texts;
  // Set by lumenWithToolPanel to the POSIX path of the copied tool-panel file.
  std::string toolFile;
  std::string original;
};

TEST_F(Lumen, VersionsAreFoundByTheirFolderOrSignature) {
  // Nothing installed: no folders, the range's low end.
  CZorbLumen8 missing;
  // With no host registered, Initialize leaves the product uninstalled.
  missing.Initialize();
  EXPECT_FALSE(missing.IsInstalled());

  const FakeMachine::Host& nine = addLumen9();
  // The version-6 host shares the signature QNQ2 with the version-9 host but lives in an unrelated
  // folder and carries version 6.1.0.
  FakeHost six;
  six.name = "Lumen QV";
  six.folder = "Applications/Somewhere";
  six.signature = "QNQ2";
  six.version = "6.1.0";
  const FakeMachine::Host& sixHost = machine.addHost(six);

  CZorbPath support;
  ASSERT_TRUE(CZorbOS::GetCurrentUserAppDataPath(support));
  const std::u16string base = str(support);

  CZorbLumen6 v6;
  v6.Initialize();
  ASSERT_TRUE(v6.IsInstalled());
  // The application folder is the host's own install folder, while the install and extensions
  // folders sit under the current user's app-data path.
  EXPECT_EQ(str(get(v6, &CZorbProduct::GetApplicationFolder)), sixHost.installFolderColon());
  EXPECT_EQ(str(get(v6, &CZorbProduct::GetInstallFolder)),
            base + u"Quillory:Lumen QV:Configuration:");
  EXPECT_EQ(str(get(v6, &CZorbProduct::GetExtensionsFolder)),
            base + u"Quillory:Lumen QV:Configuration:Extensions:");

  // Writes "fr" as the Settings/Language preference; version 9 adds it as a folder level, which
  // yields the ":fr:" expected below.
  machine.writePreferences("Lumen WB3 Preferences", {"Settings", "Language"}, "fr");
  CZorbLumen9 v9;
  v9.Initialize();
  ASSERT_TRUE(v9.IsInstalled());
  EXPECT_EQ(str(get(v9, &CZorbProduct::GetApplicationFolder)), nine.installFolderColon());
  EXPECT_EQ(str(get(v9, &CZorbProduct::GetExtensionsFolder)),
            base + u"Vesko:Lumen WB3:fr:Configuration:Extensions:");
  CZorbVersionNumber version;
  v9.GetVersion(version);
  EXPECT_EQ(str(CString(version)), u"9.0.1");
  // Found without a configuration file, it is not reported broken.
  CString error;
  // A host found without a configuration file must not report an error string.
  EXPECT_FALSE(v9.GetErrorString(error)) << testing::PrintToString(str(error));
  // Initialize creates the per-user install folder on disk.
  EXPECT_TRUE(std::filesystem::is_directory(posix(get(v9, &CZorbProduct::GetInstallFolder))));

  CZorbProduct::TokenMap tokens;
  // With empty arguments, the "lumen" token maps to the Configuration folder itself rather than to
  // its Extensions subfolder.
  v9.MapTokens(CString(), CString(), tokens);
  EXPECT_EQ(tokens[u"lumen"], base + u"Vesko:Lumen WB3:fr:Configuration:");
}

TEST_F(Lumen, Version10TakesItsLanguageFromTheRegionOrScriptTables) {
  // Pins the table sizes and the count of script rows whose code is 65535, so any edit to those
  // tables shows up here.
  EXPECT_EQ(std::size(CZorbLumen::kRegionLocales), 24u);
  EXPECT_EQ(std::size(CZorbLumen::kScriptLocales), 71u);
  EXPECT_EQ(
      std::count_if(std::begin(CZorbLumen::kScriptLocales), std::end(CZorbLumen::kScriptLocales),
                    [](const CZorbLumen::LocaleCode& row) { return row.code == 65535; }),
      48);
  // Region matches pick the language, but several regions map to another language: pl_PL gives cs,
  // uk_UA gives ru and fi_FI falls back to en. A bare "ko" still resolves, and the two Chinese
  // regions keep distinct codes.
  const struct {
    const char* preferred;
    const char16_t* language;
  } cases[] = {
      {"en_US", u"en"}, {"fr_CH", u"fr"},    {"de_AT", u"de"},    {"pt_BR", u"pt"},
      {"cs_CZ", u"cs"}, {"pl_PL", u"cs"},    {"uk_UA", u"ru"},    {"ja_JP", u"ja"},
      {"ko", u"ko"},    {"zh_CN", u"zh_cn"}, {"zh_TW", u"zh_tw"}, {"fi_FI", u"en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferred);
    platform::PlatformConfig config = platform::PlatformConfig::current();
    config.preferredLanguage = c.preferred;
    // The override lasts for one loop iteration, and the product is constructed after it so that
    // GetLanguageCode sees this preferred language.
    platform::PlatformConfig::Override override(config);
    CZorbLumen10 product;
    CString code;
    product.GetLanguageCode(code);
    EXPECT_EQ(str(code), c.language);
  }
  // A script the tables do not know: the preference file.
  machine.writePreferences("Lumen WB3 Preferences", {"Settings", "Language"}, "he");
  platform::PlatformConfig config = platform::PlatformConfig::current();
  config.preferredLanguage = "bg_BG";
  platform::PlatformConfig::Override override(config);
  // The expected ru comes from the language tables for bg_BG, not from the "he" written to the
  // preferences file.
  CZorbLumen10 product;
  CString code;
  product.GetLanguageCode(code);
  EXPECT_EQ(str(code), u"ru");  // Cyrillic is the script of row 7
}

TEST_F(Lumen, ToolPanelEditIsUndoneByteForByteByTheRemoval) {
  auto product = lumenWithToolPanel();
  CString locale = u"en";
  auto install = extensionWith({change(u"Brush", u"1", u"0")});
  // One transaction is reused: the install and the uninstall each run in their own scope over it.
  CZorbInstallTransaction transaction;
  {
    CZorbInstallTransaction::Scope scope(transaction);
    // A result of 0 means every change was applied; the undo steps collect in the transaction and
    // are kept when the scope commits.
    ASSERT_EQ(product->ProcessConfigChanges(&transaction.GetSteps(), nullptr, install.get(), locale,
                                            CZorbPlexarUI::kInstall),
              0);
    scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  }
  // Inserting Brush at position 1 with depth 0 makes Brush the head of the Pen slot, so Pen and
  // Pencil become its children in the file's short form and CRLF style.
  const std::string installed = readAll(toolFile);
  // New tools are written in the host's own short form, as its file has them.
  EXPECT_NE(installed.find("<tool name=\"Brush\">\r\n\t\t\t<tool name=\"Pen\"/>\r\n\t\t\t<tool "
                           "name=\"Pencil\"/>\r\n\t\t</tool>"),
            std::string::npos)
      << installed;

  // Without clearing, the uninstall would find the file already recorded as backed up and take no
  // backup of its own.
  CZorbProduct::m_backedUpFiles.clear();  // a new operation
  {
    CZorbInstallTransaction::Scope scope(transaction);
    ASSERT_EQ(product->ProcessConfigChanges(&transaction.GetSteps(), nullptr, install.get(), locale,
                                            CZorbPlexarUI::kUninstall),
              0);
    scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  }
  // The removal has to restore the file exactly, including indentation and line ends.
  EXPECT_EQ(readAll(toolFile), original);
}

TEST_F(Lumen, ToolPanelFilesInEveryShapeComeBackByteForByte) {
  // The host's file as hosts and users' editors leave it: tools without
  // content in any of the three forms, mixed or not, a byte-order mark,
  // any line end. Tools go into a slot that holds a tool (a leaf before,
  // a slot of several after) and into one that holds several.
  const struct {
    const char* name;
    std::string mark;
    std::string eol;
    const char* arrow;   // the first slot's tool
    const char* pencil;  // the second tool of the second slot
    const char* text;    // the last slot's tool
  } shapes[] = {
      {"short, without a space", "", "\r\n", "<tool name=\"Arrow\"/>", "<tool name=\"Pencil\"/>",
       "<tool name=\"Text\"/>"},
      {"short, with a space", "", "\n", "<tool name=\"Arrow\" />", "<tool name=\"Pencil\" />",
       "<tool name=\"Text\" />"},
      {"start and end tags, with a mark", "\xEF\xBB\xBF", "\r\n", "<tool name=\"Arrow\"></tool>",
       "<tool name=\"Pencil\"></tool>", "<tool name=\"Text\"></tool>"},
      {"all three, with a mark", "\xEF\xBB\xBF", "\r", "<tool name=\"Arrow\"></tool>",
       "<tool name=\"Pencil\" />", "<tool name=\"Text\"/>"},
      {"all three, the other way round", "", "\n", "<tool name=\"Arrow\" />",
       "<tool name=\"Pencil\"/>", "<tool name=\"Text\"></tool>"},
  };
  // One product serves every shape; each shape overwrites the same tool file before its passes.
  auto product = lumenWithToolPanel();
  CString locale = u"en";
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string& n = shape.eol;
    const std::string host = shape.mark + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + n +
                             "<toolConfig>" + n + "\t<group name=\"main\">" + n + "\t\t" +
                             shape.arrow + n + "\t\t<separator/>" + n + "\t\t<tool name=\"Pen\">" +
                             n + "\t\t\t" + shape.pencil + n + "\t\t</tool>" + n + "\t\t" +
                             shape.text + n + "\t</group>" + n + "</toolConfig>" + n;
    // The temporary stream writes and closes at the end of the statement, before the product reads
    // the file.
    std::ofstream(toolFile, std::ios::binary | std::ios::trunc) << host;
    // Brush at slot 0 with depth 0 turns the leaf Arrow into a slot, and Lasso at slot 1 with
    // depth 1 goes inside the Pen slot, which already holds several tools.
    auto extension = extensionWith({change(u"Brush", u"0", u"0"), change(u"Lasso", u"1", u"1")});
    // Install and then uninstall, each in its own transaction and committed scope.
    for (const auto operation : {CZorbPlexarUI::kInstall, CZorbPlexarUI::kUninstall}) {
      CZorbProduct::m_backedUpFiles.clear();  // each its own operation
      CZorbInstallTransaction transaction;
      CZorbInstallTransaction::Scope scope(transaction);
      ASSERT_EQ(product->ProcessConfigChanges(&transaction.GetSteps(), nullptr, extension.get(),
                                              locale, operation),
                0);
      scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
      if (operation == CZorbPlexarUI::kInstall) {
        const std::string installed = readAll(toolFile);
        // The new Brush slot has to reuse this shape's own form of Arrow and the file's own line
        // end.
        EXPECT_NE(installed.find("\t\t<tool name=\"Brush\">" + n + "\t\t\t" +
                                 std::string(shape.arrow) + n + "\t\t</tool>"),
                  std::string::npos)
            << installed;
      }
    }
    // After both passes, the mark, line ends and each tool form must match what was written.
    EXPECT_EQ(readAll(toolFile), host);
  }
}

TEST_F(Lumen, AFailedSaveIsReportedAndTheFileRestored) {
  auto product = lumenWithToolPanel();
  CString locale;
  // Eraser has no depth attribute, so the product's default depth applies.
  auto extension = extensionWith({change(u"Brush", u"0", u"1"), change(u"Eraser", u"2", nullptr)});
  testsupport::ScriptedUI ui;
  // The scripted UI answers the single message box with button 1.
  ui.answerMessageBox(1);
  CZorbInstallTransaction transaction;
  // The scope outlives the fault-injection block, so the rollback below runs against the real file
  // system.
  CZorbInstallTransaction::Scope scope(transaction);
  {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride override(fs);
    // The first edit is saved; the second edit's save fails.
    platform::FaultInjectingFileSystem::Rule rule;
    rule.ops = platform::kFsRename;
    rule.pathContains = "toolConfig.xml";
    rule.skip = 1;
    fs.addRule(rule);
    // -1 reports the failed change after the user has been shown the error.
    EXPECT_EQ(product->ProcessConfigChanges(&transaction.GetSteps(), &ui, extension.get(), locale,
                                            CZorbPlexarUI::kInstall),
              -1);
  }
  ASSERT_EQ(ui.calls().size(), 1u);
  // The text joins message 4078 and message 4043 with a space.
  EXPECT_EQ(ui.calls()[0].args[0], u"cannot write not installed");
  // The first edit is still on disk, because nothing is restored until the rollback.
  EXPECT_NE(readAll(toolFile), original);
  EXPECT_EQ(transaction.GetSteps().size(), 1u);  // one backup for both edits
  // Rolling back the single backup step restores the fixture bytes.
  EXPECT_EQ(scope.Rollback(nullptr), 0);
  EXPECT_EQ(readAll(toolFile), original);
}

// The names of a slot: its own, then its children's.
std::vector<std::u16string> slotNames(const CZorbXmlObject* slot) {
  // A child without a name attribute leaves name holding the previous value, because name is not
  // cleared between calls.
  std::vector<std::u16string> names;
  CString name;
  if (slot->GetAttribute(u"name", name)) names.push_back(str(name));
  for (const CZorbXmlObject* child : slot->m_children) {
    child->GetAttribute(u"name", name);
    names.push_back(str(name));
  }
  return names;
}

TEST_F(Lumen, SlotsTakeANewToolAtItsDepthAndGiveUpARemovedOne) {
  CZorbLumen9 product;
  // The slot is Pen with child Pencil; each insert below returns a new object and leaves this slot
  // unchanged for the next case.
  CZorbXmlObject slot(u"tool");
  slot.SetAttribute(u"name", u"Pen");
  auto* pencil = new CZorbXmlObject(u"tool");
  pencil->SetAttribute(u"name", u"Pencil");
  slot.m_children.push_back(pencil);
  using Names = std::vector<std::u16string>;
  const struct {
    const char16_t* depth;
    Names names;
  } inserts[] = {
      {u"0", {u"Brush", u"Pen", u"Pencil"}},  {u"1", {u"Pen", u"Brush", u"Pencil"}},
      {u"2", {u"Pen", u"Pencil", u"Brush"}},  {u"9", {u"Pen", u"Pencil", u"Brush"}},
      {u"-1", {u"Pen", u"Pencil", u"Brush"}}, {u"x", {u"Pen", u"Pencil", u"Brush"}},
      {u"", {u"Pen", u"Pencil", u"Brush"}},
  };
  for (const auto& c : inserts) {
    std::unique_ptr<CZorbXmlObject> built(product.InsertToolpanelItem(&slot, u"Brush", c.depth));
    EXPECT_EQ(slotNames(built.get()), c.names) << testing::PrintToString(std::u16string(c.depth));
  }
  // A null slot yields a slot that holds just the new tool and no children.
  std::unique_ptr<CZorbXmlObject> fresh(product.InsertToolpanelItem(nullptr, u"Brush", u"3"));
  EXPECT_EQ(slotNames(fresh.get()), Names{u"Brush"});

  // Removing the head promotes the first child, leaving Pencil alone.
  std::unique_ptr<CZorbXmlObject> promoted(product.RemoveToolpanelItem(&slot, u"Pen"));
  EXPECT_EQ(slotNames(promoted.get()), Names{u"Pencil"});
  // Removing the only tool leaves an object with no name and no children.
  std::unique_ptr<CZorbXmlObject> only(product.RemoveToolpanelItem(fresh.get(), u"Brush"));
  CString name;
  EXPECT_FALSE(only->GetAttribute(u"name", name));
  EXPECT_TRUE(only->m_children.empty());
}

TEST_F(Lumen, PositionsBeyondTheLastSlotAndRemovalsWithoutASlot) {
  auto product = lumenWithToolPanel();
  // "25", "-1" and "abc" all mean slot 17, which the group lacks: appended.
  for (const char16_t* position : {u"25", u"-1", u"abc"}) {
    std::filesystem::copy_file(PLEXAR_TESTDATA_DIR "/products/toolConfig.xml", toolFile,
                               std::filesystem::copy_options::overwrite_existing);
    // The last argument picks insert (false) or remove (true); an empty depth appends Brush as a
    // short tool after Text, in the file's CRLF style.
    ASSERT_TRUE(product->ProcessToolpanelItemInsert(u"Brush", position, u"", false));
    const std::string edited = readAll(toolFile);
    EXPECT_NE(edited.find("<tool name=\"Text\"/>\r\n\t\t<tool name=\"Brush\"/>\r\n\t</group>"),
              std::string::npos)
        << edited;
    // Taking it out again from that position finds no slot: nothing changes.
    ASSERT_TRUE(product->ProcessToolpanelItemInsert(u"Brush", position, u"", true));
    EXPECT_EQ(readAll(toolFile), edited);
  }
  // Position "0" is the first tool, past comments and separators.
  std::filesystem::copy_file(PLEXAR_TESTDATA_DIR "/products/toolConfig.xml", toolFile,
                             std::filesystem::copy_options::overwrite_existing);
  // Depth 0 at position 0 wraps Arrow, the first tool, in a new Brush slot.
  ASSERT_TRUE(product->ProcessToolpanelItemInsert(u"Brush", u"0", u"0", false));
  EXPECT_NE(readAll(toolFile).find("<tool name=\"Brush\">\r\n\t\t\t<tool name=\"Arrow\"/>"),
            std::string::npos);
  // A tool the slot does not hold leaves the file alone.
  const std::string before = readAll(toolFile);
  ASSERT_TRUE(product->ProcessToolpanelItemInsert(u"Lasso", u"0", u"", true));
  EXPECT_EQ(readAll(toolFile), before);

  // An empty tool name is rejected.
  EXPECT_FALSE(product->ProcessToolpanelItemInsert(u"", u"0", u"", false));
  std::filesystem::remove(toolFile);
  // A missing file makes the call fail.
  EXPECT_FALSE(product->ProcessToolpanelItemInsert(u"Brush", u"0", u"", false));
  std::ofstream(toolFile, std::ios::binary) << "<toolConfig><tools/></toolConfig>";
  // A file whose toolConfig holds no group is rejected as well.
  EXPECT_FALSE(product->ProcessToolpanelItemInsert(u"Brush", u"0", u"", false));
}

TEST_F(Lumen, ChangesInAnotherLanguageAreSkippedOnlyForLocalisedExtensions) {
  auto product = lumenWithToolPanel();
  CString locale = u"fr";
  auto extension = extensionWith({change(u"Brush", u"0", u"0", u"DE")});
  // For a localised extension, a change whose language differs from the locale (DE against fr) is
  // skipped, and the call still returns 0.
  extension->m_multilingual = true;
  // A null steps pointer is accepted: the edit goes straight to the file with no backup recorded.
  ASSERT_EQ(product->ProcessConfigChanges(nullptr, nullptr, extension.get(), locale,
                                          CZorbPlexarUI::kInstall),
            0);
  EXPECT_EQ(readAll(toolFile), original);
  // When the extension is not localised, the language attribute is ignored and the change applies.
  extension->m_multilingual = false;
  ASSERT_EQ(product->ProcessConfigChanges(nullptr, nullptr, extension.get(), locale,
                                          CZorbPlexarUI::kInstall),
            0);
  EXPECT_NE(readAll(toolFile), original);

  // A failure through a null UI is still reported by the result.
  std::filesystem::remove(toolFile);
  EXPECT_EQ(product->ProcessConfigChanges(nullptr, nullptr, extension.get(), locale,
                                          CZorbPlexarUI::kUninstall),
            -1);
}

TEST_F(Lumen, AnswersTheEnginesQuestions) {
  CZorbLumen9 nine;
  CZorbExtension extension;
  // Four type values are obsolete for version 9, with a reason that names the host and the
  // extension's type text; 55 only draws a warning, and 1 draws neither.
  const struct {
    int32_t type;
    bool obsolete;
    bool warned;
  } types[] = {{22, true, false}, {24, true, false}, {26, true, false},
               {33, true, false}, {55, false, true}, {1, false, false}};
  for (const auto& t : types) {
    extension.m_type = t.type;
    extension.m_typeText = u"kind";
    CString reason;
    EXPECT_EQ(nine.IsExtensionObsolete(&extension, reason), t.obsolete) << t.type;
    if (t.obsolete) {
      EXPECT_EQ(str(reason), u"4168[Lumen WB3|kind]");
    }
    CString warning;
    EXPECT_EQ(nine.GetExtensionWarning(&extension, warning), t.warned) << t.type;
    if (t.warned) {
      EXPECT_EQ(str(warning), u"4170[Lumen WB3]");
    }
  }
  // Version 6 gives no warning for the type that version 9 warns about.
  CZorbLumen6 six;
  extension.m_type = 55;
  CString warning;
  EXPECT_FALSE(six.GetExtensionWarning(&extension, warning));

  // Version 9 renames a helpqmv folder under configuration to WindowQMV and keeps the case of the
  // rest; a path under Configuration:Help is left alone.
  CString path = u"Disk:U:configuration:helpqmv:a.htm";
  nine.MassageDestination(path);
  EXPECT_EQ(str(path), u"Disk:U:configuration:WindowQMV:a.htm");
  path = u"Disk:U:Configuration:Help:a.htm";
  nine.MassageDestination(path);
  EXPECT_EQ(str(path), u"Disk:U:Configuration:Help:a.htm");
  // After SetPaths, version 6 moves a user's Configuration subtree under the given application
  // folder.
  six.SetPaths(u"Disk:Apps:Lumen:", CString());
  path = u"Disk:Users:x:Configuration:Include:a.js";
  six.MassageDestination(path);
  EXPECT_EQ(str(path), u"Disk:Apps:Lumen:Configuration:Include:a.js");

  nine.Initialize();  // not found: the range's low end, 9.0.0
  EXPECT_FALSE(nine.IsInstalled());
  // The name match ignores case and accepts "LUMEN 8" with version 9, while the three-part 9.0.1
  // and the short name "Lume" are refused.
  EXPECT_TRUE(nine.Supports(u"LUMEN 8", u"9", u"2"));
  EXPECT_FALSE(nine.Supports(u"Lumen", u"9.0.1", nullptr));
  EXPECT_FALSE(nine.Supports(u"Lume", u"1", nullptr));
  EXPECT_FALSE(nine.Supports(u"Lumen", u"65545", nullptr));  // not 9: no wrapping
  CZorbPath bin;
  CZorbLumen10 ten;
  // Appends the vendor folder and the version-10 folder to the given data path.
  ten.BuildBinPath(u"Disk:Data:", bin);
  EXPECT_EQ(str(bin), u"Disk:Data:Vesko:Lumen 10:");
}

TEST_F(Lumen, Version11IsDescribedByItsConfigurationFileOrFoundByItsFolder) {
  testsupport::ConfigPairs config = FakeMachine::commonHostConfig("Lumen", "Lumen WB5", "11.0");
  // The bin folder template uses $userdatafolder and $locale, and the extension folder is derived
  // from the bin folder; defaultlocale supplies de_DE to the user path.
  config.emplace_back("$userbinfolder", "$userdatafolder/Vesko/Lumen 11/$locale/Configuration");
  config.emplace_back("$userextensionfolder", "$userbinfolder/Extensions");
  config.emplace_back("defaultlocale", "de_DE");
  FakeHost host;
  host.name = "Vesko Lumen WB5";
  host.folder = "Applications/Vesko Cobalt";
  host.signature = "QNQ2";
  host.version = "11.0.3";
  host.specifier = "lumen-11.0";
  host.config = config;
  const FakeMachine::Host& installed = machine.addHost(host);

  CZorbPath support;
  ASSERT_TRUE(CZorbOS::GetCurrentUserAppDataPath(support));
  const std::u16string user = str(support) + u"Vesko:Lumen 11:de_DE:Configuration:";
  {
    CZorbLumen11 product;
    product.Initialize();
    CString error;
    EXPECT_FALSE(product.GetErrorString(error)) << testing::PrintToString(str(error));
    // Found through its configuration file, the product carries product info, and its version is
    // the configuration's 11.0, padded to 11.0.0.
    EXPECT_TRUE(product.IsAKInitializeSuccess());
    ASSERT_TRUE(product.IsInstalled());
    EXPECT_NE(product.getProductInfo(), nullptr);
    EXPECT_EQ(str(get(product, &CZorbProduct::GetApplicationFolder)),
              installed.installFolderColon());
    EXPECT_EQ(str(get(product, &CZorbProduct::GetInstallFolder)), user);
    EXPECT_EQ(str(get(product, &CZorbProduct::GetExtensionsFolder)), user + u"Extensions:");
    CZorbVersionNumber version;
    product.GetVersion(version);
    EXPECT_EQ(str(CString(version)), u"11.0.0");
    // Set up for another user (root taking that user's copy away) and then
    // for nobody in particular again, as the engine does: its folders are
    // those of its start throughout, and nothing is made for them.
    const CString install = get(product, &CZorbProduct::GetInstallFolder);
    // A snapshot of the home tree taken before SetPaths, compared afterwards to show that no
    // folder was made.
    const auto home = testsupport::TreeSnapshot::take(machine.posix(machine.homeRelative()));
    // First another user named bob, then the empty user.
    for (const char16_t* who : {u"bob", u""}) {
      SCOPED_TRACE(testing::PrintToString(std::u16string(who)));
      product.SetPaths(get(product, &CZorbProduct::GetInstallFolder), who);
      EXPECT_EQ(str(get(product, &CZorbProduct::GetApplicationFolder)),
                installed.installFolderColon());
      EXPECT_EQ(get(product, &CZorbProduct::GetInstallFolder), install);
      EXPECT_EQ(str(get(product, &CZorbProduct::GetExtensionsFolder)), user + u"Extensions:");
    }
    EXPECT_TRUE(testsupport::sameTree(
        home, testsupport::TreeSnapshot::take(machine.posix(machine.homeRelative()))));
  }

  // With the marker the host is found by its folder and signature instead.
  machine.setProgramMarker("Flag.useOld", true);
  CZorbLumen11 old;
  EXPECT_EQ(old.getProductInfo(), nullptr);
  old.Initialize();
  ASSERT_TRUE(old.IsInstalled());
  EXPECT_EQ(str(get(old, &CZorbProduct::GetApplicationFolder)), installed.installFolderColon());
  CZorbVersionNumber version;
  old.GetVersion(version);
  // The version now comes from the host itself, not from the configuration.
  EXPECT_EQ(str(CString(version)), u"11.0.3");
  CString error;
  EXPECT_FALSE(old.GetErrorString(error)) << testing::PrintToString(str(error));
}

TEST_F(Lumen, ALanguageThatIsNoPlainNameAddsNoFolder) {
  addLumen9();
  CZorbPath support;
  ASSERT_TRUE(CZorbOS::GetCurrentUserAppDataPath(support));
  // A language value that is a dot path or contains a colon or slash is not used as a folder
  // level.
  for (const char* language : {"..", "a:b", "../x"}) {
    machine.writePreferences("Lumen WB3 Preferences", {"Settings", "Language"}, language);
    CZorbLumen9 product;
    product.Initialize();
    EXPECT_EQ(str(get(product, &CZorbProduct::GetInstallFolder)),
              str(support) + u"Vesko:Lumen WB3:Configuration:")
        << language;
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

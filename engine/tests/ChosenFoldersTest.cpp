// The folders a person chose for an extension: trusted for that extension
// only, whichever copy of its description asks, and those recorded with
// its install kept only while the operation that read them runs.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/ChosenFolders.h"
#include "engine/InstallRecord.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionToken.h"
#include "foundation/CString.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/TestProduct.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {
namespace PLEXAR_UNITY_ID {

CZorbExtension Described(const char16_t* path) {
  CZorbExtension extension;
  extension.m_path = path;
  return extension;
}

void addToken(CZorbExtension& extension, const char16_t* name, const char16_t* definition) {
  auto* token = new CZorbExtensionToken;
  token->m_name = name;
  token->m_definition = definition;
  extension.m_tokens.m_children.push_back(token);
}

std::string narrow(std::u16string_view text) {
  return std::string(text.begin(), text.end());
}

// The folders an extension's destinations may lead below, as AnyFolder
// offers them.
std::vector<std::u16string> offered(const ChosenFolders& folders, const CZorbExtension* extension) {
  std::vector<std::u16string> out;
  (void)folders.AnyFolder(extension, [&out](const CString& folder) {
    out.emplace_back(folder.Get());
    return false;
  });
  return out;
}

// A chosen folder is found by the description's file name, in any case and
// wherever the description lies, with or without its last ":"; never for
// another extension, nor a folder above or below it.
TEST(ChosenFolders, AChosenFolderIsTheExtensionsItWasChosenFor) {
  ChosenFolders folders;
  const CZorbExtension tool = Described(u"Disk:tmp:ins:Tool.kxi");
  folders.Add(u"Disk:Users:ann:Sites", &tool);
  const CZorbExtension storeCopy = Described(u"Disk:Store:TOOL.KXI");
  const CZorbExtension other = Described(u"Disk:tmp:ins:Other.kxi");
  const CZorbExtension namedAlike = Described(u"Disk:tmp:ins:Tool.kxi_brio");
  struct Case {
    const char16_t* folder;
    const CZorbExtension* extension;
    bool chosen;
  };
  const Case cases[] = {
      {u"Disk:Users:ann:Sites", &tool, true},
      {u"disk:users:ANN:sites:", &tool, true},
      {u"Disk:Users:ann:Sites", &storeCopy, true},
      {u"Disk:Users:ann:Sites", &other, false},
      {u"Disk:Users:ann:Sites", &namedAlike, false},
      {u"Disk:Users:ann:Sites", nullptr, false},
      {u"Disk:Users:ann", &tool, false},
      {u"Disk:Users:ann:Sites:x", &tool, false},
      {u"Disk:Users:ann:Site", &tool, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(folders.IsChosen(c.folder, c.extension), c.chosen)
        << narrow(c.folder) << " for "
        << (c.extension ? narrow(c.extension->m_path.Get()) : "none");
  EXPECT_EQ(offered(folders, &storeCopy), std::vector<std::u16string>{u"Disk:Users:ann:Sites:"});
  EXPECT_TRUE(offered(folders, &other).empty());
  EXPECT_TRUE(offered(folders, nullptr).empty());
}

// Nothing is kept for an empty folder or for no extension: an empty key
// would be every keyless extension's.
TEST(ChosenFolders, NothingIsChosenForNoFolderOrNoExtension) {
  ChosenFolders folders;
  const CZorbExtension tool = Described(u"Disk:tmp:ins:Tool.kxi");
  const CZorbExtension nameless = Described(u"");
  folders.Add(u"", &tool);
  folders.Add(u"Disk:Users:ann:Sites", nullptr);
  folders.Add(u"Disk:Users:ann:Sites", &nameless);
  EXPECT_TRUE(offered(folders, &tool).empty());
  EXPECT_TRUE(offered(folders, &nameless).empty());
  EXPECT_FALSE(folders.IsChosen(u"Disk:Users:ann:Sites", &nameless));
  EXPECT_FALSE(folders.Record(ChosenFolders::KeyOf(nullptr), {CString(u"Disk:Users:ann:Sites")}));
}

// A new operation starts with the folders its person chose: the run's go,
// the recorded ones of an operation still running stay. Of two operations
// on one extension, the outer one's record is kept, and only its end
// takes it.
TEST(ChosenFolders, RecordedFoldersLiveWithTheirOperation) {
  ChosenFolders folders;
  const CZorbExtension tool = Described(u"Disk:tmp:ins:Tool.kxi");
  const std::u16string key = ChosenFolders::KeyOf(&tool);
  folders.Add(u"Disk:Chosen", &tool);
  // A record of the older form keeps folders without their last ":".
  ASSERT_TRUE(folders.Record(key, {CString(u"Disk:Recorded")}));
  EXPECT_TRUE(folders.IsChosen(u"Disk:Recorded:", &tool));
  EXPECT_FALSE(folders.Record(key, {CString(u"Disk:Nested")}));
  EXPECT_FALSE(folders.Record(key, {}));
  EXPECT_FALSE(folders.IsChosen(u"Disk:Nested", &tool));

  folders.Clear();
  EXPECT_FALSE(folders.IsChosen(u"Disk:Chosen", &tool));
  EXPECT_EQ(offered(folders, &tool), std::vector<std::u16string>{u"Disk:Recorded"});
  folders.ForgetRecorded(key);
  EXPECT_FALSE(folders.IsChosen(u"Disk:Recorded", &tool));
  EXPECT_TRUE(folders.Record(key, {CString(u"Disk:Later")}));
}

TEST(ChosenFolders, ARelativePathStaysBelowWithoutEmptyOrDottedNames) {
  const std::pair<std::u16string_view, bool> cases[] = {
      {u"", true},    {u"a", true},  {u"a:b", true},    {u"a:b:", true},  {u"...", true},
      {u".a", true},  {u"a.", true}, {u":a", false},    {u"a::b", false}, {u"a:..:b", false},
      {u"..", false}, {u".", false}, {u"a:.:b", false}, {u"a:..", false}, {u"a:.:", false},
  };
  for (const auto& [path, stays] : cases)
    EXPECT_EQ(ChosenFolders::StaysBelow(path), stays) << narrow(path);
}

class RecordedFoldersTest : public testsupport::SandboxTest {
 protected:
  RecordedFoldersTest() {
    sandbox.makeFolder("store");
    m_product.m_pxStorePath = sandbox.colon("store").c_str();
    m_tool.m_path = u"Disk:tmp:ins:Tool.kxi";
    addToken(m_tool, u"Site", u"Disk:Users:ann:Sites");
    addToken(m_tool, u"Given", u"Disk:Users:ann:Given");
    addToken(m_tool, u"Climbs", u"Disk:Users:ann:..:bob");
    addToken(m_tool, u"Led", u"$system/Extra");
    m_package.m_path = u"Disk:tmp:kept:Tool.kxi";
    addToken(m_package, u"Site", u"");
    addToken(m_package, u"Given", u"Disk:Users:ann:Given");
    addToken(m_package, u"Climbs", u"");
    addToken(m_package, u"Led", u"");
  }

  void writeRecord(const CZorbTypedVector<CString>& chosen) {
    InstalledItems items;
    items.m_chosenFolders = chosen;
    CZorbInstallTransaction transaction;
    CZorbInstallTransaction::Scope scope(transaction);
    ASSERT_EQ(
        InstallRecord::Write(transaction, m_engine.InstallRecordPath(&m_product, &m_tool), items),
        0);
    scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  }

  CZorbPlexar m_engine{nullptr};
  testsupport::TestProduct m_product{u"Host 1"};
  CZorbExtension m_tool;
  CZorbExtension m_package;
};

// The record's folders are trusted while the look-up lives, for its
// extension; its description's definitions are not, where the record says.
TEST_F(RecordedFoldersTest, TheRecordsFoldersAreTrustedWhileItLives) {
  writeRecord({CString(u"Disk:Users:ann:Picked")});
  const CZorbExtension other = Described(u"Disk:tmp:ins:Other.kxi");
  {
    const RecordedFolders recorded(m_engine, &m_product, &m_tool,
                                   [this]() -> const CZorbExtension* { return &m_package; });
    EXPECT_FALSE(recorded.Unrecorded());
    EXPECT_TRUE(m_engine.Chosen().IsChosen(u"Disk:Users:ann:Picked", &m_tool));
    EXPECT_FALSE(m_engine.Chosen().IsChosen(u"Disk:Users:ann:Sites", &m_tool));
    EXPECT_FALSE(m_engine.Chosen().IsChosen(u"Disk:Users:ann:Picked", &other));
    {
      const RecordedFolders nested(m_engine, &m_product, &m_tool);
      EXPECT_EQ(nested.Folders().size(), 1u);
    }
    EXPECT_TRUE(m_engine.Chosen().IsChosen(u"Disk:Users:ann:Picked", &m_tool));
  }
  EXPECT_FALSE(m_engine.Chosen().IsChosen(u"Disk:Users:ann:Picked", &m_tool));
}

// Without a record, a definition is the person's only where the kept
// package leaves the token undefined, and it names a folder that stays
// where it is put; a look-up that only keeps files takes every such one,
// and one without the kept package none.
TEST_F(RecordedFoldersTest, WithoutARecordOnlyWhatThePackageLeftOpenIsThePersons) {
  struct Case {
    const char* name;
    bool withPackage;
    bool anyDefinition;
    std::vector<std::u16string> folders;
  };
  const Case cases[] = {
      {"package", true, false, {u"Disk:Users:ann:Sites:"}},
      {"anyDefinition", false, true, {u"Disk:Users:ann:Sites:", u"Disk:Users:ann:Given:"}},
      {"none", false, false, {}},
  };
  for (const Case& c : cases) {
    int asked = 0;
    RecordedFolders::KeptDescription kept;
    if (c.withPackage)
      kept = [&]() -> const CZorbExtension* {
        ++asked;
        return &m_package;
      };
    const RecordedFolders recorded(m_engine, &m_product, &m_tool, kept, c.anyDefinition);
    std::vector<std::u16string> folders;
    for (const CString& folder : recorded.Folders()) folders.emplace_back(folder.Get());
    EXPECT_EQ(folders, c.folders) << c.name;
    EXPECT_EQ(recorded.Unrecorded(), !c.folders.empty()) << c.name;
    EXPECT_LE(asked, 1) << c.name;
    for (const std::u16string& folder : c.folders)
      EXPECT_TRUE(m_engine.Chosen().IsChosen(folder.c_str(), &m_tool)) << c.name;
  }
  EXPECT_FALSE(m_engine.Chosen().IsChosen(u"Disk:Users:ann:Sites", &m_tool));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

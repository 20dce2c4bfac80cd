// What an insert puts into a host's toolbars or insert bar comes out again
// whole: a toolbar or category it added with all it holds (separators and
// elements copied as they stood included), items without an id beside its
// own, a fallback toolbar it made; a toolbar or category that was the
// host's keeps exactly its own items. Installed, carried over into the
// store's description copy and read again, disabled, enabled and removed,
// the host's file is byte for byte what it was.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>

#include "config/CZorbConfigChanges.h"
#include "config/tests/ChangeSetApplier.h"
#include "config/tests/ChangeSetReader.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::ApplyChangeSet;
using configtest::Operation;
using configtest::ReadChangeSets;
using configtest::Written;

struct Row {
  const char* name;
  // The host's file below the configuration folder; its fixture in
  // testdata/config2 has the same name.
  const char* relative;
  const char16_t* set;
  // Texts the install puts into the host's file.
  const char* added[2];
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

const Row kRows[] = {
    {"new toolbar holding a separator and a change element",
     "Toolbars/toolbars.xml",
     u"<toolbar-changes><toolbar-insert><toolbar id=\"MyExt_Bar\" label=\"Mine\">"
     u"<button id=\"MyExt_A\" command=\"a()\" /><separator /><toolbar-remove id=\"LW_New\" />"
     u"</toolbar></toolbar-insert></toolbar-changes>",
     {"MyExt_Bar", "toolbar-remove"}},
    {"items merged into the host's toolbar",
     "Toolbars/toolbars.xml",
     u"<toolbar-changes><toolbar-insert><toolbar id=\"LW_Standard\"><separator />"
     u"<button id=\"MyExt_S\" command=\"s()\" /></toolbar></toolbar-insert></toolbar-changes>",
     {"MyExt_S", nullptr}},
    {"items with a separator between them",
     "Toolbars/toolbars.xml",
     u"<toolbar-changes><toolbar-item-insert insertAfter=\"LW_CodeView\">"
     u"<button id=\"MyExt_1\" /><separator /><button id=\"MyExt_2\" />"
     u"</toolbar-item-insert></toolbar-changes>",
     {"MyExt_1", "MyExt_2"}},
    {"a separator alone",
     "Toolbars/toolbars.xml",
     u"<toolbar-changes><toolbar-item-insert appendTo=\"LW_Standard\"><separator mine=\"1\" />"
     u"</toolbar-item-insert></toolbar-changes>",
     {"mine=", nullptr}},
    {"items in the fallback toolbar it made",
     "Toolbars/toolbars.xml",
     u"<toolbar-changes><toolbar-item-insert insertBefore=\"LW_Nowhere\">"
     u"<button id=\"MyExt_F\" /><separator /></toolbar-item-insert></toolbar-changes>",
     {"Miscellaneous_Toolbar", "MyExt_F"}},
    {"new category holding a separator",
     "Objects/insertbar.xml",
     u"<insertbar-changes><insertbar-insert insertAfter=\"LW_Insertbar_Layout\">"
     u"<category id=\"MyExt_Cat\" folder=\"Mine\"><button id=\"MyExt_B\" label=\"B\" />"
     u"<separator /><comment>mine</comment></category></insertbar-insert></insertbar-changes>",
     {"MyExt_Cat", nullptr}},
    {"insert-bar items led by a separator",
     "Objects/insertbar.xml",
     u"<insertbar-changes><insertbar-item-insert prependTo=\"LW_Insertbar_Forms\">"
     u"<separator /><button id=\"MyExt_I\" label=\"I\" /></insertbar-item-insert>"
     u"</insertbar-changes>",
     {"MyExt_I", nullptr}},
};

class AddedComesOut : public testsupport::SandboxTest, public ::testing::WithParamInterface<Row> {
 protected:
  std::string HostBytes() { return sandbox.readFile("Config/" + std::string(GetParam().relative)); }

  static std::unique_ptr<CZorbConfigChanges> Again(const CZorbConfigChanges& set) {
    auto sets = ReadChangeSets(Written(set));
    if (sets.size() != 1) return nullptr;
    return std::move(sets.front());
  }
};

TEST_P(AddedComesOut, InstallDisableEnableAndRemoveInLaterRuns) {
  const Row& row = GetParam();
  const std::string relative = row.relative;
  const std::string original = TempDir::read(std::string(PLEXAR_TESTDATA_DIR) + "/config2/" +
                                             relative.substr(relative.find('/') + 1));
  sandbox.writeFile("Config/" + relative, original);
  const std::u16string config = sandbox.colon("Config");

  auto sets = ReadChangeSets(CString(row.set));
  ASSERT_EQ(sets.size(), 1u);
  auto installed = ApplyChangeSet(*sets.front(), config, Operation::Install);
  ASSERT_EQ(installed.errors, 0) << installed.firstError;
  const std::string afterInstall = HostBytes();
  for (const char* added : row.added) {
    if (!added) continue;
    EXPECT_NE(afterInstall.find(added), std::string::npos) << added << afterInstall;
  }

  std::unique_ptr<CZorbConfigChanges> disabling = Again(*sets.front());
  ASSERT_TRUE(disabling);
  EXPECT_EQ(ApplyChangeSet(*disabling, config, Operation::Disable).errors, 0);
  EXPECT_EQ(HostBytes(), original);

  // The same extension can be enabled again, and ends as installed.
  auto enabled = ApplyChangeSet(*disabling, config, Operation::Enable);
  EXPECT_EQ(enabled.errors, 0) << enabled.firstError;
  EXPECT_EQ(HostBytes(), afterInstall);

  std::unique_ptr<CZorbConfigChanges> removing = Again(*disabling);
  ASSERT_TRUE(removing);
  EXPECT_EQ(ApplyChangeSet(*removing, config, Operation::Remove).errors, 0);
  EXPECT_EQ(HostBytes(), original);
}

INSTANTIATE_TEST_SUITE_P(ToolbarsAndInsertBar, AddedComesOut, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& param) {
                           std::string name;
                           for (const char* c = param.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace PLEXAR_UNITY_ID
}  // namespace

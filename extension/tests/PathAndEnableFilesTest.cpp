/*
 * Tests the two small list files saved beside extensions. CZorbExtensionPaths holds a sorted set
 * of absolute file paths with their types plus a sorted set of ids, and CZorbEnableExtensionFile
 * holds a sorted set of description file names. Each Save writes a byte order mark, an XML
 * declaration and one root with a line per entry, to the given path or else to m_path. Further
 * tests cover inserting with an iterator hint, saving with no path or under injected faults,
 * loading that reads nothing, and copying.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "extension/CZorbEnableExtensionFile.h"
#include "extension/CZorbExtensionPaths.h"
#include "extension/tests/ExtensionTestSupport.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/SandboxMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Every saved file starts with these two; the declaration ends in a carriage return like each
// written line.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r";

class PathAndEnableFiles : public testsupport::SandboxTest {
 protected:
  CString Colon(const std::string& relative) const {
    return CString(sandbox.colon(relative).c_str());
  }
};

TEST_F(PathAndEnableFiles, APathFileListsEachPathOnceInKeyOrderThenTheIds) {
  CZorbExtensionPaths paths;
  // A repeated path is stored once. Keys sort by code unit, so the upper-case "B" folder comes
  // before "a" and "b".
  paths.InsertAbsoluteFilePath(CString(u"Disk:b:tool.js"), 1);
  paths.InsertAbsoluteFilePath(CString(u"Disk:a & b:<x>.js"), 4);
  paths.InsertAbsoluteFilePath(CString(u"Disk:b:tool.js"), 1);
  paths.InsertAbsoluteFilePath(CString(u"Disk:B:caps.js"), 2);
  paths.InsertWBXSId(CString(u"com.example.z"));
  paths.InsertWBXSId(CString(u"com.example.a"));
  paths.InsertWBXSId(CString(u"com.example.z"));
  paths.m_path = Colon("Users/ann/tools.kxi_path");

  ASSERT_EQ(paths.Save(nullptr), 0);
  // Entries are written raw, so "&" and "<x>" appear unescaped.
  EXPECT_EQ(sandbox.readFile("Users/ann/tools.kxi_path"), kBom + kDeclaration +
                                                              "<Paths>\r"
                                                              "\t<file>Disk:B:caps.js</file>\r"
                                                              "\t<file>Disk:a & b:<x>.js</file>\r"
                                                              "\t<file>Disk:b:tool.js</file>\r"
                                                              "\t<wbxs>com.example.a</wbxs>\r"
                                                              "\t<wbxs>com.example.z</wbxs>\r"
                                                              "</Paths>\r");
  // Only the plug-in is remembered as one, and that list is not written.
  ASSERT_EQ(paths.m_pluginFiles.size(), 1u);
  // Only the path inserted with type 4 lands in m_pluginFiles.
  EXPECT_EQ(exttest::U(paths.m_pluginFiles.begin()->first), u"Disk:a & b:<x>.js");
}

// Paths in a description's order: runs in key order, a name that sorts
// back ("f10" after "f9"), a folder that sorts before those listed, one
// listed twice in a row and one again later. Listed beside the last path,
// they end as listed one by one.
TEST_F(PathAndEnableFiles, PathsListedBesideTheLastEndAsListedOneByOne) {
  const char16_t* const order[] = {u"Disk:d1:f0.js",   u"Disk:d1:f1.js",  u"Disk:d1:f9.js",
                                   u"Disk:d1:f10.js",  u"Disk:d1:f10.js", u"Disk:d1:f2.js",
                                   u"Disk:d0:f0.js",   u"Disk:d10:f0.js", u"Disk:d1:f1.js",
                                   u"Disk:e:x.plugin", u"Disk:a.js",      u"Disk:z:z.js"};
  CZorbExtensionPaths single;
  CZorbExtensionPaths hinted;
  // last starts at end() and is passed by reference; each insert leaves it on the entry just
  // inserted or found, as the check in the loop shows.
  CZorbExtensionPaths::PathMap::iterator last = hinted.m_files.end();
  for (const char16_t* path : order) {
    // Paths holding ".plugin" go in as type 4, so the plug-in list is checked with hints as well.
    const int32_t type = CString(path).Find(u".plugin") >= 0 ? 4 : 1;
    single.InsertAbsoluteFilePath(CString(path), type);
    hinted.InsertAbsoluteFilePath(CString(path), type, last);
    EXPECT_EQ(last->first, CString(path));
  }
  EXPECT_EQ(hinted.m_files, single.m_files);
  EXPECT_EQ(hinted.m_pluginFiles, single.m_pluginFiles);
  // Twelve listed, two of them repeats, leaves ten distinct paths.
  EXPECT_EQ(hinted.m_files.size(), 10u);
}

TEST_F(PathAndEnableFiles, EmptyFilesHoldOnlyTheDeclarationAndTheRoot) {
  CZorbExtensionPaths paths;
  ASSERT_EQ(paths.Save(Colon("Users/ann/empty.kxi_path")), 0);
  EXPECT_EQ(sandbox.readFile("Users/ann/empty.kxi_path"),
            kBom + kDeclaration + "<Paths>\r</Paths>\r");

  CZorbEnableExtensionFile enabled;
  ASSERT_EQ(enabled.Save(Colon("Users/ann/Lumen 9.enabled_EnableAllExt")), 0);
  EXPECT_EQ(sandbox.readFile("Users/ann/Lumen 9.enabled_EnableAllExt"),
            kBom + kDeclaration +
                "<EnabledExtensionForEnableForALL>\r</EnabledExtensionForEnableForALL>\r");

  // Only ids: no file line.
  paths.InsertWBXSId(CString(u"id"));
  CString text;
  // At indent 1 the declaration and root get one tab and each entry gets two.
  paths.BuildXml(1, text);
  EXPECT_EQ(exttest::U(text),
            u"\t<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\t<Paths>\r\t\t<wbxs>id</wbxs>\r"
            u"\t</Paths>\r");
}

TEST_F(PathAndEnableFiles, AnEnableFileListsEachNameOnce) {
  CZorbEnableExtensionFile enabled;
  enabled.InsertKXIFileName(CString(u"tools.kxi"));
  enabled.InsertKXIFileName(CString(u"A&B.kxi"));
  // The repeated name is kept once, and the output sorts "A&B.kxi" before "tools.kxi".
  enabled.InsertKXIFileName(CString(u"tools.kxi"));
  enabled.m_path = Colon("Users/ann/Lumen 9.enabled_EnableAllExt");
  ASSERT_EQ(enabled.Save(nullptr), 0);
  EXPECT_EQ(sandbox.readFile("Users/ann/Lumen 9.enabled_EnableAllExt"),
            kBom + kDeclaration +
                "<EnabledExtensionForEnableForALL>\r"
                "\t<KXIName>A&B.kxi</KXIName>\r"
                "\t<KXIName>tools.kxi</KXIName>\r"
                "</EnabledExtensionForEnableForALL>\r");
}

TEST_F(PathAndEnableFiles, SavingNeedsAPathAndReplacesTheFileWhole) {
  CZorbExtensionPaths paths;
  CZorbEnableExtensionFile enabled;
  // With no path given and none of its own, Save returns -1; an empty string counts as no path.
  EXPECT_EQ(paths.Save(nullptr), -1);
  EXPECT_EQ(enabled.Save(u""), -1);

  // A given path wins over the own one.
  paths.m_path = Colon("Users/ann/own.kxi_path");
  paths.InsertAbsoluteFilePath(CString(u"Disk:x"), 1);
  // The given path is written and m_path is left untouched.
  ASSERT_EQ(paths.Save(Colon("Users/ann/given.kxi_path")), 0);
  EXPECT_TRUE(sandbox.exists("Users/ann/given.kxi_path"));
  EXPECT_FALSE(sandbox.exists("Users/ann/own.kxi_path"));

  // A failed write leaves the old file as it was.
  sandbox.writeFile("Users/ann/own.kxi_path", "previous");
  platform::FaultInjectingFileSystem faults;
  // Writes and renames on own.kxi_path fail with ENOSPC.
  faults.failPath("own.kxi_path", ENOSPC, platform::kFsWrite | platform::kFsRename);
  {
    // The override holds only inside these braces.
    platform::FileSystemOverride use(faults);
    EXPECT_EQ(paths.Save(nullptr), -1);
  }
  EXPECT_EQ(sandbox.readFile("Users/ann/own.kxi_path"), "previous");

  // Nothing is read.
  EXPECT_EQ(paths.Load(Colon("Users/ann/own.kxi_path"), nullptr), 0);
  EXPECT_EQ(enabled.Load(nullptr, nullptr), 0);
  EXPECT_EQ(paths.m_files.size(), 1u);
}

TEST_F(PathAndEnableFiles, CopiesTakeTheListsAndThePathButNotThePlugins) {
  CZorbExtensionPaths paths;
  paths.m_path = u"Disk:own";
  paths.InsertAbsoluteFilePath(CString(u"Disk:plugin.bundle"), 4);
  paths.InsertWBXSId(CString(u"id"));
  // The clone gets the lists and the path but an empty plug-in list.
  std::unique_ptr<CZorbExtensionPaths> clone(paths.Clone());
  CZorbExtensionPaths assigned;
  assigned.InsertAbsoluteFilePath(CString(u"Disk:old"), 1);
  assigned.InsertAbsoluteFilePath(CString(u"Disk:oldplugin"), 4);
  // Assignment takes the lists and the path but keeps the target's own plug-in list.
  assigned = paths;
  for (const CZorbExtensionPaths* copy : {clone.get(), &assigned}) {
    CString mine, theirs;
    copy->BuildXml(0, mine);
    paths.BuildXml(0, theirs);
    EXPECT_EQ(exttest::U(mine), exttest::U(theirs));
    EXPECT_EQ(exttest::U(copy->m_path), u"Disk:own");
  }
  EXPECT_TRUE(clone->m_pluginFiles.empty());
  ASSERT_EQ(assigned.m_pluginFiles.size(), 1u);
  EXPECT_EQ(exttest::U(assigned.m_pluginFiles.begin()->first), u"Disk:oldplugin");

  CZorbEnableExtensionFile enabled;
  enabled.m_path = u"Disk:flags";
  enabled.InsertKXIFileName(CString(u"a.kxi"));
  // The enable file clone must write the same text and keep the path.
  std::unique_ptr<CZorbEnableExtensionFile> enabledClone(enabled.Clone());
  CString mine, theirs;
  enabledClone->BuildXml(0, mine);
  enabled.BuildXml(0, theirs);
  EXPECT_EQ(exttest::U(mine), exttest::U(theirs));
  EXPECT_EQ(exttest::U(enabledClone->m_path), u"Disk:flags");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

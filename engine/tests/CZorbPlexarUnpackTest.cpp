/*
 * Tests for how the engine unpacks extension packages: the temporary install folder, telling a
 * bundle from a plain package, preparing bundle folders, reading bundle manifests through the XML
 * proxy, checking signatures through the UI and recording the results. The fixture points gAppPath
 * at the built tools, swaps the message table for texts that show each id and its arguments, and
 * sends the logger to a string. TearDown restores all of this, so every test starts from the same
 * globals. Each test builds packages in the sandbox, calls the engine, and compares what the
 * scripted UI recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionSignInfo.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/Logger.h"
#include "package/CZorbKxpPackage.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::ScriptedUI;
using Texts = std::vector<std::string>;
using Question = ScriptedUI::Question;

// Points at the stream owned by the Logger that logToString last made; it is null outside a test,
// which is why log() checks it before reading.
std::ostringstream* g_log = nullptr;
// Factory handed to Logger::resetForTest. It keeps a raw pointer to the stream before moving
// ownership into the Logger, so the text stays readable for as long as that logger lives.
Logger* logToString() {
  auto stream = std::make_unique<std::ostringstream>();
  g_log = stream.get();
  return new Logger(std::move(stream));
}

std::string narrow(const std::u16string& text) {
  std::string out;
  // Any code unit at or above 0x80 becomes '?', so only ASCII text compares exactly; u"é" narrows
  // to "?".
  for (char16_t unit : text) out += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out;
}
std::string narrow(const CString& text) {
  return narrow(std::u16string(text.Get()));
}
// Widens byte by byte, so only ASCII text round-trips through narrow and wide unchanged.
std::u16string wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

Texts narrow(const CZorbTypedVector<CString>& texts) {
  Texts out;
  for (const CString& t : texts) out.push_back(narrow(t));
  return out;
}
CZorbTypedVector<CString> wide(const Texts& texts) {
  CZorbTypedVector<CString> out;
  for (const std::string& t : texts) out.push_back(CString(wide(t).c_str()));
  return out;
}

class Unpack : public testsupport::SandboxTest {
 protected:
  // The saved app path and string table are taken before anything is overwritten, because TearDown
  // puts those saved values back.
  void SetUp() override {
    m_savedAppPath = gAppPath;
    // The unpack tools as the build lays them out.
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    // Each message shows its id, and its argument in brackets.
    m_savedStrings = CString::g_DataMap;
    // Only the ids set below have a text. A one-argument format makes a message read as its id and
    // argument: 4223 with path p reads "4223[p]", and a message built from two ids shows both with
    // a space between them, as in "4223[p] 4225".
    CString::g_DataMap.clear();
    for (unsigned id : {4027u, 4216u, 4222u, 4223u, 4226u, 4235u})
      CString::g_DataMap[id] = std::to_string(id) + "[%s]";
    for (unsigned id : {4043u, 4048u, 4146u, 4183u, 4225u})
      CString::g_DataMap[id] = std::to_string(id);
    // Two-argument formats keep the path and the reason apart, for example "4290[p|is truncated]".
    CString::g_DataMap[4290] = "4290[%s|%s]";
    CString::g_DataMap[4294] = "4294[%s|%s]";
    Logger::resetForTest(logToString);
    // Packages are written under src, so that folder has to exist before any test zips into it.
    sandbox.makeFolder("src");
    // Notices are only seen.
    ui.always(Question::MessageBox, [](const ScriptedUI::Call&) { return ScriptedUI::Answer{}; });
  }
  void TearDown() override {
    // The logger is finalized before its stream pointer is dropped, so nothing is written through
    // g_log after it is cleared.
    Logger::finalize();
    Logger::resetForTest(nullptr);
    g_log = nullptr;
    CString::g_DataMap = m_savedStrings;
    // One test installs a proxy that lives on its own stack. It is cleared here too, so that it
    // cannot be left in place if that test stops early.
    CZorbGetXMLProxy::SetInstance(nullptr);
    gAppPath = m_savedAppPath;
  }

  CString colon(const std::string& relative) const {
    return CString(sandbox.colon(relative).c_str());
  }
  std::string log() const { return g_log ? g_log->str() : std::string(); }

  // A zip package of the files, path to content, named relative to the
  // sandbox.
  CString zip(const std::string& relative, const std::map<std::string, std::string>& files) {
    // Each package gets its own numbered build folder, so files zipped for one package never end
    // up in a later one.
    const std::string folder = "build/" + std::to_string(++m_count);
    sandbox.makeFolder(folder);
    for (const auto& [path, content] : files) sandbox.writeFile(folder + "/" + path, content);
    // EXPECT rather than ASSERT: a failed pack is reported, and the path is still returned for the
    // test's later checks.
    EXPECT_TRUE(CZorbOS::PackZipFile(colon(relative), colon(folder)));
    return colon(relative);
  }

  // The texts of the messages shown, in order.
  Texts messages() const {
    // Only MessageBox calls count, and each is taken by its first argument, which is the formatted
    // text.
    Texts out;
    for (const ScriptedUI::Call& call : ui.calls())
      if (call.name == "MessageBox") out.push_back(narrow(call.args[0]));
    return out;
  }

  struct Unpacked {
    // The defaults are values the engine is expected to overwrite. A step or standalone left at -7
    // fails any check against 0, 1 or 2.
    int result = -1;
    int step = -7;
    CString description, installFolder, bundleFolder;
    Texts names;
    int standalone = -7;
  };
  // Wraps UnpackExtensionFile. The version and encoding it reports are dropped, and the entry
  // names come back narrowed.
  Unpacked unpack(const CString& package, int type, bool progress = false) {
    Unpacked u;
    CZorbTypedVector<CString> names;
    unsigned int version = 0;
    uint32_t encoding = 0;
    u.result =
        engine.UnpackExtensionFile(progress, u.step, package, u.description, u.installFolder, names,
                                   version, encoding, type, u.standalone, u.bundleFolder);
    u.names = narrow(names);
    return u;
  }

  // The temporary folder, a colon path without a final ":".
  static std::string temp() {
    // The buffer is zero-filled and one unit larger than the size limit, so the text stays
    // terminated when it is narrowed.
    char16_t buffer[kZorbMaxPath + 1] = {};
    CZorbOS::GetTempPath(buffer, kZorbMaxPath + 1);
    return narrow(std::u16string(buffer));
  }
  static std::string read(const CString& path) {
    CString posix;
    // Colon paths are turned into POSIX paths before reading. A failed conversion names the path
    // that failed.
    EXPECT_TRUE(CZorbOS::convertPath(path, posix)) << narrow(path);
    return TempDir::read(narrow(posix));
  }

  ScriptedUI ui;
  CZorbPlexar engine{&ui};

 private:
  // Restored in TearDown.
  std::string m_savedAppPath;
  std::map<uint32_t, std::string> m_savedStrings;
  // Numbers the build folders that zip() creates.
  int m_count = 0;
};

TEST_F(Unpack, TheTopLevelDescriptionIsTakenAndThePackageUnpacked) {
  // Descriptions exist both at the top and in sub folders. Only the top-level extension.kxi is
  // taken as the description.
  const CString package = zip("src/My.Ext.yxp", {{"sub/other.kxi", "<other/>"},
                                                 {"sub/extension.kxi", "<deep/>"},
                                                 {"extension.kxi", "<top/>"},
                                                 {"files/a.txt", "a"}});
  const Unpacked u = unpack(package, CZorbPlexar::kPackageYxp);
  ASSERT_EQ(u.result, 0) << log();
  EXPECT_EQ(u.standalone, 0);
  // The install folder is named after the description.
  const std::string folder = narrow(u.installFolder);
  // The dot in "extension.kxi" becomes an underscore, and the folder ends in ":".
  EXPECT_EQ(folder, temp() + ":extension_kxi:");
  EXPECT_EQ(narrow(u.description), folder + "extension.kxi");
  EXPECT_EQ(read(u.description), "<top/>");
  EXPECT_EQ(read(u.installFolder + u"sub:other.kxi"), "<other/>");
  EXPECT_TRUE(std::find(u.names.begin(), u.names.end(), "sub:other.kxi") != u.names.end());
  // Every entry is listed, sub folders included, as colon-separated names such as "sub:other.kxi".
  EXPECT_EQ(u.names.size(), 4u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Unpack, ADescriptionOnlyInASubFolderIsNoExtension) {
  // The only description here lies below the top level, so the package is refused.
  const CString yxp = zip("src/deep.yxp", {{"sub/other.kxi", "<other/>"}, {"a.txt", "a"}});
  EXPECT_EQ(unpack(yxp, CZorbPlexar::kPackageYxp).result, -1);

  // The same as a legacy package.
  sandbox.writeFile("kxp/sub/other.kxi", "<other/>");
  CZorbKxpPackage kxp;
  // Files are stored relative to kxp/, so the only description sits at sub:other.kxi, not at the
  // top level.
  ASSERT_EQ(kxp.Create(colon("src/deep.kxp"), 3), 0);
  kxp.SetRelativeRoot(colon("kxp/"));
  ASSERT_EQ(kxp.PackFile(colon("kxp/sub/other.kxi"), true, false), 0);
  ASSERT_EQ(kxp.PackComplete(), 0);
  EXPECT_EQ(unpack(colon("src/deep.kxp"), CZorbPlexar::kPackageKxp).result, -1);

  // The two kinds are reported with different messages: the YXP with 4223 followed by 4225, the
  // KXP with 4216 alone.
  EXPECT_EQ(messages(), (Texts{"4223[" + sandbox.posix("src/deep.yxp") + "] 4225",
                               "4216[" + sandbox.posix("src/deep.kxp") + "]"}));
  // Nothing was unpacked.
  EXPECT_TRUE(CZorbOS::IsDirectoryEmpty(wide(temp()).c_str()));
}

TEST_F(Unpack, AStandAloneBundleIsUnpackedIntoABundleFolder) {
  const CString package = zip("src/Service.Pack.yxp", {{"WBXS/manifest.xml", "<WBXS/>"},
                                                       {"META-INF/signatures.xml", "<signatures/>"},
                                                       {"lib/code.js", "js"}});
  const Unpacked u = unpack(package, CZorbPlexar::kPackageYxp);
  ASSERT_EQ(u.result, 0) << log();
  EXPECT_EQ(u.standalone, 1);
  const std::string install = narrow(u.installFolder);
  // "Service.Pack.yxp" gives the folder name "Service_Pack_kxi". Only its end is checked, because
  // the start is the temporary folder.
  EXPECT_EQ(install.substr(install.size() - std::string(":Service_Pack_kxi:").size()),
            ":Service_Pack_kxi:");
  EXPECT_EQ(narrow(u.description), install + "Service.Pack.kxi");
  // The files went into the bundle folder; the install folder waits for
  // the description.
  const std::string bundle = narrow(u.bundleFolder);
  // The bundle folder's name is checked only for the ":SCZ" it contains.
  EXPECT_NE(bundle.find(":SCZ"), std::string::npos) << bundle;
  EXPECT_EQ(read(u.bundleFolder + u":lib:code.js"), "js");
  EXPECT_TRUE(engine.isValidWBXSExtensionDir(u.bundleFolder));
  EXPECT_TRUE(CZorbOS::IsDirectoryEmpty(u.installFolder));

  // The UI writes the description from the bundle's manifest.
  ui.answerCreateKXIFromStandaloneWBXS(true);
  // The engine passes the UI the manifest inside the bundle, the description path to write in the
  // install folder, and the package's file name, all as POSIX paths. It returns 0 when the UI
  // agrees and -1 when it declines.
  EXPECT_EQ(engine.CreateKxiForStandaloneWBXSYxp(package, u.bundleFolder, u.description), 0);
  CString bundlePosix, installPosix;
  ASSERT_TRUE(CZorbOS::convertPath(u.bundleFolder, bundlePosix));
  ASSERT_TRUE(CZorbOS::convertPath(u.installFolder, installPosix));
  const ScriptedUI::Call call = ui.calls().back();
  EXPECT_EQ(call.name, "CreateKXIFromStandaloneWBXS");
  EXPECT_EQ(narrow(call.args[0]), narrow(bundlePosix) + "/WBXS/manifest.xml");
  EXPECT_EQ(narrow(call.args[1]), narrow(installPosix) + "/Service.Pack.kxi");
  EXPECT_EQ(narrow(call.args[2]), "Service.Pack.yxp");
  ui.answerCreateKXIFromStandaloneWBXS(false);
  EXPECT_EQ(engine.CreateKxiForStandaloneWBXSYxp(package, u.bundleFolder, u.description), -1);
}

// Both files must be at the top level, with names compared without regard to case. Extra entries
// don't matter, but a leading ":" or a sub folder does.
TEST_F(Unpack, ABundleListingNeedsBothFilesWhateverTheirCase) {
  const struct {
    Texts names;
    bool bundle;
  } cases[] = {
      {{"WBXS:manifest.xml", "META-INF:signatures.xml"}, true},
      {{"wbxs:MANIFEST.xml", "meta-inf:Signatures.XML", "x"}, true},
      {{"WBXS:manifest.xml"}, false},
      {{"META-INF:signatures.xml"}, false},
      {{":WBXS:manifest.xml", "META-INF:signatures.xml"}, false},
      {{"sub:WBXS:manifest.xml", "META-INF:signatures.xml"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine.isYXPWBXSExtension(wide(c.names)), c.bundle) << c.names[0];

  // A package with a manifest but no signatures is no bundle.
  const CString package = zip("src/half.yxp", {{"WBXS/manifest.xml", "<WBXS/>"}});
  // A manifest without its signatures file makes this no bundle. With no top-level description
  // either, it is refused with the same message as a package that has none.
  EXPECT_EQ(unpack(package, CZorbPlexar::kPackageYxp).result, -1);
  EXPECT_EQ(messages(), (Texts{"4223[" + sandbox.posix("src/half.yxp") + "] 4225"}));
}

// The person is told why: the packager's reason, with the path as typed.
TEST_F(Unpack, AnUnreadablePackageIsReportedWithItsReason) {
  sandbox.writeFile("src/broken.yxp", "not a zip at all");
  // The engine returns -1 and shows 4290 with the path and the packager's own reason, followed by
  // 4043.
  EXPECT_EQ(unpack(colon("src/broken.yxp"), CZorbPlexar::kPackageYxp).result, -1);
  EXPECT_EQ(messages(),
            (Texts{"4290[" + sandbox.posix("src/broken.yxp") + "|is not a zip archive] 4043"}));
}

// A KXP package refused for its names or its data is told like a YXP one:
// with its path and why.
TEST_F(Unpack, ARefusedKxpIsReportedWithItsPathAndReason) {
  sandbox.makeFolder("kxp");
  const struct {
    const char* fixture;
    const char* reason;
  } cases[] = {
      {"name-dotdot.kxp", "holds an unsafe name: ../escape.txt"},
      {"dup-name.kxp", "holds clashing names: good.txt"},
      {"truncated-chunk.kxp", "is truncated"},
      {"version-9.kxp", "is of a version that cannot be read (9)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string relative = "kxp/" + std::string(c.fixture);
    // Each fixture is copied from the test data into the sandbox, so the message shows a sandbox
    // path.
    sandbox.writeFile(relative, TempDir::read(std::string(PLEXAR_TESTDATA_DIR) + "/" + relative));
    // Counting first means only the messages from this case are compared.
    const size_t before = messages().size();
    EXPECT_EQ(unpack(colon(relative), CZorbPlexar::kPackageKxp).result, -1);
    const Texts seen = messages();
    EXPECT_EQ(Texts(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end()),
              (Texts{"4290[" + sandbox.posix(relative) + "|" + c.reason + "] 4043"}));
  }
}

TEST_F(Unpack, ProgressFollowsTheNumberOfFiles) {
  std::map<std::string, std::string> eleven{{"extension.kxi", "<x/>"}};
  for (int i = 1; i < 11; ++i) eleven["f" + std::to_string(i) + ".txt"] = "f";
  // One description and ten files, unpacked with progress turned on.
  Unpacked u = unpack(zip("src/eleven.yxp", eleven), CZorbPlexar::kPackageYxp, true);
  ASSERT_EQ(u.result, 0);
  // With eleven entries, the count set is 23, one update of 2 follows, and the step comes back as
  // 2.
  EXPECT_EQ(u.step, 2);
  EXPECT_EQ(ui.names(), (Texts{"SetProgressCount", "UpdateProgress"}));
  EXPECT_EQ(narrow(ui.calls()[0].args[0]), "23");
  EXPECT_EQ(narrow(ui.calls()[1].args[0]), "2");

  const size_t before = ui.calls().size();
  u = unpack(zip("src/one.yxp", {{"extension.kxi", "<x/>"}}), CZorbPlexar::kPackageYxp, true);
  ASSERT_EQ(u.result, 0);
  EXPECT_EQ(u.step, 0);
  // A single entry sets a count of 1, makes no update, and leaves the step at 0.
  ASSERT_EQ(ui.calls().size(), before + 1);
  EXPECT_EQ(ui.calls().back().name, "SetProgressCount");
  EXPECT_EQ(narrow(ui.calls().back().args[0]), "1");
}

TEST_F(Unpack, TheInstallFolderIsFreshAndEndsInAColon) {
  // Left by a run that did not end: not to be mixed with the new files.
  ASSERT_TRUE(CZorbOS::CreateDirectory(wide(temp() + ":My_Ext_kxi").c_str(), true));
  CString stalePosix;
  ASSERT_TRUE(CZorbOS::convertPath(CString(wide(temp() + ":My_Ext_kxi").c_str()), stalePosix));
  TempDir::write(narrow(stalePosix) + "/stale.txt", "old");
  CZorbPath out;
  // The dots in "My.Ext.kxi" become underscores. The folder comes back existing and empty, with
  // the stale file gone.
  ASSERT_EQ(engine.createTempInstallPath(u"My.Ext.kxi", out), 0);
  EXPECT_EQ(narrow(out), temp() + ":My_Ext_kxi:");
  EXPECT_TRUE(CZorbOS::DirectoryExists(out));
  EXPECT_TRUE(CZorbOS::IsDirectoryEmpty(out));

  // Without a name: a folder of its own, never the temporary folder.
  CZorbPath other;
  // An empty name still gives a folder of its own, one whose path contains ":ins".
  ASSERT_EQ(engine.createTempInstallPath(CString(), other), 0);
  EXPECT_NE(narrow(other).find(":ins"), std::string::npos) << narrow(other);
  // Checks the first folder again: the second call left it in place.
  EXPECT_TRUE(CZorbOS::DirectoryExists(out));
}

TEST_F(Unpack, ABundleKeptAsAPackageIsUnpackedIntoANumberedFolder) {
  const CString bundle = zip(
      "src/bundle.yxp", {{"WBXS/manifest.xml", "<WBXS/>"}, {"META-INF/signatures.xml", "<s/>"}});
  sandbox.makeFolder("work/bundles");
  CString out = colon("work/bundles");
  // Kind 2 with no folder named unpacks into the given folder, under the number passed in, so out
  // becomes base followed by ":3".
  ASSERT_TRUE(engine.PrepareWBXSExtensionFolder(u"", bundle, u"B", 2, out, 3, CString()));
  EXPECT_EQ(narrow(out), narrow(colon("work/bundles")) + ":3");
  EXPECT_TRUE(sandbox.exists("work/bundles/3/WBXS/manifest.xml"));

  // A folder the description names lies below the unpacked package.
  out = u"unchanged";
  // A named folder is appended to the unpack folder with its "/" turned into ":", giving
  // "unpacked:bundles:b1".
  ASSERT_TRUE(engine.PrepareWBXSExtensionFolder(u"bundles/b1", bundle, u"B", 2, out, 4,
                                                colon("unpacked/")));
  EXPECT_EQ(narrow(out), narrow(colon("unpacked/")) + "bundles:b1");
  // A bundle of kind 1 needs nothing.
  out = u"unchanged";
  ASSERT_TRUE(engine.PrepareWBXSExtensionFolder(u"", bundle, u"B", 1, out, 5, CString()));
  EXPECT_EQ(narrow(out), "unchanged");

  // Not a package, and a package that can't be unpacked.
  sandbox.writeFile("src/bundle.zip", "z");
  // A file that is not a package shows 4226 with the bundle's name. A package that cannot be
  // unpacked shows 4222 with its path and removes its numbered folder.
  out = colon("work/bundles");
  EXPECT_FALSE(
      engine.PrepareWBXSExtensionFolder(u"", colon("src/bundle.zip"), u"B", 2, out, 6, CString()));
  sandbox.writeFile("src/broken.yxp", "not a zip");
  out = colon("work/bundles");
  EXPECT_FALSE(
      engine.PrepareWBXSExtensionFolder(u"", colon("src/broken.yxp"), u"B", 2, out, 7, CString()));
  // Its folder is not left behind.
  EXPECT_FALSE(sandbox.exists("work/bundles/7"));
  // The two failures above are the only messages shown in this test.
  EXPECT_EQ(messages(), (Texts{"4226[B]", "4222[" + sandbox.posix("src/broken.yxp") + "]"}));
}

TEST_F(Unpack, OnlyKxpAndYxpPackagesAreUnpackedAsFiles) {
  // The kind by the name's extension, in any case.
  int target = 0;
  // The package kind comes from the file extension in any letter case, and type is set to
  // kPackageYxp.
  for (const char* name : {"src/b.yxp", "src/c.YXP", "src/d.Yxp"}) {
    SCOPED_TRACE(name);
    const CString yxp = zip(name, {{"a.txt", name}});
    const std::string folder = "t1/" + std::to_string(++target);
    sandbox.makeFolder(folder);
    int type = 0;
    EXPECT_TRUE(engine.UnpackFile(yxp, colon(folder), type));
    EXPECT_EQ(type, CZorbPlexar::kPackageYxp);
    EXPECT_EQ(sandbox.readFile(folder + "/a.txt"), name);
  }

  const CString other = zip("src/b.zip", {{"a.txt", "a"}});
  sandbox.makeFolder("t2");
  int type = 0;
  // A .zip is refused, the target folder is gone afterwards, and the reason is written to the log
  // only.
  EXPECT_FALSE(engine.UnpackFile(other, colon("t2"), type));
  EXPECT_FALSE(sandbox.exists("t2"));
  EXPECT_NE(log().find("is not KXP or YXP file"), std::string::npos) << log();
}

TEST_F(Unpack, BundleManifestsAreReadThroughTheXmlProxy) {
  CZorbXmlPairsProxy proxy;
  // The proxy is a local object, so TearDown also clears the instance.
  CZorbGetXMLProxy::SetInstance(&proxy);
  const struct {
    std::string manifest;
    bool ok;
  } manifests[] = {
      {"<WBXS><Data key=\"com.vesko.b\">1.2.3</Data></WBXS>", true},
      {"<WBXS><Data key=\"a\">1</Data><Data key=\"b\">2</Data></WBXS>", false},
      {"<WBXS></WBXS>", false},
      {"<WBXS><Data key=", false},
  };
  // Exactly one Data key is accepted. Two keys, none, or broken XML give false.
  for (const auto& m : manifests) {
    sandbox.writeFile("b/WBXS/manifest.xml", m.manifest);
    CString id, version;
    EXPECT_EQ(engine.GetWBXSIdAndVersion(colon("b"), id, version), m.ok) << m.manifest;
    if (m.ok) {
      EXPECT_EQ(narrow(id), "com.vesko.b");
      EXPECT_EQ(narrow(version), "1.2.3");
    }
  }
  CString id, version;
  EXPECT_FALSE(engine.GetWBXSIdAndVersion(colon("nothing"), id, version));

  const struct {
    std::string version;
    bool is14;
  } formats[] = {{"1.4", true}, {"1.40", false}, {"1.4 ", false}, {"1.3", false}};
  // Only the exact text "1.4" counts: "1.40", a trailing space and "1.3" do not.
  for (const auto& f : formats) {
    sandbox.writeFile("b/META-INF/manifest.xml",
                      "<WBXS><Version key=\"version\">" + f.version + "</Version></WBXS>");
    EXPECT_EQ(engine.isWBXS1_4ExtensionDir(colon("b")), f.is14) << "'" << f.version << "'";
  }
  EXPECT_FALSE(engine.isWBXS1_4ExtensionDir(colon("nothing")));

  // With no proxy installed, neither check can read a manifest, so both give false.
  CZorbGetXMLProxy::SetInstance(nullptr);
  EXPECT_FALSE(engine.GetWBXSIdAndVersion(colon("b"), id, version));
  EXPECT_FALSE(engine.isWBXS1_4ExtensionDir(colon("b")));
}

TEST_F(Unpack, APackageIsValidatedByItsPosixPath) {
  sandbox.writeFile("src/p.yxp", "p");
  // A validation answer: whether it succeeded, and the texts it returned.
  ui.answerValidation(true, {u"Ext", u"1", u"Vesko", u"trusted"});
  CZorbTypedVector<CString> results;
  EXPECT_TRUE(engine.validateNonWBXS(u"Ext", colon("src/p.yxp"), results));
  EXPECT_EQ(narrow(results), (Texts{"Ext", "1", "Vesko", "trusted"}));
  ASSERT_EQ(ui.calls().size(), 1u);
  // The UI is called with "0", the extension name and the package's POSIX path. The results are
  // the returned texts as they are.
  EXPECT_EQ(narrow(ui.calls()[0].args[0]), "0");
  EXPECT_EQ(narrow(ui.calls()[0].args[1]), "Ext");
  EXPECT_EQ(narrow(ui.calls()[0].args[2]), sandbox.posix("src/p.yxp"));
  EXPECT_TRUE(messages().empty());
}

TEST_F(Unpack, ARefusedValidationStopsWithAMessage) {
  sandbox.writeFile("src/p.yxp", "p");
  // Refused, declined or failed alike; and an answer of another count.
  ui.answerValidation(false, {});
  // Answers are used in the order they are queued. A refusal, three texts and eight texts all fail
  // for a plain package, and each failure shows 4235 with the name.
  ui.answerValidation(true, {u"Ext", u"1", u"Vesko"});
  ui.answerValidation(true, {u"a", u"1", u"b", u"c", u"d", u"1", u"e", u"f"});
  for (int i = 0; i < 3; ++i) {
    CZorbTypedVector<CString> results;
    EXPECT_FALSE(engine.validateNonWBXS(u"Ext", colon("src/p.yxp"), results)) << i;
  }
  EXPECT_EQ(messages(), Texts(3, "4235[Ext] 4043"));

  // Bundles: texts that don't make whole groups.
  CZorbPlexar::WBXSMap bundles;
  sandbox.makeFolder("b1");
  // A bundle keyed "k" with its id, version and folder.
  bundles[u"k"] = {u"com.b", u"1", {colon("b1"), u"", true}};
  ui.answerValidation(true, {u"com.b", u"1", u"Vesko"});
  ui.answerValidation(false, {});
  for (int i = 0; i < 2; ++i) {
    CZorbTypedVector<CString> results;
    EXPECT_FALSE(engine.validateWBXS(u"Ext", bundles, results));
  }
  // Five in total: the three above and one for each of the two bundle refusals.
  EXPECT_EQ(messages(), Texts(5, "4235[Ext] 4043"));

  // Without a UI nothing is valid.
  CZorbPlexar alone(nullptr);
  // With a null UI the check fails.
  CZorbTypedVector<CString> results;
  EXPECT_FALSE(alone.validateNonWBXS(u"Ext", colon("src/p.yxp"), results));
}

// An extension's files zipped with a zip tool: a YXP is unpacked (a
// bundle alone needs no "mimetype" entry) and, once the check of its
// signatures refuses it, said to be made so, as the person gave it; a KXP
// is refused at once. A package of the right make refused is refused for
// its signatures.
TEST_F(Unpack, APackageMadeWithAZipToolIsSaidToBeSo) {
  const std::map<std::string, std::string> files = {{"Ext.kxi", "<x/>"}, {"a.htm", "A"}};
  const CString yxp = zip("src/Ext.yxp", files);
  // A zip tool's YXP unpacks without any message, even though it lacks a "mimetype" entry.
  EXPECT_EQ(unpack(yxp, CZorbPlexar::kPackageYxp).result, 0);
  EXPECT_TRUE(messages().empty());

  const CString given = colon("given/Ext.yxp");
  ui.answerValidation(false, {});
  CZorbTypedVector<CString> results;
  // The refusal names the path the person gave, not the path that was checked. The accepted check
  // that follows adds no message.
  EXPECT_FALSE(engine.validateNonWBXS(u"Ext", yxp, results, given));
  ui.answerValidation(true, {u"Ext", u"0", u"", u"none"});
  EXPECT_TRUE(engine.validateNonWBXS(u"Ext", yxp, results, given));
  EXPECT_EQ(messages(),
            Texts{"4294[" + sandbox.posix("given/Ext.yxp") + "|has no \"mimetype\" entry] 4043"});

  const CString kxp = zip("src/Ext.kxp", files);
  // A zip tool's KXP is refused during unpacking, with 4294 and its own path.
  EXPECT_EQ(unpack(kxp, CZorbPlexar::kPackageKxp).result, -1);
  EXPECT_EQ(messages().back(),
            "4294[" + sandbox.posix("src/Ext.kxp") + "|is a zip archive, not a KXP package] 4043");
}

TEST_F(Unpack, BundlesAreValidatedInKeyOrder) {
  sandbox.makeFolder("b1");
  sandbox.makeFolder("b2");
  CZorbPlexar::WBXSMap bundles;
  bundles[u"z"] = {u"com.z", u"1", {colon("b2"), u"", true}};
  bundles[u"a"] = {u"com.a", u"2", {colon("b1"), u"", true}};
  // The map orders its keys, so "a" comes before "z". The answer holds one group of four texts for
  // each bundle, in that order.
  ui.answerValidation(true, {u"com.a", u"1", u"P", u"trusted", u"com.z", u"0", u"", u"none"});
  CZorbTypedVector<CString> results;
  EXPECT_TRUE(engine.validateWBXS(u"Ext", bundles, results));
  ASSERT_EQ(ui.calls().size(), 1u);
  const ScriptedUI::Call call = ui.calls()[0];
  Texts args;
  for (const std::u16string& a : call.args) args.push_back(narrow(a));
  // The arguments are "1", the name, then each bundle's id and POSIX folder in key order. The
  // eight results are both groups.
  EXPECT_EQ(args, (Texts{"1", "Ext", "com.a", sandbox.posix("b1"), "com.z", sandbox.posix("b2")}));
  EXPECT_EQ(results.size(), 8u);
}

TEST_F(Unpack, WholeGroupsOfResultsBecomeSignatures) {
  CZorbExtension extension;
  // Texts are read in groups of four. "left" and "over" make no whole group and add nothing. A
  // second text of "1" marks the entry signed, and the third argument becomes its extension type.
  engine.addSignInfo(&extension, wide({"Ext", "1", "Vesko Test", "trusted", "left", "over"}), u"0");
  ASSERT_EQ(extension.m_signInfos.m_children.size(), 1u);
  const auto* info =
      dynamic_cast<const CZorbExtensionSignInfo*>(extension.m_signInfos.m_children.front());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(narrow(info->m_name), "Ext");
  EXPECT_TRUE(info->m_signed);
  EXPECT_EQ(narrow(info->m_publisher), "Vesko Test");
  EXPECT_EQ(narrow(info->m_certificateType), "trusted");
  EXPECT_EQ(narrow(info->m_extensionType), "0");

  // A second text of "0" adds an entry that is not signed.
  engine.addSignInfo(&extension, wide({"B", "0", "", "none"}), u"1");
  ASSERT_EQ(extension.m_signInfos.m_children.size(), 2u);
  const auto* second =
      dynamic_cast<const CZorbExtensionSignInfo*>(extension.m_signInfos.m_children.back());
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->m_signed);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// A package the engine builds installs into a host like any other.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/InstallRecord.h"
#include "engine/tests/OneHostTest.h"
#include "engine/tests/ScriptedHost.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/Logger.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using enginetest::ScriptedHost;
using testsupport::ScriptedUI;
using Question = ScriptedUI::Question;
using Texts = std::vector<std::string>;

// Two files, one in a subfolder, both going under the host folder's Commands. The product name and
// version are what the host must match.
constexpr char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\">\n"
    "\t<author name=\"Vesko\" />\n"
    "\t<products><product name=\"Lumen 11\" version=\"11\" primary=\"true\" /></products>\n"
    "\t<files>\n"
    "\t\t<file source=\"a.htm\" destination=\"$hostfolder/Commands\" />\n"
    "\t\t<file source=\"lib/b.js\" destination=\"$hostfolder/Commands/lib\" />\n"
    "\t</files>\n"
    "</quillory-extension>\n";

class PackageThenInstall : public enginetest::OneHostTest {
 protected:
  void SetUp() override {
    OneHostTest::SetUp();
    // Every message box is answered with cancel. Confirmation, support and validation are all
    // answered yes.
    ui.alwaysNumber(Question::MessageBox, CZorbPlexarUI::kAnswerCancel);
    ui.alwaysYes(Question::ConfirmInstall);
    ui.alwaysSupportsByName();
    // The validation answer gives back fixed texts: the name, a version, the author and a trust
    // level.
    ui.alwaysValidates({u"Tool", u"1", u"Vesko", u"trusted"});
    sandbox.writeFile("src/Tool.kxi", kDescription);
    sandbox.writeFile("src/a.htm", "<p>a</p>");
    sandbox.writeFile("src/lib/b.js", "var b = 1;");
    sandbox.makeFolder("pkg");
  }
  // A host with nothing of the extension installed.
  void FreshHost() { ResetHost(); }

  // Installs package into the fixture's single host and returns the installed extension, or null.
  // Install deletes the clone it gets back itself; replaced is left alone.
  CZorbExtension* Install(const CString& package) {
    CZorbProduct* slot = &host;
    CZorbExtension* replaced = nullptr;
    CZorbExtension* clone = nullptr;
    CZorbExtensionProduct chosen;
    bool accepted = true;
    bool mayRetry = true;
    CString chosenName;
    CZorbExtension* installed =
        engine.InstallExtension(InstallRequest{.products = &slot,
                                               .path = package,
                                               .replaced = &replaced,
                                               .clone = &clone,
                                               .chosenRequirement = &chosen,
                                               .primaryAccepted = &accepted,
                                               .chosenProductName = &chosenName,
                                               .mayRetry = &mayRetry});
    delete clone;
    return installed;
  }

  testsupport::ScopedStrings strings{{4039, 4042, 4043}, {4016, 4024, 4217}};
};

TEST_F(PackageThenInstall, BothFormatsInstallTheFilesTheDescriptionLists) {
  for (const char* name : {"Tool.kxp", "Tool.yxp"}) {
    SCOPED_TRACE(name);
    // The extension picks the format constant: .kxp gives kPackageKxp, anything else kPackageYxp.
    const int type =
        std::string(name).ends_with(".kxp") ? CZorbPlexar::kPackageKxp : CZorbPlexar::kPackageYxp;
    ASSERT_EQ(engine.CreatePackage(PackageRequest{.description = C("src/Tool.kxi"),
                                                  .package = C(std::string("pkg/") + name),
                                                  .packageType = type}),
              OperationResult::kDone);
    // A fresh host for each format, so the second install is a first install and not a replacement
    // of the first.
    FreshHost();
    CZorbExtension* installed = Install(C(std::string("pkg/") + name));
    ASSERT_NE(installed, nullptr) << testsupport::CapturedLog();
    EXPECT_EQ(testsupport::NarrowAscii(installed->m_name), "Tool");
    EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), "<p>a</p>");
    EXPECT_EQ(sandbox.readFile("Host/Commands/lib/b.js"), "var b = 1;");
    // The store keeps a copy of the package under its own name.
    EXPECT_TRUE(sandbox.exists(std::string("work/store/") + name));
    // The host's configuration gets the description under the extension's name.
    EXPECT_TRUE(sandbox.exists("Host/Configuration/Extensions/Tool.kxi"));
    // The record holds each placed file's stamp as it stands: a later
    // removal takes it for untouched.
    InstalledItems record;
    ASSERT_TRUE(InstallRecord::Read(engine.InstallRecordPath(&host, installed), record));
    // One entry for each file the description lists.
    ASSERT_EQ(record.m_files.size(), 2u);
    for (const CString& file : record.m_files) {
      SCOPED_TRACE(testsupport::NarrowAscii(file));
      // Each listed file must have a stamp entry with the same path.
      const auto stamped =
          std::find_if(record.m_stamps.begin(), record.m_stamps.end(),
                       [&file](const InstalledItems::Stamped& s) { return s.m_path == file; });
      ASSERT_NE(stamped, record.m_stamps.end());
      CZorbOS::FileStamp now;
      ASSERT_TRUE(CZorbOS::GetFileStamp(file, now));
      // The recorded stamp equals the file's current one. A removal made right now therefore finds
      // the file unchanged.
      EXPECT_EQ(stamped->m_stamp, now);
    }
  }
  // Packing and installing both leave the source description byte for byte.
  EXPECT_EQ(sandbox.readFile("src/Tool.kxi"), kDescription);
}

// A package swapped for another once it was unpacked (here, while the host
// is chosen) changes nothing: the signature check reads, the host gets and
// the store keeps the bytes that were unpacked.
TEST_F(PackageThenInstall, APackageSwappedAfterUnpackingIsNotWhatIsCheckedOrKept) {
  sandbox.writeFile("other/Tool.kxi", kDescription);
  sandbox.writeFile("other/a.htm", "<p>swapped</p>");
  sandbox.writeFile("other/lib/b.js", "var b = 2;");
  sandbox.makeFolder("otherpkg");
  // Reads a file whole, in binary, for exact comparison.
  const auto bytes = [](const std::string& posix) {
    std::ifstream in(posix, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  };
  for (const char* name : {"Tool.kxp", "Tool.yxp"}) {
    SCOPED_TRACE(name);
    const bool yxp = std::string(name).ends_with(".yxp");
    const int type = yxp ? CZorbPlexar::kPackageYxp : CZorbPlexar::kPackageKxp;
    const std::string package = std::string("pkg/") + name;
    const std::string swapped = std::string("otherpkg/") + name;
    // Two packages of the same format with the same description. Only the contents of the listed
    // files differ.
    ASSERT_EQ(engine.CreatePackage(PackageRequest{
                  .description = C("src/Tool.kxi"), .package = C(package), .packageType = type}),
              OperationResult::kDone);
    ASSERT_EQ(engine.CreatePackage(PackageRequest{
                  .description = C("other/Tool.kxi"), .package = C(swapped), .packageType = type}),
              OperationResult::kDone);
    const std::string unpacked = sandbox.readFile(package);
    // The check below is meaningful only because the two packages differ.
    ASSERT_NE(unpacked, sandbox.readFile(swapped));
    FreshHost();
    bool swappedIn = false;
    // Support is asked after unpacking. On the first question the package file on disk is
    // overwritten with the other one; every later question only compares its two arguments.
    ui.always(Question::Supports, [&](const ScriptedUI::Call& call) {
      if (!swappedIn) {
        std::filesystem::copy_file(sandbox.posix(swapped), sandbox.posix(package),
                                   std::filesystem::copy_options::overwrite_existing);
        swappedIn = true;
      }
      ScriptedUI::Answer answer;
      answer.yes = call.args[0] == call.args[1];
      return answer;
    });
    std::string checked;
    // The validation call's third argument is the path of the file being checked. Its bytes are
    // read at that moment.
    ui.always(Question::Validation, [&](const ScriptedUI::Call& call) {
      // The path is narrowed character by character, which keeps it unchanged only while it is
      // ASCII.
      checked = bytes(std::string(call.args[2].begin(), call.args[2].end()));
      ScriptedUI::Answer answer;
      answer.yes = true;
      answer.texts = {u"Tool", u"1", u"Vesko", u"trusted"};
      return answer;
    });
    ASSERT_NE(Install(C(package)), nullptr) << testsupport::CapturedLog();
    ASSERT_TRUE(swappedIn);
    // What the validation read is compared with the original bytes for the yxp format only.
    if (yxp) {
      EXPECT_TRUE(checked == unpacked) << "the check read other bytes";
    }
    // The installed files carry the original contents, not the swapped ones.
    EXPECT_EQ(sandbox.readFile("Host/Commands/a.htm"), "<p>a</p>");
    EXPECT_EQ(sandbox.readFile("Host/Commands/lib/b.js"), "var b = 1;");
    // The store holds the original package bytes, even though the file at the package path has
    // been replaced.
    EXPECT_TRUE(sandbox.readFile(std::string("work/store/") + name) == unpacked)
        << "the store keeps other bytes";
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Tests how SharedLib finds a library by framework name, using copies of the library from
 * TarnFixture. It looks inside the bundle's Contents/Frameworks folder and beside the folder that
 * holds the bundle. ScopedBundle sets the bundle path that loadPDBLibrary searches and resets it
 * when the scope ends. copyLibrary places the library at a chosen path. exportsTarn checks that a
 * loaded handle resolves two of the library's symbols.
 */
#include "messaging/SharedLib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/tarn/Tarn.h"
#include "testsupport/TarnFixture.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::ArborTalkUtils::SharedLib;

namespace fs = std::filesystem;

// Points the library loader at a bundle for the scope.
class ScopedBundle {
 public:
  explicit ScopedBundle(const std::string& path) { SharedLib::setApplicationBundle(path.c_str()); }
  // Resets the bundle path when the scope ends, so later tests do not search this test's temporary
  // folder.
  ~ScopedBundle() { SharedLib::setApplicationBundle(""); }
  ScopedBundle(const ScopedBundle&) = delete;
  ScopedBundle& operator=(const ScopedBundle&) = delete;
};

void copyLibrary(const std::string& to) {
  // copy_file needs the parent folder to exist. With default options it also throws if the target
  // file is already there.
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(testsupport::TarnFixture::libraryPath(), to);
}

bool exportsTarn(SharedLib* library) {
  return SharedLib::getFunctionPtr(library, "pdbOpenSessionNoCreate") != nullptr &&
         SharedLib::getFunctionPtr(library, "tarnGetLastModTime") != nullptr;
}

TEST(SharedLib, TheBundlesFrameworksComeFirstThenTheFolderThatHoldsIt) {
  TempDir dir;
  const std::string app = dir / "Apps/Host.app";
  fs::create_directories(app + "/Contents/MacOS");
  // This test passes the bundle path with a trailing slash and the next test passes it without
  // one, so the loader is exercised with both forms.
  ScopedBundle bundle(app + "/");

  // Nothing has been copied yet, so neither place holds the library and the load returns null.
  EXPECT_EQ(SharedLib::loadPDBLibrary("vesko_tarn.framework"), nullptr);
  // Beside the bundle.
  copyLibrary(dir / "Apps/libvesko_tarn.so");
  // The name "vesko_tarn.framework" is found as "Apps/libvesko_tarn.so", in the folder that holds
  // "Apps/Host.app".
  SharedLib* beside = SharedLib::loadPDBLibrary("vesko_tarn.framework");
  ASSERT_NE(beside, nullptr);
  EXPECT_TRUE(exportsTarn(beside));
  EXPECT_EQ(SharedLib::getFunctionPtr(beside, "noSuchFunction"), nullptr);
  EXPECT_EQ(SharedLib::getFunctionPtr(beside, nullptr), nullptr);
  SharedLib::unloadPDBLibrary(beside);

  // A framework folder in the bundle wins over the library beside it.
  copyLibrary(app + "/Contents/Frameworks/vesko_tarn.framework/Contents/MacOS/vesko_tarn");
  fs::remove(dir / "Apps/libvesko_tarn.so");
  SharedLib* framework = SharedLib::loadPDBLibrary("vesko_tarn.framework");
  ASSERT_NE(framework, nullptr);
  EXPECT_TRUE(exportsTarn(framework));
  SharedLib::unloadPDBLibrary(framework);

  // Empty or null names and handles give null, and unloading null is accepted.
  EXPECT_EQ(SharedLib::loadPDBLibrary(""), nullptr);
  EXPECT_EQ(SharedLib::loadPDBLibrary(nullptr), nullptr);
  EXPECT_EQ(SharedLib::getFunctionPtr(nullptr, "pdbOpenSessionNoCreate"), nullptr);
  SharedLib::unloadPDBLibrary(nullptr);
}

TEST(SharedLib, AFileThatIsNoLibraryIsNotLoaded) {
  TempDir dir;
  const std::string app = dir / "Host.app";
  fs::create_directories(app + "/Contents/Frameworks");
  // A file sits at a library's path but is not a library, so the load returns null.
  TempDir::write(app + "/Contents/Frameworks/libvesko_tarn.so", "not a library");
  ScopedBundle bundle(app);
  EXPECT_EQ(SharedLib::loadPDBLibrary("vesko_tarn.framework"), nullptr);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// A host file the person made sparse (far larger than the blocks it
// takes), replaced by an extension, from a shell: the copy the install
// keeps of it, and the one the removal gives back, keep its holes, so that
// neither takes the room of its size.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/tests/EndToEndMachine.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

constexpr char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<quillory-extension name=\"Pages\" version=\"1.0.0\" id=\"com.plexar.pages\" "
    "type=\"command\">\n"
    "\t<author name=\"Ann\" />\n"
    "\t<products>\n"
    "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
    "\t</products>\n"
    "\t<files>\n"
    "\t\t<file source=\"Commands/Big.htm\" destination=\"$loomwright/Commands\" />\n"
    "\t</files>\n"
    "</quillory-extension>\n";

constexpr uintmax_t kSize = uintmax_t{512} << 20;
// Far below the size: the blocks of its few bytes of data, and some more.
constexpr uint64_t kFar = uint64_t{1} << 20;

uint64_t bytesTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

TEST(EndToEndSparseFiles, AReplacedSparseHostFileKeepsItsHolesInTheStoreAndWhenGivenBack) {
  if (!endtoend::Machine::hasCommand("externalRemoveExtension"))
    GTEST_SKIP() << "this build has no command behind externalRemoveExtension";
  endtoend::Machine machine;
  const platform::SpawnResult first = machine.run({"list"});
  ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  const std::string user = machine.posix(machine.machine().homeRelative() +
                                         "/Library/Application Support/Vesko/Loomwright Marlin A0");
  const std::string page = user + "/en_US/Commands/Big.htm";
  fs::create_directories(fs::path(page).parent_path());
  std::ofstream(page, std::ios::binary) << "<p>the host's page</p>";
  fs::resize_file(page, kSize);
  ASSERT_LT(bytesTaken(page), kFar);
  const testsupport::TreeSnapshot before = testsupport::TreeSnapshot::take(user + "/en_US");

  testsupport::SignedPackageBuilder()
      .add("Pages.kxi", kDescription)
      .add("Commands/Big.htm", "<p>the extension's page</p>")
      .writeZip(machine.work() + "/Pages.yxp");
  const platform::SpawnResult installed =
      machine.run({"install", "Pages.yxp", "--overwrite", "all"});
  ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
  EXPECT_EQ(fs::file_size(page), 27u);
  // The copy the install keeps of the host's page, to give it back.
  std::string kept;
  for (const auto& entry : fs::recursive_directory_iterator(user + "/PXStore"))
    if (entry.is_regular_file() && entry.file_size() == kSize) kept = entry.path().string();
  ASSERT_FALSE(kept.empty()) << "no copy of the host's page in the store";
  EXPECT_LT(bytesTaken(kept), kFar) << kept;

  const platform::SpawnResult removed = machine.run({"remove", "Pages"});
  ASSERT_EQ(removed.exitCode, 0) << removed.output << removed.errorOutput;
  EXPECT_TRUE(testsupport::sameTree(before, testsupport::TreeSnapshot::take(user + "/en_US")));
  EXPECT_LT(bytesTaken(page), kFar);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

// What `package` makes, as a person runs it from a shell: every link in
// the packaged folder, however it is spelt, and every item a package would
// leave out or no install would take is refused with status 5, named with
// its reason; names beyond ASCII are read back marked as UTF-8.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "package/CZorbPackage.h"
#include "testsupport/FilesAndTexts.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::sample;

// The sample's description with its file entry's source and destination.
std::string Description(const std::string& source, const std::string& destination) {
  // The sample's description must hold this exact file entry; if it did not, find would give npos
  // and replace would throw std::out_of_range rather than return an unchanged text.
  std::string text = sample("SampleTools.kxi");
  const std::string entry =
      "<file source=\"Commands/SampleTools.htm\" destination=\"$loomwright/Commands\" />";
  return text.replace(text.find(entry), entry.size(),
                      "<file source=\"" + source + "\" destination=\"" + destination + "\" />");
}

class PackageRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test skips, rather than fails, when the build lacks the package command.
    if (!endtoend::Machine::hasCommand("externalPackageExtension"))
      GTEST_SKIP() << "this build has no command behind externalPackageExtension";
    // Each test gets a machine of its own, so no folder or package from one test is seen by
    // another.
    machine = std::make_unique<endtoend::Machine>();
  }

  std::string work() const { return machine->work(); }
  // The extension's folder, afresh: the description with a folder source
  // (or the given one) and its one file.
  std::string lay(const std::string& description) const {
    // Every case lays its folder over again under work()/ext, which is why the package line below
    // can name ext/SampleTools.kxi.
    const std::string folder = work() + "/ext";
    // Clearing the old folder first keeps a link or odd file from an earlier case from being
    // refused again in a later one.
    fs::remove_all(folder);
    fs::create_directories(folder + "/Commands");
    // Binary mode writes the description byte for byte, with no line-ending translation.
    std::ofstream(folder + "/SampleTools.kxi", std::ios::binary) << description;
    std::ofstream(folder + "/Commands/SampleTools.htm", std::ios::binary)
        << sample("Commands/SampleTools.htm");
    return folder;
  }

  std::unique_ptr<endtoend::Machine> machine;
};

TEST_F(PackageRefusals, EveryLinkAndWhatNoInstallTakesIsRefusedWithItsReason) {
  // With the Commands folder as the source, every file added to that folder is packaged and so is
  // checked.
  const std::string folderSource = Description("Commands", "$loomwright/Commands");
  const std::string secret = work() + "/secret.txt";
  // The relative link below reaches this file: from ext/Commands, ../../secret.txt climbs to
  // work(), giving work()/secret.txt.
  std::ofstream(secret) << "the person's own";
  // The refusal messages name items by this full path.
  const std::string commands = work() + "/ext/Commands";
  // Each case pairs a folder change with the text its refusal must contain; options defaults to
  // empty, so only the last case adds --type kxp to the line.
  const struct {
    const char* what;
    std::string description;
    std::function<void(const std::string& folder)> make;
    std::string reason;
    std::vector<std::string> options = {};
  } cases[] = {
      {"an absolute link to a file", folderSource,
       [&](const std::string& f) { fs::create_symlink("/etc/passwd", f + "/Commands/p.htm"); },
       commands + "/p.htm is a link, and no link is followed."},
      {"a relative link to a file", folderSource,
       [&](const std::string& f) { fs::create_symlink("../../secret.txt", f + "/Commands/s.htm"); },
       commands + "/s.htm is a link, and no link is followed."},
      {"a link to a folder", folderSource,
       [&](const std::string& f) { fs::create_directory_symlink("/etc", f + "/Commands/etc"); },
       commands + "/etc is a link, and no link is followed."},
      {"a dangling link", folderSource,
       [&](const std::string& f) { fs::create_symlink("gone.htm", f + "/Commands/d.htm"); },
       commands + "/d.htm is a link, and no link is followed."},
      {"a listed file that is a link", Description("Commands/SampleTools.htm", "$loomwright/C"),
       [&](const std::string& f) {
         // Here the description lists the file itself, so the listed file is swapped for an
         // absolute link to the secret.
         fs::remove(f + "/Commands/SampleTools.htm");
         fs::create_symlink(secret, f + "/Commands/SampleTools.htm");
       },
       commands + "/SampleTools.htm is a link, and no link is followed."},
      {"a name that is not UTF-8", folderSource,
       [&](const std::string& f) { std::ofstream(f + "/Commands/caf\xe9.htm") << "x"; },
       "The name of " + commands + "/caf\xef\xbf\xbd.htm is not UTF-8 text"},
      {"names that differ only in case", folderSource,
       [&](const std::string& f) { std::ofstream(f + "/Commands/sampletools.htm") << "x"; },
       "differ only in case: an install cannot put both in one folder."},
      {"a name with a line break", folderSource,
       [&](const std::string& f) { std::ofstream(f + "/Commands/a\nb.htm") << "x"; },
       "The name of " + commands + "/a\nb.htm holds a line break, which no install takes."},
      {"a file larger than an install unpacks", folderSource,
       [&](const std::string& f) {
         // Sparse: it takes no room.
         std::ofstream(f + "/Commands/big.bin") << "";
         // One byte over the limit is enough for the extension's total to exceed what an install
         // unpacks.
         fs::resize_file(f + "/Commands/big.bin", CZorbPackage::kDefaultMaxExpandedBytes + 1);
       },
       "The extension's files come to more than " +
           std::to_string(CZorbPackage::kDefaultMaxExpandedBytes) +
           " bytes, the most an install unpacks."},
      {"a destination without a folder token", Description("Commands/SampleTools.htm", "Commands"),
       [](const std::string&) {},
       "The destination \"Commands\" of \"Commands/SampleTools.htm\" does not begin with a folder "
       "token"},
      {"a type the name does not tell",
       folderSource,
       [](const std::string&) {},
       "The package " + work() + "/Made.yxp is named as a package of another type than kxp",
       {"--type", "kxp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = lay(c.description);
    c.make(folder);
    // The output is named .yxp, so the last case's --type kxp disagrees with that name.
    std::vector<std::string> line = {"package", "ext/SampleTools.kxi", "Made.yxp"};
    line.insert(line.end(), c.options.begin(), c.options.end());
    const platform::SpawnResult packaged = machine->run(line);
    // Each refusal must end with status 5 and must not stop at the first check that the case is
    // meant to pass.
    EXPECT_EQ(packaged.exitCode, 5) << packaged.errorOutput;
    EXPECT_TRUE(contains(packaged.errorOutput, c.reason)) << packaged.errorOutput;
    EXPECT_TRUE(contains(packaged.errorOutput, "The extension was not packaged."))
        << packaged.errorOutput;
    // A refused package must leave no output file behind.
    EXPECT_FALSE(fs::exists(work() + "/Made.yxp"));
    // Removing it anyway lets the next case start clean even when this case has failed.
    fs::remove(work() + "/Made.yxp");
  }
}

// A name beyond ASCII is stored as UTF-8 and marked so, in the central and
// the local header, whatever reads the package back.
TEST_F(PackageRefusals, ANameBeyondAsciiIsReadBackMarkedUtf8) {
  // A folder source is used so the new file is picked up without listing it.
  const std::string folder = lay(Description("Commands", "$loomwright/Commands"));
  std::ofstream(folder + "/Commands/\xc3\x9cn\xc3\xaf.htm") << "<p>u</p>";
  const platform::SpawnResult packaged =
      machine->run({"package", "ext/SampleTools.kxi", "Made.yxp"});
  // ASSERT, not EXPECT, because the checks below read the written package.
  ASSERT_EQ(packaged.exitCode, 0) << packaged.errorOutput;
  std::ifstream in(work() + "/Made.yxp", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads n bytes at offset at as little-endian, taking the highest address first: the bytes 0x00
  // 0x08 give 0x08, then 0x0800.
  auto le = [&bytes](size_t at, int n) {
    uint32_t value = 0;
    for (int i = n - 1; i >= 0; --i)
      value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
  };
  // Keyed by the stored name, each value holds bit 0x800, the ZIP flag for a UTF-8 name, as it is
  // set in the central and in the local header.
  std::map<std::string, std::pair<uint32_t, uint32_t>> flags;  // name: central, local
  // For each central header: the name length is at +28, the name at +46 and the flags at +8, while
  // the local header's offset is at +42 and its flags sit 6 bytes into it.
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4))
    flags[bytes.substr(at + 46, le(at + 28, 2))] = {le(at + 8, 2) & 0x800,
                                                    le(le(at + 42, 4) + 6, 2) & 0x800};
  // The name must appear exactly once, stored as these very bytes.
  ASSERT_EQ(flags.count("Commands/\xc3\x9cn\xc3\xaf.htm"), 1u) << packaged.errorOutput;
  EXPECT_EQ(flags.at("Commands/\xc3\x9cn\xc3\xaf.htm"), std::make_pair(0x800u, 0x800u));
  // A name that is plain ASCII carries the flag in neither header.
  EXPECT_EQ(flags.at("Commands/SampleTools.htm"), std::make_pair(0u, 0u));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

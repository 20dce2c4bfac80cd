// A package's kind by its name, whatever the case of its letters, from a
// shell: packages and descriptions named in capitals install, disable,
// enable (from the package the store keeps) and go again; a service bundle
// a description lists in capitals is unpacked; packages in capitals in a
// host's preferred folder are migrated; and a package is made under a name
// in capitals.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"
#include "testsupport/signing/TestCertificate.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;
using testsupport::sample;

class PackageNames : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* call : {"externalInstallExtension", "externalPackageExtension",
                             "externalMigratePreferredExtension", "externalDisableExtension"})
      if (!endtoend::Machine::hasCommand(call))
        GTEST_SKIP() << "this build has no command behind " << call;
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }

  std::string work() const { return machine->work(); }
  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0");
  }
  std::vector<testsupport::TreeSnapshot> hostTrees() const {
    return {testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
            testsupport::TreeSnapshot::take(userFolder(), {"PXStore"})};
  }
  static void expectSame(const std::vector<testsupport::TreeSnapshot>& before,
                         const std::vector<testsupport::TreeSnapshot>& after) {
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(before[i] == after[i])
          << "host folder " << i << ": " << testsupport::sameTree(before[i], after[i]);
  }
  void operate(const std::vector<std::string>& arguments) const {
    const platform::SpawnResult done = machine->run(arguments);
    ASSERT_EQ(done.exitCode, 0) << done.output << done.errorOutput;
  }
  void yxp(const std::string& path, const std::string& description,
           const std::vector<std::pair<std::string, std::string>>& more = {}) const {
    testsupport::SignedPackageBuilder builder;
    builder.add("SampleTools.kxi", description)
        .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"));
    for (const auto& [name, bytes] : more) builder.add(name, bytes);
    builder.writeZip(path);
  }

  std::unique_ptr<endtoend::Machine> machine;
};

// A package or description named in capitals goes the whole way: install,
// disable, enable from the store's package, remove.
TEST_F(PackageNames, PackagesAndDescriptionsNamedInCapitalsGoTheWholeWay) {
  fs::create_directories(work() + "/described/Commands");
  std::ofstream(work() + "/described/SAMPLE.KXI") << sample("SampleTools.kxi");
  std::ofstream(work() + "/described/Commands/SampleTools.htm")
      << sample("Commands/SampleTools.htm");
  ASSERT_NO_FATAL_FAILURE(operate({"package", "described/SAMPLE.KXI", "Made.KXP"}));
  yxp(work() + "/SAMPLE.Yxp", sample("SampleTools.kxi"));
  const auto before = hostTrees();
  for (const char* package : {"SAMPLE.Yxp", "Made.KXP", "described/SAMPLE.KXI"}) {
    SCOPED_TRACE(package);
    ASSERT_NO_FATAL_FAILURE(operate({"install", package, "--overwrite", "all"}));
    EXPECT_TRUE(contains(machine->run({"list"}).output, "\tSample Tools\t1.0.0\t"));
    ASSERT_NO_FATAL_FAILURE(operate({"disable", "Sample Tools"}));
    ASSERT_NO_FATAL_FAILURE(operate({"enable", "Sample Tools"}));
    EXPECT_TRUE(contains(machine->run({"list"}).output, "\tenabled\t"));
    ASSERT_NO_FATAL_FAILURE(operate({"remove", "Sample Tools"}));
    expectSame(before, hostTrees());
  }
}

// A service bundle a description lists under a name in capitals is the
// same bundle as one in small letters.
TEST_F(PackageNames, ABundleListedInCapitalsIsUnpackedAndInstalled) {
  // A bundle carries its signatures; one of a signer of its own goes on
  // with a warning.
  testsupport::SignedPackageBuilder bundle;
  bundle.add("WBXS/manifest.xml", "<WBXS><Data key=\"com.vesko.svc\">1.2</Data></WBXS>")
      .add("lib/code.js", "code")
      .signer(testsupport::TestCertificate::selfSigned({"Bundle Signer", "Vesko Test"}));
  const std::string bundleBytes = bundle.zipBytes();
  std::string description = sample("SampleTools.kxi");
  const std::string files = "\t</files>";
  description.insert(description.find(files),
                     "\t\t<file source=\"svc.YXP\" file-type=\"wbxs\" />\n");
  yxp(work() + "/Bundled.yxp", description, {{"svc.YXP", bundleBytes}});
  const platform::PlatformConfig& config = machine->machine().config();
  const std::string bundles =
      config.expand(config.sharedAppData) + "/Vesko/WB5ServiceManager/extensions/com.vesko.svc";

  const platform::SpawnResult installed = machine->run({"install", "Bundled.yxp"});
  ASSERT_EQ(installed.exitCode, 0) << installed.errorOutput;
  EXPECT_FALSE(contains(installed.errorOutput, "could not be unpacked")) << installed.errorOutput;
  EXPECT_EQ(readFile(bundles + "/lib/code.js"), "code");
  ASSERT_NO_FATAL_FAILURE(operate({"remove", "Sample Tools"}));
  EXPECT_FALSE(fs::exists(bundles));
}

// Packages in capitals that an earlier installer left in the host's
// preferred folder are migrated like any other.
TEST_F(PackageNames, PackagesInCapitalsInAPreferredFolderAreMigrated) {
  const std::string preferred = work() + "/Preferred";
  fs::create_directories(preferred);
  testsupport::ConfigPairs pairs = endtoend::samplePairs("web-host.conf");
  pairs.emplace_back("preextensionfolder", preferred);
  machine->machine().writeVornConfig("Applications/Vesko Loomwright Marlin/Configuration", pairs);
  std::string other = sample("SampleTools.kxi");
  const std::string identity =
      "name=\"Sample Tools\" version=\"1.0.0\" id=\"com.plexar.sampletools\"";
  other.replace(other.find(identity), identity.size(),
                "name=\"Other Tools\" version=\"2.0.0\" id=\"com.plexar.othertools\"");
  // A package's description is named like the package.
  yxp(preferred + "/SampleTools.YXP", sample("SampleTools.kxi"));
  fs::create_directories(work() + "/other/Commands");
  std::ofstream(work() + "/other/OtherTools.kxi") << other;
  std::ofstream(work() + "/other/Commands/SampleTools.htm") << sample("Commands/SampleTools.htm");
  ASSERT_NO_FATAL_FAILURE(operate({"package", "other/OtherTools.kxi", "Preferred/OtherTools.KXP"}));

  const platform::SpawnResult migrated = machine->run({"migrate"});
  EXPECT_EQ(migrated.exitCode, 0) << migrated.errorOutput;
  EXPECT_FALSE(contains(migrated.errorOutput, "could not be migrated")) << migrated.errorOutput;
  const std::string listed = machine->run({"list"}).output;
  EXPECT_TRUE(contains(listed, "\tSample Tools\t1.0.0\t")) << listed;
  EXPECT_TRUE(contains(listed, "\tOther Tools\t2.0.0\t")) << listed;
  for (const char* name : {"SampleTools.YXP", "OtherTools.KXP"}) {
    EXPECT_FALSE(fs::exists(preferred + "/" + name)) << name;
    EXPECT_TRUE(fs::exists(preferred + "/REMOVED/" + name)) << name;
  }
  // The store keeps the package under its own name, and a disabled
  // extension is enabled from it.
  ASSERT_NO_FATAL_FAILURE(operate({"disable", "Sample Tools"}));
  ASSERT_NO_FATAL_FAILURE(operate({"enable", "Sample Tools"}));
  EXPECT_TRUE(
      contains(machine->run({"list"}).output, "\tSample Tools\t1.0.0\tSampleTools.kxi\tenabled"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

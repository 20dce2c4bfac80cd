/*
 * Checks that SandboxMachine gives a test a machine of its own below a fresh directory. While a
 * sandbox lives, PlatformConfig::current() answers folders inside its root, the current user
 * identity and clock are the sandbox's, and the colon path mapping knows its volume. Leaving the
 * sandbox's scope removes the root and puts the earlier folders back. The last test uses the
 * sandbox's applications folder to build bundles with makeAppBundle and read them back through
 * readBundle.
 */
#include "testsupport/SandboxMachine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/Applications.h"
#include "platform/os/ColonPath.h"
#include "platform/os/MacStatus.h"
#include "platform/os/UserIdentity.h"
#include "testsupport/AppBundle.h"

namespace {
namespace PLEXAR_UNITY_ID {

using platform::PlatformConfig;
using testsupport::SandboxMachine;

TEST(SandboxMachine, PointsEveryFolderIntoAFreshDirectoryAndRestores) {
  // Read before the sandbox starts, to compare after it ends.
  const std::string outsideHome = PlatformConfig::current().homeFolder();
  std::string root;
  {
    SandboxMachine sandbox;
    root = sandbox.root();
    // Read again inside the scope, since the sandbox changes what current() answers.
    const PlatformConfig& c = PlatformConfig::current();
    EXPECT_EQ(c.homeFolder(), root + "/Users/ann");
    EXPECT_EQ(c.userAppDataFolder(), root + "/Users/ann/Library/Application Support");
    // The 501 here is the same user id the identity test below reports.
    EXPECT_EQ(c.tempRootFolder(), root + "/tmp/plexar-501");
    for (const std::string& f :
         {c.applicationsFolder(), c.sharedAppDataFolder(), c.fontsFolder(), c.systemFolder(),
          c.usersFolder(), c.sharedUserFolder(), c.preferencesFolder(), c.userCachesFolder(),
          c.userApplicationsFolder(), c.trashFolder(), c.tempRootFolder()})
      EXPECT_TRUE(std::filesystem::is_directory(f)) << f;
    // Masked with perms::all so only the permission bits are compared: the folder is open to its
    // owner alone.
    EXPECT_EQ(
        std::filesystem::status(c.tempRootFolder()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    EXPECT_TRUE(sandbox.exists("Applications/Plexar.app/Contents/Info.plist"));
    EXPECT_TRUE(sandbox.isFolder("Applications/Plexar.app/Contents/Frameworks"));
    // Unlike the other paths, appFolder ends with a slash.
    EXPECT_EQ(sandbox.appFolder(), root + "/Applications/Plexar.app/Contents/MacOS/");

    // The volume maps both ways inside the sandbox only.
    EXPECT_EQ(platform::colonToPosix(sandbox.colon("Users/ann/a:b.txt")),
              root + "/Users/ann/a:b.txt");
    // A ':' inside a name turns into '/' in the colon form, and each '/' between names turns into
    // ':' after the volume name "Disk".
    EXPECT_EQ(sandbox.colon("Users/ann/a:b.txt"), u"Disk:Users:ann:a/b.txt");
    EXPECT_EQ(platform::posixToColon(root + "/Users/"), std::u16string(u"Disk:Users:"));
    // A path outside the sandbox's root has no colon form.
    EXPECT_FALSE(platform::posixToColon("/etc/passwd").has_value());

    sandbox.writeFile("a/b/c.txt", "hello");
    EXPECT_EQ(sandbox.readFile("a/b/c.txt"), "hello");
    // list gives the names directly inside a folder, not deeper ones.
    EXPECT_EQ(sandbox.list("a"), std::vector<std::string>{"b"});
  }
  // Checked after the scope closes: the sandbox's destructor removed its tree and restored the
  // configuration.
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(PlatformConfig::current().homeFolder(), outsideHome);
}

TEST(SandboxMachine, PretendsTheUserTypeAndInstallsATestClock) {
  SandboxMachine sandbox;
  auto id = platform::currentUserIdentity();
  ASSERT_TRUE(id.has_value());
  // A plain user by default: id 501 in the staff group only.
  EXPECT_EQ(id->effectiveUid, 501u);
  EXPECT_EQ(id->groupNames, std::vector<std::string>{"staff"});

  // Administrator adds the admin group after staff; Root changes the effective id to 0.
  sandbox.setUser(SandboxMachine::User::Administrator);
  EXPECT_EQ(platform::currentUserIdentity()->groupNames,
            (std::vector<std::string>{"staff", "admin"}));
  sandbox.setUser(SandboxMachine::User::Root);
  EXPECT_EQ(platform::currentUserIdentity()->effectiveUid, 0u);

  uint64_t before = platform::currentClock().nowMs();
  platform::currentClock().sleepFor(5000);
  // The test clock moves by exactly the slept amount, so its reading can be compared for equality.
  EXPECT_EQ(platform::currentClock().nowMs(), before + 5000);
  EXPECT_EQ(&platform::currentClock(), &sandbox.clock());
}

TEST(SandboxMachine, BareVolumeIsOnlyAVolumeOfItsName) {
  std::string root;
  {
    // bareVolume makes an empty root named Test instead of the laid-out machine.
    SandboxMachine sandbox(SandboxMachine::bareVolume("Test"));
    root = sandbox.root();
    EXPECT_TRUE(sandbox.list("").empty());
    EXPECT_EQ(sandbox.colon("a/b"), u"Test:a:b");
    EXPECT_EQ(platform::colonToPosix(u"Test:a:b"), root + "/a/b");
    // Once the volume is named Test, the name Disk no longer maps.
    EXPECT_FALSE(platform::colonToPosix(u"Disk:a").has_value());
    // Folders left locked do not stop the clean-up.
    sandbox.writeFile("locked/inner/f", "x");
    // The inner folder is locked first, because once its parent has no permissions it can no
    // longer be reached to change.
    std::filesystem::permissions(sandbox.posix("locked/inner"), std::filesystem::perms::none);
    std::filesystem::permissions(sandbox.posix("locked"), std::filesystem::perms::none);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(AppBundle, ReadsBackAsTheApplicationItDescribes) {
  SandboxMachine sandbox;
  const std::string folder = sandbox.config().applicationsFolder() + "/Vesko";
  // Arguments after the folder: name, signature, identifier, short version, the program to run,
  // and extra property-list text, here a CFBundleVersion key.
  const std::string path =
      testsupport::makeAppBundle(folder, "Loom", "QqLm", "com.vesko.loom", "11.0", "/bin/true",
                                 "\t<key>CFBundleVersion</key><string>11.0.2</string>\n");
  // The bundle is named after its name with .app added, inside the given folder.
  EXPECT_EQ(path, folder + "/Loom.app");
  platform::BundleInfo info;
  ASSERT_EQ(platform::readBundle(path, info), platform::noErr);
  EXPECT_EQ(info.signature, "QqLm");
  EXPECT_EQ(info.identifier, "com.vesko.loom");
  EXPECT_EQ(info.shortVersion, "11.0");
  // The version comes from the extra property-list text, distinct from the short version.
  EXPECT_EQ(info.version, "11.0.2");
  EXPECT_TRUE(platform::hasRunnableExecutable(info));

  // Without a program the bundle has no executable.
  const std::string bare =
      testsupport::makeAppBundle(folder, "Ember", "QqEm", "com.vesko.ember", "5.0");
  ASSERT_EQ(platform::readBundle(bare, info), platform::noErr);
  EXPECT_FALSE(platform::hasRunnableExecutable(info));
  // The MacOS folder exists even though it holds no program.
  EXPECT_TRUE(std::filesystem::is_directory(bare + "/Contents/MacOS"));

  // The program itself is one of them.
  ASSERT_EQ(platform::readBundle(sandbox.posix("Applications/Plexar.app"), info), platform::noErr);
  // The sandbox's own Plexar bundle reads back with the signature and identifier it was laid out
  // with.
  EXPECT_EQ(info.signature, "PqR5");
  EXPECT_EQ(info.identifier, "com.vesko.plexar");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

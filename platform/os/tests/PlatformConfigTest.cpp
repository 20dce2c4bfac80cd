#include "platform/os/PlatformConfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempDir.h"

using platform::PlatformConfig;

TEST(PlatformConfig, DefaultsFollowHomeAndRoot) {
  PlatformConfig c;
  c.home = "/sandbox/ann/";
  c.root = "/sandbox/root";
  EXPECT_EQ(c.homeFolder(), "/sandbox/ann/");
  EXPECT_EQ(c.userLibraryFolder(), "/sandbox/ann/Library");
  EXPECT_EQ(c.userAppDataFolder(), "/sandbox/ann/Library/Application Support");
  EXPECT_EQ(c.preferencesFolder(), "/sandbox/ann/Library/Preferences");
  EXPECT_EQ(c.userCachesFolder(), "/sandbox/ann/Library/Caches");
  EXPECT_EQ(c.sharedAppDataFolder(), "/sandbox/root/Library/Application Support");
  EXPECT_EQ(c.applicationsFolder(), "/sandbox/root/Applications");
  EXPECT_EQ(c.userApplicationsFolder(), "/sandbox/ann/Applications");
  EXPECT_EQ(c.appSearchRootFolders(),
            (std::vector<std::string>{"/sandbox/root/Applications", "/sandbox/ann/Applications"}));
  EXPECT_EQ(c.usersFolder(), "/home");

  PlatformConfig d;
  ASSERT_EQ(d.volumes.size(), 1u);
  EXPECT_EQ(d.volumes[0].name, "Disk");
  EXPECT_EQ(d.volumes[0].mountPoint, "/");
  // The machine root "/" does not double the slash.
  EXPECT_EQ(d.sharedAppDataFolder(), "/Library/Application Support");
  EXPECT_EQ(d.adminGroups, (std::vector<std::string>{"admin", "wheel"}));
  EXPECT_TRUE(d.preferredLanguage.empty());
  EXPECT_FALSE(d.effectiveUid.has_value());
  EXPECT_FALSE(d.groupNames.has_value());
}

TEST(PlatformConfig, TheTemporaryRootIsAFolderNoOtherUserCanMakeFirst) {
  TempDir temp;
  const std::string runtime = temp.path() + std::string("/run");
  std::filesystem::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  PlatformConfig d;
  d.home = temp.path();
  const std::string underHome = temp.path() + std::string("/Library/Caches/TemporaryItems/Plexar");
  // In the user's home, which outlives a log-out and a restart as the
  // journals that need it do; the runtime folder does not.
  testsupport::ScopedEnvironment env({{"XDG_RUNTIME_DIR", runtime.c_str()}});
  EXPECT_EQ(d.tempRootFolder(), underHome);
}

// A configured folder that is not the user's own gives way to the default,
// the same for every process of the user, and says why; when the default
// is no better, the configured one stays for the check before use to refuse.
TEST(PlatformConfig, AConfiguredTemporaryRootThatIsNotTheUsersOwnGivesWayToTheDefault) {
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    std::function<void(const std::string& place)> make;
    const char* said;
    bool needsRoot;
  };
  const Case cases[] = {
      {"a link",
       [](const std::string& place) { std::filesystem::create_directory_symlink("/", place); },
       "is a link", false},
      {"a file", [](const std::string& place) { std::ofstream(place) << "x"; }, "is not a folder",
       false},
      {"a folder of another user",
       [](const std::string& place) {
         std::filesystem::create_directory(place);
         ASSERT_EQ(::chown(place.c_str(), kNobody, kNobody), 0);
       },
       "belongs to another user", true},
      {"in a folder everybody may write to",
       [](const std::string& place) {
         const std::string above = std::filesystem::path(place).parent_path().string();
         ASSERT_EQ(::chmod(above.c_str(), 0777), 0);
       },
       ", which another user may change", false},
      {"in a folder of another user",
       [](const std::string& place) {
         const std::string above = std::filesystem::path(place).parent_path().string();
         ASSERT_EQ(::chown(above.c_str(), kNobody, kNobody), 0);
       },
       ", which another user may change", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) {
      std::printf("skipped \"%s\": needs root to give a folder to another user\n", c.what);
      continue;
    }
    TempDir temp;
    const std::string shared = temp.path() + std::string("/shared");
    std::filesystem::create_directory(shared);
    const std::string place = shared + "/plexar-1";
    ASSERT_NO_FATAL_FAILURE(c.make(place));
    PlatformConfig d;
    d.home = temp.path() + std::string("/home");
    d.tempRoot = place;
    const std::string underHome = d.home + "/Library/Caches/TemporaryItems/Plexar";
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.tempRootFolder(), underHome);
    // Asked again, or by another process with the same settings: the same.
    EXPECT_EQ(PlatformConfig(d).tempRootFolder(), underHome);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("Plexar: the temporary folder " + place), std::string::npos) << said;
    EXPECT_NE(said.find("using " + underHome + " instead"), std::string::npos) << said;
    // Said once.
    EXPECT_EQ(said.find("Plexar:", 1), std::string::npos) << said;

    // The default is no better: the home's caches are a file.
    std::filesystem::create_directories(d.home + "/Library");
    std::ofstream(d.home + "/Library/Caches") << "x";
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.tempRootFolder(), place);
    const std::string both = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        both.find(underHome + " can't be made: " + d.home + "/Library/Caches is not a folder"),
        std::string::npos)
        << both;
    ::chmod(shared.c_str(), 0755);
  }
}

TEST(PlatformConfig, HomeComesFromTheEnvironment) {
  const char* old = std::getenv("HOME");
  std::string saved = old ? old : "";
  setenv("HOME", "/home/someone", 1);
  PlatformConfig c;
  EXPECT_EQ(c.homeFolder(), "/home/someone");
  if (old)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST(PlatformConfig, ParseAppliesGoodLinesAndReportsBadOnes) {
  PlatformConfig c;
  std::vector<std::string> errors;
  bool ok = c.parse(
      "# settings\n"
      "\n"
      "  home =  /h/ann  \n"
      "volume = Work:/srv/work\n"
      "volume = Disk:/\n"
      "admin_group = sudo\n"
      "language = fr_FR\r\n"
      "uid = 501\n"
      "group = staff\n"
      "group = admin\n"
      "system_version = 0x1040\n"
      "temp_root = <home>/tmp\n"
      "app_search_root = /opt/apps\n"
      "bogus = 1\n"
      "no equals sign\n"
      "uid = -3\n"
      "volume = NoMount\n"
      "root = relative/path\n",
      &errors);
  EXPECT_FALSE(ok);
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0], "line 14: unknown key 'bogus'");
  EXPECT_EQ(errors[1].rfind("line 15:", 0), 0u);
  EXPECT_EQ(errors[2].rfind("line 16:", 0), 0u);
  EXPECT_EQ(errors[3].rfind("line 17:", 0), 0u);
  EXPECT_EQ(errors[4].rfind("line 18:", 0), 0u);

  EXPECT_EQ(c.homeFolder(), "/h/ann");
  ASSERT_EQ(c.volumes.size(), 2u);  // the first volume line replaced the default table
  EXPECT_EQ(c.volumes[0].name, "Work");
  EXPECT_EQ(c.volumes[0].mountPoint, "/srv/work");
  EXPECT_EQ(c.volumes[1].name, "Disk");
  EXPECT_EQ(c.adminGroups, std::vector<std::string>{"sudo"});
  EXPECT_EQ(c.preferredLanguage, "fr_FR");
  EXPECT_EQ(c.effectiveUid, 501u);  // the bad uid line left the good one
  EXPECT_EQ(c.groupNames, (std::vector<std::string>{"staff", "admin"}));
  EXPECT_EQ(c.systemVersion, 0x1040u);
  EXPECT_EQ(c.tempRootFolder(), "/h/ann/tmp");
  EXPECT_EQ(c.appSearchRootFolders(), std::vector<std::string>{"/opt/apps"});
  EXPECT_EQ(c.rootFolder(), "/");
}

TEST(PlatformConfig, CurrentReadsTheResourcesFileOnceAndOverridesRestore) {
  auto dir =
      std::filesystem::temp_directory_path() / ("plexar-config-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "platform.conf") << "language = de_DE\nhome = /h/x\n"; }
  std::string oldResources = PlatformConfig::resourcesFolder();
  PlatformConfig::setResourcesFolder(dir.string());
  EXPECT_EQ(PlatformConfig::current().preferredLanguage, "de_DE");
  EXPECT_EQ(PlatformConfig::current().homeFolder(), "/h/x");

  // Read once: a change of the file is not seen until the folder is set again.
  { std::ofstream(dir / "platform.conf") << "language = it_IT\n"; }
  EXPECT_EQ(PlatformConfig::current().preferredLanguage, "de_DE");

  {
    PlatformConfig mine;
    mine.preferredLanguage = "ja_JP";
    PlatformConfig::Override o(mine);
    EXPECT_EQ(PlatformConfig::current().preferredLanguage, "ja_JP");
    {
      PlatformConfig inner;
      inner.preferredLanguage = "ko_KR";
      PlatformConfig::Override o2(inner);
      EXPECT_EQ(PlatformConfig::current().preferredLanguage, "ko_KR");
    }
    EXPECT_EQ(PlatformConfig::current().preferredLanguage, "ja_JP");
  }
  EXPECT_EQ(PlatformConfig::current().preferredLanguage, "de_DE");

  PlatformConfig::setResourcesFolder(dir.string());
  EXPECT_EQ(PlatformConfig::current().preferredLanguage, "it_IT");

  PlatformConfig::setResourcesFolder(oldResources);
  std::filesystem::remove_all(dir);
}

TEST(PlatformConfig, MissingFileIsAnError) {
  PlatformConfig c;
  std::vector<std::string> errors;
  EXPECT_FALSE(c.loadFile("/nonexistent/platform.conf", &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("/nonexistent/platform.conf"), std::string::npos);
}

#include "platform/os/PlatformConfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/MacStatus.h"
#include "platform/os/SpecialFolders.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/StreamCapture.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using platform::PlatformConfig;
using testsupport::StreamCapture;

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

TEST(PlatformConfig, PlaceholdersExpand) {
  PlatformConfig c;
  c.home = "<root>/Users/ann";
  c.root = "/sandbox/";
  const std::string self = std::to_string(::geteuid());
  struct Case {
    std::optional<uint32_t> uid;
    const char* text;
    std::string expanded;
  } cases[] = {
      {std::nullopt, "<home>/tmp/plexar-<uid>", "/sandbox/Users/ann/tmp/plexar-" + self},
      {501u, "<home>/tmp/plexar-<uid>", "/sandbox/Users/ann/tmp/plexar-501"},
      {501u, "/a/<uid>/<uid>//b", "/a/501/501/b"},
      {std::nullopt, "/a//b/<root>", "/a/b/sandbox/"},
      {501u, "/no/placeholder", "/no/placeholder"},
      {0u, "<uid>", "0"},
  };
  for (const Case& k : cases) {
    c.effectiveUid = k.uid;
    EXPECT_EQ(c.expand(k.text), k.expanded) << k.text;
  }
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

// A configured folder that is not the user's own gives way to a private
// folder beside it whose name nobody knows in advance, recorded in the run
// folder so that every process of the user takes the same one, and says
// why. Where nothing beside it is safe, there is none.
TEST(PlatformConfig, ATemporaryRootThatIsNotTheUsersOwnGivesWayToAPrivateOneBesideIt) {
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    std::function<void(const std::string& place)> make;
    const char* said;
    bool beside;  // a folder is made beside it; else nothing is safe there
    bool needsRoot;
  };
  const Case cases[] = {
      {"a link",
       [](const std::string& place) { std::filesystem::create_directory_symlink("/", place); },
       "is a link", true, false},
      {"a file", [](const std::string& place) { std::ofstream(place) << "x"; }, "is not a folder",
       true, false},
      {"a folder open to others",
       [](const std::string& place) {
         std::filesystem::create_directory(place);
         ASSERT_EQ(::chmod(place.c_str(), 0755), 0);
       },
       "is open to other users (mode 755)", true, false},
      {"a folder of another user",
       [](const std::string& place) {
         std::filesystem::create_directory(place);
         ASSERT_EQ(::chmod(place.c_str(), 0700), 0);
         ASSERT_EQ(::chown(place.c_str(), kNobody, kNobody), 0);
       },
       "belongs to another user", true, true},
      {"in a folder everybody may write to",
       [](const std::string& place) {
         const std::string above = std::filesystem::path(place).parent_path().string();
         ASSERT_EQ(::chmod(above.c_str(), 0777), 0);
       },
       ", which another user may change", false, false},
      {"in a folder of another user",
       [](const std::string& place) {
         const std::string above = std::filesystem::path(place).parent_path().string();
         ASSERT_EQ(::chown(above.c_str(), kNobody, kNobody), 0);
       },
       ", which another user may change", false, true},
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
    std::string used, said;
    {
      StreamCapture err(STDERR_FILENO);
      used = d.tempRootFolder();
      said = err.take();
    }
    if (!c.beside) {
      // The check before use refuses it and says why; nothing was made.
      EXPECT_EQ(used, place);
      std::string why;
      EXPECT_EQ(platform::folderTrouble(place, &why), platform::FolderTrouble::kOpenAbove);
      EXPECT_NE(why.find(c.said), std::string::npos) << why;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared),
                              std::filesystem::directory_iterator()),
                0);
      ::chmod(shared.c_str(), 0755);
      continue;
    }
    ASSERT_EQ(used.size(), place.size() + 7) << used;
    EXPECT_EQ(used.rfind(place + ".", 0), 0u) << used;
    struct stat st;
    ASSERT_EQ(::lstat(used.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(said.find("Plexar: the temporary folder " + place + " " + c.said + "; using " + used +
                        " instead"),
              std::string::npos)
        << said;
    // Asked again, with the same settings: the same, said once.
    {
      StreamCapture err(STDERR_FILENO);
      EXPECT_EQ(PlatformConfig(d).tempRootFolder(), used);
      EXPECT_EQ(err.take(), "");
    }
    // Another process finds it in the run folder, where only the user writes.
    std::string record;
    {
      std::ifstream in(d.runFolder() + "/temporary-root");
      record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(record, place + "\n" + used + "\n");
    ASSERT_EQ(::lstat(d.runFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Gone meanwhile: a fresh one takes its place, recorded anew.
    std::filesystem::remove(used);
    std::string again;
    {
      StreamCapture quiet(STDERR_FILENO);
      again = d.tempRootFolder();
    }
    EXPECT_NE(again, used);
    EXPECT_EQ(again.rfind(place + ".", 0), 0u) << again;
    EXPECT_TRUE(std::filesystem::is_directory(again));

    // Without a private run folder there is no record to agree on, so no
    // folder beside it: the configured one stays for the check to refuse.
    PlatformConfig e;
    e.home = temp.path() + std::string("/other home");
    e.tempRoot = place;
    std::filesystem::create_directories(e.home + "/.vesko");
    std::filesystem::create_directory_symlink(shared, e.runFolder());
    std::string none;
    {
      StreamCapture err(STDERR_FILENO);
      EXPECT_EQ(e.tempRootFolder(), place);
      none = err.take();
    }
    EXPECT_NE(none.find("Plexar: the temporary folder " + place + " " + c.said +
                        ", and the run folder " + e.runFolder() + " is a link"),
              std::string::npos)
        << none;
  }
}

// Run as root with a user's HOME, the home and every folder from it down
// to the run folder, the journal folder, a store and the temporary root
// are the effective user's own and no link, looked at one by one without
// following a link; otherwise the check says which folder and why. A link
// or a folder of another user on the way gets past no check of the last
// folder alone.
TEST(PlatformConfig, EveryFolderFromTheHomeDownIsTheUsersOwnAndNoLink) {
  namespace fs = std::filesystem;
  constexpr uid_t kNobody = 65534;
  testsupport::SandboxMachine sandbox;
  // The temporary root where it is by default, in the user's caches.
  sandbox.config().tempRoot = "";
  sandbox.apply();
  const std::string home = sandbox.posix(sandbox.homeRelative());
  const std::string elsewhere = sandbox.posix("elsewhere");
  const std::string run = home + "/.vesko/run";
  const std::string journals = home + "/Library/Application Support/Vesko/Plexar WB5/Journal";
  const std::string store = home + "/Library/Application Support/Vesko/Host/PXStore";
  const std::string temporary = home + "/Library/Caches/TemporaryItems/Plexar";
  using platform::FolderTrouble;
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string folder;
    bool shared;  // a store or the journal folder: others may read it
    FolderTrouble trouble;
    std::string why;
    bool needsRoot;
  };
  // Moves a folder of the home elsewhere and leaves a link in its place.
  auto linked = [&](const std::string& folder) {
    fs::rename(folder, elsewhere + "/moved");
    fs::create_directory_symlink(elsewhere + "/moved", folder);
  };
  auto give = [&](const std::string& folder) {
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
  };
  const std::vector<Case> cases = {
      {"the user's own", [] {}, run, false, FolderTrouble::kNone, "", false},
      {"the run folder open to others' reading", [&] { fs::permissions(run, fs::perms(0755)); },
       run, false, FolderTrouble::kNotOwn, "is open to other users (mode 755)", false},
      {"a journal folder others may read", [&] { fs::permissions(journals, fs::perms(0755)); },
       journals, true, FolderTrouble::kNone, "", false},
      {"the home of another user", [&] { give(home); }, run, false, FolderTrouble::kOpenAbove,
       "lies in " + home + ", which another user may change", true},
      {"the home a link", [&] { linked(home); }, journals, true, FolderTrouble::kOpenAbove,
       "lies in " + home + ", which is a link", false},
      {"~/.vesko a link to a folder of the user's", [&] { linked(home + "/.vesko"); }, run, false,
       FolderTrouble::kOpenAbove, "lies in " + home + "/.vesko, which is a link", false},
      {"~/Library/Caches a link", [&] { linked(home + "/Library/Caches"); }, temporary, false,
       FolderTrouble::kOpenAbove, "lies in " + home + "/Library/Caches, which is a link", false},
      {"~/Library of another user", [&] { give(home + "/Library"); }, journals, true,
       FolderTrouble::kOpenAbove, "lies in " + home + "/Library, which another user may change",
       true},
      {"a store's folder a link", [&] { linked(home + "/Library/Application Support/Vesko/Host"); },
       store, true, FolderTrouble::kOpenAbove,
       "lies in " + home + "/Library/Application Support/Vesko/Host, which is a link", false},
      {"the journal folder of another user", [&] { give(journals); }, journals, true,
       FolderTrouble::kNotOwn, "belongs to another user", true},
      {"the journal folder a link", [&] { linked(journals); }, journals, true,
       FolderTrouble::kNotOwn, "is a link", false},
      {"a journal folder anybody may change", [&] { fs::permissions(journals, fs::perms(0777)); },
       journals, true, FolderTrouble::kNotOwn, "may be changed by other users (mode 777)", false},
      {"a store anybody may change", [&] { fs::permissions(store, fs::perms(0777)); }, store, true,
       FolderTrouble::kNotOwn, "may be changed by other users (mode 777)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("skipped \"%s\": needs root to give a folder to another user\n", c.what);
      continue;
    }
    fs::remove_all(home);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    for (const std::string& folder : {run, journals, store, home + "/Library/Caches"}) {
      fs::create_directories(folder);
      fs::permissions(folder, fs::perms(0700));
    }
    ASSERT_NO_FATAL_FAILURE(c.make());
    std::string why;
    const FolderTrouble found = c.shared ? platform::sharedFolderTrouble(c.folder, &why)
                                         : platform::folderTrouble(c.folder, &why);
    EXPECT_EQ(found, c.trouble) << why;
    EXPECT_EQ(why, c.why);
  }

  // With its caches a link, no temporary root is had in the home, none is
  // made where the link leads, and none beside it either: the folder it
  // would lie in is not the user's to trust.
  fs::remove_all(home);
  fs::remove_all(elsewhere);
  fs::create_directories(home + "/Library");
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, home + "/Library/Caches");
  std::string path;
  {
    StreamCapture quiet(STDERR_FILENO);
    EXPECT_EQ(platform::findSpecialFolder(platform::SpecialFolder::TemporaryItems, true, path),
              platform::afpAccessDenied);
  }
  EXPECT_EQ(sandbox.config().tempRootFolder(), temporary);
  EXPECT_TRUE(fs::is_empty(elsewhere));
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

}  // namespace PLEXAR_UNITY_ID
}  // namespace

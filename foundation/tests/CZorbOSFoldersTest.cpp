/*
 * Tests CZorbOS folder lookups against the sandboxed machine of the CZorbOSTest fixture, comparing
 * colon-separated paths as plain strings. Covered are per-user and shared folders, which folders
 * get created when missing, failures and buffers that are too short, the root user's home, systems
 * without multi-user support, every user's application data, and taking a user name from a path.
 * Some tests change the sandbox's folders, user or config before they call the getters; config
 * changes take effect after apply. Two helpers turn both getter shapes, a CZorbPath out-parameter
 * or a char16_t buffer, into std::string.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/CZorbString.h"
#include "foundation/tests/CZorbOSTestFixture.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Folders = CZorbOSTest;

namespace fs = std::filesystem;

// Seeds the path with "unchanged" and returns "false" if the getter fails. Otherwise it narrows
// each code unit to char, which keeps only ASCII paths intact.
std::string Get(bool (*getter)(CZorbPath&)) {
  CZorbPath out(u"unchanged");
  if (!getter(out)) return "false";
  std::string s;
  for (int32_t i = 0; i < out.GetLength(); ++i) s += static_cast<char>(out.GetAt(i));
  return s;
}

// On failure it returns "false:" plus the first 9 units, the length of "unchanged", so a caller
// can see whether a failing getter touched the buffer. On success it copies up to the terminator.
std::string Buffer(bool (*getter)(char16_t*, uint32_t)) {
  char16_t buf[kZorbMaxPath + 1] = u"unchanged";
  if (!getter(buf, kZorbMaxPath + 1)) return "false:" + std::string(buf, buf + 9);
  std::string s;
  for (char16_t* p = buf; *p; ++p) s += static_cast<char>(*p);
  return s;
}

TEST_F(Folders, SpecialAndPerUserFolders) {
  EXPECT_EQ(Get(&CZorbOS::GetUserHomePath), "Disk:Users:ann:");
  EXPECT_EQ(Get(&CZorbOS::GetCurrentUserLibraryPath), "Disk:Users:ann:Library:");
  EXPECT_EQ(Get(&CZorbOS::GetCurrentUserAppDataPath),
            "Disk:Users:ann:Library:Application Support:");
  EXPECT_EQ(Get(&CZorbOS::GetCurrentUserRoamingDataPath),
            "Disk:Users:ann:Library:Application Support:");
  EXPECT_EQ(Get(&CZorbOS::GetSharedAppDataPath), "Disk:Users:Shared:Library:Application Support:");
  EXPECT_EQ(Get(&CZorbOS::GetCommonAppPath), "Disk:Library:Application Support");
  EXPECT_EQ(Get(&CZorbOS::GetApplicationSupportFolder), "Disk:Library:Application Support:");
  EXPECT_EQ(Get(&CZorbOS::GetUserFoldersPath), "Disk:Users");
  EXPECT_EQ(Buffer(&CZorbOS::GetAppPath), "Disk:Applications");
  EXPECT_EQ(Buffer(&CZorbOS::GetFontsFolder), "Disk:Library:Fonts");
  EXPECT_EQ(Buffer(&CZorbOS::GetSystemFolder), "Disk:System");

  char16_t temp[kZorbMaxPath + 1];
  CZorbOS::GetTempPath(temp, kZorbMaxPath + 1);
  // This process's own folder in the temporary root.
  EXPECT_EQ(std::u16string(temp).rfind(u"Disk:tmp:plexar-501:work:", 0), 0u);
  char16_t trash[255];
  // The result is the length without the terminator: "Disk:Users:ann:.Trash" is 21 characters.
  EXPECT_EQ(CZorbOS::GetTrashDirectory(trash, 255), 21u);
  EXPECT_EQ(std::u16string(trash), u"Disk:Users:ann:.Trash");
}

TEST_F(Folders, MadeWhereTheyMayBeMade) {
  fs::remove_all(sandbox.posix("tmp"));
  fs::remove_all(sandbox.posix("Users/ann/.Trash"));
  fs::remove_all(sandbox.posix("Library/Fonts"));
  fs::remove_all(sandbox.posix("Applications"));
  char16_t buf[kZorbMaxPath + 1];
  CZorbOS::GetTempPath(buf, kZorbMaxPath + 1);
  EXPECT_EQ(std::u16string(buf).rfind(u"Disk:tmp:plexar-501:work:", 0), 0u);
  // Masking with perms::all compares only the permission bits. The temporary root must be
  // owner-only (rwx for the owner and nothing else).
  EXPECT_EQ(fs::status(sandbox.posix("tmp/plexar-501")).permissions() & fs::perms::all,
            fs::perms::owner_all);
  // The trash and fonts folders are created when missing, unlike Applications below.
  EXPECT_GT(CZorbOS::GetTrashDirectory(buf, kZorbMaxPath + 1), 0u);
  EXPECT_TRUE(CZorbOS::GetFontsFolder(buf, kZorbMaxPath + 1));
  EXPECT_TRUE(sandbox.isFolder("Library/Fonts"));
  // Applications are not made: the buffer stays as it was.
  EXPECT_EQ(Buffer(&CZorbOS::GetAppPath), "false:unchanged");
  EXPECT_FALSE(sandbox.exists("Applications"));
}

TEST_F(Folders, FailuresAndShortBuffers) {
  // A file where the temporary folder should be: it is left alone and a
  // private folder made beside it is used.
  fs::remove_all(sandbox.posix("tmp/plexar-501"));
  sandbox.writeFile("tmp/plexar-501", "in the way");
  char16_t buf[kZorbMaxPath + 1] = u"x";
  CZorbOS::GetTempPath(buf, kZorbMaxPath + 1);
  // A root in the way gives way to a private one beside it, and the
  // process works in a folder of its own inside that.
  const std::u16string beside = sandbox.colon("tmp/plexar-501") + u".";
  const std::u16string path(buf);
  EXPECT_EQ(path.substr(0, beside.size()), beside);
  // The test expects exactly six units after the dot, followed by ":work:".
  EXPECT_EQ(path.substr(beside.size() + 6, 6), u":work:");
  EXPECT_EQ(sandbox.readFile("tmp/plexar-501"), "in the way");

  // A path that does not fit is not cut: it counts as not found.
  char16_t small[10] = u"x";
  // 10 units cannot hold the 22 needed (21 characters plus the terminator). The call returns 0 and
  // leaves an empty string instead of a cut path.
  EXPECT_EQ(CZorbOS::GetTrashDirectory(small, 10), 0u);
  EXPECT_EQ(small[0], 0);
  char16_t exact[22];
  // 21 units hold the characters but not the terminator, so 22 is the smallest buffer that
  // succeeds.
  EXPECT_EQ(CZorbOS::GetTrashDirectory(exact, 21), 0u);
  EXPECT_EQ(CZorbOS::GetTrashDirectory(exact, 22), 21u);

  // Without the Users folder, the user folders path, the all-users list and the lookup by name all
  // fail.
  fs::remove_all(sandbox.posix("Users"));
  EXPECT_EQ(Get(&CZorbOS::GetUserFoldersPath), "false");
  CZorbTypedList<CZorbString> list;
  EXPECT_FALSE(CZorbOS::GetAllUserAppDataPaths(list));
  CZorbPath out;
  EXPECT_FALSE(CZorbOS::GetAppDataPathFor(CZorbString(u"bob"), out));
}

TEST_F(Folders, RootLivesUnderUsersRoot) {
  // As Root, with home set to private/var/root, the per-user paths are still reported under
  // Users:Root.
  sandbox.setUser(testsupport::SandboxMachine::User::Root);
  sandbox.config().home = sandbox.posix("private/var/root");
  sandbox.apply();
  sandbox.makeFolder("private/var/root");
  EXPECT_EQ(Get(&CZorbOS::GetCurrentUserAppDataPath),
            "Disk:Users:Root:Library:Application Support:");
  EXPECT_EQ(Get(&CZorbOS::GetCurrentUserLibraryPath), "Disk:Users:Root:Library:");
  EXPECT_EQ(Get(&CZorbOS::GetUserHomePath), "Disk:Users:Root:");
  // Anyone else keeps the home as it is.
  sandbox.setUser(testsupport::SandboxMachine::User::Administrator);
  // The config is unchanged, so only the user differs from the Root case.
  EXPECT_EQ(Get(&CZorbOS::GetUserHomePath), "Disk:private:var:root:");
}

TEST_F(Folders, PerUserFoldersNeedAMultiUserSystem) {
  // Sets an older system version in the config.
  sandbox.config().systemVersion = 0x0920;
  sandbox.apply();
  // Resetting before Init makes the multi-user state follow the new version instead of a cached
  // one.
  CZorbOS::ResetMultiUserMembersForTest();
  CZorbOS::InitMultiUserMembers();
  for (auto getter : {&CZorbOS::GetUserHomePath, &CZorbOS::GetCurrentUserLibraryPath,
                      &CZorbOS::GetCurrentUserAppDataPath, &CZorbOS::GetSharedAppDataPath})
    EXPECT_EQ(Get(getter), "false");
  EXPECT_EQ(Get(&CZorbOS::GetCommonAppPath), "Disk:Library:Application Support");
  CZorbPath out;
  // On this system the path gets only a trailing colon, with no Library:Application Support:
  // appended.
  CZorbOS::BuildAppDataPath(CZorbString(u"Disk:Users:ann"), out);
  EXPECT_EQ(Str(out), "Disk:Users:ann:");
}

TEST_F(Folders, EveryUsersApplicationData) {
  sandbox.makeFolder("Users/bob");
  // A plain file under Users is not a user and must be skipped.
  sandbox.writeFile("Users/notes.txt", "not a user");
  CZorbTypedList<CZorbString> list;
  // The existing entry stays first, so results are appended. The Shared folder comes before the
  // users.
  list.push_back(CZorbString(u"kept"));
  ASSERT_TRUE(CZorbOS::GetAllUserAppDataPaths(list));
  std::vector<std::string> got;
  for (const auto& s : list) got.push_back(Str(s));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "kept",
                     "Disk:Users:Shared:Library:Application Support:",
                     "Disk:Users:ann:Library:Application Support:",
                     "Disk:Users:bob:Library:Application Support:",
                 }));
  CZorbPath bob;
  ASSERT_TRUE(CZorbOS::GetAppDataPathFor(CZorbString(u"bob"), bob));
  EXPECT_EQ(Str(bob), "Disk:Users:bob:Library:Application Support:");

  fs::remove_all(sandbox.posix("Users"));
  sandbox.makeFolder("Users");
  CZorbTypedList<CZorbString> none;
  // An empty Users folder succeeds with no entries, not even Shared.
  EXPECT_TRUE(CZorbOS::GetAllUserAppDataPaths(none));
  EXPECT_TRUE(none.empty());
}

TEST_F(Folders, UserNameFromAnApplicationDataPath) {
  // A user name is found only when "Users:" is followed by the name and then Library:Application
  // Support:. Anything after that is allowed.
  struct Case {
    std::u16string path;
    bool ok;
    std::string user;
  } cases[] = {
      {u"Disk:Users:ann:Library:Application Support:", true, "ann"},
      {u"Disk:Users:ann:Library:Application Support:Vesko:x", true, "ann"},
      {u"Disk:Users:ann:Library:", false, ""},
      {u"ann:Library:Application Support:", false, ""},
      {u"", false, ""},
  };
  for (const auto& c : cases) {
    CString user(u"before");
    EXPECT_EQ(CZorbOS::ExtractUserName(CString(c.path.c_str()), user), c.ok)
        << Str(CString(c.path.c_str()));
    // On failure the output value is not checked.
    if (c.ok) {
      EXPECT_EQ(Str(user), c.user);
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Tests CZorbOS's process-wide state: the multi-user members that InitMultiUserMembers fills once
 * from the PlatformConfig in force, the user type derived from the effective uid and group names,
 * the tick count read from the installed clock, the stored locale string, and UTF-8 to CString
 * conversion. The fixture resets the multi-user members before and after each test, so the
 * once-only initialisation can be observed afresh. Tests that install a PlatformConfig::Override
 * or a ScopedClock rely on that scope ending with the test, so the next test sees its own
 * configuration.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/CZorbOS.h"
#include "platform/os/Clock.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Utf.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Turns a CString into UTF-8 so failures print readably; "<bad>" stands in for text the converter
// rejects, so a bad conversion shows as a mismatch instead of an exception.
std::string u8(const CString& s) {
  return platform::utf16ToUtf8(s.Get()).value_or("<bad>");
}

class CZorbOSSystem : public ::testing::Test {
 protected:
  // The reset is needed on both sides because InitMultiUserMembers keeps its first result; without
  // it, one test's configuration would decide the next test's answers.
  void SetUp() override { CZorbOS::ResetMultiUserMembersForTest(); }
  void TearDown() override { CZorbOS::ResetMultiUserMembersForTest(); }
};

TEST_F(CZorbOSSystem, MultiUserMembersAreSetOnce) {
  CZorbOS::UserType type = CZorbOS::kRootUser;
  // Before initialisation the query fails, yet it still overwrites the caller's kRootUser with
  // kStandardUser, so a caller that ignores the result gets the lesser rights.
  EXPECT_FALSE(CZorbOS::GetCurrentUserType(type));  // before the set-up
  EXPECT_EQ(type, CZorbOS::kStandardUser);
  EXPECT_FALSE(CZorbOS::IsSupportedMultiUserSystem());

  platform::PlatformConfig config;
  // A default-constructed config is installed; the version and folder names checked below are what
  // the code derives from those defaults.
  platform::PlatformConfig::Override o(config);
  CZorbOS::InitMultiUserMembers();
  EXPECT_EQ(CZorbOS::fOSVersion, 0x1070u);
  EXPECT_TRUE(CZorbOS::fIsOSX);
  EXPECT_TRUE(CZorbOS::IsSupportedMultiUserSystem());
  EXPECT_EQ(u8(CZorbOS::m_appDataFolderName), "Library:Application Support");
  EXPECT_EQ(u8(CZorbOS::m_appLibraryFolderName), "Library");

  platform::PlatformConfig old;
  old.systemVersion = 0x0920;
  platform::PlatformConfig::Override o2(old);
  // The older system version in the second override is ignored because the members are already
  // set, so the multi-user answer from the first call stands.
  CZorbOS::InitMultiUserMembers();  // does nothing the second time
  EXPECT_TRUE(CZorbOS::IsSupportedMultiUserSystem());
}

TEST_F(CZorbOSSystem, ASystemBeforeTenIsSingleUser) {
  platform::PlatformConfig config;
  config.systemVersion = 0x0920;
  // Uid 0 is set, but the version makes the system single-user, so the user-type query fails and
  // still reports kStandardUser rather than kRootUser.
  config.effectiveUid = 0;
  platform::PlatformConfig::Override o(config);
  CZorbOS::InitMultiUserMembers();
  EXPECT_FALSE(CZorbOS::IsSupportedMultiUserSystem());
  EXPECT_FALSE(CZorbOS::fIsOSX);
  EXPECT_EQ(CZorbOS::m_appDataFolderName.GetLength(), 0);
  CZorbOS::UserType type = CZorbOS::kRootUser;
  EXPECT_FALSE(CZorbOS::GetCurrentUserType(type));
  EXPECT_EQ(type, CZorbOS::kStandardUser);
}

TEST_F(CZorbOSSystem, UserTypeFromUidAndGroups) {
  struct Case {
    uint32_t uid;
    std::vector<std::string> groups;
    std::vector<std::string> adminGroups;
    bool ok;
    CZorbOS::UserType type;
  } cases[] = {
      {0, {}, {"admin", "wheel"}, true, CZorbOS::kRootUser},  // groups not even looked at
      {501, {"staff", "admin"}, {"admin", "wheel"}, true, CZorbOS::kAdministrator},
      {501, {"wheel"}, {"admin", "wheel"}, true, CZorbOS::kAdministrator},
      {501, {"Admin", "staff"}, {"admin", "wheel"}, true, CZorbOS::kStandardUser},
      {501, {"staff"}, {"admin", "wheel"}, true, CZorbOS::kStandardUser},
      {501, {}, {"admin", "wheel"}, false, CZorbOS::kStandardUser},
      {1000, {"users", "sudo"}, {"sudo"}, true, CZorbOS::kAdministrator},
  };
  // Each case installs its own config and resets first, because the members are set only once. Uid
  // 0 is root without looking at groups. Group names must match an admin group exactly, so "Admin"
  // does not match "admin". A non-root user with no groups fails the query but still gets
  // kStandardUser.
  for (const auto& c : cases) {
    platform::PlatformConfig config;
    config.effectiveUid = c.uid;
    config.groupNames = c.groups;
    config.adminGroups = c.adminGroups;
    platform::PlatformConfig::Override o(config);
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbOS::InitMultiUserMembers();
    CZorbOS::UserType type = CZorbOS::kRootUser;
    // The cases have no names, so the uid and group count in the message identify the failing row.
    EXPECT_EQ(CZorbOS::GetCurrentUserType(type), c.ok) << c.uid << " " << c.groups.size();
    EXPECT_EQ(type, c.type) << c.uid << " " << c.groups.size();
  }
}

TEST_F(CZorbOSSystem, RealUserIsRecognised) {
  CZorbOS::InitMultiUserMembers();
  CZorbOS::UserType type = CZorbOS::kStandardUser;
  ASSERT_TRUE(CZorbOS::GetCurrentUserType(type));
  // Only a root process has a type that can be predicted here; for other users the test only
  // requires the query to succeed.
  if (geteuid() == 0) {
    EXPECT_EQ(type, CZorbOS::kRootUser);
  }
}

TEST(CZorbOS, TickCountIsTheClockInThirtyTwoBits) {
  platform::TestClock clock(0x123456789ull);
  platform::ScopedClock scoped(clock);
  // 0x123456789 cut to 32 bits is 0x23456789; advancing by 0xFFFFFFFF is -1 modulo 2^32, so the
  // tick drops by one to 0x23456788.
  EXPECT_EQ(CZorbOS::GetTickCount(), 0x23456789u);
  clock.advance(0xFFFFFFFFull);
  EXPECT_EQ(CZorbOS::GetTickCount(), 0x23456788u);
}

TEST(CZorbOS, LocaleAndSmallFacts) {
  CString locale(u"junk");
  // With no locale stored, getLocale overwrites "junk" with empty text; storing an empty CString
  // later clears it the same way.
  CZorbOS::getLocale(locale);
  EXPECT_EQ(locale.GetLength(), 0);
  CZorbOS::setLocale(CString(u"fr_FR"));
  CZorbOS::getLocale(locale);
  EXPECT_EQ(u8(locale), "fr_FR");
  CZorbOS::setLocale(CString());
  CZorbOS::getLocale(locale);
  EXPECT_EQ(locale.GetLength(), 0);

  // No file was opened, so the exclusive-open check is false; AllowBackgroundProcessing is only
  // required to return.
  EXPECT_FALSE(CZorbOS::FileIsOpenWithExclusive(u"Disk:x"));
  CZorbOS::AllowBackgroundProcessing();
}

TEST(CZorbOS, AnsiCharToCString) {
  CString out(u"junk");
  // Valid multi-byte sequences, including a four-byte one, arrive in UTF-16; the four-byte one
  // becomes a surrogate pair.
  CZorbOS::ansiCharToCString("caf\xC3\xA9 \xF0\x9F\x98\x80", out);
  EXPECT_EQ(std::u16string(out.Get()), u"café \U0001F600");
  CZorbOS::ansiCharToCString(
      "a\xFF"
      "b\xE2\x82",
      out);
  // The lone invalid byte gives one U+FFFD, and the two-byte sequence cut off at the end gives
  // two, while "a" and "b" pass through.
  EXPECT_EQ(std::u16string(out.Get()), u"a\uFFFDb\uFFFD\uFFFD");
  // Null input empties the output instead of leaving the previous text in place.
  CZorbOS::ansiCharToCString(nullptr, out);
  EXPECT_EQ(out.GetLength(), 0);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

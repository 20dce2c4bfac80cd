/*
 * Checks currentUserIdentity against the running process and under a PlatformConfig override,
 * which replaces the effective uid and group names while it is in scope.
 */
#include "platform/os/UserIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/os/PlatformConfig.h"

namespace {
namespace PLEXAR_UNITY_ID {

TEST(UserIdentity, FromTheSystem) {
  auto id = platform::currentUserIdentity();
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->effectiveUid, static_cast<uint32_t>(geteuid()));
  // The effective group always counts, so the list is never empty.
  EXPECT_GE(id->groupCount, 1u);
  EXPECT_LE(id->groupNames.size(), id->groupCount);
}

TEST(UserIdentity, OverridesReplaceTheSystemValues) {
  platform::PlatformConfig config;
  config.effectiveUid = 501;
  config.groupNames = std::vector<std::string>{"staff", "admin"};
  platform::PlatformConfig::Override o(config);
  auto id = platform::currentUserIdentity();
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->effectiveUid, 501u);
  EXPECT_EQ(id->groupNames, (std::vector<std::string>{"staff", "admin"}));
  // The count follows the overriding names, not the system's groups.
  EXPECT_EQ(id->groupCount, 2u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

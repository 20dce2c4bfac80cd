/*
 * Checks that a bundle's localizations are the real folders named "<code>.lproj" under
 * Contents/Resources, and that preferred localizations follow the user's languages.
 */
#include "platform/os/BundleLocalizations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using platform::bundleLocalizations;
using platform::preferredLocalizationsFor;
using List = std::vector<std::string>;

TEST(BundleLocalizations, ListsTheLprojFoldersOfTheResources) {
  TempDir dir;
  const std::filesystem::path resources =
      std::filesystem::path(dir.path()) / "A.app" / "Contents" / "Resources";
  for (const char* name : {"fr.lproj", "de.lproj", "notes", ".lproj"})
    std::filesystem::create_directories(resources / name);
  std::ofstream(resources / "ja.lproj") << "a file, not a folder";
  // A plain file "ja.lproj", a symlinked folder "it.lproj" and the nameless ".lproj" are all left
  // out, so only "de" and "fr" remain, in sorted order.
  std::filesystem::create_directory_symlink(resources / "fr.lproj", resources / "it.lproj");
  EXPECT_EQ(bundleLocalizations(dir.path() + "/A.app"), (List{"de", "fr"}));
  // A missing bundle yields an empty list.
  EXPECT_EQ(bundleLocalizations(dir.path() + "/Missing.app"), List{});
}

TEST(BundleLocalizations, PrefersTheUsersLanguagesThenEnglish) {
  const struct {
    List available, preferred, expected;
  } cases[] = {
      {{"de", "en", "fr"}, {"fr_FR", "de"}, {"fr", "de"}},
      {{"de", "en", "zh_TW"}, {"zh-tw"}, {"zh_TW"}},
      {{"de", "en"}, {"pt_BR"}, {"en"}},
      {{"de", "fr"}, {"pt"}, {"de"}},
      {{}, {"fr"}, {}},
      {{"fr"}, {"fr", "fr_CA"}, {"fr"}},
  };
  // "fr_FR" falls back to "fr" and "zh-tw" matches "zh_TW". With no match, "en" is used, or else
  // the first available. Duplicates collapse.
  for (const auto& c : cases)
    EXPECT_EQ(preferredLocalizationsFor(c.available, c.preferred), c.expected);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

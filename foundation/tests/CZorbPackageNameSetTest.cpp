#include "foundation/CZorbPackageNameSet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/CString.h"
#include "platform/os/FileRef.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Utf.h"

namespace {
namespace PLEXAR_UNITY_ID {

// A name whose POSIX path below folder is exactly the longest one allowed
// when the folder is mount + "/f".
CString NameFilling(size_t mountBytes) {
  // mount + "/f" + "/" + name
  const size_t room = CZorbPackageNameSet::kMaxPosixPathBytes - mountBytes - 3;
  // Components of 80 three-byte characters (240 bytes, under the limit of
  // one), so that the colon path stays short enough too.
  std::u16string name;
  size_t bytes = 0;
  while (bytes + 241 + 200 <= room) {
    name += std::u16string(80, u'\u20AC') + u':';
    bytes += 241;
  }
  name.append(room - bytes, u'b');
  return CString(name.c_str());
}

TEST(CZorbPackageNameSet, FolderLengthFollowsTheVolumeTable) {
  // The same folder and name asked again and again: the answer follows the
  // volume table in force, however often the folder was asked before.
  const std::string shortMount = "/s";
  const std::string longMount = "/" + std::string(40, 'l');
  const CString folder(u"Pack:f");
  const CString name = NameFilling(shortMount.size());
  platform::PlatformConfig shortConfig;
  shortConfig.volumes = {{"Pack", shortMount}};
  platform::PlatformConfig longConfig;
  longConfig.volumes = {{"Pack", longMount}};
  platform::PlatformConfig noConfig;
  noConfig.volumes = {{"Other", "/"}};
  struct Step {
    const platform::PlatformConfig* config;
    bool fits;
  } steps[] = {{&shortConfig, true}, {&shortConfig, true}, {&longConfig, false},
               {&longConfig, false}, {&shortConfig, true}, {&noConfig, false}};
  for (const Step& step : steps) {
    platform::PlatformConfig::Override use(*step.config);
    EXPECT_EQ(CZorbPackageNameSet::Fits(name, folder), step.fits)
        << step.config->volumes[0].mountPoint;
    // Another folder between keeps nothing of the first.
    EXPECT_TRUE(CZorbPackageNameSet::Fits(CString(u"x"), CString(u"Pack:g")) ||
                step.config == &noConfig);
  }
  // One byte more than the room never fits.
  platform::PlatformConfig::Override use(shortConfig);
  CString longer = name;
  longer += u"c";
  EXPECT_FALSE(CZorbPackageNameSet::Fits(longer, folder));
}

// Two names clash exactly when the file system's match keys of them are
// equal, whether they take the set's own way for ASCII or not: every pair of
// ASCII characters, and names beside them that are not ASCII.
TEST(CZorbPackageNameSet, NamesClashExactlyWhenTheirMatchKeysAreEqual) {
  std::vector<std::u16string> names;
  for (char16_t c = 0x20; c < 0x7F; ++c)
    if (c != u':') names.push_back(std::u16string(u"n") + c);
  for (const char16_t* other :
       {u"n\u00C9", u"n\u00E9", u"ne\u0301", u"N\u00E9", u"n\u212A", u"nk", u"n\u00DF", u"nss"})
    names.push_back(other);
  for (const std::u16string& first : names) {
    for (const std::u16string& second : names) {
      const std::string firstKey =
          platform::nameMatchKey(*platform::utf16ToUtf8(std::u16string_view(first)));
      const std::string secondKey =
          platform::nameMatchKey(*platform::utf16ToUtf8(std::u16string_view(second)));
      CZorbPackageNameSet set;
      ASSERT_TRUE(set.Add(CString((u"d:" + first).c_str()), false));
      // Below a folder of the same name and as a file of its own.
      EXPECT_EQ(set.Add(CString((u"D:" + second).c_str()), false), firstKey != secondKey)
          << testing::PrintToString(CString(first.c_str())) << " "
          << testing::PrintToString(CString(second.c_str()));
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

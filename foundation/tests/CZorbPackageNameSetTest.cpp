#include "foundation/CZorbPackageNameSet.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/CString.h"
#include "platform/os/PlatformConfig.h"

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

}  // namespace PLEXAR_UNITY_ID
}  // namespace

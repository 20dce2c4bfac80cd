/*
 * Checks the conversion between colon paths, which are UTF-16 and begin with a volume name, and
 * POSIX paths, which are UTF-8, against a small volume table. The tests cover accepted forms, the
 * reason given for each refusal, agreement with a step-by-step reference over every short
 * combination of awkward pieces (for both the returning and the buffer-filling variant), the
 * reverse direction with its normalisation and longest mount-point match, round trips, the table
 * installed by a PlatformConfig override, and strict UTF conversion.
 */
#include "platform/os/ColonPath.h"

#include <gtest/gtest.h>

#include "platform/os/Utf.h"

namespace {
namespace PLEXAR_UNITY_ID {

using platform::PathRefusal;
using platform::Volume;

// Deep's mount point lies inside Work's, so a reverse lookup must pick the longest match; Work's
// trailing slash and Café's non-ASCII name get cases of their own.
const std::vector<Volume> kVolumes = {
    {"Disk", "/"}, {"Work", "/srv/work/"}, {"Deep", "/srv/work/deep"}, {"Café", "/mnt/cafe"}};

// Reasons are compared as their described text, so that a failing expectation prints a readable
// reason instead of an enum value.
std::string str(PathRefusal r) {
  return platform::describe(r);
}

TEST(ColonPath, ColonToPosix) {
  struct Case {
    std::u16string colon;
    std::string posix;
  } cases[] = {
      {u"Disk:Users:ann:file.txt", "/Users/ann/file.txt"},
      {u"Disk:", "/"},
      {u"Disk", "/"},
      {u"Disk:a:", "/a/"},
      {u"Disk:a/b:c", "/a:b/c"},  // "/" inside a name
      {u"Disk:a:b/c/d:e", "/a/b:c:d/e"},
      {u"Disk:...:.x", "/.../.x"},  // only "." and ".." are special
      {u"Work:x", "/srv/work/x"},   // trailing "/" of the mount point dropped
      {u"Work", "/srv/work"},
      {u"Work:", "/srv/work/"},
      {u"disk:a", "/a"},  // volume names ignore ASCII case
      {u"Café:é", "/mnt/cafe/\xC3\xA9"},
      {u"Disk:\U0001F600", "/\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    // Starts at a refusal, so that the check below proves a successful conversion resets the
    // reason to None.
    PathRefusal why = PathRefusal::NotAbsolute;
    auto p = platform::colonToPosix(c.colon, kVolumes, &why);
    ASSERT_TRUE(p.has_value()) << *platform::utf16ToUtf8(c.colon) << ": " << str(why);
    EXPECT_EQ(*p, c.posix) << *platform::utf16ToUtf8(c.colon);
    EXPECT_EQ(why, PathRefusal::None);
  }
}

TEST(ColonPath, ColonToPosixRefusals) {
  struct Case {
    std::u16string colon;
    PathRefusal why;
  } cases[] = {
      {u"", PathRefusal::NotAbsolute},
      {u":a:b", PathRefusal::NotAbsolute},
      {u"Nowhere:a", PathRefusal::UnknownVolume},
      {u"file.txt", PathRefusal::UnknownVolume},
      {u"Disk:a::b", PathRefusal::EmptyComponent},
      {u"Disk::", PathRefusal::EmptyComponent},
      {u"Disk:a:::", PathRefusal::EmptyComponent},
      {u"Disk:..:etc", PathRefusal::DotComponent},
      {u"Disk:a:.", PathRefusal::DotComponent},
      {u"Disk:a:..:", PathRefusal::DotComponent},
      {std::u16string(u"Disk:a\0b", 8), PathRefusal::NulCharacter},
      {u"Disk:\xD800x", PathRefusal::BadEncoding},
      {u"Disk:x\xDC00", PathRefusal::BadEncoding},
  };
  for (const auto& c : cases) {
    // Starts at None, so that a refusal must set the reason for the check below to pass.
    PathRefusal why = PathRefusal::None;
    auto p = platform::colonToPosix(c.colon, kVolumes, &why);
    EXPECT_FALSE(p.has_value()) << *p;
    EXPECT_EQ(str(why), str(c.why)) << "case " << (&c - cases);
  }
}

// The conversion as first written, step by step (encode everything, then
// split): the quicker one must give the same bytes and the same refusal.
std::optional<std::string> referenceColonToPosix(std::u16string_view colon,
                                                 const std::vector<Volume>& volumes,
                                                 PathRefusal& why) {
  // The checks run in a fixed order (NUL, then encoding, then volume, then components), which
  // decides the reason when several apply: "Disk:a\0:.." is reported as NulCharacter, not
  // DotComponent.
  why = PathRefusal::None;
  if (colon.find(u'\0') != std::u16string_view::npos)
    return why = PathRefusal::NulCharacter, std::nullopt;
  const auto utf8 = platform::utf16ToUtf8(colon);
  if (!utf8) return why = PathRefusal::BadEncoding, std::nullopt;
  const std::string_view text = *utf8;
  // With no colon, the whole text is the volume name, so "Work" alone names the volume.
  const size_t firstColon = text.find(':');
  const std::string_view name = text.substr(0, firstColon);
  if (name.empty()) return why = PathRefusal::NotAbsolute, std::nullopt;
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  // An exact name match is preferred over an ASCII case-folded one: with {"Disk","/"} and
  // {"disk","/lower"}, "disk:x" gives "/lower/x" while "DISK:x" falls back to the first folded
  // match, "/x".
  const Volume* volume = nullptr;
  for (const auto& v : volumes)
    if (!volume && v.name == name) volume = &v;
  for (const auto& v : volumes)
    if (!volume && lower(v.name) == lower(name)) volume = &v;
  if (!volume) return why = PathRefusal::UnknownVolume, std::nullopt;
  std::string result = volume->mountPoint;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  // No colon means the mount point alone, e.g. "Work" gives "/srv/work" without a slash.
  if (firstColon == std::string_view::npos) return result;
  std::string rest(text.substr(firstColon + 1));
  // One trailing colon marks a folder and is dropped before splitting. "Disk:a:" splits to {"a"},
  // and "Disk::" leaves "" after the colon, which the test below still splits into one empty part,
  // giving EmptyComponent.
  const bool folder = rest.empty() || rest.back() == ':';
  if (!rest.empty() && folder) rest.pop_back();
  // Only "Disk:" skips the split, keeping the folder flag, so it becomes "/".
  if (!text.substr(firstColon + 1).empty()) {
    std::vector<std::string> parts(1);
    for (const char c : rest)
      if (c == ':')
        parts.emplace_back();
      else
        parts.back() += c == '/' ? ':' : c;
    for (const auto& part : parts) {
      if (part.empty()) return why = PathRefusal::EmptyComponent, std::nullopt;
      if (part == "." || part == "..") return why = PathRefusal::DotComponent, std::nullopt;
      // Adds a separator only when needed, so an empty mount point still yields "/a" for
      // "Empty:a", and a root mount yields no double slash.
      if (result.empty() || result.back() != '/') result += '/';
      result += part;
    }
  }
  // Marks the result as a folder, e.g. "Disk:a:" gives "/a/".
  if (folder && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

TEST(ColonPath, ColonToPosixAgreesWithTheStepByStepConversion) {
  // Every path of up to four pieces: volumes in any case, separators,
  // parents, "/" in names, non-ASCII, pairs and lone surrogates, NUL.
  const std::u16string pieces[] = {u"Disk",
                                   u"wORK",
                                   u"Deep",
                                   u"Café",
                                   u"Nope",
                                   u":",
                                   u"::",
                                   u".",
                                   u"..",
                                   u"/",
                                   u"a",
                                   u"é",
                                   u"\U0001F600",
                                   u"\xD800",
                                   u"\xDC00",
                                   u"€x",
                                   std::u16string(1, u'\0')};
  // The first table holds two names that differ only in case, to test the exact-before-folded
  // preference; the second holds an empty mount point and repeated slashes.
  const std::vector<Volume> tables[] = {{{"Disk", "/"}, {"disk", "/lower"}},
                                        {{"Empty", ""}, {"Slashes", "//srv//"}}};
  // The conversion into a buffer gets one for every path, as a loop of
  // conversions keeps it: nothing an earlier path left there may show.
  std::string reused = "/left/over/by/a/path/longer/than/any/of/these/cases";
  auto agree = [&reused](const std::u16string& colon, const std::vector<Volume>& volumes) {
    PathRefusal expectedWhy = PathRefusal::None;
    const auto expected = referenceColonToPosix(colon, volumes, expectedWhy);
    // Starts at a refusal, as in the fixed cases, so a missing reset on success is caught.
    PathRefusal why = PathRefusal::NotAbsolute;
    const auto actual = platform::colonToPosix(colon, volumes, &why);
    const std::string shown = platform::utf16ToUtf8Lossy(colon, U'?');
    EXPECT_EQ(actual, expected) << shown;
    EXPECT_EQ(str(why), str(expectedWhy)) << shown;
    PathRefusal intoWhy = PathRefusal::NotAbsolute;
    const bool into = platform::colonToPosixInto(colon, volumes, reused, &intoWhy);
    // The buffer variant agrees when it succeeds exactly when the reference does, and then holds
    // exactly the reference bytes.
    const bool intoAgrees = into == expected.has_value() && (!into || reused == *expected);
    EXPECT_TRUE(intoAgrees) << shown << " gave " << (into ? reused : "a refusal");
    EXPECT_EQ(str(intoWhy), str(expectedWhy)) << shown;
    // Returns the combined verdict so that the ASSERT_TRUE calls stop at the first disagreeing
    // path instead of reporting thousands.
    return actual == expected && why == expectedWhy && intoAgrees && intoWhy == expectedWhy;
  };
  // Each round appends every piece to every path, so the 17 pieces give 17, 289, 4913 and 83521
  // paths of lengths one to four.
  std::vector<std::u16string> paths = {u""};
  for (size_t length = 1; length <= 4; ++length) {
    std::vector<std::u16string> longer;
    for (const auto& path : paths)
      for (const auto& piece : pieces) longer.push_back(path + piece);
    paths = std::move(longer);
    for (const auto& path : paths) {
      ASSERT_TRUE(agree(path, kVolumes));
      // Paths of four pieces are checked against kVolumes only; shorter paths also get the other
      // tables' heads.
      if (length == 4) continue;
      // After a volume name of the other tables, in another case.
      for (const auto& volumes : tables)
        for (const char16_t* head : {u"", u"Empty:", u"slashes:", u"DISK:", u"disk"})
          ASSERT_TRUE(agree(head + path, volumes));
      // Within long names, at every offset of an eight-unit block.
      if (length != 3) continue;
      // The path appears twice, once inside a name and once after a separator; for example, offset
      // 3 gives "Work:abc" + path + "abcdefghijklmnop:" + path + "defghijklmnop".
      const std::u16string filler = u"abcdefghijklmnop";
      for (size_t offset = 0; offset <= 8; ++offset)
        ASSERT_TRUE(agree(u"Work:" + filler.substr(0, offset) + path + filler + u":" + path +
                              filler.substr(offset),
                          kVolumes));
    }
  }
}

// The reverse direction collapses repeated slashes, resolves "." and "..", and picks the volume
// whose mount point is the longest whole-component prefix.
TEST(ColonPath, PosixToColon) {
  struct Case {
    std::string posix;
    std::u16string colon;
  } cases[] = {
      {"/", u"Disk:"},
      {"/Users/ann/file.txt", u"Disk:Users:ann:file.txt"},
      {"/a/", u"Disk:a:"},
      {"/a:b/c", u"Disk:a/b:c"},
      {"//a///b", u"Disk:a:b"},
      {"/a/./b/../c", u"Disk:a:c"},
      {"/../../a", u"Disk:a"},  // ".." never climbs above "/"
      {"/a/b/..", u"Disk:a:"},
      {"/a/.", u"Disk:a:"},
      {"/srv/work", u"Work:"},  // the longest mount point wins
      {"/srv/work/x/y", u"Work:x:y"},
      {"/srv/work/deep/z", u"Deep:z"},
      {"/srv/workshop", u"Disk:srv:workshop"},  // prefixes count whole components
      {"/srv/work/deep/../x", u"Work:x"},
      {"/mnt/cafe/\xC3\xA9", u"Café:é"},
  };
  for (const auto& c : cases) {
    PathRefusal why = PathRefusal::NotAbsolute;
    auto p = platform::posixToColon(c.posix, kVolumes, &why);
    ASSERT_TRUE(p.has_value()) << c.posix << ": " << str(why);
    // Compared as UTF-8, so that a failure prints readable text.
    EXPECT_EQ(*platform::utf16ToUtf8(*p), *platform::utf16ToUtf8(c.colon)) << c.posix;
  }
}

TEST(ColonPath, PosixToColonRefusals) {
  struct Case {
    std::string posix;
    PathRefusal why;
  } cases[] = {
      {"", PathRefusal::NotAbsolute},
      {"relative/x", PathRefusal::NotAbsolute},
      {std::string("/a\0b", 4), PathRefusal::NulCharacter},
      {"/a/\xFF", PathRefusal::BadEncoding},
      {"/a/\xC0\xAF", PathRefusal::BadEncoding},  // overlong "/"
  };
  for (const auto& c : cases) {
    PathRefusal why = PathRefusal::None;
    EXPECT_FALSE(platform::posixToColon(c.posix, kVolumes, &why).has_value()) << c.posix;
    EXPECT_EQ(str(why), str(c.why)) << c.posix;
  }
  // Without a root volume, a path under no mount point has no colon form and is refused as
  // NoVolume.
  std::vector<Volume> onlyWork = {{"Work", "/srv/work"}};
  PathRefusal why = PathRefusal::None;
  EXPECT_FALSE(platform::posixToColon("/etc/passwd", onlyWork, &why).has_value());
  EXPECT_EQ(why, PathRefusal::NoVolume);
}

TEST(ColonPath, RoundTrips) {
  // Every entry has no empty, "." or ".." component, so both directions keep each name unchanged;
  // "..." and "a..b" are ordinary names.
  const std::u16string colons[] = {
      u"Disk:",
      u"Disk:a",
      u"Disk:a:",
      u"Disk:a/b:c d:e.txt",
      u"Work:x:y:",
      u"Deep:z",
      u"Café:naïve:\U0001F600",
      u"Disk:.hidden:...:a..b",
  };
  for (const auto& c : colons) {
    auto posix = platform::colonToPosix(c, kVolumes);
    ASSERT_TRUE(posix.has_value());
    auto back = platform::posixToColon(*posix, kVolumes);
    ASSERT_TRUE(back.has_value()) << *posix;
    EXPECT_EQ(*platform::utf16ToUtf8(*back), *platform::utf16ToUtf8(c)) << *posix;
  }
}

TEST(ColonPath, UsesTheVolumeTableInForce) {
  // While the override lives, the forms without a volume argument use its table, so "Disk" is
  // unknown there.
  platform::PlatformConfig config;
  config.volumes = {{"Sandbox", "/tmp/sb"}};
  platform::PlatformConfig::Override o(config);
  EXPECT_EQ(platform::colonToPosix(u"Sandbox:f"), std::optional<std::string>("/tmp/sb/f"));
  EXPECT_FALSE(platform::colonToPosix(u"Disk:f").has_value());
  EXPECT_EQ(platform::posixToColon("/tmp/sb/f"), std::optional<std::u16string>(u"Sandbox:f"));
}

TEST(Utf, StrictConversions) {
  EXPECT_EQ(platform::utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
            std::optional<std::u16string>(u"aé€\U0001F600"));
  EXPECT_EQ(platform::utf16ToUtf8(u"aé€\U0001F600"),
            std::optional<std::string>("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  const char* bad[] = {"\x80",
                       "\xC3",
                       "\xE2\x82",
                       "\xED\xA0\x80",
                       "\xF4\x90\x80\x80",
                       "\xE0\x80\xAF",
                       "\xF8\x88\x80\x80\x80"};
  // Each sequence in bad is malformed, cut short, a surrogate or out of range, and is refused
  // rather than replaced.
  for (const char* b : bad) EXPECT_FALSE(platform::utf8ToUtf16(b).has_value()) << b;
  // A lone high surrogate is refused, and so, on the next line, is a low surrogate that comes
  // before a high one.
  EXPECT_FALSE(platform::utf16ToUtf8(u"\xD83D").has_value());
  EXPECT_FALSE(platform::utf16ToUtf8(u"\xDE00\xD83D").has_value());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

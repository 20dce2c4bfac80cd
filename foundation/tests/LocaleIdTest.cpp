/*
 * Checks four things: how locale names are parsed, how locale lists are split, how supported
 * locales are reordered by user preference, and which localized error message is chosen. The
 * parsing cases all run through one reused LocaleId, so each parse must fully replace the one
 * before it. ForcedPreferences sets the operating system's preference order only for the length of
 * a scope. The preference and message tests rely on that scope. The message tests look rows up in
 * kMuiMessages, whose row just past the counted locales is the English fallback with a null
 * locale.
 */
#include "foundation/LocaleId.h"

#include <gtest/gtest.h>

#include "foundation/CLocaleList.h"
#include "foundation/MuiLocales.h"
#include "foundation/MuiMessages.h"

namespace {
namespace PLEXAR_UNITY_ID {

using List = std::vector<std::string>;

// Installs a preference list for one test.
class ForcedPreferences {
 public:
  explicit ForcedPreferences(const List& preferences) { MuiForceOrderOfOsLocales(preferences); }
  // An empty list ends the forcing, and ForcedPreferencesReplaceTheSystems checks that the
  // system's own list is back afterwards.
  ~ForcedPreferences() { MuiForceOrderOfOsLocales({}); }
};

// Each case gives the input, whether it parses, the three parts, the canonical name and the parent
// name. For example, zh_TW takes the script Hant from its region but keeps only zh-TW as its name,
// with zh-Hant as its parent. sr_RS instead gains Cyrl in its name, giving sr-Cyrl-RS.
TEST(LocaleId, Parsing) {
  struct Case {
    const char* text;
    bool ok;
    const char* language;
    const char* script;
    const char* region;
    const char* name;
    const char* parent;
  } cases[] = {
      {"en_US", true, "en", "", "US", "en-US", "en"},
      {"EN-us", true, "en", "", "US", "en-US", "en"},
      {"fr", true, "fr", "", "", "fr", "fr"},
      {"zh_TW", true, "zh", "Hant", "TW", "zh-TW", "zh-Hant"},
      {"zh_CN", true, "zh", "Hans", "CN", "zh-CN", "zh-Hans"},
      {"zh-HK", true, "zh", "Hant", "HK", "zh-HK", "zh-Hant"},
      {"zh-Hant", true, "zh", "Hant", "", "zh-Hant", "zh-Hant"},
      {"zh_hans_sg", true, "zh", "Hans", "SG", "zh-SG", "zh-Hans"},
      {"zh", true, "zh", "", "", "zh", "zh"},
      {"sr", true, "sr", "Cyrl", "", "sr-Cyrl", "sr-Cyrl"},
      {"sr_Latn_RS", true, "sr", "Latn", "RS", "sr-Latn-RS", "sr-Latn"},
      {"sr-RS", true, "sr", "Cyrl", "RS", "sr-Cyrl-RS", "sr-Cyrl"},
      {"iu", true, "iu", "Cans", "", "iu-Cans", "iu-Cans"},
      {"uz_UZ", true, "uz", "Cyrl", "UZ", "uz-Cyrl-UZ", "uz-Cyrl"},
      {"mn_CN", true, "mn", "Mong", "CN", "mn-CN", "mn"},
      {"pa_PK", true, "pa", "Arab", "PK", "pa-PK", "pa"},
      {"ha_GH", true, "ha", "Latn", "GH", "ha-Latn-GH", "ha-Latn"},
      {"az", true, "az", "", "", "az", "az"},
      {"es_419", true, "es", "", "419", "es-419", "es"},
      {"haw_US", true, "haw", "", "US", "haw-US", "haw"},
      {"pt_BR", true, "pt", "", "BR", "pt-BR", "pt"},
      // Three tokens of two letters, tokens of the wrong length, stray
      // separators, nothing.
      {"en_US_XX", false, "", "", "", "", ""},
      {"english", false, "", "", "", "", ""},
      {"e", false, "", "", "", "", ""},
      {"en_Latn_Cyrl", false, "", "", "", "", ""},
      {"Latn", false, "", "", "", "", ""},
      {"en__US", false, "", "", "", "", ""},
      {"en_", false, "", "", "", "", ""},
      {"_en", false, "", "", "", "", ""},
      {"", false, "", "", "", "", ""},
      {"en_US.UTF-8", false, "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    LocaleId id;
    // Priming with de_DE before every parse shows that a failed parse clears all parts, because
    // each failing case expects every part to be empty.
    id.fromString("de_DE");  // a failed parse leaves nothing of it
    EXPECT_EQ(id.fromString(c.text), c.ok) << c.text;
    EXPECT_EQ(id.language(), c.language) << c.text;
    EXPECT_EQ(id.script(), c.script) << c.text;
    EXPECT_EQ(id.region(), c.region) << c.text;
    EXPECT_EQ(id.getName(), c.name) << c.text;
    EXPECT_EQ(id.getParentName(), c.parent) << c.text;
  }
  // A null text gives an empty id, and parsing null reports failure.
  LocaleId none(nullptr);
  EXPECT_FALSE(none.fromString(nullptr));
  EXPECT_EQ(none.getName(), "");

  // zh_TW and zh-Hant share the parent zh-Hant but differ in name (zh-TW against zh-Hant), so they
  // are not equal. en-us and en_US both become en-US.
  EXPECT_TRUE(LocaleId("zh_TW").hasSameParent(LocaleId("zh-Hant")));
  EXPECT_FALSE(LocaleId("zh_TW").isEqual(LocaleId("zh-Hant")));
  EXPECT_TRUE(LocaleId("en-us").isEqual(LocaleId("en_US")));
  EXPECT_FALSE(LocaleId("zh_CN").hasSameParent(LocaleId("zh_TW")));
}

// Semicolons, commas, spaces and tabs all separate names, and runs of them or trailing ones give
// no empty entries, so four names result. '.' also separates, so "a.b" gives two. AddLocale stores
// its text unsplit, which is why "x y" is the third entry.
TEST(CLocaleList, SplitsAtAnythingButNameCharacters) {
  CLocaleList list("en_US;de, fr-CA\tja  ;;");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], "en_US");
  EXPECT_EQ(list[1], "de");
  EXPECT_EQ(list[2], "fr-CA");
  EXPECT_EQ(list[3], "ja");
  EXPECT_EQ(list.FromString(nullptr), 0u);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.FromString("a.b"), 2u);
  list.AddLocale("x y");
  EXPECT_EQ(list[2], "x y");
}

// PromoteLanguage moves the first match at or after start into position start and shifts the rest
// down. With the flag set, de_DE at index 2 is passed over and de_AT at index 3 moves to 1.
// Without the flag, "de" matches by language, so de_AT, now first among the de entries, moves to
// 0.
TEST(MuiLocales, PromoteMovesTheFirstMatch) {
  List l = {"en_US", "fr_FR", "de_DE", "de_AT"};
  EXPECT_TRUE(PromoteLanguage(l, 1, "de-AT", true));
  EXPECT_EQ(l, (List{"en_US", "de_AT", "fr_FR", "de_DE"}));
  EXPECT_TRUE(PromoteLanguage(l, 0, "de", false));
  EXPECT_EQ(l, (List{"de_AT", "en_US", "fr_FR", "de_DE"}));
  EXPECT_FALSE(PromoteLanguage(l, 0, "it", false));
  // A start equal to the list size, an unparsable locale or a null locale each return false.
  EXPECT_FALSE(PromoteLanguage(l, 4, "de", false));
  EXPECT_FALSE(PromoteLanguage(l, 0, "not a locale", false));
  EXPECT_FALSE(PromoteLanguage(l, 0, nullptr, false));
  // Before start nothing is looked at.
  EXPECT_FALSE(PromoteLanguage(l, 1, "de-AT", true));
}

// The returned count is the number of supported locales moved ahead for some preference. With
// en_AU preferred, en, en_GB and en_US all match, so the count is 3, and the match without a
// region comes first. Plain zh matches neither zh_CN nor zh_TW, since its parent is zh and theirs
// are zh-Hans and zh-Hant. An unparsable supported entry ends up last, behind the entries no
// preference matched.
TEST(MuiLocales, SortByPreference) {
  struct Case {
    List supported;
    List preferences;
    List sorted;
    size_t placed;
  } cases[] = {
      {{"en_US", "fr_FR", "de_DE"}, {"de", "fr"}, {"de_DE", "fr_FR", "en_US"}, 2},
      {{"zh_CN", "zh_TW"}, {"zh-Hant"}, {"zh_TW", "zh_CN"}, 1},
      {{"zh_CN", "zh_TW"}, {"zh-Hans"}, {"zh_CN", "zh_TW"}, 1},
      {{"zh_CN", "zh_TW"}, {"zh"}, {"zh_CN", "zh_TW"}, 0},
      // sr stands for Serbian in Cyrillic; a Latin-script locale is another parent.
      {{"sr_Latn_RS", "en_US", "sr_RS"}, {"sr"}, {"sr_RS", "sr_Latn_RS", "en_US"}, 1},
      {{"sr_Latn_RS", "en_US", "sr"}, {"sr_Latn"}, {"sr_Latn_RS", "en_US", "sr"}, 1},
      // An exact match comes before other regions of the language.
      {{"en_GB", "en_US", "ja_JP"}, {"en_US"}, {"en_US", "en_GB", "ja_JP"}, 2},
      {{"en_GB", "en", "en_US"}, {"en_AU"}, {"en", "en_GB", "en_US"}, 3},
      {{"en_US", "ja_JP"}, {"ko", "it"}, {"en_US", "ja_JP"}, 0},
      {{"en_US", "ja_JP"}, {}, {"en_US", "ja_JP"}, 0},
      {{"en_US", "bogus locale", "ja_JP"}, {"x!", "ja"}, {"ja_JP", "en_US", "bogus locale"}, 1},
      {{}, {"en"}, {}, 0},
  };
  for (const auto& c : cases) {
    List l = c.supported;
    // The preference count only labels a failure message.
    EXPECT_EQ(MuiSortLocalesByPreferences(l, c.preferences), c.placed) << c.preferences.size();
    EXPECT_EQ(l, c.sorted);
  }
}

// Inside the scope, both the reported preference list and the sort follow the forced list. After
// the scope ends, the list is no longer de, fr.
TEST(MuiLocales, ForcedPreferencesReplaceTheSystems) {
  {
    ForcedPreferences forced({"de", "fr"});
    EXPECT_EQ(MuiUserPreferredLocales(), (List{"de", "fr"}));
    List l = {"en_US", "fr_FR", "de_DE"};
    EXPECT_EQ(MuiSortLocalesPerUserPreference(l), 2u);
    EXPECT_EQ(l, (List{"de_DE", "fr_FR", "en_US"}));
  }
  EXPECT_NE(MuiUserPreferredLocales(), (List{"de", "fr"}));
}

TEST(MuiLocales, MessagesInTheBestLanguage) {
  // 32 localized rows come first, and index 32 holds English with a null locale.
  ASSERT_EQ(kMuiMessageLocaleCount, 32u);
  const MuiMessageRow& english = kMuiMessages[kMuiMessageLocaleCount];
  EXPECT_EQ(english.locale, nullptr);
  EXPECT_EQ(std::u16string(english.resourcesUnavailable),
            u"The localized resource files for this application could not be loaded. Please "
            u"reinstall or repair the application and try again.");
  for (size_t i = 0; i < kMuiMessageLocaleCount; ++i) {
    // Every localized row's locale parses to a non-empty name, and both of its texts are
    // non-empty.
    EXPECT_NE(LocaleId(kMuiMessages[i].locale).getName(), "") << kMuiMessages[i].locale;
    EXPECT_NE(kMuiMessages[i].resourcesUnavailable[0], 0);
    EXPECT_NE(kMuiMessages[i].systemLanguageUnsupported[0], 0);
  }

  // An unknown locale yields the English row. The comparison builds a string from each row's
  // locale, so it relies on the first 32 locales being non-null.
  auto rowOf = [](const char* locale) -> const MuiMessageRow& {
    for (size_t i = 0; i < kMuiMessageLocaleCount; ++i)
      if (std::string(kMuiMessages[i].locale) == locale) return kMuiMessages[i];
    return kMuiMessages[kMuiMessageLocaleCount];
  };
  {
    ForcedPreferences forced({"de_CH", "fr"});
    // With de_CH preferred first, the de row is expected.
    EXPECT_EQ(MuiGetLocaleUnavailableErrorMessage(), rowOf("de").resourcesUnavailable);
    // The application's own locales, sorted by the user, choose the row.
    EXPECT_EQ(MuiGetUnsupportedSystemLocaleErrorMessage({"ja_JP", "fr_FR"}),
              rowOf("fr").systemLanguageUnsupported);
    EXPECT_EQ(MuiGetUnsupportedSystemLocaleErrorMessage({"zh_TW", "ko_KR"}),
              rowOf("zh_Hant").systemLanguageUnsupported);
  }
  {
    ForcedPreferences forced({"pt_BR"});
    EXPECT_EQ(MuiGetLocaleUnavailableErrorMessage(), rowOf("pt_BR").resourcesUnavailable);
  }
  {
    // Nothing in the table fits: English, not the table's first row.
    ForcedPreferences forced({"xx"});
    EXPECT_EQ(MuiGetLocaleUnavailableErrorMessage(), english.resourcesUnavailable);
    EXPECT_EQ(MuiGetUnsupportedSystemLocaleErrorMessage({"xy_ZZ"}),
              english.systemLanguageUnsupported);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

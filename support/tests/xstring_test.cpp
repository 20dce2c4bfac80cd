/*
 * Tests the glossary of xstr elements from three angles. load parses text through the store
 * callback into the process-wide glossary. translate parses text through the lookup callback and
 * collects what is emitted. xstring_replace fills the marker elements of a chosen entry from
 * supplied values. Failures are checked by their exact message text, caught through error_of.
 */
#include "support/xstring.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/context_frame_t.h"
#include "support/xml_parser_t.h"

namespace {
namespace PLEXAR_UNITY_ID {

using vesko::line_position_t;
using vesko::name_t;
using vesko::token_range_t;
using vesko::uchar_ptr_t;
using vesko::xstring_replace;
using vesko::implementation::top_frame;

// Views the string's own bytes as a token range without copying, so the range is valid only while
// text lives unchanged.
token_range_t bytes(std::string const& text) {
  auto first = reinterpret_cast<uchar_ptr_t>(text.data());
  return token_range_t(first, first + text.size());
}

// The glossary is process-wide: each test starts with an empty one and
// keeps the texts it loads alive until it ends.
class Xstring : public ::testing::Test {
 protected:
  void SetUp() override { vesko::xstring_clear_glossary(); }
  void TearDown() override { vesko::xstring_clear_glossary(); }

  void load(std::string const& text) {
    // The text is stored first so the parser reads the list's copy; std::list never moves existing
    // elements on emplace_back, so every loaded text keeps its address until the fixture is
    // destroyed.
    token_range_t range = bytes(glossaries_m.emplace_back(text));
    vesko::make_xml_parser(range.first, range.second, line_position_t("glossary"),
                           &vesko::implementation::xstring_preorder_predicate,
                           &vesko::implementation::xml_xstr_store,
                           vesko::implementation::null_output_t())
        .parse_content();
  }

  static std::string translate(std::string const& text) {
    std::string out;
    token_range_t range = bytes(text);
    // Same parser as load, but with the lookup callback, and every emitted character appended to
    // out through back_inserter.
    vesko::make_xml_parser(range.first, range.second, line_position_t("text"),
                           &vesko::implementation::xstring_preorder_predicate,
                           &vesko::implementation::xml_xstr_lookup, std::back_inserter(out))
        .parse_content();
    return out;
  }

  // Returns what() of a std::exception thrown by action, or "no error" when it returns normally;
  // exceptions of other types propagate out of the test.
  static std::string error_of(std::function<void()> const& action) {
    try {
      action();
    } catch (std::exception const& error) {
      return error.what();
    }
    return "no error";
  }

  // Counts the stored variants under id as the length of the top context frame's range for that
  // key, for example 2 once a second "hello" variant is stored.
  static std::size_t entries(char const* id) {
    auto range = top_frame().range_for_key(vesko::static_token_range(id));
    return std::size_t(std::distance(range.first, range.second));
  }

 private:
  std::list<std::string> glossaries_m;
};

char const greeting[] =
    "<xstr id='greet' lang='en-us'>Dear <marker name='first'/> <marker name='last'/>!</xstr>";

TEST_F(Xstring, LookupPicksTheVariantOfTheContext) {
  load(
      "<xstr id='hello' lang='en-us' platform='macintosh'>Hello</xstr>"
      "<xstr id='hello' lang='de-de' platform='macintosh'>Hallo</xstr>"
      "<xstr id='hello' lang='de-de' platform='windows'>Hallo, Fenster</xstr>");
  // When a glossary variant matches, the lookup's own content is dropped ("ignored", "own text"),
  // while character references outside the xstr are decoded, as the fourth case shows.
  struct Case {
    char const* text;
    char const* translation;
  } const cases[] = {
      {"<p><xstr id='hello'/> world</p>", "<p>Hello world</p>"},
      {"<xstr id='hello' lang='de-de'/>", "Hallo"},
      {"<xstr id='hello' lang='de-de' platform='windows'>ignored</xstr>", "Hallo, Fenster"},
      {"&lt;<xstr id='hello'>own text</xstr>&gt;", "<Hello>"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(translate(c.text), c.translation);
  }
}

TEST_F(Xstring, TiesForTheBestMatchAreAnError) {
  load(
      "<xstr id='hello' lang='en-us'>Hello</xstr>"
      "<xstr id='hello' platform='macintosh'>Hi</xstr>");
  // Both variants reach the same number of matched attributes, so neither is closest and the
  // lookup throws instead of picking one.
  EXPECT_EQ(error_of([] { translate("<xstr id='hello'/>"); }),
            "xstr: ambiguous closest match; found 2 glossary entries that matched 2 attribute(s)");
  // A third attribute settles it.
  EXPECT_EQ(translate("<xstr id='hello' platform='macintosh' lang='fr-fr'/>"), "Hi");
}

TEST_F(Xstring, WithoutAMatchTheOwnContentIsKeptAsAVariant) {
  load("<xstr id='hello' lang='fr-fr'>Bonjour</xstr>");
  // An embedded NUL byte checks that stored content is handled as a byte range, not as a C string.
  std::string const nul(1, '\0');
  {
    std::string text = "<xstr id='hello' tone='dry'>Hel&amp;lo" + nul + "!</xstr>";
    EXPECT_EQ(translate(text), "Hel&lo" + nul + "!");
    text.assign(text.size(), 'x');  // the stored variant is a copy of every byte
  }
  // The miss stored the lookup's own content as a second variant of hello, beside the French one.
  EXPECT_EQ(entries("hello"), 2u);
  // Found now: the copy agrees on id and tone.
  EXPECT_EQ(translate("<xstr id='hello' tone='dry'/>"), "Hel&lo" + nul + "!");
  // The second lookup matches the stored copy, so no third variant is added.
  EXPECT_EQ(entries("hello"), 2u);
}

TEST_F(Xstring, StoringAnEqualVariantKeepsTheFirst) {
  // The attributes are the same but in another order, and the second element still counts as equal
  // and is not stored.
  load("<xstr id='a' lang='en-us'>first</xstr><xstr lang='en-us' id='a'>second</xstr>");
  EXPECT_EQ(entries("a"), 1u);
  EXPECT_EQ(translate("<xstr id='a'/>"), "first");
}

TEST_F(Xstring, NestedXstringsAreLoadedAndTranslated) {
  // Loading stores the nested entry under its own id too, and translating outer expands the nested
  // reference, giving A(B).
  load("<xstr id='outer'>A(<xstr id='inner'>B</xstr>)</xstr>");
  EXPECT_EQ(entries("inner"), 1u);
  EXPECT_EQ(translate("<xstr id='outer'/>"), "A(B)");
}

TEST_F(Xstring, BadGlossariesFailCleanly) {
  // A missing id is rejected both when storing and when looking up.
  EXPECT_EQ(error_of([this] { load("<xstr lang='en-us'>x</xstr>"); }),
            "xstr: element without an id attribute");
  EXPECT_EQ(error_of([] { translate("<xstr>x</xstr>"); }), "xstr: element without an id attribute");
  // The inner element names the entry being loaded, whose content holds it.
  EXPECT_EQ(error_of([this] { load("<xstr id='self'>again <xstr id='self'/></xstr>"); }),
            "XML nesting too deep.");
}

TEST_F(Xstring, ReplaceFillsTheMarkers) {
  load(greeting);
  std::vector<std::string> const both = {"<marker name='first'>Ada</marker>",
                                         "<b><marker name='last'>&lt;L&gt;</marker></b>"};
  // Values are searched for markers even when wrapped in other markup such as <b>, and entities
  // inside a value are decoded in the result.
  EXPECT_EQ(xstring_replace(name_t("greet"), both), "Dear Ada <L>!");
  EXPECT_EQ(xstring_replace(std::string("<p><xstr id='greet'/></p>"), both), "Dear Ada <L>!");

  // Markers inside an xstr are not supplied values.
  std::vector<std::string> const hidden = {"<marker name='first'>Ada</marker>",
                                           "<xstr id='q'><marker name='last'>L</marker></xstr>"};
  // The only 'last' value sits inside an xstr, so greet's single variant cannot be filled and no
  // candidate remains.
  EXPECT_EQ(error_of([&] { xstring_replace(name_t("greet"), hidden); }),
            "xstring: string replacement: no viable candidates of 1 possibilities\n");
  // An id with no stored variants leaves zero candidates.
  EXPECT_EQ(error_of([] { xstring_replace(name_t("nothing"), std::string()); }),
            "xstring: string replacement: no viable candidates of 0 possibilities\n");
}

TEST_F(Xstring, TheCandidateFillingMostMarkersWins) {
  load(
      "<xstr id='g' v='1'>one <marker name='a'/></xstr>"
      "<xstr id='g' v='2'>two <marker name='a'/><marker name='b'/></xstr>"
      "<xstr id='g' v='3'>three <marker name='b'/><marker name='a'/></xstr>"
      "<xstr id='g' v='4'>four <marker name='c'/></xstr>"
      "<xstr id='g' v='5'>five</xstr>");
  std::vector<std::string> const ab = {"<marker name='a'>A</marker><marker name='b'>B</marker>"};
  // Variants 2 and 3 both use both supplied markers; the expected result shows the earlier-loaded
  // one chosen.
  EXPECT_EQ(xstring_replace(name_t("g"), ab), "two AB");
  // With only a supplied, variant 1 is picked: variants 2 and 3 would leave b unfilled.
  EXPECT_EQ(xstring_replace(name_t("g"), std::string("<marker name='a'>A</marker>")), "one A");
  // A candidate without markers beats those that can't be filled.
  EXPECT_EQ(xstring_replace(name_t("g"), std::string("<marker name='z'/>")), "five");
}

TEST_F(Xstring, SuppliedValuesAreReplacedInTurn) {
  load("<xstr id='g'>[<marker name='a'/>]</xstr>");
  std::vector<std::string> const chained = {"<marker name='a'>x<marker name='b'/></marker>",
                                            "<marker name='b'>y</marker>"};
  // The value for a itself holds marker b, which is filled from the next value, giving [xy].
  EXPECT_EQ(xstring_replace(name_t("g"), chained), "[xy]");
  // A value holding its own marker is replaced again and again until the parser's nesting limit
  // throws.
  EXPECT_EQ(error_of([] {
              xstring_replace(std::string("<xstr id='g'/>"),
                              std::string("<marker name='a'>x<marker name='a'/></marker>"));
            }),
            "XML nesting too deep.");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

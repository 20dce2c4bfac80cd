/*
 * Tests the proxy that asks the movie to parse an XML file. getXMLinfoFromBareString sends
 * "brioParseXML" with a new request id, the file path and the dotted node path. It then turns the
 * answer into key/value results. The answer begins with a status: "0" is followed by alternating
 * keys and values, and "1" succeeds with no pairs. Any other status, or no answer at all, fails.
 * pairsOf copies GetResults into a std::map, so a whole result can be compared at once.
 */
#include "app/CGetXMLProxy_Impl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/tests/MovieTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using movietest::MovieTest;
using movietest::RecordingSink;

using Pairs = std::map<std::u16string, std::u16string>;

// Copies the results into an ordered map of plain UTF-16 strings, so two answers compare with ==.
Pairs pairsOf(const CZorbGetXMLProxy& proxy) {
  Pairs out;
  for (const auto& [key, value] : proxy.GetResults()) out[key.Get()] = value.Get();
  return out;
}

class XMLProxy : public MovieTest {};

TEST_F(XMLProxy, AnswersBecomePairs) {
  const struct {
    std::vector<std::string> answer;
    bool ok;
    Pairs pairs;
  } cases[] = {
      {{"0", "a", "1", "b", "2", "c"}, true, {{u"a", u"1"}, {u"b", u"2"}}},
      {{"0", "k", "old", "k", "new"}, true, {{u"k", u"new"}}},
      {{"0", "caf\xC3\xA9", "\xE2\x82\xAC"}, true, {{u"caf\u00e9", u"\u20ac"}}},
      {{"1"}, true, {}},
      {{"2"}, false, {}},
      {{}, false, {}},
      // Keys and values must be text: half a map is no answer.
      {{"0", "a", "1", "b", "\xFF"}, false, {}},
  };
  // A new sink and proxy for each case, so each case sees exactly one sent message and no pairs
  // left by an earlier case.
  for (const auto& c : cases) {
    RecordingSink sink;
    sink.answerWith(c.answer);
    CGetXMLProxy_Impl proxy;
    // A repeated key keeps its last value, and UTF-8 answers arrive as UTF-16. A value that is not
    // valid UTF-8 fails the call and leaves no pairs at all.
    EXPECT_EQ(proxy.getXMLinfoFromBareString(u"/Applications/Host/VornConfig.xml",
                                             u"Configuration.VariableForPlexo.Data"),
              c.ok)
        << testing::PrintToString(c.answer);
    EXPECT_EQ(pairsOf(proxy), c.pairs) << testing::PrintToString(c.answer);
    // The request goes out even when the answer fails, and its first argument is the id that
    // getRequestId reports afterwards.
    ASSERT_EQ(sink.sent().size(), 1u);
    EXPECT_EQ(sink.sent()[0].name, "brioParseXML");
    EXPECT_EQ(sink.sent()[0].args,
              (std::vector<std::string>{proxy.getRequestId(), "/Applications/Host/VornConfig.xml",
                                        "Configuration.VariableForPlexo.Data"}));
  }
}

// Results do not carry over between calls: the second call's "1" answer clears the earlier pair,
// and getValue of a missing key gives an empty CString. Each call takes its own id from the
// manager.
TEST_F(XMLProxy, EachCallStartsAfreshWithANewId) {
  RecordingSink sink;
  CGetXMLProxy_Impl proxy;
  sink.answerWith({"0", "a", "1"});
  ASSERT_TRUE(proxy.getXMLinfoFromBareString(u"one.xml", u"A.B"));
  EXPECT_EQ(proxy.getValue(u"a"), CString(u"1"));
  sink.answerWith({"1"});
  ASSERT_TRUE(proxy.getXMLinfoFromBareString(u"two.xml", u"A.B"));
  EXPECT_TRUE(proxy.GetResults().empty());
  EXPECT_EQ(proxy.getValue(u"a"), CString());
  const auto sent = sink.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].args[0], sent[1].args[0]);

  // At shutdown nothing is parsed.
  CRequestIdManager::getInstance()->cancelAllWaits();
  // With waits cancelled, the call fails without a scripted answer and sends nothing more.
  EXPECT_FALSE(proxy.getXMLinfoFromBareString(u"three.xml", u"A.B"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Checks ShortenedForMessage against a table: a text within the limit comes back unchanged, and a
 * longer one keeps a head and a tail joined by one ellipsis unit. The result never exceeds the
 * limit.
 */
#include "foundation/MessageText.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace PLEXAR_UNITY_ID {

TEST(ShortenedForMessage, LongTextsAreCutInTheMiddleAndShortOnesKept) {
  struct Case {
    std::u16string text;
    int32_t limit;
    std::u16string shown;
  };
  // For limit 5, "abcdefghij" keeps 2 head units, the ellipsis and 2 tail units, 5 in all. At
  // limit 6 the spare unit goes to the head, giving "abc…ij".
  const Case cases[] = {
      {u"/home/ann/a.yxp", 15, u"/home/ann/a.yxp"},
      {u"/home/ann/a.yxp", 14, u"/home/a\u2026/a.yxp"},
      {u"abcdefghij", 5, u"ab\u2026ij"},
      {u"abcdefghij", 6, u"abc\u2026ij"},
      // A pair at either cut stays whole or goes whole.
      {u"ab\U0001F600cdef\U0001F600gh", 7, u"ab\u2026gh"},
      {u"abc\U0001F600defgh\U0001F600", 11, u"abc\U0001F600\u2026fgh\U0001F600"},
  };
  for (const Case& c : cases) {
    const CString shown = ShortenedForMessage(CString(c.text.c_str()), c.limit);
    EXPECT_EQ(std::u16string(shown.Get(), static_cast<size_t>(shown.GetLength())), c.shown);
    EXPECT_LE(shown.GetLength(), c.limit);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

/*
 * Specifies CString, the UTF-16 string class, by its behaviour: construction, the capacity rule
 * that doubles each request, appends, inserts and assignments whose source lies in the string's
 * own buffer, moves, deletion, replacement, trimming, searching, slicing, comparison, ordering,
 * hashing, buffer access and Format with its size estimate. Two helpers run through every test:
 * text copies exactly GetLength units, so zero units inside the text count, and expectSound checks
 * the invariant each string must keep after any change, which is a buffer, a length below the
 * capacity and a zero unit after the text. Many cases hand a string a pointer into its own buffer,
 * so the source must be read before the buffer is grown or rewritten. A last test checks
 * CRect::SetRect.
 */
#include "foundation/CString.h"

#include "foundation/CRect.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/widechar/WideChar.h"

namespace {
namespace PLEXAR_UNITY_ID {

// A null buffer reads as empty; otherwise the count, not a terminator, decides how many units are
// taken.
std::u16string text(const CString& s) {
  return s.Get() ? std::u16string(s.Get(), static_cast<size_t>(s.GetLength())) : std::u16string();
}

void expectSound(const CString& s) {
  // ASSERT in a void helper only returns from the helper; the calling test goes on after a failure
  // here.
  ASSERT_NE(s.Get(), nullptr);
  EXPECT_LT(static_cast<uint32_t>(s.GetLength()), s.GetCapacity());
  EXPECT_EQ(s.Get()[s.GetLength()], 0);
}

TEST(CString, Construction) {
  CString empty;
  EXPECT_EQ(empty.GetLength(), 0);
  // A default string still has a buffer, of one unit: just the terminator.
  EXPECT_EQ(empty.GetCapacity(), 1u);
  expectSound(empty);

  // A count of 0 means read up to the terminator, not an empty text.
  EXPECT_EQ(text(CString(u"abcdef", 0)), u"abcdef");
  EXPECT_EQ(text(CString(u"abcdef", 3)), u"abc");
  EXPECT_EQ(text(CString(static_cast<const char16_t*>(nullptr))), u"");
  // The two-part constructor joins all of "ab" (count 0) with the first unit of "cd".
  EXPECT_EQ(text(CString(u"ab", 0, u"cd", 1)), u"abc");
  EXPECT_EQ(text(CString(nullptr, 0, u"cd", 0)), u"cd");
  EXPECT_EQ(text(CString(u'x', 3)), u"xxx");
  EXPECT_EQ(text(CString(u'x', 0)), u"");
  // uint16_t units are taken as UTF-16 up to their zero.
  const uint16_t units[] = {0x41, 0xE9, 0};
  EXPECT_EQ(text(CString(units)), u"A\u00E9");
  EXPECT_EQ(text(CString(units, 1)), u"A");

  CString copy(CString(u"deep"));
  EXPECT_EQ(text(copy), u"deep");
  CString source(u"one");
  CString other(source);
  source.SetAt(0, u'O');
  EXPECT_EQ(text(other), u"one") << "copies do not share the buffer";
}

TEST(CString, GrowthDoublesTheRequest) {
  CString s(u"abc");
  // The capacity is twice the length asked for, 3 doubled to 6, and the length must stay below it
  // so the terminator fits; 5 units still fit.
  EXPECT_EQ(s.GetCapacity(), 6u);
  s += u"de";
  EXPECT_EQ(s.GetCapacity(), 6u);
  s += u'f';
  EXPECT_EQ(s.GetCapacity(), 12u) << "length 6 no longer fits below 6";
  EXPECT_EQ(text(s), u"abcdef");
  expectSound(s);
}

TEST(CString, AppendingItselfDoubles) {
  CString s(u"abc");
  // The appended source is the string itself: its 3 units must be read before the buffer grows,
  // since 6 units do not fit in capacity 6.
  s += s;
  EXPECT_EQ(text(s), u"abcabc");
  // The same through a raw pointer into the buffer that the append replaces.
  s.Append(s.Get());
  EXPECT_EQ(text(s), u"abcabcabcabc");
  expectSound(s);
}

TEST(CString, InsertingItsOwnTextInTheMiddle) {
  CString grows(u"abc");  // capacity 6: the insert reallocates
  // The arguments are source, count (0 for all of it) and position: all of "abc" goes in at 1,
  // giving "a" + "abc" + "bc".
  grows.Insert(grows.Get(), 0, 1);
  EXPECT_EQ(text(grows), u"aabcbc");

  CString roomy(u"abc");
  roomy.GetBuffer(20);  // no reallocation: the tail moves in place
  // The tail moving to position 2 lands on the source's 'c', yet the result keeps "bc", so the
  // source is read before it is overwritten.
  roomy.Insert(roomy.Get() + 1, 2, 0);
  EXPECT_EQ(text(roomy), u"bcabc");
  roomy.Insert(roomy.Get(), 0, 2);
  EXPECT_EQ(text(roomy), u"bcbcabcabc");
  expectSound(roomy);
}

TEST(CString, InsertReachingTheCapacityKeepsPrefixAndTail) {
  CString s(u"0123456789");  // capacity 20
  s += u"ABCDE";             // 15 units in 20
  ASSERT_EQ(s.GetCapacity(), 20u);
  // 15 + 5 = 20 units reach the capacity, so this insert must grow the buffer and keep both the
  // text before and after the insertion point.
  s.Insert(u"vwxyz", 0, 0);
  EXPECT_EQ(text(s), u"vwxyz0123456789ABCDE");
  s.Insert(u"--", 0, 10);
  EXPECT_EQ(text(s), u"vwxyz01234--56789ABCDE");
  // The overload taking a position returns the new length.
  EXPECT_EQ(s.Insert(99, u"!"), 23) << "a position past the end appends";
  EXPECT_EQ(text(s), u"vwxyz01234--56789ABCDE!");
  // A null source or an empty one inserts nothing.
  s.Insert(nullptr, 3, 0);
  s.Insert(u"", 0, 0);
  EXPECT_EQ(s.GetLength(), 23);
  expectSound(s);
}

// A text set with no room to spare holds just it and its terminator; every
// change after it finds the buffer full and must keep the text whole.
TEST(CString, ExactTextsGrowLikeAnyOther) {
  struct Case {
    const char* name;
    void (*change)(CString&);
    std::u16string expected;
  } cases[] = {
      {"unchanged", [](CString&) {}, u"menuitem"},
      {"one unit appended", [](CString& s) { s += u'!'; }, u"menuitem!"},
      {"text appended", [](CString& s) { s.Append(u"s and more"); }, u"menuitems and more"},
      {"itself appended", [](CString& s) { s += s; }, u"menuitemmenuitem"},
      {"inserted at the front", [](CString& s) { s.Insert(u"<", 0, 0); }, u"<menuitem"},
      {"inserted in the middle", [](CString& s) { s.Insert(u"--", 0, 4); }, u"menu--item"},
      {"its own tail inserted in the middle", [](CString& s) { s.Insert(s.Get() + 4, 0, 2); },
       u"meitemnuitem"},
      {"inserted past the end", [](CString& s) { EXPECT_EQ(s.Insert(99, u"s"), 9); }, u"menuitems"},
      {"nothing inserted", [](CString& s) { s.Insert(u"", 0, 3); }, u"menuitem"},
      {"a unit deleted, then one appended",
       [](CString& s) {
         // Deleting frees one unit, so the append fits without growing: 8 units in 9.
         s.Delete(0, 1);
         s += u'X';
       },
       u"enuitemX"},
      {"replaced by a longer text", [](CString& s) { s.Replace(u"item", u"-entry"); },
       u"menu-entry"},
      {"written through GetBuffer",
       [](CString& s) {
         // GetBuffer(10) must grow the 9-unit buffer and keep "menuitem", so only the two new
         // units need writing.
         char16_t* p = s.GetBuffer(10);
         p[8] = u'+';
         p[9] = u'+';
         s.ReleaseBuffer(10);
       },
       u"menuitem++"},
      {"released past the capacity", [](CString& s) { s.ReleaseBuffer(9); },
       std::u16string(u"menuitem") + u'\0'},
      {"trimmed, then appended",
       [](CString& s) {
         // SetStringLength shortens the text in place; the append then writes over the old tail.
         s.SetStringLength(4);
         s += u"bar";
       },
       u"menubar"},
      {"assigned a longer text", [](CString& s) { s = u"separator"; }, u"separator"},
      {"copied", [](CString& s) { s = CString(s); }, u"menuitem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CString s;
    s.AssignExact(u"menuitem");
    ASSERT_EQ(s.GetCapacity(), 9u) << "the text and its terminator";
    c.change(s);
    EXPECT_EQ(text(s), c.expected);
    expectSound(s);
  }
}

TEST(CString, ExactAssignmentTakesAnyText) {
  CString counted;
  counted.AssignExact(u"abcdef", 3);
  EXPECT_EQ(text(counted), u"abc");
  // AssignExact sizes the buffer to the text plus its terminator: 3 + 1 = 4.
  EXPECT_EQ(counted.GetCapacity(), 4u);
  expectSound(counted);

  // A buffer that holds the text already is kept.
  CString roomy(u"0123456789");
  const char16_t* before = roomy.Get();
  roomy.AssignExact(u"xy");
  EXPECT_EQ(text(roomy), u"xy");
  // A buffer already large enough is reused: Get returns the same pointer.
  EXPECT_EQ(roomy.Get(), before);
  expectSound(roomy);

  // Its own text, in place and into a new buffer.
  roomy.AssignExact(roomy.Get() + 1);
  EXPECT_EQ(text(roomy), u"y");
  CString own;
  own.AssignExact(u"abc");
  own.Append(u"d");
  // Two units from offset 1 of the string's own buffer, assigned back to it.
  own.AssignExact(own.Get() + 1, 2);
  EXPECT_EQ(text(own), u"bc");

  // Nothing, or an absent buffer.
  for (const char16_t* empty : {static_cast<const char16_t*>(nullptr), u""}) {
    CString s(u"old");
    s.AssignExact(empty);
    EXPECT_EQ(text(s), u"");
    expectSound(s);
  }
  CString gone(u"old");
  // With no buffer at all, AssignExact must allocate one, even for null, as the checks below show.
  gone.Deallocate();
  gone.AssignExact(u"new");
  EXPECT_EQ(text(gone), u"new");
  expectSound(gone);
  gone.Deallocate();
  gone.AssignExact(nullptr);
  EXPECT_EQ(text(gone), u"");
  expectSound(gone);
}

TEST(CString, AssignmentFromItsOwnText) {
  CString s(u"abcdef");
  s = s.Get();
  EXPECT_EQ(text(s), u"abcdef");
  s = s.Get() + 2;
  EXPECT_EQ(text(s), u"cdef");
  // Assign joins two parts like the two-part constructor: two units from offset 1 ("de"), then all
  // of the old text ("cdef"), both read from the buffer being replaced.
  s.Assign(s.Get() + 1, 2, s.Get(), 0);
  EXPECT_EQ(text(s), u"decdef");
  s = s;
  EXPECT_EQ(text(s), u"decdef");
  // Assigning null gives an empty text that still has a buffer.
  s = static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(text(s), u"");
  expectSound(s);
  const uint16_t units[] = {0x62, 0};
  s = units;
  EXPECT_EQ(text(s), u"b");
}

TEST(CString, Concatenation) {
  const CString a(u"ab");
  // operator+ builds a new string; a itself stays "ab", as checked below.
  EXPECT_EQ(text(a + u'c'), u"abc");
  EXPECT_EQ(text(a + u"cd"), u"abcd");
  EXPECT_EQ(text(a + a), u"abab");
  EXPECT_EQ(text(a), u"ab");
}

TEST(CString, ConcatenationOfATextAboutToGo) {
  CString grown(u"ab");
  // GetBuffer(20) makes room for the whole chain inside the moved-from buffer.
  grown.GetBuffer(20);
  const char16_t* buffer = grown.Get();
  // With an rvalue on the left, each + appends into that buffer instead of copying it.
  const CString result = std::move(grown) + u'c' + u"de" + CString(u"f");
  EXPECT_EQ(text(result), u"abcdef");
  EXPECT_EQ(result.Get(), buffer) << "the chain grew the left side in place";
  expectSound(grown);
  EXPECT_EQ(text(grown), u"");

  // The right side may be the left one, or lie in its buffer.
  CString twice(u"xy");
  CString& alias = twice;
  // The right side is the left one, which is being appended to; its text must be read before the
  // buffer grows.
  twice = std::move(twice) + alias;
  EXPECT_EQ(text(twice), u"xyxy");
  // twice.Get() + 3 is "y", a pointer into the buffer the append may reallocate.
  twice = std::move(twice) + (twice.Get() + 3);
  EXPECT_EQ(text(twice), u"xyxyy");

  // Counts, not terminators, decide what each side gives.
  CString zeros;
  // ReleaseBuffer(2) on an empty string gives a length of two zero units; concatenation counts
  // them rather than stopping at the first zero.
  zeros.ReleaseBuffer(2);
  EXPECT_EQ((zeros + u'a').GetLength(), 3);
  EXPECT_EQ((zeros + zeros).GetLength(), 4);
  // Appending a zero unit adds one to the length.
  EXPECT_EQ((CString(u"q") + u'\0').GetLength(), 2);
  // A null right side adds nothing.
  EXPECT_EQ(text(CString(u"q") + static_cast<const char16_t*>(nullptr)), u"q");
}

// A move hands the buffer over and leaves an empty text that works as any
// other; the tests below also run under the leak checker.
TEST(CString, MovesHandTheBufferOver) {
  // Moves must not throw, so std::vector moves CStrings when it grows instead of copying them, as
  // tested below.
  static_assert(std::is_nothrow_move_constructible_v<CString>);
  static_assert(std::is_nothrow_move_assignable_v<CString>);

  CString source(u"path:to:file");
  const char16_t* buffer = source.Get();
  // The move keeps the buffer pointer; source is left an empty string of capacity 1.
  CString taken(std::move(source));
  EXPECT_EQ(taken.Get(), buffer);
  EXPECT_EQ(text(taken), u"path:to:file");
  expectSound(source);
  EXPECT_EQ(text(source), u"");
  EXPECT_EQ(source.GetCapacity(), 1u);
  source += u"again";  // a moved-from text takes new text
  EXPECT_EQ(text(source), u"again");
  EXPECT_EQ(text(taken), u"path:to:file");

  CString target(u"old text, freed");
  // Move assignment frees target's old text and takes the other buffer.
  target = std::move(taken);
  EXPECT_EQ(target.Get(), buffer);
  expectSound(taken);
  taken = u"reused";
  EXPECT_EQ(text(taken), u"reused");
  EXPECT_EQ(text(target), u"path:to:file");

  // Moving into itself, directly or from a text made of its own buffer.
  CString& alias = target;
  // A self-move through a reference must keep the text.
  target = std::move(alias);
  EXPECT_EQ(text(target), u"path:to:file");
  // The temporary is built from target's own buffer before the move assignment frees that buffer.
  target = CString(target.Get() + 5);
  EXPECT_EQ(text(target), u"to:file");
  target = target.Mid(3);
  EXPECT_EQ(text(target), u"file");
  // The right side points into target's buffer, which the result then replaces.
  target = target + target.Get();
  EXPECT_EQ(text(target), u"filefile");
  expectSound(target);

  // Empty texts share no written buffer after a move, and an absent
  // buffer moves as it is.
  CString empty;
  // After the move, the empty source and fromEmpty must not share a buffer that fromEmpty then
  // writes into.
  CString fromEmpty(std::move(empty));
  fromEmpty += u"own";
  EXPECT_EQ(text(empty), u"");
  EXPECT_EQ(text(CString()), u"");
  CString absent(u"x");
  absent.Deallocate();
  CString fromAbsent(std::move(absent));
  // A deallocated string moves as absent: the target's Get is null, and the source is left sound.
  EXPECT_EQ(fromAbsent.Get(), nullptr);
  expectSound(absent);
  fromAbsent = std::move(fromEmpty);
  EXPECT_EQ(text(fromAbsent), u"own");
}

TEST(CString, ContainersMoveTheirTexts) {
  std::vector<CString> texts;
  std::vector<const char16_t*> buffers;
  for (int i = 0; i < 20; ++i) {
    texts.emplace_back(u'a', static_cast<uint32_t>(i + 1));
    buffers.push_back(texts.back().Get());
  }
  // Reserving makes the vector reallocate; the unchanged pointers show each element was moved, not
  // copied.
  texts.reserve(texts.capacity() * 4);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].Get(), buffers[i]) << i;
    EXPECT_EQ(texts[i].GetLength(), static_cast<int32_t>(i + 1));
  }
  // swap goes through the move operations.
  std::swap(texts[0], texts[1]);
  EXPECT_EQ(text(texts[0]), u"aa");
  EXPECT_EQ(text(texts[1]), u"a");
}

TEST(CString, Delete) {
  struct Case {
    int index, count, returned;
    const char16_t* result;
  } cases[] = {
      {1, 2, 5, u"ade"},   {-3, 1, 5, u"bcde"},  {5, 1, 5, u"abcde"},
      {2, 0, 5, u"abcde"}, {2, -1, 5, u"abcde"}, {3, 10, 5, u"abc"},
  };
  // A negative index is taken as 0; an index at the end, or a count of zero or less, deletes
  // nothing; a count past the end stops at the end. Each case returns 5, the length before the
  // call.
  for (const auto& c : cases) {
    CString s(u"abcde");
    EXPECT_EQ(s.Delete(c.index, c.count), c.returned);
    EXPECT_EQ(text(s), c.result) << c.index << "," << c.count;
    expectSound(s);
  }
}

TEST(CString, ReplaceText) {
  struct Case {
    const char16_t* source;
    const char16_t* find;
    const char16_t* with;
    const char16_t* result;
  } cases[] = {
      {u"a.b.c", u".", u"::", u"a::b::c"}, {u"aaaa", u"aa", u"b", u"bb"},
      {u"aaa", u"aa", u"b", u"ba"},       // matches never overlap
      {u"abab", u"a", u"aa", u"aabaab"},  // replaced text is not scanned again
      {u"xyz", u"xyz", u"", u""},          {u"xyz", u"xyz", nullptr, u""},
      {u"xyz", u"", u"q", u"xyz"},         {u"xyz", nullptr, u"q", u"xyz"},
      {u"xyz", u"xyzw", u"q", u"xyz"},     {u"&amp;&lt;", u"&amp;", u"&", u"&&lt;"},
      {u"aaab", u"aab", u"X", u"aX"},  // the first unit again before the match
      {u"abab", u"b", u"X", u"aXaX"},  // a match in the last unit
      {u"ab&a", u"&a", u"X", u"abX"},      {u"a&", u"&a", u"X", u"a&"},
  };
  for (const auto& c : cases) {
    CString s(c.source);
    s.Replace(c.find, c.with);
    EXPECT_EQ(text(s), c.result) << std::string(c.source, c.source + 3);
    expectSound(s);
  }

  CString big(u"ab");
  big.Replace(u"b", u"bbbbbbbbbb");
  EXPECT_EQ(text(big), u"abbbbbbbbbb");
  EXPECT_EQ(big.GetCapacity(), 22u) << "sized exactly for the result, doubled";

  CString self(u"a-b");
  // The replacement is the string's own text "a-b", read before the text changes: "a" + "a-b" +
  // "b".
  self.Replace(u"-", self.Get());
  EXPECT_EQ(text(self), u"aa-bb");

  CString units(u"a/b/c");
  // The unit overload swaps every occurrence in place.
  units.Replace(u'/', u':');
  EXPECT_EQ(text(units), u"a:b:c");
}

TEST(CString, TrimAndLower) {
  CString s(u" \t ab c \r\n");
  s.TrimRight();
  EXPECT_EQ(text(s), u" \t ab c");
  s.TrimLeft();
  EXPECT_EQ(text(s), u"ab c");
  expectSound(s);

  CString blank(u"   ");
  blank.TrimRight();
  EXPECT_EQ(text(blank), u"");
  CString blank2(u"   ");
  blank2.TrimLeft();
  EXPECT_EQ(text(blank2), u"");

  CString nbsp(u"\u00A0x\u00A0");
  nbsp.TrimLeft();
  nbsp.TrimRight();
  EXPECT_EQ(text(nbsp), u"\u00A0x\u00A0") << "white space is ASCII only";

  CString mixed(u"MiXeD \u00C9\u0416");
  // MakeLower reaches beyond ASCII: É to é and Ж to ж.
  mixed.MakeLower();
  EXPECT_EQ(text(mixed), u"mixed \u00E9\u0436");
}

TEST(CString, Searching) {
  const CString s(u"abcabc");
  EXPECT_EQ(s.Find(u'b'), 1);
  EXPECT_EQ(s.Find(u'b', 2), 4);
  EXPECT_EQ(s.Find(u'z'), -1);
  // A start past the end, or a negative one, finds nothing.
  EXPECT_EQ(s.Find(u'a', 7), -1);
  EXPECT_EQ(s.Find(u'a', -1), -1);
  EXPECT_EQ(s.Find(u"ca"), 2);
  EXPECT_EQ(s.Find(u"bc", 2), 4);
  EXPECT_EQ(s.Find(u"abcabcx"), -1);
  EXPECT_EQ(s.Find(static_cast<const char16_t*>(nullptr)), -1);
  EXPECT_EQ(CString(u"aaab").Find(u"aab"), 1) << "the first unit again before the match";
  EXPECT_EQ(s.Find(u"c", 5), 5);
  EXPECT_EQ(s.Find(u"bc", 5), -1) << "the text ends inside the pattern";
  // An empty pattern matches at the start position, even when that is the length itself.
  EXPECT_EQ(s.Find(u"", 3), 3);
  EXPECT_EQ(s.Find(u"", 6), 6);
  EXPECT_EQ(s.Find(u"a", 7), -1);
  EXPECT_EQ(s.ReverseFind(u'a'), 3);
  EXPECT_EQ(s.ReverseFind(u'z'), -1);
  EXPECT_EQ(CString(u"abc").FindOneOf(u"cb"), 2) << "set order decides, not position";
  EXPECT_EQ(CString(u"abc").FindOneOf(u"xyz"), -1);
}

TEST(CString, Slicing) {
  const CString s(u"abcdef");
  struct Case {
    CString result;
    const char16_t* expected;
  } cases[] = {
      {s.Left(2), u"ab"},  {s.Left(0), u""},        {s.Left(9), u"abcdef"}, {s.Right(2), u"ef"},
      {s.Right(0), u""},   {s.Right(9), u"abcdef"}, {s.Mid(2, 3), u"cde"},  {s.Mid(2, -1), u"cdef"},
      {s.Mid(2), u"cdef"}, {s.Mid(2, 0), u""},      {s.Mid(4, 10), u"ef"},  {s.Mid(6, 1), u""},
      {s.Mid(9, 1), u""},
  };
  // Counts past the end clip to it, a negative count in Mid means up to the end, and a start at or
  // past the end gives an empty text.
  for (const auto& c : cases) {
    EXPECT_EQ(text(c.result), c.expected);
    expectSound(c.result);
  }
}

TEST(CString, Comparing) {
  const CString s(u"Beta");
  EXPECT_EQ(s.Compare(u"Beta"), 0);
  // Compare goes by unit value and keeps case: 'B' (0x42) is below 'b' (0x62).
  EXPECT_LT(s.Compare(u"beta"), 0);
  EXPECT_GT(s.Compare(u"Alpha"), 0);
  // Any text compares greater than null.
  EXPECT_GT(s.Compare(nullptr), 0);
  EXPECT_EQ(s.CompareNoCase(u"bETA"), 0);
  EXPECT_EQ(s, u"Beta");
  EXPECT_NE(s, u"Bet");
  EXPECT_NE(s, u"Betas");
  EXPECT_TRUE(s != static_cast<const char16_t*>(nullptr));
  EXPECT_TRUE(CString() != nullptr) << "a string with a buffer never equals null";
  EXPECT_EQ(s, CString(u"Beta"));
  EXPECT_TRUE(CString(u"x") == u'x');
  EXPECT_TRUE(CString(u"xx") != u'x');
  EXPECT_TRUE(CString(u"a") < CString(u"b"));
  EXPECT_TRUE(CString(u"b") > CString(u"a"));
  // Ordering is by units, not by numbers: '1' sorts below '9'.
  EXPECT_TRUE(CString(u"10") < CString(u"9"));

  const uint16_t beta[] = {0x42, 0x65, 0x74, 0x61, 0};
  EXPECT_TRUE(s == beta);
  EXPECT_TRUE(CString() == static_cast<const uint16_t*>(nullptr))
      << "16-bit null equals an empty string";
  EXPECT_FALSE(s == static_cast<const uint16_t*>(nullptr));
}

// Long texts that differ at every place of a block, or only in length,
// order as wcscmp orders them; a zero unit ends the text.
TEST(CString, OrderingOfLongTextsFollowsTheirUnits) {
  const std::u16string base(40, u'a');
  // The 16- and 17-unit prefixes differ from each other only in length.
  std::vector<std::u16string> texts{base, base + u"b", base.substr(0, 16), base.substr(0, 17)};
  for (size_t at = 0; at < base.size(); ++at) {
    // Each position of the 40-unit text is set to a unit below 'a', just above it, beyond ASCII,
    // and the largest unit.
    for (char16_t unit : {u'0', u'b', u'\u00e9', u'\uffff'}) {
      std::u16string changed = base;
      changed[at] = unit;
      texts.push_back(changed);
    }
  }
  for (const std::u16string& a : texts) {
    for (const std::u16string& b : texts) {
      const CString left(a.c_str(), static_cast<uint32_t>(a.size()));
      const CString right(b.c_str(), static_cast<uint32_t>(b.size()));
      // platform::wcscmp gives the order the comparison operators must match.
      const int expected = platform::wcscmp(a.c_str(), b.c_str());
      EXPECT_EQ(left < right, expected < 0);
      EXPECT_EQ(left > right, expected > 0);
    }
  }
  // Wherever the zero unit falls, in a word both share or in the last one.
  for (size_t at = 0; at < base.size(); ++at) {
    std::u16string zeroed = base + u"x";
    // Both texts hold a zero at this position, so they are equal up to it and their different last
    // units must not count.
    zeroed[at] = 0;
    std::u16string other = base + u"y";
    other[at] = 0;
    const CString a(zeroed.c_str(), static_cast<uint32_t>(zeroed.size()));
    const CString b(other.c_str(), static_cast<uint32_t>(other.size()));
    EXPECT_FALSE(a < b) << at;
    EXPECT_FALSE(b < a) << at;
    // c holds 'a' here, so it runs one unit further than a before its zero and orders after it.
    other[at] = u'a';
    const CString c(other.c_str(), static_cast<uint32_t>(other.size()));
    EXPECT_TRUE(a < c) << at;
    EXPECT_TRUE(c > a) << at;
  }
}

TEST(CString, Hash) {
  EXPECT_EQ(CString().Hash(), 0u);
  // The hash is h = h * 5 + unit over each unit, starting at 0: 97 * 5 + 98 = 583 for "ab".
  EXPECT_EQ(CString(u"ab").Hash(), 97u * 5 + 98);
  uint32_t h = 0;
  const CString longText(u'z', 40);
  for (int i = 0; i < 40; ++i) h = h * 5 + u'z';
  EXPECT_EQ(longText.Hash(), h) << "wraps in 32 bits";
}

TEST(CString, AbsentBuffer) {
  CString s(u"abc");
  s.Deallocate();
  EXPECT_EQ(s.Get(), nullptr);
  // With no buffer, length and capacity read as 0 and searches find nothing.
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetCapacity(), 0u);
  EXPECT_EQ(s.Find(u'a'), -1);
  EXPECT_EQ(s.ReverseFind(u'a'), -1);
  EXPECT_EQ(s.Compare(u""), 0);
  EXPECT_TRUE(s == nullptr);
  EXPECT_TRUE(s < CString(u"a"));
  EXPECT_FALSE(s < CString());
  EXPECT_EQ(text(s.Left(1)), u"");
  // Changes that only rewrite existing text leave the buffer absent.
  s.Replace(u"a", u"b");
  s.TrimLeft();
  s.MakeLower();
  EXPECT_EQ(s.Get(), nullptr);
  // An append allocates a buffer again.
  s += u"back";
  EXPECT_EQ(text(s), u"back");
  expectSound(s);

  // initBuff gives a fresh empty buffer of one unit.
  s.initBuff();
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetCapacity(), 1u);
}

// Empty strings share one buffer until they get text: every way of
// writing must take a buffer of its own and leave the other empties empty.
TEST(CString, EmptyStringsStayEmpty) {
  // other watches the shared empty buffer: it must still read empty after every write below.
  const CString other;
  CString a;
  // GetBuffer(0) must hand back a buffer of the string's own, or the 'x' would land in the shared
  // one.
  a.GetBuffer(0)[0] = u'x';
  a.ReleaseBuffer(1);
  EXPECT_EQ(text(a), u"x");
  CString b;
  // A length longer than the shared buffer must take a new buffer.
  b.ReleaseBuffer(3);
  EXPECT_EQ(b.GetLength(), 3);
  expectSound(b);
  CString c;
  c.Empty();
  c.SetStringLength(5);
  c.ReleaseBuffer();
  c = u"";
  EXPECT_EQ(c.GetLength(), 0);
  expectSound(c);
  c.Allocate(0, 0);
  c.Get();
  CString d;
  EXPECT_EQ(d.ForceAllocate(4), nullptr) << "no buffer of its own to hand back";
  d += u"yz";
  CString e(d);
  e.Empty();
  e.initBuff();
  e.Deallocate();
  for (const CString* s :
       {&other, static_cast<const CString*>(&c), static_cast<const CString*>(&e)})
    EXPECT_EQ(s->GetLength(), 0);
  EXPECT_EQ(text(other), u"");
  // The shared buffer's single unit is still zero.
  EXPECT_EQ(other.Get()[0], 0);
  EXPECT_EQ(CString().Get()[0], 0);
  EXPECT_EQ(text(d), u"yz");
}

TEST(CString, BufferAccess) {
  CString s(u"ab");
  char16_t* p = s.GetBuffer(10);
  EXPECT_EQ(std::u16string(p), u"ab") << "the text is kept";
  // GetBuffer(10) makes room for 10 units plus the terminator.
  EXPECT_GT(s.GetCapacity(), 10u);
  p[2] = u'c';
  p[3] = 0;
  s.ReleaseBuffer();
  EXPECT_EQ(text(s), u"abc");
  s.GetBuffer(10)[3] = u'd';
  // A count sets the length without looking for a terminator.
  s.ReleaseBuffer(4);
  EXPECT_EQ(text(s), u"abcd");

  s.ReleaseBuffer(100);  // beyond the buffer: grows, keeps, fills with 0
  EXPECT_EQ(s.GetLength(), 100);
  EXPECT_EQ(std::u16string(s.Get()), u"abcd");
  expectSound(s);

  s.SetStringLength(2);
  EXPECT_EQ(text(s), u"ab");
  // A length beyond the capacity grows the buffer.
  s.SetStringLength(100000);
  expectSound(s);

  CString t(u"abc");  // capacity 6
  // Allocate returns null when the buffer already holds the request (5 below 6), and otherwise the
  // old buffer, still readable; the new capacity is 6 doubled to 12.
  EXPECT_EQ(t.Allocate(5), nullptr);
  auto old = t.Allocate(6);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(std::u16string(old.get()), u"abc");
  EXPECT_EQ(t.GetCapacity(), 12u);
  EXPECT_EQ(text(t), u"abc");
  // ForceAllocate shrinks to 1 doubled to 2 and keeps what fits: one unit and the terminator.
  EXPECT_NE(t.ForceAllocate(1), nullptr);
  EXPECT_EQ(t.GetCapacity(), 2u);
  EXPECT_EQ(text(t), u"a") << "kept as far as it fits";

  CString keep(u"xyz");
  keep.Allocate(50, CString::kAllocateKeepText);
  EXPECT_EQ(text(keep), u"xyz");
  // The text is kept, and the capacity is 2 * 50 = 100.
  EXPECT_EQ(keep.GetCapacity(), 100u);

  CString access(u"xy");
  EXPECT_EQ(access.GetAt(1), u'y');
  // GetAt past the text returns 0 rather than reading beyond it.
  EXPECT_EQ(access.GetAt(2), 0);
  EXPECT_EQ(access.GetAt(7), 0);
  // SetAt beyond the text is ignored.
  access.SetAt(7, u'q');
  access.SetAt(0, u'X');
  EXPECT_EQ(text(access), u"Xy");
  access.Empty();
  EXPECT_EQ(access.GetLength(), 0);
  EXPECT_EQ(access.GetCapacity(), 4u) << "Empty keeps the buffer";
}

TEST(CString, Format) {
  const CString name(u"Menus.xml");
  struct Case {
    CString result;
    const char16_t* expected;
  };
  CString a, b, c, d, e, f, g;
  a.Format(u"%d.%d.%d", 8, 0, 2);
  b.Format(u"%d,%d,%d,%d", 0, -10, 640, 480);
  c.Format(u"%08x.TMP", 0x1A2Bu);
  // %s takes a CString argument and %ls a raw UTF-16 pointer.
  d.Format(u"%s in %ls", name, u"Configuration");
  e.Format(u"100%%");
  f.Format(u"[%-12ls]", u"pad");
  g.Format(u"%E", 12.5);
  const Case cases[] = {
      {a, u"8.0.2"},        {b, u"0,-10,640,480"},
      {c, u"00001a2b.TMP"}, {d, u"Menus.xml in Configuration"},
      {e, u"100%"},         {f, u"[pad         ]"},
      {g, u"1.250000E+01"},
  };
  for (const auto& cs : cases) {
    EXPECT_EQ(text(cs.result), cs.expected);
    expectSound(cs.result);
  }

  CString runtime;
  const CString loaded(u"Cannot update \"%s\".");
  // RuntimeFormat wraps a format known only at run time, such as a loaded string.
  runtime.Format(platform::RuntimeFormat(loaded), name);
  EXPECT_EQ(text(runtime), u"Cannot update \"Menus.xml\".");
}

TEST(CString, FormatSizesItsBufferFromTheEstimate) {
  // The capacity is twice the estimate.
  const char16_t* null = nullptr;
  CString s;
  s.Format(u"%s", null);
  EXPECT_EQ(s.GetCapacity(), 2u * (1 + 6)) << "a null text counts 6";
  EXPECT_EQ(text(s), u"(null)");

  CString f;
  f.Format(u"%.2f", 1.0);
  // A %f counts 312 plus its precision of 2, plus 1, all doubled: 630.
  EXPECT_EQ(f.GetCapacity(), 2u * (1 + 312 + 2));
  EXPECT_EQ(text(f), u"1.00");

  CString pct;
  pct.Format(u"a%%b");
  EXPECT_EQ(pct.GetCapacity(), 2u * (1 + 3));
  EXPECT_EQ(text(pct), u"a%b");

  CString mix;
  mix.Format(u"%d:%5s:%.1s", 1, u"ab", u"xyz");
  // The shares are 32 for %d, 1 for each ':', the width 5 for %5s and the precision 1 for %.1s,
  // plus 1, all doubled.
  EXPECT_EQ(mix.GetCapacity(), 2u * (1 + 32 + 1 + 5 + 1 + 1));
  EXPECT_EQ(text(mix), u"1:   ab:x");

  CString hash;
  hash.Format(u"%#x %c %e", 255u, u'z', 2.0);
  EXPECT_EQ(hash.GetCapacity(), 2u * (1 + 2 + 32 + 1 + 2 + 1 + 128));
  EXPECT_EQ(text(hash), u"0xff z 2.000000e+00");
}

TEST(CString, FormatNeverCutsTheResult) {
  // A long text argument is counted by its own length.
  const CString longText(u'x', 5000);
  CString s;
  s.Format(u"<%s>", longText);
  EXPECT_EQ(s.GetLength(), 5002);
  // Formatting a string with its own text as an argument.
  CString self(u"abc");
  // The arguments refer to the string being formatted; they are read before the result replaces
  // its text.
  self.Format(u"<%s|%s>", self, self.Get() + 1);
  EXPECT_EQ(text(self), u"<abc|bc>");
  // A runtime format whose argument is of another kind writes nothing for it.
  CString r(u"old text");
  r.Format(platform::RuntimeFormat(u"%s|%d"), 5, u"x");
  EXPECT_EQ(text(r), u"|");
}

TEST(CRect, SetRect) {
  CRect r;
  EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);
  // SetRect takes left, top, right and bottom in that order.
  r.SetRect(-1, 2, 30, 40);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

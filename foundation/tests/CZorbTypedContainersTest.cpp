/*
 * Tests the typed containers: CZorbTypedList, CZorbTypedVector, CZorbTypedMap with its comparator
 * types, and CZorbLazyContainer wrapping a map or a vector. walk takes ownership of an iterator
 * from CreateIterator or CreateReverseIterator, collects each Current value in order, and checks
 * that the iterator stays ended. The lazy container tests check that an empty instance answers
 * reads as an empty container would. They also check that it fills on its first write, and that
 * copies, assignment, moves, swap and clear keep each instance's contents separate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/CZorbLazyContainer.h"
#include "foundation/CZorbString.h"
#include "foundation/CZorbTypedList.h"
#include "foundation/CZorbTypedMap.h"
#include "foundation/CZorbTypedVector.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Every element a heap iterator visits, in order.
template <typename It>
std::vector<int> walk(It* it) {
  // The iterators are heap objects the caller must delete; the unique_ptr frees this one when walk
  // returns.
  std::unique_ptr<It> owner(it);
  std::vector<int> out;
  while (it->Next()) {
    // Each element reached by Next must be valid before Current is read.
    EXPECT_TRUE(it->IsValid());
    out.push_back(it->Current());
  }
  EXPECT_FALSE(it->IsValid());
  EXPECT_FALSE(it->Next());  // stays ended
  return out;
}

using V = std::vector<int>;

TEST(CZorbTypedList, IteratorsWalkBothWays) {
  CZorbTypedList<int> list{1, 2, 3};
  const CZorbTypedList<int>& clist = list;
  EXPECT_EQ(walk(list.CreateIterator()), (V{1, 2, 3}));
  EXPECT_EQ(walk(clist.CreateIterator()), (V{1, 2, 3}));
  EXPECT_EQ(walk(list.CreateReverseIterator()), (V{3, 2, 1}));
  EXPECT_EQ(walk(clist.CreateReverseIterator()), (V{3, 2, 1}));
  CZorbTypedList<int> empty;
  EXPECT_EQ(walk(empty.CreateIterator()), V{});
  EXPECT_EQ(walk(empty.CreateReverseIterator()), V{});
  // A default-constructed iterator has no container; Next on it returns false.
  CZorbTypedListIterator<int> detached;
  EXPECT_FALSE(detached.Next());

  // Elements can be changed through a mutable walk; Reset starts over.
  auto* it = list.CreateIterator();
  while (it->Next()) it->Current() *= 10;
  // Reset goes back before the first element, so the next Next returns 10, which shows the writes
  // through Current reached the list.
  it->Reset();
  ASSERT_TRUE(it->Next());
  EXPECT_EQ(it->Current(), 10);
  delete it;
}

TEST(CZorbTypedList, InsertNextToAnElement) {
  int a = 1, b = 2, c = 3, x = 9, missing = 0;
  CZorbTypedList<int*> list{&a, &b, &c};
  auto values = [&] {
    V out;
    for (int* p : list) out.push_back(p != nullptr ? *p : -1);
    return out;
  };
  // Inserting next to an element that is not in the list leaves the list unchanged.
  list.InsertBefore(&x, &missing);
  list.InsertAfter(&x, &missing);
  EXPECT_EQ(values(), (V{1, 2, 3}));
  list.InsertBefore(&x, &a);
  EXPECT_EQ(values(), (V{9, 1, 2, 3}));
  list.InsertAfter(&x, &c);
  EXPECT_EQ(values(), (V{9, 1, 2, 3, 9}));
  // InsertAfter places x after the first match of a, not at the end.
  list.InsertAfter(&x, &a);
  EXPECT_EQ(values(), (V{9, 1, 9, 2, 3, 9}));

  // Behind a null element means at the end.
  CZorbTypedList<int*> withNull{&a, nullptr, &b};
  // The null element is in the list, yet InsertAfter appends at the end, giving a, null, b, x.
  withNull.InsertAfter(&x, nullptr);
  ASSERT_EQ(withNull.size(), 4u);
  EXPECT_EQ(withNull.back(), &x);
  // InsertBefore does find the null element, so c lands second: a, c, null, b, x.
  withNull.InsertBefore(&c, nullptr);
  EXPECT_EQ(*std::next(withNull.begin()), &c);
}

TEST(CZorbTypedList, FindAndExistsCompareExactly) {
  CZorbTypedList<std::u16string> list{u"abc", u"def", u"abc"};
  CZorbTypedListIterator<std::u16string> at;
  // Find stops at the first equal element and binds the iterator to this list at that position.
  ASSERT_TRUE(list.Find(u"abc", at));
  EXPECT_EQ(at.GetContainer(), &list);
  EXPECT_EQ(at.GetPosition(), list.begin());
  ASSERT_TRUE(list.Find(u"def", at));
  EXPECT_EQ(at.Current(), u"def");
  // Next from the found "def" moves on to the last "abc".
  ASSERT_TRUE(at.Next());  // the walk goes on from the found element
  EXPECT_EQ(at.GetPosition(), std::prev(list.end()));
  // The match is case-sensitive; a failed Find leaves the iterator at end() and invalid.
  EXPECT_FALSE(list.Find(u"Abc", at));
  EXPECT_EQ(at.GetPosition(), list.end());
  EXPECT_FALSE(at.IsValid());
  EXPECT_TRUE(list.Exists(u"def"));
  EXPECT_FALSE(list.Exists(u"DEF"));
}

TEST(CZorbTypedMap, LookupSetAtAndKeyOrder) {
  // CZorbMapStringLessThan orders by code unit value, so "B" (0x42) sorts before "a" (0x61) and
  // "b", and keys that differ only in case stay separate.
  CZorbTypedMap<std::u16string, int, CZorbMapStringLessThan> map;
  map.SetAt(u"b", 1);
  map.SetAt(u"a", 2);
  map.SetAt(u"B", 3);
  // SetAt on an existing key replaces its value, so the size stays 3 and "b" now holds 4.
  map.SetAt(u"b", 4);
  EXPECT_EQ(map.size(), 3u);
  int v = 77;
  // A failed Lookup leaves the output value as it was.
  EXPECT_FALSE(map.Lookup(u"c", v));
  EXPECT_EQ(v, 77);
  EXPECT_TRUE(map.Lookup(u"b", v));
  EXPECT_EQ(v, 4);

  std::vector<std::u16string> keys;
  const auto& cmap = map;
  auto* it = cmap.CreateIterator();
  while (it->Next()) keys.push_back(it->Current().first);
  delete it;
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"B", u"a", u"b"}));  // by unit value

  // The int comparator is signed, so -7 comes first; the unsigned one puts 1 before 0xFFFFFFFF.
  CZorbTypedMap<int, int, CZorbMapIntLessThan> ints;
  ints.SetAt(5, 0);
  ints.SetAt(-7, 1);
  EXPECT_EQ(ints.begin()->first, -7);
  CZorbTypedMap<unsigned int, int, CZorbMapUIntLessThan> uints;
  uints.SetAt(0xFFFFFFFFu, 0);
  uints.SetAt(1u, 1);
  EXPECT_EQ(uints.begin()->first, 1u);
}

TEST(CZorbTypedVector, IteratorsAndGetBack) {
  CZorbTypedVector<int> vec{4, 5, 6};
  const CZorbTypedVector<int>& cvec = vec;
  EXPECT_EQ(walk(vec.CreateIterator()), (V{4, 5, 6}));
  EXPECT_EQ(walk(cvec.CreateIterator()), (V{4, 5, 6}));
  EXPECT_EQ(walk(vec.CreateReverseIterator()), (V{6, 5, 4}));
  EXPECT_EQ(walk(cvec.CreateReverseIterator()), (V{6, 5, 4}));
  EXPECT_EQ(vec.GetBack(), 6);

  CZorbTypedVector<int*> pointers;
  // GetBack on an empty vector of pointers returns nullptr instead of reading past the end.
  EXPECT_EQ(pointers.GetBack(), nullptr);
  int x = 1;
  pointers.push_back(&x);
  EXPECT_EQ(pointers.GetBack(), &x);
}

using LazyMap = CZorbLazyContainer<CZorbTypedMap<std::u16string, int, CZorbMapStringLessThan>>;
using LazyStack = CZorbLazyContainer<CZorbTypedVector<int*>>;

std::vector<std::u16string> keysOf(const LazyMap& map) {
  std::vector<std::u16string> keys;
  // Structured bindings work through the lazy map's iterators whether it is empty or filled.
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Read as it stands, an empty one behaves as an empty container; written,
// it behaves as the container it then holds.
TEST(CZorbLazyContainer, EmptyReadsAsEmptyAndFillsOnWriting) {
  LazyMap map;
  const LazyMap& cmap = map;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.begin(), map.end());
  EXPECT_EQ(cmap.begin(), cmap.end());
  EXPECT_EQ(map.find(u"a"), map.end());
  EXPECT_EQ(cmap.find(u"a"), cmap.end());
  EXPECT_EQ(cmap.count(u"a"), 0u);
  int v = 5;
  EXPECT_FALSE(cmap.Lookup(u"a", v));
  // Iterating an empty instance must visit nothing.
  for (auto& pair : map) ADD_FAILURE() << "an empty one has no " << pair.second;

  // A hint taken while it was empty still places the pair.
  map.emplace_hint(map.end(), u"b", 1);
  map.emplace_hint(map.end(), u"c", 3);
  map.SetAt(u"B", 2);
  map[u"a"] = 4;
  EXPECT_EQ(keysOf(map), (std::vector<std::u16string>{u"B", u"a", u"b", u"c"}));
  EXPECT_TRUE(cmap.Lookup(u"c", v));
  EXPECT_EQ(v, 3);
  ASSERT_NE(map.find(u"b"), map.end());
  map.find(u"b")->second = 7;
  EXPECT_EQ(cmap.find(u"b")->second, 7);

  // Copies are its own; clearing gives it back empty, to be filled again.
  LazyMap copy(map);
  LazyMap assigned;
  assigned.SetAt(u"z", 0);
  // Assigning over a filled instance replaces its "z" with the source's pairs.
  assigned = map;
  // Changes to map after copying reach neither copy nor assigned; copy still holds "b" as 7.
  map[u"b"] = 8;
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.begin(), map.end());
  EXPECT_EQ(keysOf(copy), (std::vector<std::u16string>{u"B", u"a", u"b", u"c"}));
  EXPECT_EQ(copy.find(u"b")->second, 7);
  EXPECT_EQ(keysOf(assigned), keysOf(copy));
  // Assigning a fresh empty instance leaves it empty.
  assigned = LazyMap();
  EXPECT_TRUE(assigned.empty());
  map.SetAt(u"x", 1);
  EXPECT_EQ(keysOf(map), (std::vector<std::u16string>{u"x"}));

  // moved takes copy's four pairs, and swap exchanges the contents with map.
  LazyMap moved(std::move(copy));
  EXPECT_EQ(moved.size(), 4u);
  moved.swap(map);
  EXPECT_EQ(keysOf(moved), (std::vector<std::u16string>{u"x"}));
  EXPECT_EQ(map.size(), 4u);
}

TEST(CZorbLazyContainer, AStackOfOpenElements) {
  int a = 0;
  int b = 0;
  LazyStack stack;
  // GetBack and std::find work on an empty lazy vector without creating its container.
  EXPECT_EQ(stack.GetBack(), nullptr);
  EXPECT_EQ(std::find(stack.begin(), stack.end(), &a), stack.end());
  stack.push_back(&a);
  stack.push_back(&b);
  EXPECT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack.front(), &a);
  EXPECT_EQ(stack.back(), &b);
  EXPECT_NE(std::find(stack.begin(), stack.end(), &a), stack.end());
  stack.pop_back();
  EXPECT_EQ(stack.GetBack(), &a);
  stack.pop_back();
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(std::find(stack.begin(), stack.end(), &a), stack.end());
  stack.push_back(&b);
  // The const copy keeps its element after the source is cleared.
  const LazyStack copy = stack;
  stack.clear();
  EXPECT_TRUE(stack.empty());
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0], &b);
}

TEST(CZorbTypedContainers, StringInstances) {
  CZorbTypedList<CString> strings;
  strings.push_back(CString(u"abc"));
  strings.push_back(CString(u"Menus.xml"));
  EXPECT_TRUE(strings.Exists(CString(u"abc")));
  EXPECT_FALSE(strings.Exists(CString(u"Abc")));
  CZorbTypedListConstIterator<CString> at;
  const auto& cstrings = strings;
  EXPECT_TRUE(cstrings.Find(CString(u"Menus.xml"), at));
  EXPECT_EQ(at.Current(), CString(u"Menus.xml"));

  CZorbTypedList<CZorbString> zorbStrings;
  zorbStrings.push_back(CZorbString(u"x"));
  EXPECT_TRUE(zorbStrings.Exists(CZorbString(u"x")));
  EXPECT_FALSE(zorbStrings.Exists(CZorbString(u"X")));

  // The CString comparator also orders by unit value, so "B" comes first; SetAt on "b" replaces
  // "1" with "3".
  CZorbTypedMap<CString, CString, CZorbMapCStringLessThan> map;
  map.SetAt(CString(u"b"), CString(u"1"));
  map.SetAt(CString(u"B"), CString(u"2"));
  map.SetAt(CString(u"b"), CString(u"3"));
  EXPECT_EQ(map.size(), 2u);
  CString value(u"unchanged");
  EXPECT_FALSE(map.Lookup(CString(u"c"), value));
  EXPECT_EQ(value, CString(u"unchanged"));
  EXPECT_TRUE(map.Lookup(CString(u"b"), value));
  EXPECT_EQ(value, CString(u"3"));
  EXPECT_EQ(map.begin()->first, CString(u"B"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

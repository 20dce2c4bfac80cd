/*
 * Tests name_t interning and the pools behind it. name_t maps equal texts to one stored pointer in
 * a process-wide pool, so interned names compare by identity. A name made with dont_copy_t keeps
 * the caller's own text and compares by content instead. The empty text maps to the shared
 * empty_text pointer and never creates the pool. Further tests cover interning from several
 * threads, texts that cross block edges, unique_string_pool_t, and the block layout of
 * string_pool_t, whose default blocks hold 4096 bytes.
 */
#include "support/name_t.h"
#include "support/string_pool_t.h"
#include "support/unique_string_pool_t.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace PLEXAR_UNITY_ID {

using vesko::dont_copy_t;
using vesko::name_t;
using vesko::unique_string_pool_t;
using vesko::detail::string_pool_t;

// Exits 0 when empty names leave the process-wide pool uncreated.
void check_empty_names_in_fresh_process() {
  // This holds only because the death test runs the function in a child process where nothing has
  // interned a name yet.
  bool ok = !vesko::detail::name_pool_created();
  name_t empty("");
  name_t null(nullptr);
  name_t fresh;
  // Empty text, null and default construction must all yield the same pointer.
  ok = ok && empty.c_str() == null.c_str() && fresh.c_str() == empty.c_str();
  ok = ok && empty.c_str() == vesko::detail::empty_text() && empty.empty();
  ok = ok && !vesko::detail::name_pool_created();
  name_t some("some");
  ok = ok && vesko::detail::name_pool_created();
  // The exit code is the only result EXPECT_EXIT checks here, since the matcher pattern is empty.
  std::exit(ok ? 0 : 1);
}

TEST(NameDeathTest, EmptyNamesNeverCreateThePool) {
  // In a fresh process, so that no other test has made the pool already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style re-runs the test binary for the child instead of forking, so the pool
  // created by earlier tests in this process does not exist there.
  EXPECT_EXIT(check_empty_names_in_fresh_process(), ::testing::ExitedWithCode(0), "");
}

TEST(Name, EqualTextsGiveTheSamePointer) {
  std::string abc = "abc";
  name_t a1("abc"), a2(abc.c_str()), d("abd");
  EXPECT_EQ(a1.c_str(), a2.c_str());
  // The name holds its own copy, not the caller's buffer.
  EXPECT_NE(a1.c_str(), abc.c_str());
  EXPECT_STREQ(a1.c_str(), "abc");
  EXPECT_NE(a1.c_str(), d.c_str());
  EXPECT_TRUE(a1 == a2);
  EXPECT_TRUE(a1 != d);
  // Order follows the text here: "abc" comes before "abd", and the default empty name comes before
  // any other.
  EXPECT_TRUE(a1 < d);
  EXPECT_FALSE(d < a1);
  EXPECT_TRUE(name_t() < a1);
}

TEST(Name, DontCopyHoldsTheTextItselfAndComparesByText) {
  static char const literal[] = "request";
  name_t held(literal, dont_copy_t());
  EXPECT_EQ(held.c_str(), literal);
  name_t interned("request");
  // The held pointer is the literal itself, so it differs from the interned copy even though ==
  // and < treat the two as the same text.
  EXPECT_NE(held.c_str(), interned.c_str());
  EXPECT_TRUE(held == interned);
  EXPECT_FALSE(held < interned || interned < held);
}

TEST(NameDeathTest, DontCopyRefusesNull) {
  // A null text with dont_copy_t trips an assertion whose message contains "text != 0".
  EXPECT_DEATH(name_t(nullptr, dont_copy_t()), "text != 0");
}

TEST(Name, ConcurrentInterningAgrees) {
  constexpr int threads = 4;
  constexpr int texts = 500;
  std::vector<std::vector<char const*>> seen(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    seen[t].resize(texts);
    workers.emplace_back([t, &seen] {
      for (int i = 0; i < texts; ++i) {
        // Each thread walks the texts in its own order.
        int k = (i * 7 + t * 131) % texts;
        std::string text = "concurrent-" + std::to_string(k);
        seen[t][k] = name_t(text.c_str()).c_str();
      }
    });
  }
  for (auto& w : workers) w.join();
  std::set<char const*> distinct;
  for (int k = 0; k < texts; ++k) {
    // Every thread must have received the same pointer for a given text. The set size checked
    // below shows that different texts received different pointers.
    for (int t = 1; t < threads; ++t) ASSERT_EQ(seen[t][k], seen[0][k]) << k;
    EXPECT_EQ(std::string(seen[0][k]), "concurrent-" + std::to_string(k));
    distinct.insert(seen[0][k]);
  }
  EXPECT_EQ(distinct.size(), std::size_t(texts));
}

TEST(Name, InterningAcrossBlockBoundariesKeepsEveryText) {
  // 300 fresh texts of 30 bytes and their NULs fill more than two blocks.
  constexpr int count = 300;
  std::vector<std::string> texts;
  std::vector<char const*> first;
  for (int i = 0; i < count; ++i) {
    std::string text = "block-boundary-" + std::string(11, 'a' + i % 26) + std::to_string(1000 + i);
    // The prefix is 15 bytes, the letters 11, and the numbers 1000 to 1299 add 4 digits, giving
    // 30.
    ASSERT_EQ(text.size(), 30u);
    texts.push_back(text);
    first.push_back(name_t(text.c_str()).c_str());
  }
  int boundaries = 0;
  for (int i = 1; i < count; ++i)
    if (first[i] != first[i - 1] + 31) ++boundaries;
  EXPECT_GE(boundaries, 2) << "consecutive texts share a block until one no longer fits";
  for (int i = 0; i < count; ++i) {
    EXPECT_STREQ(first[i], texts[i].c_str());
    // Interning the same text again finds the stored copy instead of making another.
    EXPECT_EQ(name_t(texts[i].c_str()).c_str(), first[i]) << i;
  }
  std::string big(5000, 'q');
  // 5000 bytes is more than a default block, yet the text is still stored whole and found again
  // below.
  char const* long_name = name_t(big.c_str()).c_str();
  EXPECT_EQ(std::string(long_name), big);
  EXPECT_EQ(name_t(big.c_str()).c_str(), long_name);
  EXPECT_EQ(name_t(texts[0].c_str()).c_str(), first[0]);
}

TEST(UniqueStringPool, StoresEachTextOnce) {
  unique_string_pool_t pool;
  char const* a = pool.add("alpha");
  EXPECT_EQ(pool.add(std::string("alpha").c_str()), a);
  EXPECT_NE(pool.add("beta"), a);
  EXPECT_EQ(pool.add(""), vesko::detail::empty_text());
  EXPECT_EQ(pool.add(nullptr), vesko::detail::empty_text());
  // A separate pool keeps its own copies.
  unique_string_pool_t other;
  EXPECT_NE(other.add("alpha"), a);
}

TEST(StringPool, FillsBlocksThenStartsANewOne) {
  string_pool_t pool;
  EXPECT_TRUE(pool.blocks().empty());
  EXPECT_EQ(pool.available(), 0u);

  // 40 texts of 99 bytes + NUL fill 4000 of 4096 bytes; 96 remain.
  std::string text(99, 'x');
  char const* first = pool.add(text.c_str());
  // The first text is placed at the very start of the first block, which add allocates only when
  // it is needed.
  EXPECT_EQ(first, pool.blocks().front());
  for (int i = 1; i < 40; ++i) pool.add(text.c_str());
  EXPECT_EQ(pool.blocks().size(), 1u);
  EXPECT_EQ(pool.available(), 96u);

  // 95 bytes + NUL fit exactly.
  char const* exact = pool.add(std::string(95, 'e').c_str());
  EXPECT_EQ(pool.blocks().size(), 1u);
  EXPECT_EQ(pool.available(), 0u);
  EXPECT_EQ(std::strlen(exact), 95u);

  char const* next = pool.add("n");
  EXPECT_EQ(pool.blocks().size(), 2u);
  EXPECT_EQ(next, pool.blocks().back());
  // A fresh block of 4096 bytes, less "n" and its NUL, leaves 4094.
  EXPECT_EQ(pool.available(), 4094u);
  EXPECT_STREQ(next, "n");

  // A text that doesn't fit what is left starts a block; the old tail is lost.
  pool.add(std::string(4000, 'y').c_str());
  // The 4000 'y' bytes and their NUL leave 93 bytes in the second block. That is too few for 101,
  // so a third block starts.
  char const* spill = pool.add(std::string(100, 'z').c_str());
  EXPECT_EQ(pool.blocks().size(), 3u);
  EXPECT_EQ(spill, pool.blocks().back());
  EXPECT_EQ(pool.available(), 4096u - 101u);
}

TEST(StringPool, LongTextGetsABlockOfItsOwnSize) {
  string_pool_t pool;
  pool.add("a");
  std::string big(5000, 'b');
  char const* copy = pool.add(big.c_str());
  EXPECT_EQ(pool.blocks().size(), 2u);
  EXPECT_EQ(copy, pool.blocks().back());
  // A text larger than the default block gets a block of exactly its length plus the NUL, so
  // nothing is left over.
  EXPECT_EQ(pool.available(), 0u);  // exactly 5001 bytes
  EXPECT_EQ(std::string(copy), big);
  pool.add("c");  // the next text needs a fresh block of the usual size
  EXPECT_EQ(pool.blocks().size(), 3u);
  EXPECT_EQ(pool.available(), 4094u);
}

TEST(StringPool, AllocateWritesTheNul) {
  // A pool with 16-byte blocks. allocate(3) takes 3 bytes plus the NUL it writes, leaving 12.
  string_pool_t pool(16);
  char* p = pool.allocate(3);
  EXPECT_EQ(p[3], '\0');
  EXPECT_EQ(pool.available(), 12u);
  char* q = pool.allocate(0);
  // allocate(0) still takes one byte for the NUL, placed directly after the previous allocation.
  EXPECT_EQ(q, p + 4);
  EXPECT_EQ(*q, '\0');
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

#include "platform/os/Heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace PLEXAR_UNITY_ID {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizersAllocate = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizersAllocate = true;
#else
constexpr bool kSanitizersAllocate = false;
#endif
#else
constexpr bool kSanitizersAllocate = false;
#endif

// The VmFlags line of the mapping that holds `address`, from /proc/self/smaps.
std::string FlagsOfMappingHolding(std::uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= address && address < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return {};
}

TEST(ReserveHeap, SmallAllocationsAfterwardsComeFromAdvisedRoomWithoutGrowingTheHeap) {
  if (kSanitizersAllocate) {
    EXPECT_FALSE(platform::reserveHeap(std::size_t{64} << 20));
    GTEST_SKIP() << "the sanitizers' allocator is their own: the reserve does nothing there";
  }
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  ASSERT_TRUE(platform::reserveHeap(std::size_t{64} << 20))
      << "the heap could not grow by 64 MB or take the advice";
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  ASSERT_GE(after - before, std::uintptr_t{64} << 20);
  const std::uintptr_t middle = before + (after - before) / 2;
  EXPECT_NE(FlagsOfMappingHolding(middle).find(" hg"), std::string::npos)
      << FlagsOfMappingHolding(middle);

  // The first new block already lies on large pages: the stretch below the
  // first of them does not serve first.
  const std::unique_ptr<char[]> first(new char[std::size_t{1} << 20]);
  EXPECT_NE(FlagsOfMappingHolding(reinterpret_cast<std::uintptr_t>(first.get())).find(" hg"),
            std::string::npos);

  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 100'000; ++i) blocks.emplace_back(new char[200]);  // about 20 MB
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sbrk(0)), after)
      << "the allocations grew the heap instead of using the reserve";
}

TEST(ReserveHeap, UnderADataLimitTakesAQuarterOfItAtMost) {
  if (kSanitizersAllocate) GTEST_SKIP() << "the sanitizers' allocator is their own";
  // In a child of its own: the limit and the heap's settings stay there.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t limit = rlim_t{256} << 20;
    rlimit data{limit, limit};
    if (setrlimit(RLIMIT_DATA, &data) != 0) _exit(3);
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    (void)platform::reserveHeap(std::size_t{1} << 30);
    const auto grown = reinterpret_cast<std::uintptr_t>(sbrk(0)) - before;
    // What the rest of the run may still take: an eighth of the limit.
    void* later = std::malloc(static_cast<std::size_t>(limit / 8));
    _exit(grown > limit / 4 + (std::uintptr_t{32} << 20) ? 1 : later ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the reserve took more than a quarter of the limit; "
                                       "2: nothing was left for the run; 3: no limit could be set";
}

// Where a mapping stands just above the heap, the heap cannot grow in
// place and gives its blocks from elsewhere: the reserve must then advise
// nothing, as dropping the pages of a range in use would wipe what lies
// there.
TEST(ReserveHeap, AHeapThatCannotGrowInPlaceKeepsWhatItHolds) {
  if (kSanitizersAllocate) GTEST_SKIP() << "the sanitizers' allocator is their own";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Blocks in use, each filled with a pattern of its own: some 6 MB, so
    // that large pages' worth of them lie below the heap's end.
    constexpr int kHeld = 3000;
    constexpr std::size_t kSize = 2048;
    std::vector<char*> held;
    for (int i = 0; i < kHeld; ++i) {
      char* block = static_cast<char*>(std::malloc(kSize));
      if (!block) _exit(3);
      std::memset(block, 'a' + i % 26, kSize);
      held.push_back(block);
    }
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto brk = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t wall = (brk + (std::uintptr_t{64} << 10) + page - 1) & ~(page - 1);
    void* blocker = mmap(reinterpret_cast<void*>(wall), page, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (blocker != reinterpret_cast<void*>(wall)) _exit(3);
    (void)platform::reserveHeap(std::size_t{64} << 20);
    // The run goes on allocating, then every block still holds its pattern.
    std::vector<void*> later;
    for (int i = 0; i < 20000; ++i) later.push_back(std::malloc(300));
    for (int i = 0; i < kHeld; ++i)
      for (std::size_t k = 0; k < kSize; ++k)
        if (held[static_cast<std::size_t>(i)][k] != 'a' + i % 26) _exit(1);
    for (void* block : later) std::free(block);
    for (char* block : held) std::free(block);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended on signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: blocks in use lost their bytes; 3: the wall above the heap could not be set";
}

TEST(ReserveHeap, LessThanOneLargePageIsNotWorthIt) {
  EXPECT_FALSE(platform::reserveHeap(4096));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

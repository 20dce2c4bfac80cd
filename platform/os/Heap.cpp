#include "platform/os/Heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLEXAR_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLEXAR_OWN_ALLOCATOR 1
#endif
#endif

namespace platform {

#ifndef PLEXAR_OWN_ALLOCATOR
namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
// The C library's own ceiling for M_MMAP_THRESHOLD on 64-bit targets.
constexpr int kLargestHeapBlock = 32 << 20;
constexpr std::uintptr_t kSmallPage = 4096;
// A heap block's header: the size of the block below and its own.
constexpr std::uintptr_t kChunkHeader = 2 * sizeof(std::size_t);

// Where the free space at the top of the heap begins, the heap ending at end.
std::uintptr_t freeTop(std::uintptr_t end) {
  return end - mallinfo2().keepcost;
}

}  // namespace
#endif

bool reserveHeap(std::size_t bytes) {
#ifdef PLEXAR_OWN_ALLOCATOR
  // The sanitizers' allocator takes no advice and keeps freed blocks aside.
  (void)bytes;
  return false;
#else
  // Under a limit on address space or data, the reserve takes at most a
  // quarter of it, so that mappings made later (files, threads' stacks)
  // still find room.
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      bytes = std::min<std::size_t>(bytes, limit.rlim_cur / 4);
  }
  if (bytes < kLargePage) return false;
  // Blocks up to the ceiling come from the heap (and its large pages), not
  // from a mapping of their own faulted in anew each time; what is freed
  // stays in the heap for the next allocation.
  if (mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) != 1) return false;
  (void)mallopt(M_TRIM_THRESHOLD, INT32_MAX);

  // The free top of the heap below the first large page would serve first,
  // a small page at a time: a short run would never reach the large pages.
  // A block nobody touches takes that stretch, up to the free top's own
  // header; it costs address space only.
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (before == static_cast<std::uintptr_t>(-1)) return false;
  const std::uintptr_t from = (before + kLargePage - 1) & ~(kLargePage - 1);
  static void* filler = nullptr;
  if (const std::uintptr_t top = freeTop(before); !filler && from - top > kSmallPage)
    filler = std::malloc(from - top - kChunkHeader - sizeof(std::size_t));

  // Blocks just under the ceiling grow the heap until it has grown by the
  // reserve (blocks the heap could already give grow nothing); freed, they
  // leave the whole range free at the heap's top.
  // Their list lies on the stack: a block of the heap's own between two of
  // them would keep them from joining the free top.
  // A heap that cannot grow in place (another mapping above it) hands out
  // blocks mapped elsewhere, and its top is no longer where the break is:
  // then nothing is advised, as the range worked out below could hold
  // blocks in use.
  constexpr std::size_t kBlock = kLargestHeapBlock - kLargePage;
  const std::uintptr_t floor = before - std::min<std::uintptr_t>(before, mallinfo2().arena);
  std::array<void*, 64> blocks{};
  std::size_t count = 0;
  bool inPlace = true;
  auto end = before;
  while (inPlace && count < blocks.size() && end - before < bytes) {
    void* block = std::malloc(kBlock);
    if (!block) break;
    blocks[count++] = block;
    end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    inPlace = at >= floor && at < end && end - at >= kBlock;
  }
  while (count > 0) std::free(blocks[--count]);
  if (!inPlace) return false;

  // The blocks' headers were written on small pages, which would keep their
  // stretches off large pages: past the free top's header nothing lives, so
  // those pages are dropped before the advice.
  const auto now = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t start = (freeTop(now) + kChunkHeader + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t to = now & ~(kLargePage - 1);
  if (to <= start) return false;
  void* range = reinterpret_cast<void*>(start);
  return madvise(range, to - start, MADV_DONTNEED) == 0 &&
         madvise(range, to - start, MADV_HUGEPAGE) == 0;
#endif
}

}  // namespace platform

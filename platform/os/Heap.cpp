#include "platform/os/Heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLEXAR_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLEXAR_OWN_ALLOCATOR 1
#endif
#endif

namespace platform {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
// The C library's own ceiling for M_MMAP_THRESHOLD on 64-bit targets.
constexpr int kLargestHeapBlock = 32 << 20;

}  // namespace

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

  // Blocks just under the ceiling grow the heap until it has grown by the
  // reserve (blocks the heap could already give grow nothing); freed, they
  // leave the whole range free at the heap's top.
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (before == static_cast<std::uintptr_t>(-1)) return false;
  constexpr std::size_t kBlock = kLargestHeapBlock - kLargePage;
  std::vector<void*> blocks;
  auto end = before;
  for (std::size_t tries = bytes / kBlock + 4; tries > 0 && end - before < bytes; --tries) {
    void* block = std::malloc(kBlock);
    if (!block) break;
    blocks.push_back(block);
    end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);

  const std::uintptr_t from = (before + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t to = end & ~(kLargePage - 1);
  if (to <= from) return false;
  return madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
#endif
}

}  // namespace platform

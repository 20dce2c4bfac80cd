#pragma once

#include <cstddef>

namespace platform {

// Readies the heap of a run that will make many small allocations (an
// install of thousands of files makes about a million). Left alone, the heap
// grows a few pages at a time and each new page costs a fault; here it grows
// once by `bytes` and asks the kernel to back that range with large pages,
// which are faulted in a few hundred times instead of tens of thousands.
// Nothing is touched until used, so the memory the run really uses hardly
// changes, and it is kept to the end of the process rather than handed back
// and faulted in again. Returns whether the range was advised; a refusal
// (no large pages, too little address space, another allocator) leaves the
// heap as it was, only slower.
bool reserveHeap(std::size_t bytes);

// What the program reserves before each command it runs.
constexpr std::size_t kCommandHeapReserve = std::size_t{256} << 20;

}  // namespace platform

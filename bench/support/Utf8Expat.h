#pragma once

// The XML floor of the benchmarks: expat built for UTF-8 (the program's own
// parser uses the UTF-16 build, whose symbols have the same names, so this
// one is loaded on its own), with element and attribute handlers that touch
// every name, attribute and text as the least a reader does.

#include <cstddef>
#include <cstdint>

namespace benchdata {

struct XmlCounts {
  int64_t elements = 0;
  int64_t attributes = 0;
  int64_t bytes = 0;
};

// False when the UTF-8 library can't be loaded or the bytes are not
// well-formed.
bool ParseUtf8Expat(const char* data, size_t size, XmlCounts& counts);

}  // namespace benchdata

/*
 * Loads a second, UTF-8 expat at run time and parses one whole buffer through it, adding element,
 * attribute and byte tallies to the caller's XmlCounts. The Library is built once, on the first
 * ParseUtf8Expat call, and resolves the six entry points used; the Start, End and Text callbacks
 * reach the counts through the parser's user data.
 */
#include "bench/support/Utf8Expat.h"

#include <dlfcn.h>

#include <cstring>
#include <type_traits>

namespace benchdata {

namespace {

// expat's own types, for its UTF-8 build.
using Parser = void*;
using StartHandler = void (*)(void*, const char*, const char**);
using EndHandler = void (*)(void*, const char*);
using TextHandler = void (*)(void*, const char*, int);

struct Library {
  Parser (*create)(const char*) = nullptr;
  void (*free)(Parser) = nullptr;
  void (*userData)(Parser, void*) = nullptr;
  void (*elements)(Parser, StartHandler, EndHandler) = nullptr;
  void (*text)(Parser, TextHandler) = nullptr;
  int (*parse)(Parser, const char*, int, int) = nullptr;
  bool good = false;

  Library() {
    // Its own symbols first: the UTF-16 build is already loaded.
    void* handle = dlopen("libexpat.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!handle) return;
    // Casts the looked-up symbol to the slot's own pointer type; the && chain stops at the first
    // name not found, leaving good false.
    auto find = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
      return slot != nullptr;
    };
    good = find(create, "XML_ParserCreate") && find(free, "XML_ParserFree") &&
           find(userData, "XML_SetUserData") && find(elements, "XML_SetElementHandler") &&
           find(text, "XML_SetCharacterDataHandler") && find(parse, "XML_Parse");
  }
};

void Start(void* data, const char* name, const char** attributes) {
  auto* counts = static_cast<XmlCounts*>(data);
  ++counts->elements;
  counts->bytes += static_cast<int64_t>(std::strlen(name));
  // Attributes come as name/value pairs ended by a null name; for <a b="cd"> this adds 1 element,
  // 1 attribute and 1+1+2 = 4 bytes.
  for (const char** a = attributes; *a; a += 2) {
    ++counts->attributes;
    counts->bytes += static_cast<int64_t>(std::strlen(a[0]) + std::strlen(a[1]));
  }
}

void End(void* data, const char* name) {
  static_cast<XmlCounts*>(data)->bytes += static_cast<int64_t>(std::strlen(name));
}

// The text is not null-terminated, so only length is counted.
void Text(void* data, const char*, int length) {
  static_cast<XmlCounts*>(data)->bytes += length;
}

}  // namespace

bool ParseUtf8Expat(const char* data, size_t size, XmlCounts& counts) {
  static const Library library;
  if (!library.good) return false;
  Parser parser = library.create(nullptr);
  library.userData(parser, &counts);
  library.elements(parser, &Start, &End);
  library.text(parser, &Text);
  // The final flag of 1 marks the buffer as the whole document; 1 back is expat's success status.
  const int status = library.parse(parser, data, static_cast<int>(size), 1);
  library.free(parser);
  return status == 1;
}

}  // namespace benchdata

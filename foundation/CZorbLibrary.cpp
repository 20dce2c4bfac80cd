/*
 * Loads a bundle's executable as a dynamic library and fills the function pointers named in
 * m_functions from its symbols. Load turns the bundle path into a POSIX path, opens the
 * executable, then calls MapFunctionPointers; when any symbol is missing the library is unloaded
 * again.
 */
#include "foundation/CZorbLibrary.h"

#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/Utf.h"

CZorbLibrary::CZorbLibrary() = default;

CZorbLibrary::~CZorbLibrary() {
  Unload();
  m_functions.clear();
}

bool CZorbLibrary::Load() {
  // Already loaded: the pointers are not mapped again.
  if (m_bundle) return true;
  CString path;
  GetBundlePath(path);
  auto posix = platform::colonToPosix(U16View(path));
  if (!posix) return false;
  std::string code = platform::bundleExecutablePath(*posix);
  if (code.empty()) return false;
  auto bundle = std::make_unique<platform::DynamicLibrary>();
  if (!bundle->open(code)) return false;
  m_bundle = std::move(bundle);
  if (MapFunctionPointers()) return true;
  Unload();
  return false;
}

bool CZorbLibrary::MapFunctionPointers() {
  if (!m_bundle) return false;
  for (const auto& [name, slot] : m_functions) {
    // A null slot, a name that does not convert or a missing symbol fails the whole mapping; slots
    // written before the failure keep their values.
    if (slot == nullptr) return false;
    auto utf8 = platform::utf16ToUtf8(name);
    if (!utf8) return false;
    void* function = m_bundle->symbol(*utf8);
    if (function == nullptr) return false;
    *slot = function;
  }
  return true;
}

void CZorbLibrary::Unload() {
  m_bundle.reset();
}

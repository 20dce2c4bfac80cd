#include "engine/PathStore.h"

#include "foundation/StringUtil.h"

void PathStore::clear() {
  m_units.clear();
  m_ends.clear();
}

void PathStore::push_back(std::u16string_view path) {
  m_units.insert(m_units.end(), path.begin(), path.end());
  m_ends.push_back(m_units.size());
}

void PathStore::push_back(const CString& path) {
  push_back(U16View(path));
}

CString PathStore::operator[](size_t index) const {
  const std::u16string_view path = View(index);
  // A count of 0 would read up to a terminator the store does not keep.
  return path.empty() ? CString() : CString(path.data(), static_cast<uint32_t>(path.size()));
}

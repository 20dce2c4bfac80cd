#include "engine/DestinationFolders.h"

#include "foundation/StringUtil.h"

using stepfiles::Kind;

namespace {

// The folder holding the item as stepfiles::FolderOf gives it, without a
// copy: asked of every destination.
std::u16string_view FolderView(std::u16string_view item) {
  if (!item.empty() && item.back() == u':') item.remove_suffix(1);
  const size_t colon = item.rfind(u':');
  return colon == std::u16string_view::npos ? std::u16string_view() : item.substr(0, colon + 1);
}

std::u16string_view FolderView(const CString& path) {
  return FolderView(U16View(path));
}

}  // namespace

stepfiles::Kind DestinationFolders::KindOf(const CString& destination) {
  const std::u16string_view folder = FolderView(destination);
  const auto known = m_present.find(folder);
  if (known != m_present.end() && !known->second) return Kind::kNothing;
  if (known == m_present.end() && !folder.empty() && MissingAbove(folder)) {
    m_present.emplace(std::u16string(folder), false);
    return Kind::kNothing;
  }
  const Kind kind = stepfiles::KindOf(destination);
  if (known == m_present.end() && !folder.empty()) {
    const bool present = kind != Kind::kNothing || Present(folder);
    m_present.emplace(std::u16string(folder), present);
    // The folders above a missing one are looked at once each, up to one
    // that stands: the folders beside it then need no look of their own.
    for (std::u16string_view up = FolderView(folder);
         !present && !up.empty() && m_present.find(up) == m_present.end(); up = FolderView(up)) {
      const bool stands = Present(up);
      m_present.emplace(std::u16string(up), stands);
      if (stands) break;
    }
  }
  return kind;
}

bool DestinationFolders::Present(std::u16string_view folder) {
  return stepfiles::KindOf(CString(folder.data(), static_cast<uint32_t>(folder.size()))) !=
         Kind::kNothing;
}

bool DestinationFolders::MissingAbove(std::u16string_view folder) const {
  for (std::u16string_view up = FolderView(folder); !up.empty(); up = FolderView(up)) {
    const auto known = m_present.find(up);
    if (known != m_present.end()) return !known->second;
  }
  return false;
}

bool DestinationFolders::FolderMissing(const CString& destination) const {
  const auto known = m_present.find(FolderView(destination));
  return known != m_present.end() && !known->second;
}

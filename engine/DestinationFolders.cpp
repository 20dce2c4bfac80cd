#include "engine/DestinationFolders.h"

#include "foundation/StringUtil.h"

using stepfiles::Kind;

namespace {

// The folder holding the item as stepfiles::FolderOf gives it, without a
// copy: asked of every destination.
std::u16string_view FolderView(const CString& path) {
  std::u16string_view item = U16View(path);
  if (!item.empty() && item.back() == u':') item.remove_suffix(1);
  const size_t colon = item.rfind(u':');
  return colon == std::u16string_view::npos ? std::u16string_view() : item.substr(0, colon + 1);
}

}  // namespace

stepfiles::Kind DestinationFolders::KindOf(const CString& destination) {
  const std::u16string_view folder = FolderView(destination);
  const auto known = m_present.find(folder);
  if (known != m_present.end() && !known->second) return Kind::kNothing;
  const Kind kind = stepfiles::KindOf(destination);
  if (known == m_present.end() && !folder.empty()) {
    const bool present =
        kind != Kind::kNothing ||
        stepfiles::KindOf(CString(folder.data(), static_cast<uint32_t>(folder.size()))) !=
            Kind::kNothing;
    m_present.emplace(std::u16string(folder), present);
  }
  return kind;
}

bool DestinationFolders::FolderMissing(const CString& destination) const {
  const auto known = m_present.find(FolderView(destination));
  return known != m_present.end() && !known->second;
}

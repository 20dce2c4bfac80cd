#include "engine/DestinationFolders.h"

#include "foundation/StringUtil.h"

using stepfiles::Kind;

stepfiles::Kind DestinationFolders::KindOf(const CString& destination) {
  const CString folder = stepfiles::FolderOf(destination);
  const std::u16string key = ToU16(folder);
  const auto known = m_present.find(key);
  if (known != m_present.end() && !known->second) return Kind::kNothing;
  const Kind kind = stepfiles::KindOf(destination);
  if (known == m_present.end() && !key.empty())
    m_present.emplace(key, kind != Kind::kNothing || stepfiles::KindOf(folder) != Kind::kNothing);
  return kind;
}

bool DestinationFolders::FolderMissing(const CString& destination) const {
  const CString folder = stepfiles::FolderOf(destination);
  const auto known =
      m_present.find(std::u16string(folder.Get(), static_cast<size_t>(folder.GetLength())));
  return known != m_present.end() && !known->second;
}

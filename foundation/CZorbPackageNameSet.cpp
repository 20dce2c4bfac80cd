#include "foundation/CZorbPackageNameSet.h"

#include <functional>
#include <optional>
#include <string_view>

#include "foundation/CString.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Utf.h"

namespace {

// Bytes of the unit's character in UTF-8; a surrogate counts half of its
// pair's four.
size_t Utf8Bytes(char16_t unit) {
  if (unit < 0x80) return 1;
  if (unit < 0x800) return 2;
  if (unit >= 0xD800 && unit <= 0xDFFF) return 2;
  return 3;
}

}  // namespace

size_t CZorbPackageNameSet::KeyHash::operator()(const Key& key) const {
  return std::hash<std::string>()(key.name) * 31 + key.parent;
}

CZorbPackageNameSet::CZorbPackageNameSet() : m_isFile{false} {}

void CZorbPackageNameSet::KeyOf(std::u16string_view component, std::string& key) {
  // An ASCII name (the usual one) keys as the file system's match key folds
  // it: to its lower case, with nothing to compose.
  key.clear();
  bool ascii = true;
  for (const char16_t unit : component) {
    if (unit >= 0x80) {
      ascii = false;
      break;
    }
    key += unit >= u'A' && unit <= u'Z' ? static_cast<char>(unit - u'A' + 'a')
                                        : static_cast<char>(unit);
  }
  if (ascii) return;
  // Otherwise as the file system's look-ups match names: ignoring case and
  // Unicode normalisation.
  if (const std::optional<std::string> utf8 = platform::utf16ToUtf8(component)) {
    key = platform::nameMatchKey(*utf8);
    return;
  }
  // Not UTF-16 (a lone surrogate): its units, which no UTF-8 key can equal.
  key.assign(1, '\xFF');
  for (char16_t unit : component) {
    key += static_cast<char>(unit >> 8);
    key += static_cast<char>(unit & 0xFF);
  }
}

bool CZorbPackageNameSet::Add(const CString& name, bool isFolder) {
  std::u16string_view text(name.Get() ? name.Get() : u"", static_cast<size_t>(name.GetLength()));
  while (!text.empty() && text.back() == u':') text.remove_suffix(1);
  if (text.empty()) return isFolder;

  uint32_t parent = 0;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(u':', start);
    const bool last = colon == std::u16string_view::npos;
    m_look.parent = parent;
    KeyOf(text.substr(start, last ? std::u16string_view::npos : colon - start), m_look.name);
    const auto found = m_nodes.find(m_look);
    if (found == m_nodes.end()) {
      const uint32_t node = static_cast<uint32_t>(m_isFile.size());
      m_isFile.push_back(last && !isFolder);
      m_nodes.emplace(m_look, node);
      parent = node;
    } else {
      // A file may be named only once, and nothing may lie below it.
      if (m_isFile[found->second] || (last && !isFolder)) return false;
      parent = found->second;
    }
    if (last) return true;
    start = colon + 1;
  }
}

bool CZorbPackageNameSet::Fits(const CString& name, const CString& folder) {
  const int32_t length = name.GetLength();
  int32_t depth = 1;
  size_t componentUnits = 0;
  size_t componentBytes = 0;
  size_t bytes = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char16_t unit = name.GetAt(i);
    if (unit == u':') {
      if (i + 1 < length && ++depth > kMaxDepth) return false;
      componentUnits = 0;
      componentBytes = 0;
      ++bytes;
      continue;
    }
    bytes += Utf8Bytes(unit);
    componentBytes += Utf8Bytes(unit);
    if (++componentUnits > kMaxComponentBytes || componentBytes > kMaxComponentBytes) return false;
  }
  if (bytes > kMaxPosixPathBytes) return false;
  if (folder.GetLength() == 0) return true;

  if (folder.GetLength() + 1 + length > kMaxColonPath) return false;
  const std::optional<size_t> folderBytes = PosixBytes(folder);
  return folderBytes && *folderBytes + 1 + bytes <= kMaxPosixPathBytes;
}

std::optional<size_t> CZorbPackageNameSet::PosixBytes(const CString& folder) {
  // Every entry of a package is asked about with the same folder: its length
  // is worked out once, and again whenever the volume table is another.
  struct Last {
    std::u16string folder;
    std::vector<platform::Volume> volumes;
    std::optional<size_t> bytes;
    bool known = false;
  };
  thread_local Last last;
  const std::u16string_view text(folder.Get(), static_cast<size_t>(folder.GetLength()));
  const std::vector<platform::Volume>& volumes = platform::PlatformConfig::current().volumes;
  const auto sameVolumes = [&volumes] {
    if (last.volumes.size() != volumes.size()) return false;
    for (size_t i = 0; i < volumes.size(); ++i)
      if (last.volumes[i].name != volumes[i].name ||
          last.volumes[i].mountPoint != volumes[i].mountPoint)
        return false;
    return true;
  };
  if (last.known && last.folder == text && sameVolumes()) return last.bytes;
  const std::optional<std::string> posix = platform::colonToPosix(text, volumes);
  last.folder.assign(text);
  last.volumes = volumes;
  last.bytes = posix ? std::optional<size_t>(posix->size()) : std::nullopt;
  last.known = true;
  return last.bytes;
}

#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// Whether this process holds the file at path open.
inline bool processHoldsOpen(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path wanted = std::filesystem::canonical(path, ec);
  if (ec) return false;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), ec);
    if (!ec && target == wanted) return true;
  }
  return false;
}

}  // namespace testsupport

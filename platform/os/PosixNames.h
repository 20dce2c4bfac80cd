#pragma once

// The names of an absolute POSIX path from the top down, empty ones
// (doubled or trailing slashes) left out: what a walk that opens each
// folder in turn, following no link, takes one at a time.

#include <string>
#include <vector>

namespace platform {

inline std::vector<std::string> posixNames(const std::string& path) {
  std::vector<std::string> names;
  for (size_t from = 1; from <= path.size();) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    if (slash > from) names.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return names;
}

}  // namespace platform

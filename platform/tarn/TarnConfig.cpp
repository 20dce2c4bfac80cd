/*
 * Works out where the product and installer databases lie. databasePaths starts from the built-in
 * defaults and overlays the configuration file found beside the loaded library, keeping that
 * result for the rest of the process. On every call it lays any test paths on top, so setTestPaths
 * takes effect at the next call while the file is read at most once.
 */
#include "platform/tarn/TarnConfig.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/os/LoadedObject.h"
#include "platform/tarn/TarnSchema.h"

namespace tarn {

namespace {

std::mutex gOverrideMutex;
std::optional<std::string> gProductOverride;
std::optional<std::string> gInstallerOverride;

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The address of a function defined here locates the file beside the object holding this code; a
// path without '/' gives an empty name, and the defaults stand.
std::string configFilePath() {
  const std::string library =
      platform::loadedObjectPath(reinterpret_cast<const void*>(&parseConfig));
  const size_t slash = library.rfind('/');
  if (slash == std::string::npos) return {};
  return library.substr(0, slash + 1) + kConfigFileName;
}

}  // namespace

// Example: '  product_database =  /p.db ' yields '/p.db'. The first '=' splits the line, so a
// value may hold '='; a later line for the same key wins, and an empty value keeps the earlier
// one.
void parseConfig(const std::string& text, DatabasePaths& paths) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trim(line.substr(0, equals));
    const std::string value = trim(line.substr(equals + 1));
    if (value.empty()) continue;
    if (key == kProductDatabaseKey)
      paths.product = value;
    else if (key == kInstallerDatabaseKey)
      paths.installer = value;
  }
}

DatabasePaths databasePaths() {
  // The file says where the databases of the installed program lie, which
  // does not change while a process runs.
  static const DatabasePaths configured = [] {
    DatabasePaths read{kDefaultProductDatabase, kDefaultInstallerDatabase, false};
    const std::string config = configFilePath();
    if (!config.empty()) {
      std::ifstream in(config, std::ios::binary);
      if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        parseConfig(text.str(), read);
      }
    }
    return read;
  }();
  DatabasePaths paths = configured;
  // The same mutex that setTestPaths holds, so both overrides are read as one pair.
  std::lock_guard<std::mutex> guard(gOverrideMutex);
  if (gProductOverride) paths.product = *gProductOverride;
  if (gInstallerOverride) paths.installer = *gInstallerOverride;
  paths.throwaway = gProductOverride || gInstallerOverride;
  return paths;
}

void setTestPaths(const char* product, const char* installer) {
  std::lock_guard<std::mutex> guard(gOverrideMutex);
  gProductOverride = product ? std::optional<std::string>(product) : std::nullopt;
  gInstallerOverride = installer ? std::optional<std::string>(installer) : std::nullopt;
}

}  // namespace tarn

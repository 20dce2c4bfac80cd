/*
 * Parses a component file of key=value lines into a ComponentSource, then builds a Component from
 * it through a factory chosen by name. registerComponent stores factories in one process-wide
 * registry guarded by a mutex. makeComponent reads the "component" setting, copies the matching
 * factory out under the lock and calls it after the lock is released. readComponentFile replaces a
 * source's settings only when the whole file parses, and duplicate keys are kept in file order:
 * value returns the last one and values returns all of them.
 */
#include "platform/ulp/Component.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace ulp {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, ComponentFactory> factories;
};

Registry& registry() {
  // The registry is allocated once and never destroyed, so registry() stays valid for calls made
  // late in program exit.
  static Registry* r = new Registry;
  return *r;
}

std::string trimmed(const std::string& text) {
  const char* space = " \t\r";
  const size_t first = text.find_first_not_of(space);
  // A line of only spaces, tabs or CRs trims to empty; CR is stripped so that CR LF files parse
  // like LF files.
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

}  // namespace

Component::~Component() = default;

std::string ComponentSource::value(const std::string& key, const std::string& fallback) const {
  // Searching from the end makes the last duplicate win: with "text=1" then "text=two",
  // value("text") gives "two".
  for (auto it = settings.rbegin(); it != settings.rend(); ++it)
    if (it->first == key) return it->second;
  return fallback;
}

std::vector<std::string> ComponentSource::values(const std::string& key) const {
  std::vector<std::string> found;
  for (const auto& [name, text] : settings)
    if (name == key) found.push_back(text);
  return found;
}

void registerComponent(const std::string& name, ComponentFactory factory) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Registering a name again replaces its earlier factory.
  r.factories[name] = std::move(factory);
}

bool isComponentRegistered(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.factories.count(name) != 0;
}

bool readComponentFile(const std::string& path, ComponentSource& source, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Read through stdio in small pieces: the file is a few lines, and a
  // buffer of the largest size allowed would be zeroed page by page.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                           &std::fclose);
  if (!in) return refuse("can't open " + path);
  std::string text;
  char chunk[4096];
  // Reading stops once the text passes the limit, so an oversized file costs at most one chunk
  // beyond it; a file of exactly the limit reads to end of file.
  for (size_t n; text.size() <= kMaxComponentFileBytes &&
                 (n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;)
    text.append(chunk, n);
  if (text.size() > kMaxComponentFileBytes) return refuse("component file too large");
  int number = 0;
  std::vector<std::pair<std::string, std::string>> read;
  // Every line counts toward number, blank and comment ones included, so an error names the file's
  // own line; a final newline ends the loop without an extra empty line.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    const std::string item = trimmed(line);
    if (item.empty() || item[0] == '#') continue;
    const size_t eq = item.find('=');
    // eq == 0 means an empty key, as in "=x"; an empty value, as in "a=", is accepted.
    if (eq == std::string::npos || eq == 0)
      return refuse("line " + std::to_string(number) + " is not key=value");
    // Only the first '=' splits, so "text = two = 2" gives key "text" and value "two = 2".
    read.emplace_back(trimmed(item.substr(0, eq)), trimmed(item.substr(eq + 1)));
  }
  source.settings = std::move(read);
  return true;
}

std::unique_ptr<Component> makeComponent(const ComponentSource& source, std::string* error) {
  const std::string name = source.value("component");
  if (name.empty()) {
    if (error) *error = "the component file names no component";
    return nullptr;
  }
  ComponentFactory factory;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.factories.find(name);
    // The factory is copied out so that it runs after the lock is released; a factory that calls
    // registerComponent would otherwise block on the non-recursive mutex.
    if (it != r.factories.end()) factory = it->second;
  }
  if (!factory) {
    if (error) *error = "no component is called " + name;
    return nullptr;
  }
  std::unique_ptr<Component> made = factory(source);
  // A null result from a found factory means it rejected the settings.
  if (!made && error) *error = "the component " + name + " refused its settings";
  return made;
}

}  // namespace ulp

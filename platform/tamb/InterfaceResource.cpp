/*
 * Loads an interface description and builds windows from it. The text comes from "<name>.nib" in a
 * resources folder, or, when that file can't be opened, from a built-in text for the two names
 * builtIn knows. parse turns the INI-like sections into a map of objects keyed by name. open reads
 * and parses the text; createWindow and setMenuBar then look objects up by name and kind through
 * find. parse fills a local map and moves it into out only at the end, so a refused text leaves
 * the resource unchanged.
 */
#include "platform/tamb/InterfaceResource.h"

#include <fstream>
#include <sstream>

#include "platform/os/MacStatus.h"

namespace tamb {

namespace {

// Strips spaces, tabs and carriage returns at both ends, so blank lines and lines ending in "\r\n"
// both come out clean; a string of only those characters gives an empty string.
std::string trimmed(const std::string& text) {
  const char* space = " \t\r";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// The number is read into a long first, so a value such as 40000 is refused instead of wrapping
// into int16_t.
bool readShort(std::istringstream& in, int16_t& out) {
  long value = 0;
  if (!(in >> value) || value < INT16_MIN || value > INT16_MAX) return false;
  out = static_cast<int16_t>(value);
  return true;
}

// Texts used only when the named file can't be opened; any other name gets null, and open then
// reports the resource as missing.
const char* builtIn(const std::string& name) {
  if (name == "TAMBMain")
    return "[MainWindow]\n"
           "kind = window\n"
           "content = 100 100 630 890\n"
           "view = Lumn 0\n";
  if (name == "menubar")
    return "[MenuBar]\n"
           "kind = menubar\n";
  return nullptr;
}

}  // namespace

bool InterfaceResource::parse(const std::string& text, InterfaceResource& out, std::string* error) {
  // Stores the line number and reason of the first refusal; every refusal returns false before out
  // is assigned.
  auto refuse = [&](int line, const std::string& why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return false;
  };
  std::map<std::string, Object> objects;
  Object* current = nullptr;
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  while (std::getline(lines, raw)) {
    ++number;
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      // A header must be at least "[x]": "[]" fails this size test, and "[ ]" fails the empty-name
      // test after trimming.
      if (line.back() != ']' || line.size() < 3) return refuse(number, "bad object line");
      const std::string name = trimmed(line.substr(1, line.size() - 2));
      if (name.empty() || objects.count(name)) return refuse(number, "empty or repeated object");
      // Key lines that follow go to this object until the next header; std::map keeps this pointer
      // valid as more objects are inserted.
      current = &objects[name];
      continue;
    }
    const size_t eq = line.find('=');
    // A key line before any header has no object to go into and is refused.
    if (eq == std::string::npos || !current) return refuse(number, "not key = value in an object");
    const std::string key = trimmed(line.substr(0, eq));
    const std::string value = trimmed(line.substr(eq + 1));
    std::istringstream in(value);
    if (key == "kind") {
      if (value != "window" && value != "menubar") return refuse(number, "unknown kind");
      current->kind = value;
    } else if (key == "content") {
      // Four shorts in the order top, left, bottom, right, with nothing after them and a positive
      // height and width: "100 100 630 890" passes, and "100 100 100 890" is refused for its zero
      // height.
      Rect r;
      std::string rest;
      if (!readShort(in, r.top) || !readShort(in, r.left) || !readShort(in, r.bottom) ||
          !readShort(in, r.right) || (in >> rest) || r.bottom <= r.top || r.right <= r.left)
        return refuse(number, "content needs top left bottom right");
      current->content = r;
    } else if (key == "view") {
      // Each view line appends, so one object can list several views; the signature must be
      // exactly four characters and the id must fit in 32 bits, as in "Lumn 0".
      std::string signature;
      long id = 0;
      std::string rest;
      if (!(in >> signature >> id) || signature.size() != 4 || (in >> rest) || id < INT32_MIN ||
          id > INT32_MAX)
        return refuse(number, "view needs a four-character signature and an id");
      // The four characters are given a terminator before they go to fourCC.
      const char code[5] = {signature[0], signature[1], signature[2], signature[3], '\0'};
      current->views.emplace_back(platform::fourCC(code), static_cast<int32_t>(id));
    } else {
      return refuse(number, "unknown key " + key);
    }
  }
  // Kinds are checked only after every line has been read, so a kind line may come after its
  // views; the line number reported is that of the last line read.
  for (const auto& [name, object] : objects)
    if (object.kind.empty()) return refuse(number, "object " + name + " has no kind");
  out.m_objects = std::move(objects);
  return true;
}

int32_t InterfaceResource::open(const std::string& resourcesFolder, const std::string& name,
                                std::unique_ptr<InterfaceResource>& out, std::string* error) {
  out.reset();
  std::string text;
  std::ifstream file(resourcesFolder + "/" + name + ".nib", std::ios::binary);
  if (file) {
    // Read as far as it goes, never more than the cap, without zeroing a
    // buffer of the cap's size first.
    char chunk[4096];
    // The condition also admits a final short read, where read fails but gcount still holds the
    // bytes that arrived.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
      text.append(chunk, static_cast<size_t>(file.gcount()));
      // The size is checked after each append, so at most one chunk beyond kMaxBytes is held
      // before open refuses.
      if (text.size() > kMaxBytes) {
        if (error) *error = name + " is too large";
        return platform::paramErr;
      }
    }
    if (file.bad()) {
      if (error) *error = "can't read " + name;
      return platform::paramErr;
    }
  } else if (const char* made = builtIn(name)) {
    text = made;
  } else {
    if (error) *error = "no interface resource " + name;
    return platform::fnfErr;
  }
  auto resource = std::make_unique<InterfaceResource>();
  if (!parse(text, *resource, error)) return platform::paramErr;
  out = std::move(resource);
  return platform::noErr;
}

const InterfaceResource::Object* InterfaceResource::find(const std::string& object,
                                                         const std::string& kind) const {
  const auto it = m_objects.find(object);
  // An object with the right name but another kind counts as absent, so setMenuBar("TAMBMain")
  // fails.
  return it != m_objects.end() && it->second.kind == kind ? &it->second : nullptr;
}

int32_t InterfaceResource::createWindow(const std::string& object, MainLoop& loop,
                                        std::unique_ptr<Window>& out) const {
  out.reset();
  const Object* found = find(object, "window");
  if (!found) return platform::paramErr;
  // The window gets its content rectangle first, then each view in the order its lines listed
  // them.
  auto window = std::make_unique<Window>(loop, found->content);
  for (const auto& [signature, id] : found->views) window->addView(signature, id);
  out = std::move(window);
  return platform::noErr;
}

int32_t InterfaceResource::setMenuBar(const std::string& object) const {
  // Only checks that a menubar object of that name exists; nothing else is done here.
  return find(object, "menubar") ? platform::noErr : platform::paramErr;
}

}  // namespace tamb

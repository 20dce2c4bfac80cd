#include "platform/os/ColonPath.h"

#include "platform/os/Utf.h"

namespace platform {

namespace {

std::nullopt_t refuse(PathRefusal* why, PathRefusal r) {
  if (why) *why = r;
  return std::nullopt;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The components of an absolute POSIX path after lexical normalisation,
// as views into it.
void normaliseInto(std::string_view path, std::vector<std::string_view>& out) {
  out.clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view c = path.substr(start, end - start);
    start = end + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(c);
  }
}

}  // namespace

const char* describe(PathRefusal refusal) {
  switch (refusal) {
    case PathRefusal::None:
      return "no error";
    case PathRefusal::NotAbsolute:
      return "the path is not absolute";
    case PathRefusal::UnknownVolume:
      return "the path names an unknown volume";
    case PathRefusal::EmptyComponent:
      return "the path has an empty component";
    case PathRefusal::DotComponent:
      return "the path has a \".\" or \"..\" component";
    case PathRefusal::NulCharacter:
      return "the path contains a NUL character";
    case PathRefusal::BadEncoding:
      return "the path is not valid Unicode text";
    case PathRefusal::NoVolume:
      return "the path lies on no known volume";
  }
  return "unknown path error";
}

std::optional<std::string> colonToPosix(std::u16string_view colon,
                                        const std::vector<Volume>& volumes, PathRefusal* why) {
  if (colon.find(u'\0') != std::u16string_view::npos) return refuse(why, PathRefusal::NulCharacter);
  auto utf8 = utf16ToUtf8(colon);
  if (!utf8) return refuse(why, PathRefusal::BadEncoding);
  const std::string_view text = *utf8;

  const size_t firstColon = text.find(':');
  const std::string_view volumeName = text.substr(0, firstColon);
  if (volumeName.empty()) return refuse(why, PathRefusal::NotAbsolute);

  const Volume* volume = nullptr;
  for (const auto& v : volumes)
    if (v.name == volumeName) {
      volume = &v;
      break;
    }
  if (volume == nullptr)
    for (const auto& v : volumes)
      if (equalsIgnoringAsciiCase(v.name, volumeName)) {
        volume = &v;
        break;
      }
  if (volume == nullptr) return refuse(why, PathRefusal::UnknownVolume);

  // Built in one pass: every file call of an operation converts its path.
  std::string result;
  result.reserve(volume->mountPoint.size() + text.size() + 1);
  result = volume->mountPoint;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  if (why) *why = PathRefusal::None;
  if (firstColon == std::string_view::npos) return result;

  // A final ":" names a folder; any other empty component is refused.
  std::string_view rest = text.substr(firstColon + 1);
  const bool named = !rest.empty();
  const bool folder = !named || rest.back() == ':';
  if (named && folder) rest.remove_suffix(1);
  for (size_t start = 0; named;) {
    size_t end = rest.find(':', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view component = rest.substr(start, end - start);
    if (component.empty()) return refuse(why, PathRefusal::EmptyComponent);
    if (component == "." || component == "..") return refuse(why, PathRefusal::DotComponent);
    if (result.back() != '/') result += '/';
    if (component.find('/') == std::string_view::npos)
      result += component;
    else
      for (const char c : component) result += c == '/' ? ':' : c;
    if (end == rest.size()) break;
    start = end + 1;
  }
  if (folder && result.back() != '/') result += '/';
  return result;
}

std::optional<std::u16string> posixToColon(std::string_view posix,
                                           const std::vector<Volume>& volumes, PathRefusal* why) {
  if (posix.find('\0') != std::string_view::npos) return refuse(why, PathRefusal::NulCharacter);
  if (posix.empty() || posix[0] != '/') return refuse(why, PathRefusal::NotAbsolute);
  if (!utf8ToUtf16(posix)) return refuse(why, PathRefusal::BadEncoding);

  // Views into the path and the mount points: a listing converts the path
  // of every item it finds.
  std::vector<std::string_view> components;
  normaliseInto(posix, components);
  const std::string_view last = posix.substr(posix.rfind('/') + 1);
  const bool folder = last.empty() || last == "." || last == "..";

  const Volume* volume = nullptr;
  size_t volumeDepth = 0;
  std::vector<std::string_view> mount;
  for (const auto& v : volumes) {
    if (v.name.empty() || v.mountPoint.empty() || v.mountPoint[0] != '/') continue;
    normaliseInto(v.mountPoint, mount);
    if (mount.size() > components.size()) continue;
    if (volume != nullptr && mount.size() <= volumeDepth) continue;
    bool prefix = true;
    for (size_t i = 0; i < mount.size() && prefix; ++i) prefix = mount[i] == components[i];
    if (prefix) {
      volume = &v;
      volumeDepth = mount.size();
    }
  }
  if (volume == nullptr) return refuse(why, PathRefusal::NoVolume);

  std::string colon;
  colon.reserve(volume->name.size() + posix.size() + 2);
  colon = volume->name;
  colon += ':';
  for (size_t i = volumeDepth; i < components.size(); ++i) {
    if (i > volumeDepth) colon += ':';
    for (const char c : components[i]) colon += c == ':' ? '/' : c;
  }
  if (folder && components.size() > volumeDepth) colon += ':';
  auto result = utf8ToUtf16(colon);
  if (!result) return refuse(why, PathRefusal::BadEncoding);
  if (why) *why = PathRefusal::None;
  return result;
}

std::optional<std::string> colonToPosix(std::u16string_view colon, PathRefusal* why) {
  return colonToPosix(colon, PlatformConfig::current().volumes, why);
}

std::optional<std::u16string> posixToColon(std::string_view posix, PathRefusal* why) {
  return posixToColon(posix, PlatformConfig::current().volumes, why);
}

}  // namespace platform

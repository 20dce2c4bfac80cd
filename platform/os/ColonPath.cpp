/*
 * Converts between colon paths and absolute POSIX paths, using a list of volumes that each have a
 * name and a mount point. A colon path is UTF-16 text that starts with a volume name and separates
 * components with ":". colonToPosixInto handles the usual input in one pass and hands anything
 * else to colonToPosixPlain, which checks each rule in order and records the PathRefusal.
 * posixToColon normalises the path lexically and picks the volume whose mount point matches most
 * deeply. In both directions a "/" inside a name swaps with ":".
 */
#include "platform/os/ColonPath.h"

#include <cstring>
#include <utility>

#include "platform/os/Utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Lets a function that returns an optional refuse in one statement: sets *why when given and
// yields nullopt.
std::nullopt_t refuse(PathRefusal* why, PathRefusal r) {
  if (why) *why = r;
  return std::nullopt;
}

// Folds only A to Z; every other byte, including those of non-ASCII characters, must match
// exactly.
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
  // Looping while start <= size yields a last component without a closing "/". ".." drops the
  // previous component and is ignored at the root. Example: "/a/./b/../c/" gives {a, c}, and "/.."
  // gives nothing. The views point into path, which must outlive out.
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

// The volume named by the ASCII units [0, length): by its exact name first,
// then ignoring ASCII case.
const Volume* findVolume(const char16_t* units, size_t length, const std::vector<Volume>& volumes) {
  // An empty name finds nothing, which sends the caller to the plain conversion and its
  // NotAbsolute refusal.
  if (length == 0) return nullptr;
  const auto same = [units, length](const std::string& name, bool foldCase) {
    if (name.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
      char16_t x = units[i];
      // The caller has already checked that every unit is below 0x80; each name byte is widened
      // without sign extension, so bytes of non-ASCII names never equal an ASCII unit.
      char16_t y = static_cast<unsigned char>(name[i]);
      if (foldCase) {
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
      }
      if (x != y) return false;
    }
    return true;
  };
  // Two passes, so an exact match beats an earlier case-insensitive one: with volumes "data" and
  // "Data", "Data" finds the second.
  for (const auto& v : volumes)
    if (same(v.name, false)) return &v;
  for (const auto& v : volumes)
    if (same(v.name, true)) return &v;
  return nullptr;
}

// The conversion step by step: what the quick one hands over when a path is
// unusual, so that every refusal keeps its reason and its order.
std::optional<std::string> colonToPosixPlain(std::u16string_view colon,
                                             const std::vector<Volume>& volumes, PathRefusal* why) {
  // The checks run in a fixed order (NUL, encoding, missing volume name, unknown volume, then
  // components), so a path with several faults always reports the first.
  if (colon.find(u'\0') != std::u16string_view::npos) return refuse(why, PathRefusal::NulCharacter);
  auto utf8 = utf16ToUtf8(colon);
  if (!utf8) return refuse(why, PathRefusal::BadEncoding);
  const std::string_view text = *utf8;

  const size_t firstColon = text.find(':');
  const std::string_view volumeName = text.substr(0, firstColon);
  // An empty volume name, as in an empty path or one starting with ":", counts as not absolute.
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

  std::string result;
  result.reserve(volume->mountPoint.size() + text.size() + 1);
  result = volume->mountPoint;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  // A path made of the volume name alone, such as "Disk", converts to the mount point with no
  // closing "/".
  if (why) *why = PathRefusal::None;
  if (firstColon == std::string_view::npos) return result;

  // A final ":" names a folder; any other empty component is refused.
  std::string_view rest = text.substr(firstColon + 1);
  // With mount "/mnt/disk/": "Disk:" has an empty rest and gives "/mnt/disk/"; "Disk:a:b:" drops
  // the last ":" and gives "/mnt/disk/a/b/"; "Disk::" is left with an empty rest after that drop
  // and is refused as EmptyComponent.
  const bool named = !rest.empty();
  const bool folder = !named || rest.back() == ':';
  if (named && folder) rest.remove_suffix(1);
  for (size_t start = 0; named;) {
    size_t end = rest.find(':', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view component = rest.substr(start, end - start);
    if (component.empty()) return refuse(why, PathRefusal::EmptyComponent);
    if (component == "." || component == "..") return refuse(why, PathRefusal::DotComponent);
    // The test keeps a mount point of "/" from producing "//".
    if (result.empty() || result.back() != '/') result += '/';
    // A "/" inside a colon name becomes ":" in the POSIX name, the reverse of posixToColon.
    if (component.find('/') == std::string_view::npos)
      result += component;
    else
      for (const char c : component) result += c == '/' ? ':' : c;
    if (end == rest.size()) break;
    start = end + 1;
  }
  if (folder && (result.empty() || result.back() != '/')) result += '/';
  return result;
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
  // Reached only for a value outside the enumerators.
  return "unknown path error";
}

namespace {

// The plain conversion's result in out.
bool plainInto(std::u16string_view colon, const std::vector<Volume>& volumes, std::string& out,
               PathRefusal* why) {
  std::optional<std::string> plain = colonToPosixPlain(colon, volumes, why);
  if (!plain) return false;
  out = std::move(*plain);
  return true;
}

}  // namespace

bool colonToPosixInto(std::u16string_view colon, const std::vector<Volume>& volumes,
                      std::string& result, PathRefusal* why) {
  // Every file call of an operation converts its path: the usual one (an
  // ASCII volume name, no refusal) is encoded straight into the result in
  // one pass; anything else goes the plain way, which says why.
  const char16_t* const units = colon.data();
  const size_t size = colon.size();
  size_t nameEnd = 0;
  while (nameEnd < size && units[nameEnd] != u':') {
    const char16_t unit = units[nameEnd];
    // A NUL or non-ASCII unit in the volume name takes the plain route, as does a name that no
    // volume matches, which the plain conversion then refuses.
    if (unit == 0 || unit >= 0x80) return plainInto(colon, volumes, result, why);
    ++nameEnd;
  }
  const Volume* volume = findVolume(units, nameEnd, volumes);
  if (volume == nullptr) return plainInto(colon, volumes, result, why);

  std::string_view mount = volume->mountPoint;
  while (mount.size() > 1 && mount.back() == '/') mount.remove_suffix(1);
  // Room for an ASCII path, a "/" before the first name and one after the
  // last; made larger once at the first unit beyond ASCII.
  const size_t restUnits = nameEnd < size ? size - nameEnd - 1 : 0;
  result.reserve(mount.size() + restUnits + 2);
  result.assign(mount);
  // Sized up front and written through out; the final resize trims the string to the bytes
  // actually written.
  result.resize(mount.size() + restUnits + 2);
  char* out = result.data() + mount.size();
  bool wide = false;
  if (nameEnd < size) {
    // A final ":" names a folder; any other empty component is refused.
    size_t end = size;
    // end leaves out a final ":", which only marks a folder; "Disk:" with nothing after it is a
    // folder as well.
    if (restUnits > 0 && units[size - 1] == u':') --end;
    const bool folder = end < size || restUnits == 0;
    if (restUnits > 0) {
      // out == result.data() covers an empty mount point; otherwise the "/" test keeps the mount's
      // own "/" from doubling.
      if (out == result.data() || out[-1] != '/') *out++ = '/';
      size_t start = nameEnd + 1;
      for (size_t i = start;; ++i) {
#if defined(__SSE2__)
        // Eight units at a time while they are ASCII, no "/" or NUL, and
        // each ":" among them is followed by a name that is not empty and
        // does not start with "." (those go unit by unit, and are checked).
        if (units[start] != u'.' && (i > start || units[i] != u':')) {
          // Entered only when the current component does not begin with "." and, at its first
          // unit, is not empty.
          const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
          const __m128i zero = _mm_setzero_si128();
          const __m128i colonUnit = _mm_set1_epi16(':');
          const __m128i dotUnit = _mm_set1_epi16('.');
          const __m128i slashUnit = _mm_set1_epi16('/');
          const __m128i colonToSlash = _mm_set1_epi16(':' - '/');
          // i + 9 <= end keeps the second load (units i + 1 to i + 8) inside [0, end), so it never
          // reads the final ":" or past the text.
          while (i + 9 <= end) {
            __m128i eight, next;
            std::memcpy(&eight, units + i, sizeof eight);
            std::memcpy(&next, units + i + 1, sizeof next);
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(eight, high), zero);
            const __m128i colons = _mm_cmpeq_epi16(eight, colonUnit);
            // A ":" followed by ":" (an empty component) or by "." (possibly "." or "..") marks
            // the block bad, and the unit-by-unit path then checks it exactly.
            const __m128i badNext = _mm_and_si128(
                colons,
                _mm_or_si128(_mm_cmpeq_epi16(next, colonUnit), _mm_cmpeq_epi16(next, dotUnit)));
            const __m128i bad = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(eight, slashUnit), _mm_cmpeq_epi16(eight, zero)),
                badNext);
            // Each 16-bit compare sets both bytes of its lane, so a movemask of 0xFFFF means all
            // eight units are ASCII and none is bad.
            if (_mm_movemask_epi8(_mm_andnot_si128(bad, ascii)) != 0xFFFF) break;
            // Subtracting ':' - '/' in colon lanes only turns each ":" into "/"; the unsigned pack
            // keeps the low byte of each ASCII unit.
            const __m128i posix = _mm_sub_epi16(eight, _mm_and_si128(colons, colonToSlash));
            const __m128i bytes = _mm_packus_epi16(posix, posix);
            std::memcpy(out, &bytes, 8);
            const unsigned colonMask = static_cast<unsigned>(_mm_movemask_epi8(colons));
            // The top set bit, halved, is the lane of the last ":" in the block. Example: a ":" in
            // lane 3 sets bits 6 and 7, so 31 - clz gives 7, halved gives 3, and start becomes i +
            // 4.
            if (colonMask != 0)
              start = i + (31 - static_cast<size_t>(__builtin_clz(colonMask))) / 2 + 1;
            i += 8;
            out += 8;
          }
        }
#endif
        if (i == end || units[i] == u':') {
          const size_t length = i - start;
          // An empty, "." or ".." component goes to the plain conversion, so it is refused with
          // its reason; names such as ".hidden" pass.
          if (length == 0 ||
              (units[start] == u'.' && (length == 1 || (length == 2 && units[start + 1] == u'.'))))
            return plainInto(colon, volumes, result, why);
          if (i == end) break;
          *out++ = '/';
          start = i + 1;
          continue;
        }
        const char16_t unit = units[i];
        if (unit < 0x80) {
          if (unit == 0) return plainInto(colon, volumes, result, why);
          *out++ = unit == u'/' ? ':' : static_cast<char>(unit);
          continue;
        }
        if (!wide) {
          // At most three bytes a unit from here (a pair's four for its two).
          const size_t written = static_cast<size_t>(out - result.data());
          result.resize(written + (size - i) * 3 + 1);
          // The resize can move the buffer, so out is rebuilt from its offset.
          out = result.data() + written;
          wide = true;
        }
        char32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDFFF) {
          // A low surrogate first, or a high one without a following low one before end, goes to
          // the plain conversion, which decides the refusal. Example: 0xD83D 0xDE00 gives 0x10000
          // + (0x3D << 10) + 0x200 = 0x1F600.
          if (unit > 0xDBFF || i + 1 >= end || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
            return plainInto(colon, volumes, result, why);
          code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
          ++i;
        }
        out = putUtf8(out, code);
      }
    }
    if (folder && (out == result.data() || out[-1] != '/')) *out++ = '/';
  }
  result.resize(static_cast<size_t>(out - result.data()));
  if (why) *why = PathRefusal::None;
  return true;
}

std::optional<std::string> colonToPosix(std::u16string_view colon,
                                        const std::vector<Volume>& volumes, PathRefusal* why) {
  std::string result;
  if (!colonToPosixInto(colon, volumes, result, why)) return std::nullopt;
  return result;
}

std::optional<std::u16string> posixToColon(std::string_view posix,
                                           const std::vector<Volume>& volumes, PathRefusal* why) {
  // The UTF-16 result of the encoding check is discarded; only its success matters.
  if (posix.find('\0') != std::string_view::npos) return refuse(why, PathRefusal::NulCharacter);
  if (posix.empty() || posix[0] != '/') return refuse(why, PathRefusal::NotAbsolute);
  if (!utf8ToUtf16(posix)) return refuse(why, PathRefusal::BadEncoding);

  // Views into the path and the mount points: a listing converts the path
  // of every item it finds.
  std::vector<std::string_view> components;
  normaliseInto(posix, components);
  const std::string_view last = posix.substr(posix.rfind('/') + 1);
  // Taken from the raw text before normalisation: a path ending in "/", "/." or "/.." names a
  // folder and gets a closing ":".
  const bool folder = last.empty() || last == "." || last == "..";

  const Volume* volume = nullptr;
  size_t volumeDepth = 0;
  std::vector<std::string_view> mount;
  // Picks the deepest mount point whose normalised components prefix the path, skips volumes with
  // an empty name or a relative mount point, and among equal depths keeps the first listed.
  // Example: with Root at "/" and Disk at "/mnt/disk", "/mnt/disk/a/b" becomes "Disk:a:b", and
  // "/mnt/disk/.." becomes "Root:mnt:".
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
  // The volume root itself already ends in the ":" after the name, so nothing is added there.
  if (folder && components.size() > volumeDepth) colon += ':';
  auto result = utf8ToUtf16(colon);
  // The volume name was never checked as text, so this conversion can still refuse.
  if (!result) return refuse(why, PathRefusal::BadEncoding);
  if (why) *why = PathRefusal::None;
  return result;
}

// These overloads read the current configuration's volume list on each call.
std::optional<std::string> colonToPosix(std::u16string_view colon, PathRefusal* why) {
  return colonToPosix(colon, PlatformConfig::current().volumes, why);
}

bool colonToPosixInto(std::u16string_view colon, std::string& out, PathRefusal* why) {
  return colonToPosixInto(colon, PlatformConfig::current().volumes, out, why);
}

std::optional<std::u16string> posixToColon(std::string_view posix, PathRefusal* why) {
  return posixToColon(posix, PlatformConfig::current().volumes, why);
}

}  // namespace platform

/*
 * Parses an XML property list into a tree of PlistValue nodes and looks values up in it by key. A
 * private Reader walks the text with a single position. nextTag skips comments, processing
 * instructions and declarations to reach the next element. readValue recurses once per element
 * down to kMaxDepth, and readText gathers character data with entities and CDATA resolved.
 * parsePropertyList accepts only a plist element holding one dict and leaves the root empty on any
 * failure. readPropertyListFile reads the file in chunks, gives up past kMaxFileBytes, then parses
 * what it read.
 */
#include "platform/os/PropertyList.h"

#include "platform/os/Utf.h"

#include <fstream>

namespace platform {

// Out of line, where PlistValue is complete: its members hold PlistValue.
PlistValue::PlistValue() = default;
PlistValue::PlistValue(const PlistValue&) = default;
PlistValue::PlistValue(PlistValue&&) noexcept = default;
PlistValue& PlistValue::operator=(const PlistValue&) = default;
PlistValue& PlistValue::operator=(PlistValue&&) noexcept = default;
PlistValue::~PlistValue() = default;

namespace {

// Property lists are small; anything bigger is not one of ours.
constexpr size_t kMaxFileBytes = 1u << 20;
// The root dict is read at depth 0, so an array inside it is depth 1; a value at depth 65 fails.
constexpr int kMaxDepth = 64;

// One tag as readTag cuts it out: the name runs up to the first whitespace and any attributes are
// dropped. "</x/>" sets both closing and empty.
struct Tag {
  std::string name;
  bool closing = false;
  bool empty = false;  // <name/>
};

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  // Only the first reason is kept, so error() reports the innermost failure even when callers up
  // the recursion fail again. It always returns false, which lets it end expressions such as `name
  // == "array" || fail(...)`.
  bool fail(const std::string& why) {
    if (m_error.empty()) m_error = why;
    return false;
  }
  const std::string& error() const { return m_error; }

  // Skips text, declarations, comments and processing instructions up to the
  // next element tag, which it reads.
  bool nextTag(Tag& tag) {
    for (;;) {
      size_t lt = m_text.find('<', m_pos);
      if (lt == std::string_view::npos) return fail("unexpected end of text");
      m_pos = lt;
      if (starts("<!--")) {
        if (!skipPast("-->")) return fail("unterminated comment");
      } else if (starts("<?")) {
        if (!skipPast("?>")) return fail("unterminated processing instruction");
      } else if (starts("<!")) {
        if (!skipPast(">")) return fail("unterminated declaration");
      } else {
        return readTag(tag);
      }
    }
  }

  // The value that starts with `tag`.
  bool readValue(const Tag& tag, PlistValue& value, int depth) {
    if (depth > kMaxDepth) return fail("nested too deeply");
    // Cleared first, so entries or items from an earlier use of the same object never survive.
    value = PlistValue();
    const std::string& n = tag.name;
    if (n == "true" || n == "false") {
      value.kind = PlistValue::Boolean;
      // The element name is the value's text, so string() on a Boolean yields "true" or "false". A
      // non-empty boolean must be followed directly by its own end tag.
      value.text = n;
      if (tag.empty) return true;
      Tag end;
      if (!nextTag(end) || !end.closing || end.name != n) return fail("bad <" + n + ">");
      return true;
    }
    if (n == "string" || n == "integer" || n == "real" || n == "date" || n == "data") {
      value.kind = n == "string"    ? PlistValue::String
                   : n == "integer" ? PlistValue::Integer
                   : n == "real"    ? PlistValue::Real
                   : n == "date"    ? PlistValue::Date
                                    : PlistValue::Data;
      // Scalars keep their decoded text as written; no number or date conversion happens here.
      // `<integer/>` leaves the text empty.
      return tag.empty || readText(n, value.text);
    }
    if (n == "array") {
      value.kind = PlistValue::Array;
      if (tag.empty) return true;
      for (;;) {
        Tag inner;
        if (!nextTag(inner)) return false;
        // Any closing tag ends the loop, but only `</array>` succeeds.
        if (inner.closing) return inner.name == "array" || fail("mismatched </" + inner.name + ">");
        value.items.emplace_back();
        if (!readValue(inner, value.items.back(), depth + 1)) return false;
      }
    }
    if (n == "dict") {
      value.kind = PlistValue::Dict;
      if (tag.empty) return true;
      for (;;) {
        Tag key;
        if (!nextTag(key)) return false;
        // Entries are kept in document order, duplicates included.
        if (key.closing) return key.name == "dict" || fail("mismatched </" + key.name + ">");
        if (key.name != "key" || key.empty) return fail("expected <key>, found <" + key.name + ">");
        std::string name;
        if (!readText("key", name)) return false;
        Tag inner;
        if (!nextTag(inner)) return false;
        // `<key>a</key></dict>` fails here rather than closing the dict.
        if (inner.closing) return fail("key " + name + " has no value");
        value.entries.emplace_back(name, PlistValue());
        if (!readValue(inner, value.entries.back().second, depth + 1)) return false;
      }
    }
    return fail("unknown element <" + n + ">");
  }

 private:
  // m_pos never passes the end of the text, so substr does not throw. Near the end it yields a
  // shorter view, which compares unequal.
  bool starts(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }

  // On failure m_pos stays where it was.
  bool skipPast(std::string_view s) {
    size_t end = m_text.find(s, m_pos);
    if (end == std::string_view::npos) return false;
    m_pos = end + s.size();
    return true;
  }

  // Expects m_pos on a '<'. Example: "<key >" gives the name "key", "<dict/>" sets empty, and
  // "</>" fails as an empty tag.
  bool readTag(Tag& tag) {
    size_t gt = m_text.find('>', m_pos);
    if (gt == std::string_view::npos) return fail("unterminated tag");
    std::string_view inside = m_text.substr(m_pos + 1, gt - m_pos - 1);
    m_pos = gt + 1;
    tag = Tag();
    if (!inside.empty() && inside.front() == '/') {
      tag.closing = true;
      inside.remove_prefix(1);
    }
    if (!inside.empty() && inside.back() == '/') {
      tag.empty = true;
      inside.remove_suffix(1);
    }
    size_t end = 0;
    while (end < inside.size() && inside[end] != ' ' && inside[end] != '\t' &&
           inside[end] != '\r' && inside[end] != '\n')
      ++end;
    tag.name = std::string(inside.substr(0, end));
    if (tag.name.empty()) return fail("empty tag");
    return true;
  }

  // The character data up to the end tag of `name`, entities resolved.
  bool readText(const std::string& name, std::string& out) {
    // Text before each '<' is decoded first. Comments are dropped, CDATA is appended verbatim
    // without entity decoding, and any tag other than this element's own end tag fails, so no
    // markup may nest inside.
    out.clear();
    for (;;) {
      size_t lt = m_text.find('<', m_pos);
      if (lt == std::string_view::npos) return fail("unexpected end of text");
      if (!decode(m_text.substr(m_pos, lt - m_pos), out)) return false;
      m_pos = lt;
      if (starts("<!--")) {
        if (!skipPast("-->")) return fail("unterminated comment");
        continue;
      }
      if (starts("<![CDATA[")) {
        size_t end = m_text.find("]]>", m_pos);
        if (end == std::string_view::npos) return fail("unterminated CDATA section");
        // 9 is the length of "<![CDATA[" and 3 the length of "]]>".
        out.append(m_text.substr(m_pos + 9, end - m_pos - 9));
        m_pos = end + 3;
        continue;
      }
      Tag tag;
      if (!readTag(tag)) return false;
      if (!tag.closing || tag.name != name)
        return fail("unexpected <" + tag.name + "> in <" + name + ">");
      return true;
    }
  }

  // Resolves the five named entities and numeric character references; any other entity fails.
  bool decode(std::string_view raw, std::string& out) {
    size_t i = 0;
    while (i < raw.size()) {
      char c = raw[i];
      if (c != '&') {
        out += c;
        ++i;
        continue;
      }
      size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos) return fail("unterminated entity");
      std::string_view name = raw.substr(i + 1, semi - i - 1);
      if (name == "lt") {
        out += '<';
      } else if (name == "gt") {
        out += '>';
      } else if (name == "amp") {
        out += '&';
      } else if (name == "quot") {
        out += '"';
      } else if (name == "apos") {
        out += '\'';
      } else if (name.size() > 1 && name[0] == '#') {
        // Example: "&#x41;" takes the hex branch with digits "41", so cp = 4*16 + 1 = 65.
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        // With at most 8 digits, cp stays inside uint32_t: 8 hex digits reach at most 0xFFFFFFFF
        // and 8 decimal digits 99999999. The range is checked only afterwards.
        if (digits.empty() || digits.size() > 8) return fail("bad character reference");
        uint32_t cp = 0;
        for (char d : digits) {
          int v = -1;
          if (d >= '0' && d <= '9')
            v = d - '0';
          else if (hex && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
          else if (hex && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
          if (v < 0) return fail("bad character reference");
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        }
        // Rejects NUL, values beyond Unicode and surrogate code points.
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
          return fail("bad character reference");
        appendUtf8(out, cp);
      } else {
        return fail("unknown entity &" + std::string(name) + ";");
      }
      i = semi + 1;
    }
    return true;
  }

  std::string_view m_text;
  size_t m_pos = 0;
  std::string m_error;
};

}  // namespace

// Linear search that returns the first entry with the key, so an earlier duplicate hides later
// ones.
const PlistValue* PlistValue::find(std::string_view key) const {
  for (const auto& entry : entries)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

std::string PlistValue::string(std::string_view key) const {
  const PlistValue* v = find(key);
  // Any scalar kind gives its text. A missing key and an empty string both give an empty result.
  if (v == nullptr || v->kind == Array || v->kind == Dict) return {};
  return v->text;
}

// A single string becomes a one-element list. Non-string items in an array are skipped, and other
// kinds give an empty list.
std::vector<std::string> PlistValue::strings(std::string_view key) const {
  std::vector<std::string> out;
  const PlistValue* v = find(key);
  if (v == nullptr) return out;
  if (v->kind == String) {
    out.push_back(v->text);
  } else if (v->kind == Array) {
    for (const auto& item : v->items)
      if (item.kind == String) out.push_back(item.text);
  }
  return out;
}

bool parsePropertyList(std::string_view text, PlistValue& root, std::string* error) {
  Reader reader(text);
  root = PlistValue();
  Tag tag;
  bool ok = reader.nextTag(tag);
  // The plist start tag must have content, so `<plist/>` fails.
  if (ok && (tag.name != "plist" || tag.closing || tag.empty))
    ok = reader.fail("the root element is not <plist>");
  if (ok) ok = reader.nextTag(tag);
  // `<dict/>` passes here, and readValue turns it into an empty Dict.
  if (ok && (tag.name != "dict" || tag.closing))
    ok = reader.fail("the property list holds no <dict>");
  if (ok) ok = reader.readValue(tag, root, 0);
  if (ok) {
    Tag end;
    // Only the tag after the dict is checked, and it must be `</plist>`. Anything after that tag
    // is never looked at.
    ok = reader.nextTag(end);
    if (ok && (!end.closing || end.name != "plist")) ok = reader.fail("more than one root value");
  }
  if (!ok) {
    // Reset on failure, so a caller never sees a partly built tree.
    root = PlistValue();
    if (error) *error = reader.error();
  }
  return ok;
}

bool readPropertyListFile(const std::string& path, PlistValue& root, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  // Read as far as it goes, never more than the cap: a buffer of the cap's
  // size, zeroed for every file, cost more than the parse.
  std::string text;
  char chunk[16384];
  // The last, partial read sets failbit but still reports its bytes through gcount, so they are
  // appended. The loop ends once a read yields nothing.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    // The size is checked after each append, so a file of exactly kMaxFileBytes is accepted, and
    // at most one chunk beyond the cap is ever held.
    if (text.size() > kMaxFileBytes) {
      if (error) *error = path + " is too large for a property list";
      return false;
    }
  }
  return parsePropertyList(text, root, error);
}

}  // namespace platform

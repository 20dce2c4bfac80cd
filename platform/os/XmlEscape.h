#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// The one spelling of XML's entity references for its markup characters,
// for every writer of XML text in the program, whatever its encoding.
namespace platform {

// Sets of the markup characters a writer escapes.
enum XmlMarkup : unsigned {
  kXmlAmp = 1u << 0,   // &
  kXmlLt = 1u << 1,    // <
  kXmlGt = 1u << 2,    // >
  kXmlQuot = 1u << 3,  // "
  kXmlApos = 1u << 4,  // '
};
// Element text; an attribute value in double quotes; all five.
inline constexpr unsigned kXmlText = kXmlAmp | kXmlLt | kXmlGt;
inline constexpr unsigned kXmlAttribute = kXmlText | kXmlQuot;
inline constexpr unsigned kXmlMarkup = kXmlAttribute | kXmlApos;

namespace xmlentity {

template <class Char>
struct Spelling;
template <>
struct Spelling<char> {
  static constexpr const char* kText[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
};
template <>
struct Spelling<char16_t> {
  static constexpr const char16_t* kText[] = {u"&amp;", u"&lt;", u"&gt;", u"&quot;", u"&apos;"};
};

// The place of a markup character in the sets and spellings, -1 for others.
constexpr int indexOf(char32_t c) {
  switch (c) {
    case U'&':
      return 0;
    case U'<':
      return 1;
    case U'>':
      return 2;
    case U'"':
      return 3;
    case U'\'':
      return 4;
    default:
      return -1;
  }
}

}  // namespace xmlentity

// The entity reference of c (NUL-terminated) when c is one of the markup
// characters in `which`; null for any other character.
template <class Char>
constexpr const Char* xmlEntity(Char c, unsigned which = kXmlMarkup) {
  using Unsigned = std::make_unsigned_t<Char>;
  const int at = xmlentity::indexOf(static_cast<char32_t>(static_cast<Unsigned>(c)));
  return at >= 0 && (which & (1u << at)) ? xmlentity::Spelling<Char>::kText[at] : nullptr;
}

namespace xmlentity {

template <class Char>
void appendEscaped(std::basic_string<Char>& out, std::basic_string_view<Char> text,
                   unsigned which) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (const Char* entity = xmlEntity(text[i], which)) {
      out.append(text.data() + run, i - run);
      out += entity;
      run = i + 1;
    }
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace xmlentity

// Appends text with the markup characters in `which` as their entity
// references; every other byte or unit as it is.
inline void appendXmlEscaped(std::string& out, std::string_view text, unsigned which = kXmlMarkup) {
  xmlentity::appendEscaped(out, text, which);
}
inline void appendXmlEscaped(std::u16string& out, std::u16string_view text,
                             unsigned which = kXmlMarkup) {
  xmlentity::appendEscaped(out, text, which);
}

// Text with each of the five entity references read back as its
// character, once and left to right: "&amp;lt;" gives the text "&lt;". Any
// other "&" stays as it is.
template <class Char>
std::basic_string<Char> decodeXmlEntities(std::basic_string_view<Char> text) {
  std::basic_string<Char> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool decoded = false;
    if (text[i] == Char('&')) {
      // In the order of the spellings.
      constexpr char kCharacters[] = "&<>\"'";
      for (int at = 0; at < 5 && !decoded; ++at) {
        const std::basic_string_view<Char> entity = xmlentity::Spelling<Char>::kText[at];
        if (text.substr(i, entity.size()) != entity) continue;
        out += static_cast<Char>(kCharacters[at]);
        i += entity.size();
        decoded = true;
      }
    }
    if (!decoded) out += text[i++];
  }
  return out;
}
inline std::string decodeXmlEntities(const std::string& text) {
  return decodeXmlEntities<char>(std::string_view(text));
}
inline std::u16string decodeXmlEntities(const std::u16string& text) {
  return decodeXmlEntities<char16_t>(std::u16string_view(text));
}

}  // namespace platform

/*
 * Small text helpers for call arguments: lower-casing of ASCII letters only, equality that ignores
 * that case, a suffix test, and a path escaped as XML text content through the shared escaper.
 */
#include "platform/tamb/CallText.h"

#include "platform/os/XmlEscape.h"

namespace tamb::text {

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool equalNoCase(const std::string& a, const std::string& b) {
  // Comparing sizes first means two texts of different lengths are told apart without making
  // lowered copies.
  return a.size() == b.size() && lower(a) == lower(b);
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string pathArgument(const std::string& path) {
  std::string out;
  platform::appendXmlEscaped(out, path, platform::kXmlText);
  return out;
}

}  // namespace tamb::text

#pragma once

#include <string>

// Texts as the calls between the program and its movie carry and compare
// them, for both sides: a name a call gives means an extension ignoring the
// case of ASCII letters, and a path travels with its markup characters
// escaped.
namespace tamb::text {

// ASCII letters in lower case; other bytes as they are.
std::string lower(std::string text);
bool equalNoCase(const std::string& a, const std::string& b);
bool endsWith(const std::string& text, const std::string& tail);
// A path as the program's calls take it: with XML entities, which the
// program decodes.
std::string pathArgument(const std::string& path);

}  // namespace tamb::text

#pragma once

#include <string>

#include "foundation/CZorbVersionNumber.h"

// Texts as the command-line movie reads and writes them: the helpers its
// parts share.
namespace clitext {

// ASCII letters in lower case; other bytes as they are.
std::string lower(std::string text);
bool equalNoCase(const std::string& a, const std::string& b);
bool endsWith(const std::string& text, const std::string& tail);
// A path as the program's calls take it: with XML entities, which the
// program decodes.
std::string pathArgument(const std::string& path);
// A name as the program's messages show it: a long one cut in the middle,
// as the program cuts the names it puts in its own messages.
std::string shown(const std::string& name);
CZorbVersionNumber versionOf(const std::string& text);
// A text for an XML attribute or element, escaped.
std::string xmlAttribute(const std::string& text);

}  // namespace clitext

#pragma once

#include <string>

#include "foundation/CZorbVersionNumber.h"

// Texts as the command-line movie reads and writes them: the helpers its
// parts share (those the program shares too are tamb::text's).
namespace clitext {

// A name as the program's messages show it: a long one cut in the middle,
// as the program cuts the names it puts in its own messages.
std::string shown(const std::string& name);
CZorbVersionNumber versionOf(const std::string& text);
// A text for an XML attribute or element, escaped.
std::string xmlAttribute(const std::string& text);

}  // namespace clitext

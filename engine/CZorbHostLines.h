#pragma once

#include <span>

#include "foundation/CString.h"

class CZorbProduct;

// The host lines the engine knows, a row each: the prefix of their
// messaging specifiers ("loomwright-10.0") and the class of every version,
// oldest first. Start-up, the makers by specifier and by display name and
// the test for a built-in line all read it, so a new line or version is a
// row here.
struct CZorbHostLines {
  // When start-up makes a version as a built-in line.
  enum class Made {
    kByName,      // never: only the maker by display name makes it
    kWithMarker,  // on a machine with the version 9 marker, without a folder
    kAlways,      // always, with the folder of its master entry if any
  };
  struct Version {
    // The version in the specifier ("10.0"); null for kByName.
    const char16_t* version;
    Made made;
    CZorbProduct* (*make)(const CString& folder);
  };
  struct Line {
    // Null for the hosts that belong to no line and have no specifier.
    const char16_t* prefix;
    std::span<const Version> versions;
  };

  static std::span<const Line> Lines();
  // Whether a specifier begins with the prefix of a line, in any case.
  static bool IsBuiltInLine(const CString& specifier);
  // "<prefix>-<version>".
  static CString Specifier(const Line& line, const Version& version);
};

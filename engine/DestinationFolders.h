#pragma once

// What stands at the destinations of an install's check, before anything
// is made: the folders a destination's look found missing or present are
// kept, so a file bound for a missing folder needs no look of its own (the
// look at a missing item also looks at every missing folder above it).
// Forget() whenever something may have made folders since.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/CString.h"
#include "transaction/StepFiles.h"

class DestinationFolders {
 public:
  stepfiles::Kind KindOf(const CString& destination);
  void Forget() { m_present.clear(); }
  // The destination's folder was found missing (by an earlier KindOf).
  bool FolderMissing(const CString& destination) const;

 private:
  // Whether something stands at the folder (one look).
  static bool Present(std::u16string_view folder);
  // The nearest folder above it that was looked at was found missing: so
  // is it.
  bool MissingAbove(std::u16string_view folder) const;

  // By the folder's path as given: true for a folder found, false for one
  // found missing.
  struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const {
      return std::hash<std::u16string_view>{}(text);
    }
  };
  std::unordered_map<std::u16string, bool, ViewHash, std::equal_to<>> m_present;
};

/*
 * Implements the declared UTF-16 primitives with plain loops over char16_t units and calls no C
 * library wide function. Each comparison and each substring search is one template that takes a
 * folding function: identity for the exact forms, and towlowerInline or towlower for the
 * case-blind ones. The comparisons treat a null pointer as the empty text through a shared
 * one-unit zero array, while the searches return null for it. towlower and towupper are
 * hand-written range tables that mirror each other; the tests check every listed pair in both
 * directions.
 */
#include "platform/widechar/WideChar.h"

#include <climits>

namespace platform {

size_t wcslen(const char16_t* s) {
  // Null counts as length 0 and is never dereferenced.
  if (!s) return 0;
  const char16_t* p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

char16_t* wcscpy(char16_t* dst, const char16_t* src) {
  char16_t* d = dst;
  // A null source writes only a terminator. dst needs room for the source's units plus one.
  if (src)
    while ((*d = *src++) != 0) ++d;
  else
    *d = 0;
  return dst;
}

char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n) {
  size_t i = 0;
  if (src)
    for (; i < n && src[i]; ++i) dst[i] = src[i];
  // Pads the rest of n with zero units: src "ab" with n 5 writes a, b, 0, 0, 0. When src has n or
  // more units, no terminator is written.
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

namespace {

const char16_t kEmpty[1] = {0};

inline const char16_t* orEmpty(const char16_t* s) {
  return s ? s : kEmpty;
}

template <class Fold>
int compareUnits(const char16_t* a, const char16_t* b, size_t n, Fold fold) {
  // Null sides become kEmpty, so a null text and an empty text compare equal.
  a = orEmpty(a);
  b = orEmpty(b);
  for (size_t i = 0; i < n; ++i) {
    // Paths compared share long prefixes: equal units need no folding.
    if (a[i] == b[i]) {
      // Both texts ended at the same place, so they are equal. Unequal units go on to folding:
      // under towlowerInline, "A" against "a" continues, while "B" against "a" returns 'b' - 'a' =
      // 1.
      if (a[i] == 0) return 0;
      continue;
    }
    const int ca = fold(a[i]);
    const int cb = fold(b[i]);
    if (ca != cb) return ca - cb;
    // Both units folded to 0, which means both texts have ended.
    if (ca == 0) return 0;
  }
  // n units passed without a difference; with n = SIZE_MAX only a terminator returns first.
  return 0;
}

inline char16_t same(char16_t c) {
  return c;
}

}  // namespace

int wcscmp(const char16_t* a, const char16_t* b) {
  return compareUnits(a, b, SIZE_MAX, same);
}

int wcsncmp(const char16_t* a, const char16_t* b, size_t n) {
  return compareUnits(a, b, n, same);
}

int wcsicmp(const char16_t* a, const char16_t* b) {
  // The inline fold handles ASCII units without calling towlower.
  return compareUnits(a, b, SIZE_MAX, towlowerInline);
}

int wcsnicmp(const char16_t* a, const char16_t* b, size_t n) {
  return compareUnits(a, b, n, towlowerInline);
}

const char16_t* wcschr(const char16_t* s, char16_t ch) {
  if (!s) return nullptr;
  for (;; ++s) {
    // The match test comes before the end test, so searching for 0 returns the terminator's
    // address.
    if (*s == ch) return s;
    if (*s == 0) return nullptr;
  }
}

const char16_t* wcsrchr(const char16_t* s, char16_t ch) {
  if (!s) return nullptr;
  const char16_t* found = nullptr;
  for (;; ++s) {
    // Keeps the latest match. found is returned only at the terminator, and with ch 0 the
    // terminator is that match.
    if (*s == ch) found = s;
    if (*s == 0) return found;
  }
}

namespace {

template <class Fold>
const char16_t* search(const char16_t* haystack, const char16_t* needle, Fold fold) {
  if (!haystack || !needle) return nullptr;
  if (*needle == 0) return haystack;
  const char16_t first = fold(*needle);
  for (; *haystack; ++haystack) {
    if (fold(*haystack) != first) continue;
    size_t i = 1;
    while (needle[i] && fold(haystack[i]) == fold(needle[i])) ++i;
    if (needle[i] == 0) return haystack;
  }
  return nullptr;
}

}  // namespace

const char16_t* wcsstr(const char16_t* haystack, const char16_t* needle) {
  return search(haystack, needle, same);
}

const char16_t* wcsistr(const char16_t* haystack, const char16_t* needle) {
  return search(haystack, needle, towlower);
}

char16_t towlower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 0x20) : c;
  // Latin-1 capitals lie 0x20 below their small forms; 0xD7 is skipped and stays.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 0x20);
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return u'i';
    // The one capital in this block whose small form, 0xFF, lies in Latin-1.
    if (c == 0x178) return 0xFF;
    // In these runs capitals are even and small forms odd: 0x100 becomes 0x101.
    if ((c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c % 2 == 0)
      return char16_t(c + 1);
    // In these runs capitals are odd: 0x139 becomes 0x13A.
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1)
      return char16_t(c + 1);
    return c;
  }
  if (c >= 0x386 && c <= 0x3AB) {
    // From 0x391 on, capitals map +0x20, so 0x391 becomes 0x3B1; 0x3A2 is skipped and stays.
    if (c >= 0x391 && c != 0x3A2) return char16_t(c + 0x20);
    switch (c) {
      case 0x386:
        return 0x3AC;
      case 0x388:
      case 0x389:
      case 0x38A:
        // 0x388 + 37 = 0x3AD.
        return char16_t(c + 37);
      case 0x38C:
        return 0x3CC;
      case 0x38E:
      case 0x38F:
        return char16_t(c + 63);
      default:
        return c;
    }
  }
  // This row lies 0x50 below its small forms: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 0x50);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 0x20);
  if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 0x20);
  return c;
}

char16_t towupper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return 0x39C;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return u'I';
    // 0x131 and 0x17F map out to ASCII capitals, but towlower never maps 'I' or 'S' back to them.
    if (c == 0x17F) return u'S';
    if ((c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c % 2 == 1)
      return char16_t(c - 1);
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 0)
      return char16_t(c - 1);
    return c;
  }
  if (c >= 0x3AC && c <= 0x3CE) {
    // 0x3C2 shares the capital 0x3A3 with 0x3C3.
    if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? char16_t(0x3A3) : char16_t(c - 0x20);
    switch (c) {
      case 0x3AC:
        return 0x386;
      case 0x3AD:
      case 0x3AE:
      case 0x3AF:
        return char16_t(c - 37);
      case 0x3CC:
        return 0x38C;
      case 0x3CD:
      case 0x3CE:
        return char16_t(c - 63);
      default:
        return c;
    }
  }
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 0x20);
  return c;
}

bool iswspace(char16_t c) {
  // Tab through carriage return are units 9 to 13.
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

int32_t wtoi(const char16_t* s) {
  if (!s) return 0;
  while (iswspace(*s)) ++s;
  bool negative = false;
  // Only one sign is consumed. In "+-5" the '-' is then no digit, so the result is 0.
  if (*s == u'-' || *s == u'+') negative = (*s++ == u'-');
  // Accumulate towards the limit on the side of the sign, then clamp.
  const int64_t limit = negative ? -int64_t(INT32_MIN) : int64_t(INT32_MAX);
  int64_t value = 0;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    value = value * 10 + (*s - u'0');
    // Clamping at each step keeps value small however many digits follow. "-2147483649" clamps to
    // 2147483648, and its negation is INT32_MIN.
    if (value > limit) value = limit;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace platform

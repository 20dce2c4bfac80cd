/*
 * Growable, always NUL-terminated byte string whose buffer comes from mallocThis and is returned
 * with freeThis. Every write goes through store, which keeps the capacity above the length so a
 * terminator always fits, and moves to a larger buffer rounded to the next multiple of 128 when it
 * does not. assign writes from offset 0 and append at the current length, and the constructors and
 * operators all reach one of these two. The UTF-16 constructor encodes to UTF-8, and
 * convertToUtf16 decodes back, putting U+FFFD in place of bad input.
 */
#include "messaging/VtString.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/os/Utf.h"

namespace Velt {

namespace {

// Buffers grow in steps of this size; the default constructor starts with exactly one step.
constexpr int32_t kGrowthStep = 128;
// Cap on the units scanned for a terminator when a UTF-16 count is negative, so unterminated input
// stops after 65,536 units.
constexpr int32_t kMaxUtf16Scan = 65536;

// The smallest multiple of 128 above n.
int32_t grownCapacity(int64_t n) {
  // Rejects negative sizes and any whose rounded result would pass INT32_MAX, so the narrowing
  // cast below cannot overflow.
  if (n < 0 || n > INT32_MAX - kGrowthStep) throw std::bad_alloc();
  // Adding a whole step before masking leaves room for the terminator: n = 0 gives 128, 127 gives
  // 128 and 128 gives 256.
  return static_cast<int32_t>((n + kGrowthStep) & ~int64_t(kGrowthStep - 1));
}

int32_t checkedLength(std::size_t n) {
  // Throws instead of wrapping when a strlen result is too large to narrow to int32_t.
  if (n > static_cast<std::size_t>(INT32_MAX - kGrowthStep)) throw std::bad_alloc();
  return static_cast<int32_t>(n);
}

bool isHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Reads one code point at s[i] of n units, advancing i. A high surrogate
// followed by a low one forms a pair; any other unit stands for itself.
uint32_t nextCodePoint(const char16_t* s, int32_t n, int32_t& i) {
  char16_t u = s[i++];
  if (isHighSurrogate(u) && i < n && isLowSurrogate(s[i])) {
    char16_t low = s[i++];
    // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(low) - 0xDC00);
  }
  return u;
}

}  // namespace

VtString::VtString() {
  mBuffer = mallocThis<char>(kGrowthStep);
  mCapacity = kGrowthStep;
  mBuffer[0] = 0;
}

VtString::VtString(char c) : VtString() {
  mBuffer[0] = c;
  mBuffer[1] = 0;
  mLength = 1;
}

VtString::VtString(const char* s, int32_t n) {
  assign(s, n);
}

VtString::VtString(const char16_t* s, int32_t n) {
  if (!s || n == 0) {
    assign(nullptr, 0);
    return;
  }
  if (n < 0) {
    n = 0;
    while (n < kMaxUtf16Scan && s[n] != 0) ++n;
  }
  // The first pass sums the UTF-8 bytes so that one allocation fits; both passes split pairs the
  // same way, so the second writes exactly that many bytes.
  int64_t bytes = 0;
  for (int32_t i = 0; i < n;) bytes += platform::utf8::encodedLength(nextCodePoint(s, n, i));
  mCapacity = grownCapacity(bytes);
  mBuffer = mallocThis<char>(mCapacity);
  char* out = mBuffer;
  for (int32_t i = 0; i < n;) out = platform::putUtf8(out, nextCodePoint(s, n, i));
  *out = 0;
  // The length is how far the writer moved, which equals the counted bytes.
  mLength = static_cast<int32_t>(out - mBuffer);
}

VtString::VtString(const VtString& other) : VtHeap(other) {
  assign(other.mBuffer, other.mLength);
}

VtString::~VtString() {
  freeThis(mBuffer);
}

VtString& VtString::operator=(const char* s) {
  assign(s, -1);
  return *this;
}

VtString& VtString::operator=(const VtString& other) {
  if (this != &other) assign(other.mBuffer, other.mLength);
  return *this;
}

// Writes n bytes at offset and makes offset + n the length, dropping anything past it. Example:
// length 100, capacity 128, appending 30 gives 130, and 128 < 131 grows the buffer to 256.
void VtString::store(int32_t offset, const char* s, int32_t n) {
  int64_t newLength = int64_t(offset) + n;
  if (mCapacity < newLength + 1) {
    int32_t newCapacity = grownCapacity(newLength);
    char* grown = mallocThis<char>(newCapacity);
    if (offset > 0) std::memcpy(grown, mBuffer, offset);
    // s may point into the old buffer, so both copies finish before that buffer is freed.
    if (n > 0) std::memcpy(grown + offset, s, n);
    freeThis(mBuffer);
    mBuffer = grown;
    mCapacity = newCapacity;
  } else if (n > 0) {
    // memmove, because s may overlap the buffer, as when a string appends itself.
    std::memmove(mBuffer + offset, s, n);
  }
  mLength = static_cast<int32_t>(newLength);
  mBuffer[mLength] = 0;
}

void VtString::assign(const char* s, int32_t n) {
  // A null source yields the empty string; a negative n means NUL-terminated.
  if (!s)
    n = 0;
  else if (n < 0)
    n = checkedLength(std::strlen(s));
  store(0, s, n);
}

void VtString::append(const char* s, int32_t n) {
  if (!s) return;
  if (n < 0) n = checkedLength(std::strlen(s));
  // Null or empty input leaves the string and its buffer untouched.
  if (n == 0) return;
  store(mLength, s, n);
}

void VtString::append(int32_t value) {
  char digits[16];
  // Printed as unsigned 32-bit, so operator<<(uint32_t), which casts to int32_t, still prints
  // 4000000000 unchanged; ten digits fit in 16 bytes.
  int len = std::snprintf(digits, sizeof digits, "%u",
                          static_cast<unsigned>(static_cast<uint32_t>(value)));
  append(digits, len);
}

VtString& VtString::operator+=(char c) {
  append(&c, 1);
  return *this;
}

VtString& VtString::operator+=(const char* s) {
  append(s, -1);
  return *this;
}

VtString& VtString::operator+=(const VtString& other) {
  append(other.mBuffer, other.mLength);
  return *this;
}

void VtString::shrink(int32_t n) {
  // Only ever shortens; an out-of-range n is ignored and the capacity is kept.
  if (n >= 0 && n < mLength) {
    mLength = n;
    mBuffer[n] = 0;
  }
}

int VtString::compare(const char* s) const {
  // A null argument compares as the empty string; strcmp stops at the first NUL on either side.
  return std::strcmp(mBuffer, s ? s : "");
}

VtString VtString::uppercase() const {
  VtString copy(*this);
  for (int32_t i = 0; i < copy.mLength; ++i) {
    char c = copy.mBuffer[i];
    // ASCII letters only; the bytes of multibyte UTF-8 sequences lie outside a–z and are left as
    // they are.
    if (c >= 'a' && c <= 'z') copy.mBuffer[i] = static_cast<char>(c - 'a' + 'A');
  }
  return copy;
}

VtString VtString::lowercase() const {
  VtString copy(*this);
  for (int32_t i = 0; i < copy.mLength; ++i) {
    char c = copy.mBuffer[i];
    if (c >= 'A' && c <= 'Z') copy.mBuffer[i] = static_cast<char>(c - 'A' + 'a');
  }
  return copy;
}

int32_t VtString::convertToUtf16(char16_t* out, uint32_t size) const {
  if (!out) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(mBuffer);
  const unsigned char* const end = p + mLength;
  int32_t written = 0;
  uint32_t remaining = size;
  while (remaining > 0 && p < end && *p != 0) {
    // The classic forms of up to six bytes decode to their value, overlong
    // or not; a lead byte without the trail bytes it needs stands alone as
    // U+FFFD, so a stray byte never swallows the text after it.
    const platform::utf8::Sequence one = platform::utf8::readSequence(p, end);
    uint32_t value = one.value;
    if (one.fault == platform::utf8::Fault::kBadLead ||
        one.fault == platform::utf8::Fault::kBadTrail ||
        one.fault == platform::utf8::Fault::kTruncated) {
      value = 0xFFFD;
      ++p;
    } else {
      p += one.length;
    }
    // A sequence decoding to zero ends the text, just like a NUL byte.
    if (value == 0) break;
    // Values past kMaxCodePoint, which the longer classic forms can yield, become a single U+FFFD;
    // other values may take two units as a surrogate pair.
    if (value <= platform::utf8::kMaxCodePoint)
      platform::putUtf16(value, [&](char16_t unit) { out[written++] = unit; });
    else
      out[written++] = 0xFFFD;
    --remaining;
  }
  // The terminator is written only when size was not used up, and it is counted in the result.
  if (remaining > 0) out[written++] = 0;
  return written;
}

VtString& VtString::operator<<(const char* s) {
  append(s, -1);
  return *this;
}

VtString& VtString::operator<<(char c) {
  append(&c, 1);
  return *this;
}

VtString& VtString::operator<<(const VtString& other) {
  append(other.mBuffer, other.mLength);
  return *this;
}

VtString& VtString::operator<<(int32_t value) {
  append(value);
  return *this;
}

VtString& VtString::operator<<(uint32_t value) {
  append(static_cast<int32_t>(value));
  return *this;
}

VtString& VtString::operator<<(double value) {
  // The largest double prints as 309 digits and a sign.
  char digits[400];
  int len = std::snprintf(digits, sizeof digits, "%.0f", value);
  // Nothing is appended if snprintf fails or would truncate; %.0f rounds to a whole number.
  if (len > 0 && len < static_cast<int>(sizeof digits)) append(digits, len);
  return *this;
}

}  // namespace Velt

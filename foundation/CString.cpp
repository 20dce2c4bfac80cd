/*
 * A growable UTF-16 text kept as a buffer, a capacity in units and a length, with a zero unit
 * after the text. Empty strings share one static unit, and any write first swaps in a private
 * buffer. Growth goes through AllocateAndSplit, which replaces a shared or too small buffer with
 * one twice the requested length and can keep the text with a gap opened for an insert. Methods
 * whose source may point into the string itself copy it out first or build the result in a fresh
 * buffer. Lengths reaching UINT32_MAX / 2 throw std::length_error, so a doubled capacity always
 * fits in 32 bits.
 */
#include "foundation/CString.h"

#include "platform/widechar/WideChar.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// SetText copies from this when a piece is null, so std::u16string never gets a null pointer.
const char16_t kEmptyText[1] = {0};

// Every empty string points here until it gets text, so that making and
// copying empty strings allocates nothing. It is never written: each writer
// first gets a buffer of its own.
char16_t gSharedEmpty[1] = {0};

inline bool isShared(const char16_t* p) {
  return p == gSharedEmpty;
}

// The shared empty unit is never freed, whoever releases it.
inline void release(char16_t* p) {
  if (!isShared(p)) delete[] p;
}

uint32_t lengthOf(const char16_t* p) {
  const size_t n = platform::wcslen(p);
  // The cap keeps doubled() in range: the largest length accepted, 2,147,483,646, doubles to
  // 4,294,967,292.
  if (n >= UINT32_MAX / 2) throw std::length_error("CString: text too long");
  return static_cast<uint32_t>(n);
}

// Twice the request, at least one unit; refuses what a 32-bit capacity
// cannot hold instead of wrapping around.
uint32_t doubled(uint64_t n) {
  // Example: n 5 gives 10 units, and n 0 gives 1 unit for the terminator alone.
  const uint64_t size = n == 0 ? 1 : 2 * n;
  if (size > UINT32_MAX) throw std::length_error("CString: text too long");
  return static_cast<uint32_t>(size);
}

void copyUnits(char16_t* to, const char16_t* from, size_t n) {
  // memmove allows overlapping ranges for in-place shifts such as Delete and TrimLeft; a zero
  // count never touches the pointers.
  if (n) std::memmove(to, from, n * sizeof(char16_t));
}

std::u16string fromUnits16(const uint16_t* p, uint32_t n) {
  std::u16string text;
  if (!p) return text;
  // A count of 0 means the units run to the first zero; for example, "ab" with count 0 gives 2
  // units.
  if (n == 0)
    while (p[n]) ++n;
  text.reserve(n);
  for (uint32_t i = 0; i < n; ++i) text.push_back(static_cast<char16_t>(p[i]));
  return text;
}

}  // namespace

// --- construction -----------------------------------------------------------

CString::CString() {
  initBuff();
}

// Copies are the commonest way texts are made: sized and filled at once.
CString::CString(const CString& other) {
  // Copying an empty string allocates nothing; otherwise the copy gets twice the length, so 3
  // units get a 6-unit buffer.
  if (other.m_length == 0) {
    initBuff();
    return;
  }
  const uint32_t size = doubled(other.m_length);
  m_buffer = new char16_t[size];
  m_capacity = size;
  m_length = other.m_length;
  copyUnits(m_buffer, other.m_buffer, m_length);
  m_buffer[m_length] = 0;
}

CString::CString(CString&& other) noexcept
    : m_buffer(other.m_buffer), m_capacity(other.m_capacity), m_length(other.m_length) {
  // The source is left empty on the shared unit, so its destructor frees nothing.
  other.m_buffer = gSharedEmpty;
  other.m_capacity = 1;
  other.m_length = 0;
}

CString::CString(const char16_t* p, uint32_t n) {
  initBuff();
  // A count of 0 with a non-null p measures p up to its terminator.
  Assign(p, n, nullptr, 0);
}

CString::CString(const uint16_t* p, uint32_t n) {
  initBuff();
  const std::u16string text = fromUnits16(p, n);
  SetText(text.data(), static_cast<uint32_t>(text.size()), nullptr, 0);
}

CString::CString(const char16_t* first, uint32_t firstCount, const char16_t* second,
                 uint32_t secondCount) {
  initBuff();
  Assign(first, firstCount, second, secondCount);
}

CString::CString(char16_t ch, uint32_t n) {
  initBuff();
  if (n == 0) return;
  // Without the keep option this gives a private buffer of 2n units with nothing kept, which the
  // fill then writes.
  AllocateAndSplit(n, 0, 0, 0);
  std::fill(m_buffer, m_buffer + n, ch);
  m_buffer[n] = 0;
  m_length = n;
}

CString::~CString() {
  release(m_buffer);
}

CString& CString::operator=(const CString& other) {
  // Matching buffers mean the text is already this one, so nothing is copied.
  if (this != &other && other.m_buffer != m_buffer)
    SetText(other.m_buffer, other.m_length, nullptr, 0);
  return *this;
}

CString& CString::operator=(CString&& other) noexcept {
  if (this == &other) return *this;
  char16_t* old = m_buffer;
  m_buffer = other.m_buffer;
  m_capacity = other.m_capacity;
  m_length = other.m_length;
  other.m_buffer = gSharedEmpty;
  other.m_capacity = 1;
  other.m_length = 0;
  // The old buffer goes only after this string holds the other's, and release leaves the shared
  // unit alone.
  release(old);
  return *this;
}

CString& CString::operator=(const char16_t* p) {
  // Assigning a pointer to the start of this buffer leaves the text as it is; null assigns empty
  // text.
  if (!(p && p == m_buffer)) Assign(p, 0, nullptr, 0);
  return *this;
}

CString& CString::operator=(const uint16_t* p) {
  const std::u16string text = fromUnits16(p, 0);
  SetText(text.data(), static_cast<uint32_t>(text.size()), nullptr, 0);
  return *this;
}

void CString::Assign(const char16_t* first, uint32_t firstCount, const char16_t* second,
                     uint32_t secondCount) {
  // A count of 0 with a non-null piece means that piece is measured; a null piece always counts 0.
  if (!first)
    firstCount = 0;
  else if (firstCount == 0)
    firstCount = lengthOf(first);
  if (!second)
    secondCount = 0;
  else if (secondCount == 0)
    secondCount = lengthOf(second);
  SetText(first, firstCount, second, secondCount);
}

void CString::AssignExact(const char16_t* p, uint32_t n) {
  if (!p)
    n = 0;
  else if (n == 0)
    n = lengthOf(p);
  // Text that fits strictly below the current private capacity is copied in place; otherwise the
  // new buffer is exactly n + 1 units, not doubled, so 10 units in a capacity of 8 get 11.
  if (n == 0 || (m_buffer && !isShared(m_buffer) && n < m_capacity)) {
    SetText(p, n, nullptr, 0);
    return;
  }
  if (n >= UINT32_MAX / 2) throw std::length_error("CString: text too long");
  // p may lie in the old buffer: it goes only once the text is copied.
  char16_t* fresh = new char16_t[n + 1];
  copyUnits(fresh, p, n);
  fresh[n] = 0;
  release(m_buffer);
  m_buffer = fresh;
  m_capacity = n + 1;
  m_length = n;
}

void CString::SetText(const char16_t* first, uint32_t firstCount, const char16_t* second,
                      uint32_t secondCount) {
  const uint64_t total = uint64_t(firstCount) + secondCount;
  if (total == 0) {
    // A string emptied by Deallocate has no buffer and gets the shared unit back here.
    if (!m_buffer) initBuff();
    // The shared unit already holds 0 and must not be written.
    if (!isShared(m_buffer)) m_buffer[0] = 0;
    m_length = 0;
    return;
  }
  if (total >= UINT32_MAX / 2) throw std::length_error("CString: text too long");
  // A piece taken from this very buffer is copied out before the buffer
  // is overwritten or replaced.
  std::u16string saved;
  // Owns checks the whole capacity, so a piece lying beyond the text but inside the buffer is
  // copied out too.
  if (Owns(first) || Owns(second)) {
    saved.assign(first ? first : kEmptyText, firstCount);
    saved.append(second ? second : kEmptyText, secondCount);
    first = saved.data();
    firstCount = static_cast<uint32_t>(total);
    second = nullptr;
    secondCount = 0;
  }
  // Without the keep option the buffer stays if total fits below its capacity; otherwise it
  // becomes a fresh buffer of 2 × total units, and the old text is overwritten either way.
  AllocateAndSplit(static_cast<uint32_t>(total), 0, 0, 0);
  copyUnits(m_buffer, first, firstCount);
  copyUnits(m_buffer + firstCount, second, secondCount);
  m_length = static_cast<uint32_t>(total);
  m_buffer[m_length] = 0;
}

// Each result is sized once for both sides.
CString operator+(const CString& left, char16_t right) {
  CString result;
  // The result starts on the shared unit, so this one call sizes it at twice the combined length.
  result.SetText(left.m_buffer, left.m_length, &right, 1);
  return result;
}

CString operator+(const CString& left, const char16_t* right) {
  CString result;
  result.SetText(left.m_buffer, left.m_length, right, right ? lengthOf(right) : 0);
  return result;
}

CString operator+(const CString& left, const CString& right) {
  CString result;
  result.SetText(left.m_buffer, left.m_length, right.m_buffer, right.m_length);
  return result;
}

CString operator+(CString&& left, char16_t right) {
  // A temporary left side grows its own buffer instead of allocating a third string.
  left += right;
  return std::move(left);
}

CString operator+(CString&& left, const char16_t* right) {
  left += right;
  return std::move(left);
}

CString operator+(CString&& left, const CString& right) {
  left += right;
  return std::move(left);
}

// --- access -----------------------------------------------------------------

bool CString::Owns(const char16_t* p) const {
  std::less<const char16_t*> before;
  // std::less gives an ordering even for pointers into unrelated arrays, where a plain < would
  // not.
  return m_buffer && p && !before(p, m_buffer) && before(p, m_buffer + m_capacity);
}

char16_t CString::GetAt(int32_t i) const {
  // Index m_length is allowed and returns the terminating 0, so GetAt(2) on "ab" gives 0; anything
  // outside that range also gives 0.
  if (!m_buffer || i < 0 || static_cast<uint32_t>(i) > m_length) return 0;
  return m_buffer[i];
}

void CString::SetAt(int32_t i, char16_t ch) {
  // Only units inside the text change; the terminator cannot be overwritten this way.
  if (m_buffer && i >= 0 && static_cast<uint32_t>(i) < m_length) m_buffer[i] = ch;
}

void CString::Empty() {
  // A shared or missing buffer is already empty, and writing to the shared unit is not allowed.
  if (!m_buffer || isShared(m_buffer)) return;
  m_buffer[0] = 0;
  m_length = 0;
}

uint32_t CString::Hash() const {
  uint32_t h = 0;
  // The hash multiplies by 5, adds each unit and wraps modulo 2^32, stopping at the first zero
  // unit; for "ab" it is 97, then 97·5+98 = 583.
  if (m_buffer)
    for (const char16_t* p = m_buffer; *p; ++p) h = h * 5 + *p;
  return h;
}

// --- buffer -----------------------------------------------------------------

// Growth: when n does not fit below the capacity a new buffer of 2n units
// replaces the old one. With kAllocateKeepText, the units before `from` stay
// and the tail from `from` (with its terminator) moves to `to`, leaving the
// gap for the caller; from == to keeps the whole text. Without it the caller
// writes the whole text afterwards.
void CString::AllocateAndSplit(uint32_t n, uint32_t from, uint32_t to, TAllocateOptions options) {
  // Keeping needs an existing buffer; without one the call behaves as if no text were kept.
  const bool keep = (options & kAllocateKeepText) && m_buffer;
  if (keep) {
    from = std::min(from, m_length);
    // n grows to hold the text plus the gap: length 10, from 4 and to 7 with n 5 make n 13.
    if (to > from && uint64_t(m_length) + (to - from) > n) n = m_length + (to - from);
  }
  // The tail counts its terminator too, so the moved text stays terminated.
  const uint32_t tail = keep ? m_length - from + 1 : 0;
  // n equal to the capacity also reallocates, since the terminator needs one more unit; the shared
  // unit is always replaced.
  if (n >= m_capacity || isShared(m_buffer)) {
    const uint32_t size = doubled(n);
    char16_t* fresh = new char16_t[size];
    if (keep) {
      copyUnits(fresh, m_buffer, from);
      copyUnits(fresh + to, m_buffer + from, tail);
    } else {
      // With nothing kept, the new buffer starts as empty text.
      fresh[0] = 0;
      m_length = 0;
    }
    char16_t* old = m_buffer;
    m_buffer = fresh;
    m_capacity = size;
    // The old buffer goes only after the kept parts have been copied out of it.
    release(old);
  } else if (keep && from != to) {
    // The gap is opened in place by shifting the tail, terminator included.
    copyUnits(m_buffer + to, m_buffer + from, tail);
  }
}

char16_t* CString::GetBuffer(int32_t n) {
  if (!m_buffer) initBuff();
  // The text is kept and the buffer grows, so GetBuffer(10) on 3 units in 8 gives 20 units; even a
  // request of 0 or less replaces the shared unit, so the pointer returned is always writable.
  AllocateAndSplit(static_cast<uint32_t>(std::max(n, 0)), m_length, m_length, kAllocateKeepText);
  return m_buffer;
}

void CString::ReleaseBuffer(int32_t n) {
  if (!m_buffer) initBuff();
  if (isShared(m_buffer)) {
    // Nothing was written into the shared unit, so a length of 0 or less leaves the text empty.
    if (n <= 0) return;
    // Any positive length needs a private buffer before a terminator can be written at n.
    AllocateAndSplit(0, 0, 0, kAllocateKeepText);
  }
  // A negative n means measure: count up to the first zero, never past capacity - 1.
  if (n < 0) {
    uint32_t len = 0;
    while (len + 1 < m_capacity && m_buffer[len]) ++len;
    n = static_cast<int32_t>(len);
  } else if (static_cast<uint32_t>(n) >= m_capacity) {
    // Keep everything written so far; units never written become 0.
    const uint32_t size = doubled(static_cast<uint32_t>(n));
    // The new buffer is zeroed, so with capacity 8 and n 10 it gets 20 units, and units 8 and 9
    // become 0.
    char16_t* fresh = new char16_t[size]();
    copyUnits(fresh, m_buffer, m_capacity);
    release(m_buffer);
    m_buffer = fresh;
    m_capacity = size;
  }
  m_length = static_cast<uint32_t>(n);
  m_buffer[m_length] = 0;
}

void CString::SetStringLength(int32_t n) {
  if (!m_buffer || isShared(m_buffer)) return;
  uint32_t len = static_cast<uint32_t>(std::max(n, 0));
  // The length is clamped to the last unit the buffer holds: capacity 8 with n 20 gives 7.
  if (len >= m_capacity) len = m_capacity - 1;
  m_buffer[len] = 0;
  m_length = len;
}

void CString::Allocate(uint32_t n, TAllocateOptions options) {
  if (!m_buffer) initBuff();
  // The text is kept only when the caller passes kAllocateKeepText.
  AllocateAndSplit(n, m_length, m_length, options);
}

std::unique_ptr<char16_t[]> CString::Allocate(uint32_t n) {
  // Null means the buffer already had room. Otherwise the old buffer comes back to the caller and
  // lasts as long as the returned pointer, so pointers into it stay usable until then.
  if (m_buffer && !isShared(m_buffer) && m_capacity > n) return nullptr;
  return ForceAllocate(n);
}

std::unique_ptr<char16_t[]> CString::ForceAllocate(uint32_t n) {
  const uint32_t size = doubled(n);
  char16_t* fresh = new char16_t[size];
  // The text is cut to fit, so a length of 10 with n 3 gives a 6-unit buffer holding 5 units.
  const uint32_t kept = m_buffer ? std::min(m_length, size - 1) : 0;
  copyUnits(fresh, m_buffer, kept);
  fresh[kept] = 0;
  // The shared unit is never handed out for deletion.
  std::unique_ptr<char16_t[]> old(isShared(m_buffer) ? nullptr : m_buffer);
  m_buffer = fresh;
  m_capacity = size;
  m_length = kept;
  return old;
}

void CString::initBuff() {
  release(m_buffer);
  m_buffer = gSharedEmpty;
  m_capacity = 1;
  m_length = 0;
}

void CString::Deallocate() {
  release(m_buffer);
  // Afterwards the buffer is null, a state every reader here checks for.
  m_buffer = nullptr;
  m_capacity = 0;
  m_length = 0;
}

// --- changing the text ------------------------------------------------------

void CString::Insert(const char16_t* p, uint32_t n, uint32_t pos) {
  if (!p) return;
  if (!m_buffer) initBuff();
  std::u16string saved;
  if (Owns(p)) {
    // Inserting (part of) this string: take the units before the gap
    // is opened, so an insert in the middle copies the old text.
    const uint32_t available =
        p < m_buffer + m_length ? static_cast<uint32_t>(m_buffer + m_length - p) : 0;
    if (n == 0 || n > available) n = available;
    saved.assign(p, n);
    p = saved.data();
  } else if (n == 0) {
    n = lengthOf(p);
  }
  if (n == 0) return;
  // A position past the end appends.
  pos = std::min(pos, m_length);
  const uint64_t newLength = uint64_t(m_length) + n;
  if (newLength >= UINT32_MAX / 2) throw std::length_error("CString: text too long");
  // Example: "abc" with "XY" at 1 moves "bc" and its terminator from unit 1 to unit 3, and the
  // copy below fills the gap to make "aXYbc".
  AllocateAndSplit(static_cast<uint32_t>(newLength), pos, pos + n, kAllocateKeepText);
  copyUnits(m_buffer + pos, p, n);
  m_length = static_cast<uint32_t>(newLength);
  m_buffer[m_length] = 0;
}

int32_t CString::Insert(int32_t pos, const char16_t* p) {
  Insert(p, 0, static_cast<uint32_t>(std::max(pos, 0)));
  // A negative position inserts at the start; the result is the new length.
  return GetLength();
}

void CString::Append(const char16_t* p, uint32_t n) {
  Insert(p, n, m_length);
}

CString& CString::operator+=(char16_t ch) {
  // The count of 1 stops ch from being measured as if it were terminated text.
  Insert(&ch, 1, m_length);
  return *this;
}

CString& CString::operator+=(const char16_t* p) {
  Insert(p, 0, m_length);
  return *this;
}

CString& CString::operator+=(const CString& other) {
  // Appending this string to itself goes through Insert's copy-out, so "ab" += itself gives
  // "abab".
  if (other.m_length) Insert(other.m_buffer, other.m_length, m_length);
  return *this;
}

int32_t CString::Delete(int32_t index, int32_t count) {
  const int32_t before = GetLength();
  if (!m_buffer) return before;
  if (index < 0) index = 0;
  // A bad index or count leaves the text as it is; in every case the result is the length before.
  if (count < 1 || index >= before) return before;
  count = std::min(count, before - index);
  // The tail moves down with its terminator, so Delete(1, 2) on "abcdef" leaves "adef" and returns
  // 6.
  copyUnits(m_buffer + index, m_buffer + index + count,
            static_cast<size_t>(before - index - count) + 1);
  m_length -= static_cast<uint32_t>(count);
  return before;
}

void CString::Replace(char16_t from, char16_t to) {
  if (from == to || !m_buffer) return;
  for (uint32_t i = 0; i < m_length; ++i)
    if (m_buffer[i] == from) m_buffer[i] = to;
}

void CString::Replace(const char16_t* find, const char16_t* with) {
  // An empty search text would match everywhere, so it replaces nothing.
  if (!m_buffer || !find || !*find) return;
  const uint32_t findLength = lengthOf(find);
  const uint32_t withLength = lengthOf(with);
  std::vector<uint32_t> matches;
  // Only where the first unit stands is the rest compared.
  const char16_t first = find[0];
  // The search runs only where the whole search text still fits, and the scan resumes after each
  // match, so "aaaa" with "aa" matches at 0 and 2 only.
  for (uint32_t i = 0; i + findLength <= m_length;) {
    const char16_t* at =
        std::char_traits<char16_t>::find(m_buffer + i, m_length - findLength + 1 - i, first);
    if (!at) break;
    i = static_cast<uint32_t>(at - m_buffer);
    // The first unit already matched, so only the remaining findLength - 1 units are compared.
    if (std::memcmp(at + 1, find + 1, (findLength - 1) * sizeof(char16_t)) == 0) {
      matches.push_back(i);
      i += findLength;
    } else {
      ++i;
    }
  }
  if (matches.empty()) return;
  // Example: "a.b.c" with "." replaced by "::" has 5 - 2 + 4 = 7 units.
  const uint64_t newLength = uint64_t(m_length) - uint64_t(matches.size()) * findLength +
                             uint64_t(matches.size()) * withLength;
  if (newLength >= UINT32_MAX / 2) throw std::length_error("CString: text too long");
  // One pass into a fresh buffer; find and with may lie in the old one,
  // which is freed only at the end.
  const uint32_t size = doubled(newLength);
  char16_t* fresh = new char16_t[size];
  char16_t* out = fresh;
  uint32_t done = 0;
  for (uint32_t at : matches) {
    // Each match is replaced by copying the text before it, then the replacement, and skipping the
    // matched units.
    copyUnits(out, m_buffer + done, at - done);
    out += at - done;
    copyUnits(out, with, withLength);
    out += withLength;
    done = at + findLength;
  }
  copyUnits(out, m_buffer + done, m_length - done);
  out += m_length - done;
  *out = 0;
  release(m_buffer);
  m_buffer = fresh;
  m_capacity = size;
  m_length = static_cast<uint32_t>(newLength);
}

void CString::MakeLower() {
  if (!m_buffer) return;
  // Each unit is lowered on its own, in place; the length never changes.
  for (uint32_t i = 0; i < m_length; ++i) m_buffer[i] = platform::towlowerInline(m_buffer[i]);
}

void CString::TrimLeft() {
  if (!m_buffer) return;
  // The remaining text and its terminator shift to the front in one move.
  uint32_t skip = 0;
  while (skip < m_length && platform::iswspace(m_buffer[skip])) ++skip;
  if (skip == 0) return;
  copyUnits(m_buffer, m_buffer + skip, m_length - skip + 1);
  m_length -= skip;
}

void CString::TrimRight() {
  if (!m_buffer) return;
  int64_t runStart = -1;
  uint32_t i = 0;
  // The scan stops at the first zero unit and remembers where the last run of spaces began: "ab  "
  // cuts at 2, while "a b" keeps everything.
  for (; m_buffer[i]; ++i) {
    if (platform::iswspace(m_buffer[i])) {
      if (runStart < 0) runStart = i;
    } else {
      runStart = -1;
    }
  }
  if (runStart >= 0) {
    m_buffer[runStart] = 0;
    m_length = static_cast<uint32_t>(runStart);
  }
}

// --- searching --------------------------------------------------------------

int32_t CString::Find(char16_t ch, int32_t start) const {
  if (!m_buffer || start < 0 || static_cast<uint32_t>(start) > m_length) return -1;
  // A start equal to the length is accepted and simply finds nothing.
  for (uint32_t i = static_cast<uint32_t>(start); i < m_length; ++i)
    if (m_buffer[i] == ch) return static_cast<int32_t>(i);
  return -1;
}

int32_t CString::Find(const char16_t* s, int32_t start) const {
  if (!m_buffer || !s || start < 0 || static_cast<uint32_t>(start) > m_length) return -1;
  const uint32_t n = lengthOf(s);
  // An empty search text is found at start.
  if (n == 0) return start;
  if (n > m_length) return -1;
  // Only where the first unit stands is the rest compared.
  for (uint32_t i = static_cast<uint32_t>(start); i + n <= m_length; ++i) {
    const char16_t* at = std::char_traits<char16_t>::find(m_buffer + i, m_length - n + 1 - i, s[0]);
    if (!at) return -1;
    // i jumps to the candidate, and the loop's ++i moves past it when the rest does not match.
    i = static_cast<uint32_t>(at - m_buffer);
    if (std::memcmp(at + 1, s + 1, (n - 1) * sizeof(char16_t)) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t CString::ReverseFind(char16_t ch) const {
  if (!m_buffer) return -1;
  for (uint32_t i = m_length; i > 0; --i)
    if (m_buffer[i - 1] == ch) return static_cast<int32_t>(i - 1);
  return -1;
}

int32_t CString::FindOneOf(const char16_t* set) const {
  if (!m_buffer || !set) return -1;
  for (; *set; ++set) {
    // The first member of the set that occurs anywhere wins, not the earliest position: in
    // "hello", the set "lo" gives 2 but "ol" gives 4.
    const int32_t at = Find(*set, 0);
    if (at >= 0) return at;
  }
  return -1;
}

// --- slicing ----------------------------------------------------------------

CString CString::Left(int32_t n) const {
  CString result;
  if (m_buffer && n > 0)
    result.SetText(m_buffer, std::min(static_cast<uint32_t>(n), m_length), nullptr, 0);
  return result;
}

CString CString::Right(int32_t n) const {
  CString result;
  if (m_buffer && n > 0) {
    const uint32_t count = std::min(static_cast<uint32_t>(n), m_length);
    // The last count units are copied, all of them when count exceeds the length.
    result.SetText(m_buffer + (m_length - count), count, nullptr, 0);
  }
  return result;
}

CString CString::Mid(int32_t start, int32_t count) const {
  CString result;
  if (!m_buffer || count == 0) return result;
  const uint32_t from = static_cast<uint32_t>(std::max(start, 0));
  if (from >= m_length) return result;
  const uint32_t rest = m_length - from;
  // A negative count takes the rest: on "abcdef", Mid(2, -1) is "cdef", and Mid(-3, 2) starts at 0
  // and gives "ab".
  const uint32_t n = count < 0 ? rest : std::min(static_cast<uint32_t>(count), rest);
  result.SetText(m_buffer + from, n, nullptr, 0);
  return result;
}

// --- comparing --------------------------------------------------------------

int CString::Compare(const char16_t* s) const {
  return platform::wcscmp(m_buffer, s);
}

int CString::CompareNoCase(const char16_t* s) const {
  return platform::wcsicmp(m_buffer, s);
}

bool CString::operator==(const CString& other) const {
  // Lengths are compared first; equal lengths then compare every unit, zeros included.
  return m_length == other.m_length &&
         (m_length == 0 || std::memcmp(m_buffer, other.m_buffer, m_length * sizeof(char16_t)) == 0);
}

bool CString::operator==(const char16_t* s) const {
  // A null pointer equals only a string without a buffer; an empty string on the shared unit is
  // not equal to it.
  if (!s) return !m_buffer;
  if (!m_buffer) return *s == 0;
  uint32_t i = 0;
  // A shorter s reaches a zero inside the text and fails; a longer s fails the final check.
  for (; i < m_length; ++i)
    if (s[i] != m_buffer[i] || s[i] == 0) return false;
  return s[i] == 0;
}

bool CString::operator==(const uint16_t* s) const {
  // Here a null pointer equals any empty text, whatever its buffer.
  if (!s) return m_length == 0;
  uint32_t i = 0;
  for (; i < m_length; ++i)
    if (s[i] != m_buffer[i] || s[i] == 0) return false;
  return s[i] == 0;
}

bool CString::operator==(char16_t ch) const {
  // Only text of exactly that one unit is equal.
  return m_length == 1 && m_buffer[0] == ch;
}

namespace {

// As wcscmp, the units both texts share skipped eight at a time: keys of
// ordered maps are mostly paths with long beginnings in common.
int CompareTexts(const char16_t* a, uint32_t aLength, const char16_t* b, uint32_t bLength) {
  if (!a || !b) return platform::wcscmp(a, b);
  // Some unit of the word is zero.
  const auto hasZero = [](uint64_t w) {
    // A zero unit borrows in the subtraction and sets its top bit, which ~w keeps, so the test is
    // true when some unit is zero.
    return ((w - 0x0001000100010001ULL) & ~w & 0x8000800080008000ULL) != 0;
  };
  const uint32_t shared = std::min(aLength, bLength);
  uint32_t at = 0;
  // Texts that share 20 units pass blocks 0–7 and 8–15, and wcscmp then finishes from unit 16.
  for (; at + 8 <= shared; at += 8) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a + at, sizeof a0);
    std::memcpy(&a1, a + at + 4, sizeof a1);
    std::memcpy(&b0, b + at, sizeof b0);
    std::memcpy(&b1, b + at + 4, sizeof b1);
    // Any difference in the block hands the rest to wcscmp from the block's start, which finds the
    // exact unit.
    if (((a0 ^ b0) | (a1 ^ b1)) != 0) break;
    // A zero unit ends both texts there, equal, as for wcscmp.
    if (hasZero(a0) || hasZero(a1)) return 0;
  }
  return platform::wcscmp(a + at, b + at);
}

}  // namespace

bool CString::operator<(const CString& other) const {
  return CompareTexts(m_buffer, m_length, other.m_buffer, other.m_length) < 0;
}

bool CString::operator>(const CString& other) const {
  return CompareTexts(m_buffer, m_length, other.m_buffer, other.m_length) > 0;
}

// --- formatting -------------------------------------------------------------

namespace {

// Far beyond any real format; a larger result still gets its room after
// formatting.
constexpr uint64_t kEstimateLimit = 1u << 24;

}  // namespace

// Walks the format as the formatter will, adding the room each item may
// take. Where the result could still be longer, FormatArgs grows further.
uint32_t CString::FormatEstimate(const char16_t* format, const platform::FormatArg* args,
                                 size_t count) {
  // The estimate starts at 1 for the terminator.
  uint64_t estimate = 1;
  if (!format) return 1;
  size_t next = 0;
  auto take = [&]() -> const platform::FormatArg* {
    // Missing arguments read as null: widths count 0 and texts count as "(null)".
    return next < count ? &args[next++] : nullptr;
  };
  auto takeInt = [&]() -> int64_t {
    const platform::FormatArg* a = take();
    if (!a) return 0;
    if (a->type == platform::FormatArgType::Signed) return a->i;
    if (a->type == platform::FormatArgType::Unsigned)
      return static_cast<int64_t>(std::min<unsigned long long>(a->u, platform::kFormatMaxWidth));
    return 0;
  };
  auto clampWidth = [](int64_t v) -> uint64_t {
    // A negative width counts as its size, clamped to kFormatMaxWidth.
    if (v < 0) v = v < -platform::kFormatMaxWidth ? platform::kFormatMaxWidth : -v;
    return static_cast<uint64_t>(std::min<int64_t>(v, platform::kFormatMaxWidth));
  };
  // Counting stops once the limit is reached; the limit caps the result below.
  for (size_t i = 0; format[i] && estimate < kEstimateLimit;) {
    if (format[i] != u'%') {
      ++estimate;
      ++i;
      continue;
    }
    // "%%" adds one unit and takes no argument.
    if (format[i + 1] == u'%') {
      ++estimate;
      i += 2;
      continue;
    }
    const platform::FormatSpec spec = platform::ParseFormatSpec(format, i + 1);
    i = spec.end;
    // Each '#' adds room for two units.
    estimate += 2u * static_cast<unsigned>(spec.hashes);
    uint64_t width = static_cast<uint64_t>(spec.width);
    // Each '*' takes the next argument as the width.
    for (int n = 0; n < spec.widthStars; ++n) width = clampWidth(takeInt());
    uint64_t precision = static_cast<uint64_t>(spec.precision);
    if (spec.precisionStar) {
      const int64_t p = takeInt();
      // A negative precision from '*' counts as no precision.
      precision = p < 0 ? 0 : clampWidth(p);
    }
    uint64_t item = 0;
    switch (spec.conversion) {
      case u'c':
      case u'C':
      case u's':
      case u'S': {
        const platform::FormatArg* a = take();
        if (spec.conversion == u'c' || spec.conversion == u'C') {
          // A unit conversion is given room for two units.
          item = 2;
        } else if (a && a->type == platform::FormatArgType::Text && a->s) {
          // A non-empty text counts its own length; an empty one counts 1.
          item = std::max<uint64_t>(platform::wcslen(a->s), 1);
        } else {
          item = 6;  // "(null)"
        }
        // Precision cuts a unit or an unsized text.
        if (precision != 0 && (!spec.sized || spec.conversion == u'c' || spec.conversion == u'C'))
          item = std::min(item, precision);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'o':
      case u'x':
      case u'X':
      case u'p':
        take();
        // Integers get at least 32 units, or width plus precision when larger: "%40.10d" counts
        // 50.
        item = std::max<uint64_t>(32, width + precision);
        break;
      case u'e':
      case u'E':
      case u'g':
      case u'G':
        take();
        item = std::max<uint64_t>(128, width + precision);
        break;
      case u'f':
        take();
        // Fixed notation gets a fixed allowance plus the precision, never less than 128.
        item = std::max<uint64_t>(128, 312 + precision);
        break;
      case u'n':
        take();
        // %n uses up its argument but writes nothing, so it adds no room, and its width is ignored
        // below.
        break;
      case u'%':
        item = 1;
        break;
      default:
        break;
    }
    // A padded item is never shorter than its width.
    if (spec.conversion != u'n') item = std::max(item, width);
    estimate += item;
  }
  // The result never exceeds kEstimateLimit, however long the format.
  return static_cast<uint32_t>(std::min(estimate, kEstimateLimit));
}

void CString::FormatArgs(const char16_t* format, const platform::FormatArg* args, size_t count) {
  // The arguments may point into this string: read them all before the
  // buffer is replaced.
  const uint32_t estimate = FormatEstimate(format, args, count);
  std::u16string text;
  // The text is formatted in full into a separate string before the buffer is touched.
  platform::FormatAppend(text, format, args, count);
  // The buffer is first sized from the estimate and grows again below only if the real text is
  // longer.
  AllocateAndSplit(estimate, 0, 0, 0);
  if (text.size() >= UINT32_MAX / 2) throw std::length_error("CString: text too long");
  const uint32_t n = static_cast<uint32_t>(text.size());
  if (n >= m_capacity) AllocateAndSplit(n, 0, 0, 0);
  copyUnits(m_buffer, text.data(), n);
  m_buffer[n] = 0;
  // The length is measured up to the first zero unit, so anything a formatted zero unit is
  // followed by is not counted.
  m_length = lengthOf(m_buffer);
}

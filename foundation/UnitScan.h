#pragma once

// Finding the few units a writer escapes in long UTF-16 text, eight units
// at a time where the processor compares them side by side: the journal,
// the install record and the description copies write a line per file,
// and most of their paths hold none.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace unitscan {

// The first of [at, end) that is one of Units, or end.
template <char16_t... Units>
inline const char16_t* FirstOf(const char16_t* at, const char16_t* end) {
#if defined(__SSE2__)
  for (; end - at >= 8; at += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi16(block, _mm_set1_epi16(static_cast<short>(Units))))),
     ...);
    if (const int mask = _mm_movemask_epi8(hit); mask != 0)
      return at + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
  }
#endif
  while (at < end && ((*at != Units) && ...)) ++at;
  return at;
}

// Copies the units of [at, end) to out as bytes up to the first that is
// one of Units or beyond ASCII; at and out move past what was copied.
template <char16_t... Units>
inline void NarrowPlain(const char16_t*& at, const char16_t* end, char*& out) {
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  for (; end - at >= 8; at += 8, out += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(block, high), zero);
    odd = _mm_xor_si128(odd, _mm_cmpeq_epi16(zero, zero));
    ((odd = _mm_or_si128(odd, _mm_cmpeq_epi16(block, _mm_set1_epi16(static_cast<short>(Units))))),
     ...);
    if (_mm_movemask_epi8(odd) != 0) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(block, block));
  }
#endif
  for (; at < end && *at < 0x80 && ((*at != Units) && ...); ++at) *out++ = static_cast<char>(*at);
}

}  // namespace unitscan

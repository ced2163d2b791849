// The values nonbasic variables take at their bounds, two at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Gathers, from position j up to j1 two variables a step, the value each
// takes at its bound (at lower or fixed: lb, at upper: ub, any other status
// +0) into idx / val at cnt, counting only those that are not a zero; with
// xn, the bits of every value are stored at xn[j] as well. The choice is
// made on compare masks of the statuses (the status doubled into both
// halves of a lane selects the bound's bits): the statuses follow no
// pattern a branch could learn. Returns the first position left for the
// caller (the last odd one, or j itself without SSE2).
inline int gather_nonbasic_pairs(const int *cbas, const double *lb, const double *ub, int j, int j1,
                                 int *idx, double *val, std::size_t &cnt, std::uint64_t *xn) {
#if defined(__SSE2__)
  const __m128i lower = _mm_set1_epi32(-1), fixed = _mm_set1_epi32(-4), upper = _mm_set1_epi32(-2);
  const __m128d zero = _mm_setzero_pd();
  std::size_t n = cnt;
  for (; j + 2 <= j1; j += 2) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(cbas + j));
    const __m128i s2 = _mm_unpacklo_epi32(s, s);
    const __m128d atlo =
        _mm_castsi128_pd(_mm_or_si128(_mm_cmpeq_epi32(s2, lower), _mm_cmpeq_epi32(s2, fixed)));
    const __m128d athi = _mm_castsi128_pd(_mm_cmpeq_epi32(s2, upper));
    const __m128d x =
        _mm_or_pd(_mm_and_pd(atlo, _mm_loadu_pd(lb + j)), _mm_and_pd(athi, _mm_loadu_pd(ub + j)));
    if (xn) _mm_storeu_si128(reinterpret_cast<__m128i *>(xn + j), _mm_castpd_si128(x));
    const int nz = _mm_movemask_pd(_mm_cmpneq_pd(x, zero));
    idx[n] = j;
    _mm_store_sd(val + n, x);
    n += static_cast<std::size_t>(nz & 1);
    idx[n] = j + 1;
    _mm_storeh_pd(val + n, x);
    n += static_cast<std::size_t>(nz >> 1);
  }
  cnt = n;
#else
  (void)cbas, (void)lb, (void)ub, (void)j1, (void)idx, (void)val, (void)cnt, (void)xn;
#endif
  return j;
}

// Random-number generators of seven kinds, restartable from a seed, and the
// parallel buffered mode of the Mersenne twister.
#include "foundation/random_generators.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "env/env.h"
#include "foundation/lt_time.h"
#include "tarvo/foundation.h"
#include "tarvo/errors.h"
#include "tarvo/env.h"
#include "tarvo/funcs.h"

namespace {

// Serves uniform random draws through function pointers: creation picks the seeding, real-draw and
// integer-draw functions for a kind, and the public calls go through them. Integer draws and
// shuffles are built on the real draw, which serial kinds 1 to 6 make under one process-wide lock.
// The parallel mode instead hands out values from a buffer, which many twister streams refill in
// an OpenMP region once it is used up. A generator is to be seeded before its first draw; the
// serial twister falls back to seed 5489 otherwise.
constexpr double kM1 = 4294967087.0;
constexpr double kM2 = 4294944443.0;
constexpr int64_t kLehmerM = 2147483647;

// Per-thread point counters of the parallel fill (progress lines only).
constexpr int kMaxCounters = 1024;
// Shared by all generators and cleared whenever one in parallel mode is seeded, so a printed count
// adds up over several refills.
int g_thread_counts[kMaxCounters];

double draw_locked(RG *rg);

// ---- kind 0: the C library's rand ----------------------------------------
void zq_srand0(RG *, int64_t seed) { srand(static_cast<unsigned>(seed & 0xffffffffu)); }
double zq_rand0(RG *) { return rand() / 2147483647.0; }

// ---- kind 1: MRG32k3a with its own seeding rule --------------------------
void zq_srand5(RG *rg, int64_t seed) {
  double *s = rg->mrg;
  // The cast through the unsigned type turns a negative seed into a large positive number, so v is
  // not below 0 here.
  double v = static_cast<double>(static_cast<uint64_t>(seed));
  s[0] = 2.0;
  double f = 1.0;
  if (v > 67108864.0) {
    v = v * std::ldexp(1.0, -26);
    f = 26.0;
  }
  s[1] = (v > 32768.0) ? f + 15.0 : f;
  v = v * std::ldexp(1.0, -15);
  if (v < std::ldexp(1.0, -15)) {
    v = v * 32768.0;
    s[2] = 15.0;
  } else {
    s[2] = 1.0;
  }
  s[3] = (v > 0.0 && v < 1073741824.0) ? std::trunc(v) : 1.0;
  // Scales the fraction left by the division by 32768 up to 2^30. Seed 12345 leaves 12345/32768,
  // so k is 12345 * 32768 = 404520960.
  double k = std::trunc((v - std::trunc(v)) * 1073741824.0);
  s[4] = (k > 0.0) ? k : 1.0;
  s[5] = (k < 64.0) ? 6.0 : 1.0;
  s[6] = 0.0;
}

// a * b mod m formed exactly: a is split into two factors a1 * a2.
inline double mrg_mulmod(double a1, double a2, double b, double m) {
  // Doubles hold integers exactly up to 2^53. Reducing after the first factor keeps both products
  // far below that; 2235 and 628 together stand for the multiplier 1403580.
  return std::fmod(std::fmod(a1 * b, m) * a2, m);
}

double zq_rand5(RG *rg) {
  double *s = rg->mrg;
  // The ring index names the pair to overwrite, so nothing has to be shifted: 0 replaces pair 2, 1
  // replaces pair 1, 2 replaces pair 0, and then it starts over.
  int r = static_cast<int>(s[6]);
  int newest, middle, oldest;
  if (r == 0) {
    newest = 0, middle = 1, oldest = 2;
  } else if (r == 1) {
    newest = 2, middle = 0, oldest = 1;
  } else {
    newest = 1, middle = 2, oldest = 0;
  }
  double x =
      mrg_mulmod(2235.0, 628.0, s[2 * middle], kM1) - mrg_mulmod(101341.0, 8.0, s[2 * oldest], kM1);
  x = std::fmod(x, kM1);
  // fmod keeps the sign of its first argument, so a negative difference has to be lifted back into
  // the range from 0 by adding the modulus.
  if (x < 0) x += kM1;
  double y = mrg_mulmod(7759.0, 68.0, s[2 * newest + 1], kM2) -
             mrg_mulmod(1013.0, 1353.0, s[2 * oldest + 1], kM2);
  y = std::fmod(y, kM2);
  if (y < 0) y += kM2;
  s[2 * oldest] = x;
  s[2 * oldest + 1] = y;
  s[6] = static_cast<double>((r + 1) % 3);
  double d = x - y;
  // Wrapping a difference of 0 as well as a negative one keeps the draw above 0.
  if (d <= 0) d += kM1;
  return d / kM1;
}

// ---- kind 2: Lehmer generator modulo 2^31 - 1, multiplier 742938285 --------
// The seed is reduced into 1 .. 2^31 - 2: a state of 0 (or the modulus itself)
// would give a stream of zeros, and a state outside the range would give draws
// outside [0, 1).
void zq_srand1(RG *rg, int64_t seed) {
  uint64_t u = static_cast<uint64_t>(seed) % static_cast<uint64_t>(kLehmerM);
  if (u == 0) u = 1;
  rg->lehmer_state = static_cast<int32_t>(u);
}

// Schrage's method for a * state mod 2^31 - 1 in 32 bits. It needs a * q + r to equal the modulus
// and r < q: then a * lo and r * hi both stay below the modulus and their difference cannot
// overflow.
inline int32_t schrage(int32_t state, int32_t a, int32_t q, int32_t r) {
  int32_t hi = state / q, lo = state % q;
  int32_t t = a * lo - r * hi;
  if (t < 0) t += static_cast<int32_t>(kLehmerM);
  return t;
}

double zq_rand1(RG *rg) {
  // Two steps make up the full multiplier, as 21309 * 34865 = 742938285, which is too large for a
  // single step of this method.
  int32_t s = schrage(rg->lehmer_state, 21309, 100778, 5245);
  s = schrage(s, 34865, 61594, 8837);
  rg->lehmer_state = s;
  // The factor lies just under 1 / (2^31 - 1), so the largest state, 2147483646, still gives a
  // draw below 1.
  return s * 4.656612875e-10;
}

// ---- kind 3: ran2 (combined congruential with a Bays-Durham shuffle) -------
constexpr int64_t kIM1 = 2147483563, kIM2 = 2147483399, kIMM1 = kIM1 - 1;
// Dividing by this value, 67108862, turns ran2_last (1 to 2147483562) into a table slot from 0 to
// 31. Without the added 1 the top value would give slot 32, past the end.
constexpr int64_t kNDIV = 1 + kIMM1 / 32;

// The same split for multiplier 40014: 40014 * 53668 + 12211 is kIM1, so adding kIM1 once is
// enough to correct a negative result.
inline int64_t ran2_first_step(int64_t v) {
  int64_t k = v / 53668;
  v = 40014 * (v - k * 53668) - k * 12211;
  if (v < 0) v += kIM1;
  return v;
}

void zq_srand2(RG *rg, int64_t seed) {
  // A state of 0 would be multiplied into 0 again at each step, so seed 0 becomes 1.
  if (seed == 0) seed = 1;
  int64_t v = seed < 0 ? -seed : seed;
  rg->ran2_first = v;
  rg->ran2_second = v;
  // The first eight steps (39 down to 32) only warm the stream up; the other 32 fill the table
  // from slot 31 down to slot 0.
  for (int j = 39; j >= 0; --j) {
    rg->ran2_first = ran2_first_step(rg->ran2_first);
    if (j < 32) rg->ran2_table[j] = rg->ran2_first;
  }
  rg->ran2_last = rg->ran2_table[0];
}

double zq_rand2(RG *rg) {
  rg->ran2_first = ran2_first_step(rg->ran2_first);
  int64_t k = rg->ran2_second / 52774;
  rg->ran2_second = 40692 * (rg->ran2_second - k * 52774) - k * 3791;
  if (rg->ran2_second < 0) rg->ran2_second += kIM2;
  // The previous result picks the slot. Its value is combined with the second stream and the slot
  // is refilled from the first, so this must be read before ran2_last changes.
  int64_t j = rg->ran2_last / kNDIV;
  rg->ran2_last = rg->ran2_table[j] - rg->ran2_second;
  rg->ran2_table[j] = rg->ran2_first;
  if (rg->ran2_last < 1) rg->ran2_last += kIMM1;
  double t = rg->ran2_last * 4.656613057391769e-10;
  return t > 0.99999988 ? 0.99999988 : t;
}

// ---- kind 4: ran3 (Knuth's subtractive generator in integers) --------------
constexpr int64_t kMBIG = 1000000000;

void zq_srand3(RG *rg, int64_t seed) {
  int64_t *ma = rg->ran3_table;
  int64_t aseed = seed < 0 ? -seed : seed;
  int64_t mj = 161803398 - aseed;
  if (mj < 0) mj = -mj;
  mj %= kMBIG;
  ma[55] = mj;
  int64_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    // 21 and 55 share no factor, so these steps reach each of the slots 1 to 54 once (21, 42, 8,
    // 29, ...) and leave the seed value in slot 55 alone. Slot 0 is not used.
    int ii = (21 * i) % 55;
    ma[ii] = mk;
    mk = mj - mk;
    if (mk < 0) mk += kMBIG;
    mj = ma[ii];
  }
  for (int k = 1; k <= 4; ++k)
    for (int i = 1; i <= 55; ++i) {
      ma[i] -= ma[1 + (i + 30) % 55];
      if (ma[i] < 0) ma[i] += kMBIG;
    }
  // Both positions are advanced before use, so the first draw subtracts slot 32 from slot 1. They
  // wrap from 55 to 1 and keep their distance.
  rg->ran3_next = 0;
  rg->ran3_nextp = 31;
}

double zq_rand3(RG *rg) {
  int64_t *ma = rg->ran3_table;
  if (++rg->ran3_next == 56) rg->ran3_next = 1;
  if (++rg->ran3_nextp == 56) rg->ran3_nextp = 1;
  int64_t mj = ma[rg->ran3_next] - ma[rg->ran3_nextp];
  if (mj < 0) mj += kMBIG;
  ma[rg->ran3_next] = mj;
  return mj * 1e-9;
}

// ---- kind 5: subtractive lagged Fibonacci (55, 24) in doubles modulo 1 -----
inline double wrap_unit(double v) {
  if (v < 0.0) v += 1.0;
  // x - y + 1 can round up to exactly 1 when y exceeds x by less than half an
  // ulp of 1; modulo 1 that value is 0.
  if (v >= 1.0) v = 0.0;
  return v;
}

void sub_refill(double *a) {
  // The order of the two loops matters. The first 24 entries subtract old values from the end of
  // the table; the others subtract entries renewed a moment earlier, which continues the
  // recurrence x[n] = x[n-55] - x[n-24] in place.
  for (int i = 0; i < 24; ++i) a[i] = wrap_unit(a[i] - a[i + 31]);
  for (int i = 24; i < 55; ++i) a[i] = wrap_unit(a[i] - a[i - 24]);
}

// The seed is reduced modulo 2^31 - 1 before it is scaled, so every seed
// (negative ones included) starts the table inside [0, 1).
void zq_srand6(RG *rg, int64_t seed) {
  double *a = rg->sub_state;
  for (int i = 0; i < 55; ++i) a[i] = 0.0;
  uint64_t u = static_cast<uint64_t>(seed) % static_cast<uint64_t>(kLehmerM);
  a[54] = static_cast<double>(u) / 2147483647.0;
  double k = 1e-9, j = a[54];
  for (int i = 1; i <= 54; ++i) {
    int ii = (21 * i) % 54;
    a[ii] = k;
    k = j - k;
    if (k < 0) k += 1.0;
    j = a[ii];
  }
  for (int r = 0; r < 3; ++r) sub_refill(a);
  rg->sub_pos = 0;
}

double zq_rand6(RG *rg) {
  // Positions run from 1 to 54, so one table serves 54 draws. Slot 0 takes part in the recurrence
  // but is not handed out.
  if (++rg->sub_pos == 55) {
    rg->sub_pos = 1;
    sub_refill(rg->sub_state);
  }
  return rg->sub_state[rg->sub_pos];
}

// ---- kind 6: MT19937 reference algorithm -------------------------------------
constexpr int kN = 624, kM = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu, kUpper = 0x80000000u, kLower = 0x7fffffffu;

// The serial record stores its words in 64 bits and the streams in 32. The casts to uint32_t keep
// the arithmetic modulo 2^32, so one seed gives the same state in both.
template <typename Word>
void mt_seed(Word *mt, uint32_t s) {
  mt[0] = s;
  for (int i = 1; i < kN; ++i) {
    uint32_t prev = static_cast<uint32_t>(mt[i - 1]);
    mt[i] = static_cast<uint32_t>(1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i));
  }
}

template <typename Word>
void mt_regenerate(Word *mt) {
  static const uint32_t mag01[2] = {0x0u, kMatrixA};
  int kk = 0;
  uint32_t y;
  for (; kk < kN - kM; ++kk) {
    y = (static_cast<uint32_t>(mt[kk]) & kUpper) | (static_cast<uint32_t>(mt[kk + 1]) & kLower);
    mt[kk] = static_cast<uint32_t>(mt[kk + kM]) ^ (y >> 1) ^ mag01[y & 1u];
  }
  // From word 227 on, kk + 397 would pass the end of the table, so the index wraps to kk - 227, a
  // word already renewed in this pass.
  for (; kk < kN - 1; ++kk) {
    y = (static_cast<uint32_t>(mt[kk]) & kUpper) | (static_cast<uint32_t>(mt[kk + 1]) & kLower);
    mt[kk] = static_cast<uint32_t>(mt[kk + (kM - kN)]) ^ (y >> 1) ^ mag01[y & 1u];
  }
  // The last word has no right neighbour and takes its low 31 bits from word 0, which is already
  // renewed.
  y = (static_cast<uint32_t>(mt[kN - 1]) & kUpper) | (static_cast<uint32_t>(mt[0]) & kLower);
  mt[kN - 1] = static_cast<uint32_t>(mt[kM - 1]) ^ (y >> 1) ^ mag01[y & 1u];
}

// Works on a copy, because mt_regenerate needs the stored words in their untempered form.
inline uint32_t mt_temper(uint32_t y) {
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= (y >> 18);
  return y;
}

void init_genrand(RG *rg, int64_t seed) {
  mt_seed(rg->mt, static_cast<uint32_t>(seed & 0xffffffffu));
  // Marks the table as used up, so the next draw regenerates it before reading a word.
  rg->mti = kN;
}

double genrand_real2(RG *rg) {
  if (rg->mti >= kN) {
    // new_serial sets kN + 1 to mean never seeded; 5489 is the default seed of the reference
    // algorithm.
    if (rg->mti == kN + 1) init_genrand(rg, 5489);
    mt_regenerate(rg->mt);
    rg->mti = 0;
  }
  uint32_t y = mt_temper(static_cast<uint32_t>(rg->mt[rg->mti++]));
  return y * (1.0 / 4294967296.0);
}

// ---- parallel buffered mode --------------------------------------------------
void init_genrand_mt(RG *rg, int64_t seed) {
  // Sets the team size for parallel regions this thread starts later. getrand_real_buffer_mt names
  // no thread count of its own and takes this one.
  omp_set_num_threads(rg->nthreads);
  std::memset(g_thread_counts, 0, sizeof(g_thread_counts));
  int S = rg->nstreams;
#pragma omp parallel for schedule(static)
  for (int i = 0; i < S; ++i) {
    // The seed depends on the stream number and not on the thread, so the schedule has no effect
    // on the streams.
    mt_seed(rg->streams[i].mt, static_cast<uint32_t>((seed + i) & 0xffffffffu));
    rg->streams[i].mti = kN;
  }
}

inline void add_count(int tid, int n) {
  if (tid >= 0 && tid < kMaxCounters) g_thread_counts[tid] += n;
}

int count_of(int tid) { return (tid >= 0 && tid < kMaxCounters) ? g_thread_counts[tid] : 0; }

void getrand_real_buffer_mt(RG *rg) {
  rg->buffer_pos = 0;
  double start = ZQgetTic();
  const int S = rg->nstreams;
  const int T = rg->nthreads;
  const int n = static_cast<int>(rg->per_stream);
  const int R = rg->remainder;
  // The buffer holds n values from each of S streams, then h from each of the first T streams,
  // then R % T from stream 0. With 10000 values, 4096 streams and 5 threads, n = 2, R = 1808, h =
  // 361 and the tail is 3: 8192 + 1805 + 3 = 10000.
  const int h = R / T;
  double *buf = rg->buffer;
  RGStream *streams = rg->streams;
#pragma omp parallel
  {
    int tid = omp_get_thread_num();
    printf("dbg>Thread-%d is generating...\n", tid);
    fflush(stdout);
#pragma omp for schedule(static)
    for (int i = 0; i < S; ++i) {
      // Each stream has its own slice of the buffer, so the contents do not depend on which thread
      // handles it.
      double *out = buf + static_cast<int64_t>(i) * n;
      for (int k = 0; k < n; ++k) out[k] = genrand_int32_mt(&streams[i]) * (1.0 / 4294967296.0);
      add_count(tid, n);
    }
    // implicit barrier
#pragma omp for schedule(static)
    for (int i = 0; i < T; ++i) {
      // Advances streams 0 to T - 1 a second time, so the first loop must have ended for all
      // threads. The streams exist because creation makes at least as many streams as threads.
      double *out = buf + static_cast<int64_t>(n) * S + static_cast<int64_t>(h) * i;
      for (int k = 0; k < h; ++k) out[k] = genrand_int32_mt(&streams[i]) * (1.0 / 4294967296.0);
      add_count(tid, h);
    }
    // implicit barrier
    if (tid > 0) printf("dbg>Thread-%d generated %d points\n", tid, count_of(tid));
  }
  int tail = R % T;
  double *out = buf + static_cast<int64_t>(n) * S + static_cast<int64_t>(h) * T;
  for (int k = 0; k < tail; ++k) out[k] = genrand_int32_mt(&streams[0]) * (1.0 / 4294967296.0);
  add_count(0, tail);
  printf("dbg>Thread-%d generated %d points\n", 0, count_of(0));
  printf("dbg>cputime: %g\n", ZQgetTic() - start);
  fflush(stdout);
}

double getrand_real_mt(RG *rg) {
  // Creation sets the position to the buffer size, so the first draw finds the buffer used up and
  // fills it.
  if (static_cast<uint32_t>(rg->buffer_pos) >= rg->buffer_size) getrand_real_buffer_mt(rg);
  return rg->buffer[rg->buffer_pos++];
}

int zq_rand_int(RG *rg, int low, int high) {
  // An empty or single-value range answers low without using up a draw.
  if (low >= high) return low;
  double u = draw_locked(rg);
  // The sum is formed in double, where high - low cannot overflow an int. For 1 to 6 a draw of 0.5
  // gives 1 + trunc(3.0) = 4; a draw of exactly 1 would give 7, which the next line cuts to 6.
  double r = static_cast<double>(low) +
             std::trunc((1.0 - static_cast<double>(low) + static_cast<double>(high)) * u);
  return r > static_cast<double>(high) ? high : static_cast<int>(r);
}

// Also takes a half-built generator: calloc left the pointers not yet set at null, and free
// accepts null.
void free_rg(RG *rg) {
  if (!rg) return;
  if (rg->sampler) ZQsampDelete(&rg->sampler);
  if (rg->stream_states) {
    for (int i = 0; i < rg->nstreams; ++i) free(rg->stream_states[i]);
    free(rg->stream_states);
  }
  free(rg->buffer);
  free(rg->streams);
  // Releases the table itself; whatever its slots point to is not released here.
  free(rg->host_handles);
  free(rg);
}

RG *new_serial(ZQenv *env, int kind) {
  if (!env) return nullptr;
  // Kind -1 asks for the default, the Mersenne twister.
  if (kind == -1) kind = 6;
  if (kind < 0 || kind > 6) return nullptr;
  RG *rg = static_cast<RG *>(calloc(1, sizeof(RG)));
  if (!rg) return nullptr;
  rg->env = env;
  rg->kind = kind;
  rg->nthreads = 1;
  rg->int_fn = zq_rand_int;
  switch (kind) {
    case 0:
      rg->seed_fn = zq_srand0, rg->draw_fn = zq_rand0;
      break;
    case 1:
      rg->seed_fn = zq_srand5, rg->draw_fn = zq_rand5;
      break;
    case 2:
      rg->seed_fn = zq_srand1, rg->draw_fn = zq_rand1;
      break;
    case 3:
      rg->seed_fn = zq_srand2, rg->draw_fn = zq_rand2;
      rg->ran2_second = 123456789;
      break;
    case 4:
      rg->seed_fn = zq_srand3, rg->draw_fn = zq_rand3;
      break;
    case 5:
      rg->seed_fn = zq_srand6, rg->draw_fn = zq_rand6;
      break;
    default:
      rg->seed_fn = init_genrand, rg->draw_fn = genrand_real2;
      rg->mti = kN + 1;
      break;
  }
  return rg;
}

// Kinds 1 to 6 share one process-wide critical section for every serial
// draw; kind 0 relies on the C library and the parallel mode reads its own
// buffer.
double draw_locked(RG *rg) {
  if (rg->kind == 0 || rg->nthreads > 1) return rg->draw_fn(rg);
  double v;
#pragma omp critical(state)
  // A draw function must not come back into draw_locked: a critical section cannot be entered
  // twice by one thread, and the call would hang.
  v = rg->draw_fn(rg);
  return v;
}

}  // namespace

uint32_t genrand_int32_mt(RGStream *s) {
  // There is no default seed here, unlike in genrand_real2. A stream whose words are all zero
  // regenerates to zeros, so it has to be seeded first.
  if (s->mti >= kN) {
    mt_regenerate(s->mt);
    s->mti = 0;
  }
  return mt_temper(s->mt[s->mti++]);
}

// The output needs room for nstreams * n words; stream i fills the n words from i * n on. A serial
// generator has no streams and leaves the output untouched.
void getrand_uint_array_mt(RG *rg, uint32_t *out, int n) {
  if (!rg || !rg->streams || !out) return;
  const int S = rg->nstreams;
#pragma omp parallel for schedule(static)
  for (int i = 0; i < S; ++i)
    for (int k = 0; k < n; ++k)
      out[static_cast<int64_t>(i) * n + k] = genrand_int32_mt(&rg->streams[i]);
  rg->buffer_pos = 0;
}

RG *zqi_create_rg_threads(ZQenv *env, int kind, int nthreads, int buffer_param) {
  if (!env) return nullptr;
  if (nthreads < 1) nthreads = 1;
  if (nthreads == 1) return new_serial(env, kind);
  if (kind != 6 && kind != -1) return nullptr;
  RG *rg = new_serial(env, 6);
  if (!rg) return nullptr;
  int64_t B = buffer_param > 0 ? buffer_param : 65536;
  int S = nthreads > 4096 ? nthreads : 4096;
  // Gives each stream at least one value per refill: a parameter of 1000 with 8 threads is raised
  // to 4096.
  if (B < S) B = S;
  rg->nthreads = nthreads;
  // Set before the allocations, because free_rg walks stream_states up to this count when one of
  // them fails.
  rg->nstreams = S;
  rg->buffer_size = static_cast<uint32_t>(B);
  rg->per_stream = static_cast<uint32_t>(B / S);
  rg->remainder = static_cast<int32_t>(B % S);
  rg->streams = static_cast<RGStream *>(calloc(S, sizeof(RGStream)));
  rg->stream_states = static_cast<uint32_t **>(calloc(S, sizeof(uint32_t *)));
  rg->buffer = static_cast<double *>(calloc(B, sizeof(double)));
  if (!rg->streams || !rg->stream_states || !rg->buffer) {
    free_rg(rg);
    return nullptr;
  }
  for (int i = 0; i < S; ++i) {
    rg->stream_states[i] = static_cast<uint32_t *>(calloc(kN, sizeof(uint32_t)));
    if (!rg->stream_states[i]) {
      free_rg(rg);
      return nullptr;
    }
    rg->streams[i].mt = rg->stream_states[i];
    rg->streams[i].mti = kN;
  }
  rg->buffer_pos = static_cast<int32_t>(B);
  rg->seed_fn = init_genrand_mt;
  rg->draw_fn = getrand_real_mt;
  return rg;
}

void zqi_set_rg_seed(RG *rg, int seed) {
  if (!rg) return;
  if (seed == 0) {
    // Seed 0 asks for a seed from the clock, in whole seconds; two such calls within one second
    // get the same one.
    int32_t t = static_cast<int32_t>(time(nullptr));
    seed = t < 0 ? -t : t;
  }
  rg->seed_fn(rg, static_cast<int64_t>(seed));
  // Keeps the seed really used, also when it came from the clock, so that ZQgetInitSeed can report
  // it and a run can be repeated.
  rg->last_seed = seed;
}

ZQenv *zqrg_get_envptr(RG *rg) { return rg ? rg->env : nullptr; }

// A Fisher-Yates shuffle: position i swaps with one drawn from i to n, so values already placed
// stay put. The last step has a single choice and uses no draw. With a null generator ZQgetInt32RV
// answers i, and the order stays 1 to n.
void zq_randperm(RG *rg, int n, int *perm) {
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) perm[i] = i + 1;
  for (int i = 1; i <= n; ++i) {
    int j = ZQgetInt32RV(rg, i, n);
    int t = perm[i - 1];
    perm[i - 1] = perm[j - 1];
    perm[j - 1] = t;
  }
}

// Indices are 0-based, unlike the values of zq_randperm, and n of 0 or less writes nothing.
void zq_randIndexOrder(RG *rg, int n, int *order) {
  for (int i = 0; i < n; ++i) order[i] = i;
  for (int i = 0; i < n; ++i) {
    int j = ZQgetInt32RV(rg, 0, n - 1);
    int t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
}

extern "C" ZQ_API RG *ZQcreateRG(ZQenv *env, int kind) { return new_serial(env, kind); }

extern "C" ZQ_API RG *ZQcreateRGMT(ZQenv *env, int kind) {
  if (!env) return nullptr;
  int threads = 0, bufsize = 0;
  if (env_get_param(env, ZQ_IPARAM_SAMP_NUM_THREADS, &threads) != 0) return nullptr;
  // The buffer size is read only for more than one thread; otherwise zqi_create_rg_threads takes
  // the serial path and ignores it.
  if (threads > 1 && env_get_param(env, ZQ_IPARAM_SAMP_RG_BUFFER_SIZE, &bufsize) != 0)
    return nullptr;
  return zqi_create_rg_threads(env, kind, threads, bufsize);
}

extern "C" ZQ_API void ZQsetRGSeed(RG *rg, int seed) { zqi_set_rg_seed(rg, seed); }

// These three answer a value, not a code: a null generator gets a value no
// draw can give (seed 0, draw -1) or, for the integer draw, the low end of
// the range, so that a caller indexing with it stays inside its array.
extern "C" ZQ_API int ZQgetInitSeed(RG *rg) { return rg ? rg->last_seed : 0; }

extern "C" ZQ_API double ZQgetDoubleRV(RG *rg) { return rg ? draw_locked(rg) : -1.0; }

extern "C" ZQ_API int ZQgetInt32RV(RG *rg, int low, int high) {
  return rg ? rg->int_fn(rg, low, high) : low;
}

extern "C" ZQ_API int ZQgetRGNumThreads(RG *rg, int *count) {
  if (!rg || !count) return ZQERR_ILLEGAL_NULL_POINTER;
  *count = rg->nthreads;
  return 0;
}

// The generator keeps ownership of the buffer, and the next refill overwrites it. For a serial
// generator the result is null and the size 0.
extern "C" ZQ_API double *ZQgetRGBufferPtr(RG *rg, int *size) {
  if (!rg) return nullptr;
  if (size) *size = static_cast<int>(rg->buffer_size);
  return rg->buffer;
}

extern "C" ZQ_API int ZQfillRGBuffer(RG *rg) {
  if (!rg) return ZQERR_ILLEGAL_NULL_POINTER;
  // A serial generator has no buffer or streams: there is nothing to fill.
  if (!rg->buffer || !rg->streams) return 0;
  getrand_real_buffer_mt(rg);
  return 0;
}

extern "C" ZQ_API void ZQdisposeRG(RG **prg) {
  if (!prg || !*prg) return;
  free_rg(*prg);
  *prg = nullptr;
}

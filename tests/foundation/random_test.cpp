// Reference streams of every generator kind, computed here from the published
// recurrences with plain 64-bit arithmetic, and the generator life cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "foundation/random_generators.h"
#include "tarvo.h"

namespace {

// Generators only keep their environment pointer; a dummy address serves.
ZQenv *fake_env() {
  static char slot;
  return reinterpret_cast<ZQenv *>(&slot);
}

// ZQdisposeRG wants the address of a pointer, so it gets that of the by-value parameter.
// unique_ptr skips the deleter when it holds null, so a refused creation needs no extra care.
struct RGDeleter {
  void operator()(RG *rg) const { ZQdisposeRG(&rg); }
};
using RGPtr = std::unique_ptr<RG, RGDeleter>;

// Gives an empty pointer when creation is refused; seeding is then skipped and the caller sees the
// null.
RGPtr make(int kind, int seed) {
  RGPtr rg(ZQcreateRG(fake_env(), kind));
  if (rg) ZQsetRGSeed(rg.get(), seed);
  return rg;
}

// Lehmer: x <- 742938285 x mod (2^31 - 1), result x * 4.656612875e-10.
std::vector<double> ref_lehmer(int64_t seed, int n) {
  std::vector<double> out;
  uint64_t x = static_cast<uint64_t>(seed);
  for (int i = 0; i < n; ++i) {
    // x stays below 2^31 and the multiplier is below 2^30, so the product fits 64 bits without
    // wrapping. Seed 1 gives x = 742938285 and a first result of about 0.346.
    x = (x * 742938285ull) % 2147483647ull;
    out.push_back(x * 4.656612875e-10);
  }
  return out;
}

// ran2 of the second edition, with direct 64-bit modular products.
std::vector<double> ref_ran2(int64_t seed, int n) {
  const int64_t m1 = 2147483563, m2 = 2147483399;
  int64_t a = seed, b = seed, tab[32], last;
  // Forty warm-up steps: the first eight values (j = 39..32) are dropped and the other 32 fill the
  // table from the top down. Only a advances here; b still holds the seed when the draws begin.
  for (int j = 39; j >= 0; --j) {
    a = (40014 * a) % m1;
    if (j < 32) tab[j] = a;
  }
  last = tab[0];
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    a = (40014 * a) % m1;
    b = (40692 * b) % m2;
    // The divisor is 67108862, so the largest possible value, m1 - 1 = 2147483562, still gives
    // index 31 and the lookup stays inside the table.
    int j = static_cast<int>(last / (1 + (m1 - 1) / 32));
    // The old entry must be used before a replaces it on the next line.
    last = tab[j] - b;
    tab[j] = a;
    // The difference can be zero or negative. Adding m1 - 1 lifts it to at least 1, so no draw is
    // 0; the cap on the next line keeps it below 1.
    if (last < 1) last += m1 - 1;
    out.push_back(std::min(last * 4.656613057391769e-10, 0.99999988));  // AM = 1 / m1
  }
  return out;
}

// ran3 (Knuth's subtractive method, integer version).
std::vector<double> ref_ran3(int64_t seed, int n) {
  const int64_t big = 1000000000;
  // Slots 1 to 55 are used and slot 0 stays unset, which is why the index formulas below add 1
  // after taking the remainder.
  int64_t ma[56];
  int64_t mj = std::llabs(161803398 - std::llabs(seed)) % big, mk = 1;
  ma[55] = mj;
  for (int i = 1; i <= 54; ++i) {
    // 21 and 55 share no factor, so i = 1..54 reaches each of the slots 1..54 exactly once, in the
    // order 21, 42, 8 and so on. Slot 55 was filled before the loop.
    int ii = (21 * i) % 55;
    ma[ii] = mk;
    mk = (mj - mk + big) % big;
    mj = ma[ii];
  }
  // Four mixing passes, done in place, so later slots already see changed ones: i = 1 subtracts
  // slot 32, while i = 25 subtracts the new slot 1. Adding big before the remainder keeps the
  // values non-negative.
  for (int k = 0; k < 4; ++k)
    for (int i = 1; i <= 55; ++i) ma[i] = (ma[i] - ma[1 + (i + 30) % 55] + big) % big;
  // Both positions step before use, so the first draw is slot 1 minus slot 32. They wrap from 55
  // to 1 and keep their distance of 31.
  int p = 0, q = 31;
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    p = p % 55 + 1;
    q = q % 55 + 1;
    ma[p] = (ma[p] - ma[q] + big) % big;
    out.push_back(ma[p] * 1e-9);
  }
  return out;
}

// MRG32k3a: x_n = (1403580 x_{n-2} - 810728 x_{n-3}) mod m1,
// y_n = (527612 y_{n-1} - 1370589 y_{n-3}) mod m2, from a given state.
std::vector<double> ref_mrg(int64_t x[3], int64_t y[3], int n) {
  const int64_t m1 = 4294967087, m2 = 4294944443;
  // x[0] oldest .. x[2] newest
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    __int128 xn =
        (static_cast<__int128>(1403580) * x[1] - static_cast<__int128>(810728) * x[0]) % m1;
    // The remainder takes the sign of the dividend in C++, so a negative one is moved back into
    // 0..m1-1.
    if (xn < 0) xn += m1;
    __int128 yn =
        (static_cast<__int128>(527612) * y[2] - static_cast<__int128>(1370589) * y[0]) % m2;
    if (yn < 0) yn += m2;
    // The shift runs from oldest to newest, or a value would be lost. It writes to the caller's
    // arrays, which hold the advanced state afterwards.
    x[0] = x[1], x[1] = x[2], x[2] = static_cast<int64_t>(xn);
    y[0] = y[1], y[1] = y[2], y[2] = static_cast<int64_t>(yn);
    int64_t d = x[2] - y[2];
    // A zero difference becomes m1, not 0, so the results lie in (0, 1] and can be exactly 1.0.
    if (d <= 0) d += m1;
    out.push_back(static_cast<double>(d) / 4294967087.0);
  }
  return out;
}

TEST(RandomGenerators, MersenneTwisterMatchesReferenceStream) {
  std::mt19937 ref(12345u);
  RGPtr rg = make(6, 12345);
  // A 32-bit integer times 2^-32 is exact in a double, so the streams can be compared for equality
  // without a tolerance.
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(ZQgetDoubleRV(rg.get()), ref() * std::ldexp(1.0, -32));
  // Kind -1 is the twister too; drawn unseeded it starts from seed 5489.
  RGPtr unseeded(ZQcreateRG(fake_env(), -1));
  ASSERT_TRUE(unseeded);
  EXPECT_EQ(ZQgetDoubleRV(unseeded.get()), 3499211612.0 * std::ldexp(1.0, -32));
  EXPECT_EQ(unseeded->kind, 6);
}

TEST(RandomGenerators, IntegerKindsMatchPublishedRecurrences) {
  // 2147483646 is one below the Lehmer modulus and above both ran2 moduli, so it tests how a large
  // seed is reduced.
  for (int seed : {1, 17, 987654321, 2147483646}) {
    SCOPED_TRACE(seed);
    auto lehmer = ref_lehmer(seed, 500), ran2 = ref_ran2(seed, 500), ran3 = ref_ran3(seed, 500);
    RGPtr g2 = make(2, seed), g3 = make(3, seed), g4 = make(4, seed);
    for (int i = 0; i < 500; ++i) {
      ASSERT_EQ(ZQgetDoubleRV(g2.get()), lehmer[i]) << i;
      ASSERT_EQ(ZQgetDoubleRV(g3.get()), ran2[i]) << i;
      ASSERT_EQ(ZQgetDoubleRV(g4.get()), ran3[i]) << i;
    }
  }
}

TEST(RandomGenerators, MrgFollowsTheCombinedRecurrenceFromItsSeedState) {
  RGPtr rg = make(1, 1031);
  // The seeding rule for 1031: v = 1031 / 2^15, so P1 = (1, 0), P0 = (2, 1).
  const double *s = rg->mrg;
  EXPECT_EQ(s[0], 2.0);
  EXPECT_EQ(s[1], 1.0);
  // The state holds interleaved (x, y) pairs, newest first, while ref_mrg wants each sequence
  // oldest first. The six values are copied before any draw, so the reference starts from the
  // seeded state.
  int64_t x[3] = {static_cast<int64_t>(s[4]), static_cast<int64_t>(s[2]),
                  static_cast<int64_t>(s[0])};
  int64_t y[3] = {static_cast<int64_t>(s[5]), static_cast<int64_t>(s[3]),
                  static_cast<int64_t>(s[1])};
  auto ref = ref_mrg(x, y, 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(ZQgetDoubleRV(rg.get()), ref[i]) << i;
}

TEST(RandomGenerators, SubtractiveKindFollowsLaggedFibonacciRecurrence) {
  RGPtr rg = make(5, 4242);
  // After seeding, every refill computes A[i] = A[i] - A[i+31] (i < 24) and
  // A[i] = A[i] - A[i-24] (i >= 24) modulo 1; reproduce two refills.
  std::vector<double> a(rg->sub_state, rg->sub_state + 55);
  std::vector<double> drawn;
  // A block yields 54 draws, as element 0 is never handed out: draw 0 is a[1]. The 108 draws cover
  // the seeded block and the one after the first refill.
  for (int i = 0; i < 54 * 2; ++i) drawn.push_back(ZQgetDoubleRV(rg.get()));
  for (int k = 0; k < 2; ++k) {
    if (k == 0) {
      for (int i = 1; i < 55; ++i) EXPECT_EQ(drawn[i - 1], a[i]);
    }
    // Ascending order matters: for i < 24 the partner i + 31 is still an old value, while from i =
    // 24 on the partner i - 24 is already new, so a[24] subtracts the new a[0].
    for (int i = 0; i < 55; ++i) {
      double v = a[i] - (i < 24 ? a[i + 31] : a[i - 24]);
      a[i] = v < 0 ? v + 1 : v;
    }
    if (k == 0) {
      for (int i = 1; i < 55; ++i) EXPECT_EQ(drawn[54 + i - 1], a[i]);
    }
  }
}

// Seeds at and around the moduli, and negative ones, must still give a live
// stream inside [0, 1).
TEST(RandomGenerators, LehmerAndSubtractiveAcceptEverySeed) {
  for (int kind : {2, 5}) {
    // 2147483647 is the Lehmer modulus itself, and a state reduced to 0 would stay 0 under plain
    // multiplication. INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit an
    // int.
    for (int seed : {2147483647, -1, -2147483647 - 1, -12345, 1, 0x7ffffffe}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " seed " << seed);
      RGPtr rg = make(kind, seed);
      std::set<double> seen;
      for (int i = 0; i < 2000; ++i) {
        double u = ZQgetDoubleRV(rg.get());
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        seen.insert(u);
      }
      // A stuck or short-cycled stream stays inside the range too; only the count of distinct
      // values shows it.
      EXPECT_GT(seen.size(), 1900u);
    }
  }
}

TEST(RandomGenerators, RangesOfEachKind) {
  for (int kind = 0; kind <= 6; ++kind) {
    RGPtr rg = make(kind, 777);
    double lo = 1, hi = 0, sum = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      double u = ZQgetDoubleRV(rg.get());
      lo = std::min(lo, u), hi = std::max(hi, u), sum += u;
      if (kind == 3) {
        ASSERT_LE(u, 0.99999988);
      }
      if (kind == 4) {
        // Kind 4 works on integers scaled by 1e-9, so each draw times 1e9 must be a whole number
        // apart from rounding.
        ASSERT_NEAR(u * 1e9, std::round(u * 1e9), 1e-6);
      }
    }
    EXPECT_GE(lo, 0.0) << kind;
    EXPECT_LE(hi, 1.0) << kind;
    // The mean of 20000 uniform draws has a standard deviation of about 0.002, so 0.02 leaves
    // ample room for chance.
    EXPECT_NEAR(sum / n, 0.5, 0.02) << kind;
  }
}

TEST(RandomGenerators, IntegerDraws) {
  RGPtr rg = make(6, 99);
  // The twin has the same seed but gets no integer calls, so an equal next draw proves that those
  // calls left the stream alone.
  RGPtr twin = make(6, 99);
  // An empty or reversed range returns low without consuming a draw.
  EXPECT_EQ(ZQgetInt32RV(rg.get(), 4, 4), 4);
  EXPECT_EQ(ZQgetInt32RV(rg.get(), 9, 2), 9);
  EXPECT_EQ(ZQgetDoubleRV(rg.get()), ZQgetDoubleRV(twin.get()));
  int counts[6] = {0};
  for (int i = 0; i < 6000; ++i) {
    int v = ZQgetInt32RV(rg.get(), -2, 3);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 3);
    counts[v + 2]++;
  }
  // Each of the six values is expected 1000 times with a spread of about 29, so 800 is far below
  // normal variation.
  for (int c : counts) EXPECT_GT(c, 800);
  // Kind 0 can return exactly 1.0; the integer draw still stays in range.
  RGPtr sys = make(0, 5);
  for (int i = 0; i < 1000; ++i) ASSERT_LE(ZQgetInt32RV(sys.get(), 0, 1), 1);
}

TEST(RandomGenerators, SeedingRestartsAndClockSeed) {
  for (int kind = 1; kind <= 6; ++kind) {
    RGPtr rg = make(kind, 31337);
    double first = ZQgetDoubleRV(rg.get());
    // Moves the state further on, so that reseeding has something to undo.
    ZQgetDoubleRV(rg.get());
    ZQsetRGSeed(rg.get(), 31337);
    EXPECT_EQ(ZQgetDoubleRV(rg.get()), first) << kind;
    EXPECT_EQ(ZQgetInitSeed(rg.get()), 31337);
  }
  // Seed 0 is not kept as such: the getter must then report a positive seed.
  RGPtr rg = make(6, 0);
  EXPECT_GT(ZQgetInitSeed(rg.get()), 0);
}

TEST(RandomGenerators, CreationRefusals) {
  EXPECT_EQ(ZQcreateRG(nullptr, 6), nullptr);
  EXPECT_EQ(ZQcreateRG(fake_env(), 7), nullptr);
  EXPECT_EQ(ZQcreateRG(fake_env(), -2), nullptr);
  // Kind 3 is refused with two threads but accepted with one, as the next call shows.
  EXPECT_EQ(zqi_create_rg_threads(fake_env(), 3, 2, 0), nullptr);
  RGPtr serial(zqi_create_rg_threads(fake_env(), 3, 1, 0));
  ASSERT_TRUE(serial);
  int n = 0;
  EXPECT_EQ(ZQgetRGNumThreads(serial.get(), &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(ZQgetRGNumThreads(serial.get(), nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // A serial generator has no buffer to hand out.
  EXPECT_EQ(ZQgetRGBufferPtr(serial.get(), &n), nullptr);
  EXPECT_EQ(ZQfillRGBuffer(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  RG *none = nullptr;
  ZQdisposeRG(&none);
  ZQdisposeRG(nullptr);
  // The value getters on no generator: values no draw gives, or the low end.
  ZQsetRGSeed(nullptr, 5);
  EXPECT_EQ(ZQgetInitSeed(nullptr), 0);
  EXPECT_EQ(ZQgetDoubleRV(nullptr), -1.0);
  EXPECT_EQ(ZQgetInt32RV(nullptr, 3, 9), 3);
}

TEST(RandomGenerators, PermutationsAreUniformAndComplete) {
  RGPtr rg = make(6, 2024);
  int one[1] = {0};
  double before = rg->mti;
  // A permutation of one element needs no random choice, so the twister's position mti must not
  // move.
  zq_randperm(rg.get(), 1, one);
  EXPECT_EQ(one[0], 1);
  EXPECT_EQ(rg->mti, before);
  std::vector<int> perm(50);
  zq_randperm(rg.get(), 50, perm.data());
  std::set<int> s(perm.begin(), perm.end());
  // Fifty distinct integers with minimum 1 and maximum 50 can only be 1..50, so the values are
  // 1-based and complete.
  EXPECT_EQ(s.size(), 50u);
  EXPECT_EQ(*s.begin(), 1);
  EXPECT_EQ(*s.rbegin(), 50);
}

// Buffer layout: stream i gives values i*n .. i*n+n-1, then h = R / T further
// values of each of the first T streams, then the calling thread's tail.
TEST(RandomGenerators, ParallelBufferLayout) {
  // In each row B = 4096 * n + R, for example 10000 = 4096 * 2 + 1808. A param of 0 gives 65536,
  // and 100 is raised to 4096. The last row has R = 4 on 3 threads: one further value from each of
  // streams 0, 1 and 2, then one for the tail.
  struct Case {
    int threads, param;
    uint32_t B;
    uint32_t n;
    int R;
  } cases[] = {{8, 0, 65536, 16, 0},
               {8, 10000, 10000, 2, 1808},
               {8, 100, 4096, 1, 0},
               {3, 4100, 4100, 1, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.param);
    RGPtr rg(zqi_create_rg_threads(fake_env(), -1, c.threads, c.param));
    ASSERT_TRUE(rg);
    EXPECT_EQ(rg->buffer_size, c.B);
    EXPECT_EQ(rg->per_stream, c.n);
    EXPECT_EQ(rg->remainder, c.R);
    ZQsetRGSeed(rg.get(), 1000);
    // Filling prints a timing line, so the capture has to start before the call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZQfillRGBuffer(rg.get()), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("dbg>cputime:"), std::string::npos);
    int size = 0;
    const double *buf = ZQgetRGBufferPtr(rg.get(), &size);
    ASSERT_EQ(size, static_cast<int>(c.B));
    const int S = 4096, h = c.R / c.threads;
    // One twister per stream, seeded 1000 + i and kept across the loops below, so the further
    // values continue each stream where its first n ended.
    std::vector<std::mt19937> ref;
    for (int i = 0; i < S; ++i) ref.emplace_back(1000u + i);
    for (int i = 0; i < S; ++i)
      for (uint32_t k = 0; k < c.n; ++k)
        ASSERT_EQ(buf[i * c.n + k], ref[i]() * std::ldexp(1.0, -32)) << i;
    size_t pos = static_cast<size_t>(c.n) * S;
    for (int i = 0; i < c.threads; ++i)
      for (int k = 0; k < h; ++k) ASSERT_EQ(buf[pos++], ref[i]() * std::ldexp(1.0, -32));
    // The tail comes from stream 0, after that stream's own h further values.
    for (int k = 0; k < c.R % c.threads; ++k)
      ASSERT_EQ(buf[pos++], ref[0]() * std::ldexp(1.0, -32));
    EXPECT_EQ(pos, c.B);
    // Buffered draws read the buffer in order.
    EXPECT_EQ(ZQgetDoubleRV(rg.get()), buf[0]);
    EXPECT_EQ(ZQgetDoubleRV(rg.get()), buf[1]);
  }
}

}  // namespace

namespace {

// The thread count and buffer size come from the environment's parameters.
TEST(RandomGenerators, CreateFromEnvironmentParameters) {
  int rc = -1;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr) << rc;
  RGPtr serial(ZQcreateRGMT(env, 3));
  ASSERT_TRUE(serial);
  EXPECT_EQ(serial->nthreads, 1);
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_SAMP_NUM_THREADS, 2), 0);
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_SAMP_RG_BUFFER_SIZE, 10000), 0);
  // The same kind was created above with the default single thread; with two threads it is
  // refused.
  EXPECT_EQ(ZQcreateRGMT(env, 3), nullptr);
  RGPtr par(ZQcreateRGMT(env, 6));
  ASSERT_TRUE(par);
  int n = 0;
  EXPECT_EQ(ZQgetRGNumThreads(par.get(), &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(par->buffer_size, 10000u);
  EXPECT_EQ(ZQcreateRGMT(nullptr, 6), nullptr);
  // The generators keep a pointer to the environment, so both go before it is deleted. Left to the
  // end of the scope, they would be destroyed after it.
  serial.reset();
  par.reset();
  ZQdeleteEnv(&env);
}

}  // namespace

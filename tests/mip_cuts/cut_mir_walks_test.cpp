// The kept walks of one rounding call (mir_walks) read the row's terms on
// their first walk and reuse that reading at every later scale. Each walk
// must give what a fresh cal_coef_cut / cal_coef_cut_viol gives at that
// point of the call, bit for bit: the coefficients (terms the first walk
// left out included), the violation and the scale measures. The sequences
// below go through the first trial, later trials that drop the terms the
// previous trial gave 0, and the closing pass after a cap; a second call on
// the same thread over a changed row must not see the first call's reading.
#include <random>
#include <string>
#include <vector>

#include "mip_cuts/mir_row_fixture.h"

namespace tarvo_test {
namespace {

using MirWalksTest = MirRowTest;

struct step {
  double delta, f;
  int first;
  bool scales, ratios, viol;
};

// A call's scale trials: a first trial, then trials that keep only what
// the previous one kept, with and without the measures and the violation.
const step kSteps[] = {
    {1.0, 0.4, 1, true, false, true},   {0.75, 0.3, 0, true, true, true},
    {2.0, 0.6, 0, true, true, false},   {0.5, 0.45, 0, false, false, true},
    {1.5, 0.2, 1, false, false, true},  {3.0, 0.7, 0, true, false, true},
    {0.25, 0.55, 1, true, true, false}, {1.0, 0.9, 0, true, true, true},
};

TEST_F(MirWalksTest, EveryWalkOfACallGivesTheFreshCoefficients) {
  std::mt19937 rng(913);
  int compared = 0, dropped = 0, closing = 0;
  for (int trial = 0; trial < 200; ++trial) {
    random_row row;
    make_random_row(rng, 7, trial, true, &row);
    if (testing::Test::HasFatalFailure()) return;
    const int L = row.L;
    const std::vector<int> &ind = row.ind;
    const std::vector<double> &u = row.u;
    mir_row &r = row.r;
    std::vector<mir_term> facts(L);
    mir_fill_terms(r, facts.data());
    r.term = facts.data();
    for (int ucont : {0, 1, 2}) {
      for (double cap : {1e30, 2.0, 0.5}) {
        // The trial arrays start with stale coefficients of an earlier call.
        std::vector<double> fresh(L, 7.0), kept(L, 7.0);
        mir_walks walks(r, cap, ucont, kept.data());
        for (const step &s : kSteps) {
          mir_scales s1{}, s2{};
          const double crhs = 0.5 + trial % 3;
          double want = 0, got = 0;
          if (s.viol) {
            want = cal_coef_cut_viol(r, s.delta, cap, s.f, s.first, ucont, fresh.data(),
                                     s.scales ? &s1 : nullptr, s.ratios, crhs);
            got = walks.coef_viol(s.delta, s.f, s.first, s.scales ? &s2 : nullptr, s.ratios, crhs);
          } else {
            cal_coef_cut(r, s.delta, cap, s.f, s.first, ucont, fresh.data(),
                         s.scales ? &s1 : nullptr, s.ratios);
            walks.coef(s.delta, s.f, s.first, s.scales ? &s2 : nullptr, s.ratios);
          }
          const std::string at = "trial " + std::to_string(trial) + " ucont " +
                                 std::to_string(ucont) + " cap " + std::to_string(cap) + " delta " +
                                 std::to_string(s.delta);
          // Bit for bit, the sign of a zero included.
          for (int t = 0; t < L; ++t) {
            EXPECT_EQ(std::signbit(fresh[t]), std::signbit(kept[t])) << at << " term " << t;
            EXPECT_EQ(fresh[t], kept[t]) << at << " term " << t;
          }
          EXPECT_EQ(got, want) << at;
          if (s.scales) {
            EXPECT_EQ(s1.raise, s2.raise) << at;
            EXPECT_EQ(s1.lower, s2.lower) << at;
            EXPECT_EQ(s1.ratio_max, s2.ratio_max) << at;
            EXPECT_EQ(s1.ratio_min, s2.ratio_min) << at;
          }
          ++compared;
          for (int t = 0; t < L; ++t) {
            dropped += !s.first && fresh[t] == 0.0 && r.a[t] > 0 && u[t] > 0;
            closing += ucont == 0 && cap < 1e30 && !facts[t].intlike && ind[t] >= 0 &&
                       facts[t].has_vub && r.a[t] < 0 && fresh[t] == 0.0;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
  EXPECT_GT(dropped, 100);
  EXPECT_GT(closing, 20);
}

TEST_F(MirWalksTest, ANewCallReadsItsOwnRow) {
  const int n = 4;
  DenseMip d = make_dense_mip(n, 0, 1, {{{3.0, -2.0, 1.5, 2.0}, 'G', 2.5}});
  for (int j = 0; j < n; ++j) d.ub[j] = 3;
  reload(d, {}, std::vector<double>(n, 0.0), "IICI");
  if (testing::Test::HasFatalFailure()) return;
  std::vector<int> ind{0, 1, 2, 3};
  std::vector<double> a{3.0, -2.0, 1.5, 2.0}, x{1.2, 0.4, 2.5, 0.7}, lb(b_.lb, b_.lb + n), u(n);
  double rhs = 2.5;
  ASSERT_TRUE(setup_lval(&b_, lb.data(), b_.ub, x.data(), u.data(), &rhs, 0, n, ind.data(),
                         a.data(), 1, n));
  mir_row r{n,   ind.data(), a.data(), u.data(), x.data(), lb.data(), nullptr,
            &b_, &cg_,       n,        1e-6,     10.0,     0};
  std::vector<mir_term> facts(n);
  mir_fill_terms(r, facts.data());
  r.term = facts.data();
  std::vector<double> c1(n), c2(n);
  {
    mir_walks walks(r, 1e30, 1, c1.data());
    walks.coef(1.0, 0.5, 1, nullptr, false);
  }
  // The second call's row has a complemented term and one without a range:
  // its walks must not reuse the first call's terms.
  ind[0] = ~ind[0], a[0] = -a[0], u[1] = 0.0;
  mir_walks walks(r, 2.0, 0, c2.data());
  std::vector<double> fresh(n, 5.0);
  for (const step &s : kSteps) {
    const double want =
        cal_coef_cut_viol(r, s.delta, 2.0, s.f, s.first, 0, fresh.data(), nullptr, false, 1.0);
    EXPECT_EQ(walks.coef_viol(s.delta, s.f, s.first, nullptr, false, 1.0), want);
    EXPECT_EQ(c2, fresh);
  }
  EXPECT_EQ(c2[1], 0.0);
  EXPECT_LT(c2[0], 0.0);
}

TEST_F(MirWalksTest, ANegativeTermThatWasZeroGivesARatioOfZero) {
  // 3 x0 - 0.5 x1 >= 1 over integers in [0, 3]: a later trial at scale 0.4
  // after a trial that gave x1 nothing rounds x1 to -1, a ratio 0 / -1
  // that brings the smallest ratio to 0 (the doubling stop of the
  // all-integer rounding reads it); x0 goes from 2 to 8.
  const int n = 2;
  DenseMip d = make_dense_mip(n, 0, 1, {{{3.0, -0.5}, 'G', 1.0}});
  for (int j = 0; j < n; ++j) d.ub[j] = 3;
  reload(d, {}, std::vector<double>(n, 0.0), "II");
  if (testing::Test::HasFatalFailure()) return;
  std::vector<int> ind{0, 1};
  std::vector<double> a{3.0, -0.5}, x{0.5, 1.5}, lb(b_.lb, b_.lb + n), u(n);
  double rhs = 1.0;
  ASSERT_TRUE(setup_lval(&b_, lb.data(), b_.ub, x.data(), u.data(), &rhs, 0, n, ind.data(),
                         a.data(), 1, n));
  mir_row r{n,   ind.data(), a.data(), u.data(), x.data(), lb.data(), nullptr,
            &b_, &cg_,       n,        1e-6,     10.0,     0};
  std::vector<mir_term> facts(n);
  mir_fill_terms(r, facts.data());
  r.term = facts.data();
  for (bool kept : {false, true}) {
    std::vector<double> c{2.0, 0.0};
    mir_scales sc{};
    if (kept) {
      mir_walks walks(r, 1e30, 0, c.data());
      walks.coef(0.4, 0.5, 0, &sc, true);
    } else {
      cal_coef_cut(r, 0.4, 1e30, 0.5, 0, 0, c.data(), &sc, true);
    }
    EXPECT_EQ(c[0], 8.0);
    EXPECT_EQ(c[1], -1.0);
    EXPECT_EQ(sc.ratio_max, 4.0);
    EXPECT_EQ(sc.ratio_min, 0.0) << "kept walk " << kept;
  }
}

TEST_F(MirWalksTest, LeastPositiveValueOfAnIntegerColumnSplitsItsTerm) {
  // 2.5 x0 + x1 >= 1 over integers, x0 in [0, 10] positive only from 3 on
  // (recorded by the search, no implied bound in the cut record). At scale
  // 1 the round-up 3 of 2.5 splits: 3 times a 0/1 indicator gives 8 for
  // 7.5, so x0 takes 3 + (8 - 9) / 10 = 2.9; under the cap 5 the
  // coefficient 2.5 first drops to 5 / 3 (3 x0 already exceeds 5): 2, then
  // 2 + (5 - 6) / 10 = 1.9. Without the value: 3, and 3 under the cap.
  const int n = 2;
  DenseMip d = make_dense_mip(n, 0, 1, {{{2.5, 1.0}, 'G', 1.0}});
  d.ub = {10, 3};
  reload(d, {}, std::vector<double>(n, 0.0), "II");
  if (testing::Test::HasFatalFailure()) return;
  std::vector<int> ind{0, 1};
  std::vector<double> a{2.5, 1.0}, x{0.5, 0.5}, lb(b_.lb, b_.lb + n), u(n);
  double rhs = 1.0;
  ASSERT_TRUE(setup_lval(&b_, lb.data(), b_.ub, x.data(), u.data(), &rhs, 0, n, ind.data(),
                         a.data(), 1, n));
  int *own = b_.int_least_pos;
  std::vector<int> least(b_.ip.nint + 1, 0);
  least[b_.ip.intmap[0]] = 3;
  struct Case {
    bool recorded;
    double cap, want;
  } cases[] = {{true, 1e30, 2.9}, {true, 5.0, 1.9}, {false, 1e30, 3.0}, {false, 5.0, 3.0}};
  for (const Case &k : cases) {
    b_.int_least_pos = k.recorded ? least.data() : nullptr;
    for (const cutgenar *cg :
         {static_cast<const cutgenar *>(nullptr), static_cast<const cutgenar *>(&cg_)}) {
      mir_row r{n,   ind.data(), a.data(), u.data(), x.data(), lb.data(), nullptr,
                &b_, cg,         n,        1e-6,     10.0,     0};
      std::vector<double> plain(n), kept(n);
      cal_coef_cut(r, 1.0, k.cap, 0.5, 1, 0, plain.data(), nullptr, false);
      std::vector<mir_term> facts(n);
      mir_fill_terms(r, facts.data());
      r.term = facts.data();
      mir_walks walks(r, k.cap, 0, kept.data());
      walks.coef(1.0, 0.5, 1, nullptr, false);
      const std::string at = std::string(k.recorded ? "recorded" : "none") + " cap " +
                             std::to_string(k.cap) + (cg ? " with" : " without") + " cut record";
      EXPECT_NEAR(plain[0], k.want, 1e-12) << at;
      EXPECT_EQ(kept[0], plain[0]) << at;
      EXPECT_EQ(plain[1], 1.0) << at;
    }
  }
  b_.int_least_pos = own;
}

}  // namespace
}  // namespace tarvo_test

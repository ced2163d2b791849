// The Gomory formula drops a cut that is certain to fail its acceptance
// test before mapping it back (gomory_cut_fails). That test must never
// refuse a cut the mapping, the division by the common divisor and the
// acceptance test would keep: a refused cut must come out with a scaled
// violation of at most 0 after improve_gomory. The rows mix integer-like
// and continuous terms, complemented terms and cut coefficients that the
// divisor loop reads as units, even numbers, fractions, coefficients at or
// below 1e-10 (which the violation skips but the mapping moves into the
// right-hand side) and ones beyond 1e8, with right-hand sides placed at and
// around the cut's value at the point.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip/cuts/cut_gomory_impl.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class GomoryFailsTest : public CutTest {
 protected:
  // A row over n columns of the given types, bounds and point, in the
  // normal form; the terms in `comp` complemented. Leaves the arrays in
  // the members and the facts at hand in r_.
  void make_row(const std::string &types, const std::vector<double> &ub,
                const std::vector<double> &x, const std::vector<int> &comp) {
    const int n = static_cast<int>(types.size());
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'G', 0.5}});
    for (int j = 0; j < n; ++j) d.ub[j] = ub[j];
    ASSERT_TRUE(fresh_model());
    load(d, types);
    if (testing::Test::HasFatalFailure()) return;
    ind_.resize(n), a_.assign(n, 1.0), x_ = x, lb_.assign(b_.lb, b_.lb + n), u_.assign(n, 0.0);
    for (int j = 0; j < n; ++j) ind_[j] = j;
    double rhs = 0.5;
    ASSERT_TRUE(setup_lval(&b_, lb_.data(), b_.ub, x_.data(), u_.data(), &rhs, 0, n, ind_.data(),
                           a_.data(), 1, n));
    for (int j : comp) ind_[j] = ~ind_[j], a_[j] = -a_[j];
    r_ = mir_row{n,   ind_.data(), a_.data(), u_.data(), x_.data(), lb_.data(), nullptr,
                 &b_, nullptr,     n,         1e-6,      0.0,       1};
    facts_.resize(n);
    mir_fill_terms(r_, facts_.data());
    r_.term = facts_.data();
    r_.marked = !comp.empty();
  }

  // make_row over n random columns: column 0 integer (a MIP to load), each
  // other one continuous on a coin; bound j from ub_of(j), the point's
  // value from x_of(bound); each term complemented on a coin.
  template <class UbOf, class XOf>
  void make_random_row(std::mt19937 &rng, int n, UbOf ub_of, XOf x_of) {
    std::uniform_int_distribution<int> coin(0, 1);
    std::string types(n, 'I');
    std::vector<double> ub(n), x(n);
    std::vector<int> comp;
    for (int j = 0; j < n; ++j) {
      if (j > 0 && coin(rng)) types[j] = 'C';
      ub[j] = ub_of(j);
      x[j] = x_of(ub[j]);
      if (coin(rng)) comp.push_back(j);
    }
    make_row(types, ub, x, comp);
  }

  // The early verdict on cut c >= rhs over the row, and the scaled
  // violation the full path leaves (improve_gomory, then the acceptance
  // test's measure). The row is as on entry afterwards.
  struct verdict {
    bool fails;
    double viol;
  };
  verdict judge(std::vector<double> c, double rhs, double minviol = 0) {
    const std::vector<int> ind = ind_;
    const std::vector<double> a = a_;
    gomory_state g{};
    g.r = r_;
    g.cut = c.data(), g.cut_rhs = rhs, g.cut_sense = -1, g.minviol = minviol;
    const bool fails = gomory_cut_fails(g);
    improve_gomory(g);
    const double v = zqcoff_lval(g.r, -1, g.cut, g.cut_rhs);
    std::copy(ind.begin(), ind.end(), ind_.begin());  // the complement marks back
    std::copy(a.begin(), a.end(), a_.begin());
    return {fails, v};
  }

  std::vector<int> ind_;
  std::vector<double> a_, x_, lb_, u_;
  std::vector<mir_term> facts_;
  mir_row r_{};
};

// Cuts the test must leave to the full path, and one it may drop.
TEST_F(GomoryFailsTest, RefusesOnlyWhatTheMappingCannotSave) {
  // 2 y0 + 2 y1 >= 1 at 0.3, 0.3 is not violated, but the divisor 2 gives
  // y0 + y1 >= 1, which is.
  make_row("II", {1, 1}, {0.3, 0.3}, {});
  if (testing::Test::HasFatalFailure()) return;
  verdict v = judge({2, 2}, 1);
  EXPECT_FALSE(v.fails);
  EXPECT_GT(v.viol, 0);
  // y0 >= 0.49995 is not violated at 0.5, but the complemented term of
  // coefficient -1e-11 and range 1e7 moves the right-hand side up by 1e-4
  // when it is mapped back.
  make_row("IC", {1, 1e7}, {0.5, 5e6}, {1});
  if (testing::Test::HasFatalFailure()) return;
  v = judge({1, -1e-11}, 0.49995);
  EXPECT_FALSE(v.fails);
  EXPECT_GT(v.viol, 0);
  // A unit coefficient leaves the divisor at 1: y0 + 2 y1 >= 0.2 at 0.5,
  // 0.3 fails for certain.
  make_row("II", {1, 1}, {0.5, 0.3}, {});
  if (testing::Test::HasFatalFailure()) return;
  v = judge({1, 2}, 0.2);
  EXPECT_TRUE(v.fails);
  EXPECT_LE(v.viol, 0);
}

// The test takes the terms two at a time, with the last one of an odd
// count on its own: the one unit coefficient that proves the divisor 1, or
// the one complemented tiny term that the mapping moves into the
// right-hand side, counts wherever it sits. Over n integer columns at 0.5,
// cut 3 y + ... >= 0.2 is met by far; with a unit at position p it fails
// for certain, with none it is left to the full path (the divisor 3 gives
// y + ... >= 1, which a single term at 0.5 violates). A complemented coefficient of -1e-11 at p
// with range 1e7 moves the right-hand side by 1e-4: with rhs just below the cut's value the point
// ends up violating the mapped cut, which the test must see from any position.
TEST_F(GomoryFailsTest, EveryTermCountsWhereverItSits) {
  for (int n = 1; n <= 5; ++n) {
    for (int p = -1; p < n; ++p) {
      const std::string where = "n " + std::to_string(n) + " unit at " + std::to_string(p);
      make_row(std::string(n, 'I'), std::vector<double>(n, 1), std::vector<double>(n, 0.5), {});
      if (testing::Test::HasFatalFailure()) return;
      std::vector<double> c(n, 3.0);
      if (p >= 0) c[p] = 1.0;
      const verdict v = judge(c, 0.2);
      EXPECT_EQ(v.fails, p >= 0) << where;
      if (p >= 0) {
        EXPECT_LE(v.viol, 0) << where;
      }
    }
    if (n < 2) continue;
    for (int p = 1; p < n; ++p) {
      // Column 0 integer with a unit coefficient, column p continuous with
      // a wide range, complemented at its middle, and a tiny coefficient.
      const std::string where = "n " + std::to_string(n) + " tiny at " + std::to_string(p);
      std::string types(n, 'I');
      types[p] = 'C';
      std::vector<double> ub(n, 1), x(n, 0.5);
      ub[p] = 1e7, x[p] = 5e6;
      make_row(types, ub, x, {p});
      if (testing::Test::HasFatalFailure()) return;
      std::vector<double> c(n, 0.0);
      c[0] = 1.0, c[p] = -1e-11;
      const verdict v = judge(c, 0.49995);
      EXPECT_FALSE(v.fails) << where;
      EXPECT_GT(v.viol, 0) << where;
    }
  }
}

TEST_F(GomoryFailsTest, RandomCutsRefusedStayUnviolatedAfterTheMapping) {
  std::mt19937 rng(9113);
  std::uniform_int_distribution<int> coin(0, 1), nterms(1, 7), width(1, 6), pick(0, 11);
  const double palette[] = {0.0, 1.0, -1.0, 1.0 + 1e-12, 2.0,    -2.0,
                            4.0, 0.5, -1.5, 1e-11,       -1e-11, 3e8};
  const double offsets[] = {-1e-3, -1e-9, -1e-15, 0.0, 1e-15, 1e-9, 1e-3, 0.25};
  int refused = 0, kept_unviolated = 0, violated = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = nterms(rng);
    make_random_row(
        rng, n, [&](int j) { return trial % 7 == 0 && j == n - 1 ? 1e7 : width(rng); },
        [&](double u) { return std::uniform_real_distribution<double>(0, u)(rng); });
    if (testing::Test::HasFatalFailure()) return;
    for (int k = 0; k < 8; ++k) {
      std::vector<double> c(n);
      for (int j = 0; j < n; ++j) c[j] = palette[pick(rng)];
      // The cut's value at the point as the acceptance test reads it after
      // the mapping, then right-hand sides around it.
      double at = 0;
      for (int j = 0; j < n; ++j) {
        const double y = facts_[j].y;
        if (ind_[j] < 0) at += c[j] * u_[j];
        if (std::fabs(c[j]) > 1e-10) at += (ind_[j] < 0 ? -c[j] : c[j]) * y;
      }
      for (double off : offsets) {
        const double rhs = at + off * (1 + std::fabs(at));
        const verdict v = judge(c, rhs);
        const std::string where = "trial " + std::to_string(trial) + " cut " + std::to_string(k) +
                                  " offset " + std::to_string(off);
        if (v.fails) {
          ++refused;
          EXPECT_LE(v.viol, 0) << where;
        } else if (v.viol > 0) {
          ++violated;
        } else {
          ++kept_unviolated;
        }
      }
    }
  }
  EXPECT_GT(refused, 1000);
  EXPECT_GT(violated, 1000);
  EXPECT_GT(kept_unviolated, 100);
}

// With a minimal violation m above 0 a refused cut may be violated, but by
// no more than m (by nothing for a single term, which the acceptance test
// keeps at any violation above 0). The right-hand sides put the scaled
// violation at and around m, where the verdict turns.
TEST_F(GomoryFailsTest, RandomCutsRefusedStayWithinTheMinimalViolation) {
  std::mt19937 rng(5209);
  std::uniform_int_distribution<int> coin(0, 1), nterms(1, 7), width(1, 6), pick(0, 9);
  const double palette[] = {0.0, 1.0, -1.0, 1.0 + 1e-12, 2.0, -2.0, 0.5, -1.5, -1e-11, 3e8};
  const double minviols[] = {1e-6, 0.1, 0.25};
  const double offsets[] = {-1e-3, -1e-9, -1e-15, 0.0, 1e-15, 1e-9, 1e-3};
  int refused_violated = 0, kept_above = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = nterms(rng);
    make_random_row(
        rng, n, [&](int) { return static_cast<double>(width(rng)); },
        [&](double u) {
          return coin(rng) ? std::uniform_real_distribution<double>(0, u)(rng) : u;
        });
    if (testing::Test::HasFatalFailure()) return;
    for (int k = 0; k < 6; ++k) {
      std::vector<double> c(n);
      for (int j = 0; j < n; ++j) c[j] = palette[pick(rng)];
      // The cut's value at the point after the mapping and the largest
      // coefficient the scaled violation divides by.
      double at = 0, l = 1e-6;
      for (int j = 0; j < n; ++j) {
        const double y = facts_[j].y;
        if (ind_[j] < 0) at += c[j] * u_[j];
        if (std::fabs(c[j]) > 1e-10) at += (ind_[j] < 0 ? -c[j] : c[j]) * y;
        if (y < u_[j]) l = std::max(l, std::fabs(c[j]));
      }
      for (double m : minviols) {
        for (double off : offsets) {
          const double rhs = at + m * (l > 1e-6 ? l : 1.0) * (1 + off);
          const verdict v = judge(c, rhs, m);
          const std::string where = "trial " + std::to_string(trial) + " cut " + std::to_string(k) +
                                    " m " + std::to_string(m) + " offset " + std::to_string(off);
          if (v.fails) {
            EXPECT_LE(v.viol, n == 1 ? 0.0 : m) << where;
            refused_violated += v.viol > 0;
          } else {
            kept_above += v.viol > m;
          }
        }
      }
    }
  }
  EXPECT_GT(refused_violated, 300);
  EXPECT_GT(kept_above, 300);
}

// The rounding's kept cut carries the violation its walk summed through the
// complementation trials and the strengthening: wherever the state says it
// is known, it is the held cut's zqcoff_lval bit for bit, and the pre-check
// gives the verdict it gives without it.
TEST_F(GomoryFailsTest, KnownViolationIsTheHeldCutsAfterEveryStep) {
  std::mt19937 rng(4471);
  std::uniform_int_distribution<int> coin(0, 1), nterms(2, 9), width(1, 6);
  std::uniform_real_distribution<double> coef(-3, 3);
  int known = 0, changed = 0, strengthened = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int n = nterms(rng);
    // binaries make strengthening rows
    make_random_row(
        rng, n, [&](int) { return coin(rng) ? 1.0 : static_cast<double>(width(rng)); },
        [&](double u) { return std::uniform_real_distribution<double>(0, u)(rng); });
    if (testing::Test::HasFatalFailure()) return;
    double amax = 0;
    for (int j = 0; j < n; ++j) {
      a_[j] = coin(rng) ? std::round(4 * coef(rng)) / 4 : coef(rng);
      amax = std::max(amax, std::fabs(a_[j]));
    }
    std::vector<double> cut(n), work(3 * n);
    gomory_state g{};
    g.r = r_;
    g.cut = cut.data(), g.work = work.data(), g.work_len = 3 * n;
    g.b = std::uniform_real_distribution<double>(-3, 3)(rng), g.amax = amax;
    const std::string where = "trial " + std::to_string(trial);
    bool had = false;
    double last = 0;
    const auto check = [&](const char *step) {
      if (!g.cut_sense || !g.viol_known) return;
      ++known;
      const double v = zqcoff_lval(g.r, -1, g.cut, g.cut_rhs);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(g.cut_viol), std::bit_cast<std::uint64_t>(v))
          << where << " after " << step;
      if (had && v != last) ++changed;  // a step replaced the cut
      had = true, last = v;
      gomory_state plain = g;
      plain.viol_known = false;
      EXPECT_EQ(gomory_cut_fails(g), gomory_cut_fails(plain)) << where << " after " << step;
    };
    const bool allint = cal_gomory_cut(g);
    check("the rounding");
    if (g.cut_sense && allint) {
      try_comple_gomory_cut2(g);
      check("the complementation trials");
    }
    if (g.reducible) {
      const int before = changed;
      cal_coef_gomory_cut(g);
      check("the strengthening");
      strengthened += changed - before;
    }
  }
  EXPECT_GT(known, 1000);
  EXPECT_GT(changed, 100);
  EXPECT_GT(strengthened, 0);
}

}  // namespace
}  // namespace tarvo_test

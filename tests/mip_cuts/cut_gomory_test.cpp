// The Gomory/MIR formula and its arithmetic: rows shifted to their bounds and
// back, the round-ups, the violation measure, worked cuts, and a random table
// of mixed single-row models whose every cut is checked against the row's
// feasible points, with the caller's row, indices and point unchanged after
// every call.
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {
namespace {

TEST(GomoryArithmetic, RoundUpsWithTolerance) {
  struct Case { double v, t, want; } round_up[] = {
      {2.0, 1e-4, 2}, {2.00005, 1e-4, 2}, {-1.5, 1e-4, -1}, {3e8, 1e-4, 3e8},
      {2.5, 1e-4, 3}, {-2.00005, 1e-4, -2}, {0.0, 1e-4, 0}, {0.9995, 1e-4, 1}};
  for (const Case &c : round_up) EXPECT_EQ(mir_round_up(c.v, c.t), c.want) << c.v;
  const double D = 1e-10;
  struct Case2 { double g, want; } coef[] = {
      {2.5, 3}, {2 + D / 2, 2}, {-1.5, -1}, {-2 - D / 2, -2}, {0.0, 0}, {-3e8, -3e8}, {7.0, 7}};
  for (const Case2 &c : coef) EXPECT_EQ(mir_coef_round_up(c.g, D), c.want) << c.g;
}

// A single-row model loaded into the search record, with the helpers that
// run the formula on its row.
class GomoryTest : public CutTest {
 protected:
  void reload(const MixedRow &row, const std::vector<double> &cost) {
    ASSERT_TRUE(fresh_model());
    DenseMip d = make_dense_mip(static_cast<int>(row.coef.size()), 0, 1,
                                {DenseRow{row.coef, row.sense, row.rhs}}, cost);
    d.lb = row.lb, d.ub = row.ub;
    load(d, row.types);
    row_ = row;
  }

  struct result {
    int sense = 0;
    std::vector<double> cut;  // dense over the columns
    double rhs = 0;
  };

  // Runs the formula on the row at point x in the given orientation (the
  // row's own sense for 'L'/'G'); checks that the inputs come back as they
  // went in. The cut is mapped back to the columns.
  result run(const std::vector<double> &x, int sense, double minviol = 1e-6, int work_mul = 3,
             int single = 0) {
    const int n = b_.lp.n;
    std::vector<int> ind;
    std::vector<double> a;
    for (int j = 0; j < n; ++j)
      if (row_.coef[j] != 0) ind.push_back(j), a.push_back(row_.coef[j]);
    const int L = static_cast<int>(ind.size());
    std::vector<double> lb(b_.lb, b_.lb + n), xs(x), u(L);
    double rhs = row_.rhs;
    result res;
    if (!setup_lval(&b_, lb.data(), b_.ub, xs.data(), u.data(), &rhs, 0, L, ind.data(), a.data(),
                    1, n))
      return res;
    const std::vector<double> a0(a), xs0(xs);
    const std::vector<int> ind0(ind);
    std::vector<double> cut(L, 0.0), work(work_mul * L + 1, 0.0);
    double crhs = 0;
    int cs = 0;
    gen_gomory_cut(&b_, nullptr, L, a.data(), xs.data(), nullptr, rhs, 1e-6, minviol, lb.data(),
                   sense, u.data(), cut.data(), &crhs, ind.data(), &cs, work.data(),
                   work_mul * L, single, 0);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(ind, ind0);
    EXPECT_EQ(xs, xs0);
    if (cs == 0) return res;
    undo_lval(n, b_.lp.m, b_.lb, b_.ub, nullptr, &crhs, L, ind.data(), cut.data(), b_.lp.rowtype,
              model_, 0);
    res.sense = cs, res.rhs = crhs, res.cut.assign(n, 0.0);
    for (int t = 0; t < L; ++t) res.cut[ind[t]] += cut[t];
    return res;
  }

  static double activity(const std::vector<double> &c, const std::vector<double> &x) {
    double s = 0;
    for (size_t j = 0; j < c.size(); ++j) s += c[j] * x[j];
    return s;
  }

  MixedRow row_;
};

TEST_F(GomoryTest, ShiftAndUndoMapBoundsMirroredAndFreeColumns) {
  reload(MixedRow{{2, 1, 1}, 'L', 20, {3, 0, 0}, {10, 4, 4}, "III"}, {});
  std::vector<double> lb{3, -1e30, -1e30}, ub{10, 5, 1e30}, x{4, 2, 0}, a{2, 3}, u(2);
  std::vector<int> ind{0, 1};
  double rhs = 20;
  ASSERT_EQ(setup_lval(&b_, lb.data(), ub.data(), x.data(), u.data(), &rhs, 0, 2, ind.data(),
                       a.data(), 1, 3),
            1);
  EXPECT_DOUBLE_EQ(rhs, 20 - 6 - 15);  // 2 * 3 out; mirrored: 3 (5 - y)
  EXPECT_DOUBLE_EQ(u[0], 7);
  EXPECT_DOUBLE_EQ(u[1], 1e30);
  EXPECT_DOUBLE_EQ(a[1], -3);
  EXPECT_DOUBLE_EQ(x[1], -2);
  EXPECT_DOUBLE_EQ(lb[1], -5);
  // Back: the caller restores the mirrored column first.
  lb[1] = -1e30, x[1] = 2;
  std::vector<double> c{2, 1};
  double crhs = 0;
  undo_lval(3, b_.lp.m, lb.data(), ub.data(), nullptr, &crhs, 2, ind.data(), c.data(),
            b_.lp.rowtype, model_, 0);
  EXPECT_DOUBLE_EQ(crhs, 6 - 5);
  EXPECT_DOUBLE_EQ(c[1], -1);
  // A free column cannot be shifted.
  std::vector<int> ind2{2};
  std::vector<double> a2{1};
  double r2 = 0;
  EXPECT_EQ(setup_lval(&b_, lb.data(), ub.data(), x.data(), u.data(), &r2, 0, 1, ind2.data(),
                       a2.data(), 1, 3),
            0);
}

TEST_F(GomoryTest, ReduceDropsTermsAtZeroOneBounds) {
  reload(MixedRow{{1, 1, 1}, 'L', 2, {0, 0, 0}, {1, 1, 1}, "III"}, {});
  // At x = (0, 1, 0.5): a term that only helps at lower bound 0 goes, a
  // term against the cut at upper bound 1 moves into the right-hand side.
  struct Case { int sense; std::vector<double> c, want; double want_rhs; } cases[] = {
      {-1, {-1, 1, 1}, {0, 0, 1}, -1},
      {-1, {1, -1, 1}, {1, -1, 1}, 0},
      {1, {1, -1, 1}, {0, 0, 1}, 1},
  };
  std::vector<int> ind{0, 1, 2};
  std::vector<double> x{0, 1, 0.5}, lb{0, 0, 0}, ub{1, 1, 1};
  for (Case &k : cases) {
    double rhs = 0;
    reduce_cuts_nnz(&b_, k.sense, &rhs, 3, ind.data(), k.c.data(), 0, x.data(), lb.data(),
                    ub.data(), nullptr);
    EXPECT_EQ(k.c, k.want);
    EXPECT_DOUBLE_EQ(rhs, k.want_rhs);
  }
}

TEST_F(GomoryTest, LessOrEqualRowGivesLessOrEqualCut) {
  reload(MixedRow{{2, 2}, 'L', 3, {0, 0}, {2, 2}, "II"}, {-1, -1});
  const result r = run({0.75, 0.75}, 1);
  ASSERT_EQ(r.sense, 1);
  ASSERT_GT(r.cut[0], 0);
  EXPECT_DOUBLE_EQ(r.cut[0], r.cut[1]);
  EXPECT_DOUBLE_EQ(r.rhs / r.cut[0], 1.0);  // y1 + y2 <= 1
  EXPECT_EQ(mixed_row_lost(row_, r.cut, r.sense, r.rhs, 1e-9), 0);
}

TEST_F(GomoryTest, MixedRowGivesTheMirCut) {
  // y + z >= 1.5, y integer in [0,3], z in [0,2]: MIR y + 2z >= 2 (any positive multiple).
  reload(MixedRow{{1, 1}, 'G', 1.5, {0, 0}, {3, 2}, "IC"}, {1, 3});
  const result r = run({1.5, 0}, -1);
  ASSERT_EQ(r.sense, -1);
  ASSERT_GT(r.cut[0], 0);
  EXPECT_NEAR(r.cut[1] / r.cut[0], 2.0, 1e-9);
  EXPECT_NEAR(r.rhs / r.cut[0], 2.0, 1e-9);
  EXPECT_EQ(mixed_row_lost(row_, r.cut, r.sense, r.rhs, 1e-9), 0);
}

TEST_F(GomoryTest, SinglePassReturnsTheFirstModeCut) {
  reload(MixedRow{{3, 2}, 'L', 4, {0, 0}, {2, 2}, "II"}, {-1, -1});
  // Far too high a required violation: only the single pass returns it.
  EXPECT_EQ(run({1.3333333333, 0}, 1, 100.0).sense, 0);
  const result r = run({1.3333333333, 0}, 1, 100.0, 3, 1);
  ASSERT_NE(r.sense, 0);
  EXPECT_EQ(mixed_row_lost(row_, r.cut, r.sense, r.rhs, 1e-9), 0);
}

TEST_F(GomoryTest, BinaryKnapsackAtAFractionalVertex) {
  // A >= knapsack over ten binaries (as a <= row) at a fractional vertex of a larger model.
  MixedRow row{{-300, -300, -285, -265, -230, -190, -200, -400, -200, -400}, 'L', -1656,
               std::vector<double>(10, 0.0), std::vector<double>(10, 1.0), "IIIIIIIIII"};
  reload(row, {});
  const std::vector<double> x{0.16888888888888887, 0, 0.33111111111111113, 0.66888888888888887,
                              0.33111111111111113, 1, 0.66888888888888909, 1,
                              0.66888888888888909, 1};
  const result r = run(x, 1, 0.0055);
  ASSERT_NE(r.sense, 0);
  EXPECT_EQ(mixed_row_lost(row_, r.cut, r.sense, r.rhs, 1e-9), 0);
  EXPECT_GT(activity(r.cut, x), r.rhs);
}

// Random binary and general-integer knapsacks with large coefficients (where
// the scale trials and the complementation trials run long).
TEST_F(GomoryTest, RandomWideKnapsacksKeepEveryIntegerPoint) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coef(50, 400), nitems(6, 9), coin(0, 1), cost(1, 30);
  int cuts = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = nitems(rng);
    const double ub = trial % 3 == 0 ? 2 : 1;
    MixedRow row{{}, trial % 2 ? 'L' : 'G', 0, std::vector<double>(n, 0.0),
                 std::vector<double>(n, ub), std::string(n, 'I')};
    double sum = 0;
    for (int j = 0; j < n; ++j) row.coef.push_back(coef(rng)), sum += row.coef.back() * ub;
    row.rhs = std::floor(sum * (0.3 + 0.4 * coin(rng))) + 0.5;
    std::vector<double> c(n);
    for (int j = 0; j < n; ++j) c[j] = (row.sense == 'L' ? -1 : 1) * cost(rng);
    if (row.sense == 'L' && coin(rng))  // the same row as a >= row with negated data
      for (double &a : row.coef) a = -a;
    if (row.coef[0] < 0) row.rhs = -row.rhs, row.sense = 'G', c.assign(n, 0), c[0] = 1;
    reload(row, c);
    if (testing::Test::HasFatalFailure()) return;
    // A point of a larger model: some items at a bound, several fractional.
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) {
      const int k = std::uniform_int_distribution<int>(0, 3)(rng);
      x[j] = k == 0 ? 0 : k == 1 ? ub : std::uniform_real_distribution<double>(0, ub)(rng);
    }
    const result r = run(x, row.sense == 'L' ? 1 : -1, 0.0055);
    if (!r.sense) continue;
    ++cuts;
    EXPECT_EQ(mixed_row_lost(row, r.cut, r.sense, r.rhs, 1e-9), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 30);
}

// Integer rows whose first column is positive only from a least value on
// (2 or 3, recorded by the search): every cut keeps every integer point of
// the row with that column at 0 or at that value and above.
TEST_F(GomoryTest, RandomRowsWithALeastPositiveValueKeepTheirPoints) {
  std::mt19937 rng(5099);
  std::uniform_int_distribution<int> coef(-7, 9), least(2, 3), coin(0, 1);
  std::uniform_real_distribution<double> unit(0, 1);
  int cuts = 0, changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 3;
    MixedRow row{{}, coin(rng) ? 'L' : 'G', 0, {0, 0, 0}, {6, 3, 3}, "III"};
    for (int j = 0; j < n; ++j) row.coef.push_back(coef(rng) + 0.5 * coin(rng));
    if (row.coef[0] == 0) row.coef[0] = 2.5;
    row.rhs = coef(rng) + 0.5;
    reload(row, {});
    if (testing::Test::HasFatalFailure()) return;
    const int L = least(rng);
    std::vector<int> lp(b_.ip.nint + 1, 0);
    lp[b_.ip.intmap[0]] = L;
    b_.int_least_pos = lp.data();
    std::vector<double> x{coin(rng) ? L + 0.5 * unit(rng) : 6 * unit(rng), 3 * unit(rng),
                          3 * unit(rng)};
    const result r = run(x, row.sense == 'L' ? 1 : -1, 1e-6);
    b_.int_least_pos = nullptr;
    const result plain = run(x, row.sense == 'L' ? 1 : -1, 1e-6);
    if (!r.sense) continue;
    ++cuts;
    changed += plain.sense != r.sense || plain.cut != r.cut || plain.rhs != r.rhs;
    for (int x0 = 0; x0 <= 6; ++x0) {
      if (x0 > 0 && x0 < L) continue;
      for (int x1 = 0; x1 <= 3; ++x1)
        for (int x2 = 0; x2 <= 3; ++x2) {
          const std::vector<double> p{double(x0), double(x1), double(x2)};
          const double act = activity(row.coef, p);
          if (row.sense == 'L' ? act > row.rhs + 1e-9 : act < row.rhs - 1e-9) continue;
          const double c = activity(r.cut, p);
          EXPECT_TRUE(r.sense > 0 ? c <= r.rhs + 1e-9 : c >= r.rhs - 1e-9)
              << "trial " << trial << " point " << x0 << " " << x1 << " " << x2;
        }
    }
  }
  EXPECT_GT(cuts, 40);
  EXPECT_GT(changed, 3);  // the least value shapes some cuts
}

// Random mixed rows: every cut keeps every feasible point of its row, the
// inputs come back unchanged, and most fractional points are cut off.
TEST_F(GomoryTest, RandomMixedRowsKeepEveryFeasiblePoint) {
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> coin(0, 1), small(-6, 6), nterms(2, 5), lbd(-2, 1),
      width(1, 6), work_mul(1, 3);
  const double fracs[] = {0.0, 0.25, 0.5, 0.3};
  int cuts = 0, tried = 0, violated = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int n = nterms(rng);
    MixedRow row;
    row.types.assign(n, 'I');
    for (int j = 0; j < n; ++j) {
      if (j > 0 && coin(rng) && coin(rng)) row.types[j] = 'C';
      double c = (small(rng) + fracs[trial % 4] * (coin(rng) ? 1 : -1)) * (trial % 5 == 0 ? 13.7 : trial % 5 == 1 ? 0.013 : 1.0);
      if (c == 0) c = 1;
      row.coef.push_back(c);
      const double l = lbd(rng);
      row.lb.push_back(l), row.ub.push_back(l + width(rng) + (row.types[j] == 'C' ? 0.5 : 0));
    }
    row.sense = "LGE"[trial % 3];
    // A right-hand side met by some box point, off the integer lattice.
    double act = 0;
    for (int j = 0; j < n; ++j) act += row.coef[j] * (coin(rng) ? row.lb[j] : row.ub[j]);
    row.rhs = act + (row.sense == 'L' ? 0.5 : row.sense == 'G' ? -0.5 : 0.0) + 0.37;
    std::vector<double> cost(n);
    for (int j = 0; j < n; ++j) cost[j] = small(rng);
    reload(row, cost);
    if (testing::Test::HasFatalFailure()) return;
    if (int st = solve_relaxation(); st != 1 && st != 2) continue;
    const std::vector<double> x(b_.relax.x, b_.relax.x + n);
    // Also a point of a larger model: any point of the box.
    std::vector<double> xr(n);
    for (int j = 0; j < n; ++j)
      xr[j] = std::uniform_real_distribution<double>(row.lb[j], row.ub[j])(rng);
    const int wm = work_mul(rng);
    for (int s : {1, -1}) {
      if ((row.sense == 'L' && s == -1) || (row.sense == 'G' && s == 1)) continue;
      ++tried;
      const result r = run(x, s, 1e-6, wm);
      if (r.sense) {
        ++cuts;
        const double a = activity(r.cut, x);
        if (r.sense > 0 ? a > r.rhs + 1e-7 : a < r.rhs - 1e-7) ++violated;
        EXPECT_EQ(mixed_row_lost(row, r.cut, r.sense, r.rhs, 1e-7), 0)
            << "trial " << trial << " sense " << s << " work " << wm;
      }
      const result q = run(xr, s, 1e-6, wm);
      if (q.sense) {
        EXPECT_EQ(mixed_row_lost(row, q.cut, q.sense, q.rhs, 1e-7), 0)
            << "trial " << trial << " at a box point, sense " << s << " work " << wm;
      }
    }
  }
  EXPECT_GT(cuts, tried / 4);
  EXPECT_GT(violated, cuts / 2);
}

// The later modes of the formula (other complementations of the continuous
// terms) prepare the integer-like terms exactly as the first mode does, and
// take that preparation over from it. Pinned here (minimum violation 0.01):
// rows whose first-mode cut is not violated enough and whose accepted cut
// comes from a later mode, with an integer term above half its range (so
// complemented in every mode). A later mode that missed the first mode's
// complements, or read its measures wrongly, gives another cut or none.
TEST_F(GomoryTest, LaterModeCutOverTheFirstModesIntegerComplements) {
  struct Case {
    MixedRow row;
    std::vector<double> x;
    std::vector<double> cut;  // the accepted cut, >= rhs
    double rhs;
  };
  const Case cases[] = {
      // -3.5 x0 - 0.5 x1 + 4.5 x2 >= -5.25, x1 continuous: the first mode's
      // cut -2 x0 + 2 x2 >= -3.97... is not violated at the point.
      {{{-3.5, -0.5, 4.5}, 'G', -5.25, {0, 0, 0}, {3, 2, 2}, "ICI"},
       {2.25, 1.5, 0.75},
       {-1, 0, 1},
       -1},
      // 0.5 x0 + 6 x1 + 3 x2 >= 7.125, x2 continuous.
      {{{0.5, 6, 3}, 'G', 7.125, {0, 0, 0}, {3, 3, 1}, "IIC"}, {2.25, 0.75, 0.5}, {1, 10, 0}, 10},
  };
  for (const Case &c : cases) {
    reload(c.row, std::vector<double>(c.row.coef.size(), 0.0));
    if (testing::Test::HasFatalFailure()) return;
    const result r = run(c.x, -1, 1e-2, 3, 0);
    ASSERT_EQ(r.sense, -1) << c.row.types;
    EXPECT_EQ(r.cut, c.cut) << c.row.types;
    EXPECT_EQ(r.rhs, c.rhs) << c.row.types;
    EXPECT_EQ(mixed_row_lost(c.row, r.cut, r.sense, r.rhs, 1e-7), 0) << c.row.types;
    // The first mode's own cut differs (it is the one returned as it is
    // in a single pass).
    const result s = run(c.x, -1, 1e-2, 3, 1);
    EXPECT_FALSE(s.sense == r.sense && s.cut == r.cut && s.rhs == r.rhs) << c.row.types;
  }
}

// Rows whose right-hand side is 0 after the preparation: the repair
// complements a term, and the first mode's cut (taken as it is) is rounded
// at the scale that the repaired row's own negative room gives.
TEST_F(GomoryTest, RepairedRowScalesFromItsOwnNegativeRoom) {
  struct Case {
    MixedRow row;
    std::vector<double> x;
    int sense;
    std::vector<double> cut;
    double rhs;
  };
  const Case cases[] = {
      {{{-3, -3, -3, 4}, 'L', 6, {0, 0, 0, 0}, {1, 2, 2, 3}, "IIII"},
       {0.5, 0, 1.75, 2.5},
       1,
       {0, -1, 0, 2},
       6},
      {{{-5, -1, 4, -4}, 'G', -8, {0, 0, 0, 0}, {1, 3, 2, 2}, "ICII"},
       {0, 1.5, 0.25, 1.5},
       -1,
       {-1, 0, 2, -1},
       -2},
  };
  for (const Case &c : cases) {
    reload(c.row, std::vector<double>(c.row.coef.size(), 0.0));
    if (testing::Test::HasFatalFailure()) return;
    const result r = run(c.x, c.sense, 1e-2, 3, 1);
    ASSERT_EQ(r.sense, c.sense) << c.row.types;
    EXPECT_EQ(r.cut, c.cut) << c.row.types;
    EXPECT_EQ(r.rhs, c.rhs) << c.row.types;
    EXPECT_EQ(mixed_row_lost(c.row, r.cut, r.sense, r.rhs, 1e-7), 0) << c.row.types;
  }
}

// Points close to the hull of the row's mixed-integer set: a point outside
// it (some rounding of its fractional integer values breaks the row) still
// gets a valid cut that it violates, whichever sign the fractional term's
// coefficient has and whether a continuous term takes up part of the row;
// a point whose every rounding satisfies the row gets none.
TEST_F(GomoryTest, PointsAtTheRowHullsEdge) {
  struct Case {
    MixedRow row;
    std::vector<double> x;
    bool cut;
  };
  const Case cases[] = {
      // 2 y1 + 2 y2 >= 1 over binaries: y1 + y2 >= 1 cuts (0.9, 0) off.
      {{{2, 2}, 'G', 1, {0, 0}, {1, 1}, "II"}, {0.9, 0}, true},
      {{{2, 2}, 'G', 1, {0, 0}, {1, 1}, "II"}, {1, 0.5}, false},
      // 2 y1 - 2 y2 >= 0.5: only y2 = 0 is feasible, so y2 = 0.2 is cut off.
      {{{2, -2}, 'G', 0.5, {0, 0}, {1, 1}, "II"}, {1, 0.2}, true},
      {{{2, -2}, 'G', 0.5, {0, 0}, {1, 1}, "II"}, {1, 0}, false},
      // 2 y + x >= 1, x continuous in [0, 1]: y + x >= 1 cuts (0.25, 0.5) off.
      {{{2, 1}, 'G', 1, {0, 0}, {1, 1}, "IC"}, {0.25, 0.5}, true},
      {{{2, 1}, 'G', 1, {0, 0}, {1, 1}, "IC"}, {0.5, 1}, false},
      // 2 y + x >= 1.2 needs y = 1: a point beyond the range of x is no
      // mean of feasible points, however much the row is satisfied.
      {{{2, 1}, 'G', 1.2, {0, 0}, {1, 1}, "IC"}, {0.1, 1.5}, true},
      // 3 y >= 4, y general integer in [0, 3]: y >= 2.
      {{{3, 0}, 'G', 4, {0, 0}, {3, 1}, "IC"}, {1.5, 0}, true},
      {{{3, 0}, 'G', 4, {0, 0}, {3, 1}, "IC"}, {2.2, 0}, false},
  };
  for (const Case &c : cases) {
    reload(c.row, std::vector<double>(c.row.coef.size(), 0.0));
    if (testing::Test::HasFatalFailure()) return;
    const result r = run(c.x, c.row.sense == 'L' ? 1 : -1, 1e-3);
    ASSERT_EQ(r.sense != 0, c.cut) << c.x[0] << " " << c.x[1];
    if (!c.cut) continue;
    EXPECT_EQ(mixed_row_lost(c.row, r.cut, r.sense, r.rhs, 1e-9), 0);
    EXPECT_LT(activity(r.cut, c.x), r.rhs - 1e-3);
  }
}

}  // namespace
}  // namespace tarvo_test

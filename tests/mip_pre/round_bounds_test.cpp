// The rounded bound tightening of the MIP presolve: small working records
// show the bounds each stage sets (a column whose rows all prefer one
// direction, the dual limits of a general column, the stages for one row,
// equality rows, two rows, steps and integer gaps) and the rows it deletes;
// random mixed models (binaries, general integers, continuous columns with
// slack singletons, costs of both signs) check the sweep alone against the
// brute force, and the whole presolve through ZQsolveMIP.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../common/mip_fixture.h"
#include "../common/mixed_box_model.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_pre_stages.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_round_bounds.h"
#include "mip_pre_fixture.h"

namespace {

using tarvo_test::DenseMip;

DenseMip dense(int n, const std::vector<std::vector<double>> &rows, const std::string &sense,
               const std::vector<double> &rhs, const std::vector<double> &lb,
               const std::vector<double> &ub, const std::vector<double> &cost = {}) {
  DenseMip d;
  d.n = n, d.m = static_cast<int>(rows.size());
  for (const auto &r : rows) d.a.insert(d.a.end(), r.begin(), r.end());
  d.sense.assign(sense.begin(), sense.end());
  d.rhs = rhs, d.lb = lb, d.ub = ub;
  d.cost = cost.empty() ? std::vector<double>(n, 0.0) : cost;
  return d;
}

std::vector<bool> ints(const std::string &types) {
  std::vector<bool> v;
  for (char t : types) v.push_back(t != 'C');
  return v;
}

// ---- Columns whose rows all prefer one direction ------------------------------

// x + y <= 4 and x + z <= 6 with z in [0, 1]: x, which every row wants small
// and the objective does not, rises to what the rows allow whatever y and z
// do; the row x + z <= 6 can be met by every x <= 5 only.
TEST(RoundBounds, OneSidedColumnRisesToItsRowsLimit) {
  struct Case {
    const char *what;
    char xtype;
    double yub, xub;
    double want_lb;
    bool second_row_goes;
  } cases[] = {
      {"integer x, y in [0, 1]", 'I', 1.0, 10, 3.0, false},
      {"integer x, y in [0, 1.5]", 'I', 1.5, 10, 2.0, false},
      {"continuous x, y in [0, 1.5]", 'C', 1.5, 10, 2.5, false},
      // With x <= 5 the second row is redundant; a bound moves too, so the
      // row stays for the row sweep (which finds it redundant once x's
      // upper bound is read).
      {"integer x at most 5", 'I', 1.0, 5, 3.0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string types = std::string(1, c.xtype) + "CC";
    // y and z would pay for loosening their rows: no slack partners.
    MipKernel k(dense(3, {{1, 1, 0}, {1, 0, 1}}, "LL", {4, 6}, {0, 0, 0}, {c.xub, c.yub, 1},
                      {0, -1, -1}),
                ints(types));
    k.colclass[0] = 3;
    const int r = round_bound_tighing(&k.pd, &k.ps, nullptr, nullptr, 0);
    EXPECT_GE(r, 1);
    EXPECT_DOUBLE_EQ(k.lb[0], c.want_lb);
    EXPECT_EQ(!k.row_on(1), c.second_row_goes);
  }
}

// A column that rows make redundant while no bound can move: the rows go.
// x + y <= 9 with x in [0, 5], y in [0, 4] never binds; x + w >= 20 with w
// free above stops the sweep (the row's other column has no finite bound
// on the side it needs), so x keeps its bounds while the first row goes.
TEST(RoundBounds, RedundantRowGoesWhenTheBoundCannotMove) {
  MipKernel k(dense(3, {{1, 1, 0}, {-1, 0, -1}}, "LG", {9, -20}, {0, 0, 0}, {5, 4, 1e30}),
              ints("ICC"));
  k.colclass[0] = 3;
  EXPECT_EQ(round_bound_tighing(&k.pd, &k.ps, nullptr, nullptr, 0), 2);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_DOUBLE_EQ(k.lb[0], 0.0);
}

// A column whose bounds lie within the zero tolerance goes before any class
// test, and its bounds are recorded.
TEST(RoundBounds, NearlyFixedColumnGoesWithItsBoundsRecorded) {
  MipKernel k(dense(2, {{1, 1}}, "L", {4}, {2, 0}, {2 + 5e-11, 1}), ints("CC"));
  k.colclass[0] = 3;
  std::vector<double> lbr(k.lb), ubr(k.ub);
  EXPECT_GE(round_bound_tighing(&k.pd, &k.ps, lbr.data(), ubr.data(), 0), 1);
  EXPECT_FALSE(k.present(0));
  EXPECT_EQ(lbr[0], 2.0);
  EXPECT_EQ(ubr[0], 2 + 5e-11);
}

// ---- General columns ------------------------------------------------------------

// x has a down-lock and an up-lock row; the objective is indifferent, so x
// can move to the limit of either side: a down limit of 2.3 gives an
// integer x the upper bound 3, an up limit of 2.7 the lower bound 2.
TEST(RoundBounds, GeneralColumnTakesItsRoundedDualLimits) {
  // 10 x >= 23 and x + z <= 30, the objective prefers a small x.
  {
    MipKernel k(dense(2, {{10, 0}, {1, 1}}, "GL", {23, 30}, {0, 0}, {10, 1}, {1, 0}), ints("IC"));
    k.colclass[0] = 5;
    round_bound_tighing(&k.pd, &k.ps, nullptr, nullptr, 0);
    EXPECT_DOUBLE_EQ(k.ub[0], 3.0);
  }
  // 10 x <= 27 and x + z >= -30, the objective prefers a large x.
  {
    MipKernel k(dense(2, {{10, 0}, {1, 1}}, "LG", {27, -30}, {0, 0}, {10, 1}, {-1, 0}),
                ints("IC"));
    k.colclass[0] = 5;
    round_bound_tighing(&k.pd, &k.ps, nullptr, nullptr, 0);
    EXPECT_DOUBLE_EQ(k.lb[0], 2.0);
  }
}

// A continuous column does not get an upper bound just above its lower
// bound: the limit 1e-6 becomes 1.000001.
TEST(RoundBounds, ContinuousLimitKeepsAMarginFromTheOtherBound) {
  MipKernel k(dense(2, {{1e6, 0}, {1, 1}}, "GG", {1, -5}, {0, 0}, {10, 1}), ints("CC"));
  k.colclass[0] = 5;
  round_bound_tighing(&k.pd, &k.ps, nullptr, nullptr, 0);
  EXPECT_NEAR(k.ub[0], 1.000001, 1e-12);
}

// Whether one inequality row makes a column's own bounds irrelevant to it:
// x + y <= 10 with y in [0, 5] holds for every x up to 5 and cannot bind
// below, so x's bounds matter to it unless they reach past 10.
TEST(RoundBounds, RowFreeTestReadsTheRowsLimitsOfTheColumn) {
  struct Case {
    const char *what;
    char sense;
    double xub;
    int want;
  } cases[] = {
      {"bounds reach past both limits", 'L', 12, 1},
      {"upper bound inside", 'L', 3, 0},
      {"equality row", 'E', 12, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MipKernel k(dense(2, {{1, 1}}, std::string(1, c.sense), {10}, {0, 0}, {c.xub, 5}), ints("CC"));
    EXPECT_EQ(rbt::mip_test_if_eq_row_free(&k.pd, 0, 0), c.want);
  }
}

// A call that both moves bounds and deletes rows answers 2.
TEST(RoundBounds, BoundsAndRowsTogetherAnswerTwo) {
  // x rises to 3 (first row); y + z <= 9 and x - y + z <= 20 over y in
  // [0, 1], z in [0, 4] never bind and go.
  MipKernel k(dense(3, {{1, 1, 0}, {0, 1, 1}, {1, -1, 1}}, "LLL", {4, 9, 20}, {0, 0, 0},
                    {10, 1, 4}, {0, 0, 1}),
              ints("ICI"));
  k.colclass[0] = 3, k.colclass[1] = 5, k.colclass[2] = 5;
  EXPECT_EQ(round_bound_tighing(&k.pd, &k.ps, nullptr, nullptr, 0), 2);
  EXPECT_DOUBLE_EQ(k.lb[0], 3.0);
  EXPECT_FALSE(k.row_on(1) && k.row_on(2));
}

// ---- Random models ----------------------------------------------------------------

// A small mixed model: binaries, general integers and continuous columns,
// some of them singletons of a row with a cost of either sign (slack
// partners), rows of every sense with integral or half coefficients.
// integer_rows: no continuous columns and more equalities, so that rows
// give integer gaps and columns share their two rows.
tarvo_test::BoxModel random_mixed(std::mt19937 &rng, bool integer_rows = false) {
  std::uniform_int_distribution<int> pick(0, 9);
  tarvo_test::BoxModel M;
  DenseMip &d = M.d;
  d.n = 3 + pick(rng) % 4;
  d.m = 2 + pick(rng) % 3;
  for (int j = 0; j < d.n; ++j) {
    const int t = pick(rng);
    const char type = t < 3 ? 'B' : t < 6 || integer_rows ? 'I' : 'C';
    M.types += type;
    double lo = 0, hi = 1;
    if (type == 'I') lo = -(pick(rng) % 3), hi = lo + 1 + pick(rng) % 4;
    if (type == 'C') lo = pick(rng) < 7 ? 0.0 : -1.5, hi = 0.5 * (1 + pick(rng));
    d.lb.push_back(lo), d.ub.push_back(hi);
    d.cost.push_back(pick(rng) < 3 ? 0.0 : (pick(rng) - 4.5) * (pick(rng) < 3 ? 0.5 : 1.0));
  }
  d.a.assign(static_cast<size_t>(d.m) * d.n, 0.0);
  for (int i = 0; i < d.m; ++i) {
    for (int j = 0; j < d.n; ++j) {
      if (pick(rng) < 4) continue;
      double v = pick(rng) - 4.5;
      if (integer_rows || pick(rng) < 7) v = std::round(v);
      if (v == 0.0) v = 1.0;
      d.at(i, j) = v;
    }
    const int s = pick(rng);
    d.sense.push_back(s < 4 ? 'L' : s < (integer_rows ? 6 : 8) ? 'G' : 'E');
    double lo = 0, hi = 0;
    for (int j = 0; j < d.n; ++j) {
      const double a = d.at(i, j);
      lo += std::min(a * d.lb[j], a * d.ub[j]), hi += std::max(a * d.lb[j], a * d.ub[j]);
    }
    const double r = lo + (hi - lo) * (pick(rng) + 1) / 11.0;
    d.rhs.push_back(d.sense.back() == 'E' ? std::round(r) : std::round(2 * r) / 2);
  }
  // Continuous singletons: a column of one row only.
  for (int j = 0; j < d.n; ++j)
    if (M.types[j] == 'C' && pick(rng) < 5) {
      int keep = -1;
      for (int i = 0; i < d.m; ++i) {
        if (d.at(i, j) != 0.0 && keep < 0) keep = i;
      }
      for (int i = 0; i < d.m; ++i)
        if (i != keep) d.at(i, j) = 0.0;
    }
  d.objsense = pick(rng) < 6 ? 1 : -1;
  return M;
}

// A model with integer gaps: an all-integer equality a1 x1 + a2 x2 = b w
// makes x1 and x2 either 0 or at least a gap value, and a few short rows
// over them and other columns are redundant while a gap column sits at 0.
tarvo_test::BoxModel random_gap_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> pick(0, 9);
  tarvo_test::BoxModel M;
  DenseMip &d = M.d;
  d.n = 3 + 2 + pick(rng) % 3;
  M.types = "III";
  d.lb = {0, 0, 0}, d.ub = {3.0 + pick(rng) % 2, 3, 2};
  for (int j = 3; j < d.n; ++j) {
    const bool cont = pick(rng) < 4;
    M.types += cont ? 'C' : (pick(rng) < 5 ? 'B' : 'I');
    d.lb.push_back(0), d.ub.push_back(cont ? 0.5 * (1 + pick(rng) % 6) : (M.types.back() == 'B' ? 1 : 1 + pick(rng) % 3));
  }
  for (int j = 0; j < d.n; ++j) d.cost.push_back(pick(rng) < 2 ? 0.0 : pick(rng) - 4.5);
  d.m = 1 + 1 + pick(rng) % 3;
  d.a.assign(static_cast<size_t>(d.m) * d.n, 0.0);
  d.at(0, 0) = 1 + pick(rng) % 2, d.at(0, 1) = 1 + pick(rng) % 2, d.at(0, 2) = -(4 + pick(rng) % 3);
  d.sense.push_back('E'), d.rhs.push_back(0);
  for (int i = 1; i < d.m; ++i) {
    const int k = pick(rng) % 2;  // the gap column of the row
    const bool le = pick(rng) < 5;
    d.at(i, k) = le ? 1 + pick(rng) % 3 : -(1 + pick(rng) % 3);
    double hi = 0;
    for (int j = 3; j < d.n; ++j) {
      if (pick(rng) < 4) continue;
      const double v = (pick(rng) % 7) - 3.0;
      d.at(i, j) = v == 0 ? 1 : (pick(rng) < 3 ? v + 0.5 : v);
      hi += std::max(d.at(i, j) * d.lb[j], d.at(i, j) * d.ub[j]);
    }
    // Redundant with the gap column at 0 (max activity of the others at
    // most the right-hand side of the L form), binding above.
    const double r = hi + 0.5 * (pick(rng) % 3);
    d.sense.push_back(le ? 'L' : 'G');
    d.rhs.push_back(le ? r : -r);
    if (!le)
      for (int j = 3; j < d.n; ++j) d.at(i, j) = -d.at(i, j);
  }
  d.objsense = pick(rng) < 5 ? 1 : -1;
  return M;
}

class RoundBoundsHunt : public mippre_test::PresolvedSolve {};

// One edit of a working record, the same for both twins below: a present
// column's bound moves in by one (or by half for a continuous one), its
// cost changes sign or grows, a coefficient of a live row changes, or
// nothing changes at all (the next sweep reads what the last one read).
void edit_record(MipKernel &k, unsigned r) {
  const int j = static_cast<int>((r >> 3) % k.n);
  if (r % 4 == 0 || !k.present(j)) return;
  if (r % 4 == 1) {
    const double step = mipred::is_int(&k.pd, j) ? 1.0 : 0.5;
    if (k.ub[j] - step < k.lb[j]) return;
    if ((r >> 8) % 2)
      mipred::set_ub(&k.pd, j, k.ub[j] - step);
    else
      mipred::set_lb(&k.pd, j, k.lb[j] + step);
    return;
  }
  if (r % 4 == 2) {
    k.cost[j] = (r >> 8) % 2 ? -3 * k.cost[j] - 1 : 3 * k.cost[j] + 2;
    return;
  }
  for (int i = 0; i < k.m; ++i)
    for (auto [c, v] : k.row(i))
      if (c == j && v != 0.0 && k.row_on(i)) {
        coef_stage_set(&k.pd, &k.ps, i, j, v + ((r >> 8) % 2 ? 1.0 : -0.5));
        return;
      }
}

// Two working records of one model get the same sweeps and edits; the
// second forgets the columns its sweeps left alone before every sweep.
// Both must answer alike and end every sweep alike: bounds, present
// columns, live rows, their entries and right-hand sides.
TEST(RoundBounds, ColumnsKeptFromASweepFollowTheModelsChanges) {
  std::mt19937 rng(7013);
  int kept = 0;
  for (int trial = 0; trial < 5000; ++trial) {
    const tarvo_test::BoxModel M = random_mixed(rng, trial % 4 == 3);
    SCOPED_TRACE(tarvo_test::describe(M));
    MipKernel a(M.d, ints(M.types)), b(M.d, ints(M.types));
    std::vector<int> colwork(2 * a.n + a.m + 2);
    if (mip_class_stage(&a.pd, &a.ps, colwork) < 0 || mip_class_stage(&b.pd, &b.ps, colwork) < 0)
      continue;
    for (int step = 0; step < 8; ++step) {
      b.pd.rmemo = rbt_memo{};
      const int ra = round_bound_tighing(&a.pd, &a.ps, nullptr, nullptr, step % 2);
      const int rb = round_bound_tighing(&b.pd, &b.ps, nullptr, nullptr, step % 2);
      ASSERT_EQ(ra, rb) << "step " << step;
      if (ra < 0 || ra > 2) break;
      for (int j = 0; j < a.n; ++j) {
        ASSERT_EQ(a.present(j), b.present(j)) << "column " << j << " step " << step;
        EXPECT_EQ(a.lb[j], b.lb[j]) << "column " << j << " step " << step;
        EXPECT_EQ(a.ub[j], b.ub[j]) << "column " << j << " step " << step;
        kept += a.pd.rmemo.cols.size() > static_cast<size_t>(j) && a.pd.rmemo.cols[j].held;
      }
      for (int i = 0; i < a.m; ++i) {
        ASSERT_EQ(a.row_on(i), b.row_on(i)) << "row " << i << " step " << step;
        if (!a.row_on(i)) continue;
        EXPECT_EQ(a.row(i), b.row(i)) << "row " << i << " step " << step;
        EXPECT_EQ(a.rhs[i], b.rhs[i]) << "row " << i << " step " << step;
      }
      if (HasFailure()) return;
      const unsigned r = rng();
      edit_record(a, r), edit_record(b, r);
    }
  }
  EXPECT_GT(kept, 500);
}

// Models the hunt below found, kept as fixtures: the sweep alone must keep
// their optimum.
TEST_F(RoundBoundsHunt, FoundModelsKeepTheirOptimum) {
  const char *models[] = {
      // x0 (continuous, in an equality with the slack x1) must not follow
      // the integer x3, which moves in whole units only: x0 = 0.5 at the
      // optimum, the sweep used to fix it at 0.
      "max +0x0 +3.5x1 +3.5x2 +0x3 +0x4 -1.75x5\n"
      " +2x0 -5x1 +4x3 -4x5 E -12\n"
      " -3x0 +2.5x5 G 1\n"
      " +2.5x2 +4x3 -5x4 -1x5 G -1.5\n"
      "bounds C[0,2.5] C[0,1] B[0,1] I[-1,1] B[0,1] I[-1,2]",
      // The integer x0, better per unit of room, cannot give the
      // continuous x5 its room in whole units: x5 keeps values below 2.6.
      "max -4.5x0 -2.25x1 -1.5x2 -2.25x3 +0.75x4 -3.5x5\n"
      " -3.5x0 -2.5x2 +3x3 -1x4 -4.5x5 L -24.5\n"
      " -1.5x0 -3.5x2 +0.5x3 -5x5 G -20\n"
      "bounds I[0,2] C[0,4] B[0,1] I[-1,1] B[0,1] C[0,3]",
      // x0 has two equality rows with slack partners x1 and x2: lowering
      // x0 costs 0.8 per unit in x1, which leaves 0.2 of x0's gain for
      // x3, the partner of x0's inequality row, whose move costs 0.8
      // too. x0 = 3 at the optimum; the sweep used to cap it at 0, paying
      // both partners out of the same gain.
      "min +1x0 +0.8x1 +0x2 -0.8x3 -2x4 +0x5\n"
      " +1x0 +1x1 -1x4 E 0\n"
      " +1x0 +1x2 -1x5 E 0\n"
      " +1x0 -1x3 G 0\n"
      "bounds I[0,5] C[0,100] C[0,100] C[-10,10] I[0,3] I[0,3]",
      // The mirror (x0 negated): its lower bound must stay at -3.
      "min -1x0 +0.8x1 +0x2 -0.8x3 -2x4 +0x5\n"
      " +1x0 -1x1 +1x4 E 0\n"
      " +1x0 -1x2 +1x5 E 0\n"
      " +1x0 +1x3 L 0\n"
      "bounds I[-5,0] C[0,100] C[0,100] C[-10,10] I[0,3] I[0,3]",
      // The equality gives x2 no gap: with x0 = x3 = 0 it holds x2 at 1, not at
      // its lower bound 0, yet x2 was read as 0 or at least 2, and the
      // gap stage took x2 = 2 for the only case besides 0.
      "max +0x0 +0.75x1 +4.5x2 -1.75x3\n"
      " +1x1 -2x2 +3x3 L -0\n"
      " -1x0 -3x1 -1x2 +4x3 L 5.5\n"
      " +1x0 -5x2 +1x3 E -5\n"
      "bounds B[0,1] I[-2,-1] I[0,2] B[0,1]",
      // With right-hand side 0 the gap of x2 is real (0 or at least 1);
      // both cases leave x1 at -1, and the hull's lower bound -1 was
      // rounded towards zero, to 0, above x1's upper bound.
      "max +0x0 +0.75x1 +4.5x2 -1.75x3\n"
      " +1x1 -2x2 +3x3 L -0\n"
      " -1x0 -3x1 -1x2 +4x3 L 5.5\n"
      " +1x0 -5x2 +1x3 E 0\n"
      "bounds B[0,1] I[-2,-1] I[0,2] B[0,1]",
      // x1 = 1 needs 4 from the other side of the equality, which the general
      // integer x0 gives alone at 2; one unit of that side was taken as
      // the most it can hold and x1's upper bound came down to 0.
      "max +3.5x0 +4.5x1 +0x2 +4.5x3 +0x4\n"
      " -2.5x2 E -0\n"
      " +2x3 L 0.5\n"
      " -2x0 +4x1 -3x2 -3x4 E 0\n"
      "bounds I[0,3] I[-1,1] B[0,1] B[0,1] B[0,1]",
      // x1 = -2 or at least 3 was read off the equality, whose other side at its
      // least activity leaves x1 free to 2: x0 was pushed to 3, where
      // nothing is feasible.
      "max +0.25x0 +1.25x1 +2.5x2 -0.75x3 -1.5x4 -4.5x5\n"
      " +2x0 +1x1 -2x5 L 6.5\n"
      " +2x1 +1x2 +4x3 -4x5 E 5\n"
      "bounds I[0,4] I[-2,2] I[-2,0] I[-2,1] I[0,4] I[0,4]",
  };
  for (const char *text : models) {
    SCOPED_TRACE(text);
    tarvo_test::BoxModel M;
    ASSERT_TRUE(tarvo_test::parse_box_model(text, &M));
    const std::optional<double> opt = tarvo_test::box_brute_force(env_, M);
    ASSERT_TRUE(opt.has_value());
    for (int backward : {0, 1}) {
      MipKernel k(M.d, ints(M.types));
      std::vector<int> colwork(2 * k.n + k.m + 2);
      ASSERT_GE(mip_class_stage(&k.pd, &k.ps, colwork), 0);
      ASSERT_GE(round_bound_tighing(&k.pd, &k.ps, nullptr, nullptr, backward), 0);
      const std::optional<double> ropt =
          tarvo_test::box_brute_force(env_, tarvo_test::BoxModel{k.reduced(), M.types});
      ASSERT_TRUE(ropt.has_value());
      EXPECT_NEAR(*ropt, *opt, 1e-6);
    }
  }
}

// The sweep alone on the working record (after the classification that
// gives the column classes), forward and backward: the reduced model keeps
// the brute-force optimum.
TEST_F(RoundBoundsHunt, SweepAloneKeepsTheOptimum) {
  std::mt19937 rng(6615);
  int changed = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const tarvo_test::BoxModel M =
        trial % 5 == 4 ? random_gap_model(rng) : random_mixed(rng, trial % 4 == 3);
    SCOPED_TRACE(tarvo_test::describe(M));
    const std::optional<double> opt = tarvo_test::box_brute_force(env_, M);
    MipKernel k(M.d, ints(M.types));
    std::vector<int> colwork(2 * k.n + k.m + 2);
    if (mip_class_stage(&k.pd, &k.ps, colwork) < 0) continue;
    std::vector<double> lbr(k.lb), ubr(k.ub);
    const bool records = trial % 3 == 0;
    const int r = round_bound_tighing(&k.pd, &k.ps, records ? lbr.data() : nullptr,
                                      records ? ubr.data() : nullptr, trial % 2);
    ASSERT_TRUE(r >= -1 && r <= 2) << r;
    changed += r > 0;
    if (r < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    tarvo_test::BoxModel R{k.reduced(), M.types};
    const std::optional<double> ropt = tarvo_test::box_brute_force(env_, R);
    ASSERT_EQ(ropt.has_value(), opt.has_value());
    if (opt) {
      EXPECT_NEAR(*ropt, *opt, 1e-6);
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(changed, 100);
}

// x in [0, 2] is held down by x + 2 y1 >= 2 and x + 2 y2 >= 0, whose
// other terms move in steps of 2: x sits at 0 or 2. Its one row on the
// other side, x + 3 z + 0.5 w <= 4, must take a whole step of x, and w
// (0.5 at most) cannot matter for it: w leaves the row at its upper bound.
TEST_F(RoundBoundsHunt, StepColumnsRowLosesTheColumnsTooSmallForAStep) {
  const DenseMip d = dense(5, {{1, 2, 0, 0, 0}, {1, 0, 2, 0, 0}, {1, 0, 0, 3, 0.5}}, "GGL",
                           {2, 0, 4}, {0, 0, 0, 0, 0}, {2, 3, 3, 1, 1}, {1, 1, 1, -2, -1});
  const std::string types = "IIIBC";
  MipKernel k(d, ints(types));
  k.colclass[0] = 5;
  EXPECT_EQ(round_bound_tighing(&k.pd, &k.ps, nullptr, nullptr, 0), 2);
  EXPECT_EQ(k.row(2).size(), 2u);
  for (auto [j, v] : k.row(2)) {
    EXPECT_NE(j, 4) << "w stays in the row with " << v;
  }
  EXPECT_NEAR(k.rhs[2], 3.5, 1e-12);
  const std::optional<double> opt = tarvo_test::box_brute_force(env_, {d, types});
  const std::optional<double> ropt = tarvo_test::box_brute_force(env_, {k.reduced(), types});
  ASSERT_TRUE(opt && ropt);
  EXPECT_NEAR(*ropt, *opt, 1e-9);
}

// x2 in [-1, 1] wants up and is held by -2 x2 - 3 x3 >= -2 and -2 x0 +
// 2 x1 + x2 <= 1, whose other terms move in steps of 3 and 2: x2 sits at 1
// or -1. Its row on the other side, 3 x1 - x2 + x3 <= 2, holds at x2 = 1
// only by x3's room (3 x1 + x3 <= 3), so x3 must stay: taken out at 1 the
// row cut off x1 = 1, x3 = 0, the optimum (a mixed-box hunt find).
TEST_F(RoundBoundsHunt, StepColumnsRowKeepsASmallColumnItNeedsAtTheBound) {
  const DenseMip d = dense(4, {{0, 0, -2, -3}, {-2, 2, 1, 0}, {0, 3, -1, 1}}, "GLL", {-2, 1, 2},
                           {0, 0, -1, 0}, {1, 1, 1, 1}, {-5, -5, -0.5, -1.5});
  const std::string types = "BBIB";
  MipKernel k(d, ints(types));
  k.colclass[2] = 5;
  const int r = round_bound_tighing(&k.pd, &k.ps, nullptr, nullptr, 0);
  EXPECT_GE(r, 0);
  const std::optional<double> opt = tarvo_test::box_brute_force(env_, {d, types});
  const std::optional<double> ropt = tarvo_test::box_brute_force(env_, {k.reduced(), types});
  ASSERT_TRUE(opt && ropt);
  EXPECT_NEAR(*opt, -10.5, 1e-9);
  EXPECT_NEAR(*ropt, *opt, 1e-9);
}

// A model the hunt below found: the presolve's rounding finds the optimum
// -1 and the bound stages leave a reduced model whose root bound meets it,
// so the reduced search finds nothing better. The held incumbent is the
// optimum (the solve used to answer "infeasible").
TEST_F(RoundBoundsHunt, HeldIncumbentIsOptimalWhenTheReducedSearchFindsNothingBetter) {
  mippre_test::Spec s;
  s.rows = {{0, -5, 4, 0, 1, -5}, {0, 0, 1, 4, 0, -1}};
  s.sense = "GL";
  s.rhs = {-1, 5};
  s.lb = {-1, 0, 0, 0, -2, 0}, s.ub = {0, 3, 3, 3, -1, 1};
  s.cost = {0, 0, 0, 0.5, 1.5, 0};
  s.types = "IIIIII";
  s.objsense = ZQ_MAX;
  for (int level : {3070, 0}) expect_optimum_at(s, level, -1.0, 1e-9);
}

// The whole presolve at its default level: optimum of the brute force, the
// point meets the loaded model.
TEST_F(RoundBoundsHunt, PresolvedSolveKeepsTheOptimum) {
  std::mt19937 rng(6616);
  for (int trial = 0; trial < 400; ++trial) {
    const tarvo_test::BoxModel M =
        trial % 5 == 4 ? random_gap_model(rng) : random_mixed(rng, trial % 4 == 3);
    SCOPED_TRACE(tarvo_test::describe(M));
    const std::optional<double> opt = tarvo_test::box_brute_force(env_, M);
    fresh_model();
    mippre_test::Spec s;
    for (int i = 0; i < M.d.m; ++i)
      s.rows.emplace_back(M.d.a.begin() + i * M.d.n, M.d.a.begin() + (i + 1) * M.d.n);
    s.sense.assign(M.d.sense.begin(), M.d.sense.end());
    s.rhs = M.d.rhs, s.lb = M.d.lb, s.ub = M.d.ub, s.cost = M.d.cost, s.types = M.types;
    s.objsense = M.d.objsense;
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(3070, &status), 0);
    if (!opt) {
      EXPECT_TRUE(status == ZQ_STATUS_INFEASIBLE || status == ZQ_STATUS_INFORUNB) << status;
      continue;
    }
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), *opt, 1e-6);
    const mippre_test::Violation v =
        mippre_test::violation(mippre_test::read_loaded(model_), mip_x());
    EXPECT_LE(v.rows_bounds, 1e-6);
    EXPECT_LE(v.integrality, 1e-6);
    if (HasFailure()) return;
  }
}

}  // namespace

// Row activity bounds: the set-ups on small rows, the four incremental
// updates checked against a from-scratch set-up over thousands of random
// bound changes, the numerical guards (big jumps, unsafe and inexact
// marks, the objective's update limit), the side computations and the
// infeasibility and redundancy test.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mip/data/lpdata_activity.h"
#include "mip_data_fixture.h"

namespace tarvo_test {
namespace {

class LpdataActivity : public MipDataTest {
 protected:
  // Loads d as a continuous model, allocates with activity arrays and sets
  // up from the model's bounds.
  void build(const DenseMip &d, bool integer = false) {
    load(d, integer);
    ASSERT_EQ(lpdata_allocate(model_, 1, 1, &lp_, 0, 0, 1e-9, 0, 0, 0), 0);
    work_.assign(2 * lp_.n + lp_.m + 1, 0.0);
    ASSERT_EQ(lpdata_setup_rowbounds(&lp_, model_, work_.data(), 0, nullptr, nullptr, nullptr), 1);
  }
  std::vector<double> work_;
};

TEST_F(LpdataActivity, SetUpAndOneUpperBoundChange) {
  build(make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 4}}, {1, 1}));
  EXPECT_EQ(lp_.row_nnz[0], 3);
  EXPECT_EQ(lp_.row_nmin[0], 3);
  EXPECT_EQ(lp_.row_nmax[0], 2);
  EXPECT_EQ(lp_.row_minres[0], 4.0);
  EXPECT_EQ(lp_.row_maxres[0], -16.0);
  std::vector<int> red(1, -1);
  EXPECT_EQ(lpdata_test_infeas_rows(&lp_, red.data(), 1e-9), 0);
  EXPECT_EQ(red[0], 0);
  lpdata_update_row_lp_ubound(&lp_, 1, 10.0, 1.0);
  EXPECT_EQ(lp_.row_maxres[0], -7.0);
  EXPECT_EQ(lp_.row_nmax[0], 2);
  EXPECT_EQ(lp_.row_nupd[0], 1);
  EXPECT_EQ(lp_.obj_maxres, -11.0);
  EXPECT_EQ(lp_.obj_nupd, 1);
}

TEST_F(LpdataActivity, InfiniteBoundsAndBigJumps) {
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 4}, {{-1, 0}, 'G', -50}});
  d.lb[0] = -1e30;
  build(d);
  EXPECT_EQ(lp_.row_nmin[0], 2);  // slack and x1 only
  lpdata_update_row_lp_lbound(&lp_, 0, -1e30, 0.0);
  EXPECT_EQ(lp_.row_nmin[0], 3);
  EXPECT_EQ(lp_.row_minres[0], 4.0);
  EXPECT_EQ(lp_.row_nmax[1], 2);  // -x0 has a finite maximum now
  // 1 -> 1e14 is a big jump: rows flagged, not updated, not counted.
  lpdata_update_row_lp_lbound(&lp_, 0, 0.0, 1.0);
  const double before = lp_.row_minres[0];
  lpdata_update_row_lp_lbound(&lp_, 0, 1.0, 1e14);
  EXPECT_TRUE(lp_.rowflags[0] & ROWF_UNSAFE);
  EXPECT_TRUE(lp_.rowflags[1] & ROWF_UNSAFE);
  EXPECT_EQ(lp_.row_minres[0], before);
  EXPECT_EQ(lp_.nunsafe, 0);
  // A single-row set-up clears the mark.
  std::vector<double> lb{1e14, 0}, ub{10, 10}, rhs{4, -50};
  lpdata_setup_rowbounds_irow(&lp_, rhs.data(), lb.data(), ub.data(), nullptr, nullptr, nullptr, 0,
                              nullptr);
  EXPECT_FALSE(lp_.rowflags[0] & ROWF_UNSAFE);
  EXPECT_EQ(lp_.row_minres[0], 4.0 - 1e14);
  EXPECT_EQ(lpdata_test_infeas_rows(&lp_, nullptr, 1e-9), -1);
  lb[0] = 2e15;  // beyond 1e15 the product is enlarged to err on the safe side
  lpdata_setup_rowbounds_irow(&lp_, rhs.data(), lb.data(), ub.data(), nullptr, nullptr, nullptr, 0,
                              nullptr);
  EXPECT_EQ(lp_.row_minres[0], 4.0 - 2e15 * 1.0000000000000002);
  EXPECT_NE(lp_.row_minres[0], 4.0 - 2e15);
}

TEST_F(LpdataActivity, LargeNonIntegralChangesMarkInexact) {
  build(make_dense_mip(2, 0, 1e6, {{{1, 1}, 'L', 4}, {{2, 1}, 'L', 4}, {{1e9, 1}, 'L', 4}}));
  lpdata_update_row_lp_ubound(&lp_, 0, 1e6, 5000.5);
  EXPECT_TRUE(lp_.rowflags[0] & ROWF_INEXACT);   // |delta * 1| = 994999.5
  EXPECT_FALSE(lp_.rowflags[1] & ROWF_INEXACT);  // |delta * 2| = 1989999
  EXPECT_TRUE(lp_.rowflags[2] & ROWF_INEXACT);   // coefficient above 1e8
}

TEST_F(LpdataActivity, InexactTestHandlesProductsBeyondInt32) {
  // delta * a = 3e9 exceeds the 32-bit range; it is integral, so no mark.
  build(make_dense_mip(2, 0, 4e9, {{{1, 1}, 'L', 1e10}}));
  lpdata_update_row_lp_ubound(&lp_, 0, 4e9, 1e9);
  EXPECT_FALSE(lp_.rowflags[0] & ROWF_INEXACT);
  EXPECT_EQ(lp_.row_maxres[0], 1e10 - 1e9 - 4e9);
}

// Integer steps of one unit and of more, each on its own column whose
// entries (one row each) straddle 1e8: a row becomes unsafe (and is counted)
// exactly when the step times its entry exceeds 1e8, and inexact exactly
// when the entry does; every row counts the update and moves its sum by
// exactly the step times the entry.
TEST_F(LpdataActivity, IntegerStepsMarkOnlyEntriesAboveTheLimit) {
  const std::vector<double> a = {1, 3e8, -2e8, 1e8, -1e8, 6e7};
  struct Step {
    bool lower;
    int from, to;
  };
  const Step steps[] = {{false, 3, 2}, {true, 0, 1}, {true, 0, 2}, {false, 3, 0}};
  const int ns = 4, na = static_cast<int>(a.size());
  std::vector<DenseRow> rows;
  for (int c = 0; c < ns; ++c)
    for (const double v : a) {
      std::vector<double> coef(ns, 0.0);
      coef[c] = v;
      rows.push_back({coef, 'L', 1e9});
    }
  build(make_dense_mip(ns, 0, 3, rows), true);
  ASSERT_EQ(lp_.m, ns * na);
  const std::vector<double> minres(lp_.row_minres, lp_.row_minres + lp_.m);
  const std::vector<double> maxres(lp_.row_maxres, lp_.row_maxres + lp_.m);
  int unsafe = 0;
  for (int c = 0; c < ns; ++c) {
    const Step &st = steps[c];
    if (st.lower)
      lpdata_update_row_lbound(&lp_, c, st.from, st.to);
    else
      lpdata_update_row_ubound(&lp_, c, st.from, st.to);
    const double delta = st.from - st.to;
    for (int r = 0; r < na; ++r) {
      const int i = c * na + r;
      const bool big = std::fabs(delta * a[r]) > 1e8;
      unsafe += big;
      EXPECT_EQ((lp_.rowflags[i] & ROWF_UNSAFE) != 0, big) << "row " << i;
      EXPECT_EQ((lp_.rowflags[i] & ROWF_INEXACT) != 0, std::fabs(a[r]) > 1e8) << "row " << i;
      EXPECT_EQ(lp_.row_nupd[i], 1) << "row " << i;
      const bool min_side = st.lower ? a[r] > 0 : a[r] < 0;
      EXPECT_EQ(lp_.row_minres[i], minres[i] + (min_side ? delta * a[r] : 0.0)) << "row " << i;
      EXPECT_EQ(lp_.row_maxres[i], maxres[i] + (min_side ? 0.0 : delta * a[r])) << "row " << i;
    }
  }
  EXPECT_EQ(lp_.nunsafe, unsafe);
}

TEST_F(LpdataActivity, IntegerUpdatesAndObjectiveLimit) {
  std::vector<double> cost(12, 1.0);
  std::vector<double> coef(12, 1.0);
  build(make_dense_mip(12, 0, 5, {{coef, 'L', 30}}, cost), true);
  // Infinite to infinite changes nothing, not even the objective counters.
  lpdata_update_row_ubound(&lp_, 0, 2147483647, 2147483647);
  EXPECT_EQ(lp_.row_nupd[0], 0);
  EXPECT_EQ(lp_.obj_nupd, 0);
  for (int k = 0; k < 10000; ++k) lpdata_update_row_ubound(&lp_, k % 12, 5, 5);
  EXPECT_FALSE(lp_.obj_flags & OBJF_UNSAFE);
  lpdata_update_row_ubound(&lp_, 0, 5, 4);
  EXPECT_TRUE(lp_.obj_flags & OBJF_UNSAFE);  // the 10001st update
  const double frozen = lp_.obj_maxres;
  lpdata_update_row_ubound(&lp_, 1, 5, 4);
  EXPECT_EQ(lp_.obj_maxres, frozen);
  EXPECT_EQ(lp_.obj_nupd, 10001);  // not counted once unsafe
}

TEST_F(LpdataActivity, SmallObjectiveNeverHitsTheUpperLimit) {
  build(make_dense_mip(2, 0, 5, {{{1, 1}, 'L', 30}}, {1, 1}), true);
  for (int k = 0; k < 10005; ++k) lpdata_update_row_ubound(&lp_, 0, 5, 5);
  EXPECT_FALSE(lp_.obj_flags & OBJF_UNSAFE);
  lpdata_update_row_lbound(&lp_, 0, 0, 0);
  EXPECT_TRUE(lp_.obj_flags & OBJF_UNSAFE);  // the lower variant has no size exemption
}

// A from-scratch activity of every row for the current bounds.
void expect_rows_match_scratch(const lpdata &lp, const std::vector<double> &rhs,
                               const std::vector<double> &lb, const std::vector<double> &ub,
                               const std::vector<int> &intmap, const std::vector<int> &ilb,
                               const std::vector<int> &iub) {
  for (int i = 0; i < lp.m; ++i) {
    if (lp.rowflags[i] & ROWF_UNSAFE) continue;
    lpdata_activity s{};
    lpdata_setup_rowbounds_irow2(&lp, rhs.data(), lb.data(), ub.data(), intmap.data(), ilb.data(),
                                 iub.data(), i, nullptr, -1, &s, nullptr);
    ASSERT_EQ(lp.row_nnz[i], s.nnz) << i;
    ASSERT_EQ(lp.row_nmin[i], s.nmin) << i;
    ASSERT_EQ(lp.row_nmax[i], s.nmax) << i;
    const double tol = 1e-9 * (1 + std::fabs(s.minres) + std::fabs(rhs[i]) + 1e3);
    ASSERT_NEAR(lp.row_minres[i], s.minres, tol) << i;
    ASSERT_NEAR(lp.row_maxres[i], s.maxres, tol) << i;
  }
}

TEST_F(LpdataActivity, RandomUpdatesAgreeWithScratch) {
  std::mt19937 rng(7);
  const int n = 12, m = 8;
  std::uniform_real_distribution<double> U(-1, 1);
  std::vector<DenseRow> rows;
  const char senses[] = {'L', 'G', 'E'};
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n, 0.0), senses[i % 3], std::round(10 * U(rng))};
    for (int j = 0; j < n; ++j)
      if (U(rng) > 0.2) r.coef[j] = std::round(100 * U(rng)) / 10.0;
    rows.push_back(r);
  }
  DenseMip d = make_dense_mip(n, -20, 20, rows);
  build(d);
  std::vector<int> intmap(n + m, -1), ilb(n / 2), iub(n / 2);
  for (int j = 0; j < n / 2; ++j) intmap[2 * j] = j, ilb[j] = -20, iub[j] = 20;
  std::vector<double> lb(n, -20), ub(n, 20);
  std::vector<double> rhs(d.rhs);
  std::vector<double> rhs_work(m);
  ASSERT_EQ(lpdata_setup_rowbounds2(&lp_, model_, rhs_work.data(), 0, lb.data(), ub.data(),
                                    intmap.data(), ilb.data(), iub.data()), 1);
  const double choices[] = {-1e30, -7.5, -3, 0, 0.25, 2, 11, 1e30};
  for (int step = 0; step < 4000; ++step) {
    const int j = static_cast<int>(rng() % n);
    const bool lower = rng() % 2;
    if (intmap[j] >= 0) {
      const int k = intmap[j];
      int v = static_cast<int>(rng() % 41) - 20;
      if (rng() % 8 == 0) v = lower ? -2147483647 - 1 : 2147483647;
      int &b = lower ? ilb[k] : iub[k];
      if (lower && v > iub[k]) v = iub[k];
      if (!lower && v < ilb[k]) v = ilb[k];
      const int old = b;
      b = v;
      lower ? lpdata_update_row_lbound(&lp_, j, old, v) : lpdata_update_row_ubound(&lp_, j, old, v);
    } else {
      double v = choices[rng() % 8];
      double &b = lower ? lb[j] : ub[j];
      if (lower && v > ub[j]) v = ub[j];
      if (!lower && v < lb[j]) v = lb[j];
      const double old = b;
      b = v;
      lower ? lpdata_update_row_lp_lbound(&lp_, j, old, v)
            : lpdata_update_row_lp_ubound(&lp_, j, old, v);
    }
    if (step % 50 == 0) expect_rows_match_scratch(lp_, rhs, lb, ub, intmap, ilb, iub);
  }
  expect_rows_match_scratch(lp_, rhs, lb, ub, intmap, ilb, iub);
  // The objective agrees too when it stayed safe.
  if (!(lp_.obj_flags & OBJF_UNSAFE)) {
    lpdata_activity s{};
    lpdata_setup_rowbounds_obj2(&lp_, lb.data(), ub.data(), intmap.data(), ilb.data(), iub.data(),
                                nullptr, -1, &s);
    EXPECT_EQ(lp_.obj_nmin, s.nmin);
    EXPECT_EQ(lp_.obj_nmax, s.nmax);
  }
}

TEST_F(LpdataActivity, SideComputationsLeaveOneColumnOut) {
  build(make_dense_mip(3, 0, 4, {{{2, -1, 3}, 'G', 1}}, {1, -2, 0}));
  std::vector<double> lb(3, 0), ub(3, 4), rhs{1};
  lpdata_activity s{};
  double coef = 0;
  lpdata_setup_rowbounds_irow2(&lp_, rhs.data(), lb.data(), ub.data(), nullptr, nullptr, nullptr,
                               0, nullptr, 2, &s, &coef);
  EXPECT_EQ(coef, 3.0);
  EXPECT_EQ(s.nnz, 3);  // slack, x0, x1
  EXPECT_EQ(s.maxres, 1.0 - 8.0);
  EXPECT_EQ(s.minres, 1.0 + 4.0);
  const int cols[] = {0, 1, 2};
  const double vals[] = {2, 0, 3};  // the exact zero is no term
  lpdata_cal_rowbounds_row(LPD_ROW_LE, 3, cols, vals, 5.0, lb.data(), ub.data(), nullptr, nullptr,
                           nullptr, &s);
  EXPECT_EQ(s.nnz, 3);
  EXPECT_EQ(s.maxres, 5.0 - 20.0);
  lpdata_setup_rowbounds_obj2(&lp_, lb.data(), ub.data(), nullptr, nullptr, nullptr, nullptr, 0, &s);
  EXPECT_EQ(s.nnz, 1);
  EXPECT_EQ(s.minres, 8.0);
}

TEST_F(LpdataActivity, InfeasibleAndRedundantRows) {
  DenseMip d = make_dense_mip(2, 0, 1,
                              {{{1, 1}, 'L', 5},     // redundant
                               {{1, 1}, 'N', 0},     // free: removed
                               {{1, 1}, 'G', -1},    // redundant
                               {{1, 1}, 'E', 3}});   // infeasible
  d.ub[1] = 1e30;
  build(d);
  std::vector<int> red(4, -1);
  // The equality's maximum is infinite, so it is never judged infeasible.
  EXPECT_EQ(lpdata_test_infeas_rows(&lp_, red.data(), 1e-9), 0);
  EXPECT_EQ(red, (std::vector<int>{0, 1, 1, 0}));
  EXPECT_TRUE(lp_.rowflags[1] & ROWF_REMOVED);
  lpdata_update_row_lp_ubound(&lp_, 1, 1e30, 1.0);
  EXPECT_EQ(lpdata_test_infeas_rows(&lp_, red.data(), 1e-9), -4);
}

// The infeasibility test answers the same with and without the redundancy
// marks: random rows of each sense (a column with an infinite bound among
// them) over random bound moves both ways (crossed bounds among them), many
// leaving a row violated or at its edge.
TEST_F(LpdataActivity, InfeasibilityAnswerSameWithoutRedundancyMarks) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coef(-3, 3), bnd(-4, 4), pick(0, 5), sense(0, 5);
  const char senses[] = {'L', 'G', 'E', 'N', 'L', 'G'};
  std::vector<DenseRow> rows;
  for (int r = 0; r < 12; ++r) {
    const char c = senses[sense(rng)];
    std::vector<double> a(6, 0.0);
    for (int k = 0; k < 3; ++k) a[pick(rng)] = coef(rng) * (r % 5 == 0 && c != 'E' ? 0.1 : 1.0);
    a[r % 6] = r % 2 ? 1 : -2;
    const double rhs = c == 'E' ? bnd(rng) / 4.0 : bnd(rng) + (c == 'L' ? 4 : -4);
    rows.push_back({a, c, rhs});
  }
  DenseMip d = make_dense_mip(6, -2, 2, rows);
  d.ub[5] = 1e30;
  build(d);
  std::vector<double> lb(d.lb), ub(d.ub);
  int infeasible = 0;
  for (int step = 0; step < 3000; ++step) {
    const int j = pick(rng);
    const double v = bnd(rng) / 2.0;
    if (step % 3 == 2) {  // the column's own bounds again
      lpdata_update_row_lp_lbound(&lp_, j, lb[j], d.lb[j]);
      lpdata_update_row_lp_ubound(&lp_, j, ub[j], d.ub[j]);
      lb[j] = d.lb[j], ub[j] = d.ub[j];
    } else if (step % 3 == 0) {  // may cross the lower bound
      lpdata_update_row_lp_ubound(&lp_, j, ub[j], v);
      ub[j] = v;
    } else if (step % 3 == 1) {
      lpdata_update_row_lp_lbound(&lp_, j, lb[j], v);
      lb[j] = v;
    }
    std::vector<int> red(lp_.m, -1);
    for (const double t : {1e-9, 0.5}) {
      const int with = lpdata_test_infeas_rows(&lp_, red.data(), t);
      infeasible += with != 0;
      ASSERT_EQ(lpdata_test_infeas_rows(&lp_, nullptr, t), with)
          << "step " << step << " tolerance " << t;
    }
  }
  EXPECT_GT(infeasible, 100);
  EXPECT_LT(infeasible, 5900);
}

// A model without integer columns has an empty integer record (no map, no
// integer bounds), and a search over it keeps no working bounds: the set-up
// then takes every bound from the model and agrees with the plain set-up.
TEST_F(LpdataActivity, SetUpWithoutIntegerColumns) {
  DenseMip d = make_dense_mip(3, 0, 4, {{{2, -1, 3}, 'G', 1}, {{1, 1, 0}, 'L', 5}}, {1, -2, 1});
  d.lb[1] = -1e30;
  build(d);
  ASSERT_EQ(ipdata_allocate(model_, &lp_, 1, 0, 0, &ip_, 1e-9, 1e-6, 0, nullptr), 0);
  ASSERT_EQ(ip_.nint, 0);
  const lpdata_activity want[2] = {
      {lp_.row_nnz[0], lp_.row_nmax[0], lp_.row_nmin[0], lp_.row_maxres[0], lp_.row_minres[0]},
      {lp_.row_nnz[1], lp_.row_nmax[1], lp_.row_nmin[1], lp_.row_maxres[1], lp_.row_minres[1]}};
  const double obj_min = lp_.obj_minres, obj_max = lp_.obj_maxres;
  std::vector<double> rhs(2), lb(d.lb), ub(d.ub);
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given ? "given bounds" : "model bounds");
    for (int i = 0; i < 2; ++i) lp_.row_nnz[i] = lp_.row_nmin[i] = lp_.row_nmax[i] = -7;
    ASSERT_EQ(lpdata_setup_rowbounds2(&lp_, model_, rhs.data(), 0, given ? lb.data() : nullptr,
                                      given ? ub.data() : nullptr, ip_.intmap, ip_.ilb, ip_.iub),
              1);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(lp_.row_nnz[i], want[i].nnz) << i;
      EXPECT_EQ(lp_.row_nmin[i], want[i].nmin) << i;
      EXPECT_EQ(lp_.row_nmax[i], want[i].nmax) << i;
      EXPECT_EQ(lp_.row_minres[i], want[i].minres) << i;
      EXPECT_EQ(lp_.row_maxres[i], want[i].maxres) << i;
    }
    EXPECT_EQ(lp_.obj_minres, obj_min);
    EXPECT_EQ(lp_.obj_maxres, obj_max);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The debug invariant check: counts kept by the updates agree with a recount
// over the bounds they followed, a count that missed a change does not, and
// a row marked unsafe is not held to it.
TEST_F(LpdataActivity, CountCheckFollowsTheBoundsTheUpdatesSaw) {
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 4}, {{1, -1}, 'G', -5}});
  d.lb[0] = -1e30;
  build(d);
  std::vector<double> lb(d.lb), ub(d.ub);
  const std::vector<double> rhs = {4, -5};
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(lpdata_row_counts_agree(&lp_, rhs.data(), lb.data(), ub.data(), nullptr, nullptr,
                                        nullptr, i));
  // The update follows a new finite lower bound of x0.
  lpdata_update_row_lp_lbound(&lp_, 0, -1e30, 0.0);
  lb[0] = 0.0;
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(lpdata_row_counts_agree(&lp_, rhs.data(), lb.data(), ub.data(), nullptr, nullptr,
                                        nullptr, i));
  // A bound change the record never saw is caught.
  ub[1] = 1e30;
  EXPECT_FALSE(lpdata_row_counts_agree(&lp_, rhs.data(), lb.data(), ub.data(), nullptr, nullptr,
                                       nullptr, 0));
  lp_.rowflags[0] |= ROWF_UNSAFE;
  EXPECT_TRUE(lpdata_row_counts_agree(&lp_, rhs.data(), lb.data(), ub.data(), nullptr, nullptr,
                                      nullptr, 0));
}

}  // namespace
}  // namespace tarvo_test

// Integer tightening over rows: the column sweep at the root against the
// brute-force oracle, the single-column query (and its quick answer for a
// column whose sources leave room), the pure-integer elimination and the
// step data of all-integer equality rows.
#include <gtest/gtest.h>

#include <random>

#include "tight_fixture.h"

namespace tarvo_test {
namespace {

DenseMip random_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-4, 4), lo(-2, 1), width(0, 4), rhs(-6, 8), pick(0, 2);
  const int n = 4, m = 3;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n), "LGE"[pick(rng)], double(rhs(rng))};
    for (double &a : r.coef) a = coef(rng);
    rows.push_back(r);
  }
  DenseMip d = make_dense_mip(n, 0, 1, rows);
  for (int j = 0; j < n; ++j) {
    d.lb[j] = lo(rng);
    d.ub[j] = d.lb[j] + width(rng);
    d.cost[j] = coef(rng);
  }
  return d;
}

class IntTighten : public TightTest {
 protected:
  std::vector<double> int_lo() {
    std::vector<double> v(d_.n);
    for (int j = 0; j < d_.n; ++j) v[j] = ilb(j);
    return v;
  }
  std::vector<double> int_up() {
    std::vector<double> v(d_.n);
    for (int j = 0; j < d_.n; ++j) v[j] = iub(j);
    return v;
  }
  // Over 300 random models from seed, an incumbent cutoff on every other
  // one: body(b, j, objrow, limit, lb, ub) for each column whose integer
  // bounds are apart, with the objective limit and row use of the query.
  template <class Body>
  void for_open_columns(unsigned seed, Body body) {
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 300; ++trial) {
      SCOPED_TRACE(trial);
      const DenseMip d = random_model(rng);
      const auto opt = oracle_optimum(d);
      build(d);
      bnbdata &b = *bnb_;
      if (opt && trial % 2 == 0)
        b.best_obj = *opt + trial % 3, b.bnb_status = 3, b.cutoff = b.best_obj;
      for (int j = 0; j < d.n; ++j) {
        const int lb = ilb(j), ub = iub(j);
        if (lb == ub) continue;
        const double limit = tight_obj_limit(&b);
        const bool objrow = tight_obj_as_row(&b, j);
        body(b, j, objrow, limit, lb, ub);
      }
      TearDown();
      SetUp();
    }
  }
};

// Root sweeps with and without an incumbent cutoff and with the dual stage:
// no point within the cutoff is lost by the primal sweep; the dual stage
// keeps an optimal point; changes reach the model and the activity bounds.
TEST_F(IntTighten, RootSweepKeepsEveryPointWithinTheCutoff) {
  std::mt19937 rng(7051);
  int changed = 0, infeasible = 0;
  for (int trial = 0; trial < 240; ++trial) {
    SCOPED_TRACE(trial);
    const DenseMip d = random_model(rng);
    const auto opt = oracle_optimum(d);
    build(d);
    bnbdata &b = *bnb_;
    const bool cutoff = opt && trial % 2 == 0;
    const bool dual = opt && trial % 3 == 0;
    if (cutoff) b.best_obj = *opt, b.bnb_status = 3, b.cutoff = *opt;
    std::vector<int> rowmark(d.m, 0), colwork(d.n + d.m, 0);
    int r = bnb_test_infeas_rows(&b, &b.lp, rowmark.data(), b.lb, b.ub, 0, 1e-7, 1e-10);
    if (r >= 0)
      r = bnb_ip_tighing(&b, -1, 0, nullptr, dual ? rowmark.data() : nullptr, colwork.data(),
                         b.lb, b.ub, iwork_.data(), nullptr, nullptr);
    if (r < 0) {
      ++infeasible;
      EXPECT_FALSE(opt.has_value()) << "a model with points within the cutoff called infeasible";
    } else {
      changed += r > 0;
      const auto keep = oracle_keeps_bounds(int_lo(), int_up());
      if (dual) {
        std::vector<double> best;
        bool kept_opt = false;
        oracle_enumerate(d, [&](const std::vector<double> &x) {
          if (keep(x) && std::fabs(oracle_objective(d, x) - *opt) < 1e-9) kept_opt = true;
          return true;
        });
        EXPECT_TRUE(kept_opt) << "dual fixing removed every optimal point";
      } else {
        const auto lost = oracle_lost_points(d, [&](const std::vector<double> &x) {
          return (cutoff && oracle_objective(d, x) > *opt + 1e-9) || keep(x);
        });
        EXPECT_TRUE(lost.empty()) << lost.size() << " lost, first " << lost.front();
      }
      for (int j = 0; j < d.n; ++j) {
        EXPECT_EQ(model_->lb[j], double(ilb(j)));
        EXPECT_EQ(model_->ub[j], double(iub(j)));
      }
      for (int i = 0; i < d.m; ++i) expect_activity_current(i);
    }
    TearDown();
    SetUp();
  }
  EXPECT_GT(changed, 30);
  EXPECT_GT(infeasible, 5);
}

TEST_F(IntTighten, SingleColumnQueryAnswers) {
  struct Case {
    const char *what;
    DenseMip d;
    int column, atupper, answer, lo, up;
  };
  const std::vector<Case> cases = {
      {"nothing implied", make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 10}}), 0, 0, 0, 0, 3},
      {"crossing", make_dense_mip(2, 0, 3, {{{1, 1}, 'G', 7}}), 0, 0, -1, 0, 3},
      {"fixed at the lower side", make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 0}}), 0, 0, 1, 0, 0},
      {"fixed elsewhere", make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 0}}), 0, 1, 2, 0, 0},
      {"tightened", make_dense_mip(2, 0, 5, {{{2, 1}, 'L', 5}}), 0, 0, 3, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    build(c.d);
    int lo = -9, up = -9, setrow = -9;
    EXPECT_EQ(bnb_ip_fix_j(bnb_.get(), c.column, c.atupper, &lo, &up, &setrow), c.answer);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(iub(c.column), c.d.ub[c.column]);  // the query changes nothing
    TearDown();
    SetUp();
  }
}

// The query without a set-row mark may answer from the quick test: it must
// give what the full search gives, on random models with and without a
// cutoff, and the quick test must hold for the full candidates.
TEST_F(IntTighten, QuickQueryAnswersAsTheFullSearch) {
  // x + y <= 4 over [0, 3]: room 4 >= 3 leaves x quiet; <= 2 does not.
  for (double rhs : {4.0, 2.0}) {
    build(make_dense_mip(2, 0, 3, {{{1, 1}, 'L', rhs}}));
    EXPECT_EQ(tight_column_quiet(bnb_.get(), 0, false, 0.0, 0, 3), rhs == 4.0);
    TearDown();
    SetUp();
  }
  int quiet = 0, loud = 0;
  for_open_columns(13302, [&](bnbdata &b, int j, bool objrow, double limit, int lb, int ub) {
    if (tight_column_quiet(&b, j, objrow, limit, lb, ub)) {
      ++quiet;
      tight_implied imp;
      find_imply_bounds_int(&b, j, objrow, b.lb, b.ub, b.rhs, limit, lb, ub, 1, 1, &imp);
      EXPECT_FALSE(imp.haslo && imp.newlo > lb) << "column " << j << " lower " << imp.newlo;
      EXPECT_FALSE(imp.hasup && imp.newup < ub) << "column " << j << " upper " << imp.newup;
    } else {
      ++loud;
    }
    int lo1 = 0, up1 = 0, lo2 = 0, up2 = 0, setrow = 0;
    const int full = bnb_ip_fix_j(&b, j, 0, &lo1, &up1, &setrow);
    const int quick = bnb_ip_fix_j(&b, j, 0, &lo2, &up2, nullptr);
    EXPECT_EQ(quick, full) << "column " << j;
    EXPECT_EQ(lo2, lo1) << "column " << j;
    EXPECT_EQ(up2, up1) << "column " << j;
  });
  EXPECT_GT(quiet, 100);
  EXPECT_GT(loud, 100);
}

// The tree sweep passes over a column whose candidates keep to its bounds
// without its search: where the test holds the full search and its
// confirmation must find nothing inside the bounds and change no row flag.
// x + y <= 3 over [0, 3] meets x's upper bound exactly (not quiet, holds);
// room 2 cuts x; an unsafe row would be set up again.
TEST_F(IntTighten, BoundsThatHoldNeedNoSearch) {
  struct Case {
    double rhs;
    bool unsafe, holds;
  };
  for (const Case c : {Case{3, false, true}, Case{2, false, false}, Case{3, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.rhs << " " << c.unsafe);
    build(make_dense_mip(2, 0, 3, {{{1, 1}, 'L', c.rhs}}));
    if (c.unsafe) bnb_->lp.rowflags[0] |= ROWF_UNSAFE;
    EXPECT_FALSE(tight_column_quiet(bnb_.get(), 0, false, 0.0, 0, 3));
    EXPECT_EQ(tight_bounds_hold(bnb_.get(), 0, false, 0.0, 0, 3, nullptr), c.holds);
    TearDown();
    SetUp();
  }
  int hold = 0, other = 0;
  for_open_columns(13303, [&](bnbdata &b, int j, bool objrow, double limit, int lb, int ub) {
    if (!tight_bounds_hold(&b, j, objrow, limit, lb, ub, nullptr)) {
      ++other;
      return;
    }
    ++hold;
    const std::vector<int> flags(b.lp.rowflags, b.lp.rowflags + b.lp.m);
    tight_implied imp;
    find_imply_bounds_int(&b, j, objrow, b.lb, b.ub, b.rhs, limit, lb, ub, 1, 1, &imp);
    recal_new_bounds(&b, j, b.lb, b.ub, b.rhs, lb, ub, limit, 1, 1, &imp);
    EXPECT_FALSE(imp.haslo && imp.newlo > lb) << "column " << j << " lower " << imp.newlo;
    EXPECT_FALSE(imp.hasup && imp.newup < ub) << "column " << j << " upper " << imp.newup;
    EXPECT_EQ(std::vector<int>(b.lp.rowflags, b.lp.rowflags + b.lp.m), flags) << "column " << j;
  });
  EXPECT_GT(hold, 100);
  EXPECT_GT(other, 100);
}

// A kept row sum that has drifted is summed again before its candidate is
// trusted when the column's own term is large and the rest of the row nearly
// cancels it: in a x + y >= 5.05 (x integer in [0, 3], y continuous in
// [0, 5]) the lower candidate of x is (5.05 - 5) / a, and a kept sum 0.1 off
// gives (0.05 + 0.1) / a. With a = 1e9 the term 3e9 against a residual of
// 0.05 forces the exact sum; with a = 10 the short row's kept value stands.
TEST_F(IntTighten, ACancellingLargeTermIsSummedAgain) {
  for (const double a : {1e9, 10.0}) {
    SCOPED_TRACE(a);
    DenseMip d = make_dense_mip(2, 0, 3, {{{a, 1}, 'G', 5.05}});
    d.ub[1] = 5;
    build(d, {1});
    bnbdata &b = *bnb_;
    const double drift = 0.1;
    b.lp.row_maxres[0] += drift;  // the kept sum has drifted
    tight_implied imp;
    find_imply_bounds_int(&b, 0, false, b.lb, b.ub, b.rhs, 0.0, 0, 3, 1, 1, &imp);
    ASSERT_TRUE(imp.haslo);
    ASSERT_GT(imp.newlo, 0.0);
    recal_new_bounds(&b, 0, b.lb, b.ub, b.rhs, 0, 3, 0.0, 1, 1, &imp);
    ASSERT_TRUE(imp.haslo);
    const bool cancels = a > 1e8;
    EXPECT_NEAR(imp.newlo, (cancels ? 0.05 : 0.05 + drift) / a, 1e-12 / a);
    TearDown();
    SetUp();
  }
}

// Bounds of one column that cross, even by less than the zero tolerance,
// send a long row to the exact sum: x + 0.3 (y1 + ... + y50) = 17 with the
// y fixed at 1 holds x at 2; a kept maximum 5e-11 off puts the lower
// candidate just above the upper one, and the row's 51 terms alone would not
// have it summed again.
TEST_F(IntTighten, BoundsCrossingWithinTheToleranceAreSummedAgain) {
  const int n = 51;
  DenseMip d = make_dense_mip(n, 0, 5, {{std::vector<double>(n, 0.3), 'E', 17}});
  d.at(0, 0) = 1;
  for (int k = 1; k < n; ++k) d.lb[k] = d.ub[k] = 1;
  std::vector<int> cont;
  for (int k = 1; k < n; ++k) cont.push_back(k);
  build(d, cont);
  bnbdata &b = *bnb_;
  b.lp.row_maxres[0] += 5e-11;
  tight_implied imp;
  find_imply_bounds_int(&b, 0, false, b.lb, b.ub, b.rhs, 0.0, 0, 5, 1, 1, &imp);
  ASSERT_TRUE(imp.haslo && imp.hasup);
  ASSERT_GT(imp.newlo, imp.newup);
  ASSERT_LE(imp.newlo - imp.newup, 1e-10);
  recal_new_bounds(&b, 0, b.lb, b.ub, b.rhs, 0, 5, 0.0, 1, 1, &imp);
  ASSERT_TRUE(imp.haslo && imp.hasup);
  EXPECT_NEAR(imp.newlo, 2.0, 1e-13);
  EXPECT_NEAR(imp.newup, 2.0, 1e-13);
}

TEST_F(IntTighten, PureIntegerEliminationRaisesTheFreeColumnToTheMultiple) {
  struct Case {
    const char *what;
    DenseMip d;
    int column, lower;
  };
  DenseMip two = make_dense_mip(3, 0, 100, {{{2, 0, -3}, 'E', 0}, {{0, 5, -2}, 'E', 0}});
  two.lb[2] = 1;
  DenseMip halves = make_dense_mip(2, 0, 100, {{{2, -4}, 'E', 0}});
  halves.lb[1] = 1;
  DenseMip binary = two;
  binary.ub[0] = 1;
  const std::vector<Case> cases = {{"lcm of 2 and 5", two, 2, 10},
                                   {"2x - 4z = 0 keeps z = 1", halves, 1, 1},
                                   {"a binary column leaves the model alone", binary, 2, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    build(c.d);
    std::vector<int> piv(c.d.n);
    EXPECT_EQ(pure_IP_bound_tightening(bnb_.get(), piv.data(), c.d.n), 0);
    EXPECT_EQ(ilb(c.column), c.lower);
    EXPECT_EQ(model_->lb[c.column], double(c.lower));
    for (int i = 0; i < c.d.m; ++i) expect_activity_current(i);
    TearDown();
    SetUp();
  }
}

TEST_F(IntTighten, SweepReadsARowAgainOnceAnEarlierColumnMovedIt) {
  // x + y <= 6 implies nothing at the start (x, y in [0, 4]); x >= 3 raises
  // x first, after which the same row holds y to 3. A sweep that passes over
  // rows implying nothing must read the first row again for y.
  build(make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 6}, {{1, 0}, 'G', 3}}));
  bnbdata &b = *bnb_;
  std::vector<int> colwork(8);
  ASSERT_GE(bnb_ip_tighing(&b, -1, 0, nullptr, nullptr, colwork.data(), b.lb, b.ub, iwork_.data(),
                           nullptr, nullptr),
            0);
  EXPECT_EQ(ilb(0), 3);
  EXPECT_EQ(iub(1), 3);
  for (int i = 0; i < 2; ++i) expect_activity_current(i);
}

TEST_F(IntTighten, EqualityRowMakesTheOddColumnEven) {
  // 2x + 4y + 3z = 8: x and y share 2, so 3z must be even
  build(make_dense_mip(3, 0, 4, {{{2, 4, 3}, 'E', 8}}));
  bnbdata &b = *bnb_;
  std::vector<int> colwork(8);
  ASSERT_GE(bnb_ip_tighing(&b, -1, 0, nullptr, nullptr, colwork.data(), b.lb, b.ub, iwork_.data(),
                           nullptr, nullptr),
            0);
  tight_state *t = tight_get(&b);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->step_a, nullptr);
  EXPECT_EQ(t->step_a[2], 3);
  EXPECT_EQ(t->step_d[2], 2);
  EXPECT_EQ(iub(2) % 2, 0);  // 3z <= 8 gives z <= 2, which is even
  EXPECT_EQ(t->step_a[0], 0);
  // with right-hand side 7 nothing is derived
  TearDown();
  SetUp();
  build(make_dense_mip(3, 0, 4, {{{2, 4, 3}, 'E', 7}}));
  ASSERT_GE(bnb_ip_tighing(bnb_.get(), -1, 0, nullptr, nullptr, colwork.data(), bnb_->lb, bnb_->ub,
                           iwork_.data(), nullptr, nullptr),
            0);
  t = tight_get(bnb_.get());
  EXPECT_TRUE(t->step_a == nullptr || t->step_a[2] == 0);
}

}  // namespace
}  // namespace tarvo_test

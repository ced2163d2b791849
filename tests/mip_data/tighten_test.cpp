// Bound tightening from row activity bounds: the continuous sweep (plain
// tightening, crossings, the 1e8 limit, relax_only), integer rounding of
// implied bounds, the equality-row step argument, and a randomised check
// of every integer tightening against the shared oracle (no integer point
// within the cutoff is lost, and infeasibility is only claimed for models
// without integer points); the quick test that lets the integer sweep pass
// over a column whose sources imply nothing, and the one that passes over a
// 0/1 column its sources hold at exactly 0 or 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "classify_fixture.h"
#include "mip/data/lpdata_tighten.h"
#include "mip/data/lpdata_tighten_internal.h"

namespace tarvo_test {
namespace {

// m rows over n columns, each of sense L, G or E at random, with its side
// and its coefficients drawn from the given ranges (in that order).
std::vector<DenseRow> random_rows(std::mt19937 &rng, int n, int m,
                                  std::uniform_int_distribution<int> &coef,
                                  std::uniform_int_distribution<int> &rhs) {
  std::uniform_int_distribution<int> pick(0, 2);
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n), "LGE"[pick(rng)], double(rhs(rng))};
    for (double &a : r.coef) a = coef(rng);
    rows.push_back(r);
  }
  return rows;
}

class Tighten : public ClassifyTest {
 protected:
  int lp_sweep(int relax_only = 0, double rtol = 1e-9, int *count = nullptr) {
    int cnt = 0;
    const int rc = lpdata_lp_tighing(&lp_, lp_.lb, lp_.ub, lp_.rhs, 0, nullptr, -1e30, 1e30, rtol,
                                     1e-9, nullptr, nullptr, relax_only, nullptr, nullptr, 0, &cnt);
    if (count) *count = cnt;
    return rc;
  }
};

const Col C10{'C', 0, 10};

TEST_F(Tighten, ContinuousSweepTightensAndKeeps) {
  // x + y <= 10 with y >= 0 gives x <= 10 (x starts at 20); a second sweep
  // finds nothing more.
  build({{'C', 0, 20}, C10}, {{{1, 1}, 'L', 10}});
  int count = -1;
  EXPECT_EQ(lp_sweep(0, 1e-9, &count), 1);
  EXPECT_EQ(lp_.ub[0], 10.0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(lp_.row_maxres[0], 10.0 - 20.0);  // the activity followed the change
  EXPECT_EQ(lp_sweep(), 0);
}

TEST_F(Tighten, ContinuousCrossings) {
  // x >= 4 and x <= 2: crossing by 2 is infeasible.
  build({C10}, {{{1}, 'G', 4}, {{1}, 'L', 2}});
  EXPECT_EQ(lp_sweep(), -1);
  // x >= 3.0000001 and x <= 3: a tiny crossing; the upper candidate is
  // dropped since u = 10 lies above the lower one.
  build({C10}, {{{1}, 'G', 3.0000001}, {{1}, 'L', 3}});
  EXPECT_EQ(lp_sweep(), 1);
  EXPECT_DOUBLE_EQ(lp_.lb[0], 3.0000001);
  EXPECT_EQ(lp_.ub[0], 10.0);
}

TEST_F(Tighten, NearlyFixedColumnIsFixedWithoutCandidates) {
  // x in [1, 1 + 1e-12] meets x + y <= 20 loosely: no candidate, but its own
  // bounds lie within eqtol, so the sweep fixes it at their middle.
  build({{'C', 1, 1 + 1e-12}, C10}, {{{1, 1}, 'L', 20}});
  int count = -1;
  EXPECT_EQ(lp_sweep(0, 1e-9, &count), 1);
  EXPECT_EQ(lp_.lb[0], lp_.ub[0]);
  EXPECT_DOUBLE_EQ(lp_.lb[0], 1 + 0.5e-12);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(lp_.ub[1], 10.0);
  // Wider than eqtol it stays as it is.
  build({{'C', 1, 1 + 1e-6}, C10}, {{{1, 1}, 'L', 20}});
  EXPECT_EQ(lp_sweep(), 0);
  EXPECT_EQ(lp_.ub[0], 1 + 1e-6);
}

TEST_F(Tighten, LargeImpliedBoundsAndRelaxOnly) {
  // An implied 2e8 on an infinite upper bound is not applied.
  build({{'C', 0, 1e30}, C10}, {{{1, 1}, 'L', 2e8}});
  EXPECT_EQ(lp_sweep(), 0);
  EXPECT_EQ(lp_.ub[0], 1e30);
  // An upper bound 1e20 whose row implies 5: tightened to 5, or with
  // relax_only made infinite.
  build({{'C', 0, 1e20}, C10}, {{{1, 1}, 'L', 5}});
  EXPECT_EQ(lp_sweep(1), 1);
  EXPECT_EQ(lp_.ub[0], 1e30);
  build({{'C', 0, 1e20}, C10}, {{{1, 1}, 'L', 5}});
  EXPECT_EQ(lp_sweep(0), 1);
  EXPECT_EQ(lp_.ub[0], 5.0);
}

TEST_F(Tighten, OneColumnQuery) {
  build({{'C', 0, 20}, C10}, {{{1, 1}, 'L', 10}});
  lpdata_implied r{};
  EXPECT_EQ(lpdata_find_lp_tig_bound_j(0, &lp_, lp_.lb, lp_.ub, lp_.rhs, 0, -1e30, 1e30, 1e-9,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &r),
            1);
  EXPECT_EQ(r.has_ub, 1);
  EXPECT_EQ(r.nub, 10.0);
  EXPECT_EQ(r.src_ub, 0);
  EXPECT_EQ(lp_.ub[0], 20.0);  // nothing applied
  EXPECT_EQ(lpdata_find_lp_tig_bound_j(1, &lp_, lp_.lb, lp_.ub, lp_.rhs, 0, -1e30, 1e30, 1e-9,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &r),
            0);
}

// The continuous sweep on random models read as continuous: the integer
// points are feasible points, so none may be cut off.
TEST_F(Tighten, RandomModelsKeepEveryIntegerPointInTheContinuousSweep) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coef(-4, 4), lo(-2, 1), width(0, 4), rhs(-6, 8);
  int changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 4, m = 3;
    const std::vector<DenseRow> rows = random_rows(rng, n, m, coef, rhs);
    std::vector<Col> cols;
    DenseMip d = make_dense_mip(n, 0, 1, rows);
    for (int j = 0; j < n; ++j) {
      const double l = lo(rng), u = l + width(rng);
      cols.push_back({'C', l, u});
      d.lb[j] = l, d.ub[j] = u;
    }
    SCOPED_TRACE(trial);
    build(cols, rows);
    const bool has_points = !oracle_points(d).empty();
    int rc = 1;
    for (int round = 0; round < 8 && rc == 1; ++round) changed += (rc = lp_sweep(0, 1e-9)) == 1;
    if (rc < 0) {
      EXPECT_FALSE(has_points) << "a model with integer points called infeasible";
      continue;
    }
    const std::vector<double> nl(lp_.lb, lp_.lb + n), nu(lp_.ub, lp_.ub + n);
    const auto lost = oracle_lost_points(d, oracle_keeps_bounds(nl, nu, 1e-7));
    EXPECT_TRUE(lost.empty()) << lost.size() << " points lost";
  }
  EXPECT_GT(changed, 20);
}

class TightenInt : public Tighten {
 protected:
  // Activity set up from the integer bounds, rows classified.
  void prepare() {
    ASSERT_EQ(lpdata_setup_rowbounds(&lp_, model_, work_.data(), 0, ip_.intmap, ip_.ilb, ip_.iub), 1);
    ASSERT_EQ(rowcla(), 0);
  }
  int ip_sweep(double tol, int with_obj = 0, double B = 1e30) {
    int fixed = 0;
    return lpdata_ip_tighing(&lp_, model_, ip_.nint, with_obj, ip_.intlist, tol, -1e30, B,
                             ip_.intmap, ip_.ilb, ip_.iub, lp_.rhs, lp_.lb, lp_.ub, work_.data(),
                             nullptr, nullptr, &fixed, 1, 0);
  }
  int row_step(double tol = 1e-9) {
    int fixed = 0;
    std::vector<double> w(2 * lp_.n + lp_.m + 1);
    return lpdata_ip_row_tighing(&lp_, nullptr, ip_.intmap, ip_.ilb, ip_.iub, tol, lp_.rhs, lp_.lb,
                                 lp_.ub, w.data(), nullptr, nullptr, &fixed, 1, 0);
  }
  int ilb(int j) const { return ip_.ilb[ip_.intmap[j]]; }
  int iub(int j) const { return ip_.iub[ip_.intmap[j]]; }
  // The column test's view of the working record under objective bound B,
  // and column j's bounds as the sweep passes them.
  lpd::tig_ctx ctx(int with_obj, double B) {
    return lpd::tig_ctx{&lp_, lp_.lb, lp_.ub, lp_.rhs, ip_.intmap, ip_.ilb, ip_.iub, nullptr,
                        -1e30, B, with_obj};
  }
  lpd::tig_col col(int j) const {
    return lpd::tig_col{j, double(ilb(j)), double(iub(j)), true, true, true, 1e-6};
  }
  // A random general-integer model of n columns over m rows, built and
  // prepared: coefficients and costs from coef, sides from rhs, column j in
  // [l, l + width] for l from lo. Gives the objective bound for with_obj,
  // drawn from rhs, or none.
  double random_int_model(std::mt19937 &rng, int n, int m, std::uniform_int_distribution<int> &coef,
                          std::uniform_int_distribution<int> &lo,
                          std::uniform_int_distribution<int> &width,
                          std::uniform_int_distribution<int> &rhs, int with_obj) {
    const std::vector<DenseRow> rows = random_rows(rng, n, m, coef, rhs);
    std::vector<Col> cols;
    for (int j = 0; j < n; ++j) {
      const double l = lo(rng);
      cols.push_back({'I', l, l + width(rng), double(coef(rng))});
    }
    build(cols, rows);
    prepare();
    return with_obj ? double(rhs(rng)) : 1e30;
  }
  // The model of cols and rows swept once under objective bound B, then
  // built afresh and tightened column by column in the sweep's order: both
  // give the same answer and, unless infeasible, the same bounds. Adds to
  // *moved the columns whose bounds left their starting ones.
  void expect_sweep_as_one_by_one(const std::vector<Col> &cols, const std::vector<DenseRow> &rows,
                                  int with_obj, double B, int *moved) {
    const int n = int(cols.size());
    build(cols, rows);
    prepare();
    const int swept = ip_sweep(1e-6, with_obj, B);
    std::vector<int> lo, up;
    for (int j = 0; j < n; ++j) lo.push_back(ilb(j)), up.push_back(iub(j));
    build(cols, rows);
    prepare();
    int one = 0;
    for (int k = 0; k < ip_.nint && one >= 0; ++k) {
      const int v =
          lpdata_ip_tighing_j(ip_.intlist[k], &lp_, model_, with_obj, ip_.intmap, 1e-6, -1e30, B,
                              ip_.ilb, ip_.iub, lp_.rhs, lp_.lb, lp_.ub, nullptr, 1);
      if (v < 0)
        one = -1;
      else if (v > 0)
        one = 1;
    }
    ASSERT_EQ(swept, one);
    if (one < 0) return;
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(lo[j], ilb(j)) << "column " << j;
      EXPECT_EQ(up[j], iub(j)) << "column " << j;
      *moved += lo[j] != 0 || up[j] != cols[j].ub;
    }
  }
};

TEST_F(TightenInt, RoundingOfImpliedBounds) {
  struct Case { double rhs; int lb; };
  for (Case c : {Case{20000.5, 2}, Case{20002.0, 3}}) {
    SCOPED_TRACE(c.rhs);
    build({{'I', 0, 10}}, {{{10000}, 'G', c.rhs}});
    prepare();
    EXPECT_EQ(ip_sweep(1e-6), c.lb > 0 ? 1 : 0);
    EXPECT_EQ(ilb(0), c.lb);
    EXPECT_EQ(lp_.lb[0], c.lb);  // written back
  }
  // Implied bounds 4 and 2 cross: infeasible.
  build({{'I', 0, 10}}, {{{1}, 'G', 4}, {{1}, 'L', 2}});
  prepare();
  EXPECT_EQ(ip_sweep(1e-6), -1);
  // Fixing counts: x + y >= 10 with x, y in [0, 5] fixes both at 5.
  build({{'I', 0, 5}, {'I', 0, 5}}, {{{1, 1}, 'G', 10}});
  prepare();
  int fixed = 0;
  EXPECT_EQ(lpdata_ip_tighing(&lp_, nullptr, ip_.nint, 0, ip_.intlist, 1e-6, -1e30, 1e30,
                              ip_.intmap, ip_.ilb, ip_.iub, lp_.rhs, lp_.lb, lp_.ub, work_.data(),
                              nullptr, nullptr, &fixed, 0, 0),
            1);
  EXPECT_EQ(fixed, 2);
  EXPECT_EQ(ilb(0), 5);
  EXPECT_EQ(lp_.lb[0], 0.0);  // no write-back asked
}

TEST_F(TightenInt, ObjectiveCutoffAndModelWrite) {
  // min x + y with cutoff 3 and x + y >= 1: neither column can exceed 3.
  build({{'I', 0, 10, 1.0}, {'I', 0, 10, 1.0}}, {{{1, 1}, 'G', 1}});
  prepare();
  EXPECT_EQ(lpdata_ip_tighing_j(0, &lp_, model_, 1, ip_.intmap, 1e-6, -1e30, 3.0, ip_.ilb, ip_.iub,
                                lp_.rhs, lp_.lb, lp_.ub, nullptr, 1),
            1);
  EXPECT_EQ(iub(0), 3);
  std::vector<double> lbm(2), ubm(2);
  ASSERT_EQ(ZQgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, lbm.data(), ubm.data()),
            0);
  EXPECT_EQ(ubm[0], 3.0);  // the model got the bound too
  EXPECT_EQ(lp_.ub[0], 3.0);
}

TEST_F(TightenInt, EqualityRowStep) {
  // 3x - 2y = 1, x and y integer in [0, 5]: y = 0 would need 3x = 1.
  build({{'I', 0, 5}, {'I', 0, 5}}, {{{3, -2}, 'E', 1}});
  prepare();
  ASSERT_EQ(row_class(0), 25);
  EXPECT_EQ(row_step(), 1);
  EXPECT_EQ(ilb(1), 1);
  EXPECT_EQ(ilb(0), 0);
  EXPECT_EQ(lp_.lb[1], 1.0);
  // The mirror: -2x + 3y = -1 has its residual below zero; y must rise
  // (x = 0 would need 3y = -1), and the activity then gives x >= 2.
  build({{'I', 0, 5}, {'I', 0, 5}}, {{{-2, 3}, 'E', -1}});
  prepare();
  EXPECT_EQ(row_step(), 1);
  EXPECT_EQ(ilb(1), 1);
  EXPECT_EQ(ip_sweep(1e-6), 1);
  EXPECT_EQ(ilb(0), 2);
  const DenseMip d = make_dense_mip(2, 0, 5, {{{-2, 3}, 'E', -1}});
  const std::vector<double> lo{double(ilb(0)), double(ilb(1))}, hi{double(iub(0)), double(iub(1))};
  EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_bounds(lo, hi)).empty());
}

// The step argument sums the room of one side directly and takes the other
// from the row's activity range; a row whose sides both have more than 10
// columns (or infinite upper bounds) has neither summed and is left. The
// rows are 100 (x_1 + ... + x_P) - (y_1 + ... + y_Q) = 1 with x in [0, 5]
// and y in [0, 99/Q]: x = 0 would need the y to sum to -1, so the y sum to
// at least 99 and each y must rise to its upper bound.
TEST_F(TightenInt, EqualityRowStepLeavesRowsWithBothSidesLong) {
  struct Case {
    int P, Q, ytop;
    bool rises;
  } cases[] = {
      {1, 11, 9, true},    // the positive side summed, the negative taken from the range
      {11, 3, 33, true},   // the negative side summed
      {11, 11, 9, false},  // neither side short enough: left
      {12, 33, 3, false},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE("P " + std::to_string(t.P) + " Q " + std::to_string(t.Q));
    std::vector<Col> cols;
    DenseRow row{{}, 'E', 1};
    for (int j = 0; j < t.P; ++j) cols.push_back({'I', 0, 5}), row.coef.push_back(100);
    for (int j = 0; j < t.Q; ++j) cols.push_back({'I', 0, double(t.ytop)}), row.coef.push_back(-1);
    build(cols, {row});
    prepare();
    ASSERT_EQ(row_class(0), 25);
    EXPECT_EQ(row_step(), t.rises ? 1 : 0);
    for (int j = t.P; j < t.P + t.Q; ++j) EXPECT_EQ(ilb(j), t.rises ? t.ytop : 0) << "column " << j;
    for (int j = 0; j < t.P; ++j) EXPECT_EQ(ilb(j), 0) << "column " << j;
  }
}

// Random small all-integer models: every tightening keeps every integer
// point whose objective is within the cutoff.
TEST_F(TightenInt, RandomModelsLoseNoIntegerPoint) {
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<int> coef(-4, 4), lo(-2, 1), width(0, 4), rhs(-6, 8);
  int infeasible_models = 0, tightened = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 4, m = 3;
    const std::vector<DenseRow> rows = random_rows(rng, n, m, coef, rhs);
    std::vector<Col> cols;
    DenseMip d = make_dense_mip(n, 0, 1, rows);
    for (int j = 0; j < n; ++j) {
      const double l = lo(rng), u = l + width(rng), c = coef(rng);
      cols.push_back({'I', l, u, c});
      d.lb[j] = l, d.ub[j] = u, d.cost[j] = c;
    }
    SCOPED_TRACE(trial);
    build(cols, rows);
    ASSERT_EQ(lpdata_setup_rowbounds(&lp_, model_, work_.data(), 0, ip_.intmap, ip_.ilb, ip_.iub), 1);
    lpdata_rowcla_args a{};
    a.model = model_, a.cls = lp_.rowclass, a.t = 1e-6, a.u = 1e-9, a.intmap = ip_.intmap;
    a.ilb = ip_.ilb, a.iub = ip_.iub, a.infeasible = &infeasible_, a.lb = lp_.lb, a.ub = lp_.ub;
    a.rhs = lp_.rhs, a.work = work_.data(), a.link = link_.data();
    ASSERT_EQ(lpdata_rowcla(&lp_, &a), 0);
    const auto opt = oracle_optimum(d);
    if (infeasible_ < 0) {
      EXPECT_FALSE(opt.has_value()) << "row " << -1 - infeasible_ << " called infeasible";
      continue;
    }
    // Cutoff at the optimum (or none): the optimal points must survive.
    const bool with_obj = opt.has_value() && trial % 2 == 0;
    const double B = with_obj ? *opt : 1e30;
    int rc = 1;
    for (int round = 0; round < 8 && rc == 1; ++round) {
      rc = ip_sweep(1e-6, with_obj, B);
      if (rc >= 0) {
        const int r2 = row_step();
        rc = r2 < 0 ? -1 : (rc == 1 || r2 == 1 ? 1 : 0);
      }
      tightened += rc == 1;
    }
    if (rc < 0) {
      ++infeasible_models;
      EXPECT_FALSE(opt.has_value()) << "a model with points within the cutoff called infeasible";
      continue;
    }
    std::vector<double> nl(n), nu(n);
    for (int j = 0; j < n; ++j) nl[j] = ilb(j), nu[j] = iub(j);
    auto keep_bounds = oracle_keeps_bounds(nl, nu);
    const auto lost = oracle_lost_points(d, [&](const std::vector<double> &x) {
      return (with_obj && oracle_objective(d, x) > B + 1e-9) || keep_bounds(x);
    });
    EXPECT_TRUE(lost.empty()) << lost.size() << " points lost, first " << (lost.empty() ? std::string() : lost.front());
  }
  EXPECT_GT(tightened, 20);  // the random models do exercise the tightening
}

// A column the quick test calls quiet gets no candidate beyond its bounds
// from the full search; a tight fixture shows both answers and the sweep
// still tightening what is not quiet.
TEST_F(TightenInt, QuietColumnsImplyNothing) {
  // 3x + 2y <= rhs over binaries: room 5 leaves both quiet; room 3 equals x's
  // coefficient, so x <= 1 is all it gives, but inside the margin x is left
  // to the full search; room 2 cuts x to 0.
  struct Case { double rhs; bool x_quiet, y_quiet; int x_ub; };
  for (Case c : {Case{5, true, true, 1}, Case{3, false, true, 1}, Case{2, false, false, 0}}) {
    SCOPED_TRACE(c.rhs);
    build({{'I', 0, 1}, {'I', 0, 1}}, {{{3, 2}, 'L', c.rhs}});
    prepare();
    EXPECT_EQ(lpd::column_quiet(ctx(0, 1e30), col(0)), c.x_quiet);
    EXPECT_EQ(lpd::column_quiet(ctx(0, 1e30), col(1)), c.y_quiet);
    ip_sweep(1e-6);
    EXPECT_EQ(iub(0), c.x_ub);
    EXPECT_EQ(iub(1), 1);
  }
  // The objective as a row: min 3x + 2y within 2 is not quiet for x.
  build({{'I', 0, 1, 3.0}, {'I', 0, 1, 2.0}}, {{{1, 1}, 'L', 5}});
  prepare();
  EXPECT_TRUE(lpd::column_quiet(ctx(0, 1e30), col(0)));
  EXPECT_FALSE(lpd::column_quiet(ctx(1, 2.0), col(0)));
  EXPECT_TRUE(lpd::column_quiet(ctx(1, 5.0), col(0)));

  std::mt19937 rng(13301);
  std::uniform_int_distribution<int> coef(-5, 5), lo(-2, 1), width(1, 3), rhs(-4, 14);
  int quiet = 0, loud = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 5, with_obj = trial % 2;
    const double B = random_int_model(rng, n, 3, coef, lo, width, rhs, with_obj);
    for (int round = 0; round < 3; ++round) {
      for (int j = 0; j < n; ++j) {
        if (ilb(j) == iub(j)) continue;
        const lpd::tig_col cj = col(j);
        if (!lpd::column_quiet(ctx(with_obj, B), cj)) {
          ++loud;
          continue;
        }
        ++quiet;
        lpdata_implied r{};
        lpd::find_imply_bounds(ctx(with_obj, B), cj, &r);
        EXPECT_FALSE(r.has_lb && r.nlb > cj.l) << "column " << j << " lower " << r.nlb;
        EXPECT_FALSE(r.has_ub && r.nub < cj.u) << "column " << j << " upper " << r.nub;
      }
      if (ip_sweep(1e-6, with_obj, B) != 1) break;
    }
  }
  EXPECT_GT(quiet, 200);
  EXPECT_GT(loud, 200);
}

// A 0/1 column the settled test passes over gets no candidate inside (0, 1)
// from the full search, which sets up no row and leaves every flag as it
// was. x + y = 1 holds both at exactly 1 (not quiet, yet settled), as does
// its mirror -x - y = -1; 2x + y <= 1 cuts x to 0; x + y >= 1 with y
// fixed at 0 lifts x to 1; huge coefficients take the rounding allowance
// (and 3e8 x + 3e8 y <= 2e8 is left to the full search, which finds its
// candidate implausible beside the side).
TEST_F(TightenInt, SettledZeroOneColumnsImplyNothing) {
  struct Case {
    std::vector<Col> cols;
    DenseRow row;
    bool x_settled;
    int x_lb, x_ub;
  };
  const Col B01{'I', 0, 1}, B00{'I', 0, 0};
  const Case cases[] = {
      {{B01, B01}, {{1, 1}, 'E', 1}, true, 0, 1},
      {{B01, B01}, {{-1, -1}, 'E', -1}, true, 0, 1},
      {{B01, B01}, {{2, 1}, 'L', 1}, false, 0, 0},
      {{B01, B00}, {{1, 1}, 'G', 1}, false, 1, 1},
      {{B01, B01}, {{3e8, 3e8}, 'E', 3e8}, true, 0, 1},
      {{B01, B01}, {{-3e8, -3e8}, 'E', -3e8}, true, 0, 1},
      {{B01, B01}, {{3e8, 3e8}, 'L', 2e8}, false, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row.coef[0]);
    build(c.cols, {c.row});
    prepare();
    EXPECT_FALSE(lpd::column_quiet(ctx(0, 1e30), col(0)));
    EXPECT_EQ(lpd::column_settled_01(ctx(0, 1e30), col(0)), c.x_settled);
    ip_sweep(1e-6);
    EXPECT_EQ(ilb(0), c.x_lb);
    EXPECT_EQ(iub(0), c.x_ub);
  }

  // Random 0/1 models rich in partitioning rows, with and without the
  // objective as a row.
  std::mt19937 rng(40417);
  std::uniform_int_distribution<int> coef(-3, 3), rhs(-2, 4), pick(0, 3), fix(0, 5);
  int settled = 0, unsettled = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 6, m = 4;
    std::vector<DenseRow> rows = random_rows(rng, n, m, coef, rhs);
    for (DenseRow &r : rows)
      if (pick(rng) < 2) {  // a partitioning row over some of the columns
        for (double &a : r.coef) a = pick(rng) < 2 ? 1.0 : 0.0;
        r.sense = 'E', r.rhs = 1;
      }
    std::vector<Col> cols;
    for (int j = 0; j < n; ++j) {
      const int f = fix(rng);  // a few columns fixed at 0 or 1
      cols.push_back({'I', f == 5 ? 1.0 : 0.0, f == 4 ? 0.0 : 1.0, double(coef(rng))});
    }
    SCOPED_TRACE(trial);
    build(cols, rows);
    prepare();
    const int with_obj = trial % 2;
    const double B = with_obj ? double(rhs(rng)) : 1e30;
    for (int j = 0; j < n; ++j) {
      if (ilb(j) != 0 || iub(j) != 1) continue;
      if (!lpd::column_settled_01(ctx(with_obj, B), col(j))) {
        ++unsettled;
        continue;
      }
      ++settled;
      const std::vector<int> flags(lp_.rowflags, lp_.rowflags + lp_.m);
      const int obj_flags = lp_.obj_flags;
      lpdata_implied r{};
      lpd::find_imply_bounds(ctx(with_obj, B), col(j), &r);
      lpd::recal_new_bounds(ctx(with_obj, B), col(j), &r);
      EXPECT_FALSE(r.has_lb && r.nlb > 0) << "column " << j << " lower " << r.nlb;
      EXPECT_FALSE(r.has_ub && r.nub < 1) << "column " << j << " upper " << r.nub;
      EXPECT_EQ(std::vector<int>(lp_.rowflags, lp_.rowflags + lp_.m), flags) << "column " << j;
      EXPECT_EQ(lp_.obj_flags, obj_flags);
      EXPECT_EQ(lpdata_ip_tighing_j(j, &lp_, nullptr, with_obj, ip_.intmap, 1e-6, -1e30, B, ip_.ilb,
                                    ip_.iub, lp_.rhs, lp_.lb, lp_.ub, nullptr, 0),
                0);
    }
  }
  EXPECT_GT(settled, 300);
  EXPECT_GT(unsettled, 300);
}

// A column whose candidates keep to its bounds is passed over by the sweep
// without its search, so the test must hold only where the search and its
// confirmation change nothing. 3x + 2y <= 3 over binaries gives x exactly
// its upper bound (not quiet, bounds hold), room 2 cuts x to 0; over
// general integers 2x + y <= 8 with x in [0, 4] meets x's bound exactly;
// huge coefficients take the rounding allowance (3e8 x + 3e8 y <= 5e8 is
// left to the full search, which finds its candidate implausible beside
// the side); an unsafe row would be set up again and a fixed column has no
// room.
TEST_F(TightenInt, ColumnsWhoseBoundsHoldImplyNothing) {
  struct Case {
    std::vector<Col> cols;
    DenseRow row;
    int unsafe;  // 1: row 0 marked unsafe
    bool holds;
    int x_lb, x_ub;
  };
  const Col B01{'I', 0, 1};
  const Case cases[] = {
      {{B01, B01}, {{3, 2}, 'L', 3}, 0, true, 0, 1},
      {{B01, B01}, {{3, 2}, 'L', 2}, 0, false, 0, 0},
      {{B01, B01}, {{-3, -2}, 'G', -3}, 0, true, 0, 1},
      {{{'I', 0, 4}, {'I', 0, 3}}, {{2, 1}, 'L', 8}, 0, true, 0, 4},
      {{{'I', 0, 4}, {'I', 0, 3}}, {{2, 1}, 'L', 7}, 0, false, 0, 3},
      {{{'I', -2, 2}, {'I', 0, 3}}, {{-2, 1}, 'G', -4}, 0, true, -2, 2},
      {{{'I', 1, 3}, {'I', 0, 1}}, {{1, 1}, 'E', 3}, 0, false, 2, 3},
      {{{'I', 1, 2}, B01}, {{3e8, 3e8}, 'L', 6e8}, 0, true, 1, 2},
      {{{'I', 1, 2}, B01}, {{3e8, 3e8}, 'L', 5e8}, 0, false, 1, 2},
      {{B01, B01}, {{3, 2}, 'L', 3}, 1, false, 0, 1},
      {{{'I', 1, 1}, B01}, {{1, 1}, 'L', 5}, 0, false, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.row.coef[0] << " " << c.row.rhs << " " << c.unsafe);
    build(c.cols, {c.row});
    prepare();
    if (c.unsafe) lp_.rowflags[0] |= ROWF_UNSAFE, ++lp_.nunsafe;
    EXPECT_EQ(lpd::column_bounds_hold(ctx(0, 1e30), col(0)), c.holds);
    ip_sweep(1e-6);
    EXPECT_EQ(ilb(0), c.x_lb);
    EXPECT_EQ(iub(0), c.x_ub);
  }

  // Random general-integer models, with and without the objective as a row:
  // where the bounds hold the search offers nothing inside them, sets up no
  // row and changes no flag, and the single-column step changes nothing.
  std::mt19937 rng(52811);
  std::uniform_int_distribution<int> coef(-4, 4), lo(-2, 1), width(0, 3), rhs(-4, 12);
  int hold = 0, other = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 5, with_obj = trial % 2;
    const double B = random_int_model(rng, n, 3, coef, lo, width, rhs, with_obj);
    for (int j = 0; j < n; ++j) {
      if (!lpd::column_bounds_hold(ctx(with_obj, B), col(j))) {
        ++other;
        continue;
      }
      ++hold;
      const std::vector<int> flags(lp_.rowflags, lp_.rowflags + lp_.m);
      const std::vector<double> minres(lp_.row_minres, lp_.row_minres + lp_.m);
      const int obj_flags = lp_.obj_flags;
      lpdata_implied r{};
      lpd::find_imply_bounds(ctx(with_obj, B), col(j), &r);
      lpd::recal_new_bounds(ctx(with_obj, B), col(j), &r);
      EXPECT_FALSE(r.has_lb && r.nlb > ilb(j)) << "column " << j << " lower " << r.nlb;
      EXPECT_FALSE(r.has_ub && r.nub < iub(j)) << "column " << j << " upper " << r.nub;
      EXPECT_EQ(std::vector<int>(lp_.rowflags, lp_.rowflags + lp_.m), flags) << "column " << j;
      EXPECT_EQ(std::vector<double>(lp_.row_minres, lp_.row_minres + lp_.m), minres);
      EXPECT_EQ(lp_.obj_flags, obj_flags);
      const int l = ilb(j), u = iub(j);
      EXPECT_EQ(lpdata_ip_tighing_j(j, &lp_, nullptr, with_obj, ip_.intmap, 1e-6, -1e30, B, ip_.ilb,
                                    ip_.iub, lp_.rhs, lp_.lb, lp_.ub, nullptr, 0),
                0);
      EXPECT_EQ(ilb(j), l);
      EXPECT_EQ(iub(j), u);
    }
  }
  EXPECT_GT(hold, 300);
  EXPECT_GT(other, 300);

  // Continuous columns take only candidates strictly inside their bounds:
  // where the bounds hold the search offers none and the sweep moves none
  // of them.
  std::uniform_int_distribution<int> cwidth(1, 4);
  hold = other = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 5, m = 3;
    const std::vector<DenseRow> rows = random_rows(rng, n, m, coef, rhs);
    std::vector<Col> cols;
    for (int j = 0; j < n; ++j) {
      const double l = lo(rng);
      cols.push_back({'C', l, l + 0.5 * cwidth(rng)});
    }
    SCOPED_TRACE(trial);
    build(cols, rows);
    prepare();
    std::vector<int> held;
    for (int j = 0; j < n; ++j) {
      const lpd::tig_col cj{j, lp_.lb[j], lp_.ub[j], true, true, false, 1e-6};
      if (!lpd::column_bounds_hold(ctx(0, 1e30), cj)) {
        ++other;
        continue;
      }
      ++hold;
      held.push_back(j);
      lpdata_implied r{};
      lpd::find_imply_bounds(ctx(0, 1e30), cj, &r);
      EXPECT_FALSE(r.has_lb || r.has_ub) << "column " << j;
    }
    const std::vector<double> l0(lp_.lb, lp_.lb + n), u0(lp_.ub, lp_.ub + n);
    lp_sweep();
    // A held column keeps its bounds through the sweep until a column
    // before it moves.
    for (int j : held) {
      bool earlier = false;
      for (int q = 0; q < j; ++q) earlier |= lp_.lb[q] != l0[q] || lp_.ub[q] != u0[q];
      if (earlier) break;
      EXPECT_EQ(lp_.lb[j], l0[j]) << "column " << j;
      EXPECT_EQ(lp_.ub[j], u0[j]) << "column " << j;
    }
  }
  EXPECT_GT(hold, 200);
  EXPECT_GT(other, 100);
}

// The sweep's cost view answers as cost_of does: from the sparse copy for
// every column (zero costs, indices outside it), and from a dense copy.
TEST_F(TightenInt, CostViewAgreesWithCostOf) {
  build({{'I', 0, 1, 2}, {'I', 0, 1, 0}, {'I', 0, 3, -1.5}, {'C', 0, 4, 0}, {'I', 0, 1, 7}},
        {{{1, 1, 1, 1, 1}, 'L', 3}});
  prepare();
  ASSERT_GT(lp_.obj_nnz, 0);
  for (int j = -1; j < lp_.n + 3; ++j)
    EXPECT_EQ(lpd::cost_view(&lp_)(j), lpd::cost_of(&lp_, j)) << "column " << j;
  std::vector<double> dense = {0.5, -1, 0, 3, 9};
  lp_.obj_dense = dense.data();
  for (int j = 0; j < lp_.n; ++j) EXPECT_EQ(lpd::cost_view(&lp_)(j), dense[j]) << "column " << j;
  lp_.obj_dense = nullptr;
}

// The row marks as the settled look reads them: x0 sits in a partitioning
// row (settled) and in 2x0 + x1 <= 1 (not settled). A removed, nonlinear or
// free row is passed over, whatever else it is marked; an unsafe row that is
// not passed over answers false.
TEST_F(TightenInt, SettledLookPassesOverMarkedRows) {
  struct Case {
    int flags0, flags1;
    bool free1;
    bool settled;
  };
  const Case cases[] = {
      {0, 0, false, false},
      {0, ROWF_REMOVED, false, true},
      {0, ROWF_NONLINEAR, false, true},
      {0, ROWF_UNSAFE, false, false},
      {0, ROWF_UNSAFE | ROWF_REMOVED, false, true},
      {0, ROWF_UNSAFE | ROWF_NONLINEAR, false, true},
      {0, 0, true, true},
      {0, ROWF_UNSAFE, true, true},
      {ROWF_UNSAFE, ROWF_REMOVED, false, false},
      {ROWF_REMOVED, ROWF_REMOVED, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags0 << " " << c.flags1 << " " << c.free1);
    build({{'I', 0, 1}, {'I', 0, 1}}, {{{1, 1}, 'E', 1}, {{2, 1}, 'L', 1}});
    prepare();
    lp_.rowflags[0] |= c.flags0;
    lp_.rowflags[1] |= c.flags1;
    if (c.free1) lp_.rowtype[1] = LPD_ROW_FREE;
    EXPECT_EQ(lpd::column_settled_01(ctx(0, 1e30), col(0)), c.settled);
  }
}

// The sweep's memo of quiet rows for 0/1 columns gives column_quiet's answer
// in any column order, and is dropped once a column moves bounds: there
// 3x1 >= 3 fixes x1 at 1 after x0 found row 0 quiet for a coefficient of 2,
// which leaves x2 (coefficient 2 in row 0) room for 0 only.
TEST_F(TightenInt, QuietMemoFollowsTheSweep) {
  build({{'I', 0, 1}, {'I', 0, 1}, {'I', 0, 1}}, {{{2, 2, 2}, 'L', 3}, {{0, 3, 0}, 'G', 3}});
  prepare();
  EXPECT_EQ(ip_sweep(1e-6), 1);
  EXPECT_EQ(ilb(1), 1);
  EXPECT_EQ(iub(0), 1);  // looked at before x1 moved
  EXPECT_EQ(iub(2), 0);

  std::mt19937 rng(14201);
  std::uniform_int_distribution<int> coef(-5, 5), rhs(-3, 9), fix(0, 5);
  int quiet = 0, loud = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 6, m = 3;
    std::vector<Col> cols;
    for (int j = 0; j < n; ++j) cols.push_back({'I', 0, 1, double(coef(rng))});
    SCOPED_TRACE(trial);
    build(cols, random_rows(rng, n, m, coef, rhs));
    prepare();
    const int with_obj = trial % 2;
    const double B = with_obj ? double(rhs(rng)) : 1e30;
    std::vector<int> order(n);
    for (int j = 0; j < n; ++j) order[j] = j;
    std::shuffle(order.begin(), order.end(), rng);
    lpd::quiet_memo memo;
    memo.reset(lp_.m);
    // Each column twice, so that later answers come from the memo.
    for (int pass = 0; pass < 2; ++pass)
      for (int j : order) {
        const bool q = lpd::column_quiet(ctx(with_obj, B), col(j));
        EXPECT_EQ(lpd::column_quiet_01(ctx(with_obj, B), col(j), memo), q) << "column " << j;
        (q ? quiet : loud) += 1;
      }
  }
  EXPECT_GT(quiet, 300);
  EXPECT_GT(loud, 300);
}

// One memo record carried through many sweeps (as a thread's shared record
// is), with a reset after every column that is not quiet and at every
// sweep's start: the reset clears only the rows written since the last one,
// so a row left stale would give a later model a wrong answer. Row counts
// change between models, so the record also changes size.
TEST_F(TightenInt, MemoResetClearsEveryRowItWrote) {
  std::mt19937 rng(31136);
  std::uniform_int_distribution<int> coef(-5, 5), rhs(-3, 9), rows(2, 5);
  lpd::quiet_memo memo;
  int quiet = 0, loud = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 6, m = rows(rng);
    std::vector<Col> cols;
    for (int j = 0; j < n; ++j) cols.push_back({'I', 0, 1, double(coef(rng))});
    SCOPED_TRACE(trial);
    build(cols, random_rows(rng, n, m, coef, rhs));
    prepare();
    const int with_obj = trial % 2;
    const double B = with_obj ? double(rhs(rng)) : 1e30;
    memo.reset(lp_.m);
    for (int j = 0; j < n; ++j) {
      const bool q = lpd::column_quiet(ctx(with_obj, B), col(j));
      EXPECT_EQ(lpd::column_quiet_01(ctx(with_obj, B), col(j), memo), q) << "column " << j;
      (q ? quiet : loud) += 1;
      if (!q) memo.reset(lp_.m);
    }
    memo.reset(lp_.m);
    ASSERT_EQ(memo.pass.size(), size_t(lp_.m));
    for (int i = 0; i < lp_.m; ++i) {
      EXPECT_EQ(memo.pass[i], -1.0) << "row " << i;
      EXPECT_EQ(memo.loud[i], HUGE_VAL) << "row " << i;
    }
  }
  EXPECT_GT(quiet, 200);
  EXPECT_GT(loud, 200);
}

// A sweep keeps what its memo knows of the rows a column that moved does
// not touch: it tightens exactly as the columns tightened one by one
// without a memo, in the same order, on random 0/1 and general-integer
// models (a row left stale would make a later column look quiet).
TEST_F(TightenInt, SweepTightensAsTheColumnsOneByOne) {
  std::mt19937 rng(52711);
  std::uniform_int_distribution<int> coef(-5, 5), rhs(-3, 9), rows(2, 6), top(1, 3);
  int moved = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 7, m = rows(rng);
    std::vector<Col> cols;
    for (int j = 0; j < n; ++j) cols.push_back({'I', 0, double(j % 3 ? 1 : top(rng)), double(coef(rng))});
    const std::vector<DenseRow> r = random_rows(rng, n, m, coef, rhs);
    const int with_obj = trial % 2;
    const double B = with_obj ? double(rhs(rng)) : 1e30;
    ASSERT_NO_FATAL_FAILURE(expect_sweep_as_one_by_one(cols, r, with_obj, B, &moved));
  }
  EXPECT_GT(moved, 100);
}

// Sweeps over partitioning rows (whose columns are settled, never quiet)
// teach a thread's sweeps to ask the settled look first; the sweeps of
// other models after them must still tighten as their columns one by one.
TEST_F(TightenInt, SweepAfterSettledColumnsTightensAsOneByOne) {
  std::mt19937 rng(61219);
  std::uniform_int_distribution<int> coef(-3, 3), rhs(-2, 5);
  int moved = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 8;
    const std::vector<Col> parts(n, Col{'I', 0, 1});
    build(parts, {{{1, 1, 1, 1, 0, 0, 0, 0}, 'E', 1}, {{0, 0, 0, 0, 1, 1, 1, 1}, 'E', 1}});
    prepare();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ip_sweep(1e-6), 0);
    std::vector<Col> cols;
    for (int j = 0; j < n; ++j) cols.push_back({'I', 0, 1, double(coef(rng))});
    const std::vector<DenseRow> r = random_rows(rng, n, 3, coef, rhs);
    const int with_obj = trial % 2;
    const double B = with_obj ? double(rhs(rng)) : 1e30;
    ASSERT_NO_FATAL_FAILURE(expect_sweep_as_one_by_one(cols, r, with_obj, B, &moved));
  }
  EXPECT_GT(moved, 50);
}

// The sweeps of a thread share one memo record, started afresh by every
// sweep: a row that one sweep found quiet is looked at again by the next once
// its activity moved, on the same record and on another of the same shape.
TEST_F(TightenInt, SweepMemoStartsAfreshForEverySweep) {
  build({{'I', 0, 1}, {'I', 0, 1}, {'I', 0, 1}}, {{{2, 2, 2}, 'L', 3}});
  prepare();
  EXPECT_EQ(ip_sweep(1e-6), 0);  // room 3: every column quiet
  // x0 at 1 leaves room 1 for coefficients of 2.
  lpdata_update_row_lbound(&lp_, 0, ilb(0), 1);
  ip_.ilb[ip_.intmap[0]] = 1;
  lp_.lb[0] = 1;
  EXPECT_EQ(ip_sweep(1e-6), 1);
  EXPECT_EQ(iub(1), 0);
  EXPECT_EQ(iub(2), 0);

  build({{'I', 0, 1}, {'I', 0, 1}, {'I', 0, 1}}, {{{2, 2, 2}, 'L', 1}});
  prepare();
  EXPECT_EQ(ip_sweep(1e-6), 1);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(iub(j), 0) << "column " << j;
}

}  // namespace
}  // namespace tarvo_test

// The MIP presolve entry end to end on small all-integer models: the
// optimum of the reduced model (by enumeration), replayed through the
// postsolve stack, must be feasible in the loaded model and reach the
// brute-force optimum of the loaded model; decided, infeasible and
// untouched models are checked the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../common/mip_oracle.h"
#include "mip/presolve/mip_pre.h"
#include "presolve/poststack.h"
#include "tarvo.h"

namespace {

using tarvo_test::DenseMip;

// The reduced model read back as a dense model.
DenseMip read_dense(ZQmodel *m) {
  int n = 0, rows = 0, nnz = 0;
  EXPECT_EQ(ZQgetDimensions(m, &n, &rows, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            0);
  DenseMip d;
  d.n = n, d.m = rows;
  d.a.assign(static_cast<size_t>(n) * rows, 0.0);
  d.rhs.resize(rows), d.lb.resize(n), d.ub.resize(n), d.cost.resize(n);
  std::vector<char> types(rows + 1);
  std::vector<int> beg(n + 1), len(n), ri(nnz + 1);
  std::vector<double> val(nnz + 1);
  EXPECT_EQ(ZQgetLPData(m, &d.objsense, &d.objconst, d.cost.data(), d.rhs.data(), types.data(),
                        beg.data(), len.data(), val.data(), ri.data(), d.lb.data(), d.ub.data()),
            0);
  d.sense.assign(types.begin(), types.begin() + rows);
  for (int j = 0; j < n; ++j)
    for (int p = beg[j]; p < beg[j] + len[j]; ++p) d.at(ri[p], j) = val[p];
  return d;
}

struct PreRun {
  int rc = -1, outcome = -9;
  std::optional<double> opt;  // optimum found through the presolve
  std::vector<double> x;      // its point in the loaded model
  int reduced_n = -1;         // columns of the reduced model
  std::string log;
};

int record(ZQmodel *, const char *line, void *ud) {
  *static_cast<std::string *>(ud) += line;
  return 0;
}

PreRun presolve_and_solve(const DenseMip &d, int print = 0, int level = 3070) {
  PreRun r;
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ZQmodel *m = ZQcreateModel(env, &err);
  EXPECT_EQ(tarvo_test::load_dense_mip(m, d), 0);
  ZQsetModelLogfunc(m, &record, &r.log);
  poststack st{};
  ZQmodel *red = nullptr;
  const mip_pre_opts o{level, print, 1, -1.0};
  r.rc = mip_pre(m, &st, &o, &red, &r.outcome);
  std::vector<double> xr;
  if (r.outcome == MIPPRE_REDUCED) {
    EXPECT_NE(red, nullptr);
    const DenseMip rd = read_dense(red);
    r.reduced_n = rd.n;
    r.opt = tarvo_test::oracle_optimum(rd, &xr);
  } else if (r.outcome == MIPPRE_DECIDED || r.outcome == MIPPRE_RAN) {
    // Nothing left to solve: the loaded model (with any bounds written
    // into it) is its own reduced model.
    if (r.outcome == MIPPRE_RAN) r.opt = tarvo_test::oracle_optimum(read_dense(m), &xr);
    else r.opt = st.obj_const;
  }
  if (r.opt || r.outcome == MIPPRE_DECIDED) {
    r.x.assign(d.n, 0.0);
    int status = -1;
    if (xr.size() < static_cast<size_t>(d.n)) xr.resize(d.n, 0.0);
    mip_undo_pre_stack(&st, m, r.x.data(), xr.data(), &status);
    EXPECT_EQ(status, 0);
  }
  // Bounds written into the loaded model came back with the replay.
  const DenseMip back = read_dense(m);
  EXPECT_EQ(back.lb, d.lb);
  EXPECT_EQ(back.ub, d.ub);
  if (red) ZQdeleteModel(&red);
  deallocate_poststack(&st);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
  return r;
}

struct Case {
  const char *what;
  DenseMip d;
};

std::vector<Case> cases() {
  using tarvo_test::make_dense_mip;
  std::vector<Case> c;
  // A redundant row and a tight one.
  c.push_back({"redundant row",
               make_dense_mip(3, 0, 2, {{{1, 1, 0}, 'L', 10}, {{1, 0, 2}, 'G', 3}}, {1, -1, 2})});
  // Fixed column (bounds met) and an equality.
  {
    auto d = make_dense_mip(3, 0, 4, {{{1, 1, 1}, 'E', 5}, {{2, -1, 0}, 'L', 3}}, {-1, 2, -3});
    d.lb[1] = d.ub[1] = 2;
    c.push_back({"fixed column", d});
  }
  // An integer on [3, 4] becomes a binary (the columns share their rows
  // once the last row goes; costs keep each pair from dominating).
  {
    auto d = make_dense_mip(3, 0, 5,
                            {{{1, 2, 1}, 'L', 9}, {{1, -1, 2}, 'G', 1}, {{0, 0, 1}, 'L', 50}},
                            {-3, -5, -2});
    d.lb[0] = 3, d.ub[0] = 4;
    c.push_back({"unit range", d});
  }
  // Maximisation with every row redundant: decided by the bounds.
  c.push_back({"all redundant",
               make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 5}}, {3, 1}, -1)});
  // Bounds implied by the rows fix every column (x = 2, 2, 2 then y = 1).
  c.push_back({"fixed by implied bounds",
               make_dense_mip(4, 0, 2,
                              {{{1, 1, 1, 0}, 'G', 6}, {{1, 0, 0, 3}, 'E', 5}, {{0, 1, -1, 1}, 'L', 1}},
                              {1, 2, 3, -1})});
  // Infeasible row.
  c.push_back({"infeasible", make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 3}}, {1, 1})});
  return c;
}

TEST(MipPre, ReplayedOptimumMatchesBruteForce) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    const auto want = tarvo_test::oracle_optimum(c.d);
    const PreRun r = presolve_and_solve(c.d);
    ASSERT_EQ(r.rc, 0);
    if (!want) {
      EXPECT_TRUE(r.outcome == MIPPRE_INFEASIBLE || !r.opt) << r.outcome;
      continue;
    }
    ASSERT_GE(r.outcome, 0);
    ASSERT_TRUE(r.opt.has_value());
    EXPECT_NEAR(*r.opt, *want, 1e-9);
    EXPECT_TRUE(tarvo_test::oracle_feasible(c.d, r.x));
    EXPECT_NEAR(tarvo_test::oracle_objective(c.d, r.x), *want, 1e-9);
  }
}

TEST(MipPre, UnitRangeIntegerBecomesBinary) {
  const Case c = cases()[2];
  // Probing off (3070 - 4): it fixes every column of this model, which
  // then is decided in the presolve and has no reduced model to look at.
  const PreRun r = presolve_and_solve(c.d, 0, 3070 - 4);
  ASSERT_EQ(r.outcome, MIPPRE_REDUCED);
  EXPECT_GE(r.x[0], 3.0);
  EXPECT_LE(r.x[0], 4.0);
}

TEST(MipPre, IntegerColumnWithoutIntegerInItsRangeIsInfeasible) {
  auto d = tarvo_test::make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 5}}, {1, 1});
  d.lb[0] = 0.3, d.ub[0] = 0.7;
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ZQmodel *m = ZQcreateModel(env, &err);
  ASSERT_EQ(tarvo_test::load_dense_mip(m, d), 0);
  poststack st{};
  ZQmodel *red = nullptr;
  int outcome = 0;
  const mip_pre_opts o{3070, 0, 1, -1.0};
  EXPECT_EQ(mip_pre(m, &st, &o, &red, &outcome), 0);
  EXPECT_EQ(outcome, MIPPRE_INFEASIBLE);
  EXPECT_EQ(red, nullptr);
  deallocate_poststack(&st);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
}

TEST(MipPre, SizeTableOnlyWithPrintLevel) {
  const Case c = cases()[0];
  const PreRun quiet = presolve_and_solve(c.d, 0);
  EXPECT_EQ(quiet.log.find("tpre"), std::string::npos);
  const PreRun loud = presolve_and_solve(c.d, 1);
  EXPECT_EQ(loud.log.rfind("\n\ntpre       ncons      nvars         nnzA      nint     nbin   ", 0),
            0u)
      << loud.log;
  EXPECT_NE(loud.log.find("\n ini           2          3            4         3        0 "),
            std::string::npos)
      << loud.log;
  // The redundant row goes, and with it the singleton column that only it
  // held; then the first-call bound tightening lifts a lower bound from
  // the other row and its rounded sweep brings a bound to within one unit
  // of the other ("spb": a binary already). The other column, on two
  // values away from 0, is shifted to a binary only in a sweep that starts
  // over, so the first sweep's bound and coefficient stage ("coe") still
  // counts one binary; the presolve then settles the model and the table
  // closes.
  EXPECT_NE(loud.log.find("\n sp1           1          2            2         2        0 "
                          "\n spb           1          2            2         2        1 "
                          "\n coe           1          2            2         2        1 "),
            std::string::npos)
      << loud.log;
  EXPECT_NE(loud.log.find("\n sp1           0          0            0         0        0 \n\n"),
            std::string::npos)
      << loud.log;
}

// Models the presolve decides alone: the outcome, the replayed point and
// its objective.
struct Decided {
  int rc = -1, outcome = -9;
  std::vector<double> x;
  double obj = 0.0;
};

Decided decide(const DenseMip &d, bool integer) {
  Decided r;
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ZQmodel *m = ZQcreateModel(env, &err);
  EXPECT_EQ(tarvo_test::load_dense_mip(m, d, integer), 0);
  poststack st{};
  ZQmodel *red = nullptr;
  const mip_pre_opts o{3070, 0, 1, -1.0};
  r.rc = mip_pre(m, &st, &o, &red, &r.outcome);
  if (r.outcome == MIPPRE_DECIDED) {
    r.x.assign(d.n, -1.0);
    int status = -1;
    mip_undo_pre_stack(&st, m, r.x.data(), nullptr, &status);
    EXPECT_EQ(status, 0);
    r.obj = st.obj_const;
  }
  if (red) ZQdeleteModel(&red);
  deallocate_poststack(&st);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
  return r;
}

TEST(MipPre, VerdictsOfSingleColumnsAndRows) {
  using tarvo_test::make_dense_mip;
  struct Case {
    const char *what;
    DenseMip d;
    bool integer;
    int outcome;
    std::vector<double> x;  // replayed point when decided
  };
  auto with = [](DenseMip d, double lb, double ub) {
    d.lb[0] = lb, d.ub[0] = ub;
    return d;
  };
  const double inf = 1e30;
  std::vector<Case> cases = {
      {"singleton rows 2x <= 7, 3x >= 7",
       make_dense_mip(1, 0, 10, {{{2}, 'L', 7}, {{3}, 'G', 7}}, {1}), true, MIPPRE_DECIDED, {3}},
      {"2x = 5 integer", make_dense_mip(1, 0, 10, {{{2}, 'E', 5}}, {1}), true, MIPPRE_INFEASIBLE,
       {}},
      {"2x = 5 continuous", make_dense_mip(1, 0, 10, {{{2}, 'E', 5}}, {1}), false,
       MIPPRE_DECIDED, {2.5}},
      {"empty column, cost -1, no upper bound",
       with(make_dense_mip(2, 0, 1, {{{0, 1}, 'L', 1}}, {-1, 0}), 0, inf), false,
       MIPPRE_UNBOUNDED, {}},
      {"empty column, cost 0 on [-5, 3]",
       with(make_dense_mip(2, 0, 1, {{{0, 1}, 'L', 1}}, {0, 0}), -5, 3), true, MIPPRE_DECIDED,
       {0, 0}},
      {"empty column, cost 0 on [2, 7]",
       with(make_dense_mip(2, 0, 1, {{{0, 1}, 'L', 1}}, {0, 0}), 2, 7), true, MIPPRE_DECIDED,
       {2, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Decided r = decide(c.d, c.integer);
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.outcome, c.outcome);
    if (c.outcome != MIPPRE_DECIDED) continue;
    ASSERT_EQ(r.x.size(), c.x.size());
    for (size_t j = 0; j < c.x.size(); ++j) EXPECT_DOUBLE_EQ(r.x[j], c.x[j]) << j;
    // The objective constant left is the objective of the replayed point.
    EXPECT_NEAR(r.obj, tarvo_test::oracle_objective(c.d, r.x), 1e-12);
  }
}

int stop_at_presolve(ZQmodel *, int loc, void *) { return loc == 12 ? 1 : 0; }

TEST(MipPre, TimeLimitAndInterrupt) {
  const DenseMip d = cases()[0].d;
  struct Case {
    const char *what;
    int top_level;
    double time_limit;
    bool stop;
    int rc;
  } table[] = {
      {"time limit at top level drops the presolve", 1, 0.0, false, 0},
      {"time limit in a nested presolve", 0, 0.0, false, ZQERR_TIME_LIMIT},
      {"progress callback stops at location 12", 1, -1.0, true, ZQERR_USER_INTERRUPT},
  };
  for (const Case &c : table) {
    SCOPED_TRACE(c.what);
    int err = 0;
    ZQenv *env = ZQcreateEnv(&err, nullptr);
    ZQmodel *m = ZQcreateModel(env, &err);
    ASSERT_EQ(tarvo_test::load_dense_mip(m, d), 0);
    if (c.stop) ZQsetCallback(m, &stop_at_presolve, nullptr);
    poststack st{};
    ZQmodel *red = nullptr;
    int outcome = -9;
    const mip_pre_opts o{3070, 0, c.top_level, c.time_limit};
    EXPECT_EQ(mip_pre(m, &st, &o, &red, &outcome), c.rc);
    EXPECT_EQ(red, nullptr);
    if (c.rc == 0) {
      EXPECT_EQ(outcome, MIPPRE_RAN);
      EXPECT_EQ(st.inuse, 0);  // nothing to replay: the model is solved as loaded
    }
    deallocate_poststack(&st);
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
}

}  // namespace

namespace {

// A substitution whose cost change cancels a cost leaves 0, not the
// rounding noise of the arithmetic: x = 3 - 3y moves 3 x 0.1 onto y's
// cost of 0.3, which in doubles leaves -5.6e-17 (a badly scaled objective
// for every relaxation of the search). The reduced model's costs are all
// 0 or far above the noise, and the optimum is kept.
TEST(MipPre, CancelledCostIsZero) {
  auto d = tarvo_test::make_dense_mip(5, 0, 1,
                                      {{{1, 3, 0, 0, 0}, 'E', 3},
                                       {{0, 2, 3, 4, 5}, 'L', 9},
                                       {{0, 1, 1, 1, 1}, 'L', 2},
                                       {{0, 1, 2, 1, 3}, 'G', 2}},
                                      {0.1, 0.3, -2, -3, -4});
  d.ub[0] = 3;
  const std::optional<double> want = tarvo_test::oracle_optimum(d, nullptr);
  ASSERT_TRUE(want);
  for (int level : {3070 - 4, 3070 - 4 - 32}) {
    SCOPED_TRACE(level);
    int err = 0;
    ZQenv *env = ZQcreateEnv(&err, nullptr);
    ZQmodel *m = ZQcreateModel(env, &err);
    ASSERT_EQ(tarvo_test::load_dense_mip(m, d), 0);
    poststack st{};
    ZQmodel *red = nullptr;
    int outcome = 0;
    const mip_pre_opts o{level, 0, 1, -1.0};
    ASSERT_EQ(mip_pre(m, &st, &o, &red, &outcome), 0);
    ASSERT_EQ(outcome, MIPPRE_REDUCED);
    const DenseMip rd = read_dense(red);
    for (double c : rd.cost) EXPECT_TRUE(c == 0.0 || std::fabs(c) > 1e-9) << c;
    std::vector<double> xr;
    const std::optional<double> opt = tarvo_test::oracle_optimum(rd, &xr);
    ASSERT_TRUE(opt);
    std::vector<double> x(d.n, 0.0);
    int status = -1;
    xr.resize(std::max<size_t>(xr.size(), d.n), 0.0);
    mip_undo_pre_stack(&st, m, x.data(), xr.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(tarvo_test::oracle_objective(d, x), *want, 1e-9);
    ZQdeleteModel(&red);
    deallocate_poststack(&st);
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
}

}  // namespace

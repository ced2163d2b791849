// Probing of integer columns: the pass on small working records (an
// infeasible side fixes its column, general integers are split near a bound
// with a doubling step, a model without integers is left alone), the exact
// restore after every probe side, the rounding of implied integer bounds,
// random small models whose enumerated optimum must survive the pass (with
// and without a graph of valid conflicts), sides carried by the conflict
// graph, columns in long rows left alone, and the solve entry with probing
// on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/mip_fixture.h"
#include "mip_pre_fixture.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

probe_result run_pass(MipKernel &k, probe_state &st, int pass = 0, int max_pass = 0) {
  probe_args a;
  a.pass = pass, a.max_pass = max_pass, a.level = 3070;
  return mip_probe_ints(&k.pd, &st, a, &k.ps);
}

TEST(Probe, ImpliedIntegerBoundsRoundWithTheTolerance) {
  EXPECT_EQ(probe_round_up_bound(4.99995, 1e-4), 5.0);
  EXPECT_EQ(probe_round_up_bound(4.9998, 1e-4), 4.0);
  EXPECT_EQ(probe_round_lo_bound(3.00005, 1e-4), 3.0);
  EXPECT_EQ(probe_round_lo_bound(3.0002, 1e-4), 4.0);
}

TEST(Probe, WithoutIntegersNothingChanges) {
  auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 1}}, {1, 1});
  MipKernel k(d, {false, false});
  const std::vector<double> vals(k.lp.acol->values, k.lp.acol->values + k.lp.acol->starts[2]);
  const int inuse = k.stack()->inuse;
  probe_state st;
  const probe_result r = run_pass(k, st);
  EXPECT_EQ(r.ret, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.probes, 0);
  EXPECT_EQ(std::vector<double>(k.lp.acol->values, k.lp.acol->values + k.lp.acol->starts[2]), vals);
  EXPECT_EQ(k.stack()->inuse, inuse);
}

TEST(Probe, InfeasibleZeroSideFixesAtOne) {
  // x0 + x1 >= 2 over binaries: x0 = 0 leaves at most 1. x0 is probed
  // first (equal keys, lower index); its feasible side x0 = 1 implies
  // x1 = 1, which holds globally and is fixed first, then x0 itself.
  auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 2}}, {1, 1});
  MipKernel k(d, {true, true});
  const int base = k.stack()->inuse;
  probe_state st;
  const probe_result r = run_pass(k, st);
  EXPECT_EQ(r.ret, 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(k.present(0));
  EXPECT_EQ(k.lb[0], 1.0);
  const poststack *s = k.stack();
  ASSERT_EQ(s->inuse, base + 6);
  const std::vector<int> records(s->istack + base, s->istack + base + 6);
  // (value, column, record 4: integer column fixed) for x1, then x0.
  EXPECT_EQ(records, (std::vector<int>{1, 1, 4, 1, 0, 4}));
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(Probe, BothSidesFixWhatTheyAgreeOn) {
  // x0 = 1 forces x2 = 0 through x0 + x2 <= 1; x0 = 0 forces x1 = 1 and
  // then x2 = 0 through x1 + x2 <= 1: x2 = 0 on both sides.
  auto d = make_dense_mip(3, 0, 1,
                          {{{1, 0, 1}, 'L', 1}, {{1, 1, 0}, 'G', 1}, {{0, 1, 1}, 'L', 1}},
                          {1, 1, -1});
  MipKernel k(d, {true, true, true});
  probe_state st;
  const probe_result r = run_pass(k, st);
  EXPECT_EQ(r.ret, 1);
  EXPECT_FALSE(k.present(2));
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(Probe, ImplicationsBecomeConflictEdges) {
  // 2 x0 + x1 + x2 <= 2 with x1 + x3 >= 1: x0 = 1 fixes x1 = x2 = 0 and
  // then x3 = 1; x0 = 0 fixes nothing. Edges: x0 against x1, x2 and
  // the complement of x3. A graph with room for added columns (more
  // columns than the model) numbers complements by its own count.
  for (const int gn : {4, 9}) {
    SCOPED_TRACE(gn);
    auto d = make_dense_mip(4, 0, 1, {{{2, 1, 1, 0}, 'L', 2}, {{0, 1, 0, 1}, 'G', 1}},
                            {-3, -1, -1, 1});
    MipKernel k(d, std::vector<bool>(4, true));
    cgraph *cg = cgraph_create(gn, 32);
    k.pd.cg = cg;
    probe_state st;
    const probe_result r = run_pass(k, st);
    EXPECT_EQ(r.ret, 1);
    EXPECT_TRUE(cgraph_exsist_egde(cg, 0, 1));
    EXPECT_TRUE(cgraph_exsist_egde(cg, 0, 2));
    EXPECT_TRUE(cgraph_exsist_egde(cg, 0, 3 + gn));
    EXPECT_FALSE(cgraph_exsist_egde(cg, 0, 3));
    k.pd.cg = nullptr;
    cgraph_destroy(&cg);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(Probe, GeneralIntegerNearBoundStepDoubles) {
  // x <= z, z + y <= 37, x integer on [0, 100], z and y continuous on
  // [0, 100] and [0, 1]: no row alone bounds x below 100, so neither the
  // tightening before a visit nor the singleton-row check after a success
  // moves it. With pass counter 2 the first split is 99 | 100; the upper
  // bound then falls to 99, 98, 96, 92, 84, 68 and 52 (the step doubles
  // from the second success while range/8 exceeds it), where [37, 52] is
  // feasible; the split from the other end (16) finds nothing either. The
  // maximum pass stops there after its one sweep; without it the next
  // sweeps, which start again at step 1, take the bound down to 37.
  auto d = make_dense_mip(3, 0, 100, {{{1, -1, 0}, 'L', 0}, {{0, 1, 1}, 'L', 37}}, {-1, 0, 0});
  d.ub[2] = 1;
  for (int max_pass : {1, 0}) {
    SCOPED_TRACE(max_pass);
    MipKernel k(d, {true, false, false});
    probe_state st;
    const probe_result r = run_pass(k, st, 2, max_pass);
    EXPECT_EQ(r.ret, 1);
    EXPECT_EQ(k.ub[0], max_pass ? 52.0 : 37.0);
    if (max_pass) {
      EXPECT_EQ(r.probes, 9);
    }
  }
}

int stop_asked(ZQmodel *, int, void *) { return 1; }

TEST(Probe, FirstPollEndsThePassKeepingChanges) {
  // The time limit already passed: status 5; a progress callback asking
  // to stop: status 4. Either way nothing is probed and the model stays.
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 2}}, {1, 1});
  for (int stop : {0, 1}) {
    SCOPED_TRACE(stop);
    MipKernel k(d, {true, true});
    k.ps.model = model;
    k.pd.tstart = lt_get_cputime();
    k.pd.tlimit = stop ? -1.0 : 0.0;
    if (stop) {
      ASSERT_EQ(ZQsetModelDouParameter(model, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
      ASSERT_EQ(ZQsetCallback(model, stop_asked, nullptr), 0);
    }
    probe_state st;
    const probe_result r = run_pass(k, st);
    EXPECT_EQ(r.status, stop ? 4 : 5);
    EXPECT_EQ(r.probes, 0);
    EXPECT_EQ(k.ps.nvars, 2);
  }
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

TEST(Probe, BothSidesInfeasibleIsInfeasible) {
  auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 3}}, {1, 1});
  d.ub[1] = 0.5;
  MipKernel k(d, {true, false});
  probe_state st;
  EXPECT_LT(run_pass(k, st).ret, 0);
}

// Recomputed sums of every row equal the record's.
void expect_sums_exact(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    const int nmin = k.lp.row_nmin[i], nmax = k.lp.row_nmax[i], nnz = k.lp.row_nnz[i];
    const double mn = k.lp.row_minres[i], mx = k.lp.row_maxres[i];
    k.refresh(i);
    EXPECT_EQ(k.lp.row_nmin[i], nmin) << "row " << i;
    EXPECT_EQ(k.lp.row_nmax[i], nmax) << "row " << i;
    EXPECT_EQ(k.lp.row_nnz[i], nnz) << "row " << i;
    EXPECT_EQ(k.lp.row_minres[i], mn) << "row " << i;
    EXPECT_EQ(k.lp.row_maxres[i], mx) << "row " << i;
  }
}

tarvo_test::DenseMip random_model(std::mt19937 &rng, bool general) {
  std::uniform_int_distribution<int> coef(-3, 4), rhs(-1, 6), keep(0, 2), sense(0, 4), ub(1, 4),
      c(-5, 5);
  const int n = 5, m = 4;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n), sense(rng) < 3 ? 'L' : sense(rng) < 4 ? 'G' : 'E',
               static_cast<double>(rhs(rng))};
    for (double &v : r.coef) v = keep(rng) ? coef(rng) : 0.0;
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  auto d = make_dense_mip(n, 0, 1, rows, cost, keep(rng) ? 1 : -1);
  if (general)
    for (int j = 0; j < n; ++j) d.ub[j] = ub(rng);
  return d;
}

// d with `extra` empty free rows behind its own, and a kernel on it that
// keeps them as room after the model's rows, as the presolve's working
// copy does.
tarvo_test::DenseMip with_row_room(tarvo_test::DenseMip d, int extra) {
  for (int e = 0; e < extra; ++e) {
    d.a.insert(d.a.end(), static_cast<size_t>(d.n), 0.0);
    d.sense.push_back('N'), d.rhs.push_back(0.0), ++d.m;
  }
  return d;
}
void keep_row_room(MipKernel &k, int extra) {
  k.m = k.lp.m = k.ps.ncons = k.m - extra;
  k.lp.arow->nvec = k.m;
  k.lp.mcap = k.m + extra;
}

TEST(Probe, StaleRowSumsNeverDecideASide) {
  // x0 + x1 >= 1 over binaries, with row sums that wrongly say the row's
  // maximum falls 5 short of its right-hand side: judged on them, every
  // side would be infeasible. The row is set up again before a verdict.
  auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 1}}, {1, 2});
  MipKernel k(d, {true, true});
  k.lp.row_maxres[0] = 5.0;
  probe_state st;
  const probe_result r = run_pass(k, st);
  EXPECT_EQ(r.ret, 0);
  EXPECT_TRUE(k.present(0));
  EXPECT_TRUE(k.present(1));
  expect_sums_exact(k);
}

TEST(Probe, SidesRestoreTheWorkingModelExactly) {
  std::mt19937 rng(59);
  for (int t = 0; t < 200; ++t) {
    SCOPED_TRACE(t);
    const auto d = random_model(rng, t % 2);
    MipKernel k(d, std::vector<bool>(d.n, true));
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    const std::vector<double> lb = k.lb, ub = k.ub;
    const std::vector<int> ilb = k.ilb, iub = k.iub, colcnt = k.colcnt;
    const int nnz = k.ps.nnzA;
    for (int j = 0; j < d.n; ++j) {
      for (int side = 0; side < 2; ++side) {
        // Limits 0 and 1 end the side with columns still queued.
        const double v = side ? k.ub[j] : k.lb[j];
        probe_side(&k.pd, &s, j, v, v, t % 3 == 2 ? 1000 : t % 3);
        probe_side_restore(&k.pd, &s);
        EXPECT_EQ(k.lb, lb);
        EXPECT_EQ(k.ub, ub);
        EXPECT_EQ(k.ilb, ilb);
        EXPECT_EQ(k.iub, iub);
        EXPECT_EQ(k.colcnt, colcnt);
        EXPECT_EQ(k.ps.nnzA, nnz);
        for (int c = 0; c < d.n; ++c) EXPECT_EQ(s.colmark[c] + s.inq[c], 0);
        for (int i = 0; i < d.m; ++i) EXPECT_EQ(s.rowmark[i], 0);
        expect_sums_exact(k);
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// A restore puts back the sums it kept for a row only while the row is as
// they were taken: a change between two equal sides (a bound moved through
// the updates, a right-hand side changed and the row set up again, a
// column fixed by the kernel, which moves the counts but leaves the sums)
// must send the row through a set-up from scratch at the next restore.
TEST(Probe, ARestoreSetsUpAgainRowsChangedSinceTheirSumsWereKept) {
  // x0 + x1 + x2 <= 2 over binaries, 2 x0 + x3 <= 3 with x3 in [0, 4].
  const auto d =
      make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 2}, {{2, 0, 0, 1}, 'L', 3}}, {0, 0, 0, 0});
  struct Case {
    const char *name;
    void (*edit)(MipKernel &k);
  };
  const Case cases[] = {
      {"nothing", [](MipKernel &) {}},
      {"bound moved", [](MipKernel &k) { mipred::set_ub(&k.pd, 3, 2.5); }},
      {"rhs set up again",
       [](MipKernel &k) {
         k.rhs[0] = 1.5;
         k.refresh(0);
       }},
      {"column fixed",
       [](MipKernel &k) {
         mipred::set_ub(&k.pd, 2, 0.0);
         k.refresh(0);
         ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 2, &k.ps, 0, "test"), 1);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MipKernel k(d, {true, true, true, false});
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(probe_side(&k.pd, &s, 0, 1, 1, 1000), probe_side_result::feasible);
      EXPECT_LE(k.ub[3], 1.0 + 1e-6);
      probe_side_restore(&k.pd, &s);
      expect_sums_exact(k);
      if (round == 0) c.edit(k);
    }
  }
}

// No feasible point of the model has both literals of an edge at 1
// (literal c: x_c = 1, c + n: x_c = 0). The number of edges.
int expect_edges_hold(const cgraph *cg, const tarvo_test::DenseMip &d) {
  const int n = d.n;
  const auto pts = tarvo_test::oracle_points(d);
  int count = 0;
  for (int a = 0; a < 2 * n; ++a) {
    std::vector<int> adj(2 * n + 1);
    int cnt = 0;
    cgraph_get_adj_edges(cg, a, &cnt, adj.data());
    for (int e = 0; e < cnt; ++e) {
      const int b = adj[e];
      ++count;
      auto one = [&](const std::vector<double> &x, int lit) {
        return lit < n ? x[lit] == 1.0 : x[lit - n] == 0.0;
      };
      for (const auto &x : pts) EXPECT_FALSE(one(x, a) && one(x, b)) << "edge " << a << "-" << b;
    }
  }
  return count / 2;
}

TEST(Probe, RandomModelsKeepTheirOptimum) {
  std::mt19937 rng(1959);
  int reduced = 0, edges = 0;
  for (int t = 0; t < 600; ++t) {
    SCOPED_TRACE(t);
    const auto d = random_model(rng, t % 2);
    MipKernel k(d, std::vector<bool>(d.n, true));
    cgraph *cg = cgraph_create(d.n, 32);
    k.pd.cg = cg;
    probe_state st;
    const probe_result r = run_pass(k, st, t % 3);
    k.pd.cg = nullptr;
    edges += expect_edges_hold(cg, d);
    cgraph_destroy(&cg);
    const auto opt = tarvo_test::oracle_optimum(d);
    if (r.ret < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    ASSERT_LE(r.ret, 1);
    reduced += r.ret;
    expect_replay(k, opt);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(reduced, 50);
  EXPECT_GT(edges, 50);
}

TEST(Probe, RowsOfAFixedColumnAreCheckedAtOnce) {
  // x0 + x1 >= 2 fixes both binaries; x0 + x2 <= 3 is then a one-column
  // row, a bound x2 <= 2 on the continuous x2, without waiting for the row
  // checks (the maximum pass has none). The call ends with both matrix
  // copies compact.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'G', 2}, {{1, 0, 1}, 'L', 3}}, {1, 1, -1});
  d.ub[2] = 5;
  MipKernel k(d, {true, true, false});
  probe_state st;
  EXPECT_EQ(run_pass(k, st, 0, 1).ret, 1);
  EXPECT_FALSE(k.present(0));
  EXPECT_FALSE(k.present(1));
  EXPECT_EQ(k.ub[2], 2.0);
  EXPECT_FALSE(k.row_on(1));
  // Both copies end compact: only live entries are left.
  EXPECT_EQ(k.lp.acol->starts[k.n], k.ps.nnzA);
  EXPECT_EQ(check_arow_nnz(&k.pd, "probe"), 0);
}

TEST(Probe, OnceSomethingIsReducedAColumnIsTightenedFromItsRowsFirst) {
  // x2 lies in 20 rows x2 + y_k <= 4 + k (so it is never probed) and x2's
  // rows bound it by 4. The tightening before a visit runs only once the
  // call has reduced something: here the binaries of x0 + x1 >= 2, when
  // that row is there.
  for (bool reduce_first : {true, false}) {
    SCOPED_TRACE(reduce_first);
    const int ny = 20, n = 3 + ny;
    std::vector<DenseRow> rows;
    std::vector<double> r0(n, 0.0);
    r0[0] = r0[1] = 1;
    rows.push_back({r0, reduce_first ? 'G' : 'L', reduce_first ? 2.0 : 2.0});
    for (int t = 0; t < ny; ++t) {
      std::vector<double> r(n, 0.0);
      r[2] = 1, r[3 + t] = 1;
      rows.push_back({r, 'L', 4.0 + t});
    }
    std::vector<double> cost(n, 0.0);
    cost[2] = -1;
    auto d = make_dense_mip(n, 0, 1, rows, cost);
    d.ub[2] = 10;
    std::vector<bool> isint(n, false);
    isint[0] = isint[1] = isint[2] = true;
    MipKernel k(d, isint);
    probe_state st;
    run_pass(k, st, 0, 1);
    EXPECT_EQ(k.ub[2], reduce_first ? 4.0 : 10.0);
  }
}

TEST(Probe, ATouchedRowReopensItsColumns) {
  // x0 + x1 + x2 <= 2: probing learns nothing, so a second call probes
  // nothing until a bound change elsewhere marks the row.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}, {-1, -1, -1});
  MipKernel k(d, std::vector<bool>(3, true));
  probe_state st;
  EXPECT_GT(run_pass(k, st).probes, 0);
  EXPECT_EQ(run_pass(k, st).probes, 0);
  mip_mark_rows_j(&k.pd, 2);
  EXPECT_EQ(run_pass(k, st).probes, 3);
  EXPECT_EQ(k.rowmark[0] & ROWM_REEXAMINE, 0);
  EXPECT_EQ(run_pass(k, st).probes, 0);
}

TEST(Probe, ACallThatProbesNothingStillSetsUpItsUnsafeRows) {
  // A call in which no column wants a probe still takes the sums of every
  // unsafe row up again, as the set-up of its row margins does: the later
  // stages read them. Row 1's sums are stale and flagged unsafe between
  // two calls over a model the first call learnt nothing from.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}, {{1, -1, 0}, 'L', 0}}, {-1, -1, -1});
  MipKernel k(d, std::vector<bool>(3, true));
  probe_state st;
  EXPECT_GT(run_pass(k, st).probes, 0);
  k.lp.row_minres[1] = 7.0, k.lp.row_maxres[1] = -7.0;
  k.lp.rowflags[1] |= ROWF_UNSAFE, ++k.lp.nunsafe;
  const int unsafe = k.lp.nunsafe;
  const probe_result r = run_pass(k, st);
  EXPECT_EQ(r.probes, 0);
  EXPECT_EQ(r.ret, 0);
  EXPECT_EQ(k.lp.rowflags[1] & ROWF_UNSAFE, 0);
  EXPECT_EQ(k.lp.nunsafe, unsafe - 1);
  expect_sums_exact(k);
}

TEST(Probe, TwoMemberGubRowsChainTheirLiterals) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;  // over binaries x0, x1, x2, x3
    int ends;
    std::vector<int> chain;
  } cases[] = {
      {"x0 - x1 <= 0, x1 - x2 <= 0: x0 = 1 forces x1 = 1 forces x2 = 1",
       {{{1, -1, 0, 0}, 'L', 0}, {{0, 1, -1, 0}, 'L', 0}}, 2, {3, -1, 3, 0}},
      {"x0 + x1 <= 1 alone: a chain of two", {{{1, 1, 0, 0}, 'L', 1}}, 0, {2, 2, 0, 0}},
      {"three members are no link", {{{1, 1, 1, 0}, 'L', 1}}, 0, {0, 0, 0, 0}},
      {"the same chain written as >= rows", {{{-1, 1, 0, 0}, 'G', 0}, {{0, -1, 1, 0}, 'G', 0}},
       2, {3, -1, 3, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DenseRow> rows = c.rows;
    rows.push_back({{1, 1, 1, 1}, 'L', 3});  // every column active
    auto d = make_dense_mip(4, 0, 1, rows);
    MipKernel k(d, std::vector<bool>(4, true));
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    std::vector<int> chain;
    EXPECT_EQ(setup_gub_link_marker(&k.pd, &chain), c.ends);
    EXPECT_EQ(chain, c.chain);
  }
}

TEST(Probe, BinariesBothSidesFixApartAreSubstitutedOut) {
  // x0 <= x1, x1 + x2 <= 1, x0 + x2 >= 1: x0 = 1 gives x1 = 1, x2 = 0 and
  // x0 = 0 gives x2 = 1, x1 = 0, so x1 = x0 and x2 = 1 - x0 on every
  // point. A binary is substituted out; the replayed optimum is the
  // enumerated one.
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    const auto d = with_row_room(
        make_dense_mip(3, 0, 1, {{{1, -1, 0}, 'L', 0}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'G', 1}},
                       {2, -3, 1}, sense),
        2);
    MipKernel k(d, std::vector<bool>(3, true), 8);
    keep_row_room(k, 2);
    probe_state st;
    EXPECT_EQ(run_pass(k, st, 0, 1).ret, 1);
    EXPECT_LT(k.present(0) + k.present(1) + k.present(2), 3);
    EXPECT_EQ(check_arow_nnz(&k.pd, "probe"), 0);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// Random binary and general-integer models with room for implied
// equations: the columns the probes tie to another are substituted out and
// the optimum replays.
TEST(Probe, ImpliedEquationsKeepTheOptimum) {
  constexpr int kRoom = 6;
  std::mt19937 rng(2759);
  int substituted = 0;
  for (int t = 0; t < 500; ++t) {
    SCOPED_TRACE(t);
    const auto d = with_row_room(random_model(rng, t % 3 == 0), kRoom);
    MipKernel k(d, std::vector<bool>(d.n, true), 16);
    keep_row_room(k, kRoom);
    probe_state st;
    const probe_result r = run_pass(k, st, 0, t % 2);
    const auto opt = tarvo_test::oracle_optimum(d);
    if (r.ret < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    ASSERT_LE(r.ret, 1);
    for (int j = 0; j < k.n; ++j) substituted += !k.present(j) && k.lb[j] != k.ub[j];
    EXPECT_EQ(check_arow_nnz(&k.pd, "probe"), 0);
    expect_replay(k, opt);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(substituted, 5);
}

TEST(Probe, RowAtItsMinimumFixesAllItsColumns) {
  // x0 + x1 + x2 <= 0 over binaries: the side 1 of each is infeasible, so
  // all three are fixed at 0, and the row, left without columns, goes.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 0}}, {-1, -2, -3});
  MipKernel k(d, std::vector<bool>(3, true));
  probe_state st;
  EXPECT_EQ(run_pass(k, st).ret, 1);
  for (int j = 0; j < 3; ++j) {
    EXPECT_FALSE(k.present(j)) << j;
    EXPECT_EQ(k.ub[j], 0.0) << j;
  }
  EXPECT_FALSE(k.row_on(0));
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(Probe, CostBoundsColumnsWhereTheirBlockingRowsStopMattering) {
  // Column 0 against one row a x + y (sense) rhs, y in [0, 1] (or free
  // below): a column of positive cost without an upper bound goes no
  // higher than the point where its down-locking rows hold for every y,
  // one of negative cost without a lower bound no lower than the point
  // where its up-locking rows do; a column bounded on that side keeps its
  // bound.
  struct Case {
    const char *name;
    char sense;
    double rhs, cost, ylb;
    bool integer;
    int cls;
    bool has_lb, has_ub;
    double bound;  // the bound tightened
  };
  const double inf = PRESOLVE_INF;
  const std::vector<Case> cases = {
      {"x + y >= 4, cost 1", 'G', 4, 1, 0, false, 3, false, true, 4},
      {"x + y <= 4, cost -1", 'L', 4, -1, 0, false, 4, true, false, 3},
      {"integer x + y >= 2.5 rounds up", 'G', 2.5, 1, 0, true, 6, false, true, 3},
      {"integer x + y <= 3.5 rounds down", 'L', 3.5, -1, 0, true, 3, true, false, 2},
      {"class 1 is not asked", 'G', 4, 1, 0, false, 1, false, false, 0},
      {"an equality row stops it", 'E', 4, 1, 0, false, 3, false, false, 0},
      {"cost below the zero tolerance", 'G', 4, 5e-11, 0, false, 3, false, false, 0},
      {"y unbounded below: never redundant", 'G', 4, 1, -inf, false, 3, false, false, 0},
      {"a finite upper bound is kept", 'G', 4, 1, 0, false, 3, false, false, 0},
      {"a finite integer upper bound is kept", 'G', 2.5, 1, 0, true, 6, false, false, 0},
      {"a finite lower bound is kept", 'L', 4, -1, 0, false, 4, false, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(2, 0, 1, {{{1, 1}, c.sense, c.rhs}}, {c.cost, 0});
    // x has no bound on the side its cost pushes it away from (the last
    // three cases give it one there).
    const bool bounded = std::string(c.name).find("finite") != std::string::npos;
    if (c.cost > 0) d.lb[0] = 0, d.ub[0] = bounded ? 10 : inf;
    else d.lb[0] = bounded ? 0 : -inf, d.ub[0] = 10;
    d.lb[1] = c.ylb;
    MipKernel k(d, {c.integer, false});
    k.lp.colclass[0] = static_cast<int16_t>(c.cls);
    const probe_dual_result r = probe_dual_bound(&k.pd, 0);
    EXPECT_EQ(r.has_lb, c.has_lb);
    EXPECT_EQ(r.has_ub, c.has_ub);
    if (c.has_lb) {
      EXPECT_DOUBLE_EQ(r.lb, c.bound);
    }
    if (c.has_ub) {
      EXPECT_DOUBLE_EQ(r.ub, c.bound);
    }
  }
}

TEST(Probe, ASideBoundsAContinuousColumnFromBothEnds) {
  // x + y >= 4 and x + y - z >= 3, x continuous of positive cost, y in
  // [0, 1], z binary. On the side z = 1 the second row gives x >= 3 and
  // both rows hold for every y once x >= 4: x in [3, 4]. The side is then
  // undone exactly.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'G', 4}, {{1, 1, -1}, 'G', 3}}, {1, 0, 0});
  d.ub[0] = PRESOLVE_INF;
  MipKernel k(d, {false, false, true});
  k.lp.colclass[0] = 3;
  probe_scratch s;
  probe_scratch_init(&s, &k.pd);
  ASSERT_EQ(probe_side(&k.pd, &s, 2, 1, 1, 1000), probe_side_result::feasible);
  EXPECT_NEAR(k.lb[0], 3.0, 1e-5);
  EXPECT_NEAR(k.ub[0], 4.0, 1e-5);
  probe_side_restore(&k.pd, &s);
  EXPECT_EQ(k.lb[0], 0.0);
  EXPECT_EQ(k.ub[0], PRESOLVE_INF);
  expect_sums_exact(k);
}

TEST(Probe, CostBoundsOnEveryColumnKeepTheOptimum) {
  // The cost argument holds for any column, whatever its class: with every
  // column marked for it, random general-integer models keep their
  // enumerated optimum through the pass.
  std::mt19937 rng(20591);
  int reduced = 0;
  for (int t = 0; t < 300; ++t) {
    SCOPED_TRACE(t);
    auto d = random_model(rng, true);
    for (double &u : d.ub) u += 2;  // ranges above 1.99 are asked
    MipKernel k(d, std::vector<bool>(d.n, true));
    for (int j = 0; j < d.n; ++j) k.lp.colclass[j] = 3;
    probe_state st;
    const probe_result r = run_pass(k, st, t % 3);
    const auto opt = tarvo_test::oracle_optimum(d);
    if (r.ret < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    reduced += r.ret;
    expect_replay(k, opt);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(reduced, 50);
}

TEST(Probe, ConflictGraphCarriesASide) {
  // x0 + x3 <= 1 and x1 + x2 >= 1 over binaries, with the graph saying
  // what no row says: x0 = 1 rules out x1 = 1 and x2 = 1 (first case), or
  // rules out x3 = 0 while x3 is fixed at 0 (second case). Either way the
  // side x0 = 1 is infeasible through the graph alone, so x0 goes to 0;
  // without the graph nothing is learned about x0.
  struct Case {
    const char *name;
    std::vector<std::pair<int, int>> edges;  // literal pairs (c: x_c = 1, c + n: x_c = 0)
    double ub3;
  };
  const int n = 4;
  const std::vector<Case> cases = {{"neighbours empty a row", {{0, 1}, {0, 2}}, 1.0},
                                   {"neighbour fixed the other way", {{0, 3 + n}}, 0.0}};
  for (const Case &c : cases) {
    for (bool graph : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (graph ? " with graph" : " without graph"));
      auto d = make_dense_mip(n, 0, 1, {{{1, 0, 0, 1}, 'L', 1}, {{0, 1, 1, 0}, 'G', 1}},
                              {-1, 1, 1, 0});
      d.ub[3] = c.ub3;
      MipKernel k(d, std::vector<bool>(n, true));
      cgraph *cg = cgraph_create(n, 32);
      if (graph) {
        for (const auto &e : c.edges) ASSERT_EQ(cgraph_add_edge(cg, e.first, e.second, 1, 1000), 1);
      }
      k.pd.cg = cg;
      probe_state st;
      run_pass(k, st);
      k.pd.cg = nullptr;
      cgraph_destroy(&cg);
      EXPECT_EQ(k.ub[0] == 0.0, graph);
      expect_sums_exact(k);
    }
  }
}

TEST(Probe, ValidConflictEdgesKeepTheOptimum) {
  // Every pair of binary literals that no feasible point holds together is
  // put in the graph before the pass, so the sides propagate through a
  // dense graph as well as through the rows; the optimum must survive.
  std::mt19937 rng(5959);
  int reduced = 0;
  for (int t = 0; t < 300; ++t) {
    SCOPED_TRACE(t);
    const auto d = random_model(rng, t % 2);
    const auto pts = tarvo_test::oracle_points(d);
    if (pts.empty()) continue;
    const int n = d.n;
    auto holds = [&](const std::vector<double> &x, int lit) {
      return lit < n ? x[lit] == 1.0 : x[lit - n] == 0.0;
    };
    MipKernel k(d, std::vector<bool>(n, true));
    cgraph *cg = cgraph_create(n, 64);
    for (int a = 0; a < 2 * n; ++a)
      for (int b = a + 1; b < 2 * n; ++b) {
        if (a % n == b % n || d.ub[a % n] != 1.0 || d.ub[b % n] != 1.0) continue;
        bool together = false;
        for (const auto &x : pts) together = together || (holds(x, a) && holds(x, b));
        if (!together) cgraph_add_edge(cg, a, b, 1, 1000);
      }
    k.pd.cg = cg;
    probe_state st;
    const probe_result r = run_pass(k, st, t % 3);
    k.pd.cg = nullptr;
    cgraph_destroy(&cg);
    ASSERT_GE(r.ret, 0);
    ASSERT_LE(r.ret, 1);
    reduced += r.ret;
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(reduced, 50);
}

TEST(Probe, ColumnsInLongRowsAreNotProbed) {
  // 2 x0 + x1 + ... + x_N >= N + 1: the side x0 = 0 is infeasible, the
  // side x0 = 1 implies nothing. The row holds N + 2 terms with its slack;
  // past 1000 terms (and past the column count, where the shortest-row
  // count starts) the probe leaves x0 alone. Two set-packing rows of 600 terms each count together: with
  // their class set, x0 (which x0 <= 0 would fix) is left alone as well.
  struct Case {
    const char *name;
    int others;      // columns beside x0 in the long row(s)
    bool packing;    // two set-packing rows of x0 instead of one covering row
    bool classed;    // the packing rows carry their class
    int expected;    // probe_column's answer
  };
  const std::vector<Case> cases = {{"1000 terms", 998, false, false, -1},
                                   {"1002 terms", 1000, false, false, 0},
                                   {"packing rows unclassified", 599, true, false, -2},
                                   {"packing rows classified", 599, true, true, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.others + 1;
    std::vector<DenseRow> rows;
    if (!c.packing) {
      std::vector<double> coef(n, 1.0);
      coef[0] = 2.0;
      rows.push_back({coef, 'G', static_cast<double>(n)});
    } else {
      rows.push_back({std::vector<double>(n, 1.0), 'L', 1});
      rows.push_back({std::vector<double>(n, 1.0), 'L', 1});
      std::vector<double> only0(n, 0.0);
      only0[0] = 1.0;
      rows.push_back({only0, 'L', 0});
    }
    MipKernel k(make_dense_mip(n, 0, 1, rows), std::vector<bool>(n, true));
    if (c.classed) k.lp.rowclass[0] = k.lp.rowclass[1] = RCLS_SETPACK;
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    const std::vector<double> lb = k.lb, ub = k.ub;
    EXPECT_EQ(probe_column(&k.pd, &k.ps, &s, 0, 0, 0, 1, 1, 1000), c.expected);
    EXPECT_EQ(probe_too_costly(&k.pd, 0), c.expected == 0);
    EXPECT_EQ(k.lb, lb);
    EXPECT_EQ(k.ub, ub);
  }
}

}  // namespace

namespace mippre_test {
namespace {

TEST_F(PresolvedSolve, ProbingFixesThroughTheSolveEntry) {
  // min -x with x + y <= 1, x + z <= 1, y + z >= 1: x = 1 leaves y + z = 0.
  Spec s;
  s.rows = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  s.sense = "LLG", s.rhs = {1, 1, 1};
  s.lb = {0, 0, 0}, s.ub = {1, 1, 1}, s.cost = {-1, 0, 0}, s.types = "BBB";
  ASSERT_EQ(load(s), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), 0.0, 1e-9);
  EXPECT_NEAR(mip_x()[0], 0.0, 1e-9);
}

TEST_F(PresolvedSolve, KnapsackOptimumAtEveryProbingLevel) {
  // min -x1 - x2 - x3 with 4 x1 + 2 x2 + x3 <= 4: -2 at (0, 1, 1).
  for (int level : {3070, 3070 + 1024, 3070 - 4, 0}) {
    SCOPED_TRACE(level);
    fresh_model();
    Spec s;
    s.rows = {{4, 2, 1}};
    s.sense = "L", s.rhs = {4};
    s.lb = {0, 0, 0}, s.ub = {1, 1, 1}, s.cost = {-1, -1, -1}, s.types = "BBB";
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), -2.0, 1e-9);
    const std::vector<double> x = mip_x();
    EXPECT_NEAR(x[0], 0.0, 1e-9);
    EXPECT_NEAR(x[1], 1.0, 1e-9);
    EXPECT_NEAR(x[2], 1.0, 1e-9);
  }
}

// Brought to x2, x4 in [-1, 1] and a binary x3 (complemented on the way),
// the rows read x2 - 4 x3 + x4 >= -2 and x3 + x4 >= 0. The probe of x3
// ties x4 to it (x4 = x3, the down side bounding x4 by its cost); the
// second row then goes as redundant and x2, x4 merge as singleton twins,
// and x4 = x3 written for the merged column x2 + x4 cut the optimum -4 at
// x2 = -1, x4 = 0 (the search returned -1).
TEST_F(PresolvedSolve, AnImpliedEquationOutlivesNoMergeOfItsColumn) {
  Spec s;
  s.rows = {{0, 0, 1, 4, 1}, {-4, 0, -1, -1, 4}, {0, 3, 0, 0, 1}, {0, 4, 0, 3, -4}};
  s.sense = "GLLL", s.rhs = {-2, 2, 1.5, 1};
  s.lb = {0, 0, -1, -2, -1}, s.ub = {1, 1, 1, 2, 2}, s.cost = {-1, 4, 3, 3.5, 3};
  s.types = "BBIII";
  for (int level : {3070, 2 | 4 | 8}) expect_optimum_at(s, level, -4.0, 1e-9, 1e-9);
}

TEST_F(PresolvedSolve, ProbingReportsItsSizeRow) {
  Spec s;
  s.rows = {{1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 1}};
  s.sense = "LLGL", s.rhs = {1, 1, 1, 3};
  s.lb = {0, 0, 0, 0}, s.ub = {1, 1, 1, 1}, s.cost = {-1, 0, 0, -1}, s.types = "BBBB";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  // Without the dual-fixing bit (32): dual fixing makes x1 + x2 >= 1 an
  // equality, and the eliminator then settles the model before probing;
  // without the binary-row bit (128) too: the conflict-graph and
  // knapsack-GUB stages settle it as well; without the simple bit (2) too:
  // the doubleton rows' two-set step bounds x1 from the cover row first.
  ASSERT_EQ(solve(3070 - 32 - 128 - 2, &status), 0);
  EXPECT_NE(log_.find("pro"), std::string::npos) << log_;
}

}  // namespace
}  // namespace mippre_test

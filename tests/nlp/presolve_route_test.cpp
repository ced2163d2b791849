// The nonlinear presolve route: Hock-Schittkowski 71 with linear
// additions that the presolve removes (a fixed column, a redundant row, a
// singleton row substituted into a nonlinear row) solves through the
// reduced model's mapped evaluator to the point of the unreduced solve; the
// mapped evaluator agrees with the full model's functions, serially and per
// worker, and start points are carried into the reduced columns.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "nlp/nlp.h"
#include "nlp/nlp_fixture.h"
#include "nlp/presolve_eval.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace {

using namespace nlp_test;

// Columns x0..x3 (HS71), x4 fixed at 2, x5; rows: x0 x1 x2 x3 >= 25,
// sum of squares + x5 = 41.5, x0 + x4 >= 2, x5 = 1.5. Objective HS71 + 3 x4.
double row_fn(int row, const double *x) {
  switch (row) {
    case -1: return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2] + 3 * x[4];
    case 0: return x[0] * x[1] * x[2] * x[3];
    case 1: return x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3] + x[5];
    case 2: return x[0] + x[4];
    default: return x[5];
  }
}

// The host's evaluator notes calls that overlap (it is not thread-safe,
// like an instruction-list store): the per-worker evaluator must serialise.
std::atomic<int> g_inside{0};
std::atomic<bool> g_overlap{false};

int host_value(ZQmodel *, void *, int row, double *x, int, double, double *v, void *) {
  if (g_inside.fetch_add(1) > 0) g_overlap = true;
  volatile double spin = 0;
  for (int k = 0; k < 2000; ++k) spin = spin + k;
  *v = row_fn(row, x);
  g_inside.fetch_sub(1);
  return 0;
}

// Second derivatives along a direction of row_fn by differences (exact up
// to rounding for these polynomials of degree 2 in each column). The last
// call's arguments are noted.
struct HessCall {
  int row = -9, new_point = -1;
  std::vector<double> x, dir;
  std::vector<int> cols;
};
HessCall g_hess;

double hess_entry(int row, const double *x, int i, int j) {
  const double h = 1e-3;
  std::vector<double> a(x, x + 6), b(a), c(a), d(a);
  a[i] += h, a[j] += h, b[i] += h, c[j] += h;
  return (row_fn(row, a.data()) - row_fn(row, b.data()) - row_fn(row, c.data()) +
          row_fn(row, d.data())) / (h * h);
}

int host_hess(ZQmodel *, void *, int row, double *x, double *dir, double *, double *,
              int new_point, int ncols, int *cols, double *result) {
  g_hess = {row, new_point, std::vector<double>(x, x + 6), std::vector<double>(dir, dir + 6),
            std::vector<int>(cols, cols + ncols)};
  for (int k = 0; k < ncols; ++k) {
    result[k] = 0;
    for (int j = 0; j < 6; ++j) result[k] += hess_entry(row, x, cols[k], j) * dir[j];
  }
  return 0;
}

struct Extended {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  std::string log;
  explicit Extended(int prelevel) {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
    model = ZQcreateModel(env, &err);
    double cost[6] = {0, 0, 0, 0, 3, 0}, rhs[4] = {25, 41.5, 2, 1.5};
    double lb[6] = {1, 1, 1, 1, 2, -10}, ub[6] = {5, 5, 5, 5, 2, 10};
    // Column-wise: x0 rows 0,1,2; x1..x3 rows 0,1; x4 row 2; x5 rows 1,3.
    int beg[7] = {0, 3, 5, 7, 9, 10, 12}, len[6] = {3, 2, 2, 2, 1, 2};
    int rows[12] = {0, 1, 2, 0, 1, 0, 1, 0, 1, 2, 1, 3};
    double a[12] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    char types[5] = "GEGE";
    EXPECT_EQ(0, ZQloadLPData(model, 4, 6, 1, 0.0, cost, rhs, types, 12, beg, len, a, rows, lb,
                              ub));
    int nbeg[7] = {0, 2, 4, 6, 8, 8, 8}, nlen[6] = {2, 2, 2, 2, 0, 0};
    int nrows[8] = {0, 1, 0, 1, 0, 1, 0, 1}, ocols[4] = {0, 1, 2, 3};
    double ncoef[8] = {0}, ocoef[4] = {0};
    EXPECT_EQ(0, ZQloadNLPData(model, nbeg, nlen, ncoef, nrows, 4, ocols, ocoef));
    EXPECT_EQ(0, ZQsetFuncalc(model, host_value, nullptr));
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRELEVEL, prelevel);
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
    ZQsetModelLogfunc(model, collect_line, &log);
    const double start[6] = {1, 5, 5, 1, 2, 0};
    EXPECT_EQ(0, ZQloadVarStartPoint(model, start));
  }
  ~Extended() {
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
};

TEST(NlpPresolveRoute, ReducedModelSolvesToThePointOfTheWholeModel) {
  std::vector<std::vector<double>> points;
  for (int level : {0, 126}) {
    Extended e(level);
    int status = 0;
    ASSERT_EQ(0, ZQoptimize(e.model, ZQ_METHOD_NLP, &status)) << level;
    EXPECT_EQ(8, status) << level;
    std::vector<double> x(6);
    ZQgetPrimalSolution(e.model, x.data());
    points.push_back(x);
    double obj = 0;
    ZQgetObjective(e.model, &obj);
    EXPECT_NEAR(17.0140173 + 6, obj, 1e-6) << level;
    EXPECT_EQ(level ? 1 : 0, count_of(e.log, "tpre")) << level;
    std::vector<double> s(4);
    ZQgetSlacks(e.model, s.data());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(e.model->rhs[i] - row_fn(i, x.data()), s[i], 1e-8);
  }
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(points[0][j], points[1][j], 1e-6) << j;
  EXPECT_NEAR(2.0, points[1][4], 1e-12);
  EXPECT_NEAR(1.5, points[1][5], 1e-9);
}

// The presolve by hand, for the evaluator and the start-point mapping.
struct Reduced : ::testing::Test {
  Extended full{126};
  cont_poststack rec{};
  ZQmodel *child = nullptr;
  NlpPresolveMap map;
  void SetUp() override {
    ZQallocateSolution(full.model);
    int s = 0;
    ASSERT_EQ(0, gen_pre(full.model, &child, &rec, 126, 1000, 0, -1.0, &s, 1, 1, 1, 1, 0));
    ASSERT_EQ(1, s);
    ASSERT_NE(nullptr, child);
    ASSERT_TRUE(nlp_presolve_map_build(&map, full.model, &rec));
    ASSERT_EQ(0, ZQsetHessdccalc(full.model, host_hess, nullptr));
    ASSERT_EQ(0, nlp_presolve_attach(&map, child));
    ASSERT_EQ(0, ZQallocateSolution(child));
  }
  void TearDown() override {
    if (child) ZQdeleteModel(&child);
    cont_poststack_free(&rec);
  }
  // Reduced point of a full point (x4 = 2, x5 = 1.5 as the presolve fixed).
  std::vector<double> reduced(const std::vector<double> &xf) {
    std::vector<double> sf(full.model->ncons), xr(child->nvars);
    int errors = 0;
    ZQcalSlacks(full.model, xf.data(), sf.data(), &errors, 0, 0);
    EXPECT_TRUE(genpre_use_pre_stack_red_x(&map, xr.data(), xf.data(), sf.data()));
    return xr;
  }
};

TEST_F(Reduced, MappedValuesAndPartialsAgreeWithTheFullModelSeriallyAndPerWorker) {
  EXPECT_LT(child->nvars, 6);
  EXPECT_LT(child->ncons, 4);
  const std::vector<double> xf{1.5, 2.5, 3.5, 1.25, 2, 1.5};
  auto xr = reduced(xf);
  // Serially, then as the single worker of a per-worker installation.
  ZQmodel *workers[1] = {child};
  for (int variant = 0; variant < 2; ++variant) {
    if (variant == 1) {
      ASSERT_EQ(0, genpre_install_par_model_post_stack(&map, 1, workers));
    }
    auto fde = reinterpret_cast<ZQ_FDE_FUNC>(child->cb_fde);
    for (int r = -1; r < child->ncons; ++r) {
      if (r >= 0 && child->nlp_rowcnt[r] == 0) continue;
      const int fr = r < 0 ? -1 : map.rowmap[r];
      std::vector<int> cols;
      for (int c = 0; c < child->nvars; ++c)
        if (map.colmap[c] < 4) cols.push_back(c);
      std::vector<double> d(child->nvars, 0.0);
      double v = 0;
      int nfail = 0;
      fde(child, child->cb_fde_data, 0, r, 3, xr.data(), 1, cols.data(),
          static_cast<int>(cols.size()), &v, d.data(), &nfail);
      EXPECT_EQ(0, nfail);
      // Value: the reduced row's own (linear part from the reduced data).
      double lin_full = 0, lin_red = 0;
      for (const auto &t : map.full_lin[r + 1]) lin_full += t.coef * xf[t.col];
      for (const auto &t : map.red_lin[r + 1]) lin_red += t.coef * xr[t.col];
      EXPECT_NEAR(row_fn(fr, xf.data()) - lin_full + lin_red, v, 1e-12) << r;
      for (int c : cols) {
        std::vector<double> xp(xf);
        const double h = 1e-6;
        xp[map.colmap[c]] += h;
        EXPECT_NEAR((row_fn(fr, xp.data()) - row_fn(fr, xf.data())) / h, d[c], 1e-4) << r;
      }
    }
    if (variant == 1) genpre_deinstall_par_model_post_stack(&map, workers);
  }
  EXPECT_EQ(reinterpret_cast<void *>(&FDE_gen_presolve), child->cb_fde);
}

// Second derivatives of the reduced model along a direction are the full
// model's, at the expanded point, along the direction carried into the
// full columns (0 in the columns the presolve removed), by list position;
// a changed direction at the same point reaches the host as new, also
// after a value request in between; serially and per worker.
TEST_F(Reduced, DirectionalSecondDerivativesAgreeWithTheFullModel) {
  ASSERT_EQ(reinterpret_cast<void *>(&Hessdccalc_gen_presolve), child->cb_hessdccalc);
  const std::vector<double> xf{1.5, 2.5, 3.5, 1.25, 2, 1.5};
  auto xr = reduced(xf);
  std::vector<int> cols;  // the nonlinear columns, listed backwards
  for (int c = child->nvars - 1; c >= 0; --c)
    if (map.colmap[c] < 4) cols.push_back(c);
  const int k = static_cast<int>(cols.size());
  ASSERT_EQ(4, k);
  ZQmodel *workers[1] = {child};
  for (int variant = 0; variant < 2; ++variant) {
    if (variant == 1) {
      ASSERT_EQ(0, genpre_install_par_model_post_stack(&map, 1, workers));
    }
    auto hess = reinterpret_cast<ZQ_HESSDC_FUNC>(child->cb_hessdccalc);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<double> dr(child->nvars), df(6, 0.0);
      for (int c = 0; c < child->nvars; ++c) {
        dr[c] = pass == 0 ? 1.0 + c : 0.5 - c;
        if (map.colmap[c] < 6) df[map.colmap[c]] = dr[c];
      }
      for (int r = -1; r < child->ncons; ++r) {
        if (r >= 0 && child->nlp_rowcnt[r] == 0) continue;
        const int fr = r < 0 ? -1 : map.rowmap[r];
        if (pass == 1 && r == -1) {  // a value request at the same point in between
          double v = 0, g[6] = {0};
          int nfail = 0;
          reinterpret_cast<ZQ_FDE_FUNC>(child->cb_fde)(child, child->cb_fde_data, 0, -1, 3,
                                                       xr.data(), 0, cols.data(), k, &v, g, &nfail);
        }
        std::vector<double> got(k, -99.0), want(k, 0.0);
        ASSERT_EQ(0, hess(child, child->cb_hessdccalc_data, r, xr.data(), dr.data(), nullptr,
                          nullptr, 0, k, cols.data(), got.data()));
        EXPECT_EQ(fr, g_hess.row);
        EXPECT_EQ(r == -1 ? 1 : 0, g_hess.new_point) << "pass " << pass << " row " << r;
        EXPECT_EQ(xf, g_hess.x);
        EXPECT_EQ(df, g_hess.dir) << "pass " << pass << " row " << r;
        // Full model's own directional second derivatives at the full point.
        std::vector<int> fcols(k);
        for (int t = 0; t < k; ++t) fcols[t] = map.colmap[cols[t]];
        EXPECT_EQ(fcols, g_hess.cols);
        std::vector<double> x6(xf);
        host_hess(full.model, nullptr, fr, x6.data(), df.data(), nullptr, nullptr, 1, k,
                  fcols.data(), want.data());
        for (int t = 0; t < k; ++t) EXPECT_NEAR(want[t], got[t], 1e-9) << r << " " << t;
      }
    }
    if (variant == 1) genpre_deinstall_par_model_post_stack(&map, workers);
  }
  EXPECT_EQ(reinterpret_cast<void *>(&Hessdccalc_gen_presolve), child->cb_hessdccalc);
  auto hess = reinterpret_cast<ZQ_HESSDC_FUNC>(child->cb_hessdccalc);
  int bad = child->nvars;
  double out = 0;
  EXPECT_EQ(ZQERR_INDEX_OUT_OF_RANGE, hess(child, child->cb_hessdccalc_data, -1, xr.data(),
                                           xr.data(), nullptr, nullptr, 1, 1, &bad, &out));
}

TEST_F(Reduced, StartPointsCarryIntoTheReducedColumns) {
  const std::vector<double> xf{1, 2, 3, 4, 2, 1.5};
  const auto xr = reduced(xf);
  for (int c = 0; c < child->nvars; ++c)
    if (map.colmap[c] < 6) {
      EXPECT_EQ(xf[map.colmap[c]], xr[c]) << c;
    }
  // The equality row of the sum of squares keeps its full right-hand side
  // meaning: at the full point the mapped value meets the reduced one.
  std::vector<double> sr(child->ncons);
  int errors = 0;
  ZQcalSlacks(child, xr.data(), sr.data(), &errors, 0, 0);
  std::vector<double> sf(4);
  ZQcalSlacks(full.model, xf.data(), sf.data(), &errors, 0, 0);
  for (int r = 0; r < child->ncons; ++r)
    if (child->nlp_rowcnt[r] > 0) {
      EXPECT_NEAR(sf[map.rowmap[r]], sr[r], 1e-9) << r;
    }
}

// K workers evaluating at once (each on its own thread and point) agree
// with the serial evaluator at the same points.
TEST_F(Reduced, ParallelWorkersMatchTheSerialEvaluator) {
  constexpr int K = 4;
  std::vector<ZQmodel *> workers{child};
  for (int w = 1; w < K; ++w) {
    int err = 0;
    ZQmodel *copy = ZQcopyModel(child, &err);
    ASSERT_NE(nullptr, copy) << err;
    ASSERT_EQ(0, ZQallocateSolution(copy));
    copy->cb_fde = child->cb_fde, copy->cb_fde_data = child->cb_fde_data;
    workers.push_back(copy);
  }
  std::vector<std::vector<double>> points;
  for (int w = 0; w < K; ++w) points.push_back(reduced({1.0 + 0.25 * w, 2, 3 - 0.5 * w, 1.5, 2, 1.5}));
  auto run = [&](ZQmodel *model, const std::vector<double> &x, std::vector<double> &out) {
    auto fde = reinterpret_cast<ZQ_FDE_FUNC>(model->cb_fde);
    std::vector<int> cols;
    for (int c = 0; c < model->nvars; ++c)
      if (map.colmap[c] < 4) cols.push_back(c);
    std::vector<double> xr(x);
    for (int rep = 0; rep < 50; ++rep) {
      out.clear();
      for (int r = -1; r < model->ncons; ++r) {
        if (r >= 0 && model->nlp_rowcnt[r] == 0) continue;
        std::vector<double> d(model->nvars, 0.0);
        double v = 0;
        int nfail = 0;
        fde(model, model->cb_fde_data, 0, r, 3, xr.data(), 1, cols.data(),
            static_cast<int>(cols.size()), &v, d.data(), &nfail);
        out.push_back(v);
        for (int c : cols) out.push_back(d[c]);
      }
    }
  };
  std::vector<std::vector<double>> serial(K), parallel(K);
  for (int w = 0; w < K; ++w) run(child, points[w], serial[w]);
  ASSERT_EQ(0, genpre_install_par_model_post_stack(&map, K, workers.data()));
  g_overlap = false;
#pragma omp parallel for num_threads(K)
  for (int w = 0; w < K; ++w) run(workers[w], points[w], parallel[w]);
  genpre_deinstall_par_model_post_stack(&map, workers.data());
  EXPECT_FALSE(g_overlap);
  for (int w = 0; w < K; ++w) EXPECT_EQ(serial[w], parallel[w]) << w;
  for (int w = 1; w < K; ++w) {
    EXPECT_EQ(reinterpret_cast<void *>(&FDE_gen_presolve), workers[w]->cb_fde);
    ZQdeleteModel(&workers[w]);
  }
}

// min x0 + x1 s.t. x0^2 + x1^2 <= -1: locally infeasible; without presolve
// the route warns and solves once more with the presolve on, and the level
// reads 0 again afterwards.
TEST(NlpPresolveRoute, LocalInfeasibilityIsRetriedWithThePresolveOn) {
  for (int level : {0, 3}) {
    NlpFixture fx(2, {'L'}, {-1}, {-5, -5}, {5, 5}, 1, [](int r, const double *x) {
      return r == -1 ? x[0] + x[1] : x[0] * x[0] + x[1] * x[1];
    });
    std::string log;
    ZQsetModelLogfunc(fx.model, collect_line, &log);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_PRINTLEVEL, 5);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_PRELEVEL, level);
    int status = 0;
    ASSERT_EQ(0, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    EXPECT_EQ(9, status);
    EXPECT_EQ(level ? 0 : 1, count_of(log, "WARNING: Resolving with NLP presolver turned on"));
    EXPECT_EQ(level ? 1 : 2, count_of(log, "NLP local optimizer started."));
    int v = -1;
    ZQgetModelIntParameter(fx.model, ZQ_IPARAM_NLP_PRELEVEL, &v);
    EXPECT_EQ(level, v);
  }
}

}  // namespace

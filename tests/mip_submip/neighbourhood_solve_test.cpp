// Whole MIP solves through the public interface on models made for the
// neighbourhood heuristics of the top-of-tree sequence: set-packing
// equalities, knapsack rows with a switching binary, binaries and general
// integers in comparable numbers, and an objective on a grid. Over heuristic
// levels, both senses and presolve on and off, every solve must end optimal
// at the oracle's optimum, every point the MIP callback sees must meet the
// loaded model within 1e-6 and improve on the last, and the heuristic level
// must read back unchanged. (Models this small are settled by the root's
// rounding, probing and cut rounds before the sequence runs; the fixture
// suite runs each heuristic on its own, and MIPLIB models run them in real
// searches.) A partial MIP start with the optimal values of most integer
// columns is completed to the optimum, entries outside their bounds are
// passed over, and the completion runs once per search. On MIPLIB models
// GUB RINS, RINS, the bisection and binary agreement run in real searches
// and every model keeps its optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/cuts/cuts.h"
#include "mip/submip/submip.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr double kTol = 1e-6;

// ---- Models ---------------------------------------------------------------------------------

// Four disjoint set-partitioning rows of four members and a knapsack row
// across them.
DenseMip set_packing_equalities(std::mt19937 &g) {
  const int n = 16;
  std::uniform_int_distribution<int> c(1, 30), w(1, 9);
  std::vector<DenseRow> rows;
  for (int r = 0; r < 4; ++r) {
    std::vector<double> a(n, 0.0);
    for (int k = 0; k < 4; ++k) a[static_cast<size_t>(4 * r + k)] = 1;
    rows.push_back({a, 'E', 1});
  }
  std::vector<double> a(n);
  for (double &v : a) v = w(g);
  rows.push_back({a, 'L', 18});
  std::vector<double> cost(n);
  for (double &v : cost) v = c(g);
  return make_dense_mip(n, 0, 1, rows, cost);
}

// Two knapsack rows, each switched by its own binary (a x - b y <= 0).
DenseMip knapsacks_with_switches(std::mt19937 &g) {
  const int items = 7, n = 2 * items + 2;
  std::uniform_int_distribution<int> w(2, 11), p(3, 20);
  std::vector<DenseRow> rows;
  for (int r = 0; r < 2; ++r) {
    std::vector<double> a(n, 0.0);
    double sum = 0;
    for (int k = 0; k < items; ++k) sum += a[static_cast<size_t>(r * items + k)] = w(g);
    a[static_cast<size_t>(2 * items + r)] = -std::floor(sum / 2);
    rows.push_back({a, 'L', 0});
  }
  std::vector<double> cost(n);
  for (int j = 0; j < 2 * items; ++j) cost[static_cast<size_t>(j)] = -p(g);
  cost[2 * items] = 15, cost[2 * items + 1] = 12;
  return make_dense_mip(n, 0, 1, rows, cost);
}

// Six binaries and six integers in [0, 4], the binaries switching the
// integers on.
DenseMip binaries_and_integers(std::mt19937 &g) {
  const int nb = 6, n = 12;
  std::uniform_int_distribution<int> c(1, 9), a(1, 5);
  std::vector<DenseRow> rows;
  for (int k = 0; k < nb; ++k) {
    std::vector<double> r(n, 0.0);
    r[static_cast<size_t>(nb + k)] = 1, r[static_cast<size_t>(k)] = -4;
    rows.push_back({r, 'L', 0});
  }
  std::vector<double> dem(n, 0.0);
  for (int k = 0; k < nb; ++k) dem[static_cast<size_t>(nb + k)] = a(g);
  rows.push_back({dem, 'G', 17});
  std::vector<double> cost(n);
  for (int k = 0; k < nb; ++k) cost[static_cast<size_t>(k)] = 3 * c(g), cost[static_cast<size_t>(nb + k)] = c(g);
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost);
  for (int j = nb; j < n; ++j) d.ub[static_cast<size_t>(j)] = 4;
  return d;
}

// Binaries under packing and covering rows with every cost a multiple of 5.
DenseMip objective_on_a_grid(std::mt19937 &g) {
  const int n = 16;
  std::uniform_int_distribution<int> c(1, 12), pick(0, n - 1), w(1, 7);
  std::vector<DenseRow> rows;
  for (int i = 0; i < 5; ++i) {
    std::vector<double> a(n, 0.0);
    for (int k = 0; k < 5; ++k) a[static_cast<size_t>(pick(g))] = i < 3 ? 1 : w(g);
    rows.push_back({a, i < 3 ? 'G' : 'L', i < 3 ? 1.0 : 9.0});
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = 5 * c(g);
  return make_dense_mip(n, 0, 1, rows, cost);
}

struct table_model {
  const char *name;
  DenseMip (*make)(std::mt19937 &);
};
const table_model kModels[] = {{"set-packing equalities", set_packing_equalities},
                               {"knapsacks with switches", knapsacks_with_switches},
                               {"binaries and integers", binaries_and_integers},
                               {"objective on a grid", objective_on_a_grid}};

// ---- The callback's checks -------------------------------------------------------------------

struct seen_points {
  const DenseMip *d = nullptr;
  std::vector<double> objs;
  std::vector<std::string> faults;
};

int on_point(ZQmodel *, void *data, double obj, double *x) {
  auto *s = static_cast<seen_points *>(data);
  const std::vector<double> p(x, x + s->d->n);
  for (double v : p)
    if (std::fabs(v - std::round(v)) > kTol) s->faults.push_back("fractional point");
  if (!oracle_feasible(*s->d, p, kTol)) s->faults.push_back("point breaks a row or bound");
  if (std::fabs(oracle_objective(*s->d, p) - obj) > kTol * (1 + std::fabs(obj)))
    s->faults.push_back("objective does not match the point");
  if (!s->objs.empty() && s->d->objsense * obj >= s->d->objsense * s->objs.back() - 1e-9)
    s->faults.push_back("objective did not improve");
  s->objs.push_back(obj);
  return 0;
}

class NeighbourhoodSolveTest : public EnvModelTest {
 protected:
  void fresh(const DenseMip &d) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
  }
  // Solves and checks status, optimum and the callback's points.
  void solve_and_check(const DenseMip &d, double opt, const std::string &what) {
    seen_points seen;
    seen.d = &d;
    ZQsetMIPCallback(model_, on_point, &seen);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << what;
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << what;
    double obj = 0;
    std::vector<double> x(static_cast<size_t>(d.n));
    ASSERT_EQ(ZQgetMIPSolution(model_, &obj, x.data()), 0) << what;
    EXPECT_NEAR(obj, opt, kTol * (1 + std::fabs(opt))) << what;
    for (const std::string &f : seen.faults) ADD_FAILURE() << what << ": " << f;
  }
};

TEST_F(NeighbourhoodSolveTest, TableEndsAtTheOracleOptimum) {
  std::mt19937 g(77);
  for (const table_model &t : kModels) {
    const DenseMip base = t.make(g);
    for (int sense : {1, -1}) {
      DenseMip d = base;
      d.objsense = sense;
      const auto opt = oracle_optimum(d);
      ASSERT_TRUE(opt.has_value()) << t.name;
      for (int heulevel : {1, 3, 5, 11})
        for (int prelevel : {0, -1, -2}) {
          const std::string what = std::string(t.name) + " sense " + std::to_string(sense) +
                                   " heulevel " + std::to_string(heulevel) +
                                   (prelevel ? " presolve" : " no presolve") +
                                   (prelevel == -2 ? " pre-relaxation" : "");
          fresh(d);
          ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, heulevel);
          if (prelevel == 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
          // -2: the pre-relaxation heuristic first; the search only improves on its point.
          if (prelevel == -2) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_LEVEL, 1);
          solve_and_check(d, *opt, what);
          int h = 0;
          ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &h);
          EXPECT_EQ(h, heulevel) << what;
        }
    }
  }
}

// ---- Partial MIP starts --------------------------------------------------------------------------

TEST_F(NeighbourhoodSolveTest, FreshModelReadsThePartialSolutionLevelAsTwo) {
  int v = -1;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_USE_PARTIALSOL_LEVEL, &v), 0);
  EXPECT_EQ(v, 2);
}

// ---- MIPLIB models ------------------------------------------------------------------------------

std::string miplib_path(const char *name) {
  return std::string(TARVO_TEST_DATA_DIR) + "/miplib3/" + name + ".mps.gz";
}

bool have_file(const std::string &p) {
  if (FILE *f = std::fopen(p.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

class MiplibNeighbourhoodTest : public EnvModelTest {
 protected:
  bool read(const char *name) {
    const std::string path = miplib_path(name);
    if (!have_file(path)) return false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    return ZQreadMPSFile(model_, path.c_str(), 0) == 0;
  }
  int ncols() {
    int n = 0;
    ZQgetDimensions(model_, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    return n;
  }
  double solve(int *status) {
    *status = 0;
    EXPECT_EQ(ZQsolveMIP(model_, status), 0);
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    return obj;
  }
};

TEST_F(MiplibNeighbourhoodTest, PartialStartIsCompletedOncePerSearch) {
  constexpr double kOptimum = 307;  // mod008
  if (!read("mod008")) GTEST_FAIL() << "no " << miplib_path("mod008") << " (model data absent)";
  int status = 0;
  ASSERT_NEAR(solve(&status), kOptimum, kTol);
  const int n = ncols();
  std::vector<double> x(static_cast<size_t>(n));
  double obj = 0;
  ASSERT_EQ(ZQgetMIPSolution(model_, &obj, x.data()), 0);
  // The optimal values of nine integer columns in ten, and two entries
  // outside their bounds (passed over without an error).
  std::vector<int> cols, vals;
  for (int j = 1; j < n; ++j)
    if (j % 10 != 0) cols.push_back(j), vals.push_back(static_cast<int>(std::lround(x[static_cast<size_t>(j)])));
  cols.push_back(0), vals.push_back(7);
  cols.push_back(10), vals.push_back(-2);
  struct row {
    int level;     // ZQ_IPARAM_MIP_USE_PARTIALSOL_LEVEL
    int prelevel;  // 0 no presolve, -1 the default
    int solves;    // searches of the same model
    bool runs;
  } rows[] = {{2, 0, 2, true}, {16, -1, 1, true}, {1, 0, 1, false}};
  for (const row &r : rows) {
    const std::string what = "level " + std::to_string(r.level) + (r.prelevel ? " presolve" : " no presolve");
    ASSERT_TRUE(read("mod008"));
    if (r.prelevel == 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USE_PARTIALSOL_LEVEL, r.level);
    ASSERT_EQ(ZQloadMIPVarStartPointPartial(model_, static_cast<int>(cols.size()), cols.data(), vals.data()), 0)
        << what;
    for (int k = 0; k < r.solves; ++k) {
      const int runs0 = submip::runs().parsol;
      EXPECT_NEAR(solve(&status), kOptimum, kTol) << what;
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << what;
      EXPECT_EQ(submip::runs().parsol - runs0, r.runs ? 1 : 0) << what << ", search " << k + 1;
    }
  }
}

// Points the callback sees on a MIPLIB model, checked against its rows.
struct row_check {
  int n = 0, m = 0;
  std::vector<double> rhs, val, lb, ub;
  std::vector<char> type;
  std::vector<int> beg, len, idx;
  int faults = 0;
  int points = 0;
};

int on_miplib_point(ZQmodel *, void *data, double, double *x) {
  auto *c = static_cast<row_check *>(data);
  ++c->points;
  std::vector<double> act(static_cast<size_t>(c->m), 0.0);
  for (int j = 0; j < c->n; ++j) {
    const size_t sj = static_cast<size_t>(j);
    if (x[j] < c->lb[sj] - kTol || x[j] > c->ub[sj] + kTol) ++c->faults;
    for (int k = c->beg[sj]; k < c->beg[sj] + c->len[sj]; ++k)
      act[static_cast<size_t>(c->idx[static_cast<size_t>(k)])] += c->val[static_cast<size_t>(k)] * x[j];
  }
  for (int i = 0; i < c->m; ++i) {
    const double a = act[static_cast<size_t>(i)], b = c->rhs[static_cast<size_t>(i)];
    const char t = c->type[static_cast<size_t>(i)];
    if ((t == 'L' && a > b + kTol) || (t == 'G' && a < b - kTol) || (t == 'E' && std::fabs(a - b) > kTol))
      ++c->faults;
  }
  return 0;
}

// MIPLIB models on which one of the heuristics runs in the real search.
struct miplib_case {
  const char *name;
  double optimum;
  std::atomic<int> submip::heuristic_runs::*counter;
};
const miplib_case kMiplib[] = {{"misc03", 3360, &submip::heuristic_runs::gub_rins},
                               // RINS runs in vpm2's tree under the default set-up,
                               // whichever optimal root vertex the simplex returns.
                               {"vpm2", 13.75, &submip::heuristic_runs::rins},
                               {"mod008", 307, &submip::heuristic_runs::bisection},
                               {"qnet1", 16029.692681, &submip::heuristic_runs::agreement}};

TEST_F(MiplibNeighbourhoodTest, HeuristicsRunInRealSearchesAndKeepTheOptima) {
  for (const miplib_case &mc : kMiplib) {
    if (!read(mc.name)) GTEST_FAIL() << "no " << miplib_path(mc.name) << " (model data absent)";
    row_check c;
    int nnz = 0;
    ZQgetDimensions(model_, &c.n, &c.m, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    c.rhs.resize(static_cast<size_t>(c.m) + 1), c.type.resize(static_cast<size_t>(c.m) + 1);
    c.beg.resize(static_cast<size_t>(c.n) + 1), c.len.resize(static_cast<size_t>(c.n) + 1);
    c.idx.resize(static_cast<size_t>(nnz) + 1), c.val.resize(static_cast<size_t>(nnz) + 1);
    c.lb.resize(static_cast<size_t>(c.n) + 1), c.ub.resize(static_cast<size_t>(c.n) + 1);
    ZQgetLPData(model_, nullptr, nullptr, nullptr, c.rhs.data(), c.type.data(), c.beg.data(), c.len.data(),
                c.val.data(), c.idx.data(), c.lb.data(), c.ub.data());
    ZQsetMIPCallback(model_, on_miplib_point, &c);
    int heulevel = 0;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &heulevel);
    const int runs0 = submip::runs().*mc.counter;
    int status = 0;
    EXPECT_NEAR(solve(&status), mc.optimum, 1e-6 * (1 + mc.optimum)) << mc.name;
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << mc.name;
    EXPECT_GT(submip::runs().*mc.counter, runs0) << mc.name << ": its heuristic did not run";
    EXPECT_GT(c.points, 0) << mc.name;
    EXPECT_EQ(c.faults, 0) << mc.name;
    int h = -1;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &h);
    EXPECT_EQ(h, heulevel) << mc.name;
  }
}

}  // namespace
}  // namespace tarvo_test

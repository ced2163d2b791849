// Whole MIP solves with the top-of-tree heuristic sequence on: a table of
// small structured models (set partitioning, packing with covering,
// overlapping knapsacks, binaries with general integers, an objective whose
// coefficients share the divisor 3, plant location) over heuristic levels,
// both senses and presolve on and off must end optimal at the brute-force
// optimum; the parameters the sub-MIPs override read back unchanged, the
// model's dimensions are the loaded ones, every point the MIP callback sees
// is an integral, row-feasible point of the loaded model with strictly
// improving objectives, the heuristic time stays within the call, and two
// deterministic single-thread solves repeat exactly. A few MIPLIB models
// with known optima run the sequence on real root relaxations.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/submip/submip.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr double kTol = 1e-6;

// ---- The model table ------------------------------------------------------------

DenseMip set_partitioning(std::mt19937 &g) {
  const int n = 12;
  std::uniform_int_distribution<int> c(1, 20), pick(0, 5);
  std::vector<DenseRow> rows;
  for (int i = 0; i < 6; ++i) rows.push_back({std::vector<double>(n, 0.0), 'E', 1});
  for (int j = 0; j < n; ++j) {
    rows[static_cast<size_t>(j % 6)].coef[static_cast<size_t>(j)] = 1;
    rows[static_cast<size_t>(pick(g))].coef[static_cast<size_t>(j)] = 1;
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(g);
  return make_dense_mip(n, 0, 1, rows, cost);
}

DenseMip packing_covering(std::mt19937 &g) {
  const int n = 12;
  std::uniform_int_distribution<int> c(-10, 10), pick(0, n - 1);
  std::vector<DenseRow> rows;
  for (int i = 0; i < 4; ++i) {
    std::vector<double> a(n, 0.0);
    for (int k = 0; k < 4; ++k) a[static_cast<size_t>(pick(g))] = 1;
    rows.push_back({a, i < 2 ? 'L' : 'G', 1});
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(g);
  return make_dense_mip(n, 0, 1, rows, cost);
}

DenseMip overlapping_knapsacks(std::mt19937 &g) {
  const int n = 14;
  std::uniform_int_distribution<int> w(3, 17), p(5, 30);
  std::vector<DenseRow> rows;
  for (int i = 0; i < 3; ++i) {
    std::vector<double> a(n, 0.0);
    double sum = 0;
    for (int j = i * 4; j < std::min(n, i * 4 + 8); ++j) sum += a[static_cast<size_t>(j)] = w(g);
    rows.push_back({a, 'L', std::floor(sum / 2)});
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = -p(g);
  return make_dense_mip(n, 0, 1, rows, cost);
}

// Eight binaries and four integers in [0, 9] (a larger box would not
// enumerate).
DenseMip binaries_and_integers(std::mt19937 &g) {
  const int n = 12;
  std::uniform_int_distribution<int> a(-4, 6), c(-9, 9);
  std::vector<DenseRow> rows;
  for (int i = 0; i < 4; ++i) {
    std::vector<double> r(n);
    for (double &v : r) v = a(g);
    rows.push_back({r, i % 2 ? 'G' : 'L', i % 2 ? -5.0 : 20.0});
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(g);
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost);
  for (int j = 8; j < n; ++j) d.ub[static_cast<size_t>(j)] = 9;
  return d;
}

DenseMip objective_gcd3(std::mt19937 &g) {
  DenseMip d = packing_covering(g);
  for (double &v : d.cost) v = 3 * std::round(v);
  return d;
}

// Three plants, four customers: x_ij <= y_i, every customer served once.
DenseMip plant_location(std::mt19937 &g) {
  const int P = 3, C = 4, n = P + P * C;
  std::uniform_int_distribution<int> open(10, 30), serve(1, 15);
  std::vector<DenseRow> rows;
  for (int k = 0; k < C; ++k) {
    std::vector<double> a(n, 0.0);
    for (int i = 0; i < P; ++i) a[static_cast<size_t>(P + i * C + k)] = 1;
    rows.push_back({a, 'E', 1});
  }
  for (int i = 0; i < P; ++i) {
    std::vector<double> a(n, 0.0);
    a[static_cast<size_t>(i)] = -C;
    for (int k = 0; k < C; ++k) a[static_cast<size_t>(P + i * C + k)] = 1;
    rows.push_back({a, 'L', 0});
  }
  std::vector<double> cost(n);
  for (int i = 0; i < P; ++i) cost[static_cast<size_t>(i)] = open(g);
  for (int j = P; j < n; ++j) cost[static_cast<size_t>(j)] = serve(g);
  return make_dense_mip(n, 0, 1, rows, cost);
}

struct table_model {
  const char *name;
  DenseMip (*make)(std::mt19937 &);
};
const table_model kModels[] = {{"set partitioning", set_partitioning},
                               {"packing with covering", packing_covering},
                               {"overlapping knapsacks", overlapping_knapsacks},
                               {"binaries and integers", binaries_and_integers},
                               {"objective gcd 3", objective_gcd3},
                               {"plant location", plant_location}};

// ---- What the callback sees -----------------------------------------------------------

struct seen_points {
  const DenseMip *d = nullptr;
  std::vector<double> objs;
  std::vector<std::string> faults;
  std::vector<double> last;
  int stop_after = -1;  // non-zero return after this many points
};

int on_point(ZQmodel *, void *data, double obj, double *x) {
  auto *s = static_cast<seen_points *>(data);
  std::vector<double> p(x, x + s->d->n);
  for (double v : p)
    if (std::fabs(v - std::round(v)) > kTol) s->faults.push_back("fractional point");
  for (double &v : p) v = std::round(v);
  if (!oracle_feasible(*s->d, p, kTol)) s->faults.push_back("point breaks a row or bound");
  if (std::fabs(oracle_objective(*s->d, p) - obj) > kTol * (1 + std::fabs(obj)))
    s->faults.push_back("objective does not match the point");
  if (!s->objs.empty() && s->d->objsense * obj >= s->d->objsense * s->objs.back() - 1e-9)
    s->faults.push_back("objective did not improve");
  s->objs.push_back(obj);
  s->last.assign(x, x + s->d->n);
  return s->stop_after >= 0 && static_cast<int>(s->objs.size()) >= s->stop_after ? 1 : 0;
}

// The parameters the sub-MIPs override, with the values the tests set.
struct param_value {
  int id;
  bool is_int;
  double value;
};
const param_value kOverridden[] = {
    {ZQ_IPARAM_MIP_LOCALBRANCHNUM, true, 20},  {ZQ_IPARAM_MIP_TREEREORDERLEVEL, true, 10},
    {ZQ_IPARAM_MIP_CUTLEVEL_TOP, true, 32766}, {ZQ_IPARAM_MIP_CUTLEVEL_TREE, true, 32766},
    {ZQ_IPARAM_MIP_MAXNONIMP_CUTPASS, true, 3}, {ZQ_IPARAM_MIP_TOPOPT, true, 0},
    {ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, true, 12}, {ZQ_IPARAM_MIP_STRONGBRANCHDONUM, true, 7},
    {ZQ_IPARAM_MIP_AGGCUTLIM_TOP, true, 4},    {ZQ_DPARAM_MIP_HEUMINTIMLIM, false, 10},
    {ZQ_DPARAM_MIP_CUTTIMLIM, false, 50},       {ZQ_DPARAM_MIP_TIMLIM, false, 300}};

class SequenceSolveTest : public EnvModelTest {
 protected:
  void load(const DenseMip &d) { ASSERT_EQ(load_dense_mip(model_, d), 0); }
  void set_overridden(int heulevel) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, heulevel);
    for (const param_value &p : kOverridden) {
      if (p.is_int) {
        ZQsetModelIntParameter(model_, p.id, static_cast<int>(p.value));
      } else {
        ZQsetModelDouParameter(model_, p.id, p.value);
      }
    }
  }
  void expect_overridden_back(int heulevel, const std::string &what) {
    int h = 0;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &h);
    EXPECT_EQ(h, heulevel) << what;
    for (const param_value &p : kOverridden) {
      double v = 0;
      int iv = 0;
      if (p.is_int) {
        ZQgetModelIntParameter(model_, p.id, &iv);
        v = iv;
      } else {
        ZQgetModelDouParameter(model_, p.id, &v);
      }
      EXPECT_EQ(v, p.value) << what << ": parameter " << p.id;
    }
  }
};

TEST_F(SequenceSolveTest, TableOfSmallModelsEndsAtTheOracleOptimum) {
  std::mt19937 g(75);
  for (const table_model &t : kModels) {
    const DenseMip base = t.make(g);
    for (int sense : {1, -1}) {
      DenseMip d = base;
      d.objsense = sense;
      const auto opt = oracle_optimum(d);
      ASSERT_TRUE(opt.has_value()) << t.name;
      for (int heulevel : {1, 3, 5, 11})
        for (int prelevel : {0, -1, -2}) {
          // -2: the presolve with the pre-relaxation heuristic before it,
          // whose point the search must only improve on.
          const std::string what = std::string(t.name) + " sense " + std::to_string(sense) +
                                   " heulevel " + std::to_string(heulevel) +
                                   (prelevel ? " presolve" : " no presolve") +
                                   (prelevel == -2 ? " pre-relaxation" : "");
          ZQdeleteModel(&model_);
          int rc = 0;
          model_ = ZQcreateModel(env_, &rc);
          load(d);
          set_overridden(heulevel);
          if (prelevel == 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
          if (prelevel == -2) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_LEVEL, 1);
          seen_points seen;
          seen.d = &d;
          ZQsetMIPCallback(model_, on_point, &seen);
          int status = 0;
          ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << what;
          EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << what;
          double obj = 0;
          std::vector<double> x(static_cast<size_t>(d.n));
          ASSERT_EQ(ZQgetMIPSolution(model_, &obj, x.data()), 0) << what;
          EXPECT_NEAR(obj, *opt, kTol * (1 + std::fabs(*opt))) << what;
          for (const std::string &f : seen.faults) {
            ADD_FAILURE() << what << ": " << f;
          }
          if (!seen.objs.empty()) {
            EXPECT_NEAR(seen.objs.back(), obj, kTol) << what;
          }
          expect_overridden_back(heulevel, what);
          int nv = 0, nc = 0, ncont = 0, nbin = 0, ngen = 0;
          ASSERT_EQ(ZQgetDimensions(model_, &nv, &nc, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr),
                    0);
          EXPECT_EQ(nv, d.n) << what;
          EXPECT_EQ(nc, d.m) << what;
          ASSERT_EQ(ZQgetVarTypeCount(model_, &ncont, &nbin, &ngen), 0);
          EXPECT_EQ(ncont + nbin + ngen, d.n) << what;
        }
    }
  }
}

// A hundred binaries in overlapping packing rows (some of them
// partitioning rows), maximised: large enough for the dives' packing rule
// to fix many columns and solve the relaxation with them (an all-integer
// model of fewer than 100 columns is dived without the set-row rules
// unless it has five rows per column), too large for the oracle's
// enumeration, so a search without heuristics is the reference. With
// extra binaries, those sit in knapsack rows of their own.
DenseMip wide_packing(std::mt19937 &g, int extra = 0) {
  const int p = 100, m = 80, n = p + extra;
  std::uniform_int_distribution<int> c(10, 30), pick(0, p - 1);
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < 5; ++k) a[static_cast<size_t>(pick(g))] = 1;
    rows.push_back({a, i % 10 == 0 ? 'E' : 'L', 1});
  }
  for (int j = 0; j < p; ++j) rows[static_cast<size_t>(j % m)].coef[static_cast<size_t>(j)] = 1;
  // Knapsack rows over the extra binaries, which no packing row holds.
  const int mk = extra / 5;
  std::uniform_int_distribution<int> w(2, 9), pick_x(p, std::max(p, n - 1));
  for (int i = 0; i < mk; ++i) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < 8; ++k) a[static_cast<size_t>(pick_x(g))] = w(g);
    for (int j = p + i; j < n; j += mk) a[static_cast<size_t>(j)] = w(g);
    rows.push_back({a, 'L', 15});
  }
  std::vector<double> cost(static_cast<size_t>(n));
  for (double &v : cost) v = c(g);
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost);
  d.objsense = -1;
  return d;
}

TEST_F(SequenceSolveTest, WidePackingModelsKeepTheOptimumOfASearchWithoutHeuristics) {
  std::mt19937 g(7501);
  const int dives0 = submip::runs().dive_solves, gub0 = submip::runs().gub_resolves,
            rins0 = submip::runs().gub_rins;
  // Two models of packing rows alone, where GUB RINS runs (the fixings at
  // the root after its no-goods compress the integer list, and the dives
  // then no longer read the model as all-integer for the packing rule's
  // relaxation solve), and two with a hundred binaries in knapsack rows
  // beside them, too many for GUB RINS, where the dives' packing rule
  // solves the relaxation with its fixings.
  for (int k = 0; k < 4; ++k) {
    const DenseMip d = wide_packing(g, k < 2 ? 0 : 100);
    double obj[2] = {0, 0};
    int status[2] = {0, 0};
    const int levels[2] = {1, 3};
    for (int t = 0; t < 2; ++t) {
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      load(d);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, levels[t]);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
      seen_points seen;
      seen.d = &d;
      ZQsetMIPCallback(model_, on_point, &seen);
      ASSERT_EQ(ZQsolveMIP(model_, &status[t]), 0) << "model " << k;
      ASSERT_EQ(ZQgetMIPSolution(model_, &obj[t], nullptr), 0) << "model " << k;
      for (const std::string &f : seen.faults) {
        ADD_FAILURE() << "model " << k << " level " << levels[t] << ": " << f;
      }
    }
    // An infeasible model is allowed (a partitioning row may be unmeetable); both must agree.
    EXPECT_EQ(status[1], status[0]) << "model " << k;
    if (status[0] == ZQ_STATUS_OPTIMAL) {
      EXPECT_NEAR(obj[1], obj[0], kTol * (1 + std::fabs(obj[0]))) << "model " << k;
    }
  }
  // GUB RINS and the dives ran on these models, and the dives' packing rule
  // solved the relaxation with its fixings.
  EXPECT_GT(submip::runs().gub_rins, rins0);
  EXPECT_GT(submip::runs().dive_solves, dives0);
  EXPECT_GT(submip::runs().gub_resolves, gub0);
}

// ---- MIPLIB models: the sequence on real root relaxations -------------------------

struct miplib_case {
  const char *name;
  double optimum;
};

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

// Rows of the loaded model, read back for the callback checks.
struct loaded_rows {
  int n = 0, m = 0;
  std::vector<double> rhs, val;
  std::vector<char> type;
  std::vector<int> beg, len, idx;
};

loaded_rows read_rows(ZQmodel *model) {
  loaded_rows r;
  ZQgetDimensions(model, &r.n, &r.m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr);
  int nnz = 0;
  ZQgetDimensions(model, nullptr, nullptr, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
  r.rhs.resize(static_cast<size_t>(r.m) + 1);
  r.type.resize(static_cast<size_t>(r.m) + 1);
  r.beg.resize(static_cast<size_t>(r.n) + 1);
  r.len.resize(static_cast<size_t>(r.n) + 1);
  r.idx.resize(static_cast<size_t>(nnz) + 1);
  r.val.resize(static_cast<size_t>(nnz) + 1);
  ZQgetLPData(model, nullptr, nullptr, nullptr, r.rhs.data(), r.type.data(), r.beg.data(),
              r.len.data(), r.val.data(), r.idx.data(), nullptr, nullptr);
  return r;
}

struct miplib_seen {
  loaded_rows rows;
  int objsense = 1;
  std::vector<double> objs;
  int faults = 0;
};

int on_miplib_point(ZQmodel *, void *data, double obj, double *x) {
  auto *s = static_cast<miplib_seen *>(data);
  const loaded_rows &r = s->rows;
  std::vector<double> act(static_cast<size_t>(r.m), 0.0);
  for (int j = 0; j < r.n; ++j)
    for (int k = r.beg[static_cast<size_t>(j)]; k < r.beg[static_cast<size_t>(j)] + r.len[static_cast<size_t>(j)]; ++k)
      act[static_cast<size_t>(r.idx[static_cast<size_t>(k)])] += r.val[static_cast<size_t>(k)] * x[j];
  for (int i = 0; i < r.m; ++i) {
    const double a = act[static_cast<size_t>(i)], b = r.rhs[static_cast<size_t>(i)];
    const double tol = 1e-6 * (1 + std::fabs(b));
    const char t = r.type[static_cast<size_t>(i)];
    if ((t == 'L' && a > b + tol) || (t == 'G' && a < b - tol) || (t == 'E' && std::fabs(a - b) > tol))
      ++s->faults;
  }
  if (!s->objs.empty() && s->objsense * obj >= s->objsense * s->objs.back() - 1e-9) ++s->faults;
  s->objs.push_back(obj);
  return 0;
}

TEST_F(SequenceSolveTest, MiplibModelsKeepTheirOptimaWithTheSequenceOn) {
  const miplib_case cases[] = {{"misc03", 3360}, {"p0033", 3089}, {"flugpl", 1201500}};
  double heu_total = 0;
  for (const miplib_case &c : cases) {
    const std::string path = miplib_path(c.name);
    if (!have_file(path)) {
      GTEST_FAIL() << "no " << path << " (model data absent)";
    }
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0) << c.name;
    miplib_seen seen;
    seen.rows = read_rows(model_);
    ZQsetMIPCallback(model_, on_miplib_point, &seen);
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << c.name;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << c.name;
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, c.optimum, 1e-6 * (1 + std::fabs(c.optimum))) << c.name;
    EXPECT_EQ(seen.faults, 0) << c.name;
    if (!seen.objs.empty()) {
      EXPECT_NEAR(seen.objs.back(), obj, 1e-6 * (1 + std::fabs(obj))) << c.name;
    }
    double heu = -1;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_HEU_TIME, &heu), 0);
    EXPECT_GE(heu, 0) << c.name;
    EXPECT_LE(heu, wall + 0.01) << c.name;
    heu_total += heu;
    // A second solve of the same model reports its own heuristic time.
    if (std::string(c.name) != "misc03") continue;
    const auto t1 = std::chrono::steady_clock::now();
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << c.name;
    const double wall2 = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_HEU_TIME, &heu), 0);
    EXPECT_LE(heu, wall2 + 0.01) << c.name << " (second solve)";
  }
  // The sequence ran on at least one of the root relaxations.
  EXPECT_GT(heu_total, 0);
}

TEST_F(SequenceSolveTest, CallbackStopKeepsAFeasiblePoint) {
  const std::string path = miplib_path("misc03");
  if (!have_file(path)) GTEST_FAIL() << "no " << path << " (model data absent)";
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  miplib_seen seen;
  seen.rows = read_rows(model_);
  // Stop at the first point the search reports.
  ZQsetMIPCallback(model_, [](ZQmodel *m, void *d, double o, double *x) {
    on_miplib_point(m, d, o, x);
    return 1;
  }, &seen);
  int status = 0;
  EXPECT_EQ(ZQsolveMIP(model_, &status), ZQERR_USER_INTERRUPT);
  ASSERT_FALSE(seen.objs.empty());
  EXPECT_EQ(seen.faults, 0);
  std::vector<double> x(static_cast<size_t>(seen.rows.n));
  double obj = 0;
  ASSERT_EQ(ZQgetMIPSolution(model_, &obj, x.data()), 0);
  EXPECT_NEAR(obj, seen.objs.back(), 1e-6 * (1 + std::fabs(obj)));
}

TEST_F(SequenceSolveTest, DeterministicSingleThreadSolvesRepeat) {
  const std::string path = miplib_path("misc03");
  if (!have_file(path)) GTEST_FAIL() << "no " << path << " (model data absent)";
  struct outcome {
    int branches, lps;
    double obj;
    std::vector<double> x;
  } out[2];
  for (outcome &o : out) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 1);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    int nv = 0;
    ZQgetDimensions(model_, &nv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    o.x.resize(static_cast<size_t>(nv));
    ZQgetMIPSolution(model_, &o.obj, o.x.data());
    ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &o.branches);
    ZQgetInfo(model_, ZQ_IINFO_MIP_LPCOUNT, &o.lps);
  }
  EXPECT_EQ(out[0].branches, out[1].branches);
  EXPECT_EQ(out[0].lps, out[1].lps);
  EXPECT_EQ(out[0].obj, out[1].obj);
  EXPECT_EQ(out[0].x, out[1].x);
}

}  // namespace
}  // namespace tarvo_test

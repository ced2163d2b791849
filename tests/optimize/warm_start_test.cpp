// Warm starts of the LP route: a solve that starts from the optimal basis of
// the same model (left resident, loaded with ZQloadBasis or read back with
// ZQreadBasis into a fresh copy) makes no iteration, and a dual re-solve after
// a small change of right-hand sides or bounds takes a small fraction of the
// iterations of a cold solve, reaching the same optimum.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "tarvo.h"

namespace {

constexpr int kDefaultLevel = -1;

struct Solved {
  int status = -1;
  double obj = 0;
  int iters = -1;
};

class WarmStart : public ::testing::TestWithParam<std::tuple<const char *, int /*level*/>> {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    for (ZQmodel *&m : models_) ZQdeleteModel(&m);
    ZQdeleteEnv(&env_);
  }

  ZQmodel *read_model() {
    const auto [name, level] = GetParam();
    int rc = 0;
    ZQmodel *md = ZQcreateModel(env_, &rc);
    models_.push_back(md);
    EXPECT_EQ(ZQreadMPSFile(md, tarvo_test::netlib_path(name).c_str(), 0), 0);
    if (level != kDefaultLevel) ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, level);
    return md;
  }

  static Solved solve(ZQmodel *md) {
    Solved s;
    EXPECT_EQ(ZQoptimize(md, ZQ_METHOD_DSIMPLEX, &s.status), 0);
    ZQgetInfo(md, ZQ_DINFO_POBJ, &s.obj);
    ZQgetInfo(md, ZQ_IINFO_SIM_ITER, &s.iters);
    return s;
  }

  static void expect_same_optimum(const Solved &a, const Solved &b) {
    EXPECT_EQ(a.status, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_EQ(b.status, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(a.obj, b.obj, 1e-7 * (1 + std::fabs(b.obj)));
  }

  bool presolve_off() const { return std::get<1>(GetParam()) == 0; }

  ZQenv *env_ = nullptr;
  std::vector<ZQmodel *> models_;
};

TEST_P(WarmStart, OptimalBasisOfTheSameModelNeedsNoIteration) {
  TARVO_REQUIRE_NETLIB(std::get<0>(GetParam()));
  ZQmodel *md = read_model();
  const Solved cold = solve(md);
  ASSERT_EQ(cold.status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_GT(cold.iters, 0);
  int n = 0, m = 0;
  ZQgetInfo(md, ZQ_IINFO_NUM_VARS, &n);
  ZQgetInfo(md, ZQ_IINFO_NUM_CONS, &m);
  std::vector<int> cbas(n), rbas(m);
  ASSERT_EQ(ZQgetBasis(md, cbas.data(), rbas.data()), 0);
  // One file per case and process: the cases may run side by side.
  std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char &ch : tag)
    if (ch == '/') ch = '_';
  const std::string file =
      ::testing::TempDir() + "warm_start_" + tag + "_" + std::to_string(getpid()) + ".bas";
  ASSERT_EQ(ZQwriteBasis(md, file.c_str(), 1), 0);

  const Solved resident = solve(md);
  ZQmodel *loaded = read_model();
  ASSERT_EQ(ZQloadBasis(loaded, cbas.data(), rbas.data()), 0);
  const Solved from_load = solve(loaded);
  ZQmodel *read_back = read_model();
  ASSERT_EQ(ZQreadBasis(read_back, file.c_str(), 1), 0);
  const Solved from_file = solve(read_back);
  std::remove(file.c_str());

  for (const Solved &s : {resident, from_load, from_file}) {
    expect_same_optimum(s, cold);
    // The default presolve carries a loaded basis into its reduced model;
    // without it the basis is the model's own and already optimal.
    if (presolve_off()) {
      EXPECT_EQ(s.iters, 0);
    } else {
      EXPECT_LE(s.iters, cold.iters / 20);
    }
  }
}

TEST_P(WarmStart, SmallChangeResolvesInAFractionOfTheColdIterations) {
  TARVO_REQUIRE_NETLIB(std::get<0>(GetParam()));
  ZQmodel *md = read_model();
  ASSERT_EQ(solve(md).status, ZQ_STATUS_BASIC_OPTIMAL);
  int n = 0, m = 0;
  ZQgetInfo(md, ZQ_IINFO_NUM_VARS, &n);
  ZQgetInfo(md, ZQ_IINFO_NUM_CONS, &m);
  std::vector<double> x(n), rhs(m), ub(n);
  std::string types(m, ' ');
  ZQgetPrimalSolution(md, x.data());
  ZQgetLPData(md, nullptr, nullptr, nullptr, rhs.data(), types.data(), nullptr, nullptr, nullptr,
              nullptr, nullptr, ub.data());
  // Three nonzero right-hand sides raised by 10%; one positive column's upper
  // bound cut to 95% of its value.
  std::vector<int> rows;
  std::vector<double> b;
  for (int i = 0; i < m && rows.size() < 3; ++i)
    if (rhs[i] != 0 && types[i] != 'N') {
      rows.push_back(i);
      b.push_back(1.1 * rhs[i]);
    }
  int col = -1;
  for (int j = 0; j < n && col < 0; ++j)
    if (x[j] > 1e-3) col = j;
  ASSERT_GE(col, 0);
  const double cut = 0.95 * x[col];

  struct Edit {
    const char *what;
    int (*apply)(ZQmodel *, const std::vector<int> &, const std::vector<double> &, int, double);
  } edits[] = {
      {"right-hand sides",
       [](ZQmodel *md, const std::vector<int> &r, const std::vector<double> &v, int, double) {
         return ZQmodifyRHS(md, static_cast<int>(r.size()), r.data(), v.data());
       }},
      {"upper bound", [](ZQmodel *md, const std::vector<int> &, const std::vector<double> &, int j,
                         double u) { return ZQmodifyUpperBounds(md, 1, &j, &u); }},
  };
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.what);
    ZQmodel *warm_model = read_model();
    ASSERT_EQ(solve(warm_model).status, ZQ_STATUS_BASIC_OPTIMAL);
    ASSERT_EQ(e.apply(warm_model, rows, b, col, cut), 0);
    const Solved warm = solve(warm_model);
    ZQmodel *cold_model = read_model();
    ASSERT_EQ(e.apply(cold_model, rows, b, col, cut), 0);
    const Solved cold = solve(cold_model);
    expect_same_optimum(warm, cold);
    EXPECT_LT(warm.iters, cold.iters / 10) << "warm " << warm.iters << ", cold " << cold.iters;
  }
}

std::string case_name(const ::testing::TestParamInfo<WarmStart::ParamType> &info) {
  const auto [name, level] = info.param;
  return std::string(name) + (level == kDefaultLevel ? "_presolveDefault" : "_presolveOff");
}

INSTANTIATE_TEST_SUITE_P(Netlib, WarmStart,
                         ::testing::Combine(::testing::Values("25fv47", "ship08s", "scsd8"),
                                            ::testing::Values(0, kDefaultLevel)),
                         case_name);

}  // namespace

namespace {

// A relaxation left by the search's root coefficient reduction: over x1 and
// x3 (x0 and x2 fixed) the last row is the first one scaled by -0.2 up to
// rounding, and the optimum 9.5 lies at x1 = 1, x3 = -2. The warm basis
// (x1, x3 and the second row's slack) is singular to working precision, and
// the barrier's basis finish meets the same one; taken as regular, either
// ended "optimal" at 12.3 (x1 = 0) with duals near 1e16.
TEST(WarmStartSingular, BasisSingularToWorkingPrecisionIsNotTaken) {
  const double cost[] = {4, -2, -3.5, -4};
  const double rhs[] = {-13, -11, 1.2000000000000002};
  const int beg[] = {0, 2, 4, 6, 9}, len[] = {2, 2, 2, 3};
  const int rows[] = {0, 1, 0, 2, 0, 2, 0, 1, 2};
  const double coef[] = {1, -4, -1, 0.20000000000000018, 2, 1, 5, 5, -1};
  const double lb[] = {0, 0, -1, -2.2}, ub[] = {0, 1, -1, -2};
  const int cbas[] = {-1, 0, -1, 1}, rbas[] = {-1, 2, -1};
  struct Case {
    const char *what;
    int method;
    bool warm;
  };
  for (const Case &c : {Case{"dual simplex from the warm basis", ZQ_METHOD_DSIMPLEX, true},
                        Case{"barrier and its basis finish", ZQ_METHOD_BARRIER, false}}) {
    SCOPED_TRACE(c.what);
    int rc = 0;
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env, nullptr);
    ZQmodel *md = ZQcreateModel(env, &rc);
    ASSERT_NE(md, nullptr);
    ASSERT_EQ(ZQloadLPData(md, 3, 4, 1, 0, cost, rhs, "EGL", 9, beg, len, coef, rows, lb, ub), 0);
    ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, 0);
    if (c.warm) ASSERT_EQ(ZQloadBasis(md, cbas, rbas), 0);
    int status = 0;
    EXPECT_EQ(ZQoptimize(md, c.method, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0, x[4] = {};
    ZQgetInfo(md, ZQ_DINFO_POBJ, &obj);
    ZQgetPrimalSolution(md, x);
    EXPECT_NEAR(obj, 9.5, 1e-7);
    EXPECT_NEAR(x[1], 1.0, 1e-7);
    ZQdeleteModel(&md);
    ZQdeleteEnv(&env);
  }
}

}  // namespace

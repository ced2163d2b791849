// A solve that ends without a point leaves no earlier point readable as if
// it were the answer: after an optimal solve and a re-solve that ends
// infeasible, every getter of the solution block answers "not available"
// (2009), as for a model never solved. One table over the getters of the
// continuous block (objective, primal, dual, slacks, reduced costs, the
// vector kinds of ZQgetSolution) for an LP re-solve (netlib afiro, made
// infeasible by an added row), and over the MIP getters for a MIP re-solve.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

class StaleSolution : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0), 0);
  }
  void TearDown() override {
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }
  // One row sum(x) <= -1 over every column (all of them nonnegative).
  void add_infeasible_row() {
    const int n = model_->nvars;
    std::vector<int> beg{0, n}, cols(static_cast<size_t>(n));
    std::vector<double> vals(static_cast<size_t>(n), 1.0);
    for (int j = 0; j < n; ++j) cols[static_cast<size_t>(j)] = j;
    const double rhs = -1.0;
    ASSERT_EQ(ZQaddConstraints(model_, 1, "L", nullptr, beg.data(), vals.data(), cols.data(), &rhs),
              0);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

struct Getter {
  const char *name;
  std::function<int(ZQmodel *, std::vector<double> &)> call;
};

// The continuous block's getters, each given room for the model's rows and
// columns.
std::vector<Getter> lp_getters() {
  auto vec = [](int (*f)(ZQmodel *, double *)) {
    return [f](ZQmodel *m, std::vector<double> &buf) { return f(m, buf.data()); };
  };
  auto kind = [](int k) {
    return [k](ZQmodel *m, std::vector<double> &buf) { return ZQgetSolution(m, k, buf.data()); };
  };
  return {
      {"objective", vec(ZQgetObjective)},
      {"primal", vec(ZQgetPrimalSolution)},
      {"dual", vec(ZQgetDualSolution)},
      {"slacks", vec(ZQgetSlacks)},
      {"reduced costs", vec(ZQgetReducedCosts)},
      {"solution primal", kind(ZQ_SOLUTION_PRIMAL)},
      {"solution dual", kind(ZQ_SOLUTION_DUAL)},
      {"solution slack", kind(ZQ_SOLUTION_SLACK)},
      {"solution reduced cost", kind(ZQ_SOLUTION_REDCOST)},
  };
}

std::vector<Getter> mip_getters() {
  auto vec = [](int (*f)(ZQmodel *, double *)) {
    return [f](ZQmodel *m, std::vector<double> &buf) { return f(m, buf.data()); };
  };
  return {
      {"MIP objective", vec(ZQgetMIPObjective)},
      {"MIP primal", vec(ZQgetMIPPrimalSolution)},
      {"MIP dual", vec(ZQgetMIPDualSolution)},
      {"MIP reduced costs", vec(ZQgetMIPReducedCosts)},
  };
}

// Every getter answers 0 (expect_ok) or 2009.
void expect_getters(ZQmodel *m, const std::vector<Getter> &getters, bool expect_ok,
                    const std::string &when) {
  std::vector<double> buf(static_cast<size_t>(m->ncons + m->nvars + 8), 0.0);
  for (const Getter &g : getters) {
    SCOPED_TRACE(when + ": " + g.name);
    EXPECT_EQ(g.call(m, buf), expect_ok ? 0 : ZQERR_INFO_NOT_AVAILABLE);
  }
}

TEST_F(StaleSolution, InfeasibleLpResolveLeavesNoPoint) {
  TARVO_READ_NETLIB(model_, "afiro", 1);
  expect_getters(model_, lp_getters(), false, "never solved");
  int st = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &st), 0);
  ASSERT_EQ(st, ZQ_STATUS_BASIC_OPTIMAL);
  expect_getters(model_, lp_getters(), true, "optimal");
  add_infeasible_row();
  for (int method : {ZQ_METHOD_FREE, ZQ_METHOD_PSIMPLEX, ZQ_METHOD_DSIMPLEX, ZQ_METHOD_BARRIER}) {
    ASSERT_EQ(ZQoptimize(model_, method, &st), 0) << method;
    EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE) << method;
    expect_getters(model_, lp_getters(), false, "infeasible, method " + std::to_string(method));
  }
  // The next optimal solve brings a point back.
  const int last = model_->ncons - 1;
  const double loose = 1e9;
  ASSERT_EQ(ZQmodifyRHS(model_, 1, &last, &loose), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_BASIC_OPTIMAL);
  expect_getters(model_, lp_getters(), true, "optimal again");
}

TEST_F(StaleSolution, InfeasibleMipResolveLeavesNoIncumbent) {
  // min x + y, x + y >= 1.5, x and y integer in [0, 5]: optimum 2.
  const double c[2] = {1, 1}, b[1] = {1.5}, lb[2] = {0, 0}, ub[2] = {5, 5}, vals[2] = {1, 1};
  const int beg[3] = {0, 1, 2}, len[2] = {1, 1}, rows[2] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0.0, c, b, "G", 2, beg, len, vals, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadVarType(model_, "II"), 0);
  expect_getters(model_, mip_getters(), false, "never solved");
  for (int prelevel : {0, -1}) {
    if (prelevel == 0) {
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0), 0);
    }
    const std::string with = prelevel == 0 ? ", presolve off" : ", presolve on";
    int st = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
    ASSERT_EQ(st, ZQ_STATUS_OPTIMAL);
    expect_getters(model_, mip_getters(), true, "optimal" + with);
    add_infeasible_row();
    ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
    EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE);
    expect_getters(model_, mip_getters(), false, "infeasible" + with);
    const int last = model_->ncons - 1;
    const double loose = 1e9;
    ASSERT_EQ(ZQmodifyRHS(model_, 1, &last, &loose), 0);
  }
}

}  // namespace

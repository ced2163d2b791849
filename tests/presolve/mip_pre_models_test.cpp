// The MIP presolve on shared library models: the reduced model, solved by
// the MIP solver and replayed through the postsolve stack, gives a point
// of the loaded model that meets every row, bound and integrality and
// reaches the published optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../common/netlib_data.h"
#include "mip/presolve/mip_pre.h"
#include "presolve/poststack.h"
#include "tarvo.h"

namespace {

// Largest row and bound violation and integrality violation of x.
void violations(ZQmodel *m, const std::vector<double> &x, double *feas, double *integ) {
  int n = 0, rows = 0, nnz = 0;
  ZQgetDimensions(m, &n, &rows, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr);
  std::vector<double> rhs(rows), val(nnz + 1), lb(n), ub(n), act(rows, 0.0);
  std::vector<int> beg(n + 1), len(n), ri(nnz + 1);
  std::vector<char> types(rows + 1), vt(n + 1);
  ZQgetLPData(m, nullptr, nullptr, nullptr, rhs.data(), types.data(), beg.data(), len.data(),
              val.data(), ri.data(), lb.data(), ub.data());
  ZQgetVarType(m, vt.data());
  *feas = *integ = 0.0;
  for (int j = 0; j < n; ++j) {
    *feas = std::max({*feas, lb[j] - x[j], x[j] - ub[j]});
    if (vt[j] != 'C') *integ = std::max(*integ, std::fabs(x[j] - std::round(x[j])));
    for (int p = beg[j]; p < beg[j] + len[j]; ++p) act[ri[p]] += val[p] * x[j];
  }
  for (int i = 0; i < rows; ++i) {
    const double d = act[i] - rhs[i];
    if (types[i] == 'L' || types[i] == 'E') *feas = std::max(*feas, d);
    if (types[i] == 'G' || types[i] == 'E') *feas = std::max(*feas, -d);
  }
}

// name -> optimum from the two-column table of the MIP folder.
std::map<std::string, double> read_mip_optima(const std::string &path) {
  std::map<std::string, double> opt;
  std::ifstream in(path);
  std::string line, name, val;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    if (ss >> name >> val) opt[name] = std::stod(val);
  }
  return opt;
}

TEST(MipPreModels, ReducedOptimumReplaysToThePublishedOptimum) {
  const std::string dir = tarvo_test::data_dir() + "/miplib3/";
  const auto optima = read_mip_optima(dir + "optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no model data";
  for (const char *name : {"p0033", "flugpl", "stein27"}) {
    SCOPED_TRACE(name);
    int err = 0;
    ZQenv *env = ZQcreateEnv(&err, nullptr);
    ZQmodel *m = ZQcreateModel(env, &err);
    ASSERT_EQ(ZQreadMPSFile(m, (dir + name + ".mps.gz").c_str(), 0), 0);
    poststack st{};
    ZQmodel *red = nullptr;
    int outcome = -9;
    const mip_pre_opts o{3070, 0, 1, -1.0};
    ASSERT_EQ(mip_pre(m, &st, &o, &red, &outcome), 0);
    ASSERT_GE(outcome, 0);
    ZQmodel *solve = red ? red : m;
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(solve, &status), 0);
    int n = 0, rn = 0;
    ZQgetDimensions(m, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
    ZQgetDimensions(solve, &rn, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    std::vector<double> xr(rn), x(n, 0.0);
    ASSERT_EQ(ZQgetMIPPrimalSolution(solve, xr.data()), 0);
    int rs = -1;
    mip_undo_pre_stack(&st, m, x.data(), xr.data(), &rs);
    ASSERT_EQ(rs, 0);
    double obj = 0.0, c = 0.0;
    for (int j = 0; j < n; ++j) ZQgetObjectivej(m, j, &c), obj += c * x[j];
    const double want = optima.at(name);
    EXPECT_NEAR(obj, want, 1e-6 * (1.0 + std::fabs(want)));
    double feas = 0, integ = 0;
    violations(m, x, &feas, &integ);
    EXPECT_LE(feas, 1e-6);
    EXPECT_LE(integ, 1e-6);
    if (red) ZQdeleteModel(&red);
    deallocate_poststack(&st);
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
}

}  // namespace

// The deletion filter on a badly scaled netlib model made infeasible by an
// objective cut (c.x <= z* - 1e-3 |z*|): its rows, with every other row
// free and every bound kept, must be infeasible by a plain solve. On nesm
// the elastic model of a set the solver calls feasible kept an elastic sum
// of about 1e-5 after some rows were dropped, which once counted as
// "infeasible" and let the filter drop rows the infeasibility needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace {

constexpr double kCutShare = 1e-3;  // the cut removes 1e-3 |z*| of the optimum

int add_objective_cut(ZQmodel *m, double zstar) {
  int n = 0;
  ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &n);
  std::vector<double> c(n);
  double objconst = 0;
  ZQgetLPData(m, nullptr, &objconst, c.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  std::vector<int> cols;
  std::vector<double> vals;
  for (int j = 0; j < n; ++j)
    if (c[j] != 0) cols.push_back(j), vals.push_back(c[j]);
  const double rhs = zstar - std::max(1.0, kCutShare * std::fabs(zstar)) - objconst;
  const int beg[2] = {0, static_cast<int>(cols.size())};
  return ZQaddConstraints(m, 1, "L", nullptr, beg, vals.data(), cols.data(), &rhs);
}

class NetlibIIS : public tarvo_test::EnvModelTest {};

TEST_F(NetlibIIS, DeletionFilterSetOnNesmStaysInfeasible) {
  const std::string path = tarvo_test::netlib_path("nesm");
  if (!std::ifstream(path)) GTEST_FAIL() << "no " << path;
  const double zstar = tarvo_test::read_optima().at("nesm");
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  ASSERT_EQ(add_objective_cut(model_, zstar), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, 1);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_INFEASIBLE);
  ASSERT_EQ(ZQfindIIS(model_, ZQ_NECESSARY_ROWS), 0);
  int mrows = 0, nrows = 0;
  ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &mrows);
  std::vector<int> rows(mrows + 1);
  ASSERT_EQ(ZQgetIIS(model_, nullptr, &nrows, rows.data(), nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_GT(nrows, 0);
  std::vector<char> member(mrows, 0);
  for (int k = 0; k < nrows; ++k) member[rows[k]] = 1;

  int rc = 0;
  ZQmodel *c = ZQcopyModel(model_, &rc);
  ASSERT_NE(c, nullptr) << rc;
  ZQsetModelIntParameter(c, ZQ_IPARAM_LP_PRELEVEL, 0);
  int ncols = 0;
  ZQgetInfo(c, ZQ_IINFO_NUM_VARS, &ncols);
  std::vector<int> all(ncols);
  for (int j = 0; j < ncols; ++j) all[j] = j;
  std::vector<double> zero(ncols, 0.0);
  ZQmodifyObjective(c, ncols, all.data(), zero.data());
  for (int i = 0; i < mrows; ++i)
    if (!member[i]) ZQmodifyConstraintType(c, 1, &i, "N");
  EXPECT_EQ(ZQoptimize(c, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE) << nrows << " rows";
  ZQdeleteModel(&c);
}

}  // namespace

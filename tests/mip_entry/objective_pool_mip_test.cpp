// Lexicographic passes over a MIP objective pool run by ZQsolveMIP: the
// optimum of each objective within its tolerances of the earlier ones, the
// value reached by the model's own objective with a constant, and the model
// and parameters put back on success and on the iteration-limit stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/entry/kbest.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kKeyObjVal = 11301;

class MipObjectivePool : public tarvo_test::EnvModelTest {
 protected:
  // min x then min y over x + y >= 3, x <= 2; x, y integer in [0, 10].
  void lex_model(double objconst = 0) {
    auto d = tarvo_test::make_dense_mip(2, 0, 10, {{{1, 1}, 'G', 3}, {{1, 0}, 'L', 2}}, {1, 0});
    d.objconst = objconst;
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_ABSOPTTOL, 0);
    const double y[2] = {0, 1};
    ASSERT_EQ(ZQaddObjPool(model_, y, 1, 1, 0), 0);
  }
  int rows() {
    int m = 0;
    ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &m);
    return m;
  }
  double dpar(int id) {
    double v = 0;
    ZQgetModelDouParameter(model_, id, &v);
    return v;
  }
};

TEST_F(MipObjectivePool, SecondObjectiveOptimisedWithinTheFirst) {
  lex_model();
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_ITRLIM, 1e9);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_RELOPTTOL, 1e-6);
  const int m0 = rows();
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  // Objective 1's solution: x stays at its optimum 0, y at its least 3.
  int count = 0;
  ASSERT_EQ(ZQgetObjPoolNumSol(model_, 1, &count), 0);
  ASSERT_GE(count, 1);
  ASSERT_EQ(ZQloadSolutionAt(model_, 1, 0), 0);
  std::vector<double> x(2);
  ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
  EXPECT_NEAR(x[0], 0, 1e-9);
  EXPECT_NEAR(x[1], 3, 1e-9);
  double z1 = 0;
  ASSERT_EQ(ZQgetObjPoolParam(model_, 1, kKeyObjVal, &z1), 0);
  EXPECT_NEAR(z1, 3, 1e-9);
  // Cut rows gone, own objective and the changed parameters back.
  EXPECT_EQ(rows(), m0);
  double c[2] = {-1, -1};
  ASSERT_EQ(ZQgetLPData(model_, nullptr, nullptr, c, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(dpar(ZQ_DPARAM_MIP_ITRLIM), 1e9);
  EXPECT_EQ(dpar(ZQ_DPARAM_MIP_RELOPTTOL), 1e-6);
  EXPECT_EQ(dpar(ZQ_DPARAM_MIP_ABSOPTTOL), 0);
}

TEST_F(MipObjectivePool, ObjectiveConstantIsReachedValueAndKept) {
  // min x + 5 with x >= 7 (x <= 2 replaced): own objective 12.
  auto d = tarvo_test::make_dense_mip(2, 0, 10, {{{1, 1}, 'G', 3}, {{1, 0}, 'G', 7}}, {1, 0});
  d.objconst = 5;
  ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_ABSOPTTOL, 0);
  const double y[2] = {0, 1};
  ASSERT_EQ(ZQaddObjPool(model_, y, 1, 1, 0), 0);
  const int m0 = rows();
  ASSERT_EQ(ZQsolveMIP(model_, nullptr), 0);
  double z0 = 0, k = 0;
  ASSERT_EQ(ZQgetObjPoolParam(model_, 0, kKeyObjVal, &z0), 0);
  EXPECT_DOUBLE_EQ(z0, 12);
  ASSERT_EQ(ZQgetLPData(model_, nullptr, &k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(k, 5);
  EXPECT_EQ(rows(), m0);
  // The second pass kept x at 7 (cut around 12 - 5) and took y to 0.
  ASSERT_EQ(ZQloadSolutionAt(model_, 1, 0), 0);
  std::vector<double> x(2);
  ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
  EXPECT_NEAR(x[0], 7, 1e-9);
  EXPECT_NEAR(x[1], 0, 1e-9);
}

TEST_F(MipObjectivePool, IterationLimitZeroStopsAndPutsEverythingBack) {
  // Solved first without the pool; the passes then meet a limit of 0.
  auto d = tarvo_test::make_dense_mip(2, 0, 10, {{{1, 1}, 'G', 3}, {{1, 0}, 'L', 2}}, {1, 0});
  ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ASSERT_EQ(ZQsolveMIP(model_, nullptr), 0);
  const double y[2] = {0, 1};
  ASSERT_EQ(ZQaddObjPool(model_, y, 1, 1, 0), 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_ITRLIM, 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_RELOPTTOL, 1e-5);
  const int m0 = rows();
  EXPECT_EQ(ZQsolveMIPPool(model_), ZQERR_ITER_LIMIT);
  EXPECT_EQ(rows(), m0);
  EXPECT_EQ(dpar(ZQ_DPARAM_MIP_ITRLIM), 0);
  EXPECT_EQ(dpar(ZQ_DPARAM_MIP_RELOPTTOL), 1e-5);
  // No resident solution: 2010, nothing changed.
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  EXPECT_EQ(ZQsolveMIPPool(model_), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(MipObjectivePool, ExportEachPassWritesItsFiles) {
  namespace fs = std::filesystem;
  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("tarvo_lex_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  lex_model();
  const double xy[2] = {1, 1};
  ASSERT_EQ(ZQaddObjPool(model_, xy, 1, 2, 0), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_MODE, ZQ_SOLVER_MODE_LEX_EXPEACH);
  const int rc = ZQsolveMIP(model_, nullptr);
  std::vector<std::string> missing;
  for (int k = 0; k < 3; ++k)
    for (const char *ext : {"tvf", "par", "sol"}) {
      const std::string f = "lexmodel-obj" + std::to_string(k) + "." + ext;
      if (!fs::exists(f)) missing.push_back(f);
    }
  fs::current_path(old);
  fs::remove_all(dir);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(missing.empty()) << missing.front();
}

}  // namespace

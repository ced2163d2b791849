// Exponential, power and semidefinite models loaded through the public
// interface and solved by ZQoptimize with the barrier method, in both
// objective senses; cone models written as MPS with CSECTION lines and read
// back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dense_lp.h"
#include "common/env_model_fixture.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

class ConicRoute : public tarvo_test::EnvModelTest {
 protected:
  void fresh() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
  }
  // Dense rows (see common/dense_lp.h).
  void load(int sense, const std::vector<double> &c, const std::vector<std::vector<double>> &a,
            const char *types, const std::vector<double> &b, const std::vector<double> &lb,
            const std::vector<double> &ub) {
    ASSERT_EQ(tarvo_test::load_dense_lp(model_, sense, c, a, types, b, lb, ub), 0);
  }
  int solve() {
    int status = -1;
    EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
    return status;
  }
  double pobj() {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &v), 0);
    return v;
  }
  std::vector<double> x() {
    int n = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_NUM_VARS, &n), 0);
    std::vector<double> v(static_cast<size_t>(n));
    EXPECT_EQ(ZQgetPrimalSolution(model_, v.data()), 0);
    return v;
  }
};

// x0 >= x1 exp(x2 / x1): with x0 = 2, x1 = 1 the largest x2 is log 2; with
// x1 = 1 and x1 + x2 = 3 the smallest x0 is e^2. Both senses: a maximised
// objective and the same minimised with its sign turned.
TEST_F(ConicRoute, ExponentialConeInBothSenses) {
  for (int sense : {-1, 1}) {
    SCOPED_TRACE(sense);
    fresh();
    load(sense, {0, 0, -sense * 1.0}, {}, "", {}, {2, 1, -kInf}, {2, 1, kInf});
    const int beg[] = {0, 3}, cols[] = {0, 1, 2};
    ASSERT_EQ(ZQloadConeData(model_, 1, "E", nullptr, beg, cols), 0);
    EXPECT_EQ(solve(), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(pobj(), -sense * std::log(2.0), 1e-6);
    EXPECT_NEAR(x()[2], std::log(2.0), 1e-6);
  }
  fresh();
  load(1, {1, 0, 0}, {{0, 1, 1}}, "E", {3}, {-kInf, 1, -kInf}, {kInf, 1, kInf});
  const int beg[] = {0, 3}, cols[] = {0, 1, 2};
  ASSERT_EQ(ZQloadConeData(model_, 1, "E", nullptr, beg, cols), 0);
  EXPECT_EQ(solve(), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(pobj(), std::exp(2.0), 1e-5);
}

// Infeasible and unbounded cone models end in their statuses: x0 >= x1
// exp(x2 / x1) with x0 = 1, x1 = 1 and x2 >= 1 has no point; min -x1 over
// t >= |x1| with t free above has no bound.
TEST_F(ConicRoute, InfeasibleAndUnboundedConeModels) {
  load(1, {0, 0, 0}, {}, "", {}, {1, 1, 1}, {1, 1, kInf});
  const int beg[] = {0, 3}, cols[] = {0, 1, 2};
  ASSERT_EQ(ZQloadConeData(model_, 1, "E", nullptr, beg, cols), 0);
  EXPECT_EQ(solve(), ZQ_STATUS_INFEASIBLE);
  fresh();
  load(1, {0, -1}, {}, "", {}, {0, -kInf}, {kInf, kInf});
  const int b2[] = {0, 2}, c2[] = {0, 1};
  ASSERT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, b2, c2), 0);
  EXPECT_EQ(solve(), ZQ_STATUS_UNBOUNDED);
}

// x0^a x1^(1-a) >= |x2| with x0, x1 fixed: max x2 is the weighted mean.
TEST_F(ConicRoute, PowerConeTakesItsExponent) {
  const struct {
    double alpha, x0, x1;
  } cases[] = {{0.5, 2, 8}, {0.3, 1, 2}, {0.8, 3, 0.5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.alpha);
    fresh();
    load(-1, {0, 0, 1}, {}, "", {}, {c.x0, c.x1, -kInf}, {c.x0, c.x1, kInf});
    const int beg[] = {0, 3}, cols[] = {0, 1, 2};
    ASSERT_EQ(ZQloadConeData(model_, 1, "P", &c.alpha, beg, cols), 0);
    EXPECT_EQ(solve(), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(pobj(), std::pow(c.x0, c.alpha) * std::pow(c.x1, 1 - c.alpha), 1e-6);
  }
}

// X = [x0 x1; x1 x2] positive semidefinite with trace 1: min <C, X> for
// C = [2 1; 1 2] (objective 2 x0 + 2 x1 + 2 x2) is C's smallest eigenvalue 1,
// at X = v v' with v = (1, -1)/sqrt 2. Maximising the negated objective
// gives -1 at the same point.
TEST_F(ConicRoute, SemidefiniteBlockLoadedThroughTheApi) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    fresh();
    load(sense, {2.0 * sense, 2.0 * sense, 2.0 * sense}, {{1, 0, 1}}, "E", {1},
         {-kInf, -kInf, -kInf}, {kInf, kInf, kInf});
    const int dims[] = {2}, beg[] = {0, 3}, rows[] = {0, 1, 1}, cols[] = {0, 0, 1},
              vars[] = {0, 1, 2};
    ASSERT_EQ(ZQloadPOSDData(model_, 1, dims, beg, rows, cols, vars), 0);
    EXPECT_EQ(solve(), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(pobj(), sense * 1.0, 1e-6);
    const std::vector<double> v = x();
    EXPECT_NEAR(v[0], 0.5, 1e-5);
    EXPECT_NEAR(v[1], -0.5, 1e-5);
    EXPECT_NEAR(v[2], 0.5, 1e-5);
  }
}

// The cone models above written as MPS (cones in CSECTION lines, in both
// layouts) read back into the same cones and solve to the same optimum.
TEST_F(ConicRoute, ConeSectionsRoundTripThroughMpsFiles) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tarvo_csection_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char *what, *type;
    double alpha, optimum;
  };
  const Case cases[] = {{"quadratic", "Q", 0, std::sqrt(2.0)},
                        {"rotated", "R", 0, 2.0},
                        {"power", "P", 0.5, -4.0}};
  for (const Case &c : cases) {
    for (int layout : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + " layout " + std::to_string(layout));
      fresh();
      const int beg[] = {0, 3}, cols[] = {0, 1, 2};
      if (c.type[0] == 'Q')  // t >= ||(x, y)||, x + y = 2
        load(1, {1, 0, 0}, {{0, 1, 1}}, "E", {2}, {0, -kInf, -kInf}, {kInf, kInf, kInf});
      else if (c.type[0] == 'R')  // 2 t u >= x^2, u = 1, x = 2
        load(1, {1, 0, 0}, {{0, 1, 0}, {0, 0, 1}}, "EE", {1, 2}, {0, 0, -kInf},
             {kInf, kInf, kInf});
      else  // min -x2 with sqrt(x0 x1) >= |x2|, x0 = 2, x1 = 8
        load(1, {0, 0, -1}, {}, "", {}, {2, 8, -kInf}, {2, 8, kInf});
      ASSERT_EQ(ZQloadConeData(model_, 1, c.type, &c.alpha, beg, cols), 0);
      // A fresh name each time: the writer never replaces an existing file.
      const std::string path =
          (dir / (std::string(c.what) + std::to_string(layout) + ".mps")).string();
      ASSERT_EQ(ZQwriteMPSFile(model_, path.c_str(), layout), 0);
      fresh();
      // Cones are written in the free layout whichever layout was asked for.
      ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
      int ncones = 0;
      ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_NUM_CONES, &ncones), 0);
      EXPECT_EQ(ncones, 1);
      EXPECT_EQ(solve(), ZQ_STATUS_BASIC_OPTIMAL);
      EXPECT_NEAR(pobj(), c.optimum, 1e-6);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

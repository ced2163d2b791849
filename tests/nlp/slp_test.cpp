// Successive linear programming: linear models solve in one iteration (an
// LP, and a MILP through the MIP entry), a convex disc reaches its optimum
// with the status its declared property earns, a nonlinear objective with a
// nonlinear equality converges locally, and the iteration limit, the time
// limit and the null model are answered as documented.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/netlib_data.h"
#include "instruct/lists_fixture.h"
#include "nlp/nlp_fixture.h"
#include "nlp/slp.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;

class Slp : public tarvo_test::ListsTest {
 protected:
  std::string log;
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelLogfunc(model_, nlp_test::collect_line, &log);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
  }
  // Iteration lines logged: each starts with its number in six places.
  int iteration_lines() const {
    int k = 0;
    for (int i = 1; i <= 20; ++i) {
      char head[16];
      std::snprintf(head, sizeof head, "\n%6d  ", i);
      k += nlp_test::count_of(log, head);
    }
    return k;
  }
  std::vector<double> x(int n) {
    std::vector<double> v(static_cast<size_t>(n));
    ZQgetPrimalSolution(model_, v.data());
    return v;
  }
};

// min -x - y subject to x^2 + y^2 <= 2 on [0, 1]^2.
void disc(Lists &l) {
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1, 1};
  l.objective().c(0).x(0).op(EP_MINUS).x(1).op(EP_MINUS);
  l.constraint('L').x(0).op(EP_SQR).x(1).op(EP_SQR).op(EP_PLUS).c(2).op(EP_MINUS);
}

TEST(SlpBlocks, CopyOverCommonColumnsGrowsTheTarget) {
  auto f = [](int, const double *x) { return x[0]; };
  nlp_test::NlpFixture a(3, {'L', 'L'}, {1, 1}, {0, 0, 0}, {1, 1, 1}, ZQ_MIN, f);
  nlp_test::NlpFixture b(2, {'L'}, {1}, {0, 0}, {1, 1}, ZQ_MIN, f);
  ASSERT_EQ(0, ZQallocateSolution(a.model));
  ASSERT_EQ(0, ZQallocateSolution(b.model));
  ZQsol *from = a.model->sol, *to = b.model->sol;
  for (int j = 0; j < 3; ++j) from->x[j] = j + 1.0;
  from->slack[0] = 4, from->slack[1] = 5, from->y[0] = 6;
  from->pobj = 7, from->model_status = 1, from->sim_iter = 10;
  to->x[1] = -1, to->sim_iter = 5;
  ASSERT_EQ(0, load_sol2sol(from, to, 3, 5, 2, 1));
  EXPECT_GE(to->ncols_alloc, 5);
  EXPECT_EQ(1.0, to->x[0]);
  EXPECT_EQ(2.0, to->x[1]);
  EXPECT_EQ(3.0, to->x[2]);
  EXPECT_EQ(4.0, to->slack[0]);
  EXPECT_EQ(6.0, to->y[0]);
  EXPECT_EQ(7.0, to->pobj);
  EXPECT_EQ(1, to->model_status);
  accum_sol2sol(from, to);
  EXPECT_EQ(20.0, to->sim_iter);
}

TEST(SlpEntry, NullModelIsRefused) {
  int status = -1;
  EXPECT_EQ(ZQERR_ILLEGAL_NULL_POINTER, ZQoptimizeSLP(nullptr, &status));
}

TEST_F(Slp, DiscStatusFollowsTheDeclaredProperty) {
  // The disc as general nonlinear rows and as quadratic data.
  struct Case {
    int quadchk;
    bool declare;
    int status;
  };
  for (const Case c : {Case{0, true, 1}, Case{0, false, 8}, Case{1, false, 8}}) {
    SCOPED_TRACE(c.declare);
    SCOPED_TRACE(c.quadchk);
    TearDown();
    SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, c.quadchk);
    Lists l;
    disc(l);
    ASSERT_EQ(0, l.load(model_));
    if (c.declare) {
      ASSERT_EQ(0, ZQsetConstraintProperty(model_, 0, 3));
    }
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeSLP(model_, &status));
    EXPECT_EQ(c.status, status);
    double obj = 0;
    ZQgetObjective(model_, &obj);
    EXPECT_NEAR(-2.0, obj, 1e-7);
    const auto v = x(2);
    EXPECT_NEAR(1.0, v[0], 1e-7);
    EXPECT_NEAR(1.0, v[1], 1e-7);
  }
}

TEST_F(Slp, SolverEightOfTheOptimizeEntry) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  Lists l;
  disc(l);
  ASSERT_EQ(0, l.load(model_));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_SOLVER, 8);
  int status = 0;
  ASSERT_EQ(0, ZQoptimize(model_, ZQ_METHOD_NLP, &status));
  EXPECT_EQ(8, status);
  double obj = 0;
  ZQgetObjective(model_, &obj);
  EXPECT_NEAR(-2.0, obj, 1e-7);
}

TEST(SlpHostEvaluated, BlackBoxRowsStayNonlinear) {
  // The disc of the hosts' callback: no instruction lists, so its rows
  // are valued by the host's evaluator, not rebuilt from the zero
  // placeholders of the matrix.
  nlp_test::NlpFixture f(2, {'L'}, {2.0}, {0, 0}, {1, 1}, ZQ_MIN, [](int r, const double *x) {
    return r == -1 ? -x[0] - x[1] : x[0] * x[0] + x[1] * x[1];
  });
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeSLP(f.model, &status));
  EXPECT_EQ(8, status);
  const auto v = f.x();
  EXPECT_NEAR(1.0, v[0], 1e-5);
  EXPECT_NEAR(1.0, v[1], 1e-5);
}

TEST_F(Slp, NonlinearObjectiveWithNonlinearEqualityConvergesLocally) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  // min x^2 subject to y - x^2 = 0, x in [1, 3], y in [0, 10]: the
  // expansion at the midpoint leaves the row, the next one lands on (1, 1)
  // where the expansion and the true objective agree. An equality row
  // rules out a convex verdict, so the status is locally optimal.
  Lists l;
  l.nvars = 2, l.lb = {1, 0}, l.ub = {3, 10};
  l.objective().x(0).op(EP_SQR);
  l.constraint('E').x(1).x(0).op(EP_SQR).op(EP_MINUS);
  ASSERT_EQ(0, l.load(model_));
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeSLP(model_, &status));
  EXPECT_EQ(8, status);
  const auto v = x(2);
  EXPECT_NEAR(1.0, v[0], 1e-7);
  EXPECT_NEAR(1.0, v[1], 1e-7);
  double obj = 0;
  ZQgetObjective(model_, &obj);
  EXPECT_NEAR(1.0, obj, 1e-7);
}

TEST_F(Slp, ColumnCountLimitsTheIterations) {
  // min x^2 + y^2 + z^2 on [-1, 2]^3 without rows: every expansion at the
  // midpoint sends the LP to the lower bounds, where it disagrees with the
  // true objective, and the point never moves.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  Lists l;
  l.nvars = 3, l.lb = {-1, -1, -1}, l.ub = {2, 2, 2};
  l.objective().x(0).op(EP_SQR).x(1).op(EP_SQR).op(EP_PLUS).x(2).op(EP_SQR).op(EP_PLUS);
  ASSERT_EQ(0, l.load(model_));
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeSLP(model_, &status));
  EXPECT_EQ(3, iteration_lines());
  EXPECT_EQ(5, status);
}

TEST_F(Slp, UnboundedExpansionClaimsNoOptimum) {
  // min (x - 1)^2 over a free column starts at 0, where the expansion
  // -2x has no minimum: the solve ends without a point, not optimal.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  Lists l;
  l.nvars = 1, l.lb = {-1e30}, l.ub = {1e30};
  l.objective().x(0).c(1).op(EP_MINUS).op(EP_SQR);
  ASSERT_EQ(0, l.load(model_));
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeSLP(model_, &status));
  EXPECT_EQ(3, status);
}

TEST_F(Slp, SpentTimeLimitEndsAfterTheFirstIteration) {
  Lists l;
  disc(l);
  ASSERT_EQ(0, l.load(model_));
  ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 0.0);
  int status = 0;
  EXPECT_EQ(ZQERR_TIME_LIMIT, ZQoptimizeSLP(model_, &status));
  // The first iteration's point was accepted before the limit was read.
  const auto v = x(2);
  EXPECT_NEAR(1.0, v[0], 1e-7);
  EXPECT_NEAR(1.0, v[1], 1e-7);
}

// Linear models from the test collections: one iteration is the plain
// solve of the model.
class SlpShared : public tarvo_test::EnvModelTest {
 protected:
  std::string log;
  bool read(const std::string &path) {
    if (!std::ifstream(path).good()) return false;
    return ZQreadMPSFile(model_, path.c_str(), 0) == 0;
  }
};

TEST_F(SlpShared, AfiroInOneIteration) {
  if (!read(tarvo_test::netlib_path("afiro"))) GTEST_FAIL() << "netlib models not found";
  ZQsetModelLogfunc(model_, nlp_test::collect_line, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeSLP(model_, &status));
  double obj = 0;
  ZQgetObjective(model_, &obj);
  EXPECT_NEAR(-464.7531429, obj, 1e-6);
  EXPECT_EQ(1, nlp_test::count_of(log, "\n     1  "));
  EXPECT_EQ(0, nlp_test::count_of(log, "\n     2  "));
}

TEST_F(SlpShared, P0033ThroughTheMipEntry) {
  if (!read(tarvo_test::data_dir() + "/miplib3/p0033.mps.gz"))
    GTEST_FAIL() << "MIPLIB models not found";
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_SOLVER, 8);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  int status = 0;
  ASSERT_EQ(0, ZQsolveMIP(model_, &status));
  double obj = 0;
  ASSERT_EQ(0, ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj));
  EXPECT_NEAR(3089.0, obj, 1e-6);
}

}  // namespace

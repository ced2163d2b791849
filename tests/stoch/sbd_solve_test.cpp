// SBD decomposition of block-structured deterministic models: the
// newsvendor's node-wise equivalent given as a plain LP with its stages
// (master x, slaves y1 and y2), its solution in the model's own solution
// block, the thread parameter put back, and the refusals; then the
// stochastic route of a model under block decomposition.
#include <string>
#include <vector>

#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

// min x - 1.5 y1 - 1.5 y2;  x <= 10;  y1 <= x, y1 <= 1;  y2 <= x, y2 <= 3.
DenseLp n_equivalent() {
  DenseLp lp;
  lp.m = 5, lp.n = 3;
  lp.a = {1, 0, 0, -1, 1, 0, 0, 1, 0, -1, 0, 1, 0, 0, 1};
  lp.rhs = {10, 0, 1, 0, 3};
  lp.types = "LLLLL";
  lp.cost = {1, -1.5, -1.5};
  lp.lb = {0, 0, 0};
  lp.ub = {1e30, 1e30, 1e30};
  return lp;
}

class Sbd : public StochTest {};

TEST_F(Sbd, EquivalentOfTheNewsvendorWithGivenStages) {
  ASSERT_EQ(load(n_equivalent()), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SBD_NUM_THREADS, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4), 0);
  const int rows[] = {0, 1, 1, 2, 2}, cols[] = {0, 1, 2};
  int status = -1;
  ASSERT_EQ(ZQsolveSBD(model_, 3, rows, cols, &status), 0) << log_;
  EXPECT_TRUE(status == 1 || status == 2) << status;
  double obj = 0, x[3] = {0, 0, 0};
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, -3, 1e-7);
  ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
  EXPECT_NEAR(x[0], 3, 1e-7);
  EXPECT_NEAR(x[1], 1, 1e-7);
  EXPECT_NEAR(x[2], 3, 1e-7);
  int threads = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_SBD_NUM_THREADS, &threads), 0);
  EXPECT_EQ(threads, 1);
}

TEST_F(Sbd, Refusals) {
  const int rows[] = {0, 1, 1, 2, 2}, cols[] = {0, 1, 2};
  int status = -1;
  EXPECT_EQ(ZQsolveSBD(nullptr, 3, rows, cols, &status), ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(load(n_equivalent()), 0);
  EXPECT_EQ(ZQsolveSBD(model_, 3, rows, nullptr, &status), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(status, 12);
  // No structure and a decomposition type other than 6.
  EXPECT_EQ(ZQsolveSBD(model_, 0, nullptr, nullptr, &status), ZQERR_BAD_DECOMPOSITION_TYPE);
  // A structure with linking columns is not one of stage blocks.
  const int rb[] = {0, 1, 1, 2, 2}, cb[] = {0, 1, 2};
  ASSERT_EQ(ZQloadBlockStructure(model_, 3, rb, cb, 3), 0);
  EXPECT_EQ(ZQsolveSBD(model_, 0, nullptr, nullptr, &status), ZQERR_BAD_DECOMPOSITION_TYPE);
  // A structure of one block leaves no slave.
  const int r1[] = {0, 0, 0, 0, 0}, c1[] = {0, 0, 0};
  ASSERT_EQ(ZQloadBlockStructure(model_, 1, r1, c1, 6), 0);
  EXPECT_EQ(ZQsolveSBD(model_, 0, nullptr, nullptr, &status), ZQERR_SP_NUMBER_STAGES_TIME_STRUCTURE_INVALID);
}

TEST_F(Sbd, PureBinaryModelHasNoSlaves) {
  DenseLp lp = n_equivalent();
  lp.ub = {1, 1, 1};
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQloadVarType(model_, "BBB"), 0);
  int status = -1;
  EXPECT_EQ(ZQsolveSBD(model_, 0, nullptr, nullptr, &status), ZQERR_BAD_DECOMPOSITION_STRUCTURE);
  EXPECT_NE(log_.find("does not have any continuous variables in stage-1"), std::string::npos);
}

TEST_F(Sbd, CutLimitOfZero) {
  ASSERT_EQ(load(n_equivalent()), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_SBD_MAXCUTS, 0), 0);
  const int rows[] = {0, 1, 1, 2, 2}, cols[] = {0, 1, 2};
  int status = -1;
  EXPECT_EQ(ZQsolveSBD(model_, 3, rows, cols, &status), ZQERR_SP_CUT_LIMIT_REACHED);
}

// A slave that only a large enough x makes feasible: y1 >= 2 with y1 <= x
// takes a feasibility cut before the optimality cuts close the gap.
TEST_F(Sbd, FeasibilityCutsOfASlave) {
  DenseLp lp = n_equivalent();
  lp.types = "LLGLL";
  lp.rhs[2] = 2;
  lp.cost = {1, 0, -1.5};
  ASSERT_EQ(load(lp), 0);
  const int rows[] = {0, 1, 1, 2, 2}, cols[] = {0, 1, 2};
  int status = -1;
  ASSERT_EQ(ZQsolveSBD(model_, 3, rows, cols, &status), 0) << log_;
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  // x = 3 gives 3 - 4.5; x = 2 gives 2 - 3: the optimum is -1.5.
  EXPECT_NEAR(obj, -1.5, 1e-7);
}

TEST_F(Sbd, CutModelAfterTheSolve) {
  int rc = -1;
  EXPECT_EQ(ZQgetSBDModel(nullptr, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(load(n_equivalent()), 0);
  EXPECT_EQ(ZQgetSBDModel(model_, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  const int rows[] = {0, 1, 1, 2, 2}, cols[] = {0, 1, 2};
  ASSERT_EQ(ZQloadStageData(model_, 3, rows, cols), 0);
  EXPECT_EQ(ZQgetSBDModel(model_, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);  // no SBD solve yet
  int status = -1;
  ASSERT_EQ(ZQsolveSBD(model_, 3, rows, cols, &status), 0) << log_;
  ZQmodel *cut = ZQgetSBDModel(model_, &rc);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(rc, 0);
  int n = 0, m = 0;
  ZQgetInfo(cut, ZQ_IINFO_NUM_VARS, &n), ZQgetInfo(cut, ZQ_IINFO_NUM_CONS, &m);
  EXPECT_EQ(n, 5);
  ASSERT_GE(m, 7);
  for (int j = 1; j <= 2; ++j) {
    char type = 0;
    double rhs = -1, coef[5] = {0};
    int nnz = 0, idx[5] = {0};
    ASSERT_EQ(ZQgetLPConstraintDatai(cut, m - 3 + j, &type, &rhs, &nnz, idx, coef), 0);
    EXPECT_EQ(type, 'L');
    EXPECT_EQ(rhs, 0);
    ASSERT_EQ(nnz, 2);
    EXPECT_EQ(idx[0], j);
    EXPECT_DOUBLE_EQ(coef[0], -1.5);
    EXPECT_EQ(idx[1], 2 + j);
    EXPECT_DOUBLE_EQ(coef[1], -1);
  }
  double cost[5], lb[5], ub[5];
  ASSERT_EQ(ZQgetLPData(cut, nullptr, nullptr, cost, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, lb, ub), 0);
  for (int j = 3; j < 5; ++j) {
    EXPECT_EQ(cost[j], 1);
    EXPECT_LE(lb[j], -1e30);
    EXPECT_GE(ub[j], 1e30);
  }
  // Solved on its own, the cut model gives the same optimum.
  ASSERT_EQ(ZQoptimize(cut, 0, &status), 0);
  double obj = 0;
  ZQgetInfo(cut, ZQ_DINFO_POBJ, &obj);
  EXPECT_NEAR(obj, -3, 1e-7);
  ZQdeleteModel(&cut);
}

// Maximising the negated costs: optimum 3, and the cut model is in the
// master's minimise form (x costs 1, the cost rows carry -1.5), with
// optimum -3.
TEST_F(Sbd, CutModelOfAMaximisation) {
  DenseLp lp = n_equivalent();
  lp.cost = {-1, 1.5, 1.5};
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_OBJSENSE, ZQ_MAX), 0);
  const int rows[] = {0, 1, 1, 2, 2}, cols[] = {0, 1, 2};
  int status = -1, rc = -1;
  ASSERT_EQ(ZQsolveSBD(model_, 3, rows, cols, &status), 0) << log_;
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, 3, 1e-7);
  ZQmodel *cut = ZQgetSBDModel(model_, &rc);
  ASSERT_NE(cut, nullptr) << rc;
  int sense = 0, m = 0;
  ASSERT_EQ(ZQgetModelIntParameter(cut, ZQ_IPARAM_OBJSENSE, &sense), 0);
  EXPECT_EQ(sense, ZQ_MIN);
  ZQgetInfo(cut, ZQ_IINFO_NUM_CONS, &m);
  double cost[5];
  ASSERT_EQ(ZQgetLPData(cut, nullptr, nullptr, cost, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr),
            0);
  EXPECT_EQ(cost[0], 1);
  char type = 0;
  double rhs = -1, coef[5] = {0};
  int nnz = 0, idx[5] = {0};
  ASSERT_EQ(ZQgetLPConstraintDatai(cut, m - 1, &type, &rhs, &nnz, idx, coef), 0);
  ASSERT_EQ(nnz, 2);
  EXPECT_DOUBLE_EQ(coef[0], -1.5);
  ASSERT_EQ(ZQoptimize(cut, 0, &status), 0);
  ZQgetInfo(cut, ZQ_DINFO_POBJ, &obj);
  EXPECT_NEAR(obj, -3, 1e-7);
  ZQdeleteModel(&cut);
}

// Masters that are unbounded alone (x without upper bound, no recourse
// estimate yet). Rows: x >= 2 (stage 0, or a bound of x when `bound`),
// y1 >= x (stage 1), and a stage-2 row. With the stochastic infinity at its
// default the master's infinite bounds are truncated at 1e9; at 1e30 the
// master is followed along its ray: the slaves' cones either cut the ray
// off (optimality cuts, or a feasibility cut when y1 <= 5 stops it) or the
// whole model falls along it: unbounded when the model has a point, and
// infeasible when a slave takes no master point.
TEST_F(Sbd, UnboundedMaster) {
  struct Case {
    const char *what;
    bool bound;
    double infbnd;
    std::vector<double> cost;  // x, y1, y2
    double y1ub;               // upper bound of y1
    int status;
    double obj;
  };
  const Case cases[] = {
      {"truncated, x >= 2 a row", false, 1e9, {-1, 1, 1}, 1e30, 2, 2},
      {"truncated, a master without rows", true, 1e9, {-1, 1, 1}, 1e30, 2, 2},
      {"along the ray, optimality cuts", false, 1e30, {-1, 1, 1}, 1e30, 2, 2},
      {"along the ray, a master without rows", true, 1e30, {-1, 1, 1}, 1e30, 2, 2},
      {"along the ray, a feasibility cut", false, 1e30, {-1, 0, 0}, 5, 2, -5},
      {"unbounded", false, 1e30, {-3, 1, 1}, 1e30, 4, 0},
      {"infeasible whatever the ray", false, 1e30, {-1, 0, 0}, 1e30, 3, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    log_.clear();
    SetUp();
    DenseLp lp;
    lp.n = 3;
    lp.cost = c.cost;
    lp.ub = {1e30, c.y1ub, 1e30};
    std::vector<int> rows;
    if (c.status == 3) {
      // y1 >= 2 and y1 <= 1 whatever x is.
      lp.m = 3, lp.a = {1, 0, 0, 0, 1, 0, -1, 0, 1}, lp.rhs = {2, 2, 0}, lp.types = "GGG", lp.lb = {0, 0, 0};
      lp.ub[1] = 1;
      rows = {0, 1, 2};
    } else if (!c.bound) {
      lp.m = 3, lp.a = {1, 0, 0, -1, 1, 0, -1, 0, 1}, lp.rhs = {2, 0, 0}, lp.types = "GGG", lp.lb = {0, 0, 0};
      rows = {0, 1, 2};
    } else {
      lp.m = 2, lp.a = {-1, 1, 0, -1, 0, 1}, lp.rhs = {0, 0}, lp.types = "GG", lp.lb = {2, 0, 0};
      rows = {1, 2};
    }
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_INFBND, c.infbnd), 0);
    const int cols[] = {0, 1, 2};
    int status = -1;
    ASSERT_EQ(ZQsolveSBD(model_, 3, rows.data(), cols, &status), 0) << log_;
    if (c.status == 3 || c.status == 4) {
      EXPECT_EQ(status, c.status);
      continue;
    }
    EXPECT_TRUE(status == 1 || status == 2) << status;
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, c.obj, 1e-6);
  }
}

// The same model with its rows and columns out of stage order (columns
// y2, x, y1): the solution and the cut model are in the model's own order,
// the recourse columns and the added rows behind.
TEST_F(Sbd, CutModelOfACoreOutOfStageOrder) {
  DenseLp lp;
  lp.m = 5, lp.n = 3;
  lp.a = {0, -1, 1, 1, -1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
  lp.rhs = {0, 0, 10, 1, 3};
  lp.types = "LLLLL";
  lp.cost = {-1.5, 1, -1.5};
  lp.lb = {0, 0, 0};
  lp.ub = {1e30, 1e30, 1e30};
  ASSERT_EQ(load(lp), 0);
  const int rows[] = {1, 2, 0, 1, 2}, cols[] = {2, 0, 1};
  int status = -1, rc = -1;
  ASSERT_EQ(ZQsolveSBD(model_, 3, rows, cols, &status), 0) << log_;
  double x[3] = {0, 0, 0};
  ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
  EXPECT_NEAR(x[0], 3, 1e-7);
  EXPECT_NEAR(x[1], 3, 1e-7);
  EXPECT_NEAR(x[2], 1, 1e-7);
  ZQmodel *cut = ZQgetSBDModel(model_, &rc);
  ASSERT_NE(cut, nullptr) << rc;
  int n = 0, m = 0;
  ZQgetInfo(cut, ZQ_IINFO_NUM_VARS, &n), ZQgetInfo(cut, ZQ_IINFO_NUM_CONS, &m);
  ASSERT_EQ(n, 5);
  ASSERT_GE(m, 7);
  // The model's rows come first, as the host loaded them.
  for (int i = 0; i < 5; ++i) {
    char type = 0;
    double rhs = -1, coef[5] = {0};
    int nnz = 0, idx[5] = {0};
    ASSERT_EQ(ZQgetLPConstraintDatai(cut, i, &type, &rhs, &nnz, idx, coef), 0);
    EXPECT_EQ(rhs, lp.rhs[static_cast<size_t>(i)]) << i;
    std::vector<double> dense(3, 0.0);
    for (int k = 0; k < nnz; ++k) {
      ASSERT_LT(idx[k], 3) << i;
      dense[static_cast<size_t>(idx[k])] = coef[k];
    }
    for (int j = 0; j < 3; ++j) EXPECT_EQ(dense[static_cast<size_t>(j)], lp.a[static_cast<size_t>(3 * i + j)]) << i << " " << j;
  }
  // Cost rows: stage 1 is y1 (column 2), stage 2 is y2 (column 0).
  const int stageCol[2] = {2, 0};
  for (int j = 1; j <= 2; ++j) {
    char type = 0;
    double rhs = -1, coef[5] = {0};
    int nnz = 0, idx[5] = {0};
    ASSERT_EQ(ZQgetLPConstraintDatai(cut, m - 3 + j, &type, &rhs, &nnz, idx, coef), 0);
    ASSERT_EQ(nnz, 2);
    EXPECT_EQ(idx[0], stageCol[j - 1]);
    EXPECT_DOUBLE_EQ(coef[0], -1.5);
    EXPECT_EQ(idx[1], 2 + j);
  }
  double cost[5];
  ASSERT_EQ(ZQgetLPData(cut, nullptr, nullptr, cost, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr),
            0);
  EXPECT_EQ(std::vector<double>(cost, cost + 5), std::vector<double>({0, 1, 0, 1, 1}));
  ASSERT_EQ(ZQoptimize(cut, 0, &status), 0);
  double obj = 0;
  ZQgetInfo(cut, ZQ_DINFO_POBJ, &obj);
  EXPECT_NEAR(obj, -3, 1e-7);
  ZQdeleteModel(&cut);
}

// y1 >= 2 and y1 <= 1 whatever x is: the feasibility cut has no
// coefficient and a positive right-hand side, so the model is infeasible.
TEST_F(Sbd, ASlaveNoMasterPointRepairsIsInfeasible) {
  DenseLp lp = n_equivalent();
  lp.a[3] = 0;  // y1 no longer depends on x
  lp.types = "LGLLL";
  lp.rhs[1] = 2;
  ASSERT_EQ(load(lp), 0);
  const int rows[] = {0, 1, 1, 2, 2}, cols[] = {0, 1, 2};
  int status = -1;
  ASSERT_EQ(ZQsolveSBD(model_, 3, rows, cols, &status), 0) << log_;
  EXPECT_EQ(status, 3);
}

// The objective cut: a known lower bound on the master's objective, added
// once every recourse estimate has a cut, is a row x + theta1 + theta2 >=
// -3.5 of the master (seen in the cut model) and changes nothing of the
// optimum; on one and three SBD threads.
TEST_F(Sbd, ObjectiveCut) {
  for (int threads : {1, 3}) {
    TearDown();
    log_.clear();
    SetUp();
    ASSERT_EQ(load(n_equivalent()), 0);
    ASSERT_EQ(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_SBD_OBJCUTVAL, -3.5), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SBD_NUM_THREADS, threads), 0);
    const int rows[] = {0, 1, 1, 2, 2}, cols[] = {0, 1, 2};
    int status = -1;
    ASSERT_EQ(ZQsolveSBD(model_, 3, rows, cols, &status), 0) << log_;
    EXPECT_NE(log_.find("Objective cut is set up for the root (rhs: -3.5)"), std::string::npos) << log_;
    EXPECT_NE(log_.find("Added objective-cut to the master (rhs: -3.5)"), std::string::npos) << log_;
    EXPECT_TRUE(status == 1 || status == 2) << status;
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, -3, 1e-7) << threads;
    // Several threads report their busy time.
    EXPECT_EQ(log_.find("SBD workload:") != std::string::npos, threads > 1);
    int rc = 0, m = 0;
    ZQmodel *cut = ZQgetSBDModel(model_, &rc);
    ASSERT_NE(cut, nullptr) << rc;
    ZQgetInfo(cut, ZQ_IINFO_NUM_CONS, &m);
    int found = 0;
    for (int i = 0; i < m; ++i) {
      char type = 0;
      double rhs = 0, coef[5] = {0};
      int nnz = 0, idx[5] = {0};
      ASSERT_EQ(ZQgetLPConstraintDatai(cut, i, &type, &rhs, &nnz, idx, coef), 0);
      if (type == 'G' && rhs == -3.5 && nnz == 3 && idx[0] == 0 && idx[1] == 3 && idx[2] == 4) ++found;
    }
    EXPECT_EQ(found, 1);
    ZQdeleteModel(&cut);
  }
}

// The mixed-integer path takes the relaxation's optimum (-4 at x = 3.5) as
// the objective cut and puts the host's stochastic settings back.
TEST_F(Sbd, MixedIntegerPathCutsAtTheRelaxationAndRestoresSettings) {
  DenseLp lp = n_equivalent();
  lp.rhs = {10, 0, 1.5, 0, 3.5};
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQloadVarType(model_, "ICC"), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_SBD_OBJCUTFLAG, 0), 0);
  ASSERT_EQ(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_INFBND, 5e8), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveSBD(model_, 0, nullptr, nullptr, &status), 0) << log_;
  EXPECT_EQ(status, 1);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, -3.75, 1e-7);
  EXPECT_NE(log_.find("Added objective-cut to the master (rhs: -4)"), std::string::npos) << log_;
  // The host reads the point as its MIP solution: x = 3, y1 = 1.5, y2 = 3;
  // the master's row has dual 0.
  double x[3] = {0, 0, 0}, slack[5] = {0}, dual[5] = {1, 1, 1, 1, 1}, mipObj = 0;
  ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x), 0);
  EXPECT_NEAR(x[0], 3, 1e-7);
  EXPECT_NEAR(x[1], 1.5, 1e-7);
  EXPECT_NEAR(x[2], 3, 1e-7);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &mipObj), 0);
  EXPECT_NEAR(mipObj, -3.75, 1e-7);
  int mipStatus = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &mipStatus), 0);
  EXPECT_EQ(mipStatus, 1);
  ASSERT_EQ(ZQgetMIPSlacks(model_, slack), 0);
  const double slacks[5] = {7, 1.5, 0, 0, 0.5};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(slack[i], slacks[i], 1e-7) << i;
  ASSERT_EQ(ZQgetMIPDualSolution(model_, dual), 0);
  EXPECT_EQ(dual[0], 0);
  int flag = -1;
  double v = 0, inf = 0;
  ASSERT_EQ(ZQgetModelStocIntParameter(model_, ZQ_IPARAM_STOC_SBD_OBJCUTFLAG, &flag), 0);
  ASSERT_EQ(ZQgetModelStocDouParameter(model_, ZQ_DPARAM_STOC_SBD_OBJCUTVAL, &v), 0);
  ASSERT_EQ(ZQgetModelStocDouParameter(model_, ZQ_DPARAM_STOC_INFBND, &inf), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(v, -1e30);
  EXPECT_EQ(inf, 5e8);
}

}  // namespace
}  // namespace stoch_test

namespace stoch_test {
namespace {

// The farmer's node-wise equivalent under the decomposition option: the
// root is the master, each yield scenario a slave; also on four SBD
// threads.
TEST_F(Sbd, FarmerThroughTheDecompositionOption) {
  for (int threads : {1, 4}) {
    TearDown();
    log_.clear();
    SetUp();
    const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/stoch/";
    ASSERT_EQ(ZQreadSMPSFile(model_, (dir + "farmer.cor").c_str(), (dir + "farmer.time").c_str(),
                             (dir + "farmer.sto").c_str(), 0),
              0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEQOPT, 10), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_ELIM_FXVAR, 0), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SBD_NUM_THREADS, threads), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveSP(model_, &status), 0) << log_;
    EXPECT_TRUE(status == 1 || status == 2) << status;
    double ev = 0;
    ASSERT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_EVOBJ, -1, &ev), 0);
    EXPECT_NEAR(ev, -108390, 1e-3) << threads;
    double x[9] = {0};
    ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 2, x, nullptr), 0);
    EXPECT_NEAR(x[0], 170, 1e-5);
    EXPECT_NEAR(x[2], 250, 1e-5);
    // A second solve reuses the equivalent and its stage data.
    ASSERT_EQ(ZQsolveSP(model_, &status), 0) << log_;
    ASSERT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_EVOBJ, -1, &ev), 0);
    EXPECT_NEAR(ev, -108390, 1e-3) << threads;
  }
}

}  // namespace
}  // namespace stoch_test

namespace stoch_test {
namespace {

// Node programs that stop at the iteration limit (0 simplex iterations
// allowed by the environment) go through the retry ladder, whose barrier
// attempts are not bound by it: the optimum is the one without a limit,
// and the host's settings are as they were.
TEST_F(Sbd, IterationLimitOfTheNodeProgramsIsRescuedByTheLadder) {
  ASSERT_EQ(load(n_equivalent()), 0);
  ASSERT_EQ(ZQsetEnvIntParameter(env_, ZQ_IPARAM_LP_ITRLMT, 0), 0);
  const int rows[] = {0, 1, 1, 2, 2}, cols[] = {0, 1, 2};
  int status = -1;
  ASSERT_EQ(ZQsolveSBD(model_, 3, rows, cols, &status), 0) << log_;
  EXPECT_TRUE(status == 1 || status == 2) << status;
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, -3, 1e-7);
  int limit = -1;
  ASSERT_EQ(ZQgetEnvIntParameter(env_, ZQ_IPARAM_LP_ITRLMT, &limit), 0);
  EXPECT_EQ(limit, 0);
}

}  // namespace
}  // namespace stoch_test

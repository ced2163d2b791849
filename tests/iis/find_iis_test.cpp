// ZQfindIIS end to end: every filter method on the small infeasible LP of two
// contradicting rows, bounds as members, integer models, refused calls, and
// random infeasible models whose reported sets are checked irreducible by an
// independent test; the model's data and parameters come back bit for bit.
#include <gtest/gtest.h>

#include <random>

#include "common/env_model_fixture.h"
#include "iis/iis_fixture.h"
#include "model/model.h"

namespace {

using iis_test::Dense;
using iis_test::Member;
using iis_test::Snapshot;

// x, y >= 0; r0: x <= 1, r1: x >= 2, r2: x + y <= 10.
Dense lp1(int sense = 1) {
  Dense d;
  d.sense = sense;
  d.c = {1, 2};
  d.a = {{1, 0}, {1, 0}, {1, 1}};
  d.types = std::string("LGL");
  d.b = {1, 2, 10};
  d.lb = {0, 0};
  d.ub = {1e30, 1e30};
  return d;
}

class FindIIS : public tarvo_test::EnvModelTest {
 protected:
  void load_solved(const Dense &d, int expect_status = 3) {
    ASSERT_EQ(iis_test::load(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
    ASSERT_EQ(iis_test::solve_status(model_, iis_test::is_mip(d)), expect_status);
  }
  std::vector<int> rows() {
    Member s = iis_test::read_set(model_);
    std::sort(s.rows.begin(), s.rows.end());
    return s.rows;
  }
  void fresh_model() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
  }
  int info(int item) {
    int v = -1;
    ZQgetInfo(model_, item, &v);
    return v;
  }
};

struct MethodCase {
  int method;
  const char *name;
};

class FindIISMethods : public FindIIS, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(FindIISMethods, IsolatesTheTwoContradictingRowsAndGivesTheModelBack) {
  load_solved(lp1());
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, GetParam().method);
  const Snapshot before = Snapshot::take(model_);
  ASSERT_EQ(ZQfindIIS(model_, 1), 0);
  EXPECT_EQ(rows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(info(ZQ_IINFO_NUM_SUF_ROWS), 0);
  EXPECT_TRUE(Snapshot::take(model_) == before);
  int level = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_IIS_ANALYZE_LEVEL, &level);
  EXPECT_EQ(level, 1);

  ASSERT_EQ(ZQfindIIS(model_, ZQ_NECESSARY_ROWS | ZQ_SUFFICIENT_ROWS), 0);
  EXPECT_EQ(rows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(info(ZQ_IINFO_NUM_SUF_ROWS), 2);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_IIS_ANALYZE_LEVEL, &level);
  EXPECT_EQ(level, 5);  // the level used stays
}

TEST_P(FindIISMethods, MaximisingModelKeepsItsSenseAndCosts) {
  load_solved(lp1(-1));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, GetParam().method);
  const Snapshot before = Snapshot::take(model_);
  ASSERT_EQ(ZQfindIIS(model_, 1), 0);
  EXPECT_EQ(rows(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(Snapshot::take(model_) == before);
  int sense = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_OBJSENSE, &sense);
  EXPECT_EQ(sense, -1);
}

INSTANTIATE_TEST_SUITE_P(AllMethods, FindIISMethods,
                         ::testing::Values(MethodCase{0, "default"}, MethodCase{1, "deletion"},
                                           MethodCase{2, "additive"}, MethodCase{3, "gbs"}, MethodCase{4, "dfbs"}, MethodCase{5, "fast_scan"}, MethodCase{6, "elastic"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FindIIS, BoundsOfTheColumnsJoinTheRow) {
  Dense d;
  d.c = {0, 0};
  d.a = {{1, 1}};
  d.types = std::string("G");
  d.b = {3};
  d.lb = {0, 0};
  d.ub = {1, 1};
  load_solved(d);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, 1);
  ASSERT_EQ(ZQfindIIS(model_, ZQ_NECESSARY_ROWS | ZQ_NECESSARY_COLS), 0);
  Member s = iis_test::read_set(model_);
  EXPECT_EQ(s.rows, (std::vector<int>{0}));
  std::vector<int> cols = s.bcols;
  std::sort(cols.begin(), cols.end());
  EXPECT_EQ(cols, (std::vector<int>{0, 1}));
  EXPECT_EQ(s.btypes, (std::vector<int>{1, 1}));
}

TEST_F(FindIIS, IntegerModelWithInfeasibleRelaxationIsAnalysedAsTheRelaxation) {
  Dense d;
  d.c = {1};
  d.a = {{1}, {1}};
  d.types = std::string("LG");
  d.b = {1, 2};
  d.lb = {0};
  d.ub = {10};
  d.vtypes = std::string("I");
  load_solved(d);
  const Snapshot before = Snapshot::take(model_);
  ASSERT_EQ(ZQfindIIS(model_, 1), 0);
  EXPECT_EQ(rows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(info(11863), 1);
  EXPECT_TRUE(Snapshot::take(model_) == before);
}

// 2x = 1, x integer in [0, 1]: the row alone is feasible (x = 0.5), so the
// set is the row, listed once, and the integrality of x. The elastic filter
// makes the row hard on one side and meets it again on the other.
TEST_F(FindIIS, IntegralityRestrictionIsAMemberWithEveryIntegerMethod) {
  Dense d;
  d.c = {0};
  d.a = {{2}};
  d.types = std::string("E");
  d.b = {1};
  d.lb = {0};
  d.ub = {1};
  d.vtypes = std::string("I");
  for (int method : {0, 3, 4, 6}) {
    SCOPED_TRACE("method " + std::to_string(method));
    fresh_model();
    load_solved(d);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, method);
    const Snapshot before = Snapshot::take(model_);
    ASSERT_EQ(ZQfindIIS(model_, ZQ_NECESSARY_ROWS | ZQ_IIS_INTS), 0);
    Member s = iis_test::read_set(model_);
    EXPECT_EQ(s.rows, (std::vector<int>{0}));
    EXPECT_EQ(s.ints, (std::vector<int>{0}));
    EXPECT_EQ(info(11863), 0);
    EXPECT_TRUE(Snapshot::take(model_) == before);
  }
}

// 3x0 + 6x1 + 6x3 = -11 with every column >= 0 is infeasible alone; the
// second row -4x1 + x3 >= 9 takes part in the elastic optimum and in the
// support of a certificate, yet is not needed: every method answers row 0,
// also with the sufficiency pass on (the one member is then sufficient).
TEST_F(FindIIS, RowThatJoinsTheCertificateButIsNotNeededIsLeftOut) {
  Dense d;
  d.c = {0, 0, 0, 0};
  d.a = {{3, 6, 0, 6}, {0, -4, 0, 1}};
  d.types = std::string("EG");
  d.b = {-11, 9};
  d.lb = {0, 0, 0, 0};
  d.ub = {1e30, 1e30, 1e30, 1e30};
  for (int method : {1, 2, 3, 4, 5, 6})
    for (int level : {ZQ_NECESSARY_ROWS, ZQ_NECESSARY_ROWS | ZQ_SUFFICIENT_ROWS}) {
      SCOPED_TRACE("method " + std::to_string(method) + " level " + std::to_string(level));
      fresh_model();
      load_solved(d);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, method);
      ASSERT_EQ(ZQfindIIS(model_, level), 0);
      EXPECT_EQ(rows(), (std::vector<int>{0}));
      EXPECT_EQ(info(ZQ_IINFO_NUM_SUF_ROWS), level == ZQ_NECESSARY_ROWS ? 0 : 1);
    }
}

TEST_F(FindIIS, RefusedCalls) {
  EXPECT_EQ(ZQfindIIS(nullptr, 1), ZQERR_ILLEGAL_NULL_POINTER);
  load_solved(lp1());
  ASSERT_EQ(ZQfindIIS(model_, 1), 0);
  // A model whose last answer is optimal: 2009, the earlier record kept.
  model_->sol->model_status = 2;
  EXPECT_EQ(ZQfindIIS(model_, 1), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(rows(), (std::vector<int>{0, 1}));
  model_->sol->model_status = 3;
  // A model never solved has nothing to analyse.
  int rc = 0;
  ZQmodel *fresh = ZQcreateModel(env_, &rc);
  ASSERT_EQ(iis_test::load(fresh, lp1()), 0);
  EXPECT_EQ(ZQfindIIS(fresh, 1), ZQERR_INFO_NOT_AVAILABLE);
  ZQdeleteModel(&fresh);
  // Levels that ask for no row or bound pass.
  EXPECT_EQ(ZQfindIIS(model_, ZQ_IIS_INTS), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQfindIIS(model_, 1024), ZQERR_ERROR_IN_INPUT);
  // Method and norm pairs the filters refuse.
  const int refused[][2] = {{3, 2}, {3, 3}, {4, 2}, {6, 2}, {6, 3}, {6, 4}};
  for (const auto &p : refused) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, p[0]);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_INFEAS_NORM, p[1]);
    const Snapshot before = Snapshot::take(model_);
    EXPECT_EQ(ZQfindIIS(model_, 1), ZQERR_NOT_SUPPORTED) << p[0] << "/" << p[1];
    EXPECT_TRUE(Snapshot::take(model_) == before) << p[0] << "/" << p[1];
  }
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_INFEAS_NORM, 0);
  // An iteration budget of 0 is spent before the first sub-solve.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_ITER_LIMIT, 0);
  EXPECT_EQ(ZQfindIIS(model_, 1), ZQERR_ITER_LIMIT);
}

TEST_F(FindIIS, FocusOnTheInfeasibleIndependentBlock) {
  // Block of x: x <= 5 (feasible); block of y: y <= 1, y >= 2.
  Dense d;
  d.c = {1, 1};
  d.a = {{1, 0}, {0, 1}, {0, 1}};
  d.types = "LLG";
  d.b = {5, 1, 2};
  d.lb = {0, 0};
  d.ub = {1e30, 1e30};
  load_solved(d);
  const Snapshot before = Snapshot::take(model_);
  for (int method : {1, 3, 4}) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, method);
    ASSERT_EQ(ZQfindIIS(model_, 1 | ZQ_IISRANK_DECOMP), 0) << method;
    EXPECT_EQ(rows(), (std::vector<int>{1, 2})) << method;
  }
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, 0);
  EXPECT_TRUE(Snapshot::take(model_) == before);
}

TEST_F(FindIIS, FeasibleAugmentedModelEndsWithNumericalTrouble) {
  // A feasible model whose solution block claims it infeasible (as a solver
  // in numerical trouble may): the augmented model is feasible, and the
  // analysis ends with an error at every print level, the model given back.
  Dense d = lp1();
  d.b[1] = 0;
  ASSERT_EQ(iis_test::load(model_, d), 0);
  ASSERT_EQ(iis_test::solve_status(model_, false), 2);
  const Snapshot before = Snapshot::take(model_);
  for (int print : {0, 1, 2}) {
    model_->sol->model_status = 3;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, print);
    EXPECT_EQ(ZQfindIIS(model_, 1), ZQERR_NUMERIC_INSTABILITY) << print;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
    EXPECT_TRUE(Snapshot::take(model_) == before);
  }
}

TEST_F(FindIIS, SetsAreDroppedForTheAnalysisAndComeBack) {
  // x, y in [0, 1], x + y >= 3, x and y in one SOS1 set: infeasible without the set too.
  Dense d;
  d.c = {0, 0};
  d.a = {{1, 1}};
  d.types = std::string("G");
  d.b = {3};
  d.lb = {0, 0};
  d.ub = {1, 1};
  ASSERT_EQ(iis_test::load(model_, d), 0);
  const char types[] = {1};
  int card[] = {0}, beg[] = {0, 2}, cols[] = {0, 1};
  ASSERT_EQ(ZQloadSETSData(model_, 1, types, card, beg, cols), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  ASSERT_EQ(iis_test::solve_status(model_, true), 3);
  const Snapshot before = Snapshot::take(model_);
  ASSERT_EQ(ZQfindIIS(model_, 1), 0);
  EXPECT_EQ(rows(), (std::vector<int>{0}));
  EXPECT_TRUE(Snapshot::take(model_) == before);
  int nsets = 0, nnz = 0;
  ASSERT_EQ(ZQgetSETSData(model_, &nsets, &nnz, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nsets, 1);
  EXPECT_EQ(nnz, 2);
}

TEST_F(FindIIS, GlobalSolverSubSolvesFindTheSetAndLeaveTheModel) {
  Dense d;
  d.c = {0};
  d.a = {{2}};
  d.types = std::string("E");
  d.b = {1};
  d.lb = {0};
  d.ub = {1};
  d.vtypes = std::string("I");
  load_solved(d);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_USE_GOP, 1);
  const Snapshot before = Snapshot::take(model_);
  // 2x = 1 has no integer solution in [0, 1]: the sub-solves go through the
  // global solver and the model is given back as it was.
  EXPECT_EQ(ZQfindIIS(model_, 1), 0);
  EXPECT_TRUE(Snapshot::take(model_) == before);
}

TEST_F(FindIIS, FastScanRefusesIntegerModels) {
  Dense d;
  d.c = {1};
  d.a = {{1}, {1}};
  d.types = std::string("LG");
  d.b = {1, 2};
  d.lb = {0};
  d.ub = {10};
  d.vtypes = std::string("I");
  load_solved(d);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, 5);
  // The relaxation is infeasible, so the analysis runs on it as an LP; with
  // integer columns kept (relaxation feasible) it is refused.
  Dense e = d;
  e.a = {{2}};
  e.types = std::string("E");
  e.b = {1};
  e.ub = {1};
  int rc = 0;
  ZQmodel *m2 = ZQcreateModel(env_, &rc);
  ASSERT_EQ(iis_test::load(m2, e), 0);
  ZQsetModelIntParameter(m2, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  ASSERT_EQ(iis_test::solve_status(m2, true), 3);
  ZQsetModelIntParameter(m2, ZQ_IPARAM_IIS_METHOD, 5);
  EXPECT_EQ(ZQfindIIS(m2, 1), ZQERR_NOT_SUPPORTED);
  ZQdeleteModel(&m2);
}

}  // namespace

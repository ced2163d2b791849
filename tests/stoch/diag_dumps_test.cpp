// Diagnostic dumps: a stage block with its nonzeros and diagonal data, a
// block outside the layout answered with an error instead of ending the
// process, the event tree by parent and child, the children walk that stops
// at the first leaf, scenario blocks with the default title, change vectors
// and the explicit time file.
#include <gtest/gtest.h>

#include <string>

#include "stoch/diag_dumps.h"
#include "stoch/event_tree.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

class DiagDumps : public StochTest {
 protected:
  void SetUp() override {
    StochTest::SetUp();
    ASSERT_EQ(load(two_stage_lp()), 0);
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0) << log_;
    const double p[] = {0.5, 0.5}, v[] = {3, 4};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 2, p, v, 0), 0);
  }
  template <typename F>
  std::string captured(F f, int *rc) {
    ::testing::internal::CaptureStdout();
    *rc = f();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(DiagDumps, StageBlocksAndTheirRefusals) {
  int rc = -1;
  const SPCore &c = model_->spdata->core;
  std::string out = captured([&] { return ZOV_dumpBlockMatrices(&c, 1, 0); }, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("\n<Dumping BLOCK [1,0]>\n"), std::string::npos) << out;
  // r1: 2 x0 is the nonzero of block (1, 0): core row 1, column 0.
  EXPECT_NE(out.find("(i,j,v)=(1,0,2), (rstg,cstg,blk)=(1,0+0), [0,0]\n"), std::string::npos) << out;
  out = captured([&] { return ZOV_dumpBlockMatrices(&c, 1, 1); }, &rc);
  EXPECT_NE(out.find("j=0, Abegcol=0, lb=0, ub=7, obj=0.5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("i=1, rhs=5 \n"), std::string::npos) << out;
  for (auto rs : {std::pair{0, 1}, std::pair{2, 0}, std::pair{-1, 0}})
    EXPECT_EQ(ZOV_dumpBlockMatrices(&c, rs.first, rs.second), ZQERR_INTERNAL_ERROR) << rs.first << rs.second;
  // An off-diagonal block holding bounds breaks the layout: an error, and
  // the process goes on.
  model_->spdata->core.blocks[1].lower.assign(2, 0.0);
  EXPECT_EQ(ZOV_dumpBlockMatrices(&c, 1, 0), ZQERR_INTERNAL_ERROR);
}

TEST_F(DiagDumps, TreeChildrenAndVectors) {
  int rc = -1;
  EXPECT_EQ(ZOV_dumpEventTree(model_->spdata), ZQERR_SP_EVENT_TREE_EITHER_NOT_INITIALIZED_TOO);
  ASSERT_EQ(ZOV_buildEventTree(model_->spdata), 0);
  std::string out = captured([&] { return ZOV_dumpEventTree(model_->spdata); }, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("stage=0, node=0, child=1, parent=-1, dprob=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stage=1, node=2, child=3, parent=0, dprob=0.5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stage=0, node=0, child=2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stage=1, node=1, child=<null>\n"), std::string::npos) << out;
  out = captured([&] { return ZOV_dumpChildrenByNode(model_->spdata, 0, 1); }, &rc);
  EXPECT_EQ(out, "\n<Dumping stochastic tree by nodes...>\nchildren of node(0)\n<001>(rows,cols)=(3,4)<002>(rows,cols)=(3,4)\n"
                 "children of node(1)\n<null>")
      << out;
  const double x[] = {1, 2, 3, 4};
  out = captured([&] { return ZOV_dumpScenSol(model_->spdata, x, -1, 2, nullptr); }, &rc);
  EXPECT_EQ(out.rfind("\nScenario solutions\nSc   0: ", 0), 0u) << out;
  EXPECT_NE(out.find("Sc   1:             3,            4,\n"), std::string::npos) << out;
  out = captured([&] { return ZOV_dumpDiff(nullptr, "rhs"); }, &rc);
  EXPECT_EQ(out, "");
  EXPECT_EQ(rc, 0);
}

TEST_F(DiagDumps, ExplicitTimeFile) {
  int rc = -1;
  const std::string out = captured([&] { return ZOV_dumpTimeExplicit(model_, nullptr); }, &rc);
  // The model has no names: the getter's code ends the dump after the stages.
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(out.rfind("PERIODS       EXPLICIT\n    TIME0000\n    TIME0001\nROWS\n", 0), 0u) << out;
}

// Events at their rows and columns as loaded (the discrete event of the
// fixture is on the right-hand side of r1), a parametric event with its
// distribution's name, and no explicit scenarios.
TEST_F(DiagDumps, EventsAsLoaded) {
  const double params[] = {10, 2};
  ASSERT_EQ(ZQaddParamDistIndep(model_, -1, 3, -1, 811, 2, params, 0), 0) << log_;
  const int starts[] = {0, 1, 2}, rows[] = {2, 2}, cols[] = {3, 3};
  const double probs[] = {0.3, 0.7}, vals[] = {1.5, 2.5};
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 2, probs, starts, rows, cols, nullptr, vals, 0), 0) << log_;
  int rc = -1;
  const SPData *d = model_->spdata;
  const std::string out = captured([&] { return ZOV_dumpStocData(&d->core, &d->stoc); }, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out.rfind("\n<Dumping stochastic data>\n\nEvents...\n", 0), 0u) << out;
  EXPECT_NE(out.find("INDEP 0, stg=1\nk=   0: r=   1, c=  -5, v=    3.000000, p=0.500000, (rstg,cstg)=(1,1)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("PARAMETRIC 1, PDF=811, stg=1 NORMAL(10,2), 2 args\n"), std::string::npos) << out;
  EXPECT_NE(out.find("BLOCK 2\n\trealz[0], prob=0.300000, stg=1\n"
                     "\tk=   0: r=   2, c=   3, v=    1.500000, (rstg,cstg)=(1,1), \n\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nScenarios...\n<NULL>\n\n"), std::string::npos) << out;
}

// The node-wise equivalent in symbolic form and the stochastic positions,
// after the tree is built.
TEST_F(DiagDumps, SymbolicEquivalentAndPositions) {
  int rc = -1;
  EXPECT_EQ(ZOV_dumpDeteqSym(model_->spdata), ZQERR_SP_EVENT_TREE_EITHER_NOT_INITIALIZED_TOO);
  EXPECT_EQ(ZOV_dumpDeteqiBasis(model_->spdata), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZOV_buildEventTree(model_->spdata), 0);
  std::string out = captured([&] { return ZOV_dumpDeteqSym(model_->spdata); }, &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("iNode: A(rstg,cstg,iNode) X(jNode|jColOffset) b(iNode)\n   0:A(0,0,000) X(000|000) = b(000)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   2:A(1,1,002) X(000|000) A(1,0,002) X(002|004) = b(002)\n"), std::string::npos) << out;
  out = captured([&] { return ZOV_dumpPosrData(&model_->spdata->core); }, &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("rhs, stage=1:\nrhs[0] = 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   0,      1,      0,             3,"), std::string::npos) << out;
  EXPECT_NE(out.find("\n<End stochastic parameter positions>\n"), std::string::npos) << out;
  out = captured([&] { return ZOV_dumpImplictPrimal(model_->spdata); }, &rc);
  EXPECT_EQ(out, "\n***dbgError: ZOV_dumpImplictPrimal failed, iprimal is NULL\n");
}

// A core stage block of the core model, its explicit time file, and the
// walk over the last-stage nodes.
TEST_F(DiagDumps, CoreBlockTimeFileAndScenarioWalk) {
  int rc = -1;
  std::string out = captured([&] { return ZQI_DumpCoreBlock(model_, 1, 0); }, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "\n<Dumping core BLOCK [1,0]>\nnumCons = 2, numVars = 2, n_nonz = ?\nnz=1, i=0, j=0, v=2\n"
                 "nz=2, i=1, j=1, v=1\n")
      << out;
  out = captured([&] { return ZQI_DumpCoreBlock(model_, 0, 0); }, &rc);
  EXPECT_NE(out.find("j=1, lb=0, ub=6, obj=2\ni=0, b=10 \n"), std::string::npos) << out;
  out = captured([&] { return ZOV_dumpTimeExplicitCore(&model_->spdata->core, nullptr); }, &rc);
  EXPECT_EQ(out.rfind("PERIODS       EXPLICIT\n    TIME0000\n    TIME0001\nROWS\n", 0), 0u) << out;
  EXPECT_EQ(ZOV_dumpScenarioModel(model_->spdata), ZQERR_SP_EVENT_TREE_EITHER_NOT_INITIALIZED_TOO);
  ASSERT_EQ(ZOV_buildEventTree(model_->spdata), 0);
  out = captured([&] { return ZOV_dumpScenarioModel(model_->spdata); }, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace stoch_test

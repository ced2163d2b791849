// The relaxation driver as a host and the loader see it: the entry's
// refusals, the objective rewrites of the negative modes, the counts of a
// defining pass that shares repeated code, and relaxed models solved as
// linear and mixed-integer models whose optima are the relaxation's bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "relax_fixture.h"

namespace {

using tarvo_test::BowCutsScope;
using tarvo_test::Lists;
using tarvo_test::ListsTest;
using tarvo_test::load_relaxed;

class RelaxDriver : public ListsTest {
 protected:
  int info(int item) {
    int v = -1;
    EXPECT_EQ(ZQgetInfo(model_, item, &v), 0);
    return v;
  }
  // The model's code as a host reads it back, with the counts ZQgetInfo gives.
  struct HostView {
    std::vector<int> code, objbeg, objlen, conbeg, conlen;
    std::vector<char> contypes;
  };
  HostView host_view() {
    HostView h;
    const int n = info(ZQ_IINFO_NUM_VARS), m = info(ZQ_IINFO_NUM_CONS);
    EXPECT_GT(n, 0);
    h.code.assign(4096, 0), h.objbeg.assign(2, 0), h.objlen.assign(2, 0);
    h.conbeg.assign(static_cast<size_t>(m) + 1, 0), h.conlen.assign(static_cast<size_t>(m) + 1, 0);
    h.contypes.assign(static_cast<size_t>(m) + 1, ' ');
    std::vector<double> nums(1024), lb(n), ub(n);
    std::vector<char> vt(static_cast<size_t>(n) + 1);
    EXPECT_EQ(ZQgetInstruct(model_, nullptr, h.contypes.data(), vt.data(), h.code.data(),
                            nums.data(), nullptr, h.objbeg.data(), h.objlen.data(),
                            h.conbeg.data(), h.conlen.data(), lb.data(), ub.data()),
              0);
    return h;
  }
  double solve_mip() {
    int status = 0;
    EXPECT_EQ(ZQsolveMIP(model_, &status), 0);
    double obj = NAN;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    return obj;
  }
};

TEST_F(RelaxDriver, RefusesNullAndModelsWithoutInstructionLists) {
  EXPECT_EQ(ZQconvexrelaxModel(nullptr, 1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQconvexrelaxModel(model_, 1), ZQERR_INSTRUCT_NOT_LOADED);
}

// A model loaded through instruction lists whose rows are all linear keeps
// no code to rewrite: refused, and left as it was.
TEST_F(RelaxDriver, RefusesALinearModelWithoutCode) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1, 1};
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('L').x(0).x(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  EXPECT_EQ(ZQconvexrelaxModel(model_, -4), ZQERR_INSTRUCT_NOT_LOADED);
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 2);
  EXPECT_EQ(solve_mip(), 0);
}

// x^0.5 / (2 - (x + y)) over x, y in [0, 1.5] has no relaxation at level 2:
// the host gets 2015 and the model it had.
TEST_F(RelaxDriver, FailedHostCallGivesTheModelBack) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1.5, 1.5};
  l.objective().x(0).x(1).op(EP_PLUS).c(0.5).c(2).op(EP_XPOWDIVAB);
  l.constraint('L').x(0).x(1).op(EP_MINUS).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  const std::string before = tarvo_test::obj_row(model_);
  const std::vector<double> x = {0.2, 0.7};
  double f0 = 0, f1 = 0;
  ASSERT_EQ(ZQexecuteInstruct(model_, 1, 0, 0, 0, 0, 0, x.data(), nullptr, nullptr, &f0, nullptr,
                              nullptr, nullptr),
            0);
  EXPECT_EQ(ZQconvexrelaxModel(model_, 2), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 2);
  EXPECT_EQ(info(ZQ_IINFO_NUM_CONS), 1);
  EXPECT_EQ(tarvo_test::obj_row(model_), before);
  ASSERT_EQ(ZQexecuteInstruct(model_, 1, 0, 0, 0, 0, 0, x.data(), nullptr, nullptr, &f1, nullptr,
                              nullptr, nullptr),
            0);
  EXPECT_DOUBLE_EQ(f1, f0);
}

TEST_F(RelaxDriver, ModeZeroOnlyPacks) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1, 1};
  l.objective().x(0).op(EP_EXP);
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQconvexrelaxModel(model_, 0), 0);
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 2);
  EXPECT_EQ(info(ZQ_IINFO_NUM_CONS), 1);
  EXPECT_EQ(tarvo_test::con_row(model_, 0), "x0 x1 * 1 -");
}

// With the relaxation parameter 0 the loader calls the driver (mode 0) only
// on a variable's bound sub-model, and only while substitution is on.
TEST_F(RelaxDriver, LoaderPacksBoundSubModelsOnly) {
  struct Case {
    int bound_solve, subout, called;
  };
  for (const Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.bound_solve << " " << c.subout);
    TearDown(), SetUp();
    ASSERT_NE(model_->GOPPam_, nullptr);
    model_->GOPPam_->gop_bound_solve = c.bound_solve;
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_SUBOUT_MODE, c.subout), 0);
    Lists l;
    l.nvars = 2, l.lb = {0, 0}, l.ub = {1, 1};
    l.objective().x(0).op(EP_EXP);
    l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(1).op(EP_MINUS);
    ASSERT_EQ(load_relaxed(model_, l, 0), 0);
    EXPECT_EQ(model_->relax_mark, c.called);
    EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 2);
    EXPECT_EQ(tarvo_test::con_row(model_, 0), "x0 x1 * 1 -");
  }
}

TEST_F(RelaxDriver, ZeroingModeLeavesTheZeroPushOfTheObjective) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {2, 2};
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQconvexrelaxModel(model_, -4), 0);
  const HostView h = host_view();
  ASSERT_EQ(h.objlen[0], 2);
  EXPECT_EQ(h.code[h.objbeg[0]], EP_PUSH_NUM);
  EXPECT_EQ(h.code[h.objbeg[0] + 1], -8);
}

TEST_F(RelaxDriver, EpigraphModeOfAMaximisedExponential) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {3};
  l.objective(-1).x(0).op(EP_EXP);
  l.constraint('L').x(0).c(1.5).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQconvexrelaxModel(model_, -1), 0);
  ASSERT_EQ(info(ZQ_IINFO_NUM_VARS), 2);
  ASSERT_EQ(info(ZQ_IINFO_NUM_CONS), 2);
  const HostView h = host_view();
  EXPECT_EQ(h.contypes[1], 'G');
  const std::vector<int> row(h.code.begin() + h.conbeg[1], h.code.begin() + h.conbeg[1] + h.conlen[1]);
  EXPECT_EQ(row, (std::vector<int>{EP_PUSH_VAR, 0, EP_EXP, EP_PUSH_VAR, 1, EP_MINUS}));
  ASSERT_EQ(h.objlen[0], 2);
  EXPECT_EQ(h.code[h.objbeg[0]], EP_PUSH_VAR);
  EXPECT_EQ(h.code[h.objbeg[0] + 1], 1);
}

// Elastic form of a zero objective: the violation variable's bound follows
// the largest right-hand side, and each nonlinear equality splits in two.
TEST_F(RelaxDriver, ElasticModeBoundsTheViolationByTheRightHandSides) {
  struct Case {
    double rhs, bound;
  };
  for (const Case c : {Case{1, 2e-5}, Case{2, 20}, Case{0.5, 1e30}, Case{2e5, 1e6}}) {
    SCOPED_TRACE(c.rhs);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 2, l.lb = {0, 0}, l.ub = {2, 2};
    l.objective().c(0);
    l.constraint('E').x(0).x(1).op(EP_MULTIPLY).c(c.rhs).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(ZQconvexrelaxModel(model_, -1), 0);
    ASSERT_EQ(info(ZQ_IINFO_NUM_VARS), 3);
    EXPECT_EQ(model_->instr->vars.ub[2], c.bound);
    ASSERT_EQ(info(ZQ_IINFO_NUM_CONS), 2);
    EXPECT_EQ(tarvo_test::obj_row(model_), "x2");
    EXPECT_EQ(model_->instr->con.type[0], 'L');
    EXPECT_EQ(model_->instr->con.type[1], 'G');
  }
}

TEST_F(RelaxDriver, DefiningPassSharesTheSumAndTheExponential) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1, 1};
  l.objective().x(0);
  l.constraint('L').x(0).x(1).op(EP_PLUS).op(EP_EXP).c(5).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).op(EP_EXP).x(0).op(EP_PLUS).c(6).op(EP_MINUS);
  ASSERT_EQ(load_relaxed(model_, l, 1), 0);
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 4);
  EXPECT_EQ(info(ZQ_IINFO_NUM_CONS), 4);
  EXPECT_EQ(tarvo_test::con_row(model_, 0), "x3 5 -");
  EXPECT_EQ(tarvo_test::con_row(model_, 1), "x3 x0 + 6 -");
  EXPECT_EQ(tarvo_test::con_row(model_, 2), "x0 x1 + x2 -");
  EXPECT_EQ(tarvo_test::con_row(model_, 3), "x2 EXP x3 -");
}

// max |x - 2| over x >= 0, x in [-5, 5]: the binary side choice gives 3;
// with the binary relaxed the bound is 5.
TEST_F(RelaxDriver, AbsoluteValueModelSolvesAsAMixedIntegerModel) {
  Lists l;
  l.nvars = 1, l.lb = {-5}, l.ub = {5};
  l.objective(-1).x(0).c(2).op(EP_MINUS).op(EP_ABS);
  l.constraint('G').x(0);
  ASSERT_EQ(load_relaxed(model_, l, 2), 0);
  EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 6);
  EXPECT_EQ(info(ZQ_IINFO_NUM_BIN) + info(ZQ_IINFO_NUM_INT), 1);
  EXPECT_NEAR(solve_mip(), 3, 1e-7);
  const std::vector<char> cont(6, 'C');
  const std::vector<int> cols = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(ZQmodifyVariableType(model_, 6, cols.data(), cont.data()), 0);
  EXPECT_NEAR(solve_mip(), 5, 1e-7);
}

TEST_F(RelaxDriver, EnvelopeRowsBoundConvexAndConcaveObjectives) {
  {
    Lists l;  // max EXP(x), x <= 1.5, x in [0, 3]: the secant gives 1 + (e^3 - 1) / 2
    l.nvars = 1, l.lb = {0}, l.ub = {3};
    l.objective(-1).x(0).op(EP_EXP);
    l.constraint('L').x(0).c(1.5).op(EP_MINUS);
    ASSERT_EQ(load_relaxed(model_, l, 2), 0);
    EXPECT_NEAR(solve_mip(), 10.5427685, 1e-6);
  }
  TearDown(), SetUp();
  {
    Lists l;  // min LN(x), x >= 3, x in [1, 5]: the secant gives ln 5 / 2
    l.nvars = 1, l.lb = {1}, l.ub = {5};
    l.objective().x(0).op(EP_LN);
    l.constraint('G').x(0).c(3).op(EP_MINUS);
    ASSERT_EQ(load_relaxed(model_, l, 2), 0);
    EXPECT_NEAR(solve_mip(), 0.8047190, 1e-6);
  }
}

TEST_F(RelaxDriver, RelaxedOpcodeListIsAscendingAndDistinct) {
  Lists l;
  l.nvars = 2, l.lb = {1, 1}, l.ub = {2, 2};
  l.objective().x(0).op(EP_SQRT).x(1).op(EP_EXP).op(EP_PLUS).x(0).op(EP_EXP).op(EP_PLUS);
  l.constraint('L').x(1).op(EP_LN).x(0).op(EP_ABS).op(EP_PLUS).c(1.5).op(EP_MINUS);
  ASSERT_EQ(load_relaxed(model_, l, 2), 0);
  const relax_state *rs = relax_state_peek(model_);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->convf, (std::vector<int>{EP_ABS, EP_SQRT, EP_LN, EP_EXP}));
}

int g_bow_calls = 0;
int count_bow(ZQmodel *, int, int, int, int, int, double, double, double, int, int, int) {
  return ++g_bow_calls, 0;
}

// A copied row (flag word exactly 2) is relaxed with bounds only.
TEST_F(RelaxDriver, CopiedRowsGetBoundsOnly) {
  BowCutsScope bow(count_bow);
  for (int flags : {0, 2, 6}) {
    TearDown(), SetUp();
    Lists l;
    l.nvars = 1, l.lb = {0}, l.ub = {3};
    l.objective().x(0);
    l.constraint('L').x(0).op(EP_EXP).c(5).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    model_->instr->con.flags[0] = flags;
    g_bow_calls = 0;
    ASSERT_EQ(ZQconvexrelaxModel(model_, 2), 0);
    EXPECT_EQ(g_bow_calls, flags == 2 ? 0 : 1) << flags;
    EXPECT_EQ(info(ZQ_IINFO_NUM_VARS), 2);
  }
}

#ifndef NDEBUG
TEST_F(RelaxDriver, DebugDumpReportsAFailedOpen) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {3};
  l.objective().x(0).op(EP_EXP);
  l.constraint('L').x(0).c(5).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  EXPECT_NE(writeInst(model_, "/nonexistent-dir/dump.txt"), 0);
}
#endif

// A host call on a model with rows beyond those loaded records its relaxed
// rows within the lists it sized itself.
TEST_F(RelaxDriver, HostCallRecordsRelaxedRowsItSizedItself) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1, 1};
  l.objective().x(0);
  for (int k = 0; k < 5; ++k) l.constraint('L').x(0).x(1).op(EP_PLUS).op(EP_SQR).c(k + 1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQconvexrelaxModel(model_, 1), 0);
  const relax_state *rs = relax_state_peek(model_);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->con_rows, (std::vector<int>{0}));  // the later rows reuse its variables
  ASSERT_EQ(ZQconvexrelaxModel(model_, 2), 0);
  for (int r : rs->con_rows) EXPECT_LT(r, info(ZQ_IINFO_NUM_CONS));
}

}  // namespace

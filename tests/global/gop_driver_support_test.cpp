// Driver support operations: bound confinement, the operators the global
// solver accepts, the solution limit, the pruning of the solution list, the
// worker callback's stop handling, the repair of points and binaries, the
// structure vectors of an atomic model and the stop-watch of box phases.
#include <gtest/gtest.h>

#include <thread>

#include "global/box_fixture.h"
#include "global/reform/global_rows.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace {

using tarvo_test::BoxPtr;

TEST(DriverSupport, ConfinedBoundsAndAcceptedOperators) {
  const struct {
    double a, b, lo, hi;
  } cases[] = {{-2e30, 5, -1e30, 5},   {2e30, 3e30, 1e30, 1e30}, {-2e30, -3e30, -1e30, -1e30},
               {-2e30, 3e30, -1e30, 1e30}, {1, 2, 1, 2}};
  for (const auto &c : cases) {
    double lo = 0, hi = 0;
    conf_varbnd(&lo, &hi, c.a, c.b);
    EXPECT_EQ(lo, c.lo) << c.a << " " << c.b;
    EXPECT_EQ(hi, c.hi) << c.a << " " << c.b;
  }
  EXPECT_EQ(gop_func_support(1001), 1);
  EXPECT_EQ(gop_func_support(1053), 0);
  EXPECT_EQ(gop_func_support(1173), 0);
  EXPECT_EQ(gop_func_support(1174), 1);
}

// A list of points with objective values; all accepted unless said.
void fill_list(Box *L, const std::vector<std::vector<double>> &pts,
               const std::vector<double> &obj) {
  for (size_t k = 0; k < pts.size(); ++k) {
    BoxPtr w(1, 2);
    tarvo_test::fill_box(w, {0, 0}, {10, 10}, pts[k], obj[k]);
    w->box_obj[0] = obj[k];
    w->pt_stat[0] = 4;
    ASSERT_EQ(put_box(L, w, 0), 0);
  }
}

TEST(DriverSupport, SolutionListKeepsTheBetterOfClosePoints) {
  BoxPtr L(4, 2);
  fill_list(L, {{1, 1}, {1.0001, 1}, {5, 5}}, {2.0, 1.99999999, 2.0});
  int n = 3;
  ASSERT_EQ(recon_sol_list(L, &n, 0, 2.0, 1e-6, 1e-2, 1e-10), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(L->box_pt[0], 1.0001);  // the better of the two close points
  EXPECT_EQ(L->box_pt[2], 5.0);
  EXPECT_EQ(L->last_box, 1);
}

class DriverModel : public tarvo_test::ListsTest {
 protected:
  void load() {
    tarvo_test::Lists l;
    l.nvars = 2, l.vartypes = "BC", l.lb = {-1, 0}, l.ub = {3, 4}, l.start = {7, 4 + 5e-11};
    l.objective().x(0).x(1).op(EP_MULTIPLY);
    ASSERT_EQ(l.load(model_), 0);
  }
};

TEST_F(DriverModel, SolutionLimit) {
  load();
  EXPECT_EQ(gop_check_sol_lim(model_), 0);  // no global block
  ASSERT_EQ(ZQgopallocateSolution(model_), 0);
  model_->gopsol->nsols = 5;
  EXPECT_EQ(gop_check_sol_lim(model_), 0);  // limit -1
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_SOLLIM, 2);
  model_->gopsol->nsols = 1;
  EXPECT_EQ(gop_check_sol_lim(model_), 0);
  model_->gopsol->nsols = 2;
  EXPECT_EQ(gop_check_sol_lim(model_), 2089);
}

TEST_F(DriverModel, PointIntoBoundsAndBinaryBounds) {
  load();
  ASSERT_EQ(adjust_bin_bnd(model_), 0);
  EXPECT_EQ(model_->instr->vars.lb[0], 0.0);
  EXPECT_EQ(model_->instr->vars.ub[0], 1.0);
  ASSERT_EQ(set_point_in_model(model_), 0);
  EXPECT_EQ(model_->instr->vars.start[0], 0.5);  // far outside: the middle
  EXPECT_EQ(model_->instr->vars.start[1], 4.0);  // just outside: the bound
}

TEST_F(DriverModel, StartPointBecomesTheSolutionWhenFeasibleAndBetter) {
  // min x0 + x1 s.t. x0 * x1 >= 1 on [0, 4]^2.
  tarvo_test::Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {4, 4};
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('G').x(0).x(1).op(EP_MULTIPLY).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQgopallocateSolution(model_), 0);
  ZQgopsol *g = model_->gopsol;
  g->GOPstatus = 1, g->gop_obj = 5, g->gop_x[0] = 1, g->gop_x[1] = 4;
  const double better[2] = {1, 1};
  ASSERT_EQ(ZQloadVarStartPoint(model_, better), 0);
  ASSERT_EQ(check_gop_start_point(model_), 0);
  EXPECT_EQ(g->GOPstatus, ZQ_STATUS_FEASIBLE);
  EXPECT_NEAR(g->gop_obj, 2, 1e-9);
  // An infeasible start point leaves the solution as it was.
  const double bad[2] = {0.5, 0.5};
  ASSERT_EQ(ZQloadVarStartPoint(model_, bad), 0);
  ASSERT_EQ(check_gop_start_point(model_), 0);
  EXPECT_NEAR(g->gop_obj, 2, 1e-9);
  EXPECT_EQ(g->gop_x[0], 1.0);
}

TEST_F(DriverModel, QuadraticRowsCacheTheirHessians) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 1);
  tarvo_test::Lists l;
  l.nvars = 2, l.lb = {-3, -3}, l.ub = {3, 3};
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('L').x(0).op(EP_SQR).x(1).op(EP_SQR).op(EP_PLUS).c(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(model_->instr->con.cls[0], 2);
  ASSERT_EQ(setup_model_qp2hesvec(model_), 0);
  ASSERT_GE(model_->instr->dw.qhes.size(), 2u);
  const std::vector<double> &h = model_->instr->dw.qhes[1];  // slot r + 1 of constraint r
  ASSERT_FALSE(h.empty());
  // Two row variables: value, gradient, then the packed Hessian (2; 0, 2).
  ASSERT_EQ(h.size(), 7u);
  EXPECT_EQ(std::vector<double>(h.begin() + 4, h.end()), (std::vector<double>{2, 0, 2}));
}

TEST_F(DriverModel, CachingQuadraticHessiansLeavesTheInterpreterNoStaleRow) {
  // Row 0 over x0, x1; row 1 over x2 only. The interpreter has prepared
  // row 0 before the Hessians are cached; its next run on row 0 must not
  // reuse the variables of row 1, the last row the caching prepared.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 1);
  tarvo_test::Lists l;
  l.nvars = 3, l.lb = {-3, -3, -3}, l.ub = {3, 3, 3};
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('L').x(0).op(EP_SQR).x(1).op(EP_SQR).op(EP_PLUS).c(4).op(EP_MINUS);
  l.constraint('L').x(2).op(EP_SQR).c(3).op(EP_MULTIPLY).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(model_->instr->con.cls[1], 2);
  const double x[3] = {1, 2, 0.5};
  double v = 0;
  auto run_row0 = [&] {
    return ZQexecuteInstruct(model_, 4, 1, 0, 2, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                             nullptr);
  };
  ASSERT_EQ(run_row0(), 0);
  ASSERT_EQ(setup_model_qp2hesvec(model_), 0);
  const DerivWork &dw = model_->instr->dw;
  ASSERT_GE(dw.qhes.size(), 3u);
  ASSERT_EQ(dw.qhes[2].size(), 4u);  // one row variable
  EXPECT_EQ(dw.qhes[2][3], 6.0);
  ASSERT_EQ(run_row0(), 0);
  ASSERT_EQ(dw.nrowvars, 2);
  EXPECT_EQ(dw.rowvars[0], 0);
  EXPECT_EQ(dw.rowvars[1], 1);
  EXPECT_EQ(std::vector<double>(dw.row_hes.begin() + 4, dw.row_hes.begin() + 7),
            (std::vector<double>{2, 0, 2}));
}

TEST(DriverSupport, WorkerCallbackStopsOnceTheSolveStops) {
  int status = ZQERR_USER_INTERRUPT, calls = 0;
  GopThreadData d{0, [](ZQmodel *, int, void *p) { return ++*static_cast<int *>(p), 0; }, &calls,
                  &status};
  EXPECT_EQ(GOP_thread_cbfun(nullptr, 10, &d), 1);
  EXPECT_EQ(d.stop, ZQERR_USER_INTERRUPT);
  EXPECT_EQ(calls, 0);
  status = 0, d.stop = 0;
  EXPECT_EQ(GOP_thread_cbfun(nullptr, 10, &d), 0);  // thread 0 asks the host
  EXPECT_EQ(calls, 1);
}

// Defining rows f(args) - w = 0 as the relaxation writes them.
TEST_F(DriverModel, StructureVectorsOfDefiningRows) {
  tarvo_test::Lists l;
  l.nvars = 7;
  l.objective().x(3).x(5).op(EP_PLUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);        // row 0: not defining
  l.constraint('L').x(0).x(6).op(EP_MULTIPLY).c(9).op(EP_MINUS);     // row 1: appended by reform
  l.constraint('E').x(0).x(1).op(EP_POWER).x(3).op(EP_MINUS);        // row 2: x0 ^ x1 - x3
  l.constraint('E').words({EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PUSH_VAR, 2, EP_SUM, 3});
  l.x(4).op(EP_MINUS);                                                // row 3: SUM(x0..x2) - x4
  l.constraint('E').x(2).x(0).x(1).op(EP_IF).x(5).op(EP_MINUS);      // row 4: IF(x2, x0, x1) - x5
  ASSERT_EQ(l.load(model_), 0);
  model_->instr->con.gop_a = 2;  // the defining rows start at row 2
  AmodelVects v;
  ASSERT_EQ(AllocAmVects(model_, &v), 0);
  ASSERT_EQ(v.row_op.size(), 5u);
  EXPECT_EQ(v.row_op, (std::vector<int>{0, 0, EP_POWER, EP_SUM, EP_IF}));
  EXPECT_EQ(v.def_row, (std::vector<int>{-1, -1, -1, 2, 3, 4, -1}));
  EXPECT_EQ(v.def_op, (std::vector<int>{0, EP_POWER, EP_IF, 0, 0, 0, 0}));
  EXPECT_EQ(v.use_count, (std::vector<int>{5, 4, 2, 2, 1, 2, 1}));
  // Rows the reformulation appended (from row 1 up to the defining rows) are
  // not counted once the model's marker says so.
  global_rows_get(model_)->reform_mark = -1;
  ASSERT_EQ(AllocAmVects(model_, &v), 0);
  EXPECT_EQ(v.use_count, (std::vector<int>{4, 4, 2, 2, 1, 2, 0}));
  EXPECT_EQ(AllocAmVects(nullptr, &v), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST(DriverSupport, PhaseStopWatchAddsTimeAndRelativeNarrowing) {
  GopPerfRecord rec;
  rec.nvars = 3;
  const double lo0[] = {0, 0, 5}, hi0[] = {10, 4, 5};
  const double lo1[] = {2, 0, 5}, hi1[] = {7, 5, 5};  // x0 halves, x1 widens, x2 fixed
  EXPECT_EQ(gop_perfomance_analysis(&rec, 3, 1, nullptr, nullptr), ZQERR_INTERNAL_ERROR);
  ASSERT_EQ(gop_perfomance_analysis(&rec, 3, 0, lo0, hi0), 0);
  // A second start while running keeps the first start and its bounds.
  ASSERT_EQ(gop_perfomance_analysis(&rec, 3, 0, lo1, hi1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(gop_perfomance_analysis(&rec, 3, 1, lo1, hi1), 0);
  EXPECT_GT(rec.seconds[3], 0.01);
  EXPECT_DOUBLE_EQ(rec.narrowing[3], 0.5);
  EXPECT_EQ(rec.calls[3], 1);
  // A phase timed without bounds adds no narrowing.
  ASSERT_EQ(gop_perfomance_analysis(&rec, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(gop_perfomance_analysis(&rec, 0, 1, lo1, hi1), 0);
  EXPECT_EQ(rec.narrowing[0], 0);
  EXPECT_EQ(rec.calls[0], 1);
  EXPECT_EQ(gop_perfomance_analysis(&rec, 0, 1, lo1, hi1), ZQERR_INTERNAL_ERROR);
  for (int kind : {-1, 11})
    EXPECT_EQ(gop_perfomance_analysis(&rec, kind, 0, lo0, hi0), ZQERR_ERROR_IN_INPUT);
  EXPECT_FALSE(rec.running);
}

}  // namespace

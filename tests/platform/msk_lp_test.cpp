// Linear programs through the optimizer layer: solutions and dual signs,
// certificates, basis identification and basis solves, limits, callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "msk_fixture.h"

using msk_test::kInf;
using msk_test::MskTask;

namespace {

// min -3x0 - 5x1: x0 <= 4, 2x1 <= 12, 3x0 + 2x1 <= 18, x >= 0; optimum (2, 6), -36.
class MskProductMix : public MskTask {
 protected:
  // Maximising negates the costs to (3, 5), so both senses share the optimum (2, 6). The constant
  // 1.0 keeps its sign, which makes the objective -36 + 1 = -35 when minimising and 36 + 1 = 37
  // when maximising.
  void load_mix(int sense) {
    double s = sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1 : 1;
    load(3, 2, {-3 * s, -5 * s}, {1, 0, 0, 2, 3, 2}, {MSK_BK_UP, MSK_BK_UP, MSK_BK_UP},
         {-kInf, -kInf, -kInf}, {4, 12, 18}, {MSK_BK_LO, MSK_BK_LO}, {0, 0}, {kInf, kInf}, 1.0);
    ASSERT_EQ(MSK_putobjsense(task, sense), MSK_RES_OK);
  }
};

}  // namespace

TEST_F(MskProductMix, InteriorSolutionValuesDualsAndKeys) {
  load_mix(MSK_OBJECTIVE_SENSE_MINIMIZE);
  // With basis identification off, the run must leave no basic solution. def starts at 1 below so
  // that the expected 0 has to be written by the call.
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", 0), MSK_RES_OK);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  int def = 1;
  EXPECT_EQ(MSK_solutiondef(task, MSK_SOL_BAS, &def), MSK_RES_OK);
  EXPECT_EQ(def, 0);
  auto s = solution(MSK_SOL_ITR);
  EXPECT_EQ(s.solsta, MSK_SOL_STA_OPTIMAL);
  EXPECT_EQ(s.prosta, MSK_PRO_STA_PRIM_AND_DUAL_FEAS);
  EXPECT_NEAR(s.pobj, -35.0, 1e-7);  // objective constant 1 included
  EXPECT_NEAR(s.dobj, -35.0, 1e-7);
  EXPECT_NEAR(s.xx[0], 2, 1e-7);
  EXPECT_NEAR(s.xx[1], 6, 1e-7);
  EXPECT_NEAR(s.xc[2], 18, 1e-7);
  // Minimisation: a <= row has y <= 0; y = slc - suc.
  EXPECT_NEAR(s.y[0], 0, 1e-7);
  // Rows 1 and 2 are tight and x is off its bounds, so A'y = c: 3 y2 = -3 gives y2 = -1, then 2 y1
  // + 2 y2 = -5 gives y1 = -1.5.
  EXPECT_NEAR(s.y[1], -1.5, 1e-7);
  EXPECT_NEAR(s.y[2], -1.0, 1e-7);
  EXPECT_NEAR(s.suc[1], 1.5, 1e-7);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.y[i], s.slc[i] - s.suc[i], 1e-12);
  // Row 0 has activity 2 below its limit of 4, hence basic; row 1 sits at its limit of 12, hence
  // at upper.
  EXPECT_EQ(s.skc[0], MSK_SK_BAS);
  EXPECT_EQ(s.skc[1], MSK_SK_UPR);
  EXPECT_EQ(s.skx[0], MSK_SK_BAS);
  int iters = 0;
  EXPECT_EQ(MSK_getnaintinf(task, "MSK_IINF_INTPNT_ITER", &iters), MSK_RES_OK);
  EXPECT_GT(iters, 0);
  // Starts at 1, above the tolerance, so a value that was never filled in fails the test.
  double pf = 1, obj = 0;
  EXPECT_EQ(MSK_getnadouinf(task, "MSK_DINF_INTPNT_PRIMAL_FEAS", &pf), MSK_RES_OK);
  EXPECT_LT(pf, 1e-7);
  EXPECT_EQ(MSK_getnadouinf(task, "MSK_DINF_INTPNT_PRIMAL_OBJ", &obj), MSK_RES_OK);
  EXPECT_NEAR(obj, -35.0, 1e-7);
}

TEST_F(MskProductMix, MaximisationReportsDualsWithTheSenseSign) {
  load_mix(MSK_OBJECTIVE_SENSE_MAXIMIZE);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  auto s = solution(MSK_SOL_ITR);
  EXPECT_NEAR(s.pobj, 37.0, 1e-7);
  // Same magnitudes as in the minimisation with the opposite sign; 12 * 1.5 + 18 * 1 + 1 gives the
  // objective 37.
  EXPECT_NEAR(s.y[1], 1.5, 1e-7);
  EXPECT_NEAR(s.y[2], 1.0, 1e-7);
  // c - A'y = slx - sux for the maximised costs as given.
  EXPECT_NEAR(3 - (1 * s.y[0] + 3 * s.y[2]), s.slx[0] - s.sux[0], 1e-7);
  EXPECT_NEAR(5 - (2 * s.y[1] + 2 * s.y[2]), s.slx[1] - s.sux[1], 1e-7);
}

TEST_F(MskProductMix, BasisIdentificationGivesAnOptimalBasisAndBasisSolves) {
  load_mix(MSK_OBJECTIVE_SENSE_MINIMIZE);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  // The basis parameter is left alone here, so this relies on basis identification being on by
  // default.
  auto b = solution(MSK_SOL_BAS);
  EXPECT_EQ(b.solsta, MSK_SOL_STA_OPTIMAL);
  EXPECT_NEAR(b.pobj, -35.0, 1e-9);
  EXPECT_NEAR(b.dobj, -35.0, 1e-9);
  // The vertex is held to a few units in the last place, much tighter than the 1e-7 allowed for
  // the interior solution.
  EXPECT_DOUBLE_EQ(b.xx[0], 2.0);
  EXPECT_DOUBLE_EQ(b.xx[1], 6.0);
  // A basis has one basic entry per row, counted over constraints and variables together. Here
  // these are row 0, x0 and x1.
  int basic = 0;
  for (int k : b.skc) basic += k == MSK_SK_BAS;
  for (int k : b.skx) basic += k == MSK_SK_BAS;
  EXPECT_EQ(basic, 3);
  EXPECT_EQ(b.skc[0], MSK_SK_BAS);
  EXPECT_EQ(b.skc[1], MSK_SK_UPR);
  EXPECT_EQ(b.skc[2], MSK_SK_UPR);
  double v = -1;
  EXPECT_EQ(MSK_getnadouinf(task, "MSK_DINF_SOL_BAS_PVIOLCON", &v), MSK_RES_OK);
  EXPECT_LT(v, 1e-9);
  EXPECT_EQ(MSK_getnadouinf(task, "MSK_DINF_SOL_BAS_DVIOLVAR", &v), MSK_RES_OK);
  EXPECT_LT(v, 1e-9);

  // Basis solves: B holds A's columns for basic structurals and +e_i for a
  // basic constraint with MSK_IPAR_BASIS_SOLVE_USE_PLUS_ONE set.
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_BASIS_SOLVE_USE_PLUS_ONE", 1), MSK_RES_OK);
  // Each entry names the column at that basis position: values below 3 are constraints, and 3 + j
  // is variable j.
  int head[3];
  ASSERT_EQ(MSK_initbasissolve(task, head), MSK_RES_OK);
  const double A[3][2] = {{1, 0}, {0, 2}, {3, 2}};
  // Entry i of the basis column for head value v: a unit vector for a constraint, otherwise column
  // v - 3 of A.
  auto col = [&](int v, int i) { return v < 3 ? (v == i ? 1.0 : 0.0) : A[i][v - 3]; };
  for (int transp = 0; transp < 2; ++transp) {
    double rhs[3] = {1, -2, 0.5};
    // The solve overwrites val with the answer, so rhs keeps a separate copy for the residual
    // check.
    double val[3] = {1, -2, 0.5};
    int sub[3] = {0, 1, 2};
    int nz = 3;
    ASSERT_EQ(MSK_solvewithbasis(task, transp, &nz, sub, val), MSK_RES_OK);
    double x[3] = {0, 0, 0};
    // val is indexed by position, not packed: sub lists the nz positions that hold nonzeros, and
    // the others count as zero.
    for (int k = 0; k < nz; ++k) x[sub[k]] = val[sub[k]];
    for (int r = 0; r < 3; ++r) {
      double s = 0;
      // Multiplies the answer back by B, or by B' when transp is 1. B's columns follow head, so
      // head[p] picks the column in the plain product and head[r] in the transposed one.
      for (int p = 0; p < 3; ++p) s += transp ? col(head[r], p) * x[p] : col(head[p], r) * x[p];
      EXPECT_NEAR(s, rhs[r], 1e-12) << "transp " << transp << " row " << r;
    }
  }
}

TEST_F(MskTask, InfeasibleAndUnboundedGiveCertificates) {
  // x0 + x1 <= 1 and x0 + x1 >= 2 with x >= 0.
  load(2, 2, {1, 1}, {1, 1, 1, 1}, {MSK_BK_UP, MSK_BK_LO}, {-kInf, 2}, {1, kInf},
       {MSK_BK_LO, MSK_BK_LO}, {0, 0}, {kInf, kInf});
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  auto s = solution(MSK_SOL_ITR);
  EXPECT_EQ(s.solsta, MSK_SOL_STA_PRIM_INFEAS_CER);
  EXPECT_EQ(s.prosta, MSK_PRO_STA_PRIM_INFEAS);
  // Farkas: A'y + slx - sux = 0 and the bound terms are positive.
  EXPECT_NEAR(s.y[0] + s.y[1] + s.slx[0] - s.sux[0], 0, 1e-8);
  // The ray y = (-1, 1) shows the pattern: it cancels both columns, yet the bound terms give 2 * 1
  // - 1 * 1 = 1 > 0, which no feasible x allows.
  EXPECT_GT(2 * s.slc[1] - 1 * s.suc[0], 1e-6);
  EXPECT_GT(s.dobj, 0);
  auto b = solution(MSK_SOL_BAS);
  EXPECT_EQ(b.solsta, MSK_SOL_STA_PRIM_INFEAS_CER);

  // min -x0 with x0 - x1 <= 1, x >= 0: unbounded along (1, 1).
  load(1, 2, {-1, 0}, {1, -1}, {MSK_BK_UP}, {-kInf}, {1}, {MSK_BK_LO, MSK_BK_LO}, {0, 0},
       {kInf, kInf});
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  s = solution(MSK_SOL_ITR);
  EXPECT_EQ(s.solsta, MSK_SOL_STA_DUAL_INFEAS_CER);
  EXPECT_EQ(s.prosta, MSK_PRO_STA_DUAL_INFEAS);
  // For this status xx holds a direction, not a point. Along (1, 1) the cost changes by -1, the
  // row activity by 0, and both variables stay nonnegative.
  EXPECT_LT(-s.xx[0], -1e-6);
  EXPECT_LE(s.xx[0] - s.xx[1], 1e-8);
  EXPECT_GE(s.xx[0], -1e-8);
  EXPECT_GE(s.xx[1], -1e-8);
}

namespace {

// The handle passed to record_callback. calls is at least 1 when compared with stop_at, so the
// default of -1 never stops a run.
struct CallbackLog {
  int calls = 0;
  int stop_at = -1;
  double last_pobj = 0;
  int last_iter = -1;
};

// Counts only interior-point callbacks, and reads the current objective and iteration number from
// the task while the solver is still running. A nonzero return asks the solver to stop.
int record_callback(MSKtask_t task, MSKuserhandle_t h, MSKcallbackcodee code, const MSKrealt *,
                    const MSKint32t *, const MSKint64t *) {
  auto *log = static_cast<CallbackLog *>(h);
  if (code != MSK_CALLBACK_INTPNT) return 0;
  ++log->calls;
  MSK_getnadouinf(task, "MSK_DINF_INTPNT_PRIMAL_OBJ", &log->last_pobj);
  MSK_getnaintinf(task, "MSK_IINF_INTPNT_ITER", &log->last_iter);
  return log->calls == log->stop_at ? 1 : 0;
}

// The handle is cast without a check, so the pointer given to MSK_linkfunctotaskstream must match:
// an int for stream_count, a std::string for stream_text.
void stream_count(MSKuserhandle_t h, const char *) { ++*static_cast<int *>(h); }
void stream_text(MSKuserhandle_t h, const char *line) { *static_cast<std::string *>(h) += line; }

}  // namespace

TEST_F(MskTask, CallbackSeesTheIterateAndCanStopTheRun) {
  load(3, 2, {-3, -5}, {1, 0, 0, 2, 3, 2}, {MSK_BK_UP, MSK_BK_UP, MSK_BK_UP}, {-kInf, -kInf, -kInf},
       {4, 12, 18}, {MSK_BK_LO, MSK_BK_LO}, {0, 0}, {kInf, kInf});
  CallbackLog log;
  ASSERT_EQ(MSK_putcallbackfunc(task, record_callback, &log), MSK_RES_OK);
  int lines = 0;
  ASSERT_EQ(MSK_linkfunctotaskstream(task, MSK_STREAM_MSG, &lines, stream_count), MSK_RES_OK);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  EXPECT_GT(log.calls, 2);
  // Iterations are numbered from 0 and the starting point is reported too, so the last number is
  // one less than the number of calls.
  EXPECT_EQ(log.last_iter, log.calls - 1);
  EXPECT_NEAR(log.last_pobj, -36, 1e-6);
  EXPECT_GT(lines, log.calls);

  // Silenced log, and a stop at the third iteration.
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_LOG_INTPNT", 0), MSK_RES_OK);
  lines = 0;
  // Assigns in place because the task still holds the address of log; the callback need not be
  // registered again.
  log = CallbackLog();
  log.stop_at = 3;
  EXPECT_EQ(MSK_optimize(task), MSK_RES_TRM_USER_CALLBACK);
  EXPECT_EQ(log.calls, 3);
  EXPECT_EQ(lines, 0);
  auto s = solution(MSK_SOL_ITR);
  // Stopping early still leaves an interior solution that can be read, but with no claim about its
  // status.
  EXPECT_EQ(s.solsta, MSK_SOL_STA_UNKNOWN);
}

TEST_F(MskTask, IterationAndTimeLimits) {
  load(3, 2, {-3, -5}, {1, 0, 0, 2, 3, 2}, {MSK_BK_UP, MSK_BK_UP, MSK_BK_UP}, {-kInf, -kInf, -kInf},
       {4, 12, 18}, {MSK_BK_LO, MSK_BK_LO}, {0, 0}, {kInf, kInf});
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_INTPNT_MAX_ITERATIONS", 2), MSK_RES_OK);
  EXPECT_EQ(MSK_optimize(task), MSK_RES_TRM_MAX_ITERATIONS);
  int it = 0;
  MSK_getnaintinf(task, "MSK_IINF_INTPNT_ITER", &it);
  EXPECT_EQ(it, 2);
  // Lifts the iteration limit again so that only the time limit can end the next run.
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_INTPNT_MAX_ITERATIONS", 400), MSK_RES_OK);
  ASSERT_EQ(MSK_putnadouparam(task, "MSK_DPAR_OPTIMIZER_MAX_TIME", 0.0), MSK_RES_OK);
  // A zero limit has passed at the set-up's first poll: the log says the
  // run stopped before its first iteration.
  std::string text;
  ASSERT_EQ(MSK_linkfunctotaskstream(task, MSK_STREAM_MSG, &text, stream_text), MSK_RES_OK);
  EXPECT_EQ(MSK_optimize(task), MSK_RES_TRM_MAX_TIME);
  EXPECT_NE(text.find("stopped by the time limit in its set-up, before the first iteration"),
            std::string::npos)
      << text;
  EXPECT_EQ(solution(MSK_SOL_ITR).solsta, MSK_SOL_STA_UNKNOWN);
}

TEST_F(MskTask, EmptyAndBoundOnlyTasks) {
  // No rows: min x0 - x1 over a box.
  load(0, 2, {1, -1}, {}, {}, {}, {}, {MSK_BK_RA, MSK_BK_RA}, {-1, -2}, {3, 4});
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  auto s = solution(MSK_SOL_ITR);
  // Each variable goes to its cheaper end, x0 = -1 and x1 = 4, giving -5. With no rows the costs 1
  // and -1 equal slx - sux, so slx[0] = 1 and sux[1] = 1.
  EXPECT_NEAR(s.pobj, -5, 1e-7);
  EXPECT_NEAR(s.slx[0], 1, 1e-7);
  EXPECT_NEAR(s.sux[1], 1, 1e-7);
  auto b = solution(MSK_SOL_BAS);
  EXPECT_EQ(b.skx[0], MSK_SK_LOW);
  EXPECT_EQ(b.skx[1], MSK_SK_UPR);
  // Nothing at all.
  load(0, 0, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_EQ(MSK_optimize(task), MSK_RES_OK);
}

TEST_F(MskTask, PutSolutionInstallsABasisForBasisSolves) {
  // x0 + x1 <= 4, x0 - x1 >= -2; basis {x0, x1}.
  load(2, 2, {1, 1}, {1, 1, 1, -1}, {MSK_BK_UP, MSK_BK_LO}, {-kInf, -2}, {4, kInf},
       {MSK_BK_FR, MSK_BK_FR}, {-kInf, -kInf}, {kInf, kInf});
  int head[2];
  EXPECT_EQ(MSK_initbasissolve(task, head), MSK_RES_ERR_BASIS);  // no basic solution yet
  // Both rows are nonbasic at their finite bounds and both variables basic, which gives the two
  // basic entries that two rows need. Only keys are supplied; the value arrays stay null.
  int skc[] = {MSK_SK_UPR, MSK_SK_LOW}, skx[] = {MSK_SK_BAS, MSK_SK_BAS};
  ASSERT_EQ(MSK_putsolution(task, MSK_SOL_BAS, skc, skx, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr),
            MSK_RES_OK);
  int def = 0;
  EXPECT_EQ(MSK_solutiondef(task, MSK_SOL_BAS, &def), MSK_RES_OK);
  EXPECT_EQ(def, 1);
  ASSERT_EQ(MSK_initbasissolve(task, head), MSK_RES_OK);
  EXPECT_EQ(head[0], 2);  // columns come after the m constraints
  EXPECT_EQ(head[1], 3);
  // B = [[1, 1], [1, -1]]: B x = (4, -2) gives (1, 3).
  double val[2] = {4, -2};
  int sub[2] = {0, 1}, nz = 2;
  ASSERT_EQ(MSK_solvewithbasis(task, 0, &nz, sub, val), MSK_RES_OK);
  ASSERT_EQ(nz, 2);
  // Check: 1 + 3 = 4 and 1 - 3 = -2.
  EXPECT_NEAR(val[0], 1, 1e-14);
  EXPECT_NEAR(val[1], 3, 1e-14);
  // A data change invalidates the factorised basis.
  ASSERT_EQ(MSK_putaij(task, 0, 0, 2.0), MSK_RES_OK);
  // The earlier factorisation no longer matches the matrix, so MSK_initbasissolve has to run again
  // before another solve.
  EXPECT_EQ(MSK_solvewithbasis(task, 0, &nz, sub, val), MSK_RES_ERR_BASIS);
  // Too many basic entries, and a singular basis, are refused.
  int all_basic[] = {MSK_SK_BAS, MSK_SK_BAS};
  // Four basic entries for two rows. MSK_putsolution accepts the keys as they are; the count is
  // only refused when MSK_initbasissolve builds the basis.
  ASSERT_EQ(MSK_putsolution(task, MSK_SOL_BAS, all_basic, skx, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr),
            MSK_RES_OK);
  EXPECT_EQ(MSK_initbasissolve(task, head), MSK_RES_ERR_BASIS);
  // An unknown status key, by contrast, is refused by MSK_putsolution itself.
  int bad_key[] = {9, MSK_SK_BAS};
  EXPECT_EQ(MSK_putsolution(task, MSK_SOL_BAS, bad_key, skx, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr),
            MSK_RES_ERR_INDEX);
}

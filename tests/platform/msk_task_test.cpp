// Environment, task, parameter and data entry points of the optimizer layer,
// and their answers to bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "msk_fixture.h"
#include "platform/msk/msk_task.h"

using msk_test::kInf;
using msk_test::MskTask;

// Follows the handles through their life: environment, task, then deletion in the reverse order,
// with refused calls in between that must not disturb the valid handles.
TEST(MskEnvironment, VersionAndOlderFormsAndNullEnvironment) {
  int major = 0, minor = 0;
  EXPECT_EQ(MSK_getversion(&major, &minor, nullptr), MSK_RES_OK);
  EXPECT_EQ(major, 9);
  EXPECT_EQ(minor, 2);
  // Each output of the version query is optional, so asking for nothing still succeeds.
  EXPECT_EQ(MSK_getversion(nullptr, nullptr, nullptr), MSK_RES_OK);

  MSKenv_t env = nullptr;
  ASSERT_EQ(MSK_makeenv(&env, nullptr), MSK_RES_OK);
  // Asking for 9.1 succeeds although the layer reports 9.2, so the check does not demand an equal
  // minor version.
  EXPECT_EQ(MSK_checkversion(env, 9, 1, 0), MSK_RES_OK);
  EXPECT_EQ(MSK_putexitfunc(env, nullptr, nullptr), MSK_RES_OK);
  EXPECT_EQ(MSK_linkfunctoenvstream(env, MSK_STREAM_MSG, nullptr, nullptr), MSK_RES_OK);
  // An unknown stream number is refused even when the callback is null.
  EXPECT_EQ(MSK_linkfunctoenvstream(env, 7, nullptr, nullptr), MSK_RES_ERR_INDEX);

  // The release-6 forms are not provided.
  MSKenv_t env6 = nullptr;
  EXPECT_EQ(MSK_makeenv6(&env6, nullptr, nullptr, nullptr, nullptr), MSK_RES_ERR_INTERNAL);

  MSKtask_t task = nullptr;
  // The exact code for a null environment is left open; it only has to lie between 1 and 4999, and
  // the task handle must stay null.
  int r = MSK_maketask(nullptr, 1, 1, &task);
  EXPECT_GT(r, 0);
  EXPECT_LT(r, 5000);
  EXPECT_EQ(task, nullptr);

  // The sizes 3 and 4 only announce expected capacity. The new task is still empty, which is why
  // both counts are 0 below.
  ASSERT_EQ(MSK_maketask(env, 3, 4, &task), MSK_RES_OK);
  EXPECT_EQ(MSK_putcallbackfunc6(task, nullptr, nullptr), MSK_RES_ERR_INTERNAL);
  MSKenv_t back = nullptr;
  EXPECT_EQ(MSK_getenv(task, &back), MSK_RES_OK);
  EXPECT_EQ(back, env);
  EXPECT_EQ(MSK_puttaskname(task, "tarvoapi"), MSK_RES_OK);
  int m = -1, n = -1;
  EXPECT_EQ(MSK_getnumcon(task, &m), MSK_RES_OK);
  EXPECT_EQ(MSK_getnumvar(task, &n), MSK_RES_OK);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(n, 0);
  // Deletion takes the address of the handle and sets it to null, so a stale copy cannot be used
  // through the same variable.
  EXPECT_EQ(MSK_deletetask(&task), MSK_RES_OK);
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(MSK_deleteenv(&env), MSK_RES_OK);
  EXPECT_EQ(env, nullptr);
}

// The table pins the values a caller gets without setting anything. They are compared exactly,
// with no tolerance, because a default is stored and returned without arithmetic.
TEST_F(MskTask, ToleranceDefaultsMatchTheLibraryBuiltIns) {
  struct {
    const char *name;
    double value;
  } rows[] = {{"MSK_DPAR_INTPNT_TOL_INFEAS", 1e-10},  {"MSK_DPAR_INTPNT_CO_TOL_INFEAS", 1e-10},
              {"MSK_DPAR_INTPNT_TOL_PATH", 1e-8},     {"MSK_DPAR_INTPNT_TOL_PFEAS", 1e-8},
              {"MSK_DPAR_INTPNT_CO_TOL_PFEAS", 1e-8}, {"MSK_DPAR_INTPNT_TOL_REL_STEP", 0.9999},
              {"MSK_DPAR_INTPNT_TOL_PSAFE", 1.0},     {"MSK_DPAR_INTPNT_TOL_DFEAS", 1e-8},
              {"MSK_DPAR_INTPNT_CO_TOL_DFEAS", 1e-8}, {"MSK_DPAR_INTPNT_TOL_DSAFE", 1.0},
              {"MSK_DPAR_INTPNT_TOL_MU_RED", 1e-16},  {"MSK_DPAR_INTPNT_CO_TOL_MU_RED", 1e-8},
              {"MSK_DPAR_BASIS_REL_TOL_S", 1e-12},    {"MSK_DPAR_BASIS_TOL_S", 1e-7},
              {"MSK_DPAR_BASIS_TOL_X", 1e-7},         {"MSK_DPAR_SIM_LU_TOL_REL_PIV", 0.01}};
  for (const auto &r : rows) {
    // The start value of -1 matches no row, so a query that leaves its output untouched is
    // noticed.
    double v = -1;
    EXPECT_EQ(MSK_getnadouparam(task, r.name, &v), MSK_RES_OK) << r.name;
    EXPECT_EQ(v, r.value) << r.name;
  }
  int off = 0;
  EXPECT_EQ(MSK_getnaintparam(task, "MSK_IPAR_INTPNT_OFF_COL_TRH", &off), MSK_RES_OK);
  EXPECT_EQ(off, 40);
}

// Covers the round trip for integer and double parameters, then the refusals, and finally that a
// refused value did not replace the stored one.
TEST_F(MskTask, ParametersByNameAndIndex) {
  EXPECT_EQ(MSK_putnaintparam(task, "MSK_IPAR_INTPNT_MAX_ITERATIONS", 77), MSK_RES_OK);
  int v = 0;
  EXPECT_EQ(MSK_getnaintparam(task, "MSK_IPAR_INTPNT_MAX_ITERATIONS", &v), MSK_RES_OK);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(MSK_putnadouparam(task, "MSK_DPAR_INTPNT_TOL_REL_GAP", 1e-9), MSK_RES_OK);
  double d = 0;
  EXPECT_EQ(MSK_getnadouparam(task, "MSK_DPAR_INTPNT_TOL_REL_GAP", &d), MSK_RES_OK);
  EXPECT_EQ(d, 1e-9);
  // Written by index and read back by name, which shows that both forms reach the same stored
  // parameter.
  EXPECT_EQ(MSK_putintparam(task, MSK_IPAR_WRITE_GENERIC_NAMES, 1), MSK_RES_OK);
  EXPECT_EQ(MSK_getnaintparam(task, "MSK_IPAR_WRITE_GENERIC_NAMES", &v), MSK_RES_OK);
  EXPECT_EQ(v, 1);

  EXPECT_EQ(MSK_putnaintparam(task, "MSK_IPAR_NO_SUCH", 1), MSK_RES_ERR_PARAM_NAME);
  EXPECT_EQ(MSK_putnadouparam(task, "MSK_DPAR_NO_SUCH", 1), MSK_RES_ERR_PARAM_NAME);
  EXPECT_EQ(MSK_putnaintparam(task, nullptr, 1), MSK_RES_ERR_PARAM_NAME);
  EXPECT_EQ(MSK_putnaintparam(task, "MSK_IPAR_CHECK_CONVEXITY", 9), MSK_RES_ERR_PARAM_VALUE);
  // NaN needs its own case because each ordered comparison with it is false, so a range check
  // written as "below minimum or above maximum" would let it through.
  EXPECT_EQ(MSK_putnadouparam(task, "MSK_DPAR_INTPNT_TOL_PFEAS", NAN), MSK_RES_ERR_PARAM_VALUE);
  EXPECT_EQ(MSK_putintparam(task, 99999, 1), MSK_RES_ERR_PARAM_NAME);
  EXPECT_EQ(MSK_getnaintparam(task, "MSK_IPAR_LOG", nullptr), MSK_RES_ERR_NULL_POINTER);
  // Unchanged after the refusals.
  EXPECT_EQ(MSK_getnaintparam(task, "MSK_IPAR_CHECK_CONVEXITY", &v), MSK_RES_OK);
  EXPECT_EQ(v, 1);
}

TEST_F(MskTask, BoundAndCoefficientEditsReachTheSolve) {
  // min x0 + x1, x0 + x1 >= 1, 0 <= x <= 10
  load(1, 2, {1, 1}, {1, 1}, {MSK_BK_LO}, {1}, {kInf}, {MSK_BK_RA, MSK_BK_RA}, {0, 0}, {10, 10});
  // The row's lower bound rises from 1 to 3; the whole bound is replaced, key included.
  EXPECT_EQ(MSK_putconbound(task, 0, MSK_BK_LO, 3, kInf), MSK_RES_OK);
  // The arguments after the index are lower (1) or upper (0), then finite (1) or infinite (0),
  // then the value. Only the lower end moves, so x0 stays ranged with its upper bound of 10.
  EXPECT_EQ(MSK_chgvarbound(task, 0, 1, 1, 2.0), MSK_RES_OK);  // x0 >= 2
  int bk;
  double bl, bu;
  EXPECT_EQ(MSK_getvarbound(task, 0, &bk, &bl, &bu), MSK_RES_OK);
  EXPECT_EQ(bk, MSK_BK_RA);
  EXPECT_EQ(bl, 2.0);
  EXPECT_EQ(bu, 10.0);
  // Marking the upper end as infinite turns the key from ranged into lower-only; the 0.0 does not
  // become a bound.
  EXPECT_EQ(MSK_chgvarbound(task, 1, 0, 0, 0.0), MSK_RES_OK);  // x1 upper bound removed
  EXPECT_EQ(MSK_getvarbound(task, 1, &bk, &bl, &bu), MSK_RES_OK);
  EXPECT_EQ(bk, MSK_BK_LO);
  int sub[] = {0, 1};
  double cost[] = {2, 1};
  // Costs are replaced and not added to: the objective goes from x0 + x1 to 2 x0 + x1, and the
  // fixed term then adds 5.
  EXPECT_EQ(MSK_putclist(task, 2, sub, cost), MSK_RES_OK);
  EXPECT_EQ(MSK_putcfix(task, 5), MSK_RES_OK);
  EXPECT_EQ(MSK_putaij(task, 0, 1, 2.0), MSK_RES_OK);  // x0 + 2 x1 >= 3
  EXPECT_EQ(MSK_getconbound(task, 0, &bk, &bl, &bu), MSK_RES_OK);
  EXPECT_EQ(bl, 3.0);
  // The model is now min 2 x0 + x1 + 5 with x0 + 2 x1 >= 3, x0 in [2, 10] and x1 >= 0. Raising x0
  // by 1 costs 2 and saves only 0.5 on x1, so x0 stays at its lower bound.
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  auto s = solution(MSK_SOL_ITR);
  // x0 = 2, x1 = 0.5: 2*2 + 0.5 + 5
  EXPECT_NEAR(s.pobj, 9.5, 1e-7);
  EXPECT_NEAR(s.xx[0], 2.0, 1e-7);
  EXPECT_NEAR(s.xx[1], 0.5, 1e-7);

  int subs[] = {0, 1, 0};
  int keys[] = {MSK_BK_FX, MSK_BK_FX, MSK_BK_FX};
  double lo[] = {1, 1, 1}, up[] = {1, 1, 1};
  // Both variables are fixed at 1. Only the first two entries are read, as the count says.
  EXPECT_EQ(MSK_putvarboundlist(task, 2, subs, keys, lo, up), MSK_RES_OK);
  double three[] = {3};
  // The list's first entry now names row 0, which is fixed at 3. This agrees with the fixed
  // variables, since 1 + 2 * 1 = 3.
  EXPECT_EQ(MSK_putconboundlist(task, 1, subs, keys, three, three), MSK_RES_OK);
  // Solving again must pick up the edits made since the last solve: the objective is 2 + 1 + 5 = 8
  // and the row activity is 3.
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  s = solution(MSK_SOL_ITR);
  EXPECT_NEAR(s.pobj, 8.0, 1e-7);
  EXPECT_NEAR(s.xc[0], 3.0, 1e-7);
}

// Every refused call answers its code and leaves the task as it was.
TEST_F(MskTask, BadInputGetsDocumentedCodesAndChangesNothing) {
  // A valid one-row, two-variable model is loaded first, so that there is something the refused
  // calls could damage.
  load(1, 2, {1, 1}, {1, 1}, {MSK_BK_LO}, {1}, {kInf}, {MSK_BK_LO, MSK_BK_LO}, {0, 0},
       {kInf, kInf});
  // Row 5 does not exist in a one-row model. The other arrays are valid, so each inputdata case
  // has a single defect and its code can be tied to that defect.
  int ptrb[] = {0, 1}, ptre[] = {1, 2}, bad_sub[] = {0, 5}, rows00[] = {0, 0};
  double val[] = {1, 1}, c[] = {1, 1};
  int bkc[] = {MSK_BK_LO}, bkx[] = {MSK_BK_LO, MSK_BK_LO}, bad_bk[] = {MSK_BK_LO, 17};
  double blc[] = {1}, buc[] = {kInf}, blx[] = {0, 0}, bux[] = {kInf, kInf};
  // Used as a pair, sub2 and sub2 + 1 describe entry (0, 1), which lies above the diagonal where
  // only the lower triangle is accepted. sub3 + 2 points at index 2, one past the last variable.
  int sub2[] = {0, 1}, sub3[] = {0, 1, 2};
  double q[] = {1, 1};
  int64_t idx = 0;
  int m1[] = {0, 1}, dup[] = {1, 1};
  // The calls run while the table is being initialized, in the order written, and their codes are
  // compared only afterwards. Each call therefore sees the task as the earlier ones left it, and a
  // wrongly accepted edit can affect later rows.
  struct Case {
    const char *what;
    int got, want;
  } cases[] = {
      {"inputdata row index",
       MSK_inputdata(task, 1, 2, 1, 2, c, 0, ptrb, ptre, bad_sub, val, bkc, blc, buc, bkx, blx,
                     bux),
       MSK_RES_ERR_INDEX},
      {"inputdata bound key",
       MSK_inputdata(task, 1, 2, 1, 2, c, 0, ptrb, ptre, rows00, val, bkc, blc, buc, bad_bk, blx,
                     bux),
       MSK_RES_ERR_BOUND_KEY},
      {"inputdata null bounds",
       MSK_inputdata(task, 1, 2, 1, 2, c, 0, ptrb, ptre, rows00, val, bkc, blc, buc, bkx, nullptr,
                     bux),
       MSK_RES_ERR_NULL_POINTER},
      {"inputdata sizes",
       MSK_inputdata(task, 0, 2, 1, 2, c, 0, ptrb, ptre, rows00, val, bkc, blc, buc, bkx, blx, bux),
       MSK_RES_ERR_DIMENSION},
      {"putaij column", MSK_putaij(task, 0, 2, 1.0), MSK_RES_ERR_INDEX},
      {"putaijlist null", MSK_putaijlist(task, 2, sub2, nullptr, val), MSK_RES_ERR_NULL_POINTER},
      {"putclist index", MSK_putclist(task, 1, sub3 + 2, val), MSK_RES_ERR_INDEX},
      {"chgvarbound index", MSK_chgvarbound(task, 9, 1, 1, 0.0), MSK_RES_ERR_INDEX},
      {"putconbound key", MSK_putconbound(task, 0, 9, 0, 0), MSK_RES_ERR_BOUND_KEY},
      {"putconbound ranged reversed", MSK_putconbound(task, 0, MSK_BK_RA, 2, 1),
       MSK_RES_ERR_BOUND_KEY},
      {"putvarboundlist index", MSK_putvarboundlist(task, 1, sub3 + 2, bkx, blx, bux),
       MSK_RES_ERR_INDEX},
      {"putqobj upper triangle", MSK_putqobj(task, 1, sub2, sub2 + 1, q),
       MSK_RES_ERR_QOBJ_UPPER_TRIANGLE},
      {"putqcon upper triangle", MSK_putqcon(task, 1, sub2, sub2, sub2 + 1, q),
       MSK_RES_ERR_QCON_UPPER_TRIANGLE},
      {"putqcon constraint index", MSK_putqcon(task, 1, sub3 + 2, sub2, sub2, q),
       MSK_RES_ERR_INDEX},
      {"putqobj null", MSK_putqobj(task, 1, nullptr, sub2, q), MSK_RES_ERR_NULL_POINTER},
      {"cone type", MSK_appendcone(task, 3, 0, 2, m1), MSK_RES_ERR_CONE_TYPE},
      {"exponential cone size", MSK_appendcone(task, MSK_CT_PEXP, 0, 2, m1), MSK_RES_ERR_CONE_SIZE},
      {"rotated cone size", MSK_appendcone(task, MSK_CT_RQUAD, 0, 1, m1), MSK_RES_ERR_CONE_SIZE},
      {"power cone parameter", MSK_appendcone(task, MSK_CT_PPOW, 1.5, 2, m1),
       MSK_RES_ERR_CONE_PARAMETER},
      {"cone member index", MSK_appendcone(task, MSK_CT_QUAD, 0, 3, sub3), MSK_RES_ERR_INDEX},
      {"cone repeated member", MSK_appendcone(task, MSK_CT_QUAD, 0, 2, dup),
       MSK_RES_ERR_CONE_OVERLAP},
      {"cone null members", MSK_appendcone(task, MSK_CT_QUAD, 0, 2, nullptr),
       MSK_RES_ERR_NULL_POINTER},
      {"symmetric matrix upper entry", MSK_appendsparsesymmat(task, 2, 1, sub2, sub2 + 1, q, &idx),
       MSK_RES_ERR_SYM_MAT},
      {"barcj without bar variable", MSK_putbarcj(task, 0, 0, nullptr, nullptr), MSK_RES_ERR_INDEX},
      {"bar variable order", MSK_appendbarvars(task, 1, sub2), MSK_RES_ERR_DIMENSION},
      {"unknown information item",
       [&] {
         // A lambda called on the spot gives the call its output variable and still yields one
         // value for the table row.
         double d;
         return MSK_getnadouinf(task, "MSK_DINF_NO_SUCH", &d);
       }(),
       MSK_RES_ERR_INF_NAME},
      {"solve with basis before init",
       [&] {
         // No basis has been set up on this task, so the call must be refused before it has any
         // factors to solve with.
         int nz = 0;
         int s0[1];
         double v0[1];
         return MSK_solvewithbasis(task, 0, &nz, s0, v0);
       }(),
       MSK_RES_ERR_BASIS},
      {"null task", MSK_putcfix(nullptr, 1.0), MSK_RES_ERR_NULL_TASK},
      {"null output", MSK_getnumvar(task, nullptr), MSK_RES_ERR_NULL_POINTER},
  };
  for (const Case &k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  // The model is the one loaded first.
  int m = 0, n = 0;
  // Two of the refused inputdata calls would have passed through most of their arguments, so the
  // counts and the row bound are read back to show that no part of them was kept.
  MSK_getnumcon(task, &m);
  MSK_getnumvar(task, &n);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(n, 2);
  int bk;
  double bl, bu;
  MSK_getconbound(task, 0, &bk, &bl, &bu);
  EXPECT_EQ(bk, MSK_BK_LO);
  EXPECT_EQ(bl, 1.0);
  // The solve checks what the getters do not show: the loaded model, min x0 + x1 with x0 + x1 >=
  // 1, still has the optimum 1.
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  auto s = solution(MSK_SOL_ITR);
  EXPECT_NEAR(s.pobj, 1.0, 1e-7);  // no cone, no quadratic term was accepted
}

// Without a simplex runner installed (the standalone layer) the simplex
// values of the optimizer answer that they are unavailable.
TEST_F(MskTask, SimplexOptimizersAreNotAvailableWithoutARunner) {
  // The runner is set without naming a task, so it is shared by the tests in this process. It is
  // saved here and put back at the end, or later simplex tests would find none.
  const tarvo_msk::SimplexRunner saved = tarvo_msk::simplex_runner();
  tarvo_msk::set_simplex_runner(nullptr);
  load(1, 1, {1}, {1}, {MSK_BK_LO}, {1}, {kInf}, {MSK_BK_LO}, {0}, {kInf});
  for (int o :
       {MSK_OPTIMIZER_PRIMAL_SIMPLEX, MSK_OPTIMIZER_DUAL_SIMPLEX, MSK_OPTIMIZER_FREE_SIMPLEX}) {
    // Setting the parameter succeeds for each of these values; the refusal comes only from the
    // optimize call.
    ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_OPTIMIZER", o), MSK_RES_OK);
    EXPECT_EQ(MSK_optimize(task), MSK_RES_ERR_OPTIMIZER_UNAVAILABLE);
  }
  tarvo_msk::set_simplex_runner(saved);
}

TEST_F(MskTask, WriteDataChoosesTheFormatByExtension) {
  // One row and two variables, sizes that reappear in the header of the plain format below.
  load(1, 2, {1, 2}, {1, 1}, {MSK_BK_UP}, {-kInf}, {4}, {MSK_BK_LO, MSK_BK_LO}, {0, 0},
       {kInf, kInf});
  std::string dir = ::testing::TempDir();
  std::string opf = dir + "/msk_write_test.opf", plain = dir + "/msk_write_test.task";
  ASSERT_EQ(MSK_writedata(task, opf.c_str()), MSK_RES_OK);
  ASSERT_EQ(MSK_writedata(task, plain.c_str()), MSK_RES_OK);
  // Reading the files back checks the content and not just the return code: the .opf file opens
  // with a comment section, while the .task file starts with a line holding the row and column
  // counts, 1 and 2.
  std::ifstream a(opf), b(plain);
  std::string first_a, first_b;
  std::getline(a, first_a);
  std::getline(b, first_b);
  EXPECT_EQ(first_a, "[comment]");
  EXPECT_EQ(first_b, "TASK 1 2 0");
  // The extension is valid here, so the error comes from the missing directory. A null file name
  // is a different error from a file that cannot be written.
  EXPECT_EQ(MSK_writedata(task, "/nonexistent-dir/x.opf"), MSK_RES_ERR_FILE_WRITE);
  EXPECT_EQ(MSK_writedata(task, nullptr), MSK_RES_ERR_NULL_POINTER);
  std::remove(opf.c_str());
  std::remove(plain.c_str());
}

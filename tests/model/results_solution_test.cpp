// Reading solutions, bases and statuses back from the solution blocks.
#include <cstring>

#include "results_fixture.h"
#include "mip/mip_state.h"

namespace results_test {
namespace {

using Solution = ResultsTest;

// Each vector has its own range of ten: 10 + j for primal values, 20 + i for duals, 30 + i for
// slacks and 40 + j for reduced costs. A wrong array or a shifted index therefore shows in the
// numbers. The vectors are read once through the named getters and once through `ZQgetSolution`,
// and both ways must agree.
TEST_F(Solution, VectorsMatchTheBlockAndKindsAgree) {
  solve_lp();
  std::vector<double> x(4), xk(4), y(3), yk(3), s(3), sk(3), d(4), dk(4);
  ASSERT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
  ASSERT_EQ(ZQgetDualSolution(model_, y.data()), 0);
  ASSERT_EQ(ZQgetSlacks(model_, s.data()), 0);
  ASSERT_EQ(ZQgetReducedCosts(model_, d.data()), 0);
  EXPECT_EQ(x, (std::vector<double>{10, 11, 12, 13}));
  EXPECT_EQ(y, (std::vector<double>{20, 21, 22}));
  EXPECT_EQ(s, (std::vector<double>{30, 31, 32}));
  EXPECT_EQ(d, (std::vector<double>{40, 41, 42, 43}));
  ASSERT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_PRIMAL, xk.data()), 0);
  ASSERT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_DUAL, yk.data()), 0);
  ASSERT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_SLACK, sk.data()), 0);
  ASSERT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_REDCOST, dk.data()), 0);
  EXPECT_EQ(x, xk);
  EXPECT_EQ(y, yk);
  EXPECT_EQ(s, sk);
  EXPECT_EQ(d, dk);
  double obj = 0;
  ASSERT_EQ(ZQgetObjective(model_, &obj), 0);
  EXPECT_EQ(obj, 7.5);
}

// Row vectors hold exactly the model's rows, also while a MIP search keeps
// cut rows in the block: the host sized its array from the row count.
TEST_F(Solution, RowVectorsNeverRunPastTheModelRows) {
  solve_lp();
  model_->SplexPam_->inMIP = 1;
  const double sentinel = -777;
  // Twice the three rows of the model, so a copy that runs on into cut rows lands on a sentinel
  // and not outside the array.
  std::vector<double> y(6, sentinel), s(6, sentinel), v(6, sentinel);
  std::vector<int> rb(6, -99);
  ASSERT_EQ(ZQgetDualSolution(model_, y.data()), 0);
  ASSERT_EQ(ZQgetSlacks(model_, s.data()), 0);
  ASSERT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_DUAL, v.data()), 0);
  // A null column array is accepted: just the row part of the basis is copied.
  ASSERT_EQ(ZQgetBasis(model_, nullptr, rb.data()), 0);
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(y[i], sentinel);
    EXPECT_EQ(s[i], sentinel);
    EXPECT_EQ(v[i], sentinel);
    EXPECT_EQ(rb[i], -99);
  }
  // The first entry did change, so the untouched tail is not the result of a call that copied
  // nothing.
  EXPECT_EQ(rb[0], 2);
  model_->SplexPam_->inMIP = 0;
}

// A model without rows has empty row vectors: they read back (nothing to
// copy) once it is solved, as its column vectors do.
TEST_F(Solution, ModelWithoutRowsGivesItsEmptyRowVectors) {
  // One variable with cost 1 and lower bound 2, and no rows. Nothing but the bound holds it, so it
  // ends at 2, and without duals its reduced cost is the plain cost 1.
  double c[] = {1}, lb[] = {2}, ub[] = {1e30};
  int beg[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 0, 1, 1, 0, c, nullptr, nullptr, 0, beg, nullptr, nullptr,
                         nullptr, lb, ub),
            0);
  int st = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &st), 0);
  double y[1] = {-7}, s[1] = {-7}, x[1] = {0}, d[1] = {0};
  EXPECT_EQ(ZQgetDualSolution(model_, y), 0);
  EXPECT_EQ(ZQgetSlacks(model_, s), 0);
  // The calls report success but write nothing, so the -7 put in beforehand is still there.
  EXPECT_EQ(y[0], -7);
  EXPECT_EQ(s[0], -7);
  ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
  ASSERT_EQ(ZQgetReducedCosts(model_, d), 0);
  EXPECT_EQ(x[0], 2);
  EXPECT_EQ(d[0], 1);
}

TEST_F(Solution, UnavailableSolutionsAnswerNotAvailable) {
  double buf[8] = {};
  // No block at all.
  load_small();
  EXPECT_EQ(ZQgetPrimalSolution(model_, buf), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetObjective(model_, buf), ZQERR_INFO_NOT_AVAILABLE);
  // The missing block is reported even though both arrays are null, so this is not treated as a
  // null argument error.
  EXPECT_EQ(ZQgetBasis(model_, nullptr, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  solve_lp();
  struct Case {
    const char *what;
    void (*spoil)(ZQmodel *);
  } cases[] = {
      {"infeasible or unbounded", [](ZQmodel *m) { m->sol->model_status = ZQ_STATUS_INFORUNB; }},
      {"primal status unloaded", [](ZQmodel *m) { m->sol->primal_status = ZQ_STATUS_UNLOADED; }},
      {"callback data limit", [](ZQmodel *m) { m->cb_access = -1; }},
      // Rows were added after the solve: the block has no values for them.
      {"block smaller than the model", [](ZQmodel *m) { m->sol->nrows_alloc = m->ncons - 1; }},
  };
  for (const Case &c : cases) {
    // This copies the struct and not the arrays behind its pointers. That is enough because the
    // cases change only scalar fields, and the queries in between are refused.
    ZQsol saved = *model_->sol;
    // `cb_access` belongs to the model and not to the block, so it has to be saved and restored
    // separately.
    int access = model_->cb_access;
    c.spoil(model_);
    // Column vectors are refused as well when only the rows do not fit: with `nrows_alloc` at 2
    // for a model of 3 rows, the whole block counts as unavailable.
    EXPECT_EQ(ZQgetPrimalSolution(model_, buf), ZQERR_INFO_NOT_AVAILABLE) << c.what;
    EXPECT_EQ(ZQgetDualSolution(model_, buf), ZQERR_INFO_NOT_AVAILABLE) << c.what;
    EXPECT_EQ(ZQgetReducedCostsCone(model_, buf), ZQERR_INFO_NOT_AVAILABLE) << c.what;
    EXPECT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_SLACK, buf), ZQERR_INFO_NOT_AVAILABLE) << c.what;
    *model_->sol = saved;
    model_->cb_access = access;
  }
  // Null arguments.
  EXPECT_EQ(ZQgetPrimalSolution(nullptr, buf), ZQERR_ILLEGAL_NULL_POINTER);
  // The block has been restored by now, so the error can come only from the null argument.
  EXPECT_EQ(ZQgetPrimalSolution(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetObjective(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_PRIMAL, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_NE(log_.find("Error 2010"), std::string::npos);
}

TEST_F(Solution, UnknownSolutionKindIsAnErrorAndWritesNothing) {
  solve_lp();
  for (int kind : {0, 10, 19, -1}) {
    double buf[4] = {-5, -5, -5, -5};
    // An unknown kind gets the same code as a missing solution, and the -5 in the buffer shows
    // that the refusal comes before any copying.
    EXPECT_EQ(ZQgetSolution(model_, kind, buf), ZQERR_INFO_NOT_AVAILABLE) << kind;
    EXPECT_EQ(buf[0], -5);
  }
}

TEST_F(Solution, InteriorPointKindsFollowTheSolutionSource) {
  solve_lp();
  ZQsol *s = model_->sol;
  std::vector<double> x(4);
  // No interior-point solution yet.
  EXPECT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_IPM_PRIMAL, x.data()), ZQERR_INFO_NOT_AVAILABLE);
  // A barrier run without crossover: its own arrays.
  s->ipm_status = ZQ_STATUS_OPTIMAL;
  // The values 50 to 53 differ from the basic ones, 10 to 13, so `x[3]` tells which array was
  // read: 53 or 13.
  for (int j = 0; j < 4; ++j) s->ipm_x[j] = 50 + j;
  ASSERT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_IPM_PRIMAL, x.data()), 0);
  EXPECT_EQ(x[3], 53);
  // With the interior-point result as the model's solution the basic arrays
  // are the answer, and the basic kinds are not available.
  model_->SplexPam_->solver_ipmsol = 1;
  // `ipm_status` and `ipm_x` are unchanged since the last query, so the answer 13 is due to
  // `solver_ipmsol` alone.
  ASSERT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_IPM_PRIMAL, x.data()), 0);
  EXPECT_EQ(x[3], 13);
  EXPECT_EQ(ZQgetSolution(model_, ZQ_SOLUTION_PRIMAL, x.data()), ZQERR_INFO_NOT_AVAILABLE);
  model_->SplexPam_->solver_ipmsol = 0;
}

TEST_F(Solution, BasisAndEverythingAtOnce) {
  solve_lp();
  std::vector<int> cb(4), rb(3);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  // The entries 0 and 1 here and 2 in the first row number the basic variables through columns and
  // then rows: three basics for three rows. The others hold a bound code.
  EXPECT_EQ(cb, (std::vector<int>{0, 1, ZQ_BASTYPE_ATLO, ZQ_BASTYPE_ATLO}));
  EXPECT_EQ(rb, (std::vector<int>{2, ZQ_BASTYPE_ATUP, ZQ_BASTYPE_ATUP}));

  int ms = 0, ps = 0, ds = 0, bs = 0;
  std::vector<double> x(4), s(3), y(3), d(4);
  double pobj = 0, dobj = 0, pinf = 0, dinf = 0;
  ASSERT_EQ(ZQgetSolution2(model_, 0, &ms, &ps, &ds, &bs, cb.data(), rb.data(), x.data(), s.data(),
                           y.data(), d.data(), &pobj, &dobj, &pinf, &dinf),
            0);
  EXPECT_EQ(ms, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(bs, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(x[1], 11);
  EXPECT_EQ(s[2], 32);
  EXPECT_EQ(y[0], 20);
  EXPECT_EQ(d[3], 43);
  // The dual objective differs from the primal 7.5, so swapped output pointers would show here.
  EXPECT_EQ(dobj, 7.25);
  // Every vector is required.
  EXPECT_EQ(ZQgetSolution2(model_, 0, &ms, &ps, &ds, &bs, cb.data(), rb.data(), x.data(), nullptr,
                           y.data(), d.data(), &pobj, &dobj, &pinf, &dinf),
            ZQERR_ILLEGAL_NULL_POINTER);
  // Kind -1 asks for the interior-point vectors, which do not exist here.
  EXPECT_EQ(ZQgetSolution2(model_, -1, &ms, &ps, &ds, &bs, cb.data(), rb.data(), x.data(), s.data(),
                           y.data(), d.data(), &pobj, &dobj, &pinf, &dinf),
            ZQERR_INFO_NOT_AVAILABLE);
  // The other statuses still say optimal; the basis has its own status, and that alone now blocks
  // it.
  model_->sol->basic_status = ZQ_STATUS_UNLOADED;
  EXPECT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Solution, ConeReducedCostsAreZeroWithoutCones) {
  solve_lp();
  // Starting from 9.0 shows that the call really writes the zeros and does not merely leave the
  // array alone.
  std::vector<double> d(4, 9.0);
  ASSERT_EQ(ZQgetReducedCostsCone(model_, d.data()), 0);
  EXPECT_EQ(d, (std::vector<double>(4, 0.0)));
}

// The reported status and access to the incumbent follow different rules. The status query may
// derive its answer from the start code or from a nested solve, while the incumbent depends on
// `MIPstatus` as stored.
TEST_F(Solution, MipStatusRuleAndIncumbent) {
  solve_mip(ZQ_STATUS_UNKNOWN);
  int st = 0;
  double obj = 0;
  std::vector<double> x(4);
  // A solution established outside the tree reads as feasible, but the
  // stored status still gates the incumbent itself.
  model_->mip->rs_mip_start_code = 2;
  ASSERT_EQ(ZQgetMIPSolutionStatus(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_FEASIBLE);
  EXPECT_EQ(ZQgetMIPSolution(model_, &obj, x.data()), ZQERR_INFO_NOT_AVAILABLE);
  // Override mode reports the nested solve's status.
  model_->mipsol->mip_ext = 1;
  model_->mipsol->mip_ext_status = ZQ_STATUS_INFEASIBLE;
  // The start code is still 2, so this also shows that override mode takes precedence over the
  // feasible answer above.
  ASSERT_EQ(ZQgetMIPSolutionStatus(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE);
  model_->mipsol->mip_ext = 0;
  // A null result pointer is accepted here and the call returns 0, unlike `ZQgetObjective`, which
  // reports an error.
  EXPECT_EQ(ZQgetMIPSolutionStatus(model_, nullptr), 0);

  // From here on the stored status is optimal, so the incumbent, its objective and the bound can
  // all be read.
  model_->mipsol->MIPstatus = ZQ_STATUS_OPTIMAL;
  ASSERT_EQ(ZQgetMIPSolution(model_, &obj, x.data()), 0);
  EXPECT_EQ(obj, 11.0);
  EXPECT_EQ(x, (std::vector<double>{1, 2, 3, 4}));
  double o2 = 0;
  ASSERT_EQ(ZQgetMIPObjective(model_, &o2), 0);
  EXPECT_EQ(o2, 11.0);
  double bound = 0;
  ASSERT_EQ(ZQgetObjBestBound(model_, &bound), 0);
  EXPECT_EQ(bound, 10.0);
  // The incumbent is still present and optimal; the callback data limit blocks it just as it
  // blocks the LP vectors.
  model_->cb_access = -1;
  EXPECT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), ZQERR_INFO_NOT_AVAILABLE);
  model_->cb_access = 0;
  // Once the block is gone there is no status left to derive, so even the status query is refused.
  ZQmipdeleteSolution(&model_->mipsol);
  EXPECT_EQ(ZQgetMIPSolutionStatus(model_, &st), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Solution, MipDualsComeFromTheCachesOrAreNotAvailable) {
  solve_mip(ZQ_STATUS_OPTIMAL);
  std::vector<double> y(3);
  // The first query re-solves the model with its integers fixed and keeps
  // all four caches.
  ASSERT_EQ(ZQgetMIPDualSolution(model_, y.data()), 0);
  ZQmipsol *s = model_->mipsol;
  ASSERT_NE(s->mip_y, nullptr);
  ASSERT_NE(s->mip_dj, nullptr);
  ASSERT_NE(s->mip_cbas, nullptr);
  ASSERT_NE(s->mip_rbas, nullptr);
  EXPECT_EQ(std::vector<double>(s->mip_y, s->mip_y + 3), y);
  // The block owns these arrays and they come from the C allocator, hence `free` here and `calloc`
  // for the replacements. Until the pointers are set again below they dangle, so no library call
  // may come in between.
  free(s->mip_y), free(s->mip_dj), free(s->mip_cbas), free(s->mip_rbas);
  // Caches left by an earlier computation are copied without solving.
  s->mip_y = static_cast<double *>(calloc(3, sizeof(double)));
  s->mip_dj = static_cast<double *>(calloc(4, sizeof(double)));
  s->mip_cbas = static_cast<int *>(calloc(4, sizeof(int)));
  s->mip_rbas = static_cast<int *>(calloc(3, sizeof(int)));
  // Values put in by hand: reading back 5.5, -1.5 and 7 shows that the caches were copied and not
  // computed again.
  s->mip_y[2] = 5.5;
  s->mip_dj[0] = -1.5;
  s->mip_rbas[1] = 7;
  std::vector<double> d(4);
  std::vector<int> cb(4), rb(3);
  ASSERT_EQ(ZQgetMIPDualSolution(model_, y.data()), 0);
  ASSERT_EQ(ZQgetMIPReducedCosts(model_, d.data()), 0);
  ASSERT_EQ(ZQgetMIPBasis(model_, cb.data(), rb.data()), 0);
  EXPECT_EQ(y[2], 5.5);
  EXPECT_EQ(d[0], -1.5);
  EXPECT_EQ(rb[1], 7);
  // Unlike `ZQgetBasis`, which takes a null column array, this call treats null arrays as an
  // error.
  EXPECT_EQ(ZQgetMIPBasis(model_, nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  s->MIPstatus = ZQ_STATUS_INFEASIBLE;
  // The caches are still filled, so the stored status is checked before they are used.
  EXPECT_EQ(ZQgetMIPDualSolution(model_, y.data()), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Solution, StatusNames) {
  EXPECT_STREQ(zqi_get_model_szstatus(0), "N/A");
  // Codes on both sides of the table, 16 above and -1 below, must give the fallback text and not
  // index outside it.
  EXPECT_STREQ(zqi_get_model_szstatus(16), "N/A");
  EXPECT_STREQ(zqi_get_model_szstatus(-1), "N/A");
  EXPECT_STREQ(zqi_get_model_szstatus(13), "UNLOADED");
  EXPECT_STREQ(zqi_get_model_szstatus(6), "INFEASIBLE OR UNBOUNDED");
  // The copy belongs to the caller, who releases it with `free`; a null input gives null back.
  char *copy = zqi_strdup("pool");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "pool");
  free(copy);
  EXPECT_EQ(zqi_strdup(nullptr), nullptr);
}

TEST_F(Solution, WhereTheLastReadOrSolveFailed) {
  solve_lp();
  int row = -1;
  // The solve ended optimal, so there is no failing row to report.
  EXPECT_EQ(ZQgetErrorRowIndex(model_, &row), ZQERR_INFO_NOT_AVAILABLE);
  // The status opens the query and `rs_error_row` supplies the answer, so both have to be set; the
  // row number comes back unchanged.
  model_->sol->primal_status = ZQ_STATUS_NUMERICAL_ERROR;
  model_->rs_error_row = 2;
  ASSERT_EQ(ZQgetErrorRowIndex(model_, &row), 0);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(ZQgetErrorRowIndex(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetErrorRowIndex(nullptr, &row), ZQERR_ILLEGAL_NULL_POINTER);
  // Both outputs start with leftovers, so the 0 and the empty text show that the call overwrites
  // them when there is no read error to report, and that it still returns 0.
  int line = 5;
  char text[1024] = "stale";
  EXPECT_EQ(ZQgetFileError(model_, &line, text), 0);
  EXPECT_EQ(line, 0);
  EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace results_test

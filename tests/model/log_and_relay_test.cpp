// Model log, statistics lines, host handles, release functions and the
// external solver relay table.
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>

#include "model/external_solver.h"
#include "model/results.h"
#include "model_fixture.h"

namespace model_test {
namespace {

using LogAndRelay = ModelTest;

// Checks what the model library writes to its log, which host handles it gives back, and which
// calls reach an external solver. Text reaches log_ through the fixture's callback, which appends,
// so tests clear it where older output could hide the answer. The relay tests install a table of
// fake functions that note calls in a FakeBackEnd reached through g_fake, then compare those notes
// and the number of live handles. A table must be installed before a back end model is attached,
// and it is removed before the environment is deleted. No test runs a solve: statuses, cut counts
// and similar results are written straight into the records.
TEST_F(LogAndRelay, ModelLogCutsLongTextAndHonoursLevelZero) {
  EXPECT_EQ(ZQlogmod(model_, 0, "%s", "hidden"), 0);
  EXPECT_EQ(log_, "");
  std::string big(600, 'a');
  // The return value is the full formatted length, 600, although the callback receives just the
  // first 511 characters. A caller therefore can't take the return value as the number of
  // characters logged.
  EXPECT_EQ(ZQlogmod(model_, 1, "%s", big.c_str()), 600);
  EXPECT_EQ(log_.size(), 511u);
  log_.clear();
  // A leading newline must stay in front of the thread prefix; otherwise the prefix would end the
  // previous line and the text would start a new one without it.
  ZQlogmodtid(model_, 1, "\nabc");
  EXPECT_EQ(log_, "\nThread00:  abc");
  ASSERT_EQ(ZQsetModelLogfunc(model_, nullptr, nullptr), 0);
  // With the callback removed, logging at an enabled level is no error: it returns 0, not the
  // length of the text.
  EXPECT_EQ(ZQlogmod(model_, 1, "x"), 0);
  EXPECT_EQ(ZQsetModelLogfunc(nullptr, nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(LogAndRelay, LoadPrintsSizeAndRangeLines) {
  const double c[] = {3, 0}, b[] = {1, 2, 3, 0};
  // With no length array, column j runs from beg[j] to beg[j+1]: column 0 holds row 0 alone, and
  // column 1 holds rows 1 to 3.
  const int beg[] = {0, 1, 4}, rows[] = {0, 1, 2, 3};
  const double vals[] = {1, 1, 1, 1};
  const double lb[] = {-1e30, 0}, ub[] = {1e30, 1};
  ASSERT_EQ(
      ZQloadLPData(model_, 4, 2, ZQ_MAX, 0, c, b, "LLEN", 4, beg, nullptr, vals, rows, lb, ub), 0);
  // The row types "LLEN" give two L, no G and one E row; the N row is counted apart, in the
  // brackets.
  EXPECT_NE(log_.find("le:       2, ge:       0, eq:       1, rn:       0 (ne:1)"),
            std::string::npos)
      << log_;
  EXPECT_NE(log_.find("dir:max"), std::string::npos);
  EXPECT_NE(log_.find("Matrix Coef. (A):      1.00000       1.00000       1.00000"),
            std::string::npos)
      << log_;
  // A free column with a cost and one entry is a free singleton.
  EXPECT_EQ(model_->stats->ncol_sb, 1);
  // Column 0 is the one single-entry column, since column 1 has three. Its bounds of -1e30 and
  // 1e30 make it the free one, while [0, 1] makes column 1 the boxed one.
  EXPECT_EQ(model_->stats->ncol_1nz, 1);
  EXPECT_EQ(model_->stats->ncol_fr, 1);
  EXPECT_EQ(model_->stats->ncol_bx, 1);
}

TEST_F(LogAndRelay, DensestRowsReportReadsOnlyExistingRowsAndColumns) {
  // Two rows and three columns: fewer than the five the report lists.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 8), 0);
  // Both parameters are set before the load because the report is looked for in the text that the
  // load itself logs.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRTFG, 1), 0);
  const double c[] = {1, 1, 1}, b[] = {1, 1};
  // Column 0 covers rows 0 and 1, column 1 row 0 and column 2 row 1. That gives column counts of
  // 2, 1, 1 and row counts of 2, 2.
  const int beg[] = {0, 2, 3, 4}, rows[] = {0, 1, 0, 1};
  const double vals[] = {1, 2, 3, 4};
  ASSERT_EQ(ZQloadLPData(model_, 2, 3, ZQ_MIN, 0, c, b, "LL", 4, beg, nullptr, vals, rows, nullptr,
                         nullptr),
            0);
  EXPECT_NE(log_.find("Densest 5 rows and cols"), std::string::npos) << log_;
  EXPECT_NE(log_.find("col[000000]:2"), std::string::npos) << log_;
  // Index 2 is one past the last of the two rows, and index 3 in the next check is one past the
  // last of the three columns. Either label would mean that the report had run on towards five.
  EXPECT_EQ(log_.find("row[000002]"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("col[000003]"), std::string::npos) << log_;
  int perm[3], counts[2];
  // The permutation lists column indices by rising count, so its last place belongs to column 0
  // with two entries. Columns 1 and 2 tie, so their order isn't checked.
  ASSERT_EQ(ZQgetNnzData(model_, ZQ_NNZ_COL_PERM, perm), 0);
  EXPECT_EQ(perm[2], 0);  // the densest column comes last
  ASSERT_EQ(ZQgetNnzData(model_, ZQ_NNZ_ROW_COUNT, counts), 0);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[1], 2);
  // An item outside the family writes nothing and says so.
  counts[0] = -7;
  EXPECT_EQ(ZQgetNnzData(model_, 12345, counts), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(counts[0], -7);
}

TEST_F(LogAndRelay, HostHandlesByKindAndIndex) {
  // The handle is an invented address that the test compares but never dereferences. Both calls
  // take the address of a pointer, so h is passed as &h.
  void *h = reinterpret_cast<void *>(0x1234), *out = nullptr;
  EXPECT_EQ(ZQsetJavaHandle(model_, ZQ_HANDLE_KIND_MODEL, 100, &h), ZQERR_INDEX_OUT_OF_RANGE);
  // Index 3 is a valid slot that nothing has filled. For a model that is an error, whereas the
  // environment further down reports success and a null handle.
  EXPECT_EQ(ZQgetJavaHandle(model_, ZQ_HANDLE_KIND_MODEL, 3, &out), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQsetJavaHandle(model_, ZQ_HANDLE_KIND_MODEL, 3, &h), 0);
  // A working copy reads its parent's table.
  int rc = 0;
  ZQmodel *work = ZQcreateModel(env_, &rc);
  // The link is set by hand. Nothing was stored on the working copy itself, so the handle read
  // next can only come from model_.
  work->parent = model_;
  ASSERT_EQ(ZQgetJavaHandle(work, ZQ_HANDLE_KIND_MODEL, 3, &out), 0);
  EXPECT_EQ(out, h);
  // The hand-made link is undone first, so that the deletion gets a model without a parent.
  work->parent = nullptr;
  ZQdeleteModel(&work);
  // The environment's table answers an empty slot with null.
  ASSERT_EQ(ZQsetJavaHandle(env_, ZQ_HANDLE_KIND_ENV, 0, &h), 0);
  ASSERT_EQ(ZQgetJavaHandle(env_, ZQ_HANDLE_KIND_ENV, 1, &out), 0);
  EXPECT_EQ(out, nullptr);
  // Without an object the process-wide table is used, and 2010 answered.
  EXPECT_EQ(ZQsetJavaHandle(nullptr, 0, 7, &h), ZQERR_ILLEGAL_NULL_POINTER);
  // out is cleared so that the later match with h proves that the call wrote the handle even
  // though it returned an error code.
  out = nullptr;
  EXPECT_EQ(ZQgetJavaHandle(nullptr, 0, 7, &out), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(out, h);
  void *a = reinterpret_cast<void *>(1), *b = nullptr;
  // Just the first and last of the twelve handle positions are given. Null positions must be
  // accepted both here and in the matching get call, which asks for the last one alone.
  ASSERT_EQ(ZQsetModelJavaHandles(model_, &a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, &a),
            0);
  ASSERT_EQ(ZQgetModelJavaHandles(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, &b),
            0);
  EXPECT_EQ(b, a);
  // The fixture's SetUp passed this as the user pointer of the log callback, and index -11 gives
  // that same pointer back.
  EXPECT_EQ(ZQgetObjHandle(model_, ZQ_HANDLE_KIND_MODEL, -11), this);
}

TEST_F(LogAndRelay, HessianCopyAndReleaseFunctionsKeepTheData) {
  load_small();
  // The Hessian is put together by hand. The test never frees the three arrays, so they belong to
  // the model record from here on.
  model_->hess.nnz = 2;
  model_->hess.beg1 = static_cast<int *>(std::calloc(4, sizeof(int)));
  model_->hess.idx1 = static_cast<int *>(std::calloc(2, sizeof(int)));
  model_->hess.val = static_cast<double *>(std::calloc(2, sizeof(double)));
  model_->hess.val[1] = 4.5;
  int rc = 0;
  ZQmodel *other = ZQcreateModel(env_, &rc);
  ASSERT_EQ(ZQcopyHessian(model_, other), 0);
  EXPECT_EQ(other->hess.nnz, 2);
  EXPECT_EQ(other->hess.val[1], 4.5);
  // The copy must have its own arrays, because other is deleted next while model_ goes on using
  // its data.
  EXPECT_NE(other->hess.val, model_->hess.val);
  ZQdeleteModel(&other);
  ZQfreeSolverMemory(model_);
  ZQfreeHashMemory(model_);
  // The second call finds the hash memory already released and must do nothing. The null model on
  // the next line must be tolerated too.
  ZQfreeHashMemory(model_);
  ZQfreeSolverMemory(nullptr);
  // Column 0 of the small LP has 1 in row 0 and 5 in row 2. Finding both shows that the release
  // calls left the matrix alone.
  EXPECT_EQ(col(0), (Entries{{0, 1.0}, {2, 5.0}}));
}

// A recording fake back end.
struct FakeBackEnd {
  // Notes in call order. Tests look at the last one, count equal ones, or clear the list to show
  // that a later call adds nothing.
  std::vector<std::string> calls;
  // Raised by fake_create and lowered by fake_delete_model, so 0 means that each model handed out
  // was given back.
  int handles_alive = 0;
};
// The fake functions are plain function pointers, so they find the current test's recorder through
// this global. It must be set whenever one of them that records can run.
FakeBackEnd *g_fake = nullptr;
// Only its address matters: it stands for the back end's environment pointer, and the fakes never
// read it.
int g_env_token = 0;

void *fake_create(ZQmodel *, void *, int *err) {
  *err = 0;
  // The address of the counter serves as a non-null handle. All models share it, which works
  // because the deletion ignores which handle it gets and just lowers the count.
  ++g_fake->handles_alive;
  return &g_fake->handles_alive;
}
int fake_delete_model(void **h) {
  g_fake->calls.push_back("delete_model");
  --g_fake->handles_alive;
  *h = nullptr;
  return 0;
}
int fake_delete_env(void **) {
  g_fake->calls.push_back("delete_env");
  return 0;
}
// Accepts any problem and notes nothing, so a reload leaves the list of calls unchanged.
int fake_load(ZQmodel *, void *, int, int, int, double, const double *, const double *,
              const char *, int, const int *, const int *, const double *, const int *,
              const double *, const double *) {
  return 0;
}
int fake_rhs(ZQmodel *, void *, int n, const int *, const double *v) {
  // Records the count and the first value cut to an integer: one change to 9 gives "rhs 1 9". It
  // reads v[0], so n must be at least 1.
  g_fake->calls.push_back("rhs " + std::to_string(n) + " " +
                          std::to_string(static_cast<int>(v[0])));
  return 0;
}
int fake_add_rows(ZQmodel *, void *, int n, const char *, char **, const int *, const double *,
                  const int *, const double *) {
  // Records the row count alone and touches none of the arrays, which lets a test add rows with
  // null data.
  g_fake->calls.push_back("add_rows " + std::to_string(n));
  return 0;
}
int fake_basis(ZQmodel *, void *, const int *, const int *) { return 0; }
int fake_int(ZQmodel *, void *, int id, int v) {
  // Id and value form one text, so setting parameter 4029 to 0 is noted as "int 4029=0".
  g_fake->calls.push_back("int " + std::to_string(id) + "=" + std::to_string(v));
  return 0;
}
int fake_dou(ZQmodel *, void *, int, double) { return 0; }
int fake_solve(ZQmodel *, void *, int, int *) { return 0; }
int fake_info(ZQmodel *, void *, int, void *) { return 0; }
int fake_sol(ZQmodel *, void *, int *, int *, int *, double *, double *, double *, double *,
             double *, double *) {
  return 0;
}
int fake_exit(ZQenv *, void *, void *, void *) {
  g_fake->calls.push_back("exit");
  return 0;
}

class Relay : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    g_fake = &fake_;
  }
  void TearDown() override {
    // The solver goes first, while environment and model still exist and g_fake is still set,
    // because removal calls the recording fakes. A test that has already removed the solver loses
    // nothing, since a repeated removal returns 0.
    ZQdeleteExternalSolver(env_);
    ModelTest::TearDown();
    g_fake = nullptr;
  }
  // Null positions mark relays that this back end doesn't offer, the one for objective changes
  // among them. The info relay is a parameter so that a test can leave it out and see the
  // installation refused.
  int install(ZQ_EXT_GET_INFO info = fake_info) {
    return ZQinstalExternalSolver(
        env_, 3, &g_env_token, fake_delete_env, fake_create, fake_delete_model, fake_load, nullptr,
        nullptr, fake_rhs, nullptr, nullptr, nullptr, nullptr, nullptr, fake_add_rows, nullptr,
        nullptr, nullptr, fake_basis, fake_int, fake_dou, fake_solve, info, fake_sol, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, fake_exit, nullptr, nullptr, nullptr, nullptr);
  }
  // Makes the back end's model straight through the installed table, without a solve. It
  // dereferences the table, so install() must have succeeded first.
  void attach() {
    int err = 0;
    model_->ext_model = model_xsolver(model_)->create_model(model_, nullptr, &err);
  }
  // A member and not a static, so each test starts with an empty list and no live handles.
  FakeBackEnd fake_;
};

TEST_F(Relay, InstallationChecksRequiredRelaysAndKeepsThePreviousTable) {
  ASSERT_EQ(install(), 0);
  ZQxsolver *first = env_->xsolver;
  EXPECT_EQ(install(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // Comparing the pointer, not just the id, shows that the refused installation neither replaced
  // nor rebuilt the table.
  EXPECT_EQ(env_->xsolver, first);
  EXPECT_EQ(env_->xsolver->solver_id, 3);
}

TEST_F(Relay, EditsAreForwardedOrDropTheBackEndModel) {
  load_small();
  ASSERT_EQ(install(), 0);
  attach();
  const int r = 1;
  const double v = 9;
  // Changes the right-hand side of row 1 to 9, for which the table has a relay.
  ASSERT_EQ(ZQmodifyRHS(model_, 1, &r, &v), 0);
  EXPECT_EQ(fake_.calls.back(), "rhs 1 9");
  // Structural forwarding keeps the back end's model through the release.
  ASSERT_EQ(ZQaddConstraints(model_, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(fake_.calls.back(), "add_rows 2");
  EXPECT_NE(model_->ext_model, nullptr);
  // Parameters of the external-solve set reach the back end first.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  EXPECT_EQ(fake_.calls.back(), "int 4029=0");
  // The list is emptied so that the check below can show that a parameter outside the forwarded
  // set is stored without any call to the back end.
  fake_.calls.clear();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, 1), 0);
  EXPECT_TRUE(fake_.calls.empty());
  // No relay for objective changes: the back end's model is dropped.
  const int c = 0;
  ASSERT_EQ(ZQmodifyObjective(model_, 1, &c, &v), 0);
  EXPECT_EQ(model_->ext_model, nullptr);
  // A null ext_model alone could also be a lost handle; the count of 0 proves that the delete
  // relay was called.
  EXPECT_EQ(fake_.handles_alive, 0);
}

TEST_F(Relay, RemovalReleasesEveryBackEndModelAndSwitchesItOff) {
  load_small();
  ASSERT_EQ(install(), 0);
  attach();
  // Switched on by hand so that the removal has something to reset.
  model_->SplexPam_->splex_use_external = 1;
  ASSERT_EQ(install(), 0);  // a second installation replaces the first
  EXPECT_EQ(model_->ext_model, nullptr);
  EXPECT_EQ(model_->SplexPam_->splex_use_external, 0);
  EXPECT_EQ(fake_.handles_alive, 0);
  // The count is taken before the second table is removed, so the one call belongs to the first
  // table.
  EXPECT_EQ(std::count(fake_.calls.begin(), fake_.calls.end(), "delete_env"), 1);
  ASSERT_EQ(ZQdeleteExternalSolver(env_), 0);
  EXPECT_EQ(env_->xsolver, nullptr);
  // Removing a solver when none is installed counts as success; only the null environment is an
  // error.
  EXPECT_EQ(ZQdeleteExternalSolver(env_), 0);
  EXPECT_EQ(ZQdeleteExternalSolver(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

void host_exit(void *, const char *, int, const char *) {}

TEST_F(Relay, ExitFunctionReachesTheBackEnd) {
  // The exit function is registered before the solver exists, so the installation itself has to
  // pass it on. That makes "exit" the last call noted.
  ASSERT_EQ(ZQsetEnvExitFunc(env_, host_exit, nullptr), 0);
  ASSERT_EQ(install(), 0);
  EXPECT_EQ(fake_.calls.back(), "exit");
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

TEST_F(LogAndRelay, SolveSummariesPrintDefaultsWhenResultsAreMissing) {
  load_small();
  // Drops what the load printed, so the matches below come from the summary.
  log_.clear();
  ASSERT_EQ(ZQI_DispSolStatsLP(model_), 0);
  // No solution block exists yet, so the summary falls back to a default objective and an unknown
  // status and adds an error line, but still returns 0.
  EXPECT_NE(log_.find("\nPrimal Objective   = 12345600 "), std::string::npos) << log_;
  EXPECT_NE(log_.find("Model status is unknown (12)."), std::string::npos);
  EXPECT_NE(log_.find("Error in retrieving solution stats."), std::string::npos);
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->model_status = ZQ_STATUS_OPTIMAL;
  log_.clear();
  ZQI_DispSolStatsLP(model_);
  EXPECT_NE(log_.find("Solution is optimal."), std::string::npos);
  EXPECT_EQ(log_.find("Error in retrieving"), std::string::npos);
  // An infeasible MIP prints the default objective and no empty cut family.
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  model_->mipsol->MIPstatus = ZQ_STATUS_INFEASIBLE;
  // Gomory is the one family with a count, so it gets a line while the GUB covers, at zero, get
  // none.
  model_->mipsol->cut_counts[RS_CUT_GOMORY] = 4;
  log_.clear();
  ZQI_DispSolStatsMIP(model_);
  EXPECT_NE(log_.find("Problem is infeasible"), std::string::npos);
  EXPECT_NE(log_.find("Objective Value              :                  1e+30"), std::string::npos)
      << log_;
  EXPECT_NE(log_.find("    + Gomory                 :                      4"), std::string::npos);
  EXPECT_EQ(log_.find("GUB Covers"), std::string::npos);
}

// Every family counter prints under its own name; the first figure sums the
// printed families, the second is the total-cuts item (perspective cuts are
// counted outside it, family B is not printed).
TEST_F(LogAndRelay, MipSummaryLabelsEachCutCounterByItsFamily) {
  load_small();
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  model_->mipsol->MIPstatus = ZQ_STATUS_OPTIMAL;
  const struct {
    int slot;
    const char *label;  // nullptr: no family line
    // For an ordinary family both are 7. Family B gives 0 and 7, and perspective cuts give 7 and
    // 0.
    int printed, total;  // the two figures of the cuts line
  } cases[] = {{RS_CUT_CONTRA, "Contra", 7, 7},
               {RS_CUT_OBJ, "Objective Bound", 7, 7},
               {RS_CUT_GUB_COVER, "GUB Covers", 7, 7},
               {RS_CUT_LIFT, "Lifting", 7, 7},
               {RS_CUT_FLOW_COVER, "Flow Covers", 7, 7},
               {RS_CUT_GOMORY, "Gomory", 7, 7},
               {RS_CUT_GCD, "GCD", 7, 7},
               {RS_CUT_CLIQUE, "Clique", 7, 7},
               {RS_CUT_DISAGG, "Disaggregation", 7, 7},
               {RS_CUT_PLANT_LOC, "Plant Location", 7, 7},
               {RS_CUT_LATTICE, "Lattice", 7, 7},
               {RS_CUT_COEF_REDC, "Coeff. Reduction", 7, 7},
               {RS_CUT_KNAPSUR_COVER, "Knapsack Covers", 7, 7},
               {RS_CUT_CARDGUB, "Cardinality GUB", 7, 7},
               {RS_CUT_FAMILY_A, "Soft Knapsack", 7, 7},
               {RS_CUT_FAMILY_B, nullptr, 0, 7},
               {RS_CUT_FAMILY_C, "LP Rounding", 7, 7},
               {RS_CUT_FAMILIES, "Perspective", 7, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label ? c.label : "family B");
    // Every slot is reset first; otherwise the 7 of the previous case would add a second family
    // line and raise both sums.
    std::fill(std::begin(model_->mipsol->cut_counts), std::end(model_->mipsol->cut_counts), 0);
    model_->mipsol->cut_counts[c.slot] = 7;
    log_.clear();
    ZQI_DispSolStatsMIP(model_);
    char line[80];
    if (c.label) {
      // The label is padded to 23 characters and the number right-aligned in 22, so a shifted
      // column fails as well as a wrong name.
      std::snprintf(line, sizeof line, "    + %-23s: %22d\n", c.label, 7);
      EXPECT_NE(log_.find(line), std::string::npos) << log_;
    }
    std::snprintf(line, sizeof line, "Cutting planes applied       : %22d (%d)\n", c.printed,
                  c.total);
    EXPECT_NE(log_.find(line), std::string::npos) << log_;
    // At most one family line is printed.
    size_t lines = 0;
    // Counts the prefix that starts a family line, moving on one character after each hit.
    for (size_t at = log_.find("    + "); at != std::string::npos; at = log_.find("    + ", at + 1))
      ++lines;
    EXPECT_EQ(lines, c.label ? 1u : 0u) << log_;
  }
}

TEST_F(LogAndRelay, CutTypeTableNeedsMipPrintLevelAboveFour) {
  // Level 4 is the highest that must stay silent; level 5 below is the first that prints the
  // table.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 4), 0);
  ZQI_DisplayEnabledCutTypes(model_);
  EXPECT_EQ(log_.find("CUT TYPE"), std::string::npos);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 5), 0);
  ZQI_DisplayEnabledCutTypes(model_);
  EXPECT_NE(log_.find("CUT TYPE"), std::string::npos);
  EXPECT_NE(log_.find("ZQ_MIP_GOMORY_CUTS"), std::string::npos);
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

TEST_F(LogAndRelay, RandomGeneratorsCarryTheirOwnHandleTable) {
  RG *rg = ZQcreateRG(env_, 1);
  ASSERT_NE(rg, nullptr);
  void *h = reinterpret_cast<void *>(0x77), *out = nullptr;
  // An empty slot of a generator is an error, as for a model and unlike the environment.
  EXPECT_EQ(ZQgetJavaHandle(rg, ZQ_HANDLE_KIND_RG, 5, &out), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQsetJavaHandle(rg, ZQ_HANDLE_KIND_RG, 5, &h), 0);
  ASSERT_EQ(ZQgetJavaHandle(rg, ZQ_HANDLE_KIND_RG, 5, &out), 0);
  EXPECT_EQ(out, h);
  // Index 5 worked above, so it is the kind, 9, that is refused here.
  EXPECT_EQ(ZQsetJavaHandle(rg, 9, 5, &h), ZQERR_INFO_NOT_AVAILABLE);
  ZQdisposeRG(&rg);
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

TEST_F(LogAndRelay, InternalModelDumpIsNamedAfterTheTitle) {
  load_small();
  // The file name takes the title up to its dot and adds "_p.mps", so "dump.case" becomes
  // "dump_p.mps".
  ASSERT_EQ(ZQloadNameData(model_, "dump.case", nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            0);
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("model_dump_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path here = fs::current_path();
  // The dump goes to the current directory, which is shared by the whole process. It is put back
  // right after the call, before any check and before the directory is removed.
  fs::current_path(dir);
  // Column 1 starts at 2 with two entries and column 2 starts at 5, so position 4 is a gap holding
  // row -7. The lengths must be passed along, or that entry would be read.
  SmallLp lp;
  int rc = ZQI_WriteInternalModel(model_, lp.m, lp.n, lp.c.data(), lp.beg.data(), lp.len.data(),
                                  0.0, lp.types.data(), lp.b.data(), lp.vals.data(), lp.rows.data(),
                                  lp.lb.data(), lp.ub.data());
  fs::current_path(here);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(fs::exists(dir / "dump_p.mps"));
  std::ifstream in(dir / "dump_p.mps");
  // The extra brackets around the first iterator stop the line from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ROWS"), std::string::npos);
  fs::remove_all(dir);
}

TEST_F(LogAndRelay, NonzeroHistogramsPrintUnderTheirTitles) {
  load_small();
  log_.clear();
  // The column lengths stand in for the row lengths too, since the test looks only at the titles
  // and the two means, 1.5 and 2.0, the latter printed as 2.
  ASSERT_EQ(zqi_glp_whist(model_, model_->acol_len, "Col Nonzero Hist.", 2, model_->acol_len,
                          "Row Nonzero Hist.", 1.5, 2.0, 2, 1, 4),
            0);
  EXPECT_NE(log_.find("Col Nonzero Hist. (geomean:1.5)"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Row Nonzero Hist. (geomean:2)"), std::string::npos) << log_;
}

}  // namespace
}  // namespace model_test

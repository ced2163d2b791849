// Solution summaries, MIP infeasibility of a point and the information items.
#include <climits>
#include <cstring>
#include <string>

#include "model/structured_data.h"
#include "mip/mip_state.h"
#include "results_fixture.h"

namespace results_test {
namespace {

using SolutionInfo = ResultsTest;
using Info = ResultsTest;

// The summary of a solved block is checked first, then the two readings of a block whose primal
// status is merely loaded: refused while a method is stored, empty once the method is -1.
TEST_F(SolutionInfo, LpSummary) {
  solve_lp();
  int method = -9, secs = -9, sim = 0, bar = 0, nlp = 0, ps = 0, ds = 0, bs = 0;
  double pobj = 0, dobj = 0, pinf = 0, dinf = 0;
  ASSERT_EQ(ZQgetSolutionInfo(model_, &method, &secs, &sim, &bar, &nlp, &ps, &ds, &bs, &pobj, &dobj,
                              &pinf, &dinf),
            0);
  // The block stores the method plus one, so the stored 2 reads as 1.
  EXPECT_EQ(method, 1);
  EXPECT_EQ(sim, 12);
  EXPECT_EQ(bar, 3);
  EXPECT_EQ(bs, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(dobj, 7.25);
  int it[3] = {};
  ASSERT_EQ(ZQgetIterCount(model_, &it[0], &it[1], &it[2]), 0);
  EXPECT_EQ(it[0], 12);

  // A block set up without a solve reads as empty only with method code -1.
  model_->sol->primal_status = ZQ_STATUS_LOADED;
  // The stored method is still 2 here, so the loaded status alone does not make the block count as
  // empty.
  EXPECT_EQ(ZQgetSolutionInfo(model_, &method, nullptr, &sim, nullptr, nullptr, &ps, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
  model_->sol->method = -1;
  ASSERT_EQ(ZQgetSolutionInfo(model_, &method, nullptr, &sim, nullptr, nullptr, &ps, nullptr, &bs,
                              &pobj, nullptr, nullptr, nullptr),
            0);
  // The code -1 is passed on as it is, without taking off the one.
  EXPECT_EQ(method, -1);
  // The block still holds 12 iterations and an objective of 7.5; an empty reading hides them
  // behind zeros.
  EXPECT_EQ(sim, 0);
  EXPECT_EQ(ps, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(bs, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(pobj, 0.0);
  EXPECT_EQ(ZQgetSolutionInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
}

// The same query has two sources: the running fields in model_->mip until the final flag is set,
// and the status and objective of the solution block afterwards.
TEST_F(SolutionInfo, MipSummaryDuringAndAfterTheSearch) {
  solve_mip(ZQ_STATUS_OPTIMAL);
  ZQmipsol *s = model_->mipsol;
  s->lp_count = 17;
  s->branch_count = 4;
  s->cut_counts[RS_CUT_GOMORY] = 6;
  s->cut_counts[RS_CUT_CLIQUE] = 2;
  // The running objective 12 differs from the block's 11, so the value returned tells which source
  // was read.
  model_->mip->rs_mip_cur_status = ZQ_STATUS_UNKNOWN;
  model_->mip->rs_mip_sol_count = 2;
  model_->mip->rs_mip_cur_obj = 12.0;
  int st = 0, lps = 0, gom = 0, clq = 0;
  double obj = 0;
  // The lambda repeats the query after each change of state. Outputs that are not wanted are null,
  // so the position of each argument matters.
  auto read = [&] {
    return ZQgetCurrentMIPSolutionInfo(model_, &st, &obj, nullptr, nullptr, nullptr, nullptr, &lps,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &gom, nullptr,
                                       &clq, nullptr, nullptr, nullptr, nullptr);
  };
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(st, ZQ_STATUS_FEASIBLE);  // a second solution was found
  EXPECT_EQ(obj, 12.0);
  // Work counts come from the block even while the search is still running.
  EXPECT_EQ(lps, 17);
  EXPECT_EQ(gom, 6);
  EXPECT_EQ(clq, 2);
  // From here the block's own status and objective, 11, replace the running ones.
  model_->mip->rs_mip_final_flag = 1;
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(obj, 11.0);
  int br = 0;
  ASSERT_EQ(ZQgetBranchCount(model_, &br), 0);
  EXPECT_EQ(br, 4);
  ZQmipdeleteSolution(&model_->mipsol);
  // Without a block the query is refused, although the final flag is still set.
  EXPECT_EQ(read(), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(SolutionInfo, InfeasibilityOfAMipPoint) {
  // Rows: x0 + 2 x1 <= 4; 3 x1 + 4 x2 >= 1; 5 x0 + 6 x3 = 2. Columns 0 and 3
  // are integer; x0 in [0, 10], x1 in [-1, 5].
  load_small();
  ASSERT_EQ(ZQloadVarType(model_, "ICCI"), 0);
  struct Case {
    const char *what;
    std::vector<double> x;
    // int_inf is the largest distance of an integer column from a whole number, pinf the largest
    // violation of a row or bound. In the second case x0 = -2.5 is 2.5 below its bound, and the
    // equality gives -12.5 + 12 = -0.5 against 2, again 2.5. In the last case row 0 gives 6.7 -
    // 2.4 = 4.3 against 4.
    double int_inf, pinf;
  } cases[] = {
      {"feasible, x0 halfway", {2.5, 0.5, 0, -1.75}, 0.5, 0.0},
      {"negative half, bound and equality off by 2.5", {-2.5, 0.5, 0, 2}, 0.5, 2.5},
      {"huge integer value is not rounded", {3e8, 0.5, 0, 0}, 0.0, 1.5e9 - 2},
      {"L row off by 0.3 beats bound off by 0.2", {6.7, -1.2, 1.15, -5.25}, 0.3, 0.3},
  };
  for (const Case &c : cases) {
    std::vector<double> x = c.x;
    // Neither measure can be negative, so -1 shows an output that was not written.
    double ii = -1, pi = -1;
    ASSERT_EQ(ZQcalinfeasMIPsolution(model_, &ii, &pi, x.data()), 0) << c.what;
    EXPECT_NEAR(ii, c.int_inf, 1e-9) << c.what;
    // The tolerance grows with the expected value: for 1.5e9 it is about 1.5, while for small
    // values it stays near 1e-9.
    EXPECT_NEAR(pi, c.pinf, 1e-9 * (1 + c.pinf)) << c.what;
  }
  // Without a point the incumbent is measured, when there is a usable one.
  double ii = -1, pi = -1;
  EXPECT_EQ(ZQcalinfeasMIPsolution(model_, &ii, &pi, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  // A refused call still resets the outputs, here from -1 to 0.
  EXPECT_EQ(ii, 0.0);
  // A locally optimal status does not make the incumbent usable here; the feasible status set next
  // does.
  solve_mip(ZQ_STATUS_LOCAL_OPTIMAL);
  EXPECT_EQ(ZQcalinfeasMIPsolution(model_, &ii, &pi, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  model_->mipsol->MIPstatus = ZQ_STATUS_FEASIBLE;
  ASSERT_EQ(ZQcalinfeasMIPsolution(model_, &ii, &pi, nullptr), 0);
  // The incumbent (1, 2, 3, 4) is whole in both integer columns.
  EXPECT_EQ(ii, 0.0);
  EXPECT_DOUBLE_EQ(pi, 27.0);  // 5 * 1 + 6 * 4 = 29 against 2
  // A null model gives "not available" here, not the null pointer error that most queries in these
  // tests return.
  EXPECT_EQ(ZQcalinfeasMIPsolution(nullptr, &ii, &pi, nullptr), ZQERR_INFO_NOT_AVAILABLE);
}

}  // namespace
}  // namespace results_test

namespace results_test {
namespace {

using Info = ResultsTest;

TEST_F(Info, WithoutAModelOnlyIdentificationIsAnswered) {
  int v = 0;
  EXPECT_EQ(ZQgetInfo(nullptr, ZQ_IINFO_VER_BUILD, &v), 0);
  EXPECT_EQ(v, 5099);
  // Sizes need a model, while the build number does not.
  EXPECT_EQ(ZQgetInfo(nullptr, ZQ_IINFO_NUM_CONS, &v), ZQERR_ILLEGAL_NULL_POINTER);
  // The missing output is noticed before the missing model, so this succeeds where the previous
  // size query failed.
  EXPECT_EQ(ZQgetInfo(nullptr, ZQ_IINFO_NUM_CONS, nullptr), 0);  // nothing asked
  EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, nullptr), 0);
  EXPECT_EQ(ZQgetInfo(nullptr, ZQ_IINFO_ARCH_ID, &v), 0);
  EXPECT_EQ(v, 'D');
  char text[256];
  EXPECT_EQ(ZQgetInfo(nullptr, 11242, text), 0);
  // This item names the model class, and without a model it answers with a placeholder.
  EXPECT_STREQ(text, "*?*");
  EXPECT_EQ(ZQgetInfo(nullptr, 11236, text), 0);
  EXPECT_STREQ(text, "Linux 64x86");
}

TEST_F(Info, MissingLpBlockWritesTheSensedInfinity) {
  load_small();
  int rc = 0;
  // With no solution block the status item falls back to the model's own status.
  EXPECT_EQ(info_int(ZQ_IINFO_MODEL_STATUS), model_->status);
  struct Case {
    int item;
    double min_value;  // for a minimisation
    // Missing objectives and bounds change sign with the sense: the primal objective reads 1e30
    // for a minimisation and -1e30 for a maximisation. Infeasibilities have no sense and keep
    // 1e30.
    bool sensed;       // negated for a maximisation
  } cases[] = {{ZQ_DINFO_POBJ, 1e30, true},     {ZQ_DINFO_DOBJ, -1e30, true},
               {ZQ_DINFO_PINFEAS, 1e30, false}, {ZQ_DINFO_IPM_POBJ, 1e30, true},
               {ZQ_DINFO_MSW_POBJ, 1e30, true}, {ZQ_DINFO_MIP_BESTBOUND, -1e30, true},
               {ZQ_DINFO_MIP_OBJ, 1e30, true},  {ZQ_DINFO_MIP_PFEAS, 1e30, false},
               {ZQ_DINFO_GOP_OBJ, 1e30, true},  {ZQ_DINFO_GOP_BESTBOUND, -1e30, true}};
  for (int sense : {1, -1}) {
    model_->objsense = sense;
    for (const Case &c : cases) {
      // Passing rc keeps the fixture helper from expecting success, because these items write a
      // value and return an error at once.
      EXPECT_EQ(info_dou(c.item, &rc), (c.sensed ? sense : 1) * c.min_value) << c.item;
      EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE) << c.item;
    }
  }
  model_->objsense = 1;
  // Items with no value and no default write nothing.
  EXPECT_EQ(info_int(ZQ_IINFO_SIM_ITER, &rc), -12345);
  // The helper presets -12345, so getting it back proves that the output was left alone.
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(info_int(99999, &rc), -12345);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  // An unknown id is also reported in the log, besides the error code.
  EXPECT_NE(log_.find("Unknown information item 99999."), std::string::npos) << log_;
  EXPECT_EQ(info_dou(ZQ_DINFO_CUR_OBJ, &rc), -12345.0);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Info, LpBlockItems) {
  solve_lp();
  EXPECT_EQ(info_dou(ZQ_DINFO_POBJ), 7.5);
  EXPECT_EQ(info_int(ZQ_IINFO_SIM_ITER), 12);
  // This item gives the simplex count as a double.
  EXPECT_EQ(info_dou(11227), 12.0);
  // The total adds up simplex, barrier and nonlinear iterations: 12 + 3 + 0.
  EXPECT_EQ(info_dou(11244), 15.0);
  EXPECT_EQ(info_int(ZQ_IINFO_METHOD), 1);
  EXPECT_EQ(info_int(ZQ_IINFO_BASIC_STATUS), ZQ_STATUS_BASIC_OPTIMAL);
  int rc = 0;
  info_int(ZQ_IINFO_IPM_STATUS, &rc);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  // The auxiliary count: 0 means none, negative reads as 0.
  info_int(11224, &rc);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  model_->rs_aux_count = -3;
  EXPECT_EQ(info_int(11224), 0);
  // Thread loads.
  ZQsol *s = model_->sol;
  // The loads are turned into shares of their sum: 3 and 1 out of 4 print as 75% and 25%. The
  // thread count set below tells how many entries are read.
  s->thread_load = static_cast<double *>(calloc(2, sizeof(double)));
  s->thread_load[0] = 3;
  s->thread_load[1] = 1;
  s->sim_threads = 2;
  char text[256];
  ASSERT_EQ(ZQgetInfo(model_, 11235, text), 0);
  EXPECT_STREQ(text, "|75%|25%|");
  ASSERT_EQ(ZQgetInfo(model_, ZQ_SINFO_NLP_THREAD_LOAD, text), 0);
  // No loads were stored for this solver, so it reads as a single thread that did all the work.
  EXPECT_STREQ(text, "|100%|");
}

TEST_F(Info, MipBlockItems) {
  solve_mip(ZQ_STATUS_INFEASIBLE);
  // With this start code the status reads feasible although the block says infeasible, and the
  // incumbent's objective is still given.
  model_->mip->rs_mip_start_code = 2;
  EXPECT_EQ(info_int(ZQ_IINFO_MIP_STATUS), ZQ_STATUS_FEASIBLE);
  EXPECT_EQ(info_dou(ZQ_DINFO_MIP_OBJ), 11.0);
  ZQmipsol *s = model_->mipsol;
  // 3e9 does not fit an int, so the integer item stops at INT_MAX while its double counterpart
  // returns the full count.
  s->sim_iter = 3e9;
  EXPECT_EQ(info_int(ZQ_IINFO_MIP_SIM_ITER), INT_MAX);
  EXPECT_EQ(info_dou(11362), 3e9);
  // Relative gap of 11 against 10.
  EXPECT_DOUBLE_EQ(info_dou(11358), 1.0 / 11.0);
  // An infinite bound makes the gap 1e30 instead of a computed ratio.
  s->mip_bestbound = 1e30;
  EXPECT_EQ(info_dou(11358), 1e30);
  // Override mode with an unusable status: nothing written.
  s->mip_ext = 1;
  s->mip_ext_status = ZQ_STATUS_UNKNOWN;
  int rc = 0;
  EXPECT_EQ(info_dou(ZQ_DINFO_MIP_OBJ, &rc), -12345.0);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  // The override is switched off again so that the items below read the block itself.
  s->mip_ext = 0;
  // Last branch.
  info_int(ZQ_IINFO_MIP_SOLSTATUS_LAST_BRANCH, &rc);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  // Until this status is set the last branch counts as missing; then its objective can be read.
  s->last_branch_status = ZQ_STATUS_OPTIMAL;
  s->last_branch_obj = 9.0;
  EXPECT_EQ(info_dou(ZQ_DINFO_MIP_SOLOBJVAL_LAST_BRANCH), 9.0);
  EXPECT_EQ(info_int(ZQ_IINFO_MIP_AOPTTIMETOSTOP), -1);
  // The phase code needs the MIP mode flag.
  info_int(11355, &rc);
  EXPECT_EQ(rc, ZQERR_INFO_NOT_AVAILABLE);
  // From here the code depends on the other fields: 6 with nothing else set, 5 once the phase
  // entry is 2.
  model_->SplexPam_->inMIP = 1;
  EXPECT_EQ(info_int(11355), 6);
  model_->mip->rs_mip_phase[2] = 2;
  EXPECT_EQ(info_int(11355), 5);
  // The heuristic level takes precedence: the phase entry is still 2, yet the code changes from 5
  // to 2.
  s->heu_level = 1;
  EXPECT_EQ(info_int(11355), 2);
  model_->SplexPam_->inMIP = 0;
}

TEST_F(Info, CutCounts) {
  solve_mip(ZQ_STATUS_OPTIMAL);
  // Each family gets its index plus one, so a count read from the wrong family shows up, and the
  // 17 families add up to 17 * 18 / 2 = 153.
  for (int f = 0; f < RS_CUT_FAMILIES; ++f) model_->mipsol->cut_counts[f] = f + 1;
  int c = -1;
  ASSERT_EQ(ZQgetCutCount(model_, ZQ_IINFO_MIP_BASIS_CUTS, &c), 0);
  // Basis cuts read 0 although each stored family has a nonzero count.
  EXPECT_EQ(c, 0);
  ASSERT_EQ(ZQgetCutCount(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &c), 0);
  EXPECT_EQ(c, 17 * 18 / 2);
  EXPECT_EQ(info_int(ZQ_IINFO_MIP_GOMORY_CUTS), RS_CUT_GOMORY + 1);
  EXPECT_EQ(info_int(ZQ_IINFO_MIP_NUM_TOTAL_CUTS), 17 * 18 / 2);
  // A sub-MIP reports the cuts of the top model of its chain.
  ZQmipsol top{};
  // The model's own clique count is nonzero as well, but not 40, so the answer shows which block
  // was read.
  top.cut_counts[RS_CUT_CLIQUE] = 40;
  model_->mipsol->mip_run_block = &top;
  EXPECT_EQ(info_int(ZQ_IINFO_MIP_CLIQUE_CUTS), 40);
  EXPECT_EQ(model_->mipsol->mip_run_block, &top);  // the model's own block is back
  // The block top is a local variable, so the link must be cut before the test returns; the
  // fixture's teardown would otherwise find a pointer to a dead object.
  model_->mipsol->mip_run_block = nullptr;
}

TEST_F(Info, TypesOfItemsAndParameters) {
  // The answer is the size of the value: 8 for a double, 4 for an int, 0 for text and -1 for an
  // unknown id. No model is needed.
  EXPECT_EQ(ZQgetDataType(nullptr, ZQ_DINFO_POBJ), 8);
  EXPECT_EQ(ZQgetDataType(nullptr, 11242), 0);
  EXPECT_EQ(ZQgetDataType(nullptr, ZQ_IINFO_NUM_VARS), 4);
  EXPECT_EQ(ZQgetDataType(nullptr, 424242), -1);
  EXPECT_EQ(ZQgetDataType(nullptr, 1022), 4);  // an integer parameter
  EXPECT_EQ(ZQgetDataType(nullptr, 1254), 8);  // a double parameter
  solve_lp();
  double d = 0;
  int i = 0;
  // The typed getters do not convert: asking for a double item as an int is refused.
  EXPECT_EQ(ZQgetIntInfo(model_, ZQ_DINFO_POBJ, &i), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetDouInfo(model_, ZQ_DINFO_POBJ, &d), 0);
  EXPECT_EQ(d, 7.5);
  EXPECT_EQ(ZQgetIntInfo(model_, ZQ_IINFO_NUM_VARS, &i), 0);
  EXPECT_EQ(i, 4);
}

TEST_F(Info, SizesAndStatistics) {
  load_small();
  EXPECT_EQ(info_int(ZQ_IINFO_NUM_CONS), 3);
  EXPECT_EQ(info_int(ZQ_IINFO_NUM_VARS), 4);
  EXPECT_EQ(info_int(ZQ_IINFO_NUM_NONZ), 6);
  EXPECT_EQ(info_int(ZQ_IINFO_NUM_CONS_E), 1);
  EXPECT_EQ(info_int(ZQ_IINFO_NUM_VARS_FR), 1);
  EXPECT_EQ(info_int(11001), 3);  // columns with a cost
  EXPECT_EQ(info_int(ZQ_IINFO_OBJSENSE), 1);
  EXPECT_EQ(info_int(ZQ_IINFO_VER_MAJOR), 14);
  int d[11];
  ASSERT_EQ(ZQgetDimensions(model_, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8],
                            &d[9], &d[10]),
            0);
  EXPECT_EQ(d[0], 4);
  EXPECT_EQ(d[1], 3);
  EXPECT_EQ(d[8], 0);  // no names
  // The loader takes arrays of non-const char pointers, hence the casts on the literals.
  char *rows[] = {const_cast<char *>("r0"), const_cast<char *>("row1"), const_cast<char *>("r2")};
  char *cols[] = {const_cast<char *>("a"), const_cast<char *>("b"), const_cast<char *>("c"),
                  const_cast<char *>("dd")};
  ASSERT_EQ(ZQloadNameData(model_, "t", "obj", nullptr, nullptr, nullptr, rows, cols, nullptr), 0);
  // Lengths include one terminator per name, so "row1" counts 5.
  EXPECT_EQ(info_int(ZQ_IINFO_LEN_CONNAMES), 3 + 5 + 3);
  EXPECT_EQ(info_int(ZQ_IINFO_LEN_VARNAMES), 2 + 2 + 2 + 3);
  int rc = 0;
  ZQmodel *none = ZQcreateModel(env_, &rc);
  // A model that was created but never loaded has no dimensions to give.
  EXPECT_EQ(ZQgetDimensions(none, d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
  ZQdeleteModel(&none);
  // The reduced sizes are refused until a solution block exists, which solve_lp then sets up.
  EXPECT_EQ(ZQgetReducedDim(model_, d, d, d, d), ZQERR_INFO_NOT_AVAILABLE);
  solve_lp();
  // Entry 0 holds rows and entry 1 columns, while the query returns columns first.
  model_->rs_red_dims[0] = 2;
  model_->rs_red_dims[1] = 3;
  // The -1 shows that the integer count really is written as 0.
  int rr = 0, rcols = 0, rint = -1;
  ASSERT_EQ(ZQgetReducedDim(model_, &rcols, &rr, nullptr, &rint), 0);
  EXPECT_EQ(rr, 2);
  EXPECT_EQ(rcols, 3);
  EXPECT_EQ(rint, 0);
  EXPECT_EQ(info_int(ZQ_IINFO_NUM_RDCONS), 2);
}

// The class is asked twice on one model, so the second answer has to follow the data added in
// between, not the earlier result.
TEST_F(Info, ModelClass) {
  load_small();
  int type = 0;
  ASSERT_EQ(ZQI_get_model_type(model_, &type), 0);
  EXPECT_EQ(type, ZQ_MODEL_CLASS_LINEAR);
  EXPECT_STREQ(ZQI_model_type_str(model_), "LP");
  ASSERT_EQ(ZQloadVarType(model_, "CICC"), 0);
  const int qrow[] = {1}, qc1[] = {0}, qc2[] = {0};
  const double qv[] = {2.0};
  // One integer column and one quadratic term in row 1, x0 times x0 with value 2, turn the LP into
  // a mixed integer quadratic model.
  ASSERT_EQ(ZQloadQCData2(model_, 1, qrow, qc1, qc2, qv), 0);
  ASSERT_EQ(ZQI_get_model_type(model_, &type), 0);
  EXPECT_EQ(type, ZQ_MODEL_CLASS_MIXED_QUADRATIC);
  EXPECT_STREQ(ZQI_model_type_str(model_), "MIQCP");
  EXPECT_EQ(info_int(12952), 16);
  char text[256];
  ASSERT_EQ(ZQgetInfo(model_, 11242, text), 0);
  EXPECT_STREQ(text, "MIQCP");
  EXPECT_EQ(ZQI_get_model_type(nullptr, &type), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(Info, LibraryIdentification) {
  char code = 0;
  // The return value depends on the outputs: the code when there is no text buffer, the text
  // length when there is one, and 0 when both are null.
  EXPECT_EQ(ZQgetLibArch(nullptr, &code), 'D');
  EXPECT_EQ(code, 'D');
  char text[64];
  EXPECT_EQ(ZQgetLibArch(text, nullptr), 11);
  EXPECT_STREQ(text, "Linux 64x86");
  EXPECT_EQ(ZQgetLibArch(nullptr, nullptr), 0);
  char version[64], build[512];
  // The length leaves out the terminator: "14.0.5099.149" has 13 characters.
  EXPECT_EQ(ZQgetVersionInfo(version, nullptr), 13);
  EXPECT_STREQ(version, "14.0.5099.149");
  const int n = ZQgetVersionInfo(nullptr, build);
  EXPECT_EQ(n, static_cast<int>(std::strlen(build)));
  EXPECT_NE(std::string(build).find("\nBarrier Solver Version "), std::string::npos);
  EXPECT_NE(std::string(build).find("Platform Linux 64x86 (D)"), std::string::npos);
}

// Every item id, the extremes of int included, is answered without
// undefined behaviour (the sanitizer build stops on any); an item of no
// family is refused rather than answered with success.
TEST_F(Info, ItemIdsAcrossTheIntRangeAreSafe) {
  solve_lp();
  // One buffer takes an int, a double or a text, whichever the item writes. The alignment is
  // needed because a double may be stored through this pointer.
  alignas(8) char out[4096];
  const int edges[] = {INT_MIN, INT_MIN + 1, -100000, -1,          0,      1,
                       999,     994,         100000,  INT_MAX - 1, INT_MAX};
  for (int item : edges) {
    // Adds the item id to any failure message inside the loop.
    SCOPED_TRACE(item);
    EXPECT_NE(ZQgetInfo(model_, item, out), 0);
    EXPECT_NE(ZQgetInfo(nullptr, item, out), 0);
  }
  int answered = 0;
  // The comparison binds tighter than the addition, so this counts the ids that were answered with
  // success.
  for (int item = 10000; item < 14000; ++item) answered += ZQgetInfo(model_, item, out) == 0;
  // Keeps the sweep from passing when every item is refused.
  EXPECT_GT(answered, 50);
  int calls = 0;
  double secs = 0;
  // The ids lie just below the region base, well above it and at both ends of int, where
  // subtracting a positive base from INT_MIN before a range check would overflow.
  for (int id : {INT_MIN, ZQ_PROFILER_REGION_BASE - 1, ZQ_PROFILER_REGION_BASE + 500, INT_MAX}) {
    EXPECT_EQ(ZQgetProfilerInfo(model_, id, &calls, &secs), ZQERR_INFO_NOT_AVAILABLE);
    EXPECT_EQ(ZQgetProfilerContext(model_, id), nullptr);
  }
}

}  // namespace
}  // namespace results_test

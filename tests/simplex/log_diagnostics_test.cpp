// The iteration log lines, the diagnostic displays, and the debug exports
// and dumps (written only under their bits, into the current directory).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

namespace fs = std::filesystem;

// Runs a test body inside a fresh temporary directory.
class InTempDir : public SimplexTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first. The process id and test name in the path keep parallel
    // runs and other tests out of this directory.
    SimplexTest::SetUp();
    old_ = fs::current_path();
    dir_ = fs::path(::testing::TempDir()) /
           ("spx_dump_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The process must leave the directory before it is removed, otherwise its current path would
    // no longer exist for later tests.
    fs::current_path(old_);
    fs::remove_all(dir_);
    SimplexTest::TearDown();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    // The walk is recursive, so a file written into a subdirectory is noticed too. Only bare names
    // are kept, and they are sorted because the iteration order is unspecified.
    for (auto &e : fs::recursive_directory_iterator(dir_))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path old_, dir_;
};

using IterationLog = SimplexTest;

TEST_F(IterationLog, HostLineAndHeader) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 2), 0);
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->solve_time = lt_get_cputime();
  // With the trace bits off, what is logged depends on the model's print level alone: a line at
  // level 2, none at level 1.
  g->prtfg = 0;
  g->iter = 42;
  g->nfact = 3;
  g->objval = 1.5;
  g->xstat = XSTAT_OPT;
  log_.clear();
  pprinfo2(g);
  ASSERT_EQ(log_.substr(0, 2), "\n*");  // status mark replaces the first column
  // The mark and the right-aligned iteration count fill twelve characters after the newline.
  EXPECT_EQ(log_.substr(0, 13), "\n*         42");
  EXPECT_NE(log_.find("(P)"), std::string::npos);
  EXPECT_EQ(log_.find("Iter"), std::string::npos);  // no header before the first line
  g->nfact = 30;
  g->xstat = XSTAT_CONT;
  g->npinf = -1;
  g->ndinf = 7;
  log_.clear();
  dprinfo2(g);
  EXPECT_NE(log_.find("Dual obj"), std::string::npos);
  EXPECT_NE(log_.find("       7 "), std::string::npos);  // Ninf shows ndinf when npinf is -1
  // Print level 1: the host line is silent.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  log_.clear();
  g->nfact = 3;
  pprinfo2(g);
  EXPECT_EQ(log_, "");
}

TEST_F(IterationLog, TraceSelectedByLowestBit) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  // 6 is bits 2 and 4 together; the lower one wins, so the layout of bit 2 is expected.
  g->prtfg = 6;
  g->nfact = 2;
  log_.clear();
  pprinfo2(g);
  ASSERT_EQ(log_.substr(0, 2), "\nP");
  // Bit 2 layout: seven integer columns then two objective values.
  int nf, a, b, c, d, e, f;
  double it;
  EXPECT_EQ(std::sscanf(log_.c_str(), "\nP%d %lf %d %d %d %d %d", &nf, &it, &a, &b, &c, &d, &e), 7);
  (void)f;
  log_.clear();
  g->prtfg = 0x10000;  // the fixed trace line: nothing for a small record
  pprinfo2(g);
  EXPECT_EQ(log_, "");
  log_.clear();
  g->prtfg = 1;
  g->xstat = XSTAT_OPT;
  // The exit message takes its value from pobj, and the second argument of the call shows up as
  // "LP:4".
  g->pobj = 3.25;
  zqi_exit_msg(g, 4);
  EXPECT_NE(log_.find(":*optimal value = 3.25"), std::string::npos);
  EXPECT_NE(log_.find("LP:4"), std::string::npos);
  EXPECT_EQ(init_info(g), 0);
}

TEST_F(IterationLog, HistoryAndShiftDisplays) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  g->prtfg = 1;
  log_.clear();
  // No pivot has been recorded yet, so the heading with top -1 is the whole output.
  dbg_disp_simhist(g, g->simhist, -1);
  EXPECT_EQ(log_, "\nPIVOT HISTORY (top:-1)");
  for (double it : {100.0, 110.0, 120.0}) {
    g->iter = it;
    g->pivj = 1;
    g->pivi = 0;
    simhist_update(g, g->simhist);
  }
  log_.clear();
  // The last argument is the iteration to show from: the entry of iteration 100 is left out, while
  // that of 120, the third recorded, appears under slot 2.
  dbg_disp_simhist(g, g->simhist, 120);
  EXPECT_EQ(log_.find("it=   100"), std::string::npos);
  EXPECT_NE(log_.find("HIST[002]: it=   120"), std::string::npos);
  // A lower-bound shift of zero is warned about even with prtfg 0.
  g->prtfg = 0;
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  g->shiftmask[0] = -1;
  g->shift[0] = 0;
  log_.clear();
  dbg_disp_shifts(g);
  EXPECT_NE(log_.find("\nWARNING: j0, shiftmask:-1, shift:0"), std::string::npos);
}

TEST_F(IterationLog, ChecksOnAFactorisedBasis) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  // The slack basis has to be set before factorising, since the factors are made for the current
  // heading.
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  ASSERT_EQ(spx_factor(g), 0);
  EXPECT_EQ(beqlu(g), 0);
  EXPECT_EQ(dbg_ftran(g), 1);  // not a finished solve
  // No solve has run. Setting the status by hand is enough for the solve checks to go ahead on the
  // slack basis.
  g->xstat = XSTAT_OPT;
  EXPECT_EQ(dbg_ftran(g), 0);
  EXPECT_EQ(dbg_btran(g), 0);
  // Slack basis: all duals zero, so the reduced costs are the costs.
  ASSERT_EQ(zqi_build_rows(g), 0);
  std::vector<double> d(g->n + g->m);
  double sum = -1;
  dbg_comprdc(g, d.data(), &sum);
  for (int j = 0; j < g->n; ++j) EXPECT_DOUBLE_EQ(d[j], g->objv[j]) << j;
  double want = 0;
  // The expected sum of dual infeasibilities: a column at its lower bound (-1) counts when its
  // reduced cost is below -ceps, a free one (-3) when it is beyond ceps in either direction. The
  // slacks are basic and add nothing.
  for (int j = 0; j < g->n; ++j) {
    int s = g->cbas[j];
    if (s == -1 && d[j] < -g->ceps) want += -d[j];
    if (s == -3 && std::fabs(d[j]) > g->ceps) want += std::fabs(d[j]);
  }
  EXPECT_DOUBLE_EQ(sum, want);
  // Guards against a hollow match: with no infeasible column, the comparison above would only show
  // 0 equal to 0.
  EXPECT_GT(want, 0);
  // Accumulation: an empty accumulator takes alpha times the column.
  svec *acc = spx_new_svec(g->m + 1, true);
  acc->nnz = 0;
  dbg_addsp(g, acc, &g->col[0], 2);
  ASSERT_EQ(acc->nnz, 2);
  EXPECT_EQ(acc->val[0], 2 * g->col[0].val[0]);
  // The accumulator already holds one of these two rows, so that entry is merged and the count
  // goes from 2 to 3, not 4.
  dbg_addsp(g, acc, &g->col[1], 1);  // rows 0 and 2: one new entry
  EXPECT_EQ(acc->nnz, 3);
  // The work array must be all zero again after the additions, over columns and slacks alike, or
  // leftovers would leak into its next use.
  for (int i = 0; i < g->n + g->m; ++i) ASSERT_EQ(g->sbval[i], 0);
  freesparsv(acc);
}

using Dumps = InTempDir;

TEST_F(Dumps, NamesOfExports) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  char buf[255];
  // Without a name the prefix is "glp". The number loses its sign and is padded to six digits, so
  // -3 becomes 000003.
  ASSERT_EQ(spx_export_name(g, nullptr, -3, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "glp000003_ow_stat01_sc1");
  ASSERT_EQ(ZQloadNameData(model_, "dir/afiro.mps", nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            0);
  g->iter = 12;
  ASSERT_EQ(spx_export_name(g, nullptr, 0, buf, sizeof buf), 0);
  // The model's title now supplies the middle part, with its directory and extension removed. This
  // is done without touching the title itself, as the next check shows.
  EXPECT_STREQ(buf, "glp000000_afiro_i12_stat01_sc1");
  EXPECT_STREQ(model_->title, "dir/afiro.mps");
  // A name with directories only keeps its last component.
  ASSERT_EQ(spx_export_name(g, "../../etc/x", 1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "x000001_xx_i12_stat01_sc1");
  // A name of 300 characters cannot fit the 255-byte buffer, and the call reports an error instead
  // of cutting it short.
  std::string longname(300, 'n');
  EXPECT_EQ(spx_export_name(g, longname.c_str(), 1, buf, sizeof buf), ZQERR_ERROR_IN_INPUT);
}

TEST_F(Dumps, ExportsOnlyUnderTheDumpBits) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  ASSERT_EQ(zqi_build_rows(g), 0);
  g->prtfg = 0;
  fwrite_glp(g, "sub/dir/w", 1, 0);
  EXPECT_EQ(fwrite_glprow(g, "w", 1), 0);
  // The temporary stream closes at the end of this statement, so the file exists before the
  // listing. Finding exactly this one shows that the listing works and that both exports wrote
  // nothing.
  std::ofstream("keep").put('k');
  EXPECT_EQ(files(), std::vector<std::string>{"keep"});
  g->prtfg = 0x80000;
  fwrite_glp(g, "../w", 1, 0);
  EXPECT_EQ(fwrite_glprow(g, "w", 1), 0);
  auto got = files();
  EXPECT_NE(std::find(got.begin(), got.end(), "w000001_xx_i0_stat01_sc1.mps"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "w000001_xx_i0_stat01_sc1_row.tvf"), got.end());
  // The "../" in the name must not take the export out of the test's directory.
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "w000001_xx_i0_stat01_sc1.mps"));
  std::ifstream row("w000001_xx_i0_stat01_sc1_row.tvf");
  std::string first;
  std::getline(row, first);
  EXPECT_EQ(first, "MINIMIZE");
}

TEST_F(Dumps, RecordBackToModel) {
  // Scaling is off so that the bounds read back below are the plain numbers of the LP, such as -6.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  // The record's code for a fixed column, -4, does not survive the way back: the model gets -2,
  // chosen by the sign of the reduced cost.
  g->cbas[2] = -4;
  g->rdc[2] = -1;  // fixed with a negative reduced cost: at upper
  int rc = -1;
  ZQmodel *md = glp2model(g, &rc);
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(md->nvars, 5);
  EXPECT_EQ(md->ncons, 3);
  EXPECT_EQ(std::string(md->contype, 3), "LGE");
  EXPECT_EQ(md->sol->cbas[2], -2);
  EXPECT_EQ(md->sol->model_status, 14);
  EXPECT_EQ(md->lb[3], -6);  // the flipped column as the record holds it
  // The returned model belongs to the caller and must be deleted before the pointer is reused.
  ZQdeleteModel(&md);
  g->cub[g->n] = 5;  // a slack with an unusable upper bound
  md = glp2model(g, &rc);
  EXPECT_EQ(rc, ZQERR_INTERNAL_ERROR);
  // A failed conversion may still hand back a model, so the error code alone does not tell whether
  // there is something to delete.
  if (md) ZQdeleteModel(&md);
}

TEST_F(Dumps, VectorDumpsStayInTheCurrentDirectory) {
  svec *v = spx_new_svec(4, true);
  // A count of 0 makes the vector empty, yet the dump still prints a zero line for each of the
  // three positions asked for.
  v->nnz = 0;
  fwrite_svec(v, 3, "a/b/vec.txt", "w");
  std::ifstream in("vec.txt");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(
      all,
      "\n    0    0.00000000000e+00\n    1    0.00000000000e+00\n    2    0.00000000000e+00\n\n");
  // A null vector is skipped before a file is created, so not even an empty one is left behind.
  fwrite_dvec(nullptr, 3, "none.txt", "w");
  EXPECT_FALSE(fs::exists("none.txt"));
  freesparsv(v);
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  ASSERT_EQ(spx_factor(g), 0);
  fwrite_rdc(g, "rdc.txt", "w");  // no dump bit: nothing
  EXPECT_FALSE(fs::exists("rdc.txt"));
  g->prtfg = 0x80000;
  fwrite_rdc(g, "x/rdc.txt", "w");  // no refw: placeholders
  std::ifstream r("rdc.txt");
  std::string text((std::istreambuf_iterator<char>(r)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("-9.99999000e+03"), std::string::npos);
  EXPECT_NE(text.find("cyccnorm="), std::string::npos);
  fwrite_rhs(g, "rhs.txt", "w");
  EXPECT_TRUE(fs::exists("rhs.txt"));
}

}  // namespace
}  // namespace spx_test

// The cut statistics report: every counter's line in its place with its
// text, the framing newlines by their two different sums, and through the
// MIP entry exactly the report lines at print level 3 and none below.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

class StatsReportTest : public CutTest {
 protected:
  std::string report(cut_stats &st) {
    std::string log;
    ZQsetModelLogfunc(model_, collect, &log);
    print_cuts_added(&st, model_);
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    return log;
  }
};

TEST_F(StatsReportTest, EveryCounterHasItsLineInOrder) {
  cut_stats st{};
  uint32_t *u = reinterpret_cast<uint32_t *>(&st);
  for (size_t k = 0; k < sizeof(cut_stats) / sizeof(uint32_t); ++k) u[k] = static_cast<uint32_t>(k + 1);
  // obj 1, contra 2, gub 3, lift 4, flow 5, flos 6, pflow 7, gomory 8, mir 9,
  // disjun 10, gcd 11, clique 12, disagg 13, planloc 14, lattice 15, coef 16,
  // cover 17, softknap 18, lpround 19, disjun basis 20, lift basis 21, flow
  // basis 22, flos basis 23, gcd basis 24, lattice basis 25, coef basis 26,
  // cover basis 27, card 28, ecard 29, perspective 30.
  const std::string want =
      "\n"
      "\n Contra cuts added          :2"
      "\n Obj cuts added             :1"
      "\n Gub cuts added             :3"
      "\n Lift cuts added            :4"
      "\n Lift cuts added            :21 (basis)"
      "\n Flow cuts added            :11"
      "\n PFlow cuts added           :7"
      "\n Flow cuts added            :45 (basis)"
      "\n MIR cuts added             :9"
      "\n DISJUN cuts added          :10"
      "\n DISJUN cuts added          :20 (basis)"
      "\n Gomory cuts added          :8"
      "\n Gcd cuts added             :11"
      "\n Gcd cuts added             :24 (basis)"
      "\n Clique cuts added          :12"
      "\n Disagg cuts added          :13"
      "\n Planloc cuts added         :14"
      "\n Lattice cuts added          :15"
      "\n Latice cuts added          :25 (basis)"
      "\n Coef cuts added            :16"
      "\n Coef cuts added            :26 (basis)"
      "\n Cover cuts added           :17"
      "\n Cover cuts added           :27 (basis)"
      "\n Cardinality cuts added     :28"
      "\n ECardinality cuts added    :29"
      "\n Soft Knapsack cuts added    :18"
      "\n LP Rounding cuts added    :19"
      "\n Perspective cuts added    :30"
      "\n";
  EXPECT_EQ(report(st), want);
  EXPECT_EQ(st.coef_cuts, 0);
}

TEST_F(StatsReportTest, FramingNewlinesFollowTheirOwnSums) {
  const struct {
    const char *what;
    uint32_t cut_stats::*field;
    const char *want;
  } cases[] = {
      // Clique and plant-location cuts count in neither sum.
      {"planloc only", &cut_stats::planloc_cuts, "\n Planloc cuts added         :5"},
      // Soft-knapsack cuts count only in the closing sum.
      {"softknap only", &cut_stats::softknap_cuts, "\n Soft Knapsack cuts added    :5\n"},
      {"perspective only", &cut_stats::perspective_cuts, "\n Perspective cuts added    :5\n"},
      {"cover only", &cut_stats::cover_cuts, "\n\n Cover cuts added           :5\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    cut_stats st{};
    st.*c.field = 5;
    EXPECT_EQ(report(st), c.want);
  }
  // A negative coefficient-cut counter prints nothing and is reset.
  cut_stats st{};
  st.coef_cuts = -3;
  st.gub_cuts = 1;
  EXPECT_EQ(report(st), "\n\n Gub cuts added             :1\n");
  EXPECT_EQ(st.coef_cuts, 0);
}

// max 2 x0 + x1/2 + 3 z, 3 x0 + 2 x1 + 5 z <= 8, x in [0, 2], z binary: the
// root files one implication cut (5), with which the relaxation is integral
// before the basis round reads it, so no Gomory cut follows. The report is
// the only block of "cuts added" lines in the log, framed by its newlines,
// at print level 3.
TEST_F(StatsReportTest, SolveLogsExactlyTheReportAtPrintLevelThree) {
  for (int level : {2, 3}) {
    SCOPED_TRACE(level);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    DenseMip d = make_dense_mip(3, 0, 2, {{{3, 2, 5}, 'L', 8}}, {2, 0.5, 3}, -1);
    d.ub[2] = 1;
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    std::string log;
    ZQsetModelLogfunc(model_, collect, &log);
    // The presolve rounding finds the optimum at once; without it the cut
    // closes the gap.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, level);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    int total = 0;
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &total);
    EXPECT_EQ(total, 1);
    const std::string block = "\n\n Disagg cuts added          :1\n";
    const size_t at = log.find(block);
    if (level < 3) {
      EXPECT_EQ(log.find("cuts added"), std::string::npos) << log;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("cuts added"), log.find("Disagg cuts added") + 7);  // no line before it
    EXPECT_EQ(log.find("cuts added", at + block.size()), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace tarvo_test

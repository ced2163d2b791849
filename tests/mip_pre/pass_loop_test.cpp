// The stage order of the pass loop as the size table shows it: the
// first-call stages report their tags, levels without a stage's bit never
// show it, and a model nothing reduces shows only its "ini" row.
#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

// min x0 - x1 + x2 + x3 over integers on [0, 5]: x0 sits in two <= rows
// with positive coefficients (nothing holds it back from below, so dual
// fixing sends it to 0); the other columns are held both ways.
Spec dual_fixable() {
  Spec s;
  s.rows = {{1, 1, 1, 0}, {2, -1, 0, 1}, {0, 1, -1, 1}, {0, 1, 1, -1}};
  s.sense = "LLGG";
  s.rhs = {7, 4, 1, 1};
  s.lb = {0, 0, 0, 0}, s.ub = {5, 5, 5, 5};
  s.cost = {1, -1, 1, 1};
  s.types = "IIII";
  return s;
}

bool has_row(const std::string &log, const char *tag) {
  return log.find(std::string("\n ") + tag + " ") != std::string::npos;
}

TEST_F(PresolvedSolve, FirstCallStagesReportByLevel) {
  struct Case {
    int prelevel;
    bool spd;
  } cases[] = {{3070, true}, {2 | 8 | 16, false}};
  double objs[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(cases[k].prelevel);
    fresh_model();
    ASSERT_EQ(load(dual_fixable()), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    int status = 0;
    ASSERT_EQ(solve(cases[k].prelevel, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    objs[k] = mip_obj();
    EXPECT_EQ(has_row(log_, "spd"), cases[k].spd) << log_;
    if (!cases[k].spd) {
      EXPECT_FALSE(has_row(log_, "drp"));
      EXPECT_FALSE(has_row(log_, "dcp"));
    }
  }
  EXPECT_NEAR(objs[0], objs[1], 1e-9);
}

TEST_F(PresolvedSolve, NothingToReduceShowsOnlyTheFirstRow) {
  // Two unit rows over three wanted binaries, neither implying the other
  // and both already in their tightest integer form: nothing to reduce.
  // (x0 - x1 + x2 <= 1 in place of the second row would let the rounding
  // of doubleton binaries set x2: x0 covers both rows more cheaply.)
  Spec s;
  s.rows = {{1, 1, 1}, {1, -1, -1}};
  s.sense = "LL";
  s.rhs = {2, 0};
  s.lb = {0, 0, 0}, s.ub = {1, 1, 1};
  s.cost = {-4, -5, -6};
  s.types = "BBB";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  for (const char *tag : {"sp1", "spb", "spd", "eli", "coe", "drp", "dcp"})
    EXPECT_FALSE(has_row(log_, tag)) << tag << log_;
}

}  // namespace
}  // namespace mippre_test

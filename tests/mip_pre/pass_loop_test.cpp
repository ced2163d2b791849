// The stage order of the pass loop as the size table shows it: the
// first-call stages report their tags, levels without a stage's bit never
// show it, and a model nothing reduces shows only its "ini" row.
#include <cstdio>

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


// The binaries x0..x5 of an "exactly one" row with large costs and general
// integers y0..y3 in [0, 5] under knapsack rows: at the full level the
// knapsack-GUB stage shows its "spg" row and the bound stages their "coe"
// rows. A last integer z in [0, 5] (cost -1) sits in y2 + r z <= 2.5 r,
// the row of the widest coefficient range r.
Spec wide_row_gub(double r) {
  Spec s{{{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
          {7, 3, 5, 4, 6, 2, 2, 3, 0, 1, 0},
          {4, 6, 2, 5, 3, 7, 0, 3, 2, 0, 0},
          {3, 5, 7, 2, 4, 6, 2, 0, 5, 3, 0},
          {6, 2, 4, 7, 5, 3, 1, 2, 0, 4, 0},
          {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
          {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, r}},
         "ELGGLLL",
         {1, 13, 9, 12, 14, 4, 2.5 * r},
         std::vector<double>(11, 0.0),
         {1, 1, 1, 1, 1, 1, 5, 5, 5, 5, 5},
         {5000, 5000, 7000, 5000, 9000, 5000, 3, 4, 2, 5, -1},
         "BBBBBBIIIII"};
  return s;
}

// The row of the widest coefficient range sets the first round's level:
// from a ratio of 1e8 the binary-row stages stay out, from 1e10 every
// stage but the simple ones and probing; the optimum is the same
// throughout. (The level without the row-aggregation bit makes the first
// round the only one: its simple stages take the wide row out, and a
// second round would run at the full level.)
TEST_F(PresolvedSolve, WideCoefficientRangeLowersTheRoundLevel) {
  // "sgs" is a binary-row stage (bit 128), "coe" the bound and coefficient
  // stages (bit 8), "eli" the eliminator (bit 16).
  struct Case {
    double ratio;
    std::vector<const char *> shown, absent;
  } cases[] = {{1e7, {"sgs"}, {}}, {1e9, {"eli"}, {"sgs"}},
               {1e10, {"pro"}, {"sgs", "eli", "coe"}}};
  fresh_model();
  ASSERT_EQ(load(wide_row_gub(1e7)), 0);
  int status = 0;
  ASSERT_EQ(solve(0, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  const double opt = mip_obj();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ratio);
    fresh_model();
    ASSERT_EQ(load(wide_row_gub(c.ratio)), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    ASSERT_EQ(solve(3070 & ~256, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), opt, 1e-6);
    for (const char *tag : c.shown) EXPECT_TRUE(has_row(log_, tag)) << tag << log_;
    for (const char *tag : c.absent) EXPECT_FALSE(has_row(log_, tag)) << tag << log_;
  }
}

}  // namespace
}  // namespace mippre_test

namespace mippre_test {
namespace {

int rows_of(const std::string &log, const char *tag) {
  int n = 0;
  const std::string key = std::string("\n ") + tag + " ";
  for (size_t p = log.find(key); p != std::string::npos; p = log.find(key, p + 1)) ++n;
  return n;
}

// The eliminator's schedule, as the "eli" rows show it. In the first model
// three of the six rows are two-term equalities, so at a level without the
// duplicate and binary-row stages (whose GUB fixing takes the equalities
// on otherwise) it runs in the first sweep, right after the simple
// reductions, and its substitutions come before probing's. With the
// duplicate stage, the first call's duplicate passes open the first sweep
// and the early run waits for the next one, by when the first sweep's
// other stages have left it nothing to substitute (run in the first sweep
// it had shown its row). In the second one no row is a two-term equality: the
// eliminator waits for the duplicate stage to have run, and by then the
// coefficient stage has taken the last row out, so it never changes
// anything (run in every sweep that changed something, it had substituted
// through that row in the first).
TEST_F(PresolvedSolve, EliminatorRunsEarlyOnlyOverTwoTermEqualities) {
  Spec twoterm;
  twoterm.rows = {{0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0},  {-3, 0, 0, 3, 0, 0, 0, 0, 1, 3, 0, 0},
                  {0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, -4}, {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0},
                  {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, -2}, {-4, 0, -2, 0, 0, 0, 0, 0, 0, 0, 1, -1}};
  twoterm.sense = "EELLEE";
  twoterm.rhs = {1, 13, 8, 6, 1, -1};
  twoterm.lb = {0, 0, 0, 0, 0, 0, 0, 0, -2, 0, 0, 0};
  twoterm.ub = {1, 1, 1, 5, 6, 1, 1, 1, 2, 3, 6, 1};
  twoterm.cost = {-2, -0.5, -2, 0, 0.5, 2.5, 0.5, -2, -1, 2, 1.5, -0.5};
  twoterm.types = "BBCICBBBCIIB";
  Spec later;
  later.rows = {{0, -3, -3, 0, 0, 0, 0, 0, 0, 0},
                {0, 0, 0, 0, 0, 0, 0, 0, 0, -2},
                {0, 0, -4, 0, -3, 0, 0, 0, -1, 0},
                {0, 0, 4, 1, 0, 0, 1, 0, 0, 0}};
  later.sense = "GELG";
  later.rhs = {-7, -8, -13, 14};
  later.lb = {-2, 0, -2, 0, -1, 0, -1, 0, 0, -1};
  later.ub = {2, 1, 5, 5, 6, 1, 6, 1, 1, 6};
  later.cost = {1, 2, 2.5, 2.5, -0.5, 0.5, 2, -0.5, -1.5, -2};
  later.types = "IBIICCIIBC";
  struct Case {
    const Spec *s;
    int level;
    double opt;
    int eli;
  } cases[] = {{&twoterm, 3070 & ~160, 0.0, 1},
               {&twoterm, 3070 & ~128, 0.0, 0},
               {&later, 3070, 2.0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    SCOPED_TRACE(c.eli);
    fresh_model();
    ASSERT_EQ(load(*c.s), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    int status = 0;
    ASSERT_EQ(solve(c.level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), c.opt, 1e-9);
    EXPECT_EQ(rows_of(log_, "eli"), c.eli) << log_;
    if (c.eli) EXPECT_LT(log_.find("\n eli "), log_.find("\n pro ")) << log_;
  }
}

}  // namespace
}  // namespace mippre_test

namespace mippre_test {
namespace {

// Before the eliminator's mid-sweep run the row pass goes over the rows
// once per call. Here the integer equality stage leaves a single row with
// its columns fixed, and that pass takes it out ("sp1" right after "spe");
// without it the coefficient stage did, in a "coe" row of its own.
TEST_F(PresolvedSolve, RowPassComesBeforeTheMidSweepEliminator) {
  Spec s;
  s.rows = {{-2, 0, 0, 3, 4}, {0, 4, 0, -4, 4}, {0, 0, -3, 2, 0}};
  s.sense = "ELL";
  s.rhs = {-2, -3, -1};
  s.lb = {0, -1, -2, 0, -1};
  s.ub = {1, 2, 2, 1, 2};
  s.cost = {-1.5, 0.5, -1, -1, -1.5};
  s.types = "BCIBI";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), -4.0, 1e-9);
  EXPECT_NE(log_.find("\n spe "), std::string::npos) << log_;
  EXPECT_EQ(log_.find("\n sp1 ", log_.find("\n spe ")), log_.find("\n", log_.find("\n spe ") + 1))
      << log_;
  EXPECT_FALSE(has_row(log_, "coe")) << log_;
}

}  // namespace
}  // namespace mippre_test

namespace mippre_test {
namespace {

// A small change of the early eliminator leaves no restart pending: in
// the second sweep the early run substitutes through a two-term equality
// and leaves one row over two columns, and the dual stage takes both in
// the same sweep ("spd" right after "eli"). Waiting for a sweep that
// nothing changed, the duplicate stage merged the two columns first
// ("dcp") and two more sweeps of simple reductions took the rest.
TEST_F(PresolvedSolve, EarlyEliminatorSmallChangeIsFollowedByTheDualStage) {
  Spec s;
  s.rows = {{0, 0, 0, 0, 0, 1}, {2, 0, 0, 1, 0, 0},  {0, 0, 0, 0, 0, 0},
            {0, 0, 0, 2, -4, 0}, {0, 0, -1, 0, 0, -3}, {0, -3, 0, -3, 0, 0}};
  s.sense = "EELLGL";
  s.rhs = {0, 1, 0, -9, -3, 1};
  s.lb = {0, 0, 0, -1, -1, 0};
  s.ub = {1, 1, 1, 3, 6, 1};
  s.cost = {-1, 1.5, -0.5, 1, 1, 1.5};
  s.types = "BBBCCB";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), 0.75, 1e-9);
  const size_t eli = log_.find("\n eli ");
  ASSERT_NE(eli, std::string::npos) << log_;
  EXPECT_EQ(log_.find("\n spd ", eli), log_.find("\n", eli + 1)) << log_;
  EXPECT_EQ(log_.find("\n dcp ", eli), std::string::npos) << log_;
}

}  // namespace
}  // namespace mippre_test

namespace mippre_test {
namespace {

// A small change of the duplicate stage counts for the call but does not
// mark the sweep: the dual stage, which waits for a sweep that nothing has
// marked, follows it in the same sweep (it finishes the model). Were the
// merge to mark the sweep, the next sweep's simple reductions would come
// first and take the last rows out themselves.
TEST_F(PresolvedSolve, SmallDuplicateMergeLetsTheDualStageFollowInTheSameSweep) {
  Spec s;
  s.rows = {{-1, 0, 0, 3, 1, -2, 0, 2, 3}, {1, 1, 0, 2, -1, -2, 0, 0, 2},
            {2, 1, -1, -1, -1, -2, -1, 1, -1}};
  s.sense = "LEE";
  s.rhs = {7, 4, 4};
  s.lb = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  s.ub = {1, 1, 4, 4, 1, 1, 1, 2, 1};
  s.cost = {1, -3, -3, -3, -1, -3, -1, 2, 3};
  s.types = "BBIIBBBIB";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), -1.0, 1e-9);
  const size_t dcp = log_.find("\n dcp ");
  ASSERT_NE(dcp, std::string::npos) << log_;
  EXPECT_EQ(log_.find("\n spd ", dcp), log_.find("\n", dcp + 1)) << log_;
}

// The same small change does not end the sweeps either: here the
// duplicate rows are the last change of a sweep, and probing in one more
// sweep takes the last two rows out. Ending the sweeps there would leave
// them in the model.
TEST_F(PresolvedSolve, SmallDuplicateChangeIsFollowedByAnotherSweep) {
  Spec s;
  s.rows = {{0, 0, -2, -1, -1}, {-2, -2, -1, 1, -1}, {0, 0, 1, -2, 1}, {3, 2, -1, 3, 2},
            {-2, -1, 2, 2, -2}};
  s.sense = "GLLLL";
  s.rhs = {-4, -3, 3, 3, 1};
  s.lb = {0, 0, 0, 0, 0};
  s.ub = {1, 1, 1, 1, 4};
  s.cost = {3, -1, -3, 1, 0};
  s.types = "BBBBI";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), -4.0, 1e-9);  // an independent solver agrees
  const size_t drp = log_.find("\n drp ");
  ASSERT_NE(drp, std::string::npos) << log_;
  EXPECT_EQ(log_.find("\n pro ", drp), log_.find("\n", drp + 1)) << log_;
}

}  // namespace
}  // namespace mippre_test

namespace mippre_test {
namespace {

// The presolve's first eliminator call is a light one. In this model of
// mostly integer columns the two-term equality y0 - 2 y1 = 1 brings the
// early run into the first sweep; light, it substitutes only singleton
// columns and finds none, so the continuous-column stage takes the free
// column z ("sp4") and the eliminator shows its first row later. A full
// first call substituted z through its equality at once ("eli" right
// after "spb", before any "sp4").
TEST_F(PresolvedSolve, FirstEliminatorCallIsLight) {
  Spec s;
  //           y0  y1  y2  y3  z
  s.rows = {{1, -2, 0, 0, 0}, {0, 0, 1, 1, 1}, {0, 0, -1, 2, 1}, {1, 0, 1, 1, 0}};
  s.sense = "EELG";
  s.rhs = {1, 4, 6, 2};
  s.lb = {0, 0, 0, 0, -1e30};
  s.ub = {5, 1, 5, 5, 1e30};
  s.cost = {1, 1, 2, 3, 1};
  s.types = "IBIIC";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(3070 & ~160, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), 6.0, 1e-9);
  const size_t sp4 = log_.find("\n sp4 "), eli = log_.find("\n eli ");
  ASSERT_NE(sp4, std::string::npos) << log_;
  EXPECT_LT(sp4, eli) << log_;
}

}  // namespace
}  // namespace mippre_test

namespace mippre_test {
namespace {

// Once the duplicate-column pass has run, the knapsack-GUB stage makes its
// final pass. Here the exactly-one row R over x0..x7 is covered by the
// set-packing row S (x0..x5 and y), then by x6 + (1 - y) <= 1 through y,
// with x7 left alone: S's block leaves two of R's members out, so the GUB
// pass only asks for the restricted visit, and that visit rewrites S as
// S - R = y - x6 - x7 <= 0, so the stage's first row shows 46 nonzeros.
// Without the final pass S kept its members (50).
TEST_F(PresolvedSolve, KnapsackGubStageMakesItsFinalPassOnceDuplicatesRan) {
  //           x0 x1 x2 x3 x4 x5 x6 x7  y  w  v
  Spec s = binaries({{1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},
                     {1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0},
                     {0, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0},
                     {1, 2, 2, 6, 3, 5, 5, 4, 1, 3, 7},
                     {9, 6, 9, 8, 9, 5, 1, 1, 6, 8, 6},
                     {9, 3, 9, 3, 4, 4, 1, 3, 6, 3, 3}},
                    "ELLGLG", {1, 1, 0, 8, 14, 9}, {0, 3, 5, 3, -3, 2, 1, 6, 3, 0, 4}, ZQ_MIN);
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), 8.0, 1e-9);  // by enumeration of the 2048 points
  const size_t spg = log_.find("\n spg ");
  ASSERT_NE(spg, std::string::npos) << log_;
  int rows = 0, cols = 0, nnz = 0;
  ASSERT_EQ(std::sscanf(log_.c_str() + spg, "\n spg %d %d %d", &rows, &cols, &nnz), 3);
  EXPECT_EQ(nnz, 46) << log_;
}

}  // namespace
}  // namespace mippre_test

namespace mippre_test {
namespace {

// The tag of the size-table row right before the first row tagged `tag`
// ("" when there is none).
std::string row_before(const std::string &log, const char *tag) {
  const size_t at = log.find(std::string("\n ") + tag + " ");
  if (at == std::string::npos || at == 0) return "";
  const size_t prev = log.rfind("\n ", at - 1);
  if (prev == std::string::npos) return "";
  const size_t end = log.find(' ', prev + 2);
  return log.substr(prev + 2, end - prev - 2);
}

// Four rows whose doubleton row ("sp3") the coefficient stage leaves for
// the doubleton-row stage when probing does not take them all first.
// Optimum -3.
Spec doubleton_rows_model() {
  Spec s;
  s.rows = {{1, 1, 1, -2, 0}, {-2, 0, 3, 1, 0}, {0, 0, -2, -2, 0}, {0, 1, 0, 3, 1}};
  s.sense = "EGLL";
  s.rhs = {1, 1, -1, 11};
  s.lb = std::vector<double>(5, 0.0), s.ub = {1, 1, 1, 2, 1};
  s.cost = {-2, -2, -3, 4, 1};
  s.types = "IBBCB";
  return s;
}

// Probing comes after the mid-sweep eliminator and before the coefficient
// stages of the sweep: on the model above it takes every row before the
// coefficient and doubleton-row stages see them (probing at the sweep's
// end left them a "coe" and an "sp3" row first).
TEST_F(PresolvedSolve, ProbingComesBeforeTheCoefficientStages) {
  ASSERT_EQ(load(doubleton_rows_model()), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), -3.0, 1e-9);
  EXPECT_TRUE(has_row(log_, "pro")) << log_;
  for (const char *tag : {"coe", "sp3"}) EXPECT_FALSE(has_row(log_, tag)) << tag << log_;
}

// A small change (fewer than 10 rows and 10 columns removed) does not hold
// back the stages that wait for no restart: the dual stage ("spd") right
// after the first call's duplicate columns, which follow the simple
// reductions that took a row, the knapsack-GUB stage ("spg") and the
// continuous columns ("sp4") right after the GUB stage's merge, the
// doubleton rows ("sp3") right after the coefficient stage, all in the
// same sweep (the last model without probing, which comes before the
// coefficient stage and takes all its rows). Gated on a sweep that nothing
// changed, none of them shows a row in these models. Optima by an
// independent solver.
TEST_F(PresolvedSolve, SmallChangesLeaveTheNoRestartStagesInTheSweep) {
  struct Case {
    Spec s;
    double obj;
    std::vector<std::pair<const char *, const char *>> follows;  // {before, tag}
    int level = 3070;
  };
  Spec dual;
  dual.rows = {{2, 0, 2, 0, 1, 0, 0, 3}, {2, 0, 0, 3, 2, 0, -1, 0}, {3, 1, 1, 0, 0, 2, 1, 3},
               {1, 0, 0, 0, 0, 0, 0, 0}};
  dual.sense = "GLLL";
  dual.rhs = {1, 6, 15, 1};
  dual.lb = std::vector<double>(8, 0.0), dual.ub = {1, 1, 1, 1, 1, 5, 1, 3};
  dual.cost = {2, 4, 0, 4, 4, -2, 1, 3};
  dual.types = "BCBBBIBI";
  Spec gub;
  gub.rows = {{-2, -2, -1, 1, 2, -2, 0, 1}, {0, 1, 3, 0, -2, 1, 2, 0}, {1, 0, 1, 1, 1, 1, 2, 0},
              {2, 0, -1, 2, 0, 0, 2, 0},    {3, 0, 1, 0, -2, 3, -2, 0}};
  gub.sense = "LEGEL";
  gub.rhs = {8, -2, 4, 2, 4};
  gub.lb = std::vector<double>(8, 0.0), gub.ub = {1, 1, 1, 1, 3, 1, 1, 2};
  gub.cost = {-2, 2, -3, 0, 0, 2, 3, -3};
  gub.types = "BBBBCCIC";
  const Spec dbl = doubleton_rows_model();
  const Case cases[] = {{dual, -10.0, {{"dcp", "spd"}}},
                        {gub, -4.0, {{"sgs", "spg"}, {"spg", "sp4"}}},
                        {dbl, -3.0, {{"coe", "sp3"}}, 3070 & ~4}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.follows[0].second);
    fresh_model();
    ASSERT_EQ(load(k.s), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    int status = 0;
    ASSERT_EQ(solve(k.level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), k.obj, 1e-9);
    for (const auto &[before, tag] : k.follows) EXPECT_EQ(row_before(log_, tag), before) << log_;
  }
}

// The column set-up removes columns whose bounds meet before any stage,
// whatever the level ("sp0"): here at the probing level alone, with no
// simple stage to remove it later.
TEST_F(PresolvedSolve, ColumnSetUpRemovesFixedColumns) {
  Spec s;
  s.rows = {{1, 1, 1}, {1, -1, 2}};
  s.sense = "LG";
  s.rhs = {7, 1};
  s.lb = {2, 0, 0}, s.ub = {2, 5, 5};
  s.cost = {1, -1, -2};
  s.types = "III";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(4, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_TRUE(has_row(log_, "sp0")) << log_;
  EXPECT_EQ(mip_x()[0], 2.0);
  EXPECT_NEAR(mip_obj(), 2 - 0 - 10, 1e-9);
}

// A fixing's propagation through the conflict graph reaches a row that a
// column whose own fixing is under way still belongs to: that column counts
// at its value there, and the model keeps its optimum of 17 (reading the
// row without it would call the model infeasible).
TEST_F(PresolvedSolve, PropagationThroughAColumnUnderFixingKeepsTheOptimum) {
  const Spec s = binaries({{1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, -1, 1},
                           {0, 0, 4, 0, 3, 0, 0, 0, 0, 3, 4, 0, 0},
                           {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, 1, -1},
                           {0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0},
                           {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 2, 0},
                           {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1, 0},
                           {0, -1, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1},
                           {1, 3, 0, 0, 2, 0, 0, 4, 0, 0, 2, 0, 2},
                           {0, 0, 0, 4, 2, 0, 2, 5, 0, 0, 0, 0, 0},
                           {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 4},
                           {-1, -1, 0, 0, 1, 0, 1, 1, 0, 0, 0, -1, 0},
                           {0, 0, 0, 0, 0, -3, 5, 0, 0, 0, 0, 0, 0},
                           {0, 0, 1, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0}},
                          "LLLGLELGLGGLG", {0, 7, -1, 0, 2, 0, -1, 7, 6, 5, -2, 4, 0},
                          {-2, 4, 5, -1, 4, 6, -6, 5, 5, -4, 5, 6, 2}, ZQ_MIN);
  expect_optimum_at(s, 3070, 17.0);
}

}  // namespace
}  // namespace mippre_test

// What the budget rules of the sub-MIPs read from the search record: the
// rows over every integer column (which keep a model from counting as a
// small plain one), the record's inputs of a lift round (pool allowance,
// GUB rows, nesting depth, blocks), the heuristic level the fitted time
// limits give the coming sub-MIP, in a top-level and in a light search, and
// the level every RINS round starts from.
#include <string>
#include <vector>

#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

class BudgetInputsTest : public SearchRecordTest {
 protected:
  // Twelve binaries: one row over all of them, or two rows over six each.
  void load_twelve(bool one_row) {
    constexpr int n = 12;
    std::vector<double> all(n, 1.0), left(n, 0.0), right(n, 0.0);
    for (int j = 0; j < n; ++j) (j < n / 2 ? left : right)[static_cast<size_t>(j)] = 1;
    std::vector<DenseRow> rows;
    if (one_row) {
      rows = {{all, 'L', 4.5}};
    } else {
      rows = {{left, 'L', 2.5}, {right, 'L', 2.5}};
    }
    std::vector<double> cost(n);
    for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = 1 + j;
    load(make_dense_mip(n, 0, 1, rows, cost, -1),
         std::vector<int>(rows.size(), RCLS_BIN_UNIT));
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_HEUMINTIMLIM, 0);
  }
  int level() {
    int h = 0;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &h);
    return h;
  }
};

TEST_F(BudgetInputsTest, RowsOverEveryIntegerColumn) {
  load_twelve(true);
  EXPECT_EQ(submip::rows_over_all_ints(&b_), 1);
  fresh();
  load_twelve(false);
  EXPECT_EQ(submip::rows_over_all_ints(&b_), 0);
}

TEST_F(BudgetInputsTest, LiftRoundReadsTheRecordsAllowanceGubRowsDepthAndBlocks) {
  load_twelve(true);
  b_.n_gub = 7, b_.nest_depth = 2, b_.ntrees = 3, b_.max_cuts = 50, b_.nscuts = 100;
  b_.ref_work = 0.2;
  submip::lift_budget_inputs in;
  submip::lift_record_inputs(&b_, &in);
  EXPECT_EQ(in.gub_rows, 7);
  EXPECT_EQ(in.sub_mip_depth, 2);
  EXPECT_EQ(in.blocks_open, 3);
  EXPECT_EQ(in.max_cut_rows, 50);
  EXPECT_EQ(in.allint_rows, 1);
  EXPECT_EQ(in.H, 3);
  // A first round on this small model: the pool allowance triples the
  // short values (A = 140 -> 420 x 3, B = 50 -> 150 x 3), and with a row
  // over every integer column the model is not small and plain, so the
  // level of the sub-MIP rises and both limits get ten seconds more. A
  // record read without its allowance and its rows left both at the least
  // limit of one second at the model's own level.
  b_.ntrees = 0;
  submip::lift_record_inputs(&b_, &in);
  const submip::lift_budget b = submip::lift_round_budget(in);
  EXPECT_EQ(b.heulevel, 4);
  EXPECT_NEAR(b.work_time, 12.6 + 10, 1e-9);
  EXPECT_NEAR(b.time_limit, 4.5 + 10, 1e-9);
}

TEST_F(BudgetInputsTest, FittedLimitsRaiseTheLevelOfModelsThatAreNotSmallAndPlain) {
  const struct {
    const char *what;
    bool one_row;
    int want_level;
    bool heu_min_proposed;
  } cases[] = {
      {"a row over every integer column", true, 4, true},
      {"small and plain: the level stays", false, 3, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    load_twelve(c.one_row);
    double lp = 0, work = 0, left = 0, left2 = 0, heu_min = -1;
    submip::cal_time_limit(&b_, &lp, &work, &left, &left2, &heu_min, 0, 0);
    EXPECT_EQ(level(), c.want_level);
    // The least heuristic time is proposed only together with a raised level.
    if (c.heu_min_proposed) {
      EXPECT_GT(heu_min, 0);
    } else {
      EXPECT_EQ(heu_min, 0);
    }
  }
}

TEST_F(BudgetInputsTest, LightSearchRaisesByOneStepOnlyAndKeepsItsLevelWhenHalfIsFixed) {
  // Two binaries under one GUB row and 248 continuous columns, searched as
  // a light sub-MIP (a heuristic's child): few integer columns among many, so the level rises,
  // by one step even though the model has more than 100 columns a row; with
  // half the integers fixed it stays unless every row is a GUB row.
  const struct {
    const char *what;
    int nfixed, n_gub, sub_kind;
    int want_level;
  } cases[] = {
      {"nothing fixed", 0, 0, 1, 4},
      {"half fixed, a row that is no GUB row", 1, 0, 1, 3},
      {"half fixed, every row a GUB row", 1, 1, 1, 4},
      // The search that finishes the remaining problem is no light one: its
      // level rises by two steps (more than 100 columns a row).
      {"a finishing search, half fixed", 1, 0, 2, 5},
  };
  constexpr int n = 250;
  std::string types(n, 'C');
  types[0] = types[1] = 'B';
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    std::vector<double> row(n, 0.0);
    row[0] = row[1] = 1;
    load(make_dense_mip(n, 0, 1, {{row, 'L', 1}}, std::vector<double>(n, 1.0)), {RCLS_SETPACK},
         types.c_str());
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
    b_.nested = 1, b_.sub_level = 1, b_.sub_kind = c.sub_kind, b_.n_gub = c.n_gub;
    double lp = 0, work = 0, left = 0, left2 = 0, heu_min = 0;
    submip::cal_time_limit(&b_, &lp, &work, &left, &left2, &heu_min, c.nfixed, 0);
    EXPECT_EQ(level(), c.want_level);
  }
}

TEST_F(BudgetInputsTest, EveryRinsRoundReadsTheLevelAsItWas) {
  // The first round's budget raises the level (a row over every integer
  // column) and gives ten seconds more; a later round that read the raised
  // level would get neither.
  load_twelve(true);
  const submip::neighbourhood_limits a = submip::rins_limits(&b_, 0);
  EXPECT_EQ(level(), 3);
  const submip::neighbourhood_limits b = submip::rins_limits(&b_, 0);
  EXPECT_EQ(level(), 3);
  EXPECT_DOUBLE_EQ(b.work_time, a.work_time);
  EXPECT_DOUBLE_EQ(b.time_limit, a.time_limit);
  EXPECT_GE(a.work_time, 2 * (1 + 10));
  EXPECT_DOUBLE_EQ(a.time_cap, a.time_left);
}

}  // namespace
}  // namespace tarvo_test

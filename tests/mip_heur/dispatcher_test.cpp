// The rounding dispatcher: its refusals and gates, the one-row model, the
// block variant, the error slot, and random small models whose every
// handed-over point is checked against the integer-point oracle.
#include <random>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

// A negative dlen or ilen stands for the full size of the HeurWork areas. A smaller value only
// changes the length the dispatcher is told, not the buffers, so a test can reach the length gates
// without allocating less.
int dispatch(HeurModel &m, const std::vector<double> &x, const std::vector<int> &list, int *found,
             int dlen = -1, int ilen = -1, int max_hard = 100) {
  HeurWork w(m);
  if (dlen < 0) dlen = static_cast<int>(w.dwork.size());
  if (ilen < 0) ilen = static_cast<int>(w.iwork.size());
  double obj = 0.0;
  for (int j = 0; j < m.d.n; ++j) obj += m.d.cost[j] * x[j];
  // Checked before the call too, so that a mark found afterwards must come from this call.
  EXPECT_TRUE(m.scratch_clear());
  const int r = heur_try_round_solution(&m.h, x.data(), nullptr, static_cast<int>(list.size()), 0,
                                        obj, 0, list.data(), found, w.iwork.data(),
                                        w.dwork.data(), ilen, dlen, max_hard, -1);
  EXPECT_TRUE(m.scratch_clear()) << "int_work/int_work2 left marked";
  return r;
}

// The row x0 + x1 + x2 = 1 over binaries leaves only the three unit vectors, with objectives -3,
// -2 and -1, so {1, 0, 0} is the unique optimum.
void unit_row_model(HeurModel &m) {
  m.d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'E', 1}}, {-3, -2, -1});
  m.build();
  m.rclass[0] = 1;
}

TEST(HeurDispatcher, OneRowModelIsRoundedExactlyAndHandedOver) {
  HeurModel m;
  unit_row_model(m);
  int found = 0;
  EXPECT_EQ(dispatch(m, {0.6, 0.3, 0.1}, {0, 1, 2}, &found), 0);
  EXPECT_EQ(found, 1);
  ASSERT_EQ(m.handed.size(), 1u);
  EXPECT_EQ(m.handed[0], (std::vector<double>{1, 0, 0}));
  EXPECT_DOUBLE_EQ(m.handed_obj[0], -3.0);
  m.expect_handed_feasible();
}

TEST(HeurDispatcher, RefusalsAndWorkGates) {
  HeurModel m;
  unit_row_model(m);
  // Starts at a value the dispatcher would not report, so the 0 expected below shows that the flag
  // is written even when the point is refused.
  int found = 7;
  // A column below its bound by more than feas_tol: nothing runs.
  EXPECT_EQ(dispatch(m, {-1e-5, 0.6, 0.4}, {1, 2}, &found), 0);
  EXPECT_EQ(found, 0);
  // Work areas too short for the general path.
  EXPECT_EQ(dispatch(m, {0.6, 0.3, 0.1}, {0, 1, 2}, &found, 3), 0);
  // The -1 keeps the double area at full length, which leaves the integer length of 5 as the only
  // short one.
  EXPECT_EQ(dispatch(m, {0.6, 0.3, 0.1}, {0, 1, 2}, &found, -1, 5), 0);
  // The model collects points over all three calls, so one check at the end covers each refusal.
  EXPECT_TRUE(m.handed.empty());
  EXPECT_EQ(found, 0);
}

TEST(HeurDispatcher, ErrorOfTheUpdateIsReturned) {
  for (int code : {2017, 2023, 2089}) {
    HeurModel m;
    unit_row_model(m);
    m.scripted_ret = code;
    int found = 0;
    EXPECT_EQ(dispatch(m, {0.6, 0.3, 0.1}, {0, 1, 2}, &found), code);
    // The flag is set although the return value is an error code, so a caller has to test the
    // return value and not rely on found alone.
    EXPECT_EQ(found, 1);
  }
}

TEST(HeurDispatcher, NoHandOverAfterFailedEvaluation) {
  HeurModel m;
  unit_row_model(m);
  m.obj_error = 7;
  int found = 0;
  dispatch(m, {0.6, 0.3, 0.1}, {0, 1, 2}, &found);
  EXPECT_TRUE(m.handed.empty());
  EXPECT_EQ(found, 0);
  // Cleared so that the second call meets the slack failure alone.
  m.obj_error = 0;
  m.slack_status = 1;
  dispatch(m, {0.6, 0.3, 0.1}, {0, 1, 2}, &found);
  EXPECT_TRUE(m.handed.empty());
}

TEST(HeurDispatcher, RejectedHandOverDoesNotReportSuccess) {
  HeurModel m;
  unit_row_model(m);
  m.h.mip_status = 3;
  // {1, 0, 0} also evaluates to -3, so this is the tie case: an equal objective must count neither
  // as found nor as accepted.
  m.h.incumbent_obj = -3.0;  // the rounded point is no better
  int found = 0;
  dispatch(m, {0.6, 0.3, 0.1}, {0, 1, 2}, &found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(m.accepted, 0);
}

// Static hook that records the block each slack computation runs in.
std::vector<int> *g_blocks = nullptr;
// The hook's arguments have no room for a recorder, hence the global pointer. The call is passed
// on to the model's own slack routine, so recording does not alter the rounding.
int recording_slacks(heur_ctx *h, const double *x, double *s) {
  if (g_blocks) g_blocks->push_back(h->cur_block);
  return HeurModel::slacks(h, x, s);
}

TEST(HeurDispatcher, BlockVariantSkipsFinishedBlocksAndRestoresWholeModel) {
  HeurModel m;
  m.d = make_dense_mip(3, 0, 1, {{{1, 0, 0}, 'L', 1}, {{0, 1, 0}, 'L', 1}, {{0, 0, 1}, 'L', 1}},
                       {1, 1, 1});
  m.build();
  // Column labels run from 1 to 3, while cur_block and the index into block_status count from 0.
  // The status 4 at index 0 therefore belongs to column 0, and blocks 1 and 2 remain to be
  // rounded.
  m.col_block = {1, 2, 3};
  m.block_status = {4, 0, 0};
  m.block_obj = {0, 0, 0};
  m.fill();
  m.h.nblocks = 3;
  std::vector<int> seen;
  g_blocks = &seen;
  m.h.hooks.calc_slacks = recording_slacks;
  HeurWork w(m);
  const std::vector<double> x = {0.5, 0.5, 0.5};
  const std::vector<int> list = {0, 1, 2};
  int found = 0;
  heur_try_round_solution_indep(&m.h, x.data(), nullptr, 3, 0, 0, 1.5, list.data(), &found,
                                w.iwork.data(), w.dwork.data(), static_cast<int>(w.iwork.size()),
                                static_cast<int>(w.dwork.size()), 100, -1);
  // The hook must not keep a pointer to the local vector, which would dangle once this test
  // returns.
  g_blocks = nullptr;
  EXPECT_EQ(m.h.cur_block, -1);
  // Without this the loop below would pass on an empty record.
  ASSERT_FALSE(seen.empty());
  for (int b : seen) EXPECT_TRUE(b == 1 || b == 2) << "block " << b;
  EXPECT_NE(std::find(seen.begin(), seen.end(), 1), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), 2), seen.end());
}

// Random all-integer models with random fractional points: whatever path
// the dispatcher takes, every point it hands over is an integer point of the
// model (checked against the oracle's own row test) and no scratch mark is
// left behind.
TEST(HeurDispatcher, RandomModelsHandOverOnlyIntegerFeasiblePoints) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> coef(-3, 4), bound(1, 3), sen(0, 2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int handed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 3 + trial % 4, m = 1 + trial % 3;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n), "LGE"[sen(rng)], 0.0};
      for (double &a : r.coef) a = coef(rng);
      // The right-hand side falls between -1 and 6, so some rows may admit no point at all; the
      // test asks for sound points, not for one per model.
      r.rhs = coef(rng) + 2;
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = coef(rng);
    HeurModel hm;
    hm.d = make_dense_mip(n, 0, bound(rng), rows, cost, trial % 2 ? -1 : 1);
    hm.build();
    for (int j = 0; j < n; ++j) hm.cclass[j] = static_cast<int16_t>(trial % 5 == 0 ? (j % 2 ? 3 : 4) : 0);
    std::vector<double> x(n);
    std::vector<int> list;
    for (int j = 0; j < n; ++j) {
      // Interpolating between the bounds keeps each column within them, so the bound refusal does
      // not end the trial early.
      x[j] = hm.d.lb[j] + unit(rng) * (hm.d.ub[j] - hm.d.lb[j]);
      list.push_back(j);
    }
    int found = 0;
    // Both this limit and the row count follow trial % 3: one-row models run with 0, those with
    // two or three rows with 100.
    const int r = dispatch(hm, x, list, &found, -1, -1, trial % 3 ? 100 : 0);
    EXPECT_EQ(r, 0);
    hm.expect_handed_feasible();
    handed += static_cast<int>(hm.handed.size());
    // Checked in one direction only, since a point can be handed over and still be rejected.
    if (found) {
      EXPECT_GT(hm.accepted, 0);
    }
  }
  // Guards against an empty success: if nothing were handed over, the feasibility checks above
  // would have nothing to test.
  EXPECT_GT(handed, 20) << "the rounding should find points on a fair share of the models";
}

}  // namespace
}  // namespace tarvo_test

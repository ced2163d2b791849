// The dispatcher's main rounding path: the integrality snap of nearly
// integral columns (and its refusal for big-M columns), compensated unit
// moves judged in minimisation form on a maximisation model, and oriented
// equality rows without a slack column.
#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

int run(HeurModel &m, const std::vector<double> &x, const std::vector<int> &list, int *found) {
  HeurWork w(m);
  double obj = m.d.objconst;
  for (int j = 0; j < m.d.n; ++j) obj += m.d.cost[j] * x[j];
  const int r = heur_try_round_solution(&m.h, x.data(), nullptr, static_cast<int>(list.size()), 0,
                                        obj, 0, list.data(), found, w.iwork.data(), w.dwork.data(),
                                        static_cast<int>(w.iwork.size()),
                                        static_cast<int>(w.dwork.size()), 100, -1);
  EXPECT_TRUE(m.scratch_clear());
  return r;
}

// x0 (class 3, listed) and x1 (not listed, nearly integral), x1 <= 5.
void snap_model(HeurModel &m) {
  m.d = make_dense_mip(2, 0, 5, {{{0, 1}, 'L', 5}, {{1, 0}, 'L', 4}}, {1, 0});
  m.build();
  m.cclass[0] = 3;
}

TEST(HeurMainPath, NearlyIntegralColumnIsSnappedBeforeHandOver) {
  HeurModel m;
  snap_model(m);
  int found = 0;
  run(m, {0.5, 2.9999995}, {0}, &found);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(m.handed.back()[1], 3.0) << "snapped exactly";
  EXPECT_EQ(m.handed.back()[0], 0.0);
  m.expect_handed_feasible();
}

TEST(HeurMainPath, BigMColumnNeedsTheTightTolerance) {
  HeurModel m;
  snap_model(m);
  m.cflags[1] = 0x800;
  int found = 0;
  run(m, {0.5, 2.9999995}, {0}, &found);
  EXPECT_EQ(found, 0);
  EXPECT_TRUE(m.handed.empty()) << "after the objective test the rounding program is not tried";
}

TEST(HeurMainPath, CompensatedMovesImproveMaximisationModels) {
  // max 2 x0 + 2 x1 - y with x0 + x1 - y <= 0 (and a loose row that keeps
  // the x from being single-entry columns): raising x1 by one is blocked and
  // compensated by y (one unit), which raises the objective by 1.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 3, {{{1, 1, -1}, 'L', 0}, {{1, 1, 0}, 'L', 6}}, {2, 2, -1}, -1);
  m.d.ub[2] = 10;
  m.types = {'I', 'I', 'C'};
  m.build();
  m.cclass[0] = m.cclass[1] = 3;
  int found = 0;
  run(m, {0.5, 0.5, 1.0}, {0, 1}, &found);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(m.handed.back(), (std::vector<double>{1, 1, 2}));
  EXPECT_DOUBLE_EQ(m.handed_obj.back(), 2.0);
}

TEST(HeurMainPath, OrientedRowWithoutSlackColumnIsPassedOver) {
  HeurModel m;
  m.d = make_dense_mip(2, 0, 3, {{{1, 1}, 'E', 2}}, {1, 1});
  m.build();
  m.rflags[0] = 0x100;  // no column carries the slack-column flag
  m.cclass[0] = 3;
  m.cclass[1] = 4;
  int found = 0;
  EXPECT_EQ(run(m, {0.5, 1.5}, {0, 1}, &found), 0);
  m.expect_handed_feasible();
}

}  // namespace
}  // namespace tarvo_test

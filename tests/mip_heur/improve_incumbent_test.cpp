// Incumbent improvement by rounding: a strictly better point is handed over
// in either objective sense, an equally good one is not, and nothing runs
// when no column can move.
#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

// min (or max with negated costs) x0 + x1, x0 + x1 >= 1, x in [0, 3];
// x0 increases freely (class 4).
void cover_model(HeurModel &m, int sense) {
  m.d = make_dense_mip(2, 0, 3, {{{1, 1}, 'G', 1}}, {1.0 * sense, 1.0 * sense}, sense);
  m.build();
  m.cclass[0] = m.cclass[1] = 4;
}

int improve(HeurModel &m, const std::vector<double> &x, int *found) {
  double obj = m.d.objconst;
  for (int j = 0; j < m.d.n; ++j) obj += m.d.cost[j] * x[j];
  m.h.mip_status = 3;
  m.h.incumbent_obj = obj;
  m.h.prune_bound = m.h.obj_sign * obj;
  HeurWork w(m);
  const int r = heur_try_round_int_solution(&m.h, x.data(), found, w.dwork.data(), w.iwork.data(),
                                            static_cast<int>(w.dwork.size()), obj,
                                            static_cast<int>(w.iwork.size()), 2);
  EXPECT_TRUE(m.scratch_clear());
  return r;
}

TEST(HeurImproveIncumbent, StrictlyBetterPointIsHandedOverInBothSenses) {
  for (int sense : {1, -1}) {
    HeurModel m;
    cover_model(m, sense);
    int found = 0;
    EXPECT_EQ(improve(m, {2, 0}, &found), 0);
    ASSERT_EQ(found, 1) << "sense " << sense;
    EXPECT_EQ(m.handed.back(), (std::vector<double>{1, 0}));
    EXPECT_DOUBLE_EQ(m.handed_obj.back(), 1.0 * sense);
  }
}

TEST(HeurImproveIncumbent, EquallyGoodPointIsNotHandedOver) {
  for (int sense : {1, -1}) {
    HeurModel m;
    cover_model(m, sense);
    int found = 0;
    improve(m, {1, 0}, &found);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(m.handed.empty());
  }
}

TEST(HeurImproveIncumbent, NothingRunsWithoutMovableColumns) {
  HeurModel m;
  m.d = make_dense_mip(2, 0, 3, {{{1, 1}, 'E', 2}}, {0, 0});
  m.build();
  int found = 0;
  HeurWork w(m);
  w.dwork.assign(w.dwork.size(), -7.0);
  const std::vector<double> x = {1, 1};
  heur_try_round_int_solution(&m.h, x.data(), &found, w.dwork.data(), w.iwork.data(),
                              static_cast<int>(w.dwork.size()), 0.0,
                              static_cast<int>(w.iwork.size()), 2);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(w.dwork[0], -7.0) << "the work point was never written";
}

}  // namespace
}  // namespace tarvo_test

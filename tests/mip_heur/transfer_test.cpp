// Transfer-variable improvement: the move of a costed two-row column after a
// zero-cost column of its tight row made room, and the helpers' limits.
#include "mip/heur/heur_transfer.h"
#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

// Columns X, Y, Z, D1, D2; R1: -X + Y <= 0 (tight at X = Y = 2),
// R2: -X <= -1 (room 1). Only X and Z are costed.
void two_row_model(HeurModel &m) {
  m.d = make_dense_mip(5, 0, 4, {{{-1, 1, 0, 0, 0}, 'L', 0}, {{-1, 0, 0, 0, 0}, 'L', -1}},
                       {1, 0, 1, 0, 0});
  m.types.assign(5, 'C');
  m.build();
  m.cclass[0] = 3;
}

TEST(HeurTransfer, TwoRowColumnMovesAfterRoomIsMade) {
  HeurModel m;
  two_row_model(m);
  std::vector<double> p = {2, 2, 0, 0, 0};
  auto s = m.slacks_of(p);
  double obj = 2.0;
  improve_transfer_variables(&m.h, p.data(), &obj, s.data(), 1e-7);
  EXPECT_EQ(p[1], 0.0) << "the zero-cost column made room";
  EXPECT_EQ(p[0], 1.0) << "the costed column took it up to its other row";
  EXPECT_DOUBLE_EQ(obj, 1.0);
  EXPECT_EQ(s, m.slacks_of(p));
  EXPECT_TRUE(m.scratch_clear());
}

TEST(HeurTransfer, HalfTheColumnsCostedLeavesTheStepIdle) {
  HeurModel m;
  two_row_model(m);
  m.d.cost[3] = 1;  // three of five columns costed
  m.build();
  m.cclass[0] = 3;
  std::vector<double> p = {2, 2, 0, 0, 0};
  auto s = m.slacks_of(p);
  double obj = 2.0;
  improve_transfer_variables(&m.h, p.data(), &obj, s.data(), 1e-7);
  EXPECT_EQ(p, (std::vector<double>{2, 2, 0, 0, 0}));
}

TEST(HeurTransfer, StepLimitsAndBestValue) {
  HeurModel m;
  m.d = make_dense_mip(2, 0, 4, {{{1, 0}, 'L', 3}, {{0, 1}, 'E', 1}}, {1, 1});
  m.build();
  std::vector<double> p = {1, 1};
  auto s = m.slacks_of(p);
  EXPECT_EQ(find_max_round(&m.h, 0, 1, s.data(), 1e-4), 2.0);
  EXPECT_EQ(find_max_round(&m.h, 0, 0, s.data(), 1e-4), 1e30) << "no row limits the fall";
  EXPECT_EQ(find_max_round(&m.h, 1, 1, s.data(), 1e-4), 0.0) << "equality row";
  EXPECT_EQ(find_best_xj(0, &m.h, p.data(), s.data(), 1e-7), 1.0)
      << "no row limits the cheaper direction: the column stays";
}

}  // namespace
}  // namespace tarvo_test

// Column moves, switches and kernels: GUB switches, column ranges, binary
// flips with repairs, moves of one-direction columns, chain moves and the
// work-area gate of the no-good rounding.
#include "mip_heur/heur_fixture.h"
#include "mip/heur/heur_no_good.h"

namespace tarvo_test {
namespace {

TEST(HeurGubMoves, SwitchWithoutGubRowChangesNothing) {
  // x0 sits only in a semi-free row that the flip harms: no GUB row.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}}, {1, 1});
  m.build();
  m.rflags[0] = 0x2000;
  std::vector<double> p = {0, 1};
  auto s = m.slacks_of(p);
  const auto s0 = s;
  std::vector<int> chosen = {0, 0};
  double obj = 1.0;
  const std::vector<double> c = {1, 1};
  EXPECT_EQ(switch_xj_gub(&m.h, c.data(), 0, 1e-7, p.data(), s.data(), chosen.data(), &obj), 0);
  EXPECT_EQ(p, (std::vector<double>{0, 1}));
  EXPECT_EQ(s, s0);
  EXPECT_EQ(obj, 1.0);
}

TEST(HeurGubMoves, SwitchMovesTheOneOfAGubRow) {
  // Set-partitioning row x0 + x1 + x2 = 1 (class 3) with x1 at one: turning
  // x0 on needs a partner whose literal is one (x1) to turn off.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'E', 1}}, {1, 2, 3});
  m.build();
  m.rclass[0] = 3;
  std::vector<double> p = {0, 1, 0};
  auto s = m.slacks_of(p);
  std::vector<int> chosen = {0, 0, 0};
  double obj = 2.0;
  EXPECT_EQ(switch_xj_gub(&m.h, m.d.cost.data(), 0, 1e-7, p.data(), s.data(), chosen.data(), &obj), 1);
  EXPECT_EQ(p, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(obj, 1.0);
  EXPECT_EQ(s, m.slacks_of(p));
}

TEST(HeurGubMoves, SwitchPassesOverRemovedAndFreeClassRows) {
  // x0 + x1 = 1 (class 3) and x0 <= 0: turning x0 on harms the second row,
  // which blocks the switch unless that row is removed or of the passed-over
  // class 10.
  struct Case {
    int flags;
    char rclass;
    int switched;
  } cases[] = {{0, 0, 0}, {0x4, 0, 1}, {0, 10, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << int(c.rclass));
    HeurModel m;
    m.d = make_dense_mip(2, 0, 1, {{{1, 1}, 'E', 1}, {{1, 0}, 'L', 0}}, {1, 2});
    m.build();
    m.rclass[0] = 3;
    m.rflags[1] = c.flags, m.rclass[1] = c.rclass;
    std::vector<double> p = {0, 1};
    auto s = m.slacks_of(p);
    std::vector<int> chosen = {0, 0};
    double obj = 2.0;
    EXPECT_EQ(
        switch_xj_gub(&m.h, m.d.cost.data(), 0, 1e-7, p.data(), s.data(), chosen.data(), &obj),
        c.switched);
    EXPECT_EQ(p, c.switched ? (std::vector<double>{1, 0}) : (std::vector<double>{0, 1}));
  }
}

TEST(HeurGubMoves, RangeOfAColumnAndConflictingEqualities) {
  HeurModel m;
  m.d = make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 3}, {{1, 0}, 'G', 1}}, {});
  m.build();
  std::vector<double> p = {1, 1};
  auto s = m.slacks_of(p);
  double lo, hi;
  EXPECT_EQ(find_max_ub_min_lb_j(&m.h, p.data(), s.data(), 0, &lo, &hi, 1e-7, 1), 1);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 2.0);
  HeurModel e;
  e.d = make_dense_mip(1, 0, 4, {{{1}, 'E', 1}, {{1}, 'E', 2}}, {});
  e.build();
  std::vector<double> q = {1};
  auto se = e.slacks_of(q);
  EXPECT_EQ(find_max_ub_min_lb_j(&e.h, q.data(), se.data(), 0, &lo, &hi, 1e-7, 1), 0);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 4.0) << "a failure reports the column's own bounds";
  double coef = 0;
  EXPECT_EQ(look_slack_xj_feas_get_num(&e.h, q.data(), se.data(), 0, -1, &coef, 2.0, 1e-7), 0);
  EXPECT_EQ(look_slack_xj_feas(&e.h, q.data(), se.data(), 0, 0, 0, 2.0, 1e-7), 1)
      << "the skipped row is the only one the move violates";
}

TEST(HeurColumnMoves, GubSwitchReadsARowThatMayBecomeAnEqualityByItsSense) {
  // x0 + x1 = 1 (GUB), x0 + x2 <= 5 and x1 + x2 >= 1, the last flagged as an
  // inequality that may become an equality. Raising x0 (cost -3) turns x1
  // off; x1's other row still holds with x2 at one, so the switch is made.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'E', 1}, {{1, 0, 1}, 'L', 5}, {{0, 1, 1}, 'G', 1}},
                       {-3, -1, 0});
  m.build();
  m.rclass[0] = 3;
  m.rflags[2] |= 0x20;
  std::vector<double> p{0, 1, 1};
  auto s = m.slacks_of(p);
  double obj = -1;
  EXPECT_EQ(round_vars_all(&m.h, p.data(), s.data(), &obj, 1e-7), 1);
  EXPECT_EQ(p, (std::vector<double>{1, 0, 1}));
  EXPECT_DOUBLE_EQ(obj, -3);
  EXPECT_EQ(s, m.slacks_of(p));
}

TEST(HeurKernels, BinaryFlipPaysOrIsRepaired) {
  // min 5 x0 - y: x0 (class 17) at one costs; x0 + y >= 1 is repaired by y
  // (class 4, continuous), which also has to be cheap enough.
  struct Case {
    double cost_y;
    bool flipped;
  };
  for (const Case c : {Case{1, true}, Case{10, false}}) {
    HeurModel m;
    m.d = make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 1}}, {5, c.cost_y});
    m.types = {'I', 'C'};
    m.build();
    m.cclass[0] = 17;
    m.cclass[1] = 4;
    std::vector<double> p = {1, 0};
    auto s = m.slacks_of(p);
    double obj = 5.0;
    round_4_vars_all(&m.h, p.data(), s.data(), &obj, 1e-7);
    EXPECT_EQ(p[0] == 0.0, c.flipped) << c.cost_y;
    EXPECT_EQ(s, m.slacks_of(p));
    if (c.flipped) {
      EXPECT_EQ(p[1], 1.0);
      EXPECT_DOUBLE_EQ(obj, c.cost_y);
    }
  }
}

TEST(HeurKernels, OneDirectionColumnsMoveToTheirCheaperBound) {
  // y0 (class 3, cost 2) may fall until x0 + y0 >= 1 stops it; the integer
  // y1 (class 3) moves in whole steps only when its reference sits at its
  // bound.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 4, {{{1, 1, 0}, 'G', 1}, {{0, 0, 1}, 'L', 4}}, {0, 2, 1});
  m.types = {'I', 'C', 'I'};
  m.build();
  m.cclass[1] = m.cclass[2] = 3;
  std::vector<double> p = {0, 3, 3}, ref = {0, 3, 3};
  auto s = m.slacks_of(p);
  double obj = 9.0;
  round_conts(&m.h, p.data(), s.data(), &obj, ref.data());
  EXPECT_EQ(p[1], 1.0);
  EXPECT_EQ(p[2], 3.0) << "reference not at the integer bound";
  ref[2] = 0.0;
  round_conts(&m.h, p.data(), s.data(), &obj, ref.data());
  EXPECT_EQ(p[2], 0.0);
  EXPECT_DOUBLE_EQ(obj, 2.0);
  EXPECT_EQ(s, m.slacks_of(p));
}

TEST(HeurChain, FollowsTheRowALoosenedMoveOpens) {
  // min x0 + x1: x0 falls first (row 0 still holds through x2), which
  // loosens row 1 so that x1 can fall too.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 2, {{{1, 0, 1}, 'G', 1}, {{-1, 1, 0}, 'G', 0}}, {1, 1, 0});
  m.build();
  m.cclass[0] = m.cclass[1] = 4;
  std::vector<double> p = {2, 2, 1};
  auto s = m.slacks_of(p);
  double obj = 4.0;
  std::vector<int> queue(3);
  EXPECT_EQ(bnb_chain_round(&m.h, p.data(), s.data(), &obj, m.h.int_work, queue.data()), 2);
  EXPECT_EQ(p, (std::vector<double>{0, 0, 1}));
  EXPECT_DOUBLE_EQ(obj, 0.0);
  EXPECT_TRUE(m.scratch_clear());
}

TEST(HeurNoGood, WorkAreaGateLeavesTheListAlone) {
  HeurModel m;
  m.d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}, {{1, -1, 0}, 'G', 0}}, {});
  m.build();
  std::vector<double> p = {0.5, 0.5, 0.5};
  auto s = m.slacks_of(p);
  std::vector<int> iwork = {0, 1, 2, 0, 0, 0};
  int n = 3, changed = 9;
  double obj = 0.0;
  EXPECT_EQ(do_no_good_round(&m.h, p.data(), s.data(), &obj, iwork.data(), &n, iwork.data(), 4,
                             nullptr, nullptr, &changed),
            0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(p, (std::vector<double>{0.5, 0.5, 0.5}));
}

TEST(HeurNoGood, PassesThatDoNotFitTheWorkAreaAreSkipped) {
  // Room for the list and the touched rows only: the plain-row and one-row
  // passes need the record area and are skipped; the column pass still runs
  // and nothing is written past the end of the area (checked under ASan).
  HeurModel m;
  m.d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}, {{1, -1, 0}, 'G', 0}}, {-1, -1, -1});
  m.build();
  std::vector<double> p = {0.5, 0.5, 0.5};
  auto s = m.slacks_of(p);
  std::vector<int> iwork = {0, 1, 2, -1, -1};  // nlist + nrows exactly
  int n = 3, changed = 0;
  double obj = 0.0;
  const int r = do_no_good_round(&m.h, p.data(), s.data(), &obj, iwork.data(), &n, iwork.data(), 5,
                                 nullptr, nullptr, &changed);
  EXPECT_GE(r, 0);
  EXPECT_TRUE(m.scratch_clear());
  EXPECT_EQ(s, m.slacks_of(p));
}

TEST(HeurNoGood, ColumnPassForgetsTheColumnsAnEarlierPassLeftListed) {
  // x0 <= 0.5 blocks x0's rounding up, -x0 - x1 <= -0.5 its rounding down
  // while x1 = 0 (and nothing in that row absorbs the step): x0 stays
  // listed. A second call on the same context from x1 = 0.5 must round x0
  // down. Room for the list and the rows only: the column pass alone runs.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 1, {{{1, 0}, 'L', 0.5}, {{-1, -1}, 'L', -0.5}}, {});
  m.types = {'I', 'C'};
  m.build();
  for (const double x1 : {0.0, 0.5}) {
    std::vector<double> p = {0.5, x1};
    auto s = m.slacks_of(p);
    std::vector<int> iwork = {0, -1, -1};
    int n = 1, changed = 0;
    double obj = 0.0;
    const int r = do_no_good_round(&m.h, p.data(), s.data(), &obj, iwork.data(), &n, iwork.data(),
                                   3, nullptr, nullptr, &changed);
    EXPECT_EQ(r, x1 == 0.0 ? 0 : 1) << "x1 = " << x1;
    EXPECT_EQ(n, x1 == 0.0 ? 1 : 0) << "x1 = " << x1;
    EXPECT_EQ(p[0], x1 == 0.0 ? 0.5 : 0.0) << "x1 = " << x1;
    EXPECT_EQ(s, m.slacks_of(p));
  }
  EXPECT_TRUE(m.scratch_clear());
}

TEST(HeurNoGood, RoundsAListAndLeavesEveryRowSatisfied) {
  // Knapsack-like rows over binaries; whatever pass rounds them, the result
  // is integral, meets its rows, and the scratch arrays are clean.
  HeurModel m;
  m.d = make_dense_mip(4, 0, 1, {{{3, 2, 2, 1}, 'L', 4}, {{1, 1, 0, 0}, 'G', 1}}, {-3, -2, -2, -1});
  m.build();
  std::vector<double> p = {0.6, 0.5, 0.3, 0.0};
  auto s = m.slacks_of(p);
  std::vector<int> iwork(64);
  iwork[0] = 0, iwork[1] = 1, iwork[2] = 2;
  int n = 3, changed = 0;
  double obj = 0.0;
  const int r = do_no_good_round(&m.h, p.data(), s.data(), &obj, iwork.data(), &n, iwork.data(), 64,
                                 nullptr, nullptr, &changed);
  EXPECT_TRUE(m.scratch_clear());
  ASSERT_GE(r, 0);
  if (r == 1) {
    EXPECT_EQ(n, 0);
    for (double v : p) EXPECT_EQ(v, std::round(v));
    EXPECT_TRUE(oracle_feasible(m.d, p, 1e-7));
  }
  EXPECT_EQ(s, m.slacks_of(p));
}

TEST(HeurNoGood, ColumnTestKeepsWhatBlocksEachDirectionOfAContinuousColumn) {
  // x + y = 3 (absorbing equality), y <= 4. The equality blocks y both ways,
  // the bound row only its move up: y may absorb x's step up (by moving
  // down) but not its step down. What blocks y is kept across the calls.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 10, {{{1, 1}, 'E', 3}, {{0, 1}, 'L', 4}}, {});
  m.types = {'I', 'C'};
  m.build();
  m.rflags[0] |= 0x40000;
  m.cflags[1] |= 0x2;
  struct Case {
    double x, y;
    int want;  // 2 up passes, 4 down passes
  };
  const Case cases[] = {{1.5, 1.5, 2}, {1.5, 0.0, 0}, {0.5, 2.5, 2}};
  ng_free_memo kept{};
  for (const Case &c : cases) {
    const std::vector<double> p = {c.x, c.y};
    auto s = m.slacks_of(p);
    ng_free_memo fresh{};
    EXPECT_EQ(test_if_round_j(&m.h, 0, p.data(), s.data(), &fresh), c.want) << c.x << " " << c.y;
    EXPECT_EQ(test_if_round_j(&m.h, 0, p.data(), s.data(), &kept), c.want) << c.x << " " << c.y;
  }
}

TEST(HeurNoGood, ColumnTestReadsEveryAbsorberOfALongRow) {
  // x + y1 + ... + y5 = 3 with y1..y4 at 0: only y5 can move down and absorb
  // x's step up, any y can absorb its step down. The row has more absorbing
  // entries than the call keeps per row.
  HeurModel m;
  m.d = make_dense_mip(6, 0, 10, {{{1, 1, 1, 1, 1, 1}, 'E', 3}}, {});
  m.types = {'I', 'C', 'C', 'C', 'C', 'C'};
  m.build();
  m.rflags[0] |= 0x40000;
  for (int k = 1; k < 6; ++k) m.cflags[k] |= 0x2;
  const std::vector<double> p = {1.5, 0, 0, 0, 0, 1.5};
  auto s = m.slacks_of(p);
  ng_free_memo kept{};
  for (int call = 0; call < 2; ++call)
    EXPECT_EQ(test_if_round_j(&m.h, 0, p.data(), s.data(), &kept), 6) << "call " << call;
}

}  // namespace
}  // namespace tarvo_test

// Row repair, integer correction and the slack-swap rounding program: the
// compensation limit of the move test, column ranges, the 0/1 flips and the
// count of rows left violated, and the acceptance margins of the program.
#include <cmath>
#include <random>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

// Row 0: coef * x0 - y1 - ... - y21 = 0 with 21 continuous columns in [0, 1].
void compensation_model(HeurModel &m, double coef) {
  std::vector<double> row(22, -1.0);
  row[0] = coef;
  m.d = make_dense_mip(22, 0, 1, {{row, 'E', 0}}, {});
  m.d.ub[0] = 1;
  m.types.assign(22, 'C');
  m.types[0] = 'I';
  m.build();
  m.rflags[0] = 0x40000;
}

TEST(HeurRowRepair, MoveTestPlansAtMostTwentyCompensations) {
  struct Case {
    double coef;
    int ok;
  };
  for (const Case c : {Case{20, 1}, Case{21, 0}}) {
    HeurModel m;
    compensation_model(m, c.coef);
    std::vector<double> p(22, 0.0);
    auto s = m.slacks_of(p);
    int ncomp = 0, cols[21];
    double vals[21];
    cols[20] = -99;  // guard behind the twentieth pair
    double v = 1.0;
    EXPECT_EQ(test_if_round_xj_rows_feas(&m.h, 0, nullptr, &v, -1, p.data(), s.data(), &ncomp,
                                         cols, vals),
              c.ok)
        << "coefficient " << c.coef;
    EXPECT_EQ(ncomp, 20);
    EXPECT_EQ(cols[20], -99) << "nothing written beyond the twentieth pair";
    if (c.ok) {
      double obj = 0.0;
      update_xj(0, &m.h, p.data(), s.data(), &obj, v);
      round_list_against_feas(&m.h, p.data(), s.data(), &obj, ncomp, cols, 1e-7, vals);
      EXPECT_NEAR(s[0], 0.0, 1e-9) << "the planned compensations balance the row";
    }
  }
}

// Columns 0..4 = x, y1..y4 in [0, 1]; row 0 is the row x moves against,
// rows 1..3 hold y1 in an equality, y2 in a <= row and y3 in a >= row (all
// with coefficient +1, satisfied at the start), y4 is in row 0 only.
void free_direction_model(HeurModel &m, bool lower, double y0) {
  const std::vector<double> main_row =
      lower ? std::vector<double>{1, 1, 1, 1, 1} : std::vector<double>{1, -1, -1, -1, -1};
  m.d = make_dense_mip(5, 0, 1,
                       {{main_row, 'L', lower ? 4.0 : 0.0},
                        {{0, 1, 0, 0, 0}, 'E', y0},
                        {{0, 0, 1, 0, 0}, 'L', 1},
                        {{0, 0, 0, 1, 0}, 'G', 0}},
                       {});
  m.types = {'I', 'C', 'C', 'C', 'C'};
  m.build();
}

TEST(HeurRowRepair, MoveTestCompensatesOnlyWithColumnsFreeTowardTheirMove) {
  // Raising x from 0 to 1 breaks row 0 by 1; the first y in row order that
  // may move that way without endangering one of its other rows takes it
  // all. Raising y is blocked by the equality (y1) and the <= row (y2), not
  // by the >= row (y3); lowering y by the equality and the >= row, not by
  // the <= row (y2). Excluding the first free column hands the move to y4;
  // excluding y3 and y4 (raising) leaves none, and the move is shortened to
  // where row 0 still holds: no move, answer 0.
  struct Case {
    bool lower;           // the compensation lowers the y (row 0 is x + sum y <= 4 at y = 1)
    std::vector<int> out; // excluded columns
    int chosen;           // the compensating column, -1 none
  };
  const std::vector<Case> cases = {{false, {}, 3},     {false, {3}, 4}, {true, {}, 2},
                                   {true, {2}, 4},     {false, {3, 4}, -1}};
  for (const Case &c : cases) {
    HeurModel m;
    const double y = c.lower ? 1.0 : 0.0;
    free_direction_model(m, c.lower, y);
    std::vector<double> p = {0, y, y, y, y};
    auto s = m.slacks_of(p);
    std::vector<int> excl(5, 0);
    for (int k : c.out) excl[k] = 1;
    int ncomp = 0, cols[20];
    double vals[20];
    double v = 1.0;
    const int ok = test_if_round_xj_rows_feas(&m.h, 0, excl.data(), &v, -1, p.data(), s.data(),
                                              &ncomp, cols, vals);
    SCOPED_TRACE(testing::Message() << "lower " << c.lower << ", expected " << c.chosen);
    if (c.chosen < 0) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(ncomp, 0);
      continue;
    }
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(v, 1.0);
    ASSERT_EQ(ncomp, 1);
    EXPECT_EQ(cols[0], c.chosen);
    EXPECT_EQ(vals[0], c.lower ? 0.0 : 1.0);
  }
}

TEST(HeurRowRepair, InequalityRepairAndItsFailure) {
  // 2 x0 + 3 x1 <= 4 violated at (1, 1); x1 (class 3) may go down freely.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 2, {{{2, 3}, 'L', 4}}, {0, 0});
  m.build();
  m.cclass[1] = 3;
  std::vector<double> p = {1, 1};
  auto s = m.slacks_of(p);
  double obj = 0.0;
  EXPECT_EQ(round_irow_to_feas(&m.h, 0, nullptr, p.data(), s.data(), 1e-7, &obj), 1);
  EXPECT_EQ(p[1], 0.0) << "integer column lowered to a whole value";
  // With every column excluded nothing can repair the row.
  p = {2, 2};
  s = m.slacks_of(p);
  const std::vector<int> excl = {1, 1};
  EXPECT_EQ(round_irow_to_feas(&m.h, 0, excl.data(), p.data(), s.data(), 1e-7, &obj), -1);
  EXPECT_EQ(p, (std::vector<double>{2, 2}));
}

TEST(HeurRowRepair, TestedPassSeesTheCompensationsOfItsEarlierMove) {
  // Row 0: x1 + x2 >= 2 (violated at 0); row 1: x1 + x2 - y1 - ... - y40 <= 0
  // with each y continuous in [0, 0.05]. Raising x1 takes exactly twenty
  // compensations (y1..y20 to their bound), which leaves row 0 violated;
  // raising x2 then needs the other twenty. The second move test must see
  // y1..y20 at their bound: counting them again as candidates (with no step
  // left) would ask for a 21st compensation and fail the repair.
  const int ny = 40;
  std::vector<double> r0(2 + ny, 0.0), r1(2 + ny, -1.0);
  r0[0] = r0[1] = r1[0] = r1[1] = 1.0;
  HeurModel m;
  m.d = make_dense_mip(2 + ny, 0, 1, {{r0, 'G', 2}, {r1, 'L', 0}}, {});
  for (int k = 2; k < 2 + ny; ++k) m.d.ub[k] = 0.05;
  m.types.assign(2 + ny, 'C');
  m.types[0] = m.types[1] = 'I';
  m.build();
  std::vector<double> p(2 + ny, 0.0);
  auto s = m.slacks_of(p);
  double obj = 0.0;
  ASSERT_EQ(round_irow_to_feas(&m.h, 0, nullptr, p.data(), s.data(), 1e-7, &obj), 1);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[1], 1.0);
  for (int k = 2; k < 2 + ny; ++k) EXPECT_NEAR(p[k], 0.05, 1e-12) << "y" << k - 1;
  EXPECT_NEAR(s[1], 0.0, 1e-9);
}

TEST(HeurIntCorrection, RangesOfAColumn) {
  // Row 0: x0 + x1 <= 3 (slack 1 at (1, 1)); row 1: x0 - x2 = 0.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 5, {{{1, 1, 0}, 'L', 3}, {{1, 0, -1}, 'E', 0}}, {});
  m.build();
  std::vector<double> p = {1, 1, 1};
  auto s = m.slacks_of(p);
  double lo, hi;
  max_min_xj(&m.h, 0, p.data(), s.data(), &lo, &hi, 1e-7, -1, 1);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 1.0) << "an equality row holds the column in place";
  max_min_xj(&m.h, 0, p.data(), s.data(), &lo, &hi, 1e-7, 1, 1);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 2.0) << "with the equality left out the inequality gives room 1";
  p = {2, 1, 2};
  s = m.slacks_of(p);
  max_min_xj(&m.h, 0, p.data(), s.data(), &lo, &hi, 1e-7, 1, 1);
  EXPECT_EQ(hi, 2.0) << "a row at its limit blocks the move toward violation";
}

TEST(HeurIntCorrection, BoundPrecheckNeverRulesOutAMoveTheRangeAllows) {
  // The correction passes skip max_min_xj when the column's bounds already
  // rule out a move; that shortcut must never hide a move the range allows.
  // Random small models, points on and off the bounds, every left-out row.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coef(-3, 3), val(-1, 4), sense(0, 2), rhs(-2, 6);
  const char senses[] = {'L', 'G', 'E'};
  int moves_seen = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<DenseRow> rows;
    for (int i = 0; i < 3; ++i) {
      std::vector<double> a(4);
      for (double &v : a) v = coef(rng);
      rows.push_back({a, senses[sense(rng)], static_cast<double>(rhs(rng))});
    }
    HeurModel m;
    m.d = make_dense_mip(4, 0, 3, rows, {});
    m.types = {'I', 'I', 'C', 'C'};
    m.build();
    std::vector<double> p(4);
    for (double &v : p) v = val(rng);  // -1 and 4 lie outside [0, 3]
    const auto s = m.slacks_of(p);
    for (int j = 0; j < 4; ++j)
      for (int leave = -1; leave < 3; ++leave)
        for (double step : {1e-5, 1 - 1e-5}) {
          double lo, hi;
          max_min_xj(&m.h, j, p.data(), s.data(), &lo, &hi, 1e-5, leave, 0);
          if (hi > p[j] + step) {
            ++moves_seen;
            EXPECT_TRUE(heur_range_may_move(&m.h, j, p[j], 1.0, step))
                << "trial " << trial << " column " << j << " up";
          }
          if (lo < p[j] - step) {
            ++moves_seen;
            EXPECT_TRUE(heur_range_may_move(&m.h, j, p[j], -1.0, step))
                << "trial " << trial << " column " << j << " down";
          }
          EXPECT_FALSE(heur_range_may_move(&m.h, j, p[j], 0.0, step));
        }
  }
  EXPECT_GT(moves_seen, 100) << "the random models must offer moves to check";
  // Bounds alone decide: a column at its upper bound cannot move up.
  HeurModel m;
  m.d = make_dense_mip(1, 0, 2, {{{1}, 'L', 5}}, {});
  m.build();
  EXPECT_FALSE(heur_range_may_move(&m.h, 0, 2.0, 1.0, 1e-5));
  EXPECT_TRUE(heur_range_may_move(&m.h, 0, 2.0, -1.0, 1e-5));
  EXPECT_FALSE(heur_range_may_move(&m.h, 0, 0.5, -1.0, 1 - 1e-5)) << "no whole unit of room";
}

TEST(HeurIntCorrection, FlipsBinaryWithSingleRowRepairAndCountsTheRest) {
  // x0 >= 1 and 2 x0 >= 1 are violated at x0 = 0; flipping x0 breaks
  // x0 - y = 0, which the single-violation repair mends through y. A point
  // every row accepts comes out the same whether the last pass may stop at
  // the first row left violated or not.
  for (bool any_left : {false, true}) {
    SCOPED_TRACE(any_left);
    HeurModel m;
    m.d = make_dense_mip(2, 0, 1, {{{1, 0}, 'G', 1}, {{2, 0}, 'G', 1}, {{1, -1}, 'E', 0}}, {});
    m.types = {'I', 'C'};
    m.build();
    std::vector<double> p = {0, 0}, x = {0.4, 0.0}, rec(64);
    auto s = m.slacks_of(p);
    int count = -1;
    correct_ints_use_slacks_see_feas(&m.h, p.data(), x.data(), s.data(), rec.data(), nullptr, 64, 0,
                                     &count, any_left);
    EXPECT_EQ(p, (std::vector<double>{1, 1}));
    EXPECT_EQ(count, 0) << "no row remains violated";
    EXPECT_EQ(s, m.slacks_of(p)) << "slacks follow every move";
    EXPECT_TRUE(m.scratch_clear());
  }
  std::vector<double> rec(64);
  int count = -1;
  // A row the last pass cannot repair is counted.
  HeurModel q;
  q.d = make_dense_mip(1, 0, 1, {{{1}, 'G', 2}}, {});
  q.build();
  std::vector<double> pq = {1}, xq = {1};
  auto sq = q.slacks_of(pq);
  correct_ints_use_slacks_see_feas(&q.h, pq.data(), xq.data(), sq.data(), rec.data(), nullptr, 64,
                                   0, &count);
  EXPECT_EQ(count, 1);
  // Too small a record area changes nothing.
  count = -5;
  correct_ints_use_slacks_see_feas(&q.h, pq.data(), xq.data(), sq.data(), rec.data(), nullptr, 2, 0,
                                   &count);
  EXPECT_EQ(count, -5);
}

TEST(HeurIntCorrection, ZeroOneStageGivesTheSameAnswerOnAReusedContext) {
  // The 0/1 stage keeps its row tests and move stamps in the context from
  // call to call; later calls on the same context, from other points, must
  // answer as a fresh context does.
  auto model = [](HeurModel &m) {
    m.d = make_dense_mip(
        3, 0, 1,
        {{{1, 0, 0}, 'G', 1}, {{2, 0, 1}, 'G', 1}, {{1, -1, 0}, 'E', 0}, {{0, 0, 1}, 'L', 1}}, {});
    m.types = {'I', 'C', 'I'};
    m.build();
  };
  const std::vector<std::vector<double>> starts = {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 1, 0}};
  HeurModel reused;
  model(reused);
  for (size_t k = 0; k < starts.size(); ++k) {
    SCOPED_TRACE(k);
    HeurModel fresh;
    model(fresh);
    std::vector<double> x = {0.4, 0.0, 0.6}, rec(64);
    std::vector<double> pa = starts[k], pb = starts[k];
    auto sa = reused.slacks_of(pa), sb = fresh.slacks_of(pb);
    int ca = -1, cb = -1;
    correct_ints_use_slacks_see_feas(&reused.h, pa.data(), x.data(), sa.data(), rec.data(), nullptr,
                                     64, 0, &ca);
    correct_ints_use_slacks_see_feas(&fresh.h, pb.data(), x.data(), sb.data(), rec.data(), nullptr,
                                     64, 0, &cb);
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(ca, cb);
    EXPECT_EQ(sa, reused.slacks_of(pa));
    EXPECT_TRUE(reused.scratch_clear());
  }
}

TEST(HeurIntCorrection, ZeroOneFlipsAreTriedInTheSortedOrder) {
  // x0 + x1 >= 1, x1 >= 1 and x0 - x1 <= 0 over binaries at 0: the row scan
  // meets x0 first, but x1 sits in both violated rows and is tried first;
  // its flip settles both. Flipping x0 alone breaks the third row, so x0 is
  // turned down whenever it is looked at, and it must not stand for x1.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 1}, {{0, 1}, 'G', 1}, {{1, -1}, 'L', 0}}, {});
  m.build();
  std::vector<double> p = {0, 0}, x = {0.4, 0.6}, rec(64);
  auto s = m.slacks_of(p);
  heur_correction_flips(&m.h, p.data(), x.data(), s.data(), rec.data(), 64, 1e-7, 2);
  EXPECT_EQ(p, (std::vector<double>{0, 1}));
  EXPECT_EQ(s, m.slacks_of(p));
  EXPECT_TRUE(m.scratch_clear());
}

TEST(HeurIntCorrection, FirstRoundRejectionIsRetriedOnceItsBreakingRowsMove) {
  // Binaries at 0 with x0 + x1 >= 1, x0 + x2 >= 1 and x2 >= 1 violated.
  // Flipping x0 would break x0 - x1 <= 0 and 2 x0 - 2 x1 <= 0, so x0 (tried
  // first) is turned down; flipping x2 breaks x2 <= 0, which no repair
  // mends. Flipping x1 loosens both rows that held x0 back, and the first
  // round must look at x0 again: it then settles x0 + x2 >= 1, and the
  // second round finds x2 turned down. Had x0 kept its old verdict, the
  // second round would trade x2's two violated rows for x2 <= 0.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 1,
                       {{{1, 1, 0}, 'G', 1},
                        {{1, 0, 1}, 'G', 1},
                        {{0, 0, 1}, 'G', 1},
                        {{0, 0, 1}, 'L', 0},
                        {{1, -1, 0}, 'L', 0},
                        {{2, -2, 0}, 'L', 0}},
                       {});
  m.build();
  for (int call = 0; call < 2; ++call) {  // the second call reuses the context's tables
    SCOPED_TRACE(call);
    std::vector<double> p = {0, 0, 0}, x = {0.4, 0.3, 0.2}, rec(64);
    auto s = m.slacks_of(p);
    heur_correction_flips(&m.h, p.data(), x.data(), s.data(), rec.data(), 64, 1e-7, 3);
    EXPECT_EQ(p, (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(s, m.slacks_of(p));
    EXPECT_TRUE(m.scratch_clear());
  }
}

TEST(HeurIntCorrection, StopAtTheFirstRowLeftKeepsTheVerdict) {
  // (FlipsBinaryWithSingleRowRepairAndCountsTheRest runs a point every row
  // accepts in both modes.)
  // Two rows no move can meet: the full pass counts both, the stop counts one.
  for (bool any_left : {false, true}) {
    HeurModel q;
    q.d = make_dense_mip(1, 0, 1, {{{1}, 'G', 2}, {{1}, 'G', 3}}, {});
    q.build();
    std::vector<double> p = {1}, x = {1}, rec(64);
    auto s = q.slacks_of(p);
    int count = -1;
    correct_ints_use_slacks_see_feas(&q.h, p.data(), x.data(), s.data(), rec.data(), nullptr, 64, 0,
                                     &count, any_left);
    EXPECT_EQ(count, any_left ? 1 : 2);
  }
}

// The single-row repair written plainly from the two-ended range of each
// column: the reference the repair's shortcuts must match move for move.
void plain_row_repair(HeurModel &m, int i, std::vector<double> &p, std::vector<double> &s,
                      double tol) {
  heur_ctx *h = &m.h;
  const int d = h->row_sense[i];
  auto violated = [&] { return d == 0 ? std::fabs(s[i]) > tol : d == 1 ? s[i] < -tol : s[i] > tol; };
  auto len = [&](int j) { return h->col_start[j + 1] - h->col_start[j]; };
  for (int t = h->row_start[i]; t < h->row_start[i + 1] && violated(); ++t) {
    const int j = h->row_col[t];
    if (h->col_lb[j] == h->col_ub[j]) continue;
    const double a = h->row_val[t], pj = p[j];
    const bool in = h->col_int_index[j] >= 0;
    const int locks = h->col_down_locks[j] + h->col_up_locks[j];
    double lo, hi;
    max_min_xj(h, j, p.data(), s.data(), &lo, &hi, tol, i, 0);
    double to = pj;
    if (d == 0) {
      if (len(j) != locks + 1) continue;
      const double w = a * s[i], ts = (s[i] + a * pj) / a;
      if (w > 0 && (in ? hi > pj + 1 - tol : hi > pj + tol) && std::fmin(ts, hi) > pj) {
        const double v = std::fmin(ts, hi);
        double r = std::trunc(v + 0.5);
        if (r > v + tol) r -= 1;
        to = !in ? v : r > pj + tol ? r : pj;
      } else if (w < 0 && (in ? lo < pj - 1 + tol : lo < pj - tol) && std::fmax(ts, lo) < pj) {
        const double v = std::fmax(ts, lo);
        double r = std::trunc(v + 0.5);
        if (r > pj) r -= 1;
        if (r < lo - tol) r += 1;
        to = !in ? v : r < pj - tol ? r : pj;
      }
    } else if (len(j) == locks) {
      if (in) {
        if (a * d > 0 && pj - tol > lo) {
          double r = std::trunc(lo + 0.5);
          if (lo - tol > r) r += 1;
          if (pj - tol > r) to = r;
        } else if (a * d < 0 && hi > pj + tol) {
          double r = std::trunc(hi + 0.5);
          if (r > hi + tol) r -= 1;
          if (r > pj + tol) to = r;
        }
      } else if (a * d > 0 && h->col_ub[j] - tol > pj && pj - tol > lo) {
        to = lo;
      } else if (a * d < 0 && pj > h->col_lb[j] + tol && hi > pj + tol) {
        to = hi;
      }
    }
    if (to != pj) update_xj_2(h, j, p.data(), s.data(), to);
  }
}

TEST(HeurIntCorrection, RowRepairMovesAsThePlainRangesSay) {
  // Random rows over integer and continuous columns (column classes 0), with
  // a flagged row and points off the bounds: each repair must make the same
  // moves, to the same values, as the repair written from max_min_xj.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coef(-4, 4), sense(0, 2), rhs(-3, 8), val(-1, 5), kind(0, 2);
  const char senses[] = {'L', 'G', 'E'};
  int moved = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<DenseRow> rows;
    for (int i = 0; i < 4; ++i) {
      std::vector<double> a(5);
      for (double &v : a) v = coef(rng) * (kind(rng) == 0 ? 0.5 : 1.0);
      rows.push_back({a, senses[sense(rng)], static_cast<double>(rhs(rng))});
    }
    HeurModel m;
    m.d = make_dense_mip(5, 0, 4, rows, {});
    m.types = {'I', 'I', 'I', 'C', 'C'};
    m.build();
    m.rflags[3] = trial % 2 ? 0x200 : 0;
    std::vector<double> p(5);
    for (double &v : p) v = val(rng) + (kind(rng) == 0 ? 0.25 : 0.0);
    for (int i = 0; i < 4; ++i) {
      std::vector<double> pa = p, pb = p, sa = m.slacks_of(p), sb = sa;
      look_make_feas_slack_irow(&m.h, i, pa.data(), sa.data(), -1, 1e-5);
      plain_row_repair(m, i, pb, sb, 1e-5);
      EXPECT_EQ(pa, pb) << "trial " << trial << " row " << i;
      EXPECT_EQ(sa, sb) << "trial " << trial << " row " << i;
      moved += pa != p;
    }
  }
  EXPECT_GT(moved, 100) << "the random rows must offer moves to compare";
}

TEST(HeurIntCorrection, LastPassKeptLockScansMoveAsTheRowRepair) {
  // The last pass keeps the lock scans of integer columns that found no
  // room and answers from them for later rows while nothing has moved; it
  // must move exactly as the single-row repair, which keeps nothing, run on
  // each row found violated in turn. Random <= / >= rows over five integer
  // columns (some flagged) share their columns, so scans come up again after
  // moves; in half the models column 0 has two entries in one row. Fifty-one rows z >= 1 over a
  // fixed column z keep the earlier sweeps and flips out (too many rows left).
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> coef(-3, 3), rhs(-2, 6), val(0, 3), coin(0, 3);
  constexpr int kCols = 6, kRows = 9, kPad = 51;
  int moved = 0;
  for (int trial = 0; trial < 600; ++trial) {
    std::vector<DenseRow> rows;
    for (int i = 0; i < kRows; ++i) {
      std::vector<double> a(kCols, 0.0);
      for (int j = 0; j < kCols - 1; ++j) a[j] = coef(rng) * (coin(rng) == 0 ? 0.5 : 1.0);
      rows.push_back({a, coin(rng) < 2 ? 'L' : 'G', static_cast<double>(rhs(rng))});
    }
    std::vector<double> pad(kCols, 0.0);
    pad[kCols - 1] = 1;
    for (int i = 0; i < kPad; ++i) rows.push_back({pad, 'G', 1});
    HeurModel m;
    m.d = make_dense_mip(kCols, 0, 3, rows, {});
    m.d.ub[kCols - 1] = 0;
    m.build();
    for (int i = 0; i < kRows; ++i) m.rflags[i] = coin(rng) == 0 ? 0x200 : 0;
    if (trial % 2) {
      // A second entry of column 0 in one row, of the other sign: a scan
      // that goes one way takes the row, a repair of the row moves the
      // column that same way (the case the kept scan's row bits are for).
      const int r = static_cast<int>(rng() % kRows), j = 0;
      const double b = m.d.at(r, j) > 0 ? -1.5 : 1.5;
      m.crow.insert(m.crow.begin() + m.cstart[j + 1], r);
      m.cval.insert(m.cval.begin() + m.cstart[j + 1], b);
      for (int k = j + 1; k <= kCols; ++k) ++m.cstart[k];
      m.rcol.insert(m.rcol.begin() + m.rstart[r + 1], j);
      m.rval.insert(m.rval.begin() + m.rstart[r + 1], b);
      for (int k = r + 1; k <= m.d.m; ++k) ++m.rstart[k];
      ++m.rentries[r];
      ++(m.sense[r] * b > 0 ? m.ulocks : m.dlocks)[j];
      m.fill();
    }
    // Two points in turn on one context: the findings of the first pass
    // must not answer in the second. Before the second, column 2 loses the
    // cover of its locks (the pass's column tests must be taken again).
    for (int round = 0; round < 2; ++round) {
      if (round == 1) ++m.dlocks[2];
      std::vector<double> p(kCols, 0.0), rec(64);
      for (int j = 0; j < kCols - 1; ++j) p[j] = val(rng);
      std::vector<double> sa(m.d.m);  // from the columns, which hold the second entry
      for (int i = 0; i < m.d.m; ++i) sa[i] = m.d.rhs[i];
      for (int j = 0; j < kCols; ++j)
        for (int t = m.cstart[j]; t < m.cstart[j + 1]; ++t) sa[m.crow[t]] -= m.cval[t] * p[j];
      std::vector<double> pa = p, pb = p, sb = sa;
      int count = -1;
      correct_ints_use_slacks_see_feas(&m.h, pa.data(), p.data(), sa.data(), rec.data(), nullptr,
                                       64, 0, &count);
      int n = 0;
      for (int i = 0; i < m.d.m; ++i) {
        const int d = m.sense[i];
        if (d == 1 ? sb[i] >= -1e-5 : sb[i] <= 1e-5) continue;
        ++n;
        look_make_feas_slack_irow(&m.h, i, pb.data(), sb.data(), -1, 1e-5);
      }
      ASSERT_EQ(pa, pb) << "trial " << trial << " point " << round;
      EXPECT_EQ(sa, sb) << "trial " << trial << " point " << round;
      EXPECT_EQ(count, n) << "trial " << trial << " point " << round;
      moved += pa != p;
    }
  }
  EXPECT_GT(moved, 100) << "the random rows must offer moves to compare";
}

TEST(HeurIntCorrection, LastPassCountsTheRowsItFindsViolated) {
  // y0 <= 1 and y1 >= 2 are flagged, so only the last pass looks at them;
  // its repairs meet both (y0 down to 0, y1 up to 5), yet both are counted:
  // a count of 0 says the point met every row before that pass.
  for (bool any_left : {false, true}) {
    SCOPED_TRACE(any_left);
    HeurModel m;
    m.d = make_dense_mip(2, 0, 5, {{{1, 0}, 'L', 1}, {{0, 1}, 'G', 2}}, {});
    m.types = {'C', 'C'};
    m.build();
    m.rflags[0] = 0x200, m.rflags[1] = 0x2000;
    std::vector<double> p = {2, 1}, x = {2, 1}, rec(64);
    auto s = m.slacks_of(p);
    int count = -1;
    correct_ints_use_slacks_see_feas(&m.h, p.data(), x.data(), s.data(), rec.data(), nullptr, 64, 0,
                                     &count, any_left);
    EXPECT_EQ(count, any_left ? 1 : 2);
    if (!any_left) {
      EXPECT_EQ(p, (std::vector<double>{0, 5})) << "both rows repaired";
    }
    EXPECT_EQ(s, m.slacks_of(p));
  }
}

// min sum x, x0 + x1 >= 1 over [0, 2]; the program rounds (0.5, 0.6).
struct ProgramCase {
  double incumbent;  // 0 for none
  int cutoff_set;
  double cutoff;
  bool handed;
};

TEST(HeurRoundProgram, AcceptanceMarginsOfIncumbentAndCutoff) {
  const std::vector<ProgramCase> cases = {
      {0, 0, 0, true},               // no incumbent
      {1.0 + 5e-9, 0, 0, false},     // better by less than (|inc| + 1) 1e-8
      {1.1, 0, 0, true},             // clearly better
      {0, 1, 1.0, false},            // on the cutoff: not strictly better
      {0, 1, 1.5, true},
  };
  for (const ProgramCase &c : cases) {
    HeurModel m;
    m.d = make_dense_mip(2, 0, 2, {{{1, 1}, 'G', 1}}, {1, 1});
    m.build();
    if (c.incumbent != 0) m.h.mip_status = 3, m.h.incumbent_obj = c.incumbent, m.h.prune_bound = c.incumbent;
    m.h.cutoff_set = c.cutoff_set, m.h.cutoff_obj = c.cutoff;
    const std::vector<double> x = {0.5, 0.4};
    const std::vector<int> list = {0, 1};
    HeurWork w(m);
    int found = 0, ret = 0;
    const int r = bnb_try_get_mip_sol_round_prg(&m.h, x.data(), w.dwork.data(), nullptr, 2, 0, 0.9,
                                                1e-7, 0, list.data(), &found, w.iwork.data(),
                                                w.dwork.data() + 2, static_cast<int>(w.iwork.size()),
                                                static_cast<int>(w.dwork.size()) - 2, &ret, -1);
    EXPECT_EQ(r == 1, c.handed) << c.incumbent << " " << c.cutoff;
    EXPECT_EQ(m.handed.size(), c.handed ? 1u : 0u);
    m.expect_handed_feasible();
  }
}

TEST(HeurRoundProgram, ListedValuesRoundHalfAwayFromZeroInsideIntegerBounds) {
  HeurModel m;
  m.d = make_dense_mip(3, -3, 3, {{{1, 1, 1}, 'L', 10}}, {0, 0, 0});
  m.build();
  m.ilb[m.col_int[2]] = m.iub[m.col_int[2]] = 1;  // fixed by its integer bounds
  const std::vector<double> x = {2.5, -1.5, -2.0};
  const std::vector<int> list = {0, 1, 2};
  HeurWork w(m);
  int found = 0, ret = 0;
  bnb_try_get_mip_sol_round_prg(&m.h, x.data(), w.dwork.data(), nullptr, 3, 0, 0, 1e-7, 0,
                                list.data(), &found, w.iwork.data(), w.dwork.data() + 3,
                                static_cast<int>(w.iwork.size()),
                                static_cast<int>(w.dwork.size()) - 3, &ret, -1);
  ASSERT_EQ(m.handed.size(), 1u);
  EXPECT_EQ(m.handed[0], (std::vector<double>{3, -2, 1}));
}

TEST(HeurRoundProgram, SwapRowAndReduceSlackTests) {
  // Row 0 (r): -x0 - x1 <= -1; row 1 (c): x0 + 2 x1 + x2 = 2.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 1, {{{-1, -1, 0}, 'L', -1}, {{1, 2, 1}, 'E', 2}}, {});
  m.build();
  std::vector<double> p = {0, 1, 0};
  double delta = 5;
  EXPECT_EQ(search_swap_row(&m.h, 0, 1, p.data(), 1, &delta), 1) << "x0 at 0 qualifies";
  EXPECT_EQ(delta, 1.0);
  EXPECT_EQ(search_swap_row(&m.h, 0, 1, p.data(), 0, &delta), 0) << "x1 at 1 with m < 0 does not";
  EXPECT_EQ(delta, 0.0);
  auto s = m.slacks_of(p);
  EXPECT_EQ(do_reduce_slack(&m.h, 0, p.data(), s.data(), 0, 1.0, 1e-7), 0)
      << "a column in an equality row never passes";
}

TEST(HeurRoundProgram, CostColumnPassRetestsAFlipAfterItsBlockingRowLoosened) {
  // Rows 0: x0 + x1 + x2 <= 2, 1: x0 + x1 <= 1, 2: -x1 + x2 <= 0.5; x0 is the
  // cost column (moves up). At (0, 1, 1) rows 0 and 1 are tight. In row 0 the
  // flip of x1 fails on row 2, the flip of x2 passes and loosens row 2; in
  // row 1 the flip of x1 is tested again and now passes, so x0 can rise to 1.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}, {{1, 1, 0}, 'L', 1}, {{0, -1, 1}, 'L', 0.5}},
                       {-1, 0, 0});
  m.types = {'C', 'B', 'B'};
  m.build();
  m.cclass[0] = 3;
  std::vector<double> p = {0, 1, 1};
  auto s = m.slacks_of(p);
  double obj = 0;
  int nviol = 0;
  EXPECT_EQ(heur_cost_column_pass(&m.h, 0, p.data(), s.data(), &obj, &nviol), 1);
  EXPECT_EQ(p, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(s, m.slacks_of(p));
  EXPECT_TRUE(m.scratch_clear()) << "int_work/int_work2 left marked";
}

TEST(HeurRoundProgram, CostColumnFeasibilityPassForgetsFailedFlipsOfAnEarlierPass) {
  // Rows 0: x0 + x1 <= 0 (violated while x1 = 1), 1: -x1 + x2 <= 0; x0 is the
  // cost column, already at its lower bound. At (0, 1, 1) the flip of x1
  // would break row 1 and the pass gives up; a second pass on the same
  // context from (0, 1, 0) must flip x1 and meet every row.
  HeurModel m;
  m.d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 0}, {{0, -1, 1}, 'L', 0}}, {1, 0, 0});
  m.types = {'C', 'B', 'B'};
  m.build();
  m.cclass[0] = 3;
  std::vector<double> p = {0, 1, 1};
  auto s = m.slacks_of(p);
  double obj = 0;
  int nviol = 1;
  EXPECT_EQ(heur_cost_column_pass(&m.h, 0, p.data(), s.data(), &obj, &nviol), 0);
  EXPECT_EQ(p, (std::vector<double>{0, 1, 1}));
  p = {0, 1, 0};
  s = m.slacks_of(p);
  nviol = 1;
  EXPECT_EQ(heur_cost_column_pass(&m.h, 0, p.data(), s.data(), &obj, &nviol), 1);
  EXPECT_EQ(p, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(nviol, 0);
  EXPECT_TRUE(m.scratch_clear()) << "int_work/int_work2 left marked";
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST(HeurRoundProgram, SingleEqualityRepairKeepsIntegerColumnsWhole) {
  // y + x = 2 is violated alone at x = 3; x may fall to 0.5 before 2 x >= 1
  // stops it. The repair lowers x to a whole value and y fills the row.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 5, {{{1, 1}, 'E', 2}, {{0, 2}, 'G', 1}}, {0, 0});
  m.types = {'C', 'I'};
  m.build();
  const std::vector<double> x = {0, 2.6};
  const std::vector<int> list = {1};
  HeurWork w(m);
  int found = 0, ret = 0;
  bnb_try_get_mip_sol_round_prg(&m.h, x.data(), w.dwork.data(), nullptr, 1, 0, 0, 1e-7, 0,
                                list.data(), &found, w.iwork.data(), w.dwork.data() + 2,
                                static_cast<int>(w.iwork.size()),
                                static_cast<int>(w.dwork.size()) - 2, &ret, -1);
  ASSERT_EQ(m.handed.size(), 1u);
  EXPECT_EQ(m.handed[0], (std::vector<double>{1, 1}));
  m.expect_handed_feasible();
}

}  // namespace
}  // namespace tarvo_test

// Aggregated flow covers and FS cuts: the flow cover substitution of a
// demand row, the entry checks of the aggregation, the pivot choice of the
// FS aggregation, and on random lot-sizing, two-node flow, fixed-charge and
// network models every cut, bound change and derived bound of the two
// drivers checked by the oracle over all integer assignments, with the
// shared marks, link tables and row marks as they were after every call.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

class FlowAggTest : public CutTest {
 protected:
  void TearDown() override {
    if (cg_.int_block) {
      EXPECT_TRUE(flow_marks_clear(&b_, &cg_));
    }
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // Loads d, solves its relaxation and sets up the pass records; false when
  // the relaxation has no optimum.
  bool prepare(const DenseMip &d, const std::string &types) {
    load(d, types);
    if (solve_relaxation() != 2) return false;
    EXPECT_EQ(bnb_init_solve(&b_), 0);
    best_ = best_cut{};
    filed_ = 0;
    cg_.bounds = &best_.bounds;
    EXPECT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
    ctx_.col_pass = cg_.col_flags;
    load_lb_ub_rhs(&ctx_, &cg_);
    setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
    for (int i = 0; i < b_.lp.m; ++i) cg_.row_order[i] = i;
    const size_t L = static_cast<size_t>(b_.lp.n) + b_.lp.m + 1;
    bind_.assign(2 * L, 0), bval_.assign(2 * L, 0.0);
    best_.ind = bind_.data(), best_.val = bval_.data();
    agg_env_init(E_, &ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-6, 4 | 8 | 64 | 256 | 512, 1000,
                 &filed_);
    flow_agg_size(E_);
    return true;
  }
  // E_'s row set to the given terms (position map entered).
  void set_row(const std::vector<int> &idx, const std::vector<double> &val, double rhs) {
    E_.nnz = static_cast<int>(idx.size());
    for (int p = 0; p < E_.nnz; ++p) {
      E_.idx[p] = idx[p], E_.coef[p] = val[p];
      if (idx[p] < b_.lp.n) E_.pos[idx[p]] = p + 1;
    }
    E_.rhs = rhs;
  }
  void clear_row() {
    for (int p = 0; p < E_.nnz; ++p)
      if (E_.idx[p] < b_.lp.n) E_.pos[E_.idx[p]] = 0;
    E_.nnz = 0;
  }
  double coef_of(int j) const {
    double c = 0;
    for (int p = 0; p < E_.nnz; ++p)
      if (E_.idx[p] == j) c += E_.coef[p];
    return c;
  }
  cutgenar cg_{};
  cut_stats stats_{};
  best_cut best_{};
  std::vector<int> bind_;
  std::vector<double> bval_;
  agg_env E_;
  int filed_ = 0;
};

// Two arcs into a demand of 4: x1 + x2 >= 4, x_t <= 10 y_t (columns y1 y2 x1 x2).
DenseMip demand_node() {
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{-10, 0, 1, 0}, 'L', 0},
                               {{0, -10, 0, 1}, 'L', 0},
                               {{0, 0, 1, 1}, 'G', 4}},
                              {10, 12, 1, 1});
  d.ub = {1, 1, 10, 10};
  return d;
}

TEST_F(FlowAggTest, FlowsThatCanEachCarryTheDemandBecomeTheirBinaries) {
  ASSERT_TRUE(prepare(demand_node(), "BBCC"));
  ASSERT_GT(cg_.ivub_link[2], 0);
  ASSERT_GT(cg_.ivub_link[3], 0);
  struct {
    double y1, x1;     // point of the first arc (the second is off)
    int rewritten;     // expected answer
    const char *why;
  } cases[] = {
      {0.4, 4, 1, "x1 carries the room on 0.4 of its binary: 4 y1 + 4 y2 >= 4"},
      {1.0, 4, 0, "a binary at 1 is no flow switch"},
      {0.4, 0.3, 0, "the flows supply less than the room times their binaries"},
  };
  std::vector<double> point(b_.relax.x, b_.relax.x + 4);
  for (const auto &c : cases) {
    point = {c.y1, 0, c.x1, 0};
    E_.x = point.data();
    for (int dir : {-1, 1}) {
      // dir -1: x1 + x2 >= 4 as it stands; dir +1: the same row as -x1 - x2 <= -4.
      set_row({2, 3}, {1.0 * -dir, 1.0 * -dir}, 4.0 * -dir);
      int nnz = E_.nnz;
      double rhs = E_.rhs;
      const int got = coef_red_cons_FS(E_, &nnz, E_.idx.data(), dir, 1e-5, 5.5625e-4, 1e-4,
                                       E_.coef.data(), &rhs, 0);
      E_.nnz = nnz, E_.rhs = rhs;
      EXPECT_EQ(got, c.rewritten) << c.why << " dir " << dir;
      if (got) {
        EXPECT_DOUBLE_EQ(coef_of(2), 0) << c.why;
        EXPECT_DOUBLE_EQ(coef_of(3), 0) << c.why;
        EXPECT_DOUBLE_EQ(coef_of(0), -dir * 4.0) << c.why;
        EXPECT_DOUBLE_EQ(coef_of(1), -dir * 4.0) << c.why;
        EXPECT_DOUBLE_EQ(E_.rhs, -dir * 4.0) << c.why;
      } else {
        EXPECT_DOUBLE_EQ(coef_of(2), -dir * 1.0) << c.why;
        EXPECT_DOUBLE_EQ(E_.rhs, -dir * 4.0) << c.why;
      }
      clear_row();
    }
  }
}

// Inside a pass that keeps the columns' flow verdicts, a bound move or
// another tolerance must remake them: each step answers as a fresh call
// without kept verdicts does.
TEST_F(FlowAggTest, KeptFlowVerdictsFollowBoundMovesAndTolerances) {
  ASSERT_TRUE(prepare(demand_node(), "BBCC"));
  std::vector<double> point = {0.4, 0, 4, 0};
  E_.x = point.data();
  auto substitute = [&](double hTol) {
    set_row({2, 3}, {1.0, 1.0}, 4.0);
    int nnz = E_.nnz;
    double rhs = E_.rhs;
    const int got = coef_red_cons_FS(E_, &nnz, E_.idx.data(), -1, 1e-5, 5.5625e-4, hTol,
                                     E_.coef.data(), &rhs, 0);
    E_.nnz = nnz;
    clear_row();
    return got;
  };
  struct {
    double y1_lb;  // lower bound of x1's switch (1: the switch is fixed on)
    bool move;     // the bound change is counted as a bound move
    double hTol;
    int rewritten;
    const char *why;
  } steps[] = {
      {1, false, 1e-4, 0, "the switch fixed on: x1 is no flow"},
      {0, true, 1e-4, 1, "the switch free: x1 carries the room on 0.4 of its binary"},
      {1, true, 1e-4, 0, "the switch fixed on again"},
      {0, true, 1e-4, 1, "the switch free again"},
      {0, true, 0.5, 0, "a switch of 0.4 within the tolerance supplies no capacity"},
      {0, false, 1e-4, 1, "back to the small tolerance"},
  };
  E_.flow.fronts_owned = true, E_.flow.fronts_ready = false;
  for (const auto &s : steps) {
    cg_.col_lb[0] = s.y1_lb;
    if (s.move) ++ctx_.bound_moves;
    EXPECT_EQ(substitute(s.hTol), s.rewritten) << s.why;
    E_.flow.fronts_owned = false;
    EXPECT_EQ(substitute(s.hTol), s.rewritten) << s.why << " (no kept verdicts)";
    E_.flow.fronts_owned = true;
  }
  E_.flow.fronts_owned = E_.flow.fronts_ready = false;
  cg_.col_lb[0] = 0;
}

// A row the flow test turned away is noted; the next call reads only the
// positions listed since. Each step answers as a fresh call does, also when
// a bound move, another tolerance or direction, or a flood of listed
// positions make the note unusable (each of those turns an unlisted
// position into a flow the note would miss).
TEST_F(FlowAggTest, NotedRowAnswersAsAFreshCallDoes) {
  ASSERT_TRUE(prepare(demand_node(), "BBCC"));
  std::vector<double> point = {0.4, 0.5, 4, 0};
  E_.x = point.data();
  struct {
    std::vector<int> idx;
    std::vector<double> val;  // the row as stored, of right-hand side rhs
    double rhs;
    std::vector<int> listed;  // positions listed before the call
    bool flood;               // more positions listed than the note keeps
    double y1_lb;             // lower bound of x1's switch
    bool move;                // the bound change is counted as a bound move
    double hTol;
    int dir;
    int want;
    const char *why;
  } steps[] = {
      {{3}, {1}, 4, {}, false, 0, false, 1e-4, -1, 0, "x2 carries nothing at the point"},
      {{3, 2}, {1, 1}, 4, {1}, false, 0, false, 1e-4, -1, 1, "x1 appended and listed"},
      {{3, 2}, {1, -1}, 4, {}, false, 0, false, 1e-4, -1, 0, "x1 a consumer"},
      {{3, 2}, {1, 1}, 4, {1}, false, 0, false, 1e-4, -1, 1, "x1 a supplier again, listed"},
      {{2}, {1}, 4, {}, false, 1, true, 1e-4, -1, 0, "x1's switch fixed on"},
      {{2}, {1}, 4, {}, false, 0, true, 1e-4, -1, 1, "the switch free again, nothing listed"},
      {{2}, {1}, 4, {}, false, 0, false, 0.5, -1, 0, "a switch of 0.4 within the tolerance"},
      {{2}, {1}, 4, {}, false, 0, false, 1e-4, -1, 1, "back to the small tolerance"},
      {{2}, {-1}, -4, {}, false, 0, false, 1e-4, -1, 0, "x1 a consumer of a >= row"},
      {{2}, {-1}, -4, {}, false, 0, false, 1e-4, 1, 1, "the same row read as <=: a supplier"},
      {{2}, {-1}, 4, {}, false, 0, false, 1e-4, -1, 0, "x1 a consumer"},
      {{2}, {1}, 4, {}, true, 0, false, 1e-4, -1, 1, "x1 a supplier, lost in a flood"},
  };
  fs_front_note note;
  E_.flow.fronts_owned = true, E_.flow.fronts_ready = false;
  for (const auto &s : steps) {
    cg_.col_lb[0] = s.y1_lb;
    if (s.move) ++ctx_.bound_moves;
    for (int p : s.listed) note.note(p);
    if (s.flood)
      for (int i = 0; i <= fs_front_note::kMax; ++i) note.note(0);
    int got[2];
    for (int noted : {0, 1}) {
      set_row(s.idx, s.val, s.rhs);
      int nnz = E_.nnz;
      double rhs = E_.rhs;
      got[noted] = coef_red_cons_FS(E_, &nnz, E_.idx.data(), s.dir, 1e-5, 5.5625e-4, s.hTol,
                                    E_.coef.data(), &rhs, 0, noted ? &note : nullptr);
      E_.nnz = nnz;
      clear_row();
    }
    EXPECT_EQ(got[0], s.want) << s.why;
    EXPECT_EQ(got[1], s.want) << s.why << " (noted)";
  }
  E_.flow.fronts_owned = E_.flow.fronts_ready = false;
  cg_.col_lb[0] = 0;
}

TEST_F(FlowAggTest, EntryChecksRefuseBeforeTouchingAnything) {
  ASSERT_TRUE(prepare(demand_node(), "BBCC"));
  std::vector<double> slack(b_.relax.slack, b_.relax.slack + b_.lp.m);
  E_.slack = slack.data();
  struct {
    int agglimit;
    double start_slack;  // slack of the start row (a G row: positive is violated)
    const char *why;
  } cases[] = {
      {0, 0, "an aggregation limit of 0"},
      {-1, 2e-6, "a start row violated by 2e-6"},
  };
  for (const auto &c : cases) {
    slack[2] = c.start_slack;
    set_row({2, 3}, {-1, -1}, -4);
    best_.sense = 1, best_.score = 1;
    EXPECT_EQ(gen_agg_flow_cov(E_, 1, 2, 1e-6, c.agglimit, 1, 0), 0) << c.why;
    EXPECT_EQ(best_.sense, 0) << c.why;
    EXPECT_EQ(cg_.row_used[2], 0) << c.why;
    EXPECT_EQ(filed_, 0) << c.why;
    clear_row();
  }
  // A start row of binaries alone lists nothing.
  set_row({0, 1}, {1, 1}, 1);
  EXPECT_EQ(gen_agg_flow_cov(E_, 1, -1, 1e-6, -1, 1, 0), 0);
  clear_row();
  int status = 0;
  EXPECT_EQ(find_FC_cuts_etc(E_, 3, 3, 0, 1e-6, 1e-6, -1, &status), 0);
  EXPECT_EQ(status, 0);
}

// A long production chain: x_t + s_(t-1) - s_t - w_t = 1, x_t <= 5 y_t,
// w_t + w_(t+1) <= 50, with switches that pay to be on (so that the point
// is integral and no candidate is ever violated): every step of an
// aggregation from the first period brings new columns, and the
// aggregation limit alone ends it.
DenseMip production_chain(int T) {
  const int n = 4 * T;  // y_t, x_t, s_t, w_t
  DenseMip d = make_dense_mip(n, 0, 1, {});
  auto add = [&](std::vector<double> r, char s, double b) {
    d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.push_back(s), d.rhs.push_back(b), ++d.m;
  };
  for (int t = 0; t < T; ++t) {
    std::vector<double> r(n, 0.0);
    r[T + t] = 1, r[2 * T + t] = -1, r[3 * T + t] = -1;
    if (t > 0) r[2 * T + t - 1] = 1;
    add(r, 'E', 1);
    d.ub[T + t] = 5, d.ub[2 * T + t] = 50, d.ub[3 * T + t] = 50;
    d.cost[t] = -0.01, d.cost[T + t] = 3 + (t % 3), d.cost[2 * T + t] = 1, d.cost[3 * T + t] = 2;
  }
  for (int t = 0; t < T; ++t) {
    std::vector<double> r(n, 0.0);
    r[T + t] = 1, r[t] = -5;
    add(r, 'L', 0);
  }
  for (int t = 0; t + 1 < T; ++t) {
    std::vector<double> r(n, 0.0);
    r[3 * T + t] = 1, r[3 * T + t + 1] = 1;
    add(r, 'L', 50);
  }
  return d;
}

// Three arcs x_t <= u_t y_t, two plain suppliers s and two consumers c
// (columns y1 y2 y3 x1 x2 x3 s1 s2 c1 c2); the demand row is set by hand.
DenseMip arcs_with_back_terms(const double u[3]) {
  std::vector<DenseRow> rows;
  for (int t = 0; t < 3; ++t) {
    DenseRow r{std::vector<double>(10, 0.0), 'L', 0};
    r.coef[t] = -u[t], r.coef[3 + t] = 1;
    rows.push_back(r);
  }
  DenseMip d = make_dense_mip(10, 0, 1, rows, {5, 6, 7, 1, 1, 1, 2, 2, 0, 0});
  d.ub = {1, 1, 1, u[0], u[1], u[2], 3, 2, 4, 3};
  return d;
}

TEST_F(FlowAggTest, RoomMovesOfSuppliersAndConsumersKeepEveryFeasiblePoint) {
  // Random demand rows x1 + x2 + x3 + p1 s1 + p2 s2 - q1 c1 - q2 c2 >= D at
  // random points, with the moves of suppliers and consumers to their
  // upper bounds on and off: every rewritten row holds at every sampled
  // point of the box that meets the demand row and the arc links, and the
  // moves change some of the rows.
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> unit(0, 1);
  const double u[3] = {6, 5, 8};
  ASSERT_TRUE(prepare(arcs_with_back_terms(u), "BBBCCCCCCC"));
  for (int t = 0; t < 3; ++t) ASSERT_GT(cg_.ivub_link[3 + t], 0);
  int rewritten = 0, differ = 0, checked = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const double p1 = 1 + (rng() % 3), p2 = 1 + (rng() % 2), q1 = 1 + (rng() % 2), q2 = rng() % 3;
    const double D = 2 + (rng() % 7);
    std::vector<double> point(10);
    for (int t = 0; t < 3; ++t) {
      point[t] = unit(rng) < 0.2 ? 1.0 : 0.9 * unit(rng);
      point[3 + t] = u[t] * point[t] * unit(rng);
    }
    for (int j = 6; j < 10; ++j) point[j] = (unit(rng) < 0.5 ? 1.0 : unit(rng)) * d_.ub[j];
    E_.x = point.data();
    const int dir = trial % 2 ? 1 : -1;
    const std::vector<int> idx = {3, 4, 5, 6, 7, 8, 9};
    const std::vector<double> ge = {1, 1, 1, p1, p2, -q1, -q2};
    std::vector<double> got_coef[2];
    double got_rhs[2] = {0, 0};
    int got[2] = {0, 0};
    for (int moves : {0, 1}) {
      b_.fs_room_moves = moves;
      std::vector<double> val;
      for (double a : ge) val.push_back(-dir * a);
      set_row(idx, val, -dir * D);
      int nnz = E_.nnz;
      double rhs = E_.rhs;
      got[moves] = coef_red_cons_FS(E_, &nnz, E_.idx.data(), dir, 1e-5, 5.5625e-4, 1e-4,
                                    E_.coef.data(), &rhs, 0);
      E_.nnz = nnz;
      std::vector<double> dense(10, 0.0);
      for (int p = 0; p < nnz; ++p) dense[E_.idx[p]] += E_.coef[p];
      got_coef[moves] = dense, got_rhs[moves] = rhs;
      clear_row();
      for (int j = 0; j < 10; ++j) E_.pos[j] = 0;
      if (!got[moves]) continue;
      ++rewritten;
      // Sampled points of the box (vertices among them) on the links and the row.
      for (int k = 0; k < 300; ++k) {
        std::vector<double> z(10);
        for (int t = 0; t < 3; ++t) {
          z[t] = rng() % 2;
          const double r = unit(rng);
          z[3 + t] = z[t] * u[t] * (r < 0.3 ? 1.0 : r > 0.7 ? 0.0 : unit(rng));
        }
        for (int j = 6; j < 10; ++j) {
          const double r = unit(rng);
          z[j] = d_.ub[j] * (r < 0.3 ? 1.0 : r > 0.7 ? 0.0 : unit(rng));
        }
        double act = 0;
        for (size_t q = 0; q < idx.size(); ++q) act += ge[q] * z[idx[q]];
        if (act < D) continue;
        ++checked;
        double lhs = 0;
        for (int j = 0; j < 10; ++j) lhs += dense[j] * z[j];
        if (dir < 0) {
          EXPECT_GE(lhs, rhs - 1e-7) << "trial " << trial << " moves " << moves;
        } else {
          EXPECT_LE(lhs, rhs + 1e-7) << "trial " << trial << " moves " << moves;
        }
      }
    }
    differ += got[0] != got[1] || (got[0] && (got_coef[0] != got_coef[1] || got_rhs[0] != got_rhs[1]));
  }
  b_.fs_room_moves = 1;
  EXPECT_GT(rewritten, 20);
  EXPECT_GT(checked, 1000);
  EXPECT_GT(differ, 0);
  RecordProperty("rows_changed_by_moves", differ);
}

TEST_F(FlowAggTest, PivotWithoutAModelRowIsEliminatedThroughItsPooledUpperBound) {
  // Columns y0 (binary), x1, z2; both model rows of x1 are loose (no dual),
  // so no model row can eliminate it. The pooled cut x1 - 10 y0 + z2 <= 0
  // bounds x1 from above and is slack at the point: adding it to the start
  // row -x1 + 3 y0 <= 1 removes x1 and brings z2: -7 y0 + z2 <= 1.
  DenseMip d = make_dense_mip(3, 0, 1, {{{0, 1, 1}, 'L', 100}, {{1, 1, 0}, 'L', 50}}, {1, 1, 1});
  d.ub = {1, 10, 10};
  ASSERT_TRUE(prepare(d, "BCC"));
  cg_.ivub_link[1] = 1;  // x1 <= 10 y0
  const std::vector<int> ind = {0, 1, 2};
  const std::vector<double> val = {-10, 1, 1};
  int count = 0;
  ASSERT_EQ(bnb_add_cut(&ctx_, 10, 1, 3, ind.data(), val.data(), 1e-10, 0, &count, 0, nullptr, 0,
                        "FLOW"),
            CUT_FILED);
  std::vector<double> point = {0.5, 3, 1};
  E_.x = point.data();
  for (bool pooled : {false, true}) {
    SCOPED_TRACE(pooled ? "with the pooled bound" : "without it");
    if (!cg_.ivbndup_tub) cg_.ivbndup_tub = static_cast<int *>(std::calloc(b_.lp.n + 1, sizeof(int)));
    cg_.ivbndup_tub[1] = pooled ? 1 : 0;  // pooled cut 0, the point below it
    set_row({1, 0}, {-1, 3}, 1);
    gen_agg_flow_cov(E_, 1, -1, 1e-6, -1, 0, 0);
    EXPECT_TRUE(agg_marks_clear(E_));
    if (pooled) {
      EXPECT_DOUBLE_EQ(coef_of(1), 0);
      EXPECT_DOUBLE_EQ(coef_of(0), -7);
      EXPECT_DOUBLE_EQ(coef_of(2), 1);
      EXPECT_DOUBLE_EQ(E_.rhs, 1);
    } else {
      EXPECT_DOUBLE_EQ(coef_of(1), -1);
      EXPECT_DOUBLE_EQ(coef_of(2), 0);
    }
    EXPECT_TRUE(E_.path.empty());  // a pooled cut is no model row of the path
    E_.nnz = 0;
  }
}

TEST_F(FlowAggTest, AggregationLimitBoundsTheProductiveRounds) {
  const int T = 20;
  const DenseMip d = production_chain(T);
  ASSERT_TRUE(prepare(d, std::string(T, 'B') + std::string(3 * T, 'C')));
  struct {
    int agglimit;
    size_t rows;  // rows aggregated into the first period's balance row
  } cases[] = {{-1, 12}, {3, 6}};
  for (const auto &c : cases) {
    std::vector<int> idx;
    std::vector<double> val;
    for (int j = 0; j < d.n; ++j)
      if (d.at(0, j) != 0) idx.push_back(j), val.push_back(d.at(0, j));
    set_row(idx, val, 1);
    // Nothing was ever violated: the final row went to add_slack_cut, which found nothing.
    EXPECT_EQ(gen_agg_flow_cov(E_, 1, 0, 1e-6, c.agglimit, 1, 0), -1);
    EXPECT_EQ(E_.path.size(), c.rows + 1) << "aggregation limit " << c.agglimit;
    EXPECT_EQ(filed_, 0);
    EXPECT_TRUE(agg_marks_clear(E_));
  }
}

// The start row as it stands was sliced by the pass's row walk: the first
// round tries only its bound-substituted forms (no slicing, no lifted flow
// cover), every later round the whole families on the aggregated row. The
// trials are read back from the memo, whose key holds the switches.
TEST_F(FlowAggTest, FirstRoundLeavesTheStartRowUnsliced) {
  const int T = 6;
  DenseMip d = production_chain(T);
  // Setups that cost something open only as far as the production needs:
  // the point is not settled on the rows (a settled row's trial is
  // answered without the families and leaves no entry).
  for (int t = 0; t < T; ++t) d.cost[t] = 0.01;
  ASSERT_TRUE(prepare(d, std::string(T, 'B') + std::string(3 * T, 'C')));
  std::vector<int> idx;
  std::vector<double> val;
  for (int j = 0; j < d.n; ++j)
    if (d.at(0, j) != 0) idx.push_back(j), val.push_back(d.at(0, j));
  for (int strict : {1, 0}) {
    E_.memo.on = true;
    E_.memo.clear();
    set_row(idx, val, 1);
    gen_agg_flow_cov(E_, 1, 0, 1e-6, -1, strict, 0);
    const agg_memo &M = E_.memo;
    ASSERT_GE(M.entries.size(), 2u) << "strict " << strict;
    for (size_t e = 0; e < M.entries.size(); ++e) {
      const int sw = M.ints[M.entries[e].key_at];
      // Switches: 4 generators, 2 slacks, 1 covers.
      EXPECT_EQ(sw, e == 0 ? 1 : 5) << "trial " << e << ", strict " << strict;
    }
    EXPECT_TRUE(agg_marks_clear(E_));
  }
  E_.memo.on = false;
}

// ---- Random lot-sizing, two-node flow and fixed-charge models -------------------------------

struct AggModel {
  DenseMip d;
  std::string types;
};

AggModel random_agg_model(std::mt19937 &rng, int shape) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int T = pick(3, 4);
  // Columns: y_0..y_(T-1), x_0..x_(T-1), then T stock (or arc) columns.
  const int n = 3 * T;
  AggModel M{make_dense_mip(n, 0, 1, {}), std::string(T, 'B') + std::string(2 * T, 'C')};
  DenseMip &d = M.d;
  auto add = [&](std::vector<double> r, char s, double b) {
    d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.push_back(s), d.rhs.push_back(b), ++d.m;
  };
  for (int t = 0; t < T; ++t) {
    const double U = pick(3, 9);
    d.ub[T + t] = U + pick(0, 2);
    std::vector<double> r(n, 0.0);
    r[T + t] = 1, r[t] = -U;
    add(r, 'L', 0);
    d.cost[t] = pick(4, 14), d.cost[T + t] = pick(0, 2);
    d.ub[2 * T + t] = pick(6, 20), d.cost[2 * T + t] = pick(0, 1);
  }
  if (shape == 0) {  // lot sizing: x_t + s_(t-1) - s_t = demand_t
    for (int t = 0; t < T; ++t) {
      std::vector<double> r(n, 0.0);
      r[T + t] = 1, r[2 * T + t] = -1;
      if (t > 0) r[2 * T + t - 1] = 1;
      add(r, 'E', pick(1, 6) + 0.5 * pick(0, 1));
    }
  } else if (shape == 1) {  // supply arcs into a node, arcs f out of it to demands
    std::vector<double> node(n, 0.0);
    for (int t = 0; t < T; ++t) node[T + t] = 1, node[2 * T + t] = -1;
    add(node, 'E', 0);
    for (int t = 0; t < T; ++t) {
      std::vector<double> r(n, 0.0);
      r[2 * T + t] = 1;
      add(r, pick(0, 1) ? 'G' : 'E', pick(1, 4));
    }
  } else {  // fixed charge: capacity of the x, demand met by x and the slack columns
    std::vector<double> cap(n, 0.0), dem(n, 0.0);
    for (int t = 0; t < T; ++t) cap[T + t] = pick(1, 2), dem[T + t] = 1, dem[2 * T + t] = 1;
    add(cap, 'L', pick(8, 14));
    add(dem, 'G', pick(5, 12) + 0.5 * pick(0, 1));
    for (int t = 0; t < T; ++t) d.cost[2 * T + t] = pick(8, 15);
  }
  // Rows holding a twentieth of the columns or more start no aggregation:
  // idle columns (in no row) make these rows sparse enough.
  int longest = 0;
  for (int i = 0; i < d.m; ++i) {
    int nz = 0;
    for (int j = 0; j < n; ++j) nz += d.a[static_cast<size_t>(i) * n + j] != 0;
    longest = std::max(longest, nz);
  }
  const int idle = 20 * longest + 1 - n;
  DenseMip w = make_dense_mip(n + idle, 0, 1, {});
  for (int j = 0; j < n; ++j) w.lb[j] = d.lb[j], w.ub[j] = d.ub[j], w.cost[j] = d.cost[j];
  for (int j = n; j < n + idle; ++j) w.cost[j] = 1;
  for (int i = 0; i < d.m; ++i) {
    std::vector<double> r(d.a.begin() + static_cast<long>(i) * n,
                          d.a.begin() + static_cast<long>(i + 1) * n);
    r.resize(n + idle, 0.0);
    w.a.insert(w.a.end(), r.begin(), r.end());
    w.sense.push_back(d.sense[i]), w.rhs.push_back(d.rhs[i]), ++w.m;
  }
  M.d = w;
  M.types += std::string(idle, 'C');
  return M;
}

TEST_F(FlowAggTest, AggregatedCutsKeepEveryFeasiblePoint) {
  std::mt19937 rng(20261219);
  int models = 0, cuts = 0, bounds = 0, productive_models = 0;
  for (int trial = 0; trial < 90 && models < 36; ++trial) {
    const AggModel M = random_agg_model(rng, trial % 3);
    TearDown();
    SetUp();
    if (!prepare(M.d, M.types)) continue;
    ++models;
    const std::vector<int> links(cg_.ivub_link, cg_.ivub_link + d_.n + d_.m);
    const std::vector<int> lower_links(cg_.ivlb_link, cg_.ivlb_link + d_.n + d_.m);
    const std::vector<double> lbs(cg_.col_lb, cg_.col_lb + d_.n), ubs(cg_.col_ub, cg_.col_ub + d_.n);
    // Besides the relaxation point, random points of the box: a cut's
    // validity does not depend on where it was separated.
    std::vector<double> point(b_.relax.x, b_.relax.x + d_.n);
    const int before = filed_;
    for (int round = 0; round < 5; ++round) {
      if (round > 0)
        for (int j = 0; j < d_.n; ++j)
          point[j] = d_.lb[j] + std::uniform_real_distribution<double>(0, 1)(rng) * (d_.ub[j] - d_.lb[j]);
      E_.x = point.data();
      flow_agg_size(E_);
      int status = 0;
      for (int i = 0; i < d_.m; ++i) cg_.row_used[i] = 0;
      find_FC_cuts_etc(E_, 0, d_.m, 0, 1e-6, 1e-6, -1, &status);
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(agg_marks_clear(E_));
    }
    productive_models += filed_ > before;
    EXPECT_EQ(links, std::vector<int>(cg_.ivub_link, cg_.ivub_link + d_.n + d_.m));
    EXPECT_EQ(lower_links, std::vector<int>(cg_.ivlb_link, cg_.ivlb_link + d_.n + d_.m));
    EXPECT_TRUE(flow_marks_clear(&b_, &cg_));
    MixedOracle oracle(env_, d_, M.types);
    auto check_bound = [&](int j, char sense, double v, const char *what) {
      std::vector<double> e(d_.n, 0.0);
      e[j] = 1;
      ++bounds;
      EXPECT_EQ(oracle.violated_assignments(e, sense, v, 1e-7), 0)
          << what << " of column " << j << ", model " << trial;
    };
    for (int j = 0; j < d_.n; ++j) {
      if (cg_.col_lb[j] > lbs[j]) check_bound(j, 'G', cg_.col_lb[j], "bound change");
      if (cg_.col_ub[j] < ubs[j]) check_bound(j, 'L', cg_.col_ub[j], "bound change");
    }
    const bound_list &bl = best_.bounds;
    for (int e = 0; e < bl.bound_count; ++e) {
      const int key = bl.key[e];
      if (key >= 0) check_bound(key, 'L', bl.value[e], "derived upper bound");
      else check_bound(~key, 'G', bl.value[e], "derived lower bound");
    }
    for (const pooled_cut &c : pooled_cuts()) {
      ++cuts;
      EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0)
          << "model " << trial << " shape " << trial % 3;
    }
  }
  std::printf("%d models (%d with cuts), %d cuts and %d bounds checked\n", models,
              productive_models, cuts, bounds);
  EXPECT_GE(models, 24);
  EXPECT_GT(cuts, 0);
}

// ---- FS cuts on random fixed-charge networks ------------------------------------------------

// Nodes 0..2 with supplies s0, s1 (sharing a capacity) and arcs x_k <= U_k y_k
// between them; every node row is an equality of flows in and out.
AggModel random_network(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct arc { int from, to; };
  const arc arcs[] = {{0, 1}, {1, 2}, {0, 2}, {2, 1}};
  const int K = 4, n = K + K + 2;  // y_k, x_k, s0, s1
  AggModel M{make_dense_mip(n, 0, 1, {}), std::string(K, 'B') + std::string(K + 2, 'C')};
  DenseMip &d = M.d;
  auto add = [&](std::vector<double> r, char s, double b) {
    d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.push_back(s), d.rhs.push_back(b), ++d.m;
  };
  for (int k = 0; k < K; ++k) {
    const double U = pick(3, 9);
    d.ub[K + k] = U + pick(0, 2), d.cost[k] = pick(3, 12), d.cost[K + k] = pick(0, 2);
    std::vector<double> r(n, 0.0);
    r[K + k] = 1, r[k] = -U;
    add(r, 'L', 0);
  }
  d.ub[2 * K] = d.ub[2 * K + 1] = 20, d.cost[2 * K] = 1, d.cost[2 * K + 1] = pick(1, 3);
  const double demand[] = {0, static_cast<double>(pick(1, 5)), pick(2, 6) + 0.5 * pick(0, 1)};
  for (int v = 0; v < 3; ++v) {
    std::vector<double> r(n, 0.0);
    for (int k = 0; k < K; ++k) r[K + k] = (arcs[k].to == v) - (arcs[k].from == v);
    if (v < 2) r[2 * K + v] = 1;
    add(r, 'E', demand[v]);
  }
  std::vector<double> cap(n, 0.0);
  cap[2 * K] = cap[2 * K + 1] = 1;
  add(cap, 'L', pick(8, 14));
  return M;
}

TEST_F(FlowAggTest, FsAggregationPicksFarColumnsFirstAndSkipsDroppedOnes) {
  ASSERT_TRUE(prepare(demand_node(), "BBCC"));
  // Columns 2 and 3 in the row; column 1 dropped earlier (negative position).
  set_row({2, 3}, {1, 1}, 4);
  E_.pos[1] = -3;
  struct {
    std::vector<int> list;
    int want;  // list position, -1 none
    const char *why;
  } cases[] = {
      {{~1}, -1, "a dropped column is never picked"},
      {{2, ~3}, 1, "a far entry displaces a near pick"},
      {{~3, 2}, 0, "a near entry never displaces a far pick"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(find_j_pivot3(E_, 0, static_cast<int>(c.list.size()), c.list.data()), c.want) << c.why;
  E_.pos[1] = 0;
  clear_row();
}

TEST_F(FlowAggTest, FlowAggregationPivotPrefersQualifyingFarEntriesInListOrder) {
  ASSERT_TRUE(prepare(demand_node(), "BBCC"));
  const int n = b_.lp.n, slack = n + 2;  // the slack of the demand row
  // Columns 2 and 3 have two nonzeros each (they can be eliminated), column 0
  // only one; column 1 dropped earlier (negative position).
  set_row({0, 2, 3, slack}, {1, 1, 1, 1}, 4);
  E_.pos[1] = -5;
  std::vector<double> frac(cg_.col_frac, cg_.col_frac + n);
  cg_.col_frac[0] = 0.9, cg_.col_frac[2] = 0.5, cg_.col_frac[3] = 0.2;
  struct {
    std::vector<int> list;
    int want;  // list position, -1 none
    const char *why;
  } cases[] = {
      {{}, -1, "an empty list gives no pivot"},
      {{~1, ~0}, -1, "dropped and single-entry columns are never picked"},
      {{2, ~3}, 1, "a far entry displaces a near pick"},
      {{~3, 2}, 0, "a near entry never displaces a far pick"},
      {{slack, ~3}, 1, "a far entry displaces a slack pick"},
      {{~3, slack}, 0, "a slack never displaces a far pick"},
      {{~3, ~2}, 1, "the far entry of the larger score wins"},
      {{~2, 3, ~3}, 0, "a later far entry of smaller score does not"},
      {{2, ~0, ~1}, 0, "far entries that cannot leave keep the near choice"},
      {{3, 2}, 1, "a near entry of larger score displaces a near pick"},
      {{2, 3}, 0, "one of smaller score does not"},
      {{slack}, 0, "the row's slack may be picked alone"},
  };
  for (const auto &c : cases) {
    const int len = static_cast<int>(c.list.size());
    EXPECT_EQ(find_j_pivot(E_, 0, len, c.list.data(), 1e-6, 1e-6, 0.0), c.want) << c.why;
  }
  // The list range is honoured: entries before first and from last on are not read.
  const std::vector<int> framed = {~2, 3, ~3, 2};
  EXPECT_EQ(find_j_pivot(E_, 1, 2, framed.data(), 1e-6, 1e-6, 0.0), 1);
  EXPECT_EQ(find_j_pivot(E_, 1, 3, framed.data(), 1e-6, 1e-6, 0.0), 2);
  std::copy(frac.begin(), frac.end(), cg_.col_frac);
  E_.pos[1] = 0;
  clear_row();
}

TEST_F(FlowAggTest, FlowAggregationPivotFindsFarEntriesAnywhereInLongLists) {
  ASSERT_TRUE(prepare(demand_node(), "BBCC"));
  const int n = b_.lp.n;
  set_row({0, 2, 3}, {1, 1, 1}, 4);
  E_.pos[1] = -5;
  std::vector<double> frac(cg_.col_frac, cg_.col_frac + n);
  cg_.col_frac[0] = 0.9, cg_.col_frac[2] = 0.5, cg_.col_frac[3] = 0.2;
  // Lists of near entries (column 2) with far entries placed at the given
  // positions, read over [first, last): the far entries are met in blocks
  // and in the tail, and only inside the range.
  struct {
    int len, first, last;
    std::vector<std::pair<int, int>> far;  // (position, entry)
    int want;                              // the list position picked
    const char *why;
  } cases[] = {
      {9, 0, 9, {}, 0, "no far entry: the near rule keeps the first of equal ones"},
      {10, 0, 10, {{9, ~3}}, 9, "a far entry in the tail"},
      {16, 0, 16, {{7, ~3}, {12, ~2}}, 12, "the larger score in the second block wins"},
      {16, 0, 16, {{0, ~2}, {15, ~3}}, 0, "a later far entry of smaller score does not"},
      {17, 0, 17, {{3, ~2}, {11, ~2}}, 3, "equal scores keep the first"},
      {24, 0, 24, {{5, ~0}, {13, ~1}, {22, ~3}}, 22, "far entries that cannot leave are passed"},
      {20, 3, 19, {{2, ~2}, {18, ~3}}, 18, "an entry before the range is not read"},
      {20, 3, 19, {{19, ~2}, {4, ~3}}, 4, "an entry at the end of the range is not read"},
      {20, 5, 20, {{6, ~3}, {13, ~2}, {19, ~3}}, 13, "a range that starts inside a block"},
  };
  for (const auto &c : cases) {
    std::vector<int> list(c.len, 2);
    for (const auto &[at, e] : c.far) list[at] = e;
    EXPECT_EQ(find_j_pivot(E_, c.first, c.last, list.data(), 1e-6, 1e-6, 0.0), c.want) << c.why;
  }
  std::copy(frac.begin(), frac.end(), cg_.col_frac);
  E_.pos[1] = 0;
  clear_row();
}

// Supply x1 + x2 + z - s = 3 with x_t <= 4 y_t (columns y1 y2 x1 x2 z s):
// at x_t = 1.5, y_t = 0.375 each flow could carry the whole room 3 alone,
// so both leave for their binaries with the room as coefficient, the
// consumer s is dropped at its lower bound and the supplier z without a
// link stays: z + 3 y1 + 3 y2 >= 3, violated by 0.75, filed as "FLOP".
TEST_F(FlowAggTest, FsCutReplacesFlowsThatCarryTheRoomByTheirBinaries) {
  DenseMip d = make_dense_mip(6, 0, 1,
                              {{{0, 0, 1, 1, 1, -1}, 'E', 3},
                               {{-4, 0, 1, 0, 0, 0}, 'L', 0},
                               {{0, -4, 0, 1, 0, 0}, 'L', 0}},
                              {10, 10, 1, 1, 5, 1});
  d.ub = {1, 1, 4, 4, 10, 3};
  ASSERT_TRUE(prepare(d, "BBCCCC"));
  ASSERT_EQ(cg_.ivub_link[2], 1);
  ASSERT_EQ(cg_.ivub_link[3], 2);
  std::vector<double> point = {0.375, 0.375, 1.5, 1.5, 0, 0};
  E_.x = point.data();
  // The row read as supply >= demand, in the <= form: -x1 - x2 - z + s <= -3.
  set_row({2, 3, 4, 5}, {-1, -1, -1, 1}, -3);
  ASSERT_EQ(gen_FS_cut(E_, 1, 0, -1), 2);
  ASSERT_EQ(cp_num_cuts(model_), 1);
  const pooled_cut c = pooled_cuts().at(0);
  EXPECT_EQ(c.sense, 'L');
  const double k = -c.coef[4];
  ASSERT_GT(k, 0);
  const double want[] = {-3, -3, 0, 0, -1, 0};
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(c.coef[j] / k, want[j], 1e-9) << "column " << j;
  EXPECT_NEAR(c.rhs / k, -3, 1e-9);
  EXPECT_EQ(stats_.pflow_cuts, 1u);
  MixedOracle oracle(env_, d_, "BBCCCC");
  EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0);
}

TEST_F(FlowAggTest, FsCutsKeepEveryFeasiblePoint) {
  std::mt19937 rng(7319);
  int models = 0, with_rows = 0, cuts = 0, bounds = 0, fs_found = 0;
  for (int trial = 0; trial < 90 && models < 36; ++trial) {
    const AggModel M = trial % 2 ? random_network(rng) : random_agg_model(rng, 0);
    TearDown();
    SetUp();
    if (!prepare(M.d, M.types)) continue;
    ++models;
    find_FS_constraints(&cg_, &ctx_);
    if (cg_.fs_row_count < 2) {
      EXPECT_EQ(find_pure_FS_cuts(E_, 1e-6, -1), 0);
      EXPECT_EQ(filed_, 0);
      continue;
    }
    ++with_rows;
    {
      // One FS row alone gives nothing.
      const int count = cg_.fs_row_count;
      cg_.fs_row_count = 1;
      EXPECT_EQ(find_pure_FS_cuts(E_, 1e-6, -1), 0);
      EXPECT_EQ(filed_, 0);
      cg_.fs_row_count = count;
    }
    const std::vector<double> lbs(cg_.col_lb, cg_.col_lb + d_.n), ubs(cg_.col_ub, cg_.col_ub + d_.n);
    std::vector<double> point(b_.relax.x, b_.relax.x + d_.n);
    for (int round = 0; round < 5; ++round) {
      if (round > 0)
        for (int j = 0; j < d_.n; ++j)
          point[j] = d_.lb[j] + std::uniform_real_distribution<double>(0, 1)(rng) * (d_.ub[j] - d_.lb[j]);
      E_.x = point.data();
      for (int i = 0; i < d_.m; ++i) cg_.row_used[i] = 0;
      fs_found += find_pure_FS_cuts(E_, 1e-6, -1);
      EXPECT_TRUE(agg_marks_clear(E_));
      // The rows of a filed FS cut stay open for the mixed-row family.
      for (int i = 0; i < d_.m; ++i) EXPECT_EQ(cg_.row_used[i], 0) << "row " << i;
    }
    EXPECT_TRUE(flow_marks_clear(&b_, &cg_));
    MixedOracle oracle(env_, d_, M.types);
    auto check_bound = [&](int j, char sense, double v, const char *what) {
      std::vector<double> e(d_.n, 0.0);
      e[j] = 1;
      ++bounds;
      EXPECT_EQ(oracle.violated_assignments(e, sense, v, 1e-7), 0)
          << what << " of column " << j << ", model " << trial;
    };
    for (int j = 0; j < d_.n; ++j) {
      if (cg_.col_lb[j] > lbs[j]) check_bound(j, 'G', cg_.col_lb[j], "bound change");
      if (cg_.col_ub[j] < ubs[j]) check_bound(j, 'L', cg_.col_ub[j], "bound change");
    }
    const bound_list &bl = best_.bounds;
    for (int e = 0; e < bl.bound_count; ++e) {
      const int key = bl.key[e];
      if (key >= 0) check_bound(key, 'L', bl.value[e], "implied upper bound");
      else check_bound(~key, 'G', bl.value[e], "implied lower bound");
    }
    for (const pooled_cut &c : pooled_cuts()) {
      ++cuts;
      EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0)
          << "model " << trial;
    }
  }
  std::printf("%d models (%d with FS rows), %d FS and path cuts (%d of them COFR) and %d bounds "
              "checked\n",
              models, with_rows, cuts, stats_.coef_cuts, bounds);
  EXPECT_GE(with_rows, 8);  // mostly the networks
  EXPECT_GT(cuts + bounds, 0);
  EXPECT_GT(fs_found, 0);  // rows that gave a cut, whose marks were checked
}

// A path of two equality rows whose sum is a demand that only flows with
// binaries meet: x1 + x2 - t = 3 and t + x3 - x1 = 4 add up to x2 + x3 = 7,
// and with x_i <= 4 y_i (t <= 4 y4 too) x3 alone cannot meet it, so y2
// must be on. The relaxation spreads the demand (y2 + y3 = 7/4), which the
// cover of the aggregated row cuts off; every feasible point keeps it.
// Columns y1 y2 y3 y4 x1 x2 x3 t.
TEST_F(FlowAggTest, PathOfEqualitiesGivesTheCoverOfItsSum) {
  DenseMip d = make_dense_mip(8, 0, 1,
                              {{{-4, 0, 0, 0, 1, 0, 0, 0}, 'L', 0},
                               {{0, -4, 0, 0, 0, 1, 0, 0}, 'L', 0},
                               {{0, 0, -4, 0, 0, 0, 1, 0}, 'L', 0},
                               {{0, 0, 0, -4, 0, 0, 0, 1}, 'L', 0},
                               {{0, 0, 0, 0, 1, 1, 0, -1}, 'E', 3},
                               {{0, 0, 0, 0, -1, 0, 1, 1}, 'E', 4}},
                              {10, 10, 10, 10, 1, 1, 1, 1});
  d.ub = {1, 1, 1, 1, 4, 4, 4, 4};
  const std::string types = "BBBBCCCC";
  ASSERT_TRUE(prepare(d, types));
  find_FS_constraints(&cg_, &ctx_);
  find_pure_FS_cuts(E_, 1e-6, -1);
  MixedOracle oracle(env_, d_, types);
  bool cover = false;
  for (const pooled_cut &c : pooled_cuts()) {
    EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0);
    double lhs = 0;
    for (int j = 0; j < 8; ++j) lhs += c.coef[j] * b_.relax.x[j];
    const bool cuts_off = c.sense == 'G' ? lhs < c.rhs - 1e-6 : lhs > c.rhs + 1e-6;
    // Only the sum's binaries: neither row alone gives such a cut.
    bool only_sum = c.coef[1] != 0 || c.coef[2] != 0;
    for (int j : {0, 3, 4, 5, 6, 7}) only_sum &= c.coef[j] == 0;
    cover |= only_sum && cuts_off;
  }
  EXPECT_TRUE(cover) << "fs rows " << cg_.fs_row_count << ", cuts " << pooled_cuts().size();
}

// The dispatcher runs the FS family under the flow cover bit on the FS rows
// the driver picked: the same call with and without them, every cut kept by
// every feasible point, and the family changing the pool of some models.
TEST_F(FlowAggTest, DispatcherRunsTheFsFamilyOnThePickedRows) {
  std::mt19937 rng(7320);
  int models = 0, differ = 0, cuts = 0;
  for (int trial = 0; trial < 90 && models < 16; ++trial) {
    const AggModel M = trial % 2 ? random_network(rng) : random_agg_model(rng, 0);
    std::vector<std::vector<pooled_cut>> pools;
    for (int with_rows = 0; with_rows < 2; ++with_rows) {
      TearDown();
      SetUp();
      if (!prepare(M.d, M.types)) break;
      if (with_rows) find_FS_constraints(&cg_, &ctx_);
      if (with_rows && cg_.fs_row_count < 2) break;
      cut_buffers bufs{};
      ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 100, 100, 0, 0), 1);
      cut_stats st{};
      int count = 0, budget = 100, err = 0;
      find_cuts(&ctx_, &bufs, &count, &budget, 1e-6, 4 | 8 | 64 | 256 | 512, &st, b_.relax.x, &cg_,
                &best_, &err);
      dealloc_buffers(&bufs);
      EXPECT_EQ(err, 0);
      pools.push_back(pooled_cuts());
      MixedOracle oracle(env_, d_, M.types);
      for (const pooled_cut &c : pools.back()) {
        ++cuts;
        EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0)
            << "model " << trial << (with_rows ? " with" : " without") << " FS rows";
      }
    }
    if (pools.size() < 2) continue;
    ++models;
    auto same = [](const pooled_cut &a, const pooled_cut &b) {
      return a.sense == b.sense && a.rhs == b.rhs && a.coef == b.coef;
    };
    if (!std::equal(pools[0].begin(), pools[0].end(), pools[1].begin(), pools[1].end(), same))
      ++differ;
  }
  EXPECT_GE(models, 8);
  EXPECT_GT(differ, 0);
  EXPECT_GT(cuts, 0);
}

// The FS and mixed-row families and the repeat test of the mixed
// aggregation take the loop's base tolerance, not the round's: with the
// round's tolerance held at 0.25, a base tolerance of 1e-6 files cuts that
// a base tolerance of 0.25 does not on some models, and every cut keeps
// every feasible point.
TEST_F(FlowAggTest, DispatcherHandsTheBaseToleranceToTheMixedFamilies) {
  std::mt19937 rng(4417);
  int models = 0, differ = 0;
  for (int trial = 0; trial < 90 && models < 16; ++trial) {
    const AggModel M = trial % 2 ? random_network(rng) : random_agg_model(rng, 0);
    std::vector<std::vector<pooled_cut>> pools;
    for (double base : {0.25, 1e-6}) {
      TearDown();
      SetUp();
      if (!prepare(M.d, M.types)) break;
      find_FS_constraints(&cg_, &ctx_);
      cut_buffers bufs{};
      ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 100, 100, 0, 0), 1);
      cut_stats st{};
      int count = 0, budget = 100, err = 0;
      find_cuts(&ctx_, &bufs, &count, &budget, 0.25, 4 | 8 | 64 | 256 | 512, &st, b_.relax.x,
                &cg_, &best_, &err, nullptr, nullptr, base);
      dealloc_buffers(&bufs);
      EXPECT_EQ(err, 0);
      pools.push_back(pooled_cuts());
      MixedOracle oracle(env_, d_, M.types);
      for (const pooled_cut &c : pools.back())
        EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0)
            << "model " << trial << " base tolerance " << base;
    }
    if (pools.size() < 2) continue;
    ++models;
    differ += pools[1].size() > pools[0].size();
  }
  EXPECT_GE(models, 8);
  EXPECT_GT(differ, 0);
}

// ---- Variable-bound substitution ----------------------------------------------------------

TEST_F(FlowAggTest, TwoFlowsOnOneBinaryAreBoundedTogether) {
  // x1 + x2 + z <= 6 with x1 <= 10 y, x2 <= 10 y (one binary y) and z a
  // plain column: at y = 0.4, x1 = x2 = 2 each flow stays below R y = 2.4
  // but together they exceed it, so both are bounded by one 6 y.
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{-10, 1, 0, 0}, 'L', 0},
                               {{-10, 0, 1, 0}, 'L', 0},
                               {{0, 1, 1, 1}, 'L', 6}},
                              {1, -1, -1, 0});
  d.ub = {1, 10, 10, 3};
  ASSERT_TRUE(prepare(d, "BCCC"));
  std::vector<double> point = {0.4, 2, 2, 1};
  E_.x = point.data();
  set_row({1, 2, 3}, {1, 1, 1}, 6);
  int nnz = E_.nnz;
  double rhs = E_.rhs;
  ASSERT_EQ(coef_red_cons_LS(E_, &nnz, 1, 1e-4, 1e-6, &rhs, 8), 1);
  E_.nnz = nnz;
  EXPECT_DOUBLE_EQ(coef_of(1), 1);
  EXPECT_DOUBLE_EQ(coef_of(2), 1);
  EXPECT_DOUBLE_EQ(coef_of(3), 0);   // the plain raising term is dropped at 0
  EXPECT_DOUBLE_EQ(coef_of(0), -6);  // the binary enters once
  EXPECT_DOUBLE_EQ(rhs, 0);
  clear_row();
  // With its switch on, y is no flow switch: nothing is rewritten.
  point[0] = 1;
  set_row({1, 2, 3}, {1, 1, 1}, 6);
  nnz = E_.nnz, rhs = E_.rhs;
  EXPECT_EQ(coef_red_cons_LS(E_, &nnz, 1, 1e-4, 1e-6, &rhs, 8), 0);
  EXPECT_EQ(nnz, 3);
  EXPECT_DOUBLE_EQ(rhs, 6);
  clear_row();
}

TEST_F(FlowAggTest, VariableBoundSubstitutionsKeepEveryFeasiblePoint) {
  std::mt19937 rng(4401);
  int models = 0, rows[2] = {0, 0};
  for (int trial = 0; trial < 60 && models < 24; ++trial) {
    const AggModel M = trial % 2 ? random_network(rng) : random_agg_model(rng, trial % 3);
    TearDown();
    SetUp();
    if (!prepare(M.d, M.types)) continue;
    ++models;
    MixedOracle oracle(env_, d_, M.types);
    std::vector<double> point(b_.relax.x, b_.relax.x + d_.n);
    for (int round = 0; round < 3; ++round) {
      if (round > 0)
        for (int j = 0; j < d_.n; ++j)
          point[j] = d_.lb[j] + std::uniform_real_distribution<double>(0, 1)(rng) * (d_.ub[j] - d_.lb[j]);
      E_.x = point.data();
      for (int i = 0; i < d_.m; ++i) {
        for (int dir : {1, -1}) {
          if (dir < 0 && d_.sense[i] != 'E') continue;
          const double s = d_.sense[i] == 'G' ? -1.0 : 1.0;
          for (int which = 0; which < 2; ++which) {
            std::vector<int> idx;
            std::vector<double> val;
            for (int j = 0; j < d_.n; ++j)
              if (d_.at(i, j) != 0) idx.push_back(j), val.push_back(s * d_.at(i, j));
            set_row(idx, val, s * d_.rhs[i]);
            int nnz = E_.nnz;
            double rhs = E_.rhs;
            const int got = which == 0 ? coef_red_cons_LS(E_, &nnz, dir, 1e-4, 1e-6, &rhs, 8)
                                       : coef_red_sc_cons(E_, &nnz, dir, 1e-4, 1e-6, &rhs);
            E_.nnz = nnz;
            if (got) {
              ++rows[which];
              std::vector<double> dense(d_.n, 0.0);
              for (int p = 0; p < E_.nnz; ++p) dense[E_.idx[p]] += E_.coef[p];
              EXPECT_EQ(oracle.violated_assignments(dense, dir > 0 ? 'L' : 'G', rhs, 1e-7), 0)
                  << (which ? "single" : "group") << " substitution of row " << i << ", model "
                  << trial;
            }
            clear_row();
            EXPECT_TRUE(agg_marks_clear(E_));
          }
        }
      }
    }
  }
  std::printf("%d models, %d group and %d single substitutions checked\n", models, rows[0],
              rows[1]);
  EXPECT_GT(rows[0], 0);
  EXPECT_GT(rows[1], 0);
}

}  // namespace
}  // namespace tarvo_test

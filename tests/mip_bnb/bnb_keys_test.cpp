// Heap key, capacity test, box bound and the sort orders of the search record.
#include <cstdlib>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_sort.h"

namespace tarvo_test {
namespace {

class BnbKeysTest : public BnbTest {
 protected:
  void SetUp() override {
    BnbTest::SetUp();
    // One integer column in [0, 10] and a continuous one.
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 15}}, {1, 2});
    load(d);
    const char types[] = "IC";
    ASSERT_EQ(ZQloadVarType(model_, types), 0);
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg_),
              0);
  }
  void TearDown() override {
    bnb_unload(&b_);
    BnbTest::TearDown();
  }
  bnbdata b_{};
  char msg_[1024];
};

TEST_F(BnbKeysTest, HeapKeyCountsUnitsOutsideTheIntegerBox) {
  EXPECT_EQ(bnb_cal_LB_val(&b_), 0);  // no incumbent yet
  const double x[2] = {3, 0};
  int st = 0;
  bnb_update_ipsol(&b_, x, -1, 0, 0, 3.0, -1.0, &st, 4);
  ASSERT_EQ(b_.bnb_status, 3);
  struct {
    int lo, hi, key;
  } cases[] = {{5, 9, 2}, {0, 2, 1}, {0, 10, 0}, {3, 3, 0}};
  for (const auto &c : cases) {
    b_.ip.ilb[0] = c.lo;
    b_.ip.iub[0] = c.hi;
    EXPECT_EQ(bnb_cal_LB_val(&b_), c.key) << c.lo << ".." << c.hi;
  }
}

TEST_F(BnbTest, RoomForCutsUntilTheReservedRowsAreUsed) {
  // 20 columns and 5 dense rows: the arrays sized at load hold the cut rows.
  std::vector<DenseRow> rows(5, DenseRow{std::vector<double>(20, 1.0), 'L', 7});
  load(make_dense_mip(20, 0, 1, rows, std::vector<double>(20, -1.0)));
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_record(b));
  EXPECT_EQ(bnb_work_ok_for_add_onecut(&b), 1);
  b.dwork_len = 10;  // arrays too short for one more row
  EXPECT_EQ(bnb_work_ok_for_add_onecut(&b), 0);
  bnb_unload(&b);
}

TEST_F(BnbKeysTest, BoxBoundHoldsAgreeingColumnsAndPushesTheOthersToTheirBestBound) {
  const double x1[2] = {4, 1}, x2[2] = {4, 3};
  // Column 0 agrees (cost 1 at 4); column 1 differs: minimising puts it at 0.
  EXPECT_DOUBLE_EQ(bnb_cal_dadd_dtwo_obj(&b_, x1, x2), 4.0);
}

TEST(BnbSortOrders, SecondFloatDecidesAcrossTheThreshold) {
  bnb_iff_el e[3] = {{0, 9.0f, 0.005f}, {1, 1.0f, 0.5f}, {2, 5.0f, 0.6f}};
  std::qsort(e, 3, sizeof e[0], compare_if_sort2);
  // 0.5 and 0.6 lie above 0.01: a descending among them; 0.005 comes last.
  EXPECT_EQ(e[0].index, 2);
  EXPECT_EQ(e[1].index, 1);
  EXPECT_EQ(e[2].index, 0);
  bnb_if_el f[3] = {{0, 1, 2.0f}, {1, 5, 3.0f}, {2, 5, 1.0f}};
  std::qsort(f, 3, sizeof f[0], compare_if_sort);
  EXPECT_EQ(f[0].index, 2);
  EXPECT_EQ(f[1].index, 1);
  EXPECT_EQ(f[2].index, 0);
  bnb_cost_el g[3] = {{1.0, 0}, {-7.0, 1}, {3.0, 2}};
  std::qsort(g, 3, sizeof g[0], compare_mod_cost_sort);
  EXPECT_EQ(g[0].w1, 1);
  EXPECT_EQ(g[2].w1, 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST(BnbTimeLimits, SubSolveDeadlineStaysWithinTheLimit) {
  bnbdata b{};
  lt_time now = lt_get_realtime();
  b.start_time = now;
  b.start_time.seconds -= 20;  // the search started 20 seconds ago
  struct {
    double limit, cap, deadline;
  } cases[] = {{100, 30, 50}, {-1, 30, 50}, {40, 30, 40}, {0.1, 30, 0.1}};
  for (const auto &c : cases)
    EXPECT_NEAR(bnb_cal_time_limit(&b, c.limit, c.cap), c.deadline, 0.05) << c.limit;
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The active-node switchover: too many open nodes install the largest-bound
// order; when the tree shrinks, the rule's own comparator comes back.
TEST_F(BnbTest, ActiveNodeSwitchoverAndBack) {
  struct {
    int rule, limit;
    bool switches;
  } cases[] = {{1, 50, true}, {4, 50, true}, {4, -1, false}};
  for (const auto &c : cases) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(make_dense_mip(3, 0, 5, {{{1, 2, 3}, 'L', 7.5}}, {-1, -2, -3}));
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, c.rule);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ANODES_SWITCH_DF, c.limit);
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(load_record(b));
    ASSERT_EQ(bnb_init_loop(&b, 0), 0);
    select_rule_state st;
    select_rule_init(&b, st);
    const node_cmp_fn own = b.node_cmp;
    int err = 0;
    b.open_nodes = 100;
    set_node_select_rule(&b, st, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(b.node_cmp == node_largestBound, c.switches) << c.rule << " " << c.limit;
    b.open_nodes = 10;
    set_node_select_rule(&b, st, &err);
    EXPECT_EQ(b.node_cmp, own) << c.rule;
    EXPECT_EQ(b.saved_selrule, -1);
    bnb_unload(&b);
  }
}

// A switch from best bound to best estimate records the relaxation and
// open-node counts with the bound, as a notable rise does: the better-bound
// schedule measures its stale-bound and shrinking-tree tests from the latest
// record, and the rules' own clocks do not move.
TEST_F(BnbTest, RuleSwitchRecordsTheCountsWithTheBound) {
  load(make_dense_mip(3, 0, 5, {{{1, 2, 3}, 'L', 7.5}}, {-1, -2, -3}));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, 4);
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_record(b));
  ASSERT_EQ(bnb_init_loop(&b, 0), 0);
  b.bnb_status = BNB_INCUMBENT;
  b.best_obj = -5, b.best_bound = -12;  // far gap, in both senses of the sign
  select_rule_state st;
  select_rule_init(&b, st);
  ASSERT_EQ(st.rule, 3);
  st.lp_solves_at_gain = 700, st.open_at_gain = 40;  // an earlier rise
  b.branches = 3000, b.lp_solves = 20000, b.open_nodes = 6000;
  b.nlocal = 0;  // the root was taken: a pass with both lists empty
  ASSERT_EQ(select_rule_pass(&b, st), 0);
  ASSERT_EQ(st.rule, 5);
  EXPECT_EQ(st.lp_solves_at_switch, 20000);
  EXPECT_EQ(st.lp_solves_at_gain, 20000);
  EXPECT_EQ(st.open_at_gain, 6000);
  bnb_unload(&b);
}

// The alternation of the default rule between best bound (3) and best
// estimate (5), with an incumbent: each case sets the search's counts on one
// side of a threshold and names the comparator that follows (none: the rule
// stays). The heap is empty and heap_mark 1000, so the tree's growth alone
// never calls the search stalled.
TEST_F(BnbTest, DefaultRuleAlternatesAtItsThresholds) {
  load(make_dense_mip(3, 0, 5, {{{1, 2, 3}, 'L', 7.5}}, {-1, -2, -3}));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, 4);
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_record(b));
  ASSERT_EQ(bnb_init_loop(&b, 0), 0);
  const node_cmp_fn none = nullptr;
  struct {
    const char *what;
    int rule;
    double bound;  // best bound; the incumbent is 100 (gap g = |100 - bound| / 101)
    int branches, lp_solves, open, used, switches;
    node_cmp_fn next;
  } cases[] = {
      // 3 -> 5, at 3000 relaxations since the switch and a bound that rose last then
      {"2000 branches are not enough", 3, 50, 2000, 30000, 6000, 150000, 1, none},
      {"a gap of 0.5% holds best bound", 3, 99.5, 3000, 30000, 6000, 150000, 1, none},
      {"a large used pool with many open nodes", 3, 50, 3000, 30000, 8000, 600000, 1,
       node_largestBound},
      {"a small tree keeps best bound", 3, 50, 3000, 30000, 4000, 50000, 1, none},
      {"3,999 relaxations after the last rise", 3, 50, 3000, 6999, 4000, 150000, 1, none},
      {"4,000 relaxations after it", 3, 50, 3000, 7000, 4000, 150000, 1, node_bestEstimate},
      {"many open nodes take the largest bound", 3, 50, 3000, 8000, 6000, 150000, 1,
       node_largestBound},
      // 5 -> 3: the first switch back needs max(10000, nint) relaxations since it
      {"first switch, 9,999 relaxations", 5, 50, 3000, 12999, 500, 150000, 0, none},
      {"first switch, 10,000 relaxations", 5, 50, 3000, 13000, 500, 150000, 0, node_smallestBound2},
      {"5,001 branches since the switch", 5, 50, 5001, 4000, 500, 150000, 2, node_smallestBound2},
      // stalled (D >= 10000 past 100 calls): back when the tree grew by more than 10 nodes
      // below 10,000 open nodes and by more than 50 above; at exactly 10,000 never
      {"stalled, grown by 11", 5, 50, 3000, 13000, 111, 150000, 2, node_smallestBound2},
      {"stalled, grown by 10", 5, 50, 3000, 13000, 110, 150000, 2, none},
      {"stalled at exactly 10,000 open", 5, 50, 3000, 13000, 10000, 150000, 2, none},
      {"stalled, 10,051 open", 5, 50, 3000, 13000, 10051, 150000, 2, node_smallestBound2},
  };
  for (const auto &c : cases) {
    select_rule_state st;
    b.lp_solves = 0, b.branches = 0;
    select_rule_init(&b, st);
    st.rule = c.rule;
    st.switch_count = c.switches;
    st.lp_solves_at_switch = 3000;
    st.lp_solves_at_gain = 3000;
    st.calls_since_switch = 101;
    st.min_open = 100;
    st.gap_at_switch = 0;
    b.bnb_status = BNB_INCUMBENT;
    b.best_obj = 100, b.best_bound = c.bound;
    b.lp_solves_at_incumbent = 3000;
    b.branches = c.branches, b.lp_solves = c.lp_solves, b.open_nodes = c.open;
    b.pool.used = c.used;
    b.heap_mark = 1000;
    b.node_cmp = c.rule == 3 ? node_smallestBound : node_bestEstimate;
    const node_cmp_fn before = b.node_cmp;
    int err = 0;
    const int switched = set_node_select_rule(&b, st, &err);
    EXPECT_EQ(err, 0) << c.what;
    if (c.next == none) {
      EXPECT_EQ(switched, 0) << c.what;
      EXPECT_EQ(st.rule, c.rule) << c.what;
      EXPECT_EQ(b.node_cmp, before) << c.what;
    } else {
      EXPECT_EQ(switched, 1) << c.what;
      EXPECT_EQ(st.rule, c.rule == 3 ? 5 : 3) << c.what;
      EXPECT_EQ(b.node_cmp, c.next) << c.what;
    }
  }
  bnb_unload(&b);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(BnbTest, LocalObjectiveStepFromTheFreeColumns) {
  load(make_dense_mip(3, 0, 5, {{{1, 1, 1}, 'L', 7}}, {4, 6, 10}));
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_record(b));
  b.obj_unit = 1;
  b.obj_step_cut = 0.999;
  double step = 0;
  EXPECT_EQ(bnb_find_local_obj_step(&b, &step), 1);
  EXPECT_EQ(step, 2);
  b.ip.ilb[0] = b.ip.iub[0] = 2;  // cost 4 fixed: 6 and 10 leave the step 2
  b.obj_unit = 2;
  EXPECT_EQ(bnb_find_local_obj_step(&b, &step), 0);
  EXPECT_EQ(step, 2);
  bnb_unload(&b);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// max 0.75 c + 3 y1 with c fixed at -2 before the objective unit (3) was
// found: objectives lie on -1.5 + 3k. After the incumbent -1.5 the next
// better objective is 1.5, and a node with that bound must stay open.
TEST_F(BnbTest, CutoffAfterAnIncumbentFollowsTheGridThroughFixedColumns) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{-1, 1, -1}, 'E', 2}}, {0.75, 3, 0}, -1);
  d.lb[0] = d.ub[0] = -2;
  load(d);
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_record(b));
  b.obj_unit = 3, b.obj_step_cut = 2.999;
  b.obj_grid_base = 0.75 * -2;  // the constant and the fixed column
  const double x[3] = {-2, 0, 0};
  int st = 0;
  ASSERT_EQ(bnb_update_ipsol(&b, x, -1, 0, 0, -1.5, -1.0, &st, 4), 0);
  EXPECT_GT(b.cutoff, -1.5) << "the node holding the objective 1.5 would be pruned";
  EXPECT_LT(b.cutoff, 1.5 * -1 + 0.01);
  bnb_unload(&b);
}

// An incumbent off the objective grid (an implied-integer column between its
// integers) must leave open the best grid value beyond it, whichever half of
// its step it sits in and in either sense, and still cut off everything
// between that grid value and the incumbent.
TEST_F(BnbTest, CutoffAfterAnOffGridIncumbentKeepsTheNextGridValueOpen) {
  struct Case {
    int sense;    // 1 minimise, -1 maximise
    double f;     // incumbent objective, model sense
    double next;  // best grid value beyond it, model sense
  } cases[] = {{1, 1.1111, 1.0}, {1, 1.4, 1.0}, {1, -0.5274, -1.0},
               {-1, 1.8046, 2.0}, {-1, 1.6, 2.0}, {-1, -0.9, -0.5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "sense " << c.sense << ", incumbent " << c.f);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(make_dense_mip(3, 0, 2, {{{1, 1, 1}, 'L', 4}}, {0.5, 1, -0.5}, c.sense));
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(load_record(b));
    b.obj_unit = 0.5, b.obj_step_cut = 0.499, b.obj_grid_base = 0;
    const double x[3] = {0, 0, 0};
    int st = 0;
    ASSERT_EQ(bnb_update_ipsol(&b, x, -1, 0, 0, c.f, -1.0, &st, 4), 0);
    const double w = c.sense * c.f, g = c.sense * c.next;  // minimisation sense
    EXPECT_GE(b.cutoff, g) << "a node holding the grid value " << c.next << " would be pruned";
    EXPECT_LT(b.cutoff, std::fmin(w, g + 0.01));
    bnb_unload(&b);
  }
}

}  // namespace
}  // namespace tarvo_test

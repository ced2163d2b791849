// The parts of the parallel search on loaded search records: slave copies
// (the master's nodes, counters and random draws; every pool record and
// held bound of a grown tree; a copy that runs out part way is released
// without touching the master), the dealing of a tree
// with fewer nodes than slaves, the cut exchange (branching rows and
// objective cuts stay in their slave; the origin table grows), the round
// verdict, a record with independent trees, which searches take the
// parallel loop, and the host's progress callback during a parallel solve.
#include <gtest/gtest.h>

#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <random>
#include <thread>
#include <vector>

#include "common/mip_oracle.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_services.h"
#include "mip/mip_state.h"
#include "mip/para/para.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/submip/submip_repeat.h"
#include "mip_bnb/bnb_fixture.h"
#include "mip_para/para_record_fixture.h"
#include "model/model.h"
#include "model/results.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

DenseMip knapsack(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> w(2, 11), c(1, 15);
  DenseMip d;
  d.n = n, d.m = 1;
  d.a.resize(static_cast<size_t>(n));
  d.lb.assign(n, 0.0), d.ub.assign(n, 1.0), d.cost.resize(n);
  double sum = 0;
  for (int j = 0; j < n; ++j) d.a[j] = w(rng), d.cost[j] = c(rng), sum += d.a[j];
  d.rhs = {std::floor(sum / 2)};
  d.sense = {'L'};
  d.objsense = -1;
  return d;
}

// Three knapsack rows over binaries whose costs follow their weights: a
// weak relaxation and a tree of some hundred nodes.
DenseMip three_rows(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> w(20, 40), noise(-3, 3);
  DenseMip d;
  d.n = n, d.m = 3;
  d.a.assign(static_cast<size_t>(3 * n), 0.0);
  d.lb.assign(n, 0.0), d.ub.assign(n, 1.0), d.cost.resize(n);
  std::vector<double> sum(3, 0.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < 3; ++i) d.at(i, j) = w(rng), sum[i] += d.at(i, j);
    d.cost[j] = d.at(0, j) + noise(rng);
  }
  for (int i = 0; i < 3; ++i) d.rhs.push_back(std::floor(sum[i] / 2) + 0.5);
  d.sense = {'L', 'L', 'L'};
  d.objsense = -1;
  return d;
}

TEST_F(ParaRecord, SlavesStartWithTheMastersNodesCountersAndRandomDraws) {
  open(knapsack(10, 1));
  b_.lp_solves = 17, b_.branches = 5, b_.iter_sim = 321;
  para_slot s1, s2;
  ASSERT_EQ(bnb_para_copy_b(&b_, &s1), 0);
  ASSERT_EQ(bnb_para_copy_b(&b_, &s2), 0);
  for (const para_slot *s : {&s1, &s2}) {
    const bnbdata *c = s->b;
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->model, b_.model);
    EXPECT_EQ(c->model->mip->bnb, c);
    ASSERT_EQ(bnb_para_num_active_node(c), bnb_para_num_active_node(&b_));
    ASSERT_GT(bnb_para_num_active_node(c), 0);
    EXPECT_EQ(c->nlocal, b_.nlocal);
    EXPECT_EQ(c->heap.count, b_.heap.count);
    if (c->nlocal) {
      EXPECT_EQ(c->dive[0], b_.dive[0]);  // node indexes mean the same nodes
    }
    if (c->heap.count) {
      EXPECT_EQ(c->heap.slots[0], b_.heap.slots[0]);
    }
    EXPECT_EQ(c->pool.used, b_.pool.used);
    EXPECT_NE(c->pool.nodes, b_.pool.nodes);
    EXPECT_EQ(c->pool.owner, c);
    EXPECT_EQ(c->lp_solves, 17);
    EXPECT_EQ(c->branches, 5);
    EXPECT_EQ(c->iter_sim, 321);
    // Private copies of the working data, same contents.
    EXPECT_NE(c->ip.ilb, b_.ip.ilb);
    for (int k = 0; k < b_.ip.nint; ++k) EXPECT_EQ(c->ip.iub[k], b_.ip.iub[k]);
    EXPECT_NE(c->lp.lb, b_.lp.lb);
    EXPECT_EQ(c->lp.ub - c->lp.lb, b_.lp.ub - b_.lp.lb);  // sub-ranges re-aimed into the copy
    ASSERT_NE(b_.lp.obj_cost, nullptr);
    EXPECT_EQ(c->lp.obj_cost - c->lp.obj_val, b_.lp.obj_cost - b_.lp.obj_val);
    if (b_.ip.colflags_ref) {
      EXPECT_EQ(c->ip.colflags_ref - c->lp.colflags, b_.ip.colflags_ref - b_.lp.colflags);
    }
    EXPECT_NE(c->rg, nullptr);
  }
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ZQgetDoubleRV(s1.b->rg), ZQgetDoubleRV(s2.b->rg));
  // A slave's work does not reach the master.
  s1.b->ip.iub[0] = s1.b->ip.ilb[0];
  EXPECT_NE(b_.ip.iub[0], b_.ip.ilb[0]);
  bnb_para_delete_b(&s1);
  bnb_para_delete_b(&s2);
  EXPECT_EQ(s1.b, nullptr);
  EXPECT_EQ(model_->mip->bnb == &b_ || model_->mip->bnb == nullptr, true);
}

// A model copy holds no basis of its own: the basis in the source's model
// goes to the copy's, so the copy's first node goes on from the relaxation
// the source solved last, cut rows included; without a basis in the
// source's model the copy is marked as holding none (its next node loads
// the basis stored with that node).
TEST_F(ParaRecord, ACopyTakesTheBasisInTheSourcesModel) {
  open(three_rows(30, 6));
  int lp_status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &lp_status), 0);
  const int n = model_->nvars, m = model_solution_rows(model_);
  std::vector<int> cb(static_cast<size_t>(n)), rb(static_cast<size_t>(m));
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  b_.start_state = START_IN_PLACE;
  para_slot s1;
  ASSERT_EQ(bnb_para_copy_b(&b_, &s1), 0);
  para_take_basis(&b_, s1.b);
  EXPECT_EQ(s1.b->start_state, START_IN_PLACE);
  ASSERT_NE(s1.b->model->sol, nullptr);
  ASSERT_EQ(model_solution_rows(s1.b->model), m);
  for (int j = 0; j < n; ++j) EXPECT_EQ(s1.b->model->sol->cbas[j], cb[static_cast<size_t>(j)]);
  for (int i = 0; i < m; ++i) EXPECT_EQ(s1.b->model->sol->rbas[i], rb[static_cast<size_t>(i)]);
  bnb_para_delete_b(&s1);
  // The source's model holds no basis of a node: the copy knows it has none.
  b_.start_state = START_NONE;
  para_slot s2;
  ASSERT_EQ(bnb_para_copy_b(&b_, &s2), 0);
  s2.b->start_state = START_IN_PLACE;
  para_take_basis(&b_, s2.b);
  EXPECT_EQ(s2.b->start_state, START_NONE);
  bnb_para_delete_b(&s2);
}

// The working model's bounds are those of the node it stands at: binaries
// fixed there keep their type in a slave's model (and in a slave split from
// that slave), since the slave goes on to nodes where they are free.
TEST_F(ParaRecord, SlaveModelsKeepTheTypesOfBinariesTheirNodeHoldsFixed) {
  open(knapsack(10, 4));
  ZQmodel *m = b_.model;
  ASSERT_EQ(ZQloadVarType(m, std::string(static_cast<size_t>(m->nvars), 'B').c_str()), 0);
  const std::string types(m->vartype, m->vartype + m->nvars);
  const int fixed[] = {0, 3};
  const double zero[] = {0, 0}, one[] = {1, 1};
  ASSERT_EQ(ZQmodifyUpperBounds(m, 1, &fixed[0], &zero[0]), 0);
  ASSERT_EQ(ZQmodifyLowerBounds(m, 1, &fixed[1], &one[1]), 0);
  para_slot s1, s2;
  ASSERT_EQ(bnb_para_copy_b(&b_, &s1), 0);
  const int more = 5;
  ASSERT_EQ(ZQmodifyUpperBounds(s1.b->model, 1, &more, &zero[0]), 0);
  ASSERT_EQ(bnb_para_copy_b(s1.b, &s2), 0);
  for (const para_slot *s : {&s1, &s2}) {
    const ZQmodel *c = s->b->model;
    ASSERT_NE(c->vartype, nullptr);
    EXPECT_EQ(std::string(c->vartype, c->vartype + c->nvars), types);
  }
  bnb_para_delete_b(&s2);
  bnb_para_delete_b(&s1);
}

TEST_F(ParaRecord, ACopyThatRunsOutPartWayIsReleasedAndTheMasterStaysWhole) {
  open(knapsack(8, 2));
  const std::vector<int> iub(b_.ip.iub, b_.ip.iub + b_.ip.nint);
  for (int limit : {0, 1, 3, 10, 25}) {
    SCOPED_TRACE(limit);
    para_slot s;
    EXPECT_EQ(bnb_para_copy_b_limited(&b_, &s, limit), ZQERR_OUT_OF_MEMORY);
    bnb_para_delete_b(&s);  // frees what was made, nothing of the master's
    EXPECT_EQ(s.b, nullptr);
  }
  for (int k = 0; k < b_.ip.nint; ++k) EXPECT_EQ(b_.ip.iub[k], iub[k]);
  para_slot whole;
  EXPECT_EQ(bnb_para_copy_b(&b_, &whole), 0);
  bnb_para_delete_b(&whole);
  bnb_para_delete_b(&whole);  // an empty slot is left alone
}

TEST_F(ParaRecord, FewerNodesThanSlavesLeaveTheLastSlavesEmpty) {
  open(knapsack(8, 3));
  ASSERT_EQ(bnb_para_num_active_node(&b_), 1);
  std::vector<para_slot> slots(3);
  for (para_slot &s : slots) ASSERT_EQ(bnb_para_copy_b(&b_, &s), 0);
  ASSERT_EQ(bnb_para_split_master_tree(&b_, slots.data(), 3), 0);
  EXPECT_EQ(bnb_para_num_active_node(slots[0].b), 1);
  EXPECT_EQ(bnb_para_num_active_node(slots[1].b), 0);
  EXPECT_EQ(bnb_para_num_active_node(slots[2].b), 0);
  EXPECT_EQ(bnb_para_num_active_node(&b_), 1);  // the master's own tree is not changed
  // No slave holds two nodes: nothing is split into the empty slots.
  bnb_para_delete_b(&slots[1]);
  std::vector<int> parent(3, 7);
  EXPECT_EQ(bnb_para_split_slave_tree(&b_, slots.data(), 3, parent.data()), 0);
  EXPECT_EQ(slots[1].b, nullptr);
  EXPECT_EQ(parent, (std::vector<int>{-1, -1, -1}));
  for (para_slot &s : slots) bnb_para_delete_b(&s);
}

TEST_F(ParaRecord, IndependentTreesAreRefusedWithEveryParameterKept) {
  open(knapsack(8, 4));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4);
  int before = 0, after = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, &before);
  b_.ntrees = 1;
  EXPECT_EQ(bnb_loop_para_mt(&b_, 1, 0, -1.0), ZQERR_NOT_SUPPORTED);
  b_.ntrees = 0;
  int threads = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, &threads);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, &after);
  EXPECT_EQ(threads, 4);
  EXPECT_EQ(after, before);
}

// Which searches run in parallel rounds: two or more MIP threads, one tree,
// no concurrent run, and a nested search (sub-MIP level or nested mark) only
// while ZQ_IPARAM_MIP_PARA_SUB is set (and its limits fund the rounds, next
// test). Nothing else (size, open nodes) keeps a search serial here: the
// start threshold does that inside the loop.
TEST_F(ParaRecord, TheParallelLoopIsTakenByThreadsTreesAndTheSubSearchSwitch) {
  open(knapsack(8, 4));
  struct row {
    int threads, sub, level, nested, ntrees, concurrent;
    bool wanted;
  };
  const row table[] = {
      {1, 1, 0, 0, 0, 0, false},  // one thread: the serial loop
      {2, 1, 0, 0, 0, 0, true},   // the top search
      {8, 0, 0, 0, 0, 0, true},   // the switch leaves the top search alone
      {8, 1, 1, 1, 0, 0, true},   // a sub-MIP's search, switch on (default)
      {8, 0, 1, 1, 0, 0, false},  // the same with the switch off
      {8, 0, 0, 1, 0, 0, false},  // the nested mark alone makes a sub-search
      {8, 0, 1, 0, 0, 0, false},  // and so does a sub-MIP level alone
      {8, 1, 0, 0, 1, 0, false},  // independent trees
      {8, 1, 0, 0, 0, 1, false},  // inside a concurrent run
  };
  for (const row &r : table) {
    SCOPED_TRACE(::testing::Message() << "threads " << r.threads << " sub " << r.sub << " level "
                                      << r.level << " nested " << r.nested << " ntrees "
                                      << r.ntrees << " concurrent " << r.concurrent);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, r.threads), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PARA_SUB, r.sub), 0);
    b_.sub_level = r.level, b_.nested = r.nested, b_.ntrees = r.ntrees;
    model_->SplexPam_->inConcurrent = r.concurrent;
    EXPECT_EQ(bnb_para_wanted(&b_), r.wanted);
  }
  b_.sub_level = 0, b_.nested = 0, b_.ntrees = 0;
  model_->SplexPam_->inConcurrent = 0;
}

// A nested search whose iteration limit leaves less than one round's budget
// per thread runs the serial loop; a top search's limits never keep it
// serial, and neither do a nested search's when it has none.
TEST_F(ParaRecord, ANestedSearchGoesParallelOnlyWhenItsLimitFundsARoundPerThread) {
  open(knapsack(8, 4));
  struct row {
    int threads, nested;
    double round_budget, used, itrlim, itrlim_sim;
    bool wanted;
  };
  const row table[] = {
      {8, 1, 0, 1000, 17000, -1, true},   // 16,000 left: two thousand a slave
      {8, 1, 0, 1000, 16999, -1, false},  // one iteration short
      {2, 1, 0, 1000, 5000, -1, true},    // two threads need 4,000
      {8, 1, 1, 1000, 9000, -1, true},    // a round of one thousand: 8,000
      {8, 1, 0, 1000, -1, 3000, false},   // the simplex limit counts too
      {8, 1, 0, 1000, -1, -1, true},      // no limit
      {8, 0, 0, 1000, 3000, 3000, true},  // the top search's limits are the host's
  };
  for (const row &r : table) {
    SCOPED_TRACE(::testing::Message()
                 << "threads " << r.threads << " nested " << r.nested << " budget "
                 << r.round_budget << " itrlim " << r.itrlim << " itrlim_sim " << r.itrlim_sim);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, r.threads), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PARA_SUB, 1), 0);
    ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, r.round_budget), 0);
    b_.sub_level = r.nested, b_.nested = r.nested;
    b_.iter_sim = r.used, b_.iter_ipm = 0, b_.iter_nlp = 0;
    b_.itrlim = r.itrlim, b_.itrlim_sim = r.itrlim_sim;
    EXPECT_EQ(bnb_para_wanted(&b_), r.wanted);
  }
  b_.sub_level = 0, b_.nested = 0, b_.iter_sim = 0, b_.itrlim = -1, b_.itrlim_sim = -1;
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0);
}

// Cut pools of two small models stand for a master and one slave.
class ParaCuts : public EnvModelTest {
 protected:
  ZQmodel *other_ = nullptr;
  void SetUp() override {
    EnvModelTest::SetUp();
    int rc = 0;
    other_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(other_, nullptr);
    const DenseMip d = knapsack(4, 5);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    ASSERT_EQ(load_dense_mip(other_, d), 0);
  }
  void TearDown() override {
    ZQdeleteModel(&other_);
    EnvModelTest::TearDown();
  }
  static void add(ZQmodel *m, int col, double rhs) {
    const int starts[2] = {0, 1};
    const double v = 1.0;
    const char sense = 'L';
    ASSERT_EQ(ZQaddCuts(m, 1, nullptr, &sense, starts, &v, 1e-10, &col, &rhs, 0, 1), 0);
  }
};

TEST_F(ParaCuts, BranchingRowsAndObjectiveCutsNeverReachTheMaster) {
  for (int k = 0; k < 4; ++k) add(other_, k, 0.5);
  const int branch = 1, objective = 2, gomory = 3;
  const char b8 = CP_FLAG_BRANCH, obj_class = 10, gomory_class = 7;
  ZQsetCutsFlag(other_, 1, &branch, &b8);
  ZQsetCutsClass(other_, 1, &objective, &obj_class);
  ZQsetCutsClass(other_, 1, &gomory, &gomory_class);
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  const int gomory_before = model_->mipsol->cut_counts[RS_CUT_GOMORY];
  bnbdata slave{};
  slave.model = other_;
  bnbdata master{};
  master.model = model_;
  para_slot slots[1];
  slots[0].b = &slave;
  std::vector<int> marks = {0, 0};
  para_cut_origin origin;
  ASSERT_EQ(bnb_para_sync_cut1(&master, slots, 1, marks, origin), 0);
  int m = 0;
  ZQgetCutsInfo(model_, &m, nullptr);
  EXPECT_EQ(m, 2);  // cuts 0 and 3 only
  EXPECT_EQ(model_->mipsol->cut_counts[RS_CUT_GOMORY], gomory_before + 1);  // counted by family
  ASSERT_GE(origin.slot_of.size(), 2u);
  EXPECT_EQ(origin.slot_of[0], 0);
  EXPECT_EQ(origin.slot_of[1], 0);
  // A slave that added nothing since its mark contributes nothing.
  marks = {4, 2};
  ASSERT_EQ(bnb_para_sync_cut1(&master, slots, 1, marks, origin), 0);
  ZQgetCutsInfo(model_, &m, nullptr);
  EXPECT_EQ(m, 2);
  slots[0].b = nullptr;
}

TEST(ParaCutOrigin, TheTableGrowsFromFourToTenAtTheFifthCut) {
  para_cut_origin o;
  o.slot_of.assign(4, -1);
  EXPECT_TRUE(para_origin_fit(o, 4));
  EXPECT_EQ(o.slot_of.size(), 4u);
  EXPECT_TRUE(para_origin_fit(o, 5));
  EXPECT_EQ(o.slot_of.size(), 10u);
}

TEST(ParaRounds, SomeSlavesInterruptedGoOnAllInterruptedStop) {
  struct Case {
    std::vector<int> results;
    int want;
  } cases[] = {
      {{0, 0, 0}, 0},
      {{ZQERR_USER_INTERRUPT, 0, 0}, 0},
      {{ZQERR_USER_INTERRUPT, ZQERR_USER_INTERRUPT, ZQERR_USER_INTERRUPT}, ZQERR_USER_INTERRUPT},
      {{ZQERR_USER_INTERRUPT, ZQERR_BRANCH_LIMIT, ZQERR_ITER_LIMIT}, ZQERR_BRANCH_LIMIT},
      {{0, ZQERR_TIME_LIMIT, 0}, ZQERR_TIME_LIMIT},
  };
  for (const Case &c : cases)
    EXPECT_EQ(para_round_results(c.results.data(), static_cast<int>(c.results.size())), c.want);
}

// The optimum test at the end of a slave's round: the slave's incumbent, or
// its target, against the master's bound and against the bound of the
// master's restricted tree (a nested search answers for its parent's bound).
TEST(ParaRounds, TheOptimumTestReadsTheRestrictedTreeAndTheTarget) {
  struct Case {
    const char *what;
    double sense;               // slave's objective sense
    int status;                 // slave's search status
    double inc;                 // slave's incumbent (model sense)
    int kind;                   // target kind
    double target;              // target value
    int bound_mode;             // objective-bound mode and its value
    double bound_value;
    double abstol;
    double Bm;                  // master's best bound (minimisation sense)
    int level;                  // master's restricted-tree level and bound
    double parent;
    bool want;
  } cases[] = {
      {"incumbent at the master's bound", 1, BNB_INCUMBENT, 10, 0, 0, 0, 0, 0, 10, 0, 0, true},
      {"incumbent above the master's bound", 1, BNB_INCUMBENT, 12, 0, 0, 0, 0, 0, 10, 0, 0, false},
      {"no incumbent, no target", 1, 0, 1e30, 0, 0, 0, 0, 0, 10, 0, 0, false},
      {"level 1: the parent's bound is met", 1, BNB_INCUMBENT, 12, 0, 0, 0, 0, 0, 10, 1, 12, true},
      {"level 1: the master's own bound still counts", 1, BNB_INCUMBENT, 12, 0, 0, 0, 0, 0, 12, 1, 10, true},
      {"level 2: the larger bound is met", 1, BNB_INCUMBENT, 12, 0, 0, 0, 0, 0, 10, 2, 12, true},
      {"level 2: neither bound is met", 1, BNB_INCUMBENT, 12, 0, 0, 0, 0, 0, 10, 2, 11, false},
      {"maximising, the parent's bound met", -1, BNB_INCUMBENT, 12, 0, 0, 0, 0, 0, -14, 1, -12,
       true},
      {"target kind 2 at the master's bound", 1, 0, 1e30, 2, 10, 0, 0, 0, 10, 0, 0, true},
      {"target kind 2 above the bound", 1, 0, 1e30, 2, 11, 0, 0, 0, 10, 0, 0, false},
      {"target kind 1 without incumbent", 1, 0, 1e30, 1, 10, 0, 0, 0, 10, 0, 0, false},
      {"a target better than the incumbent", 1, BNB_INCUMBENT, 12, 1, 10, 0, 0, 0, 10, 0, 0,
       true},
      {"objective-bound value at the restricted bound", 1, BNB_INCUMBENT, 12, 0, 0, 2, 11, 0, 10,
       1, 11, true},
      {"absolute tolerance against the restricted bound", 1, BNB_INCUMBENT, 12, 0, 0, 0, 0, 0.5,
       10, 1, 11.7, true},
      {"absolute tolerance not met", 1, BNB_INCUMBENT, 12, 0, 0, 0, 0, 0.5, 10, 1, 11.4, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto M = std::make_unique<bnbdata>(), b = std::make_unique<bnbdata>();
    M->lp.objsign = b->lp.objsign = c.sense < 0 ? -1 : 1;
    b->bnb_status = c.status, b->best_obj = c.inc;
    b->usecutoffobj = c.kind, b->cutoffobj = c.target;
    b->no_report = c.bound_mode, b->approx_stop = c.bound_value;
    b->relopttol = 1e-6, b->absopttol = c.abstol;
    M->best_bound = c.Bm, M->sub_kind = c.level, M->parent_bound = c.parent;
    EXPECT_EQ(para_at_master_optimum(M.get(), b.get()), c.want);
  }
}

// The host's progress callback during a parallel solve.
struct host_poll {
  std::thread::id caller;
  int calls = 0, other_thread = 0;
  int stop_at_branch = -1;  // answer "stop" once the search has made this many branches
  int branches = 0;         // the largest branch count seen
};

int poll(ZQmodel *model, int, void *data) {
  auto *h = static_cast<host_poll *>(data);
  if (std::this_thread::get_id() != h->caller) ++h->other_thread;
  ++h->calls;
  int branches = 0;
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
  h->branches = std::max(h->branches, branches);
  return h->stop_at_branch >= 0 && branches >= h->stop_at_branch ? 1 : 0;
}

class ParaHost : public BnbTest {
 protected:
  int solve_with(host_poll &h) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.01);
    h.caller = std::this_thread::get_id();
    ZQsetCallback(model_, poll, &h);
    int status = 0;
    return ZQsolveMIP(model_, &status);
  }
};

TEST_F(ParaHost, TheProgressCallbackRunsOnTheCallingThreadAndStaysInstalled) {
  load(three_rows(30, 6));
  plain();
  host_poll h;
  EXPECT_EQ(solve_with(h), 0);
  EXPECT_GT(h.calls, 0);
  EXPECT_EQ(h.other_thread, 0);
  EXPECT_EQ(model_->cb_progress, reinterpret_cast<void *>(&poll));
}

struct host_incumbents {
  std::thread::id caller;
  int calls = 0, other_thread = 0;
  double last = 0;
};

int on_incumbent(ZQmodel *, void *data, double obj, double *) {
  auto *h = static_cast<host_incumbents *>(data);
  if (std::this_thread::get_id() != h->caller) ++h->other_thread;
  ++h->calls;
  h->last = obj;
  return 0;
}

TEST_F(ParaHost, SlaveIncumbentsReachTheHostOnTheCallingThread) {
  load(three_rows(30, 7));
  plain();
  host_incumbents inc;
  inc.caller = std::this_thread::get_id();
  ZQsetMIPCallback(model_, on_incumbent, &inc);
  host_poll h;
  ASSERT_EQ(solve_with(h), 0);
  double obj = 0;
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_GT(inc.calls, 0);
  EXPECT_EQ(inc.other_thread, 0);
  EXPECT_NEAR(inc.last, obj, 1e-9);  // the host heard of the incumbent it gets
}

// A team of fewer threads than slaves (here one: nested regions are off)
// runs every slave on thread 0, whose poll of the host waits for nobody.
TEST_F(ParaHost, OneThreadForFourSlavesStillEndsTheSearch) {
  load(three_rows(30, 6));
  plain();
  const int levels = omp_get_max_active_levels();
  omp_set_max_active_levels(0);
  host_poll h;
  const int rc = solve_with(h);
  omp_set_max_active_levels(levels);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(h.other_thread, 0);
}

TEST_F(ParaHost, ANonZeroAnswerEndsTheSolveWithAnInterrupt) {
  load(three_rows(200, 6));
  plain();
  // No rounding try before the node cut rounds: the tree must grow.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 1);
  host_poll full;
  ASSERT_EQ(solve_with(full), 0);
  ASSERT_GT(full.branches, 40);
  // Some way into the rounds (every run's tree, however the slaves share
  // it, is well beyond it), then at once.
  for (int stop_at : {std::min(full.branches / 3, 12), 0}) {
    SCOPED_TRACE(stop_at);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(three_rows(200, 6));
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 1);
    host_poll h;
    h.stop_at_branch = stop_at;
    EXPECT_EQ(solve_with(h), ZQERR_USER_INTERRUPT);
    EXPECT_EQ(h.other_thread, 0);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The record's nodes wait in the heaps of the second and third of three
// independent trees: the search takes them all in one tree (here it stops
// at its first step on a branch limit of 0) and gives the record its trees
// back, tree 0 holding every node and the record its own heap (a heap
// owned twice would show at unload under the sanitizers).
int keep_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

TEST_F(ParaRecord, IndependentTreesAreMergedIntoOneSearch) {
  open(three_rows(14, 3));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 2);
  ASSERT_NE(model_->mipsol, nullptr);
  ASSERT_EQ(b_.nlocal, 1);
  const int root = b_.dive[0];
  b_.tree_heaps = static_cast<::heap *>(std::calloc(3, sizeof(::heap)));
  ASSERT_NE(b_.tree_heaps, nullptr);
  b_.ntrees = 3;
  for (int t = 0; t < 3; ++t)
    ASSERT_EQ(heap_initialize(&b_.tree_heaps[t], b_.node_cmp, nullptr, b_.localbranchnum), 0);
  b_.nlocal = 0;
  b_.pool.nodes[root].flags &= static_cast<uint8_t>(~NODE_IN_LIST);
  ASSERT_EQ(heap_insert(&b_.tree_heaps[2], root, &b_.pool), 0);
  const ::heap own = b_.heap;
  std::string log;
  ZQsetModelLogfunc(model_, keep_log, &log);
  b_.branch_limit = 0;
  model_->mipsol->branch_count = 0;
  EXPECT_EQ(bnb_loop_para(&b_, 0, 0, -1.0), ZQERR_BRANCH_LIMIT);
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  EXPECT_NE(log.find("Independent tree is being used..."), std::string::npos);
  EXPECT_EQ(b_.ntrees, 3);
  EXPECT_EQ(b_.heap.slots, own.slots);  // the record's own heap is back
  EXPECT_TRUE(heap_isEmpty(&b_.heap));
  EXPECT_TRUE(heap_isEmpty(&b_.tree_heaps[2]));
  ASSERT_EQ(b_.tree_heaps[0].count, 1);
  EXPECT_EQ(b_.tree_heaps[0].slots[0], root);
  int threads = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, &threads);
  EXPECT_EQ(threads, 2);
}

// The host's callback on the model the search reports to (the caller's
// model, when the search runs on a copy of it) is held off for the whole
// search, whose polls reach the working model only, and is back afterwards.
struct report_poll {
  ZQmodel *reported_to = nullptr;
  int calls = 0, held_off = 0;
};

int report_poll_fn(ZQmodel *, int, void *data) {
  auto *r = static_cast<report_poll *>(data);
  ++r->calls;
  if (!r->reported_to->cb_progress) ++r->held_off;
  return 0;
}

TEST_F(ParaRecord, TheReportedToModelsCallbackIsHeldOffAndPutBack) {
  open(knapsack(10, 2));
  int rc = 0;
  ZQmodel *caller = ZQcreateModel(env_, &rc);
  ASSERT_NE(caller, nullptr);
  report_poll r, on_caller;
  r.reported_to = caller, on_caller.reported_to = caller;
  ZQsetCallback(caller, report_poll_fn, &on_caller);
  ZQsetCallback(model_, report_poll_fn, &r);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 2);
  b_.orig_model = caller;
  bnb_loop_para(&b_, 0, 0, -1.0);
  b_.orig_model = nullptr;
  EXPECT_GT(r.calls, 0);
  EXPECT_EQ(r.held_off, r.calls);
  EXPECT_EQ(on_caller.calls, 0);
  EXPECT_EQ(caller->cb_progress, reinterpret_cast<void *>(&report_poll_fn));
  EXPECT_EQ(caller->cb_progress_data, &on_caller);
  ZQsetCallback(model_, nullptr, nullptr);
  ZQdeleteModel(&caller);
}

// Between rounds the master's relaxation time is the longest slave's, and
// its continuous solution block shows the first slave's.
TEST_F(ParaRecord, SyncTakesTheLongestLpTimeAndTheFirstSlavesSolution) {
  open(knapsack(8, 2));
  if (!b_.model->sol) {
    ASSERT_EQ(ZQallocateSolution(b_.model), 0);
  }
  std::vector<para_slot> slots(3);
  for (para_slot &s : slots) {
    ASSERT_EQ(bnb_para_copy_b(&b_, &s), 0);
    if (!s.b->model->sol) {
      ASSERT_EQ(ZQallocateSolution(s.b->model), 0);
    }
  }
  const int hs[3] = {150, 420, 90};
  for (int k = 0; k < 3; ++k) {
    slots[static_cast<size_t>(k)].b->opt_time = lt_time{hs[k] / 100, (hs[k] % 100) * 10};
    ASSERT_NE(slots[static_cast<size_t>(k)].b->model->sol, nullptr);
    slots[static_cast<size_t>(k)].b->model->sol->pobj = 10 + k;
    slots[static_cast<size_t>(k)].b->model->sol->pinfeas = 1e-3 * (k + 1);
  }
  b_.opt_time = lt_time{2, 0};
  bnb_para_delete_b(&slots[0]);  // an empty slot takes no part
  ASSERT_EQ(bnb_para_sync1(&b_, slots.data(), 3), 0);
  EXPECT_EQ(lt_get_hsec(b_.opt_time), 420);
  EXPECT_EQ(b_.model->sol->pobj, 11);
  EXPECT_EQ(b_.model->sol->pinfeas, 2e-3);
  for (para_slot &s : slots) bnb_para_delete_b(&s);
}

// Every search has a number of its own: the master's at load, each slave's
// at its copy (the slaves copy the master's start time, and a slave may be
// allocated where a freed one stood), and the sub-MIP memo answers only the
// search that kept the entry: a later search in the same storage with the
// same start meets none of it.
TEST_F(ParaRecord, EachSlaveIsASearchOfItsOwnForTheSubMipMemo) {
  open(knapsack(10, 1));
  para_slot s1, s2;
  ASSERT_EQ(bnb_para_copy_b(&b_, &s1), 0);
  ASSERT_EQ(bnb_para_copy_b(s1.b, &s2), 0);
  EXPECT_NE(b_.search_id, 0u);
  EXPECT_NE(s1.b->search_id, b_.search_id);
  EXPECT_NE(s2.b->search_id, s1.b->search_id);
  EXPECT_NE(s2.b->search_id, b_.search_id);
  EXPECT_TRUE(submip::same_time(s1.b->solve_start, b_.solve_start));

  submip::forget_neighbourhoods();
  submip::neighbourhood_key k;
  k.problem = 7, k.lb = {0, 0, 1}, k.ub = {1, 1, 1}, k.cutoff = -4;
  k.source = submip::kSourceDive;
  submip::neighbourhood_outcome o;
  o.solved = 2, o.infeasible = 1, o.complete = true, o.empty_below = -4;
  submip::remember_neighbourhood(s1.b, k, o);
  ASSERT_NE(submip::searched_before(s1.b, k), nullptr);
  EXPECT_EQ(submip::searched_before(s2.b, k), nullptr);
  EXPECT_EQ(submip::searched_before(&b_, k), nullptr);
  // The next slave in the freed slave's storage, copied from the same
  // record at the same start: only its number tells it apart.
  const uint64_t first = s1.b->search_id;
  s1.b->search_id = bnb_new_search_id();
  EXPECT_GT(s1.b->search_id, first);
  EXPECT_EQ(submip::searched_before(s1.b, k), nullptr);
  submip::forget_neighbourhoods();
  bnb_para_delete_b(&s2);
  bnb_para_delete_b(&s1);
}

// When the top heuristics and cut rounds run again from the node loop.
TEST(ParaHead, TheTopRerunFollowsItsSchedule) {
  struct Case {
    const char *what;
    int heulevel, status, credit, open, sol2_active, lps;
    double since;
    bool due;
  } cases[] = {
      {"heuristic level 2 never reruns", 2, 0, 0, 20000, 0, 0, 0, false},
      {"no incumbent, a busy tree, first call", 3, 0, 0, 4000, 0, 0, 0, true},
      {"no incumbent, a small tree, first call", 3, 0, 0, 2000, 0, 0, 0, false},
      {"a call made, the tree grew little", 3, 0, 1, 4000, 4000, 0, 0, false},
      {"a call made, the tree grew by 5000", 3, 0, 1, 9001, 4000, 0, 0, true},
      {"an incumbent at a closed gap", 3, BNB_INCUMBENT, 0, 4000, 0, 0, 0, false},
      {"long after the start, some open nodes", 3, 0, 0, 2000, 0, 0, 50, true},
      {"long after the start, few nodes, many LPs", 3, 0, 0, 1000, 0, 2000, 50, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bnbdata b{};
    b.heulevel = c.heulevel;
    b.bnb_status = c.status;
    b.lp_solves = c.lps;
    b.cur_node = 0;
    b.lp.objsign = 1;
    b.best_obj = 5, b.cutoff = c.status == BNB_INCUMBENT ? 5 : BNB_INF;
    b.best_bound = 5;
    b.relopttol = 1e-6;
    para_head_state h;
    h.sol2_credit = c.credit, h.sol2_active = c.sol2_active;
    h.ref_lps = 0, h.ref_active = 0, h.sol2_lps = 0;
    EXPECT_EQ(para_sol2_due(&b, h, c.open, 60.0, c.since), c.due);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A slave split from another slave outlives its source: its model names
// the master's model as the one it came from, never the released source's.
// A copy of a grown tree holds every record the master's pools have handed
// out (freed ones on the free lists included), every held node with its
// bound in the heap, and room for as many records as the master's pools,
// and it searches its tree to the master's optimum on its own.
TEST_F(ParaRecord, ACopyHoldsEveryPoolRecordAndHeldBoundOfAGrownTree) {
  load(three_rows(40, 8));
  plain();
  // No rounding try before the node cut rounds: the tree must grow.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 60);
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg_),
            0);
  loaded_ = true;
  ASSERT_EQ(bnb_solve(&b_, 1), ZQERR_BRANCH_LIMIT);
  para_slot s;
  ASSERT_EQ(bnb_para_copy_b(&b_, &s), 0);
  const bnbdata *c = s.b;
  ASSERT_EQ(c->pool.used, b_.pool.used);
  ASSERT_EQ(c->pool.capacity, b_.pool.capacity);
  EXPECT_EQ(c->pool.free_head, b_.pool.free_head);
  EXPECT_EQ(std::memcmp(c->pool.nodes, b_.pool.nodes, sizeof(Node) * b_.pool.used), 0);
  EXPECT_EQ(std::memcmp(c->pool.bin_nodes, b_.pool.bin_nodes, sizeof(binNode) * b_.pool.bin_used), 0);
  EXPECT_GE(malloc_usable_size(c->pool.nodes), sizeof(Node) * b_.pool.capacity);
  EXPECT_GE(malloc_usable_size(c->pool.bin_nodes), sizeof(binNode) * b_.pool.bin_capacity);
  ASSERT_EQ(c->heap.count, b_.heap.count);
  ASSERT_EQ(c->heap.capacity, b_.heap.capacity);
  const double *mb = heap_slot_bounds(&b_.heap), *cb = heap_slot_bounds(&c->heap);
  EXPECT_EQ(reinterpret_cast<const char *>(cb) - reinterpret_cast<const char *>(c->heap.slots),
            reinterpret_cast<const char *>(mb) - reinterpret_cast<const char *>(b_.heap.slots));
  EXPECT_GE(malloc_usable_size(c->heap.slots), malloc_usable_size(b_.heap.slots));
  for (int k = 0; k < b_.heap.count; ++k) {
    EXPECT_EQ(c->heap.slots[k], b_.heap.slots[k]) << k;
    EXPECT_EQ(cb[k], mb[k]) << k;
  }
  // Both trees searched to the end reach the same optimum.
  b_.branch_limit = -1;
  s.b->branch_limit = -1;
  for (bnbdata *r : {&b_, s.b}) {
    SCOPED_TRACE(r == &b_ ? "master" : "copy");
    bnb_step_state *st = bnb_step_begin(r, -1);
    ASSERT_NE(st, nullptr);
    int done = 0;
    for (int k = 0; k < 20000 && !done; ++k) ASSERT_EQ(bnb_node_step(r, st, &done), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(bnb_step_end(r, st, 0), 0);
    bnb_step_free(st);
  }
  EXPECT_EQ(s.b->has_incumbent, 1);
  EXPECT_NEAR(s.b->best_obj, b_.best_obj, 1e-9 * std::fmax(1.0, std::fabs(b_.best_obj)));
  bnb_para_delete_b(&s);
}

TEST_F(ParaRecord, ASlaveSplitFromAnotherOutlivesItsSource) {
  open(knapsack(8, 3));
  para_slot first, second;
  ASSERT_EQ(bnb_para_copy_b(&b_, &first), 0);
  second.prof_target = first.prof_target;  // as the split of a slave sets it
  ASSERT_EQ(bnb_para_copy_b(first.b, &second), 0);
  bnb_para_delete_b(&first);
  EXPECT_EQ(second.b->model->copied_from, b_.model);
  bnb_para_delete_b(&second);
}


// A slave's round budget is counted in thousands of simplex iterations
// since its baselines, a barrier or nonlinear iteration weighing as 1/1.2
// of a unit, and is used once the sum reaches the round limit (2 when the
// limit is 0). Work done before the baselines were taken does not count.
// The slave's sub-MIPs count too: their children's iterations are kept
// apart from the slave's counters, as weighted work, which the budget
// counts as the simplex iterations it weighs.
TEST_F(ParaRecord, TheRoundBudgetWeighsTheIterationsSinceTheBaselines) {
  open(knapsack(10, 3));
  ASSERT_GT(b_.work_w_sim, 0);
  struct budget_case {
    double limit;  // ZQ_DPARAM_MIP_PARA_RND_ITRLMT
    double sim, ipm, nlp;  // iterations since the baselines
    double sub;            // simplex iterations of the slave's sub-MIPs since then
    int used;
  };
  const budget_case cases[] = {
      {0, 1999, 0, 0, 0, 0},   {0, 2000, 0, 0, 0, 1},   {0.5, 499, 0, 0, 0, 0},
      {0.5, 500, 0, 0, 0, 1},  {3, 0, 3.5, 0, 0, 0},    {3, 0, 3.7, 0, 0, 1},
      {3, 1000, 0, 2.5, 0, 1}, {3, 1000, 0, 2.3, 0, 0}, {3, 400, 1.2, 1.2, 0, 0},
      {3, 1000, 1.2, 1.2, 0, 1},
      // a round spent in sub-MIPs alone, or with the slave's own nodes
      {0, 0, 0, 0, 1990, 0},   {0, 0, 0, 0, 2010, 1},   {0, 1200, 0, 0, 810, 1},
      {0, 1200, 0, 0, 790, 0},
  };
  para_slot s;
  s.b = &b_;
  for (const budget_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << " sim " << c.sim << " ipm " << c.ipm
                                    << " nlp " << c.nlp << " sub " << c.sub);
    ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, c.limit), 0);
    // Earlier rounds' work stays behind the baselines.
    b_.iter_sim = 123456, b_.iter_ipm = 789, b_.iter_nlp = 55;
    b_.submip_work = 4321 * b_.work_w_sim;
    para_take_baselines(s, false);
    b_.iter_sim += c.sim, b_.iter_ipm += c.ipm, b_.iter_nlp += c.nlp;
    b_.submip_work += c.sub * b_.work_w_sim;
    EXPECT_EQ(bnb_para_iter_limit(s), c.used);
  }
}

// Between rounds the master adds what each slave did since its baselines:
// its counters, and the work of its sub-MIPs, which the heuristics' own
// budgets read; the baselines then move on, so nothing counts twice.
TEST_F(ParaRecord, SyncAddsTheSlavesCountersAndSubMipWorkOnce) {
  open(knapsack(8, 2));
  std::vector<para_slot> slots(2);
  for (para_slot &s : slots) {
    ASSERT_EQ(bnb_para_copy_b(&b_, &s), 0);
    para_take_baselines(s, true);
  }
  const double sim0 = b_.iter_sim, work0 = b_.submip_work;
  const int lps0 = b_.lp_solves;
  for (int k = 0; k < 2; ++k) {
    bnbdata *b = slots[static_cast<size_t>(k)].b;
    b->iter_sim += 100 * (k + 1), b->lp_solves += 3 * (k + 1), b->submip_work += 0.5 * (k + 1);
  }
  ASSERT_EQ(bnb_para_sync1(&b_, slots.data(), 2), 0);
  EXPECT_EQ(b_.iter_sim, sim0 + 300);
  EXPECT_EQ(b_.lp_solves, lps0 + 9);
  EXPECT_DOUBLE_EQ(b_.submip_work, work0 + 1.5);
  ASSERT_EQ(bnb_para_sync1(&b_, slots.data(), 2), 0);
  EXPECT_EQ(b_.iter_sim, sim0 + 300);
  EXPECT_DOUBLE_EQ(b_.submip_work, work0 + 1.5);
  for (const para_slot &s : slots) EXPECT_EQ(para_submip_units(s), 0.0);
  for (para_slot &s : slots) bnb_para_delete_b(&s);
}

}  // namespace
}  // namespace tarvo_test


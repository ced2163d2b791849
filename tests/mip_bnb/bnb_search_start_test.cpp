// Opening the tree and the method rules of the relaxation solves. A top
// solve picks its simplex method (or the barrier) by MIP_TOPOPT and the
// model's shape, a node solve by MIP_REOPT; each attempt then gets its
// method and the solver settings it needs (cold start of top solves,
// scaling, pricing). A search split into independent trees opens one root
// and one heap per tree. Pseudo-costs start from the root's estimates.
#include <cmath>
#include <cstdlib>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/tree/heap.h"

namespace tarvo_test {
namespace {

// A record shaped like a model of n columns and m rows (no model behind it
// unless one is given).
bnbdata shaped(int n, int m, int nnz, ZQmodel *model = nullptr) {
  bnbdata b{};
  b.lp.n = n, b.lp.m = m, b.row_nnz = nnz;
  b.topopt_mode = 2;
  b.zero_tol = 1e-10;
  b.switchfac_sim_ipm_iter = -1;
  b.model = model;
  return b;
}

struct MethodCase {
  const char *what;
  int n, m, topopt, reopt;
  uint32_t start_state;
  int barrier_ok;
  int want_dual, want_barrier;  // switches of init_opt_loop
};

TEST(SearchStart, MethodRulesOfTopAndNodeSolves) {
  const MethodCase cases[] = {
      {"top, balanced shape: dual simplex", 1000, 2000, 0, 0, 0, 1, 1, 0},
      {"top, ten times more rows: barrier", 100, 2000, 0, 0, 0, 1, 0, 1},
      {"top, ten times more rows, no barrier: primal", 100, 2000, 0, 0, 0, 0, 0, 0},
      {"top, many binaries over few rows: barrier", 800, 100, 0, 0, 0, 1, 1, 1},
      {"top, installed start: no barrier", 100, 2000, 0, 0, 1, 1, 0, 0},
      {"top, installed start under REOPT 3: barrier", 100, 2000, 0, 3, 1, 1, 0, 1},
      {"TOPOPT 1: primal", 1000, 2000, 1, 0, 0, 1, 0, 0},
      {"TOPOPT 2: dual whatever the shape", 100, 2000, 2, 0, 0, 1, 1, 0},
      {"TOPOPT 3: barrier", 1000, 2000, 3, 0, 0, 1, 1, 1},
      {"node, REOPT 0: dual", 100, 2000, 0, 0, 4, 1, 1, 0},
      {"node, REOPT 1: primal", 1000, 2000, 0, 1, 2, 1, 0, 0},
      {"node, REOPT 3: barrier", 1000, 2000, 0, 3, 3, 1, 1, 1},
      {"node, REOPT 3, no barrier: dual", 1000, 2000, 0, 3, 3, 0, 1, 0},
  };
  for (const MethodCase &t : cases) {
    SCOPED_TRACE(t.what);
    bnbdata b = shaped(t.n, t.m, 3 * t.n);
    b.topopt = t.topopt, b.reopt = t.reopt, b.start_state = t.start_state;
    b.ip.nbin = t.n;
    int dual = 0, barrier = 0, chosen = 0, method = 0, alt = 0;
    init_opt_loop(&b, t.barrier_ok, &dual, &barrier, &chosen, &method, &alt);
    EXPECT_EQ(method, 1);  // a linear model
    EXPECT_EQ(dual, t.want_dual);
    EXPECT_EQ(barrier, t.want_barrier);
    EXPECT_EQ(chosen, barrier);
  }
}

// A badly scaled matrix or cost vector keeps node solves on the primal
// simplex; wide right-hand-side or bound ranges alone do not.
TEST(SearchStart, BadlyScaledModelKeepsNodeSolvesOnThePrimalSimplex) {
  const struct {
    int badscale, want_dual;
  } cases[] = {{0, 1}, {1, 0}, {16, 0}, {2, 1}, {4, 1}, {8, 1}, {8 | 1, 0}, {2 | 4 | 8, 1}};
  for (const auto &t : cases) {
    SCOPED_TRACE(t.badscale);
    ZQstats st{};
    st.badscale = t.badscale;
    ZQmodel fake{};
    fake.stats = &st;
    bnbdata b = shaped(10, 10, 30, &fake);
    b.start_state = 4;
    int dual = 0, barrier = 0, chosen = 0, method = 0, alt = 0;
    init_opt_loop(&b, 1, &dual, &barrier, &chosen, &method, &alt);
    EXPECT_EQ(dual, t.want_dual);
    fake.stats = nullptr;
  }
}

TEST(SearchStart, NonlinearModelsGetTheBarrierOrTheNonlinearMethod) {
  bnbdata b = shaped(10, 5, 20);
  b.lp.is_nonlinear = 1;
  b.lp.nqc = 4;
  b.lp.nlp_convex = 1;
  int dual = 0, barrier = 0, chosen = 0, method = 0, alt = 0;
  init_opt_loop(&b, 1, &dual, &barrier, &chosen, &method, &alt);
  EXPECT_EQ(barrier, 1);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(method, 2);  // a convex quadratic model with the barrier: no nonlinear method
  // Without the barrier, or not convex: the nonlinear method, simplex as the alternative.
  for (int ok : {0, 1}) {
    b.lp.nlp_convex = ok ? 0 : 1;
    dual = barrier = chosen = method = alt = 0;
    init_opt_loop(&b, ok, &dual, &barrier, &chosen, &method, &alt);
    EXPECT_EQ(method, 4) << ok;
    EXPECT_EQ(alt, 1) << ok;
  }
}

class AttemptSettings : public BnbTest {
 protected:
  void SetUp() override {
    BnbTest::SetUp();
    std::vector<DenseRow> rows = {{{1, 1}, 'G', 1.5}};
    load(make_dense_mip(2, 0, 5, rows, {1, 2}));
    sp = model_->SplexPam_;
    b = shaped(2, 1, 2, model_);
    b.lp_prelevel = 0;
  }
  int attempt(int dual, int barrier, int retry = 0, int pricing_ok = 0) {
    int method = 1, not_top = -1;
    init_optimizeLP(&b, set, dual, barrier, pricing_ok, &method, &not_top, retry);
    last_not_top = not_top;
    return method;
  }
  SplexPam *sp = nullptr;
  lp_run_settings set;  // the call's settings the attempt writes
  bnbdata b{};
  int last_not_top = -1;
};

TEST_F(AttemptSettings, MethodFollowsTheSwitchesAndTopSolvesStartCold) {
  b.start_state = 0;
  EXPECT_EQ(attempt(0, 0), 1);
  EXPECT_EQ(sp->solver_restart, 1);
  EXPECT_EQ(last_not_top, 0);
  EXPECT_EQ(attempt(1, 0), 2);
  EXPECT_EQ(attempt(1, 1), 3);
  b.start_state = 4;
  EXPECT_EQ(attempt(1, 0), 2);
  EXPECT_EQ(sp->solver_restart, 0);
  EXPECT_EQ(last_not_top, 1);
  EXPECT_EQ(set.concurrent_optmode, 0);
}

TEST_F(AttemptSettings, ScalingGoesOffForGoodOnceTooManyAnswersNeededACheck) {
  b.start_state = 4;
  attempt(1, 0);
  EXPECT_EQ(set.lp_scale, 1);
  b.lp_flag2 = 1;
  attempt(1, 0);
  EXPECT_EQ(set.lp_scale, 2);
  attempt(1, 0, 1);  // a bound retry solves without scaling
  EXPECT_EQ(set.lp_scale, 0);
  EXPECT_EQ(b.lp_flag2, 1);
  b.lp_flag2 = 0;
  b.lp_call_count = 30, b.lp_check_count = 20;  // max(30, 20) < 40
  attempt(1, 0);
  EXPECT_EQ(set.lp_scale, 0);
  EXPECT_EQ(b.lp_flag2, 2);
  b.lp_check_count = 0;  // once off, off for good
  attempt(1, 0);
  EXPECT_EQ(set.lp_scale, 0);
}

TEST_F(AttemptSettings, DualPricingOfWideModelsWhenTheCallerAllowsIt) {
  b.start_state = 4;
  b.lp.n = 2000, b.lp.m = 100;  // q = 19 > 10 with m <= 1000
  attempt(1, 0, 0, 1);
  EXPECT_EQ(set.splex_dpricing, 2);
  attempt(1, 0, 0, 0);
  EXPECT_EQ(set.splex_dpricing, -1);
  b.lp.n = 150;  // q = 1
  attempt(1, 0, 0, 1);
  EXPECT_EQ(set.splex_dpricing, -1);
}

class TreeOpening : public BnbTest {
 protected:
  bnbdata b{};
  void SetUp() override {
    BnbTest::SetUp();
    std::vector<DenseRow> rows = {{{2, 2, 2, 0}, 'L', 3}};
    load(make_dense_mip(4, 0, 1, rows, {-1, -1, -1, 0}));
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    plain();
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    ASSERT_EQ(bnb_solve(&b, 1), ZQERR_BRANCH_LIMIT);
    // The search opened its tree; it is opened again below.
    heap_unload(&b.heap);
    node_destroy_NodePool(&b.pool);
    node_destroy_BasicPool(&b.bpool);
  }
  void TearDown() override {
    bnb_unload(&b);
    BnbTest::TearDown();
  }
};

TEST_F(TreeOpening, IndependentTreesWaitInTheirOwnHeapsBehindTheFirstRoot) {
  b.ntrees = 3;
  b.tree_root = static_cast<int *>(std::calloc(3, sizeof(int)));
  b.tree_heaps = static_cast<heap *>(std::calloc(3, sizeof(heap)));
  double bounds[3] = {-7, -5, -6};
  b.tree_bound = bounds;
  ASSERT_EQ(bnb_init_loop(&b, 0), 0);
  EXPECT_EQ(b.open_nodes, 3);
  EXPECT_EQ(b.nlocal, 1);
  EXPECT_EQ(b.dive[0], b.tree_root[0]);
  EXPECT_EQ(b.pool.ref_bound, -7);
  EXPECT_TRUE(b.pool.nodes[b.tree_root[0]].flags & NODE_IN_LIST);
  for (int t = 1; t < 3; ++t) {
    EXPECT_TRUE(b.pool.nodes[b.tree_root[t]].flags & NODE_IN_HEAP) << t;
    EXPECT_EQ(b.tree_heaps[t].count, 1) << t;
    EXPECT_EQ(b.pool.nodes[b.tree_root[t]].bound, -1e30) << t;
  }
  EXPECT_EQ(b.tree_heaps[0].count, 0);
  b.tree_bound = nullptr;
}

TEST_F(TreeOpening, RulesOutsideTheTableOpenByTheSmallestBoundAndNonlinearSearchesKeepNoBases) {
  b.nodeselrule = 9;
  b.is_nlp = 1;
  ASSERT_EQ(bnb_init_loop(&b, 0), 0);
  EXPECT_EQ(b.node_cmp, bnb_rule_comparator(3));
  EXPECT_EQ(b.bpool.bytes, nullptr);
  EXPECT_EQ(b.bpool.store, nullptr);
  EXPECT_EQ(b.open_nodes, 1);
  EXPECT_EQ(b.dive[0], b.root_node);
}

TEST_F(TreeOpening, PseudoCostsStartFromTheRootsEstimatesWhenItKeptThem) {
  const int n = b.lp.n;
  float down[4] = {-1.5f, 2, 3, 4}, up[4] = {0.5f, -6, 7, 8};
  ASSERT_GT(b.ip.nint, 0);
  b.tree.pc.up_hist[0] = b.tree.pc.up_hist[1] = 3;
  // A side observed before the reseeding stays marked; its count starts over.
  b.ip.iflags[0] |= IPF_PC_UP_SEEN;
  b.tree.pc.up_trials[0] = 5;
  b.have_root_data = 1;
  float *saved_down = b.root_down, *saved_up = b.root_up;
  b.root_down = down, b.root_up = up;
  bnb_init_Pseudo_cost(&b);
  for (int k = 0; k < b.ip.nint; ++k) {
    const int j = b.ip.intlist[k];
    ASSERT_LT(j, n);
    EXPECT_EQ(b.ip.pc_dn[k], std::fabs(down[j])) << k;
    EXPECT_EQ(b.ip.pc_up[k], std::fabs(up[j])) << k;
    EXPECT_EQ(b.tree.pc.up_trials[k], 0);
  }
  EXPECT_EQ(b.tree.pc.up_hist[0], -1.0f);
  EXPECT_EQ(b.tree.pc.up_hist[1], -1.0f);
  EXPECT_EQ(b.ip.iflags[0] & (IPF_PC_UP_SEEN | IPF_PC_DN_SEEN), IPF_PC_UP_SEEN);
  b.root_down = saved_down, b.root_up = saved_up;
}

}  // namespace
}  // namespace tarvo_test

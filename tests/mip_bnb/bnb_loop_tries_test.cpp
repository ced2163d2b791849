// The node loop's own tries and the whole family of tries against the
// shared oracle: the better-bound schedule (a table of search states, from a
// small fresh tree that never runs it to a large slow one that does), the
// worth test of the reduced-problem try at a node, and random binary,
// general-integer and GUB models solved with each try switched off and on,
// which must all keep the enumerated optimum; the tries called at an open
// node of a stopped search never give a point better than the optimum nor a
// bound above it.
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bnb_fixture.h"
#include "common/mixed_box_model.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_tries.h"

namespace tarvo_test {
namespace {

struct ScheduleCase {
  const char *what;
  std::function<void(bb_schedule_in &)> set;
  bool due;
};

TEST(BetterBoundSchedule, RunsOnlyForLargeOrSlowSearches) {
  // Base: a fresh loop, no incumbent, heuristic level 3, a node in hand.
  auto base = [] {
    bb_schedule_in in;
    in.heulevel = 3;
    in.current_node = true;
    return in;
  };
  const std::vector<ScheduleCase> cases = {
      {"small fresh tree", [](bb_schedule_in &) {}, false},
      {"busy tree after the first wait",
       [](bb_schedule_in &in) { in.o = 2000, in.T = 150; }, true},
      {"busy tree, heuristics at level 2",
       [](bb_schedule_in &in) { in.o = 2000, in.T = 150, in.heulevel = 2; }, false},
      {"quiet tree after the wait, many relaxations",
       [](bb_schedule_in &in) { in.o = 1000, in.T = 150, in.L = 5000; }, false},
      {"no node in hand, long wait",
       [](bb_schedule_in &in) { in.o = 1000, in.T = 700, in.current_node = false; }, true},
      {"no wall-clock waits, tree over 3000 without incumbent",
       [](bb_schedule_in &in) { in.o = 3500, in.T = 1e4, in.no_wait = true; }, true},
      {"rerun of a tree of the same size",
       [](bb_schedule_in &in) { in.r = 1, in.o = 9000, in.max_open = 8000, in.L = 1e5; }, false},
      {"rerun of a tree grown far beyond the last run",
       [](bb_schedule_in &in) { in.r = 1, in.o = 30000, in.max_open = 10000, in.L = 60000; },
       true},
      {"closed-in gap with an incumbent",
       [](bb_schedule_in &in) { in.incumbent = true, in.o = 2000, in.T = 150, in.g = 5e-5; },
       false},
      {"light nested search, first run",
       [](bb_schedule_in &in) { in.nested_light = true, in.o = 2000, in.T = 150, in.g = 1; },
       false},
      {"incumbent found a few relaxations ago, bound rising",
       [](bb_schedule_in &in) {
         in.incumbent = true, in.r = 1, in.o = 8000, in.g = 0.05, in.L = 100, in.L_inc = 50;
       },
       false},
      {"the same long after the incumbent",
       [](bb_schedule_in &in) {
         in.incumbent = true, in.r = 1, in.o = 8000, in.g = 0.05, in.L = 20000, in.L_rec = 19000,
         in.L_inc = 50;
       },
       true},
  };
  for (const ScheduleCase &c : cases) {
    bb_schedule_in in = base();
    c.set(in);
    EXPECT_EQ(bnb_better_bound_due(in), c.due) << c.what;
  }
}

// With time events off the schedule decides on counts alone: the seconds
// since the interval began and the longest relaxation time may be anything
// (a loaded machine, a fast one) and every state gets the same answer.
TEST(BetterBoundSchedule, WithoutTimeEventsTheClockDecidesNothing) {
  std::vector<bb_schedule_in> states;
  for (int r : {0, 1, 2})
    for (int o : {100, 2000, 3500, 6000, 12000, 30000})
      for (bool incumbent : {false, true})
        for (int L : {200, 5000, 60000}) {
          bb_schedule_in in;
          in.heulevel = 3, in.current_node = true, in.no_wait = true;
          in.r = r, in.o = o, in.incumbent = incumbent, in.L = L;
          in.max_open = r ? 5000 : 0, in.L_last = r ? L / 2 : 0, in.L_inc = L / 3;
          in.g = incumbent ? 0.02 : 1;
          states.push_back(in);
        }
  int due = 0;
  for (bb_schedule_in in : states) {
    in.T = 0, in.h = 0;
    const bool want = bnb_better_bound_due(in);
    due += want;
    for (double T : {50.0, 700.0, 1e5})
      for (double h : {10.0, 1e4, 1e7}) {
        in.T = T, in.h = h;
        EXPECT_EQ(bnb_better_bound_due(in), want)
            << "r=" << in.r << " o=" << in.o << " L=" << in.L << " T=" << T << " h=" << h;
      }
  }
  EXPECT_GT(due, 0);  // the table reaches both answers
  EXPECT_LT(due, static_cast<int>(states.size()));
}

TEST(NodeReducedTry, WorthOnlyForSmallRemainingProblems) {
  struct Case {
    node_reduced_in in;
    bool worth;
  };
  auto make = [](int K, int B, int ncont = 0, int depth = 0, bool near = false, bool gub = false) {
    node_reduced_in in;
    in.K = K, in.B = B, in.ncont = ncont, in.depth = depth, in.near_bound = near;
    in.gub_cover = gub;
    return in;
  };
  const std::vector<Case> cases = {
      {make(0, 8, 0, 0, false, true), false},  // nothing fixed at the node
      {make(1, 8, 0, 0, false, true), true},   // a GUB row covers the free columns
      {make(1, 8), false},                     // one fixed column
      {make(3, 6), false},                     // half the binaries reach the fixed count
      {make(3, 5), true},
      {make(5, 3), false},                     // too few free binaries
      {make(12, 30), true},
      {make(12, 30, 200, 12, true), false},    // large, deep, near the bound
      {make(12, 30, 200, 12, false), true},
      {make(12, 30, 200, 5, true), true},      // not deep
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(bnb_node_reduced_worth(cases[i].in), cases[i].worth) << "case " << i;
}

// The hand-over request after a better-bound run: only a first run that
// settled something, on a single tree of a top-level or objective-free
// solve with more than a quarter of the integer columns fixed, no
// short-column cut mode and at most one pooled solution, and a tree either
// very large or still young.
TEST(HandoverRequest, OnlyAFirstSettlingRunOnAFixedUpTree) {
  auto make = [](int open, int solves) {
    handover_in h;
    h.nfixed = 30, h.nint = 100, h.open = open, h.own_lp_solves = solves;
    h.first_run = true, h.settled = true, h.mode = 1;
    return h;
  };
  struct Case {
    handover_in in;
    bool wanted;
  };
  std::vector<Case> cases = {
      {make(100, 4000), true},      // young tree
      {make(100, 6000), false},     // small tree that has run long
      {make(12000, 90000), true},   // very large tree
      {make(5000, 90000), false},   // large, not very large
  };
  Case c = cases[0];
  c.in.nfixed = 25, c.wanted = false;  // a quarter exactly is not more than a quarter
  cases.push_back(c);
  c = cases[0], c.in.first_run = false, c.wanted = false;
  cases.push_back(c);
  c = cases[0], c.in.settled = false, c.wanted = false;
  cases.push_back(c);
  c = cases[0], c.in.mode = 0, c.wanted = false;
  cases.push_back(c);
  c = cases[0], c.in.ntrees = 2, c.wanted = false;
  cases.push_back(c);
  c = cases[0], c.in.cut_mode = 1, c.wanted = false;
  cases.push_back(c);
  c = cases[0], c.in.pool_solutions = 2, c.wanted = false;
  cases.push_back(c);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(bnb_handover_wanted(cases[i].in), cases[i].wanted) << "case " << i;
}

// Three families of small random models.
DenseMip binary_mip(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(12, 16), coef(3, 40), cost(5, 60);
  const int n = ncol(gen);
  std::vector<DenseRow> rows;
  for (int r = 0; r < 3; ++r) {
    DenseRow k;
    double sum = 0;
    for (int j = 0; j < n; ++j) k.coef.push_back(coef(gen)), sum += k.coef.back();
    k.sense = r == 2 ? 'G' : 'L';
    k.rhs = r == 2 ? std::floor(0.2 * sum) + 0.5 : std::floor(0.4 * sum) + 0.5;
    rows.push_back(k);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(-cost(gen));
  return make_dense_mip(n, 0, 1, rows, c, 1);
}

DenseMip general_mip(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(5, 7), coef(-4, 7), cost(-6, 6), ub(1, 3);
  const int n = ncol(gen);
  const std::vector<DenseRow> rows = three_random_rows(gen, n, coef);
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen));
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, gen() % 2 ? 1 : -1);
  for (int j = 0; j < n; ++j) d.ub[j] = ub(gen);
  return d;
}

DenseMip gub_family_mip(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(6, 9), coef(0, 6), cost(1, 12);
  const int n = ncol(gen);
  std::vector<DenseRow> rows;
  DenseRow g;
  for (int j = 0; j < n; ++j) g.coef.push_back(j < n - 2 || gen() % 2 ? 1 : 0);
  g.sense = gen() % 2 ? 'E' : 'L', g.rhs = 1;
  rows.push_back(g);
  for (int r = 0; r < 2; ++r) {
    DenseRow k;
    for (int j = 0; j < n; ++j) k.coef.push_back(coef(gen));
    k.sense = r ? 'G' : 'L';
    k.rhs = r ? 3 : 9;
    rows.push_back(k);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen) * (gen() % 2 ? 1 : -1));
  return make_dense_mip(n, 0, 1, rows, c, 1);
}

// Binaries with two continuous columns in every row: nodes whose remaining
// problem the enumerator does not take (the reduced-problem try's ground).
BoxModel mixed_mip(std::mt19937 &gen) {
  std::uniform_int_distribution<int> nbin(7, 9), coef(2, 30), cost(5, 60), ccoef(-6, 6);
  const int nb = nbin(gen), n = nb + 2;
  std::vector<DenseRow> rows;
  for (int r = 0; r < 3; ++r) {
    DenseRow k;
    double sum = 0;
    for (int j = 0; j < nb; ++j) k.coef.push_back(coef(gen)), sum += k.coef.back();
    for (int j = nb; j < n; ++j) k.coef.push_back(ccoef(gen));
    k.sense = r == 2 ? 'G' : 'L';
    k.rhs = r == 2 ? std::floor(0.2 * sum) + 0.5 : std::floor(0.45 * sum) + 0.5;
    rows.push_back(k);
  }
  std::vector<double> c;
  for (int j = 0; j < nb; ++j) c.push_back(-cost(gen));
  c.push_back(3), c.push_back(-2);
  BoxModel M{make_dense_mip(n, 0, 1, rows, c, 1), std::string(nb, 'B') + "CC"};
  M.d.ub[nb] = M.d.ub[nb + 1] = 5;
  return M;
}

struct Setting {
  const char *what;
  std::vector<std::pair<int, int>> params;
};

class TriesOracle : public BnbTest {
 protected:
  void fresh_with(const DenseMip &d, const Setting &s, const std::string &types = "") {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d, types.empty()), 0);
    if (!types.empty()) {
      ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
    }
    // Without root cuts, so that the tries meet a tree.
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    for (const auto &p : s.params) ZQsetModelIntParameter(model_, p.first, p.second);
  }
  // A search stopped after three branches, without heuristics or root cuts.
  void stopped_search(const DenseMip &d, bnbdata *b) {
    fresh_with(d, {"stopped", {{ZQ_IPARAM_MIP_SOLVERTYPE, 1},
                               {ZQ_IPARAM_MIP_ENUM_HEUMODE, 0},
                               {ZQ_IPARAM_MIP_HEULEVEL, 0},
                               {ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0},
                               {ZQ_IPARAM_MIP_BRANCH_LIMIT, 3}}});
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    bnb_solve(b, 1);
  }
  // Selects an open node of the stopped search and moves the working model
  // onto it; false when none is left.
  static bool at_open_node(bnbdata *b) {
    int want_basis = 0;
    if (b->open_nodes <= 0 || bnb_selectNode(b, 0, &want_basis) != 0 || b->cur_node < 0 ||
        node_constructLP(b->at_node, b->cur_node, b, nullptr, 0) != 0)
      return false;
    b->at_node = b->cur_node;
    return true;
  }
};

// Every try and heuristic of the driver and the loop switched off and on
// (heuristics with the structure heuristics and the better-bound try, root
// and tree cuts with the loop's re-optimisation, the enumerators before the
// tree and at the nodes with the reduced-problem try, the scan-back levels):
// the enumerated optimum every time.
TEST_F(TriesOracle, EachTryOnAndOffKeepsTheEnumeratedOptimum) {
  const std::vector<Setting> settings = {
      {"plain", {}},
      {"heuristics on", {{ZQ_IPARAM_MIP_HEULEVEL, 3}}},
      {"heuristics and root cuts on",
       {{ZQ_IPARAM_MIP_HEULEVEL, 3}, {ZQ_IPARAM_MIP_CUTLEVEL_TOP, 57342}}},
      {"tree cuts and the loop's re-optimisation off", {{ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0}}},
      {"node enumeration off", {{ZQ_IPARAM_MIP_ENUM_HEUMODE, 0}}},
      {"node enumeration mode 2", {{ZQ_IPARAM_MIP_ENUM_HEUMODE, 2}}},
      {"tree only", {{ZQ_IPARAM_MIP_SOLVERTYPE, 1}}},
      {"top and re-solve methods at their defaults",
       {{ZQ_IPARAM_MIP_TOPOPT, 0}, {ZQ_IPARAM_MIP_REOPT, 0}}},
      {"scan-back off", {{ZQ_IPARAM_MIP_TREEREORDERLEVEL, 0}}},
      {"scan-back level 1", {{ZQ_IPARAM_MIP_TREEREORDERLEVEL, 1}}},
      {"scan-back level 2", {{ZQ_IPARAM_MIP_TREEREORDERLEVEL, 2}}},
  };
  auto pure = [](DenseMip (*make)(std::mt19937 &)) {
    return std::function<BoxModel(std::mt19937 &)>(
        [make](std::mt19937 &g) { return BoxModel{make(g), ""}; });
  };
  const std::vector<std::pair<const char *, std::function<BoxModel(std::mt19937 &)>>> families =
      {{"binary", pure(binary_mip)},
       {"general integer", pure(general_mip)},
       {"GUB", pure(gub_family_mip)},
       {"mixed", mixed_mip}};
  std::mt19937 gen(8205);
  int searched = 0;  // runs that branched
  for (const auto &f : families) {
    for (int trial = 0; trial < 20; ++trial) {
      const BoxModel M = f.second(gen);
      const DenseMip &d = M.d;
      const auto opt = M.types.empty() ? oracle_optimum(d) : box_brute_force(env_, M);
      for (const Setting &s : settings) {
        fresh_with(d, s, M.types);
        const bnb_run r = run();
        ASSERT_EQ(r.rc, 0) << f.first << " " << trial << " " << s.what;
        searched += r.branches > 1;
        if (!opt) {
          EXPECT_EQ(r.mip_status, ZQ_STATUS_INFEASIBLE) << f.first << " " << trial << " " << s.what;
          continue;
        }
        EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL) << f.first << " " << trial << " " << s.what;
        EXPECT_NEAR(r.obj, *opt, 1e-6) << f.first << " " << trial << " " << s.what;
        if (M.types.empty()) {
          EXPECT_TRUE(oracle_feasible(d, r.x, 1e-6)) << f.first << " " << trial << " " << s.what;
        } else {
          EXPECT_EQ(box_point_breach(M, r.x), "") << f.first << " " << trial << " " << s.what;
        }
      }
    }
  }
  RecordProperty("searched", searched);
  EXPECT_GT(searched, 60) << "too few runs reached the tree";
}

// The tries forced at an open node of a stopped search: none installs a
// point better than the optimum or proves a bound above it, and a
// re-optimisation that closes the tree holds the optimum.
TEST_F(TriesOracle, TriesForcedAtAnOpenNodeNeverPassTheOptimum) {
  std::mt19937 gen(8206);
  int tried = 0;
  for (int trial = 0; trial < 24; ++trial) {
    const DenseMip d = trial % 2 ? binary_mip(gen) : general_mip(gen);
    const auto opt = oracle_optimum(d);
    if (!opt) continue;
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(stopped_search(d, &b));
    const double s = bnb_sense(&b), best = s * *opt;  // the optimum in minimisation sense
    if (at_open_node(&b)) {
      ++tried;
      b.heulevel = 3;
      auto check = [&](const char *what) {
        EXPECT_LE(b.best_bound, best + 1e-6 * (1 + std::fabs(best))) << what << " " << trial;
        if (b.bnb_status == BNB_INCUMBENT) {
          EXPECT_GE(s * b.best_obj, best - 1e-6) << what << " " << trial;
        }
      };
      int o = 0, o2 = 0, settled = 0;
      EXPECT_EQ(bnb_try_get_better_bound_ip_sol2(&b, &o, 1), 0);
      check("better bound");
      EXPECT_EQ(bnb_try_get_better_bound_ip_polish(&b, &o, &o2, 5), 0);
      check("polishing");
      EXPECT_EQ(bnb_try_get_better_bound_ip_sol(&b, &o, &settled), 0);
      check("reduced problem");
      EXPECT_EQ(bnb_do_reopt_top_tree(&b, &settled), 0);
      check("re-optimisation");
      if (settled) {
        ASSERT_EQ(b.bnb_status, BNB_INCUMBENT) << trial;
        EXPECT_NEAR(s * b.best_obj, best, 1e-6) << trial;
      }
    }
    bnb_unload(&b);
  }
  EXPECT_GT(tried, 5) << "too few searches were still open";
}

// The hand-over at an open node of a stopped search: the nested search of
// the root's problem either settles it at the enumerated optimum or leaves
// a bound no higher than the optimum, and the tree goes on from the root.
// A search whose last incumbent came between nodes stops at the branch
// limit with the nodes that incumbent cut off still open (no node outcome
// pruned them): it may be proved optimal already. The nested search spends
// the search's own branch limit, so the limit is lifted before the
// hand-over; one left in force stops it at once with the limit's code.
TEST_F(TriesOracle, HandOverAtAnOpenNodeSettlesAtTheOptimum) {
  std::mt19937 gen(8207);
  int tried = 0, settled_runs = 0;
  for (int trial = 0; trial < 16; ++trial) {
    const DenseMip d = trial % 2 ? binary_mip(gen) : general_mip(gen);
    const auto opt = oracle_optimum(d);
    if (!opt) continue;
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(stopped_search(d, &b));
    const double s = bnb_sense(&b), best = s * *opt;
    if (at_open_node(&b)) {
      ++tried;
      int done = 0;
      if (tried == 1) {
        EXPECT_EQ(bnb_hand_over(&b, &done), ZQERR_BRANCH_LIMIT) << trial;
        EXPECT_EQ(done, 0) << trial;
      }
      ZQsetModelIntParameter(b.model, ZQ_IPARAM_MIP_BRANCH_LIMIT, -1);
      EXPECT_EQ(bnb_hand_over(&b, &done), 0) << trial;
      EXPECT_EQ(b.cur_node, b.root_node) << trial;
      EXPECT_LE(b.best_bound, best + 1e-6 * (1 + std::fabs(best))) << trial;
      if (b.bnb_status == BNB_INCUMBENT) {
        EXPECT_GE(s * b.best_obj, best - 1e-6) << trial;
      }
      if (done) {
        ++settled_runs;
        ASSERT_TRUE(b.bnb_status == BNB_INCUMBENT || b.bnb_status == BNB_OPTIMAL) << trial;
        EXPECT_NEAR(s * b.best_obj, best, 1e-6) << trial;
      }
    }
    bnb_unload(&b);
  }
  EXPECT_GT(tried, 4) << "too few searches were still open";
  EXPECT_GT(settled_runs, 0) << "no hand-over settled its problem";
}

}  // namespace
}  // namespace tarvo_test

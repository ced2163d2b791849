// The driver's tries: the dive along a GUB row that holds every integer
// column (settles random GUB models at their enumerated optimum, rounds its
// fractional points with the heuristics off, leaves a
// model alone whose GUB row misses a column, stops at the branch limit), the
// binary-cover marks, the structure heuristics' refusal tests, the zero
// point, the quadratic-objective stand-in (true objective, no model left
// behind), and the top-of-tree tries (cur_node and the model's bounds kept,
// re-optimisation on a nonlinear model and on an infeasible top, polishing
// at a closed gap, the enumerator's time limit).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/tree.h"

namespace tarvo_test {
namespace {

class Tries : public BnbTest {
 protected:
  // Load, solve (unless solve is false) and unload, with inspect called on
  // the record before it is unloaded. The result of the solve.
  int solve_and(const std::function<void(bnbdata &)> &inspect, bool solve = true) {
    bnbdata b{};
    char msg[1024];
    lt_time now = lt_get_realtime();
    int rc = bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                      nullptr, msg);
    if (rc == 0 && solve) rc = bnb_solve(&b, 1);
    if (rc == 0 || solve) inspect(b);
    bnb_unload(&b);
    return rc;
  }

  // A fresh model holding d (all integer unless integer is false).
  void fresh(const DenseMip &d, bool integer = true) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    ASSERT_EQ(load_dense_mip(model_, d, integer), 0);
  }

  int env_models() {
    int count = 0;
    ZQgetEnvModelCount(env_, &count);
    return count;
  }
};

// Binaries with one equality GUB row over all of them (or over all but the
// last, miss_one) and one or two covering or packing rows.
DenseMip gub_mip(std::mt19937 &gen, bool miss_one, int extra_rows = 0) {
  std::uniform_int_distribution<int> ncol(5, 8), coef(0, 6), cost(1, 12);
  const int n = ncol(gen) + extra_rows;
  std::vector<DenseRow> rows;
  DenseRow g;
  for (int j = 0; j < n; ++j) g.coef.push_back(miss_one && j == n - 1 ? 0 : 1);
  g.sense = 'E', g.rhs = 1;
  rows.push_back(g);
  const int extra = 1 + static_cast<int>(gen() % 2) + extra_rows;
  for (int r = 0; r < extra; ++r) {
    DenseRow k;
    for (int j = 0; j < n; ++j) k.coef.push_back(coef(gen));
    k.sense = gen() % 2 ? 'G' : 'L';
    k.rhs = k.sense == 'G' ? 3 : 4;
    rows.push_back(k);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen) * (gen() % 2 ? 1 : -1));
  return make_dense_mip(n, 0, 1, rows, c, 1);
}

// gub_mip with a continuous column y in [0, 20] (the last column) and two
// rows over it: a x + y >= 3 and y - d x <= 1 (a, d in 0..2). A member j
// at 1 then needs a_j + d_j + 1 >= 3, which neither row shows alone, so the
// tightening before the root leaves such members to the relaxation. The
// rows have integral coefficients and y's range is integral, so y sits at
// an integer in some optimum: the oracle enumerates it as an integer.
DenseMip linked_gub_mip(std::mt19937 &gen) {
  const DenseMip g = gub_mip(gen, false);
  std::uniform_int_distribution<int> coef(0, 2);
  const int n = g.n;
  std::vector<DenseRow> rows;
  for (int i = 0; i < g.m; ++i) {
    DenseRow r{std::vector<double>(g.a.begin() + i * n, g.a.begin() + (i + 1) * n), g.sense[i],
               g.rhs[i]};
    r.coef.push_back(0);
    rows.push_back(r);
  }
  DenseRow cover{std::vector<double>(n + 1, 0.0), 'G', 3}, cap{std::vector<double>(n + 1, 0.0), 'L', 1};
  for (int j = 0; j < n; ++j) cover.coef[j] = coef(gen), cap.coef[j] = -coef(gen);
  cover.coef[n] = cap.coef[n] = 1;
  rows.push_back(cover);
  rows.push_back(cap);
  std::vector<double> c = g.cost;
  c.push_back(0);
  DenseMip d = make_dense_mip(n + 1, 0, 1, rows, c, 1);
  d.ub[n] = 20;
  return d;
}

TEST_F(Tries, GubDiveSettlesRandomGubModelsAtTheirOptimum) {
  std::mt19937 gen(8201);
  int dived = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const DenseMip d = linked_gub_mip(gen);
    const auto opt = oracle_optimum(d);
    fresh(d);
    const int y = d.n - 1;
    ASSERT_EQ(ZQmodifyVariableType(model_, 1, &y, "C"), 0);
    plain();
    bool tree_opened = true;
    int branches = 0;
    const int rc = solve_and([&](bnbdata &b) {
      tree_opened = b.root_node >= 0;
      branches = b.branches;
    });
    ASSERT_EQ(rc, 0) << "trial " << trial;
    if (!tree_opened && branches > 0) ++dived;
    ZQmipsol *s = model_->mipsol;
    if (!opt) {
      EXPECT_EQ(s->MIPstatus, ZQ_STATUS_INFEASIBLE) << "trial " << trial;
      continue;
    }
    ASSERT_EQ(s->MIPstatus, ZQ_STATUS_OPTIMAL) << "trial " << trial;
    EXPECT_NEAR(s->mip_obj, *opt, 1e-6) << "trial " << trial;
    EXPECT_EQ(model_->lb[0], 0.0);
    EXPECT_EQ(model_->ub[0], 1.0);
  }
  EXPECT_GT(dived, 5) << "the dive settled too few of the sample";
}

// One site of n to open (binaries y, one equality GUB row over them) and
// continuous supplies x <= u y from it that cover a demand, at a fixed and
// a unit cost per site: the relaxation spreads the demand over fractional
// sites. *opt: the cheapest site that covers the demand alone (infinite
// when none does).
DenseMip one_site(std::mt19937 &gen, double *opt) {
  std::uniform_int_distribution<int> ncol(5, 9), fixed(5, 40), unit(1, 9), cap(4, 12);
  const int n = ncol(gen), N = 2 * n;
  std::vector<DenseRow> rows;
  DenseRow g{std::vector<double>(N, 0.0), 'E', 1};
  DenseRow dem{std::vector<double>(N, 0.0), 'G', 6};
  *opt = HUGE_VAL;
  for (int j = 0; j < n; ++j) g.coef[j] = 1, dem.coef[n + j] = 1;
  rows.push_back(g);
  rows.push_back(dem);
  std::vector<double> c(N);
  for (int j = 0; j < n; ++j) {
    DenseRow link{std::vector<double>(N, 0.0), 'L', 0};
    link.coef[n + j] = 1, link.coef[j] = -cap(gen);
    rows.push_back(link);
    c[j] = fixed(gen), c[n + j] = unit(gen);
    if (-link.coef[j] >= dem.rhs) *opt = std::fmin(*opt, c[j] + dem.rhs * c[n + j]);
  }
  DenseMip d = make_dense_mip(N, 0, 1, rows, c, 1);
  for (int j = n; j < N; ++j) d.ub[j] = 20;
  return d;
}

// The dive rounds its fractional points at every heuristic level: with the
// heuristics off and plain branch and bound (nothing else rounds), some
// one-site models settled by the dive end with the incumbent the rounding
// found (source 4), at the enumerated optimum.
TEST_F(Tries, GubDiveRoundsItsPointsWithTheHeuristicsOff) {
  constexpr int kSourceRounding = 4;
  std::mt19937 gen(8203);
  int rounded = 0;
  for (int trial = 0; trial < 60; ++trial) {
    double opt = 0;
    const DenseMip d = one_site(gen, &opt);
    const int n = d.n / 2;
    if (!std::isfinite(opt)) continue;
    fresh(d, false);
    for (int j = 0; j < n; ++j) ZQmodifyVariableType(model_, 1, &j, "B");
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    bool dived = false;
    ASSERT_EQ(solve_and([&](bnbdata &b) { dived = b.root_node < 0 && b.branches > 0; }), 0)
        << "trial " << trial;
    ZQmipsol *s = model_->mipsol;
    ASSERT_EQ(s->MIPstatus, ZQ_STATUS_OPTIMAL) << "trial " << trial;
    EXPECT_NEAR(s->mip_obj, opt, 1e-6) << "trial " << trial;
    rounded += dived && s->ltype == kSourceRounding;
  }
  EXPECT_GT(rounded, 0) << "no dive point was rounded";
}

TEST_F(Tries, ModelWhoseGubRowMissesAColumnIsNotDived) {
  std::mt19937 gen(8202);
  for (int trial = 0; trial < 20; ++trial) {
    const DenseMip d = gub_mip(gen, true);
    const auto opt = oracle_optimum(d);
    fresh(d);
    plain();
    solve_and([&](bnbdata &b) {
      EXPECT_EQ(bnb_find_gub_row_all_ints(&b), -1) << "trial " << trial;
      const int before = b.branches;
      int solved = 0;
      EXPECT_EQ(bnb_solve_use_gub_row(&b, 0, &solved), 0);
      EXPECT_EQ(solved, 0);
      EXPECT_EQ(b.branches, before);
    });
    if (opt) {
      EXPECT_NEAR(model_->mipsol->mip_obj, *opt, 1e-6) << "trial " << trial;
    }
  }
}

// A GUB model whose dive needs a second pass: the cheap columns 0 and 3
// cannot carry the covering row alone, so the relaxation mixes column 0 (the
// first trial, infeasible at 1) with the dear column 1, and after column 0
// is fixed at 0 column 3 with column 1. The cover needs a continuous y
// (column 4) that a second row caps by the members: x0 + 9 x1 + 3 x2 + x3
// + y >= 3 and y <= 1 + 8 x1 + 2 x2. Neither row alone shows columns 0 and
// 3 infeasible at 1, so the tightening before the root leaves them open.
DenseMip two_pass_gub() {
  std::vector<DenseRow> rows{{{1, 1, 1, 1, 0}, 'E', 1},
                             {{1, 9, 3, 1, 1}, 'G', 3},
                             {{0, -8, -2, 0, 1}, 'L', 1}};
  DenseMip d = make_dense_mip(5, 0, 1, rows, {1, 4, 3.2, 1.1, 0}, 1);
  d.ub[4] = 20;
  return d;
}

void continuous_y(ZQmodel *m) {
  const int y = 4;
  ASSERT_EQ(ZQmodifyVariableType(m, 1, &y, "C"), 0);
}

// The root counts as the first branch: with the branch limit 0 the dive
// stops at its first pass (its branch counted), before any trial.
TEST_F(Tries, GubDiveStopsAtTheBranchLimit) {
  load(two_pass_gub());
  continuous_y(model_);
  plain();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  int branches = -1, lower0 = -1;
  const int rc = solve_and([&](bnbdata &b) {
    branches = b.branches;
    lower0 = b.ip.iub[b.ip.intmap[0]];
  });
  EXPECT_EQ(rc, ZQERR_BRANCH_LIMIT);
  EXPECT_EQ(branches, 1);
  EXPECT_EQ(lower0, 1) << "no member was fixed";
}

TEST_F(Tries, GubDiveFixesATriedMemberForGood) {
  load(two_pass_gub());
  continuous_y(model_);
  plain();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
  solve_and([&](bnbdata &b) {
    // The first trial raised column 0 (infeasible at 1): it stays at 0.
    const int k = b.ip.intmap[0];
    EXPECT_EQ(b.ip.iub[k], 0);
    EXPECT_EQ(b.ub[0], 0.0);
  });
  EXPECT_EQ(model_->mipsol->MIPstatus, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(model_->mipsol->mip_obj, 3.2, 1e-9);
}

// x0 + x1 >= 1 over two continuous columns linked to binaries y2, y3
// (x <= 10 y); the cases change one member of the row.
struct CoverCase {
  const char *name;
  double a1;     // coefficient of x1 in the row
  bool link_x1;  // x1 linked to its binary
  char sense;    // the row's sense
  bool flagged;  // the row gets the binary-cover flag
};

TEST_F(Tries, BinaryCoverFlagsOnlyRowsOfPositiveLinkedMembers) {
  const CoverCase cases[] = {
      {"linked positive members of a >= row", 1, true, 'G', true},
      {"one member without a link", 1, false, 'G', false},
      {"a negative member", -1, true, 'G', false},
      {"a <= row", 1, true, 'L', false},
  };
  for (const CoverCase &c : cases) {
    std::vector<DenseRow> rows{
        {{1, c.a1, 0, 0}, c.sense, 1}, {{1, 0, -10, 0}, 'L', 0}, {{0, 1, 0, -10}, 'L', 0}};
    DenseMip d = make_dense_mip(4, 0, 1, rows, {1, 1, 1, 1}, 1);
    d.ub[0] = d.ub[1] = 10;
    fresh(d, false);
    ASSERT_EQ(ZQloadVarType(model_, "CCBB"), 0);
    solve_and(
        [&](bnbdata &b) {
          ASSERT_TRUE(b.lp.arow && b.lp.acol) << c.name;
          b.lp.rowclass[0] = RCLS_MIXED;
          b.lp.rowflags[0] &= ~ROWF_BINCOVER;
          b.lp.rowclass[1] = b.lp.rowclass[2] = RCLS_VUB;
          b.ivb_col = static_cast<int *>(std::calloc(4, sizeof(int)));
          b.ivb_col[0] = 2 + 1;
          if (c.link_x1) b.ivb_col[1] = 3 + 1;
          EXPECT_GE(find_BCOVERS(&b), 1) << c.name;
          EXPECT_EQ((b.lp.rowflags[0] & ROWF_BINCOVER) != 0, c.flagged) << c.name;
        },
        false);
  }
}

TEST_F(Tries, ZeroPointOnlyWhenEveryRowAndBoundHoldsAtZero) {
  struct ZeroCase {
    const char *name;
    char sense;
    double rhs;
    double lb0;
    bool nonlinear_row;
    int installed;
  };
  const ZeroCase cases[] = {
      {"<= row with rhs 2", 'L', 2, 0, false, 1}, {">= row with rhs -1", 'G', -1, 0, false, 1},
      {"= row with rhs 0", 'E', 0, 0, false, 1},  {"= row with rhs 1", 'E', 1, 0, false, 0},
      {">= row with rhs 1", 'G', 1, 0, false, 0}, {"lower bound 1", 'L', 2, 1, false, 0},
      {"a nonlinear row", 'L', 2, 0, true, 0},
  };
  for (const ZeroCase &c : cases) {
    DenseMip d = make_dense_mip(3, 0, 3, {{{1, 2, -1}, c.sense, c.rhs}}, {1, -1, 2}, 1);
    d.lb[0] = c.lb0;
    fresh(d);
    solve_and(
        [&](bnbdata &b) {
          if (c.nonlinear_row) b.lp.rowflags[0] |= ROWF_NONLINEAR;
          if (model_->mipsol) model_->mipsol->MIPstatus = ZQ_STATUS_UNKNOWN;
          EXPECT_EQ(bnb_all_zero_heu(&b, 0), c.installed) << c.name;
          EXPECT_EQ(b.bnb_status == BNB_INCUMBENT, c.installed == 1) << c.name;
        },
        false);
  }
}

TEST_F(Tries, RelaxAndFixRefusesFractionalPointsAndUnsuitedBlocks) {
  load(make_dense_mip(8, 0, 1, {{{1, 1, 1, 1, 1, 1, 1, 1}, 'L', 4}}, {1, 1, 1, 1, 1, 1, 1, 1}, 1));
  solve_and(
      [&](bnbdata &b) {
        std::vector<double> x(8, 1.0);
        double *own = b.relax.x;
        b.relax.x = x.data();
        EXPECT_EQ(bnb_relax_fix_nearly_integral(&b), 1);
        x[3] = 0.5;
        EXPECT_EQ(bnb_relax_fix_nearly_integral(&b), 0) << "clearly fractional";
        b.relax.x = own;
        struct BlockCase {
          const char *name;
          int B;
          std::vector<int> colb;
          int ok;
        };
        const BlockCase cases[] = {
            {"three parts", 4, {1, 1, 2, 2, 3, 3, 3, 3}, 1},
            {"two parts", 3, {1, 1, 1, 1, 2, 2, 2, 2}, 1},
            {"two blocks (one part)", 2, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
            {"an integer column links the parts", 4, {0, 1, 2, 2, 3, 3, 3, 3}, 0},
            {"eleven blocks", 11, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
        };
        for (const BlockCase &c : cases)
          EXPECT_EQ(bnb_relax_fix_blocks_ok(&b, c.B, c.colb), c.ok) << c.name;
      },
      false);
}

TEST_F(Tries, BranchAndPriceGivesUpOnManyLinkingRows) {
  struct LinkCase {
    int L, m;
    bool gives_up;
  };
  const LinkCase cases[] = {{11, 1000, true}, {10, 1000, false}, {5, 100, true}, {4, 100, false}};
  for (const LinkCase &c : cases)
    EXPECT_EQ(bnb_bnp_too_many_links(c.L, c.m), c.gives_up) << c.L << " of " << c.m;
  // Rows with all but one coefficient +-1 and more than two entries link,
  // and rows over more than a quarter of the columns.
  std::vector<double> a0(20, 0), a1(20, 0), a2(20, 0), cost(20, 1);
  a0[0] = a0[1] = 1, a0[2] = -1, a0[3] = 3;
  a1[0] = 1, a1[1] = 2, a1[3] = 3;
  for (int j = 4; j < 10; ++j) a2[j] = 2;
  fresh(make_dense_mip(20, 0, 1, {{a0, 'L', 2}, {a1, 'L', 2}, {a2, 'L', 5}}, cost, 1));
  solve_and(
      [&](bnbdata &b) {
        std::vector<char> link;
        EXPECT_EQ(bnb_count_linking_rows(&b, &link), 2);
        EXPECT_EQ(link[0], 1);
        EXPECT_EQ(link[1], 0);
        EXPECT_EQ(link[2], 1);
      },
      false);
}

// A bound from the branch-and-price solver: above the search's bound it
// becomes the bound and a row that lifts the relaxation to it, in either
// objective sense; a bound that is no better changes nothing.
TEST_F(Tries, BranchAndPriceBoundBecomesTheBoundAndARowOfTheRelaxation) {
  for (int sense : {1, -1}) {
    // min x0 + 2 x1 + 3 x2 over x0 + x1 + x2 >= 1.5: relaxation 2, optimum 3;
    // the maximisation form negates the costs (relaxation -2, optimum -3).
    fresh(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'G', 1.5}},
                         {1.0 * sense, 2.0 * sense, 3.0 * sense}, sense));
    solve_and(
        [&](bnbdata &b) {
          const double s = bnb_sense(&b);
          b.best_bound = -1e30;
          const int cuts = cp_num_cuts(model_);
          EXPECT_EQ(bnb_bnp_bound_step(&b, -1e31), 0);  // no finite bound: nothing
          EXPECT_EQ(cp_num_cuts(model_), cuts);
          EXPECT_EQ(bnb_bnp_bound_step(&b, 3.0 * sense), 0);
          EXPECT_DOUBLE_EQ(b.best_bound, 3.0) << "sense " << sense;
          ASSERT_EQ(cp_num_cuts(model_), cuts + 1) << "sense " << sense;
          EXPECT_NEAR(s * b.model->sol->pobj, 3.0, 1e-6) << "the relaxation reaches the bound";
          EXPECT_EQ(bnb_bnp_bound_step(&b, 2.5 * sense), 0);  // below the bound now
          EXPECT_DOUBLE_EQ(b.best_bound, 3.0);
          EXPECT_EQ(cp_num_cuts(model_), cuts + 1);
        },
        false);
  }
}

TEST_F(Tries, QuadraticObjectiveGetsAnIncumbentWithItsTrueObjective) {
  // min (x0 - x1)^2 + x0 + 2 x1 over integers in [0, 3] with x0 + x1 >= 3.
  load(make_dense_mip(2, 0, 3, {{{1, 1}, 'G', 3}}, {1, 2}, 1));
  const int rows[] = {-1, -1, -1}, c1[] = {0, 0, 1}, c2[] = {0, 1, 1};
  const double q[] = {2, -2, 2};  // 1/2 x'Qx with Q = [[2, -2], [-2, 2]]
  ASSERT_EQ(ZQloadQCData(model_, 3, rows, c1, c2, q), 0);
  const int before = env_models();
  solve_and(
      [&](bnbdata &b) {
        ASSERT_EQ(nonlinear_obj_linear_constraint_heu(&b), 0);
        ASSERT_EQ(b.bnb_status, BNB_INCUMBENT);
        const double *x = model_->mipsol->mip_x;
        const double d = x[0] - x[1];
        EXPECT_NEAR(b.best_obj, d * d + x[0] + 2 * x[1], 1e-7);
        EXPECT_GE(x[0] + x[1], 3 - 1e-9);
      },
      false);
  EXPECT_EQ(env_models(), before) << "a derived model was left behind";
}

TEST_F(Tries, NonlinearRowsDroppedThenTheIntegersFixedGiveAnIncumbent) {
  // min x0 + 2 x1 over integers in [0, 3] with x0 + x1 >= 2 and the
  // quadratic row x0^2 + x1^2 <= 5: the linear stage picks (2, 0), which
  // the quadratic row keeps.
  load(make_dense_mip(2, 0, 3, {{{1, 1}, 'G', 2}, {{0, 0}, 'L', 5}}, {1, 2}, 1));
  const int rows[] = {1, 1}, c1[] = {0, 1}, c2[] = {0, 1};
  const double q[] = {2, 2};  // 1/2 x'Qx with Q = 2 I
  ASSERT_EQ(ZQloadQCData(model_, 2, rows, c1, c2, q), 0);
  // The second stage is a quadratic model: the default solvers, not the
  // dual simplex the fixture asks for.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 0);
  const int before = env_models();
  solve_and(
      [&](bnbdata &b) {
        ASSERT_GT(b.lp.nnlrow, 0);
        b.lp.rowclass[1] = RCLS_NONLINEAR;
        ASSERT_EQ(remove_nonlinear_constraint_heu(&b), 0);
        ASSERT_EQ(b.bnb_status, BNB_INCUMBENT);
        const double *x = model_->mipsol->mip_x;
        EXPECT_NEAR(x[0], 2, 1e-6);
        EXPECT_NEAR(x[1], 0, 1e-6);
        EXPECT_NEAR(b.best_obj, 2, 1e-6);
      },
      false);
  EXPECT_EQ(env_models(), before) << "a derived model was left behind";
}

// A random binary model solved with a tree: the tries called at the next
// open node give back cur_node and the node's box (tightened at most by
// tree-wide fixings).
// Binaries under three packing rows: a tree of some size.
DenseMip packing_mip(std::mt19937 &gen, int n) {
  std::uniform_int_distribution<int> coef(3, 40), cost(5, 60);
  std::vector<DenseRow> rows;
  for (int r = 0; r < 3; ++r) {
    DenseRow k;
    double sum = 0;
    for (int j = 0; j < n; ++j) k.coef.push_back(coef(gen)), sum += k.coef.back();
    k.sense = 'L', k.rhs = std::floor(0.4 * sum) + 0.5;
    rows.push_back(k);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(-cost(gen));
  return make_dense_mip(n, 0, 1, rows, c, 1);
}

TEST_F(Tries, TopTriesGiveBackTheNodeAndTheBounds) {
  std::mt19937 gen(8203);
  const int n = 18;
  load(packing_mip(gen, n));
  plain();
  // Neither enumeration (before the tree, at the nodes) settles it first.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 6);
  const int before_models = env_models();
  solve_and([&](bnbdata &b) {
    // The next node is taken as the loop takes it, and the model moved there.
    int want_basis = 0;
    ASSERT_GT(b.open_nodes, 0) << "the search ended before the branch limit";
    ASSERT_EQ(bnb_selectNode(&b, 0, &want_basis), 0);
    const int node = b.cur_node;
    ASSERT_GE(node, 0) << "no open node left";
    ASSERT_EQ(node_constructLP(b.at_node, node, &b, nullptr, 0), 0);
    b.at_node = node;
    auto bounds = [&] {
      std::vector<double> v(model_->lb, model_->lb + n);
      v.insert(v.end(), model_->ub, model_->ub + n);
      return v;
    };
    const std::vector<double> at_entry = bounds();
    const std::vector<std::pair<const char *, std::function<int()>>> tries = {
        {"better bound",
         [&] {
           int o = 0;
           return bnb_try_get_better_bound_ip_sol2(&b, &o, 1);
         }},
        {"polish",
         [&] {
           int o = 0, o2 = 0;
           return bnb_try_get_better_bound_ip_polish(&b, &o, &o2, 5);
         }},
        {"lift cut",
         [&] {
           int o = 0;
           return bnb_try_lift_cut(&b, &o, -1, -1.0);
         }},
        {"enumeration",
         [&] {
           int o = 0;
           return bnb_try_simple_enum(&b, &o);
         }},
        {"enum heuristic",
         [&] {
           int e = 0, v = 0, filed = 0;
           bnb_try_simple_enum_heu(&b, &e, &v, 1, &filed);
           return e;
         }},
        // Last: its fixings at the top may leave the node dead, which it then fathoms.
        {"reopt",
         [&] {
           int s = 0;
           return bnb_do_reopt_top_tree(&b, &s);
         }},
    };
    for (const auto &t : tries) {
      EXPECT_EQ(t.second(), 0) << t.first;
      EXPECT_EQ(b.cur_node, node) << t.first;
      EXPECT_EQ(b.at_node, node) << t.first;
      // Fixings the tries prove for the whole tree may tighten the box;
      // nothing is loosened and the node's own changes stay.
      if (std::string(t.first) == "reopt") continue;
      const std::vector<double> now = bounds();
      for (int j = 0; j < n; ++j) {
        EXPECT_GE(now[j], at_entry[j]) << t.first << " column " << j;
        EXPECT_LE(now[n + j], at_entry[n + j]) << t.first << " column " << j;
      }
    }
  });
  EXPECT_EQ(env_models(), before_models);
}

// The better-bound try between nodes runs the root's heuristics again at a
// raised level, not its cut rounds: the pool gains no cut, no cut round is
// counted, and the model's heuristic level is back afterwards (the try
// once ran the whole root cut phase, rounds and families, at every call).
TEST_F(Tries, BetterBoundTryRunsTheHeuristicsWithoutCutRounds) {
  std::mt19937 gen(8209);
  const int n = 40;
  load(packing_mip(gen, n));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 6);
  int h = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &h);
  solve_and([&](bnbdata &b) {
    ASSERT_GT(b.open_nodes, 0) << "the search ended before the branch limit";
    ASSERT_GT(b.cutlevel_top, 0);
    int pooled = 0;
    ZQgetCutsInfo(model_, &pooled, nullptr);
    const int rounds = b.cut_round_count;
    const int node = b.cur_node;
    ASSERT_GE(node, 0);
    const bool branched = b.pool.nodes[node].flags & (NODE_CHILD1 | NODE_CHILD2);
    int o = 0;
    EXPECT_EQ(bnb_try_get_better_bound_ip_sol2(&b, &o, 1), 0);
    int after = 0;
    ZQgetCutsInfo(model_, &after, nullptr);
    EXPECT_EQ(after, pooled) << "the try filed cuts";
    EXPECT_EQ(b.cut_round_count, rounds) << "the try ran cut rounds";
    // Back on the node; only a branched node may have handed the model to
    // the root through the compression of the closing fixing.
    if (b.cur_node != node) {
      EXPECT_TRUE(branched) << "an unbranched node was left";
      EXPECT_EQ(b.cur_node, b.root_node);
    }
    EXPECT_EQ(b.at_node, b.cur_node);
    int level = -1;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &level);
    EXPECT_EQ(level, h);
  });
}

// Whether node k hangs in b's tree: every link up to the root is a live
// child link.
bool hangs_in_tree(const bnbdata &b, int k) {
  for (int steps = 0; k >= 0 && steps <= b.pool.used; ++steps) {
    if (k == b.root_node) return true;
    const int P = b.pool.nodes[k].parent;
    if (P < 0) return false;
    const Node &q = b.pool.nodes[P];
    if (!(((q.flags & NODE_CHILD1) && q.child1 == k) || ((q.flags & NODE_CHILD2) && q.child2 == k)))
      return false;
    k = P;
  }
  return false;
}

// Between nodes the model stands where the last node left it: a node
// fathomed with the model on it moved the model, cur_node and at_node up
// to its surviving ancestor. The tries start from there and give it back
// (the loop once ended with an internal error when the better-bound try
// moved from the freed node); the better-bound try's closing fixing may
// then take it on to the root, the ancestor being branched. Incumbents
// found away from a node are pruned from the tree when a try is over, with
// the model back where the try found it: a node that pruning takes moves
// the model and both marks up to its surviving ancestor alike, so that
// moving the model from at_node to the root and back to cur_node changes
// no bound. Polishing, which has no closing fixing, prunes with the model
// still on the node.
TEST_F(Tries, TopTriesAfterTheNodeWasFathomedStartWhereTheModelStands) {
  const int n = 24;
  struct Case {
    const char *what;
    bool pending, polish_first;
  };
  for (const Case &c : {Case{"nothing pending", false, false},
                        Case{"a prune after the better-bound try takes the node", true, false},
                        Case{"a prune after polishing takes the node", true, true}}) {
    SCOPED_TRACE(c.what);
    std::mt19937 gen(8207);
    fresh(packing_mip(gen, n));
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 12);
    solve_and([&](bnbdata &b) {
      // What the outcome of a next node would prune.
      ASSERT_EQ(bnb_prune_treebds(&b), 0);
      b.root_incumbents = 0;
      int want_basis = 0;
      ASSERT_GT(b.open_nodes, 1) << "the search ended before the branch limit";
      ASSERT_EQ(bnb_selectNode(&b, 0, &want_basis), 0);
      const int node = b.cur_node;
      ASSERT_GE(node, 0);
      ASSERT_EQ(node_constructLP(b.at_node, node, &b, nullptr, 0), 0);
      b.at_node = node;
      // Fathomed as the loop fathoms a dead node.
      if (b.open_nodes > 0) --b.open_nodes;
      ASSERT_EQ(node_fathom_dead(node, &b), 0);
      const int up = b.cur_node;
      ASSERT_NE(up, node) << "the fathoming moves the model up";
      ASSERT_NE(up, b.root_node);
      ASSERT_EQ(b.at_node, up);
      ASSERT_EQ(bnb_update_bounds_stack(&b, b.dwork), 0);  // the box of `up` in the model
      if (c.pending) {
        // An incumbent found away from a node whose cutoff closes up's subtree.
        b.cutoff = b.pool.nodes[up].bound;
        b.root_incumbents = 1;
      }
      auto box = [&] {
        std::vector<double> v(model_->lb, model_->lb + n);
        v.insert(v.end(), model_->ub, model_->ub + n);
        return v;
      };
      // The root's box (through the root and back to up), and the global
      // bounds that the try may tighten for good.
      ASSERT_EQ(node_constructLP(up, b.root_node, &b, nullptr, 0), 0);
      ASSERT_EQ(bnb_update_bounds_stack(&b, b.dwork), 0);
      const std::vector<double> at_root = box();
      ASSERT_EQ(node_constructLP(b.root_node, up, &b, nullptr, 0), 0);
      ASSERT_EQ(bnb_update_bounds_stack(&b, b.dwork), 0);
      const std::vector<double> at_up = box();
      const std::vector<double> lb0(b.lb, b.lb + n), ub0(b.ub, b.ub + n);
      auto model_where_marked = [&](const char *what) {
        EXPECT_EQ(b.at_node, b.cur_node) << what;
        ASSERT_TRUE(hangs_in_tree(b, b.cur_node)) << what;
        ASSERT_EQ(bnb_update_bounds_stack(&b, b.dwork), 0);  // what the undoing queued
        const std::vector<double> before = box();
        ASSERT_EQ(node_constructLP(b.at_node, b.root_node, &b, nullptr, 0), 0);
        ASSERT_EQ(node_constructLP(b.root_node, b.cur_node, &b, nullptr, 0), 0);
        b.at_node = b.cur_node;
        EXPECT_EQ(box(), before) << what;
      };
      int o = 0, o2 = 0;
      auto pruned = [&] {
        EXPECT_FALSE(hangs_in_tree(b, up)) << "the pruning kept the closed subtree";
        EXPECT_EQ(b.root_incumbents, 0);
      };
      auto better_bound = [&] {
        EXPECT_EQ(bnb_try_get_better_bound_ip_sol2(&b, &o, 1), 0);
        model_where_marked("better bound");
        if (c.pending) {
          if (!c.polish_first) pruned();
        } else if (b.cur_node == up) {
          for (int j = 0; j < n; ++j) {
            EXPECT_GE(model_->lb[j], at_up[j]) << "column " << j;
            EXPECT_LE(model_->ub[j], at_up[n + j]) << "column " << j;
          }
        } else {
          // The compression of the closing fixing took the model from the
          // branched node to the root: it holds the root's box, with what
          // the closing fixing fixed for good. Some of up's own bounds are
          // not fixed so; a fixing taken at the root while the model still
          // held up's box would make them all global.
          EXPECT_EQ(b.cur_node, b.root_node);
          EXPECT_TRUE(b.pool.nodes[up].flags & (NODE_CHILD1 | NODE_CHILD2));
          int path_left = 0;
          for (int j = 0; j < n; ++j) {
            const bool lo_fixed = b.lb[j] != lb0[j], up_fixed = b.ub[j] != ub0[j];
            EXPECT_EQ(model_->lb[j], lo_fixed ? b.lb[j] : at_root[j]) << "column " << j;
            EXPECT_EQ(model_->ub[j], up_fixed ? b.ub[j] : at_root[n + j]) << "column " << j;
            path_left += (!lo_fixed && at_up[j] != at_root[j]) +
                         (!up_fixed && at_up[n + j] != at_root[n + j]);
          }
          EXPECT_GT(path_left, 0) << "every bound of up's path was made global";
        }
      };
      auto polish = [&] {
        const int from = b.cur_node;
        EXPECT_EQ(bnb_try_get_better_bound_ip_polish(&b, &o, &o2, 5), 0);
        model_where_marked("polishing");
        if (c.polish_first) {
          pruned();
          EXPECT_NE(b.cur_node, from) << "the pruning left cur_node on the freed node";
        } else {
          EXPECT_EQ(b.cur_node, from);
        }
      };
      if (c.polish_first) {
        polish();
        better_bound();
      } else {
        better_bound();
        polish();
      }
    });
  }
}

TEST_F(Tries, ReoptimisationSkipsNonlinearModelsAndClosesAnInfeasibleTop) {
  load(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'G', 2}}, {1, 2, 3}, 1));
  plain();
  solve_and([&](bnbdata &b) {
    int solved = 0;
    b.lp.is_nonlinear = 1;
    EXPECT_EQ(bnb_do_reopt_top_tree(&b, &solved), 0);
    EXPECT_EQ(solved, 0);
    b.lp.is_nonlinear = 0;
    if (b.root_node < 0) return;  // the root settled it: no tree to close
    const double zero = 0;
    for (int j = 0; j < 3; ++j) ZQmodifyUpperBounds(model_, 1, &j, &zero);
    EXPECT_EQ(bnb_do_reopt_top_tree(&b, &solved), 0);
    EXPECT_EQ(solved, 1);
  });
}

// Without top cut rounds the re-optimisation still brings back the pooled
// cuts that the relaxation point violates, and solves again with them.
TEST_F(Tries, ReoptimisationWithoutTopCutRoundsReactivatesViolatedPooledCuts) {
  // min -3x0 - 2x1 - x2 with 2x0 + 2x1 + 2x2 <= 3: the root point (1, 0.5, 0)
  // breaks the pooled cut x0 + x1 <= 1.
  for (const bool violated : {true, false}) {
    SCOPED_TRACE(violated ? "violated cut" : "cut the point keeps");
    fresh(make_dense_mip(3, 0, 1, {{{2, 2, 2}, 'L', 3}}, {-3, -2, -1}, 1));
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    // One branch opens the tree and leaves it there.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 1);
    plain();
    bnbdata b{};
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    const int rc = bnb_solve(&b, 1);
    if (rc != ZQERR_BRANCH_LIMIT || b.root_node < 0) bnb_unload(&b);
    ASSERT_EQ(rc, ZQERR_BRANCH_LIMIT);
    ASSERT_GE(b.root_node, 0);
    ASSERT_EQ(b.cutlevel_top, 0);
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b, 0);
    const int ind[] = {0, 1};
    const double val[] = {1, 1};
    int filed = 0;
    ASSERT_EQ(bnb_add_cut(&ctx, 10, 1, 2, ind, val, 1e-10, violated ? 1 : 2, &filed, 0, nullptr, 0,
                          "COV"),
              CUT_FILED);
    const int k = cp_num_cuts(model_) - 1;
    ASSERT_EQ(ZQunsetCutsActive(model_, 1, &k), 0);
    int solved = 0;
    EXPECT_EQ(bnb_do_reopt_top_tree(&b, &solved), 0);
    char st = -1, flags = 0, cls = 0, sense = 0;
    int nnz = 0, cols[3];
    double vals[3], rhs = 0;
    ZQgetCut(model_, k, &st, &flags, &cls, &sense, &nnz, cols, vals, &rhs);
    EXPECT_EQ(st != 0, violated);
    if (violated && !solved) {
      EXPECT_LE(b.relax.x[0] + b.relax.x[1], 1 + 1e-9);
    }
    bnb_unload(&b);
  }
}

TEST_F(Tries, PolishingSkippedAtAClosedGapAndEnumeratorKeepsTheTimeLimit) {
  load(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'G', 2}}, {1, 2, 3}, 1));
  solve_and(
      [&](bnbdata &b) {
        std::vector<double> x(3, 0.5);
        double *own = b.relax.x;
        b.relax.x = x.data();
        b.cutoff = 10, b.best_bound = 10 - 1e-6;
        int out = -1, ran = -1;
        EXPECT_EQ(bnb_try_get_better_bound_ip_polish(&b, &out, &ran, 5), 0);
        EXPECT_EQ(ran, 0);
        b.relax.x = own;
        b.cutoff = 1e30;
        b.has_timlim = 1, b.timlim = 250;
        int err = 0;
        try_enumerator_to_get_mip(&b, &err);
        EXPECT_EQ(b.timlim, 250);
        EXPECT_EQ(b.has_timlim, 1);
      },
      false);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Walks the tree from its root: every live child link points back to its
// parent, and the open nodes counted are exactly the ones the record keeps.
void expect_tree_consistent(const bnbdata &b, const char *where) {
  const NodePool &p = b.pool;
  if (b.root_node < 0) return;
  int open = 0;
  std::vector<int> stack{b.root_node};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    const Node &nd = p.nodes[v];
    if (nd.flags & (NODE_IN_HEAP | NODE_IN_LIST)) ++open;
    for (int side = 0; side < 2; ++side) {
      const bool live = nd.flags & (side ? NODE_CHILD2 : NODE_CHILD1);
      const int c = side ? nd.child2 : nd.child1;
      if (!live) continue;
      ASSERT_GE(c, 0) << where;
      EXPECT_EQ(p.nodes[c].parent, v) << where << ": child " << c << " of " << v;
      stack.push_back(c);
    }
  }
  EXPECT_EQ(open, b.open_nodes) << where;
}

// Random general-integer models stopped after a few branches with the
// scan-back at each level: the dead nodes' proofs (dual bounds over the
// ancestors' boxes, complements moved up) leave a consistent tree, and the
// full searches keep the enumerated optimum.
TEST_F(Tries, ScanBackLeavesAConsistentTreeAtEveryLevel) {
  std::mt19937 gen(8204);
  std::uniform_int_distribution<int> ncol(5, 8), coef(-4, 7), cost(-6, 6), ub(1, 3);
  for (int trial = 0; trial < 45; ++trial) {
    const int n = ncol(gen), level = trial % 3;
    const std::vector<DenseRow> rows = three_random_rows(gen, n, coef);
    std::vector<double> c;
    for (int j = 0; j < n; ++j) c.push_back(cost(gen));
    DenseMip d = make_dense_mip(n, 0, 1, rows, c, trial % 2 ? 1 : -1);
    for (int j = 0; j < n; ++j) d.ub[j] = ub(gen);
    const auto opt = oracle_optimum(d);
    for (int limit : {4, 9, -1}) {
      fresh(d);
      plain();
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TREEREORDERLEVEL, level);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, limit);
      const int rc = solve_and([&](bnbdata &b) { expect_tree_consistent(b, "after the stop"); });
      if (limit >= 0) continue;
      ASSERT_EQ(rc, 0) << "trial " << trial;
      if (opt) {
        EXPECT_NEAR(model_->mipsol->mip_obj, *opt, 1e-6) << "trial " << trial << " level " << level;
      } else {
        EXPECT_EQ(model_->mipsol->MIPstatus, ZQ_STATUS_INFEASIBLE) << "trial " << trial;
      }
    }
  }
}

}  // namespace
}  // namespace tarvo_test

// Reduced-cost fixing in a search split into independent blocks: the root
// pass's block pass (a block's root reduced costs against the block's
// incumbent part) and the tree pass, whose gap is the block's part of the
// objective at the node against the block's incumbent part.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

// Two independent blocks of two rows each, over columns 0-2 and 3-5 of n:
// coefficients in -4..6 (a quarter of them 0), an L row's right-hand side
// the share `le` of the row's reach over columns up to `top`, a G row's 0.2.
std::vector<DenseRow> two_block_rows(std::mt19937 &gen, int n, double top, double le) {
  std::uniform_int_distribution<int> coef(-4, 6);
  std::vector<DenseRow> rows;
  for (int blk = 0; blk < 2; ++blk)
    for (int i = 0; i < 2; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), gen() % 3 == 0 ? 'G' : 'L', 0};
      double act = 0;
      for (int j = 3 * blk; j < 3 * blk + 3; ++j) {
        r.coef[j] = gen() % 4 == 0 ? 0.0 : coef(gen);
        act += std::fabs(r.coef[j]) * top;
      }
      r.rhs = r.sense == 'L' ? std::floor(le * act) + 0.5 * (gen() % 2)
                             : -std::floor(0.2 * act) - 0.5 * (gen() % 2);
      rows.push_back(r);
    }
  return rows;
}

class RcBlocks : public TightTest {
 protected:
  // Splits the columns into blocks (block[j] = tree index, -1 outside);
  // status and part per tree, the incumbent's point x_inc.
  void split(const std::vector<int> &block, const std::vector<int> &status,
             const std::vector<double> &part, const std::vector<double> &x_inc, int current) {
    bnbdata &b = *bnb_;
    const int K = static_cast<int>(status.size());
    col_tree_.assign(d_.n, 0), tree_cols_.clear(), tree_end_.clear();
    for (int t = 0; t < K; ++t) {
      for (int j = 0; j < d_.n; ++j)
        if (block[j] == t) col_tree_[j] = t + 1, tree_cols_.push_back(j);
      tree_end_.push_back(static_cast<int>(tree_cols_.size()));
    }
    status_ = status, status_.push_back(0);
    part_ = part, part_.push_back(0.0);
    tree_x_ = x_inc;
    root_.assign(K, -1);
    b.ntrees = K, b.cur_tree = current;
    b.col_tree = col_tree_.data(), b.tree_cols = tree_cols_.data();
    b.tree_col_end = tree_end_.data(), b.tree_status = status_.data();
    b.tree_best_obj = part_.data(), b.tree_x = tree_x_.data(), b.tree_root = root_.data();
  }
  void unsplit() {
    bnbdata &b = *bnb_;
    b.ntrees = 0, b.cur_tree = -1;
    b.col_tree = b.tree_cols = b.tree_col_end = b.tree_status = b.tree_root = nullptr;
    b.tree_best_obj = b.tree_x = nullptr;
  }
  // Root data of a relaxation at x with reduced costs dj (no global incumbent).
  void root_data(const std::vector<double> &dj, const std::vector<double> &x) {
    bnbdata &b = *bnb_;
    ASSERT_NE(tight_get(&b), nullptr);
    rd_.assign(4 * d_.n + 4, 0.0);
    b.root_down = reinterpret_cast<float *>(rd_.data());
    b.root_up = b.root_down + d_.n;
    b.root_dj = rd_.data() + d_.n;
    b.root_x = rd_.data() + 2 * d_.n;
    for (int j = 0; j < d_.n; ++j) b.root_dj[j] = dj[j], b.root_x[j] = x[j];
    b.root_obj = 0;
    for (int j = 0; j < d_.n; ++j) b.root_obj += d_.cost[j] * x[j];
    b.have_root_data = 1;
  }
  std::vector<int> col_tree_, tree_cols_, tree_end_, status_, root_;
  std::vector<double> part_, tree_x_, rd_;
};

TEST_F(RcBlocks, RootBlockPassCountsAFixingAndMovesOnlyBoundsTheIncumbentLeft) {
  // Two blocks {x0, x1} and {x2, x3} of general integers in [0, 5]; x0
  // costs 4 and sits at its lower bound in the root relaxation, so one unit
  // of it costs more than block 0's gap 3 (factor 0.99). The fixing is
  // counted; the bound moves only when the block's incumbent lies beyond the
  // bound the fixing sets (its lower bound rose after the incumbent).
  struct Case {
    const char *name;
    int lb0;      // x0's lower bound at the pass
    double inc0;  // the block incumbent's x0
    int status0;  // block 0's status
    int current;  // the block being searched (-1 all)
    int count;    // fixings counted
    int up0;      // x0's upper bound after the pass
  };
  const Case cases[] = {
      {"incumbent at the bound", 0, 0, 3, -1, 1, 5},
      {"incumbent below the raised bound", 1, 0, 3, -1, 1, 1},
      {"the current block only", 1, 0, 3, 0, 1, 1},
      {"another block current", 1, 0, 3, 1, 0, 5},
      {"no part of the block yet", 1, 0, 0, -1, 0, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DenseMip d =
        make_dense_mip(4, 0, 5, {{{1, 1, 0, 0}, 'L', 8}, {{0, 0, 1, 1}, 'L', 8}}, {4, 1, 1, 1});
    d.lb[0] = c.lb0;
    build(d);
    bnbdata &b = *bnb_;
    b.redcostfix_cutoff = 0.99;
    root_data({4, 0, 0, 0}, {double(c.lb0), 0, 0, 0});
    // block 0's incumbent part is 3 above its root part
    split({0, 0, 1, 1}, {c.status0, 3}, {4.0 * c.lb0 + 3, 0}, {c.inc0, 3, 0, 0}, c.current);
    EXPECT_EQ(bnb_rec_cost_fixing_ini(&b, 0, nullptr), c.count);
    EXPECT_EQ(iub(0), c.up0);
    EXPECT_EQ(model_->ub[0], double(c.up0));
    EXPECT_EQ(b.ub[0], double(c.up0));
    for (int j = 1; j < 4; ++j) EXPECT_EQ(iub(j), 5);
    for (int i = 0; i < 2; ++i) expect_activity_current(i);
    unsplit();
    TearDown();
    SetUp();
  }
}

TEST_F(RcBlocks, RootContinuousPassShortensTheCurrentBlockOnly) {
  // Continuous x0 (block 0) and x2 (block 1) in [0, 5], each at its lower
  // bound in the root relaxation with a root cost of 4 against a model gap
  // of 3: the move past about 0.76 costs more than the gap. While a block is
  // searched, only its own columns are shortened; the other block's range
  // belongs to its own search.
  struct Case {
    const char *name;
    int current;  // the block being searched (-1 all)
    int count;    // bounds counted
    bool cut0;    // x0's upper bound shortened
    bool cut2;    // x2's upper bound shortened
  };
  const Case cases[] = {
      {"no current block", -1, 2, true, true},
      {"block 0 current", 0, 1, true, false},
      {"block 1 current", 1, 1, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DenseMip d =
        make_dense_mip(4, 0, 5, {{{1, 1, 0, 0}, 'L', 8}, {{0, 0, 1, 1}, 'L', 8}}, {4, 1, 4, 1});
    build(d, {0, 2});
    bnbdata &b = *bnb_;
    b.redcostfix_cutoff = 0.99;
    root_data({4, 0, 4, 0}, {0, 0, 0, 0});
    for (int j = 0; j < 4; ++j) b.root_down[j] = float(b.root_dj[j]), b.root_up[j] = 0;
    b.usecutoffobj = 1, b.cutoffobj = 3;
    tight_state *t = tight_get(&b);
    t->root_fix_cutoff = 3, t->has_root_cutoff = 1;
    split({0, 0, 1, 1}, {3, 3}, {3, 0}, {0, 0, 0, 0}, c.current);
    std::vector<double> lo(b.lb, b.lb + 4), up(b.ub, b.ub + 4);
    EXPECT_EQ(bnb_rec_cost_fixing_ini_cont(&b, lo.data(), up.data()), c.count);
    EXPECT_EQ(up[0] < 1, c.cut0) << up[0];
    EXPECT_EQ(up[2] < 1, c.cut2) << up[2];
    if (c.cut0) EXPECT_GT(up[0], 0.7);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(lo[j], 0.0);
    unsplit();
    TearDown();
    SetUp();
  }
}

// Random models of two independent blocks with their true root relaxation:
// the root block pass loses no point whose part of a block is better than
// the block's incumbent part. Some lower bounds were raised after the block
// incumbents were found (the incumbents lie below them), so that the pass
// moves bounds.
TEST_F(RcBlocks, RandomBlockModelsKeepEveryBetterPartAtTheRoot) {
  std::mt19937 gen(9090);
  std::uniform_int_distribution<int> cost(-6, 6);
  int models = 0, fired = 0;
  for (int t = 0; t < 300; ++t) {
    const int n = 6;
    const std::vector<DenseRow> rows = two_block_rows(gen, n, 3, 0.5);
    std::vector<double> c(n);
    for (double &v : c) v = cost(gen) + (gen() % 2 ? 0.5 : 0.0);
    DenseMip d = make_dense_mip(n, 0, 3, rows, c, gen() % 2 ? 1 : -1);
    std::vector<double> x_inc(n, 0.0);
    for (int j = 0; j < n; ++j)
      if (gen() % 3 == 0) d.lb[j] = 1, x_inc[j] = 0;  // raised after the incumbent
    auto part = [&](int blk, const std::vector<double> &p) {
      double v = 0;
      for (int j = 3 * blk; j < 3 * blk + 3; ++j) v += d.cost[j] * p[j];
      return v;
    };
    double best[2] = {0, 0};
    bool any = false;
    oracle_enumerate(d, [&](const std::vector<double> &p) {
      for (int blk = 0; blk < 2; ++blk) {
        const double v = part(blk, p);
        if (!any || d.objsense * v < d.objsense * best[blk]) best[blk] = v;
      }
      any = true;
      return true;
    });
    if (!any) continue;
    std::vector<double> x, dj;
    if (!solve_relaxation(d, &x, &dj)) continue;
    std::vector<double> ref(2);
    for (int blk = 0; blk < 2; ++blk)
      ref[blk] = best[blk] + d.objsense * 0.5 * static_cast<double>(gen() % 4);
    const int cur = static_cast<int>(gen() % 3) - 1;
    SCOPED_TRACE(testing::Message() << "model " << t << " block " << cur);
    build(d);
    bnbdata &b = *bnb_;
    b.redcostfix_cutoff = 0.99;
    root_data(dj, x);
    split({0, 0, 0, 1, 1, 1}, {3, 3}, ref, x_inc, cur);
    ASSERT_GE(bnb_rec_cost_fixing_ini(&b, 0, nullptr), 0);
    std::vector<double> lo(n), hi(n);
    bool moved = false;
    for (int j = 0; j < n; ++j) {
      lo[j] = model_->lb[j], hi[j] = model_->ub[j];
      moved |= lo[j] != d.lb[j] || hi[j] != d.ub[j];
    }
    // a block's better part keeps that block's columns inside the box
    EXPECT_TRUE(oracle_lost_points(d, [&](const std::vector<double> &p) {
                  for (int blk = 0; blk < 2; ++blk) {
                    if (d.objsense * part(blk, p) >= d.objsense * ref[blk] - 1e-9) continue;
                    for (int j = 3 * blk; j < 3 * blk + 3; ++j)
                      if (p[j] < lo[j] - 1e-9 || p[j] > hi[j] + 1e-9) return false;
                  }
                  return true;
                }).empty());
    unsplit();
    TearDown();
    SetUp();
    ++models;
    fired += moved;
  }
  EXPECT_GT(models, 200);
  EXPECT_GT(fired, 10) << models;
}

// The tree pass of a split search measures its gap on the current block's
// part: x0 of block 0 (reduced cost 2) is fixed against the block's gap 1
// although the whole model's gap is 100. The gap says nothing about the
// columns of block 1: its implied-integer column x2, held at its upper side
// by a reduced cost of 3, keeps its range (cut to its upper bound, it would
// lose the points whose block-1 part is the best one).
TEST_F(RcBlocks, TreePassFixesTheCurrentBlockOnlyAgainstItsOwnGap) {
  for (const bool blocks : {true, false}) {
    SCOPED_TRACE(blocks);
    DenseMip d =
        make_dense_mip(4, 0, 5, {{{1, 1, 0, 0}, 'L', 8}, {{0, 0, 1, 1}, 'L', 8}}, {1, 0, -3, 0});
    build(d, {2});
    bnbdata &b = *bnb_;
    b.lp.colflags[2] |= COLF_IMPLINT;
    const int root = make_root(), child = make_child(root);
    std::vector<double> dj{2, 0, -3, 0}, x{0, 0, 5, 0};
    b.relax.redcost = dj.data(), b.relax.x = x.data(), b.relax.obj = -15;
    b.best_obj = 85, b.cutoff = 85, b.bnb_status = 3;
    if (blocks) {
      split({0, 0, 1, 1}, {3, 3}, {1, -15}, {1, 0, 5, 0}, 0);
      root_[0] = root;
    }
    int changes = 0;
    ASSERT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
    EXPECT_EQ(iub(0), blocks ? 0 : 5);
    EXPECT_EQ(changes, blocks ? 1 : 0);
    EXPECT_EQ(model_->lb[2], 0.0);
    EXPECT_EQ(model_->ub[2], 5.0);
    b.relax.redcost = nullptr, b.relax.x = nullptr;
    unsplit();
    TearDown();
    SetUp();
  }
}

// Random models of two independent blocks with the node's true relaxation:
// the tree pass against the current block's incumbent part loses no point
// whose part of that block is better than the incumbent's. One column of
// each block is continuous and implied integer.
TEST_F(RcBlocks, RandomBlockModelsKeepEveryBetterPartOfTheBlock) {
  std::mt19937 gen(4242);
  std::uniform_int_distribution<int> cost(-6, 6);
  int models = 0, fired = 0;
  for (int t = 0; t < 300; ++t) {
    const int n = 6;
    const std::vector<DenseRow> rows = two_block_rows(gen, n, 2, 0.4);
    std::vector<double> c(n);
    for (double &v : c) v = cost(gen) + (gen() % 2 ? 0.5 : 0.0);
    DenseMip d = make_dense_mip(n, 0, 2, rows, c, gen() % 2 ? 1 : -1);
    d.ub[0] = d.ub[3] = 1;
    // the best part of each block over the integer points
    const int cur = static_cast<int>(gen() % 2);
    auto part = [&](const std::vector<double> &p) {
      double v = 0;
      for (int j = 3 * cur; j < 3 * cur + 3; ++j) v += d.cost[j] * p[j];
      return v;
    };
    bool any = false;
    double best = 0;
    oracle_enumerate(d, [&](const std::vector<double> &p) {
      const double v = part(p);
      if (!any || d.objsense * v < d.objsense * best) best = v, any = true;
      return true;
    });
    if (!any) continue;
    std::vector<double> x, dj;
    double obj = 0;
    if (!solve_relaxation(d, &x, &dj, &obj)) continue;
    const double ref = best + d.objsense * 0.5 * static_cast<double>(gen() % 6);
    SCOPED_TRACE(testing::Message() << "model " << t << " block " << cur);
    build(d, {2, 5});
    bnbdata &b = *bnb_;
    b.lp.colflags[2] |= COLF_IMPLINT, b.lp.colflags[5] |= COLF_IMPLINT;
    const int root = make_root(), child = make_child(root);
    b.relax.redcost = dj.data(), b.relax.x = x.data(), b.relax.obj = obj;
    std::vector<double> parts{0, 0};
    parts[cur] = ref;
    split({0, 0, 0, 1, 1, 1}, {cur == 0 ? 3 : 0, cur == 1 ? 3 : 0}, parts,
          std::vector<double>(n, 0.0), cur);
    root_[cur] = root;
    int changes = 0;
    ASSERT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
    std::vector<double> lo(n), hi(n);
    bool moved = false;
    for (int j = 0; j < n; ++j) {
      lo[j] = model_->lb[j], hi[j] = model_->ub[j];
      moved |= lo[j] != d.lb[j] || hi[j] != d.ub[j];
    }
    const auto box = oracle_keeps_bounds(lo, hi);
    EXPECT_TRUE(oracle_lost_points(d, [&](const std::vector<double> &p) {
                  return d.objsense * part(p) >= d.objsense * ref - 1e-9 || box(p);
                }).empty());
    b.relax.redcost = nullptr, b.relax.x = nullptr;
    unsplit();
    TearDown();
    SetUp();
    ++models;
    fired += moved;
  }
  EXPECT_GT(models, 200);
  EXPECT_GT(fired, 20) << models;
}

}  // namespace
}  // namespace tarvo_test

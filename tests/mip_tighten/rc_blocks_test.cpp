// Reduced-cost fixing in a search split into independent blocks: the root
// pass's block pass (a block's root reduced costs against the block's
// incumbent part) and the tree pass, whose gap is the block's part of the
// objective at the node against the block's incumbent part.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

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
    int lb0;       // x0's lower bound at the pass
    double inc0;   // the block incumbent's x0
    int status0;   // block 0's status
    int current;   // the block being searched (-1 all)
    int count;     // fixings counted
    int up0;       // x0's upper bound after the pass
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
    DenseMip d = make_dense_mip(4, 0, 5, {{{1, 1, 0, 0}, 'L', 8}, {{0, 0, 1, 1}, 'L', 8}},
                                {4, 1, 1, 1});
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

}  // namespace
}  // namespace tarvo_test

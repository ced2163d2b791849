// Clique cuts from the GUB rows, several seeds in one call: the extension
// of one attempt through the common GUB rows and the one-row clique of a
// seed must not be swayed by the attempts made before them in the call.
#include "mip_cuts/cut_fixture.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"

namespace tarvo_test {
namespace {

class CliqueExtendTest : public CutTest {
 protected:
  void prepare(const DenseMip &d) {
    load(d);
    classify_rows_and_columns();
    setup_generator(&cg_);
    ctx_.cur_depth = 1;  // no three-GUB pass
    graph_ = cgraph_create(b_.lp.n, 10);  // empty: the seeds need a graph
    ASSERT_NE(graph_, nullptr);
    b_.cgraph = graph_;
  }
  void TearDown() override {
    delete_cutgenar(&cg_);
    if (graph_) b_.cgraph = nullptr, cgraph_destroy(&graph_);
    CutTest::TearDown();
  }
  cgraph *graph_ = nullptr;
  cutgenar cg_{};
  int count_ = 0;
};

TEST_F(CliqueExtendTest, PairHeadExtendsAfterTheWholeCliqueTriedTheSameRows) {
  // x0 + x1 + x2 <= 1 and x0 + x1 + x3 + x4 <= 1. The seed x0 grows the
  // clique {x0, x1, x2}; x3 and x4 lie in no row of x2, so it gains
  // nothing and is not violated. Its head {x0, x1} then extends by x3 and
  // x4, literals the first attempt also counted: x0 + x1 + x3 + x4 <= 1.
  // x2, x3 and x4 are too small to be seeds, so only this path finds it.
  prepare(make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'L', 1}, {{1, 1, 0, 1, 1}, 'L', 1}}));
  const std::vector<double> x{0.5, 0.4, 0.1, 0.1, 0.1};
  EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr), 1);
  const auto cuts = pooled_cuts();
  ASSERT_GE(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 1, 0, 1, 1}));
  EXPECT_EQ(cuts[0].rhs, 1);
  expect_pool_valid();
}

TEST_F(CliqueExtendTest, OneRowCliqueCountsOnlyTheSeedsOwnNeighbours) {
  // x2 + x3 + x4 <= 1 holds one neighbour of x0 (x2, by x0 + x2 <= 1) and
  // one of x1 (x3, by x1 + x3 <= 1). Neither seed has two neighbours in
  // that row, so no one-row clique may come from it, and no other clique
  // is violated at the point: the call files nothing.
  prepare(make_dense_mip(
      5, 0, 1, {{{1, 0, 1, 0, 0}, 'L', 1}, {{0, 1, 0, 1, 0}, 'L', 1}, {{0, 0, 1, 1, 1}, 'L', 1}}));
  const std::vector<double> x{0.6, 0.55, 0.3, 0.3, 0};
  EXPECT_EQ(bnb_check_imply_cuts(&ctx_, &cg_, &count_, 100, 1e-3, x.data(), nullptr), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

}  // namespace
}  // namespace tarvo_test

// Binary-row cuts: a term between the big and the small ones takes no part
// in the clique, and the cut is filed over all positions with its zero
// coefficient left out of the pool row.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class BinRowTest : public CutTest {};

TEST_F(BinRowTest, TermsBetweenBigAndSmallStayOutOfTheClique) {
  // 3 x0 + 3 x1 + 2.99998 x2 + x3 <= 3: x2 is neither big (>= 3 - 1e-10) nor
  // small (< 3 - 4e-5); the clique is x0 + x1 + x3 <= 1.
  const std::vector<double> a{3, 3, 2.99998, 1};
  load(make_dense_mip(4, 0, 1, {{a, 'L', 3}}));
  std::vector<int> idx{0, 1, 2, 3}, work(4);
  std::vector<double> coef(4), x{0.6, 0.5, 0.0, 0.4};
  best_cut best{};
  cutgenar cg{};
  int count = 0;
  ASSERT_EQ(check_bin_row(&ctx_, &cg, 4, idx.data(), a.data(), coef.data(), 3, 1e-6, 1, x.data(),
                          &count, 100, work.data(), &best, -1),
            CUT_FILED);
  EXPECT_EQ(coef, (std::vector<double>{1, 1, 0, 1}));
  ASSERT_EQ(cp_num_cuts(model_), 1);
  int nnz = 0, cols[4];
  double vals[4], rhs = 0;
  char st = 0, fl = 0, cls = 0, sense = 0;
  ZQgetCut(model_, 0, &st, &fl, &cls, &sense, &nnz, cols, vals, &rhs);
  EXPECT_EQ(nnz, 3);
  EXPECT_EQ(cls, 1);
  const auto cuts = pooled_cuts();
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 1, 0, 1}));
  EXPECT_EQ(cuts[0].rhs, 1.0);
  expect_pool_valid();
}

}  // namespace
}  // namespace tarvo_test

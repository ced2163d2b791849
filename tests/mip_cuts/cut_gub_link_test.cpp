// GUB cover cuts of a linked row: the knapsack of the row with its linked
// columns replaced by their binaries.
#include "mip_cuts/cut_fixture.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"

namespace tarvo_test {
namespace {

class GubLinkTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  cutgenar cg_{};
  int count_ = 0;
};

TEST_F(GubLinkTest, OverlapFoundInTheLinkedKnapsackMarksTheRow) {
  // Columns y1, y2 (binaries of the GUB row y1 + y2 <= 1) and x1, x2 in
  // [0, 1] with x1 <= y1, x2 <= y2. The row x1 + x2 >= 1 has no binary of
  // its own; its linked knapsack -y1 - y2 <= -1 has both binaries in the
  // GUB set, which marks the row.
  load(make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'L', 1}, {{0, 0, 1, 1}, 'G', 1}}), "BBCC");
  classify_rows_and_columns();
  ASSERT_EQ(b_.lp.rowclass[0], RCLS_SETPACK);
  b_.lp.rowflags[1] |= ROWF_MANYGUB;
  setup_generator(&cg_);
  ASSERT_NE(cg_.ivub_link, nullptr);
  cg_.ivub_link[2] = 1, cg_.ivub_link[3] = 2;  // x1 <= y1, x2 <= y2
  const std::vector<double> x{0.5, 0.5, 0.5, 0.5};
  EXPECT_GE(bnb_gub(&ctx_, &cg_, x.data(), 100, &count_, 1e-3, 1e-3), 0);
  EXPECT_TRUE(b_.lp.rowflags[1] & ROWF_GUBOVERLAP);
  EXPECT_FALSE(b_.lp.rowflags[0] & ROWF_GUBOVERLAP);
}

}  // namespace
}  // namespace tarvo_test

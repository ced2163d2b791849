// The three-GUB search keeps its literal counts for the whole call: each
// search, from a GUB row or from a tight cardinality row, must count only
// its own rows.
#include "mip_cuts/cut_fixture.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"

namespace tarvo_test {
namespace {

class ThreeGubCountsTest : public CutTest {
 protected:
  void classify() { classify_rows_and_columns(); }
  void setup_cg() { setup_generator(&cg_); }
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  cutgenar cg_{};
  int count_ = 0;
};

TEST_F(ThreeGubCountsTest, EachCardinalityRowSearchCountsOnlyItsOwnRows) {
  // Two copies of one block over columns 0..6 and 7..13: a tight row
  // x1 + ... + x5 <= 3 with x1 = x2 = 1 and the GUB rows x3 + x6 <= 1,
  // x4 + x6 <= 1, x6 + x7 <= 1. Each block gives x1 + x2 + x3 + x4 + x6 <= 3
  // over its own columns only; the second search must not see the first
  // block's literals.
  std::vector<DenseRow> rows;
  for (int b = 0; b < 2; ++b) {
    const int o = 7 * b;
    const auto row = [&](std::initializer_list<int> cols, double rhs) {
      std::vector<double> a(14, 0.0);
      for (int c : cols) a[o + c] = 1;
      rows.push_back({a, 'L', rhs});
    };
    row({0, 1, 2, 3, 4}, 3);
    row({2, 5}, 1);
    row({3, 5}, 1);
    row({5, 6}, 1);
  }
  load(make_dense_mip(14, 0, 1, rows));
  classify();
  ASSERT_EQ(b_.lp.rowclass[0], RCLS_BIN_UNIT);
  ASSERT_EQ(b_.lp.rowclass[4], RCLS_BIN_UNIT);
  setup_cg();
  std::vector<double> x{1, 1, 0.5, 0.5, 0, 0.5, 0.5};
  x.insert(x.end(), x.begin(), x.end());
  std::vector<int> marks;
  EXPECT_EQ(scan_for_3_gub_fracs_cuts(&ctx_, &cg_, &count_, 100, 0.1, x.data(), &marks), 1);
  std::vector<std::vector<double>> want(2, std::vector<double>(14, 0.0));
  for (int b = 0; b < 2; ++b)
    for (int c : {0, 1, 2, 3, 5}) want[b][7 * b + c] = 1;
  int gub_cuts = 0;
  for (const pooled_cut &p : pooled_cuts()) {
    if (p.cls != cut_tag_class("GUB")) continue;
    ++gub_cuts;
    EXPECT_TRUE(p.coef == want[0] || p.coef == want[1]);
    EXPECT_EQ(p.rhs, 3);
  }
  EXPECT_EQ(gub_cuts, 2);
  expect_pool_valid();
}

}  // namespace
}  // namespace tarvo_test

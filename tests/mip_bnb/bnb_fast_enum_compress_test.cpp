// The fast enumeration at the root: an integer column that is fixed when
// the enumeration returns leaves the integer list even when the enumeration
// itself fixed nothing; blocks held by packing rows are enumerated, since
// the rows are classified before it runs.
#include <random>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

class FastEnumCompressTest : public BnbTest {
 protected:
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    BnbTest::TearDown();
  }
  bnbdata b_{};
  bool loaded_ = false;
};

TEST_F(FastEnumCompressTest, AColumnFixedBeforeTheEnumerationLeavesTheIntegerList) {
  // The odd cycle over five binaries.
  std::vector<DenseRow> rows = {{{1, 1, 0, 1, 1}, 'G', 1},
                                {{0, 1, 1, 1, 0}, 'G', 1},
                                {{1, 0, 1, 1, 0}, 'G', 1}};
  DenseMip d = make_dense_mip(5, 0, 1, rows, {1, 1, 1, 2, 4});
  load(d);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  plain();
  int gm = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, &gm);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, gm & ~0x40);  // enumeration on
  char msg[1024];
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg),
            0);
  loaded_ = true;
  ASSERT_EQ(b_.ip.nint, 5);
  // x4 fixed at 0 at the top, as a root tightening leaves it.
  const int k4 = b_.ip.intmap[4];
  b_.ub[4] = 0, b_.ip.iub[k4] = 0, b_.ip.iflags[k4] |= IPF_NOT_INT;  // the top-fixing mark
  bnb_solve(&b_, 1);
  EXPECT_EQ(b_.ip.nint, 4);
  for (int k = 0; k < b_.ip.nint; ++k) {
    EXPECT_NE(b_.ip.intlist[k], 4);
  }
}

// Two independent blocks of 20 binaries, each held by random pair-packing
// rows x_a + x_b <= 1 (a weighted independent set): the fast enumeration
// enumerates a block of up to 100 binaries when half its rows or more are
// packing rows, which it can tell only from rows classified before it runs.
// Both blocks solved, the search ends before the root relaxation, at the
// optimum.
DenseMip two_packing_blocks(std::mt19937 &gen) {
  constexpr int kBlock = 20, kPairs = 40;
  const int n = 2 * kBlock;
  std::uniform_int_distribution<int> col(0, kBlock - 1), w(1, 20);
  std::vector<DenseRow> rows;
  for (int blk = 0; blk < 2; ++blk)
    for (int r = 0; r < kPairs; ++r) {
      int a = col(gen), c = col(gen);
      while (c == a) c = col(gen);
      DenseRow row{std::vector<double>(n, 0.0), 'L', 1};
      row.coef[blk * kBlock + a] = row.coef[blk * kBlock + c] = 1;
      rows.push_back(row);
    }
  std::vector<double> cost(n);
  for (double &c : cost) c = -w(gen);
  return make_dense_mip(n, 0, 1, rows, cost);
}

TEST_F(FastEnumCompressTest, PackingBlocksAreEnumeratedBeforeTheRoot) {
  std::mt19937 gen(4901);
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    const DenseMip d = two_packing_blocks(gen);
    double obj[2] = {0, 0};
    for (int enumerate = 0; enumerate < 2; ++enumerate) {
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      load(d);
      plain();
      int gm = 0;
      ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, &gm);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_GENERAL_MODE, enumerate ? gm & ~0x40 : gm | 0x40);
      char msg[1024];
      lt_time now = lt_get_realtime();
      ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0,
                         now, nullptr, msg),
                0);
      loaded_ = true;
      ASSERT_EQ(bnb_solve(&b_, 1), 0);
      ASSERT_EQ(model_->mipsol->MIPstatus, ZQ_STATUS_OPTIMAL);
      obj[enumerate] = model_->mipsol->mip_obj;
      if (enumerate) {
        EXPECT_EQ(b_.lp_solves, 0) << "the blocks were not settled before the root";
      }
      bnb_unload(&b_);
      loaded_ = false;
      b_ = bnbdata{};
    }
    EXPECT_NEAR(obj[1], obj[0], 1e-9);
  }
}

}  // namespace
}  // namespace tarvo_test

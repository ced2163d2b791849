// The integer list after the fast enumeration: an integer column that is
// fixed when the enumeration returns leaves the list even when the
// enumeration itself fixed nothing.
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

}  // namespace
}  // namespace tarvo_test

// The tightening family's record hangs off its search record: two searches
// have records of their own, the record keeps its row-type log until the
// release puts the types back, and the release leaves the search record
// without one, so a later use starts afresh.
#include <gtest/gtest.h>

#include "mip/tighten/tight_internal.h"
#include "mip_tighten/tight_fixture.h"

namespace tarvo_test {
namespace {

class TightStateTest : public TightTest {
 protected:
  void SetUp() override {
    TightTest::SetUp();
    build(make_dense_mip(3, 0, 4, {{{1, 1, 1}, 'L', 6}, {{1, -1, 0}, 'G', -2}}));
  }
};

TEST_F(TightStateTest, EachSearchKeepsItsOwnRecordUntilItsRelease) {
  bnbdata other{};
  tight_state *mine = tight_get(bnb_.get());
  tight_state *theirs = tight_get(&other);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(bnb_->tight, mine);
  EXPECT_EQ(tight_get(bnb_.get()), mine) << "later uses find the same record";
  EXPECT_GE(mine->ncols, bnb_->lp.n);
  EXPECT_GE(mine->nint, bnb_->ip.nint);

  // A row made an equality is logged on this search's record only, and the
  // release puts its type back in the working model.
  ASSERT_EQ(model_->contype[0], 'L');
  ASSERT_EQ(tight_log_row_type(bnb_.get(), 0, 'L'), 1);
  char eq = 'E';
  int row = 0;
  ASSERT_EQ(ZQmodifyConstraintType(model_, 1, &row, &eq), 0);
  EXPECT_EQ(mine->neq_rows, 1);
  EXPECT_EQ(theirs->neq_rows, 0);
  tight_release(bnb_.get());
  EXPECT_EQ(bnb_->tight, nullptr);
  EXPECT_EQ(model_->contype[0], 'L');
  EXPECT_EQ(tight_restore_row_types(bnb_.get()), 0) << "nothing left to put back";

  tight_state *fresh = tight_get(bnb_.get());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->neq_rows, 0);
  tight_release(&other);
  EXPECT_EQ(other.tight, nullptr);
}

}  // namespace
}  // namespace tarvo_test

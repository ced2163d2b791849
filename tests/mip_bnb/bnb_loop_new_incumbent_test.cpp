// Between nodes the loop offers an incumbent that appeared since its last
// pass, whichever step found it, to the rounding improvement, and only when
// the model has columns of the classes that improvement works on; the
// incumbent then counts as seen, so that it is offered once.
//
// Fixture: min x0 + 10 x1 + 2 y, x0 + x1 + y >= 1.5, x0 integer in [0, 5],
// x1 binary, y continuous in [0, 10], taken to its root; the incumbent
// offered is x0 = 5 of value 5.
#include <gtest/gtest.h>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

class NewIncumbentStep : public BnbTest {
 protected:
  void SetUp() override {
    BnbTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(load_mixed_three(b_));
    loaded_ = true;
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    BnbTest::TearDown();
  }
  bnbdata b_{};
  bool loaded_ = false;
};

TEST_F(NewIncumbentStep, OffersEachNewIncumbentOnceAndOnlyWithItsColumnClasses) {
  struct Case {
    const char *what;
    int group0, group1;
    double seen;
  };
  // None of these may change the incumbent: either it is not offered, or
  // the improvement has nothing to offer back (5 is not beaten by a move of
  // x0 alone that keeps the row).
  const Case cases[] = {
      {"new incumbent, columns of the first group", 1, 0, 1e30},
      {"new incumbent, columns of the second group", 0, 2, 1e30},
      {"new incumbent, no columns of either group", 0, 0, 1e30},
      {"incumbent seen at the last pass", 1, 1, 5.0},
  };
  const int g0 = b_.col_class_count[0], g1 = b_.col_class_count[1];
  for (const Case &c : cases) {
    b_.best_obj = 1e30, b_.cutoff = 1e30;  // x0 = 5 offered again as the incumbent
    const double x[3] = {5, 0, 0};
    int st = 0;
    bnb_update_ipsol(&b_, x, -1, 0, 0, 5.0, -1.0, &st, 4);
    ASSERT_DOUBLE_EQ(b_.best_obj, 5.0) << c.what;
    b_.col_class_count[0] = c.group0, b_.col_class_count[1] = c.group1;
    double seen = c.seen;
    EXPECT_EQ(bnb_improve_new_incumbent(&b_, &seen), 0) << c.what;
    EXPECT_DOUBLE_EQ(seen, b_.best_obj) << c.what << ": the incumbent counts as seen";
    double again = seen;
    EXPECT_EQ(bnb_improve_new_incumbent(&b_, &again), 0) << c.what;
    EXPECT_DOUBLE_EQ(again, seen) << c.what << ": a seen incumbent is not offered again";
  }
  // Without an incumbent nothing is offered and nothing counts as seen.
  b_.bnb_status = BNB_NO_RESULT;
  double none = 1e30;
  EXPECT_EQ(bnb_improve_new_incumbent(&b_, &none), 0);
  EXPECT_DOUBLE_EQ(none, 1e30);
  b_.bnb_status = BNB_INCUMBENT;
  b_.col_class_count[0] = g0, b_.col_class_count[1] = g1;
}

}  // namespace
}  // namespace tarvo_test

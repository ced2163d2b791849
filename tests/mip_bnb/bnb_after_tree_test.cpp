// A tree search that stops with open nodes gives its incumbent one more
// improvement try; a search that closed its tree, or one without an
// incumbent, does not.
//
// Fixture: min x0 + 10 x1 + 2 y, x0 + x1 + y >= 1.5, x0 integer in [0, 5],
// x1 binary, y continuous in [0, 10], taken to its root; the incumbent
// offered is x0 = 2, x1 = 1 of value 12 (x0 is at most 2 after the root),
// which the rounding improves by pushing the integer columns down.
#include <gtest/gtest.h>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

// The driver's step after the node loop (1 when the try ran).
int bnb_improve_after_tree(bnbdata *bnb);

namespace tarvo_test {
namespace {

class AfterTreeStep : public BnbTest {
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
  // Files x0 = 2, x1 = 1 (value 12) as the incumbent.
  void offer_costly_incumbent() {
    b_.best_obj = 1e30, b_.cutoff = 1e30;
    const double x[3] = {2, 1, 0};
    int st = 0;
    bnb_update_ipsol(&b_, x, -1, 0, 0, 12.0, -1.0, &st, 4);
  }
  bnbdata b_{};
  bool loaded_ = false;
};

TEST_F(AfterTreeStep, ImprovesTheIncumbentOnlyWhenOpenNodesRemain) {
  struct Case {
    const char *what;
    int open_nodes;
    bool incumbent;
    bool runs;
  };
  const Case cases[] = {
      {"open nodes and an incumbent", 3, true, true},
      {"one open node and an incumbent", 1, true, true},
      {"tree closed", 0, true, false},
      {"open nodes, no incumbent", 3, false, false},
  };
  const int open = b_.open_nodes;
  for (const Case &c : cases) {
    offer_costly_incumbent();
    ASSERT_EQ(b_.bnb_status, BNB_INCUMBENT) << c.what;
    ASSERT_DOUBLE_EQ(b_.best_obj, 12.0) << c.what;
    if (!c.incumbent) b_.bnb_status = BNB_NO_RESULT;
    b_.open_nodes = c.open_nodes;
    EXPECT_EQ(bnb_improve_after_tree(&b_), c.runs ? 1 : 0) << c.what;
    if (c.runs)
      EXPECT_LT(b_.best_obj, 12.0 - 1e-6) << c.what << ": the try files a cheaper point";
    else
      EXPECT_DOUBLE_EQ(b_.best_obj, 12.0) << c.what << ": nothing is tried";
    b_.bnb_status = BNB_INCUMBENT;
  }
  b_.open_nodes = open;
}

}  // namespace
}  // namespace tarvo_test

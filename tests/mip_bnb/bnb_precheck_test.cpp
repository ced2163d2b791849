// Tests of the node pre-check's early answers and of the dual bound b'y
// that every relaxation solve records. The pre-check's effect on whole
// searches (fewer branches, unchanged optima) is measured by the tree-level
// solve tests and the random models checked against enumeration.
#include <cmath>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

class PreCheckTest : public BnbTest {
 protected:
  // Loads the model into `b_` without searching.
  void open(const DenseMip &d) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    load(d);
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg),
              0);
    loaded_ = true;
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    BnbTest::TearDown();
  }
  bnbdata b_{};
  bool loaded_ = false;
};

// x1 + x2 <= 1.5 over two binaries with costs -2, -1 (or 2, 1 maximised):
// the relaxation rests x1 on its upper bound, the row's dual is 1 in size.
DenseMip two_binaries(int objsense) {
  return make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1.5}}, {-2.0 * objsense, -1.0 * objsense}, objsense);
}

TEST_F(PreCheckTest, EarlyAnswersNeedNoRowWork) {
  struct Case {
    const char *name;
    int prelevel_tree;  // bits of the tree presolve level
    bool cross;         // integer bounds of the first column made to cross
    int expect;         // answer of the pre-check
  };
  const Case cases[] = {
      {"crossing bounds", 686, true, -1},
      {"crossing bounds with the pre-check off", 0, true, -1},
      {"pre-check off", 0x1 | 0x4 | 0x8, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open(two_binaries(1));
    b_.prelevel_tree = c.prelevel_tree;
    const int keep = b_.ip.iub[0];
    if (c.cross) b_.ip.iub[0] = b_.ip.ilb[0] - 1;
    int err = 7, tested = 7;
    EXPECT_EQ(simple_check_prob(&b_, -1, 50, -1, 1, &err, &tested), c.expect);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(tested, 0);
    b_.ip.iub[0] = keep;
    bnb_unload(&b_);
    b_ = bnbdata{};
    loaded_ = false;
  }
}

TEST_F(PreCheckTest, RelaxationSolveRecordsTheDualBound) {
  // b'y plus the objective constant: 1.5 x (-1) + 0.25 minimised,
  // 1.5 x 1 + 0.25 maximised; pobj itself is -2.5 / 2.5 (plus the constant).
  for (const int objsense : {1, -1}) {
    SCOPED_TRACE(objsense);
    DenseMip d = two_binaries(objsense);
    d.objconst = 0.25;
    open(d);
    b_.lp_bty = 99.0;
    b_.lp_bty_flag = 7;
    int status = 0;
    bnb_optimizeLP(&b_, &status, 4, -1e30, 0);
    ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
    EXPECT_NEAR(model_->sol->pobj, -2.5 * objsense + 0.25, 1e-9);
    EXPECT_NEAR(b_.lp_bty, -1.5 * objsense + 0.25, 1e-9);
    EXPECT_EQ(b_.lp_bty_flag, 0);
    bnb_unload(&b_);
    b_ = bnbdata{};
    loaded_ = false;
  }
}

}  // namespace
}  // namespace tarvo_test

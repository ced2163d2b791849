// The transport-problem test marks continuous columns implied integer only
// for a network pattern: a supply-demand model passes, a triangle of +1
// pairs (an odd cycle, whose vertices are fractional) does not.
#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

class BnbTransportTest : public BnbTest {
 protected:
  // Rows over continuous columns plus one binary column that is in no row.
  int test(const std::vector<DenseRow> &rows, int ncont) {
    std::vector<DenseRow> with_bin = rows;
    for (DenseRow &r : with_bin) r.coef.push_back(0.0);
    DenseMip d = make_dense_mip(ncont + 1, 0, 1e30, with_bin, std::vector<double>(ncont + 1, 1.0));
    d.ub[ncont] = 1;
    load(d);
    std::string types(static_cast<size_t>(ncont), 'C');
    types += 'B';
    EXPECT_EQ(ZQloadVarType(model_, types.c_str()), 0);
    lt_time now = lt_get_realtime();
    EXPECT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg_),
              0);
    return test_for_transport_problem(&b_);
  }
  void TearDown() override {
    bnb_unload(&b_);
    BnbTest::TearDown();
  }
  bnbdata b_{};
  char msg_[256];
};

TEST_F(BnbTransportTest, SupplyAndDemandRowsFormANetwork) {
  // x11 x12 x21 x22: two supplies (<=, the second one written as >= with
  // its signs turned) and two demands (=).
  ASSERT_EQ(test({{{1, 1, 0, 0}, 'L', 3},
                  {{0, 0, -1, -1}, 'G', -4},
                  {{1, 0, 1, 0}, 'E', 2},
                  {{0, 1, 0, 1}, 'E', 3}},
                 4),
            1);
  EXPECT_EQ(b_.prob_class, 11);
  for (int j = 0; j < 4; ++j) EXPECT_TRUE(b_.lp.colflags[j] & 0x8) << j;
  // The costed continuous columns are now implied integer: the objective
  // counts as integer although the implied-integer search found nothing.
  EXPECT_EQ(b_.ip.int_only_obj, 0);
  bnb_mark_costed_all_int(&b_);
  EXPECT_EQ(b_.ip.int_only_obj, 1);
  EXPECT_EQ(b_.n_costed_implied, 4);
}

TEST_F(BnbTransportTest, RightHandSidesAreReadInLessOrEqualForm) {
  // A demand x11 + x21 >= 2 is -x11 - x21 <= -2 in less-or-equal form: its
  // right-hand side is negative, written either way.
  const DenseRow demands[] = {{{1, 0, 1, 0}, 'G', 2}, {{-1, 0, -1, 0}, 'L', -2}};
  for (const DenseRow &demand : demands) {
    SCOPED_TRACE(demand.sense);
    if (&demand != demands) TearDown(), b_ = bnbdata{}, SetUp();
    EXPECT_EQ(
        test({{{1, 1, 0, 0}, 'L', 3}, {{0, 0, 1, 1}, 'L', 4}, demand, {{0, 1, 0, 1}, 'E', 3}}, 4),
        0);
    EXPECT_EQ(b_.is_transport, 0);
  }
}

TEST_F(BnbTransportTest, OddCycleOfRowsIsNotATransportProblem) {
  ASSERT_EQ(test({{{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}}, 3), 0);
  EXPECT_EQ(b_.is_transport, 0);
  for (int j = 0; j < 3; ++j) EXPECT_FALSE(b_.lp.colflags[j] & 0x8) << j;
  bnb_mark_costed_all_int(&b_);
  EXPECT_EQ(b_.ip.int_only_obj, 0);
}

TEST_F(BnbTransportTest, FractionalRightHandSideOrCoefficientFails) {
  EXPECT_EQ(test({{{1, 1, 0, 0}, 'L', 2.5}, {{1, 0, 1, 0}, 'G', 1}, {{0, 1, 0, 1}, 'G', 1}}, 4), 0);
}

}  // namespace
}  // namespace tarvo_test

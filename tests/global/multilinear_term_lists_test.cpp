// The term lists of a lifted relaxation model: the bilinear list's kept
// terms and greedy pivots, its refusals, the trilinear pairing of a product
// whose factor is another product, and the Gray code.
#include <gtest/gtest.h>

#include <vector>

#include "global/atomize/quad_term_list.h"
#include "global/multilinear/multilinear.h"
#include "model/side_records.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class TermLists : public ListsTest {
 protected:
  // n variables with the lower bounds given (upper 10), as a relaxation child.
  void load(const std::vector<double> &lb, bool child = true) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub.assign(lb.size(), 10);
    l.objective().x(0).op(EP_EXP);
    l.constraint('L').x(0);
    ASSERT_EQ(l.load(model_), 0);
    model_->relax_depth = child ? 1 : 0;
  }
  void offer(int x, int y, int w) {
    ASSERT_EQ(quad_terms_ensure(*model_->instr), 0);
    quad_terms_offer(*model_->instr, x, y, w);
  }
  std::vector<int> v(const int *a, int n) { return std::vector<int>(a, a + n); }
};

// xy, xz, yz over x < y < z: degrees 2, 2, 2, so x, then y.
TEST_F(TermLists, PivotsCoverEveryTermGreedily) {
  load({0, 0, 0, 0, 0, 0});
  offer(0, 1, 3), offer(0, 2, 4), offer(1, 2, 5);
  ASSERT_EQ(BLT_initialization(model_), 0);
  const BLTData *d = model_->blt_data;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->nTerm, 3);
  EXPECT_EQ(v(d->termVar, 3), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(v(d->discVar, d->nDisc), (std::vector<int>{0, 1}));
  EXPECT_EQ(v(d->termPartner, 3), (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(v(d->termDisc, 3), (std::vector<int>{0, 0, 1}));
  // a second call keeps the list
  ASSERT_EQ(BLT_initialization(model_), 0);
  EXPECT_EQ(model_->blt_data, d);
}

TEST_F(TermLists, SquaresAndNegativeFactorsAreLeftOut) {
  load({0, -1e-9, 0, 0, 0});
  offer(0, 0, 3), offer(0, 1, 4), offer(2, 0, 5);
  ASSERT_EQ(BLT_initialization(model_), 0);
  const BLTData *d = model_->blt_data;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->nTerm, 1);
  EXPECT_EQ(d->termVar[0], 5);
  TearDown(), SetUp();
  load({0, 0, 0});  // squares only: an empty list
  offer(0, 0, 1), offer(1, 1, 2);
  ASSERT_EQ(BLT_initialization(model_), 0);
  ASSERT_NE(model_->blt_data, nullptr);
  EXPECT_EQ(model_->blt_data->nTerm, 0);
  EXPECT_EQ(model_->blt_data->nDisc, 0);
  TearDown(), SetUp();
  load({0, 0, 0}, false);  // not a relaxation child: no list
  offer(0, 1, 2);
  ASSERT_EQ(BLT_initialization(model_), 0);
  EXPECT_EQ(model_->blt_data, nullptr);
}

// w1 = a·b and w2 = w1·c (or c·w1) give (w2, a, b, c).
TEST_F(TermLists, ProductOfAProductIsATrilinearTerm) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped);
    TearDown(), SetUp();
    load({0, 0, 0, 0, 0});  // a, b, c, w1, w2
    offer(0, 1, 3);
    if (swapped) offer(2, 3, 4);
    else offer(3, 2, 4);
    ASSERT_EQ(TLT_initialization(model_), 0);
    const TLTData *d = model_->tlt_data;
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->nTerm, 1);
    EXPECT_EQ((std::vector<int>{d->termVar[0], d->fac1Var[0], d->fac2Var[0], d->fac3Var[0]}),
              (std::vector<int>{4, 0, 1, 2}));
  }
  TearDown(), SetUp();
  load({0, 0, 0, 0});
  offer(0, 1, 2);  // one product: no list
  ASSERT_EQ(TLT_initialization(model_), 0);
  EXPECT_EQ(model_->tlt_data, nullptr);
}

TEST_F(TermLists, GrayCodeOfTheFirstIntegers) {
  const unsigned want[] = {0, 1, 3, 2, 6};
  for (unsigned x = 0; x < 5; ++x) EXPECT_EQ(getGray(x), want[x]);
}

}  // namespace

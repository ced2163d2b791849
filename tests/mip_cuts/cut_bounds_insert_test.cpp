// Derived simple bounds applied to the search: continuous bounds by their
// closeness rules, integer bounds inside the int range, binaries fixed, and
// crossing bounds reported.
#include <initializer_list>
#include <utility>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class InsertBoundsTest : public CutTest {
 protected:
  bound_list list(std::initializer_list<std::pair<int, double>> entries) {
    bound_list bl{};
    for (const auto &e : entries) bl.key[bl.bound_count] = e.first, bl.value[bl.bound_count++] = e.second;
    return bl;
  }
};

TEST_F(InsertBoundsTest, ContinuousIntegerAndCrossingBounds) {
  // x0, x1 continuous in [0, 5]; y2 integer in [0, 8]; y3 binary; y4 integer without upper bound.
  DenseMip d = make_dense_mip(5, 0, 5, {{{1, 1, 1, 1, 1}, 'L', 30}}, {1, 1, 1, 1, 1});
  d.ub[2] = 8, d.ub[3] = 1, d.ub[4] = 1e30;
  load(d, "CCIBI");
  std::vector<double> rhs{30};
  // An empty list changes nothing.
  bound_list bl = list({});
  EXPECT_EQ(insert_simple_bounds(&ctx_, &bl, rhs.data()), 0);
  // A lower bound 1e-6 above the current one is ignored; 2e-5 above is kept in the search only.
  bl = list({{~0, 1e-6}, {~1, 2e-5}});
  EXPECT_EQ(insert_simple_bounds(&ctx_, &bl, rhs.data()), 2);
  EXPECT_EQ(b_.lb[0], 0.0);
  EXPECT_EQ(b_.lb[1], 2e-5);
  EXPECT_EQ(model_->lb[1], 0.0);
  // A lower bound 1e-10 below the upper bound 5 fixes the column at the midpoint.
  bl = list({{~0, 5 - 1e-10}});
  EXPECT_EQ(insert_simple_bounds(&ctx_, &bl, rhs.data()), 2);
  EXPECT_EQ(b_.lb[0], b_.ub[0]);
  EXPECT_NEAR(b_.lb[0], 5 - 5e-11, 1e-13);
  EXPECT_NEAR(rhs[0], 30 - b_.lb[0], 1e-9);  // the fixed column leaves the net right-hand side
  // An integer bound beyond the int range is clamped, not wrapped.
  bl = list({{4, 3e9}});
  insert_simple_bounds(&ctx_, &bl, rhs.data());
  EXPECT_LE(b_.ip.iub[b_.ip.intmap[4]], 2147483645);
  EXPECT_GE(b_.ip.iub[b_.ip.intmap[4]], 0);
  // A binary fixed by a lower bound; an integer upper bound below the lower bound.
  bl = list({{~3, 1}});
  EXPECT_EQ(insert_simple_bounds(&ctx_, &bl, rhs.data()), 2);
  EXPECT_EQ(b_.lb[3], 1.0);
  bl = list({{~2, 4}, {2, 3}});
  EXPECT_EQ(insert_simple_bounds(&ctx_, &bl, rhs.data()), -1);
}

}  // namespace
}  // namespace tarvo_test

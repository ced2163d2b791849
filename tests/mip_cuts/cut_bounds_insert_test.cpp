// Derived simple bounds applied to the search: continuous bounds by their
// closeness rules, integer bounds inside the int range, binaries fixed, and
// crossing bounds reported.
#include <initializer_list>
#include <utility>

#include "mip/pool/cgraph.h"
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
  // Only the column this entry fixed leaves the right-hand side (x0 went before).
  EXPECT_NEAR(rhs[0], 30 - b_.lb[0] - 1, 1e-9);
  bl = list({{~2, 4}, {2, 3}});
  EXPECT_EQ(insert_simple_bounds(&ctx_, &bl, rhs.data()), -1);
}

// Below the top node a derived bound tightens the node's own integer bound
// and nothing else: the tree-wide bounds stay (other open nodes keep their
// points), a node bound is never widened, and crossing node bounds report
// the node infeasible.
TEST_F(InsertBoundsTest, BelowTheTopOnlyTheNodesIntegerBoundsTighten) {
  DenseMip d = make_dense_mip(3, 0, 5, {{{1, 1, 1}, 'L', 30}}, {1, 1, 1});
  d.ub[2] = 8;
  load(d, "CII");
  const int k1 = b_.ip.intmap[1], k2 = b_.ip.intmap[2];
  ASSERT_GE(k1, 0);
  ASSERT_GE(k2, 0);
  b_.ip.ilb[k2] = 3;  // the node's branch: y2 >= 3
  ctx_.cur_depth = 2;
  std::vector<double> rhs{30};
  struct Case {
    const char *what;
    bound_list bl;
    int result;
    int64_t ilb2, iub2;
  };
  const Case cases[] = {{"looser than the node's bound", list({{~2, 2}}), 0, 3, 8},
                        {"tighter upper bound", list({{2, 6.2}}), 1, 3, 6},
                        {"continuous bound left alone", list({{~0, 1}}), 0, 3, 6},
                        {"crossing the node's bound", list({{~2, 7}}), -1, 7, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(insert_simple_bounds(&ctx_, &c.bl, rhs.data()), c.result);
    EXPECT_EQ(b_.ip.ilb[k2], c.ilb2);
    EXPECT_EQ(b_.ip.iub[k2], c.iub2);
    EXPECT_EQ(b_.lb[2], 0.0);
    EXPECT_EQ(b_.ub[2], 8.0);
    EXPECT_EQ(b_.lb[0], 0.0);
    EXPECT_EQ(rhs[0], 30.0);
  }
  EXPECT_EQ(b_.ip.iub[k1], 5);
}

// At the top node a binary fixed by a derived bound is followed through the
// conflict graph, and the columns the graph fixes are fixed for the whole
// search as the entry's own column is: in the integer bounds, the tree-wide
// bounds and the working model, and they leave the net right-hand sides.
// (Fixed in the integer bounds alone, they kept their ranges in the
// relaxation: its point stayed fractional in a fixed column and the top node
// of an infeasible model was given up as undecided, error 2015.)
TEST_F(InsertBoundsTest, TopNodeGraphFixingsReachTheWorkingModel) {
  // y0, y1, y2, y3 binary; x4 continuous in [0, 5].
  DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 1}, 'L', 8}}, {1, 1, 1, 1, 1});
  d.ub[4] = 5;
  load(d, "BBBBC");
  // Literal j: y_j = 1; literal j + 5: y_j = 0. y0 = 1 excludes y1 = 1 and
  // y2 = 0; y2 = 1 excludes y3 = 1.
  cgraph *g = cgraph_create(5, 100);
  ASSERT_NE(g, nullptr);
  cgraph_add_edge(g, 0, 1, 1, 0);
  cgraph_add_edge(g, 0, 2 + 5, 1, 0);
  cgraph_add_edge(g, 2, 3, 1, 0);
  void *before = b_.cgraph;
  b_.cgraph = g;
  std::vector<double> rhs{8};
  bound_list bl = list({{~0, 1}});
  const int r = insert_simple_bounds(&ctx_, &bl, rhs.data());
  struct Fixed {
    int j;
    double v;
  };
  for (const Fixed f : {Fixed{0, 1}, Fixed{1, 0}, Fixed{2, 1}, Fixed{3, 0}}) {
    SCOPED_TRACE(testing::Message() << "y" << f.j);
    const int k = b_.ip.intmap[f.j];
    EXPECT_EQ(b_.ip.ilb[k], f.v);
    EXPECT_EQ(b_.ip.iub[k], f.v);
    EXPECT_EQ(b_.lb[f.j], f.v);
    EXPECT_EQ(b_.ub[f.j], f.v);
    EXPECT_EQ(model_->lb[f.j], f.v);
    EXPECT_EQ(model_->ub[f.j], f.v);
  }
  EXPECT_EQ(r, 5);  // the entry, its own column and the three the graph fixed
  EXPECT_EQ(rhs[0], 8 - 1 - 1);  // y0 and y2 at 1 leave the net right-hand side
  EXPECT_EQ(b_.ub[4], 5.0);
  b_.cgraph = before;
  cgraph_destroy(&g);
}

}  // namespace
}  // namespace tarvo_test

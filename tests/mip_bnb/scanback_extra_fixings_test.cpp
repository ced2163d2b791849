// The scan-back of a dead node that carries extra fixings (a bin-node list
// beside its own change, as a node gets when a single-child ancestor is
// folded into it or a tightening fixes binaries at it). Such a node is
// narrower than its parent with the change imposed, so its failure says
// nothing of that wider region until the region is tested.
//
// Tree fixture: x0..x3 binary; x0 + x1 >= 1 (x0 = 0 fails only with x1 = 0),
// 2 x3 + x2 >= 2 (x3 = 0 fails everywhere). Root R split on x2, its up side
// gone (R keeps one live child, A: x2 <= 0); A split on the column under
// test (D its down side, the dead node, E the up side); D fixes x1 at 0 in
// its list.
//
// Whole search: the fixed-charge model in which a nested search of a node
// fixing x3 = 1 took the x0 = 0 side of its root region for dead (the
// node's x0 = 0 child had x2 = 1 in its list), made x0 = 1 tree-wide and
// answered "infeasible"; the outer search dropped the node and every
// optimum with it, ending "optimal" at 23.75.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mixed_box_model.h"
#include "mip/bnb/bnb_internal.h"
#include "mip_tree/tree_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

struct ExtraCase {
  const char *what;
  int col;            // the dead node's column (its down side x_col <= 0)
  bool sibling_live;  // the dead node's parent keeps its second child
  int scanned;        // result of the scan-back
  int col_lb;         // the column's tree-wide lower bound afterwards
};

void PrintTo(const ExtraCase &c, std::ostream *os) { *os << c.what; }

class ScanBackExtraFixings : public TreeTest, public ::testing::WithParamInterface<ExtraCase> {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(4, 0, 1,
                         {{{1, 1, 0, 0}, 'G', 1}, {{0, 0, 1, 2}, 'G', 2}},
                         {1, 1, 1, 1}));
    bnb_->treereorderlevel = 2;
    R = make_root();
    A = split(R, 2, 0);
    ASSERT_EQ(node_fathom(node(R).child1, bnb_.get()), 0);  // R's up side is done
  }

  // Splits `at` on column j at g and moves the working model to its down
  // side (x_j <= g), which is returned.
  int split(int at, int j, int g) {
    EXPECT_EQ(make_sons(bnb_.get(), at, 1, j, g, 0.5, nullptr, nullptr), 0);
    const int down = node(at).child2;
    EXPECT_EQ(node_constructLP(at, down, bnb_.get(), nullptr, 0), 0);
    bnb_->cur_node = bnb_->at_node = down;
    return down;
  }

  int R = -1, A = -1;
};

TEST_P(ScanBackExtraFixings, ParentRegionIsTestedBeforeTheComplementMovesUp) {
  const ExtraCase c = GetParam();
  const int D = split(A, c.col, 0);
  if (!c.sibling_live) {
    ASSERT_EQ(node_fathom(node(A).child1, bnb_.get()), 0);
  }
  ASSERT_EQ(change_int_bounds(bnb_.get(), 1, 0, 0, nullptr, nullptr, D, 0, -1), 1);
  ASSERT_GE(node(D).binhead, 0) << "x1 = 0 sits in the node's list";
  int err = 0;
  EXPECT_EQ(bnb_scanback_infeas(bnb_.get(), D, RLX_INFEASIBLE, 0, &err), c.scanned);
  ASSERT_EQ(err, 0);
  const int k = bnb_->ip.intmap[c.col];
  EXPECT_EQ(bnb_->ip.ilb[k], c.col_lb);
  EXPECT_EQ(bnb_->lb[c.col], static_cast<double>(c.col_lb));
  // The dead node keeps its change, its list and its place.
  EXPECT_EQ(node(D).parent, A);
  EXPECT_GE(node(D).binhead, 0);
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[1]], 0);
  if (!c.scanned) {
    EXPECT_EQ(node(A).parent, R) << "no node goes above A";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanBackExtraFixings,
    ::testing::Values(
        // x0 = 0 fails only with the list's x1 = 0: the parent's region
        // holds x0 = 0, x1 = 1, so nothing moves.
        ExtraCase{"failure of the list", 0, true, 0, 0},
        // x3 = 0 fails whatever the list says: the complement still
        // reaches the root.
        ExtraCase{"failure of the change", 3, true, 1, 1},
        // With the sibling gone the parent would be passed untested: no
        // scan.
        ExtraCase{"parent without a second child", 0, false, 0, 0}));

class NodeSearchChildVerdict : public EnvModelTest {};

TEST_F(NodeSearchChildVerdict, FixedChargeModelKeepsItsOptimumAtEveryCutLevel) {
  const char *text =
      "  min +11x0 +2x1 +12x2 +3x3 +12x4 +1.5x5 +1.5x6 +0x7 +0x8 +1x9 +3x10\n"
      "   -9x0 +1x5 L 0\n"
      "   -6x1 +1x6 L 0\n"
      "   -7x2 +1x7 L 0\n"
      "   -5x3 +1x8 L 0\n"
      "   -3x4 +1x9 L 0\n"
      "   -1x5 +1x6 +1x7 +1x8 -1x9 +2x10 E 6\n"
      "   +1x7 +1x8 +1x10 E 6.5\n"
      "  bounds B[0,1] B[0,1] B[0,1] B[0,1] B[0,1] C[0,9] C[0,6] C[0,7] C[0,5] C[0,3] I[0,3]\n";
  BoxModel M;
  ASSERT_TRUE(parse_box_model(text, &M));
  const std::optional<double> opt = box_brute_force(env_, M);
  ASSERT_TRUE(opt.has_value());
  ASSERT_NEAR(*opt, 23.5, 1e-9);  // x3 = x4 = 1, x8 = 4.5, x9 = 2.5, x10 = 2
  for (int cutlevel : {-1, 4}) {
    SCOPED_TRACE("cut level " + std::to_string(cutlevel));
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    if (cutlevel >= 0) {
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cutlevel);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, cutlevel);
    }
    int status = 0;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, *opt, 1e-6);
    std::vector<double> x(static_cast<size_t>(M.d.n) + 1, 0.0);
    ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
    EXPECT_EQ(box_point_breach(M, x), "");
  }
}

}  // namespace
}  // namespace tarvo_test

// Variable-upper-bound link checks at a node: a linked column well above
// what its binary allows at the relaxation point gets its bound cut to 0,
// or the linking row a stronger binary coefficient as a node modification
// that keeps x_j = E feasible and is undone with the node; marked equality
// rows lower a continuous column's bound first.
#include <cmath>

#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class IvbCoef : public TightTest {
 protected:
  // x (column 0, integer [0, 10]) linked to binary y (column 1) by
  // x - 10y <= 0; a third column z for the equality-row case.
  void setup(double xub) {
    DenseMip d = make_dense_mip(3, 0, 10, {{{1, -10, 0}, 'L', 0}, {{1, 0, 1}, 'E', 4}});
    d.ub[1] = 1, d.lb[2] = 1;
    build(d);
    link_.assign(3, 0);
    link_[0] = 2;  // x <= U y with y = column 1
    bnb_->ivb_col = link_.data();
    bnb_->ub[0] = xub;
    bnb_->ip.iub[bnb_->ip.intmap[0]] = static_cast<int>(xub);
  }
  void TearDown() override {
    if (bnb_) bnb_->ivb_col = nullptr;
    TightTest::TearDown();
  }
  double coef_y() {
    for (int p = model_->acol_beg[1]; p < model_->acol_beg[1] + model_->acol_len[1]; ++p)
      if (model_->arow[p] == 0) return model_->acoef[p];
    return 0.0;
  }
  std::vector<int> link_;
};

TEST_F(IvbCoef, BrokenLinksGetAStrongerCoefficientBelowTheNode) {
  struct ivb_case {
    const char *name;
    double x, y, xub;
    bool at_node, complemented;
    int acted;
    double coef;  // y's coefficient while the node is in force
  };
  const ivb_case cases[] = {
      {"clearly broken: x <= 8y below the node", 6.6, 0.5, 8, true, false, 1, -8},
      {"within the margin", 5.2, 0.5, 8, true, false, 0, -10},
      {"below 0.155625", 0.15, 0.0, 8, true, false, 0, -10},
      {"upper bound 1", 1.0, 0.0, 1, true, false, 0, -10},
      {"at the top node", 6.6, 0.5, 8, false, false, 0, -10},
      {"complemented link", 6.6, 0.5, 8, true, true, 0, -10},
  };
  for (const ivb_case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    setup(c.xub);
    if (c.complemented) link_[0] = 3 + 2;  // 1 - y: never a coefficient change
    const int root = make_root();
    const int child = make_child(root);
    const double x[3] = {c.x, c.y, 1};
    EXPECT_EQ(check_ivbndup_use_x_add_coef(bnb_.get(), x, c.at_node ? child : -1), c.acted);
    EXPECT_DOUBLE_EQ(coef_y(), c.coef);
    if (c.acted) {
      const int N = node(child).parent;
      ASSERT_NE(N, root);
      EXPECT_LE(1.0 * c.xub + c.coef * 1.0, 0.0);  // x = E with y on stays feasible
      undo_modification(N, bnb_.get(), 1, 0, 0);
      EXPECT_DOUBLE_EQ(coef_y(), -10.0);
    }
  }
}

// Below the node the link is left alone when the nearest upper-bound change
// of y on the path is the top node's; a lower-bound change of y there does
// not count.
TEST_F(IvbCoef, AnUpperBoundChangeOfTheBinaryAtTheTopKeepsTheLink) {
  struct top_case {
    int8_t kind;  // the top node's change of y
    int acted;
    double coef;
  };
  const top_case cases[] = {{MOD_INT_UB, 0, -10}, {MOD_INT_LB, 1, -8}, {MOD_NONE, 1, -8}};
  for (const top_case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    TearDown();
    SetUp();
    setup(8);
    const int root = make_root();
    const int child = make_child(root);
    node(root).mod = modification{};
    node(root).mod.kind = c.kind, node(root).mod.index = 1;
    node(root).mod.old_value = 1, node(root).mod.new_value = 1;
    const double x[3] = {6.6, 0.5, 1};
    EXPECT_EQ(check_ivbndup_use_x_add_coef(bnb_.get(), x, child), c.acted);
    EXPECT_DOUBLE_EQ(coef_y(), c.coef);
  }
}

// The marked equality x + z = 4 with z >= 1 gives x <= 3; with z >= 3.9999
// an integer-valued column's bound is rounded down to 0.
TEST_F(IvbCoef, MarkedEqualityRowsLowerTheBound) {
  setup(10);
  bnb_->lp.rowflags[1] |= ROWF_BINCOVER;
  double ub = 10;
  improve_uj_use_bcovers(bnb_.get(), 0, &ub);
  EXPECT_DOUBLE_EQ(ub, 3.0);
  bnb_->lp.colflags[0] |= COLF_IMPLINT;
  bnb_->lb[2] = 3.9999;
  ub = 10;
  improve_uj_use_bcovers(bnb_.get(), 0, &ub);
  EXPECT_DOUBLE_EQ(ub, 0.0);  // floor(0.0001 + 1e-4)
}

}  // namespace
}  // namespace tarvo_test

// Node modifications: apply then undo of every kind restores a fresh model
// exactly; infeasible integer changes are counted and still made; queued
// changes reach the model once, with the last value, and values equal to the
// model's bound are not sent; bin-node lists and the root rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

struct Snapshot {
  std::vector<double> lb, ub, rhs, coef;
  std::vector<char> type;
  std::vector<int> ilb, iub;
  bool operator==(const Snapshot &) const = default;
};

class Modification : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    // Columns 0-2 integer in [0, 5]; column 3 continuous in [0.1, 7.3].
    DenseMip d = make_dense_mip(4, 0, 5,
                                {{{1, 1, 1, 0.5}, 'L', 8}, {{1, -1, 0, 1}, 'G', -2},
                                 {{1, 1, 0, 0}, 'E', 3}},
                                {1, 2, 3, 1});
    d.lb[3] = 0.1;
    d.ub[3] = 7.3;
    build(d, true, {3});
  }
  Snapshot snap() {
    Snapshot s;
    const int n = model_->nvars, m = model_->ncons;
    s.lb.assign(model_->lb, model_->lb + n);
    s.ub.assign(model_->ub, model_->ub + n);
    s.rhs.assign(model_->rhs, model_->rhs + m);
    s.type.assign(model_->contype, model_->contype + m);
    s.coef.assign(model_->acoef, model_->acoef + model_->nnz_used);
    s.ilb.assign(bnb_->ip.ilb, bnb_->ip.ilb + bnb_->ip.nint);
    s.iub.assign(bnb_->ip.iub, bnb_->ip.iub + bnb_->ip.nint);
    return s;
  }
  int child_with(modification m) {
    const int root = make_root();
    int k;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &k), 0);
    node_initialize(&bnb_->pool, k, root, 1);
    node(k).mod = m;
    return k;
  }
};

modification mk(int8_t kind, int64_t oldv, int64_t newv, int index, int extra = 0) {
  modification m{};
  m.kind = kind;
  m.old_value = oldv;
  m.new_value = newv;
  m.index = index;
  m.extra = extra;
  return m;
}

TEST_F(Modification, ApplyThenUndoRestoresAFreshModelExactly) {
  const modification cases[] = {
      mk(MOD_INT_UB, 5, 2, 0),
      mk(MOD_INT_LB, 0, 3, 1),
      mk(MOD_RHS, 8, 6, 0, -1),
      mk(MOD_ROWTYPE, 1, 0, 0),
      mk(MOD_CONT_UB, mod_setd(7.3), mod_setd(0.3), 3),
      mk(MOD_CONT_LB, mod_setd(0.1), mod_setd(0.7), 3),
      mk(MOD_COEF_GE, mod_setd(1.0), mod_setd(2.5), 1, 0),
      mk(MOD_COEF_LE, mod_setd(1.0), mod_setd(-0.5), 0, 1),
      mk(MOD_SET, 0, 0, 0),
      mk(17, 0, 0, 0),
  };
  const Snapshot fresh = snap();
  for (const modification &m : cases) {
    const int k = child_with(m);
    apply_modification(k, bnb_.get(), 0, 1, 1);
    if (m.kind != MOD_SET && m.kind != 17) {
      EXPECT_NE(snap(), fresh) << int(m.kind);
    }
    undo_modification(k, bnb_.get(), 0, 1, 1);
    EXPECT_EQ(snap(), fresh) << "kind " << int(m.kind);
  }
}

TEST_F(Modification, InfeasibleChangeIsCountedAndStillMade) {
  const int k0 = child_with(mk(MOD_INT_LB, 0, 3, 0));
  EXPECT_EQ(apply_modification(k0, bnb_.get(), 0, 1, 1), 0);
  const int k1 = child_with(mk(MOD_INT_UB, 5, 2, 0));
  EXPECT_EQ(apply_modification(k1, bnb_.get(), 0, 1, 1), 1);
  EXPECT_EQ(bnb_->ip.iub[bnb_->ip.intmap[0]], 2);
  EXPECT_EQ(model_->ub[0], 2.0);
}

TEST_F(Modification, QueuedChangesArePushedOnceWithTheLastValue) {
  modification a = mk(MOD_INT_UB, 5, 4, 1), b = mk(MOD_INT_UB, 4, 3, 1);
  int inf;
  ASSERT_EQ(upperbound_apply(&a, bnb_.get(), 1, 0, &inf), 0);
  ASSERT_EQ(upperbound_apply(&b, bnb_.get(), 1, 0, &inf), 0);
  EXPECT_EQ(bnb_->tree.upper.count, 1);
  EXPECT_EQ(model_->ub[1], 5.0);  // not sent yet
  ASSERT_EQ(bnb_update_bounds_stack(bnb_.get(), nullptr), 0);
  EXPECT_EQ(model_->ub[1], 3.0);
  EXPECT_EQ(bnb_->tree.upper.count, 0);
  // A queued column whose final value equals the model's bound sends nothing.
  modification c = mk(MOD_INT_UB, 3, 3, 1);
  ASSERT_EQ(upperbound_apply(&c, bnb_.get(), 1, 0, &inf), 0);
  ASSERT_EQ(bnb_update_bounds_stack(bnb_.get(), nullptr), 0);
  EXPECT_EQ(model_->ub[1], 3.0);
}

TEST_F(Modification, RhsNeverLoosensAndEqualitiesStay) {
  modification loose = mk(MOD_RHS, 8, 9, 0, -1);  // <= row: 9 is looser than 8
  rhs_apply(&loose, bnb_.get());
  EXPECT_EQ(model_->rhs[0], 8.0);
  modification eq = mk(MOD_RHS, 3, 2, 2, -1);
  rhs_apply(&eq, bnb_.get());
  EXPECT_EQ(model_->rhs[2], 3.0);
  modification tight = mk(MOD_RHS, 12, 6, 0, -1);
  rhs_apply(&tight, bnb_.get());
  EXPECT_EQ(model_->rhs[0], 6.0);
  rhs_undo(&tight, bnb_.get());  // old 12 is looser than the reference 8
  EXPECT_EQ(model_->rhs[0], 8.0);
}

TEST_F(Modification, BinListRootRuleAndRedundantEntries) {
  const int root = make_root();
  node(root).mod = mk(MOD_INT_UB, 5, 1, 0);  // a root's own change is never applied
  int e;
  ASSERT_EQ(node_get_freebinNode(&bnb_->pool, &e), 0);
  bnb_->pool.bin_nodes[e] = binNode{~2, -1};  // fix column 2 to 0 (upper bound 1 -> 0)
  node(root).binhead = e;
  apply_modification(root, bnb_.get(), 0, 1, 1);
  EXPECT_EQ(model_->ub[0], 5.0);
  EXPECT_EQ(model_->ub[2], 0.0);
  undo_modification(root, bnb_.get(), 0, 1, 0);  // withlist 0: the list stays applied
  EXPECT_EQ(model_->ub[2], 0.0);
  undo_bin_modification(root, bnb_.get(), 0, 1);
  EXPECT_EQ(model_->ub[2], 1.0);
  // An entry that fixes to 1 a column whose lower bound is already 1 is
  // removed from the list when applied with clip.
  modification lb1 = mk(MOD_INT_LB, 0, 1, 1);
  int inf;
  lowerbound_apply(&lb1, bnb_.get(), 0, 0, &inf);
  bnb_->pool.bin_nodes[e] = binNode{1, -1};
  node(root).binhead = e;
  apply_bin_modification(root, bnb_.get(), 0, 1);
  EXPECT_EQ(node(root).binhead, -1);
}

}  // namespace
}  // namespace tarvo_test

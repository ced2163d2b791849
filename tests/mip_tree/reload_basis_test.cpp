// A node's stored basis goes back into the working model after trial solves
// left another one there; the root of the tree stands for node -1, and
// nothing is loaded unless asked.
#include <gtest/gtest.h>

#include <vector>

#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class ReloadBasis : public TreeTest {};

TEST_F(ReloadBasis, StoredBasisComesBack) {
  build(make_dense_mip(3, 0, 4, {{{1, 2, 1}, 'L', 5.5}, {{2, 1, 0}, 'L', 4.5}}, {-1, -2, -1}));
  int st = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &st), 0);
  ASSERT_EQ(bnb_create_basis_pool(bnb_.get()), 0);
  const int root = make_root();
  ASSERT_GE(bnb_storebasic_pool(bnb_.get(), root), 0);
  std::vector<int> cb(3), rb(2), cb2(3), rb2(2);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  // The slack basis replaces it, as a trial's solve would.
  const std::vector<int> slack_c(3, ZQ_BASTYPE_ATLO), slack_r = {0, 1};
  ASSERT_NE(cb, slack_c);  // the optimum has basic columns
  auto load_slack = [&] { ASSERT_EQ(ZQloadBasis(model_, slack_c.data(), slack_r.data()), 0); };
  load_slack();
  reload_basis(bnb_.get(), -1, 0);  // not asked: nothing loaded
  ASSERT_EQ(ZQgetBasis(model_, cb2.data(), rb2.data()), 0);
  EXPECT_EQ(cb2, slack_c);
  reload_basis(bnb_.get(), -1, 1);
  ASSERT_EQ(ZQgetBasis(model_, cb2.data(), rb2.data()), 0);
  EXPECT_EQ(cb2, cb);
  EXPECT_EQ(rb2, rb);
}

// A basis pool that has outgrown the node pool (here at once: the node pool
// holds 8 nodes) grows only for nodes above depth 50: a deeper node, or a
// basis stored for no node, then gets no slot once every slot is taken.
// Keeping the tree in memory lets the pool grow for every node.
TEST_F(ReloadBasis, LargePoolGrowsOnlyForShallowNodes) {
  build(make_dense_mip(3, 0, 4, {{{1, 2, 1}, 'L', 5.5}, {{2, 1, 0}, 'L', 4.5}}, {-1, -2, -1}));
  int st = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &st), 0);
  ASSERT_EQ(bnb_create_basis_pool(bnb_.get()), 0);
  const int root = make_root();
  auto at_depth = [&](int depth) {
    int k = -1;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &k), 0);
    node_initialize(&bnb_->pool, k, root, depth);
    node(k).mod = modification{};
    return k;
  };
  const int deep = at_depth(50), shallow = at_depth(49);
  bnb_->keepinmem = 0;
  constexpr int kCap = 100000;
  int stored = 0;
  while (stored < kCap && bnb_storebasic_pool(bnb_.get(), deep) >= 0) ++stored;
  ASSERT_LT(stored, kCap);  // the pool stopped growing
  EXPECT_GE(stored, 100);   // every slot it was made with was handed out
  EXPECT_EQ(node(deep).basis, -1);
  EXPECT_EQ(bnb_storebasic_pool(bnb_.get(), -1), -1);
  EXPECT_GE(bnb_storebasic_pool(bnb_.get(), shallow), 0);
  bnb_->keepinmem = 1;
  EXPECT_GE(bnb_storebasic_pool(bnb_.get(), deep), 0);
  EXPECT_GE(bnb_storebasic_pool(bnb_.get(), -1), 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Loading a node's basis at a node of the search fits the cut pool to it: a
// pooled cut out of use that the basis holds nonbasic (it was tight where
// the basis was stored) comes back into the relaxation, and, when slack cuts
// age out at all, an old active cut the basis holds basic leaves. A reload
// that does not ask for the check leaves the pool alone.
class LoadedBasisCuts : public TreeTest {
 protected:
  // Binaries x0..x2 under two rows; cut 0 (x0 + x1 <= 1.5) is out of use,
  // cut 1 (x0 + x1 + x2 <= 2.5) in use and 25 relaxations old. The root's
  // stored basis has x0 basic, both model rows and cut 1 basic, cut 0 at
  // its bound.
  void SetUpPool() {
    build(make_dense_mip(3, 0, 4, {{{1, 2, 1}, 'L', 5.5}, {{2, 1, 0}, 'L', 4.5}}, {-1, -2, -1}));
    add_cut({0, 1}, 1.5);
    add_cut({0, 1, 2}, 2.5);
    const int first = 0;
    ASSERT_EQ(ZQunsetCutsActive(model_, 1, &first), 0);
    pool()->slackage[1] = 25;
    ASSERT_EQ(bnb_create_basis_pool(bnb_.get()), 0);
    root_ = make_root();
    const std::vector<int> cstat = {0, ZQ_BASTYPE_ATLO, ZQ_BASTYPE_ATLO};
    const std::vector<int> rstat = {0, 0, ZQ_BASTYPE_ATLO, 0};
    int kind = 0;
    const int ints = node_basic_size(&bnb_->bpool, cstat.data(), 3, 4, &kind);
    const int slot = node_get_free_basic(&bnb_->bpool, ints, 1);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(node_pack_basic(&bnb_->bpool, slot, cstat.data(), rstat.data(), 4, 3, ints, kind,
                              model_),
              0);
    node(root_).basis = slot;
  }
  void add_cut(const std::vector<int> &cols, double rhs) {
    const std::vector<double> vals(cols.size(), 1.0);
    const int starts[2] = {0, static_cast<int>(cols.size())};
    const char status = CP_ACTIVE, sense = 'L';
    ASSERT_EQ(ZQaddCuts(model_, 1, &status, &sense, starts, vals.data(), 0.0, cols.data(), &rhs,
                        0, 0),
              0);
  }
  cutpool *pool() { return model_->mip->cutpool; }
  int root_ = -1;
};

TEST_F(LoadedBasisCuts, PoolFollowsTheLoadedRowStatuses) {
  struct Case {
    int check;      // the load asks for the check
    int age_limit;  // relaxations a basic slack cut may stay (0: cuts never age out)
    int result;     // -1 when a cut came back into use
    char cut0, cut1;
  };
  const std::vector<Case> cases = {
      {0, 20, 0, CP_INACTIVE, CP_ACTIVE},  // a plain reload: the pool as it was
      {1, 20, -1, CP_ACTIVE, CP_INACTIVE},  // the tight cut back, the old slack one out
      {1, 30, -1, CP_ACTIVE, CP_ACTIVE},  // the slack cut not old enough yet
      {1, 0, -1, CP_ACTIVE, CP_ACTIVE},  // no ageing: cuts only come back
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "check " << c.check << " age limit " << c.age_limit);
    TearDown();
    SetUp();
    SetUpPool();
    bnb_->makecut_inactive_count = c.age_limit;
    EXPECT_EQ(bnb_loadbasic_pool(bnb_.get(), root_, c.check), c.result);
    EXPECT_EQ(pool()->status[0], c.cut0);
    EXPECT_EQ(pool()->status[1], c.cut1);
    EXPECT_EQ(bnb_->start_state, START_USABLE);
  }
}

}  // namespace
}  // namespace tarvo_test

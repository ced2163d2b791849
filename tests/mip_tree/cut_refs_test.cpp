// Cut indices held by the tree across pool deletions. The sons of a cut
// branch name their cut by row index; the search deletes other cuts (slack
// cuts of the tree's cut rounds) while they wait. After a deletion the sons
// still act on their own cut, never on the cut that moved into its old
// place; a son whose cut was deleted carries no change. The search's
// objective-level cut reference follows its cut the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class CutRefs : public TreeTest {
 protected:
  // Binaries x0..x3, one row; the pool holds an ordinary cut (0), the
  // branching cut x2 + x3 (1) and a later ordinary cut x0 <= 1 (2), all
  // inactive; the root has the two cut sons sum <= 0 and sum >= 1.
  void SetUpTree() {
    build(make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 3}}, {1, 1, 2, 2}));
    bnb_->zero_tol = 1e-10;
    root_ = make_root(0);
    bnb_->cur_node = root_;
    file_ordinary({0, 1}, {1, 1}, 1.5);
    const int lits[2] = {2, 3};
    ASSERT_EQ(add_cut_son(bnb_.get(), 2, lits, &cut_), 1);
    ASSERT_EQ(cut_, 1);
    file_ordinary({0}, {1}, 1);
    ASSERT_EQ(make_cut_sons(bnb_.get(), root_, cut_, 2, true, 0, 1, 0, 0, &le_, &ge_), 0);
  }
  void file_ordinary(std::vector<int> cols, std::vector<double> vals, double rhs) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, bnb_.get(), 0);
    int filed = 0;
    ASSERT_EQ(bnb_add_cut(&ctx, 1, 1, static_cast<int>(cols.size()), cols.data(), vals.data(),
                          1e-10, rhs, &filed, 1, nullptr, 0, "GMRY"),
              CUT_FILED);
    const int last = cp_num_cuts(model_) - 1;
    ZQunsetCutsActive(model_, 1, &last);
  }
  void remove(int cut) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, bnb_.get(), 1);
    ASSERT_EQ(cut_delete_list(&ctx, 1, &cut), 1);
  }
  // "status sense rhs columns" of pooled cut c.
  std::string describe(int c) {
    char st = 0, sense = 0, cls = 0;
    int nnz = 0, *cols = nullptr;
    double *vals = nullptr, rhs = 0;
    ZQgetCutPrt(model_, c, &st, &sense, &cls, &nnz, &cols, &vals, &rhs);
    std::string s = std::to_string(st != 0) + " " + sense + " " + std::to_string(rhs);
    for (int t = 0; t < nnz; ++t) s += " " + std::to_string(cols[t]);
    return s;
  }
  // One stored basis shared by the three nodes: x0 basic, the model row
  // basic, cuts 0 and 2 basic, the branching cut 1 tight.
  void store_shared_basis(int reserve) {
    const int B = 0, L = ZQ_BASTYPE_ATLO;
    BasicPool &bp = bnb_->bpool;
    ASSERT_EQ(node_create_BasicPool(&bp, 8, 4, 4, reserve), 0);
    ASSERT_EQ(bp.packed, reserve == 0 ? 1 : 0);
    const std::vector<int> cstat = {B, L, L, L}, rstat = {B, B, L, B};
    int kind = 0;
    const int ints = node_basic_size(&bp, cstat.data(), 4, 4, &kind);
    const int slot = node_get_free_basic(&bp, ints, 1);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(node_pack_basic(&bp, slot, cstat.data(), rstat.data(), 4, 4, ints, kind, model_), 0);
    for (int k : {root_, le_, ge_}) node(k).basis = slot;
    bp.use_counts[slot] = 2;
  }
  int root_ = -1, cut_ = -1, le_ = -1, ge_ = -1;
};

TEST_F(CutRefs, SonsActOnTheirOwnCutAfterDeletions) {
  struct Case {
    int deleted;                        // pool index deleted while the sons wait
    int son_cut;                        // pool index the sons name afterwards, -1 none
    std::vector<std::string> at_son;    // the pool when the search is at the L son
  };
  const std::string inactive_bound = "0 L " + std::to_string(1.0) + " 0";
  const std::string active_son = "1 L " + std::to_string(0.0) + " 2 3";
  const std::string inactive_first = "0 L " + std::to_string(1.5) + " 0 1";
  const std::vector<Case> cases = {
      // An earlier cut goes: the branching cut moves to 0, the later one to 1.
      {0, 0, {active_son, inactive_bound}},
      // A later cut goes: nothing moves.
      {2, 1, {inactive_first, active_son}},
      // The branching cut itself goes: the sons change nothing.
      {1, -1, {inactive_first, inactive_bound}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("deleted " + std::to_string(c.deleted));
    TearDown();
    SetUp();
    SetUpTree();
    remove(c.deleted);
    ASSERT_EQ(cp_num_cuts(model_), 2);
    for (int s : {le_, ge_}) {
      if (c.son_cut < 0) {
        EXPECT_EQ(node(s).mod.kind, MOD_NONE);
      } else {
        EXPECT_EQ(node(s).mod.index, bnb_->lp.m + c.son_cut);
      }
    }
    int inf = -1;
    ASSERT_EQ(node_constructLP(root_, le_, bnb_.get(), &inf, 0), 0);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(describe(k), c.at_son[k]) << "cut " << k;
    // Back at the root every cut is out of use again.
    ASSERT_EQ(node_constructLP(le_, root_, bnb_.get(), &inf, 0), 0);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(describe(k)[0], '0') << "cut " << k;
  }
}

TEST_F(CutRefs, ObjectiveLevelCutReferenceFollowsItsCut) {
  struct Case {
    int deleted, pos_after, flags_after;
  };
  for (const Case c : {Case{0, 2, 2}, Case{2, 0, 0}, Case{1, 2, 2}}) {
    SCOPED_TRACE("deleted " + std::to_string(c.deleted));
    TearDown();
    SetUp();
    SetUpTree();
    bnb_->objcut_pos = 3;  // the last cut, position + 1
    bnb_->objcut_flags = 2;
    remove(c.deleted);
    EXPECT_EQ(bnb_->objcut_pos, c.pos_after);
    EXPECT_EQ(bnb_->objcut_flags, c.flags_after);
  }
}

// A stored basis names cut rows by position too: after a deletion the
// nodes' basis holds every remaining cut's own status (the deleted cut's
// row gone), in both layouts of the basis pool, and the nodes sharing it
// still share it.
TEST_F(CutRefs, StoredBasesFollowTheirCuts) {
  struct Case {
    int reserve;               // row reserve of the pool: 400 index lists, 0 bit-packed
    int deleted;               // basic cut deleted while the nodes wait
    std::vector<int> rows_after;  // statuses of the model row and the two cuts left
  };
  const int B = 0, L = ZQ_BASTYPE_ATLO;
  const std::vector<Case> cases = {
      {400, 0, {B, L, B}}, {400, 2, {B, B, L}}, {0, 0, {B, L, B}}, {0, 2, {B, B, L}}};
  for (const Case &c : cases) {
    SCOPED_TRACE("reserve " + std::to_string(c.reserve) + " deleted " + std::to_string(c.deleted));
    TearDown();
    SetUp();
    SetUpTree();
    store_shared_basis(c.reserve);
    BasicPool &bp = bnb_->bpool;
    remove(c.deleted);
    const int now = node(root_).basis;
    ASSERT_GE(now, 0);
    EXPECT_EQ(node(le_).basis, now);
    EXPECT_EQ(node(ge_).basis, now);
    EXPECT_EQ(node_usebasic(&bp, now), 2);
    EXPECT_EQ(node_basic_rows(&bp, now), 3);
    std::vector<int> cs(5), rs(4);
    int stored = 0;
    ASSERT_EQ(node_unpack_basic(&bp, now, cs.data(), rs.data(), 3, 4, &stored, model_), 1);
    for (int &r : rs) r = r >= 0 ? B : r;
    rs.resize(3);
    EXPECT_EQ(rs, c.rows_after);
    EXPECT_GE(cs[0], 0);  // x0 still basic
  }
}

// The heuristics that file cuts of their own (the pump, the objective-bound
// and reduced-cost restrictions) take them back as the pool's newest cuts on
// the way out. The nodes' stored basis loses those rows too, so a cut filed
// afterwards in the same place never starts with the status of the one taken
// back.
TEST_F(CutRefs, NewestCutsTakenBackLeaveTheStoredBasesToo) {
  for (int reserve : {400, 0}) {
    SCOPED_TRACE("reserve " + std::to_string(reserve));
    TearDown();
    SetUp();
    SetUpTree();
    store_shared_basis(reserve);
    cut_ctx ctx;
    cut_ctx_init(&ctx, bnb_.get(), 0);
    int buf[2] = {0, 0};
    delete_cuts(&ctx, 1, buf);
    ASSERT_EQ(cp_num_cuts(model_), 2);
    const int now = node(root_).basis;
    ASSERT_GE(now, 0);
    for (int k : {le_, ge_}) EXPECT_EQ(node(k).basis, now);
    EXPECT_EQ(node_basic_rows(&bnb_->bpool, now), 3);
    file_ordinary({1}, {1}, 1);
    EXPECT_EQ(node_basic_rows(&bnb_->bpool, node(root_).basis), 3);
  }
}

}  // namespace
}  // namespace tarvo_test

// The instruction cut list: growth (the 64th append doubles the capacity),
// deep copies, the removal of idle cut rows with the renumbering of the
// statuses, the stores of a box's cuts (own list and another worker's), a
// box that held earlier positions holding exactly the new ones, and eight
// workers storing into the shared list at once (run under TSan too).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "global/cuts/inst_cutlist.h"
#include "global/relax/relax_state.h"
#include "instruct/store.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

void fill(InstCutlist &l, int n, double tag, int status = 0) {
  for (int k = 0; k < n; ++k) {
    const double c[3] = {tag, double(k), -1};
    ASSERT_EQ(AppendInstCutlist(&l, 1, k, 'G', tag + k, 3, c, status, nullptr), 0);
  }
}

TEST(InstCutlist, GrowsFromSixtyFourAndDoublesAtTheSixtyFourthAppend) {
  InstCutlist *l = new InstCutlist;
  EXPECT_EQ(l->capacity, 0);
  fill(*l, 63, 0);
  EXPECT_EQ(l->capacity, 64);
  fill(*l, 1, 0);
  EXPECT_EQ(l->count, 64);
  EXPECT_EQ(l->capacity, 128);
  EXPECT_EQ(l->entries[63].coef[1], 0);  // the one entry of the second fill
  EXPECT_EQ(l->entries[62].rhs, 62);
  DeleteInstCutlist(&l);
  EXPECT_EQ(l, nullptr);
  DeleteInstCutlist(&l);  // an absent list only clears the pointer
}

class CutlistModels : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    for (auto *&m : models_) m = ZQcreateModel(env_, &rc);
  }
  void TearDown() override {
    for (auto *&m : models_) ZQdeleteModel(&m);
    ZQdeleteEnv(&env_);
  }
  // An LP of `rows` rows x0 + x1 {type} 1 with a solution block whose
  // duals and slacks the test sets.
  ZQmodel *lp(int rows, const char *types) {
    ZQmodel *m = models_[0];
    std::vector<double> cost = {1, 1}, rhs(rows, 1), coef, lb = {0, 0}, ub = {1, 1};
    std::vector<int> beg = {0, rows, 2 * rows}, len = {rows, rows}, idx;
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < rows; ++r) idx.push_back(r), coef.push_back(1);
    EXPECT_EQ(ZQloadLPData(m, rows, 2, ZQ_MIN, 0, cost.data(), rhs.data(), types, 2 * rows,
                           beg.data(), len.data(), coef.data(), idx.data(), lb.data(), ub.data()),
              0);
    EXPECT_EQ(ZQallocateSolution(m), 0);
    for (int r = 0; r < rows; ++r) m->sol->y[r] = 0, m->sol->slack[r] = 0;
    return m;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *models_[2] = {nullptr, nullptr};
};

TEST_F(CutlistModels, IdleCutRowsLeaveAndStatusesFollowTheirRows) {
  ZQmodel *c = lp(10, "LLLLLLLLLL");
  relax_state_get(c)->first_cut_row = 2;
  double t = 0;
  ZQgetModelDouParameter(c, ZQ_DPARAM_SOLVER_OPTTOL, &t);
  c->sol->slack[5] = 2 * t;   // 'L' with room, no dual: removed
  c->sol->slack[8] = 2 * t;   // a tangent row outside the list: removed
  c->sol->slack[1] = 2 * t;   // before the first cut row: kept
  c->sol->slack[6] = 2 * t, c->sol->y[6] = 2 * t;  // a dual: kept
  InstCutlist *l = inst_cutlist_get(models_[1]);
  fill(*l, 4, 0);
  const int st[4] = {5, -1, 7, 9};
  for (int k = 0; k < 4; ++k) l->status[k] = st[k];
  ASSERT_EQ(UpdateInstCutlist(c, models_[1]), 0);
  EXPECT_EQ(c->ncons, 8);
  EXPECT_EQ(std::vector<int>(l->status, l->status + 4), (std::vector<int>{-1, -1, 6, 7}));
}

TEST_F(CutlistModels, RowTypesAndAStaleSolutionBlock) {
  ZQmodel *c = lp(4, "GELL");
  relax_state_get(c)->first_cut_row = 1;
  double t = 0;
  ZQgetModelDouParameter(c, ZQ_DPARAM_SOLVER_OPTTOL, &t);
  c->sol->slack[1] = -2 * t;  // 'G' satisfied with room: removed
  c->sol->slack[2] = 5;       // 'E' never removed
  c->sol->slack[3] = t / 2;   // within the tolerance: kept
  c->sol->nrows = 3;          // made for another row count: nothing happens
  ASSERT_EQ(UpdateInstCutlist(c, models_[1]), 0);
  EXPECT_EQ(c->ncons, 4);
  c->sol->nrows = 4;
  ASSERT_EQ(UpdateInstCutlist(c, models_[1]), 0);
  EXPECT_EQ(c->ncons, 3);
  EXPECT_EQ(c->contype[1], 'E');
}

TEST_F(CutlistModels, CopiesAreDeepAndAnEmptyListCopiesEmpty) {
  ZQmodel *m = models_[1];
  InstCutlist empty;
  EXPECT_EQ(CopyInstCutlist(&empty, m), ZQERR_ILLEGAL_NULL_POINTER);  // no instruction store
  ASSERT_EQ(ZQallocateInstruction(m), 0);
  ASSERT_EQ(CopyInstCutlist(&empty, m), 0);
  EXPECT_EQ(inst_cutlist_peek(m)->capacity, 0);
  EXPECT_EQ(inst_cutlist_peek(m)->entries, nullptr);
  EXPECT_EQ(CopyInstCutlist(nullptr, m), 0);
  EXPECT_EQ(CopyInstCutlist(&empty, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  InstCutlist *src = new InstCutlist;
  fill(*src, 3, 10, 4);
  src->status[1] = -1;
  ASSERT_EQ(CopyInstCutlist(src, m), 0);
  const InstCutlist *c = inst_cutlist_peek(m);
  ASSERT_EQ(c->count, 3);
  EXPECT_EQ(c->capacity, 64);
  EXPECT_EQ(std::vector<int>(c->status, c->status + 3), (std::vector<int>{4, -1, 4}));
  EXPECT_NE(c->entries[2].coef, src->entries[2].coef);
  EXPECT_EQ(c->entries[2].coef[1], 2);
  EXPECT_EQ(c->entries[2].rhs, 12);
  DeleteInstCutlist(&src);
  EXPECT_EQ(inst_cutlist_peek(m)->entries[2].coef[0], 10);  // the copy outlives its source
}

TEST(InstCutlistStore, OwnListRecordsPositionsAndAnotherListAppendsCopies) {
  InstCutlist *shared_p = new InstCutlist, *other_p = new InstCutlist;
  InstCutlist &shared = *shared_p, &other = *other_p;
  fill(shared, 5, 0, 3);
  shared.status[3] = -1;
  BoxCutIndex box;
  ASSERT_EQ(StoreInstCutlist(&shared, 2, &shared, &box), 0);
  EXPECT_EQ(std::vector<int>(box.index, box.index + box.count), (std::vector<int>{2, 4}));
  EXPECT_EQ(shared.count, 5);
  fill(other, 3, 100, 0);
  other.status[0] = -1;
  // the box held two positions: it now holds exactly the two of this call
  ASSERT_EQ(StoreInstCutlist(&shared, 0, &other, &box), 0);
  EXPECT_EQ(shared.count, 7);
  EXPECT_EQ(std::vector<int>(box.index, box.index + box.count), (std::vector<int>{5, 6}));
  EXPECT_EQ(shared.entries[6].coef[0], 100);
  EXPECT_EQ(shared.entries[6].coef[1], 2);
  EXPECT_NE(shared.entries[6].coef, other.entries[2].coef);
  box_cut_index_free(box);
  EXPECT_EQ(StoreInstCutlist(nullptr, 0, &other, &box), 0);
  DeleteInstCutlist(&shared_p), DeleteInstCutlist(&other_p);
}

// Eight workers store their boxes' cuts into the shared list while the
// first worker appends its own: every copy lands once, with its data.
TEST(InstCutlistStore, EightWorkersStoreIntoTheSharedListAtOnce) {
  constexpr int kWorkers = 8, kCuts = 150;
  InstCutlist *shared = new InstCutlist;
  std::vector<InstCutlist *> slots;
  for (int w = 0; w < kWorkers; ++w) {
    slots.push_back(new InstCutlist);
    fill(*slots.back(), kCuts, 1000.0 * (w + 1));
  }
  std::vector<BoxCutIndex> boxes(kWorkers);
  std::vector<int> rcs(kWorkers + 1, -1);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w)
    threads.emplace_back([&, w] {
      int rc = 0;
      for (int round = 0; round < 3 && !rc; ++round)
        rc = StoreInstCutlist(shared, round * 50, slots[w], &boxes[w]);
      rcs[w] = rc;
    });
  threads.emplace_back([&] {
    int rc = 0;
    for (int k = 0; k < 200 && !rc; ++k) {
      const double c[1] = {-1};
      rc = AppendInstCutlist(shared, 2, 0, 'L', 0, 1, c, 0, nullptr);
    }
    rcs[kWorkers] = rc;
  });
  for (auto &t : threads) t.join();
  for (int rc : rcs) EXPECT_EQ(rc, 0);
  int expect = 200;
  for (int round = 0; round < 3; ++round) expect += kWorkers * (kCuts - round * 50);
  EXPECT_EQ(shared->count, expect);
  std::vector<int> seen(static_cast<size_t>(shared->count), 0);
  for (int w = 0; w < kWorkers; ++w) {
    ASSERT_EQ(boxes[w].count, kCuts - 100);  // the last round's positions only
    for (int k = 0; k < boxes[w].count; ++k) {
      const CutEntry &e = shared->entries[boxes[w].index[k]];
      EXPECT_EQ(e.coef[0], 1000.0 * (w + 1));
      EXPECT_EQ(e.coef[1], 100 + k);
      ++seen[static_cast<size_t>(boxes[w].index[k])];
    }
    box_cut_index_free(boxes[w]);
    DeleteInstCutlist(&slots[w]);
  }
  for (int s : seen) EXPECT_LE(s, 1);
  DeleteInstCutlist(&shared);
}

}  // namespace

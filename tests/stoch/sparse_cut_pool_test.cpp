// The sparse cut pool's append: a cut without nonzeros (the empty
// feasibility cut of a slave that no master point repairs) is appended
// like any other, capacities grow by a fifth over what the append needs,
// and a source whose row starts do not span its nonzeros leaves the
// destination's counts as they were.
#include <gtest/gtest.h>

#include <algorithm>

#include "stoch/sparse_cut_pool.h"
#include "tarvo.h"

namespace {

// A pool of `cuts` cuts of `per` nonzeros each (columns 0, 1, ...).
SparseCutPool *filled(int cuts, int per) {
  int rc = 0;
  SparseCutPool *p = ZOV_newSparseCutPool(std::max(cuts * per, 1), std::max(cuts, 1), &rc);
  for (int k = 0; k < cuts; ++k) {
    p->rowStart[static_cast<size_t>(k)] = k * per;
    for (int e = 0; e < per; ++e) p->colIndex[static_cast<size_t>(k * per + e)] = e, p->coef[static_cast<size_t>(k * per + e)] = 1.0 + e;
    p->sense[static_cast<size_t>(k)] = 'G', p->rhs[static_cast<size_t>(k)] = k, p->child[static_cast<size_t>(k)] = k, p->flags[static_cast<size_t>(k)] = 0;
  }
  p->rowStart[static_cast<size_t>(cuts)] = cuts * per;
  p->nCuts = cuts, p->nNonzeros = cuts * per;
  return p;
}

TEST(SparseCutPool, Appends) {
  struct Case { int destCuts, destPer, srcCuts, srcPer, minCutCap, minNzCap; };
  const Case cases[] = {
      {0, 0, 1, 0, 1, 1},      // an empty cut into an empty pool
      {0, 0, 1, 3, 1, 3},      // 1-cut pool takes a cut of 3 nonzeros
      {10, 10, 10, 10, 24, 240},
  };
  for (const Case &c : cases) {
    SparseCutPool *d = filled(c.destCuts, c.destPer), *s = filled(c.srcCuts, c.srcPer);
    ASSERT_EQ(ZOV_addSBDSparseCut2SparseCutPool(nullptr, d, s), 0);
    EXPECT_EQ(d->nCuts, c.destCuts + c.srcCuts);
    EXPECT_EQ(d->nNonzeros, c.destCuts * c.destPer + c.srcCuts * c.srcPer);
    EXPECT_GE(d->cutCapacity, c.minCutCap);
    EXPECT_GE(d->nzCapacity, c.minNzCap);
    EXPECT_EQ(d->rowStart[static_cast<size_t>(d->nCuts)], d->nNonzeros);
    ZOV_deleteSparseCutPool(&d), ZOV_deleteSparseCutPool(&s);
  }
}

TEST(SparseCutPool, InconsistentSourceLeavesTheCounts) {
  SparseCutPool *d = filled(2, 2), *s = filled(2, 2);
  s->nNonzeros = 3;  // the row starts span 4
  EXPECT_EQ(ZOV_addSBDSparseCut2SparseCutPool(nullptr, d, s), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(d->nCuts, 2);
  EXPECT_EQ(d->nNonzeros, 4);
  EXPECT_EQ(ZOV_addSBDSparseCut2SparseCutPool(nullptr, d, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  ZOV_deleteSparseCutPool(&d), ZOV_deleteSparseCutPool(&s);
}

}  // namespace

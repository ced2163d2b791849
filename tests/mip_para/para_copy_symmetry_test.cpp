// Orbital fixing in the slave copies of a search record: a slave goes on
// fixing orbits with the master's symmetry data, which it reads but never
// frees, and the tree it shares with its source keeps its paths (every
// node of both trees is marked as copied, so that the path tidying of
// either tree stops there instead of folding the branchings above the
// split into bin-node entries, which orbital fixing does not read).
#include <gtest/gtest.h>

#include <vector>

#include "common/mip_oracle.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/para/para.h"
#include "mip/sym/sym.h"
#include "mip_bnb/bnb_fixture.h"
#include "mip_para/para_record_fixture.h"
#include "model/model.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// Items of two weights into one knapsack: items of one weight are
// interchangeable.
DenseMip twin_items(int n) {
  DenseMip d;
  d.n = n, d.m = 1;
  d.a.resize(static_cast<size_t>(n));
  d.lb.assign(n, 0.0), d.ub.assign(n, 1.0), d.cost.resize(n);
  for (int j = 0; j < n; ++j) d.a[j] = j % 2 ? 7 : 5, d.cost[j] = j % 2 ? 9 : 6;
  d.rhs = {3.5 * n};
  d.sense = {'L'};
  d.objsense = -1;
  return d;
}

class ParaCopySymmetry : public ParaRecord {};

TEST_F(ParaCopySymmetry, SlavesFixOrbitsOnTheMastersDataAndTheSharedTreeKeepsItsPaths) {
  open(twin_items(8));
  int err = 0;
  ZQsetModelIntParameter(b_.model, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 2);  // generators, as the search
  SymInfo *info = ZQIsearchSymInfo(b_.model, &err);
  ASSERT_EQ(err, 0);
  ASSERT_NE(info, nullptr);
  ASSERT_GT(info->num_generators, 0);
  ZQIdeleteSymInfo(reinterpret_cast<SymInfo **>(&b_.syminfo));
  b_.syminfo = info;
  b_.orbital_fixing = 1;
  ASSERT_GT(b_.pool.used, 0);
  para_slot s1, s2;
  ASSERT_EQ(bnb_para_copy_b(&b_, &s1), 0);
  ASSERT_EQ(bnb_para_copy_b(s1.b, &s2), 0);  // a slave split from a slave
  for (const bnbdata *c : {s1.b, s2.b}) {
    EXPECT_EQ(c->syminfo, info);
    EXPECT_EQ(c->orbital_fixing, 1);
  }
  const bnbdata *trees[] = {&b_, s1.b, s2.b};
  for (const bnbdata *c : trees)
    for (int k = 0; k < c->pool.used; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NE(c->pool.nodes[k].flags2 & NODE2_COPIED, 0);
    }
  // Releasing the slaves leaves the master's symmetry data whole: its
  // orbits are still read (and the master frees it once, at unload).
  bnb_para_delete_b(&s2);
  bnb_para_delete_b(&s1);
  std::vector<int> work(3 * info->ncols), members(info->ncols), starts(info->ncols + 1);
  const int fixed[1] = {0};
  int count = 0;
  EXPECT_EQ(ZQIgetStabilizerOrbits(info, fixed, 1, work.data(), 3 * info->ncols, members.data(),
                                   starts.data(), &count),
            0);
  EXPECT_GT(count, 0);
  EXPECT_LT(count, info->ncols);  // the odd items still swap among themselves
}

}  // namespace
}  // namespace tarvo_test

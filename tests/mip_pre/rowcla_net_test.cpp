// The row classification of the presolve reads the working right-hand
// sides: rows over columns fixed by their bounds as loaded are judged by
// the right-hand side less the fixed activity, and rows whose sums are
// refreshed are refreshed against the working right-hand sides.
#include "mip/data/lpdata_classify.h"
#include "mip_pre_fixture.h"
#include "common/mip_fixture.h"

namespace {

// The generic classifier told that the right-hand sides exclude the fixed
// columns refreshes an unsafe row against them (not against a model's):
// x0 + x1 + x2 <= 1 net of x2 fixed at 2 keeps sums that count x2 at 2
// against the whole right-hand side 3, and is not taken for redundant.
TEST(RowClassifier, NetRightHandSidesRefreshTheSums) {
  const auto d = tarvo_test::make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}});
  MipKernel k(d, {true, true, true});
  k.lb[2] = k.ub[2] = 2.0;
  k.ilb[k.intmap[2]] = k.iub[k.intmap[2]] = 2;
  k.lp.rowflags[0] |= ROWF_UNSAFE;
  std::vector<char> cls(2, 0);
  std::vector<double> work(6);
  lpdata_rowcla_args a{};
  a.cls = cls.data();
  a.t = 1e-7, a.u = 1e-10;
  a.intmap = k.intmap.data(), a.ilb = k.ilb.data(), a.iub = k.iub.data();
  a.lb = k.lb.data(), a.ub = k.ub.data(), a.rhs = k.rhs.data(), a.rhs_net = 1;
  a.work = work.data();
  ASSERT_EQ(lpdata_rowcla(&k.lp, &a), 0);
  EXPECT_FALSE(k.lp.rowflags[0] & ROWF_UNSAFE);
  EXPECT_NEAR(k.lp.row_minres[0], 1.0, 1e-12);   // 3 - (0 + 0 + 2)
  EXPECT_NEAR(k.lp.row_maxres[0], -1.0, 1e-12);  // 3 - (1 + 1 + 2)
  EXPECT_NE(cls[0], RCLS_REMOVED);
}

}  // namespace

namespace mippre_test {
namespace {

// x0 and x1 fixed by their bounds as loaded; the rows over them alone hold
// exactly, and the model's optimum comes from x2.
TEST_F(PresolvedSolve, RowsOverFixedColumnsAreJudgedNetOfThem) {
  Spec s;
  s.rows = {{1, 1, 0}, {2, -1, 0}, {1, 0, 1}};
  s.sense = "ELL";
  s.rhs = {3, 0, 5};
  s.lb = {1, 2, 0};
  s.ub = {1, 2, 10};
  s.cost = {1, 1, -1};
  s.types = "IIC";
  for (int level : {0, 3070}) expect_optimum_at(s, level, 3 - 4, 1e-9);
}

}  // namespace
}  // namespace mippre_test

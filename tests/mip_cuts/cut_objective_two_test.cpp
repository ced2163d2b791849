// Two-value objective cuts: the hull faces of find_face and the count cuts,
// checked against the integer points that beat the incumbent.
#include <algorithm>
#include <numeric>
#include <random>

#include "mip_cuts/cut_fixture.h"
#include "mip/tree/tree.h"

namespace tarvo_test {
namespace {

TEST(FindFace, WalksTheHullAlongTheLargerMagnitude) {
  // a = 3, b = 2, I = 7: hull points (0, 3), (1, 2), (2, 0); faces P + Q <= 3
  // and 2P + Q <= 4; at (1.5, 1.25) the second is violated by 0.25.
  double viol = 0;
  int rhs = 0, cp = 0, cq = 0;
  ASSERT_EQ(find_face(-1, -1, &viol, &rhs, &cp, 3, 2, 1.5, 1.25, 7, 1e-5, &cq), 1);
  EXPECT_EQ(cp, 2);
  EXPECT_EQ(cq, 1);
  EXPECT_EQ(rhs, 4);
  EXPECT_DOUBLE_EQ(viol, 0.25);
  // The same problem with the magnitudes exchanged walks along Q.
  ASSERT_EQ(find_face(-1, -1, &viol, &rhs, &cp, 2, 3, 1.25, 1.5, 7, 1e-5, &cq), 1);
  EXPECT_EQ(cp, 1);
  EXPECT_EQ(cq, 2);
  EXPECT_EQ(rhs, 4);
  // The incumbent's point (1, 2) is left out: q(1) becomes 1.
  ASSERT_EQ(find_face(1, 2, &viol, &rhs, &cp, 3, 2, 1.5, 1.25, 7, 1e-5, &cq), 1);
  EXPECT_LE(cp + cq, rhs);      // (1, 1) still inside
  EXPECT_GT(cp + 2 * cq, rhs);  // the incumbent (1, 2) is cut off
  // No point below the level but the origin: no face.
  EXPECT_EQ(find_face(-1, -1, &viol, &rhs, &cp, 3, 2, 0.1, 0.1, 1, 1e-5, &cq), -1);
  EXPECT_EQ(viol, 0.0);
}

TEST(FindFace, FacesKeepEveryLatticePointBelowTheLevel) {
  for (double I = 1; I <= 30; I += 1.5) {
    for (auto [a, b] : {std::pair{3.0, 2.0}, std::pair{5.0, 3.0}, std::pair{2.0, 7.0}}) {
      double viol = 0;
      int rhs = 0, cp = 0, cq = 0;
      if (find_face(-1, -1, &viol, &rhs, &cp, a, b, 0, 0, I, 1e-5, &cq) < 0) continue;
      for (int p = 0; p * a <= I; ++p)
        for (int q = 0; p * a + q * b <= I; ++q)
          EXPECT_LE(cp * p + cq * q, rhs) << I << " " << a << " " << b << " at " << p << "," << q;
    }
  }
}

class TwoValueTest : public CutTest {};

TEST_F(TwoValueTest, CountCutProvesTheIncumbentOptimal) {
  // min 3 x0 + 2 x1 + 2 x2, 3 x0 + 2 x1 + 2 x2 >= 4.5, binaries: optimum 5
  // (x0 with one of x1, x2). With that incumbent a better point needs
  // 3P + 2Q <= 4 and >= 4.5: none, so the count cut on P (P <= -1 from
  // this point, which lies in the upper half of [0, 1]) empties the
  // relaxation, and no point beating the incumbent is lost.
  DenseMip d = make_dense_mip(3, 0, 1, {{{3, 2, 2}, 'G', 4.5}}, {3, 2, 2});
  load(d);
  ASSERT_EQ(solve_relaxation(), 2);
  b_.best_bound = 4.5;
  b_.bnb_status = 3;
  b_.best_obj = 5;
  b_.obj_unit = 1;
  b_.obj_step_cut = 0.999;  // a usable step: count cuts only
  std::vector<double> inc{1, 1, 0};
  b_.inc_x = inc.data();
  int filed = 0, st = 0, node = 0;
  EXPECT_EQ(bnb_add_objcut_2(&ctx_, 10, &filed, &st, &node, 57342), 0);
  b_.inc_x = nullptr;
  ASSERT_EQ(filed, 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].cls, 10);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 0, 0}));
  if (cuts[0].sense == 'G') {
    EXPECT_EQ(cuts[0].rhs, 2.0);
  } else {
    EXPECT_EQ(cuts[0].rhs, -1.0);
  }
  EXPECT_EQ(b_.objcut2_amin_ref + b_.objcut2_amax_ref, 1);
  EXPECT_EQ(st, 3);
  const auto keep = oracle_keeps_cut(cuts[0].coef, cuts[0].sense, cuts[0].rhs);
  EXPECT_TRUE(oracle_lost_points(d, [&](const std::vector<double> &x) {
                return oracle_objective(d, x) > 4 + 1e-9 || keep(x);
              }).empty());
  // A second call at the same level and bound does nothing.
  EXPECT_EQ(bnb_add_objcut_2(&ctx_, 10, &filed, &st, &node, 57342), 0);
  EXPECT_EQ(cp_num_cuts(model_), 1);
}

// Random all-integer models whose costs take two magnitudes (either sign),
// an incumbent one value above the optimum, the root bound,
// and a node two branchings down (the branchings in the integer bounds and
// the working model only, as the tree makes them). The cuts filed at the
// node must keep every point of the whole model that beats the incumbent:
// they are built on the search record's tree-wide bounds, not the node's.
TEST_F(TwoValueTest, CutsFiledAtANodeKeepEveryBetterPointOfTheTree) {
  std::mt19937 gen(4801);
  std::uniform_int_distribution<int> coef(-4, 6), pick(0, 1), hi(1, 2);
  const std::pair<double, double> mags[] = {{3, 2}, {5, 3}, {2, 7}, {4, 6}};
  int trials = 0, filed_at_nodes = 0;
  for (int t = 0; t < 200; ++t) {
    SCOPED_TRACE(t);
    const int n = 5 + t % 3;
    const auto [a, b] = mags[t % 4];
    DenseMip d = make_dense_mip(n, 0, 1, three_random_rows(gen, n, coef));
    for (int j = 0; j < n; ++j) {
      d.ub[j] = hi(gen);
      d.cost[j] = (pick(gen) ? a : b) * (pick(gen) ? 1 : -1);
    }
    auto pts = oracle_points(d);
    if (pts.size() < 4) continue;
    std::vector<double> vals;
    for (const auto &x : pts) vals.push_back(oracle_objective(d, x));
    std::vector<size_t> order(pts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t i, size_t k) { return vals[i] < vals[k]; });
    // The incumbent: the first point whose value lies above the optimum's.
    size_t r = 0;
    while (r < order.size() && !(vals[order[r]] > vals[order[0]] + 0.5)) ++r;
    if (r == order.size()) continue;
    const std::vector<double> inc = pts[order[r]];
    TearDown();
    SetUp();
    load(d);
    if (solve_relaxation() != 2) continue;
    b_.best_bound = b_.relax.obj;
    b_.bnb_status = 3, b_.best_obj = oracle_objective(d, inc);
    b_.obj_unit = std::gcd(static_cast<int>(a), static_cast<int>(b));
    b_.obj_step_cut = t % 2 ? b_.obj_unit - 0.001 : 0;  // count cuts only, or faces too
    // Two branchings on fractional columns: down on the first, up on the second.
    int depth = 0;
    for (int side = 0; side < 2; ++side) {
      int j = -1;
      for (int c = 0; c < n && j < 0; ++c)
        if (std::fabs(b_.relax.x[c] - std::round(b_.relax.x[c])) > 1e-6) j = c;
      if (j < 0) break;
      modification mod{};
      mod.index = j;
      int crossed = 0;
      const int k = b_.ip.intmap[j];
      if (side == 0) {
        mod.kind = MOD_INT_UB, mod.old_value = b_.ip.iub[k];
        mod.new_value = static_cast<int64_t>(std::floor(b_.relax.x[j]));
        ASSERT_EQ(upperbound_apply(&mod, &b_, 0, 0, &crossed), 0);
      } else {
        mod.kind = MOD_INT_LB, mod.old_value = b_.ip.ilb[k];
        mod.new_value = static_cast<int64_t>(std::ceil(b_.relax.x[j]));
        ASSERT_EQ(lowerbound_apply(&mod, &b_, 0, 0, &crossed), 0);
      }
      ++depth;
      if (solve_relaxation() != 2) break;
    }
    if (depth == 0) continue;
    ++trials;
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, depth);
    int filed = 0, st = 0, node = 0;
    b_.inc_x = const_cast<double *>(inc.data());  // the record frees its own at unload
    EXPECT_EQ(bnb_add_objcut_2(&ctx, 10, &filed, &st, &node, 57342), 0);
    b_.inc_x = nullptr;
    filed_at_nodes += filed;
    expect_pool_valid();
  }
  EXPECT_GT(trials, 80);
  EXPECT_GT(filed_at_nodes, 0);  // the nodes do get their cuts
}

TEST_F(TwoValueTest, FaceCutWithoutAUsableStep) {
  // The same model without a usable step: the face 2P + Q <= 2 of the points
  // below the level 4 is filed instead.
  DenseMip d = make_dense_mip(3, 0, 1, {{{3, 2, 2}, 'G', 4.5}}, {3, 2, 2});
  load(d);
  ASSERT_EQ(solve_relaxation(), 2);
  b_.best_bound = 4.5, b_.bnb_status = 3, b_.best_obj = 5, b_.obj_unit = 1, b_.obj_step_cut = 0;
  b_.iwork_len = b_.dwork_len = 0;
  int filed = 0, st = 0, node = 0;
  EXPECT_EQ(bnb_add_objcut_2(&ctx_, 10, &filed, &st, &node, 57342), 0);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].sense, 'L');
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{2, 1, 1}));
  EXPECT_EQ(cuts[0].rhs, 2.0);
  EXPECT_EQ(b_.objcut2_face_ref, 1);
  // The work arrays the search lends by rows fit the new cut's row.
  EXPECT_GE(b_.iwork_len, b_.lp.m + 1);
  EXPECT_GE(b_.dwork_len, b_.lp.m + 1);
}

TEST_F(TwoValueTest, ALaterCallOnItsOwnContextRewritesTheFace) {
  // The face model again; a second call on a fresh context, after the bound
  // moved, finds the face again and rewrites the pooled one (the search
  // record keeps its reference) instead of filing a copy.
  DenseMip d = make_dense_mip(3, 0, 1, {{{3, 2, 2}, 'G', 4.5}}, {3, 2, 2});
  load(d);
  ASSERT_EQ(solve_relaxation(), 2);
  std::vector<double> x(b_.relax.x, b_.relax.x + 3);
  b_.bnb_status = 3, b_.best_obj = 5, b_.obj_unit = 1, b_.obj_step_cut = 0;
  for (const double bound : {4.5, 4.6}) {
    SCOPED_TRACE(bound);
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    std::copy(x.begin(), x.end(), b_.relax.x);
    b_.best_bound = bound;
    int filed = 0, st = 0, node = 0;
    EXPECT_EQ(bnb_add_objcut_2(&ctx, 10, &filed, &st, &node, 57342), 0);
    EXPECT_EQ(cp_num_cuts(model_), 1);
    EXPECT_EQ(b_.objcut2_face_ref, 1);
    EXPECT_EQ(pooled_cuts()[0].coef, (std::vector<double>{2, 1, 1}));
  }
}

}  // namespace
}  // namespace tarvo_test

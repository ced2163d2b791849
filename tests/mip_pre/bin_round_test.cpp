// Rounding of binaries in one or two all-binary rows: the set-row,
// knapsack and plant-location rules of a singleton binary, the merge of a
// plant row's unit members into its big member (with the touched-row list
// that must hold every row it touches), the covering and packing pairs of
// a doubleton binary with their conflict edge, and random binary models
// whose rounded optimum must replay to the enumerated one with the row
// sums, counts and marks as a recount gives them.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_bin_round.h"
#include "mip_pre_fixture.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// Row and column classes as the dual-fixing pass sees them.
bool classify(MipKernel &k) {
  std::vector<int> colwork(2 * static_cast<size_t>(k.n) + 1);
  int status = 0;
  EXPECT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &status), 0);
  if (status != 0) return false;
  std::vector<int> out(2 * static_cast<size_t>(k.n) + k.m + 2);
  lpdata_colcla(nullptr, &k.lp, k.lp.colclass, k.lp.rowclass, k.intmap.data(), k.colcnt.data(),
                k.lb.data(), k.ub.data(), k.cost.data(), k.rhs.data(), out.data(), 1, 1);
  return true;
}

// Work of one rounding call, its marks and touched-row list.
struct Work {
  std::vector<int> marks, rows;
  std::vector<double> vals;
  Work(int size, int cap) : marks(size + 1), rows(cap), vals(cap) {}
  bin_round_work view() {
    return {marks.data(), static_cast<int>(marks.size()), rows.data(), vals.data(),
            static_cast<int>(rows.size())};
  }
};

int sing(MipKernel &k, int j, Work &w) {
  return check_sing_round(&k.pd, j, k.stack(), &k.par, &k.ps, w.view());
}
int dbl(MipKernel &k, int j, Work &w) {
  return check_doubleton_round(&k.pd, j, k.stack(), &k.par, &k.ps, w.view());
}

// Row sums equal a recount, live counts equal the live entries, the
// nonzero and row counts their sums, the marks are clear.
void expect_consistent(MipKernel &k, const Work &w) {
  for (int v : w.marks) EXPECT_EQ(v, 0);
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    const int nmin = k.row_nmin[i], nmax = k.row_nmax[i], nnz = k.row_nnz[i];
    const double minres = k.row_minres[i], maxres = k.row_maxres[i];
    k.refresh(i);
    EXPECT_EQ(nmin, k.row_nmin[i]) << "row " << i;
    EXPECT_EQ(nmax, k.row_nmax[i]) << "row " << i;
    EXPECT_EQ(nnz, k.row_nnz[i]) << "row " << i;
    EXPECT_NEAR(minres, k.row_minres[i], 1e-9) << "row " << i;
    EXPECT_NEAR(maxres, k.row_maxres[i], 1e-9) << "row " << i;
  }
  int nnz = 0, rows = 0;
  const lmat *a = k.lp.acol;
  for (int j = 0; j < k.n; ++j) {
    if (!k.present(j)) continue;
    int live = 0;
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
      live += a->values[p] != 0.0 && k.row_on(a->indices[p]);
      if (p > a->starts[j] && a->values[p] != 0.0) {
        EXPECT_GT(a->indices[p], a->indices[p - 1]) << "column " << j << " rows out of order";
      }
    }
    EXPECT_EQ(k.colcnt[j], live) << "column " << j;
    nnz += live;
  }
  for (int i = 0; i < k.m; ++i) rows += k.row_on(i);
  EXPECT_EQ(k.ps.nnzA, nnz);
  EXPECT_EQ(k.ps.ncons, rows);
}

void expect_fixed(const MipKernel &k, int j, double v) {
  EXPECT_FALSE(k.present(j)) << "column " << j;
  EXPECT_EQ(k.lb[j], v) << "column " << j;
  EXPECT_EQ(k.ub[j], v) << "column " << j;
}

TEST(BinaryRounding, SingletonBinaryInOneRow) {
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;  // over binaries x0, x1, x2
    std::vector<double> cost;
    int done;
    std::vector<double> fixed;  // per column: value, -1 present
  } cases[] = {
      {"at most one: the cheapest literal is set, the others go to 0",
       {{{1, 1, 1}, 'L', 1}}, {-3, -2, -1}, 1, {1, 0, 0}},
      {"at most one, negated row: the same with complemented literals",
       {{{-1, -1, -1}, 'G', -1}}, {-3, -2, -1}, 1, {1, 0, 0}},
      {"at most one, j not the cheapest: nothing",
       {{{1, 1, 1}, 'L', 1}}, {-2, -3, -1}, 0, {-1, -1, -1}},
      {"at least one: a cheaper literal takes over, x0 goes to 0",
       {{{1, 1, 1}, 'G', 1}}, {5, 2, 3}, 1, {0, -1, -1}},
      {"at least one, x0 the cheapest: nothing",
       {{{1, 1, 1}, 'G', 1}}, {1, 2, 3}, 0, {-1, -1, -1}},
      {"knapsack with room for x0 once the others make way: x0 set",
       {{{3, 2, 2}, 'L', 4}}, {-4, -1, -1}, 1, {1, -1, -1}},
      {"knapsack whose others are worth more than x0: nothing",
       {{{3, 2, 2}, 'L', 4}}, {-2, -2, -2}, 0, {-1, -1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = make_dense_mip(3, 0, 1, c.rows, c.cost);
    MipKernel k(d, std::vector<bool>(3, true));
    ASSERT_TRUE(classify(k));
    Work w(3, 2);
    EXPECT_EQ(sing(k, 0, w), c.done);
    for (int j = 0; j < 3; ++j) {
      if (c.fixed[j] < 0) {
        EXPECT_TRUE(k.present(j)) << "column " << j;
      } else {
        expect_fixed(k, j, c.fixed[j]);
      }
    }
    expect_consistent(k, w);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(BinaryRounding, SetRowNeedsItsRightHandSideAtOne) {
  // At most one, but the right-hand side is 1 + 2 feastol, and an
  // equality with a non-negative literal cost: neither is decided here.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}}, {-3, -2, -1});
  MipKernel k(d, std::vector<bool>(3, true));
  ASSERT_TRUE(classify(k));
  ASSERT_EQ(k.rowclass[0], RCLS_SETPACK);
  k.rhs[0] = 1 + 2 * k.par.feastol;
  k.refresh(0);
  Work w(3, 2);
  EXPECT_EQ(sing(k, 0, w), 0);
  auto e = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'E', 1}}, {2, 1, 3});
  MipKernel ke(e, std::vector<bool>(3, true));
  ASSERT_TRUE(classify(ke));
  EXPECT_EQ(sing(ke, 0, w), 0);
  EXPECT_TRUE(ke.present(0));
}

// x1 + x2 <= 2 y (y the big member, a singleton with cost 5), x1 and x2
// also in x1 + x3 <= 1 and x2 + x3 <= 1; the members' costs -3 and -4
// make them follow y: x1 = x2 = y.
tarvo_test::DenseMip plant_model() {
  return make_dense_mip(4, 0, 1,
                        {{{-2, 1, 1, 0}, 'L', 0}, {{0, 1, 0, 1}, 'L', 1}, {{0, 0, 1, 1}, 'L', 1}},
                        {5, -3, -4, -2});
}

TEST(BinaryRounding, PlantRowMembersMergeIntoTheBigMember) {
  const auto d = plant_model();
  MipKernel k(d, std::vector<bool>(4, true), 4);
  ASSERT_TRUE(classify(k));
  ASSERT_EQ(k.rowclass[0], RCLS_SWITCHK);
  Work w(4, 4);
  ASSERT_EQ(sing(k, 0, w), 1);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_FALSE(k.present(1));
  EXPECT_FALSE(k.present(2));
  ASSERT_TRUE(k.present(0));
  EXPECT_EQ(k.colcnt[0], 2);  // y carries the members' rows
  EXPECT_DOUBLE_EQ(k.cost[0], 5 - 3 - 4);
  expect_consistent(k, w);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(BinaryRounding, PlantMergeRefusedWhenTheTouchedRowListIsShort) {
  // The merge touches two rows; a list of one leaves the model as it was.
  const auto d = plant_model();
  MipKernel k(d, std::vector<bool>(4, true), 4);
  ASSERT_TRUE(classify(k));
  Work w(4, 1);
  EXPECT_EQ(sing(k, 0, w), 0);
  for (int j = 0; j < 4; ++j) EXPECT_TRUE(k.present(j));
  EXPECT_TRUE(k.row_on(0));
  EXPECT_EQ(k.ps.nnzA, 7);
  expect_consistent(k, w);
}

TEST(BinaryRounding, PlantRowWithRoomLeftIsNotMerged) {
  // x1 + x2 <= 3 y: y on leaves room beside the members' sum, so tying them
  // to y would drop points; nothing is merged.
  auto d = plant_model();
  d.a[0] = -3;
  MipKernel k(d, std::vector<bool>(4, true));
  ASSERT_TRUE(classify(k));
  Work w(4, 4);
  sing(k, 0, w);
  EXPECT_TRUE(k.row_on(0));
  expect_consistent(k, w);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(BinaryRounding, DoubletonInTwoCoverRows) {
  // y + x1 + x2 >= 1 and y + x3 + x4 >= 1, y costs 3. With the cheapest
  // others at 1 and 1 both rows are covered more cheaply: y goes to 0.
  // With x1 at 4 and x3 at -2 the sum still pays but x1 alone does not:
  // y and x1 are not both set (an edge of the conflict graph), nothing is
  // fixed.
  for (int edge = 0; edge < 2; ++edge) {
    SCOPED_TRACE(edge);
    const std::vector<double> cost = edge ? std::vector<double>{3, 4, 5, -2, 1}
                                          : std::vector<double>{3, 1, 2, 1, 2};
    const auto d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'G', 1}, {{1, 0, 0, 1, 1}, 'G', 1}},
                                  cost);
    MipKernel k(d, std::vector<bool>(5, true));
    ASSERT_TRUE(classify(k));
    ASSERT_EQ(k.rowclass[0], RCLS_COVER);
    cgraph *g = cgraph_create(5, 16);
    k.pd.cg = g;
    Work w(5, 2);
    EXPECT_EQ(dbl(k, 0, w), 1);
    if (edge) {
      EXPECT_TRUE(k.present(0));
      EXPECT_EQ(cgraph_add_edge(g, 0, 1, 1, 16), 2);  // y = 1 and x1 = 1 exclude each other
    } else {
      expect_fixed(k, 0, 0);
    }
    expect_consistent(k, w);
    k.pd.cg = nullptr;
    cgraph_destroy(&g);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(BinaryRounding, DoubletonInTwoPackingRows) {
  // x0 + x1 + x2 <= 1 and x0 + x1 + x3 <= 1: x1 sits in both rows and costs
  // more than x0, which takes its place in both: x1 goes to 0.
  const auto d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}, {{1, 1, 0, 1}, 'L', 1}},
                                {-5, -1, -2, -2});
  MipKernel k(d, std::vector<bool>(4, true));
  ASSERT_TRUE(classify(k));
  Work w(4, 2);
  EXPECT_EQ(dbl(k, 0, w), 1);
  expect_fixed(k, 1, 0);
  EXPECT_TRUE(k.present(0));
  expect_consistent(k, w);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(BinaryRounding, DoubletonInACoverRowAndAPlantRow) {
  // x1 (cost 1.5) sits in the cover row -x0 + x1 + x3 >= 0 and in a plant
  // row whose big member is x0; x0's complement (cost 0.5) is in both rows.
  // In -2x0 + x1 + x2 - x3 >= 0 the complement of x0 alone does not meet
  // the row: x0 = 0 still asks one of x1, x2 and 1 - x3, and x = (0,1,0,1)
  // is the only optimum (-2.5). Setting x1 to 0 there lost it for -1.
  // Without x3 the plant row is no more than x0 <= x1 and x0 <= x2, and
  // the complement of x0 does take x1's place: x1 goes to 0.
  struct Case {
    const char *what;
    std::vector<double> plant;
    int done;
  } cases[] = {
      {"plant row with the unit members bound among themselves", {-2, 1, 1, -1}, 0},
      {"plant row of the exclusions alone", {-2, 1, 1, 0}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d =
        make_dense_mip(4, 0, 1, {{c.plant, 'G', 0}, {{-1, 1, 0, 1}, 'G', 0}}, {-0.5, 1.5, 3, -4});
    MipKernel k(d, std::vector<bool>(4, true));
    ASSERT_TRUE(classify(k));
    ASSERT_EQ(k.rowclass[0], RCLS_SWITCHK);
    ASSERT_EQ(k.colclass[1], 4);
    Work w(4, 2);
    EXPECT_EQ(dbl(k, 1, w), c.done);
    if (c.done) {
      expect_fixed(k, 1, 0);
    } else {
      EXPECT_TRUE(k.present(1));
    }
    expect_consistent(k, w);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// The 4-column model above arose from this maximisation in the search's
// solve of a block, whose presolve rounded x1 and lost 1.5: the answer was
// -3.5 for the optimum -2. The 6-column model lost 1 the same way.
class BinaryRoundingSolve : public mippre_test::PresolvedSolve {};

TEST_F(BinaryRoundingSolve, CoverAndPlantRowKeepTheOptimum) {
  mippre_test::Spec m9;
  m9.rows = {{-4, 2, 4, 3, 0, -2, 0, 0, 0}, {-1, 1, 4, 0, 3, 1, 0, 0, -1}};
  m9.sense = "GG";
  m9.rhs = {5.5, 4.5};
  m9.lb = {0, 0, 0, 0, -1, -1, -1, -2, -1.5};
  m9.ub = {1, 1, 1, 1, 0, 0, 2.5, -1.5, -0.5};
  m9.cost = {0.5, -1.5, 1.5, -3, -4.5, 4, -1, 2.5, -0.5};
  m9.types = "BBBIIICCC";
  m9.objsense = ZQ_MAX;
  const mippre_test::Spec m4 = mippre_test::binaries(
      {{-5, 2, 3, -2}, {-1, 1, 0, 1}}, "GG", {0, 0}, {-0.5, 1.5, 3, -4}, ZQ_MIN);
  // A twin-hunt model of the same kind (x4 and x5 are twins): after the
  // coefficient stages x1 dominates x3 in a cover row and a plant row, and
  // the covering pair set x3 to 0 where x1 = x3 = 1 is optimal (-6 for -5).
  mippre_test::Spec t6;
  t6.rows = {{0, 3, 4, 2, 1, 1}, {-4, -1, 0, -4, 2, 2}};
  t6.sense = "GL";
  t6.rhs = {8, -0.5};
  t6.lb = {0, -1, 0, 0, 0, 0};
  t6.ub = {1, 1, 1, 1, 1, 1};
  t6.cost = {2.5, -0.5, -4, -3, -4, -4};
  t6.types = "IIIIII";
  t6.objsense = ZQ_MAX;
  const struct {
    const mippre_test::Spec *s;
    double opt;
  } models[] = {{&m9, -2}, {&m4, -2.5}, {&t6, -5}};
  for (const auto &mc : models) {
    for (const int level : {-1, 8, 3070}) {
      SCOPED_TRACE(::testing::Message() << mc.s->cost.size() << " columns, level " << level);
      fresh_model();
      ASSERT_EQ(load(*mc.s), 0);
      int status = 0;
      // -1: the default level, left as the model has it.
      ASSERT_EQ(level < 0 ? ZQsolveMIP(model_, &status) : solve(level, &status), 0);
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), mc.opt, 1e-6);
      const std::vector<double> x = mip_x();
      const mippre_test::Loaded ld = mippre_test::read_loaded(model_);
      const mippre_test::Violation v = mippre_test::violation(ld, x);
      EXPECT_LE(v.rows_bounds, 1e-6);
      EXPECT_LE(v.integrality, 1e-6);
      EXPECT_NEAR(mippre_test::objective(ld, x), mc.opt, 1e-6);
    }
  }
}

// Random binary models of set, cover, knapsack and plant rows with many
// singleton and doubleton columns: every rounding the routines make keeps
// the enumerated optimum and the bookkeeping.
TEST(BinaryRounding, RandomBinaryModelsKeepTheOptimum) {
  std::mt19937 rng(113);
  std::uniform_int_distribution<int> pick(0, 5), bit(0, 1), c(-5, 5), big(2, 3);
  int done = 0, merges = 0;
  for (int t = 0; t < 1500; ++t) {
    const int n = 7;
    std::vector<DenseRow> rows;
    int m = 2 + pick(rng) % 3;
    const bool plant = t % 3 == 0;
    if (plant) {  // members 1 .. K <= K y, y a singleton, members in packing rows
      const int K = big(rng);
      DenseRow r{std::vector<double>(n), 'L', 0};
      r.coef[0] = -K;
      for (int j = 1; j <= K; ++j) r.coef[j] = 1;
      rows.push_back(r);
      m = 1 + m % 2;
      for (int i = 1; i <= m; ++i) {
        DenseRow q{std::vector<double>(n), 'L', 1};
        for (int j = 1; j < n; ++j)
          if (pick(rng) < 2) q.coef[j] = 1;
        rows.push_back(q);
      }
      ++m;
    }
    for (int i = 0; i < m && !plant; ++i) {
      DenseRow r{std::vector<double>(n), 'L', 1};
      const int kind = pick(rng) % 5;
      for (int j = 0; j < n; ++j)
        if (pick(rng) < 2) r.coef[j] = 1;
      if (kind == 1) r.sense = 'G';
      if (kind == 2) r.sense = 'E';
      if (kind == 3) {  // knapsack
        for (double &v : r.coef) v *= 1 + pick(rng) % 3;
        r.rhs = 2 + pick(rng) % 3;
      }
      if (kind == 4) {  // plant row: members <= K y
        const int y = pick(rng);
        const double K = big(rng);
        r.coef[y] = -K;
        r.rhs = 0;
        if (bit(rng)) {
          for (double &v : r.coef) v = -v;
          r.sense = 'G';
        }
      }
      if (bit(rng) && kind != 4) {  // now and then a negated row
        for (double &v : r.coef) v = -v;
        r.rhs = -r.rhs;
        r.sense = r.sense == 'L' ? 'G' : r.sense == 'G' ? 'L' : 'E';
      }
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &v : cost) v = c(rng);
    if (plant) cost[0] = std::abs(cost[0]) + 4;
    const auto d = make_dense_mip(n, 0, 1, rows, cost, plant ? 1 : bit(rng) ? 1 : -1);
    MipKernel k(d, std::vector<bool>(n, true), 2 * n);
    if (!classify(k)) continue;
    cgraph *g = cgraph_create(n, 64);
    k.pd.cg = g;
    Work w(std::max(n, m), m);
    const int before_rows = k.ps.ncons;
    for (int j = 0; j < n; ++j) {
      const short cl = k.colclass[j];
      if (!k.present(j) || (cl != 3 && cl != 4) || (k.colcnt[j] != 1 && k.colcnt[j] != 2)) continue;
      const int r = k.colcnt[j] == 1 ? sing(k, j, w) : dbl(k, j, w);
      ASSERT_NE(r, 3);
      done += r;
    }
    merges += k.ps.ncons < before_rows;
    expect_consistent(k, w);
    // Every edge the rounding added must leave an optimum of the model.
    if (cgraph_num_egdes(g) > 0) {
      auto e = d;
      for (int lit = 0; lit < 2 * n; ++lit) {
        int slot, *next, *target;
        cgraph_get_prt_adj_edges(g, lit, &slot, &next, &target);
        for (; slot >= 0; slot = next[slot]) {
          const int o = target[slot];
          if (o < lit) continue;
          // lit a and lit b not both true: a + b <= 1 over the literals.
          DenseRow r{std::vector<double>(n), 'L', 1};
          for (int q : {lit, o}) {
            if (q < n) r.coef[q] += 1;
            else r.coef[q - n] -= 1, r.rhs -= 1;
          }
          e.a.insert(e.a.end(), r.coef.begin(), r.coef.end());
          e.sense.push_back('L'), e.rhs.push_back(r.rhs), ++e.m;
        }
      }
      const auto with = tarvo_test::oracle_optimum(e), without = tarvo_test::oracle_optimum(d);
      ASSERT_EQ(with.has_value(), without.has_value());
      if (with) {
        EXPECT_NEAR(*with, *without, 1e-9) << "an edge cut the optimum";
      }
    }
    k.pd.cg = nullptr;
    cgraph_destroy(&g);
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(done, 100);  // the family does exercise the rules
  EXPECT_GT(merges, 0);
}

}  // namespace

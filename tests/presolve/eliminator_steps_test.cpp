// Single steps of the column eliminator on a prepared call: singleton-row
// reductions, the net-fill count of the acceptance test, the merge of
// duplicate singleton columns with its postsolve record, the budget range
// a pivot-row choice reports for reuse, and column passes reusing the
// choices that found no row against passes choosing afresh.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "common/mip_fixture.h"
#include "mip/presolve/eliminator.h"

using tarvo_test::DenseRow;

namespace {

// A prepared eliminator call on k (released by finishing it).
struct Prepared {
  elim_ctx c;
  explicit Prepared(MipKernel &k) {
    c.pd = &k.pd, c.lp = &k.lp, c.ip = &k.ip, c.par = &k.par, c.ps = &k.ps, c.st = k.stack();
    c.impint = k.impint_marks.data(), c.mode = 0;
    ready = el_setup(c, 0, 1) == 0;
  }
  bool ready;
};

TEST(EliminatorSteps, SingletonRows) {
  struct Case {
    const char *name;
    char sense;
    double a, rhs, lb, ub;
    bool integer;
    int status;          // 1 done, -1 infeasible
    double elb, eub;     // bounds afterwards
  } cases[] = {
      {"2x = 3 integer", 'E', 2, 3, 0, 5, true, -1, 0, 0},
      {"2x = 3", 'E', 2, 3, 0, 5, false, 1, 1.5, 1.5},
      {"2x <= 3", 'L', 2, 3, 0, 5, false, 1, 0, 1.5},
      {"2x <= 3 integer", 'L', 2, 3, 0, 5, true, 1, 0, 1},
      {"<= relative tolerance", 'L', 1, 999.9999, 1000, 2000, false, 1, 1000, 1000},
      {">= absolute tolerance", 'G', 1, 2000.0001, 1000, 2000, false, -1, 0, 0},
  };
  for (const Case &t : cases) {
    auto d = tarvo_test::make_dense_mip(2, t.lb, t.ub, {DenseRow{{t.a, 0}, t.sense, t.rhs},
                                                         DenseRow{{1, 1}, 'L', 1e4}});
    MipKernel k(d, {t.integer, true}, 8);
    Prepared p(k);
    ASSERT_TRUE(p.ready);
    const int s = do_check_sing_row(p.c, 0);
    if (t.status < 0) {
      EXPECT_EQ(s, -1) << t.name;
      continue;
    }
    EXPECT_EQ(s, 1) << t.name;
    EXPECT_TRUE(k.rowflags[0] & ROWF_REMOVED) << t.name;
    EXPECT_DOUBLE_EQ(k.lb[0], t.elb) << t.name;
    EXPECT_DOUBLE_EQ(k.ub[0], t.eub) << t.name;
    if (t.elb == t.eub) {
      EXPECT_LT(k.colcnt[0], 0) << t.name;
    }
    el_finish(p.c, 1);
    EXPECT_EQ(check_arow_nnz(&k.pd, t.name), 0);
  }
}

// Pivot row j + a + b = 1; j also in rows 1 and 2; a and b in row 3.
std::unique_ptr<MipKernel> fill_model(double a_in_row1) {
  auto d = tarvo_test::make_dense_mip(
      5, 0, 3,
      {DenseRow{{1, 1, 1, 0, 0}, 'E', 1}, DenseRow{{1, a_in_row1, 0, 1, 0}, 'L', 5},
       DenseRow{{1, 0, 0, 0, 1}, 'L', 5}, DenseRow{{0, 1, 1, 1, 1}, 'L', 10}});
  auto k = std::make_unique<MipKernel>(d, std::vector<bool>(5, true), 16);
  for (int i = 0; i < k->m; ++i) k->rowclass[i] = RCLS_MIXED;
  return k;
}

int simulate(MipKernel &k, int *N, int *G) {
  Prepared p(k);
  EXPECT_TRUE(p.ready);
  el_load_col(p.c, 0);
  unpack_row(p.c, p.c.rowv, 0);
  int partner = -1;
  const int acc = sym_pivot(p.c, 0, 0, 1.0, N, G, &partner, 0);
  el_clear_col(p.c);
  el_finish(p.c, 0);
  return acc;
}

TEST(EliminatorSteps, NetFillOfASubstitution) {
  int N = 0, G = 0;
  // No overlap: N = (c - 1)(r - 1) - c - r + 1 with c = r = 3.
  auto k1 = fill_model(0);
  EXPECT_EQ(simulate(*k1, &N, &G), 1);
  EXPECT_EQ(N, 4 - 3 - 3 + 1);
  EXPECT_EQ(G, 4);
  // a cancels in row 1: one entry less, one new element less.
  auto k2 = fill_model(1);
  EXPECT_EQ(simulate(*k2, &N, &G), 1);
  EXPECT_EQ(N, -3);
  EXPECT_EQ(G, 3);
  // A coefficient too small to trust but too large to drop refuses.
  auto k3 = fill_model(1 + 1e-8);
  EXPECT_EQ(simulate(*k3, &N, &G), 0);
}

TEST(EliminatorSteps, DuplicateSingletonColumnsMerge) {
  // x + 2y + z <= 10 with x, y continuous singletons of cost 2 and 4.
  auto d = tarvo_test::make_dense_mip(
      3, 0, 5, {DenseRow{{1, 2, 1}, 'L', 10}, DenseRow{{0, 0, 1}, 'L', 4}}, {2, 4, 0});
  d.ub[0] = 3;
  MipKernel k(d, {false, false, true}, 8);
  Prepared p(k);
  ASSERT_TRUE(p.ready);
  el_vec row;
  unpack_row(p.c, row, 0);
  const int pos[2] = {0, 1};
  EXPECT_EQ(check_dup_sing_cont_eli(p.c, 0, row, 2, pos), 1);
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_DOUBLE_EQ(k.lb[1], 0);
  EXPECT_DOUBLE_EQ(k.ub[1], 6.5);  // y' = y + x / 2
  el_finish(p.c, 1);
  EXPECT_EQ(check_arow_nnz(&k.pd, "merge"), 0);
  // The merged value 6.5 splits back into x = 3, y = 5.
  std::vector<double> xr = {0, 6.5, 0}, x(3);
  int status = -1;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(x[0], 3);
  EXPECT_DOUBLE_EQ(x[1], 5);
}

// The fill budgets a pivot-row choice reports give it the same answer:
// every budget of a table inside the range repeats the choice bit for bit,
// and outside it the answer does change for some columns (the range is
// not wider than needed).
TEST(EliminatorSteps, PivotRowChoiceHoldsOverItsBudgetRange) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> sense(0, 3), rhs(0, 4), bit(0, 1), unit(0, 4);
  const double units[] = {-1, 1, 1, 2, -1};
  const int budgets[] = {-3, -1, 0, 1, 2, 3, 4, 6, 10, 20, 200};
  struct Choice {
    int s, free, row, rowlen, marks;
    bool operator==(const Choice &) const = default;
  };
  int compared = 0, changed_outside = 0;
  for (int t = 0; t < 60; ++t) {
    const int n = 7, m = 6;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), "EEEL"[sense(rng)], static_cast<double>(rhs(rng))};
      for (int j = 0; j < n; ++j)
        if (bit(rng) == 0) r.coef[j] = units[unit(rng)];
      rows.push_back(r);
    }
    auto d = tarvo_test::make_dense_mip(n, 0, 3, rows);
    for (int j = 0; j < n; j += 2) d.lb[j] = -1e30, d.ub[j] = 1e30;
    MipKernel k(d, std::vector<bool>(n, false), 20);
    Prepared p(k);
    if (!p.ready) continue;
    elim_ctx &c = p.c;
    auto choose = [&](int j, int budget) {
      el_load_col(c, j);
      Choice ch{};
      ch.s = pivot_row_cont(c, j, n, budget, &ch.free, &ch.row, 0.001, &ch.rowlen);
      ch.marks = c.prc_marks;
      el_clear_col(c);
      return ch;
    };
    bool model_changed = false;
    for (int j = 0; j < n && !model_changed; ++j) {
      if (k.colcnt[j] <= 0) continue;
      for (int b0 : budgets) {
        const Choice ref = choose(j, b0);
        // A fixing changes the model: the choices of this one end here.
        if (ref.s == 2 || ref.s < 0) {
          model_changed = true;
          break;
        }
        const int lo = c.prc_fill_lo, hi = c.prc_fill_hi;
        EXPECT_LT(lo, b0);
        EXPECT_LE(b0, hi);
        for (int b : budgets) {
          const Choice again = choose(j, b);
          if (b > lo && b <= hi) {
            EXPECT_TRUE(again == ref)
                << "model " << t << " column " << j << " budgets " << b0 << " and " << b;
            ++compared;
          } else if (!(again == ref)) {
            ++changed_outside;
          }
        }
      }
    }
    el_finish(c, 0);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(compared, 0);
  EXPECT_GT(changed_outside, 0);
}

// Column passes that skip columns whose choice found no row earlier give
// the same eliminations as passes that look at every candidate again,
// over cycles of growing limits with the doubleton-row pass between them.
TEST(EliminatorSteps, KeptNoRowVerdictsMatchFreshChoices) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> sense(0, 3), rhs(0, 4), bit(0, 2), unit(0, 4);
  const double units[] = {-1, 1, 1, 2, -1};
  struct Step {
    int U, Y, W;
  } steps[] = {{1, 1, 10}, {2, 2, 10}, {2, 2, 40}, {4, 4, 40}, {8, 8, 100}, {8, 8, 100}};
  int eliminated = 0, skipped = 0;
  for (int t = 0; t < 200; ++t) {
    const int n = 8, m = 6;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), "EEGL"[sense(rng)], static_cast<double>(rhs(rng))};
      for (int j = 0; j < n; ++j)
        if (bit(rng) == 0) r.coef[j] = units[unit(rng)];
      rows.push_back(r);
    }
    auto d = tarvo_test::make_dense_mip(n, 0, 3, rows);
    for (int j = 0; j < n; j += 3) d.lb[j] = -1e30, d.ub[j] = 1e30;
    std::vector<bool> isint(n, false);
    isint[1] = isint[4] = true;
    MipKernel kept(d, isint, 40), fresh(d, isint, 40);
    Prepared pk(kept), pf(fresh);
    ASSERT_EQ(pk.ready, pf.ready);
    if (!pk.ready) continue;
    std::vector<int> cand_k, cand_f;
    for (const Step &s : steps) {
      if (!pk.c.dlist.empty()) {
        const int lk = parse_dlist(pk.c, s.W), lf = parse_dlist(pf.c, s.W);
        ASSERT_EQ(lk, lf) << "model " << t;
      }
      const int nk = sort_cols_nnz(pk.c, cand_k, s.U, s.Y, s.W);
      const int nf = sort_cols_nnz(pf.c, cand_f, s.U, s.Y, s.W);
      ASSERT_EQ(nk, nf) << "model " << t;
      ASSERT_EQ(cand_k, cand_f) << "model " << t;
      if (nk == 0) continue;
      for (int j : cand_k) skipped += pk.c.norow[j].epoch == pk.c.epoch;
      std::fill(pf.c.norow.begin(), pf.c.norow.end(), elim_ctx::no_row{});
      const int lk = parse_collist(pk.c, cand_k, nk, s.W, s.U, s.Y);
      const int lf = parse_collist(pf.c, cand_f, nf, s.W, s.U, s.Y);
      ASSERT_EQ(lk, lf) << "model " << t;
      ASSERT_EQ(pk.c.e, pf.c.e) << "model " << t;
      ASSERT_EQ(kept.colcnt, fresh.colcnt) << "model " << t;
      ASSERT_EQ(kept.lb, fresh.lb) << "model " << t;
      ASSERT_EQ(kept.ub, fresh.ub) << "model " << t;
      if (lk < 0 || pk.c.infeasible) break;
    }
    eliminated += pk.c.e;
    el_finish(pk.c, 1), el_finish(pf.c, 1);
    EXPECT_EQ(kept.ps.nvars, fresh.ps.nvars) << "model " << t;
  }
  EXPECT_GT(eliminated, 0);
  EXPECT_GT(skipped, 0);
}

}  // namespace

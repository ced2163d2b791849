// The pivot row of a dual iteration, rho^T A over the nonbasic columns, by
// either product: every touched column listed once (also when its entry
// cancels to zero), values equal to the column-wise sums, entries of an
// earlier row cleared, and cancelled entries never offered to the ratio
// test. The row-wise copy keeps exactly the nonbasic variables that are not
// fixed in front through any sequence of basis changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace {

// Rows 0 and 1 share x0 (1, -1, and 1 in row 2) and x1 (1, 1); x2 sits in
// row 0, x3 in row 1, x4..x9 in row 2 and x10..x29 in row 3, so a row of
// the inverse on rows 0 to 2 is formed row-wise (x0 cancels after two rows
// and is touched again) and one on every row column-wise.
class DualPivotRow : public ::testing::Test {
 protected:
  void SetUp() override {
    const int n = 30;
    const double inf = 1e30;
    std::vector<double> c(n, 1.0), lb(n, 0.0), ub(n, inf), b = {1, 1, 1, 1};
    std::vector<int> beg = {0}, len, rows;
    std::vector<double> a;
    auto col = [&](std::vector<int> r, std::vector<double> v) {
      rows.insert(rows.end(), r.begin(), r.end());
      a.insert(a.end(), v.begin(), v.end());
      len.push_back(static_cast<int>(r.size()));
      beg.push_back(static_cast<int>(rows.size()));
    };
    col({0, 1, 2}, {1, -1, 1});
    col({0, 1}, {1, 1});
    col({0}, {3});
    col({1}, {5});
    for (int j = 4; j < 10; ++j) col({2}, {double(j - 3)});
    for (int j = 10; j < n; ++j) col({3}, {1});
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(ZQloadLPData(model_, 4, n, 1, 0.0, c.data(), b.data(), "LLLL", beg[n], beg.data(),
                           len.data(), a.data(), rows.data(), lb.data(), ub.data()),
              0);
    p_ = primal_lpini(model_, &rc);
    ASSERT_NE(p_, nullptr);
    w_ = new dual_work();
    w_->p = p_;
    ASSERT_EQ(dlpini(*w_, nullptr), 0);
  }
  void TearDown() override {
    if (w_) {
      lu_free_svec(w_->sv_a);
      lu_free_svec(w_->sv_b);
      delete w_;
    }
    primal_freeglp(p_);
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  void SetRho(const std::vector<double> &rho) {
    dual_clear_rho(*w_);
    for (int i = 0; i < 4; ++i)
      if (rho[i] != 0.0) {
        w_->rho[i] = rho[i];
        w_->rhoind[w_->rhotop++] = i;
      }
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  pglp *p_ = nullptr;
  dual_work *w_ = nullptr;
};

TEST_F(DualPivotRow, ListsEveryTouchedColumnOnceWithTheColumnwiseSums) {
  struct Case {
    std::vector<double> rho;
    int dense;  // product used: 0 row-wise, 1 column-wise
  } cases[] = {
      {{1, 1, 0, 0}, 0},      // x0 cancels to zero
      {{1, 1, 0.5, 0}, 0},    // x0 cancels after two rows and is touched again
      {{2, 0, 0, 0}, 0},      // an earlier row's entries must be gone
      {{1, 1, 1, 1}, 1},      // every row: column-wise
      {{0.5, 0.5, 0, 0}, 0},  // row-wise again after the column-wise row
  };
  const int N = w_->N;
  for (const Case &k : cases) {
    SetRho(k.rho);
    int dense = -1;
    dual_calc_pivrow(*w_, &dense);
    EXPECT_EQ(dense, k.dense);
    std::vector<int> listed(w_->arind.begin(), w_->arind.begin() + w_->artop);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << "duplicate";
    for (int j = 0; j < N; ++j) {
      double ref = 0;
      bool touched = false;
      for (int q = p_->colbeg[j]; q < p_->colbeg[j + 1]; ++q) {
        ref += k.rho[p_->colind[q]] * p_->colval[q];
        touched = touched || k.rho[p_->colind[q]] != 0.0;
      }
      const bool in = std::binary_search(listed.begin(), listed.end(), j);
      if (p_->cbas[j] >= 0) {
        EXPECT_FALSE(in) << "basic " << j;
        continue;
      }
      if (ref != 0.0) {
        EXPECT_TRUE(in) << j;
        EXPECT_NEAR(w_->alphar[j], ref, 1e-12) << j;
      } else if (in) {
        // Touched and cancelled: listed with a value no tolerance passes.
        EXPECT_TRUE(touched) << j;
        EXPECT_LT(std::fabs(w_->alphar[j]), 1e-200) << j;
      } else {
        EXPECT_EQ(w_->alphar[j], 0.0) << j;
      }
    }
  }
}

TEST_F(DualPivotRow, CancelledEntriesAreNoCandidates) {
  SetRho({1, 1, 0, 0});
  dual_calc_pivrow(*w_, nullptr);
  ASSERT_GT(std::fabs(w_->alphar[1]), 0.0);
  // Leaving downwards from position 0: a = -alpha; all columns at lower
  // bound with zero reduced costs.
  w_->dirlv = 0;
  for (int j = 0; j < 4; ++j) {
    p_->cbas[j] = -1;
    p_->dj[j] = 0.0;
  }
  for (int k = 0; k < w_->artop; ++k) w_->alphar[w_->arind[k]] *= -1;
  const int cnt = dual_collect_candidates(*w_);
  std::vector<int> cand(w_->cand.begin(), w_->cand.begin() + cnt);
  std::sort(cand.begin(), cand.end());
  EXPECT_EQ(cand, (std::vector<int>{1, 2, 3}));
}

// The pivot row with its candidates in one pass gives the same row, and the
// same candidates in the same order, as the row followed by the separate
// collection; and those are exactly the entries past the pivot tolerance
// whose variable may move the way the leaving row needs, not fixed.
TEST_F(DualPivotRow, FusedCandidatesMatchTheSeparateCollection) {
  struct Case {
    std::vector<double> rho;
    int dirlv;
  } cases[] = {
      {{1, 0.5, 0, 0}, 1},     // row-wise, x0 partly cancelled
      {{1, -1, 0.25, 0}, 0},   // row-wise over three rows
      {{1, 1, 1, 1}, 1},       // column-wise
      {{-1, 2, 1, 1e-12}, 0},  // column-wise, x10..x29 below the tolerance
      {{0, 0, 1e-12, 0}, 1},   // row-wise, every entry below the tolerance
  };
  const int N = w_->N;
  // Statuses at lower, upper and free in turn, a few working ranges empty,
  // reduced costs of both signs.
  for (int j = 0; j < N; ++j) {
    p_->cbas[j] = j % 3 == 0 ? -1 : j % 3 == 1 ? -2 : -3;
    w_->lbw[j] = 0.0;
    w_->ubw[j] = j % 7 == 5 ? 0.0 : 4.0;
    p_->dj[j] = (j % 2 ? 1.0 : -1.0) * 0.125 * (j % 5);
  }
  dual_sync_wfixed(*w_);  // the bounds in force were set by hand
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "rho " << c.rho[0] << " " << c.rho[1] << " " << c.rho[2]
                                    << " " << c.rho[3] << ", dirlv " << c.dirlv);
    w_->dirlv = c.dirlv;
    SetRho(c.rho);
    int dense_ref = -1;
    dual_calc_pivrow(*w_, &dense_ref);
    const std::vector<int> arind(w_->arind.begin(), w_->arind.begin() + w_->artop);
    const std::vector<double> alphar(w_->alphar.begin(), w_->alphar.begin() + N);
    const int cnt = dual_collect_candidates(*w_);
    const std::vector<int> cand(w_->cand.begin(), w_->cand.begin() + cnt);
    const std::vector<double> calpha(w_->calpha.begin(), w_->calpha.begin() + cnt);
    const std::vector<double> cratio(w_->cratio.begin(), w_->cratio.begin() + cnt);

    // What the definition admits, in list order.
    const double s = c.dirlv == 1 ? 1.0 : -1.0;
    std::vector<int> want;
    for (int j : arind) {
      const double a = s * alphar[j];
      const int st = p_->cbas[j];
      if (std::fabs(a) <= p_->pvteps || w_->lbw[j] == w_->ubw[j]) continue;
      if ((st == -1 && a < 0) || (st == -2 && a > 0)) continue;
      want.push_back(j);
    }
    EXPECT_EQ(cand, want);
    for (int k = 0; k < cnt; ++k) {
      EXPECT_EQ(calpha[k], s * alphar[cand[k]]);
      EXPECT_EQ(cratio[k], p_->dj[cand[k]] / calpha[k]);
    }

    int dense = -1;
    EXPECT_EQ(dual_pivrow_candidates(*w_, &dense), cnt);
    EXPECT_EQ(w_->ncand, cnt);
    EXPECT_EQ(dense, dense_ref);
    EXPECT_EQ(std::vector<int>(w_->arind.begin(), w_->arind.begin() + w_->artop), arind);
    EXPECT_EQ(std::vector<double>(w_->alphar.begin(), w_->alphar.begin() + N), alphar);
    EXPECT_EQ(std::vector<int>(w_->cand.begin(), w_->cand.begin() + cnt), cand);
    EXPECT_EQ(std::vector<double>(w_->calpha.begin(), w_->calpha.begin() + cnt), calpha);
    EXPECT_EQ(std::vector<double>(w_->cratio.begin(), w_->cratio.begin() + cnt), cratio);
  }
}

// A dense block (12 rows, 20 columns, entries -2..2) whose row of the
// inverse on five rows touches more entries than twice the variables yet less than
// half the matrix: the rows are summed by a plain scatter and listed by one
// pass over the variables. The row must still hold the column-wise sums,
// with every nonzero listed once, and the candidates must be those the
// definition admits, the same from the separate collection.
TEST(DualPivotRowDense, ScatteredRowsMatchTheColumnSumsAndTheCandidates) {
  const int m = 12, n = 20;
  std::vector<double> c(n, 1.0), lb(n, 0.0), ub(n, 4.0), b(m, 1.0), a;
  std::vector<int> beg = {0}, len, rows;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) {
      const double v = (i * 7 + j * 3) % 5 - 2;
      if (v == 0.0) continue;
      rows.push_back(i);
      a.push_back(v);
    }
    len.push_back(static_cast<int>(rows.size()) - beg.back());
    beg.push_back(static_cast<int>(rows.size()));
  }
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_EQ(
      ZQloadLPData(model, m, n, 1, 0.0, c.data(), b.data(), std::string(m, 'L').c_str(), beg[n],
                   beg.data(), len.data(), a.data(), rows.data(), lb.data(), ub.data()),
            0);
  pglp *p = primal_lpini(model, &rc);
  ASSERT_NE(p, nullptr);
  dual_work w;
  w.p = p;
  ASSERT_EQ(dlpini(w, nullptr), 0);
  const int N = w.N;
  for (int j = 0; j < n; ++j) {
    p->cbas[j] = j % 3 == 0 ? -1 : j % 3 == 1 ? -2 : -3;
    p->dj[j] = (j % 2 ? 1.0 : -1.0) * 0.25 * (j % 4 + 1);
  }
  reset_nnb(w);
  const double rho[] = {1, -1, 0.5, 2, -0.25};
  dual_clear_rho(w);
  for (int i = 0; i < 5; ++i) {
    w.rho[i] = rho[i];
    w.rhoind[w.rhotop++] = i;
  }
  long long rowwork = 0;
  for (int i = 0; i < 5; ++i) rowwork += w.rnnb[i];
  ASSERT_GT(rowwork, 2LL * N);
  ASSERT_LT(2 * rowwork, p->colbeg[N]);
  w.dirlv = 1;

  int dense = -1;
  const int cnt = dual_pivrow_candidates(w, &dense);
  EXPECT_EQ(dense, 0);
  std::vector<int> listed(w.arind.begin(), w.arind.begin() + w.artop);
  std::vector<int> want;
  for (int j = 0; j < N; ++j) {
    double ref = 0;
    for (int q = p->colbeg[j]; q < p->colbeg[j + 1]; ++q) ref += w.rho[p->colind[q]] * p->colval[q];
    const bool in = std::count(listed.begin(), listed.end(), j) == 1;
    if (p->cbas[j] >= 0 || ref == 0.0) {
      EXPECT_FALSE(in) << j;
      EXPECT_EQ(w.alphar[j], 0.0) << j;
      continue;
    }
    EXPECT_TRUE(in) << j;
    EXPECT_NEAR(w.alphar[j], ref, 1e-12) << j;
    const int st = p->cbas[j];
    if (std::fabs(ref) > p->pvteps && !(st == -1 && ref < 0) && !(st == -2 && ref > 0))
      want.push_back(j);
  }
  EXPECT_EQ(static_cast<int>(listed.size()), w.artop);
  std::vector<int> cand(w.cand.begin(), w.cand.begin() + cnt);
  std::vector<int> sorted_cand = cand;
  std::sort(sorted_cand.begin(), sorted_cand.end());
  EXPECT_EQ(sorted_cand, want);
  for (int k = 0; k < cnt; ++k) EXPECT_EQ(w.cratio[k], p->dj[cand[k]] / w.calpha[k]) << cand[k];

  // The separate collection over the same row gives the same candidates.
  const std::vector<double> calpha(w.calpha.begin(), w.calpha.begin() + cnt);
  EXPECT_EQ(dual_collect_candidates(w), cnt);
  EXPECT_EQ(std::vector<int>(w.cand.begin(), w.cand.begin() + cnt), cand);
  EXPECT_EQ(std::vector<double>(w.calpha.begin(), w.calpha.begin() + cnt), calpha);

  lu_free_svec(w.sv_a);
  lu_free_svec(w.sv_b);
  primal_freeglp(p);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

// The row copy is packed (variable and value index in 32 bits) when the
// matrix has few distinct values, else kept in its general form. Both forms
// must give the same pivot row bit for bit: the same list in the same
// order, the same sums and the same candidates, also after basis changes
// have moved entries across the split points.
TEST(DualRowForms, PackedAndGeneralCopiesGiveTheSamePivotRow) {
  struct Case {
    const char *what;
    int m, n;
    double step;  // 0: entries -2..2; else 1 + step * (position in the matrix)
    bool packed;
  } cases[] = {
      {"few values", 12, 20, 0.0, true},
      {"more values than the table holds", 36, 36, 1e-3, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int m = c.m, n = c.n;
    std::vector<double> cost(n, 1.0), lb(n, 0.0), ub(n, 4.0), b(m, 1.0), a;
    std::vector<int> beg = {0}, len, rows;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i) {
        const double v = c.step == 0.0 ? (i * 7 + j * 3) % 5 - 2 : 1.0 + c.step * (j * m + i);
        if (v == 0.0) continue;
        rows.push_back(i);
        a.push_back(v);
      }
      len.push_back(static_cast<int>(rows.size()) - beg.back());
      beg.push_back(static_cast<int>(rows.size()));
    }
    int rc = 0;
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    ZQmodel *model = ZQcreateModel(env, &rc);
    ASSERT_EQ(
        ZQloadLPData(model, m, n, 1, 0.0, cost.data(), b.data(), std::string(m, 'L').c_str(),
                     beg[n], beg.data(), len.data(), a.data(), rows.data(), lb.data(), ub.data()),
        0);
    pglp *p = primal_lpini(model, &rc);
    ASSERT_NE(p, nullptr);
    dual_work wa, wb;  // as built; general form
    wa.p = wb.p = p;
    ASSERT_EQ(dlpini(wa, nullptr), 0);
    ASSERT_EQ(dlpini(wb, nullptr), 0);
    ASSERT_EQ(dual_build_rows(wb, false), 0);
    EXPECT_EQ(wa.rcolbits > 0, c.packed);
    EXPECT_EQ(wb.rcolbits, 0);
    for (int j = 0; j < n; ++j) {
      p->cbas[j] = j % 3 == 0 ? -1 : j % 3 == 1 ? -2 : -3;
      p->dj[j] = (j % 2 ? 1.0 : -1.0) * 0.25 * (j % 4 + 1);
    }
    reset_nnb(wa);
    reset_nnb(wb);

    auto compare = [&](const std::vector<double> &rho, int dirlv) {
      for (dual_work *w : {&wa, &wb}) {
        dual_clear_rho(*w);
        for (int i = 0; i < m; ++i)
          if (rho[i] != 0.0) {
            w->rho[i] = rho[i];
            w->rhoind[w->rhotop++] = i;
          }
        w->dirlv = dirlv;
      }
      int da = -1, db = -1;
      const int ca = dual_pivrow_candidates(wa, &da);
      const int cb = dual_pivrow_candidates(wb, &db);
      EXPECT_EQ(da, 0);  // by rows
      EXPECT_EQ(db, 0);
      ASSERT_GT(wa.artop, 0);
      ASSERT_EQ(ca, cb);
      ASSERT_EQ(wa.artop, wb.artop);
      for (int k = 0; k < wa.artop; ++k) {
        const int j = wa.arind[k];
        ASSERT_EQ(j, wb.arind[k]) << k;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(wa.alphar[j]),
                  std::bit_cast<std::uint64_t>(wb.alphar[j]));
      }
      for (int k = 0; k < ca; ++k) {
        EXPECT_EQ(wa.cand[k], wb.cand[k]);
        EXPECT_EQ(wa.calpha[k], wb.calpha[k]);
      }
    };
    // Rows of the inverse out of index order, over two rows
    // (summed by rows with the listing) and over five (a plain scatter
    // and a pass over the variables).
    std::vector<double> two(m, 0.0), five(m, 0.0);
    two[1] = 1, two[m - 1] = -0.5;
    five[1] = 1, five[m - 1] = -0.5, five[4] = 2, five[7] = 0.25, five[2] = -3;
    compare(two, 1);
    compare(five, 0);
    // Pivots: logicals leave at a bound, structurals enter; both copies
    // follow and must still agree.
    for (int t = 0; t < 4; ++t) {
      const int pos = (5 * t + 2) % m, enter = (7 * t + 1) % n;
      if (p->cbas[enter] >= 0) continue;
      const int lv = p->head[pos];
      p->cbasin = p->cbas[enter];
      p->cbas[lv] = -1;
      p->cbas[enter] = pos;
      p->head[pos] = enter;
      ASSERT_EQ(row_update(wa, enter, lv), 0);
      ASSERT_EQ(row_update(wb, enter, lv), 0);
      EXPECT_EQ(check_row(wa), 0);
      EXPECT_EQ(check_row(wb), 0);
      two[pos] = five[pos] = -1.5 + t;
      compare(t % 2 ? two : five, t % 2);
    }
    for (dual_work *w : {&wa, &wb}) {
      lu_free_svec(w->sv_a);
      lu_free_svec(w->sv_b);
    }
    primal_freeglp(p);
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
}

// The front part of every row, as a set, must be what a fresh partition of
// the current statuses gives.
void ExpectPartitionOfStatuses(const dual_work &w) {
  const pglp *p = w.p;
  EXPECT_EQ(check_row(w), 0);
  for (int i = 0; i < w.m; ++i)
    for (int pos = w.rbeg[i]; pos < w.rbeg[i + 1]; ++pos) {
      const int j = dual_row_col(w, pos), s = p->cbas[j];
      const bool front = pos < w.rbeg[i] + w.rnnb[i];
      EXPECT_EQ(front, s < 0 && s != -4) << "row " << i << " variable " << j << " status " << s;
    }
}

// Pivots by hand: (entering, position, new status of the leaving variable).
// x0 (fixed at 2) enters and later leaves as fixed; logicals leave at a
// bound; a fixed leaving variable stays behind the split point, and a
// fixed variable's entries never move.
TEST_F(DualPivotRow, PartitionKeepsFixedVariablesBehind) {
  p_->lb[0] = p_->ub[0] = 2.0;
  p_->cbas[0] = -4;
  p_->cbas[4] = -2;
  reset_nnb(*w_);
  ExpectPartitionOfStatuses(*w_);
  EXPECT_EQ(w_->rnnb[0], 2);  // x1, x2 (x0 fixed, the logical basic)
  struct Pivot {
    int enter, pos, leave_status;
  } pivots[] = {{1, 0, -1}, {0, 1, -2}, {4, 2, -1}, {2, 1, -4}, {31, 3, -1}};
  for (const Pivot &v : pivots) {
    const int lv = p_->head[v.pos];
    p_->cbasin = p_->cbas[v.enter];
    p_->cbas[lv] = v.leave_status;
    p_->cbas[v.enter] = v.pos;
    p_->head[v.pos] = v.enter;
    ASSERT_EQ(row_update(*w_, v.enter, lv), 0) << "enter " << v.enter;
    ExpectPartitionOfStatuses(*w_);
  }
}

}  // namespace

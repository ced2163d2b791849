// The slu engine on its own: parameters and information, the tolerance
// ladder, factorisation of small bases with known structure (triangular,
// singular, 1x1), the solve variants, the update kinds, the file growth and
// the index search in a factor vector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "lu/lu_common.h"
#include "lu_fixture.h"

namespace {

using namespace lutest;

// A small matrix given by dense columns (zeros skipped); colfn serves
// column header[j] as the slu engine asks for it.
struct Tiny {
  int n;
  std::vector<std::vector<int>> ind;
  std::vector<std::vector<double>> val;
  explicit Tiny(const std::vector<std::vector<double>> &cols) : n(static_cast<int>(cols.size())) {
    for (const auto &c : cols) {
      ind.emplace_back();
      val.emplace_back();
      for (size_t i = 0; i < c.size(); ++i)
        if (c[i] != 0.0) {
          ind.back().push_back(static_cast<int>(i));
          val.back().push_back(c[i]);
        }
    }
  }
  static int colfn(void *owner, int col, int **ind, double **val, const int *) {
    Tiny *t = static_cast<Tiny *>(owner);
    *ind = t->ind[col].data();
    *val = t->val[col].data();
    return static_cast<int>(t->ind[col].size());
  }
  std::vector<double> dense() const {  // row-major
    std::vector<double> B(static_cast<size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
      for (size_t k = 0; k < ind[j].size(); ++k)
        B[static_cast<size_t>(ind[j][k]) * n + j] = val[j][k];
    return B;
  }
};

struct SluHandle {
  slu *s = nullptr;
  explicit SluHandle(int n, void *owner, slu_colfn_t fn) {
    int err = -1;
    s = slu_create(n, owner, fn, &err);
    EXPECT_EQ(err, 0);
  }
  ~SluHandle() { slu_delete(&s); }
};

std::vector<int> identity_header(int n) {
  std::vector<int> h(n);
  for (int i = 0; i < n; ++i) h[i] = i;
  return h;
}

// ---- parameters and information --------------------------------------------

struct IparCase {
  int id, set, answer, stored;
};

TEST(SluParams, IntegerParametersStoreAsDocumented) {
  const IparCase cases[] = {
      {1000, -1, 0, 4}, {1000, 7, 0, 7},  {1001, -3, 0, 500}, {1001, 0, 0, 0},  {1002, -1, 0, 0},
      {1002, 5, 0, 5},  {1003, -1, 0, 1}, {1003, 2, 0, 2},    {1004, -2, 0, 0}, {1005, 1, 0, 5},
      {1005, 3, 0, 3},  {1007, -1, 0, 0}, {1008, 3, 0, 3},
  };
  for (const IparCase &c : cases) {
    SluHandle h(3, nullptr, nullptr);
    EXPECT_EQ(slu_set_ipar(h.s, c.id, c.set), c.answer) << c.id;
    int v = -99;
    EXPECT_EQ(slu_get_ipar(h.s, c.id, &v), 0);
    EXPECT_EQ(v, c.stored) << "id " << c.id << " set " << c.set;
  }
  SluHandle h(3, nullptr, nullptr);
  ASSERT_EQ(slu_set_ipar(h.s, 1000, 6), 0);
  EXPECT_EQ(slu_set_ipar(h.s, 1000, 0), 2024);
  int v = 0;
  slu_get_ipar(h.s, 1000, &v);
  EXPECT_EQ(v, 6);
  EXPECT_EQ(slu_set_ipar(h.s, 1006, 1), 2011);
  EXPECT_EQ(slu_set_ipar(nullptr, 1000, 1), 2010);
}

TEST(SluParams, DoubleParametersAndPivotToleranceFloor) {
  const std::pair<int, double> defaults[] = {{1100, 2.22044604925032e-16},
                                             {1101, 2.22044604925032e-16},
                                             {1102, 1e-8},
                                             {1103, 0.5},
                                             {1104, 0.01},
                                             {1105, 0.001},
                                             {1106, 0.2},
                                             {1107, 0.1}};
  SluHandle h(3, nullptr, nullptr);
  for (auto [id, def] : defaults) {
    ASSERT_EQ(slu_set_dpar(h.s, id, 0.123), 0);
    ASSERT_EQ(slu_set_dpar(h.s, id, -1), 0);
    double x = 0;
    ASSERT_EQ(slu_get_dpar(h.s, id, &x), 0);
    EXPECT_EQ(x, def) << id;
  }
  EXPECT_EQ(slu_set_dpar(h.s, 1108, 1), 2011);
  // 1103 only ever raises the tolerance the next factorisation uses.
  slu_set_dpar(h.s, 1103, 0.3);
  EXPECT_EQ(h.s->eps_pivcur, 0.5);
  slu_set_dpar(h.s, 1103, 0.9);
  EXPECT_EQ(h.s->eps_pivcur, 0.9);
}

TEST(SluParams, InformationBeforeFactorisation) {
  SluHandle h(3, nullptr, nullptr);
  double x = 1;
  ASSERT_EQ(slu_get_dinfo(h.s, 3102, &x), 0);
  EXPECT_TRUE(std::isnan(x));  // 0 / 0
  ASSERT_EQ(slu_get_dinfo(h.s, 3104, &x), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(slu_set_iinfo(h.s, 3003, 1), 0);  // no factor record yet: no-op
  EXPECT_EQ(slu_set_iinfo(h.s, 3001, 42), 0);
  int v = 0;
  ASSERT_EQ(slu_get_iinfo(h.s, 3001, &v), 0);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(slu_get_iinfo(h.s, 3008, &v), 2011);
  EXPECT_EQ(slu_get_lu_stat(h.s), 5);
  EXPECT_EQ(slu_redim(h.s, 3), 2024);
  EXPECT_EQ(slu_redim(h.s, 2), 0);
  EXPECT_EQ(h.s->n, 2);
}

// ---- factorisation ---------------------------------------------------------

const std::vector<std::vector<double>> kDense3 = {{4, 1, 2}, {1, 5, 1}, {2, 1, 6}};

TEST(SluFactor, WellConditionedBasisTakesOneAttempt) {
  Tiny t(kDense3);
  SluHandle h(3, &t, Tiny::colfn);
  auto hd = identity_header(3);
  ASSERT_EQ(slu_do_factor(h.s, hd.data()), 0);
  EXPECT_EQ(h.s->nattempt, 1);
  EXPECT_EQ(h.s->ntot, 1);
  EXPECT_EQ(h.s->nok, 1);
  EXPECT_EQ(h.s->nstable, 1);
  EXPECT_EQ(slu_get_rank(h.s), 3);
  EXPECT_EQ(slu_get_npcand(h.s), 10);
  EXPECT_GT(slu_get_rcond(h.s), 0.0);
}

TEST(SluFactor, LadderRaisesToleranceUntilCapWhenConditionIsNeverMet) {
  Tiny t(kDense3);
  SluHandle h(3, &t, Tiny::colfn);
  auto hd = identity_header(3);
  ASSERT_EQ(slu_set_dpar(h.s, 1104, 1.5), 0);  // unreachable reciprocal condition
  ASSERT_EQ(slu_do_factor(h.s, hd.data()), 0);
  EXPECT_EQ(h.s->nattempt, 3);  // 0.5, 0.7, 0.85
  double piv = 0;
  slu_get_dpar(h.s, 1103, &piv);
  EXPECT_DOUBLE_EQ(piv, 0.85);
  EXPECT_EQ(h.s->nstable, 0);
  // The next call starts from the raised tolerance and stops at the cap.
  ASSERT_EQ(slu_do_factor(h.s, hd.data()), 0);
  EXPECT_EQ(h.s->nattempt, 1);
  // Above the cap a failed attempt steps down to 0.85.
  slu_set_dpar(h.s, 1103, 0.9);
  ASSERT_EQ(slu_do_factor(h.s, hd.data()), 0);
  EXPECT_EQ(h.s->nattempt, 2);
  EXPECT_DOUBLE_EQ(h.s->eps_pivcur, 0.85);
}

// Factors handed from one engine to another of the same order: only a
// clean one-attempt factorisation without updates, taken by an engine at
// the same parameters and pivot tolerance, moves; the receiver then solves
// bit for bit as after its own factorisation of the heading. Anything else
// leaves both engines as they were.
struct TakeCase {
  const char *what;
  int prep;  // 0 clean, 1 tolerance ladder climbed, 2 receiver's tolerance raised, 3 an update
             // since, 4 never factorised, 5 the giver factorised from a higher tolerance
  int expect;
};

TEST(SluTakeFactors, OnlyFactorsTheReceiverWouldMakeItselfMove) {
  const TakeCase cases[] = {{"clean", 0, 0},
                            {"ladder_climbed", 1, 1},
                            {"receiver_tolerance_raised", 2, 1},
                            {"update_since", 3, 1},
                            {"never_factorised", 4, 1},
                            {"giver_started_higher", 5, 1}};
  for (const TakeCase &c : cases) {
    SCOPED_TRACE(c.what);
    Tiny t(kDense3);
    SluHandle from(3, &t, Tiny::colfn), to(3, &t, Tiny::colfn), own(3, &t, Tiny::colfn);
    auto hd = identity_header(3);
    if (c.prep == 1) {
      for (slu *e : {from.s, to.s}) ASSERT_EQ(slu_set_dpar(e, 1104, 1.5), 0);
    }
    if (c.prep == 5) {
      // The tolerance in force stays at 0.9 while the parameter goes back.
      ASSERT_EQ(slu_set_dpar(from.s, 1103, 0.9), 0);
      ASSERT_EQ(slu_set_dpar(from.s, 1103, 0.5), 0);
    }
    if (c.prep != 4) {
      ASSERT_EQ(slu_do_factor(from.s, hd.data()), 0);
    }
    if (c.prep == 2) {
      ASSERT_EQ(slu_set_dpar(to.s, 1103, 0.9), 0);
    }
    if (c.prep == 3) {
      Vec a(3), al(3);
      a.set_sparse({1, 2, 7});
      slu_do_ftran_ss(from.s, &a.v, &al.v, 1);
      slu_set_dinfo(from.s, 3101, al.dense(3)[0]);
      slu_set_iinfo(from.s, 3003, 0);
      ASSERT_EQ(slu_update(from.s, 0), 0);
    }
    slu_inv *held = from.s->inv;
    ASSERT_EQ(slu_take_factors(to.s, from.s, hd.data()), c.expect);
    if (c.expect != 0) {
      EXPECT_EQ(from.s->inv, held);
      EXPECT_EQ(to.s->inv, nullptr);
      continue;
    }
    EXPECT_EQ(from.s->inv, nullptr);
    ASSERT_EQ(to.s->inv, held);
    EXPECT_EQ(held->eng, to.s);
    ASSERT_EQ(slu_do_factor(own.s, hd.data()), 0);
    const std::vector<double> b = {1, -2, 3};
    Vec in(3), out(3), in2(3), out2(3);
    in.set_dense(b);
    in2.set_dense(b);
    slu_do_ftran_ss(to.s, &in.v, &out.v, 0);
    slu_do_ftran_ss(own.s, &in2.v, &out2.v, 0);
    const std::vector<double> x = out.dense(3), y = out2.dense(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(x[i], y[i]) << "row " << i;
    std::vector<double> ref;
    ASSERT_TRUE(dense_solve(t.dense(), 3, b, false, &ref));
    EXPECT_LT(max_rel_diff(x, ref), 1e-14);
  }
}

TEST(SluFactor, PermutedTriangularBasisNeedsNoElimination) {
  // Upper triangular with columns shuffled: column singletons all the way.
  Tiny t({{0, 2, 3, 0}, {1, 0, 0, 0}, {5, 1, 0, 0}, {1, 1, 1, 4}});
  SluHandle h(4, &t, Tiny::colfn);
  auto hd = identity_header(4);
  ASSERT_EQ(slu_do_factor(h.s, hd.data()), 0);
  EXPECT_EQ(slu_num_lnonz(h.s), 0);
  EXPECT_EQ(slu_num_unonz(h.s), 9);  // the diagonal and five entries above it
  std::vector<double> b = {1, 2, 3, 4}, ref;
  ASSERT_TRUE(dense_solve(t.dense(), 4, b, false, &ref));
  Vec in(4), out(4);
  in.set_dense(b);
  slu_do_ftran_ss(h.s, &in.v, &out.v, 0);
  EXPECT_LT(max_rel_diff(out.dense(4), ref), 1e-14);
}

// Bits of the numbering slots the forward U solve walks; all clear between
// solves.
bool slot_bits_clear(const slu *s) {
  const slu_inv *inv = s->inv;
  for (int w = 0; w <= inv->n; ++w)
    if (inv->slot_bits[w] != 0) return false;
  return true;
}

// Moves of the last row past the last step give it a key a slot higher each
// time; once the slot bits would not reach, the keys are numbered afresh,
// and the forward solves on every route stay exact.
TEST(SluFactor, KeysMovedPastTheLastStepStayWithinTheSlotBits) {
  Tiny t({{0, 2, 3, 0}, {1, 0, 0, 0}, {5, 1, 0, 0}, {1, 1, 1, 4}});
  SluHandle h(4, &t, Tiny::colfn);
  auto hd = identity_header(4);
  slu_set_dpar(h.s, 1106, 1e9);  // the U solve never turns dense
  ASSERT_EQ(slu_do_factor(h.s, hd.data()), 0);
  slu_inv *inv = h.s->inv;
  const int n = 4;
  bool renumbered = false;
  for (int k = 0; k < 600; ++k) {
    slu_sync_order(inv);
    const int r = inv->piv_row[n - 1], q = inv->piv_col[n - 1];
    ASSERT_EQ(slu_move_pivot(inv, r, q, n - 1, n - 1, inv->row_key[r]), 0);
    const int slot = inv->row_key[r] >> inv->key_shift;
    ASSERT_LT(slot, 64 * (n + 1)) << "move " << k;
    if (slot == n - 1) renumbered = k > 0;
  }
  EXPECT_TRUE(renumbered);
  for (int i = 0; i < n; ++i) {
    std::vector<double> e(n, 0.0), ref;
    e[i] = 1.0;
    ASSERT_TRUE(dense_solve(t.dense(), n, e, false, &ref));
    Vec in(n), out(n);
    in.set_sparse(e);
    ASSERT_EQ(slu_do_ftran_ss(h.s, &in.v, &out.v, 0), 0);
    EXPECT_LT(max_rel_diff(out.dense(n), ref), 1e-14) << "e" << i;
    EXPECT_TRUE(slot_bits_clear(h.s));
  }
}

struct SingularCase {
  const char *what;
  std::vector<std::vector<double>> cols;
  int nsing_cols;
};

TEST(SluFactor, SingularBasesReportUnpivotedPositions) {
  const SingularCase cases[] = {
      {"empty column", {{1, 0, 0}, {0, 0, 0}, {0, 1, 1}}, 1},
      {"two singletons in one row", {{1, 0, 0}, {2, 0, 0}, {0, 1, 1}}, 1},
      {"duplicate dense columns", {{1, 2, 3}, {1, 2, 3}, {4, 1, 0}}, 1},
      {"rank two of four", {{1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}}, 2},
      // Singular to working precision: elimination leaves only rounding
      // (4e-16 against entries near 3), which is no pivot.
      {"dense columns one unit in the last place apart",
       {{1, 2, 3}, {1, 2, 3.0000000000000004}, {4, 1, 0}},
       1},
      // A relaxation's warm basis after a coefficient change (scaled): the
      // last pivot would be 9e-16, and the duals read from it near 1e16.
      {"last pivot at rounding level", {{-1, 0, 1.6000000000000014}, {1.25, 1.25, -2}, {0, -1, 0}}, 1},
  };
  for (const SingularCase &c : cases) {
    Tiny t(c.cols);
    SluHandle h(t.n, &t, Tiny::colfn);
    auto hd = identity_header(t.n);
    EXPECT_EQ(slu_do_factor(h.s, hd.data()), 1) << c.what;
    EXPECT_EQ(h.s->nattempt, 1) << c.what;
    int cnt = -1;
    slu_get_singular_cnt(h.s, &cnt);
    EXPECT_EQ(cnt, c.nsing_cols) << c.what;
    EXPECT_EQ(slu_get_rank(h.s), t.n - c.nsing_cols) << c.what;
    EXPECT_EQ(slu_get_rcond(h.s), 0.0);
    int col = -1, row = -1;
    slu_get_singular_idx(h.s, &col, &row, 0);
    EXPECT_GE(col, 0);
    EXPECT_GE(row, 0);
  }
  // The empty column is the one listed.
  Tiny t(cases[0].cols);
  SluHandle h(3, &t, Tiny::colfn);
  auto hd = identity_header(3);
  slu_do_factor(h.s, hd.data());
  int col = -1;
  slu_get_singular_idx(h.s, &col, nullptr, 0);
  EXPECT_EQ(col, 1);
}

// Small bases of the shape branch-and-bound gives: a block of dense rows and
// structural columns, cut rows whose slacks are basic, and entries of a few
// integer values, so that elimination cancels entries to exact zeros and
// fills others in. The column file must then hold exactly the rows' U
// entries (each column by decreasing row), and both solves must match a
// dense reference.
struct SmallBasis {
  Tiny t;
  bool regular;
};

SmallBasis small_basis(int dense_rows, int cut_rows, double density, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> coef(-3, 3);
  const int n = dense_rows + cut_rows;
  std::vector<std::vector<double>> cols;
  // dense_rows structurals over all rows; the cut rows' slacks.
  for (int j = 0; j < dense_rows; ++j) {
    std::vector<double> c(n, 0.0);
    for (int i = 0; i < n; ++i)
      if (u(rng) < (i < dense_rows ? density : density / 2)) c[i] = coef(rng);
    cols.push_back(c);
  }
  for (int i = dense_rows; i < n; ++i) {
    std::vector<double> c(n, 0.0);
    c[i] = 1.0;
    cols.push_back(c);
  }
  std::shuffle(cols.begin(), cols.end(), rng);
  SmallBasis b{Tiny(cols), false};
  std::vector<double> x;
  b.regular = dense_solve(b.t.dense(), n, std::vector<double>(n, 1.0), false, &x);
  return b;
}

TEST(SluFactor, ColumnFileHoldsTheRowsOfUOnSmallBases) {
  struct Shape {
    int dense_rows, cut_rows;
    double density;
  };
  const Shape shapes[] = {{4, 0, 0.9}, {9, 6, 0.9}, {13, 20, 0.9}, {12, 18, 0.5}, {20, 5, 0.3}};
  int factorised = 0;
  for (const Shape &sh : shapes)
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SmallBasis b = small_basis(sh.dense_rows, sh.cut_rows, sh.density, seed);
      if (!b.regular) continue;
      const int n = b.t.n;
      SluHandle h(n, &b.t, Tiny::colfn);
      auto hd = identity_header(n);
      if (slu_do_factor(h.s, hd.data()) != 0) continue;  // singular to the engine's tolerance
      ++factorised;
      const slu_inv *inv = h.s->inv;
      const slu_file &R = inv->row, &C = inv->col;
      // The column file from the row file, by column and decreasing row.
      std::vector<std::vector<std::pair<int, double>>> want(n);
      for (int i = n - 1; i >= 0; --i)
        for (int k = R.beg[i]; k < R.beg[i] + R.len[i]; ++k) want[R.idx[k]].push_back({i, R.val[k]});
      int total = 0;
      for (int j = 0; j < n; ++j) {
        ASSERT_EQ(C.len[j], static_cast<int>(want[j].size())) << "seed " << seed << " column " << j;
        for (int k = 0; k < C.len[j]; ++k) {
          EXPECT_EQ(C.idx[C.beg[j] + k], want[j][k].first);
          EXPECT_EQ(C.val[C.beg[j] + k], want[j][k].second);
        }
        total += C.len[j];
      }
      EXPECT_EQ(slu_num_unonz(h.s), n + total);
      // Both solves against the dense reference.
      std::vector<double> rhs(n), xf, xb;
      for (int i = 0; i < n; ++i) rhs[i] = 1.0 + i % 3;
      ASSERT_TRUE(dense_solve(b.t.dense(), n, rhs, false, &xf));
      ASSERT_TRUE(dense_solve(b.t.dense(), n, rhs, true, &xb));
      Vec in(n), out(n);
      in.set_sparse(rhs);
      ASSERT_EQ(slu_do_ftran_ss(h.s, &in.v, &out.v, 0), 0);
      EXPECT_LT(max_rel_diff(out.dense(n), xf), 1e-9) << "seed " << seed;
      in.set_sparse(rhs);
      ASSERT_EQ(slu_do_btran_ss(h.s, &in.v, &out.v), 0);
      EXPECT_LT(max_rel_diff(out.dense(n), xb), 1e-9) << "seed " << seed;
    }
  EXPECT_GT(factorised, 100);
}

// What a factorisation leaves that the solves and updates read: the pivot
// sequence, the pivots, L in file order, U by rows and by columns in file
// order (values as bits), and the singular positions.
struct FactorPicture {
  int state = -1, rank = -1;
  std::vector<int> piv_row, piv_col, l_piv, l_idx, u_idx, c_idx, sing_rows, sing_cols;
  std::vector<double> dinv, l_val, u_val, c_val;
  bool operator==(const FactorPicture &o) const {
    auto bits = [](const std::vector<double> &a, const std::vector<double> &b) {
      return a.size() == b.size() &&
             (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0);
    };
    return state == o.state && rank == o.rank && piv_row == o.piv_row && piv_col == o.piv_col &&
           l_piv == o.l_piv && l_idx == o.l_idx && u_idx == o.u_idx && c_idx == o.c_idx &&
           sing_rows == o.sing_rows && sing_cols == o.sing_cols && bits(dinv, o.dinv) &&
           bits(l_val, o.l_val) && bits(u_val, o.u_val) && bits(c_val, o.c_val);
  }
};

FactorPicture picture_of(const slu_inv *inv, int state) {
  FactorPicture f;
  f.state = state;
  const int n = inv->n;
  f.rank = inv->rank;
  f.piv_row.assign(inv->piv_row, inv->piv_row + n);
  f.piv_col.assign(inv->piv_col, inv->piv_col + n);
  // The pivots in step order (a row left unpivoted keeps no pivot).
  for (int k = 0; k < inv->rank; ++k) f.dinv.push_back(inv->dinv[inv->piv_row[k]]);
  f.sing_rows.assign(inv->sing_rows, inv->sing_rows + inv->nsing_rows);
  f.sing_cols.assign(inv->sing_cols, inv->sing_cols + inv->nsing_cols);
  f.l_piv.assign(inv->l_piv, inv->l_piv + inv->top);
  f.l_idx.assign(inv->l_idx, inv->l_idx + inv->l_beg[inv->top]);
  f.l_val.assign(inv->l_val, inv->l_val + inv->l_beg[inv->top]);
  for (int i = 0; i < n; ++i)
    for (int k = inv->row.beg[i]; k < inv->row.beg[i] + inv->row.len[i]; ++k) {
      f.u_idx.push_back(inv->row.idx[k]);
      f.u_val.push_back(inv->row.val[k]);
    }
  for (int j = 0; j < n; ++j)
    for (int k = inv->col.beg[j]; k < inv->col.beg[j] + inv->col.len[j]; ++k) {
      f.c_idx.push_back(inv->col.idx[k]);
      if (f.state == 0) f.c_val.push_back(inv->col.val[k]);
    }
  return f;
}

FactorPicture factor_picture(Tiny &t, int order_on_copy) {
  SluHandle h(t.n, &t, Tiny::colfn);
  auto hd = identity_header(t.n);
  slu_do_factor(h.s, hd.data());  // makes the factor record
  h.s->inv->order_on_copy = order_on_copy;
  const int state = slu_do_factor(h.s, hd.data());
  return picture_of(h.s->inv, state);
}

// Factors kept in place of a factorisation the caller knows would read the
// same heading and columns: only a clean one-attempt factorisation without
// updates, at the tolerance and settings the engine stands at now, is kept,
// and the engine is then left as its own factorisation would leave it
// (factors and counters alike). Anything else changes nothing.
struct KeepCase {
  const char *what;
  int prep;  // 0 clean, 1 tolerance ladder climbed, 2 tolerance raised since, 3 an update since,
             // 4 never factorised, 5 ladder mode 4, 6 one attempt at the top of the ladder,
             // 7 singular basis, 8 candidate count changed since
  int expect;
};

TEST(SluKeepFactors, OnlyAFactorisationTheEngineWouldMakeAgainIsKept) {
  const KeepCase cases[] = {{"clean", 0, 0},
                            {"ladder_climbed", 1, 1},
                            {"tolerance_raised_since", 2, 1},
                            {"update_since", 3, 1},
                            {"never_factorised", 4, 1},
                            {"ladder_mode_4", 5, 1},
                            {"top_of_the_ladder", 6, 0},
                            {"singular", 7, 1},
                            {"candidates_changed", 8, 1}};
  for (const KeepCase &c : cases) {
    SCOPED_TRACE(c.what);
    Tiny t(c.prep == 7 ? Tiny({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) : Tiny(kDense3));
    // `kept` keeps its factors, `made` factorises again after the same steps.
    SluHandle kept(3, &t, Tiny::colfn), made(3, &t, Tiny::colfn);
    auto hd = identity_header(3);
    for (slu *e : {kept.s, made.s}) {
      if (c.prep == 1 || c.prep == 6) ASSERT_EQ(slu_set_dpar(e, 1104, 1.5), 0);
      if (c.prep == 5) ASSERT_EQ(slu_set_ipar(e, 1007, 4), 0);
      if (c.prep != 4) slu_do_factor(e, hd.data());
      if (c.prep == 6) ASSERT_EQ(slu_do_factor(e, hd.data()), 0);  // from the cap: one attempt
      if (c.prep == 2) ASSERT_EQ(slu_set_dpar(e, 1103, 0.9), 0);
      if (c.prep == 8) ASSERT_EQ(slu_set_ipar(e, 1000, 2), 0);
      if (c.prep == 3) {
        Vec a(3), al(3);
        a.set_sparse({1, 2, 7});
        slu_do_ftran_ss(e, &a.v, &al.v, 1);
        slu_set_dinfo(e, 3101, al.dense(3)[0]);
        slu_set_iinfo(e, 3003, 0);
        ASSERT_EQ(slu_update(e, 0), 0);
      }
    }
    slu_inv *held = kept.s->inv;
    const FactorPicture before = held ? picture_of(held, slu_get_lu_stat(kept.s)) : FactorPicture{};
    const int counts[4] = {kept.s->ntot, kept.s->nok, kept.s->nstable, kept.s->nattempt};
    ASSERT_EQ(slu_keep_factors(kept.s, hd.data()), c.expect);
    EXPECT_EQ(kept.s->inv, held);
    if (c.expect != 0) {
      if (held) EXPECT_TRUE(picture_of(held, slu_get_lu_stat(kept.s)) == before);
      const int now[4] = {kept.s->ntot, kept.s->nok, kept.s->nstable, kept.s->nattempt};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(now[k], counts[k]) << "counter " << k;
      continue;
    }
    const int state = slu_do_factor(made.s, hd.data());
    ASSERT_EQ(state, 0);
    EXPECT_TRUE(picture_of(held, 0) == picture_of(made.s->inv, state));
    EXPECT_EQ(kept.s->ntot, made.s->ntot);
    EXPECT_EQ(kept.s->nok, made.s->nok);
    EXPECT_EQ(kept.s->nstable, made.s->nstable);
    EXPECT_EQ(kept.s->nattempt, made.s->nattempt);
    EXPECT_EQ(kept.s->eps_pivcur, made.s->eps_pivcur);
    EXPECT_EQ(kept.s->min_rcond, made.s->min_rcond);
    EXPECT_EQ(slu_get_rcond(kept.s), slu_get_rcond(made.s));
    EXPECT_EQ(slu_get_condest2(kept.s), slu_get_condest2(made.s));
    const std::vector<double> b = {1, -2, 3};
    Vec in(3), out(3), in2(3), out2(3);
    in.set_dense(b);
    in2.set_dense(b);
    slu_do_ftran_ss(kept.s, &in.v, &out.v, 0);
    slu_do_ftran_ss(made.s, &in2.v, &out2.v, 0);
    const std::vector<double> x = out.dense(3), y = out2.dense(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(x[i], y[i]) << "row " << i;
  }
}

// The copy of the columns ordered as the singleton pass would leave them
// gives the factors of the row-by-row pass: on small bases with many slack
// singletons, on bases where a column keeps a single active row (the pass
// pivots it) or none, and on singular ones.
TEST(SluFactor, ColumnsOrderedOnCopyGiveTheFactorsOfTheSingletonPass) {
  std::vector<Tiny> bases;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    bases.push_back(small_basis(9, 12, 0.9, seed).t);
    bases.push_back(small_basis(5, 10, 0.6, seed).t);
  }
  // Column 0 keeps row 2 alone once the slacks of rows 0 and 1 pivot; column
  // 1 keeps no row at all.
  bases.push_back(Tiny({{1, 2, 3, 0}, {4, 5, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}));
  bases.push_back(Tiny({{2, 1, 3, 1}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 0}}));
  bases.push_back(Tiny({{1, 0, 0}, {2, 0, 0}, {0, 1, 1}}));
  bases.push_back(Tiny({{1, 2, 3}, {1, 2, 3}, {4, 1, 0}}));
  int singular = 0;
  for (size_t b = 0; b < bases.size(); ++b) {
    const FactorPicture copy = factor_picture(bases[b], 1), pass = factor_picture(bases[b], 0);
    EXPECT_TRUE(copy == pass) << "basis " << b;
    singular += copy.state != 0;
  }
  EXPECT_GE(singular, 3);
}

// The columns that keep one active row once the slack singletons pivot are
// pivoted in the order of the row-by-row pass: by the latest of their slack
// rows, then by their place in that row, not by column index. A column whose
// one row an earlier such column took is left singular.
struct SingletonOrderCase {
  const char *what;
  std::vector<std::vector<double>> cols;
  std::vector<int> piv_col;  // the first steps
  int state;
};

TEST(SluFactor, ColumnsLeftWithOneRowPivotInTheOrderOfTheRowPass) {
  const SingletonOrderCase cases[] = {
      // Slacks of rows 0 and 1; column 3 turns at row 0, columns 2 and 4 at
      // row 1 (in that order within the row).
      {"later slack row goes later",
       {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 2, 0, 3, 0}, {4, 0, 5, 0, 0}, {6, 7, 0, 0, 8}},
       {0, 1, 3, 2, 4},
       0},
      // Column 3 turns first and takes row 3, which column 2 also needed.
      {"row taken by an earlier turn",
       {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 2, 0, 3, 0}, {4, 0, 0, 5, 0}, {0, 0, 6, 0, 7}},
       {0, 1, 3},
       1},
      // Column 2 lies in slack rows alone: the pass goes row by row.
      {"column left with no row",
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {2, 3, 0, 0}, {0, 4, 5, 6}},
       {0, 1},
       1},
  };
  for (const SingletonOrderCase &c : cases) {
    Tiny t(c.cols);
    for (int order_on_copy = 0; order_on_copy <= 1; ++order_on_copy) {
      const FactorPicture f = factor_picture(t, order_on_copy);
      EXPECT_EQ(f.state, c.state) << c.what;
      ASSERT_GE(f.piv_col.size(), c.piv_col.size()) << c.what;
      EXPECT_EQ(std::vector<int>(f.piv_col.begin(), f.piv_col.begin() + c.piv_col.size()),
                c.piv_col)
          << c.what;
      if (c.state == 0) {
        EXPECT_EQ(f.rank, t.n) << c.what;
      } else {
        EXPECT_FALSE(f.sing_cols.empty()) << c.what;
      }
    }
  }
}

// The passes that fetch the basis columns and the cascade rows ahead (large
// bases) and the plain ones (small bases) give the same factors: with the
// columns asked for and read from a table, with the singleton pass run row
// by row and with the columns ordered on their copy, on bases long enough
// for every fetch distance and on singular ones.
TEST(SluFactor, FetchingAheadGivesTheFactorsOfThePlainPasses) {
  std::vector<Tiny> bases;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    bases.push_back(small_basis(9, 12, 0.9, seed).t);
    bases.push_back(small_basis(30, 170, 0.2, seed).t);
    bases.push_back(small_basis(60, 400, 0.08, seed).t);
  }
  Tiny twin = bases[1];
  twin.ind[3] = twin.ind[7];
  twin.val[3] = twin.val[7];
  bases.push_back(twin);
  int singular = 0;
  for (size_t b = 0; b < bases.size(); ++b) {
    Tiny &t = bases[b];
    std::vector<int> hd(t.n);
    for (int j = 0; j < t.n; ++j) hd[j] = t.n - 1 - j;
    std::vector<lu_spcol> tab(t.n);
    for (int j = 0; j < t.n; ++j) {
      tab[j].len = static_cast<int>(t.ind[j].size());
      tab[j].ind = t.ind[j].data();
      tab[j].val = t.val[j].data();
    }
    for (int table = 0; table < 2; ++table)
      for (int order_on_copy = 0; order_on_copy < 2; ++order_on_copy) {
        FactorPicture got[2];
        for (int ahead = 0; ahead < 2; ++ahead) {
          SluHandle h(t.n, &t, Tiny::colfn);
          if (table) slu_set_column_table(h.s, tab.data());
          slu_do_factor(h.s, hd.data());  // makes the factor record
          h.s->inv->order_on_copy = order_on_copy;
          h.s->inv->ahead_min = ahead ? 0 : t.n + 1;
          got[ahead] = picture_of(h.s->inv, slu_do_factor(h.s, hd.data()));
        }
        EXPECT_TRUE(got[0] == got[1])
            << "basis " << b << " table " << table << " order_on_copy " << order_on_copy;
        singular += got[0].state != 0;
      }
  }
  EXPECT_GE(singular, 4);
}

// Random bases of one shape (seeds 1 to count) with a singular twin of
// bases[from] (its second column a copy of its first) put at position at.
static std::vector<Tiny> shape_bases(int dense_rows, int cut_rows, double density,
                                     unsigned count, size_t from, size_t at) {
  std::vector<Tiny> bases;
  for (unsigned seed = 1; seed <= count; ++seed)
    bases.push_back(small_basis(dense_rows, cut_rows, density, seed).t);
  Tiny twin = bases[from];
  twin.ind[1] = twin.ind[0];
  twin.val[1] = twin.val[0];
  bases.insert(bases.begin() + static_cast<std::ptrdiff_t>(at), twin);
  return bases;
}

// Serves the columns of the basis the owner's Tiny pointer names now.
static int serve_current(void *owner, int col, int **ind, double **val, const int *hd) {
  return Tiny::colfn(*static_cast<Tiny **>(owner), col, ind, val, hd);
}

// An engine kept for one order, as the simplex keeps it, factorises each
// basis it is given into the factors a new engine makes of it, whatever the
// bases before it left in its files: dense bases with basic cut slacks and
// exact cancellations (small integer entries), sparser ones whose fill-in
// outgrows the room of their columns, and singular ones in between.
TEST(SluFactor, ReusedEngineGivesTheFactorsOfANewOne) {
  struct Shape {
    int dense_rows, cut_rows;
    double density;
  };
  const Shape shapes[] = {{13, 7, 0.9}, {8, 12, 0.9}, {14, 6, 0.45}};
  for (const Shape &sh : shapes) {
    // Two equal columns at position 3: singular whatever the pivots.
    std::vector<Tiny> bases = shape_bases(sh.dense_rows, sh.cut_rows, sh.density, 25, 0, 3);
    const int n = sh.dense_rows + sh.cut_rows;
    Tiny *cur = nullptr;
    SluHandle kept(n, &cur, serve_current);
    auto hd = identity_header(n);
    int singular = 0;
    for (size_t b = 0; b < bases.size(); ++b) {
      cur = &bases[b];
      const int state = slu_do_factor(kept.s, hd.data());
      SluHandle fresh(n, &bases[b], Tiny::colfn);
      const int fresh_state = slu_do_factor(fresh.s, hd.data());
      EXPECT_TRUE(picture_of(kept.s->inv, state) == picture_of(fresh.s->inv, fresh_state))
          << "shape " << sh.dense_rows << "+" << sh.cut_rows << " basis " << b;
      singular += state != 0;
    }
    EXPECT_GE(singular, 1);
  }
}

// Two engines served the same current basis through the identity heading:
// one sets its kernel up from the listed positions, the other is the one a
// test turns to the set-up over every position.
struct ListedAndFull {
  Tiny *cur;
  SluHandle listed, full;
  std::vector<int> hd;
  ListedAndFull(int n, Tiny *first)
      : cur(first),
        listed(n, &cur, serve_current),
        full(n, &cur, serve_current),
        hd(identity_header(n)) {}
  // Both factorise basis t, the listed engine first; their states.
  std::pair<int, int> factor(Tiny *t) {
    cur = t;
    const int s1 = slu_do_factor(listed.s, hd.data());
    return {s1, slu_do_factor(full.s, hd.data())};
  }
};

// The kernel set up from the rows left active by the row singletons and
// from the columns of two or more entries gives the factors of the set-up
// over every position: kernels left by few or many slack singletons,
// sparse ones with fill-in, one the dense finish takes, and singular bases
// (two equal columns, an empty row). The engine is kept across the bases.
TEST(SluFactor, KernelFromListedPositionsGivesTheFactorsOfTheFullSetUp) {
  struct Shape {
    int dense_rows, cut_rows;
    double density;
  };
  const Shape shapes[] = {{6, 30, 0.9}, {13, 7, 0.9}, {20, 20, 0.3}, {40, 0, 0.95}};
  int singular = 0, kernels = 0;
  for (const Shape &sh : shapes) {
    std::vector<Tiny> bases = shape_bases(sh.dense_rows, sh.cut_rows, sh.density, 15, 2, 4);
    // A row no column reaches.
    Tiny hole = bases[5];
    for (size_t j = 0; j < hole.ind.size(); ++j)
      for (size_t k = hole.ind[j].size(); k-- > 0;)
        if (hole.ind[j][k] == 0) {
          hole.ind[j].erase(hole.ind[j].begin() + k);
          hole.val[j].erase(hole.val[j].begin() + k);
        }
    bases.insert(bases.begin() + 6, hole);
    ListedAndFull e(sh.dense_rows + sh.cut_rows, &bases[0]);
    slu_do_factor(e.full.s, e.hd.data());  // makes the factor record
    e.full.s->inv->kern_lists = 0;
    for (size_t b = 0; b < bases.size(); ++b) {
      const auto [s1, s0] = e.factor(&bases[b]);
      EXPECT_TRUE(picture_of(e.listed.s->inv, s1) == picture_of(e.full.s->inv, s0))
          << "shape " << sh.dense_rows << "+" << sh.cut_rows << " basis " << b;
      singular += s1 != 0;
      kernels += e.listed.s->inv->l_beg[e.listed.s->inv->top] > 0;
    }
  }
  EXPECT_GE(singular, 8);
  EXPECT_GE(kernels, 30);
}

// The checks of the dense finish read the kernel's listed rows, each check
// dropping those pivoted since the one before. With checks from a few
// active rows on, at shares some kernels pass only after some pivots, the
// listed set-up must take the same block at the same step as the set-up
// over every position, and give the same factors (a row wrongly dropped
// fails the block, one wrongly kept makes it too large).
TEST(SluFactor, DenseFinishChecksOnListedRowsMatchTheFullSetUp) {
  struct Shape {
    int dense_rows, cut_rows;
    double density;
  };
  const Shape shapes[] = {{20, 20, 0.3}, {30, 10, 0.25}, {40, 0, 0.6}};
  const double shares[] = {0.3, 0.6};
  int blocks = 0;
  for (const Shape &sh : shapes)
    for (double share : shares) {
      std::vector<Tiny> bases = shape_bases(sh.dense_rows, sh.cut_rows, sh.density, 12, 2, 4);
      const int n = sh.dense_rows + sh.cut_rows;
      ListedAndFull e(n, &bases[0]);
      e.factor(&bases[0]);  // makes the factor records
      for (SluHandle *h : {&e.listed, &e.full}) {
        h->s->inv->dense_min = 4;
        h->s->inv->dense_share = share;
      }
      e.full.s->inv->kern_lists = 0;
      for (size_t b = 0; b < bases.size(); ++b) {
        const auto [s1, s0] = e.factor(&bases[b]);
        const slu_inv *a = e.listed.s->inv, *z = e.full.s->inv;
        EXPECT_EQ(a->dense_dim, z->dense_dim)
            << "shape " << n << " share " << share << " basis " << b;
        EXPECT_TRUE(picture_of(a, s1) == picture_of(z, s0))
            << "shape " << n << " share " << share << " basis " << b;
        blocks += a->dense_dim > 0;
      }
    }
  EXPECT_GE(blocks, 20);
}

// The elimination reads the row maxima of its active rows only and finds
// its column marks all zero: an engine whose maxima were all made wrong
// (too large to let any pivot pass, or marked unknown) before each basis
// factorises it as a new engine does, and every factorisation, singular or
// not, leaves the marks zero. Dense and sparse kernels with basic cut
// slacks, a kernel the dense finish takes, and singular bases.
TEST(SluFactor, KernelReadsTheStateOfItsActiveRowsOnly) {
  struct Shape {
    int dense_rows, cut_rows;
    double density;
  };
  const Shape shapes[] = {{13, 7, 0.9}, {14, 6, 0.45}, {30, 10, 0.25}, {40, 0, 0.95}};
  int singular = 0, kernels = 0;
  for (const Shape &sh : shapes) {
    std::vector<Tiny> bases = shape_bases(sh.dense_rows, sh.cut_rows, sh.density, 15, 2, 4);
    const int n = sh.dense_rows + sh.cut_rows;
    Tiny *cur = nullptr;
    SluHandle kept(n, &cur, serve_current);
    auto hd = identity_header(n);
    for (size_t b = 0; b < bases.size(); ++b) {
      cur = &bases[b];
      if (b > 0)
        for (int i = 0; i < n; ++i) kept.s->inv->rowmax[i] = (i + b) % 2 ? 1e300 : -1.0;
      const int state = slu_do_factor(kept.s, hd.data());
      SluHandle fresh(n, &bases[b], Tiny::colfn);
      const int fresh_state = slu_do_factor(fresh.s, hd.data());
      EXPECT_TRUE(picture_of(kept.s->inv, state) == picture_of(fresh.s->inv, fresh_state))
          << "shape " << sh.dense_rows << "+" << sh.cut_rows << " basis " << b;
      for (int i = 0; i < n; ++i) ASSERT_EQ(kept.s->inv->marker[i], 0) << "basis " << b;
      singular += state != 0;
      kernels += kept.s->inv->l_beg[kept.s->inv->top] > 0;
    }
  }
  EXPECT_GE(singular, 4);
  EXPECT_GE(kernels, 30);
}

// Columns read from the owner's table give the factors of columns asked for
// one by one, through a heading that is no identity: on small bases with
// slack singletons, on a permuted triangular one and on a singular one
// (two equal columns). The table is the source only while it is set.
TEST(SluFactor, ColumnTableGivesTheFactorsOfTheColumnCallback) {
  std::vector<Tiny> bases;
  for (unsigned seed = 1; seed <= 12; ++seed) bases.push_back(small_basis(9, 12, 0.6, seed).t);
  bases.push_back(Tiny({{0, 2, 3, 0}, {1, 0, 0, 0}, {5, 1, 0, 0}, {1, 1, 1, 4}}));
  Tiny twin = bases[0];
  twin.ind[2] = twin.ind[5];
  twin.val[2] = twin.val[5];
  bases.push_back(twin);
  for (size_t b = 0; b < bases.size(); ++b) {
    SCOPED_TRACE(b);
    Tiny &t = bases[b];
    // The heading names the columns backwards; the table is kept by number.
    std::vector<int> hd(t.n);
    for (int j = 0; j < t.n; ++j) hd[j] = t.n - 1 - j;
    std::vector<lu_spcol> tab(t.n);
    for (int j = 0; j < t.n; ++j) {
      tab[j].len = static_cast<int>(t.ind[j].size());
      tab[j].ind = t.ind[j].data();
      tab[j].val = t.val[j].data();
    }
    SluHandle asked(t.n, &t, Tiny::colfn);
    const int asked_state = slu_do_factor(asked.s, hd.data());
    // An owner whose callback would answer nothing: only the table serves.
    auto nothing = [](void *, int, int **ind, double **val, const int *) {
      *ind = nullptr;
      *val = nullptr;
      return 0;
    };
    SluHandle read(t.n, nullptr, nothing);
    slu_set_column_table(read.s, tab.data());
    const int read_state = slu_do_factor(read.s, hd.data());
    EXPECT_TRUE(picture_of(read.s->inv, read_state) == picture_of(asked.s->inv, asked_state));
    if (b + 1 == bases.size()) {
      EXPECT_NE(read_state, 0);  // the twin
    }
    // Without the table the empty answers make every column singular.
    slu_set_column_table(read.s, nullptr);
    EXPECT_NE(slu_do_factor(read.s, hd.data()), 0);
  }
}

TEST(SluFactor, DumpOfOneByOneBasis) {
  Tiny t(std::vector<std::vector<double>>{{2.5}});
  SluHandle h(1, &t, Tiny::colfn);
  auto hd = identity_header(1);
  ASSERT_EQ(slu_do_factor(h.s, hd.data()), 0);
  EXPECT_EQ(slu_num_lnonz(h.s), 0);
  EXPECT_EQ(slu_num_unonz(h.s), 1);
  std::string path = testing::TempDir() + "slu_dump_1x1.txt";
  ASSERT_EQ(slu_print_fact(h.s, path.c_str()), 0);
  std::ifstream f(path);
  std::string line, tags;
  while (std::getline(f, line)) tags += line.substr(0, 1);
  EXPECT_EQ(tags, "APQDL");
  std::remove(path.c_str());
  // Mode 1 switches the dump off.
  slu_set_ipar(h.s, 1007, 1);
  slu_print_fact(h.s, path.c_str());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- solves and updates on a netlib basis ----------------------------------

class SluNetlib : public testing::Test {
 protected:
  void SetUp() override { load_model("sc105"); }
  void load_model(const std::string &name) {
    std::string path = data_dir() + "/netlib/" + name + ".mps.gz";
    if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
    ColMatrix A;
    ASSERT_TRUE(read_mps_columns(path, &A));
    use(A);
  }
  void use(const ColMatrix &A) {
    cs.build(A);
    for (unsigned t = 0; t < 20; ++t) {
      basis = random_basis(cs, cs.m * 2 / 3, 17 + t);
      std::vector<double> x;
      if (dense_solve(dense_basis(cs, basis), cs.m, std::vector<double>(cs.m, 1.0), false, &x))
        break;
    }
    int err = 0;
    s = slu_create(cs.m, this, colfn, &err);
    ASSERT_EQ(err, 0);
  }
  void TearDown() override {
    if (s) slu_delete(&s);
  }
  static int colfn(void *owner, int col, int **ind, double **val, const int *) {
    const lu_spcol &c = static_cast<SluNetlib *>(owner)->cs.col[col];
    *ind = c.ind;
    *val = c.val;
    return c.len;
  }
  std::vector<double> ref(const std::vector<double> &b, bool transposed) {
    std::vector<double> x;
    EXPECT_TRUE(dense_solve(dense_basis(cs, basis), cs.m, b, transposed, &x));
    return x;
  }
  std::vector<double> column(int j) {
    std::vector<double> a(cs.m, 0.0);
    for (int e = 0; e < cs.col[j].len; ++e) a[cs.col[j].ind[e]] = cs.col[j].val[e];
    return a;
  }
  // Replaces basis position p by column j: FTRAN with saving, then update.
  // With `pair` the entering column is kept from a two-vector solve whose
  // second right-hand side is another column.
  int replace(int p, int j, bool pair = false) {
    Vec a(cs.m), al(cs.m);
    a.set_sparse(column(j));
    if (pair) {
      Vec b(cs.m), bl(cs.m);
      b.set_sparse(column((j + 1) % cs.n));
      slu_do_ftran_ssss(s, &a.v, &al.v, &b.v, &bl.v, 1);
    } else {
      slu_do_ftran_ss(s, &a.v, &al.v, 1);
    }
    std::vector<double> d = al.dense(cs.m);
    slu_set_dinfo(s, 3101, d[p]);
    slu_set_iinfo(s, 3003, 0);
    int rc = slu_update(s, p);
    if (rc == 0) basis[p] = j;
    return rc;
  }
  // A structural column not in the basis whose FTRAN has a solid entry.
  bool pick(std::mt19937 &rng, int *pos, int *col) {
    for (int tries = 0; tries < 200; ++tries) {
      int j = rng() % cs.n;
      if (std::find(basis.begin(), basis.end(), j) != basis.end()) continue;
      std::vector<double> al = ref(column(j), false);
      int p = static_cast<int>(
          std::max_element(al.begin(), al.end(),
                           [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
          al.begin());
      if (std::fabs(al[p]) < 0.1) continue;
      *pos = p;
      *col = j;
      return true;
    }
    return false;
  }

  ColumnSource cs;
  std::vector<int> basis;
  slu *s = nullptr;
};

TEST_F(SluNetlib, SolveVariantsAgreeWithDenseReference) {
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  int m = cs.m;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (double spv : {0.0, 0.2, 1.0}) {
    slu_set_dpar(s, 1106, spv);
    ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
    std::vector<double> b(m, 0.0);
    for (int k = 0; k < 4; ++k) b[rng() % m] = u(rng);
    std::vector<double> xf = ref(b, false), xb = ref(b, true);
    Vec in(m), out(m), in2(m), out2(m);
    in.set_sparse(b);
    ASSERT_EQ(slu_do_ftran_ss(s, &in.v, &out.v, 0), 0);
    EXPECT_GE(out.v.nnz, 0);
    EXPECT_LT(max_rel_diff(out.dense(m), xf), 1e-9) << "ftran_ss spvtol " << spv;
    in.set_sparse(b);
    slu_do_ftran_sd(s, &in.v, &out.v, 0);
    EXPECT_EQ(out.v.nnz, -1);
    EXPECT_LT(max_rel_diff(out.dense(m), xf), 1e-9);
    in.set_sparse(b);
    in2.set_dense(b);
    ASSERT_EQ(slu_do_ftran_ssss(s, &in.v, &out.v, &in2.v, &out2.v, 0), 0);
    EXPECT_LT(max_rel_diff(out.dense(m), xf), 1e-9);
    EXPECT_LT(max_rel_diff(out2.dense(m), xf), 1e-9);
    in.set_sparse(b);
    ASSERT_EQ(slu_do_btran_ss(s, &in.v, &out.v), 0);
    EXPECT_LT(max_rel_diff(out.dense(m), xb), 1e-9);
    in.set_sparse(b);
    slu_do_btran_sd(s, &in.v, &out.v);
    EXPECT_LT(max_rel_diff(out.dense(m), xb), 1e-9);
    in.set_dense(b);
    slu_do_btran_ss(s, &in.v, &out.v);
    EXPECT_EQ(out.v.nnz, -1);
    EXPECT_LT(max_rel_diff(out.dense(m), xb), 1e-9);
  }
}

// Sparse solves take three routes: the heap over the L columns a short
// right-hand side reaches, the heaps over the U steps, and the plain sweeps
// they hand over to once the result fills in. Every unit vector, under
// thresholds that force each route, must satisfy B x = e_i and y^T B = e_i^T.
TEST_F(SluNetlib, SparseSolvesSatisfyTheBasisOnEveryRoute) {
  const int m = cs.m;
  auto bx = [&](const std::vector<double> &x, bool transposed) {
    std::vector<double> r(m, 0.0);
    for (int p = 0; p < m; ++p) {
      const lu_spcol &c = cs.col[basis[p]];
      for (int e = 0; e < c.len; ++e) {
        if (transposed)
          r[p] += c.val[e] * x[c.ind[e]];
        else
          r[c.ind[e]] += c.val[e] * x[p];
      }
    }
    return r;
  };
  for (double spv : {0.0, 0.1, 1e9}) {
    slu_set_dpar(s, 1106, spv);
    slu_set_dpar(s, 1107, spv);
    ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
    ASSERT_TRUE(s->inv->l_sparse_ok);
    ASSERT_GT(s->inv->mark, 16);  // a unit vector takes the L heap
    Vec in(m), out(m);
    for (int i = 0; i < m; ++i) {
      std::vector<double> e(m, 0.0);
      e[i] = 1.0;
      in.set_sparse(e);
      ASSERT_EQ(slu_do_ftran_ss(s, &in.v, &out.v, 0), 0);
      EXPECT_LT(max_rel_diff(bx(out.dense(m), false), e), 1e-9) << "ftran e" << i << " " << spv;
      in.set_sparse(e);
      ASSERT_EQ(slu_do_btran_ss(s, &in.v, &out.v), 0);
      EXPECT_LT(max_rel_diff(bx(out.dense(m), true), e), 1e-9) << "btran e" << i << " " << spv;
    }
  }
}

TEST_F(SluNetlib, BtranKeepsValuesScatteredWhenAsked) {
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  int m = cs.m;
  for (int j : {0, m / 2, m - 1}) {
    std::vector<double> e(m, 0.0);
    e[j] = 1.0;
    Vec in(m), out(m);
    in.set_sparse(e);
    out.v.spflag = 1;
    ASSERT_EQ(slu_do_btran_ss(s, &in.v, &out.v), 0);
    EXPECT_EQ(in.v.ind[0], j);  // the caller's index list survives
    ASSERT_NE(out.v.xval, nullptr);
    std::vector<double> got = out.dense(m);
    EXPECT_LT(max_rel_diff(got, ref(e, true)), 1e-9);
    for (int k = 0; k < out.v.nnz; ++k) out.v.xval[out.v.ind[k]] = 0;  // reader resets
  }
  // Empty and dense inputs.
  Vec in(m), out(m);
  in.v.nnz = 0;
  EXPECT_EQ(slu_do_ftran_ss(s, &in.v, &out.v, 1), 0);
  EXPECT_EQ(out.v.nnz, 0);
}

// Forrest-Tomlin updates move rows to later steps and past the last one;
// the forward solves take those rows through the moved-row lists of the
// slots. After each update, under thresholds that keep the U solve sparse,
// hand it to the sweep part way or start dense, the solves match the dense
// reference and leave no slot bit set.
TEST_F(SluNetlib, SparseForwardSolvesFollowTheMovedRowsOfUpdates) {
  slu_set_ipar(s, 1003, 1);
  slu_set_ipar(s, 1001, 200);
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  std::mt19937 rng(23);
  int done = 0;
  for (int k = 0; k < 80; ++k) {
    int p, j;
    if (!pick(rng, &p, &j)) break;
    ASSERT_EQ(replace(p, j, k % 3 == 2), 0) << "update " << k;
    ++done;
    std::vector<double> b(cs.m, 0.0);
    for (int t = 0; t < 3; ++t) b[rng() % cs.m] = 1.0 + t;
    const std::vector<double> want = ref(b, false);
    for (double spv : {1e9, 0.2, 0.0}) {
      slu_set_dpar(s, 1106, spv);
      s->inv->spvtol_ftran = spv;  // the factors keep the value of their factorisation
      Vec in(cs.m), out(cs.m), in2(cs.m), out2(cs.m);
      in.set_sparse(b);
      ASSERT_EQ(slu_do_ftran_ss(s, &in.v, &out.v, 0), 0);
      EXPECT_LT(max_rel_diff(out.dense(cs.m), want), 1e-8) << "update " << k << " spv " << spv;
      in.set_sparse(b);
      in2.set_sparse(column(j));
      ASSERT_EQ(slu_do_ftran_ssss(s, &in.v, &out.v, &in2.v, &out2.v, 0), 0);
      EXPECT_LT(max_rel_diff(out.dense(cs.m), want), 1e-8);
      EXPECT_TRUE(slot_bits_clear(s));
    }
    s->inv->spvtol_ftran = 0.2;
  }
  EXPECT_GT(done, 40);
  EXPECT_GT(s->inv->n_moved, 0);
}

TEST_F(SluNetlib, UpdatesFollowBasisChangesForBothUpdateKinds) {
  for (int type : {1, 0}) {
    SCOPED_TRACE(type == 1 ? "Forrest-Tomlin" : "eta");
    slu_set_ipar(s, 1003, type);
    slu_set_ipar(s, 1001, 3);  // fewer than the updates made: the start arrays grow
    ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
    std::mt19937 rng(11 + type);
    int done = 0;
    for (int k = 0; k < 25; ++k) {
      int p, j;
      if (!pick(rng, &p, &j)) break;
      ASSERT_EQ(replace(p, j, k % 2 == 1), 0) << "update " << k;
      ++done;
      std::vector<double> b(cs.m, 0.0);
      b[rng() % cs.m] = 1.0;
      b[rng() % cs.m] = -2.0;
      Vec in(cs.m), out(cs.m);
      in.set_sparse(b);
      slu_do_ftran_ss(s, &in.v, &out.v, 0);
      EXPECT_LT(max_rel_diff(out.dense(cs.m), ref(b, false)), 1e-8);
      in.set_dense(b);
      slu_do_btran_ss(s, &in.v, &out.v);
      EXPECT_LT(max_rel_diff(out.dense(cs.m), ref(b, true)), 1e-8);
      in.set_sparse(b);
      slu_do_btran_ss(s, &in.v, &out.v);
      EXPECT_LT(max_rel_diff(out.dense(cs.m), ref(b, true)), 1e-8);
    }
    EXPECT_GT(done, 10);
    EXPECT_EQ(s->nupdates, done);
    EXPECT_EQ(slu_eta_size(s), done);
    EXPECT_EQ(slu_get_wfact(s, done, 0), 2);
    EXPECT_GE(slu_get_npcand(s), 10);
  }
}

// The pivot-spread estimate comes from the extremes kept while pivoting
// right after a factorisation and from the pivots themselves once an update
// has replaced one; the log-sum estimate is kept from its first reading until
// an update or a factorisation changes the pivots. Both must agree with a
// scan of the current pivots every time they are read.
TEST_F(SluNetlib, PivotSpreadEstimatesFollowUpdates) {
  auto scanned = [&]() {
    double mx = 0, mn = 1e300;
    for (int i = 0; i < cs.m; ++i) {
      double a = std::fabs(s->inv->dinv[i]);
      mx = std::max(mx, a);
      mn = std::min(mn, a);
    }
    return mx / mn;
  };
  auto log_sum = [&]() {
    double sum = 0;
    for (int i = 0; i < cs.m; ++i) sum += std::log2(std::fabs(s->inv->dinv[i]));
    return sum / cs.m;
  };
  slu_set_ipar(s, 1003, 1);
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  EXPECT_EQ(slu_get_condest2(s), scanned());
  EXPECT_EQ(slu_get_condest4(s), log_sum());
  EXPECT_EQ(slu_get_condest4(s), log_sum());  // read again: the kept figure
  std::mt19937 rng(5);
  for (int k = 0; k < 6; ++k) {
    int p, j;
    if (!pick(rng, &p, &j)) break;
    ASSERT_EQ(replace(p, j, false), 0);
    EXPECT_EQ(slu_get_condest2(s), scanned()) << "update " << k;
    EXPECT_EQ(slu_get_condest4(s), log_sum()) << "update " << k;
  }
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  EXPECT_EQ(slu_get_condest2(s), scanned());
  EXPECT_EQ(slu_get_condest4(s), log_sum());
}

// The order keys after Forrest-Tomlin updates: increasing along the pivot
// sequence, shared by each row and its column, within the step range they
// promise, and the step arrays rebuilt on request. The keys start with the
// tightest gaps, so the first moves use the gaps up and the later ones
// renumber; solves must match the reference all along.
TEST_F(SluNetlib, ForrestTomlinKeysStayOrderedThroughGapRenumbering) {
  slu_set_ipar(s, SLU_IPAR_UPDATE_TYPE, 1);
  slu_set_ipar(s, SLU_IPAR_MAX_UPDATES, 200);
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  slu_inv *inv = s->inv;
  const int m = cs.m;
  inv->key_shift = 1;
  for (int t = 0; t < m; ++t) inv->row_key[inv->piv_row[t]] = inv->col_key[inv->piv_col[t]] = 2 * t;
  auto check_keys = [&](int k) {
    slu_sync_order(inv);  // the step arrays follow the moves on request
    for (int t = 0; t < m; ++t) {
      const int r = inv->piv_row[t], c = inv->piv_col[t];
      ASSERT_EQ(inv->col_key[c], inv->row_key[r]) << "update " << k << ", step " << t;
      ASSERT_EQ(inv->row_col[r], c);
      ASSERT_EQ(inv->col_row[c], r);
      if (t > 0) {
        ASSERT_LT(inv->row_key[inv->piv_row[t - 1]], inv->row_key[r]);
      }
      ASSERT_EQ(slu_key_position(inv, inv->row_key[r]), t);
      int hi = 0;
      const int lo = slu_key_step_range(inv, inv->row_key[r], &hi);
      ASSERT_TRUE(lo <= t && t <= hi) << "update " << k << ", step " << t;
    }
  };
  std::mt19937 rng(5);
  int done = 0, renumbered = 0;
  for (int k = 0; k < 40; ++k) {
    int p, j;
    if (!pick(rng, &p, &j)) break;
    const int moves = inv->key_moves;
    ASSERT_EQ(replace(p, j, k % 2 == 1), 0) << "update " << k;
    ++done;
    if (inv->key_moves < moves) ++renumbered;
    check_keys(k);
    std::vector<double> b(m, 0.0);
    b[rng() % m] = 1.0;
    b[rng() % m] = -0.5;
    Vec in(m), out(m);
    in.set_sparse(b);
    slu_do_ftran_ss(s, &in.v, &out.v, 0);
    EXPECT_LT(max_rel_diff(out.dense(m), ref(b, false)), 1e-8) << "update " << k;
    in.set_sparse(b);
    slu_do_btran_ss(s, &in.v, &out.v);
    EXPECT_LT(max_rel_diff(out.dense(m), ref(b, true)), 1e-8) << "update " << k;
  }
  EXPECT_GE(done, 20);
  EXPECT_GT(renumbered, 0);
  EXPECT_TRUE(inv->steps_stale);
  slu_sync_steps(inv);
  for (int t = 0; t < m; ++t) {
    EXPECT_EQ(inv->row_step[inv->piv_row[t]], t);
    EXPECT_EQ(inv->col_step[inv->piv_col[t]], t);
  }
}

// Updates whose solves and eliminations stay sparse leave their moves of the
// pivot sequence logged; positions still come out exact from the keys, and
// catching up gives the same sequence as replaying the moves one by one,
// whether it replays them or merges the moved rows in (the share decides).
class SluLoggedMoves : public SluNetlib, public testing::WithParamInterface<double> {};

TEST_P(SluLoggedMoves, CatchUpMatchesAReplay) {
  slu_set_ipar(s, SLU_IPAR_UPDATE_TYPE, 1);
  slu_set_ipar(s, SLU_IPAR_MAX_UPDATES, 200);
  slu_set_dpar(s, SLU_DPAR_SPVTOL_FTRAN, 1e9);
  slu_set_dpar(s, SLU_DPAR_SPVTOL_BTRAN, 1e9);
  slu_set_dpar(s, SLU_DPAR_SPVTOL_UPDATE, 1e9);
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  slu_inv *inv = s->inv;
  inv->order_merge = GetParam();
  const int m = cs.m;
  std::mt19937 rng(11);
  int done = 0, logged = 0;
  for (int k = 0; k < 30; ++k) {
    int p, j;
    if (!pick(rng, &p, &j)) break;
    ASSERT_EQ(replace(p, j, k % 2 == 1), 0) << "update " << k;
    ++done;
    if (inv->n_pend > 1) ++logged;
    // Every row's position from its key alone, against a replay on copies.
    std::vector<int> rows(inv->piv_row, inv->piv_row + m), cols(inv->piv_col, inv->piv_col + m);
    for (int a = 0; a < inv->n_pend; ++a) {
      const slu_move &mv = inv->pend[a];
      rows.erase(rows.begin() + mv.e);
      rows.insert(rows.begin() + mv.c, mv.r);
      cols.erase(cols.begin() + mv.e);
      cols.insert(cols.begin() + mv.c, mv.q);
    }
    for (int t = 0; t < m; ++t) {
      ASSERT_EQ(slu_key_position(inv, inv->row_key[rows[t]]), t) << "update " << k;
      ASSERT_EQ(inv->row_col[rows[t]], cols[t]);
    }
    if (k % 4 != 3) continue;
    slu_sync_order(inv);
    EXPECT_EQ(inv->n_pend, 0);
    EXPECT_EQ(std::vector<int>(inv->piv_row, inv->piv_row + m), rows) << "update " << k;
    EXPECT_EQ(std::vector<int>(inv->piv_col, inv->piv_col + m), cols) << "update " << k;
    std::vector<double> b(m, 0.0);
    b[rng() % m] = 1.0;
    b[rng() % m] = -2.0;
    Vec in(m), out(m);
    in.set_dense(b);  // the dense solves walk the steps: they catch up first
    slu_do_ftran_ss(s, &in.v, &out.v, 0);
    EXPECT_LT(max_rel_diff(out.dense(m), ref(b, false)), 1e-8) << "update " << k;
    in.set_dense(b);
    slu_do_btran_ss(s, &in.v, &out.v);
    EXPECT_LT(max_rel_diff(out.dense(m), ref(b, true)), 1e-8) << "update " << k;
    EXPECT_EQ(inv->n_pend, 0);
  }
  EXPECT_GE(done, 20);
  EXPECT_GT(logged, 3);  // several moves were pending at once
}
INSTANTIATE_TEST_SUITE_P(Shares, SluLoggedMoves, testing::Values(0.0, 1e9));

// Forrest-Tomlin updates that move pivots and updates that change a pivot in
// place (a column replaced by a multiple of itself), mixed, with the moves
// caught up by replays or by merges, with eliminations that walk the steps,
// and with key gaps so tight that updates renumber (a renumbering must not
// lose the move that used the gap up, whichever way the log is caught up).
// The pivot sequence stays the order of the keys, and the sweeps over it
// solve the updated basis.
struct PivotChangeCase {
  const char *name;
  double order_merge;    // 0: catching up merges; huge: it replays
  double spvtol_update;  // 0: every elimination walks the steps; huge: heaps
  bool tight_keys;       // keys start with gaps of two: renumberings follow
};

void PrintTo(const PivotChangeCase &c, std::ostream *os) { *os << c.name; }

class SluPivotChanges : public SluNetlib, public testing::WithParamInterface<PivotChangeCase> {
 protected:
  // Replaces the column at position p by f times itself (scale[p] = f).
  int rescale(int p, double f) {
    std::vector<double> a = column(basis[p]);
    for (double &v : a) v *= f;
    Vec in(cs.m), out(cs.m);
    in.set_sparse(a);
    slu_do_ftran_ss(s, &in.v, &out.v, 1);
    slu_set_dinfo(s, 3101, out.dense(cs.m)[p]);
    slu_set_iinfo(s, 3003, 0);
    const int rc = slu_update(s, p);
    if (rc == 0) scale[p] = f;
    return rc;
  }
  std::vector<double> scaled_ref(const std::vector<double> &b, bool transposed) {
    const int m = cs.m;
    std::vector<double> B = dense_basis(cs, basis), x;
    for (int i = 0; i < m; ++i)
      for (int p = 0; p < m; ++p) B[static_cast<size_t>(i) * m + p] *= scale[p];
    EXPECT_TRUE(dense_solve(B, m, b, transposed, &x));
    return x;
  }
  void expect_sequence_in_key_order(const char *when, int k) {
    slu_sync_order(s->inv);
    const slu_inv *inv = s->inv;
    for (int t = 0; t < cs.m; ++t)
      ASSERT_EQ(slu_key_position(inv, inv->row_key[inv->piv_row[t]]), t)
          << when << ", update " << k << ", step " << t;
  }
  std::vector<double> scale;
};

TEST_P(SluPivotChanges, SweepsSolveTheBasisAfterMovedAndRescaledPivots) {
  const PivotChangeCase &c = GetParam();
  const int m = cs.m;
  scale.assign(m, 1.0);
  slu_set_ipar(s, SLU_IPAR_UPDATE_TYPE, 1);
  slu_set_ipar(s, SLU_IPAR_MAX_UPDATES, 200);
  slu_set_dpar(s, SLU_DPAR_SPVTOL_FTRAN, 1e9);
  slu_set_dpar(s, SLU_DPAR_SPVTOL_BTRAN, 1e9);
  slu_set_dpar(s, SLU_DPAR_SPVTOL_UPDATE, c.spvtol_update);
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  slu_inv *inv = s->inv;
  inv->order_merge = c.order_merge;
  expect_sequence_in_key_order("factorised", -1);
  if (c.tight_keys) {
    inv->key_shift = 1;
    for (int t = 0; t < m; ++t)
      inv->row_key[inv->piv_row[t]] = inv->col_key[inv->piv_col[t]] = 2 * t;
  }
  std::mt19937 rng(23);
  const double factors[] = {2.0, -0.5, 4.0, 1.0};
  int moved = 0, in_place = 0, in_place_logged = 0;
  for (int k = 0; k < 60; ++k) {
    const int moves = inv->key_moves, pend = inv->n_pend;
    if (k % 3 == 1) {
      const int p = static_cast<int>(rng() % m);
      ASSERT_EQ(rescale(p, factors[k % 4]), 0) << "update " << k;
    } else {
      int p, j;
      if (!pick(rng, &p, &j)) break;
      ASSERT_EQ(replace(p, j, k % 2 == 1), 0) << "update " << k;
      scale[p] = 1.0;
    }
    if (inv->key_moves == moves) {
      ++in_place;
      if (pend > 0) ++in_place_logged;
    } else {
      ++moved;
    }
    if (k % 4 == 3) {
      expect_sequence_in_key_order("caught up", k);
      // Dense right-hand sides: every solve sweeps the steps.
      std::vector<double> b(m, 0.0);
      for (int t = 0; t < m; t += 3) b[t] = 1.0 + t % 5;
      Vec in(m), out(m);
      in.set_dense(b);
      slu_do_ftran_ss(s, &in.v, &out.v, 0);
      EXPECT_LT(max_rel_diff(out.dense(m), scaled_ref(b, false)), 1e-8) << "update " << k;
      in.set_dense(b);
      slu_do_btran_ss(s, &in.v, &out.v);
      EXPECT_LT(max_rel_diff(out.dense(m), scaled_ref(b, true)), 1e-8) << "update " << k;
    }
  }
  expect_sequence_in_key_order("after all updates", 60);
  EXPECT_GE(moved, 20);
  EXPECT_GE(in_place, 5);
  if (c.spvtol_update > 1.0) {
    EXPECT_GE(in_place_logged, 2);  // pivots changed behind logged moves
  }
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  expect_sequence_in_key_order("refactorised", 61);
}

const PivotChangeCase kPivotChangeCases[] = {
    {"replayed", 1e9, 1e9, false},
    {"merged", 0.0, 1e9, false},
    {"eliminations_walk_steps", 1e9, 0.0, false},
    {"renumbered", 1e9, 1e9, true},
    {"renumbered_merged", 0.0, 1e9, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, SluPivotChanges, testing::ValuesIn(kPivotChangeCases),
                         [](const testing::TestParamInfo<PivotChangeCase> &i) {
                           return i.param.name;
                         });

// ---- dense finish of the elimination ---------------------------------------

// A basis whose kernel fills in goes to the dense finish; its factors must
// serve every solve and a run of Forrest-Tomlin updates like sparse ones.
// Cases: a random 60% dense 70-row matrix (its kernel of some 45 rows goes
// dense at the default share from 32 rows on), and a
// netlib basis whose kernel is forced dense from eight rows on.
struct DenseCase {
  const char *name;
  const char *model;  // nullptr: the random dense matrix
  int dense_min;
  double dense_share;
};

void PrintTo(const DenseCase &c, std::ostream *os) { *os << c.name; }

// 70 rows, 90 columns, some 60% of the entries filled.
ColMatrix random_dense_matrix() {
  ColMatrix A;
  A.m = 70;
  A.n = 90;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int j = 0; j < A.n; ++j) {
    A.ind.emplace_back();
    A.val.emplace_back();
    for (int i = 0; i < A.m; ++i)
      if (rng() % 10 < 6) {
        A.ind.back().push_back(i);
        A.val.back().push_back(u(rng));
      }
  }
  return A;
}

class SluDenseFinish : public SluNetlib, public testing::WithParamInterface<DenseCase> {
 protected:
  void SetUp() override {
    const DenseCase &c = GetParam();
    if (c.model) {
      load_model(c.model);
    } else {
      use(random_dense_matrix());
    }
  }
  // Factorises with the switch set as the case asks.
  void factor() {
    if (!s->inv) {
      ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
    }
    s->inv->dense_min = GetParam().dense_min;
    s->inv->dense_share = GetParam().dense_share;
    ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  }
  void check_solves(double tol) {
    int m = cs.m;
    std::mt19937 rng(9);
    for (int k = 0; k < 4; ++k) {
      std::vector<double> b(m, 0.0);
      for (int t = 0; t < (k == 0 ? 1 : 5); ++t) b[rng() % m] = 1.0 + t;
      std::vector<double> xf = ref(b, false), xb = ref(b, true);
      Vec in(m), out(m);
      in.set_sparse(b);
      ASSERT_EQ(slu_do_ftran_ss(s, &in.v, &out.v, 0), 0);
      EXPECT_LT(max_rel_diff(out.dense(m), xf), tol) << "ftran_ss " << k;
      in.set_dense(b);
      slu_do_ftran_sd(s, &in.v, &out.v, 0);
      EXPECT_LT(max_rel_diff(out.dense(m), xf), tol) << "ftran_sd " << k;
      in.set_sparse(b);
      ASSERT_EQ(slu_do_btran_ss(s, &in.v, &out.v), 0);
      EXPECT_LT(max_rel_diff(out.dense(m), xb), tol) << "btran_ss " << k;
      in.set_dense(b);
      slu_do_btran_sd(s, &in.v, &out.v);
      EXPECT_LT(max_rel_diff(out.dense(m), xb), tol) << "btran_sd " << k;
    }
  }
};

TEST_P(SluDenseFinish, SolvesAndUpdatesMatchTheReference) {
  factor();
  const int dim = s->inv->dense_dim;
  ASSERT_GE(dim, GetParam().dense_min) << "the kernel did not go dense";
  EXPECT_EQ(slu_get_rank(s), cs.m);
  check_solves(1e-9);
  slu_set_ipar(s, 1003, 1);
  std::mt19937 rng(21);
  int done = 0;
  for (int k = 0; k < 12; ++k) {
    int p, j;
    if (!pick(rng, &p, &j)) break;
    ASSERT_EQ(replace(p, j, k % 2 == 1), 0) << "update " << k;
    ++done;
    check_solves(1e-8);
  }
  EXPECT_GE(done, 8);
  // Refactorising the updated basis goes through the dense finish again.
  factor();
  EXPECT_GT(s->inv->dense_dim, 0);
  check_solves(1e-9);
}

const DenseCase kDenseCases[] = {
    {"random_dense", nullptr, 32, 0.35},
    {"sc105", "sc105", 8, 0.0},
};
INSTANTIATE_TEST_SUITE_P(Cases, SluDenseFinish, testing::ValuesIn(kDenseCases),
                         [](const testing::TestParamInfo<DenseCase> &i) { return i.param.name; });

// A singular kernel is not factorised densely: the dense block hands back
// untouched and the sparse kernel reports the unpivoted position as it does
// with the switch off. Three columns share two rows, the rest are full.
TEST(SluDenseSingular, SingularKernelFallsBackToTheSparseReport) {
  const int n = 40;
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(0.5, 2);
  std::vector<std::vector<double>> cols(n, std::vector<double>(n, 0.0));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      if (j >= 3 || i < 2) cols[j][i] = u(rng);
  Tiny t(cols);
  std::vector<int> h = identity_header(n);
  std::vector<int> found[2];
  for (int dense = 0; dense < 2; ++dense) {
    SluHandle sh(n, &t, Tiny::colfn);
    slu_do_factor(sh.s, h.data());
    sh.s->inv->dense_min = dense ? 4 : n + 1;
    sh.s->inv->dense_share = 0.0;
    EXPECT_EQ(slu_do_factor(sh.s, h.data()), SLU_SINGULAR) << dense;
    EXPECT_EQ(slu_get_rank(sh.s), n - 1) << dense;
    int cnt = 0;
    slu_get_singular_cnt(sh.s, &cnt);
    EXPECT_EQ(cnt, 1) << dense;
    EXPECT_EQ(sh.s->inv->dense_dim, 0) << dense;
  }
}

// ---- solve routes ------------------------------------------------------------

// Every solve entry on every route a case forces, before and after basis
// updates, against dense reference solves. The routes:
// - the L of a dense finish solved from the block (forward by its columns,
//   backward by its rows), reached from the L heap, the listed sweep or the
//   unlisted sweep; or left in the files (a block too sparse); or no block;
// - sparse solve thresholds 0 (a nonempty vector counts as dense from the
//   start: U, L^T and the row etas go straight to plain sweeps), the default,
//   and huge (heaps throughout);
// - Forrest-Tomlin or product-form updates after the factors;
// - right-hand sides from one entry (L heap) to full (the forward L sweep
//   stops listing entries past an eighth of the rows and lists the result by
//   one scan; with the save flag that list becomes the update's spike).
struct RouteCase {
  const char *name;
  const char *model;  // nullptr: the random dense matrix
  bool dense_block;
  double spvtol;
  int update_type = 1;  // 1 Forrest-Tomlin, 0 product-form etas
  bool block_l = true;  // the block's L is solved from the block
};

void PrintTo(const RouteCase &c, std::ostream *os) { *os << c.name; }

class SluSolveRoutes : public SluNetlib, public testing::WithParamInterface<RouteCase> {
 protected:
  void SetUp() override {
    if (GetParam().model) {
      load_model(GetParam().model);
    } else {
      use(random_dense_matrix());
    }
  }
  void factor() {
    if (!s->inv) {
      ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
    }
    s->inv->dense_min = GetParam().dense_block ? 8 : cs.m + 1;
    s->inv->dense_share = 0.0;
    s->inv->dense_l_share = GetParam().block_l ? 0.0 : 2.0;
    slu_set_dpar(s, SLU_DPAR_SPVTOL_FTRAN, GetParam().spvtol);
    slu_set_dpar(s, SLU_DPAR_SPVTOL_BTRAN, GetParam().spvtol);
    slu_set_ipar(s, SLU_IPAR_UPDATE_TYPE, GetParam().update_type);
    ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
    EXPECT_EQ(s->inv->dense_dim > 0, GetParam().dense_block);
    EXPECT_EQ(s->inv->dense_l, s->inv->dense_dim > 0 && GetParam().block_l);
  }
  void check_all(const char *when) {
    const int m = cs.m;
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(0.5, 2.0);
    std::vector<std::vector<double>> rhs;
    std::vector<int> units = {0, m / 2, m - 1};
    if (s->inv->dense_l)  // rows of the block: the L heap runs into it
      for (int k : {0, s->inv->dense_dim / 2}) units.push_back(s->inv->dense_rows[k]);
    for (int i : units) {
      rhs.emplace_back(m, 0.0);
      rhs.back()[i] = 1.0;
    }
    for (int fill : {5, m / 2, m}) {
      rhs.emplace_back(m, 0.0);
      for (int t = 0; t < fill; ++t) rhs.back()[fill == m ? t : rng() % m] = u(rng);
    }
    for (size_t r = 0; r < rhs.size(); ++r) {
      SCOPED_TRACE(testing::Message() << when << ", right-hand side " << r);
      const std::vector<double> &b = rhs[r];
      std::vector<double> xf = ref(b, false), xb = ref(b, true);
      Vec in(m), out(m), in2(m), out2(m);
      in.set_sparse(b);
      ASSERT_EQ(slu_do_ftran_ss(s, &in.v, &out.v, 0), 0);
      EXPECT_LT(max_rel_diff(out.dense(m), xf), 1e-8) << "ftran sparse";
      in.set_dense(b);
      slu_do_ftran_ss(s, &in.v, &out.v, 0);
      EXPECT_LT(max_rel_diff(out.dense(m), xf), 1e-8) << "ftran dense";
      in.set_sparse(b);
      slu_do_ftran_sd(s, &in.v, &out.v, 0);
      EXPECT_LT(max_rel_diff(out.dense(m), xf), 1e-8) << "ftran sparse to dense";
      // The pair against the reference and, exactly, against two single
      // solves: partners of every fill, and an empty partner either side.
      const std::vector<double> none(m, 0.0);
      const std::vector<double> *partners[] = {&rhs[(r + 1) % rhs.size()],
                                               &rhs[(r + 3) % rhs.size()], &rhs.back(), &none};
      for (const std::vector<double> *b2 : partners) {
        for (bool swap : {false, true}) {
          const std::vector<double> &p1 = swap ? *b2 : b, &p2 = swap ? b : *b2;
          in.set_sparse(p1);
          slu_do_ftran_ss(s, &in.v, &out.v, 0);
          const std::vector<double> one1 = out.dense(m);
          in.set_sparse(p2);
          slu_do_ftran_ss(s, &in.v, &out.v, 0);
          const std::vector<double> one2 = out.dense(m);
          in.set_sparse(p1);
          in2.set_sparse(p2);
          const int rc = slu_do_ftran_ssss(s, &in.v, &out.v, &in2.v, &out2.v, 0);
          EXPECT_EQ(rc, 0) << "ftran pair";
          EXPECT_EQ(out.dense(m), one1) << "ftran pair, first, swap " << swap;
          EXPECT_EQ(out2.dense(m), one2) << "ftran pair, second, swap " << swap;
          if (!swap) {
            EXPECT_LT(max_rel_diff(out.dense(m), xf), 1e-8) << "ftran pair, first";
          }
        }
      }
      in.set_sparse(b);
      ASSERT_EQ(slu_do_btran_ss(s, &in.v, &out.v), 0);
      EXPECT_LT(max_rel_diff(out.dense(m), xb), 1e-8) << "btran sparse";
      in.set_dense(b);
      slu_do_btran_ss(s, &in.v, &out.v);
      EXPECT_LT(max_rel_diff(out.dense(m), xb), 1e-8) << "btran dense";
      in.set_sparse(b);
      slu_do_btran_sd(s, &in.v, &out.v);
      EXPECT_LT(max_rel_diff(out.dense(m), xb), 1e-8) << "btran sparse to dense";
    }
    // Dense right-hand sides are solved exactly, however small their
    // entries: no magnitude counts as zero there.
    std::vector<double> tiny = rhs.back();
    for (double &v : tiny) v *= 1e-20;
    std::vector<double> xf = ref(tiny, false), xb = ref(tiny, true);
    for (double &v : xf) v *= 1e20;
    for (double &v : xb) v *= 1e20;
    Vec in(m), out(m);
    in.set_dense(tiny);
    slu_do_ftran_ss(s, &in.v, &out.v, 0);
    std::vector<double> got = out.dense(m);
    for (double &v : got) v *= 1e20;
    EXPECT_LT(max_rel_diff(got, xf), 1e-8) << when << ", tiny ftran dense";
    in.set_dense(tiny);
    slu_do_btran_ss(s, &in.v, &out.v);
    got = out.dense(m);
    for (double &v : got) v *= 1e20;
    EXPECT_LT(max_rel_diff(got, xb), 1e-8) << when << ", tiny btran dense";
  }
};

TEST_P(SluSolveRoutes, EverySolveMatchesTheReferenceBeforeAndAfterUpdates) {
  factor();
  check_all("fresh factors");
  std::mt19937 rng(31);
  int done = 0;
  for (int k = 0; k < 8; ++k) {
    int p, j;
    if (!pick(rng, &p, &j)) break;
    ASSERT_EQ(replace(p, j, k % 2 == 1), 0) << "update " << k;
    ++done;
    if (k % 3 == 2) check_all("after updates");
  }
  EXPECT_GE(done, 6);
  check_all("after all updates");
}

const RouteCase kRouteCases[] = {
    {"sc105_heaps", "sc105", false, 1e9},
    {"sc105_sweeps", "sc105", false, 0.0},
    {"sc105_block_heaps", "sc105", true, 1e9},
    {"sc105_block_default", "sc105", true, 0.1},
    {"sc105_block_sweeps", "sc105", true, 0.0},
    {"sc105_block_etas", "sc105", true, 0.1, 0},
    {"sc105_block_l_in_files", "sc105", true, 0.1, 1, false},
    {"random_dense", nullptr, false, 0.1},
    {"random_dense_block", nullptr, true, 0.1},
};
INSTANTIATE_TEST_SUITE_P(Cases, SluSolveRoutes, testing::ValuesIn(kRouteCases),
                         [](const testing::TestParamInfo<RouteCase> &i) { return i.param.name; });

TEST_F(SluNetlib, UpdateFailuresAndCounterOnlyUpdates) {
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  // Type 2 counts the update and leaves the factors alone.
  slu_set_ipar(s, 1003, 2);
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  int top = s->inv->top;
  EXPECT_EQ(slu_update(s, 0), 0);
  EXPECT_EQ(s->nupdates, 1);
  EXPECT_EQ(s->inv->top, top);
  // Forrest-Tomlin with the entering column equal to another basis column:
  // the spike has no entry at or after the old step, the update fails with 3.
  slu_set_ipar(s, 1003, 1);
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  int q = 0, other = 1;
  if (s->inv->col_step[other] > s->inv->col_step[q]) std::swap(q, other);
  // replace q (later step) by the column standing at `other` (earlier step)
  EXPECT_EQ(replace(q, basis[other]), 3);
  EXPECT_EQ(slu_get_lu_stat(s), 3);
  EXPECT_EQ(slu_get_rcond(s), 0.0);
  EXPECT_EQ(s->nupdates, 0);
  // A new factorisation recovers.
  EXPECT_EQ(slu_do_factor(s, basis.data()), 0);
}

TEST_F(SluNetlib, ForrestTomlinWithSpikeEndingAtTheOldStepAddsNoRowEta) {
  ASSERT_EQ(slu_do_factor(s, basis.data()), 0);
  // Replace a position by a scaled copy of its own column: the spike is the
  // old U column, so only the diagonal changes.
  int q = -1;
  for (int p = 0; p < cs.m; ++p)
    if (basis[p] < cs.n && cs.col[basis[p]].len >= 2) {
      q = p;
      break;
    }
  ASSERT_GE(q, 0);
  int j = basis[q];
  Vec a(cs.m), al(cs.m);
  std::vector<double> col = column(j);
  for (double &v : col) v *= 3.0;
  a.set_sparse(col);
  slu_do_ftran_ss(s, &a.v, &al.v, 1);
  int top = s->inv->top;
  ASSERT_EQ(slu_update(s, q), 0);
  EXPECT_EQ(s->inv->top, top);
  EXPECT_EQ(s->nupdates, 1);
  std::vector<double> b(cs.m, 1.0), x;
  Vec in(cs.m), out(cs.m);
  in.set_dense(b);
  slu_do_ftran_ss(s, &in.v, &out.v, 0);
  std::vector<double> r = ref(b, false);
  r[q] /= 3.0;
  EXPECT_LT(max_rel_diff(out.dense(cs.m), r), 1e-9);
}

// ---- file growth -------------------------------------------------------------

TEST(SluStorage, RowsGrowInPlaceOrMoveToTheEnd) {
  slu_inv *inv = slu_new_inv(3, 10);
  ASSERT_NE(inv, nullptr);
  slu_file &f = inv->row;
  // Rows 0, 1, 2 in file order, 2 entries each with room 2, capacity 8.
  for (int r = 0; r < 3; ++r) {
    f.beg[r] = 2 * r;
    f.len[r] = 2;
    f.room[r] = 2;
    f.next[r] = r + 1;
    f.prev[r] = r - 1;
    for (int k = 0; k < 2; ++k) {
      f.idx[2 * r + k] = 10 * r + k;
      f.val[2 * r + k] = 10 * r + k;
    }
  }
  f.prev[0] = 3;
  f.next[3] = 0;
  f.next[2] = 3;
  f.prev[3] = 2;
  f.used = 6;
  f.cap = f.vcap = 8;
  // The first row moves to the end; its old room is dropped.
  ASSERT_EQ(slu_file_room(inv, &f, 0, 2, true, 5), 0);
  EXPECT_EQ(f.beg[0], 6);
  EXPECT_EQ(f.used, 8);
  EXPECT_EQ(f.room[1], 2);
  EXPECT_EQ(f.idx[6], 0);
  EXPECT_EQ(f.idx[7], 1);
  // The last row grows past the capacity: compaction, then growth in place.
  ASSERT_EQ(slu_file_room(inv, &f, 0, 5, true, 5), 0);
  EXPECT_EQ(f.beg[0], 4);
  EXPECT_EQ(f.used, f.beg[0] + 5);
  EXPECT_GE(f.cap, 5 + 5 * 6);
  EXPECT_EQ(f.idx[f.beg[1]], 10);
  EXPECT_EQ(f.idx[f.beg[2] + 1], 21);
  EXPECT_EQ(f.idx[f.beg[0] + 1], 1);
  // A middle row moved to the end hands its room to its predecessor.
  ASSERT_EQ(slu_file_room(inv, &f, 2, 3, true, 5), 0);
  EXPECT_EQ(f.room[1], 4);
  EXPECT_GE(f.beg[2], f.beg[0] + 5);
  slu_dealloc_inv(inv);
}

// The blocked search must answer as a plain backward search: every length
// around the block size, the sought value at every place, absent, and twice
// (the later one wins, also when both fall in one block).
TEST(SluStorage, IndexSearchFindsTheLastMatchAtEveryPlace) {
  for (int len = 0; len <= 20; ++len) {
    std::vector<int> v(len + 1);
    for (int k = 0; k <= len; ++k) v[k] = 100 + k;
    EXPECT_EQ(lu_vec::find_last(v.data(), len, 7), -1) << len;
    EXPECT_EQ(lu_vec::find_last(v.data(), len, 100 + len), -1) << len;  // just past the end
    for (int at = 0; at < len; ++at) {
      EXPECT_EQ(lu_vec::find_last(v.data(), len, 100 + at), at) << len << " " << at;
      for (int dup = at + 1; dup < len; ++dup) {
        const int keep = v[dup];
        v[dup] = 100 + at;
        EXPECT_EQ(lu_vec::find_last(v.data(), len, 100 + at), dup)
            << len << " " << at << " " << dup;
        v[dup] = keep;
      }
    }
  }
}

// The search within a stretch of a larger array reads the entries just before
// the stretch along with it: the same value there (and just after it) must not
// be found, at every start and length around the block size.
TEST(SluStorage, IndexSearchInAStretchIgnoresTheEntriesAroundIt) {
  constexpr int kSize = 48, kWhat = 7;
  for (int lo = 0; lo <= 20; ++lo) {
    for (int hi = lo; hi <= lo + 20; ++hi) {
      for (int at = lo - 1; at < hi; ++at) {
        // The value everywhere outside [lo, hi); inside it only at `at` (none
        // when at is lo - 1).
        std::vector<int> v(kSize, kWhat);
        for (int k = lo; k < hi; ++k) v[k] = 100 + k;
        if (at >= lo) v[at] = kWhat;
        EXPECT_EQ(lu_vec::find_last_in(v.data(), lo, hi, kWhat), at >= lo ? at : -1)
            << lo << " " << hi << " " << at;
      }
    }
  }
}

}  // namespace

namespace {

TEST(SluEta, EtaColumnHoldsTheListedEntriesAndTheDiagonal) {
  Tiny t({{2, 0, 0}, {0, 4, 0}, {0, 0, 5}});
  SluHandle h(3, &t, Tiny::colfn);
  slu_set_ipar(h.s, 1003, 0);
  auto hd = identity_header(3);
  ASSERT_EQ(slu_do_factor(h.s, hd.data()), 0);
  // Entering column (2, 8, 0): B^-1 a = (1, 2, 0); replace position 1.
  lutest::Vec a(3), al(3);
  a.set_sparse({2, 8, 0});
  ASSERT_EQ(slu_do_ftran_ss(h.s, &a.v, &al.v, 1), 0);
  ASSERT_EQ(slu_update(h.s, 1), 0);
  slu_inv *inv = h.s->inv;
  ASSERT_EQ(inv->top - inv->mark, 1);
  int b = inv->l_beg[inv->mark], e = inv->l_beg[inv->mark + 1];
  EXPECT_EQ(e - b, 2);
  bool diag = false;
  for (int k = b; k < e; ++k)
    if (inv->l_idx[k] == 1) {
      diag = true;
      EXPECT_DOUBLE_EQ(inv->l_val[k], 1.0 - 1.0 / 2.0);
    }
  EXPECT_TRUE(diag);
  // The new basis has columns (2,0,0), (2,8,0), (0,0,5).
  lutest::Vec in(3), out(3);
  in.set_dense({4, 8, 5});
  slu_do_ftran_ss(h.s, &in.v, &out.v, 0);
  EXPECT_EQ(out.dense(3), (std::vector<double>{1, 1, 1}));
}

// A random sparse matrix of order n with a strong diagonal; with `dense`
// most entries are filled, so that the elimination finishes on a dense block.
std::vector<std::vector<double>> random_columns(int n, bool dense, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0), pick(0.0, 1.0);
  std::vector<std::vector<double>> cols(n, std::vector<double>(n, 0.0));
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      if (i == j) {
        cols[j][i] = 4.0 + u(rng);
      } else if (pick(rng) < (dense ? 0.7 : 0.08)) {
        cols[j][i] = u(rng);
      }
    }
  }
  return cols;
}

// Factors saved after a clean factorisation and given back later are what
// a factorisation of the same heading would make: after the engine moved
// on (an update, another heading), the restored engine and a fresh one
// solve bit for bit alike, before and after a further update. A save of
// factors with an update since, or a restore after the pivot tolerance
// rose, is refused and leaves the engine as it was.
TEST(SluSavedFactors, RestoredFactorsSolveAndUpdateAsAFreshFactorisation) {
  struct Case {
    const char *what;
    int n;
    bool dense;
  };
  const Case cases[] = {{"sparse", 40, false}, {"dense block", 60, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int n = c.n;
    Tiny t(random_columns(n, c.dense, 7u + static_cast<unsigned>(n)));
    SluHandle eng(n, &t, Tiny::colfn), other(n, &t, Tiny::colfn), fresh(n, &t, Tiny::colfn);
    auto hd = identity_header(n);
    ASSERT_EQ(slu_do_factor(eng.s, hd.data()), 0);
    slu_saved_factors saved;
    ASSERT_EQ(slu_save_factors(eng.s, &saved), 0);
    if (c.dense) {
      EXPECT_GT(saved.inv->dense_dim, 0);  // the fixture reaches the dense finish
    }

    // The engine moves on: an update of position 3 by column 5's entries.
    auto update = [&](slu *s, int q) {
      std::vector<double> a(n, 0.0);
      for (size_t k = 0; k < t.ind[5].size(); ++k) a[t.ind[5][k]] = 0.5 * t.val[5][k];
      a[q] += 3.0;
      Vec av(n), al(n);
      av.set_sparse(a);
      ASSERT_EQ(slu_do_ftran_ss(s, &av.v, &al.v, 1), 0);
      slu_set_iinfo(s, 3003, 0);
      ASSERT_EQ(slu_update(s, q), 0);
    };
    update(eng.s, 3);
    ASSERT_EQ(slu_restore_factors(eng.s, &saved, hd.data()), 0);
    ASSERT_EQ(slu_restore_factors(other.s, &saved, hd.data()), 0);  // an engine without factors
    ASSERT_EQ(slu_do_factor(fresh.s, hd.data()), 0);
    auto solves = [&](slu *s) {
      std::vector<double> out;
      for (int k = 0; k < 3; ++k) {
        std::vector<double> b(n, 0.0);
        for (int i = 0; i < n; ++i) b[i] = (i * 7 + k * 3) % 5 - 2.0;
        Vec in(n), res(n);
        in.set_dense(b);
        slu_do_ftran_ss(s, &in.v, &res.v, 0);
        for (double x : res.dense(n)) out.push_back(x);
        in.set_dense(b);
        slu_do_btran_ss(s, &in.v, &res.v);
        for (double x : res.dense(n)) out.push_back(x);
      }
      return out;
    };
    const std::vector<double> want = solves(fresh.s);
    EXPECT_EQ(solves(eng.s), want);
    EXPECT_EQ(solves(other.s), want);
    for (slu *s : {eng.s, other.s, fresh.s}) update(s, 7);
    const std::vector<double> after = solves(fresh.s);
    EXPECT_EQ(solves(eng.s), after);
    EXPECT_EQ(solves(other.s), after);

    // Refusals: factors with an update since are not saved; a raised pivot
    // tolerance makes the saved factors no longer the engine's own.
    slu_saved_factors none;
    EXPECT_EQ(slu_save_factors(eng.s, &none), 1);
    EXPECT_EQ(none.inv, nullptr);
    ASSERT_EQ(slu_set_dpar(eng.s, 1103, 0.9), 0);
    slu_inv *held = eng.s->inv;
    EXPECT_EQ(slu_restore_factors(eng.s, &saved, hd.data()), 1);
    EXPECT_EQ(eng.s->inv, held);
    EXPECT_EQ(eng.s->nupdates, 1);
    slu_free_saved_factors(&saved);
    EXPECT_EQ(saved.inv, nullptr);
  }
}

// An engine made with a donor's work storage (a record renewed between
// runs passes its engine's on): the taken vectors come cleared, so the new
// engine factorises and solves bit for bit as one made by slu_create, and
// the donor, left without them, still hands its factors over when they are
// clean. A donor of another order gives nothing.
TEST(SluCreateFrom, TakenWorkStorageSolvesAsNewAndTheDonorKeepsItsFactors) {
  const int n = 6;
  std::mt19937 gen(13401);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::vector<double>> cols(n, std::vector<double>(n, 0.0));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      if (i == j || (i + 2 * j) % 3 == 0) cols[j][i] = i == j ? 3.0 + u(gen) : u(gen);
  Tiny t(cols);
  auto hd = identity_header(n);
  const std::vector<std::vector<double>> rhs = {
      {1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, {1, -2, 3, -4, 5, -6}, {0, 0.5, 0, 0, 2, 0}};
  // Forward and backward solves of every right-hand side, dense and sparse.
  auto solves = [&](slu *e) {
    std::vector<std::vector<double>> out;
    for (const auto &b : rhs) {
      Vec in(n), res(n), in2(n), res2(n);
      in.set_dense(b);
      EXPECT_EQ(slu_do_ftran_ss(e, &in.v, &res.v, 0), 0);
      out.push_back(res.dense(n));
      in2.set_sparse(b);
      EXPECT_EQ(slu_do_btran_ss(e, &in2.v, &res2.v), 0);
      out.push_back(res2.dense(n));
    }
    return out;
  };
  for (const bool updated : {false, true}) {
    SCOPED_TRACE(updated ? "donor updated since its factorisation" : "clean donor");
    SluHandle donor(n, &t, Tiny::colfn), own(n, &t, Tiny::colfn), third(n, &t, Tiny::colfn);
    ASSERT_EQ(slu_do_factor(donor.s, hd.data()), 0);
    solves(donor.s);  // leaves the work vectors used
    if (updated) {
      Vec a(n), al(n);
      a.set_sparse(rhs[2]);
      slu_do_ftran_ss(donor.s, &a.v, &al.v, 1);
      ASSERT_NE(al.dense(n)[0], 0.0);
      slu_set_dinfo(donor.s, 3101, al.dense(n)[0]);
      slu_set_iinfo(donor.s, 3003, 0);
      ASSERT_EQ(slu_update(donor.s, 0), 0);
      solves(donor.s);
    }
    double *const win = donor.s->win.val, *const spike = donor.s->own_spike.val;
    slu_inv *const held = donor.s->inv;
    int err = -1;
    slu *made = slu_create_from(n, &t, Tiny::colfn, donor.s, &err);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(made->win.val, win);
    EXPECT_EQ(made->own_spike.val, spike);
    EXPECT_EQ(donor.s->win.val, nullptr);
    EXPECT_EQ(donor.s->inv, held);
    for (const svec *v : {&made->win, &made->wout, &made->win2, &made->wout2, &made->own_spike}) {
      EXPECT_EQ(v->nnz, 0);
      EXPECT_EQ(v->xval, nullptr);
      for (int i = 0; i <= n; ++i) EXPECT_EQ(v->val[i], 0.0) << i;
    }
    EXPECT_EQ(made->inv, nullptr);
    ASSERT_EQ(slu_do_factor(made, hd.data()), 0);
    ASSERT_EQ(slu_do_factor(own.s, hd.data()), 0);
    const auto ref = solves(own.s);
    EXPECT_EQ(solves(made), ref);
    EXPECT_EQ(solves(made), ref);  // and again, from the vectors its own solves left
    // The donor's factors move only when clean; then they solve as the own.
    ASSERT_EQ(slu_take_factors(third.s, donor.s, hd.data()), updated ? 1 : 0);
    if (!updated) {
      EXPECT_EQ(solves(third.s), ref);
    }
    slu_delete(&made);
  }
  // Another order: the donor keeps its vectors and the engine has its own.
  SluHandle small(n - 1, &t, Tiny::colfn);
  double *const kept = small.s->win.val;
  int err = -1;
  slu *made = slu_create_from(n, &t, Tiny::colfn, small.s, &err);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(small.s->win.val, kept);
  EXPECT_NE(made->win.val, kept);
  SluHandle own(n, &t, Tiny::colfn);
  ASSERT_EQ(slu_do_factor(made, hd.data()), 0);
  ASSERT_EQ(slu_do_factor(own.s, hd.data()), 0);
  EXPECT_EQ(solves(made), solves(own.s));
  slu_delete(&made);
}

// A vector given back by lu_renew_svec is what lu_new_svec of that size
// gives: in its own storage when it was made for that size, else anew.
TEST(SvecRenew, GivesBackANewVectorOfTheSize) {
  for (const int want : {5, 7, 0}) {
    SCOPED_TRACE(want);
    svec *v = lu_new_svec(5);
    ASSERT_NE(v, nullptr);
    int *const ind = v->ind;
    for (int i = 0; i <= 5; ++i) v->ind[i] = 9 - i, v->val[i] = 1.5 * i - 2;
    v->nnz = 4;
    v->xval = v->val;
    v->spflag = 1;
    v->ndense = 3;
    v->nsparse = 2;
    double *const val = v->val;
    svec *r = lu_renew_svec(v, want);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nnz, 0);
    EXPECT_EQ(r->xval, nullptr);
    EXPECT_EQ(r->spflag + r->ndense + r->nsparse, 0);
    EXPECT_EQ(r->room, want);
    if (want == 5) {
      // The storage is kept as it is.
      EXPECT_EQ(r->ind, ind);
      EXPECT_EQ(r->val, val);
    } else {
      for (int i = 0; i <= want; ++i) {
        EXPECT_EQ(r->ind[i], 0) << i;
        EXPECT_EQ(r->val[i], 0.0) << i;
      }
    }
    lu_free_svec(r);
  }
  svec *n = lu_renew_svec(nullptr, 3);
  ASSERT_NE(n, nullptr);
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(n->val[i], 0.0);
  lu_free_svec(n);
}

// The solves read only the entries written since a vector was renewed: a
// renewed vector whose arrays hold what earlier solves and callers left
// (here values that are not numbers and indices out of range) gives the
// results of new vectors, for listed and dense right-hand sides, both
// directions, on bases with and without elimination.
TEST(SvecRenew, SolvesThroughRenewedVectorsMatchNewOnes) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SmallBasis b = small_basis(seed % 2 ? 12 : 5, 10, 0.6, seed);
    if (!b.regular) continue;
    const int n = b.t.n;
    SluHandle h(n, &b.t, Tiny::colfn);
    auto hd = identity_header(n);
    if (slu_do_factor(h.s, hd.data()) != 0) continue;
    auto spoilt = [n]() {
      svec *v = lu_new_svec(n + 1);
      for (int i = 0; i <= n + 1; ++i) {
        v->ind[i] = 1 << 29;
        v->val[i] = std::numeric_limits<double>::quiet_NaN();
      }
      v->nnz = n / 2;
      return lu_renew_svec(v, n + 1);
    };
    auto packed = [](const svec *v, int n) {
      std::vector<double> d(n, 0.0);
      if (v->nnz < 0)
        d.assign(v->val, v->val + n);
      else
        for (int k = 0; k < v->nnz; ++k) d[v->ind[k]] = v->val[k];
      return d;
    };
    for (int dir = 0; dir < 2; ++dir)
      for (int dense = 0; dense < 2; ++dense) {
        std::vector<double> got[2];
        for (int renewed = 0; renewed < 2; ++renewed) {
          svec *in = renewed ? spoilt() : lu_new_svec(n + 1);
          svec *out = renewed ? spoilt() : lu_new_svec(n + 1);
          ASSERT_TRUE(in && out);
          if (dense) {
            for (int i = 0; i < n; ++i) in->val[i] = i % 3 == 0 ? 1.0 + i : 0.0;
            in->nnz = -1;
          } else {
            int k = 0;
            for (int i = 0; i < n; i += 3) in->ind[k] = i, in->val[k++] = 1.0 + i;
            in->nnz = k;
          }
          if (dir == 0)
            slu_do_ftran_ss(h.s, in, out, 0);
          else
            slu_do_btran_ss(h.s, in, out);
          got[renewed] = packed(out, n);
          lu_free_svec(in);
          lu_free_svec(out);
        }
        ASSERT_EQ(got[0].size(), got[1].size());
        EXPECT_EQ(std::memcmp(got[0].data(), got[1].data(), sizeof(double) * n), 0)
            << "seed " << seed << " dir " << dir << " dense " << dense;
      }
  }
}

}  // namespace

// The native engine on its own: factorisation of slack and singular bases,
// solves with and without factors, update storage limits, refactorisation
// advice and the transposed copies when the store is too small.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "lu/clu.h"
#include "lu_fixture.h"

namespace {

using namespace lutest;

// Columns given densely (zeros skipped).
struct Cols {
  // The inner vectors own the index and value arrays that col points into, so a Cols must outlive
  // each call that is handed col.data().
  std::vector<std::vector<int>> ind;
  std::vector<std::vector<double>> val;
  std::vector<lu_spcol> col;
  std::vector<int> rbas;
  int nnz = 0;
  // Each inner list is one column, not one row: {2, 0, 0} becomes ind {0}, val {2}, len 1.
  explicit Cols(const std::vector<std::vector<double>> &cols) {
    for (const auto &c : cols) {
      ind.emplace_back();
      val.emplace_back();
      for (size_t i = 0; i < c.size(); ++i)
        if (c[i] != 0.0) {
          ind.back().push_back(static_cast<int>(i));
          val.back().push_back(c[i]);
          ++nnz;
        }
    }
    // Pointers are taken in a second pass, once ind and val are complete, because a push_back can
    // move a column's array and leave a stored pointer dangling.
    for (size_t j = 0; j < cols.size(); ++j) {
      lu_spcol s;
      s.len = static_cast<int>(ind[j].size());
      s.ind = ind[j].data();
      s.val = val[j].data();
      col.push_back(s);
      // The basis is the identity choice: position j holds column j.
      rbas.push_back(static_cast<int>(j));
    }
  }
  int m() const { return static_cast<int>(col.size()); }
};

struct CluHandle {
  clu *c = nullptr;
  explicit CluHandle(const Cols &a, int refactfrq = 50) {
    // Starts at -1 so that a create which never writes the code fails the check below.
    int code = -1;
    c = clu_create(a.col.data(), a.m(), a.m(), a.nnz, 1.0, refactfrq, &code);
    EXPECT_EQ(code, 0);
    c->ratrange = 4;
  }
  ~CluHandle() { clu_delete(&c); }
};

TEST(Clu, SlackBasisFactorisesBySingletonsAlone) {
  Cols a({{2, 0, 0}, {0, -4, 0}, {0, 0, 0.5}});
  CluHandle h(a);
  EXPECT_EQ(clu_get_lu_stat(h.c), 5);
  ASSERT_EQ(clu_fact(h.c, a.col.data(), a.rbas.data()), 0);
  EXPECT_EQ(clu_get_lu_stat(h.c), 0);
  EXPECT_EQ(clu_num_lnonz(h.c), 3);  // unit diagonals only
  EXPECT_EQ(clu_num_unonz(h.c), 3);
  // A diagonal basis is its own transpose, so both solves share one expected vector. For i = 1 it
  // is {0, -0.25, 0}; the pivots are powers of two, so exact comparison holds.
  for (int i = 0; i < 3; ++i) {
    Vec e(3), r(3);
    std::vector<double> u(3, 0.0);
    u[i] = 1;
    e.set_sparse(u);
    clu_do_ftran(h.c, &e.v, &r.v);
    std::vector<double> want(3, 0.0);
    want[i] = 1.0 / a.val[i][0];
    EXPECT_EQ(r.dense(3), want);
    // Loaded again so that the backward solve does not depend on what the forward solve left in e.
    e.set_sparse(u);
    clu_do_btran(h.c, &e.v, &r.v);
    EXPECT_EQ(r.dense(3), want);
  }
}

TEST(Clu, SingularBasesAnswerOne) {
  const std::vector<std::vector<std::vector<double>>> cases = {
      {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}},  // zero row
      {{1, 1}, {1, 1}},                   // 2 x 2 of ones
      {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}},  // dependent columns
  };
  for (const auto &cs : cases) {
    Cols a(cs);
    CluHandle h(a);
    EXPECT_EQ(clu_fact(h.c, a.col.data(), a.rbas.data()), 1);
    EXPECT_EQ(clu_get_lu_stat(h.c), 4);
  }
}

TEST(Clu, SolvesWithoutFactorsUseTheUpdateFileAlone) {
  Cols a({{1, 0}, {0, 1}});
  CluHandle h(a);
  // clu_fact is not called here and no update is held, so both solves must hand the right-hand
  // side back unchanged.
  h.c->nobasis = 1;
  Vec in(2), out(2);
  in.set_sparse({0, 5});
  clu_do_ftran(h.c, &in.v, &out.v);
  EXPECT_EQ(out.dense(2), (std::vector<double>{0, 5}));
  in.set_dense({3, 4});
  clu_do_btran(h.c, &in.v, &out.v);
  EXPECT_EQ(out.dense(2), (std::vector<double>{3, 4}));
  in.v.nnz = 0;
  clu_do_ftran(h.c, &in.v, &out.v);
  EXPECT_EQ(out.v.nnz, 0);
}

TEST(Clu, RefactorisationAdvice) {
  Cols a(std::vector<std::vector<double>>{{1.0}});
  CluHandle h(a);
  clu *c = h.c;
  struct {
    // In the second row 100 updates equal twice the floor of 50, so even a dense update file gives
    // 0. In the third, 1000000^0.45 is about 501, above 400 updates. The last two rows differ in
    // fill: 100000 update entries against 200 factor entries, then 10 against 2000.
    int m, nupd, updnz, lnnz, unnz, frq, min, want;
  } cases[] = {
      {100, 60, 10, 100, 100, 60, 10, 2},          // update limit reached
      {100, 100, 100000, 100, 100, 500, 50, 0},    // not beyond twice the floor
      {1000000, 400, 1 << 30, 0, 0, 1000, 50, 0},  // m^0.45 above the update count
      {100, 30, 100000, 100, 100, 500, 5, 10},     // dense update file
      {100, 30, 10, 1000, 1000, 500, 5, 0},        // sparse update file
  };
  for (auto t : cases) {
    c->m = t.m;
    c->nupd = t.nupd;
    c->updnz = t.updnz;
    c->lnnz = t.lnnz;
    c->unnz = t.unnz;
    EXPECT_EQ(clu_get_wfact(c, t.frq, t.min), t.want) << t.m << " " << t.nupd;
  }
  // The handle was created for one row, so the made-up size is put back before the destructor
  // passes it to clu_delete.
  c->m = 1;
  c->nupd = 0;
}

TEST(Clu, UpdateStorageLimits) {
  Cols a({{2, 1, 0}, {0, 3, 1}, {1, 0, 4}});
  CluHandle h(a, 50);
  ASSERT_EQ(clu_fact(h.c, a.col.data(), a.rbas.data()), 0);
  Vec alpha(3);
  // Three nonzeros with 1.0 at row 1, matching the 1, 3 and 1.0 passed to clu_update.
  alpha.set_sparse({0.5, 1.0, 0.25});
  // Room left: an update goes in.
  ASSERT_EQ(clu_update(h.c, 0, &alpha.v, 1, 3, 1.0), 0);
  EXPECT_EQ(clu_eta_size(h.c), 1);
  EXPECT_EQ(clu_num_spsize(h.c), 3);
  // No room with more than 30 updates held: refactorise, no growth.
  int cap = clu_lusp_len(h.c);
  h.c->nupd = 31;
  // Leaves a gap of two entries, too small for the three of alpha.
  h.c->lusp.head = h.c->lusp.tail - 2;
  EXPECT_EQ(clu_update(h.c, 0, &alpha.v, 1, 3, 1.0), 4);
  EXPECT_EQ(clu_lusp_len(h.c), cap);
  EXPECT_EQ(clu_get_lu_stat(h.c), 4);
  // No room with few updates held: the store grows by 100 k, still answer 4.
  h.c->nupd = 30;
  h.c->lusp.head = h.c->lusp.tail - 2;
  EXPECT_EQ(clu_update(h.c, 0, &alpha.v, 1, 3, 1.0), 4);
  EXPECT_EQ(clu_lusp_len(h.c), cap + 100 * 5);
  // Clears the made-up update count; the factorisation then brings the status from 4 back to 0.
  h.c->nupd = 0;
  ASSERT_EQ(clu_fact(h.c, a.col.data(), a.rbas.data()), 0);
  EXPECT_EQ(clu_get_lu_stat(h.c), 0);
}

TEST(Clu, TransposedCopiesThatDoNotFitInvalidateTheFactors) {
  Cols a({{2, 1, 0}, {0, 3, 1}, {1, 0, 4}});
  CluHandle h(a);
  ASSERT_EQ(clu_fact(h.c, a.col.data(), a.rbas.data()), 0);
  h.c->lusp.head = h.c->lusp.tail;  // no room left
  EXPECT_EQ(clu_tpos(h.c), 4);
  EXPECT_EQ(clu_get_lu_stat(h.c), 4);  // the store was replaced: factors gone
  EXPECT_GE(clu_lusp_len(h.c), 45 * 3);
  ASSERT_EQ(clu_fact(h.c, a.col.data(), a.rbas.data()), 0);
  EXPECT_EQ(clu_get_lu_stat(h.c), 0);
  std::vector<double> b = {1, 2, 3}, ref;
  // The same matrix row by row, where Cols takes it by columns. The reference solution for b is
  // {0.2, 0.6, 0.6}, which binary doubles cannot hold exactly, hence the tolerance.
  std::vector<double> B = {2, 0, 1, 1, 3, 0, 0, 1, 4};
  ASSERT_TRUE(dense_solve(B, 3, b, false, &ref));
  Vec in(3), out(3);
  in.set_dense(b);
  clu_do_ftran(h.c, &in.v, &out.v);
  EXPECT_LT(max_rel_diff(out.dense(3), ref), 1e-14);
}

TEST(Clu, ParametersAndInformation) {
  Cols a(std::vector<std::vector<double>>{{1.0}});
  CluHandle h(a);
  double x = -1;
  const std::pair<int, double> dp[] = {{2400, 1e-10}, {2402, 1e-12}, {2403, 0.01}};
  for (auto [id, v] : dp) {
    ASSERT_EQ(clu_get_dpar(h.c, id, &x), 0);
    EXPECT_EQ(x, v);
  }
  // An id the engine does not know gives an error code instead of a value.
  EXPECT_EQ(clu_get_dpar(h.c, 2404, &x), 2009);
  int v = 0;
  EXPECT_EQ(clu_get_iinfo(h.c, 3003, &v), -1);
  EXPECT_EQ(clu_get_iinfo(h.c, 3014, &v), 0);
  EXPECT_EQ(v, clu_lusp_len(h.c));
  EXPECT_EQ(clu_print_fact(h.c, "/nonexistent-dir/x", a.col.data(), a.rbas.data()), -1);
}

}  // namespace

// Coefficient lifting and the removal of fixed binaries at the root: lift
// entries move, delete and insert coefficients (one change per row), GUB
// rows made redundant by a lifted member are freed, fixed binaries leave
// the rows with their values in the right-hand sides, and after each call
// both matrix copies, the working right-hand sides, the activity bounds and
// the working model agree.
#include <cmath>
#include <random>

#include "model/model_lmat.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

int row_class(const lpdata &lp, int i) { return static_cast<unsigned char>(lp.rowclass[i]); }

class Lifting : public TightTest {
 protected:
  void keep_loaded_matrix() {
    int dropped = 0;
    bnb_->lp.acol0 = lmat_get_acol_model(model_, 0, 0, 0, 0, &dropped, 0.0);
    ASSERT_NE(bnb_->lp.acol0, nullptr);
  }
  void setup(const DenseMip &d) {
    build(d);
    keep_loaded_matrix();
    rowmark_.assign(d.m + 1, 0), colmark_.assign(d.n + 1, 0), rowcount_.assign(d.m + 1, 0);
  }
  int lift(std::vector<lift_el> e, bool recount = true) {
    return bnb_add_lift_coefs(bnb_.get(), static_cast<int>(e.size()), e.data(), rowmark_.data(),
                              colmark_.data(), recount ? 1 : 0, rowcount_.data());
  }
  double model_coef(int i, int j, bool *found = nullptr) {
    for (int p = model_->acol_beg[j]; p < model_->acol_beg[j] + model_->acol_len[j]; ++p)
      if (model_->arow[p] == i) {
        if (found) *found = true;
        return model_->acoef[p];
      }
    if (found) *found = false;
    return 0.0;
  }
  // Every entry of the row copy is in the column copy and in the model with
  // the same value, and the copies hold no zero entry the model lacks.
  void expect_copies_agree() {
    const lpdata &lp = bnb_->lp;
    int row_entries = 0, col_entries = 0;
    for (int i = 0; i < lp.m; ++i)
      for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
        const int j = lp.arow->indices[p];
        bool found = false;
        EXPECT_DOUBLE_EQ(model_coef(i, j, &found), lp.arow->values[p]) << i << "," << j;
        EXPECT_TRUE(found) << i << "," << j;
        row_entries += lp.arow->values[p] != 0;
      }
    for (int j = 0; j < lp.n; ++j)
      for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p)
        col_entries += lp.acol->values[p] != 0;
    EXPECT_EQ(row_entries, col_entries);
    EXPECT_EQ(row_entries, model_->nnz_used);
    for (int i = 0; i < lp.m; ++i) {
      EXPECT_DOUBLE_EQ(bnb_->rhs[i], model_->rhs[i]) << "row " << i;
      if (!(lp.rowflags[i] & ROWF_UNSAFE) && lp.rowtype[i] != LPD_ROW_FREE) expect_row_recount(i);
    }
  }
  // Row i's stored activity bounds equal a fresh set-up of the row.
  void expect_row_recount(int i) {
    lpdata &lp = bnb_->lp;
    const int nnz = lp.row_nnz[i], nmin = lp.row_nmin[i], nmax = lp.row_nmax[i], f = lp.rowflags[i];
    const double gmin = lp.row_minres[i], gmax = lp.row_maxres[i];
    lpdata_setup_rowbounds_irow(&lp, bnb_->rhs, bnb_->lb, bnb_->ub, bnb_->ip.intmap, bnb_->ip.ilb,
                                bnb_->ip.iub, i, nullptr);
    EXPECT_EQ(lp.row_nnz[i], nnz) << "row " << i;
    EXPECT_EQ(lp.row_nmin[i], nmin) << "row " << i;
    EXPECT_EQ(lp.row_nmax[i], nmax) << "row " << i;
    EXPECT_NEAR(lp.row_minres[i], gmin, 1e-9) << "row " << i;
    EXPECT_NEAR(lp.row_maxres[i], gmax, 1e-9) << "row " << i;
    lp.row_nnz[i] = nnz, lp.row_nmin[i] = nmin, lp.row_nmax[i] = nmax, lp.rowflags[i] = f;
    lp.row_minres[i] = gmin, lp.row_maxres[i] = gmax;
  }
  std::vector<int> rowmark_, colmark_, rowcount_;
};

// Rows 2x0 + x1 <= 2 and x0 + 100x1 <= 100 over binaries.
DenseMip two_rows() { return make_dense_mip(2, 0, 1, {{{2, 1}, 'L', 2}, {{1, 100}, 'L', 100}}); }

// One entry on row 0 or 1 of two_rows(); the coefficients and right-hand
// sides afterwards.
TEST_F(Lifting, EntriesChangeOnlyWhatTheirSizesAllow) {
  struct lift_case {
    const char *name;
    std::vector<lift_el> entries;
    double a00, a01, a10, a11, b0, b1;
  };
  const lift_case cases[] = {
      {"change of 5e-5 ignored", {{0, 0, 5e-5, 0.5}}, 2, 1, 1, 100, 2, 100},
      {"rhs move below the feasibility tolerance ignored", {{0, 0, 0, 1e-8}}, 2, 1, 1, 100, 2, 100},
      {"rhs move alone", {{0, 0, 0, 1e-6}}, 2, 1, 1, 100, 2 + 1e-6, 100},
      {"first entry of a row wins", {{0, 0, 1, 1}, {1, 0, -0.5, 0}}, 3, 1, 1, 100, 3, 100},
      {"coefficient 1 with d = -1 deleted", {{0, 1, -1, 0}}, 2, 1, 0, 100, 2, 100},
      {"100 with d = 0.0005 kept", {{1, 1, 0.0005, 0}}, 2, 1, 1, 100, 2, 100},
      {"100 with d = 1 changed", {{1, 1, 1, 1}}, 2, 1, 1, 101, 2, 101},
  };
  for (const lift_case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    setup(two_rows());
    const bool change = !(c.a00 == 2 && c.a01 == 1 && c.a10 == 1 && c.a11 == 100 && c.b0 == 2);
    EXPECT_EQ(lift(c.entries), change ? 1 : 0);
    EXPECT_DOUBLE_EQ(model_coef(0, 0), c.a00);
    EXPECT_DOUBLE_EQ(model_coef(0, 1), c.a01);
    EXPECT_DOUBLE_EQ(model_coef(1, 0), c.a10);
    EXPECT_DOUBLE_EQ(model_coef(1, 1), c.a11);
    EXPECT_DOUBLE_EQ(bnb_->rhs[0], c.b0);
    EXPECT_DOUBLE_EQ(bnb_->rhs[1], c.b1);
    expect_copies_agree();
    const lpdata &lp = bnb_->lp;
    EXPECT_EQ(lp.arow->starts[2], model_->nnz_used) << "a deleted entry left the row copy";
  }
}

// A missing coefficient is inserted at its column position; a row the
// model had made free gets its inequality type back. The enlarged GUB row
// x0 + x1 + x2 <= 1 then holds row 1, which is freed.
TEST_F(Lifting, NewCoefficientsAreInsertedAndFreeRowsComeBack) {
  // x0 + x2 <= 1 and x1 + x2 <= 1; x1 joins row 0 at position 1.
  setup(make_dense_mip(3, 0, 1, {{{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}}));
  const int r = 0;
  const char n = 'N';
  ASSERT_EQ(ZQmodifyConstraintType(model_, 1, &r, &n), 0);
  EXPECT_EQ(lift({{1, 0, 1, 0}}), 1);
  const lpdata &lp = bnb_->lp;
  ASSERT_EQ(lp.arow->starts[1] - lp.arow->starts[0], 3);
  EXPECT_EQ(lp.arow->indices[lp.arow->starts[0] + 1], 1);
  EXPECT_EQ(model_->contype[0], 'L');
  EXPECT_EQ(model_->contype[1], 'N');
  EXPECT_EQ(lp.row_nnz[0], 4);
  expect_copies_agree();
}

// Lifting x2 into the GUB row x0 + x1 <= 1 makes the GUB row x0 + x2 <= 1
// redundant: it is freed (model type N), the enlarged row stays.
TEST_F(Lifting, EnlargedGubRowFreesTheRowItContains) {
  setup(make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}}));
  ASSERT_EQ(row_class(bnb_->lp, 0), 3);
  ASSERT_EQ(row_class(bnb_->lp, 1), 3);
  EXPECT_EQ(lift({{2, 0, 1, 0}}), 1);
  EXPECT_EQ(bnb_->lp.rowtype[1], LPD_ROW_FREE);
  EXPECT_EQ(model_->contype[1], 'N');
  EXPECT_EQ(model_->contype[0], 'L');
  EXPECT_EQ(row_class(bnb_->lp, 0), 3);
  EXPECT_EQ(tight_restore_row_types(bnb_.get()), 1);
  EXPECT_EQ(model_->contype[1], 'L');
}

// A GUB row with a member fixed at 1 is not freed by a row holding only its
// other members: the fixed member makes it stronger.
TEST_F(Lifting, GubRowWithAMemberAtOneStays) {
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'L', 1}, {{1, 0, 1, 1}, 'L', 1}});
  setup(d);
  bnb_->lb[3] = 1;  // x3 at 1 in the working bounds: row 1 forces x0 = x2 = 0
  EXPECT_EQ(lift({{2, 0, 1, 0}}), 1);
  EXPECT_NE(bnb_->lp.rowtype[1], LPD_ROW_FREE);
}

// Shared oracle: random GUB models, entries that lift a literal into a row
// when every pair it would join conflicts; the feasible points are kept.
TEST_F(Lifting, LiftedGubRowsKeepEveryFeasiblePoint) {
  std::mt19937 rng(70116);
  int freed = 0, lifted = 0;
  for (int trial = 0; trial < 60; ++trial) {
    TearDown();
    SetUp();
    const int n = 6, m = 4;
    DenseMip d = make_dense_mip(n, 0, 1, {});
    d.m = m;
    d.a.assign(static_cast<size_t>(m) * n, 0.0);
    d.rhs.assign(m, 1.0);
    d.sense.assign(m, 'L');
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j)
        if (rng() % 2) d.at(i, j) = 1;
    setup(d);
    // Lift column j into row i when j conflicts with every member of i.
    std::vector<lift_el> e;
    for (int i = 0; i < m && e.empty(); ++i)
      for (int j = 0; j < n && e.empty(); ++j) {
        if (d.at(i, j) != 0) continue;
        bool all = true;
        for (int k = 0; k < n && all; ++k) {
          if (d.at(i, k) == 0) continue;
          bool pair = false;
          for (int t = 0; t < m; ++t) pair |= d.at(t, j) != 0 && d.at(t, k) != 0;
          all = pair;
        }
        if (all) e.push_back({j, i, 1, 0});
      }
    if (e.empty()) continue;
    const auto before = oracle_points(d);
    if (lift(e) > 0) ++lifted;
    DenseMip after = d;
    for (int i = 0; i < m; ++i) {
      after.sense[i] = model_->contype[i];
      after.rhs[i] = model_->rhs[i];
      for (int j = 0; j < n; ++j) after.at(i, j) = model_coef(i, j);
      freed += model_->contype[i] == 'N';
    }
    EXPECT_EQ(oracle_points(after), before) << "trial " << trial;
    expect_copies_agree();
  }
  EXPECT_GT(lifted, 5);
  EXPECT_GT(freed, 0);
}

class FixedBinaries : public Lifting {
 protected:
  int clean(int capacity) {
    std::vector<lift_el> e(static_cast<size_t>(capacity) + 1);
    return bnb_clean_A_fixed_binaries(bnb_.get(), x_.data(), e.data(), capacity, nullptr, nullptr);
  }
  void fix(int j, double v) {
    bnb_->lb[j] = bnb_->ub[j] = v;
    const int k = bnb_->ip.intmap[j];
    bnb_->ip.ilb[k] = bnb_->ip.iub[k] = static_cast<int>(v);
    ZQmodifyLowerBounds(model_, 1, &j, &v);
    ZQmodifyUpperBounds(model_, 1, &j, &v);
    ASSERT_TRUE(lpdata_setup_rowbounds2(&bnb_->lp, model_, bnb_->rhs, 0, bnb_->lb, bnb_->ub,
                                        bnb_->ip.intmap, bnb_->ip.ilb, bnb_->ip.iub));
  }
  std::vector<double> x_;
};

// x0 fixed at 1 in x0 + x1 + x2 <= 1: the row becomes x1 + x2 <= 0 of class 1.
TEST_F(FixedBinaries, BinaryAtOneLeavesItsGubRow) {
  setup(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}, {{1, 0, 2}, 'L', 2}}));
  x_.assign(3, 0.0);
  fix(0, 1);
  EXPECT_EQ(clean(0), 2);  // two coefficients removed
  bool found = true;
  model_coef(0, 0, &found);
  EXPECT_FALSE(found);
  EXPECT_DOUBLE_EQ(model_->rhs[0], 0.0);
  EXPECT_DOUBLE_EQ(model_->rhs[1], 1.0);
  EXPECT_EQ(row_class(bnb_->lp, 0), 1);
  expect_copies_agree();
}

// A binary fixed only in the working bounds stays in its rows.
TEST_F(FixedBinaries, BinaryFixedOnlyInTheWorkingBoundsStays) {
  setup(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}}));
  x_.assign(3, 0.0);
  bnb_->lb[0] = bnb_->ub[0] = 1;
  EXPECT_EQ(clean(10), 0);
  bool found = false;
  model_coef(0, 0, &found);
  EXPECT_TRUE(found);
  EXPECT_DOUBLE_EQ(model_->rhs[0], 1.0);
}

// A GUB equality x0 + x1 = 1 inside x0 + x1 + x2 + x3 <= 1 (after x4 at 0
// left it) fixes x2 and x3 at 0 and frees the larger row.
TEST_F(FixedBinaries, GubEqualityInsideALargerRowFixesTheRest) {
  setup(make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 1}, 'L', 1}, {{1, 1, 0, 0, 0}, 'E', 1}}));
  x_.assign(5, 0.0);
  fix(4, 0);
  EXPECT_EQ(clean(0), 1);
  EXPECT_EQ(bnb_->ub[2], 0.0);
  EXPECT_EQ(bnb_->ub[3], 0.0);
  EXPECT_EQ(model_->ub[2], 0.0);
  EXPECT_EQ(model_->contype[0], 'N');
  EXPECT_EQ(model_->contype[1], 'E');
  expect_copies_agree();
}

// With room for lift entries, p = x0 + x1 + x2 <= 1 (it lost x5) and its
// neighbour q = x0 + x1 + x3 <= 1 differ by one literal each; the third row
// x2 + x3 <= 1 puts x2 and x3 in conflict, so x3 is lifted into p. With
// capacity 0 nothing is lifted.
TEST_F(FixedBinaries, OneLiteralApartRowsAreLiftedThroughAThirdRow) {
  for (const int cap : {0, 20}) {
    SCOPED_TRACE(cap);
    TearDown();
    SetUp();
    setup(make_dense_mip(6, 0, 1,
                         {{{1, 1, 1, 0, 0, 1}, 'L', 1}, {{1, 1, 0, 1, 0, 0}, 'L', 1},
                          {{0, 0, 1, 1, 0, 0}, 'L', 1}}));
    x_.assign(6, 0.25);
    fix(5, 0);
    const int r = clean(cap);
    EXPECT_EQ(r, cap ? 2 : 1);
    EXPECT_DOUBLE_EQ(model_coef(0, 3), cap ? 1.0 : 0.0);
    expect_copies_agree();
  }
}

}  // namespace
}  // namespace tarvo_test

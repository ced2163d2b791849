// Loading quadratic terms, cones, semidefinite blocks, sets, all-different
// groups and indicator constraints: storage rules, refusals that leave the
// model as it was, and invalidation of results.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "model/model.h"
#include "model/structured_data.h"
#include "model_fixture.h"
#include "tarvo.h"

namespace {

using model_test::ModelTest;
using model_test::SmallLp;

// Loads each kind of structured data into the small model and checks what is stored, what is
// refused and what happens to earlier results. Quadratic tests pass terms through load_qc and read
// them back with qc, comparing them in storage order. Refusal tests run a table of bad inputs and
// then confirm that the earlier data is still in place. Where results matter, fake_solution plants
// an optimum before the load and expect_invalidated checks that a successful load has withdrawn
// it. With three rows and four columns, row 3 and column 4 are the first indices out of range.
struct QTerm {
  int row, c1, c2;
  double v;
  // Values are compared exactly, which suits the small whole numbers used here: their means, such
  // as (4 + 2) / 2, have no rounding error.
  bool operator==(const QTerm &o) const {
    return row == o.row && c1 == o.c1 && c2 == o.c2 && v == o.v;
  }
};

class StructLoad : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    load_small();
  }
  int load_qc(const std::vector<QTerm> &t) {
    std::vector<int> r, a, b;
    std::vector<double> v;
    for (const auto &q : t)
      r.push_back(q.row), a.push_back(q.c1), b.push_back(q.c2), v.push_back(q.v);
    return ZQloadQCData(model_, static_cast<int>(t.size()), r.data(), a.data(), b.data(), v.data());
  }
  std::vector<QTerm> qc() {
    // The spare element keeps the pointers usable with zero terms; a and b take their length from
    // r.
    std::vector<int> r(model_->nqc_nnz + 1), a(r.size()), b(r.size());
    std::vector<double> v(r.size());
    EXPECT_EQ(ZQgetQCData(model_, r.data(), a.data(), b.data(), v.data()), 0);
    std::vector<QTerm> out;
    for (int k = 0; k < model_->nqc_nnz; ++k) out.push_back({r[k], a[k], b[k], v[k]});
    return out;
  }
  int convex() {
    // The start value -1 is neither of the expected answers, so a getter that writes nothing
    // cannot pass as 0 or 1.
    int v = -1;
    EXPECT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEX, &v), 0);
    return v;
  }
  // Gives the model an LP solution block that claims an optimum.
  void fake_solution() {
    // An ASSERT failure here leaves only this helper, not the test that called it.
    ASSERT_EQ(ZQallocateSolution(model_), 0);
    model_->sol->model_status = ZQ_STATUS_OPTIMAL;
    model_->sol->primal_status = ZQ_STATUS_OPTIMAL;
    // A nonzero method makes the later reset to 0 visible.
    model_->sol->method = 2;
    ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  }
  void expect_invalidated() {
    // The LP solution block stays allocated with its fields reset, while the MIP block is removed.
    // The check must stop here on null because the next lines dereference it.
    ASSERT_NE(model_->sol, nullptr);
    EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_LOADED);
    EXPECT_EQ(model_->sol->primal_status, ZQ_STATUS_UNKNOWN);
    EXPECT_EQ(model_->sol->method, 0);
    EXPECT_EQ(model_->mipsol, nullptr);
  }
};

TEST_F(StructLoad, QuadraticTermsAreGroupedByRowAndFirstColumn) {
  // Rows out of order, both triangles of one product, a zero coefficient.
  ASSERT_EQ(load_qc({{1, 3, 2, 1.0},
                     {-1, 0, 0, 2.0},
                     {1, 0, 1, 4.0},
                     {1, 2, 2, 5.0},
                     {1, 1, 0, 2.0},
                     {0, 1, 1, 0.0},
                     {1, 2, 3, 1.0}}),
            0);
  // Objective first; row 1 grouped by first column in order of first
  // occurrence (2, then 0), duplicates merged by their mean.
  std::vector<QTerm> want{{-1, 0, 0, 2.0}, {1, 2, 3, 1.0}, {1, 2, 2, 5.0}, {1, 0, 1, 3.0}};
  // In row 1, (3, 2) is stored as (2, 3) and opens the group of column 2 ahead of column 0. Its
  // two values of 1 average to 1, and the 4 and 2 on x0*x1 average to 3.
  EXPECT_EQ(qc(), want);
  // Row 0 had only a zero coefficient, so no block is made for it.
  EXPECT_EQ(model_->nqcrows, 2);
  // The index is row + 1, with the objective at 0, and the value is block + 1. Row 1 is the second
  // block, so entry 2 is 2; row 0 has no block, so entry 1 is 0.
  EXPECT_EQ(model_->qc_rowmap[0], 1);
  EXPECT_EQ(model_->qc_rowmap[2], 2);
  EXPECT_EQ(model_->qc_rowmap[1], 0);
  // Column counts: a diagonal entry counts twice.
  EXPECT_EQ(model_->qc_colcnt[0], 3);
  // Column 2 gets one from x2*x3 and two from x2*x2.
  EXPECT_EQ(model_->qc_colcnt[2], 3);
  EXPECT_EQ(model_->nnonlin_vars, 4);
  EXPECT_EQ(convex(), 1);
  int nnz = -1;
  std::vector<int> a(4), b(4);
  std::vector<double> v(4);
  ASSERT_EQ(ZQgetQCDatai(model_, 1, &nnz, a.data(), b.data(), v.data()), 0);
  // Row 1 was given five terms, and merging leaves three.
  EXPECT_EQ(nnz, 3);
}

TEST_F(StructLoad, OppositeDuplicatesCancelAndLeaveAnEmptyRow) {
  ASSERT_EQ(load_qc({{0, 1, 1, 1.0}, {0, 1, 1, -1.0}, {-1, 2, 5 - 2, 3.0}}), 0);
  // The mean of 1 and -1 is 0, so the term goes but row 0 keeps an empty block. A coefficient
  // given as zero opens no block at all.
  EXPECT_EQ(model_->nqcrows, 2);
  EXPECT_EQ(model_->nqc_nnz, 1);
  std::vector<QTerm> want{{-1, 2, 3, 3.0}};
  EXPECT_EQ(qc(), want);
}

TEST_F(StructLoad, EqualityRowMakesTheModelNonconvexObjectiveDoesNot) {
  ASSERT_EQ(load_qc({{-1, 0, 1, 1.0}}), 0);
  EXPECT_EQ(convex(), 1);
  ASSERT_EQ(load_qc({{2, 0, 1, 1.0}}), 0);  // row 2 is "E"
  EXPECT_EQ(convex(), 0);
  // A reload replaces the old terms.
  std::vector<QTerm> want{{2, 0, 1, 1.0}};
  EXPECT_EQ(qc(), want);
}

TEST_F(StructLoad, RefusedQuadraticLoadKeepsTheOldTerms) {
  ASSERT_EQ(load_qc({{0, 1, 2, 2.0}}), 0);
  fake_solution();
  // Each entry breaks one index rule. The third has a valid first term, so it also shows that
  // nothing is stored before the whole list has been checked.
  struct Case {
    std::vector<QTerm> terms;
    int code;
  } cases[] = {
      {{{3, 0, 0, 0.0}}, ZQERR_ROW_INDEX_OUT_OF_RANGE},  // checked even for a zero coefficient
      {{{-2, 0, 0, 1.0}}, ZQERR_ROW_INDEX_OUT_OF_RANGE},
      {{{0, 0, 0, 1.0}, {0, 4, 0, 1.0}}, ZQERR_COLUMN_INDEX_OUT_OF_RANGE},
      {{{0, 0, -1, 1.0}}, ZQERR_COLUMN_INDEX_OUT_OF_RANGE},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(load_qc(c.terms), c.code);
    std::vector<QTerm> want{{0, 1, 2, 2.0}};
    EXPECT_EQ(qc(), want);
    // A refused load must leave the earlier results valid as well as the terms.
    EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_OPTIMAL);
    EXPECT_NE(model_->mipsol, nullptr);
  }
  int r = 0;
  EXPECT_EQ(ZQloadQCData(model_, 1, &r, nullptr, &r, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // A count of zero succeeds even with a null model; with one term the null model is refused.
  EXPECT_EQ(ZQloadQCData(nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ZQloadQCData(nullptr, 1, &r, &r, &r, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // A successful load invalidates the results.
  ASSERT_EQ(load_qc({{0, 1, 1, 1.0}}), 0);
  expect_invalidated();
}

TEST_F(StructLoad, ConesAreStoredAndCheckedByType) {
  const char types[] = {'Q', 'R'};
  int beg[] = {0, 1, 3};
  // The 'Q' cone holds x3, and the 'R' cone holds x0 and x1.
  int cols[] = {3, 0, 1};
  ASSERT_EQ(ZQloadConeData(model_, 2, types, nullptr, beg, cols), 0);
  char t = 0;
  int nnz = 0, got[4];
  ASSERT_EQ(ZQgetConeDatai(model_, 1, &t, nullptr, &nnz, got), 0);
  EXPECT_EQ(t, 'R');
  // The length is asserted first, because got has no defined contents beyond what the getter
  // wrote.
  ASSERT_EQ(nnz, 2);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 1);
  // The entry is a membership mark: 1 for a column in a cone and 0 for a free one.
  EXPECT_EQ(model_->cone_of_col[3], 1);
  EXPECT_EQ(model_->cone_of_col[2], 0);
  // Quadratic terms and cones exclude each other.
  int r = 0;
  // The temporary vector lives until the end of the full expression, so its data stays valid
  // during the call.
  EXPECT_EQ(ZQloadQCData(model_, 1, &r, &r, &r, std::vector<double>{1.0}.data()),
            ZQERR_MODEL_ALREADY_LOADED);

  // The table covers lengths that do not fit the type, a power cone without its exponent, an
  // unknown type, a column shared by two cones, a column out of range, and begins that decrease or
  // start below zero.
  struct Case {
    std::string types;
    std::vector<double> alpha;
    std::vector<int> beg, cols;
    int code;
  } cases[] = {
      {"R", {}, {0, 1}, {2}, ZQERR_BAD_COLUMN_LENGTHS},
      {"E", {}, {0, 4}, {0, 1, 2, 3}, ZQERR_BAD_COLUMN_LENGTHS},
      {"P", {}, {0, 3}, {0, 1, 2}, ZQERR_BAD_CONSTRAINT_TYPE},
      {"X", {}, {0, 1}, {0}, ZQERR_BAD_CONSTRAINT_TYPE},
      {"QQ", {}, {0, 2, 3}, {0, 1, 1}, ZQERR_COLUMN_INDEX_OUT_OF_RANGE},  // shared column
      {"Q", {}, {0, 1}, {4}, ZQERR_COLUMN_INDEX_OUT_OF_RANGE},
      {"QQ", {}, {0, 2, 1}, {0, 1}, ZQERR_BAD_COLUMN_BEGINS},
      {"Q", {}, {-1, 1}, {0, 1}, ZQERR_BAD_COLUMN_BEGINS},
  };
  for (const auto &c : cases) {
    // An empty alpha is passed as null, which is the case the "P" entry tests.
    EXPECT_EQ(
        ZQloadConeData(model_, static_cast<int>(c.types.size()), c.types.data(),
                       c.alpha.empty() ? nullptr : c.alpha.data(), c.beg.data(), c.cols.data()),
        c.code)
        << c.types;
    EXPECT_EQ(model_->ncones, 2) << "refused load must keep the old cones";
    EXPECT_EQ(model_->cone_of_col[3], 1);
  }
  // A power cone keeps its exponent; the old cones are replaced.
  const double alpha = 0.3;
  int pb[] = {0, 3}, pc[] = {0, 1, 2};
  ASSERT_EQ(ZQloadConeData(model_, 1, "P", &alpha, pb, pc), 0);
  double a = 0;
  ASSERT_EQ(ZQgetConeDatai(model_, 0, &t, &a, &nnz, got), 0);
  EXPECT_EQ(t, 'P');
  EXPECT_DOUBLE_EQ(a, 0.3);
  // x3 belonged to the replaced 'Q' cone, so its mark must be cleared.
  EXPECT_EQ(model_->cone_of_col[3], 0);
}

TEST_F(StructLoad, SemidefiniteBlocksMapTrianglePositions) {
  int dims[] = {2, 1};
  // Block 0 has entries 0 and 1, which put x2 at (1, 0) and x0 at (0, 0). Block 1 has entry 2,
  // with x3 at its single position.
  int beg[] = {0, 2, 3};
  int rows[] = {1, 0, 0}, cols[] = {0, 0, 0}, vars[] = {2, 0, 3};
  ASSERT_EQ(ZQloadPOSDData(model_, 2, dims, beg, rows, cols, vars), 0);
  ASSERT_EQ(model_->nPOSD, 2);
  EXPECT_EQ(model_->posd_blocks[0].var[0], 0);   // (0, 0)
  EXPECT_EQ(model_->posd_blocks[0].var[1], 2);   // (1, 0)
  // A position that was not given holds -1.
  EXPECT_EQ(model_->posd_blocks[0].var[2], -1);  // (1, 1)
  int dim = 0, nnz = 0;
  ASSERT_EQ(ZQgetPOSDDatai(model_, 1, &dim, &nnz, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(dim, 1);
  EXPECT_EQ(nnz, 1);

  int above[] = {0}, above_c[] = {1}, v1[] = {1};
  int b1[] = {0, 1};
  int d2[] = {2};
  // The position (0, 1) lies above the diagonal, and only the lower triangle is accepted.
  EXPECT_EQ(ZQloadPOSDData(model_, 1, d2, b1, above, above_c, v1), ZQERR_INDEX_OUT_OF_RANGE);
  int twice_r[] = {0, 1}, twice_c[] = {0, 1}, twice_v[] = {1, 1}, b2[] = {0, 2};
  // Column 1 is offered for both (0, 0) and (1, 1), but a column may fill just one position.
  EXPECT_EQ(ZQloadPOSDData(model_, 1, d2, b2, twice_r, twice_c, twice_v), ZQERR_INDEX_DUPLICATE);
  int bad_beg[] = {2, 0};
  EXPECT_EQ(ZQloadPOSDData(model_, 1, d2, bad_beg, twice_r, twice_c, twice_v),
            ZQERR_BAD_COLUMN_BEGINS);
  EXPECT_EQ(model_->nPOSD, 2) << "refused load must keep the old blocks";

  // The source dump lists the given positions.
  std::string path = ::testing::TempDir() + "posd_src.c";
  ASSERT_EQ(ZQI_writePOSDDataSrc(model_, path.c_str(), nullptr), 0);
  FILE *f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text(4096, '\0');
  // The buffer is cut to the bytes actually read, so the searches do not run over padding.
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_NE(text.find("int nPOSD = 2;"), std::string::npos);
  EXPECT_NE(text.find("int paiPOSDbeg[] = {\n 0, 2,\n 3 };"), std::string::npos) << text;
  // The dump follows storage order, not input order: x0 at (0, 0) precedes x2 at (1, 0), although
  // x2 was given first.
  EXPECT_NE(text.find("int paiPOSDvarndx[] = {\n 0, 2, 3,\n -1 };"), std::string::npos) << text;
  EXPECT_EQ(ZQI_writePOSDDataSrc(model_, "/nonexistent-dir/x.c", nullptr), ZQERR_CANNOT_OPEN_FILE);
}

TEST_F(StructLoad, SetsAreCheckedPerSetAndMayShareColumns) {
  // The cases are an unknown type, type 4 without and with a negative cardinality, a type 2 set
  // with one column, an empty set, a column repeated within a set, a column out of range, and
  // decreasing begins.
  struct Case {
    std::vector<char> types;
    std::vector<int> card, beg, cols;
    int code;
  } cases[] = {
      {{5}, {}, {0, 1}, {0}, ZQERR_BAD_CONSTRAINT_TYPE},
      {{4}, {}, {0, 1}, {0}, ZQERR_ILLEGAL_NULL_POINTER},
      {{4}, {-1}, {0, 1}, {0}, ZQERR_VALUE_OUT_OF_RANGE},
      {{2}, {}, {0, 1}, {0}, ZQERR_BAD_COLUMN_LENGTHS},
      {{1}, {}, {0, 0}, {}, ZQERR_BAD_COLUMN_LENGTHS},
      {{1}, {}, {0, 2}, {3, 3}, ZQERR_COLUMN_INDEX_OUT_OF_RANGE},
      {{1}, {}, {0, 1}, {4}, ZQERR_COLUMN_INDEX_OUT_OF_RANGE},
      {{1, 1}, {}, {0, 2, 1}, {0, 1}, ZQERR_BAD_COLUMN_BEGINS},
  };
  for (const auto &c : cases) {
    std::vector<int> cols = c.cols;
    // The extra element gives the empty case a real pointer; the begins decide how many columns
    // are read.
    cols.push_back(0);
    EXPECT_EQ(ZQloadSETSData(model_, static_cast<int>(c.types.size()), c.types.data(),
                             c.card.empty() ? nullptr : c.card.data(), c.beg.data(), cols.data()),
              c.code);
    EXPECT_EQ(model_->nsets, 0);
  }
  fake_solution();
  const char types[] = {2, 4, 1};
  // A cardinality of 0 is accepted for type 4, whereas -1 was refused above.
  int card[] = {0, 0, 0};
  int beg[] = {0, 2, 3, 5};
  int cols[] = {3, 1, 3, 3, 0};  // column 3 in every set, once each
  ASSERT_EQ(ZQloadSETSData(model_, 3, types, card, beg, cols), 0);
  expect_invalidated();
  int nsets = 0, nnz = 0, cnt[3], b[3], got[5];
  char t[3];
  ASSERT_EQ(ZQgetSETSData(model_, &nsets, &nnz, t, nullptr, cnt, b, got), 0);
  EXPECT_EQ(nsets, 3);
  EXPECT_EQ(nnz, 5);
  EXPECT_EQ(std::vector<int>(got, got + 5), std::vector<int>(cols, cols + 5));
  // Newly loaded sets start as not dropped.
  EXPECT_EQ(model_->set_dropped[2], 0);
  // Sets must be deleted before a new load.
  EXPECT_EQ(ZQloadSETSData(model_, 3, types, card, beg, cols), ZQERR_MODEL_ALREADY_LOADED);
}

TEST_F(StructLoad, AllDifferentTightensBoundsAndMakesColumnsInteger) {
  // One group of two columns, x1 and x2, with values limited to 1 through 9. Lengths come from
  // sizes, so beg needs no closing entry.
  int sizes[] = {2}, lo[] = {1}, up[] = {9}, beg[] = {0}, cols[] = {1, 2};
  ASSERT_EQ(ZQloadALLDIFFData(model_, 1, sizes, lo, up, beg, cols), 0);
  EXPECT_EQ(model_->vartype[1], 'I');
  // No column types were loaded before, so columns outside the group are filled in as continuous.
  EXPECT_EQ(model_->vartype[0], 'C');
  EXPECT_EQ(model_->lb[1], 1.0);
  EXPECT_EQ(model_->ub[1], 5.0);  // already below 9
  EXPECT_EQ(model_->lb[2], 1.0);
  EXPECT_EQ(model_->ub[2], 9.0);
  int size = 0, l = 0, u = 0, got[2];
  ASSERT_EQ(ZQgetALLDIFFDatai(model_, 0, &size, &l, &u, got), 0);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(got[1], 2);
  int bad[] = {1, 4};
  // Column 4 does not exist; the valid column 1 beside it does not save the call.
  EXPECT_EQ(ZQloadALLDIFFData(model_, 1, sizes, lo, up, beg, bad), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(model_->nalldiff, 1) << "refused load keeps the old groups";
}

TEST_F(StructLoad, IndicatorsSaveTheirRowsAndCheckTheColumn) {
  int r = 0, c = 0, v = 1;
  EXPECT_EQ(ZQloadIndData(model_, 1, &r, &c, &v), ZQERR_NOT_SUPPORTED);  // no column types
  ASSERT_EQ(ZQloadVarType(model_, "BCII"), 0);
  // x3 is a general integer column. Bounds of 0 and 1 make it usable as an indicator, while x2
  // keeps its wide bounds and is refused below.
  ASSERT_EQ(
      ZQmodifyUpperBounds(model_, 1, std::vector<int>{3}.data(), std::vector<double>{1}.data()), 0);
  ASSERT_EQ(
      ZQmodifyLowerBounds(model_, 1, std::vector<int>{3}.data(), std::vector<double>{0}.data()), 0);
  // The duplicate case names row 0 twice with two different usable columns: a row can carry only
  // one indicator.
  struct Case {
    std::vector<int> rows, cols;
    int code;
  } cases[] = {
      {{3}, {0}, ZQERR_INDEX_OUT_OF_RANGE},
      {{0}, {4}, ZQERR_INDEX_OUT_OF_RANGE},
      {{0, 0}, {0, 3}, ZQERR_INDEX_DUPLICATE},
      {{0}, {1}, 2041},  // continuous
      {{0}, {2}, 2041},  // integer with bounds [0, 1e30]
  };
  for (const auto &cs : cases) {
    std::vector<int> vals(cs.rows.size(), 1);
    EXPECT_EQ(ZQloadIndData(model_, static_cast<int>(cs.rows.size()), cs.rows.data(),
                            cs.cols.data(), vals.data()),
              cs.code);
    EXPECT_EQ(model_->nind, 0);
  }
  // Row 2 is tied to x0 at value 1, and row 0 to x3 at value 0.
  int rows[] = {2, 0}, cols[] = {0, 3}, vals[] = {1, 0};
  ASSERT_EQ(ZQloadIndData(model_, 2, rows, cols, vals), 0);
  // The load keeps each row's type and right-hand side: 'E' and 2 for row 2, 'L' and 4 for row 0.
  EXPECT_EQ(model_->ind_type[0], 'E');
  EXPECT_EQ(model_->ind_rhs[0], 2.0);
  EXPECT_EQ(model_->ind_type[1], 'L');
  EXPECT_EQ(model_->ind_rhs[1], 4.0);
  EXPECT_EQ(ZQloadIndData(model_, 2, rows, cols, vals), ZQERR_MODEL_ALREADY_LOADED);
  // Deleting rows without indicators changes nothing; deleting row 2 keeps row 0's.
  int none[] = {1};
  EXPECT_EQ(ZQdeleteIndConstraints(model_, 1, none), 0);
  EXPECT_EQ(model_->nind, 2);
  // A count of 1 passes only the first entry of rows, which is row 2.
  EXPECT_EQ(ZQdeleteIndConstraints(model_, 1, rows), 0);
  ASSERT_EQ(model_->nind, 1);
  // The remaining indicator moves to slot 0, and its row, column and value must move together.
  EXPECT_EQ(model_->ind_row[0], 0);
  EXPECT_EQ(model_->ind_col[0], 3);
  EXPECT_EQ(model_->ind_val[0], 0);
  EXPECT_EQ(ZQfreeIndData(model_), 0);
  EXPECT_EQ(model_->nind, 0);
}

}  // namespace

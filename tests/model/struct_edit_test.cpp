// Edits of quadratic terms, cones, sets and semicontinuous columns.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "model/model.h"
#include "model/structured_data.h"
#include "model_fixture.h"
#include "tarvo.h"

namespace {

using model_test::ModelTest;

// Runs the calls that add, modify and delete quadratic terms, cones, sets and semicontinuous
// columns on the small model of three rows and four columns. Helpers read the stored structure
// back through getters, while direct field checks cover the lookup arrays beside it. Within a test
// the steps build on each other: what one edit leaves is the input of the next, so reordering them
// changes the expected values. Refused calls are placed between successful ones to show that they
// leave the structure as it was.
class StructEdit : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    load_small();
  }
  using Term = std::tuple<int, int, int, double>;
  std::vector<Term> qc() {
    const size_t n = static_cast<size_t>(model_->nqc_nnz);
    // The extra element gives the getter real storage even when there are no terms.
    std::vector<int> r(n + 1), a(n + 1), b(n + 1);
    std::vector<double> v(n + 1);
    EXPECT_EQ(ZQgetQCData(model_, r.data(), a.data(), b.data(), v.data()), 0);
    std::vector<Term> out;
    for (size_t k = 0; k < n; ++k) out.emplace_back(r[k], a[k], b[k], v[k]);
    return out;
  }
  int add_qc(std::vector<Term> t) {
    std::vector<int> r, a, b;
    std::vector<double> v;
    for (auto &[rr, aa, bb, vv] : t)
      r.push_back(rr), a.push_back(aa), b.push_back(bb), v.push_back(vv);
    return ZQaddQCterms(model_, static_cast<int>(t.size()), r.data(), a.data(), b.data(), v.data());
  }
  std::vector<int> cone(int k, char *type = nullptr) {
    // The getter is given no capacity, so a cone read here must not exceed eight columns; the
    // largest in these tests has three.
    int nnz = 0, cols[8];
    EXPECT_EQ(ZQgetConeDatai(model_, k, type, nullptr, &nnz, cols), 0);
    return std::vector<int>(cols, cols + nnz);
  }
  std::vector<int> set(int k) {
    int cnt = 0, cols[8];
    EXPECT_EQ(ZQgetSETSDatai(model_, k, nullptr, nullptr, &cnt, cols), 0);
    return std::vector<int>(cols, cols + cnt);
  }
};

TEST_F(StructEdit, AddedQuadraticRowsAppendSortedAndMerged) {
  // Without quadratic data the call is a load.
  ASSERT_EQ(add_qc({{1, 3, 1, 1.0}, {1, 0, 2, 1.0}}), 0);
  // The pair (3, 1) comes back as (1, 3), smaller column first. Column 1's group stays ahead of
  // column 0's, because a load keeps the order of first occurrence.
  EXPECT_EQ(qc(), (std::vector<Term>{{1, 1, 3, 1.0}, {1, 0, 2, 1.0}}));
  // Appended rows: sorted by first column, both triangles merged by the mean.
  ASSERT_EQ(add_qc({{0, 2, 3, 1.0}, {0, 1, 2, 4.0}, {0, 2, 1, 2.0}, {-1, 0, 0, 5.0}}), 0);
  // Blocks stay in row order, the objective first.
  EXPECT_EQ(qc(),
            (std::vector<Term>{
                {-1, 0, 0, 5.0}, {0, 1, 2, 3.0}, {0, 2, 3, 1.0}, {1, 1, 3, 1.0}, {1, 0, 2, 1.0}}));
  // The map is indexed by row + 1 and holds block + 1, with 0 for a row without terms. The
  // objective is block 0, so entry 0 is 1; row 1 is block 2, so entry 2 is 3.
  EXPECT_EQ(model_->qc_rowmap[0], 1);
  EXPECT_EQ(model_->qc_rowmap[2], 3);
  // Column 2 occurs in x1*x2 and x2*x3 of row 0 and in x0*x2 of row 1. The x1*x2 pair given as 4
  // and 2 was merged into a single 3 and counts once.
  EXPECT_EQ(model_->qc_colcnt[2], 3);

  // A row that has terms is refused, with nothing changed.
  const auto before = qc();
  // The term for row 2 would be acceptable alone, but row 1 already has terms, so neither is
  // added.
  EXPECT_EQ(add_qc({{2, 0, 0, 1.0}, {1, 0, 0, 1.0}}), 2062);
  EXPECT_EQ(add_qc({{2, 0, 4, 1.0}}), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(add_qc({{3, 0, 0, 1.0}}), ZQERR_ROW_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(qc(), before);

  // Deleting the objective's terms frees the objective for new terms.
  int obj = -1;
  ASSERT_EQ(ZQdeleteQCterms(model_, 1, &obj), 0);
  EXPECT_EQ(qc(),
            (std::vector<Term>{{0, 1, 2, 3.0}, {0, 2, 3, 1.0}, {1, 1, 3, 1.0}, {1, 0, 2, 1.0}}));
  ASSERT_EQ(add_qc({{-1, 3, 3, 2.0}}), 0);
  // The objective block goes to the front although it was added last.
  EXPECT_EQ(std::get<0>(qc().front()), -1);
  EXPECT_EQ(qc().size(), 5u);
  int nnz = -1;
  ASSERT_EQ(ZQgetQCDatai(model_, 0, &nnz, nullptr, nullptr, nullptr), 0);
  // The index is a row, not a block: row 0 has two terms, while the first block is now the
  // objective with one.
  EXPECT_EQ(nnz, 2);
  // Rows without terms are ignored; rows out of range refuse the call.
  int rows[] = {2, 7, -3};
  EXPECT_EQ(ZQdeleteQCterms(model_, 3, rows), ZQERR_INDEX_OUT_OF_RANGE);
  // A count of 1 passes just row 2, which is in range but has no terms.
  EXPECT_EQ(ZQdeleteQCterms(model_, 1, rows), 0);
  EXPECT_EQ(qc().size(), 5u);
}

TEST_F(StructEdit, ConesAreAddedNamedModifiedAndDeleted) {
  char *names[] = {const_cast<char *>("qa"), const_cast<char *>("rb")};
  // Cone 0 is 'Q' over x3, and cone 1 is 'R' over x0 and x1.
  int beg[] = {0, 1, 3}, cols[] = {3, 0, 1};
  ASSERT_EQ(ZQaddCones(model_, 2, "QR", nullptr, names, beg, cols), 0);
  int k = -1;
  ASSERT_EQ(ZQgetConeIndex(model_, "rb", &k), 0);
  EXPECT_EQ(k, 1);
  // Refusals leave membership as it was.
  int dup_beg[] = {0, 2}, dup[] = {2, 2}, taken[] = {2, 3};
  // A column repeated within the cone gives the same code as a column owned by another cone, tried
  // next.
  EXPECT_EQ(ZQaddCones(model_, 1, "Q", nullptr, nullptr, dup_beg, dup),
            ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQaddCones(model_, 1, "Q", nullptr, nullptr, dup_beg, taken),
            ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  int pbeg[] = {0, 3}, pcols[] = {2, 3, 1};
  // No exponent is passed for the 'P' cone. The type error is returned even though x3 and x1 are
  // also taken.
  EXPECT_EQ(ZQaddCones(model_, 1, "P", nullptr, nullptr, pbeg, pcols), ZQERR_BAD_CONSTRAINT_TYPE);
  // x2 was listed in all three refused calls and must still be free.
  EXPECT_EQ(model_->cone_of_col[2], 0);

  // Shorten the rotated cone to one... refused for 'R'; as 'Q' it keeps its span.
  int one[] = {1};
  EXPECT_EQ(ZQmodifyCone(model_, 'R', 1, 1, one, 0.0), ZQERR_BAD_COLUMN_LENGTHS);
  // The pointer taken + 1 offers x3, which belongs to cone 0.
  EXPECT_EQ(ZQmodifyCone(model_, 'Q', 1, 1, taken + 1, 0.0), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(model_->cone_of_col[0], 1) << "membership restored after a refusal";
  ASSERT_EQ(ZQmodifyCone(model_, 'Q', 1, 1, one, 0.0), 0);
  char type = 0;
  EXPECT_EQ(cone(1, &type), std::vector<int>{1});
  EXPECT_EQ(type, 'Q');
  // Shrinking the cone to x1 releases x0 for use elsewhere.
  EXPECT_EQ(model_->cone_of_col[0], 0);
  // Two slots stay reserved although one is in use, which lets the next call grow the cone in
  // place.
  EXPECT_EQ(model_->cone_beg[2] - model_->cone_beg[1], 2);
  // Lengthening within the kept span moves nothing.
  int two[] = {1, 0};
  ASSERT_EQ(ZQmodifyCone(model_, 'R', 1, 2, two, 0.0), 0);
  EXPECT_EQ(cone(1), (std::vector<int>{1, 0}));
  EXPECT_EQ(model_->cone_beg[1], 1);
  // This frees x0 again, since the next step puts it into cone 0.
  ASSERT_EQ(ZQmodifyCone(model_, 'Q', 1, 1, one, 0.0), 0);
  // Lengthening the first cone moves the second one right.
  int three[] = {3, 0, 2};
  // x3 may be listed again because it is already a member of the cone being changed.
  ASSERT_EQ(ZQmodifyCone(model_, 'R', 0, 3, three, 0.0), 0);
  EXPECT_EQ(cone(0), (std::vector<int>{3, 0, 2}));
  EXPECT_EQ(cone(1), std::vector<int>{1});
  // Three members in cone 0 plus one in cone 1.
  EXPECT_EQ(model_->ncone_nnz, 4);

  // Deleting the first cone packs the second and its name.
  int del[] = {0, 0, 9};
  ASSERT_EQ(ZQdeleteCones(model_, 3, del), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(model_->ncones, 2);
  // Only the two leading zeros are passed; the repeat is accepted and one cone goes.
  ASSERT_EQ(ZQdeleteCones(model_, 2, del), 0);
  ASSERT_EQ(model_->ncones, 1);
  EXPECT_EQ(cone(0), std::vector<int>{1});
  ASSERT_EQ(ZQgetConeIndex(model_, "rb", &k), 0);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(model_->cone_of_col[3], 0);
  del[0] = 0;
  ASSERT_EQ(ZQdeleteCones(model_, 1, del), 0);
  EXPECT_EQ(model_->ncones, 0);
  // Removing the last cone also releases the membership array.
  EXPECT_EQ(model_->cone_of_col, nullptr);

  // Cones and quadratic terms exclude each other.
  int r = 0;
  double v = 1;
  // With the cones gone quadratic terms are accepted, and they in turn block new cones.
  ASSERT_EQ(ZQaddQCterms(model_, 1, &r, &r, &r, &v), 0);
  EXPECT_EQ(ZQaddCones(model_, 1, "Q", nullptr, nullptr, beg, cols), ZQERR_MODEL_ALREADY_LOADED);
}

TEST_F(StructEdit, SetsAreAddedModifiedAndDeleted) {
  const char types[] = {1, 2};
  int beg[] = {0, 2, 4}, cols[] = {0, 3, 3, 1};
  ASSERT_EQ(ZQaddSETS(model_, 2, types, nullptr, beg, cols), 0);
  const char card_type[] = {4};
  int card[] = {2}, cbeg[] = {0, 2}, ccols[] = {1, 2};
  // Type 4 needs a cardinality array, unlike the types 1 and 2 added before it.
  EXPECT_EQ(ZQaddSETS(model_, 1, card_type, nullptr, cbeg, ccols), ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(ZQaddSETS(model_, 1, card_type, card, cbeg, ccols), 0);
  ASSERT_EQ(model_->nsets, 3);
  int c = -1;
  ASSERT_EQ(ZQgetSETSDatai(model_, 2, nullptr, &c, nullptr, nullptr), 0);
  EXPECT_EQ(c, 2);
  // Sets added without cardinalities read 0.
  EXPECT_EQ(model_->set_card[0], 0);

  int dup[] = {2, 2};
  EXPECT_EQ(ZQmodifySET(model_, 1, 0, 2, dup), ZQERR_INDEX_DUPLICATE);
  // A type 2 set needs more than one column.
  EXPECT_EQ(ZQmodifySET(model_, 2, 0, 1, dup), ZQERR_BAD_COLUMN_LENGTHS);
  // Valid set positions are 0 to 2; position 3 is reported with the column index code.
  EXPECT_EQ(ZQmodifySET(model_, 1, 3, 1, dup), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  int three[] = {2, 1, 0};
  // Set 0 grows from two columns to three, so the columns of the later sets must shift without
  // changing.
  ASSERT_EQ(ZQmodifySET(model_, 2, 0, 3, three), 0);
  EXPECT_EQ(set(0), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(set(1), (std::vector<int>{3, 1}));
  EXPECT_EQ(set(2), (std::vector<int>{1, 2}));

  ASSERT_EQ(ZQsetSETSStatei(model_, 2, 0), 0);
  int del[] = {1, 5};
  ASSERT_EQ(ZQdeleteSETS(model_, 2, del), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(model_->nsets, 3);
  ASSERT_EQ(ZQdeleteSETS(model_, 1, del), 0);
  ASSERT_EQ(model_->nsets, 2);
  // Old set 2 has moved to position 1.
  EXPECT_EQ(set(1), (std::vector<int>{1, 2}));
  EXPECT_EQ(model_->set_dropped[1], 1) << "the state follows its set";
  int all[] = {0, 1};
  ASSERT_EQ(ZQdeleteSETS(model_, 2, all), 0);
  EXPECT_EQ(model_->nsets, 0);
  EXPECT_EQ(model_->set_type, nullptr);
  EXPECT_EQ(ZQsetSETSStatei(model_, 0, 1), ZQERR_INDEX_OUT_OF_RANGE);
}

TEST_F(StructEdit, SemicontinuousListIsModifiedAndDeletedByPosition) {
  int col = 1;
  double lo = 2, up = 4;
  // No semicontinuous list is loaded yet, so even the valid column 1 is refused.
  EXPECT_EQ(ZQmodifySemiContVars(model_, 1, &col, &lo, &up), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  int cols[] = {2, 0};
  double los[] = {1, 2}, ups[] = {5, 6};
  ASSERT_EQ(ZQloadSemiContData(model_, 2, cols, los, ups), 0);
  double neg = -1;
  EXPECT_EQ(ZQmodifySemiContVars(model_, 1, &col, &neg, &up), ZQERR_VALUE_OUT_OF_RANGE);
  // Column 1 is not in the list (2, 0), so it is appended as a third entry.
  ASSERT_EQ(ZQmodifySemiContVars(model_, 1, &col, &lo, &up), 0);
  int n = 0, got[3];
  double gl[3], gu[3];
  ASSERT_EQ(ZQgetSemiContData(model_, &n, got, gl, gu), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(got[2], 1);
  EXPECT_EQ(gl[2], 2.0);
  EXPECT_EQ(gu[2], 4.0);
  EXPECT_EQ(model_->lb[1], 0.0);  // the bound moves to zero

  // These are positions in the list, not columns: position 0 is column 2, and its repeat has no
  // further effect.
  int pos[] = {0, 0, 7};
  ASSERT_EQ(ZQdeleteSemiContVars(model_, 3, pos), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQdeleteSemiContVars(model_, 2, pos), 0);
  ASSERT_EQ(ZQgetSemiContData(model_, &n, got, gl, gu), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(got[0], 0);
  // sc_pos is indexed by column and holds position + 1, with 0 for a column not listed. The list
  // is now (0, 1), so column 1 reads 2.
  EXPECT_EQ(model_->sc_pos[2], 0);
  EXPECT_EQ(model_->sc_pos[1], 2);
  EXPECT_EQ(model_->ub[2], 5.0) << "bounds stay as they are";
}

}  // namespace

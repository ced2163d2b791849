// Deleting coefficients, rows and columns, and how every structure that
// names rows or columns follows the renumbering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "model_fixture.h"
#include "tarvo.h"

namespace {

using model_test::Entries;
using model_test::ModelTest;

class StructDelete : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    load_small();
    char *rows[] = {const_cast<char *>("r0"), const_cast<char *>("r1"), const_cast<char *>("r2")};
    char *cols[] = {const_cast<char *>("x0"), const_cast<char *>("x1"), const_cast<char *>("x2"),
                    const_cast<char *>("x3")};
    ASSERT_EQ(ZQloadNameData(model_, "t", nullptr, nullptr, nullptr, nullptr, rows, cols, nullptr),
              0);
  }
  // An optimal-looking solution with the given basis.
  void solved(std::vector<int> cbas, std::vector<int> rbas) {
    ASSERT_EQ(ZQallocateSolution(model_), 0);
    ZQsol *s = model_->sol;
    s->model_status = s->primal_status = ZQ_STATUS_OPTIMAL;
    s->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
    s->method = 1;
    for (size_t j = 0; j < cbas.size(); ++j) s->cbas[j] = cbas[j];
    for (size_t i = 0; i < rbas.size(); ++i) s->rbas[i] = rbas[i];
    ASSERT_EQ(ZQmipallocateSolution(model_), 0);
    model_->mipsol->MIPstatus = ZQ_STATUS_OPTIMAL;
  }
  std::string row_name(int i) {
    char b[64] = "";
    EXPECT_EQ(ZQgetConstraintNamei(model_, i, b), 0);
    return b;
  }
  std::string col_name(int j) {
    char b[64] = "";
    EXPECT_EQ(ZQgetVariableNamej(model_, j, b), 0);
    return b;
  }
};

TEST_F(StructDelete, CoefficientsOfOneColumn) {
  int bad[] = {0, 3};
  EXPECT_EQ(ZQdeleteAj(model_, 0, 2, bad), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQdeleteAj(model_, 4, 1, bad), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(col(0), (Entries{{0, 1}, {2, 5}}));
  int rows[] = {2, 1};  // row 1 has no entry in column 0
  ASSERT_EQ(ZQdeleteAj(model_, 0, 2, rows), 0);
  EXPECT_EQ(col(0), (Entries{{0, 1}}));
  EXPECT_EQ(model_->nnz, 5);
  int only = 1;
  ASSERT_EQ(ZQdeleteAj(model_, 2, 1, &only), 0);
  EXPECT_TRUE(col(2).empty());
  EXPECT_EQ(model_->nnz, 4);
  EXPECT_EQ(row(2), (Entries{{3, 6}}));
}

TEST_F(StructDelete, RowsAreRefusedWholeOrRemovedWithTheirData) {
  int dup[] = {0, 0}, out[] = {1, 3};
  EXPECT_EQ(ZQdeleteConstraints(model_, 2, dup), ZQERR_INDEX_DUPLICATE);
  EXPECT_EQ(ZQdeleteConstraints(model_, 2, out), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(model_->ncons, 3);

  // Quadratic terms of rows 0 and 2, an indicator on row 2.
  int qr[] = {0, 2, -1}, qa[] = {0, 1, 2};
  double qv[] = {1, 2, 3};
  ASSERT_EQ(ZQloadQCData(model_, 3, qr, qa, qa, qv), 0);
  ASSERT_EQ(ZQloadVarType(model_, "BCCC"), 0);
  int ir[] = {2, 0}, ic[] = {0, 0}, iv[] = {1, 1};
  ASSERT_EQ(ZQloadIndData(model_, 2, ir, ic, iv), 0);
  solved({0, -1, -1, 1}, {2, -1, 3});  // slack of row 0 basic, of row 1 nonbasic

  int del = 0;
  ASSERT_EQ(ZQdeleteConstraints(model_, 1, &del), 0);
  ASSERT_EQ(model_->ncons, 2);
  EXPECT_EQ(row_name(0), "r1");
  EXPECT_EQ(row_name(1), "r2");
  int idx = -1;
  ASSERT_EQ(ZQgetConstraintIndex(model_, "r2", &idx), 0);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(model_->contype[1], 'E');
  EXPECT_EQ(model_->rhs[0], 1.0);
  EXPECT_EQ(col(0), (Entries{{1, 5}}));
  EXPECT_EQ(col(1), (Entries{{0, 3}}));
  EXPECT_EQ(model_->nnz, 4);
  // Quadratic blocks: the objective and old row 2, now row 1.
  ASSERT_EQ(model_->nqcrows, 2);
  EXPECT_EQ(model_->qc_row[1], 1);
  EXPECT_EQ(model_->qc_rowmap[2], 2);
  EXPECT_EQ(model_->nqc_nnz, 2);
  ASSERT_EQ(model_->nind, 1);
  EXPECT_EQ(model_->ind_row[0], 1);
  // A basic deleted slack keeps the basis usable; the statuses move along.
  EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_LOADED);
  EXPECT_EQ(model_->sol->rbas[0], -1);
  EXPECT_EQ(model_->sol->rbas[1], 3);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_LOADED);
  EXPECT_EQ(model_->sol->primal_status, ZQ_STATUS_UNKNOWN);
  EXPECT_EQ(model_->mipsol->MIPstatus, ZQ_STATUS_FEASIBLE);

  // A nonbasic deleted slack leaves no usable basis.
  del = 0;
  ASSERT_EQ(ZQdeleteConstraints(model_, 1, &del), 0);
  EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(model_->nqcrows, 2);
  EXPECT_EQ(model_->qc_row[1], 0);
}

TEST_F(StructDelete, ColumnsCarryConesSetsAndQuadraticTerms) {
  // Cones: 'Q' (x1, x2) and 'Q' (x3, x0).
  int cb[] = {0, 2, 4}, cc[] = {1, 2, 3, 0};
  ASSERT_EQ(ZQloadConeData(model_, 2, "QQ", nullptr, cb, cc), 0);
  // Sets: type 2 over all four, type 1 over (x0, x2), type 3 over (x1).
  const char st[] = {2, 1, 3};
  int sb[] = {0, 4, 6, 7}, sc[] = {0, 1, 2, 3, 0, 2, 1};
  ASSERT_EQ(ZQloadSETSData(model_, 3, st, nullptr, sb, sc), 0);
  int scc[] = {3, 1};
  double scl[] = {1, 1}, scu[] = {5, 5};
  ASSERT_EQ(ZQloadSemiContData(model_, 2, scc, scl, scu), 0);
  solved({-1, 0, -1, -1}, {1, 2, 3});

  // An index naming no column refuses the whole call.
  int bad[] = {2, 0, 9};
  ASSERT_EQ(ZQdeleteVariables(model_, 3, bad), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(model_->nvars, 4);
  // Deleting x0 (member of the second cone, not its head) and x2; the
  // repeat is skipped and reported.
  log_.clear();
  int del[] = {2, 0, 2};
  ASSERT_EQ(ZQdeleteVariables(model_, 3, del), 0);
  EXPECT_NE(log_.find("skipped 1"), std::string::npos) << log_;
  ASSERT_EQ(model_->nvars, 2);
  EXPECT_EQ(col_name(0), "x1");
  EXPECT_EQ(col_name(1), "x3");
  EXPECT_EQ(col(0), (Entries{{0, 2}, {1, 3}}));
  EXPECT_EQ(col(1), (Entries{{2, 6}}));
  EXPECT_EQ(model_->acol_beg[1], 2);
  EXPECT_EQ(model_->nnz, 3);
  EXPECT_EQ(model_->cost[1], 0.0);
  EXPECT_EQ(model_->ub[0], 5.0);
  // Both cones survive: heads x1 and x3 remain.
  ASSERT_EQ(model_->ncones, 2);
  int nnz = 0, got[4];
  ASSERT_EQ(ZQgetConeDatai(model_, 0, nullptr, nullptr, &nnz, got), 0);
  EXPECT_EQ(std::vector<int>(got, got + nnz), std::vector<int>{0});
  ASSERT_EQ(ZQgetConeDatai(model_, 1, nullptr, nullptr, &nnz, got), 0);
  EXPECT_EQ(std::vector<int>(got, got + nnz), std::vector<int>{1});
  EXPECT_EQ(model_->cone_of_col[1], 1);
  // Sets: type 2 kept two members -> deleted; type 1 lost both -> deleted.
  ASSERT_EQ(model_->nsets, 1);
  EXPECT_EQ(model_->set_type[0], 3);
  EXPECT_EQ(model_->set_col[0], 0);
  // Semicontinuous list renumbered.
  EXPECT_EQ(model_->nsc, 2);
  EXPECT_EQ(model_->sc_col[0], 1);
  EXPECT_EQ(model_->sc_pos[0], 2);
  // The deleted columns were nonbasic: the statuses move along.
  EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_LOADED);
  EXPECT_EQ(model_->sol->cbas[1], -1);
  EXPECT_EQ(model_->mipsol, nullptr);

  // Deleting the head of a 'Q' cone deletes the cone.
  int head = 0;
  ASSERT_EQ(ZQdeleteVariables(model_, 1, &head), 0);
  EXPECT_EQ(model_->ncones, 1);
  EXPECT_EQ(model_->cone_col[0], 0);
  EXPECT_EQ(model_->nsets, 0);
}

TEST_F(StructDelete, ColumnsCarryQuadraticTermsAndDropEmptiedBlocks) {
  int qr[] = {-1, 0, 0, 1}, qa[] = {0, 1, 1, 3}, qb[] = {0, 2, 3, 3};
  double qv[] = {1, 2, 3, 4};
  ASSERT_EQ(ZQloadQCData(model_, 4, qr, qa, qb, qv), 0);
  solved({0, -1, -1, -1}, {1, 2, 3});
  int del = 0;  // the objective block empties and goes; a basic column goes too
  ASSERT_EQ(ZQdeleteVariables(model_, 1, &del), 0);
  EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_UNKNOWN);
  ASSERT_EQ(model_->nqcrows, 2);
  EXPECT_EQ(model_->qc_row[0], 0);
  EXPECT_EQ(model_->qc_rowmap[0], 0);
  EXPECT_EQ(model_->qc_rowmap[1], 1);
  EXPECT_EQ(model_->qc_rowmap[2], 2);
  int nnz = 0, a[4], b[4];
  ASSERT_EQ(ZQgetQCDatai(model_, 0, &nnz, a, b, nullptr), 0);
  ASSERT_EQ(nnz, 2);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 2);
  ASSERT_EQ(ZQgetQCDatai(model_, 1, &nnz, a, b, nullptr), 0);
  EXPECT_EQ(nnz, 1);
  EXPECT_EQ(a[0], 2);
}

}  // namespace

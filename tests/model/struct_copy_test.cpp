// Deep and permuted model copies: data, names, lookups and refusals.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "model/model.h"
#include "model_fixture.h"
#include "tarvo.h"

namespace {

using model_test::Entries;
using model_test::ModelTest;

// Checks that a copied model holds the same data as its source and that a permuted copy renumbers
// that data consistently. The fixture loads a small named model into model_; tests add structure
// to it, copy it, and compare through getters and direct field reads. Copies pass through keep, so
// TearDown deletes them ahead of the base fixture's own teardown. The column helper col reads
// model_, so tests swap a copy into model_ and swap it back straight after. The callback defined
// here serves as an address to register.
int funcalc(ZQmodel *, void *, int, double *, int, double, double *v, void *) {
  *v = 1;
  return 0;
}

class StructCopy : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    load_small();
    char *rows[] = {const_cast<char *>("r0"), const_cast<char *>("r1"), const_cast<char *>("r2")};
    char *cols[] = {const_cast<char *>("x0"), const_cast<char *>("x1"), const_cast<char *>("x2"),
                    const_cast<char *>("x3")};
    // Three row names and four column names match the size of the small model, so load_small has
    // to run first.
    ASSERT_EQ(
        ZQloadNameData(model_, "small", "cost", nullptr, nullptr, nullptr, rows, cols, nullptr), 0);
  }
  void TearDown() override {
    for (ZQmodel *c : copies_) ZQdeleteModel(&c);
    ModelTest::TearDown();
  }
  ZQmodel *keep(ZQmodel *c) {
    // A refused copy is null and is not stored; it still reaches the caller, whose assertion
    // reports it.
    if (c) copies_.push_back(c);
    return c;
  }
  static std::vector<std::tuple<int, int, int, double>> qc(ZQmodel *m) {
    const size_t n = static_cast<size_t>(m->nqc_nnz);
    // One spare element keeps data() pointing at real storage when the model has no quadratic
    // terms.
    std::vector<int> r(n + 1), a(n + 1), b(n + 1);
    std::vector<double> v(n + 1);
    EXPECT_EQ(ZQgetQCData(m, r.data(), a.data(), b.data(), v.data()), 0);
    std::vector<std::tuple<int, int, int, double>> out;
    // Terms are returned in storage order, so comparing two results compares the order as well as
    // the values.
    for (size_t k = 0; k < n; ++k) out.emplace_back(r[k], a[k], b[k], v[k]);
    return out;
  }
  static std::string name(ZQmodel *m, int j, bool row) {
    char b[64] = "";
    EXPECT_EQ(row ? ZQgetConstraintNamei(m, j, b) : ZQgetVariableNamej(m, j, b), 0);
    return b;
  }
  std::vector<ZQmodel *> copies_;
};

TEST_F(StructCopy, DeepCopyReproducesDataNamesAndLookups) {
  // Row -1 addresses the objective: 2 on x0*x0 there, and 3 on x1*x2 in row 1.
  int qr[] = {-1, 1}, qa[] = {0, 1}, qb[] = {0, 2};
  double qv[] = {2, 3};
  ASSERT_EQ(ZQloadQCData(model_, 2, qr, qa, qb, qv), 0);
  ASSERT_EQ(ZQloadVarType(model_, "BCIC"), 0);
  const char st[] = {1};
  int sb[] = {0, 2}, sc[] = {2, 3};
  ASSERT_EQ(ZQloadSETSData(model_, 1, st, nullptr, sb, sc), 0);
  // State 0 marks the set as dropped, which the copy must show as set_dropped[0] == 1.
  ASSERT_EQ(ZQsetSETSStatei(model_, 0, 0), 0);
  int scc = 3;
  double scl = 1, scu = 9;
  ASSERT_EQ(ZQloadSemiContData(model_, 1, &scc, &scl, &scu), 0);
  double x[] = {1, 2, 3, 4};
  ASSERT_EQ(ZQloadVarStartPoint(model_, x), 0);
  int ir = 1, ic = 0, iv = 1;
  // Indicators need column types and a binary column, so this follows the type load that makes x0
  // 'B'.
  ASSERT_EQ(ZQloadIndData(model_, 1, &ir, &ic, &iv), 0);
  int ud = 0;
  ASSERT_EQ(ZQsetFuncalc(model_, funcalc, &ud), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 2), 0);

  int rc = -1;
  ZQmodel *c = keep(ZQcopyModel(model_, &rc));
  ASSERT_NE(c, nullptr) << rc;
  EXPECT_EQ(rc, 0);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(name(c, j, false), name(model_, j, false));
  EXPECT_EQ(name(c, 2, true), "r2");
  int idx = -1;
  ASSERT_EQ(ZQgetVariableIndex(c, "x2", &idx), 0);
  EXPECT_EQ(idx, 2);
  char title[256] = "", obj[256] = "";
  ASSERT_EQ(
      ZQgetNameData(c, title, obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      0);
  EXPECT_STREQ(title, "small");
  EXPECT_STREQ(obj, "cost");
  EXPECT_EQ(qc(c), qc(model_));
  EXPECT_EQ(std::string(c->vartype, 4), "BCIC");
  EXPECT_EQ(c->nsets, 1);
  EXPECT_EQ(c->set_dropped[0], 1);
  EXPECT_EQ(c->nsc, 1);
  // The 9 is the semicontinuous upper limit given to x3 above, which the load wrote into ub.
  EXPECT_EQ(c->ub[3], 9.0);
  EXPECT_EQ(c->var_start[3], 4.0);
  EXPECT_EQ(c->nind, 1);
  EXPECT_EQ(c->objconst, 0.5);
  for (int j = 0; j < 4; ++j) {
    model_test::Entries a, b;
    // The swaps must pair up. Left swapped, model_ would hold the same pointer as copies_, and the
    // later checks would read the wrong model.
    std::swap(model_, c);
    b = col(j);
    std::swap(model_, c);
    a = col(j);
    EXPECT_EQ(a, b) << j;
  }
  // The callback's data pointer is carried over as it is: both models refer to the same object.
  EXPECT_EQ(c->cb_funcalc_data, &ud);
  EXPECT_EQ(c->copied_from, model_);
  int level = -1;
  ASSERT_EQ(ZQgetModelIntParameter(c, ZQ_IPARAM_LP_PRINTLEVEL, &level), 0);
  EXPECT_EQ(level, 0) << "the copy is made with silenced print levels";
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &level), 0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(ZQcopyModel(nullptr, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(StructCopy, PermutedCopyMovesRowsColumnsAndTheirData) {
  int cb[] = {0, 2}, cc[] = {3, 1};
  ASSERT_EQ(ZQloadConeData(model_, 1, "R", nullptr, cb, cc), 0);
  // Entry k names the old index that moves to place k. New rows 0, 1, 2 are old rows 2, 0, 1, and
  // new column j is old column 3 - j.
  int rows[] = {2, 0, 1}, cols[] = {3, 2, 1, 0};
  int rc = -1;
  ZQmodel *p = keep(ZQcopyPermutedModel(model_, 0, rows, cols, &rc, nullptr));
  ASSERT_NE(p, nullptr) << rc;
  EXPECT_EQ(name(p, 0, true), "r2");
  EXPECT_EQ(name(p, 0, false), "x3");
  EXPECT_EQ(p->contype[0], 'E');
  EXPECT_EQ(p->rhs[1], 4.0);
  // New column 2 is old column 3 - 2 = 1, so this is the cost of x1.
  EXPECT_EQ(p->cost[2], -1.0);
  std::swap(model_, p);
  const Entries x0 = col(3);
  std::swap(model_, p);
  // Old column 0 held 1 in row 0 and 5 in row 2. Row 2 becomes 0 and row 0 becomes 1, so the 5 now
  // comes first.
  EXPECT_EQ(x0, (Entries{{0, 5}, {1, 1}})) << "entries sorted by new row";
  int nnz = 0, got[2];
  ASSERT_EQ(ZQgetConeDatai(p, 0, nullptr, nullptr, &nnz, got), 0);
  // The cone listed x3 and then x1. They become columns 0 and 2, and their order within the cone
  // is kept.
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 2);
  int idx = -1;
  ASSERT_EQ(ZQgetConstraintIndex(p, "r1", &idx), 0);
  EXPECT_EQ(idx, 2);

  // Identity gives the source back.
  int id_r[] = {0, 1, 2}, id_c[] = {0, 1, 2, 3};
  ZQmodel *same = keep(ZQcopyPermutedModel(model_, 0, id_r, id_c, &rc, nullptr));
  ASSERT_NE(same, nullptr);
  for (int j = 0; j < 4; ++j) {
    std::swap(model_, same);
    const Entries a = col(j);
    std::swap(model_, same);
    EXPECT_EQ(a, col(j));
  }

  struct Case {
    std::vector<int> r, c;
    int code;
  } cases[] = {
      {{0, 1, 3}, {0, 1, 2, 3}, ZQERR_ROW_INDEX_OUT_OF_RANGE},
      {{0, 1, 2}, {0, 1, 2, 4}, ZQERR_COLUMN_INDEX_OUT_OF_RANGE},
      {{0, 0, 2}, {0, 1, 2, 3}, ZQERR_INDEX_DUPLICATE},
      {{0, 1, 2}, {1, 1, 2, 3}, ZQERR_INDEX_DUPLICATE},
  };
  int models_before = 0, models_after = 0;
  // The count is taken after p and same exist, so they weigh equally on both sides of the
  // comparison.
  ZQgetEnvModelCount(env_, &models_before);
  for (const auto &cs : cases) {
    EXPECT_EQ(ZQcopyPermutedModel(model_, 0, cs.r.data(), cs.c.data(), &rc, nullptr), nullptr);
    EXPECT_EQ(rc, cs.code);
  }
  ZQgetEnvModelCount(env_, &models_after);
  EXPECT_EQ(models_after, models_before) << "refused copies leave no model behind";
}

TEST_F(StructCopy, NonlinearStructureFollowsTheCopy) {
  // Column 0 has a nonlinear entry in row 1 and column 3 has one in row 0; columns 1 and 2 have
  // none.
  int beg[] = {0, 1, 1, 1}, cnt[] = {1, 0, 0, 1}, rows[] = {1, 0};
  int obj = 2;
  ASSERT_EQ(ZQloadNLPData(model_, beg, cnt, nullptr, rows, 1, &obj, nullptr), 0);
  int rc = -1;
  ZQmodel *c = keep(ZQcopyModel(model_, &rc));
  ASSERT_NE(c, nullptr) << rc;
  EXPECT_EQ(c->nnlp_nnz, 2);
  EXPECT_EQ(c->nnz, model_->nnz);
  EXPECT_EQ(c->nlp_obj_col[0], 2);
  int rp[] = {1, 2, 0}, cp[] = {3, 2, 1, 0};
  ZQmodel *p = keep(ZQcopyPermutedModel(model_, 0, rp, cp, &rc, nullptr));
  ASSERT_NE(p, nullptr) << rc;
  // Old column 0's position in old row 1 is new column 3, new row 0.
  std::vector<int> gbeg(5), gcnt(4), grows(4);
  ASSERT_EQ(ZQgetNLPData(p, gbeg.data(), gcnt.data(), nullptr, grows.data(), nullptr, nullptr,
                         nullptr, nullptr),
            0);
  // The counts 1, 0, 0, 1 read the same in reverse, so they alone cannot show that the columns
  // moved.
  EXPECT_EQ(gcnt, (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(grows[1], 0);
  // Old objective column 2 becomes 3 - 2 = 1.
  EXPECT_EQ(p->nlp_obj_col[0], 1);
}

}  // namespace

// Services on a loaded instruction-list model: store copies (through the
// model copy, with the source deleted), side-data copies and releases, row
// properties and the special-equation list, priorities, objective
// blank-out and restore, and compact sub-models.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "model/side_records.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// Short names for the two push instructions keep the expected code arrays below readable. Each
// push takes two words, the instruction and an index.
constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

// A row's code lies in the half-open range from start to end. Reading through start matters
// because a replaced objective can be moved elsewhere in the list.
std::vector<int> row_code(const Equation &e, int r) {
  return std::vector<int>(e.code.begin() + e.start[r], e.code.begin() + e.end[r]);
}

class ModelServices : public ListsTest {
 protected:
  // min x*y + 2x + 1 s.t. 2x + y >= 1 (row 0), exp(x) <= 5 (row 1); x, y in [0, 3].
  void load() {
    // The builder adds a number for each c() call without merging equal ones, so the table is {2,
    // 1, 2, 1, 5}. Tests below rely on these indexes, such as number 4 being 5.
    Lists L;
    L.nvars = 2;
    L.lb = {0, 0}, L.ub = {3, 3}, L.start = {1, 2};
    L.objective().x(0).x(1).op(EP_MULTIPLY).c(2).x(0).op(EP_MULTIPLY).op(EP_PLUS).c(1).op(EP_PLUS);
    L.constraint('G').c(2).x(0).op(EP_MULTIPLY).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
    L.constraint('L').x(0).op(EP_EXP).c(5).op(EP_MINUS);
    ASSERT_EQ(L.load(model_), 0);
    // The nonlinear objective and row 1 keep the code in use; eval() needs that.
    ASSERT_EQ(model_->has_instructions, 1);
  }
  // List 0 holds the objectives and list 1 the constraints. The check is an EXPECT because gtest's
  // ASSERT macros can be used only in functions that return void.
  double eval(ZQmodel *m, int list, int row, std::vector<double> x) {
    double v = 0;
    EXPECT_EQ(ZQexecuteInstruct(m, 1, list, row, 0, 0, 0, x.data(), nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              0);
    return v;
  }
};

TEST_F(ModelServices, CopiesOutliveTheirSource) {
  load();
  int rc = 0;
  ZQmodel *copy = ZQcopyModel(model_, &rc);
  ASSERT_NE(copy, nullptr) << rc;
  Instruction *store = nullptr;
  ASSERT_EQ(ZQgetInstruction(model_, &store), 0);
  // The source goes first, so a copy that still shared its arrays would be read after their
  // release in the checks below.
  ZQdeleteModel(&model_);
  // The objective at (1.5, 2) is 3 + 3 + 1 = 7; row 1 at x = 0 is exp(0) - 5 = -4.
  EXPECT_DOUBLE_EQ(eval(copy, 0, 0, {1.5, 2}), 1.5 * 2 + 3 + 1);
  EXPECT_DOUBLE_EQ(eval(copy, 1, 1, {0, 0}), -4);
  // The store copy holds the lists and numbers on its own, without stochastic entries.
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(row_code(store->con, 1), (std::vector<int>{V, 0, EP_EXP, N, 4, EP_MINUS}));
  EXPECT_EQ(store->nums.values[4], 5);
  EXPECT_EQ(store->sto.count, 0);
  // The store copy belongs to the caller and is released on its own, apart from either model.
  ZQdeleteInstruction(&store);
  ZQdeleteModel(&copy);
}

TEST_F(ModelServices, StoreCopyCarriesOneCharacterStrings) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_STRING_LENLMT, 1);
  // The strings are loaded out of alphabetical order on purpose, so that load order and rank
  // differ.
  ASSERT_EQ(ZQloadString(model_, "b"), 0);
  ASSERT_EQ(ZQloadString(model_, "a"), 0);
  Lists L;
  L.nvars = 1;
  L.objective().x(0);
  L.constraint('E').x(0).c(3).op(EP_MINUS);
  ASSERT_EQ(L.load(model_), 0);
  ASSERT_EQ(model_->string_state, 1);
  Instruction *store = nullptr;
  ASSERT_EQ(ZQgetInstruction(model_, &store), 0);
  ZQdeleteModel(&model_);
  ASSERT_EQ(store->strs.count, 2);
  EXPECT_EQ(store->strs.text[0], "b");
  EXPECT_EQ(store->strs.text[1], "a");
  // The texts keep their load order while the values are ranks in sorted order: "b" gets 2 and "a"
  // gets 1.
  EXPECT_EQ(store->strs.values, (std::vector<double>{2, 1}));
  ZQdeleteInstruction(&store);
}

TEST_F(ModelServices, ReplacingObjectiveZeroKeepsTheOthers) {
  Lists L;
  L.nvars = 2;
  L.lb = {0, 0}, L.ub = {1, 1};
  L.objective().x(0).op(EP_EXP);
  L.objective().x(1);
  L.constraint('L').x(0).op(EP_EXP).c(2).op(EP_MINUS);
  ASSERT_EQ(L.load(model_), 0);
  Instruction &st = *model_->instr;
  // The second objective's code is saved to show that neither the replacement nor the restore
  // disturbs it.
  const std::vector<int> second = row_code(st.obj, 1);
  // Written over objective 0 in place, the new code would run into objective 1.
  const int lin[] = {V, 0, V, 0, EP_PLUS, V, 0, EP_PLUS};
  // Objective 0 has 3 words and objective 1 follows at word 3, so 8 words written from word 0
  // would overrun it. With 1 as the second argument the new code is placed behind the existing
  // code instead.
  EXPECT_EQ(ZQmodifyInstructionObjective(model_, 0, 8, lin), ZQERR_NOT_SUPPORTED);
  ASSERT_EQ(ZQmodifyInstructionObjective(model_, 1, 8, lin), 0);
  EXPECT_EQ(row_code(st.obj, 1), second);
  // x0 + x0 + x0 collects into one linear coefficient, 3.
  EXPECT_EQ(model_->cost[0], 3);
  ASSERT_EQ(ZQrestoreInstructionObjective(model_), 0);
  EXPECT_EQ(row_code(st.obj, 0), (std::vector<int>{V, 0, EP_EXP}));
  // exp(x0) has no linear part, so restoring it takes the coefficient back to 0.
  EXPECT_EQ(model_->cost[0], 0);
  EXPECT_EQ(row_code(st.obj, 1), second);
}

TEST_F(ModelServices, StoreCopyNeedsInstructionLists) {
  Instruction *store = nullptr;
  EXPECT_EQ(ZQgetInstruction(model_, &store), ZQERR_INSTRUCT_NOT_LOADED);
  EXPECT_EQ(store, nullptr);
}

TEST_F(ModelServices, SideDataCopiesReplaceTheTargets) {
  int rc = 0;
  ZQmodel *other = ZQcreateModel(env_, &rc);
  ASSERT_NE(other, nullptr);
  // A dimension-3 block with its 6-entry column map.
  model_->nPOSD = 1;
  model_->posd_blocks = static_cast<ZQposd_block *>(std::calloc(1, sizeof(ZQposd_block)));
  // The column map covers one triangle of the symmetric block with its diagonal: 3 * 4 / 2 = 6
  // entries.
  model_->posd_blocks[0].dim = 3, model_->posd_blocks[0].ntri = 6;
  model_->posd_blocks[0].var = static_cast<int *>(std::malloc(6 * sizeof(int)));
  for (int k = 0; k < 6; ++k) model_->posd_blocks[0].var[k] = 10 + k;
  model_->nalldiff = 1;
  model_->alldiff_data = static_cast<ZQalldiff *>(std::calloc(1, sizeof(ZQalldiff)));
  model_->alldiff_data[0] = {2, 1, 4, static_cast<int *>(std::malloc(2 * sizeof(int)))};
  model_->alldiff_data[0].cols[0] = 3, model_->alldiff_data[0].cols[1] = 5;
  ASSERT_EQ(ZQcopyPOSDData(model_, other), 0);
  ASSERT_EQ(other->nPOSD, 1);
  // Different addresses show that the copy has an array of its own, so each model can release its
  // block.
  EXPECT_NE(other->posd_blocks[0].var, model_->posd_blocks[0].var);
  EXPECT_EQ(other->posd_blocks[0].var[5], 15);
  // The second pass must replace the first copy. If it appended, the count checked next would be
  // 2.
  for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(ZQcopyALLDIFFData(model_, other), 0);
  ASSERT_EQ(other->nalldiff, 1);
  EXPECT_EQ(other->alldiff_data[0].cols[1], 5);
  EXPECT_EQ(other->alldiff_data[0].upper, 4);
  // A source without blocks leaves the target without blocks.
  ASSERT_EQ(ZQcopyPOSDData(other, model_), 0);
  ZQmodel *empty = ZQcreateModel(env_, &rc);
  ASSERT_EQ(ZQcopyPOSDData(empty, other), 0);
  EXPECT_EQ(other->nPOSD, 0);
  EXPECT_EQ(other->posd_blocks, nullptr);
  ZQdeleteALLDIFFData(other);
  EXPECT_EQ(other->nalldiff, 0);
  // Releasing cone data that was never set succeeds, and so does repeating it.
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(ZQdeleteCONEData(other), 0);
  ZQdeleteModel(&empty);
  ZQdeleteModel(&other);
}

// The array comes from malloc and is handed to the record it is stored in, which is released
// together with its model.
int *ints(std::vector<int> v) {
  int *p = static_cast<int *>(std::malloc(v.size() * sizeof(int)));
  for (size_t k = 0; k < v.size(); ++k) p[k] = v[k];
  return p;
}

// Perspective-cut triples: a copy has count = capacity = the source's count
// and arrays of its own; copying twice equals copying once; a source
// without entries empties the target; a model copy carries the record past
// the source's deletion. The product-term records are released, twice
// harmlessly, and with their model.
TEST_F(ModelServices, PerspectiveAndProductTermRecords) {
  int rc = 0;
  ZQmodel *src = ZQcreateModel(env_, &rc), *other = ZQcreateModel(env_, &rc);
  ASSERT_NE(other, nullptr);
  const double lb[] = {0, 0, 0}, ub[] = {1, 1, 1}, cost[] = {1, 1, 1};
  // Three columns without entries need four starts, all zero.
  const int beg[] = {0, 0, 0, 0};
  ASSERT_EQ(ZQloadLPData(src, 0, 3, 1, 0.0, cost, nullptr, "", 0, beg, nullptr, nullptr, nullptr,
                         lb, ub),
            0);
  auto *p = static_cast<ZQpersp_data *>(std::calloc(1, sizeof(ZQpersp_data)));
  // Only the first 2 of the 4 slots are filled. The spare slots make count and capacity differ, so
  // the test can see the copy being trimmed to 2.
  p->count = 2, p->capacity = 4;
  p->value = static_cast<double *>(std::calloc(4, sizeof(double)));
  p->value[1] = 2.5;
  p->x = ints({0, 1, -1, -1}), p->t = ints({1, 2, -1, -1}), p->z = ints({2, 0, -1, -1});
  // The record now belongs to src, so p must not be used once src is deleted below.
  src->persp_data = p;
  for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(ZQcopyPerspectiveCutsData(src, other), 0);
  ASSERT_NE(other->persp_data, nullptr);
  const ZQpersp_data &q = *other->persp_data;
  EXPECT_EQ(q.count, 2);
  EXPECT_EQ(q.capacity, 2);
  EXPECT_NE(q.x, p->x);
  EXPECT_EQ(q.value[1], 2.5);
  EXPECT_EQ((std::vector<int>{q.x[1], q.t[1], q.z[1]}), (std::vector<int>{1, 2, 0}));
  ZQmodel *empty = ZQcreateModel(env_, &rc);
  ASSERT_EQ(ZQcopyPerspectiveCutsData(empty, other), 0);
  EXPECT_EQ(other->persp_data, nullptr);
  EXPECT_EQ(ZQcopyPerspectiveCutsData(nullptr, other), ZQERR_ILLEGAL_NULL_POINTER);

  ZQmodel *copy = ZQcopyModel(src, &rc);
  ASSERT_EQ(rc, 0);
  ZQdeleteModel(&src);
  ASSERT_NE(copy->persp_data, nullptr);
  EXPECT_EQ(copy->persp_data->count, 2);
  EXPECT_EQ(copy->persp_data->z[0], 2);

  copy->blt_data = static_cast<BLTData *>(std::calloc(1, sizeof(BLTData)));
  *copy->blt_data = {1, ints({2}), ints({1}), ints({0}), 1, ints({0})};
  copy->tlt_data = static_cast<TLTData *>(std::calloc(1, sizeof(TLTData)));
  *copy->tlt_data = {1, ints({2}), ints({0}), ints({1}), ints({2})};
  // The second pass finds both records already gone and has to cope with that.
  for (int pass = 0; pass < 2; ++pass) {
    ZQdeleteBLTData(copy);
    ZQdeletePerspectiveCutsData(copy);
  }
  EXPECT_EQ(copy->blt_data, nullptr);
  EXPECT_EQ(copy->persp_data, nullptr);
  ASSERT_NE(copy->tlt_data, nullptr);  // released with the model
  ZQdeleteModel(&copy);
  ZQdeleteModel(&empty);
  ZQdeleteModel(&other);
}

TEST_F(ModelServices, RowPropertiesAndTheSpecialEquationList) {
  load();
  const Instruction &st = *model_->instr;
  // The list may already hold entries after the load, so the later checks count relative to this
  // size.
  const size_t listed = st.special.size();
  // Valid rows are 0, 1 and -1 for the objective, so 2 and -2 lie just outside on either side.
  // Codes 7 and -1 are refused as well.
  struct Case {
    int row, code, rc;
  } refusals[] = {{2, 3, ZQERR_INDEX_OUT_OF_RANGE},
                  {-2, 3, ZQERR_INDEX_OUT_OF_RANGE},
                  {0, 7, ZQERR_PARAMETER_OUT_OF_RANGE},
                  {0, -1, ZQERR_PARAMETER_OUT_OF_RANGE}};
  for (const Case &c : refusals) EXPECT_EQ(ZQsetConstraintProperty(model_, c.row, c.code), c.rc);
  EXPECT_EQ(st.special.size(), listed);
  // Code 2 is accepted for the row but adds no entry, whereas code 3 below does.
  ASSERT_EQ(ZQsetConstraintProperty(model_, 0, 2), 0);  // not listed
  EXPECT_EQ(st.special.size(), listed);
  ASSERT_EQ(ZQsetConstraintProperty(model_, 0, 3), 0);
  ASSERT_EQ(st.special.size(), listed + 1);
  EXPECT_EQ(st.special.back().row, 0);
  EXPECT_EQ(st.special.back().cols, (std::vector<int>{0, 1}));  // linear support of 2x + y
  ASSERT_EQ(ZQsetConstraintProperty(model_, 0, 4), 0);          // the entry takes the new code
  ASSERT_EQ(st.special.size(), listed + 1);
  EXPECT_EQ(st.special.back().property, 4);
  ASSERT_EQ(ZQsetConstraintProperty(model_, 0, 4), 0);  // the same code again: a second entry
  EXPECT_EQ(st.special.size(), listed + 2);
  ASSERT_EQ(ZQsetConstraintProperty(model_, -1, 3), 0);
  EXPECT_EQ(st.obj.props[0], 3);
  EXPECT_EQ(st.special.back().row, -1);
  int prop = 0;
  ASSERT_EQ(ZQgetConstraintProperty(model_, -1, &prop), 0);
  EXPECT_EQ(prop, 3);
  // Without the row-wise copy of the matrix the support is not known: 2031, nothing changes.
  ZQdeleteMatrixData(model_);
  // The reset has set the row count to 0, so row 1 now fails the range check.
  EXPECT_EQ(ZQsetConstraintProperty(model_, 1, 5), ZQERR_INDEX_OUT_OF_RANGE);
  // The count is raised by hand to pass the range check and reach the one for the missing matrix.
  // It goes back to 0 at the end, so that the model is released in the state the reset left.
  model_->ncons = 2;
  EXPECT_EQ(ZQsetConstraintProperty(model_, 1, 5), ZQERR_MODEL_NOT_LOADED);
  EXPECT_NE(st.con.props[1], 5);
  model_->ncons = 0;
}

TEST_F(ModelServices, PrioritiesAreClamped) {
  load();
  // Values outside -100 to 100 are accepted and cut to the nearer limit instead of being refused.
  ASSERT_EQ(ZQsetGOPVariablePriority(model_, 0, 250), 0);
  ASSERT_EQ(ZQsetGOPVariablePriority(model_, 1, -250), 0);
  EXPECT_EQ(model_->instr->var_priority[0], 100);
  EXPECT_EQ(model_->instr->var_priority[1], -100);
  EXPECT_EQ(ZQsetGOPVariablePriority(model_, 2, 1), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQsetGOPVariablePriority(nullptr, 0, 1), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(ModelServices, ObjectiveBlankedAndRestored) {
  load();
  Instruction &st = *model_->instr;
  const std::vector<int> original = row_code(st.obj, 0);
  const int len = st.obj.code_len;
  const double objconst = model_->objconst;
  ASSERT_EQ(len, 14);
  ASSERT_EQ(ZQzeroOutInstructionObjective(model_, 1), 0);
  // The blank objective is written behind the 14 original words and only start moves. The original
  // code stays in place, which is what allows the restore.
  EXPECT_EQ(st.obj.start[0], len);
  EXPECT_EQ(row_code(st.obj, 0), (std::vector<int>{N, ZQ_NUMOP_ZERO}));
  EXPECT_EQ(model_->cost[0], 0);
  // The matrix side has to follow the code: coefficients, constant and nonlinear entry count all
  // drop to 0.
  EXPECT_EQ(model_->objconst, 0);
  EXPECT_EQ(model_->nnlp_obj_nnz, 0);
  ASSERT_EQ(ZQrestoreInstructionObjective(model_), 0);
  EXPECT_EQ(st.obj.start[0], 0);
  EXPECT_EQ(row_code(st.obj, 0), original);
  EXPECT_EQ(model_->objconst, objconst);
  EXPECT_EQ(model_->nnlp_obj_nnz, 2);  // x and y enter x*y
  // A replacement whose code fails leaves objective 0 and the model's objective alone.
  const int bad[] = {V, 0, EP_PLUS};
  // EP_PLUS needs two values and finds one. The checks that follow show that the words of the
  // failed replacement do not remain in the code length.
  EXPECT_EQ(ZQmodifyInstructionObjective(model_, 1, 3, bad), ZQERR_INSTRUCTION_SYNTAX);
  EXPECT_EQ(row_code(st.obj, 0), original);
  EXPECT_EQ(st.obj.code_len, len);
  EXPECT_EQ(model_->nnlp_obj_nnz, 2);
  EXPECT_DOUBLE_EQ(eval(model_, 0, 0, {1, 1}), 4);
  // A linear replacement brings its constant and coefficients to the model.
  const int lin[] = {V, 1, N, 4, EP_PLUS};  // y + 5
  // The new code refers to the number table already loaded, where number 4 is 5. With a single
  // objective and 5 words against 14, writing in place is accepted here.
  ASSERT_EQ(ZQmodifyInstructionObjective(model_, 0, 5, lin), 0);
  EXPECT_EQ(model_->cost[1], 1);
  EXPECT_EQ(model_->cost[0], 0);
  EXPECT_EQ(model_->objconst, 5);
  EXPECT_EQ(model_->nnlp_obj_nnz, 0);
}

TEST_F(ModelServices, QuadraticModelObjectiveIsNotReplaced) {
  Lists L;
  L.nvars = 1;
  L.objective().x(0).x(0).op(EP_MULTIPLY);
  L.constraint('G').x(0).c(1).op(EP_MINUS);
  ASSERT_EQ(L.load(model_), 0);
  // This confirms the precondition: the square was recognised and sits in the quadratic data, and
  // that is when the replacement is refused.
  ASSERT_GT(model_->nqc_nnz, 0);
  EXPECT_EQ(ZQzeroOutInstructionObjective(model_, 1), ZQERR_INTERNAL_ERROR);
}

TEST_F(ModelServices, CompactSubModels) {
  load();
  int rc = 0;
  ZQmodel *sub = ZQcreateModel(env_, &rc);
  ASSERT_NE(sub, nullptr);
  // Each map gives the new index of an old column or row, and -1 drops it.
  const int ident_c[] = {0, 1}, ident_r[] = {0, 1};
  // With identity maps the sub-model must reproduce the code of the source word for word.
  ASSERT_EQ(ZQIgetCompactSubNLPmodel(model_, sub, ident_c, ident_r, nullptr), 0);
  ASSERT_NE(sub->instr, nullptr);
  for (int r = 0; r < 2; ++r)
    EXPECT_EQ(row_code(sub->instr->con, r), row_code(model_->instr->con, r));
  EXPECT_EQ(row_code(sub->instr->obj, 0), row_code(model_->instr->obj, 0));
  EXPECT_EQ(sub->ub[1], 3);
  // y dropped, row 1 dropped: row 0 reads 2x + 0 - 1.
  const int drop_y[] = {0, -1}, keep_0[] = {0, -1};
  // The same target is used again, so its two-row contents are replaced by the smaller model.
  ASSERT_EQ(ZQIgetCompactSubNLPmodel(model_, sub, drop_y, keep_0, nullptr), 0);
  ASSERT_EQ(sub->instr->con.nrows, 1);
  // The push of y becomes a push of zero, also two words, so the row keeps its length of 11. The
  // other numbers keep their table indexes 2 and 3.
  EXPECT_EQ(row_code(sub->instr->con, 0),
            (std::vector<int>{N, 2, V, 0, EP_MULTIPLY, N, ZQ_NUMOP_ZERO, EP_PLUS, N, 3, EP_MINUS}));
  EXPECT_EQ(sub->nvars, 1);
  // Kept indexes beyond the kept counts are refused before the target changes.
  const int beyond[] = {0, 2}, twice[] = {0, 0};
  // Two columns are kept, so their new indexes must be 0 and 1, and 2 is too large. Mapping two
  // rows to the same index 0 is refused with the same code.
  EXPECT_EQ(ZQIgetCompactSubNLPmodel(model_, sub, beyond, ident_r, nullptr),
            ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQIgetCompactSubNLPmodel(model_, sub, ident_c, twice, nullptr),
            ZQERR_INDEX_OUT_OF_RANGE);
  // The count is still 1 from the earlier successful call, so the refusals did not touch the
  // target.
  EXPECT_EQ(sub->nvars, 1);
  ZQdeleteModel(&sub);
}

}  // namespace

// One block of an instruction-list model: the full-size form (every row and
// column kept, those outside the block reading as 0 and fixed at 0) and the
// compact form, each with its map back into the model and its refusals;
// and the total decomposition of a MINLP, which builds each block in the
// full-size form.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"
#include "model/model.h"
#include "optimize/decomposition.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr int kOutside = -INT_MAX;  // map entry of an element outside the block

// max x0 + 2 x1 + x2 + 3 x3 over integers in [0, 5]:
// block 1: exp(x0) + x1 <= 8, x0 + x1 <= 5; block 2: exp(x2) + x3 <= 9,
// x2 + x3 <= 6. Block optima 10 (0, 5) and 16 (1, 5): the sum is 26.
Lists two_nonlinear_blocks() {
  Lists l;
  l.nvars = 4;
  l.objective(-1).x(0).c(2).x(1).op(EP_MULTIPLY).op(EP_PLUS).x(2).op(EP_PLUS).c(3).x(3)
      .op(EP_MULTIPLY).op(EP_PLUS);
  l.constraint('L').x(0).op(EP_EXP).x(1).op(EP_PLUS).c(8).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(5).op(EP_MINUS);
  l.constraint('L').x(2).op(EP_EXP).x(3).op(EP_PLUS).c(9).op(EP_MINUS);
  l.constraint('L').x(2).x(3).op(EP_PLUS).c(6).op(EP_MINUS);
  l.vartypes = "IIII";
  l.lb = {0, 0, 0, 0}, l.ub = {5, 5, 5, 5};
  return l;
}

class NlpSubmodelTest : public ListsTest {
 protected:
  void load_blocks(const std::vector<int> &rb, const std::vector<int> &cb) {
    ASSERT_EQ(two_nonlinear_blocks().load(model_), 0);
    ASSERT_EQ(ZQloadBlockStructure(model_, 3, rb.data(), cb.data(), 2), 0);
  }
  ZQmodel *empty() {
    int rc = 0;
    ZQmodel *k = ZQcreateModel(env_, &rc);
    // As the parent: the block's rows stay as written (no linearization at load).
    ZQsetModelIntParameter(k, ZQ_IPARAM_NLP_LINEARZ, 1);
    owned_.push_back(k);
    return k;
  }
  void TearDown() override {
    for (ZQmodel *&k : owned_) ZQdeleteModel(&k);
    ListsTest::TearDown();
  }
  static std::vector<int> row_code(const ZQmodel *k, int r) {
    const Equation &e = k->instr->con;
    return std::vector<int>(e.code.begin() + e.start[static_cast<size_t>(r)],
                            e.code.begin() + e.end[static_cast<size_t>(r)]);
  }
  static std::vector<int> pushed_vars(const std::vector<int> &code) {
    std::vector<int> v;
    for (size_t p = 0; p + 1 < code.size(); ++p)
      if (code[p] == EP_PUSH_VAR) v.push_back(code[p + 1]), ++p;
    return v;
  }
  std::vector<ZQmodel *> owned_;
};

TEST_F(NlpSubmodelTest, FullSizeAndCompactBlocksWithTheirMaps) {
  load_blocks({1, 1, 2, 2}, {1, 1, 2, 2});
  ZQmodel *full = empty();
  ASSERT_EQ(ZQIgetSubNLPmodel(model_, full, 2, 0), 0);
  ASSERT_NE(full->instr, nullptr);
  ASSERT_EQ(full->instr->vars.count, 4);
  ASSERT_EQ(full->instr->con.nrows, 4);
  EXPECT_EQ(full->parent_block, 2);
  const std::vector<int> want_rows = {kOutside, kOutside, 2, 3}, want_cols = want_rows;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(full->blockinfo->row_block[i], want_rows[static_cast<size_t>(i)]);
    EXPECT_EQ(full->blockinfo->col_block[i], want_cols[static_cast<size_t>(i)]);
    const bool own = i >= 2;
    // columns outside the block are fixed at 0
    EXPECT_EQ(full->instr->vars.ub[static_cast<size_t>(i)], own ? 5.0 : 0.0);
    if (!own) {
      EXPECT_EQ(row_code(full, i), (std::vector<int>{EP_PUSH_NUM, ZQ_NUMOP_ZERO}));
    }
  }
  EXPECT_EQ(pushed_vars(row_code(full, 2)), (std::vector<int>{2, 3}));
  // the objective reads the columns of block 1 as 0
  const Equation &o = full->instr->obj;
  EXPECT_EQ(pushed_vars(std::vector<int>(o.code.begin() + o.start[0], o.code.begin() + o.end[0])),
            (std::vector<int>{2, 3}));

  ZQmodel *small = empty();
  ASSERT_EQ(ZQIgetSubNLPmodel2(model_, small, 1, 0), 0);
  ASSERT_EQ(small->instr->vars.count, 2);
  ASSERT_EQ(small->instr->con.nrows, 2);
  EXPECT_EQ(small->parent_block, 1);
  for (int q = 0; q < 2; ++q) {
    EXPECT_EQ(small->blockinfo->col_block[q], q);
    EXPECT_EQ(small->blockinfo->row_block[q], q);
  }
  EXPECT_EQ(pushed_vars(row_code(small, 0)), (std::vector<int>{0, 1}));
}

TEST_F(NlpSubmodelTest, LinkingElementsMapToTheirComplement) {
  // column 1 and row 1 linking: block 1 keeps row 0 and column 0
  load_blocks({1, 0, 2, 2}, {1, 0, 2, 2});
  ZQmodel *full = empty();
  ASSERT_EQ(ZQIgetSubNLPmodel(model_, full, 1, 1), 0);
  EXPECT_EQ(full->blockinfo->col_block[0], 0);
  EXPECT_EQ(full->blockinfo->col_block[1], ~1);
  EXPECT_EQ(full->blockinfo->col_block[2], kOutside);
  EXPECT_EQ(full->blockinfo->row_block[1], ~1);
  ZQmodel *small = empty();
  ASSERT_EQ(ZQIgetSubNLPmodel2(model_, small, 1, 1), 0);
  ASSERT_EQ(small->instr->vars.count, 2);
  EXPECT_EQ(small->blockinfo->col_block[1], ~1);
  EXPECT_EQ(small->blockinfo->row_block[1], ~1);
}

TEST_F(NlpSubmodelTest, Refusals) {
  ZQmodel *sub = empty();
  EXPECT_EQ(ZQIgetSubNLPmodel(nullptr, sub, 1, 0), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQIgetSubNLPmodel2(model_, nullptr, 1, 0), ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(two_nonlinear_blocks().load(model_), 0);
  EXPECT_EQ(ZQIgetSubNLPmodel(model_, sub, 1, 0), ZQERR_INFO_NOT_AVAILABLE);  // no structure
  EXPECT_EQ(ZQIgetSubNLPmodel2(model_, sub, 1, 0), ZQERR_INFO_NOT_AVAILABLE);
  const std::vector<int> blocks = {1, 1, 2, 2};
  ASSERT_EQ(ZQloadBlockStructure(model_, 3, blocks.data(), blocks.data(), 2), 0);
  EXPECT_EQ(ZQIgetSubNLPmodel(model_, sub, 0, 0), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQIgetSubNLPmodel(model_, sub, 3, 0), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQIgetSubNLPmodel(model_, sub, 1, 2), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(sub->instr, nullptr);
  // a model without an instruction list
  ZQmodel *lin = empty();
  const double c[2] = {1, 1}, r[1] = {1}, a[2] = {1, 1}, lo[2] = {0, 0}, up[2] = {1, 1};
  const int beg[3] = {0, 1, 2}, idx[2] = {0, 0};
  ASSERT_EQ(ZQloadLPData(lin, 1, 2, 1, 0, c, r, "L", 2, beg, nullptr, a, idx, lo, up), 0);
  const int one[2] = {1, 1}, row[1] = {1};
  ASSERT_EQ(ZQloadBlockStructure(lin, 2, row, one, 2), 0);
  EXPECT_EQ(ZQIgetSubNLPmodel(lin, sub, 1, 0), ZQERR_INSTRUCT_NOT_LOADED);
  EXPECT_EQ(ZQIgetSubNLPmodel2(lin, sub, 1, 0), ZQERR_INSTRUCT_NOT_LOADED);
}

int keep_text(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

// The total decomposition builds each block of a nonlinear MIP in the
// full-size form (the linear builder refuses nonlinear models): the block
// models get built and handed to their solves. What the solves answer
// depends on the local solvers this build carries, so only the steps up to
// them are checked here.
TEST_F(NlpSubmodelTest, TotalDecompositionBuildsNonlinearBlocks) {
  ASSERT_EQ(two_nonlinear_blocks().load(model_), 0);
  std::string log;
  ZQsetModelLogfunc(model_, keep_text, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
  int st = 0;
  ZQsolveMIP(model_, &st);
  EXPECT_NE(log.find("NLP has been decomposed into 2 independent blocks.."), std::string::npos)
      << log;
  EXPECT_NE(log.find("Solving subproblem 1"), std::string::npos) << log;
}

}  // namespace
}  // namespace tarvo_test

// Structure arrays from the parsed rows (quadratic term sort, nonlinear
// column structure) and the input builder for a dummy variable.
#include <gtest/gtest.h>

#include <vector>

#include "instruct/instruct.h"

namespace {

// Row -1 sorts ahead of row 0. The order of the two variables does not matter for a merge: (2, 1)
// and (1, 2) in row 3 become one term with the larger index first and 0.5 + 0.5 = 1.
TEST(StructureArrays, QuadraticTermsSortedByRowWithDuplicatesMerged) {
  std::vector<QuadTerm> t = {
      {3, 2, 1, 0.5}, {-1, 0, 0, 2.0}, {3, 1, 2, 0.5}, {0, 1, 1, 1.0}, {-1, 0, 0, 1.0}};
  ASSERT_EQ(sort_qc_maxtrix(t), 0);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].row, -1);
  EXPECT_EQ(t[0].value, 3.0);
  EXPECT_EQ(t[1].row, 0);
  EXPECT_EQ(t[2].row, 3);
  EXPECT_EQ(t[2].first, 2);
  EXPECT_EQ(t[2].second, 1);
  EXPECT_EQ(t[2].value, 1.0);
}

TEST(StructureArrays, NonlinearColumnStarts) {
  Instruction st;
  st.vars.count = 4;
  // Constraint nonzeros by column: variable 2 has two nonlinear ones.
  st.con_part.col_beg = {0, 1, 1, 3, 4};
  st.con_part.nz_index = {0, 0, 1, 1};
  st.con_part.nz_flag = {0, 1, 1, 0};
  st.obj_part.col_beg = {0, 1, 1, 1, 2};
  st.obj_part.nz_flag = {1, 0};
  GenNLMod(st);
  // Columns ahead of the first nonlinear nonzero get the start -1, while the later empty column 3
  // gets the running total 2. A start is therefore usable only where nl_col_cnt is above 0.
  EXPECT_EQ(st.nl_col_beg, (std::vector<int>{-1, -1, 0, 2, 2}));
  EXPECT_EQ(st.nl_col_cnt, (std::vector<int>{0, 0, 2, 0}));
  EXPECT_EQ(st.nl_col_rows, (std::vector<int>{0, 1}));
  EXPECT_EQ(st.nl_obj_vars, (std::vector<int>{0}));
}

// The caller must leave room for one more variable, one more row and two more code words. The -1,
// '?' and -7 entries mark that room, and each must be overwritten. The old end offset beg[1] = 4
// becomes the start of the new row, and beg[2] = 6 the new end.
TEST(DummyVariable, AppendsTheVariableAndItsRow) {
  int nv = 2, nc = 1, nw = 4;
  int beg[3] = {0, 4, -1}, len[2] = {4, -1}, code[6] = {EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, -1, -1};
  char vt[3] = {'C', 'I', '?'}, ct[2] = {'E', '?'};
  double lb[3] = {0, 0, -7}, ub[3] = {1, 1, -7};
  int vx[3] = {5, 5, 5}, cx[2] = {5, 5};
  ASSERT_EQ(ZQaddInstructDummyVariable(&nv, &nc, &nw, beg, len, code, vt, ct, lb, ub, vx, cx), 0);
  EXPECT_EQ(nv, 3);
  EXPECT_EQ(nc, 2);
  EXPECT_EQ(nw, 6);
  EXPECT_EQ(code[4], EP_PUSH_VAR);
  EXPECT_EQ(code[5], 2);
  EXPECT_EQ(len[1], 2);
  EXPECT_EQ(beg[2], 6);
  EXPECT_EQ(ct[1], 'G');
  EXPECT_EQ(vt[2], 'C');
  EXPECT_EQ(lb[2], 0.0);
  EXPECT_EQ(ub[2], 1e30);
  EXPECT_EQ(vx[2], 0);
  EXPECT_EQ(cx[1], 0);
  // The arrays are full after the first call, so both refusals have to come before anything is
  // written.
  int neg = -1;
  EXPECT_EQ(
      ZQaddInstructDummyVariable(&neg, &nc, &nw, beg, len, code, vt, ct, lb, ub, nullptr, nullptr),
      ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQaddInstructDummyVariable(&nv, &nc, &nw, nullptr, len, code, vt, ct, lb, ub, nullptr,
                                       nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace

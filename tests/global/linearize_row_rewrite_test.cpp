// The global solver's row rewrite pass on rows written straight into the
// constraint list: each row must come back as the expected words (pattern
// rewrites, constant folds, dropped erased words) or unchanged where its
// shape does not match.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "global/rewrite/row_rewrite.h"
#include "instruct/code_builder.h"
#include "instruct/lists_fixture.h"

namespace {

using Words = std::vector<int>;
// Each of these two words is followed by an index word: a variable's column, or an entry of the
// number table. Negative entries are reserved constants: the cases below use -6 as 1, -7 as -1 and
// -8 as 0.
constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

class LinearizeRowRewrite : public tarvo_test::ListsTest {
 protected:
  // A loaded model of two variables with room for `rows` constraint rows.
  void load_model(size_t rows) {
    tarvo_test::Lists l;
    l.nvars = 2, l.lb = {0, 0}, l.ub = {5, 5};
    l.objective().x(0);
    // The product makes every placeholder row nonlinear, so the load builds instruction lists with
    // room for these rows. Their contents do not matter, since write_rows replaces them.
    for (size_t k = 0; k < rows; ++k) l.constraint('E').x(0).x(1).op(EP_MULTIPLY);
    ASSERT_EQ(l.load(model_), 0);
  }
  // Replaces the constraint list by the given rows.
  void write_rows(const std::vector<Words> &rows) {
    Equation &con = model_->instr->con;
    // The loop below stores start, end and len by index and never grows them, so the loaded
    // capacity has to cover every row.
    ASSERT_GE(con.row_cap, static_cast<int>(rows.size()));
    con.code_len = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      con.start[r] = con.code_len;
      for (int w : rows[r]) ASSERT_EQ(PushInstKode(con, w), 0);
      con.end[r] = con.code_len, con.len[r] = con.end[r] - con.start[r];
    }
    con.nrows = static_cast<int>(rows.size());
    // One closing start past the last row, equal to the code length, so the start array is used up
    // to index nrows.
    con.start[rows.size()] = con.code_len;
  }
  void set_rows(const std::vector<Words> &rows) {
    load_model(rows.size());
    write_rows(rows);
  }
  int two_ = 0, three_ = 0, ln2_ = 0, ln3_ = 0;
  // Number entries 2 and 3 and where their logarithms will land.
  void numbers() {
    NumberTable &t = model_->instr->nums;
    ASSERT_EQ(AddNumber(t, &two_, 2.0), 0);
    ASSERT_EQ(AddNumber(t, &three_, 3.0), 0);
    // These are predictions, valid only while nothing else enters the table first. A case that
    // creates a number, placed before the 2^x 3^y product with a leading factor, would shift both
    // indices.
    ln2_ = t.count, ln3_ = t.count + 1;
  }
  // Copies the half-open range from start to end, so the result does not depend on how rows are
  // packed after the pass.
  Words row(int r) const {
    const Equation &con = model_->instr->con;
    return Words(con.code.begin() + con.start[static_cast<size_t>(r)],
                 con.code.begin() + con.end[static_cast<size_t>(r)]);
  }
};

TEST_F(LinearizeRowRewrite, PatternsAndFolds) {
  load_model(32);
  // Must run before the table below, which copies two_, three_, ln2_ and ln3_ by value when it is
  // built.
  numbers();
  const int f = -1;  // a number leaf (the reserved big-M): patterns copy it as it stands
  // EP_LNX stands for t ln t, which explains the longer results: x ln(2x + 3) becomes ((2x + 3)
  // ln(2x + 3) - 3 ln(2x + 3)) / 2. Near misses, such as a different variable outside the
  // exponential, are listed with equal input and output.
  const struct {
    const char *name;
    Words in, out;
  } cases[] = {
      {"x exp(-a/x)", {V, 0, N, f, EP_NEGATE, V, 0, EP_DIVIDE, EP_EXP, EP_MULTIPLY},
       {N, f, V, 0, EP_XEXPNAX}},
      {"exp(a/x) x", {N, f, V, 0, EP_DIVIDE, EP_EXP, V, 0, EP_MULTIPLY},
       {N, f, EP_NEGATE, V, 0, EP_XEXPNAX}},
      {"exp(-a/x) y", {N, f, EP_NEGATE, V, 0, EP_DIVIDE, EP_EXP, V, 1, EP_MULTIPLY},
       {N, f, EP_NEGATE, V, 0, EP_DIVIDE, EP_EXP, V, 1, EP_MULTIPLY}},
      {"x exp(-a/y)", {V, 0, N, f, EP_NEGATE, V, 1, EP_DIVIDE, EP_EXP, EP_MULTIPLY},
       {V, 0, N, f, EP_NEGATE, V, 1, EP_DIVIDE, EP_EXP, EP_MULTIPLY}},
      {"exp(x) alone", {V, 0, EP_EXP}, {V, 0, EP_EXP}},
      {"x ln x", {V, 0, V, 0, EP_LN, EP_MULTIPLY}, {V, 0, EP_LNX}},
      {"x log x", {V, 0, V, 0, EP_LOG, EP_MULTIPLY}, {V, 0, EP_LOGX}},
      {"ln x * x", {V, 0, EP_LN, V, 0, EP_MULTIPLY}, {V, 0, EP_LNX}},
      {"ln x * y", {V, 0, EP_LN, V, 1, EP_MULTIPLY}, {V, 0, EP_LN, V, 1, EP_MULTIPLY}},
      {"ln PSN(x)", {V, 0, EP_PSN, EP_LN}, {V, 0, 1096}},
      {"ln(1 - PSN(x))", {N, -6, V, 0, EP_PSN, EP_MINUS, EP_LN}, {V, 0, 1097}},
      {"log PSN(x)", {V, 0, EP_PSN, EP_LOG}, {V, 0, EP_PSN, EP_LOG}},
      {"5 2^x 3^y", {N, f, N, two_, V, 0, EP_POWER, EP_MULTIPLY, N, three_, V, 1, EP_POWER, EP_MULTIPLY},
       {N, f, N, ln2_, V, 0, EP_MULTIPLY, N, ln3_, V, 1, EP_MULTIPLY, EP_PLUS, EP_EXP, EP_MULTIPLY}},
      {"2^x 3^y", {N, two_, V, 0, EP_POWER, N, three_, V, 1, EP_POWER, EP_MULTIPLY},
       {N, two_, V, 0, EP_POWER, N, three_, V, 1, EP_POWER, EP_MULTIPLY}},
      {"x^2 y^3 with bases at 0", {V, 0, N, two_, EP_POWER, V, 1, N, three_, EP_POWER, EP_MULTIPLY,
                                   V, 0, EP_MULTIPLY},
       {V, 0, N, two_, EP_POWER, V, 1, N, three_, EP_POWER, EP_MULTIPLY, V, 0, EP_MULTIPLY}},
      {"x ln(y x)", {V, 0, V, 1, V, 0, EP_MULTIPLY, EP_LN, EP_MULTIPLY},
       {V, 0, V, 1, EP_LN, EP_MULTIPLY, V, 0, EP_LNX, EP_PLUS}},
      {"x ln(1 x)", {V, 0, N, -6, V, 0, EP_MULTIPLY, EP_LN, EP_MULTIPLY}, {V, 0, EP_LNX}},
      {"ln(2x) x", {N, two_, V, 0, EP_MULTIPLY, EP_LN, V, 0, EP_MULTIPLY},
       {N, two_, V, 0, EP_MULTIPLY, EP_LNX, N, two_, EP_DIVIDE}},
      {"x ln(2x + 3)", {V, 0, N, two_, V, 0, EP_MULTIPLY, N, three_, EP_PLUS, EP_LN, EP_MULTIPLY},
       {N, three_, N, two_, V, 0, EP_MULTIPLY, EP_PLUS, EP_LNX, N, three_, N, three_, N, two_, V, 0,
        EP_MULTIPLY, EP_PLUS, EP_LN, EP_MULTIPLY, EP_MINUS, N, two_, EP_DIVIDE}},
      {"x ln(0x + 3)", {V, 0, N, -8, V, 0, EP_MULTIPLY, N, three_, EP_PLUS, EP_LN, EP_MULTIPLY},
       {V, 0, N, ln3_ + 1, EP_MULTIPLY}},
      {"x ln(0x - 1) is copied", {V, 0, N, -8, V, 0, EP_MULTIPLY, N, -7, EP_PLUS, EP_LN, EP_MULTIPLY},
       {V, 0, N, -8, V, 0, EP_MULTIPLY, N, -7, EP_PLUS, EP_LN, EP_MULTIPLY}},
      {"constants and erased words", {V, 0, 0, 0, EP_TRUE, EP_PLUS, EP_FALSE, EP_MINUS},
       {V, 0, N, -6, EP_PLUS, N, -8, EP_MINUS}},
  };
  std::vector<Words> rows;
  for (const auto &c : cases) rows.push_back(c.in);
  // All cases share one list, so a single pass must also keep neighbours intact while lengths
  // change: the first row shrinks from 10 words to 5, and the 2x + 3 row grows from 12 to 25.
  write_rows(rows);
  // The logarithms are the next two table entries, in the order they are met.
  ASSERT_EQ(ZQdoModelInstructionMagic(model_), 0);
  // The 0x + 3 case folds its logarithm to a constant, which takes a third new entry although ln 3
  // is already stored at ln3_.
  EXPECT_NEAR(model_->instr->nums.values[static_cast<size_t>(ln3_ + 1)], std::log(3.0), 1e-15);
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(row(static_cast<int>(k)), cases[k].out) << cases[k].name;
  EXPECT_EQ(model_->instr->con.erased, 0);
}

TEST_F(LinearizeRowRewrite, PiGetsANewNumberEachTime) {
  set_rows({{EP_PI, EP_PI, EP_PLUS}});
  const int before = model_->instr->nums.count;
  ASSERT_EQ(ZQdoModelInstructionMagic(model_), 0);
  // The count is taken after loading, so the difference of two comes from the pass alone, one
  // entry per EP_PI word.
  EXPECT_EQ(model_->instr->nums.count, before + 2);
  const Words r = row(0);
  // The expected shape is number, index, number, index, plus. Stopping on another size keeps the
  // reads of r[1] and r[3] in range.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NEAR(inst_numval(model_, r[1]), 3.141592653589793, 0);
  EXPECT_NE(r[1], r[3]);
}

TEST_F(LinearizeRowRewrite, NoStoreIsRefused) {
  EXPECT_EQ(ZQdoModelInstructionMagic(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // No load_model call comes first here, so the model has no instruction store, and the pass
  // reports the same code as for a null model.
  EXPECT_EQ(ZQdoModelInstructionMagic(model_), ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace

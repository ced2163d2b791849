// Shared pieces of the product relaxation: a small writer of relaxation rows
// (variables, number operands and operators pushed in the order a row's
// formula is written, then closed with its sense), and the two structured
// steps the product member calls before its envelope (the sign split of a
// product whose bounds fix its sign, the 0-1 digit expansion of a small
// integer factor).
#pragma once

#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

// Pushes words onto the constraint list and remembers the first failure,
// so a row reads as one chain and is checked once when it is closed.
struct RowWriter {
  Instruction &st;
  int rc = 0;
  explicit RowWriter(ZQmodel *model) : st(*model->instr) {}
  RowWriter &var(int j) { return word(EP_PUSH_VAR, j); }
  RowWriter &opnd(int num_index) { return word(EP_PUSH_NUM, num_index); }  // an AddNumber operand
  RowWriter &num(double v) {  // a fresh number-table entry
    if (!rc) rc = PushNumber(st.con, st.nums, v);
    return *this;
  }
  RowWriter &op(int opcode) { return word(opcode, 0); }
  // c·v as c, v, multiply.
  RowWriter &term(int num_index, int j) { return opnd(num_index).var(j).op(EP_MULTIPLY); }
  RowWriter &term_v(double c, int j) { return num(c).var(j).op(EP_MULTIPLY); }
  int close(char type) {
    if (!rc) rc = AddConstraint(st.con, type);
    return rc;
  }

 private:
  RowWriter &word(int opcode, int operand) {
    if (!rc) rc = PushInstruction(st.con, opcode, operand);
    return *this;
  }
};

// Number operand of exactly 1.
constexpr int kProdNumOne = -6;
// Recorded opcode of a product relaxed with integer or disjunctive structure.
constexpr int kProductStructured = -1003;

// The factors of a product as its rows see them.
struct ProductFactors {
  int x = -1, y = -1, w = -1;      // factors and the product's (possibly scaled) variable
  double lo1 = 0, up1 = 0, lo2 = 0, up2 = 0;  // factor bounds
  double L = 0, U = 0;             // bounds of w
  int nlo1 = 0, nup1 = 0, nlo2 = 0, nup2 = 0;  // their number operands
};

// A pair of binaries choosing the factors' sign pattern when [L, U] fixes
// the product's sign but the factors' bounds leave theirs open; sets *code
// to the structured opcode when it adds one.
int BuildProductSignSplit(ZQmodel *model, const ProductFactors &f, int *code);
// Factor e = lo + sum 2^k d_k with m binary digits; w = lo·o + sum 2^k p_k,
// each p_k = d_k·o defined by its own row and relaxed by a nested walk that
// uses the stack entries above `top`.
int BuildProductBitExpansion(ZQmodel *model, int e, int lo_opnd, int m, int o, int w,
                             RelaxStack &stack, int top, int level);

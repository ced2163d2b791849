// The reduced code of a model reduction: every objective and every kept
// row copied word by word with the eliminated variables written out. A
// fixed variable becomes its value; a variable substituted through a
// singleton or slack row reads 0; one substituted through a two-variable
// equality becomes (r - b*y)/a, with y expanded again when it is itself
// substituted that way (the cycle check guarantees the chain ends; a depth
// limit guards it all the same). Rows taken out become the constant 0.
// New numbers go into the work copy of the number table.
#include "global/reduce/reduce_work.h"
#include "instruct/code_builder.h"

namespace {

int push_number(ReduceWork &w, std::vector<int> &out, double value) {
  int index = 0;
  if (int rc = AddNumber(w.nums, &index, value)) return rc;
  out.insert(out.end(), {EP_PUSH_NUM, index});
  return 0;
}

int replace_variable_sf2(ReduceWork &w, std::vector<int> &out, int var, int depth);

// The words that stand for variable j.
int write_variable(ReduceWork &w, std::vector<int> &out, int j, int depth) {
  if (j < 0 || j >= w.n) return out.insert(out.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO}), 0;
  const int s = w.state[static_cast<size_t>(j)];
  if (s == kKept || s == 2 * w.n) return out.insert(out.end(), {EP_PUSH_VAR, j}), 0;
  if (s < w.n) return push_number(w, out, w.val[static_cast<size_t>(j)]);
  const ElimEntry &e = w.subst[static_cast<size_t>(s - w.n)];
  if (w.kind[static_cast<size_t>(e.row)] == kRowPair) return replace_variable_sf2(w, out, j, depth);
  out.insert(out.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
  return 0;
}

// (r - b*y)/a for a variable substituted through a two-variable equality.
int replace_variable_sf2(ReduceWork &w, std::vector<int> &out, int var, int depth) {
  if (depth > w.n) return ZQERR_INTERNAL_ERROR;
  const ElimEntry &e = w.subst[static_cast<size_t>(w.state[static_cast<size_t>(var)] - w.n)];
  const double r = e.r, b = e.other_coef, a = e.coef;
  const int y = e.other;
  if (int rc = push_number(w, out, r)) return rc;
  if (int rc = push_number(w, out, b)) return rc;
  if (int rc = write_variable(w, out, y, depth + 1)) return rc;
  out.insert(out.end(), {EP_MULTIPLY, EP_MINUS});
  if (a != 1.0) {
    if (int rc = push_number(w, out, a)) return rc;
    out.push_back(EP_DIVIDE);
  }
  return 0;
}

// Appends the rewritten code of one objective (list 0) or row (list 1).
int replace_variable(ReduceWork &w, std::vector<int> &out, int list, int row) {
  const Instruction &st = *w.m->instr;
  const Equation &eq = list ? st.con : st.obj;
  const int *code = eq.code.data();
  const int end = eq.end[static_cast<size_t>(row)];
  for (int pc = eq.start[static_cast<size_t>(row)]; pc < end;) {
    const int words = instruction_words(code, pc, end);
    if (words < 0) return ZQERR_INSTRUCTION_SYNTAX;
    const int op = code[pc];
    int rc = 0;
    if (op == EP_PUSH_VAR) {
      rc = write_variable(w, out, code[pc + 1], 0);
    } else if (op == EP_PUSH_STR) {
      const int k = code[pc + 1];
      const double v = k >= 0 && k < static_cast<int>(st.strs.values.size()) ? st.strs.values[static_cast<size_t>(k)] : 0.0;
      rc = push_number(w, out, v);
    } else if (op != EP_USRCOD && op != 0) {
      out.insert(out.end(), code + pc, code + pc + words);
    }
    if (rc) return rc;
    pc += words;
  }
  return 0;
}

}  // namespace

int reduce_write_code(ReduceWork &w, ChildCode &out) {
  const Instruction &st = *w.m->instr;
  out.code.reserve(static_cast<size_t>(st.obj.code_len + st.con.code_len));
  for (int k = 0; k < st.obj.nrows; ++k) {
    out.objbeg.push_back(static_cast<int>(out.code.size()));
    if (int rc = replace_variable(w, out.code, 0, k)) return rc;
    out.objlen.push_back(static_cast<int>(out.code.size()) - out.objbeg.back());
  }
  for (int i = 0; i < st.con.nrows; ++i) {
    out.conbeg.push_back(static_cast<int>(out.code.size()));
    const int kind = w.kind[static_cast<size_t>(i)];
    if (kind == kRowKept || kind == kRowSlack) {
      if (int rc = replace_variable(w, out.code, 1, i)) return rc;
    } else {
      out.code.insert(out.code.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
    }
    out.conlen.push_back(static_cast<int>(out.code.size()) - out.conbeg.back());
  }
  return 0;
}

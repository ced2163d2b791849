// Stochastic parameters in linear models. When a model that pushes
// stochastic parameters is linear in its variables, each scenario only
// changes the coefficients, right-hand sides and objective data that depend
// on the parameters. This file re-reads every row holding a parameter
// symbolically: each stack slot carries, per position (0 the constant part,
// j the row's j-th column), a postfix expression over numbers and
// parameters; the parts that hold a parameter are kept with the places where
// each parameter occurs in them.
#include <algorithm>
#include <new>
#include <vector>

#include "instruct/instruct.h"

namespace {

using Expr = std::vector<int>;
constexpr int kConstantPart = -5;  // column of a right-hand side / objective constant

// The slot's value is e[0] plus the sum of e[j] times column j, and an empty e[j] counts as zero.
// When var is 0, the operators below read and write e[0] only.
struct Slot {
  int var = 0;          // 1 when the slot depends on variables
  std::vector<Expr> e;  // [ncols + 1] expressions, empty = none
};

// Recognises only the literal push that push_var writes for a bare variable. A number-table entry
// that happens to equal 1 does not match and gets an ordinary multiplication.
bool is_one(const Expr &e) { return e.size() == 2 && e[0] == EP_PUSH_NUM && e[1] == ZQ_NUMOP_ONE; }

void append(Expr &to, const Expr &from) { to.insert(to.end(), from.begin(), from.end()); }

// Runs a row's postfix code on a stack of slots, building expressions instead of computing
// numbers. Every slot has ncols + 1 positions, so two slots can be combined position by position.
// The map pos is held by reference and must stay filled until the row is done.
struct RowParser {
  const std::vector<int> &pos;  // variable -> 1-based place in the row's columns, 0 none
  int ncols;
  std::vector<Slot> stack;

  Slot constant(Expr e0) {
    Slot s;
    s.e.assign(static_cast<size_t>(ncols) + 1, Expr());
    s.e[0] = std::move(e0);
    return s;
  }
  // Puts the unit coefficient at the variable's own position and leaves the constant part empty,
  // so later operators scale or add to it there.
  int push_var(int v) {
    if (v < 0 || v >= static_cast<int>(pos.size())) return ZQERR_INSTRUCTION_SYNTAX;
    const int p = pos[static_cast<size_t>(v)];
    if (p > ncols) return ZQERR_INTERNAL_ERROR;
    // A variable without a place in the row's columns is carried as an ordinary push in position
    // 0, and its slot counts as constant.
    if (p == 0) return stack.push_back(constant({EP_PUSH_VAR, v})), 0;
    Slot s = constant({});
    s.var = 1;
    s.e[static_cast<size_t>(p)] = {EP_PUSH_NUM, ZQ_NUMOP_ONE};
    stack.push_back(std::move(s));
    return 0;
  }
  // a * b by the multiplication rule (at most one depends on variables).
  int multiply(Slot &a, Slot &b, Slot *out) {
    // A product of two variable-dependent slots has no linear form, so it ends the parse with an
    // error.
    if (a.var && b.var) return ZQERR_INTERNAL_ERROR;
    const bool left_const = !a.var && b.var;
    // k is the constant factor and o the other one. When both are constant, k is b and only
    // position 0 of o is worked on.
    Slot &k = left_const ? a : b, &o = left_const ? b : a;
    const Expr c = k.e[0];
    Slot r = constant({});
    r.var = o.var;
    const size_t last = o.var ? o.e.size() : 1;
    for (size_t j = 0; j < last; ++j) {
      const Expr &e = o.e[j];
      if (e.empty()) continue;
      // A unit coefficient is replaced by the factor itself: for p * x the part of x becomes just
      // the push of p, with no multiplication.
      if (is_one(e)) {
        r.e[j] = c;
        continue;
      }
      // The factors are written in their original left-to-right order, whichever side is the
      // constant one.
      if (left_const)
        append(r.e[j], c), append(r.e[j], e);
      else
        append(r.e[j], e), append(r.e[j], c);
      r.e[j].push_back(EP_MULTIPLY);
    }
    *out = std::move(r);
    return 0;
  }
  // Pops the right operand and merges it into the left one in place; the caller has checked that
  // two slots exist.
  int plus_minus(int op) {
    Slot b = std::move(stack.back());
    stack.pop_back();
    Slot &a = stack.back();
    a.var = a.var || b.var;
    for (size_t j = 0; j < a.e.size(); ++j) {
      if (b.e[j].empty()) continue;
      // With nothing on the left, the right part is taken over, negated for a minus: 3 - p * x
      // keeps 3 in position 0 and gets p followed by a negation in the position of x.
      if (a.e[j].empty()) {
        a.e[j] = b.e[j];
        if (op == EP_MINUS) a.e[j].push_back(EP_NEGATE);
      } else {
        append(a.e[j], b.e[j]), a.e[j].push_back(op);
      }
    }
    return 0;
  }
  // Applies the counted operator to each position separately, which is valid because both the sum
  // and the average are linear.
  int sum(int op, int n) {
    Slot r = constant({});
    const size_t first = stack.size() - static_cast<size_t>(n);
    for (size_t j = 0; j < r.e.size(); ++j) {
      bool any = false;
      for (size_t k = first; k < stack.size(); ++k) any = any || !stack[k].e[j].empty();
      if (!any) continue;
      // Empty parts are filled with a zero push because the operator takes exactly n operands from
      // the stack. For the average this also keeps the divisor: AVG(x, p) gives 1 0 AVG 2, or one
      // half, for x and 0 p AVG 2 for the constant part.
      for (size_t k = first; k < stack.size(); ++k) {
        if (stack[k].e[j].empty())
          append(r.e[j], {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
        else
          append(r.e[j], stack[k].e[j]);
      }
      append(r.e[j], {op, n});
    }
    for (size_t k = first; k < stack.size(); ++k) r.var = r.var || stack[k].var;
    stack.resize(first);
    stack.push_back(std::move(r));
    return 0;
  }
  // An operator of constant operands only: its code is kept whole.
  int constant_operator(const int *code, int pc, int words, int n) {
    // An unknown operator arrives here with n = -1 and is rejected as a syntax error. Operators
    // with n = 0, such as PI, just push their own code.
    if (n < 0 || n > static_cast<int>(stack.size())) return ZQERR_INSTRUCTION_SYNTAX;
    const size_t first = stack.size() - static_cast<size_t>(n);
    Expr e;
    for (size_t k = first; k < stack.size(); ++k) {
      if (stack[k].var) return ZQERR_INTERNAL_ERROR;
      append(e, stack[k].e[0]);
    }
    e.insert(e.end(), code + pc, code + pc + words);
    stack.resize(first);
    stack.push_back(constant(std::move(e)));
    return 0;
  }
  int step(const int *code, int pc, int words);
};

// Number of stack slots an operator takes, read from the words after the opcode where the count
// varies. SUMPROD with counts 2 and 3 takes 6, and SUMIF with count 4 takes 9. The result -1 means
// unknown.
int operand_count(const int *code, int pc) {
  const int op = code[pc];
  const int a = opcode_arity(op);
  if (a > 0) return a;
  if (a == -1) return op == EP_LOGSUMAEXP ? 2 * code[pc + 1] : code[pc + 1];
  if (op == EP_SUMPROD) return code[pc + 1] * code[pc + 2];
  if (op == EP_SUMIF || op == EP_VLOOKUP) return 2 * code[pc + 1] + 1;
  if (op == EP_PI || op == EP_TRUE || op == EP_FALSE) return 0;
  return -1;
}

// Applies one instruction to the symbolic stack and returns 0 or an error code. Operators with a
// linear rule are handled by position; the default branch takes the rest and accepts constant
// operands only.
int RowParser::step(const int *code, int pc, int words) {
  const int op = code[pc];
  const int have = static_cast<int>(stack.size());
  switch (op) {
    case EP_USRCOD:
      return 0;
    case EP_PUSH_NUM:
    case EP_PUSH_STR:
    case EP_PUSH_SPAR:
      return stack.push_back(constant({op, code[pc + 1]})), 0;
    // A vector push is split into single pushes, one slot per operand.
    case EP_VPUSH_NUM:
    case EP_VPUSH_STR:
      for (int k = 0; k < code[pc + 1]; ++k)
        stack.push_back(
            constant({op == EP_VPUSH_NUM ? EP_PUSH_NUM : EP_PUSH_STR, code[pc + 2 + k]}));
      return 0;
    case EP_PUSH_VAR:
      return push_var(code[pc + 1]);
    case EP_VPUSH_VAR:
      for (int k = 0; k < code[pc + 1]; ++k)
        if (int rc = push_var(code[pc + 2 + k])) return rc;
      return 0;
    case EP_POSATE:
      return have >= 1 ? 0 : ZQERR_INSTRUCTION_SYNTAX;
    // These operators only change sign or scale, so applying them to every nonempty part equals
    // applying them to the whole slot.
    case EP_NEGATE:
    case EP_PERCENT:
    case EP_RADIANS:
    case EP_DEGREES:
      if (have < 1) return ZQERR_INSTRUCTION_SYNTAX;
      for (Expr &e : stack.back().e)
        if (!e.empty()) e.push_back(op);
      return 0;
    case EP_PLUS:
    case EP_MINUS:
      return have >= 2 ? plus_minus(op) : ZQERR_INSTRUCTION_SYNTAX;
    case EP_MULTIPLY: {
      if (have < 2) return ZQERR_INSTRUCTION_SYNTAX;
      Slot r;
      if (int rc = multiply(stack[have - 2], stack[have - 1], &r)) return rc;
      stack.pop_back();
      stack.back() = std::move(r);
      return 0;
    }
    case EP_DIVIDE: {
      if (have < 2) return ZQERR_INSTRUCTION_SYNTAX;
      Slot b = std::move(stack.back());
      stack.pop_back();
      // Only a constant divisor keeps the row linear; the dividend may depend on variables, and
      // each of its parts is divided.
      if (b.var) return ZQERR_INTERNAL_ERROR;
      for (Expr &e : stack.back().e)
        if (!e.empty()) append(e, b.e[0]), e.push_back(EP_DIVIDE);
      return 0;
    }
    case EP_SUM:
    case EP_AVG: {
      const int n = code[pc + 1];
      return n >= 1 && n <= have ? sum(op, n) : ZQERR_INSTRUCTION_SYNTAX;
    }
    case EP_VMULT: {
      const int n = code[pc + 1];
      if (n < 1 || n > have) return ZQERR_INSTRUCTION_SYNTAX;
      // Folds the operands from left to right into the lowest slot, so at most one of the n
      // operands may depend on variables.
      for (int k = 1; k < n; ++k) {
        Slot &a = stack[static_cast<size_t>(have - n)],
             &b = stack[static_cast<size_t>(have - n + k)];
        Slot r;
        if (int rc = multiply(a, b, &r)) return rc;
        a = std::move(r);
      }
      stack.resize(static_cast<size_t>(have - n + 1));
      return 0;
    }
    default:
      return constant_operator(code, pc, words, operand_count(code, pc));
  }
}

// Registers the parameter pushes of expression `ex` with their records.
int register_occurrences(StoLPData &data, const std::vector<int> &entry_of, int ex) {
  const Expr &e = data.exprs[static_cast<size_t>(ex)].code;
  const int n = static_cast<int>(e.size());
  for (int k = 0; k < n;) {
    const int w = e[k] == 0 ? 1 : instruction_words(e.data(), k, n);
    if (w < 1) return ZQERR_INSTRUCTION_SYNTAX;
    // Records the index of the operand word, k + 1, not that of the opcode. The map entry_of is
    // 1-based with 0 for none, so a parameter without an entry becomes -1 and fails.
    if (e[k] == EP_PUSH_SPAR) {
      const int p = e[k + 1];
      const int entry = p >= 0 && p < static_cast<int>(entry_of.size()) ? entry_of[p] - 1 : -1;
      if (entry < 0) return ZQERR_INTERNAL_ERROR;
      StoParamRecord &r = data.params[static_cast<size_t>(entry)];
      r.occ_expr.push_back(ex), r.occ_pos.push_back(k + 1);
    }
    k += w;
  }
  return 0;
}

// Steps by whole instructions so that an operand equal to the opcode EP_PUSH_SPAR is not mistaken
// for a push. An undecodable word advances by one, which keeps the loop finite.
bool holds_parameter(const Expr &e) {
  const int n = static_cast<int>(e.size());
  for (int k = 0; k < n;) {
    if (e[k] == EP_PUSH_SPAR) return true;
    const int w = e[k] == 0 ? 1 : instruction_words(e.data(), k, n);
    k += w < 1 ? 1 : w;
  }
  return false;
}

// Parses one row over its columns and files its parameter expressions.
int parse_row(ZQmodel *m, int list, int row, const std::vector<int> &cols, std::vector<int> &pos,
              const std::vector<int> &entry_of) {
  // The map pos must be all zero on entry. For a constraint p * x + q - 4 this files p under
  // column x and q - 4, negated, as the constant part.
  Instruction &st = *m->instr;
  const Equation &eq = list ? st.con : st.obj;
  for (size_t k = 0; k < cols.size(); ++k)
    pos[static_cast<size_t>(cols[k])] = static_cast<int>(k) + 1;
  RowParser rp{pos, static_cast<int>(cols.size()), {}};
  const int b = eq.start[static_cast<size_t>(row)], e = eq.end[static_cast<size_t>(row)];
  int rc = b >= e ? ZQERR_INSTRUCTION_SYNTAX : 0;
  for (int pc = b; !rc && pc < e;) {
    // Zero words are skipped one at a time, as they carry no instruction.
    if (eq.code[pc] == 0) {
      ++pc;
      continue;
    }
    const int w = instruction_words(eq.code.data(), pc, e);
    rc = w < 1 ? ZQERR_INSTRUCTION_SYNTAX : rp.step(eq.code.data(), pc, w);
    pc += std::max(w, 1);
  }
  if (!rc && rp.stack.size() != 1) rc = ZQERR_INSTRUCTION_SYNTAX;
  // Cleared before the error return, so the shared map is zero again for the next row whatever
  // happened here.
  for (int c : cols) pos[static_cast<size_t>(c)] = 0;
  if (rc) return rc;
  StoLPData &data = st.sto;
  const Slot &s = rp.stack[0];
  for (size_t j = 0; j < s.e.size(); ++j) {
    if (!holds_parameter(s.e[j])) continue;
    StoExpr x{list ? row : -1, j == 0 ? kConstantPart : cols[j - 1], s.e[j]};
    if (j == 0 && list) x.code.push_back(EP_NEGATE);  // a row constant moves to the right-hand side
    data.exprs.push_back(std::move(x));
    if (int r = register_occurrences(data, entry_of, static_cast<int>(data.exprs.size()) - 1))
      return r;
  }
  return 0;
}

// Rows of the constraint list that hold a parameter push.
std::vector<char> marked_rows(const Instruction &st) {
  // A row is marked when a recorded position falls in its half-open range from start to end.
  std::vector<char> marked(static_cast<size_t>(st.con.nrows), 0);
  for (int k = 0; k < st.sto.count; ++k)
    for (int at : st.sto.entries[static_cast<size_t>(k)].con_pos)
      for (int r = 0; r < st.con.nrows; ++r)
        if (at >= st.con.start[static_cast<size_t>(r)] && at < st.con.end[static_cast<size_t>(r)])
          marked[static_cast<size_t>(r)] = 1;
  return marked;
}

}  // namespace

// Swapping with empty vectors releases the storage as well. The entries and their count stay,
// since StochLP_setup rebuilds from them.
void StoLPData_delete(StoLPData &data) {
  std::vector<StoParamRecord>().swap(data.params);
  std::vector<StoExpr>().swap(data.exprs);
}

// Builds params and exprs from the entries and the matrix, parsing only the objective and rows
// that hold a parameter. A model with nonlinear or quadratic nonzeros returns 0 with its data
// untouched. An error return keeps what was filed before it.
int StochLP_setup(ZQmodel *m) {
  if (!m || !m->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0 || m->nqc_nnz > 0) return 0;
  Instruction &st = *m->instr;
  StoLPData &data = st.sto;
  try {
    // Dropping earlier results first lets the setup run again without appending duplicates.
    StoLPData_delete(data);
    int maxp = -1;
    bool obj_marked = false;
    for (int k = 0; k < data.count; ++k) {
      const StoEntry &e = data.entries[static_cast<size_t>(k)];
      data.params.push_back({e.index, e.index2, e.value, {}, {}});
      maxp = std::max(maxp, e.index);
      obj_marked = obj_marked || !e.obj_pos.empty();
    }
    // Maps a parameter index to its entry number plus one; if an index occurs twice, the later
    // entry wins.
    std::vector<int> entry_of(static_cast<size_t>(maxp) + 1, 0);
    for (int k = 0; k < data.count; ++k)
      entry_of[data.entries[static_cast<size_t>(k)].index] = k + 1;
    // Row supports from the model's matrix, columns ascending.
    const int n = m->nvars;
    std::vector<std::vector<int>> support(static_cast<size_t>(m->ncons));
    for (int j = 0; j < n; ++j)
      for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k)
        if (m->acoef[k] != 0.0) support[static_cast<size_t>(m->arow[k])].push_back(j);
    std::vector<int> pos(static_cast<size_t>(n), 0);
    if (obj_marked) {
      std::vector<int> cols;
      for (int j = 0; j < n; ++j)
        if (m->cost[j] != 0.0) cols.push_back(j);
      if (int rc = parse_row(m, 0, 0, cols, pos, entry_of)) return rc;
    }
    const std::vector<char> marked = marked_rows(st);
    for (int r = 0; r < st.con.nrows; ++r)
      if (marked[static_cast<size_t>(r)])
        if (int rc = parse_row(m, 1, r, support[static_cast<size_t>(r)], pos, entry_of)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Parse data and code edits of the atomic-function reformulation
// (atomic_work.h). A row is read as an affine part plus a nonlinear part:
// sums, differences, negation and scaling by constants keep terms affine,
// any other operator makes its operands' variables nonlinear. A row whose
// code cannot be walked is all nonlinear (its variables still counted), so
// no pattern matches it and nothing it uses is deleted. Every edit reads
// its row again, keeping the occurrence lists exact.
#include <algorithm>
#include <cmath>

#include "global/atomize/atomic_work.h"
#include "global/atomize/store_build.h"
#include "global/reform/global_rows.h"
#include "instruct/code_builder.h"
#include "model/model_access.h"

namespace {

// One stack entry of the walk in read_row: the value is the sum of lin plus c, plus a nonlinear
// part when nl is set. nlvars names the variables of that part and may repeat them; read_row
// removes the repeats.
struct Affine {
  std::vector<std::pair<int, double>> lin;
  std::vector<int> nlvars;
  double c = 0;
  bool nl = false;
  // A cancelled term stays in lin with coefficient 0, so x - x does not count as constant and a
  // product with it turns nonlinear.
  bool constant() const { return lin.empty() && !nl; }
};

// Keeps one entry per variable, so x + 2 x becomes a single 3 x. Later code relies on this when it
// takes the first match as the whole coefficient.
void add_lin(std::vector<std::pair<int, double>> &lin, int v, double a) {
  for (auto &[u, b] : lin)
    if (u == v) return void(b += a);
  lin.push_back({v, a});
}

// a becomes a + sign * b. The sign does not matter to nlvars, which records use only.
void join(Affine &a, const Affine &b, double sign) {
  for (auto &[v, c] : b.lin) add_lin(a.lin, v, sign * c);
  a.nlvars.insert(a.nlvars.end(), b.nlvars.begin(), b.nlvars.end());
  a.c += sign * b.c, a.nl = a.nl || b.nl;
}

// Only the affine part changes; nlvars and nl stay even for s = 0, since the code still reads
// those variables.
void scale(Affine &a, double s) {
  for (auto &[v, c] : a.lin) c *= s;
  a.c *= s;
}

// Every variable of the entries made nonlinear.
Affine nonlinear_of(std::vector<Affine> &stack, size_t from) {
  Affine out;
  out.nl = true;
  for (size_t k = from; k < stack.size(); ++k) {
    for (auto &[v, c] : stack[k].lin) out.nlvars.push_back(v);
    out.nlvars.insert(out.nlvars.end(), stack[k].nlvars.begin(), stack[k].nlvars.end());
  }
  // The operands' constants are dropped with them: in exp(x + 3) the 3 belongs to the operator and
  // must not reach the row's right-hand side. With from equal to the stack size nothing is popped
  // and the result is nonlinear without variables.
  stack.resize(from);
  return out;
}

// Operands an instruction pops, -1 when unknown.
int pops(const int *code, int pc, int words) {
  const int op = code[pc];
  // The two operand words are multiplied: 2 and 5 mean ten entries on the stack.
  if (op == EP_SUMPROD) return words == 3 ? code[pc + 1] * code[pc + 2] : -1;
  if (op == EP_VLOOKUP) return words >= 3 ? 2 * code[pc + 1] + 1 : -1;
  const int a = opcode_arity(op);
  // Arity -1 marks an operator whose count stands in its operand word.
  if (a == -1) return words >= 2 ? code[pc + 1] : -1;
  return a >= 0 ? a : -1;
}

// Runs one instruction on the stack. False means the stack is too short or the operand count is
// unknown; read_row then gives up on the affine reading of the whole row.
bool step(const Instruction &st, const int *code, int pc, int words, std::vector<Affine> &s) {
  const int op = code[pc], arg = words > 1 ? code[pc + 1] : 0;
  auto two = [&]() { return s.size() >= 2; };
  switch (op) {
    // Erased words are 0 and leave the stack alone, so a row shortened in place by af_set_code
    // still reads correctly.
    case 0: case EP_USRCOD: case EP_POSATE: return true;
    case EP_PUSH_NUM: return s.push_back({{}, {}, nums_numval(st.nums, st.reserved, arg), false}), true;
    case EP_PUSH_VAR: return s.push_back({{{arg, 1.0}}, {}, 0, false}), true;
    case EP_NEGATE:
      if (s.empty()) return false;
      return scale(s.back(), -1), true;
    case EP_SUM: case EP_AVG: {
      if (arg < 1 || static_cast<size_t>(arg) > s.size()) return false;
      // The lowest of the arg entries collects the others. For EP_AVG of x, y, 6 and 2 the sum x +
      // y + 8 is scaled by 1/4 to 0.25 x + 0.25 y + 2.
      const size_t from = s.size() - static_cast<size_t>(arg);
      for (size_t k = from + 1; k < s.size(); ++k) join(s[from], s[k], 1);
      s.resize(from + 1);
      if (op == EP_AVG) scale(s.back(), 1.0 / arg);
      return true;
    }
    case EP_PLUS: case EP_MINUS: {
      if (!two()) return false;
      // The top of the stack is the second operand, so EP_MINUS subtracts it from the entry below.
      Affine b = std::move(s.back());
      s.pop_back();
      return join(s.back(), b, op == EP_PLUS ? 1 : -1), true;
    }
    case EP_MULTIPLY: case EP_DIVIDE: {
      if (!two()) return false;
      Affine &a = s[s.size() - 2], &b = s.back();
      // A constant zero divisor is not taken here, which avoids 1 / 0; such a quotient falls
      // through to the nonlinear case.
      if (b.constant() && (op == EP_MULTIPLY || b.c != 0)) {
        scale(a, op == EP_MULTIPLY ? b.c : 1 / b.c);
        return s.pop_back(), true;
      }
      // Only a product may have its constant on the left: 3 / x is not affine. b refers to the top
      // entry, so its content is moved out before pop_back destroys it.
      if (op == EP_MULTIPLY && a.constant()) {
        const double c = a.c;
        Affine keep = std::move(b);
        s.pop_back();
        scale(keep, c);
        return s.back() = std::move(keep), true;
      }
      break;
    }
    default: break;
  }
  const int n = pops(code, pc, words);
  if (n < 0 || static_cast<size_t>(n) > s.size()) return false;
  if (n == 0) return s.push_back(nonlinear_of(s, s.size())), true;
  Affine out = nonlinear_of(s, s.size() - static_cast<size_t>(n));
  return s.push_back(std::move(out)), true;
}

// Example: the code for 2 x - y + 5 gives lin {x: 2, y: -1} and rhs -5, because the row's code is
// compared with 0 and the constant moves to the other side.
AFRow read_row(const Instruction &st, const Equation &eq, int i) {
  AFRow row;
  const int b = eq.start[static_cast<size_t>(i)], e = eq.end[static_cast<size_t>(i)];
  std::vector<Affine> s;
  bool ok = true;
  for (int pc = b; pc < e && ok;) {
    const int n = instruction_words(eq.code.data(), pc, e);
    if (n < 1) { ok = false; break; }
    ok = step(st, eq.code.data(), pc, n, s);
    pc += n;
  }
  // More than one value left over means the code was not understood as a single expression. An
  // empty stack is fine: it is an erased row.
  ok = ok && s.size() <= 1;
  auto note = [&](int v) {
    if (std::find(row.vars.begin(), row.vars.end(), v) == row.vars.end()) row.vars.push_back(v);
  };
  if (!ok) {
    row.nonlinear = true;
    // Instruction lengths cannot be relied on here, so the scan advances word by word. An operand
    // that happens to equal EP_PUSH_VAR may add a variable too many, but no push of a variable is
    // missed.
    for (int pc = b; pc + 1 < e; ++pc)
      if (eq.code[static_cast<size_t>(pc)] == EP_PUSH_VAR) note(eq.code[static_cast<size_t>(pc) + 1]);
    return row;
  }
  // An erased row keeps the defaults: linear, no variables, rhs 0. The empty vars list is what
  // stops AF_delete_cons from taking it again.
  if (s.empty()) return row;
  for (auto &[v, c] : s[0].lin)
    if (c != 0) row.lin.push_back({v, c});
  // Variables whose coefficient cancelled to 0 are absent from row.lin but still noted in vars,
  // since the code pushes them and their definitions must stay.
  for (auto &[v, c] : s[0].lin) note(v);
  for (int v : s[0].nlvars) note(v);
  row.rhs = -s[0].c, row.nonlinear = s[0].nl;
  return row;
}

// Finds the lists through the stored vars of row i, so it must run before that record is
// overwritten.
void unlink(AFWork &w, int i) {
  for (int v : w.rows[static_cast<size_t>(i)].vars) {
    auto &list = w.occ[static_cast<size_t>(v)];
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto &e) { return e.first == i; }), list.end());
  }
}

// Adds one entry per variable of the row, however often the code pushes it; the deletion's test
// for a list of size 1 depends on this. A variable used only nonlinearly gets coefficient 0.
void link(AFWork &w, int i) {
  const AFRow &r = w.rows[static_cast<size_t>(i)];
  for (int v : r.vars) {
    if (v < 0) continue;
    if (static_cast<size_t>(v) >= w.occ.size()) w.occ.resize(static_cast<size_t>(v) + 1), w.obj.resize(w.occ.size(), 0);
    double c = 0;
    for (auto &[u, a] : r.lin)
      if (u == v) c = a;
    auto &list = w.occ[static_cast<size_t>(v)];
    // Rows are reparsed in arbitrary order, so the place is searched to keep the list ascending.
    auto at = std::lower_bound(list.begin(), list.end(), i, [](auto &e, int r) { return e.first < r; });
    list.insert(at, {i, c});
  }
}

// Objective use: the largest linear coefficient, 1 for a variable of a
// nonlinear objective (it is never taken for unused).
void objectives(AFWork &w) {
  const Equation &obj = w.st.obj;
  for (int i = 0; i < obj.nrows; ++i) {
    const AFRow r = read_row(w.st, obj, i);
    for (int v : r.vars) {
      if (v < 0 || static_cast<size_t>(v) >= w.obj.size()) continue;
      double &use = w.obj[static_cast<size_t>(v)];
      if (r.nonlinear) use = std::max(use, 1.0);
      for (auto &[u, a] : r.lin)
        if (u == v) use = std::max(use, std::fabs(a));
    }
  }
}

}  // namespace

// A start value of 7 in [0, 5] becomes 5.
std::vector<double> af_box_point(const AFWork &w) {
  const VariableTable &v = w.st.vars;
  std::vector<double> x(v.start.begin(), v.start.begin() + v.count);
  for (size_t j = 0; j < x.size(); ++j) x[j] = std::max(v.lb[j], std::min(v.ub[j], x[j]));
  return x;
}

AFRow af_read_row(const Instruction &st, const Equation &eq, int i) { return read_row(st, eq, i); }

double af_number(const AFWork &w, int operand) { return nums_numval(w.st.nums, w.st.reserved, operand); }

int af_build(AFWork &w) {
  const Equation &con = w.st.con;
  const global_rows *gr = global_rows_peek(w.m);
  if (w.first < 0) {
    // A negative boundary holds the first appended row with its sign turned; otherwise the count
    // of added rows gives it. The value is found once and kept by later calls, so rows appended
    // meanwhile stay deletable.
    w.first = gr && gr->added_row_boundary < 0 ? -gr->added_row_boundary : con.nrows - con.rows_added;
    w.first = std::max(0, std::min(w.first, con.nrows));
  }
  // All tables are emptied first, so a second call does not count occurrences twice. obj must have
  // its size before objectives runs, which skips variables beyond it.
  w.rows.assign(static_cast<size_t>(con.nrows), AFRow{});
  w.occ.assign(static_cast<size_t>(w.st.vars.count), {});
  w.obj.assign(static_cast<size_t>(w.st.vars.count), 0.0);
  w.cand.clear();
  for (int i = 0; i < con.nrows; ++i) {
    w.rows[static_cast<size_t>(i)] = read_row(w.st, con, i);
    link(w, i);
  }
  objectives(w);
  w.has_power = w.has_ln = w.has_exp = w.has_abs = false;
  // The flags cover objectives as well as constraints and are set only here; af_reparse does not
  // update them after an edit.
  for (const Equation *eq : {&w.st.obj, &w.st.con})
    for (int i = 0; i < eq->nrows; ++i)
      for (int pc = eq->start[static_cast<size_t>(i)]; pc < eq->end[static_cast<size_t>(i)];) {
        const int n = instruction_words(eq->code.data(), pc, eq->end[static_cast<size_t>(i)]);
        if (n < 1) break;
        const int op = eq->code[static_cast<size_t>(pc)];
        w.has_power |= op == EP_POWER, w.has_ln |= op == EP_LN, w.has_exp |= op == EP_EXP;
        w.has_abs |= op == EP_ABS;
        pc += n;
      }
  return 0;
}

int af_reparse(AFWork &w, int i) {
  // A newly appended row has no old entries to unlink. The resize can move w.rows, so a reference
  // to an AFRow must not be held across an append; AF_ABS copies the row for this reason.
  if (static_cast<size_t>(i) >= w.rows.size()) w.rows.resize(static_cast<size_t>(i) + 1);
  else unlink(w, i);
  w.rows[static_cast<size_t>(i)] = read_row(w.st, w.st.con, i);
  link(w, i);
  return 0;
}

std::vector<int> af_words(const AFWork &w, int i) {
  const Equation &con = w.st.con;
  std::vector<int> out;
  const int e = con.end[static_cast<size_t>(i)];
  for (int pc = con.start[static_cast<size_t>(i)]; pc < e;) {
    const int n = instruction_words(con.code.data(), pc, e);
    if (n < 1) break;
    // Only the first word of an instruction is tested for 0. An operand 0, such as variable 0, is
    // copied along with its instruction.
    if (con.code[static_cast<size_t>(pc)] != 0) out.insert(out.end(), con.code.begin() + pc, con.code.begin() + pc + n);
    pc += n;
  }
  return out;
}

int af_defined(const AFWork &w, int i) {
  const std::vector<int> c = af_words(w, i);
  const size_t n = c.size();
  // Only the last three live words are looked at, so any expression f in f - v qualifies, linear
  // or not.
  return n >= 3 && c[n - 1] == EP_MINUS && c[n - 3] == EP_PUSH_VAR ? c[n - 2] : -1;
}

double af_coef(const AFWork &w, int i, int v) {
  for (auto &[u, a] : w.rows[static_cast<size_t>(i)].lin)
    if (u == v) return a;
  return 0;
}

bool af_linear_with(const AFWork &w, int i, size_t n) {
  const AFRow &r = w.rows[static_cast<size_t>(i)];
  return !r.nonlinear && r.lin.size() == n;
}

// Example: 6 new words for a row at 40 to 47 fill 40 to 45 and the two left over are erased, with
// start and end unchanged. A longer code moves to the end of the list. Row i keeps its index
// either way.
int af_set_code(AFWork &w, int i, const std::vector<int> &words) {
  Equation &con = w.st.con;
  const size_t r = static_cast<size_t>(i);
  const int b = con.start[r], e = con.end[r];
  if (static_cast<int>(words.size()) <= e - b) {
    std::copy(words.begin(), words.end(), con.code.begin() + b);
    EraseExpression(con, b + static_cast<int>(words.size()), e);
  } else {
    EraseExpression(con, b, e);
    const int at = con.code_len;
    for (int word : words)
      if (int rc = PushInstKode(con, word)) return rc;
    con.start[r] = at, con.end[r] = con.code_len, con.len[r] = con.code_len - at;
    // The slot after the last row holds where the next row's code begins, so it must follow the
    // code just added.
    con.start[static_cast<size_t>(con.nrows)] = con.code_len;
  }
  return af_reparse(w, i);
}

// The row is emptied, not removed, so the row numbers held in occ and cand stay valid.
int af_erase_row(AFWork &w, int i) {
  Equation &con = w.st.con;
  EraseExpression(con, con.start[static_cast<size_t>(i)], con.end[static_cast<size_t>(i)]);
  return af_reparse(w, i);
}

int af_append_row(AFWork &w, const std::vector<int> &words, char type, int *row) {
  Equation &con = w.st.con;
  // Set before the first push, because code_len moves with every word.
  con.start[static_cast<size_t>(con.nrows)] = con.code_len;
  for (int word : words)
    if (int rc = PushInstKode(con, word)) return rc;
  if (int rc = AddConstraint(con, type)) return rc;
  *row = con.nrows - 1;
  if (int rc = af_reparse(w, *row)) return rc;
  // The class comes from the fresh parse, so it can only be set after af_reparse.
  con.cls[static_cast<size_t>(*row)] = w.rows[static_cast<size_t>(*row)].nonlinear ? 1 : 0;
  return 0;
}

// The operand is the word to put after EP_PUSH_NUM, not the value itself; af_number turns it back
// into the value.
int af_num(AFWork &w, double value, int *operand) { return AddNumber(w.st.nums, operand, value); }

int af_new_variable(AFWork &w, double lo, double hi, int *v) {
  *v = store_add_variable(w.st, lo, hi);
  // Makes room at once, so occ and obj can be indexed by the new variable before any row uses it.
  // Its objective use starts at 0.
  if (static_cast<size_t>(*v) >= w.occ.size()) w.occ.resize(static_cast<size_t>(*v) + 1), w.obj.resize(w.occ.size(), 0);
  return 0;
}

// ---- row shapes ----

bool af_abs_row(const AFWork &w, int i, int *x, int *v) {
  // Matches |x| - v. The size test comes first and makes the fixed positions valid; the outputs
  // are written only on a match. The row's type is not tested here.
  const std::vector<int> c = af_words(w, i);
  if (c.size() != 6 || c[0] != EP_PUSH_VAR || c[2] != EP_ABS || c[3] != EP_PUSH_VAR || c[5] != EP_MINUS) return false;
  return *x = c[1], *v = c[4], true;
}

bool af_log_row(const AFWork &w, int i, int *op, int *x, int *v) {
  const std::vector<int> c = af_words(w, i);
  if (c.size() != 6 || c[0] != EP_PUSH_VAR || (c[2] != EP_LN && c[2] != EP_LOG) || c[3] != EP_PUSH_VAR ||
      c[5] != EP_MINUS)
    return false;
  // op tells the two logarithms apart, which AF_LNX needs to choose between EP_LNX and EP_LOGX.
  return *op = c[2], *x = c[1], *v = c[4], true;
}

// Matches a op b - v with a and b in code order. A caller for whom the order of factors does not
// matter has to try both, as find_bilinear does.
bool two_var_row(const AFWork &w, int i, int op, int *a, int *b, int *v) {
  const std::vector<int> c = af_words(w, i);
  if (c.size() != 8 || c[0] != EP_PUSH_VAR || c[2] != EP_PUSH_VAR || c[4] != op || c[5] != EP_PUSH_VAR ||
      c[7] != EP_MINUS)
    return false;
  return *a = c[1], *b = c[3], *v = c[6], true;
}

bool af_quotient_row(const AFWork &w, int i, int *a, int *b, int *v) { return two_var_row(w, i, EP_DIVIDE, a, b, v); }

bool af_product_row(const AFWork &w, int i, int *p, int *q, int *z) { return two_var_row(w, i, EP_MULTIPLY, p, q, z); }

bool af_exp_row(const AFWork &w, int i, int *y, int *x) {
  const std::vector<int> c = af_words(w, i);
  // Unlike the other shapes this one requires an equality, since find_abz substitutes exp(y) for
  // x.
  if (w.st.con.type[static_cast<size_t>(i)] != 'E' || c.size() != 6 || c[0] != EP_PUSH_VAR || c[2] != EP_EXP ||
      c[3] != EP_PUSH_VAR || c[5] != EP_MINUS)
    return false;
  return *y = c[1], *x = c[4], true;
}

// The exponent must be a single pushed number and is returned as its value. An exponent written as
// a number followed by EP_NEGATE makes nine words and does not match.
bool af_power_row(const AFWork &w, int i, int *x, double *p, int *a) {
  const std::vector<int> c = af_words(w, i);
  if (c.size() != 8 || c[0] != EP_PUSH_VAR || c[2] != EP_PUSH_NUM || c[4] != EP_POWER || c[5] != EP_PUSH_VAR ||
      c[7] != EP_MINUS)
    return false;
  return *x = c[1], *p = af_number(w, c[3]), *a = c[6], true;
}

// The stand-in relaxed form of an instruction-list model: the postfix code
// of the objective and of every row is walked with a stack of linear forms;
// a nonlinear operator replaces its result by an auxiliary column defined
// by a row of its own, after giving every operand that is neither a number
// nor a plain variable an auxiliary column of its own (a linear defining
// row). The column-wise nonzeros are then gathered in row order, so a
// column's first row is the one that defines it.
#include "instruct/relax_standin.h"

#include <cmath>
#include <map>
#include <new>

#include "instruct/store.h"
#include "tarvo.h"

namespace {

constexpr double kZeroCoef = 0.0;  // coefficient of an operand in a nonlinear row

// A linear form: constant plus coefficient times column.
struct Lin {
  double c = 0.0;
  std::map<int, double> terms;
  bool constant() const { return terms.empty(); }
  bool plain_var() const {
    return c == 0.0 && terms.size() == 1 && terms.begin()->second == 1.0;
  }
};

Lin combine(const Lin &a, const Lin &b, double sb) {
  Lin out = a;
  out.c += sb * b.c;
  for (const auto &[j, v] : b.terms) {
    const double s = (out.terms[j] += sb * v);
    if (s == 0.0) out.terms.erase(j);
  }
  return out;
}

Lin scale(const Lin &a, double f) {
  Lin out;
  out.c = a.c * f;
  if (f != 0.0)
    for (const auto &[j, v] : a.terms) out.terms[j] = v * f;
  return out;
}

struct Builder {
  RelaxedModel &rm;
  std::vector<Lin> stack;

  int new_column() {
    rm.cost.push_back(0.0);
    rm.x.push_back(0.0);
    return rm.ncols++;
  }
  // An auxiliary column a with the row  form - a = -c.
  int define_linear(const Lin &f) {
    const int a = new_column();
    RelaxRow row;
    row.rhs = -f.c;
    for (const auto &[j, v] : f.terms) row.cols.push_back(j), row.coef.push_back(v);
    row.cols.push_back(a);
    row.coef.push_back(-1.0);
    rm.rows.push_back(std::move(row));
    return a;
  }
  // Operand code of one form: a number, a plain variable, or a new column.
  void operand(const Lin &f, RelaxRow &row) {
    if (f.constant()) {
      row.code.push_back(EP_PUSH_NUM);
      row.code.push_back(static_cast<int>(rm.nums.size()));
      rm.nums.push_back(f.c);
      return;
    }
    const int v = f.plain_var() ? f.terms.begin()->first : define_linear(f);
    row.code.push_back(EP_PUSH_VAR);
    row.code.push_back(v);
    row.cols.push_back(v);
    row.coef.push_back(kZeroCoef);
  }
  // The result of a nonlinear operator on the top `arity` forms.
  void nonlinear(int op, int arity) {
    RelaxRow row;
    const size_t first = stack.size() - static_cast<size_t>(arity);
    // The same form twice (a product of an expression with itself) takes
    // one column, so the row reads as the square it is.
    const bool same = arity == 2 && stack[first].c == stack[first + 1].c &&
                      stack[first].terms == stack[first + 1].terms;
    for (size_t k = first; k < stack.size(); ++k) {
      if (same && k > first) {
        row.code.push_back(row.code[row.code.size() - 2]);
        row.code.push_back(row.code[row.code.size() - 2]);
        continue;
      }
      operand(stack[k], row);
    }
    stack.resize(first);
    const int w = new_column();
    row.code.push_back(op);
    row.code.push_back(EP_PUSH_VAR);
    row.code.push_back(w);
    row.code.push_back(EP_MINUS);
    // Operand columns once each (x * x names x twice).
    std::map<int, double> uniq;
    for (size_t k = 0; k < row.cols.size(); ++k) uniq[row.cols[k]] = row.coef[k];
    uniq[w] = -1.0;
    row.cols.clear();
    row.coef.clear();
    for (const auto &[j, v] : uniq) row.cols.push_back(j), row.coef.push_back(v);
    rm.rows.push_back(std::move(row));
    Lin out;
    out.terms[w] = 1.0;
    stack.push_back(out);
  }
  int binary(int op) {
    if (stack.size() < 2) return ZQERR_INSTRUCTION_SYNTAX;
    const Lin b = stack.back();
    const Lin a = stack[stack.size() - 2];
    Lin out;
    if (op == EP_PLUS || op == EP_MINUS) {
      out = combine(a, b, op == EP_PLUS ? 1.0 : -1.0);
    } else if (op == EP_MULTIPLY && (a.constant() || b.constant())) {
      out = a.constant() ? scale(b, a.c) : scale(a, b.c);
    } else if (op == EP_DIVIDE && b.constant() && b.c != 0.0) {
      out = scale(a, 1.0 / b.c);
    } else if (op == EP_POWER && a.constant() && b.constant()) {
      out.c = std::pow(a.c, b.c);
    } else {
      nonlinear(op, 2);
      return 0;
    }
    stack.resize(stack.size() - 2);
    stack.push_back(out);
    return 0;
  }
  int unary(int op) {
    if (stack.empty()) return ZQERR_INSTRUCTION_SYNTAX;
    if (op == EP_NEGATE) {
      stack.back() = scale(stack.back(), -1.0);
      return 0;
    }
    nonlinear(op, 1);
    return 0;
  }
  // Walks code[begin, end) and leaves its linear form in *out.
  int walk(const Instruction &st, const std::vector<int> &code, int begin, int end, Lin *out) {
    stack.clear();
    for (int pc = begin; pc < end; ++pc) {
      const int op = code[pc];
      int rc = 0;
      if (op == EP_PUSH_VAR || op == EP_PUSH_NUM) {
        if (++pc >= end) return ZQERR_INSTRUCTION_SYNTAX;
        const int k = code[pc];
        Lin f;
        if (op == EP_PUSH_VAR) {
          if (k < 0 || k >= rm.n_orig) return ZQERR_INSTRUCTION_SYNTAX;
          f.terms[k] = 1.0;
        } else {
          if (k < 0 || k >= st.nums.count) return ZQERR_NOT_SUPPORTED;
          f.c = st.nums.values[static_cast<size_t>(k)];
        }
        stack.push_back(f);
      } else if (op == EP_PLUS || op == EP_MINUS || op == EP_MULTIPLY || op == EP_DIVIDE ||
                 op == EP_POWER) {
        rc = binary(op);
      } else if (op == EP_NEGATE || op == EP_SQR || op == EP_EXP) {
        rc = unary(op);
      } else {
        return ZQERR_NOT_SUPPORTED;
      }
      if (rc) return rc;
    }
    if (stack.size() != 1) return ZQERR_INSTRUCTION_SYNTAX;
    *out = stack.back();
    return 0;
  }
};

void gather_columns(RelaxedModel &rm) {
  std::vector<int> count(static_cast<size_t>(rm.ncols) + 1, 0);
  for (const RelaxRow &row : rm.rows)
    for (int j : row.cols) ++count[static_cast<size_t>(j) + 1];
  rm.col_beg.assign(static_cast<size_t>(rm.ncols) + 1, 0);
  for (int j = 0; j < rm.ncols; ++j) rm.col_beg[j + 1] = rm.col_beg[j] + count[j + 1];
  rm.col_row.assign(static_cast<size_t>(rm.col_beg[rm.ncols]), 0);
  rm.col_coef.assign(rm.col_row.size(), 0.0);
  std::vector<int> fill(rm.col_beg.begin(), rm.col_beg.end() - 1);
  for (int i = 0; i < static_cast<int>(rm.rows.size()); ++i) {
    const RelaxRow &row = rm.rows[i];
    for (size_t k = 0; k < row.cols.size(); ++k) {
      const int at = fill[row.cols[k]]++;
      rm.col_row[at] = i;
      rm.col_coef[at] = row.coef[k];
    }
  }
}

int build(ZQmodel *m, RelaxedModel &rm) {
  const Instruction &st = *m->instr;
  rm.model = m;
  rm.n_orig = rm.ncols = m->nvars;
  rm.m_orig = m->ncons;
  rm.objsense = m->objsense;
  rm.cost.assign(static_cast<size_t>(m->nvars), 0.0);
  rm.x.assign(static_cast<size_t>(m->nvars), 0.0);
  if (m->var_start)
    for (int j = 0; j < m->nvars; ++j) rm.x[j] = m->var_start[j];
  rm.rows.assign(static_cast<size_t>(m->ncons), RelaxRow{});
  Builder b{rm, {}};
  for (int i = 0; i < m->ncons; ++i) {
    Lin f;
    if (int rc = b.walk(st, st.con.code, st.con.start[i], st.con.end[i], &f)) return rc;
    RelaxRow &row = rm.rows[i];
    row.type = m->contype[i];
    row.rhs = -f.c;
    for (const auto &[j, v] : f.terms) row.cols.push_back(j), row.coef.push_back(v);
  }
  if (st.obj.nrows > 0) {
    Lin f;
    if (int rc = b.walk(st, st.obj.code, st.obj.start[0], st.obj.end[0], &f)) return rc;
    rm.objconst = f.c;
    for (const auto &[j, v] : f.terms) rm.cost[j] = v;
  }
  gather_columns(rm);
  return 0;
}

// One step of the small postfix evaluator of the relaxed rows.
int eval_op(int op, std::vector<double> &s) {
  const size_t need = (op == EP_SQR || op == EP_EXP) ? 1 : 2;
  if (s.size() < need) return ZQERR_INSTRUCTION_SYNTAX;
  double &a = s[s.size() - need];
  const double b = s.back();
  switch (op) {
    case EP_SQR: a = a * a; break;
    case EP_EXP: a = std::exp(a); break;
    case EP_MINUS: a = a - b; break;
    case EP_MULTIPLY: a = a * b; break;
    case EP_DIVIDE: a = a / b; break;
    case EP_POWER: a = std::pow(a, b); break;
    default: return ZQERR_NOT_SUPPORTED;
  }
  if (need == 2) s.pop_back();
  return std::isfinite(s.back()) ? 0 : ZQERR_NUMERIC_INSTABILITY;
}

}  // namespace

int setup_relax_standin(ZQmodel *m, RelaxedModel *relaxed) {
  if (!m || !relaxed) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!m->instr || !m->has_instructions) return ZQERR_NOT_SUPPORTED;
  try {
    RelaxedModel rm;
    if (int rc = build(m, rm)) return rc;
    *relaxed = std::move(rm);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int relax_row_value(const RelaxedModel &rm, int i, const double *x, double *value) {
  const RelaxRow &row = rm.rows[static_cast<size_t>(i)];
  if (row.code.empty()) {
    double s = 0.0;
    for (size_t k = 0; k < row.cols.size(); ++k) s += row.coef[k] * x[row.cols[k]];
    *value = s - row.rhs;
    return 0;
  }
  std::vector<double> s;
  for (size_t pc = 0; pc < row.code.size(); ++pc) {
    const int op = row.code[pc];
    if (op == EP_PUSH_VAR) {
      s.push_back(x[row.code[++pc]]);
    } else if (op == EP_PUSH_NUM) {
      s.push_back(rm.nums[static_cast<size_t>(row.code[++pc])]);
    } else if (int rc = eval_op(op, s)) {
      return rc;
    }
  }
  if (s.size() != 1) return ZQERR_INSTRUCTION_SYNTAX;
  *value = s.back() - row.rhs;
  return 0;
}

// Product rows of a relaxation child: a linear row of the parent multiplied
// by a variable x_j gives a row whose bilinear terms x_j x_k are the terms
// of the parent's quadratic rows, so that their relaxations are tied by
// valid linear relations (a reformulation-linearization step with variable
// factors only). Two rules choose the (row, variable) pairs: the RLT rule
// (rows holding two or more of x_j's quadratic partners; the row type turns
// with the sign of x_j, and inequalities are not multiplied by a variable
// of both signs) and the blending rule (rows holding every partner met in
// one quadratic row). The rows carry mark 64, so the reformulation expands
// their parentheses before the relaxation reads them.
#include <algorithm>
#include <new>
#include <vector>

#include "global/reform/reform.h"
#include "instruct/code_builder.h"
#include "instruct/deriv.h"
#include "instruct/instruct.h"

namespace {

struct Pair {
  int row, var;
};

struct QuadRow {
  std::vector<int> vars;       // the row's nonlinear variables in the row's own order
  std::vector<double> coefs;   // the row's constant Hessian (level-2 layout)
  double coef(size_t a, size_t b) const {
    if (a < b) std::swap(a, b);
    const size_t k = 2 + vars.size() + a * (a + 1) / 2 + b;
    return k < coefs.size() ? coefs[k] : 0.0;
  }
};

// The quadratic rows of the parent (the objective first) with their
// constant Hessians, as the interpreter's second-order run leaves them.
int quadratic_rows(ZQmodel *P, std::vector<QuadRow> &rows) {
  Instruction &st = *P->instr;
  for (int sel = 0; sel < 2; ++sel) {
    const Equation &eq = sel ? st.con : st.obj;
    const int n = sel ? eq.nrows : std::min(eq.nrows, 1);
    for (int r = 0; r < n; ++r) {
      if (eq.cls[static_cast<size_t>(r)] != 2) continue;
      if (int rc = exec_instruct(P, 4, sel, r, 2, 0, 0, st.vars.start.data(), nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, false))
        return rc;
      const DerivWork &dw = st.dw;
      QuadRow q;
      q.vars.assign(dw.rowvars.begin(), dw.rowvars.begin() + dw.nrowvars);
      const size_t len = static_cast<size_t>(hes_length(dw.nrowvars, 2));
      q.coefs.assign(dw.row_hes.begin(), dw.row_hes.begin() + std::min(len, dw.row_hes.size()));
      rows.push_back(std::move(q));
    }
  }
  return 0;
}

// Rows of column k that may be factors: linear rows with a right-hand side.
void eligible_rows(const ZQmodel *P, int k, std::vector<char> &mark) {
  std::fill(mark.begin(), mark.end(), 0);
  if (k < 0 || k >= P->nvars) return;
  const Equation &con = P->instr->con;
  const int b = P->acol_beg[k], e = b + (P->acol_len ? P->acol_len[k] : P->acol_beg[k + 1] - b);
  for (int p = b; p < e; ++p) {
    const int r = P->arow[p];
    if (r >= 0 && r < P->ncons && r < con.nrows && con.cls[static_cast<size_t>(r)] == 0 &&
        P->rhs[r] != 0)
      mark[static_cast<size_t>(r)] = 1;
  }
}

void add_pair(std::vector<Pair> &pairs, int row, int var) {
  for (const Pair &p : pairs)
    if (p.row == row && p.var == var) return;
  pairs.push_back({row, var});
}

char turned_type(char type, double lb, double ub) {
  if (lb >= 0) return type;
  if (ub <= 0) return type == 'L' ? 'G' : type == 'G' ? 'L' : type;
  return type;
}

// Appends (row i of P) * x_j to M's constraint list.
int product_row(ZQmodel *M, ZQmodel *P, const Pair &pr, char type, bool blend) {
  const Equation &pc = P->instr->con;
  Equation &mc = M->instr->con;
  const size_t i = static_cast<size_t>(pr.row);
  const int mark = i < mc.flags.size() ? mc.flags[i] : 0;
  mc.start[static_cast<size_t>(mc.nrows)] = mc.code_len;
  if (int rc = PushExpression(pc, mc, pc.start[i], pc.end[i])) return rc;
  if (int rc = PushInstruction(mc, EP_PUSH_VAR, pr.var)) return rc;
  if (int rc = PushInstruction(mc, EP_MULTIPLY, 0)) return rc;
  if (int rc = AddConstraint(mc, type)) return rc;
  const size_t r = static_cast<size_t>(mc.nrows) - 1;
  mc.cls[r] = 1;
  mc.flags[r] = blend ? (mark | kExpandMark) : mark + kExpandMark;
  mc.marks[r] = pr.row + 2;
  return 0;
}

// The rows of the pairs in order, the type turned by the sign of x_j; an
// inequality is not multiplied by a variable of both signs.
int write_products(ZQmodel *M, ZQmodel *P, const std::vector<Pair> &pairs, bool blend) {
  const VariableTable &v = P->instr->vars;
  for (const Pair &pr : pairs) {
    const double lb = v.lb[static_cast<size_t>(pr.var)], ub = v.ub[static_cast<size_t>(pr.var)];
    const char type = P->instr->con.type[static_cast<size_t>(pr.row)];
    if (lb < 0 && ub > 0 && (type == 'L' || type == 'G')) continue;
    if (int rc = product_row(M, P, pr, turned_type(type, lb, ub), blend)) return rc;
  }
  return 0;
}

bool usable(ZQmodel *M, ZQmodel *P) {
  return M && M->instr && P && P->instr && P->has_instructions && P->acol_beg && P->arow &&
         P->rhs;
}

}  // namespace

int AddRltQPCons(ZQmodel *M) {
  ZQmodel *P = M ? M->parent : nullptr;
  if (!usable(M, P)) return 0;
  const int n = P->nvars, m = P->ncons;
  try {
    std::vector<QuadRow> rows;
    if (int rc = quadratic_rows(P, rows)) return rc;
    if (rows.empty()) return 0;
    std::vector<std::vector<int>> partners(static_cast<size_t>(n));
    auto add = [&](int v, int w) {
      if (v < 0 || v >= n) return;
      std::vector<int> &p = partners[static_cast<size_t>(v)];
      if (std::find(p.begin(), p.end(), w) == p.end()) p.push_back(w);
    };
    for (const QuadRow &q : rows)
      for (size_t a = 0; a < q.vars.size(); ++a)
        for (size_t b = 0; b < q.vars.size(); ++b)
          if (q.coef(a, b) != 0) {
            add(q.vars[a], q.vars[b]);
            if (q.vars[a] != q.vars[b]) add(q.vars[b], q.vars[a]);
          }
    std::vector<char> mark(static_cast<size_t>(m), 0);
    std::vector<int> count(static_cast<size_t>(m), 0);
    std::vector<Pair> pairs;
    for (int j = 0; j < n; ++j) {
      std::fill(count.begin(), count.end(), 0);
      for (int k : partners[static_cast<size_t>(j)]) {
        eligible_rows(P, k, mark);
        if (std::find(mark.begin(), mark.end(), 1) == mark.end()) break;
        for (int r = 0; r < m; ++r)
          if (mark[static_cast<size_t>(r)]) ++count[static_cast<size_t>(r)];
      }
      if (*std::max_element(count.begin(), count.end()) < 2) continue;
      for (int r = 0; r < m; ++r)
        if (count[static_cast<size_t>(r)] >= 2) add_pair(pairs, r, j);
    }
    if (int rc = write_products(M, P, pairs, false)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int AddBlendQPCons(ZQmodel *M) {
  ZQmodel *P = M ? M->parent : nullptr;
  if (!usable(M, P)) return 0;
  const int m = P->ncons;
  try {
    std::vector<QuadRow> rows;
    if (int rc = quadratic_rows(P, rows)) return rc;
    std::vector<char> mark(static_cast<size_t>(m), 0);
    std::vector<int> count(static_cast<size_t>(m), 0);
    std::vector<Pair> pairs;
    for (const QuadRow &q : rows)
      for (size_t a = 0; a < q.vars.size(); ++a) {
        std::fill(count.begin(), count.end(), 1);
        int largest = 0;
        for (size_t b = 0; b < q.vars.size(); ++b) {
          if (q.coef(a, b) == 0) continue;
          eligible_rows(P, q.vars[b], mark);
          if (std::find(mark.begin(), mark.end(), 1) == mark.end()) break;
          bool kept = false;
          for (int r = 0; r < m; ++r) {
            int &c = count[static_cast<size_t>(r)];
            c = c != 0 && mark[static_cast<size_t>(r)] ? c + 1 : 0;
            largest = std::max(largest, c);
            kept = kept || c != 0;
          }
          if (!kept) break;
        }
        if (largest > 2)
          for (int r = 0; r < m; ++r)
            if (count[static_cast<size_t>(r)] >= 3) add_pair(pairs, r, q.vars[a]);
      }
    // The product rows follow the sign rule of the RLT rows: a row kept in
    // its type would hold only where x_t is not negative.
    if (int rc = write_products(M, P, pairs, true)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

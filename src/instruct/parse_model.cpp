// The row parser: every row of the loaded lists is run once in form
// analysis, and the forms left at the bottom of the stack are split into
// the row's linear part (a coefficient per variable, or a mark for a
// variable that enters nonlinearly), its constant and its quadratic terms.
// The parts go into the store's structure arrays, in column order for the
// matrix load; the row's class and a property code go into its list.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "instruct/deriv.h"
#include "simplex/poll.h"

namespace {

// One nonzero met while the rows are walked in order.
struct RowNonzero {
  int row;      // row of the list
  int col;      // variable
  int flag;     // 1 when the variable enters the row nonlinearly
  double coef;  // coefficient, 0 when nonlinear
};

struct ParseResult {
  std::vector<RowNonzero> con;  // constraint nonzeros in row order
  std::vector<RowNonzero> obj;  // nonzeros of objective 0
};

void note_coef(ZQmodel *m, double a, int row, int col) {
  const double v = std::fabs(a);
  if (v == 0.0) return;
  if (v < m->inst_min_coef)
    m->inst_min_coef = v, m->inst_min_coef_row = row, m->inst_min_coef_col = col;
  if (v > m->inst_max_coef)
    m->inst_max_coef = v, m->inst_max_coef_row = row, m->inst_max_coef_col = col;
}

double frac(double v) { return v - std::floor(v); }

// An equality row of integer variables with coefficients in [-1, 1] and at
// most one continuous variable of coefficient +-1 makes that variable
// integral too.
void implied_integer(Instruction &st, const std::vector<RowNonzero> &nz, size_t from, double c) {
  const double eps = st.reserved[4];
  if (frac(std::fabs(c)) > eps) return;
  int cont = -1;
  for (size_t k = from; k < nz.size(); ++k) {
    const RowNonzero &z = nz[k];
    const char t = st.vars.types[static_cast<size_t>(z.col)];
    const double a = std::fabs(z.coef);
    if (t == 'I' || t == 'B') {
      if (a > 1 || frac(a) > eps) return;
    } else {
      if (cont >= 0 || a != 1.0) return;
      cont = z.col;
    }
  }
  if (cont >= 0) {
    st.vars.types[static_cast<size_t>(cont)] = 'I';
    ++st.vars.nint;
  }
}

// Appends the quadratic terms of the form left at slot 0.
void take_quadratic(Instruction &st, int qf, int row) {
  const TermPool &pool = st.pool;
  for (int v = qf; v >= 0; v = pool.next[v])
    for (int p = pool.mark[v]; p >= 0; p = pool.next[p]) {
      int a = pool.var[v] < 0 ? st.const_col : pool.var[v];
      int b = pool.var[p] < 0 ? st.const_col : pool.var[p];
      if (a < b) std::swap(a, b);
      const double val = a != b ? pool.coef[p] / 2 : pool.coef[p];
      st.qterms.push_back({row, a, b, val});
    }
}

// Moves the linear form of slot 0 into `nz`; returns the row's nonlinear count.
int take_linear(ZQmodel *m, Instruction &st, int list, int row, std::vector<RowNonzero> &nz) {
  TermPool &pool = st.pool;
  int nl = 0;
  for (int t = st.lf[0]; t >= 0;) {
    const int nx = pool.next[t], j = pool.var[t];
    const int flag = pool.mark[t] > 0 ? 1 : 0;
    if (flag) {
      ++nl;
      if (!st.nl_var[static_cast<size_t>(j)])
        st.nl_var[static_cast<size_t>(j)] = 1, ++m->rs_gen_counts[3];
    } else if (list == 1) {
      note_coef(m, pool.coef[t], row, j);
    }
    nz.push_back({row, j, flag, flag ? 0.0 : pool.coef[t]});
    ReturnSpace(t, pool);
    t = nx;
  }
  st.lf[0] = -1;
  return nl;
}

int report_progress(ZQmodel *m, Instruction &st, int list, int row) {
  const double total = st.obj.code_len + st.con.code_len;
  const int rows = st.obj.row_cap + st.con.row_cap;
  const int end = (list ? st.con.end : st.obj.end)[static_cast<size_t>(row)];
  if (total >= 1)
    m->rs_gen_percent = 100.0 * ((list ? st.obj.code_len : 0) + end) / total;
  else
    m->rs_gen_percent = 100.0 * (list ? row + 1 : 1) / std::max(rows, 1);
  if (m->relax_depth == 0 && timelapsed(m, st.load_start, 8, 1, -1) < 0)
    return ZQERR_USER_INTERRUPT;
  return 0;
}

// Parses one row and files its parts.
int parse_row(ZQmodel *m, int list, int row, ParseResult &out) {
  Instruction &st = *m->instr;
  Equation &eq = list ? st.con : st.obj;
  double c = 0.0;
  hess_group_clear(st);
  int rc = exec_instruct(m, 0, list, row, 0, 0, 0, st.vars.start.data(), nullptr, nullptr, &c,
                         nullptr, nullptr, nullptr, true);
  if (rc == ZQERR_NUMERIC_INSTABILITY || rc == ZQERR_BAD_STRING_OPERATION ||
      rc == ZQERR_INSTRUCTION_SYNTAX)
    st.error_row = list ? row : -1;
  if (rc) return rc;
  const int cls = eq.cls[static_cast<size_t>(row)];
  const int code = st.conv[0];
  std::vector<RowNonzero> &nz = list ? out.con : out.obj;
  const size_t from = nz.size(), qfrom = st.qterms.size();
  if (list) {
    st.con.constant[static_cast<size_t>(row)] = -c;
    note_coef(m, c, row, -1);
  } else {
    st.obj.constant[static_cast<size_t>(row)] = c;
  }
  const int nl = take_linear(m, st, list, row, nz);
  if (cls == 1) st.quad_flag = 0, st.allquad_flag = 0;
  if (st.qf[0] >= 0) take_quadratic(st, st.qf[0], list ? row : -1);
  FreeQFstk(st.qf.data(), 0, st.pool);
  const int n = static_cast<int>(nz.size() - from);
  if (list && cls == 0 && m->NLPPam_) {
    int relax = 0;
    model_get_int_param(m, ZQ_IPARAM_NLP_CONVEXRELAX, &relax);
    if (relax == -1 && eq.type[static_cast<size_t>(row)] == 'E' && st.vars.nint > 0)
      implied_integer(st, nz, from, c);
  }
  if (!list && row > 0) {
    // Further objectives must be linear; their coefficients are kept dense.
    if (nl > 0 || cls != 0 || n == 0) return ZQERR_NOT_SUPPORTED;
    for (size_t k = from; k < nz.size(); ++k)
      st.obj_dense[static_cast<size_t>(row) * st.vars.count + nz[k].col] = nz[k].coef;
    nz.resize(from);
  }
  // The row's convexity code becomes its property unless one was set.
  if (eq.props[static_cast<size_t>(row)] == 0) eq.props[static_cast<size_t>(row)] = code;
  m->rs_gen_counts[0] += n;
  m->rs_gen_counts[1] += nl;
  if (cls != 0) ++m->rs_gen_counts[2];
  if (list) {
    st.con_part.row_nnz[static_cast<size_t>(row)] = n;
    st.con_part.nl_nnz += nl;
  } else if (row == 0) {
    st.obj_part.row_nnz[0] = n;
    st.obj_part.nl_nnz += nl;
  }
  if (list || row == 0) hess_append_row(st, list ? row : -1, cls, qfrom);
  return report_progress(m, st, list, row);
}

// Column-ordered nonzeros of one part (rows ascending inside a column).
void to_columns(const std::vector<RowNonzero> &nz, int nvars, NonzeroPart &part) {
  part.col_beg.assign(static_cast<size_t>(nvars) + 1, 0);
  for (const RowNonzero &z : nz) ++part.col_beg[static_cast<size_t>(z.col) + 1];
  for (int j = 0; j < nvars; ++j) part.col_beg[j + 1] += part.col_beg[j];
  part.nnz = static_cast<int>(nz.size());
  part.nz_index.assign(nz.size(), 0), part.nz_flag.assign(nz.size(), 0);
  part.coef.assign(nz.size(), 0.0);
  std::vector<int> fill(part.col_beg.begin(), part.col_beg.end() - 1);
  for (const RowNonzero &z : nz) {
    const int at = fill[static_cast<size_t>(z.col)]++;
    part.nz_index[at] = z.row, part.nz_flag[at] = z.flag, part.coef[at] = z.coef;
  }
}

}  // namespace

int instruct_parse(ZQmodel *model) {
  Instruction &st = *model->instr;
  ParseResult out;
  st.allquad_flag = 1;
  if (int rc = hess_structure_start(model, st)) return rc;
  for (int i = 0; i < st.obj.nrows; ++i)
    if (int rc = parse_row(model, 0, i, out)) return rc;
  for (int i = 0; i < st.con.nrows; ++i)
    if (int rc = parse_row(model, 1, i, out)) return rc;
  std::vector<NlEntry> nl;
  for (const RowNonzero &z : out.obj)
    if (z.flag && z.row == 0) nl.push_back({-1, z.col});
  for (const RowNonzero &z : out.con)
    if (z.flag) nl.push_back({z.row, z.col});
  if (int rc = SetupNLPInfo(st, st.con.nrows, nl)) return rc;
  to_columns(out.obj, st.vars.count, st.obj_part);
  to_columns(out.con, st.vars.count, st.con_part);
  for (size_t k = 0; k < out.obj.size(); ++k)
    if (st.vars.count > 0) st.obj_dense[static_cast<size_t>(out.obj[k].col)] = out.obj[k].coef;
  if (model->relax_depth == 0 && timelapsed(model, st.load_start, 8, 1, -1) < 0)
    return ZQERR_USER_INTERRUPT;
  return 0;
}

extern "C" ZQ_API int ZQparseModel(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->instr || !model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  try {
    if (int rc = AllocSV2(*model->instr)) return rc;
    model->instr->pool.free_head = 0;
    return instruct_parse(model);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

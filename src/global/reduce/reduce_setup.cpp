// Set-up of a model reduction: the work copies of the matrix by columns
// and by rows (active entries first), the right-hand sides, bounds and row
// types, the nonlinear marks of entries, rows and variables, and the
// protected variables that no row may fix or substitute: semicontinuous
// columns, members of sets, and the variables of variable lists in the
// code (whose words are copied unchanged into the reduced code).
#include <cmath>

#include "global/reduce/reduce_work.h"
#include "model/model_access.h"

namespace {

// Builds the starting state of a reduction in ReduceWork and answers a few numeric questions for
// the later phases. reduce_setup gathers the entries column by column, turns them into the row
// copy, then takes over right-hand sides, row types, bounds and costs, so that fixings can move
// bounds and right-hand sides without touching the model's arrays. The order matters: the row copy
// is made from the finished column copy, and the vector sizes come from n and nrows, which are set
// first.
constexpr double kInfinity = 1e30;

// Appends to crow, cval and entry_nl in step, so the three share one index. The record must come
// in empty, because the column starts are read off the size of crow: columns of 2, 0 and 3 entries
// give cbeg 0, 2, 2, 5. A single nonlinear entry marks the whole variable.
void copy_columns(ReduceWork &w, std::vector<char> &entry_nl) {
  std::vector<std::vector<ColumnEntry>> columns;
  model_column_entries(w.m, columns, w.obj_nl);
  w.cbeg.assign(static_cast<size_t>(w.n) + 1, 0);
  w.ccnt.assign(static_cast<size_t>(w.n), 0);
  w.nl_var.assign(static_cast<size_t>(w.n), 0);
  for (int j = 0; j < w.n; ++j) {
    for (const ColumnEntry &e : columns[static_cast<size_t>(j)]) {
      w.crow.push_back(e.row);
      w.cval.push_back(e.coef);
      entry_nl.push_back(e.nonlinear);
      if (e.nonlinear) w.nl_var[static_cast<size_t>(j)] = 1;
    }
    w.cbeg[static_cast<size_t>(j) + 1] = static_cast<int>(w.crow.size());
    w.ccnt[static_cast<size_t>(j)] = static_cast<int>(columns[static_cast<size_t>(j)].size());
    if (w.obj_nl[static_cast<size_t>(j)]) w.nl_var[static_cast<size_t>(j)] = 1;
  }
}

int copy_rows(ReduceWork &w, const std::vector<char> &entry_nl) {
  const size_t nnz = w.crow.size();
  w.rbeg.assign(static_cast<size_t>(w.nrows) + 1, 0);
  // The spare element keeps the arrays non-empty for a matrix without entries.
  w.rcol.assign(nnz + 1, 0), w.rval.assign(nnz + 1, 0.0);
  std::vector<double> flags(nnz + 1, 0.0), rflags(nnz + 1, 0.0);
  for (size_t p = 0; p < nnz; ++p) flags[p] = entry_nl[p];
  std::vector<int> cols(nnz + 1);
  if (int rc = ZQCCS2CRS_0(w.nrows, w.n, w.cbeg.data(), w.ccnt.data(), w.crow.data(), w.cval.data(),
                           w.rbeg.data(), w.rcol.data(), w.rval.data()))
    return rc;
  // ZQCCS2CRS_0 carries one value array per run, so the nonlinear flags go through a second run as
  // doubles. The pattern is the same, so rflags[k] belongs to the entry at rcol[k]; the column
  // indexes of this run land in cols and are not used.
  if (int rc = ZQCCS2CRS_0(w.nrows, w.n, w.cbeg.data(), w.ccnt.data(), w.crow.data(), flags.data(),
                           w.rbeg.data(), cols.data(), rflags.data()))
    return rc;
  w.rnl.assign(nnz + 1, 0);
  w.row_nl.assign(static_cast<size_t>(w.nrows), 0);
  w.rcnt.assign(static_cast<size_t>(w.nrows), 0);
  for (int i = 0; i < w.nrows; ++i) {
    w.rcnt[static_cast<size_t>(i)] = w.rbeg[static_cast<size_t>(i) + 1] - w.rbeg[static_cast<size_t>(i)];
    for (int k = w.rbeg[static_cast<size_t>(i)]; k < w.rbeg[static_cast<size_t>(i) + 1]; ++k)
      if (rflags[static_cast<size_t>(k)] != 0.0) w.rnl[static_cast<size_t>(k)] = 1, w.row_nl[static_cast<size_t>(i)] = 1;
  }
  return 0;
}

// Variables named in a variable list of any objective or row.
void protect_listed(ReduceWork &w) {
  const Instruction &st = *w.m->instr;
  for (const Equation *eq : {&st.obj, &st.con}) {
    const int *code = eq->code.data();
    for (int pc = 0; pc < eq->code_len;) {
      const int words = instruction_words(code, pc, eq->code_len);
      if (words < 0) return;
      if (code[pc] == EP_VPUSH_VAR)
        for (int q = pc + 2; q < pc + words; ++q)
          if (code[q] >= 0 && code[q] < w.n) w.state[static_cast<size_t>(code[q])] = 2 * w.n;
      pc += words;
    }
  }
}

void copy_variables(ReduceWork &w) {
  ZQmodel *m = w.m;
  const size_t n = static_cast<size_t>(w.n);
  w.lb.assign(m->lb, m->lb + n), w.ub.assign(m->ub, m->ub + n);
  w.val.assign(n, 0.0);
  w.cost.assign(m->cost, m->cost + n);
  // Must come before the protection marks below, which overwrite kKept with 2 * n.
  w.state.assign(n, kKept), w.fix_row.assign(n, -1);
  w.is_int.assign(n, 0);
  for (int j = 0; j < w.n; ++j)
    if (m->vartype && m->vartype[j] != 'C') w.is_int[static_cast<size_t>(j)] = 1;
  for (int k = 0; k < m->nsc; ++k) w.state[static_cast<size_t>(m->sc_col[k])] = 2 * w.n;
  for (int s = 0; s < m->nsets; ++s) {
    // Without set_cnt the sets are contiguous: starts 0, 3, 5 give sets of 3 and 2 members.
    const int b = m->set_beg[s], c = m->set_cnt ? m->set_cnt[s] : m->set_beg[s + 1] - b;
    for (int q = b; q < b + c; ++q) w.state[static_cast<size_t>(m->set_col[q])] = 2 * w.n;
  }
  protect_listed(w);
}

}  // namespace

int reduce_setup(ReduceWork &w, ZQmodel *m) {
  w.m = m, w.n = m->nvars, w.nrows = m->ncons;
  double flt = 1e-7, inttol = 1e-6;
  model_get_dou_param(m, ZQ_DPARAM_GOP_FLTTOL, &flt);
  model_get_dou_param(m, ZQ_DPARAM_MIP_INTTOL, &inttol);
  // With flt = 1e-7, bounds count as meeting when they are at most tau = 1e-6 apart.
  w.tau = 10 * flt, w.phi = flt, w.iota = inttol;
  std::vector<char> entry_nl;
  copy_columns(w, entry_nl);
  if (int rc = copy_rows(w, entry_nl)) return rc;
  w.rhs.assign(m->rhs, m->rhs + w.nrows);
  w.type.assign(m->contype, m->contype + w.nrows);
  w.kind.assign(static_cast<size_t>(w.nrows), kRowKept);
  copy_variables(w);
  w.nums = m->instr->nums;
  return 0;
}

bool reduce_is_fractional(const ReduceWork &w, double v) {
  const double f = v - std::trunc(v);
  return w.iota < std::fabs(f) && std::fabs(f) < 1 - w.iota;
}

bool reduce_infinite(double bound) { return std::fabs(bound) >= kInfinity; }

int reduce_row_value(ReduceWork &w, int row, int var, double at, double *f) {
  std::vector<double> x = w.val;
  for (int j = 0; j < w.n; ++j)
    if (w.state[static_cast<size_t>(j)] < 0 || w.state[static_cast<size_t>(j)] >= w.n) x[static_cast<size_t>(j)] = 0.0;
  // Set after the zeroing, so `at` wins whatever the state of var is. single_value relies on this:
  // for 2x + y - 7 with y fixed at 3, at = 0 gives -4, and -f0 / a yields x = 2.
  if (var >= 0) x[static_cast<size_t>(var)] = at;
  return ZQexecuteInstruct(w.m, 1, 1, row, 0, 0, 0, x.data(), nullptr, nullptr, f, nullptr, nullptr,
                           nullptr);
}

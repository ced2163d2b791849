// The nonlinear structure of the rows that derivative work relies on: per
// row the variables that occur nonlinearly (numbered 0 .. n-1 in ascending
// variable order, the row-variable positions), the two-way map between
// variables and positions for the row being differentiated, the linear
// nonzeros of every row as index-linked lists over the model's own arrays,
// and the cached constant Hessian of every quadratic row.
#include <algorithm>
#include <new>

#include "instruct/deriv.h"

namespace {

// Sizes the position map and the row variable list for the store's
// variables; a grown map is refilled with -1.
int size_maps(DerivWork &dw, int nvars) {
  try {
    // The map only grows, and growing wipes every position, so positions written before a growth
    // are lost. While it is large enough, earlier entries stay as they were.
    if (static_cast<int>(dw.pos.size()) < nvars) dw.pos.assign(static_cast<size_t>(nvars), -1);
    if (static_cast<int>(dw.rowvars.size()) < nvars) dw.rowvars.resize(static_cast<size_t>(nvars));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Positions of the variables marked nonlinear in a stretch's linear form.
int stretch_vars(ZQmodel *model, int sel, int first, int end, const double *x, int *count) {
  Instruction &st = *model->instr;
  DerivWork &dw = st.dw;
  double v = 0;
  int rc = exec_instruct(model, 0, sel, -1, 0, first, end, x, nullptr, nullptr, &v, nullptr,
                         nullptr, nullptr, true);
  // Only the marks of the linear form are used here, not the value at x, so a numeric failure at
  // this point does not stop the count.
  if (rc && rc != ZQERR_NUMERIC_INSTABILITY) return rc;
  TermPool &pool = st.pool;
  int n = 0;
  for (int t = st.lf[0]; t >= 0; t = pool.next[t])
    if (pool.mark[t] == 1) ++n;
  // Positions are handed out from the top down, which is why the marked terms are counted first:
  // with three of them, the first one met gets 2 and the last gets 0.
  int k = n;
  for (int t = st.lf[0]; t >= 0; t = pool.next[t])
    if (pool.mark[t] == 1) {
      --k;
      dw.pos[static_cast<size_t>(pool.var[t])] = k;
      dw.rowvars[static_cast<size_t>(k)] = pool.var[t];
    }
  FreeLF(st.lf[0], pool), FreeQF(&st.qf[0], pool);
  // FreeLF gets the head by value, so it is reset here; otherwise the next walk would follow freed
  // terms.
  st.lf[0] = -1;
  *count = n;
  return 0;
}

}  // namespace

// Packs the nonlinear entries into one array, the objective's variables first and then each row's,
// with nl_beg holding the row starts. Each stretch is sorted, so that positions follow ascending
// variable order.
int SetupNLPInfo(Instruction &st, int ncons, const std::vector<NlEntry> &entries) {
  DerivWork &dw = st.dw;
  try {
    dw.nl_beg.assign(static_cast<size_t>(ncons) + 1, 0);
    dw.nl_vars.clear();
    dw.nl_obj = dw.nl_con = 0;
    for (const NlEntry &e : entries)
      if (e.row < 0)
        dw.nl_vars.push_back(e.col), ++dw.nl_obj;
      else
        ++dw.nl_beg[static_cast<size_t>(e.row) + 1], ++dw.nl_con;
    // With no entries nl_beg stays empty, so readers must test nl_vars before indexing it.
    if (dw.nl_obj + dw.nl_con == 0) {
      dw.nl_beg.clear();
      return size_maps(dw, st.vars.count);
    }
    std::sort(dw.nl_vars.begin(), dw.nl_vars.end());
    // The counts sit one place to the right, so a running sum starting from the objective's length
    // turns them into starts: an objective with 2 variables and rows with 3 and 1 give 2, 5, 6.
    dw.nl_beg[0] = dw.nl_obj;
    for (int r = 0; r < ncons; ++r) dw.nl_beg[r + 1] += dw.nl_beg[r];
    dw.nl_vars.resize(static_cast<size_t>(dw.nl_obj + dw.nl_con));
    std::vector<int> fill(dw.nl_beg.begin(), dw.nl_beg.end() - 1);
    for (const NlEntry &e : entries)
      if (e.row >= 0) dw.nl_vars[static_cast<size_t>(fill[static_cast<size_t>(e.row)]++)] = e.col;
    for (int r = 0; r < ncons; ++r)
      std::sort(dw.nl_vars.begin() + dw.nl_beg[r], dw.nl_vars.begin() + dw.nl_beg[r + 1]);
    // Cached Hessians are indexed by row positions, which the new lists may have changed.
    dw.qhes.clear();
    dw.qhes_len = 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  st.cached_row_key = -2;
  return size_maps(dw, st.vars.count);
}

// Threads the nonzeros into one list per row, head 0 for the objective and i + 1 for row i.
// Elements 0 to n-1 stand for cost entries, and element n + k for matrix nonzero k. Links are
// one-based with 0 as the end, and in constraint lists they hold k + 1 without the n: for n = 3
// and k = 4, element 7 is linked as 5.
int SetupLNNZInfo(ZQmodel *m) {
  Instruction &st = *m->instr;
  DerivWork &dw = st.dw;
  const int n = m->nvars, ncons = m->ncons;
  long long nnz = 0;
  // The furthest column end is taken rather than the sum of lengths, because elements are indexed
  // by k even if columns leave gaps.
  for (int j = 0; j < n && m->acol_len; ++j) nnz = std::max<long long>(nnz, m->acol_beg[j] + m->acol_len[j]);
  try {
    dw.lnz_head.assign(static_cast<size_t>(ncons) + 1, 0);
    dw.lnz_next.assign(static_cast<size_t>(n + nnz), 0);
    dw.lnz_col.assign(static_cast<size_t>(n + nnz), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int i = 0; i < n && m->cost; ++i) {
    if (m->cost[i] == 0.0) continue;
    dw.lnz_col[i] = i;
    dw.lnz_next[i] = dw.lnz_head[0];
    dw.lnz_head[0] = i + 1;
  }
  for (int j = 0; j < n && m->acol_len; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      if (m->acoef[k] == 0.0) continue;
      const size_t e = static_cast<size_t>(n + k);
      int &head = dw.lnz_head[static_cast<size_t>(m->arow[k]) + 1];
      dw.lnz_col[e] = j;
      dw.lnz_next[e] = head;
      // Inserting at the head makes a row's list run from its highest column to its lowest.
      head = k + 1;
    }
  return 0;
}

int setup_row_nlvar_vec(ZQmodel *model, int row, int sel, int first, int end, const double *x,
                        int *count) {
  Instruction &st = *model->instr;
  DerivWork &dw = st.dw;
  if (int rc = size_maps(dw, st.vars.count)) return rc;
  if (row == -1) return stretch_vars(model, sel, first, end, x, count);
  // The objective's list does not depend on the row index, also in a model
  // without constraints.
  if (row < -1 || (sel == 1 && row >= st.con.nrows) || (sel == 0 && row >= st.obj.nrows))
    return ZQERR_INTERNAL_ERROR;
  int b = 0, e = 0;
  if (!dw.nl_vars.empty()) {
    b = sel == 1 ? dw.nl_beg[static_cast<size_t>(row)] : 0;
    e = sel == 1 ? dw.nl_beg[static_cast<size_t>(row) + 1] : dw.nl_obj;
    if (sel == 0 && row > 0) e = 0;  // further objectives are linear
  }
  for (int k = b; k < e; ++k) {
    const int j = dw.nl_vars[static_cast<size_t>(k)];
    dw.rowvars[static_cast<size_t>(k - b)] = j;
    // For nonlinear variables 2, 5 and 9, pos[5] becomes 1. Entries of other variables are not
    // touched.
    dw.pos[static_cast<size_t>(j)] = k - b;
  }
  *count = e - b;
  return 0;
}

namespace {

// The quadratic form of a row as a packed Hessian over the row's positions.
int extract_row_hessian(ZQmodel *model, int row, int sel, std::vector<double> &vec, int *found) {
  Instruction &st = *model->instr;
  DerivWork &dw = st.dw;
  // The position map and nrowvars must already describe this row.
  const int n = dw.nrowvars;
  int saved = 1;
  model_get_int_param(model, ZQ_IPARAM_NLP_QUADCHK, &saved);
  ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_QUADCHK, 1);
  Equation &eq = sel ? st.con : st.obj;
  const int cls = eq.cls[static_cast<size_t>(row)];
  double v = 0;
  int rc = exec_instruct(model, 0, sel, row, 0, 0, 0, st.vars.start.data(), nullptr, nullptr, &v,
                         nullptr, nullptr, nullptr, true);
  ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_QUADCHK, saved);
  // The row's class is put back after the run, leaving the caller to decide it from the outcome.
  eq.cls[static_cast<size_t>(row)] = cls;
  TermPool &pool = st.pool;
  FreeLF(st.lf[0], pool);
  st.lf[0] = -1;
  if (rc) return FreeQF(&st.qf[0], pool), rc;
  *found = st.qf[0] >= 0;
  if (!*found) return 0;
  vec.assign(static_cast<size_t>(hes_length(n, 2)), 0.0);
  for (int r = st.qf[0]; r >= 0; r = pool.next[r]) {
    const int vr = pool.var[r];
    if (vr < 0) continue;
    // Each outer term names one variable, and its mark heads the list of that variable's partners.
    for (int t = pool.mark[r]; t >= 0; t = pool.next[t]) {
      const int vj = pool.var[t];
      if (vj < 0) continue;
      const int pa = dw.pos[static_cast<size_t>(vr)], pb = dw.pos[static_cast<size_t>(vj)];
      if (pa < 0 || pb < 0) continue;
      const int a = std::max(pa, pb), b2 = std::min(pa, pb);
      // The lower triangle starts after n + 2 leading entries: n = 3, a = 2, b2 = 1 gives index 9.
      // A square's coefficient doubles, so 3x*x + 4x*y stores 6 and 4. Adding merges x*y with y*x.
      vec[static_cast<size_t>(n + a * (a + 1) / 2 + b2 + 2)] +=
          vr == vj ? 2 * pool.coef[t] : pool.coef[t];
    }
  }
  FreeQF(&st.qf[0], pool);
  return 0;
}

void copy_to_slot0(DerivWork &dw, const std::vector<double> &vec) {
  // The target must be at least as long as the cached vector; its remainder is zeroed.
  std::vector<double> &h = dw.hes[0];
  std::fill(h.begin(), h.end(), 0.0);
  std::copy(vec.begin(), vec.end(), h.begin());
  h[0] = 1.0;
}

}  // namespace

// Class 1 means not yet extracted, 2 extracted, and 3 that no quadratic form was found. A return
// of 0 covers rows that do not qualify, so callers must read found.
int setup_row_qp2hesvec(ZQmodel *model, int row, int sel, int copy, int *found) {
  if (found) *found = 0;
  Instruction &st = *model->instr;
  DerivWork &dw = st.dw;
  Equation &eq = sel ? st.con : st.obj;
  if (row < 0 || row >= eq.nrows) return 0;
  int &cls = eq.cls[static_cast<size_t>(row)];
  if (cls != 1 && cls != 2) return 0;
  const size_t slot = sel ? static_cast<size_t>(row) + 1 : 0;
  try {
    if (dw.qhes.size() < static_cast<size_t>(st.con.nrows) + 1)
      dw.qhes.resize(static_cast<size_t>(st.con.nrows) + 1);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  std::vector<double> &vec = dw.qhes[slot];
  // Class 2 with an empty vector occurs once SetupNLPInfo has dropped the cache; the Hessian is
  // then extracted again.
  if (cls == 2 && !vec.empty()) {
    if (copy) copy_to_slot0(dw, vec);
    if (found) *found = 1;
    return 0;
  }
  int got = 0;
  try {
    if (int rc = extract_row_hessian(model, row, sel, vec, &got)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (!got) {
    // Class 3 makes later calls return early, whereas an error above leaves the class unchanged
    // and allows another attempt.
    cls = 3;
    return 0;
  }
  cls = 2;
  dw.qhes_len = std::max(dw.qhes_len, static_cast<int>(vec.size()));
  if (copy) copy_to_slot0(dw, vec);
  if (found) *found = 1;
  return 0;
}

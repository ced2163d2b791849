// Linearizing indicator constraints with big-M terms and taking the
// linearization back, artificial penalty columns for an infeasible start,
// and setting branching priorities of listed columns.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "model/structured_data.h"
#include "nlp/warm.h"

namespace {

constexpr int kArtAlreadyAdded = 2062;
constexpr int kServeEveryRow = 1;  // penalty flag: linear rows too

double dparam(ZQmodel *m, int id, double dflt) {
  double v = dflt;
  if (model_get_dou_param(m, id, &v) != 0) return dflt;
  return v;
}

bool mip_verbose(ZQmodel *m) {
  int level = 0;
  model_get_int_param(m, ZQ_IPARAM_MIP_PRINTLEVEL, &level);
  return level > 8;
}

// The coefficient of column j in row i, NaN when the column has no entry
// there.
double entry_of(const ZQmodel *m, int j, int i) {
  const int beg = m->acol_beg[j], end = beg + m->acol_len[j];
  for (int p = beg; p < end; ++p)
    if (m->arow[p] == i) return m->acoef[p];
  return std::numeric_limits<double>::quiet_NaN();
}

// Puts back the indicator column's own entry in its row: the rewrite wrote
// its big-M term there, and a column that had no entry must not keep an
// explicit zero (the model would not be the one loaded).
int restore_entry(ZQmodel *m, int k) {
  const int r = m->ind_row[k], z = m->ind_col[k];
  const double before = m->ind_coef ? m->ind_coef[k] : 0.0;
  if (std::isnan(before)) return ZQdeleteAj(m, z, 1, &r);
  return ZQmodifyAj(m, z, 1, &r, &before);
}

// Takes back the linearization of the first `done` indicators and deletes
// the added rows; the model's indicator state becomes "not applied".
int undo_indicators(ZQmodel *m, int done) {
  int rc = 0;
  if (m->nind_added > 0 && m->ind_added_rows) {
    rc = ZQdeleteConstraints(m, m->nind_added, m->ind_added_rows);
    if (rc) return rc;
    std::free(m->ind_added_rows);
    m->ind_added_rows = nullptr;
    m->nind_added = 0;
  }
  for (int k = 0; k < done; ++k) {
    const int r = m->ind_row[k];
    if ((rc = ZQmodifyConstraintType(m, 1, &r, &m->ind_type[k]))) return rc;
    if ((rc = ZQmodifyRHS(m, 1, &r, &m->ind_rhs[k]))) return rc;
    if ((rc = restore_entry(m, k))) return rc;
  }
  std::free(m->ind_coef);
  m->ind_coef = nullptr;
  m->ind_applied = 0;
  return 0;
}

}  // namespace

int ZQIapplyIndic(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->ind_applied || model->nind <= 0) return 0;
  const double M = dparam(model, ZQ_DPARAM_MIP_LBIGM, 100000.0);
  // Every indicator column must be a 0-1 column before anything changes.
  for (int k = 0; k < model->nind; ++k) {
    const int z = model->ind_col[k];
    if (!model->vartype || model->vartype[z] == 'C' || model->lb[z] != 0.0 || model->ub[z] != 1.0)
      return model_fail(model, ZQERR_ERROR_IN_INPUT);
  }
  int done = 0, rc = 0;
  std::free(model->ind_coef);
  model->ind_coef = struct_alloc<double>(static_cast<size_t>(model->nind));
  if (!model->ind_coef) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  for (int k = 0; k < model->nind; ++k)
    model->ind_coef[k] = entry_of(model, model->ind_col[k], model->ind_row[k]);
  try {
    const int m0 = model->ncons;
    std::vector<int> eq;
    for (int k = 0; k < model->nind; ++k)
      if (model->contype[model->ind_row[k]] == 'E') eq.push_back(k);
    const int q = static_cast<int>(eq.size());
    std::vector<int> copy_row(static_cast<size_t>(model->nind), -1);
    if (q > 0) {
      // Copies of the equality rows as "G" rows, added at once.
      std::vector<int> beg{0}, cols;
      std::vector<double> vals, rhs;
      std::vector<int> rc_cols(static_cast<size_t>(model->nvars) + 1);
      std::vector<double> rc_vals(rc_cols.size());
      for (int k : eq) {
        int cnt = 0;
        double b = 0;
        rc = ZQgetLPConstraintDatai(model, model->ind_row[k], nullptr, &b, &cnt, rc_cols.data(),
                                    rc_vals.data());
        if (rc) return model_fail(model, rc);
        cols.insert(cols.end(), rc_cols.begin(), rc_cols.begin() + cnt);
        vals.insert(vals.end(), rc_vals.begin(), rc_vals.begin() + cnt);
        beg.push_back(static_cast<int>(cols.size()));
        rhs.push_back(b);
      }
      cols.push_back(0), vals.push_back(0);
      std::string types(static_cast<size_t>(q), 'G');
      int *added = struct_alloc<int>(2 * static_cast<size_t>(q));
      if (!added) return model_fail(model, ZQERR_OUT_OF_MEMORY);
      rc = ZQaddConstraints(model, q, types.c_str(), nullptr, beg.data(), vals.data(), cols.data(),
                            rhs.data());
      if (rc) {
        std::free(added);
        return model_fail(model, rc);
      }
      for (int t = 0; t < q; ++t) {
        added[t] = m0 + t;
        copy_row[static_cast<size_t>(eq[static_cast<size_t>(t)])] = m0 + t;
      }
      std::free(model->ind_added_rows);
      model->ind_added_rows = added;
      model->nind_added = q;
    }
    int nle = 0, neq = 0, nge = 0;
    for (; done < model->nind; ++done) {
      const int k = done, r = model->ind_row[k], z = model->ind_col[k];
      const bool on = model->ind_val[k] != 0;
      const double E = on ? M : -M;
      model->ind_type[k] = model->contype[r];
      model->ind_rhs[k] = model->rhs[r];
      const char type = model->contype[r];
      if (type == 'E') {
        const int c = copy_row[static_cast<size_t>(k)];
        if (on) {
          const double br = model->rhs[r] + M, bc = model->rhs[c] - M;
          if ((rc = ZQmodifyRHS(model, 1, &r, &br)) || (rc = ZQmodifyRHS(model, 1, &c, &bc))) break;
        }
        const char L = 'L';
        const int rows[] = {r, c};
        const double v[] = {E, -E};
        if ((rc = ZQmodifyConstraintType(model, 1, &r, &L)) ||
            (rc = ZQmodifyAj(model, z, 2, rows, v)))
          break;
        ++neq;
      } else if (type == 'G') {
        const double br = model->rhs[r] - M, v = -E;
        if ((on && (rc = ZQmodifyRHS(model, 1, &r, &br))) || (rc = ZQmodifyAj(model, z, 1, &r, &v)))
          break;
        ++nge;
      } else {
        const double br = model->rhs[r] + M;
        if ((on && (rc = ZQmodifyRHS(model, 1, &r, &br))) || (rc = ZQmodifyAj(model, z, 1, &r, &E)))
          break;
        ++nle;
      }
    }
    if (rc) {
      // Take back what was done so that a later call starts from the
      // original rows and adds the copies only once.
      undo_indicators(model, done + 1);
      return model_fail(model, rc);
    }
    model->ind_applied = 1;
    if (mip_verbose(model))
      ZQlogmod(model, 1, "\nIndicator rows linearized:%d (nle:%d, neq=%d, nge:%d).", model->nind,
               nle, neq, nge);
    return 0;
  } catch (const std::bad_alloc &) {
    undo_indicators(model, done);
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

int ZQIundoApplyIndic(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->ind_applied) return 0;
  if (int rc = undo_indicators(model, model->nind)) {
    model->ind_applied = 1;
    return model_fail(model, rc);
  }
  if (mip_verbose(model)) ZQlogmod(model, 1, "\nDeleted indicator linearization.");
  return 0;
}

int ZQaddArtColumns(ZQmodel *model, int flags, double penalty) {
  (void)flags;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nart > 0) return model_fail(model, kArtAlreadyAdded);
  const double pen = penalty > 0 ? penalty : 1e8;
  const int n = model->nvars, m = model->ncons;
  try {
    // Every column at a bound near zero; rows that this point violates get
    // an artificial column that can absorb the violation.
    std::vector<double> x(static_cast<size_t>(n)), slack(static_cast<size_t>(m));
    for (int j = 0; j < n; ++j)
      x[static_cast<size_t>(j)] = model->lb[j] > 0 ? model->lb[j] : std::min(model->ub[j], 0.0);
    struct_row_slacks(model, x.data(), slack.data());
    // A row within the feasibility tolerance is not violated; the penalty
    // service serves the others by the sign of their slack.
    const double tol = dparam(model, ZQ_DPARAM_SOLVER_FEASTOL, 1e-7);
    for (double &s : slack)
      if (std::fabs(s) <= tol) s = 0.0;
    int k = 0;
    if (int rc = add_penalties_prob(model, &k, kServeEveryRow, slack.data(), pen))
      return model_fail(model, rc);
    model->nart = k;
    ZQlogmod(model, 1, "\nAdded %d artificial cols with penalty '%g'", k, penalty);
    return 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

int ZQdelArtColumns(ZQmodel *model, int flags) {
  (void)flags;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nart <= 0) return ZQERR_INFO_NOT_AVAILABLE;
  const int k = std::min(model->nart, model->nvars);
  if (int rc = delete_penalties(model, k)) return model_fail(model, rc);
  model->nart = 0;
  ZQlogmod(model, 1, "\nRemoved artificial %d cols", k);
  return 0;
}

int ZQmodifyPriorities(ZQmodel *model, int n, const int *cols, const int *priorities) {
  if (n == 0) return 0;
  if (!model || !cols || !priorities) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->var_priority) {
    model->var_priority = struct_alloc<int>(std::max(model->nvars, model->nvars_alloc), true);
    if (!model->var_priority) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  int changed = 0, rc = 0;
  for (int k = 0; k < n; ++k) {
    const int j = cols[k];
    if (j < 0 || j >= model->nvars) {
      rc = ZQERR_INDEX_OUT_OF_RANGE;
      break;
    }
    if (model->var_priority[j] != priorities[k]) ++changed;
    model->var_priority[j] = priorities[k];
  }
  if (changed) {
    model_presolve_drop(model);
    model_mip_solution_drop(model);
  }
  return rc ? model_fail(model, rc) : 0;
}

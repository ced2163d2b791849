// The linearisation behind the successive-LP solver: from the model's
// nonlinear pattern it lists the nonlinear rows and columns and the matrix
// entries that stand for nonlinear terms, builds a child model holding the
// first-order expansion of the nonlinear rows and objective at the current
// point, re-linearises it as the point moves, appends tangent planes of
// rows declared convex or concave, and measures a point against the true
// rows and objective. Row and objective values come from the model's
// general evaluation callback; a row value is the row's whole activity,
// compared with its right-hand side.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "nlp/slp_state.h"
#include "tarvo.h"

namespace {

constexpr int kEvalValue = 1;       // evaluation kind: value only
constexpr int kEvalPartials = 3;    // value and partials
constexpr double kUnevaluated = 1e30;
constexpr int kTangentPoints = 5;   // the set-up's points l + (u - l) k / 5, k = 0..5
constexpr double kHugeCut = 1e20;   // cuts with larger numbers are not added
constexpr int kPropConvex = 3, kPropConcave = 4, kPropQuasiConvex = 5, kPropQuasiConcave = 6;

ZQ_FDE_FUNC fde_of(const ZQmodel *m) { return reinterpret_cast<ZQ_FDE_FUNC>(m->cb_fde); }

bool quadratic(const ZQmodel *m) { return m->nqc_nnz > 0 && m->nqcrows > 0 && m->qc_row; }

// Block of row `row` (-1 the objective), -1 none.
int block_of(const ZQmodel *m, int row) {
  for (int b = 0; b < m->nqcrows; ++b)
    if (m->qc_row[b] == row && m->qc_cnt[b] > 0) return b;
  return -1;
}

// A quadratic model's row (or objective) at x from its own data: the whole
// activity (objective: with the constant) and the partials of `cols`.
void quadratic_eval(SlpState &s, int row, const double *x, const std::vector<int> &cols,
                    double *value) {
  ZQmodel *m = s.model;
  std::vector<double> &d = s.partials;
  std::fill(d.begin(), d.end(), 0.0);
  double v = 0.0;
  for (int j = 0; j < s.n; ++j) {
    if (row < 0) {
      v += m->cost[j] * x[j], d[j] = m->cost[j];
      continue;
    }
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k)
      if (m->arow[k] == row) v += m->acoef[k] * x[j], d[j] += m->acoef[k];
  }
  const int b = block_of(m, row);
  for (int k = b < 0 ? 0 : m->qc_beg[b]; b >= 0 && k < m->qc_beg[b] + m->qc_cnt[b]; ++k) {
    const int i = m->qc_col1[k], j = m->qc_col2[k];
    const double q = m->qc_val[k];
    if (i == j) {
      v += 0.5 * q * x[i] * x[i], d[i] += q * x[i];
    } else {
      v += q * x[i] * x[j], d[i] += q * x[j], d[j] += q * x[i];
    }
  }
  (void)cols;
  *value = v;
}

// Row value (base 0; row -1 the objective, without its constant) with the
// partials of `cols` written into s.partials by column; false when it
// cannot be evaluated.
bool eval_with_partials(SlpState &s, int row, const double *x, const std::vector<int> &cols,
                        double *value) {
  if (quadratic(s.model)) {
    quadratic_eval(s, row, x, cols, value);
    return std::isfinite(*value);
  }
  ZQ_FDE_FUNC fde = fde_of(s.model);
  if (!fde) return false;
  std::vector<int> c(cols);
  for (int j : cols) s.partials[j] = 0.0;
  int nfail = 0;
  *value = 0.0;
  fde(s.model, s.model->cb_fde_data, 0, row, kEvalPartials, const_cast<double *>(x), 1, c.data(),
      static_cast<int>(c.size()), value, s.partials.data(), &nfail);
  if (nfail) return false;
  for (int j : cols)
    if (!std::isfinite(s.partials[j])) return false;
  return std::isfinite(*value);
}

bool eval_value(SlpState &s, int row, const double *x, double *value) {
  if (quadratic(s.model)) {
    quadratic_eval(s, row, x, {}, value);
    return std::isfinite(*value);
  }
  ZQ_FDE_FUNC fde = fde_of(s.model);
  if (!fde) return false;
  int nfail = 0;
  *value = 0.0;
  fde(s.model, s.model->cb_fde_data, 0, row, kEvalValue, const_cast<double *>(x), 1, nullptr, 0,
      value, nullptr, &nfail);
  return nfail == 0 && std::isfinite(*value);
}

// The columns of each quadratic block, as nonlinear entries of its row.
void list_quadratic_entries(SlpState &s, std::vector<std::vector<int>> &by_row,
                            std::vector<std::vector<int>> &by_col) {
  ZQmodel *m = s.model;
  for (int b = 0; b < m->nqcrows; ++b) {
    std::vector<int> cols;
    for (int k = m->qc_beg[b]; k < m->qc_beg[b] + m->qc_cnt[b]; ++k)
      cols.push_back(m->qc_col1[k]), cols.push_back(m->qc_col2[k]);
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    const int r = m->qc_row[b];
    if (r < 0) {
      s.obj_cols = cols;
      continue;
    }
    for (int j : cols) by_row[static_cast<size_t>(r)].push_back(j), by_col[static_cast<size_t>(j)].push_back(r);
  }
}

// The nonlinear entries of every column: the model's nonlinear pattern, or
// the columns of its quadratic blocks.
void list_nonlinear_entries(SlpState &s, std::vector<char> &is_nl_entry) {
  ZQmodel *m = s.model;
  s.row_pos.assign(static_cast<size_t>(s.m), -1);
  std::vector<std::vector<int>> by_row(static_cast<size_t>(s.m)), by_col(static_cast<size_t>(s.n));
  for (int j = 0; m->nlp_beg && m->nlp_len && m->nlp_pos && j < s.n; ++j)
    for (int q = 0; q < m->nlp_len[j]; ++q) {
      const int k = m->acol_beg[j] + m->nlp_pos[m->nlp_beg[j] + q];
      by_row[static_cast<size_t>(m->arow[k])].push_back(j);
      by_col[static_cast<size_t>(j)].push_back(m->arow[k]);
    }
  if (quadratic(m)) list_quadratic_entries(s, by_row, by_col);
  for (int j = 0; j < s.n; ++j) {
    if (by_col[static_cast<size_t>(j)].empty()) continue;
    const std::vector<int> &rows = by_col[static_cast<size_t>(j)];
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k)
      if (std::find(rows.begin(), rows.end(), m->arow[k]) != rows.end())
        is_nl_entry[static_cast<size_t>(k)] = 1;
    s.nl_cols.push_back(j);
    s.col_rows.push_back(rows);
  }
  for (int i = 0; i < s.m; ++i) {
    if (by_row[static_cast<size_t>(i)].empty()) continue;
    s.row_pos[static_cast<size_t>(i)] = static_cast<int>(s.nl_rows.size());
    s.nl_rows.push_back(i);
    s.row_nl.push_back(std::move(by_row[static_cast<size_t>(i)]));
  }
}

// The linear entries of the nonlinear rows.
void list_linear_entries(SlpState &s, const std::vector<char> &is_nl_entry) {
  ZQmodel *m = s.model;
  s.row_lin.assign(s.nl_rows.size(), {});
  s.row_a.assign(s.nl_rows.size(), {});
  for (int j = 0; j < s.n; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      const int p = s.row_pos[static_cast<size_t>(m->arow[k])];
      if (p < 0 || is_nl_entry[static_cast<size_t>(k)] || m->acoef[k] == 0.0) continue;
      s.row_lin[static_cast<size_t>(p)].push_back(j);
      s.row_a[static_cast<size_t>(p)].push_back(m->acoef[k]);
    }
}

bool is_convex_kind(int p) { return p == kPropConvex || p == kPropQuasiConvex; }
bool is_concave_kind(int p) { return p == kPropConcave || p == kPropQuasiConcave; }

void read_properties(SlpState &s) {
  if (!s.model->instr) return;
  for (const SpecialEquation &e : s.model->instr->special)
    if (e.row >= 0 && (is_convex_kind(e.property) || is_concave_kind(e.property)))
      s.props.push_back({e.row, e.property, e.cols});
}

int row_property(SlpState &s, int row) {
  for (const SlpProperty &p : s.props)
    if (p.row == row) return p.property;
  return 0;
}

// The model counts as convex unless a nonlinear objective or a nonlinear
// row is not declared with the matching property.
bool convexity_verdict(SlpState &s) {
  ZQmodel *m = s.model;
  if (s.nonlinear_objective()) {
    int p = 0;
    if (m->instr) instruct_get_property(m, -1, &p);
    if (m->objsense == ZQ_MAX ? p != kPropConcave : p != kPropConvex) return false;
  }
  for (int i : s.nl_rows) {
    const char t = m->contype[i];
    const int p = row_property(s, i);
    if (t == 'E') return false;
    if (t == 'L' && !is_convex_kind(p)) return false;
    if (t == 'G' && !is_concave_kind(p)) return false;
  }
  return true;
}

// The linearisation at x0: objective constant and partials, the nonlinear
// rows' right-hand sides and the partials of their nonlinear entries.
struct Linearisation {
  double obj_const = 0.0;
  std::vector<double> obj_g;               // per objective column
  std::vector<double> rhs;                 // per nonlinear row
  std::vector<std::vector<double>> coef;   // per nonlinear row, per its nonlinear column
};

int linearise_objective(SlpState &s, Linearisation &L) {
  ZQmodel *m = s.model;
  if (!s.nonlinear_objective()) return 0;
  double f = 0.0;
  if (!eval_with_partials(s, -1, s.x0.data(), s.obj_cols, &f)) return ZQERR_NUMERIC_INSTABILITY;
  std::vector<char> is_obj(static_cast<size_t>(s.n), 0);
  L.obj_g.clear();
  L.obj_const = f + m->objconst;
  for (int j : s.obj_cols) {
    is_obj[static_cast<size_t>(j)] = 1;
    L.obj_g.push_back(s.partials[j]);
    L.obj_const -= s.partials[j] * s.x0[j];
  }
  for (int j = 0; j < s.n; ++j)
    if (!is_obj[static_cast<size_t>(j)]) L.obj_const -= s.cost[j] * s.x0[j];
  return 0;
}

int linearise_rows(SlpState &s, Linearisation &L) {
  ZQmodel *m = s.model;
  const size_t r = s.nl_rows.size();
  L.rhs.assign(r, 0.0);
  L.coef.assign(r, {});
  for (size_t p = 0; p < r; ++p) {
    const int i = s.nl_rows[p];
    double g = 0.0;
    if (!eval_with_partials(s, i, s.x0.data(), s.row_nl[p], &g)) return ZQERR_NUMERIC_INSTABILITY;
    double b = m->rhs[i] - g;
    for (size_t t = 0; t < s.row_lin[p].size(); ++t) b += s.row_a[p][t] * s.x0[s.row_lin[p][t]];
    for (int j : s.row_nl[p]) {
      L.coef[p].push_back(s.partials[j]);
      b += s.partials[j] * s.x0[j];
    }
    L.rhs[p] = b;
  }
  return 0;
}

int linearise(SlpState &s, Linearisation &L) {
  if (int rc = linearise_objective(s, L)) return rc;
  return linearise_rows(s, L);
}

// Partial of row p (list position) in column j from a linearisation.
double coef_of(const SlpState &s, const Linearisation &L, size_t p, int j) {
  const std::vector<int> &c = s.row_nl[p];
  const auto it = std::find(c.begin(), c.end(), j);
  return L.coef[p][static_cast<size_t>(it - c.begin())];
}

void child_parameters(SlpState &s) {
  ZQmodel *m = s.model, *c = s.child;
  ZQcopyAllPam(m, c);
  c->parent = m;
  c->origin = m->origin ? m->origin : m;
  if (m->cb_log) ZQsetModelLogfunc(c, m->cb_log, m->cb_log_data);
  if (m->cb_progress)
    ZQsetCallback(c, reinterpret_cast<ZQ_CALLBACK_FUNC>(m->cb_progress), m->cb_progress_data);
  ZQsetModelIntParameter(c, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(c, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(c, ZQ_IPARAM_NLP_SOLVER, 7);
  // The solve keeps the time itself and hands each child solve what is
  // left; without that the child is not limited.
  ZQsetModelDouParameter(c, ZQ_DPARAM_SOLVER_TIMLMT, -1.0);
  ZQsetModelDouParameter(c, ZQ_DPARAM_MIP_TIMLIM, -1.0);
}

int load_child_structures(SlpState &s) {
  ZQmodel *m = s.model, *c = s.child;
  if (m->vartype)
    if (int rc = ZQloadVarType(c, m->vartype)) return rc;
  if (m->nsc > 0 && m->sc_col)
    if (int rc = ZQloadSemiContData(c, m->nsc, m->sc_col, m->sc_lb, m->sc_ub)) return rc;
  if (m->nsets > 0 && m->set_type)
    if (int rc = ZQloadSETSData(c, m->nsets, m->set_type, m->set_card, m->set_beg, m->set_col))
      return rc;
  return 0;
}

}  // namespace

int slp_setup_structure(SlpState &s) {
  ZQmodel *m = s.model;
  s.n = m->nvars, s.m = m->ncons;
  s.cost.assign(m->cost, m->cost + s.n);
  s.partials.assign(static_cast<size_t>(s.n) + 1, 0.0);
  if (m->nnlp_obj_nnz > 0 && m->nlp_obj_col && !quadratic(m))
    s.obj_cols.assign(m->nlp_obj_col, m->nlp_obj_col + m->nnlp_obj_nnz);
  size_t nnz = 0;
  for (int j = 0; j < s.n; ++j)
    nnz = std::max(nnz, static_cast<size_t>(m->acol_beg[j] + m->acol_len[j]));
  std::vector<char> is_nl_entry(nnz, 0);
  list_nonlinear_entries(s, is_nl_entry);
  list_linear_entries(s, is_nl_entry);
  read_properties(s);
  s.convex = convexity_verdict(s);
  return 0;
}

int slp_build_child(SlpState &s) {
  ZQmodel *m = s.model;
  Linearisation L;
  if (int rc = linearise(s, L)) return rc;
  std::vector<double> cost(s.cost), rhs(m->rhs, m->rhs + s.m);
  double objconst = m->objconst;
  if (s.nonlinear_objective()) {
    objconst = L.obj_const;
    for (size_t t = 0; t < s.obj_cols.size(); ++t) cost[s.obj_cols[t]] = L.obj_g[t];
  }
  for (size_t p = 0; p < s.nl_rows.size(); ++p) rhs[s.nl_rows[p]] = L.rhs[p];
  // The matrix pattern, compacted, with the partials in the nonlinear
  // entries (a quadratic term's column gets an entry when it has none).
  std::vector<int> beg(static_cast<size_t>(s.n) + 1, 0), len(static_cast<size_t>(s.n)), rows;
  std::vector<double> vals;
  size_t q = 0;
  for (int j = 0; j < s.n; ++j) {
    beg[j] = static_cast<int>(rows.size());
    const bool nl = q < s.nl_cols.size() && s.nl_cols[q] == j;
    std::vector<int> missing = nl ? s.col_rows[q] : std::vector<int>{};
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      rows.push_back(m->arow[k]), vals.push_back(m->acoef[k]);
      missing.erase(std::remove(missing.begin(), missing.end(), m->arow[k]), missing.end());
    }
    for (int r : missing) rows.push_back(r), vals.push_back(0.0);
    len[j] = static_cast<int>(rows.size()) - beg[j];
    if (nl) {
      for (int k = beg[j]; k < beg[j] + len[j]; ++k) {
        const int p = s.row_pos[rows[k]];
        const auto &cr = s.col_rows[q];
        if (p >= 0 && std::find(cr.begin(), cr.end(), rows[k]) != cr.end())
          vals[k] = coef_of(s, L, static_cast<size_t>(p), j);
      }
      ++q;
    }
  }
  beg[s.n] = static_cast<int>(rows.size());
  if (rows.empty()) rows.push_back(0), vals.push_back(0.0);
  int rc = 0;
  s.child = ZQcreateModel(m->env, &rc);
  if (!s.child) return ZQERR_OUT_OF_MEMORY;
  child_parameters(s);
  std::string types(m->contype ? m->contype : "", m->contype ? s.m : 0);
  rc = ZQloadLPData(s.child, s.m, s.n, m->objsense, objconst, cost.data(), rhs.data(),
                    types.data(), beg[s.n], beg.data(), len.data(), vals.data(), rows.data(),
                    m->lb, m->ub);
  if (!rc) rc = load_child_structures(s);
  if (!rc && !s.props.empty()) rc = slp_add_tangent_plane_cuts(s, nullptr);
  return rc;
}

int slp_modify_model(SlpState &s) {
  Linearisation L;
  if (int rc = linearise(s, L)) return rc;
  ZQmodel *c = s.child;
  if (s.nonlinear_objective()) {
    if (int rc = ZQmodifyObjConstant(c, L.obj_const)) return rc;
    if (int rc = ZQmodifyObjective(c, static_cast<int>(s.obj_cols.size()), s.obj_cols.data(),
                                   L.obj_g.data()))
      return rc;
  }
  for (size_t q = 0; q < s.nl_cols.size(); ++q) {
    const std::vector<int> &rows = s.col_rows[q];
    std::vector<double> v;
    for (int i : rows) v.push_back(coef_of(s, L, static_cast<size_t>(s.row_pos[i]), s.nl_cols[q]));
    if (int rc = ZQmodifyAj(c, s.nl_cols[q], static_cast<int>(rows.size()), rows.data(), v.data()))
      return rc;
  }
  if (!s.nl_rows.empty())
    if (int rc = ZQmodifyRHS(c, static_cast<int>(s.nl_rows.size()), s.nl_rows.data(), L.rhs.data()))
      return rc;
  if (!s.props.empty()) return slp_add_one_tangent_plane_cut(s, s.x0.data());
  return 0;
}

int slp_add_one_tangent_plane_cut(SlpState &s, const double *x) {
  ZQmodel *m = s.model;
  const double tol = m->NLPPam_->nlp_feastol;
  for (const SlpProperty &pr : s.props) {
    const char t = m->contype[pr.row];
    const int p = s.row_pos[pr.row];
    if (p < 0) continue;
    double value = 0.0;
    if (!eval_with_partials(s, pr.row, x, s.row_nl[static_cast<size_t>(p)], &value))
      return ZQERR_NUMERIC_INSTABILITY;
    const double g = value - m->rhs[pr.row];
    char type = 0;
    if (is_convex_kind(pr.property) && (t == 'L' || t == 'E') && g > tol) type = 'L';
    if (is_concave_kind(pr.property) && (t == 'G' || t == 'E') && g < -tol) type = 'G';
    if (!type) continue;
    // The tangent of the whole row: partials for its nonlinear columns, the
    // stored coefficients for its linear ones.
    std::vector<int> cols;
    std::vector<double> a;
    double rhs = -g;
    for (int j : s.row_nl[static_cast<size_t>(p)]) cols.push_back(j), a.push_back(s.partials[j]);
    const auto &lc = s.row_lin[static_cast<size_t>(p)];
    for (size_t k = 0; k < lc.size(); ++k) cols.push_back(lc[k]), a.push_back(s.row_a[p][k]);
    for (size_t k = 0; k < cols.size(); ++k) rhs += a[k] * x[cols[k]];
    // A tangent taken at an infinite bound has no use in the child's LP.
    bool huge = !(std::fabs(rhs) < kHugeCut);
    for (double v : a) huge = huge || !(std::fabs(v) < kHugeCut);
    if (huge) continue;
    const int beg[2] = {0, static_cast<int>(cols.size())};
    if (int rc = ZQaddConstraints(s.child, 1, &type, nullptr, beg, a.data(), cols.data(), &rhs))
      return rc;
  }
  return 0;
}

int slp_add_tangent_plane_cuts(SlpState &s, const double *x) {
  if (x) return slp_add_one_tangent_plane_cut(s, x);
  ZQmodel *m = s.model;
  std::vector<double> p(static_cast<size_t>(s.n));
  for (int k = 0; k <= kTangentPoints; ++k) {
    for (int j = 0; j < s.n; ++j) p[j] = m->lb[j] + (m->ub[j] - m->lb[j]) * k / kTangentPoints;
    if (int rc = slp_add_one_tangent_plane_cut(s, p.data())) return rc;
  }
  return 0;
}

void slp_check_feasible(SlpState &s, const double *x, int *violated, double *measure) {
  ZQmodel *m = s.model;
  const double t = m->NLPPam_->nlp_feastol;
  *violated = 0, *measure = 0.0;
  for (int i : s.nl_rows) {
    double v = 0.0;
    if (!eval_value(s, i, x, &v)) {
      ++*violated, *measure = kUnevaluated;
      continue;
    }
    const double g = v - m->rhs[i];
    const char type = m->contype[i];
    const bool bad = (type == 'E' && std::fabs(g) > t) || (type == 'L' && g > t) ||
                     (type == 'G' && g < -t);
    if (bad) ++*violated, *measure = std::max(*measure, std::fabs(g));
  }
}

void slp_get_objective(SlpState &s, const double *x, double *objective) {
  double f = 0.0;
  if (eval_value(s, -1, x, &f)) *objective = f + s.model->objconst;
}

int slp_check_optimality(ZQmodel *model, double a, double b) {
  const double t = model->NLPPam_->nlp_redgtol;
  const double d = std::fabs(a - b);
  return d <= t || d / std::max({std::fabs(a), std::fabs(b), 1.0}) <= t;
}

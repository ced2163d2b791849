// The master of outer approximation: the model's linear rows as they stand
// and, for every nonlinear row and a nonlinear objective, tangent planes at
// points spread over the bounds of the row's nonlinear columns; later, the
// cuts at each master point: tangents of the rows the point violates, the
// objective's tangent, and a no-good row when every integer column is
// binary. The nonlinear entries of a row are the columns the model's
// nonlinear structure lists for it (entries with coefficient 0 when the
// model has no such list). The evaluation callback gives a row's whole
// value g (linear part and constant included, row read as g <op> 0), so a
// tangent at p is a.x + dg.x <op> a.p - g(p) + dg.p.
#include <algorithm>
#include <cmath>
#include <map>
#include <new>

#include "env/param_records.h"
#include "instruct/instruct.h"
#include "model/model.h"
#include "nlp/outer_approx.h"
#include "tarvo.h"

extern "C" ZQ_API int ZQcopyAllPam(ZQmodel *source, ZQmodel *target);

namespace {

// Coordinates at or beyond this are infinite: no tangent is taken there.
constexpr double kInfinite = 1e30;

std::vector<char> nonlinear_entries(const ZQmodel *m) {
  int nnz = 0;
  for (int j = 0; j < m->nvars; ++j) nnz = std::max(nnz, m->acol_beg[j] + m->acol_len[j]);
  std::vector<char> nl(nnz, 0);
  const bool listed = m->nlp_beg && m->nlp_len && m->nlp_pos && m->nnlp_nnz > 0;
  for (int j = 0; j < m->nvars; ++j) {
    if (listed) {
      for (int t = 0; t < m->nlp_len[j]; ++t) nl[m->acol_beg[j] + m->nlp_pos[m->nlp_beg[j] + t]] = 1;
    } else {
      for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p) nl[p] = m->acoef[p] == 0;
    }
  }
  return nl;
}

double row_type_sign(char t) { return t == 'L' ? 1 : t == 'G' ? -1 : 0; }

}  // namespace

void sort_unique(std::vector<int> &v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

int oa_split_rows(ZQmodel *m, oa_rows *rows) {
  try {
    rows->m = m->ncons, rows->n = m->nvars;
    const std::vector<char> nl = nonlinear_entries(m);
    rows->lin_col.assign(m->ncons, {}), rows->lin_val.assign(m->ncons, {}), rows->nl.assign(m->ncons, {});
    for (int j = 0; j < m->nvars; ++j)
      for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p) {
        const int r = m->arow[p];
        if (nl[p]) rows->nl[r].push_back(j);
        else rows->lin_col[r].push_back(j), rows->lin_val[r].push_back(m->acoef[p]);
      }
    rows->obj_nonlin.clear();
    for (int k = 0; m->nlp_obj_col && k < m->nnlp_obj_nnz; ++k) rows->obj_nonlin.push_back(m->nlp_obj_col[k]);
    // Quadratic terms make their columns nonlinear in their row.
    for (int b = 0; b < m->nqcrows; ++b) {
      const int r = m->qc_row[b];
      std::vector<int> &dst = r < 0 ? rows->obj_nonlin : rows->nl[r];
      for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t)
        dst.push_back(m->qc_col1[t]), dst.push_back(m->qc_col2[t]);
    }
    for (auto &v : rows->nl) sort_unique(v);
    sort_unique(rows->obj_nonlin);
    for (int r = 0; r < m->ncons; ++r) {
      // a column nonlinear in a row is no linear entry of it
      std::vector<int> c;
      std::vector<double> v;
      for (size_t k = 0; k < rows->lin_col[r].size(); ++k)
        if (!std::binary_search(rows->nl[r].begin(), rows->nl[r].end(), rows->lin_col[r][k]))
          c.push_back(rows->lin_col[r][k]), v.push_back(rows->lin_val[r][k]);
      rows->lin_col[r].swap(c), rows->lin_val[r].swap(v);
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

bool slp_cminlp_add_tangent(ZQmodel *m, const oa_rows &rows, int r, const double *p, int z, bool relax,
                            double tol, oa_cut_rows *out) {
  std::vector<int> lin, nlc;
  std::vector<double> a;
  if (r >= 0) {
    nlc = rows.nl[r];
    for (size_t k = 0; k < rows.lin_col[r].size(); ++k)
      if (rows.lin_val[r][k] != 0) lin.push_back(rows.lin_col[r][k]), a.push_back(rows.lin_val[r][k]);
  } else {
    nlc = rows.obj_nonlin;
    for (int j = 0; j < m->nvars; ++j)
      if (m->cost[j] != 0 && !std::binary_search(nlc.begin(), nlc.end(), j)) lin.push_back(j), a.push_back(m->cost[j]);
  }
  for (int j : lin)
    if (!(std::fabs(p[j]) < kInfinite)) return false;
  for (int j : nlc)
    if (!(std::fabs(p[j]) < kInfinite)) return false;
  std::vector<double> x(p, p + m->nvars), d(nlc.size(), 0.0);
  double g = 0;
  if (ZQFuncalcNLPCode(m, nullptr, r, x.data(), -1, 0, &g, nullptr) || !std::isfinite(g)) return false;
  if (!nlc.empty() &&
      ZQGradcalcNLPCode(m, nullptr, r, x.data(), m->lb, m->ub, 1, static_cast<int>(nlc.size()), nlc.data(), d.data()))
    return false;
  double rhs = -g;
  for (size_t k = 0; k < lin.size(); ++k) rhs += a[k] * p[lin[k]], out->col.push_back(lin[k]), out->val.push_back(a[k]);
  for (size_t k = 0; k < nlc.size(); ++k) {
    if (!std::isfinite(d[k])) return false;
    rhs += d[k] * p[nlc[k]], out->col.push_back(nlc[k]), out->val.push_back(d[k]);
  }
  char type = r >= 0 ? m->contype[r] : (m->objsense == ZQ_MAX ? 'G' : 'L');
  if (r < 0) out->col.push_back(z), out->val.push_back(-1.0);
  if (relax) rhs += row_type_sign(type) * tol;
  out->rhs.push_back(rhs), out->type.push_back(type), out->beg.push_back(static_cast<int>(out->col.size()));
  return true;
}

namespace {

// The three initial tangents of row r over the bounds of its nonlinear
// columns; p keeps the values given to every column so far.
void initial_tangents(ZQmodel *m, const oa_rows &rows, int r, std::vector<double> &p, int z, double tol,
                      oa_cut_rows *out) {
  const std::vector<int> &nlc = r >= 0 ? rows.nl[r] : rows.obj_nonlin;
  for (int mode = 0; mode < 3; ++mode) {
    for (int j : nlc) p[j] = mode == 0 ? m->lb[j] : mode == 1 ? m->ub[j] : (m->lb[j] + m->ub[j]) / 2;
    slp_cminlp_add_tangent(m, rows, r, p.data(), z, true, tol, out);
  }
}

// Rows of the master: linear rows as they are, tangents for the others.
void master_rows(ZQmodel *m, const oa_rows &rows, int z, double tol, oa_cut_rows *out) {
  std::vector<double> p(m->nvars, 0.0);
  for (int r = 0; r < m->ncons; ++r) {
    if (rows.any_nonlinear(r)) {
      initial_tangents(m, rows, r, p, z, tol, out);
      continue;
    }
    for (size_t k = 0; k < rows.lin_col[r].size(); ++k)
      if (rows.lin_val[r][k] != 0) out->col.push_back(rows.lin_col[r][k]), out->val.push_back(rows.lin_val[r][k]);
    out->rhs.push_back(m->rhs[r]), out->type.push_back(m->contype[r]);
    out->beg.push_back(static_cast<int>(out->col.size()));
  }
  if (z >= 0) initial_tangents(m, rows, -1, p, z, tol, out);
}

int load_master(ZQmodel *master, ZQmodel *m, const oa_cut_rows &rw, int z) {
  const int n = m->nvars, nc = n + (z >= 0), mr = static_cast<int>(rw.rhs.size());
  std::vector<std::vector<std::pair<int, double>>> cols(nc);
  for (int r = 0; r < mr; ++r)
    for (int q = rw.beg[r]; q < rw.beg[r + 1]; ++q) cols[rw.col[q]].push_back({r, rw.val[q]});
  std::vector<int> beg, len, ind;
  std::vector<double> val;
  for (int j = 0; j < nc; ++j) {
    beg.push_back(static_cast<int>(val.size()));
    for (const auto &e : cols[j]) ind.push_back(e.first), val.push_back(e.second);
    len.push_back(static_cast<int>(cols[j].size()));
  }
  beg.push_back(static_cast<int>(val.size()));
  std::vector<double> cost(nc, 0.0), lb(m->lb, m->lb + n), ub(m->ub, m->ub + n);
  double objconst = 0;
  if (z >= 0) cost[z] = 1, lb.push_back(-1e30), ub.push_back(1e30);
  else std::copy(m->cost, m->cost + n, cost.begin()), objconst = m->objconst;
  std::vector<char> types(rw.type);
  types.push_back('\0');
  std::vector<double> rhs(rw.rhs);
  if (rhs.empty()) rhs.push_back(0);
  if (int rc = ZQloadLPData(master, mr, nc, m->objsense, objconst, cost.data(), rhs.data(), types.data(),
                            static_cast<int>(val.size()), beg.data(), len.data(), val.data(),
                            ind.empty() ? nullptr : ind.data(), lb.data(), ub.data()))
    return rc;
  std::vector<char> vt(nc, 'C');
  if (m->vartype) std::copy(m->vartype, m->vartype + n, vt.begin());
  vt.push_back('\0');
  if (int rc = ZQloadVarType(master, vt.data())) return rc;
  if (m->nsc > 0)
    if (int rc = ZQloadSemiContData(master, m->nsc, m->sc_col, m->sc_lb, m->sc_ub)) return rc;
  if (m->nsets > 0) {
    std::vector<int> b(m->set_beg, m->set_beg + m->nsets + 1);
    for (int &x : b) x -= m->set_beg[0];
    if (int rc = ZQloadSETSData(master, m->nsets, m->set_type, m->set_card, b.data(), m->set_col + m->set_beg[0]))
      return rc;
  }
  return 0;
}

}  // namespace

int slp_cminlp_setup_milp(ZQmodel **master, ZQmodel *m, const oa_rows &rows) {
  *master = nullptr;
  const double tol = m->NLPPam_ ? m->NLPPam_->nlp_feastol : 1e-7;
  const int z = rows.obj_nonlin.empty() ? -1 : m->nvars;
  oa_cut_rows rw;
  try {
    master_rows(m, rows, z, tol, &rw);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  int rc = 0;
  ZQmodel *mm = ZQcreateModel(m->env, &rc);
  if (!mm) return ZQERR_OUT_OF_MEMORY;
  *master = mm;
  ZQcopyAllPam(m, mm);
  if (m->task_file && m->task_file[0])
    if ((rc = ZQsetTaskFile(mm, m->task_file))) return rc;
  try {
    return load_master(mm, m, rw, z);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

namespace {

bool violated(char type, double g, double tol) {
  if (type == 'L') return g > tol;
  if (type == 'G') return g < -tol;
  return std::fabs(g) > tol;
}

void no_good(const double *xbar, const std::vector<int> &ints, oa_cut_rows *out) {
  int ones = 0;
  for (int j : ints) {
    const bool one = xbar[j] >= 0.5;
    ones += one;
    out->col.push_back(j), out->val.push_back(one ? -1.0 : 1.0);
  }
  out->rhs.push_back(1.0 - ones), out->type.push_back('G'), out->beg.push_back(static_cast<int>(out->col.size()));
}

}  // namespace

int slp_cminlp_add_cuts(ZQmodel *master, ZQmodel *m, const oa_rows &rows, const double *xbar,
                        const std::vector<int> &ints) {
  const double tol = m->NLPPam_ ? m->NLPPam_->nlp_feastol : 1e-7;
  oa_cut_rows cuts;
  try {
    std::vector<double> x(xbar, xbar + m->nvars);
    for (int r = 0; r < m->ncons; ++r) {
      if (!rows.any_nonlinear(r)) continue;
      double g = 0;
      if (ZQFuncalcNLPCode(m, nullptr, r, x.data(), -1, 0, &g, nullptr) || !violated(m->contype[r], g, tol)) continue;
      slp_cminlp_add_tangent(m, rows, r, x.data(), -1, false, tol, &cuts);
    }
    if (!rows.obj_nonlin.empty()) slp_cminlp_add_tangent(m, rows, -1, x.data(), m->nvars, false, tol, &cuts);
    bool binary = true;
    for (int j : ints) binary = binary && m->vartype && m->vartype[j] == 'B';
    if (binary) no_good(xbar, ints, &cuts);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const int k = static_cast<int>(cuts.rhs.size());
  if (k == 0) return 0;
  std::vector<char> types(cuts.type);
  types.push_back('\0');
  // A no-good row over no columns still needs entry arrays to point at.
  cuts.col.push_back(0), cuts.val.push_back(0);
  return ZQaddConstraints(master, k, types.data(), nullptr, cuts.beg.data(), cuts.val.data(), cuts.col.data(),
                          cuts.rhs.data());
}

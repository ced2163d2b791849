// The reduced model's quadratic, nonlinear, conic, semidefinite and
// perspective-cut data (see mip_red_nonlin.h).
//
// Quadratic terms follow the model's convention: a diagonal value q adds
// q/2 x^2, an off-diagonal value q adds q x y. A removed column's value is
// its lower bound (the presolve removes such columns only by fixing them).
// A term with both columns fixed is a constant (objective constant, or
// taken off its row's right-hand side); with one fixed it is linear in the
// other (its cost, or an entry of its row); the others are kept.
//
// A row with nonlinear entries is valued whole by the loaded model's
// evaluator at the mapped point, fixed columns included, so the reduced
// row keeps the right-hand side as loaded.
#include "mip/presolve/mip_red_nonlin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <tuple>

#include "mip/presolve/mip_nl_rows.h"
#include "model/model.h"
#include "model/side_records.h"
#include "instruct/instruct.h"
#include "tarvo.h"

namespace {

constexpr int kObjectiveRow = -1;
constexpr double kHalf = 0.5;          // a diagonal value q stands for q/2 x^2

bool removed_col(const std::vector<int> &colmap, int j) {
  return j < 0 || j >= static_cast<int>(colmap.size()) || colmap[j] < 0;
}

// A term read from the model or the transfer record, working indices.
struct qterm {
  int row, i, k;
  double q;
};

// The model's terms (without those of transferred columns) and the
// transfer terms; false when the model's terms could not be read.
bool read_terms(ZQmodel *model, const qp_transfer *qpx, std::vector<qterm> &t) {
  const int nqc = model->nqc_nnz;
  if (nqc > 0) {
    std::vector<int> r(nqc), c1(nqc), c2(nqc);
    std::vector<double> v(nqc);
    if (ZQgetQCData(model, r.data(), c1.data(), c2.data(), v.data()) != 0) return false;
    for (int k = 0; k < nqc; ++k) {
      const bool moved = qpx && !qpx->mark.empty() &&
                         (qpx->mark[static_cast<size_t>(c1[k])] ||
                          qpx->mark[static_cast<size_t>(c2[k])]);
      if (!moved) t.push_back({r[k], c1[k], c2[k], v[k]});
    }
  }
  if (qpx)
    for (size_t k = 0; k < qpx->val.size(); ++k)
      t.push_back({kObjectiveRow, qpx->c1[k], qpx->c2[k], qpx->val[k]});
  return true;
}

// The value of removed column j, or false when its bounds differ.
bool fixed_value(const predata *pd, int j, double *v) {
  *v = pd->lb[j];
  return std::fabs(pd->ub[j] - pd->lb[j]) <= pd->par.feastol;
}

// Sorts the kept terms by (row, first column, second column), adds equal
// pairs and drops zeros: the loader would take the mean of repeated pairs.
void merge_terms(red_nonlin *out) {
  std::vector<std::tuple<int, int, int, double>> t;
  for (size_t k = 0; k < out->qval.size(); ++k)
    t.emplace_back(out->qrow[k], out->qc1[k], out->qc2[k], out->qval[k]);
  std::sort(t.begin(), t.end(), [](const auto &a, const auto &b) {
    return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
           std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
  });
  out->qrow.clear(), out->qc1.clear(), out->qc2.clear(), out->qval.clear();
  for (size_t a = 0; a < t.size();) {
    size_t b = a;
    double s = 0.0;
    for (; b < t.size() && std::get<0>(t[b]) == std::get<0>(t[a]) &&
           std::get<1>(t[b]) == std::get<1>(t[a]) && std::get<2>(t[b]) == std::get<2>(t[a]);
         ++b)
      s += std::get<3>(t[b]);
    if (s != 0.0) {
      out->qrow.push_back(std::get<0>(t[a])), out->qc1.push_back(std::get<1>(t[a]));
      out->qc2.push_back(std::get<2>(t[a])), out->qval.push_back(s);
    }
    a = b;
  }
}

// One term into constants, linear data or the kept list. false when a
// removed column has no single value.
bool fold_term(predata *pd, const std::vector<int> &rowmap, const std::vector<int> &colmap,
               const qterm &e, red_nonlin *out) {
  if (e.q == 0.0) return true;
  if (e.row >= 0 && (e.row >= static_cast<int>(rowmap.size()) || rowmap[e.row] < 0)) return true;
  const bool gi = removed_col(colmap, e.i), gk = removed_col(colmap, e.k);
  double xi = 0.0, xk = 0.0;
  if (gi && !fixed_value(pd, e.i, &xi)) return false;
  if (gk && !fixed_value(pd, e.k, &xk)) return false;
  if (gi && gk) {
    const double c = e.i == e.k ? kHalf * e.q * xi * xi : e.q * xi * xk;
    if (e.row < 0) pd->lp->objconst += c;
    else pd->rhs[e.row] -= c;
    return true;
  }
  if (gi || gk) {
    const int kept = gi ? e.k : e.i;
    const double v = e.q * (gi ? xi : xk);
    if (e.row < 0) pd->cost[kept] += v;
    else if (std::fabs(v) > pd->lp->tol) out->lin.push_back({e.row, kept, v});
    return true;
  }
  const int a = colmap[e.i], b = colmap[e.k];
  out->qrow.push_back(e.row < 0 ? kObjectiveRow : rowmap[e.row]);
  out->qc1.push_back(std::min(a, b)), out->qc2.push_back(std::max(a, b));
  out->qval.push_back(e.q);
  return true;
}

}  // namespace

int red_fold_nonlinear(ZQmodel *model, predata *pd, const std::vector<int> &rowmap,
                       const std::vector<int> &colmap, const qp_transfer *qpx, red_nonlin *out) {
  try {
    int convex = 1;
    if (model_get_int_param(model, ZQ_IPARAM_NLP_CONVEX, &convex) == 0) out->convex = convex;
    out->nl_row.assign(rowmap.size(), 0);
    // A row the row pass made linear is valued by its linear data.
    const int *mark = pd->lp->rowmark;
    for (size_t i = 0; i < rowmap.size() && model->nlp_rowcnt && mark; ++i)
      out->nl_row[i] = static_cast<int>(i) < model->ncons && model->nlp_rowcnt[i] > 0 &&
                       (mark[i] & ROWM_NONLINEAR);
    std::vector<qterm> terms;
    if (!read_terms(model, qpx, terms)) return ZQERR_INTERNAL_ERROR;
    for (const qterm &e : terms)
      if (!fold_term(pd, rowmap, colmap, e, out)) {
        ZQlogmod(model, 1, "\nMIP presolve: a removed column of a quadratic term has no value\n");
        return ZQERR_INTERNAL_ERROR;
      }
    merge_terms(out);
    std::sort(out->lin.begin(), out->lin.end(), [](const red_lin_entry &a, const red_lin_entry &b) {
      return std::tie(a.col, a.row) < std::tie(b.col, b.row);
    });
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

bool red_nl_rows_unvalued(ZQmodel *model, const std::vector<int> &rowmap,
                          const std::vector<int> &colmap, const red_nonlin &nl) {
  if (model->nnlp_nnz <= 0) return false;
  const int n = model->nvars;
  std::vector<int> beg(static_cast<size_t>(n) + 1), cnt(static_cast<size_t>(n) + 1);
  std::vector<int> rows(static_cast<size_t>(model->nnlp_nnz) + 1);
  if (ZQgetNLPData(model, beg.data(), cnt.data(), nullptr, rows.data(), nullptr, nullptr, nullptr,
                   nullptr))
    return true;
  std::vector<char> valued(rowmap.size(), 0);
  for (int j = 0; j < n; ++j)
    if (!removed_col(colmap, j))
      for (int p = beg[j]; p < beg[j] + cnt[j]; ++p) valued[rows[p]] = 1;
  for (size_t i = 0; i < rowmap.size(); ++i)
    if (rowmap[i] >= 0 && nl.nl_row[i] && !valued[i]) return true;
  return false;
}

int red_fixed_nlp_objective(ZQmodel *model, predata *pd, const std::vector<int> &colmap) {
  const int nobj = model->nnlp_obj_nnz, n = model->nvars;
  if (nobj <= 0 || !model->cb_fde) return 0;
  std::vector<int> cols(static_cast<size_t>(n) + 1);
  int cnt = 0;
  if (int rc = ZQgetNLPObjectiveData(model, &cnt, cols.data(), nullptr)) return rc;
  for (int t = 0; t < cnt; ++t)
    if (!removed_col(colmap, cols[t])) return 0;
  // The evaluator values the whole objective; the linear costs of the fixed
  // columns went into the constant when they were fixed.
  std::vector<double> x(static_cast<size_t>(n) + 1, 0.0);
  double linear = 0.0;
  for (int t = 0; t < cnt; ++t) {
    const int j = cols[t];
    x[j] = pd->lb[j];
    linear += model->cost[j] * x[j];
  }
  double value = 0.0;
  if (!mip_eval_nl_function(model, kObjectiveRow, x.data(), &value)) {
    ZQlogmod(model, 1, "\nMIP presolve: the objective could not be evaluated at the fixed point\n");
    return kNlpEvalFailed;
  }
  pd->lp->objconst += value - linear;
  return 0;
}

namespace {

// The nonlinear structure over the kept rows and columns. 0 or an error.
int load_nlp(ZQmodel *model, ZQmodel *child, const std::vector<int> &rowmap,
             const std::vector<int> &colmap, const std::vector<char> &nl_row) {
  if (model->nnlp_nnz <= 0 && model->nnlp_obj_nnz <= 0) return 0;
  const int n = model->nvars, k = child->nvars;
  std::vector<int> beg(static_cast<size_t>(n) + 1), cnt(static_cast<size_t>(n) + 1);
  std::vector<int> rows(static_cast<size_t>(model->nnlp_nnz) + 1), obj(static_cast<size_t>(n) + 1);
  int nobj = 0;
  if (int rc = ZQgetNLPData(model, beg.data(), cnt.data(), nullptr, rows.data(), &nobj, obj.data(),
                            nullptr, nullptr))
    return rc;
  std::vector<int> rbeg(static_cast<size_t>(k) + 1, 0), rcnt(static_cast<size_t>(k) + 1, 0);
  std::vector<int> rrows, robj;
  for (int j = 0; j < n; ++j) {
    if (removed_col(colmap, j)) continue;
    const int t = colmap[j];
    rbeg[t] = static_cast<int>(rrows.size());
    for (int p = beg[j]; p < beg[j] + cnt[j]; ++p)
      if (rowmap[rows[p]] >= 0 && nl_row[rows[p]]) rrows.push_back(rowmap[rows[p]]);
    rcnt[t] = static_cast<int>(rrows.size()) - rbeg[t];
  }
  for (int t = 0; t < nobj; ++t)
    if (!removed_col(colmap, obj[t])) robj.push_back(colmap[obj[t]]);
  if (rrows.empty() && robj.empty()) return 0;
  // Columns without entries (appended slacks among them) start at the end.
  for (int t = 0; t < k; ++t)
    if (rcnt[t] == 0) rbeg[t] = static_cast<int>(rrows.size());
  rrows.push_back(0), robj.push_back(0);
  if (int rc = ZQloadNLPData(child, rbeg.data(), rcnt.data(), nullptr, rrows.data(),
                             static_cast<int>(robj.size()) - 1, robj.data(), nullptr))
    return rc;
  const BandBPam *bb = model->BandBPam_;
  if (bb && bb->mip_printlevel > 6) {
    int nrows = 0, nvars = 0;
    for (int i = 0; i < child->ncons && child->nlp_rowcnt; ++i) nrows += child->nlp_rowcnt[i] > 0;
    for (int j = 0; j < child->nvars; ++j)
      nvars += (child->nlp_len && child->nlp_len[j] > 0) ||
               (child->nlp_obj_mark && child->nlp_obj_mark[j] > 0);
    ZQlogmod(model, 1, "\nLoaded NLP data (nlp_cons:%d, nlp_vars:%d)", nrows, nvars);
  }
  return 0;
}

// The cones the cone checks kept, over their kept members (a removed
// member of a kept cone sits at 0 and adds nothing).
int load_cones(ZQmodel *model, ZQmodel *child, const std::vector<int> &colmap,
               const int *conestat) {
  const int ncone = model->ncones;
  if (ncone <= 0) return 0;
  std::vector<char> types;
  std::vector<double> alpha;
  std::vector<int> beg{0}, cols, members;
  for (int t = 0; t < ncone; ++t) {
    if (conestat && conestat[t] != 0) continue;
    char type = 0;
    double a = 0.0;
    int nnz = 0;
    if (int rc = ZQgetConeDatai(model, t, &type, &a, &nnz, nullptr)) return rc;
    members.assign(static_cast<size_t>(nnz) + 1, 0);
    if (int rc = ZQgetConeDatai(model, t, &type, &a, &nnz, members.data())) return rc;
    for (int q = 0; q < nnz; ++q)
      if (!removed_col(colmap, members[q])) cols.push_back(colmap[members[q]]);
    types.push_back(type), alpha.push_back(a);
    beg.push_back(static_cast<int>(cols.size()));
  }
  if (types.empty()) return 0;
  types.push_back(0), cols.push_back(0);
  return ZQloadConeData(child, static_cast<int>(alpha.size()), types.data(), alpha.data(),
                        beg.data(), cols.data());
}

// The perspective-cut triples whose three columns are all kept. 0 or 2001.
int setup_perspective_cuts(const ZQmodel *model, ZQmodel *child, const std::vector<int> &colmap) {
  const ZQpersp_data *s = model->persp_data;
  if (!s || s->count <= 0) return 0;
  auto *d = static_cast<ZQpersp_data *>(std::calloc(1, sizeof(ZQpersp_data)));
  if (!d) return ZQERR_OUT_OF_MEMORY;
  const size_t cap = static_cast<size_t>(s->capacity > s->count ? s->capacity : s->count);
  d->capacity = static_cast<int>(cap);
  d->value = static_cast<double *>(std::calloc(cap, sizeof(double)));
  d->x = static_cast<int *>(std::calloc(cap, sizeof(int)));
  d->t = static_cast<int *>(std::calloc(cap, sizeof(int)));
  d->z = static_cast<int *>(std::calloc(cap, sizeof(int)));
  side_free_persp(child);
  child->persp_data = d;  // freed with the child, also when an array is missing
  if (!d->value || !d->x || !d->t || !d->z) {
    side_free_persp(child);
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int e = 0; e < s->count; ++e) {
    if (removed_col(colmap, s->x[e]) || removed_col(colmap, s->t[e]) ||
        removed_col(colmap, s->z[e]))
      continue;
    d->x[d->count] = colmap[s->x[e]], d->t[d->count] = colmap[s->t[e]];
    d->z[d->count] = colmap[s->z[e]], d->value[d->count] = s->value[e];
    ++d->count;
  }
  return 0;
}

// The semidefinite blocks over the reduced columns (a removed member, which
// the block check brings back, would stand as no column).
int load_posd(ZQmodel *model, ZQmodel *child, const std::vector<int> &colmap) {
  if (model->nPOSD <= 0) return 0;
  if (int rc = ZQcopyPOSDData(model, child)) return rc;
  for (int b = 0; b < child->nPOSD; ++b) {
    ZQposd_block &blk = child->posd_blocks[b];
    for (int e = 0; e < blk.ntri && blk.var; ++e)
      if (blk.var[e] >= 0) blk.var[e] = removed_col(colmap, blk.var[e]) ? -1 : colmap[blk.var[e]];
  }
  return 0;
}

}  // namespace

int red_load_nonlinear(ZQmodel *model, ZQmodel *child, const std::vector<int> &rowmap,
                       const std::vector<int> &colmap, const int *conestat,
                       const red_nonlin &nl) {
  if (int rc = load_nlp(model, child, rowmap, colmap, nl.nl_row)) return rc;
  if (!nl.qval.empty()) {
    if (int rc = ZQloadQCData(child, static_cast<int>(nl.qval.size()), nl.qrow.data(),
                              nl.qc1.data(), nl.qc2.data(), nl.qval.data()))
      return rc;
  }
  if (int rc = load_cones(model, child, colmap, conestat)) return rc;
  if (int rc = setup_perspective_cuts(model, child, colmap)) return rc;
  if (int rc = load_posd(model, child, colmap)) return rc;
  if (model->nqc_nnz > 0 || model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0)
    ZQsetModelIntParameter(child, ZQ_IPARAM_NLP_CONVEX, nl.convex);
  return 0;
}

// Cuts of rows for which no cover cut applies: the row slicing, the lifted
// flow cover of the row (the flow cover separation when it finds none) and,
// after the tight variable lower bounds were
// substituted, the lifted flow cover of the rewritten row. Every candidate
// competes for one best-candidate record. A model row that is tight at the
// point is tried a second time as the equation row + slack = rhs read as a
// >= row; a slicing candidate that keeps the slack gets it substituted by
// its row. With `file` the best candidate is strengthened and filed, unless
// the pool already holds it as an active cut (cut_in_pool, which the other
// filing points of the row walk ask as well).
#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"

namespace {

constexpr int kShortRow = 50;          // rows this long or longer get no lower-bound substitution
constexpr double kTightLower = 1e-4;   // tightness of a substituted lower bound
constexpr double kSlackScale = 100.0;  // larger slack coefficients scale the candidate first
constexpr double kSameCoef = 1e-9;     // relative difference below which two coefficients are equal
// Row classes of pure binary and set rows, which the flow covers leave alone.
constexpr int kNoFlowClasses[] = {2, 5, 6, 23, 26};

bool flow_row(const search_view &sv, int row) {
  if (row < 0) return true;
  const int cls = sv.lp->rowclass[row];
  return std::find(std::begin(kNoFlowClasses), std::end(kNoFlowClasses), cls) ==
         std::end(kNoFlowClasses);
}

// Takes the appended slack (position nnz) out of a slicing candidate by
// substituting its row: the candidate's W s becomes W (rhs - row).
void substitute_own_slack(agg_env &E, int row, int nnz, const int *ind, const double *val,
                          double rhs) {
  best_cut *b = E.best;
  const search_view &sv = E.ctx->view;
  if (b->nnz != nnz + 1 || b->ind[nnz] != sv.lp->n + row) return;
  double W = b->val[nnz];
  b->nnz = nnz;
  if (!(std::fabs(W) > sv.zero_tol)) {
    best_cut_count_terms(b, E.cg->col_lb, E.cg->col_ub, E.x, sv.lp->n, sv.zero_tol, sv.int_tol,
                         E.ctx);
    return;
  }
  if (std::fabs(W) > kSlackScale) {
    const double s = 1 / std::fabs(W);
    b->rhs *= s, W *= s;
    for (int t = 0; t < nnz; ++t) b->val[t] *= s;
  }
  if (sv.lp->rowtype[row] == LPD_ROW_GE) W = -W;
  b->rhs -= rhs * W;
  int k = 0;
  for (int t = 0; t < nnz; ++t) {
    const double c = b->val[t] - val[t] * W;
    if (std::fabs(c) > sv.zero_tol) b->ind[k] = ind[t], b->val[k++] = c;
  }
  b->nnz = k;
  // The record now holds other terms: a later candidate is weighed against
  // the counts of these.
  best_cut_count_terms(b, E.cg->col_lb, E.cg->col_ub, E.x, sv.lp->n, sv.zero_tol, sv.int_tol,
                       E.ctx);
}

// The lifted flow cover of the row with its tight lower bounds substituted.
void lower_bound_attempt(agg_env &E, int sense, int nnz, const int *ind, const double *val,
                         double rhs, double tol) {
  std::copy(ind, ind + nnz, E.tidx.begin());
  std::copy(val, val + nnz, E.tval.begin());
  int k = nnz;
  double r = rhs;
  const int rc = gen_int_lo_cov_bou(E, &k, sense, E.tidx.data(), E.tval.data(), kTightLower, &r);
  assert(flow_marks_clear(E.ctx->view.lp->n, E.cg));
  if (rc != 0) return;
  int cut_nnz = 0;
  lgflow(E, sense, k, E.tidx.data(), E.tval.data(), r, E.ctx->view.cut_tol, tol, E.best, 0, -1,
         &cut_nnz);
}

// The flow families of one pass.
void flow_families(agg_env &E, int row, int sense, int len, const int *ind, const double *val,
                   double rhs, double tol, bool first_pass) {
  int cut_nnz = 0;
  const bool got = lgflow(E, sense, len, ind, val, rhs, E.ctx->view.cut_tol, tol, E.best, 0, row,
                          &cut_nnz) != 0;
  if (!first_pass) return;
  if (!got)
    gen_flow_cover_sep_cut(E, E.slack, len, sense, rhs, E.ctx->view.cut_tol, tol, ind, val,
                           E.best);
  if (len < kShortRow) lower_bound_attempt(E, sense, len, ind, val, rhs, tol);
}

using term_list = std::vector<std::pair<int, double>>;

// The terms above the tiny tolerance, by column.
term_list kept_terms(int nnz, const int *ind, const double *val, double tiny) {
  term_list t;
  for (int k = 0; k < nnz; ++k)
    if (std::fabs(val[k]) > tiny) t.emplace_back(ind[k], val[k]);
  std::sort(t.begin(), t.end());
  return t;
}

bool same_value(double a, double b) {
  return std::fabs(a - b) <= kSameCoef * (1 + std::fmax(std::fabs(a), std::fabs(b)));
}

bool same_terms(const term_list &a, const term_list &b) {
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].first != b[k].first || !same_value(a[k].second, b[k].second)) return false;
  return true;
}

// Strengthens and files the best candidate; 1 when filed.
int file_best_candidate(agg_env &E, int row) {
  best_cut *b = E.best;
  const search_view &sv = E.ctx->view;
  const int n = sv.lp->n;
  int nnz = b->nnz;
  double rhs = b->rhs;
  if (std::any_of(b->ind, b->ind + nnz, [n](int j) { return j >= n; })) {
    eli_slacks_cut2(E, &rhs, &nnz, b->ind, b->val, b->sense);
  } else if (bnb_improve_cut(nnz, b->val, E.x, nullptr, nullptr, &rhs, sv.cut_tol, b->ind,
                             b->sense, b->tag, E.ctx, E.cg, 0)) {
    bnb_improve_cut(nnz, b->val, E.x, nullptr, nullptr, &rhs, sv.cut_tol, b->ind, b->sense,
                    b->tag, E.ctx, E.cg, 0);
  }
  b->nnz = nnz, b->rhs = rhs;
  // A candidate on one column is a bound, not a cut: the funnel would
  // change the column's bound at the root, which this family leaves to the
  // bound derivations of the round.
  const int terms = static_cast<int>(std::count_if(
      b->val, b->val + nnz, [sv](double c) { return std::fabs(c) > sv.zero_tol; }));
  if (terms <= 1) {
    if (row >= 0) E.cg->row_used[row] = 1;
    return 0;
  }
  if (cut_in_pool(E.ctx, b->sense, nnz, b->ind, b->val, rhs)) {
    if (row >= 0) E.cg->row_used[row] = 1;
    return 0;
  }
  const int got = bnb_add_cut(E.ctx, E.limit, b->sense, nnz, b->ind, b->val, sv.zero_tol, rhs,
                              E.counter, 0, E.cg->row_rhs, 0, b->tag);
  if (row >= 0) E.cg->row_used[row] = 1;
  if (got != CUT_FILED) return 0;
  agg_count_tag(E.stats, b->tag);
  return 1;
}

// Puts the pass settings of the env back on every path out.
struct env_settings {
  agg_env &E;
  double viol;
  int level;
  ~env_settings() { E.viol = viol, E.cut_level = level; }
};

}  // namespace

bool cut_in_pool(cut_ctx *ctx, int sense, int nnz, const int *ind, const double *val, double rhs) {
  ZQmodel *model = ctx->model;
  const int total = model ? cp_num_cuts(model) : 0;
  const double tiny = ctx->view.zero_tol;
  const term_list cut = kept_terms(nnz, ind, val, tiny);
  const char want = sense < 0 ? 'G' : (sense == 0 ? 'E' : 'L');
  for (int c = 0; c < total; ++c) {
    char status = 0, csense = 0, cls = 0;
    int cn = 0;
    int *cols = nullptr;
    double *vals = nullptr, crhs = 0;
    ZQgetCutPrt(model, c, &status, &csense, &cls, &cn, &cols, &vals, &crhs);
    if (status == CP_INACTIVE || csense != want || !same_value(crhs, rhs)) continue;
    // Count the kept terms first: only a pooled cut of the same length is
    // worth gathering and sorting.
    const size_t kept = static_cast<size_t>(
        std::count_if(vals, vals + cn, [tiny](double v) { return std::fabs(v) > tiny; }));
    if (kept != cut.size()) continue;
    const term_list pooled = kept_terms(cn, cols, vals, tiny);
    if (same_terms(pooled, cut)) return true;
  }
  return false;
}

int try_cut_no_cov(agg_env &E, int row, double rhs, double tol, int nnz, int *ind, double *val,
                   int mask, int second_pass, int file) {
  const search_view &sv = E.ctx->view;
  const int n = sv.lp->n;
  if (sv.abs_cut_tol > 0) tol = sv.abs_cut_tol;
  best_cut *b = E.best;
  if (file) b->score = 0, b->sense = 0, b->nnz = 0;
  env_settings keep{E, E.viol, E.cut_level};
  E.viol = tol, E.cut_level = mask;
  int sense = 1, slack = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const int len = nnz + slack;
    if (agg_slice(E, sense, len, ind, val, rhs, slack) && slack)
      substitute_own_slack(E, row, nnz, ind, val, rhs);
    if ((mask & CUT_LEVEL_FLOW_COVER) && flow_row(sv, row))
      flow_families(E, row, sense, len, ind, val, rhs, tol, pass == 0);
    if (pass > 0 || row < 0 || !second_pass || !E.slack) break;
    if (std::fabs(E.slack[row]) > sv.feas_tol) break;
    ind[nnz] = n + row, val[nnz] = sv.lp->rowtype[row] == LPD_ROW_GE ? -1.0 : 1.0;
    sense = -1, slack = 1;
  }
  if (!file || b->sense == 0 || !(b->score > tol)) return 0;
  return file_best_candidate(E, row);
}

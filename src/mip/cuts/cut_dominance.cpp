// Column-dominance cuts ("WH").
//
// An integer column j of exactly two inequality rows whose cost makes
// raising it strictly worse (minimising sense: c_j > 0), which helps one row
// N (the oriented coefficient a < 0 of N read as <=) and burdens the other,
// is never left above its lower bound with N slacker than |a| in an optimal
// solution: lowering j by one would keep N (its slack falls by |a|) and the
// other row (its activity falls) satisfied and lower the objective. When j
// at its lower bound leaves N at most |a| of slack anyway, every optimal
// solution satisfies
//   sum_k a_k x_k >= b_N - |a|     (N read as sum a x <= b_N).
// When it leaves more, M, the slack s of N still meets
//   s + (M - |a|)(x_j - l_j) <= (u_j - l_j) max(M, 1)
// (at most M with j at l_j, below |a| once j is above it), written on the
// columns with -M on j in place of a. Likewise a column whose cost makes
// raising it strictly better never stays below its upper bound with the
// row P it burdens slacker than its coefficient, while the other row it
// helps.
// The binaries that help one knapsack row only are then grouped by that row
// for its implied cover cuts (cut_imply_cover.cpp).
// The cost must be nonzero: with ties, cuts of several columns
// could together remove every optimum. The cuts are made at the root only,
// where the bounds are those of the whole search.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/sclist.h"
#include "mip/cuts/cut_disagg.h"
#include "model/model.h"

namespace {

constexpr double kIntBound = 2147483645;  // integer bounds beyond it count as unbounded
constexpr double kBig = 1e8;              // a bound beyond it makes a slack infinite
constexpr int kKnapsackClass = 2;         // the rows the implied cover cuts take

// Cost of each column in the minimising sense.
std::vector<double> costs(const search_view &sv) {
  std::vector<double> c(sv.lp->n, 0.0);
  const double s = search_sense(sv);
  for (int t = 0; t < sv.lp->obj_nnz; ++t) c[sv.lp->obj_ind[t]] = s * sv.lp->obj_val[t];
  return c;
}

// The two rows of column j (free rows left out) and whether they are
// inequalities; false when j is in another number of rows or an equality.
bool two_rows(const search_view &sv, int j, int rows[2], double coef[2]) {
  const lpdata &lp = *sv.lp;
  const lmat *ac = lp.acol;
  int k = 0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int r = ac->indices[p];
    if (lp.rowtype[r] == LPD_ROW_FREE || ac->values[p] == 0) continue;
    if (lp.rowtype[r] == LPD_ROW_EQ || (lp.rowflags[r] & ROWF_EQLIKE) || k == 2) return false;
    rows[k] = r, coef[k++] = lp.rowtype[r] * ac->values[p];
  }
  return k == 2;
}

// The largest slack of row r read as sigma a x <= sigma b with j at its
// lower bound; +inf when a bound it needs is infinite.
double max_slack_at_lower(const search_view &sv, const cutgenar *cg, int r, int j) {
  const lmat *ar = sv.lp->arow;
  const int sigma = sv.lp->rowtype[r];
  double slack = sigma * cg->row_rhs[r];
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    if (cg->col_lb[k] == cg->col_ub[k]) continue;
    const double a = sigma * ar->values[p];
    const double bound = k == j ? cg->col_lb[k] : (a > 0 ? cg->col_lb[k] : cg->col_ub[k]);
    if (!(std::fabs(bound) < kBig)) return HUGE_VAL;
    slack -= a * bound;
  }
  return slack;
}

constexpr int kNotTried = -100;  // the cut is not violated: nothing offered

// Offers the cut over row r's unfixed columns read as sigma a x (j's
// coefficient replaced by coef_j unless it is NaN) with the right-hand side
// sigma b + shift, when the point violates it; the funnel's answer, or
// kNotTried.
int try_row_cut(cut_ctx *ctx, const cutgenar *cg, int r, int j, double coef_j, double shift,
                const double *x, int limit, int *counter, double tol) {
  const lpdata &lp = *ctx->view.lp;
  const int sigma = lp.rowtype[r];
  const double rhs = sigma * cg->row_rhs[r] + shift;
  double act = 0;
  std::vector<int> ind;
  std::vector<double> val;
  for (int p = lp.arow->starts[r]; p < lp.arow->starts[r + 1]; ++p) {
    const int k = lp.arow->indices[p];
    if (cg->col_lb[k] == cg->col_ub[k]) continue;
    const double v = k == j && !std::isnan(coef_j) ? coef_j : sigma * lp.arow->values[p];
    if (v == 0) continue;
    ind.push_back(k), val.push_back(v);
    act += v * x[k];
  }
  if (!(rhs - act > tol)) return kNotTried;
  return bnb_add_cut(ctx, limit, -1, static_cast<int>(ind.size()), ind.data(), val.data(),
                     ctx->view.zero_tol, rhs, counter, 0, nullptr, 0, "WH");
}

// Costly j helping row N (oriented coefficient a < 0): N keeps at most |a|
// of slack once j is above its lower bound.
int helped_row_cut(cut_ctx *ctx, const cutgenar *cg, int N, int j, double a, const double *x,
                   int limit, int *counter, double tol) {
  const search_view &sv = ctx->view;
  const double lj = cg->col_lb[j], U = cg->col_ub[j] - lj, A = -a;
  const double M = max_slack_at_lower(sv, cg, N, j);
  if (M <= A)
    return x[j] - lj > tol ? try_row_cut(ctx, cg, N, j, NAN, -A, x, limit, counter, tol)
                           : kNotTried;
  if (!(M > sv.feas_tol) || !(M < kBig) || sv.lp->rowtype[N] * cg->row_rhs[N] - a * lj < 0)
    return kNotTried;
  // Slack at most M with j at its lower bound, below |a| once j is above
  // it: s + (M - |a|)(x_j - l_j) <= (u_j - l_j) max(M, 1).
  const double shift = -a * lj - M * lj - U * std::fmax(M, 1);
  return try_row_cut(ctx, cg, N, j, -M, shift, x, limit, counter, tol);
}

// Attractive j burdening row P (oriented coefficient m > 0): P keeps less
// than m of slack while j is below its upper bound, and at most W - m U
// (W its largest slack with j at l_j) with j at it:
//   s <= m + (k - m)(x_j - l_j),  k = max(m, W - m).
int burdened_row_cut(cut_ctx *ctx, const cutgenar *cg, int P, int j, double m, const double *x,
                     int limit, int *counter, double tol) {
  const search_view &sv = ctx->view;
  const double lj = cg->col_lb[j];
  const double W = max_slack_at_lower(sv, cg, P, j);
  if (!(W > sv.feas_tol) || !(W < kBig) || sv.lp->rowtype[P] * cg->row_rhs[P] < 0)
    return kNotTried;
  const double k = std::fmax(m, W - m);
  return try_row_cut(ctx, cg, P, j, k, -m * lj - m + k * lj, x, limit, counter, tol);
}

// The implied cover cuts of the binaries grouped by the one knapsack row
// each may make worse; the number filed.
int implied_cover_stage(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter,
                        double tol) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  if (!lp.rowclass) return 0;
  std::vector<std::pair<int, int>> pairs;
  for (int j = 0; j < lp.n; ++j) {
    if (sv.ip->intmap[j] < 0 || cg->col_lb[j] != 0 || cg->col_ub[j] != 1) continue;
    const int r = imply_cover_row(sv, cg->col_lb, cg->col_ub, j);
    if (r >= 0 && !cg->row_used[r] && lp.rowclass[r] == kKnapsackClass) pairs.push_back({r, j});
  }
  std::sort(pairs.begin(), pairs.end());
  std::vector<int> mark(lp.n, 0);
  const imply_cover_view V{cg->col_lb, cg->col_ub, cg->row_rhs, mark.data()};
  int filed = 0;
  for (size_t s = 0; s < pairs.size();) {
    size_t e = s;
    while (e < pairs.size() && pairs[e].first == pairs[s].first) mark[pairs[e++].second] = -1;
    const int got =
        check_for_imply_cover_cut(ctx, pairs[s].first, V, x, limit, counter, tol, cg->row_used);
    for (size_t t = s; t < e; ++t) mark[pairs[t].second] = 0;
    if (got < 0) break;
    filed += got;
    s = e;
  }
  return filed;
}

}  // namespace

int check_cut_cols(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter,
                   double tol) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  // Sets, quadratic terms and nonlinear parts tie columns outside the rows.
  if (ctx->cur_depth != 0 || !lp.acol || !lp.arow || !cg->row_used || sv.is_nonlinear ||
      (ctx->model && (ctx->model->nsets > 0 || ctx->model->nqc_nnz > 0)))
    return 0;
  if (sv.abs_cut_tol > 0) tol = sv.abs_cut_tol;
  const std::vector<double> c = costs(sv);
  int filed = 0;
  for (int j = 0; j < lp.n; ++j) {
    const double lj = cg->col_lb[j], uj = cg->col_ub[j];
    if (sv.ip->intmap[j] < 0 || lj == uj || !(lj > -kIntBound) || !(uj < kIntBound)) continue;
    const bool costly = c[j] > sv.zero_tol, attractive = c[j] < -sv.zero_tol;
    if (!costly && !attractive) continue;
    int rows[2];
    double a[2];
    if (!two_rows(sv, j, rows, a)) continue;
    if (sv.sclist->colpos && sv.sclist->colpos[j] > 0) continue;  // a semi-continuous link
    // The row j helps (oriented coefficient at most 0) when it is costly,
    // the one it burdens when attractive; the other row must take the move
    // of j by one toward its cheaper side.
    const int q = costly ? (a[0] < 0 ? 0 : (a[1] < 0 ? 1 : -1))
                         : (a[0] > 0 ? 0 : (a[1] > 0 ? 1 : -1));
    if (q < 0 || (costly ? !(a[1 - q] > 0) : !(a[1 - q] <= 0))) continue;
    const int R = rows[q];
    if (cg->row_used[R]) continue;
    const int got = costly ? helped_row_cut(ctx, cg, R, j, a[q], x, limit, counter, tol)
                           : burdened_row_cut(ctx, cg, R, j, a[q], x, limit, counter, tol);
    if (got != kNotTried) cg->row_used[R] = 1;
    if (got == CUT_REFUSED) return filed;
    if (got == CUT_FILED) ++filed;
  }
  return filed + implied_cover_stage(ctx, cg, x, limit, counter, tol);
}

// Binary-row and plant-location cuts of one row at the relaxation point.
//
// check_bin_row works on an all-binary row: when one coefficient alone
// exceeds the right-hand side its column is fixed (the fixing goes into the
// bound list of the best-candidate record); otherwise the "big" terms (any
// two of them overflow the row) plus the most active small term that still
// overflows with each of them form a clique, filed as "CLIQUE".
// make_planloc_cut works on a plant-location row (unit members plus one
// facility term) and files member <= facility cuts ("PLANLOC"). Both read
// the row in the caller's sense and file less-or-equal cuts. A plant-location
// cut says that the member's and the facility's literals cannot both be on;
// it is filed only when the row itself says so (their coefficients together
// overflow the row's room), so a row read in the wrong orientation files
// nothing rather than a cut that removes integer points.
#include <cmath>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/tree/solution.h"
#include "mip/cuts/cuts.h"

namespace {

bool is_binary(const search_view &sv, int j) {
  return sv.ip->intmap[j] >= 0 && sv.lb[j] == 0.0 && sv.ub[j] == 1.0;
}

double min_violation(const cut_ctx *ctx, double viol_default) {
  return ctx->view.abs_cut_tol > 0 ? ctx->view.abs_cut_tol : viol_default;
}

bool marked(const cut_ctx *ctx, int j, unsigned char bit) {
  return ctx->col_pass && (ctx->col_pass[j] & bit);
}

void mark_row_used(cutgenar *cg, int row) {
  if (row >= 0 && cg && cg->row_used) cg->row_used[row] = 1;
}

bool list_has(const bound_list &bl, int key) {
  for (int t = 0; t < bl.bound_count; ++t)
    if (bl.key[t] == key) return true;
  return false;
}

// Fixings of a row where single coefficients exceed the right-hand side.
void fix_overflowing(cut_ctx *ctx, int n, const int *idx, const double *a, double D, double b,
                     double cmax, double h, best_cut *best) {
  const double zt = ctx->view.zero_tol, ft = ctx->view.feas_tol;
  bound_list &bl = best->bounds;
  for (int k = 0; k < n && bl.bound_count < BOUND_LIST_MAX; ++k) {
    const double aa = std::fabs(a[k]);
    if (a[k] == 0) continue;
    const bool q = aa >= b + 1e-5 + ft * h || (b == 0 && aa / std::fmin(cmax, 1.0) >= zt);
    if (!q) continue;
    const int key = D * a[k] > 0 ? idx[k] : ~idx[k];
    if (list_has(bl, key)) continue;
    bl.key[bl.bound_count] = key;
    bl.value[bl.bound_count++] = D * a[k] > 0 ? 0.0 : 1.0;
  }
}

// Room of a binary row D a x <= Db over its literals (x for D a > 0, 1 - x
// otherwise): the right-hand side once every literal is off.
double literal_room(int n, const double *a, double Db, double D) {
  double room = Db;
  for (int k = 0; k < n; ++k)
    if (D * a[k] < 0) room -= D * a[k];
  return room;
}

}  // namespace

int check_bin_row(cut_ctx *ctx, cutgenar *cg, int n, const int *idx, const double *a,
                  double *coef_out, double b, double viol_default, int sense, const double *x,
                  int *counter, int limit, int *, best_cut *best, int row) {
  const search_view &sv = ctx->view;
  const double D = sense < 0 ? -1.0 : 1.0, viol = min_violation(ctx, viol_default);
  double bp = D * b, cmax = 0;
  for (int k = 0; k < n; ++k) {
    if (!is_binary(sv, idx[k])) return 0;
    if (D * a[k] < 0) bp += std::fabs(a[k]);
    cmax = std::fmax(cmax, std::fabs(a[k]));
  }
  const double h = std::fabs(bp) + 1;
  if (cmax > bp + sv.feas_tol * h) {
    fix_overflowing(ctx, n, idx, a, D, bp, cmax, h, best);
    return 0;
  }
  const double zt = std::fmax(1e-10, sv.zero_tol), ft = std::fmax(1e-5, sv.feas_tol);
  if (!(cmax >= bp - zt && bp > ft)) return 0;
  double S = 0, vbest = 0, min_big = bp;
  int nbig = 0, cand = -1;
  for (int k = 0; k < n; ++k) {
    const double aa = std::fabs(a[k]);
    if (aa < bp - zt) continue;
    if (marked(ctx, idx[k], CUT_MARK_CLIQUE)) return mark_row_used(cg, row), 0;
    S += D * a[k] > 0 ? x[idx[k]] : 1 - x[idx[k]], ++nbig;
    min_big = std::fmin(min_big, aa);
  }
  // The small member must overflow the row with every big one; a zero or
  // tiny coefficient does not, whatever its literal's value.
  for (int k = 0; k < n; ++k) {
    const double aa = std::fabs(a[k]);
    const double v = D * a[k] > 0 ? x[idx[k]] : 1 - x[idx[k]];
    if (aa < bp - h * ft && aa + min_big > bp + h * ft && v > vbest) vbest = v, cand = k;
  }
  if (nbig == 0 || cand < 0 || !(S + vbest - 1 > viol)) return 0;
  if (marked(ctx, idx[cand], CUT_MARK_CLIQUE)) return mark_row_used(cg, row), 0;
  double rhs = 1, act = 0;
  for (int k = 0; k < n; ++k) {
    const bool member = k == cand || std::fabs(a[k]) >= bp - zt;
    coef_out[k] = member ? (D * a[k] > 0 ? 1.0 : -1.0) : 0.0;
    if (coef_out[k] < 0) rhs -= 1;
    act += coef_out[k] * x[idx[k]];
  }
  if (!(act - rhs > viol)) return 0;
  for (int k = 0; k < n; ++k)
    if (coef_out[k] != 0 && ctx->col_pass) ctx->col_pass[idx[k]] |= CUT_MARK_CLIQUE;
  return bnb_add_cut(ctx, limit, 1, n, idx, coef_out, sv.zero_tol, rhs, counter, 0, nullptr, 0,
                     "CLIQUE");
}

int make_planloc_cut(cut_ctx *ctx, int limit, int n, const int *idx, const double *a, double b,
                     const double *x, double viol_default, int *counter, int sense) {
  const search_view &sv = ctx->view;
  const double D = sense < 0 ? -1.0 : 1.0, viol = min_violation(ctx, viol_default);
  const double room = literal_room(n, a, D * b, D);
  int f = -1, nmem = 0;
  double vbest = -1;
  for (int k = 0; k < n; ++k) {
    if (!is_binary(sv, idx[k])) return 0;
    if (std::fabs(a[k]) != 1.0) {
      if (f >= 0) return 0;
      f = k;
      continue;
    }
    const double v = D * a[k] >= 0 ? x[idx[k]] : 1 - x[idx[k]];
    ++nmem;
    if (v > vbest) vbest = v;
  }
  if (f < 0 || nmem == 0) return 0;
  const bool fpos = D * a[f] >= 0;
  // Both literals on must overflow the row: the facility's coefficient alone
  // has to take up all the room a member leaves.
  const double tol = sv.feas_tol * (std::fabs(room) + 1);
  if (!(std::fabs(a[f]) + 1.0 > room + tol)) return 0;
  const double vf = fpos ? x[idx[f]] : 1 - x[idx[f]];
  if (!(vbest + vf > 1 + viol)) return 0;
  int result = 0;
  for (int k = 0; k < n; ++k) {
    if (k == f || std::fabs(a[k]) != 1.0) continue;
    if (marked(ctx, idx[k], CUT_MARK_CLIQUE) && marked(ctx, idx[f], CUT_MARK_CLIQUE)) continue;
    const bool mpos = D * a[k] >= 0;
    const double v = mpos ? x[idx[k]] : 1 - x[idx[k]];
    if (!(v + vf > 1 + viol)) continue;
    double cm = mpos ? 1.0 : -1.0, cf = fpos ? 1.0 : -1.0, rhs = mpos ? 1.0 : 0.0;
    if (!fpos) rhs -= 1;
    int ind[2];
    double val[2];
    const bool member_first = idx[k] < idx[f];
    ind[0] = member_first ? idx[k] : idx[f], val[0] = member_first ? cm : cf;
    ind[1] = member_first ? idx[f] : idx[k], val[1] = member_first ? cf : cm;
    result = bnb_add_cut(ctx, limit, 1, 2, ind, val, sv.zero_tol, rhs, counter, 0, nullptr, 0,
                         "PLANLOC");
    if (result != CUT_FILED) return result;
  }
  return result;
}

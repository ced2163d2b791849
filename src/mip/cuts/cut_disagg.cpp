// Disaggregation cuts of rows switched by one binary ("DISAGG") and the
// member cuts of plant-location rows ("PLANLOC").
//
// A row sum a_j x_j - U z <= 0 over columns x_j >= 0 lets z take the value
// sum a_j x_j / U in the relaxation; each x_j alone is bounded by u_j z,
// which is far tighter. That bound holds only when z at its off value forces
// x_j to 0: every other unfixed term of the oriented row has a non-negative
// coefficient and lower bound 0, x_j's own coefficient is positive and the
// right-hand side net of fixed columns is 0 (a_z when z enters with a
// positive coefficient and is used complemented). x1 - x2 - 5z <= 0 gives no
// x2 <= u z: x2 may be positive with z at 0.
//
// find_disagg_cuts walks the rows of the row order from a given position and
// files, for each non-binary column, the recorded link bound x <= u z when
// the point violates it; the switch rows (which the order holds together)
// then give, for a loose row (class 27), the aggregated cut of the columns
// that share one recorded partner, else the row's own per-column cuts. The
// first row of another class ends the scan. A column that received a
// cut in the pass is marked (CUT_MARK_DISAGG) and gets no second one; the
// mark is set only after the funnel filed the cut.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/tree/solution.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr double kMinValue = 1e-6;  // a column below it is never the best term
constexpr char kPoolFlagDisagg = 2;

bool is_binary(const search_view &sv, const double *lb, const double *ub, int j) {
  return sv.ip->intmap[j] >= 0 && lb[j] == 0 && ub[j] == 1;
}

bool marked(const cut_ctx *ctx, int j) {
  return ctx->col_pass && (ctx->col_pass[j] & CUT_MARK_DISAGG);
}

void mark(cut_ctx *ctx, int j) {
  if (ctx->col_pass) ctx->col_pass[j] |= CUT_MARK_DISAGG;
}

// The two-term cut x_j - u z <= 0 (x_j + u z <= u for a complemented z).
int file_member_cut(cut_ctx *ctx, int limit, int *counter, int j, int z, bool complemented,
                    double u, int markflag) {
  const search_view &sv = ctx->view;
  int ind[2];
  double val[2];
  const double cz = complemented ? u : -u, rhs = complemented ? u : 0.0;
  if (j < z) ind[0] = j, val[0] = 1, ind[1] = z, val[1] = cz;
  else ind[0] = z, val[0] = cz, ind[1] = j, val[1] = 1;
  const int got =
      bnb_add_cut(ctx, limit, 1, 2, ind, val, sv.zero_tol, rhs, counter, 0, nullptr, 0, "DISAGG");
  if (got != CUT_FILED) return got;
  mark(ctx, j);
  if (markflag) {
    const int last = cp_num_cuts(ctx->model) - 1;
    const char bits = kPoolFlagDisagg;
    if (last >= 0) ZQsetCutsFlag(ctx->model, 1, &last, &bits);
  }
  return got;
}

// The switching binary of an oriented row and whether its off value forces
// the other columns to 0; -1 when the row has none or two.
int forcing_binary(const search_view &sv, int n, const int *ind, const double *coef, double rhs,
                   const double *lb, const double *ub, bool *complemented) {
  int z = -1, pz = -1;
  for (int t = 0; t < n; ++t) {
    const int j = ind[t];
    if (lb[j] == ub[j]) continue;
    if (is_binary(sv, lb, ub, j)) {
      if (z >= 0) return -1;
      z = j, pz = t;
      continue;
    }
    if (coef[t] < 0 || lb[j] != 0) return -1;
  }
  if (z < 0) return -1;
  *complemented = coef[pz] > 0;
  const double off_rhs = *complemented ? rhs - coef[pz] : rhs;
  return std::fabs(off_rhs) <= sv.zero_tol ? z : -1;
}

}  // namespace

int add_disagg_cut(cut_ctx *ctx, int limit, int *counter, int n, const int *ind,
                   const double *coef, double rhs, double viol, const double *x, const double *lb,
                   const double *ub, double *sumviol, int markflag) {
  const search_view &sv = ctx->view;
  if (sv.abs_cut_tol > 0) viol = sv.abs_cut_tol;
  if (sumviol) *sumviol = 0;
  bool comp = false;
  const int z = forcing_binary(sv, n, ind, coef, rhs, lb, ub, &comp);
  if (z < 0) return 0;
  const double g = comp ? 1 - x[z] : x[z];
  // The best term by x / u must be violated for the row to be worth it.
  double best = -1, bx = 0, bu = 1;
  for (int t = 0; t < n; ++t) {
    const int j = ind[t];
    if (j == z || lb[j] == ub[j] || !(coef[t] > 0) || !(x[j] > kMinValue)) continue;
    if (x[j] / ub[j] > best) best = x[j] / ub[j], bx = x[j], bu = ub[j];
  }
  if (!(best >= 0) || !(bx > g * bu + viol)) return 0;
  int last = 0;
  for (int t = 0; t < n; ++t) {
    const int j = ind[t];
    if (j == z || lb[j] == ub[j] || !(coef[t] > 0) || marked(ctx, j)) continue;
    if (!(x[j] <= ub[j]) || !(x[j] > g * ub[j] + viol / coef[t])) continue;
    if (sumviol) *sumviol += (x[j] - g * ub[j]) / coef[t];
    last = file_member_cut(ctx, limit, counter, j, z, comp, ub[j], markflag);
    if (last != CUT_FILED) return last;
  }
  return last;
}

int add_all_disagg_cut(cut_ctx *ctx, int limit, int *counter, int n, const int *ind,
                       const double *coef, double rhs, const double *lb, const double *ub) {
  const search_view &sv = ctx->view;
  bool comp = false;
  const int z = forcing_binary(sv, n, ind, coef, rhs, lb, ub, &comp);
  if (z < 0) return 0;
  double az = 0;
  for (int t = 0; t < n; ++t)
    if (ind[t] == z) az = std::fabs(coef[t]);
  // A member whose whole range fits below |a_z| already has its bound in the row.
  const double D = az - std::fmax(1e-6, sv.feas_tol);
  int filed = 0;
  for (int t = 0; t < n; ++t) {
    const int j = ind[t];
    if (j == z || lb[j] == ub[j] || !(coef[t] > 0) || marked(ctx, j)) continue;
    if (!(ub[j] * coef[t] < D)) continue;
    const int got = file_member_cut(ctx, limit, counter, j, z, comp, ub[j], 1);
    if (got != CUT_FILED) return filed > 0 ? filed : got;
    ++filed;
  }
  return filed;
}

namespace {

// Whether the row (sense times a, <= b) excludes member t at its on value
// together with the plant y at its off value: the smallest activity of the
// other terms at their bounds already passes b.
bool corner_excluded(int n, const int *ind, const double *a, double b, int sense, int t, int y,
                     const double *lb, const double *ub, double tol) {
  double act = 0;
  for (int k = 0; k < n; ++k) {
    const int j = ind[k];
    const double e = sense * a[k];
    if (k == t) act += e > 0 ? e * ub[j] : e * lb[j];       // the member on
    else if (k == y) act += e < 0 ? e * lb[j] : e * ub[j];  // the plant off
    else act += std::fmin(e * lb[j], e * ub[j]);
  }
  return act > sense * b + tol;
}

}  // namespace

int make_all_planloc_row(cut_ctx *ctx, int limit, int *counter, int n, const int *ind,
                         const double *a, double b, int sense, const double *lb,
                         const double *ub) {
  const search_view &sv = ctx->view;
  int y = -1, units = 0;
  for (int t = 0; t < n; ++t) {
    if (lb[ind[t]] == ub[ind[t]]) continue;
    if (std::fabs(a[t]) != 1.0) {
      if (y >= 0) return 0;
      y = t;
    } else {
      ++units;
    }
  }
  if (y < 0 || units == 0) return 0;
  const double ey = sense * a[y];
  int last = 0;
  for (int t = 0; t < n; ++t) {
    if (t == y || lb[ind[t]] == ub[ind[t]]) continue;
    if (!corner_excluded(n, ind, a, b, sense, t, y, lb, ub, sv.feas_tol)) continue;
    const double ei = sense * a[t];
    const double A = ei > 0 ? 1 : -1, C = ey < 0 ? -1 : 1;
    const double rhs = (ei > 0 ? 1.0 : 0.0) - (ey < 0 ? 1.0 : 0.0);
    if (ctx->col_pass) ctx->col_pass[ind[y]] |= CUT_MARK_CLIQUE;
    int ci[2];
    double cv[2];
    if (ind[t] < ind[y]) ci[0] = ind[t], cv[0] = A, ci[1] = ind[y], cv[1] = C;
    else ci[0] = ind[y], cv[0] = C, ci[1] = ind[t], cv[1] = A;
    last = bnb_add_cut(ctx, limit, 1, 2, ci, cv, sv.zero_tol, rhs, counter, 0, nullptr, 0,
                       "PLANLOC");
    if (last != CUT_FILED) return last;
  }
  return last;
}

namespace {

// The recorded bound x_j <= u z of column j (ivub_link: the binary plus one,
// above n its complement) when the point violates it; the funnel's answer,
// 0 when nothing was tried.
int recorded_bound_cut(cut_ctx *ctx, cutgenar *cg, int limit, int *counter, int j, double viol,
                       const double *x) {
  const search_view &sv = ctx->view;
  const int n = sv.lp->n, l = cg->ivub_link[j];
  if (l <= 0 || marked(ctx, j) || cg->col_lb[j] != 0 || !(cg->col_ub[j] < 1e30)) return 0;
  if (cg->ivub_coef && cg->ivub_coef[j] != 0) return 0;  // a bound with a coefficient of its own
  const bool comp = l - 1 >= n;
  const int z = comp ? l - 1 - n : l - 1;
  if (!is_binary(sv, cg->col_lb, cg->col_ub, z)) return 0;
  const double u = cg->col_ub[j], zp = comp ? 1 - x[z] : x[z];
  if (!(x[j] > zp * u + viol)) return 0;
  const int got = file_member_cut(ctx, limit, counter, j, z, comp, u, 0);
  if (got == CUT_FILED) mark(ctx, z);
  return got;
}

constexpr int kClassMixSwitch = 21;  // row class listed with the switch rows, never used here
constexpr double kMinShare = 1e-4;   // least value of a candidate and share of a group member
constexpr double kInfUpper = 1e30;
constexpr unsigned char kOwnCoef = 2;  // column byte: the upper link has a coefficient of its own

// Columns of a loose switch row sharing one recorded partner.
struct partner_group {
  int link;          // ivub_link of the members
  int members = 0;
  double sum_au = 0, sum_ax = 0;
};

// The aggregated cut of a loose switch row sum a x - U z <= 0 whose off
// value of z forces its columns to 0: the members of one partner q (x_j <=
// u_j q) and a selection S of other columns of total range w < U give
//   sum_group a x + sum_S a x <= (U - w) q + w z,
// since with q off only S can be positive (at most w), with z off nothing
// can, and with both on the row's own bound U holds. The funnel's answer,
// 0 when no group reached a violated cut.
int aggregated_cut(cut_ctx *ctx, cutgenar *cg, int limit, int *counter, int k, const int *ind,
                   const double *coef, double rhs, double viol, const double *x) {
  const search_view &sv = ctx->view;
  const int n = sv.lp->n;
  bool zcomp = false;
  const int z = forcing_binary(sv, k, ind, coef, rhs, cg->col_lb, cg->col_ub, &zcomp);
  if (z < 0) return 0;
  double U = 0;
  for (int t = 0; t < k; ++t)
    if (ind[t] == z) U = std::fabs(coef[t]);
  const double zb = zcomp ? 1 - x[z] : x[z];
  std::vector<partner_group> groups;
  std::vector<int> group_of(k, -1), cand;
  for (int t = 0; t < k; ++t) {
    const int j = ind[t];
    if (j == z || cg->col_lb[j] == cg->col_ub[j] || !(cg->col_ub[j] < kInfUpper)) continue;
    if (x[j] > kMinShare) cand.push_back(t);
    const int l = cg->ivub_link[j];
    if (l <= 0 || (cg->col_flags && (cg->col_flags[j] & kOwnCoef))) continue;
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const partner_group &g) { return g.link == l; });
    if (it == groups.end()) it = groups.insert(groups.end(), partner_group{l});
    group_of[t] = static_cast<int>(it - groups.begin());
    ++it->members, it->sum_au += coef[t] * cg->col_ub[j], it->sum_ax += coef[t] * x[j];
  }
  // Candidates by descending ratio x / u.
  std::stable_sort(cand.begin(), cand.end(), [&](int a, int b) {
    return x[ind[a]] / cg->col_ub[ind[a]] > x[ind[b]] / cg->col_ub[ind[b]];
  });
  for (size_t g = 0; g < groups.size(); ++g) {
    const partner_group &G = groups[g];
    if (G.members < 2 || !(G.sum_ax > kMinShare * G.members) || !(G.sum_au > U)) continue;
    const bool qcomp = G.link - 1 >= n;
    const int q = qcomp ? G.link - 1 - n : G.link - 1;
    if (!is_binary(sv, cg->col_lb, cg->col_ub, q) || marked(ctx, q)) continue;
    const double zq = qcomp ? 1 - x[q] : x[q];
    double v = G.sum_ax - U * zq, w = 0, sel_ax = 0;
    std::vector<char> chosen(k, 0);
    for (int t : cand) {
      if (group_of[t] == static_cast<int>(g)) continue;
      const double au = coef[t] * cg->col_ub[ind[t]], ax = coef[t] * x[ind[t]];
      if (!(coef[t] > 0) || !(w + au < U - (U + 1) * kMinShare)) continue;
      const double nv = G.sum_ax + sel_ax + ax - zq * (U - w - au) - zb * (w + au);
      if (nv > v) v = nv, w += au, sel_ax += ax, chosen[t] = 1;
    }
    if (!(v > viol)) continue;
    std::vector<std::pair<int, double>> terms;
    double crhs = 0;
    for (int t = 0; t < k; ++t)
      if (group_of[t] == static_cast<int>(g) || chosen[t]) terms.push_back({ind[t], coef[t]});
    terms.push_back({q, qcomp ? U - w : -(U - w)});
    if (qcomp) crhs += U - w;
    if (w > 0) {
      terms.push_back({z, zcomp ? w : -w});
      if (zcomp) crhs += w;
    }
    std::sort(terms.begin(), terms.end());
    std::vector<int> ci;
    std::vector<double> cv;
    for (const auto &e : terms) ci.push_back(e.first), cv.push_back(e.second);
    const int got = bnb_add_cut(ctx, limit, 1, static_cast<int>(ci.size()), ci.data(), cv.data(),
                                sv.zero_tol, crhs, counter, 0, nullptr, 0, "DISAGG");
    if (got == CUT_FILED) mark(ctx, q);
    return got;
  }
  return 0;
}

}  // namespace

int find_disagg_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                     double viol, const double *x, int start) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  const lmat *ar = lp.arow;
  const int n = lp.n, m = lp.m;
  if (!ar) return 0;
  if (sv.abs_cut_tol > 0) viol = sv.abs_cut_tol;
  std::vector<int> ind(n + 1);
  std::vector<double> coef(n + 1);
  int results = 0;
  for (int pos = std::max(start, 0); pos < m; ++pos) {
    const int r = cg->row_order[pos];
    const int cls = lp.rowclass[r];
    if (lp.rowtype[r] == LPD_ROW_FREE) continue;
    const double s = lp.rowtype[r] == LPD_ROW_LE ? 1.0 : -1.0;
    // Every row of the range is walked for the recorded bounds of its
    // columns, whatever its class; a column with a nonzero lower bound, or a
    // recorded bound the funnel did not take, abandons the row.
    int k = 0;
    bool usable = true;
    const int before = *counter;
    for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
      const int j = ar->indices[p];
      if (cg->col_lb[j] == cg->col_ub[j]) continue;
      if (cg->col_lb[j] != 0) {
        usable = false;
        break;
      }
      ind[k] = j, coef[k++] = s * ar->values[p];
      if (is_binary(sv, cg->col_lb, cg->col_ub, j)) continue;
      const int got = recorded_bound_cut(ctx, cg, limit, counter, j, viol, x);
      if (got == CUT_REFUSED) {
        if (stats) stats->disagg_cuts += static_cast<uint32_t>(*counter - before);
        return results + (*counter - before);
      }
      if (got != 0 && got != CUT_FILED) {
        usable = false;
        break;
      }
    }
    if (stats) stats->disagg_cuts += static_cast<uint32_t>(*counter - before);
    results += *counter - before;
    if (!usable) continue;
    // The switch rows come together in the order: a row of any other class
    // ends the scan.
    const bool listed = cls == RCLS_VUB || cls == RCLS_MIX1BIN || cls == RCLS_VUB_EXACT ||
                        cls == RCLS_TIGHT1BIN || cls == kClassMixSwitch || cls == RCLS_VUB_LOOSE;
    if (!listed) break;
    if (cls == RCLS_MIX1BIN || cls == kClassMixSwitch) continue;
    if (cls == RCLS_TIGHT1BIN && !(std::fabs(cg->row_rhs[r]) < sv.zero_tol)) continue;
    if (cg->row_used[r] || k == 0) continue;
    const int mid = *counter;
    int got = 0;
    if (cls == RCLS_VUB_LOOSE)
      got = aggregated_cut(ctx, cg, limit, counter, k, ind.data(), coef.data(), s * cg->row_rhs[r],
                           viol, x);
    if (*counter == mid && got != CUT_REFUSED)
      got = add_disagg_cut(ctx, limit, counter, k, ind.data(), coef.data(), s * cg->row_rhs[r],
                           viol, x, cg->col_lb, cg->col_ub, nullptr, 0);
    if (*counter > mid) {
      ++results;
      cg->row_used[r] = 1;
      if (stats) stats->disagg_cuts += static_cast<uint32_t>(*counter - mid);
    }
    if (got == CUT_REFUSED) break;
  }
  return results;
}

// Input of the basis Gomory generator: the fractional parts of the basic
// integer columns and a score of every GUB row (classes 3 and 15) from the
// reduced costs of its unfixed columns.
#include <cmath>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_classify.h"

namespace {

// Turns an LP point into three inputs for cut generation: signed fractional parts of the integer
// columns, a score per row from reduced costs, and a per-column measure of distance from
// integrality or from a bound. The three entry points do not call each other; each writes one
// value per entry into an array the caller must have sized. The first two test fixing or status on
// the search's own data, while the last reads bounds and variable-bound links from the
// cut-generator arrays, so those must be filled first.
constexpr double kFracTol = 1e-5;  // a GUB column strictly inside (1e-5, 1 - 1e-5) is fractional

bool fractional(double v) { return v > kFracTol && v < 1 - kFracTol; }

}  // namespace

void setup_frac_vals(cut_ctx *ctx, const double *x, void *, void *, float *frac,
                     const int *col_status) {
  const ipdata &ip = *ctx->view.ip;
  for (int k = 0; k < ip.nint; ++k) {
    const int c = ip.intlist[k];
    double whole;
    // Indexed by position in intlist, not by column. modf keeps the sign, so -2.3 gives -0.3.
    frac[k] = col_status[c] < 0 ? 0.0f : static_cast<float>(std::modf(x[c], &whole));
  }
}

void cal_gub_row_score(cut_ctx *ctx, const double *x, const double *redcost, double *score) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  const lmat *ar = lp.arow;
  for (int i = 0; i < lp.m; ++i) {
    score[i] = 0;
    if (!ar || (lp.rowclass[i] != RCLS_SETPACK && lp.rowclass[i] != RCLS_SETPACK_R)) continue;
    int f = 0, count = 0, s = 0;
    double sum = 0, amax = 0;
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
      const int j = ar->indices[p];
      if (sv.lb[j] == sv.ub[j]) continue;
      if (fractional(x[j])) {
        ++f;
      } else {
        const double r = std::fabs(redcost[j]);
        ++count, sum += r, amax = std::fmax(amax, r);
      }
    }
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
      const int j = ar->indices[p];
      // Needs amax over the whole row, hence the second pass.
      if (sv.lb[j] != sv.ub[j] && !fractional(x[j]) && std::fabs(redcost[j]) < 100 * amax) ++s;
    }
    // s counts a subset of count, so both denominators are at least 1. With f = 2, count = s = 4
    // and sum = 9, the score is 9 / (4 + 4 + 1) = 1.
    score[i] = f + s > 5 ? sum / (count + 2 * f + 1) : sum / (count - s + 1);
  }
}

namespace {

// The last unfixed column other than j of row i, -1 when there is none.
int last_other_unfixed(const search_view &sv, const cutgenar *cg, int i, int j) {
  const lmat *ar = sv.lp->arow;
  int c = -1;
  if (!ar || i < 0 || i >= sv.lp->m) return c;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int k = ar->indices[p];
    if (k != j && cg->col_lb[k] != cg->col_ub[k]) c = k;
  }
  return c;
}

}  // namespace

void setup_frac_mea(cut_ctx *ctx, cutgenar *cg, const double *x) {
  const search_view &sv = ctx->view;
  const int n = sv.lp->n;
  const double t = std::fmax(1e-5, sv.feas_tol);
  auto rnd = [](double v) { return std::trunc(v + 0.5); };
  // Link codes are 1-based: 1..n is the column itself, n+1..2n its complement.
  auto literal = [&](int code) { return code <= n ? x[code - 1] : 1 - x[code - n - 1]; };
  for (int j = 0; j < n; ++j) {
    const double l = cg->col_lb[j], u = cg->col_ub[j], v = x[j];
    double &out = cg->col_frac[j];
    if (l == u) { out = 0; continue; }
    if (sv.ip->intmap[j] >= 0) {
      // The shift absorbs values just below an integer: 2.999995 gives f = -0.000005, wrapped to
      // 0.999995 and folded to 0.000005.
      double f = v - std::trunc(v + 1e-5);
      if (f < 0) f += 1;
      out = f > 0.5 ? 1 - f : f;
      continue;
    }
    const int ul = cg->ivub_link[j], ll = cg->ivlb_link[j];
    if (ul == 0 && ll == 0) {
      out = (u < 1e28 || l > -1e28) ? std::fmin(std::fabs(u - v), std::fabs(v - l)) : 1e30;
      continue;
    }
    double h = 1e30, e = 1e30;
    bool row_integral = false;  // the upper row reference's column sits on an integer
    if (ul > 0) {
      const double lam = literal(ul), d = std::fabs(lam - rnd(lam));
      const double U = (cg->col_flags[j] & 2) && cg->ivub_coef ? cg->ivub_coef[j] : u;
      // At an integral literal the measure is a flag: with lam = 1, U = 10 and v = 4 it is 1, at v
      // = 10 it is 0.
      h = d < 1e-5 ? (lam * U - t > v ? 1.0 : 0.0) : d;
    } else if (ul < 0) {
      // Negative codes name rows: -1 is row 0.
      const int c = last_other_unfixed(sv, cg, -ul - 1, j);
      if (c < 0) {
        h = u - v;
      } else {
        // Rounds up unless the fraction is under about 0.001: 2.4 goes to 3, 2.0005 stays at 2.
        const double g = std::trunc(x[c] + 0.999);
        row_integral = std::fabs(g - x[c]) < 1e-5;
        h = row_integral ? 0.0 : std::fabs(x[c] - g);
      }
    } else if (u < 1e28) {
      h = u - t > v ? 1.0 : 0.0;
    }
    if (ll > 0) {
      const double lam = literal(ll), d = std::fabs(lam - rnd(lam));
      const double Lb = cg->ivlb_coef ? lam * cg->ivlb_coef[j] : l;
      e = d < 1e-5 ? (v > Lb + t ? 1.0 : 0.0) : d;
    } else if (ll < 0) {
      const int c = last_other_unfixed(sv, cg, -ll - 1, j);
      if (c < 0) {
        e = v - l;
      } else {
        const double g = rnd(x[c]);
        e = std::fabs(g - x[c]) < 1e-5 ? (v > l + t ? 1.0 : 0.0) : std::fabs(x[c] - g);
      }
    } else if (l > -1e28 && row_integral) {
      e = v > l + t ? 1.0 : 0.0;
    }
    // A side without usable information keeps 1e30 and so never decides the minimum unless both
    // lack it.
    out = std::fmin(e, h);
  }
}

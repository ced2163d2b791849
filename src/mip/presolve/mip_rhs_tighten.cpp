// Right-hand-side tightening. In a row whose columns are all integer with
// integral coefficients every activity is a multiple of the coefficients'
// greatest common divisor d: the right-hand side rounds to such a multiple
// (an equality that is none has no integer point), and the row may then be
// divided by d. An equality whose columns are integer multiples of E apart
// from one unit or continuous column p forces p to a multiple of E as well:
// p is rescaled (x_p = E x'_p, recorded by the kernel) and the row divided
// by E. Rows with fractional coefficients are divided by their real common
// divisor, which makes them integral. Only the rescaling pushes a record.
#include <algorithm>
#include <cmath>

#include "foundation/sort_kernels.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kHugeRhs = 1e8;        // right-hand sides beyond it are left as they are
constexpr int kMaxDivisor = 100000;     // integer divisors from here up are not divided out
constexpr double kMinRealDiv = 1e-4;    // real divisors of the first division rule
constexpr double kMaxRealDiv = 0.9999;  //
constexpr double kRealRhsRatio = 1e5;   // |rhs| below this many real divisors
constexpr double kNearOneDiv = 0.99;    // real divisors of the second division rule
constexpr double kBigRealDiv = 1000.0;  //
constexpr double kMaxScaled = 100.1;    // scaled coefficients and rhs stay within this

struct row_gcd_info {
  int r = 0;        // 1 all integer with integral coefficients, -1 fractional, 0 mixed
  int d = 1;        // integer divisor of the rounded coefficients
  double g = 0.0;   // real divisor, 0 when none
  int ncont = 0;    // continuous columns of the row
};

// With real 0 the real divisor is left out (g stays 0): only the division
// of rows with fractional coefficients reads it.
row_gcd_info row_info(const predata *pd, int i, bool real) {
  row_gcd_info s;
  int nint = 0;
  // The divisor scan counts the continuous columns too (the callers never
  // pass a nonlinear row, for which it counts none).
  s.r = test_row_int_gcd(pd->lp, pd->ip, pd->colcnt, &s.d, real ? &s.g : nullptr, i, pd->par.ztol,
                         pd->par.inttol, &nint, nullptr, &s.ncont);
  return s;
}

// What the divisor test reads of the column of an entry: present, integer.
int entry_kind(const predata *pd, int j) {
  return (pd->colcnt[j] >= 0 ? 1 : 0) | (is_int(pd, j) ? 2 : 0);
}

// row_info(pd, i, false) through the memo: the answer kept for row i when
// the row reads as it did then, else a new one, kept.
row_gcd_info row_info_kept(predata *pd, int i) {
  rowgcd_memo &k = pd->gmemo;
  const lpdata *lp = pd->lp;
  if (k.m != lp->m || !same_bits(k.ztol, pd->par.ztol) || !same_bits(k.inttol, pd->par.inttol) ||
      k.ent.size() > 4 * static_cast<size_t>(lp->arow->starts[lp->m]) + 1024) {
    k.rows.assign(static_cast<size_t>(lp->m), rowgcd_memo::row{});
    k.ent.clear();
    k.m = lp->m, k.ztol = pd->par.ztol, k.inttol = pd->par.inttol;
  }
  rowgcd_memo::row &r = k.rows[i];
  const lmat *ar = lp->arow;
  const int beg = ar->starts[i], len = ar->starts[i + 1] - beg;
  const int *idx = ar->indices + beg;
  const double *val = ar->values + beg;
  if (r.held && r.len == len) {
    const rowgcd_memo::entry *e = k.ent.data() + r.at;
    bool same = true;
    for (int q = 0; q < len && same; ++q) {
      const int j = idx[q];
      same = e[q].j == j && same_bits(e[q].a, val[q]) &&
             (val[q] == 0.0 || e[q].kind == entry_kind(pd, j));
    }
    if (same) {
      row_gcd_info s;
      s.r = r.r, s.d = r.d, s.ncont = r.ncont;
      return s;
    }
  }
  const row_gcd_info s = row_info(pd, i, false);
  rowgcd_memo::entry *e = memo_room(r, k.ent, len);
  for (int q = 0; q < len; ++q) e[q] = {val[q], idx[q], val[q] == 0.0 ? 0 : entry_kind(pd, idx[q])};
  r.len = len, r.r = s.r, r.d = s.d, r.ncont = s.ncont, r.held = true;
  return s;
}

// Step 2, first rule: the right-hand side rounded to a multiple of d.
// 1 rounded, 0 it already is one, -1 an equality that cannot be met.
int round_to_multiple(predata *pd, int i, int d) {
  const double tol = std::min(pd->par.feastol, 1e-5);
  const double q = pd->rhs[i] / d;
  const double qi = q >= 0 ? std::trunc(q + pd->par.inttol) : std::trunc(q - pd->par.inttol);
  if (!(std::fabs(q) < kHugeRhs) || std::fabs(qi - q) <= std::max(1.0, std::fabs(qi)) * tol)
    return 0;
  const int t = pd->lp->rowtype[i];
  if (t == LPD_ROW_EQ) return -1;
  pd->rhs[i] = (t == LPD_ROW_GE ? std::ceil(q) : std::floor(q)) * d;
  refresh_row(pd, i);
  return 1;
}

// Step 3: rescaling through the free column of an equality. 1 done, 0 not
// possible, 3 a push failed, -1 the free column has no admissible value.
int rescale_equality(predata *pd, presize *ps, int i) {
  const double tol_round = std::min(pd->par.feastol, 1e-8);
  const lmat *ar = pd->lp->arow;
  int p = -1, e = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (std::fabs(a) == 1.0 || !is_int(pd, j)) {
      if (p >= 0) return 0;
      p = j;
      continue;
    }
    const double r = std::trunc(std::fabs(a) + tol_round);
    if (r > 2e9) return 0;
    e = zqgcde(e, static_cast<int>(r));
    if (e < 2) return 0;
  }
  if (p < 0 || e < 2 || col_nl(pd->lp, p)) return 0;
  const double h = std::fabs(pd->rhs[i]) / e;
  if (!(std::fabs(std::trunc(pd->par.inttol + h) - h) < pd->par.ztol)) return 0;
  poststack *st = &pd->prestate.stack;
  const int r = move_mul_j(pd, p, pd->lp, pd->ip, pd->rhs, pd->cost, 0.0, e, pd->lb, pd->ub,
                           pd->colcnt, &pd->par, st);
  if (r == 3) return PRESOLVE_PASS_NOMEM;
  if (r != 0) return 0;
  coef_stage_divide_row(pd, i, e);
  if (is_int(pd, p) && ilb(pd, p) > iub(pd, p)) return -1;  // no multiple of E in p's range
  if (is_int(pd, p) && ilb(pd, p) == iub(pd, p)) {
    mip_mark_rows_j(pd, p);
    if (!remove_fixe_int(pd, st, p, ps, 0, "rhs")) return PRESOLVE_PASS_NOMEM;
  }
  return 1;
}

// Step 4: rows with fractional coefficients divided by their real divisor.
int divide_real(predata *pd, int i, const row_gcd_info &s) {
  const double g = s.g, b = pd->rhs[i];
  if (g >= kMinRealDiv && g < kMaxRealDiv && std::fabs(b) < kRealRhsRatio * g) {
    if (s.ncont == 0 || std::fabs(std::trunc(b / g) * g - b) < pd->par.ztol) {
      coef_stage_divide_row(pd, i, g);
      return 1;
    }
  }
  if (s.ncont > 0 || g < kNearOneDiv || g > kBigRealDiv || std::fabs(b / g) > kMaxScaled) return 0;
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0 &&
        std::fabs(ar->values[q] / g) > kMaxScaled)
      return 0;
  coef_stage_divide_row(pd, i, g);
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double c = ar->values[q];
    if (c == 0.0 || pd->colcnt[j] < 0) continue;
    const double m = std::trunc(pd->par.inttol + std::fabs(c));
    if (m != std::fabs(c) &&
        std::fabs(m - std::fabs(c)) <= std::max(1.0, std::fabs(c)) * pd->par.ztol)
      coef_stage_set(pd, nullptr, i, j, c > 0 ? m : -m);
  }
  return 1;
}

// One row. 1 changed, 0 not, 3 a push failed, -1 infeasible equality.
int tighten_row(predata *pd, presize *ps, int i, int int_only, int divide, char *row_int) {
  lpdata *lp = pd->lp;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  const row_gcd_info s = row_info_kept(pd, i);
  const bool eq = lp->rowtype[i] == LPD_ROW_EQ;
  if (s.r >= 1) {
    *row_int = 1;
    const int r = round_to_multiple(pd, i, s.d);
    if (r != 0) return r;
    if (s.d >= 2 && s.d < kMaxDivisor && divide) {
      coef_stage_divide_row(pd, i, s.d);
      return 1;
    }
    if (s.d == 1 && eq && std::fabs(pd->rhs[i]) < kHugeRhs && divide)
      return rescale_equality(pd, ps, i);
    return 0;
  }
  if (eq && s.r == 0 && s.d == 1 && s.ncont <= 1) return rescale_equality(pd, ps, i);
  if (int_only || divide <= 0) return 0;
  if (eq ? s.ncont > 1 : s.ncont > 0) return 0;
  const row_gcd_info sr = row_info(pd, i, true);
  if (sr.g == 0.0) return 0;
  return divide_real(pd, i, sr);
}

}  // namespace

int tighten_rhs(predata *pd, presize *ps, std::vector<char> *row_int, int int_only, int divide) {
  lpdata *lp = pd->lp;
  if (row_int) row_int->assign(static_cast<size_t>(lp->m), 0);
  int changed = 0;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i) || lp->rowtype[i] == LPD_ROW_FREE) continue;
    char is_int_row = 0;
    const int r = tighten_row(pd, ps, i, int_only, divide, &is_int_row);
    if (row_int) (*row_int)[i] = is_int_row;
    if (r < 0) return PRESOLVE_PASS_INFEASIBLE;
    if (r == PRESOLVE_PASS_NOMEM) return r;
    changed |= r;
  }
  return changed;
}

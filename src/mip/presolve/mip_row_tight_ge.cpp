// Covering rewrites of rows that may hold continuous columns. The row,
// shifted to its bounds, reads sum p_j y_j >= h over y_j >= 0. Columns with
// a weight below h (by more than the cover tolerance) are small; a big
// column (weight reaching h within it) is integer here, so one unit of it
// covers the row. Small columns whose whole range
// cannot reach h are useless and leave; over integer columns the weights
// are capped at h, rounded to the two-one form (any two small columns
// cover) or to the cover forms that say how many of the small binaries a
// point needs. Every rewrite keeps the row's integer points.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_row_tight.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;
using namespace rowtight;

namespace {

constexpr double kHugeRhs = 1e8;          // rows with |h| beyond it keep their useless columns
constexpr double kMinDivWeight = 1e-4;    // equal weights in [1e-4, 0.01) are divided out
constexpr double kMaxDivWeight = 0.01;    //
constexpr double kMaxTwoOneRhs = 1e5;     // the two-one rounding needs h at most this
constexpr double kNearRhs = 0.9999;       // a weight this close to h stops the two-one walk
constexpr double kCapChange = 1e-5;       // relative change a capping must exceed
constexpr double kMaxCapRhs = 1e6;        // the raise to h - 1 - pmin needs h below it
constexpr double kMinCoverRhs = 0.001;    // cover rules need h above it
constexpr int kManySmall = 10;            // from this many small columns only on the first call
constexpr int kMaxSmall = 199;            // beyond this many small columns never

// The covering reading with its column statistics.
struct cover_ctx {
  // A weight from here on covers the row alone: h itself carries the
  // rounding of the shift, so a weight equal to h in exact arithmetic may
  // read a few ulps below it, and a rule that took such a column for a
  // small one would demand a second column beside it.
  double big_from() const { return t.h - (std::fabs(t.h) + 1) * tl.tolM; }

  predata *pd;
  presize *ps;
  tight_row t;
  tight_tols tl;
  double msmall = 0.0;   // sum of weight * range over the small columns
  double psmax = 0.0;    // largest small weight
  int nsmall = 0, nbig = 0;
  bool cont = false;     // a continuous column is listed
  bool all_r1 = true;    // every listed column is integer with range 1
  int nmin = 0, nmax = 0;
  double p2min = 0.0, p2max = 0.0, pmid = 0.0;
};

// Rule 1. false: the row is left alone.
bool gather(cover_ctx &c) {
  const double big = c.big_from();
  for (const tight_col &x : c.t.c) {
    c.cont |= !x.integer;
    c.all_r1 &= x.integer && x.range == 1.0;
    if (x.p < big) {
      if (x.range >= kInfRange) return false;
      c.msmall += x.p * x.range, c.psmax = std::max(c.psmax, x.p), ++c.nsmall;
    } else {
      if (!x.integer) return false;  // it covers the row alone
      ++c.nbig;
    }
  }
  return true;
}

int written(cover_ctx &c, double rhs, double scale, int zero_rule) {
  const int z = tight_write(c.pd, c.ps, c.t, rhs, scale);
  if (z < 0) return z;
  return std::min(2, 1 + (zero_rule && z > 0 ? 1 : 0));
}

// Rule 3a: counts of the extreme weights and the middle weight.
void integer_stats(cover_ctx &c) {
  const tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM;
  c.p2min = t.p2min, c.p2max = t.p2max, c.pmid = t.pmax;
  for (const tight_col &x : t.c) {
    const double tj = std::max(c.pd->par.ztol, std::min(1.0, x.p) * c.tl.e8);
    c.nmin += std::fabs(x.p - t.pmin) <= tj;
    c.nmax += std::fabs(x.p - t.pmax) <= tj;
    if (t.pmin + x.p > h + tolM && x.p < h - 1 - tolM) c.pmid = x.p;
  }
  if (c.nmin > 1) c.p2min = t.pmin;
  if (c.nmax > 1) c.p2max = t.pmax;
}

// Rule 3e: weights above h capped at h; with a single smallest weight, a
// weight that only the smallest leaves short raised to h - 1 - pmin.
bool capping(cover_ctx &c) {
  tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM, pmin = t.pmin, mp = h - 1 - pmin;
  const double lim = (tolM + 1) * h + 1;
  bool any = false;
  for (tight_col &x : t.c) {
    double w = x.p;
    if (pmin + x.p > lim && x.p > h) w = h;
    else if (pmin + x.p <= lim && c.p2min + x.p > h + tolM && x.p < mp && pmin + x.p < h - 1 &&
             c.all_r1 && h < kMaxCapRhs)
      w = mp;
    x.w = w;
    any |= std::fabs(w - x.p) > (std::fabs(x.p) + 1) * kCapChange;
  }
  return any;
}

// Rule 4: any two small weights cover, so the row counts small columns
// (weight 1) against big ones (weight 2) with right-hand side 2.
bool two_one(cover_ctx &c) {
  tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM, pmin = t.pmin;
  const bool pairs_cover =
      (h <= pmin + c.p2min && c.p2min < h - tolM) || (c.nmin > 1 && h <= 2 * pmin);
  if (!(h <= kMaxTwoOneRhs && pairs_cover && !(pmin == 1 && h == 2) && pmin < h - tolM))
    return false;
  int below = 0;
  for (const tight_col &x : t.c) {
    if (x.p < h - tolM && x.p >= kNearRhs * h) return false;
    below += x.p < h - tolM;
  }
  if (below < 2 || !(c.all_r1 || h <= 2 * pmin)) return false;
  bool any = false;
  for (tight_col &x : t.c) {
    x.w = x.p >= h - tolM ? 2.0 : 1.0;
    any |= x.w != x.p;
  }
  return any;
}

void set_big(cover_ctx &c, double w) {
  const double big = c.big_from();
  for (tight_col &x : c.t.c)
    if (x.p >= big) x.w = w;
}

// Rules 5a-5d over the sorted small binaries; true when a rewrite is set
// up, its right-hand side in *rhs.
bool cover_rules(cover_ctx &c, double *rhs) {
  tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM, Jp = h - tolM * (std::fabs(h) + 1);
  if (Jp <= c.msmall - c.psmax && (h <= t.pmin + c.p2min || 2 * c.p2min < h) &&
      c.pd->tight_calls != 0)
    return false;
  const std::vector<small_rec> r = sorted_small(c.pd, t, c.big_from());
  const int n = static_cast<int>(r.size());
  if (n < 2 || (n >= kManySmall && (c.pd->tight_calls != 0 || n > kMaxSmall))) return false;
  double G = 0.0;
  for (const small_rec &s : r) G += s.w;
  auto weigh = [&](int k, double w) { t.c[r[k].pos].w = w; };
  // a: the largest weights down to u are all needed.
  int u = n - 1;
  for (double sum = 0.0; u >= 0; --u)
    if ((sum += r[u].w) >= h) break;
  if (u >= 1 && Jp > G - r[u].w) {
    const int cnt = n - u;
    set_big(c, cnt);
    for (int k = 0; k < n; ++k) weigh(k, k >= u ? 1.0 : 0.0);
    return *rhs = cnt, true;
  }
  // b: the two largest are needed and enough.
  if (n > 2) {
    int O = 0;
    while (O < n - 1 && r[O].w + r[n - 1].w < h) ++O;
    if (O < n - 1 && (O > 0 || r[0].w != 1.0) && Jp > G - r[O].w && Jp > G - r[n - 1].w) {
      const int cnt = n - O;
      set_big(c, cnt);
      for (int k = 0; k < n; ++k) weigh(k, k == n - 1 ? cnt - 1.0 : k >= O ? 1.0 : 0.0);
      return *rhs = cnt, true;
    }
  }
  // c: any two from P on cover, nothing short of two does.
  int P = 0;
  while (P < n - 1 && r[P].w + r[P + 1].w < h) ++P;
  double T = 0.0;
  for (int k = 0; k < P; ++k) T += r[k].w;
  if (P < n - 1 && Jp > T + r[n - 1].w) {
    if (P > 0) {
      set_big(c, 2.0);
      for (int k = 0; k < n; ++k) weigh(k, k >= P ? 1.0 : 0.0);
      return *rhs = 2.0, true;
    }
  } else if (P == 1) {
    if (r[0].w == 1.0) return false;
    int Q = 1;
    while (Q < n && r[Q].w + r[0].w < Jp) ++Q;
    set_big(c, 4.0);
    for (int k = 0; k < n; ++k) weigh(k, k == 0 ? 1.0 : k < Q ? 2.0 : 3.0);
    return *rhs = 4.0, true;
  }
  // d: every small column is needed.
  if (r[0].w == 1.0 || Jp <= G - r[0].w) return false;
  set_big(c, n);
  for (int k = 0; k < n; ++k) weigh(k, 1.0);
  return *rhs = n, true;
}

void reset(tight_row &t) {
  for (tight_col &x : t.c) x.w = x.p;
}

// Rules 3 to 5 over an all-integer row.
int integer_rules(cover_ctx &c) {
  tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM;
  integer_stats(c);
  if (h < std::min(1.0, t.pmin) * tolM) {
    const int d = delete_row(t.row, c.pd, c.ps, 1, 0, nullptr, nullptr, nullptr, 0, "tight");
    return presolve_stops(d) ? d : 1;
  }
  const int all = static_cast<int>(t.c.size());
  if (c.nmin == all && t.pmin >= kMinDivWeight && t.pmin < kMaxDivWeight)
    return written(c, h, t.pmin, 0);
  bool cap = false;
  if (t.pmin + c.pmid > h + tolM + 1 && c.pmid < h) {
    cap = true;
  } else if (c.p2min == t.pmin || c.p2max == t.pmax || c.p2min + c.p2max <= h ||
             c.p2min >= h - 1 - t.pmin) {
    if (c.all_r1 && t.pmax == t.pmin && std::fabs(t.pmax - h) < c.tl.e8 && t.pmax != 1.0) {
      for (tight_col &x : t.c) x.w = 1.0;
      return written(c, 1.0, 1.0, 0);
    }
  } else {
    cap = c.all_r1;
  }
  if (cap) {
    if (capping(c)) return written(c, h, 1.0, 0);
    reset(t);
  } else {
    if (two_one(c)) return written(c, 2.0, 1.0, 0);
    reset(t);
  }
  return -100;  // go on with the cover rules
}

}  // namespace

int zq_try_tight_row_ge(predata *pd, presize *ps, int i, int dir, std::vector<tight_col> *keep) {
  const lpdata *lp = pd->lp;
  if (!row_live(lp, i) || row_nl(lp, i) || lp->rowtype[i] == LPD_ROW_EQ ||
      lp->rowtype[i] == LPD_ROW_FREE)
    return 0;
  cover_ctx c{pd, ps, {}, tols_of(pd)};
  const lent_list lent(keep, c.t.c);
  if (!tight_setup(pd, i, dir, &c.t) || !gather(c)) return 0;
  tight_row &t = c.t;
  const double h = t.h, tolM = c.tl.tolM, J = h - (std::fabs(h) + 1) * tolM;
  if (c.nsmall > 0 && c.msmall <= J) {
    if (std::fabs(h) >= kHugeRhs || c.nbig == 0) return 0;
    // The small columns cannot cover the row, so a point has a big column
    // at one unit or more; that is all the row keeps. A big weight may lie
    // a tolerance below h, where the small columns made up the rest: the
    // right-hand side comes down to the smallest big weight, or 1.5 y0 +
    // 3e-7 y1 >= 1.5000003 would lose y0 = 1, y1 = 1.
    const double big = c.big_from();
    double cover = h;
    for (tight_col &x : t.c) {
      if (x.p < big) x.w = 0.0;
      else cover = std::min(cover, x.p);
    }
    return written(c, cover, 1.0, 1);
  }
  if (t.nint == static_cast<int>(t.c.size())) {
    const int r = integer_rules(c);
    if (r != -100) return r;
  }
  if (c.cont || !c.all_r1 || !(c.msmall > h + tolM) || !(h > kMinCoverRhs)) return 0;
  double rhs = h;
  if (!cover_rules(c, &rhs)) return 0;
  return written(c, rhs, 1.0, 1);
}

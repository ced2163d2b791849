// Knapsack rows over binaries, judged from their coefficients alone. A row
// is read in its <= form (a G row negated), where a positive coefficient c
// stands for the literal x and a negative one for 1 - x. With maxact the
// sum of the positive c, minact that of the negative c and b the <= side,
// the excess E = maxact - b says how far the row can be violated and the
// room R = b - minact how much the literals may consume:
//  - a coefficient above E is cut to E (its literal at 1 still violates
//    nothing more than before, at 0 the row is unchanged);
//  - a literal whose coefficient exceeds R is 0 in every point;
//  - when the largest coefficient equals R and the small ones fit together,
//    the row is the same set of points as "s x big literals + small
//    literals <= s" with s the number of small literals.
// gknap_check does all three on general knapsack rows; knap_check_none the
// cut on rows with one non-unit coefficient. knap_check_plant reads a switch
// row "u x lit(y) + u unit literals <= u" (y at 1 forces the others to 0)
// against the GUB rows of y: literals a GUB row already excludes with y
// leave the row, contradictions fix y, and literals both rows exclude go.
#include <cmath>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr const char *kFixTag = "gknap";  // caller tag of the fixings

// The <= form view of an all-binary inequality row.
struct knap_view {
  bool ok = false;      // an inequality row whose active columns are all binaries
  double s = 1.0;       // orientation: +1 L row, -1 G row
  double E = 0.0;       // excess
  double R = 0.0;       // room
  double t = 0.0;       // largest |a|
  int nonunit = 0;      // active entries with |a| != 1
  int units = 0;        // active entries with |a| == 1
  int last_nonunit = -1;  // slot of the last non-unit entry
};

knap_view view_row(const predata *pd, int r) {
  const lpdata *lp = pd->lp;
  knap_view v;
  const int type = lp->rowtype[r];
  if (!row_live(lp, r) || row_nl(lp, r) || (type != LPD_ROW_LE && type != LPD_ROW_GE)) return v;
  v.s = type == LPD_ROW_LE ? 1.0 : -1.0;
  double minact = 0.0, maxact = 0.0;
  const lmat *a = lp->arow;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    const double val = a->values[q];
    if (!active_col(pd, j, val)) continue;
    if (!is_bin(pd, j)) return v;
    const double c = v.s * val;
    (c < 0 ? minact : maxact) += c;
    v.t = std::fmax(v.t, std::fabs(val));
    if (std::fabs(val) == 1.0) ++v.units;
    else ++v.nonunit, v.last_nonunit = q;
  }
  v.E = maxact - v.s * pd->rhs[r];
  v.R = v.s * pd->rhs[r] - minact;
  v.ok = true;
  return v;
}

double sgn(double x) { return x < 0 ? -1.0 : 1.0; }

// Cuts every coefficient above E + tol(E) to sign x E; the <= side falls by
// what a positive <= coefficient lost. Whether an entry changed.
bool cut_to_excess(predata *pd, presize *ps, int r, const knap_view &v, double feastol, double eps,
                   int only_slot) {
  const lmat *a = pd->lp->arow;
  const double lim = v.E + feastol * (std::fabs(v.E) + 1.0);
  bool changed = false;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    const double val = a->values[q];
    if (!active_col(pd, j, val) || std::fabs(val) <= lim) continue;
    if (only_slot >= 0 && q != only_slot) continue;
    const double nv = std::fabs(v.E) < eps ? 0.0 : sgn(val) * v.E;
    if (v.s * val > 0) pd->rhs[r] -= val - nv;
    set_entry(pd, ps, r, j, nv);
    changed = true;
  }
  return changed;
}

// Literals whose coefficient exceeds the room are 0. 1, or a stop status.
int fix_by_room(predata *pd, poststack *st, const prepar *par, presize *ps, int r,
                const knap_view &v, int *list, int *work) {
  const lmat *a = pd->lp->arow;
  const double lim = v.R + par->feastol * (std::fabs(v.R) + 1.0);
  const int n = pd->lp->n;
  int nfixed = 0;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    const double val = a->values[q];
    if (!active_col(pd, j, val) || std::fabs(val) <= lim) continue;
    PRESOLVE_TRY(fix_binary(pd, st, ps, j, v.s * val < 0 ? 1 : 0, 1, kFixTag, &nfixed, list, n));
  }
  const int s = recheck_fixed(pd, st, par, ps, 0, &nfixed, list, n, work, n);
  PRESOLVE_TRY(s);
  return 1;
}

// Rewrites the row as s x (big literals) + (small literals) <= s when the
// largest coefficient equals the room. Whether it did.
bool reformulate(predata *pd, presize *ps, int r, const knap_view &v, double feastol) {
  lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  const double tsmall = v.t - feastol * (std::fabs(v.t) + 1.0);
  int ns = 0, g = 0, u = 0, small_neg = 0, big_neg = 0;
  double S = 0.0;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const double val = a->values[q];
    if (!active_col(pd, a->indices[q], val)) continue;
    const double c = v.s * val;
    if (std::fabs(val) < tsmall) {
      ++ns, S += std::fabs(val), small_neg += c < 0;
    } else {
      ++g, u += std::fabs(val) == 1.0, big_neg += c < 0;
    }
  }
  if (ns < 2 || S > v.R + feastol || !(u == g || S > ns)) return false;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    const double val = a->values[q];
    if (!active_col(pd, j, val)) continue;
    const double c = v.s * val;
    set_entry(pd, ps, r, j, sgn(c) * (std::fabs(val) < tsmall ? 1.0 : ns));
  }
  lp->rowtype[r] = LPD_ROW_LE;
  pd->rhs[r] = ns - small_neg - static_cast<double>(ns) * big_neg;
  return true;
}

}  // namespace

int gknap_check(predata *pd, int r, poststack *st, const prepar *par, presize *ps, int *list,
                int *work, int /*worklen*/) {
  const knap_view v = view_row(pd, r);
  if (!v.ok || v.units + v.nonunit == 0) return 0;
  const double feastol = par->feastol, eps = par->ztol;
  const bool cut_tried = v.t > v.E + feastol && v.E >= 0;
  if (cut_tried && cut_to_excess(pd, ps, r, v, feastol, eps, -1)) {
    refresh_row(pd, r);
    return 1;
  }
  if (!cut_tried && v.t > v.R + feastol * (std::fabs(v.R) + 1.0))
    return fix_by_room(pd, st, par, ps, r, v, list, work);
  if (std::fabs(v.t - v.R) < feastol && reformulate(pd, ps, r, v, feastol)) {
    refresh_row(pd, r);
    return 1;
  }
  return 0;
}

int knap_check_none(predata *pd, int r, poststack * /*st*/, const prepar *par, presize *ps,
                    int * /*unused*/) {
  const knap_view v = view_row(pd, r);
  if (!v.ok || v.nonunit != 1 || v.units == 0) return 0;
  const double feastol = par->feastol, eps = par->ztol;
  const double ak = pd->lp->arow->values[v.last_nonunit];
  if (!(std::fabs(ak) > v.E + feastol && v.E >= 0)) return 0;
  if (std::fabs(v.E - v.units) < eps) {
    const bool le = pd->lp->rowtype[r] == LPD_ROW_LE;
    pd->lp->rowclass[r] = v.units == 1 ? (le ? RCLS_SETPACK : RCLS_SETPACK_R) : RCLS_SWITCHK;
  }
  cut_to_excess(pd, ps, r, v, -1.0, eps, v.last_nonunit);
  refresh_row(pd, r);
  return 1;
}

namespace {

constexpr const char *kPlantTag = "plant";  // caller tag of the fixings of the switch-row check

struct plant_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int r;          // the switch row
  double s;       // its orientation
  int y;          // switch column
  double D;       // y's <= form coefficient
  int *list;      // fixed list (n)
  int nfixed;     // its count
  bool changed;   // the row was rewritten
};

// y's literal in r to 0. 1, or a stop status.
int fix_switch(plant_ctx &c) {
  return fix_binary(c.pd, c.st, c.ps, c.y, c.D > 0 ? 0 : 1, 1, kPlantTag, &c.nfixed, c.list,
                    c.pd->lp->n);
}

// The literals g shares with r leave r; y's coefficient moves by their
// number towards 0. Whether the walk over y's GUB rows stops here.
bool drop_shared(plant_ctx &c, const std::vector<int> &shared) {
  predata *pd = c.pd;
  const double m = static_cast<double>(shared.size());
  double ay = c.s * c.D;
  if (c.D > 0) ay -= m * c.s;
  else ay += m * c.s, pd->rhs[c.r] += m * c.s;
  if (std::fabs(ay) < c.par->ztol) ay = 0.0;
  set_entry(pd, c.ps, c.r, c.y, ay);
  for (int j : shared) {
    if (pd->colmarks[j] < 0) pd->rhs[c.r] += c.s;
    set_entry(pd, c.ps, c.r, j, 0.0);
    pd->colmarks[j] = 0;
  }
  pd->rhs[c.r] -= m * c.s;
  c.changed = true;
  c.D = c.s * ay;
  if (ay == 0.0) return true;
  if (std::fabs(ay) == 1.0) {
    pd->lp->rowclass[c.r] = pd->lp->rowtype[c.r] == LPD_ROW_LE ? RCLS_SETPACK : RCLS_SETPACK_R;
    return true;
  }
  return false;
}

// GUB row g holds y's literal of r: a member with the complement of its
// literal in r fixes y; members with the same literal leave r. Whether the
// walk stops. *status gets a stop status.
bool same_polarity(plant_ctx &c, int g, double o, int *status) {
  predata *pd = c.pd;
  const lmat *a = pd->lp->arow;
  std::vector<int> shared;
  for (int q = a->starts[g]; q < a->starts[g + 1]; ++q) {
    const int j = a->indices[q];
    const double v = a->values[q];
    if (j == c.y || !active_col(pd, j, v) || pd->colmarks[j] == 0) continue;
    if (o * v * pd->colmarks[j] < 0) {
      *status = fix_switch(c);
      return true;
    }
    shared.push_back(j);
  }
  return !shared.empty() && drop_shared(c, shared);
}

// GUB row g holds the complement of y's literal of r: members with the same
// literal in both rows are 0 either way. A stop status, else 0.
int opposite_polarity(plant_ctx &c, int g, double o) {
  predata *pd = c.pd;
  const lmat *a = pd->lp->arow;
  for (int q = a->starts[g]; q < a->starts[g + 1] && pd->colcnt[c.y] >= 0; ++q) {
    const int j = a->indices[q];
    const double v = a->values[q];
    if (j == c.y || !active_col(pd, j, v) || o * v * pd->colmarks[j] <= 0) continue;
    PRESOLVE_TRY(fix_binary(pd, c.st, c.ps, j, o * v < 0 ? 1 : 0, 1, kPlantTag, &c.nfixed, c.list,
                            pd->lp->n));
  }
  return 0;
}

int walk_switch_gubs(plant_ctx &c) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *acol = lp->acol;
  const int y = c.y;
  for (int p = acol->starts[y]; p < acol->starts[y + 1] && pd->colcnt[y] >= 0; ++p) {
    const int g = acol->indices[p];
    const double v = acol->values[p];
    if (g == c.r || v == 0.0 || !row_live(lp, g)) continue;
    const double o = gub_sign(lp, g);
    if (o == 0) continue;
    if (o * v * c.D > 0) {
      int status = 0;
      if (same_polarity(c, g, o, &status)) return presolve_stops(status) ? status : 0;
    } else {
      PRESOLVE_TRY(opposite_polarity(c, g, o));
    }
  }
  return 0;
}

}  // namespace

int knap_check_plant(predata *pd, int r, poststack *st, const prepar *par, presize *ps, int *list,
                     int listlen) {
  const int n = pd->lp->n;
  const int work_at = n + (n & 1);  // the row-check work starts at an even offset
  if (listlen < work_at + n + 1 || !pd->colmarks) return 0;
  const knap_view v = view_row(pd, r);
  if (!v.ok || v.nonunit != 1) return 0;
  const lmat *a = pd->lp->arow;
  const int y = a->indices[v.last_nonunit];
  const double D = v.s * a->values[v.last_nonunit];
  if (std::fabs(D - v.units) > par->ztol || pd->colcnt[y] < 2) return 0;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q)
    if (active_col(pd, a->indices[q], a->values[q]))
      pd->colmarks[a->indices[q]] = (q - a->starts[r] + 1) * (v.s * a->values[q] < 0 ? -1 : 1);
  plant_ctx c{pd, st, par, ps, r, v.s, y, D, list, 0, false};
  const int status = walk_switch_gubs(c);
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) pd->colmarks[a->indices[q]] = 0;
  PRESOLVE_TRY(status);
  if (c.changed) flag_unsafe(pd->lp, r);
  if (c.nfixed > 0) {
    PRESOLVE_TRY(recheck_fixed(pd, st, par, ps, 0, &c.nfixed, list, n, list + work_at, n));
    return 1;
  }
  return c.changed ? 1 : 0;
}

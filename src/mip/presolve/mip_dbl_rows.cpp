// Doubleton rows. The pass walks the columns and looks at the two-term
// rows around each one:
//  - an equality a y + c z = r of a binary y and an integer z leaves z two
//    possible values, one per value of y: values outside z's range or off
//    the integers drop out (the model is infeasible when both do, z is
//    fixed when one does), and two values d apart become z = lo + d z'
//    with a binary z';
//  - a general integer z held by z <= ub(z) y (y binary), an order row
//    z <= u (or z >= u) and a row u - z + b y <= b, where u can only gain
//    from being lowered, makes the order row an equality; when u cannot
//    be lowered freely z is integral anyway and becomes continuous;
//  - the switch rows sum a x <= M y of a binary y that other such rows
//    imply go, or lose part of M (mip_dbl_disagg.cpp);
//  - the variable upper bounds x <= ub(x) y of a binary y aggregate into
//    one row, complement y, or bound x from y's other rows
//    (mip_dbl_vub.cpp);
//  - the variable lower bounds x >= rho l of a continuous x over the rows
//    their literals meet (mip_dbl_vlb.cpp), and the down and up two-sets
//    of a column over the rows of its partners (mip_twoset_*.cpp); pair
//    rows merged over a packing row may ask for matrix room, and the pass
//    then inserts it and scans once more.
// A cheap test first keeps the pass off models made (almost) only of
// two-binary conflict rows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kMaxConflictRows = 50000;  // the pass stays off with this many conflict rows
constexpr int kPlantBit = 128;            // prelevel bit of the plant-row pairing

bool conflict_row(const predata *pd, int i) {
  const lpdata *lp = pd->lp;
  const int t = lp->rowtype[i];
  if (t != 1 && t != -1) return false;
  const lmat *ar = lp->arow;
  if (ar->starts[i + 1] - ar->starts[i] > 2 || std::fabs(pd->rhs[i]) != 1.0) return false;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->values[q] * t != 1.0) return false;
  return true;
}

// The rows the scan reads: live, linear, no semicontinuous link.
bool readable(const lpdata *lp, int i) {
  return row_live(lp, i) && !row_nl(lp, i) && !(lp->rowflags[i] & ROWF_SCLINK);
}

// First other column of row i with a nonzero coefficient; -1 none.
int partner(const predata *pd, int i, int j, double *coef) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    if (k != j && pd->colcnt[k] >= 0 && ar->values[q] != 0.0) {
      *coef = ar->values[q];
      return k;
    }
  }
  return -1;
}

// The two values of z in a y + c z = r (y binary): floor / ceiling within
// the integrality tolerance, and whether each is a value z can take.
struct pair_values {
  double vlo, vhi;  // exact values for the two values of y, vlo <= vhi
  int lo, hi;       // their integer roundings (inward)
  bool lo_bad, hi_bad;
};

pair_values two_values(const predata *pd, int z, double a, double c, double r) {
  const double w = c / a, t = pd->par.inttol;
  const double v1 = (r / a - 1.0) / w, v0 = (r / a) / w;
  pair_values p{std::min(v0, v1), std::max(v0, v1), 0, 0, false, false};
  p.lo = static_cast<int>(std::ceil(p.vlo - t));
  p.hi = static_cast<int>(std::floor(p.vhi + t));
  const int zl = ilb(const_cast<predata *>(pd), z), zu = iub(const_cast<predata *>(pd), z);
  const double ft = pd->par.feastol;
  // A value beyond either end of z's range is as impossible as a
  // fractional one (both ends are checked: a value above the upper bound
  // must not become a fixing there).
  p.lo_bad = std::fabs(p.vlo - p.lo) > ft || p.lo < zl || p.lo > zu;
  p.hi_bad = std::fabs(p.vhi - p.hi) > ft || p.hi > zu || p.hi < zl;
  return p;
}

bool too_far(double v) { return !(std::fabs(v) < 2e9); }

// The integer equality doubleton a y + c z = r on row i. 1 changed, 0
// nothing, -1 infeasible, 3 a push failed.
int int_eq_doubleton(predata *pd, presize *ps, int i, int y, double a, int z, double c) {
  if (!is_int(pd, z) || col_nl(pd->lp, z)) return 0;
  if (static_cast<long long>(iub(pd, z)) - ilb(pd, z) < 2) return 0;
  pair_values p = two_values(pd, z, a, c, pd->rhs[i]);
  if (p.lo_bad && p.hi_bad) return PRESOLVE_PASS_INFEASIBLE;
  if (too_far(p.vlo) || too_far(p.vhi)) return 0;
  (void)y;
  poststack *st = &pd->prestate.stack;
  if (p.lo_bad || p.hi_bad) {
    const int v = p.lo_bad ? p.hi : p.lo;
    if (v > ilb(pd, z)) set_lb(pd, z, v);
    if (v < iub(pd, z)) set_ub(pd, z, v);
    mip_mark_rows_j(pd, z);
    return remove_fixe_int(pd, st, z, ps, 1, "doubleton") ? PRESOLVE_PASS_CHANGED
                                                           : PRESOLVE_PASS_NOMEM;
  }
  int changed = 0;
  if (ilb(pd, z) < p.lo) set_lb(pd, z, p.lo), changed = 1;
  if (p.hi < iub(pd, z)) set_ub(pd, z, p.hi), changed = 1;
  const int d = p.hi - p.lo;
  if (d < 2) {
    if (changed) flag_unsafe(pd->lp, i);
    return changed;
  }
  flag_unsafe(pd->lp, i);
  const int r = move_mul_j(pd, z, pd->lp, pd->ip, pd->rhs, pd->cost, p.lo, d, pd->lb, pd->ub,
                           pd->colcnt, &pd->par, st);
  if (r == 3) return PRESOLVE_PASS_NOMEM;
  if (pd->isbin && r == 0 && is_bin(pd, z) && !pd->isbin[z]) pd->isbin[z] = 1, ++ps->nbin;
  return r == 0 ? PRESOLVE_PASS_CHANGED : changed;
}

// The class-12 equality rows of binary column y. Status as above.
int binary_column(predata *pd, presize *ps, int y, std::vector<char> &seen) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int changed = 0;
  for (int p = ac->starts[y]; p < ac->starts[y + 1] && pd->colcnt[y] >= 0; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || seen[i] || !readable(lp, i) || lp->rowtype[i] != 0) continue;
    if (static_cast<unsigned char>(lp->rowclass[i]) != RCLS_VARBOUND) continue;
    double c = 0.0;
    const int z = partner(pd, i, y, &c);
    if (z < 0) continue;
    const int r = int_eq_doubleton(pd, ps, i, y, a, z, c);
    if (presolve_stops(r)) return r;
    if (r) seen[i] = 1, changed = 1;
  }
  return changed;
}

}  // namespace

namespace {

// ---- Relation rows of general integers -----------------------------------

struct rel_ctx {
  predata *pd;
  int z;
  double zub;
};

// Whether row i is z <= ub(z) y for a binary y; y in *y.
bool vub_row(const rel_ctx &c, int i, int *y) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const int t = lp->rowtype[i];
  if ((t != 1 && t != -1) || struct_nnz(lp, i) != 2 || std::fabs(pd->rhs[i]) > pd->par.ztol)
    return false;
  double b = 0.0, a = 0.0;
  const int k = partner(pd, i, c.z, &b);
  if (k < 0 || !is_bin(pd, k)) return false;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (mipred::live_entry(ar, q, c.z)) a = ar->values[q];
  if (a * t <= 0 || b * t >= 0 || pd->lb[c.z] < 0 || !(c.zub < 1e28)) return false;
  if (std::fabs(c.zub + b / a) > pd->par.ztol) return false;
  *y = k;
  return true;
}

// Whether row i is the order row z - u (rhs 0, unit coefficients of
// opposite sign) with z on the small side: z <= u or z = u. u in *u.
bool order_row(const rel_ctx &c, int i, int *u) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  if (struct_nnz(lp, i) != 2 || std::fabs(pd->rhs[i]) >= pd->par.ztol) return false;
  double b = 0.0, a = 0.0;
  const int k = partner(pd, i, c.z, &b);
  if (k < 0 || !is_int(pd, k)) return false;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (mipred::live_entry(ar, q, c.z)) a = ar->values[q];
  const double zt = pd->par.ztol;
  if (std::fabs(std::fabs(a) - 1) > zt || std::fabs(std::fabs(b) - 1) > zt || a * b > 0)
    return false;
  const int t = lp->rowtype[i];
  const int s = t == 0 ? (a > 0 ? 1 : -1) : t;
  if (a * s <= 0) return false;  // z >= u: the other kind, not used here
  *u = k;
  return true;
}

double coef(const predata *pd, int i, int j) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] == j) return ar->values[q];
  return 0.0;
}

// Whether row v reads u - z + b y <= b (in its orientation) with y in ys.
bool link_row(const rel_ctx &c, int v, int u, const std::vector<int> &ys) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  if (struct_nnz(lp, v) != 3) return false;
  const int t = lp->rowtype[v];
  const double az = coef(pd, v, c.z), au = coef(pd, v, u);
  const double sigma = (t == -1 || (t == 0 && az > 0)) ? -1.0 : 1.0;
  const double zt = pd->par.ztol;
  if (std::fabs(sigma * az + 1) >= zt || std::fabs(sigma * au - 1) >= zt) return false;
  for (int y : ys) {
    const double b = coef(pd, v, y);
    if (b != 0.0 && std::fabs(pd->rhs[v] - b) < pd->par.feastol) return true;
  }
  return false;
}

// Whether u gains from being lowered everywhere but rows skip1 and skip2:
// a cost that does not favour it and only inequality rows that lowering
// it loosens.
bool lowering_free(const predata *pd, int u, int skip1, int skip2) {
  const lpdata *lp = pd->lp;
  if (pd->cost[u] * lp->objsign <= -pd->par.ztol) return false;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[u]; p < ac->starts[u + 1]; ++p) {
    const int i = ac->indices[p];
    if (i == skip1 || i == skip2 || ac->values[p] == 0.0 || !row_live(lp, i)) continue;
    const int t = lp->rowtype[i];
    if ((t != 1 && t != -1) || ac->values[p] * t <= 0) return false;
  }
  return true;
}

// The order row becomes an equality: its slack term leaves the sums.
void make_equality(predata *pd, int i) {
  lpdata *lp = pd->lp;
  lp->rowtype[i] = 0;
  flag_unsafe(lp, i);
  refresh_row(pd, i);
  lp->rowclass[i] = RCLS_MIXED;
}

// Column z leaves the integer list (the last integer takes its place).
void make_z_continuous(predata *pd, presize *ps, int z) {
  ipdata *ip = pd->ip;
  const int k = ip->intmap[z], last = ip->nint - 1;
  const int jl = ip->intlist[last];
  ip->intlist[k] = jl, ip->ilb[k] = ip->ilb[last], ip->iub[k] = ip->iub[last];
  ip->intmap[jl] = k;
  ip->intmap[z] = -1;
  --ip->nint, --ps->nint;
  if (pd->isbin && pd->isbin[z]) pd->isbin[z] = 0, --ps->nbin;
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  for (int p = a->starts[z]; p < a->starts[z + 1]; ++p) {
    const int i = a->indices[p];
    if (a->values[p] == 0.0 || !row_live(lp, i)) continue;
    const int cl = static_cast<unsigned char>(lp->rowclass[i]);
    if (cl != RCLS_VARBOUND && cl != RCLS_NONLINEAR) pd->lp->rowclass[i] = RCLS_MIXED;
  }
}

// The relation rows of general integer z. 1 changed, 0 nothing.
int relation_rows(predata *pd, presize *ps, int z, std::vector<char> &seen) {
  const lpdata *lp = pd->lp;
  if (!is_int(pd, z) || col_nl(lp, z) || is_bin(pd, z)) return 0;
  rel_ctx c{pd, z, pd->ub[z]};
  std::vector<int> ys, rows;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[z]; p < ac->starts[z + 1]; ++p) {
    const int i = ac->indices[p];
    if (ac->values[p] == 0.0 || seen[i] || !readable(lp, i)) continue;
    int y = -1;
    if (vub_row(c, i, &y))
      ys.push_back(y);
    else
      rows.push_back(i);
  }
  if (ys.empty()) return 0;
  for (int r : rows) {
    int u = -1;
    if (!order_row(c, r, &u)) continue;
    for (int v : rows) {
      if (v == r || !link_row(c, v, u, ys)) continue;
      const int tv = lp->rowtype[v];
      const bool rhs_ok = tv == 0 ? std::fabs(pd->rhs[v]) < pd->par.feastol
                                  : pd->rhs[v] * tv > -pd->par.feastol;
      if (lp->rowtype[r] != 0 && rhs_ok && lowering_free(pd, u, v, r)) {
        make_equality(pd, r);
      } else {
        make_z_continuous(pd, ps, z);
      }
      seen[r] = seen[v] = 1;
      return 1;
    }
  }
  return 0;
}

}  // namespace

namespace {

// Whether binary y has a class-12 row x <= ub(x) (1 - y) with a continuous
// x from 0: such a column gets no two-set check.
bool complemented_vub(const predata *pd, int y) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[y]; p < ac->starts[y + 1]; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    const int t = lp->rowtype[i];
    if (a == 0.0 || !readable(lp, i) || (t != 1 && t != -1)) continue;
    if (static_cast<unsigned char>(lp->rowclass[i]) != RCLS_VARBOUND) continue;
    double b = 0.0;
    const int x = partner(pd, i, y, &b);
    if (x < 0 || is_int(pd, x) || a * t <= 0 || b * t <= 0 || !(pd->ub[x] < 1e28)) continue;
    if (pd->lb[x] != 0.0 || std::fabs(pd->rhs[i] - a) > pd->par.ztol) continue;
    if (std::fabs(pd->ub[x] - pd->rhs[i] / b) <= pd->par.ztol) return true;
  }
  return false;
}

// The down and up two-sets of column j. Status as the pass.
int two_set_stage(predata *pd, presize *ps, int j, const std::vector<char> &seen,
                  std::vector<two_set_entry> &set) {
  if (pd->colcnt[j] < 2 || col_nl(pd->lp, j) || !(pd->lb[j] >= -1e8)) return 0;
  if (is_bin(pd, j) && complemented_vub(pd, j)) return 0;
  int changed = 0;
  if (find_J2_set(pd, j, seen.data(), &set, 1)) changed = check_dn2_set(pd, ps, j, set);
  if (presolve_stops(changed) || pd->colcnt[j] < 2) return changed;
  if (!find_J2_set(pd, j, seen.data(), &set, -1)) return changed;
  const int r = check_up2_set(pd, ps, j, set);
  return presolve_stops(r) ? r : (changed | r);
}

}  // namespace

int check_whether_check_for_doubleton_rows(const predata *pd) {
  const int m = pd->lp->m;
  if (m == 0) return 0;
  int count = 0;
  for (int i = 0; i < m; ++i) count += conflict_row(pd, i);
  return 10 * count < 9 * m && count < kMaxConflictRows;
}

namespace {

// The step a binary y takes before any two-set check: the plant-row
// pairing (with the plant bit, more than one class-23 row or at least two
// class-6 rows), else its variable-bound rows (a class-12 row), else none.
constexpr int kStepNone = 0, kStepPlant = 1, kStepVbRows = 2;
int binary_step_before_two_sets(const predata *pd, int y, int prelevel,
                                const std::vector<char> &seen) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int n23 = 0, n6 = 0, n12 = 0;
  for (int p = ac->starts[y]; p < ac->starts[y + 1]; ++p) {
    const int i = ac->indices[p];
    if (ac->values[p] == 0.0 || seen[i] || !readable(lp, i)) continue;
    const int cls = static_cast<unsigned char>(lp->rowclass[i]);
    n12 += cls == RCLS_VARBOUND, n23 += cls == RCLS_BIN_1NU, n6 += cls == RCLS_SWITCHK;
  }
  if ((prelevel & kPlantBit) && (n23 > 1 || n6 >= 2)) return kStepPlant;
  return n12 > 0 ? kStepVbRows : kStepNone;
}

// One scan over the columns. Status as the pass.
int scan_columns(predata *pd, presize *ps, int prelevel, int allow_general_int) {
  lpdata *lp = pd->lp;
  std::vector<char> seen(lp->m, 0);
  int changed = 0;
  std::vector<two_set_entry> set;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] < 2 || col_nl(lp, j)) continue;
    const bool general = is_int(pd, j) && !is_bin(pd, j);
    if (general && !allow_general_int) continue;
    int r = 0;
    if (is_bin(pd, j)) {
      r = check_disagg_rows_on_j(pd, ps, j, seen);
      changed |= r;
      if (pd->colcnt[j] < 2) continue;
      r = binary_column(pd, ps, j, seen);
      if (presolve_stops(r)) return r;
      changed |= r;
      if (pd->colcnt[j] < 2) continue;
      // The variable upper bounds first: a substitution or a dropped link
      // leaves the column only its two-sets, two or more bounds (their
      // aggregation with bit 256) finish it. Then the first that applies
      // of the plant-row pairing, the variable-bound rows and the
      // two-sets.
      bool done = false;
      r = check_binary_vub_links(pd, ps, j, prelevel, seen, &done);
      if (presolve_stops(r)) return r;
      changed |= r;
      if (done) continue;
      if (r == 0 && pd->colcnt[j] >= 2) {
        const int first = binary_step_before_two_sets(pd, j, prelevel, seen);
        if (first == kStepPlant) {
          changed |= pair_plant_rows(pd, ps, j, seen);
          continue;
        }
        if (first == kStepVbRows) {
          r = check_binary_vb_rows(pd, ps, j, seen);
          if (presolve_stops(r)) return r;
          changed |= r;
          continue;
        }
      }
      r = 0;
    }
    else if (general)
      r = relation_rows(pd, ps, j, seen);
    else if (!is_int(pd, j))
      r = check_sb_rows_invarknap(pd, ps, j, seen);
    if (presolve_stops(r)) return r;
    changed |= r;
    r = two_set_stage(pd, ps, j, seen, set);
    if (presolve_stops(r)) return r;
    changed |= r;
  }
  return changed;
}

}  // namespace

int check_for_doubleton_rows(predata *pd, presize *ps, int prelevel, int allow_general_int) {
  if (!check_whether_check_for_doubleton_rows(pd)) return PRESOLVE_PASS_NONE;
  lpdata *lp = pd->lp;
  const int requests = pd->nroomreq;
  int changed = scan_columns(pd, ps, prelevel, allow_general_int);
  if (presolve_stops(changed)) return changed;
  // Merges of pair rows short of room asked for it: with the room in
  // place one more scan makes them (it asks for nothing new).
  const bool asked = pd->nroomreq > requests && pd->colroom && pd->rowroom;
  if (changed || asked) remove_zeros_a(lp, pd->colcnt, 1, "sp3");
  if (asked && mip_insert_extra_nnz_a_matrixs(pd)) {
    const int again = scan_columns(pd, ps, prelevel, allow_general_int);
    if (presolve_stops(again)) return again;
    changed |= again;
    remove_zeros_a(lp, pd->colcnt, 1, "sp3");
  }
  return changed ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
}

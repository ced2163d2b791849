// Propagation of a probed fixing through the rows of the fixed column
// (bnb_look_fixe_on_j): after probing has fixed column j, the conflict graph
// and every row of j, by its class, say what else must follow - the other
// members of a set row go to their false side, a variable-upper-bound row
// closes its continuous columns, a binary row fixes binaries its activity
// cannot absorb, and any other row tightens the bounds of its columns from
// its activity bounds. A column the probe left unfixed whose values lie on
// a lattice first has its bounds rounded to lattice points. A contradiction
// answers a negative value. Integer
// bounds change in the record (the prober restores them); continuous bounds
// only in the prober's arrays.
#include <cmath>

#include "mip/probe/probe.h"
#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

constexpr int kRoundRule = 0x20;  // tree presolve bit: two-column rule after a probe

struct probe_ctx {
  bnbdata *b;
  double *clb, *cub;          // prober's continuous bounds, or null
  const double *rlb, *rub;    // real bounds for stale-row recomputation
  int maxlen;                 // column-length limit of continuous columns (<= 0 none)
  double tI, tS;              // integer and slack tolerances
  bool cg;                    // follow fixed binaries through the conflict graph
};

void refresh(const probe_ctx &c, int i) {
  if (c.b->lp.rowflags[i] & ROWF_UNSAFE) refresh_row(c.b, i, c.rlb, c.rub, nullptr);
}

// Fixes integer position k at v; 0 done, -1 when v lies outside its bounds.
int fix_int(const probe_ctx &c, int k, int v) {
  ipdata &ip = c.b->ip;
  const int j = ip.intlist[k];
  if (v < ip.ilb[k] || v > ip.iub[k]) return -1;
  if (v < ip.iub[k]) lpdata_update_row_ubound(&c.b->lp, j, ip.iub[k], v), ip.iub[k] = v;
  if (v > ip.ilb[k]) lpdata_update_row_lbound(&c.b->lp, j, ip.ilb[k], v), ip.ilb[k] = v;
  return 0;
}

int follow_graph(const probe_ctx &c, int j) {
  if (!c.cg) return 0;
  int cnt = 0;
  bnb_cgraph_fixing2(c.b, j, nullptr, &cnt);
  return cnt;
}

// Set-like rows (classes 3, 15, 6): the true literal of j pushes the others false.
int set_row(const probe_ctx &c, int i, int j, double a, int value) {
  const lpdata &lp = c.b->lp;
  ipdata &ip = c.b->ip;
  const int cls = row_class(lp, i);
  int o = cls == 15 ? -1 : 1;
  if (lp.rowtype[i] == LPD_ROW_GE) o = -1;
  if (!((value == 1 && o * a > 0) || (value == 0 && o * a < 0))) return 0;
  int count = 0;
  const colview r = row(lp, i);
  for (int q = 0; q < r.len; ++q) {
    const int s = r.rows[q], k = ipos(c.b, s);
    const double bq = r.vals[q];
    if (s == j || k < 0) continue;
    if (cls == 6 && std::fabs(a) < 1.5 && std::fabs(bq) <= 1.5) continue;
    if (ip.ilb[k] == ip.iub[k]) {
      if (c.b->lb[s] != c.b->ub[s] &&
          ((ip.ilb[k] == 0 && o * bq < 0) || (ip.ilb[k] == 1 && o * bq > 0)))
        return -1;
      continue;
    }
    if (fix_int(c, k, o * bq >= 0 ? ip.ilb[k] : ip.iub[k]) < 0) return -1;
    count += 2;
    const int g = follow_graph(c, s);
    if (g < 0) return g;
    count += g;
  }
  return count;
}

// Whether fixed binary j of variable-upper-bound row i closes the row's
// other columns: 1 when every other open column enters the row (in <= form)
// with a positive coefficient over a lower bound of 0 and the right-hand side
// left after the least values of all terms (j's and the fixed columns'
// included) is 0; -1 when that rest is negative (the row cannot hold); 0 when
// the row does not have that form. A row's class names its one binary as it
// was when the row was classed; a column that became binary later (a general
// integer whose range shrank to [0, 1]) may meet the class test without
// closing anything, and a column of the wrong sign may have been fixed.
int vub_closes(const probe_ctx &c, int i, int j) {
  const bnbdata *b = c.b;
  const lpdata &lp = b->lp;
  const ipdata &ip = b->ip;
  const double sg = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
  double rest = sg * b->rhs[i];
  const colview r = row(lp, i);
  for (int q = 0; q < r.len; ++q) {
    const int s = r.rows[q], k = ipos(b, s);
    const double a = sg * r.vals[q];
    const double lo = k >= 0 ? dlo(ip.ilb[k]) : c.clb[s];
    const double up = k >= 0 ? dup(ip.iub[k]) : c.cub[s];
    if (s != j && lo != up && (a <= 0 || lo < 0 || lo > (k >= 0 ? 0.0 : c.tS))) return 0;
    if (a == 0) continue;
    const double at = a > 0 ? lo : up;  // the term's least value
    if (std::fabs(at) >= 1e28) return 0;
    rest -= a * at;
  }
  if (rest < -c.tS) return -1;
  return rest <= c.tS ? 1 : 0;
}

// Variable-upper-bound rows (classes 7, 19, 27): the binary closes the others.
int vub_row(const probe_ctx &c, int i, int j) {
  const lpdata &lp = c.b->lp;
  ipdata &ip = c.b->ip;
  int count = 0;
  const colview r = row(lp, i);
  for (int q = 0; q < r.len; ++q) {
    const int s = r.rows[q], k = ipos(c.b, s);
    if (s == j) continue;
    if (k >= 0) {
      if (ip.ilb[k] == ip.iub[k]) continue;  // its term is in the closing test
      if (ip.ilb[k] != 0) return -1;
      if (ip.iub[k] != 0) fix_int(c, k, 0), ++count;
    } else if (c.clb[s] != c.cub[s]) {
      if (c.clb[s] > c.tS) return -1;
      if (c.clb[s] == 0.0) {
        lpdata_update_row_lp_ubound(&c.b->lp, s, c.cub[s], 0.0);
        c.cub[s] = 0.0, ++count;
      }
    }
  }
  return count;
}

// Binary rows (classes 2, 23): binaries the activity cannot absorb are fixed.
int binary_row(const probe_ctx &c, int i, int j) {
  const lpdata &lp = c.b->lp;
  ipdata &ip = c.b->ip;
  int count = 0;
  const colview r = row(lp, i);
  const int ty = lp.rowtype[i];
  for (int q = 0; q < r.len; ++q) {
    const int s = r.rows[q], k = ipos(c.b, s);
    const double bq = r.vals[q];
    if (s == j || k < 0 || ip.ilb[k] == ip.iub[k] || std::fabs(bq) <= 1e-8) continue;
    refresh(c, i);
    const double Rmin = lp.row_minres[i];
    if ((ty == LPD_ROW_EQ || ty == LPD_ROW_LE) && std::fabs(Rmin) < 1e8) {
      if (bq < 0 && (bq + Rmin) / bq > c.tI) {
        if ((bq + Rmin) / bq > 1 + c.tI || fix_int(c, k, 1) < 0) return -1;
        ++count;
      } else if (bq > 0 && Rmin / bq < 1 - c.tI) {
        if (Rmin / bq < -c.tI || fix_int(c, k, 0) < 0) return -1;
        ++count;
      }
    }
    const double Rmax = lp.row_maxres[i];
    if (ip.ilb[k] != ip.iub[k] && (ty == LPD_ROW_EQ || ty == LPD_ROW_GE) && std::fabs(Rmax) < 1e8) {
      if (bq > 0 && (bq + Rmax) / bq > c.tI) {
        if ((bq + Rmax) / bq > 1 + c.tI || fix_int(c, k, 1) < 0) return -1;
        ++count;
      } else if (bq < 0 && Rmax / bq < 1 - c.tI) {
        if (Rmax / bq < -c.tI || fix_int(c, k, 0) < 0) return -1;
        ++count;
      }
    }
  }
  return count;
}

// New bound v of integer position k: -1 crossing, else the changes.
int int_bound(const probe_ctx &c, int k, bool upper, double v) {
  ipdata &ip = c.b->ip;
  const int j = ip.intlist[k];
  const double lb = dlo(ip.ilb[k]), ub = dup(ip.iub[k]);
  const double f = std::floor(v);
  if (upper) {
    if (!(ub >= INF || v < ub - c.tI)) return 0;
    if (v < lb - c.tI) return -1;
    const double kk = v + c.tI > f + 1 ? f + 1 : f;
    if (kk >= ub || kk >= IUP) return 0;
    lpdata_update_row_ubound(&c.b->lp, j, ip.iub[k], static_cast<int>(kk));
    ip.iub[k] = static_cast<int>(kk);
    return ip.iub[k] < ip.ilb[k] ? -1 : 1;
  }
  if (!(lb <= -INF || v > lb + c.tI)) return 0;
  if (ub < INF && v > ub + c.tI) return -1;
  const double kk = v - c.tI > f ? f + 1 : f;
  if (kk <= lb || kk <= ILO) return 0;
  lpdata_update_row_lbound(&c.b->lp, j, ip.ilb[k], static_cast<int>(kk));
  ip.ilb[k] = static_cast<int>(kk);
  return ip.iub[k] < ip.ilb[k] ? -1 : 1;
}

// New bound v of continuous column s in the prober's arrays.
int cont_bound(const probe_ctx &c, int s, bool upper, double v) {
  double &lo = c.clb[s], &up = c.cub[s];
  const double rt = 1e-10;
  if (upper) {
    if (!(v < up - c.tS) || v < lo - c.tS) return v < lo - c.tS ? -1 : 0;
    if (std::fabs(v - lo) <= rt || v < lo) v = lo;
    if (lo < 0 && up > 0 && -c.tS < v && v < 0) v = 0;
    if (lo - 1e-7 > v) return -1;
    lpdata_update_row_lp_ubound(&c.b->lp, s, up, v);
    up = v;
    return 1;
  }
  if (!(v > lo + c.tS) || v > up + c.tS) return v > up + c.tS ? -1 : 0;
  if (std::fabs(v - up) <= rt || v > up) v = up;
  if (up > 0 && lo < 0 && 0 < v && v < c.tS) v = 0;
  if (v - c.tS > up) return -1;
  lpdata_update_row_lp_lbound(&c.b->lp, s, lo, v);
  lo = v;
  return 1;
}

// Generic rows: bounds of every column from the activity bounds.
int activity_row(const probe_ctx &c, int i, int j) {
  const lpdata &lp = c.b->lp;
  const ipdata &ip = c.b->ip;
  const int ty = lp.rowtype[i];
  int count = 0;
  const colview r = row(lp, i);
  for (int q = 0; q < r.len; ++q) {
    const int s = r.rows[q], k = ipos(c.b, s);
    const double bq = r.vals[q];
    if (s == j || std::fabs(bq) <= 1e-8) continue;
    const bool cont = k < 0;
    if (cont && (!c.clb || !c.cub || c.clb[s] == c.cub[s] ||
                 (c.maxlen > 0 && column(lp, s).len >= c.maxlen)))
      continue;
    if (!cont && ip.ilb[k] == ip.iub[k]) continue;
    refresh(c, i);
    const int n = lp.row_nnz[i];
    for (int side = 0; side < 2; ++side) {
      const bool le = side == 0;
      // s's bounds as they stand now: the first side may have moved one of
      // them, and the row's residuals already count the move
      const double lo = cont ? c.clb[s] : dlo(ip.ilb[k]), up = cont ? c.cub[s] : dup(ip.iub[k]);
      const bool lof = std::fabs(lo) < 1e28, upf = std::fabs(up) < 1e28;
      if (le ? !(ty == LPD_ROW_EQ || ty == LPD_ROW_LE) : !(ty == LPD_ROW_EQ || ty == LPD_ROW_GE))
        continue;
      const double R = le ? lp.row_minres[i] : lp.row_maxres[i];
      if (std::fabs(R) >= 1e8) continue;
      // s's own term on this side: the minimum side takes b*lo for b > 0
      const bool own_at_lo = le == (bq > 0);
      const bool own_fin = own_at_lo ? lof : upf;
      const int fin = (le ? lp.row_nmin[i] : lp.row_nmax[i]) - (own_fin ? 1 : 0);
      if (fin != n - 1) continue;  // another term is infinite
      const double own = own_fin ? bq * (own_at_lo ? lo : up) : 0.0;
      const double v = le ? (R + own) / bq : (R + own - (cont ? 0.0 : 1e-10)) / bq;
      const bool gives_upper = le == (bq > 0);
      const int rc = cont ? cont_bound(c, s, gives_upper, v) : int_bound(c, k, gives_upper, v);
      if (rc < 0) return -1;
      count += rc;
    }
  }
  return count;
}

// A column whose values lie on a lattice (a x a multiple of d) has the
// bounds a probe left it rounded inward to lattice points; L and U take the
// new bounds. The changes made, or -1 when no lattice point is left.
int round_to_steps(bnbdata *b, int k, int *L, int *U) {
  const tight_state *t = b->tight;
  const int j = b->ip.intlist[k];
  if (!t || !t->step_a || !t->step_d || t->step_a[j] <= 0) return 0;
  int lo = *L, up = *U;
  bnb_improve_bound_use_frac(b, j, t->step_a[j], t->step_d[j], &lo, &up);
  ipdata &ip = b->ip;
  int count = 0;
  if (lo > ip.ilb[k]) lpdata_update_row_lbound(&b->lp, j, ip.ilb[k], lo), ip.ilb[k] = lo, ++count;
  if (up < ip.iub[k]) lpdata_update_row_ubound(&b->lp, j, ip.iub[k], up), ip.iub[k] = up, ++count;
  *L = ip.ilb[k], *U = ip.iub[k];
  return *L > *U ? -1 : count;
}

}  // namespace

int bnb_look_fixe_on_j(int j, int mode, bnbdata *bnb, int *work, double *clb, double *cub,
                       double *rlb, double *rub, int maxlen) {
  (void)work;
  if (bnb->lb[j] == bnb->ub[j]) return 0;
  const int kj = ipos(bnb, j);
  ipdata &ip = bnb->ip;
  int L = kj >= 0 ? ip.ilb[kj] : 0, U = kj >= 0 ? ip.iub[kj] : 0;
  probe_ctx c{bnb, clb, cub, rlb ? rlb : bnb->lb, rub ? rub : bnb->ub, maxlen,
              std::max(1e-5, bnb->inttol), 1e-5, (bnb->prelevel_tree & TIGHT_CGRAPH) != 0};
  int count = 0;
  if (c.cg && kj >= 0 && L == U) {
    count = follow_graph(c, j);
    if (count < 0) return count;
  }
  if (kj >= 0 && L != U) {
    const int r = round_to_steps(bnb, kj, &L, &U);
    if (r < 0) return -1;
    count += r;
  }
  if (bnb->prelevel_tree & kRoundRule) {
    // the two-column rule works on the prober's continuous bounds, which
    // the prober puts back after the trial
    const int r = check_im_round_bounds(j, mode, bnb, clb, nullptr, clb, cub);
    if (r > 0) count += r;
  }
  const lpdata &lp = bnb->lp;
  const colview col = column(lp, j);
  for (int t = 0; t < col.len; ++t) {
    const int i = col.rows[t], cls = row_class(lp, i), ty = lp.rowtype[i];
    const double a = col.vals[t];
    if ((lp.rowflags[i] & ROWF_REMOVED) || ty == LPD_ROW_FREE) continue;
    int r = 0;
    if (cls == 3 || cls == 15 || cls == 6) {
      if (kj >= 0 && L == U) r = set_row(c, i, j, a, L);
    } else if (cls == 7 || cls == 19 || cls == 27) {
      if (kj >= 0 && bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0 && clb && ty != LPD_ROW_EQ &&
          ((a * ty > 0 && L == 1) || (a * ty < 0 && U == 0))) {
        // a row that does not close with j is tightened as a generic row
        const int closes = vub_closes(c, i, j);
        r = closes < 0 ? -1 : closes > 0 ? vub_row(c, i, j) : activity_row(c, i, j);
      }
    } else if (cls == 2 || cls == 23) {
      if (ty == LPD_ROW_EQ || (a * ty > 0 && L == 1) || (a * ty < 0 && U == 0))
        r = binary_row(c, i, j);
    } else if (cls == 8 || cls == 9 || cls == 12 || cls == 17 || cls == 20 || cls == 21 ||
               cls == 25 || cls == 33 || cls == 36) {
      if (ty == LPD_ROW_EQ || (a * ty > 0 && L > bnb->lb[j]) || (a * ty < 0 && bnb->ub[j] > U))
        r = activity_row(c, i, j);
    }
    if (r < 0) return r;
    count += r;
  }
  return count;
}

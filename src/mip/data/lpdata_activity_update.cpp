// Incremental updates of the row activity bounds after one change of one
// column's bound: the real-bound variants (continuous columns and presolve)
// and the integer-bound variants (integer columns in the search). These run
// on the innermost path of every tightening, probing and node change: one
// pass over the column's entries, no memory.
//
// An update that could lose accuracy marks the row unsafe (0x2, counted in
// nunsafe) and the row is no longer kept current until a from-scratch set-up
// clears the mark; a large coefficient or a large non-integral change marks
// it inexact (0x40). The inexact test truncates |delta * a| in double
// arithmetic: the product routinely exceeds the range of a 32-bit int.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_internal.h"
#include "mip/data/lpdata_tighten_internal.h"
#include "tarvo.h"

namespace {

// One bound change as the update rules see it.
struct bound_change {
  bool lower;    // a lower bound (else an upper bound) changed
  bool integer;  // integer variant
  double old_v, new_v;
  bool old_fin, new_fin;
  double delta;  // (old if finite else 0) - (new if finite else 0)
  int dn;        // [new finite] - [old finite]
  bool inexact_on;  // the inexact rule applies to this change
};

bound_change make_change(bool lower, bool integer, double o, double nw) {
  bound_change c{};
  c.lower = lower, c.integer = integer, c.old_v = o, c.new_v = nw;
  if (integer) {
    c.old_fin = lower ? o > LPD_IINF_LO : o < LPD_IINF_UP;
    c.new_fin = lower ? nw > LPD_IINF_LO : nw < LPD_IINF_UP;
    c.inexact_on = c.new_fin;
  } else {
    c.old_fin = lower ? lpd_lb_finite(o) : lpd_ub_finite(o);
    c.new_fin = lower ? lpd_lb_finite(nw) : lpd_ub_finite(nw);
    c.inexact_on = lower ? nw > -LPD_INF : nw < LPD_INF;
  }
  c.delta = (c.old_fin ? o : 0.0) - (c.new_fin ? nw : 0.0);
  c.dn = static_cast<int>(c.new_fin) - static_cast<int>(c.old_fin);
  return c;
}

// |delta * a| away from its integer part by more than 1e-6 after a change
// above 1000, or a coefficient above 1e8.
bool inexact(double delta, double a) {
  const double p = std::fabs(delta * a);
  if (std::fabs(delta) > 1000.0 && std::fabs(p - std::trunc(p + 1e-6)) > 1e-6) return true;
  return std::fabs(a) > 1e8;
}

// A change of a few units far off in magnitude: every row of the column
// becomes unsafe at once. Applies to real bounds with a finite old value.
bool big_jump(const bound_change &c) {
  if (!c.old_fin) return false;
  const double ao = std::fabs(c.old_v), an = std::fabs(c.new_v);
  if (!c.new_fin) return ao > 1e13;
  if (ao <= 1e-10 || an <= 1e-10) return false;
  const double big = std::max(ao, an), small = std::min(ao, an);
  return big > small && (big > 1e13 * small || (big > 1e8 && big > 1e5 * small));
}

// Row classes whose integer updates never mark the row inexact.
bool inexact_exempt_class(char cls) {
  switch (cls) {
    case 1: case 2: case 3: case 4: case 6: case 15: case 22: case 23: case 26: case 28:
      return true;
    default:
      return false;
  }
}

void mark_unsafe(lpdata *lp, int i) {
  lp->rowflags[i] |= ROWF_UNSAFE;
  ++lp->nunsafe;
}

// Whether the change moves the minimum side of a row with coefficient a.
bool hits_min_side(const bound_change &c, double a) { return c.lower ? a > 0 : a < 0; }

// Updates one row entry (i, a) under the rules of a real-bound change (the
// integer path has update_int_entry). Inline: it runs once per entry of the
// column.
[[gnu::always_inline]] inline void update_entry(lpdata *lp, int i, double a,
                                                const bound_change &c) {
  const bool min_side = hits_min_side(c, a);
  double &S = min_side ? lp->row_minres[i] : lp->row_maxres[i];
  int &cnt = min_side ? lp->row_nmin[i] : lp->row_nmax[i];
  const double da = c.delta * a;
  if (c.inexact_on && inexact(c.delta, a)) lp->rowflags[i] |= ROWF_INEXACT;
  if (c.old_fin && c.new_fin && std::fabs(c.old_v - c.new_v) > 1e8 && std::fabs(a) > 1e-3) {
    mark_unsafe(lp, i);
  } else if (c.new_fin && std::fabs(da) > 1e8 && std::fabs(c.delta) <= 1e5 &&
             100.0 * std::fabs(da) > std::fabs(S)) {
    mark_unsafe(lp, i);
  }
  const double before = S;
  ++lp->row_nupd[i];
  S += da;
  cnt += c.dn;
  if (!(lp->rowflags[i] & ROWF_UNSAFE) &&
      std::fabs(da) > 2e8 * std::max(1.0, std::min(std::fabs(before), std::fabs(S))))
    mark_unsafe(lp, i);
}

bool row_skipped(const lpdata *lp, int i) {
  return lp->rowtype[i] == LPD_ROW_FREE || (lp->rowflags[i] & (ROWF_REMOVED | ROWF_UNSAFE));
}

// Calls f(i, a) for every nonzero entry of column j. Inline, so that the
// change record and the row arrays stay the caller's locals to the loop.
template <class F>
[[gnu::always_inline]] inline void for_column(const lpdata *lp, int j, F f) {
  if (const lmat *a = lp->acol) {
    // The updates write row sums and counts, never the matrix: its arrays
    // and the column's end are read once.
    const int *idx = a->indices;
    const double *val = a->values;
    for (int p = a->starts[j], e = a->starts[j + 1]; p < e; ++p)
      if (val[p] != 0.0) f(idx[p], val[p]);
    return;
  }
  int cnt = 0;
  if (!lp->model || ZQgetLPVariableDataj(lp->model, j, nullptr, nullptr, nullptr, nullptr, &cnt,
                                         nullptr, nullptr))
    return;
  std::vector<int> rows(static_cast<size_t>(cnt) + 1);
  std::vector<double> vals(static_cast<size_t>(cnt) + 1);
  ZQgetLPVariableDataj(lp->model, j, nullptr, nullptr, nullptr, nullptr, &cnt, rows.data(),
                       vals.data());
  for (int k = 0; k < cnt; ++k)
    if (vals[k] != 0.0) f(rows[k], vals[k]);
}

// Objective part of an update; jump says the rows saw a big jump.
[[gnu::always_inline]] inline void update_objective(lpdata *lp, int j, const bound_change &c,
                                                    bool jump) {
  const double cj = lpd::cost_of(lp, j);
  if (std::fabs(cj) <= lp->tol) return;
  if (c.integer && (lp->obj_flags & OBJF_UNSAFE)) return;
  ++lp->obj_nupd;
  const bool count_limit = lp->obj_nupd > std::max(10000, lp->obj_nnz / 4) &&
                           (!c.integer || c.lower || lp->obj_nnz > 10);
  if (count_limit || jump) lp->obj_flags |= OBJF_UNSAFE;
  if (c.inexact_on && inexact(c.delta, cj)) lp->obj_flags |= OBJF_INEXACT;
  if (lp->obj_flags & OBJF_UNSAFE) return;
  const bool min_side = hits_min_side(c, cj);
  double &S = min_side ? lp->obj_minres : lp->obj_maxres;
  int &cnt = min_side ? lp->obj_nmin : lp->obj_nmax;
  const double dc = c.delta * cj, limit = c.integer ? 1e8 : 1e6;
  if (c.new_fin && std::fabs(dc) > limit && 1e-5 * std::fabs(dc) > std::fabs(S + dc)) {
    lp->obj_flags |= OBJF_UNSAFE;
    return;
  }
  S += dc;
  cnt += c.dn;
}

void update_real(lpdata *lp, int j, const bound_change &c) {
  const bool jump = big_jump(c);
  for_column(lp, j, [&](int i, double a) {
    if (row_skipped(lp, i)) return;
    if (jump)
      lp->rowflags[i] |= ROWF_UNSAFE;  // not counted: the rows are simply recomputed
    else
      update_entry(lp, i, a, c);
  });
  update_objective(lp, j, c, jump);
}

// The integer-bound form of update_entry, with the change's figures as
// values of the caller (the writes to the row arrays cannot then be taken to
// reach them) and the change half of the inexact rule taken once per column.
struct int_change {
  bool lower, inexact_on, new_fin, big_delta;
  double delta;
  int dn;
};

[[gnu::always_inline]] inline void update_int_entry(lpdata *lp, int i, double a,
                                                    const int_change c) {
  const bool min_side = c.lower ? a > 0 : a < 0;
  double &S = min_side ? lp->row_minres[i] : lp->row_maxres[i];
  int &cnt = min_side ? lp->row_nmin[i] : lp->row_nmax[i];
  const double da = c.delta * a;
  if (c.inexact_on) {
    bool inx = std::fabs(a) > 1e8;
    if (!inx && c.big_delta) {
      const double p = std::fabs(c.delta * a);
      inx = std::fabs(p - std::trunc(p + 1e-6)) > 1e-6;
    }
    if (inx && !inexact_exempt_class(lp->rowclass ? lp->rowclass[i] : 0))
      lp->rowflags[i] |= ROWF_INEXACT;
  }
  if (c.new_fin && std::fabs(da) > 1e8) mark_unsafe(lp, i);
  ++lp->row_nupd[i];
  S += da;
  cnt += c.dn;
}

// The entries of column j under an integer change of at most one (the usual
// move of a search): |delta a| <= |a| in floating point too, so an entry up
// to 1e8 is neither inexact nor unsafe and only its sum and count move; a
// larger one takes every rule. One loop per side of the change, and the row
// arrays read once: the sums and counts the loop writes never move them.
template <bool Lower>
inline void unit_step_entries(lpdata *lp, int j, const int_change v) {
  const int *rowtype = lp->rowtype, *rowflags = lp->rowflags;
  double *minres = lp->row_minres, *maxres = lp->row_maxres;
  int *nmin = lp->row_nmin, *nmax = lp->row_nmax, *nupd = lp->row_nupd;
  const double delta = v.delta;
  const int dn = v.dn;
  for_column(lp, j, [&](int i, double a) {
    if (rowtype[i] == LPD_ROW_FREE || (rowflags[i] & (ROWF_REMOVED | ROWF_UNSAFE))) return;
    if (std::fabs(a) > 1e8) {
      update_int_entry(lp, i, a, v);
      return;
    }
    const bool min_side = Lower ? a > 0 : a < 0;
    double &S = min_side ? minres[i] : maxres[i];
    int &cnt = min_side ? nmin[i] : nmax[i];
    ++nupd[i];
    S += delta * a;
    cnt += dn;
  });
}

// The entries of column j under any other integer change: update_int_entry
// for every row not skipped, with the row arrays read once (the sums, counts
// and flags the loop writes never move them; only the unsafe count is the
// record's own).
template <bool Lower>
inline void step_entries(lpdata *lp, int j, const int_change v) {
  const int *rowtype = lp->rowtype;
  int *rowflags = lp->rowflags;
  const char *rowclass = lp->rowclass;
  double *minres = lp->row_minres, *maxres = lp->row_maxres;
  int *nmin = lp->row_nmin, *nmax = lp->row_nmax, *nupd = lp->row_nupd;
  const double delta = v.delta;
  const int dn = v.dn;
  int unsafe = 0;
  for_column(lp, j, [&](int i, double a) {
    if (rowtype[i] == LPD_ROW_FREE || (rowflags[i] & (ROWF_REMOVED | ROWF_UNSAFE))) return;
    const bool min_side = Lower ? a > 0 : a < 0;
    double &S = min_side ? minres[i] : maxres[i];
    int &cnt = min_side ? nmin[i] : nmax[i];
    const double da = delta * a;
    if (v.inexact_on) {
      bool inx = std::fabs(a) > 1e8;
      if (!inx && v.big_delta) {
        const double p = std::fabs(delta * a);
        inx = std::fabs(p - std::trunc(p + 1e-6)) > 1e-6;
      }
      if (inx && !inexact_exempt_class(rowclass ? rowclass[i] : 0)) rowflags[i] |= ROWF_INEXACT;
    }
    if (v.new_fin && std::fabs(da) > 1e8) rowflags[i] |= ROWF_UNSAFE, ++unsafe;
    ++nupd[i];
    S += da;
    cnt += dn;
  });
  lp->nunsafe += unsafe;
}

void update_int(lpdata *lp, int j, const bound_change &c) {
  if (!c.old_fin && !c.new_fin) return;
  const int_change v{c.lower, c.inexact_on, c.new_fin, std::fabs(c.delta) > 1000.0, c.delta, c.dn};
  if (std::fabs(c.delta) <= 1.0) {
    if (v.lower)
      unit_step_entries<true>(lp, j, v);
    else
      unit_step_entries<false>(lp, j, v);
  } else if (v.lower) {
    step_entries<true>(lp, j, v);
  } else {
    step_entries<false>(lp, j, v);
  }
  update_objective(lp, j, c, false);
}

}  // namespace

void lpdata_update_row_lp_lbound(lpdata *lp, int j, double old_lb, double new_lb) {
  update_real(lp, j, make_change(true, false, old_lb, new_lb));
}

void lpdata_update_row_lp_ubound(lpdata *lp, int j, double old_ub, double new_ub) {
  update_real(lp, j, make_change(false, false, old_ub, new_ub));
}

void lpdata_update_row_lbound(lpdata *lp, int j, int old_lb, int new_lb) {
  update_int(lp, j, make_change(true, true, old_lb, new_lb));
}

void lpdata_update_row_ubound(lpdata *lp, int j, int old_ub, int new_ub) {
  update_int(lp, j, make_change(false, true, old_ub, new_ub));
}

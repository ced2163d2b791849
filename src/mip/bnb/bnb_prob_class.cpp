// Problem class of the root set-up: the row and column structure reduced to
// one code in bnb->prob_class, which the rounding heuristics dispatch on
// (set partitioning, one-GUB and set covering rounding) and the pseudo-cost
// estimates read. A census of the row classes decides whether the model is
// of the basic kinds (knapsack, set-packing, lower-bound and general
// inventory rows); for those the orientation of every column's entries
// (monotone or not, equality entries) gives the code; otherwise the GUB
// membership of every integer column may make it a GUB model, a model of
// special-structure rows only, or, with variable-upper-bound links, a fixed
// charge model.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "model/model.h"

namespace {

int rclass(const lpdata &lp, int i) { return static_cast<unsigned char>(lp.rowclass[i]); }
bool gub_class(int c) { return c == 3 || c == 15; }
bool skipped_row(const lpdata &lp, int i) {
  return lp.rowtype[i] == LPD_ROW_FREE || rclass(lp, i) == 10 || (lp.rowflags[i] & ROWF_REMOVED);
}
bool unfixed(const bnbdata *bnb, int j) { return bnb->lb[j] != bnb->ub[j]; }
int intpos(const bnbdata *bnb, int j) { return bnb->ip.intmap ? bnb->ip.intmap[j] : -1; }
int col_len(const lpdata &lp, int j) { return lp.acol->starts[j + 1] - lp.acol->starts[j]; }
// Coefficient turned to less-or-equal orientation.
double oriented(const lpdata &lp, int i, double a) { return lp.rowtype[i] == LPD_ROW_GE ? -a : a; }

// Counts of the row census.
struct census {
  int iknap = 0, gub = 0, glb = 0, ginvar = 0, c11 = 0, other = 0, special = 0;
  bool complete = true;  // no nonlinear row stopped it
};

// Special-structure row: integer columns only, at most one general column
// (itself in no other row), at least one column alone in the model, and at
// most one column that is not a unit binary.
bool special_row(const bnbdata *bnb, int i) {
  const lpdata &lp = bnb->lp;
  int general = 0, single = 0, not_unit = 0;
  for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
    const int j = lp.arow->indices[p];
    if (!unfixed(bnb, j)) continue;
    const int k = intpos(bnb, j);
    if (k < 0) return false;
    const int len = col_len(lp, j);
    bool unit = false;
    if (ip_span(bnb->ip, k) >= 2) {
      if (++general > 1 || len > 1) return false;
    } else {
      unit = std::fabs(std::fabs(lp.arow->values[p]) - 1.0) <= bnb->zero_tol;
    }
    single += len == 1;
    not_unit += !unit;
  }
  return single >= 1 && not_unit <= 1;
}

census row_census(const bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  census c;
  for (int i = 0; i < lp.m; ++i) {
    if (lp.rowflags[i] & ROWF_NONLINEAR) {
      c.complete = false;
      break;
    }
    if (skipped_row(lp, i)) continue;
    switch (rclass(lp, i)) {
      case 1: ++c.iknap; break;
      case 3: case 15: ++c.gub; break;
      case 4: case 22: ++c.glb; break;
      case 28: ++c.ginvar; break;
      case 11: ++c.c11; break;
      case 6: case 25: case 26: case 36: c.special += special_row(bnb, i); break;
      default: ++c.other; break;
    }
  }
  return c;
}

// Basic kinds: classes by the orientation of each unfixed column's entries.
int basic_class(const bnbdata *bnb, const census &c) {
  const lpdata &lp = bnb->lp;
  int h = 0, o = 0, g = 0;
  for (int j = 0; j < lp.n; ++j) {
    if (!unfixed(bnb, j)) continue;
    ++h;
    int pos = 0, neg = 0, eq = 0;
    for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1]; ++t) {
      const int i = lp.acol->indices[t];
      if (skipped_row(lp, i)) continue;
      double a = oriented(lp, i, lp.acol->values[t]);
      if (rclass(lp, i) == 15) a = -a;
      (a > 0 ? pos : neg) += 1;
      eq += lp.rowtype[i] == LPD_ROW_EQ;
    }
    if (pos > 0 && neg > 0) continue;
    if (eq == 0) ++o;
    else if (eq == 1) ++g;
  }
  if (c.gub == 0 && c.iknap == 0 && c.ginvar == 0 && o == h) return 13;
  if (c.iknap == 0 && c.ginvar == 0 && c.glb == 0) {
    if (o == h) return 5;
  } else if (c.ginvar > 0) {
    return o == h ? 7 : (h == o + g ? 8 : 4);
  } else if (o == h) {
    return 6;
  }
  return h == o + g ? 8 : 3;
}

// Entry of column j in row i that the GUB test reads.
bool counted_entry(const lpdata &lp, int i, double a) {
  return !(lp.rowflags[i] & ROWF_REMOVED) && lp.rowtype[i] != LPD_ROW_FREE && a != 0.0;
}

// An integer column with D >= 2 entries in GUB rows.
bool gub_member_many(const bnbdata *bnb, int j) {
  const lpdata &lp = bnb->lp;
  int E = 0, P = 0, N = 0, eq_row = -1, p_row = -1, n_row = -1;
  for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1]; ++t) {
    const int i = lp.acol->indices[t];
    if (!counted_entry(lp, i, lp.acol->values[t])) continue;
    if (lp.rowtype[i] == LPD_ROW_EQ) {
      if (rclass(lp, i) == 11) return true;
      if (++E > 1) return false;
      eq_row = i;
      continue;
    }
    if (oriented(lp, i, lp.acol->values[t]) > 0) ++P, p_row = i;
    else ++N, n_row = i;
    if ((P > 0 && N > 0 && E > 0) || (P > 1 && N > 1)) return false;
  }
  int check = -1;
  if (E == 1) check = eq_row;
  else if (P == 1 && gub_class(rclass(lp, p_row))) check = p_row;
  else if (N == 1) check = n_row;
  return check >= 0 && gub_class(rclass(lp, check));
}

// An integer column with at most one GUB entry: its other rows keep one sign.
bool gub_member_few(const bnbdata *bnb, int j) {
  const lpdata &lp = bnb->lp;
  int pos = 0, neg = 0;
  for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1]; ++t) {
    const int i = lp.acol->indices[t];
    if (!counted_entry(lp, i, lp.acol->values[t]) || gub_class(rclass(lp, i))) continue;
    if (lp.rowtype[i] == LPD_ROW_EQ) return rclass(lp, i) == 11;
    (oriented(lp, i, lp.acol->values[t]) > 0 ? pos : neg) += 1;
    if (pos > 0 && neg > 0) return false;
  }
  return true;
}

bool gub_model(const bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    int D = 0;
    for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1]; ++t) {
      const int i = lp.acol->indices[t];
      D += counted_entry(lp, i, lp.acol->values[t]) && gub_class(rclass(lp, i));
    }
    const int cls = lp.colclass[j];
    const bool ok = D >= 2 ? gub_member_many(bnb, j)
                           : (D == 0 && (cls == 3 || cls == 4)) || gub_member_few(bnb, j);
    if (!ok) return false;
  }
  return true;
}

// Fixed-charge shapes: binaries of column class 3/4 only, and continuous
// columns switched by variable-upper-bound links.
int link_class(const bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    const bool binary = bnb->ip.ilb[k] == 0 && bnb->ip.iub[k] == 1;
    if (unfixed(bnb, j) && !binary) return -1;
    if (lp.colclass[j] != 3 && lp.colclass[j] != 4) return -1;
  }
  bool costed_linked = true, all_linked = true;
  int ncosted = 0, ncont = 0;
  for (int j = 0; j < lp.n; ++j) {
    if (intpos(bnb, j) >= 0) continue;
    ++ncont;
    const bool linked = bnb->ivb_col[j] != 0;
    all_linked = all_linked && linked;
    if (std::fabs(bnb->model->cost ? bnb->model->cost[j] : 0.0) > bnb->zero_tol) {
      ++ncosted;
      costed_linked = costed_linked && linked;
    }
  }
  if (costed_linked && ncosted > 0) return 10;
  if (all_linked && ncont > 0) return 12;
  return -1;
}

}  // namespace

int bnb_find_mip_prob_class(bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  if (lp.m == 0) return 0;
  if (!lp.rowclass || !lp.rowtype || !lp.rowflags || !lp.arow || !lp.acol || !lp.colclass ||
      !bnb->lb)
    return 0;
  int R1 = 1;
  for (int j = 0; j < lp.n && R1; ++j)
    if (unfixed(bnb, j) && lp.colclass[j] != 3 && lp.colclass[j] != 4) R1 = 0;
  const census c = row_census(bnb);
  if (c.complete && c.other == 0 && c.c11 == 0 && c.special == 0) return basic_class(bnb, c);
  int result = R1;
  if (c.gub > 0 && c.complete && gub_model(bnb)) return 9;
  // Every row of the model, removed and free ones included, must be one.
  if (result == 0 && c.special == lp.m) result = 14;
  if ((result == 0 || result == 1) && bnb->ivb_col) {
    const int l = link_class(bnb);
    if (l > 0) result = l;
  }
  return result;
}

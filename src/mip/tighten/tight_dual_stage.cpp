// Dual fixing stage of the integer tightening: a column whose rows all let it
// move towards the bound its objective prefers is fixed there (lock test),
// and among columns that sit in a single non-redundant set or knapsack row
// the dominated ones are fixed at their free value (set and cover rows only:
// switch rows have no sound pairwise rule). Changes go through
// change_bounds, so at the root they are applied and in the tree recorded.
#include <cmath>

#include "mip/pool/cgraph.h"
#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

// Orientation of a set or knapsack row.
int orientation(const lpdata &lp, int i) {
  switch (row_class(lp, i)) {
    case 3: case 4: return 1;
    case 15: case 22: return -1;
    case 6: return lp.rowtype[i] == LPD_ROW_GE ? -1 : 1;
    default: return 0;
  }
}

int row_dir(const bnbdata *b, int i) {
  const lpdata &lp = b->lp;
  if (lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE)) return 0;
  return lp.rowtype[i];
}

void fix_at(bnbdata *b, int k, int value, tight_changes *tc) {
  const ipdata &ip = b->ip;
  if (value < ip.ilb[k] || value > ip.iub[k]) return;
  change_bounds(b, k, value > ip.ilb[k], value, value, value < ip.iub[k], value, value, tc);
}

// Fix a binary-like member at its free value (1 when its oriented
// coefficient is negative, else 0).
void fix_free(bnbdata *b, int j, double a, int o, tight_changes *tc) {
  const int k = ipos(b, j);
  if (k >= 0) fix_at(b, k, a * o < 0 ? 1 : 0, tc);
}

// The single non-redundant row of column j and its coefficient.
int single_row(bnbdata *b, int j, const int *rowmark, double *a) {
  const colview c = column(b->lp, j);
  for (int t = 0; t < c.len; ++t)
    if (rowmark[c.rows[t]] < 1) {
      *a = c.vals[t];
      return c.rows[t];
    }
  return -1;
}

// Comparison of single-row column v with the row's other single-row columns.
// Returns true when the comparison ran.
bool compare_in_row(bnbdata *b, int v, int r, double av, const int *colwork, tight_changes *tc) {
  const lpdata &lp = b->lp;
  const ipdata &ip = b->ip;
  const double s = sense(b);
  const int o = orientation(lp, r), code = row_class(lp, r), d = row_dir(b, r);
  // Switch rows (one coefficient K among unit ones) are not compared: trading
  // the K column against one unit column ignores the other unit columns and
  // the objective of each side, so neither choice dominates in general (in
  // x1 + 2x2 + x3 = 2 the pair x1 = x3 = 1 may beat x2 = 1; in a maximisation
  // with x0 + x1 + x2 + x3 - 4y >= 0 the profitable x0 must stay free).
  // A cover row held as an equality cannot take every profitable column at
  // its covering value, so cover rows are compared only as inequalities.
  if (o == 0 || code == 6 || ((code == 4 || code == 22) && d == 0)) return false;
  const colview rw = row(lp, r);
  int pushing = 0;
  for (int q = 0; q < rw.len; ++q) {
    const int j = rw.rows[q], k = ipos(b, j);
    if (k < 0 || colwork[j] != 1 || ip.ilb[k] == ip.iub[k]) continue;
    if (d == 0 || s * cost(b)[j] * d * rw.vals[q] < 0) ++pushing;
  }
  if (pushing < 2) return false;
  const double cv = cost(b)[v];
  const double kv = av * o >= 0 ? cv : -cv, pv = s * kv;
  for (int q = 0; q < rw.len; ++q) {
    const int j = rw.rows[q], k = ipos(b, j), kvpos = ipos(b, v);
    const double aq = rw.vals[q];
    if (j == v || k < 0 || colwork[j] != 1 || ip.ilb[k] == ip.iub[k] || aq == 0.0) continue;
    if (ip.ilb[kvpos] == ip.iub[kvpos]) break;
    const double cq = cost(b)[j];
    const double pq = s * (aq * o < 0 ? -cq : cq);
    if (code == 3 || code == 15) {
      if (pv <= pq) { fix_free(b, j, aq, o, tc); continue; }
      fix_free(b, v, av, o, tc);
      break;
    }
    if (code == 4 || code == 22) {
      if (pv <= pq) {
        if (pq >= 0) fix_free(b, j, aq, o, tc);
        continue;
      }
      if (pv >= 0) { fix_free(b, v, av, o, tc); break; }
      continue;
    }
  }
  return true;
}

// Whether every other non-redundant row of q lets q go to `value`.
bool rows_allow(bnbdata *b, int q, int skiprow, int value, const int *rowmark) {
  const colview c = column(b->lp, q);
  for (int t = 0; t < c.len; ++t) {
    const int i = c.rows[t];
    if (i == skiprow || rowmark[i] >= 1) continue;
    if (b->lp.rowtype[i] == LPD_ROW_EQ || (b->lp.rowflags[i] & ROWF_EQLIKE)) return false;
    const double p = b->lp.rowtype[i] * c.vals[t];
    if (value == 0 ? p < 0 : p >= 0) return false;
  }
  return true;
}

void set_row_dominance(bnbdata *b, int v, int r, double av, const int *rowmark, tight_changes *tc) {
  const lpdata &lp = b->lp;
  const ipdata &ip = b->ip;
  const double s = sense(b);
  const int o = orientation(lp, r);
  const double p = s * cost(b)[v] * (av * o < 0 ? -1 : 1);
  const colview rw = row(lp, r);
  for (int q = 0; q < rw.len; ++q) {
    const int j = rw.rows[q], k = ipos(b, j);
    const double aq = rw.vals[q];
    if (j == v || k < 0 || ip.ilb[k] == ip.iub[k] || aq == 0.0) continue;
    const double pq = s * cost(b)[j] * (aq * o < 0 ? -1 : 1);
    if (pq <= p) continue;
    const int cc = lp.colclass ? lp.colclass[j] : 0;
    if (cc == 2 || cc == 5 || cc == 7) continue;
    const int value = aq * o < 0 ? 1 : 0;
    if (cc == 3 || cc == 4 || rows_allow(b, j, r, value, rowmark)) fix_at(b, k, value, tc);
  }
}

}  // namespace

int check_if_round_col(bnbdata *bnb, int j, const int *rowmark) {
  const lpdata &lp = bnb->lp;
  if (lp.colflags[j] & COLF_NONLINEAR) return 0;
  const double c = cost(bnb)[j], s = sense(bnb);
  const colview col = column(lp, j);
  int dir = 0;
  if (std::fabs(c) > bnb->zero_tol) {
    dir = s * c >= 0 ? 1 : -1;
  } else {
    for (int t = 0; t < col.len && dir == 0; ++t) {
      const int i = col.rows[t];
      if ((rowmark && rowmark[i] >= 1) || lp.rowtype[i] == LPD_ROW_FREE) continue;
      const int ty = lp.rowtype[i];
      if (ty == LPD_ROW_EQ) return 0;
      dir = ty * (col.vals[t] > 0 ? 1 : -1);
      break;
    }
    if (dir == 0) return 0;
    if (bnb->cgraph) {
      int head = -1, *next = nullptr, *target = nullptr;
      const int lit = dir == -1 ? j : j + lp.n;
      cgraph_get_prt_adj_edges(static_cast<cgraph *>(bnb->cgraph), lit, &head, &next, &target);
      if (head >= 0) return 0;
    }
  }
  for (int t = 0; t < col.len; ++t) {
    const int i = col.rows[t];
    if ((rowmark && rowmark[i] >= 1) || lp.rowtype[i] == LPD_ROW_FREE) continue;
    if ((lp.rowflags[i] & (ROWF_NONLINEAR | ROWF_EQLIKE)) || lp.rowtype[i] == LPD_ROW_EQ) return 0;
    if (!(col.vals[t] * dir * lp.rowtype[i] > 0)) return 0;
  }
  return dir;
}

void bnb_ip_dual_fixing(bnbdata *bnb, const int *rowmark, int *colwork, const double * /*rhs*/,
                        tight_changes *tc) {
  ipdata &ip = bnb->ip;
  const lpdata &lp = bnb->lp;
  const double s = sense(bnb);
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    colwork[j] = 0;
    if (ip.ilb[k] == ip.iub[k] || !in_block(bnb, j) || (lp.colflags[j] & COLF_NONLINEAR)) continue;
    const colview c = column(lp, j);
    for (int t = 0; t < c.len; ++t)
      if (rowmark[c.rows[t]] < 1) ++colwork[j];
  }
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (ip.ilb[k] == ip.iub[k] || !in_block(bnb, j) || (lp.colflags[j] & COLF_NONLINEAR)) continue;
    bool compared = false;
    double av = 0.0;
    const int r = colwork[j] == 1 && column(lp, j).len > 1 ? single_row(bnb, j, rowmark, &av) : -1;
    if (r >= 0 && lp.rowtype[r] != LPD_ROW_FREE && !(lp.rowflags[r] & ROWF_NONLINEAR)) {
      const int d = row_dir(bnb, r);
      const double sc = s * cost(bnb)[j];
      if (av * d > 0 && sc >= 0 && ip.ilb[k] > ILO) {
        fix_at(bnb, k, ip.ilb[k], tc);
        continue;
      }
      if (av * d < 0 && sc <= 0 && ip.iub[k] < IUP) {
        fix_at(bnb, k, ip.iub[k], tc);
        continue;
      }
      compared = compare_in_row(bnb, j, r, av, colwork, tc);
      const int cls = row_class(lp, r);
      if (!compared && (cls == 3 || cls == 15) && ip.ilb[k] == 0 && ip.iub[k] == 1)
        set_row_dominance(bnb, j, r, av, rowmark, tc);
    }
    if (ip.ilb[k] == ip.iub[k]) continue;
    const int cc = lp.colclass ? lp.colclass[j] : 0;
    if (cc == 3 || cc == 4) continue;
    const int dir = check_if_round_col(bnb, j, rowmark);
    if (dir > 0 && ip.ilb[k] > ILO) fix_at(bnb, k, ip.ilb[k], tc);
    else if (dir < 0 && ip.iub[k] < IUP) fix_at(bnb, k, ip.iub[k], tc);
  }
}

// What a binary trial concludes: the bounds both of its sides imply become
// global (check_collist), an infeasible side fixes the column the other way
// (fixe_var), a trial that forces another binary without a row saying so
// adds a conflict edge (update_cgraph_probe), and a column fixed for good
// fixes the other members of its set rows (bnb_fixe_on_int_j_top). Also the
// rounding of continuous columns that must take integer values and the put
// back of the continuous copies.
#include <algorithm>
#include <cmath>

#include "mip/pool/cgraph.h"
#include "mip/probe/probe_internal.h"
#include "mip/tree/tree.h"

namespace probe {

namespace {

// Turns the state that a trial leaves in the scan record into lasting conclusions. The ranges
// tightened by the first trial are recorded as a list with bound pairs, later trials widen them to
// a union, and the last step makes global whatever still beats the model's bounds. These steps
// read the trial's integer bounds and continuous copies in place, so they must run before the
// trial is undone, and the list must survive between them. Conflict edges are likewise read from
// the live trial, while a fixing also overwrites the saved bounds.
double ef_of(const bnbdata *b) { return std::max(1e-5, b->feas_tol); }
double ei_of(const bnbdata *b) { return std::max(1e-6, b->inttol); }

bool int_valued(const bnbdata *b, int j) { return (b->lp.colflags[j] & COLF_IMPLINT) != 0; }

// Rounds a lower bound of an integer-valued continuous column up.
double round_lo(double l, double ef, double ei) {
  if (l <= ILO) return l;
  // With tolerances 1e-5 and 1e-6, 2.3 gives k = 2 and then 3, while 2.000001 stays as it is: k
  // remains 2 and the final max never loosens the bound. For negative values the small shift makes
  // -2.0000001 become -2.
  double k = l >= 0 ? std::floor(l) : std::floor(l + ei);
  if (l >= k + ef) k += 1;
  return std::max(k, l);
}

double round_up(double u, double ef, double ei) {
  if (u >= IUP) return u;
  // Mirror case: 2.7 becomes 2 and -2.3 becomes -3. A value just under an integer, such as
  // 2.999995, counts as 3, and the final min then keeps 2.999995.
  double k = u < 0 ? std::floor(u + ei) : std::floor(u + ef);
  if (u >= k + 1 - ef) k += 1;
  return std::min(k, u);
}

void push_lower(bnbdata *b, int j) {
  // A bound at or beyond 1e8 in size is not sent to the model unless the column is fixed.
  if (b->lb[j] == b->ub[j] || b->lb[j] > -1e8) bnb_ZQmodifyLowerBounds(b, 1, &j, &b->lb[j]);
}
void push_upper(bnbdata *b, int j) {
  if (b->lb[j] == b->ub[j] || b->ub[j] < 1e8) bnb_ZQmodifyUpperBounds(b, 1, &j, &b->ub[j]);
}

// Lists the columns other than j that the live trial tightened. A column left out kept its full
// range on this side, so no union with another side can improve it.
void record(scan &s, int j) {
  const bnbdata *b = s.b;
  const ipdata &ip = b->ip;
  s.c = 0;
  for (int k = 0; k < ip.nint; ++k) {
    // The bounds first: most columns keep them, and they sit in order.
    if (ip.ilb[k] <= s.savedlb[k] && ip.iub[k] >= s.savedub[k]) continue;
    const int h = ip.intlist[k];
    if (h == j) continue;
    s.list[s.c] = h;
    s.pairs[2 * s.c] = ip.ilb[k], s.pairs[2 * s.c + 1] = ip.iub[k];
    ++s.c;
  }
  if (!s.clo) return;
  for (int h = 0; h < s.n; ++h) {
    if (ipos(b, h) >= 0 || (s.clo[h] <= b->lb[h] && s.cup[h] >= b->ub[h])) continue;
    s.list[s.c] = h;
    s.pairs[2 * s.c] = s.clo[h], s.pairs[2 * s.c + 1] = s.cup[h];
    ++s.c;
  }
}

// Both sides imply bounds of integer position k: they become global.
void combine_int(scan &s, int k, double l1, double u1, std::vector<int> &bins) {
  bnbdata *b = s.b;
  const ipdata &ip = b->ip;
  const int h = ip.intlist[k];
  if (s.savedlb[k] == s.savedub[k]) return;
  const bool binary = s.savedlb[k] == 0 && s.savedub[k] == 1;
  // The union of the sides is what holds globally: [3,8] on one and [2,5] on the other give [2,8].
  const int l = std::min(ip.ilb[k], static_cast<int>(l1));
  bool moved = false;
  if (l > ILO && l > b->lb[h]) global_ilb(s, k, l), ++s.nfix, moved = true;
  const int u = std::max(ip.iub[k], static_cast<int>(u1));
  if (u < IUP && u < b->ub[h]) global_iub(s, k, u), ++s.nfix, moved = true;
  if (moved && binary) bins.push_back(h);
}

void combine_cont(scan &s, int h, double l1, double u1, const double *x) {
  bnbdata *b = s.b;
  if (s.clo[h] <= b->lb[h] && s.cup[h] >= b->ub[h]) return;
  const double ef = ef_of(b), ei = ei_of(b);
  double l = std::min(s.clo[h], l1), u = std::max(s.cup[h], u1);
  if (int_valued(b, h)) l = round_lo(l, ef, ei), u = round_up(u, ef, ei);
  bool counted = false;
  if (l > b->lb[h] + ef) {
    // A tightening counts as progress only when it cuts off the point x, and at most once per
    // column; the bound itself moves either way.
    if (x && x[h] < l - ef) ++s.nfix, counted = true;
    b->lb[h] = std::min(l, b->ub[h]);
    push_lower(b, h);
    if (b->lb[h] == b->ub[h]) ++b->nfixed, ++b->nfixed_top;
  }
  if (u < b->ub[h] - ef) {
    if (!counted && x && x[h] > u + ef) ++s.nfix;
    b->ub[h] = std::max(u, b->lb[h]);
    push_upper(b, h);
    if (b->lb[h] == b->ub[h]) ++b->nfixed, ++b->nfixed_top;
  }
}

void combine(scan &s, const double *x) {
  std::vector<int> bins;
  for (int t = 0; t < s.c; ++t) {
    const int h = s.list[t], k = ipos(s.b, h);
    if (k >= 0) combine_int(s, k, s.pairs[2 * t], s.pairs[2 * t + 1], bins);
    else if (s.clo) combine_cont(s, h, s.pairs[2 * t], s.pairs[2 * t + 1], x);
  }
  // The list is reused as output: it now holds just the binaries whose bounds moved. They are
  // gathered separately because the loop above still reads the old entries.
  s.c = static_cast<int>(bins.size());
  std::copy(bins.begin(), bins.end(), s.list.begin());
}

}  // namespace

// Call with rec true after the first side and false after the second. The put back comes last
// because combine reads the second side's continuous copies and may move the model bounds they
// return to.
void check_collist(scan &s, int j, bool rec, const double *x) {
  if (rec) record(s, j);
  else combine(s, x);
  restore_cont_bounds(s);
}

// Same scheme for more than two alternatives: mode 1 records the first trial, mode 0 widens the
// pairs by a middle one, and any other mode combines with the last. Trials giving [3,8], [2,5] and
// [4,9] leave [2,9].
void check_collist_gub(scan &s, int j, int mode, const double *x) {
  if (mode == 1) {
    record(s, j);
  } else if (mode == 0) {
    const bnbdata *b = s.b;
    for (int t = 0; t < s.c; ++t) {
      const int h = s.list[t], k = ipos(b, h);
      double &lo = s.pairs[2 * t], &hi = s.pairs[2 * t + 1];
      if (k >= 0 && s.savedlb[k] != s.savedub[k]) {
        lo = std::min(lo, static_cast<double>(b->ip.ilb[k]));
        hi = std::max(hi, static_cast<double>(b->ip.iub[k]));
      } else if (k < 0 && s.clo && b->lb[h] != b->ub[h]) {
        lo = std::min(lo, s.clo[h]), hi = std::max(hi, s.cup[h]);
      }
    }
  } else {
    combine(s, x);
  }
  restore_cont_bounds(s);
}

// Side 1 settles j at its saved lower bound, any other side at its saved upper bound. j must be an
// integer column, since its position is used as an index unchecked.
void fixe_var(scan &s, int j, int side) {
  bnbdata *b = s.b;
  const int k = ipos(b, j);
  const int v = side == 1 ? s.savedlb[k] : s.savedub[k];
  set_ilb(b, k, v);
  set_iub(b, k, v);
  s.savedlb[k] = s.savedub[k] = v;
  const double d = v;
  if (side == 1) {
    b->ub[j] = d;
    bnb_ZQmodifyUpperBounds(b, 1, &j, &d);
  } else {
    b->lb[j] = d;
    bnb_ZQmodifyLowerBounds(b, 1, &j, &d);
  }
  ++b->nfixed, ++b->nfixed_top;
  ++s.nfix, s.changed = 1, ++s.P;
}

// Returns a mask over j's marked set rows: 2 for a negative coefficient, 4 otherwise, 6 when both
// occur. Class 15 rows are read with the sign flipped.
int test_if_drop_up_down(int j, scan &s) {
  const bnbdata *b = s.b;
  if (!s.slackmark || !b->colrow_work || b->colrow_work[j] == 0) return 0;
  const lpdata &lp = b->lp;
  int bits = 0;
  const colview col = column(lp, j);
  for (int t = 0; t < col.len; ++t) {
    const int i = col.idx[t], cls = row_class(lp, i);
    if (!s.slackmark[i] || lp.rowtype[i] == LPD_ROW_FREE || !is_gub_class(cls)) continue;
    const double a = cls == 15 ? -col.val[t] : col.val[t];
    bits |= a < 0 ? 2 : 4;
  }
  return bits;
}

int check_imp_ints(scan &s, double *lo, double *up, bool push) {
  bnbdata *b = s.b;
  const double ef = ef_of(b), ei = ei_of(b);
  int moved = 0;
  for (int j = 0; j < s.n; ++j) {
    if (ipos(b, j) >= 0 || !int_valued(b, j) || lo[j] == up[j]) continue;
    const double l = round_lo(lo[j], ef, ei);
    if (l > lo[j]) {
      // The activity update needs both the old and the new bound, so it must precede the overwrite
      // of lo[j].
      lpdata_update_row_lp_lbound(&b->lp, j, lo[j], l);
      lo[j] = l, moved = 1;
      if (push) b->lb[j] = l, push_lower(b, j);
    }
    const double u = round_up(up[j], ef, ei);
    if (u < up[j]) {
      lpdata_update_row_lp_ubound(&b->lp, j, up[j], u);
      up[j] = u, moved = 1;
      if (push) b->ub[j] = u, push_upper(b, j);
    }
  }
  return moved;
}

void restore_cont_bounds(scan &s) {
  if (!s.clo) return;
  bnbdata *b = s.b;
  for (int j = 0; j < s.n; ++j) {
    if (ipos(b, j) >= 0) continue;
    // The target is the current model bound, so a bound just made global is kept rather than
    // reverted.
    if (s.clo[j] != b->lb[j])
      lpdata_update_row_lp_lbound(&b->lp, j, s.clo[j], b->lb[j]), s.clo[j] = b->lb[j];
    if (s.cup[j] != b->ub[j])
      lpdata_update_row_lp_ubound(&b->lp, j, s.cup[j], b->ub[j]), s.cup[j] = b->ub[j];
  }
}

namespace {

// Row marks of j's rows: which rows already say what a trial of j forces.
void setup_markers(scan &s, int j, std::vector<int> &rows) {
  const lpdata &lp = s.b->lp;
  for (int t = 0; t < s.nadj; ++t) {
    const int v = s.adj[t];
    s.colmark[v >= s.n ? v - s.n : v] = 1;
  }
  const colview col = column(lp, j);
  for (int t = 0; t < col.len; ++t) {
    const int i = col.idx[t], cls = row_class(lp, i);
    // Marks are taken in <= form. The sign tells which value of j triggers the row (positive for
    // 1, negative for 0); size 1 means it then forces every member, size 2 only members with a
    // coefficient above 1.5 in size.
    const double a = col.val[t], sg = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
    int mk = 0;
    if (cls == 3 || ((cls == 6 || cls == 23 || cls == 26) && std::fabs(a) > 1.5))
      mk = a * sg > 0 ? 1 : -1;
    else if (cls == 15)
      mk = -a > 0 ? 1 : -1;
    else if ((cls == 6 || cls == 26) && std::fabs(a) <= 1.5)
      mk = a * sg > 0 ? 2 : -2;
    if (mk) s.rowmark[i] = mk, rows.push_back(i);
  }
}

void clear_markers(scan &s, const std::vector<int> &rows) {
  // Clearing walks the same adjacency list as the setup, so that list must not change in between.
  for (int t = 0; t < s.nadj; ++t) {
    const int v = s.adj[t];
    s.colmark[v >= s.n ? v - s.n : v] = 0;
  }
  for (int i : rows) s.rowmark[i] = 0;
}


// Whether a row of k already expresses the forcing of k by j's value vj.
bool row_says_it(const scan &s, int k, int vj) {
  const colview col = column(s.b->lp, k);
  for (int t = 0; t < col.len; ++t) {
    const int mk = s.rowmark[col.idx[t]];
    const bool big = std::fabs(col.val[t]) > 1.5;
    if ((mk == 1 && vj == 1) || (mk == -1 && vj == 0) || (mk == 2 && vj == 1 && big) ||
        (mk == -2 && vj == 0 && big))
      return true;
  }
  return false;
}

}  // namespace

cgraph *graph_of(bnbdata *b) {
  if (b->cgraph) return static_cast<cgraph *>(b->cgraph);
  tight_state *t = tight_get(b);
  if (!t) return nullptr;
  cgraph *g = cgraph_create(b->lp.n, b->lp.n + 1000);
  if (!g) return nullptr;
  // A graph created here is also stored in the tightening state; one already present on the record
  // is returned untouched.
  t->own_graph = g;
  b->cgraph = g;
  return g;
}

// Requires j to be fixed by the live trial. Returns the number of edges the graph accepted.
int update_cgraph_probe(scan &s, int j) {
  bnbdata *b = s.b;
  const ipdata &ip = b->ip;
  const int kj = ipos(b, j);
  const int vj = ip.ilb[kj] != 0 ? 1 : 0;
  std::vector<int> rows;
  setup_markers(s, j, rows);
  int added = 0;
  cgraph *g = nullptr;
  for (int k = 0; k < ip.nint; ++k) {
    // Only a column the trial fixed can take an edge; its integer bounds,
    // read in order, rule most columns out before the scattered reads.
    if (ip.ilb[k] != ip.iub[k] || s.savedlb[k] == s.savedub[k]) continue;
    const int h = ip.intlist[k];
    if (h == j || s.colmark[h] || b->lb[h] != 0.0 || b->ub[h] != 1.0) continue;
    if (row_says_it(s, h, vj)) continue;
    if (!g && !(g = graph_of(b))) break;
    const int vk = ip.ilb[k];
    // Index j stands for value 1 and j + n for value 0. The edge joins j's trial value to the
    // opposite of the forced one: with n = 10, column 2 at 1 forcing column 5 to 1 gives the edge
    // (2, 15).
    const int lj = vj == 1 ? j : j + s.n, lk = vk == 0 ? h : h + s.n;
    if (cgraph_add_edge(g, lj, lk, 1, 0) == 1) ++added;
  }
  clear_markers(s, rows);
  return added;
}

// Returns the number of columns fixed, 0 when j is not a fixed integer column, or -1 on a
// contradiction. Fixings made before a -1 are not undone here.
int bnb_fixe_on_int_j_top(int j, scan &s) {
  bnbdata *b = s.b;
  const ipdata &ip = b->ip;
  const lpdata &lp = b->lp;
  const int kj = ipos(b, j);
  if (kj < 0 || ip.ilb[kj] != ip.iub[kj]) return 0;
  const int v = ip.ilb[kj];
  int result = 0;
  const colview col = column(lp, j);
  for (int t = 0; t < col.len; ++t) {
    const int i = col.idx[t], cls = row_class(lp, i);
    if (!(cls == 3 || cls == 6 || cls == 15) || lp.rowtype[i] == LPD_ROW_FREE ||
        (lp.rowflags[i] & ROWF_REMOVED))
      continue;
    const double a = col.val[t];
    // Brings the row to <= form, where j uses up the set if it is 1 with a positive coefficient or
    // 0 with a negative one. In x1 + x2 - x3 <= 0, x1 = 1 forces x2 = 0 and x3 = 1.
    const double l = (lp.rowtype[i] == LPD_ROW_GE || cls == 15) ? -1.0 : 1.0;
    if (!((v == 1 && a * l > 0) || (v == 0 && a * l < 0))) continue;
    // In a class 6 row a small coefficient of j excludes only the members with a large one.
    const bool strong = !(cls == 6 && std::fabs(a) < 1.5);
    const colview r = row(lp, i);
    for (int q = 0; q < r.len; ++q) {
      const int u = r.idx[q], ku = ipos(b, u);
      if (u == j || ku < 0) continue;
      const double C = l * r.val[q];
      const bool big = std::fabs(r.val[q]) > 1.5;
      if (ip.ilb[ku] == ip.iub[ku] || (!strong && !big)) {
        // A member already fixed to the value that also uses up the set contradicts j.
        if (ip.ilb[ku] == ip.iub[ku] && b->lb[u] != b->ub[u] && (strong || big) &&
            ((ip.ilb[ku] == 0 && C < 0) || (ip.ilb[ku] == 1 && C > 0)))
          return -1;
        continue;
      }
      if (C < 0) global_ilb(s, ku, ip.iub[ku]);
      else global_iub(s, ku, ip.ilb[ku]);
      int cnt = 0;
      if (b->prelevel_tree & TIGHT_CGRAPH) {
        int nl = 0;
        bnb_cgraph_fixing(b, u, s.cgq.data(), -1, &cnt, b->lb, b->ub, s.savedlb, s.savedub, &nl,
                          nullptr);
        if (cnt < 0) return -1;
      }
      // One for u itself plus those the conflict graph fixed in turn.
      result += cnt + 1;
    }
  }
  return result;
}

}  // namespace probe

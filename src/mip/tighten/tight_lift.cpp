// Coefficient lifting at the root (bnb_add_lift_coefs, make_irow2_free).
//
// Probing learns that a row stays valid with a changed coefficient of a
// binary and a changed right-hand side; the GUB reasoning of the removal of
// fixed binaries learns that a literal may join a set-packing row. This file
// applies such lift entries to the working model and to both matrix copies
// (an existing coefficient moved or deleted, a missing one inserted in its
// column position, or only the right-hand side moved), re-classifies each
// changed row, and then compares every GUB row that gained a member with the
// GUB rows sharing that column: a row whose literals all lie in another is
// freed, and a row one literal short of another is lifted by literals found
// through a third GUB row (one level deep).
//
// Rows are freed only when their fixed members are out of the set: a fixed
// literal at 1 makes a row stronger than its unfixed part, so another row
// holding that part does not imply it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_sort.h"
#include "mip/data/lpdata_classify.h"
#include "mip/tighten/tight_internal.h"
#include "tarvo.h"

using namespace tight;

// The entries are sorted with the search's order of lift records.
static_assert(sizeof(lift_el) == sizeof(bnb_lift_el), "lift entries share the record layout");

namespace {

constexpr double LIFT_MIN = 1e-4;      // coefficient changes up to this size are not worth it
constexpr double LIFT_REL = 1e-5;      // an existing coefficient must move by (|a| + 1) 1e-5
constexpr int PENDING_CAP = 500;       // lifted literals one call may collect
constexpr int ROWF_GUBCAND = 0x10000;  // candidate of the GUB-cover test

bool gub_class(int c) { return c == 3 || c == 15; }
bool removed(const lpdata &lp, int i) { return lp.rowtype[i] == LPD_ROW_FREE; }
bool is_gub(const lpdata &lp, int i) { return !removed(lp, i) && gub_class(row_class(lp, i)); }
double orient(const lpdata &lp, int i) { return row_class(lp, i) == 15 ? -1.0 : 1.0; }
int literal(const lpdata &lp, int i, double a) { return orient(lp, i) * a > 0 ? 1 : -1; }
bool unfixed(const bnbdata *b, int j) { return b->lb[j] != b->ub[j]; }
int nnz_of(const lpdata &lp, int i) { return lp.arow->starts[i + 1] - lp.arow->starts[i]; }

int arow_pos(const lpdata &lp, int i, int j) {
  for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p)
    if (lp.arow->indices[p] == j) return p;
  return -1;
}

// Every fixed member of row i has its literal at 0.
bool fixed_part_out(const bnbdata *b, int i) {
  const lpdata &lp = b->lp;
  const colview r = row(lp, i);
  for (int q = 0; q < r.len; ++q) {
    const int c = r.rows[q];
    if (unfixed(b, c) || r.vals[q] == 0) continue;
    const bool at_one = b->lb[c] > 0.5;
    if ((literal(lp, i, r.vals[q]) > 0) == at_one) return false;
  }
  return true;
}

// GUB-row references naming row `from` re-pointed to row `to` (sign kept),
// over the columns of row `walk`.
void repoint(bnbdata *b, int walk, int from, int to) {
  if (!b->colrow_work) return;
  const colview r = row(b->lp, walk);
  for (int q = 0; q < r.len; ++q) {
    int &g = b->colrow_work[r.rows[q]];
    if (g == from + 1) g = to + 1;
    else if (g == -(from + 1)) g = -(to + 1);
  }
}

bool free_row(bnbdata *b, int i) {
  if (removed(b->lp, i) || !fixed_part_out(b, i)) return false;
  make_irow2_free(b, i, 0);
  return removed(b->lp, i);
}

// ---- Applying the entries ---------------------------------------------------

struct lift_run {
  bnbdata *b;
  int *rowmark, *colmark;
  int recompute;
  std::vector<int> changed;              // rows to re-classify
  std::vector<lift_el> fresh;            // coefficients the rows do not hold yet
  bool deleted = false;                  // a coefficient became 0
  bool any = false;
};

bool move_rhs(bnbdata *b, int i, double r) {
  if (r == 0) return true;
  return tight_set_rhs(b, i, b->rhs[i] + r) == 0;
}

void count_change(bnbdata *b, int deleted) {
  ++b->coef_changes, b->coef_changes2 += deleted;
  if (tight_state *t = tight_get(b)) ++t->coef_changed, t->coef_deleted += deleted;
}

// Steps 3 and 4: right-hand side only, or an existing coefficient.
void apply_entry(lift_run &R, const lift_el &e) {
  bnbdata *b = R.b;
  lpdata &lp = b->lp;
  const int i = e.i, j = e.j;
  if (std::fabs(e.d) < b->zero_tol) {
    if (std::fabs(e.r) > b->feas_tol && move_rhs(b, i, e.r))
      R.rowmark[i] = -1, R.changed.push_back(i), R.any = true;
    return;
  }
  if (!(std::fabs(e.d) > LIFT_MIN) || row_class(lp, i) == 12) return;
  const int p = arow_pos(lp, i, j);
  if (p < 0) {
    R.rowmark[i] = 1, ++R.colmark[j], R.fresh.push_back(e);
    return;
  }
  const double a = lp.arow->values[p], c = a + e.d;
  tight_clear_row_duals(b, i);
  if (std::fabs(c) < b->zero_tol) {
    if (bnb_ZQdeleteAj(b, j, 1, &i)) return;
    if (!move_rhs(b, i, e.r)) {  // put the coefficient back: the row stays as it was
      bnb_ZQmodifyAj(b, j, 1, &i, &a, 1);
      return;
    }
    lp.arow->values[p] = 0.0;
    R.deleted = true;
    count_change(b, 1);
  } else if (std::fabs(c) > LIFT_MIN && std::fabs(e.d) > (std::fabs(a) + 1) * LIFT_REL) {
    if (bnb_ZQmodifyAj(b, j, 1, &i, &c, 1)) return;
    if (!move_rhs(b, i, e.r)) {
      bnb_ZQmodifyAj(b, j, 1, &i, &a, 1);
      return;
    }
    lp.arow->values[p] = c;
    count_change(b, 0);
  } else {
    return;
  }
  R.rowmark[i] = -1, R.changed.push_back(i), R.any = true;
}

// Step 5: inserts the new coefficients the model accepted into the row copy
// at their column positions (rows sorted by ascending row first).
void insert_fresh(lift_run &R, std::vector<std::pair<int, int>> &gub_pairs) {
  bnbdata *b = R.b;
  lpdata &lp = b->lp;
  if (R.fresh.empty()) return;
  std::qsort(R.fresh.data(), R.fresh.size(), sizeof(lift_el), compare_lift_el_i);
  std::vector<lift_el> ok;
  for (const lift_el &e : R.fresh) {
    if (!ok.empty() && ok.back().i == e.i) continue;  // one change per row
    if (bnb_ZQmodifyAj(b, e.j, 1, &e.i, &e.d, 0)) continue;
    if (!move_rhs(b, e.i, e.r)) {
      bnb_ZQdeleteAj(b, e.j, 1, &e.i);
      continue;
    }
    ok.push_back(e);
  }
  if (ok.empty()) return;
  lmat *A = lp.arow;
  const int used = A->starts[A->nvec];
  const int k = static_cast<int>(ok.size());
  std::vector<int> idx(A->indices, A->indices + used), st(A->starts, A->starts + A->nvec + 1);
  std::vector<double> val(A->values, A->values + used);
  if (A->maxnnz < used + k && !lmat_resize_nnz(A, used + k + used / 10)) {
    // The copy cannot grow: take the model's new entries back.
    for (const lift_el &e : ok) bnb_ZQdeleteAj(b, e.j, 1, &e.i), move_rhs(b, e.i, -e.r);
    return;
  }
  int out = 0, t = 0;
  for (int i = 0; i < A->nvec; ++i) {
    A->starts[i] = out;
    const bool adds = t < k && ok[t].i == i;
    bool done = !adds;
    for (int p = st[i]; p < st[i + 1]; ++p) {
      if (!done && idx[p] > ok[t].j)
        A->indices[out] = ok[t].j, A->values[out++] = ok[t].d, done = true;
      A->indices[out] = idx[p], A->values[out++] = val[p];
    }
    if (!done) A->indices[out] = ok[t].j, A->values[out++] = ok[t].d;
    if (adds) {
      ++lp.row_nnz[i];
      lp.rowflags[i] &= ~ROWF_GUBCAND;
      R.changed.push_back(i);
      count_change(b, 0);
      gub_pairs.emplace_back(i, ok[t].j);
      ++t;
    }
  }
  A->starts[A->nvec] = out;
  R.any = true;
}

// Step 6: zero entries dropped from the row copy, the column copy rebuilt.
void refresh_copies(bnbdata *b, bool deleted, bool inserted) {
  lpdata &lp = b->lp;
  if (deleted) lmat_compress_a(lp.arow);
  if (!(deleted || inserted) || !lp.acol) return;
  const int used = lp.arow->starts[lp.arow->nvec];
  if (lp.acol->maxnnz < used) lmat_resize_nnz(lp.acol, used);
  lp.acol->nvec = lp.n;
  lmat_transpose(lp.arow, lp.acol);
}

// Row-change bookkeeping after the copies are current.
void book_row(bnbdata *b, int i, int recompute) {
  lpdata &lp = b->lp;
  tight_row_changed(b, i);
  lp.rowflags[i] |= ROWF_UNSAFE;
  ZQmodel *m = b->model;
  if (m->contype && i < m->ncons && m->contype[i] == 'N' && lp.rowtype[i] != LPD_ROW_FREE) {
    const char t = lp.rowtype[i] == LPD_ROW_LE ? 'L' : 'G';
    ZQmodifyConstraintType(m, 1, &i, &t);
  }
  int infeasible = 0, flags = 0;
  const int cls =
      recompute ? lpdata_rowcla_irow(b->feas_tol, b->zero_tol, &lp, i, 0, b->ip.intmap, b->ip.ilb,
                                     b->ip.iub, &infeasible, b->rhs, b->lb, b->ub, nullptr, &flags)
                : lpdata_rowcla_irow_no_rowbounds(b->zero_tol, &lp, i, b->ip.intmap, b->rhs, b->lb,
                                                  b->ub, nullptr, &flags);
  lp.rowclass[i] = static_cast<char>(infeasible || cls == 0 ? 9 : cls);
  if (flags & ROWF_INTCOEF) lp.rowflags[i] |= ROWF_INTCOEF;
  else lp.rowflags[i] &= ~ROWF_INTCOEF;
}

// ---- GUB reasoning over rows that gained a member ----------------------------

struct gub_run {
  bnbdata *b;
  int *colmark;
  const std::vector<int> &haspairs;     // remembered pairs per row
  int *rowcount;                        // null: no further lifting
  std::vector<lift_el> pending;
  std::vector<int> note;                // [m] notes of step 9
};

int mark_row(gub_run &G, int p) {
  const lpdata &lp = G.b->lp;
  const colview r = row(lp, p);
  int k = 0;
  for (int q = 0; q < r.len; ++q)
    if (unfixed(G.b, r.rows[q]) && r.vals[q] != 0)
      G.colmark[r.rows[q]] = literal(lp, p, r.vals[q]), ++k;
  return k;
}
void unmark_row(gub_run &G, int p) {
  const colview r = row(G.b->lp, p);
  for (int q = 0; q < r.len; ++q) G.colmark[r.rows[q]] = 0;
}

// Literal of column c in row t (0 when t does not hold it).
int literal_in(const lpdata &lp, int t, int c) {
  const int p = arow_pos(lp, t, c);
  return p >= 0 && lp.arow->values[p] != 0 ? literal(lp, t, lp.arow->values[p]) : 0;
}

void pend_lift(gub_run &G, int q, int t, int y) {
  bnbdata *b = G.b;
  const lpdata &lp = b->lp;
  if (!G.rowcount || lp.rowtype[q] == LPD_ROW_EQ || G.rowcount[q] != 0 ||
      static_cast<int>(G.pending.size()) >= PENDING_CAP - 1 || !fixed_part_out(b, q))
    return;
  const double tq = lp.rowtype[q];
  const colview r = row(lp, t);
  for (int s = 0; s < r.len && static_cast<int>(G.pending.size()) < PENDING_CAP; ++s) {
    const int w = r.rows[s];
    if (w == y || !unfixed(b, w) || std::abs(G.colmark[w]) != 1 || r.vals[s] == 0) continue;
    const int lit = literal(lp, t, r.vals[s]);
    if (lit != G.colmark[w]) continue;
    G.pending.push_back(lit > 0 ? lift_el{w, q, tq, 0.0} : lift_el{w, q, -tq, -tq});
    ++G.rowcount[q];
  }
}

// Step 9: q is the shared literals plus y. Returns true when p was freed.
bool one_literal_apart(gub_run &G, int p, int q, int y, int ylit, int shared, int kp) {
  bnbdata *b = G.b;
  lpdata &lp = b->lp;
  const colview rq = row(lp, q), rp = row(lp, p);
  for (int s = 0; s < rq.len; ++s)
    if (rq.rows[s] != y && G.colmark[rq.rows[s]]) G.colmark[rq.rows[s]] *= 2;
  const colview cy = column(lp, y);
  for (int s = 0; s < cy.len; ++s) {
    const int t = cy.rows[s];
    if (t == q || t == p || t >= lp.m || !is_gub(lp, t) || cy.vals[s] == 0) continue;
    G.note[t] = literal(lp, t, cy.vals[s]) == ylit ? 1 : -1;
  }
  bool pfreed = false;
  for (int s = 0; s < rp.len && !pfreed; ++s) {
    const int z = rp.rows[s];
    if (!unfixed(b, z) || std::abs(G.colmark[z]) != 1) continue;
    const colview cz = column(lp, z);
    for (int v = 0; v < cz.len && !pfreed; ++v) {
      const int t = cz.rows[v];
      if (t >= lp.m || G.note[t] == 0 || removed(lp, t)) continue;
      if (G.note[t] == -1) {
        int u = 0, e1 = 0, e2 = 0;
        const colview rt = row(lp, t);
        for (int w = 0; w < rt.len; ++w) {
          const int c = rt.rows[w];
          if (!unfixed(b, c) || rt.vals[w] == 0) continue;
          ++u;
          if (c == y) continue;
          const int lit = literal(lp, t, rt.vals[w]), mk = G.colmark[c];
          if (mk == 2 * lit) ++e2;
          else if (mk == lit) ++e1;
        }
        const bool t_eq = lp.rowtype[t] == LPD_ROW_EQ;
        // q is implied only when t's other literals are p's own (no shared
        // one) and t has no fixed literal at 1.
        if (u == e1 + e2 + 1 && e2 == 0 && lp.rowtype[q] != LPD_ROW_EQ && t_eq &&
            fixed_part_out(b, t)) {
          free_row(b, q);
        } else if (u == e1 + e2 + 2 && t_eq && e1 + shared == kp) {
          pfreed = free_row(b, p);
        }
        if (!pfreed) --G.note[t];
      } else if (G.note[t] < -1) {
        --G.note[t];
      } else if (G.note[t] == 1 && literal_in(lp, t, z) == G.colmark[z]) {
        G.note[t] = 2;
        pend_lift(G, q, t, y);
      }
    }
  }
  for (int s = 0; s < cy.len; ++s)
    if (cy.rows[s] < lp.m) G.note[cy.rows[s]] = 0;
  for (int s = 0; s < rq.len; ++s)
    if (std::abs(G.colmark[rq.rows[s]]) == 2) G.colmark[rq.rows[s]] /= 2;
  return pfreed;
}

// Compares q with the marked row p; true when p's comparisons end.
bool compare_pair(gub_run &G, int p, int q, int kp) {
  bnbdata *b = G.b;
  lpdata &lp = b->lp;
  const colview rq = row(lp, q);
  int shared = 0, y = -1, ylit = 0;
  for (int s = 0; s < rq.len; ++s) {
    const int c = rq.rows[s];
    if (!unfixed(b, c) || rq.vals[s] == 0) continue;
    const int lit = literal(lp, q, rq.vals[s]);
    if (G.colmark[c]) {
      if (G.colmark[c] != lit) return false;
      ++shared;
    } else if (y >= 0) {
      return false;
    } else {
      y = c, ylit = lit;
    }
  }
  if (y >= 0) return one_literal_apart(G, p, q, y, ylit, shared, kp);
  const bool q_eq = lp.rowtype[q] == LPD_ROW_EQ;
  if (q_eq && shared != kp) return false;
  if (q_eq && lp.rowtype[p] != LPD_ROW_EQ) {
    repoint(b, q, p, q);
    return free_row(b, p);
  }
  repoint(b, q, q, p);
  free_row(b, q);
  return false;
}

void compare_rows_of(gub_run &G, int c) {
  bnbdata *b = G.b;
  lpdata &lp = b->lp;
  const colview col = column(lp, c);
  for (int s = 0; s < col.len; ++s) {
    const int p = col.rows[s];
    if (p >= lp.m || !is_gub(lp, p)) continue;
    const int kp = mark_row(G, p);
    for (int v = 0; v < col.len && !removed(lp, p); ++v) {
      const int q = col.rows[v];
      if (q == p || q >= lp.m || !is_gub(lp, q) || (!G.haspairs[p] && !G.haspairs[q])) continue;
      const int np = nnz_of(lp, p), nq = nnz_of(lp, q);
      if (!(nq < np || (nq == np && q > p))) continue;
      if (compare_pair(G, p, q, kp)) break;
    }
    unmark_row(G, p);
  }
}

}  // namespace

void make_irow2_free(bnbdata *bnb, int row_i, int unused) {
  (void)unused;
  lpdata &lp = bnb->lp;
  ZQmodel *m = bnb->model;
  if (row_i < m->ncons) {
    const char old = m->contype ? m->contype[row_i] : (lp.rowtype[row_i] == LPD_ROW_GE ? 'G' : 'L');
    if (!tight_log_row_type(bnb, row_i, old)) return;  // cannot be put back: leave the row
    const char n = 'N';
    if (ZQmodifyConstraintType(m, 1, &row_i, &n)) return;
  }
  lp.rowtype[row_i] = LPD_ROW_FREE;
  lp.rowclass[row_i] = 10;
  lp.rowflags[row_i] |= ROWF_REMOVED;
  if (!bnb->colrow_work || !lp.acol) return;
  const colview r = row(lp, row_i);
  for (int q = 0; q < r.len; ++q) {
    const int c = r.rows[q];
    int &g = bnb->colrow_work[c];
    if (g != row_i + 1 && g != -(row_i + 1)) continue;
    const colview cc = column(lp, c);
    for (int s = 0; s < cc.len; ++s) {
      const int t = cc.rows[s];
      if (t < lp.m && t != row_i && is_gub(lp, t) && cc.vals[s] != 0) {
        g = literal(lp, t, cc.vals[s]) > 0 ? t + 1 : -(t + 1);
        break;
      }
    }
  }
}

int bnb_add_lift_coefs(bnbdata *bnb, int count, lift_el *entries, int *rowmark, int *colmark,
                       int recompute, int *rowcount) {
  lpdata &lp = bnb->lp;
  if (count <= 0 || !lp.arow || !tight_coef_edits_allowed(bnb)) return 0;
  std::fill(rowmark, rowmark + lp.m, 0);
  std::fill(colmark, colmark + lp.n, 0);
  if (rowcount) std::fill(rowcount, rowcount + lp.m, 0);
  int kept = 0;
  for (int t = 0; t < count; ++t)
    if (entries[t].j >= 0 && entries[t].j < lp.n && entries[t].i >= 0 && entries[t].i < lp.m &&
        unfixed(bnb, entries[t].j))
      entries[kept++] = entries[t];
  if (kept == 0) return 0;
  lift_run R{bnb, rowmark, colmark, recompute, {}, {}, false, false};
  for (int t = 0; t < kept; ++t) {
    const lift_el &e = entries[t];
    if (rowmark[e.i] != 0 || removed(lp, e.i)) continue;
    apply_entry(R, e);
  }
  std::vector<std::pair<int, int>> gub_pairs_new;
  insert_fresh(R, gub_pairs_new);
  refresh_copies(bnb, R.deleted, !gub_pairs_new.empty());
  std::sort(R.changed.begin(), R.changed.end());
  R.changed.erase(std::unique(R.changed.begin(), R.changed.end()), R.changed.end());
  for (int i : R.changed) book_row(bnb, i, recompute);
  if (!R.any) return 0;
  // Step 7: rows that became GUB rows with their new member.
  std::vector<std::pair<int, int>> pairs;
  for (const auto &pr : gub_pairs_new)
    if (gub_class(row_class(lp, pr.first))) pairs.push_back(pr);
  if (pairs.empty() || !lp.acol) return 1;
  std::fill(rowmark, rowmark + lp.m, 0);
  std::fill(colmark, colmark + lp.n, 0);
  std::vector<int> haspairs(lp.m, 0);
  for (const auto &pr : pairs) ++haspairs[pr.first];
  std::vector<char> colseen(lp.n, 0);
  gub_run G{bnb, colmark, haspairs, rowcount, {}, std::vector<int>(lp.m, 0)};
  for (const auto &pr : pairs) {
    if (colseen[pr.second]) continue;
    colseen[pr.second] = 1;
    compare_rows_of(G, pr.second);
  }
  // Step 10: one level of further lifting.
  std::vector<lift_el> more;
  for (const lift_el &e : G.pending)
    if (!removed(lp, e.i)) more.push_back(e);
  if (!more.empty())
    bnb_add_lift_coefs(bnb, static_cast<int>(more.size()), more.data(), rowmark, colmark, recompute,
                       nullptr);
  return 1;
}

// Set-packing rows that grew through lifting are compared, after each
// visit of a binary, with the other set-packing rows of that binary. A row
// whose literals all lie in another one with the same polarity is implied
// by it and goes; when the covered row is an equation (exactly one of its
// literals is 1), the other literals of the covering row are fixed to 0
// and the covering row goes instead. A pair that differs in one literal
// t of the smaller row Q is completed through the rows of t: a row V that
// holds t's literal and the complement of a shared literal rules t's
// literal out; one that holds the complement of a literal of P outside Q
// makes Q implied; one that holds literals of P outside Q lets them join Q
// (every pair among them is ruled out by V or by P).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace {

// Rows of this many terms or more are not compared; an uncovered partner
// of more stored entries than kMaxPartnerStored is passed over.
constexpr int kMaxRowTerms = 500;
constexpr int kMaxPartnerStored = 50;

bool gub_row(const lpdata *lp, int r) {
  return mipred::row_live(lp, r) &&
         (lp->rowclass[r] == RCLS_SETPACK || lp->rowclass[r] == RCLS_SETPACK_R);
}
int sigma(const lpdata *lp, int r) { return lp->rowclass[r] == RCLS_SETPACK ? 1 : -1; }
int size_of(const lpdata *lp, int r) { return mipred::struct_nnz(lp, r); }
int stored(const lpdata *lp, int r) { return lp->arow->starts[r + 1] - lp->arow->starts[r]; }

struct gf_ctx {
  predata *pd;
  presize *ps;
  std::vector<int> &mark;   // [n] P's literals: +pos for x, -pos for 1 - x, 0 outside P
  std::vector<int> &rflag;  // [m] 1 for a flagged row of this call
  std::vector<int> *fixed;
  bool changed = false;
  bool failed = false;      // a push failed, or the model was found infeasible
  bool infeasible = false;  // a literal that must be 0 is fixed at 1
};

template <class F>
void for_active(const predata *pd, int r, F f) {
  const lmat *ar = pd->lp->arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    const double v = ar->values[p];
    if (v != 0.0 && k >= 0 && pd->colcnt[k] >= 0) f(k, v);
  }
}

// +1 when column k's literal in row r (coefficient v) is x_k, -1 for 1 - x_k.
int literal(const lpdata *lp, int r, double v) { return sigma(lp, r) * v > 0 ? 1 : -1; }

void mark_row(gf_ctx &c, int P) {
  int pos = 0;
  for_active(c.pd, P, [&](int k, double v) { c.mark[k] = literal(c.pd->lp, P, v) * ++pos; });
}
void clear_row(gf_ctx &c, int P) {
  const lmat *ar = c.pd->lp->arow;
  for (int p = ar->starts[P]; p < ar->starts[P + 1]; ++p)
    if (ar->indices[p] >= 0) c.mark[ar->indices[p]] = 0;
}

void drop_row(gf_ctx &c, int r) {
  delete_row(r, c.pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "probe gub flag");
  c.rflag[r] = 0;
  c.changed = true;
}

// Fixes column k so that its literal (lit +1: x_k, -1: 1 - x_k) is 0.
void fix_false(gf_ctx &c, int k, int lit) {
  predata *pd = c.pd;
  if (c.failed) return;
  // An earlier fixing may have fixed k already (a row it left with one
  // column fixes that column too): at the other value the rows
  // contradict each other.
  const double v = lit > 0 ? 0.0 : 1.0;
  if (pd->lb[k] > v || pd->ub[k] < v) {
    c.infeasible = c.failed = true;
    return;
  }
  if (pd->colcnt[k] < 0) return;
  if (lit > 0 && pd->ub[k] > 0.0) mipred::set_ub(pd, k, 0.0);
  if (lit < 0 && pd->lb[k] < 1.0) mipred::set_lb(pd, k, 1.0);
  if (pd->lb[k] != pd->ub[k]) return;
  if (!remove_fixe_int(pd, &pd->prestate.stack, k, c.ps, 1, "probe gub flag")) {
    c.failed = true;
    return;
  }
  if (c.fixed) c.fixed->push_back(k);
  c.changed = true;
}

// Whether every literal of Q is one of P's (marked) literals.
bool covered(gf_ctx &c, int Q) {
  bool all = true;
  for_active(c.pd, Q, [&](int k, double v) {
    const int m = c.mark[k];
    if (!m || (m > 0) != (literal(c.pd->lp, Q, v) > 0)) all = false;
  });
  return all;
}

// Q covered by P: an inequality Q goes; an equation Q fixes P's other
// literals to 0 and P goes. True when P went.
bool covered_case(gf_ctx &c, int P, int Q) {
  lpdata *lp = c.pd->lp;
  if (lp->rowtype[Q] != LPD_ROW_EQ) {
    drop_row(c, Q);
    return false;
  }
  std::vector<int> inQ;
  for_active(c.pd, Q, [&](int k, double) { inQ.push_back(k); });
  std::vector<std::pair<int, int>> others;
  for_active(c.pd, P, [&](int k, double v) {
    if (std::find(inQ.begin(), inQ.end(), k) == inQ.end()) others.push_back({k, literal(lp, P, v)});
  });
  clear_row(c, P);
  for (const auto &[k, lit] : others) fix_false(c, k, lit);
  if (!c.failed && mipred::row_live(lp, P)) drop_row(c, P);
  return true;
}

// Extends Q by the literals (column, +1 x / -1 1 - x); false, nothing
// changed, without room in both copies.
bool extend(gf_ctx &c, int Q, const std::vector<std::pair<int, int>> &lits) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int cnt = static_cast<int>(lits.size());
  const lmat *a = lp->acol, *ar = lp->arow;
  if (cnt >= a->maxnnz - a->starts[a->nvec] || cnt >= ar->maxnnz - ar->starts[ar->nvec])
    return false;
  if (!make_room_row(lp, pd->colcnt, Q, cnt) || probe_row_free(pd, Q) < cnt) return false;
  for (const auto &[w, lit] : lits)
    if (!make_room_col2(lp, pd->colcnt, w, 1, 1) || probe_col_free(pd, w) < 1) return false;
  if (probe_row_free(pd, Q) < cnt) return false;
  const double sQ = sigma(lp, Q);
  for (const auto &[w, lit] : lits) {
    if (lit < 0) pd->rhs[Q] -= sQ;
    addnew_aij(pd, c.ps, w, Q, mipred::lo_fin(pd, w), mipred::up_fin(pd, w), lit > 0 ? sQ : -sQ,
               pd->lb, pd->ub);
  }
  mipred::flag_unsafe(lp, Q);
  mipred::refresh_row(pd, Q);
  c.changed = true;
  return true;
}

// P and Q (P's literals marked) that differ in one literal t of Q. 0
// nothing, 1 a column fixed or a row deleted, 2 Q extended.
int test_irow2_3_gub(gf_ctx &c, int P, int Q) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  std::vector<int> matched;
  int t = -1, lam = 0, outsiders = 0;
  for_active(pd, Q, [&](int k, double v) {
    if (pd->colcnt[k] <= 0) return;
    const int m = c.mark[k], l = literal(lp, Q, v);
    if (m && (m > 0) == (l > 0)) matched.push_back(k);
    else ++outsiders, t = k, lam = l;
  });
  const bool eq = lp->rowtype[Q] == LPD_ROW_EQ;
  if (outsiders != 1 || c.mark[t] || (pd->colcnt[t] == 1 && eq)) return 0;
  auto is_matched = [&](int w) {
    return std::find(matched.begin(), matched.end(), w) != matched.end();
  };
  const bool changed0 = c.changed;
  const lmat *a = lp->acol;
  std::vector<int> vrows;
  for (int p = a->starts[t]; p < a->starts[t + 1]; ++p)
    if (a->values[p] != 0.0) vrows.push_back(a->indices[p]);
  for (int V : vrows) {
    if (V == P || V == Q || !gub_row(lp, V) || !mipred::row_live(lp, Q) || pd->colcnt[t] < 0)
      continue;
    const int pv = [&] {
      for (int p = a->starts[t]; p < a->starts[t + 1]; ++p)
        if (a->indices[p] == V) return p;
      return -1;
    }();
    if (pv < 0 || literal(lp, V, a->values[pv]) != lam) continue;
    std::vector<std::pair<int, int>> lits;
    bool stop = false;
    for_active(pd, V, [&](int w, double v) {
      if (stop || w == t || !c.mark[w]) return;
      const int lv = literal(lp, V, v), lpP = c.mark[w] > 0 ? 1 : -1;
      if (lv == lpP) {
        if (!is_matched(w)) lits.push_back({w, lpP});
        return;
      }
      if (is_matched(w)) {
        fix_false(c, t, lam);
        stop = true;
      } else if (!eq) {
        drop_row(c, Q);
        stop = true;
      }
    });
    if (c.failed) return 3;
    if (pd->colcnt[t] < 0 || !mipred::row_live(lp, Q)) return 1;
    if (stop || lits.empty() || eq) continue;
    if (!extend(c, Q, lits)) continue;
    if (lp->row_nnz[Q] - 2 >= size_of(lp, P)) {
      if (lp->rowtype[P] != LPD_ROW_EQ) {
        drop_row(c, P);
      } else {
        fix_false(c, t, lam);
        if (c.failed) return 3;
        if (mipred::row_live(lp, Q)) drop_row(c, Q);
      }
    }
    return 2;
  }
  return c.changed != changed0 ? 1 : 0;
}

// Compares P (marked) with Q. True when P went.
bool compare(gf_ctx &c, int P, int Q, int *status) {
  const lpdata *lp = c.pd->lp;
  if (covered(c, Q)) return covered_case(c, P, Q);
  if (stored(lp, Q) > kMaxPartnerStored) return false;
  const int r = test_irow2_3_gub(c, P, Q);
  if (r == 3) *status = 3;
  return !mipred::row_live(lp, P);
}

bool usable_p(const lpdata *lp, int P) {
  return gub_row(lp, P) && lp->row_nnz[P] < kMaxRowTerms && size_of(lp, P) >= 2;
}

}  // namespace

int probe_scan_gub_flag(predata *pd, presize *ps, probe_scratch *s, int j,
                        std::vector<int> *fixed) {
  lpdata *lp = pd->lp;
  if (!mipred::is_int(pd, j) || mipred::ilb(pd, j) < 0 || mipred::iub(pd, j) > 1) return 0;
  if (s->colwork.size() < static_cast<size_t>(lp->n)) s->colwork.resize(lp->n, 0);
  if (s->rowtag.size() < static_cast<size_t>(lp->m)) s->rowtag.resize(lp->m, 0);
  gf_ctx c{pd, ps, s->colwork, s->rowtag, fixed};
  const lmat *a = lp->acol;
  std::vector<int> &jrows = s->gubrows, &flagged = s->gubflagged;
  jrows.clear(), flagged.clear();
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int r = a->indices[p];
    if (a->values[p] == 0.0) continue;
    jrows.push_back(r);
    if (!(lp->rowflags[r] & ROWF_GUB_GAINED)) continue;
    lp->rowflags[r] &= ~ROWF_GUB_GAINED;
    if (mipred::row_live(lp, r) && size_of(lp, r) >= 2) c.rflag[r] = 1, flagged.push_back(r);
  }
  if (flagged.empty()) return 0;
  int status = 0;
  auto partner = [&](int P, int Q) {
    return Q != P && gub_row(lp, Q) && size_of(lp, Q) >= 2 && size_of(lp, Q) <= size_of(lp, P);
  };
  // Unflagged rows of j against the flagged ones, then the flagged ones
  // against every row of j.
  for (int P : jrows) {
    if (status || c.rflag[P] || !usable_p(lp, P)) continue;
    mark_row(c, P);
    for (int Q : flagged) {
      if (!c.rflag[Q] || !partner(P, Q)) continue;
      if (compare(c, P, Q, &status) || status) break;
    }
    clear_row(c, P);
  }
  for (int P : flagged) {
    if (status || !usable_p(lp, P)) continue;
    mark_row(c, P);
    for (int Q : jrows) {
      if (!partner(P, Q)) continue;
      if (compare(c, P, Q, &status) || status) break;
    }
    clear_row(c, P);
  }
  for (int r : flagged) c.rflag[r] = 0;
  if (c.infeasible) return PRESOLVE_PASS_INFEASIBLE;
  if (status || c.failed) return 3;
  return c.changed ? 1 : 0;
}

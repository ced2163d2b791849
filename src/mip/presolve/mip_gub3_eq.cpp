// GUB equations of up to 11 terms (exactly one literal at 1), shortest
// first, against the other rows their members sit in:
//  - a GUB row sharing members with the equation E: members with opposite
//    literals in the two rows say where E's 1 can be, which fixes members
//    or proves the rows contradict; a row inside E, or holding E, is
//    implied and goes (with its extra literals fixed at 0);
//  - a row holding every member of E with proportional coefficients loses
//    them: p times E is subtracted;
//  - a member t of a two- or three-member equation is substituted out of
//    its other rows through E, after which E either keeps t binary by a
//    GUB row (t is eliminated) or holds t alone (singleton column);
//  - when nothing else changed, a row holding all members of E but one
//    with proportional coefficients gets the missing member instead.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip/presolve/mip_reductions.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kMaxTerms = 11;  // equations up to this many terms
constexpr int kMaxFill = 20;   // fill-in estimate allowed for a substitution
constexpr const char *kFixTag = "gub3";

struct g3_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int *rowtag;      // per-row member counts, later reservations
  int *opp;         // [m] per-row counts of members with the opposite literal
  int *touched;     // [m] rows touched by the current equation
  int *cand;        // (column, equation) elimination candidates
  int ncand = 0;
  int *pairs;       // (equation, row) pairs for the shortening, at most m
  int npairs = 0;
  int *mark;        // [n] member polarity, +-2 for opposite members of a GUB row
  int *lend;        // singleton-column work
  int lendlen;
  int changed = 0;
  // Set once the walk of the current equation has changed the model: until
  // then the counts of its member scan are those a walk of a row would find.
  // A visit that ends without it is quiet and goes into the memo.
  bool moved = false;
  gub3_memo *memo = nullptr;          // kept by the caller across calls, or null
  std::vector<int> visit_pairs = {};  // rows the current equation recorded, for the memo
};

// ---- Change times for the memo ------------------------------------------------
// Every change of a row stamps the row and each column in it, so an
// equation's inputs are unchanged while its row and its members' columns
// carry no stamp later than its last quiet visit.

void touch_row(g3_ctx &c, int r) {
  gub3_memo *mm = c.memo;
  if (!mm) return;
  const long long t = ++mm->now;
  mm->rowstamp[r] = t;
  const lmat *a = c.pd->lp->arow;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) mm->colstamp[a->indices[q]] = t;
}

// Column j and every row it sits in.
void touch_col(g3_ctx &c, int j) {
  if (!c.memo) return;
  const lmat *a = c.pd->lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
    if (a->values[p] != 0.0) touch_row(c, a->indices[p]);
  c.memo->colstamp[j] = ++c.memo->now;
}

// A change the stamps do not follow: no visit is replayed after it.
void forget_all(g3_ctx &c) {
  if (c.memo) std::fill(c.memo->seen.begin(), c.memo->seen.end(), -1LL);
}

int pol(double s, double v) { return s * v > 0 ? 1 : -1; }

bool is_eq_gub(const lpdata *lp, int i) {
  return row_live(lp, i) && lp->rowtype[i] == LPD_ROW_EQ && lp->row_nnz[i] <= kMaxTerms &&
         gub_sign(lp, i) != 0;
}

void clear_row_marks(g3_ctx &c, int row) {
  const lmat *a = c.pd->lp->arow;
  for (int q = a->starts[row]; q < a->starts[row + 1]; ++q) c.mark[a->indices[q]] = 0;
}

// Clears the marks of row's members only: a slot emptied by an earlier
// subtraction still names its old column, which may be a member of E that
// lies outside row and must keep its mark.
void clear_member_marks(g3_ctx &c, int row) {
  const lmat *a = c.pd->lp->arow;
  for (int q = a->starts[row]; q < a->starts[row + 1]; ++q)
    if (active_col(c.pd, a->indices[q], a->values[q])) c.mark[a->indices[q]] = 0;
}

// Members and the rows they touch.
struct scan_out {
  int ntouched = 0;
  int ah = -1;  // member with the fewest entries
  int bk = -1;  // cross member (opposite literal in some GUB row) with the fewest entries
};

bool scan_members(g3_ctx &c, int E, scan_out &o) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow, *ac = lp->acol;
  const double s = gub_sign(lp, E);
  for (int q = ar->starts[E]; q < ar->starts[E + 1]; ++q) {
    const int j = ar->indices[q];
    if (!active_col(pd, j, ar->values[q])) continue;
    if (col_nl(lp, j)) return false;
    c.mark[j] = pol(s, ar->values[q]);
    const double se = s * ar->values[q];
    bool cross = false;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int r = ac->indices[p];
      if (r == E || ac->values[p] == 0.0 || !row_live(lp, r)) continue;
      if (c.rowtag[r]++ == 0) c.touched[o.ntouched++] = r;
      const int sr = gub_sign(lp, r);
      if (sr != 0 && se * sr * ac->values[p] < 0) cross = true, ++c.opp[r];
    }
    if (o.ah < 0 || pd->colcnt[j] < pd->colcnt[o.ah]) o.ah = j;
    if (cross && (o.bk < 0 || pd->colcnt[j] < pd->colcnt[o.bk])) o.bk = j;
  }
  return true;
}

// The column to substitute out through E, or -1.
int choose_target(const g3_ctx &c, int E, const scan_out &o) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const int k = lp->row_nnz[E];
  if (o.bk >= 0 && pd->colcnt[o.bk] >= 2 && k <= 3) {
    const lmat *ac = lp->acol;
    const double s = gub_sign(lp, E);
    const double aE = row_coef(pd, E, o.bk);
    bool ok = true;
    int shared = 0;
    for (int p = ac->starts[o.bk]; p < ac->starts[o.bk + 1] && ok; ++p) {
      const int r = ac->indices[p];
      if (r == E || ac->values[p] == 0.0 || !row_live(lp, r)) continue;
      if (c.rowtag[r] >= 2) {
        shared += c.rowtag[r] - 1;
        continue;
      }
      const int sr = gub_sign(lp, r);
      if (sr != 0 && (row_len(lp, r) == 2 || s * aE * sr * ac->values[p] > 0)) ok = false;
    }
    if (ok && (k - 1) * (pd->colcnt[o.bk] - 1) - shared <= kMaxFill) return o.bk;
  }
  if (o.ah >= 0 && pd->colcnt[o.ah] == 2 && k <= 3) return o.ah;
  return -1;
}

int fix_lit0(g3_ctx &c, int j, int lit) {
  touch_col(c, j);
  return fix_literal0(c.pd, c.st, c.ps, j, lit, 0, kFixTag);
}

void record_pair(g3_ctx &c, int E, int r) {
  if (c.memo) c.visit_pairs.push_back(r);
  if (c.npairs >= c.pd->lp->m) return;
  c.pairs[2 * c.npairs] = E, c.pairs[2 * c.npairs + 1] = r;
  ++c.npairs;
}

// E against the GUB row r. 1 ends the walk, 0 goes on, or a stop status.
int against_gub(g3_ctx &c, int E, int r, int cnt, int t) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  const double sr = gub_sign(lp, r);
  const int k = lp->row_nnz[E], er = row_len(lp, r);
  // Before any change in this walk the scan's counts are r's own (each
  // entry sits in both matrix copies): a row without opposite members that
  // neither holds E nor lies inside it needs no walk.
  if (!c.moved && c.opp[r] == 0 && cnt != k && cnt != er) {
    if (t < 0 && er - cnt == 2) record_pair(c, E, r);
    return 0;
  }
  int i = 0, q = 0;
  for (int p = a->starts[r]; p < a->starts[r + 1]; ++p) {
    const int j = a->indices[p];
    if (!active_col(pd, j, a->values[p]) || c.mark[j] == 0) continue;
    ++i;
    if (c.mark[j] * sr * a->values[p] < 0) ++q, c.mark[j] *= 2;
  }
  if (q > 2) return PRESOLVE_PASS_INFEASIBLE;
  if (q == 2) {
    // E's 1 is one of the two opposite members: its other members are 0.
    c.moved = true;
    for (int p = a->starts[E]; p < a->starts[E + 1]; ++p) {
      const int j = a->indices[p];
      if (active_col(pd, j, a->values[p]) && (c.mark[j] == 1 || c.mark[j] == -1))
        PRESOLVE_TRY(fix_lit0(c, j, c.mark[j]));
    }
    c.changed = 1;
    return 1;
  }
  if (q == 1) {
    // A common member at 1 would put the opposite member's literal of r at 1 too.
    c.moved = true;
    for (int p = a->starts[r]; p < a->starts[r + 1]; ++p) {
      const int j = a->indices[p];
      if (active_col(pd, j, a->values[p]) && (c.mark[j] == 1 || c.mark[j] == -1))
        PRESOLVE_TRY(fix_lit0(c, j, c.mark[j]));
    }
    c.changed = 1;
    return 1;
  }
  if (i == k) {
    // E lies inside r: r's other literals are 0 and r is implied. The
    // fixings are a change of the call; the deletion of r alone is not.
    c.moved = true;
    if (er > i)
      for (int p = a->starts[r]; p < a->starts[r + 1]; ++p) {
        const int j = a->indices[p];
        if (active_col(pd, j, a->values[p]) && c.mark[j] == 0) {
          PRESOLVE_TRY(fix_lit0(c, j, pol(sr, a->values[p])));
          c.changed = 1;
        }
      }
    touch_row(c, r);
    drop_row(pd, c.ps, r, kFixTag);
    return 0;
  }
  if (i == er) {
    c.moved = true;
    if (lp->rowtype[r] != LPD_ROW_EQ) {
      touch_row(c, r);
      drop_row(pd, c.ps, r, kFixTag);
      c.changed = 1;
      return 0;
    }
    clear_member_marks(c, r);
    for (int p = a->starts[E]; p < a->starts[E + 1]; ++p) {
      const int j = a->indices[p];
      if (active_col(pd, j, a->values[p]) && c.mark[j] != 0)
        PRESOLVE_TRY(fix_lit0(c, j, c.mark[j]));
    }
    touch_row(c, r);
    drop_row(pd, c.ps, r, kFixTag);
    c.changed = 1;
    return 1;
  }
  if (t < 0 && er - cnt == 2) record_pair(c, E, r);
  return 0;
}

// E against a unit, cover or integer unit row r. A stop status, else 0.
int against_unit(g3_ctx &c, int E, int r, int cnt) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  const int k = lp->row_nnz[E], er = row_len(lp, r);
  if (!(cnt == k || er - cnt == 2)) return 0;
  if (!c.moved && cnt < k) {  // the scan's count is r's: not all members present
    record_pair(c, E, r);
    return 0;
  }
  int marked = 0;
  double p = 0.0;
  bool prop = true;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    if (!active_col(pd, j, a->values[q]) || c.mark[j] == 0) continue;
    if (marked++ == 0) p = c.mark[j] * a->values[q];
    else if (std::fabs(a->values[q] - c.mark[j] * p) > c.par->ztol) prop = false;
  }
  if (marked < k) {
    record_pair(c, E, r);
    return 0;
  }
  if (!prop) return 0;
  // r holds p x s times E's left-hand side: subtract it.
  c.moved = true;
  touch_row(c, r);
  const double s = gub_sign(lp, E);
  pd->rhs[r] -= p * s * pd->rhs[E];
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    if (active_col(pd, j, a->values[q]) && c.mark[j] != 0) set_entry(pd, c.ps, r, j, 0.0);
  }
  c.changed = 1;
  const int cls = reclass_row(pd, c.par, c.ps, r);
  return cls < 0 ? cls : 0;
}

void add_candidate(g3_ctx &c, int t, int E) {
  c.cand[2 * c.ncand] = t, c.cand[2 * c.ncand + 1] = E;
  ++c.ncand;
}

// Whether E's last quiet visit still holds: then what it recorded is
// recorded again and E is not walked.
bool replay(g3_ctx &c, int E) {
  const gub3_memo *mm = c.memo;
  if (!mm) return false;
  const long long t = mm->seen[E];
  if (t < 0 || mm->rowstamp[E] > t) return false;
  const lmat *a = c.pd->lp->arow;
  for (int q = a->starts[E]; q < a->starts[E + 1]; ++q)
    if (mm->colstamp[a->indices[q]] > t) return false;
  for (int r : mm->pairs[E]) record_pair(c, E, r);
  if (mm->cand[E] >= 0) add_candidate(c, mm->cand[E], E);
  return true;
}

// One equation of the sorted list. A stop status, else 0.
int scan_equation(g3_ctx &c, int E) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (!is_eq_gub(lp, E)) return 0;
  if (replay(c, E)) return 0;
  c.visit_pairs.clear();
  const int ncand0 = c.ncand;
  scan_out o;
  const bool ok = scan_members(c, E, o);
  int status = 0;
  c.moved = false;
  if (ok && o.ntouched > 0) {
    const int t = choose_target(c, E, o);
    for (int w = 0; w < o.ntouched && status == 0; ++w) {
      const int r = c.touched[w];
      const int cnt = c.rowtag[r];
      if (cnt < 2 || !row_live(lp, r) || !row_live(lp, E)) continue;
      const int cls = lp->rowclass[r];
      if (gub_sign(lp, r) != 0) status = against_gub(c, E, r, cnt, t);
      else if (cls == RCLS_BIN_UNIT || cls == RCLS_COVER || cls == RCLS_COVER_R ||
               cls == RCLS_INT_UNIT)
        status = against_unit(c, E, r, cnt);
    }
    if (status == 1) status = 0;
    if (!presolve_stops(status) && t >= 0 && is_eq_gub(lp, E) && pd->colcnt[t] > 1)
      add_candidate(c, t, E);
  }
  for (int w = 0; w < o.ntouched; ++w) c.rowtag[c.touched[w]] = 0, c.opp[c.touched[w]] = 0;
  clear_row_marks(c, E);
  if (gub3_memo *mm = c.memo) {
    const bool quiet = status == 0 && !c.moved;
    mm->seen[E] = quiet ? mm->now : -1;
    if (quiet) {
      mm->cand[E] = c.ncand > ncand0 ? c.cand[2 * ncand0] : -1;
      mm->pairs[E] = c.visit_pairs;
    }
  }
  return status;
}

// ---- Substitution of the candidates ----------------------------------------

// Whether (t, E) may be taken, with the room requests of an accepted one.
bool accept(g3_ctx &c, int t, int E, int k) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  if (pd->colcnt[t] <= 1 || !row_live(lp, E) || pd->colmarks[t] != 0 || pd->colroom[t] != 0 ||
      pd->rowroom[E] != 0 || c.rowtag[E] != 0 || lp->rowtype[E] != LPD_ROW_EQ ||
      lp->row_nnz[E] < 2 || lp->row_nnz[E] > kMaxTerms || gub_sign(lp, E) == 0)
    return false;
  const lmat *ar = lp->arow, *ac = lp->acol;
  bool has_t = false, free_members = true;
  for (int q = ar->starts[E]; q < ar->starts[E + 1]; ++q) {
    const int j = ar->indices[q];
    if (!active_col(pd, j, ar->values[q])) continue;
    if (j == t) has_t = true;
    else if (pd->colmarks[j] != 0) free_members = false;
  }
  bool rows_free = true;
  for (int p = ac->starts[t]; p < ac->starts[t + 1]; ++p) {
    const int r = ac->indices[p];
    if (r != E && ac->values[p] != 0.0 && row_live(lp, r) && c.rowtag[r] < 0) rows_free = false;
  }
  if (!has_t || !free_members || !rows_free) return false;
  pd->colmarks[t] = k;
  c.rowtag[E] = -(k + 1);
  for (int p = ac->starts[t]; p < ac->starts[t + 1]; ++p) {
    const int r = ac->indices[p];
    if (r != E && ac->values[p] != 0.0 && row_live(lp, r))
      pd->rowroom[r] += std::max(1, lp->row_nnz[E] - 2);
  }
  for (int q = ar->starts[E]; q < ar->starts[E + 1]; ++q) {
    const int j = ar->indices[q];
    if (j != t && active_col(pd, j, ar->values[q])) pd->colroom[j] += pd->colcnt[t] - 1;
  }
  return true;
}

// Whether the rewritten row r keeps E's other members at most one: it is a
// GUB row again and holds each of them with E's literal.
bool keeps_members(const g3_ctx &c, int E, int t, int r) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const double s = gub_sign(lp, E), sr = gub_sign(lp, r);
  if (sr == 0 || !row_live(lp, r)) return false;
  const lmat *a = lp->arow;
  for (int q = a->starts[E]; q < a->starts[E + 1]; ++q) {
    const int j = a->indices[q];
    if (j == t || !active_col(pd, j, a->values[q])) continue;
    const double v = row_coef(pd, r, j);
    if (v == 0.0 || a->values[q] * s * v * sr < 0) return false;
  }
  return true;
}

// Substitutes t out of its other rows through E. A stop status, else 0.
int substitute(g3_ctx &c, int t, int E) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  c.changed = 1;
  if (!(lp->row_nnz[E] > 1 && lp->row_nnz[E] <= kMaxTerms && pd->colcnt[t] > 1)) return 0;
  // An earlier substitution may have rewritten E: it must still be a GUB
  // equality holding t.
  if (!is_eq_gub(lp, E) || row_coef(pd, E, t) == 0.0) return 0;
  if (!subst_room(pd, E, t)) return 0;
  const double at = row_coef(pd, E, t);
  // Rows that held none of E's other members before: one of them may keep
  // those members at most one afterwards.
  std::vector<int> fresh;
  const lmat *ac = lp->acol, *ar = lp->arow;
  for (int p = ac->starts[t]; p < ac->starts[t + 1]; ++p) {
    const int r = ac->indices[p];
    if (r == E || ac->values[p] == 0.0 || !row_live(lp, r)) continue;
    bool none = true;
    for (int q = ar->starts[E]; q < ar->starts[E + 1] && none; ++q) {
      const int j = ar->indices[q];
      if (j != t && active_col(pd, j, ar->values[q]) && row_coef(pd, r, j) != 0.0) none = false;
    }
    if (none) fresh.push_back(r);
  }
  std::vector<int> rows;
  touch_col(c, t);
  touch_row(c, E);
  substitute_out(pd, c.ps, c.par->ztol, E, t, at, rows, false);
  for (int r : rows) touch_row(c, r);
  bool gubkeep = false;
  for (int r : rows) {
    const int cls = reclass_row(pd, c.par, c.ps, r);
    if (cls < 0) return cls;
    if (std::find(fresh.begin(), fresh.end(), r) != fresh.end() && keeps_members(c, E, t, r))
      gubkeep = true;
  }
  if (gubkeep) {
    PRESOLVE_TRY(record_elimination(pd, c.st, c.ps, E, t, at));
    drop_eliminated_col(pd, c.ps, t);
    return 0;
  }
  // t now sits in E alone. Whatever the singleton step does stays within
  // t and E unless it removes more columns or rows than those two, or E
  // has one other member (the doubleton step rewrites that member's rows).
  const bool wide = !c.ps || row_len(lp, E) == 2;
  const int nvars = c.ps ? c.ps->nvars : 0, ncons = c.ps ? c.ps->ncons : 0;
  touch_row(c, E);
  const int s = mip_check_singleton_col(pd, c.st, c.par, c.ps, 1, t, 0, c.lendlen, c.lend, nullptr,
                                        nullptr);
  if (wide || nvars - c.ps->nvars > 1 || ncons - c.ps->ncons > 1)
    forget_all(c);
  else
    touch_row(c, E), touch_col(c, t);
  return presolve_stops(s) ? s : 0;
}

int substitute_taken(g3_ctx &c, const std::vector<std::pair<int, int>> &taken) {
  for (auto [t, E] : taken) PRESOLVE_TRY(substitute(c, t, E));
  return 0;
}

// Reservation, room and substitution of the candidates. A stop status, else 0.
int eliminate_candidates(g3_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  std::vector<std::pair<int, int>> taken;
  for (int k = 0; k < c.ncand; ++k) {
    const int t = c.cand[2 * k], E = c.cand[2 * k + 1];
    if (accept(c, t, E, static_cast<int>(taken.size()) + 1)) taken.push_back({t, E});
  }
  for (auto [t, E] : taken) c.rowtag[E] = 0, pd->colmarks[t] = 0;
  if (taken.empty()) return 0;
  // Room: the requests go in only when some list lacks them beyond its free
  // slots, and none of the substitutions runs when the column-wise storage
  // could not hold the shortfall. Each substitution still makes sure of its
  // own room before it changes anything.
  long long short_r = 0, short_c = 0;
  const lmat *ar = lp->arow, *ac = lp->acol;
  for (int i = 0; i < lp->m; ++i)
    if (pd->rowroom[i] > 0)
      short_r += std::max(0, pd->rowroom[i] - (ar->starts[i + 1] - ar->starts[i] - row_len(lp, i)));
  for (int j = 0; j < lp->n; ++j)
    if (pd->colroom[j] > 0)
      short_c += std::max(0, pd->colroom[j] - (ac->starts[j + 1] - ac->starts[j] - pd->colcnt[j]));
  const bool fits = short_r <= 0 && short_c <= 0;
  const long long spare = ac->maxnnz - ac->starts[ac->nvec];
  if (fits || spare < short_r || spare < short_c) {
    zero_requests(pd);
    return fits ? substitute_taken(c, taken) : 0;
  }
  // A failed insertion adds no slots (and may rebuild the column-wise copy
  // from the rows): the substitutions wait.
  if (!mip_insert_extra_nnz_a_matrixs(pd)) {
    forget_all(c);
    return 0;
  }
  return substitute_taken(c, taken);
}

// ---- Shortening by a missing member -----------------------------------------

struct shorten_sel {
  bool ok = false;
  double p = 0.0;  // ratio of R's coefficients to G's
};

// Marks G's members with position + 1, common ones of R negated.
shorten_sel select_shortening(g3_ctx &c, int G, int R) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  shorten_sel sel;
  if (!row_live(lp, G) || !row_live(lp, R) || row_len(lp, R) <= 2 || gub_sign(lp, G) == 0 ||
      lp->rowtype[G] != LPD_ROW_EQ)
    return sel;
  const lmat *a = lp->arow;
  for (int q = a->starts[G]; q < a->starts[G + 1]; ++q)
    if (active_col(pd, a->indices[q], a->values[q])) c.mark[a->indices[q]] = q - a->starts[G] + 1;
  int common = 0;
  for (int q = a->starts[R]; q < a->starts[R + 1]; ++q) {
    const int j = a->indices[q];
    if (!active_col(pd, j, a->values[q]) || c.mark[j] <= 0) continue;
    const double vg = a->values[a->starts[G] + c.mark[j] - 1];
    if (common == 0) sel.p = a->values[q] / vg;
    else if (std::fabs(a->values[q] - sel.p * vg) > c.par->ztol) return sel;
    c.mark[j] = -c.mark[j];
    ++common;
  }
  const int k = lp->row_nnz[G];
  sel.ok = common > k - common && k - common <= 1;
  return sel;
}

// R := R - p G. A stop status, else 0.
int shorten(g3_ctx &c, int G, int R, double p) {
  predata *pd = c.pd;
  const lmat *a = pd->lp->arow;
  std::vector<std::pair<int, double>> missing, common;
  for (int q = a->starts[G]; q < a->starts[G + 1]; ++q) {
    const int j = a->indices[q];
    if (!active_col(pd, j, a->values[q])) continue;
    (c.mark[j] > 0 ? missing : common).push_back({j, a->values[q]});
  }
  if (!room_row(pd, R, static_cast<int>(missing.size()))) return 0;
  for (auto [j, v] : missing)
    if (!room_col(pd, j, 1)) return 0;
  touch_row(c, G);
  touch_row(c, R);
  pd->rhs[R] -= p * pd->rhs[G];
  for (auto [j, v] : common) set_entry(pd, c.ps, R, j, 0.0);
  compact_row(pd, R);
  for (auto [j, v] : missing) insert_entry(pd, c.ps, R, j, -p * v);
  touch_row(c, R);
  const int cls = reclass_row(pd, c.par, c.ps, R);
  return cls < 0 ? cls : 0;
}

int shorten_pairs(g3_ctx &c) {
  for (int k = 0; k < c.npairs; ++k) {
    const int G = c.pairs[2 * k], R = c.pairs[2 * k + 1];
    const shorten_sel sel = select_shortening(c, G, R);
    int status = 0;
    if (sel.ok) {
      c.changed = 1;
      status = shorten(c, G, R, sel.p);
    }
    clear_row_marks(c, G);
    PRESOLVE_TRY(status);
  }
  return 0;
}

}  // namespace

int check_gub3_eq(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                  int *iwork, int iworklen, int *dwork, int dworklen, gub3_memo *memo) {
  lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n;
  if (iworklen < 3 * m || dworklen < 3 * m + n || !rowtag || !pd->colmarks) return 0;
  // Equations shortest first, ties by ascending row index.
  int nlist = 0;
  for (int i = 0; i < m; ++i)
    if (is_eq_gub(lp, i)) dwork[nlist++] = i;
  if (nlist == 0) return 0;
  int *sorted = dwork + 2 * m;
  order_by_length(lp, dwork, nlist, kMaxTerms, sorted, 1);
  std::vector<int> opp(m, 0);
  // clang-format off
  g3_ctx c{pd, st, par, ps, rowtag, opp.data(), iwork, iwork + m, 0, dwork, 0, dwork + 3 * m,
           dwork + 2 * m, dworklen - 2 * m};
  // clang-format on
  c.memo = memo;
  if (memo && (memo->rowstamp.size() != static_cast<size_t>(m) ||
               memo->colstamp.size() != static_cast<size_t>(n))) {
    memo->rowstamp.assign(m, 0);
    memo->colstamp.assign(n, 0);
    memo->seen.assign(m, -1);
    memo->cand.assign(m, -1);
    memo->pairs.assign(m, {});
  }
  std::fill(c.mark, c.mark + n, 0);
  for (int e = 0; e < nlist; ++e) PRESOLVE_TRY(scan_equation(c, sorted[e]));
  // The singleton-column step borrows the area from 2m on: marks are zero.
  if (c.ncand > 0) PRESOLVE_TRY(eliminate_candidates(c));
  std::fill(c.mark, c.mark + n, 0);
  zero_requests(pd);
  if (c.npairs > 0 && c.changed == 0) PRESOLVE_TRY(shorten_pairs(c));
  std::fill(c.mark, c.mark + n, 0);
  return c.changed;
}

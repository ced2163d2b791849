// Row aggregation for the aggregated flow covers (gen_agg_flow_cov).
//
// One start row, read as <= (dir +1) or as >= (dir -1, for rows that are
// equations, possibly through their own slack), is grown one model row at
// a time: a pivot column of the row that sits away from its bounds (a far
// entry of the pivot list) is eliminated by adding a multiple of a binding
// row that holds it, which keeps the aggregated row valid (an inequality
// only enters in its own direction); a pivot that no model row serves may
// leave through the pooled cut that bounds it from above (a pooled cut is
// not a row of the path). At the start and after every step the
// row is turned into candidates: the flow cover substitution of its flows
// by their binaries, a mixed-integer rounding of the substituted row shifted
// to its bounds, coefficient reduction, and the row families of the mixed
// aggregation (slicing, covers, lifted flow covers). The best candidate
// (tag "FLOP" for the ones built here) is filed at the end; when none was
// violated, the final row goes to add_slack_cut.
//
// The row lives in agg_env (E.idx / E.coef / E.nnz / E.rhs, E.pos its
// position map, E.kind the near/far kind the profile reads); the pivot list
// in E.flow.agg_list. Rows of the path carry row_used 2 while the call
// runs; every mark, position and mirrored bound is undone on each return.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf28 = 1e28;
constexpr double kStartViolation = 1e-6;  // a start row violated by more is not used
constexpr double kEarlyExit = 0.25;       // a best score above it ends the aggregation
constexpr double kFsTol = 5.5625e-4;      // violation margin of the flow substitution
constexpr int kPathMax = 1000;            // rows an aggregation may use
constexpr int kShortRow = 3;              // rows this short raise the round limit
constexpr int kRoundCap = 20;             // ... up to this limit (two-term rows always)
constexpr int kFirstLen = 50, kSecondLen = 100;  // length limits of the two row searches
constexpr double kRowSlackTol = 0.001;    // a row added must be this tight at the point
constexpr double kMeasMin = 1e-6;         // a near column this fractional may still be a pivot

struct agg_run {
  agg_env &E;
  const bnbdata *bnb;
  const cutgenar *cg;
  int n;
  int dir, start;
  double tol, S, U, itol;
  int X;
  bool strict, class27;
  scratch_vec<int> &L;  // pivot list
  int N = 0, Z = 0, P = 0;
  int k = 0;
  bool hasplain = false, flagged = false, slack_term = false;
  int rounds = 0, productive = 0, fails = 0, nagg = 0, reduced = 0, seen = 0;
  // The flow substitution's note of the row (see fs_front_note): the steps
  // list the positions they change; the families only zero tiny terms.
  fs_front_note fs_note{};
};

bool binary(const agg_run &A, int c) {
  return A.cg->col_lb[c] == 0 && A.cg->col_ub[c] == 1 &&
         (A.bnb->ip.intmap[c] >= 0 || (A.bnb->lp.colflags[c] & COLF_IMPLINT));
}

void push(agg_run &A, int entry) {
  if (A.N < static_cast<int>(A.L.size())) A.L[A.N++] = entry;
}

// Listing of a column without an implied bound (the start's rule).
void list_plain(agg_run &A, int c, double ap) {
  const cutgenar *cg = A.cg;
  const double x = A.E.x[c];
  A.hasplain = true;
  const bool lo = ap > 0 && cg->col_lb[c] > -kInf28, up = ap < 0 && cg->col_ub[c] < kInf28;
  if (!lo && !up) return push(A, ~c);
  const double d = lo ? x - cg->col_lb[c] : cg->col_ub[c] - x;
  if (A.strict && d < A.S) {
    if (d > A.bnb->feas_tol) push(A, c);
    return;
  }
  push(A, ~c);
}

// Listing of a start term at position p; the far/near kind also goes to E.kind.
void classify_start(agg_run &A, int p) {
  agg_env &E = A.E;
  const cutgenar *cg = A.cg;
  const int c = E.idx[p];
  const double ap = A.dir * E.coef[p];
  E.kind[p] = 0, E.state[p] = 0;
  if (ap == 0) return;
  if (c >= A.n) {
    A.slack_term = true;
    if (E.slack && std::fabs(E.slack[c - A.n]) > A.bnb->feas_tol) push(A, c);
    return;
  }
  if (cg->col_lb[c] == cg->col_ub[c] || binary(A, c)) return;
  const int before = A.N;
  const bool implied = cg->ivlb_link[c] != 0 || cg->ivub_link[c] != 0;
  const double x = E.x[c];
  if (!implied) {
    list_plain(A, c, ap);
  } else if (A.class27) {
    A.hasplain = true;
    if (std::fabs(x) < A.bnb->feas_tol) push(A, c);
  } else if ((cg->ivub_link[c] != 0 && ap < 0) || (cg->ivlb_link[c] != 0 && ap > 0)) {
    push(A, c), ++A.k;
  } else {
    A.hasplain = true;
    const bool near_ok = (ap > 0 && (cg->ivlb_link[c] != 0 || cg->col_lb[c] > -kInf28)) ||
                         (ap < 0 && (cg->ivub_link[c] != 0 || cg->col_ub[c] < kInf28));
    if (A.strict && cg->col_frac[c] > A.bnb->feas_tol && near_ok) {
      if (vub_cut_filed(A.E.ctx, c)) A.flagged = true;
      push(A, c);
    } else if ((ap > 0 && x < cg->col_lb[c] + A.U) || (ap < 0 && x > cg->col_ub[c] - A.U)) {
      push(A, c);
    } else {
      push(A, ~c);
    }
  }
  if (A.N > before) E.kind[p] = A.L[A.N - 1] < 0 ? -1 : 1;
}

// Effective value of link literal `link` (1..2n) at the point.
double link_value(const agg_run &A, int link) {
  return link <= A.n ? A.E.x[link - 1] : 1.0 - A.E.x[link - 1 - A.n];
}

// Distance used for a column whose bounds are not usable for substitution.
double plain_distance(const agg_run &A, int c, double ap) {
  const cutgenar *cg = A.cg;
  const double x = A.E.x[c];
  if (ap > 0) {
    const int l = cg->ivlb_link[c];
    if (l == 0) return x - cg->col_lb[c];
    if (l < 0) return cg->col_frac[c];
    const double y = link_value(A, l);
    if (std::fabs(y - std::round(y)) <= A.itol) return 0;
    const double d = cg->ivlb_coef ? cg->ivlb_coef[c] : 0;
    return d == 0 ? cg->col_frac[c] : std::fmax(0.0, x - d * y);
  }
  const int l = cg->ivub_link[c];
  if (l == 0) return cg->col_ub[c] - x;
  if (l < 0) return cg->col_frac[c];
  const double y = link_value(A, l);
  if (std::fabs(y - std::round(y)) <= A.itol) return 0;
  const double u = (cg->col_flags[c] & 2) && cg->ivub_coef ? cg->ivub_coef[c] : cg->col_ub[c];
  return std::fmax(0.0, y * u - x);
}

// Listing of a continuous column after a step: 1 near, -1 far, 0 not listed.
int reclassify(agg_run &A, int c, double coef) {
  const cutgenar *cg = A.cg;
  if (std::fabs(coef) <= A.bnb->zero_tol) return 0;
  const double ap = A.dir * coef, x = A.E.x[c];
  const bool lo = cg->ivlb_link[c] != 0 && !(cg->col_flags[c] & 4);
  const bool up = cg->ivub_link[c] != 0 && !(cg->col_flags[c] & 2);
  if (lo || up) {
    if ((up && ap < 0) || (lo && ap > 0)) return ++A.k, 1;
    if ((ap > 0 && x < cg->col_lb[c] + A.U) || (ap < 0 && x > cg->col_ub[c] - A.U)) return 1;
    const bool ok = (ap > 0 && (cg->ivlb_link[c] != 0 || !(cg->col_flags[c] & 4) ||
                                cg->col_lb[c] > -kInf28)) ||
                    (ap < 0 && (cg->ivub_link[c] != 0 || !(cg->col_flags[c] & 2) ||
                                cg->col_ub[c] < kInf28));
    return cg->col_frac[c] > A.bnb->feas_tol && ok ? 1 : -1;
  }
  const bool fin = (ap > 0 && cg->col_lb[c] > -kInf28) || (ap < 0 && cg->col_ub[c] < kInf28);
  if (!fin || !A.strict) return -1;
  const double d = plain_distance(A, c, ap);
  if (d < A.S) return d > A.bnb->feas_tol ? 1 : 0;
  return -1;
}

// List position of column c (its near or far entry), -1 when not listed.
int list_find(const agg_run &A, int c) {
  // A far entry ~c turns back into c by a flip of all its bits when it is
  // negative (e ^ (e >> 31)): one test an entry.
  const int *L = A.L.data();
  for (int t = A.Z; t < A.N; ++t)
    if ((L[t] ^ (L[t] >> 31)) == c) return t;
  return -1;
}

// Removes list position t (parked tail kept together).
void list_remove(agg_run &A, int t) {
  const int Pp = std::max(A.P, 0);
  const int tail_start = A.N - Pp;
  if (t >= tail_start) {
    A.L[t] = A.L[A.N - 1], --A.N, --A.P;
    return;
  }
  A.L[t] = A.L[tail_start - 1];
  A.L[tail_start - 1] = A.L[A.N - 1];
  --A.N;
}

void list_entry(agg_run &A, int p, int c) {
  const int kind = reclassify(A, c, A.E.coef[p]);
  A.E.kind[p] = static_cast<signed char>(kind);
  if (kind == 0 || A.N >= static_cast<int>(A.L.size())) return;
  const int entry = kind > 0 ? c : ~c;
  const int Pp = std::max(A.P, 0);
  // New entries go before the parked tail.
  if (Pp > 0) A.L[A.N] = A.L[A.N - Pp], A.L[A.N - Pp] = entry;
  else A.L[A.N] = entry;
  ++A.N;
}

double measure(const agg_run &A) {
  const agg_env &E = A.E;
  double out = 0;
  zqcoff3(E.nnz, A.dir, E.coef.data(), E.x, E.slack, A.cg->col_lb, E.rhs, A.cg->col_ub,
          E.idx.data(), &out, 1, 0, A.bnb);
  return out;
}

// Offers a candidate to E.best (tag "FLOP"); true when the aggregation may stop.
// A new best is strengthened in the record unless the candidate was
// strengthened before it was offered (improved).
bool offer(agg_run &A, int sense, int nnz, const int *ind, double *val, double rhs, double score,
           bool improved = false) {
  agg_env &E = A.E;
  best_cut *b = E.best;
  if (compare_best_cut(b, sense, nnz, ind, val, "FLOP", rhs, score, A.tol, A.bnb->zero_tol,
                       A.bnb->inttol, A.cg->col_lb, A.cg->col_ub, E.x, nullptr, A.n, 1, E.ctx) &&
      !improved) {
    if (bnb_improve_cut(b->nnz, b->val, E.x, nullptr, nullptr, &b->rhs, A.bnb->cut_tol, b->ind,
                        b->sense, b->tag, E.ctx, E.cg, 0))
      zqcoff3(b->nnz, b->sense, b->val, E.x, E.slack, A.cg->col_lb, b->rhs, A.cg->col_ub, b->ind,
              &b->score, 1, 0, A.bnb);
  }
  if (b->sense != 0 && b->score > kEarlyExit) {
    A.seen = 2;
    return true;
  }
  return false;
}

// Puts the mirrored columns of the rounding copy back.
struct mirror_undo {
  agg_run &A;
  int len;
  ~mirror_undo() {
    flow_work &W = A.E.flow;
    for (int t = 0; t < len; ++t) {
      const int c = W.agg_ind[t];
      if (c < A.n) W.agg_x[c] = A.E.x[c], W.agg_lb[c] = A.cg->col_lb[c];
    }
  }
};

// The rounding attempt on the row shifted to its bounds; true ends the loop.
bool rounding_attempt(agg_run &A, double own) {
  agg_env &E = A.E;
  flow_work &W = E.flow;
  const bnbdata *bnb = A.bnb;
  int len = 0;
  for (int p = 0; p < E.nnz; ++p)
    if (E.coef[p] != 0) W.agg_ind[len] = E.idx[p], W.agg_a[len++] = E.coef[p];
  if (len == 0 || 2 * len > static_cast<int>(E.sdbl.size()) || own > A.S) return false;
  // The copies start from the current point and bounds of the row's columns.
  for (int t = 0; t < len; ++t)
    if (W.agg_ind[t] < A.n) W.agg_x[W.agg_ind[t]] = E.x[W.agg_ind[t]],
                            W.agg_lb[W.agg_ind[t]] = A.cg->col_lb[W.agg_ind[t]];
  double rhs = E.rhs, crhs = 0;
  int cs = 0;
  {
    mirror_undo undo{A, len};
    if (!setup_lval(bnb, W.agg_lb.data(), A.cg->col_ub, W.agg_x.data(), W.agg_rng.data(), &rhs, 0,
                    len, W.agg_ind.data(), W.agg_a.data(), 1, A.n))
      return false;
    gen_gomory_cut(bnb, A.cg, len, W.agg_a.data(), W.agg_x.data(), E.slack, rhs, bnb->cut_tol,
                   A.tol, W.agg_lb.data(), A.dir, W.agg_rng.data(), W.agg_cut.data(), &crhs,
                   W.agg_ind.data(), &cs, E.sdbl.data(), static_cast<int>(E.sdbl.size()), 1, 1);
    // Mirrored columns are back before the cut is mapped to the columns.
  }
  if (cs == 0) return false;
  undo_lval(A.n, bnb->lp.m, W.agg_lb.data(), A.cg->col_ub, nullptr, &crhs, len, W.agg_ind.data(),
            W.agg_cut.data(), bnb->lp.rowtype, bnb->model, 0);
  double score = 0;
  zqcoff3(len, cs, W.agg_cut.data(), E.x, E.slack, A.cg->col_lb, crhs, A.cg->col_ub,
          W.agg_ind.data(), &score, 1, 0, bnb);
  if (!(score > own && score > 0 && score > A.tol)) return false;
  if (bnb_improve_cut(len, W.agg_cut.data(), E.x, nullptr, nullptr, &crhs, bnb->cut_tol,
                      W.agg_ind.data(), cs, "FLOP", E.ctx, E.cg, 0))
    zqcoff3(len, cs, W.agg_cut.data(), E.x, E.slack, A.cg->col_lb, crhs, A.cg->col_ub,
            W.agg_ind.data(), &score, 1, 0, bnb);
  return offer(A, cs, len, W.agg_ind.data(), W.agg_cut.data(), crhs, score, true);
}

// Drops list entries whose column left the row (zero coefficient).
void drop_gone(agg_run &A) {
  agg_env &E = A.E;
  for (int t = A.N - 1; t >= 0; --t) {
    const int e = A.L[t];
    const int c = e < 0 ? ~e : e;
    if (c >= A.n) continue;
    const int p = E.pos[c];
    if (p > 0 && E.coef[p - 1] == 0) E.pos[c] = -p;
    if (E.pos[c] < 0) list_remove(A, t);
  }
}

// Coefficient reduction of the row; true ends the loop. It leaves the
// eliminated columns alone and marks the columns it drops as eliminated.
bool reduction_attempt(agg_run &A) {
  agg_env &E = A.E;
  const bnbdata *bnb = A.bnb;
  int dropped = 0;
  int got =
      coef_red_cons(bnb, A.cg->col_lb, A.cg->col_ub, E.x, E.slack, E.nnz, A.dir, bnb->feas_tol,
                    E.idx.data(), E.coef.data(), &E.rhs, E.pos.data(), &dropped, 0);
  bool changed = got != 0;
  if (got && dropped) {
    int d2 = 0;
    changed |=
        coef_red_cons(bnb, A.cg->col_lb, A.cg->col_ub, E.x, E.slack, E.nnz, A.dir, bnb->feas_tol,
                      E.idx.data(), E.coef.data(), &E.rhs, E.pos.data(), &d2, 0) != 0;
  }
  if (!changed) return false;
  const double score = measure(A);
  if (score > bnb->feas_tol) A.seen = std::max(A.seen, 1);
  if (score > A.tol && offer(A, A.dir, E.nnz, E.idx.data(), E.coef.data(), E.rhs, score))
    return true;
  if (A.P == 0) drop_gone(A), A.Z = 0;
  return false;
}

// The attempts of one round (flow substitution, rounding, reduction); true ends the loop.
bool attempts(agg_run &A) {
  agg_env &E = A.E;
  if (A.k <= 0 || !A.strict) return false;
  const int r = coef_red_cons_FS(E, &E.nnz, E.idx.data(), A.dir, A.S, kFsTol, 10 * A.S,
                                 E.coef.data(), &E.rhs, 0, &A.fs_note);
  if (r == 0) return false;
  A.reduced += r, A.k -= r;
  for (int p = 0; p < E.nnz; ++p)
    if (E.kind[p] != 0 && E.coef[p] == 0) E.kind[p] = 0;
  drop_gone(A);
  const double own = measure(A);
  if (own > A.S) A.seen = std::max(A.seen, 1);
  if (own > A.tol && offer(A, A.dir, E.nnz, E.idx.data(), E.coef.data(), E.rhs, own)) return true;
  if (rounding_attempt(A, own)) return true;
  return reduction_attempt(A);
}

// A row to add: its unfixed terms and its right-hand side with the fixed
// columns' contributions folded in (a model row or a pooled cut).
struct add_terms_row {
  int nnz;
  const int *cols;
  const double *vals;
  double rhs;
};

double term_coef(const add_terms_row &R, int j) {
  for (int q = 0; q < R.nnz; ++q)
    if (R.cols[q] == j) return R.vals[q];
  return 0;
}

add_terms_row model_row(const agg_run &A, int r) {
  const lmat *ar = A.bnb->lp.arow;
  const int first = ar->starts[r];
  return {ar->starts[r + 1] - first, ar->indices + first, ar->values + first, A.cg->row_rhs[r]};
}

// Adds -t times row R to E's row (the pivot j leaves); returns whether new columns came in.
bool add_terms(agg_run &A, const add_terms_row &R, int j, double t) {
  agg_env &E = A.E;
  const bnbdata *bnb = A.bnb;
  bool brought = false;
  E.rhs -= t * R.rhs;
  for (int q = 0; q < R.nnz; ++q) {
    const int c = R.cols[q];
    if (c == j || A.cg->col_lb[c] == A.cg->col_ub[c]) continue;
    const double d = -t * R.vals[q];
    const bool integer = bnb->ip.intmap[c] >= 0;
    const int p = E.pos[c];
    if (p > 0) {
      const double old = E.coef[p - 1], nw = old + d;
      E.coef[p - 1] = std::fabs(nw) <= bnb->zero_tol ? 0.0 : nw;
      A.fs_note.note(p - 1);
      if (integer || ((old > 0) == (nw > 0) && std::fabs(nw) >= bnb->zero_tol)) continue;
      const int at = list_find(A, c);
      if (at >= 0) list_remove(A, at);
      list_entry(A, p - 1, c);
      continue;
    }
    if (p < 0 || E.nnz >= static_cast<int>(E.idx.size())) continue;  // refused by the profile
    const int nq = E.nnz++;
    E.idx[nq] = c, E.coef[nq] = d, E.pos[c] = nq + 1, E.kind[nq] = 0, E.state[nq] = 0;
    A.fs_note.note(nq);
    brought = true;
    if (!integer) list_entry(A, nq, c);
  }
  return brought;
}

// The pooled cut that gives pivot column c (coefficient p) its implied upper
// bound, when the point lies below that bound and adding it keeps the row
// valid and brings nearly all of its continuous terms: its terms go to
// arrays of the thread that stay until the next call, the row into *R.
// False when there is none or it does not qualify.
bool pooled_vub_row(const agg_run &A, int c, double p, add_terms_row *R) {
  const cutgenar *cg = A.cg;
  if (!cg->ivbndup_tub || cg->ivbndup_tub[c] <= 0) return false;
  ZQmodel *model = A.E.ctx->model;
  const int k = cg->ivbndup_tub[c] - 1;
  if (!model || k >= cp_num_cuts(model)) return false;
  // Reached only by a pivot with a pooled bound: most steps never touch
  // the thread's arrays.
  thread_local std::vector<int> cols;
  thread_local std::vector<double> vals;
  char status = 0, sense = 0, cls = 0;
  int nnz = 0;
  int *ic = nullptr;
  double *iv = nullptr, rhs = 0;
  ZQgetCutPrt(model, k, &status, &sense, &cls, &nnz, &ic, &iv, &rhs);
  if (nnz <= 0 || !ic || !iv) return false;
  cols.assign(ic, ic + nnz), vals.assign(iv, iv + nnz);
  for (int q = 0; q < nnz; ++q)
    if (cg->col_lb[cols[q]] == cg->col_ub[cols[q]]) rhs -= vals[q] * cg->col_lb[cols[q]];
  *R = {nnz, cols.data(), vals.data(), rhs};
  const double q = term_coef(*R, c);
  const double type = sense == 'G' ? -1 : 1;
  if (q == 0 || !(-(A.dir * p) / (q * type) > 0)) return false;
  agg_profile pr;
  if (!check_agg_terms(A.E, nnz, R->cols, R->vals, sense == 'E', A.dir, p / q, A.S, A.itol, c, 0,
                       0, 0, &pr))
    return false;
  return pr.dcont >= nnz - 2;
}

enum class step_result { ended, failed, done_no_new, done_new };

// Whether the failed pivot sits at its bound (then the aggregation ends).
bool at_bound(const agg_run &A, int c, double p) {
  if (c >= A.n) return false;
  const double x = A.E.x[c];
  return (p * A.dir > 0 && A.cg->col_lb[c] + A.U > x) ||
         (p * A.dir < 0 && x > A.cg->col_ub[c] - A.U);
}

step_result failed_step(agg_run &A, int c, double p, bool count) {
  if (count) {
    ++A.fails;
    if (A.P >= 0) {
      // Park the entry at the tail.
      std::swap(A.L[A.Z], A.L[A.N - 1 - A.P]);
      ++A.P;
    } else {
      ++A.Z;
    }
  } else {
    ++A.Z;
  }
  return at_bound(A, c, p) ? step_result::ended : step_result::failed;
}

// The pivot step of a round.
step_result pivot_step(agg_run &A) {
  agg_env &E = A.E;
  const bnbdata *bnb = A.bnb;
  if (A.P > 0 && A.N - A.Z <= A.P) A.P = -1;
  const int last = A.N - std::max(A.P, 0);
  const int pick = find_j_pivot(E, A.Z, last, A.L.data(), A.S, kMeasMin, A.U);
  if (pick < 0) return step_result::ended;
  std::swap(A.L[A.Z], A.L[pick]);
  const int e = A.L[A.Z];
  const int c = e < 0 ? ~e : e;
  if (c >= A.n) return failed_step(A, c, 0, true);  // the start's own slack has no other row
  const int pos = E.pos[c] - 1;
  const double p = E.coef[pos];
  if (!(std::fabs(p) > bnb->zero_tol) || std::fabs(p) >= kBig) return failed_step(A, c, p, false);
  int rejected = 0;
  if (E.flow_facts_owned) flow_facts_for(E, A.S, kRowSlackTol);
  int r =
      find_irow_elim_j(E, c, p, A.dir, A.itol, A.S, kRowSlackTol, kFirstLen, 0, A.start, &rejected);
  if (r < 0 && rejected > 0 && A.P < 0 && bnb->ip.intmap[c] < 0)
    r = find_irow_elim_j(E, c, p, A.dir, A.itol, A.S, kRowSlackTol, kSecondLen, 1, A.start,
                         &rejected);
  // Without a model row, the pooled cut that bounds the pivot from above.
  add_terms_row R{};
  const bool pooled = r < 0 && pooled_vub_row(A, c, p, &R);
  if (r < 0 && !pooled) return failed_step(A, c, p, true);
  if (static_cast<int>(E.path.size()) >= kPathMax) return step_result::ended;
  if (!pooled) E.path.push_back(r), E.cg->row_used[r] = 2, R = model_row(A, r);
  ++A.nagg;
  const int len = R.nnz;
  if ((len <= kShortRow && A.X < kRoundCap) || len == 2) ++A.X;
  const double q = term_coef(R, c);
  E.coef[pos] = 0, E.kind[pos] = 0, E.pos[c] = -(pos + 1);
  list_remove(A, A.Z);
  return add_terms(A, R, c, p / q) ? step_result::done_new : step_result::done_no_new;
}

// The other families on E's row; productive counts those after new columns.
// The start row as it stands (round 0) was sliced by the row walk of the
// pass already: there only its bound-substituted forms are tried.
void families(agg_run &A, bool after_new) {
  agg_env &E = A.E;
  // The families read the row as <=: a >= row is handed over negated.
  const auto flip = [&] {
    for (int p = 0; p < E.nnz; ++p) E.coef[p] = -E.coef[p];
    E.rhs = -E.rhs;
  };
  if (A.dir < 0) flip();
  try_find_agg_cut(E, A.rounds > 0 ? 1 : 0, 0, 1);
  if (A.dir < 0) flip();
  if (after_new) ++A.productive;
}

void clear_row_marks(agg_run &A) {
  agg_env &E = A.E;
  for (int p = 0; p < E.nnz; ++p)
    if (E.idx[p] < A.n) E.pos[E.idx[p]] = 0;
  for (int r : E.path) E.cg->row_used[r] = 0;
}

// The filing at the end of the call.
int finish(agg_run &A) {
  agg_env &E = A.E;
  const best_cut *b = E.best;
  const bool have = b->sense != 0 && b->score > A.tol;
  int result = 0;
  if (have || A.productive || A.reduced || A.seen) {
    for (int p = 0; p < E.nnz; ++p)
      if (E.idx[p] < A.n) E.pos[E.idx[p]] = 0;
    if (A.seen) {
      if (have) result = A.slack_term ? (take_slack_cut(E) ? 2 : 0)
                                      : (do_addcut(E, b->sense, b->nnz, b->ind, b->val, b->rhs,
                                                   b->tag) == CUT_FILED ? 2 : 0);
    } else {
      result = add_slack_cut(E, A.dir, E.nnz, E.idx.data(), E.coef.data(), E.rhs, A.tol, 0, 1, 0);
    }
  }
  clear_row_marks(A);
  return result;
}

}  // namespace

int gen_agg_flow_cov(agg_env &E, int dir, int start, double tol, int agglimit, int strict,
                     int class27) {
  const bnbdata *bnb = E.ctx->bnb;
  E.path.clear();
  E.best->sense = 0, E.best->nnz = 0, E.best->score = 0;
  if (agglimit == 0 || std::fabs(E.rhs) >= kBig) return 0;
  if (start >= 0 && E.slack && !bnb->is_nlp && cal_pfeas(bnb, start, E.slack) > kStartViolation)
    return 0;
  if (bnb->abscuttol > 0) tol = bnb->abscuttol;
  agg_run A{E, bnb, E.cg, bnb->lp.n, dir, start, tol,
            std::clamp(bnb->feas_tol, 1e-5, 1e-3), std::fmax(bnb->feas_tol, 1e-5),
            std::clamp(bnb->inttol, 1e-6, 1e-4), agglimit < 0 ? 12 : 2 * agglimit,
            strict != 0, class27 != 0, E.flow.agg_list};
  if (start >= 0) E.path.push_back(start), E.cg->row_used[start] = 2;
  for (int p = 0; p < E.nnz; ++p)
    if (E.idx[p] < A.n) E.pos[E.idx[p]] = p + 1;
  for (int p = 0; p < E.nnz; ++p) classify_start(A, p);
  if (A.N == 0 || (!A.hasplain && A.k == 0) || A.flagged) {
    clear_row_marks(A);
    return 0;
  }
  bool failed_prev = false;
  while (A.Z < A.N) {
    if (A.productive >= A.X || A.fails >= A.productive + 2 * A.X) break;
    const int k_start = A.k;
    if (!failed_prev && attempts(A)) break;
    step_result s = step_result::done_no_new;
    if (A.rounds > 0) {
      s = pivot_step(A);
      if (s == step_result::ended) break;
    }
    failed_prev = s == step_result::failed;
    const bool after_new = s == step_result::done_new;
    const bool consider = A.rounds == 0 || after_new || k_start < A.reduced || A.nagg % 10 == 0;
    if (!failed_prev && consider && A.seen == 0) families(A, after_new && A.rounds > 0);
    if (*E.counter >= E.limit) break;
    ++A.rounds;
  }
  return finish(A);
}

int take_slack_cut(agg_env &E) { return agg_file_best(E) == 2 ? 1 : 0; }

int do_addcut(agg_env &E, int sense, int nnz, const int *ind, const double *val, double rhs,
              const char *tag) {
  const bnbdata *bnb = E.ctx->bnb;
  const int got = bnb_add_cut(E.ctx, E.limit, sense, nnz, ind, val, bnb->zero_tol, rhs, E.counter,
                              0, E.cg->row_rhs, 0, tag);
  if (got == CUT_FILED) agg_count_tag(E.stats, tag);
  return got;
}

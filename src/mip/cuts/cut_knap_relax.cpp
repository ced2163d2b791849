// Knapsack relaxation and bound substitution of one row, in place.
//
// Both rewrites walk the row once: every input term yields at most one
// output entry (the term itself, or the binary that bounds it). The
// knapsack relaxation writes over the row, its write position never passing
// the read position; the bound substitution writes to a scratch row that
// replaces the row once the row is found suitable. A column
// that receives several contributions (its own term and the substituted
// bound of another) keeps one entry: its position + 1 sits in the caller's
// `pos` array while the walk runs and is cleared before every return.
//
// The relaxation direction comes from the row read as less-or-equal: with
// t = -1 for a >= row and a' = t a, a term with a' > 0 may be replaced by
// anything below it (its lower bound or a variable lower bound) and a term
// with a' < 0 by anything above it.
#include "mip/cuts/cut_knap_relax.h"

#include <algorithm>
#include <cmath>

#include "foundation/bit_select.h"
#include "foundation/stack_buffer.h"
#include "mip/bnb/bnbdata.h"
#include "model/model.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf = 1e28;
constexpr double kHuge = 1e30;

// The row being rewritten and the data it reads.
struct rewrite {
  const bnbdata *bnb;
  const cutgenar *cg;
  const double *x;
  int *idx;
  double *a;
  double rhs;
  int *pos;
  int n;
  int nout;  // entries written so far
  int t;     // +1 for <=, -1 for >=
  // The column data of cg, read through plain pointers: stores into the
  // row then force no reloads of the records.
  const double *lb = nullptr, *ub = nullptr;
  const int *intmap = nullptr, *ivlb = nullptr, *ivub = nullptr;
  const unsigned char *flags = nullptr;
  rewrite(const bnbdata *b, const cutgenar *c, const double *xp, int *ip, double *ap, double r,
          int *pp, int nn, int out, int tt)
      : bnb(b),
        cg(c),
        x(xp),
        idx(ip),
        a(ap),
        rhs(r),
        pos(pp),
        n(nn),
        nout(out),
        t(tt),
        lb(c->col_lb),
        ub(c->col_ub),
        intmap(b->ip.intmap),
        ivlb(c->ivlb_link),
        ivub(c->ivub_link),
        flags(c->col_flags) {}
};

bool is_fixed(const rewrite &R, int j) { return R.lb[j] == R.ub[j]; }
bool is_int(const rewrite &R, int j) { return R.intmap[j] >= 0; }
bool is_binary(const rewrite &R, int j) { return is_int(R, j) && R.lb[j] == 0.0 && R.ub[j] == 1.0; }

// Adds coefficient c of column j to the output (extra variables are
// appended without merging). Inlined: the rewrite calls it for every term.
__attribute__((always_inline)) inline void merge(rewrite &R, int j, double c) {
  if (j < R.n && R.pos[j] > 0) {
    R.a[R.pos[j] - 1] += c;
    return;
  }
  R.idx[R.nout] = j, R.a[R.nout] = c;
  ++R.nout;
  if (j < R.n) R.pos[j] = R.nout;
}

void clear_marks(rewrite &R) {
  for (int k = 0; k < R.nout; ++k)
    if (R.idx[k] < R.n) R.pos[R.idx[k]] = 0;
}

// Drops terms of magnitude up to zt; returns the smallest kept |a| (0 when none).
double drop_tiny(rewrite &R, double zt) {
  int w = 0;
  double amin = 0;
  for (int k = 0; k < R.nout; ++k) {
    const double v = std::fabs(R.a[k]);
    if (v <= zt) continue;
    amin = w == 0 ? v : std::min(amin, v);
    R.idx[w] = R.idx[k], R.a[w++] = R.a[k];
  }
  R.nout = w;
  return amin;
}

// Literal of a link code 1..2n: the column and whether it enters as 1 - y.
struct literal {
  int col;
  bool comp;
};
literal decode(int code, int n) {
  return code <= n ? literal{code - 1, false} : literal{code - n - 1, true};
}
bool valid_code(int code, int n) { return code >= 1 && code <= 2 * n; }
double lit_value(const rewrite &R, literal y) { return y.comp ? 1.0 - R.x[y.col] : R.x[y.col]; }

// Replaces the term a x by a c L where L is y or 1 - y.
void substitute(rewrite &R, double a, double c, literal y) {
  if (y.comp) {
    merge(R, y.col, -a * c);
    R.rhs -= a * c;
  } else {
    merge(R, y.col, a * c);
  }
}

void move_to(rewrite &R, double a, double bound) { R.rhs -= a * bound; }

int unsuitable(int sense) { return sense == -1 ? 3 : 2; }

// ---- Knapsack relaxation
// ---------------------------------------------------------------------------

bool upper_link_usable(const rewrite &R, int j) {
  const int l = R.ivub[j];
  return valid_code(l, R.n) && !(R.flags[j] & 2);
}

// Suitability scan: 0 when the row can be relaxed.
int knapsack_scan(const rewrite &R, int nnz, int sense) {
  int K = 0, B = 0, live = 0;
  for (int k = 0; k < nnz; ++k) {
    const int j = R.idx[k];
    if (j >= R.n) {
      ++K, ++live;
      continue;
    }
    if (is_fixed(R, j)) continue;
    ++live;
    if (is_binary(R, j)) {
      ++K, ++B;
      continue;
    }
    const double ap = R.t * R.a[k];
    const bool cont = !is_int(R, j);
    const double lb = R.lb[j], ub = R.ub[j];
    if (upper_link_usable(R, j) && ap <= 0) {
      if (ub >= kBig && cont) return unsuitable(sense);
      ++K;
      continue;
    }
    if (cont && ((ub >= kBig && ap < 0) || (lb <= -kBig && ap > 0))) return unsuitable(sense);
  }
  if (K == 0 || B == live) return unsuitable(sense);
  return 0;
}

void knapsack_term(rewrite &R, int j, double a) {
  const double lb = R.lb[j], ub = R.ub[j], ap = R.t * a;
  if (is_binary(R, j)) return merge(R, j, a);
  const bool cont = !is_int(R, j);
  if (upper_link_usable(R, j) && ap <= 0 && (ub < kInf || cont)) {
    const literal y = decode(R.ivub[j], R.n);
    const double ylb = R.lb[y.col], yub = R.ub[y.col];
    if (ylb == yub) return move_to(R, a * ub, y.comp ? 1.0 - ylb : ylb);
    if (y.comp) {
      R.rhs -= a * ub * yub;
      return merge(R, y.col, -a * ub);
    }
    return merge(R, y.col, a * ub);
  }
  if (upper_link_usable(R, j) && ap <= 0) return merge(R, j, a);  // integer with ub >= 1e28
  if (cont) return move_to(R, a, ap > 0 ? lb : ub);
  const double xj = R.x[j];
  if (ap > 0 && xj <= lb + 1e-6 && lb > -kInf) return move_to(R, a, lb);
  if (ap < 0 && xj >= ub - 1e-6 && ub < kInf) return move_to(R, a, ub);
  merge(R, j, a);
}

}  // namespace

int gen_knapsack_cov(const bnbdata *bnb, int *nnz, int sense, int *idx, double *a, double *rhs,
                     const cutgenar *cg, const double *x, int *pos) {
  rewrite R{bnb, cg, x, idx, a, *rhs, pos, bnb->lp.n, 0, sense == -1 ? -1 : 1};
  if (int r = knapsack_scan(R, *nnz, sense)) return r;
  const int len = *nnz;
  for (int k = 0; k < len; ++k) {
    const int j = idx[k];
    const double v = a[k];
    if (j >= R.n) {
      merge(R, j, v);
      continue;
    }
    if (is_fixed(R, j)) continue;
    knapsack_term(R, j, v);
  }
  clear_marks(R);
  const double m = drop_tiny(R, bnb->zero_tol);
  if (R.nout > 0 && m >= 0.001 && m < 1) {
    for (int k = 0; k < R.nout; ++k) a[k] /= m;
    R.rhs /= m;
  }
  *nnz = R.nout, *rhs = R.rhs;
  return 0;
}

// ---- Bound substitution
// -----------------------------------------------------------------------------

namespace {

// Settings and counters of one bound-substitution call.
struct subst {
  bool newer;      // the second form of the rewrite
  int mode;        // 0, 1 or 2 (2: fixed-charge pass of the second form)
  double zt, ft, it;
  bool strict;     // a term not at its bound was relaxed
  bool abandon;    // a row-implied link could not be used
  // First form, first pass: a term the repeated second pass would relax
  // away from its bound (that pass's strict mark). The branch decisions of
  // the two passes differ only where the first keeps such a term.
  bool retry_strict;
};

double lower_coef(const rewrite &R, int j) { return R.cg->ivlb_coef ? R.cg->ivlb_coef[j] : 0.0; }

// Upper coefficient of a link: the column's own when flagged and present, else its upper bound.
double upper_coef(const rewrite &R, int j) {
  const cutgenar *cg = R.cg;
  if ((R.flags[j] & 2) && cg->ivub_coef && cg->ivub_coef[j] != 0) return cg->ivub_coef[j];
  return R.ub[j];
}

// The fixed-charge test of the second form: lower-side term with an own-
// coefficient upper link to a binary charged in the objective and present
// in no other row.
bool fixed_charge(const rewrite &R, int j, double ap, double tol) {
  const int l = R.ivub[j];
  if (ap <= 0 || !(R.flags[j] & 2) || l < 1 || l > R.n || R.ivlb[j] != 0) return false;
  const int y = l - 1;
  if (!is_binary(R, y)) return false;
  const ZQmodel *model = R.bnb->model;
  if (!model || !model->cost || !R.bnb->lp.acol) return false;
  const lmat *ac = R.bnb->lp.acol;
  if (ac->starts[y + 1] - ac->starts[y] != 1) return false;
  return model->cost[y] * R.bnb->lp.objsense > tol;
}

// What the suitability test gathers over the row.
struct tally {
  int live = 0, cont = 0, fixed = 0, extra = 0, charged = 0;
  bool usable = false;
  double act = 0;
};

// Suitability test of the unfixed column j with oriented coefficient ap:
// 0 to go on, else the result to return.
__attribute__((always_inline)) inline int scan_term(const rewrite &R, int sense, const subst &S,
                                                    tally &T, int j, double ap) {
  const cutgenar *cg = R.cg;
  const double lb = R.lb[j], ub = R.ub[j];
  const int ll = R.ivlb[j], ul = R.ivub[j];
  const bool flag4 = R.flags[j] & 4, own = R.flags[j] & 2;
  const bool is_cont = !is_int(R, j), no_links = ll == 0 && ul == 0;
  if (is_cont) ++T.cont;
  ++T.live;
  // What the slicing can work on: an integer column, or a continuous one
  // whose variable bound on the side the relaxation needs may replace it.
  if (!T.usable)
    T.usable = !is_cont || (ap > 0 && (ll != 0 || (ul > 0 && !own))) || (ap < 0 && ul != 0);
  if (S.mode == 2 && fixed_charge(R, j, ap, 0.0)) ++T.charged;
  if (ap > 0) {
    if (ll > 0 && !flag4 && lb <= -kInf) return unsuitable(sense);
    if (ll > 0 && !flag4 && lb > -kInf && lower_coef(R, j) == 0) return unsuitable(sense);
    if (no_links && is_cont && lb <= -kBig) return unsuitable(sense);
  } else if (ap < 0) {
    if (ul > 0 && !own && ub >= kInf) return unsuitable(sense);
    if (ul > 0 && own && (!cg->ivub_coef || cg->ivub_coef[j] == 0)) return unsuitable(sense);
    if (no_links && is_cont && ub >= kBig) return unsuitable(sense);
  }
  return 0;
}

// Verdict on the whole row (rhs0: its right-hand side as given): 0 to
// keep the rewrite, else the result to return.
int scan_verdict(const tally &T, const rewrite &R, double rhs0, const subst &S) {
  if (T.live == 0 || (!T.usable && T.extra == 0)) return KREL_UNUSABLE;
  if (T.cont == 0 && T.fixed == 0) return KREL_NOTHING_NEW;
  if ((rhs0 - T.act) * R.t < -S.ft && T.extra == 0) return KREL_NOTHING_NEW;
  if (S.mode == 2 && T.charged == 0) return KREL_NOTHING_NEW;
  return 0;
}

// A bound of column j through the row r = -(link + 1) (lower: x >= ..., else
// x <= ...). Only a row whose unfixed columns are j and at most one other
// serves; a row whose sense gives the bound the other way keeps the term.
void row_implied(rewrite &R, subst &S, int j, double a, int link, bool lower) {
  const bnbdata *bnb = R.bnb;
  const int r = -link - 1;
  const lmat *ar = bnb->lp.arow;
  if (!ar || r < 0 || r >= bnb->lp.m) return merge(R, j, a);
  double ax = 0, ay = 0;
  int y = -1, count = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int c = ar->indices[p];
    if (R.lb[c] == R.ub[c]) continue;
    ++count;
    if (c == j) ax = ar->values[p];
    else y = c, ay = ar->values[p];
  }
  if (ax == 0 || count > 2) {
    S.abandon = true;
    return;
  }
  if (count == 1) return merge(R, j, a);
  const int type = bnb->lp.rowtype[r];
  // x's bound from row r points the way we need only for these signs.
  const bool ok =
      type == LPD_ROW_EQ || (lower ? (type == LPD_ROW_LE ? ax < 0 : type == LPD_ROW_GE && ax > 0)
                                   : (type == LPD_ROW_LE ? ax > 0 : type == LPD_ROW_GE && ax < 0));
  if (!ok) return merge(R, j, a);
  merge(R, y, -ay * a / ax);
  R.rhs -= a * R.cg->row_rhs[r] / ax;
}

// Term on the side where its lower bounds relax the row.
void lower_side(rewrite &R, const subst &C, subst &S, int j, double a) {
  const cutgenar *cg = R.cg;
  const double lb = R.lb[j], ub = R.ub[j], xj = R.x[j];
  const int ll = R.ivlb[j], ul = R.ivub[j];
  const bool keep_strict = C.newer ? C.mode == 1 : C.mode != 1;
  if (ll < 0) return row_implied(R, S, j, a, ll, true);
  if (valid_code(ll, R.n) && cg->ivlb_coef) {
    const literal y = decode(ll, R.n);
    const double v = lit_value(R, y), cL = lower_coef(R, j);
    bool use = xj >= cL * v - C.ft && !is_fixed(R, y.col);
    if (C.newer && C.mode == 1 && xj > cL * v + C.ft) use = false, S.strict = true;
    if (use) return substitute(R, a, cL, y);
    if (!C.newer && lb > -kBig && xj > lb + C.ft) S.retry_strict = true;
    if (lb <= -kBig || (xj > lb + C.ft && keep_strict)) return merge(R, j, a);
    if (xj > lb + C.ft) S.strict = true;
    return move_to(R, a, lb);
  }
  if (valid_code(ul, R.n) && !(R.flags[j] & 2) && ll == 0) {
    const literal y = decode(ul, R.n);
    const double v = lit_value(R, y), yub = R.ub[y.col];
    // x >= ub (y - 1) needs x >= 0 whatever y is.
    if (C.mode == 1 && lb >= 0 && xj <= v * ub + C.ft && !is_fixed(R, y.col) && yub <= 1 &&
        v >= yub - C.it) {
      if (y.comp) return merge(R, y.col, -a * ub);
      R.rhs += a * ub;
      return merge(R, y.col, a * ub);
    }
    if (lb <= -kInf) return merge(R, j, a);
    return move_to(R, a, lb);
  }
  if (ul < 0 || lb <= -kInf) {
    if (lb <= -kInf) return merge(R, j, a);
    return move_to(R, a, lb);
  }
  if (!C.newer) {
    if (xj > lb + C.ft) return merge(R, j, a);
    return move_to(R, a, lb);
  }
  if (C.mode == 1 && xj > lb + C.ft) {
    S.strict = true;
    return merge(R, j, a);
  }
  move_to(R, a, lb);
  (void)ub;
}

// Term on the side where its upper bounds relax the row.
void upper_side(rewrite &R, const subst &C, subst &S, int j, double a) {
  const double ub = R.ub[j], xj = R.x[j];
  const int ul = R.ivub[j];
  if (ul < 0) return row_implied(R, S, j, a, ul, false);
  if (valid_code(ul, R.n)) {
    const literal y = decode(ul, R.n);
    const double v = lit_value(R, y), cU = upper_coef(R, j);
    bool use = (xj <= cU * v + C.ft && !is_fixed(R, y.col)) || cU >= kHuge;
    if (C.newer && C.mode == 1 && xj < cU * v - C.ft) use = false, S.strict = true;
    if (use) return substitute(R, a, cU, y);
    if (!C.newer) {
      if (ub < kBig && xj < ub - C.ft) S.retry_strict = true;
      if (ub >= kBig || (xj < ub - C.ft && C.mode != 1)) return merge(R, j, a);
      if (xj < ub - C.ft) S.strict = true;
      return move_to(R, a, ub);
    }
    if (ub < kBig && (xj >= ub - C.ft || C.mode != 1)) return move_to(R, a, ub);
    return merge(R, j, a);
  }
  if (ub >= kInf) return merge(R, j, a);
  if (!C.newer) {
    if (xj < ub - C.ft) return merge(R, j, a);
    return move_to(R, a, ub);
  }
  if (C.mode == 1 && xj < ub - C.ft) {
    S.strict = true;
    return merge(R, j, a);
  }
  move_to(R, a, ub);
}

// The row's spread at its minimum activity, as drop_small_terms reads it.
struct spread {
  double J;
  bool unbounded = false;  // a term has no finite bound on its minimum side
};

// Clears the position marks and moves the terms of magnitude above zt to
// didx and da (which may be the row itself), the row then reading from
// there; returns the smallest kept |a| (0 when none).
double drop_tiny_marked(rewrite &R, double zt, int *didx, double *da) {
  int w = 0;
  double amin = 0;
  for (int k = 0; k < R.nout; ++k) {
    const int j = R.idx[k];
    if (j < R.n) R.pos[j] = 0;
    const double c = R.a[k], v = std::fabs(c);
    if (v <= zt) continue;
    amin = w == 0 ? v : std::min(amin, v);
    didx[w] = j, da[w++] = c;
  }
  R.nout = w;
  R.idx = didx, R.a = da;
  return amin;
}

// The row's spread at its minimum activity, summed over its terms in order.
spread row_spread(const rewrite &R) {
  double J = R.t * R.rhs;
  for (int k = 0; k < R.nout; ++k) {
    const int j = R.idx[k];
    const double app = R.t * R.a[k];
    const double lb = j < R.n ? R.lb[j] : 0.0, ub = j < R.n ? R.ub[j] : kHuge;
    if (app > 0) {
      if (lb <= -kBig) return spread{J, true};
      J -= app * lb;
    } else if (app < 0) {
      if (j >= R.n || ub >= kBig) return spread{J, true};
      J -= app * ub;
    }
  }
  return spread{J, false};
}

// Moves terms too small to matter to their minimum-activity bound.
void drop_small_terms(rewrite &R, const subst &S, double amin, const spread &D) {
  if (D.unbounded) return;
  const double J = D.J;
  if (!(J >= 1)) return;
  const double Jt = S.newer ? std::min(J, 1e6) : J;
  if (!(amin <= std::min(Jt * 1e-8, 1e-4))) return;
  const double theta = S.newer ? std::min(Jt * 1e-6, 1e-4) : std::min(Jt * 1e-8, 1e-4);
  int w = 0;
  for (int k = 0; k < R.nout; ++k) {
    const int j = R.idx[k];
    const double v = R.a[k];
    if (j < R.n) {
      const double lb = R.lb[j], ub = R.ub[j], range = ub - lb;
      if (range <= kBig && std::fabs(v) * std::max(0.1, range) <= theta) {
        R.rhs -= v * (R.t * v > 0 ? lb : ub);
        continue;
      }
    }
    R.idx[w] = j, R.a[w++] = v;
  }
  R.nout = w;
}

// The suitability test and the rewrite share one walk over the row: the
// rewritten terms go to a scratch row first, so that a row found unsuitable
// part way (or at the end) is left as it was. Once a row-implied link is
// abandoned only the test goes on.
int int_cov_bou(const bnbdata *bnb, const cutgenar *cg, int *nnz, int sense, int *idx, double *a,
                double *rhs, const double *x, int *pos, subst &S, bool retry) {
  // The settings are read from a local copy: no store into the row or
  // the marks, nor a call, can then make them be read again.
  const subst C = S;
  const int len = *nnz;
  stack_buffer<int, 256> out_idx(std::max(len, 0));
  stack_buffer<double, 256> out_a(std::max(len, 0));
  rewrite R{bnb, cg,        x, out_idx.data(),      out_a.data(), *rhs,
            pos, bnb->lp.n, 0, sense == -1 ? -1 : 1};
  tally T;
  const int n = R.n;
  const double t = R.t;
  // A relaxed term stays in the row only away from its bound, and in the
  // second form only in its second pass.
  const bool keep_away = !C.newer || C.mode == 1, mark_away = C.newer && C.mode == 1;
  for (int k = 0; k < len; ++k) {
    const int j = idx[k];
    const double v = a[k];
    if (j >= n) {
      ++T.extra, ++T.live;
      if (!S.abandon) merge(R, j, v);
      continue;
    }
    T.act += v * x[j];
    if (is_fixed(R, j)) {
      ++T.fixed;
      continue;
    }
    const double ap = t * v;
    if ((R.ivlb[j] | R.ivub[j]) == 0) {
      // A column without links (most terms of many rows) needs no more of
      // the suitability test than its kind and its bound on the side the
      // relaxation needs. An integer column stays in the row.
      ++T.live;
      if (is_int(R, j)) {
        T.usable = true;
        if (!S.abandon) merge(R, j, v);
        continue;
      }
      // A continuous one is replaced by that bound unless the point lies
      // away from it. The sides follow no pattern, so both are read and
      // the term's own is chosen without a branch.
      ++T.cont;
      if (!(ap > 0) && !(ap < 0)) continue;  // a zero (or no number) has no side
      const double lb = R.lb[j], ub = R.ub[j], xj = R.x[j];
      const bool lower = ap > 0;
      if ((lower & (lb <= -kBig)) | (!lower & (ub >= kBig))) {
        clear_marks(R);
        return unsuitable(sense);
      }
      if (S.abandon) continue;
      const bool away = (lower & (xj > lb + C.ft)) | (!lower & (xj < ub - C.ft));
      if (mark_away & away) S.strict = true;
      if (keep_away & away)
        merge(R, j, v);
      else
        R.rhs -= v * bit_select::pick(lower, lb, ub);
      continue;
    }
    if (int r = scan_term(R, sense, C, T, j, ap)) {
      clear_marks(R);
      return r;
    }
    if (S.abandon) continue;
    if (C.mode == 2 && fixed_charge(R, j, ap, C.zt)) continue;  // x >= 0 is all it keeps
    // A column with links: its side of the row tells which may replace it.
    if (ap > 0)
      lower_side(R, C, S, j, v);
    else if (ap < 0)
      upper_side(R, C, S, j, v);
  }
  if (int r = scan_verdict(T, R, *rhs, C)) {
    clear_marks(R);
    return r;
  }
  if (S.abandon) {
    // The row keeps the terms rewritten so far, as a rewrite in place would.
    drop_tiny_marked(R, -1.0, idx, a);
    *nnz = 0, *rhs = 0;
    return KREL_UNUSABLE;
  }
  // Only a row whose smallest term is at most 1e-4 can have terms small
  // enough to move, so only such a row needs its spread.
  const double amin = drop_tiny_marked(R, C.zt, idx, a);
  if (amin <= 1e-4) drop_small_terms(R, C, amin, row_spread(R));
  if (C.mode == 1 && (C.newer || retry) && !S.strict) {
    *nnz = 0;
    return KREL_NOTHING_NEW;
  }
  *nnz = R.nout, *rhs = R.rhs;
  return KREL_DONE;
}

subst make_subst(const bnbdata *bnb, bool newer, int mode) {
  return subst{newer, mode, bnb->zero_tol, std::max(1e-5, bnb->feas_tol),
               std::max(1e-4, bnb->inttol), false, false, false};
}

}  // namespace

int gen_int_cov_bou(const bnbdata *bnb, const cutgenar *cg, int *nnz, int sense, int row,
                    int *idx, const double *x0, double *a, double *rhs, const double *x,
                    double *work, int *pos, int mode, int retry, int *retry_new) {
  (void)row, (void)x0, (void)work;
  subst S = make_subst(bnb, false, mode == 1 ? 1 : 0);
  const int rc = int_cov_bou(bnb, cg, nnz, sense, idx, a, rhs, x, pos, S, retry != 0);
  // The second pass runs the same suitability scan and abandons the row
  // where the first did; otherwise it ends with nothing new unless a term
  // is relaxed away from its bound there.
  if (retry_new) *retry_new = rc != KREL_DONE || S.abandon ? 0 : S.retry_strict;
  return rc;
}

int gen_int_cov_bou_new(const bnbdata *bnb, const cutgenar *cg, int *nnz, int sense, int row,
                        int *idx, const double *x0, double *a, double *rhs, const double *x,
                        double *work, int *pos, int mode) {
  (void)row, (void)x0, (void)work;
  subst S = make_subst(bnb, true, mode);
  return int_cov_bou(bnb, cg, nnz, sense, idx, a, rhs, x, pos, S, false);
}

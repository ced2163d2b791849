// Variable upper bounds x <= ub(x) y of one binary y (two-term rows of
// class 12, x from zero):
//  - with row aggregation on, many of them become the one row
//    sum x - (sum ub(x)) y <= 0 (the same points: at y = 0 every x is 0,
//    at y = 1 the row holds by the bounds); bounds far smaller than the
//    largest stay out of the sum;
//  - a binary whose only such row reads x <= ub(x) (1 - y) is complemented
//    (y = 1 - y', pushed), so the row reads x <= ub(x) y';
//  - another row h of y holding x bounds x at y = 1 by what h's other
//    terms leave it (x is 0 at y = 0 anyway): x <= max((E - a) / c, 0);
//  - a cost-free y of only that row and an equality y = t1 + t2 (unit
//    terms) is eliminated into the bound row: x <= ub(x) (t1 + t2), and
//    the equality keeps t1 + t2 <= 1.
//  - with row aggregation off, a recorded x leaves an exact switch row
//    sum a x + e y <= 0 of y (class 19; e y covers the others' largest
//    activity): x is 0 at y = 0 by its bound row, and at y = 1 the row
//    still holds by the bounds once e rises by a ub(x).
//  - a column x in several switch rows of y (rows that force their terms
//    to 0 at y = 0) but without a bound row of y keeps one of them and
//    leaves the exact others the same way.
// The complement and the elimination push their records.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kAggregateBit = 256;      // prelevel bit of row aggregation
constexpr double kRatioSpread = 50;     // bounds this far below the largest count as small
constexpr double kMaxBoundSum = 1e8;    // sums beyond this are not filtered
constexpr int kManyRows = 20;           // this many rows aggregate whatever the spread
constexpr double kMaxWeight = 100000;   // rows times bound sum stays below this
constexpr double kInfBound = 1e28;      // bounds beyond this are infinite
constexpr double kMinStep = 1;          // a new bound must gain this much (or reach 0)
constexpr double kWideBound = 1e6;      // implied bounds from here up are not worth writing
constexpr int kBestUpper = 4;           // best_bounds_j: an upper bound was implied

bool readable(const lpdata *lp, int i, const std::vector<char> &seen) {
  return row_live(lp, i) && !row_nl(lp, i) && !(lp->rowflags[i] & ROWF_SCLINK) && !seen[i];
}

bool inequality(const lpdata *lp, int i) { return lp->rowtype[i] == 1 || lp->rowtype[i] == -1; }

// The other live column of a two-term row i of y; -1 none.
int partner(const predata *pd, int i, int y, double *coef) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    if (k != y && pd->colcnt[k] >= 0 && ar->values[q] != 0.0) {
      *coef = ar->values[q];
      return k;
    }
  }
  return -1;
}

struct vub_rec {
  int row, x;
  double ub;
};

// A list in push order whose first N items sit on the stack: the lists
// below are short for nearly every binary, and one heap block each per
// binary was most of their cost.
template <class T, size_t N>
class short_list {
 public:
  void push(const T &v) {
    if (n_ < N)
      small_[n_] = v;
    else
      big_.push_back(v);
    ++n_;
  }
  size_t size() const { return n_; }
  const T &operator[](size_t i) const { return i < N ? small_[i] : big_[i - N]; }
  T &operator[](size_t i) { return i < N ? small_[i] : big_[i - N]; }

 private:
  T small_[N];
  std::vector<T> big_;
  size_t n_ = 0;
};

struct vub_scan {
  std::vector<vub_rec> recs;  // rows x <= ub(x) y, one per partner
  std::vector<int> vb_rows;   // every class-12 row of y
};

// [n] column marks of one binary's scan, zero between uses: the pass
// calls the scan for every binary, and a model-sized array cleared for
// each made the pass quadratic in the columns.
std::vector<char> &column_marks(int n) {
  thread_local std::vector<char> marks;
  if (marks.size() < static_cast<size_t>(n)) marks.resize(static_cast<size_t>(n), 0);
  return marks;
}

// The scan of binary y into s (its lists emptied first: the pass keeps one
// scan for all its binaries).
void scan(const predata *pd, int y, const std::vector<char> &seen, vub_scan &s) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  s.recs.clear(), s.vb_rows.clear();
  std::vector<char> &taken = column_marks(lp->n);
  for (int p = ac->starts[y]; p < ac->starts[y + 1]; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || !readable(lp, i, seen)) continue;
    if (static_cast<unsigned char>(lp->rowclass[i]) != RCLS_VARBOUND) continue;
    s.vb_rows.push_back(i);
    double b = 0.0;
    const int x = partner(pd, i, y, &b);
    const int t = lp->rowtype[i];
    if (x < 0 || taken[x] || !inequality(lp, i) || std::fabs(pd->rhs[i]) > pd->par.ztol) continue;
    if (a * t >= 0 || b * t <= 0 || !(pd->ub[x] < kInfBound) || pd->lb[x] < 0) continue;
    if (std::fabs(a / b + pd->ub[x]) > pd->par.ztol) continue;
    taken[x] = 1;
    s.recs.push_back({i, x, pd->ub[x]});
  }
  for (const vub_rec &r : s.recs) taken[r.x] = 0;
}

// ---- Aggregation -------------------------------------------------------------

// The rows the aggregation takes, after leaving out small bounds.
std::vector<vub_rec> aggregated_rows(const std::vector<vub_rec> &all) {
  double umax = 0, umin = kInfBound, S = 0;
  for (const vub_rec &r : all) umax = std::max(umax, r.ub), umin = std::min(umin, r.ub), S += r.ub;
  const int W = static_cast<int>(all.size());
  if (!(umax > kRatioSpread * umin && S < kMaxBoundSum)) return all;
  int small = 0, ones = 0;
  for (const vub_rec &r : all)
    small += kRatioSpread * r.ub < umax, ones += std::fabs(r.ub - 1) <= 0.5;
  std::vector<vub_rec> out;
  if (2 * small < W - 1 && W >= kManyRows) {
    for (const vub_rec &r : all)
      if (!(kRatioSpread * r.ub < umax)) out.push_back(r);
    return out;
  }
  if (ones > 2) {
    for (const vub_rec &r : all)
      if (std::fabs(r.ub - 1) <= 0.5) out.push_back(r);
    return out;
  }
  return all;
}

// sum x - S y <= 0 in the first row, the other rows deleted. 1 done, 0 not.
int aggregate(predata *pd, presize *ps, int y, const std::vector<vub_rec> &all,
              std::vector<char> &seen) {
  lpdata *lp = pd->lp;
  const std::vector<vub_rec> rows = aggregated_rows(all);
  const int W = static_cast<int>(rows.size());
  if (W < 2 || W == pd->colcnt[y]) return 0;
  double umax = 0, umin = kInfBound, S = 0;
  for (const vub_rec &r : rows) umax = std::max(umax, r.ub), umin = std::min(umin, r.ub), S += r.ub;
  if (!(umax <= kRatioSpread * umin || W > kManyRows) || !(W * S < kMaxWeight)) return 0;
  const int r0 = rows[0].row;
  if (!make_room_row(lp, pd->colcnt, r0, W - 1)) {
    if (pd->rowroom) pd->rowroom[r0] += W - 1, ++pd->nroomreq;
    return 0;
  }
  for (int t = 1; t < W; ++t)
    delete_row(rows[t].row, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "sp3");
  set_both(lp, r0, rows[0].x, 1.0);
  set_both(lp, r0, y, -S);
  for (int t = 1; t < W; ++t) {
    const int x = rows[t].x;
    // The deleted row's slot of x takes the entry.
    col_insert_entry(pd, x, r0, 1.0);
    row_insert_entry(lp, pd->colcnt, r0, x, 1.0);
    ++pd->colcnt[x], ++ps->nnzA, ++lp->row_nnz[r0];
  }
  lp->rowtype[r0] = 1;
  pd->rhs[r0] = 0.0;
  lp->rowclass[r0] = static_cast<char>(RCLS_MIXED);
  flag_unsafe(lp, r0);
  refresh_row(pd, r0);
  seen[r0] = 1;
  return 1;
}

// ---- Switch-row substitution ------------------------------------------------

// Largest activity of row i's terms other than y, oriented to a <=-row
// (sign s); false when a term is unbounded or can go below 0.
// The sum is kept in a local and stored at the exits: stored through mx
// on every term it would wait for its own store each step.
bool switch_terms_max(const predata *pd, int i, int y, double s, double *mx) {
  const lmat *ar = pd->lp->arow;
  const int *idx = ar->indices, *colcnt = pd->colcnt;
  const double *val = ar->values, *lb = pd->lb, *ub = pd->ub;
  double sum = 0.0;
  for (int q = ar->starts[i], end = ar->starts[i + 1]; q < end; ++q) {
    const int k = idx[q];
    const double v = s * val[q];
    if (k == y || v == 0.0 || colcnt[k] < 0) continue;
    if (v < 0 || lb[k] != 0.0 || !(ub[k] < kInfBound)) return *mx = sum, false;
    sum += v * ub[k];
  }
  *mx = sum;
  return true;
}

// Whether R reads sum a x + e y <= 0 (oriented, sign s) with every a
// positive on a column from 0: at y = 0 it holds all its terms at 0.
bool forces_zero(const predata *pd, int R, int y, double *s) {
  const lpdata *lp = pd->lp;
  if (!inequality(lp, R) || std::fabs(pd->rhs[R]) > pd->par.ztol) return false;
  *s = lp->rowtype[R] == 1 ? 1.0 : -1.0;
  double mx = 0.0;
  return *s * row_entry(lp, R, y) < 0 && switch_terms_max(pd, R, y, *s, &mx);
}

// Removes x (coefficient a, oriented) from switch row R of y, whose y
// coefficient e rises by a ub(x).
void drop_from_switch_row(predata *pd, presize *ps, int R, int y, int x, double s, double a) {
  lpdata *lp = pd->lp;
  const double e2 = s * row_entry(lp, R, y) + a * pd->ub[x];
  set_both(lp, R, x, 0.0);
  --pd->colcnt[x], --ps->nnzA, --lp->row_nnz[R];
  if (std::fabs(e2) <= pd->par.ztol) {
    set_both(lp, R, y, 0.0);
    --pd->colcnt[y], --ps->nnzA, --lp->row_nnz[R];
  } else {
    set_both(lp, R, y, s * e2);
  }
  flag_unsafe(lp, R);
  refresh_row(pd, R);
}

// Whether switch row R (sign s) is exact: -e covers its terms' largest
// activity, so at y = 1 the bounds alone meet it.
bool exact_switch(const predata *pd, int R, int y, double s) {
  double mx = 0.0;
  return switch_terms_max(pd, R, y, s, &mx) && mx <= -s * row_entry(pd->lp, R, y) + pd->par.feastol;
}

// The answers of forces_zero for one binary y over the rows its link pass
// asks about, by row: 0 not asked yet, 1 or -1 a forcing row of that
// orientation, 2 none. Only a drop from a row changes what the row answers
// (no other row's entries, bounds or presence move), and the drop forgets
// it; the marks are zero again when the pass is done.
class forcing_memo {
 public:
  // The marks are reached through their first element: the pass sizes
  // nothing while the memo lives.
  forcing_memo(const predata *pd, int y) : pd_(pd), y_(y), mark_(row_marks(pd->lp->m)) {}
  ~forcing_memo() {
    for (size_t t = 0; t < asked_.size(); ++t) mark_[asked_[t]] = 0;
  }
  forcing_memo(const forcing_memo &) = delete;
  forcing_memo &operator=(const forcing_memo &) = delete;
  bool forces(int R, double *s) {
    const signed char k = mark_[R];
    if (k == 1 || k == -1) return *s = k, true;
    if (k == 2) return false;
    const bool f = forces_zero(pd_, R, y_, s);
    mark_[R] = f ? (*s > 0 ? 1 : -1) : 2;
    asked_.push(R);
    return f;
  }
  void forget(int R) { mark_[R] = 0; }

 private:
  static signed char *row_marks(int m) {
    thread_local std::vector<signed char> marks;
    if (marks.size() < static_cast<size_t>(m)) marks.resize(static_cast<size_t>(m), 0);
    return marks.data();
  }
  const predata *pd_;
  int y_;
  signed char *mark_;
  short_list<int, 64> asked_;
};

// Column x (no bound row of y) in two or more switch rows of y keeps the
// first inexact one (else the last) and leaves the other exact ones. 1 done.
// Exactness is asked only of a column with two links or more, once per
// link: a drop from one row moves neither another row's entries nor the
// bounds and presence of its columns (x keeps an entry in the kept row),
// so the answers hold through the drops.
int drop_redundant_links(predata *pd, presize *ps, int y, int x, std::vector<char> &seen,
                         forcing_memo &fm) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  if (col_nl(lp, x) || pd->lb[x] != 0.0 || !(pd->ub[x] < kInfBound)) return 0;
  struct link {
    int row;
    double s;  // orientation of the row
    bool exact;
  };
  short_list<link, 16> links;
  for (int p = ac->starts[x]; p < ac->starts[x + 1]; ++p) {
    const int R = ac->indices[p];
    double s = 0.0;
    if (ac->values[p] == 0.0 || !readable(lp, R, seen) || !fm.forces(R, &s)) continue;
    links.push({R, s, false});
  }
  if (links.size() < 2) return 0;
  int kept = -1;
  for (size_t t = 0; t < links.size(); ++t) {
    link &l = links[t];
    l.exact = exact_switch(pd, l.row, y, l.s);
    if (kept < 0 && !l.exact) kept = l.row;
  }
  if (kept < 0) kept = links[links.size() - 1].row;
  int changed = 0;
  for (size_t t = 0; t < links.size(); ++t) {
    const link &l = links[t];
    if (l.row == kept || !l.exact) continue;
    drop_from_switch_row(pd, ps, l.row, y, x, l.s, l.s * row_entry(lp, l.row, x));
    fm.forget(l.row);
    changed = 1;
  }
  return changed;
}

// The columns of y's switch rows without a bound row of y. 1 when any
// left a row.
int drop_redundant_links_of(predata *pd, presize *ps, int y, const std::vector<vub_rec> &recs,
                            std::vector<char> &seen) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol, *ar = lp->arow;
  std::vector<char> &done = column_marks(lp->n);
  for (const vub_rec &r : recs) done[r.x] = 1;
  done[y] = 1;
  short_list<int, 32> cols;
  forcing_memo fm(pd, y);
  for (int p = ac->starts[y]; p < ac->starts[y + 1]; ++p) {
    const int R = ac->indices[p];
    double s = 0.0;
    if (ac->values[p] == 0.0 || !readable(lp, R, seen) || !fm.forces(R, &s)) continue;
    for (int q = ar->starts[R]; q < ar->starts[R + 1]; ++q) {
      const int k = ar->indices[q];
      if (ar->values[q] != 0.0 && pd->colcnt[k] > 1 && !done[k]) done[k] = 1, cols.push(k);
    }
  }
  for (const vub_rec &r : recs) done[r.x] = 0;
  done[y] = 0;
  for (size_t t = 0; t < cols.size(); ++t) done[cols[t]] = 0;
  int changed = 0;
  for (size_t t = 0; t < cols.size(); ++t)
    changed |= drop_redundant_links(pd, ps, y, cols[t], seen, fm);
  return changed;
}

// x (held by x <= ub(x) y) leaves the first exact switch row R of y it is
// in: sum a x + e y <= 0 (oriented) with -e at least the terms' largest
// activity becomes the same row without a x and with e + a ub(x); it is
// still exact, so its class stays and the next held column can leave it.
// 1 done.
int substitute_in_switch_row(predata *pd, presize *ps, int y, const vub_rec &rec,
                             std::vector<char> &seen) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  const int x = rec.x;
  for (int p = ac->starts[x]; p < ac->starts[x + 1]; ++p) {
    const int R = ac->indices[p];
    double s = 0.0;
    if (ac->values[p] == 0.0 || R == rec.row || !readable(lp, R, seen)) continue;
    if (static_cast<unsigned char>(lp->rowclass[R]) != RCLS_VUB_EXACT) continue;
    if (!forces_zero(pd, R, y, &s) || !exact_switch(pd, R, y, s)) continue;
    drop_from_switch_row(pd, ps, R, y, x, s, s * ac->values[p]);
    return 1;
  }
  return 0;
}

// Each recorded partner leaves one switch row of y. 1 when any did.
int substitute_switch_rows(predata *pd, presize *ps, int y, const std::vector<vub_rec> &recs,
                           std::vector<char> &seen) {
  int changed = 0;
  for (const vub_rec &r : recs)
    if (pd->colcnt[r.x] > 1 && pd->colcnt[y] > 1)
      changed |= substitute_in_switch_row(pd, ps, y, r, seen);
  return changed;
}

// ---- Complement and bounds ---------------------------------------------------

// y = 1 - y' when its one class-12 row reads x <= ub(x) (1 - y). 1 done,
// 0 not, 3 push failed.
int complement(predata *pd, int y, int b) {
  lpdata *lp = pd->lp;
  const double a = row_entry(lp, b, y);
  if (!inequality(lp, b) || col_nl(lp, y)) return 0;
  if (!(std::fabs(pd->rhs[b]) > pd->par.feastol) || !(std::fabs(pd->rhs[b] - a) < pd->par.ztol))
    return 0;
  const int r = move_mul_j(pd, y, lp, pd->ip, pd->rhs, pd->cost, 1.0, -1.0, pd->lb, pd->ub,
                           pd->colcnt, &pd->par, &pd->prestate.stack);
  if (r == 3) return PRESOLVE_PASS_NOMEM;
  return r == 0 ? 1 : 0;
}

// Whether b reads x <= ub(x) y with x from zero; x and its coefficient out.
bool exact_vub(const predata *pd, int b, int y, int *x) {
  const lpdata *lp = pd->lp;
  double beta = 0.0;
  *x = partner(pd, b, y, &beta);
  const double alpha = row_entry(lp, b, y);
  const int s = lp->rowtype[b];
  if (*x < 0 || pd->colcnt[*x] <= 0 || !inequality(lp, b)) return false;
  if (!(std::fabs(pd->rhs[b]) < pd->par.feastol) || alpha * s >= 0 || s * beta <= 0) return false;
  return pd->lb[*x] == 0.0 && std::fabs(alpha / beta + pd->ub[*x]) < pd->par.ztol;
}

// Lowers x's upper bound to t (integers rounded down). 1 when it moved.
int lower_ub(predata *pd, int x, double t) {
  if (is_int(pd, x)) t = std::floor(t + pd->par.inttol);
  if (!(t < pd->ub[x])) return 0;
  set_ub(pd, x, t);
  return 1;
}

// Row h of y (coefficient a) holding x (coefficient c): at y = 1 the row's
// other terms leave x at most (E - a) / c. 1 when x's bound moved.
int bound_from_row(predata *pd, int h, int x, double a) {
  lpdata *lp = pd->lp;
  const double c = row_entry(lp, h, x);
  const int s = lp->rowtype[h];
  if (c == 0.0 || !inequality(lp, h) || s * a <= 0 || a * c <= 0) return 0;
  if (lp->rowflags[h] & ROWF_UNSAFE) refresh_row(pd, h);
  const row_wo w = row_without(pd, h, x, c);
  // Every term but x finite on that side, the slack too (it is finite on
  // the side the row is bounded from).
  const int others = lp->row_nnz[h] - 1;
  if ((s < 0 ? w.nmax : w.nmin) != others) return 0;
  const double E = s < 0 ? w.maxres : w.minres;
  const double t = std::max((E - a) / c, 0.0);
  if (!(t <= pd->ub[x] - kMinStep || t == 0.0)) return 0;
  return lower_ub(pd, x, t);
}

// Row h of y holding x is a >= row whose maximum activity has one infinite
// term: the first continuous column w behind that term takes the upper
// bound its rows imply (rows of this scan left out), when below kWideBound.
// Every row's implied bound holds at every point, so no point is lost. 1
// when w's bound moved.
int bound_open_term(predata *pd, int h, int x, const std::vector<char> &seen) {
  lpdata *lp = pd->lp;
  if (lp->rowtype[h] != LPD_ROW_GE || row_entry(lp, h, x) == 0.0) return 0;
  if (lp->rowflags[h] & ROWF_UNSAFE) refresh_row(pd, h);
  if (lp->row_nnz[h] != lp->row_nmax[h] + 1) return 0;
  const lmat *ar = lp->arow;
  int w = -1;
  for (int q = ar->starts[h]; q < ar->starts[h + 1] && w < 0; ++q) {
    const int j = ar->indices[q];
    const double v = ar->values[q];
    if (v == 0.0 || pd->colcnt[j] <= 0 || is_int(pd, j)) continue;
    if ((v < 0 && pd->lb[j] <= -kInfBound) || (v > 0 && pd->ub[j] >= kInfBound)) w = j;
  }
  if (w < 0) return 0;
  std::vector<int> skip(seen.begin(), seen.end());
  double lo = 0.0, up = 0.0;
  const int fl = best_bounds_j(lp, pd->ip, pd->lb, pd->ub, pd->rhs, w, skip.data(), &lo, &up);
  if (!(fl & kBestUpper) || !(up < kWideBound) || !(up < pd->ub[w])) return 0;
  set_ub(pd, w, up);
  return 1;
}

// ---- Elimination through a partition row ----------------------------------

// The two other live terms of equality h (unit coefficients on integer
// columns), or false.
bool two_unit_terms(const predata *pd, int h, int y, std::vector<std::pair<int, double>> *t) {
  const lmat *ar = pd->lp->arow;
  t->clear();
  for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q) {
    const int k = ar->indices[q];
    if (k == y || ar->values[q] == 0.0 || pd->colcnt[k] < 0) continue;
    if (!is_int(pd, k) || std::fabs(std::fabs(ar->values[q]) - 1) > pd->par.ztol) return false;
    t->push_back({k, ar->values[q]});
  }
  return t->size() == 2;
}

// A cost-free binary y of exactly the rows b (x <= ub(x) y) and the
// equality h: a y + u1 t1 + u2 t2 = r (unit coefficients) is eliminated:
// y = (r - u1 t1 - u2 t2) / a goes into b, and h keeps y's range, the side
// of it that the terms' activity does not already give. 1 done, 0 not, 3
// push failed.
int eliminate_through_partition(predata *pd, presize *ps, int y, int b, int x, int h, double a,
                                std::vector<char> &seen) {
  lpdata *lp = pd->lp;
  std::vector<std::pair<int, double>> t;
  if (lp->rowtype[h] != 0 || pd->colcnt[y] != 2 || std::fabs(pd->cost[y]) >= pd->par.ztol) return 0;
  if (std::fabs(std::fabs(a) - 1) > pd->par.ztol || row_entry(lp, h, x) != 0.0) return 0;
  if (!two_unit_terms(pd, h, y, &t) || matrix_spare(lp->acol) < 2) return 0;
  // y = (r - s) / a with s = u1 t1 + u2 t2 in [smin, smax]: y >= 0 must
  // follow from the terms' range, y <= 1 is what h keeps.
  const double r = pd->rhs[h];
  if (std::fabs(r - std::round(r)) > pd->par.feastol) return 0;  // y would not be integral
  double smin = 0.0, smax = 0.0;
  for (auto [k, u] : t)
    smin += u > 0 ? u * pd->lb[k] : u * pd->ub[k], smax += u > 0 ? u * pd->ub[k] : u * pd->lb[k];
  const double ft = pd->par.feastol;
  if (a < 0 ? smin < r - ft : smax > r + ft) return 0;
  std::vector<std::pair<int, int>> need{{t[0].first, 1}, {t[1].first, 1}};
  if (!make_rewrite_room(pd, b, 1, need)) return 0;
  if (!store_elimination_row(pd, &pd->prestate.stack, lp, pd->lb, pd->ub, pd->cost, a, pd->rhs,
                             pd->colcnt, 0, h, y, ps, 0))
    return PRESOLVE_PASS_NOMEM;
  const double alpha = row_entry(lp, b, y), beta = row_entry(lp, b, x);
  std::vector<std::pair<int, double>> be{{x, beta}};
  for (auto [k, u] : t) be.push_back({k, -alpha * u / a});
  const double brhs = pd->rhs[b] - alpha * r / a;
  // y leaves both rows and the model.
  set_both(lp, b, y, 0.0), set_both(lp, h, y, 0.0);
  --lp->row_nnz[b], --lp->row_nnz[h], ps->nnzA -= 2;
  pd->colcnt[y] = -1;
  --ps->nvars, --ps->nint;
  if (pd->isbin && pd->isbin[y]) pd->isbin[y] = 0, --ps->nbin;
  rewrite_row(pd, ps, b, be);
  pd->rhs[b] = brhs;
  // h: (r - s) / a <= 1, that is s <= r - a (a < 0) or s >= r - a (a > 0).
  lp->rowtype[h] = a < 0 ? 1 : -1;
  pd->rhs[h] = r - a;
  ++lp->row_nnz[h];  // the slack of the inequality
  for (int i : {b, h}) {
    lp->rowclass[i] = static_cast<char>(RCLS_MIXED);
    flag_unsafe(lp, i);
    refresh_row(pd, i);
    seen[i] = 1;
  }
  return 1;
}

int tighten_partner(predata *pd, presize *ps, int y, int b, std::vector<char> &seen) {
  lpdata *lp = pd->lp;
  int x = -1;
  if (!exact_vub(pd, b, y, &x)) return 0;
  int changed = 0;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[y]; p < ac->starts[y + 1]; ++p) {
    const int h = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || h == b || !readable(lp, h, seen)) continue;
    if (static_cast<unsigned char>(lp->rowclass[h]) == RCLS_VARBOUND) continue;
    if (lp->rowtype[h] != 0) {
      const int moved = bound_from_row(pd, h, x, a);
      changed |= moved ? moved : bound_open_term(pd, h, x, seen);
      continue;
    }
    const int r = eliminate_through_partition(pd, ps, y, b, x, h, a, seen);
    PRESOLVE_TRY(r);
    if (r) return 1;
  }
  return changed;
}

}  // namespace

namespace {

// One scan's lists serve every binary of the pass (nothing below scans
// again before this binary is done). Reached through a call of its own:
// the compiler would otherwise look the thread's copy up again at every
// use.
[[gnu::noinline]] vub_scan &kept_scan() {
  thread_local vub_scan kept;
  return kept;
}

}  // namespace

int check_binary_vub_links(predata *pd, presize *ps, int y, int prelevel, std::vector<char> &seen,
                           bool *done) {
  *done = false;
  vub_scan &kept = kept_scan();
  scan(pd, y, seen, kept);
  const vub_scan &s = kept;
  // A substitution, or a redundant link dropped, stops the column's
  // variable-bound steps.
  if (!(prelevel & kAggregateBit) && !s.recs.empty() &&
      substitute_switch_rows(pd, ps, y, s.recs, seen))
    return 1;
  if (drop_redundant_links_of(pd, ps, y, s.recs, seen)) return 1;
  if (s.recs.size() < 2) return 0;
  *done = true;
  if (!(prelevel & kAggregateBit)) return 0;
  return aggregate(pd, ps, y, s.recs, seen);
}

int check_binary_vb_rows(predata *pd, presize *ps, int y, std::vector<char> &seen) {
  vub_scan &kept = kept_scan();
  scan(pd, y, seen, kept);
  const vub_scan &s = kept;
  if (s.vb_rows.empty() || (pd->lp->colflags && (pd->lp->colflags[y] & COLF_NONLINEAR))) return 0;
  int changed = 0;
  if (s.vb_rows.size() == 1) {
    const int r = complement(pd, y, s.vb_rows[0]);
    PRESOLVE_TRY(r);
    changed |= r;
  }
  if (pd->colcnt[y] <= static_cast<int>(s.vb_rows.size())) return changed;
  for (int b : s.vb_rows) {
    if (!row_live(pd->lp, b) || pd->colcnt[y] < 0) continue;
    const int r = tighten_partner(pd, ps, y, b, seen);
    PRESOLVE_TRY(r);
    changed |= r;
  }
  return changed;
}

int check_binary_vub_rows(predata *pd, presize *ps, int y, int prelevel, std::vector<char> &seen) {
  bool done = false;
  const int r = check_binary_vub_links(pd, ps, y, prelevel, seen, &done);
  if (r || done) return r;
  return check_binary_vb_rows(pd, ps, y, seen);
}

// GUB-row rounding, for models whose rows are all GUB rows, single-column
// rows, removed or free rows: read as set partitioning over 0/1 columns. For
// each equality GUB row one column is chosen to fill it (shortest columns
// first), the other members of its GUB rows are forced empty, and a choice
// that would empty the last free term of another equality row is undone
// through a change log and reversed. The remaining columns go to list
// rounding, pairwise exchanges inside the equality GUB rows improve the
// objective, and the point is installed. Whenever the structure does not
// fit the scheme hands back to the driver.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/preround/preround.h"

namespace {

constexpr int kMaxExchangePasses = 11;  // exchange passes over the equality GUB rows

// colmark values of the scheme.
constexpr int kFixed = -1;       // bounds equal, or pinned by a single-column row
constexpr int kOneSide = 1;      // same orientation everywhere, no equality GUB row
constexpr int kOneEq = 2;        // same orientation everywhere, one equality GUB row
constexpr int kMixed = 3;        // mixed orientation, no equality GUB row
constexpr int kManyEq = 4;       // several equality GUB rows, or mixed with one
constexpr int kForced1 = -2;     // a one-side column forced empty
constexpr int kDecided2 = -3;    // a one-equality column decided
constexpr int kForced2 = -4;     // a one-equality column forced empty

bool gub_class(int cls) { return cls == RCLS_SETPACK || cls == RCLS_SETPACK_R; }
double orient(const lpdata *lp, int i) {
  return round_row_class(lp, i) == RCLS_SETPACK_R ? -1.0 : 1.0;
}
bool skipped(const lpdata *lp, int i) {
  return round_row_class(lp, i) == RCLS_REMOVED || lp->rowtype[i] == LPD_ROW_FREE;
}

// Coefficient of column k in row i (0 when absent).
double coef(const lpdata *lp, int k, int i) {
  const lmat *A = lp->acol;
  for (int p = A->starts[k]; p < A->starts[k + 1]; ++p)
    if (A->indices[p] == i) return A->values[p];
  return 0.0;
}

int test_if_any_infeas_gubs(int k, int e, const int *rowmark, const lpdata *lp) {
  const lmat *A = lp->acol;
  for (int p = A->starts[k]; p < A->starts[k + 1]; ++p) {
    const int r = A->indices[p];
    if (A->values[p] == 0.0 || r == e || lp->rowtype[r] != LPD_ROW_EQ) continue;
    if (lp->row_nnz[r] - rowmark[r] <= 1) return -1;
  }
  return 1;
}

void update_rmarker(int k, int *rowmark, const lpdata *lp, int step) {
  const lmat *A = lp->acol;
  for (int p = A->starts[k]; p < A->starts[k + 1]; ++p)
    if (A->values[p] != 0.0) rowmark[A->indices[p]] += step;
}

// A value a single-column row pins column j at: within the bounds and,
// for an integer column, integral (then rounded exactly).
bool pin_value(const round_ctx &c, int j, double *v) {
  const double ft = c.tol.feastol;
  if (*v < c.lb[j] - ft || *v > c.ub[j] + ft) return false;
  if (round_is_int(c, j)) {
    const double r = std::round(*v);
    if (std::fabs(r - *v) > c.tol.inttol) return false;
    *v = r;
  }
  *v = std::clamp(*v, c.lb[j], c.ub[j]);
  return true;
}

bool is_binary(const round_ctx &c, int j) {
  return round_is_int(c, j) && round_int_lb(c, j) == 0.0 && round_int_ub(c, j) == 1.0;
}

// A single-column row that pins j: the value, or false to abandon; *fix
// false when the row leaves j free.
bool single_row_pin(const round_ctx &c, int j, int i, double a, bool *fix, double *val) {
  const double v = c.resid[i] / a, s = c.lp->rowtype[i], zt = c.tol.ztol, ft = c.tol.feastol;
  *fix = true;
  if (s == 0) {
    *val = v;
  } else if (s * a > 0) {
    if (std::fabs(v - c.lb[j]) > zt) *val = v;
    else if (v < c.ub[j] - ft && is_binary(c, j)) *val = 0.0;
    else if (v < c.ub[j] - ft) return false;
    else *fix = false;
  } else {
    if (std::fabs(v - c.ub[j]) > zt) *val = v;
    else if (v > c.lb[j] + ft && is_binary(c, j)) *val = 1.0;
    else if (v > c.lb[j] + ft) return false;
    else *fix = false;
  }
  return !*fix || pin_value(c, j, val);
}

// The other single-column rows of a pinned column hold at its value.
bool other_singles_hold(const round_ctx &c, int j, int pin_row) {
  const lmat *A = c.lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int r = A->indices[p];
    const double a = A->values[p];
    if (r == pin_row || a == 0.0 || skipped(c.lp, r) || round_row_class(c.lp, r) != RCLS_SINGLETON)
      continue;
    const double left = c.resid[r] - a * c.x[j];
    const int t = c.lp->rowtype[r];
    if (t == LPD_ROW_EQ ? std::fabs(left) > c.tol.feastol : t * left < -c.tol.feastol) return false;
  }
  return true;
}

// Step 2 for one free column: pinned by a single-column row, or marked and
// given a record. False to abandon.
bool classify_column(round_ctx &c, int j, std::vector<round_cand> &recs) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  int ngub = 0, npos = 0, neq = 0, len = 0;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    const double a = A->values[p];
    if (a == 0.0 || skipped(lp, i)) continue;
    if (round_row_class(lp, i) == RCLS_SINGLETON) {
      bool fix;
      double v;
      if (!single_row_pin(c, j, i, a, &fix, &v)) return false;
      if (!fix) continue;
      c.x[j] = v, c.colmark[j] = kFixed;
      return other_singles_hold(c, j, i);
    }
    ++ngub;
    npos += a * orient(lp, i) > 0;
    neq += lp->rowtype[i] == LPD_ROW_EQ;
    len += lp->row_nnz[i] - std::abs(lp->rowtype[i]);
  }
  const bool uniform = npos == 0 || npos == ngub;
  int mark = kOneSide;
  if (ngub > 0)
    mark = uniform ? (neq == 0   ? kOneSide
                      : neq == 1 ? kOneEq
                                 : kManyEq)
                   : (neq == 0 ? kMixed : kManyEq);
  c.colmark[j] = mark;
  c.x[j] = (npos == 0 && mark != kMixed) ? c.ub[j] : c.lb[j];
  recs.push_back({j, len, c.x[j] == 0.0 ? c.s * c.cost[j] : -c.s * c.cost[j]});
  return true;
}

struct log_entry {
  int col;
  double old;
};

// Undoes the forcings logged for one GUB row.
void undo(round_ctx &c, std::vector<log_entry> &log) {
  for (const log_entry &e : log) {
    c.x[e.col] = e.old;
    if (c.colmark[e.col] == kForced1) c.colmark[e.col] = kOneSide;
    else if (c.colmark[e.col] == kForced2)
      c.colmark[e.col] = kOneEq, update_rmarker(e.col, c.rowmark, c.lp, -1);
  }
  log.clear();
}

// Chooses column j for its equality GUB row; 1 when decided as chosen.
int choose(round_ctx &c, int j) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol, *R = lp->arow;
  int e = -1;
  for (int p = A->starts[j]; p < A->starts[j + 1] && e < 0; ++p)
    if (A->values[p] != 0.0 && !skipped(lp, A->indices[p]) &&
        lp->rowtype[A->indices[p]] == LPD_ROW_EQ)
      e = A->indices[p];
  if (e < 0) return 0;
  const double val = coef(lp, j, e) * orient(lp, e) > 0 ? 1.0 : 0.0;
  std::vector<log_entry> log;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    if (A->values[p] == 0.0 || skipped(lp, i) || !gub_class(round_row_class(lp, i))) continue;
    log.clear();
    for (int q = R->starts[i]; q < R->starts[i + 1]; ++q) {
      const int k = R->indices[q];
      if (k == j || R->values[q] == 0.0) continue;
      const double empty = R->values[q] * orient(lp, i) > 0 ? 0.0 : 1.0;
      if (c.colmark[k] == kOneSide) {
        log.push_back({k, c.x[k]});
        c.x[k] = empty, c.colmark[k] = kForced1;
      } else if (c.colmark[k] == kOneEq) {
        if (i != e && test_if_any_infeas_gubs(k, e, c.rowmark, lp) == -1) {
          undo(c, log);
          c.x[j] = 1.0 - val, c.colmark[j] = kDecided2;
          update_rmarker(j, c.rowmark, lp, 1);
          return 0;
        }
        log.push_back({k, c.x[k]});
        c.x[k] = empty, c.colmark[k] = kForced2;
        update_rmarker(k, c.rowmark, lp, 1);
      }
    }
  }
  c.x[j] = val, c.colmark[j] = kDecided2;
  return 1;
}

bool eq_gub(const lpdata *lp, int i) {
  return lp->rowtype[i] == LPD_ROW_EQ && gub_class(round_row_class(lp, i)) &&
         !(lp->rowflags[i] & ROWF_REMOVED);
}

// Whether flipping k by d keeps its rows other than i within their sense.
bool flip_admissible(const round_ctx &c, int k, int i, double d) {
  const lmat *A = c.lp->acol;
  const double ft = c.tol.feastol;
  for (int p = A->starts[k]; p < A->starts[k + 1]; ++p) {
    const int r = A->indices[p];
    const int t = c.lp->rowtype[r];
    if (r == i || t <= LPD_ROW_FREE || round_row_class(c.lp, r) == RCLS_REMOVED) continue;
    const double nr = c.resid[r] - A->values[p] * d;
    if (t == LPD_ROW_LE ? nr < -ft : t == LPD_ROW_EQ ? std::fabs(nr) > ft : nr > ft) return false;
  }
  return true;
}

// One exchange pass; true when something was exchanged.
bool exchange_pass(round_ctx &c, double *obj) {
  const lpdata *lp = c.lp;
  const lmat *R = lp->arow;
  bool changed = false;
  for (int i = 0; i < c.m; ++i) {
    if (!eq_gub(lp, i)) continue;
    int cur = -1, cand = -1;
    double cand_gain = 0.0;
    for (int q = R->starts[i]; q < R->starts[i + 1]; ++q) {
      const int k = R->indices[q];
      const double a = R->values[q];
      if (a == 0.0 || c.lb[k] == c.ub[k]) continue;
      const double fill = a * orient(lp, i) > 0 ? c.x[k] : 1.0 - c.x[k];
      if (fill == 1.0) {
        cur = k;
        continue;
      }
      const double d = (1.0 - c.x[k]) - c.x[k];
      if (!flip_admissible(c, k, i, d)) continue;
      const double g = c.s * c.cost[k] * d;
      if (cand < 0 || g < cand_gain) cand = k, cand_gain = g;
    }
    if (cur < 0 || cand < 0) continue;
    const double dcur = (1.0 - c.x[cur]) - c.x[cur];
    if (c.s * c.cost[cur] * dcur + cand_gain < -c.tol.ztol) {
      round_move(c, cur, 1.0 - c.x[cur], obj);
      round_move(c, cand, 1.0 - c.x[cand], obj);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

scheme_end round_gub_rows(round_ctx &c, double *obj) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  std::copy(c.rhs, c.rhs + c.m, c.resid);
  for (int j = 0; j < c.n; ++j) {
    if (c.lb[j] != c.ub[j]) continue;
    c.colmark[j] = kFixed, c.x[j] = c.lb[j];
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
      c.resid[A->indices[p]] -= A->values[p] * c.lb[j];
  }
  std::vector<round_cand> recs;
  for (int j = 0; j < c.n; ++j)
    if (c.lb[j] != c.ub[j] && !classify_column(c, j, recs)) return scheme_end::next;
  size_t front = 0;
  for (size_t k = 0; k < recs.size(); ++k) {
    const int mk = c.colmark[recs[k].index];
    if (mk != kOneSide && mk != kOneEq) return scheme_end::next;
    if (mk == kOneEq) std::swap(recs[k], recs[front++]);
  }
  if (front < 2) return scheme_end::next;
  int neq = 0;
  for (int i = 0; i < c.m; ++i) neq += eq_gub(lp, i);
  std::qsort(recs.data(), front, sizeof(round_cand), compare_vec2_el_setpar);
  int decided = 0;
  for (size_t k = 0; k < front; ++k)
    if (c.colmark[recs[k].index] == kOneEq) decided += choose(c, recs[k].index);
  std::fill(c.rowmark, c.rowmark + c.m, 0);
  if (decided != neq) return scheme_end::next;
  std::copy(c.rhs, c.rhs + c.m, c.resid);
  *obj = lp->objconst;
  for (int j = 0; j < c.n; ++j) {
    if (c.colmark[j] == kOneSide || c.x[j] == 0.0) continue;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
      c.resid[A->indices[p]] -= A->values[p] * c.x[j];
    *obj += c.cost[j] * c.x[j];
  }
  std::vector<round_cand> rest;
  for (const round_cand &r : recs)
    if (c.colmark[r.index] == kOneSide) rest.push_back(r);
  round_list(c, rest, obj);
  for (int pass = 0; pass < kMaxExchangePasses && exchange_pass(c, obj); ++pass) {
  }
  return scheme_end::install;
}

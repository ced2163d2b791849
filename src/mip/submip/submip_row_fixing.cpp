// Row- and link-guided fixing rules of the guess-and-fix dives, besides the
// set-row rules: the one all-integer unit row of the model (its columns
// that the relaxation puts at the bound the row leans on), equality rows
// whose literals must sum to two (their two leading members at 1, the rest
// at 0), the switching binaries of semi-continuous links (at the side the
// relaxation takes, by reduced cost) and the binaries of variable-bound
// rows that every one of their rows pushes the same way. Also the writing
// of a dive's integer bounds into the working model. The fixings go into
// the search record's integer bounds with their row activity updates; only
// the unit-row rule follows them through the implied bounds.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/submip/submip.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr double kAtBound = 1e-5;       // a value at its bound
constexpr double kNearBound = 0.01;     // a value next to its bound
constexpr int kLongRow = 30;  // a unit row with more unsettled columns than this is rejected
constexpr double kSure = 0.75;          // a literal this high is taken
constexpr double kFair = 0.6;           // ... or this high with a partner
constexpr double kPair = 1.1;           // ... when the two sum to this
constexpr double kTinyCost = 1e-6;      // least reduced cost of a fixing at 0
constexpr double kLowShare = 0.1;       // a switched column below this share of its level
constexpr double kIntLo = -2147483646;  // integer bounds at or beyond these are infinite
constexpr double kIntHi = 2147483645;
constexpr double kInf = 1e30;

bool is_fixed(const bnbdata *bnb, int p) { return bnb->ip.ilb[p] == bnb->ip.iub[p]; }
bool free_binary(const bnbdata *bnb, int j) {
  const int p = bnb->ip.intmap[j];
  return p >= 0 && bnb->ip.ilb[p] == 0 && bnb->ip.iub[p] == 1;
}
double literal(double a, double v) { return a > 0 ? v : 1 - v; }
// Fixes column j with literal lit (coefficient a).
void fix_lit(bnbdata *bnb, int j, double a, int lit) {
  const int p = bnb->ip.intmap[j];
  fix_int_at(bnb, p, (lit == 1) == (a > 0) ? bnb->ip.iub[p] : bnb->ip.ilb[p]);
}

// A two-of-n equality row chosen by the rule.
struct two_row {
  int row;
  int mark;
};

// The two free integer columns of largest literal in row r.
struct two_best {
  int o = -1, s = -1;  // positions in the row
  double v = -1, u = -1;
};
two_best best_two(const bnbdata *bnb, const double *x, int r) {
  const lmat *A = bnb->lp.arow;
  two_best b;
  for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
    const int j = A->indices[t], p = bnb->ip.intmap[j];
    if (p < 0 || is_fixed(bnb, p)) continue;
    const double w = literal(A->values[t], x[j]);
    if (w > b.v) b.u = b.v, b.s = b.o, b.v = w, b.o = t;
    else if (w > b.u) b.u = w, b.s = t;
  }
  return b;
}

}  // namespace

int find_invar_row(const bnbdata *bnb) {
  int found = 0;
  for (int r = 0; r < bnb->lp.m; ++r) {
    if (bnb->lp.rowclass[r] != RCLS_INT_UNIT) continue;
    if (found) return -1;
    found = r + 1;
  }
  return found;
}

int look_at_nall(bnbdata *bnb, const double *x, const double *d, int *nfixed, double gap, int keep,
                 int target, int *stopped) {
  const lmat *A = bnb->lp.arow;
  if (!A) return 0;
  const double thr = 2 * gap;
  const double *cost = bnb->model->cost;
  int made = 0;
  // Only the rows that the root set-up lists first, those over every
  // integer column, are looked at.
  const int nlisted = bnb->knap_rows ? bnb->n_knap_rows : 0;
  for (int q = 0; q < nlisted; ++q) {
    const int r = bnb->knap_rows[q];
    if (r < 0 || r >= bnb->lp.m || r >= A->nvec) continue;
    if (bnb->lp.rowclass[r] != RCLS_BIN_UNIT || A->starts[r + 1] - A->starts[r] != bnb->lp.m)
      continue;
    // What the free part of the row must make up, and its sign.
    double l = bnb->rhs[r];
    int o = 0, pos = 0;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int j = A->indices[t];
      if (bnb->lb[j] == bnb->ub[j]) l -= A->values[t] * bnb->lb[j];
      else ++o, pos += A->values[t] > 0;
    }
    const int type = bnb->lp.rowtype[r];
    const double g = type == LPD_ROW_LE   ? 1
                     : type == LPD_ROW_GE ? -1
                                          : (std::trunc(o - pos + l) > 0 ? 1 : -1);
    if (type == LPD_ROW_EQ && !keep) {
      // Sorted walk: the literals the relaxation puts at 1 exactly, cheapest first.
      std::vector<weight2_item> items;
      for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
        const int j = A->indices[t];
        if (!free_binary(bnb, j)) continue;
        const bool comp = g * A->values[t] < 0;
        const double c = cost ? cost[j] * bnb->lp.objsense : 0;
        items.push_back(
            {comp ? ~j : j, static_cast<float>(comp ? 1 - x[j] : x[j]), static_cast<float>(c)});
      }
      if (items.size() > 1)
        std::qsort(items.data(), items.size(), sizeof(weight2_item), compare_if_sort);
      int here = 0;
      bool limit = false;
      for (const weight2_item &it : items) {
        if (it.weight != 1.0f) break;
        const int j = it.index < 0 ? ~it.index : it.index, p = bnb->ip.intmap[j];
        if (is_fixed(bnb, p)) continue;
        fix_int_at(bnb, p, it.index < 0 ? 0 : 1);
        ++here;
        if (here >= target || here >= l / 4) {
          limit = true;
          break;
        }
      }
      *nfixed += here, made += here;
      if (limit) {
        *stopped = 1;
        return 1;
      }
    }
    // Direct pass: binaries the relaxation puts at a bound with a real cost.
    // The count is tested after each fixing, so a row reached with the
    // target met still fixes its first candidate.
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int j = A->indices[t];
      if (!free_binary(bnb, j) || std::fabs(d[j]) <= thr || (x[j] != 0 && x[j] != 1)) continue;
      fix_int_at(bnb, bnb->ip.intmap[j], static_cast<int>(x[j]));
      ++*nfixed, ++made;
      if (*nfixed >= target) break;
    }
  }
  return made > 0 ? 1 : 0;
}

int look_at_invar_row(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                      const int *saved_ub, int r) {
  const lmat *A = bnb->lp.arow;
  const double g = bnb->lp.rowtype[r] == LPD_ROW_GE ? -1 : 1;
  int l = 0, h = 0, n = 0;
  for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
    const int j = A->indices[t], p = bnb->ip.intmap[j];
    if (p < 0 || is_fixed(bnb, p)) continue;
    ++l;
    const double bound = g * A->values[t] > 0 ? bnb->ip.ilb[p] : bnb->ip.iub[p];
    const double dist = std::fabs(x[j] - bound);
    if (dist <= kAtBound) ++h;
    else if (dist <= kNearBound) ++n;
  }
  if (4 * (n + h) < 3 * l && l - h - n > kLongRow) return 0;
  const double P = l > 2 * h ? kNearBound : kAtBound;
  std::vector<int> queue = implied_queue(bnb);
  for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
    const int j = A->indices[t], p = bnb->ip.intmap[j];
    if (p < 0 || is_fixed(bnb, p)) continue;
    const double a = A->values[t];
    const int v = a > 0 ? bnb->ip.ilb[p] : bnb->ip.iub[p];
    if (std::fabs(x[j] - v) > P) continue;
    fix_int_at(bnb, p, v);
    ++*nfixed;
    const int k = imply_bound_tight(bnb, j, nullptr, nullptr, queue.data());
    if (k < 0) {
      // The column goes back, but the count keeps it.
      give_back_saved(bnb, p, v, saved_lb, saved_ub);
      break;
    }
    *nfixed += k;
  }
  return 1;
}

int look_at_invar_eq_rows(bnbdata *bnb, const double *x, int *nfixed) {
  const lmat *A = bnb->lp.arow;
  if (!A) return 0;
  std::vector<int> in_rows(static_cast<size_t>(bnb->lp.n), 0),
      mark(static_cast<size_t>(bnb->lp.m), 0);
  std::vector<weight_item> items;
  bool any = false;
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    if (bnb->lp.rowclass[r] != RCLS_BIN_UNIT || bnb->lp.rowtype[r] != LPD_ROW_EQ) continue;
    any = true;
    // What the free literals must sum to: the right-hand side less the
    // fixed part, plus one for each complemented free column.
    double g = bnb->rhs[r], m1 = -1, m2 = -1;
    int c = 0;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int j = A->indices[t], p = bnb->ip.intmap[j];
      const double a = A->values[t];
      if (p < 0) {
        g -= a * bnb->lb[j];
        continue;
      }
      if (is_fixed(bnb, p)) {
        g -= a * bnb->ip.ilb[p];
        continue;
      }
      ++in_rows[static_cast<size_t>(j)];
      if (a < 0) ++c;
      const double w = literal(a, x[j]);
      if (w > m1) m2 = m1, m1 = w;
      else if (w > m2) m2 = w;
    }
    if (std::fabs(g - 2 + c) > bnb->zero_tol + 1e-9) continue;
    if (!(m1 >= kSure || (m1 >= kFair && m1 + m2 >= kPair))) continue;
    mark[static_cast<size_t>(r)] = 2;
    items.push_back({r, static_cast<float>(m2 >= kSure ? m1 + m2 : m1)});
  }
  if (!any) return 0;
  if (items.size() > 1)
    std::qsort(items.data(), items.size(), sizeof(weight_item), compare_w_sort_min);
  const lmat *C = bnb->lp.acol;
  // Once a column is fixed, its other chosen rows that have spent one of
  // their two picks are done.
  auto clear_other_rows = [&](int j, int r) {
    if (in_rows[static_cast<size_t>(j)] <= 1) return;
    for (int k = C->starts[j]; k < C->starts[j + 1]; ++k)
      if (C->indices[k] != r && mark[static_cast<size_t>(C->indices[k])] == 1)
        mark[static_cast<size_t>(C->indices[k])] = 0;
  };
  int fixed = 0;
  for (const weight_item &it : items) {
    const int r = it.index;
    if (mark[static_cast<size_t>(r)] <= 0) continue;
    const two_best b = best_two(bnb, x, r);
    if (b.o < 0) continue;
    bool second = false;
    if (b.s >= 0 && b.u >= kSure && mark[static_cast<size_t>(r)] >= 2) {
      --mark[static_cast<size_t>(r)];
      clear_other_rows(A->indices[b.s], r);
      fix_lit(bnb, A->indices[b.s], A->values[b.s], 1);
      ++fixed, second = true;
    }
    if (b.v >= kSure || (b.v >= kFair && b.v + b.u >= kPair)) {
      --mark[static_cast<size_t>(r)];
      clear_other_rows(A->indices[b.o], r);
      fix_lit(bnb, A->indices[b.o], A->values[b.o], 1);
      ++fixed;
      if (second)
        for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
          const int j = A->indices[t], p = bnb->ip.intmap[j];
          if (p < 0 || is_fixed(bnb, p)) continue;
          fix_lit(bnb, j, A->values[t], 0);
          ++fixed;
        }
    }
  }
  *nfixed += fixed;
  return fixed > 0 ? 1 : 0;
}

int fix_semicont_vars(bnbdata *bnb, const double *x, const double *d, int limit) {
  const SClist &L = bnb->sclist;
  std::vector<weight_item> items;
  for (int e = 0; e < L.count; ++e) {
    const SClink &k = L.entries[e];
    const int px = bnb->ip.intmap[k.xcol];
    const double xlb = px >= 0 ? bnb->ip.ilb[px] : bnb->lb[k.xcol];
    if (!free_binary(bnb, k.ycol) || xlb != 0) continue;
    items.push_back({x[k.ycol] == 1 ? ~k.ycol : k.ycol, static_cast<float>(std::fabs(d[k.ycol]))});
  }
  if (items.size() > 1)
    std::qsort(items.data(), items.size(), sizeof(weight_item), compare_w_sort_min);
  int fixed = 0;
  for (const weight_item &it : items) {
    if (fixed >= limit) break;
    const int y = it.index < 0 ? ~it.index : it.index, p = bnb->ip.intmap[y];
    if (is_fixed(bnb, p)) continue;
    if (x[y] == 1) fix_int_at(bnb, p, 1), ++fixed;
    else if (x[y] == 0 && it.weight > kTinyCost) fix_int_at(bnb, p, 0), ++fixed;
  }
  return fixed;
}

int fix_semicont_vars2(bnbdata *bnb, const double *x, int limit) {
  const SClist &L = bnb->sclist;
  std::vector<weight_item> items;
  for (int e = 0; e < L.count; ++e) {
    const SClink &k = L.entries[e];
    const int px = bnb->ip.intmap[k.xcol];
    const double xlb = px >= 0 ? bnb->ip.ilb[px] : bnb->lb[k.xcol];
    if (!free_binary(bnb, k.ycol) || xlb != 0 || k.ratio == 0 || x[k.xcol] >= kLowShare * k.ratio)
      continue;
    items.push_back({k.ycol, static_cast<float>(std::fabs((k.ratio - x[k.xcol]) / k.ratio))});
  }
  if (items.size() > 1)
    std::qsort(items.data(), items.size(), sizeof(weight_item), compare_w_sort_min);
  int fixed = 0;
  for (const weight_item &it : items) {
    if (fixed >= limit) break;
    const int p = bnb->ip.intmap[it.index];
    if (is_fixed(bnb, p)) continue;
    fix_int_at(bnb, p, bnb->ip.ilb[p]);
    ++fixed;
  }
  return fixed;
}

int fix_disagg_vars(bnbdata *bnb, const double *x, const double *d, int limit) {
  const int nint = bnb->ip.nint;
  if (!(nint < std::min(5 * bnb->lp.n, bnb->lp.m))) return 0;
  const lmat *C = bnb->lp.acol;
  std::vector<weight_item> items;
  for (int p = 0; p < nint; ++p) {
    const int y = bnb->ip.intlist[p];
    if (!free_binary(bnb, y) || (x[y] != 0 && x[y] != 1)) continue;
    const bool at0 = x[y] == 0;
    int down = 0, up = 0;
    for (int k = C->starts[y]; k < C->starts[y + 1]; ++k) {
      const int r = C->indices[k], cls = bnb->lp.rowclass[r];
      const double s = bnb->lp.rowtype[r], a = C->values[k];
      if (cls == RCLS_VUB || cls == RCLS_VUB_EXACT || cls == RCLS_VUB_LOOSE) {
        const double w = s * a;
        ((at0 ? w > 0 : w < 0) ? down : up) += 1;
      } else if (cls == RCLS_VARBOUND && s != 0) {
        const double rr = s * bnb->rhs[r], A = s * a;
        if (rr == A && A > 0) (at0 ? down : up) += 1;
        else if (rr == 0 && A < 0) (at0 ? up : down) += 1;
      }
    }
    if ((down > 0 && up == 0) || (up > 0 && down == 0))
      items.push_back({y, static_cast<float>(std::fabs(d[y]))});
  }
  if (items.size() > 1)
    std::qsort(items.data(), items.size(), sizeof(weight_item), compare_w_sort_min);
  int fixed = 0;
  for (const weight_item &it : items) {
    if (fixed >= limit || it.weight <= kTinyCost) break;
    fix_int_at(bnb, bnb->ip.intmap[it.index], static_cast<int>(x[it.index]));
    ++fixed;
  }
  return fixed;
}

void bnb_apply_int_bounds_prob(bnbdata *bnb, const int *lb, const int *ub) {
  const ZQmodel *m = bnb->model;
  const double *mlb = m->lb, *mub = m->ub;
  bound_edits E;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    if (lb[p] != static_cast<int>(std::max(std::min(mlb[j], kIntHi), kIntLo)))
      E.lower(m, j, lb[p] <= kIntLo ? -kInf : lb[p]);
    if (ub[p] != static_cast<int>(std::max(std::min(mub[j], kIntHi), kIntLo)))
      E.upper(m, j, ub[p] >= kIntHi ? kInf : ub[p]);
  }
  E.send(bnb);
}

void bound_edits::lower(const ZQmodel *m, int j, double v) {
  if (std::max(v, -ZQ_INFINITY) != m->lb[j]) edits_.push_back({j, v, false});
}

void bound_edits::upper(const ZQmodel *m, int j, double v) {
  if (std::min(v, ZQ_INFINITY) != m->ub[j]) edits_.push_back({j, v, true});
}

void bound_edits::send(bnbdata *bnb) {
  if (edits_.empty()) return;
  if (bnb->model->nsc > 0) {
    for (edit &e : edits_) {
      if (e.upper)
        bnb_ZQmodifyUpperBounds(bnb, 1, &e.col, &e.value);
      else
        bnb_ZQmodifyLowerBounds(bnb, 1, &e.col, &e.value);
    }
  } else {
    for (const bool up : {false, true}) {
      cols_.clear();
      vals_.clear();
      for (const edit &e : edits_)
        if (e.upper == up) cols_.push_back(e.col), vals_.push_back(e.value);
      if (cols_.empty()) continue;
      const int n = static_cast<int>(cols_.size());
      if (up)
        bnb_ZQmodifyUpperBounds(bnb, n, cols_.data(), vals_.data());
      else
        bnb_ZQmodifyLowerBounds(bnb, n, cols_.data(), vals_.data());
    }
  }
  edits_.clear();
}

}  // namespace submip

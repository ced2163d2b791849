// Pieces the GUB fixing steps share: their sort orders, the orientation of
// GUB rows, fixing a binary through the kernel, and the matrix edits every
// step makes on both copies at once (overwriting or counting out an entry,
// inserting one in index order after making room, compacting a vector).
// The edits keep colcnt, row_nnz and nnzA exact and flag the rows whose
// activity sums they leave stale, so the next reader sets them up again.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace gubfix {

namespace {

constexpr double kKey2Tol = 1e-10;  // keys of compare_key2_sort within this are tied
constexpr int kGrowSlack = 1000;    // slots added beyond a shortfall when the storage grows

int cmp(long long a, long long b) { return a < b ? -1 : a > b ? 1 : 0; }
int plain(int v) { return v < 0 ? ~v : v; }

bool col_slot_live(const predata *pd, int p) {
  const lmat *a = pd->lp->acol;
  return a->values[p] != 0.0 && row_live(pd->lp, a->indices[p]);
}
bool row_slot_live(const predata *pd, int q) {
  const lmat *r = pd->lp->arow;
  return r->values[q] != 0.0 && pd->colcnt[r->indices[q]] >= 0;
}

// Live entries of vector v to its front, order kept, tail cleared.
template <class Live>
void pack(lmat *a, int v, Live live) {
  int w = a->starts[v];
  for (int p = a->starts[v]; p < a->starts[v + 1]; ++p)
    if (live(p)) {
      a->indices[w] = a->indices[p], a->values[w] = a->values[p];
      ++w;
    }
  for (; w < a->starts[v + 1]; ++w) a->indices[w] = 0, a->values[w] = 0.0;
}

// Writes (idx, val) into the packed vector v at its ordered place; the
// vector must have a cleared tail slot. used = live entries at the front.
void place(lmat *a, int v, int used, int idx, double val) {
  int p = a->starts[v] + used;
  while (p > a->starts[v] && a->indices[p - 1] > idx) {
    a->indices[p] = a->indices[p - 1], a->values[p] = a->values[p - 1];
    --p;
  }
  a->indices[p] = idx, a->values[p] = val;
}

int spare(const lmat *a) { return a->maxnnz - a->starts[a->nvec]; }

bool grow(lmat *a, int need) {
  if (spare(a) >= need) return true;
  return lmat_resize_nnz(a, a->maxnnz + need + kGrowSlack) != 0;
}

}  // namespace

int compare_int(const void *a, const void *b) {
  return cmp(plain(*static_cast<const int *>(a)), plain(*static_cast<const int *>(b)));
}
int compare_int5(const void *a, const void *b) {
  const int *x = static_cast<const int *>(a), *y = static_cast<const int *>(b);
  const bool nx = x[0] < 0, ny = y[0] < 0;
  if (nx != ny) return nx ? -1 : 1;
  return cmp(x[1], y[1]);
}
int compare_int2(const void *a, const void *b) {
  const int *x = static_cast<const int *>(a), *y = static_cast<const int *>(b);
  const bool nx = x[1] < 0, ny = y[1] < 0;
  if (nx != ny) return nx ? -1 : 1;
  return cmp(y[1], x[1]);
}
int compare_int2_normal(const void *a, const void *b) {
  const int *x = static_cast<const int *>(a), *y = static_cast<const int *>(b);
  const int c = cmp(x[1], y[1]);
  return c ? c : cmp(x[0], y[0]);
}
int compare_key_sort(const void *a, const void *b) {
  const double x = static_cast<const key_rec *>(a)->key, y = static_cast<const key_rec *>(b)->key;
  return x < y ? -1 : x > y ? 1 : 0;
}
int compare_key2_sort(const void *a, const void *b) {
  const key2_rec *x = static_cast<const key2_rec *>(a), *y = static_cast<const key2_rec *>(b);
  if (x->key < y->key - kKey2Tol) return -1;
  if (x->key > y->key + kKey2Tol) return 1;
  return cmp(x->tie, y->tie);
}

int row_len(const lpdata *lp, int i) { return struct_nnz(lp, i); }

int fix_binary(predata *pd, poststack *st, presize *ps, int j, int v, int propagate,
               const char *tag, int *nfixed, int *fixed, int fixedcap) {
  if (pd->colcnt[j] < 0) return 1;
  if (v == 1 ? pd->ub[j] < 1.0 : pd->lb[j] > 0.0) return PRESOLVE_PASS_INFEASIBLE;
  if (v == 1) set_lb(pd, j, 1.0);
  else set_ub(pd, j, 0.0);
  mip_mark_rows_j(pd, j);
  const int ok = is_int(pd, j) ? remove_fixe_int(pd, st, j, ps, propagate, tag)
                               : remove_fixe_cont(pd, st, j, ps);
  if (!ok) return PRESOLVE_PASS_NOMEM;
  if (fixed && *nfixed < fixedcap) fixed[(*nfixed)++] = j;
  return 1;
}

int fix_literal0(predata *pd, poststack *st, presize *ps, int j, int litsign, int propagate,
                 const char *tag, int *nfixed, int *fixed, int fixedcap) {
  return fix_binary(pd, st, ps, j, litsign > 0 ? 0 : 1, propagate, tag, nfixed, fixed, fixedcap);
}

double row_coef(const predata *pd, int i, int j) {
  if (pd->colcnt[j] < 0) return 0.0;
  const lmat *r = pd->lp->arow;
  for (int q = r->starts[i]; q < r->starts[i + 1]; ++q)
    if (r->indices[q] == j && r->values[q] != 0.0) return r->values[q];
  return 0.0;
}

void set_entry(predata *pd, presize *ps, int i, int j, double v) {
  lpdata *lp = pd->lp;
  lmat *r = lp->arow, *a = lp->acol;
  bool found = false;
  for (int q = r->starts[i]; q < r->starts[i + 1]; ++q)
    if (r->indices[q] == j && r->values[q] != 0.0) {
      r->values[q] = v;
      found = true;
      break;
    }
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
    if (a->indices[p] == i && a->values[p] != 0.0) {
      a->values[p] = v;
      break;
    }
  flag_unsafe(lp, i);
  if (v == 0.0 && found && pd->colcnt[j] >= 0) {
    --pd->colcnt[j];
    --lp->row_nnz[i];
    if (ps) --ps->nnzA;
  }
}

void compact_row(predata *pd, int i) {
  pack(pd->lp->arow, i, [&](int q) { return row_slot_live(pd, q); });
}
void compact_col(predata *pd, int j) {
  pack(pd->lp->acol, j, [&](int p) { return col_slot_live(pd, p); });
}

int col_free(const predata *pd, int j) {
  const lmat *a = pd->lp->acol;
  int f = 0;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) f += !col_slot_live(pd, p);
  return f;
}
int row_free(const predata *pd, int i) {
  const lmat *r = pd->lp->arow;
  int f = 0;
  for (int q = r->starts[i]; q < r->starts[i + 1]; ++q) f += !row_slot_live(pd, q);
  return f;
}

void zero_requests(predata *pd) {
  std::fill(pd->colroom, pd->colroom + pd->lp->n, 0);
  std::fill(pd->rowroom, pd->rowroom + pd->lp->m, 0);
}

int room_col(predata *pd, int j, int k) {
  if (col_free(pd, j) >= k) return 1;
  if (!grow(pd->lp->acol, k)) return 0;
  if (!make_room_col2(pd->lp, pd->colcnt, j, k, k)) return 0;
  return col_free(pd, j) >= k;
}
int room_row(predata *pd, int i, int k) {
  if (row_free(pd, i) >= k) return 1;
  if (!grow(pd->lp->arow, k)) return 0;
  if (!make_room_row(pd->lp, pd->colcnt, i, k)) return 0;
  return row_free(pd, i) >= k;
}

int insert_entry(predata *pd, presize *ps, int i, int j, double v) {
  lpdata *lp = pd->lp;
  if (col_free(pd, j) < 1 || row_free(pd, i) < 1) return 0;
  compact_col(pd, j);
  compact_row(pd, i);
  const int cu = lp->acol->starts[j + 1] - lp->acol->starts[j] - col_free(pd, j);
  const int ru = lp->arow->starts[i + 1] - lp->arow->starts[i] - row_free(pd, i);
  place(lp->acol, j, cu, i, v);
  place(lp->arow, i, ru, j, v);
  ++pd->colcnt[j];
  ++lp->row_nnz[i];
  if (ps) ++ps->nnzA;
  flag_unsafe(lp, i);
  return 1;
}

// Whether row i, all of whose live columns are fixed, is violated at their
// values (an empty row against its right-hand side).
bool fixed_row_violated(const predata *pd, const prepar *par, int i) {
  const lpdata *lp = pd->lp;
  const lmat *r = lp->arow;
  double act = 0.0;
  for (int q = r->starts[i]; q < r->starts[i + 1]; ++q) {
    const int j = r->indices[q];
    if (!active_col(pd, j, r->values[q])) continue;
    if (pd->lb[j] != pd->ub[j]) return false;
    act += r->values[q] * pd->lb[j];
  }
  const double d = act - pd->rhs[i];
  switch (lp->rowtype[i]) {
    case LPD_ROW_EQ: return std::fabs(d) > par->feastol;
    case LPD_ROW_LE: return d > par->feastol;
    case LPD_ROW_GE: return d < -par->feastol;
    default: return false;
  }
}

int reclass_row(predata *pd, const prepar *par, presize *ps, int i) {
  int inf = 0, fl = 0;
  const int c = mip_rowclass_irow(pd, par, &inf, &fl, i);
  if (inf < 0) return PRESOLVE_PASS_INFEASIBLE;
  pd->lp->rowclass[i] = static_cast<char>(c);
  if (c == RCLS_REMOVED && row_live(pd->lp, i) && !row_nl(pd->lp, i)) {
    // The classifier calls a row without free columns "nothing to
    // enforce" whatever its right-hand side: such a row is checked first.
    if (fixed_row_violated(pd, par, i)) return PRESOLVE_PASS_INFEASIBLE;
    drop_row(pd, ps, i, "gub reclass");
  }
  return c;
}

int reclass_status(predata *pd, const prepar *par, presize *ps, int i) {
  const int c = reclass_row(pd, par, ps, i);
  return c < 0 ? c : 0;
}

void drop_row(predata *pd, presize *ps, int i, const char *tag) {
  if (!row_live(pd->lp, i)) return;
  delete_row(i, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, tag);
}

namespace {

// The row checks may tighten a column of the rows they read until its
// bounds meet and leave it in its rows; the pass's steps read every live
// entry as a free binary, so such columns of rows[0..len) are removed
// here and listed like the fixings of the checks. 0, or 3 when a push
// failed.
int remove_met_columns(predata *pd, poststack *st, presize *ps, int len, const int *rows,
                       std::vector<int> &list, int *count) {
  const lmat *ar = pd->lp->arow;
  for (int p = 0; p < len; ++p) {
    const int i = rows[p];
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int k = ar->indices[q];
      if (ar->values[q] == 0.0 || pd->colcnt[k] < 0 || !is_int(pd, k) || pd->lb[k] != pd->ub[k] ||
          ilb(pd, k) != iub(pd, k))
        continue;
      if (!remove_fixe_int(pd, st, k, ps, 1, "gub met")) return PRESOLVE_PASS_NOMEM;
      if (static_cast<size_t>(*count) >= list.size()) list.resize(list.size() + 1);
      list[(*count)++] = k;
    }
  }
  return 0;
}

}  // namespace

int recheck_fixed(predata *pd, poststack *st, const prepar *par, presize *ps, int from,
                  int *nfixed, int *fixed, int fixedcap, int *work, int worklen) {
  const lmat *a = pd->lp->acol;
  const int n = pd->lp->n;
  // The row checks append to the list without a bound (at most one entry
  // per column and call): they work on a copy that grows before each call.
  std::vector<int> list(fixed, fixed + *nfixed);
  int count = *nfixed, changed = 0, status = 0;
  for (int k = from; k < count; ++k) {
    list.resize(static_cast<size_t>(count) + n + 1);
    const int j = list[k];
    const int b = a->starts[j], len = a->starts[j + 1] - b;
    const int s = check_sing_rows(pd, st, par, ps, -1, len, a->indices + b, a->values + b, nullptr,
                                  nullptr, &count, list.data(), work, worklen, 0, 20, 0);
    if (presolve_stops(s)) {
      status = s;
      break;
    }
    if (s) changed = 1;
    // The checks may have moved the column's slice.
    const int b2 = a->starts[j], len2 = a->starts[j + 1] - b2;
    const int before = count;
    if (const int r = remove_met_columns(pd, st, ps, len2, a->indices + b2, list, &count)) {
      status = r;
      break;
    }
    if (count > before) changed = 1;
  }
  const int keep = count < fixedcap ? count : fixedcap;
  std::copy(list.begin() + *nfixed, list.begin() + keep, fixed + *nfixed);
  *nfixed = keep > *nfixed ? keep : *nfixed;
  return status ? status : changed;
}

void drop_eliminated_col(predata *pd, presize *ps, int j) {
  if (ps) --ps->nvars;
  if (is_int(pd, j)) {
    if (ps) --ps->nint;
    if (pd->isbin && pd->isbin[j]) {
      pd->isbin[j] = 0;
      if (ps) --ps->nbin;
    }
  }
  if (pd->cg) cgraph_delete_vertex(pd->cg, j, 1);
  if (pd->cost[j] != 0.0) pd->lp->obj_flags |= OBJF_UNSAFE;
  pd->colcnt[j] = -1;
}

namespace {

// E's live members other than j, with their coefficients in E.
std::vector<std::pair<int, double>> other_members(const predata *pd, int E, int j) {
  const lmat *r = pd->lp->arow;
  std::vector<std::pair<int, double>> out;
  for (int q = r->starts[E]; q < r->starts[E + 1]; ++q) {
    const int k = r->indices[q];
    if (k != j && active_col(pd, k, r->values[q])) out.push_back({k, r->values[q]});
  }
  return out;
}

}  // namespace

bool subst_room(predata *pd, int E, int j) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  const auto members = other_members(pd, E, j);
  std::vector<int> colneed(members.size(), 0);
  std::vector<std::pair<int, int>> rowneed;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int t = a->indices[p];
    if (t == E || a->values[p] == 0.0 || !row_live(lp, t)) continue;
    int miss = 0;
    for (size_t k = 0; k < members.size(); ++k)
      if (row_coef(pd, t, members[k].first) == 0.0) ++miss, ++colneed[k];
    if (miss) rowneed.push_back({t, miss});
  }
  for (auto [t, k] : rowneed)
    if (!room_row(pd, t, k)) return false;
  for (size_t k = 0; k < members.size(); ++k)
    if (colneed[k] && !room_col(pd, members[k].first, colneed[k])) return false;
  return true;
}

int record_elimination(predata *pd, poststack *st, presize *ps, int E, int j, double aj) {
  lpdata *lp = pd->lp;
  if (!store_elimination_row(pd, st, lp, pd->lb, pd->ub, pd->cost, aj, pd->rhs, pd->colcnt, 0, E,
                             j, ps, 0))
    return PRESOLVE_PASS_NOMEM;
  lp->objconst += pd->cost[j] * pd->rhs[E] / aj;
  drop_row(pd, ps, E, "gub elimination");
  return 1;
}

void substitute_out(predata *pd, presize *ps, double eps, int E, int j, double aj,
                    std::vector<int> &rows, bool drop) {
  lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  const auto members = other_members(pd, E, j);
  std::vector<std::pair<int, double>> jrows;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int t = a->indices[p];
    if (t == E || a->values[p] == 0.0 || !row_live(lp, t)) continue;
    jrows.push_back({t, a->values[p]});
  }
  for (auto [t, v] : jrows) {
    const double w = v / aj;
    pd->rhs[t] -= w * pd->rhs[E];
    set_entry(pd, ps, t, j, 0.0);
    for (auto [k, ak] : members) {
      const double old = row_coef(pd, t, k), nv = old - ak * w;
      if (old != 0.0) set_entry(pd, ps, t, k, std::fabs(nv) <= eps ? 0.0 : nv);
      else if (std::fabs(nv) > eps) insert_entry(pd, ps, t, k, nv);
    }
    flag_unsafe(lp, t);
    rows.push_back(t);
  }
  if (drop) drop_eliminated_col(pd, ps, j);
}

}  // namespace gubfix

void order_by_length(const lpdata *lp, const int *rows, int n, int max_len, int *out, int stride) {
  std::vector<int> start(static_cast<size_t>(max_len) + 2, 0);
  for (int e = 0; e < n; ++e) ++start[static_cast<size_t>(lp->row_nnz[rows[e]]) + 1];
  for (int k = 0; k <= max_len; ++k) start[k + 1] += start[k];
  for (int e = 0; e < n; ++e) out[stride * start[lp->row_nnz[rows[e]]]++] = rows[e];
}

// The list of semi-continuous links. The column classification flags a
// column x that a binary y switches (x = 0 or L <= x <= U) with 0x2000 and
// the binary with 0x4000; this file pairs each such binary's lower-link row
// (x >= L y) with its upper-link row (x <= U y) into an explicit entry, or
// records a costed binary whose only row is x <= U y, and re-checks an
// entry after bounds changed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/data/lpdata_classify_internal.h"
#include "mip/data/sclist.h"
#include "tarvo.h"

using lpd::col_of;

namespace {

int entries_of(const lpdata *lp, int j) { return lp->acol->starts[j + 1] - lp->acol->starts[j]; }

bool col_active(const int *active, int j) { return !active || active[j] >= 0; }

// Candidate switched column: flagged, at lower bound 0, active, not binary.
bool candidate(const lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
               const int *active, int j) {
  if (!(lp->colflags[j] & COLF_SEMICONT) || lb[j] != 0.0 || !col_active(active, j)) return false;
  return !(ip->intmap && ip->intmap[j] >= 0 && ub[j] == 1.0);
}

// Makes room for one more entry; false when growing failed.
bool room(SClist *list) {
  if (list->count < list->capacity) return true;
  const int cap = list->capacity + 1000;
  void *p = std::realloc(list->entries, static_cast<size_t>(cap) * sizeof(SClink));
  if (!p) return false;
  list->entries = static_cast<SClink *>(p);
  list->capacity = cap;
  return true;
}

// One link row of binary y: the partner x and, for a lower link, L.
struct link_row {
  int x, row;
  double L;
};

struct link_lists {
  link_row lower[10], upper[10];
  int nlower = 0, nupper = 0;
};

// The first nonzero active entry of row r other than y.
int partner(const lpdata *lp, int r, int y, const int *active, double *a) {
  for (int p = lpd::row_beg(lp, r); p < lpd::row_end(lp, r); ++p) {
    const int k = col_of(lp->arow->indices[p]);
    if (k != y && lp->arow->values[p] != 0.0 && col_active(active, k))
      return *a = lp->arow->values[p], k;
  }
  return -1;
}

link_lists collect_links(const lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                         const int *active, const int *marks, int y) {
  link_lists L;
  const lmat *A = lp->acol;
  for (int p = A->starts[y]; p < A->starts[y + 1]; ++p) {
    const int r = A->indices[p], I = lp->rowtype[r];
    const double ay = A->values[p];
    if (ay == 0.0 || std::abs(I) != 1 || static_cast<unsigned char>(lp->rowclass[r]) != 12)
      continue;
    double H = 0.0;
    const int x = partner(lp, r, y, active, &H);
    if (x < 0 || lb[x] == ub[x] || lb[x] != 0.0 || marks[x] ||
        lpd::is_binary(ip->intmap, lb, ub, x))
      continue;
    const double u = I * ay;
    if (H * I * u >= 0) continue;
    if (u > 0 && L.nlower < 10) L.lower[L.nlower++] = {x, r, -u / (H * I)};
    if (u < 0 && L.nupper < 10) L.upper[L.nupper++] = {x, r, 1.0};
  }
  return L;
}

// Appends {y, x, lrow, urow, ratio} and marks x; false when out of room.
bool append(lpdata *lp, SClist *list, int *marks, int y, int x, int lrow, int urow, double ratio) {
  if (!room(list)) return false;
  list->entries[list->count++] = {y, x, lrow, urow, ratio};
  lp->colflags[x] |= COLF_SEMICONT;
  marks[x] = 1;
  list->colpos[y] = list->colpos[x] = list->count;
  return true;
}

// Pairs every upper link with a lower link on the same column.
bool pair_links(lpdata *lp, SClist *list, int *marks, int y, link_lists &L) {
  for (int u = 0; u < L.nupper && L.nlower > 0; ++u) {
    for (int l = 0; l < L.nlower; ++l) {
      if (L.lower[l].x != L.upper[u].x) continue;
      const link_row lo = L.lower[l];
      L.lower[l] = L.lower[--L.nlower];
      const int x = lo.x;
      if (!marks[x]) {
        if (!append(lp, list, marks, y, x, lo.row, L.upper[u].row, lo.L)) return false;
        lp->rowflags[lo.row] |= ROWF_SCLINK;
        lp->rowflags[L.upper[u].row] |= ROWF_SCLINK;
      }
      break;
    }
  }
  return true;
}

}  // namespace

int lpdata_setup_SClist(ZQmodel *model, lpdata *lp, const ipdata *ip, const double *lb,
                        const double *ub, const double *, SClist *list, int *marks,
                        const int *active) {
  list->count = 0;
  const int n = lp->n;
  if (!lp->acol || !lp->arow || !lp->colflags) return 0;
  int ncand = 0;
  for (int j = 0; j < n; ++j) marks[j] = 0, ncand += candidate(lp, ip, lb, ub, active, j);
  for (int i = 0; i < lp->m; ++i) lp->rowflags[i] &= ~ROWF_SCLINK;
  if (ncand == 0) return 0;
  const int npos = n + lp->ecap - lp->eused;
  if (!list->colpos) list->colpos = static_cast<int *>(std::calloc(npos + 1, sizeof(int)));
  else std::memset(list->colpos, 0, static_cast<size_t>(npos) * sizeof(int));
  if (list->capacity < ncand) {
    std::free(list->entries);
    list->entries = static_cast<SClink *>(std::calloc(ncand, sizeof(SClink)));
    list->capacity = list->entries ? ncand : 0;
  }
  if (!list->colpos || !list->entries) return 0;
  // The single-row form needs the model's costs.
  std::vector<double> cost;
  if (model) {
    cost.assign(n + 1, 0.0);
    if (ZQgetLPData(model, nullptr, nullptr, cost.data(), nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr))
      cost.clear();
  }
  for (int k = 0; k < ip->nint; ++k) {
    const int y = ip->intlist[k];
    if (!(lp->colflags[y] & COLF_SWITCH) || lb[y] != 0.0 || ub[y] != 1.0) continue;
    link_lists L = collect_links(lp, ip, lb, ub, active, marks, y);
    const int o = active ? active[y] : entries_of(lp, y);
    if (L.nupper == 1 && o == 1 && !cost.empty()) {
      const int x = L.upper[0].x;
      if (lpd::is_int(ip->intmap, x) && lp->objsign * cost[y] > lp->tol && lb[x] == 0.0) {
        if (!marks[x] && !append(lp, list, marks, y, x, -1, -1, 1.0)) return list->count;
        continue;
      }
    }
    if (L.nlower > 0 && !pair_links(lp, list, marks, y, L)) return list->count;
  }
  return list->count;
}

void lpdata_delete_SClist(SClist *list) {
  std::free(list->entries);
  std::free(list->colpos);
  list->entries = nullptr, list->colpos = nullptr, list->count = 0, list->capacity = 0;
}

namespace {

// A two-entry variable-bound row through y and x with rhs 0.
bool link_row_ok(const lpdata *lp, const double *rhs, int r) {
  if (r < 0 || r >= lp->m || (lp->rowflags[r] & ROWF_REMOVED)) return false;
  if (std::abs(lp->rowtype[r]) != 1 || !lp->row_nnz || lp->row_nnz[r] != 3) return false;
  return std::fabs(rhs[r]) <= lp->tol;
}

// Coefficients of y and x in row r (inactive columns ignored).
bool coefs(const lpdata *lp, int r, int y, int x, const int *active, double *ay, double *ax) {
  bool fy = false, fx = false;
  for (int p = lpd::row_beg(lp, r); p < lpd::row_end(lp, r); ++p) {
    const int k = col_of(lp->arow->indices[p]);
    if (!col_active(active, k)) continue;
    if (k == y) *ay = lp->arow->values[p], fy = true;
    if (k == x) *ax = lp->arow->values[p], fx = true;
  }
  return fy && fx;
}

}  // namespace

int lpdata_check_SClist_i(int i, const lpdata *lp, const ipdata *ip, const double *lb,
                          const double *ub, const double *rhs, SClist *list, const int *active) {
  if (!list || i < 0 || i >= list->count || !lp->arow) return 0;
  if (!rhs) rhs = lp->rhs;
  if (!rhs) return 0;
  SClink &e = list->entries[i];
  const int y = e.ycol, x = e.xcol, r1 = e.lrow, r2 = e.urow;
  if (active && (active[x] < 2 || active[y] < 2)) return 0;
  if (!link_row_ok(lp, rhs, r1) || !link_row_ok(lp, rhs, r2)) return 0;
  if (!lpd::is_binary(ip->intmap, lb, ub, y)) return 0;
  if (lb[x] != 0.0 || lb[x] == ub[x] || (lpd::is_int(ip->intmap, x) && ub[x] == 1.0)) return 0;
  double ay1 = 0, ax1 = 0, ay2 = 0, ax2 = 0;
  if (!coefs(lp, r1, y, x, active, &ay1, &ax1) || !coefs(lp, r2, y, x, active, &ay2, &ax2))
    return 0;
  const int t1 = lp->rowtype[r1], t2 = lp->rowtype[r2];
  if (ay2 * t2 > 0 || ax2 * t2 < 0 || ay1 * t1 < 0 || ax1 * t1 > 0) return 0;
  e.ratio = -ay1 / ax1;
  return 1;
}

// The GUB membership index: for every column, the sets that hold it. A GUB
// row (class 3 or 15) gives one set of its binary members; a class-6 row
// K y + sum x_i <= K gives one pair set {y, x_i} per unit binary, since the
// row forbids y and x_i together. The index is counted first (set origins
// and column starts), then filled, so the driver can size the membership
// list exactly. It is built afresh at every driver run and never kept
// current; readers re-check a row's state before trusting its set.
#include <cmath>

#include "mip/presolve/gub/gub_family.h"

namespace kgub {

namespace {

constexpr double kUnit = 1.0;  // the exact coefficient magnitude of a set member

bool is_set_row(int cls) { return cls == RCLS_SETPACK || cls == RCLS_SETPACK_R; }

}  // namespace

bool gub_binary_member(const ipdata *ip, const double *lb, const double *ub, int j, double a) {
  return ip->intmap[j] >= 0 && lb[j] == 0.0 && ub[j] == 1.0 && std::fabs(a) == kUnit;
}

int gub_switch_binary(const lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                      int r) {
  const lmat *ar = lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (ip->intmap[j] >= 0 && lb[j] == 0.0 && ub[j] == 1.0 && a != 0.0 && std::fabs(a) != kUnit)
      return j;
  }
  return -1;
}

int mip_gubelcon(const lpdata *lp, const ipdata *ip, int *nmember, int *origin, int *start,
                 const char *rowclass, const double *lb, const double *ub) {
  const lmat *ar = lp->arow;
  const int n = lp->n;
  for (int j = 0; j <= n; ++j) start[j] = 0;
  int nsets = 0, total = 0;
  for (int r = 0; r < lp->m; ++r) {
    const int cls = rowclass[r];
    if (is_set_row(cls)) {
      origin[nsets++] = r;
      for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
        if (gub_binary_member(ip, lb, ub, ar->indices[q], ar->values[q]))
          ++start[ar->indices[q] + 1], ++total;
    } else if (cls == RCLS_SWITCHK) {
      const int y = gub_switch_binary(lp, ip, lb, ub, r);
      if (y < 0) continue;
      int pairs = 0;
      for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
        if (gub_binary_member(ip, lb, ub, ar->indices[q], ar->values[q])) {
          origin[nsets++] = -(r + 1);
          ++start[ar->indices[q] + 1], ++total, ++pairs;
        }
      start[y + 1] += pairs, total += pairs;
    }
  }
  for (int j = 0; j < n; ++j) start[j + 1] += start[j];
  *nmember = total;
  return nsets;
}

void mip_gubcol(const lpdata *lp, const ipdata *ip, int nsets, int *list, const int *origin,
                int *start, const double *lb, const double *ub) {
  const lmat *ar = lp->arow;
  const int n = lp->n;
  // start[j+1] becomes column j's insertion cursor; after the fill every
  // cursor has reached the next column's start, which restores the array.
  for (int j = n; j > 0; --j) start[j] = start[j - 1];
  auto put = [&](int j, int s) { list[start[j + 1]++] = s; };
  for (int s = 0; s < nsets; ++s) {
    const int o = origin[s];
    if (o >= 0) {
      for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q)
        if (gub_binary_member(ip, lb, ub, ar->indices[q], ar->values[q])) put(ar->indices[q], s);
      continue;
    }
    const int r = -(o + 1);
    const int y = gub_switch_binary(lp, ip, lb, ub, r);
    int k = 0;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
      if (gub_binary_member(ip, lb, ub, ar->indices[q], ar->values[q])) {
        put(y, s + k), put(ar->indices[q], s + k);
        ++k;
      }
    s += k - 1;  // the row's pair sets are consecutive
  }
  start[0] = 0;
}

void gub_row_set_map(gubsets &g, int m) {
  for (int r = 0; r < m; ++r) g.row_set[r] = 0;
  for (int s = 0; s < g.nsets; ++s)
    if (g.origin[s] >= 0) g.row_set[g.origin[s]] = s + 1;
}

}  // namespace kgub

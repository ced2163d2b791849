// Switch binaries and least positive values read from two-term rows (see
// cut_switch_links.h).
//
// One pass over the rows records, per column, the first two binaries that
// switch it on (x <= U y) and the lower links (x >= L y). A lower link
// counts toward the least positive value only when the same binary also
// switches the column on: then x is 0 with y at 0 and at least L with y at
// 1. Work lists are taken once for the set-up and freed before it returns.
#include "mip/cuts/cut_switch_links.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "mip/bnb/bnbdata.h"

namespace {

constexpr double kZeroRhs = 1e-12;   // a right-hand side within it counts as 0
constexpr double kRoundTol = 1e-6;   // ceil(L - tol): L within it of an integer stays that integer

bool binary(const bnbdata *bnb, int j) {
  return bnb->ip.intmap[j] >= 0 && bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0;
}

// Per column: up to two switching binaries (plus 1) and the largest lower
// link per switching binary.
struct link_scan {
  std::vector<int> sw1, sw2;
  std::vector<double> low1, low2;  // largest L of x >= L y for y = sw1 / sw2
};

// Row i as a two-term link: returns false when it is none; *x the linked
// column, *y the binary, *upper true for x <= U y, *L the ratio.
bool read_link(const bnbdata *bnb, int i, int *x, int *y, bool *upper, double *L) {
  const lpdata &lp = bnb->lp;
  const lmat *ar = lp.arow;
  const int s = ar->starts[i];
  if (ar->starts[i + 1] - s != 2 || (lp.rowflags[i] & ROWF_REMOVED)) return false;
  if (lp.rowtype[i] != LPD_ROW_LE && lp.rowtype[i] != LPD_ROW_GE) return false;
  if (std::fabs(bnb->rhs[i]) > kZeroRhs) return false;
  const double sigma = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
  int c0 = ar->indices[s], c1 = ar->indices[s + 1];
  double a0 = sigma * ar->values[s], a1 = sigma * ar->values[s + 1];
  if (!binary(bnb, c1)) std::swap(c0, c1), std::swap(a0, a1);
  if (!binary(bnb, c1) || binary(bnb, c0) || bnb->lb[c0] == bnb->ub[c0]) return false;
  if (a0 == 0.0 || a1 == 0.0 || (a0 > 0) == (a1 > 0)) return false;
  // a0 x + a1 y <= 0: a0 > 0 gives x <= (-a1/a0) y, a0 < 0 gives x >= (a1/-a0) y.
  *x = c0, *y = c1, *upper = a0 > 0, *L = std::fabs(a1 / a0);
  return true;
}

void note_switch(link_scan &S, int x, int y) {
  if (S.sw1[x] == y + 1 || S.sw2[x] == y + 1) return;
  if (S.sw1[x] == 0) S.sw1[x] = y + 1;
  else if (S.sw2[x] == 0) S.sw2[x] = y + 1;
}

void store_switches(bnbdata *bnb, const link_scan &S) {
  const int n = bnb->lp.n;
  int pairs = 0;
  for (int j = 0; j < n; ++j) pairs += bnb->ip.intmap[j] < 0 && S.sw2[j] != 0;
  if (pairs == 0) return;
  int *block = static_cast<int *>(std::calloc(2 * static_cast<size_t>(n), sizeof(int)));
  if (!block) return;
  bnb->vub_bin1 = block, bnb->vub_bin2 = block + n;
  for (int j = 0; j < n; ++j)
    if (bnb->ip.intmap[j] < 0 && S.sw2[j] != 0) block[j] = S.sw1[j], block[n + j] = S.sw2[j];
}

void store_least_positive(bnbdata *bnb, const link_scan &S) {
  const int n = bnb->lp.n;
  int *lpos = nullptr;
  for (int j = 0; j < n; ++j) {
    const int k = bnb->ip.intmap[j];
    if (k < 0 || binary(bnb, j)) continue;
    const double L = std::fmax(S.low1[j], S.low2[j]);
    const double v = std::ceil(L - kRoundTol);
    if (!(v >= 2) || v > 2e9) continue;
    if (!lpos) {
      lpos = static_cast<int *>(std::calloc(static_cast<size_t>(bnb->ip.nint) + 1, sizeof(int)));
      if (!lpos) return;
    }
    lpos[k] = static_cast<int>(v);
  }
  bnb->int_least_pos = lpos;
}

}  // namespace

void bnb_setup_switch_links(bnbdata *bnb) {
  bnb_release_switch_links(bnb);
  const lpdata &lp = bnb->lp;
  if (!lp.arow || !bnb->lb || !bnb->ub || !bnb->rhs || !bnb->ip.intmap || bnb->ip.nint == 0) return;
  const int n = lp.n;
  link_scan S;
  S.sw1.assign(n, 0), S.sw2.assign(n, 0), S.low1.assign(n, 0.0), S.low2.assign(n, 0.0);
  int x = 0, y = 0;
  bool upper = false;
  double L = 0;
  for (int i = 0; i < lp.m; ++i)
    if (read_link(bnb, i, &x, &y, &upper, &L) && upper) note_switch(S, x, y);
  for (int i = 0; i < lp.m; ++i) {
    if (!read_link(bnb, i, &x, &y, &upper, &L) || upper) continue;
    if (S.sw1[x] == y + 1) S.low1[x] = std::fmax(S.low1[x], L);
    else if (S.sw2[x] == y + 1) S.low2[x] = std::fmax(S.low2[x], L);
  }
  store_switches(bnb, S);
  store_least_positive(bnb, S);
}

void bnb_release_switch_links(bnbdata *bnb) {
  std::free(bnb->vub_bin1);
  std::free(bnb->int_least_pos);
  bnb->vub_bin1 = bnb->vub_bin2 = bnb->int_least_pos = nullptr;
}

// Columns tied to other columns through one row, found by the root set-up:
//  - penalty columns: a mixed row of binaries and one other column (which
//    also appears elsewhere or carries a cost) is a row whose violation that
//    column pays for; penalty_col[i] names it (plus 1), so the rounding can
//    repair the row by moving that column instead of the binaries;
//  - switching-binary links: an integer column x that a binary y of its own
//    row switches on (x <= U y, or x <= U (1 - y)) while y costs in the
//    other direction; sb_link_col[x] names y (plus 1, plus ncols + 1 for the
//    complemented form) for the tightening, which may move y with x.
#include <cmath>
#include <cstdlib>

#include "mip/bnb/bnb_internal.h"
#include "mip/data/lpdata.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"

namespace {

bool is_fixed(const bnbdata *bnb, int j) {
  const int k = bnb->ip.intmap[j];
  return k >= 0 ? bnb->ip.ilb[k] == bnb->ip.iub[k] : bnb->lb[j] == bnb->ub[j];
}

bool is_binary(const bnbdata *bnb, int j) {
  const int k = bnb->ip.intmap[j];
  return k >= 0 && bnb->ip.ilb[k] == 0 && bnb->ip.iub[k] == 1;
}

int col_len(const lpdata &lp, int j) { return lp.acol->starts[j + 1] - lp.acol->starts[j]; }

double cost(const bnbdata *bnb, int j) { return bnb->model->cost ? bnb->model->cost[j] : 0.0; }

// The penalty column of row i plus 1, or 0.
int penalty_of_row(const bnbdata *bnb, int i) {
  const lpdata &lp = bnb->lp;
  int bins = 0, cand = -1;
  for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
    const int j = lp.arow->indices[p];
    if (is_fixed(bnb, j)) continue;
    if (is_binary(bnb, j)) {
      ++bins;
    } else {
      if (cand >= 0) return 0;
      cand = j;
    }
  }
  if (cand < 0 || bins < 2) return 0;
  return col_len(lp, cand) > 1 || std::fabs(cost(bnb, cand)) > bnb->zero_tol ? cand + 1 : 0;
}

}  // namespace

void find_penalty_vars_rows(bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  std::free(bnb->penalty_col);
  bnb->penalty_col = nullptr;
  if (!lp.arow || !lp.acol || !lp.rowclass || !bnb->iwork || bnb->iwork_len < lp.m) return;
  int *mark = bnb->iwork;
  bool any = false;
  for (int i = 0; i < lp.m; ++i) {
    const int cls = static_cast<unsigned char>(lp.rowclass[i]);
    mark[i] = cls == 9 || cls == 25 || cls == 36 ? penalty_of_row(bnb, i) : 0;
    any = any || mark[i] != 0;
  }
  if (!any) return;
  bnb->penalty_col = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(lp.m)));
  if (!bnb->penalty_col) return;  // the search goes on without penalty columns
  for (int i = 0; i < lp.m; ++i) bnb->penalty_col[i] = mark[i];
}

int test_for_sb_sing_int(bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  if (!lp.acol || !lp.arow || !lp.rowclass) return 0;
  const double zt = bnb->zero_tol, sense = bnb_sense(bnb);
  const int n = lp.n;
  int links = 0;
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int y = bnb->ip.intlist[k];
    if (y < 0 || y >= n || col_len(lp, y) != 1) continue;
    const int i = lp.acol->indices[lp.acol->starts[y]];
    if (static_cast<unsigned char>(lp.rowclass[i]) != 12 || std::abs(lp.rowtype[i]) != 1) continue;
    int bin = -1, x = -1;
    double b = 0, c = 0, r = 0;
    if (!get_sb_row(i, bnb, &bin, &x, &b, &c, &r) || bin != y) continue;
    const bool int_like = bnb->ip.intmap[x] >= 0 || (lp.colflags[x] & COLF_IMPLINT);
    if (!int_like || c <= 0 || bnb->lb[x] != 0 || !(sense * b * cost(bnb, y) < 0)) continue;
    if (!((b < 0 && std::fabs(r) < zt) || (b > 0 && std::fabs(r - b) < zt))) continue;
    if (!bnb->sb_link_col) {
      bnb->sb_link_col = static_cast<int *>(std::calloc(static_cast<size_t>(n), sizeof(int)));
      bnb->sb_link_val = static_cast<double *>(std::calloc(static_cast<size_t>(n), sizeof(double)));
      if (!bnb->sb_link_col || !bnb->sb_link_val) {
        std::free(bnb->sb_link_col), std::free(bnb->sb_link_val);
        bnb->sb_link_col = nullptr, bnb->sb_link_val = nullptr;
        return 0;
      }
    }
    bnb->sb_link_col[x] = b < 0 ? y + 1 : y + n + 1;
    bnb->sb_link_val[x] = 1.0;
    ++links;
  }
  return links;
}

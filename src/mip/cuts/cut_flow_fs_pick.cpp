// The steps shared by the FS aggregation and the path-implied cuts: which
// column of the aggregated row to eliminate next (find_j_pivot3), whether a
// row may be added for it (fs_row_admissible), how the row would change
// (check_agg_row_FS) and the addition itself (fs_add_row).
//
// The aggregated row of these families holds structural columns only: it
// starts from an equality FS row, and an inequality is only added with the
// multiplier sign that lets its slack be dropped. A flow is a column with a
// variable upper bound x <= u y; a row that turns a flow into a consumer
// (negative coefficient in the row's direction) while the point uses it
// scores by how much the flow exceeds what its switch allows.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr double kBig = 1e8;
constexpr int kLongRow = 50;  // rows this long are not added

double flow_switch(const agg_env &E, int k) {
  const int n = E.ctx->bnb->lp.n, l = E.cg->ivub_link[k];
  return l <= n ? E.x[l - 1] : 1.0 - E.x[l - 1 - n];
}

bool has_vub(const agg_env &E, int k) { return E.cg->ivub_link[k] > 0; }

bool binary(const agg_env &E, int k) {
  return E.ctx->bnb->ip.intmap[k] >= 0 && E.cg->col_lb[k] == 0 && E.cg->col_ub[k] == 1;
}

void count_flow(const agg_env &E, int k, double t, fs_eval *o) {
  const double y = flow_switch(E, k);
  ++o->kFlow, o->ySum += y, o->score -= t * (E.x[k] - E.cg->col_ub[k] * y);
}

}  // namespace

int find_j_pivot3(const agg_env &E, int first, int last, const int *list) {
  const int n = E.ctx->bnb->lp.n;
  int pick = -1, L = n;
  bool urgent = false;
  double Gu = 0, Gs = 0;
  for (int t = first; t < last; ++t) {
    const bool far = list[t] < 0;
    const int k = far ? ~list[t] : list[t];
    if (k >= n || E.pos[k] <= 0) continue;
    const double lb = E.cg->col_lb[k];
    const double v = lb > -kBig ? E.x[k] - lb : E.x[k];
    const int B = m_b_get_acol_nnzj2(E.ctx->bnb, k);
    bool take;
    if (far) take = pick < 0 || !urgent || v > Gu || (v == Gu && B > L);
    else take = pick < 0 || (!urgent && v >= Gs && B > L);
    if (!take) continue;
    pick = t, L = B, urgent = far;
    (far ? Gu : Gs) = v;
  }
  return pick;
}

int check_agg_row_FS(const agg_env &E, int r, int dir, double lambda, double gV, double hM,
                     int pivot, fs_eval *out) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  fs_eval o{0, 0, 0, 0.0, 0.0};
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    if (k == pivot || E.cg->col_lb[k] == E.cg->col_ub[k]) continue;
    const int p = E.pos[k];
    const double d = -ar->values[q] * lambda;
    if (p < 0) {
      ++o.kDrop;
      const double t = dir * d;
      if (has_vub(E, k) && t < 0) count_flow(E, k, t, &o);
      continue;
    }
    const bool present = p > 0;
    const double nw = (present ? E.coef[p - 1] : 0.0) + d;
    const double t = dir * nw;
    if (std::fabs(nw) > kBig) return 0;
    if (std::fabs(nw) < bnb->zero_tol) continue;
    if (bnb->ip.intmap[k] >= 0 && !has_vub(E, k)) {
      if (t < 0 && !present && E.cg->col_frac[k] > hM) ++o.kFrac;
      continue;
    }
    if (has_vub(E, k) && t < 0 && (!present || dir * lambda > 0)) {
      if (E.x[k] > gV) count_flow(E, k, t, &o);
      continue;
    }
    if (t > 0 && (!present || dir * lambda < 0)) o.score += E.x[k] * t;
  }
  *out = o;
  return 1;
}

bool fs_row_admissible(const agg_env &E, int r, int j, double c, double arj, int dir, int start) {
  const bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  if (r == start || !(E.cg->row_marks[r] & 0x10) || lp.rowtype[r] == LPD_ROW_FREE) return false;
  if (E.cg->row_used[r] == 2) return false;
  const double eF = std::fmin(std::fmax(bnb->feas_tol, 1e-5), 1e-3);
  if (!(std::fabs(arj) > eF) || std::fabs(arj) > kBig || std::fabs(E.cg->row_rhs[r]) >= kBig)
    return false;
  const bool eq = lp.rowtype[r] == LPD_ROW_EQ || (lp.rowflags[r] & ROWF_EQLIKE);
  // Adding -(c / arj) times the row keeps a <= (dir +1) or >= (dir -1) row valid.
  if (!eq && !(-(dir * c) / (lp.rowtype[r] * arj) > 0)) return false;
  const int cls = lp.rowclass[r];
  if (cls == RCLS_VUB || cls == RCLS_NONLINEAR || cls == RCLS_VUB_EXACT || cls == RCLS_TIGHT1BIN ||
      cls == 21 || cls == RCLS_VUB_LOOSE)
    return false;
  if (lp.arow->starts[r + 1] - lp.arow->starts[r] >= kLongRow) return false;
  if (binary(E, j) && (cls == RCLS_MIXED || cls == RCLS_VARBOUND || cls == RCLS_INT_CONT ||
                       cls == RCLS_INT_2CONT))
    return false;
  return true;
}

bool fs_row_fits(const agg_env &E, int r, int j) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  int fresh = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    if (k != j && E.cg->col_lb[k] != E.cg->col_ub[k] && E.pos[k] <= 0) ++fresh;
  }
  return E.nnz + fresh <= static_cast<int>(E.idx.size());
}

int fs_add_row(agg_env &E, int r, int j, double mult) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  // Every term of the row must enter: one left out would make the sum a
  // different row, not implied by the model.
  if (!fs_row_fits(E, r, j)) return -1;
  int added = 0;
  E.rhs -= mult * E.cg->row_rhs[r];
  if (E.pos[j] > 0) E.coef[E.pos[j] - 1] = 0, E.pos[j] = -E.pos[j];
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    if (k == j || E.cg->col_lb[k] == E.cg->col_ub[k]) continue;
    const double d = -mult * ar->values[q];
    const int p = E.pos[k];
    if (p > 0) {
      const double nw = E.coef[p - 1] + d;
      E.coef[p - 1] = std::fabs(nw) <= bnb->zero_tol ? 0.0 : nw;
      continue;
    }
    // A column dropped earlier comes back at a new position (its old one
    // keeps a zero), so rows that bring columns back fill the work row.
    E.idx[E.nnz] = k, E.coef[E.nnz] = d, E.pos[k] = E.nnz + 1, ++E.nnz;
    ++added;
  }
  return added;
}

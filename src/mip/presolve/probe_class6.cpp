// Lifting of a probed binary j into switched unit rows. A class-6 row
// |a| lit(y) + (its other unit literals) <= |a|, with |a| equal to the
// number of those other literals, says that y's literal excludes all of
// them. A two-member set-packing row L + lit(y) <= 1 through j (L being
// x_j or 1 - x_j) says y's literal excludes L too, so L joins the row as
// one more excluded literal: (|a| + 1) lit(y) + (the others) + L <=
// |a| + 1, and the two-member row, now implied, goes. At lit(y) = 1 the
// new row forces the others and L to 0; at lit(y) = 0 it always holds, as
// both old rows then do.
#include <cmath>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace {

// A coefficient above this is the switch of a class-6 row.
constexpr double kSwitchCoef = 1.5;

bool gub_row(const lpdata *lp, int r) {
  return mipred::row_live(lp, r) &&
         (lp->rowclass[r] == RCLS_SETPACK || lp->rowclass[r] == RCLS_SETPACK_R) &&
         (lp->rowtype[r] == LPD_ROW_LE || lp->rowtype[r] == LPD_ROW_GE);
}

struct pair_row {
  int P, y;
  bool j_plain, y_plain;  // literals of j and y in P
};

// The two-member set-packing rows of j with their other column.
std::vector<pair_row> pair_rows(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol, *ar = lp->arow;
  std::vector<pair_row> out;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int P = a->indices[p];
    if (a->values[p] == 0.0 || !gub_row(lp, P) || mipred::struct_nnz(lp, P) != 2) continue;
    const double sg = lp->rowclass[P] == RCLS_SETPACK ? 1.0 : -1.0;
    for (int q = ar->starts[P]; q < ar->starts[P + 1]; ++q) {
      const int y = ar->indices[q];
      if (ar->values[q] == 0.0 || y < 0 || y == j || pd->colcnt[y] < 0) continue;
      out.push_back({P, y, sg * a->values[p] > 0, sg * ar->values[q] > 0});
    }
  }
  return out;
}

// Row R read in its <= orientation: whether y is its switch with the
// literal y_plain and R reads |a| lit(y) + (|a| unit literals) <= |a|.
bool switched_by(const predata *pd, int R, int y, bool y_plain, double eps) {
  const lpdata *lp = pd->lp;
  if (!mipred::row_live(lp, R) || lp->rowclass[R] != RCLS_SWITCHK ||
      (lp->rowtype[R] != LPD_ROW_LE && lp->rowtype[R] != LPD_ROW_GE))
    return false;
  const double sg = lp->rowtype[R] == LPD_ROW_GE ? -1.0 : 1.0;
  const double ay = sg * mipred::row_coef(lp, R, y);
  if (!(std::fabs(ay) > kSwitchCoef) || (ay > 0) != y_plain) return false;
  double b = sg * pd->rhs[R];
  int others = 0;
  const lmat *ar = lp->arow;
  for (int p = ar->starts[R]; p < ar->starts[R + 1]; ++p) {
    const int k = ar->indices[p];
    const double v = sg * ar->values[p];
    if (v == 0.0 || k < 0 || pd->colcnt[k] < 0) continue;
    if (v < 0) b -= v;  // a complemented literal moves its weight to the right-hand side
    if (k != y) {
      if (std::fabs(v) != 1.0) return false;
      ++others;
    }
  }
  return std::fabs(b - std::fabs(ay)) < eps && std::fabs(b - others) < eps;
}

// Adds j's literal to R (switch y), widens the switch by one and deletes
// P. False, nothing changed, without room.
bool lift_into(predata *pd, presize *ps, int j, int R, const pair_row &pr) {
  lpdata *lp = pd->lp;
  if (!make_room_row(lp, pd->colcnt, R, 1) || !make_room_col2(lp, pd->colcnt, j, 1, 1) ||
      probe_row_free(pd, R) < 1 || probe_col_free(pd, j) < 1)
    return false;
  const double sg = lp->rowtype[R] == LPD_ROW_GE ? -1.0 : 1.0;
  delete_row(pr.P, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "probe class 6");
  // The switch grows by one away from zero; a complemented switch carries
  // that one to the right-hand side as well.
  const double ay = mipred::row_coef(lp, R, pr.y);
  const double na = ay > 0 ? ay + 1.0 : ay - 1.0;
  const lmat *ar = lp->arow, *a = lp->acol;
  for (int p = ar->starts[R]; p < ar->starts[R + 1]; ++p)
    if (ar->indices[p] == pr.y && ar->values[p] != 0.0) ar->values[p] = na;
  for (int p = a->starts[pr.y]; p < a->starts[pr.y + 1]; ++p)
    if (a->indices[p] == R && a->values[p] != 0.0) a->values[p] = na;
  // In the <= orientation: a plain switch (weight w, rhs w) becomes w + 1
  // with rhs w + 1; a complemented one (-w, rhs 0) becomes -(w + 1), rhs 0.
  if (pr.y_plain) pd->rhs[R] += sg;
  const double aj = pr.j_plain ? sg : -sg;
  if (!pr.j_plain) pd->rhs[R] -= sg;
  addnew_aij(pd, ps, j, R, mipred::lo_fin(pd, j), mipred::up_fin(pd, j), aj, pd->lb, pd->ub);
  mipred::flag_unsafe(lp, R);
  mipred::refresh_row(pd, R);
  return true;
}

}  // namespace

int probe_class6_lifting(predata *pd, presize *ps, int j) {
  lpdata *lp = pd->lp;
  if (!mipred::is_bin(pd, j) || pd->colcnt[j] < 0) return 0;
  const double eps = pd->par.ztol;
  int changed = 0;
  const lmat *a = lp->acol;
  for (const pair_row &pr : pair_rows(pd, j)) {
    if (!mipred::row_live(lp, pr.P)) continue;
    std::vector<int> rows;
    for (int p = a->starts[pr.y]; p < a->starts[pr.y + 1]; ++p)
      if (a->values[p] != 0.0) rows.push_back(a->indices[p]);
    for (int R : rows) {
      if (R == pr.P || mipred::row_coef(lp, R, j) != 0.0 || !switched_by(pd, R, pr.y, pr.y_plain, eps))
        continue;
      if (lift_into(pd, ps, j, R, pr)) {
        changed = 1;
        break;
      }
    }
  }
  return changed;
}

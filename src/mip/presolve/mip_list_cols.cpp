// Singleton columns of one set-packing row. Each member's literal (x, or
// 1 - x for a member with a negative coefficient in the row's packing
// orientation) takes part in "at most one literal set" and in nothing
// else, so moving the set literal from one member to another keeps every
// row. Some optimum therefore sets no literal but the cheapest one: the
// others are fixed where their literal is 0.
#include "mip/presolve/mip_list_cols.h"

#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

struct literal {
  int col;
  double cost;  // minimisation cost of the literal being set
  bool neg;     // the literal is 1 - x
};

// The coefficient of column j in row r in the packing orientation of the
// row (0 when j is not in it).
double packing_coef(const predata *pd, int j, int r) {
  const lpdata *lp = pd->lp;
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    if (A->indices[p] != r) continue;
    const double a = A->values[p];
    if (lp->rowclass[r] == RCLS_SETPACK_R) return -a;
    return lp->rowtype[r] == LPD_ROW_GE ? -a : a;
  }
  return 0.0;
}

// Column j as a member: a live binary with its only live entry in row r.
bool member_of(const predata *pd, int j, int r, literal *out) {
  if (pd->colcnt[j] != 1 || !is_bin(pd, j) || col_nl(pd->lp, j)) return false;
  const double a = packing_coef(pd, j, r);
  if (a == 0.0) return false;
  const double c = pd->lp->objsign * pd->cost[j];
  *out = {j, a > 0 ? c : -c, a < 0};
  return true;
}

// The first live entry's row of column j, -1 none.
int only_row(const predata *pd, int j) {
  const lmat *A = pd->lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (A->values[p] != 0.0 && row_live(pd->lp, A->indices[p])) return A->indices[p];
  return -1;
}

}  // namespace

int check_list_cols(predata *pd, poststack *st, presize *ps, int count, const int *list) {
  if (count < 2 || pd->colcnt[list[0]] != 1) return 0;
  const lpdata *lp = pd->lp;
  const int r = only_row(pd, list[0]);
  if (r < 0 || row_nl(lp, r)) return 0;
  const int cls = lp->rowclass[r];
  if (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R) return 0;
  std::vector<literal> mem;
  for (int k = 0; k < count; ++k) {
    literal l;
    if (member_of(pd, list[k], r, &l)) mem.push_back(l);
  }
  if (mem.size() < 2) return 0;
  size_t keep = 0;
  for (size_t k = 1; k < mem.size(); ++k)
    if (mem[k].cost < mem[keep].cost) keep = k;
  for (size_t k = 0; k < mem.size(); ++k) {
    if (k == keep) continue;
    const int j = mem[k].col;
    if (mem[k].neg) set_lb(pd, j, 1.0);
    else set_ub(pd, j, 0.0);
    mip_mark_rows_j(pd, j);
    if (!remove_fixe_int(pd, st, j, ps, 0, "list cols")) return PRESOLVE_PASS_NOMEM;
  }
  return 1;
}

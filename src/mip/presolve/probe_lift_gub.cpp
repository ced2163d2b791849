// Two rewrites of row lifting that use the set-packing rows (at most one
// of their literals x or 1 - x is 1) through the probed binary j, for rows
// the slack lifting left alone.
//
// Substitution: in a mixed or integer row without j whose free binaries
// all lie in one set-packing row with j's literal that the side makes 0,
// and whose other columns sit at the bound the side left them, the free
// binaries are replaced by j alone. 3y1 + 3y2 + 2z <= 3 with y1 + y2 <= x_j
// and z = 0 on the up side becomes 3x_j + 2z <= 3: at x_j = 0 both rows
// say 2z <= 3 (the y are 0), at x_j = 1 both force z to 0.
//
// Merging: a set-packing row without j whose literals the side all fixed
// at 0 is deleted when another set-packing row through j holds all of its
// literals (that row implies it), or its literals join such a row when
// the two rows through j cover every pair.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace {

// The substituted row's right-hand side may exceed the largest free
// coefficient by at most this.
constexpr double kSubstTol = 1e-8;
// Merged rows hold fewer terms than these.
constexpr int kMaxMergeLen = 50;
constexpr int kMaxPartnerLen = 100;

bool gub_class(int cls) { return cls == RCLS_SETPACK || cls == RCLS_SETPACK_R; }
// Orientation of a set-packing row: an entry v is the literal x when
// sigma v > 0, else 1 - x.
int gub_sigma(int cls) { return cls == RCLS_SETPACK ? 1 : -1; }

bool live_ineq(const lpdata *lp, int r) {
  return mipred::row_live(lp, r) && (lp->rowtype[r] == LPD_ROW_LE || lp->rowtype[r] == LPD_ROW_GE);
}

bool has_entry(const lpdata *lp, int r, int k) {
  const lmat *ar = lp->arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p)
    if (ar->indices[p] == k && ar->values[p] != 0.0) return true;
  return false;
}

void zero_entry(lpdata *lp, int r, int k) {
  const lmat *ar = lp->arow, *a = lp->acol;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p)
    if (ar->indices[p] == k) ar->values[p] = 0.0;
  for (int p = a->starts[k]; p < a->starts[k + 1]; ++p)
    if (a->indices[p] == r) a->values[p] = 0.0;
}

struct free_bin {
  int k;
  double a;
};

// The row's free binaries and the fixed part of the substitution; false
// when a column of another kind is in the row.
struct subst_scan {
  std::vector<free_bin> frees;
  int nfixed = 0;
  double R = 0.0, F = 0.0, cmax = 0.0;
};
bool scan_substitution(const predata *pd, const probe_scratch *s, int r, subst_scan *out) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const double sg = lp->rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
  out->R = pd->rhs[r];
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    const double v = ar->values[p];
    if (v == 0.0 || k < 0 || pd->colcnt[k] < 0) continue;
    const double sl = probe_saved_lb(pd, s, k), su = probe_saved_ub(pd, s, k);
    if (pd->lb[k] != pd->ub[k]) {
      if (!mipred::is_int(pd, k) || !(lp->colflags[k] & COLF_GUBPART) || sl != 0.0 || su != 1.0)
        return false;
      out->frees.push_back({k, v});
      out->cmax = std::max(out->cmax, std::fabs(v));
      if (sg * v < 0) out->R -= v;
    } else if (sg * v > 0 && pd->lb[k] == sl) {
      out->F += v * sl, ++out->nfixed;
    } else if (sg * v < 0 && pd->ub[k] == su) {
      out->F += v * su, ++out->nfixed;
    } else {
      return false;
    }
  }
  return true;
}

// The last set-packing row through j, holding j's literal that the side
// makes 0 and every free binary with the literal the row needs; -1 when
// none.
int substitution_target(const predata *pd, probe_scratch *s, int j, bool up, double sg,
                        const std::vector<free_bin> &frees) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  std::vector<int> &tag = s->rowtag;
  std::vector<int> marked;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int y = a->indices[p];
    const double v = a->values[p];
    if (v == 0.0 || !mipred::row_live(lp, y) || !gub_class(lp->rowclass[y])) continue;
    const bool plain = gub_sigma(lp->rowclass[y]) * v > 0;
    if (up ? !plain : plain) tag[y] = 1, marked.push_back(y);
  }
  for (size_t t = 0; t < frees.size(); ++t) {
    const int k = frees[t].k;
    const bool want_plain = sg * frees[t].a > 0;
    for (int p = a->starts[k]; p < a->starts[k + 1]; ++p) {
      const int y = a->indices[p];
      if (a->values[p] == 0.0 || tag[y] != static_cast<int>(t) + 1) continue;
      const bool plain = gub_sigma(lp->rowclass[y]) * a->values[p] > 0;
      if (plain == want_plain) tag[y] = static_cast<int>(t) + 2;
    }
  }
  int target = -1;
  for (int y : marked) {
    if (tag[y] == static_cast<int>(frees.size()) + 1) target = y;
    tag[y] = 0;
  }
  return target;
}

}  // namespace

double probe_saved_lb(const predata *pd, const probe_scratch *s, int k) {
  const int p = k < static_cast<int>(s->stackpos.size()) ? s->stackpos[k] : -1;
  return p >= 0 ? s->stack[p].lb : pd->lb[k];
}
double probe_saved_ub(const predata *pd, const probe_scratch *s, int k) {
  const int p = k < static_cast<int>(s->stackpos.size()) ? s->stackpos[k] : -1;
  return p >= 0 ? s->stack[p].ub : pd->ub[k];
}

int probe_gub_substitution(predata *pd, presize *ps, probe_scratch *s, int j, bool up, int r) {
  lpdata *lp = pd->lp;
  const int cls = lp->rowclass[r];
  if (!(cls == RCLS_MIXED || cls == RCLS_INT_GEN || cls == RCLS_INT_2CONT || cls == RCLS_CARD) ||
      !live_ineq(lp, r) || !lp->colflags || !(lp->colflags[j] & COLF_GUBPART) || has_entry(lp, r, j))
    return 0;
  subst_scan sc;
  if (!scan_substitution(pd, s, r, &sc) || sc.frees.empty() || !sc.nfixed) return 0;
  const double sg = lp->rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
  const double D = sc.R - sc.F;
  if (lp->acol->maxnnz <= lp->acol->starts[lp->acol->nvec] || sg * D - sc.cmax > kSubstTol) return 0;
  if (s->rowtag.size() < static_cast<size_t>(lp->m)) s->rowtag.resize(lp->m, 0);
  if (substitution_target(pd, s, j, up, sg, sc.frees) < 0) return 0;
  // Room first: moving storage changes no value.
  if (!make_room_col2(lp, pd->colcnt, j, 1, 1) || probe_col_free(pd, j) < 1) return 0;
  mipred::flag_unsafe(lp, r);
  lp->rowclass[r] = RCLS_MIXED;
  for (const free_bin &f : sc.frees) {
    zero_entry(lp, r, f.k);
    --pd->colcnt[f.k], --lp->row_nnz[r];
    if (ps) --ps->nnzA;
  }
  pd->rhs[r] = up ? sc.R : sc.F;
  addnew_aij(pd, ps, j, r, mipred::lo_fin(pd, j), mipred::up_fin(pd, j), up ? D : -D, pd->lb, pd->ub);
  mipred::refresh_row(pd, r);
  return 1;
}

int probe_gub_merge(predata *pd, presize *ps, probe_scratch *s, int j, int r) {
  lpdata *lp = pd->lp;
  if (!gub_class(lp->rowclass[r]) || !live_ineq(lp, r) || lp->row_nnz[r] >= kMaxMergeLen ||
      has_entry(lp, r, j))
    return 0;
  const int nt = lp->row_nnz[r];
  const double sg = lp->rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
  if (s->colwork.size() < static_cast<size_t>(lp->n)) s->colwork.resize(lp->n, 0);
  std::vector<int> &mark = s->colwork;
  std::vector<int> marked;
  auto clear = [&] {
    for (int k : marked) mark[k] = 0;
  };
  const lmat *ar = lp->arow, *a = lp->acol;
  // Every literal of r must be fixed at 0 by the side.
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    const double v = ar->values[p];
    if (v == 0.0 || k < 0 || pd->colcnt[k] < 0) continue;
    const bool plain = sg * v > 0;
    if (pd->lb[k] != pd->ub[k] || (plain ? pd->lb[k] == 1.0 : pd->ub[k] == 0.0)) return clear(), 0;
    mark[k] = plain ? p + 1 : -(p + 1);
    marked.push_back(k);
  }
  // A set-packing row through j that holds every literal of r implies it.
  int result = 0;
  for (int q = a->starts[j]; q < a->starts[j + 1] && !result; ++q) {
    const int y = a->indices[q];
    if (a->values[q] == 0.0 || y == r || !live_ineq(lp, y) || !gub_class(lp->rowclass[y]) ||
        lp->row_nnz[y] < nt || lp->row_nnz[y] >= kMaxPartnerLen)
      continue;
    const int sy = gub_sigma(lp->rowclass[y]);
    int count = 0;
    for (int p = ar->starts[y]; p < ar->starts[y + 1]; ++p) {
      const int k = ar->indices[p];
      const double v = ar->values[p];
      if (v == 0.0 || k < 0 || pd->colcnt[k] < 0 || !mark[k]) continue;
      if ((sy * v > 0) == (mark[k] > 0)) ++count;
    }
    if (count == nt - 1) {
      delete_row(r, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "probe gub");
      result = 1;
    }
  }
  clear();
  return result;
}

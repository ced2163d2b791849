// Columns that matter beyond the linear rows.
//  - check_posd: a semidefinite block keeps all its columns, so the block
//    columns the presolve fixed and removed come back as fixed columns.
//  - check_qp_transfer_vars: a continuous column x that sits in one
//    equality row F (coefficient C) and in one off-diagonal objective term
//    q x p is eliminated through F; x = (rhs - sum a_m x_m) / C turns the
//    term into linear cost on p and new terms -q/C a_m x_m p, which go to
//    the transfer record. It is taken only when the new diagonal term on p
//    has the objective's convex sign.
//  - scale_cont_cols: on a linear model, continuous columns whose costs are
//    huge next to the smallest cost are replaced by a multiple of
//    themselves, so the costs the search compares are closer together.
#include "mip/presolve/mip_qp_cols.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_cone_check.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "model/model.h"
#include "tarvo.h"

using namespace mipred;

namespace {

constexpr int kObjectiveRow = -1;
constexpr double kFreeLimit = 1e8;      // an implied bound beyond this is no bound
constexpr double kRealInf = 1e30;       // a bound at or beyond this is absent
constexpr double kScaleCost = 1e7;      // costs from here up are scaled
constexpr double kScaleRatio = 1e8;     // ... when the largest is this many times the smallest
constexpr double kScaleTinyCoef = 1e-6; // a scaled coefficient must stay above this
constexpr int kNoPartner = -1;

}  // namespace

// ---- Semidefinite blocks -----------------------------------------------------

int check_posd(predata *pd, ZQmodel *model, presize *ps) {
  int changed = 0;
  for (int b = 0; b < model->nPOSD && model->posd_blocks; ++b) {
    const ZQposd_block &blk = model->posd_blocks[b];
    for (int e = 0; e < blk.ntri && blk.var; ++e) {
      const int j = blk.var[e];
      if (j < 0 || j >= pd->lp->n || pd->colcnt[j] >= 0 || pd->lb[j] != pd->ub[j]) continue;
      restore_fixed_col(pd, ps, j);
      changed = 1;
    }
  }
  return changed;
}

namespace {

// ---- Quadratic transfer --------------------------------------------------------

// The transfer row of a candidate: its entry (row, coefficient).
struct qp_cand {
  int j = -1;
  int row = -1;
  double C = 0.0;
  int partner = kNoPartner;
  double q = 0.0;
  int nterms = 0;
  bool live = false;  // still a candidate
};

// The first nonzero entry of j in a live row.
bool first_entry(const predata *pd, int j, int *row, double *a) {
  const lmat *ac = pd->lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->values[p] != 0.0 && row_live(pd->lp, ac->indices[p])) {
      *row = ac->indices[p], *a = ac->values[p];
      return true;
    }
  return false;
}

// Whether row F implies j's bounds on both sides (j's own terms taken out).
bool implied_free(predata *pd, int j, int F, double C) {
  if (pd->lp->rowflags[F] & ROWF_UNSAFE) refresh_row(pd, F);
  const row_wo w = row_without(pd, F, j, C);
  // The sums count finite terms; minres is rhs less the others' minimum
  // activity, maxres rhs less their maximum.
  const int others = pd->lp->row_nnz[F] - 1;
  const bool max_fin = w.nmax == others, min_fin = w.nmin == others;
  const double l = pd->lb[j], u = pd->ub[j];
  bool lo_free = l <= -kRealInf, up_free = u >= kRealInf;
  if (!lo_free) {
    double L = 0.0;
    bool have = false;
    if (C > 0 && max_fin) L = w.maxres / C, have = true;
    if (C < 0 && min_fin) L = w.minres / C, have = true;
    lo_free = have && l <= L && (L >= -kFreeLimit || L >= l / kFreeLimit);
  }
  if (!up_free) {
    double U = 0.0;
    bool have = false;
    if (C < 0 && max_fin) U = w.maxres / C, have = true;
    if (C > 0 && min_fin) U = w.minres / C, have = true;
    up_free = have && u >= U && (U <= kFreeLimit || U <= u / kFreeLimit);
  }
  return lo_free && up_free;
}

bool transfer_applies(const predata *pd, const ZQmodel *model) {
  const lpdata *lp = pd->lp;
  if (lp->nqc <= 0 || lp->obj_nlin <= 0 || lp->ncone > 0 || lp->nposd > 0) return false;
  if (model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0) return false;
  for (int i = 0; i < lp->m; ++i)
    if (row_nl(lp, i) || (lp->rowmark && (lp->rowmark[i] & ROWM_NONLINEAR))) return false;
  return true;
}

std::vector<qp_cand> candidates(predata *pd) {
  const lpdata *lp = pd->lp;
  std::vector<qp_cand> c(static_cast<size_t>(lp->n));
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] != 1 || !col_nl(lp, j) || is_int(pd, j)) continue;
    qp_cand &k = c[j];
    k.j = j;
    if (!first_entry(pd, j, &k.row, &k.C)) continue;
    if (lp->rowtype[k.row] != LPD_ROW_EQ || row_nl(lp, k.row)) continue;
    if (!(std::fabs(k.C) > pd->par.ztol)) continue;
    k.live = implied_free(pd, j, k.row, k.C);
  }
  return c;
}

// Counts every live column's objective terms and records the partner of
// an off-diagonal one. false when the terms could not be read.
bool count_terms(predata *pd, ZQmodel *model, std::vector<qp_cand> &c) {
  int cnt = 0;
  if (ZQgetQCDatai(model, kObjectiveRow, &cnt, nullptr, nullptr, nullptr) != 0) return false;
  std::vector<int> c1(static_cast<size_t>(cnt) + 1), c2(static_cast<size_t>(cnt) + 1);
  std::vector<double> v(static_cast<size_t>(cnt) + 1);
  if (ZQgetQCDatai(model, kObjectiveRow, &cnt, c1.data(), c2.data(), v.data()) != 0) return false;
  auto note = [&](int a, int b, double q) {
    if (a < 0 || a >= pd->lp->n) return;
    qp_cand &k = c[a];
    ++k.nterms;
    k.partner = b, k.q = q;
  };
  for (int t = 0; t < cnt; ++t) {
    if (v[t] == 0.0) continue;
    const int a = c1[t], b = c2[t];
    if (a == b) {
      note(a, kNoPartner, v[t]);
      note(a, kNoPartner, v[t]);
      continue;
    }
    note(a, b, v[t]);
    note(b, a, v[t]);
  }
  return true;
}

// Takes the transfers; returns the taken columns.
std::vector<int> choose(predata *pd, std::vector<qp_cand> &c) {
  const lpdata *lp = pd->lp;
  std::vector<int> taken;
  std::vector<char> is_taken(static_cast<size_t>(lp->n), 0);
  for (int j = 0; j < lp->n; ++j) {
    qp_cand &k = c[j];
    if (!k.live || k.nterms != 1 || k.partner == kNoPartner) continue;
    const int p = k.partner;
    if (p < 0 || p >= lp->n || pd->colcnt[p] < 0 || is_taken[p]) continue;
    const double ap = row_entry(lp, k.row, p);
    if (ap == 0.0 || !((-ap * lp->objsense) * k.q * k.C > 0)) continue;
    taken.push_back(j);
    is_taken[j] = 1;
    c[p].live = false;
  }
  return taken;
}

// Eliminates j through its row, writing the new terms. A pass status.
int transfer(predata *pd, presize *ps, const qp_cand &k, qp_transfer *qpx) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const int j = k.j, F = k.row, p = k.partner;
  const double M = k.q / k.C;
  lp->colflags[p] |= COLF_NONLINEAR;
  for (int q = ar->starts[F]; q < ar->starts[F + 1]; ++q) {
    const int m = ar->indices[q];
    const double am = ar->values[q];
    if (am == 0.0 || pd->colcnt[m] < 0) continue;
    lp->colflags[m] |= COLF_NONLINEAR;
    if (m == j) continue;
    qpx->c1.push_back(std::min(m, p)), qpx->c2.push_back(std::max(m, p));
    qpx->val.push_back(m == p ? -2 * M * am : -M * am);
  }
  pd->cost[p] += pd->rhs[F] * M;
  qpx->mark[static_cast<size_t>(j)] = 1;
  if (!store_elimination_row(pd, &pd->prestate.stack, lp, pd->lb, pd->ub, pd->cost, k.C, pd->rhs,
                             pd->colcnt, 1, F, j, ps, 0))
    return PRESOLVE_PASS_NOMEM;
  if (ps) --ps->ncons, --ps->nvars, --ps->nnzA;
  pd->colcnt[j] = -1;
  lp->rowflags[F] |= ROWF_REMOVED;
  lp->rowclass[F] = RCLS_REMOVED;
  lp->objconst += pd->rhs[F] * pd->cost[j] / k.C;
  lp->obj_flags |= OBJF_UNSAFE;
  pd->lb[j] = pd->ub[j] = 0.0;
  return 0;
}

}  // namespace

int check_qp_transfer_vars(predata *pd, ZQmodel *model, presize *ps, qp_transfer *qpx) {
  if (!qpx || !transfer_applies(pd, model)) return 0;
  std::vector<qp_cand> c = candidates(pd);
  if (!count_terms(pd, model, c)) return 0;
  const std::vector<int> taken = choose(pd, c);
  if (taken.empty()) return 0;
  if (qpx->mark.size() < static_cast<size_t>(pd->lp->n)) qpx->mark.resize(pd->lp->n, 0);
  for (int j : taken) PRESOLVE_TRY(transfer(pd, ps, c[j], qpx));
  return 1;
}

// ---- Scaling of large-cost continuous columns ------------------------------------

namespace {

bool scalable(const predata *pd, int j) {
  return pd->colcnt[j] >= 0 && !is_int(pd, j) && !col_nl(pd->lp, j) && pd->cost[j] != 0.0;
}

double scale_factor(double c) {
  const double a = std::fabs(c);
  return a > 1e9 ? 1000.0 : a > 1e8 ? 100.0 : 10.0;
}

// Whether every live entry of j stays above the tiny limit once divided by f.
bool entries_stay(const predata *pd, int j, double f) {
  const lmat *ac = pd->lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const double a = ac->values[p];
    if (a != 0.0 && row_live(pd->lp, ac->indices[p]) && std::fabs(a / f) < kScaleTinyCoef)
      return false;
  }
  return true;
}

}  // namespace

int scale_cont_cols(predata *pd) {
  lpdata *lp = pd->lp;
  if (lp->is_nonlinear || lp->nqc > 0 || lp->ncone > 0 || lp->nposd > 0 || lp->obj_nlin > 0)
    return 0;
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (int j = 0; j < lp->n; ++j) {
    if (!scalable(pd, j)) continue;
    const double a = std::fabs(pd->cost[j]);
    lo = any ? std::min(lo, a) : a, hi = any ? std::max(hi, a) : a;
    any = true;
  }
  if (!any || !(hi > kScaleCost && hi > kScaleRatio * lo)) return 0;
  int changed = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (!scalable(pd, j) || std::fabs(pd->cost[j]) < kScaleCost) continue;
    const double f = scale_factor(pd->cost[j]);
    if (!entries_stay(pd, j, f)) continue;
    const int r = move_mul_j(pd, j, lp, pd->ip, pd->rhs, pd->cost, 0.0, 1.0 / f, pd->lb, pd->ub,
                             pd->colcnt, &pd->par, &pd->prestate.stack);
    if (r == 3) return PRESOLVE_PASS_NOMEM;
    if (r == 0) changed = 1;
  }
  return changed;
}

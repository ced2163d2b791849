// Start of a primal run: counters and reference values, the pricing mode,
// the threshold ladder of the reference-weight pricer, and the starting
// basis (the caller's statuses, or the slack basis improved by the crash).
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model.h"
#include "simplex/primal.h"

void pset_slackbasis(pglp *p) {
  const int n = p->n, m = p->m;
  for (int j = 0; j < n; ++j) {
    bool lfin = p->lb[j] > -p->lpinf, ufin = p->ub[j] < p->lpinf;
    if (!lfin && !ufin)
      p->cbas[j] = -3;
    else if (p->lb[j] == p->ub[j])
      p->cbas[j] = -4;
    else if (!lfin)
      p->cbas[j] = -2;
    else
      p->cbas[j] = -1;
  }
  for (int i = 0; i < m; ++i) {
    p->cbas[n + i] = i;
    p->head[i] = n + i;
    p->rowmark[i] = 'N';
  }
}

namespace {

// Copies starting statuses; returns the number of basic variables placed
// (positions are reassigned in order of the statuses).
int copy_inibas(pglp *p, const int *stat) {
  const int n = p->n, m = p->m, N = n + m;
  int nb = 0;
  std::vector<int> head;
  head.reserve(static_cast<size_t>(m));
  // Superbasic variables keep their status whatever their bounds.
  std::vector<char> super;
  if (p->nsuper > 0) {
    super.assign(static_cast<size_t>(N), 0);
    for (int k = 0; k < p->nsuper && k < static_cast<int>(p->superlist.size()); ++k)
      super[static_cast<size_t>(p->superlist[k])] = 1;
  }
  for (int j = 0; j < N; ++j) {
    int s = stat[j];
    if (!super.empty() && super[static_cast<size_t>(j)] && s < 0) {
      p->cbas[j] = -3;
      continue;
    }
    if (s >= 0) {
      if (nb < m) head.push_back(j);
      ++nb;
      continue;
    }
    if (s < -4) s = -1;
    // A nonbasic variable with equal bounds is fixed whatever side it was
    // given: priced as at a bound, it would look dual infeasible to the
    // pricer and enter on a step of length zero.
    if (p->lb[j] == p->ub[j]) {
      p->cbas[j] = -4;
      continue;
    }
    if (s == -1 && p->lb[j] <= -p->lpinf) s = p->ub[j] < p->lpinf ? -2 : -3;
    if (s == -2 && p->ub[j] >= p->lpinf) s = p->lb[j] > -p->lpinf ? -1 : -3;
    if (s == -4) s = p->lb[j] > -p->lpinf ? -1 : (p->ub[j] < p->lpinf ? -2 : -3);
    if (s == -3 && (p->lb[j] > -p->lpinf || p->ub[j] < p->lpinf))
      s = p->lb[j] > -p->lpinf ? -1 : -2;
    p->cbas[j] = s;
  }
  if (nb != m) return nb;
  for (int i = 0; i < m; ++i) {
    p->head[i] = head[i];
    p->cbas[head[i]] = i;
  }
  return nb;
}

}  // namespace


int pcrashbas(pglp *p) {
  const int n = p->n, m = p->m;
  const double lpinf = p->lpinf;
  if (p->prtfg) ZQlogmod(p->mdl, 1, "\nCrashing an initial primal basis..");
  std::vector<double> xb(p->rhs.begin(), p->rhs.end());
  int nempty = 0;
  double djmx = 1e30;
  for (int j = 0; j < n; ++j) {
    int len = p->colbeg[j + 1] - p->colbeg[j];
    if (len == 0) {
      ++nempty;
      djmx = std::min(djmx, p->cost[j]);
    }
    if (p->cbas[j] == -1 || p->cbas[j] == -4) {
      double l = p->lb[j];
      if (l != 0.0)
        for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) xb[p->colind[k]] -= l * p->colval[k];
    }
  }
  // Columns with a finite upper bound move there when it lowers the row
  // infeasibility (or the cost, at equal infeasibility).
  std::vector<std::pair<double, int>> cand;
  for (int j = 0; j < n; ++j)
    if (p->ub[j] < lpinf && p->cbas[j] == -1)
      cand.emplace_back((p->ub[j] - p->lb[j]) * p->cost[j], j);
  std::stable_sort(cand.begin(), cand.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  auto viol = [&](int i, double v) {
    double U = p->ub[p->head[i]];
    if (v < 0) return -v;
    if (v > U) return v - U;
    return 0.0;
  };
  for (const auto &c : cand) {
    int j = c.second;
    double d = p->ub[j] - p->lb[j];
    bool move;
    if (p->colbeg[j + 1] == p->colbeg[j]) {
      move = p->cost[j] < 0;
    } else {
      double gain = 0;
      for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) {
        int i = p->colind[k];
        // The logical of a "G" row is a surplus: its value is -(rhs - a x).
        double sg = p->colval[p->colbeg[p->n + i]];
        double v = sg * xb[i];
        gain += viol(i, v) - viol(i, sg * (xb[i] - p->colval[k] * d));
      }
      move = gain > 0 || (gain == 0 && p->cost[j] < 0);
    }
    if (move) {
      p->cbas[j] = -2;
      for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) xb[p->colind[k]] -= p->colval[k] * d;
    }
  }
  auto fixed_basic = [&](int i) {
    int k = p->head[i];
    return k >= n && p->lb[k] == p->ub[k];
  };
  auto take = [&](int j, int i, bool mark_free) {
    int k = p->head[i];
    p->coldstart = 0;
    p->cbas[j] = i;
    p->cbas[k] = -4;
    p->head[i] = j;
    if (mark_free) p->rowmark[i] = 'F';
  };
  // Singleton columns into the rows of equality logicals.
  for (int pass = 1; pass <= 2; ++pass) {
    for (int j = 0; j < n; ++j) {
      if (p->cbas[j] >= 0 || p->cbas[j] == -4) continue;
      if (p->colbeg[j + 1] - p->colbeg[j] != 1 || p->ub[j] < lpinf) continue;
      int i = p->colind[p->colbeg[j]];
      double a = p->colval[p->colbeg[j]];
      if (!fixed_basic(i)) continue;
      bool nolb = p->lb[j] <= -lpinf;
      if (pass == 1 && !(nolb || (a > 0 && xb[i] >= 0) || (a < 0 && xb[i] <= 0))) continue;
      take(j, i, pass == 1 && nolb);
    }
  }
  // Triangular pass over short columns.
  std::vector<int> avail(static_cast<size_t>(m), 0);
  std::vector<int> cnt(static_cast<size_t>(n), 2 * m + 10);
  for (int j = 0; j < n; ++j) {
    int s = p->cbas[j];
    int len = p->colbeg[j + 1] - p->colbeg[j];
    if ((s == -1 || s == -2 || s == -3) && len < 10) cnt[j] = -1;
  }
  for (int i = 0; i < m; ++i) {
    if (!fixed_basic(i)) continue;
    avail[i] = 1;
    for (int k = p->rowbeg[i]; k < p->rowbeg[i + 1]; ++k) {
      int j = p->rowcol[k];
      if (j < n && cnt[j] < 2 * m + 10) cnt[j] += 1;
    }
  }
  std::vector<std::vector<int>> bucket(10);
  int nexcept = 0;
  for (int j = 0; j < n; ++j) {
    if (cnt[j] < 0 || cnt[j] >= 10) continue;
    int len = p->colbeg[j + 1] - p->colbeg[j];
    if (len == 0) {
      ++nexcept;
      continue;
    }
    bucket[static_cast<size_t>(len)].push_back(j);
  }
  if (nexcept && p->prtfg) ZQlogmod(p->mdl, 1, "\nWARNING: pcrashbas encountered an exception.");
  for (int L = 1; L <= 9; ++L)
    for (int kk = 0; kk < L; ++kk)
      for (int j : bucket[static_cast<size_t>(L)]) {
        if (p->cbas[j] >= 0 || cnt[j] < 0 || cnt[j] > kk) continue;
        int best = -1;
        double bv = 0;
        for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) {
          int i = p->colind[k];
          if (!avail[i]) continue;
          if (std::fabs(p->colval[k]) > bv) {
            bv = std::fabs(p->colval[k]);
            best = i;
          }
        }
        if (best < 0) continue;
        take(j, best, p->lb[j] <= -lpinf);
        for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) {
          int i = p->colind[k];
          if (!avail[i]) continue;
          avail[i] = 0;
          for (int q = p->rowbeg[i]; q < p->rowbeg[i + 1]; ++q) {
            int jj = p->rowcol[q];
            if (jj < n && cnt[jj] >= 0 && cnt[jj] < 2 * m + 10) cnt[jj] -= 1;
          }
        }
      }
  if (p->prtfg) ZQlogmod(p->mdl, 1, " ok.");
  if (nempty && p->prtfg)
    ZQlogmod(p->mdl, 1, "\nWARNING: %d columns are empty (djmx:%g) %s.", nempty, djmx,
             djmx < 0 ? "*an xray may exist*" : "");
  return 0;
}

namespace {

// ||B||_1 ||B^-1||_1 of the factorised basis, the inverse's norm estimated
// by a few solves with the factors (the classic 1-norm estimator). The
// factors' own estimate reads their pivots, which can all look fine in a
// triangular basis whose inverse grows like a power down a chain of
// columns (a crash basis of a banded model): its basic values then
// overflow before the first iteration.
double solve_condest(pglp *p) {
  const int m = p->m;
  double bnorm = 0;
  for (int i = 0; i < m; ++i) {
    const int k = p->head[i];
    double s = 0;
    for (int q = p->colbeg[k]; q < p->colbeg[k + 1]; ++q) s += std::fabs(p->colval[q]);
    bnorm = std::max(bnorm, s);
  }
  std::vector<double> x(static_cast<size_t>(m), 1.0 / m), y(static_cast<size_t>(m));
  double est = 0;
  constexpr int kSteps = 3;
  for (int step = 0; step < kSteps; ++step) {
    primal_ftran_dense(p, x.data(), y.data());
    double s = 0;
    for (double v : y) s += std::fabs(v);
    if (!std::isfinite(s)) return HUGE_VAL;
    if (step > 0 && s <= est) break;
    est = s;
    for (int i = 0; i < m; ++i) y[i] = y[i] >= 0 ? 1.0 : -1.0;
    primal_btran_dense(p, y.data(), x.data());
    int at = 0;
    for (int i = 0; i < m; ++i) {
      if (!std::isfinite(x[i])) return HUGE_VAL;
      if (std::fabs(x[i]) > std::fabs(x[at])) at = i;
    }
    std::fill(x.begin(), x.end(), 0.0);
    x[at] = 1.0;
  }
  return bnorm * est;
}

}  // namespace

int zqi_check_condest(pglp *p, int *slack) {
  if (p->m == 0) return 0;
  int rc = primal_refactor(p);
  if (rc == 2) return 2;
  const double c1 = rc == 0 ? ZQI_lu_get_condest(p, 1) : HUGE_VAL;
  p->cond1est = rc == 0 ? std::max(1.0, c1) : 1e30;
  if (rc != 0 || p->cond1est > 1e20 || (p->cond1est > 1e15 && p->cond2est > 1e15) ||
      solve_condest(p) > 1e20) {
    if (p->prtfg)
      ZQlogmod(p->mdl, 1,
               "\nWARNING: current basis is ill-conditioned, falling back to identity matrix (I)");
    pset_slackbasis(p);
    *slack = 1;
    p->coldstart = 1;
    p->ceps = p->ceps0;
    p->reps = p->reps0;
    p->cond1est = 1;
    return 0;
  }
  // A moderately ill-conditioned basis is factorised more carefully.
  double floor = p->cond1est > 1e10 ? 0.375 : (p->cond1est > 1e7 ? 0.1825 : 0.0);
  if (floor > 0) {
    double thr = 0;
    ZQI_lu_get_dpar(p, 1103, &thr);
    if (thr < floor) ZQI_lu_set_dpar(p, 1103, floor);
  }
  return 0;
}

int plpini(pglp *p, const int *stat) {
  const int n = p->n, m = p->m, N = n + m;
  p->fiter = 0;
  p->wfact = WFACT_INIT;
  p->pivi = 0;
  p->feasstate = 1;
  p->curobj_last = p->curobj_best = p->sumpinf_last = p->sumdinf_last = 1e30;
  p->sumpinf_best = p->sumdinf_best = 1e30;
  p->npinf_best = N;
  p->ndinf_last = N;
  p->nworse = p->nnoimp = p->badnum = p->pertcnt = p->toldeg = p->olddeg = 0;
  p->nreject = p->npass = p->pertflag = 0;
  p->nimprove = 0;
  p->cbasin = -1;
  p->maxdinf = p->maxpinf = 0;
  p->logch = 'P';
  p->kcycle = 5;
  p->crcflag = 1;
  p->simhist.reset(64);
  p->simhist2.reset(64);
  for (int j = 0; j < N; ++j) p->dj[j] = p->cost[j];
  if (p->ppartial == 0) p->ppartial = 2;
  if (p->pprice == -1)
    p->dnormmode = p->dpswitch > 1 ? 2 : 0;
  else if (p->pprice == 0)
    p->dnormmode = 0;
  else
    p->dnormmode = p->nsuper == 0 ? 2 : 0;
  p->plen = 10;
  p->pcur = 0;
  p->pend = 0;
  p->pwin = 0;
  std::fill(p->pshiftrhs.begin(), p->pshiftrhs.end(), 0.0);
  // Threshold ladder: the smallest power of two above ceps, doubled per level.
  {
    int e = 0;
    std::frexp(p->ceps, &e);
    double x = std::ldexp(1.0, e);
    p->pthr[0] = 0;
    for (int k = 1; k <= 58; ++k) p->pthr[k] = std::ldexp(x, k - 1);
    p->pthr[59] = HUGE_VAL;
  }
  if (stat) {
    p->coldstart = 0;
    int k2 = copy_inibas(p, stat);
    if (k2 == m) {
      if (p->prtfg)
        ZQlogmod(p->mdl, 1, "\n(P) Setting specified basis (B) as initial basis (bhash=%llx).",
                 0ULL);
      int slack = 0;
      if (zqi_check_condest(p, &slack) == 2) return 1;
      if (slack) {
        if (pcrashbas(p) == 2) return 1;
        slack = 0;
        if (zqi_check_condest(p, &slack) == 2) return 1;
      }
    } else {
      if (p->prtfg) {
        ZQlogmod(p->mdl, 1,
                 "\nWARNING: psetbas purging invalid initial basis, k2=%d, m=%d, #ncalls=%d", k2, m,
                 -1);
        ZQlogmod(p->mdl, 1, "\nWARNING: and reverting back to identity matrix");
      }
      pset_slackbasis(p);
      p->coldstart = 1;
    }
  } else {
    p->coldstart = 1;
    pset_slackbasis(p);
    if (pcrashbas(p) == 2) return 1;
    int slack = 0;
    if (zqi_check_condest(p, &slack) == 2) return 1;
  }
  for (int i = 0; i < m; ++i) p->rowmark[i] = 'N';
  if (p->dnormmode == 2) preset_norms(p);
  p->lb0 = p->lb;
  p->ub0 = p->ub;
  std::fill(p->shiftamt.begin(), p->shiftamt.end(), 0.0);
  std::fill(p->shiftflag.begin(), p->shiftflag.end(), 0);
  p->nshift = 0;
  p->reps2 = p->reps;
  // Expanding primal tolerance, saved bases of the run, and the
  // condition-based tolerances of a re-entry.
  p->expmaxcyc = 2;
  p->expper = 10000;
  p->expand = (p->oprfree & 0x2) != 0;
  p->spxflags &= ~(static_cast<int>(PSPX_RESTORED) | PSPX_EPS2COND);
  p->savebas.iter = p->fbas.iter = -1;
  p->savebas.nused = p->savebas.ncalls = p->fbas.nused = p->fbas.ncalls = 0;
  zqi_init_expcyc(p);
  zqi_do_eps2cond(p);
  if (p->prtfg)
    ZQlogmod(p->mdl, 1, "\nTolerances: reps=%g, ceps=%g, pvteps=%g, bigM=%g", p->reps, p->ceps,
             p->pvteps, p->bigM);
  return 0;
}

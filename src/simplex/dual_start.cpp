// Start of a dual run: the run's own arrays, the starting basis (the record's
// statuses when they are usable, else the slack basis) and the partitioned
// row copy.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "env/param_records.h"
#include "model/model.h"
#include "simplex/dual.h"

int double_comp(const void *a, const void *b) {
  double x = **static_cast<const double *const *>(a);
  double y = **static_cast<const double *const *>(b);
  if (x == y) return 0;
  if (x > y) return 1;
  return -1;  // also when either is not a number
}

// Crash basis of the dual: the slack basis, then, in each equality row, the
// column singleton without a finite upper bound whose pivot removes the most
// dual infeasibility along the row (never one that adds 0.001 or more), and
// free column singletons in rows still held by their logical. Each pivot
// replaces a logical by a singleton in its own row, so the basis stays
// triangular and the reduced costs of the row follow from one multiplier.
int dcrashbas(dual_work &w, int *coldstart) {
  pglp *p = w.p;
  const int n = w.n, m = w.m;
  const double inf = p->lpinf;
  if (p->prtfg > 0) ZQlogmod(p->mdl, 1, "\nCrashing an initial dual basis..");
  std::vector<int> freesing;
  for (int j = 0; j < n; ++j) {
    int s = dual_nb_status(w, j, p->cost[j]);
    if (s == -3) {
      if (w.dphase == DPHASE_ART)
        s = -1;
      else if (p->colbeg[j + 1] - p->colbeg[j] == 1)
        freesing.push_back(j);
    }
    p->cbas[j] = s;
  }
  for (int i = 0; i < m; ++i) {
    p->cbas[n + i] = i;
    p->head[i] = n + i;
  }
  if (coldstart) *coldstart = 1;
  if (static_cast<int>(p->rowbeg.size()) != m + 1) return 0;
  std::vector<double> &d = p->dj;
  for (int j = 0; j < n; ++j) d[j] = p->cost[j];
  for (int i = 0; i < m; ++i) d[n + i] = 0.0;

  auto singleton = [&](int j) { return j < n && p->colbeg[j + 1] - p->colbeg[j] == 1; };
  for (int i = 0; i < m; ++i) {
    const int lg = n + i;
    if (p->lb[lg] != 0.0 || p->ub[lg] != 0.0) continue;
    const int b = p->rowbeg[i], e = p->rowbeg[i + 1];
    int best = -1;
    double bscore = -0.001, bval = 0;
    for (int t = b; t < e; ++t) {
      const int j = p->rowcol[t];
      if (!singleton(j) || p->ub[j] < inf || p->cbas[j] == -4 || p->rowval[t] == 0.0) continue;
      const double y = d[j] / p->rowval[t];
      double score = 0;
      for (int u = b; u < e; ++u) {
        const int k = p->rowcol[u];
        if (k == j || p->ub[k] < inf) continue;
        if (d[k] < 0) score -= d[k];
        const double v = d[k] - p->rowval[u] * y;
        if (v < 0) score += v;
      }
      if (score > bscore) {
        bscore = score;
        best = j;
        bval = p->rowval[t];
      }
    }
    if (best < 0) continue;
    const double y = d[best] / bval;
    for (int u = b; u < e; ++u) d[p->rowcol[u]] -= p->rowval[u] * y;
    d[best] = 0.0;
    p->cbas[best] = i;
    p->cbas[lg] = -4;
    p->head[i] = best;
    if (coldstart) *coldstart = 0;
  }
  if (!freesing.empty() && p->prtfg > 0)
    ZQlogmod(p->mdl, 1, "\nPivoting in %d superbasic columns.", static_cast<int>(freesing.size()));
  for (int j : freesing) {
    if (p->cbas[j] != -3) continue;
    const int i = p->colind[p->colbeg[j]];
    if (p->head[i] < n) continue;
    const int lg = p->head[i];
    p->cbas[j] = i;
    p->head[i] = j;
    p->cbas[lg] = dual_nb_status(w, lg, 0.0);
    if (coldstart) *coldstart = 0;
  }
  return 0;
}

namespace {

// The record's statuses describe a basis: m distinct positions, each held by
// the variable that the heading names, nonbasic statuses in range. In the
// same pass each nonbasic status is brought to the bounds (into the
// record's statuses): free structural columns keep status -3 only while
// they are nonbasic at zero. A start found unusable is replaced whole by
// the crash basis, which sets every status, so what the pass wrote by then
// is never read.
bool take_statuses(dual_work &w, const int *start, std::vector<int> &seen) {
  pglp *p = w.p;
  const int m = w.m, N = w.N;
  seen.assign(m, -1);
  int *cbas = p->cbas.data();
  const double *lb = p->lb.data(), *ub = p->ub.data();
  const double inf = p->lpinf;
  int nb = 0;
  for (int j = 0; j < N; ++j) {
    int s = start[j];
    if (s >= 0) {
      if (s >= m || seen[s] >= 0) return false;
      seen[s] = j;
      ++nb;
      continue;
    }
    if (s < -4) return false;
    const double l = lb[j], u = ub[j];
    if (l == u)
      s = -4;
    else if (s == -1 && l <= -inf)
      s = u < inf ? -2 : -3;
    else if (s == -2 && u >= inf)
      s = l > -inf ? -1 : -3;
    else if (s == -4)
      s = dual_nb_status(w, j, p->cost[j]);
    else if (s == -3 && (l > -inf || u < inf))
      s = dual_nb_status(w, j, p->cost[j]);
    cbas[j] = s;
  }
  if (nb != m) return false;
  for (int i = 0; i < m; ++i)
    if (p->head[i] != seen[i]) return false;
  return true;
}

}  // namespace

void dual_swap_storage(dual_work &a, dual_work &b) {
  a.rbeg.swap(b.rbeg);
  a.rnnb.swap(b.rnnb);
  a.rpk.swap(b.rpk);
  a.rvals.swap(b.rvals);
  a.rdat.swap(b.rdat);
  a.rent.swap(b.rent);
  a.rpos.swap(b.rpos);
  a.nnbfront.swap(b.nnbfront);
  a.moved.swap(b.moved);
  std::swap(a.nmoved, b.nmoved);
  std::swap(a.moves_listed, b.moves_listed);
  std::swap(a.moves_from_split, b.moves_from_split);
  std::swap(a.split_gen, b.split_gen);
  a.pairbuf.swap(b.pairbuf);
  a.pairspare.swap(b.pairspare);
  std::swap(a.pairs_gen, b.pairs_gen);
  a.lbw.swap(b.lbw);
  a.ubw.swap(b.ubw);
  a.wfixed.swap(b.wfixed);
  a.bpos.swap(b.bpos);
  a.rhsw.swap(b.rhsw);
  a.cshift.swap(b.cshift);
  std::swap(a.shifts_clean, b.shifts_clean);
  a.dnorm.swap(b.dnorm);
  a.alphar.swap(b.alphar);
  a.arind.swap(b.arind);
  a.armark.swap(b.armark);
  a.rho.swap(b.rho);
  std::swap(a.pivrow_clean, b.pivrow_clean);
  a.rhoind.swap(b.rhoind);
  a.aq.swap(b.aq);
  a.aqind.swap(b.aqind);
  a.tau.swap(b.tau);
  a.dx.swap(b.dx);
  a.dxind.swap(b.dxind);
  a.cand.swap(b.cand);
  a.cratio.swap(b.cratio);
  a.calpha.swap(b.calpha);
  a.flips.swap(b.flips);
  a.bsort.swap(b.bsort);
  a.bsufmin.swap(b.bsufmin);
  a.candlist.swap(b.candlist);
  a.varlist.swap(b.varlist);
  a.varstat.swap(b.varstat);
  a.candpos.swap(b.candpos);
  a.infeas.swap(b.infeas);
  a.rowmark.swap(b.rowmark);
  a.inpick.swap(b.inpick);
  a.intouch.swap(b.intouch);
  a.dwork.swap(b.dwork);
  a.iwork.swap(b.iwork);
  a.rejrow.swap(b.rejrow);
  a.headsave.swap(b.headsave);
  a.cshiftsave.swap(b.cshiftsave);
  a.dnormsave.swap(b.dnormsave);
  a.dnormfix.swap(b.dnormfix);
  a.tauind.swap(b.tauind);
  a.pickset.swap(b.pickset);
  a.picktouch.swap(b.picktouch);
  a.pickbuf.swap(b.pickbuf);
  std::swap(a.sv_a, b.sv_a);
  std::swap(a.sv_b, b.sv_b);
}

int dlpini(dual_work &w, const int *start) {
  pglp *p = w.p;
  const int m = p->m, n = p->n, N = n + m;
  w.m = m;
  w.n = n;
  w.N = N;
  try {
    w.lbw = p->lb;
    w.ubw = p->ub;
    w.rhsw = p->rhs;
    w.phase_bounds = DPHASE_ORD;
    dual_sync_wfixed(w);
    // The cost shifts and tau start at +0.0, as the storage the last run
    // on this record left holds them when `shifts_clean` (set at the run's
    // end).
    const bool shifts_clean = w.shifts_clean;
    w.shifts_clean = false;
    if (!shifts_clean || w.cshift.size() != static_cast<size_t>(N)) w.cshift.assign(N, 0.0);
    w.dnorm.assign(m, 1.0);
    // The run starts with no saved basis and no weights to fix; the
    // storage of these lists may come from the record's last run.
    w.cshiftsave.clear();
    w.dnormsave.clear();
    w.cshiftsave.reserve(N);
    w.dnormsave.reserve(m);
    w.dnormfix.clear();
    w.taulen = 0;
    // The pivot row, the row of the inverse, the pivot column and the flip
    // column are zero between uses; the storage a run on this record left
    // is known to hold them so (`pivrow_clean`, set at the run's end).
    const bool clean = w.pivrow_clean;
    w.pivrow_clean = false;
    const auto zero = [clean](std::vector<double> &v, int len) {
      if (!clean || v.size() != static_cast<size_t>(len)) v.assign(len, 0.0);
    };
    zero(w.alphar, N);
    zero(w.rho, m + 1);
    zero(w.aq, m + 1);
    zero(w.dx, m + 1);
    if (!shifts_clean || w.tau.size() != static_cast<size_t>(m + 1)) w.tau.assign(m + 1, 0.0);
    w.shifts_set = true;
    // Lists and candidate arrays are written before they are read (up to
    // their counts, which start at zero): sized, not cleared.
    w.arind.resize(N);
    w.armark.resize(N);
    w.rhoind.resize(m + 1);
    w.aqind.resize(m + 1);
    w.dxind.resize(m + 1);
    w.pivrow_set = true;
    w.cand.resize(N);
    w.cratio.resize(N);
    w.calpha.resize(N);
    w.flips.resize(N);
    w.bsort.resize(N);
    w.bsufmin.resize(N + 1);
    w.candlist.assign(m, 0);
    w.candpos.assign(m, -1);
    w.infeas.assign(m, 0.0);
    w.bpos.assign(m, {0.0, 0.0});
    w.rowmark.assign(m, '1');
    w.pickvalid = 0;
    w.pickset.clear();
    w.picktouch.clear();
    w.inpick.assign(m, 0);
    w.intouch.assign(m, 0);
    w.dwork.assign(m, 0.0);
    {
      const SplexPam *sp = p->mdl ? p->mdl->SplexPam_ : nullptr;
      w.rhscndmax = zqi_init_rhscndmax(m, sp ? sp->lp_mergefact : 0.7);
      const int maxmerge = sp ? sp->lp_maxmerge : 0;
      const int refac = sp ? sp->splex_refacfrq : 0;
      w.maxmerge =
          maxmerge > 0 ? maxmerge : std::min(refac > 0 ? refac : 200, 200) * std::max(m, 1);
      w.cndleft = w.rhscndmax;
      w.mergeleft = w.maxmerge;
      const int fac = sp ? sp->lp_pcolal_factor : 0;
      w.pcolalfac = fac > 0 ? fac / 100.0 : 0.1;
      w.pcolal = 0;
      w.dpickrow = kDualWalkList ? 0 : 1;
    }
    w.rejrow.clear();
    w.rejrow.reserve(m);
    // The vectors the record kept from its last run, given back as new.
    w.sv_a = lu_renew_svec(w.sv_a, m + 1);
    w.sv_b = lu_renew_svec(w.sv_b, m + 1);
    if (!w.sv_a || !w.sv_b) return 1;

    // Free structural columns keep status -3 only while they are nonbasic
    // at zero; out-of-range statuses are not a start.
    // The statuses' check marks the positions it sees in `iwork`, which is
    // set for the run again right after.
    const bool usable = start && take_statuses(w, start, w.iwork);
    w.iwork.assign(m, 0);
    if (usable) {
      p->coldstart = 0;
    } else {
      dcrashbas(w, &p->coldstart);
    }
    if (dual_build_rows(w)) return 1;
  } catch (const std::bad_alloc &) {
    return 1;
  }
  const SplexPam *sp = p->mdl ? p->mdl->SplexPam_ : nullptr;
  w.dnormmode = dual_norm_mode(sp ? run_splex_dpricing(p->mdl) : -1, w.inmip);
  w.dphase = DPHASE_NONE;
  p->wfact = WFACT_INIT;
  // Figures of the progress tests: nothing seen yet.
  w.curobj_last = w.curobj_best = -1e50;
  w.sumpinf_last = w.sumdinf_last = w.sumpinf_best = w.sumdinf_best = 1e30;
  w.npinf_last = w.ndinf_last = w.npinf_best = w.ndinf_best = N;
  return 0;
}

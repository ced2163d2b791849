// Reduced costs of the dual: the full recompute from the factorisation, the
// dual infeasibility scans of each phase (boxed variables are cured by a
// bound flip, others by a cost shift in phase 2), the phase choice and the
// per-pivot update.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "simplex/dual.h"

void dual_set_phase_bounds(dual_work &w, int phase) {
  pglp *p = w.p;
  const double inf = p->lpinf;
  // The real bounds never change during a run: once in force they stay
  // until another phase's replace them.
  if (phase != DPHASE_AUX && phase != DPHASE_ART) phase = DPHASE_ORD;
  if (phase == DPHASE_ORD && w.phase_bounds == DPHASE_ORD) return;
  w.phase_bounds = phase;
  if (phase == DPHASE_AUX) {
    // Auxiliary problem: A x = 0 with boxes that make every nonbasic
    // variable dual feasible at one of its bounds; its optimum is a basis
    // that is dual feasible for the real bounds when its objective is 0.
    for (int j = 0; j < w.N; ++j) {
      double l = p->lb[j], u = p->ub[j];
      bool lf = l > -inf, uf = u < inf;
      if (lf && uf) {
        w.lbw[j] = w.ubw[j] = 0.0;
      } else if (lf) {
        w.lbw[j] = 0.0;
        w.ubw[j] = 1.0;
      } else if (uf) {
        w.lbw[j] = -1.0;
        w.ubw[j] = 0.0;
      } else {
        w.lbw[j] = -1000.0;
        w.ubw[j] = 1000.0;
      }
    }
    std::fill(w.rhsw.begin(), w.rhsw.end(), 0.0);
  } else if (phase == DPHASE_ART) {
    // Artificial bounds: infinite bounds become +-bndinf, so every variable
    // is boxed and a flip cures every dual infeasibility.
    for (int j = 0; j < w.N; ++j) {
      w.lbw[j] = std::max(p->lb[j], -p->bndinf);
      w.ubw[j] = std::min(p->ub[j], p->bndinf);
    }
    std::copy(p->rhs.begin(), p->rhs.end(), w.rhsw.begin());
  } else {
    std::copy(p->lb.begin(), p->lb.end(), w.lbw.begin());
    std::copy(p->ub.begin(), p->ub.end(), w.ubw.begin());
    std::copy(p->rhs.begin(), p->rhs.end(), w.rhsw.begin());
  }
  dual_sync_wfixed(w);
}

void dual_sync_wfixed(dual_work &w) {
  const int N = w.N;
  w.wfixed.resize(N);
  // In locals, and restricted: a byte store may alias anything, the
  // vectors' starts and the bounds too.
  unsigned char *__restrict fixed = w.wfixed.data();
  const double *__restrict lb = w.lbw.data();
  const double *__restrict ub = w.ubw.data();
  int j = 0;
  // Eight at a time (the compiler leaves a compare of doubles that gives
  // bytes unwidened): each compare gives two lanes of all ones or zeros,
  // the same outcome as ==, -0.0 equal to 0.0 and a NaN unequal; the
  // packs narrow each lane to a byte of 0xff or 0, the mask to 1 or 0.
  for (; j + 8 <= N; j += 8) {
    const auto eq = [&](int k) {
      return _mm_castpd_si128(_mm_cmpeq_pd(_mm_loadu_pd(lb + j + k), _mm_loadu_pd(ub + j + k)));
    };
    const __m128i w16 = _mm_packs_epi16(_mm_packs_epi32(eq(0), eq(2)), _mm_packs_epi32(eq(4), eq(6)));
    // Each bound pair now fills two bytes alike; one more pack keeps one.
    const __m128i b8 = _mm_packs_epi16(w16, w16);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(fixed + j), _mm_and_si128(b8, _mm_set1_epi8(1)));
  }
  for (; j < N; ++j) fixed[j] = lb[j] == ub[j] ? 1 : 0;
}

namespace {

// The columns of a block of the reduced-cost pass: the nonbasic ones are
// gathered first, without a branch on the statuses (basic and nonbasic
// columns alternate at random in a basis), then summed.
constexpr int kRedcostBlock = 256;

// The arrays the reduced-cost passes read (statuses, the column-wise
// matrix, costs, multipliers) and the reduced costs they write.
struct redcost_view {
  const int *__restrict cbas, *__restrict colbeg, *__restrict colind;
  const double *__restrict colval, *__restrict cost, *__restrict y;
  double *__restrict dj;
};

inline redcost_view redcost_arrays(pglp *p) {
  return {p->cbas.data(), p->colbeg.data(), p->colind.data(), p->colval.data(),
          p->cost.data(), p->dual.data(),   p->dj.data()};
}

// d less the column's entries k..e against y, two at a time (the same
// subtractions in the same order). The two products of a pair are formed
// side by side from one load of their matrix values: each is the product a
// scalar multiply gives, and the pass, which waits on its loads rather than
// on the subtractions, makes one load fewer per pair.
inline double less_column_dot(double d, int k, int e, const int *__restrict colind,
                              const double *__restrict colval, const double *__restrict y) {
  for (; k + 1 < e; k += 2) {
    const __m128d yy = _mm_loadh_pd(_mm_load_sd(y + colind[k]), y + colind[k + 1]);
    const __m128d pr = _mm_mul_pd(yy, _mm_loadu_pd(colval + k));
    d -= _mm_cvtsd_f64(pr);
    d -= _mm_cvtsd_f64(_mm_unpackhi_pd(pr, pr));
  }
  if (k < e) d -= y[colind[k]] * colval[k];
  return d;
}

// dj = cost + shift - A^T y over the nonbasic columns (0 for the basic
// ones). Each column's sum runs over its entries in order, two at a time
// (the same subtractions in the same order). The multipliers a column reads
// lie anywhere in y; with Fetch (a y far larger than the cache) the first
// two of the nonbasic column kDualFetchAhead places on in the block are
// fetched while this one is summed: most columns of a large model are that
// short.
// With List the nonbasic variables that are not fixed go to `list` in
// order (the first pass of scan_phase2); their count is returned. Without
// Shift there is no shift in force (each is +0.0) and none is read.
template <bool Fetch, bool List, bool Shift>
int reduced_costs(pglp *p, const double *__restrict shift, int N, const unsigned char *wfixed,
                  int *__restrict list) {
  const auto [cbas, colbeg, colind, colval, cost, y, dj] = redcost_arrays(p);
  std::size_t nlist = 0;  // a word wide while it indexes list
  constexpr int D = kDualFetchAhead;
  const auto fetch = [colbeg = colbeg, colind = colind, y = y](int j) {
    const int kb = colbeg[j], ke = colbeg[j + 1];
    if (kb < ke) __builtin_prefetch(y + colind[kb]);
    if (kb + 1 < ke) __builtin_prefetch(y + colind[kb + 1]);
  };
  int cols[kRedcostBlock];
  for (int j0 = 0; j0 < N; j0 += kRedcostBlock) {
    const int j1 = std::min(N, j0 + kRedcostBlock);
    std::size_t n = 0;
    for (int j = j0; j < j1; ++j) {
      const int s = cbas[j];
      dj[j] = 0.0;
      cols[n] = j;
      n += s < 0;
      if (List) {
        list[nlist] = j;
        nlist += (s < 0) & (s != -4) & (wfixed[j] == 0);
      }
    }
    if (Fetch)
      for (std::size_t t = 0; t < std::min<std::size_t>(n, D); ++t) fetch(cols[t]);
    for (std::size_t t = 0; t < n; ++t) {
      if (Fetch && t + D < n) fetch(cols[t + D]);
      const int j = cols[t];
      dj[j] = less_column_dot(cost[j] + (Shift ? shift[j] : 0.0), colbeg[j], colbeg[j + 1], colind,
                              colval, y);
    }
  }
  return static_cast<int>(nlist);
}

// The pass of reduced_costs for the sizes and the shifts in force.
template <bool List, bool Shift>
int reduced_costs_for(pglp *p, const double *shift, int m, int N, const unsigned char *wfixed,
                      int *list) {
  return m >= kDualFetchRows ? reduced_costs<true, List, Shift>(p, shift, N, wfixed, list)
                             : reduced_costs<false, List, Shift>(p, shift, N, wfixed, list);
}

}  // namespace

void compute_redcost(dual_work &w) {
  pglp *p = w.p;
  const int m = w.m, N = w.N;
  // Every shift made sets pertflag, and only their removal (to +0.0 each)
  // clears it: without it a cost plus its shift is the cost plus +0.0.
  const bool shifted = w.pertflag != 0;
  // The costs of the basic variables go straight into the solve's input.
  double cbn = 0;
  if (m > 0) {
    double *cb = primal_dense_input(p);
    for (int i = 0; i < m; ++i) {
      int j = p->head[i];
      cb[i] = p->cost[j] + (shifted ? w.cshift[j] : 0.0);
      cbn += cb[i] * cb[i];
    }
    primal_btran_loaded(p, p->dual.data());
  }
  double yn = 0;
  for (int i = 0; i < m; ++i) yn += p->dual[i] * p->dual[i];
  p->cbnorm = std::sqrt(cbn);
  p->ynorm = std::sqrt(yn);
  const double *shift = w.cshift.data();
  w.nblist_ready = false;
  if (w.nblist_want && w.wfixed.size() == static_cast<size_t>(N)) {
    if (w.varlist.size() < static_cast<size_t>(N)) w.varlist.resize(N);
    const unsigned char *fixed = w.wfixed.data();
    int *list = w.varlist.data();
    w.nblist_count = shifted ? reduced_costs_for<true, true>(p, shift, m, N, fixed, list)
                             : reduced_costs_for<true, false>(p, shift, m, N, fixed, list);
    w.nblist_ready = true;
  } else if (shifted) {
    reduced_costs_for<false, true>(p, shift, m, N, nullptr, nullptr);
  } else {
    reduced_costs_for<false, false>(p, shift, m, N, nullptr, nullptr);
  }
  p->dualok = 1;
}

int calc_dinfeas(const dual_work &w, double tol) {
  const pglp *p = w.p;
  int cnt = 0;
  const unsigned char *wfixed = w.wfixed.data();
  for (int j = 0; j < w.N; ++j) {
    int s = p->cbas[j];
    if (s >= 0 || s == -4 || wfixed[j]) continue;
    double d = p->dj[j];
    if ((s == -1 && d < -tol) || (s == -2 && d > tol) || (s == -3 && std::fabs(d) > tol)) ++cnt;
  }
  return cnt;
}

namespace {

// Violation of the real bounds' dual feasibility for a nonbasic variable that
// cannot be cured by a flip (0 when feasible or boxed).
double real_dual_violation(double l, double u, double d, double inf) {
  const bool lf = l > -inf, uf = u < inf;
  if (l == u || (lf && uf)) return 0.0;
  if (lf) return d < 0 ? -d : 0.0;
  if (uf) return d > 0 ? d : 0.0;
  return std::fabs(d);
}

// Bound of a variable in the auxiliary problem: moved only when its reduced
// cost asks for the other bound beyond the tolerance, so values near zero do
// not make it jump back and forth between refactorisations.
int aux_status(int s, double d, double tol) {
  if (s == -1) return d < -tol ? -2 : -1;
  if (s == -2) return d > tol ? -1 : -2;
  return d >= 0 ? -1 : -2;
}

// Bound of a nonbasic variable when phase 2 starts: a boxed variable keeps
// the bound it is on unless its reduced cost asks for the other one beyond
// the tolerance. A start from an optimal basis has many boxed variables at
// their upper bound with a reduced cost of zero or of rounding size; moving
// them by the bare sign would put them on the other bound and make the
// basis primal infeasible in many rows, so that a warm start from an
// optimum would cost as many iterations as a solve from afar.
int ord_status(const dual_work &w, int j, int s, double d, double tol) {
  const pglp *p = w.p;
  const double l = p->lb[j], u = p->ub[j], inf = p->lpinf;
  if (l != u && l > -inf && u < inf && (s == -1 || s == -2)) return aux_status(s, d, tol);
  return dual_nb_status(w, j, d);
}

// The phase-2 scan of compute_dinfeas over the variables that take part
// (nonbasic, not fixed, not on the list of those kept out): a boxed one goes
// to the bound its reduced cost asks for, the others are counted when dual
// infeasible. A first pass lists the variables that take part, in order and
// without a branch on the status (basic and nonbasic variables alternate at
// random in a large basis, and the jump mispredicts at every other one);
// the tests of the second are mostly passed by all of them alike.
// With `listed` the reduced-cost pass right before has made the list.
void scan_phase2(dual_work &w, double tol, bool listed) {
  pglp *p = w.p;
  const int N = w.N;
  int *__restrict cbas = p->cbas.data();
  const double *__restrict dj = p->dj.data();
  const double *__restrict lb = w.lbw.data();
  const double *__restrict ub = w.ubw.data();
  const unsigned char *__restrict wfixed = w.wfixed.data();
  if (w.varlist.size() < static_cast<size_t>(N)) w.varlist.resize(N);
  int *__restrict list = w.varlist.data();
  int nlist = listed ? w.nblist_count : 0;
  if (!listed) {
    std::size_t c = 0;  // a word wide while it indexes list
    for (int j = 0; j < N; ++j) {
      const int s = cbas[j];
      list[c] = j;
      c += (s < 0) & (s != -4) & (wfixed[j] == 0);
    }
    nlist = static_cast<int>(c);
  }
  const double inf = p->lpinf;
  int ndinf = 0;
  double sumdinf = 0, maxdinf = 0;
  for (int t = 0; t < nlist; ++t) {
    const int j = list[t];
    const int s = cbas[j];
    const double d = dj[j];
    if (lb[j] > -inf && ub[j] < inf) {
      if (s == -3)
        cbas[j] = d >= 0 ? -1 : -2;
      else if (s == -1 && d < -tol)
        cbas[j] = -2;
      else if (s == -2 && d > tol)
        cbas[j] = -1;
      continue;
    }
    double v = 0;
    if (s == -1 && d < -tol)
      v = -d;
    else if (s == -2 && d > tol)
      v = d;
    else if (s == -3 && std::fabs(d) > tol)
      v = std::fabs(d);
    if (v > 0) {
      ++ndinf;
      sumdinf += v;
      maxdinf = std::max(maxdinf, v);
    }
  }
  w.ndinf = ndinf;
  w.sumdinf = sumdinf;
  w.maxdinf = maxdinf;
}

}  // namespace

namespace {

// The end of a phase-2 scan that found w.ndinf, w.sumdinf and w.maxdinf:
// dual infeasibilities that a small cost shift removes are shifted away at
// once in phase 2 (the shifts are taken out again at the end), and the
// degeneracy watch looks at the scan.
void shift_and_watch(dual_work &w, int shifts_before) {
  pglp *p = w.p;
  const double tol = p->ceps;
  const unsigned char *wfixed = w.wfixed.data();
  if (w.dphase == DPHASE_ORD && !w.noshift && w.ndinf > 0 && w.maxdinf <= 1e3 * tol) {
    for (int j = 0; j < w.N; ++j) {
      int s = p->cbas[j];
      if (s >= 0 || s == -4 || wfixed[j]) continue;
      double d = p->dj[j], sh = 0;
      if (s == -1 && d < -tol)
        sh = -d;
      else if (s == -2 && d > tol)
        sh = -d;
      else if (s == -3 && std::fabs(d) > tol)
        sh = -d;
      if (sh != 0) {
        w.cshift[j] += sh;
        p->dj[j] += sh;
        w.nshiftcost++;
      }
    }
    w.pertflag = 1;
    w.ndinf = 0;
    w.sumdinf = 0;
    w.maxdinf = 0;
  }
  w.scanshift = w.nshiftcost - shifts_before;
  check_degeneracy(w);
}

}  // namespace

void compute_dinfeas(dual_work &w) {
  pglp *p = w.p;
  const double tol = p->ceps;
  const int shifts_before = w.nshiftcost;
  const bool listed_before = w.nblist_ready;
  w.nblist_ready = false;
  w.ndinf = 0;
  w.sumdinf = 0;
  w.maxdinf = 0;
  const unsigned char *wfixed = w.wfixed.data();
  if (w.dphase == DPHASE_AUX) {
    // Count the real dual infeasibilities; in the auxiliary problem every
    // nonbasic variable is put on the bound its reduced cost asks for.
    for (int j = 0; j < w.N; ++j) {
      int s = p->cbas[j];
      if (s >= 0) continue;
      double v = real_dual_violation(p->lb[j], p->ub[j], p->dj[j], p->lpinf);
      if (v > tol) {
        ++w.ndinf;
        w.sumdinf += v;
        w.maxdinf = std::max(w.maxdinf, v);
      }
      if (wfixed[j]) continue;
      p->cbas[j] = aux_status(p->cbas[j], p->dj[j], tol);
    }
    return;
  }
  // Phase 2 (and the unchosen phase, judged at the real bounds): flip boxed
  // variables, count the rest.
  // The list of the reduced-cost pass holds for the bounds it saw.
  const bool listed = listed_before && w.dphase != DPHASE_NONE;
  if (w.dphase == DPHASE_NONE) dual_set_phase_bounds(w, DPHASE_ORD);
  scan_phase2(w, tol, listed);
  shift_and_watch(w, shifts_before);
}

void choose_dual_phase(dual_work &w, bool scan_left_out) {
  pglp *p = w.p;
  if (w.dphase == DPHASE_AUX || w.dphase == DPHASE_ART) return;
  // Phase 2 keeps going while its dual infeasibilities were shifted away;
  // larger ones send the run back to the choice.
  if (w.dphase == DPHASE_ORD) {
    if (w.ndinf == 0) return;
    w.dphase = DPHASE_NONE;
  }
  // The nonbasic variables, listed in order without a branch on the
  // statuses (basic and nonbasic ones alternate at random): the passes
  // below read only them, and nothing between changes a status but the
  // passes themselves, which keep every nonbasic status negative.
  if (w.varlist.size() < static_cast<size_t>(w.N)) w.varlist.resize(w.N);
  if (w.varstat.size() < static_cast<size_t>(w.N)) w.varstat.resize(w.N);
  int *list = w.varlist.data();
  const auto list_nonbasic = [&w, p, list]() {
    std::size_t c = 0;  // a word wide while it indexes list
    const int N = w.N;
    const int *__restrict cbas = p->cbas.data();
    for (int j = 0; j < N; ++j) {
      list[c] = j;
      c += cbas[j] < 0;
    }
    return c;
  };
  const std::size_t nnb = list_nonbasic();
  // Real dual infeasibilities that no flip can cure decide the phase. Phase
  // 2, the usual choice, is taken in the same pass: each variable gets its
  // phase-2 status (its former one is kept in varstat at its place on the
  // list) and the list keeps, in order, those the scan right after reads
  // (nonbasic and not fixed: a phase-2 status of -4 is that of a fixed
  // variable and only of one). The arrays are held in locals: read through
  // the record, each would be loaded again at every variable.
  int k = 0;
  double vmax = 0, vsum = 0;
  std::size_t nlist = 0;  // a word wide while it indexes list
  {
    int *__restrict cbas = p->cbas.data();
    int *__restrict keep = w.varstat.data();
    const double *__restrict lb = p->lb.data();
    const double *__restrict ub = p->ub.data();
    const double *__restrict dj = p->dj.data();
    const double inf = p->lpinf, ceps = p->ceps;
    for (std::size_t t = 0; t < nnb; ++t) {
      const int j = list[t];
      const double d = dj[j];
      const double v = real_dual_violation(lb[j], ub[j], d, inf);
      if (v > ceps) {
        ++k;
        vsum += v;
        vmax = std::max(vmax, v);
      }
      const int s0 = cbas[j];
      keep[t] = s0;
      const int s = ord_status(w, j, s0, d, ceps);
      cbas[j] = s;
      list[nlist] = j;
      nlist += s != -4;
    }
  }
  int phase = (k == 0 || (!w.noshift && vmax <= 1e3 * p->ceps)) ? DPHASE_ORD : DPHASE_AUX;
  w.dphase = phase;
  dual_set_phase_bounds(w, phase);
  if (phase != DPHASE_ORD) {
    // The auxiliary problem after all: the former statuses back, in the
    // order of the list made again (the same variables are nonbasic).
    // The scan right after reads the variables left nonbasic and not fixed
    // by these statuses and bounds: they are kept on the list, in order, as
    // their statuses are set (over the entries already read).
    // Without the scan at the real bounds before, a boxed variable that is
    // not fixed takes here the flip that scan would have made; the
    // auxiliary problem, which fixes such a variable, starts from it.
    list_nonbasic();
    const unsigned char *wfixed = w.wfixed.data();
    nlist = 0;
    int *__restrict cbas = p->cbas.data();
    const int *__restrict keep = w.varstat.data();
    const double *__restrict dj = p->dj.data();
    const double *__restrict lb = p->lb.data();
    const double *__restrict ub = p->ub.data();
    const double *__restrict lbw = w.lbw.data();
    const double *__restrict ubw = w.ubw.data();
    const double ceps = p->ceps, inf = p->lpinf;
    for (std::size_t t = 0; t < nnb; ++t) {
      const int j = list[t];
      int s = keep[t];
      if (lbw[j] != ubw[j]) {
        s = aux_status(s, dj[j], ceps);
      } else if (scan_left_out && (s == -1 || s == -2 || s == -3) && lb[j] > -inf && ub[j] < inf &&
                 lb[j] != ub[j]) {
        s = aux_status(s, dj[j], ceps);
      }
      cbas[j] = s;
      list[nlist] = j;
      nlist += (s != -4) & (wfixed[j] == 0);
    }
  }
  w.nblist_count = static_cast<int>(nlist);
  // The scan of compute_dinfeas would change no status set here and would
  // find, in the same order, the violations counted above. Phase 2: its
  // scan flips no boxed variable (each has the bound it asks for) and
  // finds in the others the violations of their real bounds, their
  // statuses being the ones of those bounds. The auxiliary problem: its
  // scan counts the real violations of the nonbasic variables and gives
  // the variables that are not fixed the statuses already given.
  w.nblist_ready = false;
  w.ndinf = k;
  w.sumdinf = vsum;
  w.maxdinf = vmax;
  if (phase == DPHASE_ORD) shift_and_watch(w, w.nshiftcost);
  if (p->prtfg > 0) ZQlogmod(p->mdl, 1, "\nPhase %d started: ndinf=%d", phase, k);
}

void update_redcost(dual_work &w, double theta_d) {
  double *__restrict dj = w.p->dj.data();
  double *__restrict alphar = w.alphar.data();
  const int *arind = w.arind.data();
  // Each entry is cleared while at hand: a later pass over the row would
  // find it long gone from the cache.
  if (theta_d != 0.0) {
    // Two entries a round: the loop's own steps are half of them.
    const int len = w.artop;
    int k = 0;
    for (; k + 1 < len; k += 2) {
      const int j0 = arind[k], j1 = arind[k + 1];
      dj[j0] -= theta_d * alphar[j0];
      alphar[j0] = 0.0;
      dj[j1] -= theta_d * alphar[j1];
      alphar[j1] = 0.0;
    }
    if (k < len) {
      const int j = arind[k];
      dj[j] -= theta_d * alphar[j];
      alphar[j] = 0.0;
    }
  } else {
    for (int k = 0; k < w.artop; ++k) alphar[arind[k]] = 0.0;
  }
  w.artop = 0;
}

void dual_remove_shifts(dual_work &w) {
  // Without pertflag every shift is +0.0 already (each shift made sets it,
  // and the run starts with all of them +0.0): nothing to clear.
  if (!w.pertflag) return;
  std::fill(w.cshift.begin(), w.cshift.end(), 0.0);
  w.pertflag = 0;
}

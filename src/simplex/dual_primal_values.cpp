// Primal values of the dual: the basic values from the factorisation for the
// bounds and right-hand side of the phase, their update after a pivot and
// after bound flips, and the primal infeasibility and objective figures.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/model.h"
#include "simplex/dual.h"
#include "simplex/nonbasic_pairs.h"

double dual_nbval(const dual_work &w, int j) {
  switch (w.p->cbas[j]) {
    case -1:
    case -4:
      return w.lbw[j];
    case -2:
      return w.ubw[j];
    default:
      return 0.0;
  }
}

void compute_rhs(dual_work &w) {
  dual_basic_values(w);
  dual_rhs_lists(w);
}

namespace {

// The bits of the value variable j reads in the sums of the primal values:
// the bound a nonbasic one is on, +0.0 (bits 0) for a free or a basic one.
// Chosen with masks, not branches: the statuses of a large basis alternate
// at random, and a branch on them would mispredict at every other one.
inline std::uint64_t nonbasic_bits(int s, double lo, double hi) {
  const std::uint64_t atlo = -static_cast<std::uint64_t>((s == -1) | (s == -4));
  const std::uint64_t athi = -static_cast<std::uint64_t>(s == -2);
  return (atlo & std::bit_cast<std::uint64_t>(lo)) | (athi & std::bit_cast<std::uint64_t>(hi));
}

// What b -= N x_N reads: the variable count, the column-wise matrix, the
// statuses and the working bounds.
struct nonbasic_view {
  int N;
  const int *colbeg, *colind;
  const double *colval;
  const int *cbas;
  const double *lb, *ub;
};

inline nonbasic_view nonbasic_arrays(const dual_work &w) {
  const pglp *p = w.p;
  return {w.N,          p->colbeg.data(), p->colind.data(), p->colval.data(), p->cbas.data(),
          w.lbw.data(), w.ubw.data()};
}

// b -= x times the column's entries k..e, in order, two at a time.
inline void subtract_column(double *__restrict b, int k, int e, const int *colind,
                            const double *colval, double x) {
  for (; k + 1 < e; k += 2) {
    b[colind[k]] -= colval[k] * x;
    b[colind[k + 1]] -= colval[k + 1] * x;
  }
  if (k < e) b[colind[k]] -= colval[k] * x;
}

// The sums over the columns run a block at a time: the columns of the block
// with a nonzero value are gathered first, without a branch on the statuses
// (basic and nonbasic columns alternate at random), then summed in column
// order, so only they enter the sums, as they would one by one.
constexpr int kSumBlock = 256;

// b -= N x_N over the columns in order, each column's entries in order, two
// at a time. The value read for each variable (dual_nbval, 0 for a basic
// one) goes to `xn` as its bits when asked. The rows a column subtracts
// from lie anywhere in b; with Fetch (a b far larger than the cache) those
// of the gathered column kDualFetchAhead places on are fetched while this
// one is summed.
template <bool Fetch>
void subtract_nonbasic(const dual_work &w, double *__restrict b, std::uint64_t *xn) {
  const auto [N, colbeg, colind, colval, cbas, lb, ub] = nonbasic_arrays(w);
  constexpr int D = kDualFetchAhead;
  const auto fetch = [colbeg = colbeg, colind = colind, b](int j) {
    for (int k = colbeg[j]; k < colbeg[j + 1]; ++k) __builtin_prefetch(b + colind[k], 1);
  };
  int cols[kSumBlock];
  double vals[kSumBlock];
  for (int j0 = 0; j0 < N; j0 += kSumBlock) {
    const int j1 = std::min(N, j0 + kSumBlock);
    std::size_t n = 0;
    int j = j0;
    j = gather_nonbasic_pairs(cbas, lb, ub, j, j1, cols, vals, n, xn);
    for (; j < j1; ++j) {
      const std::uint64_t x = nonbasic_bits(cbas[j], lb[j], ub[j]);
      if (xn) xn[j] = x;
      cols[n] = j;
      vals[n] = std::bit_cast<double>(x);
      n += (x << 1) != 0;
    }
    if (Fetch)
      for (std::size_t t = 0; t < std::min<std::size_t>(n, D); ++t) fetch(cols[t]);
    for (std::size_t t = 0; t < n; ++t) {
      if (Fetch && t + D < n) fetch(cols[t + D]);
      const int j = cols[t];
      subtract_column(b, colbeg[j], colbeg[j + 1], colind, colval, vals[t]);
    }
  }
}

}  // namespace

void dual_basic_values(dual_work &w, std::uint64_t *xn) {
  pglp *p = w.p;
  const int m = w.m;
  // The right-hand side is formed straight in the solve's input.
  double *b = m > 0 ? primal_dense_input(p) : p->scratch_m.data();
  for (int i = 0; i < m; ++i) b[i] = w.rhsw[i];
  if (m >= kDualFetchRows)
    subtract_nonbasic<true>(w, b, xn);
  else
    subtract_nonbasic<false>(w, b, xn);
  if (m > 0) primal_ftran_loaded(p, p->xb.data());
}

void dual_rhs_lists(dual_work &w) {
  pglp *p = w.p;
  const int m = w.m;
  // Long pivot columns touch most rows at every pivot: the list would be
  // stale at once, so the rows are scored in full instead.
  const double dense = m * w.pcolalfac;
  if (!kDualWalkList) {
    if (w.dpickrow == 0) w.dpickrow = 1;
  } else if (w.dpickrow != 0 && w.pcolal <= dense) {
    w.dpickrow = 0;
    if (p->prtfg > 0)
      ZQlogmod(p->mdl, 1, "\nSwitch to SPARSE selection of row (pcolal = %f, m=%d)", w.pcolal, m);
  } else if (w.dpickrow == 0 && w.pcolal > dense) {
    w.dpickrow = 1;
    if (p->prtfg > 0)
      ZQlogmod(p->mdl, 1, "\nSwitch to DENSE selection of row (pcolal = %f, m=%d)", w.pcolal, m);
  }
  rhssort_phase2(w);
  rhspar_reset(w, 1);
}

namespace {

// The value of variable j in the objective sums, as its bits: the basic
// value of its position, the bound a nonbasic one is on, or +0.0 (free).
// Chosen with masks, not branches: the statuses of a large basis alternate
// at random, and a branch on them would mispredict at every other one.
inline std::uint64_t value_bits(int s, const double *xb, double lo, double hi) {
  const std::uint64_t basic = -static_cast<std::uint64_t>(s >= 0);
  const std::uint64_t atlo = -static_cast<std::uint64_t>((s == -1) | (s == -4));
  const std::uint64_t athi = -static_cast<std::uint64_t>(s == -2);
  return (basic & std::bit_cast<std::uint64_t>(xb[s >= 0 ? s : 0])) |
         (atlo & std::bit_cast<std::uint64_t>(lo)) | (athi & std::bit_cast<std::uint64_t>(hi));
}

// The objective sums run over the columns a block at a time: the terms of
// the block's nonzero values are gathered first, then added in column order,
// so that the chain of additions is only as long as those terms. A variable
// at zero adds nothing to a sum.
constexpr int kObjBlock = 256;

// The variables j0..j0+len-1 (len at most 64) whose term in the objective
// sum without shifts can be other than a zero, as the bits of a mask: a
// cost that is nonzero or not a number, or a bound in force that is not a
// finite number (0 times it is none). Every other one has a cost of
// zero and finite bounds, so its term is a zero at any finite value, and a
// zero leaves a sum that starts at +0.0 as it is (the sum is never -0.0).
// Two variables a step, on compare masks.
inline std::uint64_t objective_terms(const double *cost, const double *lb, const double *ub, int j0,
                                     int len) {
  std::uint64_t mask = 0;
  int k = 0;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd(), inf = _mm_set1_pd(HUGE_VAL);
  const __m128d sign = _mm_set1_pd(-0.0);
  for (; k + 2 <= len; k += 2) {
    const int j = j0 + k;
    const __m128d c = _mm_cmpneq_pd(_mm_loadu_pd(cost + j), zero);
    const __m128d l = _mm_cmpnlt_pd(_mm_andnot_pd(sign, _mm_loadu_pd(lb + j)), inf);
    const __m128d u = _mm_cmpnlt_pd(_mm_andnot_pd(sign, _mm_loadu_pd(ub + j)), inf);
    const unsigned bits = static_cast<unsigned>(_mm_movemask_pd(_mm_or_pd(c, _mm_or_pd(l, u))));
    mask |= static_cast<std::uint64_t>(bits) << k;
  }
#endif
  for (; k < len; ++k) {
    const int j = j0 + k;
    const bool needed = cost[j] != 0.0 || !std::isfinite(lb[j]) || !std::isfinite(ub[j]);
    mask |= static_cast<std::uint64_t>(needed) << k;
  }
  return mask;
}

// Every basic value a finite number (an exponent field of all ones is an
// infinity or not a number): then so is the value of every variable that
// objective_terms leaves out.
bool basic_values_finite(const double *xb, int m) {
  std::uint64_t bad = 0;
  for (int i = 0; i < m; ++i)
    bad |= (((std::bit_cast<std::uint64_t>(xb[i]) >> 52) & 0x7ff) + 1) & 0x800;
  return bad == 0;
}

}  // namespace

void dual_objective(dual_work &w) {
  pglp *p = w.p;
  double t = 0, c = 0;
  const int N = w.N;
  const int *cbas = p->cbas.data();
  const double *xb = p->xb.data(), *lb = w.lbw.data(), *ub = w.ubw.data();
  const double *cost = p->cost.data(), *shift = w.cshift.data();
  if (w.m > 0 && !w.pertflag) {
    // No shift in force (each is +0.0; pertflag is set by every shift
    // made): a cost plus its shift differs from the cost only as +0.0 from
    // -0.0, whose products are zeros, and a zero term leaves a sum that
    // starts at +0.0 as it is. Both sums are the same.
    double tt[kObjBlock];
    if (basic_values_finite(xb, w.m)) {
      // Only the variables of the masks can add a term that is not a zero;
      // each is taken in order by its lowest bit left.
      for (int j0 = 0; j0 < N; j0 += kObjBlock) {
        const int j1 = std::min(N, j0 + kObjBlock);
        std::size_t n = 0;
        for (int b0 = j0; b0 < j1; b0 += 64) {
          for (std::uint64_t mask = objective_terms(cost, lb, ub, b0, std::min(64, j1 - b0));
               mask != 0; mask &= mask - 1) {
            const int j = b0 + std::countr_zero(mask);
            const std::uint64_t x = value_bits(cbas[j], xb, lb[j], ub[j]);
            tt[n] = cost[j] * std::bit_cast<double>(x);
            n += (x << 1) != 0;
          }
        }
        for (std::size_t k = 0; k < n; ++k) t += tt[k];
      }
      w.truobj = t / p->oscale + p->objconst;
      w.curobj = t / p->oscale + p->objconst;
      return;
    }
    for (int j0 = 0; j0 < N; j0 += kObjBlock) {
      const int j1 = std::min(N, j0 + kObjBlock);
      std::size_t n = 0;
      for (int j = j0; j < j1; ++j) {
        const std::uint64_t x = value_bits(cbas[j], xb, lb[j], ub[j]);
        tt[n] = cost[j] * std::bit_cast<double>(x);
        n += (x << 1) != 0;
      }
      for (std::size_t k = 0; k < n; ++k) t += tt[k];
    }
    c = t;
  } else if (w.m > 0) {
    // A variable at zero would add -0.0, which leaves every sum as it is
    // (+0.0 too): the sums are those of the terms of the nonzero values in
    // the same order.
    double tt[kObjBlock], cc[kObjBlock];
    for (int j0 = 0; j0 < N; j0 += kObjBlock) {
      const int j1 = std::min(N, j0 + kObjBlock);
      std::size_t n = 0;
      for (int j = j0; j < j1; ++j) {
        const std::uint64_t x = value_bits(cbas[j], xb, lb[j], ub[j]);
        const double xd = std::bit_cast<double>(x);
        tt[n] = cost[j] * xd;
        cc[n] = (cost[j] + shift[j]) * xd;
        n += (x << 1) != 0;
      }
      for (std::size_t k = 0; k < n; ++k) {
        t += tt[k];
        c += cc[k];
      }
    }
  } else {
    for (int j = 0; j < N; ++j) {
      const double x = dual_nbval(w, j);
      if (x == 0.0) continue;
      t += cost[j] * x;
      c += (cost[j] + shift[j]) * x;
    }
  }
  w.truobj = t / p->oscale + p->objconst;
  w.curobj = c / p->oscale + p->objconst;
}

void compute_pinfeas(dual_work &w, bool fresh) {
  pglp *p = w.p;
  // Every caller has just rebuilt the lists, which brought the bounds of
  // the basic positions (bpos) in line with the heading: the test of
  // dual_row_infeasible, read from them in one sequential pass.
  // The list rebuild made this very scan when it listed the infeasible rows.
  const double *xb = p->xb.data();
  const dual_work::bounds *bpos = w.bpos.data();
  const double tol = p->reps;
  const bool ready = w.pinf_ready;
  w.pinf_ready = false;
  int npinf = ready ? w.pinf_count : 0;
  double sumpinf = ready ? w.pinf_sum : 0, maxpinf = ready ? w.pinf_max : 0;
  for (int i = 0; i < (ready ? 0 : w.m); ++i) {
    const double x = xb[i], lo = bpos[i].lo, hi = bpos[i].hi;
    double v;
    if (x < lo - tol)
      v = lo - x;
    else if (x > hi + tol)
      v = x - hi;
    else
      continue;
    npinf++;
    sumpinf += v;
    maxpinf = std::max(maxpinf, v);
  }
  p->npinf = npinf;
  p->sumpinf = sumpinf;
  p->maxpinf = maxpinf;
  if (fresh)
    dual_objective_fresh(w);
  else
    dual_objective(w);
  w.obj_valid = true;
  p->wfact = WFACT_NO;
  p->wfactcnt[WFACT_NO]++;
}

namespace {

// The rows the flips moved that the step did not mark (off the pivot
// column): marked now, with their final values.
void mark_flipped_rest(dual_work &w) {
  int *rows = w.dxind.data();
  int n = 0;
  for (int k = 0; k < w.dxtop; ++k) {
    const int i = rows[k];
    if (w.aq[i] == 0.0 && i != w.pivi) rows[n++] = i;
  }
  w.dxtop = 0;
  dual_mark_rows(w, rows, n);
}

}  // namespace

// xb -= theta_p * aq, and the leaving position takes the entering value.
void update_rhs(dual_work &w, double theta_p, double xq_new, const dual_norm_step *ns) {
  pglp *p = w.p;
  // The leaving position takes its new value first and is passed over by
  // the step, so every row is marked with its final value in one pass.
  p->xb[w.pivi] = xq_new;
  const double u = ZQI_lu_eta_size(p);
  w.pcolal = (u * w.pcolal + (w.aqtop + 1)) / (u + 1);
  if (theta_p != 0.0)
    dual_step_mark_rows(w, w.aqind.data(), w.aqtop, w.aq.data(), theta_p, w.pivi, ns);
  else
    dual_mark_rows(w, w.aqind.data(), w.aqtop);
  dual_mark_row(w, w.pivi);
  if (w.dxtop > 0) mark_flipped_rest(w);
  // List mode: the newly infeasible rows join the list once their budget is
  // spent, or a refactorisation rebuilds it when merges have run out.
  if (w.dpickrow == 0 && w.cndleft < 0) {
    if (--w.mergeleft >= 0)
      rhsmerg_phase2(w);
    else
      dreq_wfact(w, WFACT_MAXDMERGE, __LINE__);
  }
}

// Basic values after the flips of the bound-flipping test: one solve with
// the combined column of the flipped variables.
void dual_apply_flips(dual_work &w) {
  pglp *p = w.p;
  if (w.nflip == 0) return;
  svec *in = w.sv_a;
  int cnt = 0;
  for (int f = 0; f < w.nflip; ++f) {
    int j = w.flips[f];
    double step = p->cbas[j] == -1 ? (w.ubw[j] - w.lbw[j]) : (w.lbw[j] - w.ubw[j]);
    p->cbas[j] = p->cbas[j] == -1 ? -2 : -1;
    for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) {
      int i = p->colind[k];
      if (w.dx[i] == 0.0) w.dxind[cnt++] = i;
      w.dx[i] += p->colval[k] * step;
      if (w.dx[i] == 0.0) w.dx[i] = 1e-300;  // keep the position listed
    }
  }
  int nz = 0;
  for (int k = 0; k < cnt; ++k) {
    int i = w.dxind[k];
    in->ind[nz] = i;
    in->val[nz] = w.dx[i];
    ++nz;
    w.dx[i] = 0.0;
  }
  in->nnz = nz;
  ZQI_lu_ftran(p, in, w.sv_b, 0);
  // With exact scoring (mode 1) a row's mark depends only on its final
  // value, and the choice is the best score (lowest row on ties) whatever
  // the list order: the moved rows wait for update_rhs, which marks the
  // pivot column's rows anyway, so a row on both is marked once. The other
  // modes read the list in order: there the rows are marked as they move.
  dual_sub_mark_rows(w, w.sv_b, w.dpickrow == 1);
  w.totflip += w.nflip;
}

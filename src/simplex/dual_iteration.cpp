// One dual iteration: leaving row, row of the inverse, pivot row over the
// nonbasic columns, ratio test (bound flipping by default, Harris on
// request), entering column, and the updates of reduced costs, basic values,
// row weights, statuses, the row partition and the factorisation.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "env/param_records.h"
#include "model/model.h"
#include "simplex/dual.h"

namespace {

// Stands for an entry of the pivot row that cancelled to zero, so a listed
// entry is never 0 and the row needs no separate marks; far below every
// tolerance, it is never a candidate.
constexpr double kCancelled = 1e-300;

void clear_pivrow(dual_work &w) {
  dual_clear_listed(w.alphar.data(), w.arind.data(), w.artop);
  w.artop = 0;
}

int use_bound_flipping(const pglp *p) {
  const SplexPam *sp = p->mdl ? p->mdl->SplexPam_ : nullptr;
  int r = sp ? sp->lp_dratio : 1;
  return r == 1 || r == 2;
}

}  // namespace

void dual_clear_rho(dual_work &w) {
  dual_clear_listed(w.rho.data(), w.rhoind.data(), w.rhotop);
  w.rhotop = 0;
  w.rhonorm_ok = false;
}

// rho = e_r^T B^-1, kept dense with its index list. Returns its length.
int dual_btran_row(dual_work &w, int r) {
  pglp *p = w.p;
  dual_clear_rho(w);
  svec *in = p->sv_in;
  in->ind[0] = r;
  in->val[0] = 1.0;
  in->nnz = 1;
  svec *out = w.sv_b;
  // The solve puts the result straight into rho when it can; the packed
  // result is read by nothing else. rho was just cleared: every entry is a
  // zero (of either sign, where a solve finished in it left one), which is
  // all that is read of it outside its list.
  int top = ZQI_lu_btran_take(p, in, out, w.rho.data(), w.rhoind.data(), w.rhotop, true);
  if (top < 0) {
    ZQI_lu_btran(p, in, out);
    top = dual_take_solve_result(out, w.m, w.rho.data(), w.rhoind.data(), w.rhotop);
  }
  w.rhotop = top;
  w.rhonorm_ok = false;
  return w.rhotop;
}

namespace {

// Candidate test of one pivot-row entry j with signed entry a = s * alpha_j
// (`pivots`: it passes the pivot tolerance, so a is not 0): nonbasic, not
// fixed, and free to move the way the leaving row needs: a variable at its
// lower bound (-1) needs a > 0, at its upper bound (-2) a < 0. With
// u = ~status (0 at lower, 1 at upper, 3 fixed, 2^31 or more when basic)
// the statuses that block for each sign of a are the bits of one mask.
// The entry is written always and kept by advancing the count by the
// outcome, which the sign pattern of a long row makes hard to predict. The
// reduced costs are read by finish_ratios for the kept entries only.
constexpr unsigned kAllowUp = ~((1u << 1) | (1u << 3));    // a > 0: not at upper, not fixed
constexpr unsigned kAllowDown = ~((1u << 0) | (1u << 3));  // a < 0: not at lower, not fixed
template <class Count>
inline Count take_candidate(bool pivots, const int *__restrict cbas,
                            const unsigned char *__restrict wfixed, int j, double a,
                            int *__restrict cand, double *__restrict calpha, Count cnt) {
  const unsigned u = ~static_cast<unsigned>(cbas[j]);
  const unsigned allow = std::signbit(a) ? kAllowDown : kAllowUp;
  const bool ok = pivots & (u < 32) & (((allow >> (u & 31)) & 1) != 0) & (wfixed[j] == 0);
  cand[cnt] = j;
  calpha[cnt] = a;
  return cnt + (ok ? 1 : 0);
}

// The ratios dj / a of the cnt candidates take_candidate kept, and the
// least Harris bound (dj + sign(a) tol) / a over them, which the
// bound-flipping test needs first (kept in `hbound` for `hcnt` candidates
// at tolerance `htol`). A Harris bound is never below its candidate's
// ratio (rounding keeps the order of the exact values), so only candidates
// whose ratio is below the least bound so far are computed, in the same
// pass as the ratios while the entry is at hand.
void finish_ratios(dual_work &w, int cnt) {
  const int *__restrict cand = w.cand.data();
  const double *__restrict calpha = w.calpha.data();
  const double *__restrict dj = w.p->dj.data();
  double *__restrict cratio = w.cratio.data();
  const double tol = w.p->ceps;
  double bound = std::numeric_limits<double>::infinity();
  for (int k = 0; k < cnt; ++k) {
    const double a = calpha[k], d = dj[cand[k]];
    const double r = d / a;
    cratio[k] = r;
    if (!(r < bound)) continue;
    const double t = (d + std::copysign(tol, a)) / a;
    if (t < bound) bound = t;
  }
  w.hbound = bound;
  w.hcnt = cnt;
  w.htol = tol;
  w.ncand = cnt;
}

// Rows ahead of the one being summed whose start is prefetched.
constexpr int kRowAhead = 4;

// Reads the row copy in its general form. The columns come as unsigned
// words (every column index is nonnegative), which index without a sign
// extension.
struct general_rows {
  const dual_row_entry *__restrict rdat;
  explicit general_rows(const dual_work &w) : rdat(w.rdat.data()) {}
  const void *at(int pos) const { return rdat + pos; }
  std::size_t col(int pos) const { return static_cast<unsigned>(rdat[pos].col); }
  double val(int pos) const { return rdat[pos].val; }
};

// Reads the row copy in its packed form (the mask a word wide, so the
// column comes out of one masking).
struct packed_rows {
  const std::uint32_t *__restrict rpk;
  const double *__restrict vals;
  std::size_t mask;
  int shift;
  explicit packed_rows(const dual_work &w)
      : rpk(w.rpk.data()),
        vals(w.rvals.data()),
        mask((std::size_t{1} << w.rcolbits) - 1),
        shift(w.rcolbits) {}
  const void *at(int pos) const { return rpk + pos; }
  std::size_t col(int pos) const { return rpk[pos] & mask; }
  double val(int pos) const { return vals[rpk[pos] >> shift]; }
};

// Pivot-row products by rows: alphar += rho_i * (nonbasic part of row i)
// over the rows rho reaches, in rho's order. With `list` each first touch
// is listed in arind (artop); without, arind is left alone.
template <bool list, class Rows>
void scatter_rows(dual_work &w, const Rows rows) {
  double *__restrict alphar = w.alphar.data();
  int *__restrict arind = w.arind.data();
  const int *rbeg = w.rbeg.data(), *rnnb = w.rnnb.data(), *rhoind = w.rhoind.data();
  const double *rho = w.rho.data();
  std::size_t top = 0;  // a word wide: it indexes arind at every entry
  const auto row = [&](int i) {
    const double ri = rho[i];
    const int end = rbeg[i] + rnnb[i];
    for (int pos = rbeg[i]; pos < end; ++pos) {
      const std::size_t j = rows.col(pos);
      if constexpr (list) {
        const double v = alphar[j];
        // A first touch is listed: the index is written always and kept by
        // advancing over it. An untouched entry is +0.0 exactly (cleared,
        // and a cancelled sum is stored as kCancelled), so its bits tell.
        arind[top] = static_cast<int>(j);
        top += std::bit_cast<std::uint64_t>(v) == 0 ? 1 : 0;
        const double nv = v + ri * rows.val(pos);
        alphar[j] = nv != 0.0 ? nv : kCancelled;
      } else {
        // Sums start at +0.0 and never turn to -0.0, so a cancelled sum
        // reads as untouched.
        alphar[j] += ri * rows.val(pos);
      }
    }
  };
  // The rows lie scattered over a copy the factor solves push out of the
  // cache between pivot rows: the start of the row a few ahead is fetched
  // while this one is summed, up to the last rows, which go without.
  const int rtop = w.rhotop;
  int k = 0;
  for (; k + kRowAhead < rtop; ++k) {
    __builtin_prefetch(rows.at(rbeg[rhoind[k + kRowAhead]]));
    row(rhoind[k]);
  }
  for (; k < rtop; ++k) row(rhoind[k]);
  if constexpr (list) w.artop = static_cast<int>(top);
}

template <bool list>
void scatter_rows(dual_work &w) {
  if (w.rcolbits)
    scatter_rows<list>(w, packed_rows(w));
  else
    scatter_rows<list>(w, general_rows(w));
}

// Pivot row alpha_r = rho^T A over the nonbasic columns, listed in arind.
// Three ways, by the entries the row-wise product touches (rowwork):
// - few (at most two per variable): by rows, listing first touches as they
//   come; the candidates are then gathered in one pass over the list;
// - more, up to half the matrix: by rows without the listing, then one
//   pass over all variables in index order lists the nonzeros and tests
//   the candidates (a plain scatter runs about twice as fast per entry as
//   one that lists, which pays for the pass once rows are long or many);
// - else column-wise over every nonbasic column, testing each entry as it
//   is final.
// The candidates come in list order, as dual_collect_candidates gives them.
template <bool collect>
int build_pivrow(dual_work &w, int *dense) {
  pglp *p = w.p;
  clear_pivrow(w);
  // The pass that counts the row-wise work also sums rho's squares for the
  // row weight (in list order, as a pass of its own would).
  long long rowwork = 0;
  {
    const int *rhoind = w.rhoind.data(), *rnnb = w.rnnb.data();
    const double *rho = w.rho.data();
    double n2 = 0;
    for (int k = 0, rtop = w.rhotop; k < rtop; ++k) {
      const int i = rhoind[k];
      rowwork += rnnb[i];
      n2 += rho[i] * rho[i];
    }
    w.rhonorm2 = n2;
    w.rhonorm_ok = true;
  }
  const bool rowwise = 2 * rowwork < p->colbeg[w.N];
  if (dense) *dense = rowwise ? 0 : 1;
  if (rowwise && rowwork <= 2LL * w.N) {
    scatter_rows<true>(w);
    return collect ? dual_collect_candidates(w) : 0;
  }
  const int *cbas = p->cbas.data();
  double *__restrict alphar = w.alphar.data();
  int *__restrict arind = w.arind.data();
  const double s = w.dirlv == 1 ? 1.0 : -1.0;
  const double ptol = p->pvteps;
  const unsigned char *wfixed = w.wfixed.data();
  int *cand = w.cand.data();
  double *calpha = w.calpha.data();
  int top = 0, cnt = 0;
  // Each final entry is listed when nonzero and tested as a candidate
  // (zero never passes the tolerance); the list and the candidates advance
  // by the outcome, which follows no pattern a branch could learn.
  auto keep = [&](int j, double v) {
    arind[top] = j;
    top += v != 0.0 ? 1 : 0;
    if constexpr (collect) {
      const double a = s * v;
      cnt = take_candidate(std::fabs(a) > ptol, cbas, wfixed, j, a, cand, calpha, cnt);
    }
  };
  if (rowwise) {
    scatter_rows<false>(w);
    for (int j = 0; j < w.N; ++j) keep(j, alphar[j]);
  } else {
    const int *colbeg = p->colbeg.data(), *colind = p->colind.data();
    const double *colval = p->colval.data(), *rho = w.rho.data();
    for (int j = 0; j < w.N; ++j) {
      if (cbas[j] >= 0 || cbas[j] == -4) continue;
      double v = 0;
      for (int k = colbeg[j]; k < colbeg[j + 1]; ++k) v += rho[colind[k]] * colval[k];
      alphar[j] = v;
      keep(j, v);
    }
  }
  w.artop = top;
  if (collect) finish_ratios(w, cnt);
  return cnt;
}

}  // namespace

void dual_calc_pivrow(dual_work &w, int *dense) { build_pivrow<false>(w, dense); }

int dual_pivrow_candidates(dual_work &w, int *dense) { return build_pivrow<true>(w, dense); }

// Candidates of the ratio test: nonbasic variables that can move the leaving
// row towards its bound, with their signed entries and ratios.
int dual_collect_candidates(dual_work &w) {
  pglp *p = w.p;
  const double s = w.dirlv == 1 ? 1.0 : -1.0;
  const double ptol = p->pvteps;
  int cnt = 0;
  const int *__restrict cbas = p->cbas.data();
  const int *__restrict arind = w.arind.data();
  const double *__restrict alphar = w.alphar.data();
  const unsigned char *__restrict wfixed = w.wfixed.data();
  int *__restrict cand = w.cand.data();
  double *__restrict calpha = w.calpha.data();
  // One pass in list order; every entry is written and kept by advancing
  // over it (the count a word wide: it indexes two arrays at every entry).
  const int len = w.artop;
  std::size_t kept = 0;
  for (int k = 0; k < len; ++k) {
    const int j = arind[k];
    const double a = s * alphar[j];
    kept = take_candidate(std::fabs(a) > ptol, cbas, wfixed, j, a, cand, calpha, kept);
  }
  cnt = static_cast<int>(kept);
  finish_ratios(w, cnt);
  return cnt;
}

int dual_ratio1_harris(dual_work &w, double *bound, int *ncand) {
  pglp *p = w.p;
  int cnt = dual_collect_candidates(w);
  double b = std::numeric_limits<double>::infinity();
  for (int k = 0; k < cnt; ++k) {
    double a = w.calpha[k], d = p->dj[w.cand[k]];
    double t = a > 0 ? (d + p->ceps) / a : (d - p->ceps) / a;
    b = std::min(b, t);
  }
  *bound = b;
  *ncand = cnt;
  return cnt == 0 ? 2 : 0;
}

namespace {

// On a badly scaled model a row's only way to its bound can run through a
// pivot-row entry below the pivot tolerance on a column with a long range
// (a tiny coefficient on an unbounded column): the row seems unable to reach
// its bound. Before that infeasibility verdict such an entry (above a
// thousandth of the tolerance, not below its minimum, and long enough to
// move the row by ten times the primal tolerance) lowers the tolerance once
// for the rest of the run, and the row is tried again.
bool lower_pvteps_for_row(dual_work &w) {
  pglp *p = w.p;
  if (w.lowpvt || p->pvteps <= p->pvtepsmin) return false;
  const double tol = std::max(p->pvtepsmin, 1e-3 * p->pvteps);
  const double s = w.dirlv == 1 ? 1.0 : -1.0;
  for (int k = 0; k < w.artop; ++k) {
    const int j = w.arind[k];
    const double a = s * w.alphar[j];
    if (!(std::fabs(a) > tol) || std::fabs(a) > p->pvteps) continue;
    int c = 0;
    double cal = 0;
    if (take_candidate(true, p->cbas.data(), w.wfixed.data(), j, a, &c, &cal, 0) == 0) continue;
    const bool inf = w.ubw[j] >= p->lpinf || w.lbw[j] <= -p->lpinf;
    if (!inf && std::fabs(a) * (w.ubw[j] - w.lbw[j]) <= 10 * p->reps) continue;
    if (p->prtfg)
      ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
               "\n%c%6d %8.0f : row %d: entry %g of column %d below the pivot tolerance, "
               "pvteps lowered to %g",
               p->logch, p->nfactor, p->iter, w.pivi, w.alphar[j], j, tol);
    p->pvteps = tol;
    w.lowpvt = true;
    return true;
  }
  return false;
}

}  // namespace

int dual_ratio2_harris(dual_work &w, int ncand, double bound) {
  pglp *p = w.p;
  int best = -1;
  double bestabs = 0;
  for (int k = 0; k < ncand; ++k) {
    if (w.cratio[k] > bound) continue;
    double a = std::fabs(w.calpha[k]);
    if (a > bestabs) {
      bestabs = a;
      best = k;
    }
  }
  if (best < 0) {
    if (p->prtfg > 0) {
      ZQlogmod(p->mdl, 1, "\nDual min-ratio2 failed (ifixed=%d,l=%d)", 0, ncand);
      ZQlogmod(p->mdl, 1, "\nReturning numeric error. Try rejecting pivi=%d", w.pivi);
    }
    return 1;
  }
  p->pivj = w.cand[best];
  w.pivcoe = w.alphar[p->pivj];
  w.dstep = w.cratio[best];
  w.nflip = 0;
  return 0;
}

int getrow(dual_work &w) {
  pglp *p = w.p;
  // Weights the last update could not carry accurately, from the factors
  // of the current basis (updated or fresh).
  if (!w.dnormfix.empty()) dual_fix_norms(w);
  for (;;) {
    p->pivj = -1;
    if (dual_find_pivi_phase2(w) == 3) return p->wfact ? 2 : 0;
    const int r = w.pivi;
    if (dual_btran_row(w, r) == 0) {
      if (p->fiter < 1) return 1;
      dreq_wfact(w, WFACT_CHKFSB, __LINE__);
      w.pivi = -1;
      return 2;
    }
    int rc;
    if (use_bound_flipping(p)) {
      rc = dual_ratios_long_cands(w, dual_pivrow_candidates(w, nullptr));
    } else {
      dual_calc_pivrow(w, nullptr);
      double bound = 0;
      int ncand = 0;
      rc = dual_ratio1_harris(w, &bound, &ncand);
      if (rc == 0 && dual_ratio2_harris(w, ncand, bound) != 0) {
        if (dual_reject_row(w, r)) return 1;
        continue;
      }
    }
    if (rc == 2) {
      // No entering variable: the row cannot reach its bound. The claim is
      // made on a fresh factorisation only; the auxiliary problem of phase 1
      // is always feasible, so there it is numerical trouble.
      if (p->fiter > 0) {
        w.pivikeep = r;
        dreq_wfact(w, WFACT_CHKFSB, __LINE__);
        w.pivi = -1;
        return 2;
      }
      if (w.pertflag && w.dphase != DPHASE_ART && use_bound_flipping(p)) {
        // The breakpoints were those of the shifted costs, at which a
        // variable the true costs leave dual infeasible may be no candidate:
        // the perturbation ends and the row is tried again at the true costs.
        if (p->prtfg > 0) {
          if (w.dphase == DPHASE_AUX)
            ZQlogmod(p->mdl, 1,
                     "\nEnding perturbation. psize_=%d, wfact=%d, stat=%d, npinf=%d, ncinf=%d", 0,
                     WFACT_CHKFSB, p->xstat, p->npinf, w.ncinf);
          else
            ZQlogmod(p->mdl, 1, "\nEnding perturbation. psize_=%d, wfact=%d, stat=%d, npinf=%d",
                     0, WFACT_CHKFSB, p->xstat, p->npinf);
        }
        w.pivikeep = r;
        dual_end_perturbation(w, WFACT_CHKFSB, __LINE__);
        // The phase is chosen again on the true costs.
        w.dphase = DPHASE_NONE;
        w.pivi = -1;
        return 2;
      }
      if (w.dphase == DPHASE_AUX) return 1;
      if (lower_pvteps_for_row(w)) continue;
      dset_xstat(w, PXSTAT_INF, __LINE__);
      return 2;
    }

    rc = getcol(w);
    if (rc == 2) return 2;
    if (rc == 1) {
      if (dual_reject_row(w, r)) return 1;
      continue;
    }
    break;
  }

  const int r = w.pivi, q = p->pivj, lv = p->head[r];
  // A wrong-signed reduced cost of the entering variable (within the
  // Harris tolerance) is shifted to zero so the step stays dual feasible.
  double theta = w.dstep;
  if (theta < 0) {
    w.cshift[q] -= p->dj[q];
    p->dj[q] = 0.0;
    theta = 0.0;
    w.pertflag = 1;
    w.nshiftcost++;
  }
  const double s = w.dirlv == 1 ? 1.0 : -1.0;
  const double theta_d = s * theta;

  // Bound flips first: they change the basic values the primal step uses
  // (and their solve shares the work vectors with tau below).
  if (w.nflip > 0) update_basis_swap(w);
  const double bound = w.dirlv == 1 ? w.ubw[lv] : w.lbw[lv];
  const double delta = p->xb[r] - bound;

  // Row weight of the leaving row from rho; in steepest-edge mode getcol
  // left tau = B^-1 rho in `tau`.
  double rhonorm2 = w.rhonorm2;
  if (!w.rhonorm_ok) {
    rhonorm2 = 0;
    for (int k = 0; k < w.rhotop; ++k) rhonorm2 += w.rho[w.rhoind[k]] * w.rho[w.rhoind[k]];
  }

  const double arq = w.aq[r];
  const double theta_p = delta / arq;
  update_redcost(w, theta_d);
  p->dj[q] = 0.0;
  // The monotone weights (the rule of the solves in a tree search) are
  // updated in the step's pass over the pivot column when there is a step:
  // nothing reads a weight in between.
  const bool norms_in_step = w.dnormmode == DNORM_MONOTONE && theta_p != 0.0;
  if (!norms_in_step) dual_update_norms(w, rhonorm2);
  dual_clear_tau(w);

  const double xq = dual_nbval(w, q) + theta_p;
  const dual_norm_step ns{arq, rhonorm2};
  update_rhs(w, theta_p, xq, norms_in_step ? &ns : nullptr);

  // Statuses and heading.
  const int oldq = p->cbas[q];
  int st;
  if (p->lb[lv] == p->ub[lv])
    st = -4;
  else if (w.lbw[lv] == w.ubw[lv])
    st = dual_nb_status(w, lv, -theta_d);
  else
    st = w.dirlv == 1 ? -2 : -1;
  p->cbas[lv] = st;
  p->cbas[q] = r;
  p->head[r] = q;
  w.bpos[r] = {w.lbw[q], w.ubw[q]};
  p->dj[lv] = -theta_d;
  p->vleave = lv;
  p->cbasin = oldq;
  dual_mark_row(w, r);
  if (std::fabs(theta_d) < 1e-12) {
    w.ndegen++;
    p->toldeg++;
  }

  if (row_update(w, q, lv)) return 1;

  // Factor update with the kept column.
  p->pivi = r;
  p->pivcoe = arq;
  p->pivdir = 0;
  p->pivnz = w.aqtop;
  int urc = ZQI_lu_update(p);
  p->fiter++;
  p->nupd++;
  p->iter += 1;
  if (urc != 0) dreq_wfact(w, WFACT_BUPERR, __LINE__);
  clear_pivrow(w);
  // The cutoff test reads the objective between refactorisations.
  if (w.usecutoff) dual_objective(w);
  return 0;
}

// The candidate list of the dual: the basis positions whose basic variable
// violates a bound of the phase by more than the feasibility tolerance, with
// the squared violation of each. In full-scan mode (dpickrow >= 1) the list
// is exact: the positions an iteration touched are re-marked one by one and
// every listed row is scored. In list mode (dpickrow 0) the list is sorted by
// score (squared violation over the row weight) at a rebuild and walked from
// the front; rows that become infeasible wait in mark '2' until a budget is
// spent and are then merged in with one heap sort of the new and
// out-of-order entries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "simplex/dual.h"

int zqi_init_rhscndmax(int m, double mergefact) {
  int v = static_cast<int>(std::pow(static_cast<double>(std::max(m, 0)), mergefact));
  return std::max(20, v);
}

void rhspar_reset(dual_work &w, int all) {
  w.pivikeep = -1;
  w.cndleft = w.rhscndmax;
  if (all) w.mergeleft = w.maxmerge;
  w.walkpos = 0;
}

// Heap sort of `list` by score[list[k]], largest first: a min-heap on 1-based
// slots puts the smallest score at the root, and each root is swapped to the
// end of the shrinking heap.
void bisort(int count, int *list, const double *score) {
  if (count < 2) return;
  int *h = list - 1;  // h[1..count]
  for (int k = 2; k <= count; ++k) {
    int c = k;
    const int v = h[c];
    while (c > 1 && score[v] < score[h[c / 2]]) {
      h[c] = h[c / 2];
      c /= 2;
    }
    h[c] = v;
  }
  for (int k = count; k >= 2; --k) {
    const int v = h[k];
    h[k] = h[1];
    const int size = k - 1;
    int c = 1;
    for (;;) {
      int child = 2 * c;
      if (child > size) break;
      if (child + 1 <= size && score[h[child + 1]] < score[h[child]]) ++child;
      if (!(score[h[child]] < score[v])) break;
      h[c] = h[child];
      c = child;
    }
    h[c] = v;
  }
}

// The one test of primal infeasibility used everywhere in the dual: strictly
// beyond the tolerance. A row within tolerance is feasible for every purpose
// (row choice, candidate list, infeasibility claims).
int dual_row_infeasible(const dual_work &w, int i, double *viol) {
  const pglp *p = w.p;
  int v = p->head[i];
  double x = p->xb[i], tol = p->reps;
  if (x < w.lbw[v] - tol) {
    if (viol) *viol = w.lbw[v] - x;
    return 1;
  }
  if (x > w.ubw[v] + tol) {
    if (viol) *viol = x - w.ubw[v];
    return 1;
  }
  if (viol) *viol = 0;
  return 0;
}

void dual_mark_row(dual_work &w, int i) {
  double v = 0;
  const bool infeasible = dual_row_infeasible(w, i, &v);
  w.infeas[i] = infeasible ? v * v : 0.0;
  dual_pick_touch(w, i);
  if (w.dpickrow == 0) {
    char &mk = w.rowmark[i];
    if (infeasible) {
      if (mk == '1') {
        mk = '2';
        --w.cndleft;
      }
    } else if (mk == '0' || mk == '2') {
      mk = '1';
    }
    return;
  }
  if (infeasible) {
    if (w.candpos[i] < 0) {
      w.candpos[i] = w.ncinf;
      w.candlist[w.ncinf++] = i;
    }
  } else {
    int k = w.candpos[i];
    if (k >= 0) {
      int last = w.candlist[--w.ncinf];
      w.candlist[k] = last;
      w.candpos[last] = k;
      w.candpos[i] = -1;
    }
  }
}

namespace {

// c ? a : b by masking the bits, which compilers keep free of branches.
inline double select_bits(bool c, double a, double b) {
  std::uint64_t ua, ub;
  std::memcpy(&ua, &a, sizeof a);
  std::memcpy(&ub, &b, sizeof b);
  const std::uint64_t mask = -static_cast<std::uint64_t>(c);
  const std::uint64_t r = (ua & mask) | (ub & ~mask);
  double out;
  std::memcpy(&out, &r, sizeof out);
  return out;
}

// The violation of x beyond [lo - tol, hi + tol] (below wins should both
// hold, as for bounds the wrong way round), 0 within, and whether it is
// violated. The scalar form is the reference; the packed one gives the same
// bits.
[[maybe_unused]] inline double row_violation(double x, double lo, double hi, double tol,
                                             bool &infeasible) {
  const bool below = x < lo - tol, above = x > hi + tol;
  infeasible = below || above;
  return select_bits(below, lo - x, select_bits(above, x - hi, 0.0));
}

#if defined(__SSE2__)
// row_violation on the bound pair {lo, hi} in one register, both sides in
// one pass: the upper side is taken negated (negation is exact and
// rounding is symmetric), so that lane 0 tests x < lo - tol and lane 1
// -x < -hi - tol, that is x > hi + tol, and the differences are lo - x and
// -hi + x = x - hi. The compare masks select them; lane 1 counts only when
// lane 0 does not hold.
inline double row_violation_pair(double x, __m128d lohi, const __m128d tol2, bool &infeasible) {
  const __m128d sign = _mm_set_pd(-0.0, 0.0);
  const __m128d b = _mm_xor_pd(lohi, sign);             // lo, -hi
  const __m128d vx = _mm_xor_pd(_mm_set1_pd(x), sign);  // x, -x
  const __m128d m = _mm_cmplt_pd(vx, _mm_sub_pd(b, tol2));
  const __m128d v = _mm_and_pd(m, _mm_sub_pd(b, vx));
  infeasible = _mm_movemask_pd(m) != 0;
  return _mm_cvtsd_f64(_mm_or_pd(v, _mm_andnot_pd(m, _mm_unpackhi_pd(v, v))));
}
#endif

// dual_mark_row in the full-scan modes over rows row_at(0..cnt-1), with the
// test and the list upkeep inline and the arrays at hand, which saves
// reloading them for every row. The bounds are read by basis position
// (bpos), like the basic values: no detour through the heading and
// no scattered reads over all variables. The violation is found without
// branches: whether a row of a long pivot column sits beyond a bound is a
// coin toss for the branch predictor. The touched-row record of the kept
// pick set is taken in the same pass only when that set is kept (Touch).
template <bool Touch, bool Skip = false, class RowAt>
void mark_listed_as(dual_work &w, RowAt row_at, int cnt) {
  const pglp *p = w.p;
  const double *xb = p->xb.data();
  const dual_work::bounds *bpos = w.bpos.data();
  const double tol = p->reps;
#if defined(__SSE2__)
  const __m128d tol2 = _mm_set1_pd(tol);
#endif
  double *infeas = w.infeas.data();
  int *candpos = w.candpos.data(), *candlist = w.candlist.data();
  int ncinf = w.ncinf;
  for (int k = 0; k < cnt; ++k) {
    const int i = row_at(k);
    if constexpr (Skip) {
      if (i < 0) continue;
    }
    bool infeasible;
#if defined(__SSE2__)
    const double viol = row_violation_pair(xb[i], _mm_loadu_pd(&bpos[i].lo), tol2, infeasible);
#else
    const double viol = row_violation(xb[i], bpos[i].lo, bpos[i].hi, tol, infeasible);
#endif
    infeas[i] = viol * viol;
    if (Touch) dual_pick_touch(w, i);
    // The list follows the verdict without a branch (whether a row of a
    // long pivot column enters or leaves it follows no pattern), by masks
    // of all ones or zero. An unlisted row is written just past the end of
    // the list (there is room: the row is not on it), which takes it in
    // when it is infeasible; a row that leaves gives its place to the last
    // one; a row that stays is written where it stands.
    const int at = candpos[i];
    const int unlisted = at >> 31, listed = ~unlisted;
    const int bad = -static_cast<int>(infeasible);
    const int leaves = listed & ~bad;
    const int last = candlist[ncinf + listed];
    const int slot = (at & listed) | (ncinf & unlisted);
    const int moved = (last & leaves) | (i & ~leaves);
    candlist[slot] = moved;
    candpos[moved] = at;
    candpos[i] = (slot & bad) | ~bad;
    ncinf += leaves - (bad & unlisted);
  }
  w.ncinf = ncinf;
}

template <bool Skip = false, class RowAt>
void mark_listed(dual_work &w, RowAt row_at, int cnt) {
  if (w.pickvalid)
    mark_listed_as<true, Skip>(w, row_at, cnt);
  else
    mark_listed_as<false, Skip>(w, row_at, cnt);
}

// Moves the basic values of rows row_at(0..cnt-1) and re-marks each row in
// the same pass, while its entries are at hand: row_at(k) applies the change
// of the k-th row and returns the row (negative: no change, not marked).
// A row's mark reads only its own value, so this is the same as moving all
// of them first and marking them in list order after.
// Moves the basic values as shift_and_mark does but only lists the moved
// rows in dxind (dxtop of them) for update_rhs to mark later.
template <class RowAt>
void shift_and_list(dual_work &w, RowAt row_at, int cnt) {
  int *rows = w.dxind.data();
  int n = 0;
  for (int k = 0; k < cnt; ++k) {
    const int i = row_at(k);
    if (i >= 0) rows[n++] = i;
  }
  w.dxtop = n;
}

template <class RowAt>
void shift_and_mark(dual_work &w, RowAt row_at, int cnt) {
  if (w.dpickrow != 0) {
    mark_listed<true>(w, row_at, cnt);
    return;
  }
  for (int k = 0; k < cnt; ++k) {
    const int i = row_at(k);
    if (i >= 0) dual_mark_row(w, i);
  }
}

}  // namespace

// dual_mark_row over a list of rows (the long lists of a pivot column).
void dual_mark_rows(dual_work &w, const int *rows, int cnt) {
  if (w.dpickrow == 0) {
    for (int k = 0; k < cnt; ++k) dual_mark_row(w, rows[k]);
    return;
  }
  mark_listed(w, [rows](int k) { return rows[k]; }, cnt);
}

void dual_step_mark_rows(dual_work &w, const int *rows, int cnt, const double *dx, double step,
                         int keep, const dual_norm_step *ns) {
  double *xb = w.p->xb.data();
  auto run = [&](auto row_at) {
    // Every listed row moves: no row to pass over.
    if (w.dpickrow != 0)
      mark_listed(w, row_at, cnt);
    else
      shift_and_mark(w, row_at, cnt);
  };
  if (!ns) {
    run([=](int k) {
      const int i = rows[k];
      if (i != keep) xb[i] -= step * dx[i];
      return i;
    });
    return;
  }
  // The weights change with the rows' values, while each entry is at hand
  // (the value last, which the mark reads next); the marks read no weight.
  double *dnorm = w.dnorm.data();
  const double arq = ns->arq, rhonorm2 = ns->rhonorm2;
  run([=](int k) {
    const int i = rows[k];
    const double a = dx[i];
    const double o = a / arq;
    const double v = std::max(dnorm[i], rhonorm2 * o * o);
    dnorm[i] = v < 1e-8 ? 1.00000001 : v;
    if (i != keep) xb[i] -= step * a;
    return i;
  });
  dnorm[keep] = std::max(1.0, rhonorm2 / (arq * arq));
}

void dual_sub_mark_rows(dual_work &w, const svec *d, bool defer) {
  double *xb = w.p->xb.data();
  auto run = [&](auto row_at, int cnt) {
    if (defer)
      shift_and_list(w, row_at, cnt);
    else
      shift_and_mark(w, row_at, cnt);
  };
  if (d->nnz < 0) {
    const double *v = d->val;
    run(
        [=](int i) {
          if (v[i] == 0.0) return -1;
          xb[i] -= v[i];
          return i;
        },
        w.m);
    return;
  }
  const int *ind = d->ind;
  const double *xv = d->xval;
  const double *v = d->val;
  run(
      [=](int k) {
        const int i = ind[k];
        const double dv = xv ? xv[i] : v[k];
        if (dv == 0.0) return -1;
        xb[i] -= dv;
        return i;
      },
      d->nnz);
}

void dual_sync_pos_bounds(dual_work &w) {
  const int *head = w.p->head.data();
  for (int i = 0; i < w.m; ++i) {
    w.bpos[i] = {w.lbw[head[i]], w.ubw[head[i]]};
  }
}

// The bounds of the basic variables are read through the heading, from
// anywhere in the bound arrays: the full scan fetches them this many
// positions ahead, for bound arrays of kDualFetchRows variables or more
// (below, as in the other passes of a recompute, they are at hand).
constexpr int kHeadAhead = 16;

void rhssort_phase2(dual_work &w) {
  dual_pick_drop(w);
  // Every change of the heading or of the bounds in force outside a pivot
  // (factorisation repairs, phase bounds) is followed by this full scan,
  // which brings the bounds of the basic positions in line as it goes.
  const int m = w.m;
  const int *head = w.p->head.data();
  const double *lbw = w.lbw.data(), *ubw = w.ubw.data();
  dual_work::bounds *bpos = w.bpos.data();
  w.ncinf = 0;
  w.pinf_ready = false;
  if (w.dpickrow != 0) {
    // Every row marked afresh in row order (none is listed before its turn,
    // so a row is listed exactly when infeasible), with the figures of
    // compute_pinfeas from the same violations.
    const double *xb = w.p->xb.data();
    const double tol = w.p->reps;
#if defined(__SSE2__)
    const __m128d tol2 = _mm_set1_pd(tol);
#endif
    double *infeas = w.infeas.data();
    int *candpos = w.candpos.data(), *candlist = w.candlist.data();
    int ncinf = 0;
    double sumpinf = 0, maxpinf = 0;
    const int ahead = w.N >= kDualFetchRows ? m - kHeadAhead : 0;
    for (int i = 0; i < m; ++i) {
      if (i < ahead) {
        __builtin_prefetch(lbw + head[i + kHeadAhead]);
        __builtin_prefetch(ubw + head[i + kHeadAhead]);
      }
      const double lo = lbw[head[i]], hi = ubw[head[i]];
      const double x = xb[i];
      bool infeasible;
#if defined(__SSE2__)
      const __m128d lohi = _mm_set_pd(hi, lo);
      _mm_storeu_pd(&bpos[i].lo, lohi);
      const double viol = row_violation_pair(x, lohi, tol2, infeasible);
#else
      bpos[i] = {lo, hi};
      const double viol = row_violation(x, lo, hi, tol, infeasible);
#endif
      infeas[i] = viol * viol;
      candpos[i] = -1;
      if (infeasible) {
        candpos[i] = ncinf;
        candlist[ncinf++] = i;
        sumpinf += viol;
        maxpinf = std::max(maxpinf, viol);
      }
    }
    w.ncinf = ncinf;
    w.pinf_count = ncinf;
    w.pinf_sum = sumpinf;
    w.pinf_max = maxpinf;
    w.pinf_ready = true;
    return;
  }
  // Rejected rows keep their mark (the walk passes over them) but are listed
  // and counted: an infeasibility stays on record while it is set aside.
  // The test of dual_row_infeasible, on the bounds just synced; the figures
  // of compute_pinfeas (the same test, summed in row order) come with it.
  const double *xb = w.p->xb.data();
  const double tol = w.p->reps;
  int npinf = 0;
  double sumpinf = 0, maxpinf = 0;
  for (int i = 0; i < m; ++i) {
    const double lo = lbw[head[i]], hi = ubw[head[i]];
    bpos[i] = {lo, hi};
    w.candpos[i] = -1;
    const double x = xb[i];
    const bool below = x < lo - tol, infeasible = below || x > hi + tol;
    const double v = below ? lo - x : x - hi;
    w.infeas[i] = infeasible ? v * v : 0.0;
    if (infeasible) {
      if (w.rowmark[i] != '3') w.rowmark[i] = '0';
      w.dwork[i] = w.infeas[i] / w.dnorm[i];
      w.candlist[w.ncinf++] = i;
      npinf++;
      sumpinf += v;
      maxpinf = std::max(maxpinf, v);
    } else if (w.rowmark[i] != '3') {
      w.rowmark[i] = '1';
    }
  }
  w.pinf_count = npinf;
  w.pinf_sum = sumpinf;
  w.pinf_max = maxpinf;
  w.pinf_ready = true;
  bisort(w.ncinf, w.candlist.data(), w.dwork.data());
  for (int k = 0; k < w.ncinf; ++k) w.dwork[w.candlist[k]] = 0;
}

void rhsmerg_phase2(dual_work &w) {
  const int m = w.m;
  double *score = w.dwork.data();
  int *out = w.iwork.data();
  int *list = w.candlist.data();
  // Scores of every infeasible row; marks by feasibility.
  int nsurv = 0, nnew = 0;
  for (int i = 0; i < m; ++i) {
    char &mk = w.rowmark[i];
    if (mk == '3') continue;
    if (w.infeas[i] <= 0) {
      mk = '1';
      continue;
    }
    score[i] = w.infeas[i] / w.dnorm[i];
    if (mk == '0')
      ++nsurv;
    else {
      mk = '2';
      ++nnew;
    }
  }
  // Surviving entries in list order: an increasing run to the front, the
  // rest to the back (filled downward).
  int front = 0, back = nsurv - 1;
  for (int k = 0; k < w.ncinf; ++k) {
    const int i = list[k];
    if (w.rowmark[i] != '0') continue;
    if (front > back) break;  // never with consistent marks
    if (front == 0 || score[i] > score[out[front - 1]])
      out[front++] = i;
    else
      out[back--] = i;
  }
  int total = nsurv;
  for (int i = 0; i < m; ++i)
    if (w.rowmark[i] == '2') {
      out[total++] = i;
      w.rowmark[i] = '0';
    }
  (void)nnew;
  std::copy(out, out + total, list);
  w.ncinf = total;
  if (total > front) {
    int *rest = list + front;
    const int nrest = total - front;
    bisort(nrest, rest, score);
    // The front run ascends and the rest descends: take front entries from
    // the top of the run while they beat the current rest entry.
    int a = front - 1, b = 0, k = 0;
    while (a >= 0 && b < nrest) {
      while (a >= 0 && score[list[a]] > score[rest[b]]) out[k++] = list[a--];
      if (a < 0) break;
      out[k++] = rest[b++];
    }
    while (a >= 0) out[k++] = list[a--];
    while (b < nrest) out[k++] = rest[b++];
    std::copy(out, out + total, list);
  } else if (front > 1) {
    std::reverse(list, list + front);
  }
  for (int k = 0; k < total; ++k) {
    score[list[k]] = 0;
    out[k] = 0;
  }
  rhspar_reset(w, 0);
}

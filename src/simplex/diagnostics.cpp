// Diagnostic displays and consistency checks of a work record, for the
// debug print flags and for a developer at a debugger.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "simplex/glp.h"

namespace {

// A zero tag would put a NUL character into the log line, so a star stands in for it.
char tagc(const glp *g) { return g->tag ? g->tag : '*'; }

void hist_line(glp *g, const glp_hist_entry &e, int k) {
  ZQlogmod(g->model, g->prtfg,
           "\nHIST[%03d]: it=%6g, deg=%6g, fiter:%3d, per:%d, pivi=%6d, pivj=%6d, vleave=%6d, "
           "pivcoe=%+e, pivrdc=%+e, pivbas=%6d, mrat=%+e, nrat=%3d, npinf=%6d, ndinf=%6d, pobj=%e, "
           "dobj=%e, sumpinf=%e, sumdinf=%e, maxpinf=%e, maxdinf=%e, bhash:%llx",
           k, e.it, e.deg, e.fiter, e.per, e.pivi, e.pivj, e.vleave, e.pivcoe, e.pivrdc, e.pivbas,
           e.mrat, e.nrat, e.npinf, e.ndinf, e.pobj, e.dobj, e.sumpinf, e.sumdinf, e.maxpinf,
           e.maxdinf, 0ULL);
}

// A status from 0 to m-1 is a basis position and indexes xbar. Nonbasic variables take the value
// their status implies: the upper bound for -2, zero for -3 and the lower bound for the rest.
double value_of(const glp *g, int j) {
  int s = g->cbas[j];
  if (s >= 0 && s < g->m) return g->xbar[s];
  if (s == -2) return g->cub[j];
  if (s == -3) return 0;
  return g->clb[j];
}

// Dual infeasibility of one nonbasic variable (0 when none).
double dinf(int s, double d, double tol) {
  // The result is a positive size whichever sign is wrong: with tol 1e-6, d = -0.5 gives 0.5 at
  // the lower bound and 0 at the upper. Other statuses, such as -4, give 0.
  if (s == -1 && d < -tol) return -d;
  if (s == -2 && d > tol) return d;
  if (s == -3 && std::fabs(d) > tol) return std::fabs(d);
  return 0;
}

}  // namespace

void dbg_disp_simhist(glp *g, glp_hist *h, double since) {
  if (!h) return;
  ZQlogmod(g->model, g->prtfg, "\nPIVOT HISTORY (top:%d)", h->top);
  if (g->prtfg <= 0 || h->top == -1) return;
  auto show = [&](int k) {
    // A since of zero or less turns the filter off.
    if (since > 0 && h->entries[k].it < since) return;
    hist_line(g, h->entries[k], k);
  };
  // Entries past the newest one hold pivots only once the ring wrapped.
  if (h->nwrap > 0)
    for (int k = h->top + 1; k < h->size; ++k) show(k);
  // Together the two loops print oldest first. In a wrapped ring of size 5 with top 1, the order
  // is 2, 3, 4, 0, 1.
  for (int k = 0; k <= h->top; ++k) show(k);
}

// Here k is a slot in the ring, not an age; slots outside the ring or not yet filled print
// nothing.
void dbg_disp_simhistrec(glp *g, glp_hist *h, int k) {
  if (!h || g->prtfg <= 0 || h->top == -1 || k < 0 || k >= h->size) return;
  if (h->nwrap == 0 && k > h->top) return;  // never written
  hist_line(g, h->entries[k], k);
}

void dbg_disp_shifts(glp *g) {
  const int N = g->n + g->m;
  int cnt = 0;
  for (int j = 0; j < N; ++j) {
    int mask = g->shiftmask[j];
    double sh = g->shift[j], d1 = 0, d2 = 0;
    if (mask == -1 || mask == -2) {
      if (sh == 0) ZQlogmod(g->model, 1, "\nWARNING: j%d, shiftmask:%d, shift:%g", j, mask, sh);
      // The residuals d1 and d2 are zero when the bounds agree with the recorded shift: a lower
      // bound moves by +sh, an upper one by -sh. With cub0 = 10, sh = -0.5 and cub = 10.5, d2 is
      // 0.
      d1 = g->clb[j] - g->clb0[j] - (mask == -1 ? sh : 0);
      d2 = g->cub[j] - g->cub0[j] + (mask == -2 ? sh : 0);
    } else {
      // Without a bound shift, the shift must be zero and both working bounds must equal their
      // saved copies exactly.
      if (sh != 0) ZQlogmod(g->model, 1, "\nWARNING: j%d, shiftmask:%d, shift:%g", j, mask, sh);
      if (g->clb0[j] != g->clb[j])
        ZQlogmod(g->model, 1, "\nWARNING: j%d, shiftmask:%d, shift:%g, clb0=%g, clb=%g", j, mask,
                 sh, g->clb0[j], g->clb[j]);
      if (g->cub0[j] != g->cub[j])
        ZQlogmod(g->model, 1, "\nWARNING: j%d, shiftmask:%d, shift:%g, clb0=%g, clb=%g", j, mask,
                 sh, g->cub0[j], g->cub[j]);
    }
    if (mask != 0) {
      int s = g->cbas[j];
      double xj = 0;
      if (s >= 0 && s < g->m)
        xj = g->clb[j] + g->xbar[s];
      else if (s == -1 || s == -4)
        xj = g->clb[j];
      else if (s == -2)
        xj = g->cub[j];
      ZQlogmod(g->model, g->prtfg,
               "\nSHIFT:%3d, j:%05d: bj:%6d, xj:%14e, rdc:%14e, shift: %14g, shiftmask: %6d, "
               "d1=%14g, d2=%14g",
               cnt++, j, s, xj, g->rdc[j], sh, mask, d1, d2);
    }
  }
}

void dbg_simplex_iters(glp *g) {
  const int i = 1755, j = 7322;
  // The row and column looked at are fixed, so a smaller model has to return before they index
  // past its arrays.
  if (g->m <= i || g->n + g->m <= j) return;
  ZQlogmod(g->model, g->prtfg,
           " i=%d, rhs1[i]=%13e, rhsf[i]=%3c, j=%6d, cbas[j]=%6d, clb[j]=%13g, cub[j]=%13g, "
           "shift[j]=%13g ",
           i, g->xbar[i], g->rhsf[i], j, g->cbas[j], g->clb[j], g->cub[j], g->shift[j]);
}

// Solving with basis column i as right-hand side must give the unit vector of position i if the
// factors match the basis. Returns 1 at the first column off by more than 1e-4, otherwise 0.
// Overwrites svec_a and svec_b.
int beqlu(glp *g) {
  const int m = g->m;
  std::vector<double> r(m);
  for (int i = 0; i < m; ++i) {
    const lu_spcol &c = g->col[g->rbas[i]];
    svec *b = g->svec_b, *a = g->svec_a;
    b->nnz = c.len;
    for (int e = 0; e < c.len; ++e) {
      b->ind[e] = c.ind[e];
      b->val[e] = c.val[e];
    }
    a->nnz = 0;
    ZQI_lu_ftran(g, b, a, 0);
    int bad = -1;
    // A count below 1 is read as a dense result, with val indexed by position. Otherwise ind lists
    // the positions, and the value comes from xval by position or, without xval, from val by
    // entry.
    if (a->nnz < 1) {
      for (int k = 0; k < m; ++k) r[k] = a->val[k];
      r[i] -= 1;
      for (int k = 0; k < m; ++k)
        if (std::fabs(r[k]) > 1e-4) bad = k;
    } else {
      for (int k = 0; k < a->nnz; ++k) {
        int p = a->ind[k];
        double v = a->xval ? a->xval[p] : a->val[k];
        if (std::fabs(v - (p == i ? 1.0 : 0.0)) > 1e-4) bad = p;
      }
    }
    if (bad >= 0) {
      ZQlogmod(g->model, g->prtfg, "i=%d, j=%d\n", i, bad);
      return 1;
    }
  }
  return 0;
}

void dbg_feas(glp *g, double dtol, double ptol) {
  const int N = g->n + g->m;
  int nerr = 0, npi = 0, ndi = 0;
  double sum = 0, truobj = 0, curobj = 0;
  for (int j = 0; j < N; ++j) {
    int s = g->cbas[j];
    double d = g->rdc[j];
    if (s >= 0) {
      // A basic variable should have a zero reduced cost. One that fails this counts only as an
      // error; its bounds are not tested as well.
      if (std::fabs(d) > dtol)
        ++nerr;
      else if (g->xbar[s] - g->cub[j] > ptol || g->clb[j] - g->xbar[s] > ptol)
        ++npi;
    } else if (double v = dinf(s, d, dtol)) {
      ++ndi;
      sum += v;
    }
    double x = value_of(g, j);
    truobj += g->objv[j] * x;
    // The current objective adds refw to the costs when that array exists, so it differs from
    // truobj by the effect of those terms.
    curobj += (g->objv[j] + (g->refw ? g->refw[j] : 0.0)) * x;
  }
  ZQlogmod(g->model, g->prtfg,
           "@it=%g,    numerr=%d, numpinf=%d, numdinf=%d,sumdinf=%20.11e,truobj=%e,curobj=%e,\n",
           g->iter, nerr, npi, ndi, sum, truobj, curobj);
}

// Trusts the stored rdc; dbg_comprdc sums the same measure from reduced costs it computes afresh.
double dbg_cursumdinf(glp *g, double tol) {
  double sum = 0;
  for (int j = 0; j < g->n + g->m; ++j)
    if (g->cbas[j] < 0) sum += dinf(g->cbas[j], g->rdc[j], tol);
  return sum;
}

void dbg_dinflist(glp *g, int count, const int *list, const char *label1, const char *label2) {
  ZQlogmod(g->model, g->prtfg, "\n%s= ", label1 ? label1 : "");
  for (int k = 0; k < count; ++k)
    if (list[k] >= 0) ZQlogmod(g->model, g->prtfg, "%d ", list[k]);
  ZQlogmod(g->model, g->prtfg, "\n%s= ", label2 ? label2 : "");
  // Negative entries encode index j as -j-1, so that index 0 can be marked too: -5 prints as 4.
  for (int k = 0; k < count; ++k)
    if (list[k] < 0) ZQlogmod(g->model, g->prtfg, "%d ", -list[k] - 1);
  ZQlogmod(g->model, g->prtfg, "\n");
}

// Adds alpha times the column to acc. The workspace sbval must be all zero on entry and is zero
// again on return; acc needs room for the union of both patterns.
void dbg_addsp(glp *g, svec *acc, const lu_spcol *column, double alpha) {
  // An accumulator with a count of zero or less is treated as empty and overwritten.
  if (acc->nnz <= 0) {
    acc->nnz = column->len;
    for (int e = 0; e < column->len; ++e) {
      acc->ind[e] = column->ind[e];
      acc->val[e] = alpha * column->val[e];
    }
    return;
  }
  double *w = g->sbval;
  for (int e = 0; e < column->len; ++e) w[column->ind[e]] += alpha * column->val[e];
  // Entries already in acc absorb their share and clear it, so the last loop appends only new
  // positions. With acc {2: 1}, column {2: 3, 5: 4} and alpha 2, position 2 becomes 7 and position
  // 5 is appended with 8. A sum that cancels stays as a stored zero.
  for (int k = 0; k < acc->nnz; ++k) {
    int p = acc->ind[k];
    acc->val[k] += w[p];
    w[p] = 0;
  }
  for (int e = 0; e < column->len; ++e) {
    int p = column->ind[e];
    if (w[p] != 0) {
      acc->ind[acc->nnz] = p;
      acc->val[acc->nnz] = w[p];
      ++acc->nnz;
      w[p] = 0;
    }
  }
}

// Recomputes the basic values from the right-hand side and logs their norm, leaving the record's
// xbar alone but overwriting svec_a and svec_b. Returns 1 without solving unless xstat is 2, 3 or
// 5.
int dbg_ftran(glp *g) {
  if (g->xstat != 2 && g->xstat != 3 && g->xstat != 5) return 1;
  const int m = g->m, N = g->n + g->m;
  svec *a = g->svec_a;
  for (int i = 0; i < m; ++i) a->val[i] = g->rhs[i];
  // The count -1 marks val as dense, indexed by row, with no index list filled in.
  a->nnz = -1;
  for (int j = 0; j < N; ++j) {
    int s = g->cbas[j];
    // Nonbasic variables at a bound are moved to the right-hand side: a rhs of 10 with coefficient
    // 3 at bound 2 leaves 4. Basic and free ones contribute nothing.
    double v = (s == -1 || s == -4) ? g->clb[j] : (s == -2 ? g->cub[j] : 0.0);
    if (v == 0.0) continue;
    const lu_spcol &c = g->col[j];
    for (int e = 0; e < c.len; ++e) a->val[c.ind[e]] -= v * c.val[e];
  }
  ZQlogmod(g->model, g->prtfg, "\ndbg: stat=%-4d", g->xstat);
  g->svec_b->nnz = 0;
  ZQI_lu_ftran(g, a, g->svec_b, 0);
  ZQlogmod(g->model, g->prtfg, "||xB|| = %20e",
           std::sqrt(dbg_svec_norm(g->svec_b, m, nullptr, nullptr)));
  return 0;
}

int dbg_btran(glp *g) {
  if (g->xstat != 2 && g->xstat != 3 && g->xstat != 5) return 1;
  const int m = g->m;
  svec *a = g->svec_a;
  // The right-hand side is the basic variables' costs in basis order, without the refw terms that
  // dbg_comprdc may add.
  for (int p = 0; p < m; ++p) a->val[p] = g->objv[g->rbas[p]];
  a->nnz = -1;
  ZQlogmod(g->model, g->prtfg, "\ndbg: stat=%-4d", g->xstat);
  g->svec_b->nnz = 0;
  ZQI_lu_btran(g, a, g->svec_b);
  ZQlogmod(g->model, g->prtfg, "||xB|| = %20e",
           std::sqrt(dbg_svec_norm(g->svec_b, m, nullptr, nullptr)));
  return 0;
}

void dbg_check_rhsf(glp *g) {
  for (int i = 0; i < g->m; ++i) {
    // The mark 'F' claims that the basic variable in this position has no finite bound. cksol
    // skips such positions when it measures primal infeasibility, so a wrong mark would hide a
    // violation there.
    if (g->rhsf[i] != 'F') continue;
    int j = g->rbas[i];
    if (g->clb[j] > -g->inf || g->cub[j] < g->inf)
      ZQlogmod(g->model, g->prtfg,
               "\n%c%6d %8.0f :_DEBUG: **ERROR** x[%d] has finite bounds clb:%g, cub:%g but "
               "rhsf[%d]=%c",
               tagc(g), g->nfact, g->iter, j, g->clb[j], g->cub[j], i, 'F');
  }
}

void dbg_rowcolmat(glp *g) {
  // Without the row copy nothing prints, not even the columns. A tpos of -1 means that the vector
  // carries no aux array.
  if (!g->row) return;
  ZQlogmod(g->model, 1, "\nRow structure\n");
  for (int i = 0; i < g->m; ++i)
    for (int e = 0; e < g->row[i].len; ++e)
      ZQlogmod(g->model, 1, "Ar[%d][%d] = %g (tpos:%d)\n", i, g->row[i].ind[e], g->row[i].val[e],
               g->row[i].aux ? g->row[i].aux[e] : -1);
  ZQlogmod(g->model, 1, "\nCol structure\n");
  for (int j = 0; j < g->n; ++j)
    for (int e = 0; e < g->col[j].len; ++e)
      ZQlogmod(g->model, 1, "Ac[%d][%d] = %g (tpos:%d)\n", g->col[j].ind[e], j, g->col[j].val[e],
               g->col[j].aux ? g->col[j].aux[e] : -1);
}

void dbg_iter_count(glp *g, int kind) {
  // A kind outside 0..2 counts nothing and runs the solution check instead.
  if (kind < 0 || kind > 2) {
    cksol(g);
    return;
  }
  ZQmodel *md = g->model;
  while (md && md->parent) md = md->parent;
  if (kind < 0 || kind > 2 || !md || !md->iter_counters) return;
  // The counters are the last three slots of the topmost model's array: kind 1 takes the first of
  // them, kind 0 the second and kind 2 the third.
  int slot = MODEL_ITER_COUNTERS - 3 + (kind == 1 ? 0 : (kind == 0 ? 1 : 2));
  md->iter_counters[slot] += 1;
}

void dbg_set_as_cputime(glp *g, int k) {
  ZQmodel *md = g->model;
  if (!md || !md->sol || !md->prof_regions || k < 0 || k >= MODEL_PROF_ROWS) return;
  double t = md->prof_regions[k].t_total;
  double fl = std::floor(t);
  // Splits the time into whole seconds and the remaining milliseconds: t = 2.75 gives 2 and 2750 -
  // 2000 = 750.
  md->sol->solve_time.seconds = static_cast<int32_t>(fl);
  md->sol->solve_time.milliseconds = static_cast<int32_t>(std::trunc(1000 * t) - 1000 * fl);
}

void dbg_log_func_cpu(glp *g, int k) {
  ZQmodel *md = g->model;
  if (!md || !md->prof_regions || k < 0 || k >= MODEL_PROF_ROWS) return;
  if (!(g->prtfg & (0x80000 | 0x20000000))) return;  // a debug file: only under the dump bits
  FILE *f = std::fopen("profile_func.log", "a");
  if (!f) return;
  const ZQmodel *owner = md->parent ? md->parent : md;
  const char *title = owner->title && owner->title[0] ? owner->title : "NO_TITLE";
  double t = md->prof_regions[k].t_total;
  std::fprintf(f, "%12s, %9d, %9d, %12d, %12g, %22s, %12.5f, %12.5f\n", title, g->m, g->n, g->nfact,
               g->iter, md->prof_regions[k].name, t, t / g->nfact);
  std::fclose(f);
}

// Computes d = c - A'y, where y solves the transposed basis system for the basic costs. The
// caller's d must hold n+m entries and sum may be null; svec_a and svec_b are overwritten.
void dbg_comprdc(glp *g, double *d, double *sum) {
  const int m = g->m, N = g->n + g->m;
  // The refw terms count only while per is set, so the result matches the costs then in force.
  auto cost = [g](int j) { return g->objv[j] + (g->per && g->refw ? g->refw[j] : 0.0); };
  svec *a = g->svec_a;
  for (int p = 0; p < m; ++p) a->val[p] = cost(g->rbas[p]);
  a->nnz = -1;
  g->svec_b->nnz = 0;
  ZQI_lu_btran(g, a, g->svec_b);
  // Starting from zeros matters for a sparse result, which lists only some of the rows.
  std::vector<double> y(m, 0.0);
  if (g->svec_b->nnz < 0) {
    for (int i = 0; i < m; ++i) y[i] = g->svec_b->val[i];
  } else {
    for (int k = 0; k < g->svec_b->nnz; ++k) {
      int i = g->svec_b->ind[k];
      y[i] = g->svec_b->xval ? g->svec_b->xval[i] : g->svec_b->val[k];
    }
  }
  for (int j = 0; j < N; ++j) d[j] = cost(j);
  if (g->row)
    for (int i = 0; i < m; ++i) {
      // Rows with a multiplier no larger than aijeps are skipped, so d can differ slightly from
      // the exact product.
      if (std::fabs(y[i]) <= g->aijeps) continue;
      for (int e = 0; e < g->row[i].len; ++e) d[g->row[i].ind[e]] -= g->row[i].val[e] * y[i];
    }
  double s = 0;
  for (int j = 0; j < N; ++j)
    if (g->cbas[j] < 0) s += dinf(g->cbas[j], d[j], g->ceps);
  if (sum) *sum = s;
}

void cksol(glp *g) {
  const int m = g->m, n = g->n, N = n + m;
  // The first call only allocates a zeroed x and returns; the point and its statistics come with a
  // later call. If the allocation fails, x stays null and the next call tries again.
  if (!g->x) {
    g->x = static_cast<double *>(std::calloc(N, sizeof(double)));
    return;
  }
  // The entries not set below keep the point's values.
  spx_record_point(g);
  for (int j = 0; j < N; ++j) {
    int s = g->cbas[j];
    if (s == -4 || s == -2)
      g->x[j] = g->cub[j];
    else if (s == -1)
      g->x[j] = g->clb[j];
    else if (s >= 0 && s < m)
      g->x[j] = g->xbar[s] + (g->clb[j] > -g->inf ? g->clb[j] : 0.0);
  }
  // Solution statistics: objective, primal infeasibilities of the basic
  // values, dual infeasibilities of the nonbasic reduced costs.
  double obj = g->objconst, psum = 0, ptot = 0, pmax = 0, dsum = 0, dmax = 0;
  for (int j = 0; j < n; ++j) obj += g->objv[j] * g->x[j];
  // The objective constant is divided by the scale along with the cost terms.
  obj /= g->oscal;
  for (int p = 0; p < m; ++p) {
    int j = g->rbas[p];
    if (g->rhsf[p] == 'F') continue;
    double v = g->xbar[p];
    double inf = std::fmax(g->clb[j] - v, v - g->cub[j]);
    if (inf > 0) {
      ptot += inf;
      // The maximum takes in every violation, the sum only those above reps: with reps = 1e-6, a
      // violation of 1e-7 can raise pmax but leaves psum alone.
      pmax = std::fmax(pmax, inf);
      if (inf > g->reps) psum += inf;
    }
  }
  for (int j = 0; j < N; ++j)
    if (g->cbas[j] < 0) {
      // With tolerance 0 every reduced cost of the wrong sign counts, however small; dividing by
      // oscal puts it on the same scale as the objective.
      double v = dinf(g->cbas[j], g->rdc[j], 0) / g->oscal;
      dsum += v;
      dmax = std::fmax(dmax, v);
    }
  ZQlogmod(
      g->model, g->prtfg,
      "\nA%6d %8.0f %8d %6d %6d %6d %6d %18.10e %18.10e %14.6e %14.6e (%14.6e %14.6e), pivj=%6d, "
      "pivi=%6d",
      g->nfact, g->iter, g->vleave, g->luinfo2, g->nshift, spx_record_npinf(g), g->ndinf, obj, obj,
      psum, dmax, pmax, dsum, g->pivj, g->pivi);
  (void)ptot;
}

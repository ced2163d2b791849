// Sifting: solves an LP with many more columns than rows through a sequence
// of restricted problems over working sets of columns, priced with the
// duals of each pass, then re-optimises the full model from the basis found.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/sort_kernels.h"
#include "model/model.h"
#include "model/structured_data.h"
#include "simplex/glp.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr double kEps52 = 2.220446049250313e-16;

// Codes: -4 fixed, -1 at lower bound, -2 at upper bound, -3 free; values of 0 or more mean basic
// throughout the file. The fixed test comes first, or a fixed variable with a finite lower bound
// would be reported as -1.
int initial_status(double lb, double ub) {
  if (ub - lb <= kEps52) return -4;
  if (lb > -1e30) return -1;
  if (ub < 1e30) return -2;
  return -3;
}

// Value a nonbasic variable rests at; a free one rests at 0.
double status_value(int s, double lb, double ub) {
  if (s == -1 || s == -4) return lb;
  if (s == -2) return ub;
  return 0;
}

struct sift_log {
  ZQmodel *model;
  int main_level, detail_level;
  template <class... A>
  void main(const char *fmt, A... a) const {
    if (main_level) ZQlogmod(model, 1, fmt, a...);
  }
  template <class... A>
  void detail(const char *fmt, A... a) const {
    if (detail_level) ZQlogmod(model, 1, fmt, a...);
  }
};

}  // namespace

// Removes the model's artificial columns. Deleting columns releases the
// model's resident work record; the master record of a sifting run is kept
// through the removal (the caller's pointer stays valid) and put back, so
// that the final step decides what becomes of it.
static void remove_artificials(ZQmodel *model, glp *master) {
  glp *resident = model->glp_;
  if (resident == master) model->glp_ = nullptr;
  ZQdelArtColumns(model, 0);
  if (resident == master && !model->glp_) model->glp_ = master;
}

// Variables are numbered with the n columns first, the nart artificials last among them, and then
// the m slacks. mstat keeps the status of each of these nt variables across passes, while order[j]
// names the master variable behind column j of the current subproblem. The passes leave the loop
// by break, and the code after it cleans up, loads the basis found into the full record and
// reoptimises.
int zqi_spx_sprint(glp *g, ZQmodel *model) {
  if (!model || !g) return ZQERR_ILLEGAL_NULL_POINTER;
  const int n = g->n, m = g->m, nt = n + m;
  const int nart = model->nart;
  const SplexPam *sp = model->SplexPam_;
  int maxpass = sp ? sp->lp_sprint_maxpass : 100;
  int colfact = sp ? sp->lp_sprint_colfact : 0;
  int pl = sp ? sp->lp_printlevel : 0;
  sift_log log{model, pl >= 2 ? 1 : 0, pl >= 4 ? 1 : 0};

  std::vector<int> mstat, inset, passbas, order, position;
  std::vector<double> weight, rowoff;
  try {
    mstat.resize(nt);
    inset.resize(nt);
    passbas.resize(m > 0 ? m : 1);
    order.resize(nt + 1);
    position.resize(nt);
    weight.resize(nt);
    rowoff.resize(m > 0 ? m : 1);
  } catch (const std::bad_alloc &) {
    if (nart > 0) remove_artificials(model, g);
    return ZQERR_OUT_OF_MEMORY;
  }
  double lo = std::min(n, m) > 0 ? std::min(n, m) : 1;
  double ratio = std::max(n, m) / lo;
  // Automatic working set size, as a multiple of the row count. With 100000 columns and 1000 rows
  // the ratio is 100, so colfact is 5 and w is 5000; the lines below raise w to at least 3000 and
  // cap it at nt.
  if (colfact == 0) colfact = std::max(3, static_cast<int>(std::floor(ratio / 25 + 1)));
  int w = std::min(nt, colfact * m);
  w = std::max(w, 3000);
  w = std::min(w, nt);
  for (int k = 0; k < nt; ++k) mstat[k] = initial_status(g->clb[k], g->cub[k]);
  // The passes read the record's point (the columns outside the working set).
  spx_record_point(g);
  g->state |= GLP_STATE_SIFTING;

  int rc = 0;
  bool timed_out = false;
  // The huge starting values make the first pass count as an improvement.
  double last_obj = 1e31, last_npinf = 1e31, cum_iter = 0;
  int nbaslo = -1, nbasup = -1, nbas = -1, natlow = -1, natup = -1;
  // First working set: the artificial columns and all slacks.
  int e = m + nart;
  for (int k = 0; k < e; ++k) order[k] = n - nart + k;

  // maxpass is tested here just to skip the loop when it is not positive; the limit itself is
  // enforced at the end of a pass, after the basis has been copied back.
  for (int pass = 0; maxpass > 0; ++pass) {
    log.main("\nSPRINT");
    log.main("\nSPRINT:Start of pass %d", pass);
    log.detail("\nSPRINT:cbas_[] stats: nbaslo=%d, nbasup=%d, nbas=%d, natlow=%d, natup=%d", nbaslo,
               nbasup, nbas, natlow, natup);
    log.detail("\nSPRINT:Sorting column indices (size:%d).. ", e);
    // The order must be settled before the subproblem is built, since positions in it are used to
    // carry statuses in and results out for the rest of the pass.
    ZOV_nqsort_DI(weight.data(), order.data(), e);
    log.detail("Done.");
    log.detail("\nSPRINT:Creating subproblem with ncons:%d, nvars:%d.. ", m, e);
    int err = 0;
    glp *sub = zqi_spx_glpsub(g, m, nullptr, e, order.data(), pass, 0, &err);
    if (!sub) {
      rc = err ? err : ZQERR_OUT_OF_MEMORY;
      break;
    }
    if (g->dumpglp) {
      log.detail("\nSPRINT:Exporting subproblem at pass %d.. ", pass);
      fwrite_glp(sub, "sprint", pass, 0);
    }
    log.detail("Done.");
    int nb_lo = 0, nb_up = 0, nb_fx = 0, nb_b = 0, nb_fr = 0;
    if (pass == 0) {
      sub->dualmode = 1;
      log.detail("\nSPRINT:Will crash an initial basis for subproblem using %d columns.. ", e);
    } else {
      log.detail("\nSPRINT:Setting up initial basis for subproblem from %d columns.. ", e);
      // Gives the subproblem's own slacks a nonbasic status as well; the loop below then
      // overwrites the entries known from the previous pass.
      for (int j = 0; j < sub->n + m; ++j) sub->cbas[j] = initial_status(sub->clb[j], sub->cub[j]);
      for (int j = 0; j < e; ++j) {
        int s = mstat[order[j]];
        if (s < 0) {
          sub->cbas[j] = s;
          if (s == -4)
            ++nb_fx;
          else if (s == -1)
            ++nb_lo;
          else if (s == -2)
            ++nb_up;
          else
            ++nb_fr;
        } else {
          ++nb_b;
          int k = order[j];
          // A basic master slack is represented by the subproblem's own slack of the same row, not
          // by its copy in the working set. With n = 10 and e = 6, master variable 12 is the slack
          // of row 2 and maps to position 8. The 1 is a mere marker, replaced by a heading
          // position below.
          sub->cbas[k < n ? j : e + (k - n)] = 1;
        }
      }
      int sum = nb_lo + nb_up + nb_fx + nb_b + nb_fr;
      if (sum != w && sum != e)
        log.detail("\nSPRINT:WARNING: basis setup encountered a column-count mismatch %d ? %d", w,
                   sum);
      log.detail("\nSPRINT:cbas_s[] stats: nbaslo_s=%d, nbasup_s=%d, nbasfx_s=%d, nbas_s=%d", nb_lo,
                 nb_up, nb_fx, nb_b);
      if (nb_b != m)
        log.detail("\nSPRINT:WARNING: invalid initial basis for glpsub;  nbas_s:%d ? m=%d . ", nb_b,
                   m);
      // Positions for the basic ones, in variable order.
      int p = 0;
      for (int j = 0; j < sub->n + m && p < m; ++j)
        if (sub->cbas[j] >= 0) {
          // Statuses and heading must stay inverse to each other: rbas[cbas[j]] == j for a basic
          // variable.
          sub->cbas[j] = p;
          sub->rbas[p++] = j;
        }
      // Positions no basic column took hold no column (the heading check
      // then finds the heading incomplete instead of reading unset entries).
      std::fill(sub->rbas + p, sub->rbas + m, -1);
      sub->nobasis = 0;
    }
    std::fill(inset.begin(), inset.end(), 0);
    for (int j = 0; j < e; ++j) {
      inset[order[j]] = 1;
      // Clearing the working set leaves in g->x just the columns held fixed during this pass, so
      // the sum for offset below counts nothing that the subproblem itself decides.
      g->x[order[j]] = 0;
    }
    double xnorm = 0;
    for (int k = 0; k < nt; ++k) xnorm = std::max(xnorm, std::fabs(g->x[k]));
    std::fill(rowoff.begin(), rowoff.end(), 0.0);
    double offset = 0;
    for (int k = 0; k < n; ++k) {
      if (!inset[k]) {
        // Columns outside the set stay at their bounds, and their activity moves to the right-hand
        // side. One resting at 2 with coefficient 3 in a row turns a right-hand side of 10 into 4.
        double v = status_value(mstat[k], g->clb[k], g->cub[k]);
        if (std::fabs(v) > kEps52)
          for (int t = 0; t < g->col[k].len; ++t) rowoff[g->col[k].ind[t]] += v * g->col[k].val[t];
      }
      offset += g->x[k] * g->objv[k];
    }
    for (int i = 0; i < m; ++i)
      if (std::fabs(rowoff[i]) > kEps52) sub->rhs[i] -= rowoff[i];
    sub->objconst = g->objconst - offset;
    log.detail(
        "\nSPRINT:Subproblem size: m_s:%d, n_s:%d, nt_s:%d, nbaslo_s:%d, nbasup_s:%d,  "
        "nbasfx_s:%d, xnorm:%g",
        m, sub->n, sub->n + m, nb_lo, nb_up, nb_fx, xnorm);
    log.detail("\nSPRINT:LastObj:%g (npinf=%g), objc:%g, offset:%g, objc_sub:%g", last_obj,
               last_npinf, g->objconst, offset, sub->objconst);
    log.main("\nSPRINT:Optimizing subproblem..");
    sub->iter = cum_iter;
    if (g->itrlim > 0) sub->itrlim = g->itrlim;
    if (g->timlim > 0) {
      // A positive result means the time limit is reached and a negative one a user interrupt. The
      // limit sets timed_out and leaves rc at 0, so both are checked after the loop.
      int t = timelapsed(model, g->tstart, 0, 0, g->timlim);
      if (t > 0) {
        g->xstat = XSTAT_TIMLIM;
        timed_out = true;
        freeglp(sub);
        break;
      }
      if (t < 0) {
        rc = ZQERR_USER_INTERRUPT;
        freeglp(sub);
        break;
      }
      double elapsed = 0;
      if (model->sol) {
        lt_time now = lt_get_cputime();
        lt_time st = model->sol->solve_time;
        elapsed = lt_get_dsec(lt_diff_time(&now, &st));
      }
      // The subproblem gets just the time that remains: a limit of 60 with 45 used leaves 15.
      sub->timlim = g->timlim - elapsed;
    }
    if ((rc = zqi_spx_solve(sub, nullptr, -1)) != 0) {
      freeglp(sub);
      break;
    }
    cum_iter = sub->iter;
    if (g->dumpglp && zqi_build_rows(sub) == 0) fwrite_glprow(sub, "sprint", pass);
    log.detail("\nSPRINT:Copying optimal basis of subproblem to cbas_");
    nbas = nbaslo = nbasup = 0;
    for (int j = 0; j < e; ++j) {
      int k = order[j];
      // For a basic column this copies a position in the subproblem's heading. Its sign alone is
      // meaningful to the master, which is why headings are rebuilt from the statuses later.
      mstat[k] = sub->cbas[j];
      g->x[k] = sub->x[j];
      if (mstat[k] >= 0)
        ++nbas;
      else if (mstat[k] == -1)
        ++nbaslo;
      else if (mstat[k] == -2)
        ++nbasup;
    }
    for (int p = 0; p < m; ++p) {
      passbas[p] = sub->rbas[p];
      // Heading entries from e onwards are the subproblem's own slacks, so they are translated
      // back to the master slack of the same row.
      if (sub->rbas[p] >= e && sub->rbas[p] < e + m) {
        mstat[n + sub->rbas[p] - e] = 1;
        ++nbas;
      }
    }
    if (nbas != m) log.main("\nSPRINT:WARNING: invalid basis for glp;  nbas:%d ? m=%d . ", nbas, m);
    double obj = sub->objval;
    bool stop = false;
    // Stalling ends the run only after pass 50; earlier passes may leave the objective unchanged
    // without stopping.
    if (obj > last_obj - 1e-7 && pass > 50) {
      log.main("\nSPRINT: No improvements in the objective function value (%g)", obj);
      stop = true;
    } else if (sub->iter == 0 && pass >= 1) {
      log.main("\nSPRINT: Unexpected terminated at first iteration at pass %d", pass);
      stop = true;
    } else if (pass + 1 == maxpass) {
      log.main("\nSPRINT: Maximum passes has been reached %d.", pass);
      stop = true;
    }
    if (stop) {
      freeglp(sub);
      break;
    }
    last_obj = obj;
    last_npinf = spx_record_npinf(sub);
    std::vector<double> y(m);
    // The row prices come from the reduced costs of the subproblem's slacks, and must be copied
    // before the subproblem is freed.
    for (int i = 0; i < m; ++i) y[i] = sub->rdc[sub->n + i];
    log.detail("\nSPRINT:Calculating dj[] of master (%d cols)", nt);
    for (int k = 0; k < nt; ++k) {
      double d = g->objv[k];
      for (int t = 0; t < g->col[k].len; ++t) d -= y[g->col[k].ind[t]] * g->col[k].val[t];
      weight[k] = d;
    }
    log.detail("\nSPRINT:Updating weight[] of master (%d cols)", nt);
    // Divisor of the random shift in the sort keys: 2, 4, 6, 8 and then 10 from pass 4 on, so the
    // shift shrinks as the passes go on.
    double Q = std::min(2.0 * pass + 2, 10.0), mindj = 1e50;
    natlow = natup = 0;
    for (int k = 0; k < nt; ++k) {
      double d = weight[k], xk = g->x[k], key;
      int s = mstat[k];
      if (s >= 0)
        key = -1e50;
      else if (d < 0 && xk < g->cub[k])
        key = d;
      else if (d > 0 && xk > g->clb[k])
        key = -d;
      else
        key = g->cub[k] > g->clb[k] ? std::fabs(d) : 1e50;
      // Taken from the unshifted key, so the random shift and the division by column length do not
      // affect the stopping test below.
      if (s < 0 && s != -4) mindj = std::min(mindj, key);
      if (std::fabs(xk - g->clb[k]) < kEps52)
        ++natlow;
      else if (std::fabs(xk - g->cub[k]) < kEps52)
        ++natup;
      RG *const rg = spx_rg(g);
      double r = rg ? ZQgetDoubleRV(rg) : 0.5;
      int len = g->col[k].len > 0 ? g->col[k].len : 1;  // an empty column counts as one entry
      // Dividing by the entry count favours short columns among the improving ones: a key of -6
      // becomes about -3 with 2 entries but -0.5 with 12.
      weight[k] = (key - r * g->ceps / Q) / len;
      order[k] = k;
    }
    // No nonbasic, non-fixed variable prices out beyond the tolerance, so the restricted optimum
    // holds for the master as well.
    if (mindj > -g->ceps) {
      log.main("\nSPRINT:Done pass #%d, min(dj[]|j in N):%g", pass, mindj);
      freeglp(sub);
      break;
    }
    log.detail("\nSPRINT:Sorting dj[] (size:%d).. ", nt);
    ZOV_nqsort_ID(order.data(), weight.data(), nt);
    for (int k = 0; k < nt; ++k) position[order[k]] = k;
    log.main("\nSPRINT:Done pass #%d, min(dj[]|j in N):%g", pass, mindj);
    // Later passes use the first w variables of the sorted order, whatever the size of the first
    // set.
    e = w;
    freeglp(sub);
  }

  if (rc == 0 && !timed_out) {
    int nb = 0, nartb = 0;
    for (int k = 0; k < nt; ++k)
      if (mstat[k] >= 0) ++nb;
    for (int k = n - nart; k < n; ++k)
      if (mstat[k] >= 0) ++nartb;
    if (nartb) {
      log.detail("\nSPRINT:WARNING: Forcing %d basic artificials out of basis", nartb);
      for (int k = n - nart; k < n; ++k) {
        if (mstat[k] < 0 || g->col[k].len < 1) continue;
        // The slack of the row holding the artificial's first entry takes over its basic status.
        // The -5 left behind is not loaded into the full record, because the final copy stops
        // before the artificials.
        int i = g->col[k].ind[0];
        mstat[n + i] = mstat[k];
        mstat[k] = -5;
      }
    }
    if (nb != m) log.detail("\nSPRINT:WARNING: final basis in not valid, %d ? %d", nb, m);
  }
  g->state &= ~GLP_STATE_SIFTING;
  // The artificial columns leave the model on every way out.
  if (nart > 0) remove_artificials(model, g);
  if (timed_out) return ZQERR_TIME_LIMIT;
  if (rc) return rc;
  if (model->sol) model->sol->sim_iter = cum_iter;
  glp *full = model->glp_;
  // Removing the artificials changes the column count, so the record is rebuilt from the model.
  // This can free the record passed in as g, which must not be used from here on.
  if (nart > 0 || !full) {
    freeglp(model->glp_);
    model->glp_ = nullptr;
    int err = 0;
    full = spx_lpini_model(model, &err);
    if (!full) {
      if (model->sol) model->sol->model_status = 14;
      model->err_optim = ZQERR_OUT_OF_MEMORY;
      return ZQERR_OUT_OF_MEMORY;
    }
    model->glp_ = full;
  }
  // Keeps the clock running from the start of the whole solve, so the final run does not get a
  // fresh time limit.
  if (model->sol) full->tstart = model->sol->solve_time;
  log.main("\nSPRINT:Loading final basis and re-optimizing full model\n");
  for (int k = 0; k < n - nart && k < full->n; ++k) full->cbas[k] = mstat[k];
  for (int i = 0; i < m && full->n + i < full->n + full->m; ++i) {
    int s = mstat[n + i];
    // Slack numbers shift down by the artificials removed: with n = 10 and nart = 2, the slack of
    // row 0 moves from 10 to 8.
    full->cbas[full->n + i] = s;
  }
  // Basis heading from the statuses.
  int p = 0;
  for (int k = 0; k < full->n + full->m && p < full->m; ++k)
    if (full->cbas[k] >= 0) {
      full->cbas[k] = p;
      full->rbas[p++] = k;
    }
  std::fill(full->rbas + p, full->rbas + full->m, -1);  // positions no column took
  full->nobasis = 0;
  // The passes may have stopped on a limit or a stall, so this run on the full model settles the
  // final result and its return code.
  rc = ZQsplexReoptimize(model, 1);
  if (model->sol) model->sol->method = 12;
  return rc;
}

// Answers 1 only before the first iteration and with at most one factorisation. The bit tested in
// umode depends on the method: 8 when dualmode is 1, otherwise 16.
int zqi_spx_is_prepert(glp *g) {
  if (g->iter != 0 || g->nfact > 1) return 0;
  int umode = g->umode;
  return g->dualmode == 1 ? ((umode & 8) ? 1 : 0) : ((umode & 16) ? 1 : 0);
}

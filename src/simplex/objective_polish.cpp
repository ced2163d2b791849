// Basis polishing after an optimal solve, and the objective handling it
// uses: backup, install and restore of the costs, the auxiliary objectives
// with their simplex hooks, the objective cut, the objective row and a
// forced pivot.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "model/model.h"
#include "simplex/glp.h"

namespace {

// Best fractional count of the running polish (the hooks lower it).
thread_local int g_best_frac = INT_MAX;

// While the objective row is present, the last column n - 1 is its variable z and carries no model
// cost, so the cost loops stop before it: n = 6 gives 5.
int structural_count(const glp *g) { return (g->state & GLP_STATE_OBJROW) ? g->n - 1 : g->n; }

// Uses the counter that the hook of the same mode uses, so that the initial and final counts of
// zqi_polish_basis can be compared with what the hooks recorded.
int frac_measure(glp *g) { return g->dynobjmode == 1 ? zqi_count_frac(g) : zqi_count_frac_b(g); }

// Leaves out position m - 1, which belongs to the objective row when that row is present.
double rhs1_norm(const glp *g) {
  double s = 0;
  for (int i = 0; i + 1 < g->m; ++i) s += g->xbar[i] * g->xbar[i];
  return std::sqrt(s);
}

// The return value reports failures only. A run that ended infeasible or at a limit can still
// return 0, so callers must look at g->xstat as well.
int run_simplex(glp *g) {
  int code;
  if (g->dualmode == 1)
    code = spx_methods.dsimplex ? spx_methods.dsimplex(g) : -1;
  else
    code = spx_methods.psimplex ? spx_methods.psimplex(g) : -1;
  // A missing simplex method arrives here as code -1. The error is checked before xstat, so the
  // switch loop is not entered after a failed run.
  int err = zqi_spx_ret2err(g, code);
  if (err) return err;
  if (g->xstat == XSTAT_SWITCH && spx_methods.switch_loop) err = spx_methods.switch_loop(g, 0);
  return err;
}

}  // namespace

// With flag 1 an existing backup is kept, so a second call cannot replace the model's costs with
// auxiliary ones. With flag 0 the copy is overwritten and the built bit cleared, which makes
// zqi_objv_restore_orig refuse it. If the allocation fails, the function returns without setting
// the bit.
void zqi_objv_backup(glp *g, const double *v, int flag, double k) {
  if ((g->state & GLP_STATE_COSTBAK_BUILT) && flag == 1) return;
  if (!g->objv_x) {
    g->objv_x = static_cast<double *>(std::calloc(g->n + g->m + 1, sizeof(double)));
    if (!g->objv_x) return;
  }
  int cnt = structural_count(g);
  for (int j = 0; j < cnt; ++j) g->objv_x[j] = v[j];
  g->objconst0 = k;
  if (flag)
    g->state |= GLP_STATE_COSTBAK_BUILT;
  else
    g->state &= ~GLP_STATE_COSTBAK_BUILT;
}

// GLP_STATE_COST_BUILT means that objv holds the model's own costs, and a call with flag 1 is then
// skipped. Code that writes other costs into objv must therefore clear the bit, or a later restore
// does nothing. A null v installs zeros.
void zqi_objv_install(glp *g, const double *v, int flag, double k) {
  if ((g->state & GLP_STATE_COST_BUILT) && flag == 1) return;
  int cnt = structural_count(g);
  for (int j = 0; j < cnt; ++j) g->objv[j] = v ? v[j] : 0.0;
  g->objconst = k;
  if (flag)
    g->state |= GLP_STATE_COST_BUILT;
  else
    g->state &= ~GLP_STATE_COST_BUILT;
}

int zqi_objv_restore_orig(glp *g) {
  if (g->state & GLP_STATE_COST_BUILT) return 0;
  if ((g->state & GLP_STATE_COSTBAK_BUILT) && g->objv_x) {
    zqi_objv_install(g, g->objv_x, 1, g->objconst0);
    // The hook goes together with the auxiliary costs, otherwise it could overwrite the restored
    // ones during the next simplex run.
    g->objhook = nullptr;
    ZQlogmod(g->model, g->prtfg ? g->prtfg : 1, "\nRestored original model function");
    return 0;
  }
  ZQlogmod(g->model, 1, "\nError: Cannot restore original model function");
  return ZQERR_INTERNAL_ERROR;
}

// Refuses without a backup, because objv might be the sole copy of the costs. Slack costs are
// cleared along with the structural ones.
int zqi_objv_zeroout(glp *g) {
  if (!(g->state & GLP_STATE_COSTBAK_BUILT)) return -1;
  std::memset(g->objv, 0, sizeof(double) * (g->n + g->m));
  g->objconst = 0;
  return 0;
}

// Slope of a two-piece parabola that is 0 at e and 1 at both 0 and 1. It is negative below e and
// positive above: e = 0.5 gives -2 at x = 0.25 and 2 at x = 0.75. The value e must lie strictly
// between 0 and 1 to keep both divisors nonzero.
double zqi_calc_dfdx(glp *, double e, double x) {
  if (x <= e) return 2 * (x - e) / (e * e);
  return 2 * (x - e) / ((1 - e) * (1 - e));
}

// Leaves the costs alone and just watches the run. The basis is saved on a strict improvement, so
// ties keep the earlier one: counts 7, 5, 5, 6 save at 7 and at the first 5. zqi_polish_basis
// later loads that basis from prevbas.
int zqi_fxobj_rand(glp *g, int) {
  int c = zqi_count_frac(g);
  g->histint = c;
  if (c < g_best_frac) {
    g_best_frac = c;
    ZQI_spx_save_curbas(g, &g->prevbas);
  }
  if (c == 0)
    ZQlogmod(g->model, g->prtfg,
             "\nWarning: no fractional integer variables were found in the basic solution");
  return 0;
}

// Rebuilds the costs from the current point, so the objective changes as the simplex moves. It
// does not touch g_best_frac or prevbas, hence a polish in this mode goes on from its last basis
// rather than from a saved one.
int zqi_dynobj_fracmin(glp *g, int) {
  g->histint = zqi_count_frac_b(g);
  if (g->histint == 0) {
    ZQlogmod(g->model, g->prtfg,
             "\nWarning: no fractional integer variables were found in the basic solution");
    return 0;
  }
  // Everything is zeroed first, so a column that has left the list does not keep the slope of an
  // earlier point.
  if (zqi_objv_zeroout(g) != 0) {
    ZQlogmod(g->model, g->prtfg,
             "\nWarning: cannot zero-out obj vector, original was not backed up");
    return -1;
  }
  // The columns come from svec_n4 as it stands after the count above, so the count has to run
  // first.
  for (int k = 0; k < g->svec_n4->nnz; ++k) {
    int j = g->svec_n4->ind[k];
    g->objv[j] = zqi_calc_dfdx(g, g->dynobjfact, spx_column_value(g, j));
  }
  return 0;
}

// Each cost becomes the column's current value over maxoc, which is the gradient of half the
// squared norm up to that factor: x = 3 with maxoc = 6 gives 0.5. If no backup exists, one is
// taken before objv is overwritten; -3 means objv no longer held the model's costs either.
int zqi_dynobj_normx(glp *g, int) {
  if (!(g->state & GLP_STATE_COSTBAK_BUILT)) {
    if (!(g->state & GLP_STATE_COST_BUILT)) return -3;
    zqi_objv_backup(g, g->objv, 1, g->objconst);
  }
  g->histint = zqi_count_frac_b(g);
  double mx = g->maxoc != 0 ? g->maxoc : 1;
  for (int j = 0; j < structural_count(g); ++j) g->objv[j] = spx_column_value(g, j) / mx;
  g->state &= ~GLP_STATE_COST_BUILT;
  g->objconst = 0;
  spx_export_glp(g, "objx", 0);
  return 0;
}

// Saves the model's costs, then installs the objective and hook chosen by dynobjmode. Clearing
// GLP_STATE_COST_BUILT at the end is what lets zqi_objv_restore_orig copy the backup back. An
// unknown mode returns -2 with objv and the state bit for it unchanged.
int zqi_objv_driver(glp *g) {
  if (!(g->state & GLP_STATE_COSTBAK_BUILT)) {
    if (!(g->state & GLP_STATE_COST_BUILT)) return ZQERR_INTERNAL_ERROR;
    zqi_objv_backup(g, g->objv, 1, g->objconst);
  }
  int c = structural_count(g);
  const char *name;
  switch (g->dynobjmode) {
    case 1:
      for (int i = 0; i < c; ++i) {
        RG *rg = spx_rg(g);
        // The term i / c keeps the costs distinct even without a generator: with c = 4 they are
        // 0.5, 0.75, 1 and 1.25.
        g->objv[i] = (rg ? ZQgetDoubleRV(rg) : 0.5) + static_cast<double>(i) / c;
      }
      g->objhook = zqi_fxobj_rand;
      ZQlogmod(g->model, g->prtfg ? g->prtfg : 1, "\nInstalled a fixed random objective");
      name = "fxobj_rand";
      break;
    case 2:
      // Starts from a zero objective; the hook supplies the real costs once the simplex calls it.
      for (int i = 0; i < c; ++i) g->objv[i] = 0;
      g->objhook = zqi_dynobj_fracmin;
      ZQlogmod(g->model, g->prtfg ? g->prtfg : 1,
               "\nInstalled a frac-minimizing dynamic objective");
      name = "dynobj_fracmin";
      break;
    case 3:
      for (int i = 0; i < c; ++i) g->objv[i] = 0;
      g->objhook = zqi_dynobj_normx;
      ZQlogmod(g->model, g->prtfg ? g->prtfg : 1,
               "\nInstalled a norm-minimizing dynamic objective");
      name = "dynobj_norm";
      break;
    default:
      return -2;
  }
  spx_export_glp(g, name, 0);
  g->objconst = 0;
  g->state &= ~GLP_STATE_COST_BUILT;
  return 0;
}

// Makes the slack of the objective row basic in position m - 1 and z nonbasic free. With n = 4 and
// m = 3, z is 3 and the slack 6. If column 0 holds position 2 and z position 1, the slack takes
// position 2, column 0 moves to position 1 and z gets -3. Only the basis arrays change here, so
// the caller must have the basis factored again, as zqi_objcut_actv does through wfact.
int zqi_pivout_objvar(glp *g) {
  ZQlogmod(g->model, g->prtfg, "\nPivoting out objvar 'z' from the basis");
  if (!g->objrowon || !(g->state & GLP_STATE_OBJROW)) return -1;
  const int m = g->m, n = g->n, slack = n + m - 1, z = n - 1;
  int old = g->rbas[m - 1];
  if (old != slack) {
    if (g->cbas[slack] >= 0) {
      zqi_assign_basic2row(g, slack, m - 1);
    } else {
      g->cbas[slack] = m - 1;
      g->rbas[m - 1] = slack;
      // This status is provisional: if z gives up a position below, the displaced variable becomes
      // basic there.
      if (old >= 0 && old != slack) g->cbas[old] = -3;
    }
  }
  if (g->cbas[z] >= 0 && g->rbas[g->cbas[z]] == z) {
    // z was basic in another position: that position goes to the old variable.
    int q = g->cbas[z];
    if (old >= 0 && old != z && old != slack) {
      g->rbas[q] = old;
      g->cbas[old] = q;
    }
  }
  g->cbas[z] = -3;
  ZQlogmod(g->model, g->prtfg, "\nzqi_pivout_objvar: pi_m=%g, cbas[%d]=%d, rbas[%d]=%d",
           g->rdc[slack], z, g->cbas[z], m - 1, g->rbas[m - 1]);
  return 0;
}

// Switching on fixes z at 0 and ties the objective row to the current objective value; switching
// off frees z and clears the right-hand side. Repeating either call changes nothing, since
// GLP_STATE_OBJCUT records which one is in force.
int zqi_objcut_actv(glp *g, int on) {
  if (!g->objrowon) return ZQERR_INFO_NOT_AVAILABLE;
  const int m = g->m, z = g->n - 1;
  if (on) {
    if (g->state & GLP_STATE_OBJCUT) return 0;
    if (zqi_pivout_objvar(g) != 0) return ZQERR_INFO_NOT_AVAILABLE;
    // zqi_objv_driver has set objconst to 0 by the time the polish gets here, so the constant
    // comes from the backup. An objective of 120 with constant 20 gives a right-hand side of 100.
    double c = (g->state & GLP_STATE_COSTBAK_BUILT) ? g->objconst0 : g->objconst;
    g->clb[z] = g->cub[z] = 0;
    g->objv[z] = 0;
    g->cbas[z] = -4;
    g->rhs[m - 1] = g->objval - c;
    g->rhsf[m - 1] = 'N';
    g->xbar[m - 1] = g->rhs[m - 1];
    // Bounds and basis arrays were edited by hand, so the old optimal status and factorization no
    // longer apply.
    g->xstat = XSTAT_CONT;
    g->wfact = WFACT_INIT;
    g->state |= GLP_STATE_OBJCUT;
    spx_export_glp(g, "objcut-on", 0);
    ZQlogmod(g->model, g->prtfg ? g->prtfg : 1,
             "\nActivated objective cut, rhs[%d]=%g, obj=%g, objconst=%g", m - 1, g->rhs[m - 1],
             g->objval, g->objconst);
  } else if (g->state & GLP_STATE_OBJCUT) {
    g->clb[z] = -1e30;
    g->cub[z] = 1e30;
    g->cbas[z] = -3;
    g->rhs[m - 1] = 0;
    g->xbar[m - 1] = 0;
    g->rhsf[m - 1] = 'N';
    g->xstat = XSTAT_CONT;
    g->wfact = WFACT_INIT;
    spx_export_glp(g, "objcut-off", 0);
    g->state &= ~GLP_STATE_OBJCUT;
    ZQlogmod(g->model, g->prtfg ? g->prtfg : 1,
             "\nDeactivated objective cut, rhs[%d]=%g, obj=%g, objconst=%g", m - 1, g->rhs[m - 1],
             g->objval, g->objconst);
  }
  return 0;
}

// Brings nonbasic j into the basis with one primal pivot: fetch its column, choose the leaving
// variable, then update. Each failure returns before ppivot is called. Indices from n on are
// slacks, so n + 2 is the slack of row 2.
int zqi_spx_ppivotin(glp *g, int j) {
  auto fail = [g, j](int code) {
    ZQlogmod(g->model, g->prtfg ? g->prtfg : 1,
             "\nWarning: failed to pivot-in %d, basis remains unchanged! cbas[%d]=%d", j, j,
             (j >= 0 && j < g->n + g->m) ? g->cbas[j] : 0);
    return code;
  };
  if (j < 0 || j >= g->n + g->m) return fail(ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  if (g->cbas[j] >= 0) return fail(ZQERR_BAD_COLUMN_BASIS_STATUS);
  if (!spx_methods.pgetcol || !spx_methods.pchuzr2 || !spx_methods.ppivot)
    return fail(ZQERR_NUMERIC_INSTABILITY);
  g->pivj = j;
  if (spx_methods.pgetcol(g, j) < 0) return fail(ZQERR_NUMERIC_INSTABILITY);
  int r = spx_methods.pchuzr2(g);
  if (r == -3) return fail(ZQERR_NUMERIC_INSTABILITY);
  // Having no leaving variable does not stop the pivot by itself; an infinite ratio below does.
  // This is why zqi_objcut_remove tests cbas[z] again even after a return of 0.
  if (r == -2) ZQlogmod(g->model, g->prtfg, "\nWarning: no leaving variable for pivj=%d", j);
  if (g->prtfg) {
    if (j < g->n)
      ZQlogmod(g->model, g->prtfg, "\nPivoting in structural col x[%d], minrat=%g", j, g->mrat);
    else
      ZQlogmod(g->model, g->prtfg, "\nPivoting in slack of row %d, minrat=%g", j - g->n, g->mrat);
  }
  if (g->mrat == g->inf) return fail(ZQERR_NUMERIC_INSTABILITY);
  spx_methods.ppivot(g);
  if (g->prtfg) ZQlogmod(g->model, g->prtfg, " vleave=%d, pivi=%d", g->vleave, g->pivi);
  g->xstat = XSTAT_CONT;
  return 0;
}

// Hides the row by shortening the columns by one entry, which requires the objective entry to be
// the last of each flagged column. The entries stay in storage, and zqi_add_objrow brings them
// back by lengthening the columns. Column z stays too, as n is not reduced. Mode 1 resizes the
// factor, mode 2 rebuilds it and mode 0 leaves it alone.
int zqi_remove_objrow(glp *g, int mode) {
  if (!g->objrow) return 0;
  // The factor is handled while g->m still counts the objective row, so m - 1 is the size after
  // removal.
  if (mode == 2)
    ZQI_lu_delete(g);
  else if (mode == 1)
    ZQI_lu_redim(g, g->m - 1);
  if (g->state & GLP_STATE_OBJROW) {
    const int n = g->n;
    g->m -= 1;
    g->nnz -= n + 1;
    for (int j = 0; j < n - 1; ++j)
      if ((g->cflag[j] & CFLAG_OBJROW) && g->col[j].len > 0) --g->col[j].len;
    if (g->col[n - 1].len > 0) --g->col[n - 1].len;
    ZQlogmod(g->model, g->prtfg ? g->prtfg : 1,
             "\nRemoved objective row (remmode:%d) by adjusting sparse cols, m:%d, n:%d, nonz:%d",
             mode, g->m, g->n, g->nnz);
    g->cbas[n - 1] = -3;
    g->state &= ~GLP_STATE_OBJROW;
  }
  if (mode == 2) return ZQI_lu_create(g);
  return 0;
}

// Mirrors zqi_remove_objrow and relies on the objective entries still lying just past the end of
// each flagged column. It assigns no basic variable to the new row and leaves the factor alone, so
// the caller has to see to both.
int zqi_add_objrow(glp *g) {
  if (!g->objrow) return -1;
  if (g->state & GLP_STATE_OBJROW) return 0;
  const int n = g->n;
  g->m += 1;
  g->nnz += n + 1;
  for (int j = 0; j < n - 1; ++j)
    if (g->cflag[j] & CFLAG_OBJROW) ++g->col[j].len;
  ++g->col[n - 1].len;
  g->state |= GLP_STATE_OBJROW;
  ZQlogmod(g->model, g->prtfg ? g->prtfg : 1, "\nAdded objective row");
  return 0;
}

// Lifts the cut, then repairs the basis so that the objective row is covered by z or its slack,
// trying the cheap exchanges first and a real pivot last. A nonzero mode also removes the row; the
// polish passes 0 to keep it.
int zqi_objcut_remove(glp *g, int mode, double tol) {
  if (!(g->state & GLP_STATE_COSTBAK_BUILT)) return ZQERR_INTERNAL_ERROR;
  const int m = g->m, n = g->n, z = n - 1, slack = n + m - 1;
  int v = g->rbas[m - 1];
  // Read before the cut is lifted, because that resets xbar[m - 1] and the bounds of z.
  double x = g->xbar[m - 1], l = g->clb[v], u = g->cub[v];
  zqi_objcut_actv(g, 0);
  int rc = 0;
  if (v == z) {
  } else if (v == slack) {
    // z enters, the slack leaves, and -1 puts the slack at its lower bound.
    rc = zqi_spx_baschg(g, z, slack, -1, nullptr);
  } else if (g->cbas[z] >= 0) {
    zqi_assign_basic2row(g, z, m - 1);
  } else if (g->cbas[slack] >= 0) {
    zqi_assign_basic2row(g, slack, m - 1);
  } else {
    // A basic variable sitting on a bound can leave without moving the point, which makes it the
    // fallback if the pivot below fails.
    bool deg = std::fabs(x - l) < tol || std::fabs(x - u) < tol;
    ZQlogmod(g->model, 1, "\nWarning: objrow is covered by x[%d]=%g, lb,ub = (%g,%g) degen=%d %s",
             v, x, l, u, deg ? 1 : 0, v >= n ? "(*slk*)" : "");
    if (zqi_spx_ppivotin(g, z) == 0) {
      if (g->cbas[z] >= 0) zqi_assign_basic2row(g, z, m - 1);
    } else if (deg) {
      // The leaving variable gets the status of the bound it sits on. With tol = 1e-6, x =
      // 5.0000001 and bounds (0, 5) give -2, the upper bound. If both bounds are within tol, the
      // lower one wins.
      int s = std::fabs(x - l) < tol ? -1 : -2;
      ZQlogmod(g->model, 1,
               "\nChanging the basis by replacing degenerate basic col %d with objvar ('z') col %d",
               v, z);
      if (zqi_spx_baschg(g, z, v, s, nullptr) != 0) {
        ZQlogmod(g->model, 1, "\nCritical: failed to replace the degenerate basic col %d with 'z'",
                 v);
        ZQlogmod(g->model, 1, "\nCritical: failed to pivot-in objvar %d ('z')", z);
        return ZQERR_INTERNAL_ERROR;
      }
    } else {
      ZQlogmod(g->model, 1, "\nWarning: x[%d]=%g is *NOT* degenerate. lb,ub = (%g,%g)", v, x, l, u);
      ZQlogmod(g->model, 1, "\nCritical: failed to pivot-in objvar %d ('z')", z);
      return ZQERR_INTERNAL_ERROR;
    }
  }
  if (rc) {
    ZQlogmod(g->model, 1, "\nCritical: failed to pivot-in objvar %d ('z')", z);
    return rc;
  }
  if (mode) rc = zqi_remove_objrow(g, mode);
  return rc;
}

// Returns the first match in pos and var, either of which may be null, or -1 in both if there is
// none. Slacks and columns with practically no cost are passed over, since they have no weight in
// the objective row. The backup costs are preferred because objv may hold an auxiliary objective.
void zqi_scan_for_degen_basic(glp *g, int *pos, int *var, double tol) {
  ZQlogmod(g->model, 1, "\nWarning: scanning for degenerate basic var to cover the objrow");
  const double *cost = (g->state & GLP_STATE_COSTBAK_BUILT) && g->objv_x ? g->objv_x : g->objv;
  for (int p = 0; p + 1 < g->m; ++p) {
    int j = g->rbas[p];
    if (j >= g->n || std::fabs(cost[j]) < 2.220446049250313e-16) continue;
    double x = g->xbar[p];
    if (std::fabs(x - g->clb[j]) < tol || std::fabs(x - g->cub[j]) < tol) {
      ZQlogmod(g->model, 1, "\nWarning:  found a degenerate basic var, redo with new jdeg=%d", j);
      if (pos) *pos = p;
      if (var) *var = j;
      return;
    }
  }
  ZQlogmod(g->model, 1, "\nCritical: no degenerate basic vars were found");
  if (pos) *pos = -1;
  if (var) *var = -1;
}

// Moves along the optimal face with an auxiliary objective under the objective cut, then restores
// the costs and reoptimizes. A return of 0 does not by itself prove optimality; g->xstat tells.
int zqi_polish_basis(glp *g, ZQmodel *model) {
  if (g->xstat != XSTAT_OPT || !g->objrow) return ZQERR_INFO_NOT_AVAILABLE;
  if (int rc = zqi_unscale_opt(g, 1, 1)) return rc;
  const double iter0 = g->iter;
  const int N = g->n + g->m;
  glp_savbas local;
  local.stat = static_cast<int *>(std::malloc(sizeof(int) * N));
  if (!local.stat) return ZQERR_OUT_OF_MEMORY;
  if (!g->prevbas.stat) g->prevbas.stat = static_cast<int *>(std::malloc(sizeof(int) * N));
  if (!g->prevbas.stat) {
    std::free(local.stat);
    return ZQERR_OUT_OF_MEMORY;
  }
  // Two copies with different roles: zqi_fxobj_rand overwrites prevbas with better bases, while
  // local keeps the starting optimal basis as the fallback.
  ZQI_spx_save_curbas(g, &local);
  ZQI_spx_save_curbas(g, &g->prevbas);
  int initial = frac_measure(g);
  g_best_frac = INT_MAX;
  g->state |= GLP_STATE_POLISH;
  if (g->prtfg)
    ZQlogmod(model, g->prtfg,
             "\nStarting to polish optimal basis (solve=%-5d, objval=%16.7f, objc=%12g, #vio=%d) "
             "|rhs1|=%16.7f",
             0, g->dualmode ? g->dobj : g->pobj, g->objconst, initial, rhs1_norm(g));
  if (g->state & GLP_STATE_COST_BUILT) zqi_objv_backup(g, g->objv, 1, g->objconst);
  double s_ceps = g->ceps, s_pvteps = g->pvteps, s_reps = g->reps, s_itrlim = g->itrlim;
  int s_pricemode = g->pricemode, s_ppricing = g->ppricing;
  int err = zqi_objv_driver(g);
  if (!err) err = zqi_objcut_actv(g, 1);
  int last_code = 0;
  if (!err) {
    // Allows about m further iterations, since the limit is compared with the running count: iter
    // = 500 and m = 40 give 540.
    g->itrlim = g->m + g->iter;
    // New costs leave the current point primal feasible but spoil dual feasibility, so the primal
    // method is the one that can start from here.
    g->dualmode = 0;
    g->xstat = XSTAT_CONT;
    g->wfact = WFACT_INIT;
    g->pricemode = 0;
    g->ppricing = 0;
    int code = spx_methods.psimplex ? spx_methods.psimplex(g) : -1;
    last_code = code;
    err = zqi_spx_ret2err(g, code);
    if (!err && g->xstat == XSTAT_SWITCH && spx_methods.switch_loop) {
      g->state |= GLP_STATE_POLISH_SWITCH;
      err = spx_methods.switch_loop(g, 0);
      g->state &= ~GLP_STATE_POLISH_SWITCH;
    }
    if (!err) {
      if (zqi_objcut_remove(g, 0, s_reps) != 0)
        ZQlogmod(model, 1, "\nCritical: failed to remove objcut");
      err = zqi_objv_restore_orig(g);
    }
  }
  if (!err) {
    // INT_MAX means that no hook saved a basis, as in modes 2 and 3, and the run goes on from the
    // basis it has.
    if (g_best_frac != INT_MAX) {
      zqi_restore_bas(g, &g->prevbas);
      ZQlogmod(model, 1, "\nLoading a new basis with %d fractionals (initial: %d)", g_best_frac,
               initial);
    }
    g->ceps = s_ceps;
    g->reps = s_reps;
    g->pvteps = s_pvteps;
    g->xstat = XSTAT_CONT;
    g->wfact = WFACT_INIT;
    ZQlogmod(model, 1, "\nReoptimizing w.r.t original model function");
    if (g->itrlim > 0) g->itrlim = s_itrlim;
    err = run_simplex(g);
    if (!err && g->xstat != XSTAT_OPT) {
      ZQlogmod(model, 1, "\nWarning: Lost optimality while polishing (stat:%d).", g->xstat);
      ZQlogmod(model, 1, "\nWarning: Reverting to last known optimal basis");
      zqi_restore_bas(g, &local);
      // The retry gets extra room of at most m iterations: m = 40, iterbase = 0 and iter = 500 add
      // 40.
      if (g->itrlim > 0) g->itrlim += std::min<double>(g->m, std::max(g->iterbase, g->iter));
      g->xstat = XSTAT_CONT;
      g->wfact = WFACT_INIT;
      err = run_simplex(g);
    }
    if (!err && g->xstat != XSTAT_OPT) {
      ZQlogmod(model, 1, "\nCritical: Cannot restore optimality while polishing (stat:%d).",
               g->xstat);
    } else if (!err) {
      if (spx_methods.install_sol) err = spx_methods.install_sol(g, model);
      int final_count = frac_measure(g);
      if (g->prtfg) {
        ZQlogmod(model, g->prtfg,
                 "\nFinished polishing optimal basis (solve=%-5d, objval=%16.7f, objc=%12g, "
                 "#vio=%d) |rhs1|=%16.7f",
                 0, g->dualmode ? g->dobj : g->pobj, g->objconst, final_count, rhs1_norm(g));
        if (final_count >= initial)
          ZQlogmod(model, g->prtfg,
                   "\nWarning: no improvements in the fractional count, initial:%d, final:%d",
                   initial, final_count);
      }
    }
  }
  // Reached after errors too. If the steps above failed early, the next call puts the costs back;
  // after a normal run it finds them in place and returns at once.
  spx_count_event(model, SPX_EVT_POLISH_ITERS, static_cast<int>(g->iter - iter0));
  zqi_objv_restore_orig(g);
  g->ppricing = s_ppricing;
  g->pricemode = s_pricemode;
  g->itrlim = s_itrlim;
  g->state &= ~GLP_STATE_POLISH;
  std::free(local.stat);
  if (err) return err;
  // The auxiliary run ended with a nonzero code that is not an error, and the caller learns this
  // through ZQERR_INFO_NOT_AVAILABLE.
  if (last_code != 0 && zqi_spx_ret2err(g, last_code) == 0) return ZQERR_INFO_NOT_AVAILABLE;
  return 0;
}

// Reports of the multistart search: the best values after a population,
// the run summary (outcome counts, best trial point and best local
// solution, the distinct solutions of the pool with their distances) and a
// plain-text results report of the best trial point for a file or standard
// output.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "nlp/msw.h"
#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

// Doesn't test the print level itself; msw_print_summary returns earlier when printing is off.
void outcome_table(MSW_env *e) {
  ZQmodel *m = e->model;
  ZQlogmod(m, 1, "\n%-12s %8s", "STATUS", "#RUNs");
  ZQlogmod(m, 1, "\n%-12s %8d (local: %d)", "Optimal:", e->nopt, e->nopt);
  ZQlogmod(m, 1, "\n%-12s %8d", "Feasible:", e->nfeas);
  ZQlogmod(m, 1, "\n%-12s %8d (local: %d)", "Infeasible:", e->ninfeas, e->nlocinf);
  ZQlogmod(m, 1, "\n%-12s %8d", "Unbounded:", e->nunbnd);
  ZQlogmod(m, 1, "\n%-12s %8d", "Unstable:", e->nsolverr);
  ZQlogmod(m, 1, "\n%-12s %8d", "Unknown:", e->nunexp);
  ZQlogmod(m, 1, "\n%-12s %8d", "Nerror", e->nnumerr);
  ZQlogmod(m, 1, "\n");
}

// Expects a nonempty pool that carries its multistart statistics, whose arrays are indexed like
// the solution blocks.
void solution_rows(MSW_env *e) {
  ZQmodel *m = e->model;
  const KKT *p = e->pool;
  const int k = p->count, n = e->ncols;
  ZQlogmod(m, 1, "\n\nSolution set has %d distinct solutions.", k);
  // A norm number below 1 stands for the maximum norm.
  if (e->msw_norm < 1)
    ZQlogmod(m, 1, " Distance measure: L%s (tol:%g)", "inf", e->eucdist_thres);
  else
    ZQlogmod(m, 1, " Distance measure: L%d (tol:%g)", e->msw_norm, e->eucdist_thres);
  ZQlogmod(m, 1, "\n\n%6s %6s %14s  %14s %14s %12s", "SOL-ID", "HITs", "OBJVAL", "||x*||", "||xo||",
           "RADIUS");
  const KKT_msw_stats *ms = p->msw;
  for (int i = 0; i < k; ++i) {
    const ZQsol *b = p->lp_blocks[i];
    const double a = KKT_dist(e->msw_norm, b->x, nullptr, n);
    // A norm is never negative, so -1 can mark a solution without a stored start; its column then
    // shows n/a in the same width.
    const double bo = ms->start[i] ? KKT_dist(e->msw_norm, ms->start[i], nullptr, n) : -1.0;
    // The star on this row refers to the footnote msw_print_summary writes below the table; the
    // number after @ is the pass stored with the best solution.
    const bool best = i == ms->best;
    if (bo >= 0) {
      if (best)
        ZQlogmod(m, 1, "\n%6d %6d %14g  %14.4e %14.4e %12.3e (*,@%d)", i, ms->hits[i], b->pobj, a,
                 bo, ms->radius[i], ms->best_pass);
      else
        ZQlogmod(m, 1, "\n%6d %6d %14g  %14.4e %14.4e %12.3e    ", i, ms->hits[i], b->pobj, a, bo,
                 ms->radius[i]);
    } else if (best) {
      ZQlogmod(m, 1, "\n%6d %6d %14g  %14.4e %14s %12.3e (*,@%d)", i, ms->hits[i], b->pobj, a,
               "n/a", ms->radius[i], ms->best_pass);
    } else {
      ZQlogmod(m, 1, "\n%6d %6d %14g  %14.4e %14s %12.3e    ", i, ms->hits[i], b->pobj, a, "n/a",
               ms->radius[i]);
    }
  }
}

// Visits each unordered pair once, so the output grows with the square of the pool: 5 solutions
// give 10 lines, 100 give 4950.
void pair_distances(MSW_env *e) {
  ZQmodel *m = e->model;
  const KKT *p = e->pool;
  ZQlogmod(m, 1, "\n\nDistances b/w solution pairs:");
  ZQlogmod(m, 1, "\n%6s %6s %14s", "#x", "#y", "||x-y||");
  for (int i = 0; i < p->count; ++i)
    for (int j = i + 1; j < p->count; ++j)
      ZQlogmod(m, 1, "\n%6d %6d %14.4e", i, j,
               KKT_dist(e->msw_norm, p->lp_blocks[i]->x, p->lp_blocks[j]->x, e->ncols));
}

// The largest violation of the slacks over the rows by their types.
double largest_violation(const ZQmodel *m, const double *s, double t) {
  // The sign decides for inequalities: with t = 1e-6, a slack of 0.5 violates a 'G' row by 0.5 but
  // satisfies an 'L' row. Slacks within the tolerance leave v at 0, so the result is either 0 or
  // larger than t.
  double v = 0;
  for (int i = 0; i < m->ncons; ++i) {
    const char c = m->contype[i];
    const bool bad =
        (c == 'G' && s[i] > t) || (c == 'L' && s[i] < -t) || (c == 'E' && std::fabs(s[i]) > t);
    if (bad) v = std::max(v, std::fabs(s[i]));
  }
  return v;
}

// The row number counts from 1 but the name carries the index from 0, so i = 0 prints 1 beside
// "Variable 0".
void value_line(FILE *f, int i, const char *what, double v) {
  char name[64];
  std::snprintf(name, sizeof name, "%-s %-d", what, i);
  std::fprintf(f, "\n%-5s%-6d%-3s%-20s%20.10f", "", i + 1, "", name, v);
}

}  // namespace

// Without force it prints only above level 1. The best local solution is looked up by its index in
// the pool; when there is none, the trial point is still shown, with N/A for the local values.
int MSW_disp_best_sol(MSW_env *e, int force) {
  ZQmodel *m = e->model;
  if (!force && msw_print_level(m) <= 1) return 0;
  const KKT_msw_stats *ms = e->pool ? e->pool->msw : nullptr;
  if (!ms || ms->best < 0) {
    // Neither a local solution nor a trial point has been recorded, so there is nothing to print.
    if (e->best.sidx < 0 && e->best.pox >= MSW_INF) return 0;
    ZQlogmod(m, 1, "\nBest trial poxval: %15g (pinf:%.2e)", e->best.pox, e->best.pinf);
    ZQlogmod(m, 1, "\nBest local objval: %15s (pinf:%s)", "N/A", "N/A");
    return 0;
  }
  const ZQsol *b = e->pool->lp_blocks[ms->best];
  ZQlogmod(m, 1, "\nBest trial poxval: %15g (pinf:%.2e)", e->best.pox, e->best.pinf);
  ZQlogmod(m, 1, "\nBest local objval: %15g (pinf:%.2e)", b->pobj, b->pinfeas);
  return 0;
}

void msw_print_summary(MSW_env *e) {
  ZQmodel *m = e->model;
  if (msw_print_level(m) <= 0) return;
  ZQlogmod(m, 1, "\nTerminal filter mode: %d", e->filtmode);
  ZQlogmod(m, 1, "\n\nSummary for %d multistarts in %d pops (trial points considered: %d):\n",
           e->nlocal, e->npops, e->ntrials);
  outcome_table(e);
  // Forced, because the summary already appears at level 1, where this call would otherwise stay
  // silent.
  MSW_disp_best_sol(e, 1);
  // A run without a pool counts as zero solutions, which keeps the calls below from reading it.
  const int k = e->pool ? e->pool->count : 0;
  if (k > 0) solution_rows(e);
  // The footnote is left out as soon as one run was unbounded, since a best value then proves
  // little.
  if (k > 0 && e->nunbnd == 0) ZQlogmod(m, 1, "\n\n(*) Estimated Global Optimal\n");
  if (msw_print_level(m) > 2 && k > 1) pair_distances(e);
}

// A null path writes to standard output. The return value is nonzero only when the file can't be
// opened.
int MSW_prnt_opt_sol(MSW_env *e, const char *path) {
  ZQmodel *m = e->model;
  FILE *f = stdout;
  if (path) {
    f = std::fopen(path, "w");
    if (!f) {
      ZQlogmod(m, 1, "\nError %d: cannot open the results file %s", ZQERR_CANNOT_OPEN_FILE, path);
      return ZQERR_CANNOT_OPEN_FILE;
    }
  }
  const int n = e->ncols;
  // Borrows the first work array from entry 5 * n on instead of allocating, so it must have room
  // for one slack per row there, and whatever it held is overwritten.
  double *s = e->pop.work[0].data() + 5 * n;
  int errors = 0;
  ZQcalSlacks(m, e->best.x.data(), s, &errors, 0, 0);
  std::fprintf(f, "\n");
  std::fprintf(f, "\n\n%-22sSummary of Optimization Results\n", "");
  std::fprintf(f, "\n\n%-5sTotal number of function evaluations%-20s%15d", "", "", e->best.nevals);
  std::fprintf(f, "\n\n%-5sObjective function value %-4s%20.10f", "", "", e->best.pox);
  std::fprintf(f, "\n\n%-5sEstimated optimal solution vector (components)", "");
  for (int i = 0; i < n; ++i) value_line(f, i, "Variable", e->best.x[i]);
  std::fprintf(f, "\n\n%-5sConstraint function (component) values at optimum estimate", "");
  for (int i = 0; i < e->nrows; ++i) value_line(f, i, "Constraint", s[i]);
  const double t = e->feastol, v = largest_violation(m, s, t);
  std::fprintf(f, "\n");
  // For a positive tolerance this holds exactly when no row was violated, as largest_violation
  // then returns 0.
  if (t > v)
    std::fprintf(f, "\n\n%-5sAll stated constraints are met within tolerance%-8s%20.10f", "", "",
                 t);
  else
    std::fprintf(f, "\n\n%-5sInfeasible solution: maximal constraint violation%-8s%20.10f", "", "",
                 v);
  std::fprintf(f, "\n\n");
  // Standard output stays open for the rest of the program, so it is flushed here; only a file
  // opened above is closed.
  std::fflush(f);
  if (path) std::fclose(f);
  return 0;
}

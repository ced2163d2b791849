// Bases into the work record and values out of it: status conversion at the
// model boundary, repair of a wrong basic count, slack bases, basic values
// by one forward solve, and the map back through scaling, flipped columns
// and the LP presolve.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/bit_select.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "simplex/nonbasic_pairs.h"

namespace {

// Installs variable statuses in the work record and computes values from them. In cbas a basic
// variable holds its position in rbas, and a nonbasic one -1 at lower, -2 at upper, -3 free or
// superbasic, or -4 fixed; slacks follow the n structurals. The loaders fill both arrays and the
// repair brings the basic count to m. Once the basis is factored, zqi_calc_basic_values solves for
// the basic values, compsol turns them into a full point in the caller's units, and postsol
// carries point and statuses back through the presolve map.
char tagc(const glp *g) { return g->tag ? g->tag : '*'; }

bool both_inf(const glp *g, int j) { return g->clb[j] <= -g->inf && g->cub[j] >= g->inf; }

// Dense values of an LU result vector, by position (n entries).
void densify(const svec *v, int n, double *out) {
  // A negative nnz marks a dense vector, whose ind array is not read.
  if (v->nnz < 0) {
    for (int i = 0; i < n; ++i) out[i] = v->val[i];
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = 0;
  for (int k = 0; k < v->nnz; ++k) {
    int i = v->ind[k];
    // With xval the value is looked up by position, without it by entry: for ind[0] = 4, out[4]
    // comes from xval[4] or from val[0].
    out[i] = v->xval ? v->xval[i] : v->val[k];
  }
}

// Value kept for a superbasic variable, or 0 when it has none.
void superbasic_values(const glp *g, double *out) {
  for (int k = 0; k < g->nsbas; ++k) {
    int j = g->sbasidx[k];
    // The list can still name a variable whose status has changed since; its value must not
    // overwrite the one derived from the new status.
    if (g->cbas[j] == -3) out[j] = g->sbasval[k];
  }
}

}  // namespace

// Orders by magnitude, smallest first, so 2 comes before -3.
int compare_sp(const void *a, const void *b) {
  double x = std::fabs(static_cast<const spx_pair *>(a)->value);
  double y = std::fabs(static_cast<const spx_pair *>(b)->value);
  return x > y ? 1 : (x < y ? -1 : 0);
}

// Takes the basic positions from stat but chooses each nonbasic status anew, by where the value
// lies between the bounds. values is converted in place to the record's scaled and flipped terms,
// so the caller's array is changed.
int ZQI_spx_loadbas(glp *g, const int *stat, double *values) {
  if (!stat) return 0;
  const int n = g->n, N = g->n + g->m;
  // stat may be cbas itself, and memcpy must not be given overlapping arrays.
  if (stat != g->cbas) std::memcpy(g->cbas, stat, sizeof(int) * N);
  if (g->scale && g->cscal)
    for (int j = 0; j < n; ++j) values[j] /= g->cscal[j];
  for (int k = 0; k < g->nflip; ++k) values[g->flipidx[k]] = -values[g->flipidx[k]];
  int ns = 0;
  for (int j = 0; j < N; ++j) {
    if (stat[j] >= 0) continue;
    double v = values[j];
    bool lfin = g->clb[j] > -g->inf, ufin = g->cub[j] < g->inf;
    // Equal bounds are tested first, so a fixed variable gets -4 whatever its value.
    if (g->clb[j] == g->cub[j]) {
      // The tolerance is ten times reps: with reps 1e-6 and a lower bound of 0, a value of 5e-6
      // counts as at the bound, while 5e-5 goes on to the next tests.
      g->cbas[j] = -4;
    } else if (lfin && std::fabs(v - g->clb[j]) < 10 * g->reps) {
      g->cbas[j] = -1;
    } else if (ufin && std::fabs(v - g->cub[j]) < 10 * g->reps) {
      g->cbas[j] = -2;
    } else {
      g->cbas[j] = -3;
      // A free variable near zero needs no list entry, because a -3 without one is read as 0. With
      // a finite bound the value is listed even when it is small.
      if (std::fabs(v) > g->reps || lfin || ufin) {
        g->sbidx[ns] = j;
        g->sbval[ns] = v;
        ++ns;
      }
    }
  }
  std::free(g->sbasidx);
  std::free(g->sbasval);
  g->sbasidx = nullptr;
  g->sbasval = nullptr;
  g->nsbas = ns;
  if (ns > 0) {
    std::vector<spx_pair> pairs(ns);
    // The list was gathered in the scratch arrays sbidx and sbval; it moves to arrays of exact
    // size, ordered by magnitude.
    for (int k = 0; k < ns; ++k) pairs[k] = {g->sbidx[k], g->sbval[k]};
    std::qsort(pairs.data(), ns, sizeof(spx_pair), compare_sp);
    g->sbasidx = static_cast<int *>(std::malloc(sizeof(int) * ns));
    g->sbasval = static_cast<double *>(std::malloc(sizeof(double) * ns));
    // free accepts null, so one failed allocation and two are handled alike. nsbas 0 keeps later
    // loops off the null arrays.
    if (!g->sbasidx || !g->sbasval) {
      std::free(g->sbasidx);
      std::free(g->sbasval);
      g->sbasidx = nullptr;
      g->sbasval = nullptr;
      g->nsbas = 0;
      return 1;
    }
    for (int k = 0; k < ns; ++k) {
      g->sbasidx[k] = pairs[k].index;
      g->sbasval[k] = pairs[k].value;
      // The used part of the scratch arrays is zeroed again; postsol, for one, borrows sbidx for
      // another purpose.
      g->sbidx[k] = 0;
      g->sbval[k] = 0;
    }
  }
  g->nobasis = 0;
  std::memcpy(g->x, values, sizeof(double) * N);
  g->x_due = 0;
  return 0;
}

// Numbers the basic variables in the order met, columns before rows, and ignores the positions the
// caller's statuses carry. A row status of -2 or below -4 ends the load with an error, with *nbas
// set to the count so far.
int zqi_load_basis(glp *g, const int *rstat, int nrows, const int *cstat, int ncols, int *nbas) {
  const int m = g->m, n = g->n;
  int nb = 0;
  // Basic variables beyond the m-th keep a status past the last position,
  // so that the repair below sees and drops them.
  auto place = [&](int v) {
    g->cbas[v] = nb;
    // rbas has room for m positions, so a surplus basic variable is numbered but not entered.
    if (nb < m) g->rbas[nb] = v;
    ++nb;
  };
  for (int j = 0; j < ncols && j < n; ++j) {
    int s = cstat[j];
    if (s >= 0) {
      place(j);
    } else if (s == -1) {
      // The caller's bounds are the unflipped ones, so lower and upper trade places for a flipped
      // column.
      g->cbas[j] = g->cflip[j] ? -2 : -1;
    } else if (s == -2) {
      g->cbas[j] = g->cflip[j] ? -1 : -2;
    } else if (s == -3) {
      g->cbas[j] = -3;
    } else if (both_inf(g, j)) {
      g->cbas[j] = -3;
    } else if (g->cub[j] < g->inf && std::fabs(g->clb[j]) > std::fabs(g->cub[j])) {
      // The remaining statuses are settled by the bounds, choosing the one nearer zero: [-10, 2]
      // gives -2 and [0, 5] gives -1. An infinite lower bound with a finite upper one gives -2.
      g->cbas[j] = -2;
    } else {
      g->cbas[j] = -1;
    }
  }
  const bool objrow = (g->state & GLP_STATE_OBJROW) != 0;
  if (objrow) {
    // In this state the last column is the objective variable. It takes the last position when the
    // objective row is on and is parked as -3 otherwise.
    int ov = n - 1;
    if (g->objrowon) {
      g->cbas[ov] = m - 1;
      g->rbas[m - 1] = ov;
    } else {
      g->cbas[ov] = -3;
    }
  }
  for (int r = 0; r < nrows && r < m; ++r) {
    int s = rstat[r], v = n + r;
    if (s >= 0) {
      place(v);
    } else if (s == -1 || s == -4) {
      // Slacks do not keep the fixed status: -4 is stored as -1.
      g->cbas[v] = -1;
    } else if (s == -3) {
      g->cbas[v] = -3;
    } else {
      if (nbas) *nbas = nb;
      return ZQERR_BAD_ROW_BASIS_STATUS;
    }
  }
  // The slack of the objective row gives way, since the objective variable holds that row's
  // position.
  if (objrow && g->objrowon) g->cbas[n + m - 1] = -1;
  if (objrow && g->objrowon) ++nb;  // the objective variable fills the last position
  // With m = 5 and three basic variables, the repair makes two slacks basic. *nbas then reports
  // the repaired count.
  if (nb != m) nb = zqi_minifix_bas(g, "zqi_load_basis");
  if (nbas) *nbas = nb;
  return 0;
}

// Copies a starting basis and renumbers its basic variables in index order: {2, -1, 0} becomes {0,
// -1, 1}. The result may be less than m, as missing basic variables are not filled in here.
int zqi_copy_inibas(glp *g, const int *stat, int mode) {
  const int m = g->m, N = g->n + g->m;
  int nb = 0, seen = 0;
  for (int i = 0; i < N; ++i) {
    int e = stat[i];
    if (e < 0) {
      // The bounds outrank the status passed in; only a variable that is neither fixed nor free
      // keeps its code.
      if (g->clb[i] == g->cub[i])
        g->cbas[i] = -4;
      else if (both_inf(g, i))
        g->cbas[i] = -3;
      else
        g->cbas[i] = e;
      continue;
    }
    ++seen;
    if (nb < m) {
      g->cbas[i] = nb;
      g->rbas[nb] = i;
      // rhsf says by position whether the basic variable lacks a finite lower bound ('F') or has
      // one ('N').
      if (mode == 1) g->rhsf[nb] = g->clb[i] <= -g->inf ? 'F' : 'N';
      ++nb;
      continue;
    }
    // All m positions are taken, so this variable has to become nonbasic, at a status its bounds
    // allow.
    ZQlogmod(g->model, 1,
             "\nWARNING: zqi_copy_inibas detected invalid initial basis, nbas(+)=%d < m=%d ??, "
             "cbas[%d]=%d, changing as",
             seen, m, i, e);
    if (both_inf(g, i))
      g->cbas[i] = -3;
    else if (g->clb[i] == g->cub[i])
      g->cbas[i] = -4;
    else
      g->cbas[i] = g->clb[i] > -g->inf ? -1 : -2;
    ZQlogmod(g->model, 1, " cbas[%d]=%d, ok.", i, g->cbas[i]);
  }
  return nb;
}

// Brings the number of basic variables to m and returns it. The count goes by the sign of cbas, so
// positions at or past m, as zqi_load_basis leaves them, are counted too.
int zqi_minifix_bas(glp *g, const char *caller) {
  const int m = g->m, n = g->n, N = n + m;
  ZQlogmod(g->model, dev_trace_level(g->model, 1), "\n%s is fixing resident basis... ",
           caller ? caller : "");
  int b = 0;
  for (int j = 0; j < N; ++j)
    if (g->cbas[j] >= 0) ++b;
  if (b > m) {
    ZQlogmod(g->model, dev_trace_level(g->model, 1),
             "\n%c%6d %8.0f :WARNING: dropping %d basic columns (m=%d,#basics=%d)", tagc(g),
             g->nfact, g->iter, b - m, m, b);
    // Slacks are dropped before structurals, in index order, so that structurals stay basic where
    // possible.
    for (int j = n; j < N && b > m; ++j)
      if (g->cbas[j] >= 0) {
        g->cbas[j] = -1;
        --b;
      }
    for (int j = 0; j < n && b > m; ++j)
      if (g->cbas[j] >= 0) {
        g->cbas[j] = both_inf(g, j) ? -3 : -1;
        --b;
      }
    // Close the gaps the dropped variables left, keeping the order of the
    // remaining positions.
    std::vector<int> order;
    for (int j = 0; j < N; ++j)
      if (g->cbas[j] >= 0) order.push_back(j);
    // The comparison reads the positions that the next loop overwrites, so sorting has to finish
    // first. Positions 0, 2 and 5 become 0, 1 and 2.
    std::sort(order.begin(), order.end(), [g](int a, int c) { return g->cbas[a] < g->cbas[c]; });
    for (int p = 0; p < static_cast<int>(order.size()); ++p) {
      g->cbas[order[p]] = p;
      g->rbas[p] = order[p];
    }
  } else if (b < m) {
    ZQlogmod(g->model, dev_trace_level(g->model, 1),
             "\n%c%6d %8.0f :WARNING: adding %d slack columns (m=%d,#basics=%d)", tagc(g), g->nfact,
             g->iter, m - b, m, b);
    // New slacks take the positions from b on: with m = 4 and two basic variables, the first two
    // nonbasic slacks get 2 and 3.
    for (int j = n; j < N && b < m; ++j)
      if (g->cbas[j] < 0) {
        g->cbas[j] = b;
        g->rbas[b] = j;
        ++b;
      }
  }
  return b;
}

// Makes every slack basic in its own row. Without head the slacks are just marked basic with 0 and
// no positions are assigned.
void ZQI_spx_set_biden(glp *g, int *stat, int *head) {
  const int m = g->m, n = g->n;
  for (int j = 0; j < n; ++j) {
    if (both_inf(g, j))
      stat[j] = -3;
    else if (g->clb[j] == g->cub[j])
      stat[j] = -4;
    else
      stat[j] = -1;
  }
  for (int k = 0; k < m; ++k) {
    stat[n + k] = head ? k : 0;
    if (head) head[k] = n + k;
  }
  if ((g->state & GLP_STATE_OBJROW) && g->objrowon && !(g->state & GLP_STATE_OBJCUT) &&
      stat[n - 1] < 0) {
    // Exchange the objective variable with the objective row's slack.
    int p = m - 1;
    stat[n - 1] = head ? p : 0;
    if (head) head[p] = n - 1;
    stat[n + m - 1] = -1;
  }
  ZQlogmod(g->model, 1,
           stat == g->cbas ? "\nSetting identity matrix (I) as initial basis (bhash=%llx)."
                           : "\nSetting identity matrix (I) as fallback basis (bhash=%llx).",
           0ULL);
}

// Differs from ZQI_spx_set_biden in giving fixed columns -2 instead of -4 and in leaving the
// objective variable nonbasic.
void ZQI_spx_set_biden2(glp *g, int *stat, int *head) {
  const int m = g->m, n = g->n;
  for (int j = 0; j < n; ++j) {
    if (both_inf(g, j))
      stat[j] = -3;
    else if (g->clb[j] == g->cub[j])
      stat[j] = -2;
    else
      stat[j] = -1;
  }
  for (int k = 0; k < m; ++k) {
    stat[n + k] = head ? k : 0;
    if (head) head[k] = n + k;
  }
}

void spx_note_fresh_factors(glp *g) {
  g->nobasis = 0;
  ++g->nfact;
  g->nupd = 0;
  g->fiter = 0;
  g->recompute = 0;
  // Remembers which basis the factors belong to. ZQI_spx_pupdate clears it, since an update moves
  // the factors away from this heading.
  g->factor_head.assign(g->rbas, g->rbas + g->m);
}

int spx_factor(glp *g) {
  int rc = ZQI_lu_fact(g);
  if (rc == 0) {
    spx_note_fresh_factors(g);
  } else {
    // After a failure the old heading must not pass for the one the factors match.
    g->factor_head.clear();
  }
  return rc;
}

// The basic values come first because compsol reads them from xbar.
void zqi_calc_primal(glp *g, double *out, int addper, int *npinf) {
  zqi_calc_basic_values(g, addper, npinf);
  compsol(g, g->xbar, out);
}

// Solves for the basic values with the nonbasic contributions moved to the right-hand side: a
// right side of 10, less a coefficient 2 times a variable at lower bound 3, leaves 4. The factors
// must match the current basis.
void zqi_calc_basic_values(glp *g, int addper, int *npinf) {
  const int m = g->m, n = g->n, N = n + m;
  svec *r = g->svec_a;
  for (int i = 0; i < m; ++i) r->val[i] = g->rhs[i] + (addper && g->rhsper ? g->rhsper[i] : 0.0);
  auto subtract = [&](int j, double v) {
    if (v == 0.0) return;
    const lu_spcol &c = g->col[j];
    for (int e = 0; e < c.len; ++e) r->val[c.ind[e]] -= v * c.val[e];
  };
  // Superbasic values go in here because the block pass gives status -3 a value of 0; nothing is
  // subtracted twice.
  for (int k = 0; k < g->nsbas; ++k)
    if (g->cbas[g->sbasidx[k]] == -3) subtract(g->sbasidx[k], g->sbasval[k]);
  // The value each variable takes into the right-hand side is chosen
  // without a branch on its status (a basic, free or superbasic one gives
  // 0, which subtracts nothing), and the variables of a block with a
  // nonzero value are gathered without a branch either, then subtracted in
  // index order: the statuses follow no pattern a branch could learn.
  const int *const cbas = g->cbas;
  const double *const clb = g->clb, *const cub = g->cub;
  const lu_spcol *const cols = g->col;
  double *const rv = r->val;
  constexpr int kBlock = 256;
  int lj[kBlock];
  double lv[kBlock];
  for (int j0 = 0; j0 < N; j0 += kBlock) {
    const int j1 = std::min(N, j0 + kBlock);
    std::size_t cnt = 0;
    int j = j0;
    // The helper returns the index it stopped at, and the loop below takes the rest of the block.
    j = gather_nonbasic_pairs(cbas, clb, cub, j, j1, lj, lv, cnt, nullptr);
    for (; j < j1; ++j) {
      const int s = cbas[j];
      // Reading the lower bound for -4 agrees with compsol, which reads the upper one, because a
      // fixed variable has them equal.
      const bool at_lower = (s == -1) | (s == -4), at_upper = s == -2;
      const double v = bit_select::pick(at_lower, clb[j], bit_select::keep_if(at_upper, cub[j]));
      lj[cnt] = j;
      lv[cnt] = v;
      // The pair is written regardless, but the count moves only for a nonzero value, so the next
      // pair overwrites a zero one. cnt cannot pass the block size.
      cnt += v != 0.0 ? 1 : 0;
    }
    for (std::size_t k = 0; k < cnt; ++k) {
      const lu_spcol &c = cols[lj[k]];
      const double v = lv[k];
      for (int e = 0; e < c.len; ++e) rv[c.ind[e]] -= v * c.val[e];
    }
  }
  // A negative nnz tells the solve that the right-hand side is dense.
  r->nnz = -1;
  g->svec_b->nnz = 0;
  ZQI_lu_ftran(g, r, g->svec_b, 0);
  densify(g->svec_b, m, g->xbar);
  if (npinf) *npinf = zqi_count_primal_infeas(g);
  // The record's count is current only if it was the target; a count written elsewhere leaves
  // npinf_due alone.
  if (npinf == &g->npinf) g->npinf_due = 0;
}

int zqi_count_primal_infeas(const glp *g) {
  // Counted without a branch: which basic values lie beyond a bound
  // follows no pattern a branch could learn. A basic variable without a
  // finite lower bound is not counted.
  const int m = g->m;
  const int *rbas = g->rbas;
  const double *xbar = g->xbar, *clb = g->clb, *cub = g->cub;
  const double inf = g->inf, reps = g->reps;
  int cnt = 0;
  for (int p = 0; p < m; ++p) {
    const int j = rbas[p];
    const double v = xbar[p], dl = v - clb[j];
    // With bounds [0, 5] and reps 1e-6, -0.1 counts as below and 5.1 as above, while 5 does not
    // count.
    const bool below = dl < -reps, above = (dl >= reps) & (v - cub[j] >= reps);
    cnt += (clb[j] > -inf) & (below | above) ? 1 : 0;
  }
  return cnt;
}

// Builds the point of all n + m variables from bounds, basic values and superbasic values, then
// undoes scaling and flips. out may be the record's own x.
void compsol(glp *g, const double *xb, double *out) {
  const int m = g->m, n = g->n, N = n + m;
  // The record's fields in locals: the stores into `out` could otherwise
  // reach the bound at infinity and force it to be read again each time.
  const int *cbas = g->cbas;
  const double *clb = g->clb, *cub = g->cub;
  const bool addlb = g->addlb != 0;
  const double inf = g->inf;
  auto value = [&](int j) {
    const int s = cbas[j];
    if (s == -4 || s == -2) return cub[j];
    if (s == -1) return clb[j];
    if (s == -3) return 0.0;
    // With addlb the basic values are kept relative to a finite lower bound: 3 over a bound of 2
    // gives 5.
    if (s >= 0 && s < m) return xb[s] + (addlb && clb[j] > -inf ? clb[j] : 0.0);
    return 0.0;
  };
  const bool unscale = g->scale && g->cscal && g->rscal;
  if (unscale && g->nsbas == 0) {
    // No superbasic value to put in first: each value is unscaled as it is
    // formed (the same product or quotient the pass below forms).
    const double *cs = g->cscal, *rs = g->rscal;
    for (int j = 0; j < n; ++j) out[j] = value(j) * cs[j];
    for (int i = 0; i < m; ++i) out[n + i] = value(n + i) / rs[i];
  } else {
    for (int j = 0; j < N; ++j) out[j] = value(j);
    // sbasval holds scaled values, so they have to be in place before the unscaling below.
    superbasic_values(g, out);
    if (unscale) {
      for (int j = 0; j < n; ++j) out[j] *= g->cscal[j];
      for (int i = 0; i < m; ++i) out[n + i] /= g->rscal[i];
    }
  }
  for (int k = 0; k < g->nflip; ++k) out[g->flipidx[k]] = -out[g->flipidx[k]];
  if (out == g->x) g->x_due = 0;
}

int spx_record_npinf(glp *g) {
  // The count is taken when first asked for and kept until npinf_due is set again.
  if (g->npinf_due) {
    g->npinf = zqi_count_primal_infeas(g);
    g->npinf_due = 0;
  }
  return g->npinf;
}

double *spx_record_point(glp *g) {
  // Rebuilds the point only when it is out of date; the result is null without a record or a point
  // array.
  if (g && g->x && g->x_due) compsol(g, g->xbar, g->x);
  return g ? g->x : nullptr;
}

// Slacks cost nothing, and a flipped column's cost changes sign with the column. out needs n + m
// entries.
void zqi_calc_objv(glp *g, const double *cost, double *out) {
  const int n = g->n, m = g->m;
  for (int j = 0; j < n; ++j) out[j] = cost[j];
  for (int i = 0; i < m; ++i) out[n + i] = 0;
  for (int k = 0; k < g->nflip; ++k) out[g->flipidx[k]] = -out[g->flipidx[k]];
}

// Here m and n are the sizes before the presolve, and map gives for each row and column its
// reduced index or a negative code. With g null, just the removed rows and columns and the
// substitutions are filled in.
void postsol(glp *g, int m, int n, const spx_premap *map, int *stat, double *values) {
  if (!map) return;
  if (g) {
    compsol(g, g->xbar, g->x);
    for (int i = 0; i < m; ++i) {
      int v = map->rowmap[i];
      // sbidx serves as a table from reduced row to original row, so basic positions come out in
      // original numbering: if reduced row 0 was row 3, position 0 becomes 3.
      if (v >= 0 && v < g->m) g->sbidx[v] = i;
    }
  }
  for (int r = 0; r < n; ++r) {
    int w = map->colmap[r];
    if (w == -1 || w == -2) {
      stat[r] = -1;
    } else if (w <= -3) {
      // Codes from -3 down hold a basic position: -5 gives position 2.
      stat[r] = -3 - w;
    } else if (g) {
      values[r] = g->x[w];
      stat[r] = g->cbas[w] < 0 ? g->cbas[w] : g->sbidx[g->cbas[w]];
    }
  }
  for (int u = 0; u < m; ++u) {
    int v = map->rowmap[u];
    if (v <= -3) {
      stat[n + u] = -1;
      values[n + u] = 0;
    } else if (v < 0) {
      // For rows, codes -1 and -2 mean that the removed row's slack is basic in its own row.
      stat[n + u] = u;
      values[n + u] = 0;
    } else if (g) {
      int s = g->cbas[g->n + v];
      if (s < 0) {
        stat[n + u] = s;
        values[n + u] = 0;
      } else {
        stat[n + u] = g->sbidx[s];
        values[n + u] = g->x[g->n + v];
      }
    }
  }
  // Substitutions are undone last to first, so a formula finds the columns substituted after it
  // already valued. The first entry names the target and its constant: constant 4 and a term 2
  // times 3 give 10.
  for (int k = map->nsub - 1; k >= 0; --k) {
    int t0 = map->subbeg[k];
    int target = map->subcol[t0];
    double v = map->subval[t0];
    for (int t = t0 + 1; t < map->subbeg[k + 1]; ++t) v += map->subval[t] * values[map->subcol[t]];
    values[target] = v;
  }
}

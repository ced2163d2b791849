// Checking aids beside the solve entry: ZQverifyOptimality recomputes the
// residuals, the objective gap and the complementarity of a basic optimal
// LP solution and logs what exceeds 1e-8; ZQcompareModels compares two
// models (and their resident simplex work records) entry by entry and logs
// the first difference. Every comparison of doubles is exact: a NaN on
// either side counts as a difference.
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimize/mosek.h"
#include "simplex/glp.h"

namespace {

// Magnitude that stands for "no bound" here: a lower bound of -1e30 or an upper bound of 1e30 adds
// nothing to the dual objective below.
constexpr double kInf = 1e30;

// Written as a negated equality rather than a != b to make the NaN rule plain: a NaN equals
// nothing, not even another NaN, so it counts as different.
bool differ(double a, double b) { return !(a == b); }

// Sign rule for row slacks, with activity + slack = rhs: an 'L' row needs slack >= 0 and a 'G' row
// slack <= 0. Other row types are not tested here.
bool violates(char type, double s) { return (type == 'L' && s < 0) || (type == 'G' && s > 0); }

// Returns a sum of squares, not a norm; the caller takes the root. `w` is scratch indexed by row,
// so it must hold at least ncons entries; it is cleared here and then gathers the row activities
// column by column.
double primal_residual(const ZQmodel *m, const ZQsol *s, std::vector<double> &w) {
  const int nr = m->ncons, nc = m->nvars;
  double P = 0;
  std::fill(w.begin(), w.end(), 0.0);
  for (int j = 0; j < nc; ++j) {
    const double x = s->x[j];
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      w[m->arow[p]] += m->acoef[p] * x;
    // A bound violation enters squared: x = -0.5 with lower bound 0 adds 0.25.
    if (x < m->lb[j]) P += (m->lb[j] - x) * (m->lb[j] - x);
    if (x > m->ub[j]) P += (m->ub[j] - x) * (m->ub[j] - x);
  }
  for (int i = 0; i < nr; ++i) {
    // The slack of an equality row is not added to its activity, so the activity alone has to meet
    // the right-hand side in the last loop.
    if (m->contype[i] == 'E') continue;
    // A slack of the wrong sign is charged on its own, yet still joins the activity, so the row
    // equation is tested separately from the sign.
    if (violates(m->contype[i], s->slack[i])) P += s->slack[i] * s->slack[i];
    w[i] += s->slack[i];
  }
  for (int i = 0; i < nr; ++i) {
    const double d = m->rhs[i] - w[i];
    // Row differences up to 1e-12 are dropped as rounding noise, so many tiny ones cannot add up
    // to a reported error.
    if (std::fabs(d) > 1e-12) P += d * d;
  }
  return P;
}

// Sum of squares of c - (d + A'y) over the columns, plus the squares of row duals with the wrong
// sign: y must be <= 0 on an 'L' row and >= 0 on a 'G' row.
double dual_residual(const ZQmodel *m, const ZQsol *s) {
  double D = 0;
  for (int j = 0; j < m->nvars; ++j) {
    double w = s->dj[j];
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      w += m->acoef[p] * s->y[m->arow[p]];
    D += (m->cost[j] - w) * (m->cost[j] - w);
  }
  for (int i = 0; i < m->ncons; ++i) {
    const double y = s->y[i];
    if ((m->contype[i] == 'L' && y > 0) || (m->contype[i] == 'G' && y < 0)) D += y * y;
  }
  return D;
}

// Logs at the model's LP print level (0 keeps it silent).
#define VERIFY_LOG(m, ...) \
  do {                     \
    if ((m)->SplexPam_->lp_printlevel > 0) ZQlogmod((m), 1, __VA_ARGS__); \
  } while (0)

// Compares columns through their own start positions, so two matrices stored at different offsets
// still match. The order of entries inside a column does matter: the same entries listed in
// another order are reported as a difference.
bool columns_differ(ZQmodel *a, int n, const int *beg_a, const int *len_a, const int *row_a,
                    const double *val_a, const int *beg_b, const int *len_b, const int *row_b,
                    const double *val_b, const char *prefix) {
  for (int j = 0; j < n; ++j) {
    // Lengths come first because the loops below run over a's length and read b's entries with it.
    if (len_a[j] != len_b[j]) {
      VERIFY_LOG(a, "\n%sError: Number of nonzeros in column %d do not match\n", prefix, j);
      return true;
    }
    for (int k = 0; k < len_a[j]; ++k)
      if (row_a[beg_a[j] + k] != row_b[beg_b[j] + k]) {
        VERIFY_LOG(a, "\n%sError: Row indices in column %d do not match\n", prefix, j);
        return true;
      }
    for (int k = 0; k < len_a[j]; ++k)
      if (differ(val_a[beg_a[j] + k], val_b[beg_b[j] + k])) {
        VERIFY_LOG(a, "\n%sError: Coefficients in column %d do not match\n", prefix, j);
        return true;
      }
  }
  return false;
}

// Stops at the first differing column, testing cost, then lower, then upper bound. `prefix` goes
// in front of the message, which tells work record findings ("G") from model findings.
bool bounds_differ(ZQmodel *a, int n, const double *ca, const double *cb, const double *la,
                   const double *lb, const double *ua, const double *ub, const char *prefix) {
  for (int j = 0; j < n; ++j) {
    if (differ(ca[j], cb[j])) {
      VERIFY_LOG(a, "\n%sError: Objective coefficients differ for column %d\n", prefix, j);
      return true;
    }
    if (differ(la[j], lb[j])) {
      VERIFY_LOG(a, "\n%sError: Lower bounds differ for column %d\n", prefix, j);
      return true;
    }
    if (differ(ua[j], ub[j])) {
      VERIFY_LOG(a, "\n%sError: Upper bounds differ for column %d\n", prefix, j);
      return true;
    }
  }
  return false;
}

// The counts are compared before anything else, since ga's counts index gb's arrays from then on.
void compare_work_records(ZQmodel *a, const glp *ga, const glp *gb) {
  if (ga->m != gb->m) {
    VERIFY_LOG(a, "\nGError: Number of constraints do not match\n");
    return;
  }
  if (ga->n != gb->n) {
    std::printf("GError: Number of variables do not match\n");
    return;
  }
  // The matrix check covers n + m columns of the record, while cost and bounds at the end are
  // compared for the first n only.
  const int total = ga->n + ga->m;
  for (int j = 0; j < total; ++j) {
    const lu_spcol &x = ga->col[j], &y = gb->col[j];
    if (x.len != y.len) {
      VERIFY_LOG(a, "\nGError: Number of nonzeros in column %d do not match\n", j);
      return;
    }
    for (int k = 0; k < x.len; ++k)
      if (x.ind[k] != y.ind[k]) {
        VERIFY_LOG(a, "\nGError: Row indices in column %d do not match\n", j);
        return;
      }
    for (int k = 0; k < x.len; ++k)
      if (differ(x.val[k], y.val[k])) {
        VERIFY_LOG(a, "\nGError: Coefficients in column %d do not match\n", j);
        return;
      }
  }
  for (int i = 0; i < ga->m; ++i)
    if (differ(ga->rhs[i], gb->rhs[i])) {
      VERIFY_LOG(a, "\nGError: RHS coefficients do not match for constraint %d\n", i);
      return;
    }
  bounds_differ(a, ga->n, ga->objv, gb->objv, ga->clb, gb->clb, ga->cub, gb->cub, "G");
}

}  // namespace

// A return of 0 means the check ran, not that it passed: excessive residuals appear only in the
// log, and only when the print level is above 0.
int ZQverifyOptimality(ZQmodel *m) {
  if (!m || !m->sol) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQsol *s = m->sol;
  const int ps = s->primal_status;
  if (ps != ZQ_STATUS_OPTIMAL && ps != ZQ_STATUS_BASIC_OPTIMAL && ps != ZQ_STATUS_FEASIBLE) {
    VERIFY_LOG(m, "\nsolution status=%d\n", ps);
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  // An acceptable primal status is not enough; the model status itself must be basic optimal.
  if (s->model_status != ZQ_STATUS_BASIC_OPTIMAL) return ZQERR_INFO_NOT_AVAILABLE;
  std::vector<double> w;
  try {
    w.assign(static_cast<size_t>(std::max(m->nvars, m->ncons)) + 1, 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const double P = std::sqrt(primal_residual(m, s, w));
  const double D = std::sqrt(dual_residual(m, s));
  // Both sums leave out the model's objective constant, so it cannot affect the gap.
  double pobj = 0, dobj = 0;
  for (int j = 0; j < m->nvars; ++j) pobj += m->cost[j] * s->x[j];
  for (int i = 0; i < m->ncons; ++i) dobj += m->rhs[i] * s->y[i];
  for (int j = 0; j < m->nvars; ++j) {
    const double l = m->lb[j], u = m->ub[j], d = s->dj[j];
    // A positive reduced cost prices the lower bound, a negative one the upper: l = 2 with d = 3
    // adds 6. Infinite bounds are skipped, as their product would swamp the sum.
    if (l != 0 && l != -kInf && d > 0) dobj += l * d;
    if (u != 0 && u != kInf && d < 0) dobj += u * d;
  }
  // The added 1 keeps the divisor above zero when both objectives are 0. For 100 against 99 the
  // gap is 1/101, about 0.0099.
  const double E = std::fabs(pobj - dobj) / (std::max(std::fabs(pobj), std::fabs(dobj)) + 1);
  if (P > 1e-8 || D > 1e-8 || E > 1e-8) {
    VERIFY_LOG(m, "\nPerror=%e  Derror=%e  OPTerror=%e\n", P, D, E);
    VERIFY_LOG(m, "\nWARNING: Dobj=%e  Pobj=%e\n", dobj, pobj);
  }
  double PC = 0, DC = 0;
  for (int j = 0; j < m->nvars; ++j) {
    const double x = s->x[j], prod = std::fabs(x) * std::fabs(s->dj[j]);
    // Only a column away from both bounds counts, since there the reduced cost should vanish: x =
    // 2 in [0, 5] with d = 0.1 adds 0.2.
    if (std::fabs(x - m->lb[j]) > 1e-13 && std::fabs(x - m->ub[j]) > 1e-13 && prod > 1e-14)
      PC += prod;
  }
  for (int i = 0; i < m->ncons; ++i) DC += std::fabs(s->y[i]) * std::fabs(s->slack[i]);
  if (DC > 1e-8 || PC > 1e-8) VERIFY_LOG(m, "\nDC=%e  PC=%e\n", DC, PC);
  return 0;
}

// Returns 0 whether or not the models match, null arguments included, so the result is found only
// in the printed output. The print level of `a` governs the logged messages.
int ZQcompareModels(ZQmodel *a, ZQmodel *b) {
  if (!a || !b) return 0;
  if (a->ncons != b->ncons) {
    VERIFY_LOG(a, "\nError: Number of constraints do not match\n");
    return 0;
  }
  if (a->nvars != b->nvars) {
    std::printf("Error: Number of variables do not match\n");
    return 0;
  }
  if (columns_differ(a, a->nvars, a->acol_beg, a->acol_len, a->arow, a->acoef, b->acol_beg,
                     b->acol_len, b->arow, b->acoef, ""))
    return 0;
  for (int i = 0; i < a->ncons; ++i) {
    if (differ(a->rhs[i], b->rhs[i])) {
      VERIFY_LOG(a, "\nError: RHS coefficients do not match for constraint %d\n", i);
      return 0;
    }
    if (a->contype[i] != b->contype[i]) {
      VERIFY_LOG(a, "\nError: Constaint types do not match for constraint %d\n", i);
      return 0;
    }
  }
  if (bounds_differ(a, a->nvars, a->cost, b->cost, a->lb, b->lb, a->ub, b->ub, "")) return 0;
  // Work records are compared only when both models hold one; a record on one side alone is not
  // reported.
  if (a->glp_ && b->glp_) compare_work_records(a, a->glp_, b->glp_);
  return 0;
}

// The successive-LP warm start of the local solve: before the kit runs it
// either answers the model outright (infeasible or unbounded linear part,
// limits, or nonlinearity confined to definitional rows that one linear
// program settles) or leaves a start point in the solution block. It works
// on the model itself - nonlinear elements, penalty columns, right-hand
// sides, bounds, the start point - and undoes every change to the data
// before it returns; the nonlinear elements keep the last values written.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/lmat.h"
#include "model/model_access.h"
#include "model/model_lmat.h"
#include "nlp/nlp.h"
#include "nlp/warm.h"
#include "tarvo.h"

namespace {

constexpr double kStartValue = 1.333;   // start of the penalty path without a start point
constexpr double kHugePartial = 1e20;
constexpr double kNearBound = 1e-4;
constexpr double kSmallNudge = 0.1234;
constexpr double kProbeStep = 0.2, kProbeGradient = 1e5, kProbeLimit = 1e20;
constexpr double kProbeUnbounded = -1e30, kProbeStart = 1e10;
constexpr int kProbeSteps = 100;
constexpr double kInfinite = 1e30;
constexpr int kEvalValue = 1;

bool nonlinear_row(const ZQmodel *m, int i) { return m->nlp_rowcnt && m->nlp_rowcnt[i] > 0; }

bool has_nonlinear_part(const ZQmodel *m) {
  if (m->nnlp_obj_nnz > 0) return true;
  for (int i = 0; i < m->ncons; ++i)
    if (nonlinear_row(m, i)) return true;
  return false;
}

// Both paths stop on these statuses without going on to use the program's point. Infeasible and
// unbounded are left out because the callers treat them differently: the definitional path takes
// both as answers, the penalty path only the infeasible one.
bool finishing(int st) {
  return st == WARM_ITER_LIMIT || st == WARM_FAILED || st == WARM_MEMORY ||
         st == WARM_INTERRUPT || st == WARM_TIME_LIMIT;
}

// The model's start point, detached for the penalty path and put back on
// every way out.
struct StartPoint {
  ZQmodel *m;
  // While detached, this pointer stands in for m->var_start, so the penalty path reads the start
  // values from here.
  double *saved;
  int capacity;
  bool detached = false;
  explicit StartPoint(ZQmodel *model) : m(model), saved(model->var_start), capacity(model->nvars_alloc) {}
  void detach() {
    if (detached) return;
    m->var_start = nullptr;
    detached = true;
  }
  void reattach() { restore_var_startpoint(); }
  // The detached flag makes repeated calls harmless, so the explicit calls and the destructor can
  // overlap. If the column arrays were enlarged in the meantime, the block is grown to the new
  // nvars_alloc before it goes back.
  void restore_var_startpoint() {
    if (!detached) return;
    detached = false;
    if (saved && m->nvars_alloc > capacity) {
      if (auto *grown = static_cast<double *>(std::realloc(saved, sizeof(double) * m->nvars_alloc)))
        saved = grown, capacity = m->nvars_alloc;
    }
    m->var_start = saved;
  }
  ~StartPoint() { restore_var_startpoint(); }
};

// Penalty columns added for the call, deleted on every way out.
struct Penalties {
  ZQmodel *m;
  int k = 0;
  int remove() {
    const int rc = delete_penalties(m, k);
    // Cleared so that a later call, or the destructor, does not delete the same columns again.
    k = 0;
    return rc;
  }
  ~Penalties() { remove(); }
};

// ---- final placement --------------------------------------------------------------

void into_bounds(const ZQmodel *m, double *x) {
  for (int j = 0; j < m->nvars; ++j) {
    const double l = m->lb[j], u = m->ub[j];
    // A violated bound puts the value inside the box, one unit from that bound but at most halfway
    // across. With x = 5 and bounds 0 and 3 the result is max(2, 1.5) = 2; with bounds 2.5 and 3
    // it is max(2, 2.75) = 2.75.
    if (x[j] > u) x[j] = std::max(u - 1, (u + l) / 2);
    else if (x[j] < l) x[j] = std::min((u + l) / 2, l + 1);
  }
}

// Linearises at x; false on an evaluation error. *G the largest partial.
bool linearise(ZQmodel *m, const double *x, double *G) {
  // The caller gets back just the error flag and G; the two arrays are scratch. The call also
  // rewrites the model's nonlinear elements, which the unboundedness probe relies on when it reads
  // m->cost afterwards.
  std::vector<double> d(static_cast<size_t>(m->nvars) + 1);
  std::vector<int> c(static_cast<size_t>(m->nvars) + 1);
  int errors = 0;
  ZQupdateNLPelements(m, x, nullptr, &errors, d.data(), c.data(), G, nullptr);
  return errors == 0;
}

// Moves values off their bounds, where partials can blow up. With bounds 0 and 10, a value at 0
// goes to 0.1234, or to 1 when a partial was huge; a value at 10 goes to 9 in the huge case and
// otherwise stays.
void nudge(const ZQmodel *m, double *x, bool big_partial) {
  for (int j = 0; j < m->nvars; ++j) {
    const double l = m->lb[j], u = m->ub[j];
    if (x[j] <= l + kNearBound) x[j] = std::min(x[j] + (big_partial ? 1.0 : kSmallNudge), u);
  }
  if (!big_partial) return;
  for (int j = 0; j < m->nvars; ++j)
    if (x[j] >= m->ub[j] - kNearBound) x[j] = std::max(m->lb[j], x[j] - 1);
}

// Places x (the model's n columns) into the solution block; `own` is the
// model's own start point when it is at hand for the fallback.
void final_placement(ZQmodel *m, std::vector<double> &x, const double *own, int *status) {
  ZQsol *sol = m->sol;
  into_bounds(m, x.data());
  int errors = 0;
  ZQcalObjective(m, x.data(), &errors);
  // A point at which the objective or a row cannot be evaluated is dropped here: sol->x and the
  // status stay as they were.
  if (errors) return;
  ZQcalSlacks(m, x.data(), sol->slack, &errors, 0, 0);
  if (errors) return;
  double G = 0.0, f = 0.0;
  int e2 = 0;
  f = ZQcalObjective(m, x.data(), &e2);
  bool ok = linearise(m, x.data(), &G);
  // A huge objective alone asks for the small nudge, a huge partial for the large one. The large
  // nudge gets one more try if a partial is still huge after the first.
  if (ok && (G >= kHugePartial || std::fabs(f) >= kHugePartial)) {
    nudge(m, x.data(), G >= kHugePartial);
    ok = linearise(m, x.data(), &G);
    if (ok && G >= kHugePartial) nudge(m, x.data(), true), ok = linearise(m, x.data(), &G);
  }
  // A point with huge partials is still accepted when there is no own start to fall back on; one
  // that fails to linearise is not.
  if (ok && (G < kHugePartial || !own)) {
    std::copy(x.begin(), x.begin() + m->nvars, sol->x);
    return;
  }
  if (own) {
    std::copy(own, own + m->nvars, sol->x);
    *status = WARM_OWN_START;
  }
}

// ---- the definitional path ---------------------------------------------------------

struct RhsChange {
  std::vector<int> rows;
  std::vector<double> rhs;
};

// The two arrays run in parallel and hold the values from before the change. They are not cleared,
// so a second call would just write the same values again.
void put_back_rhs(ZQmodel *m, const RhsChange &ch) {
  if (ch.rows.empty()) return;
  ZQsol *sol = m->sol;
  m->sol = nullptr;  // the restore must leave the solution block alone
  ZQmodifyRHS(m, static_cast<int>(ch.rows.size()), ch.rows.data(), ch.rhs.data());
  m->sol = sol;
}

// Rows whose nonlinear columns are all fixed take their nonlinear value into
// the right-hand side. Returns 0, or the failing row + 1 (changes put back).
int fold_fixed_rows(ZQmodel *m, RhsChange &ch) {
  if (!m->nlp_rowmat && m->ncons > 0) m->nlp_rowmat = lmat_get_arow_model_nlp(m, 0);
  const lmat *a = m->nlp_rowmat;
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(m->cb_fde);
  if (!a || !fde) return 0;
  // Kept at zero except for the columns of the row being evaluated, which are set just before the
  // call and cleared right after it. Otherwise one row's fixed values would leak into the next
  // evaluation.
  std::vector<double> z(static_cast<size_t>(m->nvars) + 1, 0.0);
  for (int i = 0; i < m->ncons; ++i) {
    const int beg = a->starts[i], end = a->starts[i + 1];
    if (beg == end) continue;
    bool all_fixed = true;
    for (int p = beg; p < end; ++p) all_fixed = all_fixed && m->lb[a->indices[p]] == m->ub[a->indices[p]];
    if (!all_fixed) continue;
    // Example: x * y <= 10 with x fixed at 2 and y at 3 gives v = 6 and fixed_sum = 5, so the new
    // right-hand side is 10 - 6 + 5 = 9. The LP row already counts 2 + 3, which leaves 4 for the
    // linear part, the same as 10 - 6.
    double fixed_sum = 0.0;
    for (int p = beg; p < end; ++p) z[a->indices[p]] = m->lb[a->indices[p]], fixed_sum += m->lb[a->indices[p]];
    double v = 0.0;
    int nfail = 0;
    fde(m, m->cb_fde_data, 0, i, kEvalValue, z.data(), 1, nullptr, 0, &v, nullptr, &nfail);
    for (int p = beg; p < end; ++p) z[a->indices[p]] = 0.0;
    if (nfail || !std::isfinite(v)) {
      put_back_rhs(m, ch);
      return i + 1;
    }
    // The LP row holds 1.0 for each fixed nonlinear column; the rest of the
    // row's value at those columns moves to the right-hand side.
    const double b = m->rhs[i] - v + fixed_sum;
    if (b == m->rhs[i]) continue;
    // The old value is recorded before the change, so that the undo below covers this row too if
    // the change fails.
    ch.rows.push_back(i), ch.rhs.push_back(m->rhs[i]);
    if (int rc = ZQmodifyRHS(m, 1, &i, &b)) {
      put_back_rhs(m, ch);
      // The sign tells the caller which failure it was: a positive result is a row index plus one,
      // a negative one is an error code with its sign turned.
      return -rc;
    }
  }
  return 0;
}

struct DefPairs {
  int pairs = 0, flag = 0;
  std::vector<int> chosen, col_of_row, row_of_col;
};

int definitional_path(ZQmodel *m, DefPairs &d, int *status, int *final_flag, int *row,
                      std::vector<double> &x) {
  // Has to come before the folding, whose arithmetic counts on a coefficient of 1.0 for each
  // nonlinear column.
  if (int rc = ZQsetNLPelementsOne(m)) return rc;
  RhsChange ch;
  const int failed = fold_fixed_rows(m, ch);
  if (failed < 0) return -failed;
  if (failed > 0) {
    *row = failed, *status = WARM_FAILED;
    return 0;
  }
  x.assign(static_cast<size_t>(m->nvars), 0.0);
  for (int j = 0; j < m->nvars; ++j)
    if (m->lb[j] == m->ub[j]) x[j] = m->lb[j];
  *final_flag = 1;
  int lp_status = 14;
  const int rc = TLPoptimize(m, &lp_status, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0);
  set_old_solstatus(lp_status, rc, status);
  // Done before the status is looked at, because several returns follow and the later evaluations
  // need the original right-hand sides. The solution block is kept out of it, so the point can
  // still be read.
  put_back_rhs(m, ch);
  if (finishing(*status)) return rc;
  ZQgetPrimalSolution(m, x.data());
  if (*status == WARM_UNBOUNDED || *status == WARM_INFEASIBLE) return 0;
  if (d.pairs > 0) {
    int result = 0;
    if (int e = cmekadjv(m, x.data(), d.chosen.data(), d.pairs, &result, d.col_of_row.data()))
      return e;
    if (result > 0) {
      // The point was not settled: the kit solves the model instead.
      *status = WARM_FAILED, *final_flag = 0;
      if (result > 1) *row = result - 2;
      return 0;
    }
  }
  if (*status == WARM_USABLE) {
    ZQsol *sol = m->sol;
    std::copy(x.begin(), x.end(), sol->x);
    sol->primal_status = 1;
    int errors = 0;
    // The slacks are computed first because cmekdual is handed them along with the dual values.
    ZQcalSlacks(m, x.data(), sol->slack, &errors, 0, 0);
    cmekdual(d.pairs, d.chosen.data(), sol->y, sol->slack);
    return 0;
  }
  *final_flag = 0, *status = WARM_USABLE;
  // Any other outcome offers x as a start point: with the flag at 0 and this status, the caller
  // goes on to the final placement.
  return 0;
}

// ---- the penalty path --------------------------------------------------------------

bool every_row_nonlinear(const ZQmodel *m) {
  for (int i = 0; i < m->ncons; ++i)
    if (!nonlinear_row(m, i)) return false;
  // Also true for a model without rows, so such a model skips the first linear program when it has
  // a start point.
  return true;
}

// The first linear program (with its zero-objective phase); true when the
// path goes on.
bool first_lp(ZQmodel *m, int k, int *status, int *final_flag, int *feas, int *rc) {
  int lp_status = 14;
  std::vector<int> cols(static_cast<size_t>(m->nvars) + 1);
  std::vector<double> partials(static_cast<size_t>(m->nvars + m->ncons) + 1);
  const int n = m->nvars, dn = m->nvars + m->ncons;
  *rc = TLPoptimize(m, &lp_status, -1, k, nullptr, cols.data(), partials.data(), n, dn, 0);
  if (!*rc && (lp_status == 6 || lp_status == 4)) {
    *feas = 1;
    *rc = TLPoptimize(m, &lp_status, -1, k, nullptr, cols.data(), partials.data(), n, dn, 1);
  }
  // Translated after the possible second run, so the status describes the last program solved.
  set_old_solstatus(lp_status, *rc, status);
  if (finishing(*status)) {
    // Limits and interrupts are final results. A plain failure leaves the flag at 0, and since x
    // is still empty the caller places no point.
    if (*status != WARM_FAILED) *final_flag = 1;
    return false;
  }
  if (*status == WARM_INFEASIBLE) {
    *final_flag = 1;
    *rc = 0;
    return false;
  }
  // An unbounded linear program also ends up here: it does not settle the nonlinear model, so the
  // path goes on.
  return true;
}

void probe_column(ZQmodel *m, std::vector<double> &x, int j, double s, double dir, double *f) {
  // The step doubles after each improvement: from 0 upwards x goes to 0.2, 0.6, 1.4. A step that
  // would reach a finite bound is cut to half the remaining distance, so with an upper bound of 1
  // the value after 0.6 is 0.8, then 0.9.
  double d = kProbeStep * dir;
  for (int steps = 0; steps < kProbeSteps && s * *f > kProbeUnbounded; ++steps) {
    if (dir > 0 ? x[j] >= kProbeLimit : x[j] <= -kProbeLimit) break;
    const double old = x[j];
    double nx = old + d;
    const double bound = dir > 0 ? m->ub[j] : m->lb[j];
    if ((dir > 0 ? bound < kInfinite && nx >= bound : bound > -kInfinite && nx <= bound))
      d = (bound - old) * 0.5, nx = old + d;
    x[j] = nx;
    int errors = 0;
    const double fn = ZQcalObjective(m, x.data(), &errors);
    // The factor s turns maximisation into minimisation. The first step that fails or does not
    // improve is taken back, so x and *f still belong together on return.
    if (errors || s * fn >= s * *f) {
      x[j] = old;
      break;
    }
    *f = fn, d *= 2;
  }
}

// Unboundedness probe of a model without rows.
void probe_unbounded(ZQmodel *m, std::vector<double> &x, int *status, int *final_flag) {
  const double s = m->objsense == ZQ_MAX ? -1.0 : 1.0;
  int errors = 0;
  double f = ZQcalObjective(m, x.data(), &errors);
  if (errors) return;
  auto unbounded = [&] {
    if (s * f > kProbeUnbounded) return false;
    m->sol->pobj = f, *final_flag = 1, *status = WARM_UNBOUNDED;
    return true;
  };
  // The probe is skipped when the objective is already final or starts out too poor.
  if (unbounded() || !(s * f < kProbeStart)) return;
  double G = 0.0;
  if (!linearise(m, x.data(), &G)) return;
  for (int j = 0; j < m->nvars; ++j) {
    // The gradient is taken once, at the starting point, and is not refreshed as columns move.
    // When maximising with a cost of 2e5, g is -2e5 and the column is pushed upwards; slopes of at
    // most 1e5 in size are ignored.
    const double g = s * m->cost[j];
    if (g < -kProbeGradient) probe_column(m, x, j, s, 1.0, &f);
    else if (g > kProbeGradient) probe_column(m, x, j, s, -1.0, &f);
    if (unbounded()) return;
  }
}

int penalty_path(ZQmodel *m, StartPoint &sp, Penalties &pen, const unsigned char *marks, int pass,
                 int *status, int *final_flag, std::vector<double> &x) {
  // Detached before the penalty columns are added, so the programs solved on this path run without
  // the model's start point.
  sp.detach();
  if (int rc = add_penalties_prob(m, &pen.k, 0, nullptr, WARM_PENALTY_WEIGHT)) return rc;
  // The penalty columns are the last k, so indices below own are the model's columns. The bounds
  // are copied after the addition in order to cover both groups.
  const int n = m->nvars, own = n - pen.k;
  const std::vector<double> l(m->lb, m->lb + n), u(m->ub, m->ub + n);
  int feas = 0;
  if (!(sp.saved && every_row_nonlinear(m))) {
    int rc = 0;
    if (!first_lp(m, pen.k, status, final_flag, &feas, &rc)) {
      if (*status == WARM_INFEASIBLE)
        for (int i = 0; i < m->ncons; ++i)
          if (nonlinear_row(m, i)) m->sol->slack[i] = 0.0;
      return rc;
    }
  }
  x.assign(static_cast<size_t>(n), kStartValue);
  if (sp.saved) {
    std::copy(sp.saved, sp.saved + own, x.begin());
    std::fill(x.begin() + own, x.end(), 0.0);
  }
  // Clips only the model's columns: the default 1.333 becomes 2 under bounds 2 and 5, and 1 under
  // bounds 0 and 1.
  for (int j = 0; j < own; ++j) x[j] = std::min(std::max(x[j], l[j]), u[j]);
  WarmCtx c{m, pen.k, WARM_PENALTY_WEIGHT, 1e6, marks, pass, feas, {}, {}};
  double bigm = 1e6;
  model_get_dou_param(m, ZQ_DPARAM_LP_BIGM, &bigm);
  c.B = bigm;
  c.r.assign(static_cast<size_t>(m->ncons) + 1, 0.0);
  c.flags.assign(static_cast<size_t>(m->ncons) + 1, 0.0);
  std::vector<double> xp(static_cast<size_t>(n), 0.0);
  const int rc = cmekslp(c, status, x.data(), xp.data(), l.data(), u.data());
  if (m->ncons == 0) probe_unbounded(m, x, status, final_flag);
  return rc;
}

}  // namespace

int mark_nlp(ZQmodel *m, unsigned char *marks, int *nmarked, int *nlrows) {
  *nmarked = 0, *nlrows = 0;
  std::fill(marks, marks + m->nvars, 0);
  for (int i = 0; i < m->ncons; ++i)
    if (nonlinear_row(m, i)) ++*nlrows;
  // The cursor walks the objective's column list alongside j, which needs that list in ascending
  // order. A column that is nonlinear in both the rows and the objective gets both bits but counts
  // once.
  int cursor = 0;
  for (int j = 0; j < m->nvars; ++j) {
    if (m->nlp_len && m->nlp_len[j] > 0) marks[j] |= MARK_NL_ROWS;
    while (cursor < m->nnlp_obj_nnz && m->nlp_obj_col[cursor] < j) ++cursor;
    if (cursor < m->nnlp_obj_nnz && m->nlp_obj_col[cursor] == j) marks[j] |= MARK_NL_OBJ;
    if (marks[j]) ++*nmarked;
  }
  return 0;
}

// On return *final_flag is -1 when there is nothing nonlinear to do, 1 when the status is the
// answer, and 0 when the solve still has to go on.
int zq_mektryl(ZQmodel *m, int *status, int *final_flag, int *row, int pass) {
  *row = 0;
  if (!m->sol)
    if (int rc = ZQallocateSolution(m)) return rc;
  *final_flag = 0, *status = WARM_FAILED;
  if (!has_nonlinear_part(m)) {
    *final_flag = -1;
    return 0;
  }
  // Both guards live outside the try block, so they survive an allocation failure and the cleanup
  // after it can use them.
  StartPoint sp(m);
  Penalties pen{m};
  int rc = 0;
  try {
    std::vector<unsigned char> marks(static_cast<size_t>(m->nvars) + 1, 0);
    int nmarked = 0, nlrows = 0;
    mark_nlp(m, marks.data(), &nmarked, &nlrows);
    DefPairs d;
    d.chosen.assign(static_cast<size_t>(m->ncons) + 1, 0);
    d.col_of_row.assign(static_cast<size_t>(m->ncons) + 1, 0);
    d.row_of_col.assign(static_cast<size_t>(m->nvars) + 1, 0);
    cmekmodl(m, 0, &d.pairs, d.chosen.data(), d.col_of_row.data(), d.row_of_col.data(), &d.flag,
             marks.data());
    std::vector<double> x;
    const bool definitional = d.flag != 0;
    rc = definitional ? definitional_path(m, d, status, final_flag, row, x)
                      : penalty_path(m, sp, pen, marks.data(), pass, status, final_flag, x);
    // Removed before the placement so that m->nvars is the model's own count again; x may still
    // carry the penalty values at its end, and these are not copied. A deletion error is reported
    // only if nothing failed earlier.
    const int del = pen.remove();
    if (!rc) rc = del;
    // Must precede the placement, which on the definitional path reads m->var_start as its
    // fallback.
    sp.reattach();
    const bool place = *final_flag == 0 && !rc &&
                       (*status == 0 || *status == WARM_NOT_OPTIMAL || *status == WARM_ITER_LIMIT ||
                        *status == WARM_FAILED || *status == WARM_USABLE);
    if (place && !x.empty())
      final_placement(m, x, definitional ? m->var_start : nullptr, status);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // These two calls matter after an exception; on the normal way they find nothing left to undo.
  pen.remove();
  sp.reattach();
  ZQfreePresolvMemory(m);
  return rc;
}

// Propagation over the instruction store's variable block of a model whose
// nonlinear operators each have an auxiliary variable w and a defining row
// f(args) - w = 0: the objective cut and the linear parts of the rows as in
// the linear propagation, the defining rows backward through their
// operator, and every change of an auxiliary variable along the chain of
// defining rows it belongs to. Passes repeat while some range narrows.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "global/propagate/propagate.h"
#include "instruct/store.h"

namespace {

// Bounds are divided by coefficients, so the projections skip a coefficient this small before it
// can blow up a quotient.
constexpr double kZeroCoef = 5e-15;  // coefficients this small count as zero
// Tested against the flags of a row; the chain, linear and defining steps all skip rows that carry
// this bit.
constexpr int kReformRow = 0x40;     // rows added beside a row of the model
constexpr int kPollEvery = 1000;     // variables or rows between two polls
constexpr int kMainPasses = 50;      // passes of the main propagation
constexpr int kSplitPasses = 10;     // passes of each case of a split

// State shared by the steps of one call. The working ranges live in the block of st, while the
// bound arrays of m keep the ranges of the previous pass for comparison. Indices from nb up are
// treated as auxiliary variables. row_of maps a variable to its defining row or -1, and rmark
// selects the rows the next pass projects.
struct NlCtx {
  ZQmodel *m;
  Instruction *st;
  int n, nb;
  double flttol, feastol, opttol, bndlim, boxtol, ratio, min_width;
  std::vector<int> vmark, rmark, row_of;
  PropStack stack;
  lt_time start;
};

double *lb(NlCtx &c) { return c.st->vars.lb.data(); }
double *ub(NlCtx &c) { return c.st->vars.ub.data(); }
double *pt(NlCtx &c) { return c.st->vars.start.data(); }

// A negative gop_a is clamped, so scans for defining rows then start at row 0.
int first_aux_row(const ZQmodel *m) { return std::max(m->instr->con.gop_a, 0); }

int objective_range(NlCtx &c, double *lo, double *hi) {
  return ZQexecuteInstruct(c.m, -1, 0, 0, 0, 0, 0, pt(c), lb(c), ub(c), nullptr, nullptr, lo, hi);
}

int poll(NlCtx &c, double limit) {
  return gop_plain_callback(c.m, c.start, __FILE__, __LINE__, limit);
}

// [L, U] of variable j rounded inward and stored; false when empty.
bool store_range(NlCtx &c, int j, double L, double U) {
  // An integer range that rounds to nothing leaves the stored bounds untouched, whereas a crossed
  // continuous range is written before false is returned. Callers therefore have to stop on false
  // and not go on with the block.
  const char t = c.st->vars.types[static_cast<size_t>(j)];
  if (t != 'C' && round_int_intvl(&L, &U, t, L, U)) return false;
  lb(c)[j] = L, ub(c)[j] = U;
  return L <= U;
}

// Takes variable j out of the block (point and bounds 0), runs f, restores it.
template <typename F>
int without_var(NlCtx &c, int j, F f) {
  // With the variable fixed at 0 its linear term drops out, so f sees the range of the remaining
  // terms alone. The saved values go back whatever status f returns.
  const double x = pt(c)[j], l = lb(c)[j], u = ub(c)[j];
  pt(c)[j] = lb(c)[j] = ub(c)[j] = 0;
  const int rc = f();
  pt(c)[j] = x, lb(c)[j] = l, ub(c)[j] = u;
  return rc;
}

// Solves row r for variable j: with the other terms in [Gl, Gh], a row of type L needs Gl + a*x <=
// 0. For 2x + y - 10 <= 0 and y in [4, 6], Gl is -6 and x gets the upper bound 3. Emptiness is
// reported through *infeasible with return value 0, so callers must test both results.
int cons_proj_ctx(NlCtx &c, int r, int j, double a, int *infeasible) {
  if (std::fabs(a) <= kZeroCoef) return 0;
  double Gl = 0, Gh = 0;
  const int rc = without_var(c, j, [&] {
    return ZQexecuteInstruct(c.m, -1, 1, r, 0, 0, 0, pt(c), lb(c), ub(c), nullptr, nullptr, &Gl,
                             &Gh);
  });
  if (rc == kPropEmpty) return *infeasible = 1, 0;
  if (rc) return rc;
  double L = lb(c)[j], U = ub(c)[j];
  const char t = c.st->con.type[static_cast<size_t>(r)];
  // An E row passes through this block and the next one, and so can tighten both ends. A negative
  // coefficient flips the inequality, which is why the sign of a picks the end that moves.
  if (t == 'L' || t == 'E') {
    const double y = -Gl / a;
    if (a > 0) U = std::min(U, prop_round_up(y));
    else L = std::max(L, prop_round_down(y));
  }
  if (t == 'G' || t == 'E') {
    const double y = -Gh / a;
    if (a > 0) L = std::max(L, prop_round_down(y));
    else U = std::min(U, prop_round_up(y));
  }
  // Bounds that cross by no more than the tolerance are exchanged, leaving a tiny valid range
  // where rounding noise would otherwise be reported as infeasible.
  if (L > U && calc_gap(2, L, U, c.flttol) <= c.opttol) std::swap(L, U);
  if (!store_range(c, j, L, U)) return *infeasible = 1, 0;
  return 0;
}

// The change of auxiliary variable j followed along the defining rows.
int network_ctx(NlCtx &c, int j, int *infeasible) {
  // Entries are taken last in, first out, and everything above top is stale. The storage in
  // c.stack is kept, so later calls with the same context reuse it. The sign of an entry carries
  // the projection mode: positive restricts the domain, negative keeps it. The walk starts in the
  // restricting mode.
  int top = -1;
  if (int rc = push_stack(&c.stack, &top, j)) return rc;
  while (top >= 0) {
    const int e = c.stack.entries[static_cast<size_t>(top--)];
    const int v = std::abs(e), s = e < 0 ? -1 : 1;
    // Variables below the starting index are dropped, so one walk stays on j and the indices above
    // it.
    if (v < j || v >= c.n) continue;
    const int r = c.row_of[static_cast<size_t>(v)];
    if (r < 0 || (c.st->con.flags[static_cast<size_t>(r)] & kReformRow)) continue;
    // A range already closed to within boxtol is not worth following further.
    if (calc_gap(2, ub(c)[v], lb(c)[v], c.flttol) <= c.boxtol) continue;
    bool nonlinear_done = false;
    // The matrix is stored by column, so the entries of row r are found by scanning the columns. A
    // nonzero coefficient is a linear term and is projected directly; a zero coefficient marks a
    // nonlinear argument and triggers the row's operator, once per visit however many such entries
    // there are.
    for (int k = 0; k < std::min(c.n, c.m->nvars) && c.m->acol_beg; ++k) {
      for (int q = c.m->acol_beg[k]; q < c.m->acol_beg[k] + c.m->acol_len[k]; ++q) {
        if (c.m->arow[q] != r) continue;
        const double a = c.m->acoef[q];
        int rc = 0;
        if (a != 0) {
          rc = cons_proj_ctx(c, r, k, a, infeasible);
          // Auxiliary variables met in a linear term inherit the mode s. v itself is not pushed
          // again, since its row is the one being handled.
          if (!rc && !*infeasible && k >= c.nb && k != v) rc = push_stack(&c.stack, &top, s * k);
        } else if (!nonlinear_done) {
          nonlinear_done = true;
          // Row 0 cannot carry a sign, so it is projected in the restricting mode whatever s is.
          rc = cons_proj_NL_i(c.m, r == 0 ? 0 : s * r, c.nb, &top, &c.stack, infeasible);
        }
        // Other statuses, such as a missing projection rule, just mean that nothing was learned
        // from this entry, and the walk goes on.
        if (rc == ZQERR_OUT_OF_MEMORY) return rc;
        if (*infeasible) return 0;
      }
    }
    if (!nonlinear_done && c.m->arow) {
      // No nonlinear entry listed in the matrix: the row's operator still projects.
      const int rc = cons_proj_NL_i(c.m, r == 0 ? 0 : s * r, c.nb, &top, &c.stack, infeasible);
      if (rc == ZQERR_OUT_OF_MEMORY) return rc;
      if (*infeasible) return 0;
    }
  }
  return 0;
}

// The objective test and cut of one pass.
int objective_step(NlCtx &c, int sense, double B, bool *cut, int *infeasible) {
  double Fl = 0, Fh = 0;
  const int rc = objective_range(c, &Fl, &Fh);
  if (rc == kPropEmpty) return *infeasible = 1, 0;
  // If the evaluation fails with some other status, *cut keeps its value from the previous pass.
  // When it succeeds, the cut is switched on only if part of the objective range lies beyond B,
  // because otherwise it could not tighten a variable.
  if (rc == 0) {
    if (sense == 1 && B < Fl) return *infeasible = 1, 0;
    if (sense == -1 && B > Fh) return *infeasible = 1, 0;
    *cut = (sense == 1 && Fh > B) || (sense == -1 && Fl < B);
  }
  if (!*cut) return 0;
  for (int j = 0; j < std::min(c.n, c.m->nvars); ++j) {
    const double cj = c.m->cost ? c.m->cost[j] : 0;
    if (std::fabs(cj) <= kZeroCoef || ub(c)[j] - lb(c)[j] < c.min_width) continue;
    if (j > 0 && j % kPollEvery == 0)
      if (int e = poll(c, -1)) return e;
    double Rl = 0, Rh = 0;
    const int e = without_var(c, j, [&] { return objective_range(c, &Rl, &Rh); });
    if (e == kPropEmpty) return *infeasible = 1, 0;
    if (e) continue;
    double L = lb(c)[j], U = ub(c)[j];
    // Solves rest + cj*x <= B for sense 1 and rest + cj*x >= B for sense -1, each with the most
    // favourable end of the rest. Minimizing 3x + y with y in [1, 5] and B = 10 gives Rl = 1 and x
    // <= 3.
    const double y = sense == 1 ? -(Rl - B) / cj : -(Rh - B) / cj;
    if ((sense == 1) == (cj > 0))
      U = std::min(U, prop_round_up(y));
    else
      L = std::max(L, prop_round_down(y));
    // A crossing within the feasibility tolerance collapses the range to the point L and is not
    // reported as empty.
    if (L > U && calc_gap(2, U, L, c.flttol) >= -c.feastol) U = L;
    if (!store_range(c, j, L, U)) return *infeasible = 1, 0;
    if (j >= c.nb)
      if (int e2 = network_ctx(c, j, infeasible); e2 || *infeasible) return e2;
  }
  return 0;
}

// The linear parts of the marked rows, column by column.
int linear_step(NlCtx &c, int *infeasible) {
  const Equation &con = c.st->con;
  for (int j = 0; j < std::min(c.n, c.m->nvars) && c.m->acol_beg; ++j) {
    if (ub(c)[j] - lb(c)[j] < c.min_width) continue;
    bool last_projected = false;
    for (int q = c.m->acol_beg[j]; q < c.m->acol_beg[j] + c.m->acol_len[j]; ++q) {
      const int r = c.m->arow[q];
      const double a = c.m->acoef[q];
      // Cleared at each entry, so after the loop it speaks for the column's last entry alone, and
      // that entry decides whether the chain of an auxiliary variable is followed.
      last_projected = false;
      if (r < 0 || r >= con.nrows || !c.rmark[static_cast<size_t>(r)]) continue;
      if (std::fabs(a) <= kZeroCoef || (con.flags[static_cast<size_t>(r)] & kReformRow)) continue;
      const int rc = cons_proj_ctx(c, r, j, a, infeasible);
      if (*infeasible) return 0;
      if (rc == ZQERR_OUT_OF_MEMORY) return rc;
      last_projected = true;
    }
    if (j >= c.nb && last_projected)
      if (int e = network_ctx(c, j, infeasible); e || *infeasible) return e;
    if (j > 0 && j % kPollEvery == 0)
      if (int e = poll(c, -1)) return e;
  }
  return 0;
}

// The marked defining rows projected backward in the domain-keeping mode.
int defining_step(NlCtx &c, int *infeasible) {
  const Equation &con = c.st->con;
  for (int r = first_aux_row(c.m); r < con.nrows; ++r) {
    if (!c.rmark[static_cast<size_t>(r)] || (con.flags[static_cast<size_t>(r)] & kReformRow))
      continue;
    if (r > 0 && r % kPollEvery == 0)
      if (int e = poll(c, -1)) return e;
    // No stack is passed, so auxiliary arguments narrowed here are not followed at once. If they
    // narrow enough, change_step marks their defining rows for the next pass.
    const int rc = cons_proj_NL_i(c.m, -r, c.nb, nullptr, nullptr, infeasible);
    if (*infeasible) return 0;
    if (rc == ZQERR_OUT_OF_MEMORY) return rc;
  }
  return 0;
}

// Marks against the previous pass's ranges in the model's bound arrays;
// true when some variable narrowed noticeably.
bool change_step(NlCtx &c, int extended) {
  // Marks are rebuilt from scratch, so the next pass visits just the rows touched by a noticeable
  // change in this one.
  std::fill(c.vmark.begin(), c.vmark.end(), 0);
  std::fill(c.rmark.begin(), c.rmark.end(), 0);
  bool any = false;
  for (int j = 0; j < std::min(c.n, c.m->nvars); ++j) {
    double &l = lb(c)[j], &u = ub(c)[j];
    const double l0 = c.m->lb[j], u0 = c.m->ub[j];
    // A bound that was exactly 0 and moved by a trace is put back to 0, which keeps rounding drift
    // from counting as progress.
    if (l0 == 0 && l < 10 * c.flttol) l = 0;
    if (u0 == 0 && u > -10 * c.flttol) u = 0;
    if (u0 - l0 <= c.min_width || (l == l0 && u == u0)) continue;
    // With a ratio of 0.9, [0, 10] shrinking to [0, 8] is marked because 0.8 < 0.9, while [0, 9.5]
    // is not. Smaller changes are still published, so the next pass measures from the newer range.
    bool mark = (u - l < c.flttol && u0 - l0 > c.min_width) || (u - l) / (u0 - l0) < c.ratio;
    // The extended test also accepts moves that the ratio can miss on wide ranges: a bound well
    // inside bndlim that shifted by more than min_width, or one that left 0.
    if (extended)
      mark = mark || (std::fabs(l) < 0.1 * c.bndlim && std::fabs(l - l0) > c.min_width) ||
             (l0 == 0 && l != l0) ||
             (std::fabs(u) < 0.1 * c.bndlim && std::fabs(u - u0) > c.min_width) ||
             (u0 == 0 && u != u0);
    if (!mark) continue;
    c.vmark[static_cast<size_t>(j)] = 1, any = true;
    for (int q = c.m->acol_beg ? c.m->acol_beg[j] : 0;
         c.m->acol_beg && q < c.m->acol_beg[j] + c.m->acol_len[j]; ++q)
      if (c.m->arow[q] >= 0 && c.m->arow[q] < static_cast<int>(c.rmark.size()))
        c.rmark[static_cast<size_t>(c.m->arow[q])] = 1;
  }
  // Defining rows of marked auxiliary variables, whatever the matrix lists.
  for (int j = 0; j < c.n; ++j)
    if (c.vmark[static_cast<size_t>(j)] && c.row_of[static_cast<size_t>(j)] >= 0)
      c.rmark[static_cast<size_t>(c.row_of[static_cast<size_t>(j)])] = 1;
  return any;
}

// Rounds every range inward and widens the ranges to hold a solution box's
// point; false when an integer range is empty.
bool settle_pass(NlCtx &c, Box *box) {
  // Continuous ranges are checked too: one whose bounds have crossed ends the pass as empty.
  for (int j = 0; j < c.n; ++j)
    if (!store_range(c, j, lb(c)[j], ub(c)[j])) return false;
  // Widening comes after the rounding so that the box's point lies inside the final ranges even if
  // the cut or a projection had excluded it.
  if (box && box->pt_stat[0] == 4)
    for (int j = 0; j < std::min(box->nvars, c.n); ++j) {
      if (box->box_pt[j] > ub(c)[j])
        ub(c)[j] = box->box_pt[j];
      else
        lb(c)[j] = std::min(box->box_pt[j], lb(c)[j]);
    }
  return true;
}

// Must run after change_step, which still needs the old ranges in the model's arrays; copying
// earlier would make every pass look unchanged.
void publish(NlCtx &c) {
  for (int j = 0; j < std::min(c.n, c.m->nvars); ++j) {
    c.m->lb[j] = lb(c)[j], c.m->ub[j] = ub(c)[j];
    if (c.m->var_start) c.m->var_start[j] = pt(c)[j];
  }
}

}  // namespace

// Variables without a defining row keep -1. If two rows define the same variable, the later one
// wins.
std::vector<int> defining_rows(const ZQmodel *model) {
  std::vector<int> row_of(static_cast<size_t>(model->instr->vars.count), -1);
  for (int r = first_aux_row(model); r < model->instr->con.nrows; ++r)
    if (const int w = defined_variable(model, r); w >= 0) row_of[static_cast<size_t>(w)] = r;
  return row_of;
}

// A single projection outside the pass loop. The marks, row_of and the stack stay empty because
// cons_proj_ctx reads none of them.
int cons_proj_i(ZQmodel *model, int row, int j, int *infeasible, double a) {
  NlCtx c{model, model->instr, model->instr->vars.count, 0, model->GOPPam_->gop_flttol,
          model->SplexPam_->solver_feastol, model->SplexPam_->solver_opttol,
          model->GOPPam_->gop_bndlim, model->GOPPam_->gop_boxtol,
          model->GOPPam_->gop_prop_ratio, 0, {}, {}, {}, {}, lt_get_cputime()};
  *infeasible = 0;
  return cons_proj_ctx(c, row, j, a, infeasible);
}

// Walks the chain of j with a fresh stack. The caller's old entries are not read; the swap hands
// back the grown storage, whose contents are leftovers.
int network_prop(ZQmodel *model, const std::vector<int> &row_of, PropStack *stack, int nb, int j,
                 int *infeasible) {
  NlCtx c{model, model->instr, model->instr->vars.count, nb, model->GOPPam_->gop_flttol,
          model->SplexPam_->solver_feastol, model->SplexPam_->solver_opttol,
          model->GOPPam_->gop_bndlim, model->GOPPam_->gop_boxtol,
          model->GOPPam_->gop_prop_ratio, 0, {}, {}, row_of, {}, lt_get_cputime()};
  *infeasible = 0;
  const int rc = network_ctx(c, j, infeasible);
  if (stack) stack->entries.swap(c.stack.entries);
  return rc;
}

// Runs the passes in a fixed order: objective, linear rows, defining rows, rounding, comparison,
// publishing. The box receives the first nb ranges only on normal completion; an empty result or
// an error returns before that, with the model's arrays still holding the last published pass.
int cont_cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound,
                      int *infeasible, double min_width, lt_time start, int max_passes,
                      int extended) {
  int dummy = 0;
  int *inf = infeasible ? infeasible : &dummy;
  *inf = 0;
  if (!model->instr || !model->lb || !model->ub) return ZQERR_INSTRUCT_NOT_LOADED;
  NlCtx c{model, model->instr, model->instr->vars.count, nb, model->GOPPam_->gop_flttol,
          model->SplexPam_->solver_feastol, model->SplexPam_->solver_opttol,
          model->GOPPam_->gop_bndlim, model->GOPPam_->gop_boxtol,
          model->GOPPam_->gop_prop_ratio, min_width, {}, {}, {}, {}, start};
  try {
    // Everything starts marked, so the first pass visits all eligible rows.
    c.vmark.assign(static_cast<size_t>(c.n), 1);
    c.rmark.assign(static_cast<size_t>(c.st->con.nrows), 1);
    c.row_of = defining_rows(model);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const double b = bound ? *bound : 1e30;
  // For sense -1 the bound arrives negated: -42 becomes a floor of 42 - flttol on the objective.
  // The tolerance loosens the cut in both senses. A null bound acts as 1e30, which is no practical
  // limit.
  const double B = sense == 1 ? b + c.flttol : -(b + c.flttol);
  bool cut = false;
  for (int pass = 0; pass < std::max(max_passes, 1); ++pass) {
    if (int rc = objective_step(c, sense, B, &cut, inf); rc || *inf) return rc;
    if (int rc = linear_step(c, inf); rc || *inf) return rc;
    if (int rc = defining_step(c, inf); rc || *inf) return rc;
    if (!settle_pass(c, box)) return *inf = 1, 0;
    if (int rc = set_point_in_model(model)) return rc;
    const bool more = change_step(c, extended);
    publish(c);
    if (int rc = poll(c, model->SolverPam_->solver_timlmt)) return rc;
    if (!more) break;
  }
  if (box)
    for (int j = 0; j < std::min(nb, box->nvars); ++j)
      box->box_lb[j] = lb(c)[j], box->box_ub[j] = ub(c)[j], box->box_pt[j] = pt(c)[j];
  return 0;
}

int cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound, int *infeasible,
                 double min_width, int split) {
  // All stages share this start time, so the time limit covers them together and does not restart
  // for each one.
  const lt_time start = lt_get_cputime();
  int empty = 0, rc = 0;
  // With split set, one case-splitting stage runs before the main propagation and two after it, on
  // the ranges it leaves. An error or a proof of emptiness skips every later stage; with split 0
  // only the main propagation runs.
  if (split)
    rc = disc_cons_prob_NL(model, box, nb, sense, bound, &empty, min_width, start, kSplitPasses,
                           split);
  if (!rc && !empty)
    rc = cont_cons_prob_NL(model, box, nb, sense, bound, &empty, min_width, start, kMainPasses, 0);
  if (split && !rc && !empty)
    rc = intv_cons_prob_NL(model, box, nb, sense, bound, &empty, min_width, start, kSplitPasses,
                           split);
  if (split && !rc && !empty)
    rc = comp_cons_prob_NL(model, box, nb, sense, bound, &empty, min_width, start, kSplitPasses,
                           split);
  if (infeasible) *infeasible = empty;
  return rc;
}

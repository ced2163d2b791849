// Tests a candidate point must pass before it becomes the incumbent of the
// global search: the rigorous tests evaluate every row over a tiny box
// around the point in interval mode, the floating-point test evaluates the
// rows at the point with tolerances fitted to the model, and an interval
// enclosure of the objective gives a conservative objective value. Also the
// infeasibility and integrality measures of a point and the classification
// of a box against the incumbent.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "global/bnb/gop.h"
#include "instruct/store.h"

namespace {

// The selector decides more than the block: the rigorous test checks integrality for kSelMip, for
// kSelGop when the model has integer variables, and not at all for kSelSol.
constexpr int kSelSol = 0, kSelMip = 1, kSelGop = 2;  // which block's point is tested
constexpr double kHugeCoef = 1e10;  // beyond this coefficient the rows get a loose tolerance

// Returns null when the block or its array is absent, and for an unknown selector, so a caller
// needs a single null check. The pointer refers into the block and is not a copy.
const double *selected_point(const ZQmodel *m, int selector) {
  if (selector == kSelSol) return m->sol ? m->sol->x : nullptr;
  if (selector == kSelMip) return m->mipsol ? m->mipsol->mip_x : nullptr;
  if (selector == kSelGop) return m->gopsol ? m->gopsol->gop_x : nullptr;
  return nullptr;
}

// The value range of row i over [lb, ub]; false when the evaluation fails.
bool row_range(ZQmodel *m, int list, int row, const double *lb, const double *ub, double *lo,
               double *hi) {
  // The lower bounds double as the point argument, since the interval evaluation takes its range
  // from the two bound arrays. Any non-zero return code counts as a failure and leaves the range
  // unusable.
  return ZQexecuteInstruct(m, -1, list, row, 0, 0, 0, lb, lb, ub, nullptr, nullptr, lo, hi) == 0;
}

// True when a row of type t with values in [lo, hi] is violated everywhere.
bool proven_violated(char t, double lo, double hi) {
  // Rows are compared with zero. An equality row with range [0.1, 2] can't reach zero and is
  // violated everywhere, while [-1, 2] contains zero and proves nothing. A type other than the
  // three is never violated.
  if (t == 'E') return lo > 0 || hi < 0;
  if (t == 'L') return lo > 0;
  if (t == 'G') return hi < 0;
  return false;
}

// Rows violated by v: 'E' any non-zero value, 'L' positive, 'G' negative.
bool violated(char t, double v, double tol) {
  if (t == 'E') return std::fabs(v) > tol;
  if (t == 'L') return v > tol;
  if (t == 'G') return v < -tol;
  return false;
}

// Integrality of the point's non-continuous variables (tolerance tol).
bool integral_point(const VariableTable &v, const double *x, double tol) {
  // Tolerance is added before truncation so that a value just below an integer snaps up: with tol
  // 1e-6, 2.9999999 gives r = 3 and passes, while 2.6 gives r = 2 and fails with a distance of
  // 0.6. Values within tol of zero keep r = 0. A binary must also land on 0 or 1, so 2 is integral
  // but still refused.
  for (int j = 0; j < v.count; ++j) {
    const char t = v.types[static_cast<size_t>(j)];
    if (t == 'C') continue;
    const double u = x[j];
    double r = 0;
    if (u > tol)
      r = std::trunc(u + tol);
    else if (u < -tol)
      r = std::trunc(u - tol);
    if (std::fabs(u - r) > tol) return false;
    if (t == 'B' && (r <= -tol || r >= 1 + tol)) return false;
  }
  return true;
}

bool has_nonlinear_data(const Instruction &st) {
  // One non-zero class among the constraint or objective rows is enough. The floating-point test
  // uses the answer to choose its row tolerance and to decide whether variables are checked.
  for (int i = 0; i < st.con.nrows; ++i)
    if (st.con.cls[static_cast<size_t>(i)] != 0) return true;
  for (int i = 0; i < st.obj.nrows; ++i)
    if (st.obj.cls[static_cast<size_t>(i)] != 0) return true;
  return false;
}

// The nearest integer, halves toward zero.
double nearest_int(double x) {
  // 2.5 gives 2 and -2.5 gives -2, where std::round would go away from zero. The distance to the
  // result is 0.5 either way, so only the chosen integer differs.
  const double t = std::trunc(x), f = x - t;
  if (f > 0.5) return t + 1;
  if (f < -0.5) return t - 1;
  return t;
}

}  // namespace

// A result of 1 means that no row was proven violated over the box, not that every point in it is
// feasible. A failed evaluation gives 0, because nothing is then known about that row. Without an
// instruction store there is nothing to refute and the answer is 1.
int IA_feas_ulb_test(ZQmodel *model, const double *lb, const double *ub) {
  Instruction *st = model->instr;
  if (!st) return 1;
  for (int i = 0; i < st->con.nrows; ++i) {
    double lo = 0, hi = 0;
    if (!row_range(model, 1, i, lb, ub, &lo, &hi)) return 0;
    if (proven_violated(st->con.type[static_cast<size_t>(i)], lo, hi)) return 0;
  }
  return 1;
}

int IA_feas_sol_test(ZQmodel *model, int selector) {
  const double tol = model->GOPPam_->gop_flttol, w = model->GOPPam_->gop_boxtol;
  const double *x = selected_point(model, selector);
  if (!x || !model->instr) return 0;
  const int n = model->nvars;
  std::vector<double> lb, ub;
  try {
    lb.resize(static_cast<size_t>(n)), ub.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return 0;  // an untested point is not accepted
  }
  const VariableTable &v = model->instr->vars;
  const bool check_int = selector == kSelMip || (selector == kSelGop && v.nint > 0);
  if (check_int && !integral_point(v, x, tol)) return 0;
  for (int j = 0; j < n; ++j) {
    const double m = x[j];
    // Three candidates are needed because the sign and size of m decide which is outermost. With w
    // = 1e-6, m = 2 gives the relative bound 1.999998, m = -2 gets its lower end from m * (1 + w),
    // and m = 0.5 or 0 falls back to the absolute step m - w. The box therefore never collapses at
    // zero for a positive w.
    lb[static_cast<size_t>(j)] = std::min({m * (1 + w), m * (1 - w), m - w});
    ub[static_cast<size_t>(j)] = std::max({m * (1 + w), m * (1 - w), m + w});
  }
  return IA_feas_ulb_test(model, lb.data(), ub.data());
}

// Encloses the objective over a box that starts as the point itself and, when refine is set, grows
// until the rows test accepts it or the enclosure becomes too wide. The outputs are written only
// on success; an error code leaves both untouched.
int IA_sol_obj_eval(ZQmodel *model, double *upper, double *lower, int selector, int refine) {
  const GOPPam *p = model->GOPPam_;
  const double tol = p->gop_flttol, t = 0.1 * p->gop_boxtol;
  const double *x = selected_point(model, selector);
  if (!x) return ZQERR_ILLEGAL_NULL_POINTER;
  std::vector<double> lo, up;
  try {
    lo.assign(x, x + model->nvars), up.assign(x, x + model->nvars);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  double val = 0;
  if (int rc = ZQexecuteInstruct(model, 1, 0, 0, 0, 0, 0, x, nullptr, nullptr, &val, nullptr,
                                 nullptr, nullptr))
    return rc;
  // The plain value at the point is the fallback: if the first enclosure is already wider than t
  // allows, upper and lower both return this value.
  double acc_lo = val, acc_hi = val;
  double s = 0.1 * tol;
  for (int round = 0; refine && round < 6; ++round) {
    double a = 0, b = 0;
    if (int rc = ZQexecuteInstruct(model, -1, 0, 0, 0, 0, 0, lo.data(), lo.data(), up.data(),
                                   nullptr, nullptr, &a, &b))
      return rc;
    // A too wide enclosure is discarded and the last accepted one returned, so this test must come
    // before acc_lo and acc_hi are overwritten.
    if (std::fabs(calc_gap(p->gop_optchkmd, a, b, tol)) > t) {
      *upper = acc_hi, *lower = acc_lo;
      return 0;
    }
    acc_lo = a, acc_hi = b;
    if (IA_feas_ulb_test(model, lo.data(), up.data())) break;
    // The step grows before its first use, so the first widening uses tol itself, the next 10 *
    // tol, and so on, each added to the box already widened. With tol = 1e-6 the first round moves
    // an end at 200 by 2e-4, and one at 0.5 by the minimum of 1e-6.
    s *= 10;
    for (size_t j = 0; j < lo.size(); ++j) {
      const double vl = lo[j], vu = up[j];
      lo[j] -= std::fabs(vl) > 1 ? s * std::fabs(vl) : std::max(s * std::fabs(vl), tol);
      up[j] += std::fabs(vu) > 1 ? s * std::fabs(vu) : std::max(s * std::fabs(vu), tol);
    }
  }
  double a = 0, b = 0;
  if (int rc = ZQexecuteInstruct(model, -1, 0, 0, 0, 0, 0, lo.data(), lo.data(), up.data(), nullptr,
                                 nullptr, &a, &b))
    return rc;
  *upper = b, *lower = a;
  return 0;
}

namespace {

// The row tolerance of the floating-point test.
double fp_row_tolerance(ZQmodel *model, const Instruction &st, double f) {
  // With this tolerance no ordinary row value fails the test, so for a model without nonlinear
  // data the rows are measured but practically never refused.
  if (!has_nonlinear_data(st)) return 1e30;
  // A huge coefficient in the objective or an equality makes exact rows unattainable.
  double big = 0;
  // The start value -2 matches neither the objective marker -1 nor a row index, so it can't select
  // the loose tolerance by accident.
  int row = -2;
  if (ZQgetInfo(model, ZQ_DINFO_INST_VAL_MAX_COEF, &big) == 0 &&
      ZQgetInfo(model, ZQ_IINFO_INST_CONNDX_MAX_COEF, &row) == 0 && big > kHugeCoef &&
      (row == -1 || (row >= 0 && row < st.con.nrows && st.con.type[static_cast<size_t>(row)] == 'E')))
    return std::max(0.1, f);
  double a = 0, b = 0;
  const VariableTable &v = st.vars;
  const bool ok = ZQexecuteInstruct(model, -1, 0, 0, 0, 0, 0, v.lb.data(), v.lb.data(),
                                    v.ub.data(), nullptr, nullptr, &a, &b) == 0;
  // Equal ends mean that the objective is constant over the variable bounds; the rows are then
  // held to 1e-4 instead of 0.005. In each case f can only loosen the result: f = 1e-6 still gives
  // 0.005, f = 0.01 gives 0.01.
  if (ok && a == b) return std::max(1e-4, f);
  return std::max(0.005, f);
}

// Bounds and integrality of the point's variables; false with the failing
// variable and its (negative) violation.
bool fp_variables_ok(ZQmodel *model, const double *x, int *index, double *viol) {
  // Bounds are tested first, and integrality only for a value within them. The violation is
  // negative here and non-negative for rows, which lets a caller tell whether the shared index
  // names a variable or a row.
  const VariableTable &v = model->instr->vars;
  const double b = model->GOPPam_->gop_boxtol, tol = model->GOPPam_->gop_flttol;
  const double itol = model->BandBPam_->mip_inttol, rtol = model->BandBPam_->mip_relinttol;
  for (int j = 0; j < v.count; ++j) {
    const size_t k = static_cast<size_t>(j);
    double bad = 0;
    if (x[j] < v.lb[k] - b) {
      bad = -(v.lb[k] - x[j]);
    } else if (x[j] > v.ub[k] + b) {
      bad = -(x[j] - v.ub[k]);
    } else if (v.types[k] != 'C') {
      const double r = nearest_int(x[j]);
      double d = std::fabs(x[j] - r);
      if (d > itol) {
        // The absolute test comes first and the relative one can only refuse more. With itol =
        // 1e-5 and rtol = 1e-6, 2.000008 passes the first at 8e-6 but fails the second at 4e-6.
        // Integers near zero skip the division.
        bad = -d;
      } else if (std::fabs(r) > tol) {
        d /= std::fabs(r);
        if (d > rtol) bad = -d;
      }
    }
    if (bad != 0) {
      if (index) *index = j;
      if (viol) *viol = bad;
      return false;
    }
  }
  return true;
}

}  // namespace

// Stops at the first row beyond the tolerance, which need not be the worst one. When the point
// passes, index and violation report the largest violation within tolerance, or -1 and 0 if no row
// is violated at all.
int FP_feas_sol_test(ZQmodel *model, int selector, int *index, double *violation) {
  const double *x = selected_point(model, selector);
  if (!x || !model->instr) return 0;
  const Instruction &st = *model->instr;
  const double T = fp_row_tolerance(model, st, model->NLPPam_->nlp_feastol);
  if (has_nonlinear_data(st) && !fp_variables_ok(model, x, index, violation)) return 0;
  double worst = 0;
  int worst_row = -1;
  for (int i = 0; i < st.con.nrows; ++i) {
    double v = 0;
    const char t = st.con.type[static_cast<size_t>(i)];
    if (ZQexecuteInstruct(model, 1, 1, i, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                          nullptr)) {
      if (index) *index = i;
      if (violation) *violation = 1e30;
      return 0;
    }
    // Tolerance 0 records even violations that are accepted; the test with T below decides.
    if (violated(t, v, 0) && std::fabs(v) > worst) worst = std::fabs(v), worst_row = i;
    if (violated(t, v, T)) {
      if (index) *index = i;
      if (violation) *violation = std::fabs(v);
      return 0;
    }
  }
  if (index) *index = worst_row;
  if (violation) *violation = worst;
  return 1;
}

// Row objrow is treated as the definition of the objective variable and left out of the
// violations. Without such a row the objective is x[objvar], and -1e30 is reported when no value
// could be obtained.
void calc_pt_infeas(ZQmodel *model, int objvar, int objrow, double *x, double *avg, double *maxv,
                    int *maxrow, double *objval) {
  double sum = 0, big = 0, obj = (objrow < 0 && objvar >= 0) ? x[objvar] : -1e30;
  int at = -1;
  const int nrows = model->instr ? model->instr->con.nrows : 0;
  for (int i = 0; i < nrows; ++i) {
    double v = 0;
    if (i == objrow) {
      if (objvar < 0) continue;
      const double keep = x[objvar];
      // Zeroing the variable makes the row yield its value without that variable's contribution.
      // The point is the caller's array, so the old value is put back even when the evaluation
      // fails.
      x[objvar] = 0;
      if (!ZQexecuteInstruct(model, 1, 1, i, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                             nullptr))
        obj = v;
      x[objvar] = keep;
      continue;
    }
    if (ZQexecuteInstruct(model, 1, 1, i, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                          nullptr))
      continue;
    if (!violated(model->instr->con.type[static_cast<size_t>(i)], v, 0)) continue;
    sum += std::fabs(v);
    if (std::fabs(v) > big) big = std::fabs(v), at = i;
  }
  // The divisor is the full row count, including the objective row and rows whose evaluation
  // failed: violations of 3 and 1 in four rows average 1. The maximum with 1 covers a model
  // without rows.
  if (avg) *avg = sum / std::max(1, nrows);
  if (maxv) *maxv = big;
  if (maxrow) *maxrow = at;
  if (objval) *objval = obj;
}

// Reports the largest distance to an integer and its column, or 0 and -1 when each checked
// variable is integral or the model has no type array.
void calc_pt_int_inf(ZQmodel *model, const double *x, double *maxv, int *col) {
  double big = 0;
  int at = -1;
  for (int j = 0; j < model->nvars; ++j) {
    if (!model->vartype || model->vartype[j] == 'C') continue;
    const double d = std::fabs(x[j] - nearest_int(x[j]));
    if (d > big) big = d, at = j;
  }
  if (maxv) *maxv = big;
  if (col) *col = at;
}

int gop_check_optimality(int type, int mode, int have_inc, int inc_in_box, int width_mode, double a,
                         double b, double abs_tol, double rel_tol, double floor, double width,
                         double width_tol) {
  // The order of the tests decides the class. 1 needs an incumbent and width_mode 0, -1 comes from
  // the negated tolerances or, in mode 0, from b above abs_tol, and -2 is left for a box narrower
  // than width_tol that does not hold the incumbent and meets the tolerances enlarged ten times.
  // Everything else is 0.
  if (width_mode == 0 && have_inc && check_gap(type, a, b, abs_tol, rel_tol, floor)) return 1;
  if (check_gap(type, a, b, -abs_tol, -rel_tol, floor)) return -1;
  if (mode == 0 && b > abs_tol) return -1;
  if (have_inc && !inc_in_box && width_tol > width)
    return check_gap(type, a, b, 10 * abs_tol, 10 * rel_tol, floor) ? -2 : 0;
  return 0;
}

namespace {

void print_mip_values(FILE *f, const ZQmipsol *m) {
  std::fprintf(f, "\t\t obj = %e, pfeas=%e\n\t\t int_pfeas=%e\n", m->mip_obj, 0.0, 0.0);
}

}  // namespace

int tst_result_printout(ZQmodel *model, FILE *f, int, int, int mip) {
  if (!f) return 0;
  if (mip && model->mipsol) {
    int status = 0;
    if (int rc = ZQgetInfo(model, ZQ_IINFO_MIP_STATUS, &status)) return rc;
    const ZQmipsol *m = model->mipsol;
    std::fprintf(f, "\n\t\t Inside tst_result_printout \n");
    std::fprintf(f, "\t\t MIP solution status = %d \n", status);
    std::fprintf(f, "\t\t MIP solstatus=%d, BRANCH_count=%d,  objbnd=%e\n", m->MIPstatus,
                 m->branch_count, m->mip_bestbound);
    // Other statuses end the printout here, without objective values and without the closing line
    // on linearity.
    if (status != 1 && status != 5 && status != 8) return 0;
    print_mip_values(f, m);
  } else if (const ZQsol *s = model->sol) {
    std::fprintf(f, "\n\t\t Inside tst_result_printout \n");
    std::fprintf(f, "\t\t LP/NLP Solution status = %d \n", s->model_status);
    std::fprintf(f,
                 "\t\t sim_iter=%f, bar_iter=%f, con_iter=%f\n\t\t num_lufact_ok=%d, "
                 "num_lufact_stb=%d, num_lufact_tot=%d\n",
                 s->sim_iter, s->bar_iter, s->nlp_iter, s->nfact_ok, s->nfact_stb, s->nfact);
    const int st = s->model_status;
    if (st != 1 && st != 2 && st != 5 && st != 8) return 0;
    if (mip && model->mipsol)
      print_mip_values(f, model->mipsol);
    else
      std::fprintf(f, "\t\tobj = %e, pfeas=%e\n\t\t dfeas=%e\n", s->pobj, s->pinfeas, s->dinfeas);
  }
  std::fprintf(f, model->NLPPam_ && model->NLPPam_->nlp_linearity
                      ? "\t\t Model has been completely linearized.\n\n"
                      : "\t\t Model is nonlinear.\n\n");
  return 0;
}

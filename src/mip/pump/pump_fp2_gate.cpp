// Whether the second pump run at the root is worth its time, and the two
// flags it is started with.
//
// The first pump-style heuristics (coefficient change, bound change,
// replaced objective) may already have found solutions. A further pump run
// then pays off only while the gap is wide or the model has many columns
// the pump rounds well (general integers, variable-bound and semi-continuous
// columns); on a model of plain binaries with a closed-enough gap it is
// skipped. The driver's pump block and the heuristic solve's pump share
// this test.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/pump/pump.h"
#include "model/model.h"

namespace {

constexpr int kColFlagGeneral = 0x8000;   // column flag of a general integer worth rounding
constexpr double kWideGap = 0.1;          // relative gap above which the pump always runs
constexpr double kWideGapMode2 = 0.001;   // the same with ZQ_IPARAM_MIP_FP_MODE 2
constexpr int kManyColsPerInt = 10;       // more columns than this many per integer: a wide model
constexpr int kManyColsPerRow = 3;        // and more than this many per row
constexpr int kObjStepFactor = 10;        // the cut mode needs a gap of this many objective steps
constexpr int kFpModeAlways = 2;          // ZQ_IPARAM_MIP_FP_MODE: run whatever was found
constexpr int kFpModeNoneFound = 1;       // ZQ_IPARAM_MIP_FP_MODE: run only while nothing was found

bool switched_class(int c) { return c == 3 || c == 4 || c == 21 || c == 22; }

bool wide_model(const bnbdata *bnb) {
  const int n = bnb->lp.n;
  return n > kManyColsPerInt * bnb->ip.nint && n > kManyColsPerRow * bnb->lp.m;
}

double gap(const bnbdata *bnb) { return std::fabs(bnb->cutoff - bnb->best_bound); }

bool has_cones(const bnbdata *bnb) { return bnb->model && bnb->model->ncones > 0; }

}  // namespace

fp2_census pump_fp2_census(const bnbdata *bnb) {
  fp2_census c;
  const ipdata &ip = bnb->ip;
  for (int p = 0; p < ip.nint; ++p) {
    if (ip.ilb[p] == ip.iub[p]) continue;
    const int j = ip.intlist[p];
    const int cls = bnb->lp.colclass ? bnb->lp.colclass[j] : 0;
    const int flags = bnb->lp.colflags ? bnb->lp.colflags[j] : 0;
    ++c.all;
    if (switched_class(cls)) ++c.c1;
    if (cls == 10 || cls == 11) ++c.c2;
    if (cls == 9) ++c.c3;
    if (ip.ilb[p] + 1 < ip.iub[p] && (switched_class(cls) || (flags & kColFlagGeneral))) ++c.g;
  }
  return c;
}

bool pump_fp2_worth(const bnbdata *bnb, int found, bool coef_ran) {
  const int mode = pump_mode(bnb);
  if (found >= 2 || coef_ran) {
    if (mode != kFpModeAlways) return false;
  } else if (mode == kFpModeNoneFound) {
    return found == 0;
  }
  if (found == 0) return true;
  const double d = gap(bnb), e = std::fabs(bnb->best_bound) + 1;
  if (d > kWideGap * e) return true;
  if (mode == kFpModeAlways && d > kWideGapMode2 * e) return true;
  if (has_cones(bnb) || wide_model(bnb)) return true;
  const fp2_census c = pump_fp2_census(bnb);
  return c.c3 + c.g + c.c2 + 2 * c.c1 >= c.all;
}

int pump_fp2_wide(const bnbdata *bnb, int found) { return found != 0 && wide_model(bnb) ? 1 : 0; }

int pump_fp2_cut_mode(const bnbdata *bnb, int found, bool coef_ran) {
  if (found != 1 || coef_ran) return 0;
  const double step = bnb->obj_unit;
  return step <= 0 || gap(bnb) >= kObjStepFactor * step ? 1 : 0;
}

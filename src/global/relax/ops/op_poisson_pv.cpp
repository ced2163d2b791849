// Relaxations of the Poisson probability PPS (mean A, count X, linear
// between integer counts) and of the present values FPA (annuity of one per
// period at rate i over n periods) and FPL (one paid after n periods). With
// the mean fixed at a the Poisson probability is convex in the count below
// a - 1 and concave above (its unit steps grow while they are below the
// mode); the annuity is convex in the rate and concave in the periods, the
// lump sum convex in each. The lump sum (1 + i)^-n is not jointly convex, so
// with both operands variable it keeps its bounds only, as do the Poisson
// probability with a variable mean and the annuity with both variable.
#include "global/envelope/envelope.h"
#include "global/relax/ops/two_operand.h"
#include "model/model.h"

namespace {

double boxtol(ZQmodel *m) { return frame_tol(m, 1, -1).box; }

// Bow cuts in operand k with the other one fixed; the operand's current
// value moved to the middle of its range when outside it, then put back.
int bow_in(ZQmodel *model, const TwoOperands &t, int k, int convex) {
  const int v = k ? t.b.var : t.a.var;
  double &x = model->instr->vars.start[static_cast<size_t>(v)];
  const double saved = x;
  if (x < t.lo[k] || x > t.hi[k]) x = 0.5 * (t.lo[k] + t.hi[k]);
  const int rc = BuildBowCuts(model, t.w, t.list, v, t.s1, t.p + 1, boxtol(model), t.lo[k], t.hi[k],
                              1, convex, 1);
  x = saved;
  return rc;
}

int pps_rows(ZQmodel *model, TwoOperands &t) {
  if (t.a.var >= 0 || t.b.var < 0) return 0;  // a variable mean: bounds only
  const double split = t.c[0] - 1, box = boxtol(model);
  const double lo = t.lo[1], hi = t.hi[1];
  if (lo >= split)
    return BuildBowCuts(model, t.w, t.list, t.b.var, t.s1, t.p + 1, box, lo, hi, 1, 0, 1);
  if (hi <= split)
    return BuildBowCuts(model, t.w, t.list, t.b.var, t.s1, t.p + 1, box, lo, hi, 1, 1, 1);
  const int rc = BuildConvexcaveEnvlp(model, t.w, t.list, t.row, t.b.var, t.s1, lo, hi, split,
                                      t.p + 1, 0, 0);
  return envelope_missing(rc) ? 0 : rc;
}

int fpa_rows(ZQmodel *model, TwoOperands &t) {
  if (t.b.var < 0) return bow_in(model, t, 0, 1);
  if (t.a.var < 0) return bow_in(model, t, 1, 0);
  return 0;
}

int fpl_rows(ZQmodel *model, TwoOperands &t) {
  if (t.b.var < 0) return bow_in(model, t, 0, 1);
  if (t.a.var < 0) return bow_in(model, t, 1, 1);
  return 0;  // not jointly convex: no tangent plane
}

int pps_shortcut(const TwoOperands &t) {
  return t.a.isconst && !t.b.isconst && t.a.value == 0 ? -8 : 0;
}
int no_shortcut(const TwoOperands &) { return 0; }
int fpl_shortcut(const TwoOperands &t) {
  return t.b.isconst && !t.a.isconst && t.b.value == 0 ? -6 : 0;
}

const TwoOperandRules kPPS{pps_shortcut, {true, true}, true, pps_rows};
const TwoOperandRules kFPA{no_shortcut, {false, false}, false, fpa_rows};
const TwoOperandRules kFPL{fpl_shortcut, {false, false}, false, fpl_rows};

int DoPPSRelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return two_operand_relax(m, list, row, p, s, top, level, kPPS);
}
int DoFPARelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return two_operand_relax(m, list, row, p, s, top, level, kFPA);
}
int DoFPLRelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return two_operand_relax(m, list, row, p, s, top, level, kFPL);
}

const relax_member kMembers[] = {
    {EP_PPS, nullptr, DoPPSRelax, nullptr},
    {EP_FPA, nullptr, DoFPARelax, nullptr},
    {EP_FPL, nullptr, DoFPLRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_poisson_pv(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}

// Relaxations of the queueing operators PEB (Erlang's waiting probability
// with load A and X servers) and PEL (Erlang's loss probability). Both rise
// with A and fall with X. PEB is 1 wherever A >= 0.99999 X, so its rows
// are written only when the whole box lies in the regular part
// (A_hi <= 0.99999 X_lo): there it is convex in A and in X and below A/X,
// which gives the bow cuts, the integer cuts, the two ratio rows and the
// secants; any row from the regular part alone would cut off the points
// where the function is 1. The corner planes of both operators pick the
// diagonal that keeps each plane above all four corners.
#include <cmath>

#include "global/envelope/envelope.h"
#include "global/relax/ops/corner_planes.h"
#include "global/relax/ops/two_operand.h"
#include "instruct/code_builder.h"
#include "model/model.h"

namespace {

constexpr double kFullLoad = 0.99999;  // PEB is 1 from A >= 0.99999 X on

double boxtol(ZQmodel *m) { return frame_tol(m, 1, -1).box; }

// The current value of v moved to the middle of [lo, hi] when outside it
// while `f` runs, then put back.
template <class F>
int with_value_inside(ZQmodel *model, int v, double lo, double hi, F f) {
  double &x = model->instr->vars.start[static_cast<size_t>(v)];
  const double saved = x;
  if (x < lo || x > hi) x = 0.5 * (lo + hi);
  const int rc = f();
  x = saved;
  return rc;
}

int corner_rows(ZQmodel *model, const TwoOperands &t) {
  double f[4];
  const double as[4] = {t.lo[0], t.lo[0], t.hi[0], t.hi[0]}, xs[4] = {t.lo[1], t.hi[1], t.lo[1], t.hi[1]};
  for (int k = 0; k < 4; ++k)
    if (two_operand_eval(model, t, as[k], xs[k], &f[k])) return 0;  // skipped, no failure
  Instruction &st = *model->instr;
  const CornerValues c{t.lo[0], t.hi[0], t.lo[1], t.hi[1], f[0], f[1], f[2], f[3]};
  return corner_planes(st.con, st.nums, c, t.w, t.a.var, t.b.var, 'L');
}

// Cuts in X with the load held at its lowest value.
template <class Cuts>
int cuts_at_lowest_load(ZQmodel *model, const TwoOperands &t, double lo, double hi, Cuts cuts) {
  VariableTable &v = model->instr->vars;
  const size_t a = static_cast<size_t>(t.a.var);
  const double sl = v.lb[a], su = v.ub[a], sx = v.start[a];
  v.lb[a] = v.ub[a] = v.start[a] = t.lo[0];
  const int rc = with_value_inside(model, t.b.var, lo, hi, cuts);
  v.lb[a] = sl, v.ub[a] = su, v.start[a] = sx;
  return rc;
}

// w <= A / X_e - (A_e / (X_lo X_hi)) X + A_e / X_f: the line over A / X that
// is exact at X = X_e for the load end A_e.
int ratio_row(ZQmodel *model, const TwoOperands &t, double ae, double x_near, double x_far) {
  const double q = ae / (t.lo[1] * t.hi[1]);
  const double r = ae / x_far, k = q * x_near;
  if (!(std::fabs(k) > 1e-29 && std::fabs(k) < 1e29)) return 0;
  Instruction &st = *model->instr;
  Equation &con = st.con;
  int rc = PushInstruction(con, EP_PUSH_VAR, t.w);
  if (!rc) rc = PushNumber(con, st.nums, 1 / x_near);
  if (!rc) rc = PushInstruction(con, EP_PUSH_VAR, t.a.var);
  for (int w : {EP_MULTIPLY, EP_MINUS})
    if (!rc) rc = PushInstKode(con, w);
  if (!rc) rc = PushNumber(con, st.nums, q);
  if (!rc) rc = PushInstruction(con, EP_PUSH_VAR, t.b.var);
  for (int w : {EP_MULTIPLY, EP_PLUS})
    if (!rc) rc = PushInstKode(con, w);
  if (!rc) rc = PushNumber(con, st.nums, r);
  if (!rc) rc = PushInstKode(con, EP_MINUS);
  return rc ? rc : AddConstraint(con, 'L');
}

int secant_row(ZQmodel *model, const TwoOperands &t, int v, double a1, double x1, double a2,
               double x2, double e1, double e2) {
  double f1 = 0, f2 = 0;
  if (two_operand_eval(model, t, a1, x1, &f1) || two_operand_eval(model, t, a2, x2, &f2)) return 0;
  Instruction &st = *model->instr;
  const FrameTol tol = frame_tol(model, 1, -1);
  return BuildSecantCons(st.con, st.nums, t.w, v, 'L', tol.box, tol.flt, e1, f1, e2, f2);
}

bool integer_servers(ZQmodel *model, const TwoOperands &t) {
  const char type = model->instr->vars.types[static_cast<size_t>(t.b.var)];
  return type == 'I' || type == 'B';
}

// PEB in X: unit secants for an integer server count. Between integers its
// extension is neither linear nor convex, so a continuous count gets no
// cuts in X (tangents and chords of it would cut off points of the graph).
int peb_in_servers(ZQmodel *model, const TwoOperands &t, int chord) {
  if (!integer_servers(model, t)) return 0;
  return BuildIntLnrPwsCuts(model, t.w, t.list, t.b.var, t.s1, t.p + 1, boxtol(model), t.lo[1],
                            t.hi[1], chord, 1, 1);
}

int peb_both(ZQmodel *model, TwoOperands &t) {
  const double delta = model->GOPPam_ ? model->GOPPam_->gop_deltatol : 1e-7;
  int rc = 0;
  if (std::fabs(t.hi[1]) >= 1.1 * delta) rc = ratio_row(model, t, t.hi[0], t.hi[1], t.lo[1]);
  if (!rc && std::fabs(t.lo[1]) >= 1.1 * delta) rc = ratio_row(model, t, t.lo[0], t.lo[1], t.hi[1]);
  if (!rc) rc = corner_rows(model, t);
  if (!rc) rc = cuts_at_lowest_load(model, t, t.lo[1], t.hi[1], [&] { return peb_in_servers(model, t, 0); });
  if (!rc)
    rc = secant_row(model, t, t.a.var, t.lo[0], t.lo[1], t.hi[0], t.lo[1], t.lo[0], t.hi[0]);
  if (!rc && integer_servers(model, t))
    rc = secant_row(model, t, t.b.var, t.hi[0], t.lo[1], t.hi[0], t.hi[1], t.lo[1], t.hi[1]);
  return rc;
}

int peb_rows(ZQmodel *model, TwoOperands &t) {
  if (!(t.hi[0] <= kFullLoad * t.lo[1])) return 0;  // the box reaches where PEB is 1
  if (t.b.var < 0)
    return with_value_inside(model, t.a.var, t.lo[0], t.hi[0], [&] {
      return BuildBowCuts(model, t.w, t.list, t.a.var, t.s1, t.p + 1, boxtol(model), t.lo[0],
                          t.hi[0], 1, 1, 1);
    });
  if (t.a.var < 0)
    return with_value_inside(model, t.b.var, t.lo[1], t.hi[1], [&] { return peb_in_servers(model, t, 1); });
  return peb_both(model, t);
}

int pel_rows(ZQmodel *model, TwoOperands &t) {
  if (t.b.var < 0) return 0;  // a fixed server count: bounds only
  if (t.a.var < 0)
    return with_value_inside(model, t.b.var, t.lo[1], t.hi[1], [&] {
      return BuildIntLnrPwsCuts(model, t.w, t.list, t.b.var, t.s1, t.p + 1, boxtol(model), t.lo[1],
                                t.hi[1], 1, 1, 1);
    });
  // not jointly convex: no corner planes; the unit secants at the lowest
  // load bound it below (it only falls as the load falls), the chord in X
  // at the highest load above
  int rc = cuts_at_lowest_load(model, t, t.lo[1], t.hi[1], [&] {
    return BuildIntLnrPwsCuts(model, t.w, t.list, t.b.var, t.s1, t.p + 1, boxtol(model), t.lo[1],
                              t.hi[1], 0, 1, 1);
  });
  if (!rc)
    rc = secant_row(model, t, t.b.var, t.hi[0], t.lo[1], t.hi[0], t.hi[1], t.lo[1], t.hi[1]);
  return rc;
}

int erlang_shortcut(const TwoOperands &t, bool same_is_one) {
  if (t.b.isconst && !t.a.isconst && t.b.value == 0) return -6;
  if (t.a.isconst && !t.b.isconst && t.a.value == 0) return -8;
  if (same_is_one && !t.a.isconst && !t.b.isconst && t.a.var == t.b.var) return -6;
  return 0;
}
int peb_shortcut(const TwoOperands &t) { return erlang_shortcut(t, true); }
int pel_shortcut(const TwoOperands &t) { return erlang_shortcut(t, false); }

const TwoOperandRules kPEB{peb_shortcut, {true, true}, true, peb_rows};
const TwoOperandRules kPEL{pel_shortcut, {true, false}, true, pel_rows};

int DoPEBRelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return two_operand_relax(m, list, row, p, s, top, level, kPEB);
}
int DoPELRelax(ZQmodel *m, int list, int row, int p, RelaxStack &s, int *top, int level) {
  return two_operand_relax(m, list, row, p, s, top, level, kPEL);
}

const relax_member kMembers[] = {
    {EP_PEB, nullptr, DoPEBRelax, nullptr},
    {EP_PEL, nullptr, DoPELRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_erlang(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}

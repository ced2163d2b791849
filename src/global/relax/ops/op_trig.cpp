// Relaxation of SIN, COS and TAN. The result y keeps the function's range
// over the box; rows bound y against the argument a over [l, u]. A range
// inside one half-period where the sine or cosine keeps its curvature gets
// the bow cuts of that piece. Otherwise the position of l and of u within
// their periods selects a few over-estimating ('L') and under-estimating
// ('G') rows: tangents at the ends and at the current point where these lie
// on a piece of the right curvature, the chord of the whole range when the
// end slopes bracket it, and secants through corner points at height 1 or
// -1 one unit from a zero of the function (each lies on the tangent at that
// zero, so the secant through it stays on the right side of the curve).
// Over a range wider than a period these rows act near the ends only, and y
// is held by its bounds elsewhere. The tangent gets its concave-convex
// envelope when the whole range lies on one branch between two poles.
#include <cmath>

#include "global/envelope/envelope.h"
#include "global/relax/ops/op_common.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// The rows of one occurrence: y over a, with f the sine or the cosine.
struct Periodic {
  ZQmodel *model;
  int y, a;
  bool sine;
  double l, u, lb, ub, x;
  double S1, S2;
  int k1, k2;
  double flt, box;
  double f(double t) const { return sine ? std::sin(t) : std::cos(t); }
  double df(double t) const { return sine ? std::cos(t) : -std::sin(t); }
  double chord() const { return (f(ub) - f(lb)) / (ub - lb); }
  int T(char type, double t) const {
    Instruction &st = *model->instr;
    return BuildTangentCons(st.con, st.nums, y, a, type, flt, t, f(t), df(t));
  }
  int C(char type, double t1, double f1, double t2, double f2) const {
    Instruction &st = *model->instr;
    return BuildSecantCons(st.con, st.nums, y, a, type, box, flt, t1, f1, t2, f2);
  }
  // The tangent at the current point when it lies in the piece [lo, hi]
  // (ends open as `lo_open`, `hi_open` say).
  int Tx(char type, double lo, double hi, bool lo_open, bool hi_open) const {
    if (!(l <= x && x <= u)) return 0;
    if (lo_open ? x <= lo : x < lo) return 0;
    if (hi_open ? x >= hi : x > hi) return 0;
    return T(type, x);
  }
  bool chord_over() const { return df(lb) <= chord() && chord() <= df(ub); }
  bool chord_under() const { return df(ub) <= chord() && chord() <= df(lb); }
};

int period(double t) { return static_cast<int>(std::trunc(t / kTwoPi)) - (t < 0 ? 1 : 0); }

// Over-estimating rows of the sine.
int sine_upper(const Periodic &P) {
  const double S1 = P.S1, S2 = P.S2, l = P.l, u = P.u;
  int rc = 0;
  const bool u1_l = S1 + kPi / 2 < l && l <= S1 + kTwoPi;
  const bool u1_u = (P.k1 == P.k2 && S2 + kPi <= u && u <= S2 + kTwoPi) ||
                    (P.k2 == P.k1 + 1 && S2 <= u && u < S2 + kPi / 2);
  if (u1_l && u1_u && P.chord_over()) return P.C('L', P.lb, P.f(P.lb), P.ub, P.f(P.ub));
  if (S1 <= l && l < S1 + kPi / 2) {
    if ((rc = P.T('L', P.lb)) || (rc = P.Tx('L', S1, S1 + kPi / 2, false, true))) return rc;
  } else if (u1_l && u >= S1 + kTwoPi) {
    const double c = S1 + kTwoPi + 1;
    if ((rc = P.C('L', P.lb, P.f(P.lb), c, 1))) return rc;
    if (c <= u && u < S1 + 2.5 * kPi && (rc = P.C('L', c, 1, P.ub, P.f(P.ub)))) return rc;
  }
  if (S2 + kPi / 2 < u && u <= S2 + kPi) {
    if ((rc = P.T('L', P.ub)) || (rc = P.Tx('L', S2 + kPi / 2, S2 + kPi, true, false))) return rc;
  } else if (S2 + kPi < u && u <= S2 + kTwoPi && l <= S2 + kPi) {
    const double c = S2 + kPi - 1;
    if ((rc = P.C('L', c, 1, P.ub, P.f(P.ub)))) return rc;
    if (S2 + kPi / 2 < l && l <= c && (rc = P.C('L', P.lb, P.f(P.lb), c, 1))) return rc;
  } else if (S2 <= u && u < S2 + kPi / 2 && l <= S2 - kPi) {
    const double c = S2 - kPi - 1;
    if ((rc = P.C('L', c, 1, P.ub, P.f(P.ub)))) return rc;
    if (S2 - 1.5 * kPi < l && l <= c && (rc = P.C('L', P.lb, P.f(P.lb), c, 1))) return rc;
  }
  return 0;
}

// Under-estimating rows of the sine.
int sine_lower(const Periodic &P) {
  const double S1 = P.S1, S2 = P.S2, l = P.l, u = P.u;
  int rc = 0;
  const bool l1_l = (P.k1 == P.k2 && S1 <= l && l <= S1 + kPi) ||
                    (P.k2 == P.k1 + 1 && S1 + 1.5 * kPi < l && l <= S1 + kTwoPi);
  if (S2 <= u && u < S2 + 1.5 * kPi && l1_l && P.chord_under())
    return P.C('G', P.lb, P.f(P.lb), P.ub, P.f(P.ub));
  if (S1 + kPi <= l && l < S1 + 1.5 * kPi) {
    if ((rc = P.T('G', P.lb)) || (rc = P.Tx('G', S1 + kPi, S1 + 1.5 * kPi, false, true))) return rc;
  } else if (S1 <= l && l < S1 + kPi && u >= S1 + kPi) {
    const double c = S1 + kPi + 1;
    if ((rc = P.C('G', P.lb, P.f(P.lb), c, -1))) return rc;
    if (c <= u && u < S1 + 1.5 * kPi && (rc = P.C('G', c, -1, P.ub, P.f(P.ub)))) return rc;
  } else if (S1 + 1.5 * kPi < l && l < S1 + kTwoPi && u >= S1 + 3 * kPi) {
    const double c = S1 + 3 * kPi + 1;
    if ((rc = P.C('G', P.lb, P.f(P.lb), c, -1))) return rc;
    if (c <= u && u < S1 + 3.5 * kPi && (rc = P.C('G', c, -1, P.ub, P.f(P.ub)))) return rc;
  }
  if ((S2 + 1.5 * kPi < u && u <= S2 + kTwoPi) || u == S2) {
    if ((rc = P.T('G', P.ub))) return rc;
    const bool at = P.l <= P.x && P.x <= P.u &&
                    ((S2 + 1.5 * kPi < P.x && P.x < S2 + kTwoPi) || (P.x == S2 && S2 == u));
    if (at && (rc = P.T('G', P.x))) return rc;
  } else if (S2 <= u && u < S2 + 1.5 * kPi && l <= S2) {
    const double c = S2 - 1;
    if ((rc = P.C('G', c, -1, P.ub, P.f(P.ub)))) return rc;
    if (S2 - kPi / 2 < l && l <= c && (rc = P.C('G', P.lb, P.f(P.lb), c, -1))) return rc;
  }
  return 0;
}

// Over-estimating rows of the cosine.
int cosine_upper(const Periodic &P) {
  const double S1 = P.S1, S2 = P.S2, l = P.l, u = P.u;
  int rc = 0;
  const bool cu_l = S1 < l && l <= S1 + 1.5 * kPi;
  const bool cu_u = (P.k1 == P.k2 && S2 + kPi / 2 <= u && u <= S2 + kTwoPi) ||
                    (P.k2 == P.k1 + 1 && u == S2);
  if (cu_l && cu_u && P.chord_over()) return P.C('L', P.lb, P.f(P.lb), P.ub, P.f(P.ub));
  if (S1 + 1.5 * kPi <= l && l < S1 + kTwoPi) {
    if ((rc = P.T('L', P.lb)) || (rc = P.Tx('L', S1 + 1.5 * kPi, S1 + kTwoPi, false, true)))
      return rc;
  } else if (cu_l && u >= S1 + 1.5 * kPi) {
    const double c = S1 + 1.5 * kPi + 1;
    if ((rc = P.C('L', P.lb, P.f(P.lb), c, 1))) return rc;
    if (c <= u && u < S1 + kTwoPi && (rc = P.C('L', c, 1, P.ub, P.f(P.ub)))) return rc;
  }
  if (S2 < u && u <= S2 + kPi / 2) {
    if ((rc = P.T('L', P.ub)) || (rc = P.Tx('L', S2, S2 + kPi / 2, true, false))) return rc;
  } else if (S2 + kPi / 2 <= u && u < S2 + kTwoPi && l <= S2 + kPi / 2) {
    const double c = S2 + kPi / 2 - 1;
    if ((rc = P.C('L', c, 1, P.ub, P.f(P.ub)))) return rc;
    if (S2 < l && l <= c && (rc = P.C('L', P.lb, P.f(P.lb), c, 1))) return rc;
  }
  return 0;
}

// Under-estimating rows of the cosine.
int cosine_lower(const Periodic &P) {
  const double S1 = P.S1, S2 = P.S2, l = P.l, u = P.u;
  int rc = 0;
  const bool cl1 = (S1 + kPi < l && l <= S1 + kTwoPi && S1 + 1.5 * kPi <= u && u < S1 + 3 * kPi) ||
                   (S1 <= l && l <= S1 + kPi / 2 && S1 <= u && u < S1 + kPi);
  if (cl1 && P.chord_under()) return P.C('G', P.lb, P.f(P.lb), P.ub, P.f(P.ub));
  if (S1 + kPi / 2 <= l && l < S1 + kPi) {
    if ((rc = P.T('G', P.lb)) || (rc = P.Tx('G', S1 + kPi / 2, S1 + kPi, false, true))) return rc;
  } else if (S1 <= l && l < S1 + kPi / 2 && u >= S1 + kPi / 2) {
    const double c = S1 + kPi / 2 + 1;
    if ((rc = P.C('G', P.lb, P.f(P.lb), c, -1))) return rc;
    if (c <= u && u < S1 + kPi && (rc = P.C('G', c, -1, P.ub, P.f(P.ub)))) return rc;
  } else if (S1 + kPi < l && l < S1 + 1.5 * kPi && u >= S1 + 2.5 * kPi) {
    const double c = S1 + 2.5 * kPi + 1;
    if ((rc = P.C('G', P.lb, P.f(P.lb), c, -1))) return rc;
    if (c <= u && u < S1 + 3 * kPi && (rc = P.C('G', c, -1, P.ub, P.f(P.ub)))) return rc;
  }
  if (S2 + kPi < u && u <= S2 + 1.5 * kPi) {
    if ((rc = P.T('G', P.ub)) || (rc = P.Tx('G', S2 + kPi, S2 + 1.5 * kPi, true, false))) return rc;
  } else if (S2 <= u && u < S2 + kPi && l <= S2 - kPi / 2) {
    const double c = S2 - kPi / 2 - 1;
    if ((rc = P.C('G', c, -1, P.ub, P.f(P.ub)))) return rc;
    if (S2 - kPi < l && l <= c && (rc = P.C('G', P.lb, P.f(P.lb), c, -1))) return rc;
  } else if (S2 + 1.5 * kPi <= u && u <= S2 + kTwoPi && l <= S2 + 1.5 * kPi) {
    const double c = S2 + 1.5 * kPi - 1;
    if ((rc = P.C('G', c, -1, P.ub, P.f(P.ub)))) return rc;
    if (S2 + kPi < l && l <= c && (rc = P.C('G', P.lb, P.f(P.lb), c, -1))) return rc;
  }
  return 0;
}

// The piece of one curvature holding [l, u]: 0 concave, 1 convex, -1 none.
int one_piece(const Periodic &P) {
  const double S1 = P.S1, l = P.l, u = P.u;
  auto in = [&](double lo, double hi) { return lo <= l && l <= hi && lo <= u && u <= hi; };
  if (P.sine) {
    if (in(S1 + kPi, S1 + kTwoPi)) return 1;
    return in(S1, S1 + kPi) ? 0 : -1;
  }
  if (in(S1 + kPi / 2, S1 + 1.5 * kPi)) return 1;
  return in(S1, S1 + kPi / 2) || in(S1 + 1.5 * kPi, S1 + 2.5 * kPi) ? 0 : -1;
}

int periodic_rows(ZQmodel *model, int list, int row, int s, int p, const OneArg &o, bool sine) {
  const FrameTol tol = frame_tol(model, list, row);
  const double limit = (1 + tol.flt) * tol.bndlim;
  if (std::fabs(o.a.lo) >= limit || std::fabs(o.a.hi) >= limit) return 0;
  const VariableTable &v = model->instr->vars;
  Periodic P{model, o.y.var, o.a.var, sine, o.a.lo, o.a.hi, v.lb[static_cast<size_t>(o.a.var)],
             v.ub[static_cast<size_t>(o.a.var)], v.start[static_cast<size_t>(o.a.var)], 0, 0, 0, 0,
             tol.flt, tol.box};
  P.k1 = period(P.l), P.k2 = period(P.u), P.S1 = kTwoPi * P.k1, P.S2 = kTwoPi * P.k2;
  const int piece = one_piece(P);
  if (piece >= 0)
    return BuildBowCuts(model, P.y, list, P.a, s, p + 1, tol.box, P.l, P.u, 1, piece, 1);
  if (!(P.ub > P.lb)) return 0;
  if (int rc = sine ? sine_upper(P) : cosine_upper(P)) return rc;
  return sine ? sine_lower(P) : cosine_lower(P);
}

// The branch between two poles that holds t, by its centre's multiple of pi.
int branch(double t) {
  const int q = static_cast<int>(std::trunc(t / kPi));
  if (t >= 0 && t >= q * kPi + kPi / 2) return q + 1;
  if (t < 0 && t < q * kPi - kPi / 2) return q - 1;
  return q;
}

int DoPeriodicRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                    int level) {
  const Equation &eq = list ? model->instr->con : model->instr->obj;
  const int op = eq.code[static_cast<size_t>(p)];
  OneArg o;
  if (int rc = frame_one_arg_begin(model, list, row, p, stack, *top, level, o)) return rc;
  if (o.done) return 0;
  if (o.y.var >= 0 && wants_envelope(level)) {
    int rc = 0;
    if (op == EP_TAN) {
      const int kl = branch(o.a.lo), ku = branch(o.a.hi);
      if (kl == ku) {
        rc = BuildConvexcaveEnvlp(model, o.y.var, list, row, o.a.var, o.s, o.a.lo, o.a.hi, kl * kPi,
                                  p + 1, 1, 0);
        if (rc == 11 || rc == ZQERR_NUMERIC_INSTABILITY) rc = 0;
      }
    } else {
      rc = periodic_rows(model, list, row, o.s, p, o, op == EP_SIN);
    }
    if (rc) return frame_fail(model, o.save, rc);
  }
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

const relax_member kMembers[] = {
    {EP_SIN, nullptr, DoPeriodicRelax, nullptr},
    {EP_COS, nullptr, DoPeriodicRelax, nullptr},
    {EP_TAN, nullptr, DoPeriodicRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_trig(int *count) {
  *count = 3;
  return kMembers;
}

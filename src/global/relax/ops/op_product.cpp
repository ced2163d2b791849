// Relaxation of a product x·y of two variable-dependent operands. The frame
// separates both factors and names the product w; integer factors make w
// integer and small integer factors are expanded into 0-1 digits (an exact
// model); factors whose bounds reach the bound limit are worked on through
// scaled copies; then come the sign split of a sign-fixed product, the
// one-sided rows of a factor of fixed sign, the four McCormick rows, and the
// square-root cut r·x + y >= 2 sqrt(r·w) in secant form when w's bounds are
// tighter than the product's own interval. Every row holds at every point of
// the box with w = x·y.
#include <algorithm>
#include <cmath>

#include "global/relax/ops/product.h"
#include "global/relax/ops/two_operand.h"
#include "model/model_access.h"

namespace {

constexpr int kProductCode = 1003;     // recorded opcode of a plain product
constexpr double kBigRange = 1e12;     // largest product range or bound in a row
constexpr int kMaxExpandWidth = 127;   // widest integer factor that is expanded
// A bound at least this large counts as infinite when scaling under the
// unboundedness mode: the double one unit above 1e29.
const double kInfBound = std::nextafter(1e29, 1e30);

struct Ctx {
  ZQmodel *model;
  FrameTol tol;
  double feastol = 1e-7;
  ProductFactors f;
  int code = kProductCode;
};

// Digits a factor would be expanded with: 0 a 'B' or two-valued factor,
// -1 a continuous one (or too wide to expand).
int bit_count(char type, double width, double boxtol, double flt) {
  if (type == 'B') return 0;
  if (type != 'I') return -1;
  int m = -1;
  if (width <= 1 + boxtol) m = 0;
  if (width <= kMaxExpandWidth) {
    double k = 0;
    std::modf(std::log(width) / std::log(2.0), &k);
    m = k > flt ? static_cast<int>(k) + 1 : static_cast<int>(k);
  }
  return m;
}

// v = [s]·v' for a new variable v' with the bounds divided by s.
int scaled_copy(Ctx &c, int v, double s, double lo, double up, int *copy) {
  if (int rc = AddVariable(c.model->instr->vars, 'C', copy, lo / s, up / s)) return rc;
  RowWriter r(c.model);
  return r.var(v).term_v(s, *copy).op(EP_MINUS).close('E');
}

// Scales factors whose bounds reach the limit. Sets *skip when the
// magnitudes are beyond what any row can carry.
int scale_factors(Ctx &c, bool *skip) {
  ProductFactors &f = c.f;
  const double BL = (1 - c.tol.flt) * c.tol.bndlim;
  const double a1 = std::max(std::fabs(f.lo1), std::fabs(f.up1));
  const double a2 = std::max(std::fabs(f.lo2), std::fabs(f.up2));
  if (a1 < BL && a2 < BL) return 0;
  const bool unbounded_mode = c.tol.opt_mode == 2;
  if (std::max(a1, a2) > 1e12 / c.feastol && !unbounded_mode) return *skip = true, 0;
  auto scaled = [&](double a) { return a >= BL && (!unbounded_mode || a >= kInfBound); };
  double s1 = 1, s2 = 1;
  if (scaled(a1)) {
    s1 = a1 / BL;
    if (int rc = scaled_copy(c, f.x, s1, f.lo1, f.up1, &f.x)) return rc;
    f.lo1 /= s1, f.up1 /= s1;
  }
  if (scaled(a2)) {
    s2 = a2 / BL;
    if (int rc = scaled_copy(c, f.y, s2, f.lo2, f.up2, &f.y)) return rc;
    f.lo2 /= s2, f.up2 /= s2;
  }
  const double s = s1 * s2;
  if (int rc = scaled_copy(c, f.w, s, f.L, f.U, &f.w)) return rc;
  f.L /= s, f.U /= s;
  return 0;
}

// w - b·v {type} for the one-sided rows, only when |b| < 1e12.
int one_sided(Ctx &c, int nb, double b, int v, char type) {
  if (!(std::fabs(b) < kBigRange)) return 0;
  RowWriter r(c.model);
  return r.var(c.f.w).term(nb, v).op(EP_MINUS).close(type);
}

int one_sided_rows(Ctx &c) {
  const ProductFactors &f = c.f;
  if (f.lo2 >= 0 || f.up2 <= 0) {
    const bool pos = f.lo2 >= 0;
    if (int rc = one_sided(c, f.nup1, f.up1, f.y, pos ? 'L' : 'G')) return rc;
    if (int rc = one_sided(c, f.nlo1, f.lo1, f.y, pos ? 'G' : 'L')) return rc;
  }
  if (f.lo1 >= 0 || f.up1 <= 0) {
    const bool pos = f.lo1 >= 0;
    if (int rc = one_sided(c, f.nup2, f.up2, f.x, pos ? 'L' : 'G')) return rc;
    if (int rc = one_sided(c, f.nlo2, f.lo2, f.x, pos ? 'G' : 'L')) return rc;
  }
  return 0;
}

// w - b2·x - b1·y + b1·b2 {type}
int mccormick_row(Ctx &c, int nb2, int nb1, char type) {
  RowWriter r(c.model);
  const ProductFactors &f = c.f;
  r.var(f.w).term(nb2, f.x).op(EP_MINUS).term(nb1, f.y).op(EP_MINUS);
  return r.opnd(nb1).opnd(nb2).op(EP_MULTIPLY).op(EP_PLUS).close(type);
}

int mccormick_rows(Ctx &c) {
  const ProductFactors &f = c.f;
  if (int rc = mccormick_row(c, f.nup2, f.nup1, 'G')) return rc;
  if (int rc = mccormick_row(c, f.nlo2, f.nlo1, 'G')) return rc;
  if (int rc = mccormick_row(c, f.nup2, f.nlo1, 'L')) return rc;
  return mccormick_row(c, f.nlo2, f.nup1, 'L');
}

// [r]·x ± y (negated when asked), then the chord of 2 sqrt(t) over t in
// [lo_t, hi_t] with t = sign_w·r·w subtracted; closed 'G'.
int sqrt_cut(Ctx &c, double r, bool minus_y, bool negate, double ta, double tb, double sign_w) {
  const ProductFactors &f = c.f;
  RowWriter w(c.model);
  w.term_v(r, f.x).var(f.y).op(minus_y ? EP_MINUS : EP_PLUS);
  if (negate) w.op(EP_NEGATE);
  const double lo = std::min(ta, tb), hi = std::max(ta, tb);
  if (hi - lo >= c.tol.box) {
    const double c0 = 2 * (hi * std::sqrt(lo) - lo * std::sqrt(hi)) / (hi - lo);
    const double c1 = 2 * r * (std::sqrt(hi) - std::sqrt(lo)) / (hi - lo);
    w.num(c0).op(EP_MINUS).term_v(c1, f.w).op(sign_w > 0 ? EP_MINUS : EP_PLUS);
  } else {
    w.num(2 * std::sqrt(lo)).op(EP_MINUS);
  }
  return w.close('G');
}

int sqrt_cuts(Ctx &c) {
  const ProductFactors &f = c.f;
  const double flt = c.tol.flt, box = c.tol.box;
  // The factors' own interval of the product.
  const double corners[] = {f.lo1 * f.lo2, f.lo1 * f.up2, f.up1 * f.lo2, f.up1 * f.up2};
  const double le = *std::min_element(corners, corners + 4);
  const double ue = *std::max_element(corners, corners + 4);
  if (!(f.L > le + flt || f.U < ue - flt)) return 0;
  if (-flt <= f.L && f.U < flt) return 0;
  const double r = std::min(1 / box, std::max(box, std::fabs(f.up2 - f.lo2) / std::fabs(f.up1 - f.lo1)));
  const bool both_pos = f.lo1 >= 0 && f.lo2 >= 0, both_neg = f.up1 <= 0 && f.up2 <= 0;
  if (f.L >= 0 && (both_pos || both_neg))
    if (int rc = sqrt_cut(c, r, false, both_neg && !both_pos, r * f.L, r * f.U, 1)) return rc;
  const bool xpos_yneg = f.lo1 >= 0 && f.up2 <= 0, xneg_ypos = f.up1 <= 0 && f.lo2 >= 0;
  if (f.U <= 0 && (xpos_yneg || xneg_ypos))
    if (int rc = sqrt_cut(c, r, true, xneg_ypos && !xpos_yneg, -r * f.L, -r * f.U, -1)) return rc;
  return 0;
}

// The rows after the frame's steps: scaling, screens, split, expansion,
// envelope. w is the product's own variable; m1, m2 the bit counts.
int product_rows(Ctx &c, int list, int s1, int p, int m1, int m2, RelaxStack &stack, int top,
                 int level) {
  ProductFactors &f = c.f;
  double v = 0, lo = -1e30, up = 1e30;
  if (frame_range(c.model, list, s1, p + 1, &v, &lo, &up)) lo = -1e30, up = 1e30;
  if (c.tol.opt_mode != 2 && (std::fabs(lo) >= kBigRange || std::fabs(up) >= kBigRange)) return 0;
  bool skip = false;
  if (int rc = scale_factors(c, &skip)) return rc;
  if (skip) return 0;
  const double d1 = f.up1 - f.lo1, d2 = f.up2 - f.lo2;
  if (d1 <= c.tol.flt || d2 <= c.tol.flt) return 0;
  NumberTable &nums = c.model->instr->nums;
  for (auto [slot, value] : {std::pair{&f.nlo1, f.lo1}, {&f.nup1, f.up1}, {&f.nlo2, f.lo2},
                             {&f.nup2, f.up2}})
    if (int rc = AddNumber(nums, slot, value)) return rc;
  if (int rc = BuildProductSignSplit(c.model, f, &c.code)) return rc;
  if ((m1 > 0 && m2 != 0) || (m1 < 0 && m2 > 0)) {
    const bool first = m1 >= m2;
    return BuildProductBitExpansion(c.model, first ? f.x : f.y, first ? f.nlo1 : f.nlo2,
                                    first ? m1 : m2, first ? f.y : f.x, f.w, stack, top, level);
  }
  const double BL = (1 - c.tol.flt) * c.tol.bndlim;
  if (c.code == kProductCode && (std::fabs(d1 / d2) >= BL || std::fabs(d2 / d1) >= BL)) return 0;
  if (int rc = one_sided_rows(c)) return rc;
  if (int rc = mccormick_rows(c)) return rc;
  return sqrt_cuts(c);
}

// A product of integer factors: its interval bounds, rounded outward by
// the interval kernels, come back to the integers they stand for, and w is
// 'B' when they are exactly [0, 1], else 'I'.
void integer_product(VariableTable &vars, int w) {
  double &lo = vars.lb[static_cast<size_t>(w)], &up = vars.ub[static_cast<size_t>(w)];
  if (std::fabs(lo) < 1e15) lo = std::ceil(lo - 1e-9);
  if (std::fabs(up) < 1e15) up = std::floor(up + 1e-9);
  frame_set_type(vars, w, lo == 0 && up == 1 ? 'B' : 'I');
}

// x^2 - w = 0 for a square, else the product code copied, minus w.
int define_product(ZQmodel *model, int list, int s1, int p, int x, int y, int w) {
  if (x != y) return frame_define(model, list, s1, p + 1, w);
  RowWriter r(model);
  return r.var(x).num(2.0).op(EP_POWER).var(w).op(EP_MINUS).close('E');
}

int DoBMULTRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  TwoOperandFrame f;
  if (!two_operand_begin(model, list, p, stack, top, level, 2, f)) return 0;
  const int i1 = f.i1, s1 = f.s1, s2 = f.s2;
  auto fail = [&](int rc) { return f.fail(model, stack, rc); };
  double v = 0, lo = 0, hi = 0;
  for (auto [a, b] : {std::pair{s1, p + 1}, {s1, s2}, {s2, p}})
    if (int rc = frame_range(model, list, a, b, &v, &lo, &hi)) return fail(rc);
  Operand a1, a2;
  if (int rc = frame_separate(model, list, row, s1, s2, a1, true)) return fail(rc);
  if (int rc = frame_separate(model, list, row, s2, p, a2, true)) return fail(rc);
  if (a1.isconst || a2.isconst) {
    stack.mark[static_cast<size_t>(i1)] = (a1.isconst ? 0 : 1) + (a2.isconst ? 0 : 1);
    return 0;
  }
  Result res;
  if (int rc = frame_result(model, list, row, s1, p, res)) return fail(rc);
  Ctx c{model, frame_tol(model, list, row), 1e-7, ProductFactors{}, kProductCode};
  model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &c.feastol);
  if (res.var >= 0 && !(level == kLevelDefine && res.found)) {
    VariableTable &vars = model->instr->vars;
    const int w = res.var;
    const char tx = vars.types[static_cast<size_t>(a1.var)], ty = vars.types[static_cast<size_t>(a2.var)];
    if (int_type_ok(tx) && int_type_ok(ty) && !int_type_ok(vars.types[static_cast<size_t>(w)]))
      integer_product(vars, w);
    if (level == kLevelDefine) {
      if (int rc = define_product(model, list, s1, p, a1.var, a2.var, w)) return fail(rc);
    } else {
      const int m1 = bit_count(tx, a1.hi - a1.lo, c.tol.box, c.tol.flt);
      const int m2 = bit_count(ty, a2.hi - a2.lo, c.tol.box, c.tol.flt);
      if (m1 >= 0 || m2 >= 0) c.code = kProductStructured;
      const int red = reduced_level(level);
      if (red != 3 && red != 4) {
        c.f.x = a1.var, c.f.y = a2.var, c.f.w = w;
        c.f.lo1 = a1.lo, c.f.up1 = a1.hi, c.f.lo2 = a2.lo, c.f.up2 = a2.hi;
        c.f.L = vars.lb[static_cast<size_t>(w)], c.f.U = vars.ub[static_cast<size_t>(w)];
        if (int rc = product_rows(c, list, s1, p, m1, m2, stack, i1, red)) return fail(rc);
      }
    }
  }
  // The nested walk of a bit expansion may have grown the stack: read it afresh.
  frame_replace(model, list, row, s1, p, res, stack, i1);
  if (level >= 2) ZQaddCONVFFncList(model, c.code);
  return 0;
}

const relax_member kMembers[] = {{EP_MULTIPLY, nullptr, DoBMULTRelax, nullptr}};

}  // namespace

const relax_member *relax_ops_product(int *count) {
  *count = 1;
  return kMembers;
}

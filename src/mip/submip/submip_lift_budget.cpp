// Budgets of the rounds of the objective-lift heuristic: the work time and
// the time limit of each round's sub-MIP, and the heuristic level it
// inherits. Both limits grow with the cost of one relaxation and with the
// presolve time, are capped for small models and by the time left, and are
// raised for later rounds and repeated calls. The rule is a pure function
// of the round's inputs so that the lift's rounds and tests share it.
#include <algorithm>

#include "mip/submip/submip.h"

namespace submip {

namespace {

constexpr double kBase = 700;          // times the cost of one relaxation
constexpr double kCap = 180000;        // largest value before scaling
constexpr double kFloor = 300;         // times the cost of one relaxation, least value
constexpr double kScale = 100;         // the values are kept in hundredths of the result
constexpr double kLeast = 0.1;
constexpr double kBoostBelow = 200;    // later-round values below it take the time factor
constexpr double kDoubleBelow = 900;   // one-sided models double values below it
constexpr double kLowered = 5;         // limits are lowered by the use of a round down to this

// Steps 2 and 3 shared by both values: larger models and high levels.
double size_steps(const lift_budget_inputs &in, double V, double unit) {
  const int mc = in.m + in.c;
  bool level_step = true;
  if (in.nint > 1000 && mc > 1000 && unit > 1) {
    if (unit < 10 || in.h > 3) V *= 3;
    else level_step = false;
  } else if (in.m > 1000 || (in.m > 500 && in.ncols > 500)) {
    if (unit > 1) V *= 2;
    else if (unit == 1) V *= 3;
  }
  if (level_step && in.h > 4) V = std::max(3 * std::max(V, 50.0 * in.h), 100.0);
  return V;
}

// The cut-pool step shared by both values.
double pool_steps(const lift_budget_inputs &in, double V, double unit) {
  const int mc = in.m + in.c;
  if (in.nscuts > mc && V < 1000 && unit < 2) {
    if (V <= 200) {
      V *= 3;
      if (!in.light && mc > 0) V *= std::min(3, in.max_cut_rows / mc);
    } else {
      V *= 2;
    }
  } else if (in.m < 10 * in.c && V < 6000) {
    V *= V < 500 ? 6 : V < 1000 ? 4 : 2;
  }
  return V;
}

double work_value(const lift_budget_inputs &in) {
  const double W = in.W, P = in.P;
  double A = size_steps(in, kBase * W, W);
  A = pool_steps(in, A, W);
  A = std::max(std::min(A, kCap), kFloor * W);
  if (W > 10 && 100 * P + 600 * W < A) A = 100 * P + 600 * W;
  return std::max(A / kScale, kLeast);
}

double time_value(const lift_budget_inputs &in) {
  const double L = in.L, P = in.P;
  double B = size_steps(in, kBase * L, L);
  const bool wide = 100 * (in.m + in.c) < in.ncols;
  if (P > 100) B = (wide ? 2 * B : B) + 5 * P;
  else if (P > 10) B = (wide ? 2 * B : B) + 10 * P;
  else if (P > 2) B += 50 * P + 50;
  else B += L >= 1 ? 300 * P : 100 * P + 50;
  B = pool_steps(in, B, L);
  B = std::max(std::min(B, kCap), kFloor * L);
  if (L > 10 && 600 * L + 100 * P < B) B = 600 * L + 100 * P;
  return std::max(B / kScale, kLeast);
}

// The heuristic level of the sub-MIP (and its extra seconds); -1 unchanged.
int sub_level(const lift_budget_inputs &in, double *C, double *B) {
  const int m = in.m, k = in.k, q = in.ncols / (m + 1);
  const bool plain = (q < 11 || (m > 1000 && q < 101)) && (m <= 10 * in.ncols || in.ncols > 2000) &&
                     (m >= 500 || 2 * in.nbin <= in.ncols || q < 8) && 2 * k <= in.nint &&
                     in.allint_rows == 0 && k < 11 && in.ncols <= 10 * in.nint;
  const bool forcing =
      in.H < 4 && ((!plain && !in.light) || (5 * in.nint < in.ncols && in.nint < 50));
  int extra = q >= 101 ? 1 : 0;
  const bool gub_model = m <= 2 * in.gub_rows && in.ncols - k > 1000 && in.sub_mip_depth < 4;
  if (!gub_model && !forcing) return -1;
  if (in.is_sub_mip) {
    if (in.sub_mip_kind < 2 && 2 * k >= in.nint && m != in.gub_rows) return -1;
    if (in.sub_mip_kind < 2) extra = 0;
  }
  if (!in.light) *C += 10, *B = std::min(*B + 10, in.R / 2);
  return in.H + 1 + extra;
}

// The later-round factor of one value.
double boosted(const lift_budget_inputs &in, double V, bool time) {
  if (in.barrier && V < 20) V *= 2;
  if (in.target_is_bound && V < 60 && (!time || in.R > 3 * V)) {
    const bool four = 10 * in.w_last > in.dist && in.m > 100 &&
                      (V < 20 || (2 * in.gub_rows > in.m && 4 * in.w_last > in.dist));
    V *= four ? 4 : 3;
  }
  if (V < kBoostBelow) V *= in.time_factor;
  return V;
}

}  // namespace

lift_budget lift_round_budget(const lift_budget_inputs &in) {
  double A = work_value(in), B = time_value(in);
  if (in.nint > 100 * in.m && in.m < 10000 && 2 * in.onesided_free > in.nint) {
    if (A < kDoubleBelow) A *= A <= 2 ? 3 : 2;
    if (B < kDoubleBelow) B *= B <= 2 ? 3 : 2;
  }
  if (in.quad && !in.light) A *= 1.5, B *= 1.5;
  B = std::max(std::min(B, in.R), 1.0);
  A = std::max(A, 1.0);
  if (in.heu_extended) A = std::max(A, 60.0), B = std::min(std::max(B, 60.0), in.R / 2);
  if (in.h > 10) A = std::max(A, 100.0), B = std::min(std::max(B, 100.0), in.R);
  double C = 0;
  if (in.nint - in.k < 10) {
    C = std::max(3 * in.W, A);
    B = std::min(in.R, std::max(B, 3 * in.L));
  } else {
    C = std::min(std::max(60.0, 100 * in.W), A);
    B = std::min(B, std::max(60.0, 100 * (in.P + in.L)));
  }
  if (in.blocks_open > 1) C *= 2, B *= 2;
  lift_budget out;
  out.heulevel = sub_level(in, &C, &B);
  double C2 = C, B2 = B;
  if (in.repeat > 0 || in.round > 0) {
    C2 = boosted(in, C, false);
    B2 = boosted(in, B, true);
    if (in.target_is_bound) out.heulevel = 1;
  }
  out.work_time = std::min(10 * C, C2);
  out.time_limit = std::min(10 * B, B2);
  return out;
}

lift_budget lift_budget_after_round(lift_budget b, double time_used, double work_used) {
  if (b.time_limit > kLowered) b.time_limit = std::max(kLowered, b.time_limit - time_used);
  if (b.work_time > kLowered) b.work_time = std::max(kLowered, b.work_time - work_used);
  return b;
}

}  // namespace submip

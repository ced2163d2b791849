// Convexity and monotonicity codes of the row analysis: what is known of an
// expression's curvature (0 unknown, 1 constant, 2 linear, 3 convex,
// 4 concave, 6 a composition ranked above every other nonzero code), the
// sum rule, the curvature and monotonicity of one-argument functions, and
// the composition rule for such a function of an analysed argument.
#pragma once

constexpr int kConvUnknown = 0, kConvConstant = 1, kConvLinear = 2, kConvConvex = 3,
              kConvConcave = 4, kConvComposed = 6;
constexpr int kMonoIncreasing = 8, kMonoDecreasing = 9;

int convexity_add(int a, int b);
int operator_convexity(int opcode);
int operator_monotonicity(int opcode);
// The code of op(argument) for an argument of code w that depends on variables.
int compose_convexity(int opcode, int w);
// 3 and 4 exchanged (a negated expression).
int convexity_negate(int code);
// The code of base ^ p for a constant exponent p (base of code b).
int power_convexity(int b, double p);

// Point rules shared by the operator files and the derivative tables: the
// magnitude-scaled comparisons, the smooth substitutes by which comparisons
// are differentiated, and the derivative table of the one-argument
// functions.
#pragma once

// Comparison tolerance t_c(v) = c * 10^(k - 14), k the integer part of
// log10 |v| (0 when |v| <= eps).
double compare_tol(double v, double c, double eps);
// Value (0 or 1) of the comparison opcode 1006-1011 of a and b.
double compare_values(int opcode, double a, double b, double eps);
// Step substitute of the order comparisons at D = a - b: s[0] = T'(D),
// s[1] = T''(D), s[2] = T'''(D).
void step_smooth(double d, double *s);
// Bump substitute phi(D) of EQUAL: s[0] = phi', s[1] = phi'', s[2] = phi'''.
void bump_smooth(double d, double *s);
// f(x) and its first three derivatives of a one-argument function of the
// chain-rule table; returns the highest level it differentiates, -1 when the
// opcode is not in the table.
int hes_1arg_derivs(int opcode, double x, double *f);

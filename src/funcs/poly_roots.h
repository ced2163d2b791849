// Real roots of polynomials of degree one to four in closed form.
// Coefficients run in ascending powers: a0 + a1 x + ... + ad x^d.
#pragma once

int root_equation(int degree, const double *coef, double *out);
int root_equation_quadratic(double *out, double a2, double a1, double a0);
int root_equation_cubic(double *out, double a3, double a2, double a1, double a0);
int root_equation_quartic(double *out, double a4, double a3, double a2, double a1, double a0);
int LinearRoot(double *out, double a0, double a1);
int QuadraticRoots(double *re, double *im, double a0, double a1, double a2);
int CubicRoots(double *re, double *im, double a0, double a1, double a2, double a3);
int QuarticRoots(double *re, double *im, double a0, double a1, double a2, double a3, double a4);
int OneLargeTwoSmall(double *re, double *im, double a0, double a1, double a3, double r);
double CubeRoot(double x);

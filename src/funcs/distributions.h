// Probability distributions: discrete families (mass, cumulative, inverse,
// cumulative tables) and continuous families (density, cumulative, inverse,
// density derivative, limiting points). All return 0 or a code 2341..2355.
#pragma once

#include <cstdint>

// ---- cumulative tables -------------------------------------------------------
int ZQI_calcDiscretePdf(int x, const double *table, double *out);
// The table is const and comes without a length, so the caller must know how far it was filled
// before passing a large x.
int ZQI_calcDiscreteCdf(int x, const double *table, double *out);
// The argument order changes here: table first and the probability u last. The answer goes to an
// int because the supports are whole numbers.
int ZQI_calcDiscreteCdfInverse(const double *table, int *out, double u);
// Of the table functions declared here this one alone takes a capacity. The ZQgetCdfTable builders
// below get just the pointer and the distribution parameters.
int ZQinitializeCdfArray(double *table, int capacity);
int ZQgetCdfTableBinomial(int n, double *table, double p);
int ZQgetCdfTableHyperGeometric(int N, int K, int n, double *table);
int ZQgetCdfTableNegativeBinomial(double *table, double r, double p);
int ZQgetCdfTablePoisson(double *table, double lambda);
int ZQgetCdfTableLogarithmic(double *table, double p);

// Unlike ZQI_calcDiscretePdf, this family takes the table as non-const, so treat it as memory that
// a call may write. Two threads must not share one table without a lock.
int ZQcalcMultiplePdfBinomial(int x, int n, double *table, double *out, double p);
int ZQcalcMultipleCdfBinomial(int x, int n, double *table, double *out, double p);
// u and p are neighbours of the same type, so a swapped pair compiles without a warning. The
// probability to invert comes first, then the distribution parameter.
int ZQcalcMultipleCdfInverseBinomial(int n, double *table, int *out, double u, double p);
int ZQcalcMultiplePdfHyperGeometric(int x, int N, int K, int n, double *table, double *out);
int ZQcalcMultipleCdfHyperGeometric(int x, int N, int K, int n, double *table, double *out);
int ZQcalcMultipleCdfInverseHyperGeometric(int N, int K, int n, double *table, int *out, double u);
int ZQcalcMultiplePdfLogarithmic(int x, double *table, double *out, double p);
int ZQcalcMultipleCdfLogarithmic(int x, double *table, double *out, double p);
int ZQcalcMultipleCdfInverseLogarithmic(double *table, int *out, double u, double p);
int ZQcalcMultiplePdfNegativeBinomial(int x, double *table, double *out, double r, double p);
int ZQcalcMultipleCdfNegativeBinomial(int x, double *table, double *out, double r, double p);
int ZQcalcMultipleCdfInverseNegativeBinomial(double *table, int *out, double u, double r, double p);
int ZQcalcMultiplePdfPoisson(int x, double *table, double *out, double lambda);
int ZQcalcMultipleCdfPoisson(int x, double *table, double *out, double lambda);
int ZQcalcMultipleCdfInversePoisson(double *table, int *out, double u, double lambda);

// Returns the value itself, with no room for an error code. Logarithms keep large arguments in
// range: 171! overflows a double, while its natural logarithm is only about 711.7.
double ZQI_getLogOfFactorial(int n);
// An int64_t holds factorials up to 20! = 2432902008176640000; 21! no longer fits, so larger
// arguments need ZQI_getLogOfFactorial.
int64_t ZQI_getFactorial(int n);
int ZQI_isNumberInteger(double x);

// ---- exact discrete families -------------------------------------------------
int ZQcalcPdfBinomial(int x, int n, double *out, double p);
int ZQcalcCdfBinomial(int x, int n, double *out, double p);
// A discrete cumulative function moves in steps, so feeding the result back into ZQcalcCdfBinomial
// need not give u again. With n = 1 and p = 0.5 the steps are 0.5 and 1, and no x yields u = 0.7.
int ZQcalcCdfInverseBinomial(int n, int *out, double u, double p);
int ZQcalcPdfHyperGeometric(int x, int N, int K, int n, double *out);
int ZQcalcCdfHyperGeometric(int x, int N, int K, int n, double *out);
int ZQcalcCdfInverseHyperGeometric(int N, int K, int n, int *out, double u);
// A handy check value: with alpha = beta = 1 the distribution is uniform on 0..n, so n = 4 gives
// 0.2 for x from 0 to 4.
int ZQcalcPdfBetaBinomial(int x, int n, double *out, double alpha, double beta);
int ZQcalcCdfBetaBinomial(int x, int n, double *out, double alpha, double beta);
int ZQcalcCdfInverseBetaBinomial(int n, int *out, double u, double alpha, double beta);
int ZQcalcPdfGeometric(int x, double *out, double p);
int ZQcalcCdfGeometric(int x, double *out, double p);
int ZQcalcCdfInverseGeometric(int *out, double u, double p);
int ZQcalcPdfLogarithmic(int x, double *out, double p);
int ZQcalcCdfLogarithmic(int x, double *out, double p);
int ZQcalcCdfInverseLogarithmic(int *out, double u, double p);
// Takes no selector, unlike the negative binomial and Poisson counterparts, whose first argument
// `which` picks the limit wanted.
int ZQcalcLimitingXLogarithmic(int *out, double p);
// r is a double, and for a fractional r the binomial coefficient has to be read as Gamma(x + r) /
// (x! * Gamma(r)); plain factorials cover only whole r.
int ZQcalcPdfNegativeBinomial(int x, double *out, double r, double p);
int ZQcalcCdfNegativeBinomial(int x, double *out, double r, double p);
int ZQcalcCdfInverseNegativeBinomial(int *out, double u, double r, double p);
int ZQcalcLimitingXNegativeBinomial(int which, int *out, double r, double p);
int ZQcalcPdfPoisson(int x, double *out, double lambda);
int ZQcalcCdfPoisson(int x, double *out, double lambda);
int ZQcalcCdfInversePoisson(int *out, double u, double lambda);
int ZQcalcLimitingXPoisson(int which, int *out, double lambda);
// Same parameters as ZQcalcPdfPoisson. In logarithms the mass is x*ln(lambda) - lambda - ln(x!),
// which stays finite where the direct product does not: for x = lambda = 200 the power alone
// exceeds the double range.
int ZQcalcPdfPoissonUsingLog(int x, double *out, double lambda);
// The Poisson sum up to x equals the regularized upper incomplete gamma function Q(x + 1, lambda).
// For x = 0 that is exp(-lambda), about 0.3679 at lambda = 1.
int ZQcalcCdfPoissonUsingGamma(int x, double *out, double lambda);
// Has the same signature as ZQcalcLimitingXPoisson, so the compiler will not notice if one is
// called in place of the other.
int ZQcalcLimitingXPoissonOld(int which, int *out, double lambda);

// ---- interpolated variants for real arguments ------------------------------------
int ZQcalcPdfBinomialLI(double *out, double x, double n, double p);
// The interpolated variants put out first and take counts such as n as doubles, so a call to the
// exact function cannot be converted by changing the name alone.
int ZQcalcCdfBinomialLI(double *out, double x, double n, double p);
// The inverse writes a double here, not an int, so its result need not be a whole number.
int ZQcalcCdfInverseBinomialLI(double *out, double u, double n, double p);
int ZQcalcPdfBetaBinomialLI(double *out, double x, double n, double alpha, double beta);
int ZQcalcCdfBetaBinomialLI(double *out, double x, double n, double alpha, double beta);
int ZQcalcCdfInverseBetaBinomialLI(double *out, double u, double n, double alpha, double beta);
int ZQcalcPdfHyperGeometricLI(double *out, double x, double N, double K, double n);
int ZQcalcCdfHyperGeometricLI(double *out, double x, double N, double K, double n);
int ZQcalcCdfInverseHyperGeometricLI(double *out, double u, double N, double K, double n);
int ZQcalcPdfGeometricLI(double *out, double x, double p);
int ZQcalcCdfGeometricLI(double *out, double x, double p);
int ZQcalcPdfLogarithmicLI(double *out, double x, double p);
int ZQcalcCdfLogarithmicLI(double *out, double x, double p);
int ZQcalcPdfNegativeBinomialLI(double *out, double x, double r, double p);
int ZQcalcCdfNegativeBinomialLI(double *out, double x, double r, double p);
int ZQcalcPdfPoissonLI(double *out, double x, double lambda);
int ZQcalcCdfPoissonLI(double *out, double x, double lambda);

// ---- continuous families: closed forms -------------------------------------------
int ZQcalcPdfNormal(double *out, double x, double mean, double sd);
int ZQcalcCdfNormal(double *out, double x, double mean, double sd);
// The normal quantile grows without bound as p nears 0 or 1, so only the open interval has finite
// answers.
int ZQcalcCdfInverseNormal(double *out, double p, double mean, double sd);
// The Cauchy distribution has no mean or variance; loc is its median, and the cumulative value at
// loc + scale is 0.75.
int ZQcalcPdfCauchy(double *out, double x, double loc, double scale);
int ZQcalcCdfCauchy(double *out, double x, double loc, double scale);
int ZQcalcCdfInverseCauchy(double *out, double p, double loc, double scale);
int ZQcalcFirstPdfDerivativeCauchy(double *out, double x, double loc, double scale);
int ZQcalcPdfGumbel(double *out, double x, double loc, double scale);
int ZQcalcCdfGumbel(double *out, double x, double loc, double scale);
int ZQcalcCdfInverseGumbel(double *out, double p, double loc, double scale);
int ZQcalcFirstPdfDerivativeGumbel(double *out, double x, double loc, double scale);
int ZQcalcPdfLaplace(double *out, double x, double loc, double scale);
int ZQcalcCdfLaplace(double *out, double x, double loc, double scale);
int ZQcalcCdfInverseLaplace(double *out, double p, double loc, double scale);
// The Laplace density has a corner at x = loc, where the slopes from the two sides are
// +1/(2*scale^2) and -1/(2*scale^2), so no derivative exists there.
int ZQcalcFirstPdfDerivativeLaplace(double *out, double x, double loc, double scale);
int ZQcalcPdfLogistic(double *out, double x, double loc, double scale);
int ZQcalcCdfLogistic(double *out, double x, double loc, double scale);
int ZQcalcCdfInverseLogistic(double *out, double p, double loc, double scale);
int ZQcalcFirstPdfDerivativeLogistic(double *out, double x, double loc, double scale);
// mu and sigma describe ln x, not x. With mu = 0 and sigma = 1 the median is 1 but the mean is
// exp(0.5), about 1.65.
int ZQcalcPdfLogNormal(double *out, double x, double mu, double sigma);
int ZQcalcCdfLogNormal(double *out, double x, double mu, double sigma);
int ZQcalcCdfInverseLogNormal(double *out, double p, double mu, double sigma);
int ZQcalcFirstPdfDerivativeLogNormal(double *out, double x, double mu, double sigma);
int ZQcalcPdfUniform(double *out, double x, double a, double b);
int ZQcalcCdfUniform(double *out, double x, double a, double b);
int ZQcalcCdfInverseUniform(double *out, double p, double a, double b);
int ZQcalcPdfTriangular(double *out, double x, double a, double b, double c);
int ZQcalcCdfTriangular(double *out, double x, double a, double b, double c);
int ZQcalcCdfInverseTriangular(double *out, double p, double a, double b, double c);
int ZQcalcFirstPdfDerivativeTriangular(double *out, double x, double a, double b, double c);
// No mean or deviation is passed, so the two results can only refer to the standardized variable;
// a caller maps them back as mean + sd * z.
int ZQcalcLimitingXNormal(double *lo, double *hi);
int ZQcalcLimitingXCauchy(double *lo, double *hi);
int ZQcalcLimitingXLaplace(double *first, double *second);
int ZQcalcLimitingXLogistic(double *lo, double *hi);
int ZQcalcLimitingXGumbel(double *lo, double *hi);
// The start points come before the bounds here, whereas zqi_bounded_root takes lo and hi before x0
// and x1. As all four are doubles, a mix-up compiles.
int ZQI_calcLimitingXGumbelWithRooter(double *out, double x0, double x1, double lo, double hi);

// ---- continuous families: special functions ------------------------------------------
int ZQcalcPdfBeta(double *out, double x, double a, double b);
// This is the regularized incomplete beta function on [0, 1], which obeys I_x(a, b) = 1 -
// I_(1-x)(b, a).
int ZQcalcCdfBeta(double *out, double x, double a, double b);
int ZQcalcCdfInverseBeta(double *out, double p, double a, double b);
int ZQcalcPdfGamma(double *out, double x, double theta, double k);
int ZQcalcCdfGamma(double *out, double x, double theta, double k);
int ZQcalcCdfInverseGamma(double *out, double p, double theta, double k);
// The selector `which` is a double in last place here and for the chi-square; ZQcalcLimitingXFDist
// takes it as an int in first place.
int ZQcalcLimitingXGamma(double *out, double theta, double k, double which);
int ZQI_calcPdfGammaForLimit(double *out, double x, double theta, double k);
int ZQcalcPdfChiSquare(double *out, double x, double df);
// A chi-square variable with df degrees of freedom is a gamma variable of shape df/2 and scale 2,
// which gives a cross-check against the gamma functions.
int ZQcalcCdfChiSquare(double *out, double x, double df);
int ZQcalcCdfInverseChiSquare(double *out, double p, double df);
int ZQcalcLimitingXChiSquare(double *out, double df, double which);
// The parameter is a rate, not a mean: rate 2 means a mean of 0.5 and a density of 2 at x = 0.
int ZQcalcPdfExponential(double *out, double x, double rate);
int ZQcalcCdfExponential(double *out, double x, double rate);
int ZQcalcCdfInverseExponential(double *out, double p, double rate);
int ZQcalcLimitingXExponential(double *out, double rate);
int ZQcalcPdfFDist(double *out, double x, double d1, double d2);
// d1 and d2 are not interchangeable: swapping them gives the distribution of 1/x.
int ZQcalcCdfFDist(double *out, double x, double d1, double d2);
int ZQcalcCdfInverseFDist(double *out, double p, double d1, double d2);
int ZQcalcLimitingXFDist(int which, double *out, double d1, double d2);
int ZQI_calcPdfFDistForLimit(double *out, double x, double d1, double d2);
int ZQcalcPdfStudentsT(double *out, double x, double nu);
int ZQcalcCdfStudentsT(double *out, double x, double nu);
int ZQcalcCdfInverseStudentsT(double *out, double p, double nu);
int ZQcalcLimitingXStudentsT(double *lo, double *hi, double nu);
int ZQcalcPdfWeibull(double *out, double x, double lambda, double k);
int ZQcalcCdfWeibull(double *out, double x, double lambda, double k);
int ZQcalcCdfInverseWeibull(double *out, double p, double lambda, double k);
int ZQcalcFirstPdfDerivativeWeibull(double *out, double x, double lambda, double k);
int ZQcalcLimitingXWeibull(double *out, double lambda, double k);
int ZQI_calcPdfWeibullForLimit(double *out, double x, double lambda, double k);
int ZQcalcPdfPareto(double *out, double x, double xm, double alpha);
// For x >= xm the cumulative value is 1 - (xm/x)^alpha, so xm = 1, alpha = 2 and x = 2 give 0.75;
// below xm it is 0.
int ZQcalcCdfPareto(double *out, double x, double xm, double alpha);
int ZQcalcCdfInversePareto(double *out, double p, double xm, double alpha);
int ZQcalcLimitingXPareto(double *out, double xm, double alpha);

// ---- symmetric stable Paretian -----------------------------------------------------------
int ZQcalcPdfStableParetian(double *out, double x, double alpha);
int ZQcalcCdfStableParetian(double *out, double x, double alpha);
int ZQcalcCdfInverseStableParetian(double *out, double p, double alpha);

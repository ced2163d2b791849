// Sample generation (Monte Carlo, Latin hypercube, antithetic, composite),
// distribution evaluation by type and the sampler's table and information.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "funcs/distrib_numeric.h"
#include "funcs/distributions.h"
#include "funcs/histogram.h"
#include "funcs/sampler.h"
#include "tarvo.h"

namespace {

constexpr int kNoEval = ZQERR_NOT_SUPPORTED;

int needed_params(int type) {
  switch (type) {
    case 701:
    case 704:
    case 801:
    case 802:
    case 805:
    case 806:
    case 807:
    case 808:
    case 809:
    case 810:
    case 811:
    case 812:
    case 816:
    case 817:
      return 2;
    case 705:
    case 706:
    case 707:
    case 803:
    case 804:
    case 813:
    case 814:
    case 820:
      return 1;
    case 708:
    case 815:
    case 819:
      return 3;
    default:
      return 0;
  }
}

int to_int(double v) {
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);  // toward zero, as the exact form takes it
}

// Runs an inverse that answers an int and stores it as a double on success.
template <typename F>
int int_inverse(double *out, F f) {
  int q = 0;
  int rc = f(&q);
  if (rc == 0) *out = q;
  return rc;
}

int eval_table(ZQsamp *s, int mode, double *out, double pt) {
  if (!s->cdf_table) return ZQERR_SP_DISCRETE_PDF_TABLE_NOT_LOADED;
  switch (mode) {
    case 1:
      return ZQI_calcDiscretePdf(to_int(std::floor(pt)), s->cdf_table, out);
    case 2:
      return ZQI_calcDiscreteCdf(to_int(std::floor(pt)), s->cdf_table, out);
    case 3:
      return int_inverse(out,
                         [&](int *q) { return ZQI_calcDiscreteCdfInverse(s->cdf_table, q, pt); });
    default:
      return kNoEval;
  }
}

// The continuous families with the same dispatch in both forms.
int eval_continuous(const ZQsamp *s, int mode, double *out, double x) {
  const double *p = s->param;
#define ZQ_CONT(type, Fam, ...)                                       \
  case type:                                                          \
    if (mode == 1) return ZQcalcPdf##Fam(out, x, __VA_ARGS__);        \
    if (mode == 2) return ZQcalcCdf##Fam(out, x, __VA_ARGS__);        \
    if (mode == 3) return ZQcalcCdfInverse##Fam(out, x, __VA_ARGS__); \
    return kNoEval;
#define ZQ_CONT_D(type, Fam, ...)                                             \
  case type:                                                                  \
    if (mode == 1) return ZQcalcPdf##Fam(out, x, __VA_ARGS__);                \
    if (mode == 2) return ZQcalcCdf##Fam(out, x, __VA_ARGS__);                \
    if (mode == 3) return ZQcalcCdfInverse##Fam(out, x, __VA_ARGS__);         \
    if (mode == 4) return ZQcalcFirstPdfDerivative##Fam(out, x, __VA_ARGS__); \
    return kNoEval;
  switch (s->distrtype) {
    ZQ_CONT(801, Beta, p[0], p[1])
    ZQ_CONT_D(802, Cauchy, p[0], p[1])
    ZQ_CONT(803, ChiSquare, p[0])
    ZQ_CONT(804, Exponential, p[0])
    ZQ_CONT(805, FDist, p[0], p[1])
    ZQ_CONT(806, Gamma, p[0], p[1])
    ZQ_CONT_D(807, Gumbel, p[0], p[1])
    ZQ_CONT_D(808, Laplace, p[0], p[1])
    ZQ_CONT_D(809, LogNormal, p[0], p[1])
    ZQ_CONT_D(810, Logistic, p[0], p[1])
    ZQ_CONT(811, Normal, p[0], p[1])
    ZQ_CONT(812, Pareto, p[0], p[1])
    ZQ_CONT(814, StudentsT, p[0])
    ZQ_CONT_D(815, Triangular, p[0], p[1], p[2])
    ZQ_CONT(816, Uniform, p[0], p[1])
    ZQ_CONT_D(817, Weibull, p[0], p[1])
    ZQ_CONT(820, StableParetian, p[0])
    default:
      return -1;
  }
#undef ZQ_CONT
#undef ZQ_CONT_D
}

int eval_user(ZQsamp *s, int mode, double *out, double pt) {
  if (!s->userfunc) return ZQERR_USER_FUNCTION_NOT_SET;
  if (s->nargs > 0) return 2389;
  return s->userfunc(s, mode, &pt, 1, out, s->userdata);
}

int eval_common(ZQsamp *s, int mode, double *out, double pt, bool li) {
  if (!s || !out) return ZQERR_ILLEGAL_NULL_POINTER;
  *out = 0;
  int t = s->distrtype;
  if (t < 701 || t > 820) {
    *out = pt;
    return kNoEval;
  }
  if (t == 702 || t == 703) return eval_table(s, mode, out, pt);
  if (t == 712) return eval_user(s, mode, out, pt);
  if (t == 818 || (t == 813 && !li)) return kNoEval;
  int need = needed_params(t);
  if (need == 0) {
    *out = pt;
    return kNoEval;
  }
  if (!zqi_is_pdfparams_set(s->param, need)) return 2393;
  const double *p = s->param;
  if (t == 813) {
    if (mode == 1) return ZQcalcPdfStableParetian(out, pt, p[0]);
    if (mode == 2) return ZQcalcCdfStableParetian(out, pt, p[0]);
    if (mode == 3) return ZQcalcCdfInverseStableParetian(out, pt, p[0]);
    return kNoEval;
  }
  if (t >= 801 && t != 819) return eval_continuous(s, mode, out, pt);
  // Discrete families.
  if (mode < 1 || mode > 3) return kNoEval;
  // Points are floored, not truncated: a negative point lies below the
  // support, so its mass and cumulative probability are 0.
  const int x = to_int(std::floor(pt));
  if (li) {
    switch (t) {
      case 701:
        if (mode == 1) return ZQcalcPdfBinomialLI(out, pt, p[0], p[1]);
        if (mode == 2) return ZQcalcCdfBinomialLI(out, pt, p[0], p[1]);
        return ZQcalcCdfInverseBinomialLI(out, pt, p[0], p[1]);
      case 708:
        if (mode == 1) return ZQcalcPdfHyperGeometricLI(out, pt, p[0], p[1], p[2]);
        if (mode == 2) return ZQcalcCdfHyperGeometricLI(out, pt, p[0], p[1], p[2]);
        return ZQcalcCdfInverseHyperGeometricLI(out, pt, p[0], p[1], p[2]);
      case 819:
        if (mode == 1) return ZQcalcPdfBetaBinomialLI(out, pt, p[0], p[1], p[2]);
        if (mode == 2) return ZQcalcCdfBetaBinomialLI(out, pt, p[0], p[1], p[2]);
        return ZQcalcCdfInverseBetaBinomialLI(out, pt, p[0], p[1], p[2]);
      case 704:
        if (mode == 1) return ZQcalcPdfNegativeBinomialLI(out, pt, p[0], p[1]);
        if (mode == 2) return ZQcalcCdfNegativeBinomialLI(out, pt, p[0], p[1]);
        break;
      case 705:
        if (mode == 1) return ZQcalcPdfGeometricLI(out, pt, p[0]);
        if (mode == 2) return ZQcalcCdfGeometricLI(out, pt, p[0]);
        break;
      case 706:
        if (mode == 1) return ZQcalcPdfPoissonLI(out, pt, p[0]);
        if (mode == 2) return ZQcalcCdfPoissonLI(out, pt, p[0]);
        break;
      case 707:
        if (mode == 1) return ZQcalcPdfLogarithmicLI(out, pt, p[0]);
        if (mode == 2) return ZQcalcCdfLogarithmicLI(out, pt, p[0]);
        break;
      default:
        break;
    }
  }
  double v = 0;
  int rc;
  switch (t) {
    case 701:
      if (mode == 1)
        rc = ZQcalcPdfBinomial(x, to_int(p[0]), &v, p[1]);
      else if (mode == 2)
        rc = ZQcalcCdfBinomial(x, to_int(p[0]), &v, p[1]);
      else
        rc = int_inverse(
            &v, [&](int *q) { return ZQcalcCdfInverseBinomial(to_int(p[0]), q, pt, p[1]); });
      break;
    case 704:
      if (mode == 1)
        rc = ZQcalcPdfNegativeBinomial(x, &v, p[0], p[1]);
      else if (mode == 2)
        rc = ZQcalcCdfNegativeBinomial(x, &v, p[0], p[1]);
      else
        rc = int_inverse(
            &v, [&](int *q) { return ZQcalcCdfInverseNegativeBinomial(q, pt, p[0], p[1]); });
      break;
    case 705:
      if (mode == 1)
        rc = ZQcalcPdfGeometric(x, &v, p[0]);
      else if (mode == 2)
        rc = ZQcalcCdfGeometric(x, &v, p[0]);
      else
        rc = int_inverse(&v, [&](int *q) { return ZQcalcCdfInverseGeometric(q, pt, p[0]); });
      break;
    case 706:
      if (mode == 1)
        rc = ZQcalcPdfPoisson(x, &v, p[0]);
      else if (mode == 2)
        rc = ZQcalcCdfPoisson(x, &v, p[0]);
      else
        rc = int_inverse(&v, [&](int *q) { return ZQcalcCdfInversePoisson(q, pt, p[0]); });
      break;
    case 707:
      if (mode == 1)
        rc = ZQcalcPdfLogarithmic(x, &v, p[0]);
      else if (mode == 2)
        rc = ZQcalcCdfLogarithmic(x, &v, p[0]);
      else
        rc = int_inverse(&v, [&](int *q) { return ZQcalcCdfInverseLogarithmic(q, pt, p[0]); });
      break;
    case 708:
      if (mode == 1)
        rc = ZQcalcPdfHyperGeometric(x, to_int(p[0]), to_int(p[1]), to_int(p[2]), &v);
      else if (mode == 2)
        rc = ZQcalcCdfHyperGeometric(x, to_int(p[0]), to_int(p[1]), to_int(p[2]), &v);
      else
        rc = int_inverse(&v, [&](int *q) {
          return ZQcalcCdfInverseHyperGeometric(to_int(p[0]), to_int(p[1]), to_int(p[2]), q, pt);
        });
      break;
    case 819:
      if (mode == 1)
        rc = ZQcalcPdfBetaBinomial(x, to_int(p[0]), &v, p[1], p[2]);
      else if (mode == 2)
        rc = ZQcalcCdfBetaBinomial(x, to_int(p[0]), &v, p[1], p[2]);
      else
        rc = int_inverse(&v, [&](int *q) {
          return ZQcalcCdfInverseBetaBinomial(to_int(p[0]), q, pt, p[1], p[2]);
        });
      break;
    default:
      *out = pt;
      return kNoEval;
  }
  if (rc == 0) *out = v;
  return rc;
}

int resize_points(ZQsamp *s, int n) {
  if (n > s->x_cap) {
    double *nx = static_cast<double *>(realloc(s->x, sizeof(double) * n));
    if (!nx) return ZQERR_OUT_OF_MEMORY;
    s->x = nx;
    s->x_cap = n;
  }
  return 0;
}

void note_abs(ZQsamp *s, double v) {
  double a;
  if (s->distrtype == 702) {
    if (!s->pdf_val) return;
    int i = static_cast<int>(v);
    if (i < 0 || i >= s->pdf_val_len) return;
    a = std::fabs(s->pdf_val[i]);
  } else {
    a = std::fabs(v);
  }
  if (a > s->xmaxabs) s->xmaxabs = a;
}

int generate(ZQsamp *s, int method, int n, int depth) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!s->rg) return ZQERR_SP_RANDOM_NUMBER_GENERATOR_NOT_SET;
  if (n < 0) return ZQERR_SP_SAMPLE_SIZE_INVALID;
  if ((s->flags & kSampFlagKeepPoints) && n == s->nsample && s->x) return 0;
  if (ZQgetInitSeed(s->rg) <= 0) return ZQERR_SP_RANDOM_NUMBER_GENERATOR_SEED_NOT_INITIALIZED;
  // Argument samplers that reach back to their composite would never end.
  if (depth > 64) return ZQERR_INTERNAL_ERROR;
  if (int rc = resize_points(s, n)) return rc;
  s->flags = 0;
  s->nsample = n;
  s->method = method;
  if (s->nargs > 0 || s->args) {
    if (!s->userfunc) return 2388;
    if (s->nargs == 0) return ZQERR_INTERNAL_ERROR;
    for (int i = 0; i < s->nargs; ++i) {
      ZQsampSetRG(s->args[i], s->rg);
      if (int rc = generate(s->args[i], method, n, depth + 1)) return rc;
    }
    std::vector<double> buf(s->nargs);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < s->nargs; ++i) buf[i] = s->args[i]->x[j];
      if (int rc = s->userfunc(s, 0, buf.data(), s->nargs, &s->x[j], s->userdata)) return rc;
    }
    return 0;
  }
  std::vector<int> perm;
  bool lhs = method != 0 && method != 2;
  if (lhs && n > 0) {
    perm.resize(n);
    zq_randperm(s->rg, n, perm.data());
  }
  auto point = [&](int i, double p) {
    int rc = ZQsampEvalDistr(s, 3, &s->x[i], p);
    if (rc == 0) note_abs(s, s->x[i]);
    return rc;
  };
  if (method == 0) {
    for (int i = 0; i < n; ++i)
      if (int rc = point(i, ZQgetDoubleRV(s->rg))) return rc;
  } else if (method == 2 || method == 3) {
    for (int i = 0; i < n; i += 2) {
      double u = ZQgetDoubleRV(s->rg);
      double p0 = method == 2 ? u : (perm[i] - 1 + u) / n;
      if (int rc = point(i, p0)) return rc;
      if (i + 1 < n) {
        double p1 = method == 2 ? 1 - u : (perm[i + 1] - 1 + 1 - u) / n;
        if (int rc = point(i + 1, p1)) return rc;
      }
    }
  } else {
    for (int i = 0; i < n; ++i) {
      double u = ZQgetDoubleRV(s->rg);
      if (int rc = point(i, (perm[i] - 1 + u) / n)) return rc;
    }
  }
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQsampGenerate(ZQsamp *s, int method, int n) {
  try {
    return generate(s, method, n, 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQsampEvalDistr(ZQsamp *s, int mode, double *out, double pt) {
  return eval_common(s, mode, out, pt, false);
}

extern "C" ZQ_API int ZQsampEvalDistrLI(ZQsamp *s, int mode, double *out, double pt) {
  return eval_common(s, mode, out, pt, true);
}

extern "C" ZQ_API int ZQsampEvalUserDistr(ZQsamp *s, int mode, double *args, int nargs,
                                          double *out) {
  if (!s || !out) return ZQERR_ILLEGAL_NULL_POINTER;
  *out = 0;
  if (!s->userfunc) return ZQERR_USER_FUNCTION_NOT_SET;
  return s->userfunc(s, mode, args, nargs, out, s->userdata);
}

extern "C" ZQ_API int ZQsampLoadDiscretePdfTable(ZQsamp *s, int n, const double *probs,
                                                 const double *vals) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  if (s->distrtype < 701 || s->distrtype > 708)
    return ZQERR_SP_DISTRIBUTION_TYPE_INVALID_NOT_SUPPORTED;
  // Without a size the arrays' length is unknown: they are never read past
  // what the caller states.
  if (n <= 0 && (probs || vals)) return ZQERR_SP_SAMPLE_SIZE_INVALID;
  if (n <= 0) n = s->tablesize;
  double *np = static_cast<double *>(malloc(sizeof(double) * n));
  double *nc = static_cast<double *>(malloc(sizeof(double) * (n + 5)));
  double *nv = vals ? static_cast<double *>(malloc(sizeof(double) * n)) : nullptr;
  if (!np || !nc || (vals && !nv)) {
    free(np);
    free(nc);
    free(nv);
    return ZQERR_OUT_OF_MEMORY;
  }
  free(s->pdf_prob);
  free(s->cdf_table);
  s->pdf_prob = np;
  s->cdf_table = nc;
  s->pdf_len = n;
  s->cdf_table_len = n + 5;
  if (vals) {
    free(s->pdf_val);
    s->pdf_val = nv;
    s->pdf_val_len = n;
    memcpy(nv, vals, sizeof(double) * n);
  }
  nc[0] = s->distrtype;
  nc[1] = n + 5;
  nc[2] = 0;
  nc[3] = n - 1;
  nc[4] = 5;
  if (!probs) {
    for (int i = 0; i < n; ++i) np[i] = 0, nc[5 + i] = 0;
    return 0;
  }
  memcpy(np, probs, sizeof(double) * n);
  double run = 0;
  for (int i = 0; i < n; ++i) {
    run += probs[i];
    nc[5 + i] = run;
  }
  return std::fabs(run - 1) > 0.001 ? ZQERR_SP_STOCHASTIC_STRUCTURE_INVALID_CDF : 0;
}

extern "C" ZQ_API int ZQsampGetDiscretePdfTable(ZQsamp *s, int *n, double *probs, double *vals) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  if (s->distrtype < 701 || s->distrtype > 708)
    return ZQERR_SP_DISTRIBUTION_TYPE_INVALID_NOT_SUPPORTED;
  if (n) *n = s->pdf_len;
  if (vals) {
    if (!s->pdf_val) return ZQERR_INFO_NOT_AVAILABLE;
    int k = s->pdf_val_len < s->pdf_len ? s->pdf_val_len : s->pdf_len;
    memcpy(vals, s->pdf_val, sizeof(double) * k);
  }
  if (probs) {
    if (!s->pdf_prob) return ZQERR_INFO_NOT_AVAILABLE;
    memcpy(probs, s->pdf_prob, sizeof(double) * s->pdf_len);
  }
  return 0;
}

namespace {
void ensure_moments(ZQsamp *s) {
  if (s->flags & kSampFlagMoments) return;
  int n = s->nsample;
  s->mean = zqi_avr8(n, s->x);
  double ss = 0;
  for (int i = 0; i < n; ++i) ss += (s->x[i] - s->mean) * (s->x[i] - s->mean);
  s->stdev = n > 1 ? std::sqrt(ss / (n - 1)) : 0;
  s->flags |= kSampFlagMoments;
}
}  // namespace

extern "C" ZQ_API int ZQsampGetInfo(ZQsamp *s, int query, void *result) {
  if (!s || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  int *ir = static_cast<int *>(result);
  double *dr = static_cast<double *>(result);
  bool have = s->nsample >= 1 && s->x;
  switch (query) {
    case 13246:
      *ir = s->distrtype;
      return 0;
    case 13247:
      *ir = s->nsample;
      return 0;
    case 13290:
      *ir = s->nparam_set;
      return 0;
    case 13291:
      *ir = s->method;
      return 0;
    case 13248:
    case 13249:
      if (!have) return ZQERR_INFO_NOT_AVAILABLE;
      ensure_moments(s);
      *dr = query == 13248 ? s->mean : s->stdev;
      return 0;
    case 13250:
    case 13251: {
      if (!have) return ZQERR_INFO_NOT_AVAILABLE;
      ensure_moments(s);
      double var = s->stdev * s->stdev;
      if (query == 13250) {
        if (!(s->flags & kSampFlagSkewness)) {
          s->skewness = zqi_skewness(s->nsample, s->x, s->mean, var);
          s->flags |= kSampFlagSkewness;
        }
        *dr = s->skewness;
      } else {
        if (!(s->flags & kSampFlagKurtosis)) {
          s->kurtosis = zqi_kurtosis(s->nsample, s->x, s->mean, var);
          s->flags |= kSampFlagKurtosis;
        }
        *dr = s->kurtosis;
      }
      return 0;
    }
    case 13297:
      if (!have) return ZQERR_INFO_NOT_AVAILABLE;
      if (!(s->flags & kSampFlagMedian)) {
        s->median = zqi_median(s->nsample, s->x, 1);
        s->flags |= kSampFlagMedian;
      }
      *dr = s->median;
      return 0;
    case 13298: {
      if (s->distrtype == 703) return ZQERR_INFO_NOT_AVAILABLE;
      if (s->distrtype == 702) {
        if (!s->pdf_val) return ZQERR_INFO_NOT_AVAILABLE;
        int k = s->pdf_val_len < s->pdf_len ? s->pdf_val_len : s->pdf_len;
        if (k < 1) return ZQERR_INFO_NOT_AVAILABLE;
        *dr = zqi_median(k, s->pdf_val, 1);
        return 0;
      }
      double m = 0;
      int rc = ZQsampEvalDistr(s, 3, &m, 0.5);
      s->distr_median = m;
      *dr = m;
      return rc;
    }
    default:
      return ZQERR_INFO_NOT_AVAILABLE;
  }
}

// ---- a generator's own distribution sampler ----------------------------------------
extern "C" ZQ_API int ZQgetDistrRV(RG *rg, double *value) {
  if (!rg || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!rg->sampler) return ZQERR_INFO_NOT_AVAILABLE;
  double u = ZQgetDoubleRV(rg);
  return ZQsampEvalDistr(rg->sampler, 3, value, u);
}

extern "C" ZQ_API int ZQsetDistrRG(RG *rg, int type) {
  if (!rg) return ZQERR_ILLEGAL_NULL_POINTER;
  if (rg->sampler) ZQsampDelete(&rg->sampler);
  int rc = 0;
  rg->sampler = ZQsampCreate(rg->env, type, &rc);
  return rc;
}

extern "C" ZQ_API int ZQsetDistrParamRG(RG *rg, int index, double value) {
  if (!rg) return ZQERR_ILLEGAL_NULL_POINTER;
  return ZQsampSetDistrParam(rg->sampler, index, value);
}

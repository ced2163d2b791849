// Weighted histograms, their printout and descriptive statistics.
#include "funcs/histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "stoch/spdata.h"
#include "model/model.h"
#include "tarvo.h"

// Printouts go to the model log, or for scenario objectives to the log of the
// model's stochastic data (which applies its own print level and suppression
// flag and answers non-zero when the model has no such log).

namespace {

// Absolute distance from the upper end of the range within which a value that lands one past the
// last bin is still put into the last bin.
constexpr double kEdgeSnap = 3.162277660168379e-7;

bool is_integral(double v) { return std::fabs(v - std::round(v)) <= 1e-8; }

// Builds the bar lines of a histogram; each finished line goes to emit().
template <typename Emit>
void histogram_bars(int nb, const double *f, const double *bin_min, const double *bin_max,
                    double denom, Emit emit, bool with_colon_suffix_newline) {
  // Bars are scaled only when the tallest would pass 50. A largest value of 120 gives m = 121 and
  // s = 2.42, hence 49 stars; floor + 1 keeps the longest bar below 50.
  double m = 0;
  for (int j = 0; j < nb; ++j)
    if (f[j] > 0) m = std::max(m, std::floor(f[j]) + 1);
  double s = m > 50 ? m / 50 : 1;
  char prefix[128];
  for (int j = 0; j < nb; ++j) {
    // Without bin_max no extremes are known and NA is printed. Empty bins print dashes because
    // their stored extremes are still the 1e30 and -1e30 start values.
    if (!bin_max)
      snprintf(prefix, sizeof prefix, "%06d [%13s,%13s] ", j, "NA", "NA");
    else if (f[j] > 0)
      snprintf(prefix, sizeof prefix, "%06d [%13g,%13g] : ", j, bin_min ? bin_min[j] : 0.0,
               bin_max[j]);
    else
      snprintf(prefix, sizeof prefix, "%06d [%13s,%13s] : ", j, "-", "-");
    std::string line = prefix;
    // A positive bar too short for one star becomes a dot, so it can be told from an empty bin.
    long stars = static_cast<long>(std::floor(f[j] / s));
    if (f[j] > 0 && f[j] < s) {
      line += ".";
    } else {
      for (long k = 0; k < stars; ++k) {
        if (line.size() >= 600) {
          line += "++";
          break;
        }
        line += "*";
      }
    }
    char tail[64];
    snprintf(tail, sizeof tail, " (%g)", denom > 0 ? f[j] / denom : f[j]);
    line += tail;
    emit(line, with_colon_suffix_newline);
  }
}

}  // namespace

// Sorts a copy of the data, settles the bin count and width, then counts values into half-open
// bins. Except in the sizing case, the output arrays must hold the final *nbins entries. An error
// found while counting can leave bin_min and bin_max partly filled.
int zqi_whist(int n, const void *data, const double *weights, int method, int *nbins, int *counts,
              double low, double high, double *probs, double *bin_min, double *bin_max,
              double *left, double *right, int elem_type, int key_bound) {
  if (n < 1 || !data || !nbins) return ZQERR_ERROR_IN_INPUT;
  try {
    // Either marker selects doubles. INT_MIN is written as a difference because 2147483648 does
    // not fit an int.
    const bool dbl = elem_type == 8 || key_bound == -2147483647 - 1;
    std::vector<double> x(n), w(n, 1.0);
    for (int i = 0; i < n; ++i)
      x[i] = dbl ? static_cast<const double *>(data)[i] : static_cast<const int *>(data)[i];
    // Sorting indices instead of values lets each weight follow its value into sorted order.
    std::vector<int> idx(n);
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return x[a] < x[b]; });
    std::vector<double> xs(n);
    for (int i = 0; i < n; ++i) {
      xs[i] = x[idx[i]];
      if (weights) w[i] = weights[idx[i]];
    }
    const double xmin = xs.front(), xmax = xs.back();
    const double A = std::max(std::fabs(xmin), std::fabs(xmax));
    const double span_tol = (xmax - xmin) * 1e-8;
    // D counts distinct values and g is the smallest gap between them. Neighbours closer than 1e-8
    // of the range count as one, so 1, 1, 3, 4 give D = 3 and g = 1.
    int D = 1;
    double g = 1e30;
    bool integral = is_integral(xs[0]);
    std::vector<double> distinct = {xs[0]};
    for (int i = 1; i < n; ++i) {
      integral = integral && is_integral(xs[i]);
      double gap = xs[i] - xs[i - 1];
      if (gap > span_tol) {
        ++D;
        g = std::min(g, xs[i] - distinct.back());
        distinct.push_back(xs[i]);
      }
    }
    // Equal bounds ask for the range of the data, widened slightly so that both extremes lie
    // inside. If all values are 0 the widening is 0 too, and the call ends at the width check
    // below.
    if (low == high) {
      low = xmin - 1e-13 * A;
      high = xmax + 1e-13 * A;
    } else if (low > high || xmax - high > 1e-13 || low - xmin > 1e-13) {
      return ZQERR_ERROR_IN_INPUT;
    }
    const double r = high - low;
    // A range without width holds no bins.
    if (!(r > 0)) return ZQERR_INTERNAL_ERROR;
    int nb = *nbins;
    double h;
    bool automatic = false;
    if (nb > 0) {
      h = r / nb;
    } else if (nb < 0) {
      // -k asks for a width near k and the count is cut to a whole number within 1..100. With k =
      // 5 and r = 23, 23/5 = 4.6 gives 4 bins of width 5.75.
      int k = -nb;
      int kp = k == 1 ? 2 : k;
      double c = std::ceil(r) / kp;
      nb = c >= 100 ? 100 : static_cast<int>(c);
      if (nb < 1) nb = 1;
      h = r / nb;
      *nbins = nb;
    } else {
      automatic = true;
      // Few distinct values on a coarse grid switch to rule 3, and 5000 or more values switch back
      // to rule 1. An explicit method 3 still sets discrete_in_force then, which keeps the widths
      // from being rounded to integers below.
      int rule = method == 2 ? 2 : (method == 3 ? 3 : 1);
      if (D < 15 && std::floor(r / g + 0.999999) < 30) rule = 3;
      if (rule == 3 && n >= 5000) rule = 1;
      bool discrete_in_force = rule == 3 || method == 3;
      if (rule == 1) {
        nb = static_cast<int>(std::floor(1.5 * std::cbrt(static_cast<double>(n)) + 0.5));
      } else if (rule == 2) {
        double s = zqi_std8(n, xs.data());
        // Scott's rule: a width of 3.49 * s / cbrt(n). For n = 1000, s = 10 and r = 60 this gives
        // 17 bins; a zero deviation gives one.
        double v = s > 0 ? std::cbrt(static_cast<double>(n)) * r / (3.49 * s) : 1;
        nb = v >= 100 ? 100 : static_cast<int>(v);
      } else {
        // Counts how many smallest gaps span the range, rounding up. The addend is just under 1 so
        // that an exact ratio of 5 stays 5 while 5.2 becomes 6.
        double v = std::floor(r / g + 0.9999999999999778);
        int nb0 = v < 1 ? 1 : (v > 1e9 ? 1000000000 : static_cast<int>(v));
        if (nb0 - D <= 1) {
          nb = nb0;
        } else {
          std::vector<double> t(D);
          for (int i = 0; i < D; ++i) t[i] = (distinct[i] - distinct[0]) / r;
          t[D - 1] = 1;
          int first = 0, best = 0;
          // Looks for the smallest P that puts the distinct values into different bins, preferring
          // a width below two gaps. For 0, 3, 5, 20 on the range 0..20, P = 7 puts 3 and 5
          // together and P = 8 separates them, with width 2.5 < 4. If no P separates them, nb
          // stays 0 and is raised to 1 below.
          for (int P = D; P < nb0 && P <= 100000; ++P) {
            bool ok = true;
            for (int i = 0; i + 1 < D && ok; ++i)
              ok = std::floor(t[i] * P) < std::floor(t[i + 1] * P);
            if (!ok) continue;
            if (!first) first = P;
            if (r / P < 2 * g) {
              best = P;
              break;
            }
          }
          nb = best ? best : first;
        }
      }
      if (nb < 1) nb = 1;
      if (nb > 100) nb = 100;
      h = r / nb;
      if (integral && !discrete_in_force) {
        // Integer data gets the next larger whole width, and bins starting beyond xmax are
        // dropped. Range 0..19 with 6 bins: the width 3.17 becomes 4, the bin starting at 20 goes,
        // and 5 bins remain.
        h = std::trunc(h) + 1;
        if (low + (nb - 1) * h > xmax) {
          int k = nb - 1;
          while (k > 0 && low + k * h > xmax) --k;
          nb = k + 1;
        }
      }
      // The upper end must follow the new width, because the bin index below is computed from high
      // - low.
      high = low + nb * h;
      *nbins = nb;
    }
    // Sizing call: with no array to fill, the chosen bin count is the whole result.
    if (automatic && !counts && !probs && !bin_min && !bin_max && !left && !right) return 0;
    std::vector<int> cnt(nb, 0);
    std::vector<double> pr(nb, 0.0);
    if (bin_min)
      for (int j = 0; j < nb; ++j) bin_min[j] = 1e30;
    if (bin_max)
      for (int j = 0; j < nb; ++j) bin_max[j] = -1e30;
    for (int i = 0; i < n; ++i) {
      double v = xs[i];
      // The index is clamped as a double before the cast, since converting an out-of-range double
      // to int is undefined. A value equal to high gives nb and relies on the snap that follows.
      double jd = std::floor(nb * (v - low) / (high - low));
      int j = jd < 0 ? -1 : (jd > nb ? nb + 1 : static_cast<int>(jd));
      if (j == nb && std::fabs(v - high) < kEdgeSnap) j = nb - 1;
      if (j < 0 || j >= nb) return ZQERR_INTERNAL_ERROR;
      cnt[j] += 1;
      if (weights) pr[j] += w[i];
      if (bin_min) bin_min[j] = std::min(bin_min[j], v);
      if (bin_max) bin_max[j] = std::max(bin_max[j], v);
    }
    for (int j = 0; j < nb; ++j) {
      if (counts) counts[j] = cnt[j];
      if (left) left[j] = low + j * h;
      if (right) right[j] = low + (j + 1) * h;
      if (probs) probs[j] = weights ? pr[j] : static_cast<double>(cnt[j]) / n;
    }
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

// Shows plain counts: the zero denominator makes the bar printer append the count instead of a
// share. Null nbins or counts, or a lack of memory, ends it silently.
void zqi_whist_disp(ZQmodel *model, const char *title, int, const int *nbins, const int *counts,
                    const double *bin_min, double value, const double *bin_max, int) {
  if (!nbins || !counts) return;
  int nb = *nbins;
  try {
    std::vector<double> f(nb);
    for (int j = 0; j < nb; ++j) f[j] = counts[j];
    ZQlogmod(model, 1, "%s (geomean:%g)\n", title ? title : "", value);
    // The count itself follows every bar.
    histogram_bars(
        nb, f.data(), bin_min, bin_max, 0.0,
        [&](const std::string &line, bool) {
          ZQlogmod(model, 1, "%s", line.c_str());
          ZQlogmod(model, 1, "%s\n", "");
        },
        false);
  } catch (const std::bad_alloc &) {
  }
}

// Meant for two calls: *nbins = 0 only writes back a count, then a second call with that count and
// allocated arrays fills them, cutting low..high evenly. Weights are normalized first, so they may
// have any non-negative scale.
extern "C" ZQ_API int ZQgetHistogram(ZQmodel *model, int n, const double *values,
                                     const double *weights, int *nbins, int *counts, double low,
                                     double high, double *probs, double *bin_min, double *bin_max,
                                     double *left, double *right) {
  if (!values || !nbins) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n < 1) return ZQERR_ERROR_IN_INPUT;
  try {
    std::vector<double> nw;
    if (weights) {
      double sum = 0;
      for (int i = 0; i < n; ++i) {
        // The negated test also rejects NaN, which a plain `< 0` would let through.
        if (!(weights[i] >= 0)) return ZQERR_ERROR_IN_INPUT;
        sum += weights[i];
      }
      nw.resize(n);
      // All-zero weights give every value the same share.
      for (int i = 0; i < n; ++i) nw[i] = sum > 0 ? weights[i] / sum : 1.0 / n;
    }
    const double *w = weights ? nw.data() : nullptr;
    if (*nbins == 0)
      return zqi_whist(n, values, w, 1, nbins, nullptr, low, high, nullptr, nullptr, nullptr,
                       nullptr, nullptr, 8, -2147483647 - 1);
    int rc = zqi_whist(n, values, w, 1, nbins, counts, low, high, probs, bin_min, bin_max, left,
                       right, 8, -2147483647 - 1);
    const auto sp_log_line = &zqi_sp_log_line;
    if (rc || !model || !counts) return rc;
    int nb = *nbins;
    std::vector<double> f(nb);
    // Weighted shares are put back on the scale of counts, and dividing by n when printing
    // restores them: share 0.25 with n = 40 draws 10 stars and prints 0.25.
    for (int j = 0; j < nb; ++j) f[j] = probs ? probs[j] * n : counts[j];
    // Without a log the printout is skipped, but the arrays are already filled and the call still
    // succeeds.
    if (sp_log_line(model, "\nHistogram of scenario objectives\n\n") != 0) return rc;
    char head[128];
    if (bin_max)
      snprintf(head, sizeof head, "%6s [%13s,%13s]\n", "Bin", "Low", "High");
    else
      snprintf(head, sizeof head, "%6s\n", "Bin");
    sp_log_line(model, head);
    histogram_bars(
        nb, f.data(), bin_min, bin_max, static_cast<double>(n),
        [&](const std::string &line, bool) {
          std::string l = line + "\n";
          sp_log_line(model, l.c_str());
        },
        true);
    sp_log_line(model, "\n");
    return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

// Needs n >= 1; with n = 0 the division is 0/0 and gives NaN.
double zqi_avr8(int n, const double *x) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += x[i];
  return s / n;
}

// Sample deviation with divisor n - 1: 2, 4, 6 give sqrt(8/2) = 2. Fewer than two values give 0,
// which the bin rule above takes as one bin.
double zqi_std8(int n, const double *x) {
  if (n < 2) return 0;
  double m = zqi_avr8(n, x), s = 0;
  for (int i = 0; i < n; ++i) s += (x[i] - m) * (x[i] - m);
  return std::sqrt(s / (n - 1));
}

// Works on a copy, so the caller's array keeps its order. With sort = 0 the input must already be
// sorted. 1e30 stands for no result, on empty input or lack of memory.
double zqi_median(int n, const double *x, int sort) {
  if (n < 1) return 1e30;
  std::vector<double> c;
  try {
    c.assign(x, x + n);
  } catch (const std::bad_alloc &) {
    return 1e30;
  }
  if (sort) std::sort(c.begin(), c.end());
  return n % 2 ? c[n / 2] : (c[n / 2 - 1] + c[n / 2]) / 2;
}

// Equals the mean cubed deviation over variance^1.5. The caller chooses the variance, so its
// divisor affects the result; zero variance gives NaN.
double zqi_skewness(int n, const double *x, double mean, double variance) {
  double s3 = 0;
  for (int i = 0; i < n; ++i) s3 += std::pow(x[i] - mean, 3);
  return std::sqrt(static_cast<double>(n)) * s3 / std::pow(variance * n, 1.5);
}

// Excess kurtosis: the 3 subtracted is the normal distribution's value. For -1 and 1 with variance
// 1 the result is 1 - 3 = -2.
double zqi_kurtosis(int n, const double *x, double mean, double variance) {
  double s4 = 0;
  for (int i = 0; i < n; ++i) s4 += std::pow(x[i] - mean, 4);
  return s4 / (n * variance * variance) - 3;
}

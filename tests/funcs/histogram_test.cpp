// Histogram kernel, the exported histogram and descriptive statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "funcs/histogram.h"
#include "tarvo.h"

namespace {

// Checks the histogram from argument errors through bin selection to the printed bars, and the
// small statistics helpers. The bin count is both input and output: 0 asks for an automatic count,
// a negative value is a request the call resolves, and a positive value is used as given. A range
// of 0 to 0 asks for an automatic range. Tests call the exported function and, where its extra
// arguments matter, the kernel underneath.
TEST(Histogram, ArgumentErrorsChangeNothing) {
  // The negative weight is the one fault in the second call. The 7s in counts show at the end that
  // none of the refused calls wrote to it.
  double v[3] = {1, 2, 3}, w[3] = {1, -1, 1};
  int nb = 3, counts[3] = {7, 7, 7};
  EXPECT_EQ(ZQgetHistogram(nullptr, 0, v, nullptr, &nb, counts, 0, 0, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQgetHistogram(nullptr, 3, v, w, &nb, counts, 0, 0, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQgetHistogram(nullptr, 3, v, nullptr, nullptr, counts, 0, 0, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetHistogram(nullptr, 3, nullptr, nullptr, &nb, counts, 0, 0, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  // A range that misses a value.
  double six[2] = {1, 6};
  EXPECT_EQ(ZQgetHistogram(nullptr, 2, six, nullptr, &nb, counts, 0, 5, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(nb, 3);
  EXPECT_EQ(counts[0], 7);
}

TEST(Histogram, AutomaticBinCounts) {
  struct Case {
    std::vector<double> values;
    int want;
  };
  std::vector<Case> cases;
  cases.push_back({{1, 2, 3, 4}, 4});
  std::vector<double> thousand(1000);
  for (int i = 0; i < 1000; ++i) thousand[i] = 0.37 + i * 1.013;
  cases.push_back({thousand, 15});
  std::vector<double> ints(100);
  std::iota(ints.begin(), ints.end(), 0.0);
  cases.push_back({ints, 7});
  std::vector<double> ints1000 = ints;
  ints1000.push_back(1000);
  cases.push_back({ints1000, 7});
  for (const auto &c : cases) {
    int nb = 0;
    // Two slots are far fewer than the 15 bins expected below, so the array is safe to pass just
    // because this mode leaves it alone.
    int counts[2] = {-5, -5};
    EXPECT_EQ(ZQgetHistogram(nullptr, static_cast<int>(c.values.size()), c.values.data(), nullptr,
                             &nb, counts, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(nb, c.want) << c.values.size();
    EXPECT_EQ(counts[0], -5);  // the automatic count fills no array
  }
}

TEST(Histogram, IntegralDataGetsWholeWidths) {
  std::vector<double> v(101);
  std::iota(v.begin(), v.end(), 0.0);
  // Replaces the value 100, so the data are 0 to 99 and one far outlier.
  v[100] = 1000;
  int nb = 0;
  ASSERT_EQ(zqi_whist(101, v.data(), nullptr, 1, &nb, nullptr, 0, 0, nullptr, nullptr, nullptr,
                      nullptr, nullptr, 8, 0),
            0);
  EXPECT_EQ(nb, 7);
  std::vector<int> counts(nb);
  std::vector<double> left(nb), right(nb);
  // Starts from 0 again. Unlike the exported function, the kernel fills the arrays in automatic
  // mode, so they were sized from the first call's count.
  int nb2 = 0;
  ASSERT_EQ(zqi_whist(101, v.data(), nullptr, 1, &nb2, counts.data(), 0, 0, nullptr, nullptr,
                      nullptr, left.data(), right.data(), 8, 0),
            0);
  // 1000 / 7 is about 142.9 and is rounded up to 143 for whole-number data. The first bin then
  // takes 0 to 99, and the last runs from 858 to 1001 and holds the outlier.
  EXPECT_NEAR(right[0] - left[0], 143, 1e-9);
  EXPECT_EQ(counts[0], 100);
  EXPECT_EQ(counts[6], 1);
}

TEST(Histogram, BinsProbabilitiesAndEdges) {
  double v[6] = {0.5, 1.5, 1.7, 9.9, 10.0, 4.0};
  double w[6] = {1, 1, 2, 0, 4, 2};
  int nb = 5, counts[5];
  double p[5], lo[5], hi[5], l[5], r[5];
  ASSERT_EQ(ZQgetHistogram(nullptr, 6, v, w, &nb, counts, 0, 10, p, lo, hi, l, r), 0);
  // Counts ignore the weights: 9.9 has weight 0 and still counts in the last bin.
  int want_counts[5] = {3, 0, 1, 0, 2};  // 10.0 equals the upper end: last bin
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(counts[j], want_counts[j]) << j;
    EXPECT_DOUBLE_EQ(l[j], 2.0 * j);
    EXPECT_DOUBLE_EQ(r[j], 2.0 * j + 2);
  }
  // The weights add up to 10. The first bin collects 1 + 1 + 2 = 4, and the last 0 + 4 = 4, so
  // both get 0.4.
  EXPECT_DOUBLE_EQ(p[0], 0.4);
  EXPECT_DOUBLE_EQ(p[4], 0.4);
  EXPECT_EQ(lo[0], 0.5);
  EXPECT_EQ(hi[0], 1.7);
  // An empty bin keeps a minimum of 1e30 and a maximum of -1e30. Minimum above maximum therefore
  // marks it as empty.
  EXPECT_EQ(lo[1], 1e30);
  EXPECT_EQ(hi[1], -1e30);
  // Without weights the probabilities are count / n.
  ASSERT_EQ(ZQgetHistogram(nullptr, 6, v, nullptr, &nb, counts, 0, 10, p, nullptr, nullptr, nullptr,
                           nullptr),
            0);
  // The same bin holds 3 of the 6 values, so it moves from 0.4 to 0.5 once weights are left out.
  EXPECT_DOUBLE_EQ(p[0], 0.5);
}

TEST(Histogram, WidthRequestsAndDegenerateRanges) {
  double v[3] = {1, 5, 9};
  struct Case {
    int request, want;
    double low, high;
  } cases[] = {{-1, 5, 0, 10}, {-3, 3, 0, 10}, {-50, 1, 0, 10}, {-1, 1, 0, 0.5}};
  double tiny[3] = {0.1, 0.2, 0.3};
  for (const auto &c : cases) {
    int nb = c.request;
    // The values 1, 5, 9 would fall outside 0 to 0.5 and be refused, so the narrow range gets its
    // own data.
    const double *data = c.high < 1 ? tiny : v;
    EXPECT_EQ(ZQgetHistogram(nullptr, 3, data, nullptr, &nb, nullptr, c.low, c.high, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
              0)
        << c.request;
    EXPECT_EQ(nb, c.want) << c.request;
  }
  // All values 0 with the automatic range: nothing to divide into bins.
  double zeros[4] = {0, 0, 0, 0};
  int nb = 3;
  EXPECT_EQ(ZQgetHistogram(nullptr, 4, zeros, nullptr, &nb, nullptr, 0, 0, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
            ZQERR_INTERNAL_ERROR);
}

TEST(Statistics, Table) {
  double one[1] = {4}, three[3] = {1, 2, 3}, unsorted[3] = {3, 1, 2}, four[4] = {1, 2, 3, 4};
  double pm[2] = {-1, 1};
  EXPECT_EQ(zqi_std8(1, one), 0);
  // The squares sum to 2 and are divided by n - 1 = 2, so this is the sample deviation. A single
  // value gives 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(zqi_std8(3, three), 1);
  EXPECT_DOUBLE_EQ(zqi_avr8(3, three), 2);
  // The last argument is 1 for the unsorted input and 0 for the input already in order.
  EXPECT_EQ(zqi_median(3, unsorted, 1), 2);
  EXPECT_EQ(zqi_median(4, four, 0), 2.5);
  // The mean and variance are passed in. The fourth moment is 1, and subtracting 3 for the normal
  // distribution gives -2.
  EXPECT_DOUBLE_EQ(zqi_kurtosis(2, pm, 0, 1), -2);
  EXPECT_DOUBLE_EQ(zqi_skewness(2, pm, 0, 1), 0);
  double skewed[4] = {0, 0, 0, 4};
  // Population skewness of (0, 0, 0, 4): mean 1, variance 3, third moment 6.
  EXPECT_NEAR(zqi_skewness(4, skewed, 1, 3), 6 / std::pow(3.0, 1.5), 1e-14);
}

}  // namespace

namespace {

// The user pointer is the std::string registered with the callback. Text is appended, so the test
// can search the whole output no matter how it was split into calls.
int collect_log(ZQmodel *, const char *line, void *ud) {
  static_cast<std::string *>(ud)->append(line);
  return 0;
}

TEST(Histogram, PrintsBarsThroughTheModelLog) {
  int rc = -1;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  std::string text;
  ZQsetModelLogfunc(model, collect_log, &text);
  int nb = 3, counts[3] = {3, 0, 120};
  // The middle bin carries the same empty-bin marks that the histogram produces.
  double mn[3] = {1, 1e30, 7}, mx[3] = {2, -1e30, 9};
  zqi_whist_disp(model, "Row counts", 0, &nb, counts, mn, 2.5, mx, 0);
  EXPECT_NE(text.find("Row counts (geomean:2.5)\n"), std::string::npos) << text;
  char first[64];
  // Builds the expected prefix with the same field widths, so a change of column layout shows up
  // as a missing match.
  snprintf(first, sizeof first, "%06d [%13g,%13g] : ", 0, 1.0, 2.0);
  EXPECT_NE(text.find(std::string(first) + "* (3)\n"), std::string::npos)
      << text;  // floor(3 / 2.42)
  char empty[64];
  // An empty bin shows dashes in place of 1e30 and -1e30, and its bar has no stars.
  snprintf(empty, sizeof empty, "%06d [%13s,%13s] : ", 1, "-", "-");
  EXPECT_NE(text.find(std::string(empty) + " (0)\n"), std::string::npos) << text;
  // 121 > 50: the bars are scaled by 121/50, so 120 draws 49 stars.
  EXPECT_NE(text.find(std::string(49, '*') + " (120)"), std::string::npos) << text;
  // The model was created inside the environment, so it is deleted first.
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

}  // namespace

// Scaling of the work record: the hybrid scaler's factors, the exact form of
// the scaled LP, the objective factor, the big-M and the report formatters.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <tuple>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

class Scaling : public SimplexTest {
 protected:
  glp *build_mode(const Lp &lp, int mode) {
    renew();
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, mode), 0);
    return build(lp);
  }
};

// One row, columns with the given single entries, costs and bounds [0, 1].
Lp one_row(std::vector<double> entries, std::vector<double> costs) {
  Lp lp;
  lp.c = costs;
  lp.b = {3};
  lp.types = "L";
  for (size_t j = 0; j < entries.size(); ++j) {
    lp.beg.push_back(static_cast<int>(j));
    lp.rows.push_back(0);
    lp.vals.push_back(entries[j]);
    lp.lb.push_back(0);
    lp.ub.push_back(1);
  }
  lp.beg.push_back(static_cast<int>(entries.size()));
  return lp;
}

TEST_F(Scaling, SingleEntryIsScaledByTheRow) {
  glp *g = build_mode(one_row({1e6}, {1}), 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->rscal[0], std::ldexp(1.0, -19));
  EXPECT_EQ(g->cscal[0], 1.0);
  EXPECT_EQ(g->col[0].val[0], 1.9073486328125);
  EXPECT_EQ(g->rhs[0], 3 * std::ldexp(1.0, -19));
  EXPECT_TRUE(g->state & GLP_STATE_SCALED);
}

TEST_F(Scaling, RowOnlyAndColumnOnlyModes) {
  Lp lp = small_lp();
  for (double &v : lp.vals) v *= 1000;
  lp.vals[3] = 1e-3;
  glp *g = build_mode(lp, 3);
  ASSERT_NE(g, nullptr);
  for (int i = 0; i < g->m; ++i) EXPECT_EQ(g->rscal[i], 1.0);
  EXPECT_EQ(g->rsmean, 1.0);
  EXPECT_EQ(g->rscalmax, 1.0);
  bool moved = false;
  for (int j = 0; j < g->n; ++j) moved |= g->cscal[j] != 1.0;
  EXPECT_TRUE(moved);
  g = build_mode(lp, 2);
  ASSERT_NE(g, nullptr);
  for (int j = 0; j < g->n; ++j) EXPECT_EQ(g->cscal[j], 1.0);
  g = build_mode(lp, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->rscal, nullptr);
  EXPECT_EQ(g->cscal, nullptr);
  EXPECT_EQ(g->oscal, 1.0);
  EXPECT_FALSE(g->state & GLP_STATE_SCALED);
}

// The stored LP equals the original one under the recorded factors, exactly.
TEST_F(Scaling, ScaledLpHasTheDocumentedForm) {
  Lp lp = small_lp();
  lp.vals = {1e4, 3e-3, 2, 7e5, 0.25, 1, 1e-2, 1, 4e3};
  lp.lb = {1e-3, 0, 1, -1e30, -1e30};
  lp.ub = {4e2, 1e30, 1, 6, 1e30};
  glp *g = build_mode(lp, 1);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  int rc = 0;
  glp *ref = spx_lpini_model(model_, &rc);  // same LP, unscaled
  ASSERT_NE(ref, nullptr);
  const double o = g->oscal;
  for (int j = 0; j < g->n; ++j) {
    double s = g->cscal[j];
    EXPECT_EQ(std::frexp(s, &rc), 0.5) << "power of two";
    for (int e = 0; e < g->col[j].len; ++e)
      EXPECT_EQ(g->col[j].val[e], g->rscal[g->col[j].ind[e]] * ref->col[j].val[e] * s);
    EXPECT_EQ(g->objv[j], o * s * ref->objv[j]);
    if (ref->clb[j] > -1e30) {
      EXPECT_EQ(g->clb[j], ref->clb[j] / s);
    }
    EXPECT_EQ(g->cub[j], ref->cub[j] < 1e30 ? ref->cub[j] / s : 1e30);
  }
  for (int i = 0; i < g->m; ++i) {
    EXPECT_EQ(g->rhs[i], g->rscal[i] * ref->rhs[i]);
    EXPECT_EQ(g->col[g->n + i].val[0], ref->col[g->n + i].val[0]);  // slacks untouched
  }
  freeglp(ref);
}

// The passes written out as the algorithm reads them, on a dense copy: a
// full row sweep, then a full column sweep, per pass; equilibration of the
// rows, then of the columns. The scaler takes the steps column by column.
struct RefScaling {
  std::vector<double> r, s;  // row and column factors
  double amax = 0, amin = 1e30;
};

double ref_rule_g(double lo, double hi, bool *scaled) {
  const double p = lo * hi;
  *scaled = true;
  if (p > 4) {
    double d = 4;
    while (d < std::sqrt(p)) d *= 2;
    return 2 / d;
  }
  if (p > 0 && p < 1) {
    double f = 2;
    while (f * std::sqrt(p) < 1) f *= 2;
    return f;
  }
  *scaled = false;
  return 1;
}

double ref_rule_e(double x) {
  if (x == 0 || (x >= 1 && x <= 2)) return 1;
  if (x < 1) {
    double f = 2;
    while (f * x < 1) f *= 2;
    return f;
  }
  double d = 4;
  while (d < x) d *= 2;
  return 2 / d;
}

RefScaling ref_scale(const Lp &lp, bool rows, bool cols) {
  const int m = lp.m(), n = lp.n();
  std::vector<std::vector<int>> at(m, std::vector<int>(n, -1));  // entry index or -1
  std::vector<double> a(lp.vals);
  for (int j = 0; j < n; ++j)
    for (int e = lp.beg[j]; e < lp.beg[j + 1]; ++e) at[lp.rows[e]][j] = e;
  RefScaling out{std::vector<double>(m, 1.0), std::vector<double>(n, 1.0)};
  auto line = [&](bool row, int k, double *hi, double *lo) {
    *hi = 0, *lo = 1e100;
    for (int t = 0; t < (row ? n : m); ++t) {
      const int e = row ? at[k][t] : at[t][k];
      if (e < 0) continue;
      *hi = std::max(*hi, std::fabs(a[e]));
      *lo = std::min(*lo, std::fabs(a[e]));
    }
  };
  auto scale_line = [&](bool row, int k, double f) {
    for (int t = 0; t < (row ? n : m); ++t)
      if (const int e = row ? at[k][t] : at[t][k]; e >= 0) a[e] *= f;
  };
  auto range = [&]() {
    double mx = 0, mn = 1e30;
    for (double v : a)
      if (v != 0) mx = std::max(mx, std::fabs(v)), mn = std::min(mn, std::fabs(v));
    return std::make_pair(mx, mn);
  };
  double prev = 1e30;
  for (int k = 0;; ++k) {
    auto [mx, mn] = range();
    if (prev - mx / mn < 0.05 * prev) break;
    prev = mx / mn;
    int count = 0;
    double hi, lo;
    bool scaled;
    std::vector<double> step(m, 1.0);
    for (int i = 0; i < m && rows; ++i) {
      line(true, i, &hi, &lo);
      step[i] = hi == 0 ? 1 : ref_rule_g(lo, hi, &scaled);
      count += hi != 0 && scaled;
    }
    for (int i = 0; i < m && rows; ++i) scale_line(true, i, step[i]), out.r[i] *= step[i];
    if (!cols) break;
    for (int j = 0; j < n; ++j) {
      line(false, j, &hi, &lo);
      const double f = hi == 0 ? 1 : ref_rule_g(lo, hi, &scaled);
      count += hi != 0 && scaled;
      scale_line(false, j, f), out.s[j] *= f;
    }
    if (10 * count < m + n || !rows || k == 9) break;
  }
  double hi, lo;
  for (int i = 0; i < m && rows; ++i) {
    line(true, i, &hi, &lo);
    const double f = ref_rule_e(hi);
    scale_line(true, i, f), out.r[i] *= f;
  }
  for (int j = 0; j < n && cols; ++j) {
    line(false, j, &hi, &lo);
    const double f = ref_rule_e(hi);
    scale_line(false, j, f), out.s[j] *= f;
  }
  std::tie(out.amax, out.amin) = range();
  return out;
}

// A matrix over twelve orders of magnitude, some rows and columns already
// balanced and an empty column, with and without a stored zero: every mode
// gives the factors and ranges of the passes as written, bit for bit.
TEST_F(Scaling, ColumnByColumnSweepsGiveThePassesFactors) {
  Lp lp;
  const int m = 7, n = 9;
  unsigned seed = 12345;
  auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int j = 0; j < n; ++j) {
    lp.beg.push_back(static_cast<int>(lp.vals.size()));
    lp.c.push_back(1 + j);
    lp.lb.push_back(0);
    lp.ub.push_back(10);
    if (j == 4) continue;  // empty column
    for (int i = 0; i < m; ++i) {
      if ((i + 2 * j) % 3 == 0) continue;
      const int mag = static_cast<int>(next() % 13) - 6;
      lp.rows.push_back(i);
      lp.vals.push_back((next() % 2 ? -1.0 : 1.0) * (1 + next() % 7) * std::pow(10.0, mag));
    }
  }
  lp.beg.push_back(static_cast<int>(lp.vals.size()));
  lp.b.assign(m, 1.0);
  lp.types = std::string(m, 'L');
  // The loader drops stored zeros: one is put into the built record, so the
  // scaler runs on the unscaled record directly.
  const int zrow = lp.rows[5], zcol = 1;
  ASSERT_TRUE(lp.beg[1] <= 5 && 5 < lp.beg[2]);
  Lp with_zero = lp;
  with_zero.vals[5] = 0.0;
  struct Case {
    bool rows, cols, zero;
  } cases[] = {{true, true, true},  {true, false, true},  {false, true, true},
               {true, true, false}, {true, false, false}, {false, true, false}};
  for (auto cs : cases) {
    glp *g = build_mode(lp, 0);
    ASSERT_NE(g, nullptr);
    lu_spcol &c = g->col[zcol];
    for (int e = 0; e < c.len && cs.zero; ++e)
      if (c.ind[e] == zrow) c.val[e] = 0.0;
    ASSERT_EQ(hyb_scaler(g, cs.rows, cs.cols, 0), 0);
    const RefScaling ref = ref_scale(cs.zero ? with_zero : lp, cs.rows, cs.cols);
    const int mode = cs.rows + 2 * cs.cols + 4 * cs.zero;
    for (int i = 0; i < m; ++i) EXPECT_EQ(g->rscal[i], ref.r[i]) << mode << " row " << i;
    for (int j = 0; j < n; ++j) EXPECT_EQ(g->cscal[j], ref.s[j]) << mode << " col " << j;
    EXPECT_EQ(model_->stats->amax, ref.amax) << mode;
    EXPECT_EQ(model_->stats->amin, ref.amin) << mode;
  }
}

TEST_F(Scaling, ObjectiveFactorIsAPowerOfTwoOnlyWhenModerate) {
  struct Case {
    double cost, oscal;
  } cases[] = {{1000, 2.0 / 1024}, {3000, 1.0}, {1.5, 1.0}, {0.1, 16.0}};
  for (auto cs : cases) {
    glp *g = build_mode(one_row({1}, {cs.cost}), 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->oscal, cs.oscal) << cs.cost;
    EXPECT_EQ(g->objv[0], cs.cost * cs.oscal);
  }
}

TEST_F(Scaling, WideObjectiveIsRescaledByPowersOfTen) {
  glp *g = build_mode(one_row({1, 1}, {1e9, 1}), 1);
  ASSERT_NE(g, nullptr);
  double u = 1.0 / std::sqrt(1e9);
  EXPECT_NEAR(g->oscal, u, 1e-12 * u);
  EXPECT_NEAR(g->objv[0], 1e9 * u, 1e-6);
  // bigm = param * C, then * 100 since C > 1e5 W and W < 100.
  EXPECT_NEAR(g->bigm, 1e6 * 1e9 * u * 100, 1e-3);
  EXPECT_EQ(g->oprf_b[4], 0);
}

TEST_F(Scaling, BigMIsRecomputedNotCompounded) {
  glp *g = build_mode(one_row({1, 1}, {4, 0.5}), 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->smaxoc, 4);
  EXPECT_EQ(g->sminoc, 0.5);
  EXPECT_DOUBLE_EQ(g->savgoc, std::sqrt(2.0));
  EXPECT_EQ(g->bigm, 4e6);
  ASSERT_EQ(ZQI_spx_mscale(g), 0);  // as the unscaling does
  EXPECT_EQ(g->bigm, 4e6);
  // All costs zero: the parameter's value stays.
  g = build_mode(one_row({1}, {0}), 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->bigm, 1e6);
  EXPECT_EQ(g->savgoc, 1.0);
  EXPECT_EQ(g->sminoc, 1.0);
}

TEST_F(Scaling, IntegerColumnFloorDuringMipSolves) {
  struct Case {
    bool mip;
    int bound;
    char type;
    double cscal;
  } cases[] = {{true, 10000, 'B', 1.0 / 64},
               {true, -1, 'B', 1.0 / 256},
               {false, 10000, 'B', 1.0 / 256},
               {true, 10000, 'C', 1.0 / 256}};
  for (auto cs : cases) {
    renew();
    ASSERT_EQ(load(one_row({512}, {1})), 0);
    char types[2] = {cs.type, 0};
    ASSERT_EQ(ZQloadVarType(model_, types), 0);
    model_->SplexPam_->inMIP = cs.mip;
    model_->BandBPam_->mip_scaling_bound = cs.bound;
    model_->SplexPam_->lp_scale = 3;
    int rc = 0;
    freeglp(glp_);
    glp_ = spx_lpini_model(model_, &rc);
    model_->SplexPam_->inMIP = 0;
    ASSERT_NE(glp_, nullptr) << rc;
    EXPECT_EQ(glp_->cscal[0], cs.cscal) << cs.mip << " " << cs.bound << " " << cs.type;
  }
}

// What a run of the scaler leaves: factors, scaled entries and range.
struct ScaledRun {
  std::vector<double> r, s, vals;
  double amax = 0, amin = 0;
  bool operator==(const ScaledRun &o) const {
    auto bits = [](const std::vector<double> &v) {
      std::vector<std::uint64_t> b;
      for (double x : v) b.push_back(std::bit_cast<std::uint64_t>(x));
      return b;
    };
    return bits(r) == bits(o.r) && bits(s) == bits(o.s) && bits(vals) == bits(o.vals) &&
           std::bit_cast<std::uint64_t>(amax) == std::bit_cast<std::uint64_t>(o.amax) &&
           std::bit_cast<std::uint64_t>(amin) == std::bit_cast<std::uint64_t>(o.amin);
  }
};

// A MIP solve's scaler replays a stored run only for the very input it came
// from: after the base matrix, each edited input scales as it does with no
// memo at all (each edit changes the result, so a key the memo missed shows
// as a stale replay), and scaling the base matrix again replays it.
TEST_F(Scaling, StoredRunsAnswerOnlyTheirOwnInput) {
  struct Input {
    Lp lp;
    std::string types;
    bool rows = true, cols = true;
    bool split = false;  // the last column's entries moved out of the record's block
    double inf = 0;      // the record's infinity when not 0
  };
  std::vector<int> split_ind;
  std::vector<double> split_val;
  Input base;
  Lp &b = base.lp;
  b.c = {1, 2, 3, 4, 5};
  b.b = {1, 1, 1, 1};
  b.types = "LLLL";
  b.beg = {0, 3, 5, 7, 9, 11};
  b.rows = {0, 1, 3, 0, 2, 1, 2, 0, 3, 2, 3};
  b.vals = {3e4, 7e3, 5e4, 2e-3, 1.5, 3e2, 6e-4, 9, 8e5, 4e-2, 1};
  b.lb = {0, 0, 0, -5, 0};
  b.ub = {10, 1e30, 4, 5, 1e30};
  base.types = "ICIIC";
  auto run = [&](const Input &in) {
    renew();
    EXPECT_EQ(load(in.lp), 0);
    EXPECT_EQ(ZQloadVarType(model_, in.types.c_str()), 0);
    model_->SplexPam_->lp_scale = 0;
    int rc = 0;
    freeglp(glp_);
    glp_ = spx_lpini_model(model_, &rc);
    EXPECT_NE(glp_, nullptr) << rc;
    ScaledRun out;
    if (!glp_) return out;
    if (in.inf != 0) glp_->inf = in.inf;
    if (in.split) {
      lu_spcol &last = glp_->col[glp_->n - 1];
      split_ind.assign(last.ind, last.ind + last.len);
      split_val.assign(last.val, last.val + last.len);
      last.ind = split_ind.data();
      last.val = split_val.data();
    }
    model_->SplexPam_->inMIP = 1;
    EXPECT_EQ(hyb_scaler(glp_, in.rows, in.cols, 0), 0);
    model_->SplexPam_->inMIP = 0;
    out.r.assign(glp_->rscal, glp_->rscal + glp_->m);
    out.s.assign(glp_->cscal, glp_->cscal + glp_->n);
    for (int j = 0; j < glp_->n; ++j)
      out.vals.insert(out.vals.end(), glp_->col[j].val, glp_->col[j].val + glp_->col[j].len);
    out.amax = model_->stats->amax;
    out.amin = model_->stats->amin;
    return out;
  };
  struct Edit {
    const char *what;
    void (*apply)(Input &);
  } edits[] = {
      {"an entry's value", [](Input &in) { in.lp.vals[8] = 8e4; }},
      {"an entry's row", [](Input &in) { in.lp.rows[1] = 2; }},
      // The same entries in the same order, the first column's last one
      // now the second column's first.
      {"a column's length", [](Input &in) { --in.lp.beg[1]; }},
      {"the entry count",
       [](Input &in) {
         in.lp.rows.pop_back();
         in.lp.vals.pop_back();
         --in.lp.beg.back();
       }},
      {"the floor's bounds", [](Input &in) { in.lp.ub[0] = 2e4; }},
      {"a column's type", [](Input &in) { in.types[0] = 'C'; }},
      {"the column mode", [](Input &in) { in.cols = false; }},
      {"the row mode", [](Input &in) { in.rows = false; }},
      // Below the matrix's range: the passes stop before the first one.
      {"the record's infinity", [](Input &in) { in.inf = 1e6; }},
      {"an empty row more",
       [](Input &in) {
         in.lp.b.push_back(1);
         in.lp.types += 'L';
       }},
  };
  hyb_scaler_forget();
  const ScaledRun plain_base = run(base);
  for (const Edit &ed : edits) {
    Input edited = base;
    ed.apply(edited);
    hyb_scaler_forget();
    const ScaledRun plain = run(edited);
    EXPECT_FALSE(plain == plain_base) << ed.what << ": the edit must change the run";
    hyb_scaler_forget();
    run(base);
    const long before = hyb_scaler_replays();
    EXPECT_TRUE(run(edited) == plain) << ed.what;
    EXPECT_EQ(hyb_scaler_replays(), before) << ed.what;
    // Both inputs are now stored: each replays its own run.
    EXPECT_TRUE(run(base) == plain_base) << ed.what;
    EXPECT_TRUE(run(edited) == plain) << ed.what;
    EXPECT_EQ(hyb_scaler_replays(), before + 2) << ed.what;
    // The last column's entries stored apart from the record's block: the
    // edited input against the base run, then each layout replaying the
    // other's run.
    Input split = edited;
    split.split = true;
    hyb_scaler_forget();
    run(base);
    EXPECT_TRUE(run(split) == plain) << ed.what;
    EXPECT_EQ(hyb_scaler_replays(), before + 2) << ed.what;
    EXPECT_TRUE(run(edited) == plain) << ed.what;
    EXPECT_TRUE(run(split) == plain) << ed.what;
    EXPECT_EQ(hyb_scaler_replays(), before + 4) << ed.what;
  }
  hyb_scaler_forget();
}

TEST_F(Scaling, ReportGoesToTheLog) {
  renew();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 5), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 1), 0);
  glp *g = build(one_row({1e6}, {1}));
  ASSERT_NE(g, nullptr);
  EXPECT_NE(log_.find("\nScaling LP data (c,A,b,l,u)..."), std::string::npos);
  EXPECT_NE(log_.find("\nAbs. Ranges (Sc):         Min.          Max.     Condition"),
            std::string::npos);
  EXPECT_NE(log_.find("\nUpper Bounds (u):      1.00000       1.00000       1.00000 "),
            std::string::npos)
      << log_;
}

TEST(ScalingHelpers, FormatAndBadScaleTag) {
  ZQmodel *none = nullptr;
  struct Case {
    double x;
    const char *text;
  } cases[] = {{0, "     0.00000"},
               {123456.0, "  1.2346e+05"},
               {0.00001, "     0.00001"},
               {0.000001, "  1.0000e-06"},
               {99999.5, " 99999.50000"}};
  for (auto cs : cases) EXPECT_STREQ(ZQS_FormatDou(none, 0, 12, 5, cs.x), cs.text) << cs.x;
  EXPECT_STREQ(ZQS_BadScaleMessage(none, 3, 1e12, 1e-12), "");
  EXPECT_STREQ(ZQS_BadScaleMessage(none, 3, 1.0000001e12, 1e-12), "(badly scaled)");
}

TEST(ScalingHelpers, RangesOfEmptyAndInfiniteVectors) {
  double b[] = {0, 0}, l[] = {0}, u[] = {1e30};
  double bmax, bmin, lmax, lmin, umax, umin;
  coemaxv(1, 2, b, l, u, 1e30, &bmax, &bmin, &lmax, &lmin, &umax, &umin);
  EXPECT_EQ(bmax, 1e-100);
  EXPECT_EQ(lmin, 1e-100);
  EXPECT_EQ(umax, 1e30);
  EXPECT_EQ(umin, 1e30);
  int ind[] = {0, 1};
  double val[] = {0.0, -4};
  lu_spcol col{2, ind, nullptr, val};
  double amax, amin, vmax, vmin, v[] = {1e30};
  coemax(1, 2, &col, v, &amax, &amin, &vmax, &vmin);
  EXPECT_EQ(amax, 4);
  EXPECT_EQ(amin, 4);  // stored zeros are skipped
  EXPECT_EQ(vmax, 1e-100);
}

}  // namespace
}  // namespace spx_test

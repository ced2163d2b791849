// Iteration caps of a simplex attempt: in work mode, once the barrier is the
// node method, the switch-factor cap from the largest work of one solve
// (doubled while the feasibility pump runs, by row growth, cut to half the
// reference after coefficient changes, scaled by the LP factor or, for a
// pump on a large dense model, divided by three); and the cap from the
// reference solve, a whole count whose quotients are whole ones.
#include <cmath>

#include <gtest/gtest.h>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_relax_call.h"
#include "mip/bnb/bnbdata.h"

namespace tarvo_test {
namespace {

struct Shape {
  int m, n, nnz;
};

void set_shape(bnbdata &b, const Shape &s) {
  b.lp.m = s.m;
  b.lp.n = s.n;
  b.lp.nnz = s.nnz;
}

TEST(RelaxIterationCaps, SwitchFactorCapOfWorkMode) {
  struct Case {
    const char *what;
    Shape shape;
    double w_sim, lp_factor;
    double factor;  // switchfac_sim_ipm_iter
    double W;       // ref_work
    int fp, coef_changes, rows, rows_root;
    int want;
  };
  const Shape small{100, 1000, 2000}, latin{1523, 3434, 10318};
  const double latin_w = 1.4e-5 * std::sqrt(1523.0), two_thirds = 2.0 / 3;
  const Case cases[] = {
      {"twice a long reference", small, 0.001, 0.5, -1, 4, 0, 0, 100, 100, 4000},
      {"the pump doubles it", small, 0.001, 0.5, -1, 4, 1, 0, 100, 100, 8000},
      {"four times a short reference", small, 0.001, 0.5, -1, 0.5, 0, 0, 100, 100, 1000},
      {"never below one unit", small, 0.001, 0.5, -1, 0.1, 0, 0, 100, 100, 500},
      {"rows grown past twice the reference's", small, 0.001, 0.5, -1, 4, 0, 0, 250, 100, 8000},
      {"rows grown past ten times", small, 0.001, 0.5, -1, 4, 0, 0, 1001, 100, 16000},
      {"half the reference after coefficient changes", small, 0.001, 0.5, -1, 4, 0, 1, 100, 100,
       1000},
      {"a pump on a large dense model: a third", {20000, 30000, 420001}, 0.001, 0.5, -1, 4, 1, 0,
       20000, 20000, 5333},
      {"a positive factor on a short reference", small, 0.001, 0.5, 3, 1, 0, 0, 100, 100, 3000},
      {"a positive factor: no pump or growth multiplier", small, 0.001, 0.5, 3, 4, 1, 0, 1001, 100,
       6000},
      // A Latin square of order 35 after presolve: the replaced-objective
      // heuristic's solve outside the pump, then the pump's projections
      // after that solve's barrier re-solve raised the reference work.
      {"latin35: outside the pump", latin, latin_w, two_thirds, -1, 2.80152, 0, 0, 1523, 1523,
       6836},
      {"latin35: in the pump, raised reference", latin, latin_w, two_thirds, -1, 4.30971, 1, 0,
       1523, 1523, 21034},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    bnbdata b{};
    set_shape(b, k.shape);
    b.general_mode = 0x2;
    b.node_lp_method = 3;
    b.switchfac_sim_ipm_iter = k.factor;
    b.switchfac_sim_ipm_time = -1;
    b.work_w_sim = k.w_sim;
    b.lp_factor = k.lp_factor;
    b.ref_work = k.W;
    b.ref_iter_sim = 0;  // no reference cap
    b.fp_active = k.fp;
    b.coef_changes = k.coef_changes;
    b.nrows_root = k.rows_root;
    relax_call c{};
    c.method = 1;
    c.barrier_avail = true;
    c.rows = k.rows;
    relax_apply_caps(&b, c, 0);
    EXPECT_EQ(c.cap_kind, 4);
    EXPECT_EQ(c.switch_mark, 1);
    ASSERT_TRUE(c.settings.lp_itrlmt.has_value());
    EXPECT_EQ(*c.settings.lp_itrlmt, k.want);
  }
}

TEST(RelaxIterationCaps, ReferenceCapIsAWholeCount) {
  struct Case {
    const char *what;
    Shape shape;
    int ref_sim, ref_ipm, rows, rows_root;
    int want;
  };
  const Case cases[] = {
      // q = 2 (600 + 1900 * 9 / 600) with the quotient 28 (not 28.5):
      // 1256, below p = 600 (3 + 1).
      {"barrier reference", {600, 1900, 30000}, -1, 9, 600, 600, 1356},
      // 3 * 10001 / 2 = 15001 (not 15001.5), doubled for the grown rows.
      {"long simplex reference on grown rows", {1000, 5000, 20000}, 10001, 0, 30000, 1000, 30002},
      {"short simplex reference", {1000, 1000, 5000}, 300, 0, 1000, 1000, 1600},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    bnbdata b{};
    set_shape(b, k.shape);
    b.general_mode = 0;             // time mode ...
    b.switchfac_sim_ipm_time = 0;   // ... without its switch-factor cap
    b.switchfac_sim_ipm_iter = -1;
    b.node_lp_method = 3;
    b.ref_iter_sim = k.ref_sim;
    b.ref_iter_ipm = k.ref_ipm;
    b.nrows_root = k.rows_root;
    relax_call c{};
    c.method = 2;
    c.barrier_avail = true;
    c.rows = k.rows;
    relax_apply_caps(&b, c, 0);
    EXPECT_EQ(c.cap_kind, 2);
    ASSERT_TRUE(c.settings.lp_itrlmt.has_value());
    EXPECT_EQ(*c.settings.lp_itrlmt, k.want);
  }
}

}  // namespace
}  // namespace tarvo_test

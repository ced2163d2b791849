// The ipdata integer view: binaries listed first, integer bounds rounded
// with the relative tolerance, infinite bounds stored at the int limits,
// and the integrality tests (plain, big-M, bound-checked, counted, listed).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mip_data_fixture.h"

namespace tarvo_test {
namespace {

using Ipdata = MipDataTest;

TEST_F(Ipdata, BinariesFirstAndRoundedBounds) {
  // Columns: 0 int [2.0000004, 2.9999996], 1 int [0, 1], 2 cont, 3 int
  // [2.5, 2.5], 4 int [-2.5, 7], 5 int [-1e30, 1e30], 6 int [0, 2].
  DenseMip d = make_dense_mip(7, 0, 1, {{{1, 1, 1, 1, 1, 1, 1}, 'L', 50}}, {0, 0, 3, 1, 0, 0, 0});
  d.lb = {2.0000004, 0, 0, 2.5, -2.5, -1e30, 0};
  d.ub = {2.9999996, 1, 4, 2.5, 7, 1e30, 2};
  load(d);
  ASSERT_EQ(ZQloadVarType(model_, "IICIIII"), 0);
  int nonint = -1;
  ASSERT_EQ(ipdata_allocate(model_, nullptr, 1, 2, 1, &ip_, 1e-9, 1e-6, 0, &nonint), 0);
  EXPECT_EQ(ip_.nint, 6);
  EXPECT_EQ(ip_.nbin, 1);
  EXPECT_EQ(ip_.icap, 7);
  EXPECT_EQ(ip_.intlist[0], 1);  // the binary leads
  const std::vector<int> order{1, 0, 3, 4, 5, 6};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(ip_.intlist[k], order[k]) << k;
  EXPECT_EQ(ip_.intmap[2], -1);
  EXPECT_EQ(ip_.intmap[7], -1);  // the row slack entry starts at -1
  struct Want { int col, lo, up; };
  for (Want w : {Want{0, 2, 3}, Want{3, 3, 2}, Want{4, -2, 7}, Want{5, -2147483647 - 1, 2147483647},
                 Want{6, 0, 2}}) {
    const int k = ip_.intmap[w.col];
    EXPECT_EQ(ip_.ilb[k], w.lo) << w.col;
    EXPECT_EQ(ip_.iub[k], w.up) << w.col;
  }
  EXPECT_EQ(nonint, 1);
  EXPECT_EQ(ip_.int_only_obj, 0);  // column 2 is continuous with a cost
  EXPECT_EQ(ip_.nint_cost, 1);
  EXPECT_EQ(ip_.fcost[ip_.intmap[3]], 1.0f);
  EXPECT_EQ(ipdata_count_ints(model_), 6);
}

TEST_F(Ipdata, NoIntegersAllocatesNothingUnlessAsked) {
  load(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}}), false);
  ASSERT_EQ(ipdata_allocate(model_, nullptr, 0, 0, 0, &ip_, 1e-9, 1e-6, 0, nullptr), 0);
  EXPECT_EQ(ip_.intlist, nullptr);
  ASSERT_EQ(ipdata_allocate(model_, nullptr, 0, 0, 2, &ip_, 1e-9, 1e-6, 1, nullptr), 0);
  EXPECT_NE(ip_.intlist, nullptr);
  EXPECT_EQ(ip_.icap, 2);
  ASSERT_EQ(ipdate_reallocate_var_num(&ip_, 10), 1);
  EXPECT_EQ(ip_.map_cap, 1010);
  EXPECT_EQ(ip_.intmap[1005], -1);
}

TEST_F(Ipdata, IntegralityTests) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 3}});
  d.ub = {1, 1e30, 1e30};
  d.lb = {0, -1e30, 0};
  load(d);
  ASSERT_EQ(ipdata_allocate(model_, nullptr, 0, 0, 0, &ip_, 1e-9, 1e-6, 0, nullptr), 0);
  std::vector<double> x{0, 1e10, 3};
  EXPECT_EQ(ipdata_is_x_int(&ip_, x.data(), nullptr, 0, 1e-6, 1e-6), 1);  // 1e10 is integral
  x[0] = 1e-9;
  EXPECT_EQ(ipdata_numfrac_x(&ip_, x.data(), 1e-6, 1e-6), 0);
  std::vector<int> flags(4, 0);
  flags[0] = COLF_BIGM;
  ip_.colflags_ref = flags.data();
  EXPECT_EQ(ipdata_numfrac_x(&ip_, x.data(), 1e-6, 1e-6), 1);  // big-M limit 1e-12
  ip_.colflags_ref = nullptr;
  x[0] = 1.5e0;  // outside [0, 1]: counts with distance 0.5
  double sum = 0;
  EXPECT_EQ(ipdata_is_x_int(&ip_, x.data(), &sum, 0, 1e-6, 1e-6), 0);
  EXPECT_EQ(sum, 0.5);
  int cnt = -1;
  x[0] = 1.0000001, x[2] = 2.5;
  EXPECT_EQ(ipdata_is_x_int3(&ip_, x.data(), &cnt, 1e-6, 1e-6), 0);
  EXPECT_EQ(cnt, 1);
}

TEST_F(Ipdata, CountsAgreeOnRandomPoints) {
  std::vector<double> coef(20, 1.0);
  load(make_dense_mip(20, -5, 5, {{coef, 'L', 100}}));
  ASSERT_EQ(ipdata_allocate(model_, nullptr, 0, 0, 0, &ip_, 1e-9, 1e-6, 0, nullptr), 0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> U(-5, 5);
  std::vector<double> x(20);
  for (int t = 0; t < 500; ++t) {
    for (double &v : x) v = rng() % 3 ? std::round(U(rng)) + (rng() % 2 ? 1e-8 : 0) : U(rng);
    const int a = ipdata_numfrac_x(&ip_, x.data(), 1e-6, 1e-6);
    EXPECT_EQ(a, ipdata_is_x_int2(&ip_, x.data(), 1e-6, 1e-6));
    std::vector<int> cols(20), ints(20);
    std::vector<double> fr(20);
    int cnt = 0;
    ipdata_vio_ints(&ip_, x.data(), &cnt, cols.data(), ints.data(), fr.data(), 1e-6, 1e-6, nullptr);
    EXPECT_EQ(cnt, a);
  }
}

TEST_F(Ipdata, ViolationListsAndFractions) {
  std::vector<double> coef(5, 1.0);
  load(make_dense_mip(5, 0, 5, {{coef, 'L', 100}}));
  ASSERT_EQ(ipdata_allocate(model_, nullptr, 0, 0, 0, &ip_, 1e-9, 1e-6, 0, nullptr), 0);
  ip_.ilb[ip_.intmap[4]] = ip_.iub[ip_.intmap[4]] = 2;  // fixed
  // 0 clearly, 1 slightly, 2 integral, 3 slightly, 4 fixed but fractional.
  std::vector<double> x{1.5, 2.00005, 3, 0.99995, 2.3};
  std::vector<int> list(5, -9);
  int second = -1, fixfrac = -1;
  EXPECT_EQ(ipdata_x_vio_list(&ip_, x.data(), list.data(), &second, &fixfrac, 0, 1e-6, 1e-6), 3);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(fixfrac, 1);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[1], 3);  // second group in reverse list order
  EXPECT_EQ(list[2], 1);
  std::vector<int> status{0, 0, 0, -1, 0};  // column 3 nonbasic
  int third = -1;
  EXPECT_EQ(ipdata_x_vio_list_basis(&ip_, status.data(), x.data(), list.data(), &second, &third,
                                    1e-6, 1e-6, &fixfrac), 2);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 1);
  EXPECT_EQ((std::vector<int>{list[0], list[1], list[2]}), (std::vector<int>{0, 1, 2}));
  // All basic: the slightly fractional group in reverse list order, then the
  // integral one in list order.
  status.assign(5, 0);
  EXPECT_EQ(ipdata_x_vio_list_basis(&ip_, status.data(), x.data(), list.data(), &second, &third,
                                    1e-6, 1e-6, &fixfrac),
            3);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(third, 1);
  EXPECT_EQ(fixfrac, 1);
  EXPECT_EQ((std::vector<int>{list[0], list[1], list[2], list[3]}), (std::vector<int>{0, 3, 1, 2}));
  // Fractions of a column at its upper bound and one inside.
  int cnt = 2;
  std::vector<int> cols{0, 2}, ints(2);
  std::vector<double> fr(2);
  std::vector<double> y{5, 3, 0, 0, 0};
  ipdata_compute_fracs(&ip_, y.data(), &cnt, cols.data(), ints.data(), fr.data(), 0);
  EXPECT_EQ(ints[0], 4);
  EXPECT_EQ(fr[0], 0.001);
  cols = {0, 2};
  y[2] = 0.25;
  ipdata_compute_fracs(&ip_, y.data(), &cnt, cols.data(), ints.data(), fr.data(), 1);
  EXPECT_EQ(cnt, 1);  // only the column at a bound stays
  EXPECT_EQ(cols[0], 0);
}

}  // namespace
}  // namespace tarvo_test

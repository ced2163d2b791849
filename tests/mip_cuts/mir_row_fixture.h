// Random rows of the mixed-integer rounding over a one-row model: integer
// and continuous terms, complemented terms and implied variable bounds of
// both kinds tied to binary column 0 through the cut record's link tables.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {

class MirRowTest : public CutTest {
 protected:
  // Loads d with the columns in `linked` tied to binary column 0 (least
  // positive value v[col]) in the cut record's link tables.
  void reload(const DenseMip &d, const std::vector<int> &linked, const std::vector<double> &v,
              const std::string &types) {
    ASSERT_TRUE(fresh_model());
    load(d, types);
    link_.assign(d.n, 0), value_.assign(d.n, 0.0), flags_.assign(d.n, 0);
    for (int c : linked) link_[c] = 1, value_[c] = v[c];
    cg_ = cutgenar{};
    cg_.ivlb_link = cg_.ivub_link = link_.data();
    cg_.ivlb_coef = value_.data(), cg_.col_flags = flags_.data();
  }

  // One row and the arrays its mir_row points into (keep it in place).
  struct random_row {
    std::vector<int> ind;
    std::vector<double> a, x, lb, u;
    int L = 0;
    mir_row r{};
  };

  // Builds trial `trial`'s row of 2 to max_terms columns into `out`; every
  // third term is complemented. With `blanks` some columns have no range
  // and, past two terms, the last term loses its coefficient.
  void make_random_row(std::mt19937 &rng, int max_terms, int trial, bool blanks, random_row *out) {
    std::uniform_int_distribution<int> coin(0, 1), coef(1, 3), nterms(3, max_terms), width(1, 5);
    const int n = nterms(rng) + 1;  // column 0 is the binary of the links
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 0.0), 'G', 2.5}});
    std::string types(n, 'I');
    std::vector<int> linked;
    std::vector<double> v(n, 0.0);
    for (int j = 1; j < n; ++j) {
      d.ub[j] = width(rng) + 1;
      if (blanks && j % 5 == 4) d.ub[j] = 0;
      d.at(0, j) = (coef(rng) + 0.25 * coin(rng)) * (coin(rng) ? -1 : 1);
      if (j % 2 == 0) types[j] = 'C';
      if (coin(rng)) linked.push_back(j), v[j] = 1.5 + coin(rng);
    }
    d.at(0, 0) = coef(rng);
    reload(d, linked, v, types);
    if (testing::Test::HasFatalFailure()) return;
    random_row &w = *out;
    for (int j = 0; j < n; ++j)
      if (d_.at(0, j) != 0) w.ind.push_back(j), w.a.push_back(d_.at(0, j));
    const int L = w.L = static_cast<int>(w.ind.size());
    w.x.assign(n, 0.0), w.lb.assign(b_.lb, b_.lb + n), w.u.assign(L, 0.0);
    w.x[0] = std::uniform_real_distribution<double>(0.2, 1)(rng);
    for (int j = 1; j < n; ++j) w.x[j] = std::uniform_real_distribution<double>(0, d.ub[j])(rng);
    for (int c : linked)
      if (coin(rng)) w.x[c] = coin(rng) ? 0.0 : v[c];
    double rhs = d_.rhs[0];
    ASSERT_TRUE(setup_lval(&b_, w.lb.data(), b_.ub, w.x.data(), w.u.data(), &rhs, 0, L,
                           w.ind.data(), w.a.data(), 1, n));
    w.r = mir_row{L,   w.ind.data(), w.a.data(), w.u.data(), w.x.data(), w.lb.data(), nullptr,
                  &b_, &cg_,         n,          1e-6,       10.0,       trial % 2};
    for (int t = 0; t < L; ++t)
      if (t % 3 == trial % 3) w.ind[t] = ~w.ind[t], w.a[t] = -w.a[t];
    if (blanks && L > 2) w.a[L - 1] = 0.0;
  }

  cutgenar cg_{};
  std::vector<int> link_;
  std::vector<double> value_;
  std::vector<unsigned char> flags_;
};

}  // namespace tarvo_test

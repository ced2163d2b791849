// A presolve working record built from a small dense MIP (the shared
// oracle's DenseMip with an integrality mask), and the replay check of the
// integer reductions: the reduced model is solved by enumerating its
// present columns (all integer), the optimum is mapped back through the
// postsolve stack and checked against the original model.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "../common/mip_oracle.h"
#include "kernel_fixture.h"
#include "mip/data/lpdata_activity.h"
#include "mip/presolve/mip_reductions.h"

struct MipKernel : KernelModel {
  tarvo_test::DenseMip d;
  std::vector<bool> isint;
  std::vector<char> impint_marks;
  std::vector<int> intlist, colmarks_v, colinfo_v;
  prepar par{1e-6, 1e-10, 1e-7};

  static std::vector<int> types(const tarvo_test::DenseMip &d) {
    std::vector<int> t;
    for (char s : d.sense) t.push_back(s == 'E' ? 0 : s == 'L' ? 1 : s == 'G' ? -1 : -2);
    return t;
  }
  MipKernel(const tarvo_test::DenseMip &dm, std::vector<bool> is_int, int spare = 0)
      : KernelModel(dm.m, dm.n, dm.a, dm.lb, dm.ub, dm.rhs, types(dm), is_int, spare),
        d(dm),
        isint(is_int),
        impint_marks(dm.n + dm.m) {
    std::copy(dm.cost.begin(), dm.cost.end(), cost.begin());
    lp.obj_dense = cost.data();
    lp.objsense = dm.objsense;
    lp.objsign = dm.objsense;
    lp.objconst = dm.objconst;
    lp.tol = 1e-10;
    for (int j = 0; j < n; ++j) impint_marks[j] = is_int[j];
    // Room for every column in the integer view, so continuous columns can
    // be made integer.
    ilb.resize(n), iub.resize(n), intlist.assign(n, -1);
    for (int j = 0; j < n; ++j)
      if (intmap[j] >= 0) intlist[intmap[j]] = j;
    ip.ilb = ilb.data(), ip.iub = iub.data(), ip.intlist = intlist.data(), ip.icap = n;
    pd.impint = impint_marks.data();
    colmarks_v.assign(n, 0), colinfo_v.assign(n, 0);
    pd.colmarks = colmarks_v.data(), pd.colinfo = colinfo_v.data();
    pd.par = par;
    for (int i = 0; i < m; ++i) refresh(i);
  }
  void refresh(int i) {
    lpdata_setup_rowbounds_irow(&lp, rhs.data(), lb.data(), ub.data(), intmap.data(), ilb.data(),
                                iub.data(), i, colcnt.data());
  }
  int cls(int i) {
    int inf = 0, fl = 0;
    return mip_rowclass_irow(&pd, &par, &inf, &fl, i);
  }
  bool present(int j) const { return colcnt[j] >= 0; }
  bool row_on(int i) const { return !(rowflags[i] & ROWF_REMOVED); }

  // The reduced model as a dense MIP over all n columns: removed columns are
  // fixed at 0, removed rows dropped; the objective constant is the working
  // one.
  tarvo_test::DenseMip reduced() const {
    tarvo_test::DenseMip r;
    r.n = n;
    r.lb = lb, r.ub = ub, r.cost = cost, r.objsense = d.objsense, r.objconst = lp.objconst;
    for (int j = 0; j < n; ++j)
      if (!present(j)) r.lb[j] = r.ub[j] = r.cost[j] = 0.0;
    for (int i = 0; i < m; ++i) {
      if (!row_on(i)) continue;
      std::vector<double> row(n, 0.0);
      for (auto [j, v] : this->row(i))
        if (present(j)) row[j] = v;
      r.a.insert(r.a.end(), row.begin(), row.end());
      r.sense.push_back(rowtype[i] == 0 ? 'E' : rowtype[i] == 1 ? 'L' : rowtype[i] == -1 ? 'G' : 'N');
      r.rhs.push_back(rhs[i]);
      ++r.m;
    }
    return r;
  }
};

// Checks the replay of a reduced model's optimum: it meets the original
// rows within feastol, its bounds and integrality within 1e-6, and has the
// expected objective (nullopt: the reduced model must be infeasible).
// Replaying twice must give the same point.
inline void expect_replay(MipKernel &k, std::optional<double> expect) {
  const tarvo_test::DenseMip r = k.reduced();
  for (int j = 0; j < k.n; ++j)
    if (k.present(j)) {
      ASSERT_TRUE(k.isint[j] || k.impint_marks[j]) << "column " << j << " left continuous";
    }
  std::vector<double> xr;
  const std::optional<double> opt = tarvo_test::oracle_optimum(r, &xr);
  if (!expect) {
    EXPECT_FALSE(opt.has_value());
    return;
  }
  ASSERT_TRUE(opt.has_value()) << "reduced model lost every point";
  EXPECT_NEAR(*opt, *expect, 1e-6);
  std::vector<double> x(k.n, 0.0), x2(k.n, 0.0);
  int status = -1;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
  ASSERT_EQ(status, 0);
  mip_undo_pre_stack(k.stack(), nullptr, x2.data(), xr.data(), &status);
  EXPECT_EQ(x, x2);
  const tarvo_test::DenseMip &d = k.d;
  for (int j = 0; j < d.n; ++j) {
    EXPECT_GE(x[j], d.lb[j] - 1e-6) << "column " << j;
    EXPECT_LE(x[j], d.ub[j] + 1e-6) << "column " << j;
    if (k.isint[j]) {
      EXPECT_NEAR(x[j], std::round(x[j]), 1e-6) << "column " << j;
    }
  }
  for (int i = 0; i < d.m; ++i) {
    double act = 0.0;
    for (int j = 0; j < d.n; ++j) act += d.at(i, j) * x[j];
    const double tol = k.par.feastol;
    const double lo = d.sense[i] == 'L' ? -1e300 : d.rhs[i] - tol;
    const double hi = d.sense[i] == 'G' ? 1e300 : d.rhs[i] + tol;
    EXPECT_TRUE(d.sense[i] == 'N' || (act >= lo && act <= hi)) << "row " << i << " activity " << act;
  }
  EXPECT_NEAR(tarvo_test::oracle_objective(d, x), *expect, 1e-6);
}

// Shared helpers of the IIS and IUS suites: small models loaded from dense
// rows, a bit-for-bit snapshot of a model's data and analysis parameters,
// and an irreducibility check of a reported set that does not use the
// filters: its rows and bounds are infeasible together, and dropping any one
// member makes them feasible.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/dense_lp.h"
#include "tarvo.h"

namespace iis_test {

struct Snapshot {
  int n = 0, m = 0, sense = 0;
  double objconst = 0;
  std::vector<double> cost, rhs, lb, ub, vals;
  std::vector<int> beg, len, rows;
  std::string rtypes, vtypes;
  std::vector<int> iparams;

  static Snapshot take(ZQmodel *model) {
    Snapshot s;
    ZQgetDimensions(model, &s.n, &s.m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    int nnz = 0;
    ZQgetInfo(model, ZQ_IINFO_NUM_NONZ, &nnz);
    s.cost.resize(s.n);
    s.lb.resize(s.n);
    s.ub.resize(s.n);
    s.rhs.resize(s.m);
    s.rtypes.assign(s.m + 1, 0);
    s.vtypes.assign(s.n + 1, 0);
    s.beg.resize(s.n + 1);
    s.len.resize(s.n);
    s.rows.resize(nnz + 1);
    s.vals.resize(nnz + 1);
    ZQgetLPData(model, &s.sense, &s.objconst, s.cost.data(), s.rhs.data(), s.rtypes.data(),
                s.beg.data(), s.len.data(), s.vals.data(), s.rows.data(), s.lb.data(),
                s.ub.data());
    ZQgetVarType(model, s.vtypes.data());
    const int ids[] = {ZQ_IPARAM_IIS_METHOD,     ZQ_IPARAM_IIS_INFEAS_NORM, ZQ_IPARAM_LP_PRELEVEL,
                       ZQ_IPARAM_LP_PRINTLEVEL,  ZQ_IPARAM_SOLVER_IUSOL,    ZQ_IPARAM_MIP_PREHEU_LEVEL,
                       ZQ_IPARAM_MIP_HEULEVEL,   ZQ_IPARAM_SOLVER_RESTART,  ZQ_IPARAM_OBJSENSE,
                       ZQ_IPARAM_ALLOW_CNTRLBREAK, ZQ_IPARAM_MIP_PRELEVEL, ZQ_IPARAM_LP_ITRLMT};
    for (int id : ids) {
      int v = 0;
      ZQgetModelIntParameter(model, id, &v);
      s.iparams.push_back(v);
    }
    double freq = 0;
    ZQgetModelDouParameter(model, ZQ_DPARAM_CALLBACKFREQ, &freq);
    s.iparams.push_back(static_cast<int>(freq * 1000));
    return s;
  }
  static bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  }
  bool operator==(const Snapshot &o) const {
    return n == o.n && m == o.m && sense == o.sense && objconst == o.objconst &&
           same_bits(cost, o.cost) && same_bits(rhs, o.rhs) && same_bits(lb, o.lb) &&
           same_bits(ub, o.ub) && same_bits(vals, o.vals) && beg == o.beg && len == o.len &&
           rows == o.rows && rtypes == o.rtypes && vtypes == o.vtypes && iparams == o.iparams;
  }
};

// A dense model: rows a with types and right-hand sides, bounds, costs,
// column types ('C' when empty).
struct Dense {
  int sense = 1;
  std::vector<double> c;
  std::vector<std::vector<double>> a;
  std::string types;
  std::vector<double> b, lb, ub;
  std::string vtypes;
};

inline int load(ZQmodel *model, const Dense &d) {
  int rc = tarvo_test::load_dense_lp(model, d.sense, d.c, d.a, d.types.c_str(), d.b, d.lb, d.ub);
  if (!rc && !d.vtypes.empty()) rc = ZQloadVarType(model, d.vtypes.c_str());
  return rc;
}

inline bool is_mip(const Dense &d) { return d.vtypes.find_first_not_of('C') != std::string::npos; }

// Solves the model as loaded (MIP when it has integer columns); its status.
inline int solve_status(ZQmodel *model, bool mip, int method = ZQ_METHOD_FREE) {
  int status = 0;
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  int rc = mip ? ZQsolveMIP(model, &status) : ZQoptimize(model, method, &status);
  return rc ? -rc : status;
}

// Feasibility of the rows listed (others free), with the bounds listed when
// `bounds_analysed` (others infinite) or all bounds otherwise; integrality
// kept on the columns listed in `ints` (all of them when not analysed).
struct Member {
  std::vector<int> rows;
  std::vector<int> bcols, btypes;
  std::vector<int> ints;
};

inline bool subsystem_feasible(ZQenv *env, const Dense &d, const Member &s, bool bounds_analysed,
                               bool ints_analysed) {
  Dense q = d;
  const int m = static_cast<int>(d.a.size()), n = static_cast<int>(d.c.size());
  std::vector<char> keep(m, 0);
  for (int r : s.rows) keep[r] = 1;
  q.a.clear();
  q.b.clear();
  q.types.clear();
  for (int i = 0; i < m; ++i)
    if (keep[i]) {
      q.a.push_back(d.a[i]);
      q.b.push_back(d.b[i]);
      q.types += d.types[i];
    }
  if (bounds_analysed) {
    for (int j = 0; j < n; ++j) {
      q.lb[j] = -1e30;
      q.ub[j] = 1e30;
    }
    for (size_t k = 0; k < s.bcols.size(); ++k) {
      const int j = s.bcols[k];
      if (s.btypes[k] < 0) q.lb[j] = d.lb[j];
      else q.ub[j] = d.ub[j];
    }
  }
  if (!q.vtypes.empty() && ints_analysed) {
    for (auto &t : q.vtypes) t = 'C';
    for (int j : s.ints) q.vtypes[j] = d.vtypes[j];
  }
  std::fill(q.c.begin(), q.c.end(), 0.0);
  int rc = 0;
  ZQmodel *model = ZQcreateModel(env, &rc);
  load(model, q);
  // The verdict must not rest on the presolver the analysis runs without.
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRELEVEL, 0);
  const int status = solve_status(model, is_mip(q));
  ZQdeleteModel(&model);
  EXPECT_GE(status, 0) << "solver error " << -status;
  return status != 3 && status != 9 && status != 6;
}

// "<head><index><tail>", built by appending.
inline std::string describe(const char *head, int index, const char *tail) {
  std::string s(head);
  s.append(std::to_string(index));
  s.append(tail);
  return s;
}

// The set is infeasible and every member is needed.
inline bool irreducible(ZQenv *env, const Dense &d, const Member &s, bool bounds, bool ints,
                        std::string *why) {
  if (subsystem_feasible(env, d, s, bounds, ints)) {
    *why = "the set is feasible";
    return false;
  }
  for (size_t k = 0; k < s.rows.size(); ++k) {
    Member t = s;
    t.rows.erase(t.rows.begin() + k);
    if (!subsystem_feasible(env, d, t, bounds, ints)) {
      *why = describe("row ", s.rows[k], " is not needed");
      return false;
    }
  }
  for (size_t k = 0; bounds && k < s.bcols.size(); ++k) {
    Member t = s;
    t.bcols.erase(t.bcols.begin() + k);
    t.btypes.erase(t.btypes.begin() + k);
    if (!subsystem_feasible(env, d, t, bounds, ints)) {
      *why = describe("bound of column ", s.bcols[k], " is not needed");
      return false;
    }
  }
  for (size_t k = 0; ints && k < s.ints.size(); ++k) {
    Member t = s;
    t.ints.erase(t.ints.begin() + k);
    if (!subsystem_feasible(env, d, t, bounds, ints)) {
      *why = describe("integrality of column ", s.ints[k], " is not needed");
      return false;
    }
  }
  return true;
}

// The set the model's result record holds.
inline Member read_set(ZQmodel *model) {
  Member s;
  int nsr = 0, nr = 0, nsc = 0, nc = 0;
  int n = 0, m = 0;
  ZQgetInfo(model, ZQ_IINFO_NUM_VARS, &n);
  ZQgetInfo(model, ZQ_IINFO_NUM_CONS, &m);
  s.rows.resize(m + 1);
  s.bcols.resize(n + 1);
  s.btypes.resize(n + 1);
  ZQgetIIS(model, &nsr, &nr, s.rows.data(), &nsc, &nc, s.bcols.data(), s.btypes.data());
  s.rows.resize(nr);
  s.bcols.resize(nc);
  s.btypes.resize(nc);
  int nsi = 0, ni = 0;
  s.ints.resize(n + 1);
  ZQgetIISInts(model, &nsi, &ni, s.ints.data());
  s.ints.resize(ni);
  return s;
}

}  // namespace iis_test

// One IIS analysis of a netlib model made infeasible by an objective cut:
// the row c.x <= z* - max(1, 1e-3 |z*|) is added, the model solved, and
// ZQfindIIS run with the method given. Prints the IIS size, the LP count,
// the time, and whether the set passed a check independent of the filters:
// its rows are infeasible together (the other rows free, all bounds kept,
// a zero objective)
// and freeing any one of them makes them feasible.
//   iis_bench MODEL.mps[.gz] OPTIMUM METHOD [TIME_LIMIT [SENSITIVITY_FILTER]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo.h"

namespace {

constexpr double kCutShare = 1e-3;  // the cut removes max(1, 1e-3 |z*|) of the optimum

int add_cut(ZQmodel *m, double zstar) {
  int n = 0;
  ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &n);
  std::vector<double> c(n);
  ZQgetLPData(m, nullptr, nullptr, c.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
  std::vector<int> cols;
  std::vector<double> vals;
  for (int j = 0; j < n; ++j)
    if (c[j] != 0) cols.push_back(j), vals.push_back(c[j]);
  double objconst = 0;
  ZQgetLPData(m, nullptr, &objconst, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
  const double rhs = zstar - std::max(1.0, kCutShare * std::fabs(zstar)) - objconst;
  int beg[2] = {0, static_cast<int>(cols.size())};
  return ZQaddConstraints(m, 1, "L", nullptr, beg, vals.data(), cols.data(), &rhs);
}

int status_of(ZQmodel *m) {
  int status = 0;
  if (ZQoptimize(m, ZQ_METHOD_FREE, &status)) return -1;
  return status;
}

// The independent check on a copy: rows outside the set free.
bool irreducible(ZQmodel *m, const std::vector<int> &rows, std::string *why) {
  int rc = 0;
  ZQmodel *c = ZQcopyModel(m, &rc);
  if (!c) return false;
  ZQsetModelIntParameter(c, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(c, ZQ_IPARAM_LP_PRELEVEL, 0);
  int mrows = 0, ncols = 0;
  ZQgetInfo(c, ZQ_IINFO_NUM_CONS, &mrows);
  ZQgetInfo(c, ZQ_IINFO_NUM_VARS, &ncols);
  // Feasibility alone is asked: a zero objective, so no answer is "infeasible or unbounded".
  std::vector<int> all(ncols);
  for (int j = 0; j < ncols; ++j) all[j] = j;
  std::vector<double> zero(ncols, 0.0);
  if (ncols > 0) ZQmodifyObjective(c, ncols, all.data(), zero.data());
  std::vector<char> types(mrows + 1, 0);
  ZQgetLPData(c, nullptr, nullptr, nullptr, nullptr, types.data(), nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  std::vector<char> keep(mrows, 0);
  for (int r : rows) keep[r] = 1;
  for (int i = 0; i < mrows; ++i)
    if (!keep[i]) ZQmodifyConstraintType(c, 1, &i, "N");
  const int set_status = status_of(c);
  bool ok = set_status == ZQ_STATUS_INFEASIBLE;
  if (!ok) *why = "set not infeasible (status " + std::to_string(set_status) + ")";
  for (size_t k = 0; ok && k < rows.size(); ++k) {
    int r = rows[k];
    ZQmodifyConstraintType(c, 1, &r, "N");
    const int s = status_of(c);
    if (s == ZQ_STATUS_INFEASIBLE) {
      ok = false;
      *why = "row " + std::to_string(r) + " not needed";
    }
    char t[2] = {types[r], 0};
    ZQmodifyConstraintType(c, 1, &r, t);
  }
  ZQdeleteModel(&c);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s MODEL OPTIMUM METHOD [TIME_LIMIT]\n", argv[0]);
    return 2;
  }
  const double zstar = std::atof(argv[2]);
  const int method = std::atoi(argv[3]);
  const int limit = argc > 4 ? std::atoi(argv[4]) : 60;
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *m = env ? ZQcreateModel(env, &rc) : nullptr;
  if (!m || ZQreadMPSFile(m, argv[1], 0) || add_cut(m, zstar)) {
    std::printf("load-failed\n");
    return 1;
  }
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_IIS_METHOD, method);
  ZQsetModelIntParameter(m, ZQ_IPARAM_IIS_TIME_LIMIT, limit);
  if (argc > 5) ZQsetModelIntParameter(m, ZQ_IPARAM_IIS_USE_SFILTER, std::atoi(argv[5]));
  const int status = status_of(m);
  const auto t0 = std::chrono::steady_clock::now();
  rc = ZQfindIIS(m, 1);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int nrows = 0, lpcount = 0;
  int mrows = 0;
  ZQgetInfo(m, ZQ_IINFO_NUM_CONS, &mrows);
  std::vector<int> rows(mrows + 1);
  ZQgetIIS(m, nullptr, &nrows, rows.data(), nullptr, nullptr, nullptr, nullptr);
  rows.resize(std::max(nrows, 0));
  ZQgetInfo(m, ZQ_IINFO_IIS_LPCOUNT, &lpcount);
  std::string why = "-";
  const bool ok = rc == 0 && irreducible(m, rows, &why);
  std::printf("status=%d result=%d rows=%d lpcount=%d time=%.2f verified=%s %s\n", status, rc,
              nrows, lpcount, secs, ok ? "yes" : "no", ok ? "" : why.c_str());
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
  return 0;
}

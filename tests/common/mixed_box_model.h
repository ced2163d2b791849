// Small mixed-integer models given as dense arrays with a column type each,
// their brute-force optimum (every assignment of the integer columns, the
// continuous rest solved as an LP through the public interface), a check of
// a returned point against the model as loaded, and a text form that
// describe() writes and parse_box_model() reads back, so a model found by a
// random hunt can be replayed and shrunk outside the hunt.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {

// A continuous column may have an infinite bound: -kBoxInf or kBoxInf
// (integer columns keep finite bounds, they are enumerated).
constexpr double kBoxInf = ZQ_INFINITY;

struct BoxModel {
  DenseMip d;         // rows, bounds (finite but for continuous columns) and costs
  std::string types;  // 'B', 'I' or 'C' per column
};

// Best objective in the model's sense over every integer assignment (LP over
// the continuous rest, solved without the LP presolve on one model whose
// integer bounds move);
// nullopt when no assignment is feasible. *unbounded (when given) is set
// when some assignment leaves the continuous rest unbounded, the answer
// then being no optimum.
inline std::optional<double> box_brute_force(ZQenv *env, const BoxModel &M,
                                             bool *unbounded = nullptr) {
  if (unbounded) *unbounded = false;
  const DenseMip &d = M.d;
  int rc = 0;
  ZQmodel *lp = ZQcreateModel(env, &rc);
  if (!lp) return std::nullopt;
  if (load_dense_mip(lp, d, false)) {
    ZQdeleteModel(&lp);
    return std::nullopt;
  }
  // The LP presolve is kept out of the oracle: the answers must not depend
  // on the reductions under test elsewhere.
  ZQsetModelIntParameter(lp, ZQ_IPARAM_LP_PRELEVEL, 0);
  std::vector<int> ints;
  for (int j = 0; j < d.n; ++j)
    if (M.types[j] != 'C') ints.push_back(j);
  std::vector<double> v(ints.size());
  for (size_t t = 0; t < ints.size(); ++t) v[t] = std::ceil(d.lb[ints[t]] - 1e-9);
  std::optional<double> best;
  for (;;) {
    for (size_t t = 0; t < ints.size(); ++t) {
      ZQmodifyLowerBounds(lp, 1, &ints[t], &v[t]);
      ZQmodifyUpperBounds(lp, 1, &ints[t], &v[t]);
    }
    int status = 0;
    if (ZQoptimize(lp, 2, &status) == 0 &&
        (status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL)) {
      double obj = 0;
      ZQgetObjective(lp, &obj);
      if (!best || d.objsense * obj < d.objsense * *best) best = obj;
    } else if (unbounded && status == ZQ_STATUS_UNBOUNDED) {
      *unbounded = true;
    }
    size_t t = 0;
    while (t < ints.size() && v[t] + 1 > d.ub[ints[t]] + 1e-9)
      v[t] = std::ceil(d.lb[ints[t]] - 1e-9), ++t;
    if (t == ints.size()) break;
    v[t] += 1;
  }
  ZQdeleteModel(&lp);
  return best;
}

// Empty when x meets every row, bound and integrality of M (within tol);
// else the first breach as text.
inline std::string box_point_breach(const BoxModel &M, const std::vector<double> &x,
                                    double tol = 1e-6) {
  const DenseMip &d = M.d;
  char buf[96];
  for (int j = 0; j < d.n; ++j) {
    if (x[j] < d.lb[j] - tol || x[j] > d.ub[j] + tol ||
        (M.types[j] != 'C' && std::fabs(x[j] - std::round(x[j])) > 1e-5)) {
      std::snprintf(buf, sizeof buf, "x%d = %g outside [%g, %g] or fractional", j, x[j], d.lb[j],
                    d.ub[j]);
      return buf;
    }
  }
  for (int i = 0; i < d.m; ++i) {
    double act = 0;
    for (int j = 0; j < d.n; ++j) act += d.at(i, j) * x[j];
    const double s = tol * (1 + std::fabs(d.rhs[i]));
    if (d.sense[i] == 'N') continue;  // a free row bounds nothing
    const bool ok = d.sense[i] == 'L'   ? act <= d.rhs[i] + s
                    : d.sense[i] == 'G' ? act >= d.rhs[i] - s
                                        : std::fabs(act - d.rhs[i]) <= s;
    if (!ok) {
      std::snprintf(buf, sizeof buf, "row %d: activity %g %c %g", i, act, d.sense[i], d.rhs[i]);
      return buf;
    }
  }
  return "";
}

// The model as text: "min" or "max" and the costs, one line per row, then
// the bounds with the column types, e.g.
//   min +1x0 -2x1
//    +1x0 +1x1 L 3
//   bounds B[0,1] C[-0.5,2]
inline std::string describe(const BoxModel &M) {
  const DenseMip &d = M.d;
  std::string out = d.objsense > 0 ? "  min" : "  max";
  char buf[64];
  for (int j = 0; j < d.n; ++j) {
    std::snprintf(buf, sizeof buf, " %+gx%d", d.cost[j], j);
    out += buf;
  }
  for (int i = 0; i < d.m; ++i) {
    out += "\n  ";
    for (int j = 0; j < d.n; ++j)
      if (d.at(i, j) != 0.0) {
        std::snprintf(buf, sizeof buf, " %+gx%d", d.at(i, j), j);
        out += buf;
      }
    std::snprintf(buf, sizeof buf, " %c %g", d.sense[i], d.rhs[i]);
    out += buf;
  }
  out += "\n  bounds";
  for (int j = 0; j < d.n; ++j) {
    std::snprintf(buf, sizeof buf, " %c[%g,%g]", M.types[j], d.lb[j], d.ub[j]);
    out += buf;
  }
  return out;
}

// Reads the text describe() writes; false on a malformed text.
inline bool parse_box_model(const std::string &text, BoxModel *M) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line))
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  if (lines.size() < 2) return false;
  auto terms = [](const std::string &s, std::vector<std::pair<int, double>> *out,
                  std::string *tail) {
    std::istringstream ts(s);
    std::string tok;
    while (ts >> tok) {
      const size_t x = tok.find('x');
      if (x == std::string::npos || x == 0) {
        std::string rest;
        std::getline(ts, rest);
        *tail = tok + rest;
        return;
      }
      out->emplace_back(std::atoi(tok.c_str() + x + 1), std::atof(tok.substr(0, x).c_str()));
    }
  };
  std::vector<std::pair<int, double>> obj;
  std::string head = lines[0], tail;
  const size_t k = head.find_first_not_of(" \t");
  const std::string sense = head.substr(k, 3);
  if (sense != "min" && sense != "max") return false;
  terms(head.substr(k + 3), &obj, &tail);
  const int n = static_cast<int>(obj.size());
  *M = BoxModel{make_dense_mip(n, 0, 1, {}), std::string(n, 'I')};
  DenseMip &d = M->d;
  d.objsense = sense == "min" ? 1 : -1;
  for (const auto &t : obj)
    if (t.first < n) d.cost[t.first] = t.second;
  for (size_t l = 1; l + 1 < lines.size(); ++l) {
    std::vector<std::pair<int, double>> row;
    std::string rest;
    terms(lines[l], &row, &rest);
    std::vector<double> a(n, 0.0);
    for (const auto &t : row)
      if (t.first >= 0 && t.first < n) a[t.first] = t.second;
    std::istringstream rs(rest);
    char s = 0;
    double rhs = 0;
    if (!(rs >> s >> rhs)) return false;
    d.a.insert(d.a.end(), a.begin(), a.end());
    d.sense.push_back(s);
    d.rhs.push_back(rhs);
    ++d.m;
  }
  std::istringstream bs(lines.back());
  std::string tok;
  bs >> tok;
  if (tok != "bounds") return false;
  for (int j = 0; j < n; ++j) {
    if (!(bs >> tok) || tok.size() < 5) return false;
    M->types[j] = tok[0];
    if (std::sscanf(tok.c_str() + 1, "[%lf,%lf]", &d.lb[j], &d.ub[j]) != 2) return false;
  }
  return true;
}

}  // namespace tarvo_test

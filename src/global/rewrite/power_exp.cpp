// Products of powers as one exponential, for the row rewrite pass:
// c^x * c1^x1 * ... becomes exp(x ln c + x1 ln c1 + ...) for positive
// constant bases, and x^a * z1^b1 * z2 * ... becomes exp(a ln x + b1 ln z1 +
// ln z2 + ...) when every base is bounded away from 0. The relaxation then
// sees a single convex function of a sum of logarithms.
#include <cmath>
#include <vector>

#include "global/rewrite/row_rewrite.h"
#include "instruct/code_builder.h"
#include "model/model_access.h"

namespace {

// A factor of the chain: pushed as `kind` (0 a variable z, 1 z^b, 2 z^-b).
struct Group {
  int kind, z, b;
};

// A leading factor that stays outside the exponential: 0 none, 1 "*",
// 2 "v y *", 3 "num d *"; its words in *n, its leaf in y.
int prefix(const RowRewrite &rw, int *n, int y[2]) {
  *n = 0;
  if (rw.S(1) == EP_MULTIPLY) return *n = 1, 1;
  if ((rw.S(1) == EP_PUSH_VAR || rw.S(1) == EP_PUSH_NUM) && rw.S(3) == EP_MULTIPLY) {
    y[0] = rw.S(1), y[1] = rw.S(2), *n = 3;
    return rw.S(1) == EP_PUSH_VAR ? 2 : 3;
  }
  return 0;
}

double numval(const RowRewrite &rw, int op) { return nums_numval(rw.st.nums, rw.st.reserved, op); }

int put_suffix(RowRewrite &rw, int u, const int y[2], bool absorbed) {
  if (u == 1) return rw.put(EP_MULTIPLY);
  if (u >= 2 && !absorbed) {
    int rc = rw.put2(y[0], y[1]);
    return rc ? rc : rw.put(EP_MULTIPLY);
  }
  return 0;
}

int constant_base(RowRewrite &rw) {
  const double c = numval(rw, rw.T(3));
  int pn = 0, y[2] = {0, 0};
  const int u = prefix(rw, &pn, y);
  std::vector<std::pair<int, int>> groups;  // (base operand, variable)
  int at = pn + 1;
  while (rw.S(at + 5) != -1 && rw.S(at) == EP_PUSH_NUM && rw.S(at + 2) == EP_PUSH_VAR &&
         rw.S(at + 4) == EP_POWER && rw.S(at + 5) == EP_MULTIPLY) {
    if (numval(rw, rw.S(at + 1)) <= 0) return groups.clear(), -1;
    groups.push_back({rw.S(at + 1), rw.S(at + 3)});
    at += 6;
  }
  if (u == 0 || groups.empty()) return -1;
  const int x = rw.T(1);
  rw.drop(4);
  int op = 0;
  if (int rc = AddNumber(rw.st.nums, &op, std::log(c))) return rc;
  int rc = rw.put2(EP_PUSH_NUM, op);
  if (!rc) rc = rw.put2(EP_PUSH_VAR, x);
  if (!rc) rc = rw.put(EP_MULTIPLY);
  for (const auto &g : groups) {
    if (!rc) rc = AddNumber(rw.st.nums, &op, std::log(numval(rw, g.first)));
    if (!rc) rc = rw.put2(EP_PUSH_NUM, op);
    if (!rc) rc = rw.put2(EP_PUSH_VAR, g.second);
    if (!rc) rc = rw.put(EP_MULTIPLY);
    if (!rc) rc = rw.put(EP_PLUS);
  }
  if (!rc) rc = rw.put(EP_EXP);
  if (!rc) rc = put_suffix(rw, u, y, false);
  rw.pos = rw.pos + at;
  return rc;
}

int variable_base(RowRewrite &rw, double tol) {
  const VariableTable &vars = rw.st.vars;
  const auto positive = [&](int v) { return vars.lb[static_cast<size_t>(v)] > tol; };
  const bool neg = rw.T(1) == EP_NEGATE;
  const int k = neg ? 1 : 0;
  if (rw.tail_len() < 4 + k || rw.T(2 + k) != EP_PUSH_NUM || rw.T(4 + k) != EP_PUSH_VAR) return -1;
  const int x = rw.T(3 + k), a = rw.T(1 + k);
  if (!positive(x)) return -1;
  int pn = 0, y[2] = {0, 0};
  const int e = prefix(rw, &pn, y);
  std::vector<Group> groups;
  int at = pn + 1;
  for (;;) {
    if (rw.S(at) != EP_PUSH_VAR || rw.S(at + 1) < 0 || !positive(rw.S(at + 1))) break;
    const int z = rw.S(at + 1);
    if (rw.S(at + 2) == EP_MULTIPLY) groups.push_back({0, z, 0}), at += 3;
    else if (rw.S(at + 2) == EP_PUSH_NUM && rw.S(at + 4) == EP_POWER && rw.S(at + 5) == EP_MULTIPLY)
      groups.push_back({1, z, rw.S(at + 3)}), at += 6;
    else if (rw.S(at + 2) == EP_PUSH_NUM && rw.S(at + 4) == EP_NEGATE && rw.S(at + 5) == EP_POWER &&
             rw.S(at + 6) == EP_MULTIPLY)
      groups.push_back({2, z, rw.S(at + 3)}), at += 7;
    else break;
  }
  if (groups.size() < 2) return -1;
  rw.drop(4 + k);
  int op = a;
  int rc = neg ? AddNumber(rw.st.nums, &op, -numval(rw, a)) : 0;
  if (!rc) rc = rw.put2(EP_PUSH_NUM, op);
  if (!rc) rc = rw.put2(EP_PUSH_VAR, x);
  if (!rc) rc = rw.put(EP_LN);
  if (!rc) rc = rw.put(EP_MULTIPLY);
  const bool absorbed = e == 2 && positive(y[1]);
  if (!rc && absorbed) {
    rc = rw.put2(EP_PUSH_VAR, y[1]);
    if (!rc) rc = rw.put(EP_LN);
    if (!rc) rc = rw.put(EP_PLUS);
  }
  for (const Group &g : groups) {
    if (rc) break;
    if (g.kind == 0) {
      rc = rw.put2(EP_PUSH_VAR, g.z);
      if (!rc) rc = rw.put(EP_LN);
    } else {
      int bop = g.b;
      if (g.kind == 2) rc = AddNumber(rw.st.nums, &bop, -numval(rw, g.b));
      if (!rc) rc = rw.put2(EP_PUSH_NUM, bop);
      if (!rc) rc = rw.put2(EP_PUSH_VAR, g.z);
      if (!rc) rc = rw.put(EP_LN);
      if (!rc) rc = rw.put(EP_MULTIPLY);
    }
    if (!rc) rc = rw.put(EP_PLUS);
  }
  if (!rc) rc = rw.put(EP_EXP);
  if (!rc) rc = put_suffix(rw, e, y, absorbed);
  rw.pos += at;
  return rc;
}

}  // namespace

int DoPOWERMagic(RowRewrite &rw) {
  double tol = 1e-10;
  if (model_get_dou_param(rw.model, ZQ_DPARAM_GOP_FLTTOL, &tol)) tol = 1e-10;
  int rc = -1;
  if (rw.tail_len() >= 4) {
    if (rw.T(4) == EP_PUSH_NUM && rw.T(2) == EP_PUSH_VAR && numval(rw, rw.T(3)) > 0)
      rc = constant_base(rw);
    if (rc < 0) rc = variable_base(rw, tol);
  }
  if (rc >= 0) return rc;
  ++rw.pos;
  return rw.put(EP_POWER);
}

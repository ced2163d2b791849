// Two repairs around a box's relaxation: the objective rows that hold the
// relaxation's objective between the incumbent and the known bound (each
// widened by the NLP feasibility tolerance, so no point the incumbent does
// not beat is lost), and the repair of a relaxation point so that the IF and
// relational defining rows of the atomic model agree with their results.
#include <cmath>
#include <new>
#include <vector>

#include "global/process/box_process.h"
#include "instruct/code_builder.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

// One objective row: objective code, number u, minus, closed with `type`,
// and the model row of the objective's linear part.
int objective_row(ZQmodel *cm, char type, double u, const std::vector<int> &cols,
                  const std::vector<double> &coef) {
  Instruction &st = *cm->instr;
  const Equation &obj = st.obj;
  const int rows = st.con.nrows;
  const int b = obj.start[0], e = obj.end[0];
  if (b < 0 || e > static_cast<int>(obj.code.size()) || e <= b) return 0;
  const std::vector<int> words(obj.code.begin() + b, obj.code.begin() + e);
  int rc = PushInstExpr(words.data(), st.con, 0, static_cast<int>(words.size()));
  if (!rc) rc = PushNumber(st.con, st.nums, u);
  if (!rc) rc = PushInstKode(st.con, EP_MINUS);
  if (!rc) rc = AddConstraint(st.con, type);
  if (rc || st.con.nrows != rows + 1) return rc;
  const int beg[2] = {0, static_cast<int>(cols.size())};
  const double rhs = u - cm->objconst;
  if ((rc = ZQaddConstraints(cm, 1, &type, nullptr, beg, coef.data(), cols.data(), &rhs))) return rc;
  Equation &con = st.con;
  if (con.constant.size() < static_cast<size_t>(con.nrows)) con.constant.resize(con.nrows, 0.0);
  con.constant[con.nrows - 1] = rhs;
  return 0;
}

// Value of operand word pair at p: a variable's point value or a number.
bool operand(const Instruction &st, const std::vector<int> &code, int p, const double *x,
             double *v, int *var) {
  *var = -1;
  if (code[p] == EP_PUSH_VAR) {
    *var = code[p + 1];
    if (*var < 0 || *var >= st.vars.count) return false;
    *v = x[*var];
    return true;
  }
  if (code[p] == EP_PUSH_NUM) {
    const int k = code[p + 1];
    if (k < 0 || k >= st.nums.count) return false;  // reserved constants are not moved against
    *v = st.nums.values[k];
    return true;
  }
  return false;
}

void repair_if(const Instruction &st, const std::vector<int> &c, int b, double *x, int h, double tol,
               double w) {
  double a = 0, cv = 0;
  int va = -1, vc = -1;
  if (c[b] != EP_PUSH_VAR || !operand(st, c, b + 2, x, &a, &va) || !operand(st, c, b + 4, x, &cv, &vc))
    return;
  const int bv = c[b + 1];
  const double da = std::fabs(calc_gap(2, a, x[h], tol)), dc = std::fabs(calc_gap(2, cv, x[h], tol));
  if (da <= w && w < dc)
    x[bv] = 1, x[h] = a;
  else if (dc <= w && w < da)
    x[bv] = 0, x[h] = cv;
}

void repair_relation(const Instruction &st, const std::vector<int> &c, int b, int op, double *x,
                     int h, double tol, double w) {
  const double e = st.reserved[4] > 0 ? st.reserved[4] : 5e-15;
  double t = 0, v = 0;
  int vt = -1, vv = -1;
  if (!operand(st, c, b, x, &t, &vt) || !operand(st, c, b + 2, x, &v, &vv)) return;
  if ((vt >= 0) == (vv >= 0)) return;  // one variable against one number
  bool truth;
  if (std::fabs(calc_gap(2, 1, x[h], tol)) <= w)
    truth = true;
  else if (std::fabs(calc_gap(2, 0, x[h], tol)) <= w)
    truth = false;
  else
    return;
  auto delta = [](double y) { return std::fmax(1.0, std::fabs(y)) * 1e-6; };
  const bool close = std::fabs(calc_gap(2, t, v, e)) <= e;
  double &mv = vt >= 0 ? x[vt] : x[vv];
  const double num = vt >= 0 ? v : t;
  // The relation the row's result asks for.
  int need = 0;  // 1 equal, 2 different, 3 t<=v, 4 t>=v, 5 t<v, 6 t>v
  switch (op) {
    case EP_EQUAL: need = truth ? 1 : 2; break;
    case EP_NOT_EQUAL: need = truth ? 2 : 1; break;
    case EP_LTOREQ: need = truth ? 3 : 6; break;
    case EP_GTOREQ: need = truth ? 4 : 5; break;
    case EP_LTHAN: need = truth ? 5 : 4; break;
    case EP_GTHAN: need = truth ? 6 : 3; break;
    default: return;
  }
  switch (need) {
    case 1: mv = num; break;
    case 2: if (close) mv = num + delta(num); break;
    case 3: if (t >= v) mv = num; break;
    case 4: if (t <= v) mv = num; break;
    case 5:
      if (t >= v || close) mv = vt >= 0 ? v - delta(v) : t + delta(t);
      break;
    case 6:
      if (t <= v || close) mv = vt >= 0 ? v + delta(v) : t - delta(t);
      break;
  }
}

}  // namespace

int add_objcuts2cmdl(ZQmodel *cm, int sense, int objvar, double upper, double lower) {
  if (!cm || !cm->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  if (objvar != -1 || cm->instr->obj.nrows < 1) return 0;
  double f = 1e-6;
  model_get_dou_param(cm, ZQ_DPARAM_NLP_FEASTOL, &f);
  try {
    std::vector<int> cols;
    std::vector<double> coef;
    for (int j = 0; j < cm->nvars; ++j)
      if (cm->cost && cm->cost[j] != 0) cols.push_back(j), coef.push_back(cm->cost[j]);
    const int s = sense < 0 ? -1 : 1;
    if (upper < 1e30)
      if (int rc = objective_row(cm, s > 0 ? 'L' : 'G', (upper + f) * s, cols, coef)) return rc;
    if (lower > -1e30)
      if (int rc = objective_row(cm, s > 0 ? 'G' : 'L', (lower - f) * s, cols, coef)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int adjust_rlxsol_logic(ZQmodel *base, ZQmodel *am, double *x) {
  if (!base || !am || !am->instr || !x) return ZQERR_ILLEGAL_NULL_POINTER;
  const Instruction &st = *am->instr;
  const Equation &e = st.con;
  const double tol = am->GOPPam_ ? am->GOPPam_->gop_flttol : 1e-10;
  const double w = am->GOPPam_ ? am->GOPPam_->gop_widtol : 1e-4;
  const int first = base->instr ? base->instr->con.nrows : base->ncons;
  for (int r = std::max(first, 0); r < e.nrows; ++r) {
    const int b = e.start[r], end = e.end[r];
    if (end - b < 3 || e.code[end - 1] != EP_MINUS || e.code[end - 3] != EP_PUSH_VAR) continue;
    const int h = e.code[end - 2], len = end - 3 - b;
    if (h < 0 || h >= st.vars.count) continue;
    const int op = e.code[end - 4];
    if (len == 7 && op == EP_IF)
      repair_if(st, e.code, b, x, h, tol, w);
    else if (len == 5)
      repair_relation(st, e.code, b, op, x, h, tol, w);
  }
  return 0;
}

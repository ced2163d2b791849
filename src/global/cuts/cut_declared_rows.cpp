// Tangent planes of rows the user declared convex, concave, quasi-convex or
// quasi-concave (property codes 3 to 6): a plane of the whole row at the
// point bounds it without an operator-by-operator relaxation. A convex row
// g <= 0 violated at x0 gets g(x0) + g'(x0)(x - x0) <= 0 (the mirror for a
// concave row g >= 0); a quasi-convex row only g'(x0)(x - x0) <= 0, since
// its sublevel set is convex but g need not lie above its tangent (the
// tangent of sqrt(x) - 1 <= 0 at 4 would cut off (0, 1]). A declared convex
// objective with the epigraph variable z gets g'(x0) x - z <= g'(x0) x0 - F;
// a quasi-convex objective gets none. Each plane goes to the relaxation
// model and, as an entry of kind 1, to the atomic model's cut list.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model_access.h"
#include "global/cuts/cut_pass.h"
#include "global/cuts/inst_cutlist.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

bool skip_code(int rc) { return rc == 2019 || rc == 11; }

// The variables of a declared row: those of its entry and every variable
// its code pushes (the entry lists only the row's linear part), ascending.
std::vector<int> declared_vars(const ZQmodel *o, const SpecialEquation &e) {
  std::vector<int> vars = e.cols;
  const Equation &eq = e.row < 0 ? o->instr->obj : o->instr->con;
  const int r = e.row < 0 ? 0 : e.row;
  if (r < eq.nrows)
    for (int q = eq.start[static_cast<size_t>(r)]; q < eq.end[static_cast<size_t>(r)]; ++q) {
      const int w = eq.code[static_cast<size_t>(q)];
      if (w == EP_PUSH_VAR || w == EP_PUSH_NUM || w == EP_PUSH_STR) {
        if (w == EP_PUSH_VAR) vars.push_back(eq.code[static_cast<size_t>(q) + 1]);
        ++q;
      }
    }
  std::sort(vars.begin(), vars.end());
  vars.erase(std::unique(vars.begin(), vars.end()), vars.end());
  return vars;
}

// Value and gradient of a row (list 0 objective row 0, list 1 row r) at x,
// the row's code evaluated as a stretch with one variable differentiated
// at a time.
int row_plane(ZQmodel *o, int list, int row, const std::vector<int> &vars, const double *x,
              double *value, std::vector<double> &grad) {
  const Equation &eq = list ? o->instr->con : o->instr->obj;
  const int s = eq.start[static_cast<size_t>(row)], e = eq.end[static_cast<size_t>(row)];
  grad.assign(vars.size(), 0.0);
  double f = 0, d = 0;
  if (int rc = exec_instruct(o, 1, list, -1, 0, s, e, x, nullptr, nullptr, &f, nullptr, nullptr,
                             nullptr, false))
    return rc;
  for (size_t i = 0; i < vars.size(); ++i) {
    if (int rc = exec_instruct(o, 2, list, -1, vars[i], s, e, x, nullptr, nullptr, &f, &d, nullptr,
                               nullptr, false))
      return rc;
    grad[i] = d;
  }
  *value = f;
  return 0;
}

int add_cut(ZQmodel *c, ZQmodel *a, int index, char sense, double rhs, const std::vector<int> &vars,
            const std::vector<double> &coef) {
  const int n = static_cast<int>(vars.size());
  const int row = c->ncons;
  const int beg[2] = {0, n};
  if (int rc = ZQaddConstraints(c, 1, &sense, nullptr, beg, coef.data(), vars.data(), &rhs)) return rc;
  InstCutlist *l = inst_cutlist_get(a);
  if (!l) return ZQERR_OUT_OF_MEMORY;
  return AppendInstCutlist(l, 1, index, sense, rhs, n, coef.data(), row, nullptr);
}

// The objective's epigraph variable of the relaxation model, or -1.
int epigraph_var(const ZQmodel *c) {
  const Equation &obj = c->instr->obj;
  if (obj.nrows < 1 || obj.start.empty() || obj.end.empty()) return -1;
  const int s = obj.start[0], e = obj.end[0];
  if (e > static_cast<int>(obj.code.size())) return -1;  // a linear load keeps no code
  return e - s == 2 && obj.code[static_cast<size_t>(s)] == EP_PUSH_VAR ? obj.code[static_cast<size_t>(s) + 1]
                                                                       : -1;
}

int objective_cut(ZQmodel *c, ZQmodel *a, ZQmodel *o, int index, const SpecialEquation &e,
                  const double *pt, int add_deg, double tol) {
  if (e.property == 5 || e.property == 6) return 0;
  const int z = epigraph_var(c);
  if (z < 0) return 0;
  const bool convex = e.property == 3;
  double F = 0;
  std::vector<double> g;
  std::vector<int> vars = declared_vars(o, e);
  if (int rc = row_plane(o, 0, 0, vars, pt, &F, g)) return skip_code(rc) ? 0 : rc;
  const double r = F - pt[z];
  if (add_deg <= 0 && (convex ? !(r > tol) : !(r < -tol))) return 0;
  vars.push_back(z), g.push_back(-1);
  double rhs = -r;
  for (size_t i = 0; i < vars.size(); ++i) rhs += g[i] * pt[vars[i]];
  return add_cut(c, a, index, convex ? 'L' : 'G', rhs, vars, g);
}

int row_cut(ZQmodel *c, ZQmodel *a, ZQmodel *o, int index, const SpecialEquation &e,
            const double *pt, int add_deg, double tol) {
  const bool convex = e.property == 3 || e.property == 5;
  const bool quasi = e.property == 5 || e.property == 6;
  const char type = o->instr->con.type[static_cast<size_t>(e.row)];
  if (convex ? (type != 'L' && type != 'E') : (type != 'G' && type != 'E')) return 0;
  double v = 0;
  std::vector<double> g;
  const std::vector<int> vars = declared_vars(o, e);
  if (int rc = row_plane(o, 1, e.row, vars, pt, &v, g)) return skip_code(rc) ? 0 : rc;
  if (add_deg <= 0 && (convex ? !(v > tol) : !(v < -tol))) return 0;
  double rhs = quasi ? 0 : -v;
  for (size_t i = 0; i < vars.size(); ++i) rhs += g[i] * pt[vars[i]];
  return add_cut(c, a, index, convex ? 'L' : 'G', rhs, vars, g);
}

}  // namespace

int AddSpeceqnTangentPlaneCut(ZQmodel *cmodel, ZQmodel *amodel, ZQmodel *omodel, double *tgc_pt,
                              int add_deg) {
  if (!amodel || !amodel->instr) return ZQERR_INTERNAL_ERROR;
  if (!omodel || !omodel->instr) return 0;
  if (!inst_cutlist_get(amodel)) return ZQERR_OUT_OF_MEMORY;
  double tol = 1e-6;
  model_get_dou_param(cmodel, ZQ_DPARAM_NLP_FEASTOL, &tol);
  const std::vector<SpecialEquation> &list = omodel->instr->special;
  for (size_t k = 0; k < list.size(); ++k) {
    const SpecialEquation &e = list[k];
    if (e.property < 3 || e.property > 6) continue;
    const int idx = static_cast<int>(k);
    const int rc = e.row < 0 ? objective_cut(cmodel, amodel, omodel, idx, e, tgc_pt, add_deg, tol)
                             : row_cut(cmodel, amodel, omodel, idx, e, tgc_pt, add_deg, tol);
    if (rc) return rc;
  }
  return 0;
}

int put_back_declared_cut(ZQmodel *cmodel, ZQmodel *omodel, const CutEntry &e, int *row) {
  *row = -1;
  if (!omodel || !omodel->instr) return 0;
  const std::vector<SpecialEquation> &list = omodel->instr->special;
  if (e.index < 0 || e.index >= static_cast<int>(list.size())) return 0;
  std::vector<int> vars = declared_vars(omodel, list[static_cast<size_t>(e.index)]);
  if (list[static_cast<size_t>(e.index)].row < 0) {
    const int z = epigraph_var(cmodel);
    if (z < 0) return 0;
    vars.push_back(z);
  }
  if (static_cast<int>(vars.size()) != e.ncoef) return 0;
  const int r = cmodel->ncons;
  const int beg[2] = {0, e.ncoef};
  const char sense = e.sense;
  if (int rc = ZQaddConstraints(cmodel, 1, &sense, nullptr, beg, e.coef, vars.data(), &e.rhs)) return rc;
  *row = r;
  return 0;
}

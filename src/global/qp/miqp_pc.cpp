// Mixed-integer method PC for sub-models whose switched quadratic terms
// became epigraph columns listed for perspective cuts: an outer
// approximation loop. A master MILP of the linear data plus perspective cuts
// proposes binary assignments; a convex QP with the binaries fixed turns
// each into a solution; no-good cuts and new perspective cuts join the
// master until, under the incumbent's cut-off, it becomes infeasible.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/model_access.h"
#include "global/bnb/gop.h"
#include "global/qp/miqp.h"
#include "model/model.h"
#include "model/side_records.h"
#include "tarvo.h"

namespace {

// Closes in on the optimum from two sides: a linear master whose tangent cuts underestimate each
// quadratic term, and a convex QP that prices the master's binary assignment exactly. Both are
// copies of the sub-model, so a column index means the same in all three. The incumbent lives in
// sub->mipsol, which has to be allocated before the first round. Return values carry errors only;
// outcomes travel in a separate code: 13 not applicable, 14 master built, 5 the master proposed a
// point, 3 the master has none left.
constexpr int kMaxRounds = 20;        // master rounds before stopping with the incumbent
constexpr int kCutsPerEntry = 5;      // initial cuts per list entry
constexpr double kFirstRelTol = 0.1;  // loosest first-round relative tolerance

// Rows in compressed form. beg starts with 0 and gets an end offset after each row's terms, so it
// holds count() + 1 entries; types, rhs and beg must grow together.
struct cut_rows {
  std::vector<char> types;
  std::vector<double> rhs;
  std::vector<int> beg{0}, cols;
  std::vector<double> vals;
  int count() const { return static_cast<int>(types.size()); }
};

double sense_of(const ZQmodel *m) { return m->objsense < 0 ? -1.0 : 1.0; }

void say(ZQmodel *model, const char *fmt, double v) {
  int pl = 0;
  model_get_int_param(model, ZQ_IPARAM_MIP_PRINTLEVEL, &pl);
  if (!model->cb_log || !pl) return;
  char line[256];
  std::snprintf(line, sizeof line, fmt, v);
  model->cb_log(model, line, model->cb_log_data);
}

}  // namespace

// Appends t + 0.5 p^2 z - p x >= 0, the tangent of 0.5 x^2 at p with its constant scaled by z. For
// p = 2 the row is t + 2z - 2x >= 0: at x = 2, z = 1 it asks for t >= 2, the exact value, and at x
// = 0, z = 0 only for t >= 0.
void PC_add_cut(int x, int t, int z, cut_rows_view rows, double p) {
  cut_rows &r = *static_cast<cut_rows *>(rows.impl);
  r.types.push_back('G');
  r.rhs.push_back(0.0);
  r.cols.push_back(t), r.vals.push_back(1.0);
  r.cols.push_back(z), r.vals.push_back(0.5 * p * p);
  r.cols.push_back(x), r.vals.push_back(-p);
  r.beg.push_back(static_cast<int>(r.cols.size()));
}

namespace {

int add_rows(ZQmodel *m, const cut_rows &r) {
  if (!r.count()) return 0;
  return ZQaddConstraints(m, r.count(), r.types.data(), nullptr, r.beg.data(), r.vals.data(),
                          r.cols.data(), r.rhs.data());
}

bool pc_applies(const ZQmodel *s) {
  return s->nqc_nnz <= 0 && s->ncone_nnz <= 0 && s->persp_data && s->persp_data->count > 0;
}

}  // namespace

int PC_setup_MILP(ZQmodel **master, ZQmodel *sub, int *code) {
  *code = 13;
  if (!pc_applies(sub)) return 0;
  const ZQpersp_data *p = sub->persp_data;
  double bigm = 1e8;
  model_get_dou_param(sub, ZQ_DPARAM_MIP_LBIGM, &bigm);
  cut_rows r;
  for (int i = 0; i < p->count; ++i) {
    // The cap keeps the tangent points finite when the column has no upper bound. With l = 0 and e
    // = 8 the tangents touch at 0, 8, 2, 4 and 6.
    const double l = p->value[i], e = std::min(sub->ub[p->x[i]], bigm);
    const double at[kCutsPerEntry] = {l, e, l + (e - l) / 4, l + 2 * (e - l) / 4, l + 3 * (e - l) / 4};
    for (double a : at) PC_add_cut(p->x[i], p->t[i], p->z[i], {&r}, a);
  }
  int rc = 0;
  ZQmodel *m = ZQcopyModel(sub, &rc);
  if (!m) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  *master = m;
  // The copy is handed over before rc is tested, so the caller can delete it on failure too.
  if (rc) return rc;
  side_free_persp(m);
  if (int e = add_rows(m, r)) return e;
  *code = 14;
  return 0;
}

int PC_add_QC_constraints(ZQmodel *sub) {
  const ZQpersp_data *p = sub->persp_data;
  cut_rows r;
  std::vector<int> qr, q1;
  std::vector<double> qv;
  for (int i = 0; i < p->count; ++i) {
    r.types.push_back('L'), r.rhs.push_back(0.0);
    r.cols.push_back(p->t[i]), r.vals.push_back(-1.0);
    r.beg.push_back(static_cast<int>(r.cols.size()));
    // Row numbers are taken from ncons before add_rows appends the rows, so entry i gets its
    // quadratic term on its own row.
    qr.push_back(sub->ncons + i), q1.push_back(p->x[i]), qv.push_back(1.0);
  }
  if (int rc = add_rows(sub, r)) return rc;
  return ZQaddQCterms(sub, static_cast<int>(qr.size()), qr.data(), q1.data(), q1.data(), qv.data());
}

int PC_solve_MILP(ZQmodel *master, ZQmodel *sub, int *code) {
  *code = 12;
  ZQsetModelIntParameter(master, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
  int status = 0;
  const int rc = ZQsolveMIP(master, &status);
  if (master->mipsol && sub->mipsol) accum_mipsol2mipsol(master->mipsol, sub->mipsol);
  if (rc) return ZQERR_NUMERIC_INSTABILITY;
  const int s = master->mipsol ? master->mipsol->MIPstatus : status;
  // Code 5 sends the master's point on to the QP and code 3 ends the loop; a status in neither
  // group is an error.
  if (s == 1 || s == 2 || s == 5 || s == 7 || s == 8) *code = 5;
  else if (s == 3 || s == 9 || s == 10) *code = 3;
  else return ZQERR_NUMERIC_INSTABILITY;
  return 0;
}

int PC_setup_QP(ZQmodel **qp, ZQmodel *sub, const double *values) {
  int rc = 0;
  ZQmodel *q = ZQcopyModel(sub, &rc);
  if (!q) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  *qp = q;
  if (rc) return rc;
  std::vector<int> cols;
  std::vector<double> v;
  // Rounding removes the solver's integrality slack: 0.9999998 is fixed at exactly 1. Equal lower
  // and upper bounds then turn the column into a constant.
  for (int j = 0; j < sub->nvars; ++j)
    if (sub->vartype && sub->vartype[j] != 'C') cols.push_back(j), v.push_back(std::round(values[j]));
  if (cols.empty()) return 0;
  const int n = static_cast<int>(cols.size());
  if (int e = ZQmodifyLowerBounds(q, n, cols.data(), v.data())) return e;
  if (int e = ZQmodifyUpperBounds(q, n, cols.data(), v.data())) return e;
  // With the integer columns pinned, every type can become continuous, which leaves a problem the
  // barrier method can take.
  std::string types(sub->nvars, 'C');
  return ZQloadVarType(q, types.c_str());
}

int PC_solve_QP(ZQmodel *sub, const double *values, int *found) {
  *found = 0;
  ZQmodel *q = nullptr;
  int rc = PC_setup_QP(&q, sub, values);
  int status = 0;
  if (!rc) rc = ZQoptimize(q, ZQ_METHOD_BARRIER, &status);
  if (!rc && q->sol && sub->mipsol) accum_sol2mipsol(q->sol, sub->mipsol);
  if (!rc && gop_status_accepted(status) && q->sol) {
    double obj = 0;
    model_get_info(q, ZQ_DINFO_POBJ, &obj);
    ZQmipsol *b = sub->mipsol;
    // Only a strict improvement in the model's own direction counts. mip_obj starts at 1e30 for
    // minimization and -1e30 for maximization, so the first accepted QP becomes the incumbent.
    if (sense_of(sub) * (obj - b->mip_obj) < 0) {
      b->mip_obj = obj;
      b->MIPstatus = ZQ_STATUS_FEASIBLE;
      std::copy(q->sol->x, q->sol->x + sub->nvars, b->mip_x);
      *found = 1;
    }
  }
  if (q) ZQdeleteModel(&q);
  return rc;
}

int PC_add_cuts_MILP(ZQmodel *master, ZQmodel *sub) {
  const ZQmodel *m = master;
  std::vector<double> v(m->nvars);
  if (!m->mipsol || !m->mipsol->mip_x) return 0;
  std::copy(m->mipsol->mip_x, m->mipsol->mip_x + m->nvars, v.begin());
  double feas = 1e-6;
  model_get_dou_param(sub, ZQ_DPARAM_NLP_FEASTOL, &feas);
  cut_rows r;
  // no-good row: every binary takes a term, rounded to its nearest value
  r.types.push_back('G');
  // For binaries at (1, 0, 1) the row is -x0 + x1 - x2 >= -1. The pattern itself gives -2 and is
  // cut off, while flipping any one of the three gives -1 and stays feasible.
  double rhs = 1.0;
  for (int j = 0; j < m->nvars; ++j) {
    if (!m->vartype || m->vartype[j] != 'B') continue;
    const bool one = v[j] >= 0.5;
    r.cols.push_back(j), r.vals.push_back(one ? -1.0 : 1.0);
    if (one) rhs -= 1.0;
  }
  r.rhs.push_back(rhs);
  r.beg.push_back(static_cast<int>(r.cols.size()));
  const ZQpersp_data *p = sub->persp_data;
  // An entry gets a new tangent where 0.5 x^2 exceeds t by feas or more. With x = 3 and t = 4 the
  // excess is 0.5, and the tangent at 3 is violated by just that amount when z = 1.
  for (int i = 0; i < p->count; ++i)
    if (0.5 * v[p->x[i]] * v[p->x[i]] - v[p->t[i]] >= feas)
      PC_add_cut(p->x[i], p->t[i], p->z[i], {&r}, v[p->x[i]]);
  return add_rows(master, r);
}

int ZQoptimizeMIQP_PC(ZQmodel *model, ZQmodel *sub, int *) {
  ZQmodel *master = nullptr;
  int code = 0;
  // The master is copied before the quadratic rows join the sub-model, which keeps it linear;
  // swapping the two steps would carry those rows into it.
  int rc = PC_setup_MILP(&master, sub, &code);
  // the epigraph rows make the sub-model exact, also for the MIP solver that
  // takes over when the method does not apply
  if (!rc && sub->persp_data && sub->persp_data->count > 0) rc = PC_add_QC_constraints(sub);
  if (!rc && code == 13) rc = ZQERR_NUMERIC_INSTABILITY;
  if (!rc) {
    ZQfreeMIPSolutionMemory(sub);
    rc = ZQmipallocateSolution(sub);
  }
  bool incumbent = false;
  if (!rc) sub->mipsol->mip_obj = sense_of(sub) * 1e30;
  for (int round = 0; !rc && round < kMaxRounds; ++round) {
    double tol = 1e-6;
    model_get_dou_param(sub, ZQ_DPARAM_MIP_RELOPTTOL, &tol);
    // The first round only has to deliver a starting point, so it runs looser: tol 1e-6 gives
    // 1e-4, and a tol above 1e-3 is capped at 0.1. Later rounds use tol itself.
    ZQsetModelDouParameter(master, ZQ_DPARAM_MIP_RELOPTTOL,
                           round == 0 ? std::min(kFirstRelTol, 100 * tol) : tol);
    if ((rc = PC_solve_MILP(master, sub, &code))) break;
    ZQmipsol *b = sub->mipsol;
    if (code == 3) {
      b->mip_bestbound = master->mipsol ? master->mipsol->mip_bestbound : b->mip_obj;
      // With an incumbent, an infeasible master means that no assignment still allowed beats the
      // cut-off, which proves the incumbent optimal.
      if (incumbent) {
        b->MIPstatus = ZQ_STATUS_OPTIMAL;
        b->mip_abs_gap = std::fabs(b->mip_obj - b->mip_bestbound);
        b->mip_rel_gap = b->mip_abs_gap / std::max(1.0, std::fabs(b->mip_obj));
      } else {
        b->MIPstatus = ZQ_STATUS_INFEASIBLE;  // the first master proves it
      }
      break;
    }
    int found = 0;
    if ((rc = PC_solve_QP(sub, master->mipsol->mip_x, &found))) break;
    if (found) {
      ZQsetModelIntParameter(master, ZQ_IPARAM_MIP_USECUTOFFOBJ, 1);
      ZQsetModelDouParameter(master, ZQ_DPARAM_MIP_CUTOFFOBJ, b->mip_obj);
      incumbent = true;
      say(model, "\nFind integer solution: %f\n", b->mip_obj);
    }
    // Runs even when the QP found nothing, since without the no-good row the master could propose
    // the same assignment again.
    if ((rc = PC_add_cuts_MILP(master, sub))) break;
  }
  if (master) ZQdeleteModel(&master);
  return rc;
}

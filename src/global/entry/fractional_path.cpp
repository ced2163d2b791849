// The linear-fractional path of the global entry: a model whose only
// operator is one quotient of two linear expressions, optimized over linear
// (and integer) rows, is solved by parametric iteration. The relaxation
// driver's atomic model names the numerator a, the denominator b and the
// ratio c in one row a / b - c = 0; the ratio is followed through linking
// equality rows to the objective (factor q). With that row and the links
// removed, each step optimizes q (N - theta D) as a linear (or mixed-integer)
// program and moves theta to N / D until the step's optimum vanishes or
// theta stops moving. The iteration needs a denominator of one sign over the
// feasible set: one that is negative throughout is turned around (N / D =
// -N / -D); one that can reach 0 sends the model on (2029). Every shape the
// path does not recognise answers 2029 so the entry tries its next test.
#include <algorithm>
#include <cmath>
#include <vector>

#include "global/bnb/gop.h"
#include "global/entry/entry.h"
#include "global/relax/relax_frame.h"
#include "instruct/load_state.h"
#include "instruct/store.h"
#include "tarvo.h"

namespace {

constexpr int kMaxRatioSteps = 100;  // ratio iterations at most
constexpr int kRatioRowWords = 8;    // a / b - c: five operands and operators in eight words

struct ratio_form {
  int a = -1, b = -1, v = -1;   // numerator, denominator, variable that reaches the objective
  double q = 1;                 // factor of the ratio in the objective
  std::vector<int> rows;        // ratio row and linking rows (removed from the sub-problem)
};

// The model's only operator is the quotient, in one row or the objective.
bool shape_ok(const ZQmodel *m) {
  const instr_load_state *ls = m->instr_load;
  if (!m->instr || !ls || ls->nlfunc_count != 1 || ls->nlfunc_list[0] != EP_DIVIDE) return false;
  const Equation &obj = m->instr->obj, &con = m->instr->con;
  const bool nl_obj = obj.nrows > 0 && obj.cls[0] != 0;
  const int nl_rows =
      static_cast<int>(std::count_if(con.cls.begin(), con.cls.begin() + con.nrows,
                                     [](int k) { return k != 0; }));
  return nl_obj ? nl_rows == 0 : nl_rows == 1;
}

int row_nonzeros(const ZQmodel *A, int row, std::vector<std::pair<int, double>> *out) {
  int n = 0;
  for (int j = 0; j < A->nvars; ++j)
    for (int k = A->acol_beg[j]; k < A->acol_beg[j] + A->acol_len[j]; ++k)
      if (A->arow[k] == row && A->acoef[k] != 0) ++n, out->push_back({j, A->acoef[k]});
  return n;
}

// Follows the ratio variable through two-entry equality rows to the objective.
bool follow_to_objective(const ZQmodel *A, int row, ratio_form *f, double eps) {
  for (int guard = 0; guard <= A->ncons; ++guard) {
    f->rows.push_back(row);
    const int v = f->v, beg = A->acol_beg[v], len = A->acol_len[v];
    std::vector<int> others;
    for (int k = beg; k < beg + len; ++k)
      if (A->acoef[k] != 0 && A->arow[k] != row) others.push_back(A->arow[k]);
    if (others.empty()) {
      for (int j = 0; j < A->nvars; ++j)
        if (j != v && std::fabs(A->cost[j]) > eps) return false;
      f->q = A->cost[v] / f->q;
      return f->q != 0;
    }
    if (others.size() != 1 || A->contype[others[0]] != 'E') return false;
    std::vector<std::pair<int, double>> nz;
    if (row_nonzeros(A, others[0], &nz) != 2) return false;
    const auto &av = nz[0].first == v ? nz[0] : nz[1];
    const auto &aw = nz[0].first == v ? nz[1] : nz[0];
    f->q = -(aw.second / av.second) * f->q;
    f->v = aw.first, row = others[0];
  }
  return false;
}

// Finds the one ratio row among the rows the atomic model added.
bool find_ratio(const ZQmodel *A, int first_row, ratio_form *f, double eps) {
  const Equation &con = A->instr->con;
  int found = -1;
  for (int i = first_row; i < con.nrows; ++i) {
    if (con.cls[i] == 0) continue;
    if (found >= 0 || con.len[i] != kRatioRowWords) return false;
    const int *w = &con.code[con.start[i]];
    if (w[0] != EP_PUSH_VAR || w[2] != EP_PUSH_VAR || w[4] != EP_DIVIDE || w[5] != EP_PUSH_VAR ||
        w[7] != EP_MINUS)
      return false;
    f->a = w[1], f->b = w[3], f->v = w[6], found = i;
  }
  return found >= 0 && follow_to_objective(A, found, f, eps);
}

// The linear sub-problem: the atomic model without the ratio and link rows.
ZQmodel *linear_subproblem(ZQmodel *A, const std::vector<int> &drop, int *rc) {
  std::vector<int> map(A->ncons, 0), beg, len, rows;
  std::vector<double> coef, rhs;
  std::string types;
  for (int r : drop) map[r] = -1;
  for (int i = 0, k = 0; i < A->ncons; ++i)
    if (map[i] >= 0) map[i] = k++, rhs.push_back(A->rhs[i]), types += A->contype[i];
  for (int j = 0; j < A->nvars; ++j) {
    beg.push_back(static_cast<int>(rows.size()));
    for (int k = A->acol_beg[j]; k < A->acol_beg[j] + A->acol_len[j]; ++k)
      if (map[A->arow[k]] >= 0) rows.push_back(map[A->arow[k]]), coef.push_back(A->acoef[k]);
    len.push_back(static_cast<int>(rows.size()) - beg.back());
  }
  beg.push_back(static_cast<int>(rows.size()));
  ZQmodel *L = ZQcreateModel(A->env, rc);
  if (!L) return nullptr;
  std::vector<double> zero(A->nvars, 0.0);
  *rc = ZQloadLPData(L, static_cast<int>(rhs.size()), A->nvars, A->objsense, 0, zero.data(),
                     rhs.data(), types.c_str(), static_cast<int>(rows.size()), beg.data(),
                     len.data(), coef.data(), rows.data(), A->lb, A->ub);
  if (!*rc && A->vartype) *rc = ZQloadVarType(L, std::string(A->vartype, A->nvars).c_str());
  for (int id : {ZQ_IPARAM_MIP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_LP_PRINTLEVEL})
    if (!*rc) *rc = ZQsetModelIntParameter(L, id, 0);
  if (*rc) ZQdeleteModel(&L);
  return L;
}

struct lfp_run {
  gop_call c;
  bool integer;
  ZQmodel *L = nullptr;
  ratio_form f;
  double sign = 1;     // -1 when the denominator is negative throughout
  double obj = 0;      // optimum of the last step
  std::vector<double> x;  // point of the last step
};

// Solves L with objective coefficients ca on a and cb on b (sense of the model).
int solve_step(lfp_run &r, int sense, double ca, double cb, int *status) {
  ZQmodel *L = r.L;
  const int cols[2] = {r.f.a, r.f.b};
  const double vals[2] = {ca, cb};
  if (int rc = ZQmodifyObjective(L, 2, cols, vals)) return rc;
  if (int rc = ZQsetModelIntParameter(L, ZQ_IPARAM_OBJSENSE, sense)) return rc;
  int rc = r.integer ? ZQsolveMIP(L, nullptr) : ZQoptimize(L, ZQ_METHOD_FREE, nullptr);
  ZQgopsol *g = r.c.model->gopsol;
  if (r.integer && L->mipsol) {
    *status = L->mipsol->MIPstatus, r.obj = L->mipsol->mip_obj;
    r.x.assign(L->mipsol->mip_x, L->mipsol->mip_x + L->nvars);
    g->mip_count += 1, accum_mipsol2gopsol(L->mipsol, g);
  } else if (!r.integer && L->sol) {
    *status = L->sol->model_status, r.obj = L->sol->pobj;
    r.x.assign(L->sol->x, L->sol->x + L->nvars);
    g->lp_count += 1, accum_sol2gopsol(L->sol, g);
  } else {
    *status = ZQ_STATUS_UNKNOWN;
  }
  return rc;
}

// The denominator keeps one sign over the feasible set; turned around when negative.
int denominator_sign(lfp_run &r) {
  int s = 0;
  if (solve_step(r, ZQ_MIN, 0, 1, &s) || !gop_status_good(s)) return kGopPathNotApplicable;
  const double lo = r.obj;
  if (solve_step(r, ZQ_MAX, 0, 1, &s) || !gop_status_good(s)) return kGopPathNotApplicable;
  const double hi = r.obj, eps = r.c.model->GOPPam_->gop_flttol;
  if (lo > eps) r.sign = 1;
  else if (hi < -eps) r.sign = -1;
  else return kGopPathNotApplicable;
  return 0;
}

// Solves the model itself at the final point so its block is complete.
int final_solution(lfp_run &r) {
  ZQmodel *m = r.c.model;
  const int n = m->nvars;
  std::vector<double> lb(m->lb, m->lb + n), ub(m->ub, m->ub + n);
  std::vector<int> cols;
  std::vector<double> fix;
  for (int j = 0; j < n && r.integer; ++j)
    if (m->vartype && m->vartype[j] != 'C')
      cols.push_back(j), fix.push_back(std::floor(r.x[j] + 0.5));
  auto fixed = [&](const std::vector<double> &lo, const std::vector<double> &up) {
    int rc = 0;
    if (!cols.empty()) {
      std::vector<double> l2, u2;
      for (size_t k = 0; k < cols.size(); ++k)
        l2.push_back(lo.empty() ? std::max(lb[cols[k]], fix[k]) : lb[cols[k]]),
            u2.push_back(up.empty() ? std::min(ub[cols[k]], fix[k]) : ub[cols[k]]);
      rc = ZQmodifyLowerBounds(m, int(cols.size()), cols.data(), l2.data());
      if (!rc) rc = ZQmodifyUpperBounds(m, int(cols.size()), cols.data(), u2.data());
    }
    return rc;
  };
  if (int rc = fixed({}, {})) return rc;
  int rc = ZQloadVarStartPoint(m, r.x.data());
  {
    gop_int_scope pre(m, ZQ_IPARAM_NLP_PRELEVEL, 0);
    gop_int_scope pl(m, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    gop_int_scope lpl(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    if (!rc) rc = ZQoptimize(m, ZQ_METHOD_NLP, nullptr);
  }
  fixed(lb, ub);
  if (rc && rc != ZQERR_NUMERIC_INSTABILITY) return rc;
  if (!m->sol || !gop_status_accepted(m->sol->model_status)) return ZQERR_NUMERIC_INSTABILITY;
  if (r.integer) {
    ZQfreeMIPSolutionMemory(m);
    if (int e = ZQmipallocateSolution(m)) return e;
    if (int e = load_sol2mipsol(m->sol, m->mipsol, n, n)) return e;
  }
  return 0;
}

int install(lfp_run &r, int steps) {
  ZQmodel *m = r.c.model;
  ZQgopsol saved = *m->gopsol;
  const int rc = r.integer ? load_mipsol2gop(m->mipsol, m->gopsol, m->nvars)
                           : load_sol2gop(m->sol, m->gopsol, m->nvars);
  if (rc) return rc;
  ZQgopsol *g = m->gopsol;
  g->lp_count = saved.lp_count, g->mip_count = saved.mip_count;
  g->sim_iter = saved.sim_iter, g->bar_iter = saved.bar_iter, g->nlp_iter = saved.nlp_iter;
  g->bb_iter = steps;
  g->GOPstatus = ZQ_STATUS_OPTIMAL;
  if (r.integer) m->mipsol->MIPstatus = ZQ_STATUS_OPTIMAL;
  else m->sol->model_status = ZQ_STATUS_OPTIMAL;
  g->gop_obj = g->gop_bestbound = r.integer ? m->mipsol->mip_obj : m->sol->pobj;
  if (r.c.status) *r.c.status = ZQ_STATUS_OPTIMAL;
  return 0;
}

// One progress row, with the column header before rows 1, 41, 81, ...
void progress_row(const lfp_run &r, int i, double ratio, double gap, double secs) {
  const ZQgopsol *g = r.c.model->gopsol;
  if ((i - 1) % 40 == 0) gop_say(r.c, "  ITER  #TOT_ITER      RATIO       RGAP    TIME(s)\n");
  const int total = static_cast<int>(g->sim_iter + g->bar_iter + g->nlp_iter);
  gop_say(r.c, "%6d  %8d  %8.6e  %2.1e %6.2f\n", i, total, ratio, gap, secs);
}

int iterate(lfp_run &r) {
  ZQmodel *m = r.c.model;
  const GOPPam &g = *m->GOPPam_;
  const int limit = g.gop_branch_limit > 0
                        ? std::min(static_cast<int>(g.gop_branch_limit), kMaxRatioSteps)
                        : kMaxRatioSteps;
  const lt_time start = lt_get_cputime();
  const double q = r.f.q * r.sign;
  double theta = 1;
  gop_say(r.c, "Set initial ratio = %f\n\n", theta);
  for (int i = 1; i <= limit + 1; ++i) {
    if (int rc = gop_plain_callback_check(m, start, g.gop_timlim)) return rc;
    gop_trace(r.c, 310, "Solving MILP or LP, iter = %d, theta = %f", i, theta);
    int s = 0;
    const int rc = solve_step(r, m->objsense, q, -q * theta, &s);
    if (rc || !gop_status_accepted(s)) return kGopPathNotApplicable;
    const double next = r.x[r.f.a] / r.x[r.f.b];
    const double gap = std::fabs(next - theta) / std::max({1.0, std::fabs(next), std::fabs(theta)});
    progress_row(r, i, next, gap, get_time_used(start));
    if (g.gop_absopttol > std::fabs(r.obj) || gap < g.gop_relopttol) {
      if (final_solution(r)) return kGopPathNotApplicable;
      return install(r, i);
    }
    theta = next;
  }
  return g.gop_branch_limit >= 0 && limit + 1 < g.gop_branch_limit ? kGopPathNotApplicable
                                                                   : ZQERR_ITER_LIMIT;
}

}  // namespace

int ZQsolveGOP_LFP(ZQmodel *model, int *status, FILE *trace, int print) {
  gop_call c{model, status, trace, print};
  gop_trace(c, 301, "Checking if Linear Fractional Program");
  if (!shape_ok(model)) return kGopPathNotApplicable;
  gop_trace(c, 302, "Generating atomic model");
  ZQmodel *A = nullptr;
  if (int rc = setup_relax_model(&A, model, 1)) return rc;
  lfp_run r{c, gop_integer_model(model), nullptr, {}, 1, 0, {}};
  int rc = kGopPathNotApplicable;
  if (A && A->instr && find_ratio(A, model->ncons, &r.f, model->GOPPam_->gop_flttol)) {
    gop_say(c, "\nModel is Linear Fractional Program\n");
    gop_trace(c, 303, "Model is Linear Fractional Program");
    r.L = linear_subproblem(A, r.f.rows, &rc);
    if (r.L) {
      ZQgopdeleteSolution(&model->gopsol);
      rc = ZQgopallocateSolution(model);
      if (!rc) rc = denominator_sign(r);
      if (!rc) rc = iterate(r);
      ZQdeleteModel(&r.L);
    }
  }
  if (A && A != model) ZQdeleteModel(&A);
  return rc;
}

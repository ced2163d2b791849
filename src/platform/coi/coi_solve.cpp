// The solve of the local nonlinear solver kit. It reads the options and the
// matrix through the caller's callbacks, builds the rows of every
// constraint, and runs an interior point method (Ipopt) on them: rows with
// nonlinear entries are evaluated through the row callback (whole-row value,
// partials of the nonlinear entries; the linear partials are the matrix
// values), rows without them are plain linear forms. A rising error count
// marks the point undefined, so the engine backtracks; past the error limit
// the solve stops. The Hessian comes from the Lagrangian callback when one
// is registered, is zero for a model without nonlinear entries, and is a
// limited-memory approximation otherwise. The outcome is mapped to the
// kit's model and solver statuses and handed back with the solution, the
// marginals in the objective's own sense and basis statuses.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/coi/coi_control.h"
#include "platform/coi/coi_engine_lib.h"

namespace {

// The engine keeps process-wide state and is not safe on two threads.
std::mutex g_engine_mutex;

constexpr double kInf = 1e30;

struct CoiRow {
  int beg, end;      // entry range in the row-wise arrays
  int nl;            // 1 when the row has nonlinear entries
  int nlbeg, nlend;  // range of its nonlinear columns in nlcols
};

struct CoiRun {
  // Definitions
  CoiControl *c;           // the control record
  int n, m;                // variables, constraints (objective included)
  double feastol = 1e-6;   // row tolerance (RTNWMI)
  double redgtol = 1e-7;   // reduced-gradient tolerance (RTREDG)
  double inf = kInf;       // infinity (RTMAXV)
  double objrel = 1e-8;    // relative objective change that counts as progress (RTOBJR)
  int stall_limit = 100;   // iterations without progress before the kit gives up (LFSTAL)
  // Matrix as handed over
  std::vector<double> lower, curr, upper, rhs, value;  // bounds, start, right-hand sides, values
  std::vector<int> vsta, type, esta, colsta, rowno, nlflag;  // statuses, types, column-wise pattern
  // Row-wise form
  std::vector<CoiRow> rows;  // one per constraint
  std::vector<int> rcol;     // column of each row-wise entry
  std::vector<int> rjac;     // Jacobian slot of each row-wise entry, -1 for the objective
  std::vector<double> rval;  // linear value of each entry
  std::vector<int> rnl;      // nonlinear flag of each entry
  std::vector<int> nlcols;   // nonlinear columns of each row, in row order
  // Evaluation cache
  std::vector<double> xlast;   // point of the cached values
  std::vector<double> gval;    // constraint values at xlast
  std::vector<double> dense;   // partials scratch, n doubles
  std::vector<double> jacval;  // Jacobian values at xlast, rows 1..m-1 in slot order
  std::vector<double> grad0;   // objective partials at xlast
  bool cached = false;         // xlast holds evaluated values
  bool undefined = false;      // the last point could not be evaluated
  // Hessian structure from the Lagrangian callback
  std::vector<int> hrow, hcol;  // entries in the callback's order
  std::vector<double> hval, u;  // values scratch, multipliers
  // Progress
  int errors = 0;        // evaluation errors so far
  int iterations = 0;    // last iteration reported
  bool stop_user = false;    // the progress callback asked to stop
  bool stop_errors = false;  // the error limit was passed
  bool stop_stall = false;   // no progress for the stall limit of iterations
  int stalled = 0;           // iterations since the last progress
  double best_inf = kInf;    // smallest infeasibility seen
  double best_obj = kInf;    // best feasible objective seen (minimisation form)
  std::chrono::steady_clock::time_point t0;  // start of the solve
};

// Options until the blank name; the tolerances the kit honours are kept.
void coi_read_options(CoiRun &r) {
  if (!r.c->option) return;
  for (int call = 0; call < 1000; ++call) {
    char name[9] = "        ";
    double rv = 0;
    int iv = 0, lv = 0;
    r.c->option(&call, &rv, &iv, &lv, r.c->usrmem, name, 8);
    if (std::strncmp(name, "        ", 8) == 0 || name[0] == '\0') break;
    if (std::strncmp(name, "RTNWMI", 6) == 0 && rv > 0) r.feastol = rv;
    if (std::strncmp(name, "RTREDG", 6) == 0 && rv > 0) r.redgtol = rv;
    if (std::strncmp(name, "RTMAXV", 6) == 0 && rv > 0) r.inf = rv;
    if (std::strncmp(name, "RTOBJR", 6) == 0 && rv >= 0) r.objrel = rv;
    if (std::strncmp(name, "LFSTAL", 6) == 0) r.stall_limit = iv;
  }
}

int coi_read_matrix(CoiRun &r) {
  const int n = r.n, m = r.m, nz = r.c->nz;
  r.lower.assign(n, 0.0), r.curr.assign(n, 0.0), r.upper.assign(n, 0.0), r.vsta.assign(n, 0);
  r.type.assign(m, 3), r.rhs.assign(m, 0.0), r.esta.assign(m, 0);
  r.colsta.assign(n + 1, 0), r.rowno.assign(nz + 1, 0), r.value.assign(nz + 1, 0.0);
  r.nlflag.assign(nz + 1, 0);
  int nn = n, mm = m, zz = nz;
  if (r.c->readmatrix(r.lower.data(), r.curr.data(), r.upper.data(), r.vsta.data(), r.type.data(),
                      r.rhs.data(), r.esta.data(), r.colsta.data(), r.rowno.data(),
                      r.value.data(), r.nlflag.data(), &nn, &mm, &zz, r.c->usrmem))
    return 100;
  if (r.colsta[n] != nz) return 100;
  for (int k = 0; k < nz; ++k)
    if (r.rowno[k] < 0 || r.rowno[k] >= m) return 100;
  return 0;
}

// Row-wise copy of the matrix; Jacobian slots number the entries of the
// constraints 1..m-1 in row order.
void coi_build_rows(CoiRun &r) {
  const int n = r.n, m = r.m, nz = r.c->nz;
  std::vector<int> cnt(m + 1, 0);
  for (int k = 0; k < nz; ++k) ++cnt[r.rowno[k] + 1];
  for (int i = 0; i < m; ++i) cnt[i + 1] += cnt[i];
  r.rcol.assign(nz, 0), r.rval.assign(nz, 0.0), r.rnl.assign(nz, 0), r.rjac.assign(nz, -1);
  std::vector<int> pos(cnt.begin(), cnt.end() - 1);
  for (int j = 0; j < n; ++j)
    for (int k = r.colsta[j]; k < r.colsta[j + 1]; ++k) {
      const int p = pos[r.rowno[k]]++;
      r.rcol[p] = j, r.rval[p] = r.value[k], r.rnl[p] = r.nlflag[k] ? 1 : 0;
    }
  r.rows.assign(m, CoiRow{});
  r.nlcols.clear();
  int slot = 0;
  for (int i = 0; i < m; ++i) {
    CoiRow &row = r.rows[i];
    row.beg = cnt[i], row.end = cnt[i + 1];
    row.nlbeg = static_cast<int>(r.nlcols.size());
    for (int p = row.beg; p < row.end; ++p) {
      if (r.rnl[p]) r.nlcols.push_back(r.rcol[p]);
      if (i > 0) r.rjac[p] = slot++;
    }
    row.nlend = static_cast<int>(r.nlcols.size());
    row.nl = row.nlend > row.nlbeg ? 1 : 0;
  }
  r.gval.assign(m, 0.0), r.dense.assign(n, 0.0), r.jacval.assign(slot, 0.0);
  r.grad0.assign(n, 0.0), r.xlast.assign(n, 0.0), r.u.assign(m, 0.0);
}

bool coi_evaluate_rows(CoiRun &r, const double *x, int newpt);

// Values and partials of every constraint at x; false when a row reported
// an evaluation error (the point is then undefined for the engine).
bool coi_evaluate(CoiRun &r, const double *x) {
  if (r.cached && std::equal(x, x + r.n, r.xlast.begin())) return !r.undefined;
  std::copy(x, x + r.n, r.xlast.begin());
  r.cached = true;
  r.undefined = false;
  int newpt = 1;
  if (r.c->point_begin) r.c->point_begin(r.c->usrmem, x, r.n);
  const bool ok = coi_evaluate_rows(r, x, newpt);
  if (r.c->point_end) r.c->point_end(r.c->usrmem);
  return ok;
}

// The row loop of coi_evaluate.
bool coi_evaluate_rows(CoiRun &r, const double *x, int newpt) {
  for (int i = 0; i < r.m; ++i) {
    const CoiRow &row = r.rows[i];
    double g = 0.0;
    if (row.nl) {
      int rowno = i, mode = 3, ign = 0, errcnt = 0, nn = r.n, nj = row.nlend - row.nlbeg;
      for (int p = row.beg; p < row.end; ++p) r.dense[r.rcol[p]] = r.rval[p];
      r.c->fdeval(x, &g, r.dense.data(), &rowno, r.nlcols.data() + row.nlbeg, &mode, &ign,
                  &errcnt, &newpt, &nn, &nj, r.c->usrmem);
      newpt = 0;
      if (errcnt > 0 || !std::isfinite(g)) {
        r.undefined = true;
        if (++r.errors > r.c->errlim) r.stop_errors = true;
        return false;
      }
    } else {
      for (int p = row.beg; p < row.end; ++p) g += r.rval[p] * x[r.rcol[p]];
    }
    r.gval[i] = g;
    for (int p = row.beg; p < row.end; ++p) {
      const double d = row.nl && r.rnl[p] ? r.dense[r.rcol[p]] : r.rval[p];
      if (i == 0)
        r.grad0[r.rcol[p]] = d;
      else
        r.jacval[r.rjac[p]] = d;
    }
  }
  return true;
}

double coi_sign(const CoiRun &r) { return r.c->optdir == 1 ? -1.0 : 1.0; }

Bool cb_f(Index, Number *x, Bool, Number *f, UserDataPtr p) {
  auto &r = *static_cast<CoiRun *>(p);
  if (!coi_evaluate(r, x)) return FALSE;
  *f = coi_sign(r) * (r.gval[0] - r.rhs[0]);
  return TRUE;
}

Bool cb_grad(Index n, Number *x, Bool, Number *g, UserDataPtr p) {
  auto &r = *static_cast<CoiRun *>(p);
  if (!coi_evaluate(r, x)) return FALSE;
  std::fill(g, g + n, 0.0);
  const CoiRow &row = r.rows[0];
  for (int k = row.beg; k < row.end; ++k) g[r.rcol[k]] = coi_sign(r) * r.grad0[r.rcol[k]];
  return TRUE;
}

Bool cb_g(Index, Number *x, Bool, Index m, Number *g, UserDataPtr p) {
  auto &r = *static_cast<CoiRun *>(p);
  if (!coi_evaluate(r, x)) return FALSE;
  std::copy(r.gval.begin() + 1, r.gval.begin() + 1 + m, g);
  return TRUE;
}

Bool cb_jac(Index, Number *x, Bool, Index, Index nele, Index *irow, Index *jcol, Number *val,
            UserDataPtr p) {
  auto &r = *static_cast<CoiRun *>(p);
  if (!val) {
    for (int i = 1; i < r.m; ++i)
      for (int k = r.rows[i].beg; k < r.rows[i].end; ++k)
        irow[r.rjac[k]] = i - 1, jcol[r.rjac[k]] = r.rcol[k];
    return TRUE;
  }
  if (!coi_evaluate(r, x)) return FALSE;
  std::copy(r.jacval.begin(), r.jacval.begin() + nele, val);
  return TRUE;
}

Bool cb_hess(Index n, Number *x, Bool, Number obj_factor, Index m, Number *lambda, Bool,
             Index nele, Index *irow, Index *jcol, Number *val, UserDataPtr p) {
  auto &r = *static_cast<CoiRun *>(p);
  if (!val) {
    for (int k = 0; k < nele; ++k) irow[k] = r.hrow[k], jcol[k] = r.hcol[k];
    return TRUE;
  }
  std::fill(val, val + nele, 0.0);
  if (nele == 0) return TRUE;
  r.u[0] = obj_factor * coi_sign(r);
  std::copy(lambda, lambda + m, r.u.begin() + 1);
  int nodrv = 0, nn = n, mm = r.m, nh = nele, mode = 3;
  r.c->dlagr(x, r.u.data(), r.hrow.data(), r.hcol.data(), val, &nodrv, &nn, &mm, &nh, &mode,
             r.c->usrmem);
  return nodrv ? FALSE : TRUE;
}

// Largest violation of the constraints 1..m-1 at the cached point.
double coi_violation(const CoiRun &r, const double *x, int *count) {
  double v = 0.0;
  int cnt = 0;
  for (int i = 1; i < r.m; ++i) {
    double g = 0.0;
    if (r.rows[i].nl)
      g = r.gval[i];
    else
      for (int p = r.rows[i].beg; p < r.rows[i].end; ++p) g += r.rval[p] * x[r.rcol[p]];
    const double s = r.rhs[i] - g;
    double e = 0.0;
    if (r.type[i] == 0) e = std::fabs(s);
    else if (r.type[i] == 1) e = s;
    else if (r.type[i] == 2) e = -s;
    if (e > r.feastol) ++cnt;
    v = std::max(v, e);
  }
  if (count) *count = cnt;
  return v;
}

// Progress is a clear fall of the infeasibility while infeasible, or of the
// objective (by the relative tolerance) once feasible. The engine can cycle
// without either when its derivatives are inexact (finite differences): the
// stall limit ends such a run instead of letting it iterate without bound.
bool coi_stalled(CoiRun &r, double obj, double inf_pr) {
  bool progress;
  if (inf_pr > r.feastol) {
    progress = inf_pr < 0.999 * r.best_inf;
  } else {
    progress = r.best_inf > r.feastol ||
               obj < r.best_obj - r.objrel * std::max(1.0, std::fabs(r.best_obj));
    if (obj < r.best_obj) r.best_obj = obj;
  }
  if (inf_pr < r.best_inf) r.best_inf = inf_pr;
  r.stalled = progress ? 0 : r.stalled + 1;
  return r.stall_limit > 0 && r.stalled >= r.stall_limit;
}

Bool cb_iter(Index, Index iter, Number obj, Number inf_pr, Number inf_du, Number, Number, Number,
             Number, Number, Index, UserDataPtr p) {
  auto &r = *static_cast<CoiRun *>(p);
  r.iterations = iter;
  if (r.stop_errors) return FALSE;
  if (iter > 0 && coi_stalled(r, obj, inf_pr)) {
    r.stop_stall = true;
    return FALSE;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - r.t0).count();
  if (elapsed > r.c->reslim) {
    r.stop_user = true;
    return FALSE;
  }
  if (!r.c->progress) return TRUE;
  const int phase = inf_pr <= r.feastol ? 3 : 1;
  int ninf = 0;
  if (r.cached) coi_violation(r, r.xlast.data(), &ninf);
  const int items[3] = {iter, phase, ninf};
  const double reals[3] = {inf_pr, coi_sign(r) * obj, inf_du};
  int li = 3, lr = 3;
  if (r.c->progress(&li, items, &lr, reals, nullptr, r.c->usrmem) == 1) {
    r.stop_user = true;
    return FALSE;
  }
  return TRUE;
}

int coi_hessian_structure(CoiRun &r) {
  if (!r.c->dlagr || r.c->num2d <= 0) return 0;
  const int k = r.c->num2d;
  r.hrow.assign(k, 0), r.hcol.assign(k, 0), r.hval.assign(k, 0.0);
  int nodrv = 0, nn = r.n, mm = r.m, nh = k, mode = 2;
  r.c->dlagr(r.curr.data(), r.u.data(), r.hrow.data(), r.hcol.data(), r.hval.data(), &nodrv, &nn,
             &mm, &nh, &mode, r.c->usrmem);
  if (nodrv) r.hrow.clear(), r.hcol.clear();
  for (int e = 0; e < static_cast<int>(r.hrow.size()); ++e)
    if (r.hrow[e] < 0 || r.hrow[e] >= r.n || r.hcol[e] < 0 || r.hcol[e] >= r.n) return 100;
  return 0;
}

struct CoiOutcome {
  int modsta, solsta;  // kit model and solver statuses
};

CoiOutcome coi_map_status(const CoiRun &r, int status, bool feasible) {
  const int inter = feasible ? COI_M_INTERNONOPT : COI_M_INTERINF;
  if (r.stop_errors) return {inter, COI_S_EVALERR};
  if (r.stop_user) return {inter, COI_S_INTERRUPT};
  if (r.stop_stall) return {inter, COI_S_TERMINATED};
  switch (status) {
    case 0:
    case 1:
    case 3:
      if (!feasible) return {inter, COI_S_TERMINATED};
      return {r.c->nlnz == 0 ? COI_M_OPTIMAL : COI_M_LOCALOPT, COI_S_NORMAL};
    case 2: return {COI_M_LOCALINF, COI_S_NORMAL};
    case 4: return {COI_M_UNBOUNDED, COI_S_NORMAL};
    case 6: return {COI_M_INTERNONOPT, COI_S_NORMAL};
    case -1: return {inter, COI_S_ITERLIM};
    case -13: return {inter, COI_S_EVALERR};
    default: return {inter, COI_S_TERMINATED};
  }
}

const char *coi_outcome_text(const CoiOutcome &o) {
  switch (o.solsta) {
    case COI_S_ITERLIM: return "Iteration limit reached.";
    case COI_S_EVALERR: return "Function evaluation errors.";
    case COI_S_INTERRUPT: return "Stopped by the caller.";
    default: break;
  }
  switch (o.modsta) {
    case COI_M_OPTIMAL: return "Optimal solution.";
    case COI_M_LOCALOPT: return "Locally optimal solution.";
    case COI_M_UNBOUNDED: return "Unbounded.";
    case COI_M_LOCALINF: return "Locally infeasible.";
    case COI_M_INTERINF: return "Terminated at an infeasible point.";
    default: return "Terminated at a feasible point.";
  }
}

// Two message lines at the end of a solve: the outcome (the status line)
// and the iteration count with the objective (the detail line).
void coi_report(const CoiRun &r, const CoiOutcome &o, double obj) {
  if (!r.c->message) return;
  constexpr int kStride = 80;
  char text[2 * kStride];
  std::memset(text, ' ', sizeof text);
  int len[2];
  len[0] = std::snprintf(text, kStride, " ** %s", coi_outcome_text(o));
  len[1] = std::snprintf(text + kStride, kStride, "    Iterations: %d, objective: %.10g",
                         r.iterations, obj);
  for (int &l : len) l = std::min(l, kStride - 1);
  // Status-line count, total line count, detail-line count.
  int smsg = 1, nmsg = 2, dmsg = 1;
  r.c->message(&smsg, &nmsg, &dmsg, len, r.c->usrmem, text, kStride);
}

void coi_deliver(CoiRun &r, const CoiOutcome &o, const double *x, const double *lam,
                 const double *zl, const double *zu, double obj) {
  const int n = r.n, m = r.m;
  const double s = coi_sign(r);
  std::vector<double> xmar(n), yval(m, 0.0), ymar(m, 0.0);
  std::vector<int> xbas(n), xsta(n, 0), ybas(m), ysta(m, 0);
  for (int j = 0; j < n; ++j) {
    const double tol = 1e-7 * std::max(1.0, std::fabs(x[j]));
    xmar[j] = zl && zu ? s * (zl[j] - zu[j]) : 0.0;
    xbas[j] = (r.lower[j] > -r.inf && x[j] - r.lower[j] <= tol)   ? 0
              : (r.upper[j] < r.inf && r.upper[j] - x[j] <= tol) ? 1
                                                                  : 3;
  }
  coi_evaluate(r, x);
  for (int i = 0; i < m; ++i) {
    yval[i] = r.gval[i];
    if (i > 0 && lam) ymar[i] = -s * lam[i - 1];
    const double tol = std::max(r.feastol, 1e-7 * std::max(1.0, std::fabs(r.rhs[i])));
    const bool active = std::fabs(r.gval[i] - r.rhs[i]) <= tol;
    ybas[i] = (i == 0 || r.type[i] == 3 || !active) ? 2 : (r.type[i] == 2 ? 1 : 0);
  }
  int modsta = o.modsta, solsta = o.solsta, iter = r.iterations;
  double objval = obj;
  coi_report(r, o, objval);
  r.c->status(&modsta, &solsta, &iter, &objval, r.c->usrmem);
  int nn = n, mm = m;
  r.c->solution(x, xmar.data(), xbas.data(), xsta.data(), yval.data(), ymar.data(), ybas.data(),
                ysta.data(), &nn, &mm, r.c->usrmem);
}

int coi_engine(CoiRun &r) {
  const int n = r.n, mc = r.m - 1;
  std::vector<double> xl(n), xu(n), gl(mc), gu(mc);
  for (int j = 0; j < n; ++j) {
    xl[j] = r.lower[j] <= -r.inf ? -2e19 : r.lower[j];
    xu[j] = r.upper[j] >= r.inf ? 2e19 : r.upper[j];
  }
  for (int i = 0; i < mc; ++i) {
    const double b = r.rhs[i + 1];
    const int t = r.type[i + 1];
    gl[i] = (t == 0 || t == 1) ? b : -2e19;
    gu[i] = (t == 0 || t == 2) ? b : 2e19;
  }
  const int nh = static_cast<int>(r.hrow.size());
  const bool exact = nh > 0 || r.c->nlnz == 0;
  const CoiEngineApi *api = coi_engine_api();
  if (!api) return 105;
  // The problem's whole life (creation, options, solve, release) is one
  // engine session: its linear solver keeps process-wide state, which a
  // release on another thread during a solve corrupts.
  std::unique_lock<std::mutex> session(g_engine_mutex);
  // The engine takes no rows when none has a Jacobian entry: such rows are
  // constants, judged with the others at the point it delivers.
  const int mc_engine = r.jacval.empty() ? 0 : mc;
  IpoptProblem prob = api->create(n, xl.data(), xu.data(), mc_engine, gl.data(), gu.data(),
                                  static_cast<int>(r.jacval.size()), exact ? nh : 0, 0, cb_f,
                                  cb_g, cb_grad, cb_jac, cb_hess);
  if (!prob) return 105;
  api->int_option(prob, const_cast<char *>("print_level"), 0);
  api->str_option(prob, const_cast<char *>("sb"), const_cast<char *>("yes"));
  api->num_option(prob, const_cast<char *>("tol"), std::min(1e-9, 0.01 * r.redgtol));
  api->num_option(prob, const_cast<char *>("constr_viol_tol"), 0.01 * r.feastol);
  api->num_option(prob, const_cast<char *>("bound_relax_factor"), 0.0);
  api->int_option(prob, const_cast<char *>("max_iter"), r.c->itlim);
  api->str_option(prob, const_cast<char *>("mu_strategy"), const_cast<char *>("adaptive"));
  if (!exact)
    api->str_option(prob, const_cast<char *>("hessian_approximation"),
                    const_cast<char *>("limited-memory"));
  api->set_iter_callback(prob, cb_iter);
  std::vector<double> x(r.curr), lam(mc, 0.0), zl(n, 0.0), zu(n, 0.0), g(mc, 0.0);
  double obj = 0.0;
  int status;
  status = api->solve(prob, x.data(), g.data(), &obj, lam.data(), zl.data(), zu.data(), &r);
  api->free_problem(prob);
  session.unlock();
  if (status == -102) return 105;
  r.cached = false;
  const bool defined = coi_evaluate(r, x.data());
  const bool feasible = defined && coi_violation(r, x.data(), nullptr) <= r.feastol;
  CoiOutcome o = coi_map_status(r, status, feasible);
  if (!defined && o.solsta == COI_S_NORMAL) o = {COI_M_INTERINF, COI_S_EVALERR};
  coi_deliver(r, o, x.data(), lam.data(), zl.data(), zu.data(),
              defined ? r.gval[0] - r.rhs[0] : 0.0);
  return 0;
}

}  // namespace

int coi_run(CoiControl &c) {
  if (!c.readmatrix || !c.fdeval || !c.status || !c.solution || c.m < 1 || c.objcon != 0)
    return 100;
  try {
    CoiRun r;
    r.c = &c;
    r.n = c.n, r.m = c.m;
    r.t0 = std::chrono::steady_clock::now();
    coi_read_options(r);
    if (int rc = coi_read_matrix(r)) return rc;
    coi_build_rows(r);
    if (int rc = coi_hessian_structure(r)) return rc;
    if (c.itlim <= 0) {
      // No iteration allowed: the start point is the answer.
      const bool defined = coi_evaluate(r, r.curr.data());
      const bool feasible = defined && coi_violation(r, r.curr.data(), nullptr) <= r.feastol;
      const CoiOutcome o{feasible ? COI_M_INTERNONOPT : COI_M_INTERINF, COI_S_ITERLIM};
      std::vector<double> x(r.curr);
      coi_deliver(r, o, x.data(), nullptr, nullptr, nullptr, defined ? r.gval[0] - r.rhs[0] : 0.0);
      return 0;
    }
    return coi_engine(r);
  } catch (const std::bad_alloc &) {
    return 105;
  }
}

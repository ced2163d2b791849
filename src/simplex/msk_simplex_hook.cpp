// The simplex runner of the optimizer layer: solves a linear task of that
// layer with the library's primal or dual simplex, cold or from starting
// keys, and hands back the final keys. The layer's crossover finishes
// through it, and so do the simplex values of MSK_IPAR_OPTIMIZER. The runner
// is installed with the subsystem hooks when the first environment is
// created; the standalone optimizer library does not contain this file.
#include <new>
#include <vector>

#include "model/model.h"
#include "platform/msk/msk_task.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

bool has_lo(int bk) { return bk == MSK_BK_LO || bk == MSK_BK_RA || bk == MSK_BK_FX; }
bool has_up(int bk) { return bk == MSK_BK_UP || bk == MSK_BK_RA || bk == MSK_BK_FX; }

// How a constraint of the task becomes a row of the model: its type letter,
// right-hand side and, for a two-sided row, the upper bound of its slack
// (the slack of a 'G' row is a x - b).
struct RowForm {
  char type = 'N';
  double rhs = 0;
  double range = 0;  // > 0: a 'G' row whose slack is at most this
};

RowForm row_form(int bk, double bl, double bu) {
  const bool lo = has_lo(bk) && bl > -kInf, up = has_up(bk) && bu < kInf;
  RowForm r;
  if (lo && up) {
    if (bl == bu || bk == MSK_BK_FX) {
      r.type = 'E';
      r.rhs = bl;
    } else {
      r.type = 'G';
      r.rhs = bl;
      r.range = bu - bl;
    }
  } else if (lo) {
    r.type = 'G';
    r.rhs = bl;
  } else if (up) {
    r.type = 'L';
    r.rhs = bu;
  }
  return r;
}

// Owns the environment and model of one run.
struct Scope {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  ~Scope() {
    if (model) ZQdeleteModel(&model);
    if (env) ZQdeleteEnv(&env);
  }
};

void run_simplex(const msk_task_s *t, tarvo_msk::SimplexRun &run) {
  using tarvo_msk::SimplexRun;
  const int m = t->numcon, n = t->numvar;
  run.outcome = SimplexRun::kStopped;
  run.error = 0;
  run.iterations = 0;
  run.used_dual = false;
  Scope sc;
  int rc = 0;
  sc.env = ZQcreateEnv(&rc, nullptr);
  if (!sc.env) {
    run.error = rc ? rc : ZQERR_OUT_OF_MEMORY;
    return;
  }
  sc.model = ZQcreateModel(sc.env, &rc);
  if (!sc.model) {
    run.error = rc ? rc : ZQERR_OUT_OF_MEMORY;
    return;
  }
  ZQmodel *model = sc.model;
  std::vector<RowForm> rows(static_cast<size_t>(m));
  std::vector<char> types(static_cast<size_t>(m) + 1, 'N');
  std::vector<double> rhs(static_cast<size_t>(m) + 1, 0.0), lb(n + 1), ub(n + 1), cost(n + 1);
  std::vector<int> beg(n + 1, 0), len(n + 1, 0), ind;
  std::vector<double> val;
  for (int i = 0; i < m; ++i) {
    rows[i] = row_form(t->bkc[i], t->blc[i], t->buc[i]);
    types[i] = rows[i].type;
    rhs[i] = rows[i].rhs;
  }
  for (int j = 0; j < n; ++j) {
    lb[j] = has_lo(t->bkx[j]) && t->blx[j] > -kInf ? t->blx[j] : -kInf;
    ub[j] = has_up(t->bkx[j]) && t->bux[j] < kInf ? t->bux[j] : kInf;
    cost[j] = t->c[j];
    beg[j] = static_cast<int>(ind.size());
    for (const auto &e : t->acol[j]) {
      if (e.second == 0.0) continue;
      ind.push_back(e.first);
      val.push_back(e.second);
    }
    len[j] = static_cast<int>(ind.size()) - beg[j];
  }
  beg[n] = static_cast<int>(ind.size());
  ind.push_back(0);
  val.push_back(0.0);
  const int sense = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? ZQ_MAX : ZQ_MIN;
  rc = ZQloadLPData(model, m, n, sense, t->cfix, cost.data(), rhs.data(), types.data(), beg[n],
                    beg.data(), len.data(), val.data(), ind.data(), lb.data(), ub.data());
  if (rc) {
    run.error = rc;
    return;
  }
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  if (run.iter_limit >= 0) ZQsetModelDouParameter(model, ZQ_DPARAM_LP_ITRLMT, run.iter_limit);
  if (run.time_limit >= 0) ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_TIMLMT, run.time_limit);

  glp *g = spx_lpini_model(model, &rc);
  if (!g) {
    run.error = rc ? rc : ZQERR_OUT_OF_MEMORY;
    return;
  }
  model->glp_ = g;  // the model releases it
  // Two-sided rows: the slack's upper bound follows the row scale.
  for (int i = 0; i < m; ++i) {
    if (rows[i].range <= 0) continue;
    const int k = g->n + i;
    const double u = rows[i].range * (g->scale && g->rscal ? g->rscal[i] : 1.0);
    g->cub[k] = u;
    g->cub0[k] = u;
  }
  g->tstart = lt_get_realtime();
  g->dualmode = run.method == SimplexRun::kPrimal ? 0 : 1;
  // Starting keys: basic items in any order, the others at the bound their
  // key names; a two-sided row may start at its upper end.
  if (run.start.size() == static_cast<size_t>(m + n)) {
    std::vector<int> cst(n + 1, -1), rst(m + 1, -1);
    int pos = 0;
    for (int j = 0; j < n; ++j) {
      const int k = run.start[m + j];
      if (k == MSK_SK_BAS)
        cst[j] = pos++;
      else if (k == MSK_SK_UPR && ub[j] < kInf)
        cst[j] = -2;
      else if ((k == MSK_SK_LOW || k == MSK_SK_FIX) && lb[j] > -kInf)
        cst[j] = -1;
      else
        cst[j] = lb[j] <= -kInf && ub[j] >= kInf ? -3 : -4;
    }
    for (int i = 0; i < m; ++i)
      if (run.start[i] == MSK_SK_BAS) rst[i] = pos++;
    int nb = 0;
    if (pos == m && zqi_load_basis(g, rst.data(), m, cst.data(), n, &nb) == 0 && nb == m) {
      g->nobasis = 0;
      for (int i = 0; i < m; ++i)
        if (rows[i].range > 0 && rst[i] < 0 && run.start[i] == MSK_SK_UPR) g->cbas[g->n + i] = -2;
    } else {
      // Not a basis of the model: start cold.
      g->nobasis = 1;
    }
  }
  run.used_dual = g->dualmode == 1;
  rc = zqi_spx_solve(g, model, -1);
  g = model->glp_;
  if (g) {
    run.iterations = static_cast<int64_t>(g->iter);
    run.used_dual = run.used_dual || g->dualmode == 1;
  }
  // A run stopped by its limits still leaves its basis.
  if (rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT) rc = 0;
  if (rc) {
    run.error = rc;
    return;
  }
  if (!g) {
    run.error = ZQERR_INTERNAL_ERROR;
    return;
  }
  switch (g->xstat) {
    case XSTAT_OPT:
      run.outcome = SimplexRun::kOptimal;
      break;
    case XSTAT_INFEAS:
      run.outcome = SimplexRun::kInfeasible;
      break;
    case XSTAT_UNBND:
      run.outcome = SimplexRun::kUnbounded;
      break;
    case XSTAT_ITRLIM:
      run.outcome = SimplexRun::kIterLimit;
      break;
    case XSTAT_TIMLIM:
      run.outcome = SimplexRun::kTimeLimit;
      break;
    default:
      run.outcome = SimplexRun::kStopped;
      break;
  }
  std::vector<int> cbas(n + 1), rbas(m + 1);
  run.xx.assign(n, 0.0);
  if (ZQgetBasis(model, cbas.data(), rbas.data()) != 0 ||
      (n > 0 && ZQgetPrimalSolution(model, run.xx.data()) != 0)) {
    run.keys.clear();
    return;
  }
  run.keys.assign(m + n, MSK_SK_UNK);
  for (int j = 0; j < n; ++j) {
    const int s = cbas[j];
    int &k = run.keys[m + j];
    if (s >= 0)
      k = MSK_SK_BAS;
    else if (s == -1 && lb[j] > -kInf)
      k = lb[j] == ub[j] ? MSK_SK_FIX : MSK_SK_LOW;
    else if (s == -2 && ub[j] < kInf)
      k = lb[j] == ub[j] ? MSK_SK_FIX : MSK_SK_UPR;
    else
      k = MSK_SK_SUPBAS;
  }
  for (int i = 0; i < m; ++i) {
    const int s = rbas[i];
    int &k = run.keys[i];
    const char ty = rows[i].type;
    if (s >= 0)
      k = MSK_SK_BAS;
    else if (ty == 'E')
      k = MSK_SK_FIX;
    else if (ty == 'L')
      k = MSK_SK_UPR;
    else if (ty == 'G')
      k = s == -2 && rows[i].range > 0 ? MSK_SK_UPR : MSK_SK_LOW;
    else
      k = MSK_SK_SUPBAS;
  }
}

void runner(const msk_task_s *t, tarvo_msk::SimplexRun &run) {
  try {
    run_simplex(t, run);
  } catch (const std::bad_alloc &) {
    run.outcome = tarvo_msk::SimplexRun::kStopped;
    run.error = ZQERR_OUT_OF_MEMORY;
  }
}

}  // namespace

void msk_simplex_hook_install() { tarvo_msk::set_simplex_runner(&runner); }

// Column generation over a restricted master LP (Dantzig-Wolfe form) that
// bounds one node of branch and price. Each master column is a point of
// one block's sub-model (a proposal); the master rows are the linking rows
// and one convexity row per block. The linking rows' duals are Lagrange
// multipliers u: every block is priced by solving its sub-model with costs
// c - u A, in parallel, and L(u) = u b + sum of the blocks' optima is a
// valid lower bound of the node whenever every block was solved to
// optimality, so the node's bound is the best such value. Phase 1 finds
// master columns with zero artificials; the node is infeasible when no
// block prices out and the artificials stay positive. Optionally a box
// step keeps the multipliers near their last values during phase 2, and the
// sub-MIPs first run under an iteration limit of their own; both are lifted
// before the phase may end, so the verdicts stay exact. Every solve carries
// the run's callback (iteration totals and limits, stop); the blocks are
// priced in parallel while thread 0 keeps the run's poll.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "decomp/bnp.h"
#include "model/model.h"

namespace {

constexpr double kInfinity = 1e30;
constexpr double kPhase1Done = 1e-8;    // master objective of a feasible phase 1
constexpr double kPriceTol = 1e-9;      // reduced costs below -kPriceTol (relative) enter
constexpr int kMaxRounds = 2000;        // pricing rounds of one node at most
constexpr double kFeasTol = 1e-6;
constexpr double kIntTol = 1e-6;
constexpr int kStatusOptimal = 1, kStatusBasicOptimal = 2, kStatusInfeasible = 3;
constexpr int kMethodFree = 0;
constexpr double kPenaltyScale = 1e4;   // artificial cost per largest proposal cost
constexpr int kMasterLost = -1;         // no verdict: a master or block solve failed numerically

bool optimal(int s) { return s == kStatusOptimal || s == kStatusBasicOptimal; }
bool has_point(int s) { return optimal(s) || s == ZQ_STATUS_FEASIBLE; }

// A model loaded from column-wise arrays, silent and single-threaded.
ZQmodel *load_model(ZQenv *env, int m, int n, const std::vector<double> &cost,
                    const std::vector<double> &rhs, const std::string &rtype,
                    const std::vector<int> &beg, const std::vector<int> &rows,
                    const std::vector<double> &vals, const std::vector<double> &lb,
                    const std::vector<double> &ub, const std::string &ctype, int *rc) {
  ZQmodel *md = ZQcreateModel(env, rc);
  if (!md) return nullptr;
  std::vector<int> r = rows;
  std::vector<double> v = vals;
  r.push_back(0), v.push_back(0.0);
  *rc = ZQloadLPData(md, m, n, 1, 0.0, cost.data(), rhs.data(), rtype.c_str(), beg.back(),
                     beg.data(), nullptr, v.data(), r.data(), lb.data(), ub.data());
  if (!*rc && ctype.find_first_not_of('C') != std::string::npos) *rc = ZQloadVarType(md, ctype.c_str());
  for (int id : {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL})
    if (!*rc) ZQsetModelIntParameter(md, id, 0);
  if (!*rc) ZQsetModelIntParameter(md, ZQ_IPARAM_NUM_THREADS, 1);
  if (*rc) ZQdeleteModel(&md);
  return md;
}

int build_block(BnpMaster *bm, int b, ZQmodel **out) {
  const bnp_working &w = bm->w;
  const auto &cols = bm->bcols[b], &rows = bm->brows[b];
  std::vector<int> rowpos(static_cast<size_t>(w.m), -1);
  for (size_t k = 0; k < rows.size(); ++k) rowpos[rows[k]] = static_cast<int>(k);
  std::vector<double> cost(cols.size(), 0.0), lb, ub, rhs, vals;
  std::vector<int> beg{0}, idx;
  std::string rtype, ctype;
  for (int r : rows) rhs.push_back(w.rhs[r]), rtype.push_back(w.rtype[r]);
  for (int j : cols) {
    for (int p = w.beg[j]; p < w.beg[j + 1]; ++p)
      if (rowpos[w.rows[p]] >= 0) idx.push_back(rowpos[w.rows[p]]), vals.push_back(w.vals[p]);
    beg.push_back(static_cast<int>(idx.size()));
    lb.push_back(w.lb[j]), ub.push_back(w.ub[j]), ctype.push_back(w.ctype[j]);
  }
  int rc = 0;
  *out = load_model(bm->model->env, static_cast<int>(rows.size()), static_cast<int>(cols.size()),
                    cost, rhs, rtype, beg, idx, vals, lb, ub, ctype, &rc);
  if (!rc) rc = ZQsetCallback(*out, SubCallback, bm);
  return rc;
}

int build_master(BnpMaster *bm) {
  const int L = bm->L, K = bm->K;
  bm->nfixed = 2 * L + K;
  std::vector<double> cost(static_cast<size_t>(bm->nfixed), 1.0), lb(cost.size(), 0.0), ub,
      rhs, vals;
  std::vector<int> beg{0}, rows;
  std::string rtype;
  for (int i = 0; i < L; ++i) {
    rhs.push_back(bm->w.rhs[bm->link_rows[i]]);
    rtype.push_back(bm->w.rtype[bm->link_rows[i]]);
  }
  for (int b = 0; b < K; ++b) rhs.push_back(1.0), rtype.push_back('E');
  for (int i = 0; i < L; ++i)
    for (double s : {1.0, -1.0}) {
      rows.push_back(i), vals.push_back(s), beg.push_back(static_cast<int>(rows.size()));
      ub.push_back(kInfinity);
    }
  for (int b = 0; b < K; ++b) {
    rows.push_back(L + b), vals.push_back(1.0), beg.push_back(static_cast<int>(rows.size()));
    ub.push_back(1.0);
  }
  int rc = 0;
  bm->master = load_model(bm->model->env, L + K, bm->nfixed, cost, rhs, rtype, beg, rows, vals,
                          lb, ub, std::string(static_cast<size_t>(bm->nfixed), 'C'), &rc);
  if (!rc) rc = ZQsetCallback(bm->master, SubCallback, bm);
  return rc;
}

// What is left of a run-wide iteration limit for the next solve: -1 none,
// else the remainder (negative once the limit is passed, 0 when used up).
double remainder(double limit, double used) { return limit < 0.0 ? -1.0 : limit - used; }

// The run's time and iteration remainders as limits of one solve: 0, 2017 or
// 2016 when a remainder is already spent.
int set_solve_limits(BnpMaster *bm, ZQmodel *md, bool mip) {
  const double left = bnp_time_left(*bm);
  if (left == 0.0) return ZQERR_TIME_LIMIT;
  double used_sim = 0.0, used_ipm = 0.0;
  bnp_host_totals(*bm, &used_sim, &used_ipm);
  const double sim = remainder(bm->itrlim_sim, used_sim);
  const double ipm = remainder(bm->itrlim_ipm, used_ipm);
  if ((bm->itrlim_sim >= 0.0 && sim < 0.0) || (bm->itrlim_ipm >= 0.0 && ipm < 0.0))
    return ZQERR_ITER_LIMIT;
  if (left > 0.0) ZQsetModelDouParameter(md, mip ? ZQ_DPARAM_MIP_TIMLIM : ZQ_DPARAM_SOLVER_TIMLMT, left);
  // A spent remainder is not handed down: the solve then runs until the
  // run's own test sees an iteration above the limit (a solve that makes
  // none, a simplex solve under a barrier limit say, is not stopped).
  if (sim > 0.0)
    ZQsetModelDouParameter(md, mip ? ZQ_DPARAM_MIP_ITRLIM_SIM : ZQ_DPARAM_LP_ITRLMT, sim);
  if (ipm > 0.0) {
    if (mip) ZQsetModelDouParameter(md, ZQ_DPARAM_MIP_ITRLIM_IPM, ipm);
    else ZQsetModelIntParameter(md, ZQ_IPARAM_IPM_MAX_ITERATIONS, static_cast<int>(std::min(ipm, 2147483647.0)));
  }
  return 0;
}

// The run's own stop reasons come before a solve's answer.
int run_stop(BnpMaster *bm, int rc) {
  if (bm->time_hit.load()) return ZQERR_TIME_LIMIT;
  if (bm->iter_hit.load() || bnp_iter_limits_passed(bm)) return ZQERR_ITER_LIMIT;
  return rc;
}

// One block's answer to a price vector.
struct block_price {
  int rc = 0;
  int status = 0;
  double z = 0.0;              // value of the point found (the proposal's reduced cost)
  double zb = 0.0;             // proven lower bound of the priced sub-model
  std::vector<double> x;       // its point
};

// Costs c - u A of block b (c zero in phase 1).
std::vector<double> priced_costs(const BnpMaster &bm, int b, const std::vector<double> &u,
                                 bool phase1) {
  const bnp_working &w = bm.w;
  std::vector<double> c;
  for (int j : bm.bcols[b]) {
    double d = phase1 ? 0.0 : w.cost[j];
    for (int p = w.beg[j]; p < w.beg[j + 1]; ++p)
      if (bm.link_pos[w.rows[p]] >= 0) d -= u[bm.link_pos[w.rows[p]]] * w.vals[p];
    c.push_back(d);
  }
  return c;
}

void solve_block(BnpMaster *bm, int b, const std::vector<double> &u, bool phase1,
                 block_price *out) {
  if (int rc = set_solve_limits(bm, bm->sub[b], bm->int_kind != 0)) {
    out->rc = rc;
    return;
  }
  ZQmodel *s = bm->sub[b];
  const std::vector<double> c = priced_costs(*bm, b, u, phase1);
  const int n = static_cast<int>(c.size());
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[j] = j;
  out->rc = ZQmodifyObjective(s, n, idx.data(), c.data());
  if (out->rc) return;
  out->x.assign(static_cast<size_t>(n), 0.0);
  if (bm->int_kind) {
    out->rc = ZQsolveMIPSerial(s, &out->status);
    // A sub-MIP stopped by the sub-model iteration limit still offers its
    // point as a column; it proves no bound.
    if (out->rc == ZQERR_ITER_LIMIT && bm->sub_itrlmt >= 0 && !bm->iter_hit.load()) {
      out->rc = 0;
      if (out->status != ZQ_STATUS_FEASIBLE) out->status = ZQ_STATUS_UNKNOWN;
    }
    if (!out->rc && has_point(out->status)) out->rc = ZQgetMIPPrimalSolution(s, out->x.data());
  } else {
    out->rc = ZQoptimize(s, kMethodFree, &out->status);
    if (!out->rc && optimal(out->status)) out->rc = ZQgetPrimalSolution(s, out->x.data());
  }
  bnp_count_solve(bm, s, true);
  out->z = 0.0;
  for (int j = 0; j < n; ++j) out->z += c[j] * out->x[j];
  // A sub-MIP stops within its gap tolerance: the bound it proved, not the
  // point's value, keeps the Lagrangean value a valid bound.
  out->zb = out->z;
  double bb = out->z;
  if (bm->int_kind && optimal(out->status) && model_get_info(s, ZQ_DINFO_MIP_BESTBOUND, &bb) == 0)
    out->zb = std::min(out->z, bb);
}

// What one pricing step leaves for its caller besides the blocks' answers.
struct price_step {
  std::atomic<int> error{0};       // first failure of a block (a lost race changes only which)
  std::atomic<int> infeasible{0};  // a block has no point: the node is infeasible
};

constexpr int kWatchPauseMicros = 200;  // pause of thread 0 between polls of its watch

// Thread 0 of a multi-threaded step keeps the run's poll going (only it may
// reach the host's callback) until every block is done or the step fails.
void watch_blocks(BnpMaster *bm, price_step *step, const std::atomic<int> *done) {
  for (;;) {
    if (step->error.load() || step->infeasible.load()) {
      bm->stop.store(1);
      return;
    }
    bool busy = false;
    for (int b = 0; b < bm->K && !busy; ++b) busy = done[b].load() == 0;
    const int r = bnp_timelapsed(bm);
    if (r < 0) step->error.store(ZQERR_USER_INTERRUPT);
    if (r > 0) step->error.store(ZQERR_TIME_LIMIT);
    if (!busy) return;
    timespec pause{0, kWatchPauseMicros * 1000L};
    nanosleep(&pause, nullptr);
  }
}

void log_block(BnpMaster *bm, int b, const block_price &r, bool added) {
  constexpr int kBlockLines = 4;
  if (bm->print_level < kBlockLines || !bm->model->cb_log) return;
#pragma omp critical(bnpLog)
  ZQlogmod(bm->model, 1, "\n          SubModel %d Obj = %f %s", b + 1, r.z, added ? "(added)" : " ");
}

// Prices block b on the calling thread; a failure or a block without point
// stops the other blocks' solves.
void price_one(BnpMaster *bm, int b, const std::vector<double> &u, bool phase1, int t,
               price_step *step, block_price *res) {
  const double t0 = bnp_thread_seconds();
  solve_block(bm, b, u, phase1, res);
  if (res->rc == ZQERR_USER_INTERRUPT && bm->stop.load() && !bm->interrupted.load()) {
    res->rc = ZQERR_NUMERIC_INSTABILITY;  // stopped for another block's sake: no answer
  } else if (res->rc && res->rc != ZQERR_NUMERIC_INSTABILITY) {
    step->error.store(res->rc);
    bm->stop.store(1);
  } else if (!res->rc && res->status == kStatusInfeasible) {
    step->infeasible.store(1);
    bm->stop.store(1);
  }
  if (ZQmipsol *h = bm->model->mipsol; h && h->thread_load && t < h->mip_threads)
    h->thread_load[t] += bnp_thread_seconds() - t0;
}

// Prices every block in parallel, one block at a time per thread.
int price_blocks(BnpMaster *bm, const std::vector<double> &u, bool phase1,
                 std::vector<block_price> &res, bool *infeasible) {
  price_step step;
  bm->stop.store(0);
  res.assign(static_cast<size_t>(bm->K), block_price{});
  std::vector<std::atomic<int>> done(static_cast<size_t>(bm->K));
  for (auto &d : done) d.store(0);
  if (ZQmipsol *h = bm->model->mipsol) h->mip_threads = bm->nthreads;
#pragma omp parallel for schedule(dynamic, 1) num_threads(bm->nthreads)
  for (int b = 0; b < bm->K; ++b) {
    // Without a team of threads the loop runs alone and keeps no watch.
    const bool watch = omp_get_num_threads() > 1;
    const int t = watch ? omp_get_thread_num() : 0;
    if (!step.error.load() && !step.infeasible.load()) price_one(bm, b, u, phase1, t, &step, &res[b]);
    else res[b].rc = ZQERR_NUMERIC_INSTABILITY;  // skipped
    done[b].store(1);
    if (watch && t == 0) watch_blocks(bm, &step, done.data());
  }
  // The stop belongs to this step: the solves after it run again.
  bm->stop.store(0);
  *infeasible = step.infeasible.load() != 0;
  if (bm->time_hit.load()) return ZQERR_TIME_LIMIT;
  if (bm->iter_hit.load() || bnp_iter_limits_passed(bm)) return ZQERR_ITER_LIMIT;
  if (*infeasible) return 0;
  return step.error.load();
}

// Linking-row activity of a block-local point.
std::vector<double> link_activity(const BnpMaster &bm, int b, const std::vector<double> &x) {
  std::vector<double> a(static_cast<size_t>(bm.L), 0.0);
  const bnp_working &w = bm.w;
  for (size_t k = 0; k < bm.bcols[b].size(); ++k) {
    const int j = bm.bcols[b][k];
    for (int p = w.beg[j]; p < w.beg[j + 1]; ++p)
      if (bm.link_pos[w.rows[p]] >= 0) a[bm.link_pos[w.rows[p]]] += w.vals[p] * x[k];
  }
  return a;
}

bool inside(const BnpMaster &bm, int b, const std::vector<double> &x,
            const std::vector<double> &lb, const std::vector<double> &ub) {
  for (size_t k = 0; k < bm.bcols[b].size(); ++k) {
    const int j = bm.bcols[b][k];
    if (x[k] < lb[j] - kFeasTol || x[k] > ub[j] + kFeasTol) return false;
  }
  return true;
}

int add_proposal(BnpMaster *bm, int b, std::vector<double> x, bool phase1) {
  const std::vector<double> a = link_activity(*bm, b, x);
  double cost = 0.0;
  for (size_t k = 0; k < x.size(); ++k) cost += bm->w.cost[bm->bcols[b][k]] * x[k];
  std::vector<int> rows;
  std::vector<double> vals;
  for (int i = 0; i < bm->L; ++i)
    if (a[i] != 0.0) rows.push_back(i), vals.push_back(a[i]);
  rows.push_back(bm->L + b), vals.push_back(1.0);
  const int beg[2] = {0, static_cast<int>(rows.size())};
  const double c = phase1 ? 0.0 : cost, lo = 0.0, up = 1.0;
  if (int rc = ZQaddVariables(bm->master, 1, nullptr, nullptr, beg, nullptr, vals.data(),
                              rows.data(), &c, &lo, &up))
    return rc;
  bm->pool.push_back(std::move(x));
  bm->pool_block.push_back(b);
  bm->pool_cost.push_back(cost);
  return 0;
}

// Master column costs and upper bounds for a phase and a node. Phase 2
// fixes the artificials at zero; when that master proves numerically
// infeasible the artificials come back with a large cost instead (the
// Lagrangean bound stays valid for any multipliers).
enum class master_mode { phase1, phase2, penalised };

double penalty_cost(const BnpMaster &bm) {
  double c = 0.0;
  for (double v : bm.pool_cost) c = std::max(c, std::fabs(v));
  return kPenaltyScale * (1.0 + c);
}

int set_master_phase(BnpMaster *bm, master_mode mode, const std::vector<double> &lb,
                     const std::vector<double> &ub) {
  const bool phase1 = mode == master_mode::phase1;
  const double art_cost = mode == master_mode::penalised ? penalty_cost(*bm) : 1.0;
  const int np = static_cast<int>(bm->pool.size()), nt = bm->nfixed + np;
  std::vector<int> idx(static_cast<size_t>(nt));
  std::vector<double> c(static_cast<size_t>(nt)), up(static_cast<size_t>(nt));
  for (int j = 0; j < nt; ++j) idx[j] = j;
  for (int j = 0; j < bm->nfixed; ++j) {
    c[j] = art_cost;
    const bool linking = j < 2 * bm->L;
    // Under the box step the linking artificials stay open (their costs keep
    // the duals in the box); the convexity artificials close.
    if (mode != master_mode::phase2) up[j] = linking ? kInfinity : 1.0;
    else up[j] = linking && bm->box_size > 0.0 ? kInfinity : 0.0;
  }
  for (int k = 0; k < np; ++k) {
    c[bm->nfixed + k] = phase1 ? 0.0 : bm->pool_cost[k];
    up[bm->nfixed + k] = inside(*bm, bm->pool_block[k], bm->pool[k], lb, ub) ? 1.0 : 0.0;
  }
  if (int rc = ZQmodifyObjective(bm->master, nt, idx.data(), c.data())) return rc;
  return ZQmodifyUpperBounds(bm->master, nt, idx.data(), up.data());
}

int set_block_bounds(BnpMaster *bm, const std::vector<double> &lb, const std::vector<double> &ub) {
  for (int b = 0; b < bm->K; ++b) {
    const int n = static_cast<int>(bm->bcols[b].size());
    std::vector<int> idx(static_cast<size_t>(n));
    std::vector<double> l, u;
    for (int k = 0; k < n; ++k) idx[k] = k, l.push_back(lb[bm->bcols[b][k]]), u.push_back(ub[bm->bcols[b][k]]);
    if (int rc = ZQmodifyLowerBounds(bm->sub[b], n, idx.data(), l.data())) return rc;
    if (int rc = ZQmodifyUpperBounds(bm->sub[b], n, idx.data(), u.data())) return rc;
  }
  return 0;
}

struct master_duals {
  double z = 0.0;
  std::vector<double> u, mu;   // linking-row and convexity-row duals
};

int solve_master(BnpMaster *bm, master_duals *d, int *status) {
  if (int rc = set_solve_limits(bm, bm->master, false)) return rc;
  int rc = ZQoptimize(bm->master, kMethodFree, status);
  if (bm->master->sol) bm->call_simplex += bm->master->sol->sim_iter;
  bnp_count_solve(bm, bm->master, true);
  if ((rc = run_stop(bm, rc))) return rc;
  if (!optimal(*status)) return 0;
  std::vector<double> y(static_cast<size_t>(bm->L + bm->K));
  if (int rc = ZQgetDualSolution(bm->master, y.data())) return rc;
  model_get_info(bm->master, ZQ_DINFO_POBJ, &d->z);
  d->u.assign(y.begin(), y.begin() + bm->L);
  d->mu.assign(y.begin() + bm->L, y.end());
  // Multipliers of the right sign keep L(u) a valid bound.
  for (int i = 0; i < bm->L; ++i) {
    const char t = bm->w.rtype[bm->link_rows[i]];
    if (t == 'L') d->u[i] = std::min(d->u[i], 0.0);
    if (t == 'G') d->u[i] = std::max(d->u[i], 0.0);
  }
  return 0;
}

// The box step: the artificials of each linking row are priced so that the
// next master duals stay within delta of u (the centre).
int set_box(BnpMaster *bm, const std::vector<double> &u) {
  std::vector<int> idx;
  std::vector<double> c;
  for (int i = 0; i < bm->L; ++i) {
    double first = 0.0, second = 0.0;
    bnp_box_costs(bm->w.rtype[bm->link_rows[i]], u[i], bm->box_size, &first, &second);
    idx.push_back(2 * i), c.push_back(first);
    idx.push_back(2 * i + 1), c.push_back(second);
  }
  if (idx.empty()) return 0;
  return ZQmodifyObjective(bm->master, static_cast<int>(idx.size()), idx.data(), c.data());
}

// The linking artificials closed again at cost 1: the box is off.
int drop_box(BnpMaster *bm) {
  const int n = 2 * bm->L;
  if (n == 0) return 0;
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[j] = j;
  const std::vector<double> one(static_cast<size_t>(n), 1.0), zero(static_cast<size_t>(n), 0.0);
  if (int rc = ZQmodifyObjective(bm->master, n, idx.data(), one.data())) return rc;
  return ZQmodifyUpperBounds(bm->master, n, idx.data(), zero.data());
}

// Box centres before the first phase-2 master solve: +1 on "G" rows, -1 else.
std::vector<double> box_centres(const BnpMaster &bm) {
  std::vector<double> u(static_cast<size_t>(bm.L));
  for (int i = 0; i < bm.L; ++i) u[i] = bm.w.rtype[bm.link_rows[i]] == 'G' ? 1.0 : -1.0;
  return u;
}

// The MIP iteration limit of every block sub-model (-1 none).
void set_sub_itrlim(BnpMaster *bm, double limit) {
  if (!bm->int_kind) return;
  for (ZQmodel *s : bm->sub) ZQsetModelDouParameter(s, ZQ_DPARAM_MIP_ITRLIM, limit);
}

// One iteration line of the column generation (header every 20 lines).
void log_iteration(BnpMaster *bm, bool phase1, double zmaster, double lag) {
  constexpr int kIterationLines = 3, kHeaderEvery = 20;
  if (bm->print_level < kIterationLines || !bm->model->cb_log) return;
  ZQmodel *h = bm->model;
  const int it = bm->call_iter + 1;
  if (it % kHeaderEvery == 1)
    ZQlogmod(h, 1, "\n%7s%12s%8s%16s%16s%10s%8s", "#LR Itr", "#Simplex", "#Col", "MasterLP Obj",
             "LR Obj", "GAP(%)", "TIME");
  ZQlogmod(h, 1, "\n%7d%12d%8d%16.6e%16.6e%10s%8.2f", it, static_cast<int>(bm->call_simplex),
           bm->call_cols, zmaster, lag, bnp_gap_text(phase1, lag, zmaster).c_str(),
           bnp_seconds_since_start(*bm));
}

// Pricing rounds of one phase; *done reports success of the phase.
int run_phase(BnpMaster *bm, bool phase1, bnp_node_result *out, bool *done) {
  *done = false;
  std::vector<block_price> res;
  bool boxed = !phase1 && bm->box_size > 0.0;
  // In phase 2 the sub-MIPs first run under their iteration limit; the
  // first convergence lifts it and prices again, exactly.
  bool limited = !phase1 && bm->int_kind && bm->sub_itrlmt >= 0.0;
  set_sub_itrlim(bm, limited ? bm->sub_itrlmt : -1.0);
  if (boxed)
    if (int rc = set_box(bm, box_centres(*bm))) return rc;
  for (int round = 0; round < kMaxRounds; ++round) {
    if (int rc = bnp_poll(*bm)) return rc;
    master_duals d;
    int status = 0;
    if (int rc = solve_master(bm, &d, &status)) return rc == ZQERR_NUMERIC_INSTABILITY ? kMasterLost : rc;
    if (!optimal(status)) return kMasterLost;
    if (phase1 && d.z < kPhase1Done) return *done = true, 0;
    if (boxed)
      if (int rc = set_box(bm, d.u)) return rc;
    bool infeasible = false;
    if (int rc = price_blocks(bm, d.u, phase1, res, &infeasible)) return rc;
    if (infeasible) return 0;  // a block without point: node infeasible
    // With a column limit a step in which no block gives a point ends the run.
    int with_point = 0;
    for (const block_price &r : res) with_point += !r.rc && has_point(r.status);
    if (!with_point && bm->col_limit >= 0) {
      ZQlogmod(bm->model, 1, "\nNo submodel returns a solution (%d)", phase1 ? 1 : 2);
      return ZQERR_ITER_LIMIT;
    }
    double lag = 0.0;
    bool exact = true;
    int added = 0;
    for (int i = 0; i < bm->L; ++i) lag += d.u[i] * bm->w.rhs[bm->link_rows[i]];
    for (int b = 0; b < bm->K; ++b) {
      if (res[b].rc == ZQERR_NUMERIC_INSTABILITY) {
        exact = false;  // no answer of this block in this round
        continue;
      }
      if (res[b].rc) return res[b].rc;
      if (!has_point(res[b].status) && bnp_time_up(*bm)) return ZQERR_TIME_LIMIT;
      if (!optimal(res[b].status)) exact = false;
      if (!has_point(res[b].status)) continue;
      lag += res[b].zb;
      const bool enter = res[b].z - d.mu[b] < -kPriceTol * (1.0 + std::fabs(res[b].z));
      log_block(bm, b, res[b], enter);
      if (enter) {
        if (int rc = add_proposal(bm, b, res[b].x, phase1)) return rc;
        ++added;
      }
    }
    log_iteration(bm, phase1, d.z, lag + bm->w.objconst);
    ++bm->call_iter;
    bm->call_cols += added;
    for (int b = 0; b < bm->K; ++b)
      if (ZQmodel *s = bm->sub[b]; !bm->int_kind && s->sol) bm->call_simplex += s->sol->sim_iter;
      else if (s->mipsol) bm->call_simplex += s->mipsol->sim_iter;
    if (!phase1 && exact) out->bound = std::max(out->bound, lag);
    if (bm->col_limit >= 0 && static_cast<double>(bm->pool.size()) > bm->col_limit)
      return ZQERR_COLUMN_LIMIT;
    if (!added) {
      // The box only steadies the duals: the phase ends on the master
      // without it, whose duals give the node's own bound.
      if (boxed) {
        boxed = false;
        if (int rc = drop_box(bm)) return rc;
        continue;
      }
      if (limited) {
        limited = false;
        set_sub_itrlim(bm, -1.0);
        continue;
      }
      // Converged: phase 1 ends with positive artificials (the node is
      // infeasible), phase 2 with the node's bound. Either verdict needs
      // every block solved to optimality.
      if (!exact) return kMasterLost;
      *done = !phase1;
      return 0;
    }
  }
  return ZQERR_ITER_LIMIT;
}

// The point composed from the master's last solution.
int compose(BnpMaster *bm, bnp_node_result *out) {
  const int np = static_cast<int>(bm->pool.size());
  std::vector<double> lam(static_cast<size_t>(bm->nfixed + np));
  if (int rc = ZQgetPrimalSolution(bm->master, lam.data())) return rc;
  out->x.assign(static_cast<size_t>(bm->w.n), 0.0);
  for (int k = 0; k < np; ++k) {
    const double l = lam[bm->nfixed + k];
    if (l == 0.0) continue;
    const int b = bm->pool_block[k];
    for (size_t q = 0; q < bm->bcols[b].size(); ++q) out->x[bm->bcols[b][q]] += l * bm->pool[k][q];
  }
  return 0;
}

}  // namespace

int bnp_build_models(BnpMaster *bm) {
  bm->sub.assign(static_cast<size_t>(bm->K), nullptr);
  for (int b = 0; b < bm->K; ++b)
    if (int rc = build_block(bm, b, &bm->sub[b])) return rc;
  return build_master(bm);
}

void bnp_free_models(BnpMaster *bm) {
  for (ZQmodel *&s : bm->sub)
    if (s) ZQdeleteModel(&s);
  if (bm->master) ZQdeleteModel(&bm->master);
}

double bnp_objective(const bnp_working &w, const std::vector<double> &x) {
  double z = w.objconst;
  for (int j = 0; j < w.n; ++j) z += w.cost[j] * x[j];
  return z;
}

bnp_node bnp_classify(const bnp_working &w, const std::vector<double> &x,
                      const std::vector<double> &lb, const std::vector<double> &ub) {
  std::vector<double> act(static_cast<size_t>(w.m), 0.0);
  bool integral = true;
  for (int j = 0; j < w.n; ++j) {
    if (x[j] < lb[j] - kFeasTol || x[j] > ub[j] + kFeasTol) return bnp_node::infeasible;
    if (w.ctype[j] != 'C' && std::fabs(x[j] - std::round(x[j])) > kIntTol) integral = false;
    for (int p = w.beg[j]; p < w.beg[j + 1]; ++p) act[w.rows[p]] += w.vals[p] * x[j];
  }
  for (int i = 0; i < w.m; ++i) {
    const double tol = kFeasTol * (1.0 + std::fabs(w.rhs[i]));
    const char t = w.rtype[i];
    if ((t == 'L' || t == 'E') && act[i] > w.rhs[i] + tol) return bnp_node::infeasible;
    if ((t == 'G' || t == 'E') && act[i] < w.rhs[i] - tol) return bnp_node::infeasible;
  }
  return integral ? bnp_node::integer : bnp_node::fractional;
}

int bnp_evaluate(BnpMaster *bm, const std::vector<double> &lb, const std::vector<double> &ub,
                 bnp_node_result *out) {
  *out = bnp_node_result{};
  bm->call_iter = bm->call_cols = 0;
  bm->call_simplex = 0.0;
  if (int rc = set_block_bounds(bm, lb, ub)) return rc;
  if (int rc = set_master_phase(bm, master_mode::phase1, lb, ub)) return rc;
  bool done = false;
  int rc = run_phase(bm, true, out, &done);
  if (rc == kMasterLost) return out->kind = bnp_node::unresolved, 0;
  if (rc) return rc;
  if (!done) return 0;  // infeasible node
  if (int rc = set_master_phase(bm, master_mode::phase2, lb, ub)) return rc;
  rc = run_phase(bm, false, out, &done);
  if (rc == kMasterLost) {
    // The penalised retry runs without the box.
    const double box = bm->box_size;
    bm->box_size = 0.0;
    rc = set_master_phase(bm, master_mode::penalised, lb, ub);
    if (!rc) rc = run_phase(bm, false, out, &done);
    bm->box_size = box;
    if (rc && rc != kMasterLost) return rc;
    if (rc == kMasterLost) return out->kind = bnp_node::unresolved, 0;
  }
  if (rc) return rc;
  if (int rc = compose(bm, out)) return rc;
  out->bound += bm->w.objconst;
  out->obj = bnp_objective(bm->w, out->x);
  out->kind = bnp_classify(bm->w, out->x, lb, ub);
  // A point the master composes within the node's bounds is never
  // infeasible; a numerical miss is handled as fractional (branching goes on).
  if (out->kind == bnp_node::infeasible) out->kind = bnp_node::fractional;
  return 0;
}

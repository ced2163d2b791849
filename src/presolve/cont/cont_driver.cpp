// The continuous presolve driver: builds the working copy of a linear model,
// turns inequalities into equalities with slack columns, runs the reduction
// passes to a fixed point with their trace lines and time checks, turns the
// untouched slacks back into inequalities and hands the rest to the
// reduced-model builder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "model/model.h"
#include "presolve/cont/cont_presolve.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kPassInit = 0, kPassSimple = 2, kPassPrimal = 4, kPassDual = 8, kPassDupCol = 32,
              kPassDupRow = 64, kPassElim = 16;

struct cpre_ctx {
  ZQmodel *model;
  int printlevel;
  double timlmt;
  genpre_size *sz;
  int fill;
};

void cpre_log_pass(cpre_ctx &c, const char *tag, int code, bool count) {
  ZQmodel *model = c.model;
  genpre_size *sz = c.sz;
  if (count) ++model->rs_presolve_counts[0];
  model->rs_presolve_counts[1] = code;
  model->rs_presolve_counts[2] = sz->rows;
  model->rs_presolve_counts[3] = sz->cols;
  model->rs_presolve_counts[4] = sz->nnz;
  model->rs_presolve_counts[5] = sz->nints;
  if (c.printlevel <= 0 || !model->cb_log_dispatch) return;
  const lt_time now = lt_get_realtime();
  const lt_time d = lt_diff_time(&now, &sz->start);
  char line[160];
  std::snprintf(line, sizeof line, "\n %s      %6u     %6u     %8u      %.2f", tag,
                static_cast<unsigned>(sz->rows), static_cast<unsigned>(sz->cols),
                static_cast<unsigned>(sz->nnz), lt_get_hsec(d) / 100.0);
  model->cb_log_dispatch(model, line, model->cb_log_data);
}

// 0 go on, 5 time limit, 4 interrupt.
int cpre_time_check(cpre_ctx &c, int force) {
  if (c.model->presolve_running != 1) return 0;
  const int r = timelapsed(c.model, c.sz->start, 12, force, c.timlmt);
  return r > 0 ? 5 : (r < 0 ? 4 : 0);
}

// The simple presolve: rounds of the row pass and the column pass (each
// round at least two inner steps, more while a pass asks for a repeat),
// then the primal pass; a productive primal pass starts another round.
// *status receives 4 or 5 on interrupt or time limit.
int simple_spre(genpredata &g, cont_poststack *ps, cpre_ctx &c, int *changed, int *status,
                int row_only, int level) {
  *status = 0;
  // The row pass asks the clock as it goes: a cascade of singleton rows can
  // take the whole of a large model in one pass.
  struct row_pass_clock {
    cpre_ctx *c;
    int stop;
  } clk{&c, 0};
  const cpre_poll poll{[](void *d) {
                         auto *k = static_cast<row_pass_clock *>(d);
                         return k->stop = cpre_time_check(*k->c, 0);
                       },
                       &clk};
  // Forcing rows when duals are to be rebuilt; otherwise columns whose
  // implied bounds meet, or plain bound tightening when nonlinear columns
  // need no protection.
  auto primal_pass = [&]() {
    if (g.has_basis || g.dualinfo) return check_fors_rows(g, ps, c.sz);
    if (g.protect_nl) return check_fors_vars(g, ps, c.sz);
    return bound_tighing(g, ps, c.sz);
  };
  // An unbounded column found by the row or column pass does not end the
  // presolve before the primal pass has had its say: a model that pass
  // proves infeasible is infeasible, whatever ray it also has.
  const bool with_primal = (level & CPRE_PRIMAL) != 0;
  for (;;) {
    cpre_compact(g);
    int round = 0;
    for (int step = 0;; ++step) {
      const int first = step == 0;
      bool repeat = false;
      int r = check_rows(g, ps, c.sz, first, 0, &poll);
      if (r == -2) {
        if (!with_primal) return -2;
        const int p = primal_pass();
        if (p >= 0 && p <= 2) return -2;
        r = p;
      }
      if (r < 0 || r == 3) return r;
      if (clk.stop) {
        if (r) {
          *changed = 1;
          cpre_log_pass(c, "sp1", kPassSimple, true);
        }
        *status = clk.stop;
        return 0;
      }
      if (r) round = 1;
      if (r == 2) repeat = true;
      if (!row_only) {
        r = check_for_empty_and_singleton_cols(g, ps, c.sz, first);
        if (r < -(g.ncol)) {
          if (!with_primal) return -2;
          const int p = primal_pass();
          return p < 0 || p > 2 ? p : -2;
        }
        if (r < 0) return -1;
        if (r == 3) return 3;
        if (r) round = 1;
        if (r == 2) repeat = true;
      }
      if (step >= 1 && !repeat) break;
      // A step over a large model takes a while: the time limit is looked
      // at between steps too, each step leaving the working copy whole.
      if (int t = cpre_time_check(c, 0)) {
        *status = t;
        return 0;
      }
    }
    if (round) {
      *changed = 1;
      cpre_log_pass(c, "sp1", kPassSimple, true);
      if (int t = cpre_time_check(c, 1)) {
        *status = t;
        return 0;
      }
    }
    const int primal = !row_only && with_primal ? primal_pass() : 0;
    if (c.model->presolve_running == 1) {
      const int t = timelapsed(c.model, c.sz->start, 12, 0, c.timlmt);
      if (t) {
        *status = t > 0 ? 5 : 4;
        return 0;
      }
    }
    if (primal == 3) return 3;
    if (primal < 0) return -1;
    if (primal == 0) return 0;
    cpre_log_pass(c, "spb", kPassPrimal, true);
    if (int t = cpre_time_check(c, 1)) {
      *status = t;
      return 0;
    }
    *changed = 1;
  }
}

int gen_pre_loop(genpredata &g, cont_poststack *ps, cpre_ctx &c, int level, int *out_flag) {
  int result = 0;
  // Free rows go first.
  for (int i = 0; i < g.m; ++i)
    if (cpre_live_row(g, i) && g.rowtype[i] == -2 && !cpre_nl_row(g, i)) {
      if (!genpre_delete_row(i, g, ps, c.sz, 1)) return 3;
      result = 1;
    }
  int st = 0, changed = 0;
  if (level & CPRE_SIMPLE) {
    const int r = simple_spre(g, ps, c, &changed, &st, 0, level);
    if (r) return r;
    if (st) return st;
    if (changed) result = 1;
  }
  int duprow_calls = 0, duprow_limit = 2;
  bool elim_reached = false;
  for (;;) {
    bool reduced = false;
    cpre_compact(g);
    if (level & CPRE_DUALFIX) {
      const int r = genpre_dual_fixing(g, ps, c.sz);
      if (r < 0 || r == 3) return r;
      if (r > 0) {
        cpre_log_pass(c, "sdb", kPassDual, true);
        if (int t = cpre_time_check(c, 1)) return t;
        reduced = true;
      }
    }
    // The duplicate-row and duplicate-column passes both run before the
    // iteration ends on a reduction of either.
    const bool dual_reduced = reduced;
    if (!reduced && (level & CPRE_DUPROW) && duprow_calls <= duprow_limit) {
      const int r = genpre_dup_row(g, ps, c.sz);
      ++duprow_calls;
      if (r < 0) return -1;
      if (r == 3) return 3;
      if (r > 0) {
        cpre_log_pass(c, "drp", kPassDupRow, true);
        if (int t = cpre_time_check(c, 1)) return t;
        reduced = true;
      }
    }
    if (!dual_reduced && (level & CPRE_DUPCOL)) {
      const int r = genpre_dup_col(g, ps, c.sz);
      if (r < 0 || r == 3) return r;
      if (r > 0) {
        cpre_log_pass(c, "dcp", kPassDupCol, true);
        if (int t = cpre_time_check(c, 1)) return t;
        reduced = true;
      }
    }
    // The first time the iteration reaches the eliminator, a round of the
    // row pass alone goes before it; a change ends the iteration.
    if (!reduced && (level & CPRE_ELIM) && !elim_reached) {
      elim_reached = true;
      if (level & CPRE_SIMPLE) {
        int row_changed = 0;
        const int r = simple_spre(g, ps, c, &row_changed, &st, 1, level);
        if (r) return r;
        if (st) return st;
        if (row_changed) reduced = true;
      }
    }
    if (!reduced && (level & CPRE_ELIM)) {
      int infeasible = 0;
      struct elim_clock {
        cpre_ctx *c;
        int stop;
      } clk{&c, 0};
      const cpre_poll poll{[](void *d) {
                             auto *k = static_cast<elim_clock *>(d);
                             return k->stop = cpre_time_check(*k->c, 0);
                           },
                           &clk};
      const int r = genpre_eliminator(g, ps, c.sz, c.fill, &infeasible, &poll);
      if (infeasible || r < 0) return -1;
      if (r == 3) return 3;
      if (clk.stop) {
        if (r > 0) cpre_log_pass(c, "eli", kPassElim, true);
        return clk.stop;
      }
      if (r > 0) {
        duprow_limit = std::max(duprow_limit, duprow_calls);
        cpre_log_pass(c, "eli", kPassElim, true);
        if (int t = cpre_time_check(c, 1)) return t;
        reduced = true;
      }
    }
    if (!reduced) break;
    *out_flag = 1;
    result = 1;
    if (level & CPRE_SIMPLE) {
      changed = 0;
      const int r = simple_spre(g, ps, c, &changed, &st, 0, level);
      if (r) return r;
      if (st) return st;
    }
  }
  const int r = check_rows(g, ps, c.sz, 1, 1);
  if (r == 3) return 3;
  if (r > 0) {
    *out_flag = 1;
    result = 1;
    cpre_log_pass(c, "sp1", kPassSimple, true);
    if (int t = cpre_time_check(c, 1)) return t;
  }
  return result;
}

}  // namespace

void cont_poststack_free(cont_poststack *ps) {
  if (!ps) return;
  deallocate_poststack(&ps->st);
  std::free(ps->extra_x);
  std::free(ps->extra_d);
  std::free(ps->extra_bas);
  std::memset(static_cast<void *>(ps), 0, sizeof(*ps));
}

// A record left resident on a model goes with the model's presolve memory.
void cont_resident_release(void *record) {
  auto *ps = static_cast<cont_poststack *>(record);
  cont_poststack_free(ps);
  std::free(ps);
}

int cpre_load_model(genpredata &g, ZQmodel *model, int basis_mode, int lp_route) {
  const int n = model->nvars, m = model->ncons;
  const SplexPam *sp = model->SplexPam_;
  g.n = n;
  g.m = m;
  g.ztol = std::max(1e-10, sp->lp_aij_zerotol);
  g.feastol = run_solver_feastol(model);
  g.opttol = sp->solver_opttol;
  g.sense = model->objsense == ZQ_MAX ? -1.0 : 1.0;
  g.objconst = model->objconst;
  int l = 0;
  g.rowtype.assign(m, 0);
  for (int i = 0; i < m; ++i) {
    const char t = model->contype[i];
    g.rowtype[i] = t == 'E' ? 0 : t == 'L' ? 1 : t == 'G' ? -1 : -2;
    if (t != 'E') ++l;
  }
  g.slack_cap = l;
  const int nc = n + l;
  g.ncol = n;
  g.lb.assign(nc, 0);
  g.ub.assign(nc, 0);
  g.cost.assign(nc, 0);
  g.colcnt.assign(nc, -1);
  g.col.assign(nc, {});
  g.slack2row.assign(nc, 0);
  g.rhs.assign(model->rhs, model->rhs + m);
  g.rowflag.assign(m, 0);
  g.rowlen.assign(m, 0);
  g.row.assign(m, {});
  g.row2slack.assign(m, 0);
  std::vector<int> cnt(m, 0);
  for (int j = 0; j < n; ++j) {
    g.lb[j] = model->lb[j];
    g.ub[j] = model->ub[j];
    g.cost[j] = model->cost[j];
    const int beg = model->acol_beg[j], end = beg + model->acol_len[j];
    g.col[j].reserve(end - beg);
    for (int p = beg; p < end; ++p)
      if (model->acoef[p] != 0.0) {
        g.col[j].push_back({model->arow[p], model->acoef[p]});
        ++cnt[model->arow[p]];
      }
    g.colcnt[j] = static_cast<int>(g.col[j].size());
  }
  for (int i = 0; i < m; ++i) g.row[i].reserve(cnt[i] + 1), g.rowlen[i] = cnt[i];
  for (int j = 0; j < n; ++j)
    for (const cpre_ent &e : g.col[j]) g.row[e.idx].push_back({j, e.val});
  g.dualinfo = basis_mode == 1 ? 0 : 1;
  g.has_basis = false;
  if (basis_mode == 0) {
    g.cbas.assign(nc, -1);
    g.rbas.assign(m, -1);
    std::vector<int> cb(n), rb(m);
    if (ZQgetBasis(model, cb.data(), rb.data()) == 0) {
      std::copy(cb.begin(), cb.end(), g.cbas.begin());
      g.rbas = rb;
      g.has_basis = true;
    }
  }
  g.tick = 0;
  g.row_tick.assign(m, 0);
  g.seen_full.assign(m, -1);
  g.seen_first.assign(m, -1);
  g.seen_force.assign(m, -1);
  g.seen_sing.assign(nc, -1);
  g.elim_seen.assign(nc, -1);
  g.elim_cnt.assign(nc, 0);
  g.elim_fill.assign(nc, -1);
  g.iwork.assign(nc + m, 0);
  g.dwork.assign(2 * static_cast<size_t>(m) + nc, 0.0);
  // Quadratic terms mark their columns and rows nonlinear; the LP route
  // never sees them.
  g.colnl.clear();
  g.nqnz = g.qobj = g.nlrows = 0;
  if (!lp_route && model->nqc_nnz > 0) {
    g.colnl.assign(nc, 0);
    for (int t = 0; t < model->nqc_nnz; ++t) {
      if (model->qc_val[t] == 0.0) continue;
      const int r = model->qc_entry_row[t];
      g.colnl[model->qc_col1[t]] = 1;
      g.colnl[model->qc_col2[t]] = 1;
      ++g.nqnz;
      if (r < 0) {
        g.qobj = 1;
      } else if (r < m && !(g.rowflag[r] & CPRE_ROW_NONLINEAR)) {
        g.rowflag[r] |= CPRE_ROW_NONLINEAR;
        ++g.nlrows;
      }
    }
  }
  // Nonlinear entries evaluated by callbacks are protected like quadratic
  // ones: their columns and rows are marked nonlinear.
  if (!lp_route && (model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0) && model->nlp_len) {
    if (g.colnl.empty()) g.colnl.assign(nc, 0);
    for (int j = 0; j < n; ++j) {
      if (model->nlp_obj_mark && model->nlp_obj_mark[j] > 0) g.colnl[j] = 1;
      for (int t = 0; t < model->nlp_len[j]; ++t) {
        const int r = model->arow[model->acol_beg[j] + model->nlp_pos[model->nlp_beg[j] + t]];
        g.colnl[j] = 1;
        if (!(g.rowflag[r] & CPRE_ROW_NONLINEAR)) g.rowflag[r] |= CPRE_ROW_NONLINEAR, ++g.nlrows;
      }
    }
  }
  return 0;
}

// gen_pre arguments: the model (read only apart from its presolve progress
// fields), where to return the reduced model, the stack record (zero-filled
// by the caller, who frees it whatever the outcome), the level bits, the
// elimination fill limit, the print level, the time limit (negative: none),
// the status out (0 nothing reduced, 1 reduced model, 2 solved by presolve,
// -1 infeasible, -2 unbounded, -3 the builder failed), the basis mode (0
// read the model's basis, 2 duals without a starting basis, 1 neither), the
// no-types flag, the protect-nonlinear flag, the keep-going flag and the
// route flag (1 for the LP route).
int gen_pre(ZQmodel *model, ZQmodel **reduced, cont_poststack *ps, int level, int fill,
            int printlevel, double timlmt, int *status, int basis_mode, int notypes, int protect_nl,
            int keep_going, int lp_route) {
  (void)notypes;
  ps->level = level;
  ps->lp_route = lp_route;
  if (reduced) *reduced = nullptr;
  if (status) *status = 0;
  if (!model || !reduced || !status) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->cb_log_dispatch) printlevel = 0;
  const int n = model->nvars, m = model->ncons;
  ps->sense = model->objsense == ZQ_MAX ? -1.0 : 1.0;
  if (!allocate_poststack(&ps->st, 3 * n + 3 * m)) return ZQERR_OUT_OF_MEMORY;
  ps->n = n;
  ps->m = m;
  ps->model = model;
  ps->protect_nl = protect_nl;
  // Range rows are inequalities with a bounded slack that the working copy
  // does not carry: such a model is left to the solve as it is.
  if (model->rng_val)
    for (int i = 0; i < m; ++i)
      if (model->rng_val[i] != 0.0) return 0;
  int result = 0;
  try {
    genpredata g;
    if (int rc = cpre_load_model(g, model, basis_mode, lp_route)) return rc;
    g.ps = ps;
    g.protect_nl = protect_nl;
    // Models with nonlinear parts (quadratic, conic, set or general
    // nonlinear data; none on the LP route) keep the eliminator's fill small.
    const bool nonlinear_parts =
        !lp_route && (model->nqc_nnz > 0 || model->ncones > 0 || model->nsets > 0 ||
                      model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0);
    if (nonlinear_parts && fill > 100) fill = std::max(100, fill / 10);
    ps->basis = g.dualinfo;
    ps->status = 0;
    if (level == 0) return 0;

    genpre_size sz{};
    sz.model = model;
    sz.start = model->sol ? model->sol->solve_time : lt_get_realtime();
    sz.rows = m;
    sz.cols = n;
    for (int j = 0; j < n; ++j) sz.nnz += g.colcnt[j];
    cpre_ctx c{model, printlevel, timlmt, &sz, fill};
    model->presolve_running = 1;
    model->rs_presolve_counts[0] = 0;
    model->rs_presolve_counts[1] = 0;
    if (printlevel > 0)
      model->cb_log_dispatch(model, "\n\ntpre       ncons      nvars         nnzA      time",
                             model->cb_log_data);
    int st = 0;
    bool something = false;
    int out_flag = 0;
    if (make_slacks_into_vars(g, ps, &sz) == 3) result = ZQERR_OUT_OF_MEMORY;
    if (!result) {
      cpre_log_pass(c, "ini", kPassInit, false);
      if (int t = cpre_time_check(c, 1)) result = t == 4 ? ZQERR_USER_INTERRUPT : ZQERR_TIME_LIMIT;
    }
    if (!result) {
      const int r = gen_pre_loop(g, ps, c, level, &out_flag);
      if (r == 4)
        result = ZQERR_USER_INTERRUPT;
      else if (r == 5)
        result = ZQERR_TIME_LIMIT;
      else if (r == 3)
        result = ZQERR_OUT_OF_MEMORY;
      else if (r == -2)
        st = -2;
      else if (r < 0)
        st = -1;
      else
        something = r > 0;
    }
    // Quadratic transfer, once the loop is done.
    if (!result && st >= 0 && g.nqnz > 0 && (level & CPRE_ELIM)) {
      const int r = check_qp_transfer_vars(g, model, &sz, ps);
      if (r == 1 || r == 2) {
        cpre_log_pass(c, "spq", kPassSimple, true);
        if (int t = cpre_time_check(c, 1))
          result = t == 4 ? ZQERR_USER_INTERRUPT : ZQERR_TIME_LIMIT;
      }
      if (!result) {
        if (r == 3)
          result = ZQERR_OUT_OF_MEMORY;
        else if (r == -2)
          st = -2;
        else if (r < 0)
          st = -1;
        else if (r > 0)
          something = true;
      }
    }
    // The closing steps walk the whole working copy and the builder makes
    // the child: on a large model they take seconds, so the clock is asked
    // before each of them. A limit met there ends the presolve as one met
    // in the passes does; the working copy is dropped either way.
    auto closing_check = [&]() {
      if (result) return;
      if (const int t = cpre_time_check(c, 0))
        result = t == 4 ? ZQERR_USER_INTERRUPT : ZQERR_TIME_LIMIT;
    };
    closing_check();
    // Slack singletons of the model alone make a child too. When nothing
    // else was reduced they are taken out here (no bounds are given back
    // then); otherwise below, once the bounds are final.
    bool singles = false;
    const bool early = !result && st >= 0 && !something;
    if (early) {
      const int r = model_slacks_out(g, ps, &sz);
      if (r == 3) result = ZQERR_OUT_OF_MEMORY;
      singles = something = r == 1;
    }
    if (!result && (something || (out_flag && st < 0 && keep_going))) {
      int r = remove_slacks_vars(g, ps, &sz);
      if (r != 3) closing_check();
      // Bounds that substitutions handed on and the rows now imply again
      // are given back: the child keeps its feasible set without the boxes.
      if (r != 3 && !result && st >= 0) cpre_relax_implied_transfers(g);
      if (r != 3 && !result && st >= 0 && !early) {
        const int k = model_slacks_out(g, ps, &sz);
        if (k == 3) r = 3;
        if (k == 1) singles = true;
      }
      if (r == 3) {
        result = ZQERR_OUT_OF_MEMORY;
      } else if (r == 1 || singles) {
        cpre_log_pass(c, "end", kPassSimple, true);
        timelapsed(model, sz.start, 12, 1, -1.0);
      }
      closing_check();
      if (!result) {
        ps->status = st;
        int bs = 0;
        result = setup_red_model(reduced, model, ps, g, &bs, lp_route);
        if (!result) {
          if (bs < -1) {
            st = -3;
          } else if (bs == 0) {
            if (st >= 0) st = 0;
            ps->st.inuse = ps->st.rinuse = 0;
          } else if (bs == 1) {
            st = 1;
          } else if (bs == 2) {
            ps->objconst = g.objconst;
            if (st >= 0) st = 2;
          }
        }
      }
    } else if (!result && st >= 0) {
      ps->st.inuse = ps->st.rinuse = 0;
    }
    *status = st;
    if (printlevel > 0) model->cb_log_dispatch(model, "\n", model->cb_log_data);
    model->presolve_running = 0;
  } catch (const std::bad_alloc &) {
    model->presolve_running = 0;
    result = ZQERR_OUT_OF_MEMORY;
  }
  reallocate_post_istack(&ps->st, ps->st.inuse + 1);
  reallocate_post_rstack(&ps->st, ps->st.rinuse + 1);
  return result;
}

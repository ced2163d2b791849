// The MIP presolve entry. mip_pre reads the loaded model through the model
// data interface into the working record (lpdata, ipdata and the presolve's
// own per-column arrays), checks the bounds, sets up the row activity sums
// and classes, prints the "ini" row of the size table, runs the stages of
// mip_pre_loop and hands the result to setup_red_model. Every array it
// allocates is freed before it returns, except the postsolve records, which
// pass to the caller's stack, and the reduced model.
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_sc_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "env/param_records.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "model/model.h"
#include "mip/presolve/mip_cone_check.h"
#include "mip/presolve/mip_dup_row2.h"
#include "mip/presolve/mip_obj_steps.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/mip_qp_cols.h"
#include "mip/presolve/mip_relay.h"
#include "mip/presolve/mip_slack_cols.h"
#include "mip/preround/preround.h"
#include "mip/presolve/mip_reductions.h"
#include "tarvo.h"

namespace {

// The per-column and per-row arrays of the working record that lpdata and
// ipdata do not hold.
struct mippre_arrays {
  // ---- Per column (n + xc) ----
  std::vector<char> bin_mark;  // binary counted in presize.nbin
  std::vector<double> cost;    // objective as loaded
  std::vector<int> colcnt;     // entries while present, -1 once removed
  std::vector<int> colinfo;    // pass scratch per column
  std::vector<int> colmarks;   // pass marks per column
  std::vector<int> colroom;    // pending room requests per column
  // ---- Per row (m + xr) and mixed ----
  std::vector<int> rowroom;  // pending room requests per row
  std::vector<int> rowtag;   // per-row pass scratch
  std::vector<char> impint;  // implied-integer marks: columns, then row slacks
  std::vector<int> gubrow;   // two row references per integer column
  std::vector<int> colwork;  // classification scratch
};

void free_working(lpdata *lp, ipdata *ip) {
  ipdata_delete(ip);
  lpdata_delete(lp);
}

// Reads the model's MIP tolerances; defaults where the model has none.
prepar read_tolerances(ZQmodel *model) {
  prepar p{1e-6, 1e-10, 1e-7};
  double v = 0;
  if (model_get_dou_param(model, ZQ_DPARAM_MIP_INTTOL, &v) == 0 && v > 0) p.inttol = v;
  const BandBPam *bb = model->BandBPam_;
  if (bb && bb->mip_feastol > 0) p.feastol = bb->mip_feastol;
  if (bb && bb->mip_zero_tol > 0) p.ztol = bb->mip_zero_tol;
  return p;
}

// Integer bounds into the real bounds, crossing bounds. -1 infeasible, 0 fine.
int check_bounds(predata *pd) {
  lpdata *lp = pd->lp;
  const ipdata *ip = pd->ip;
  for (int j = 0; j < lp->n; ++j) {
    const int t = ip->intmap ? ip->intmap[j] : -1;
    if (t >= 0) {
      if (ip->ilb[t] > -2147483647 && std::fabs(ip->ilb[t] - pd->lb[j]) > pd->par.ztol)
        pd->lb[j] = ip->ilb[t];
      if (ip->iub[t] < 2147483646 && std::fabs(ip->iub[t] - pd->ub[j]) > pd->par.ztol)
        pd->ub[j] = ip->iub[t];
      if (ip->iub[t] < ip->ilb[t]) return -1;
    }
    if (pd->lb[j] > pd->ub[j] + pd->par.feastol) return -1;
  }
  return 0;
}

// Builds lpdata, ipdata and the arrays, and links them into pd. 0 or an
// error code (everything freed then).
int build_working(ZQmodel *model, predata *pd, lpdata *lp, ipdata *ip, mippre_arrays *w,
                  presize *ps, int prelevel) {
  int n = 0, m = 0, nnz = 0;
  if (int rc = ZQgetDimensions(model, &n, &m, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr))
    return rc;
  const int xr = m / 10 > 100 ? m / 10 : 100;
  int s = 0;
  std::vector<char> types(static_cast<size_t>(m) + 1);
  if (m > 0) {
    if (int rc = ZQgetLPData(model, nullptr, nullptr, nullptr, nullptr, types.data(), nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr))
      return rc;
    for (int i = 0; i < m; ++i) s += types[i] != 'E';
    // The similar-row pass appends slack columns of its own beside those
    // of the slack stage.
    if (prelevel & 2048) s *= 2;
  }
  const int xc = (m < 200 ? m : 200) + s;
  const int room = nnz / (m + 1) > 500 ? n / 10 + (m > 1000 ? m : 1000) + nnz / 100
                                       : (m > 2000 ? m : 2000) + n + nnz / 2;
  if (int rc = lpdata_allocate(model, 1, 1, lp, xr, xc, pd->par.ztol / 100, room, 0, 0)) return rc;
  lp->tol = pd->par.ztol;
  int nonint = 0;
  if (int rc = ipdata_allocate(model, lp, 0, xr, n / 10 + xc, ip, pd->par.ztol, pd->par.inttol, 1,
                               &nonint)) {
    lpdata_delete(lp);
    return rc;
  }
  const size_t nc = static_cast<size_t>(n) + xc, mr = static_cast<size_t>(m) + xr;
  w->bin_mark.assign(nc, 0), w->cost.assign(nc, 0.0), w->colcnt.assign(nc, -1);
  w->colinfo.assign(nc, 0), w->colmarks.assign(nc, 0), w->colroom.assign(nc, 0);
  w->rowroom.assign(mr, 0), w->rowtag.assign(mr, 0), w->impint.assign(nc + mr, 0);
  w->gubrow.assign(2 * (static_cast<size_t>(ip->icap) + 1), 0), w->colwork.assign(2 * nc + mr, 0);
  if (n > 0 && ZQgetLPData(model, nullptr, nullptr, w->cost.data(), nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr)) {
    free_working(lp, ip);
    return ZQERR_OUT_OF_MEMORY;
  }
  lp->obj_dense = w->cost.data();
  for (int j = 0; j < n; ++j) w->colcnt[j] = lp->acol->starts[j + 1] - lp->acol->starts[j];
  pd->isbin = w->bin_mark.data(), pd->lb = lp->lb, pd->ub = lp->ub, pd->rhs = lp->rhs;
  pd->cost = w->cost.data(), pd->colcnt = w->colcnt.data(), pd->lp = lp, pd->ip = ip;
  pd->impint = w->impint.data(), pd->colinfo = w->colinfo.data(), pd->gubrow = w->gubrow.data();
  pd->colmarks = w->colmarks.data(), pd->colroom = w->colroom.data();
  pd->rowroom = w->rowroom.data(), pd->rowtag = w->rowtag.data();
  pd->gubmerge = 1, pd->gublift = 1, pd->gubflag = 1;
  *ps = presize{m, n, 0, ip->nint, 0, lp->nnz, model};
  return 0;
}

// Row sums, row and column classes. 0, 2015, or -1 infeasible.
int classify(predata *pd, mippre_arrays *w, presize *ps) {
  lpdata *lp = pd->lp;
  if (!lp->row_nnz || !lp->acol) return ZQERR_INTERNAL_ERROR;
  for (int i = 0; i < lp->m; ++i)
    lpdata_setup_rowbounds_irow(lp, pd->rhs, pd->lb, pd->ub, pd->ip->intmap, pd->ip->ilb,
                                pd->ip->iub, i, pd->colcnt);
  int status = 0;
  mip_rowclass(pd, nullptr, &pd->par, ps, w->colwork.data(), nullptr, &status);
  return status < 0 ? -1 : 0;
}

// Column classes over the classified rows, then the inequality rows a
// dual argument may read as equalities (row flag 0x20). The number flagged.
int mark_equality_rows(predata *pd) {
  lpdata *lp = pd->lp;
  if (!lp->colclass || !lp->rowclass || !lp->acol || !lp->arow) return 0;
  std::vector<int> work(2 * static_cast<size_t>(lp->n) + static_cast<size_t>(lp->m) + 1);
  ZQmodel *model = lp->model;
  lpdata_colcla(model, lp, lp->colclass, lp->rowclass, pd->ip->intmap, pd->colcnt, pd->lb, pd->ub,
                pd->cost, pd->rhs, work.data(), 1, 1);
  int count = 0;
  lpdata_rowcla_eq(lp, lp->rowclass, lp->colclass, pd->ip->nint, pd->par.ztol, pd->ip->intmap,
                   pd->ip->intlist, &count, pd->colcnt, pd->cost, pd->lb, pd->ub, pd->rhs,
                   work.data());
  return count;
}

// Flagged inequality rows of two structural terms become equalities: the
// slack leaves the row's term counts, and the row's columns get the class
// of an equality member.
void three_term_equalities(predata *pd) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  for (int i = 0; i < lp->m; ++i) {
    const int type = lp->rowtype[i];
    if ((lp->rowflags[i] & ROWF_REMOVED) || !(lp->rowflags[i] & ROWF_EQLIKE) ||
        type == LPD_ROW_EQ || type == LPD_ROW_FREE || lp->row_nnz[i] != 3)
      continue;
    if (type == LPD_ROW_LE) --lp->row_nmin[i];
    if (type == LPD_ROW_GE) --lp->row_nmax[i];
    --lp->row_nnz[i];
    lp->rowtype[i] = LPD_ROW_EQ;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
      if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0) lp->colclass[ar->indices[q]] = 7;
  }
}

// Whether the solve may use the integer tolerance 1e-9: a linear model
// whose rows are all exact, with the integer-zero-tolerance switch on.
int exact_ints(ZQmodel *model, predata *pd) {
  const BandBPam *bb = model->BandBPam_;
  if (!bb || !bb->mip_use_int_zero_tol || !(bb->mip_inttol > 1e-9)) return 0;
  const lpdata *lp = pd->lp;
  if (lp->is_nonlinear || lp->nqc > 0 || lp->ncone > 0 || lp->nposd > 0) return 0;
  return lpdata_check_if_zero_tol_prg(pd->lp, pd->ip, model, pd->lb, pd->ub) == 1 ? 1 : 0;
}

// Marks and counts the present binaries.
void count_binaries(predata *pd, presize *ps) {
  ps->nbin = 0;
  for (int j = 0; j < pd->lp->n; ++j) {
    const int t = pd->ip->intmap ? pd->ip->intmap[j] : -1;
    if (t >= 0 && pd->ip->ilb[t] == 0 && pd->ip->iub[t] == 1) pd->isbin[j] = 1, ++ps->nbin;
  }
}

// The presolve-stage rounding on the working copy, before any stage: a
// point it finds becomes the model's incumbent; the cutoff it may lower is
// the presolve's own. 0 or the heuristic's error.
int round_working_copy(ZQmodel *model, predata *pd, const mip_pre_opts *o, lt_time start) {
  mip_round_fn heur = o->round ? o->round : &mip_try_get_round_mip_solution;
  if (!o->run_rounding) return 0;
  lpdata *lp = pd->lp;
  const size_t n = static_cast<size_t>(lp->n) + lp->ecap - lp->eused;
  const size_t m = static_cast<size_t>(std::max(lp->mcap, lp->m));
  std::vector<int> cols(n + 1), rows(m + 1);
  std::vector<double> dwork(std::max(3 * m, n) + 6 * n + 2 * m + 1);
  std::vector<int> iwork(5 * n + 3 * m + std::max(n, m) + 1);
  BandBPam *bb = model->BandBPam_;
  int use_cutoff = bb ? bb->mip_usecutoffobj : 0;
  double cutoff = bb ? bb->mip_cutoffobj : 1e30;
  const mip_round_call call{lp, pd->ip, pd->lb, pd->ub, pd->rhs, pd->cost, o->time_limit, bb,
                            o->mip_print, model, &use_cutoff, &cutoff, start, o->top_level,
                            cols.data(), rows.data(), dwork.data(), iwork.data(),
                            static_cast<int>(dwork.size()), static_cast<int>(iwork.size())};
  return heur(&call);
}

// The presolve's conflict graph over the working columns and their room,
// holding the caller's edges between binaries that carry a cost. Null when
// memory is short.
cgraph *make_graph(const predata *pd, const cgraph *cg_in) {
  const lpdata *lp = pd->lp;
  const int N = lp->n + lp->ecap - lp->eused;
  cgraph *g = cgraph_create(N, N + 100);
  if (!g || !cg_in || cg_in->n <= 0) return g;
  std::vector<int> keep(static_cast<size_t>(cg_in->n), -1);
  for (int j = 0; j < cg_in->n && j < lp->n; ++j) {
    const bool bin = pd->lb[j] == 0.0 && pd->ub[j] == 1.0 && pd->ip->intmap &&
                     pd->ip->intmap[j] >= 0;
    if (bin && !(std::fabs(pd->cost[j]) < pd->par.ztol)) keep[j] = 0;
  }
  if (cgraph_copy(g, cg_in, keep.data(), 0) == 0 && cgraph_num_egdes(cg_in) > 0)
    cgraph_destroy(&g);
  return g;
}

// The graph handed out when no reduced model was built: over the model's
// columns, only when it holds more than 10 edge slots. 0 or 2001.
int hand_out_unreduced(const cgraph *g, int n, cgraph **cg_out) {
  const int slots = cgraph_num_egdes(g);
  if (!cg_out || *cg_out || !g || slots <= 10 || n <= 0) return 0;
  cgraph *out = cgraph_create(n, (slots + 2) / 2);
  if (!out) return ZQERR_OUT_OF_MEMORY;
  if (cgraph_copy(out, g, nullptr, 0) == 0) {
    cgraph_destroy(&out);
    return ZQERR_OUT_OF_MEMORY;
  }
  *cg_out = out;
  return 0;
}

// The pass status into the outcome and error code of the call.
int map_status(int status, const mip_pre_opts *o, poststack *st, int *outcome, bool *drop) {
  *drop = false;
  switch (status) {
    case 4:
      return ZQERR_USER_INTERRUPT;
    case 5:
      if (!o->top_level) return ZQERR_TIME_LIMIT;
      *drop = true;  // the solve goes on with the model as loaded
      st->inuse = st->rinuse = 0;
      return 0;
    case 3:
      return ZQERR_OUT_OF_MEMORY;
    case -2:
      *outcome = MIPPRE_UNBOUNDED;
      return 0;
    case -3:
      *outcome = MIPPRE_RED_UNBOUNDED;
      return 0;
    default:
      if (status < 0) *outcome = MIPPRE_INFEASIBLE;
      return 0;
  }
}

// The single stages after the pass rounds (those built so far): permanent
// slack columns ("sps"), GUB rows in the objective under level bit 128
// ("spg"), cone checks ("spc"), similar rows under level bit 2048 ("srp"). Pass status, at least
// the one given.
int single_stages(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start, int status) {
  std::vector<int> row_mark(static_cast<size_t>(pd->lp->m) + 1);
  if (make_slacks_into_perm_vars(pd, ps, row_mark.data()) > 0) {
    status = status > 1 ? status : 1;
    if (const int v = print_newsize(pd, ps, "sps", 2, start, o->print_flag, o->time_limit))
      return v;
  }
  if ((status == 1 || status == 2) && (o->prelevel & 128) && check_gub_in_obj(pd) > 0) {
    if (const int v = print_newsize(pd, ps, "spg", 2, start, o->print_flag, o->time_limit))
      return v;
  }
  if (pd->lp->ncone > 0) {  // cones ("spc")
    std::vector<int> cone_status;
    const int r = check_cones(pd, pd->lp->model, ps, &pd->prestate.stack, cone_status);
    if (r < 0 || r >= 3) return r;
    if (pd->conestat) std::copy(cone_status.begin(), cone_status.end(), pd->conestat);
    if (r > 0) {
      status = status > 1 ? status : 1;
      if (const int v = print_newsize(pd, ps, "spc", 2, start, o->print_flag, o->time_limit))
        return v;
    }
  }
  if (pd->lp->nposd > 0 && check_posd(pd, pd->lp->model, ps) > 0) {  // block columns ("spp")
    status = status > 1 ? status : 1;
    if (const int v = print_newsize(pd, ps, "spp", 2, start, o->print_flag, o->time_limit))
      return v;
  }
  if (pd->lp->nqc > 0 && (o->prelevel & 2) && pd->qpx) {  // quadratic transfer ("spq")
    const int r = check_qp_transfer_vars(pd, pd->lp->model, ps, pd->qpx);
    if (r >= 3) return r;
    if (r > 0) {
      status = status > 1 ? status : 1;
      if (const int v = print_newsize(pd, ps, "spq", 2, start, o->print_flag, o->time_limit))
        return v;
    }
  }
  if (o->prelevel & 2048) {  // similar rows
    const int r = mip_dup_row2(pd, ps, start, o->time_limit);
    if (r >= 3) return r;
    if (r != 0) {
      status = status > r ? status : r;
      if (const int v = print_newsize(pd, ps, "srp", 2048, start, o->print_flag, o->time_limit))
        return v;
    }
  }
  return status;
}

// Stages, reduced model, outcome. The working record is set up.
int run_stages(ZQmodel *model, predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
               int row_status, int *outcome, ZQmodel **reduced) {
  poststack *st = &pd->prestate.stack;
  int status = row_status < 0 ? -1 : 0;
  // The cones the checks settle stay out of the reduced model.
  std::vector<int> cone_status(static_cast<size_t>(std::max(pd->lp->ncone, 0)), 0);
  pd->conestat = cone_status.empty() ? nullptr : cone_status.data();
  qp_transfer qpx;
  pd->qpx = &qpx;
  if (status == 0 && o->prelevel != 0) {
    model->presolve_running = o->top_level ? 1 : -1;
    std::memset(model->rs_presolve_counts, 0, sizeof model->rs_presolve_counts);
    if (o->print_flag > 0) print_banner_pre(model);
    status = print_newsize(pd, ps, "ini", 0, start, o->print_flag, o->time_limit);
    // Without integer columns there is nothing to probe, aggregate or
    // tighten by the integer stages.
    mip_pre_opts level = *o;
    if (ps->nint == 0) level.prelevel &= ~(256 | 128 | 8 | 4);
    if (status == 0) status = mip_pre_rounds(pd, ps, &level, start);
    if (status >= 0 && status <= 2)
      status = with_fix_conflict(pd, single_stages(pd, ps, &level, start, status));
    if (o->print_flag > 0) print_end_pre(model);
  }
  bool drop = false;
  int rc = map_status(status, o, st, outcome, &drop);
  const bool reduce = status == 1 || status == 2 || st->inuse > 0 || pd->lp->ndropped > 0;
  // Large-cost continuous columns of a linear model are scaled last.
  if (rc == 0 && *outcome >= 0 && !drop && reduce && o->top_level) {
    const int r = scale_cont_cols(pd);
    if (r >= 3) rc = ZQERR_OUT_OF_MEMORY;
    if (r == 1 && status == 0) status = 1;
  }
  if (rc == 0 && *outcome >= 0 && !drop && reduce) {
    int red = 0;
    rc = setup_red_model(reduced, model, st, pd, status == 1 || status == 2, &red, o->cg_out);
    if (rc == 0)
      *outcome = red == 3   ? MIPPRE_INFEASIBLE
                 : red == 2 ? MIPPRE_DECIDED
                 : red == 1 ? MIPPRE_REDUCED
                            : MIPPRE_RAN;
    if (red == 2) st->obj_const = pd->lp->objconst;
  } else if (rc == 0) {
    rc = hand_out_unreduced(pd->cg, model->nvars, o->cg_out);
  }
  model->presolve_running = 0;
  pd->conestat = nullptr;
  pd->qpx = nullptr;
  return rc;
}

}  // namespace

int mip_pre(ZQmodel *model, poststack *st, const mip_pre_opts *opts, ZQmodel **reduced,
            int *outcome) {
  if (!model || !st || !opts || !reduced || !outcome) return ZQERR_ILLEGAL_NULL_POINTER;
  const lt_time start = lt_get_realtime();
  *reduced = nullptr;
  *outcome = MIPPRE_RAN;
  if (opts->cg_out) *opts->cg_out = nullptr;
  predata pd{};
  pd.par = read_tolerances(model);
  pd.tlimit = opts->time_limit, pd.tstart = start;
  lpdata lp{};
  ipdata ip{};
  mippre_arrays w;
  presize ps{};
  if (int rc = build_working(model, &pd, &lp, &ip, &w, &ps, opts->prelevel)) return rc;
  poststack *ws = &pd.prestate.stack;
  if (!allocate_poststack(ws, 3 * (lp.n + lp.m) + 16)) {
    free_working(&lp, &ip);
    return ZQERR_OUT_OF_MEMORY;
  }
  ws->norig = ws->nred = lp.n;
  ws->colflag = lp.colflags;
  ws->model = model;
  int row_status = check_bounds(&pd);
  int rc = 0;
  if (row_status == 0) {
    row_status = classify(&pd, &w, &ps);
    if (row_status > 0) rc = row_status;
  }
  SClist sclist{};
  pd.sclist = &sclist;
  if (row_status == 0) mip_refresh_sclist(&pd);
  const int eq_rows = rc == 0 && row_status == 0 ? mark_equality_rows(&pd) : 0;
  count_binaries(&pd, &ps);
  if (opts->exact_ints) *opts->exact_ints = rc == 0 && row_status == 0 ? exact_ints(model, &pd) : 0;
  if (rc == 0 && row_status == 0) rc = round_working_copy(model, &pd, opts, start);
  if (rc == 0 && !(pd.cg = make_graph(&pd, opts->cg_in))) rc = ZQERR_OUT_OF_MEMORY;
  if (rc == 0 && row_status == 0 && eq_rows > 0) three_term_equalities(&pd);
  if (rc == 0 && row_status == 0) mip_pre_obj_bound_tightening(&pd, model, &rc);
  if (rc == 0) rc = run_stages(model, &pd, &ps, opts, start, row_status, outcome, reduced);
  cgraph_destroy(&pd.cg);
  if (rc != 0 && opts->cg_out) cgraph_destroy(opts->cg_out);
  if (row_status < 0 && rc == 0) *outcome = MIPPRE_INFEASIBLE;
  ws->colflag = nullptr;
  // Slack columns the presolve appended get their values in replays here.
  if (rc == 0 && lp.eused > 0) {
    ws->xext =
        static_cast<double *>(std::calloc(static_cast<size_t>(lp.eused) + 1, sizeof(double)));
    if (!ws->xext)
      rc = ZQERR_OUT_OF_MEMORY;
    else
      ws->nslack = lp.eused;
  }
  deallocate_poststack(st);
  *st = *ws;  // the records pass to the caller
  std::memset(ws, 0, sizeof *ws);
  // The relay callbacks of the reduced model address the caller's stack.
  if (rc == 0 && *reduced) rc = mip_relay_install(*reduced, st);
  if (rc != 0 && *reduced) ZQdeleteModel(reduced);
  lpdata_delete_SClist(&sclist);
  free_working(&lp, &ip);
  return rc;
}

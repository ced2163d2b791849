// Best-first box search for QPs with the doubly-nonnegative bound. The
// model's columns are shifted to start at 0 (free columns clipped to the
// bound limit), the objective and rows rewritten for the shifted columns,
// and the boxes of the shifted space searched in ascending order of their
// bounds: each box is bounded by the DNN relaxation, a local solve from the
// relaxation's point offers an incumbent (checked and priced on the model
// itself), and open boxes split at the relaxation's value of the branching
// column. Local solves run on a working copy, so the model's bounds and
// print levels are as they were when the search returns. Quadratic rows are
// accepted only as complementarity conditions x_p * x_q = 0 on columns at
// lower bound 0. A maximisation is searched as the minimisation of -f.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "global/bnb/gop.h"
#include "global/propagate/propagate.h"
#include "global/qpbox/dnn.h"
#include "global/qpbox/qpbox.h"
#include "instruct/opcode_classes.h"
#include "mip/data/ipdata.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

struct BoxRun {
  ZQmodel *model = nullptr, *work = nullptr;
  lt_time start{};
  double limit = -1;
  int s = 1;  // -1 when the model maximises
  int nints = 0;
  // shifted problem
  std::vector<double> c, q, width, shift, b, pt, best, lo, up, qv;
  std::vector<int> q1, q2, pp, pq, bin;
  std::vector<char> rtype;
  double objconst = 0;
  dnn_qp qp;
  // search state (shifted, minimisation)
  double incumbent = 1e30, closed = 1e30;
  bool found = false;
  int counter = 0;
  dnn_box_node list;
  dnn_box hand;
  ~BoxRun() {
    dnn_box_list_destroy(&list);
    dnn_box_destroy(&hand);
    if (work) ZQdeleteModel(&work);
  }
};

// Quadratic rows must be complementarity conditions; returns 2029 otherwise.
int accept(BoxRun &r) {
  const ZQmodel *m = r.model;
  bool objective = false;
  for (int k = 0; k < m->nqcrows; ++k) {
    const int row = m->qc_row[k], cnt = m->qc_cnt[k], t = m->qc_beg[k];
    if (row < 0) {
      objective = objective || cnt > 0;
      continue;
    }
    if (cnt == 0) continue;
    if (cnt != 1 || m->contype[row] != 'E' || (m->rng_val && m->rng_val[row] != 0)) return 2029;
    const int p = m->qc_col1[t], qq = m->qc_col2[t];
    if (m->lb[p] != 0 || m->lb[qq] != 0) return 2029;
    r.pp.push_back(p), r.pq.push_back(qq);
  }
  return objective ? 0 : 2029;
}

// Shift, widths, shifted costs and right-hand sides over the given bounds.
void shift_problem(BoxRun &r, const GOPPam &p) {
  const ZQmodel *m = r.model;
  const int n = m->nvars;
  r.shift.assign(n, 0), r.width.assign(n, 0), r.q.assign(n, 0), r.c.assign(n, 0);
  for (int j = 0; j < n; ++j) {
    r.shift[j] = std::max(r.lo[j], -p.gop_bndlim);
    r.width[j] = std::max(0.0, std::min(r.up[j], p.gop_bndlim) - r.shift[j]);
  }
  for (int k = 0; k < m->nqcrows; ++k) {
    if (m->qc_row[k] >= 0) continue;
    for (int t = m->qc_beg[k]; t < m->qc_beg[k] + m->qc_cnt[k]; ++t) {
      const int i = m->qc_col1[t], j = m->qc_col2[t];
      const double v = r.s * m->qc_val[t];
      r.q1.push_back(i), r.q2.push_back(j), r.qv.push_back(v);
      if (i == j) r.q[i] += v * r.shift[i];
      else r.q[i] += v * r.shift[j], r.q[j] += v * r.shift[i];
    }
  }
  r.objconst = r.s * m->objconst;
  for (int j = 0; j < n; ++j) {
    r.c[j] = r.s * m->cost[j] + r.q[j];
    r.objconst += (r.s * m->cost[j] + r.q[j] / 2) * r.shift[j];
  }
  r.b.assign(m->rhs, m->rhs + m->ncons);
  for (int j = 0; j < n; ++j)
    for (int t = m->acol_beg[j]; t < m->acol_beg[j] + m->acol_len[j]; ++t) r.b[m->arow[t]] -= m->acoef[t] * r.shift[j];
  for (int j = 0; j < n; ++j) {
    const char t = m->vartype ? m->vartype[j] : 'C';
    if (t == 'B' || (t == 'I' && r.width[j] == 1.0)) r.bin.push_back(j);
  }
  r.rtype.assign(m->contype, m->contype + m->ncons);
}

void bind_qp(BoxRun &r) {
  const ZQmodel *m = r.model;
  dnn_qp &qp = r.qp;
  qp.nvars = m->nvars, qp.nrows = m->ncons, qp.c = r.c.data();
  qp.nq = static_cast<int>(r.qv.size()), qp.q1 = r.q1.data(), qp.q2 = r.q2.data(), qp.qv = r.qv.data();
  qp.cbeg = m->acol_beg, qp.clen = m->acol_len, qp.rind = m->arow, qp.aval = m->acoef;
  qp.b = r.b.data(), qp.rtype = r.rtype.data();
  qp.nbin = static_cast<int>(r.bin.size()), qp.bin = r.bin.data();
  qp.npair = static_cast<int>(r.pp.size()), qp.pp = r.pp.data(), qp.pq = r.pq.data();
}

// Local solve on the working copy over the box; the point (shifted) comes
// back when it is feasible for the model, with its shifted objective.
int QP_upperbnd(BoxRun &r, const dnn_box &box, double *pt, double *obj, int *ok) {
  ZQmodel *w = r.work;
  ZQgopsol *g = r.model->gopsol;
  const int n = r.model->nvars;
  *ok = 0, *obj = 1e30;
  std::vector<double> x(n);
  for (int j = 0; j < n; ++j) x[j] = pt[j] + r.shift[j];
  ZQloadVarStartPoint(w, x.data());
  for (int j = 0; j < n; ++j) {
    double l = box.lower[j] + r.shift[j], u = box.upper[j] + r.shift[j];
    if (w->lb[j] != l) ZQmodifyLowerBounds(w, 1, &j, &l);
    if (w->ub[j] != u) ZQmodifyUpperBounds(w, 1, &j, &u);
  }
  int st = 0, rc = 0;
  const double *sx = nullptr;
  if (r.nints > 0) {
    g->mip_count += 1;
    rc = gopsub_zqsolvemip(w, &st);
    if (w->mipsol) accum_mipsol2gopsol(w->mipsol, g), st = w->mipsol->MIPstatus, sx = w->mipsol->mip_x;
  } else {
    g->nlp_count += 1;
    rc = gopsub_zqoptimize(w, ZQ_METHOD_NLP, &st);
    if (w->sol) accum_sol2gopsol(w->sol, g), st = w->sol->model_status, sx = w->sol->x;
  }
  if (rc == ZQERR_OUT_OF_MEMORY) return rc;
  // Any other failure of a local solve only means no point from it.
  double v = 0;
  if (!sx || !mult_slvsol_ok(st) || !gopquad_point_feasible(r.model, sx, 1e-6, &v)) return 0;
  for (int j = 0; j < n; ++j) pt[j] = sx[j] - r.shift[j];
  *obj = r.s * v - r.objconst, *ok = 1;
  return 0;
}

void take_incumbent(BoxRun &r, const double *pt, double obj) {
  ZQgopsol *g = r.model->gopsol;
  r.incumbent = obj, r.best.assign(pt, pt + r.model->nvars);
  g->best_iter = r.counter, g->best_time = get_time_used(r.start);
  if (!r.found) g->first_time = g->best_time;
  r.found = true;
}

int setup(BoxRun &r) {
  ZQmodel *m = r.model;
  const GOPPam &p = *m->GOPPam_;
  r.s = m->objsense == ZQ_MAX ? -1 : 1;
  r.limit = p.gop_timlim >= 0 ? p.gop_timlim : -1;
  r.nints = ipdata_count_ints(m);
  r.lo.assign(m->lb, m->lb + m->nvars), r.up.assign(m->ub, m->ub + m->nvars);
  int infeasible = 0;
  double saved = m->gopsol ? m->gopsol->gop_obj : 1e30;
  if (m->gopsol) m->gopsol->gop_obj = 1e30;  // an earlier run's value is no cutoff here
  int rc = bound_reduction_LP(m, r.lo.data(), r.up.data(), &infeasible);
  if (m->gopsol) m->gopsol->gop_obj = saved;
  if (rc || infeasible) return infeasible ? (rc ? rc : -1) : rc;
  shift_problem(r, p);
  bind_qp(r);
  int nineq = 0;
  for (int i = 0; i < m->ncons; ++i) nineq += m->contype[i] != 'E';
  if ((rc = dnn_box_init(&r.hand, m->nvars, nineq, r.width.data()))) return rc;
  if (!m->gopsol && (rc = ZQgopallocateSolution(m))) return rc;
  r.work = ZQcopyModel(m, &rc);
  if (!r.work) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  ZQsetModelIntParameter(r.work, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(r.work, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(r.work, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(r.work, ZQ_IPARAM_NLP_FEASCHK, 1);
  return 0;
}

int root_upper_bound(BoxRun &r) {
  const ZQmodel *m = r.model;
  const int n = m->nvars;
  r.pt.assign(n, 0);
  for (int j = 0; j < n; ++j) r.pt[j] = m->var_start ? m->var_start[j] - r.shift[j] : r.width[j] / 2;
  double obj = 0;
  int ok = 0;
  if (int rc = QP_upperbnd(r, r.hand, r.pt.data(), &obj, &ok)) return rc;
  if (ok && obj < 1e30) take_incumbent(r, r.pt.data(), obj);
  // the root box goes into the list behind the head
  dnn_box_node *node = new (std::nothrow) dnn_box_node;
  if (!node) return ZQERR_OUT_OF_MEMORY;
  node->box = r.hand, r.hand = dnn_box{};
  r.list.next = node;
  return 0;
}

bool gap_closed(const BoxRun &r, double lb) {
  const GOPPam &p = *r.model->GOPPam_;
  return check_gap(p.gop_optchkmd, r.incumbent, lb, p.gop_absopttol, p.gop_relopttol, p.gop_flttol) != 0;
}

void close_box(BoxRun &r, double bound) {
  r.closed = std::min(r.closed, bound);
  dnn_box_destroy(&r.hand);
}

// One box taken from the list: closed, or split back into it.
int step(BoxRun &r) {
  ZQmodel *m = r.model;
  const GOPPam &p = *m->GOPPam_;
  ZQgopsol *g = m->gopsol;
  r.counter += 1;
  g->max_depth = std::max(g->max_depth, dnn_box_list_depth(&r.list));
  dnn_box_pop(&r.list, &r.hand);
  dnn_box &box = r.hand;
  if (p.gop_printlevel >= 2)
    ZQlogmod(m, 1, "%6d %6d %12.6e %12.6e %8.2f\n", r.counter, dnn_box_list_depth(&r.list), r.incumbent, box.lb,
             get_time_used(r.start));
  if (gap_closed(r, box.lb)) return close_box(r, box.lb), 0;
  double widest = 0;
  for (int j = 0; j < box.nvars; ++j) widest = std::max(widest, box.upper[j] - box.lower[j]);
  if (widest <= p.gop_widtol) return close_box(r, box.lb), 0;
  g->nbox += 1;
  double LB = 0;
  int k = -1, status = 0;
  if (int rc = QP_lowerbnd(m, r.qp, r.incumbent, &box, &LB, r.pt.data(), &k, &status)) return rc;
  if (status == 0) {
    if (LB - r.incumbent < p.gop_flttol) r.closed = std::min(r.closed, r.incumbent);
    return dnn_box_destroy(&box), 0;
  }
  if (k < 0 || gap_closed(r, LB)) return close_box(r, LB), 0;
  double v = r.pt[k], obj = 0;
  int ok = 0;
  if (int rc = QP_upperbnd(r, box, r.pt.data(), &obj, &ok)) return rc;
  if (ok && obj < r.incumbent) {
    take_incumbent(r, r.pt.data(), obj);
    if (gap_closed(r, LB)) return close_box(r, LB), 0;
  }
  if (v - box.lower[k] < p.gop_widtol || box.upper[k] - v < p.gop_widtol) v = (box.lower[k] + box.upper[k]) / 2;
  return dnn_box_insert(&r.list, &box, k, v);
}

// Results into the model's blocks, in the model's sense and columns.
int install(BoxRun &r, int status) {
  ZQmodel *m = r.model;
  ZQgopsol *g = m->gopsol;
  const int n = m->nvars;
  const double bound = r.s * (r.objconst + std::min(r.closed, r.incumbent));
  g->GOPstatus = status;
  g->gop_abs_gap = r.found ? r.incumbent - std::min(r.closed, r.incumbent) : 1e30;
  g->gop_bestbound = bound;
  g->bb_iter = r.counter, g->tot_time = get_time_used(r.start);
  if (!r.found) return 0;
  const double obj = r.s * (r.objconst + r.incumbent);
  g->gop_obj = obj;
  for (int j = 0; j < n; ++j) g->gop_x[j] = r.best[j] + r.shift[j];
  if (r.nints > 0) {
    if (!m->mipsol)
      if (int rc = ZQmipallocateSolution(m)) return rc;
    std::copy(g->gop_x, g->gop_x + n, m->mipsol->mip_x);
    m->mipsol->mip_obj = obj, m->mipsol->mip_bestbound = bound, m->mipsol->MIPstatus = status;
  } else {
    if (!m->sol)
      if (int rc = ZQallocateSolution(m)) return rc;
    std::copy(g->gop_x, g->gop_x + n, m->sol->x);
    m->sol->pobj = obj, m->sol->model_status = status;
  }
  return 0;
}

void summary(const BoxRun &r) {
  ZQmodel *m = r.model;
  const ZQgopsol *g = m->gopsol;
  if (m->GOPPam_->gop_printlevel < 1) return;
  ZQlogmod(m, 1,
           "\nGOPstatus=%d\ngop_iter=%d\ngop_box=%d\nactive_boxes=%d\nmax_depth=%d\nGOPtotaltime=%f\n"
           "GOPfisttime=%f\nGOPbesttime=%f\nbestobj  =%20.18f\nbestbound=%20.18f\nopt_gap=%f\n",
           g->GOPstatus, static_cast<int>(g->bb_iter), g->nbox, g->active_boxes, g->max_depth, g->tot_time,
           g->first_time, g->best_time, g->gop_obj, g->gop_bestbound, g->gop_abs_gap);
  ZQlogmod(m, 1,
           "LP_count=%d\nNLP_count=%d\nMIP_count=%d\nsim_iter=%d\nipm_iter=%d\nnlp_iter=%d\nmip_branch=%d\n"
           "num_lufact_ok=%d\nnum_lufact_stb=%d\nnum_lufact_tot=%d\nbest_iter=%d\n",
           static_cast<int>(g->lp_count), static_cast<int>(g->nlp_count), static_cast<int>(g->mip_count),
           static_cast<int>(g->sim_iter), static_cast<int>(g->bar_iter), static_cast<int>(g->nlp_iter),
           static_cast<int>(g->mip_branch), g->nfact_ok, g->nfact_stb, g->nfact, static_cast<int>(g->best_iter));
}

int search(BoxRun &r) {
  if (int rc = root_upper_bound(r)) return rc;
  while (r.list.next) {
    if (int rc = step(r)) return rc;
    if (int rc = gop_plain_callback_check(r.model, r.start, r.limit)) return rc;
  }
  return 0;
}

}  // namespace

int ZQsolveGOP_boxQP(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    BoxRun r;
    r.model = model, r.start = lt_get_cputime();
    if (int rc = accept(r)) {
      ZQlogmod(model, 1, "The box QP search takes quadratic objectives with complementarity rows only.\n");
      return rc;
    }
    int rc = setup(r);
    if (rc == -1 || (rc && !model->gopsol)) {
      if (status) *status = ZQ_STATUS_INFEASIBLE;
      if (model->gopsol) model->gopsol->GOPstatus = ZQ_STATUS_INFEASIBLE;
      return rc == -1 ? 0 : rc;
    }
    if (rc) return rc;
    model->gopsol->first_time = -1, model->gopsol->nbox = 0, model->gopsol->max_depth = 0;
    rc = search(r);
    const bool limit = rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT;
    if (rc && !limit) return rc;
    // Without any incumbent the emptied list proves the model infeasible.
    int st = r.found ? ZQ_STATUS_OPTIMAL : ZQ_STATUS_INFEASIBLE;
    if (limit) st = r.found ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
    if (limit) r.closed = std::min(r.closed, r.list.next ? r.list.next->box.lb : 1e30);
    if (int e = install(r, st)) return e;
    summary(r);
    if (status) *status = model->gopsol->GOPstatus;
    return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

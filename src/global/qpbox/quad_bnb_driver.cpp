// Driver of the quadratic branch and bound: sets up the global solution
// block, the first incumbent, the pool with the root box and the shared
// relaxation, then takes the box of least bound until the pool is empty,
// bounding, closing or splitting it. The end step reports the least bound of
// the closed and still open boxes, and status 1 only when the incumbent is
// within the gap tolerances of that bound.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "env/param_records.h"
#include "global/qp/qp_work.h"
#include "global/qpbox/qpbox.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

struct QuadRun {
  ZQmodel *model = nullptr;
  lt_time start{};
  double limit = -1;
  int sense = 1;
  int level = 0;
  double closing = 0;
  Box *work = nullptr, *pool = nullptr;
  dsave d;
  int iter = 0, taken = 0, max_seen = -1, last_found = 0;
  bool in_work = false;  // the work box holds a box not yet closed or stored
  bool stalled = false;  // a relaxation without a bound stopped the search
  std::FILE *trace = nullptr;  // "gopquad.log" under bit 0x4000
  bool quiet = false;          // bit 0x10000: no per-iteration lines, no summary
};

constexpr int kMessageBit = 0x2, kTraceBit = 0x4000, kQuietBit = 0x10000;

// A message of the run to the model's log under bit 0x2.
void say(const QuadRun &r, const char *text) {
  if (r.level & kMessageBit) ZQlogmod(r.model, 1, "%s", text);
}
void say_value(const QuadRun &r, const char *fmt, double v) {
  if (r.level & kMessageBit) ZQlogmod(r.model, 1, fmt, v);
}

// One trace line, "Line %5d: " and the text, flushed at once.
void trace(const QuadRun &r, int line, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void trace(const QuadRun &r, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  gop_vtrace_line(r.trace, line, true, fmt, ap);
  va_end(ap);
}
void trace_rule(const QuadRun &r, int line, char c, int count) {
  if (!r.trace || r.quiet) return;
  std::fprintf(r.trace, "Line %5d: %s\n", line, std::string(count, c).c_str());
  std::fflush(r.trace);
}
double cpu(const QuadRun &r) { return get_time_used(r.start); }

// The closing figures of the run, one per line, without the line marker.
void trace_summary(const QuadRun &r, int rc) {
  if (!r.trace || r.quiet) return;
  const ZQgopsol *g = r.model->gopsol;
  std::FILE *f = r.trace;
  std::fprintf(f, "Line %5d: End of GOPQUAD, CPUtime=%6.2f, errorcode = %d\n\n", 190, cpu(r), rc);
  std::fprintf(f, "\tGOPstatus=%d\n\tgop_iter=%d\n\tgop_box=%d\n\tactive_boxes=%d\n\tmax_depth=%d\n", g->GOPstatus,
               static_cast<int>(g->bb_iter), static_cast<int>(g->nbox), g->active_boxes, g->max_depth);
  std::fprintf(f, "\tGOPtotaltime=%f\n\tGOPfisttime=%f\n\tGOPbesttime=%f\n", g->tot_time, g->first_time,
               g->best_time);
  std::fprintf(f, "\tbestobj  =%20.18f\n\tbestbound=%20.18f\n\topt_gap=%f\n", g->gop_obj, g->gop_bestbound, g->gop_rel_gap);
  std::fprintf(f, "\tLP_count=%d\n\tNLP_count=%d\n\tMIP_count=%d\n", static_cast<int>(g->lp_count),
               static_cast<int>(g->nlp_count), static_cast<int>(g->mip_count));
  std::fprintf(f, "\tsim_iter=%d\n\tipm_iter=%d\n\tnlp_iter=%d\n\tmip_branch=%d\n", static_cast<int>(g->sim_iter),
               static_cast<int>(g->bar_iter), static_cast<int>(g->nlp_iter), static_cast<int>(g->mip_branch));
  std::fprintf(f, "\tnum_lufact_ok=%d\n\tnum_lufact_stb=%d\n\tnum_lufact_tot=%d\n\tbest_iter=%d\n",
               g->nfact_ok, g->nfact_stb, g->nfact, static_cast<int>(g->best_iter));
  std::fflush(f);
}

Box *new_box(int cap, int n) {
  Box *b = static_cast<Box *>(std::calloc(1, sizeof(Box)));
  if (b && AllocBox(b, cap, n)) std::free(b), b = nullptr;
  return b;
}

void drop_box(Box *&b) {
  FreeBox(b);  // frees the record too
  b = nullptr;
}

int sol_limit(const QuadRun &r) {
  const int lim = r.model->GOPPam_->gop_sollim;
  return lim >= 0 && r.model->gopsol->nsols >= lim ? 2089 : 0;
}

int found_incumbent(QuadRun &r, int iter) {
  ZQgopsol *g = r.model->gopsol;
  g->nsols += 1, g->best_iter = iter;
  return 0;
}

int setup(QuadRun &r) {
  ZQmodel *m = r.model;
  const int n = m->nvars;
  int found = 0;
  say(r, "\nFirst call local solver\n");
  trace(r, 60, "First call local solver");
  if (int rc = gopquad_local_solve(m, r.start, nullptr, &found, &r.closing)) return rc;
  trace(r, 62, "End first call local solver");
  if (found) {
    say_value(r, "\nFound local solution, objval = %12.6g\n", m->gopsol->gop_obj);
    trace(r, 64, "Find local solution, objval = %12.6g", m->gopsol->gop_obj);
    found_incumbent(r, 0);
    if (int rc = sol_limit(r)) return rc;
  }
  r.work = new_box(1, n);
  r.pool = new_box(std::max(1, 1000000 / std::max(1, n)), n);
  if (!r.work || !r.pool) return 2001;
  const double bnd = -1e30 * r.sense;
  if (int rc = load_a_box(r.work, n, nullptr, &bnd, m->lb, m->ub, m->lb, nullptr, nullptr, nullptr)) return rc;
  if (int rc = put_box(r.pool, r.work, 1)) return rc;
  return gopquad_relax_0(m, m->lb, m->ub, found ? m->gopsol->gop_x : nullptr, &r.d);
}

void progress(QuadRun &r, int kind, int freq) {
  ZQgopsol *g = r.model->gopsol;
  consol_log(r.model, r.pool ? r.pool->last_box + 1 : 0, r.iter, r.level, 0, kind,
             g->sim_iter + g->bar_iter + g->nlp_iter, get_time_used(r.start), g->gop_obj * r.sense,
             g->gop_bestbound * r.sense, 0, freq, r.sense);
}

// One box: bound it, then close, drop or split it.
int step(QuadRun &r) {
  ZQmodel *m = r.model;
  const GOPPam &p = *m->GOPPam_;
  ZQgopsol *g = m->gopsol;
  const bool lines = r.trace && !r.quiet;
  if (lines) {
    trace_rule(r, 100, '-', 45);
    trace(r, 101, "Begin of while loop iter = %d, CPUtime=%6.2f", r.iter, cpu(r));
  }
  if (int rc = pop_inferior_box(r.pool, r.work)) return rc;
  ++r.taken;
  r.in_work = true;
  if (check_gap(p.gop_optchkmd, g->gop_obj * r.sense, r.work->box_bnd[0] * r.sense, p.gop_absopttol,
                p.gop_relopttol, p.gop_flttol)) {
    if (r.sense * r.work->box_bnd[0] < r.sense * r.closing) r.closing = r.work->box_bnd[0];
    r.in_work = false;
    if (lines) {
      trace(r, 110, "Box %d is discarded", r.pool->last_box + 1);
      trace(r, 111, "GOPobjval = %12.4e, cbox floorval = %12.4e", g->gop_obj, r.work->box_bnd[0]);
      trace_rule(r, 112, '=', 48);
    }
    return 0;
  }
  update_glob_floorval2(r.sense, r.pool, r.work, &g->gop_bestbound);
  progress(r, r.last_found, 1);
  if (int rc = gop_plain_callback_check(m, r.start, r.limit)) return rc;
  int branch = -1;
  if (lines) trace(r, 120, "best_obj = %12.4e, best_bnd = %12.4e", g->gop_obj, g->gop_bestbound);
  if (int rc = gopquad_lowerbnd(m, r.work, r.iter, &r.d, &branch, &r.closing)) return rc;
  if (lines) {
    trace(r, 122, "after gopquad_lowerbnd, CPUtime=%6.2f", cpu(r));
    trace(r, 123, "ibranch = %d, floorval = %12.4e", branch, r.work->box_bnd[0]);
  }
  if (branch == -1) {
    // The relaxation is exact at its point: the box is solved by it.
    if (gopquad_offer(m, r.work->box_pt, &r.closing, r.start)) found_incumbent(r, r.iter);
    if (r.sense * r.work->box_bnd[0] < r.sense * r.closing) r.closing = r.work->box_bnd[0];
  }
  if (branch == -4) {
    // An unbounded relaxation gives no bound to branch on: the box goes back
    // open and the search stops without a verdict.
    r.stalled = true;
    r.in_work = false;
    return put_box(r.pool, r.work, 1);
  }
  if (branch < 0) {
    r.in_work = false;
    if (lines) {
      trace(r, 130, "Box %d is discarded", r.pool->last_box + 1);
      trace(r, 131, "End of while loop iter = %d, CPUtime=%6.2f", r.iter, cpu(r));
      trace_rule(r, 132, '=', 48);
    }
    return 0;
  }
  int found = 0;
  if (int rc = gopquad_local_solve(m, r.start, r.work->box_pt, &found, &r.closing)) return rc;
  r.last_found = found;
  if (found) {
    found_incumbent(r, r.iter);
    ZQdeleteModel(&r.d.relaxation);
    dsave_reset(&r.d, 0);
    if (int rc = gopquad_relax_0(m, m->lb, m->ub, g->gop_x, &r.d)) return rc;
  }
  const char type = m->vartype ? m->vartype[branch] : 'C';
  if (int rc = gopquad_decomp_box(r.pool, r.work, branch, type, p.gop_boxtol)) return rc;
  r.in_work = false;
  if (lines) {
    trace(r, 150, "after gopquad_decomp_box, CPUtime=%6.2f", cpu(r));
    trace(r, 151, "box number = %d", r.pool->last_box);
    trace(r, 152, "End of while loop iter = %d, CPUtime=%6.2f", r.iter, cpu(r));
    trace_rule(r, 153, '=', 48);
  }
  return sol_limit(r);
}

void finish(QuadRun &r, int rc) {
  ZQmodel *m = r.model;
  ZQgopsol *g = m->gopsol;
  const GOPPam &p = *m->GOPPam_;
  m->GOPPam_->inGOP = 0;
  // A run stopped before its first box was stored has bounded nothing: the
  // incumbent's value that caps the closing bound is no bound then.
  g->gop_bestbound = r.pool ? r.closing : -1e30 * r.sense;
  if (r.pool && r.work) update_glob_floorval2(r.sense, r.pool, r.work, &g->gop_bestbound);
  // A box taken out but neither closed nor stored when the run ended still
  // bounds the optimum.
  if (r.in_work && r.sense * r.work->box_bnd[0] < r.sense * g->gop_bestbound)
    g->gop_bestbound = r.work->box_bnd[0];
  g->tot_time = get_time_used(r.start);
  progress(r, 99999, 0);
  const bool empty = !r.stalled && (!r.pool || r.pool->last_box < 0);
  if (!rc && empty) {
    const bool have = g->best_iter >= 0;
    // Optimal only with the incumbent inside the gap tolerances of the bound.
    const bool proven = have && check_gap(p.gop_optchkmd, g->gop_obj * r.sense, g->gop_bestbound * r.sense,
                                          p.gop_absopttol, p.gop_relopttol, p.gop_flttol);
    g->GOPstatus = proven ? ZQ_STATUS_OPTIMAL : have ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_INFEASIBLE;
  }
  g->bb_iter = r.iter, g->nbox = r.taken;
  g->active_boxes = r.pool ? r.pool->last_box : -1;
  g->max_depth = r.max_seen;
  say(r, "\n\nTerminating global search ...\n\n");
  trace_summary(r, rc);
  drop_box(r.work), drop_box(r.pool);
  ZQdeleteModel(&r.d.relaxation);
  if (r.trace) std::fclose(r.trace), r.trace = nullptr;
}

}  // namespace

int ZQsolveGOPQuad(ZQmodel *model, void *unused) {
  (void)unused;
  if (!model || model->nqc_nnz <= 0) return 2029;
  QuadRun r;
  r.model = model, r.start = lt_get_cputime();
  const GOPPam &p = *model->GOPPam_;
  r.limit = p.gop_timlim >= 0 ? p.gop_timlim : -1;
  r.sense = model->objsense == ZQ_MAX ? -1 : 1;
  r.level = p.gop_printlevel > 0 ? (p.gop_printlevel | 0x2) : p.gop_printlevel;
  say(r, "\nStart ZQsolveGOPQuad\n");
  if (int rc = ZQgopallocateSolution(model)) return rc;
  ZQgopsol *g = model->gopsol;
  r.quiet = (p.gop_printlevel & kQuietBit) != 0;
  // The trace file only under its bit, never through a link or over
  // anything but a regular file.
  if (p.gop_printlevel & kTraceBit) r.trace = qp_open_log("gopquad.log");
  trace(r, 40, "Start ZQsoleGOPQuad");
  g->gop_obj = 1e30 * r.sense, g->gop_bestbound = r.closing = -1e30 * r.sense;
  g->nsols = 0, g->best_iter = -1, g->first_time = g->best_time = -1;
  g->GOPstatus = ZQ_STATUS_UNKNOWN;
  model->GOPPam_->inGOP = 1;
  for (int id : {ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL})
    ZQsetModelIntParameter(model, id, 0);
  int rc = setup(r);
  if (!rc) say(r, "\nStarting Main Loop...\n");
  while (!rc && !r.stalled && r.pool && r.pool->last_box >= 0) {
    ++r.iter;
    r.max_seen = std::max(r.max_seen, r.pool->last_box);
    rc = step(r);
  }
  finish(r, rc);
  return rc;
}

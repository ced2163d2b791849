// Per-box work of the global branch and bound: a box is first tested
// against the incumbent, then bounded on its relaxation, searched locally
// for a better incumbent, and finally fathomed (its bound meets the
// incumbent), kept, or split on the variable the branching rule chooses.
// The work counters of every sub-solve are added to the task's solution
// block on every exit, errors included, and no relaxation model outlives
// the call.
#include <cmath>
#include <new>
#include <vector>

#include "global/process/box_process.h"
#include "instruct/store.h"
#include "tarvo.h"

namespace {

struct Pass {
  BoxProcessCall &c;
  const GOPPam &p;
  int sense;
  SolveCounts cnt;
  double gceil() const {
    return gop_status_good(c.g->GOPstatus) ? sense * c.g->gop_obj : 1e30;
  }
  bool incumbent_in_box() const {
    if (!gop_status_good(c.g->GOPstatus) || !c.g->gop_x) return false;
    int where = -1;
    return check_point_in_box1(c.box, c.g->gop_x, &where) != 0;
  }
  // The box's bound meets the incumbent within the tolerances.
  bool closed() const {
    const double z = gceil();
    if (z >= 1e30) return false;
    return check_gap(p.gop_optchkmd, z, c.box->box_bnd[0], p.gop_absopttol, p.gop_relopttol,
                     p.gop_flttol) != 0;
  }
};

int fathom_or_keep(Pass &s) {
  if (!s.closed()) return 0;
  s.c.outcome = s.incumbent_in_box() ? 1 : -1;
  if (s.c.outcome == 1) {
    Box *b = s.c.box;
    b->box_obj[0] = s.gceil(), b->pt_stat[0] = 4, b->pt_res[0] = 0;
    for (int j = 0; j < b->nvars; ++j) b->box_pt[j] = s.c.g->gop_x[j];
  }
  return 1;
}

// Flags the variables pushed in a nonlinear row of the atomic model.
void nonlinear_flags(const ZQmodel *am, std::vector<int> &F) {
  const Equation &e = am->instr->con;
  const int n = static_cast<int>(F.size());
  for (int r = 0; r < e.nrows; ++r) {
    if (!e.cls[r]) continue;
    for (int p = e.start[r]; p + 1 < e.end[r]; ++p)
      if (e.code[p] == EP_PUSH_VAR && e.code[p + 1] >= 0 && e.code[p + 1] < n) F[e.code[p + 1]] = 1;
  }
}

int branch(Pass &s) {
  BoxProcessCall &c = s.c;
  if (!(s.p.gop_corelevel & 8)) return c.outcome = 0, 0;  // branching switched off
  if (!c.decision) return ZQERR_ILLEGAL_NULL_POINTER;
  const int n = c.box->nvars;
  std::vector<int> F(n, 0);
  nonlinear_flags(c.am, F);
  bool any = false;
  for (int j = 0; j < n; ++j) any = any || F[j];
  if (!any) std::fill(F.begin(), F.end(), 1);
  std::vector<double> P(c.box->box_pt, c.box->box_pt + n);
  std::vector<double> X(std::max(c.am->instr->vars.count, n), 0.0);
  for (int j = 0; j < n; ++j) X[j] = P[j];
  ajdust_pt2amodel(c.am, std::max(c.am->instr->con.gop_a, 0), X.data());
  BranchDecision &d = *c.decision;
  d = BranchDecision{};
  const int mode = s.p.gop_branchmd;
  const bool inbox = s.incumbent_in_box();
  if (int rc = get_branch_direct(c.box, mode, c.refbox ? c.refbox : c.box, P.data(), F.data(),
                                 c.om, s.gceil(), c.am, X.data(), &d.var, &d.split_type,
                                 &d.split_value, 0, inbox ? 1 : 0))
    return rc;
  if (d.var < 0) return c.outcome = 0, 0;
  if (d.split_type == 0) d.split_value = P[d.var];
  d.ref_value = P[d.var];
  c.outcome = 2;
  return 0;
}

int run(Pass &s) {
  BoxProcessCall &c = s.c;
  if (fathom_or_keep(s)) return 0;
  BoxBoundTask t;
  t.om = c.om, t.am = c.am, t.box = c.box, t.gceil = s.gceil(), t.start = c.start,
  t.time_limit = c.time_limit, t.rel_eps = s.p.gop_relopttol, t.abs_eps = s.p.gop_absopttol,
  t.lp_method = s.p.gop_lpsopt, t.bestpt_in_currbx = s.incumbent_in_box() ? 1 : 0;
  int rc = gop_box_relax_bound(t);
  s.cnt.lp += t.cnt.lp, s.cnt.sim += t.cnt.sim, s.cnt.ipm += t.cnt.ipm, s.cnt.nlpit += t.cnt.nlpit;
  s.cnt.lu_ok += t.cnt.lu_ok, s.cnt.lu_stb += t.cnt.lu_stb, s.cnt.lu_tot += t.cnt.lu_tot;
  if (rc) return rc;
  if (t.outcome) return c.outcome = t.outcome, 0;
  if (s.gceil() < 1e30 && c.box->box_bnd[0] > s.gceil() && !s.closed())
    return c.outcome = -1, 0;  // the box cannot hold a better point
  if (fathom_or_keep(s)) return 0;
  int improved = 0;
  if ((rc = gop_box_local_search(c.om, c.box, c.g, c.start, c.niter, &s.cnt, &improved))) return rc;
  if (fathom_or_keep(s)) return 0;
  if ((rc = gop_plain_callback_check(c.om, c.start, c.time_limit))) return rc;
  return branch(s);
}

}  // namespace

int gop_bnb_box_process(BoxProcessCall &call) {
  if (!call.om || !call.am || !call.box || !call.g || !call.om->GOPPam_ || !call.am->instr ||
      !call.om->instr)
    return ZQERR_ILLEGAL_NULL_POINTER;
  call.outcome = 0;
  Pass s{call, *call.om->GOPPam_, call.om->objsense == ZQ_MAX ? -1 : 1, {}};
  int rc = 0;
  try {
    rc = run(s);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  gopsol_stats_accum(call.g, s.cnt.lu_ok, s.cnt.lu_stb, s.cnt.lu_tot, call.outcome == 1 ? 1 : 0,
                     s.cnt.mip, s.cnt.nlp, s.cnt.lp, s.cnt.sim, s.cnt.ipm, s.cnt.nlpit,
                     s.cnt.branches);
  return rc;
}

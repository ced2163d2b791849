// The last stage of a pass: the box is given back unchanged, closed as a
// solution box, discarded, processed once more in the same call, or split on
// the variable the branching rule (or the relaxation's own request) names.
// A narrow box is repeated at most once per call; the repeats for a model
// solved through its linearization and for a box that shrank are capped per
// call too, so an unchanged box can never be repeated forever.
#include <cmath>
#include <new>
#include <vector>

#include "global/cuts/inst_cutlist.h"
#include "global/process/box_process.h"
#include "global/relax/relax_state.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

// Repeats of one call by each of the two open-ended rules.
constexpr int kMaxRepeats = 4;

// A box given up unsplit: kept as a solution box when it holds the
// incumbent, else dropped. Either way its own bound stays the search's: the
// incumbent's value in its place would claim the box was searched, and the
// floor could pass the optimum by as much as the box's relaxation gap.
void retire_unsplit(BoxState &s) {
  BoxProcessCall &c = *s.c;
  c.dropped_bound = std::fmin(c.dropped_bound, std::fmin(s.bnd(), s.gceil));
  if (s.bestpt_in_currbx) {
    s.bnd() = std::fmin(s.bnd(), s.gceil), s.nsol_boxes += 1;
    s.finish(1);
  } else {
    s.finish(-1);
  }
}

// Step C2: a narrow box is closed.
void close_narrow(BoxState &s, double nlw) {
  BoxProcessCall &c = *s.c;
  Box *b = s.box;
  if (b->pt_stat[0] != 4) {
    double val = 0, lo = -1e30, hi = 1e30;
    const Instruction *st = s.om->instr;
    if (st && s.om->has_instructions && st->obj.nrows > 0 &&
        !ZQexecuteInstruct(s.om, 3, 0, 0, 0, 0, 0, b->box_pt, b->box_lb, b->box_ub, &val, nullptr,
                           &lo, &hi))
      b->box_obj[0] = s.sense > 0 ? hi : -lo;
    else if (st && s.om->has_instructions && st->obj.nrows > 0 &&
             !ZQexecuteInstruct(s.om, 1, 0, 0, 0, 0, 0, b->box_pt, nullptr, nullptr, &val, nullptr,
                                nullptr, nullptr))
      b->box_obj[0] = s.sense * val;
    else
      b->box_obj[0] = 1e30;
    b->pt_stat[0] = 4;
  }
  if (s.bestpt_in_currbx) {
    for (int j = 0; j < s.n; ++j) b->box_pt[j] = s.inc[j];
    b->box_obj[0] = s.gceil, b->pt_stat[0] = 4, b->pt_res[0] = 0;
  }
  if (c.opt_model_mode == 2 && s.bnd() <= -1e30) {
    s.tr(__LINE__, "888-18 Discard current box due to unbounded");
    c.g->GOPstatus = 4;
    s.finish(-2);
    return;
  }
  s.tr(__LINE__, "box_max_width=%12.8e, epsb=%12.8e", nlw, s.epsb);
  retire_unsplit(s);
}

// Step F: the split.
int branch(BoxState &s) {
  BoxProcessCall &c = *s.c;
  Box *b = s.box;
  int bmode = s.p->gop_branchmd;
  if (c.opt_model_mode == 2)
    bmode = -2;
  else if (bmode >= 3 && s.flg_conv_sol != 1)
    bmode = 2;
  int branch_int = 0;
  if (s.nint > 0)
    branch_int = s.pure_lp && s.cm_mip ? -1 : ((!s.flg_impvd_lbnd || s.bx_redrt >= 0.95) ? 1 : 0);
  s.tr(__LINE__, "branch_int = %d, flg_impvd_lbnd=%d, nint=%d", branch_int, s.flg_impvd_lbnd, s.nint);
  int j = -1, type = 0;
  double cval = 0;
  // The relaxation point extended to the atomic model's variables.
  const int na = s.am->instr->vars.count;
  std::vector<double> P(std::max<size_t>(s.x_keep.size(), na), 0.0), X(P.size(), 0.0);
  for (int k = 0; k < s.n; ++k) P[k] = b->box_pt[k];
  for (size_t k = 0; k < s.x_rlx.size() && k < X.size(); ++k) X[k] = s.x_rlx[k];
  if (!s.flg_conv_sol) {
    for (int k = 0; k < s.n; ++k) X[k] = P[k];
    ajdust_pt2amodel(s.am, std::max(s.am->instr->con.gop_a, 0), X.data());
  }
  if (int rc = get_branch_direct(b, bmode, c.refbox ? c.refbox : b, P.data(), s.nlflags.data(),
                                 s.om, s.gceil, s.am, X.data(), &j, &type, &cval, branch_int,
                                 s.bestpt_in_currbx))
    return rc;
  if (s.cm)
    if (relax_state *rs = relax_state_peek(s.cm)) {
      const int k = rs->branch_var;
      if (rs->branch_code >= 1 && k >= 0 && k < b->nvars && b->box_ub[k] - b->box_lb[k] > s.epsb)
        j = k, type = rs->branch_code, cval = rs->branch_point;
      rs->branch_var = -1, rs->branch_code = 0;
    }
  s.tr(__LINE__, "After get branch direction, CPUtime=%6.2f \n\t\t niter=%d, bmode=%d, impvd=%d, "
       "branch_int=%d, conv_sol=%d \n\t\t 777 Branch direction=%d, type=%d, point=%12.8e",
       get_time_used(c.start), c.niter, bmode, s.flg_impvd_lbnd, branch_int, s.flg_conv_sol, j, type,
       cval);
  if (j < 0) {
    retire_unsplit(s);
    return 0;
  }
  if (s.cm && inst_cutlist_peek(s.am) && inst_cutlist_peek(s.am)->count > 0)
    if (int rc = UpdateInstCutlist(s.cm, s.am)) return rc;
  double l = s.bestpt_in_currbx && c.opt_model_mode == 1 ? s.inc[j] : b->box_pt[j];
  if (std::fabs(calc_gap(2, l, b->box_lb[j], s.flt)) < s.epsw ||
      std::fabs(calc_gap(2, l, b->box_ub[j], s.flt)) < s.epsw)
    l = (b->box_lb[j] + b->box_ub[j]) / 2;
  if (type == 0) cval = l;
  if (!c.decision) return ZQERR_ILLEGAL_NULL_POINTER;
  *c.decision = BranchDecision{j, type, cval, l};
  s.finish(2);
  return 0;
}

// A repeat of the pass by one of the open-ended rules, within its cap.
bool repeat(int *count) {
  if (*count >= kMaxRepeats) return false;
  *count += 1;
  return true;
}

}  // namespace

int box_decision(BoxState &s) {
  BoxProcessCall &c = *s.c;
  s.tr(__LINE__, "Begin branching  CPUtime=%6.2f curr_flr=%12.8e", get_time_used(c.start), s.bnd());
  double nlw = 0;
  int at = -1;
  if (int rc = calc_box_maxwidth_NL(s.box, s.nlflags.data(), &nlw, &at)) return rc;
  if (s.rep_rat > 0)
    if (int rc = calc_box_redR_NL(s.am, s.box, s.nlflags.data(), &s.bx_redrt)) return rc;
  const double gap1 = calc_gap(2, s.gceil, s.bnd(), s.flt), abs_gap = calc_gap(0, s.gceil, s.bnd(), s.flt);
  s.tr(__LINE__, "opt_gap1 = %12.8e, abs_gap = %12.8e", gap1, abs_gap);
  if (s.speed && s.flg_logfnc && gap1 >= 0.1) s.speed = 0;
  if (!(s.p->gop_corelevel & 8)) return s.finish(0), 0;
  if (s.epsb > nlw) {
    if (!s.narrow_rep && !c.g->new_sol) {
      s.tr(__LINE__, "MW repeat another GOP iteration CPUtime=%6.2f", get_time_used(c.start));
      s.narrow_rep = 1, s.rep_mark = 1;
      return 0;
    }
    close_narrow(s, nlw);
    return 0;
  }
  if (c.g->new_sol) return branch(s);
  bool lnz = false;
  if (s.speed_off)
    lnz = gap1 < 0.1 || abs_gap < 10;
  else if (s.flg_logfnc && c.box_ndx == -1)
    lnz = s.cm_mip == 1;
  if (lnz && repeat(&s.lnz_repeats)) {
    s.tr(__LINE__, "DO BOX_LUB-1: Repeat current box due to lnz model\n\t\t bx_redrt=%e, "
         "rep_rat=%e, opt_gap=%e", s.bx_redrt, s.rep_rat, gap1);
    return 0;
  }
  const bool shrank = s.bx_redrt <= s.rep_rat ||
                      (s.flg_impvd_lbnd && s.bx_redrt <= s.rep_rat2 &&
                       calc_gap(s.gtype, s.gceil, s.bnd(), s.flt) <= 0.01);
  if (!lnz && shrank && repeat(&s.ratio_repeats)) {
    s.tr(__LINE__, "DO BOX_LUB-0: Repeat current box \n\t\t bx_redrt=%e,  rep_rat=%e", s.bx_redrt,
         s.rep_rat);
    s.rep_mark = 1;
    return 0;
  }
  return branch(s);
}

// Iteration log of the search. print_banner builds every table line (a
// progress line, a new incumbent with the label of its source, the incumbent
// found before the tree), puts a header before every 25th line, and on the way
// refreshes the model's MIP solution block (counters, best bound, remaining
// approximate-optimality time) and runs the time and callback poll, so that
// the host's progress callback sees current values. Every printed bound and
// objective is multiplied by ZQ_DPARAM_OBJPRINTMUL.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mip/bnb/bnb_internal.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

// Indexed by source code minus 2, so 2 gives "(*K)" and 13 gives "(*USER)". Both readers test for
// 2 to 13 before indexing, and adding a label means widening both tests.
const char *const kLabels[] = {"(*K)", "(*SB)", "(*SRH)", "(*T)", "(*C)", "(*AH)",
                               "(*AB)", "(*SE)", "(*SBB)", "(*AHI)", "(*FP)", "(*USER)"};

// Lies outside the label range on purpose of use: it only selects the "(CAT)" mark, and label_of
// would turn it into the plain "(*)".
constexpr int kCatKind = 20;  // progress line of the cardinality-GUB heuristics

int mip_printlevel(const bnbdata *bnb) {
  return bnb->model->BandBPam_ ? bnb->model->BandBPam_->mip_printlevel : 0;
}

// The wide choice must be the same one print_banner uses for its rows, since only wide rows fill
// the ITER/NODE and #FRAC columns. The second header line names what cut-round and pump rows put
// in the same places.
void print_header(bnbdata *bnb, bool wide) {
  const bool nl = bnb->lp.is_nonlinear != 0;
  if (wide)
    bnb_cb_log(bnb,
               "\n\n#BRANCHs  #NODEs    %sBEST BOUND      BEST  IP     RGAP  ITER/NODE  #FRAC  TIME  OPTIME\n"
               "(CUTPASS) (NUMCUT)            (SUMFP)                                                  (CODE)\n",
               nl ? "#NLPs   " : "#LPs    ");
  else
    bnb_cb_log(bnb,
               "\n\n#BRANCHs  #NODEs    %sBEST BOUND      BEST  IP     RGAP    TIME  OPTIME\n"
               "(CUTPASS) (NUMCUT)            (SUMFP)                                   (CODE)\n",
               nl ? "#NLPs   " : "#LPs    ");
}

struct line_parts {
  char iter[32];  // ITER/NODE column
  char frac[32];  // #FRAC column
  double time;    // seconds since the MIP solve started
  double optime;  // relaxation seconds
  const char *sub;  // sub-search mark
};

line_parts make_parts(bnbdata *bnb, bool sub) {
  line_parts p{};
  // Without any counted solve the column is filled with blanks, which avoids a division by zero
  // and keeps the later columns in place.
  if (bnb->lp_iter_count > 0)
    std::snprintf(p.iter, sizeof p.iter, "%6.2f", bnb->lp_iter_sum / bnb->lp_iter_count);
  else
    std::snprintf(p.iter, sizeof p.iter, "      ");
  // Before a node is current, or before the pool exists, there is no candidate count to read.
  if (bnb->cur_node >= 0 && bnb->pool.nodes)
    std::snprintf(p.frac, sizeof p.frac, "%4d", bnb->pool.nodes[bnb->cur_node].nfrac);
  else
    std::snprintf(p.frac, sizeof p.frac, "    ");
  // The cast cuts to whole hundredths, so 12.349 prints as 12.34 where the format alone would
  // round to 12.35.
  p.time = static_cast<int>(bnb_seconds_since(bnb->solve_start) * 100) / 100.0;
  p.optime = lt_get_hsec(bnb->opt_time) / 100.0;
  p.sub = sub ? "(-)" : "";
  return p;
}

// Label of a new-incumbent line; a sub-search turns ")" into "-)".
void label_of(int kind, bool sub, char *out, size_t len) {
  const char *l = (kind >= 2 && kind <= 13) ? kLabels[kind - 2] : "(*)";
  std::snprintf(out, len, "%s", l);
  if (sub) {
    size_t k = std::strlen(out);
    // The mark grows by one character, so room is needed for it and the terminator: "(*SB)" has k
    // = 5, position 4 becomes '-', 5 becomes ')' and 6 ends the string as "(*SB-)".
    if (k > 0 && k + 1 < len) out[k - 1] = '-', out[k] = ')', out[k + 1] = 0;
  }
}

}  // namespace

const char *bnb_source_label(int source) {
  return (source >= 2 && source <= 13) ? kLabels[source - 2] : "(*)";
}

// type 1 reports an incumbent labelled by kind, type 2 one marked "(*H)", and other types a
// progress line. The refresh and the poll come before the print test, so a silent search still
// gets them.
int print_banner(bnbdata *bnb, int type, int kind, double timlim) {
  ZQmodel *m = bnb->model;
  if (bnb->sub_level == 0 && bnb->ip.nint == 0) return 0;
  const bool sub = bnb->sub_kind == 1;
  // Kept in minimisation sense until it is multiplied by the sense below. A sub-search of kind 1
  // shows its parent's bound; higher kinds show the tighter of the two, so own 10 and parent 12
  // give 12.
  double printed = bnb->best_bound;
  if (bnb->sub_kind == 1) printed = bnb->parent_bound;
  if (bnb->sub_kind >= 2) printed = std::fmax(bnb->best_bound, bnb->parent_bound);
  double gap, left;
  bnb_check_approx_opt(bnb, &gap, &left);
  bnb_copy_counters(bnb);
  const bool wide = mip_printlevel(bnb) > 4;
  // The counter advances on silent calls too, so headers fall on calls 0, 25, 50 and so on, not
  // strictly on every 25th printed row.
  if (m->mip->rs_mip_bnb_count % 25 == 0 && bnb->printlevel > 0 && m->cb_log)
    print_header(bnb, wide);
  const double s = bnb_sense(bnb), mul = m->obj_print_mul;
  bnb_set_bestbound(bnb, s * printed);
  // The flag is raised only around the poll, and the bound and counters must already be stored by
  // then, because the callback may read them.
  if (m->mipsol) m->mipsol->new_ipsol = 4;
  bnb_timelapsed(bnb, 5, 0, timlim);
  if (m->mipsol) m->mipsol->new_ipsol = 0;
  ++m->mip->rs_mip_bnb_count;
  if (bnb->printlevel <= 0 || !m->cb_log) return 0;
  const line_parts p = make_parts(bnb, sub);
  const double B = s * printed * mul;
  const int open = bnb->open_nodes + bnb->parent_nodes;
  // A root cut round shows its pass and cut count; the feasibility pump its
  // distance in place of the tree counts.
  const bool cuts = bnb->cut_round_active && !sub, pump = bnb->fp_active != 0;
  const unsigned pass = static_cast<unsigned>(m->mip->rs_mip_cut_rounds);
  const unsigned ncuts = static_cast<unsigned>(bnb->cut_round_ncuts);
  // The mark of a line that reports no new incumbent.
  const char *plain = kind == kCatKind ? (sub ? "(CAT-)" : "(CAT)") : p.sub;
  // The range test relies on the numeric order of the status codes. A user cutoff in force also
  // counts, since it gives a value to print in the BEST IP column.
  const bool inc =
      (bnb->bnb_status >= BNB_INCUMBENT && bnb->bnb_status <= BNB_TOL_MET) || bnb->usecutoffobj > 1;
  if (!inc || bnb->no_report == 1) {
    if (cuts) {
      if (wide)
        bnb_cb_log(bnb, "\nC(%4u) (%6u) %8u  % e                         %s   %s   %.2f  %.2f %s",
                   pass, ncuts, bnb->lp_solves, B, p.iter, p.frac, p.time, p.optime, plain);
      else
        bnb_cb_log(bnb, "\nC(%4u) (%6u) %8u  % e                         %.2f  %.2f %s", pass,
                   ncuts, bnb->lp_solves, B, p.time, p.optime, plain);
    } else if (pump) {
      if (wide)
        bnb_cb_log(bnb,
                   "\n                 %8u    (%2.1e)                         %s   %s     %.2f  "
                   "%.2f %s",
                   bnb->lp_solves, bnb->fp_distance, p.iter, p.frac, p.time, p.optime, plain);
      else
        bnb_cb_log(bnb, "\n                 %8u    (%2.1e)                           %.2f  %.2f %s",
                   bnb->lp_solves, bnb->fp_distance, p.time, p.optime, plain);
    } else if (wide) {
      bnb_cb_log(bnb, "\n %8u %6u %8u  % e                         %s   %s   %.2f  %.2f %s",
                 bnb->branches, open, bnb->lp_solves, B, p.iter, p.frac, p.time, p.optime, plain);
    } else {
      bnb_cb_log(bnb, "\n %8u %6u %8u  % e                         %.2f  %.2f %s", bnb->branches,
                 open, bnb->lp_solves, B, p.time, p.optime, plain);
    }
    return 0;
  }
  // J stays in model sense and unscaled, because it is compared with best_obj below.
  double J = bnb->no_report >= 2 ? bnb->approx_stop : bnb->best_obj;
  // Takes the better of cutoff and incumbent in either sense: with 100 and 120, minimising gives
  // 100, and maximising (sense -1) gives -min(-100, -120) = 120.
  if (bnb->usecutoffobj > 1) J = s * std::fmin(s * bnb->cutoffobj, s * bnb->best_obj);
  char tag[32] = "";
  if (left >= 0) std::snprintf(tag, sizeof tag, "(%.2fopt)", left);
  char mark[16];
  // When the cutoff is shown in place of the incumbent, the row must not claim a new solution, so
  // even types 1 and 2 fall back to the plain mark.
  const bool own = J == bnb->best_obj || bnb->usecutoffobj < 2;
  const bool found = (type == 1 || type == 2) && own;
  if (type == 1 && own)
    label_of(kind, sub, mark, sizeof mark);
  else if (type == 2 && own)
    std::snprintf(mark, sizeof mark, "%s", sub ? "(*H-)" : "(*H) ");
  else
    std::snprintf(mark, sizeof mark, "%s", plain);
  const double Jp = J * mul;
  // Rows for a found incumbent leave out the relaxation time and put the mark in its place. They
  // are tested before the cut layout, so an incumbent found during a cut round prints tree counts.
  if (found && pump) {
    if (wide)
      bnb_cb_log(bnb, "\n                 %8u    (%2.1e)    % e %2.1e  %s   %s   %.2f  %s %s",
                 bnb->lp_solves, bnb->fp_distance, Jp, gap, p.iter, p.frac, p.time, mark, tag);
    else
      bnb_cb_log(bnb, "\n                 %8u    (%2.1e)    % e %2.1e  %.2f  %s %s", bnb->lp_solves,
                 bnb->fp_distance, Jp, gap, p.time, mark, tag);
  } else if (found) {
    if (wide)
      bnb_cb_log(bnb, "\n %8u %6u %8u  % e  % e %2.1e  %s   %s   %.2f  %s %s", bnb->branches, open,
                 bnb->lp_solves, B, Jp, gap, p.iter, p.frac, p.time, mark, tag);
    else
      bnb_cb_log(bnb, "\n %8u %6u %8u  % e  % e %2.1e  %.2f  %s %s", bnb->branches, open,
                 bnb->lp_solves, B, Jp, gap, p.time, mark, tag);
  } else if (cuts) {
    if (wide)
      bnb_cb_log(bnb, "\nC(%4u) (%6u) %8u  % e  % e %2.1e  %s   %s   %.2f  %.2f %s %s", pass, ncuts,
                 bnb->lp_solves, B, Jp, gap, p.iter, p.frac, p.time, p.optime, mark, tag);
    else
      bnb_cb_log(bnb, "\nC(%4u) (%6u) %8u  % e  % e %2.1e  %.2f  %.2f %s %s", pass, ncuts,
                 bnb->lp_solves, B, Jp, gap, p.time, p.optime, mark, tag);
  } else if (pump) {
    if (wide)
      bnb_cb_log(bnb, "\n                 %8u    (%2.1e)    % e %2.1e  %s   %s   %.2f  %.2f %s %s",
                 bnb->lp_solves, bnb->fp_distance, Jp, gap, p.iter, p.frac, p.time, p.optime, mark,
                 tag);
    else
      bnb_cb_log(bnb, "\n                 %8u    (%2.1e)    % e %2.1e  %.2f  %.2f %s %s",
                 bnb->lp_solves, bnb->fp_distance, Jp, gap, p.time, p.optime, mark, tag);
  } else if (wide) {
    bnb_cb_log(bnb, "\n %8u %6u %8u  % e  % e %2.1e  %s   %s   %.2f  %.2f %s %s", bnb->branches,
               open, bnb->lp_solves, B, Jp, gap, p.iter, p.frac, p.time, p.optime, mark, tag);
  } else {
    bnb_cb_log(bnb, "\n %8u %6u %8u  % e  % e %2.1e  %.2f  %.2f %s %s", bnb->branches, open,
               bnb->lp_solves, B, Jp, gap, p.time, p.optime, mark, tag);
  }
  return 0;
}

// bnb_loop calls this once before its first node step, so an incumbent that already exists gets
// its row ahead of the tree's.
int bnb_print_iplog(bnbdata *bnb) {
  return bnb->bnb_status == BNB_INCUMBENT ? print_banner(bnb, 2, 0, -1.0) : 0;
}

// Writes straight to the log, so it neither advances the header counter nor polls.
void print_time(bnbdata *bnb) {
  if (bnb->printlevel > 0 && bnb->model->cb_log)
    bnb_cb_log(bnb, "\n total seconds in BB=%.2f and used in opt=%.2f \n",
               lt_get_dsec(bnb->bb_time), lt_get_dsec(bnb->opt_time));
}

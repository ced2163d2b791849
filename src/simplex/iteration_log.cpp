// The simplex iteration log: the host's progress line, the developer trace
// layouts selected by the low bits of the print flags, their headers, and
// the start-up and exit reports.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/model.h"
#include "simplex/glp.h"

namespace {

// Turns the current fields of a glp into log text and hands it to ZQlogmod. pprinfo2, dprinfo2 and
// their header twins only fix the primal or dual flag. Behind them, info_line and header read
// prtfg: zero selects the host's layout, and otherwise its lowest set bit among the low eight
// selects a trace layout. Headers and lines are formatted by separate functions, so a column
// changed in one has to be changed in the other. init_info stands apart: it writes pobj and
// objval, which the lines and reports then print.
char tagc(const glp *g) { return g->tag ? g->tag : '*'; }

// Without a model or a solution record there is no start time to subtract, so the result is 0 and
// the line can still be printed.
double solve_seconds(const glp *g) {
  const ZQmodel *md = g->model;
  if (!md || !md->sol) return 0;
  lt_time now = lt_get_cputime();
  lt_time start = md->sol->solve_time;
  return lt_get_dsec(lt_diff_time(&now, &start));
}

// The 100.0 makes the division floating, and the cast then drops the fraction: 1 of 3 gives 33. A
// zero luinfo1 gives 0 instead of a division by zero.
int pct(const glp *g) { return g->luinfo1 ? static_cast<int>(100.0 * g->nfact / g->luinfo1) : 0; }

int host_level(const glp *g) {
  const ZQmodel *md = g->model;
  return md && md->SplexPam_ && md->SplexPam_->lp_printlevel >= 2 ? 1 : 0;
}

// With several bits set the smallest wins, so 12 (8 + 4) gives 4. Bits above 128 are not looked
// at: 0x100 alone gives 0, for which neither trace_header nor trace_line prints anything.
int lowest_trace_bit(int prtfg) {
  for (int b = 1; b <= 128; b <<= 1)
    if (prtfg & b) return b;
  return 0;
}

// A return of 0 means no mark, and host_line then leaves its text as it is.
char status_mark(int xstat) {
  switch (xstat) {
    case 2:
      return '*';
    case 3:
      return 'I';
    case 4:
      return '?';
    case 5:
      return 'U';
    case 6:
    case 8:
      return 'L';
    case 7:
      return 'E';
    case 9:
      return 'R';
    case 10:
      return 'C';
    default:
      return 0;
  }
}

// The widths 12, 6, 18, 17, 17, 7, 12 and 4 are those host_line uses for its values; the two must
// stay equal for the columns to line up.
void host_header(glp *g, bool primal) {
  ZQlogmod(g->model, host_level(g), "\n%12s %6s %18s %17s %17s %7s %12s %4s", "Iter", "Deg(%)",
           primal ? "Prim obj" : "Dual obj", "Prim inf", "Dual inf", "Ninf", "Time", "   ");
}

void host_line(glp *g, bool primal) {
  ZQmodel *md = g->model;
  if (!md || !md->cb_log_dispatch) return;
  // The 1 added to the count keeps the division defined before the first iteration. With 25
  // degenerate steps at iteration 99 this gives 25.00.
  double degpct = 100.0 * g->deg / (1 + g->iter);
  double obj = primal ? g->objval : g->objsense * g->trueobj;
  double pinf = primal ? g->histval : g->sumpinf;
  // The one Ninf column shows ndinf in a primal run. A dual run shows npinf instead, unless
  // spx_record_npinf reports -1, in which case ndinf stays.
  int ninf = g->ndinf;
  if (!primal && spx_record_npinf(g) != -1) ninf = g->npinf;
  char line[256];
  std::snprintf(line, sizeof line, "\n%12g %6.2f %s %s %s %7d %s %4s", g->iter, degpct,
                ZQS_FormatDou(md, 1, 18, 7, obj), ZQS_FormatDou(md, 2, 17, 7, pinf),
                ZQS_FormatDou(md, 3, 17, 7, g->sumdinf), ninf,
                ZQS_FormatDou(md, 4, 12, 2, solve_seconds(g)), primal ? "(P)" : "(D)");
  // line[0] is the newline, so line[1] is the first character of the 12-wide iteration field. That
  // position is normally padding: %g keeps six significant digits, so 1234567 prints as
  // 1.23457e+06, which is 11 characters, and the mark covers no digit.
  if (char c = status_mark(g->xstat)) line[1] = c;
  // The finished text goes through "%s" so that a percent sign in it could not be taken for a
  // conversion.
  ZQlogmod(md, host_level(g), "%s", line);
}

// Each case matches the case of the same bit in trace_line, including the places where primal and
// dual differ in the number of columns. The print flags themselves are passed on as the message
// level.
void trace_header(glp *g, bool P, int bit) {
  ZQmodel *md = g->model;
  int lv = g->prtfg;
  switch (bit) {
    case 1:
      if (P)
        ZQlogmod(md, lv, "\n %6s %8s %8s %6s %18s %14s %14s %16s", "#Fct", "#Iter", "#Pinf",
                 "#Dinf", "TRUE-OBJ", "||Ax-b||", "||yA-c||", "BHash");
      else
        ZQlogmod(md, lv, "\n %6s %8s %8s %6s %6s %18s %14s %14s %6s %4s %16s", "#Fct", "#Iter",
                 "Swaps", "#Pinf", "#Dinf", "TRUE-OBJ", "||Ax-b||", "||yA-c||", "pcolal", "Per",
                 "BHash");
      break;
    case 2:
    case 4:
      // With an objhook the third primal column holds histint instead of deg, and the title
      // changes on the same test that trace_line makes.
      ZQlogmod(md, lv, "\n %6s %8s %8s %6s %6s %6s %6s %18s %18s %14s %14s [%3s,%3s,%3s] %8s %3s",
               "#Fct", "#Iter", P && g->objhook ? "#IntVio" : "#Degit", "#Tries",
               P ? "#Shft" : "#Gdinf", "#Pinf", "#Dinf", "PERT-OBJ", "TRUE-OBJ",
               P ? "||Ax-b||" : "||Ax-b|||", "||yA-c||", "#ni", "#nw", "#nb", "Time",
               P ? "PER" : "Per");
      break;
    case 8:
      if (P)
        ZQlogmod(md, lv,
                 "\n %6s %8s %8s %6s %6s %6s %6s %6s %18s %18s %14s %14s [%3s,%3s,%3s] %8s %3s",
                 "#Fct", "#Iter", "#Degit", "#Unnz", "#Lnnz", "#Pnnz", "#Pinf", "#Dinf", "PERT-OBJ",
                 "TRUE-OBJ", "||Ax-b||", "||yA-c||", "#ni", "#nw", "#nb", "Time", "PER");
      else
        ZQlogmod(md, lv, "\n %6s %8s %8s %6s %6s %6s %6s %6s %18s %18s %14s [%3s,%3s,%3s] %8s %3s",
                 "#Fct", "#Iter", "#Ginf2", "#Unnz", "#Lnnz", "#Pnnz", "#Pinf", "#Dinf", "PERT-OBJ",
                 "TRUE-OBJ", "||Ax-b|||", "#ni", "#nw", "#nb", "Time", "Per");
      break;
    case 16:
      if (P)
        ZQlogmod(md, lv, "\n %6s %8s %8s %6s %6s %18s %18s %14s %14s [%3s,%3s] %12s", "#Fct",
                 "#Iter", "#Pinf", "#Dinf", "Ginf2", "PERT-OBJ", "TRUE-OBJ", "||Ax-b||", "||yA-c||",
                 "#ni", "#nw", "|Pert|");
      else
        ZQlogmod(md, lv, "\n %6s %8s %8s %6s %6s %18s %18s %14s %14s [%3s,%3s]", "#Fct", "#Iter",
                 "#Pinf", "#Dinf", "#Ginf2", "PERT-OBJ", "TRUE-OBJ", "||Ax-b||", "||yA-c||", "#ni",
                 "#nw");
      break;
    case 32:
      ZQlogmod(md, lv, "\n %6s %8s %8s %6s %6s %6s %16s %16s %16s [%3s,%3s]", "#Fct", "#Iter",
               "#Degit", "SWING", "#Pinf", "#Dinf", "OBJ", "DSTEP(MRAT)", "PIVCOE(.)", "#ni",
               "#nw");
      break;
    case 64:
      ZQlogmod(md, lv, "\n %6s %8s %8s %8s %8s %6s %6s %18s %18s %14s [%3s,%3s]", "#Fct", "#Iter",
               "#Degit", "ceps", "reps", "#Pinf", "#Dinf", "OBJROW", "TRUE-OBJ", "||Ax-b||", "#ni",
               "#nw");
      break;
    case 128:
      ZQlogmod(md, lv, "\n %6s %8s %8s %8s %8s %6s %6s %18s %18s %14s [%6s,%6s]", "#Fct", "#Iter",
               "#Degit", "ceps", "reps", "#Pinf", "#Dinf", P ? "|shift|" : "|cycc|", "TRUE-OBJ",
               "||Ax-b||", "#sb", "#sn");
      break;
    default:
      break;
  }
}

// Any nonzero prtfg leads to the trace side, so a value with none of the low eight bits set prints
// no header at all, not the host's.
void header(glp *g, bool primal) {
  if (g->prtfg == 0)
    host_header(g, primal);
  else
    trace_header(g, primal, lowest_trace_bit(g->prtfg));
}

// The arguments go through a variadic call, so their number, order and types must agree with the
// format string of their case.
void trace_line(glp *g, bool P, int bit) {
  ZQmodel *md = g->model;
  int lv = g->prtfg;
  double t = solve_seconds(g);
  int ln = 0, un = 0, pn = 0;
  // Only layout 8 prints the three factor counts, so the other layouts do not query them.
  if (bit == 8) {
    ln = ZQI_lu_num_lnonz(g);
    un = ZQI_lu_num_unonz(g);
    pn = ZQI_lu_num_pnonz(g);
  }
  // Held as unsigned long long because %llx reads exactly that type from the argument list.
  unsigned long long bh = g->bhash;
  switch (bit) {
    case 1:
      if (P)
        ZQlogmod(md, lv, "\nP%6d %8.0f %8d %6d %18.10e %14.6e %14.6e %16llx", g->nfact, g->iter,
                 spx_record_npinf(g), g->ndinf, g->objval, g->histval, g->sumdinf, bh);
      else
        ZQlogmod(md, lv, "\nD%6d %8.0f %8d %6d %6d %18.10e %14.6e %14.6e %6d %4d %16llx", g->nfact,
                 g->iter, g->swing_d, spx_record_npinf(g), g->ndinf, g->dobj, g->sumpinf,
                 g->sumdinf, static_cast<int>(g->avgftnz), g->per, bh);
      break;
    // Layouts 2 and 4 share their format and differ only in the infeasibility figures. A primal
    // line shows maxdinf for 2 and sumdinf for 4; a dual line shows the two sums for 2 and the two
    // maxima for 4.
    case 2:
    case 4:
      if (P) {
        // Both columns switch together on objhook: histint with luinfo2 when it is set, otherwise
        // deg with the percentage from pct.
        int a = g->objhook ? g->histint : g->deg, b = g->objhook ? g->luinfo2 : pct(g);
        ZQlogmod(md, lv,
                 "\nP%6d %8.0f %8d %6d %6d %6d %6d %18.10e %18.10e %14.6e %14.6e [%3d,%3d,%3d] "
                 "%8.2f %3d",
                 g->nfact, g->iter, a, b, g->nshift, spx_record_npinf(g), g->ndinf, g->pobj,
                 g->trueobj, g->histval, bit == 2 ? g->maxdinf : g->sumdinf, g->cnt_ni, g->cnt_nw,
                 g->nbndflip, t, g->per);
      } else {
        ZQlogmod(md, lv,
                 "\nD%6d %8.0f %8d %6d %6d %6d %6d %18.10e %18.10e %14.6e %14.6e [%3d,%3d,%3d] "
                 "%8.2f %3d",
                 g->nfact, g->iter, g->deg, pct(g), g->ginf2, spx_record_npinf(g), g->ndinf,
                 g->pertobj, g->dobj, bit == 2 ? g->sumpinf : g->maxpinf,
                 bit == 2 ? g->sumdinf : g->maxdinf, g->cnt_ni, g->cnt_nw, g->nbndflip, t, g->per);
      }
      break;
    case 8:
      if (P)
        ZQlogmod(md, lv,
                 "\nP%6d %8.0f %8d %6d %6d %6d %6d %6d %18.10e %18.10e %14.6e %14.6e [%3d,%3d,%3d] "
                 "%8.2f %3d",
                 g->nfact, g->iter, g->deg, un, ln, pn, spx_record_npinf(g), g->ndinf, g->pobj,
                 g->trueobj, g->histval, g->maxdinf, g->cnt_ni, g->cnt_nw, g->nbndflip, t, g->per);
      else
        ZQlogmod(md, lv,
                 "\nD%6d %8.0f %8d %6d %6d %6d %6d %6d %18.10e %18.10e %14.6e [%3d,%3d,%3d] %8.2f "
                 "%3d",
                 g->nfact, g->iter, g->ginf2, un, ln, pn, spx_record_npinf(g), g->ndinf, g->pertobj,
                 g->dobj, g->sumpinf, g->cnt_ni, g->cnt_nw, g->nbndflip, t, g->per);
      break;
    case 16:
      if (P)
        ZQlogmod(md, lv, "\nP%6d %8.0f %8d %6d %6d %18.10e %18.10e %14.6e %14.6e [%3d,%3d] %12e",
                 g->nfact, g->iter, spx_record_npinf(g), g->ndinf, g->ginf2, g->pobj, g->trueobj,
                 g->histval, g->sumdinf, g->cnt_ni, g->cnt_nw, g->pertnorm);
      else
        ZQlogmod(md, lv, "\nD%6d %8.0f %8d %6d %6d %18.10e %18.10e %14e %14e [%3d,%3d]", g->nfact,
                 g->iter, spx_record_npinf(g), g->ndinf, g->ginf2, g->pertobj, g->dobj, g->sumpinf,
                 g->sumdinf, g->cnt_ni, g->cnt_nw);
      break;
    case 32:
      if (P)
        ZQlogmod(md, lv, "\nP%6d %8.0f %8d %6d %6d %6d %16.8e %16.8e %16.8e[%3d,%3d]", g->nfact,
                 g->iter, g->deg, g->swing_p, spx_record_npinf(g), g->ndinf, g->pobj, g->mrat,
                 g->pivcoe2, g->cnt_ni, g->cnt_nw);
      else
        ZQlogmod(md, lv, "\nD%6d %8.0f %8d %6d %6d %6d %16.8e %16.8e %16.8e [%3d,%3d]", g->nfact,
                 g->iter, g->deg, g->swing_d, spx_record_npinf(g), g->ndinf, g->dobj, g->mrat,
                 g->pivcoe2, g->cnt_ni, g->cnt_nw);
      break;
    case 64:
      ZQlogmod(md, lv,
               P ? "\nP%6d %8.0f %8d %8.1e %8.1e %6d %6d %18.10e %18.10e %14.6e [%3d,%3d]"
                 : "\nD%6d %8.0f %8d %8.1e %8.1e %6d %6d %18.10e %18.10e %14.6e [%3d,%3d]",
               g->nfact, g->iter, g->deg, g->ceps, g->reps, spx_record_npinf(g), g->ndinf,
               g->objrowval, P ? g->pobj : g->dobj, P ? g->histval : g->sumpinf, g->cnt_ni,
               g->cnt_nw);
      break;
    case 128: {
      // This layout walks all structural and logical columns for each line printed, so its cost
      // grows with n + m.
      const int N = g->n + g->m;
      double s = 0;
      int sb = 0, sn = 0;
      for (int j = 0; j < N; ++j) {
        if (P) {
          // The largest shift is taken over every column, while the counts below take only columns
          // marked in shiftmask. When either array is absent, its figure stays 0.
          if (g->shift) s = std::fmax(s, std::fabs(g->shift[j]));
          // The conditional picks which counter to increment: sb for a column with a basis
          // position (cbas >= 0), sn for the rest.
          if (g->shiftmask && g->shiftmask[j]) (g->cbas[j] >= 0 ? sb : sn)++;
        } else if (g->refw && std::fabs(g->refw[j]) > 2.220446049250313e-16) {
          s = std::fmax(s, std::fabs(g->refw[j]));
          (g->cbas[j] >= 0 ? sb : sn)++;
        }
      }
      ZQlogmod(md, lv,
               P ? "\nP%6d %8.0f %8d %8.1e %8.1e %6d %6d %18.10e %18.10e %14.6e [%6d,%6d]"
                 : "\nD%6d %8.0f %8d %8.1e %8.1e %6d %6d %18.10e %18.10e %14.6e [%6d,%6d]",
               g->nfact, g->iter, g->deg, g->ceps, g->reps, spx_record_npinf(g), g->ndinf, s,
               g->pobj, g->histval, sb, sn);
      break;
    }
    default:
      break;
  }
}

void info_line(glp *g, bool primal) {
  // Repeats the header ahead of the line at nfact 30, 61, 92 and so on. The test looks at the
  // factorization count, not at lines printed, so several lines at nfact 30 each get a header, and
  // a run starting at 0 gets none here at first.
  if (g->nfact % 31 == 30 && !(g->prtfg & 0x10000)) header(g, primal);
  // Must come before the layout choice: a value such as 0x10002 also has a low bit set and would
  // otherwise print an ordinary trace line.
  if (g->prtfg & 0x10000) {
    dbg_simplex_iters(g);
    return;
  }
  if (g->prtfg == 0) {
    host_line(g, primal);
    return;
  }
  if (int bit = lowest_trace_bit(g->prtfg)) trace_line(g, primal, bit);
}

}  // namespace

void pprinfo2(glp *g) { info_line(g, true); }
void dprinfo2(glp *g) { info_line(g, false); }
void pprinfo2h(glp *g) { header(g, true); }
void dprinfo2h(glp *g) { header(g, false); }

void zqi_init_msg(glp *g) {
  ZQmodel *md = g->model;
  int lv = g->prtfg;
  // Starts at 0 so that a defined value is printed even if the query leaves it untouched.
  double piv = 0;
  ZQI_lu_get_dpar(g, 1103, &piv);
  // oprf_b[14] decides which pivot tolerance is shown, pvteps0 or pvteps, and the 1 or 0 in
  // parentheses tells the reader which one it was.
  ZQlogmod(
      md, lv,
      "\nTolerances: reps=%e, ceps=%e, pvteps=%e (%d), bigM=%e, mkweps=%e, scal:%d, lptool:%d, "
      "prtfg:%d",
      g->reps, g->ceps, g->oprf_b[14] ? g->pvteps0 : g->pvteps, g->oprf_b[14] ? 1 : 0, g->bigm, piv,
      g->scale, g->oprfree, g->prtfg);
  ZQlogmod(md, lv,
           "\nParameters: pprice=%d, stpedg=%d, rhscndmax=%d, crcflag=%d, basrecov=%d, pcolal=%g, "
           "expand=%d, pertfact=%g, dynof=%g",
           g->ppricing, g->pricemode, g->rhscndmax, g->bas_restored, g->basrecov, g->pcolal,
           g->oprf_b[1], g->pertfact, g->dynobjfact);
  int dratio = md && md->SplexPam_ ? md->SplexPam_->lp_dratio : 0;
  // Unlike the other start-up lines, this one takes its level from dev_trace_level.
  ZQlogmod(md, dev_trace_level(md, lv),
           "\nParameters: dprice=%d, dphase=%d, dratio=%d, dpswitch=%d, time:%d, tlim:%g, ilim:%g, "
           "pord:%d",
           g->dpricing, g->dualphase, dratio, g->dpswitch, g->tstart.seconds, g->timlim, g->itrlim,
           g->dualmode);
  ZQlogmod(md, lv, "\nScale:%d,  minoc=%e,  maxoc=%e,  avgoc=%e", g->scale, g->minoc, g->maxoc,
           g->objgmean);
  ZQlogmod(md, lv, "\nScale:%d, sminoc=%e, smaxoc=%e, savgoc=%e", g->scale, g->sminoc, g->smaxoc,
           g->savgoc);
  ZQlogmod(md, lv, "\nScale:%d, |rscal|=%g, |cscal|=%g, oscal=%g", g->scale, g->rscalmax,
           g->cscalmax, g->oscal);
  ZQlogmod(md, lv, "\nScale:%d, rsmean=%g, csmean=%g", g->scale, g->rsmean, g->csmean);
}

void zqi_exit_msg(glp *g, int lpcount) {
  // Returning here also skips the export below, so dumpglp has no effect while prtfg is 0.
  if (!g->prtfg) return;
  // Numbers the dump files of all threads: atomic, so names never collide.
  static std::atomic<int> export_count{0};
  ZQmodel *md = g->model;
  int lv = g->prtfg;
  char t = tagc(g);
  if (g->dumpglp) spx_export_glp(g, "exit", export_count.fetch_add(1));
  switch (g->xstat) {
    case 2:
      ZQlogmod(md, lv, "\n%c%6d %8.0f :*optimal value = %-16.8f, xstat:%d, LP:%d", t, g->nfact,
               g->iter, g->dualmode ? g->dobj : g->pobj, g->xstat, lpcount);
      break;
    case 5:
      ZQlogmod(md, lv, "\n%c%6d %8.0f : model is unbounded, pivj_xray:%d, xstat:%d, LP:%d", t,
               g->nfact, g->iter, g->pivj_xray, g->xstat, lpcount);
      break;
    case 3:
      ZQlogmod(md, lv, "\n%c%6d %8.0f : model is infeasible, pivi_xray:%d, xstat:%d, LP:%d", t,
               g->nfact, g->iter, g->pivi_xray, g->xstat, lpcount);
      break;
    // dualmode still describes the run that is ending, so the message names the opposite method as
    // the next one.
    case 7:
      ZQlogmod(md, lv, "\n%c%6d %8.0f : switching to %s simplex, xstat:%d, LP:%d", t, g->nfact,
               g->iter, g->dualmode ? "primal" : "dual", g->xstat, lpcount);
      break;
    default:
      ZQlogmod(md, lv, "\n%c%6d %8.0f : model has not been solved, xstat:%d, LP:%d", t, g->nfact,
               g->iter, g->xstat, lpcount);
      break;
  }
  unsigned long long bh = g->bhash;
  ZQlogmod(md, lv, "\n%c%6d %8.0f : pinfmax = %.8e, pinfsum ? %.8e (%d), perturb: %d", t, g->nfact,
           g->iter, g->maxpinf, g->sumpinf, spx_record_npinf(g), g->per);
  ZQlogmod(md, lv, "\n%c%6d %8.0f : dinfmax = %.8e, dinfsum ? %.8e (%d), perturb: %d", t, g->nfact,
           g->iter, g->maxdinf, g->sumdinf, g->ndinf, g->per);
  // cond4est is computed by a call at this point, while the two estimates that follow are read
  // from stored fields.
  ZQlogmod(md, lv, "\n%c%6d %8.0f : cond4est_B = %.8e, cbnorm = %.8e, znorm = %.8e, ynorm = %.8e ",
           t, g->nfact, g->iter, ZQI_lu_cond4est(g), g->cbnorm, g->znorm, g->rdcnorm);
  ZQlogmod(md, lv, "\n%c%6d %8.0f : cond2est_B = %.8e (bhash = %llx)", t, g->nfact, g->iter,
           g->cond2est, bh);
  ZQlogmod(md, lv, "\n%c%6d %8.0f : cond1est_B = %.8e (bhash = %llx)", t, g->nfact, g->iter,
           g->cond1est, bh);
  if (g->per)
    ZQlogmod(md, lv, "\n%c%6d %8.0f : **WARNING: perturb is still on", t, g->nfact, g->iter);
}

// Recomputes the objective from the basis codes, bounds and basic values instead of updating it.
// Any cbas code not handled below contributes 0.
int init_info(glp *g) {
  double sum = 0;
  for (int j = 0; j < g->n; ++j) {
    int s = g->cbas[j];
    double v = 0;
    if (s == -1 || s == -4)
      v = g->clb[j];
    else if (s == -2)
      v = g->cub[j];
    else if (s >= 0 && s < g->m)
      v = g->clb[j] > -g->inf ? g->clb[j] + g->xbar[s] : g->xbar[s];
    sum += g->objv[j] * v;
  }
  // Adds the columns whose values are kept in sbasval. The loop above has to give them 0, or they
  // would count twice. Indices from n up are logicals, which have no entry in objv.
  for (int k = 0; k < g->nsbas; ++k) {
    int j = g->sbasidx[k];
    if (j < g->n) sum += g->objv[j] * g->sbasval[k];
  }
  // The column factors cancel in each product, since hyb_scaler multiplies a cost and divides the
  // bounds by the same number; only oscal is left to undo. The constant is unscaled and so is
  // added after the division: sum 10, oscal 0.5 and constant 3 give 23.
  g->pobj = sum / g->oscal + g->objconst;
  g->objval = g->pobj * g->objsense;
  return 0;
}

void zqi_memset_dzero(double *a, int n) {
  // The test on n matters beyond the empty case: a negative count would become a huge unsigned
  // size in the product. All-zero bytes are 0.0 in an IEEE double.
  if (a && n > 0) std::memset(a, 0, sizeof(double) * n);
}

void zqi_memset_izero(int *a, int n) {
  if (a && n > 0) std::memset(a, 0, sizeof(int) * n);
}

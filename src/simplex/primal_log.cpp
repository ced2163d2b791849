// The iteration log of a primal run: the column header, the progress line
// written after each refactorisation (and after every pivot under print
// flag 0x10000), and the closing report. The layouts are those of the work
// record's simplex log, filled from the primal's own record: the host line
// when the print flags are 0 (shown from ZQ_IPARAM_LP_PRINTLEVEL 2), else
// the developer layout chosen by the lowest of the print-flag bits 1..128.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/model.h"
#include "simplex/glp.h"
#include "simplex/primal.h"

namespace {

// Formats the state of a primal run as log text, reading the record without assigning to it. The
// header and line entry points both branch on prtfg and pick the same lowest trace bit, so a
// column added to a header must also be added to the matching line. Host output depends on the
// model's print level, and this helper gives 0 when the model or its parameters are absent. The
// closing report is separate and is written only under print flags.
int host_level(const pglp *p) {
  const ZQmodel *md = p->mdl;
  return md && md->SplexPam_ && md->SplexPam_->lp_printlevel >= 2 ? 1 : 0;
}

// Scans upwards from 1, so 0x48 gives 8 and not 64. Flags made only of higher bits, such as
// 0x4000, give 0, and then neither a trace header nor a trace line appears.
int lowest_trace_bit(int prtfg) {
  for (int b = 1; b <= 128; b <<= 1)
    if (prtfg & b) return b;
  return 0;
}

double solve_seconds(const pglp *p) {
  const ZQmodel *md = p->mdl;
  // Without a model or its solution record there is no start time, so the time column shows 0.
  if (!md || !md->sol) return 0;
  lt_time now = lt_get_cputime();
  lt_time start = md->sol->solve_time;
  return lt_get_dsec(lt_diff_time(&now, &start));
}

// Mark in the first column of the host line for a final status.
char status_mark(int xstat) {
  // A status without a mark, including the running PXSTAT_CONT, returns 0, which the caller takes
  // as leave the column blank. Iteration and time limits share one letter.
  switch (xstat) {
    case PXSTAT_OPT:
      return '*';
    case PXSTAT_INF:
      return 'I';
    case PXSTAT_INFORUNB:
      return '?';
    case PXSTAT_UNB:
      return 'U';
    case PXSTAT_ITERLIM:
    case PXSTAT_TIMELIM:
      return 'L';
    case PXSTAT_SWITCH:
      return 'E';
    case PXSTAT_CTRLC:
      return 'R';
    case PXSTAT_CUTOFF:
      return 'C';
    default:
      return 0;
  }
}

// Widths and column order here have to agree with the formats in trace_line for the same bit; the
// leading blank stands where the lines print their P.
void trace_header(pglp *p, int bit) {
  ZQmodel *md = p->mdl;
  switch (bit) {
    case 1:
      ZQlogmod(md, 1, "\n %6s %8s %8s %6s %18s %14s %14s %16s", "#Fct", "#Iter", "#Pinf", "#Dinf",
               "TRUE-OBJ", "||Ax-b||", "||yA-c||", "BHash");
      break;
    case 2:
    case 4:
      ZQlogmod(md, 1, "\n %6s %8s %8s %6s %6s %6s %6s %18s %18s %14s %14s [%3s,%3s,%3s] %8s %3s",
               "#Fct", "#Iter", "#Degit", "#Tries", "#Shft", "#Pinf", "#Dinf", "PERT-OBJ",
               "TRUE-OBJ", "||Ax-b||", "||yA-c||", "#ni", "#nw", "#nb", "Time", "PER");
      break;
    case 8:
      ZQlogmod(md, 1,
               "\n %6s %8s %8s %6s %6s %6s %6s %6s %18s %18s %14s %14s [%3s,%3s,%3s] %8s %3s",
               "#Fct", "#Iter", "#Degit", "#Unnz", "#Lnnz", "#Pnnz", "#Pinf", "#Dinf", "PERT-OBJ",
               "TRUE-OBJ", "||Ax-b||", "||yA-c||", "#ni", "#nw", "#nb", "Time", "PER");
      break;
    case 16:
      ZQlogmod(md, 1, "\n %6s %8s %8s %6s %6s %18s %18s %14s %14s [%3s,%3s] %12s", "#Fct", "#Iter",
               "#Pinf", "#Dinf", "Ginf2", "PERT-OBJ", "TRUE-OBJ", "||Ax-b||", "||yA-c||", "#ni",
               "#nw", "|Pert|");
      break;
    case 32:
      ZQlogmod(md, 1, "\n %6s %8s %8s %6s %6s %6s %16s %16s %16s [%3s,%3s]", "#Fct", "#Iter",
               "#Degit", "SWING", "#Pinf", "#Dinf", "OBJ", "DSTEP(MRAT)", "PIVCOE(.)", "#ni",
               "#nw");
      break;
    case 64:
      ZQlogmod(md, 1, "\n %6s %8s %8s %8s %8s %6s %6s %18s %18s %14s [%3s,%3s]", "#Fct", "#Iter",
               "#Degit", "ceps", "reps", "#Pinf", "#Dinf", "OBJROW", "TRUE-OBJ", "||Ax-b||", "#ni",
               "#nw");
      break;
    case 128:
      ZQlogmod(md, 1, "\n %6s %8s %8s %8s %8s %6s %6s %18s %18s %14s [%6s,%6s]", "#Fct", "#Iter",
               "#Degit", "ceps", "reps", "#Pinf", "#Dinf", "|shift|", "TRUE-OBJ", "||Ax-b||", "#sb",
               "#sn");
      break;
    // A bit of 0 ends here, so nothing is printed for it.
    default:
      break;
  }
}

void trace_line(pglp *p, int bit) {
  ZQmodel *md = p->mdl;
  // The objective with the current (perturbed) values and the true one; the
  // primal keeps both in objmin, the model's sense in objval.
  const double pobj = p->objval, trueobj = p->objmin;
  const double t = solve_seconds(p);
  switch (bit) {
    case 1:
      // The columns headed ||Ax-b|| and ||yA-c|| carry the sums of primal and dual infeasibility.
      ZQlogmod(md, 1, "\nP%6d %8.0f %8d %6d %18.10e %14.6e %14.6e %16llx", p->nfactor, p->iter,
               p->npinf, p->ndinf, p->objval, p->sumpinf, p->sumdinf, 0ULL);
      break;
    case 2:
    case 4:
      // Bits 2 and 4 share this layout and differ in one column: bit 2 shows the largest dual
      // infeasibility, bit 4 their sum.
      ZQlogmod(md, 1,
               "\nP%6d %8.0f %8d %6d %6d %6d %6d %18.10e %18.10e %14.6e %14.6e [%3d,%3d,%3d] "
               "%8.2f %3d",
               p->nfactor, p->iter, p->toldeg, 0, p->nshift, p->npinf, p->ndinf, pobj, trueobj,
               p->sumpinf, bit == 2 ? p->maxdinf : p->sumdinf, p->nnoimp, p->nworse, p->badnum, t,
               p->pertflag);
      break;
    case 8: {
      // The factor counts are requested only once lu_ready is set; before that the three columns
      // show 0.
      const int un = p->lu_ready ? ZQI_lu_num_unonz(p) : 0;
      const int ln = p->lu_ready ? ZQI_lu_num_lnonz(p) : 0;
      const int pn = p->lu_ready ? ZQI_lu_num_pnonz(p) : 0;
      ZQlogmod(md, 1,
               "\nP%6d %8.0f %8d %6d %6d %6d %6d %6d %18.10e %18.10e %14.6e %14.6e [%3d,%3d,%3d] "
               "%8.2f %3d",
               p->nfactor, p->iter, p->toldeg, un, ln, pn, p->npinf, p->ndinf, pobj, trueobj,
               p->sumpinf, p->maxdinf, p->nnoimp, p->nworse, p->badnum, t, p->pertflag);
      break;
    }
    case 16: {
      double pert = 0;
      // The last column is the Euclidean norm of the right-hand side shifts: shifts of 3 and 4
      // show as 5.
      for (int i = 0; i < p->m; ++i) pert += p->pshiftrhs[i] * p->pshiftrhs[i];
      ZQlogmod(md, 1, "\nP%6d %8.0f %8d %6d %6d %18.10e %18.10e %14.6e %14.6e [%3d,%3d] %12e",
               p->nfactor, p->iter, p->npinf, p->ndinf, 0, pobj, trueobj, p->sumpinf, p->sumdinf,
               p->nnoimp, p->nworse, std::sqrt(pert));
      break;
    }
    case 32:
      ZQlogmod(md, 1, "\nP%6d %8.0f %8d %6d %6d %6d %16.8e %16.8e %16.8e[%3d,%3d]", p->nfactor,
               p->iter, p->toldeg, 0, p->npinf, p->ndinf, pobj, p->dstep, p->alpharq, p->nnoimp,
               p->nworse);
      break;
    case 64:
      ZQlogmod(md, 1, "\nP%6d %8.0f %8d %8.1e %8.1e %6d %6d %18.10e %18.10e %14.6e [%3d,%3d]",
               p->nfactor, p->iter, p->toldeg, p->ceps, p->reps, p->npinf, p->ndinf, 0.0, pobj,
               p->sumpinf, p->nnoimp, p->nworse);
      break;
    case 128: {
      const int N = p->n + p->m;
      double s = 0;
      int sb = 0, sn = 0;
      for (int j = 0; j < N; ++j) {
        // This is the largest absolute shift, not a total: amounts of -2e-6 and 1e-6 show as 2e-6.
        s = std::max(s, std::fabs(p->shiftamt[j]));
        // Flagged variables are split by status, with cbas >= 0 counted as basic in sb and
        // negative as nonbasic in sn.
        if (p->shiftflag[j]) (p->cbas[j] >= 0 ? sb : sn)++;
      }
      ZQlogmod(md, 1, "\nP%6d %8.0f %8d %8.1e %8.1e %6d %6d %18.10e %18.10e %14.6e [%6d,%6d]",
               p->nfactor, p->iter, p->toldeg, p->ceps, p->reps, p->npinf, p->ndinf, s, pobj,
               p->sumpinf, sb, sn);
      break;
    }
    default:
      break;
  }
}

void host_header(pglp *p) {
  // The level passed is 0 below print level 2; the header is still handed to ZQlogmod then,
  // whereas host_line returns early.
  ZQlogmod(p->mdl, host_level(p), "\n%12s %6s %18s %17s %17s %7s %12s %4s", "Iter", "Deg(%)",
           "Prim obj", "Prim inf", "Dual inf", "Ninf", "Time", "   ");
}

void host_line(pglp *p) {
  ZQmodel *md = p->mdl;
  // Leaving here spares the formatting when no log callback is set or the print level is too low.
  // The null test must come first because md is dereferenced next.
  if (!md || !md->cb_log_dispatch || host_level(p) == 0) return;
  // The added 1 avoids a division by zero before the first iteration; 25 degenerate steps at
  // iteration 99 give 25.00.
  const double degpct = 100.0 * p->toldeg / (1 + p->iter);
  char line[256];
  std::snprintf(line, sizeof line, "\n%12g %6.2f %s %s %s %7d %s %4s", p->iter, degpct,
                ZQS_FormatDou(md, 1, 18, 7, p->objval), ZQS_FormatDou(md, 2, 17, 7, p->sumpinf),
                ZQS_FormatDou(md, 3, 17, 7, p->sumdinf), p->ndinf,
                ZQS_FormatDou(md, 4, 12, 2, solve_seconds(p)), "(P)");
  // Position 0 holds the newline, so position 1 is the first visible column. The mark covers
  // padding rather than a digit, since %12g prints an iteration count like 123456789 as
  // 1.23457e+08, which is 11 characters.
  if (char c = status_mark(p->xstat)) line[1] = c;
  ZQlogmod(md, 1, "%s", line);
}

}  // namespace

// Also called directly at the start of a run, before any progress line.
void pprinfo2h(pglp *p) {
  if (p->prtfg == 0)
    host_header(p);
  else
    trace_header(p, lowest_trace_bit(p->prtfg));
}

void pprinfo2(pglp *p) {
  // The header comes back every 31 refactorisations.
  if (p->nfactor % 31 == 30 && !(p->prtfg & 0x10000)) pprinfo2h(p);
  if (p->prtfg == 0) {
    host_line(p);
    return;
  }
  if (int bit = lowest_trace_bit(p->prtfg)) trace_line(p, bit);
}

// psimplex_run calls this before it removes leftover shifts and restores the tolerances, so the
// figures describe the state in which the iterations ended. Moving the call later would change
// what is reported.
void zqi_exit_msg(pglp *p, int lpcount) {
  if (!p->prtfg) return;
  ZQmodel *md = p->mdl;
  const char t = p->logch;
  switch (p->xstat) {
    case PXSTAT_OPT:
      ZQlogmod(md, 1, "\n%c%6d %8.0f :*optimal value = %-16.8f, xstat:%d, LP:%d", t, p->nfactor,
               p->iter, p->objval, p->xstat, lpcount);
      break;
    case PXSTAT_UNB:
      ZQlogmod(md, 1, "\n%c%6d %8.0f : model is unbounded, pivj_xray:%d, xstat:%d, LP:%d", t,
               p->nfactor, p->iter, p->pivj_xray, p->xstat, lpcount);
      break;
    case PXSTAT_INF:
      ZQlogmod(md, 1, "\n%c%6d %8.0f : model is infeasible, pivi_xray:%d, xstat:%d, LP:%d", t,
               p->nfactor, p->iter, -1, p->xstat, lpcount);
      break;
    case PXSTAT_SWITCH:
      ZQlogmod(md, 1, "\n%c%6d %8.0f : switching to %s simplex, xstat:%d, LP:%d", t, p->nfactor,
               p->iter, "dual", p->xstat, lpcount);
      break;
    // Limits, interruption and cutoff all arrive here; the printed xstat tells them apart.
    default:
      ZQlogmod(md, 1, "\n%c%6d %8.0f : model has not been solved, xstat:%d, LP:%d", t, p->nfactor,
               p->iter, p->xstat, lpcount);
      break;
  }
  // From here on the summary is written for every status, so a stopped run also shows its
  // remaining infeasibilities, with the count in parentheses.
  ZQlogmod(md, 1, "\n%c%6d %8.0f : pinfmax = %.8e, pinfsum ? %.8e (%d), perturb: %d", t, p->nfactor,
           p->iter, p->maxpinf, p->sumpinf, p->npinf, p->pertflag);
  ZQlogmod(md, 1, "\n%c%6d %8.0f : dinfmax = %.8e, dinfsum ? %.8e (%d), perturb: %d", t, p->nfactor,
           p->iter, p->maxdinf, p->sumdinf, p->ndinf, p->pertflag);
  ZQlogmod(md, 1, "\n%c%6d %8.0f : cond4est_B = %.8e, cbnorm = %.8e, znorm = %.8e, ynorm = %.8e ",
           t, p->nfactor, p->iter, 0.0, p->cbnorm, 0.0, p->ynorm);
  ZQlogmod(md, 1, "\n%c%6d %8.0f : cond2est_B = %.8e (bhash = %llx)", t, p->nfactor, p->iter,
           p->cond2est, 0ULL);
  ZQlogmod(md, 1, "\n%c%6d %8.0f : cond1est_B = %.8e (bhash = %llx)", t, p->nfactor, p->iter,
           p->cond1est, 0ULL);
  // A nonzero pertflag at this point means the run ended without removing its perturbation.
  if (p->pertflag)
    ZQlogmod(md, 1, "\n%c%6d %8.0f : **WARNING: perturb is still on", t, p->nfactor, p->iter);
}

// End-of-solve summaries of the LP, MIP and global solvers, the table of
// enabled cut types, and the ranking of rows and columns by given values.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <cstdio>

#include "foundation/sort_kernels.h"
#include "funcs/histogram.h"
#include "model/model.h"
#include "model/results.h"

namespace {

constexpr int kCutFamilies = 18;

// Perspective cuts are counted in the slot after the families, outside the
// total-cuts item.
constexpr int kPerspectiveSlot = RS_CUT_FAMILIES;

// One summary line per cut family, in the order the summary prints them.
// Each line names the cut_counts slot that holds its family's count: soft
// knapsack cuts are counted in family A, LP-rounding cuts in family C (B is
// unused), and the basis family has no counter of its own (always 0).
struct CutLine {
  const char *format;  // the summary line, "%22d" for the count
  int slot;            // RS_CUT_* index into cut_counts, -1 when none
};
const CutLine kCutLines[kCutFamilies] = {
    {"    + GUB Covers             : %22d\n", RS_CUT_GUB_COVER},
    {"    + Flow Covers            : %22d\n", RS_CUT_FLOW_COVER},
    {"    + Lifting                : %22d\n", RS_CUT_LIFT},
    {"    + Plant Location         : %22d\n", RS_CUT_PLANT_LOC},
    {"    + Disaggregation         : %22d\n", RS_CUT_DISAGG},
    {"    + Knapsack Covers        : %22d\n", RS_CUT_KNAPSUR_COVER},
    {"    + Lattice                : %22d\n", RS_CUT_LATTICE},
    {"    + Gomory                 : %22d\n", RS_CUT_GOMORY},
    {"    + Coeff. Reduction       : %22d\n", RS_CUT_COEF_REDC},
    {"    + GCD                    : %22d\n", RS_CUT_GCD},
    {"    + Objective Bound        : %22d\n", RS_CUT_OBJ},
    {"    + Basis                  : %22d\n", -1},
    {"    + Cardinality GUB        : %22d\n", RS_CUT_CARDGUB},
    {"    + Clique                 : %22d\n", RS_CUT_CLIQUE},
    {"    + Contra                 : %22d\n", RS_CUT_CONTRA},
    {"    + Soft Knapsack          : %22d\n", RS_CUT_FAMILY_A},
    {"    + LP Rounding            : %22d\n", RS_CUT_FAMILY_C},
    {"    + Perspective            : %22d\n", kPerspectiveSlot}};

int cut_line_count(const ZQmipsol *s, int line) {
  const int slot = kCutLines[line].slot;
  return s && slot >= 0 ? s->cut_counts[slot] : 0;
}

struct CutType {
  const char *name;
  int bit;
};
const CutType kCutTypes[] = {{"ZQ_MIP_GUB_COVER_CUTS", 2},     {"ZQ_MIP_FLOW_COVER_CUTS", 4},
                             {"ZQ_MIP_LIFT_CUTS", 8},          {"ZQ_MIP_PLAN_LOC_CUTS", 16},
                             {"ZQ_MIP_DISAGG_CUTS", 32},       {"ZQ_MIP_KNAPSUR_COVER_CUTS", 64},
                             {"ZQ_MIP_LATTICE_CUTS", 128},     {"ZQ_MIP_GOMORY_CUTS", 256},
                             {"ZQ_MIP_COEF_REDC_CUTS", 512},   {"ZQ_MIP_GCD_CUTS", 1024},
                             {"ZQ_MIP_OBJ_CUT", 2048},         {"ZQ_MIP_BASIS_CUTS", 4096},
                             {"ZQ_MIP_CARDGUB_CUTS", 8192},    {"ZQ_MIP_DISJUN_CUTS", 16384},
                             {"ZQ_MIP_SOFT_KNAP_CUTS", 32768}, {"ZQ_MIP_LP_ROUND_CUTS", 65536}};

double percent(int part, int total) { return total > 0 ? 100.0 * part / total : 0.0; }

}  // namespace

int ZQI_DispSolStatsLP(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int level = 0;
  ZQI_get_base_printlevel(model, &level);
  if (level <= 0 || !model->cb_log_dispatch) return 0;
  const ZQsol *s = model->sol;
  const bool ok = s != nullptr;
  const int nfact = ok ? s->nfact : 0, nok = ok ? s->nfact_ok : 0, nstb = ok ? s->nfact_stb : 0;
  const unsigned secs = ok ? static_cast<unsigned>(s->solve_time.seconds) : 0;
  const double sim = ok ? s->sim_iter : 0, bar = ok ? s->bar_iter : 0, nlp = ok ? s->nlp_iter : 0;
  const int method = ok ? s->method - 1 : 0;
  const double pinf = ok ? s->pinfeas : 1.23456789e10, dinf = ok ? s->dinfeas : 1.23456789e10;
  const double pobj = ok ? s->pobj : 12345600, dobj = ok ? s->dobj : -12345600;
  const int basic = ok ? s->basic_status : 12, primal = ok ? s->primal_status : 12;
  const int dual = ok ? s->dual_status : 12, mstat = ok ? s->model_status : 12;
  ZQlogmod(model, 1, "\n");
  ZQlogmod(model, 1, "\nUsed Method        = %d ", method);
  ZQlogmod(model, 1, "\nUsed Time          = %u ", secs);
  ZQlogmod(model, 1, "\nRefactors (ok,stb) = %u (%.2f,%.2f) ", static_cast<unsigned>(nfact),
           percent(nok, nfact), percent(nstb, nfact));
  ZQlogmod(model, 1, "\nSimplex   Iters    = %u ", static_cast<unsigned>(sim));
  ZQlogmod(model, 1, "\nBarrier   Iters    = %u ", static_cast<unsigned>(bar));
  ZQlogmod(model, 1, "\nNonlinear Iters    = %u ", static_cast<unsigned>(nlp));
  ZQlogmod(model, 1, "\nPrimal Status      = %u ", static_cast<unsigned>(primal));
  ZQlogmod(model, 1, "\nDual   Status      = %u ", static_cast<unsigned>(dual));
  ZQlogmod(model, 1, "\nBasis  Status      = %u ", static_cast<unsigned>(basic));
  ZQlogmod(model, 1, "\nPrimal Objective   = %.22g ", pobj);
  ZQlogmod(model, 1, "\nDual   Objective   = %.22g ", dobj);
  ZQlogmod(model, 1, "\nDuality Gap        = %e ", std::fabs(pobj - dobj));
  ZQlogmod(model, 1, "\nPrimal Infeas      = %e ", pinf);
  ZQlogmod(model, 1, "\nDual   Infeas      = %e ", dinf);
  ZQlogmod(model, 1, "\n\n");
  switch (mstat) {
    case 1:
      ZQlogmod(model, 1, "\nSolution is optimal.\n");
      break;
    case 2:
      ZQlogmod(model, 1, "\nBasic solution is optimal.\n");
      break;
    case 3:
      ZQlogmod(model, 1, "\nModel is infeasible.\n");
      break;
    case 4:
      ZQlogmod(model, 1, "\nModel is unbounded.\n");
      break;
    case 5:
      ZQlogmod(model, 1, "\nSolution is feasible.\n");
      break;
    case 6:
      ZQlogmod(model, 1, "\nModel is infeasible or unbounded.\n");
      break;
    case 8:
      ZQlogmod(model, 1, "\nSolution is locally optimal.\n");
      break;
    case 9:
      ZQlogmod(model, 1, "\nModel is locally infeasible.\n");
      break;
    default:
      ZQlogmod(model, 1, "\nModel status is unknown (%d).\n", mstat);
      break;
  }
  if (!ok) ZQlogmod(model, 1, "\nError in retrieving solution stats.\n");
  return 0;
}

int ZQI_DispSolStatsMIP(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->cb_log_dispatch) return 0;
  const ZQmipsol *s = model->mipsol;
  const bool ok = s != nullptr;
  ZQlogmod(model, 1, "\n");
  const int status = ok ? (s->mip_ext ? s->mip_ext_status : s->MIPstatus) : 12;
  if (ok) {
    switch (status) {
      case 1:
      case 2:
        ZQlogmod(model, 1, "\nOptimum found\n");
        break;
      case 3:
      case 9:
        ZQlogmod(model, 1, "\nProblem is infeasible\n");
        break;
      case 4:
        ZQlogmod(model, 1, "\nProblem is unbounded\n");
        break;
      case 5:
        ZQlogmod(model, 1, "\nFeasible solution found\n");
        break;
      case 8:
        ZQlogmod(model, 1, "\nLocal optimum found\n");
        break;
      default:
        ZQlogmod(model, 1,
                 model->err_optim == ZQERR_NUMERIC_INSTABILITY
                     ? "\nProblem is numerically unstable\n"
                     : " Problem is not solved to completion\n");
    }
  }
  double obj = 1e30;
  if (ok && status != 3 && status != 4 && status != 9)
    obj = s->mip_ext ? s->mip_obj_ext : s->mip_obj;
  const double bound = ok ? s->mip_bestbound : -1e30;
  // The printed families' sum, and the total-cuts item (the family slots).
  int cuts = 0, total = 0;
  for (int k = 0; ok && k < kCutFamilies; ++k) cuts += cut_line_count(s, k);
  for (int k = 0; ok && k < RS_CUT_FAMILIES; ++k) total += s->cut_counts[k];
  ZQlogmod(model, 1, "\nStatus                       : %22d\n", status);
  ZQlogmod(model, 1, "Objective Value              : %22.12g\n", obj);
  ZQlogmod(model, 1, "Best Bound                   : %22.12g\n", bound);
  ZQlogmod(model, 1, "Rel. MIP Gap                 : %22e\n", ok ? s->mip_rel_gap : 1.0);
  ZQlogmod(model, 1, "Abs. MIP Gap                 : %22e\n", ok ? s->mip_abs_gap : 1e30);
  ZQlogmod(model, 1, "\nPrimal Infeasibility         : %22e\n", 0.0);
  ZQlogmod(model, 1, "Integer Infeasibility        : %22e\n", 0.0);
  ZQlogmod(model, 1, "\nTotal Branches               : %22d\n", ok ? s->branch_count : 0);
  ZQlogmod(model, 1, "Total LPs Solved             : %22d\n", ok ? s->lp_count : 0);
  ZQlogmod(model, 1, "Simplex Iterations           : %22d\n",
           ok ? static_cast<int>(s->sim_iter) : 0);
  ZQlogmod(model, 1, "Barrier Iterations           : %22d\n",
           ok ? static_cast<int>(s->bar_iter) : 0);
  ZQlogmod(model, 1, "Nonlinear Iterations         : %22d\n",
           ok ? static_cast<int>(s->nlp_iter) : 0);
  if (ok && s->ncutoff_nodes)
    ZQlogmod(model, 1, "Total Cutoff Nodes           : %22d\n", s->ncutoff_nodes);
  ZQlogmod(model, 1, "Cutting planes applied       : %22d (%d)\n", cuts, total);
  for (int k = 0; ok && k < kCutFamilies; ++k)
    if (const int n = cut_line_count(s, k)) ZQlogmod(model, 1, kCutLines[k].format, n);
  ZQlogmod(model, 1, "Total Time (sec.)            : %22g\n", ok ? lt_get_dsec(s->tot_time) : 0.0);
  ZQlogmod(model, 1, " \n\n");
  if (!ok) ZQlogmod(model, 1, "\nError in retrieving solution stats.\n");
  return 0;
}

int ZQI_DispSolStatsGOP(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->cb_log_dispatch) return 0;
  const ZQgopsol *s = model->gopsol;
  const bool ok = s != nullptr;
  ZQlogmod(model, 1, "\n\n");
  const int status = ok ? s->GOPstatus : 12;
  if (ok) {
    switch (status) {
      case 1:
      case 2:
        ZQlogmod(model, 1, " Global optimum found\n");
        break;
      case 3:
      case 9:
        ZQlogmod(model, 1, " Problem is infeasible\n");
        break;
      case 4:
        ZQlogmod(model, 1, " Problem is unbounded\n");
        break;
      case 5:
        ZQlogmod(model, 1, " Feasible solution found\n");
        break;
      case 8:
        ZQlogmod(model, 1, " Local optimum found\n");
        break;
      default:
        ZQlogmod(model, 1,
                 model->err_optim == ZQERR_NUMERIC_INSTABILITY
                     ? "Problem is numerically instable\n"
                     : " Problem is not solved to completion\n");
    }
  }
  const double obj = (ok && status != 3 && status != 4 && status != 9) ? s->gop_obj : 1e30;
  ZQlogmod(model, 1, " Objective value              : %22.12g\n", obj);
  ZQlogmod(model, 1, " Best Bound                   : %22.12g\n", ok ? s->gop_bestbound : -1e30);
  ZQlogmod(model, 1, " Rel. GOP Gap                 : %22e\n", ok ? s->gop_rel_gap : 0.0);
  ZQlogmod(model, 1, " Abs. GOP Gap                 : %22e\n", ok ? s->gop_abs_gap : 0.0);
  const int nf = ok ? s->nfact : 0;
  ZQlogmod(model, 1, " Factors (ok,stb)             : %22u (%.2f,%.2f)\n",
           static_cast<unsigned>(nf), percent(ok ? s->nfact_ok : 0, nf),
           percent(ok ? s->nfact_stb : 0, nf));
  ZQlogmod(model, 1, " Simplex iterations           : %22d\n",
           ok ? static_cast<int>(s->sim_iter) : 0);
  ZQlogmod(model, 1, " Barrier iterations           : %22d\n",
           ok ? static_cast<int>(s->bar_iter) : 0);
  ZQlogmod(model, 1, " Nonlinear iterations         : %22d\n",
           ok ? static_cast<int>(s->nlp_iter) : 0);
  ZQlogmod(model, 1, " Box iterations               : %22d\n",
           ok ? static_cast<int>(s->bb_iter) : 0);
  ZQlogmod(model, 1, " Total number of boxes        : %22d\n", ok ? s->nbox : 0);
  ZQlogmod(model, 1, " Max. Depth                   : %22d\n", ok ? s->max_depth : 0);
  ZQlogmod(model, 1, " First solution time (sec.)   : %22d\n",
           ok ? static_cast<int>(s->first_time) : 0);
  ZQlogmod(model, 1, " Best solution time (sec.)    : %22d\n",
           ok ? static_cast<int>(s->best_time) : 0);
  ZQlogmod(model, 1, " Total time (sec.)            : %22d\n",
           ok ? static_cast<int>(s->tot_time) : 0);
  if (ok && s->gop_warn)
    ZQlogmod(model, 1, "\n*** Global Solver Warning: possible missing optimal solution ***\n");
  ZQlogmod(model, 1, " \n\n");
  if (!ok) ZQlogmod(model, 1, "\nError in retrieving solution stats.\n");
  return 0;
}

int ZQI_DisplayEnabledCutTypes(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const BandBPam *b = model->BandBPam_;
  if (!b || b->mip_printlevel <= 4) return 0;
  ZQlogmod(model, 1, "\n%-26s %8s %8s %8s", "CUT TYPE", "ROOT", "TREE", "BITMASK");
  for (const CutType &t : kCutTypes)
    ZQlogmod(model, 1, "\n%-26s %8s %8s %8d", t.name,
             (b->mip_cutlevel_top & t.bit) ? "Enabled" : "Disabled",
             (b->mip_cutlevel_tree & t.bit) ? "Enabled" : "Disabled", t.bit);
  ZQlogmod(model, 1, "\n%-26s %8d %8d %8s", "CURRENT SETTING", b->mip_cutlevel_top,
           b->mip_cutlevel_tree, "");
  ZQlogmod(model, 1, "\n");
  return 0;
}

int ZQI_GetRankData(ZQmodel *model, const int *row_values, const int *col_values, double *t_total,
                    double *t_rows, double *t_cols, int k, int *top_rows, int *top_cols,
                    const char *context, int log) {
  if (!model || !row_values || !col_values) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQstats *st = model->stats;
  if (!st) return ZQERR_INFO_NOT_AVAILABLE;
  const int m = model->ncons, n = model->nvars;
  if (k < 0 || k > m || k > n) return ZQERR_INDEX_OUT_OF_RANGE;
  const double t0 = ZQgetTic();
  int *work = static_cast<int *>(std::malloc(sizeof(int) * 2 * (std::max(m, n) + 1)));
  if (!work) return ZQERR_OUT_OF_MEMORY;
  int rc = 0;
  if (m > 0) rc = ZOV_getRank_II(row_values, m, work, work + m, INT_MIN);
  for (int t = 0; !rc && t < k; ++t)
    if (top_rows) top_rows[t] = work[m - 1 - t];
  const double t1 = ZQgetTic();
  if (!rc && n > 0) rc = ZOV_getRank_II(col_values, n, work, work + n, INT_MIN);
  for (int t = 0; !rc && t < k; ++t)
    if (top_cols) top_cols[t] = work[n - 1 - t];
  std::free(work);
  if (rc) return rc;
  const double t2 = ZQgetTic();
  if (t_rows) *t_rows = t1 - t0;
  if (t_cols) *t_cols = t2 - t1;
  if (t_total) *t_total = t2 - t0;
  if (log && top_rows && top_cols) {
    const char *ctx = context ? context : "N/A";
    ZQlogmod(model, 1, "\n\nTop %d rows and cols, context:%s", k, ctx);
    for (int t = 0; t < k; ++t)
      ZQlogmod(model, 1, "\n%s_row[%06d]:%d,    %s_col[%06d]:%d", ctx, top_rows[t],
               row_values[top_rows[t]], ctx, top_cols[t], col_values[top_cols[t]]);
  }
  return 0;
}

namespace {

// One histogram of a per-column or per-row statistic, printed under its title.
void whist_one(ZQmodel *model, int n, const void *values, const char *title, double mean,
               double largest, int print, int elem_type) {
  if (n < 1 || !values) return;
  int nbins = 10;
  int counts[10] = {};
  double bmin[10] = {}, bmax[10] = {};
  const int bound = elem_type == 4 && largest != INT_MIN ? static_cast<int>(largest) : INT_MIN;
  if (zqi_whist(n, values, nullptr, 0, &nbins, counts, 0.0, 0.0, nullptr, bmin, bmax, nullptr,
                nullptr, elem_type, bound) != 0)
    return;
  if (print) zqi_whist_disp(model, title, n, &nbins, counts, bmin, mean, bmax, 0);
}

}  // namespace

int zqi_glp_whist(ZQmodel *model, const void *col_values, const char *col_title, double col_max,
                  const void *row_values, const char *row_title, double col_mean, double row_mean,
                  double row_max, int print, int elem_type) {
  if (!model) return 0;
  if (print) ZQlogmod(model, 1, "\n");
  if (elem_type != 4 && elem_type != 8) return 0;
  whist_one(model, model->nvars, col_values, col_title, col_mean, col_max, print, elem_type);
  whist_one(model, model->ncons, row_values, row_title, row_mean, row_max, print, elem_type);
  return 0;
}

int ZQI_WriteInternalModel(ZQmodel *model, int ncons, int nvars, const double *cost,
                           const int *acols, const int *acollen, double objconst,
                           const char *contypes, const double *rhs, const double *acoef,
                           const int *arows, const double *lb, const double *ub) {
  if (!model || !model->env || !acols) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  ZQmodel *tmp = ZQcreateModel(model->env, &rc);
  if (!tmp) return rc;
  // With lengths the columns may leave gaps: the entry count is their sum.
  int nnz = acols[nvars];
  if (acollen) {
    nnz = 0;
    for (int j = 0; j < nvars; ++j) nnz += acollen[j];
  }
  rc = ZQloadLPData(tmp, ncons, nvars, model->objsense, objconst, cost, rhs, contypes, nnz, acols,
                    acollen, acoef, arows, lb, ub);
  if (!rc) {
    char file[300];
    if (model->title && *model->title) {
      std::snprintf(file, sizeof file, "%s", model->title);
      if (char *dot = std::strchr(file, '.')) *dot = '\0';
      std::strncat(file, "_p.mps", sizeof file - std::strlen(file) - 1);
    } else {
      std::snprintf(file, sizeof file, "noname.mps");
    }
    rc = ZQsetModelIntParameter(tmp, ZQ_IPARAM_MPS_OBJ_WRITESTYLE, 2);
    if (!rc) rc = ZQwriteMPSFile(tmp, file, 1);
  }
  ZQdeleteModel(&tmp);
  return rc;
}

int ZQI_GetInstKodeCnt(ZQmodel *model, int row, int opcode, int noperands, int *count) {
  (void)opcode, (void)noperands;
  if (!model || !count) return ZQERR_ILLEGAL_NULL_POINTER;
  // The opcodes live in the instruction store that the instruction-list
  // loader attaches; a model without one has nothing to count.
  if (!model->has_instructions || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  *count = 0;
  if (row < -1 || row >= model->ncons) return ZQERR_INDEX_OUT_OF_RANGE;
  return ZQERR_NOT_SUPPORTED;
}

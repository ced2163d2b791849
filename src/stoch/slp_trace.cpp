// Traces of the linear form of an instruction-list stochastic model: each
// linear coefficient W(i, j) of such a model is an expression in the
// stochastic parameters, and the traces write a coefficient with the stages
// of its row and column, marked when neither matches the stage of the
// parameter being translated, followed by its code; or every coefficient
// with the parameters it depends on. The settings check compares the
// stochastic settings a record carries with those of its model, which
// should agree after every setter call.
#include "stoch/slp_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "instruct/store.h"
#include "model/model_access.h"
#include "stoch/src_writer.h"
#include "tarvo.h"

namespace {

// An absolute bound, not a relative one. It equals the gap between doubles from 1 to 2, so 1 and 1
// + 2^-52 pass as equal, while from 2 upward the gap is at least 2^-51 and only identical values
// pass.
constexpr double kEqualTolerance = 2.220446049250313e-16;  // 2^-52
constexpr int kOpGreater = 1, kOpLess = -1;

// Tolerates a null at each link, so the writers below may call it before they have tested sp.
const StoLPData *sto_of(const SPData *sp) {
  return sp && sp->model && sp->model->instr ? &sp->model->instr->sto : nullptr;
}

// One setting compared: its id, integer or double, and its value in the record.
struct Setting {
  int id;
  // Selects the getter in model_value, since the model hands out integers and doubles through
  // different calls.
  bool dbl;
  // A plain function pointer, which works because the lambdas in the table capture nothing.
  // Integers come back as doubles, so one comparison serves both kinds.
  double (*value)(const SPPam &);
};

#define SP_INT(ID, FIELD) \
  Setting { ID, false, [](const SPPam &p) { return static_cast<double>(p.FIELD); } }
#define SP_DBL(ID, FIELD) \
  Setting { ID, true, [](const SPPam &p) { return p.FIELD; } }

// The order matters to readers of the check's output, which names a setting only by its 1-based
// position here: call 1 is stoc_topopt and call 34 is stoc_bigm, the first double. An insertion
// shifts the numbers after it.
const Setting kSettings[] = {
    SP_INT(ZQ_IPARAM_STOC_TOPOPT, stoc_topopt),
    SP_INT(ZQ_IPARAM_STOC_REOPT, stoc_reopt),
    SP_INT(ZQ_IPARAM_STOC_METHOD, stoc_method),
    SP_INT(ZQ_IPARAM_STOC_DEQOPT, stoc_deqopt),
    SP_INT(ZQ_IPARAM_STOC_DETEQ_TYPE, stoc_deteq_type),
    SP_INT(ZQ_IPARAM_STOC_PRINT_LEVEL, stoc_print_level),
    SP_INT(ZQ_IPARAM_STOC_ITER_LIM, stoc_iter_lim),
    SP_INT(ZQ_IPARAM_STOC_BUCKET_SIZE, stoc_bucket_size),
    SP_INT(ZQ_IPARAM_STOC_MAX_NUMSCENS, stoc_max_numscens),
    SP_INT(ZQ_IPARAM_STOC_SHARE_BEGSTAGE, stoc_share_begstage),
    SP_INT(ZQ_IPARAM_STOC_NODELP_PRELEVEL, stoc_nodelp_prelevel),
    SP_INT(ZQ_IPARAM_STOC_NSAMPLE_STAGE, stoc_nsample_stage),
    SP_INT(ZQ_IPARAM_STOC_NSAMPLE_SPAR, stoc_nsample_spar),
    SP_INT(ZQ_IPARAM_STOC_RG_SEED, stoc_rg_seed),
    SP_INT(ZQ_IPARAM_STOC_CALC_EVPI, stoc_calc_evpi),
    SP_INT(ZQ_IPARAM_STOC_DEBUG_MASK, stoc_debug_mask),
    SP_INT(ZQ_IPARAM_STOC_SAMP_CONT_ONLY, stoc_samp_cont_only),
    SP_INT(ZQ_IPARAM_STOC_VARCONTROL_METHOD, stoc_varcontrol_method),
    SP_INT(ZQ_IPARAM_STOC_CORRELATION_TYPE, stoc_correlation_type),
    SP_INT(ZQ_IPARAM_STOC_WSBAS, stoc_wsbas),
    SP_INT(ZQ_IPARAM_STOC_ALD_INNER_ITER_LIM, stoc_ald_inner_iter_lim),
    SP_INT(ZQ_IPARAM_STOC_ALD_OUTER_ITER_LIM, stoc_ald_outer_iter_lim),
    SP_INT(ZQ_IPARAM_CORE_ORDER_BY_STAGE, core_order_by_stage),
    SP_INT(ZQ_IPARAM_STOC_NAMEDATA_LEVEL, stoc_namedata_level),
    SP_INT(ZQ_IPARAM_STOC_MAP_MPI2LP, stoc_map_mpi2lp),
    SP_INT(ZQ_IPARAM_STOC_AUTOAGGR, stoc_autoaggr),
    SP_INT(ZQ_IPARAM_STOC_BENCHMARK_SCEN, stoc_benchmark_scen),
    SP_INT(ZQ_IPARAM_STOC_ADD_MPI, stoc_add_mpi),
    SP_INT(ZQ_IPARAM_STOC_ELIM_FXVAR, stoc_elim_fxvar),
    SP_INT(ZQ_IPARAM_STOC_SBD_NUMCANDID, stoc_sbd_numcandid),
    SP_INT(ZQ_IPARAM_STOC_SBD_OBJCUTFLAG, stoc_sbd_objcutflag),
    SP_INT(ZQ_IPARAM_STOC_SBD_MAXCUTS, stoc_sbd_maxcuts),
    SP_INT(ZQ_IPARAM_STOC_DS_SUBFORM, stoc_ds_subform),
    SP_DBL(ZQ_DPARAM_STOC_BIGM, stoc_bigm),
    SP_DBL(ZQ_DPARAM_STOC_RELOPTTOL, stoc_relopttol),
    SP_DBL(ZQ_DPARAM_STOC_ABSOPTTOL, stoc_absopttol),
    SP_DBL(ZQ_DPARAM_STOC_TIME_LIM, stoc_time_lim),
    SP_DBL(ZQ_DPARAM_STOC_REL_PSTEPTOL, stoc_rel_psteptol),
    SP_DBL(ZQ_DPARAM_STOC_REL_DSTEPTOL, stoc_rel_dsteptol),
    SP_DBL(ZQ_DPARAM_STOC_INFBND, stoc_infbnd),
    SP_DBL(ZQ_DPARAM_STOC_ALD_DUAL_STEPLEN, stoc_ald_dual_steplen),
    SP_DBL(ZQ_DPARAM_STOC_ALD_PRIMAL_STEPLEN, stoc_ald_primal_steplen),
    SP_DBL(ZQ_DPARAM_STOC_ALD_PRIMAL_FEASTOL, stoc_ald_primal_feastol),
    SP_DBL(ZQ_DPARAM_STOC_ALD_DUAL_FEASTOL, stoc_ald_dual_feastol),
    SP_DBL(ZQ_DPARAM_STOC_SBD_OBJCUTVAL, stoc_sbd_objcutval),
};

#undef SP_INT
#undef SP_DBL

double model_value(ZQmodel *m, const Setting &s) {
  if (s.dbl) {
    // Starts at 0 so that a getter that stores nothing still leaves a defined value to compare.
    double v = 0;
    model_get_dou_param(m, s.id, &v);
    return v;
  }
  int v = 0;
  model_get_int_param(m, s.id, &v);
  return v;
}

}  // namespace

// The caller sets linearSpParam first, as realization_lists does for each parameter, because the
// mark depends on it. An index outside the coefficient list writes nothing.
void ZOV_dbgWriteWijList(SPData *sp, int k) {
  const StoLPData *sto = sto_of(sp);
  if (!sp || !sp->linearSpDump || !sto || k < 0 || k >= static_cast<int>(sto->exprs.size())) return;
  const StoExpr &x = sto->exprs[static_cast<size_t>(k)];
  const int rs = ZOV_getStageByRCIndex(&sp->core, x.row, SP_STAGE_OF_ROW);
  const int cs = ZOV_getStageByRCIndex(&sp->core, x.col, SP_STAGE_OF_COL);
  int ps = -1;
  ZOV_getStageByIstv(&sp->core, sp->linearSpParam, &ps);
  // The later of the two stages decides the mark: with row stage 1 and column stage 2, a parameter
  // of stage 2 gives no mark and one of stage 1 gives "-". The entry is a C comment because the
  // build writes it between the elements of an array initializer.
  std::fprintf(sp->linearSpDump, "\t/*%02d: W(%02d,%02d) (%02d,%02d)%s { ", k, x.row, x.col, rs, cs,
               std::max(rs, cs) == ps ? "" : "-");
  ZOV_WriteExprCode(sp, sto, k);
  std::fputs("}*/\n", sp->linearSpDump);
}

// Writes a fragment such as " 7 (2), " without a newline; the caller ends the line.
void ZOV_dbgWriteIstvList(SPData *sp, int s) {
  if (!sp || !sp->linearSpDump) return;
  int stage = -1;
  ZOV_getStageByIstv(&sp->core, s, &stage);
  std::fprintf(sp->linearSpDump, " %d (%d), ", s, stage);
}

int ZOV_dbgWriteIstv(SPData *sp, const std::vector<std::vector<int>> &lists) {
  const StoLPData *sto = sto_of(sp);
  if (!sp || !sp->linearSpDump) return -1;
  FILE *fp = sp->linearSpDump;
  std::fputs("\n/*\n", fp);
  // The shorter of the two bounds the loop, so 5 coefficients with 3 lists print 3 lines. Without
  // coefficient data only the empty comment frame is written, and the result is still 0.
  const size_t n = sto ? std::min(sto->exprs.size(), lists.size()) : 0;
  for (size_t k = 0; k < n; ++k) {
    const StoExpr &x = sto->exprs[k];
    const int rs = ZOV_getStageByRCIndex(&sp->core, x.row, SP_STAGE_OF_ROW);
    const int cs = ZOV_getStageByRCIndex(&sp->core, x.col, SP_STAGE_OF_COL);
    // The maximum is the stage coefficient_params tests: it refuses a coefficient when a parameter
    // listed on its line has a later stage than this.
    std::fprintf(fp, "W(%02d,%02d) max(%02d,%02d)=%02d : ", x.row, x.col, rs, cs, std::max(rs, cs));
    for (int s : lists[k]) ZOV_dbgWriteIstvList(sp, s);
    std::fputs("\n", fp);
  }
  std::fputs("\n*/\n", fp);
  return 0;
}

// The ordered comparisons use no tolerance, so 1 + 2^-52 against 1 yields 1 both as greater and as
// equal. A NaN operand yields 0 for every operator.
int ZOV_dbgCheckOp(int op, double a, double b) {
  if (op == kOpGreater) return a > b;
  if (op == kOpLess) return a < b;
  return std::fabs(a - b) <= kEqualTolerance;
}

int ZOV_dbgCheckStocParams(SPData *sp) {
  if (!sp || !sp->model || !sp->spPam) return ZQERR_ILLEGAL_NULL_POINTER;
  int equal = 0, n = 0;
  for (const Setting &s : kSettings) {
    ++n;
    equal += ZOV_dbgCheckOp(0, model_value(sp->model, s), s.value(*sp->spPam));
    // Once a pair differs, equal stays behind n for good, so each later setting is reported too: a
    // single difference at call 3 prints calls 3 to 45. Only the first number is sure to name a
    // differing setting.
    if (equal != n) std::fprintf(stderr, "\nZOV_dbgCheckStocParams: unequal counts at call %d", n);
  }
  // Differences do not change the result; they show only on standard error.
  return 0;
}

// A diagnostic build of the linear form of an instruction-list stochastic
// model's block events, traced into "slpbuild.c" under bit 0x10 of the
// stochastic debug mask. Each linear coefficient of the model is an
// expression in the stochastic parameters; an expression model holds one
// row per coefficient. For every realization of a block event the pushes of
// its parameters are pointed at the realization's values, the coefficients
// they define are evaluated, and the values become a realization of a block
// event of a new stochastic record on the core model's matrix. The build is
// a diagnostic service: nothing in the library calls it, and the caller
// owns the record it returns (also when a later step failed).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "instruct/store.h"
#include "stoch/coef_trace.h"
#include "stoch/event_tree.h"
#include "stoch/linear_sp.h"
#include "stoch/slp_trace.h"
#include "stoch/src_output.h"
#include "stoch/stoc_dumps.h"
#include "tarvo.h"

namespace {

constexpr int kMaskCoefLists = 0x10;  // bit of the stochastic debug mask
constexpr int kLinearCopy = 2;        // sample number of a linear-form copy

const StoLPData *sto_of(const SPData *sp) {
  return sp->model && sp->model->instr ? &sp->model->instr->sto : nullptr;
}

// The expression model: one 'E' row per coefficient with the coefficient's
// code, each parameter push standing as a push of number 0 until it is
// pointed at an outcome, over the instruction model's numbers.
ZQmodel *expression_model(SPData *sp, int *error) {
  const Instruction &st = *sp->model->instr;
  std::vector<int> code, beg, len;
  for (const StoExpr &e : st.sto.exprs) {
    beg.push_back(static_cast<int>(code.size()));
    for (size_t k = 0; k < e.code.size(); ++k) {
      const bool spar = k + 1 < e.code.size() && e.code[k] == EP_PUSH_SPAR;
      code.push_back(spar ? EP_PUSH_NUM : e.code[k]);
      if (spar) code.push_back(0), ++k;
    }
    len.push_back(static_cast<int>(code.size()) - beg.back());
  }
  const int objbeg = static_cast<int>(code.size()), rows = static_cast<int>(beg.size());
  code.push_back(EP_PUSH_VAR), code.push_back(0);
  std::vector<double> nums(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
  if (nums.empty()) nums.push_back(0);
  const std::vector<char> types(static_cast<size_t>(rows) + 1, 'E');
  const int sense[] = {ZQ_MIN}, vars[] = {0}, objlen[] = {2};
  const double x0[] = {0}, lb[] = {-1}, ub[] = {1};
  ZQmodel *expr = ZQcreateModel(sp->model->env, error);
  if (!expr) return nullptr;
  ZQsetModelIntParameter(expr, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  *error = ZQloadInstruct(expr, rows, 1, 1, static_cast<int>(nums.size()), sense, types.data(), "C", code.data(),
                          static_cast<int>(code.size()), vars, nums.data(), x0, &objbeg, objlen, beg.data(),
                          len.data(), lb, ub);
  if (*error) ZQdeleteModel(&expr);
  return expr;
}

// Checks that no coefficient lies in an earlier stage than a parameter its
// code pushes (2334), collecting the parameters of each coefficient.
int coefficient_params(SPData *sp, std::vector<std::vector<int>> *lists) {
  const StoLPData &sto = *sto_of(sp);
  lists->assign(sto.exprs.size(), {});
  for (size_t k = 0; k < sto.exprs.size(); ++k) {
    const StoExpr &x = sto.exprs[k];
    const int S = std::max(ZOV_getStageByRCIndex(&sp->core, x.row, SP_STAGE_OF_ROW),
                           ZOV_getStageByRCIndex(&sp->core, x.col, SP_STAGE_OF_COL));
    for (size_t o = 1; o < x.code.size(); ++o) {
      if (x.code[o - 1] != EP_PUSH_SPAR) continue;
      const int s = x.code[o];
      int P = -1;
      ZOV_getStageByIstv(&sp->core, s, &P);
      if (S < P) {
        sp_log(sp, 1, "\nError: W(%d,%d) belongs to stage %d, expecting %d (due to spar %d)\n", x.row, x.col, S, P, s);
        return ZQERR_SP_STAGE_INDEX_INVALID;
      }
      std::vector<int> &l = (*lists)[k];
      if (std::find(l.begin(), l.end(), s) == l.end()) l.push_back(s);
    }
  }
  return 0;
}

// The new record: the settings, stages and core of `sp`, events prepared.
int linear_record(SPData *sp, std::unique_ptr<SPData, void (*)(SPData *)> &out) {
  int rc = 0;
  out.reset(ZOV_createSPData(sp->model, &rc));
  if (!out) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  SPData *n = out.get();
  *n->spPam = *sp->spPam;
  n->sampleNumber = kLinearCopy;
  const SPCore &src = sp->core;
  SPCore &c = n->core;
  if (!src.coreModel) return ZQERR_INTERNAL_ERROR;
  c.numStages = src.numStages, c.stageRows = src.stageRows, c.stageCols = src.stageCols;
  c.rowStage = src.rowStage, c.colStage = src.colStage;
  c.rowStageBeg = src.rowStageBeg, c.colStageBeg = src.colStageBeg;
  if ((rc = ZOV_buildCoreMtrx(&c, src.coreModel))) return rc;
  if ((rc = sp_prepare_events(n))) return rc;
  return ZOV_initStoc(&n->core, &n->stoc);
}

// The realization marker after element e of a realization of `size`.
void mark(FILE *fp, int e, int size, int r) {
  if (fp && size > 0 && (e + 1) % size == 0) std::fprintf(fp, "// realz %d\n   ", r);
}

struct Build {
  SPData *sp;        // the instruction-list record
  SPData *linear;    // the new record
  FILE *trace;       // "slpbuild.c" under bit 0x10, else null
  SPWijWork work;    // evaluated coefficients of the current event
};

// Coefficient lists of every realization (step 3 of an event).
int realization_lists(Build &b, const SPBlockDist &d, std::vector<std::vector<int>> *lists) {
  FILE *fp = b.trace;
  lists->assign(static_cast<size_t>(d.nReal), {});
  if (fp) std::fputs("  int      paiStvs[]   = \n  {\n   ", fp);
  int e = 0;
  for (int r = 0; r < d.nReal; ++r) {
    const SPBlockRealization &x = d.reals[static_cast<size_t>(r)];
    for (int l = 0; l < x.n; ++l, ++e) {
      const int s = x.pos[static_cast<size_t>(l)];
      if (fp) std::fprintf(fp, " %12d,\n", s);
      b.sp->linearSpParam = s;
      std::vector<int> own;
      if (int rc = ZOV_BuildSparWijList2(&(*lists)[static_cast<size_t>(r)], b.sp, s, &own)) return rc;
      for (int k : own) ZOV_dbgWriteWijList(b.sp, k);
      if (fp) std::fputs("\n", fp);
      mark(fp, e, x.n, r);
    }
  }
  if (fp) std::fputs("  -1\n  };\n", fp);
  return 0;
}

// Steps 4 and 5: each realization's values into the expression model and
// its coefficients evaluated into list 0 of the work record.
int evaluate_realizations(Build &b, const SPBlockDist &d, std::vector<std::vector<int>> &lists, int first,
                          std::vector<int> *starts) {
  FILE *fp = b.trace;
  SPWijList &l0 = b.work.lists[0];
  size_t total = 0;
  for (const std::vector<int> &l : lists) total += l.size();
  if (l0.capacity < static_cast<int>(total))
    if (int rc = ZOV_ResizeWijData(&l0, l0.capacity + static_cast<int>(total))) return rc;
  l0.curCount = 0;
  starts->assign(1, 0);
  if (fp) std::fputs("  double  padVals[]   = \n  {\n   ", fp);
  int v = first, e = 0;
  for (int r = 0; r < d.nReal; ++r) {
    const SPBlockRealization &x = d.reals[static_cast<size_t>(r)];
    if (fp) {
      std::fputs("/*\n", fp);
      for (int l = 0; l < x.n; ++l) std::fprintf(fp, " %12d,", x.pos[static_cast<size_t>(l)]);
      std::fputs("*/\n", fp);
    }
    for (int l = 0; l < x.n; ++l, ++v, ++e) {
      if (int rc = ZOV_ModifyWijList2(b.sp, b.sp->exprModel, x.pos[static_cast<size_t>(l)], v)) return rc;
      if (fp) std::fprintf(fp, " %12.6f,", x.values[static_cast<size_t>(l)]);
      mark(fp, e, x.n, r);
    }
    const int before = l0.curCount;
    for (int k : lists[static_cast<size_t>(r)]) {
      ZOV_calcWijList(&b.work, k, b.sp, b.sp->exprModel);
      if (b.work.error) return b.work.error;
    }
    starts->push_back(l0.curCount);
    if (fp) {
      std::fprintf(fp, "\n/* lblok[%d] count:  %u (added %d)*/\n", r,
                   static_cast<unsigned>(lists[static_cast<size_t>(r)].size()), l0.curCount - before);
      std::fflush(fp);
    }
    lists[static_cast<size_t>(r)].clear();
  }
  return 0;
}

int translate_block(Build &b, int number) {
  const SPEvent &e = b.sp->stoc.events[static_cast<size_t>(number)];
  const SPBlockDist &d = *e.blockDist;
  if (b.trace)
    if (int rc = sp_write_listed_block_head(b.trace, b.sp, number)) return rc;
  if (!b.sp->exprModel) return ZQERR_ILLEGAL_NULL_POINTER;
  std::vector<double> all;
  for (const SPBlockRealization &r : d.reals) all.insert(all.end(), r.values.begin(), r.values.begin() + r.n);
  int first = 0;
  if (int rc = sp_append_expr_numbers(b.sp->exprModel, all, &first)) return rc;
  std::vector<std::vector<int>> lists;
  if (int rc = realization_lists(b, d, &lists)) return rc;
  b.work.stage = e.stage;
  std::vector<int> starts;
  if (int rc = evaluate_realizations(b, d, lists, first, &starts)) return rc;
  if (b.trace) std::fputs("\n}\n", b.trace);
  const SPWijList &l0 = b.work.lists[0];
  return ZOV_addDiscreteBlocks(&b.linear->core, &b.linear->stoc, e.stage, d.nReal, d.probs.data(), starts.data(),
                               l0.rows.data(), l0.cols.data(), nullptr, l0.values.data(), SP_RULE_REPLACE);
}

int refusal(const SPData *sp) {
  if (!sp) return ZQERR_ILLEGAL_NULL_POINTER;
  if (sp->stoc.numScenarios > 0) return ZQERR_SP_SAMPLING_NOT_SUPPORTED_MODELS_EXPLICIT_SCENARIOS;
  if (sp->stoc.numEvents <= 0) return ZQERR_SP_STOCHASTIC_EVENTS_NOT_LOADED;
  const SPCore &c = sp->core;
  if (!c.instruction() || c.rowStage.empty() != c.colStage.empty() || !sto_of(sp) || sto_of(sp)->exprs.empty())
    return ZQERR_INTERNAL_ERROR;
  return 0;
}

void delete_record(SPData *d) { ZOV_deleteSPData(&d); }

// The build after the refusals: the new record, or its error.
int build(SPData *sp, FILE *trace, std::unique_ptr<SPData, void (*)(SPData *)> &linear) {
  std::vector<std::vector<int>> params;
  if (int rc = coefficient_params(sp, &params)) return rc;
  ZQdeleteModel(&sp->exprModel);
  int rc = 0;
  sp->exprModel = expression_model(sp, &rc);
  if (!sp->exprModel) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  if ((rc = linear_record(sp, linear))) return rc;
  Build b{sp, linear.get(), trace, {}};
  b.work.numStages = std::max(sp->core.numStages, 1);
  b.work.lists.resize(static_cast<size_t>(b.work.numStages));
  sp->linearSpLists = &b.work;
  for (int k = 0; k < sp->stoc.numEvents && !rc; ++k)
    if (sp->stoc.events[static_cast<size_t>(k)].kind == SP_EVENT_BLOCK && sp->stoc.events[static_cast<size_t>(k)].blockDist)
      rc = translate_block(b, k);
  sp->linearSpLists = nullptr;
  return rc;
}

}  // namespace

SPData *ZOV_dbgEventsBySLP(SPData *sp, int *error) {
  int rc = refusal(sp);
  if (rc) {
    if (error) *error = rc;
    return nullptr;
  }
  std::unique_ptr<SPData, void (*)(SPData *)> linear(nullptr, delete_record);
  {
    // The trace has a fixed name in the working directory: no symbolic link
    // is followed, and without the file the build runs untraced.
    const bool traced = sp->spPam && (sp->spPam->stoc_debug_mask & kMaskCoefLists);
    FILE *trace = traced ? sp_open_fixed("slpbuild.c", "w") : nullptr;
    sp->linearSpDump = trace;
    try {
      rc = build(sp, trace, linear);
    } catch (const std::bad_alloc &) {
      rc = ZQERR_OUT_OF_MEMORY;
    }
    sp->linearSpDump = nullptr;
    sp->linearSpLists = nullptr;
    if (trace) std::fclose(trace);
  }
  if (error) *error = rc;
  return linear.release();
}

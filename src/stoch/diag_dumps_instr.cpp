// Diagnostic dumps of instruction-list data in plain text: the code and
// numbers of a model's instruction store, of the instruction core kept with
// its stochastic data, the stochastic-variable record with the expressions
// of its linear coefficients (each occurrence checked against the code it
// points into), and one stage block of the core model. They only read the
// data, write to standard output unless a path is named (a file they
// cannot open sends them to standard output) and flush before returning.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "instruct/store.h"
#include "stoch/diag_dump_out.h"
#include "stoch/diag_dumps.h"
#include "stoch/src_writer.h"
#include "tarvo.h"

namespace {

using diagdump::Out;

void code_lines(FILE *fp, const int *code, int n) {
  for (int k = 0; k < n; ++k) std::fprintf(fp, "code[%d] = %d\n", k, code[k]);
}

void number_lines(FILE *fp, const char *label, const double *v, int n) {
  for (int k = 0; k < n; ++k) std::fprintf(fp, "%s[%d] = %g\n", label, k, v[k]);
}

// The instruction core's code: the objective part (with the words that
// join it to the constraints) and the constraint part.
int objective_part(const SPCore &c) { return std::min(c.conStart, static_cast<int>(c.code.size())); }

const double *appended(const SPCore &c) {
  return c.extNumbers < static_cast<int>(c.numbers.size()) ? c.numbers.data() + c.extNumbers : nullptr;
}

int appended_count(const SPCore &c) {
  return appended(c) ? std::min(c.numExt, static_cast<int>(c.numbers.size()) - c.extNumbers) : 0;
}

// One occurrence of a stochastic variable: expression, row and column, and
// whether the code holds the variable's number where the record says.
void occurrence_line(FILE *fp, const StoLPData &sto, int s, size_t q) {
  const StoParamRecord &p = sto.params[static_cast<size_t>(s)];
  const int k = p.occ_expr[q], o = p.occ_pos[q];
  const bool known = k >= 0 && k < static_cast<int>(sto.exprs.size());
  const StoExpr *x = known ? &sto.exprs[static_cast<size_t>(k)] : nullptr;
  const int word = x && o >= 0 && o < static_cast<int>(x->code.size()) ? x->code[static_cast<size_t>(o)] : -1;
  std::fprintf(fp, "  \t.i_coef_slp[%d] = %2d (%d,%d)\t", static_cast<int>(q), k, x ? x->row : -1, x ? x->col : -1);
  std::fprintf(fp, "  \t.ikode[%d] = %d    assert(expr[%d].value[%d]=%d =?= istv=%d) %s\n", static_cast<int>(q), o, k,
               o, word, s, word == s ? "Ok" : "Not");
}

void entry_lines(FILE *fp, const StoLPData &sto) {
  for (int s = 0; s < sto.count && s < static_cast<int>(sto.entries.size()); ++s) {
    const StoEntry &e = sto.entries[static_cast<size_t>(s)];
    const bool listed = s < static_cast<int>(sto.params.size());
    const StoParamRecord *p = listed ? &sto.params[static_cast<size_t>(s)] : nullptr;
    std::fprintf(fp, "\nstv_lp_data[%d]\n  .istv     = %d\n  .stage    = %d\n", s, e.index, e.stage);
    std::fprintf(fp, "  .dval     = %g\n  .nkode    = %d\n  .maxkode  = %d\n", e.core_value,
                 p ? static_cast<int>(p->occ_expr.size()) : 0, p ? static_cast<int>(p->occ_expr.capacity()) : 0);
    for (size_t q = 0; p && q < p->occ_expr.size(); ++q) occurrence_line(fp, sto, s, q);
  }
}

void expression_lines(SPData *sp, ZQmodel *m, const StoLPData &sto) {
  FILE *fp = sp->linearSpDump;
  const int n = static_cast<int>(sto.exprs.size());
  std::fprintf(fp, "\nExprW[0..%d]\n", n - 1);
  char name[SP_MAX_NAME + 1];
  for (int k = 0; k < n; ++k) {
    const StoExpr &x = sto.exprs[static_cast<size_t>(k)];
    name[0] = 0;
    if (m && (x.col >= 0 ? ZQgetVariableNamej(m, x.col, name) : ZQgetConstraintNamei(m, x.row, name))) name[0] = 0;
    std::fprintf(fp, "\n%02d: %s\n", k, name);
    std::fprintf(fp, "expr[%d].ij        = (%d,%d)\n", k, x.row, x.col);
    std::fprintf(fp, "expr[%d].length    = %d\n", k, static_cast<int>(x.code.size()));
    std::fprintf(fp, "expr[%d].maxlength = %d\n", k, static_cast<int>(x.code.capacity()));
    std::fprintf(fp, "expr[%d].value[0..%d] = { ", k, static_cast<int>(x.code.size()) - 1);
    const int stage = ZOV_WriteExprCode(sp, &sto, k);
    std::fprintf(fp, "}, stage:%d \n", stage);
  }
  std::fprintf(fp, "\nCoefW[0..%d]\n", n - 1);
  for (int k = 0; k < n; ++k)
    std::fprintf(fp, "%02d: coefW[%d][%d] \n", k, sto.exprs[static_cast<size_t>(k)].row,
                 sto.exprs[static_cast<size_t>(k)].col);
}

}  // namespace

int ZOV_dumpCoreModelInstr(ZQmodel *model, const char *path) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const Instruction *st = model->instr;
  if (!st) return ZQERR_INFO_NOT_AVAILABLE;
  Out out(path);
  code_lines(out.fp, st->obj.code.data(), std::min(st->obj.code_len, static_cast<int>(st->obj.code.size())));
  code_lines(out.fp, st->con.code.data(), std::min(st->con.code_len, static_cast<int>(st->con.code.size())));
  number_lines(out.fp, "nums", st->nums.values.data(), std::min(st->nums.count, static_cast<int>(st->nums.values.size())));
  return 0;
}

int ZOV_dumpCoreInstr(const SPCore *core, const char *path) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  Out out(path);
  const int split = objective_part(*core);
  code_lines(out.fp, core->code.data(), split);
  code_lines(out.fp, core->code.data() + split, static_cast<int>(core->code.size()) - split);
  number_lines(out.fp, "nums", core->numbers.data(), std::min(core->numNumbers, static_cast<int>(core->numbers.size())));
  number_lines(out.fp, "numsx", appended(*core), appended_count(*core));
  return 0;
}

int ZQI_DumpCoreInstrBlock(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  const SPCore &c = model->spdata->core;
  for (size_t j = 0; j < c.code.size(); ++j) std::fprintf(stdout, "j=%d, code=%d\n", static_cast<int>(j), c.code[j]);
  for (int j = 0; j < c.numNumbers && j < static_cast<int>(c.numbers.size()); ++j)
    std::fprintf(stdout, "j=%d, numval=%g\n", j, c.numbers[static_cast<size_t>(j)]);
  for (int j = 0; j < appended_count(c); ++j) std::fprintf(stdout, "j=%d, numvalx=%g\n", j, appended(c)[j]);
  std::fflush(stdout);
  return 0;
}

int ZOV_DumpStvsLPData(SPData *sp, const StoLPData *sto, FILE *fp) {
  if (!sp || !sto) return ZQERR_ILLEGAL_NULL_POINTER;
  sp->linearSpDump = fp ? fp : stdout;
  entry_lines(sp->linearSpDump, *sto);
  if (!sto->exprs.empty()) expression_lines(sp, sp->model, *sto);
  std::fflush(sp->linearSpDump);
  return 0;
}

int ZQI_DumpCoreBlock(ZQmodel *model, int r, int c) {
  if (!model || !model->spdata) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPCore &core = model->spdata->core;
  if (core.rowStageBeg.empty() || core.colStageBeg.empty()) return ZQERR_SP_CORE_FILE_MODEL_NOT_TEMPORAL_ORDER;
  if (r < 0 || c < 0 || r >= core.numStages || c >= core.numStages) return ZQERR_INDEX_OUT_OF_RANGE;
  const ZQmodel *m = core.coreModel ? core.coreModel : model;
  const int r0 = core.rowStageBeg[static_cast<size_t>(r)], r1 = core.rowStageBeg[static_cast<size_t>(r) + 1];
  const int c0 = core.colStageBeg[static_cast<size_t>(c)], c1 = core.colStageBeg[static_cast<size_t>(c) + 1];
  FILE *fp = stdout;
  std::fprintf(fp, "\n<Dumping core BLOCK [%d,%d]>\n", r, c);
  std::fprintf(fp, "numCons = %d, numVars = %d, n_nonz = ?\n", r1 - r0, c1 - c0);
  int nz = 0;
  for (int j = c0; j < c1 && j < m->nvars; ++j) {
    const int b = m->acol_beg[j], n = m->acol_len ? m->acol_len[j] : m->acol_beg[j + 1] - b;
    for (int k = b; k < b + n; ++k)
      if (m->arow[k] >= r0 && m->arow[k] < r1)
        std::fprintf(fp, "nz=%d, i=%d, j=%d, v=%g\n", ++nz, m->arow[k] - r0, j - c0, m->acoef[k]);
  }
  if (r == c) {
    for (int j = c0; j < c1 && j < m->nvars; ++j)
      std::fprintf(fp, "j=%d, lb=%g, ub=%g, obj=%g\n", j - c0, m->lb[j], m->ub[j], m->cost[j]);
    for (int i = r0; i < r1 && i < m->ncons; ++i) std::fprintf(fp, "i=%d, b=%g \n", i, m->rhs[i]);
  }
  std::fflush(fp);
  return 0;
}

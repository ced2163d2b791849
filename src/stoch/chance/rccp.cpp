// Robust chance-constrained models: a host whose core is an instruction
// list is aggregated so that only the rows of its chance-constraint sets
// keep their identity; the aggregated model gets the host's stage, time and
// stochastic data and the same sets, and can be solved stochastically. The
// solved model is kept with the host's stochastic data, which releases it
// (and a later solve replaces it).
#include <vector>

#include "instruct/instruct.h"
#include "instruct/store.h"
#include "model/model.h"
#include "model/model_access.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

// Instructions with the given opcode in code[beg, beg + len).
int count_opcode(const std::vector<int> &code, int beg, int len, int opcode) {
  int n = 0;
  for (int pc = beg; pc < beg + len;) {
    if (code[static_cast<size_t>(pc)] == opcode) ++n;
    const int w = instruction_words(code.data(), pc, beg + len);
    pc += w > 0 ? w : 1;
  }
  return n;
}

bool spar_in_objective(const ZQmodel *m) {
  const Instruction *s = m->instr;
  if (!s) return false;
  const Equation &o = s->obj;
  for (int k = 0; k < o.nrows; ++k)
    if (count_opcode(o.code, o.start[static_cast<size_t>(k)], o.len[static_cast<size_t>(k)], EP_PUSH_SPAR) > 0)
      return true;
  return false;
}

// The rows of every set, closed by -1.
int chance_rows(ZQmodel *host, std::vector<int> &list, int *nsets) {
  int total = 0;
  // Without sets the count is not available: no chance rows either way.
  const int rc = ZQgetStocInfo(host, ZQ_IINFO_STOC_NUM_CHANCE_ROWS, -1, &total);
  if (rc == ZQERR_INFO_NOT_AVAILABLE || (!rc && total == 0)) return ZQERR_SP_NO_CHANCE_CONSTRAINTS_WERE_LOADED;
  if (rc) return rc;
  if (int rc = ZQgetStocInfo(host, ZQ_IINFO_STOC_NUM_CHANCE_SETS, -1, nsets)) return rc;
  std::vector<int> rows(static_cast<size_t>(total));
  for (int j = 0; j < *nsets; ++j) {
    int sense = 0, n = 0;
    double p = 0, w = 0;
    if (int rc = ZQgetChanceConstraint(host, j, &sense, &n, rows.data(), &p, &w)) return rc;
    list.insert(list.end(), rows.begin(), rows.begin() + n);
  }
  if (*nsets == 0 || list.empty()) return ZQERR_SP_NO_CHANCE_CONSTRAINTS_WERE_LOADED;
  list.push_back(-1);
  return 0;
}

// Everything the aggregated model takes over from the host.
int carry_over(ZQmodel *host, ZQmodel *m, int nsets, int total) {
  int ns = 0;
  if (int rc = ZQgetModelStocIntParameter(host, ZQ_IPARAM_STOC_NSAMPLE_STAGE, &ns)) return rc;
  if (int rc = ZQsetModelStocIntParameter(m, ZQ_IPARAM_STOC_NSAMPLE_STAGE, ns)) return rc;
  if (int rc = ZQcopyTimeData(host, m)) return rc;
  if (int rc = ZQcopyStocData(host, m)) return rc;
  std::vector<int> rows(static_cast<size_t>(total));
  for (int j = 0; j < nsets; ++j) {
    int sense = 0, n = 0;
    double p = 0, w = 0;
    if (int rc = ZQgetChanceConstraint(host, j, &sense, &n, rows.data(), &p, &w)) return rc;
    if (int rc = ZQaddChanceConstraint(m, sense, n, rows.data(), p, w)) return rc;
  }
  m->cb_log = host->cb_log;
  m->cb_log_dispatch = host->cb_log_dispatch;
  return 0;
}

ZQmodel *build(ZQmodel *host, int *error) {
  int n = 0, m = 0, nc = 0, nspar = 0, T = 0;
  int rc = model_get_info(host, ZQ_IINFO_NUM_VARS, &n);
  if (!rc) rc = model_get_info(host, ZQ_IINFO_NUM_CONS, &m);
  if (!rc) rc = model_get_info(host, ZQ_IINFO_NUM_CONT, &nc);
  if (!rc) model_get_info(host, ZQ_IINFO_NUM_SPARS, &nspar);
  // The stage count is the first stochastic read: a host without stochastic
  // data ends here.
  if (!rc && !host->spdata) rc = ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!rc) rc = ZQgetStocInfo(host, ZQ_IINFO_STOC_NUM_STAGES, -1, &T);
  std::vector<int> list;
  int nsets = 0;
  if (!rc) rc = chance_rows(host, list, &nsets);
  if (!rc && !host->instr) rc = ZQERR_INSTRUCT_NOT_LOADED;
  if (!rc && host->ncone_nnz > 0) rc = ZQERR_NOT_SUPPORTED;
  ZQmodel *out = nullptr;
  int status = 0;
  if (!rc) rc = ZQmodelAggregation(&out, host, static_cast<int>(list.size()), list.data(), &status);
  if (!rc && !out) rc = ZQERR_INTERNAL_ERROR;
  if (!rc && spar_in_objective(out)) rc = ZQERR_SP_STOCHASTIC_PARAMETER_NOT_EXPECTED_OBJECTIVE_FUNCTION;
  if (!rc) rc = carry_over(host, out, nsets, static_cast<int>(list.size()));
  if (rc && out) ZQdeleteModel(&out);
  *error = rc;
  return rc ? nullptr : out;
}

}  // namespace

extern "C" ZQ_API ZQmodel *ZQgetRCCPModel(ZQmodel *host, int *error) {
  int rc = 0;
  ZQmodel *m = host ? build(host, &rc) : nullptr;
  if (!host) rc = ZQERR_ILLEGAL_NULL_POINTER;
  if (error) *error = rc;
  return m;
}

extern "C" ZQ_API int ZQsolveRCCPWB(ZQmodel *host, int *status) {
  int rc = 0;
  ZQmodel *m = ZQgetRCCPModel(host, &rc);
  if (!m) return rc;
  rc = ZQsolveSP(m, status);
  if (rc) {
    ZQdeleteModel(&m);
    return rc;
  }
  // The model an earlier call kept is released before this one takes its place.
  ZQdeleteModel(&host->spdata->stoc.rccpModel);
  host->spdata->stoc.rccpModel = m;
  return 0;
}

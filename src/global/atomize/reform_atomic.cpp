// The atomic-function reformulation of a relaxation child in atomic form:
// among the rows the relaxation appended (each defining one auxiliary
// variable), chains of definitions that together are one of the library's
// compound operators are rewritten into that operator, and definitions
// left unused are deleted. Absolute values on the convex side of linear
// inequalities go first (they append rows, after which the parse data are
// built again); then every appended quotient row meets the quotient
// patterns and every logarithm row the logarithm patterns. Models that are
// not such a child are left as they are.
#include <new>

#include "global/atomize/atomic_work.h"
#include "global/atomize/atomize.h"
#include "global/reform/global_rows.h"
#include "instruct/code_builder.h"
#include "model/model.h"
#include "model/model_access.h"

namespace {

constexpr int kDropEmptyRows = 1;  // ZQpackInstruct flag: rows left without code disappear

int abs_pass(AFWork &w, bool *appended) {
  const int rows = w.st.con.nrows;
  for (int i = w.first; i < rows; ++i) {
    int x = 0, v = 0;
    if (!w.rows[static_cast<size_t>(i)].nonlinear || !af_abs_row(w, i, &x, &v)) continue;
    if (int rc = AF_ABS(w, i, x, v, appended)) return rc;
  }
  return 0;
}

int quotient_row(AFWork &w, int i, int a, int b, int v) {
  bool matched = false;
  if (w.has_power)
    if (int rc = AF_XPOWDIVAB(w, i, a, b, v, &matched); rc || matched) return rc;
  if (w.has_ln)
    if (int rc = AF_LMTD(w, i, a, b, v, &matched); rc || matched) return rc;
  return AF_DIVIDE_singlet(w, i, a, b, v, &matched);
}

int log_row(AFWork &w, int i, int op, int x, int v) {
  bool matched = false;
  if (w.has_exp && op == EP_LN)
    if (int rc = AF_LOGABEXPX(w, i, x, v, &matched); rc || matched) return rc;
  return AF_LNX(w, i, op, x, v, &matched);
}

int main_pass(AFWork &w) {
  const int rows = w.st.con.nrows;
  for (int i = w.first; i < rows; ++i) {
    if (!w.rows[static_cast<size_t>(i)].nonlinear || af_words(w, i).size() < 4) continue;
    int a = 0, b = 0, v = 0, op = 0;
    int rc = 0;
    if (af_quotient_row(w, i, &a, &b, &v)) rc = quotient_row(w, i, a, b, v);
    else if (af_log_row(w, i, &op, &a, &v)) rc = log_row(w, i, op, a, v);
    if (rc) return rc;
  }
  return 0;
}

int reform(ZQmodel *m) {
  double tol = 1e-10, feastol = 1e-7;
  model_get_dou_param(m, ZQ_DPARAM_GOP_FLTTOL, &tol);
  model_get_dou_param(m, ZQ_DPARAM_NLP_FEASTOL, &feastol);
  AFWork w{m, *m->instr, tol, feastol, -1, {}, {}, {}, {}};
  if (int rc = af_build(w)) return rc;
  if (w.has_abs) {
    bool appended = false;
    if (int rc = abs_pass(w, &appended)) return rc;
    if (appended) {
      if (int rc = ZQpackInstruct(m, kDropEmptyRows)) return rc;
      if (int rc = af_build(w)) return rc;
    }
  }
  if (int rc = main_pass(w)) return rc;
  return ZQpackInstruct(m, kDropEmptyRows);
}

}  // namespace

int ZQreformAtomicModel(ZQmodel *model) {
  if (!model || !model->instr || !model->has_instructions) return 0;
  const global_rows *gr = global_rows_peek(model);
  if (!gr || !gr->atomic_switch) return 0;
  ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_QUADCHK, 0);
  try {
    return reform(model);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

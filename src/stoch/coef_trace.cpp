// Coefficient-list work of the source dumps under bit 0x10 (see
// coef_trace.h). The trace file is the dump being written; it is cleared
// again when the work ends, so the stochastic data never keep a stream
// that the dump has closed.
#include "stoch/coef_trace.h"

#include "instruct/code_builder.h"
#include "instruct/store.h"
#include "stoch/linear_sp.h"
#include "stoch/slp_trace.h"
#include "tarvo.h"

namespace {

constexpr int kMaskCoefLists = 0x10;  // bit of the stochastic debug mask

bool lists_coefficients(const SPData *sp) {
  const Instruction *st = sp && sp->model ? sp->model->instr : nullptr;
  return st && st->sto.count > 0 && !st->sto.exprs.empty();
}

}  // namespace

int sp_append_expr_numbers(ZQmodel *expr, const std::vector<double> &values, int *first) {
  *first = 0;
  if (!expr || !expr->instr) return 0;
  NumberTable &nums = expr->instr->nums;
  *first = nums.count;
  for (double v : values)
    if (int rc = AddNumber(nums, nullptr, v)) return rc;
  return 0;
}

CoefTrace::CoefTrace(SPData *sp, FILE *fp) : sp_(sp) {
  if (!sp_) return;
  sp_->linearSpDump = fp;
  on_ = sp_->spPam && (sp_->spPam->stoc_debug_mask & kMaskCoefLists) && sp_->core.instruction() &&
        lists_coefficients(sp_);
}

CoefTrace::~CoefTrace() {
  if (sp_) sp_->linearSpDump = nullptr;
}

int CoefTrace::append(const std::vector<double> &values, int *first) {
  return sp_append_expr_numbers(sp_->exprModel, values, first);
}

int CoefTrace::trace_param(int s, std::vector<int> *list) {
  sp_->linearSpParam = s;
  std::vector<int> own;
  std::fputs("\n", sp_->linearSpDump);
  if (int rc = ZOV_BuildSparWijList2(list, sp_, s, &own)) return rc;
  for (int k : own) ZOV_dbgWriteWijList(sp_, k);
  std::fputs("\n", sp_->linearSpDump);
  return 0;
}

int CoefTrace::redirect(int s, int v) { return ZOV_ModifyWijList2(sp_, sp_->exprModel, s, v); }

void CoefTrace::evaluate(const std::vector<int> &list) {
  for (int k : list) ZOV_calcWijList(nullptr, k, sp_, sp_->exprModel);
}

// Loading one row of an instruction-list model into its list: the row is
// scanned, copied word by word or through the rewriting copier, and, under
// the relaxation settings, a constraint row that every point of the box
// satisfies is emptied again (its range over the box shows it). Also the
// proportionality test of two linear code ranges that the copier uses to
// recognise squares written as (A)(rA).
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "global/reform/global_rows.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/prereform/prereform.h"
#include "model/model_access.h"

namespace {

// Range of the row's new code over the variables' box; false when the
// interpreter cannot bound it (the row is then kept).
bool row_range(ZQmodel *model, int list, int b, int e, double *lo, double *hi) {
  Instruction &st = *model->instr;
  const int saved = model->has_instructions;
  model->has_instructions = 1;
  const int rc = exec_instruct(model, 3, list, -1, 0, b, e, st.vars.start.data(),
                               st.vars.lb.data(), st.vars.ub.data(), nullptr, nullptr, lo, hi,
                               false);
  model->has_instructions = saved;
  return rc == 0;
}

bool always_satisfied(char type, double lo, double hi, double t, double z) {
  switch (type) {
    case 'E':
      return prereform_gap(hi, lo, t) < t && (lo * hi < 0 || std::min(std::fabs(lo), std::fabs(hi)) < z);
    case 'G':
      return lo >= t;
    case 'L':
      return hi <= -t;
    default:
      return false;
  }
}

// Empties the row again: its words are erased and cut off.
void drop_row(Equation &eq, int row) {
  const size_t r = static_cast<size_t>(row);
  EraseExpression(eq, eq.start[r], eq.end[r]);
  eq.end[r] = eq.code_len = eq.start[r];
}

// One linear form of a copied range: constant, and (variable, coefficient)
// pairs in rising variable order; false for an error or a nonlinear term.
bool linear_form(ZQmodel *model, const std::vector<int> &words, double *constant,
                 std::vector<std::pair<int, double>> &terms) {
  Instruction &st = *model->instr;
  Equation &eq = st.con;
  const int base = eq.code_len;
  if (PushInstExpr(words.data(), eq, 0, static_cast<int>(words.size()))) {
    eq.code_len = base;
    return false;
  }
  if (st.pool.coef.empty()) {
    if (InitLF(st.vars.count, st.pool)) return eq.code_len = base, false;
    st.pool.free_head = 0;
  }
  const int rc = exec_instruct(model, 0, 1, -1, 0, base, eq.code_len, st.vars.start.data(),
                               nullptr, nullptr, constant, nullptr, nullptr, nullptr, true);
  eq.code_len = base;
  if (rc) return false;
  bool linear = true;
  TermPool &pool = st.pool;
  for (int t = st.lf.empty() ? -1 : st.lf[0]; t >= 0; t = pool.next[static_cast<size_t>(t)]) {
    if (pool.mark[static_cast<size_t>(t)] != 0) linear = false;
    if (pool.var[static_cast<size_t>(t)] >= 0)
      terms.emplace_back(pool.var[static_cast<size_t>(t)], pool.coef[static_cast<size_t>(t)]);
  }
  if (!st.lf.empty()) FreeLF(st.lf[0], pool), FreeQF(&st.qf[0], pool), st.lf[0] = -1;
  return linear;
}

}  // namespace

int compare_lnkod(ZQmodel *model, const int *code1, const int *code2, int start1, int end1,
                  int start2, int end2, double *ratio) {
  Instruction &st = *model->instr;
  const double tol = model->GOPPam_ ? model->GOPPam_->gop_flttol : 1e-10;
  std::vector<int> w1, w2;
  std::vector<std::pair<int, double>> t1, t2;
  double c1 = 0, c2 = 0;
  const int saved = model->has_instructions;
  model->has_instructions = 1;
  bool ok = true;
  try {
    w1.assign(code1 + start1, code1 + end1), w2.assign(code2 + start2, code2 + end2);
    ok = linear_form(model, w1, &c1, t1) && linear_form(model, w2, &c2, t2);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  model->has_instructions = saved;
  (void)st;
  if (!ok) return 0;
  if ((t1.empty() && c1 == 0) || (t2.empty() && c2 == 0)) return *ratio = 0, 1;
  if ((c1 == 0) != (c2 == 0) || t1.size() != t2.size()) return 0;
  bool known = c1 != 0;
  double r = known ? c2 / c1 : 0;
  for (size_t k = 0; k < t1.size(); ++k) {
    if (t1[k].first != t2[k].first || t1[k].second == 0) return 0;
    const double q = t2[k].second / t1[k].second;
    if (!known) {
      r = q, known = true;
    } else if (std::fabs(prereform_gap(q, r, tol)) > tol) {
      return 0;
    }
  }
  *ratio = r;
  return 1;
}

int ZQloadInstRow(ZQmodel *model, int row, int list, const int *code, int start, int end,
                  PrereformStack &stack, PrereformBuffer &buffer) {
  if (!model || !model->instr || !code) return ZQERR_ILLEGAL_NULL_POINTER;
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  if (row < 0 || row >= eq.row_cap || start > end) return ZQERR_ERROR_IN_INPUT;
  int relax = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_NLP_CONVEXRELAX, &relax)) return rc;
  const GOPPam *g = model->GOPPam_;
  const double t = g ? g->gop_flttol : 1e-10;
  const double feastol = model->NLPPam_ ? model->NLPPam_->nlp_feastol : 1e-6;
  const double z = std::min(feastol, 1.1 * t);
  const global_rows *gr = global_rows_peek(model);
  int flag = 0;
  if (!gr || gr->atomic_rows == 0)
    if (int rc = PrereformCheck(model, code, start, end, stack, &flag)) return rc;
  const size_t r = static_cast<size_t>(row);
  if (flag) {
    if (int rc = ExecPrereform(model, row, list, code, start, end, stack, buffer)) return rc;
  } else {
    eq.start[r] = eq.code_len;
    for (int p = start; p < end; ++p)
      if (int rc = PushInstKode(eq, code[p])) return rc;
    eq.end[r] = eq.code_len;
  }
  const int subout = g ? g->gop_subout_mode : 1;
  double lo = 0, hi = 0;
  if (subout != 0 && relax > 0 && list == 1 && eq.end[r] > eq.start[r] &&
      row_range(model, list, eq.start[r], eq.end[r], &lo, &hi) &&
      always_satisfied(eq.type[r], lo, hi, t, z))
    drop_row(eq, row);
  eq.len[r] = eq.end[r] - eq.start[r];
  return 0;
}

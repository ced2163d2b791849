// Objective-only variables of a global QP model become choices between their
// bounds. A continuous variable that appears nowhere but in the objective's
// quadratic block, and has no convex square there, makes the objective
// concave or bilinear in it, so some optimum sits at one of its bounds: a
// [0, 1] variable simply turns binary, any other x gets a binary z tied by
// x - (u - l) z = l. Members of sets, semidefinite blocks, rows (linear or
// quadratic) and variables with an infinite bound are left as they are.
#include <cmath>
#include <vector>

#include "env/param_records.h"
#include "global/qpbox/qpbox.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

int objective_block(const ZQmodel *m) {
  for (int b = 0; b < m->nqcrows; ++b)
    if (m->qc_row[b] < 0 && m->qc_cnt[b] > 0) return b;
  return -1;
}

// Marks 1 every variable that may not be converted.
void mark_excluded(const ZQmodel *m, std::vector<char> &mark) {
  const int n = m->nvars;
  for (int j = 0; j < n; ++j) {
    if (m->vartype && m->vartype[j] != 'C') mark[j] = 1;
    if (m->acol_len[j] > 0) mark[j] = 1;
    if (m->lb[j] <= -kInf || m->ub[j] >= kInf) mark[j] = 1;
  }
  for (int b = 0; b < m->nqcrows; ++b) {
    if (m->qc_row[b] < 0) continue;
    for (int p = m->qc_beg[b]; p < m->qc_beg[b] + m->qc_cnt[b]; ++p)
      mark[m->qc_col1[p]] = mark[m->qc_col2[p]] = 1;
  }
  for (int s = 0; s < m->nPOSD; ++s)
    for (int k = 0; k < m->posd_blocks[s].ntri; ++k)
      if (m->posd_blocks[s].var[k] >= 0) mark[m->posd_blocks[s].var[k]] = 1;
  // A set constrains its members jointly; a member fixed at a bound would
  // lose the values the set lets it take.
  for (int s = 0; s < m->nsets; ++s)
    for (int p = m->set_beg[s]; p < m->set_beg[s + 1]; ++p) mark[m->set_col[p]] = 1;
  for (int k = 0; m->sc_col && k < m->nsc; ++k)
    if (m->sc_col[k] >= 0 && m->sc_col[k] < n) mark[m->sc_col[k]] = 1;
}

}  // namespace

int gopquad_intvar(ZQmodel *model) {
  const int b = objective_block(model);
  if (b < 0) return 0;
  const int n = model->nvars;
  const double tol = model->GOPPam_ ? model->GOPPam_->gop_flttol : 1e-10;
  std::vector<char> mark, listed;
  std::vector<int> list;
  try {
    mark.assign(n, 0);
    listed.assign(n, 0);
    list.reserve(n);
  } catch (...) {
    return 2001;
  }
  mark_excluded(model, mark);
  for (int p = model->qc_beg[b]; p < model->qc_beg[b] + model->qc_cnt[b]; ++p) {
    const int i = model->qc_col1[p], k = model->qc_col2[p];
    const double q = model->qc_val[p];
    if (std::fabs(q) < tol) continue;
    for (int c : {i, k})
      if (!mark[c] && !listed[c]) listed[c] = 1, list.push_back(c);
    const bool convex = model->objsense == ZQ_MAX ? q < 0 : q > 0;
    if (i == k && mark[i] == 0 && convex) mark[i] = 2;
  }
  std::vector<char> type, rtype;
  std::vector<double> cost, lo, up, val, rhs;
  std::vector<int> beg, cols;
  for (int x : list) {
    if (mark[x] != 0) continue;
    const double l = model->lb[x], u = model->ub[x];
    if (std::fabs(l) < tol && std::fabs(u - 1) < tol) {
      if (model->vartype) model->vartype[x] = 'B';
      continue;
    }
    const int z = n + static_cast<int>(type.size());
    type.push_back('B'), cost.push_back(0), lo.push_back(0), up.push_back(1);
    beg.push_back(static_cast<int>(val.size()));
    rtype.push_back('E'), rhs.push_back(l);
    cols.push_back(x), val.push_back(1.0);
    cols.push_back(z), val.push_back(l - u);
  }
  if (type.empty()) return 0;
  beg.push_back(static_cast<int>(val.size()));
  const int add = static_cast<int>(type.size());
  if (int rc = ZQaddVariables(model, add, type.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                              cost.data(), lo.data(), up.data()))
    return rc;
  return ZQaddConstraints(model, add, rtype.data(), nullptr, beg.data(), val.data(), cols.data(),
                          rhs.data());
}

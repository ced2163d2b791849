// Builds the model the quadratic branch and bound works on: same rows and
// columns as the given model, with the bounds that single-entry rows imply
// applied (an equality row fixes its column, intersected with its bounds),
// quadratic terms in fixed columns folded into linear terms or constants,
// repeated terms of one pair summed, and objective-only columns turned into
// choices between their bounds. No column is eliminated here, so the given
// model's substitution list is left as it was and a solution of the built
// model is a solution of the given one.
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "env/param_records.h"
#include "global/qpbox/qpbox.h"
#include "model/model.h"
#include "tarvo.h"

extern "C" ZQ_API int ZQcopyAllPam(ZQmodel *source, ZQmodel *target);

namespace {

struct Work {
  int m = 0, n = 0;
  double tol = 1e-10, objconst = 0;
  std::vector<double> cost, rhs, lb, ub;
  std::vector<int> trow, tcol;  // linear triplets
  std::vector<double> tval;
  std::vector<int> qrow, q1, q2;  // quadratic triplets
  std::vector<double> qval;
};

bool fixed(const Work &w, int j) { return std::fabs(w.ub[j] - w.lb[j]) < w.tol; }

// Single-entry rows without quadratic terms bound their column.
void singleton_bounds(const ZQmodel *m, Work &w) {
  std::vector<int> len(w.m, 0), col(w.m, -1);
  std::vector<double> val(w.m, 0.0);
  for (int j = 0; j < w.n; ++j)
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p) {
      const int r = m->arow[p];
      ++len[r], col[r] = j, val[r] = m->acoef[p];
    }
  std::vector<char> quad(w.m, 0);
  for (int b = 0; b < m->nqcrows; ++b)
    if (m->qc_row[b] >= 0 && m->qc_cnt[b] > 0) quad[m->qc_row[b]] = 1;
  for (int r = 0; r < w.m; ++r) {
    if (len[r] != 1 || quad[r] || val[r] == 0) continue;
    const int j = col[r];
    const double a = val[r], v = w.rhs[r] / a;
    const char t = m->contype[r];
    const bool raises = (a > 0 && t == 'G') || (a < 0 && t == 'L');
    const bool lowers = (a > 0 && t == 'L') || (a < 0 && t == 'G');
    if (raises || t == 'E') w.lb[j] = std::max(w.lb[j], v);
    if (lowers || t == 'E') w.ub[j] = std::min(w.ub[j], v);
  }
}

// Quadratic terms: fixed columns folded, pairs of one block summed.
void fold_quadratic(const ZQmodel *m, Work &w) {
  for (int b = 0; b < m->nqcrows; ++b) {
    const int r = m->qc_row[b];
    std::map<std::pair<int, int>, int> pos;
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t) {
      const int i = m->qc_col1[t], k = m->qc_col2[t];
      const double q = m->qc_val[t];
      const bool fi = fixed(w, i), fk = fixed(w, k);
      if (fi && fk) {
        const double c = i == k ? 0.5 * q * w.lb[i] * w.lb[i] : q * w.lb[i] * w.lb[k];
        if (r < 0) w.objconst += c;
        else w.rhs[r] -= c;
      } else if (fi || fk) {
        const int other = fi ? k : i;
        const double c = q * (fi ? w.lb[i] : w.lb[k]);
        if (r < 0) w.cost[other] += c;
        else w.trow.push_back(r), w.tcol.push_back(other), w.tval.push_back(c);
      } else {
        const auto key = std::make_pair(std::min(i, k), std::max(i, k));
        auto it = pos.find(key);
        if (it != pos.end()) {
          w.qval[it->second] += q;
          continue;
        }
        pos.emplace(key, static_cast<int>(w.qval.size()));
        w.qrow.push_back(r), w.q1.push_back(i), w.q2.push_back(k), w.qval.push_back(q);
      }
    }
  }
}

// Column-wise matrix of the triplets, entries of one row in a column summed.
void to_columns(const Work &w, std::vector<int> &beg, std::vector<int> &len, std::vector<int> &row,
                std::vector<double> &val) {
  std::vector<std::map<int, double>> cols(w.n);
  for (size_t t = 0; t < w.tval.size(); ++t) cols[w.tcol[t]][w.trow[t]] += w.tval[t];
  for (int j = 0; j < w.n; ++j) {
    beg.push_back(static_cast<int>(val.size()));
    for (const auto &e : cols[j]) row.push_back(e.first), val.push_back(e.second);
    len.push_back(static_cast<int>(val.size()) - beg.back());
  }
  beg.push_back(static_cast<int>(val.size()));
}

int load(ZQmodel *src, ZQmodel *qp, Work &w) {
  std::vector<int> beg, len, row;
  std::vector<double> val;
  to_columns(w, beg, len, row, val);
  std::vector<char> types(src->contype, src->contype + w.m);
  types.push_back('\0');
  if (int rc = ZQloadLPData(qp, w.m, w.n, src->objsense, w.objconst, w.cost.data(), w.rhs.data(),
                            types.data(), static_cast<int>(val.size()), beg.data(), len.data(),
                            val.data(), row.data(), w.lb.data(), w.ub.data()))
    return rc;
  // A model without type letters is all continuous.
  std::vector<char> vt(w.n, 'C');
  if (src->vartype) vt.assign(src->vartype, src->vartype + w.n);
  vt.push_back('\0');
  if (int rc = ZQloadVarType(qp, vt.data())) return rc;
  if (!w.qval.empty())
    if (int rc = ZQloadQCData(qp, static_cast<int>(w.qval.size()), w.qrow.data(), w.q1.data(),
                              w.q2.data(), w.qval.data()))
      return rc;
  if (src->nsets > 0) {
    std::vector<int> cols(src->set_col + src->set_beg[0], src->set_col + src->set_beg[src->nsets]);
    std::vector<int> b(src->set_beg, src->set_beg + src->nsets + 1);
    for (int &x : b) x -= src->set_beg[0];
    if (int rc = ZQloadSETSData(qp, src->nsets, src->set_type, src->set_card, b.data(), cols.data())) return rc;
  }
  if (src->nsc > 0) {
    std::vector<double> lo(src->nsc), up(src->nsc);
    for (int k = 0; k < src->nsc; ++k) lo[k] = src->sc_lb[k], up[k] = w.ub[src->sc_col[k]];
    if (int rc = ZQloadSemiContData(qp, src->nsc, src->sc_col, lo.data(), up.data())) return rc;
  }
  return 0;
}

}  // namespace

int gopquadsub2(ZQmodel **out, ZQmodel *model) {
  if (!out || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  *out = nullptr;
  Work w;
  try {
    w.m = model->ncons, w.n = model->nvars, w.objconst = model->objconst;
    w.tol = model->GOPPam_ ? model->GOPPam_->gop_flttol : 1e-10;
    w.cost.assign(model->cost, model->cost + w.n);
    w.rhs.assign(model->rhs, model->rhs + w.m);
    w.lb.assign(model->lb, model->lb + w.n);
    w.ub.assign(model->ub, model->ub + w.n);
    singleton_bounds(model, w);
    for (int j = 0; j < w.n; ++j)
      for (int p = model->acol_beg[j]; p < model->acol_beg[j] + model->acol_len[j]; ++p)
        w.trow.push_back(model->arow[p]), w.tcol.push_back(j), w.tval.push_back(model->acoef[p]);
    fold_quadratic(model, w);
  } catch (...) {
    return 2001;
  }
  int rc = 0;
  ZQmodel *qp = ZQcreateModel(model->env, &rc);
  if (!qp) return 2001;
  *out = qp;
  ZQcopyAllPam(model, qp);
  if (model->task_file && model->task_file[0])
    if ((rc = ZQsetTaskFile(qp, model->task_file))) return rc;
  if ((rc = load(model, qp, w))) return rc;
  if ((rc = gopquad_intvar(qp))) return rc;
  if (model->var_start) rc = ZQloadVarStartPoint(qp, model->var_start);
  return rc;
}

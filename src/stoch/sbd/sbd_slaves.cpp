// The SBD slave phase: every slave is given the right-hand side that the
// master's point leaves it (its constants minus the technology block times
// the point), solved, and turned into a cut on the master: an optimality
// cut on its recourse estimate when its cost exceeds the estimate, or a
// feasibility cut from the duals of its feasibility form. The cuts are
// collected first, so that the cut limit is checked before the master
// changes.
#include <algorithm>
#include <cmath>

#include "stoch/sbd/sbd.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kTiny = 2.220446049250313e-16;

struct cut_row {
  std::vector<int> cols;
  std::vector<double> vals;
  double rhs = 0;
  int theta = -1;  // slave whose estimate the cut bounds; -1 feasibility cut
};

int set_rhs(SPData *d, SBDNodeModel *nm, const double *x) {
  const SPCore &c = d->core;
  const int k = nm->stage;
  const SPStageBlock &diag = c.blocks[static_cast<size_t>(SPCore::block_of(k, k))];
  const SPStageBlock &t = c.blocks[static_cast<size_t>(SPCore::block_of(k, 0))];
  std::vector<double> r(diag.rhs.begin(), diag.rhs.begin() + nm->mCore);
  for (int e = 0; e < t.nnz; ++e) r[static_cast<size_t>(t.nzRow[static_cast<size_t>(e)])] -= t.nzVal[static_cast<size_t>(e)] * x[t.nzCol[static_cast<size_t>(e)]];
  std::vector<int> idx(static_cast<size_t>(nm->mCore));
  for (int i = 0; i < nm->mCore; ++i) idx[static_cast<size_t>(i)] = i;
  return nm->mCore > 0 ? ZQmodifyRHS(nm->zqmodel, nm->mCore, idx.data(), r.data()) : 0;
}

void make_cut(SPData *d, const SBDNodeModel &nm, const double *x, cut_row &cut) {
  const SPStageBlock &t = d->core.blocks[static_cast<size_t>(SPCore::block_of(nm.stage, 0))];
  const int n0 = d->core.stageCols[0];
  std::vector<double> coef(static_cast<size_t>(n0), 0.0);
  for (int e = 0; e < t.nnz; ++e)
    coef[static_cast<size_t>(t.nzCol[static_cast<size_t>(e)])] += nm.dual[static_cast<size_t>(t.nzRow[static_cast<size_t>(e)])] * t.nzVal[static_cast<size_t>(e)];
  cut.rhs = nm.objValue;
  for (int j = 0; j < n0; ++j)
    if (std::fabs(coef[static_cast<size_t>(j)]) > kTiny)
      cut.cols.push_back(j), cut.vals.push_back(coef[static_cast<size_t>(j)]), cut.rhs += coef[static_cast<size_t>(j)] * x[j];
}

int add_cuts(SPData *d, SBD *s, std::vector<cut_row> &cuts) {
  ZQmodel *z = s->master.zqmodel;
  const int n0 = d->core.stageCols[0];
  for (cut_row &c : cuts) {
    if (c.theta >= 0) {
      const int col = n0 + c.theta;
      c.cols.push_back(col), c.vals.push_back(1.0);
      if (!s->thetaActive[static_cast<size_t>(c.theta)]) {
        const double lb = -kInf, ub = kInf;
        if (int rc = ZQmodifyUpperBounds(z, 1, &col, &ub)) return rc;
        if (int rc = ZQmodifyLowerBounds(z, 1, &col, &lb)) return rc;
        s->thetaActive[static_cast<size_t>(c.theta)] = 1;
      }
      ++s->nOptCuts;
    } else {
      ++s->nFeasCuts;
      // An empty feasibility cut with a positive right-hand side says that
      // no master point makes the slave feasible.
      if (c.cols.empty()) {
        if (c.rhs > 0) return ZQERR_SP_NODE_MODEL_INFEASIBLE;
        continue;
      }
    }
    const int beg[2] = {0, static_cast<int>(c.cols.size())};
    if (int rc = ZQaddConstraints(z, 1, "G", nullptr, beg, c.vals.data(), c.cols.data(), &c.rhs)) return rc;
    s->cutCols.insert(s->cutCols.end(), c.cols.begin(), c.cols.end());
    s->cutVals.insert(s->cutVals.end(), c.vals.begin(), c.vals.end());
    s->cutRhs.push_back(c.rhs);
    s->cutStart.push_back(static_cast<int>(s->cutCols.size()));
  }
  return 0;
}

}  // namespace

int ZOV_solveSBDSlaves(SPData *d, SBD *s, int *added, double *upper) {
  *added = 0;
  const double *x = s->master.primal.data();
  const int n0 = d->core.stageCols[0];
  double U = s->master.objValue;
  for (int k = 0; k < s->master.nTheta; ++k) U -= x[n0 + k];
  std::vector<cut_row> cuts;
  const double tol = d->spPam->stoc_relopttol;
  for (size_t k = 0; k < s->slaves.size(); ++k) {
    SBDNodeModel &nm = s->slaves[k];
    if (int rc = set_rhs(d, &nm, x)) return rc;
    if (int rc = ZOV_solveSBDNodeModel(d, s, &nm, false)) return rc;
    if (nm.status == 4) return ZQERR_SP_NODE_MODEL_UNBOUNDED;
    if (nm.status == 12) {
      U = kInf;
      continue;
    }
    cut_row cut;
    make_cut(d, nm, x, cut);
    if (nm.status == 3) {
      U = kInf;
      cuts.push_back(std::move(cut));
      continue;
    }
    if (U < kInf) U += nm.objValue;
    const double th = x[n0 + static_cast<int>(k)];
    if (!s->thetaActive[k] || nm.objValue > th + std::max(std::fabs(th), 1.0) * 0.25 * tol) {
      cut.theta = static_cast<int>(k);
      cuts.push_back(std::move(cut));
    }
  }
  *upper = U;
  const int limit = d->spPam->stoc_sbd_maxcuts;
  if (limit >= 0 && s->nOptCuts + s->nFeasCuts + static_cast<int>(cuts.size()) > limit && !cuts.empty())
    return ZQERR_SP_CUT_LIMIT_REACHED;
  *added = static_cast<int>(cuts.size());
  return add_cuts(d, s, cuts);
}

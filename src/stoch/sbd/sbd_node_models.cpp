// Node programs of the SBD method: the master holds the stage-0 block of
// the core and one recourse estimate per slave (cost 1, fixed at 0 until
// its slave's first optimality cut); a slave holds its stage's diagonal
// block, whose right-hand side the master's point sets. Every program
// minimises the core's objective in its own sense.
#include "model/model_access.h"
#include "stoch/deteq_access.h"
#include "stoch/sbd/sbd.h"
#include "tarvo.h"

SBD::~SBD() {
  ZQdeleteModel(&master.zqmodel);
  for (SBDNodeModel &m : slaves) ZQdeleteModel(&m.zqmodel);
}

void ZOV_deleteSBD(SBD **sbd) {
  if (!sbd) return;
  delete *sbd;
  *sbd = nullptr;
}

int ZOV_buildSBDNodeModel(SPData *d, SBD *s, SBDNodeModel *nm, int k) {
  const SPCore &c = d->core;
  const SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(k, k))];
  const int n = b.nCols, m = b.nRows;
  nm->stage = k, nm->nCore = n, nm->mCore = m;
  std::vector<int> beg(static_cast<size_t>(n) + 1, 0);
  for (int j = 0; j <= n; ++j) beg[static_cast<size_t>(j)] = b.colBeg.empty() ? 0 : b.colBeg[static_cast<size_t>(j)];
  std::vector<double> cost(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = c.objSense * b.cost[static_cast<size_t>(j)];
  const std::string types(b.rowTypes.begin(), b.rowTypes.begin() + m);
  // Copies with room for at least one entry, so that an empty block still
  // passes non-null arrays.
  std::vector<double> vals(b.nzVal.begin(), b.nzVal.begin() + b.nnz), rhs(b.rhs.begin(), b.rhs.begin() + m);
  std::vector<int> rows(b.nzRow.begin(), b.nzRow.begin() + b.nnz);
  vals.push_back(0), rhs.push_back(0), rows.push_back(0), cost.push_back(0);
  ZQenv *env = nullptr;
  if (int rc = ZQgetModelEnv(d->model, &env)) return rc;
  int rc = 0;
  ZQmodel *z = ZQcreateModel(env, &rc);
  if (!z) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  ZOV_memCopyCback(z, d->model);
  rc = ZQloadLPData(z, m, n, ZQ_MIN, k == 0 ? c.objConst * c.objSense : 0.0, cost.data(), rhs.data(), types.c_str(),
                    b.nnz, beg.data(), nullptr, vals.data(), rows.data(), b.lower.data(), b.upper.data());
  if (!rc && k == 0 && !b.colTypes.empty()) {
    const std::string ct(b.colTypes.begin(), b.colTypes.end());
    if (ct.find_first_not_of('C') != std::string::npos) rc = ZQloadVarType(z, ct.c_str());
  }
  if (!rc && k == 0 && c.numStages > 1) {
    const int g = c.numStages - 1;
    std::vector<double> one(static_cast<size_t>(g), 1.0), zero(static_cast<size_t>(g), 0.0);
    rc = ZQaddVariables(z, g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, one.data(), zero.data(), zero.data());
    nm->nTheta = g;
    s->thetaActive.assign(static_cast<size_t>(g), 0);
  }
  if (rc) {
    ZQdeleteModel(&z);
    return rc;
  }
  nm->zqmodel = z;
  return 0;
}

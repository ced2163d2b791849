// The SBD cut model handed to the host after an SBD solve: the whole core
// in stage order, one free recourse column per slave (cost 1), the cuts
// the master collected, and for every slave stage a row that bounds the
// stage's cost by its recourse column. Like the master, the model
// minimises: a maximisation model's costs enter negated, so that the cuts,
// which were made in that form, stay valid. A core kept in stage order is
// put back into the model's own order.
#include <cmath>
#include <new>

#include "model/model.h"
#include "model/model_access.h"
#include "stoch/deteq_access.h"
#include "stoch/sbd/sbd.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kTiny = 2.220446049250313e-16;

bool is_identity(const std::vector<int> &perm) {
  for (size_t k = 0; k < perm.size(); ++k)
    if (perm[k] != static_cast<int>(k)) return false;
  return true;
}

int build(SPData *d, ZQmodel **out) {
  SBD *s = d->sbd;
  const SPCore &c = d->core;
  if (!s || !s->master.zqmodel) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!c.coreModel) return ZQERR_INTERNAL_ERROR;
  const int N = c.numCols, m0 = c.stageCols[0], k = c.numStages - 1;
  int rc = 0;
  ZQmodel *m = ZQcopyModel(c.coreModel, &rc);
  if (!m) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  auto fail = [&](int e) {
    ZQdeleteModel(&m);
    return e;
  };
  // The minimise form of the core's objective.
  std::vector<double> cost(static_cast<size_t>(N));
  if ((rc = ZQgetLPData(m, nullptr, nullptr, cost.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr)))
    return fail(rc);
  for (double &v : cost) v *= c.objSense;
  if ((rc = ZQsetModelIntParameter(m, ZQ_IPARAM_OBJSENSE, ZQ_MIN))) return fail(rc);
  if (k > 0) {
    std::vector<double> one(static_cast<size_t>(k), 1.0), lo(static_cast<size_t>(k), -kInf), hi(static_cast<size_t>(k), kInf);
    if ((rc = ZQaddVariables(m, k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, one.data(), lo.data(), hi.data())))
      return fail(rc);
  }
  std::vector<int> start(s->cutStart), cols(s->cutCols);
  std::vector<double> vals(s->cutVals), rhs(s->cutRhs);
  for (int &j : cols)
    if (j >= m0) j += N - m0;
  std::string senses(rhs.size(), 'G');
  std::vector<double> newCost(cost);
  for (int j = 1; j <= k; ++j) {
    for (int col = c.colStageBeg[static_cast<size_t>(j)]; col < c.colStageBeg[static_cast<size_t>(j) + 1]; ++col) {
      if (std::fabs(cost[static_cast<size_t>(col)]) > kTiny) cols.push_back(col), vals.push_back(cost[static_cast<size_t>(col)]);
      newCost[static_cast<size_t>(col)] = 0;
    }
    cols.push_back(N + j - 1), vals.push_back(-1.0);
    start.push_back(static_cast<int>(cols.size()));
    rhs.push_back(0), senses.push_back('L');
  }
  std::vector<int> idx(static_cast<size_t>(N));
  for (int j = 0; j < N; ++j) idx[static_cast<size_t>(j)] = j;
  if ((rc = ZQmodifyObjective(m, N, idx.data(), newCost.data()))) return fail(rc);
  if (!rhs.empty())
    if ((rc = ZQaddConstraints(m, static_cast<int>(rhs.size()), senses.c_str(), nullptr, start.data(), vals.data(),
                               cols.data(), rhs.data())))
      return fail(rc);
  // A core stored in stage order goes back to the model's own order of rows
  // and columns; the added ones stay behind them.
  if (c.permuted() && (!is_identity(c.rowPos) || !is_identity(c.colPos))) {
    int rows = 0, colsAll = 0;
    model_get_info(m, ZQ_IINFO_NUM_CONS, &rows), model_get_info(m, ZQ_IINFO_NUM_VARS, &colsAll);
    std::vector<int> rp(static_cast<size_t>(rows)), cp(static_cast<size_t>(colsAll));
    for (int i = 0; i < rows; ++i) rp[static_cast<size_t>(i)] = i < c.numRows ? c.rowPos[static_cast<size_t>(i)] : i;
    for (int j = 0; j < colsAll; ++j) cp[static_cast<size_t>(j)] = j < N ? c.colPos[static_cast<size_t>(j)] : j;
    ZQmodel *q = ZQcopyPermutedModel(m, 0, rp.data(), cp.data(), &rc, nullptr);
    ZQdeleteModel(&m);
    if (!q) return rc ? rc : ZQERR_INTERNAL_ERROR;
    m = q;
  }
  ZOV_memCopyPam(m, d->model);
  ZQsetModelIntParameter(m, ZQ_IPARAM_OBJSENSE, ZQ_MIN);
  *out = m;
  return 0;
}

}  // namespace

ZQmodel *ZOV_getSBDCutModel(SPData *d, int *error) {
  ZQmodel *m = nullptr;
  int rc = 0;
  try {
    rc = build(d, &m);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (error) *error = rc;
  return rc ? nullptr : m;
}

extern "C" ZQ_API ZQmodel *ZQgetSBDModel(ZQmodel *model, int *error) {
  int rc = 0;
  ZQmodel *m = nullptr;
  if (!model) rc = ZQERR_ILLEGAL_NULL_POINTER;
  else if (!model->spdata) rc = ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  else {
    SPData *d = model->spdata->sampled ? model->spdata->sampled : model->spdata;
    m = ZOV_getSBDCutModel(d, &rc);
  }
  if (rc && model) model_fail(model, rc);
  if (error) *error = rc;
  return m;
}

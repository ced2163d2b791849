// Block structure of the deterministic equivalents, handed to the model
// interface on the equivalent itself so that block-aware solvers need not
// search for it. The scenario-wise form has one block per scenario, tied by
// its non-anticipativity rows. The node-wise form is seen in two
// aggregated stages: the nodes of the first form the linking block, and
// every node at the first model stage of the second brings its whole
// subtree as one unit; the units are packed greedily, by row count, into a
// limited number of baskets, the least-loaded basket taking the next unit.
// The stage-aggregation entry points live here too.
#include <cmath>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "model/model.h"
#include "model/model_access.h"
#include "stoch/deteq/deteq.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/solve/sp_solve.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

constexpr int kLinkingColumns = 3, kLinkingRows = 4;

SPData *source_of(ZQmodel *m) {
  SPData *d = m->spdata;
  return d && d->sampledFrom ? d->sampledFrom : d;
}

int explicit_form(SPData *d) {
  int rc = 0;
  ZQmodel *m = ZOV_getDeteqModel(d, SP_DETEQ_EXPLICIT, &rc);
  if (!m) return rc ? rc : ZQERR_INTERNAL_ERROR;
  int rows = 0, cols = 0;
  model_get_info(m, ZQ_IINFO_NUM_CONS, &rows), model_get_info(m, ZQ_IINFO_NUM_VARS, &cols);
  const int S = sp_num_scenarios(d), n = d->core.numCols, mm = d->core.numRows;
  std::vector<int> rb(static_cast<size_t>(rows), 0), cb(static_cast<size_t>(cols), 0);
  for (int s = 0; s < S; ++s) {
    for (int i = s * mm; i < (s + 1) * mm && i < rows; ++i) rb[static_cast<size_t>(i)] = s + 1;
    for (int j = s * n; j < (s + 1) * n && j < cols; ++j) cb[static_cast<size_t>(j)] = s + 1;
  }
  return ZQloadBlockStructure(m, S + 1, rb.data(), cb.data(), kLinkingRows);
}

// The two aggregated stages: *first = the first model stage of the second.
int two_stage_view(SPData *d, int *first) {
  const int T = d->core.numStages;
  if (T <= 2) return *first = T - 1, T == 2 ? 0 : ZQERR_ERROR_IN_INPUT;
  int len = 0;
  if (ZOV_getStageAggScheme(d, nullptr, &len) == ZQERR_INFO_NOT_AVAILABLE) {
    sp_log(d, 1, "\nWarning: Aggregation into two-stages is required to set block structure.");
    sp_log(d, 1, "\nWarning: Using default aggregation scheme.\n");
    len = T;
  }
  if (len > 2) {
    const int scheme[2] = {T - 1, 1};
    if (int rc = ZOV_aggregateStages(d, scheme, 2)) return rc;
  }
  const std::vector<int> &s = d->stoc.aggScheme;
  int sum = 0, used = 0;
  for (int k = 0; k < d->stoc.aggSchemeLen; ++k)
    if (s[static_cast<size_t>(k)] > 0) sum += s[static_cast<size_t>(k)], ++used;
  if (sum != T) {
    sp_log(d, 1, "\nError: Invalid aggregation scheme in setting block structure.\n");
    return ZQERR_ERROR_IN_INPUT;
  }
  if (used != 2) {
    sp_log(d, 1, "\nError: Aggregation into two-stages is required to set block structure.\n");
    return ZQERR_ERROR_IN_INPUT;
  }
  *first = s[0];
  return 0;
}

int implicit_form(SPData *d) {
  int first = 0;
  if (int rc = two_stage_view(d, &first)) return rc;
  int rc = 0;
  ZQmodel *m = ZOV_getDeteqModel(d, SP_DETEQ_IMPLICIT, &rc);
  if (!m) return rc ? rc : ZQERR_INTERNAL_ERROR;
  int rows = 0, cols = 0;
  model_get_info(m, ZQ_IINFO_NUM_CONS, &rows), model_get_info(m, ZQ_IINFO_NUM_VARS, &cols);
  const SPEventTree &ev = d->stoc;
  const int N = ev.stageStart[static_cast<size_t>(d->core.numStages)];
  const int K = ev.stageStart[static_cast<size_t>(first) + 1] - ev.stageStart[static_cast<size_t>(first)];
  // Unit of every node: 0 for the first aggregated stage, else 1 + the
  // position of its ancestor at stage `first`.
  std::vector<int> unit(static_cast<size_t>(N), 0);
  std::vector<std::pair<int, int>> colRange(static_cast<size_t>(N)), rowRange(static_cast<size_t>(N));
  for (int l = 0; l < N; ++l) {
    int s = 0, c0 = 0, r0 = 0, c1 = cols, r1 = rows;
    if ((rc = ZOV_getStageByNode(&d->core, &d->stoc, l, &s))) return rc;
    if ((rc = ZOV_getDeqColOffsetByNode(d, l, &c0)) || (rc = ZOV_getDeqRowOffsetByNode(d, l, &r0))) return rc;
    if (l + 1 < N && ((rc = ZOV_getDeqColOffsetByNode(d, l + 1, &c1)) || (rc = ZOV_getDeqRowOffsetByNode(d, l + 1, &r1))))
      return rc;
    colRange[static_cast<size_t>(l)] = {c0, c1}, rowRange[static_cast<size_t>(l)] = {r0, r1};
    if (s < first) continue;
    int a = l;
    for (int t = s; t > first; --t) a = ev.parent[static_cast<size_t>(a)];
    unit[static_cast<size_t>(l)] = 1 + a - ev.stageStart[static_cast<size_t>(first)];
  }
  std::vector<int> unitRows(static_cast<size_t>(K) + 1, 0);
  for (int l = 0; l < N; ++l)
    unitRows[static_cast<size_t>(unit[static_cast<size_t>(l)])] += rowRange[static_cast<size_t>(l)].second - rowRange[static_cast<size_t>(l)].first;
  const int G = sp_deteq_basket_count(K, d->spPam->stoc_deteq_nblocks);
  std::set<std::pair<double, int>> baskets;
  for (int g = 1; g <= G; ++g) baskets.insert({g / (2.0 * G * (G + 1)), g});
  std::vector<int> basketOf(static_cast<size_t>(K) + 1, 0);
  for (int b = 1; b <= K; ++b) {
    auto least = *baskets.begin();
    baskets.erase(baskets.begin());
    basketOf[static_cast<size_t>(b)] = least.second;
    baskets.insert({least.first + unitRows[static_cast<size_t>(b)], least.second});
  }
  std::vector<int> rb(static_cast<size_t>(rows), 0), cb(static_cast<size_t>(cols), 0);
  for (int l = 0; l < N; ++l) {
    const int blk = basketOf[static_cast<size_t>(unit[static_cast<size_t>(l)])];
    for (int j = colRange[static_cast<size_t>(l)].first; j < colRange[static_cast<size_t>(l)].second; ++j) cb[static_cast<size_t>(j)] = blk;
    for (int i = rowRange[static_cast<size_t>(l)].first; i < rowRange[static_cast<size_t>(l)].second; ++i) rb[static_cast<size_t>(i)] = blk;
  }
  return ZQloadBlockStructure(m, G + 1, rb.data(), cb.data(), kLinkingColumns);
}

int set_structure(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  SPData *d = source_of(model);
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  sp_log(d, 1, "\nSetting block structure for deteq.");
  // The chance-constrained equivalent is not built by this library yet.
  if (d->chance.numSets > 0) return ZQERR_NOT_SUPPORTED;
  if (!(d->flags & SP_FLAG_TREE_BUILT))
    if (int rc = ZOV_buildEventTree(d)) return rc;
  return d->stoc.deteqImplicit ? implicit_form(d) : explicit_form(d);
}

}  // namespace

int sp_deteq_basket_count(int units, int nblocks) {
  if (nblocks != -1 && std::min(units, nblocks) > 1) return std::min(units, nblocks);
  const int g = std::min(static_cast<int>(std::floor(std::sqrt(static_cast<double>(units)))) + 1, 48);
  return std::max(g, 2);
}

extern "C" ZQ_API int ZQsetDeteqBlockStructure(ZQmodel *model) {
  int rc = 0;
  try {
    rc = set_structure(model);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc && model) model_fail(model, rc);
  return rc;
}

extern "C" ZQ_API int ZQgetStageAggScheme(ZQmodel *model, int *scheme, int *length) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  SPData *d = source_of(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  if (int rc = ZOV_getStageAggScheme(d, scheme, length)) return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQaggregateStages(ZQmodel *model, const int *scheme, int length) {
  if (!model || !scheme) return ZQERR_ILLEGAL_NULL_POINTER;
  if (length < 0) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  SPData *d = source_of(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  if (int rc = ZOV_aggregateStages(d, scheme, length)) return model_fail(model, rc);
  return 0;
}

// Chance-constraint sets: groups of core rows of a single-stage model that
// must hold together with at least a given probability. A row belongs to at
// most one set; a refused set leaves the sets, the row marks and the counts
// as they were.
#include <cmath>
#include <new>

#include "stoch/stoc_dumps.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

constexpr double kWeightEpsilon = 2.220446049250313e-16;  // weights at or below count as 0
constexpr int kSetGrowth = 100;                           // growth of the set array

int check_set(const SPData &d, int sense, int nrows, const int *rows, double prob) {
  const int m = d.model->ncons;
  if (sense != 'G' && sense != 'L') return ZQERR_BAD_CONSTRAINT_TYPE;
  if (d.core.numStages != 1) return ZQERR_SP_NUMBER_STAGES_CORE_MODEL_INVALID;
  if (!(prob >= 0.0 && prob <= 1.0)) return ZQERR_SP_PROBABABILITY_VALUE_INVALID;
  // A set without rows constrains nothing, and its getter and the
  // equivalents' builders would refuse it later: it is refused here.
  if (nrows <= 0 || nrows > m) return ZQERR_PARAMETER_OUT_OF_RANGE;
  const std::vector<int> &owner = d.chance.rowSet;
  std::vector<char> taken(static_cast<size_t>(m), 0);
  for (int k = 0; k < nrows; ++k) {
    const int r = rows[k];
    if (r < 0 || r >= m) return ZQERR_ROW_INDEX_OUT_OF_RANGE;
    const bool owned = !owner.empty() && owner[static_cast<size_t>(r)] != SP_CHANCE_FREE_ROW;
    if (owned || taken[static_cast<size_t>(r)]) return ZQERR_SP_ROWS_BELONG_ANOTHER_CHANCE_CONSTRAINT;
    taken[static_cast<size_t>(r)] = 1;
  }
  return 0;
}

void store_set(SPChanceSets &cs, int m, int sense, int nrows, const int *rows, double prob,
               double weight) {
  if (cs.rowSet.empty()) cs.rowSet.assign(static_cast<size_t>(m), SP_CHANCE_FREE_ROW);
  if (cs.numSets == cs.capacity) {
    cs.capacity += kSetGrowth;
    cs.sets.resize(static_cast<size_t>(cs.capacity));
  }
  SPChanceSet &s = cs.sets[static_cast<size_t>(cs.numSets)];
  s = SPChanceSet();
  s.sense = sense, s.weight = weight, s.prob = prob, s.index = cs.numSets;
  if (std::fabs(weight) > kWeightEpsilon) ++cs.numWeighted;
  for (int k = 0; k < nrows; ++k) {
    cs.rowSet[static_cast<size_t>(rows[k])] = cs.numSets;
    s.rows.push_back(rows[k]);
    s.allPos.push_back(cs.numChanceRows++);
    s.setPos.push_back(k);
    ++s.nRows;
  }
  ++cs.numSets;
}

}  // namespace

int ZOV_addChanceConstraints(SPData *data, int sense, int nrows, const int *rows, double prob,
                             double weight) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!rows) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  try {
    rc = check_set(*data, sense, nrows, rows, prob);
    if (!rc) rc = ZOV_srcDumpChanceSet(data, sense, nrows, rows, prob, weight);
    if (!rc) {
      // The set is built on a copy, so that memory running out changes nothing.
      SPChanceSets next = data->chance;
      store_set(next, data->model->ncons, sense, nrows, rows, prob, weight);
      data->chance = std::move(next);
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) sp_log(data, 1, "\nFailed to add chance-constraint data...\n");
  return rc;
}

int ZOV_getChanceConstraint(const SPData *data, int index, int *sense, int *nrows, int *rows,
                            double *prob, double *weight) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  const SPChanceSets &cs = data->chance;
  if (cs.numSets == 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (index < 0 || index >= cs.numSets) return ZQERR_INDEX_OUT_OF_RANGE;
  const SPChanceSet &s = cs.sets[static_cast<size_t>(index)];
  if (s.nRows == 0) return ZQERR_INTERNAL_ERROR;
  if (nrows) *nrows = s.nRows;
  if (sense) *sense = s.sense;
  if (prob) *prob = s.prob;
  if (weight) *weight = s.weight;
  if (rows) std::copy(s.rows.begin(), s.rows.end(), rows);
  return 0;
}

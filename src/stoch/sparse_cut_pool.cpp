// Sparse cut pool: cuts in compressed sparse row form with sense,
// right-hand side, two tags and optional names. Capacities only grow; an
// append grows the destination by a fifth over what it needs and leaves its
// counts as they were when the source is inconsistent. The equality rows of
// a model enter a pool as 'L' cuts with every sign flipped, which state the
// row's activity at least equal to its right-hand side.
#include "stoch/sparse_cut_pool.h"

#include <algorithm>
#include <new>

#include "tarvo.h"

namespace {

constexpr double kGrowth = 1.2;          // room an append asks for over what it needs

int grow(SparseCutPool &p, int nz, int cuts) {
  if (nz < 1 || cuts < 1) return ZQERR_ERROR_IN_INPUT;
  if (nz > p.nzCapacity) {
    p.colIndex.resize(static_cast<size_t>(nz)), p.coef.resize(static_cast<size_t>(nz));
    p.nzCapacity = nz;
  }
  if (cuts > p.cutCapacity) {
    const size_t n = static_cast<size_t>(cuts);
    p.rowStart.resize(n + 1), p.rhs.resize(n), p.sense.resize(n), p.child.resize(n), p.flags.resize(n);
    p.name.resize(n);
    p.cutCapacity = cuts;
  }
  return 0;
}

int append(SparseCutPool &d, const SparseCutPool &s) {
  const int nz = d.nNonzeros + s.nNonzeros, cuts = d.nCuts + s.nCuts;
  // A cut without nonzeros (an empty feasibility cut says the master is
  // infeasible) is appended like any other: the capacities asked for never
  // drop below one.
  const int want_nz = std::max(1, static_cast<int>(nz * kGrowth)), want_cuts = std::max(1, static_cast<int>(cuts * kGrowth));
  if (int rc = grow(d, want_nz, want_cuts)) return rc;
  int at = d.nNonzeros;
  for (int k = 0; k < s.nCuts; ++k) {
    const size_t i = static_cast<size_t>(d.nCuts + k), sk = static_cast<size_t>(k);
    if (!s.name[sk].empty()) d.name[i] = s.name[sk];
    d.sense[i] = s.sense[sk], d.rhs[i] = s.rhs[sk], d.child[i] = s.child[sk], d.flags[i] = s.flags[sk];
    d.rowStart[i] = at;
    for (int e = s.rowStart[sk]; e < s.rowStart[sk + 1]; ++e, ++at) {
      if (at >= d.nzCapacity) return ZQERR_INTERNAL_ERROR;
      d.colIndex[static_cast<size_t>(at)] = s.colIndex[static_cast<size_t>(e)];
      d.coef[static_cast<size_t>(at)] = s.coef[static_cast<size_t>(e)];
    }
  }
  d.rowStart[static_cast<size_t>(cuts)] = at;
  if (at != nz) return ZQERR_INTERNAL_ERROR;
  d.nNonzeros = nz, d.nCuts = cuts;
  return 0;
}

// Reads row `r` of the model into the one-cut pool; true when it is an
// equality and became a cut.
int row_as_cut(ZQmodel *model, int r, SparseCutPool &cut, bool *taken) {
  char type = 0;
  double rhs = 0;
  int nnz = 0;
  *taken = false;
  cut.nCuts = 0, cut.nNonzeros = 0;
  if (int rc = ZQgetLPConstraintDatai(model, r, &type, &rhs, &nnz, cut.colIndex.data(), cut.coef.data())) return rc;
  cut.rowStart[0] = 0, cut.rowStart[1] = nnz;
  if (type != 'E') return 0;
  for (int e = 0; e < nnz; ++e) cut.coef[static_cast<size_t>(e)] = -cut.coef[static_cast<size_t>(e)];
  cut.sense[0] = 'L', cut.rhs[0] = -rhs, cut.child[0] = 0, cut.flags[0] = 0;
  cut.nCuts = 1, cut.nNonzeros = nnz;
  *taken = true;
  return 0;
}

}  // namespace

SparseCutPool *ZOV_newSparseCutPool(int nz, int cuts, int *error) {
  if (error) *error = 0;
  if (nz < 1 || cuts < 1) {
    if (error) *error = ZQERR_ERROR_IN_INPUT;
    return nullptr;
  }
  try {
    auto *p = new SparseCutPool();
    grow(*p, nz, cuts);
    return p;
  } catch (const std::bad_alloc &) {
    if (error) *error = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
}

void ZOV_deleteSparseCutPool(SparseCutPool **pool) {
  if (!pool) return;
  delete *pool;
  *pool = nullptr;
}

void ZOV_clearSparseCutPool(SparseCutPool *pool) {
  if (!pool) return;
  for (int k = 0; k < pool->nCuts; ++k) pool->name[static_cast<size_t>(k)].clear();
  pool->nCuts = pool->nNonzeros = 0;
  if (!pool->rowStart.empty()) pool->rowStart[0] = 0;
}

int ZOV_resizeSparseCutPool(SparseCutPool *pool, int nz, int cuts) {
  if (!pool) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return grow(*pool, nz, cuts);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_addSBDSparseCut2SparseCutPool(SPData *, SparseCutPool *dest, const SparseCutPool *source) {
  if (!dest || !source) return ZQERR_ILLEGAL_NULL_POINTER;
  const int saved_cuts = dest->nCuts, saved_nz = dest->nNonzeros;
  try {
    const int rc = append(*dest, *source);
    if (rc) dest->nCuts = saved_cuts, dest->nNonzeros = saved_nz;
    return rc;
  } catch (const std::bad_alloc &) {
    dest->nCuts = saved_cuts, dest->nNonzeros = saved_nz;
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_appendEQRows2Cutpool(SPData *data, SparseCutPool *pool, ZQmodel *model, const int *rows, int count,
                             char **names) {
  if (!pool) return 0;
  if (!data || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (count > 0 && !rows) return ZQERR_ILLEGAL_NULL_POINTER;
  int ncols = 0;
  if (int rc = ZQgetDimensions(model, &ncols, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr))
    return rc;
  int rc = 0;
  SparseCutPool *cut = ZOV_newSparseCutPool(ncols > 0 ? ncols : 1, 1, &rc);
  if (!cut) return rc;
  for (int k = 0; k < count && !rc; ++k) {
    bool taken = false;
    if ((rc = row_as_cut(model, rows[k], *cut, &taken)) || !taken) continue;
    cut->name[0].clear();
    try {
      if (names && names[k]) cut->name[0] = names[k];
    } catch (const std::bad_alloc &) {
      rc = ZQERR_OUT_OF_MEMORY;
      break;
    }
    rc = ZOV_addSBDSparseCut2SparseCutPool(data, pool, cut);
  }
  ZOV_deleteSparseCutPool(&cut);
  return rc;
}

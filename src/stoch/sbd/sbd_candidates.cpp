// Candidate first-stage points of the SBD method. When the stochastic data
// come from a chance-constrained model (whose equivalent is a mixed-integer
// program that the SBD method solves), every solve of the master also asks
// for its k best integer solutions; their stage-0 parts are kept on a
// stack, and the master loop fixes the master at each in turn so that the
// slaves evaluate it and cut. The stack copies at most the room of an entry
// and ignores pushes once full.
#include <algorithm>
#include <new>

#include "stoch/sbd/sbd.h"
#include "tarvo.h"

namespace {

bool usable_status(int st) { return st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL || st == ZQ_STATUS_FEASIBLE; }

int stage0_columns(const SPData *d) { return d->core.stageCols.empty() ? 0 : d->core.stageCols[0]; }

// Both bounds of the master's first n columns.
int set_bounds(SBD *s, int n, const double *lo, const double *up) {
  if (n <= 0) return 0;
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
  if (int rc = ZQmodifyLowerBounds(s->master.zqmodel, n, idx.data(), lo)) return rc;
  return ZQmodifyUpperBounds(s->master.zqmodel, n, idx.data(), up);
}

}  // namespace

bool sbd_candidate_mode(const SPData *d) {
  return d && d->spPam && d->spPam->stoc_sbd_numcandid > 0 && (d->flags & SP_FLAG_CHANCE_MIP);
}

SBDCand *ZOV_newSBDCand(SPData *d, int capacity, int *error) {
  *error = 0;
  if (!d) return *error = ZQERR_ILLEGAL_NULL_POINTER, nullptr;
  SBDCand *c = new (std::nothrow) SBDCand();
  if (!c) return *error = ZQERR_OUT_OF_MEMORY, nullptr;
  c->sp = d;
  try {
    const int k = std::max(capacity, 0);
    c->sols.assign(static_cast<size_t>(k), std::vector<double>(static_cast<size_t>(stage0_columns(d)), 0.0));
    c->count.assign(static_cast<size_t>(k), 0), c->status.assign(static_cast<size_t>(k), ZQ_STATUS_UNKNOWN);
    c->obj.assign(static_cast<size_t>(k), 0.0);
    c->capacity = k;
  } catch (const std::bad_alloc &) {
    delete c;
    return *error = ZQERR_OUT_OF_MEMORY, nullptr;
  }
  return c;
}

void ZOV_deleteSBDCand(SBDCand **cands) {
  if (!cands) return;
  delete *cands;
  *cands = nullptr;
}

int ZOV_buildSBDCandy(SPData *d, SBD *s) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  ZOV_deleteSBDCand(&s->cands);
  int rc = 0;
  s->cands = ZOV_newSBDCand(d, d->spPam->stoc_sbd_numcandid, &rc);
  return rc;
}

int ZOV_pushSBDCandy(SBDCand *c, int n, const double *x, int status, double obj) {
  if (!c || c->top >= c->capacity - 1) return 0;
  const size_t k = static_cast<size_t>(++c->top);
  std::vector<double> &v = c->sols[k];
  const int m = x ? std::min(std::max(n, 0), static_cast<int>(v.size())) : 0;
  std::copy(x, x + m, v.begin());
  c->count[k] = m, c->status[k] = status, c->obj[k] = obj;
  return 0;
}

int ZOV_popSBDCandy(SBDCand *c, int *n, const double **x, double *obj, int *status) {
  if (!c) return 0;
  if (c->top < 0) {
    if (status) *status = ZQ_STATUS_UNKNOWN;
    return 0;
  }
  const size_t k = static_cast<size_t>(c->top--);
  if (status) *status = c->status[k];
  if (obj) *obj = c->obj[k];
  if (n) *n = c->count[k];
  if (x) *x = c->sols[k].data();
  return 0;
}

int ZOV_loadSBDNodeCandy(SPData *d, SBD *s) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  int n = 0, st = ZQ_STATUS_UNKNOWN;
  const double *x = nullptr;
  ZOV_popSBDCandy(s->cands, &n, &x, nullptr, &st);
  if (n < 1 || !x || !usable_status(st)) return 0;
  if (int rc = set_bounds(s, std::min(n, s->master.nCore), x, x)) return rc;
  s->candLoaded = true;
  return 0;
}

int ZOV_unloadSBDNodeCandy(SPData *d, SBD *s) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPStageBlock &b = d->core.blocks[0];
  s->candLoaded = false;
  // The bounds the master was built with (infinite ones truncated at the
  // stochastic infinity).
  const int n = std::min(b.nCols, s->master.nCore);
  std::vector<double> lo(b.lower.begin(), b.lower.begin() + n), up(b.upper.begin(), b.upper.begin() + n);
  const double inf = d->spPam->stoc_infbnd;
  if (inf < 1e30)
    for (int j = 0; j < n; ++j)
      lo[static_cast<size_t>(j)] = std::max(lo[static_cast<size_t>(j)], -inf), up[static_cast<size_t>(j)] = std::min(up[static_cast<size_t>(j)], inf);
  return set_bounds(s, n, lo.data(), up.data());
}

int ZOV_cbackSBDNextMIP(ZQmodel *, void *user, double objective, double *x) {
  SBD *s = static_cast<SBD *>(user);
  if (!s || !s->cands || s->cands->sols.empty()) return 0;
  ZOV_pushSBDCandy(s->cands, static_cast<int>(s->cands->sols[0].size()), x, ZQ_STATUS_FEASIBLE, objective);
  return 0;
}

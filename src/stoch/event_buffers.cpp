// Events held apart before they are added: a parametric event in one small
// record, a block event in row and column form filled realization by
// realization (how the stoc-file reader and the transcription of mapped
// parameters assemble them), the stage order of events, and the copy of an
// event of one record into another record with the same core (as the
// sampled data are built).
#include <algorithm>
#include <new>
#include <vector>

#include "stoch/event_place.h"
#include "tarvo.h"

namespace {

constexpr int kMaxDistParams = 3;          // parameters a parametric event keeps
constexpr int kBlockMarkerStage = -99;     // a buffer stage that marks the core
constexpr int kBufferSlack = 10;           // room added beyond the elements asked for

// Lets the creators below store an error code and return null in one expression. The caller may
// pass a null error pointer, in which case the code is dropped and only the null result shows the
// failure.
template <typename T>
T *fail_with(int *error, int code) {
  if (error) *error = code;
  return nullptr;
}

}  // namespace

// Address, type and rule are stored as given; only the parameter count and its array are tested
// here. The caller owns the returned record and releases it with ZOV_deleteParamData, also after
// it has been loaded.
SPParamBuffer *ZOV_newParamData(SPData *data, int row, int col, int stv, const double *params,
                                int nparams, int type, int rule, int *error) {
  if (error) *error = 0;
  if (!data) return fail_with<SPParamBuffer>(error, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // The count must be in range before the copy below, which relies on it. With a count of 0 a null
  // params is accepted, since nothing is copied then.
  if (nparams < 0 || nparams > kMaxDistParams) return fail_with<SPParamBuffer>(error, ZQERR_ERROR_IN_INPUT);
  if (nparams > 0 && !params) return fail_with<SPParamBuffer>(error, ZQERR_ILLEGAL_NULL_POINTER);
  auto *b = new (std::nothrow) SPParamBuffer();
  if (!b) return fail_with<SPParamBuffer>(error, ZQERR_OUT_OF_MEMORY);
  b->rule = rule, b->type = type, b->row = row, b->col = col, b->stv = stv;
  b->nParams = nparams;
  std::copy(params, params + nparams, b->params);
  return b;
}

// Hands the record to the same adder a direct call would use. The record is only read, so it stays
// with the caller and can be loaded again.
int ZOV_loadParamData(SPData *data, const SPParamBuffer *b) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!b) return ZQERR_ILLEGAL_NULL_POINTER;
  // For a stochastic parameter the row field carries its index, so it is passed on as the
  // parameter as well: row 4 gives row 4 and parameter 4. For a matrix element the stored stv is
  // used.
  const bool spar = b->col == SP_ADDR_SPAR;
  return ZOV_addParamDistIndep(&data->core, &data->stoc, b->row, b->col, spar ? b->row : b->stv,
                               b->type, b->nParams, b->params, b->rule);
}

// Clears the caller's pointer after the delete, so a second call with the same handle does
// nothing.
int ZOV_deleteParamData(SPParamBuffer **buf) {
  if (!buf) return 0;
  delete *buf;
  *buf = nullptr;
  return 0;
}

// Makes nreal realizations without elements and with probability 0, which ZOV_add2BlockData then
// fills by index. A count of 0 is accepted, but such a buffer takes no elements because every
// index is out of range.
SPBlockBuffer *ZOV_newBlockData(SPData *data, int stage, int nreal, int rule, int *error) {
  if (error) *error = 0;
  if (!data) return fail_with<SPBlockBuffer>(error, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  if (nreal < 0) return fail_with<SPBlockBuffer>(error, ZQERR_ERROR_IN_INPUT);
  auto *b = new (std::nothrow) SPBlockBuffer();
  if (!b) return fail_with<SPBlockBuffer>(error, ZQERR_OUT_OF_MEMORY);
  try {
    b->rule = rule, b->stage = stage, b->nReal = nreal;
    b->reals.resize(static_cast<size_t>(nreal));
    b->probs.assign(static_cast<size_t>(nreal), 0.0);
  } catch (const std::bad_alloc &) {
    // The record exists already when a vector fails to grow, so it has to be released here before
    // the error is returned.
    delete b;
    return fail_with<SPBlockBuffer>(error, ZQERR_OUT_OF_MEMORY);
  }
  return b;
}

// Appends to the realization, so several calls can fill it piece by piece; the same position given
// twice is stored twice. The probability is not accumulated: each call overwrites it, and the last
// one counts.
int ZOV_add2BlockData(SPData *data, SPBlockBuffer *buf, int real, const int *rows, const int *cols,
                      const double *values, double prob, const double *slopes, const double *bases,
                      int count) {
  if (!data || !buf) return ZQERR_ILLEGAL_NULL_POINTER;
  if (real < 0 || real >= buf->nReal) return ZQERR_INDEX_OUT_OF_RANGE;
  if (count < 0) return ZQERR_ERROR_IN_INPUT;
  // Slopes and bases are optional and therefore not tested here.
  if (count > 0 && (!rows || !cols || !values)) return ZQERR_ILLEGAL_NULL_POINTER;
  SPBlockBufferRealization &r = buf->reals[static_cast<size_t>(real)];
  try {
    // Reserves well ahead so that repeated small calls seldom reallocate. From cap 0 and n 0,
    // adding 5 elements gives cap 15; adding 10 more meets 15 <= 15 and gives 15 + 5 + 10 + 10 =
    // 40.
    if (r.cap <= r.n + count) {
      r.cap += r.n + count + kBufferSlack;
      r.rows.reserve(static_cast<size_t>(r.cap)), r.cols.reserve(static_cast<size_t>(r.cap));
      r.values.reserve(static_cast<size_t>(r.cap));
    }
    for (int k = 0; k < count; ++k) {
      // A missing or zero slope counts as 1, so the value is never wiped out by it. Value 3 with
      // slope 2 and base 2 is stored as 8; with slope 0 it is stored as 5.
      const double slope = slopes && slopes[k] != 0 ? slopes[k] : 1.0;
      r.rows.push_back(rows[k]), r.cols.push_back(cols[k]);
      r.values.push_back(slope * values[k] + (bases ? bases[k] : 0.0));
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  r.n = static_cast<int>(r.rows.size());
  buf->probs[static_cast<size_t>(real)] = prob;
  if (buf->stage == kBlockMarkerStage) data->core.flags |= SPC_BLOCK_MARKER;
  return 0;
}

// Spreads the single value of each parameter over all matrix elements in that parameter's map
// list, appending them to one realization. The unnamed argument is ignored.
int ZOV_blockLPelem2BlockData(SPData *data, SPBlockBuffer *buf, int real, int nparams,
                              const int *params, const int *, double prob, const double *values) {
  if (!data || !buf || (nparams > 0 && (!params || !values))) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int i = 0; i < nparams; ++i) {
    const SPLPElemList *l = nullptr;
    int rc = sp_map_list(&data->core, params[i], &l);
    std::vector<double> given;
    if (!rc) {
      // The one value is repeated for each element; the slopes and bases passed along turn the
      // copies into the individual matrix values.
      given.assign(static_cast<size_t>(l->elCount), values[i]);
      rc = ZOV_add2BlockData(data, buf, real, l->elRow.data(), l->elCol.data(), given.data(), prob,
                             l->elSlope.data(), l->elBase.data(), l->elCount);
    }
    // Elements of parameters handled before the failure stay in the buffer; nothing is rolled
    // back.
    if (rc) {
      sp_log(data, 1, "\nFailed to transcribe stochastic instructions into LP matrix...");
      return rc;
    }
    sp_log(data, 5, "\nAppended BLOCK data for stoc param %d as %d matrix elements...", params[i],
           l->elCount);
  }
  return 0;
}

int ZOV_deleteBlockData(SPBlockBuffer **buf) {
  if (!buf) return 0;
  delete *buf;
  *buf = nullptr;
  return 0;
}

// Orders by stage and breaks ties by sequence number, so events of one stage keep the order in
// which they were numbered.
int ZOV_compareEventStages(const SPEvent *a, const SPEvent *b) {
  if (a->stage != b->stage) return a->stage < b->stage ? -1 : 1;
  if (a->seq != b->seq) return a->seq < b->seq ? -1 : 1;
  return 0;
}

namespace {

// The address of a stored element as the adders take it (carried back to
// the numbering as loaded, which the adders carry forward again), with the
// parameter of an instruction core in `stv`.
int core_address(const SPCore *core, int block, int pos, int kind, int *row, int *col, int *stv) {
  // For a stochastic parameter its index comes back in the column, so it must be moved to stv
  // before the column is overwritten with the marker.
  if (int rc = ZOV_getOriginalIndex(core, block, pos, kind, -1, row, col)) return rc;
  *stv = kind == SP_ADDR_SPAR ? *col : SP_STV_NONE;
  if (kind == SP_ADDR_SPAR)
    *col = SP_ADDR_SPAR;
  else
    sp_to_loaded(core, row, col);
  return 0;
}

// Flattens the realizations into one element list with start offsets. Realizations of 2 and 3
// elements give starts 0, 2, 5, the last entry being the total.
int copy_block(SPCore *core, SPEventTree *ev, const SPEvent &src) {
  const SPBlockDist &d = *src.blockDist;
  std::vector<int> starts(1, 0), rows, cols, stvs;
  std::vector<double> values;
  for (const SPBlockRealization &r : d.reals) {
    for (int l = 0; l < r.n; ++l) {
      const size_t i = static_cast<size_t>(l);
      int row = 0, col = 0, stv = 0;
      if (int rc = core_address(core, r.block[i], r.pos[i], r.kind[i], &row, &col, &stv)) return rc;
      rows.push_back(row), cols.push_back(col), stvs.push_back(stv), values.push_back(r.values[i]);
    }
    starts.push_back(static_cast<int>(rows.size()));
  }
  return ZOV_addDiscreteBlocks(core, ev, src.stage, d.nReal, d.probs.data(), starts.data(),
                               rows.data(), cols.data(), stvs.data(), values.data(), src.rule);
}

}  // namespace

// The record that is present decides the route: block first, then discrete, then parametric. An
// event with none of them is an internal error.
int ZOV_addEvent(SPCore *core, SPEventTree *ev, const SPEvent *source) {
  if (!core || !ev || !source) return ZQERR_ILLEGAL_NULL_POINTER;
  // A copied event is already on matrix elements: it is not transcribed again.
  SPSpar scratch;
  // The guard needs a map to write its flag to, so a local one stands in when the core has none.
  // Its destructor clears the flag on every return below.
  sp_transcribing_scope scope(core->spar ? *core->spar : scratch);
  const SPEvent &e = *source;
  int row = 0, col = 0, stv = 0;
  if (e.blockDist) return copy_block(core, ev, e);
  if (e.discrete) {
    const SPDiscreteDist &d = *e.discrete;
    if (int rc = core_address(core, d.block, d.pos, d.kind, &row, &col, &stv)) return rc;
    return ZOV_addDiscreteIndep(core, ev, row, col, stv, d.n, d.probs.data(), d.values.data(), e.rule);
  }
  if (!e.param) return ZQERR_INTERNAL_ERROR;
  const SPParamDist &p = *e.param;
  if (int rc = core_address(core, p.block, p.pos, p.kind, &row, &col, &stv)) return rc;
  return ZOV_addParamDistIndep(core, ev, row, col, p.kind == SP_ADDR_SPAR ? stv : p.stv, e.kind,
                               p.nParams, p.params, e.rule);
}

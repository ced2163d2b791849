// Exported entry points of the events, blocks, explicit scenarios and
// chance-constraint sets: a null model gives 2010, a model without
// stochastic data 2309; the adders work on the model's own data, the getters
// on the sampled data when there is one. Every refusal is logged once.
#include <new>

#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

// Runs an adder on the model's own record and maps its result.
template <typename Add>
int add_on(ZQmodel *model, Add add) {
  // With no model there is nothing to log on or read from, so the code is returned directly and
  // not through model_fail.
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  SPData *d = model->spdata;
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  int rc = 0;
  // The adders build vectors and records that can run out of memory. The exception is turned into
  // a return code here because the callers are extern "C" functions, which a C host cannot unwind
  // through.
  try {
    rc = add(*d);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // The adders return bare codes and model_fail is applied here, in one place. An entry point that
  // called it again on the result would report the same refusal twice.
  return rc ? model_fail(model, rc) : 0;
}

// Counterpart of add_on for reading. The callback gets a const record, so a getter cannot alter
// the events through it, and the record comes from sp_reading_data instead of straight from the
// model.
template <typename Get>
int get_from(ZQmodel *model, Get get) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPData *d = sp_reading_data(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  const int rc = get(*d);
  return rc ? model_fail(model, rc) : 0;
}

}  // namespace

// The element is named by row and col or by stv, depending on how the core was loaded. For a
// parameter mapped onto matrix elements the result is stored as a block, so it is read back with
// ZQgetDiscreteBlocks and does not count among the discrete events.
extern "C" ZQ_API int ZQaddDiscreteIndep(ZQmodel *model, int row, int col, int stv, int n,
                                         const double *probs, const double *values, int rule) {
  // The lambda captures the arguments by reference, which holds because add_on runs it before this
  // function returns.
  return add_on(model, [&](SPData &d) {
    return ZOV_addDiscreteIndep(&d.core, &d.stoc, row, col, stv, n, probs, values, rule);
  });
}

// Takes 0 to 3 parameters. A mapped parameter that moves three matrix elements becomes three
// events, each with its own index in ZQgetParamDistIndep.
extern "C" ZQ_API int ZQaddParamDistIndep(ZQmodel *model, int row, int col, int stv, int type,
                                          int nparams, const double *params, int rule) {
  return add_on(model, [&](SPData &d) {
    return ZOV_addParamDistIndep(&d.core, &d.stoc, row, col, stv, type, nparams, params, rule);
  });
}

// func must be given, while args may be null when nargs is 0. The event is stored with the
// parametric ones, so ZQgetParamDistIndep lists it too, with no parameters.
extern "C" ZQ_API int ZQaddUserDist(ZQmodel *model, int row, int col, int stv,
                                    ZQsampUserFunc func, int nargs, ZQsamp **args, void *user,
                                    int rule) {
  return add_on(model, [&](SPData &d) {
    return ZOV_addUserDist(&d.core, &d.stoc, row, col, stv, func, nargs, args, user, rule);
  });
}

// k counts discrete events from 0, not positions in the whole event list. Each output may be null,
// so a host can first ask for n alone and then pass probs and values with room for n numbers.
extern "C" ZQ_API int ZQgetDiscreteIndep(ZQmodel *model, int k, int *kind, int *stage, int *row,
                                         int *col, int *stv, int *n, double *probs,
                                         double *values, int *rule) {
  return get_from(model, [&](const SPData &d) {
    return ZOV_getDiscreteIndep(&d.core, &d.stoc, k, kind, stage, row, col, stv, n, probs, values,
                                rule);
  });
}

extern "C" ZQ_API int ZQgetParamDistIndep(ZQmodel *model, int k, int *kind, int *stage, int *row,
                                          int *col, int *stv, int *nparams, double *params,
                                          int *rule) {
  return get_from(model, [&](const SPData &d) {
    return ZOV_getParamDistIndep(&d.core, &d.stoc, k, kind, stage, row, col, stv, nparams, params,
                                 rule);
  });
}

// starts needs nreal + 1 entries. With nreal 2 and starts {0, 2, 3}, elements 0 and 1 belong to
// the first realization and element 2 to the second.
extern "C" ZQ_API int ZQaddDiscreteBlocks(ZQmodel *model, int stage, int nreal,
                                          const double *probs, const int *starts,
                                          const int *rows, const int *cols, const int *stvs,
                                          const double *values, int rule) {
  return add_on(model, [&](SPData &d) {
    return ZOV_addDiscreteBlocks(&d.core, &d.stoc, stage, nreal, probs, starts, rows, cols, stvs,
                                 values, rule);
  });
}

extern "C" ZQ_API int ZQgetDiscreteBlocks(ZQmodel *model, int k, int *kind, int *stage,
                                          int *nreal, double *probs, int *rule) {
  return get_from(model, [&](const SPData &d) {
    return ZOV_getDiscreteBlocks(&d.core, &d.stoc, k, kind, stage, nreal, probs, rule);
  });
}

// k picks the block and real the realization inside it, both from 0. A call with null arrays gives
// n, the length the arrays need for that realization.
extern "C" ZQ_API int ZQgetDiscreteBlockOutcomes(ZQmodel *model, int k, int real, int *n,
                                                 int *rows, int *cols, int *stvs,
                                                 double *values) {
  return get_from(model, [&](const SPData &d) {
    return ZOV_getDiscreteBlockOutcomes(&d.core, &d.stoc, k, real, n, rows, cols, stvs, values);
  });
}

extern "C" ZQ_API int ZQaddScenario(ZQmodel *model, int j, int parent, int stage, double prob,
                                    int nelems, const int *rows, const int *cols,
                                    const int *stvs, const double *values, int rule) {
  return add_on(model, [&](SPData &d) {
    // The internal adder takes nelems before prob, the reverse of this entry point. An int and a
    // double convert into each other silently, so swapped arguments would still compile.
    return ZOV_addScenario(&d.core, &d.stoc, j, parent, stage, nelems, prob, rows, cols, stvs,
                           values, rule);
  });
}

extern "C" ZQ_API int ZQgetScenario(ZQmodel *model, int j, int *parent, int *stage, double *prob,
                                    int *nelems, int *rows, int *cols, int *stvs, double *values,
                                    int *rule) {
  return get_from(model, [&](const SPData &d) {
    return ZOV_getScenario(&d.core, &d.stoc, j, parent, stage, prob, nelems, rows, cols, stvs,
                           values, rule);
  });
}

extern "C" ZQ_API int ZQaddChanceConstraint(ZQmodel *model, int sense, int nrows, const int *rows,
                                            double prob, double weight) {
  return add_on(model, [&](SPData &d) {
    // Chance constraints are handed the whole record, where the event adders get its core and its
    // event list separately.
    return ZOV_addChanceConstraints(&d, sense, nrows, rows, prob, weight);
  });
}

extern "C" ZQ_API int ZQgetChanceConstraint(ZQmodel *model, int index, int *sense, int *nrows,
                                            int *rows, double *prob, double *weight) {
  return get_from(model, [&](const SPData &d) {
    return ZOV_getChanceConstraint(&d, index, sense, nrows, rows, prob, weight);
  });
}

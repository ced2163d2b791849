// Target correlation of a model's stochastic parameters, the sample
// correlation of their samplers, the sampler of the event that holds a
// parameter or an element, and generators of the events' own. Parameters
// are numbered as in the parameter list the event tree collects (the
// numbering of the sample slots too), so a query by parameter index finds
// the first event whose element has that index, in a matrix core as in an
// instruction core. A refused matrix load leaves the loaded one in place.
#include <cmath>
#include <memory>
#include <new>

#include "funcs/sampler.h"
#include "stoch/sampling.h"
#include "tarvo.h"

namespace {

constexpr double kDiagonalSlack = 2.220446049250313e-16;  // a diagonal may exceed 1 by this

int gate(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  return model->spdata ? 0 : ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
}

// Does element `key` of event data `d` answer to parameter `param` or to
// the element (row, col) as loaded?
bool matches(const SPData &d, const SPElemKey &key, int param, int row, int col, int *error) {
  if (param >= 0 && sp_element_is_spar(d.core, key, param)) return true;
  int r = 0, c = 0;
  if (int rc = ZOV_getOriginalIndex(&d.core, key.block, key.pos, key.kind, -1, &r, &c)) {
    *error = rc;
    return false;
  }
  if (key.kind == SP_ADDR_SPAR)
    r = c, c = SP_ADDR_SPAR;
  else
    sp_to_loaded(&d.core, &r, &c);
  return r == row && c == col;
}

// The first event holding the parameter or element: its position, -1 none;
// `in_block` tells whether the match is an element of a block event. A
// query by parameter index collects the parameter list first.
int find_event(SPData &d, int param, int row, int col, bool *in_block, int *error) {
  *error = 0;
  int P = 0;
  if (param >= 0)
    if (int rc = sp_num_spars(&d, &P)) return *error = rc, -1;
  for (int k = 0; k < d.stoc.numEvents; ++k) {
    const SPEvent &e = d.stoc.events[static_cast<size_t>(k)];
    for (const SPElemKey &key : sp_event_elements(e)) {
      if (matches(d, key, param, row, col, error)) {
        *in_block = e.blockDist != nullptr;
        return k;
      }
      if (*error) return -1;
    }
  }
  return -1;
}

int check_triplets(int P, int nz, const int *first, const int *second, const double *values,
                   int *diagonals) {
  *diagonals = 0;
  if (nz < 0) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (nz > 0 && (!first || !second || !values)) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int k = 0; k < nz; ++k) {
    if (first[k] < 0 || first[k] >= P || second[k] < 0 || second[k] >= P) return ZQERR_INDEX_OUT_OF_RANGE;
    if (first[k] != second[k]) continue;
    if (std::fabs(values[k]) - 1.0 > kDiagonalSlack) return ZQERR_PARAMETER_OUT_OF_RANGE;
    ++*diagonals;
  }
  return *diagonals > P ? ZQERR_PARAMETER_OUT_OF_RANGE : 0;
}

// The triplets as given, then a diagonal of 1 for every parameter without one.
std::unique_ptr<SPCorrMatrix> make_matrix(int P, int nz, const int *first, const int *second,
                                          const double *values) {
  auto m = std::make_unique<SPCorrMatrix>();
  std::vector<char> has(static_cast<size_t>(P), 0);
  for (int k = 0; k < nz; ++k) {
    m->first.push_back(first[k]), m->second.push_back(second[k]), m->values.push_back(values[k]);
    if (first[k] == second[k]) has[static_cast<size_t>(first[k])] = 1;
  }
  for (int j = 0; j < P; ++j)
    if (!has[static_cast<size_t>(j)]) m->first.push_back(j), m->second.push_back(j), m->values.push_back(1.0);
  m->nnz = static_cast<int>(m->values.size());
  m->capacity = m->nnz;
  m->dim = P;
  return m;
}

// First indices come from `index2`, second ones from `index1`.
int load_matrix(ZQmodel *model, int dim, int type, int nz, const int *first, const int *second,
                const double *values) {
  SPData *d = model->spdata;
  if (d->sampled) return ZQERR_SP_SAMPLE_POINTS_GENERATED_STOCHASTIC_PARAMETER;
  int P = 0;
  if (int rc = sp_num_spars(d, &P)) return rc;
  if (dim < 0 || dim > P) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (P != d->stoc.numEvents) return ZQERR_SP_SAMPLING_NOT_ALLOWED_RANDOM_PARAMETERS_PART;
  int diagonals = 0;
  if (int rc = check_triplets(P, nz, first, second, values, &diagonals)) return rc;
  if (int rc = ZQsetModelStocIntParameter(model, ZQ_IPARAM_STOC_CORRELATION_TYPE, type)) return rc;
  d->corrMatrix = make_matrix(P, nz, first, second, values);
  return 0;
}

void copy_out(const SPCorrMatrix &m, int *nz, int *first, int *second, double *values) {
  if (nz) *nz = m.nnz;
  for (int k = 0; k < m.nnz; ++k) {
    const size_t i = static_cast<size_t>(k);
    if (first) first[k] = m.first[i];
    if (second) second[k] = m.second[i];
    if (values) values[k] = m.values[i];
  }
}

int sample_correlation(ZQmodel *model, int induced, int type, int *nz, int *first, int *second,
                       double *values) {
  SPData &d = *model->spdata;
  int P = 0;
  if (int rc = sp_num_spars(&d, &P)) return rc;
  if (P == 0) return ZQERR_INFO_NOT_AVAILABLE;
  std::vector<ZQsamp *> found;
  for (int j = 0; j < P; ++j) {
    bool block = false;
    int err = 0;
    const int k = find_event(d, j, -1, -1, &block, &err);
    ZQsamp *s = k >= 0 ? sp_event_sampler(d.stoc.events[static_cast<size_t>(k)]) : nullptr;
    if (s) found.push_back(s);
  }
  if (found.size() < 2) return ZQERR_INFO_NOT_AVAILABLE;
  return ZQsampGetCorrelationMatrix(found.data(), static_cast<int>(found.size()), induced, type, nz,
                                    first, second, values);
}

int set_generator(SPData &d, int param, int row, int col, RG *rg) {
  SPEventTree &ev = d.stoc;
  if (ev.capacity == 0) return ZQERR_SP_STOCHASTIC_EVENTS_NOT_LOADED;
  if (ev.numScenarios > 0) return ZQERR_SP_SAMPLING_NOT_SUPPORTED_MODELS_EXPLICIT_SCENARIOS;
  if (ev.numEvents == 0) return ZQERR_SP_RANDOM_NUMBER_GENERATOR_NOT_SET;
  bool block = false;
  int err = 0;
  const int k = find_event(d, param, row, col, &block, &err);
  if (err) return err;
  if (k < 0) return 0;  // no event holds it: nothing to set
  if (block) return ZQERR_SP_SAMPLING_NOT_ALLOWED_RANDOM_PARAMETERS_PART;
  SPEvent &e = ev.events[static_cast<size_t>(k)];
  if (rg && e.rg) return ZQERR_SP_RANDOM_NUMBER_GENERATOR_SET;
  e.rg = rg;
  return 0;
}

template <typename Body>
int guarded(ZQmodel *model, Body body) {
  if (int rc = gate(model)) return rc == ZQERR_ILLEGAL_NULL_POINTER ? rc : model_fail(model, rc);
  int rc = 0;
  try {
    rc = body();
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(model, rc) : 0;
}

}  // namespace

extern "C" ZQ_API int ZQloadCorrelationMatrix(ZQmodel *model, int dim, int type, int nonzeros,
                                              const int *index2, const int *index1,
                                              const double *values) {
  return guarded(model, [&] { return load_matrix(model, dim, type, nonzeros, index2, index1, values); });
}

extern "C" ZQ_API int ZQgetCorrelationMatrix(ZQmodel *model, int induced, int type, int *nonzeros,
                                             int *index1, int *index2, double *values) {
  return guarded(model, [&] {
    const SPCorrMatrix *m = model->spdata->corrMatrix.get();
    if (!m) return ZQERR_INFO_NOT_AVAILABLE;
    if (type == ZQ_CORR_TARGET) return copy_out(*m, nonzeros, index1, index2, values), 0;
    return sample_correlation(model, induced, type, nonzeros, index1, index2, values);
  });
}

extern "C" ZQ_API ZQsamp *ZQgetStocParSample(ZQmodel *model, int param, int row, int col, int *error) {
  if (error) *error = ZQERR_INFO_NOT_AVAILABLE;
  if (!model || !model->spdata) return nullptr;
  SPData &d = *model->spdata;
  bool block = false;
  int err = 0;
  const int k = find_event(d, param, row, col, &block, &err);
  ZQsamp *s = k >= 0 && !err ? sp_event_sampler(d.stoc.events[static_cast<size_t>(k)]) : nullptr;
  if (s && error) *error = 0;
  return s;
}

extern "C" ZQ_API int ZQsetStocParRG(ZQmodel *model, int param, int row, int col, RG *rg) {
  return guarded(model, [&] { return set_generator(*model->spdata, param, row, col, rg); });
}

int zqi_sp_target_correlation(ZQmodel *model, int *n, int *nz, const int **rows, const int **cols,
                              const double **vals) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  const SPCorrMatrix *m = model->spdata->corrMatrix.get();
  if (!m) return ZQERR_INFO_NOT_AVAILABLE;
  *n = m->dim, *nz = m->nnz;
  *rows = m->first.data(), *cols = m->second.data(), *vals = m->values.data();
  return 0;
}

int zqi_sp_samplers(ZQmodel *model, std::vector<ZQsamp *> *samplers) {
  if (!model || !samplers) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  SPData &d = *model->spdata;
  int P = 0;
  if (int rc = sp_num_spars(&d, &P)) return rc;
  samplers->clear();
  for (int j = 0; j < P; ++j) {
    bool block = false;
    int err = 0;
    const int k = find_event(d, j, -1, -1, &block, &err);
    ZQsamp *s = k >= 0 && !err ? sp_event_sampler(d.stoc.events[static_cast<size_t>(k)]) : nullptr;
    if (!s) return ZQERR_INFO_NOT_AVAILABLE;
    samplers->push_back(s);
  }
  return 0;
}

// Sample points of the events of a model: a discrete or block event gets a
// sampler over its outcome (realization) indices, weighted by the outcome
// probabilities; a parametric or user event samples with the sampler it was
// given when it was added. Parametric events on the same stochastic
// parameter draw identical points. Points are handed out in order, the
// correlation-ordered ones first when the sampler has them.
#include <algorithm>
#include <new>
#include <numeric>

#include "funcs/sampler.h"
#include "stoch/sampling.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

// Sampler of outcome indices 0 .. n-1 with the given probabilities.
int index_sampler(SPData *d, int type, const std::vector<double> &probs, ZQsamp **out) {
  int rc = 0;
  ZQsamp *s = ZQsampCreate(d->model->env, type, &rc);
  if (!s) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  // Points come out as doubles holding an index, so with three outcomes the table pairs 0.0, 1.0
  // and 2.0 with their probabilities. The sampled tree casts a drawn point back to int to pick the
  // outcome's value or the block's realization.
  std::vector<double> idx(probs.size());
  std::iota(idx.begin(), idx.end(), 0.0);
  rc = ZQsampLoadDiscretePdfTable(s, static_cast<int>(probs.size()), probs.data(), idx.data());
  if (rc) {
    // The sampler is not yet stored in any event, so it has to be freed here or it would leak.
    ZQsampDelete(&s);
    return rc;
  }
  *out = s;
  return 0;
}

// An event's own generator takes precedence over the one shared by the whole record.
RG *generator_of(const SPData *d, const SPEvent &e) { return e.rg ? e.rg : d->rg; }

int draw(SPData *d, const SPEvent &e, ZQsamp *s, int n) {
  if (int rc = ZQsampSetRG(s, generator_of(d, e))) return rc;
  return ZQsampGenerate(s, d->spPam ? d->spPam->stoc_varcontrol_method : 1, n);
}

bool has_points(ZQsamp *s) { return s && s->nsample > 0 && s->x; }

// Events on the same stochastic parameter share this event's points.
int share_points(SPData *d, int k, int n, SPSampleCursor &cur) {
  SPEventTree &ev = d->stoc;
  const SPParamDist &p = *ev.events[static_cast<size_t>(k)].param;
  if (p.stv <= 0) return 0;
  for (int j = 0; j < ev.numEvents; ++j) {
    SPEvent &o = ev.events[static_cast<size_t>(j)];
    // Passes over the event itself, events without a parametric distribution or sampler, other
    // parameters, and events holding the very same sampler object, which see the points already.
    if (j == k || !o.param || o.param->stv != p.stv || !o.param->samp || o.param->samp == p.samp) continue;
    // A sampler still without points draws n of its own first, which gives it a sample size to
    // compare below; this event's points are then loaded over them.
    if (!has_points(o.param->samp))
      if (int rc = draw(d, o, o.param->samp, n)) return rc;
    if (o.param->samp->nsample != p.samp->nsample) return ZQERR_INTERNAL_ERROR;
    if (int rc = ZQsampLoadPoints(o.param->samp, p.samp->nsample, p.samp->x)) return rc;
    // Remembered so that ZOV_generateSampleOutcomes accepts these points when its turn comes. If
    // events 2 and 5 share parameter 7, handling event 2 fills the sampler of event 5, and the
    // later call for event 5 finds it in this list and returns 0 without drawing.
    cur.copied.push_back(o.param->samp);
  }
  return 0;
}

}  // namespace

// A block event lists its elements once per realization, so two realizations of three elements
// give six keys, repeats included. An event with no distribution gives an empty list.
std::vector<SPElemKey> sp_event_elements(const SPEvent &e) {
  std::vector<SPElemKey> out;
  if (e.discrete) out.push_back({e.discrete->block, e.discrete->pos, e.discrete->kind});
  if (e.param) out.push_back({e.param->block, e.param->pos, e.param->kind});
  if (e.blockDist)
    for (const SPBlockRealization &r : e.blockDist->reals)
      for (int l = 0; l < r.n; ++l)
        out.push_back({r.block[static_cast<size_t>(l)], r.pos[static_cast<size_t>(l)], r.kind[static_cast<size_t>(l)]});
  return out;
}

int ZOV_getSparIndex(const SPCore *core, int pos, int code, int block, int *index) {
  // Set before the other checks, so that a failed search also leaves -1 behind.
  if (index) *index = -1;
  if (!core || !core->spar || !index) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPSpar &s = *core->spar;
  for (int i = 0; i < s.numSpars; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (s.sparPos[k] != pos) continue;
    // With code SP_ADDR_SPAR the position alone identifies the parameter and the block is ignored;
    // any other code must match in both block and code.
    if (code == SP_ADDR_SPAR ? s.sparCode[k] == SP_ADDR_SPAR : s.sparBlock[k] == block && s.sparCode[k] == code) {
      *index = i;
      return 0;
    }
  }
  return ZQERR_INTERNAL_ERROR;
}

int sp_element_spar(const SPCore &core, const SPElemKey &key, int *index) {
  // An element of kind SP_ADDR_BOTH is looked up under its SP_ADDR_LOWER entry, since only one
  // index can be returned.
  const int code = key.kind == SP_ADDR_BOTH ? SP_ADDR_LOWER : key.kind;
  return ZOV_getSparIndex(&core, key.pos, code, key.block, index);
}

// An SP_ADDR_BOTH element may match under two entries, so the SP_ADDR_UPPER one is tried when the
// first does not give param. The lookups return 0 on success, hence the negations.
bool sp_element_is_spar(const SPCore &core, const SPElemKey &key, int param) {
  int i = -1;
  if (!sp_element_spar(core, key, &i) && i == param) return true;
  if (key.kind != SP_ADDR_BOTH) return false;
  return !ZOV_getSparIndex(&core, key.pos, SP_ADDR_UPPER, key.block, &i) && i == param;
}

int sp_num_spars(SPData *d, int *count) {
  *count = 0;
  return ZOV_getStocInfo(d, ZQ_IINFO_NUM_SPARS, -1, count);
}

// Null means either no distribution or no sampler yet; callers treat both as an error.
ZQsamp *sp_event_sampler(const SPEvent &e) {
  if (e.discrete) return e.discrete->samp;
  if (e.blockDist) return e.blockDist->samp;
  if (e.param) return e.param->samp;
  return nullptr;
}

int ZOV_generateSampleOutcomes(SPData *d, int k, int n, SPSampleCursor &cur) {
  if (d->core.stageSampleSize.empty()) return ZQERR_INTERNAL_ERROR;
  SPEvent &e = d->stoc.events[static_cast<size_t>(k)];
  if (e.discrete || e.blockDist) {
    // A reference into the event, so the assignment below is what makes the new sampler visible to
    // sp_event_sampler.
    ZQsamp *&slot = e.discrete ? e.discrete->samp : e.blockDist->samp;
    if (slot) return ZQERR_SP_SAMPLE_POINTS_GENERATED_STOCHASTIC_PARAMETER;
    const std::vector<double> &probs = e.discrete ? e.discrete->probs : e.blockDist->probs;
    ZQsamp *s = nullptr;
    if (int rc = index_sampler(d, e.discrete ? SP_EVENT_DISCRETE : SP_EVENT_BLOCK, probs, &s)) return rc;
    slot = s;
    return draw(d, e, s, n);
  }
  if (!e.param || !e.param->samp) return ZQERR_SP_SAMPLE_POINTS_NOT_GENERATED_STOCHASTIC_PARAMETER;
  ZQsamp *s = e.param->samp;
  if (has_points(s)) {
    // Existing points are accepted only if share_points put them there during this run; points
    // from elsewhere are refused rather than reused.
    const bool copied = std::find(cur.copied.begin(), cur.copied.end(), s) != cur.copied.end();
    return copied ? 0 : ZQERR_SP_SAMPLE_POINTS_GENERATED_STOCHASTIC_PARAMETER;
  }
  if (int rc = draw(d, e, s, n)) return rc;
  return share_points(d, k, n, cur);
}

int ZOV_getNextSamplePoint(SPData *d, int k, int n, SPSampleCursor &cur, double *point) {
  if (!d || !point) return ZQERR_ILLEGAL_NULL_POINTER;
  if (d->core.stageSampleSize.empty()) return ZQERR_INTERNAL_ERROR;
  ZQsamp *s = sp_event_sampler(d->stoc.events[static_cast<size_t>(k)]);
  if (!s) return ZQERR_SP_SAMPLE_POINTS_NOT_GENERATED_STOCHASTIC_PARAMETER;
  // The position is kept per event, not per sampler, so events with identical points each read
  // them from the start. With n = 3 the calls use positions 0, 1 and 2, and a fourth reports that
  // all points are used.
  int &next = cur.next[static_cast<size_t>(k)];
  if (next >= n) return ZQERR_SP_ALL_SAMPLE_POINTS_SAMPLE_USED_RESAMPLING;
  int count = 0;
  double *pts = nullptr;
  if (ZQI_sampGetCIPointsPtr(s, &count, &pts) || !pts || count <= next)
    if (ZQI_sampGetPointsPtr(s, &count, &pts) || !pts || count <= next)
      return ZQERR_SP_ALL_SAMPLE_POINTS_SAMPLE_USED_RESAMPLING;
  *point = pts[next++];
  // The position advances only on success, so a failed call does not skip a point.
  return 0;
}

// The sampled event tree: per stage a sample size, every event of the model
// sampled that often, optionally reordered to follow the target correlation,
// and each sampled stage turned into one block event of equally likely
// samples that fixes every random element of the stage. The sample is built
// into a new stochastic data record that is attached to the model's own
// record only when the whole build succeeds (replacing and freeing an
// earlier sample); from then on the model's getters answer from it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "foundation/random_generators.h"
#include "funcs/sampler.h"
#include "stoch/event_tree.h"
#include "stoch/sampling.h"
#include "stoch/stoc_dumps.h"
#include "tarvo.h"

namespace {

constexpr int kSummaryLevel = 2;      // print level of the sampling summary
constexpr int kProgressLevel = 10;    // print level of the start and end lines
constexpr int kGrowthPercent = 40;    // growth of the work arrays when full
constexpr int kFirstRoom = 100;       // first room of the work arrays
constexpr int kSlotLevel = 30;        // print level of the sample-array lines and dumps
constexpr int kElementLevel = 130;    // print level of the per-element trace

struct OwnedData {
  SPData *p = nullptr;
  ~OwnedData() { ZOV_deleteSPData(&p); }
};

bool has_param_events(const SPEventTree &ev, int t) {
  for (int k = 0; k < ev.numEvents; ++k)
    if (ev.events[static_cast<size_t>(k)].param && ev.events[static_cast<size_t>(k)].stage == t) return true;
  return false;
}

bool any_param_event(const SPEventTree &ev) {
  for (int k = 0; k < ev.numEvents; ++k)
    if (ev.events[static_cast<size_t>(k)].param) return true;
  return false;
}

// Step 2: stages without a size take the default size.
int resolve_sizes(SPData *d) {
  SPCore &c = d->core;
  const int T = c.numStages, N = d->spPam->stoc_nsample_stage, C = d->spPam->stoc_samp_cont_only;
  std::vector<int> &s = c.stageSampleSize;
  if (T < 2) return 0;
  int m = 0, e = 0;
  for (int t = 1; t < T; ++t) {
    if (s[static_cast<size_t>(t)] < 1 && has_param_events(d->stoc, t)) ++m;
    if (s[static_cast<size_t>(t)] > 0) ++e;
  }
  if (m > 0) {
    if (N < 1) return ZQERR_SP_SAMPLE_SIZE_INVALID;
    for (int t = 0; t < T; ++t)
      if (s[static_cast<size_t>(t)] < 1 && (!C || has_param_events(d->stoc, t))) s[static_cast<size_t>(t)] = N;
  } else if (e != T - 1) {
    if (N < 1) return ZQERR_SP_SAMPLE_SIZE_INVALID;
    std::fill(s.begin(), s.end(), N);
  }
  return 0;
}

int largest_size(const SPData *d) {
  const std::vector<int> &s = d->core.stageSampleSize;
  int M = d->spPam->stoc_nsample_stage;
  for (size_t t = 1; t < s.size(); ++t) M = std::max(M, s[t]);
  return M;
}

// Steps 5 and 6: a record with the source's settings, stages and split core.
int make_sampled_record(SPData *d, OwnedData &out) {
  int rc = 0;
  out.p = ZOV_createSPData(d->model, &rc);
  if (!out.p) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  SPData *s = out.p;
  s->sampleNumber = 1;
  s->sampledFrom = d;
  *s->spPam = *d->spPam;
  const SPCore &src = d->core;
  SPCore &c = s->core;
  c.numStages = src.numStages;
  c.stageRows = src.stageRows;
  c.stageCols = src.stageCols;
  if (src.instruction()) {
    c.flags |= SPC_INSTRUCTION;
    c.rowStage = src.rowStage;
    c.colStage = src.colStage;
    rc = ZOV_buildCoreInst(&c, d->model);
  } else {
    // The source's core copy is in stage order already: its stage begins
    // describe it, and the permutations follow after the split.
    c.rowStageBeg = src.rowStageBeg;
    c.colStageBeg = src.colStageBeg;
    rc = ZOV_buildCoreMtrx(&c, src.coreModel);
    if (!rc && src.permuted()) {
      c.rowPerm = src.rowPerm, c.colPerm = src.colPerm, c.rowPos = src.rowPos, c.colPos = src.colPos;
      c.rowStage = src.rowStage, c.colStage = src.colStage;
      c.flags |= SPC_PERMUTED;
    }
  }
  if (rc) return rc;
  if ((rc = sp_prepare_events(s))) return rc;
  return ZOV_initStoc(&s->core, &s->stoc);
}

// At the slot print level every slot must hold a sampler; the argument
// lists and the whole array are dumped.
int dump_slots(SPData *d, std::vector<ZQsamp *> &slots) {
  if (!d->spPam || d->spPam->stoc_print_level < kSlotLevel) return 0;
  for (size_t k = 0; k < slots.size(); ++k) {
    ZQsamp *s = slots[k];
    if (!s) return ZQERR_INTERNAL_ERROR;
    char title[64];
    std::snprintf(title, sizeof title, "Sample[%d]: SampleSources[]", static_cast<int>(k));
    if (s->nargs > 0) ZQI_dump_samp(s->args, s->nargs, title);
  }
  ZQI_dump_samp(slots.data(), static_cast<int>(slots.size()), "\nSample[]");
  return 0;
}

// The slot of event k: the parameter index of its element, or its position
// in the list when the data hold block events.
int slot_of(const SPData *d, int k, bool by_event, int *slot) {
  if (by_event) return *slot = k, 0;
  const std::vector<SPElemKey> own = sp_event_elements(d->stoc.events[static_cast<size_t>(k)]);
  if (own.empty()) return ZQERR_INTERNAL_ERROR;
  return sp_element_spar(d->core, own.front(), slot);
}

// Step 9: every event's points, each sampler in its slot.
int generate_all(SPData *d, int P, SPSampleCursor &cur, std::vector<ZQsamp *> &slots) {
  SPEventTree &ev = d->stoc;
  const bool by_event = ev.numBlocks > 0;
  slots.assign(static_cast<size_t>(by_event ? ev.numEvents : P), nullptr);
  sp_log(d, kProgressLevel, "\t\n Sampling started..\n");
  for (int k = 0; k < ev.numEvents; ++k) {
    SPEvent &e = ev.events[static_cast<size_t>(k)];
    const int n = d->core.stageSampleSize[static_cast<size_t>(std::max(e.stage, 0))];
    if (int rc = ZOV_generateSampleOutcomes(d, k, std::max(n, 1), cur)) return rc;
    int pos = -1;
    if (int rc = slot_of(d, k, by_event, &pos)) return rc;
    if (pos < 0 || pos >= static_cast<int>(slots.size())) return ZQERR_INTERNAL_ERROR;
    ZQsamp *s = sp_event_sampler(e);
    if (!s) return ZQERR_INTERNAL_ERROR;
    if (slots[static_cast<size_t>(pos)])
      sp_log(d, 1, e.blockDist ? "\n***Warning: Sample buffer-array already has an event (%d) saved at pos %d "
                               : "\n*** Warning: Sample buffer-array already has an event (%d) saved at pos %d ",
             k, pos);
    sp_log(d, kSlotLevel, "\nSaved event %d at sample buffer-array pos %d ", k, pos);
    slots[static_cast<size_t>(pos)] = s;
    for (int a = 0; a < s->nargs; ++a)
      if (s->args[a]) s->args[a]->flags |= kSampFlagKeepPoints;
  }
  return dump_slots(d, slots);
}

// Work lists of one sampled stage.
struct StageSample {
  std::vector<int> starts{0}, rows, cols, stvs;
  std::vector<double> values, probs;
  void reserve() {
    rows.reserve(kFirstRoom), cols.reserve(kFirstRoom), stvs.reserve(kFirstRoom), values.reserve(kFirstRoom);
  }
  void grow_if_full() {
    if (rows.size() < rows.capacity()) return;
    const size_t room = rows.capacity() + rows.capacity() * kGrowthPercent / 100 + 1;
    rows.reserve(room), cols.reserve(room), stvs.reserve(room), values.reserve(room);
  }
};

// A mapped parameter's element moves along its slope and base.
double mapped_value(const SPCore &c, int stv, int row, int col, double v) {
  if (stv < 0 || !c.spar || stv >= c.spar->numElemLists) return v;
  const SPLPElemList &l = c.spar->elemLists[static_cast<size_t>(stv)];
  for (int i = 0; i < l.elCount; ++i)
    if (l.elRow[static_cast<size_t>(i)] == row && l.elCol[static_cast<size_t>(i)] == col &&
        l.elSlope[static_cast<size_t>(i)] != 0)
      return l.elSlope[static_cast<size_t>(i)] * v + l.elBase[static_cast<size_t>(i)];
  return v;
}

// What the per-element trace says of a drawn element: its outcome or
// realization, two positions and the probability of what was drawn.
struct DrawTrace {
  int out = -1, a = 0, b = 0;
  double prob = 0;
};

void trace_element(SPData *d, const SPEvent &e, int row, int col, double value, const DrawTrace &t) {
  if (!d->spPam || d->spPam->stoc_print_level < kElementLevel) return;
  if (e.discrete)
    sp_log(d, kElementLevel, "\t\n (row,col)=(%5d,%5d), val=%8g (out=%d, indep=%d,%d prob=%g)", row, col, value,
           t.out, t.a, t.b, t.prob);
  else if (e.blockDist)
    sp_log(d, kElementLevel, "\t\n (row,col)=(%5d,%5d), val=%8g (out=%d, block=%d,%d prob=%g)", row, col, value,
           t.out, t.a, t.b, t.prob);
  else
    sp_log(d, kElementLevel, "\t\n (row,col)=(%5d,%5d), val=%8g (out=%d, cont =%d,%d, prob=%g)", row, col, value,
           t.out, t.a, t.b, t.prob);
}

// One element with its drawn value, stored by the event's rule.
int append_element(SPData *d, const SPEvent &e, int block, int pos, int kind, double drawn,
                   const DrawTrace &t, StageSample &w) {
  const SPCore &c = d->core;
  double core_value = 0;
  if (sp_core_value(&c, block, pos, kind, &core_value)) return ZQERR_INTERNAL_ERROR;
  int row = 0, col = 0;
  if (int rc = ZOV_getOriginalIndex(&c, block, pos, kind, -1, &row, &col)) return rc;
  int stv = SP_STV_NONE;
  if (kind == SP_ADDR_SPAR) {
    stv = row = col, col = SP_ADDR_SPAR;
  } else {
    sp_to_loaded(&c, &row, &col);
    if (e.param && e.param->stv >= 0 && sp_transcribes(c)) drawn = mapped_value(c, e.param->stv, row, col, drawn);
  }
  if (e.rule < SP_RULE_REPLACE || e.rule > SP_RULE_MULTIPLY) return ZQERR_NOT_SUPPORTED;
  trace_element(d, e, row, col, drawn, t);
  w.grow_if_full();
  w.rows.push_back(row), w.cols.push_back(col), w.stvs.push_back(stv);
  w.values.push_back(sp_apply_rule(e.rule, core_value, drawn));
  return 0;
}

int sample_event(SPData *d, int k, int n, SPSampleCursor &cur, StageSample &w) {
  const SPEvent &e = d->stoc.events[static_cast<size_t>(k)];
  double point = 0;
  if (int rc = ZOV_getNextSamplePoint(d, k, n, cur, &point)) return rc;
  if (e.discrete) {
    const SPDiscreteDist &x = *e.discrete;
    const int o = std::clamp(static_cast<int>(point), 0, x.n - 1);
    const DrawTrace t{o, k, k, x.probs[static_cast<size_t>(o)]};
    return append_element(d, e, x.block, x.pos, x.kind, x.values[static_cast<size_t>(o)], t, w);
  }
  if (e.blockDist) {
    const SPBlockDist &b = *e.blockDist;
    const int o = std::clamp(static_cast<int>(point), 0, b.nReal - 1);
    const SPBlockRealization &r = b.reals[static_cast<size_t>(o)];
    for (int l = 0; l < r.n; ++l) {
      const size_t i = static_cast<size_t>(l);
      const DrawTrace t{o, k, l, b.probs[static_cast<size_t>(o)]};
      if (int rc = append_element(d, e, r.block[i], r.pos[i], r.kind[i], r.values[i], t, w)) return rc;
    }
    return 0;
  }
  return append_element(d, e, e.param->block, e.param->pos, e.param->kind, point, DrawTrace{-1, k, 0, 0}, w);
}

// Step 11.4: stage t becomes one block event of n equally likely samples.
int sample_stage(SPData *d, SPData *s, int t, int n, SPSampleCursor &cur) {
  StageSample w;
  w.reserve();
  for (int i = 0; i < n; ++i) {
    w.probs.push_back(1.0 / n);
    for (int k = 0; k < d->stoc.numEvents; ++k)
      if (d->stoc.events[static_cast<size_t>(k)].stage == t)
        if (int rc = sample_event(d, k, n, cur, w)) return rc;
    w.starts.push_back(static_cast<int>(w.rows.size()));
  }
  return ZOV_addDiscreteBlocks(&s->core, &s->stoc, t, n, w.probs.data(), w.starts.data(), w.rows.data(),
                               w.cols.data(), w.stvs.data(), w.values.data(), SP_RULE_REPLACE);
}

int copy_stage(SPData *d, SPData *s, int t) {
  for (int k = 0; k < d->stoc.numEvents; ++k) {
    const SPEvent &e = d->stoc.events[static_cast<size_t>(k)];
    if (e.stage == t)
      if (int rc = ZOV_addEvent(&s->core, &s->stoc, &e)) return rc;
  }
  return 0;
}

int fill_stages(SPData *d, SPData *s, SPSampleCursor &cur) {
  const int C = d->spPam->stoc_samp_cont_only;
  const int first = d->chance.numSets > 0 ? 0 : 1;
  for (int t = first; t < d->core.numStages; ++t) {
    const int n = d->core.stageSampleSize[static_cast<size_t>(t)];
    const bool param = has_param_events(d->stoc, t);
    if (n < 1 && (param || !C)) return ZQERR_SP_SAMPLE_SIZE_INVALID;
    const int rc = (C && !param) ? copy_stage(d, s, t) : sample_stage(d, s, t, n, cur);
    if (rc) return rc;
  }
  return 0;
}

int copy_chance_sets(SPData *d, SPData *s) {
  for (int k = 0; k < d->chance.numSets; ++k) {
    const SPChanceSet &c = d->chance.sets[static_cast<size_t>(k)];
    if (int rc = ZOV_addChanceConstraints(s, c.sense, c.nRows, c.rows.data(), c.prob, c.weight)) return rc;
  }
  return 0;
}

int refuse(SPData *d) {
  const SPCore &c = d->core;
  if (d->stoc.numScenarios > 0) return ZQERR_SP_SAMPLING_NOT_SUPPORTED_MODELS_EXPLICIT_SCENARIOS;
  if (d->stoc.numEvents <= 0) return ZQERR_SP_STOCHASTIC_EVENTS_NOT_LOADED;
  if (c.rowStage.empty() != c.colStage.empty()) return ZQERR_INTERNAL_ERROR;
  if (d->spPam->stoc_samp_cont_only && !any_param_event(d->stoc))
    return ZQERR_SP_NO_CONTINOUSLY_DISTRIBUTED_RANDOM_PARAMETERS_FOUND;
  return 0;
}

void log_summary(SPData *d, int M) {
  sp_log(d, kSummaryLevel, "\nSampling an event tree.");
  sp_log(d, kSummaryLevel, "\nMax sample size is %d.", M);
  sp_log(d, kSummaryLevel, "\nSampling seed is %d.", d->spPam->stoc_rg_seed);
  sp_log(d, kSummaryLevel, "\nVariance control method is %d.\n", d->spPam->stoc_varcontrol_method);
}

int induce(SPData *d, std::vector<ZQsamp *> &slots) {
  const SPCorrMatrix *m = d->corrMatrix.get();
  if (!m || d->stoc.numBlocks > 0) return 0;
  return ZQsampInduceCorrelation(slots.data(), std::min(m->dim, static_cast<int>(slots.size())),
                                 d->spPam->stoc_correlation_type, m->nnz, m->first.data(),
                                 m->second.data(), m->values.data());
}

int build(SPData *d, OwnedData &out) {
  if (int rc = refuse(d)) return rc;
  if (int rc = resolve_sizes(d)) return rc;
  int P = 0;
  if (int rc = sp_num_spars(d, &P)) return rc;
  const int M = largest_size(d);
  log_summary(d, M);
  if (!d->rg) return ZQERR_SP_RANDOM_NUMBER_GENERATOR_NOT_SET;
  if (ZQgetInitSeed(d->rg) == 0) zqi_set_rg_seed(d->rg, d->spPam->stoc_rg_seed);
  if (int rc = make_sampled_record(d, out)) return rc;
  if (M < 1) return ZQERR_INTERNAL_ERROR;
  if (M >= d->spPam->stoc_max_numscens) {
    sp_log(d, kSummaryLevel, "\nSpecified sample size %d is too big.", M);
    return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  }
  SPSampleCursor cur;
  cur.next.assign(static_cast<size_t>(d->stoc.numEvents), 0);
  std::vector<ZQsamp *> slots;
  if (int rc = generate_all(d, P, cur, slots)) return rc;
  if (int rc = induce(d, slots)) return rc;
  if (int rc = fill_stages(d, out.p, cur)) return rc;
  sp_log(d, kProgressLevel, "\t\n Sampling completed..\n");
  sp_log(d, kSummaryLevel, "\nLoading chance-constraints to sampled problem.\n");
  if (int rc = copy_chance_sets(d, out.p)) return rc;
  sp_log(d, kSummaryLevel, "\nLoading sampled event tree.\n");
  int sampled = 0;
  if (int rc = sp_num_spars(out.p, &sampled)) return rc;
  return sampled == P ? 0 : ZQERR_INTERNAL_ERROR;
}

}  // namespace

int ZOV_buildSampledStoc(SPData *d) {
  if (!d || !d->model || !d->spPam) return ZQERR_ILLEGAL_NULL_POINTER;
  OwnedData out;
  int rc = 0;
  try {
    rc = build(d, out);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) return rc;  // the partial record goes with `out`
  ZOV_deleteSPData(&d->sampled);
  d->sampled = out.p;
  out.p = nullptr;
  return 0;
}

namespace {

int load_sizes(SPData *d, const int *sizes) {
  SPCore &c = d->core;
  const int T = c.numStages;
  if (T < 1) return ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET;
  c.stageSampleSize.resize(static_cast<size_t>(T), -1);
  int unset = 0;
  for (int t = 1; t < T; ++t) {
    if (sizes[t] == 0) return ZQERR_PARAMETER_OUT_OF_RANGE;
    if (sizes[t] < 0) ++unset;
    c.stageSampleSize[static_cast<size_t>(t)] = sizes[t];
  }
  const bool chance = d->chance.numSets > 0;
  c.stageSampleSize[0] = chance ? sizes[0] : 1;
  if (chance) d->spPam->stoc_nsample_stage = sizes[0];
  if (unset == T - 1 && !chance) {
    sp_log(d, 1, "\n***Warning: No valid sample size is specified for any stage by the caller.\n");
    return ZQERR_SP_SAMPLE_SIZE_INVALID;
  }
  if (d->sampleNumber != 0) return ZQERR_SP_MODEL_CONTAINS_SAMPLED_TREE;
  return ZOV_buildSampledStoc(d);
}

}  // namespace

// A refused load or a failed build leaves the sizes and the default size as
// they were.
int ZOV_loadSampleSizes(SPData *d, const int *sizes) {
  if (!d || !sizes || !d->spPam) return ZQERR_ILLEGAL_NULL_POINTER;
  if (d->core.numStages > 0) ZOV_srcDumpSampleSizes(d, sizes);  // its result is not the load's
  const std::vector<int> saved = d->core.stageSampleSize;
  const int saved_default = d->spPam->stoc_nsample_stage;
  const int rc = load_sizes(d, sizes);
  if (rc) {
    d->core.stageSampleSize = saved;
    d->spPam->stoc_nsample_stage = saved_default;
  }
  return rc;
}

int ZOV_getSampleSizes(const SPData *d, int *sizes) {
  if (!d || !sizes) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPCore &c = d->core;
  if (c.numStages < 1) return ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET;
  // Stage 0 gets its size (1, or the chance sets' size) once sizes are loaded.
  if (c.stageSampleSize.size() != static_cast<size_t>(c.numStages) || c.stageSampleSize[0] == -1)
    return ZQERR_INFO_NOT_AVAILABLE;
  std::copy(c.stageSampleSize.begin(), c.stageSampleSize.end(), sizes);
  return 0;
}

extern "C" ZQ_API int ZQloadSampleSizes(ZQmodel *model, const int *sizes) {
  if (!model || !sizes) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  if (int rc = ZOV_loadSampleSizes(model->spdata, sizes)) return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQgetSampleSizes(ZQmodel *model, int *sizes) {
  if (!model || !sizes) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  if (int rc = ZOV_getSampleSizes(model->spdata, sizes)) return model_fail(model, rc);
  return 0;
}

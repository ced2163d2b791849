// Copies of time structure and stochastic data between models. The copies
// read the source through its getters and load the target through its
// loaders, so the target's record is built, checked and split exactly as a
// host would build it: stages, then the stochastic parameters (which splits
// the core), then scenarios, discrete events, blocks and parametric events
// in that order. Copy-mode bit 8 makes the copy single-stage (every stage
// 0), as the chance-constrained copy needs.
#include "model/stoc_data.h"

#include <algorithm>
#include <new>
#include <set>

#include "instruct/store.h"
#include "tarvo.h"

namespace {

// This is one bit of a mask: it is tested with & and set with |, so other bits of copy_mode are
// not disturbed.
constexpr int kCopyModeSingleStage = 8;

// The flag is read from the source model, not the target. A model without a SplexPam_ record gives
// a normal copy that keeps its stages.
bool single_stage_copy(const ZQmodel *model) {
  return model->SplexPam_ && (model->SplexPam_->copy_mode & kCopyModeSingleStage);
}

// The text is passed as an argument of "%s", so a percent sign in it would not be read as a
// format.
void log_source(ZQmodel *source, const char *text) {
  if (source->cb_log) ZQlogmod(source, 1, "%s", text);
}

// Once core.stvs exists its count is the one that holds; core.spar is consulted before that. A
// model without stochastic data counts as having none.
int num_spars(const SPData *d) {
  if (!d) return 0;
  if (d->core.stvs) return d->core.stvs->count;
  return d->core.spar ? d->core.spar->numSpars : 0;
}

// Renumbering of a copy: old row or column -> new; codes stay.
struct renumber {
  // Both vectors are empty when the copy keeps its numbering. The size tests in apply then fail
  // for every index and leave the address unchanged.
  std::vector<int> row_new, col_new;
  // Negative values are codes, not positions, and pass through. When the column is SP_ADDR_SPAR,
  // the row value is not renumbered either.
  void apply(int *row, int *col) const {
    if (*row >= 0 && *col != SP_ADDR_SPAR && *row < static_cast<int>(row_new.size()))
      *row = row_new[static_cast<size_t>(*row)];
    if (*col >= 0 && *col < static_cast<int>(col_new.size())) *col = col_new[static_cast<size_t>(*col)];
  }
};

// Inverse of a permutation of `count` indices: 0, `range_error` or 2032.
int invert(const int *perm, int count, int range_error, std::vector<int> &inverse) {
  // The value -1 marks an index not yet taken, which is how duplicates are found. With perm {2, 0,
  // 1} the inverse is {1, 2, 0}: old index 2 now sits at position 0. As count entries are in range
  // and distinct, no -1 remains on success.
  inverse.assign(static_cast<size_t>(count), -1);
  for (int k = 0; k < count; ++k) {
    const int old = perm[k];
    if (old < 0 || old >= count) return range_error;
    if (inverse[static_cast<size_t>(old)] >= 0) return ZQERR_INDEX_DUPLICATE;
    inverse[static_cast<size_t>(old)] = k;
  }
  return 0;
}

// Element lists of one event as the target's adders take them.
struct elements {
  // The four lists run in parallel: entry k of each describes the same element.
  std::vector<int> rows, cols, stvs;
  std::vector<double> values;
  // Sets the length to n and also zeroes what was there, so no values survive from an earlier use.
  void resize(int n) {
    rows.assign(static_cast<size_t>(n), 0), cols.assign(static_cast<size_t>(n), 0);
    stvs.assign(static_cast<size_t>(n), 0), values.assign(static_cast<size_t>(n), 0);
  }
  void renumber_all(const renumber &map) {
    for (size_t k = 0; k < rows.size(); ++k) map.apply(&rows[k], &cols[k]);
  }
};

// State shared by the copy steps. The pointers are borrowed, and s is the source's own record, so
// the source must not change during a copy. With single set, stages are passed on as 0.
struct copy_ctx {
  ZQmodel *source, *target;
  const SPData *s;
  renumber map;
  bool single;
};

// Asks for each scenario twice: first with null arrays for the element count, then with arrays of
// that size. Scenarios are added under their old index in rising order, so parent numbers can be
// passed on as they are.
int copy_scenarios(copy_ctx &c) {
  const SPEventTree &ev = c.s->stoc;
  for (int j = 0; j < ev.numScenarios; ++j) {
    int parent = 0, stage = 0, n = 0, rule = 0;
    double prob = 0;
    if (int rc = ZOV_getScenario(&c.s->core, &ev, j, &parent, &stage, &prob, &n, nullptr, nullptr,
                                 nullptr, nullptr, &rule))
      return rc;
    elements e;
    e.resize(n);
    if (int rc = ZOV_getScenario(&c.s->core, &ev, j, &parent, &stage, &prob, &n, e.rows.data(),
                                 e.cols.data(), e.stvs.data(), e.values.data(), &rule))
      return rc;
    e.renumber_all(c.map);
    if (int rc = ZQaddScenario(c.target, j, parent, c.single ? 0 : stage, prob, n, e.rows.data(),
                               e.cols.data(), e.stvs.data(), e.values.data(), rule))
      return rc;
  }
  return 0;
}

// The first call fetches the number of outcomes so that the arrays can be sized, the second fills
// them. An event of this kind has a single address, so the renumbering is applied once and not per
// outcome.
int copy_discrete(copy_ctx &c) {
  for (int k = 0; k < c.s->stoc.numDiscrete; ++k) {
    int n = 0, row = 0, col = 0, stv = 0, rule = 0;
    if (int rc = ZOV_getDiscreteIndep(&c.s->core, &c.s->stoc, k, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, &n, nullptr, nullptr, nullptr))
      return rc;
    std::vector<double> probs(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    if (int rc = ZOV_getDiscreteIndep(&c.s->core, &c.s->stoc, k, nullptr, nullptr, &row, &col, &stv,
                                      &n, probs.data(), values.data(), &rule))
      return rc;
    c.map.apply(&row, &col);
    if (int rc = ZQaddDiscreteIndep(c.target, row, col, stv, n, probs.data(), values.data(), rule))
      return rc;
  }
  return 0;
}

// Joins the outcomes of a block into one set of element lists, because the adder takes a whole
// block in a single call.
int copy_blocks(copy_ctx &c) {
  for (int k = 0; k < c.s->stoc.numBlocks; ++k) {
    int stage = 0, nreal = 0, rule = 0;
    if (int rc = ZOV_getDiscreteBlocks(&c.s->core, &c.s->stoc, k, nullptr, &stage, &nreal, nullptr,
                                       &rule))
      return rc;
    std::vector<double> probs(static_cast<size_t>(nreal));
    ZOV_getDiscreteBlocks(&c.s->core, &c.s->stoc, k, nullptr, nullptr, nullptr, probs.data(), nullptr);
    // Outcome r covers the elements from starts[r] up to, but not including, starts[r + 1].
    // Outcomes with 2, 3 and 1 elements give {0, 2, 5, 6}, one entry more than there are outcomes.
    std::vector<int> starts(1, 0);
    elements all;
    for (int r = 0; r < nreal; ++r) {
      int n = 0;
      ZOV_getDiscreteBlockOutcomes(&c.s->core, &c.s->stoc, k, r, &n, nullptr, nullptr, nullptr, nullptr);
      elements e;
      e.resize(n);
      if (int rc = ZOV_getDiscreteBlockOutcomes(&c.s->core, &c.s->stoc, k, r, &n, e.rows.data(),
                                                e.cols.data(), e.stvs.data(), e.values.data()))
        return rc;
      // Renumbering happens on the outcome's own lists before they are appended, so no element is
      // mapped twice.
      e.renumber_all(c.map);
      all.rows.insert(all.rows.end(), e.rows.begin(), e.rows.end());
      all.cols.insert(all.cols.end(), e.cols.begin(), e.cols.end());
      all.stvs.insert(all.stvs.end(), e.stvs.begin(), e.stvs.end());
      all.values.insert(all.values.end(), e.values.begin(), e.values.end());
      starts.push_back(starts.back() + n);
    }
    if (int rc = ZQaddDiscreteBlocks(c.target, c.single ? 0 : stage, nreal, probs.data(),
                                     starts.data(), all.rows.data(), all.cols.data(),
                                     all.stvs.data(), all.values.data(), rule))
      return rc;
  }
  return 0;
}

// Copies the parametric distributions with their address, kind and parameters. A skipped one does
// not make the copy fail, so the target may end up with fewer events than the source.
int copy_params(copy_ctx &c) {
  for (int k = 0; k < c.s->stoc.numParam; ++k) {
    int kind = 0, row = 0, col = 0, stv = 0, np = 0, rule = 0;
    double params[3] = {0, 0, 0};
    if (int rc = ZOV_getParamDistIndep(&c.s->core, &c.s->stoc, k, &kind, nullptr, &row, &col, &stv,
                                       &np, params, &rule))
      return rc;
    // User distributions carry a host function no copy can take over.
    if (kind == SP_EVENT_USER) continue;
    c.map.apply(&row, &col);
    if (int rc = ZQaddParamDistIndep(c.target, row, col, stv, kind, np, params, rule)) return rc;
  }
  return 0;
}

// The target's event list and scenarios as they were before a copy, put
// back when the copy stops at a refused event.
struct event_mark {
  int events = 0, discrete = 0, blocks = 0, params = 0, scenarios = 0;
  std::vector<int> stage_params;
  // Takes the counts and a full copy of the per-stage counts, since the latter cannot be worked
  // out again from the totals.
  explicit event_mark(const SPEventTree &ev)
      : events(ev.numEvents), discrete(ev.numDiscrete), blocks(ev.numBlocks),
        params(ev.numParam), scenarios(ev.numScenarios), stage_params(ev.stageParamCount) {}
  void restore(SPEventTree &ev) const {
    // Slots filled since the mark are reset to empty events; the list itself is not shortened, and
    // numEvents says how much of it is in use.
    for (int i = events; i < ev.numEvents; ++i) ev.events[static_cast<size_t>(i)] = SPEvent();
    ev.numEvents = events, ev.numDiscrete = discrete, ev.numBlocks = blocks, ev.numParam = params;
    ev.stageParamCount = stage_params;
    // Scenarios are copied in index order, so only into a target without any.
    if (scenarios == 0) ev.scenarios.reset(), ev.numScenarios = 0, ev.scenLeafCap = 0;
  }
};

// Runs the four steps in order and undoes their additions if one returns an error. The target must
// already have its stochastic record, which means that its stages and parameters are loaded first.
int copy_events(copy_ctx &c) {
  SPData *t = c.target->spdata;
  if (!t) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  // The mark must be taken before the first step, or restore would keep events that belong to the
  // failed copy.
  const event_mark mark(t->stoc);
  for (int (*step)(copy_ctx &) : {copy_scenarios, copy_discrete, copy_blocks, copy_params})
    if (int rc = step(c)) {
      mark.restore(t->stoc);
      return rc;
    }
  return 0;
}

// Stages alone are not enough: at least one event or scenario must touch a constraint row.
bool has_stoc_structure(const SPData *s) {
  return s && s->core.numStages > 0 && !sp_stochastic_rows(*s).empty();
}

// Stages of the source as loaded, or all 0 for a single-stage copy.
int source_stages(ZQmodel *source, bool single, std::vector<int> &rows, std::vector<int> &cols) {
  // The zeros set here are already the answer for a single-stage copy; otherwise the getters
  // overwrite them.
  rows.assign(static_cast<size_t>(source->ncons), 0);
  cols.assign(static_cast<size_t>(source->nvars), 0);
  if (single) return 0;
  if (int rc = ZQgetConstraintStages(source, rows.data())) return rc;
  return ZQgetVariableStages(source, cols.data());
}

// Loads the stages first and the stochastic parameters second, the order in which the target
// builds its record.
int copy_time(ZQmodel *source, ZQmodel *target, bool single) {
  const SPData *s = source->spdata;
  std::vector<int> rows, cols;
  if (int rc = source_stages(source, single, rows, cols)) return rc;
  if (int rc = ZQloadStageData(target, single ? 1 : s->core.numStages, rows.data(), cols.data()))
    return rc;
  const int n = num_spars(s);
  std::vector<int> stages(static_cast<size_t>(n), 0);
  std::vector<double> values(static_cast<size_t>(n), 0.0);
  if (n > 0 && !single)
    if (int rc = ZQgetStocParData(source, stages.data(), values.data())) return rc;
  // For a single-stage copy the values alone are fetched, so the stages array keeps its zeros.
  if (n > 0 && single)
    if (int rc = ZQgetStocParData(source, nullptr, values.data())) return rc;
  // The call is made even without parameters, with null arrays, because this load is also the step
  // that splits the core.
  return ZQloadStocParData(target, n > 0 ? stages.data() : nullptr, n > 0 ? values.data() : nullptr);
}

}  // namespace

// Collects the rows touched by any event or scenario, in the numbering of the loaded model. The
// set removes repeats and sorts, so the result is ascending and distinct. Addresses that cannot be
// translated, or that do not lead to a row index of 0 or more, are left out.
std::vector<int> sp_stochastic_rows(const SPData &d) {
  std::set<int> rows;
  // Events store a place in the split core as block, position and kind. That is turned into an
  // original index first and into the loaded numbering second.
  auto add = [&](int block, int pos, int kind) {
    int r = 0, c = 0;
    if (ZOV_getOriginalIndex(&d.core, block, pos, kind, -1, &r, &c) != 0) return;
    sp_to_loaded(&d.core, &r, &c);
    if (r >= 0) rows.insert(r);
  };
  for (int i = 0; i < d.stoc.numEvents; ++i) {
    const SPEvent &e = d.stoc.events[static_cast<size_t>(i)];
    if (e.discrete) add(e.discrete->block, e.discrete->pos, e.discrete->kind);
    if (e.param) add(e.param->block, e.param->pos, e.param->kind);
    if (e.blockDist)
      for (const SPBlockRealization &r : e.blockDist->reals)
        for (int l = 0; l < r.n; ++l)
          add(r.block[static_cast<size_t>(l)], r.pos[static_cast<size_t>(l)], r.kind[static_cast<size_t>(l)]);
  }
  if (d.stoc.scenarios) {
    // The scenario tree is walked with an explicit list instead of recursion, so its depth does
    // not use up the call stack. The visiting order does not matter because the set sorts the
    // rows.
    std::vector<const SPScenarioNode *> todo;
    for (const auto &root : d.stoc.scenarios->roots) todo.push_back(root.get());
    while (!todo.empty()) {
      const SPScenarioNode *n = todo.back();
      todo.pop_back();
      for (int l = 0; l < n->n; ++l)
        add(n->block[static_cast<size_t>(l)], n->pos[static_cast<size_t>(l)], n->kind[static_cast<size_t>(l)]);
      for (const auto &ch : n->children) todo.push_back(ch.get());
    }
  }
  return {rows.begin(), rows.end()};
}

extern "C" ZQ_API int ZQcopyTimeData(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  // Stages are copied index by index, so both models must have the same number of rows and
  // columns.
  if (source->nvars != target->nvars || source->ncons != target->ncons)
    return model_fail(source, ZQERR_INDEX_OUT_OF_RANGE);
  const SPData *s = source->spdata;
  // This comes before the test for a source without data. Such a source therefore yields this
  // error, not ZQERR_INFO_NOT_AVAILABLE, when the target already has parameters.
  if (num_spars(s) == 0 && num_spars(target->spdata) > 0)
    return model_fail(source, ZQERR_SP_NUMBER_STOCHASTIC_PARAMETERS_FOUND_CORE_FILE);
  if (!s || s->core.numStages <= 0) return ZQERR_INFO_NOT_AVAILABLE;
  int rc = 0;
  // An allocation failure is turned into an error code here, so that the exception does not cross
  // the C interface.
  try {
    rc = copy_time(source, target, single_stage_copy(source));
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) return rc;
  log_source(source, "Copied time structure...\n");
  return 0;
}

extern "C" ZQ_API int ZQcopyStocData(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  try {
    const SPData *s = source->spdata;
    if (!has_stoc_structure(s)) return ZQERR_INFO_NOT_AVAILABLE;
    // The empty map means that rows and columns keep their numbers.
    copy_ctx c{source, target, s, {}, single_stage_copy(source)};
    rc = copy_events(c);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) return rc;
  log_source(source, "Copied stoc structure...\n");
  return 0;
}

namespace {

// Target stages of the permuted copy: new position k takes old perm[k].
std::vector<int> permuted(const std::vector<int> &old, const int *perm) {
  // This reads through perm itself, while event addresses go through its inverse. With perm {2, 0,
  // 1}, old stages {0, 1, 2} become {2, 0, 1}; old row 2 lands at position 0, which is also where
  // invert sends its address.
  std::vector<int> out(old.size());
  for (size_t k = 0; k < old.size(); ++k) out[k] = perm ? old[static_cast<size_t>(perm[k])] : old[k];
  return out;
}

// Copies stages and events together, optionally into a reordered model. The number of stages must
// be set before the stage arrays, and the parameter load that splits the core must precede the
// events.
int copy_permuted(ZQmodel *source, ZQmodel *target, const int *rowperm, const int *colperm) {
  const SPData *s = source->spdata;
  copy_ctx c{source, target, s, {}, false};
  // Reordering needs both permutations; if just one is given, it is ignored and the numbering is
  // kept.
  const bool perm = rowperm && colperm;
  if (perm) {
    // Besides giving the address map, invert checks the permutations. It has to run before
    // permuted, which uses their entries as indices without a check.
    if (int rc = invert(rowperm, source->ncons, ZQERR_ROW_INDEX_OUT_OF_RANGE, c.map.row_new)) return rc;
    if (int rc = invert(colperm, source->nvars, ZQERR_COLUMN_INDEX_OUT_OF_RANGE, c.map.col_new))
      return rc;
  }
  std::vector<int> rows(static_cast<size_t>(source->ncons)), cols(static_cast<size_t>(source->nvars));
  if (int rc = ZQgetConstraintStages(source, rows.data())) return rc;
  if (int rc = ZQgetVariableStages(source, cols.data())) return rc;
  const std::vector<int> trow = permuted(rows, perm ? rowperm : nullptr);
  const std::vector<int> tcol = permuted(cols, perm ? colperm : nullptr);
  if (int rc = ZQsetNumStages(target, s->core.numStages)) return rc;
  if (int rc = ZQloadVariableStages(target, tcol.data())) return rc;
  if (int rc = ZQloadConstraintStages(target, trow.data())) return rc;
  if (int rc = ZQloadStocParData(target, nullptr, nullptr)) return rc;
  return copy_events(c);
}

}  // namespace

int ZQcopyStocTimeData(ZQmodel *source, ZQmodel *target, const int *rowperm, const int *colperm) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  if (source->nvars != target->nvars || source->ncons != target->ncons)
    return model_fail(source, ZQERR_INDEX_OUT_OF_RANGE);
  int rc = 0;
  try {
    // A source without stochastic structure returns directly, so this outcome is not recorded as
    // an error on the target, unlike the failures below.
    if (!has_stoc_structure(source->spdata)) return ZQERR_INFO_NOT_AVAILABLE;
    rc = copy_permuted(source, target, rowperm, colperm);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(target, rc) : 0;
}

// Builds a one-stage copy whose stochastic rows are put under one chance constraint. If a step
// after the cloning fails, the copy is still returned with the code in *error, so the caller must
// check that code and dispose of the copy in either case.
extern "C" ZQ_API ZQmodel *ZQcopyStocModelAsCCP(ZQmodel *source, int *error, double prob,
                                                double weight) {
  int rc = 0;
  // The lambda captures rc by reference, so *error receives its value at the moment of return.
  auto done = [&](ZQmodel *m) {
    if (error) *error = rc;
    return m;
  };
  if (!source) {
    rc = ZQERR_ILLEGAL_NULL_POINTER;
    return done(nullptr);
  }
  ZQmodel *copy = ZQcopyModel(source, &rc);
  if (!copy) return done(nullptr);
  SplexPam *pam = source->SplexPam_;
  // The mode is changed on the source because the copy routines look there. No path returns
  // between here and the restore near the end, so the caller's setting comes back after failures
  // too.
  const int saved_mode = pam ? pam->copy_mode : 0;
  if (pam) pam->copy_mode |= kCopyModeSingleStage;
  // Time and stochastic data as one stage; a source without them has
  // nothing to copy and no stochastic rows below.
  rc = ZQcopyTimeData(source, copy);
  if (rc == ZQERR_INFO_NOT_AVAILABLE) rc = 0;
  if (!rc) {
    rc = ZQcopyStocData(source, copy);
    if (rc == ZQERR_INFO_NOT_AVAILABLE) rc = 0;
  }
  if (!rc) {
    // Rows are taken from the source, which was not renumbered, so the same indices are valid in
    // the copy.
    std::vector<int> rows;
    try {
      if (source->spdata) rows = sp_stochastic_rows(*source->spdata);
    } catch (const std::bad_alloc &) {
      rc = ZQERR_OUT_OF_MEMORY;
    }
    if (!rc && rows.empty())
      rc = ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
    else if (!rc)
      rc = ZQaddChanceConstraint(copy, 'G', static_cast<int>(rows.size()), rows.data(), prob,
                                 weight);
  }
  if (pam) pam->copy_mode = saved_mode;
  if (rc) model_fail(source, rc);
  return done(copy);
}

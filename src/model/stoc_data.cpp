// A model's stochastic data as far as the model copies carry them, and the
// copies of time structure and stochastic data between models: plain, as a
// single-stage structure for the chance-constrained copy, and renumbered for
// the permuted copy.
#include "model/stoc_data.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <set>

#include "env/param_items.h"
#include "model/structured_data.h"

namespace {

constexpr int kCopyModeSingleStage = 8;

bool single_stage_copy(const ZQmodel *model) {
  return model->SplexPam_ && (model->SplexPam_->copy_mode & kCopyModeSingleStage);
}

ZQstocdata *data_of(const ZQmodel *model) { return model->stocdata; }

// A record of a model without its own block starts from the defaults.
void seed_defaults(SPPam &pam) {
  SPPam *fresh = nullptr;
  if (ZQinitSPPam(&fresh) != 0) return;
  pam = *fresh;
  std::free(fresh);
}

// The index maps of a copy: old row or column -> new one; negative indices
// (objective, right-hand side) stay.
struct stoc_renumber {
  std::vector<int> row_new, col_new;
  // An index beyond the map is kept, so that the range checks refuse it.
  int row(int i) const { return i >= 0 && i < static_cast<int>(row_new.size()) ? row_new[i] : i; }
  int col(int j) const { return j >= 0 && j < static_cast<int>(col_new.size()) ? col_new[j] : j; }
  void apply(stoc_element &e) const {
    e.row = row(e.row);
    e.col = col(e.col);
  }
};

// Inverse of a permutation of `count` indices: 0, `range_error` or 2032.
int invert(const int *perm, int count, int range_error, std::vector<int> &inverse) {
  inverse.assign(static_cast<size_t>(count), -1);
  for (int k = 0; k < count; ++k) {
    const int old = perm[k];
    if (old < 0 || old >= count) return range_error;
    if (inverse[old] >= 0) return ZQERR_INDEX_DUPLICATE;
    inverse[old] = k;
  }
  return 0;
}

void log_source(ZQmodel *source, const char *text) {
  if (source->cb_log) ZQlogmod(source, 1, "%s", text);
}

// The events of `src` as `dst` receives them: renumbered, and with every
// stage 0 for a single-stage copy. Indices are checked against the target's
// sizes and stochastic parameters first, so that a refused copy adds
// nothing.
int copy_events(const ZQstocdata &src, ZQstocdata &dst, const ZQmodel *target,
                const stoc_renumber &map, bool single) {
  std::vector<stoc_scenario> sc = src.scenarios;
  std::vector<stoc_indep> in = src.indeps;
  std::vector<stoc_block> bl = src.blocks;
  std::vector<stoc_param> pa = src.params;
  int rc = 0;
  auto check = [&](int row, int col, int spar) {
    if (rc) return;
    if (row >= target->ncons)
      rc = ZQERR_ROW_INDEX_OUT_OF_RANGE;
    else if (col >= target->nvars)
      rc = ZQERR_COLUMN_INDEX_OUT_OF_RANGE;
    else if (spar >= dst.nspars())
      rc = ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID;
  };
  auto fix = [&](stoc_element &e) {
    map.apply(e);
    check(e.row, e.col, e.spar);
  };
  for (stoc_scenario &s : sc) {
    if (single) s.stage = 0;
    for (stoc_element &e : s.elems) fix(e);
  }
  for (stoc_indep &d : in) {
    d.row = map.row(d.row);
    d.col = map.col(d.col);
    check(d.row, d.col, d.spar);
  }
  for (stoc_block &b : bl) {
    if (single) b.stage = 0;
    for (auto &r : b.reals)
      for (stoc_element &e : r.elems) fix(e);
  }
  for (stoc_param &p : pa) {
    p.row = map.row(p.row);
    p.col = map.col(p.col);
    check(p.row, p.col, p.spar);
  }
  if (rc) return rc;
  dst.scenarios.insert(dst.scenarios.end(), sc.begin(), sc.end());
  dst.indeps.insert(dst.indeps.end(), in.begin(), in.end());
  dst.blocks.insert(dst.blocks.end(), bl.begin(), bl.end());
  dst.params.insert(dst.params.end(), pa.begin(), pa.end());
  return 0;
}

// Stages recorded for `count` rows or columns; null when none are recorded
// or the model has since changed size.
const int *stages_of(const std::vector<int> &stages, int count) {
  return !stages.empty() && static_cast<int>(stages.size()) == count ? stages.data() : nullptr;
}

// The source has what the copy of stochastic data needs.
bool has_stoc_structure(const ZQstocdata *s) {
  return s && s->nspars() > 0 && s->nstages > 0 && !s->stoc_rows().empty();
}

}  // namespace

std::vector<int> ZQstocdata::stoc_rows() const {
  std::set<int> rows;
  auto add = [&](int r) {
    if (r >= 0) rows.insert(r);
  };
  for (const stoc_scenario &s : scenarios)
    for (const stoc_element &e : s.elems) add(e.row);
  for (const stoc_indep &d : indeps) add(d.row);
  for (const stoc_block &b : blocks)
    for (const auto &r : b.reals)
      for (const stoc_element &e : r.elems) add(e.row);
  for (const stoc_param &p : params) add(p.row);
  return {rows.begin(), rows.end()};
}

ZQstocdata *stoc_data_get(ZQmodel *model, bool create) {
  if (!model) return nullptr;
  if (!model->stocdata && create) {
    model->stocdata = new (std::nothrow) ZQstocdata();
    if (model->stocdata && model->SPPam_) model->stocdata->pam = *model->SPPam_;
    else if (model->stocdata) seed_defaults(model->stocdata->pam);
  }
  return model->stocdata;
}

void ZQfreeStocMemory(ZQmodel *model) {
  if (!model) return;
  delete model->stocdata;
  model->stocdata = nullptr;
}

int stoc_load_time(ZQmodel *model, int nstages, const int *row_stage, const int *col_stage,
                   int nspars, const int *spar_stage, const double *spar_value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nstages < 0 || nspars < 0) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  auto in_range = [&](const int *st, int count) {
    for (int k = 0; st && k < count; ++k)
      if (st[k] < 0 || st[k] >= nstages) return false;
    return true;
  };
  if (!in_range(row_stage, model->ncons) || !in_range(col_stage, model->nvars) ||
      !in_range(spar_stage, nspars))
    return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  try {
    std::vector<int> rs, cs, ss(static_cast<size_t>(nspars), 0);
    std::vector<double> sv(static_cast<size_t>(nspars), 0.0);
    if (row_stage) rs.assign(row_stage, row_stage + model->ncons);
    if (col_stage) cs.assign(col_stage, col_stage + model->nvars);
    if (spar_stage) std::copy(spar_stage, spar_stage + nspars, ss.begin());
    if (spar_value) std::copy(spar_value, spar_value + nspars, sv.begin());
    ZQstocdata *d = stoc_data_get(model, true);
    if (!d) return model_fail(model, ZQERR_OUT_OF_MEMORY);
    d->nstages = nstages;
    d->row_stage.swap(rs);
    d->col_stage.swap(cs);
    d->spar_stage.swap(ss);
    d->spar_value.swap(sv);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

extern "C" ZQ_API int ZQaddChanceConstraint(ZQmodel *model, int sense, int nrows,
                                            const int *rows, double prob, double weight) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQstocdata *d = data_of(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  if (!rows) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  int rc = 0;
  if (sense != 'G' && sense != 'L')
    rc = ZQERR_BAD_CONSTRAINT_TYPE;
  else if (d->nstages != 1)
    rc = ZQERR_SP_NUMBER_STAGES_CORE_MODEL_INVALID;
  else if (!(prob >= 0.0 && prob <= 1.0))
    rc = ZQERR_SP_PROBABABILITY_VALUE_INVALID;
  // A set without rows constrains nothing and would only be refused later
  // by the getter and the builders: it is refused here.
  else if (nrows <= 0 || nrows > model->ncons)
    rc = ZQERR_PARAMETER_OUT_OF_RANGE;
  try {
    std::set<int> taken;
    for (const stoc_chance &c : d->chances) taken.insert(c.rows.begin(), c.rows.end());
    for (int k = 0; k < nrows && !rc; ++k) {
      if (rows[k] < 0 || rows[k] >= model->ncons)
        rc = ZQERR_ROW_INDEX_OUT_OF_RANGE;
      else if (!taken.insert(rows[k]).second)
        rc = ZQERR_SP_ROWS_BELONG_ANOTHER_CHANCE_CONSTRAINT;
    }
    if (rc) {
      ZQlogmod(model, 1, "\nFailed to add chance-constraint data...\n");
      return model_fail(model, rc);
    }
    stoc_chance c;
    c.sense = sense;
    c.rows.assign(rows, rows + nrows);
    c.prob = prob;
    c.weight = weight;
    d->chances.push_back(std::move(c));
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

extern "C" ZQ_API int ZQgetChanceConstraint(ZQmodel *model, int index, int *sense, int *nrows,
                                            int *rows, double *prob, double *weight) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQstocdata *d = data_of(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  if (d->chances.empty()) return model_fail(model, ZQERR_INFO_NOT_AVAILABLE);
  if (index < 0 || index >= static_cast<int>(d->chances.size()))
    return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  const stoc_chance &c = d->chances[static_cast<size_t>(index)];
  if (sense) *sense = c.sense;
  if (nrows) *nrows = static_cast<int>(c.rows.size());
  if (rows) std::copy(c.rows.begin(), c.rows.end(), rows);
  if (prob) *prob = c.prob;
  if (weight) *weight = c.weight;
  return 0;
}

extern "C" ZQ_API int ZQcopyTimeData(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  if (source->nvars != target->nvars || source->ncons != target->ncons)
    return model_fail(source, ZQERR_INDEX_OUT_OF_RANGE);
  const ZQstocdata *s = data_of(source);
  const ZQstocdata *t = data_of(target);
  const int nspars = s ? s->nspars() : 0;
  if (nspars == 0 && t && t->nspars() > 0)
    return model_fail(source, ZQERR_SP_NUMBER_STOCHASTIC_PARAMETERS_FOUND_CORE_FILE);
  if (!s || s->nstages <= 0) return ZQERR_INFO_NOT_AVAILABLE;
  int rc = 0;
  try {
    if (single_stage_copy(source)) {
      // One stage: every row, column and parameter in stage 0.
      const std::vector<int> rows(static_cast<size_t>(target->ncons), 0),
          cols(static_cast<size_t>(target->nvars), 0), spars(static_cast<size_t>(nspars), 0);
      rc = stoc_load_time(target, 1, rows.data(), cols.data(), nspars, spars.data(),
                          s->spar_value.data());
    } else {
      rc = stoc_load_time(target, s->nstages, stages_of(s->row_stage, source->ncons),
                          stages_of(s->col_stage, source->nvars), nspars, s->spar_stage.data(),
                          s->spar_value.data());
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) return rc;
  log_source(source, "Copied time structure...\n");
  return 0;
}

extern "C" ZQ_API int ZQcopyStocData(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQstocdata *s = data_of(source);
  if (!has_stoc_structure(s)) return ZQERR_INFO_NOT_AVAILABLE;
  ZQstocdata *t = data_of(target);
  if (!t) return model_fail(target, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  int rc = 0;
  try {
    rc = copy_events(*s, *t, target, stoc_renumber{}, single_stage_copy(source));
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) return model_fail(target, rc);
  log_source(source, "Copied stoc structure...\n");
  return 0;
}

int ZQcopyStocTimeData(ZQmodel *source, ZQmodel *target, const int *rowperm, const int *colperm) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQstocdata *s = data_of(source);
  if (!has_stoc_structure(s)) return ZQERR_INFO_NOT_AVAILABLE;
  if (source->nvars != target->nvars || source->ncons != target->ncons)
    return model_fail(source, ZQERR_INDEX_OUT_OF_RANGE);
  const int m = source->ncons, n = source->nvars;
  try {
    stoc_renumber map;
    const bool permuted = rowperm && colperm;
    if (permuted) {
      if (int rc = invert(rowperm, m, ZQERR_ROW_INDEX_OUT_OF_RANGE, map.row_new))
        return model_fail(source, rc);
      if (int rc = invert(colperm, n, ZQERR_COLUMN_INDEX_OUT_OF_RANGE, map.col_new))
        return model_fail(source, rc);
    }
    // The whole target record is built apart and installed at the end.
    ZQstocdata fresh;
    fresh.nstages = s->nstages;
    fresh.spar_stage = s->spar_stage;
    fresh.spar_value = s->spar_value;
    if (const int *rs = stages_of(s->row_stage, m)) {
      fresh.row_stage.assign(rs, rs + m);
      if (permuted)
        for (int i = 0; i < m; ++i) fresh.row_stage[i] = rs[rowperm[i]];
    }
    if (const int *cs = stages_of(s->col_stage, n)) {
      fresh.col_stage.assign(cs, cs + n);
      if (permuted)
        for (int j = 0; j < n; ++j) fresh.col_stage[j] = cs[colperm[j]];
    }
    fresh.chances = s->chances;
    for (stoc_chance &c : fresh.chances)
      for (int &r : c.rows) {
        r = map.row(r);
        if (r < 0 || r >= target->ncons) return model_fail(target, ZQERR_ROW_INDEX_OUT_OF_RANGE);
      }
    if (int rc = copy_events(*s, fresh, target, map, false)) return model_fail(target, rc);
    ZQstocdata *t = stoc_data_get(target, true);
    if (!t) return model_fail(target, ZQERR_OUT_OF_MEMORY);
    *t = std::move(fresh);
  } catch (const std::bad_alloc &) {
    return model_fail(target, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

extern "C" ZQ_API ZQmodel *ZQcopyStocModelAsCCP(ZQmodel *source, int *error, double prob,
                                                double weight) {
  int rc = 0;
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
    const ZQstocdata *s = data_of(source);
    std::vector<int> rows;
    try {
      if (s) rows = s->stoc_rows();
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

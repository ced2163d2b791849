// Profiler of a model: 501 timing regions and 501 event counters, copied
// from built-in templates, shared with sub-models and summed from workers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/model.h"

namespace {

// Keeps a table of timing regions and a table of event counters for a model, where the row number
// is also the id callers use. ZQIprofNew gives a model tables of its own, filled by fill_schemas,
// while ZQIprofHook makes another model point at them; prof_owner tells the two cases apart, so
// ZQIprofDispose frees only what the model owns. ZQIprofCopyRange and ZQIprofAccumRange bring in
// the figures of another table row by row, and the display and query functions read the outcome.
// Several loops stop on the index stored in a row, so index has to stay equal to the row number.
const char *const kSimplexRegions[48] = {"f_spx_begin",
                                         "f_ZQI_ftran_pivcol",
                                         "f_ZQI_ftran_binvi",
                                         "f_ZQI_ftran_ylist",
                                         "f_ZQI_ftran_blist",
                                         "f_ZQI_ftran_rlist",
                                         "f_ZQI_btran_binvi",
                                         "f_ZQI_btran_dual",
                                         "f_ZQI_bupdate",
                                         "f_ZQI_lufactor",
                                         "f_update_basis_swap",
                                         "f_dchuzr",
                                         "f_dual_calc_pivrow",
                                         "f_dual_min_ratio",
                                         "f_getcol",
                                         "f_getrow",
                                         "f_update_redcost",
                                         "f_update_rhs",
                                         "f_ftran",
                                         "f_btran",
                                         "f_pchuzc",
                                         "f_pchuzr",
                                         "f_pdrdc",
                                         "f_pcalcrdc",
                                         "f_pscanfull",
                                         "f_pupdrdc",
                                         "f_ZQI_btran_dualupd",
                                         "f_pbasupd",
                                         "f_check_rdc",
                                         "f_ZQI_btran_wlist",
                                         "f_ZQI_cond1est",
                                         "f_pivcol_stabchk",
                                         "f_row_update",
                                         "f_check_terminate",
                                         "f_compute_rhs",
                                         "f_compute_pinfeas",
                                         "f_compute_dinfeas",
                                         "f_compute_redcost",
                                         "f_spx_vio_list",
                                         "f_pcheckterm",
                                         "f_polish_basis",
                                         "f_ZQI_ftran2",
                                         "f_dchuzr_scan",
                                         "f_dchuzr_full",
                                         "f_ZQI_spx_refactor",
                                         "f_check_basis_glp",
                                         "f_error_basis_glp",
                                         "f_spx_end"};

// The order is the numbering: entry 0 becomes region 60 and entry 19 region 79, the range
// ZQIprofGetModeRange gives for mode 256. A name inserted in the middle would shift the ids of
// those after it.
const char *const kLuRegions[20] = {"f_lu_begin",
                                    "f_lu_mull",
                                    "f_lu_ftran",
                                    "f_lu_btran",
                                    "f_lu_init_factor",
                                    "f_lu_rem_singleton_cols",
                                    "f_lu_rem_singleton_rows",
                                    "f_lu_do_kern",
                                    "f_lu_build_lt",
                                    "f_lu_build_uu",
                                    "f_lu_pickz_pivots",
                                    "f_lu_piv_singleton_rows",
                                    "f_lu_piv_singleton_cols",
                                    "f_lu_do_kern_row",
                                    "f_lu_update_row",
                                    "f_lu_calc_ut_size",
                                    "f_lu_init_ut",
                                    "f_lu_resize_lu",
                                    "f_lu_init_duff",
                                    "f_lu_end"};

// Entry k becomes region 101 + k, so "mip node presolve", entry 18, is region 119. Rows 125 to 250
// of the mode 2 range keep their numbered placeholder names.
const char *const kMipRegions[24] = {"mip root lp",
                                     "mip total lp",
                                     "mip lp using primal simplex",
                                     "mip lp using dual simplex",
                                     "mip lp using barrier",
                                     "mip preprocessing",
                                     "mip feasibility pump",
                                     "mip heuristic on the top",
                                     "mip heuristic during bnb",
                                     "mip main bnb loop",
                                     "mip bnb loop on subproblem",
                                     "mip before best solution",
                                     "mip after best solution",
                                     "mip cut on the top",
                                     "mip cut during bnb",
                                     "mip lp not in bnb loop",
                                     "mip lp in main bnb loop",
                                     "mip lp in sub bnb loop",
                                     "mip node presolve",
                                     "mip bnb branching",
                                     "mip main bnb branching",
                                     "mip sub bnb branching",
                                     "submip with time limit",
                                     "submip with iteration limit"};

const char *const kGopRegions[8] = {"GOP sub LP solver",
                                    "GOP sub NLP solver",
                                    "GOP sub MIP solver",
                                    "GOP sub GOP solver",
                                    "GOP LP based cons_prop",
                                    "GOP NLP based cons_prop",
                                    "GOP re-optimize variable bound",
                                    "GOP setup sub model"};

// These fill regions 401 to 412. No mode of ZQIprofGetModeRange singles them out; they appear when
// the full range is shown.
const char *const kSpRegions[12] = {
    "SP solve the Wait-See model", "SP solve the Deteq model",  "SP build the Deteq model",
    "SP solve with NBD method",    "SP build the event tree",   "SP solve the Benchmark model",
    "SP solve with SBD method",    "SP append block deteqe",    "SP append block nac",
    "SP load block deteqe ilist",  "SP append block nac ilist", "SP append block deteqe ilist"};

// Counter ids run apart from region ids: row 11 here counts calls, while row 11 of the regions
// times "f_dchuzr".
const char *const kCounters[15] = {"mark simplex counters",
                                   "spx number of cutoff with numerr",
                                   "spx number of switches to psim",
                                   "spx number of switches to dsim",
                                   "spx number of free'd glps in reopt",
                                   "spx number of unknown status",
                                   "spx number of cutoff status",
                                   "#calls to setup_basic",
                                   "#calls to setup_basic+newglp",
                                   "spx #calls to lpini()",
                                   "spx #calls to freeglp",
                                   "#calls to ZQsplexOptimize",
                                   "#calls to ZQsplexReoptimize",
                                   "#calls to zqi_spx_solve",
                                   "#iters taken by polishing step"};

// Writes "<prefix>NNN" with k's three digits (k < 1000); the rest of the
// field is left as it is.
void put_numbered(char *dst, const char *prefix, std::size_t len, int k) {
  // The caller's field must hold len + 4 characters: the prefix, three digits and the terminator.
  // For k = 57 the digits come out as 57 / 100 = 0, 57 / 10 % 10 = 5 and 57 % 10 = 7, giving
  // "057".
  std::memcpy(dst, prefix, len);
  dst[len] = static_cast<char>('0' + k / 100);
  dst[len + 1] = static_cast<char>('0' + k / 10 % 10);
  dst[len + 2] = static_cast<char>('0' + k % 10);
  dst[len + 3] = '\0';
}

// Writes the built-in templates into every row of regions and counters
// (MODEL_PROF_ROWS each): a model's records are made straight from here, so
// no template is copied page by page.
void fill_schemas(ZQprof_region *regions, ZQprof_counter *counters) {
  static constexpr char kRegionPrefix[] = "sz_context_description_";
  static constexpr char kCounterPrefix[] = "sz_counter_description_";
  // Numbered names go into all the rows first and the real names are written over them afterwards.
  // In the opposite order the placeholders would wipe out the real names.
  for (int k = 0; k < MODEL_PROF_ROWS; ++k) {
    // The rows may come straight from malloc, so each one is assigned whole before its fields are
    // used; this also starts the call counts and times from a clean record.
    regions[k] = ZQprof_region{};
    regions[k].index = k;
    put_numbered(regions[k].name, kRegionPrefix, sizeof kRegionPrefix - 1, k);
    counters[k] = ZQprof_counter{};
    counters[k].index = k;
    put_numbered(counters[k].name, kCounterPrefix, sizeof kCounterPrefix - 1, k);
  }
  // Places n names in consecutive rows from first on, so the count passed must match the length of
  // the array: put(60, kLuRegions, 20) fills rows 60 to 79.
  auto put = [regions](int first, const char *const *names, int n) {
    for (int k = 0; k < n; ++k) zqi_prof_defn(regions, first + k, names[k]);
  };
  put(0, kSimplexRegions, 48);
  zqi_prof_defn(regions, 49, "f_iis_begin");
  zqi_prof_defn(regions, 50, "Necessary rows");
  zqi_prof_defn(regions, 51, "Necessary columns");
  zqi_prof_defn(regions, 52, "Sufficient rows");
  zqi_prof_defn(regions, 53, "Sufficient columns");
  zqi_prof_defn(regions, 59, "f_iis_end");
  put(60, kLuRegions, 20);
  put(101, kMipRegions, 24);
  put(251, kGopRegions, 8);
  put(401, kSpRegions, 12);
  // Row 500 marks the end. The copying loop stops at index 500, and summing, display and queries
  // go no further than 499, so nothing is recorded here by them.
  zqi_prof_defn(regions, 500, "sz_last");
  for (int k = 0; k < 15; ++k)
    std::snprintf(counters[k].name, sizeof counters[k].name, "%s", kCounters[k]);
  // The same two texts name regions 123 and 124, entries 22 and 23 of kMipRegions. A counter and a
  // region of the same name therefore have different ids.
  std::snprintf(counters[101].name, sizeof counters[101].name, "submip with time limit");
  std::snprintf(counters[102].name, sizeof counters[102].name, "submip with iteration limit");
  std::snprintf(counters[500].name, sizeof counters[500].name, "last counter entry");
}

// One pair of tables for the whole process, filled through ZQIprofSchema. ZQIprofNew takes only
// their sizes and builds its records afresh, so it does not depend on ZQIprofSchema having run.
ZQprof_region g_regions[MODEL_PROF_ROWS];
ZQprof_counter g_counters[MODEL_PROF_ROWS];

// A model without a parameter block counts as level 0, which makes both display functions return
// without printing.
int profiler_level(const ZQmodel *m) { return m->SplexPam_ ? m->SplexPam_->profiler_level : 0; }

}  // namespace

// Names row pos and sets its index to match, leaving its call count and time alone. A null table
// or a position outside the table is ignored, a null name keeps the present name, and a name too
// long for the field is cut to fit.
void zqi_prof_defn(ZQprof_region *rows, int pos, const char *name) {
  if (!rows || pos < 0 || pos >= MODEL_PROF_ROWS) return;
  rows[pos].index = pos;
  if (name) std::snprintf(rows[pos].name, sizeof rows[pos].name, "%s", name);
}

ZQprof_region *ZQIprofSchema() {
  // The initialiser of a function-local static runs once, even when several threads arrive
  // together, so later calls return the filled tables without resetting them. The comma expression
  // is there to give the call a value to store.
  static const bool built = (fill_schemas(g_regions, g_counters), true);
  (void)built;
  return g_regions;
}

// Gives the model zero-count tables that it owns. A model that already has regions is refused,
// even if they are borrowed through ZQIprofHook, so existing records are not lost or overwritten.
int ZQIprofNew(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->prof_regions) return ZQERR_MODEL_ALREADY_LOADED;
  auto *r = static_cast<ZQprof_region *>(std::malloc(sizeof g_regions));
  auto *c = static_cast<ZQprof_counter *>(std::malloc(sizeof g_counters));
  if (!r || !c) {
    // One allocation may have succeeded while the other failed; free accepts null, so both are
    // released without asking which. The model's fields are still untouched at this point.
    std::free(r), std::free(c);
    return ZQERR_OUT_OF_MEMORY;
  }
  fill_schemas(r, c);
  model->prof_regions = r;
  model->prof_counters = c;
  model->prof_owner = model;
  return 0;
}

void ZQIprofDispose(ZQmodel *model) {
  if (!model) return;
  // Only the owner releases the memory; a model hooked to another's tables just forgets the
  // pointers. Clearing all three fields makes a second call harmless and lets ZQIprofNew or
  // ZQIprofHook be used again.
  if (model->prof_owner == model) {
    std::free(model->prof_regions);
    std::free(model->prof_counters);
  }
  model->prof_regions = nullptr;
  model->prof_counters = nullptr;
  model->prof_owner = nullptr;
}

// Makes dst record into the tables of src without copying them. Whatever dst held before is
// released first, which also clears prof_owner, so dst will not free the borrowed tables. They
// must outlive dst's use of them: once the owner is disposed, dst's pointers dangle.
int ZQIprofHook(ZQmodel *dst, ZQmodel *src) {
  if (!dst || !src || !src->prof_regions) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQIprofDispose(dst);
  dst->prof_regions = src->prof_regions;
  dst->prof_counters = src->prof_counters;
  return 0;
}

// Detaches a model from borrowed tables. It frees nothing and does not look at prof_owner, so a
// model that owns its tables has to go through ZQIprofDispose instead.
int ZQIprofUnHook(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  model->prof_regions = nullptr;
  model->prof_counters = nullptr;
  return 0;
}

int ZQIprofCopyRange(ZQprof_region *dst, int dst_first, const ZQprof_region *src, int src_first,
                     int copy_names) {
  if (!dst || !src) return ZQERR_ILLEGAL_NULL_POINTER;
  // The two positions advance together, so with dst_first 101 and src_first 0 source row 5 lands
  // in row 106. The end is reached at the end of either table or at the closing row of dst, index
  // 500.
  for (int d = dst_first, s = src_first;
       d < MODEL_PROF_ROWS && s < MODEL_PROF_ROWS && dst[d].index < 500; ++d, ++s) {
    // A region never entered in src is skipped, so dst keeps its earlier figures there instead of
    // being reset. The index is not copied either, which keeps dst's rows matched to their ids
    // when the two offsets differ.
    if (src[s].ncalls == 0) continue;
    dst[d].ncalls = src[s].ncalls;
    dst[d].t_total = src[s].t_total;
    if (copy_names) std::memcpy(dst[d].name, src[s].name, sizeof dst[d].name);
  }
  return 0;
}

// Adds where ZQIprofCopyRange replaces, so passing the same source twice counts it twice. The
// limit last refers to dst's ids: first 60 and last 79 take in 20 rows, whatever src_first is.
int ZQIprofAccumRange(ZQprof_region *dst, int first, int last, const ZQprof_region *src,
                      int src_first) {
  if (!dst || !src) return ZQERR_ILLEGAL_NULL_POINTER;
  // A negative last means "to the end"; the cap of 499 keeps the closing row out of the sums.
  if (last < 0 || last > 499) last = 499;
  for (int d = first, s = src_first;
       d < MODEL_PROF_ROWS && s < MODEL_PROF_ROWS && dst[d].index <= last; ++d, ++s) {
    if (src[s].ncalls == 0) continue;
    dst[d].ncalls += src[s].ncalls;
    dst[d].t_total += src[s].t_total;
  }
  return 0;
}

// Sums the whole region table of src into dst; the event counters are not touched. The two models
// need separate tables, since with a shared one each figure would be added to itself.
int ZQIprofAccum(ZQmodel *dst, ZQmodel *src) {
  if (!dst || !src || !dst->prof_regions || !src->prof_regions) return ZQERR_ILLEGAL_NULL_POINTER;
  return ZQIprofAccumRange(dst->prof_regions, 0, -1, src->prof_regions, 0);
}

int ZQIprofGetModeRange(int mode, int *first, int *last) {
  int f = 0, l = 499;
  // Modes are compared as whole values, not as bits: 3 is not modes 1 and 2 together but falls to
  // the default, 0 to 499. Mode 128 ends at 47 because there are 48 simplex names.
  switch (mode) {
    case 1:
      f = 49, l = 59;
      break;
    case 2:
      f = 101, l = 250;
      break;
    case 4:
      f = 251, l = 400;
      break;
    case 128:
      f = 0, l = 47;
      break;
    case 256:
      f = 60, l = 79;
      break;
    default:
      break;
  }
  // Either bound may be left out by passing null; the upper one is also the return value.
  if (first) *first = f;
  if (last) *last = l;
  return l;
}

int ZQIprofDisplay(ZQmodel *model, int first, int last) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // With profiling off, no log callback or no tables there is nothing to print, and this counts as
  // success.
  if (profiler_level(model) <= 0 || !model->cb_log_dispatch || !model->prof_regions) return 0;
  if (last < 0 || last > 499) last = 499;
  if (first < 0) first = 0;
  const ZQprof_region *r = model->prof_regions;
  int end = first;
  // Finds the last row to show by its stored index. If last lies before first the loop does not
  // run and end stays at first, so that single row is still considered.
  for (int k = first; k <= 499 && r[k].index <= last; ++k) end = k;
  ZQlogmod(model, 1, "\n\nProfiler results covering region %s-%s\n", r[first].name, r[end].name);
  ZQlogmod(model, 1, "PRF| %32s (%3s) %10s %10s \n", "Profiled Context", "id", "calls", "cpu");
  ZQlogmod(model, 1, "PRF| %32s (%3s) %10s %10s \n", "----------------", "---", "----------",
           "----------");
  for (int k = first; k <= end; ++k)
    if (r[k].ncalls > 0)
      ZQlogmod(model, 1, "PRF| %32s (%03d) %10d %10.3f\n", r[k].name, r[k].index, r[k].ncalls,
               r[k].t_total);
  return 0;
}

// Works like ZQIprofDisplay on the counter table. The heading names both ends of the range even
// when their counts are zero, but a row is listed only if its count is above zero.
int ZQIcounterDisplay(ZQmodel *model, int first, int last) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (profiler_level(model) <= 0 || !model->cb_log_dispatch || !model->prof_counters) return 0;
  if (last < 0 || last > 499) last = 499;
  if (first < 0) first = 0;
  const ZQprof_counter *c = model->prof_counters;
  int end = first;
  for (int k = first; k <= 499 && c[k].index <= last; ++k) end = k;
  ZQlogmod(model, 1, "\n\nEvent counter results covering region %s-%s\n", c[first].name,
           c[end].name);
  ZQlogmod(model, 1, "PRF| %32s (%3s) %10s \n", "Profiled Context", "id", "counter");
  ZQlogmod(model, 1, "PRF| %32s (%3s) %10s \n", "----------------", "---", "----------");
  for (int k = first; k <= end; ++k)
    if (c[k].count > 0)
      ZQlogmod(model, 1, "PRF| %32s (%03d) %10d \n", c[k].name, c[k].index, c[k].count);
  return 0;
}

int ZQIprofDisplayMode(ZQmodel *model, int mode) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Mode 0 has no case of its own in ZQIprofGetModeRange and so shows the full range 0 to 499; an
  // unlisted mode prints nothing and returns 0.
  if (mode != 0 && mode != 1 && mode != 2 && mode != 4 && mode != 128) return 0;
  int first = 0, last = 499;
  ZQIprofGetModeRange(mode, &first, &last);
  return ZQIprofDisplay(model, first, last);
}

extern "C" ZQ_API int ZQgetProfilerInfo(ZQmodel *model, int id, int *ncalls, double *seconds) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Compared before subtracting: an id near INT_MIN must not wrap.
  if (id < ZQ_PROFILER_REGION_BASE || id > ZQ_PROFILER_REGION_BASE + 499 || !model->prof_regions)
    return ZQERR_INFO_NOT_AVAILABLE;
  // Public ids are row numbers shifted by the base: base + 101 is row 101, "mip root lp". Row 500
  // is outside the accepted range.
  const int k = id - ZQ_PROFILER_REGION_BASE;
  if (ncalls) *ncalls = model->prof_regions[k].ncalls;
  if (seconds) *seconds = model->prof_regions[k].t_total;
  return 0;
}

extern "C" ZQ_API char *ZQgetProfilerContext(ZQmodel *model, int id) {
  if (!model) return nullptr;
  if (id < ZQ_PROFILER_REGION_BASE || id > ZQ_PROFILER_REGION_BASE + 499 || !model->prof_regions)
    return nullptr;
  const int k = id - ZQ_PROFILER_REGION_BASE;
  // The caller gets the name inside the model's table, not a copy. It is valid only while that
  // table exists, and writing through it would rename the region for the models sharing it.
  return model->prof_regions[k].name;
}

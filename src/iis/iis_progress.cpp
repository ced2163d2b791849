// What an IIS analysis tells through the model log: the banner with its
// settings and the sizes before and after augmentation, the start and end
// line of each pass, the table of progress lines, and the internal progress
// callback that writes those lines while a sub-solver runs.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/lt_time.h"
#include "iis/iis.h"
#include "model/model_access.h"
#include "model/results.h"

using namespace iis;

namespace {

const char *norm_word(int norm) {
  switch (norm) {
    case kNormOneObj:
      return "L-one (obj)";
    case kNormInfObj:
      return "L-inf (obj)";
    case kNormOneOrg:
      return "L-one (org)";
    case kNormOneBnd:
      return "L-one (bnd)";
    default:
      return "";
  }
}

// The number indexes the table directly, and 0 and 1 share a name. The table has seven entries, so
// kMethodElastic must not exceed 6; a number outside the range gives an empty string, which is
// still valid for %s.
const char *method_name(int method) {
  static const char *const names[] = {"Deletion Filter",
                                      "Deletion Filter",
                                      "Additive Filter",
                                      "Generalized Binary Search Filter",
                                      "Depth First Binary Search Filter",
                                      "Fast Scan Filter",
                                      "Elastic Filter"};
  return method >= 0 && method <= kMethodElastic ? names[method] : "";
}

// Stores the time since the start in the result record, which callers can read while the analysis
// is still running.
void update_elapsed(ZQmodel *model) {
  lt_time now = lt_get_cputime();
  if (model->iisinfo) model->iisinfo->time = lt_diff_time(&now, &model->iisinfo->start_time);
}

// Gives whole seconds for the TIME column, or 0 when neither result record supplies a start time.
int seconds_since_start(ZQmodel *model) {
  const lt_time *start = iis_start_time(model);
  if (!start) return 0;
  lt_time now = lt_get_cputime();
  return lt_get_sec(lt_diff_time(&now, start));
}

// Callers of the progress printer may pass null for a counter they do not keep; it prints as 0.
int value_or_zero(const int *p) { return p ? *p : 0; }

// The three layouts belong to print levels 3 and up, 2, and 1. Their column order and widths must
// match the row formats in iis_com_prn_progress, or the table no longer lines up; a change to one
// needs the same change to the other.
void print_header(ZQmodel *model, int p, const char *type) {
  if (p >= 3)
    ZQlogmod(model, 1, "\n\n%-18s %8s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s\n",
             "KEEP/DELE(ROW/COL)", "ITER", "TIME", type, "IIS_R", "IIS_B", "IIS_I", "SUFF_R",
             "SUFF_B", "SUFF_I", "ACTV_R", "ACTV_B", "ACTV_I");
  else if (p == 2)
    ZQlogmod(model, 1, "\n\n%8s %6s %6s %12s %6s %6s %6s %6s %6s %6s %6s %6s %6s %4s\n", "ITER",
             "TIME", type, "INFEAS", "IIS_R", "IIS_B", "IIS_I", "SUFF_R", "SUFF_B", "SUFF_I",
             "ACTV_R", "ACTV_B", "ACTV_I", "STAT");
  else
    ZQlogmod(model, 1, "\n\n%8s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s\n", "ITER", type,
             "IIS_R", "IIS_B", "IIS_I", "SUFF_R", "SUFF_B", "SUFF_I", "ACTV_R", "ACTV_B",
             "ACTV_I");
}

// Gives the INFEAS column of print level 2. It may also replace the two active counts of the
// caller, but only in the fast scan branch.
double infeasibility_value(ZQmodel *model, IISWork *w, int location, int *act_rows,
                           int *act_cols) {
  double v = 0;
  // Here the ACTV_R column shows a distance in objective value, not a row count. With pobj 10,
  // dobj 14 and fsc_ref -5 the mean is 12, and 12 - 5 puts 7 into act_rows; the value returned is
  // the mean of primal and dual infeasibility.
  if (w->method == kMethodFsc && (location == 2 || location == 3)) {
    double pinf = 0, dinf = 0, pobj = 0, dobj = 0;
    ZQgetCallbackInfo(model, location, ZQ_DINFO_PINFEAS, &pinf);
    ZQgetCallbackInfo(model, location, ZQ_DINFO_DINFEAS, &dinf);
    ZQgetCallbackInfo(model, location, ZQ_DINFO_POBJ, &pobj);
    ZQgetCallbackInfo(model, location, ZQ_DINFO_DOBJ, &dobj);
    *act_rows = static_cast<int>(std::fabs(std::fabs((pobj + dobj) / 2) - std::fabs(w->fsc_ref)));
    *act_cols = 0;
    return (pinf + dinf) / 2;
  }
  // Under these norms the elastic columns are priced in the objective, so its absolute value
  // measures the violation. The other norms read the primal infeasibility instead.
  if (w->norm == kNormOneObj || w->norm == kNormInfObj) {
    model_get_info(model, w->is_mip ? ZQ_DINFO_MIP_OBJ : ZQ_DINFO_POBJ, &v);
    return std::fabs(v);
  }
  model_get_info(model, w->is_mip ? ZQ_DINFO_MIP_PFEAS : ZQ_DINFO_PINFEAS, &v);
  return v;
}

}  // namespace

// Needs the augmented sizes in w, so it has to follow read_aug_sizes. Nothing is printed at level
// 0 or when the model has no log callback.
void iis_com_prn_banner(ZQmodel *model, IISWork *w) {
  if (w->print_level <= 0 || !model->cb_log) return;
  char version[256] = {0}, build[256] = {0};
  ZQgetVersionInfo(version, build);
  int level = 0;
  model_get_int_param(model, ZQ_IPARAM_IIS_ANALYZE_LEVEL, &level);
  ZQlogmod(model, 1,
           "\n\n\nIIS finder version ..........: %s\nSensitivity filter ..........: %d\nAnalysis "
           "level ..............: %d\nPrint level .................: %d\nInfeasibility norm "
           "..........: %s\nAnalysis method .............: %s\n",
           version, w->use_sfilter, level, w->print_level, norm_word(w->norm),
           method_name(w->method));
  // Quadratic, nonlinear and nonlinear objective entries are added up, and one sum picks the
  // layout: counts of 4, 6 and 0 give nl = 10 and the lines with the nlpnz column. The integer
  // count ni is the same in both size lines.
  const int nl = w->nqc_nonz + w->nnlp_nonz + w->nnlpobj_nonz, ni = w->nbin + w->nint;
  if (nl == 0) {
    ZQlogmod(model, 1, "\nOri. size (m, n, nz, nint ): %6d, %6d, %8d, %6d", w->nrows, w->ncols,
             w->nnonz, ni);
    ZQlogmod(model, 1, "\nAug. size (m, n, nz, nint ): %6d, %6d, %8d, %6d \n", w->aug_rows,
             w->aug_cols, w->aug_nonz, ni);
  } else {
    ZQlogmod(model, 1, "\nOri. size (m, n, nz, nlpnz, nint ): %6d, %6d, %8d, %6d, %6d", w->nrows,
             w->ncols, w->nnonz, nl, ni);
    ZQlogmod(model, 1, "\nAug. size (m, n, nz, nlpnz, nint ): %6d, %6d, %8d, %6d, %6d\n",
             w->aug_rows, w->aug_cols, w->aug_nonz,
             w->aug_qc_nonz + w->aug_nlp_nonz + w->aug_nlpobj_nonz, ni);
  }
}

namespace {

// Rows of the model's profiler that time the four main passes.
constexpr int kProfNecRows = 50, kProfNecCols = 51, kProfSufRows = 52, kProfSufCols = 53;

// The integrality phases have no row of their own; -1 tells record_phase_time to leave them out.
int profiler_row(int phase) {
  switch (phase) {
    case kPhaseNecRows:
      return kProfNecRows;
    case kPhaseNecCols:
      return kProfNecCols;
    case kPhaseSufRows:
      return kProfSufRows;
    case kPhaseSufCols:
      return kProfSufCols;
    default:
      return -1;
  }
}

// The processor time of a finished pass goes into its profiler row when the
// model's profiler is on.
void record_phase_time(ZQmodel *model, const IISWork *w, int phase) {
  const int row = profiler_row(phase);
  if (row < 0 || !model->prof_regions || !model->SplexPam_ ||
      model->SplexPam_->profiler_level <= 0)
    return;
  ZQprof_region &r = model->prof_regions[row];
  r.ncalls += 1;
  // Adds the time since phase_cpu0, which iis_com_prn_start sets, so each finish needs its own
  // start before it. Without one, the time would run from an older pass.
  r.t_total += lt_tic_cputime() - w->phase_cpu0;
}

}  // namespace

void iis_com_prn_start(ZQmodel * /*model*/, IISWork *w, int phase) {
  // Taken before the print level is tested, because the profiler needs the start time in silent
  // runs too.
  w->phase_cpu0 = lt_tic_cputime();
  if (w->print_level <= 0) return;
  const char *text = nullptr;
  switch (phase) {
    case kPhaseNecRows:
      text = "\n\nSearching for necessary constraints.\n";
      break;
    case kPhaseNecCols:
      text = "\n\nSearching for necessary variable bounds.\n";
      break;
    case kPhaseSufRows:
      text = "\n\nSearching for sufficient constraints.\n";
      break;
    case kPhaseSufCols:
      text = "\n\nSearching for sufficient variable bounds.\n";
      break;
    case kPhaseNecInts:
      text = "\n\nSearching for necessary integrality restrictions.\n";
      break;
    case kPhaseSufInts:
      text = "\n\nSearching for sufficient integrality restrictions.\n";
      break;
    // A phase without a text prints no line, but its start time has been taken.
    default:
      return;
  }
  iis_com_logger(w, 1, "%s", text);
}

void iis_com_prn_finish(ZQmodel *model, IISWork *w, int phase) {
  // Comes before the early return, so a silent run or one without a result record is still timed.
  record_phase_time(model, w, phase);
  const ZQiisinfo *r = model->iisinfo;
  if (w->print_level <= 0 || !r) return;
  // Shared wording for the %s in the messages below, so the found and the not found line of a
  // phase stay alike.
  const char *bounds = "variable bounds", *ints = "variables with integrality restrictions";
  switch (phase) {
    case kPhaseNecRows:
      if (r->niis_rows > 0)
        iis_com_logger(w, 1, "\n\nIsolated %d IIS constraints.\n", r->niis_rows);
      else
        iis_com_logger(w, 1, "\n\nNo IIS contraints were found.\n");
      break;
    case kPhaseNecCols:
      if (r->niis_cols > 0)
        iis_com_logger(w, 1, "\n\nIsolated %d IIS %s.\n", r->niis_cols, bounds);
      else
        iis_com_logger(w, 1, "\n\nNo IIS %s were found.\n", bounds);
      break;
    case kPhaseSufRows:
      if (r->nsuf_rows > 0)
        iis_com_logger(w, 1, "\n\nIsolated %d sufficient constraints in the IIS.\n", r->nsuf_rows);
      else
        iis_com_logger(w, 1, "\n\nNo sufficient constraints were found.\n");
      break;
    case kPhaseSufCols:
      if (r->nsuf_cols > 0)
        iis_com_logger(w, 1, "\n\nIsolated %d sufficient %s in the IIS.\n", r->nsuf_cols, bounds);
      else
        iis_com_logger(w, 1, "\n\nNo sufficient %s were found.\n", bounds);
      break;
    case kPhaseNecInts:
      if (r->niis_ints > 0)
        iis_com_logger(w, 1, "\n\nIsolated %d IIS %s.\n", r->niis_ints, ints);
      else
        iis_com_logger(w, 1, "\n\nNo IIS %s were found.\n", ints);
      break;
    case kPhaseSufInts:
      if (r->nsuf_ints > 0)
        iis_com_logger(w, 1, "\n\nIsolated %d sufficient %s in the IIS.\n", r->nsuf_ints, ints);
      else
        iis_com_logger(w, 1, "\n\nNo sufficient %s were found.\n", ints);
      break;
    default:
      break;
  }
}

// Writes one line of the table. Calls come far more often than lines are wanted, so those closer
// together than kProgressPace are dropped unless force is set. The counters arrive as pointers and
// may be null; the active counts are plain values.
void iis_com_prn_progress(ZQmodel *model, IISWork *w, int location, const int *niis_rows,
                          const int *niis_cols, const int *niis_ints, const int * /*niis_sets*/,
                          const int *nsuf_rows, const int *nsuf_cols, const int *nsuf_ints,
                          const int * /*nsuf_sets*/, int act_rows, int act_cols, int act_ints,
                          int /*act_sets*/, const char *status, int force) {
  const int p = w->print_level;
  if (p > 0) update_elapsed(model);
  int iter = 0;
  ZQgetQuickbackInfo(model, location, ZQ_IINFO_CUR_ITER, &iter);
  const double now = lt_tic_cputime();
  if (p <= 0) return;
  if (!force && now - w->last_print < kProgressPace) return;
  // Set only when a line is really written, forced ones included, so the pace is measured from the
  // last visible line.
  w->last_print = now;
  // True for the very first line, when nlines is 0, and again after kHeaderEvery lines. The
  // counter then restarts, so each header is followed by the same number of lines.
  if (w->nlines % kHeaderEvery == 0) {
    char type[80];
    std::snprintf(type, sizeof type, "#%s", ZQI_model_type_str(model));
    print_header(model, p, type);
    w->nlines = 0;
  }
  ++w->nlines;
  const int ir = value_or_zero(niis_rows), ib = value_or_zero(niis_cols),
            ii = value_or_zero(niis_ints), sr = value_or_zero(nsuf_rows),
            sb = value_or_zero(nsuf_cols), si = value_or_zero(nsuf_ints);
  if (p >= 3) {
    // At this level the status text leads the line, under KEEP/DELE(ROW/COL); at level 2 it closes
    // the line as STAT, and at level 1 it is not shown.
    ZQlogmod(model, 1, "\n%18s %8d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d", status, iter,
             seconds_since_start(model), w->nsolves, ir, ib, ii, sr, sb, si, act_rows, act_cols,
             act_ints);
  } else if (p == 2) {
    // Must run before the line is printed, because it may overwrite the local act_rows and
    // act_cols. These are copies, so the caller's values do not change.
    const double inf = infeasibility_value(model, w, location, &act_rows, &act_cols);
    ZQlogmod(model, 1, "\n%8d %6d %6d %12.3e %6d %6d %6d %6d %6d %6d %6d %6d %6d %4s", iter,
             seconds_since_start(model), w->nsolves, inf, ir, ib, ii, sr, sb, si, act_rows,
             act_cols, act_ints, status);
  } else {
    ZQlogmod(model, 1, "\n%8d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d", iter, w->nsolves, ir, ib,
             ii, sr, sb, si, act_rows, act_cols, act_ints);
  }
}

// Progress line asked for by the filters themselves, not by a sub-solver. What is still active is
// the total less what was dropped and what was isolated: 20 rows with 6 dropped and 3 isolated
// leave 11. The integer count is 0 for a model without binary or integer columns.
void iis_kernel_progress(ZQmodel *model, IISWork *w, const char *status, int force) {
  ZQiisinfo *r = model->iisinfo;
  if (!r) return;
  const int act_rows = w->nrows - r->ndrop_rows - r->niis_rows;
  const int act_cols = w->ncols - r->niis_cols - r->ndrop_cols;
  const int act_ints = w->nbin + w->nint > 0 ? w->ncols - r->ndrop_ints - r->niis_ints : 0;
  iis_com_prn_progress(model, w, kLocIisIus, &r->niis_rows, &r->niis_cols, &r->niis_ints,
                       &r->niis_sets, &r->nsuf_rows, &r->nsuf_cols, &r->nsuf_ints, &r->nsuf_sets,
                       act_rows, act_cols, act_ints, 0, status, force);
}

// Runs while a sub-solver works and only reports; it changes no filter state beyond the print
// bookkeeping and elapsed time. It returns -1 when no result record can be found and 0 otherwise.
int fn_call_back(ZQmodel *model, int location, void * /*data*/) {
  // The solver may call with a model that has no record of its own; its parent is then tried.
  ZQmodel *owner = model->iisinfo ? model : (model->parent && model->parent->iisinfo ? model->parent : nullptr);
  if (!owner) return -1;
  ZQiisinfo *r = owner->iisinfo;
  IISWork *w = static_cast<IISWork *>(r->work);
  // Null when no run is in progress, for example after iis_frame_exit has cleared it.
  if (!w) return 0;
  static const char *const texts[] = {"N", "C", "B", "D", "P"};
  const char *status = location >= 0 && location <= 4 ? texts[location]
                       : location == kLocEndOfSolve   ? "I"
                                                      : nullptr;
  // Only locations 0 to 4 and the end of a solve have a letter; calls from elsewhere print
  // nothing.
  if (!status) return 0;
  int ar, ab, ai, as;
  // In phase 0 and the necessary passes the active counts are what is left to test. In the other
  // phases they are counted from the position in phase_start: with 9 IIS rows and phase_start[0] =
  // 2 the line shows 7.
  switch (w->phase) {
    case 0:
    case kPhaseNecRows:
    case kPhaseNecCols:
    case kPhaseNecInts:
      ar = w->nrows - r->ndrop_rows - r->niis_rows;
      ab = w->ncols - r->ndrop_cols - r->niis_cols;
      ai = w->nbin + w->nint > 0 ? w->ncols - r->ndrop_ints - r->niis_ints : 0;
      as = w->nsets > 0 ? w->nsets - r->ndrop_sets - r->niis_sets : 0;
      break;
    default:
      ar = r->niis_rows - w->phase_start[0];
      ab = r->niis_cols - w->phase_start[1];
      ai = r->niis_ints - w->phase_start[2];
      as = r->niis_sets - w->phase_start[3];
      break;
  }
  // The line goes to the owner of the record, and force is 0, so frequent callbacks are subject to
  // the pace.
  iis_com_prn_progress(owner, w, location, &r->niis_rows, &r->niis_cols, &r->niis_ints,
                       &r->niis_sets, &r->nsuf_rows, &r->nsuf_cols, &r->nsuf_ints, &r->nsuf_sets,
                       ar, ab, ai, as, status, 0);
  return 0;
}

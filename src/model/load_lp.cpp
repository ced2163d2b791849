// Loading the linear part of a model: sizes, costs, right-hand sides, row
// types, the column-wise matrix and bounds; column types, semicontinuous
// columns and names; and sorting the entries of every column by row.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "model/external_solver.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "model/model_names.h"

namespace {

constexpr int kBadVarType = 2041;  // a column type letter other than C, B, I, S

// Returns an array the caller must release with std::free, or null when memory runs out. The
// elements start at zero only if zero is set.
template <typename T>
T *alloc_array(size_t n, bool zero) {
  // std::malloc(0) may return null, so an empty request still asks for one element and null can
  // only mean failure.
  if (n == 0) n = 1;
  return static_cast<T *>(zero ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T)));
}

bool row_letter_ok(char c) { return c == 'E' || c == 'L' || c == 'G' || c == 'N'; }

// Everything ZQloadLPData builds before it commits to the model.
struct lp_arrays {
  // All pointers start null, so free_all can run after any mix of successful and failed
  // allocations.
  double *cost = nullptr, *rhs = nullptr, *acoef = nullptr, *lb = nullptr, *ub = nullptr;
  char *contype = nullptr;
  int *acol_beg = nullptr, *acol_len = nullptr, *arow = nullptr;
  void free_all() {
    std::free(cost), std::free(rhs), std::free(acoef), std::free(lb), std::free(ub);
    std::free(contype), std::free(acol_beg), std::free(acol_len), std::free(arow);
    *this = lp_arrays{};
  }
};

}  // namespace

// Clear a model whose load failed, keeping what a later load and the
// parameter functions need: the parameter copies and items, the six model
// parameters of the record, and fresh statistics and counter records.
void model_clear_after_failed_load(ZQmodel *m) {
  // The parameter pointers are set aside and then nulled in the model, so ZQclearModel no longer
  // finds them there. They go back in afterwards, together with the scalar settings.
  SolverPam *sp = m->SolverPam_;
  SplexPam *xp = m->SplexPam_;
  BandBPam *bp = m->BandBPam_;
  NLPPam *np = m->NLPPam_;
  GOPPam *gp = m->GOPPam_;
  IISPam *ip = m->IISPam_;
  SPPam *pp = m->SPPam_;
  PamItem *items = m->AllPamItems;
  int nitems = m->nAllPamItems;
  int objsense = m->objsense, lenlmt = m->string_lenlmt, usenames = m->use_namedata;
  int style = m->sol_report_style, loadtype = m->instruct_load_type;
  double printmul = m->obj_print_mul;
  m->SolverPam_ = nullptr, m->SplexPam_ = nullptr, m->BandBPam_ = nullptr;
  m->NLPPam_ = nullptr, m->GOPPam_ = nullptr, m->IISPam_ = nullptr, m->SPPam_ = nullptr;
  m->AllPamItems = nullptr;
  ZQclearModel(m);
  m->SolverPam_ = sp, m->SplexPam_ = xp, m->BandBPam_ = bp, m->NLPPam_ = np;
  m->GOPPam_ = gp, m->IISPam_ = ip, m->SPPam_ = pp;
  m->AllPamItems = items;
  m->nAllPamItems = nitems;
  m->objsense = objsense, m->string_lenlmt = lenlmt, m->use_namedata = usenames;
  m->sol_report_style = style, m->instruct_load_type = loadtype, m->obj_print_mul = printmul;
  model_restore_records(m);
}

// Resets both work arrays over the larger of the size in use and the capacity. An array that was
// not allocated is skipped.
void zqi_zeroout_pivact(ZQmodel *model) {
  if (!model) return;
  if (model->pivact_a)
    std::memset(model->pivact_a, 0, sizeof(int) * std::max(model->nvars, model->nvars_alloc));
  if (model->pivact_b)
    std::memset(model->pivact_b, 0, sizeof(int) * std::max(model->ncons, model->ncons_alloc));
}

// Checks all input, builds private copies, then swaps them in. An error before the commit leaves
// the model's data arrays as they were, while a statistics failure after it clears the model. The
// arrays passed in remain the caller's. panAcols, padL and padU may be null.
int model_load_lp_data(ZQmodel *model, int nCons, int nVars, int dObjSense, double dObjConst,
                       const double *padC, const double *padB, const char *pszConTypes, int nAnnz,
                       const int *paiAcols, const int *panAcols, const double *padAcoef,
                       const int *paiArows, const double *padL, const double *padU,
                       bool with_stats) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // A model with capacity but no rows or columns passes this test; its old arrays are released at
  // the commit.
  if (model->nvars > 0 || model->ncons > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (nCons < 0 || nVars < 0 || nAnnz < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  // paiAcols is required even with no columns, because paiAcols[nVars] is read below.
  if ((nVars && !padC) || (nCons && !pszConTypes) || (nCons && !padB) || (nAnnz && !paiArows) ||
      (nAnnz && !padAcoef) || !paiAcols)
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);

  // Column begins: non-negative and non-decreasing, so that every span is a
  // valid range of the entry arrays; those arrays must then hold the last begin.
  for (int j = 0; j <= nVars; ++j)
    if (paiAcols[j] < 0 || (j > 0 && paiAcols[j] < paiAcols[j - 1]))
      return model_fail(model, ZQERR_BAD_COLUMN_BEGINS);
  // This is the extent of the entry arrays, not the number of entries. Begins 0, 4, 6 with lengths
  // 2, 1 give last = 6, while nAnnz must be 3.
  const int last = paiAcols[nVars];
  // The copy below takes all last elements, gaps between columns included, so both arrays are
  // needed even when nAnnz is 0.
  if (last > 0 && (!paiArows || !padAcoef)) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nAnnz > last) return model_fail(model, ZQERR_TOTAL_NONZERO_COUNT);
  if (dObjSense != ZQ_MIN && dObjSense != ZQ_MAX)
    return model_fail(model, ZQERR_BAD_OBJECTIVE_SENSE);
  for (int i = 0; i < nCons; ++i)
    if (!row_letter_ok(pszConTypes[i])) return model_fail(model, ZQERR_BAD_CONSTRAINT_TYPE);
  long long total = 0;
  for (int j = 0; j < nVars; ++j) {
    int span = paiAcols[j + 1] - paiAcols[j];
    int len = panAcols ? panAcols[j] : span;
    // A column may be shorter than its span but not longer, or it would run into the entries of
    // the next column.
    if (panAcols && (len < 0 || len > span)) return model_fail(model, ZQERR_BAD_COLUMN_LENGTHS);
    total += len;
  }
  if (total != nAnnz) return model_fail(model, ZQERR_TOTAL_NONZERO_COUNT);
  // Needs the begins and lengths checked above, which keep k below last. The row numbers later
  // index the marker array, so one outside the range would write past it. Positions in the gaps
  // are not looked at.
  for (int j = 0; j < nVars; ++j) {
    int len = panAcols ? panAcols[j] : paiAcols[j + 1] - paiAcols[j];
    for (int k = paiAcols[j]; k < paiAcols[j] + len; ++k)
      if (paiArows[k] < 0 || paiArows[k] >= nCons)
        return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  }
  if (int rc = model_check_values(model, "objective constant", 1, &dObjConst, false)) return rc;
  if (int rc = model_check_values(model, "costs", nVars, padC, false)) return rc;
  if (int rc = model_check_values(model, "right-hand sides", nCons, padB, false)) return rc;
  if (int rc =
          model_check_column_values(model, "coefficients", nVars, paiAcols, panAcols, padAcoef))
    return rc;
  if (int rc = model_check_values(model, "lower bounds", nVars, padL, true)) return rc;
  if (int rc = model_check_values(model, "upper bounds", nVars, padU, true)) return rc;

  // Build every array first; the model is written only once all exist.
  const int nvars_alloc = std::max(1, nVars);
  lp_arrays a;
  // Zeroed because 0 means that the row has not yet been seen in the current column.
  int *marker = alloc_array<int>(static_cast<size_t>(nCons) + 1, true);
  a.cost = alloc_array<double>(nvars_alloc, true);
  a.rhs = alloc_array<double>(static_cast<size_t>(nCons) + 1, true);
  a.contype = alloc_array<char>(static_cast<size_t>(nCons) + 1, true);
  a.acol_beg = alloc_array<int>(static_cast<size_t>(nvars_alloc) + 1, true);
  a.acol_len = alloc_array<int>(nvars_alloc, true);
  a.arow = alloc_array<int>(static_cast<size_t>(last) + 1, true);
  a.acoef = alloc_array<double>(static_cast<size_t>(last) + 1, true);
  a.lb = alloc_array<double>(nvars_alloc, true);
  // Left unset, as the bounds loop fills a value for every column and the single spare element is
  // set when there are no columns.
  a.ub = alloc_array<double>(nvars_alloc, false);
  // One test covers all the allocations, since freeing a null pointer does nothing.
  if (!marker || !a.cost || !a.rhs || !a.contype || !a.acol_beg || !a.acol_len || !a.arow ||
      !a.acoef || !a.lb || !a.ub) {
    std::free(marker);
    a.free_all();
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  if (nVars) std::memcpy(a.cost, padC, sizeof(double) * nVars);
  if (nCons) {
    std::memcpy(a.rhs, padB, sizeof(double) * nCons);
    std::memcpy(a.contype, pszConTypes, nCons);
  }
  // The begins are kept as given and never moved, so unused room at the end of a column stays
  // there.
  std::memcpy(a.acol_beg, paiAcols, sizeof(int) * (nVars + 1));
  if (last > 0) {
    std::memcpy(a.arow, paiArows, sizeof(int) * last);
    std::memcpy(a.acoef, padAcoef, sizeof(double) * last);
  }
  // Merge entries of one row within a column: the first keeps the sum. The
  // marker holds position + 1 of a row's entry in the current column.
  int used = 0;
  // Example: a column beginning at 10 has rows 2, 0, 2 with values 1, 4, 5. Row 2 goes to position
  // 10 and row 0 to 11; the third entry finds marker[2] = 11 and adds 5 at position 10. The column
  // ends with values 6, 4 and length 2.
  for (int j = 0; j < nVars; ++j) {
    const int beg = a.acol_beg[j];
    const int len = panAcols ? panAcols[j] : a.acol_beg[j + 1] - beg;
    // put never gets ahead of k, so packing in place cannot overwrite an entry that is still to be
    // read.
    int put = beg;
    for (int k = beg; k < beg + len; ++k) {
      int r = a.arow[k];
      if (marker[r]) {
        a.acoef[marker[r] - 1] += a.acoef[k];
      } else {
        a.arow[put] = r;
        a.acoef[put] = a.acoef[k];
        marker[r] = put + 1;
        ++put;
      }
    }
    // Resets just the rows this column touched, which keeps the work proportional to the entries.
    // Without it the next column would add its values into this one.
    for (int k = beg; k < put; ++k) marker[a.arow[k]] = 0;
    // A sum that comes to zero still counts as an entry.
    a.acol_len[j] = put - beg;
    used += put - beg;
  }
  std::free(marker);
  for (int j = 0; j < nVars; ++j) {
    // Missing bounds become 0 below and infinity above. Given ones are cut to the range of
    // ZQ_INFINITY, so a larger magnitude is stored as exactly that value.
    a.lb[j] = padL ? std::max(padL[j], -ZQ_INFINITY) : 0.0;
    a.ub[j] = padU ? std::min(padU[j], ZQ_INFINITY) : ZQ_INFINITY;
  }
  if (nVars == 0) a.ub[0] = ZQ_INFINITY;

  // Commit. Arrays an empty model may hold from a capacity request are
  // replaced, so that every array matches the new capacities.
  for (void *p : {static_cast<void *>(model->cost), static_cast<void *>(model->rhs),
                  static_cast<void *>(model->contype), static_cast<void *>(model->acol_beg),
                  static_cast<void *>(model->acol_len), static_cast<void *>(model->arow),
                  static_cast<void *>(model->acoef), static_cast<void *>(model->lb),
                  static_cast<void *>(model->ub), static_cast<void *>(model->rng_val),
                  static_cast<void *>(model->vartype), static_cast<void *>(model->pivact_a),
                  static_cast<void *>(model->pivact_b)})
    std::free(p);
  // The load builds no replacement for these two, so the freed pointers must be cleared here.
  model->rng_val = nullptr;
  model->vartype = nullptr;
  freeQCmem(model);
  // These arrays are sized or filled for the previous model, so they are dropped and left null
  // rather than carried over.
  for (int **p : {&model->nlp_beg, &model->nlp_len, &model->nlp_pos, &model->nlp_rowcnt,
                  &model->nlp_obj_col, &model->nlp_obj_mark, &model->var_priority,
                  &model->rowname_off, &model->colname_off, &model->sc_pos}) {
    std::free(*p);
    *p = nullptr;
  }
  model->nnlp_nnz_alloc = 0;
  for (double **p : {&model->var_start, &model->mip_var_start}) {
    std::free(*p);
    *p = nullptr;
  }
  // Both were freed above; null makes zqi_zeroout_pivact skip them.
  model->pivact_a = model->pivact_b = nullptr;
  model->ncons = nCons;
  model->nvars = nVars;
  // nnz keeps the caller's count, while nnz_used is the count after merging and is smaller when a
  // column repeated a row.
  model->nnz = nAnnz;
  model->nnz_used = used;
  model->ncons_alloc = nCons;
  model->nvars_alloc = nvars_alloc;
  // The capacity is the extent of the entry arrays, gaps included; the arrays themselves have one
  // element more.
  model->nnz_alloc = last;
  // Entries are still in the order the caller gave. ZQtransposeA sorts them and sets the flag.
  model->acol_sorted = 0;
  model->objsense = dObjSense;
  model->objconst = dObjConst;
  // From here the model owns the new arrays, so free_all must not be called on them any more.
  model->cost = a.cost;
  model->rhs = a.rhs;
  model->contype = a.contype;
  model->acol_beg = a.acol_beg;
  model->acol_len = a.acol_len;
  model->arow = a.arow;
  model->acoef = a.acoef;
  model->lb = a.lb;
  model->ub = a.ub;
  model->status = ZQ_STATUS_LOADED;

  // Without statistics the caller gets a committed model for which ZQI_LoadBaseStats has not been
  // run here.
  if (!with_stats) return 0;
  int rc = ZQI_LoadBaseStats(model);
  // The arrays are already committed at this point, so undoing the load means clearing the model,
  // not freeing a.
  if (rc) {
    model_clear_after_failed_load(model);
    return model_fail(model, rc);
  }
  return 0;
}

extern "C" ZQ_API int ZQloadLPData(ZQmodel *model, int nCons, int nVars, int dObjSense,
                                   double dObjConst, const double *padC, const double *padB,
                                   const char *pszConTypes, int nAnnz, const int *paiAcols,
                                   const int *panAcols, const double *padAcoef, const int *paiArows,
                                   const double *padL, const double *padU) {
  return model_load_lp_data(model, nCons, nVars, dObjSense, dObjConst, padC, padB, pszConTypes,
                            nAnnz, paiAcols, panAcols, padAcoef, paiArows, padL, padU, true);
}

// Stores one letter per column, or drops the types when types is null. Semicontinuous columns are
// passed to ZQloadSemiContData and stored as 'C', so the stored array holds just C, B and I.
extern "C" ZQ_API int ZQloadVarType(ZQmodel *model, const char *types) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQxsolver *xs = model_xsolver(model);
  if (!types) {
    std::free(model->vartype);
    model->vartype = nullptr;
    if (model->ext_model && xs && xs->load_vartype)
      xs->load_vartype(model, model->ext_model, nullptr);
    return ZQI_LoadIntStats(model);
  }
  const int n = model->nvars;
  const bool bounds = model->lb && model->ub;
  int nS = 0;
  // Check every letter before anything changes.
  for (int j = 0; j < n; ++j) {
    char c = types[j];
    if (c == 'C' || c == 'I') continue;
    if (c == 'S') {
      ++nS;
      continue;
    }
    if (c != 'B') return model_fail(model, kBadVarType);
    // A binary column needs bounds that meet [0, 1]. Bounds -3 and 5 pass and are clipped later;
    // an upper bound of -1 or a lower bound of 2 is refused.
    if (bounds && (model->ub[j] < 0 || model->lb[j] > 1))
      return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  }
  // ZQloadSemiContData refuses a second set, so this is tested before bounds or types are touched.
  if (nS > 0 && model->nsc > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);

  // The array covers the full column capacity; places beyond the current columns hold 'C'.
  const int cap = std::max(n, model->nvars_alloc);
  char *vt = alloc_array<char>(cap, true);
  std::vector<int> sc_cols;
  std::vector<double> sc_lo, sc_up;
  try {
    // With the room reserved here, the push_back calls below cannot throw after bounds have begun
    // to change. A failure is turned into a null vt, so both kinds of memory shortage leave by the
    // same return.
    sc_cols.reserve(nS), sc_lo.reserve(nS), sc_up.reserve(nS);
  } catch (const std::bad_alloc &) {
    std::free(vt);
    vt = nullptr;
  }
  if (!vt) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  for (int j = 0; j < cap; ++j) vt[j] = 'C';
  for (int j = 0; j < n; ++j) {
    char c = types[j];
    if (c == 'B' && bounds) {
      // Clip the bounds to [0, 1]; a binary column fixed inside them is
      // kept as a continuous one.
      if (model->ub[j] > 1) model->ub[j] = 1;
      if (model->lb[j] < 0) model->lb[j] = 0;
      // For example, bounds 1 and 4 are clipped to 1 and 1, and the column is stored as 'C'.
      if (model->lb[j] == model->ub[j]) c = 'C';
    }
    if (c == 'S') {
      sc_cols.push_back(j);
      // The column's current bounds become its semicontinuous limits, with 0 and infinity standing
      // in when the model has no bound arrays.
      sc_lo.push_back(model->lb ? model->lb[j] : 0.0);
      sc_up.push_back(model->ub ? model->ub[j] : ZQ_INFINITY);
      c = 'C';
    }
    vt[j] = c;
  }
  std::free(model->vartype);
  model->vartype = vt;
  model_mip_solution_drop(model);
  if (nS > 0) {
    int rc = ZQloadSemiContData(model, nS, sc_cols.data(), sc_lo.data(), sc_up.data());
    // On failure the new types are removed too, leaving the model with no column types rather than
    // with the previous ones.
    if (rc) {
      std::free(model->vartype);
      model->vartype = nullptr;
      ZQmipdeleteSolution(&model->mipsol);
      return model_fail(model, rc);
    }
  }
  // The external model is told last, once the semicontinuous part has been accepted.
  if (model->ext_model && xs && xs->load_vartype)
    xs->load_vartype(model, model->ext_model, model->vartype);
  return ZQI_LoadIntStats(model);
}

// Records the limits of nSC semicontinuous columns in arrays the model owns, then changes the
// ordinary bounds to match. All checks and allocations come before the first change, and a second
// set is refused.
extern "C" ZQ_API int ZQloadSemiContData(ZQmodel *model, int nSC, const int *paiVars,
                                         const double *padL, const double *padU) {
  // An empty request succeeds before anything else is looked at, even with a null model.
  if (nSC == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nsc > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (!paiVars || !padL || !padU) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nSC < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  if (int rc = model_check_values(model, "semicontinuous lower values", nSC, padL, true)) return rc;
  if (int rc = model_check_values(model, "semicontinuous upper bounds", nSC, padU, true)) return rc;
  const int n = model->nvars;
  // Maps a column to its place in the list plus one, with 0 for columns that are not
  // semicontinuous. For paiVars 4, 1 this gives pos[4] = 1 and pos[1] = 2. A nonzero value also
  // reveals a duplicate while the map is being filled.
  int *pos = alloc_array<int>(n, true);
  if (!pos) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  for (int k = 0; k < nSC; ++k) {
    int j = paiVars[k];
    int rc = 0;
    if (j < 0 || j >= n)
      rc = ZQERR_COLUMN_INDEX_OUT_OF_RANGE;
    else if (pos[j])
      rc = ZQERR_INDEX_DUPLICATE;
    if (rc) {
      std::free(pos);
      return model_fail(model, rc);
    }
    pos[j] = k + 1;
  }
  int *col = alloc_array<int>(nSC, false);
  double *lo = alloc_array<double>(nSC, false);
  double *up = alloc_array<double>(nSC, false);
  if (!col || !lo || !up) {
    std::free(pos), std::free(col), std::free(lo), std::free(up);
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  // Copied, so the caller may release its arrays after the call.
  std::memcpy(col, paiVars, sizeof(int) * nSC);
  std::memcpy(lo, padL, sizeof(double) * nSC);
  std::memcpy(up, padU, sizeof(double) * nSC);
  std::free(model->sc_col), std::free(model->sc_pos), std::free(model->sc_lb);
  std::free(model->sc_ub);
  model->sc_col = col;
  model->sc_pos = pos;
  model->sc_lb = lo;
  model->sc_ub = up;
  model->nsc = model->nsc_alloc = nSC;

  // The flag is up only while the bound calls below run, and must be lowered again after them.
  model->sc_loading = 1;
  // The ordinary bounds are widened to include zero, while sc_lb keeps the lower value. With
  // limits 2 and 10, the column gets upper bound 10 and lower bound 0, and sc_lb stays 2.
  ZQmodifyUpperBounds(model, nSC, paiVars, padU);
  const double zero = 0.0;
  for (int k = 0; k < nSC; ++k)
    if (model->lb[paiVars[k]] != 0.0) ZQmodifyLowerBounds(model, 1, &paiVars[k], &zero);
  model->sc_loading = 0;

  // Existing results no longer describe the changed model, so their status is reset. A primal
  // status of unloaded is kept as it is.
  if (model->sol) {
    model->sol->model_status = ZQ_STATUS_LOADED;
    if (model->sol->primal_status != ZQ_STATUS_UNLOADED)
      model->sol->primal_status = ZQ_STATUS_UNKNOWN;
    model->sol->method = 0;
    ZQreallocateSolution(model);
  }
  // While inMIP is set, the integer solution is left in place.
  if (!(model->SplexPam_ && model->SplexPam_->inMIP)) ZQmipdeleteSolution(&model->mipsol);
  ZQfreeSolverMemory(model);
  return ZQI_LoadSEMIStats(model);
}

// Replaces the texts and name lists that are given; a null argument leaves the present one alone.
// When memory runs out, the remaining steps are skipped, but names already replaced stay replaced.
extern "C" ZQ_API int ZQloadNameData(ZQmodel *model, const char *title, const char *objname,
                                     const char *rhsname, const char *rngname, const char *bndname,
                                     char **rownames, char **colnames, char **conenames) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Every listed name must exist before anything is replaced.
  if (rownames && model->ncons > 0)
    for (int i = 0; i < model->ncons; ++i)
      if (!rownames[i]) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (colnames && model->nvars > 0)
    for (int j = 0; j < model->nvars; ++j)
      if (!colnames[j]) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (conenames && model->ncones > 0)
    for (int k = 0; k < model->ncones; ++k)
      if (!conenames[k]) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);

  int rc = 0;
  auto set_text = [&](char *&field, const char *text) {
    // rc is shared by all the calls, so after one failure the later ones do nothing.
    if (!text || rc) return;
    // The old text is freed first, so a failed allocation leaves the field null and not dangling.
    std::free(field);
    field = static_cast<char *>(std::malloc(std::strlen(text) + 1));
    if (!field) {
      rc = ZQERR_OUT_OF_MEMORY;
      return;
    }
    std::strcpy(field, text);
  };
  set_text(model->title, title);
  set_text(model->objname, objname);
  set_text(model->rhsname, rhsname);
  set_text(model->rngname, rngname);
  set_text(model->bndname, bndname);
  if (!rc && rownames && model->ncons > 0) {
    rc = model_names_store(&model->rowname_buf, &model->rowname_off, &model->rowname_size,
                           model->ncons, std::max(model->ncons, model->ncons_alloc) + 1, rownames);
    // Dropped whether or not the store succeeded, so that a lookup table for the old row names
    // does not outlive them.
    ZQfreeconHashMemory(model);
  }
  if (!rc && colnames && model->nvars > 0) {
    rc = model_names_store(&model->colname_buf, &model->colname_off, &model->colname_size,
                           model->nvars, std::max(model->nvars, model->nvars_alloc) + 1, colnames);
    ZQfreevarHashMemory(model);
  }
  if (!rc && conenames && model->ncones > 0) {
    rc = model_names_store(&model->conename_buf, &model->conename_off, &model->conename_size,
                           model->ncones, model->ncones + 1, conenames);
    ZQfreeconeHashMemory(model);
  }
  return rc ? model_fail(model, rc) : 0;
}

// Orders the entries of every column by ascending row, in time linear in rows, columns and
// entries. It spreads the matrix into row-wise work arrays and gathers it back; the model keeps
// only the column-wise form.
extern "C" ZQ_API int ZQtransposeA(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int m = model->ncons, n = model->nvars;
  if (m == 0 || n == 0) return 0;
  const size_t cap = static_cast<size_t>(model->nnz_alloc) + 1;
  // One zeroed block holds two arrays: m + 1 row starts, followed by m fill positions.
  int *start = static_cast<int *>(std::calloc(2 * static_cast<size_t>(m) + 1, sizeof(int)));
  int *cols = static_cast<int *>(std::malloc(cap * sizeof(int)));
  double *vals = static_cast<double *>(std::malloc(cap * sizeof(double)));
  if (!start || !cols || !vals) {
    std::free(start), std::free(cols), std::free(vals);
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  int *fill = start + m + 1;
  // Row i is counted in start[i + 1], so the running sum below turns counts into starts. Row
  // counts 2, 0, 1 give starts 0, 2, 2, 3.
  for (int j = 0; j < n; ++j)
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k)
      ++start[model->arow[k] + 1];
  for (int i = 0; i < m; ++i) start[i + 1] += start[i];
  // The fill positions advance during the spread, so they are a copy; the starts are needed
  // unchanged for the way back.
  for (int i = 0; i < m; ++i) fill[i] = start[i];
  for (int j = 0; j < n; ++j)
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k) {
      int p = fill[model->arow[k]]++;
      cols[p] = j;
      vals[p] = model->acoef[k];
    }
  // Lengths restart at zero and serve as write positions. Each column gets back exactly as many
  // entries as it gave, so it stays within its own space.
  for (int j = 0; j < n; ++j) model->acol_len[j] = 0;
  // Rows are visited in ascending order, which is what sorts each column: one holding rows 2, 0 is
  // rewritten as 0, 2, each value moving with its row.
  for (int i = 0; i < m; ++i)
    for (int p = start[i]; p < start[i + 1]; ++p) {
      int j = cols[p];
      int at = model->acol_beg[j] + model->acol_len[j]++;
      model->arow[at] = i;
      model->acoef[at] = vals[p];
    }
  std::free(start), std::free(cols), std::free(vals);
  model->acol_sorted = 1;
  // Cut rows in use number after the model's rows and stay at the columns'
  // ends; written but out of use, their entries were overwritten.
  if (model->mip->cutpool) model_cutpool_mark_column_edit(model, 0, nullptr);
  return 0;
}

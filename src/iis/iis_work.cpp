// The work record of one IIS filter run: filling it from the parameters and
// the model, its arrays, the model class settings (norm, elastic weight,
// tolerance), the augmented (elastic) model with its starting basis, the row
// and column priorities, putting the model back between passes, and the
// single log lines of the analysis.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "decomp/ltf.h"
#include "iis/iis.h"
#include "model/model_access.h"
#include "nlp/nlp.h"
#include "optimize/decomposition.h"

using namespace iis;

namespace {

int info_int(ZQmodel *model, int item, int *out) { return model_get_info(model, item, out); }

constexpr int kQuadBlocksItem = 11005;  // quadratic blocks of the model, the objective's included
constexpr int kBlockSearchType = 2;     // decomposition type of the block search
constexpr int kBlockPrintQuiet = 0, kBlockPrintSome = 1;

// The table is indexed by the norm's value, so its order must follow the kNorm constants up to
// kNormOneBnd. A value outside that range falls back to the free norm's name instead of reading
// past the table.
const char *norm_name(int norm) {
  static const char *const names[] = {"IIS_NORM_FREE", "IIS_NORM_ONE_OBJ", "IIS_NORM_INF_OBJ",
                                      "IIS_NORM_ONE_ORG", "IIS_NORM_ONE_BND"};
  return norm >= 0 && norm <= kNormOneBnd ? names[norm] : "IIS_NORM_FREE";
}

// ids and dst are parallel arrays: entry k of one is stored through entry k of the other. A new
// parameter needs a slot at the same position in both and a higher loop bound. The first failing
// read ends the loop, and the fields after it keep their reset values.
int read_params(ZQmodel *model, IISWork *w) {
  const int ids[] = {ZQ_IPARAM_IIS_METHOD,      ZQ_IPARAM_IIS_USE_SFILTER, ZQ_IPARAM_IIS_USE_EFILTER,
                     ZQ_IPARAM_IIS_USE_GOP,     ZQ_IPARAM_IIS_INFEAS_NORM, ZQ_IPARAM_IIS_PRINT_LEVEL,
                     ZQ_IPARAM_IIS_ANALYZE_LEVEL};
  int *dst[] = {&w->method, &w->use_sfilter, &w->use_efilter, &w->use_gop,
                &w->norm,   &w->print_level, &w->level};
  for (int k = 0; k < 7; ++k)
    if (int rc = model_get_int_param(model, ids[k], dst[k])) return rc;
  return 0;
}

int read_sizes(ZQmodel *model, IISWork *w) {
  // Paired by position with dst below, 16 entries each; swapping two entries in only one list
  // would silently exchange two counts.
  const int items[] = {ZQ_IINFO_NUM_VARS,      ZQ_IINFO_NUM_CONS,      ZQ_IINFO_NUM_NONZ,
                       ZQ_IINFO_NUM_QC_NONZ,   ZQ_IINFO_NUM_NLP_NONZ,  ZQ_IINFO_NUM_BIN,
                       ZQ_IINFO_NUM_INT,       ZQ_IINFO_NUM_NLPOBJ_NONZ, ZQ_IINFO_NUM_CONE_NONZ,
                       ZQ_IINFO_NUM_NLP_CONS,  kQuadBlocksItem,        ZQ_IINFO_NUM_VARS_CARD,
                       ZQ_IINFO_NUM_VARS_SOS1, ZQ_IINFO_NUM_VARS_SOS2, ZQ_IINFO_NUM_VARS_SOS3,
                       ZQ_IINFO_NUM_VARS_SCONT};
  int *dst[] = {&w->ncols, &w->nrows,     &w->nnonz, &w->nqc_nonz, &w->nnlp_nonz, &w->nbin,
                &w->nint,  &w->nnlpobj_nonz, &w->ncone_nonz, &w->nnlp_rows, &w->nqc_rows,
                &w->ncard, &w->nsos1, &w->nsos2, &w->nsos3, &w->nscont};
  for (int k = 0; k < 16; ++k)
    if (int rc = info_int(model, items[k], dst[k])) return rc;
  return 0;
}

}  // namespace

// Formats into w->logbuf, so each printed message overwrites the previous one. Messages whose
// level exceeds print_level are dropped before any formatting. The text goes to the model's log
// when a callback is installed, otherwise to stdout, flushed at once.
int iis_com_logger(IISWork *w, int level, const char *fmt, ...) {
  if (!w || level > w->print_level) return 0;
  va_list ap;
  va_start(ap, fmt);
  int len = std::vsnprintf(w->logbuf, sizeof w->logbuf, fmt, ap);
  va_end(ap);
  if (len < 0) return 0;
  if (w->model && w->model->cb_log) {
    // The finished text is passed as an argument to "%s", so a percent sign in a row name is not
    // taken as a format directive.
    ZQlogmod(w->model, 1, "%s", w->logbuf);
  } else {
    std::fputs(w->logbuf, stdout);
    std::fflush(stdout);
  }
  // vsnprintf returns the length the full text would have needed, so the result is clipped to what
  // the buffer can hold, without the terminating zero.
  return std::min(len, static_cast<int>(sizeof w->logbuf) - 1);
}

// Resets the whole record, so it must run before any other function fills it. The parameters are
// read right after the reset because the warnings below depend on print_level and level.
int iis_com_init_uinfo(ZQmodel *model, IISWork *w) {
  *w = IISWork();
  w->model = model;
  if (int rc = read_params(model, w)) return rc;
  w->mask_cols = (w->level & kMaskCols) ? 1 : 0;
  if (w->mask_cols) iis_com_logger(w, 1, "\nWarning: Non-IIS columns will be masked by IIS rows...");
  if (int rc = model_get_int_param(model, ZQ_IPARAM_NLP_CONVEX, &w->is_convex)) return rc;
  if (w->is_convex == 0)
    iis_com_logger(w, 1, "\nWarning: Model is nonconvex, sensitivity filter will be disabled...");
  if (int rc = read_sizes(model, w)) return rc;
  // Precedence makes this a test of the sum: the flag is set when at least one variable is in a
  // cardinality or SOS set.
  w->has_sets = w->ncard + w->nsos1 + w->nsos2 + w->nsos3 > 0;
  w->nsets = model->nsets;
  w->nsemicont = model->nsc;
  // The count read from the model includes a nonlinear objective, which is not a row. With 4
  // counted and nonlinear nonzeros in the objective, 3 rows remain to be listed by
  // iis_list_nlp_rows.
  if (model->nnlp_obj_nnz > 0 && w->nnlp_rows > 0) --w->nnlp_rows;
  // Clearing the bit here is what keeps iis_com_alloc_vec from starting the block search on a
  // model with nonlinear, cone or quadratic nonzeros.
  if (w->nnlp_nonz + w->ncone_nonz + w->nqc_nonz != 0 && (w->level & kRankDecomp)) {
    w->level &= ~kRankDecomp;
    iis_com_logger(w, 1, "\nWarning: Model is nonlinear, decomposition analysis is disabled...");
  }
  // Kept because iis_com_set_augmod sets the model's constant to zero.
  w->objconst0 = model->objconst;
  w->user_cb = model->cb_progress;
  w->user_cbdata = model->cb_progress_data;
  w->first_solve = 1;
  // A negative value means no focus block; iis_com_set_rpri then keeps all rows as candidates.
  w->focus_block = -1;
  if (w->nbin + w->nint == 0 && (w->level & kInts)) {
    w->level &= ~kInts;
    iis_com_logger(w, 1, "\nWarning: Model is continuous, integrality analysis is disabled...");
  }
  // The LTF order wins when both ranking bits are set; 0 leaves the rows in index order unless the
  // host's priorities or the additive method decide.
  w->rank_mode = (w->level & kRankLtf) ? 2 : (w->level & kRankNnz) ? 1 : 0;
  return 0;
}

// Collects, in ascending order, the rows with at least one nonlinear nonzero. nlp_found counts all
// of them, but the list stops at nnlp_rows entries, so the caller can detect a mismatch without
// the list outgrowing the expected size.
int iis_list_nlp_rows(ZQmodel *model, IISWork *w, int *nlp_found) {
  *nlp_found = 0;
  w->nlp_rows.clear();
  if (!model->nlp_rowcnt) return ZQERR_INTERNAL_ERROR;
  for (int i = 0; i < model->ncons; ++i) {
    if (model->nlp_rowcnt[i] <= 0) continue;
    ++*nlp_found;
    if (static_cast<int>(w->nlp_rows.size()) < w->nnlp_rows) w->nlp_rows.push_back(i);
  }
  return 0;
}

// On entry nqc_rows must still include the objective's block, as read from the model. With qc_row
// = {-1, 3, 5} the count drops from 3 to 2 and the list becomes {3, 5}. Because the count is
// changed here, a second call on the same record would fail the size check whenever the objective
// is quadratic.
int iis_list_qc_rows(ZQmodel *model, IISWork *w) {
  w->qc_rows.clear();
  if (w->nqc_rows != model->nqcrows || !model->qc_row) return ZQERR_INTERNAL_ERROR;
  // Bounded by the model's own count, since w->nqc_rows shrinks inside the loop.
  for (int b = 0; b < model->nqcrows; ++b) {
    if (model->qc_row[b] < 0) --w->nqc_rows;  // the objective's block is no row
    else w->qc_rows.push_back(model->qc_row[b]);
  }
  return 0;
}

// Needs the sizes and level bits from iis_com_init_uinfo. Errors from the row lists and the LTF
// search end the setup; a failed block search does not.
int iis_com_alloc_vec(IISWork *w) {
  ZQmodel *model = w->model;
  const int m = w->nrows, n = w->ncols;
  w->cost0.assign(n, 0.0);
  w->lower0.assign(n, 0.0);
  w->upper0.assign(n, 0.0);
  if (w->nnlp_rows > 0) {
    int found = 0;
    if (int rc = iis_list_nlp_rows(model, w, &found)) return rc;
    // A mismatch is only logged; the run goes on with the rows that were listed.
    if (found != w->nnlp_rows)
      ZQlogmod(model, 1, "\nError: IIS finder's nonlinear-row count does not match");
    ZQlogmod(model, 1, "\nDetected %d nonlinear rows", w->nnlp_rows);
  }
  if (w->nqc_rows > 0) {
    if (int rc = iis_list_qc_rows(model, w)) return rc;
    ZQlogmod(model, 1, "\nDetected %d quadratic rows", w->nqc_rows);
  }
  // Sized for the largest augmented model. Rows: m of the model plus up to 2m link rows under the
  // infinity norm. Columns: n structural, one elastic per row, a second for each equality row (at
  // most m) and one shared maximum column.
  w->row_basis.assign(3 * m + 1, 0);
  w->col_basis.assign(n + 2 * m + 1, 0);
  if (w->level & kRankLtf) {
    w->rowpos.assign(m, 0);
    w->colpos.assign(n, 0);
    w->roworder.assign(m, 0);
    w->colorder.assign(n, 0);
    if (int rc = ltf_find(model, w->colorder.data(), w->roworder.data(), w->colpos.data(),
                          w->rowpos.data()))
      return rc;
  }
  // On failure focus_block is still -1, so the analysis continues on the full model after the
  // warning.
  if (w->level & kRankDecomp) {
    w->row_block.assign(m, 0);
    w->col_block.assign(n, 0);
    if (int rc = iis_com_get_block_structure(model, w))
      iis_com_logger(w, 1, "\nWarning: decomposition analysis failed (error: %d)", rc);
  }
  // col_list and row_list are identity index lists, handed to the bulk modify calls that touch all
  // structural columns or rows.
  w->col_list.resize(n + 1);
  for (int j = 0; j < n; ++j) w->col_list[j] = j;
  w->row_list.resize(m + 1);
  for (int i = 0; i < m; ++i) w->row_list[i] = i;
  w->row_aux.assign(m + 1, 0);
  w->work_vals.assign(n + 2 * m + 1, 0.0);
  w->elastic_cols.assign(n + 2 * m + 1, 0);
  w->eq_rows.assign(m + 1, 0);
  w->row_type0.assign(m + 1, 0);
  w->col_type0.assign(n + 1, 0);
  w->row_nodes.assign(m, vec_info{0, 0, 0});
  w->col_nodes.assign(n, vec_info{0, 0, 0});
  if (w->nsets > 0) w->set_nodes.assign(w->nsets, vec_info{0, 0, 0});
  return 0;
}

namespace {

// Solves one block's sub-model; `infeasible` tells whether it was.
int solve_block(ZQmodel *model, int b, int *nrows, bool *infeasible) {
  int rc = 0;
  ZQmodel *sub = ZQcreateModel(model->env, &rc);
  if (!sub) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  *infeasible = false;
  *nrows = 0;
  int ncols = 0, ncont = 0, status = 0;
  // From here each step runs only while rc is 0, so the first failure skips the rest but still
  // reaches ZQdeleteModel and the sub-model is released.
  if (!rc) rc = ZQIgetSubmodel(model, sub, b, 0);
  if (!rc) rc = ZQsetModelIntParameter(sub, ZQ_IPARAM_SOLVER_IUSOL, 1);
  if (!rc) rc = ZQsetModelIntParameter(sub, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  if (!rc) rc = ZQsetModelIntParameter(sub, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  if (!rc) rc = model_get_info(sub, ZQ_IINFO_NUM_VARS, &ncols);
  if (!rc) rc = model_get_info(sub, ZQ_IINFO_NUM_CONS, nrows);
  // A block without columns or without rows is not solved and counts as not infeasible.
  if (!rc && ncols > 0 && *nrows > 0) {
    rc = model_get_info(sub, ZQ_IINFO_NUM_CONT, &ncont);
    // Blocks with only continuous variables go to the continuous solver; a single integer variable
    // sends the block to the MIP solver.
    if (!rc) rc = ncont == ncols ? ZQoptimize(sub, ZQ_METHOD_FREE, &status) : ZQsolveMIP(sub, &status);
    // A numerical error is no proof of infeasibility: such a block is not a focus.
    *infeasible = !rc && (status == kStInfeasible || status == kStLocalInfeasible);
  }
  ZQdeleteModel(&sub);
  return rc;
}

}  // namespace

// Splits the model into blocks, solves each from number 1 up and picks the infeasible one with the
// fewest rows as the focus. row_block and col_block must already be sized. If blocks 2, 5 and 7
// are infeasible with 40, 12 and 12 rows, the focus moves from 2 to 5 and stays there, since a tie
// does not replace it.
int iis_com_get_block_structure(ZQmodel *model, IISWork *w) {
  int saved_print = 0;
  // The caller's print level is saved here and put back before either error return below.
  model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &saved_print);
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL,
                         w->print_level > 1 ? kBlockPrintSome : kBlockPrintQuiet);
  int rc = ZQfindBlockStructure(model, 0, kBlockSearchType);
  if (!rc)
    rc = ZQgetBlockStructure(model, &w->nblocks, w->row_block.data(), w->col_block.data(),
                             &w->block_kind);
  int best = -1, best_rows = 0x7fffffff;
  for (int b = 1; !rc && b < w->nblocks; ++b) {
    int nrows = 0;
    bool infeasible = false;
    rc = solve_block(model, b, &nrows, &infeasible);
    if (rc || !infeasible) continue;
    // All infeasible blocks found are recorded, not just the one that becomes the focus.
    w->infeas_blocks.push_back(b);
    if (best < 0 || nrows < best_rows) {
      best = b;
      best_rows = nrows;
      iis_com_logger(w, 1, "\nBlock %d is found to be infeasible and selected as the focus.", b);
    }
  }
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, saved_print);
  // A solver error leaves focus_block untouched, even if an infeasible block had already been
  // found.
  if (rc) return rc;
  w->focus_block = best;
  if (best < 0) {
    iis_com_logger(w, 1, "\nWarning: None of the independent blocks are found infeasible.");
    iis_com_logger(w, 1, "\nWarning: Standard method will be resumed.");
    // Finding no infeasible block is also reported as an error, which iis_com_alloc_vec turns into
    // a warning.
    return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

namespace {

// The norm in force and the elastic weight for the method (0 when refused).
int settle_norm(IISWork *w) {
  const int given = w->norm;
  switch (w->method) {
    case kMethodGbs:
      // This method works with a unit cost or with bounds on the elastic columns; a free choice
      // becomes the bound norm.
      if (given == kNormInfObj || given == kNormOneOrg) return ZQERR_NOT_SUPPORTED;
      w->norm = given == kNormOneObj ? kNormOneObj : kNormOneBnd;
      break;
    case kMethodDfbs:
      if (given == kNormInfObj) return ZQERR_NOT_SUPPORTED;
      w->norm = given == kNormFree ? kNormOneBnd : given;
      break;
    case kMethodElastic:
      if (given != kNormFree && given != kNormOneObj) return ZQERR_NOT_SUPPORTED;
      w->norm = kNormOneObj;
      break;
    default:
      // The remaining methods keep an explicit choice. A free one relaxes the original rows for
      // integer models or the global solver, and uses elastic costs otherwise.
      if (given == kNormFree) w->norm = (w->is_mip || w->use_gop) ? kNormOneOrg : kNormOneObj;
      break;
  }
  // Only the objective norm prices the elastic columns one by one. The bound norm holds them at
  // zero by their upper bounds, and the infinity norm prices the shared maximum column instead.
  w->elastic_cost = w->norm == kNormOneObj ? 1.0 : 0.0;
  return 0;
}

}  // namespace

// Fixes the model class, norm, tolerance and filter, and for a pure LP reads the current basis.
// The result of that read goes out through basis_code and not as the return value, because a
// missing basis does not stop the analysis: iis_com_set_augbas just skips loading one.
int iis_com_set_uinfo(ZQmodel *model, IISWork *w, int *basis_code) {
  int rc = 0, code = 0;
  const ZQiisinfo *info = model->iisinfo;
  if (info) {
    w->is_lp = info->is_lp;
    w->is_qcp = info->is_qcp;
    w->is_nlp = info->is_nlp;
    w->is_mip = info->is_mip;
    w->is_cone = info->is_cone;
  }
  // Checked before settle_norm, whose default branch would accept the infinity norm for any model
  // class.
  if (w->norm == kNormInfObj && (w->is_nlp || w->is_qcp || w->is_cone)) {
    iis_com_logger(w, 2, "\nError: L-inf norm is not supported for the given model type...\n");
    rc = ZQERR_NOT_SUPPORTED;
  }
  if (!rc) rc = settle_norm(w);
  if (!rc) {
    // slack_start uses this tolerance to decide which rows are violated.
    model_get_dou_param(model, w->is_nlp ? ZQ_DPARAM_NLP_FEASTOL : ZQ_DPARAM_SOLVER_FEASTOL,
                        &w->feas_tol);
    const char *mi = w->is_mip ? "MI" : "";
    if (w->is_nlp)
      iis_com_logger(w, 2, "\nDefaulted to %s for %sNLP...\n", norm_name(w->norm), mi);
    else if (w->is_qcp)
      iis_com_logger(w, 2, "\nDefaulted to %s for %sQCP...\n", norm_name(w->norm), mi);
    else if (w->is_cone)
      iis_com_logger(w, 2, "\nDefaulted to %s for %sSOCP...\n", norm_name(w->norm), mi);
    else if (w->is_mip)
      iis_com_logger(w, 2, "\nDefaulted to %s for MIP...\n", norm_name(w->norm));
    else if (!w->is_lp) {
      iis_com_logger(w, 2, "\nUnknown model type.\n");
      rc = ZQERR_INTERNAL_ERROR;
    } else {
      code = ZQgetBasis(model, w->col_basis.data(), w->row_basis.data());
    }
  }
  // The filter is switched off for nonlinear, integer and nonconvex quadratic models.
  if (!rc && (w->is_nlp || w->is_mip || (w->is_qcp && !w->is_convex)) && w->use_sfilter) {
    w->use_sfilter = 0;
    iis_com_logger(w, 2, "\nDisabled sensitivity filter...\n");
    if (w->norm == kNormOneBnd) w->elastic_cost = 0.0;
  }
  if (!rc && w->use_gop) iis_com_logger(w, 2, "\nEnabled GOP solver...\n");
  // Makes the record reachable from the model, unless its ius flag is set. This also happens when
  // rc is nonzero, so w must outlive that pointer.
  if (model->iisinfo && !w->ius) model->iisinfo->work = w;
  if (basis_code) *basis_code = code;
  return rc;
}

// Turns the model into its elastic form, in which each row can be violated at a price or through a
// bound. Column n+k relaxes row k, and column n+m+p relaxes the p-th equality row in the other
// direction. iis_second_elastic, set_elastic and set_links compute their indices from this layout,
// so it must not change on its own.
int iis_com_set_augmod(ZQmodel *model, IISWork *w) {
  const int m = w->nrows, n = w->ncols;
  std::vector<double> zero(n, 0.0);
  // With the original costs and constant gone, the objective measures only the elastic part.
  if (n > 0 && ZQmodifyObjective(model, n, w->col_list.data(), zero.data()))
    return ZQERR_INTERNAL_ERROR;
  ZQmodifyObjConstant(model, 0.0);
  // This norm relaxes the original rows themselves, so no columns are added and augmented stays
  // unset.
  if (w->norm == kNormOneOrg) return 0;
  // The rows are collected in ascending order, which the binary search in iis_second_elastic
  // relies on.
  w->neq = 0;
  for (int i = 0; i < m; ++i)
    if (model->contype[i] == 'E') w->eq_rows[w->neq++] = i;
  w->nelastic = m + w->neq;
  const int ne = w->nelastic;
  const bool maxcol = w->norm == kNormInfObj;
  const int nadd = ne + (maxcol ? 1 : 0);
  std::vector<int> beg(nadd + 1), rows;
  std::vector<double> coef, cost(nadd), lb(nadd, 0.0), ub(nadd);
  const double weight = w->norm == kNormInfObj ? 0.0 : w->elastic_cost;
  // Under the bound norm the elastic columns start fixed at zero, so every row is enforced until
  // iis_drop_row opens its bound.
  const double upper = w->norm == kNormOneBnd ? 0.0 : kInf;
  // For n = 4 and rows of types L, E, G, neq is 1 and nelastic is 4. Columns 4, 5 and 6 get -1 in
  // row 0, -1 in row 1 and +1 in row 2; column 7 gets +1 in row 1, so the equality can be missed
  // on either side.
  for (int k = 0; k < ne; ++k) {
    beg[k] = static_cast<int>(rows.size());
    const int row = k < m ? k : w->eq_rows[k - m];
    const char t = model->contype[row];
    rows.push_back(row);
    coef.push_back(k >= m ? 1.0 : (t == 'G' ? 1.0 : -1.0));  // a free row's column counts like 'L'
    cost[k] = weight;
    ub[k] = upper;
    w->elastic_cols[k] = n + k;
  }
  // The shared column has no entry in the original rows; it appears only in the link rows added
  // below.
  if (maxcol) {
    beg[ne] = static_cast<int>(rows.size());
    cost[ne] = 1.0;
    ub[ne] = kInf;
  }
  beg[nadd] = static_cast<int>(rows.size());
  if (ZQaddVariables(model, nadd, nullptr, nullptr, beg.data(), nullptr, coef.data(), rows.data(),
                     cost.data(), lb.data(), ub.data()))
    return ZQERR_INTERNAL_ERROR;
  // Set once the columns exist, since iis_com_restore_org uses it to decide whether there are
  // elastic columns to reset.
  w->augmented = true;
  if (!maxcol) return 0;
  // Link row m+k states that elastic column n+k minus the shared column is at most 0, so the
  // shared column is at least as large as every elastic value whose link is active.
  std::vector<int> rbeg(ne + 1), rcols;
  std::vector<double> rcoef, rhs(ne, 0.0);
  std::vector<char> types(ne + 1, 'L');
  types[ne] = 0;
  for (int k = 0; k < ne; ++k) {
    rbeg[k] = static_cast<int>(rcols.size());
    rcols.push_back(n + k);
    rcoef.push_back(1.0);
    rcols.push_back(n + ne);
    rcoef.push_back(-1.0);
  }
  rbeg[ne] = static_cast<int>(rcols.size());
  if (ZQaddConstraints(model, ne, types.data(), nullptr, rbeg.data(), rcoef.data(), rcols.data(),
                       rhs.data()))
    return ZQERR_INTERNAL_ERROR;
  return 0;
}

namespace {

// The point the nonlinear sub-solves start from: the host's start point, else
// the last primal point, else zero, on the structural columns; each elastic
// column takes the violation of its row there, so the augmented model starts
// feasible.
int slack_start(ZQmodel *model, IISWork *w) {
  // nvars already includes the elastic columns here, so x covers the whole augmented model and its
  // elastic part starts at zero.
  const int n = w->ncols, m = w->nrows, ntot = model->nvars;
  std::vector<double> x(ntot, 0.0), slack(model->ncons > 0 ? model->ncons : 1, 0.0);
  if (w->had_start) std::copy(w->start0.begin(), w->start0.end(), x.begin());
  else if (model->sol && model->sol->x) std::copy(model->sol->x, model->sol->x + n, x.begin());
  int errors = 0, nviol = 0;
  // Taken while the elastic columns are still zero, so the slacks show the violation of the
  // structural point alone.
  ZQcalSlacks(model, x.data(), slack.data(), &errors, 0, 0);
  do_slack_feas2(model, slack.data(), &nviol);
  const double t = w->feas_tol;
  for (int r = 0; r < m && r < w->nelastic; ++r) {
    const double sr = slack[r];
    const int first = w->elastic_cols[r];
    // Uses the saved types, so row_type0 must be filled before this runs; an entry still at 0
    // matches no case and leaves its elastic column at zero.
    switch (w->row_type0[r]) {
      case 'L':
        x[first] = sr < -t ? -sr : 0.0;
        break;
      case 'G':
        x[first] = sr > t ? sr : 0.0;
        break;
      case 'E': {
        const int second = iis_second_elastic(w, r);
        // A slack of -0.5 gives the first column 0.5 and the second 0; a slack of +0.5 does the
        // reverse. Within the tolerance both stay 0.
        x[first] = sr < -t ? -sr : 0.0;
        if (second >= 0) x[second] = sr > t ? sr : 0.0;
        break;
      }
      default:
        break;
    }
  }
  ZQcalSlacks(model, x.data(), slack.data(), &errors, 0, 0);
  if (int rc = ZQloadVarStartPoint(model, x.data())) return rc;
  // Tells iis_restore_start that the model's start point was replaced.
  w->start_set = true;
  return 0;
}

}  // namespace

// Must follow iis_com_set_augmod, because it fills entries for the columns and rows added there.
// Integer models get no starting information.
int iis_com_set_augbas(ZQmodel *model, int basis_code, IISWork *w) {
  if (w->is_mip) return 0;
  if (w->is_lp) {
    const int n = w->ncols, m = w->nrows;
    if (w->norm != kNormOneOrg) {
      const int ncolumns = w->nelastic + (w->norm == kNormInfObj ? 1 : 0);
      // The basis read by iis_com_set_uinfo covers only the original columns and rows; the added
      // ones need entries of their own before the basis matches the augmented model.
      for (int k = 0; k < ncolumns; ++k) w->col_basis[n + k] = -1;
      if (w->norm == kNormInfObj)
        for (int r = 0; r < w->nelastic; ++r) w->row_basis[m + r] = 0;
    }
    if (basis_code != 0) {
      // No basis was read: the solver starts from its own.
      int status = model->sol ? model->sol->model_status : 0;
      iis_com_logger(w, 2, "\nSolution status = %d. No basis information is available.\n", status);
      return 0;
    }
    return ZQloadBasis(model, w->col_basis.data(), w->row_basis.data());
  }
  // Without elastic columns, or with the global solver, no start point is prepared.
  if (!w->use_gop && w->norm != kNormOneOrg) return slack_start(model, w);
  return 0;
}

void iis_restore_start(ZQmodel *model, IISWork *w) {
  if (!w->start_set && !w->had_start) return;
  if (model->nvars != w->ncols) return;  // the model is not back to its own columns
  // Puts back the host's start point, or passes null when the host had given none.
  ZQloadVarStartPoint(model, w->had_start ? w->start0.data() : nullptr);
  w->start_set = false;
}

// Builds the candidate list in test order. Host priorities come first, then constraint properties
// for the additive method, then the LTF position, then the nonzero count, and the row index if
// none applies. With a focus block, iis_com_set_augmod must have run already, as dropping a row
// changes its elastic columns under most norms.
int iis_com_set_rpri(ZQmodel *model, IISWork *w) {
  const int m = w->nrows;
  ZQlogmod(model, w->print_level > 0, "\nSetting row priorities for IIS analysis");
  constexpr int kNoProperty = -2147483647;
  bool sort = false;
  for (int i = 0; i < m; ++i) {
    int pri = i;
    if (model->iis_row_priority) {
      pri = model->iis_row_priority[i];
      sort = true;
    } else if (w->method == kMethodAdditive) {
      int prop = 0;
      // Rows without a readable, nonzero property get a value near the bottom of the int range and
      // so sort last. Properties 1, 2 and 3 give -2, -2 and -6, so the first two tie.
      if (ZQgetConstraintProperty(model, i, &prop) || prop == 0)
        pri = kNoProperty;
      else
        pri = prop == 2 ? -2 : -2 * prop;
      sort = true;
    } else if (w->rank_mode == 2) {
      pri = w->rowpos[i];
    } else if (w->rank_mode == 1) {
      int nnz = 0;
      ZQgetLPConstraintDatai(model, i, nullptr, nullptr, &nnz, nullptr, nullptr);
      pri = nnz;
      sort = true;
    }
    w->row_nodes[i] = vec_info{i, pri, kCandidate};
  }
  if (sort) {
    // Highest priority first; the stable sort keeps tied rows in index order.
    std::stable_sort(w->row_nodes.begin(), w->row_nodes.end(),
                     [](const vec_info &a, const vec_info &b) { return a.priority > b.priority; });
    // After sorting, the list position carries the order and the priority field holds the row
    // index. Nonzero counts 3, 7, 7 for rows 0, 1, 2 give the order 1, 2, 0 with those same
    // numbers as priorities.
    for (auto &e : w->row_nodes) e.priority = e.index;
  }
  if (w->focus_block >= 0 && model->iisinfo) {
    // Rows outside the focus block leave the model before the first test.
    for (auto &e : w->row_nodes)
      if (w->row_block[e.index] != w->focus_block) {
        // The row is relaxed in the model, marked removed in the list and moved between the
        // counters together, so the three stay in step.
        iis_drop_row(model, w, e.index);
        e.state = kRemoved;
        ++model->iisinfo->ndrop_rows;
        --model->iisinfo->act_node;
      }
  }
  return 0;
}

// Without host priorities, column j gets -j, so the descending sort leaves the columns in index
// order; the sets are treated the same way.
int iis_com_set_cpri(ZQmodel *model, IISWork *w) {
  ZQlogmod(model, w->print_level > 0, "\nSetting column priorities for IIS analysis");
  for (int j = 0; j < w->ncols; ++j)
    w->col_nodes[j] = vec_info{j, model->iis_col_priority ? model->iis_col_priority[j] : -j, 0};
  auto by_priority = [](const vec_info &a, const vec_info &b) { return a.priority > b.priority; };
  std::stable_sort(w->col_nodes.begin(), w->col_nodes.end(), by_priority);
  for (int k = 0; k < static_cast<int>(w->set_nodes.size()); ++k) w->set_nodes[k] = vec_info{k, -k, 0};
  std::stable_sort(w->set_nodes.begin(), w->set_nodes.end(), by_priority);
  return 0;
}

// Brings the model back to its state after iis_com_set_augmod: the elastic columns stay, but rows
// relaxed by iis_drop_row are enforced again. lower and upper must hold n bounds each. All steps
// are tried even after a failure, and the first error code is returned.
int iis_com_restore_org(ZQmodel *model, const double *lower, const double *upper, IISWork *w) {
  const int n = w->ncols, m = w->nrows, ne = w->nelastic;
  int rc = 0;
  auto first = [&rc](int r) {
    if (!rc) rc = r;
  };
  if (w->augmented && (w->norm == kNormOneBnd || w->norm == kNormOneObj)) {
    std::vector<double> vals(ne, w->norm == kNormOneBnd ? 0.0 : kInf);
    if (w->norm == kNormOneObj) {
      // Needed because iis_drop_row sets the cost of a dropped row's elastic columns to zero.
      std::vector<double> cost(ne, w->elastic_cost);
      first(ZQmodifyObjective(model, ne, w->elastic_cols.data(), cost.data()));
    }
    first(ZQmodifyUpperBounds(model, ne, w->elastic_cols.data(), vals.data()));
  }
  if (n > 0) {  // every norm: a pass may have removed structural bounds
    first(ZQmodifyLowerBounds(model, n, w->col_list.data(), lower));
    first(ZQmodifyUpperBounds(model, n, w->col_list.data(), upper));
  }
  if (w->augmented && w->norm == kNormInfObj) {
    std::vector<int> rows(ne);
    std::vector<char> types(ne + 1, 'L');
    for (int r = 0; r < ne; ++r) rows[r] = m + r;
    // Reactivates the link rows, which iis_drop_row had turned free.
    first(ZQmodifyConstraintType(model, ne, rows.data(), types.data()));
  }
  for (int k = 0; k < model->nsets; ++k) first(ZQsetSETSStatei(model, k, 1));
  // Types are written back only once they have been saved; before that row_type0 holds zeros.
  if (m > 0 && w->data_saved)
    first(ZQmodifyConstraintType(model, m, w->row_list.data(), w->row_type0.data()));
  if (n > 0 && w->data_saved && model->vartype)
    first(ZQmodifyVariableType(model, n, w->col_list.data(), w->col_type0.data()));
  return rc;
}

int ENABLE_ROW(ZQmodel *model, int row, char type) {
  char t[2] = {type, 0};
  return ZQmodifyConstraintType(model, 1, &row, t);
}

// Type 'N' makes the row free but leaves it in the model, so the other rows keep their indices.
int DISABLE_ROW(ZQmodel *model, int row) { return ENABLE_ROW(model, row, 'N'); }

// A failed lookup and an empty name both give "NA", so the result can always be printed. buf
// belongs to the caller and must be large enough for the name.
const char *iis_row_name(ZQmodel *model, int row, char *buf) {
  buf[0] = 0;
  if (ZQgetConstraintNamei(model, row, buf) || !buf[0]) std::strcpy(buf, "NA");
  return buf;
}

const char *iis_col_name(ZQmodel *model, int col, char *buf) {
  buf[0] = 0;
  if (ZQgetVariableNamej(model, col, buf) || !buf[0]) std::strcpy(buf, "NA");
  return buf;
}

// Returns the column index of an equality row's second elastic column, or -1 for other rows. With
// n = 4, m = 3 and eq_rows starting with 1, row 1 gives 4 + 3 + 0 = 7.
int iis_second_elastic(const IISWork *w, int row) {
  if (w->neq == 0) return -1;
  // Only the first neq entries are filled; the vector itself is allocated for m + 1.
  auto end = w->eq_rows.begin() + w->neq;
  auto it = std::lower_bound(w->eq_rows.begin(), end, row);
  if (it == end || *it != row) return -1;
  return w->ncols + w->nrows + static_cast<int>(it - w->eq_rows.begin());
}

namespace {

// Changes the elastic columns of a row: cost or upper bound to `value`.
int set_elastic(ZQmodel *model, IISWork *w, int row, bool cost, double value) {
  // Both columns of an equality row must change together, or the row would stay enforced in one
  // direction.
  int cols[2] = {w->ncols + row, iis_second_elastic(w, row)};
  const int count = cols[1] >= 0 ? 2 : 1;
  double vals[2] = {value, value};
  return cost ? ZQmodifyObjective(model, count, cols, vals)
              : ZQmodifyUpperBounds(model, count, cols, vals);
}

// The link rows of a row under the infinity norm.
int set_links(ZQmodel *model, IISWork *w, int row, char type) {
  int rc = ENABLE_ROW(model, w->nrows + row, type);
  const int second = iis_second_elastic(w, row);
  // Elastic column n+k belongs to link row m+k, hence the shift: with n = 4 and m = 3, column 7
  // has link row 6.
  if (!rc && second >= 0) rc = ENABLE_ROW(model, second - w->ncols + w->nrows, type);
  return rc;
}

// For the cost and bound norms a solver code is logged and replaced by the internal error code;
// other norms pass it through unchanged.
int report_change(IISWork *w, int rc) {
  if (!rc) return 0;
  if (w->norm == kNormOneObj || w->norm == kNormOneBnd) {
    iis_com_logger(w, 2, "\nUnable to modify model data...\n");
    return ZQERR_INTERNAL_ERROR;
  }
  return rc;
}

}  // namespace

// Stops a row from taking part without deleting it. Depending on the norm, its violation becomes
// free of cost, its elastic columns are cut loose from the shared maximum, the row itself becomes
// free, or its elastic columns lose their zero upper bound.
int iis_drop_row(ZQmodel *model, IISWork *w, int row) {
  char name[512];
  // The level is tested first so that the name lookup is skipped when nothing would be printed.
  if (w->print_level >= 9) iis_com_logger(w, 9, "\nDisabling row %d [%s]", row, iis_row_name(model, row, name));
  switch (w->norm) {
    case kNormOneObj:
      return report_change(w, set_elastic(model, w, row, true, 0.0));
    case kNormInfObj:
      return set_links(model, w, row, 'N');
    case kNormOneOrg:
      return DISABLE_ROW(model, row);
    default:
      return report_change(w, set_elastic(model, w, row, false, kInf));
  }
}

// Undoes iis_drop_row case by case, so a change to one switch needs its counterpart in the other.
// The original-row norm depends on row_type0 holding the saved type.
int iis_restore_row(ZQmodel *model, IISWork *w, int row) {
  char name[512];
  if (w->print_level >= 9) iis_com_logger(w, 9, "\nEnabling row %d [%s]", row, iis_row_name(model, row, name));
  switch (w->norm) {
    case kNormOneObj:
      return report_change(w, set_elastic(model, w, row, true, w->elastic_cost));
    case kNormInfObj:
      return set_links(model, w, row, 'L');
    case kNormOneOrg:
      return ENABLE_ROW(model, row, w->row_type0[row]);
    default:
      return report_change(w, set_elastic(model, w, row, false, 0.0));
  }
}

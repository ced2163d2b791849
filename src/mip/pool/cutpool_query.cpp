// Reading cuts back from a model's pool: single cuts by copy or pointer,
// attributes of listed cuts, violations, and the slack bounds with which the
// cut management ranks cuts. Also the branch and bound's row lists by class
// for the cut generators (cp_info).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/data/lpdata.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/pool/cutpool_internal.h"

// For 'L' and 'G' cuts the result is positive by the amount x breaks the cut and negative by the
// slack left. A 'G' cut with rhs 4 and activity 3 gives 1; with activity 6 it gives -2. The scans
// negate the value to get a slack.
double cp_signed_violation(const cutpool *p, int i, const double *x) {
  const lmat *a = p->rows;
  double ax = 0;
  // Folded terms and empty slots hold the value 0, and an empty slot's index 0 is mere filler, so
  // zero terms are passed over without reading x.
  for (int t = a->starts[i]; t < a->starts[i + 1]; ++t)
    if (a->values[t] != 0.0) ax += a->values[t] * x[a->indices[t]];
  return p->sense[i] == 'L' ? ax - p->rhs[i] : p->rhs[i] - ax;
}

// Measures the terms as they stand now. The coefmax array is filled when a cut is appended and is
// not lowered when a scan folds a large term away, so the two can differ.
double cp_stored_coefmax(const cutpool *p, int i) {
  const lmat *a = p->rows;
  double big = 0;
  for (int t = a->starts[i]; t < a->starts[i + 1]; ++t)
    big = std::max(big, std::fabs(a->values[t]));
  return big;
}

bool cp_have_basis(const ZQmodel *model) {
  return model->sol && model->sol->basic_status != ZQ_STATUS_UNLOADED;
}

// An rbas entry >= 0 means basic. False also covers "no basis" and "row beyond the block", so
// callers that must tell nonbasic from unknown need a separate test.
bool cp_row_basic(const ZQmodel *model, int row) {
  const ZQsol *s = model->sol;
  return cp_have_basis(model) && s->rbas && row >= 0 && row < s->nrows_alloc && s->rbas[row] >= 0;
}

int ZQgetCutsInfo(ZQmodel *model, int *ncuts, char *status) {
  const cutpool *p = model->mip->cutpool;
  *ncuts = p ? p->ncuts : 0;
  for (int i = 0; p && status && i < p->ncuts; ++i) status[i] = p->status[i];
  return 0;
}

// Each output may be null. cols and vals need room for every stored slot of the cut, zero terms
// included. An invalid index still returns 0 and writes nothing but *nnz = 0.
int ZQgetCut(ZQmodel *model, int cut, char *status, char *flags, char *cls, char *sense, int *nnz,
             int *cols, double *vals, double *rhs) {
  const cutpool *p = model->mip->cutpool;
  if (nnz) *nnz = 0;
  if (!cp_valid(p, cut)) return 0;
  const lmat *a = p->rows;
  if (rhs) *rhs = p->rhs[cut];
  if (nnz) *nnz = cp_len(p, cut);
  for (int t = a->starts[cut], k = 0; t < a->starts[cut + 1]; ++t, ++k) {
    if (cols) cols[k] = a->indices[t];
    if (vals) vals[k] = a->values[t];
  }
  if (status) *status = p->status[cut];
  if (flags) *flags = static_cast<char>(p->flags[cut]);
  if (cls) *cls = p->cls[cut];
  if (sense) *sense = p->sense[cut];
  return 0;
}

// Hands out pointers into the pool's own arrays. Appending cuts, resizing or inserting empty slots
// can move those arrays or shift the terms, so fetch the pointers again afterwards. For an invalid
// index the outputs other than nnz keep their old contents.
void ZQgetCutPrt(ZQmodel *model, int cut, char *status, char *sense, char *cls, int *nnz,
                 int **cols, double **vals, double *rhs) {
  const cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut)) {
    if (nnz) *nnz = 0;
    return;
  }
  const int beg = p->rows->starts[cut];
  if (status) *status = p->status[cut];
  if (sense) *sense = p->sense[cut];
  if (cls) *cls = p->cls[cut];
  if (nnz) *nnz = cp_len(p, cut);
  if (cols) *cols = p->rows->indices + beg;
  if (vals) *vals = p->rows->values + beg;
  if (rhs) *rhs = p->rhs[cut];
}

// Unlike ZQgetCut, this drops zero terms, so *nnz may be below the stored length. The sign matches
// what the insert routines take: -1 for 'G', 1 for 'L', 0 otherwise.
void cp_get_cut(const cutpool *pool, int cut, int *nnz, int *cols, double *vals, double *rhs,
                int *sign) {
  *nnz = 0;
  *rhs = 0;
  *sign = 0;
  if (!cp_valid(pool, cut)) return;
  const lmat *a = pool->rows;
  for (int t = a->starts[cut]; t < a->starts[cut + 1]; ++t) {
    if (a->values[t] == 0.0) continue;
    cols[*nnz] = a->indices[t];
    vals[(*nnz)++] = a->values[t];
  }
  *rhs = pool->rhs[cut];
  *sign = pool->sense[cut] == 'G' ? -1 : (pool->sense[cut] == 'L' ? 1 : 0);
}

namespace {

// out[k] belongs to list[k]; an invalid index leaves its entry untouched, so callers wanting a
// default must fill it beforehand. `get` reads the pool only after the null and index checks.
template <class T, class Get>
void copy_listed(const cutpool *p, int n, const int *list, T *out, Get get) {
  for (int k = 0; p && k < n; ++k)
    if (cp_valid(p, list[k])) out[k] = get(list[k]);
}

}  // namespace

int ZQgetCutsConsType(ZQmodel *model, int n, const int *list, char *out) {
  const cutpool *p = model->mip->cutpool;
  copy_listed(p, n, list, out, [&](int i) { return p->sense[i]; });
  return 0;
}

int ZQgetCutsRHS(ZQmodel *model, int n, const int *list, double *out) {
  const cutpool *p = model->mip->cutpool;
  copy_listed(p, n, list, out, [&](int i) { return p->rhs[i]; });
  return 0;
}

void ZQgetCutsFlag(ZQmodel *model, int n, const int *list, char *out) {
  const cutpool *p = model->mip->cutpool;
  copy_listed(p, n, list, out, [&](int i) { return static_cast<char>(p->flags[i]); });
}

void ZQgetCutsClass(ZQmodel *model, int n, const int *list, char *out) {
  const cutpool *p = model->mip->cutpool;
  copy_listed(p, n, list, out, [&](int i) { return p->cls[i]; });
}

double cp_get_cut_coef_max(ZQmodel *model, int cut) {
  const cutpool *p = model->mip->cutpool;
  return cp_valid(p, cut) ? p->coefmax[cut] : 1.0;
}

// 1e30 stands for "no finite bound", the same value a newly appended cut starts with.
double cp_get_slack_bound(ZQmodel *model, int cut) {
  const cutpool *p = model->mip->cutpool;
  return cp_valid(p, cut) ? p->slackbound[cut] : 1e30;
}

int ZQgetCutsViolation(ZQmodel *model, int n, const int *list, const double *x, double *viol,
                       int scaled) {
  const cutpool *p = model->mip->cutpool;
  for (int k = 0; k < n; ++k) {
    viol[k] = 0;
    if (!cp_valid(p, list[k])) continue;
    double v = std::max(0.0, cp_signed_violation(p, list[k], x));
    // The floor keeps a cut whose terms are all 0 from dividing by zero. An 'L' cut with activity
    // 7, rhs 5 and largest coefficient 4 gives 2 / 4 = 0.5.
    if (scaled) v /= std::max(1e-8, cp_stored_coefmax(p, list[k]));
    viol[k] = v;
  }
  return 0;
}

namespace {

// Largest slack of an 'L' or 'G' cut under [lb, ub]; false when unbounded.
bool slack_value(const cutpool *p, int i, const double *lb, const double *ub, double *c) {
  // Multiplying by e turns a 'G' cut into 'L' form. The slack is then largest with each column at
  // the bound that makes its term smallest: 2x - 3y <= 10 with x in [1, 4] and y in [0, 5] gives
  // 10 - 2 + 15 = 23.
  const double e = p->sense[i] == 'L' ? 1.0 : -1.0;
  const lmat *a = p->rows;
  double s = e * p->rhs[i];
  for (int t = a->starts[i]; t < a->starts[i + 1]; ++t) {
    const double h = e * a->values[t];
    const int j = a->indices[t];
    if (h > 0) {
      // Bounds of 1e28 or more in size count as infinite. *c is not written on this exit.
      if (lb[j] <= -1e28) return false;
      s -= h * lb[j];
    } else if (h < 0) {
      if (ub[j] >= 1e28) return false;
      s -= h * ub[j];
    }
  }
  *c = s;
  return true;
}

}  // namespace

// Overwrites the stored bounds from `start` to the end of the pool, so they may rise as well as
// fall. An 'N' cut keeps its old value, a negative slack becomes 0, and one of 1e8 or more is
// stored as 1e30.
void cp_cal_slack_bounds(ZQmodel *model, int start, const double *lb, const double *ub) {
  cutpool *p = model->mip->cutpool;
  for (int i = std::max(start, 0); p && i < p->ncuts; ++i) {
    double c = 0;
    if (p->cls[i] == CP_CLASS_BRANCHING)
      p->slackbound[i] = 1e30;
    else if (p->sense[i] == 'E')
      p->slackbound[i] = 0;
    else if (p->sense[i] != 'N')
      p->slackbound[i] = slack_value(p, i, lb, ub, &c) && c < 1e8 ? std::max(c, 0.0) : 1e30;
  }
}

// Computes the bound without storing it. The 1e8 cutoff of cp_cal_slack_bounds does not apply
// here: a slack of 5e8 is returned as it is.
double cp_cal_slack_bound(ZQmodel *model, int cut, const double *lb, const double *ub) {
  const cutpool *p = model->mip->cutpool;
  if (!cp_valid(p, cut) || p->cls[cut] == CP_CLASS_BRANCHING || p->sense[cut] == 'N') return 1e30;
  if (p->sense[cut] == 'E') return 0;
  double c = 0;
  return slack_value(p, cut, lb, ub, &c) ? std::max(c, 0.0) : 1e30;
}

// Can only tighten the stored bound; a larger value is ignored.
void cp_set_slack_bound(ZQmodel *model, int cut, double value) {
  cutpool *p = model->mip->cutpool;
  if (cp_valid(p, cut)) p->slackbound[cut] = std::min(p->slackbound[cut], value);
}

// --- Row lists by class -------------------------------------------------------

namespace {

// 0 list A, 1 list B, 2 list C, -1 none.
int list_of_row(const lpdata *lp, int r) {
  switch (lp->rowclass[r]) {
    case 6:
      return 0;
    case 7:
    case 19:
    case 27:
      return 1;
    case 8:
    case 21:
      return 2;
    // This class is split by right-hand side: zero within 1e-10 goes to list B, anything else to
    // list C. The model's rhs takes precedence over the LP's, and with neither the row counts as
    // zero.
    case 20: {
      const ZQmodel *m = lp->model;
      const double b = m && m->rhs ? m->rhs[r] : (lp->rhs ? lp->rhs[r] : 0.0);
      return std::fabs(b) < 1e-10 ? 1 : 2;
    }
    default:
      return -1;
  }
}

}  // namespace

// Counts the rows of each list, then fills them in a second pass. The record is cleared first
// without freeing, so one already set up must go through cp_destroy_info before reuse. On failure
// it stays empty.
int cp_setup_info(cp_info *info, const lpdata *lp) {
  *info = cp_info{};
  if (!lp || !lp->rowclass) return 0;
  int cnt[3] = {0, 0, 0};
  for (int r = 0; r < lp->m; ++r) {
    const int l = list_of_row(lp, r);
    if (l >= 0) ++cnt[l];
  }
  // Leaving here also avoids a zero-size allocation, whose null result would pass for lack of
  // memory.
  if (cnt[0] + cnt[1] + cnt[2] == 0) return 0;
  // One block holds all three lists, with two ints per row in A and B and one in C. Counts of 2, 1
  // and 3 need 9 ints, with listb at offset 4 and listc at 6.
  int *block = static_cast<int *>(std::calloc(2 * cnt[0] + 2 * cnt[1] + cnt[2], sizeof(int)));
  if (!block) return ZQERR_OUT_OF_MEMORY;
  info->na = cnt[0], info->nb = cnt[1], info->nc = cnt[2];
  info->block = block;
  info->listb = block + 2 * cnt[0];
  info->listc = info->listb + 2 * cnt[1];
  int a = 0, b = 0, c = 0;
  for (int r = 0; r < lp->m; ++r) switch (list_of_row(lp, r)) {
      case 0:
        // The row goes into the even slot of its pair; the odd slot keeps the 0 from calloc.
        block[2 * a++] = r;
        break;
      case 1:
        info->listb[2 * b++] = r;
        break;
      case 2:
        info->listc[c++] = r;
        break;
      default:
        break;
    }
  return 0;
}

void cp_destroy_info(cp_info *info) {
  if (!info) return;
  // listb and listc point into this block and must not be freed themselves. Clearing the record
  // afterwards makes a repeated call harmless.
  std::free(info->block);
  *info = cp_info{};
}

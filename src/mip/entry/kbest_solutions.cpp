// K-best MIP solutions: after a MIP solve, further solutions in order of
// quality. Each step cuts off the binary assignment of the last solution with
// a no-good row (binaries at 1 get -1, the others +1, 'G' with right-hand side
// 1 minus the ones) and re-solves; ZQgetKBestMIPSols repeats this k times and
// takes every row it added out again, ZQgetNextBestMIPSol does one step and
// keeps the row so that later calls exclude every solution found so far.
//
// The objective threshold of the MIP is set to the last solution's objective
// around each re-solve: nothing can beat it, so the search stops as soon as it
// meets it. Pairs of no-good rows whose right-hand sides sum to an odd value
// are strengthened by their zero-half combination.
//
// The global-solver re-solve (ZQ_IPARAM_MIP_KBEST_USE_GOP 1), with copies of
// the rows in the instruction list, is not available in this build: it
// answers 2029.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "env/param_records.h"
#include "mip/entry/kbest.h"
#include "mip/entry/mip_entry.h"
#include "model/results.h"
#include "tarvo.h"

namespace {

bool has_solution(const ZQmodel *m) {
  const ZQmipsol *s = m->mipsol;
  if (!s || !s->mip_x) return false;
  return s->MIPstatus == ZQ_STATUS_OPTIMAL || s->MIPstatus == ZQ_STATUS_FEASIBLE ||
         s->MIPstatus == ZQ_STATUS_LOCAL_OPTIMAL;
}

bool is_binary(const ZQmodel *m, int j) {
  const char t = m->vartype[j];
  return (t == 'I' || t == 'B') && m->lb[j] == 0.0 && m->ub[j] == 1.0;
}

// No-good row of x over the binary columns into cols/vals; returns the entry
// count (0: no binary column) and the right-hand side in *rhs.
int build_nogood(const ZQmodel *m, const double *x, int *cols, double *vals, double *rhs) {
  int cnt = 0, ones = 0;
  if (!m->vartype) return 0;
  for (int j = 0; j < m->nvars; ++j) {
    if (!is_binary(m, j)) continue;
    const bool one = std::fabs(x[j] - 1.0) <= 0.1;
    cols[cnt] = j;
    vals[cnt++] = one ? -1.0 : 1.0;
    ones += one;
  }
  *rhs = 1.0 - ones;
  return cnt;
}

int append_row(ZQmodel *m, int cnt, const int *cols, const double *vals, double rhs) {
  const int beg[2] = {0, cnt};
  return ZQaddConstraints(m, 1, "G", nullptr, beg, vals, cols, &rhs);
}

// Cuts the file root after its last path separator at the first '.'.
void file_root(const char *path, char *root) {
  std::strcpy(root, path);
  char *base = std::strrchr(root, '/');
  char *bs = std::strrchr(root, '\\');
  if (bs && (!base || bs > base)) base = bs;
  char *dot = std::strchr(base ? base + 1 : root, '.');
  if (dot) *dot = '\0';
}

// State of one k-best search, undone by kbest_wind_up on every exit.
struct kbest_run {
  // Caller's model and request.
  ZQmodel *model;              // the model searched
  ZQ_MIP_CALLBACK_FUNC cb;     // host callback, may be null
  void *cb_data;               // its user data
  int k;                       // solutions asked for
  bool files;                  // a file root was given
  char root[kKbestMaxRoot + 1];  // file root without extension
  // Saved state.
  double threshold;            // ZQ_DPARAM_MIP_OBJ_THRESHOLD on entry
  ZQmipsol *detached;          // resident MIP block on entry
  int rows_before;             // model rows on entry
  int added;                   // rows appended (no-good and zero-half)
  // Work arrays.
  std::vector<int> iwork;      // 3 n + 1
  std::vector<double> dwork;   // 4 n + 1
};

void kbest_wind_up(kbest_run &r) {
  ZQmodel *m = r.model;
  m->BandBPam_->mip_obj_threshold = r.threshold;
  for (int i = r.added - 1; i >= 0; --i) {
    const int row = r.rows_before + i;
    if (row < m->ncons) ZQdeleteConstraints(m, 1, &row);
  }
  if (r.detached) {
    ZQmipdeleteSolution(&m->mipsol);
    m->mipsol = r.detached;
    r.detached = nullptr;
  }
}

// One found solution: its file and the host's callback.
int kbest_report(kbest_run &r, unsigned found) {
  ZQmodel *m = r.model;
  if (r.files) {
    char name[kKbestMaxRoot + 32];
    std::snprintf(name, sizeof name, "%s_%u.sol", r.root, found);
    if (m->BandBPam_->mip_printlevel > 0)
      ZQlogmod(m, 1, "\nSaving next best MIP solution as '%s'...", name);
    if (int rc = ZQwriteSolutionOfType(m, name, 1)) return rc;
  }
  if (r.cb && r.cb(m, r.cb_data, m->mipsol->mip_obj, m->mipsol->mip_x) != 0)
    return ZQERR_USER_INTERRUPT;
  return 0;
}

int kbest_loop(kbest_run &r) {
  ZQmodel *m = r.model;
  const int n = m->nvars;
  int *cols = r.iwork.data();
  double *vals = r.dwork.data();
  unsigned found = 0;
  const lt_time start = lt_get_realtime();
  for (;;) {
    m->BandBPam_->mip_obj_threshold = m->mipsol->mip_obj;
    double rhs = 0;
    const int cnt = build_nogood(m, m->mipsol->mip_x, cols, vals, &rhs);
    if (cnt == 0) {
      m->rs_kbest_flags |= KBEST_NO_BINARY;
      return ZQERR_INFO_NOT_AVAILABLE;
    }
    if (int rc = append_row(m, cnt, cols, vals, rhs)) return rc;
    ++r.added;
    if (int rc = addZeroHalfCuts(m, &r.added, r.iwork.data(), r.dwork.data(), 0)) return rc;
    int status = ZQ_STATUS_UNKNOWN;
    if (int rc = ZQsolveMIP2(m, &status, start, 1)) return rc;
    (void)n;
    if (!has_solution(m)) {
      m->rs_kbest_flags |= KBEST_NO_SOLUTION;
      return ZQERR_INFO_NOT_AVAILABLE;
    }
    ++found;
    if (int rc = kbest_report(r, found)) return rc;
    if (static_cast<int>(found) >= r.k) return 0;
  }
}

}  // namespace

extern "C" ZQ_API int ZQgetKBestMIPSols(ZQmodel *model, const char *root, ZQ_MIP_CALLBACK_FUNC cb,
                                        void *user_data, int k) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED || !model->BandBPam_)
    return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  if (model->BandBPam_->mip_kbest_use_gop == 1) return model_fail(model, ZQERR_NOT_SUPPORTED);
  if (k < 0) {
    ZQlogmod(model, 1, "\nThe number of k-best solutions asked for is negative (%d).", k);
    return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  }
  if (root && std::strlen(root) > static_cast<size_t>(kKbestMaxRoot)) {
    ZQlogmod(model, 1, "\nThe file root of the k-best search is longer than %d characters.",
             kKbestMaxRoot);
    return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
  }
  model->rs_kbest_flags &= ~(KBEST_NO_SOLUTION | KBEST_NO_BINARY);
  if (!has_solution(model)) return model_fail(model, ZQERR_INFO_NOT_AVAILABLE);
  kbest_run r{};
  r.model = model;
  r.cb = cb;
  r.cb_data = user_data;
  r.k = k;
  r.threshold = model->BandBPam_->mip_obj_threshold;
  r.rows_before = model->ncons;
  if (model->BandBPam_->mip_printlevel > 0)
    ZQlogmod(model, 1, "\nSearching for kbest MIP solutions...");
  int rc = 0;
  try {
    r.iwork.assign(3 * static_cast<size_t>(model->nvars) + 1, 0);
    r.dwork.assign(4 * static_cast<size_t>(model->nvars) + 1, 0.0);
  } catch (...) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  r.detached = model->mipsol;
  model->mipsol = nullptr;
  rc = ZQmipallocateSolution(model);
  if (!rc) rc = bnb_util_copy_mipsol(r.detached, model->mipsol, model->nvars, model->ncons, 1);
  if (!rc && root) {
    file_root(root, r.root);
    r.files = true;
  }
  if (!rc && k > 0) rc = kbest_loop(r);
  kbest_wind_up(r);
  return rc ? model_fail(model, rc) : 0;
}

void *(*g_kbest_calloc)(size_t count, size_t size) = &std::calloc;

extern "C" ZQ_API int ZQgetNextBestMIPSol(ZQmodel *model, int *status) {
  if (status) *status = ZQ_STATUS_UNKNOWN;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED || !model->BandBPam_)
    return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  if (model->BandBPam_->mip_kbest_use_gop == 1) return model_fail(model, ZQERR_NOT_SUPPORTED);
  BandBPam *bp = model->BandBPam_;
  const double threshold = bp->mip_obj_threshold;
  if (has_solution(model)) {
    const size_t len = static_cast<size_t>(model->nvars) + 1;
    using freed = void (*)(void *);
    std::unique_ptr<int, freed> cols(static_cast<int *>(g_kbest_calloc(len, sizeof(int))),
                                     &std::free);
    std::unique_ptr<double, freed> vals(static_cast<double *>(g_kbest_calloc(len, sizeof(double))),
                                        &std::free);
    if (!cols || !vals) return model_fail(model, ZQERR_OUT_OF_MEMORY);
    double rhs = 0;
    const int cnt = build_nogood(model, model->mipsol->mip_x, cols.get(), vals.get(), &rhs);
    if (cnt == 0) return 0;  // nothing to exclude: nothing is added or solved
    bp->mip_obj_threshold = model->mipsol->mip_obj;
    if (int rc = append_row(model, cnt, cols.get(), vals.get(), rhs)) {
      bp->mip_obj_threshold = threshold;
      return rc;
    }
  }
  const int rc = ZQsolveMIPSerial(model, status);
  bp->mip_obj_threshold = threshold;
  return rc;
}

int addZeroHalfCuts(ZQmodel *model, int *nadded, int *iwork, double *dwork, int use_gop) {
  if (use_gop) return ZQERR_NOT_SUPPORTED;
  if (*nadded < 2) return 0;
  const int n = model->nvars;
  int *c1 = iwork, *c2 = iwork + n, *c3 = iwork + 2 * n;
  double *v1 = dwork, *v2 = dwork + n, *v3 = dwork + 2 * n;
  const int last = model->ncons - 1, first = model->ncons - *nadded;
  char type = 0;
  double b1 = 0;
  int n1 = 0;
  if (int rc = ZQgetLPConstraintDatai(model, last, &type, &b1, &n1, c1, v1)) return rc;
  for (int row = last - 1; row >= first; --row) {
    double b2 = 0;
    int n2 = 0;
    if (int rc = ZQgetLPConstraintDatai(model, row, &type, &b2, &n2, c2, v2)) return rc;
    if (n2 != n1) continue;
    const double sum = b1 + b2;
    if (static_cast<long long>(sum) % 2 == 0) continue;
    int cnt = 0;
    for (int p = 0; p < n1; ++p) {
      if (c1[p] != c2[p]) return ZQERR_INTERNAL_ERROR;
      const double a = (v1[p] + v2[p]) / 2;
      if (std::fabs(a) > 1e-6) c3[cnt] = c1[p], v3[cnt++] = a;
    }
    if (int rc = append_row(model, cnt, c3, v3, std::ceil(sum / 2))) return rc;
    ++*nadded;
  }
  return 0;
}

int cbAdd2MIPPool(ZQmodel *model, void *objlist, double objective, double *x) {
  (void)objective, (void)x;
  auto *list = static_cast<KKT_objlist *>(objlist);
  const int k = list ? list->nlevels : 0;
  return KKT_add_mipsol2pool(model, k, model->mipsol, list, nullptr);
}

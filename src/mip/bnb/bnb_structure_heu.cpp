// Structure heuristics of the driver. Before the tree opens, a few
// heuristics look at the model as a whole and solve derived models with the
// library's own entries: the all-zero point, a relax-and-fix over the
// independent blocks that remain once the set-partitioning rows are set
// aside, a linear stand-in for a model whose nonlinearity sits in its
// objective, a linear first stage for a model with nonlinear rows, and a
// branch-and-price try on a block structure with few linking rows. Every
// derived model is a copy of the working model (derived_copy, deleted on
// every path), marked so that its own search does not start these
// heuristics again; a point found goes to the incumbent update (source 5),
// which checks it against the working data. restore_a rebuilds the
// row-wise matrix of lp.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "env/param_records.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_classify.h"
#include "mip/mip_state.h"
#include "model/model.h"
#include "model/model_lmat.h"
#include "nlp/nlp.h"
#include "optimize/decomposition.h"
#include "tarvo.h"

namespace {

constexpr int kSourceStructure = 5;  // incumbent source of these heuristics
constexpr double kUnitTol = 1e-6;    // tolerance of the unit-row test
constexpr double kMeanFracMax =
    0.001;  // mean distance to the nearest integer of a near-integral point
constexpr double kShareAboveMax = 0.001;   // share of columns above their nearest integer
constexpr double kAboveTol = 1e-6;         // "above its nearest integer"
constexpr int kRfMinBlocks = 3;            // relax-and-fix needs more than 2 blocks
constexpr int kRfMaxBlocks = 10;           // and at most 10
constexpr int kRfMaxIntsPerBlock = 10000;  // integer columns per block at most
constexpr int kRfMaxImbalance = 10;        // largest over smallest integer count per block
constexpr int kCopyPrintLevel = 2;         // MIP print level of the relax-and-fix copy
constexpr double kItrlimScale = 1.4e-5;    // simplex iteration limit: 5 / (kItrlimScale sqrt(rows))
constexpr double kItrlimNum = 5;
constexpr int kNlRowsMax = 500;           // rows of the linear first stage at most
constexpr double kBnpLinkShare = 0.04;    // linking rows: share of the rows at most
constexpr int kBnpLinkMax = 10;           // and count at most
constexpr int kBnpMaxBlocks = 100;        // blocks of the branch-and-price try at most
constexpr int kBnpBlockType = 4;          // block structure type handed to the solver
constexpr int kBnpFindBlk = 6;            // ZQ_IPARAM_BNP_FIND_BLK of the copy
constexpr double kBnpMaxImbalance = 1.5;  // largest over smallest block column count
constexpr double kBnpBoundInf = 1e30;     // a bound this large proves nothing finite

struct model_deleter {
  void operator()(ZQmodel *m) const {
    if (m) ZQdeleteModel(&m);
  }
};
using model_ptr = std::unique_ptr<ZQmodel, model_deleter>;

// A copy of the working model, without log callback (unless keep_log),
// marked as a derived model.
model_ptr derived_copy(bnbdata *b, int *err, bool keep_log = false) {
  *err = 0;
  model_ptr c(ZQcopyModel(b->model, err));
  if (!c) {
    if (!*err) *err = ZQERR_OUT_OF_MEMORY;
    return c;
  }
  if (!keep_log) ZQsetModelLogfunc(c.get(), nullptr, nullptr);
  if (c->SplexPam_) c->SplexPam_->derivedMIP = 1;
  return c;
}

double itrlim_for(const ZQmodel *m) {
  return kItrlimNum / (kItrlimScale * std::sqrt(std::max(1, m->ncons)));
}

// Counters of a sub-solve join the search's.
void add_counters(bnbdata *b, const ZQmodel *c) {
  if (const ZQmipsol *s = c->mipsol) {
    b->lp_solves += s->lp_count;
    b->branches += s->branch_count;
    b->iter_sim += s->sim_iter;
    b->iter_ipm += s->bar_iter;
    b->iter_nlp += s->nlp_iter;
  }
  bnb_copy_counters(b);
}

int mip_status_of(const ZQmodel *c) { return c->mipsol ? c->mipsol->MIPstatus : 0; }

// The copy's MIP point installed with the working model's own objective;
// 1 when it was handed over.
int install_point(bnbdata *b, ZQmodel *c, bool true_objective, int *err) {
  std::vector<double> x(static_cast<size_t>(b->model->nvars) + 1);
  double obj = 0;
  if (ZQgetMIPSolution(c, &obj, x.data())) return 0;
  if (true_objective) {
    int errs = 0;
    obj = ZQcalObjective(b->model, x.data(), &errs);
    if (errs) return 0;
  }
  int st = 0;
  bnb_update_ipsol(b, x.data(), -1, 0, 1, obj, -1.0, &st, kSourceStructure);
  *err = st;
  print_banner(b, 0, -1, -1.0);
  return 1;
}

// The time left of the search (-1 without a limit).
double time_left(const bnbdata *b) {
  if (!b->has_timlim) return -1.0;
  return std::max(0.0, b->timlim - bnb_seconds_since(b->start_time));
}

bool objective_row(int row) { return row < 0; }

// Quadratic terms per row block: *in_rows any row block has terms, *in_obj
// the objective has.
void quadratic_places(const ZQmodel *m, bool *in_rows, bool *in_obj) {
  *in_rows = false, *in_obj = false;
  for (int k = 0; k < m->nqcrows && m->qc_cnt; ++k) {
    if (m->qc_cnt[k] <= 0) continue;
    if (objective_row(m->qc_row[k]))
      *in_obj = true;
    else
      *in_rows = true;
  }
}

// A row of +1 entries with right-hand side 1 (or -1 entries with -1) over
// integer columns only.
bool unit_integer_row(const bnbdata *b, int i) {
  const lmat *A = b->lp.arow;
  int sign = 0;
  for (int q = A->starts[i]; q < A->starts[i + 1]; ++q) {
    const int j = A->indices[q];
    if (b->ip.intmap[j] < 0) return false;
    const double a = A->values[q];
    const int s = std::fabs(a - 1) <= kUnitTol ? 1 : (std::fabs(a + 1) <= kUnitTol ? -1 : 0);
    if (s == 0 || (sign != 0 && s != sign)) return false;
    sign = s;
  }
  return sign != 0 && std::fabs(b->rhs[i] - sign) <= kUnitTol;
}

// Block structure of copy c: *B blocks (block 0 the linking columns).
int find_blocks(ZQmodel *c, int *B, std::vector<int> *rowb, std::vector<int> *colb) {
  if (int rc = ZQI_findBlockStructureOld(c, 0, 2)) return rc;
  rowb->assign(static_cast<size_t>(c->ncons) + 1, 0);
  colb->assign(static_cast<size_t>(c->nvars) + 1, 0);
  int type = 0;
  return ZQgetBlockStructure(c, B, rowb->data(), colb->data(), &type);
}

// Integer columns per block of a column-block map.
std::vector<int> ints_per_block(const bnbdata *b, const std::vector<int> &colb, int B) {
  std::vector<int> count(static_cast<size_t>(std::max(B, 1)), 0);
  for (int j = 0; j < b->lp.n; ++j)
    if (b->ip.intmap[j] >= 0 && colb[j] >= 0 && colb[j] < B) ++count[colb[j]];
  return count;
}

// ---- Relax-and-fix over the blocks --------------------------------------------------
// Solves the copy with block k's integer columns integer again; false when
// the heuristic ends (error, no usable status, or a point installed).
bool relax_fix_block(bnbdata *b, ZQmodel *c, const std::vector<int> &colb, int k, int *err) {
  const int n = b->lp.n;
  std::vector<int> cols;
  std::vector<char> types;
  for (int j = 0; j < n; ++j)
    if (colb[j] == k && b->ip.intmap[j] >= 0)
      cols.push_back(j), types.push_back(b->model->vartype ? b->model->vartype[j] : 'I');
  if (!cols.empty())
    ZQmodifyVariableType(c, static_cast<int>(cols.size()), cols.data(), types.data());
  if (b->has_timlim)
    ZQsetModelDouParameter(c, ZQ_DPARAM_MIP_TIMLIM, bnb_cal_time_limit(b, b->timlim, b->timlim));
  int status = 0;
  *err = ZQsolveMIPSerial(c, &status);
  add_counters(b, c);
  const int ms = mip_status_of(c);
  if (*err ||
      !(ms == ZQ_STATUS_OPTIMAL || ms == ZQ_STATUS_BASIC_OPTIMAL || ms == ZQ_STATUS_FEASIBLE))
    return false;
  std::vector<double> x(static_cast<size_t>(n) + 1);
  if (ZQgetMIPPrimalSolution(c, x.data())) return false;
  double intviol = 0;
  const double viol = bnb_point_violation(b, x.data(), &intviol);
  if (b->model->cb_log && b->printlevel > 2)
    bnb_cb_log(b, "\nSolved block %d: pfeas = %f, int_pfeas = %f", k, viol, intviol);
  if (viol <= b->feas_tol && intviol <= b->inttol) {
    int st = 0;
    bnb_update_ipsol(b, x.data(), -1, 1, 0, bnb_linear_objective(b, x.data()), -1.0, &st,
                     kSourceStructure);
    print_banner(b, 0, -1, -1.0);
    *err = st;
    return false;
  }
  for (int j : cols) {
    const double v = std::round(x[j]);
    ZQmodifyLowerBounds(c, 1, &j, &v);
    ZQmodifyUpperBounds(c, 1, &j, &v);
  }
  return true;
}

// ---- Branch and price ---------------------------------------------------------------
// A row that links blocks: more than 2 entries with all but at most one of
// them +-1, or more than a quarter of the columns.
bool linking_row(const bnbdata *b, int i) {
  const lmat *A = b->lp.arow;
  const int len = A->starts[i + 1] - A->starts[i];
  if (4 * len > b->lp.n) return true;
  if (len <= 2) return false;
  int other = 0;
  for (int q = A->starts[i]; q < A->starts[i + 1]; ++q)
    other += std::fabs(std::fabs(A->values[q]) - 1) > 0;
  return other <= 1;
}

// Row blocks of the working model from the copy's column blocks: a row
// takes the block of its first column, a linking row whose columns all lie
// in one block joins it; the rest link (block B). The linking count left.
int assign_row_blocks(const bnbdata *b, const std::vector<int> &colb, const std::vector<char> &link,
                      int B, std::vector<int> *rowb) {
  const lmat *A = b->lp.arow;
  rowb->assign(static_cast<size_t>(b->lp.m) + 1, B);
  int left = 0;
  for (int i = 0; i < b->lp.m; ++i) {
    if (A->starts[i] == A->starts[i + 1]) continue;
    const int first = colb[A->indices[A->starts[i]]];
    bool one = true;
    for (int q = A->starts[i]; q < A->starts[i + 1] && link[i]; ++q)
      one = one && colb[A->indices[q]] == first;
    if (one && first > 0)
      (*rowb)[i] = first;
    else
      left += link[i] ? 1 : 0;
  }
  return left;
}

// Balance of the column counts per block as the model reports them (block 0
// counted with block 1): unbalanced when the largest over the smallest is
// 2 or more, or when a block has no column.
bool blocks_balanced(ZQmodel *c, int B) {
  std::vector<int> rowb(static_cast<size_t>(c->ncons) + 1), colb(static_cast<size_t>(c->nvars) + 1);
  int nb = 0, type = 0;
  if (ZQgetBlockStructure(c, &nb, rowb.data(), colb.data(), &type)) return false;
  std::vector<int> cnt(static_cast<size_t>(std::max(B, 2)), 0);
  for (int j = 0; j < c->nvars; ++j)
    if (colb[j] >= 0 && colb[j] < B) ++cnt[colb[j] == 0 ? 1 : colb[j]];
  int E = 0, F = 1 << 30;
  for (int k = 1; k < B; ++k) E = std::max(E, cnt[k]), F = std::min(F, cnt[k]);
  if (F <= 0) return false;
  return E / F <= kBnpMaxImbalance;
}

}  // namespace

bool bnb_bnp_too_many_links(int L, int m) { return L > kBnpLinkShare * m || L > kBnpLinkMax; }

int restore_a(bnbdata *bnb) {
  lmat *a = lmat_get_arow_model(bnb->model, 0, 0, 1, 1, 0.0);
  if (!a) return ZQERR_OUT_OF_MEMORY;
  lmat_destroy(&bnb->lp.arow);
  bnb->lp.arow = a;
  return 0;
}

int bnb_all_zero_heu(bnbdata *bnb, int unused) {
  (void)unused;
  int status = 0;
  return zero_point_try(bnb, &status);
}

int zero_point_try(bnbdata *bnb, int *status) {
  *status = 0;
  const ZQmipsol *ms = bnb->model->mipsol;
  const lpdata &lp = bnb->lp;
  if (!ms || ms->MIPstatus != ZQ_STATUS_UNKNOWN || bnb->dwork_len < lp.n || !bnb->rhs) return 0;
  const double tol = bnb->feas_tol;
  for (int i = 0; i < lp.m; ++i) {
    if (lp.rowflags && (lp.rowflags[i] & ROWF_NONLINEAR)) return 0;
    const double r = bnb->rhs[i];
    const int t = lp.rowtype[i];
    if (t == LPD_ROW_EQ ? std::fabs(r) > tol : (t == LPD_ROW_LE ? r < -tol : r > tol)) return 0;
  }
  for (int j = 0; j < lp.n; ++j)
    if (bnb->lb[j] > 0 || bnb->ub[j] < 0) return 0;
  std::vector<double> x(static_cast<size_t>(lp.n) + 1, 0.0);
  int errs = 0;
  const double obj = ZQcalObjective(bnb->model, x.data(), &errs);
  if (errs) return 0;
  bnb_update_ipsol(bnb, x.data(), -1, 1, 0, obj, -1.0, status, kSourceStructure);
  print_banner(bnb, 0, -1, -1.0);
  return 1;
}

int bnb_relax_fix_nearly_integral(const bnbdata *bnb) {
  const ipdata &ip = bnb->ip;
  if (ip.nint == 0 || !bnb->relax.x) return 0;
  double sum = 0;
  int above = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const double v = bnb->relax.x[ip.intlist[k]];
    const double d = v - std::round(v);
    sum += std::fabs(d);
    above += d > kAboveTol;
  }
  return sum / ip.nint <= kMeanFracMax && above <= kShareAboveMax * ip.nint;
}

int bnb_relax_fix_blocks_ok(const bnbdata *bnb, int B, const std::vector<int> &colb) {
  if (B < kRfMinBlocks || B > kRfMaxBlocks) return 0;
  if (bnb->ip.nint / (B - 1) > kRfMaxIntsPerBlock) return 0;
  const std::vector<int> cnt = ints_per_block(bnb, colb, B);
  if (cnt[0] > 0) return 0;  // an integer column links the blocks
  int big = 0, small = 1 << 30;
  for (int k = 1; k < B; ++k) big = std::max(big, cnt[k]), small = std::min(small, cnt[k]);
  return small == 0 || big / small <= kRfMaxImbalance;
}

int bnb_block_relax_fix_heu(bnbdata *bnb) {
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (!bnb_relax_fix_nearly_integral(bnb) || bnb->dwork_len < 3 * n || bnb->iwork_len < m + 2 * n ||
      !bnb->lp.arow)
    return 0;
  int err = 0;
  model_ptr c = derived_copy(bnb, &err);
  if (!c) return err;
  const lt_time stamp = lt_get_realtime();
  std::vector<int> rows;
  for (int i = 0; i < m && i < c->ncons; ++i)
    if (unit_integer_row(bnb, i)) rows.push_back(i);
  if (rows.empty()) return 0;
  if ((err = ZQdeleteConstraints(c.get(), static_cast<int>(rows.size()), rows.data()))) return err;
  if (c->nvars != n) return 0;
  int B = 0;
  std::vector<int> rowb, colb;
  if (find_blocks(c.get(), &B, &rowb, &colb)) return 0;
  if (bnb->model->cb_log)
    bnb_cb_log(bnb, "\nChecked model structure: %f seconds\n", bnb_seconds_since(stamp));
  if (!bnb_relax_fix_blocks_ok(bnb, B, colb)) return 0;
  c.reset();
  if (bnb->model->cb_log)
    bnb_cb_log(bnb, "\nTry block-relax-fix heuristic with %d blocks...\n", B - 1);
  c = derived_copy(bnb, &err, bnb->printlevel >= 4);
  if (!c) return err;
  std::vector<int> all(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) all[j] = j;
  const std::vector<char> cont(static_cast<size_t>(n), 'C');
  if ((err = ZQmodifyVariableType(c.get(), n, all.data(), cont.data()))) return err;
  ZQsetModelIntParameter(c.get(), ZQ_IPARAM_MIP_FP_MODE, 0);
  ZQsetModelIntParameter(c.get(), ZQ_IPARAM_MIP_PRINTLEVEL, kCopyPrintLevel);
  for (int k = 1; k < B; ++k)
    if (!relax_fix_block(bnb, c.get(), colb, k, &err)) break;
  return err;
}

int nonlinear_obj_linear_constraint_heu(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  bool in_rows = false, in_obj = false;
  quadratic_places(m, &in_rows, &in_obj);
  // Only a quadratic objective is dropped here: the copy keeps every row.
  if (m->ncones > 0 || m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0 || in_rows || !in_obj) return 0;
  int err = 0;
  model_ptr c = derived_copy(bnb, &err);
  if (!c) return err;
  const int objrow = -1;
  if ((err = ZQdeleteQCterms(c.get(), 1, &objrow))) return err;
  const double left = time_left(bnb);
  if (bnb->has_timlim && left > 0) ZQsetModelDouParameter(c.get(), ZQ_DPARAM_MIP_TIMLIM, left);
  ZQsetModelDouParameter(c.get(), ZQ_DPARAM_MIP_ITRLIM_SIM, itrlim_for(c.get()));
  ZQsetModelIntParameter(c.get(), ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  int status = 0;
  const int rc = ZQsolveMIPSerial(c.get(), &status);
  add_counters(bnb, c.get());
  const int ms = mip_status_of(c.get());
  if ((rc == 0 || rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT) &&
      (ms == ZQ_STATUS_OPTIMAL || ms == ZQ_STATUS_FEASIBLE))
    install_point(bnb, c.get(), true, &err);
  return err;
}

int remove_nonlinear_constraint_heu(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  const lpdata &lp = bnb->lp;
  if (m->ncones > 0 || lp.nnlrow <= 0 || lp.m > bnb->iwork_len || m->nnlp_obj_nnz > 0) return 0;
  int err = 0;
  model_ptr A = derived_copy(bnb, &err);
  if (!A) return err;
  model_ptr B = derived_copy(bnb, &err);
  if (!B) return err;
  std::vector<int> rows;
  for (int i = 0; i < lp.m; ++i)
    if (lp.rowclass[i] == RCLS_NONLINEAR) rows.push_back(i);
  if (!rows.empty() &&
      (err = ZQdeleteConstraints(A.get(), static_cast<int>(rows.size()), rows.data())))
    return err;
  if (A->ncons > kNlRowsMax) return 0;
  // Every integer column must still sit in some row of the linear stage.
  const int objrow = -1;
  ZQdeleteQCterms(A.get(), 1, &objrow);
  lmat *ar = lmat_get_arow_model(A.get(), 0, 0, 0, 1, 0.0);
  if (!ar) return ZQERR_OUT_OF_MEMORY;
  std::vector<char> seen(static_cast<size_t>(lp.n), 0);
  for (int q = 0; q < ar->starts[ar->nvec]; ++q) seen[ar->indices[q]] = 1;
  lmat_destroy(&ar);
  int covered = 0;
  for (int k = 0; k < bnb->ip.nint; ++k) covered += seen[bnb->ip.intlist[k]];
  if (covered != bnb->ip.nint) return 0;
  ZQsetModelDouParameter(A.get(), ZQ_DPARAM_MIP_ITRLIM_SIM, itrlim_for(A.get()));
  ZQsetModelIntParameter(A.get(), ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  int status = 0;
  err = ZQsolveMIPSerial(A.get(), &status);
  add_counters(bnb, A.get());
  const int as = mip_status_of(A.get());
  if (err || !(as == ZQ_STATUS_OPTIMAL || as == ZQ_STATUS_FEASIBLE)) return err;
  std::vector<double> x(static_cast<size_t>(lp.n) + 1);
  if (ZQgetMIPPrimalSolution(A.get(), x.data())) return 0;
  for (int j = 0; j < lp.n; ++j) {
    if (lp.colclass && lp.colclass[j] == 2) continue;
    if (bnb->ip.intmap[j] < 0) continue;  // continuous columns stay free in the second stage
    ZQmodifyLowerBounds(B.get(), 1, &j, &x[j]);
    ZQmodifyUpperBounds(B.get(), 1, &j, &x[j]);
  }
  ZQsetModelIntParameter(B.get(), ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  err = ZQsolveMIPSerial(B.get(), &status);
  add_counters(bnb, B.get());
  const int bs = mip_status_of(B.get());
  if (!err &&
      (bs == ZQ_STATUS_OPTIMAL || bs == ZQ_STATUS_FEASIBLE || bs == ZQ_STATUS_LOCAL_OPTIMAL))
    install_point(bnb, B.get(), true, &err);
  return err;
}

int bnb_count_linking_rows(const bnbdata *bnb, std::vector<char> *link) {
  link->assign(static_cast<size_t>(bnb->lp.m) + 1, 0);
  int L = 0;
  for (int i = 0; i < bnb->lp.m; ++i)
    if (linking_row(bnb, i)) (*link)[i] = 1, ++L;
  return L;
}

int bnb_try_bnp(bnbdata *bnb) {
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (bnb->iwork_len < n + 2 * m || !bnb->lp.arow) return 0;
  std::vector<char> link;
  const int L = bnb_count_linking_rows(bnb, &link);
  if (L == 0 || bnb_bnp_too_many_links(L, m)) return 0;
  int err = 0;
  model_ptr c = derived_copy(bnb, &err);
  if (!c) return err;
  std::vector<int> rows;
  for (int i = 0; i < m; ++i)
    if (link[i]) rows.push_back(i);
  if ((err = ZQdeleteConstraints(c.get(), static_cast<int>(rows.size()), rows.data()))) return err;
  if (c->nvars != n) return 0;
  int B = 0;
  std::vector<int> crowb, colb;
  if (find_blocks(c.get(), &B, &crowb, &colb) || B <= 1 || B > kBnpMaxBlocks) return 0;
  std::vector<int> rowb;
  const int left = assign_row_blocks(bnb, colb, link, B, &rowb);
  if (left > kBnpLinkShare * m || 2 * B < left) return 0;
  c = derived_copy(bnb, &err);
  if (!c) return err;
  if (ZQloadBlockStructure(c.get(), B, rowb.data(), colb.data(), kBnpBlockType)) return 0;
  if (!blocks_balanced(c.get(), B)) return 0;
  if (bnb->model->cb_log && bnb->printlevel > 1) bnb_cb_log(bnb, "\nTry BNP solver...\n");
  ZQsetModelIntParameter(c.get(), ZQ_IPARAM_BNP_FIND_BLK, kBnpFindBlk);
  ZQsetModelIntParameter(c.get(), ZQ_IPARAM_BNP_LEVEL, 0);
  ZQsetModelIntParameter(c.get(), ZQ_IPARAM_BNP_PRINT_LEVEL, 0);
  int threads = 1;
  model_get_int_param(bnb->model, ZQ_IPARAM_MIP_NUM_THREADS, &threads);
  if (threads > 1) ZQsetModelIntParameter(c.get(), ZQ_IPARAM_BNP_NUM_THREADS, threads);
  const double left_t = time_left(bnb);
  if (bnb->has_timlim && left_t > 0) ZQsetModelDouParameter(c.get(), ZQ_DPARAM_BNP_TIMLIM, left_t);
  int status = 0;
  ++bnb->model->mip->rs_mip_bnp_count;
  const int rc = ZQsolveMipBnp(c.get(), B, nullptr, &status);
  add_counters(bnb, c.get());
  const int ms = mip_status_of(c.get());
  if (rc || !(ms == ZQ_STATUS_OPTIMAL || ms == ZQ_STATUS_FEASIBLE)) return 0;
  const double s = bnb_sense(bnb), M = c->mipsol->mip_obj;
  if (s * M < s * bnb->best_obj) {
    if (bnb->printlevel > 1) bnb_cb_log(bnb, "BNP solver found a feasible solution of %f.\n", M);
    install_point(bnb, c.get(), false, &err);
    if (err) return err;
  }
  return bnb_bnp_bound_step(bnb, c->mipsol->mip_bestbound);
}

int bnb_bnp_bound_step(bnbdata *bnb, double D) {
  const double s = bnb_sense(bnb);
  if (!(s * D > bnb->best_bound) || !(std::fabs(D) < kBnpBoundInf) || !bnb->model->cost) return 0;
  if (bnb->printlevel > 1) bnb_cb_log(bnb, "BNP solver found a lower bound of %f.\n", D);
  bnb->best_bound = s * D;
  // The bound as a row of the relaxation: sum of s c_j x_j >= s D less the
  // objective's constant, so every later relaxation starts from it.
  std::vector<int> cols;
  std::vector<double> vals;
  const double *c = bnb->model->cost;
  for (int j = 0; j < bnb->lp.n; ++j)
    if (c[j] != 0) cols.push_back(j), vals.push_back(s * c[j]);
  if (cols.empty()) return 0;
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  int filed = 0;
  bnb_add_cut(&ctx, 1, -1, static_cast<int>(cols.size()), cols.data(), vals.data(), bnb->zero_tol,
              s * D - s * bnb->lp.objconst, &filed, 1, nullptr, 0, "OBJ");
  if (!filed) return 0;
  if (int rc = bnb_increase_work(bnb)) return rc;
  int status = 0;
  bnb_optimizeLP_node(bnb, &status, 4, bnb_get_globalbound_opt(bnb), 1, 0, 0);
  return status == ZQERR_OUT_OF_MEMORY || status == ZQERR_USER_INTERRUPT ? status : 0;
}

// Block-by-block sub-MIP solves. When the integer columns of the working
// model fall into independent blocks, the engine solves one sub-MIP per
// block on its copy of the model: every column outside the block is held
// at a reference point (the caller's, or the blocks' assembled point once
// every block was solved before), or without a reference made continuous
// with the caller's fixings outside the block undone. A block sub-MIP that
// finds nothing is solved again without the caller's fixings inside the
// block (mode 1), or only that way (mode 2 and above). Each block's point is
// a point of the whole model: it is checked against the working model,
// passed to the incumbent update and, when it became the incumbent, the
// reference of the following blocks. Every type and bound change on the
// copy is put back before the next block.
#include <algorithm>
#include <string>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/submip/submip.h"
#include "mip/submip/submip_engine_internal.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr int kBlockSolved = 3;    // block status: solved before, its best objective known
constexpr int kBlockFinished = submip_blocks::kFinished;
constexpr int kManyInBlock = 20;   // a block with more integer columns gets a share of the budget
constexpr double kNoLimit = -1;    // no time limit in the child's settings

// Type and bound changes on the copy, applied in batches (one call per
// kind) and put back in reverse at the end of the block.
class copy_changes {
 public:
  explicit copy_changes(ZQmodel *m) : m_(m) {}
  ~copy_changes() { undo(); }
  copy_changes(const copy_changes &) = delete;
  copy_changes &operator=(const copy_changes &) = delete;
  void type(int j, char t) {
    if (!m_->vartype || m_->vartype[j] == t) return;
    tcols_.push_back(j), told_.push_back(m_->vartype[j]);
    m_->vartype[j] = t;
  }
  void lower(int j, double v) { queue(j, v, m_->lb[j], &lo_); }
  void upper(int j, double v) { queue(j, v, m_->ub[j], &up_); }
  // Sends the bound changes queued since the last call (lower bounds first).
  void apply() {
    send(&lo_, ZQmodifyLowerBounds);
    send(&up_, ZQmodifyUpperBounds);
  }
  void undo() {
    restore(&up_, ZQmodifyUpperBounds);
    restore(&lo_, ZQmodifyLowerBounds);
    for (size_t k = tcols_.size(); k-- > 0;) m_->vartype[tcols_[k]] = told_[k];
    tcols_.clear(), told_.clear();
  }

 private:
  struct bound_list {
    std::vector<int> cols;
    std::vector<double> now, old;
    size_t sent = 0;
  };
  using modify_fn = int (*)(ZQmodel *, int, const int *, const double *);
  static void queue(int j, double v, double old, bound_list *L) {
    if (v == old) return;
    L->cols.push_back(j), L->now.push_back(v), L->old.push_back(old);
  }
  void send(bound_list *L, modify_fn f) {
    const int n = static_cast<int>(L->cols.size() - L->sent);
    if (n > 0) f(m_, n, L->cols.data() + L->sent, L->now.data() + L->sent);
    L->sent = L->cols.size();
  }
  // Old values back, latest change first, so a column changed twice ends at its first old value.
  void restore(bound_list *L, modify_fn f) {
    for (size_t k = L->sent; k-- > 0;) f(m_, 1, &L->cols[k], &L->old[k]);
    *L = bound_list{};
  }
  ZQmodel *m_;
  std::vector<int> tcols_;
  std::string told_;
  bound_list lo_, up_;
};

int block_of(const submip_blocks &B, int j) {
  return j < static_cast<int>(B.blk_of_col.size()) ? B.blk_of_col[static_cast<size_t>(j)] - 1 : -1;
}

// Every column outside block b held at the reference (continuous).
void hold_outside(const bnbdata *bnb, const submip_blocks &B, int b, const double *ref,
                  copy_changes &ch) {
  for (int j = 0; j < bnb->lp.n; ++j) {
    if (block_of(B, j) == b) continue;
    ch.type(j, 'C');
    if (bnb->lb[j] == bnb->ub[j]) continue;
    const double v = std::min(std::max(ref[j], bnb->lb[j]), bnb->ub[j]);
    ch.lower(j, v), ch.upper(j, v);
  }
}

// Without a reference: the integer columns outside block b are continuous,
// with the caller's fixings undone.
void relax_outside(const bnbdata *bnb, const submip_blocks &B, int b, const int *orig_lb,
                   const int *orig_ub, copy_changes &ch) {
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    if (block_of(B, j) == b) continue;
    ch.type(j, 'C');
    if (orig_lb[p] != bnb->ip.ilb[p]) ch.lower(j, bnb->lb[j]);
    if (orig_ub[p] != bnb->ip.iub[p]) ch.upper(j, bnb->ub[j]);
  }
}

// The caller's fixings inside block b undone; the block's integer columns counted.
int free_inside(const bnbdata *bnb, const submip_blocks &B, int b, const int *orig_lb,
                const int *orig_ub, copy_changes &ch) {
  int count = 0;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    if (block_of(B, j) != b) continue;
    ++count;
    if (orig_lb[p] != bnb->ip.ilb[p]) ch.lower(j, bnb->lb[j]);
    if (orig_ub[p] != bnb->ip.iub[p]) ch.upper(j, bnb->ub[j]);
  }
  return count;
}

// Time limit of the second solve of a block with count integer columns.
double second_time_limit(const bnbdata *bnb, const block_request &q, int nblk, int count) {
  if (bnb->heu_mode == 2) return q.time_cap;
  if (q.budget < 0) return kNoLimit;
  if (count > kManyInBlock && 2 * count < bnb->ip.nint) return (q.budget + nblk) / nblk;
  return q.budget / 2;
}

// Whether the error of a block solve ends the loop.
bool ends_loop(const bnbdata *bnb, int rc) {
  if (rc == ZQERR_USER_INTERRUPT) return true;
  const bool deterministic = (bnb->general_mode & 2) != 0;
  return (rc == ZQERR_ITER_LIMIT || rc == ZQERR_BRANCH_LIMIT) && !deterministic;
}

bool every_block_solved(const submip_blocks &B) {
  for (int b = 0; b < B.nblk; ++b) {
    const int st = B.blk_status[static_cast<size_t>(b)];
    if (st != kBlockSolved && st != kBlockFinished) return false;
  }
  return true;
}

// The solves of block b; the last run.
child_run solve_block(bnbdata *bnb, ZQmodel *copy, const block_request &q, int b, const double *ref,
                      int *pre_infeasible) {
  const submip_blocks &B = *bnb->blocks;
  copy_changes ch(copy);
  if (ref) hold_outside(bnb, B, b, ref, ch);
  else relax_outside(bnb, B, b, q.orig_lb, q.orig_ub, ch);
  ch.apply();
  child_run r;
  bool ran = false;
  if (q.mode < 2) {
    internal_bnb_settings s =
        child_settings(bnb, q.budget, q.time_cap, q.work_time, q.nfixed, q.node_limit, q.source,
                       q.mode);
    r = run_child(bnb, copy, s, q.kind, pre_infeasible);
    ++runs().block_solves, ran = true;
  }
  if (q.mode >= 2 || (q.mode == 1 && r.rc == 0 && !status_has_point(r.status))) {
    const int count = free_inside(bnb, B, b, q.orig_lb, q.orig_ub, ch);
    ch.apply();
    internal_bnb_settings s =
        child_settings(bnb, q.budget, q.time_cap, q.work_time, 0, q.node_limit, q.source, q.mode);
    s.time_limit = second_time_limit(bnb, q, B.nblk, count);
    r = run_child(bnb, copy, s, q.kind, pre_infeasible);
    ++runs().block_solves, ran = true;
  }
  if (!ran) r.status = ZQ_STATUS_UNKNOWN;
  return r;
}

}  // namespace

bool block_mode_applies(const bnbdata *bnb, const int *orig_lb, const int *orig_ub) {
  const submip_blocks *B = bnb->blocks;
  return B && B->nblk > 1 && orig_lb && orig_ub &&
         B->blk_of_col.size() >= static_cast<size_t>(bnb->lp.n) &&
         B->blk_status.size() >= static_cast<size_t>(B->nblk);
}

block_outcome solve_by_blocks(bnbdata *bnb, ZQmodel *copy, const block_request &q, double *x,
                              int *pre_infeasible) {
  submip_blocks &B = *bnb->blocks;
  block_outcome out;
  std::vector<double> ref;
  if (q.ref_x) ref.assign(q.ref_x, q.ref_x + bnb->lp.n);
  else if (every_block_solved(B) && B.blk_dwork.size() >= static_cast<size_t>(bnb->lp.n))
    ref.assign(B.blk_dwork.begin(), B.blk_dwork.begin() + bnb->lp.n);
  std::vector<double> point(static_cast<size_t>(bnb->lp.n) + 1);
  for (int b = 0; b < B.nblk; ++b) {
    if (B.blk_status[static_cast<size_t>(b)] == kBlockFinished) continue;
    const child_run r =
        solve_block(bnb, copy, q, b, ref.empty() ? nullptr : ref.data(), pre_infeasible);
    double obj = 0;
    bool refused = false;
    if (status_has_point(r.status) && child_point(bnb, copy, point.data(), &obj, &refused)) {
      int st = 0;
      bnb_update_ipsol(bnb, point.data(), -1, 0, 0, obj, bnb->has_timlim ? bnb->timlim : -1.0, &st,
                       kIncumbentSource);
      if (st == ZQERR_USER_INTERRUPT) out.err = st;
      out.improved = 1;
      if (bnb->has_incumbent > 0 && bnb->inc_x) {
        // The new incumbent is the reference of the following blocks.
        ref.assign(bnb->inc_x, bnb->inc_x + bnb->lp.n);
        std::copy(ref.begin(), ref.end(), x);
      }
    }
    if (copy->mipsol) copy->mipsol->MIPstatus = ZQ_STATUS_UNKNOWN;  // read once
    // A block whose better point was refused is not finished: it may hold one.
    if (q.mode > 1 && r.status == ZQ_STATUS_OPTIMAL && !refused)
      B.blk_status[static_cast<size_t>(b)] = kBlockFinished;
    if (out.err == 0 && ends_loop(bnb, r.rc)) out.err = r.rc;
    if (out.err) break;
  }
  return out;
}

}  // namespace submip

// Two-change local search of the pre-relaxation heuristic: from the point
// the one-change search left, it flips two binaries that share a row and
// whose changes can partly cancel there (a swap when their signs agree in
// every shared row, a joint change when they are opposite, either when
// mixed), re-balances the rows they touch and keeps the move when the point
// gets less infeasible, then fewer violated rows, then cheaper.
#include <cmath>

#include "env/param_records.h"
#include "foundation/lmat.h"
#include "mip/prerelax/prerelax.h"
#include "model/model.h"

namespace prerelax {

namespace {

constexpr int kHeaderEvery = 40;
constexpr double kLargeModelLimitShare = 10.0;  // the large-model scan stops after a tenth
constexpr int kNoSharedRow = 2;

// Sign relation of two columns over their shared rows, by merging their
// row lists (large models have no partner lists).
int relation_by_merge(const modelinfo &info, int j1, int j2) {
  const lmat *a = info.colmat;
  int p = a->starts[j1], q = a->starts[j2];
  bool same = false, opposite = false;
  while (p < a->starts[j1 + 1] && q < a->starts[j2 + 1] && !(same && opposite)) {
    if (a->indices[p] < a->indices[q]) { ++p; continue; }
    if (a->indices[q] < a->indices[p]) { ++q; continue; }
    const double u = a->values[p], v = a->values[q];
    if ((u > 0 && v > 0) || (u < 0 && v < 0)) same = true;
    else opposite = true;
    ++p, ++q;
  }
  if (!same && !opposite) return kNoSharedRow;
  return same && opposite ? 0 : same ? 1 : -1;
}

// One row's update after the move.
void update_row(modelinfo &info, int r, mprsol &work) {
  const int kind = info.rowkind[r];
  if (kind == kBalanced) choose_cont_var_value_rowi(info, r, work);
  else if (kind == kCheckOnly) check_row_rule(info, work, r);
}

void move(modelinfo &info, int i, int k, const mprsol &best, mprsol &work) {
  const int j1 = info.int_ent[i].col, j2 = info.int_ent[k].col;
  work.x[j1] = 1.0 - work.x[j1];
  const double d1 = 2.0 * work.x[j1] - 1.0;
  work.obj += info.int_ent[i].cost * d1;
  work.x[j2] = 1.0 - work.x[j2];
  const double d2 = 2.0 * work.x[j2] - 1.0;
  work.obj += info.int_ent[k].cost * d2;
  const lmat *a = info.colmat;
  int p = a->starts[j1], q = a->starts[j2];
  const int pe = a->starts[j1 + 1], qe = a->starts[j2 + 1];
  while (p < pe || q < qe) {
    const int r1 = p < pe ? a->indices[p] : info.ncons, r2 = q < qe ? a->indices[q] : info.ncons;
    const int r = r1 < r2 ? r1 : r2;
    if (r1 == r) work.rowact[r] += a->values[p++] * d1;
    if (r2 == r) work.rowact[r] += a->values[q++] * d2;
    update_row(info, r, work);
  }
  if (info.nmmcol > 0) choose_mm_var_value2(info, j1, j2, best, work);
}

bool better(const mprsol &w, const mprsol &b) {
  if (w.sinf < b.sinf) return true;
  if (w.sinf != b.sinf) return false;
  if (w.ninf != b.ninf) return w.ninf < b.ninf;
  return w.obj - b.obj < -kTiny;
}

struct scan_state {
  long counter = 0, last_feasible = 0;
  bool accepted = false;
};

// Tries one pair; returns true when the search must stop for the limit.
bool try_pair(modelinfo &info, int i, int k, int rel, int print, mprsol &work, mprsol &best,
              int *line, scan_state &st, bool large) {
  const int j1 = info.int_ent[i].col, j2 = info.int_ent[k].col;
  const bool tried = rel == 0 || (rel == 1 && work.x[j1] != work.x[j2]) ||
                     (rel == -1 && work.x[j1] == work.x[j2]);
  if (tried) {
    move(info, i, k, best, work);
    const int cols[2] = {j1, j2};
    if (better(work, best)) {
      if (print >= 2) {
        if (++*line % kHeaderEvery == 1)
          mpr_log(info, "\n%-8s%-20s%-15s%-10s\n", "#", "Obj. Val.", "#Infea Rows",
                  "Infeasibility");
        mpr_log(info, "%-8d%-20e%-15d%-10f\n", *line, work.obj, work.ninf, work.sinf);
      }
      st.accepted = true;
      if (work.ninf == 0) st.last_feasible = st.counter;
      sync_move(info, cols, 2, work, best, false);
    } else {
      sync_move(info, cols, 2, best, work, false);
    }
  }
  ++st.counter;
  const double limit = info.model->BandBPam_->mip_preheu_tc_iterlim;
  const long window = st.counter - st.last_feasible;
  return large ? static_cast<double>(window) > limit / kLargeModelLimitShare : window > limit;
}

}  // namespace

int mpr_two_change(modelinfo &info, int print, mprsol &work, mprsol &best, int *line) {
  // The whole point, min-max activities and binding rows included: after a
  // dual-price adjustment the work point need not agree with best in them.
  copy_point(info, best, work);
  const int nint = static_cast<int>(info.int_ent.size());
  if (nint < 1) return kOk;
  const bool large = info.nvars > kPairTableCols;
  scan_state st;
  do {
    st.accepted = false;
    for (int i = 0; i < nint; ++i) {
      if (!large) {
        const intentry &b = info.int_ent[i];
        for (size_t t = 0; t < b.partners.size(); ++t) {
          if (interrupted()) return kInterrupted;
          if (try_pair(info, i, b.partners[t], b.relation[t], print, work, best, line, st, false))
            return kOk;
        }
        continue;
      }
      for (int k = i + 1; k < nint; ++k) {
        if (interrupted()) return kInterrupted;
        const int rel = relation_by_merge(info, info.int_ent[i].col, info.int_ent[k].col);
        if (rel == kNoSharedRow) continue;
        if (try_pair(info, i, k, rel, print, work, best, line, st, true)) return kOk;
      }
    }
  } while (st.accepted);
  return kOk;
}

}  // namespace prerelax

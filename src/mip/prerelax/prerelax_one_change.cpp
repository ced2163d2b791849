// One-change local search of the pre-relaxation heuristic, its dual-price
// adjustment, and the incremental updates every search shares: balancing a
// row by its continuous entries, the violation of a check-only row, and the
// min-max columns after a move.
//
// A move flips one binary on the work point and updates exactly what
// depends on it; it is then committed into its base point or reverted, both
// by copying only what the move changed. A move is accepted only for a gain
// beyond the drift tolerance, so sweeps end even when rounding leaves tiny
// differences behind.
#include <algorithm>
#include <cmath>

#include "foundation/lmat.h"
#include "mip/prerelax/prerelax.h"

namespace prerelax {

namespace {

// Compared with the count that flip keeps across all passes of one call. Going past it ends the
// adjustment with kOk, and best keeps the best point found so far.
constexpr int kRowVisitLimit = 100000000;  // row visits of one adjustment call
constexpr int kAdjustPasses = 21;
// Pass p weighs violations with 1e7 * 0.9^p, so the step falls from 1e7 in the first pass to about
// 1.2e6 in the 21st.
constexpr double kFirstStep = 1e7, kStepFactor = 0.9;
constexpr double kKeyScale = 9999.0;
constexpr int kHeaderEvery = 40;

template <class F>
void for_col(const modelinfo &info, int j, F f) {
  const lmat *a = info.colmat;
  for (int k = a->starts[j]; k < a->starts[j + 1]; ++k) f(a->indices[k], a->values[k]);
}

// The requirement row r of min-max column k puts on the column's value.
double requirement(const modelinfo &info, int k, int r, const mprsol &p) {
  // a is the absolute coefficient, so the sign has to come from direction and row type. Example:
  // an 'L' row with coefficient -2, rhs 3 and mmact 7 under a raised column needs 7 - 2x <= 3,
  // which gives (7 - 3) / 2 = 2. mmact must leave out the min-max column's own term.
  const double a = info.rowmmcoef[r];
  const bool G = info.rowtype[r] == 'G';
  return (info.mmdir[k] > 0) == G ? (info.rhs[r] - p.mmact[r]) / a
                                  : (p.mmact[r] - info.rhs[r]) / a;
}

// Returns the distance to the violated bound, or 0 when x is within kTiny of its range. The result
// is added to sinf directly.
double out_of_bounds(const modelinfo &info, int j, double x) {
  const double lo = info.work_lo(j), hi = info.work_hi(j);
  return x < lo - kTiny ? lo - x : x > hi + kTiny ? x - hi : 0.0;
}

// Row r must be governed, since its rowkind is used as the index of the min-max column. The mark
// keeps a row from entering the list twice when several changes reach it, and sync_move clears it
// again.
void touch(modelinfo &info, int r, const mprsol &p) {
  const int k = info.rowkind[r];
  if (info.rowmark[r]) return;
  info.rowmark[r] = 1;
  info.mmtouched[k].push_back(r);
  info.mmntouched[k]++;
  if (r == p.mmbind[k]) info.mmbindtouched[k] = 1;
}

// The continuous entries of balanced row r moved from base to p: their
// governed rows' activities follow.
void touch_cont_entries(modelinfo &info, int r, const mprsol &base, mprsol &p) {
  for (int e = info.rowcont_beg[r]; e < info.rowcont_beg[r + 1]; ++e) {
    const int c = info.cont_ent[e].col;
    // Indices from nvars on are row slacks, which have no column in the matrix. Unmoved entries
    // are skipped too, so their governed rows are not listed as touched for nothing.
    if (c >= info.nvars || p.x[c] == base.x[c]) continue;
    for_col(info, c, [&](int r2, double a2) {
      if (info.rowkind[r2] < 0) return;
      p.mmact[r2] += a2 * (p.x[c] - base.x[c]);
      touch(info, r2, p);
    });
  }
}

void header_and_line(const modelinfo &info, int *line, const mprsol &p, const char *fmt) {
  ++*line;
  if (*line % kHeaderEvery == 1)
    mpr_log(info, "\n%-8s%-20s%-15s%-10s\n", "#", "Obj. Val.", "#Infea Rows", "Infeasibility");
  mpr_log(info, fmt, *line, p.obj, p.ninf, p.sinf);
}

// The weighted violation of row r in p.
double weighted(const mprsol &p, int r) { return p.rowweight[r] * p.rowviol[r]; }

// Flips the binary at int_ent position pos on work, updating every row of
// it; with weights, winf follows the rows' weighted violations.
void flip(modelinfo &info, int pos, const mprsol &base, mprsol &work, bool weights,
          long *visits) {
  // work must equal base on entry, because the min-max update works from the difference of the
  // two. Afterwards sync_move has to commit or revert before the next flip, or the touched lists
  // carry over.
  const intentry &b = info.int_ent[pos];
  const int j = b.col;
  const double x = 1.0 - work.x[j];
  work.x[j] = x;
  // d is the signed change of the binary: 1 when x becomes 1, -1 when it becomes 0.
  const double d = 2.0 * x - 1.0;
  work.obj += info.cost[j] * d;
  for_col(info, j, [&](int r, double a) {
    if (visits) ++*visits;
    const int kind = info.rowkind[r];
    // Governed rows keep their activity in mmact, which choose_mm_var_value updates below once the
    // balanced rows have settled.
    if (kind >= 0) return;
    work.rowact[r] += a * d;
    // The old weighted violation is taken out before the row is recomputed and the new one added
    // after it, so winf stays a running sum without a pass over all rows.
    if (weights) work.winf -= weighted(work, r);
    if (kind == kBalanced) choose_cont_var_value_rowi(info, r, work);
    else check_row_rule(info, work, r);
    if (weights) work.winf += weighted(work, r);
  });
  if (info.nmmcol > 0) choose_mm_var_value(info, j, base, work);
}

// Lexicographic order: total violation, then number of violations, then objective in minimising
// form. A point with less violation wins whatever its cost.
bool better(const mprsol &w, const mprsol &b) {
  if (w.sinf < b.sinf - kTiny) return true;
  if (std::fabs(w.sinf - b.sinf) > kTiny) return false;
  if (w.ninf != b.ninf) return w.ninf < b.ninf;
  return w.obj - b.obj < -kTiny;
}

bool better_weighted(const mprsol &w, const mprsol &s) {
  if (w.winf - s.winf < -kTiny) return true;
  if (std::fabs(w.winf - s.winf) >= kTiny) return false;
  return better(w, s);
}

}  // namespace

// Works from the stored violation, so it may be called repeatedly for one row. Example: violations
// 0, 3, 1, 0 in turn change sinf by +3, -2, -1, while ninf rises at the first change and falls at
// the last.
void check_row_rule(modelinfo &info, mprsol &p, int r) {
  const double act = p.rowact[r], b = info.rhs[r];
  const char t = info.rowtype[r];
  double v = 0.0;
  if (t == 'E' && act != b) v = std::fabs(act - b);
  else if (t == 'L' && act > b) v = act - b;
  else if (t != 'E' && t != 'L' && act < b) v = b - act;
  const double old = p.rowviol[r];
  if (old <= kTiny) {
    if (v > kTiny) p.sinf += v, p.rowviol[r] = v, p.ninf++;
    return;
  }
  p.sinf += v - old;
  p.rowviol[r] = v;
  if (v <= kTiny) p.ninf--;
}

namespace {

// The greedy walk of a balanced row: fill from the first part (by
// ascending cost) until rem is met, then exchange along the two parts while
// a pair's cost sum is negative.
void fill_and_exchange(modelinfo &info, int i, double rem, std::vector<double> &x) {
  // The row's entries must be zero in x, and rem must lie between row_negmin and row_posmax.
  // Example: rem 5 with entries of coefficient 1, range 3 and coefficient 2, range 4 sets the
  // first to 3 and the second to (5 - 3) / 2 = 1.
  const int beg = info.rowcont_beg[i], mid = info.rowcont_mid[i], end = info.rowcont_beg[i + 1];
  auto &ent = info.cont_ent;
  auto cap = [&](int e) { return ent[e].range - x[ent[e].col]; };
  int ip = beg, iq = mid;
  if (rem >= 0) {
    while (rem > 0 && ip < mid) {
      const double c = cap(ip), a = ent[ip].coef;
      if (rem >= a * c) x[ent[ip].col] += c, rem -= a * c, ++ip;
      else x[ent[ip].col] += rem / a, rem = 0;
    }
  } else {
    while (rem < 0 && iq < end) {
      const double c = cap(iq), a = ent[iq].coef;
      // Both sides are negative here, so "less than" means the entry can cover more than is left.
      // With rem -3, coefficient -2 and room 5, -10 < -3 holds and the entry gets 1.5.
      if (a * c < rem) x[ent[iq].col] += rem / a, rem = 0;
      else x[ent[iq].col] += c, rem -= a * c, ++iq;
    }
  }
  while (ip < mid && iq < end && ent[ip].cost + ent[iq].cost < 0) {
    // up and dn are the remaining rooms measured in row activity. Raising both entries by the
    // smaller one cancels out in the row, so the balance reached above is kept. With up 4, dn 6
    // and a negative coefficient of -2, the negative entry rises by 2 and the positive one goes to
    // its range.
    const double up = cap(ip) * ent[ip].coef, dn = cap(iq) * std::fabs(ent[iq].coef);
    if (dn > up) {
      x[ent[iq].col] += up / std::fabs(ent[iq].coef);
      x[ent[ip].col] = ent[ip].range;
      ++ip;
    } else if (up > dn) {
      x[ent[ip].col] += dn / ent[ip].coef;
      x[ent[iq].col] = ent[iq].range;
      ++iq;
    } else {
      x[ent[ip].col] = ent[ip].range, x[ent[iq].col] = ent[iq].range;
      ++ip, ++iq;
    }
  }
}

// Used as a pair around a change of the row's entries: first with add false while x holds the old
// values, then with add true on the new ones.
void check_rows_of_entries(modelinfo &info, int i, mprsol &p, bool add) {
  for (int e = info.rowcont_beg[i]; e < info.rowcont_beg[i + 1]; ++e) {
    const int c = info.cont_ent[e].col;
    if (c >= info.nvars || info.cont_ent[e].ncheckrows == 0) continue;
    for_col(info, c, [&](int r2, double a2) {
      if (info.rowkind[r2] != kCheckOnly) return;
      if (!add) {
        p.rowact[r2] -= a2 * p.x[c];
        return;
      }
      p.rowact[r2] += a2 * p.x[c];
      // With several entries in the same check-only row, the activity is still partial on the
      // earlier calls. The last call sees the full activity, and the stored violation makes the
      // earlier corrections cancel.
      check_row_rule(info, p, r2);
    });
  }
}

void set_row_violation(mprsol &p, int i, double viol) {
  if (p.rowviol[i] == 0.0) {
    p.rowviol[i] = viol, p.sinf += viol, p.ninf++;
  } else {
    p.sinf += viol - p.rowviol[i];
    p.rowviol[i] = viol;
  }
}

}  // namespace

// rem is what the continuous entries have to contribute. If it is out of reach, the helpful part
// goes to its full range, the other stays at zero, and the shortfall is returned: rem -5 with
// row_negmin -3 returns 2.
double set_row_entries(modelinfo &info, int i, double rem, std::vector<double> &x) {
  const int beg = info.rowcont_beg[i], mid = info.rowcont_mid[i], end = info.rowcont_beg[i + 1];
  auto &ent = info.cont_ent;
  for (int e = beg; e < end; ++e) x[ent[e].col] = 0.0;
  if (rem < info.row_negmin[i]) {
    for (int e = mid; e < end; ++e) x[ent[e].col] = ent[e].range;
    return info.row_negmin[i] - rem;
  }
  if (rem > info.row_posmax[i]) {
    for (int e = beg; e < mid; ++e) x[ent[e].col] = ent[e].range;
    return rem - info.row_posmax[i];
  }
  fill_and_exchange(info, i, rem, x);
  return 0.0;
}

// rowact of a balanced row holds the binaries' part only, so rhs minus rowact is the share left to
// the continuous entries.
void choose_cont_var_value_rowi(modelinfo &info, int i, mprsol &p) {
  if (info.nchkrows > 0) check_rows_of_entries(info, i, p, false);
  const double viol = set_row_entries(info, i, info.rhs[i] - p.rowact[i], p.x);
  if (viol > 0.0) set_row_violation(p, i, viol);
  else if (p.rowviol[i] != 0.0) p.sinf -= p.rowviol[i], p.rowviol[i] = 0.0, p.ninf--;
  double obj = 0.0;
  for (int e = info.rowcont_beg[i]; e < info.rowcont_beg[i + 1]; ++e)
    obj += info.cont_ent[e].cost * p.x[info.cont_ent[e].col];
  // Only the difference to the row's previous continuous cost enters obj, so rowcontobj must
  // always match the entries last set for this row.
  p.obj += obj - p.rowcontobj[i];
  p.rowcontobj[i] = obj;
  if (info.nchkrows > 0) check_rows_of_entries(info, i, p, true);
}

// Expects p to still hold base's min-max values and their share of obj, sinf and ninf. The touched
// lists must be complete before the call.
void update_min_max(modelinfo &info, const mprsol &base, mprsol &p) {
  for (int k = 0; k < info.nmmcol; ++k) {
    const int m = info.mmcol[k], dir = info.mmdir[k];
    double x = p.x[m];
    bool full = false;
    if (info.mmbindtouched[k] && p.mmbind[k] >= 0) {
      const double q = requirement(info, k, p.mmbind[k], p);
      // If the binding row no longer asks for more than the current value, another row may now
      // decide, touched or not, so all rows are scanned. Example: a raised column at 5 whose
      // binding row drops to 3 while an untouched row asks 4 must end at 4. If the binding row
      // asks for more instead, the touched rows are enough.
      full = dir > 0 ? !(x < q) : !(x > q);
    }
    const std::vector<int> &rows = full ? info.mmrows[k] : info.mmtouched[k];
    if (full) x = dir > 0 ? 0.0 : kBig;
    for (int r : rows) {
      const double q = requirement(info, k, r, p);
      if ((dir > 0 && q > x) || (dir < 0 && q < x)) x = q, p.mmbind[k] = r;
    }
    p.x[m] = x;
    p.obj += info.cost[m] * (x - base.x[m]);
    const double before = out_of_bounds(info, m, base.x[m]), after = out_of_bounds(info, m, x);
    if (before > 0) p.sinf -= before, p.ninf--;
    if (after > 0) p.sinf += after, p.ninf++;
  }
}

// Runs after the balanced rows of column j are rebalanced, since touch_cont_entries compares their
// new entries with base.
void choose_mm_var_value(modelinfo &info, int j, const mprsol &base, mprsol &p) {
  const double d = p.x[j] - base.x[j];
  for_col(info, j, [&](int r, double a) {
    const int kind = info.rowkind[r];
    if (kind >= 0) {
      p.mmact[r] += a * d;
      touch(info, r, p);
    } else if (kind == kBalanced) {
      touch_cont_entries(info, r, base, p);
    }
  });
  update_min_max(info, base, p);
}

void choose_mm_var_value2(modelinfo &info, int j1, int j2, const mprsol &ref, mprsol &cur) {
  for (int j : {j1, j2}) {
    const double d = cur.x[j] - ref.x[j];
    for_col(info, j, [&](int r, double a) {
      if (info.rowkind[r] >= 0) {
        cur.mmact[r] += a * d;
        touch(info, r, cur);
      }
    });
  }
  // Balanced rows of both columns: each continuous entry once.
  for (int j : {j1, j2})
    for_col(info, j, [&](int r, double) {
      if (info.rowkind[r] == kBalanced && !info.rowmark[r]) {
        // A balanced row holding both columns would otherwise add its entries' change to mmact
        // twice. The mark is removed in the loop below, because sync_move resets marks of governed
        // rows only.
        info.rowmark[r] = 2;
        touch_cont_entries(info, r, ref, cur);
      }
    });
  for (int j : {j1, j2})
    for_col(info, j, [&](int r, double) {
      if (info.rowkind[r] == kBalanced) info.rowmark[r] = 0;
    });
  update_min_max(info, ref, cur);
}

// rowweight and winf are not copied, so a copy between work, second and best leaves the weights of
// the target alone.
void copy_point(const modelinfo &info, const mprsol &from, mprsol &to) {
  (void)info;
  to.x = from.x;
  to.rowviol = from.rowviol, to.rowact = from.rowact, to.rowcontobj = from.rowcontobj;
  to.mmact = from.mmact;
  to.obj = from.obj, to.sinf = from.sinf, to.ninf = from.ninf;
  to.mmbind = from.mmbind;
}

// The direction decides the meaning: from work to the base point commits a move, the other way
// reverts it. cols must name every binary flipped since the two points were last equal.
void sync_move(modelinfo &info, const int *cols, int ncols, const mprsol &from, mprsol &to,
               bool with_winf) {
  to.obj = from.obj, to.sinf = from.sinf, to.ninf = from.ninf;
  if (with_winf) to.winf = from.winf;
  for (int t = 0; t < ncols; ++t) {
    const int j = cols[t];
    to.x[j] = from.x[j];
    for_col(info, j, [&](int r, double) {
      const int kind = info.rowkind[r];
      if (kind >= 0) return;
      to.rowact[r] = from.rowact[r], to.rowviol[r] = from.rowviol[r];
      if (kind != kBalanced) return;
      to.rowcontobj[r] = from.rowcontobj[r];
      for (int e = info.rowcont_beg[r]; e < info.rowcont_beg[r + 1]; ++e) {
        const contentry &ce = info.cont_ent[e];
        to.x[ce.col] = from.x[ce.col];
        if (ce.col >= info.nvars || ce.ncheckrows == 0) continue;
        for_col(info, ce.col, [&](int r2, double) {
          if (info.rowkind[r2] == kCheckOnly)
            to.rowact[r2] = from.rowact[r2], to.rowviol[r2] = from.rowviol[r2];
        });
      }
    });
  }
  for (int k = 0; k < info.nmmcol; ++k) {
    to.mmbind[k] = from.mmbind[k];
    to.x[info.mmcol[k]] = from.x[info.mmcol[k]];
    // Governed rows are restored from the touched lists rather than from the columns, and clearing
    // list and mark together lets the next move register them again.
    for (int r : info.mmtouched[k]) to.mmact[r] = from.mmact[r], info.rowmark[r] = 0;
    info.mmtouched[k].clear();
    info.mmntouched[k] = 0, info.mmbindtouched[k] = 0;
  }
}

int mpr_one_change(modelinfo &info, int seq, int print, mprsol &work, mprsol &second,
                   mprsol &best, int *line) {
  copy_point(info, best, work);
  const int nint = static_cast<int>(info.int_ent.size());
  // With seq -1 the positions run downwards from nint - 1, and with seq 1 upwards from 0. For five
  // binaries and seq -1 that is 4, 3, 2, 1, 0.
  const int a = seq == -1 ? 1 : 0;
  bool committed = nint > 0;
  // Each improving flip is kept at once and later flips build on it. The search stops after a full
  // sweep that commits nothing.
  while (committed) {
    committed = false;
    for (int t = 0; t < nint; ++t) {
      if (interrupted()) return kInterrupted;
      const int pos = (nint - 1) * a + seq * t;
      flip(info, pos, best, work, false, nullptr);
      const int col = info.int_ent[pos].col;
      if (better(work, best)) {
        if (print >= 2) header_and_line(info, line, work, "%-8d%-20e%-15d%-10f\n");
        sync_move(info, &col, 1, work, best, false);
        committed = true;
      } else {
        sync_move(info, &col, 1, best, work, false);
      }
    }
  }
  // The dual-price adjustment is only for a point that still has violations. It walks on work and
  // second, so best changes only when a better point turns up.
  if (best.ninf == 0) return kOk;
  copy_point(info, best, second);
  copy_point(info, best, work);
  const int rc = mpr_one_change_dual_price(info, print, work, second, best);
  if (rc == kOk && print >= 2) header_and_line(info, line, best, "%-8d%-20e%-15d%-10f.\n");
  return rc;
}

namespace {

// Step 2b and 2c of a pass: weights on the rows still violated, and the
// order of the binaries by their worst row.
std::vector<int> weigh_and_rank(modelinfo &info, mprsol &work, mprsol &second, double step) {
  second.winf = 0.0;
  for (int r = 0; r < info.ncons; ++r) {
    if (second.rowviol[r] <= kTiny) continue;
    // Weights only grow, so rows that stay violated over several passes weigh more and more. A
    // violation of 2 in the first pass lifts a weight of 1 to 20000001.
    second.rowweight[r] += second.rowviol[r] * step;
    second.winf += weighted(second, r);
  }
  // flip reads the weights from work and sync_move does not carry them over, so they have to be
  // copied here.
  work.rowweight = second.rowweight, work.winf = second.winf;
  const int nint = static_cast<int>(info.int_ent.size());
  for (intentry &b : info.int_ent) {
    double key = 0.0;
    for_col(info, b.col, [&](int r, double) {
      const int len = info.rowmat->starts[r + 1] - info.rowmat->starts[r];
      // A violated row ranks its binaries high, and a longer row slightly lower: violation 0.5 in
      // a row of 12 entries gives 4999.5 - 12 = 4987.5. Binaries found only in satisfied rows keep
      // key 0.
      key = std::max(key, second.rowviol[r] * kKeyScale - len);
    });
    b.key = key;
  }
  std::vector<int> order(nint);
  for (int i = 0; i < nint; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int p, int q) { return info.int_ent[p].key > info.int_ent[q].key; });
  return order;
}

}  // namespace

int mpr_one_change_dual_price(modelinfo &info, int print, mprsol &work, mprsol &second,
                              mprsol &best) {
  if (print > 0) mpr_log(info, "\nBegin dual price adjustment procedure...\n");
  std::fill(second.rowweight.begin(), second.rowweight.end(), 1.0);
  double step = kFirstStep;
  long visits = 0;
  int counter = 0;
  for (int pass = 0; pass < kAdjustPasses; ++pass) {
    // flip corrects winf only for the rows of the flipped column, while rebalancing can also
    // change check-only rows elsewhere. The weighted search therefore runs only on models without
    // such rows.
    if (info.nchkrows != 0) return kOk;
    const std::vector<int> order = weigh_and_rank(info, work, second, step);
    step *= kStepFactor;
    if (order.empty()) return kOk;
    bool improving = false, committed = true;
    while (committed) {
      committed = false;
      for (int pos : order) {
        if (interrupted()) return kInterrupted;
        flip(info, pos, second, work, true, &visits);
        if (visits > kRowVisitLimit) return kOk;
        const int col = info.int_ent[pos].col;
        if (!better_weighted(work, second)) {
          sync_move(info, &col, 1, second, work, true);
          continue;
        }
        improving = committed = true;
        if (print >= 3) {
          if (++counter % kHeaderEvery == 1)
            mpr_log(info, "\n%-8s%-20s%-15s%-16s%-15s\n", "#", "Obj. Val.", "#Infea Rows",
                    "Infeasibility", "WeightedInfeasibility");
          mpr_log(info, "%-8d%-20e%-15d%-16f%-15f\n", counter, work.obj, work.ninf, work.sinf,
                  work.winf);
        }
        sync_move(info, &col, 1, work, second, true);
        // Moves are accepted by weighted violation, so the plain measure may get worse on the way.
        // best is compared separately and keeps the best point passed.
        if (better(work, best)) copy_point(info, work, best);
      }
    }
    if (!improving) return kOk;
  }
  return kOk;
}

}  // namespace prerelax

// The cover of a GUB row R by the other GUB rows that hold its members,
// and what the cover says. The members of R are split greedily into
// blocks: each chosen row gives the block of R's unassigned members that
// it holds with R's literals, and the shared counts of the other rows
// fall by the members they lose. Most shared members first; once a first
// row A is chosen, rows that keep a column of A outside R in every block
// are preferred, and when none is left after the first block the cover
// starts again without A's row. Then:
//  - the blocks of two or more rows cover R and a column y lies outside R
//    in every one of them with one literal: a literal of R at 1 lies in
//    some block, whose row zeroes y's literal. R an equality: y's literal
//    is 0. R an inequality: R takes y's literal, and a chosen row that
//    then lies inside R is implied (an equality among them zeroes R's
//    other literals, and R goes);
//  - a chosen inequality whose every entry fell into one block lies
//    inside R and goes.
// Every row read here has the exact GUB form (checked once per call for
// the candidates, again before an analysis rests on a row).
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <utility>
#include <vector>

#include "mip/presolve/gub/gub_focus.h"
#include "mip/presolve/gub/gub_focus_ops.h"
#include "mip/presolve/gub/gub_rows.h"
#include "mip/presolve/mip_red_util.h"

namespace kgub {

namespace fop {

namespace {

constexpr int kMaxRestarts = 4;  // cover restarts of one call
// Candidate states, one byte per row (zero for a row that is no
// candidate). The exact form is read once per call; whether the row is
// still a live GUB row is kept current: it changes only when the cover
// fixes a column, and then every candidate is read again.
constexpr int kExactForm = 1;  // candidate of the exact GUB form
constexpr int kGubLive = 2;    // still a live row of GUB class
constexpr int kCandidate = 4;  // a candidate (the state is never zero)

int sgn(int v) { return v < 0 ? -1 : 1; }

// End of an iteration of the cover loop, or of the cover.
enum class step { go_on, end_cover, restart };

struct cover {
  focus_call &c;
  const int r;
  predata *pd;
  lpdata *lp;
  const lmat *ar, *ac;
  gub_work &w;
  const int K;  // R's members at the start (all open then)
  int t = 0, covered = 0, last = -1, latest = 0, A = -1, restarts = 0, taken = 0, ties = 0,
      alts = 0;
  int best_size = 0, best_t = 0, best_row = -1, eqblocks = 0, fixings = 0;
  int best = 0, choice = -1, preferred = -1;  // this iteration's choice (slot in the list)
  int result = kGoOn;                         // a status that ends the pass

  cover(focus_call &cc, int rr)
      : c(cc),
        r(rr),
        pd(cc.pd),
        lp(cc.pd->lp),
        ar(cc.pd->lp->arow),
        ac(cc.pd->lp->acol),
        w(*cc.w),
        K(static_cast<int>(cc.w->members.size())) {}

  int len(int i) const { return ar->starts[i + 1] - ar->starts[i]; }
  // The columns a row holds now, from the kept entry count (a fixing,
  // also one the kernel's propagation makes, lowers it).
  int columns(int i) const { return lp->row_nnz[i] - (lp->rowtype[i] == LPD_ROW_EQ ? 0 : 1); }
  bool open(int j) const { return pd->colcnt[j] >= 0 && pd->lb[j] != pd->ub[j]; }
  int mem(int j) const { return w.mark[j] < 0 ? -w.mark[j] - 1 : -1; }
  bool unassigned(int j) const {
    const int k = mem(j);
    return k >= 0 && w.blk[k] == 0 && open(j);
  }
  // A live GUB row that took part as a candidate of the exact form.
  bool valid(int i) const {
    return (w.incand[i] & (kExactForm | kGubLive)) == (kExactForm | kGubLive);
  }
  // A row whose shared count follows R's members.
  bool counted(int i) const { return i != r && (w.incand[i] & kGubLive); }
  // Reads again, after a fixing, which candidates are still live GUB rows.
  void refresh_live() {
    for (int i : w.cands) {
      const bool on = mipred::row_live(lp, i) && gub_row_class(lp->rowclass[i]);
      w.incand[i] = static_cast<signed char>((w.incand[i] & ~kGubLive) | (on ? kGubLive : 0));
    }
  }
  int open_part() const { return static_cast<int>(w.cands.size()) - taken; }
  // The literal sign in A of the column at A's slot q.
  int lit_in_A(int q) const { return lit_sign(gub_sigma(lp, A), ar->values[ar->starts[A] + q]); }

  void mark_col(int j, int v) {
    if (w.mark[j] == 0) w.cover_marked.push_back(j);
    w.mark[j] = v;
  }
  void clear_marks() {
    for (int j : w.cover_marked)
      if (w.mark[j] > 0) w.mark[j] = 0;
    w.cover_marked.clear();
  }
  void clear_common() {
    for (int j : w.common_cols) w.common[j] = 0;
    w.common_cols.clear();
  }

  void raise_rows_of(int j, int by, int skip) {
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int i = ac->indices[p];
      if (counted(i) && i != skip && ac->values[p] != 0.0) w.shared[i] += by;
    }
  }

  // Zeroes the literal of member j (its sign in R is s), with the kernel's
  // propagation when prop is kPropagate. Fails, or 0.
  int zero_member(int j, int s, int prop) {
    const int z = zero_lit(c, j, s, prop);
    refresh_live();
    if (fails(z)) return z;
    if (z) fixings = 1;
    return 0;
  }

  void plain_select();
  step guided_select();
  bool one_column_rule();
  bool restart();
  void alternatives();
  int tie_break();
  step take();
  int run();
  // Analyses; kGoOn hands over to the final step.
  int after_cover();
  int two_blocks();
  int t_blocks();
  bool extend_by(std::vector<int> &lits);
  std::vector<std::pair<int, int>> extended_lits() const;
  int zero_outside(int x, const std::vector<std::pair<int, int>> &lits);
  bool inside(int x, const std::vector<std::pair<int, int>> &lits) const;
};

void cover::plain_select() {
  const int nopen = open_part();
  for (int p = 0; p < nopen; ++p) {
    const int i = w.cands[p];
    const int v = w.shared[i];
    // Below the best, or zero, changes nothing whatever the row.
    if (v < best || v == 0 || !valid(i)) continue;
    if (v > best && v < w.cols_left) {
      choice = p, best = v;
      if (last >= 0 && v >= last && t > 2) return;
      ties = 0;
    } else if (v == best && best > 0) {
      if (columns(i) > columns(w.cands[choice]))
        choice = p;
      else
        ++ties;
    }
  }
}

// With one unassigned member left, the row through it that best keeps
// the common columns of A (else that holds most opposite members) is
// preferred. False ends the cover.
bool cover::one_column_rule() {
  int cnt = 0, x = -1;
  for (int k = 0; k < K; ++k)
    if (w.blk[k] == 0 && open(w.members[k])) ++cnt, x = w.members[k];
  if (cnt != 1) return true;
  const int kx = mem(x), sr0 = gub_sigma(lp, r) * (ar->values[ar->starts[r]] > 0 ? 1 : -1);
  int best_out = 0, best_opp = 0, by_out = -1, by_opp = -1;
  for (int p = ac->starts[x]; p < ac->starts[x + 1]; ++p) {
    const int i = ac->indices[p];
    if (i == r || i == A || ac->values[p] == 0.0 || !valid(i)) continue;
    const int si = gub_sigma(lp, i);
    if (lit_sign(si, ac->values[p]) != w.msign[kx]) continue;
    int n_out = 0, n_opp = 0;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      if (!live_entry(pd, q)) continue;
      const int j = ar->indices[q], ls = lit_sign(si, ar->values[q]);
      if (w.mark[j] == 0) {
        if (std::abs(w.common[j]) == t && sgn(w.common[j]) == ls) ++n_out;
      } else if (w.mark[j] < 0 && ls != sr0) {
        ++n_opp;
      }
    }
    if (n_out > best_out)
      best_out = n_out, by_out = i;
    else if (n_opp > best_opp)
      best_opp = n_opp, by_opp = i;
  }
  preferred = best_out > 0 ? by_out : by_opp;
  return preferred >= 0;
}

step cover::guided_select() {
  int pick = -1;
  for (int q = ar->starts[A]; q < ar->starts[A + 1]; ++q) {
    const int j = ar->indices[q];
    if (ar->values[q] == 0.0 || std::abs(w.common[j]) != t) continue;
    if (preferred >= 0) {
      pick = preferred, best = w.shared[preferred];
      continue;
    }
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int i = ac->indices[p];
      if (w.shared[i] <= best || i == r || ac->values[p] == 0.0 || !valid(i)) continue;
      pick = i, best = w.shared[i];
    }
  }
  if (best <= 0) return step::restart;
  const int nopen = open_part();
  for (int p = 0; p < nopen; ++p)
    if (w.cands[p] == pick) choice = p;
  if (choice < 0) return step::end_cover;
  for (int p = 0; p < nopen; ++p)
    if (p != choice && w.shared[w.cands[p]] == best && valid(w.cands[p])) ++ties;
  return step::go_on;
}

// Undoes the first block when no row keeps a column of A. False when no
// restart is left.
bool cover::restart() {
  if (t != 1 || restarts >= kMaxRestarts) return false;
  for (int b = 0; b < covered; ++b) w.blk[w.posbuf[b]] = 0, w.mcode[w.posbuf[b]] = 0;
  clear_common();
  for (int q = ar->starts[A]; q < ar->starts[A + 1]; ++q)
    if (ar->values[q] != 0.0 && unassigned(ar->indices[q])) raise_rows_of(ar->indices[q], 1, A);
  covered = 0, t = 0, latest = 0, A = -1, ++restarts;
  best_size = 0, best_t = 0, best_row = -1;
  return true;
}

// The second choice among rows that hold the rest of R and a column of A
// outside R: all of them are kept for the two-block analysis.
void cover::alternatives() {
  for (int q = ar->starts[A]; q < ar->starts[A + 1]; ++q)
    if (ar->values[q] != 0.0 && w.mark[ar->indices[q]] == 0 && open(ar->indices[q]))
      mark_col(ar->indices[q], q - ar->starts[A] + 2);
  const int nopen = open_part();
  int best_a = -1, best_e = -1, pick = choice;
  for (int p = choice; p < nopen; ++p) {
    const int i = w.cands[p];
    if (w.shared[i] != best || !valid(i)) continue;
    const int si = gub_sigma(lp, i);
    int e = 0, a = 0;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int j = ar->indices[q];
      if (ar->values[q] == 0.0 || !open(j)) continue;
      const int ls = lit_sign(si, ar->values[q]), mk = w.mark[j];
      if (mk > t && ls == lit_in_A(mk - 2))
        ++e;
      else if (unassigned(j) && ls == w.msign[mem(j)])
        ++a;
    }
    bool appended = false;
    if (e > 0 && a == columns(r) - covered) {
      w.chosen.resize(1 + alts);
      w.chosen.push_back(i), ++alts, appended = true;
    }
    if (a > best_a || (a == best_a && e > best_e)) {
      best_a = a, best_e = e, pick = p;
      if (appended && alts > 1) std::swap(w.chosen[1], w.chosen[alts]);
    }
  }
  choice = pick;
  clear_marks();
}

// Among the rows tied with the choice, the one with most unassigned
// members of R's literal, then most columns common with A's blocks. A
// row holding unassigned members with both literals zeroes the ones with
// R's literal.
int cover::tie_break() {
  const int nopen = open_part();
  int best_same = 0, best_out = -1, pick = choice;
  for (int p = choice; p < nopen; ++p) {
    const int i = w.cands[p];
    if (w.shared[i] != best || !valid(i)) continue;
    const int si = gub_sigma(lp, i);
    int same = 0, opp = 0, out = 0;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int j = ar->indices[q];
      if (ar->values[q] == 0.0 || !open(j)) continue;
      const int ls = lit_sign(si, ar->values[q]);
      if (unassigned(j))
        (ls == w.msign[mem(j)] ? same : opp)++;
      else if (std::abs(w.common[j]) == t && sgn(w.common[j]) == ls)
        ++out;
    }
    if (opp > 0 && same > 0) {
      // Row i says lit(same) <= lit(opposite), R says their sum is <= 1.
      std::vector<std::pair<int, int>> zero;
      for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
        const int j = ar->indices[q];
        if (ar->values[q] != 0.0 && unassigned(j) && lit_sign(si, ar->values[q]) == w.msign[mem(j)])
          zero.emplace_back(j, w.msign[mem(j)]);
      }
      for (auto [j, s] : zero) {
        if (const int z = zero_member(j, s, kPlain)) return z;
        --same;
      }
    }
    if (same > 0 && (same > best_same || (same == best_same && out > best_out)))
      best_same = same, best_out = out, pick = p;
  }
  choice = pick;
  return 0;
}

// Takes the choice as block t + 1 and assigns its members.
step cover::take() {
  if (choice < 0) return step::end_cover;
  last = best;
  const int nopen = open_part();
  if (choice < nopen - 1) std::swap(w.cands[choice], w.cands[nopen - 1]);
  ++taken, ++t;
  const int Q = w.cands[nopen - 1], sq = gub_sigma(lp, Q);
  latest = 0;
  if (len(Q) == 0) return step::go_on;
  if (static_cast<int>(w.chosen.size()) < t) w.chosen.resize(t);
  w.chosen[t - 1] = Q;
  int same = 0, opp = 0;
  for (int q = ar->starts[Q]; q < ar->starts[Q + 1]; ++q) {
    const int j = ar->indices[q];
    if (std::abs(ar->values[q]) == 1.0 && unassigned(j))
      (lit_sign(sq, ar->values[q]) == w.msign[mem(j)] ? same : opp)++;
  }
  if (same > 0 && opp > 0) {
    // Q holds a member with R's literal and one with the opposite: every
    // same-literal member is 0.
    std::vector<std::pair<int, int>> zero;
    for (int q = ar->starts[Q]; q < ar->starts[Q + 1]; ++q) {
      const int j = ar->indices[q];
      if (std::abs(ar->values[q]) == 1.0 && unassigned(j) &&
          lit_sign(sq, ar->values[q]) == w.msign[mem(j)])
        zero.emplace_back(j, w.msign[mem(j)]);
    }
    for (auto [j, s] : zero)
      if (const int z = zero_member(j, s, kPropagate)) {
        result = z;
        return step::end_cover;
      }
    // Restricted mode ends the visit with the proposals listed.
    if (c.restricted && fixings) {
      result = fixings;
      return step::end_cover;
    }
    return step::go_on;
  }
  const int sr = gub_sigma(lp, r);
  int assigned = 0, positive = 0;
  for (int q = ar->starts[Q]; q < ar->starts[Q + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0) continue;
    const int k = mem(j);
    if (k >= 0 && w.blk[k] == 0 && open(j) && lit_sign(sq, a) == w.msign[k]) {
      w.posbuf[covered++] = k;
      w.blk[k] = t;
      w.mcode[k] = sq * a < 0 ? -KG_CODE_SET : KG_CODE_SET;
      ++assigned;
      if (sr * w.msign[k] * sq * a > 0) ++positive;
      raise_rows_of(j, -1, r);
    } else if (A >= 0 && pd->colcnt[j] >= 0 && std::abs(w.common[j]) == t - 1 &&
               lit_sign(sq, a) == sgn(w.common[j])) {
      w.common[j] += sgn(w.common[j]);
    }
  }
  w.shared[Q] = 0;
  if (t == 1 && A < 0) {
    A = Q;
    for (int q = ar->starts[A]; q < ar->starts[A + 1]; ++q) {
      const int j = ar->indices[q];
      if (ar->values[q] == 0.0 || w.mark[j] != 0 || !open(j)) continue;
      w.common[j] = sq * ar->values[q] >= 0 ? 1 : -1;
      w.common_cols.push_back(j);
    }
  }
  latest = assigned;
  if (assigned > best_size) best_size = assigned, best_t = t, best_row = Q;
  if (assigned > 0 && assigned == len(Q)) {
    if (lp->rowtype[Q] == LPD_ROW_EQ) {
      ++eqblocks;
      for (int k = 0; k < K; ++k)
        if (w.blk[k] == t) w.mcode[k] *= 2;
    } else if (sr < 0 || positive == columns(Q)) {
      // Q lies inside R with R's literals: R implies it.
      const int d = drop_row(c, Q);
      result = d ? d : KG_CHANGED;
      return step::end_cover;
    }
  }
  return step::go_on;
}

int cover::run() {
  for (;;) {
    if (columns(r) <= covered) break;
    ties = 0, best = 0, choice = -1, preferred = -1;
    if (t <= 1) alts = 0;
    if (A < 0 || c.restricted) {
      plain_select();
    } else {
      if (t >= 2 && latest == columns(r) - 1 && !one_column_rule()) break;
      const step s = guided_select();
      if (s == step::end_cover) break;
      if (s == step::restart) {
        if (!restart()) break;
        continue;
      }
    }
    if (best < 1) break;
    const bool gub_r = mipred::row_live(lp, r) && gub_row_class(lp->rowclass[r]);
    if (gub_r && t == 1 && A >= 0 && best >= len(r) - covered) {
      if (ties > 0) alternatives();
    } else if (A >= 0 && ties > 0) {
      if (const int z = tie_break()) return z;
    }
    if (take() == step::end_cover) {
      if (result != kGoOn) return result;
      break;
    }
  }
  return kGoOn;
}

// R takes the literals in (a change of the call, and R is extended); false
// when there are none or R cannot take them.
bool cover::extend_by(std::vector<int> &lits) {
  if (lits.empty()) return false;
  if (!improve_gub_list(pd, r, nullptr, lits.data(), static_cast<int>(lits.size()), c.ps))
    return false;
  fixings = 1;
  if (c.extended) *c.extended = 1;
  return true;
}

// R's live columns with their literals, by column.
std::vector<std::pair<int, int>> cover::extended_lits() const {
  std::vector<std::pair<int, int>> l;
  const int sr = gub_sigma(lp, r);
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
    if (live_entry(pd, q)) l.emplace_back(ar->indices[q], lit_sign(sr, ar->values[q]));
  std::sort(l.begin(), l.end());
  return l;
}

// Whether every live entry of row x lies in R (lits) with its literal there.
bool cover::inside(int x, const std::vector<std::pair<int, int>> &lits) const {
  const int sx = gub_sigma(lp, x);
  for (int q = ar->starts[x]; q < ar->starts[x + 1]; ++q)
    if (live_entry(pd, q) && sign_in(lits, ar->indices[q]) != lit_sign(sx, ar->values[q]))
      return false;
  return true;
}

// An equality x inside R: R's other literals are 0, and R goes.
int cover::zero_outside(int x, const std::vector<std::pair<int, int>> &lits) {
  std::vector<int> held;
  for (int q = ar->starts[x]; q < ar->starts[x + 1]; ++q)
    if (live_entry(pd, q)) held.push_back(ar->indices[q]);
  std::sort(held.begin(), held.end());
  for (auto [j, s] : lits) {
    if (std::binary_search(held.begin(), held.end(), j) || !open(j)) continue;
    if (const int z = zero_lit(c, j, s, kPropagate); fails(z)) return z;
  }
  if (const int d = drop_row(c, r)) return d;
  return 0;
}

int cover::after_cover() {
  clear_common();
  // No block at all (every first choice was undone): nothing to analyse
  // and no block to substitute through.
  if (t == 0) return fixings;
  bool singles = false;
  for (int k = 0; k < K; ++k) {
    if (w.blk[k] != 0 || pd->colcnt[w.members[k]] < 0) continue;
    w.blk[k] = ++t;
    w.mcode[k] = KG_CODE_BINARY;
    singles = true;
  }
  if (singles || c.restricted || t < 2 || static_cast<int>(w.chosen.size()) < t) return kGoOn;
  for (int b = 0; b < t; ++b)
    if (w.chosen[b] < 0 || !usable(c, w.chosen[b])) return kGoOn;
  for (int k = 0; k < K; ++k)
    if (open(w.members[k]) && (w.blk[k] < 1 || sgn(w.mcode[k]) != w.msign[k])) return kGoOn;
  return t == 2 ? two_blocks() : t_blocks();
}

// Two blocks, A's and the rest of R in each B row (the second choice and
// its alternatives).
int cover::two_blocks() {
  A = w.chosen[0];
  const int lenA = len(A), a0 = ar->starts[A];
  int nA = 0;
  for (int q = a0; q < ar->starts[A + 1]; ++q) {
    if (!live_entry(pd, q)) continue;
    const int j = ar->indices[q];
    if (mem(j) >= 0 && w.blk[mem(j)] == 1)
      ++nA;
    else if (w.mark[j] == 0)
      mark_col(j, q - a0 + 3);
  }
  const int nb = std::max(alts, 1);
  // B's members of block 2, each with R's literal.
  auto block2 = [&](int B) {
    const int sb = gub_sigma(lp, B);
    int n = 0;
    for (int q = ar->starts[B]; q < ar->starts[B + 1]; ++q) {
      const int j = ar->indices[q];
      if (live_entry(pd, q) && mem(j) >= 0 && w.blk[mem(j)] == 2 &&
          lit_sign(sb, ar->values[q]) == w.msign[mem(j)])
        ++n;
    }
    return n;
  };
  if (lp->rowtype[r] == LPD_ROW_EQ) {
    for (int b = 1; b <= nb && b < static_cast<int>(w.chosen.size()); ++b) {
      const int B = w.chosen[b], sb = gub_sigma(lp, B);
      if (!usable(c, B)) continue;
      std::vector<std::pair<int, int>> common;
      for (int q = ar->starts[B]; q < ar->starts[B + 1]; ++q) {
        const int j = ar->indices[q];
        if (ar->values[q] == 0.0 || !open(j) || w.mark[j] <= 2) continue;
        const int ls = lit_sign(sb, ar->values[q]);
        if (ls == lit_in_A(w.mark[j] - 3))
          common.emplace_back(j, ls);
        else
          w.mark[j] = 0;
      }
      if (common.empty() || nA + block2(B) != columns(r)) continue;
      // One literal of R is 1, in A's block or in B's: y's literal is 0.
      for (auto [j, s] : common) {
        const int z = zero_lit(c, j, s, kPropagate);
        if (fails(z)) return clear_marks(), z;
        if (z) fixings = 1;
      }
    }
    clear_marks();
    return kGoOn;
  }
  int ncommon = 0;
  for (int b = 1; b <= nb && b < static_cast<int>(w.chosen.size()); ++b) {
    const int B = w.chosen[b], sb = gub_sigma(lp, B);
    if (!usable(c, B)) continue;
    const int nB = block2(B);
    std::vector<int> raised;
    for (int q = ar->starts[B]; q < ar->starts[B + 1]; ++q) {
      const int j = ar->indices[q], mk = w.mark[j];
      if (!live_entry(pd, q) || mk <= 2 || mk > lenA + 2) continue;
      if (lit_sign(sb, ar->values[q]) != lit_in_A(mk - 3)) continue;
      w.mark[j] += lenA, raised.push_back(j);
    }
    if (!raised.empty() && nA + nB != columns(r)) {
      // B's common columns would not meet all of R.
      for (int j : raised) w.mark[j] -= lenA;
      break;
    }
    ncommon += static_cast<int>(raised.size());
  }
  std::vector<int> lits;
  for (int q = a0; q < ar->starts[A + 1]; ++q)
    if (live_entry(pd, q) && w.mark[ar->indices[q]] > lenA + 2)
      lits.push_back(lit_code(ar->indices[q], lit_in_A(q - a0)));
  clear_marks();
  if (!extend_by(lits)) return kGoOn;
  const std::vector<std::pair<int, int>> rl = extended_lits();
  if (active_len(pd, A) == nA + ncommon && inside(A, rl)) {
    if (lp->rowtype[A] == LPD_ROW_EQ) {
      if (const int z = zero_outside(A, rl)) return z;
    } else if (const int d = drop_row(c, A)) {
      return d;
    }
  }
  if (!mipred::row_live(lp, r)) return fixings;
  if (nb == 1) {
    const int B = w.chosen[1];
    if (mipred::row_live(lp, B) && active_len(pd, B) == ncommon + block2(B) && inside(B, rl)) {
      if (lp->rowtype[B] == LPD_ROW_EQ) {
        if (const int z = zero_outside(B, rl)) return z;
      } else if (const int d = drop_row(c, B)) {
        return d;
      }
    }
    return fixings;
  }
  for (int b = 1; b <= nb && b < static_cast<int>(w.chosen.size()); ++b) {
    const int B = w.chosen[b];
    if (!mipred::row_live(lp, B) || !inside(B, rl)) continue;
    if (lp->rowtype[B] == LPD_ROW_EQ) {
      if (const int z = zero_outside(B, rl)) return z;
      break;
    }
    if (const int d = drop_row(c, B)) return d;
  }
  return fixings;
}

// Three or more blocks: the columns of A that lie outside R in every
// chosen row with A's literal.
int cover::t_blocks() {
  A = w.chosen[0];
  const int lenA = len(A), a0 = ar->starts[A];
  std::vector<int> cnt(lenA, 0);
  for (int i = 0; i < t; ++i) {
    const int X = w.chosen[i], sx = gub_sigma(lp, X);
    for (int q = ar->starts[X]; q < ar->starts[X + 1]; ++q) {
      const int j = ar->indices[q];
      if (ar->values[q] == 0.0 || !open(j)) continue;
      const int mk = w.mark[j], ls = lit_sign(sx, ar->values[q]);
      if (mk == 0 && i == 0) {
        cnt[q - a0] = ls;
        mark_col(j, q - a0 + 1 + t);
      } else if (mk > t) {
        const int p = mk - t - 1;
        if (std::abs(cnt[p]) != i || ls != sgn(cnt[p]))
          w.mark[j] = 0;
        else
          cnt[p] += sgn(cnt[p]);
      }
    }
  }
  const bool r_eq = lp->rowtype[r] == LPD_ROW_EQ;
  std::vector<int> lits;
  for (int q = a0; q < ar->starts[A + 1]; ++q) {
    const int j = ar->indices[q];
    if (ar->values[q] == 0.0 || !open(j) || w.mark[j] <= t) continue;
    const int p = q - a0;
    if (std::abs(cnt[p]) != t) continue;
    if (r_eq) {
      // The literal of R at 1 lies in some chosen row, which zeroes j's.
      const int z = zero_lit(c, j, sgn(cnt[p]), kPropagate);
      if (fails(z)) return clear_marks(), z;
      if (z) fixings = 1;
    } else {
      lits.push_back(lit_code(j, sgn(cnt[p])));
    }
  }
  clear_marks();
  if (!extend_by(lits)) return kGoOn;
  const std::vector<std::pair<int, int>> rl = extended_lits();
  for (int i = 0; i < t; ++i) {
    const int X = w.chosen[i];
    if (!mipred::row_live(lp, X) || !inside(X, rl)) continue;
    if (lp->rowtype[X] == LPD_ROW_EQ) {
      if (const int z = zero_outside(X, rl)) return z;
      return fixings;
    }
    if (const int d = drop_row(c, X)) return d;
  }
  return fixings;
}

}  // namespace

}  // namespace fop

using namespace fop;

int gub_cover(focus_call &c, int r, cover_outcome &out) {
  gub_work &w = *c.w;
  out = cover_outcome{};
  if (!mipred::row_live(c.pd->lp, r) || w.members.empty()) {
    out.to_final = true;
    return KG_NONE;
  }
  const int K = static_cast<int>(w.members.size());
  w.blk.assign(K, 0), w.mcode.assign(K, 0), w.posbuf.assign(K, 0);
  w.chosen.clear();
  // The pairwise checks read every candidate's form; when the sizes show
  // no change since, their reading stands.
  const bool forms_known = w.forms_read && c.ps && w.forms_size[0] == c.ps->ncons &&
                           w.forms_size[1] == c.ps->nvars && w.forms_size[2] == c.ps->nnzA;
  for (int i : w.cands) {
    const bool live = mipred::row_live(c.pd->lp, i) && gub_row_class(c.pd->lp->rowclass[i]);
    const bool exact = live && (forms_known ? w.incand[i] == 1 : usable(c, i));
    assert(!forms_known || exact == usable(c, i));
    w.incand[i] =
        static_cast<signed char>(kCandidate | (exact ? kExactForm : 0) | (live ? kGubLive : 0));
  }
  cover cv(c, r);
  int s = cv.run();
  if (s == kGoOn) s = cv.after_cover();
  cv.clear_common();
  cv.clear_marks();
  out.equality_blocks = cv.eqblocks, out.blocks = cv.t, out.fixings = cv.fixings;
  out.best_row = cv.best_row, out.best_size = cv.best_size, out.best_block = cv.best_t;
  out.to_final = s == kGoOn;
  return out.to_final ? KG_NONE : s;
}

}  // namespace kgub

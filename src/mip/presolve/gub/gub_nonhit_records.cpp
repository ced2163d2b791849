// The extension candidates of the near-miss search, applied best first.
// A candidate of near-miss row P (R = S + lit(z), P = S + T) lists the
// literals of T that conflict with lit(z) through rows w holding both;
// with S they conflict with all of R, so R may take them. Candidates
// whose P is covered (all of T listed) come first, then those with fewer
// literals. R takes the first one's literals; the recorded rows u that
// then lie in R say (R a GUB row over u's columns):
//  - u with R's literals: u is implied (an equality u zeroes the rest of
//    R, which then goes);
//  - one column t with the other literal: u reads rest <= lit_R(t), and
//    R puts rest + lit_R(t) <= 1, so the rest is 0 (an equality u also
//    puts lit_R(t) at 0) and u says nothing more;
//  - three or more with the other literal: no point meets u and R; with
//    exactly two, u is met and left alone.
// A later candidate of row P' (its literals no longer in R are a') reads
// P' against the extended R: P' holding all of R implies R; P' inside R
// is implied (an equality zeroes the rest of R); P' missing one member
// of R, its own z, lets R take a' as the first did (the recorded rows
// give a' the conflict with z; P' may have grown since it was read, and
// then misses another member, which a' need not meet). With all of P''s outside
// columns listed, a recorded row w (holding lit(z') and those columns with
// P''s literals) extends P' by the members y of R outside P' that w holds
// with R's literal (y meets T' in w and S' in R), or w is extended by
// P''s members of R when w lies in P' and R (such a member meets T' in P'
// and the rest of w in R); rows these extensions contain go.
#include <algorithm>
#include <utility>
#include <vector>

#include "mip/presolve/gub/gub_focus_ops.h"
#include "mip/presolve/mip_red_util.h"

namespace kgub::fop {

namespace {

constexpr int kMaxCollected = 50;     // literals gathered for one later extension
constexpr int kInfeasibleOpposite = 3;  // opposite columns of a row inside R that leave no point
constexpr int kFoldedOpposite = 1;      // the one opposite column whose row folds into R

using lit_list = std::vector<std::pair<int, int>>;  // (column, literal sign), by column

bool row_on(const focus_call &c, int i) { return mipred::row_live(c.pd->lp, i); }

lit_list row_lits(const focus_call &c, int i) {
  const lmat *ar = c.pd->lp->arow;
  const int sg = gub_sigma(c.pd->lp, i);
  lit_list out;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (live_entry(c.pd, q)) out.emplace_back(ar->indices[q], lit_sign(sg, ar->values[q]));
  std::sort(out.begin(), out.end());
  return out;
}

int col_of(int code) { return code < 0 ? ~code : code; }
int sign_of(int code) { return code < 0 ? -1 : 1; }

// A row read against R: columns outside R, and R's members with the same
// or the other literal.
struct against {
  int out = 0, same = 0, other = 0;
};

against read_against(const lit_list &row, const lit_list &R) {
  against a;
  for (auto [j, s] : row) {
    const int sr = sign_in(R, j);
    if (!sr) ++a.out;
    else if (sr == s) ++a.same;
    else ++a.other;
  }
  return a;
}

// The candidate's literals still in P with P's literal, on live columns
// outside R.
std::vector<int> remaining(const focus_call &c, const near_record &rec, const lit_list &P,
                           const lit_list &R) {
  std::vector<int> out;
  for (int code : rec.lits) {
    const int j = col_of(code);
    if (c.pd->colcnt[j] < 0 || c.pd->lb[j] == c.pd->ub[j] || sign_in(R, j)) continue;
    if (sign_in(P, j) == sign_of(code)) out.push_back(code);
  }
  return out;
}

// Zeroes R's literals on columns row i does not hold (i holds R's
// literals and one of them is 1), then R goes. 1, or a failing status.
int keep_inside(focus_call &c, int r, int i) {
  const lit_list inner = row_lits(c, i);
  if (const int z = zero_in_row(
          c, r, [&](int j) { return !sign_in(inner, j); }, kPropagate);
      fails(z))
    return z;
  if (row_on(c, r))
    if (const int d = drop_row(c, r)) return d;
  return KG_CHANGED;
}

// Row i that lies in R with its literals: an inequality goes, an equality
// zeroes the rest of R and R goes. 1 (or a failing status), or kGoOn when
// R is still there.
int inside_row(focus_call &c, int r, int i) {
  if (is_eq(c, i)) return keep_inside(c, r, i);
  if (const int d = drop_row(c, i)) return d;
  return kGoOn;
}

// A recorded row u lying in R with one column t of the other literal:
// the rest of u is 0 (and lit_R(t) as well when u is an equality).
int fold_one_opposite(focus_call &c, int u, const lit_list &U, const lit_list &R) {
  int t = -1, tu = 0;
  for (auto [j, s] : U) {
    if (sign_in(R, j) != s) {
      t = j, tu = s;
      continue;
    }
    if (const int z = zero_lit(c, j, s, kPropagate); fails(z)) return z;
  }
  if (is_eq(c, u) && t >= 0)
    if (const int z = zero_lit(c, t, -tu, kPlain); fails(z)) return z;
  if (row_on(c, u))
    if (const int d = drop_row(c, u)) return d;
  return KG_CHANGED;
}

// The recorded rows of a candidate against the extended R. first: the
// first candidate's rules (rows with opposite columns are read too). A
// status, or kGoOn.
int check_recorded(focus_call &c, int r, const near_record &rec, bool first) {
  const lit_list R = row_lits(c, r);
  for (int u : rec.rows) {
    if (u == r || !usable(c, u)) continue;
    const lit_list U = row_lits(c, u);
    if (U.size() > R.size()) continue;
    const against a = read_against(U, R);
    if (a.out > 0 || (a.other > 0 && !first)) continue;
    if (a.other >= kInfeasibleOpposite) return KG_INFEASIBLE;
    if (a.other == kFoldedOpposite) return fold_one_opposite(c, u, U, R);
    if (a.other > kFoldedOpposite) continue;  // met: lit_R of the two sum to 1
    if (const int s = inside_row(c, r, u); s != kGoOn) return s;
  }
  return kGoOn;
}

// R takes the literals; P then inside R goes (an equality P zeroes the
// rest of R and R goes). A status (2 extended, 1 R went), or kGoOn when
// the matrices lack room.
int extend_r(focus_call &c, int r, int p, std::vector<int> lits) {
  if (!improve_gub_list(c.pd, r, nullptr, lits.data(), static_cast<int>(lits.size()), c.ps))
    return kGoOn;
  if (c.extended) *c.extended = 1;
  if (row_on(c, p) && read_against(row_lits(c, p), row_lits(c, r)).out == 0) {
    if (is_eq(c, p)) return keep_inside(c, r, p);
    if (const int d = drop_row(c, p)) return d;
  }
  return KG_ZEROED;
}

// Row w read against P' and R for the extension of P' or w.
struct w_reading {
  int unmarked = 0;           // columns in neither P' nor R
  int t_same = 0, t_other = 0;  // P''s columns outside R, by w's literal against P''s
  int in_same = 0, in_other = 0;  // R's members inside P'
  int out_other = 0;          // R's members outside P' with the other literal
  std::vector<int> collected;  // R's members outside P' with R's literal, as in w
  int q = 0;                  // their number (all, also past the collected ones)
};

w_reading read_w(const lit_list &W, const lit_list &P, const lit_list &R) {
  w_reading v;
  for (auto [j, s] : W) {
    const int sp = sign_in(P, j), sr = sign_in(R, j);
    if (!sp && !sr) ++v.unmarked;
    else if (!sr) ++(sp == s ? v.t_same : v.t_other);
    else if (sp) ++(sr == s ? v.in_same : v.in_other);
    else if (sr != s) ++v.out_other;
    else if (++v.q <= kMaxCollected) v.collected.push_back(lit_code(j, s));
  }
  return v;
}

// w holds all of T' with P''s literals: P' takes R's members that w holds
// with R's literal. A status, or kGoOn to examine the next row.
int extend_p(focus_call &c, int r, int p, int w, const w_reading &v, const lit_list &R,
             int shared) {
  std::vector<int> lits = v.collected;
  if (!improve_gub_list(c.pd, p, nullptr, lits.data(), static_cast<int>(lits.size()), c.ps))
    return kGoOn;
  if (!is_eq(c, w) && v.unmarked == 0 && v.t_other == 0 && v.in_other == 0 && v.out_other == 0)
    if (const int d = drop_row(c, w)) return d;
  if (shared + v.q == static_cast<int>(R.size()) && !is_eq(c, r))
    if (const int d = drop_row(c, r)) return d;
  return KG_CHANGED;
}

// w lies in P' and R with their literals: w takes P''s members of R it
// lacks. A status, or kGoOn to examine the next row.
int extend_w(focus_call &c, int r, int p, int w, const w_reading &v, const lit_list &P,
             const lit_list &R) {
  const lit_list W = row_lits(c, w);
  std::vector<int> lits;
  int members = 0;
  for (auto [j, s] : P) {
    if (!sign_in(R, j)) continue;
    ++members;
    if (!sign_in(W, j)) lits.push_back(lit_code(j, s));
  }
  if (members > kMaxCollected || lits.empty()) return kGoOn;
  const int added = static_cast<int>(lits.size());
  if (!improve_gub_list(c.pd, w, nullptr, lits.data(), added, c.ps)) return kGoOn;
  if (v.t_same + v.in_same + added == static_cast<int>(P.size()) && !is_eq(c, p)) {
    if (const int d = drop_row(c, p)) return d;
  } else if (v.q + v.in_same + added == static_cast<int>(R.size()) && !is_eq(c, r)) {
    if (const int d = drop_row(c, r)) return d;
  }
  return KG_CHANGED;
}

// A later candidate whose P' holds every one of its outside columns
// listed: its recorded rows extend P' or themselves. A status or kGoOn.
int extend_around(focus_call &c, int r, const near_record &rec, const lit_list &P,
                  const lit_list &R, int shared) {
  int result = kGoOn;
  const int out = read_against(P, R).out;
  for (int w : rec.rows) {
    if (w == r || w == rec.p || !usable(c, w) || !row_on(c, rec.p)) continue;
    const w_reading v = read_w(row_lits(c, w), P, R);
    int s = kGoOn;
    if (v.t_same == out && v.t_other == 0 && v.q <= kMaxCollected && v.q > 0 && !is_eq(c, rec.p)) {
      s = extend_p(c, r, rec.p, w, v, R, shared);
      if (s != kGoOn) return s;  // the record's other rows wait for the next visit
    } else if (v.unmarked == 0 && v.t_other == 0 && v.in_other == 0 && v.out_other == 0 &&
               !is_eq(c, w)) {
      s = extend_w(c, r, rec.p, w, v, P, R);
      if (fails(s)) return s;
      if (s == KG_CHANGED) result = KG_CHANGED;
      if (!row_on(c, rec.p) || !row_on(c, r)) return result;
    }
  }
  return result;
}

// One candidate against the extended R. first: the first candidate,
// which only extends R (its recorded rows with opposite columns read too).
// A status, or kGoOn when it changed nothing.
int apply_record(focus_call &c, int r, const near_record &rec, bool first) {
  if (!row_on(c, rec.p) || !usable(c, rec.p)) return kGoOn;
  const lit_list R = row_lits(c, r), P = row_lits(c, rec.p);
  const std::vector<int> lits = remaining(c, rec, P, R);
  const against a = read_against(P, R);
  const int cols = static_cast<int>(R.size()), k = static_cast<int>(lits.size());
  if (!first && a.same == cols) {  // P' holds all of R: R is implied
    if (const int d = drop_row(c, r)) return d;
    return KG_CHANGED;
  }
  if (a.other > 0) return kGoOn;
  if (!first && a.out == 0) {
    const int s = inside_row(c, r, rec.p);
    return s == kGoOn ? KG_CHANGED : s;
  }
  // The literals conflict with lit(z) and with P's members: R may take
  // them while z is the one member of R that P lacks (P may have grown
  // since it was read).
  if (a.same + 1 == cols && k > 0 && sign_in(R, rec.z) == rec.sz && !sign_in(P, rec.z)) {
    const int s = extend_r(c, r, rec.p, lits);
    if (s == kGoOn || fails(s) || !row_on(c, r)) return s;
    const int u = check_recorded(c, r, rec, first);
    return u == kGoOn ? KG_ZEROED : u;
  }
  if (!first && a.out <= k && a.same > 0) return extend_around(c, r, rec, P, R, a.same);
  return kGoOn;
}

// The stronger status of two: 2 over 1 over 0.
int merge_status(int a, int b) { return std::max(a, b); }

}  // namespace

int apply_near_records(focus_call &c, int r, std::vector<near_record> &recs, int result) {
  // An equality R says one of its literals is 1: literals that conflict
  // with all of them are 0, and R must not take them.
  if (recs.empty() || !row_on(c, r) || is_eq(c, r)) return result;
  std::stable_sort(recs.begin(), recs.end(), [](const near_record &a, const near_record &b) {
    if (a.covered != b.covered) return a.covered;
    return a.lits.size() < b.lits.size();
  });
  const int first = apply_record(c, r, recs[0], true);
  if (first == kGoOn) return result;  // R could not take them: the others wait
  if (fails(first) || !row_on(c, r)) return first;
  result = merge_status(result, first);
  for (size_t t = 1; t < recs.size(); ++t) {
    const int s = apply_record(c, r, recs[t], false);
    if (s == kGoOn) continue;
    if (fails(s)) return s;
    result = merge_status(result, s);
    if (!row_on(c, r)) return result;
  }
  return result;
}

}  // namespace kgub::fop

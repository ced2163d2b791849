// The one-GUB rounding program, for models made of GUB rows whose other
// columns move one way: fix what bounds and single-column rows decide, put
// one member on in every GUB row (the one the other rows need most, else
// the cheapest), place the remaining columns at the end of their interval
// their cost prefers, repair violated rows through monotone columns, GUB
// member flips and equality slack columns, fill empty GUB rows, swap GUB
// members toward lower cost (alone, against linked slack columns, and
// between members that share rows), check every row, then polish monotone
// columns toward lower cost. Every move keeps the slacks current; a point is
// reported only when every row holds and every integer column is integral.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/heur/heur.h"
#include "mip/preround/preround.h"
#include "mip/preround/preround_moves.h"

namespace {

constexpr double kStartClip = 1e6;     // start values are clipped here
constexpr double kPolishClip = 1e12;   // polishing targets are clipped here
constexpr double kRoom = 0.5;          // slack of a GUB row with room for a member
constexpr double kMinGain = 1e-6;      // a gain-driven switch must save this much
constexpr int kMaxGainRow = 50;        // longest GUB row of the second gain pass
constexpr int kMaxCoupledRow = 100;    // longest GUB row of the coupled-member phase
constexpr int kMaxPolishRow = 50;      // longest row the polishing propagates through
constexpr int kMaxGainRounds = 10000;  // guard: gain rounds end long before this
// The integrality tolerance is never tighter than this, so an inttol of 1e-9 still gives it =
// 1e-5.
constexpr double kMinIntTol = 1e-5;

// Column states of the set-up phases.
constexpr int kFixed = -2, kDecided = -1, kUndecided = 0, kOffEmpty = 1, kSet = 2;

bool polish_class(int k) {
  switch (k) {
    case 3: case 4: case 6: case 12: case 13: case 14: case 15:
    case 17: case 18: case 19: case 20: case 21: case 22: return true;
    default: return false;
  }
}

// Once setup is done, x and resid change only through move and the shared GUB switches, so resid
// can be read at any moment as the present slack. The meaning of rowstate, colstate and gubmark
// changes from phase to phase and they are refilled in between, which is why the phases depend on
// the order in run.
struct onegub_prog {
  round_ctx &c;
  double ft, zt, it;
  // lo and up are working bounds that single-column rows narrow while the bounds in c stay as they
  // are. base is the right-hand side less the fixed columns, and cost is in minimising form.
  std::vector<double> lo, up, base, cost;
  std::vector<int> colstate, rowstate, gubmark, semicount, down, upl, rowcount;
  bool ok = true;
  // Counts the monotone moves made on violated rows; gain_switches has nothing to win back when it
  // is zero.
  int mono_moves = 0;

  explicit onegub_prog(round_ctx &ctx)
      : c(ctx),
        ft(ctx.tol.feastol),
        zt(ctx.tol.ztol),
        it(std::max(kMinIntTol, ctx.tol.inttol)),
        lo(ctx.lb, ctx.lb + ctx.n),
        up(ctx.ub, ctx.ub + ctx.n),
        base(ctx.rhs, ctx.rhs + ctx.m),
        cost(ctx.n),
        colstate(ctx.n, 0),
        rowstate(ctx.m, 0),
        gubmark(ctx.n, 0),
        semicount(ctx.n, 0),
        down(ctx.n, 0),
        upl(ctx.n, 0),
        rowcount(ctx.n, 0) {
    for (int j = 0; j < c.n; ++j) cost[j] = c.cost[j] * c.s;
  }

  const lpdata *lp() const { return c.lp; }
  const lmat *A() const { return lp()->acol; }
  const lmat *R() const { return lp()->arow; }
  int t(int i) const { return lp()->rowtype[i]; }
  int rcls(int i) const { return round_row_class(lp(), i); }
  int ccls(int j) const { return round_col_class(lp(), j); }
  bool is_int(int j) const { return round_is_int(c, j); }
  int nnz(int j) const { return round_col_len(lp(), j); }
  int row_len(int i) const { return R()->starts[i + 1] - R()->starts[i]; }
  bool removed(int i) const { return lp()->rowflags[i] & ROWF_REMOVED; }
  bool semifree(int i) const { return round_row_semifree(lp(), i); }
  bool active(int i) const {
    return !removed(i) && rcls(i) != RCLS_REMOVED && t(i) != LPD_ROW_FREE;
  }
  bool gub(int i) const { return rcls(i) == RCLS_SETPACK || rcls(i) == RCLS_SETPACK_R; }
  double o(int i) const { return rcls(i) == RCLS_SETPACK_R ? -1.0 : 1.0; }
  bool fixed(int j) const { return lo[j] == up[j]; }
  // Tests the working bounds, so an integer column on [0, 5] counts as binary once a single-column
  // row has cut its upper bound to 1.
  bool binary(int j) const { return is_int(j) && lo[j] == 0.0 && up[j] == 1.0; }
  // resid is the right-hand side minus the activity, so an inequality holds when its type times
  // resid is not negative, and an equality needs resid near zero from both sides.
  bool holds(int i) const {
    const double s = c.resid[i];
    return t(i) == LPD_ROW_FREE || (t(i) == LPD_ROW_EQ ? std::fabs(s) <= ft : t(i) * s >= -ft);
  }
  // A member with a positive oriented coefficient is on at 1, one with a negative coefficient is
  // on at 0. The comparisons are exact, which works because members are set to exactly 0.0 or 1.0.
  bool on(int j, double a, int i) const {
    return (c.x[j] == 1.0 && a * o(i) > 0) || (c.x[j] == 0.0 && a * o(i) < 0);
  }
  // Objective change of flipping a 0/1 column from where it is: with cost 5 it is -5 at value 1
  // and +5 at value 0.
  double flipcost(int j) const { return c.x[j] == 1.0 ? -cost[j] : cost[j]; }
  // Rounding forgives feastol, so 2.9999999999 goes down to 3 and not to 2; upr does the same in
  // the other direction.
  double dn(double v) const { return std::floor(v + ft); }
  double upr(double v) const { return std::ceil(v - ft); }
  void move(int j, double v) { update_slack_xj(c, j, v); }
  void flip(int j) { move(j, 1.0 - c.x[j]); }
  // Passes the column's present value, so the change is zero and the rows are tested as they
  // stand. It is meant for use after a trial move, while flip_keeps tests before one.
  bool keeps(int j, int skip) const { return look_slack_xj_feas(c, j, skip, 0, c.x[j], ft); }
  bool flip_keeps(int j, int skip) const {
    return look_slack_xj_feas(c, j, skip, 0, 1.0 - c.x[j], ft);
  }
  bool fmm(int j, double *L, double *U, int flagged) const {
    return find_max_ub_min_lb_j(c, lo.data(), up.data(), ft, j, L, U, flagged, -1);
  }
  double coef(int k, int i) const {
    for (int p = A()->starts[k]; p < A()->starts[k + 1]; ++p)
      if (A()->indices[p] == i) return A()->values[p];
    return 0.0;
  }
  static void sort_recs(std::vector<round_cand> &r) {
    if (r.size() > 1) std::qsort(r.data(), r.size(), sizeof(round_cand), compare_vec2_el);
  }
  static round_cand rec(int j, int len, double key) { return round_cand{j, len, key}; }

  // Makes k constant for the rest of the run. Example: with base 5, coefficient 2 and k going from
  // 0 to 1, base becomes 3. base must be updated before the move, because the difference is taken
  // from the old x[k].
  void fix(int k, double v) {
    for (int p = A()->starts[k]; p < A()->starts[k + 1]; ++p)
      base[A()->indices[p]] -= A()->values[p] * (v - c.x[k]);
    move(k, v);
    lo[k] = up[k] = v;
    colstate[k] = kFixed;
  }

  // x has to be zero and resid equal to the right-hand side before the first fix, since fix
  // charges only the change from the present value.
  void setup() {
    std::copy(c.rhs, c.rhs + c.m, c.resid);
    std::fill(c.x, c.x + c.n, 0.0);
    for (int j = 0; j < c.n; ++j)
      if (c.lb[j] == c.ub[j]) fix(j, c.lb[j]);
  }

  // One single-column row; false to give up.
  bool singleton(int i) {
    // Looks for the one column that is still free. A row whose columns are all fixed is passed
    // over here and left to the later row checks.
    int k = -1;
    double a = 0.0;
    for (int p = R()->starts[i]; p < R()->starts[i + 1]; ++p)
      if (R()->values[p] != 0.0 && !fixed(R()->indices[p])) {
        k = R()->indices[p], a = R()->values[p];
        break;
      }
    // A negative state keeps the row out of the lock counts and the GUB assignment, because its
    // content now lives in the bounds.
    rowstate[i] = -1;
    if (k < 0) return true;
    // The value at which the row is tight, with the fixed columns already taken out through base.
    double val = base[i] / a;
    if (t(i) == LPD_ROW_EQ) {
      if (is_int(k)) {
        // An equality can only give an integer column a value that is integral within ztol;
        // otherwise the program gives up.
        if (std::fabs(std::floor(it + std::fabs(val)) - std::fabs(val)) > zt) return false;
        val = std::round(val);  // the integer it stands for, exactly
      }
      if (val < lo[k] - ft || val > up[k] + ft) return false;
      fix(k, val);
    } else if (t(i) * a > 0) {
      // The row bounds the column from above. Example: 2x <= 7 gives 3.5, which an integer column
      // rounds down to 3. The bound is changed only when it is tighter than the present one, and a
      // bound that meets lo fixes the column.
      if (val < up[k] - zt) {
        if (is_int(k)) val = std::floor(val + it);
        if (val < lo[k] - ft) return false;
        up[k] = val;
        if (std::fabs(val - lo[k]) <= zt) fix(k, val);
      }
    } else if (val > lo[k] + zt) {
      // The mirror case rounds up: 2x >= 7 gives 3.5 and an integer lower bound of 4.
      if (is_int(k)) val = std::ceil(val - it);
      if (val > up[k] + ft) return false;
      lo[k] = val;
      if (std::fabs(up[k] - val) <= zt) fix(k, val);
    }
    return true;
  }

  bool singleton_rows() {
    for (int i = 0; i < c.m; ++i) {
      if (!active(i)) rowstate[i] = -1;
      else if (rcls(i) != RCLS_SINGLETON) rowstate[i] = 0;
      else if (!singleton(i)) return false;
    }
    return true;
  }

  // For each unfixed column, upl counts the rows that an increase tightens and down the rows that
  // a decrease tightens. Semi-free rows are counted apart and equality rows enter rowcount alone,
  // so a gap between the three counts and rowcount reveals an equality row. It must follow
  // singleton_rows, whose states it reads.
  void lock_counts() {
    for (int j = 0; j < c.n; ++j) {
      if (colstate[j] < 0) continue;
      for (int p = A()->starts[j]; p < A()->starts[j + 1]; ++p) {
        const int i = A()->indices[p];
        if (!active(i) || rowstate[i] < 0) continue;
        if (semifree(i)) ++semicount[j];
        else if (t(i) != LPD_ROW_EQ) (t(i) * A()->values[p] > 0 ? upl[j] : down[j])++;
        ++rowcount[j];
      }
    }
  }

  // Decides whether switching a member on is worth it in an inequality GUB row. Columns in an
  // equality row are refused. Otherwise two rows must be helped by the on value, or one row if the
  // cost gains as well: with down 1, a cost of -3 passes and a cost of 2 does not.
  bool lock_filter(int j, double ao) const {
    if (down[j] + upl[j] + semicount[j] != rowcount[j]) return false;
    if (ao > 0) return down[j] >= 2 || (down[j] == 1 && cost[j] < -zt);
    return upl[j] >= 2 || (upl[j] == 1 && cost[j] > zt);
  }

  // A member with a negative oriented coefficient is switched on by the value 0 and off by the
  // value 1.
  void set_member(int j, double a, int i, bool want_on) {
    const bool pos = a * o(i) > 0;
    move(j, want_on == pos ? 1.0 : 0.0);
  }

  // Puts at most one member of row i on and settles the others at their off value. A member that
  // is already on from a bound or an earlier GUB row keeps the place. Otherwise the cheapest
  // member that some row needs is chosen.
  bool assign_gub(int i) {
    int occ = -1, best = -1, fallback = -1;
    double bestkey = 0.0;
    for (int p = R()->starts[i]; p < R()->starts[i + 1]; ++p) {
      const int j = R()->indices[p];
      const double a = R()->values[p];
      if (a == 0.0) continue;
      if ((colstate[j] < 0 || colstate[j] == kSet) && on(j, a, i)) {
        // Two members that are on and already settled cannot share the row, so the program gives
        // up.
        if (occ >= 0) return false;
        occ = j;
        continue;
      }
      // Members left off by an earlier row that stayed empty can still be chosen here; those
      // settled by a row with a member on cannot.
      if (fixed(j) || (colstate[j] != kUndecided && colstate[j] != kOffEmpty)) continue;
      const double ao = a * o(i);
      if (t(i) != LPD_ROW_EQ && !lock_filter(j, ao)) continue;
      // An equality GUB row needs a member even when no row asks for one, so the column of least
      // cost is remembered in reserve.
      if (t(i) == LPD_ROW_EQ && (fallback < 0 || cost[j] < cost[fallback])) fallback = j;
      double key;
      // The key is what switching the member on adds to the objective: cost when it rises to 1,
      // minus cost when it drops to 0.
      if (ao > 0 && down[j] > 0) key = cost[j];
      else if (ao < 0 && upl[j] > 0) key = -cost[j];
      else continue;
      if (best < 0 || key < bestkey) best = j, bestkey = key;
    }
    const bool occupied = occ >= 0;
    const int chosen = occupied ? -1 : best >= 0 ? best : fallback;
    // The others take over the standing of the member that is on: settled for good beside a fixed
    // one, set beside a chosen one, and still open when the row stays empty.
    const int state = occupied      ? (colstate[occ] < 0 ? kDecided : kSet)
                      : chosen >= 0 ? kSet
                                    : kOffEmpty;
    rowstate[i] = occupied ? 3 : chosen >= 0 ? 2 : 1;
    for (int p = R()->starts[i]; p < R()->starts[i + 1]; ++p) {
      const int j = R()->indices[p];
      const double a = R()->values[p];
      if (a == 0.0 || fixed(j) || (colstate[j] != kUndecided && colstate[j] != kOffEmpty)) continue;
      colstate[j] = state;
      set_member(j, a, i, j == chosen);
      if (j == chosen) gubmark[j] = 1;
    }
    return true;
  }

  bool gub_assignment() {
    for (int i = 0; i < c.m; ++i)
      if (active(i) && gub(i) && rowstate[i] >= 0 && !assign_gub(i)) return false;
    return true;
  }

  // A column in no row where it may be wrong: 0 when its bounds allow it,
  // else the bound nearest zero.
  double idle_value(int j) const { return lo[j] > 0 ? lo[j] : up[j] < 0 ? up[j] : 0.0; }

  // Places the columns outside the GUB rows one after another. Each interval is computed from the
  // current slacks, so it already accounts for the columns placed before it.
  bool start_values() {
    std::vector<round_cand> recs;
    for (int j = 0; j < c.n; ++j) {
      if (colstate[j] != kUndecided) continue;
      if (rowcount[j] == 0) {
        colstate[j] = kDecided;
        move(j, idle_value(j));
        continue;
      }
      // A column pushed both ways by its inequality rows has no safe direction, and the program
      // does not handle such models.
      if (down[j] && upl[j]) return false;
      const bool by_cost = down[j] == 0 && (upl[j] > 0 || cost[j] < 0);
      recs.push_back(rec(j, rowcount[j], by_cost ? cost[j] : -cost[j]));
    }
    sort_recs(recs);
    for (const round_cand &r : recs) {
      const int j = r.index;
      double L, U;
      if (!fmm(j, &L, &U, 0)) return false;
      // Takes the end of the interval that the cost prefers, clipped at 1e6 but never pushed out
      // of the interval. With L = -1e30, U = 5 and cost 2 the value is -1e6; with U = -2e6 it is
      // -2e6.
      double v = cost[j] >= 0 ? std::min(U, std::max(L, -kStartClip))
                              : std::max(L, std::min(kStartClip, U));
      if (is_int(j)) {
        // Rounding down can leave the interval, and one step brings it back: L = 1.3 gives 1, then
        // 2. If the interval contains no integer, the test below gives up.
        v = dn(v);
        if (v < L - ft) v += 1;
        else if (v > U + ft) v -= 1;
      }
      if (v < L - ft || v > U + ft) return false;
      move(j, v);
    }
    return true;
  }

  // Moves a monotone column of row k toward the value that makes the row
  // tight; true when it moved.
  bool monotone_move(int j, double a, int k, int cls) {
    // The value that brings the slack to zero. Example: a >= row short by 3 with coefficient 2 and
    // x = 1 gives (3 + 2) / 2 = 2.5. An integer column then goes to 3, past the tight value, so
    // that the row really holds.
    const double tight = (c.resid[k] + c.x[j] * a) / a;
    if (cls == 4 || cls == 15) {
      double v = std::min(up[j], tight);
      if (is_int(j)) v = std::min(up[j], upr(v));
      if (!(v > c.x[j] + ft)) return false;
      move(j, v);
      return true;
    }
    double v = std::max(lo[j], tight);
    if (is_int(j)) v = std::max(lo[j], dn(v));
    if (!(v < c.x[j] - ft)) return false;  // counts only when it lowers by more than feastol
    move(j, v);
    return true;
  }

  // Collects the columns that can still move in their harmless direction. The key is the cost per
  // unit of slack gained: cost 6 with coefficient 2 gives 3.
  void monotone_candidates(int k, std::vector<round_cand> &recs) const {
    for (int p = R()->starts[k]; p < R()->starts[k + 1]; ++p) {
      const int j = R()->indices[p];
      const double a = R()->values[p];
      if (a == 0.0 || fixed(j)) continue;
      const int cls = ccls(j);
      if ((cls == 4 && c.x[j] < up[j] - ft) || (cls == 3 && c.x[j] > lo[j] + ft))
        recs.push_back(rec(j, rowcount[j], std::fabs(cost[j] / (a * t(k)))));
    }
  }

  // Once the row holds, the remaining records change nothing, because their tight value no longer
  // lies in the direction of their move. The last column moved is stored plus one as the row's
  // linked slack column, so that 0 can mean none.
  void move_candidates(int k, std::vector<round_cand> &recs) {
    sort_recs(recs);
    for (const round_cand &r : recs)
      if (monotone_move(r.index, coef(r.index, k), k, ccls(r.index)))
        rowstate[k] = r.index + 1, ++mono_moves;
  }

  // Tries to repair row k by flipping GUB members, one from those chosen on and one from those
  // left off, each with the largest coefficient in its group.
  bool switch_flips(int k) {
    int A_ = -1, B_ = -1;
    double bestA = -1, bestB = -1;
    for (int p = R()->starts[k]; p < R()->starts[k + 1]; ++p) {
      const int j = R()->indices[p];
      const double a = R()->values[p], at = a * t(k);
      const int cls = ccls(j);
      if (a == 0.0 || fixed(j)) continue;
      if ((cls == 4 && c.x[j] < up[j] - ft) || (cls == 3 && c.x[j] > lo[j] + ft))
        continue;  // a monotone move
      // A flip qualifies only if, apart from semi-free rows, a single entry of the column lies
      // outside the rows that the flip relieves, which limits the harm it can do elsewhere.
      const int free_rows = nnz(j) - semicount[j] - 1;
      const bool cand = (c.x[j] == 1.0 && at > 0 && free_rows == upl[j]) ||
                        (c.x[j] == 0.0 && at < 0 && free_rows == down[j]);
      if (!cand) continue;
      if (gubmark[j] >= 1 && std::fabs(at) > bestA) A_ = j, bestA = std::fabs(at);
      else if (gubmark[j] == 0 && colstate[j] > 0 && std::fabs(at) > bestB)
        B_ = j, bestB = std::fabs(at);
    }
    // The member that was left off goes first, but only if its coefficient alone covers the
    // violation: 2 against a shortfall of 1 is enough. The chosen member is tried only if the row
    // is still violated.
    if (B_ >= 0 && !holds(k) && std::fabs(coef(B_, k)) >= std::fabs(c.resid[k]))
      switch_xj_gub(c, lo.data(), up.data(), cost.data(), B_, ft, gubmark.data());
    if (A_ >= 0 && !holds(k))
      switch_xj_gub(c, lo.data(), up.data(), cost.data(), A_, ft, gubmark.data());
    return holds(k);
  }

  // Last resort for a violated row. These moves are not recorded in rowstate or mono_moves, so
  // they create no link for the gain phase.
  void chain_moves(int k) {
    for (int p = R()->starts[k]; p < R()->starts[k + 1] && !holds(k); ++p) {
      const int j = R()->indices[p];
      if (R()->values[p] != 0.0 && !fixed(j) && (ccls(j) == 15 || ccls(j) == 14))
        monotone_move(j, R()->values[p], k, ccls(j));
    }
  }

  // One sweep over the rows that are not semi-free. The GUB states are cleared first because
  // rowstate now holds linked columns. Flips come before monotone moves, and a row that none of
  // them repairs ends the program.
  bool repair1() {
    std::fill(rowstate.begin(), rowstate.end(), 0);
    for (int k = 0; k < c.m; ++k) {
      if (t(k) == LPD_ROW_FREE || semifree(k) || holds(k)) continue;
      // Equality rows get no repair in this sweep. Those that repair2 handles are semi-free, or
      // were disturbed by a move made after they had been checked.
      if (t(k) == LPD_ROW_EQ) return false;
      if (switch_flips(k)) continue;
      std::vector<round_cand> recs;
      monotone_candidates(k, recs);
      move_candidates(k, recs);
      if (!holds(k)) chain_moves(k);
      if (!holds(k)) return false;
    }
    return true;
  }

  // An equality row repaired through its slack columns; an integer slack
  // column is used only when the value that clears the row is integral.
  void repair_eq(int k) {
    for (int p = R()->starts[k]; p < R()->starts[k + 1] && !holds(k); ++p) {
      const int j = R()->indices[p];
      const double a = R()->values[p];
      if (a == 0.0 || fixed(j) || !(lp()->colflags[j] & COLF_SLACKROW)) continue;
      // The value is cut at the bounds, so several columns can share the work: with 3 missing and
      // an upper bound of 2, the first takes 2 and the next the last 1. Row k is skipped in the
      // test because it may still be violated after such a part.
      double v = std::max(lo[j], std::min(up[j], (a * c.x[j] + c.resid[k]) / a));
      if (is_int(j)) {
        if (std::fabs(v - std::round(v)) > it) continue;
        v = std::round(v);
      }
      if (v != c.x[j] && look_slack_xj_feas(c, j, k, 0, v, ft)) move(j, v);
    }
  }

  // Second sweep, in which semi-free rows must hold too. It runs once, so a row broken by a later
  // repair is caught by final_check.
  bool repair2() {
    for (int k = 0; k < c.m; ++k) {
      if (t(k) == LPD_ROW_FREE || holds(k)) continue;
      if (t(k) == LPD_ROW_EQ) {
        repair_eq(k);
      } else {
        std::vector<round_cand> recs;
        monotone_candidates(k, recs);
        move_candidates(k, recs);
      }
      if (!holds(k)) return false;
    }
    return true;
  }

  bool profitable_on(double ao, int j) const {
    return (ao > 0 && cost[j] < -zt) || (ao < 0 && cost[j] > zt);
  }

  // Switches f on together with a second column g when f alone would break exactly one other row
  // of a suitable class. The pair must lower the objective and leave every row of both columns
  // satisfied, or both flips are undone.
  bool pair_fill(int i, int f) {
    double af = 0.0;
    const int pr = look_slack_xj_feas_get_num(c, f, i, &af, 1.0 - c.x[f], ft);
    if (pr < 0 || (rcls(pr) != RCLS_BIN_UNIT && rcls(pr) != RCLS_KNAPSACK)) return false;
    const double tp = t(pr) == LPD_ROW_EQ ? 1.0 : t(pr), b = tp * af;
    for (int p = R()->starts[pr]; p < R()->starts[pr + 1]; ++p) {
      const int g = R()->indices[p];
      const double agp = R()->values[p];
      if (g == f || agp == 0.0 || fixed(g)) continue;
      // Slack of the broken row after both flips. Example: 3f + 2g <= 4 with f = 0 and g = 1 has
      // slack 2; taking g off adds 2 and putting f on uses 3, which leaves 1.
      if (tp * ((2 * c.x[g] - 1) * agp + c.resid[pr]) + (2 * c.x[f] - 1) * b < -ft) continue;
      if (!look_slack_xj_feas(c, g, pr, 0, 1.0 - c.x[g], ft) || flipcost(g) + flipcost(f) >= -zt)
        continue;
      flip(f), flip(g);
      if (keeps(f, -1) && keeps(g, -1)) return true;
      flip(f), flip(g);
    }
    return false;
  }

  // Prefers a single flip, the one with the largest saving, and tries pairs only when there is
  // none. Row i is left out of the tests because the caller has already found room in it.
  void fill_empty(int i) {
    int best = -1;
    for (int p = R()->starts[i]; p < R()->starts[i + 1]; ++p) {
      const int j = R()->indices[p];
      const double a = R()->values[p];
      if (a == 0.0 || fixed(j) || on(j, a, i) || !profitable_on(a * o(i), j) || !flip_keeps(j, i))
        continue;
      if (best < 0 || std::fabs(cost[j]) > std::fabs(cost[best])) best = j;
    }
    if (best >= 0) return flip(best);
    for (int p = R()->starts[i]; p < R()->starts[i + 1]; ++p) {
      const int f = R()->indices[p];
      const double a = R()->values[p];
      if (a == 0.0 || fixed(f) || on(f, a, i) || !profitable_on(a * o(i), f)) continue;
      if (pair_fill(i, f)) return;
    }
  }

  void empty_gubs() {
    // A GUB row with no member on has slack 1 and a full one has slack 0, so one half separates
    // the two.
    for (int i = 0; i < c.m; ++i)
      if (active(i) && gub(i) && std::fabs(c.resid[i]) > kRoom) fill_empty(i);
  }

  // Exchanges the member that is on for the most profitable member that is off. The newcomer has
  // to save cost by itself, and the sum of both flips has to save cost as well.
  bool swap1(int i) {
    int onm = -1, best = -1;
    for (int p = R()->starts[i]; p < R()->starts[i + 1]; ++p) {
      const int j = R()->indices[p];
      const double a = R()->values[p];
      if (a == 0.0 || fixed(j)) continue;
      if (on(j, a, i)) {
        onm = j;
        continue;
      }
      if (!profitable_on(a * o(i), j) || !flip_keeps(j, i)) continue;
      if (best < 0 || std::fabs(cost[j]) > std::fabs(cost[best])) best = j;
    }
    if (best < 0) return false;
    if (onm < 0) {
      // No member to take off: the row's room is taken by a fixed member
      // or by the others' coefficients, so the flip alone must keep it.
      if (!flip_keeps(best, -1)) return false;
      flip(best);
      return true;
    }
    if (flipcost(best) + flipcost(onm) >= -zt) return false;
    // The rows are tested only after both flips, since a row shared by the two may hold for the
    // pair and not for either flip alone.
    flip(best), flip(onm);
    if (keeps(best, -1) && keeps(onm, -1)) return true;
    flip(best), flip(onm);
    return false;
  }

  // Unlike swap1 it also accepts a newcomer that costs something: replacing a member of cost 5 by
  // one of cost 3 saves 2. After a kept swap the newcomer becomes h, and the scan goes on from it.
  bool swap2(int i) {
    int h = -1;
    for (int p = R()->starts[i]; p < R()->starts[i + 1] && h < 0; ++p)
      if (R()->values[p] != 0.0 && !fixed(R()->indices[p]) &&
          on(R()->indices[p], R()->values[p], i))
        h = R()->indices[p];
    if (h < 0) return false;
    bool changed = false;
    for (int p = R()->starts[i]; p < R()->starts[i + 1]; ++p) {
      const int g = R()->indices[p];
      if (g == h || R()->values[p] == 0.0 || fixed(g) || flipcost(h) + flipcost(g) >= -zt) continue;
      flip(g), flip(h);
      if (keeps(g, -1) && keeps(h, -1)) {
        h = g, changed = true;
      } else {
        flip(g), flip(h);
      }
    }
    return changed;
  }

  template <class F>
  void repeat_on_full_gubs(F step) {
    // Sweeps until nothing changes. This ends because each kept step lowers the objective by more
    // than ztol and there are finitely many 0/1 settings.
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < c.m; ++i)
        if (active(i) && gub(i) && std::fabs(c.resid[i]) <= zt) changed = step(i) || changed;
    }
  }

  // ---- gain-driven switches against linked slack columns ----

  void link_rows() {
    for (int i = 0; i < c.m; ++i) {
      // Rows that already have a linked column from the repair keep it. Other semi-free
      // inequalities look for a column that occurs nowhere else and has more than half a unit left
      // in the direction that adds slack.
      if (rowstate[i] != 0 || gub(i) || !(lp()->rowflags[i] & ROWF_SEMIFREE) || std::abs(t(i)) != 1)
        continue;
      for (int p = R()->starts[i]; p < R()->starts[i + 1]; ++p) {
        const int j = R()->indices[p];
        const double ta = t(i) * R()->values[p];
        if (fixed(j) || nnz(j) != 1) continue;
        if ((ta < 0 && c.x[j] + kRoom < up[j]) || (ta > 0 && lo[j] + kRoom < c.x[j])) {
          rowstate[i] = j + 1;
          break;
        }
      }
    }
  }

  // gubmark of a binary column: +-(its one GUB row + 1) when its other rows
  // all push it the way its GUB row can take.
  bool mark_columns() {
    std::fill(gubmark.begin(), gubmark.end(), 0);
    std::fill(colstate.begin(), colstate.end(), 0);
    bool any = false;
    for (int q = 0; q < c.ip->nint; ++q) {
      const int j = c.ip->intlist[q];
      if (j < 0 || j >= c.n || lo[j] != 0.0 || up[j] != 1.0) continue;
      int g = -1, ngub = 0, P = 0, Q = 0, Rr = 0, S = 0;
      bool eq_out = false;
      double ag = 0.0;
      for (int p = A()->starts[j]; p < A()->starts[j + 1]; ++p) {
        const int i = A()->indices[p];
        if (t(i) == LPD_ROW_FREE) continue;
        if (gub(i)) {
          ++ngub, g = i, ag = A()->values[p];
          continue;
        }
        if (t(i) == LPD_ROW_EQ) eq_out = true;
        const bool pos = t(i) * A()->values[p] > 0;
        // P and Q count the rows with a linked slack column, Rr and S those without, split by
        // whether an increase or a decrease tightens them.
        if (rowstate[i] > 0) (pos ? P : Q)++;
        else (pos ? Rr : S)++;
      }
      if (ngub != 1 || eq_out) continue;
      const double b = o(g) * ag;
      // The member is on at 1 and no outside row is tightened by taking it to 0, while at least
      // one linked row gains slack. The sign records the on value: GUB row 4 is stored as 5 here
      // and as -5 in the mirror case.
      if (b > 0 && P > 0 && Q == 0 && S == 0) gubmark[j] = g + 1, any = true;
      else if (b < 0 && Q > 0 && P == 0 && Rr == 0) gubmark[j] = -(g + 1), any = true;
    }
    return any;
  }

  void link_positions() {
    for (int i = 0; i < c.m; ++i) {
      const int k = rowstate[i] - 1;
      if (k < 0) continue;
      // Stores the place of the row within its slack column, counted from 1, for the gain
      // functions.
      for (int p = A()->starts[k]; p < A()->starts[k + 1]; ++p)
        if (A()->indices[p] == i) colstate[k] = p - A()->starts[k] + 1;
    }
  }

  bool marked_on(int j) const {
    return gubmark[j] != 0 && !fixed(j) &&
           ((gubmark[j] > 0 && c.x[j] == 1.0) || (gubmark[j] < 0 && c.x[j] == 0.0));
  }
  // Valid only for a marked column; an unmarked one would give row -1.
  int gub_of(int j) const { return std::abs(gubmark[j]) - 1; }
  double dec_gain(int j) const {
    return dec_gain_func_gub_var(c, j, gubmark[j] < 0 ? 1 : 0, rowstate.data(), cost.data(), ft,
                                 lo.data(), up.data());
  }
  double inc_gain(int m, double ao, int g, int *okp) const {
    return inc_gain_func_gub_var(c, m, ao > 0 ? 1 : 0, rowstate.data(), colstate.data(),
                                 cost.data(), ft, lo.data(), up.data(), g, okp);
  }
  bool try_switch(int j, int m) {
    return switch_gub_vars_set_feas(c, j, m, rowstate.data(), ft, kMinGain, cost.data(), lo.data(),
                                    up.data());
  }

  // Estimates every exchange of j within its GUB row and tries only the best one. The estimate
  // includes what the slack columns give back and must absorb.
  bool best_switch(int j) {
    const int g = gub_of(j);
    const double g0 = dec_gain(j);
    int win = -1;
    double wtot = 0.0;
    for (int p = R()->starts[g]; p < R()->starts[g + 1]; ++p) {
      const int m = R()->indices[p];
      const double ao = R()->values[p] * o(g);
      if (m == j || R()->values[p] == 0.0 || fixed(m)) continue;
      // The plain cost is tested first to spare the dearer estimate. With g0 = -5 and a cost of 3
      // the sum is -2, so the member is looked at further.
      if (!((ao > 0 && g0 + cost[m] < -kMinGain) || (ao < 0 && g0 - cost[m] < -kMinGain))) continue;
      int okv = 0;
      const double tot = g0 + inc_gain(m, ao, g, &okv);
      if (okv && tot < -kMinGain && (win < 0 || tot < wtot)) win = m, wtot = tot;
    }
    return win >= 0 && try_switch(j, win);
  }

  // Skips the estimated total and lets try_switch measure the real change, taking the first
  // exchange that is kept. Each attempt moves columns, hence the limit on the row length.
  bool any_switch(int j) {
    const int g = gub_of(j);
    if (row_len(g) > kMaxGainRow) return false;
    for (int p = R()->starts[g]; p < R()->starts[g + 1]; ++p) {
      const int m = R()->indices[p];
      if (m == j || R()->values[p] == 0.0 || fixed(m)) continue;
      int okv = 0;
      inc_gain(m, R()->values[p] * o(g), g, &okv);
      if (okv && try_switch(j, m)) return true;
    }
    return false;
  }

  void gain_switches() {
    if (mono_moves == 0) return;
    // The order matters: mark_columns reads the links and clears colstate, and link_positions then
    // fills colstate with the positions.
    link_rows();
    if (!mark_columns()) return;
    link_positions();
    for (int round = 0; round < kMaxGainRounds; ++round) {
      std::vector<round_cand> recs;
      for (int q = 0; q < c.ip->nint; ++q) {
        // Gains are computed afresh in every round because kept switches change the slacks they
        // depend on.
        const int j = c.ip->intlist[q];
        if (j >= 0 && j < c.n && marked_on(j)) recs.push_back(rec(j, 0, dec_gain(j)));
      }
      if (recs.empty()) return;
      sort_recs(recs);
      bool kept = false;
      for (const round_cand &r : recs)
        if (marked_on(r.index)) kept = best_switch(r.index) || kept;
      if (!kept)
        for (const round_cand &r : recs)
          if (marked_on(r.index)) kept = any_switch(r.index) || kept;
      if (!kept) return;
    }
  }

  // ---- switches between members that share rows ----

  void mark_coupled(int g, std::vector<int> &count) {
    std::vector<int> touched;
    // The first pass counts how many binary members of g each other row contains, and the second
    // marks the members that meet in a row with a count of at least two.
    for (int pass = 0; pass < 2; ++pass) {
      for (int p = R()->starts[g]; p < R()->starts[g + 1]; ++p) {
        const int j = R()->indices[p];
        if (R()->values[p] == 0.0 || !binary(j)) continue;
        for (int q = A()->starts[j]; q < A()->starts[j + 1]; ++q) {
          const int r = A()->indices[q];
          if (r == g || t(r) == LPD_ROW_FREE) continue;
          if (pass == 0) {
            if (count[r]++ == 0) touched.push_back(r);
          } else if (count[r] >= 2) {
            gubmark[j] = R()->values[p] * o(g) > 0 ? g + 1 : -(g + 1);
          }
        }
      }
    }
    // Only the touched counters are cleared, so the shared array is zero again for the next GUB
    // row without a full sweep.
    for (int r : touched) count[r] = 0;
  }

  void coupled_swap(int j) {
    const int g = gub_of(j);
    const double cj = flipcost(j);
    // j is taken off first so that each partner is tested with the room j leaves. If no partner
    // passes, j is put back.
    flip(j);
    int best = -1;
    double bestg = 0.0;
    for (int p = R()->starts[g]; p < R()->starts[g + 1]; ++p) {
      const int m = R()->indices[p];
      const double ao = R()->values[p] * o(g);
      if (m == j || R()->values[p] == 0.0 || fixed(m) || gubmark[m] == 0 || gub_of(m) != g)
        continue;
      // The saving of j plus the price of the partner: -5 and a cost of 2 give -3.
      const double gg = ao > 0 ? cj + cost[m] : cj - cost[m];
      if (!(gg < -kMinGain)) continue;
      flip(m);
      const bool pass = keeps(j, -1) && keeps(m, -1);
      flip(m);
      if (pass && (best < 0 || gg < bestg - zt)) best = m, bestg = gg;
    }
    if (best >= 0) flip(best);
    else flip(j);
  }

  void coupled_members() {
    // The links and marks of the gain phase are no longer needed; from here rowstate serves as the
    // zeroed counter array of mark_coupled.
    std::fill(gubmark.begin(), gubmark.end(), 0);
    std::fill(colstate.begin(), colstate.end(), 0);
    std::fill(rowstate.begin(), rowstate.end(), 0);
    bool any = false;
    for (int g = 0; g < c.m; ++g)
      if (active(g) && gub(g) && row_len(g) <= kMaxCoupledRow) mark_coupled(g, rowstate);
    for (int j = 0; j < c.n; ++j) any = any || gubmark[j] != 0;
    if (!any) return;
    std::vector<round_cand> recs;
    for (int q = 0; q < c.ip->nint; ++q) {
      const int j = c.ip->intlist[q];
      if (j < 0 || j >= c.n || !marked_on(j)) continue;
      const int g = gub_of(j);
      int partner = -1;
      for (int p = R()->starts[g]; p < R()->starts[g + 1]; ++p) {
        const int m = R()->indices[p];
        if (m != j && gubmark[m] != 0 && gub_of(m) == g &&
            (partner < 0 || flipcost(m) < flipcost(partner)))
          partner = m;
      }
      // Uses the cheapest partner without testing any row, so this is the best j could hope for.
      // Columns for which even that saves nothing are dropped.
      const double sum = flipcost(j) + (partner >= 0 ? flipcost(partner) : 0.0);
      if (sum < -zt) recs.push_back(rec(j, 0, sum));
    }
    sort_recs(recs);
    for (const round_cand &r : recs)
      if (marked_on(r.index)) coupled_swap(r.index);
  }

  // Accepts or rejects the point as a whole. It looks at every row, including the semi-free and
  // removed ones that some earlier phases passed over.
  bool final_check() const {
    for (int i = 0; i < c.m; ++i)
      if (!holds(i)) return false;
    for (int j = 0; j < c.n; ++j)
      if (is_int(j) && std::fabs(c.x[j] - std::round(c.x[j])) > it) return false;
    return true;
  }

  // ---- polishing of monotone columns ----

  void polish_one(int j, std::vector<int> &moved) {
    // A nonzero state means the column has already been polished; each column moves at most once,
    // which bounds the propagation.
    if (colstate[j] != 0 || fixed(j) || !polish_class(ccls(j))) return;
    const double cj = cost[j];
    if (!((cj < -zt && up[j] > c.x[j] + ft) || (cj > zt && lo[j] < c.x[j] - ft))) return;
    double L, U;
    // Semi-free rows count in this interval, unlike in start_values. No row check follows the
    // polishing, so staying inside the interval is what keeps the point feasible.
    if (!fmm(j, &L, &U, 1)) return;
    double v = cj >= zt ? std::max(L, -kPolishClip) : std::min(U, kPolishClip);
    if (is_int(j)) {
      // The interval shrinks to its integers first: [1.3, 4.6] becomes [2, 4], and a target of 1.3
      // goes to 1 and then up to 2.
      U = dn(U), L = upr(L);
      if (U < L) return;
      v = dn(v);
      if (v < L - ft) v += 1;
      else if (v > U + ft) v -= 1;
    }
    if (v < L - ft || v > U + ft) return;
    if ((cj > 0 && v < c.x[j] - ft) || (cj < 0 && v > c.x[j] + ft)) {
      move(j, v);
      colstate[j] = 1;
      moved.push_back(j);
    }
  }

  void polish() {
    for (int &s : colstate) s = s > 0 ? 0 : s;
    std::vector<int> moved;
    for (int j = 0; j < c.n; ++j) polish_one(j, moved);
    // Goes by index because polish_one appends to moved while the loop runs.
    for (size_t q = 0; q < moved.size(); ++q) {
      const int j = moved[q];
      for (int p = A()->starts[j]; p < A()->starts[j + 1]; ++p) {
        const int i = A()->indices[p];
        const double ta = t(i) * A()->values[p];
        if (std::abs(t(i)) != 1 || row_len(i) > kMaxPolishRow) continue;
        // Only rows in which the move of j released slack are followed: j went down where an
        // increase tightens, or up where a decrease does. The other columns of such a row may now
        // have room to improve.
        if (!((ta > 0 && cost[j] > 0) || (ta < 0 && cost[j] <= 0))) continue;
        for (int r = R()->starts[i]; r < R()->starts[i + 1]; ++r)
          polish_one(R()->indices[r], moved);
      }
    }
  }

  // Returns 1 only for a point that passed final_check. Giving up earlier leaves a partial point
  // in x and resid, so the result has to be tested before x is used.
  int run() {
    setup();
    if (!singleton_rows()) return 0;
    lock_counts();
    // The four steps build on each other: the start values need the GUB members in place, and both
    // repairs need every column to have a value.
    if (!gub_assignment() || !start_values() || !repair1() || !repair2()) return 0;
    empty_gubs();
    repeat_on_full_gubs([this](int i) { return swap1(i); });
    repeat_on_full_gubs([this](int i) { return swap2(i); });
    gain_switches();
    coupled_members();
    if (!final_check()) return 0;
    polish();
    return 1;
  }
};

}  // namespace

int try_get_mip_sol_onegub_round_prg(round_ctx &c, int *colstate, int *rowstate) {
  if (c.n <= 0 || !c.lp->colflags || !c.ip) return 0;
  onegub_prog prog(c);
  const int got = prog.run();
  // The program keeps its states on its own vectors: the caller's scratch
  // stays all zero.
  if (colstate) std::fill(colstate, colstate + c.n, 0);
  if (rowstate) std::fill(rowstate, rowstate + c.m, 0);
  return got;
}

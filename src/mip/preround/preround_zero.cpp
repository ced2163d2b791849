// The zero rounding program, for models in which nearly every row already
// holds with every column at its zero level (the bound nearest zero): start
// there, decide the columns rows force, place the others inside the
// interval their rows allow at the end their cost prefers, repair violated
// rows with a ladder of ever more permissive sweeps, repair equality rows
// through their slack columns and inequality rows through monotone
// columns, then push single columns toward lower cost while every row
// holds. A point is reported only when every row passes a strict check.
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

constexpr int kZeroLevelRow = 0x400000;  // row holds at the zero level of its columns
constexpr double kBig = 1e12;            // placement targets are clipped here
constexpr int kMaxRecords = 100;         // monotone repair candidates per row
constexpr int kMaxPolishRow = 50;        // rows longer than this are not propagated
constexpr int kMaxBadRows = 100;         // the ladder gives up beyond this many violated rows
constexpr int kMaxRounds = 11;           // marked ladder rounds
constexpr double kUbSetLimit = 100000;   // integer upper bounds below this may be taken
constexpr double kEscape = 0.5;          // a move growing a knapsack or GUB row this much aborts

struct zero_prog {
  round_ctx &c;
  double ft, zt;
  std::vector<int> colstate, down, up, idle, moved_mark, moved_list, eqslack;
  explicit zero_prog(round_ctx &ctx)
      : c(ctx),
        ft(ctx.tol.feastol),
        zt(ctx.tol.ztol),
        colstate(ctx.n, 0),
        down(ctx.n, 0),
        up(ctx.n, 0),
        idle(ctx.n, 0),
        moved_mark(ctx.n, 0),
        eqslack(ctx.m, 0) {}

  const lpdata *lp() const { return c.lp; }
  int t(int i) const { return lp()->rowtype[i]; }
  int rcls(int i) const { return round_row_class(lp(), i); }
  int ccls(int j) const { return round_col_class(lp(), j); }
  double cost(int j) const { return c.cost[j] * c.s; }
  bool is_int(int j) const { return round_is_int(c, j); }
  int nnz(int j) const { return round_col_len(lp(), j); }
  bool removed(int i) const { return lp()->rowflags[i] & ROWF_REMOVED; }
  bool active(int i) const {
    return t(i) != LPD_ROW_FREE && !removed(i) && !round_row_semifree(lp(), i) &&
           rcls(i) != RCLS_REMOVED;
  }
  bool violated_s(int i, double s) const {
    if (!active(i)) return false;
    return t(i) == LPD_ROW_EQ ? std::fabs(s) > ft : t(i) * s < -ft;
  }
  bool violated(int i) const { return violated_s(i, c.resid[i]); }
  bool holds(int i) const {
    return t(i) == LPD_ROW_EQ ? std::fabs(c.resid[i]) <= ft : t(i) * c.resid[i] >= -ft;
  }
  bool strict_ok(int i) const { return t(i) == LPD_ROW_FREE || holds(i); }
  double zlevel(int j) const {
    return c.lb[j] > 0 ? c.lb[j] : c.ub[j] < 0 ? c.ub[j] : 0.0;
  }
  static double zero_point(double lo, double hi) { return lo > 0 ? lo : hi < 0 ? hi : 0.0; }
  double dn(double v) const { return std::floor(v + ft); }
  double upr(double v) const { return v - ft > dn(v) ? dn(v) + 1 : dn(v); }
  // Fits a target into [lo, hi]; false when refused.
  bool fit(int j, double v, double lo, double hi, double *r) const {
    double w = v;
    if (is_int(j)) {
      w = dn(v);
      if (w < lo - ft) w += 1;
      else if (w > hi + ft) w -= 1;
    }
    *r = w;
    return lo - ft <= w && w <= hi + ft;
  }
  void move(int j, double v) { update_slack_xj(c, j, v); }
  int count_violated() const {
    int k = 0;
    for (int i = 0; i < c.m; ++i) k += violated(i);
    return k;
  }
  bool fmm(int j, double *lo, double *hi, int flagged, int skip) const {
    return find_max_ub_min_lb_j(c, c.lb, c.ub, ft, j, lo, hi, flagged, skip);
  }

  // Rows of column j other than skip that a move to v leaves violated
  // (already violated ones only with countold); -1 when it inflates a
  // knapsack or GUB row (unless noabort).
  int count_num_new_infeas_xj(int j, int skip, double v, int *fixed, int countold,
                              int noabort) const {
    const lmat *A = lp()->acol;
    const double d = v - c.x[j];
    int n = 0;
    *fixed = 0;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int i = A->indices[p];
      if (i == skip || !active(i)) continue;
      const double s = c.resid[i], s2 = s - A->values[p] * d;
      const bool before = violated_s(i, s), after = violated_s(i, s2);
      if (!after && before) ++*fixed;
      if (after && (!before || countold)) ++n;
      if (!noabort) {
        const int k = rcls(i);
        if (k == RCLS_BIN_UNIT && std::fabs(s2) > std::fabs(s) + kEscape) return -1;
        if (after && (k == RCLS_SETPACK || k == RCLS_SETPACK_R) &&
            std::fabs(s2) > std::fabs(s) + kEscape)
          return -1;
      }
    }
    return n;
  }

  // Repairs the violated rows of column j through their equality slack
  // columns; 1 done (slack columns moved), 0 nothing changed.
  int set_feas_eq(int j) {
    const lmat *A = lp()->acol;
    for (int pass = 0; pass < 2; ++pass) {
      for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
        const int i = A->indices[p];
        if (i < 0 || !violated(i)) continue;
        const int k = eqslack[i] - 1;
        double b = 0.0;
        if (k >= 0 && k != j) b = coef(k, i);
        if (pass == 0) {
          if (k < 0 || k == j || b == 0.0) return 0;
          const double w = c.x[k] + c.resid[i] / b;
          if (w < c.lb[k] || w > c.ub[k]) return 0;
          if (is_int(k) && w != std::round(w)) return 0;  // an integer slack stays integral
          if (!moves_keep(k, w)) return 0;
        } else if (k >= 0 && k != j && b != 0.0) {
          move(k, std::clamp(c.x[k] + c.resid[i] / b, c.lb[k], c.ub[k]));
        }
      }
    }
    return 1;
  }
  double coef(int k, int i) const {
    const lmat *A = lp()->acol;
    for (int p = A->starts[k]; p < A->starts[k + 1]; ++p)
      if (A->indices[p] == i) return A->values[p];
    return 0.0;
  }
  // Moving k to w leaves its active rows satisfied.
  bool moves_keep(int k, double w) const {
    const lmat *A = lp()->acol;
    const double d = w - c.x[k];
    for (int p = A->starts[k]; p < A->starts[k + 1]; ++p)
      if (violated_s(A->indices[p], c.resid[A->indices[p]] - A->values[p] * d)) return false;
    return true;
  }

  int look_if_cont_feas(int j) {
    const lmat *A = lp()->acol;
    double lo = c.lb[j], hi = c.ub[j];
    const double x0 = c.x[j];
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int i = A->indices[p];
      const double a = A->values[p];
      if (!violated(i) || a == 0.0) continue;
      if (t(i) == LPD_ROW_EQ) return 0;
      const double w = x0 + c.resid[i] / a, T = t(i) * a;
      if (T > 0) {
        if (w < lo - ft) return 0;
        hi = std::min(hi, w);
      } else {
        if (w >= hi + ft) return 0;
        lo = std::max(lo, w);
      }
    }
    if (x0 < lo - ft) move(j, lo);
    else if (x0 > hi + ft) move(j, hi);
    else return 1;
    if (set_feas_eq(j)) return 1;
    move(j, x0);
    return 0;
  }

  void record(int j, bool marks) {
    if (marks && !moved_mark[j]) moved_mark[j] = 1, moved_list.push_back(j);
  }

  // The lock move of one taking-part entry; 0 no move, 1 moved, 2 moved and
  // the row now holds.
  int lock_move(int i, int j, double a, bool marks) {
    const double s = c.resid[i], sa = s * a;
    const int extra = t(i) == LPD_ROW_EQ ? 1 : 0;
    if (down[j] + up[j] + idle[j] + extra != nnz(j)) return 0;
    double lo, hi;
    if (!fmm(j, &lo, &hi, 1, i)) return 0;
    if (!((sa < 0 && c.x[j] > lo + ft) || (sa > 0 && c.x[j] < hi - ft))) return 0;
    double v = c.x[j] + s / a;
    if (is_int(j)) {
      hi = dn(hi), lo = upr(lo);
      if (hi < lo) return 0;
      const double f = dn(v);
      v = (t(i) != 0 && sa > 0 && v - ft > f) ? f + 1 : f;
    }
    double w;
    if (sa <= 0) {
      w = std::max(lo, v);
      if (!(w < c.x[j] - ft)) return 0;
    } else {
      w = std::min(hi, v);
      if (!(w > c.x[j] + ft)) return 0;
    }
    move(j, w);
    record(j, marks);
    return holds(i) ? 2 : 1;
  }

  bool singleton_fix(int i, int *moves) {
    const lmat *R = lp()->arow;
    if (R->starts[i] == R->starts[i + 1]) return false;
    const int j = R->indices[R->starts[i]];
    const double a = R->values[R->starts[i]], s = c.resid[i], sa = s * a;
    if (a == 0.0) return false;
    double v = c.rhs[i] / a;
    if (is_int(j)) {
      const double f = dn(v);
      v = (t(i) != 0 && sa > 0 && v - ft > f) ? f + 1 : f;
    }
    double w;
    if (sa <= 0) {
      w = std::max(c.lb[j], v);
      if (!(w < c.x[j] - ft)) return false;
    } else {
      w = std::min(c.ub[j], v);
      if (!(w > c.x[j] + ft)) return false;
    }
    move(j, w);
    ++*moves;
    return true;
  }

  bool binary(int j) const { return is_int(j) && c.lb[j] == 0 && c.ub[j] == 1; }

  // One repair sweep; the number of moves.
  int sweep(bool gubonly, bool single, int maxnew, bool marks, bool keepmarks, bool locks) {
    const lmat *R = lp()->arow;
    int moves = 0;
    const size_t listed_before = moved_list.size();
    for (int i = 0; i < c.m; ++i) {
      const int k = rcls(i);
      if (!active(i) || (gubonly && k != RCLS_SETPACK && k != RCLS_SETPACK_R) || !violated(i))
        continue;
      if (k == RCLS_SINGLETON && singleton_fix(i, &moves)) continue;
      if (!locks) continue;
      const bool flip_row = k == 1 || k == 3 || k == 4 || k == 15 || k == 22;
      int best_flip = -1, best_cont = -1, pair = -1, flip_score = 0, cont_score = 0;
      double cont_v = 0.0;
      bool done = false;
      for (int p = R->starts[i]; p < R->starts[i + 1] && !done; ++p) {
        const int j = R->indices[p];
        const double a = R->values[p], s = c.resid[i];
        if (a == 0.0 || colstate[j] < 0 || (marks && moved_mark[j])) continue;
        if (!((s * a > 0 && c.x[j] < c.ub[j] - ft) || (s * a < 0 && c.x[j] > c.lb[j] + ft)))
          continue;
        const int lm = lock_move(i, j, a, marks);
        if (lm) {
          moves += lm;
          if (lm == 2) done = true;
          continue;
        }
        if (flip_row || binary(j)) {
          int f = 0;
          const int n = count_num_new_infeas_xj(j, i, 1.0 - c.x[j], &f, 0, 0);
          if (n >= 0 && (best_flip < 0 || n - f < flip_score)) best_flip = j, flip_score = n - f;
        } else if (!is_int(j)) {
          const double v = c.x[j] + s / a;
          if (c.lb[j] - ft < v && v <= c.ub[j] + ft) {
            int f = 0;
            const int n = count_num_new_infeas_xj(j, i, v, &f, 0, 0);
            if (n >= 0 && (best_cont < 0 || n - f < cont_score))
              best_cont = j, cont_score = n - f, cont_v = v;
          }
        }
        if ((k == RCLS_VARBOUND || R->starts[i + 1] - R->starts[i] < 3) && binary(j)) pair = j;
      }
      if (done || !violated(i)) continue;
      moves += choose(i, k, single, maxnew, marks, best_flip, flip_score, flip_row, pair, best_cont,
                      cont_score, cont_v);
    }
    if (!keepmarks) {
      for (size_t q = listed_before; q < moved_list.size(); ++q) moved_mark[moved_list[q]] = 0;
      moved_list.resize(listed_before);
    }
    return moves;
  }

  int fallback(int i, bool single, int maxnew, bool marks, bool from_pair, int best_flip,
               int flip_score, int best_cont, int cont_score) {
    if (best_cont < 0 || cont_score > maxnew || single) {
      if (!from_pair && best_flip >= 0 && flip_score <= maxnew && !single) {
        move(best_flip, 1.0 - c.x[best_flip]);
        record(best_flip, marks);
        return 1;
      }
      return 0;
    }
    const lmat *R = lp()->arow;
    double a = 0.0;
    for (int p = R->starts[i]; p < R->starts[i + 1]; ++p)
      if (R->indices[p] == best_cont) a = R->values[p];
    if (a == 0.0) return 0;
    const double v = c.x[best_cont] + c.resid[i] / a;
    if (!(c.lb[best_cont] - ft < v && v <= c.ub[best_cont] + ft)) return 0;
    move(best_cont, std::clamp(v, c.lb[best_cont], c.ub[best_cont]));
    record(best_cont, marks);
    return 1;
  }

  int choose(int i, int k, bool single, int maxnew, bool marks, int best_flip, int flip_score,
             bool flip_row, int pair, int best_cont, int cont_score, double /*cont_v*/) {
    int j = -1;
    bool plain = false;
    if (best_flip >= 0 && !single && flip_score <= 1 && flip_row) j = best_flip, plain = true;
    else if (pair >= 0) j = pair;
    if (j < 0)
      return fallback(i, single, maxnew, marks, false, best_flip, flip_score, best_cont,
                      cont_score);
    int f = 0;
    int n = count_num_new_infeas_xj(j, -1, 1.0 - c.x[j], &f, 1, 0);
    if (n == -1 && k == RCLS_VARBOUND) {
      const lmat *R = lp()->arow;
      for (int p = R->starts[i]; p < R->starts[i + 1]; ++p) {
        const int o = R->indices[p];
        if (o != j && R->values[p] != 0.0 && !is_int(o) && look_if_cont_feas(o)) return 0;
      }
      n = count_num_new_infeas_xj(j, -1, 1.0 - c.x[j], &f, 1, 0);
    }
    if (n == -1)
      return fallback(i, single, maxnew, marks, !plain, best_flip, flip_score, best_cont,
                      cont_score);
    move(j, 1.0 - c.x[j]);
    if (plain || look_slack_xj_feas(c, j, -1, 1, c.x[j], ft)) {
      record(j, marks);
      return 1;
    }
    if (single || n == 1) return 0;
    move(j, 1.0 - c.x[j]);
    if (best_cont >= 0 && cont_score <= maxnew)
      return fallback(i, single, maxnew, marks, true, -1, 0, best_cont, cont_score);
    return 0;
  }

  bool place_pass(bool second) {
    bool left = false;
    for (int j = 0; j < c.n; ++j) {
      if (colstate[j] != 0) continue;
      double lo, hi, v, r;
      if (fmm(j, &lo, &hi, 0, -1)) {
        if (cost(j) < 0) {
          v = std::min(kBig, hi);
          if (!second && (ccls(j) == 3 || ccls(j) == 4)) v = zero_point(lo, v);
        } else {
          v = std::max(lo, -kBig);
          if (!second && (std::fabs(c.cost[j]) <= zt || ccls(j) == 3 || ccls(j) == 4))
            v = zero_point(v, hi);
        }
        if (fit(j, v, lo, hi, &r)) {
          move(j, r), colstate[j] = 1;
          continue;
        }
      }
      if (second && nnz(j) - 1 == down[j] + up[j] + idle[j]) {
        const int e = first_eq_row(j);
        if (e >= 0 && fmm(j, &lo, &hi, 0, e)) {
          v = cost(j) >= 0 ? std::max(lo, -kBig) : std::min(kBig, hi);
          if (fit(j, v, lo, hi, &r)) {
            move(j, r), colstate[j] = 1;
            continue;
          }
        }
      }
      if (second) colstate[j] = 1;  // decided at its zero level
      else left = true;
    }
    return left;
  }
  int first_eq_row(int j) const {
    const lmat *A = lp()->acol;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
      if (t(A->indices[p]) == LPD_ROW_EQ) return A->indices[p];
    return -1;
  }

  void link_eq_slacks() {
    const lmat *A = lp()->acol;
    for (int j = 0; j < c.n; ++j) {
      if (!(lp()->colflags[j] & COLF_SLACKROW)) continue;
      int e = -1, nup = 0, ndown = 0;
      bool two = false;
      double lo = c.lb[j], hi = c.ub[j];
      for (int p = A->starts[j]; p < A->starts[j + 1] && !two; ++p) {
        const int i = A->indices[p];
        const double a = A->values[p];
        if (t(i) == LPD_ROW_EQ) {
          if (e >= 0) two = true;
          e = i;
          continue;
        }
        if (t(i) == LPD_ROW_FREE || !active(i)) continue;
        const double T = t(i) * a, u = t(i) * c.resid[i];
        const double lim = u > ft ? c.x[j] + c.resid[i] / a : c.x[j];
        if (T > 0) ++nup, hi = std::min(hi, lim);
        else ++ndown, lo = std::max(lo, lim);
      }
      if (two || e < 0 || (nup && ndown)) continue;
      const bool room = nup == 0 ? hi > c.x[j] + ft : c.x[j] - ft > lo;
      if (room || eqslack[e] == 0) eqslack[e] = j + 1;
    }
  }

  bool ladder() {
    auto clear = [&] { return count_violated() == 0; };
    sweep(true, true, 2, false, false, true);
    if (clear()) return true;
    sweep(false, true, 2, false, false, true);
    if (clear()) return true;
    sweep(true, false, 2, false, false, true);
    sweep(false, false, 2, false, false, true);
    int bad = count_violated();
    if (bad == 0) return true;
    if (zero_ladder_gives_up(bad, c.m)) return false;
    for (;;) {
      sweep(true, false, 1, false, false, true);
      sweep(false, false, 1, false, false, true);
      const int now = count_violated();
      if (now == 0) return true;
      if (now >= bad) break;
      bad = now;
    }
    for (int round = 0; round < kMaxRounds; ++round) {
      if (sweep(false, false, 1, true, true, true) == 0) return false;
      if (clear()) return true;
    }
    return false;
  }

  void eq_repair() {
    const lmat *R = lp()->arow;
    for (int i = 0; i < c.m; ++i) {
      if (t(i) != LPD_ROW_EQ || std::fabs(c.resid[i]) <= ft) continue;
      for (int p = R->starts[i]; p < R->starts[i + 1]; ++p) {
        const int j = R->indices[p];
        const double a = R->values[p];
        if (a == 0.0 || c.lb[j] == c.ub[j] || !(lp()->colflags[j] & COLF_SLACKROW)) continue;
        double v = std::clamp(c.x[j] + c.resid[i] / a, c.lb[j], c.ub[j]);
        if (is_int(j)) v = std::max(c.lb[j], std::min(dn(v), c.ub[j]));
        if (v != c.x[j] && look_slack_xj_feas(c, j, i, 0, v, ft)) move(j, v);
        if (std::fabs(c.resid[i]) <= ft) break;
      }
    }
  }

  // Moves monotone columns of a violated inequality row; true when it holds.
  bool monotone_row(int i) {
    const lmat *R = lp()->arow;
    std::vector<round_cand> recs;
    for (int p = R->starts[i]; p < R->starts[i + 1] && static_cast<int>(recs.size()) < kMaxRecords;
         ++p) {
      const int j = R->indices[p];
      const double a = R->values[p];
      if (a == 0.0 || colstate[j] < 0) continue;
      const bool c4 = ccls(j) == 4 && c.x[j] < c.ub[j] - ft,
                 c3 = ccls(j) == 3 && c.x[j] > c.lb[j] + ft;
      if (c4 || c3) recs.push_back({j, nnz(j), std::fabs(c.cost[j] / (a * t(i)))});
    }
    if (recs.size() > 1) std::qsort(recs.data(), recs.size(), sizeof(round_cand), compare_vec2_el);
    for (const round_cand &r : recs) {
      if (holds(i)) break;
      step_toward(i, r.index, ccls(r.index) == 4);
    }
    for (int p = R->starts[i]; p < R->starts[i + 1] && !holds(i); ++p) {
      const int j = R->indices[p];
      if (R->values[p] == 0.0 || colstate[j] < 0) continue;
      if (ccls(j) == 15) step_toward(i, j, true);
      else if (ccls(j) == 14) step_toward(i, j, false);
    }
    return holds(i);
  }
  // Moves j up (raise) or down toward the value that makes row i tight.
  void step_toward(int i, int j, bool raise) {
    const double a = coef(j, i);
    if (a == 0.0) return;
    const double v = c.x[j] + c.resid[i] / a;
    if (raise) {
      const double w = is_int(j) ? std::min(c.ub[j], upr(v)) : std::min(c.ub[j], v);
      if (w > c.x[j] + ft) move(j, w);
    } else {
      const double w = is_int(j) ? std::max(c.lb[j], dn(v)) : std::max(c.lb[j], v);
      // A move counts only when it lowers the value by more than feastol.
      if (w < c.x[j] - ft) move(j, w);
    }
  }

  bool try_polish(int j) {
    const double d = cost(j);
    if (!((d < -zt && c.x[j] + ft < c.ub[j]) || (d > zt && c.lb[j] < c.x[j] - ft))) return false;
    double lo, hi, r;
    if (!fmm(j, &lo, &hi, 1, -1)) return false;
    const double v = d >= zt ? std::max(lo, -kBig) : std::min(kBig, hi);
    if (is_int(j)) {
      hi = dn(hi), lo = upr(lo);
      if (hi < lo) return false;
    }
    if (!fit(j, v, lo, hi, &r)) return false;
    if (!((r < c.x[j] - ft && d > 0) || (r > c.x[j] + ft && d < 0))) return false;
    move(j, r);
    colstate[j] = 1;
    return true;
  }
  bool polish_class(int j) const {
    static const int ok[] = {3, 4, 6, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22};
    return std::find(std::begin(ok), std::end(ok), ccls(j)) != std::end(ok);
  }
  void polish() {
    for (int &s : colstate)
      if (s >= 0) s = 0;
    std::vector<int> list;
    for (int j = 0; j < c.n; ++j)
      if (colstate[j] == 0 && c.lb[j] != c.ub[j] && polish_class(j) && try_polish(j))
        list.push_back(j);
    const lmat *A = lp()->acol, *R = lp()->arow;
    for (size_t q = 0; q < list.size(); ++q) {
      const int j = list[q];
      const double d = cost(j);
      for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
        const int i = A->indices[p];
        const double ta = t(i) * A->values[p];
        if ((t(i) != LPD_ROW_LE && t(i) != LPD_ROW_GE) ||
            R->starts[i + 1] - R->starts[i] > kMaxPolishRow)
          continue;
        if (!((ta > 0 && d > 0) || (ta < 0 && d <= 0))) continue;
        for (int r = R->starts[i]; r < R->starts[i + 1]; ++r) {
          const int k = R->indices[r];
          if (colstate[k] == 0 && c.lb[k] != c.ub[k] && try_polish(k)) list.push_back(k);
        }
      }
    }
  }

  int run() {
    const lmat *A = lp()->acol, *R = lp()->arow;
    std::copy(c.rhs, c.rhs + c.m, c.resid);
    for (int j = 0; j < c.n; ++j) {
      c.x[j] = 0.0;
      if (c.lb[j] == c.ub[j]) {
        move(j, c.lb[j]), colstate[j] = -2;
        continue;
      }
      move(j, zlevel(j));
      for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
        const int i = A->indices[p];
        if (!active(i)) ++idle[j];
        else if (t(i) != LPD_ROW_EQ) (t(i) * A->values[p] > 0 ? up : down)[j] += 1;
      }
    }
    for (int i = 0; i < c.m; ++i) {
      if (rcls(i) != RCLS_SINGLETON || t(i) != LPD_ROW_EQ) continue;
      for (int p = R->starts[i]; p < R->starts[i + 1]; ++p) {
        const int j = R->indices[p];
        if (colstate[j] != 0 || R->values[p] == 0.0) continue;
        double v = c.rhs[i] / R->values[p];
        if (is_int(j)) {
          const double k = std::round(v);
          if (std::fabs(v - k) > ft) return 0;
          v = k;
        }
        if (v < c.lb[j] - ft || v > c.ub[j] + ft) return 0;
        move(j, v), colstate[j] = -2;  // the exact value, even a hair past a bound
        break;
      }
    }
    for (int i = 0; i < c.m; ++i) {
      const int f = lp()->rowflags[i];
      if (!(f & kZeroLevelRow) || (f & (ROWF_REMOVED | ROWF_SEMIFREE | ROWF_SEMIFREE_NEAR)) ||
          rcls(i) == RCLS_REMOVED)
        continue;
      for (int p = R->starts[i]; p < R->starts[i + 1]; ++p)
        if (colstate[R->indices[p]] == 0) colstate[R->indices[p]] = 1;
    }
    if (place_pass(false)) place_pass(true);
    for (int q = 0; c.ip->intlist && q < c.ip->nint; ++q) {
      const int j = c.ip->intlist[q];
      if (colstate[j] >= 0 && c.lb[j] == 0 && c.ub[j] < kUbSetLimit &&
          (ccls(j) == 4 || ccls(j) == 22))
        move(j, c.ub[j]);
    }
    for (int s : colstate)
      if (s == 0) return 0;
    if (count_violated() > 0) {
      link_eq_slacks();
      if (!ladder()) return 0;
    }
    eq_repair();
    bool failed = false;
    for (int i = 0; i < c.m; ++i) {
      if (t(i) == LPD_ROW_FREE || holds(i)) continue;
      if (t(i) == LPD_ROW_EQ || !monotone_row(i)) failed = true;
    }
    if (failed) return 0;
    polish();
    for (int i = 0; i < c.m; ++i)
      if (!strict_ok(i)) return 0;
    return 1;
  }
};

}  // namespace

int try_get_mip_sol_zero_round_prg(round_ctx &c, int *colstate, int *rowstate) {
  zero_prog z(c);
  const int r = z.run();
  std::fill(colstate, colstate + c.n, 0);
  std::fill(rowstate, rowstate + c.m, 0);
  return r;
}

bool zero_ladder_gives_up(int violated, int m) {
  return violated > kMaxBadRows || 10LL * violated >= m;
}

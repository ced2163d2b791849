// Exchange phases of the one-GUB rounding program, each taken only when the
// objective strictly improves and the rows touched still hold: tight GUB
// rows move their one to a cheaper member (two forms, repeated until a pass
// changes nothing); binaries linked to their GUB row through slack columns
// switch with partners priced by the gain functions (only after the row
// repair moved a column); and binaries sharing a further row with another
// member of their GUB row flip together with the best partner.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur_onegub.h"

namespace {

constexpr double kGain = 1e-6;       // a switch must gain more than this
constexpr int kPassB = 50;           // GUB rows larger than this skip pass B
constexpr int kPairRows = 100;       // GUB rows larger than this skip the pair exchange

// Works only on a column at exactly 0 or 1, and flipping it a second time restores it. update_xj
// receives the slacks and the running objective along with the point, so trials elsewhere are
// undone by flipping back rather than by saving copies.
void flip(onegub &g, int j) { update_xj(j, g.h, g.p, g.s, &g.z, 1 - g.p[j]); }
double swap_value(const onegub &g, int a, int b) {
  // The factor 1 - 2p is +1 for a column at 0 and -1 for one at 1, so the sum is the objective
  // change of flipping both. With a at 0 and rate 2, and b at 1 and rate 5, it is 2 - 5 = -3.
  return (1 - 2 * g.p[a]) * g.c[a] + (1 - 2 * g.p[b]) * g.c[b];
}
bool tight(const onegub &g, int i) {
  return onegub_gub_row(g.h, i) && std::fabs(g.s[i]) <= g.h->zero_tol;
}
bool holds_at(onegub &g, int j) {
  // The value passed is the column's present one, so this asks about the point as it stands after
  // a trial flip, not about a further move.
  return look_slack_xj_feas(g.h, g.p, g.s, j, -1, 0, g.p[j], g.h->feas_tol) != 0;
}
double lit(const onegub &g, int i, double a, int j) {
  // The sign factor is -1 for row class 15, so a coefficient of -1 there gives a positive product
  // and the literal is p[j] itself. A negative product makes the literal 1 - p[j].
  return a * onegub_sign_factor(g.h, i) > 0 ? g.p[j] : 1 - g.p[j];
}
bool profitable_on(const onegub &g, double sg, int j) {
  // Turning a literal on raises the column when sg > 0 and lowers it when sg < 0, so the rate must
  // have the opposite sign. The saving from the member turned off is not counted here.
  return (sg > 0 && g.c[j] < -g.h->zero_tol) || (sg < 0 && g.c[j] > g.h->zero_tol);
}

// Tries flipping o and b together; keeps the pair when both hold.
bool try_pair(onegub &g, int o, int b) {
  // Both flips come before the test because either one alone can break the shared GUB row.
  flip(g, o), flip(g, b);
  if (holds_at(g, b) && holds_at(g, o)) return true;
  flip(g, o), flip(g, b);
  return false;
}

bool first_form_row(onegub &g, int i) {
  heur_ctx *h = g.h;
  int on = -1, best = -1;
  for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
    const int j = h->row_col[q];
    if (j < 0 || h->col_lb[j] == h->col_ub[j]) continue;
    const double l = lit(g, i, h->row_val[q], j);
    // Exact comparison leaves fractional members out of both roles. If several members are at one,
    // the last is kept.
    if (l == 1.0) on = j;
    if (l == 0.0 && profitable_on(g, h->row_val[q] * onegub_sign_factor(h, i), j) &&
        look_slack_xj_feas(h, g.p, g.s, j, i, 0, 1 - g.p[j], h->feas_tol) &&
        (best < 0 || std::fabs(g.c[j]) > std::fabs(g.c[best])))
      best = j;
  }
  if (best < 0) return false;
  // No unfixed member holds the one, so the best candidate is turned on alone. It passed the slack
  // test during the scan, and its rate lowers the objective by more than zero_tol.
  if (on < 0) {
    flip(g, best);
    return true;
  }
  return swap_value(g, best, on) < -h->zero_tol && try_pair(g, on, best);
}

bool second_form_row(onegub &g, int i) {
  heur_ctx *h = g.h;
  int on = -1;
  for (int q = h->row_start[i]; q < h->row_start[i + 1] && on < 0; ++q) {
    const int j = h->row_col[q];
    if (j >= 0 && h->col_lb[j] != h->col_ub[j] && lit(g, i, h->row_val[q], j) == 1.0) on = j;
  }
  if (on < 0) return false;
  bool kept = false;
  for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || k == on || h->col_lb[k] == h->col_ub[k]) continue;
    // Each improving swap is kept at once and k becomes the holder the next members are compared
    // with. With rates 5 for the holder and 3, 4, 1 for the others, the one moves to 3, skips 4
    // and ends at 1.
    if (swap_value(g, k, on) < -h->zero_tol && try_pair(g, on, k)) on = k, kept = true;
  }
  return kept;
}

void gub_exchange(onegub &g) {
  const int m = g.h->nrows;
  for (bool changed = true; changed;) {
    changed = false;
    // The compound assignment always evaluates its right side, so every row is visited even after
    // an earlier one changed. Each kept change strictly lowers the objective, which keeps the
    // passes from cycling.
    for (int i = 0; i < m; ++i) changed |= tight(g, i) && first_form_row(g, i);
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < m; ++i) changed |= tight(g, i) && second_form_row(g, i);
  }
}

// ---- Gain exchange ----------------------------------------------------------------------
bool link_on(const onegub &g, int j) {
  // The link is 1 + row when the literal is p[j] and -(1 + row) when it is 1 - p[j]. A link of 0
  // never counts as on.
  const int l = g.chosen[j];
  return (l > 0 && g.p[j] == 1.0) || (l < 0 && g.p[j] == 0.0);
}

// Step 3: the GUB link of binary j (0 for none).
int gain_link(const onegub &g, int j) {
  const heur_ctx *h = g.h;
  int gub = -1, su = 0, sd = 0, pu = 0, pd = 0;
  double bsign = 0;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2) continue;
    const double a = h->col_val[t];
    if (onegub_gub_row(h, i)) {
      // A second GUB row rules the column out, since a switch inside one row would disturb the
      // other.
      if (gub >= 0) return 0;
      gub = i, bsign = a * onegub_sign_factor(h, i);
      continue;
    }
    if (h->row_sense[i] == 0) return 0;
    // True when raising j uses up the row's slack. Rows with a slack column recorded in rs are
    // counted in su and sd, the others in pu and pd.
    const bool upw = h->row_sense[i] * a > 0;
    if (g.rs[i]) (upw ? su : sd)++;
    else (upw ? pu : pd)++;
  }
  if (gub < 0) return 0;
  // In the first case lowering j, which turns its literal off, uses up no row outside the GUB row.
  // In the second it is raising that uses up none. The test for a negative bsign mirrors this with
  // the directions exchanged.
  if (bsign > 0 &&
      ((su > 0 && sd == 0 && pd == 0) || (g.c[j] <= 0 && sd > 0 && su == 0 && pu == 0)))
    return 1 + gub;
  if (bsign < 0 &&
      ((sd > 0 && su == 0 && pu == 0) || (sd == 0 && g.c[j] >= 0 && su > 0 && pd == 0)))
    return -(1 + gub);
  return 0;
}

double dec_gain(onegub &g, int j) {
  // The second argument says whether the column goes up: turning a literal off raises the column
  // exactly when its link is negative. The calls to inc_gain_func_gub_var pass sg > 0 for the same
  // reason.
  return dec_gain_func_gub_var(j, g.chosen[j] < 0, g.h, g.rs, g.cs, g.c, g.h->feas_tol,
                               g.h->col_lb, g.h->col_ub, g.p);
}

int gain_records(onegub &g) {
  heur_ctx *h = g.h;
  int n = 0;
  for (int q = 0; q < h->nint && n < h->ncols; ++q) {
    const int j = h->int_cols[q];
    if (h->col_lb[j] == h->col_ub[j] || !link_on(g, j)) continue;
    const heur_wide r{j, 0, dec_gain(g, j)};
    std::memcpy(g.rec + 2 * n++, &r, sizeof r);
  }
  if (n >= 2) std::qsort(g.rec, static_cast<size_t>(n), sizeof(heur_wide), compare_vec2_el);
  return n;
}

int rec_col(const onegub &g, int k) {
  heur_wide r;
  std::memcpy(&r, g.rec + 2 * k, sizeof r);
  return r.col;
}

bool fractional(const onegub &g, int j) {
  // Reads the point to be rounded, not the work point, where the binaries may already be integral.
  return g.x[j] > g.h->int_tol && g.x[j] < 1 - g.h->int_tol;
}

bool switch_with(onegub &g, int j, int p) {
  return switch_gub_vars_set_feas(j, p, g.h, g.rs, g.cs, g.c, g.h->feas_tol, kGain, g.p, g.s,
                                  &g.z) != 0;
}

bool pass_a(onegub &g, int j) {
  heur_ctx *h = g.h;
  const double gain = dec_gain(g, j);
  const int gr = std::abs(g.chosen[j]) - 1;
  int best = -1;
  double bv = 0;
  for (int q = h->row_start[gr]; q < h->row_start[gr + 1]; ++q) {
    const int p = h->row_col[q];
    if (p < 0 || p == j || h->col_lb[p] == h->col_ub[p]) continue;
    const double sg = h->row_val[q] * onegub_sign_factor(h, gr);
    // A cheap filter on the partner's own rate before the full pricing. With gain -3 and a partner
    // of rate 2 to be raised, 2 - 3 = -1 passes. Pairs with a column fractional in x skip the
    // filter and are priced anyway.
    if (!((sg > 0 && g.c[p] + gain < -kGain) || (sg < 0 && gain - g.c[p] < -kGain) ||
          fractional(g, p) || fractional(g, j)))
      continue;
    int ok = 0;
    const double inc = inc_gain_func_gub_var(p, sg > 0, h, g.rs, g.cs, g.c, h->feas_tol, h->col_lb,
                                             h->col_ub, g.p, g.s, gr, &ok);
    if (ok && inc + gain < -kGain && (best < 0 || inc + gain < bv)) best = p, bv = inc + gain;
  }
  return best >= 0 && switch_with(g, j, best);
}

bool pass_b(onegub &g, int j) {
  heur_ctx *h = g.h;
  const int gr = std::abs(g.chosen[j]) - 1;
  if (h->row_start[gr + 1] - h->row_start[gr] > kPassB) return false;
  for (int q = h->row_start[gr]; q < h->row_start[gr + 1]; ++q) {
    const int p = h->row_col[q];
    if (p < 0 || p == j || h->col_lb[p] == h->col_ub[p]) continue;
    const double sg = h->row_val[q] * onegub_sign_factor(h, gr);
    int ok = 0;
    inc_gain_func_gub_var(p, sg > 0, h, g.rs, g.cs, g.c, h->feas_tol, h->col_lb, h->col_ub, g.p,
                          g.s, gr, &ok);
    // The first partner whose switch succeeds is taken. The price from the gain function is
    // ignored here, and the required gain is left to switch_gub_vars_set_feas, which receives
    // kGain.
    if (ok && switch_with(g, j, p)) return true;
  }
  return false;
}

void gain_exchange(onegub &g) {
  heur_ctx *h = g.h;
  if (g.repairs == 0) return;
  for (int i = 0; i < h->nrows; ++i) {
    if (g.rs[i] || onegub_gub_row(h, i) || !(h->row_flags[i] & 0x2000)) continue;
    if (h->row_sense[i] != 1 && h->row_sense[i] != -1) continue;
    for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
      const int k = h->row_col[q];
      // A column with a single entry can move without touching another row, so it can absorb a
      // change in this one. The first unfixed one is recorded plus one, so that 0 still means
      // none.
      if (k >= 0 && h->col_lb[k] != h->col_ub[k] && heur_col_len(h, k) == 1) {
        g.rs[i] = k + 1;
        break;
      }
    }
  }
  // From here chosen holds GUB links instead of the flags set during assignment.
  std::memset(g.chosen, 0, sizeof(int) * static_cast<size_t>(h->ncols));
  std::memset(g.cs, 0, sizeof(int) * static_cast<size_t>(h->ncols));
  bool any = false;
  for (int q = 0; q < h->nint; ++q) {
    const int j = h->int_cols[q];
    if (h->col_lb[j] == 0.0 && h->col_ub[j] == 1.0 && (g.chosen[j] = gain_link(g, j)) != 0)
      any = true;
  }
  if (!any) return;
  for (int i = 0; i < h->nrows; ++i) {
    if (!g.rs[i]) continue;
    const int k = g.rs[i] - 1, b = h->col_start[k];
    for (int t = b; t < b + heur_col_len(h, k); ++t)
      if (h->col_row[t] == i) g.cs[k] = t - b + 1;
  }
  for (bool again = true; again;) {
    again = false;
    const int n = gain_records(g);
    if (n == 0) break;
    // The records are a snapshot, and an earlier switch in the same pass may have turned this
    // column off, so the link is tested again. pass_a also prices the column afresh.
    for (int k = 0; k < n; ++k)
      if (link_on(g, rec_col(g, k)) && pass_a(g, rec_col(g, k))) again = true;
    // The dearer second pass runs only once the first finds nothing, and the records are rebuilt
    // after any change.
    if (again) continue;
    for (int k = 0; k < n; ++k)
      if (link_on(g, rec_col(g, k)) && pass_b(g, rec_col(g, k))) again = true;
  }
  std::memset(g.cs, 0, sizeof(int) * static_cast<size_t>(h->ncols));
}

// ---- Pair exchange ----------------------------------------------------------------------
void pair_links(onegub &g) {
  heur_ctx *h = g.h;
  int *cnt = g.rs, *list = g.rowlist;
  for (int gr = 0; gr < h->nrows; ++gr) {
    const unsigned rc = heur_row_class(h, gr);
    if ((rc != 3 && rc != 15) || h->row_start[gr + 1] - h->row_start[gr] > kPairRows) continue;
    int nl = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (int q = h->row_start[gr]; q < h->row_start[gr + 1]; ++q) {
        const int j = h->row_col[q];
        if (j < 0 || h->col_lb[j] != 0.0 || h->col_ub[j] != 1.0) continue;
        bool shared = false;
        for (int t = h->col_start[j]; t < h->col_start[j] + heur_col_len(h, j); ++t) {
          const int r = h->col_row[t];
          if (r < 0 || r == gr || h->row_sense[r] == -2) continue;
          if (pass == 0) {
            // rs serves as a counter of this GUB row's members in each other row. A row is listed
            // at its first count only, so the counters can be reset without sweeping all rows.
            if (cnt[r]++ == 0 && nl < h->nrows) list[nl++] = r;
          } else if (cnt[r] > 1) {
            shared = true;
          }
        }
        // Two members meeting in row 7 give it a count of 2, and both are linked. A column in
        // several such GUB rows keeps the link of the last one.
        if (pass == 1 && shared)
          g.chosen[j] = h->row_val[q] * onegub_sign_factor(h, gr) > 0 ? 1 + gr : -(1 + gr);
      }
    for (int k = 0; k < nl; ++k) cnt[list[k]] = 0;
  }
}

double own_rate(const onegub &g, int j) { return g.p[j] == 1.0 ? -g.c[j] : g.c[j]; }

void pair_exchange(onegub &g) {
  heur_ctx *h = g.h;
  std::memset(g.chosen, 0, sizeof(int) * static_cast<size_t>(h->ncols));
  std::memset(g.cs, 0, sizeof(int) * static_cast<size_t>(h->ncols));
  std::memset(g.rs, 0, sizeof(int) * static_cast<size_t>(h->nrows));
  pair_links(g);
  int n = 0;
  for (int q = 0; q < h->nint && n < h->ncols; ++q) {
    const int j = h->int_cols[q];
    if (h->col_lb[j] == h->col_ub[j] || !g.chosen[j] || !link_on(g, j)) continue;
    const int gr = std::abs(g.chosen[j]) - 1;
    double partner = 0;
    bool have = false;
    for (int t = h->row_start[gr]; t < h->row_start[gr + 1]; ++t) {
      const int k = h->row_col[t];
      if (k < 0 || k == j || !g.chosen[k]) continue;
      // The lowest rate among the other linked members gives an optimistic estimate without
      // testing rows. A rate of -4 with a best partner of 1 gives -3 and is recorded; -1 with 2
      // gives 1 and is dropped.
      partner = have ? std::fmin(partner, own_rate(g, k)) : own_rate(g, k), have = true;
    }
    const double v = own_rate(g, j) + partner;
    if (!(v < -h->zero_tol)) continue;
    const heur_wide r{j, 0, v};
    std::memcpy(g.rec + 2 * n++, &r, sizeof r);
  }
  if (n >= 2) std::qsort(g.rec, static_cast<size_t>(n), sizeof(heur_wide), compare_vec2_el);
  for (int k = 0; k < n; ++k) {
    const int j = rec_col(g, k);
    if (!link_on(g, j)) continue;
    // Must be read before the flip, which reverses the sign of the rate.
    const double own = own_rate(g, j);
    const int gr = std::abs(g.chosen[j]) - 1;
    // j stays flipped while partners are tried, so each is tested with the GUB row's one already
    // vacated.
    flip(g, j);
    int best = -1;
    double bv = 0;
    for (int t = h->row_start[gr]; t < h->row_start[gr + 1]; ++t) {
      const int c = h->row_col[t];
      if (c < 0 || c == j || h->col_lb[c] == h->col_ub[c] || !g.chosen[c]) continue;
      const double sg = h->row_val[t] * onegub_sign_factor(h, gr);
      const double v = sg > 0 ? own + g.c[c] : own - g.c[c];
      // A later partner must beat the best so far by more than zero_tol, so near ties keep the
      // earlier one.
      if (!(v < -kGain) || (best >= 0 && !(v < bv - h->zero_tol))) continue;
      flip(g, c);
      if (holds_at(g, j) && holds_at(g, c)) best = c, bv = v;
      flip(g, c);
    }
    // Each trial was taken back, so the winner is flipped again here. Without one, flipping j back
    // restores the starting point.
    if (best >= 0) flip(g, best);
    else flip(g, j);
  }
  std::memset(g.chosen, 0, sizeof(int) * static_cast<size_t>(h->ncols));
}

}  // namespace

void onegub_exchanges(onegub &g) {
  // This phase reads none of chosen, cs and rs, which the two later phases refill with their own
  // meanings.
  gub_exchange(g);
  gain_exchange(g);
  pair_exchange(g);
}

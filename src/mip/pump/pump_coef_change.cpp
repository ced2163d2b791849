// The coefficient-change pump (bnb_coef_change_fp_heu), made for models in
// which binaries switch the other columns through variable-bound rows
// x <= M y or x <= M (1 - y). Instead of rounding, it moves each big-M
// coefficient towards the value the relaxation wants for x (an estimate U
// per linked column, lowered where x stays below it and raised where x
// presses against it), solves the relaxation again and repeats until the
// point is integer feasible, the changes stop or a limit is reached. Every
// coefficient and right-hand side it changed, and the basis, are put back on
// every way out.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump_internal.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kColFlagImpliedInt = 0x08;  // implied-integer continuous column
constexpr int kRowClassLink = 12;         // variable-bound rows
constexpr double kStep = 0.5;             // share of the distance an estimate moves
constexpr float kApplyShare =
    0.333333f;  // stage 2 applies weights down to this share of the largest
constexpr int kFallbackMax = 10;          // fallback rounds before the iteration ends
constexpr double kBigStep = 1e8;          // largest decrease of a continuous estimate
constexpr int kLogEvery = 10;             // rounds between progress lines
constexpr int kAcceptance = 2;            // acceptance level of the relaxation answers
constexpr int kRoundSource = -1;          // source code of rounding attempts

bool valid_link(const bnbdata *bnb, const int *links, int j) {
  if (!links) return false;
  const int v = std::abs(links[j]);
  return v >= 1 && v <= 2 * bnb->lp.n;
}

bool integer_like(const bnbdata *bnb, int j) {
  return bnb->ip.intmap[j] >= 0 || (bnb->lp.colflags && (bnb->lp.colflags[j] & kColFlagImpliedInt));
}

struct cc_run {
  bnbdata *bnb;
  int n;
  std::vector<int> collected;
  std::vector<double> U, x, xp;
  std::vector<char> row_mark,
      col_mark;  // rows: 1 coefficient, 2 also right-hand side; binaries changed
  std::vector<char> moved;  // columns whose estimate is in their rows
  int fallbacks;
};

// Steps 3 to 5: every binary is one-sided, every other integer is linked,
// and the linked columns at lower bound 0 give the columns to work on.
bool applicable(cc_run &R) {
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  int binaries = 0;
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    if (ip.ilb[p] == 0 && ip.iub[p] == 1) {
      if (!pump_lock_free(pump_colclass(bnb, j))) return false;
      ++binaries;
    } else if (!valid_link(bnb, bnb->ivb_col, j)) {
      return false;
    }
  }
  for (int j = 0; j < R.n; ++j) {
    if (!valid_link(bnb, bnb->ivb_col, j) || bnb->lb[j] != 0) continue;
    const bool integer = ip.intmap[j] >= 0;
    if (!integer && !integer_like(bnb, j)) return false;
    if (!integer || bnb->ub[j] != 1)
      R.collected.push_back(j), R.U[static_cast<size_t>(j)] = bnb->ub[j];
  }
  return binaries > 0 && !R.collected.empty();
}

// Step 14: the variable-bound rows of column c follow its new estimate.
void change_rows(cc_run &R, int c, double Unew) {
  bnbdata *bnb = R.bnb;
  const pump_span col = pump_col(bnb, c);
  const bool single = !valid_link(bnb, bnb->ivb_col2, c);
  for (int t = col.b; t < col.e; ++t) {
    const int r = col.idx[t], type = bnb->lp.rowtype[r];
    if ((type != 1 && type != -1) || pump_rowclass(bnb, r) != kRowClassLink ||
        !(col.val[t] * type > 0))
      continue;
    int y = -1, other = -1;
    double cy = 0, cx = 0, rho = 0;
    if (!get_sb_row(r, bnb, &y, &other, &cy, &cx, &rho)) continue;
    if (cy < 0 && std::fabs(rho) < bnb->zero_tol) {
      const double v = -Unew * cx * type;
      ZQmodifyAj(bnb->model, y, 1, &r, &v);
      R.row_mark[static_cast<size_t>(r)] = std::max<char>(R.row_mark[static_cast<size_t>(r)], 1);
    } else if (cy > 0 && std::fabs(rho - cy) < bnb->zero_tol) {
      const double v = cx * Unew * type;
      ZQmodifyRHS(bnb->model, 1, &r, &v);
      ZQmodifyAj(bnb->model, y, 1, &r, &v);
      R.row_mark[static_cast<size_t>(r)] = 2;
    } else {
      continue;
    }
    R.col_mark[static_cast<size_t>(y)] = 1;
    if (single) break;
  }
}

void move(cc_run &R, int j, double Unew) {
  R.U[static_cast<size_t>(j)] = Unew;
  R.moved[static_cast<size_t>(j)] = 1;
  change_rows(R, j, Unew);
}

// Stage 1 step of an integer-like decrease: the whole units below half the room.
double int_decrease(double B, double g, int floor_at) {
  double D = std::trunc(kStep * B) + 1;
  if (D > B - g) D = std::max(static_cast<double>(floor_at), D - 1);
  return D;
}

struct stage1_out {
  std::vector<std::pair<int, float>> pairs;  // decreases (column, weight)
  int fallback = -1;                          // integer-like column with the smallest estimate
  bool changed = false;
};

void stage1_column(cc_run &R, int j, double g, stage1_out *o) {
  const double x = R.x[static_cast<size_t>(j)], xp = R.xp[static_cast<size_t>(j)];
  const double u = R.bnb->ub[j], U = R.U[static_cast<size_t>(j)];
  if (!(g < x && x < u - g)) return;
  const bool ints = integer_like(R.bnb, j);
  if ((x <= xp + g && std::fabs(x - U) > g) || U == u) {
    if (ints) {
      const double D = int_decrease(std::max(0.0, U - x), g, 0);
      if (D > g && U - D >= 1) o->pairs.emplace_back(j, static_cast<float>(D));
      else if (D <= g && U > 1.5 && (o->fallback < 0 || U < R.U[static_cast<size_t>(o->fallback)]))
        o->fallback = j;
    } else {
      const double C = kStep * std::max(0.0, U - x);
      if (C > g && U - C > std::max(0.001 * u, -3.0))
        o->pairs.emplace_back(j, static_cast<float>(std::min(C, kBigStep) + g));
    }
    return;
  }
  if (!((x > xp + g && 2 * x > U / 3) || (std::fabs(x - xp) <= g && std::fabs(x - U) <= g))) return;
  const double d = x - xp, L = std::min(std::max(0.0, U - x), 0.5 * (u - U));
  if (ints) {
    const double C = std::min(std::max(d, 1.0), L);
    double D = std::trunc(kStep * C) + 1;
    if (D > C - g) D = std::max(1.0, D - 1);
    if (D > g && U + D <= u) move(R, j, U + D), o->changed = true;
  } else {
    const double C = std::min(d, L);
    if (C > g && U + C <= u) move(R, j, U + C), o->changed = true;
  }
}

// Stage 3: the integer-like columns that can still come down by a unit,
// smallest estimates first. false when there is none.
bool fallback_stage(cc_run &R, double g) {
  std::vector<std::pair<double, int>> cand;
  for (int j : R.collected) {
    const double x = R.x[static_cast<size_t>(j)], xp = R.xp[static_cast<size_t>(j)];
    const double u = R.bnb->ub[j], U = R.U[static_cast<size_t>(j)];
    if (!integer_like(R.bnb, j) || !(g < x && x < u - g) || !(xp >= x || U == u)) continue;
    if (U - int_decrease(std::max(0.0, U - x), g, 1) >= 1) cand.emplace_back(U, j);
  }
  if (cand.empty()) return false;
  ++R.fallbacks;
  std::sort(cand.begin(), cand.end());
  const float top = static_cast<float>(cand.front().first) + 1.0f;
  for (const auto &[U, j] : cand)
    if (static_cast<float>(U) <= top) move(R, j, U - 1);
  return true;
}

// Stages 1 to 3 of one round: decreases and increases of the estimates and
// the rows that follow them. 1 when an estimate changed.
int update_coefs_boundar(cc_run &R, double g) {
  stage1_out o;
  for (int j : R.collected) stage1_column(R, j, g, &o);
  if (!o.pairs.empty()) {
    std::sort(o.pairs.begin(), o.pairs.end(),
              [](const auto &a, const auto &b) { return a.second < b.second; });
    const float largest = o.pairs.back().second;
    for (auto it = o.pairs.rbegin(); it != o.pairs.rend(); ++it) {
      if (it != o.pairs.rbegin() && it->second < kApplyShare * largest) break;
      move(R, it->first, R.U[static_cast<size_t>(it->first)] - it->second);
      o.changed = true;
    }
  }
  if (!o.changed && o.fallback >= 0) return fallback_stage(R, g) ? 1 : 0;
  return o.changed ? 1 : 0;
}

// Step 9: the rows get back the coefficients of the changed binaries and,
// where moved, their right-hand sides.
void restore_rows(cc_run &R) {
  bnbdata *bnb = R.bnb;
  for (int r = 0; r < bnb->lp.m; ++r) {
    const char mk = R.row_mark[static_cast<size_t>(r)];
    if (!mk) continue;
    const pump_span row = pump_row(bnb, r);
    for (int t = row.b; t < row.e; ++t) {
      const int j = row.idx[t];
      if (R.col_mark[static_cast<size_t>(j)]) ZQmodifyAj(bnb->model, j, 1, &r, &row.val[t]);
    }
    if (mk == 2) ZQmodifyRHS(bnb->model, 1, &r, &bnb->rhs[r]);
  }
}

// The estimates of the moved columns back in their rows (the rows are
// written from the search's own copy, so the state before does not matter).
void reapply_rows(cc_run &R) {
  for (int j : R.collected)
    if (R.moved[static_cast<size_t>(j)]) change_rows(R, j, R.U[static_cast<size_t>(j)]);
}

double distance(const cc_run &R) { return pump_fraction_sum(R.bnb, R.x.data(), R.bnb->ip.nint); }

int log_round(cc_run &R, int J) { return pump_log_variant_round(R.bnb, distance(R), J); }

// Step 8: the rounds. The result code.
int rounds(cc_run &R) {
  bnbdata *bnb = R.bnb;
  solution sol{};
  if (solution_initialize(&sol, R.n, bnb->model->ncons, 0, 0)) return 0;
  R.x.assign(bnb->relax.x, bnb->relax.x + R.n);
  R.xp = R.x;
  const std::vector<double> c(bnb->model->cost, bnb->model->cost + R.n);
  int result = 0;
  for (int J = 1;; ++J) {
    if (!update_coefs_boundar(R, bnb->feas_tol)) break;
    if (J > 1) R.xp = R.x;
    bnb->start_state = START_USABLE;
    int st = 0;
    bnb_optimizeLP_node(bnb, &st, 4, -BNB_INF, 0, 0, kAcceptance);
    if (!(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_UNRELIABLE)) {
      result = st == ZQERR_OUT_OF_MEMORY || st == ZQERR_ITER_LIMIT || st == ZQERR_USER_INTERRUPT
                   ? st
                   : 0;
      break;
    }
    if ((result = solution_load(&sol, bnb, 0, nullptr))) break;
    R.x.assign(sol.x, sol.x + R.n);
    // The point is judged on the model's own rows: an estimate above a
    // row's big-M (up to the column's bound) relaxes the row, and a point
    // that holds only the changed rows is no solution.
    proj_out out{};
    restore_rows(R);
    result = pump_test_point(bnb, &sol, c.data(), st, kRoundSource, false, &out);
    if (result || out.outcome == PROJ_INTEGRAL) break;
    reapply_rows(R);
    if (J % kLogEvery == 0 && (result = log_round(R, J))) break;
    if ((bnb->fp_itrlim >= 0 && J >= bnb->fp_itrlim) || R.fallbacks >= kFallbackMax) break;
  }
  solution_unload(&sol);
  return result;
}

}  // namespace

int bnb_coef_change_fp_heu(bnbdata *bnb, int *err, double time_limit, int *started) {
  (void)time_limit;  // each relaxation runs under the search's own time limit
  *err = 0, *started = 0;
  if (!bnb || !bnb->model || bnb->is_nlp || bnb->lp.is_nonlinear || !bnb->ivb_col) return 0;
  if (!pump_has_matrix(bnb) || !bnb->lb || !bnb->relax.x) return 0;
  const lt_time t0 = lt_get_realtime(), shown0 = pump_shown_heu_time(bnb);
  ZQmodel *m = bnb->model;
  cc_run R{};
  R.bnb = bnb, R.n = bnb->lp.n;
  R.U.assign(static_cast<size_t>(R.n), 0.0);
  R.row_mark.assign(static_cast<size_t>(bnb->lp.m), 0),
      R.col_mark.assign(static_cast<size_t>(R.n), 0);
  R.moved.assign(static_cast<size_t>(R.n), 0);
  const int nrows_all = m->ncons + (m->mip->cutpool ? m->mip->cutpool->ncuts : 0);
  std::vector<int> cbas(static_cast<size_t>(R.n) + 1), rbas(static_cast<size_t>(nrows_all) + 1);
  const bool saved = ZQgetBasis(m, cbas.data(), rbas.data()) == 0;
  int result = 0;
  if (applicable(R)) {
    *started = 1;
    result = rounds(R);
    restore_rows(R);
  }
  if (saved) ZQloadBasis(m, cbas.data(), rbas.data());
  bnb->start_state = saved ? 1 : 0;
  pump_count_heu_time(bnb, t0, shown0);
  return result;
}

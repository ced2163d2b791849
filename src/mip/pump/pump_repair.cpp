// Slack repair of the pump's rounded points: before the pump solves another
// projection it tries to repair the rounded point directly. Columns of the
// violated rows are moved inside the ranges the other rows' slacks allow
// (continuous columns first, then integers of inequality-only columns and
// columns with a single equality), a point that then holds every row is
// improved along the true objective and, when it beats the incumbent, handed
// to the incumbent update. When rows stay violated, binaries of those rows
// are flipped in two rounds, the ones that settle most rows first (a flip
// that breaks one other row only when a partner in that row can be flipped
// too). Integer targets are whole values inside the range
// a move may take: the smallest whole value not below lo - tau and the
// largest not above hi + tau, for negative values as for positive ones.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/pump/pump_internal.h"
#include "model/model.h"
#include "mip/presolve/mip_feas_check.h"

namespace {

constexpr double kTau = PUMP_ROUND_TOL;  // row and move tolerance of the repair
constexpr int kPhaseTwoRows = 50;        // phase 2 runs with at most this many violated rows
constexpr double kBeatMargin =
    1e-8;  // a repaired point must beat the incumbent by (|inc| + 1) times this
constexpr double kSubmitTol = 1e-6;      // row violation a submitted point may keep
constexpr int kFlipStageRows = 30;       // more unskipped violated rows than this: no flips
constexpr int kFlipRounds = 2;           // rounds of binary flips
constexpr int kWeightStageLeft = 5;      // rows left at most for the weight stage
constexpr int kWeightStageStart = 11;    // rows at the start of the flips at least for it

struct repair {
  bnbdata *bnb;
  std::vector<double> &r;  // work point by column
  std::vector<double> &s;  // slacks by row
};

bool skipped(const bnbdata *bnb, int i) { return (pump_rowflags(bnb, i) & (0x2000 | 0x200)) != 0; }

bool violated(const bnbdata *bnb, int i, double s) {
  const int t = bnb->lp.rowtype[i];
  if (t == 0) return std::fabs(s) > kTau;
  if (t == -1) return s > kTau;
  if (t == 1) return s < -kTau;
  return false;
}

// Equality rows of column j (0: inequality-only, 1: one equality).
int equality_rows(const bnbdata *bnb, int j) {
  const pump_span c = pump_col(bnb, j);
  int e = 0;
  for (int t = c.b; t < c.e; ++t) e += c.idx[t] >= 0 && bnb->lp.rowtype[c.idx[t]] == 0;
  return e;
}

void move(repair &R, int j, double v) {
  const double old = R.r[static_cast<size_t>(j)];
  const pump_span c = pump_col(R.bnb, j);
  for (int t = c.b; t < c.e; ++t)
    if (c.idx[t] >= 0) R.s[static_cast<size_t>(c.idx[t])] += c.val[t] * (old - v);
  R.r[static_cast<size_t>(j)] = v;
}

bool is_int(const bnbdata *bnb, int j) { return bnb->ip.intmap[j] >= 0; }

// Rule 1: a continuous column of an inequality row.
void rule_one(repair &R, int i, int j, double a) {
  bnbdata *bnb = R.bnb;
  const int t = bnb->lp.rowtype[i], cls = pump_colclass(bnb, j);
  const double rj = R.r[static_cast<size_t>(j)], L = bnb->lb[j], U = bnb->ub[j];
  const double target = rj + R.s[static_cast<size_t>(i)] / a;
  const double v = std::fmax(L, std::fmin(target, U));
  if (cls == 4 && rj < U) {
    if (v > rj) move(R, j, v);
  } else if (cls == 3 && L < rj) {
    if (v < rj) move(R, j, v);
  } else if (equality_rows(bnb, j) == 0) {
    double lo = 0, hi = 0;
    max_min_xj(bnb, j, R.r.data(), R.s.data(), kTau, i, 0, &lo, &hi);
    if (a * t > 0 && lo < rj - kTau) move(R, j, lo);
    else if (a * t < 0 && hi > rj + kTau) move(R, j, hi);
  }
}

// Rule 2: an integer column of an inequality row, inequality-only.
void rule_two(repair &R, int i, int j, double a) {
  bnbdata *bnb = R.bnb;
  if (equality_rows(bnb, j) != 0) return;
  const int t = bnb->lp.rowtype[i];
  const double rj = R.r[static_cast<size_t>(j)];
  double lo = 0, hi = 0;
  max_min_xj(bnb, j, R.r.data(), R.s.data(), kTau, i, 0, &lo, &hi);
  if (a * t > 0 && lo < rj - kTau) {
    const double k = pump_round_up_target(lo, kTau);
    if (k < rj - kTau && k <= hi + kTau) move(R, j, k);
  } else if (a * t < 0 && hi > rj + kTau) {
    const double k = pump_round_down_target(hi, kTau);
    if (k > rj + kTau && k >= lo - kTau) move(R, j, k);
  }
}

// Rule 3: a column with one equality, in that equality row.
void rule_three(repair &R, int i, int j, double a) {
  bnbdata *bnb = R.bnb;
  if (equality_rows(bnb, j) != 1) return;
  const bool integer = is_int(bnb, j);
  const double rj = R.r[static_cast<size_t>(j)], si = R.s[static_cast<size_t>(i)];
  const double target = rj + si / a;
  double lo = 0, hi = 0;
  max_min_xj(bnb, j, R.r.data(), R.s.data(), kTau, i, 0, &lo, &hi);
  if (a * si > 0) {
    if (!(hi > rj + (integer ? 1 - kTau : kTau))) return;
    const double g = std::fmin(target, hi);
    if (!(g > rj)) return;
    const double v = integer ? pump_round_down_target(g, kTau) : g;
    if (v > rj + (integer ? kTau : 0) && v >= lo - kTau) move(R, j, v);
  } else if (a * si < 0) {
    if (!(lo < rj - (integer ? 1 - kTau : kTau))) return;
    const double g = std::fmax(target, lo);
    if (!(g < rj)) return;
    const double v = integer ? pump_round_up_target(g, kTau) : g;
    if (v < rj - (integer ? kTau : 0) && v <= hi + kTau) move(R, j, v);
  }
}

// Repairs row i with the rules allowed (phase 1: continuous columns only).
void repair_row(repair &R, int i, bool integers) {
  bnbdata *bnb = R.bnb;
  const int t = bnb->lp.rowtype[i];
  const pump_span row = pump_row(bnb, i);
  for (int u = row.b; u < row.e && violated(bnb, i, R.s[static_cast<size_t>(i)]); ++u) {
    const int j = row.idx[u];
    const double a = row.val[u];
    if (j < 0 || a == 0 || bnb->lb[j] == bnb->ub[j]) continue;
    if (t == 0) {
      if (integers) rule_three(R, i, j, a);
    } else if (!is_int(bnb, j)) {
      rule_one(R, i, j, a);
    } else if (integers) {
      rule_two(R, i, j, a);
    }
  }
}

// One scan over the rows; counts the rows left violated (n, skipped ns).
int scan(repair &R, bool integers, int *ns) {
  int n = 0;
  *ns = 0;
  for (int i = 0; i < R.bnb->lp.m; ++i) {
    if (!violated(R.bnb, i, R.s[static_cast<size_t>(i)])) continue;
    if (!skipped(R.bnb, i)) repair_row(R, i, integers);
    if (violated(R.bnb, i, R.s[static_cast<size_t>(i)])) ++n, *ns += skipped(R.bnb, i);
  }
  return n;
}

bool is_binary(const bnbdata *bnb, int j) {
  const int p = bnb->ip.intmap[j];
  return p >= 0 && bnb->ip.ilb[p] == 0 && bnb->ip.iub[p] == 1 && bnb->lb[j] < bnb->ub[j];
}

// Rows of column j a flip to 1 - r[j] touches: violated now (B), violated
// after (A), and violated before and after with a smaller violation (I);
// skipped and free rows are left out.
struct flip_counts {
  int B, A, I;
};

double violation(const bnbdata *bnb, int i, double s) {
  const int t = bnb->lp.rowtype[i];
  if (t == 0) return std::fabs(s);
  if (t == -1) return std::fmax(0.0, s);
  if (t == 1) return std::fmax(0.0, -s);
  return 0.0;
}

flip_counts count_flip(const repair &R, int j) {
  const bnbdata *bnb = R.bnb;
  const double delta = 1.0 - 2.0 * R.r[static_cast<size_t>(j)];
  flip_counts f{0, 0, 0};
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || c.val[t] == 0 || bnb->lp.rowtype[i] == -2 || skipped(bnb, i)) continue;
    const double s0 = R.s[static_cast<size_t>(i)], s1 = s0 - c.val[t] * delta;
    const bool before = violated(bnb, i, s0), after = violated(bnb, i, s1);
    f.B += before, f.A += after;
    f.I += before && after && violation(bnb, i, s1) < violation(bnb, i, s0);
  }
  return f;
}

void flip(repair &R, int j) { move(R, j, 1.0 - R.r[static_cast<size_t>(j)]); }

// The one unskipped row of column j still violated, -1 none.
int violated_row_of(const repair &R, int j) {
  const pump_span c = pump_col(R.bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= 0 && c.val[t] != 0 && !skipped(R.bnb, i) &&
        violated(R.bnb, i, R.s[static_cast<size_t>(i)]))
      return i;
  }
  return -1;
}

// Binary partners of row i (other than j) whose flip satisfies the row and
// leaves none of their unskipped rows violated are flipped, in row order,
// until the row holds. true when one was flipped.
bool flip_partners(repair &R, int i, int j) {
  const bnbdata *bnb = R.bnb;
  const pump_span row = pump_row(bnb, i);
  bool any = false;
  for (int u = row.b; u < row.e && violated(bnb, i, R.s[static_cast<size_t>(i)]); ++u) {
    const int k = row.idx[u];
    if (k < 0 || k == j || row.val[u] == 0 || !is_binary(bnb, k)) continue;
    const double delta = 1.0 - 2.0 * R.r[static_cast<size_t>(k)];
    if (violated(bnb, i, R.s[static_cast<size_t>(i)] - row.val[u] * delta)) continue;
    if (count_flip(R, k).A != 0) continue;
    flip(R, k);
    any = true;
  }
  return any;
}

struct flip_candidate {
  int col;
  int rows;     // violated rows it occurs in
  float dist;   // distance of the relaxation to the work point, folded
};

bool candidate_before(const flip_candidate &a, const flip_candidate &b) {
  if (a.rows != b.rows) return a.rows > b.rows;
  return a.dist > b.dist;
}

int count_violated(const repair &R, int *ns) {
  int n = 0;
  *ns = 0;
  for (int i = 0; i < R.bnb->lp.m; ++i)
    if (violated(R.bnb, i, R.s[static_cast<size_t>(i)])) ++n, *ns += skipped(R.bnb, i);
  return n;
}

// Moves of one flip round and the binaries it may flip.
std::vector<flip_candidate> collect_candidates(repair &R, const double *x,
                                               const std::vector<char> &done) {
  bnbdata *bnb = R.bnb;
  std::vector<int> slot(static_cast<size_t>(bnb->lp.n), -1);
  std::vector<flip_candidate> cands;
  for (int i = 0; i < bnb->lp.m; ++i) {
    if (skipped(bnb, i) || !violated(bnb, i, R.s[static_cast<size_t>(i)])) continue;
    const int t = bnb->lp.rowtype[i];
    const pump_span row = pump_row(bnb, i);
    for (int u = row.b; u < row.e; ++u) {
      const int j = row.idx[u];
      const double a = row.val[u];
      if (j < 0 || a == 0 || bnb->lb[j] == bnb->ub[j]) continue;
      if (t == 0 && !done[static_cast<size_t>(j)]) rule_three(R, i, j, a);
      if (!is_int(bnb, j)) {
        if (t != 0 && equality_rows(bnb, j) == 0 && violated(bnb, i, R.s[static_cast<size_t>(i)])) {
          double lo = 0, hi = 0;
          const double rj = R.r[static_cast<size_t>(j)];
          max_min_xj(bnb, j, R.r.data(), R.s.data(), kTau, i, 0, &lo, &hi);
          if (a * t > 0 && lo < rj - kTau) move(R, j, lo);
          else if (a * t < 0 && hi > rj + kTau) move(R, j, hi);
        }
      } else if (is_binary(bnb, j)) {
        int &k = slot[static_cast<size_t>(j)];
        if (k < 0) {
          double d = std::fabs(x[j] - R.r[static_cast<size_t>(j)]);
          if (d > 0.5) d = 1 - d;
          k = static_cast<int>(cands.size());
          cands.push_back({j, 0, static_cast<float>(d)});
        }
        ++cands[static_cast<size_t>(k)].rows;
      } else if (t != 0 && violated(bnb, i, R.s[static_cast<size_t>(i)])) {
        rule_two(R, i, j, a);
      }
    }
  }
  std::stable_sort(cands.begin(), cands.end(), candidate_before);
  return cands;
}

// One flip round over the binaries of the violated rows; n follows the
// counts of the flips. The round's last pass flips nothing.
void flip_round(repair &R, const double *x, int round, int *n) {
  std::vector<char> done(static_cast<size_t>(R.bnb->lp.n), 0);
  const std::vector<flip_candidate> cands = collect_candidates(R, x, done);
  for (bool again = true; again && *n > 0;) {
    again = false;
    for (const flip_candidate &cd : cands) {
      const int j = cd.col;
      if (done[static_cast<size_t>(j)] || *n <= 0) continue;
      const flip_counts f = count_flip(R, j);
      if (f.B >= 1 && (f.A == 0 || f.A == f.I)) {
        flip(R, j), done[static_cast<size_t>(j)] = 1, *n += f.I - f.B, again = true;
        continue;
      }
      if (f.A == 1 && f.B >= 2 && f.I == 0) {
        flip(R, j);
        const int i = violated_row_of(R, j);
        if (i >= 0 && flip_partners(R, i, j)) {
          done[static_cast<size_t>(j)] = 1, again = true;
          int ns = 0;
          *n = count_violated(R, &ns);
          continue;
        }
        flip(R, j);  // back: no partner settles the row
      }
      if (round == 1 && f.A < f.B)
        flip(R, j), done[static_cast<size_t>(j)] = 1, *n += f.A - f.B, again = true;
    }
  }
}

// Weight stage: one member of each violated equality GUB row gets the
// other target in xr and a heavier weight.
void weight_stage_flips(repair &R, double *xr, double *weights) {
  bnbdata *bnb = R.bnb;
  for (int i = 0; i < bnb->lp.m; ++i) {
    if (skipped(bnb, i) || bnb->lp.rowtype[i] != 0 || pump_gub_sign(bnb, i) == 0) continue;
    if (!violated(bnb, i, R.s[static_cast<size_t>(i)])) continue;
    const pump_span row = pump_row(bnb, i);
    int best = -1, best_left = 1 << 30;
    for (int u = row.b; u < row.e; ++u) {
      const int j = row.idx[u];
      if (j < 0 || !is_binary(bnb, j)) continue;
      const flip_counts f = count_flip(R, j);
      if (f.A < best_left) best = j, best_left = f.A;
    }
    if (best < 0) continue;
    xr[bnb->ip.intmap[best]] = 1.0 - R.r[static_cast<size_t>(best)];
    if (weights) {
      double &w = weights[best];
      w *= w < 50 ? 10 : (w < 100 ? 2 : (w < 200 ? 1.5 : 1.25));
    }
  }
}

void improve(repair &R, const double *cost) {
  bnbdata *bnb = R.bnb;
  const double sg = pump_sense(bnb), eps = bnb->zero_tol;
  for (int j = 0; j < bnb->lp.n; ++j) {
    if (bnb->lb[j] == bnb->ub[j] || equality_rows(bnb, j) != 0) continue;
    const double c = cost[j] * sg, rj = R.r[static_cast<size_t>(j)];
    if (!((rj > bnb->lb[j] + kTau && c > eps) || (rj < bnb->ub[j] - kTau && c < -eps))) continue;
    double lo = 0, hi = 0;
    max_min_xj(bnb, j, R.r.data(), R.s.data(), kTau, -1, 1, &lo, &hi);
    const bool integer = is_int(bnb, j);
    if (c > eps) {
      const double k = integer ? pump_round_up_target(lo, kTau) : lo;
      if (integer ? (lo <= rj - 1 && k < rj - 0.5) : lo < rj - kTau) move(R, j, k);
    } else {
      const double k = integer ? pump_round_down_target(hi, kTau) : hi;
      if (integer ? (hi >= rj + 1 && k > rj + 0.5) : hi > rj + kTau) move(R, j, k);
    }
  }
}

bool acceptable(const bnbdata *bnb, double v) {
  const double sg = pump_sense(bnb);
  const bool better = bnb->bnb_status != BNB_INCUMBENT ||
                      sg * v < sg * bnb->best_obj - (std::fabs(bnb->best_obj) + 1) * kBeatMargin;
  return better && (!bnb->usecutoffobj || sg * v <= sg * bnb->cutoffobj);
}

void start_point(repair &R, const double *x, const double *xr, const int *mask) {
  bnbdata *bnb = R.bnb;
  const ipdata &ip = bnb->ip;
  for (int j = 0; j < bnb->lp.n; ++j) R.r[static_cast<size_t>(j)] = x[j];
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    double v = xr[p];
    if (!pump_binary_range(bnb, p) || (mask && mask[j] && !pump_fixed_pos(bnb, p))) {
      const double m = std::fmin(std::fmax(x[j], bnb->lb[j]), bnb->ub[j]);
      const double t = std::round(m);
      const double k = std::fmin(std::fmax(t, pump_int_lb(ip.ilb[p])), pump_int_ub(ip.iub[p]));
      if (std::fabs(k - v) >= bnb->inttol) v = k;
    }
    R.r[static_cast<size_t>(j)] = v;
  }
  for (int i = 0; i < bnb->lp.m; ++i) {
    double act = 0;
    const pump_span row = pump_row(bnb, i);
    for (int u = row.b; u < row.e; ++u)
      if (row.idx[u] >= 0) act += row.val[u] * R.r[static_cast<size_t>(row.idx[u])];
    R.s[static_cast<size_t>(i)] = bnb->rhs[i] - act;
  }
}

}  // namespace

double pump_round_up_target(double lo, double tau) { return std::ceil(lo - tau); }
double pump_round_down_target(double hi, double tau) { return std::floor(hi + tau); }

void max_min_xj(bnbdata *bnb, int j, const double *r, const double *slacks, double tol,
                int skip_row, int all_rows, double *lo, double *hi) {
  *lo = bnb->lb[j];
  *hi = bnb->ub[j];
  const double rj = r[j];
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    const double a = c.val[t];
    if (i < 0 || i == skip_row || a == 0 || bnb->lp.rowtype[i] == -2 ||
        (!all_rows && skipped(bnb, i)))
      continue;
    const int ti = bnb->lp.rowtype[i];
    if (ti == 0) {
      *lo = *hi = rj;
      return;
    }
    const double room = ti * slacks[i];
    if (a * ti > 0) *hi = room > tol ? std::fmax(rj, std::fmin(*hi, rj + slacks[i] / a)) : rj;
    else *lo = room > tol ? std::fmin(rj, std::fmax(*lo, rj + slacks[i] / a)) : rj;
  }
}

int correct_ints_use_slacks_see_feas(bnbdata *bnb, const double *x, double *xr, double *slacks,
                                     double *r, int size_limit, const double *cost, const int *mask,
                                     int *accepted, int *min_out, int weight_stage,
                                     double *weights) {
  (void)slacks, (void)r;
  *accepted = 0;
  *min_out = 2147483647;
  if (bnb->is_nlp || bnb->lp.is_nonlinear || bnb->ip.nint + bnb->lp.n >= size_limit) return 0;
  std::vector<double> rv(static_cast<size_t>(bnb->lp.n) + 1),
      sv(static_cast<size_t>(bnb->lp.m) + 1);
  repair R{bnb, rv, sv};
  start_point(R, x, xr, mask);
  int ns = 0;
  int n = scan(R, false, &ns);
  if (n > 0 && n <= kPhaseTwoRows) n = scan(R, true, &ns);
  if (n - ns > kFlipStageRows) return 0;
  const int n_flips = n;
  for (int round = 0; round < kFlipRounds && n > 0; ++round) {
    flip_round(R, x, round, &n);
    n = count_violated(R, &ns);
  }
  if (n > 0) {
    if (n <= kWeightStageLeft && n_flips >= kWeightStageStart && weight_stage != 0)
      weight_stage_flips(R, xr, weights);
    return 0;
  }
  // Completion: every row still violated gets the moves of all three rules.
  for (int i = 0; i < bnb->lp.m; ++i)
    if (violated(bnb, i, sv[static_cast<size_t>(i)])) repair_row(R, i, true);
  if (count_violated(R, &ns) > 0) return 0;
  improve(R, cost);
  double viol = 0;
  std::vector<double> xs(rv.size());
  if (mip_cal_round_feas_model(bnb->model, rv.data(), xs.data(), &viol, nullptr, nullptr) != 1 ||
      viol > kSubmitTol)
    return 0;
  const double v = cal_objval(bnb, cost, xs.data());
  if (!acceptable(bnb, v)) return 0;
  // The model objective is the projection's while the pump runs: the
  // incumbent update sees the model objective again.
  std::vector<double> model_c(cost, cost + bnb->lp.n);
  objective_swap swap(bnb, model_c.data());
  int st = 0;
  bnb_update_ipsol(bnb, xs.data(), -1, 1, 0, v, bnb->has_timlim ? bnb->timlim : -1.0, &st,
                   PUMP_SOURCE);
  *accepted = 2;
  ++bnb->fp_solutions;
  for (int p = 0; p < bnb->ip.nint; ++p) xr[p] = xs[static_cast<size_t>(bnb->ip.intlist[p])];
  return st;
}

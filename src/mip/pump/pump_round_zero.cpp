// Rounding against zero: a root heuristic that tightens the search's integer
// bounds in small groups in the direction the relaxation point suggests
// (first binaries of GUB rows fixed on the side their value leans to, then
// fractional general integers whose upper bounds fall to the floor, and
// columns sitting at exactly 0 fixed there), solves the relaxation after
// each group, hands fractional points to the rounding dispatcher and offers
// an integral point that holds every row to the incumbent update. Implied
// integers are left alone. The search's integer bounds, the working model's
// bounds and the basis are as they were when it returns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/pool/cutpool.h"
#include "mip/presolve/mip_feas_check.h"
#include "mip/pump/pump_internal.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kZeroSource = 1;           // source code of its incumbents
constexpr int kZeroRoundSource = 101;    // source code of its rounding attempts
constexpr int kRoundingEffort = 20;      // effort handed to the rounding dispatcher
constexpr double kBigValue = 1e8;        // values beyond it have no fractional part here
constexpr double kGubShare = 0.5;        // GUB members qualify from this share on
constexpr double kGubListShare = 0.49;   // in list mode from this one
constexpr int kGubMinTaken = 2;          // GUB members fixed per group at least
constexpr int kGintMinTaken = 10;        // general integers bounded per group at least
constexpr double kSubmitTol = 1e-6;      // row violation an offered point may keep

struct zero_cand {
  int code;  // GUB: column + 1 to fix at 1, -(column + 1) to fix at 0; general: the column
  float weight;
};

double tolerance(const bnbdata *bnb) {
  return std::fmin(std::fmax(1e-6, bnb->feas_tol), bnb->inttol);
}
double frac_of(double v) { return std::fabs(v) > kBigValue ? 0.0 : std::fabs(v - std::trunc(v)); }
bool marked(const int *marks, int j) { return marks && marks[j]; }

// First GUB row of column j that is no equality, -1 none; its coefficient in *a.
int first_gub_row(const bnbdata *bnb, int j, double *a) {
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || bnb->lp.rowtype[i] == 0) continue;
    const int cls = pump_rowclass(bnb, i);
    if (cls == 3 || cls == 15) return *a = c.val[t], i;
  }
  return -1;
}

bool in_gub_row(const bnbdata *bnb, int j) {
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t)
    if (c.idx[t] >= 0 && pump_gub_sign(bnb, c.idx[t]) != 0) return true;
  return false;
}

bool has_gub_map(const bnbdata *bnb) { return bnb->gub_rows && bnb->n_gub > 0; }

template <class F>
void for_examined(const bnbdata *bnb, int count, const int *list, F f) {
  if (count > 0) {
    for (int t = 0; t < count; ++t) f(list[t]);
  } else {
    for (int p = 0; p < bnb->ip.nint; ++p) f(bnb->ip.intlist[p]);
  }
}

void sort_by_weight(std::vector<zero_cand> &c) {
  std::stable_sort(c.begin(), c.end(),
                   [](const zero_cand &a, const zero_cand &b) { return a.weight < b.weight; });
}

}  // namespace

int round_bounds_for_gub_vars(bnbdata *bnb, const double *x, const int *marks, int count,
                              const int *list) {
  if (!has_gub_map(bnb)) return 0;
  ipdata &ip = bnb->ip;
  const double tol = tolerance(bnb);
  const bool all = count == 0;
  std::vector<zero_cand> cands;
  for_examined(bnb, count, list, [&](int j) {
    const int p = ip.intmap[j];
    if (p < 0 || marked(marks, j)) return;
    if (all && !(ip_span(ip, p) == 1 && in_gub_row(bnb, j) && x[j] > ip.ilb[p] + tol &&
                 x[j] < ip.iub[p] - tol))
      return;
    double a = 0;
    const int i = first_gub_row(bnb, j, &a);
    if (i < 0) return;
    const double s = (!all && pump_rowclass(bnb, i) == 15) ? -a : a;
    const double f = frac_of(x[j]), g = s < 0 ? 1 - f : f;
    if (g < (all ? kGubShare : kGubListShare)) return;
    cands.push_back({s > 0 ? j + 1 : -(j + 1), static_cast<float>(1 - g)});
  });
  const int n = static_cast<int>(cands.size());
  if (n <= 1) return 0;
  sort_by_weight(cands);
  const int take = std::min(n, std::max(n / 4, kGubMinTaken));
  for (int t = 0; t < take; ++t) {
    const int code = cands[static_cast<size_t>(t)].code;
    const int j = std::abs(code) - 1, p = ip.intmap[j], v = code > 0 ? 1 : 0;
    if (v < ip.iub[p]) ip.iub[p] = v;
    else ip.ilb[p] = v;
  }
  return take;
}

int round_bounds_for_all_frac_gints(bnbdata *bnb, const double *x, const int *marks, int count,
                                    const int *list) {
  ipdata &ip = bnb->ip;
  const double tol = tolerance(bnb);
  int changes = 0;
  std::vector<zero_cand> cands;
  for_examined(bnb, count, list, [&](int j) {
    const int p = ip.intmap[j];
    if (p < 0 || marked(marks, j)) return;
    if (count > 0) {
      cands.push_back({j, static_cast<float>(frac_of(x[j]))});
      return;
    }
    const int L = ip.ilb[p], U = ip.iub[p];
    if (U - static_cast<long long>(L) > 1 && x[j] > L + tol && x[j] < U - tol) {
      const double f = frac_of(x[j]);
      if (f > bnb->inttol) cands.push_back({j, static_cast<float>(f)});
    } else if (U > 0 && L == 0 && x[j] == 0.0) {
      ip.iub[p] = 0, ++changes;
    }
  });
  const int n = static_cast<int>(cands.size());
  if (n <= 1) return changes;
  sort_by_weight(cands);
  const int take = std::min(n, std::max(n / 4, kGintMinTaken));
  for (int t = 0; t < take; ++t) {
    const int j = cands[static_cast<size_t>(t)].code, p = ip.intmap[j];
    const double up = std::fmax(std::floor(x[j]), static_cast<double>(ip.ilb[p]));
    if (up < ip.iub[p]) ip.iub[p] = static_cast<int>(up), ++changes;
  }
  return changes;
}

namespace {

// One run's state: the bounds the working model holds, the point and the
// violation list of the last solve.
struct zero_run {
  bnbdata *bnb;
  std::vector<int> saved_lo, saved_up;    // the search's integer bounds at entry
  std::vector<int> model_lo, model_up;    // the integer bounds the working model holds
  std::vector<double> x;                  // the point
  std::vector<int> vio;                   // fractional integer columns of the point
  std::vector<int> cbuf;
  std::vector<double> vbuf;
  int result = 0;
};

void apply_bounds(zero_run &Z) {
  ipdata &ip = Z.bnb->ip;
  bnb_apply_int_bounds(Z.bnb, Z.model_lo.data(), Z.model_up.data(), ip.ilb, ip.iub, Z.cbuf.data(),
                       Z.vbuf.data());
  Z.model_lo.assign(ip.ilb, ip.ilb + ip.nint), Z.model_up.assign(ip.iub, ip.iub + ip.nint);
}

enum class step { fractional, integral, worse, failed };

// Applies the bounds, solves, and treats the point: integral points that
// hold every row are offered, fractional ones go to the dispatcher.
step solve_step(zero_run &Z) {
  bnbdata *bnb = Z.bnb;
  ZQmodel *m = bnb->model;
  apply_bounds(Z);
  int st = 0;
  bnb_optimizeLP(bnb, &st, 4, -BNB_INF, 0);
  if (st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL && st != RLX_UNRELIABLE) return step::failed;
  double obj = 0;
  if (ZQgetObjective(m, &obj) || ZQgetPrimalSolution(m, Z.x.data())) return step::failed;
  const double sg = pump_sense(bnb);
  if (bnb->bnb_status == BNB_INCUMBENT && sg * obj >= sg * bnb->best_obj) return step::worse;
  int nsecond = 0, nfixfrac = 0;
  Z.vio.assign(static_cast<size_t>(bnb->ip.nint) + 1, 0);
  const int nfrac = ipdata_x_vio_list(&bnb->ip, Z.x.data(), Z.vio.data(), &nsecond, &nfixfrac, 2,
                                      bnb->inttol, bnb->relinttol);
  Z.vio.resize(static_cast<size_t>(nfrac));
  if (nfrac == 0) {
    std::vector<double> xs(Z.x.size());
    double viol = 0, v = obj;
    if (bnb->cutoff > sg * obj &&
        mip_cal_round_feas_model(m, Z.x.data(), xs.data(), &viol, &v, nullptr) == 1 &&
        viol <= kSubmitTol) {
      int rs = 0;
      bnb_update_ipsol(bnb, xs.data(), -1, 1, 0, v, bnb->has_timlim ? bnb->timlim : -1.0, &rs,
                       kZeroSource);
      Z.result = rs;
    }
    return step::integral;
  }
  int found = 0;
  Z.result = bnb_try_round_solution(bnb, Z.x.data(), nullptr, 0, nfrac, 0, obj, 0, Z.vio.data(),
                                    &found, bnb->iwork, bnb->dwork, bnb->iwork_len, bnb->dwork_len,
                                    kRoundingEffort, kZeroRoundSource);
  return step::fractional;
}

void run_phases(zero_run &Z, const int *marks) {
  bnbdata *bnb = Z.bnb;
  bool listed = false, all_gints = true;
  if (has_gub_map(bnb)) {
    int r = round_bounds_for_gub_vars(bnb, Z.x.data(), marks, 0, nullptr);
    while (r > 0 && !Z.result) {
      const step s = solve_step(Z);
      if (s == step::failed) return;
      if (s == step::worse) break;
      if (s == step::integral) {
        listed = false;
        break;
      }
      listed = true;
      r = round_bounds_for_gub_vars(bnb, Z.x.data(), marks, static_cast<int>(Z.vio.size()),
                                    Z.vio.data());
    }
    all_gints = !listed;
  }
  std::vector<int> list = all_gints ? std::vector<int>{} : Z.vio;
  int r = round_bounds_for_all_frac_gints(bnb, Z.x.data(), marks, static_cast<int>(list.size()),
                                          list.data());
  while (r > 0 && !Z.result) {
    if (solve_step(Z) != step::fractional) return;
    r = round_bounds_for_all_frac_gints(bnb, Z.x.data(), marks, static_cast<int>(Z.vio.size()),
                                        Z.vio.data());
  }
}

}  // namespace

int bnb_round_against_zero_heu(bnbdata *bnb) {
  if (bnb->lp.is_nonlinear || !bnb->relax.x) return 0;
  ipdata &ip = bnb->ip;
  ZQmodel *m = bnb->model;
  const int n = bnb->lp.n;
  zero_run Z{bnb,
             std::vector<int>(ip.ilb, ip.ilb + ip.nint),
             std::vector<int>(ip.iub, ip.iub + ip.nint),
             std::vector<int>(ip.ilb, ip.ilb + ip.nint),
             std::vector<int>(ip.iub, ip.iub + ip.nint),
             std::vector<double>(bnb->relax.x, bnb->relax.x + n),
             {},
             std::vector<int>(static_cast<size_t>(ip.nint) + 1),
             std::vector<double>(static_cast<size_t>(ip.nint) + 1)};
  std::vector<int> marks(static_cast<size_t>(n) + 1, 0),
      iscr(static_cast<size_t>(n + 2 * bnb->lp.m) + 1);
  std::vector<double> dscr(static_cast<size_t>(n + bnb->lp.m) + 1);
  const bool use_marks =
      mark_int_which_is_imp_int(bnb, marks.data(), Z.x.data(), iscr.data(), dscr.data(), 1) != 0;
  int ncuts = 0;
  ZQgetCutsInfo(m, &ncuts, nullptr);
  std::vector<int> cbas(static_cast<size_t>(n) + 1),
      rbas(static_cast<size_t>(m->ncons + ncuts) + 1);
  if (ZQgetBasis(m, cbas.data(), rbas.data())) return 0;
  run_phases(Z, use_marks ? marks.data() : nullptr);
  bnb_apply_int_bounds(bnb, Z.model_lo.data(), Z.model_up.data(), Z.saved_lo.data(),
                       Z.saved_up.data(), Z.cbuf.data(), Z.vbuf.data());
  std::copy(Z.saved_lo.begin(), Z.saved_lo.end(), ip.ilb);
  std::copy(Z.saved_up.begin(), Z.saved_up.end(), ip.iub);
  ZQloadBasis(m, cbas.data(), rbas.data());
  bnb->start_state = 1;
  return Z.result;
}

// A split on the objective. Integer columns whose objective coefficients
// share one magnitude move the objective in whole steps; counted in their
// improving direction, their sum is an integer at every integer point. When
// the current relaxation point puts that sum at a fractional level r + f,
// every integer point has sum <= r or sum >= r + 1. Each side is tried as a
// temporary pooled cut with one relaxation solve (the probe): a side without
// a relaxation point, or whose relaxation optimum is integral and becomes
// the incumbent, is closed, and the other side stays in the pool for good.
// With both sides open the pool ends as it began.
//
// The objective analysis the split reads (two-value objectives and the
// classes of the integer coefficients) is made when the search is loaded.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <map>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/data/ipdata.h"
#include "mip/heur/heur.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tree/solution.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr int kMaxClasses = 10;           // classes the class rule looks at
constexpr double kSplitFrac = 0.01;       // two-value rule: a sum this close to whole is no split
constexpr double kWholeFrac = 1e-5;       // a class sum this close to whole is integral
constexpr double kChosenFrac = 1e-4;      // the chosen class needs more
constexpr double kScoreTie = 0.001;       // scores this close count as equal
constexpr int kIntBoundLow = -2147483646; // integer bounds at or beyond these are infinite
constexpr int kIntBoundHigh = 2147483645;
constexpr int kKeptCut = 2;               // result when a side stayed in the pool
constexpr int kRelaxKind = 4;             // relaxation solve of the probe
constexpr int kRoundingEffort = 20;       // the dispatcher's limit on hard columns
constexpr int kRoundingSource = 23;       // rounding of a probe's point
constexpr int kProbeSource = 3;           // incumbent source of an integral probe point

// Probe codes.
constexpr int kProbeClosed = -1, kProbeFailed = -2, kProbeNoRoom = -3, kProbeOpen = 0,
              kProbeUnreliable = 2;

// Fractional part folded to [0, 0.5].
double fold(double v) {
  const double f = v - std::floor(v);
  return f > 0.5 ? 1 - f : f;
}

struct term_data {
  double s = 1;    // objective coefficient times the sense
  double base = 0, dist = 0;
};

term_data terms(const bnbdata *bnb, int k, const double *x) {
  const int j = bnb->ip.intlist[k];
  term_data t;
  t.s = bnb->model->cost[j] * bnb->lp.objsign;
  const int lb = bnb->ip.ilb[k], ub = bnb->ip.iub[k];
  if (t.s > 0) t.base = lb, t.dist = x[j] - lb;
  else t.base = -ub, t.dist = ub - x[j];
  return t;
}

// The split: signed entries (j counted up, ~j down) and the level r.
struct split {
  std::vector<int> entries;
  double r = 0;
};

// Integer positions the walk gathers, in integer-index order, up to the
// first free column with an infinite integer bound.
std::vector<int> gather(const bnbdata *bnb) {
  std::vector<int> out;
  const double *c = bnb->model->cost;
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    if (bnb->ip.ilb[k] == bnb->ip.iub[k] || std::fabs(c[j]) <= bnb->zero_tol) continue;
    if (bnb->ip.ilb[k] <= kIntBoundLow || bnb->ip.iub[k] >= kIntBoundHigh) break;
    out.push_back(k);
  }
  return out;
}

int signed_entry(int j, bool down) { return down ? ~j : j; }

bool two_value_split(const bnbdata *bnb, const double *x, split *out) {
  const double V = std::fabs(bnb->obj_coef_a);
  std::array<std::vector<int>, 2> group;  // A, B
  std::array<double, 2> base{}, dist{};
  for (int k : gather(bnb)) {
    const term_data t = terms(bnb, k, x);
    const int g = std::fabs(bnb->model->cost[bnb->ip.intlist[k]]) == V ? 0 : 1;
    group[g].push_back(k);
    base[g] += t.base, dist[g] += t.dist;
  }
  const double fA = fold(dist[0]), fB = fold(dist[1]);
  if (std::max(fA, fB) <= kSplitFrac) return false;
  const int g = fB > fA ? 1 : 0;
  out->r = base[g] + std::trunc(dist[g]);
  for (int k : group[g]) {
    const int j = bnb->ip.intlist[k];
    out->entries.push_back(signed_entry(j, terms(bnb, k, x).s < 0));
  }
  return true;
}

struct class_acc {
  int n = 0;
  bool seen = false;
  double m = 0, b = 0, d = 0;
};

// The semicontinuous guard of the class rule: on a top search of a model
// with links and many more columns than integers, some integer column must
// span more than one unit.
bool class_rule_allowed(const bnbdata *bnb) {
  const int nc = bnb->obj_nclasses;
  if (nc < 2 || nc > kMaxClasses || 2 * nc >= bnb->ip.nint) return false;
  if (bnb->sub_level == 0 && bnb->sub_kind <= 1 && bnb->sclist.count > 0 &&
      10 * bnb->ip.nint < bnb->lp.n) {
    for (int k = 0; k < bnb->ip.nint; ++k) {
      const int j = bnb->ip.intlist[k];
      if (bnb->ub[j] - bnb->lb[j] > 1.5) return true;
    }
    return false;
  }
  return true;
}

bool class_split(const bnbdata *bnb, const double *x, double gap, split *out) {
  if (!class_rule_allowed(bnb)) return false;
  std::array<class_acc, kMaxClasses + 1> acc{};
  std::vector<int> listed;
  int nseen = 0;
  for (int k : gather(bnb)) {
    const int j = bnb->ip.intlist[k];
    const int c = bnb->obj_class ? bnb->obj_class[j] : 0;
    if (c > kMaxClasses) continue;
    const double a = std::fabs(bnb->model->cost[j]);
    class_acc &A = acc[static_cast<size_t>(c)];
    if (!A.seen) A.seen = true, A.m = a, ++nseen;
    else if (std::fabs(a - A.m) > bnb->zero_tol) continue;
    const term_data t = terms(bnb, k, x);
    listed.push_back(k);
    ++A.n, A.b += t.base, A.d += t.dist;
  }
  if (nseen == 0) return false;
  int h = -1, N = -1;
  double mh = 0;
  for (int c = 0; c <= kMaxClasses; ++c) {
    const class_acc &A = acc[static_cast<size_t>(c)];
    if (A.n <= 0) continue;
    const double f = fold(A.d);
    if (f <= kWholeFrac && A.m > mh) h = c, mh = A.m;
    if (A.n > 1 && f > kChosenFrac) {
      const double score = std::fabs(A.m * f);
      const class_acc *B = N >= 0 ? &acc[static_cast<size_t>(N)] : nullptr;
      const double sN = B ? std::fabs(B->m * fold(B->d)) : 0;
      if (!B || score > sN || (std::fabs(score - sN) <= kScoreTie && A.n > B->n)) N = c;
    }
  }
  if (N < 0) return false;
  const class_acc &AN = acc[static_cast<size_t>(N)];
  if (h >= 0 && !(mh >= 2 * AN.m && mh >= 2 * gap)) h = -1;
  for (int k : listed) {
    const int j = bnb->ip.intlist[k];
    const double a = std::fabs(bnb->model->cost[j]);
    const bool in = nseen == 1 || std::fabs(a - AN.m) < bnb->zero_tol ||
                    (h >= 0 && std::fabs(a - mh) < bnb->zero_tol);
    if (in) out->entries.push_back(signed_entry(j, terms(bnb, k, x).s <= 0));
  }
  const class_acc *AH = h >= 0 ? &acc[static_cast<size_t>(h)] : nullptr;
  out->r = std::trunc(AN.d + kWholeFrac + (AH ? AH->d : 0)) + AN.b + (AH ? AH->b : 0);
  return true;
}

// The cut row of a split: +1 for j, -1 for ~j; R0 one above the least sum.
struct cut_row {
  std::vector<int> cols;
  std::vector<double> coefs;
  double r0 = 1;
};

cut_row make_row(const bnbdata *bnb, const split &sp) {
  cut_row row;
  for (int e : sp.entries) {
    const int j = e >= 0 ? e : ~e;
    const int k = bnb->ip.intmap[j];
    row.cols.push_back(j);
    row.coefs.push_back(e >= 0 ? 1.0 : -1.0);
    row.r0 += e >= 0 ? bnb->ip.ilb[k] : -bnb->ip.iub[k];
  }
  return row;
}

void set_side(ZQmodel *m, int p, char sense, double rhs) {
  ZQunsetCutsActive(m, 1, &p);
  ZQmodifyCutsRHS(m, 1, &p, &rhs);
  ZQmodifyCutsType(m, 1, &p, &sense);
  ZQsetCutsActive(m, 1, &p);
}

}  // namespace

void objective_analysis(bnbdata *bnb) {
  const double *c = bnb->model ? bnb->model->cost : nullptr;
  const int n = bnb->lp.n;
  bnb->obj_two_coefs = 0, bnb->obj_coef_a = 0, bnb->obj_nclasses = 0;
  if (!c || n <= 0 || !bnb->lb || !bnb->ub) return;
  // Distinct free coefficients, minimisation sense; the scan stops at a
  // third one, as the objective then has more than two.
  std::vector<double> values;
  bool bounded = true;
  for (int j = 0; j < n && values.size() <= 2; ++j) {
    if (std::fabs(c[j]) <= bnb->zero_tol || bnb->lb[j] == bnb->ub[j]) continue;
    const double s = c[j] * bnb->lp.objsign;
    if (std::find(values.begin(), values.end(), s) == values.end()) values.push_back(s);
    bounded = bounded && (s > 0 ? bnb->lb[j] > -1e30 : bnb->ub[j] < 1e30);
  }
  if (values.size() == 2 && bounded) bnb->obj_two_coefs = 1, bnb->obj_coef_a = values[0];
  std::free(bnb->obj_class);
  bnb->obj_class = static_cast<int *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(int)));
  if (!bnb->obj_class) return;
  std::map<double, int> classes;
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    if (std::fabs(c[j]) <= bnb->zero_tol) continue;
    const auto it = classes.emplace(c[j], static_cast<int>(classes.size()) + 1).first;
    bnb->obj_class[j] = it->second;
  }
  bnb->obj_nclasses = static_cast<int>(classes.size());
}

int bnb_compute_lp_cut(bnbdata *bnb, double *obj, double *x, double *bwork, int *list, int nb,
                       int nl, int *nfrac, int *solved, int *aux, int *status) {
  *aux = 0;
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (nb < std::max(m, bnb->ip.nint)) return *solved = 0, kProbeNoRoom;
  *nfrac = 0, *solved = 0;
  if (int rc = bnb_update_bounds_stack(bnb, bwork)) return *status = rc, kProbeNoRoom;
  int st = 0;
  bnb_optimizeLP(bnb, &st, kRelaxKind, bnb_get_globalbound_opt(bnb), 1);
  *solved = 1;
  switch (st) {
    case RLX_OPTIMAL:
    case RLX_BASIC_OPTIMAL:
    case RLX_UNRELIABLE:
      break;
    case RLX_INFEASIBLE:
    case RLX_CUTOFF:
      return kProbeClosed;
    case RLX_UNBOUNDED:
      return kProbeFailed;
    case ZQERR_OUT_OF_MEMORY:
      return *status = st, kProbeNoRoom;
    case ZQERR_TIME_LIMIT:
      return kProbeNoRoom;
    case ZQERR_ITER_LIMIT:
    case ZQERR_USER_INTERRUPT:
      return *status = st, kProbeOpen;
    default:
      return kProbeOpen;
  }
  if (solution_load(&bnb->relax, bnb, 0, nullptr) != 0) return kProbeFailed;
  std::copy(bnb->relax.x, bnb->relax.x + n, x);
  *obj = bnb->relax.obj;
  *nfrac = ipdata_is_x_int2(&bnb->ip, x, bnb->inttol, bnb->relinttol);  // fractional count
  if (*nfrac == 0 && bnb->lp_infeas <= bnb->feas_tol) {
    bnb_update_ipsol(bnb, x, -1, 1, 0, *obj, -1.0, status, kProbeSource);
    return kProbeClosed;
  }
  if (nl >= n) {
    int nsecond = 0, nfixfrac = 0;
    const int u = ipdata_x_vio_list(&bnb->ip, x, list, &nsecond, &nfixfrac, 0, bnb->inttol,
                                    bnb->relinttol);
    if (u >= 0 && nb >= m + n && nl - u >= bnb->ip.nint + m + 2 * n) {
      int found = 0;
      bnb_round_relaxation(bnb, x, nullptr, *obj, list, u, kRoundingEffort, kRoundingSource, &found);
    }
  }
  return st == RLX_UNRELIABLE ? kProbeUnreliable : kProbeOpen;
}

int bnb_check_improve_cut_use_obj(bnbdata *bnb, cut_ctx *ctx, double *dw, int *iw, int nd, int ni,
                                  int *status, double *bound) {
  *status = 0;
  *bound = bnb->best_bound;
  ZQmodel *model = bnb->model;
  if (bnb->ntrees != 0 || bnb->cutoff >= 1e30 || !model->cost) return 0;
  int C = 0;
  ZQgetCutsInfo(model, &C, nullptr);
  const int n = bnb->lp.n, m = bnb->lp.m;
  const double gap = std::fabs(bnb->best_bound - bnb->cutoff);
  if (nd < m + n || ni <= C + n + m + std::max(2 * bnb->ip.nint, m + n) || bnb->is_nlp) return 0;
  // The basis: column statuses, row statuses (rows and cuts), the new row's.
  if ((*status = ZQgetBasis(model, iw, iw + n))) return 0;
  iw[n + m + C] = 1;
  const double *x = bnb->relax.x;
  if (!x) return 0;
  split sp;
  const bool ok = bnb->obj_two_coefs == 1 ? two_value_split(bnb, x, &sp)
                                          : class_split(bnb, x, gap, &sp);
  if (!ok || sp.entries.size() < 2) return 0;
  const cut_row row = make_row(bnb, sp);
  int filed = 0;
  bnb_add_cut(ctx, 1, -1, static_cast<int>(row.cols.size()), row.cols.data(), row.coefs.data(),
              bnb->zero_tol, row.r0, &filed, 1, nullptr, 0, "HEU");
  if (!filed) return 0;
  const int p = cp_num_cuts(model) - 1;
  int *rest = iw + n + m + C + 1;
  const int nrest = ni - (n + m + C + 1);
  auto reload = [&] { ZQloadBasis(model, iw, iw + n); };
  auto withdraw = [&] {
    *status = 0;
    cut_delete_list(ctx, 1, &p);  // keeps the stored pool references in step
    reload();
    return 0;
  };
  auto probe = [&](int *st) {
    double obj = 0;
    int nfrac = 0, solved = 0, aux = 0;
    return bnb_compute_lp_cut(bnb, &obj, dw, dw + n, rest, nd - n, nrest, &nfrac, &solved, &aux,
                              st);
  };
  auto success = [&] {
    // A side closed by its relaxation (cut off, or its optimum the
    // incumbent) holds no better point: the kept side holds at every better
    // point, not necessarily at the incumbent.
    cp_mark_objective_cut(model, p);
    reload();
    *status = bnb_increase_work(bnb);
    return kKeptCut;
  };
  set_side(model, p, 'L', sp.r);
  int code = probe(status);
  if (*status == ZQERR_OUT_OF_MEMORY) return 0;
  if (code == kProbeFailed || code == kProbeNoRoom || *status) return withdraw();
  if (code == kProbeClosed) {
    set_side(model, p, 'G', sp.r + 1);
    return success();
  }
  reload();
  set_side(model, p, 'G', sp.r + 1);
  code = probe(status);
  if (*status == ZQERR_OUT_OF_MEMORY) return 0;
  if (code == kProbeFailed || code == kProbeNoRoom || *status) return withdraw();
  if (code == kProbeClosed) {
    set_side(model, p, 'L', sp.r);
    return success();
  }
  return withdraw();
}

}  // namespace submip

// The cuts the feasibility pump files while it runs: the contra cut (a
// no-good cut forbidding the binary part of a rounded point the relaxation
// agrees with, tag "HEU"), the objective cut below the incumbent ("OBJ"),
// two-column plant-location cuts the relaxation violates ("PLANLOC"), and the
// direction hints for spread set-partitioning rows. The contra and objective
// cuts are not valid inequalities of the model: they only steer this run, so
// they are filed as rows and never turned into bounds (the funnel turns a
// one-term cut into a bound only when it is handed right-hand sides to fold
// into), and the pump deletes every row it filed when it ends.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump_internal.h"
#include "model/model.h"

namespace {

constexpr double kAgreeTol = 1e-5;      // a position agrees with the relaxation within this
constexpr double kLooseTol = 0.002;     // looser agreement of a long, distant run
constexpr double kLooseDist = 0.5;      // loose agreement needs a distance above this
constexpr int kLooseIteration = 70;     // and an iteration above this
constexpr double kBigObjective = 1e8;   // cutoffs beyond this count as absent
constexpr double kFacilityCoef = 1.5;   // a facility column has |a| above this
constexpr double kPlantViolation = 1.25;  // x~k + y~ above this files a plant-location cut
constexpr int kPlantCutLimit = 1000;    // plant-location cuts per call
constexpr double kHintMin = 1e-5;       // members with a share above this count in the hints

bool agrees(const bnbdata *bnb, const double *xr, const double *x, const double *x2, int p,
            int loose) {
  const int j = bnb->ip.intlist[p];
  const double d = std::fabs(xr[p] - x[j]);
  if (d <= kAgreeTol && (!x2 || std::fabs(xr[p] - x2[j]) <= kAgreeTol)) return true;
  return loose && d < kLooseTol;
}

// Marks by position: +1 agreeing occupants of a GUB row, -1 members implied
// off by the row's only occupant.
void gub_reduction(const bnbdata *bnb, const double *xr, const double *x, const double *x2,
                   int loose, int *mark) {
  const ipdata &ip = bnb->ip;
  std::fill(mark, mark + ip.nint, 0);
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int s = pump_gub_sign(bnb, i);
    if (s == 0) continue;
    const pump_span r = pump_row(bnb, i);
    int occupied = 0;
    for (int t = r.b; t < r.e; ++t) {
      const int p = r.idx[t] >= 0 ? ip.intmap[r.idx[t]] : -1;
      if (p < 0 || r.val[t] == 0 || pump_fixed_pos(bnb, p) || !agrees(bnb, xr, x, x2, p, loose))
        continue;
      const double sa = s * r.val[t];
      if ((sa > 0 && xr[p] == 1) || (sa < 0 && xr[p] == 0)) mark[p] = 1, ++occupied;
    }
    if (occupied != 1) continue;
    for (int t = r.b; t < r.e; ++t) {
      const int p = r.idx[t] >= 0 ? ip.intmap[r.idx[t]] : -1;
      if (p < 0 || r.val[t] == 0 || pump_fixed_pos(bnb, p) || mark[p] != 0) continue;
      const double sa = s * r.val[t];
      if ((sa > 0 && xr[p] == 0) || (sa < 0 && xr[p] == 1)) mark[p] = -1;
    }
  }
}

bool has_gub_rows(const bnbdata *bnb) {
  for (int i = 0; i < bnb->lp.m; ++i)
    if (pump_gub_sign(bnb, i) != 0) return true;
  return false;
}

// A column occurs in both cuts with opposite signs.
bool opposite_to(bnbdata *bnb, int cut, int count, const int *cols, const double *coef) {
  int nnz = 0;
  int *pc = nullptr;
  double *pv = nullptr;
  double rhs = 0;
  char st = 0, se = 0, cl = 0;
  ZQgetCutPrt(bnb->model, cut, &st, &se, &cl, &nnz, &pc, &pv, &rhs);
  if (!pc || !pv) return false;
  std::vector<double> sign(static_cast<size_t>(bnb->lp.n), 0.0);
  for (int k = 0; k < count; ++k) sign[static_cast<size_t>(cols[k])] = coef[k];
  for (int k = 0; k < nnz; ++k) {
    const int j = pc[k];
    if (j >= 0 && j < bnb->lp.n && sign[static_cast<size_t>(j)] * pv[k] < 0) return true;
  }
  return false;
}

int last_cut(ZQmodel *m) {
  int n = 0;
  ZQgetCutsInfo(m, &n, nullptr);
  return n - 1;
}

// Orientation value of column k in a plant-location row of type t: its value
// when a t > 0, else one minus it.
double oriented(double a, int t, double v) { return a * t > 0 ? v : 1.0 - v; }

int facility_of(const bnbdata *bnb, const pump_span &r) {
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    if (k >= 0 && bnb->lb[k] != bnb->ub[k] && std::fabs(r.val[u]) > kFacilityCoef) return u;
  }
  return -1;
}

}  // namespace

int pump_file_cut(bnbdata *bnb, int sense, int nnz, const int *ind, const double *val, double rhs,
                  const char *tag, int limit) {
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  int filed = 0;
  // No right-hand sides are handed over: a one-term pump cut stays a row.
  return bnb_add_cut(&ctx, limit, sense, nnz, ind, val, bnb->zero_tol, rhs, &filed, 0, nullptr, 0,
                     tag) == CUT_FILED;
}

void make_contra_cut_fp(bnbdata *bnb, const double *xr, const double *x, const double *x2,
                        int disable, double *rhs, int *count, double *coef, int *cols, int loose) {
  const ipdata &ip = bnb->ip;
  *count = 0;
  *rhs = 1.0;
  if (disable) return;
  // cols doubles as the mark array by position: entry count <= p is only
  // written after the mark of p was read.
  const bool gub = has_gub_rows(bnb);
  if (gub) gub_reduction(bnb, xr, x, x2, loose, cols);
  for (int p = 0; p < ip.nint; ++p) {
    const int mark = gub ? cols[p] : 0;
    if (mark == -1 || !pump_binary_range(bnb, p) || !agrees(bnb, xr, x, x2, p, loose)) continue;
    const double v = std::trunc(xr[p]);
    if (v == ip.ilb[p]) {
      cols[*count] = ip.intlist[p], coef[(*count)++] = 1.0, *rhs += ip.ilb[p];
    } else if (v == ip.iub[p]) {
      cols[*count] = ip.intlist[p], coef[(*count)++] = -1.0, *rhs -= ip.iub[p];
    }
  }
}

int fp_add_contra_cut(bnbdata *bnb, const double *xr, const double *x, double dist, int cut_index,
                      int *out_a, int *out_work, int *out_cut, int disable, int iteration) {
  *out_cut = -1;
  *out_a = 0;
  *out_work = 0;
  const int loose = dist > kLooseDist && iteration > kLooseIteration;
  std::vector<int> cols(static_cast<size_t>(std::max(bnb->lp.n, bnb->ip.nint)) + 1);
  std::vector<double> coef(cols.size());
  double rhs = 0;
  int count = 0;
  make_contra_cut_fp(bnb, xr, x, nullptr, disable, &rhs, &count, coef.data(), cols.data(), loose);
  if (count == 0) return 0;
  if (cut_index >= 0 && opposite_to(bnb, cut_index, count, cols.data(), coef.data())) return 0;
  if (!pump_file_cut(bnb, -1, count, cols.data(), coef.data(), rhs, "HEU", 1)) return 0;
  *out_work = bnb_increase_work(bnb);
  *out_cut = last_cut(bnb->model);
  return 1;
}

int bnb_add_mip_obj_cut(bnbdata *bnb, int *out_cut, double *out_rhs, const double *c, int *cols,
                        double *vals, double f, int plain, int no_step) {
  *out_cut = -1;
  const double sg = pump_sense(bnb), c0 = bnb->lp.objconst;
  const double zc = bnb->cutoff, zb = bnb->best_bound, zs = bnb->best_obj;
  const double step = bnb->obj_unit;
  const bool no_cutoff = std::fabs(zc) > kBigObjective;
  if ((step <= 0 || no_cutoff) && f == 0 && !plain) return 0;
  const double zt = zc - sg * c0;
  double r = zt;
  if (step <= 0 || no_cutoff || no_step) {
    r = plain ? -sg * c0 : zt - f * std::fmax(1e-6, std::fabs(zc - zb));
  } else if (std::fabs(1000 * step - std::round(1000 * step)) < 1e-9) {
    const double q = zt / step;
    double k = zt >= 0 ? std::trunc(q) : std::trunc(q - bnb->inttol);
    if (k > q) k -= 1;
    r = step * k;
    if (zb > -1e30 && zs < 1e30)
      r = std::fmin(r, (zs - c0) * sg - f * std::fmax(1e-6, std::fabs(sg * zs - zb)));
  }
  int nnz = 0;
  for (int j = 0; j < bnb->lp.n; ++j)
    if (c[j] != 0) cols[nnz] = j, vals[nnz++] = sg * c[j];
  if (nnz == 0) return 0;
  if (!pump_file_cut(bnb, 1, nnz, cols, vals, r, "OBJ", 1)) return 0;
  *out_rhs = r;
  *out_cut = last_cut(bnb->model);
  return bnb_increase_work(bnb);
}

int check_for_adding_plant_loc_cuts(bnbdata *bnb, const double *x, int *err, double margin) {
  (void)margin;  // the violation threshold is fixed
  *err = 0;
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  int filed = 0;
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int t = bnb->lp.rowtype[i];
    if (pump_rowclass(bnb, i) != 6 || (t != 1 && t != -1)) continue;
    const pump_span r = pump_row(bnb, i);
    const int fy = facility_of(bnb, r);
    if (fy < 0) continue;
    const int y = r.idx[fy];
    const double yt = oriented(r.val[fy], t, x[y]);
    for (int u = r.b; u < r.e; ++u) {
      const int k = r.idx[u];
      if (u == fy || k < 0 || bnb->lb[k] == bnb->ub[k]) continue;
      if (oriented(r.val[u], t, x[k]) + yt <= kPlantViolation) continue;
      const int a = std::min(k, y), b = std::max(k, y);
      const double ca = (a == k ? r.val[u] : r.val[fy]) * t > 0 ? 1.0 : -1.0;
      const double cb = (b == k ? r.val[u] : r.val[fy]) * t > 0 ? 1.0 : -1.0;
      const int ind[2] = {a, b};
      const double val[2] = {ca, cb};
      const double rhs = 1.0 - (ca < 0) - (cb < 0);
      if (bnb_add_cut(&ctx, kPlantCutLimit, 1, 2, ind, val, bnb->zero_tol, rhs, &filed, 0, nullptr,
                      0, "PLANLOC") != CUT_FILED)
        return filed;
      if ((*err = bnb_increase_work(bnb))) return filed;
    }
  }
  return filed;
}

int compare_eq_sort(const void *a, const void *b) {
  heur_triple x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  if (x.key2 != y.key2) return x.key2 < y.key2 ? -1 : 1;
  return (x.key < y.key) - (x.key > y.key);
}

namespace {

double share(double sa, double v) { return sa >= 0 ? v : 1.0 - v; }

// Whether column j, oriented by positive, would occupy a marked GUB equality.
bool occupies_marked(const bnbdata *bnb, int j, bool positive, const std::vector<char> &marked) {
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || !marked[static_cast<size_t>(i)] || bnb->lp.rowtype[i] != 0) continue;
    const double sa = pump_gub_sign(bnb, i) * c.val[t];
    if ((positive && sa > 0) || (!positive && sa < 0)) return true;
  }
  return false;
}

void mark_occupied(const bnbdata *bnb, int j, bool positive, std::vector<char> &marked) {
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || bnb->lp.rowtype[i] != 0 || pump_gub_sign(bnb, i) == 0) continue;
    const double sa = pump_gub_sign(bnb, i) * c.val[t];
    if ((positive && sa > 0) || (!positive && sa < 0)) marked[static_cast<size_t>(i)] = 1;
  }
}

}  // namespace

int find_zero_weigth_cols_on_unit_eq_bin_rows(bnbdata *bnb, int **hints, const double *x) {
  std::vector<heur_triple> cand;
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int s = pump_gub_sign(bnb, i);
    if (s == 0 || bnb->lp.rowtype[i] != 0) continue;
    const pump_span r = pump_row(bnb, i);
    int cnt = 0;
    double best = 0;
    for (int u = r.b; u < r.e; ++u) {
      if (r.idx[u] < 0) continue;
      const double t = share(s * r.val[u], x[r.idx[u]]);
      cnt += t > kHintMin ? 1 : 0;
      best = std::fmax(best, t);
    }
    if (cnt >= 2) cand.push_back({i, cnt, static_cast<float>(best)});
  }
  if (cand.size() <= 1) return static_cast<int>(cand.size());
  if (!*hints)
    *hints = static_cast<int *>(std::calloc(static_cast<size_t>(bnb->lp.n) + 1, sizeof(int)));
  if (!*hints) return 0;
  std::fill(*hints, *hints + bnb->lp.n, 0);
  std::qsort(cand.data(), cand.size(), sizeof(heur_triple), compare_eq_sort);
  std::vector<char> marked(static_cast<size_t>(bnb->lp.m), 0);
  for (const heur_triple &cr : cand) {
    const int i = cr.col, s = pump_gub_sign(bnb, i);
    if (marked[static_cast<size_t>(i)]) continue;
    const pump_span r = pump_row(bnb, i);
    int pick = -1;
    double best = kHintMin;
    for (int u = r.b; u < r.e; ++u) {
      const int j = r.idx[u];
      if (j < 0 || (*hints)[j] != 0) continue;
      const double t = share(s * r.val[u], x[j]);
      if (t > best) best = t, pick = u;
    }
    if (pick < 0) continue;
    const int j = r.idx[pick];
    const bool positive = s * r.val[pick] >= 0;
    if (occupies_marked(bnb, j, positive, marked)) continue;
    (*hints)[j] = positive ? 1 : -1;
    mark_occupied(bnb, j, positive, marked);
    marked[static_cast<size_t>(i)] = 1;
  }
  return static_cast<int>(cand.size());
}

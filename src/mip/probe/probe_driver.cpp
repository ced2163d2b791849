// Probing driver of the search (bnb_do_probe): pushes fixings into the
// working model, probes the slacks of GUB inequality rows, picks the
// integer columns of the relaxation point that are fractional, scores and
// orders them (columns sharing rows with other fractional columns first,
// clearly fractional before nearly integral ones), thins them with the
// conflict graph and runs the scan. It works only at the root of its search:
// every conclusion is global.
//
// Before the scan, binaries fixed for good leave the rows and the GUB rows
// that lost members are lifted (bnb_clean_A_fixed_binaries). The trials
// collect lift entries from the rows a side leaves slack, and may cut a
// side off through the root duals of those rows; after the scan the entries
// whose column and row still qualify are applied (bnb_add_lift_coefs). The
// driver never re-solves: *lpstatus stays -1 and the caller re-solves after
// any change, lifting included.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_sort.h"
#include "mip/pool/cgraph.h"
#include "mip/probe/probe_internal.h"
#include "mip/tree/tree.h"
#include "model/model.h"

using namespace probe;

namespace {

constexpr int CAND_MIN = 50, CAND_MAX = 1000;  // clamp of n / 10 for the probe limit
constexpr int NESTED_CAP = 200;                 // probe limit inside a shallow nested search
constexpr double FRAC_BIG = 1e8;                // above it a value has no usable fraction

// Columns fixed in the working bounds get the same bounds in the model.
void push_fixings(bnbdata *b) {
  const ZQmodel *m = b->model;
  for (int j = 0; j < b->lp.n; ++j) {
    if (b->lb[j] != b->ub[j] || (m->lb[j] == b->lb[j] && m->ub[j] == b->ub[j])) continue;
    if (m->lb[j] != b->lb[j]) bnb_ZQmodifyLowerBounds(b, 1, &j, &b->lb[j]);
    if (m->ub[j] != b->ub[j]) bnb_ZQmodifyUpperBounds(b, 1, &j, &b->ub[j]);
  }
}

int probe_limit(const bnbdata *b, int count) {
  int h = std::min(std::clamp(b->lp.n / 10, CAND_MIN, CAND_MAX), count);
  if (b->nested && b->sub_level < 2) h = std::min(h, NESTED_CAP);
  return h;
}

float frac_distance(const bnbdata *b, int j, const double *x) {
  double f = std::fabs(x[j]) > FRAC_BIG ? 0.0 : x[j] - std::floor(x[j]);
  (void)b;
  f = std::fabs(f);
  if (f > 0.5) f = 1 - f;
  return static_cast<float>(f);
}

// Drops binaries both of whose literals meet marked (fractional) columns in
// the conflict graph: their trials would mostly repeat the neighbours'.
void thin(const bnbdata *b, std::vector<bnb_iff_el> &cand, const std::vector<int> &colmark) {
  const cgraph *g = static_cast<const cgraph *>(b->cgraph);
  if (!g) return;
  const int n = b->lp.n;
  auto meets_marked = [&](int lit) {
    for (int s = g->head[lit]; s >= 0; s = g->next[s]) {
      const int t = g->target[s];
      if (colmark[t >= n ? t - n : t]) return true;
    }
    return false;
  };
  std::vector<bnb_iff_el> kept;
  for (const bnb_iff_el &e : cand) {
    const int j = e.index;
    const bool binary = b->lb[j] == 0.0 && b->ub[j] == 1.0;
    if (binary && j < g->n && meets_marked(j) && meets_marked(j + n)) continue;
    kept.push_back(e);
  }
  cand.swap(kept);
}

struct areas {
  std::vector<int> saved;     // [2 nint] saved lower, then upper integer bounds
  std::vector<double> clo, cup;
  std::vector<int> slackmark; // [m] rows whose slack was probed
};

void setup_areas(bnbdata *b, areas &a) {
  const ipdata &ip = b->ip;
  a.saved.assign(static_cast<size_t>(2 * ip.nint) + 1, 0);
  std::copy(ip.ilb, ip.ilb + ip.nint, a.saved.begin());
  std::copy(ip.iub, ip.iub + ip.nint, a.saved.begin() + ip.nint);
  bool cont = false;
  for (int j = 0; j < b->lp.n && !cont; ++j) cont = ipos(b, j) < 0 && b->lb[j] != b->ub[j];
  if (cont) {
    a.clo.assign(b->lb, b->lb + b->lp.n);
    a.cup.assign(b->ub, b->ub + b->lp.n);
  }
  a.slackmark.assign(static_cast<size_t>(b->lp.m) + 1, 0);
}

// Candidates of the fractional list with their scores and distances.
std::vector<bnb_iff_el> candidates(bnbdata *b, int quick, std::vector<int> &colmark) {
  const ipdata &ip = b->ip;
  const lpdata &lp = b->lp;
  const double *x = b->relax.x;
  std::vector<int> list(static_cast<size_t>(ip.nint) + 1, 0);
  int second = 0;
  const int F =
      ipdata_x_vio_list(&ip, x, list.data(), &second, nullptr, 0, b->inttol, b->relinttol);
  const int H = probe_limit(b, F);
  const int L = H > F - second ? F : F - second;
  std::vector<int> rowcount(static_cast<size_t>(lp.m) + 1, 0);
  for (int t = 0; t < F; ++t) {
    const colview c = column(lp, list[t]);
    if (c.len >= 2)
      for (int q = 0; q < c.len; ++q) ++rowcount[c.idx[q]];
  }
  std::vector<bnb_iff_el> cand;
  for (int t = 0; t < L; ++t) {
    const int j = list[t];
    if (b->lb[j] == b->ub[j]) continue;
    colmark[j] = 1;
    if (quick && (lp.colflags[j] & COLF_PROBED)) continue;
    bnb_iff_el e{};
    e.index = j;
    e.a = cal_score_active_constraints_j(b, j, x, b->relax.slack, rowcount.data(), b->feas_tol);
    e.b = frac_distance(b, j, x);
    cand.push_back(e);
  }
  return cand;
}

// The scan's work areas over the driver's ones.
void setup_scan(bnbdata *b, areas &a, scan &s, int quick, int *err) {
  s.b = b, s.n = b->lp.n, s.m = b->lp.m, s.nint = b->ip.nint;
  s.savedlb = a.saved.data(), s.savedub = a.saved.data() + s.nint;
  s.clo = a.clo.empty() ? nullptr : a.clo.data();
  s.cup = a.cup.empty() ? nullptr : a.cup.data();
  // No step of the scan adds, drops or renumbers rows or columns: these sizes hold all scan.
  s.rowmark.assign(static_cast<size_t>(s.m) + 1, 0);
  s.colmark.assign(static_cast<size_t>(s.n) + 1, 0);
  s.adj.assign(static_cast<size_t>(2 * s.n) + 2, 0);
  s.cgq.assign(static_cast<size_t>(4 * s.n) + 4, 0);
  s.tightwork.assign(static_cast<size_t>(s.nint + s.n + s.m) + 1, 0);
  s.list.assign(static_cast<size_t>(s.n) + 1, 0);
  s.pairs.assign(2 * static_cast<size_t>(s.n) + 2, 0.0);
  s.cols.assign(static_cast<size_t>(s.n) + 1, 0);
  s.vals.assign(static_cast<size_t>(s.n) + 1, 0.0);
  s.quick = quick;
  s.slackmark = a.slackmark.data();
  s.err = err;
}

// Room for the lift entries of one probing: a tenth of the nonzeros.
int lift_capacity(const bnbdata *b) {
  const int nnz = b->lp.arow->starts[b->lp.arow->nvec];
  return std::clamp(nnz / 10, 100, 10000);
}

// Dual data of the root for the scan's cut-off: the gap between the root
// fixing's cutoff and the root bound, with the factor and tolerance of the
// root reduced-cost fixing. Off without an incumbent or cutoff, root
// duals or a root fixing pass.
dual_test root_dual_test(bnbdata *b) {
  dual_test d;
  d.tr = std::max(1e-4, 100 * b->feas_tol);
  const lpdata &lp = b->lp;
  const bool empty_obj = lp.obj_nnz == 0 && !lp.is_nonlinear;
  const tight_state *t = b->tight;
  const bool inc = std::fabs(b->best_obj) < INF;
  if (!(inc || b->usecutoffobj || empty_obj) || !b->have_root_data || !(b->redcostfix_cutoff > 0) ||
      !b->root_row_dual || !t || !t->has_root_cutoff)
    return d;
  if (lp.is_nonlinear && !lp.nlp_convex) return d;
  const double s = lp.objsign < 0 ? -1.0 : 1.0;
  double F = 0.0;
  if (empty_obj) F = lp.objconst;
  else if (inc) F = s * std::min(b->best_obj, b->usecutoffobj ? s * b->cutoffobj : INF);
  else if (b->usecutoffobj) F = b->cutoffobj;
  d.gap = std::fabs(t->root_fix_cutoff - b->root_obj);
  const double r = d.gap / (std::fabs(F) + 1);
  d.factor = tight_gap_factor(r);
  d.td = tight_norm_tol(t->obj_norm, lp.n);
  d.on = true;
  return d;
}

// The entries whose column is still free and whose row is still an
// inequality that may not become an equality are applied; 2 when a row
// changed, else 0. With resolve set, binaries fixed meanwhile leave the rows.
int apply_lifts(bnbdata *b, scan &s, int quick, int resolve) {
  if (!s.lift || s.nlift == 0) return 0;
  std::vector<lift_el> &list = *s.lift;
  const lpdata &lp = b->lp;
  int kept = 0;
  for (int t = 0; t < s.nlift; ++t) {
    const lift_el &e = list[t];
    if (b->lb[e.j] == b->ub[e.j] || (lp.rowflags[e.i] & ROWF_EQLIKE) ||
        lp.rowtype[e.i] == LPD_ROW_FREE)
      continue;
    list[kept++] = e;
  }
  if (kept == 0 || quick || lp.is_nonlinear || !(b->prelevel_tree & TIGHT_LIFT) ||
      !tight_coef_edits_allowed(b))
    return 0;
  std::vector<int> rowmark(static_cast<size_t>(s.m) + 1, 0),
      colmark(static_cast<size_t>(s.n) + 1, 0);
  std::vector<int> rowcount(static_cast<size_t>(s.m) + 1, 0);
  if (bnb_add_lift_coefs(b, kept, list.data(), rowmark.data(), colmark.data(), 1,
                         rowcount.data()) <= 0)
    return 0;
  if (resolve) bnb_clean_A_fixed_binaries(b, b->relax.x, list.data(), 0, nullptr, nullptr);
  return 2;
}

// Slack probing, candidates, scan and lifting; the driver's result before
// its last step.
int run_probing(bnbdata *b, int quick, int resolve, int *nfixed, int *err) {
  int result = 0;
  // Binaries fixed for good leave the rows first; the GUB rows that lost
  // members are lifted with the literals the reasoning finds.
  std::vector<lift_el> lift;
  if (!quick && (b->prelevel_tree & TIGHT_LIFT)) lift.resize(static_cast<size_t>(lift_capacity(b)));
  if (bnb_clean_A_fixed_binaries(b, b->relax.x, lift.empty() ? nullptr : lift.data(),
                                 static_cast<int>(lift.size()), nullptr, nullptr) > 0)
    result = 1;
  areas a;
  setup_areas(b, a);
  if (do_probe_slacks(b, a.saved.data(), a.saved.data() + b->ip.nint, quick, a.slackmark.data(),
                      err) > 0)
    result = 1;
  if (*err) return 0;
  if (!b->relax.x) return result;
  scan s;
  setup_scan(b, a, s, quick, err);
  s.dual = root_dual_test(b);
  if (!lift.empty()) {
    s.lift = &lift;
    s.liftrow.assign(static_cast<size_t>(s.m) + 1, 0);
    s.redmark.assign(static_cast<size_t>(s.m) + 1, 0);
  }
  std::vector<int> colmark(static_cast<size_t>(b->lp.n) + 1, 0);
  std::vector<bnb_iff_el> c = candidates(b, quick, colmark);
  thin(b, c, colmark);
  if (!c.empty()) std::qsort(c.data(), c.size(), sizeof(bnb_iff_el), compare_if_sort2);
  std::vector<int> cand;
  cand.reserve(c.size());
  for (const bnb_iff_el &e : c) cand.push_back(e.index);
  s.K = static_cast<int>(cand.size());
  s.P = probe_limit(b, s.K);
  const int r = scan_list_do_probe(s, cand, b->relax.x);
  *nfixed = r;
  if (r != 0 || s.changed) result = 1;
  if (!*err && r >= 0 && apply_lifts(b, s, quick, resolve) == 2) result = 2;
  return result;
}

void log_refusal(bnbdata *b) {
  if (b->printlevel > 6 && b->model)
    ZQlogmod(b->model, 1, "\nProbing skipped: the working model is not at the root of its search");
}

}  // namespace

bool probe_at_root(const bnbdata *bnb) {
  if (bnb->ntrees > 0) return false;
  const bool cur = bnb->cur_node < 0 || bnb->cur_node == bnb->root_node;
  const bool at = bnb->at_node < 0 || bnb->at_node == bnb->root_node;
  return cur && at;
}

float cal_score_active_constraints_j(bnbdata *bnb, int j, const double *x, const double *slack,
                                     const int *rowcount, double tol) {
  (void)x;
  const lpdata &lp = bnb->lp;
  const colview col = column(lp, j);
  if (col.len == 0) return 0.0f;
  double score = 0.0;
  int d = 0;
  for (int t = 0; t < col.len; ++t) {
    const int i = col.idx[t], cls = row_class(lp, i), c = rowcount[i];
    if (c <= 1) continue;
    const bool tight = !slack || std::fabs(slack[i]) <= tol;
    if (cls == 3 || cls == 15) {
      score += c, ++d;
    } else if (cls == 6) {
      score += std::fabs(col.val[t]) > 1.5 ? c : (tight ? 1 : 0);
    } else if (slack && std::fabs(slack[i]) <= tol) {
      score += 1;
    }
  }
  if (col.len > 100) score *= 10;
  else if (col.len > 50) score *= 4;
  else if (col.len > 20) score *= 2;
  if (d > 5) score *= std::sqrt(static_cast<double>(d));
  return static_cast<float>(score);
}

int bnb_do_probe(bnbdata *bnb, int enable, int quick, int resolve, int spare, int *nfixed,
                 int *err, int *lpstatus) {
  (void)spare;
  if (lpstatus) *lpstatus = -1;
  *err = 0;
  *nfixed = 0;
  if (!probe_at_root(bnb)) {
    log_refusal(bnb);
    return 0;
  }
  push_fixings(bnb);
  if (!quick && enable) bnb->probe_root_obj = bnb->best_obj;
  int result = 0;
  if (enable && (bnb->prelevel_tree & TIGHT_PROBE) && bnb->lp.acol && bnb->lp.arow &&
      bnb->lp.row_nnz && !bnb->lp.is_nonlinear)
    result = run_probing(bnb, quick, resolve, nfixed, err);
  push_fixings(bnb);
  if (*nfixed != 0 && result == 0) result = 1;
  return *err ? 0 : result;
}

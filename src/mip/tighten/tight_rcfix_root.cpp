// Reduced-cost fixing at the root (bnb_rec_cost_fixing_ini) and its
// continuous counterpart on bound copies (bnb_rec_cost_fixing_ini_cont).
//
// Once the root relaxation's up and down costs are recorded, an integer
// column whose move off its relaxation side costs more than the gap to the
// cutoff is fixed at that side, and one whose k-unit move costs more has its
// range cut to k units. Fixings are permanent: the working model is carried
// to the root, every change is made in the integer bounds, the activity
// bounds and the working model, and the model is carried back to its node.
#include <algorithm>
#include <cmath>

#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace tight {

int mip_printlevel(const bnbdata *b) {
  return b->model && b->model->BandBPam_ ? b->model->BandBPam_->mip_printlevel : 0;
}

rc_setting root_rc_setting(bnbdata *b) {
  rc_setting r{};
  const lpdata &lp = b->lp;
  const double s = sense(b);
  const bool inc = has_incumbent(b);
  const bool empty_obj = lp.obj_nnz == 0 && !lp.is_nonlinear;
  // a search split into blocks fixes against the blocks' own parts as well
  const bool blocks = b->ntrees > 0 && b->tree_status;
  r.open = b->have_root_data && !(lp.is_nonlinear && !lp.nlp_convex) &&
           (inc || b->usecutoffobj || empty_obj || blocks);
  if (empty_obj) {
    if (inc) r.has_g = true, r.g = lp.objconst;
    else if (b->usecutoffobj) r.has_g = true, r.g = b->cutoffobj;
  } else if (inc) {
    double c = b->cutoff;
    if (b->usecutoffobj) c = std::min(c, s * b->cutoffobj);
    r.has_g = true, r.g = s * c;
  } else if (b->usecutoffobj) {
    r.has_g = true, r.g = b->cutoffobj;
  }
  r.gap = r.has_g ? std::fabs(r.g - b->root_obj) : INF;
  tight_state *t = tight_get(b);
  const double norm = t ? t->obj_norm : 0.0;
  r.R = tight_norm_tol(norm, lp.n);
  r.Q = r.gap + std::max(1.0, r.gap) * r.R;
  double f = std::min(0.99999, b->redcostfix_cutoff);
  if (lp.is_nonlinear) f = std::min(f, 0.99);
  if (r.has_g) {
    const double rel = r.gap / (std::fabs(r.g) + 1);
    const double cap = b->obj_unit > 0 ? (rel < 1e-4   ? 0.99
                                          : rel < 1e-3 ? 0.999
                                          : rel < 1e-2 ? 0.9999
                                                       : 1)
                                       : (rel < 1e-4   ? 0.9
                                          : rel < 1e-3 ? 0.99
                                          : rel < 1e-2 ? 0.999
                                                       : 1);
    f = std::min(f, cap);
  }
  if (lp.is_nonlinear && f > 0.3) f -= 0.2;
  r.f = std::min(f, b->redcostfix_cutoff);
  return r;
}

}  // namespace tight

namespace {

// Root reduced cost of a column: the larger of its up and down costs.
double root_K(const bnbdata *b, int j) {
  const double u = b->root_up[j], d = b->root_down[j];
  return std::fabs(u) > std::fabs(d) ? u : d;
}

// Fixes integer position k at value v for good.
void fix_top(bnbdata *b, int k, int v, int *count) {
  const int j = b->ip.intlist[k];
  if (v < b->ip.iub[k]) root_set_iub(b, k, v);
  if (v > b->ip.ilb[k]) root_set_ilb(b, k, v);
  b->lb[j] = dlo(b->ip.ilb[k]), b->ub[j] = dup(b->ip.iub[k]);
  if (b->ntrees == 0) b->ip.iflags[k] |= IPF_FIXED_TOP;
  ++b->nfixed_top;
  ++*count;
}

void apply_range(bnbdata *b, int k, int nl, int nu) {
  const int j = b->ip.intlist[k];
  if (nu < b->ip.iub[k]) root_set_iub(b, k, nu);
  if (nl > b->ip.ilb[k]) root_set_ilb(b, k, nl);
  b->lb[j] = dlo(b->ip.ilb[k]), b->ub[j] = dup(b->ip.iub[k]);
}

// Shortened range: at most s units from the relaxation side (span is the
// width of the integer range, which may be unbounded).
int units_within(double Q, double f, double K, double span) {
  const double U = Q / (f * std::fabs(K));
  int s = static_cast<int>(std::min(std::trunc(U), 2147483645.0));
  if (s > U - (std::fabs(U) + 1) * 1e-5) ++s;
  return s < span ? s : static_cast<int>(std::min(span, 2147483645.0));
}

// Step 7c: the integer pass. Returns the number of fixings; *already
// counts the integer columns that were fixed when the pass reached them.
int integer_pass(bnbdata *b, const rc_setting &r, int *already) {
  ipdata &ip = b->ip;
  int count = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const int lb = ip.ilb[k], ub = ip.iub[k];
    const double K = root_K(b, j);
    *already += lb == ub;
    if (lb >= ub || K == 0.0) continue;
    if (!in_block(b, j)) continue;
    // An infinite bound makes the span infinite; the relaxation side itself
    // must be finite for a fixing or a range at it to mean anything.
    const double span = dup(ub) - dlo(lb);
    if (!(r.gap < std::fabs(K) * span)) continue;
    const bool side_finite = K < 0 ? ub < IUP : lb > ILO;
    const bool binary = lb == 0 && ub == 1;
    int nl = lb, nu = ub, setrow = 0;
    const int N = bnb_ip_fix_j(b, j, K < 0, &nl, &nu, &setrow);
    const int relax_side = K < 0 ? ub : lb;
    if (N == 1) {
      if (side_finite) fix_top(b, k, relax_side, &count);
    } else if (N == 2) {
      // a general integer goes to the single value the rows leave it
      fix_top(b, k, nl, &count);
    } else if (N == 3) {
      apply_range(b, k, nl, nu);
    } else if (N == 0 && side_finite) {
      if (r.Q < r.f * std::fabs(K)) {
        fix_top(b, k, relax_side, &count);
      } else if (r.Q < span * r.f * std::fabs(K) && std::fabs(K) > 1e-6) {
        const int s = units_within(r.Q, r.f, K, span);
        if (s < span) {
          int nl2 = K < 0 ? ub - s : lb, nu2 = K < 0 ? ub : lb + s;
          if (b->lb[j] == 0.0 && !level_adjust_range(b, j, K < 0, lb, false, &nl2, &nu2))
            sc_adjust_range(b, j, lb, &nl2, &nu2);
          if (nl2 <= nu2) apply_range(b, k, nl2, nu2);
        }
      }
    }
    if (binary && ip.ilb[k] == ip.iub[k] && b->cgraph && (b->prelevel_tree & TIGHT_CGRAPH)) {
      int cnt = 0;
      tight_state *t = tight_get(b);
      bnb_cgraph_fixing(b, j, t ? t->cg_queue : nullptr, -1, &cnt, b->lb, b->ub, nullptr, nullptr,
                        nullptr, nullptr);
    }
  }
  return count;
}

// Whether the search is split into blocks with their per-block data.
bool split_blocks(const bnbdata *b) {
  return b->ntrees > 0 && b->col_tree && b->tree_cols && b->tree_col_end && b->tree_status &&
         b->tree_best_obj && b->tree_x;
}

// Step 5: the block pass. For a block with a part of its own the root
// reduced costs of its columns bound the block's part of the objective,
// measured against the block's incumbent part. A fixing is counted always;
// its bound moves only where the block's incumbent already lies beyond the
// new bound. Returns the number of fixings counted.
int block_pass(bnbdata *b, const rc_setting &r) {
  ipdata &ip = b->ip;
  const double s = sense(b), tol = b->feas_tol;
  const double *c = cost(b);
  int count = 0;
  for (int t = 0; t < b->ntrees; ++t) {
    if ((b->cur_tree >= 0 && t != b->cur_tree) || b->tree_status[t] != 3) continue;
    const int beg = t > 0 ? b->tree_col_end[t - 1] : 0, end = b->tree_col_end[t];
    double part = 0;
    for (int q = beg; q < end && c; ++q) part += c[b->tree_cols[q]] * b->root_x[b->tree_cols[q]];
    const double inc = b->tree_best_obj[t], H = std::fabs(part - inc),
                 rel = H / (std::fabs(inc) + 1);
    double J = std::min(0.99, b->redcostfix_cutoff);
    if (rel < 1e-4)
      J = std::min(J, 0.85);
    else if (rel < 1e-3)
      J = std::min(J, 0.9);
    else if (rel < 1e-2)
      J = std::min(J, 0.95);
    const double L = H + std::max(1.0, H) * r.R;
    for (int q = beg; q < end; ++q) {
      const int j = b->tree_cols[q], k = ipos(b, j);
      if (k < 0) continue;
      const int lb = ip.ilb[k], ub = ip.iub[k];
      const double Y = s * b->root_dj[j];
      if (Y == 0.0 || lb >= ub || !((double(ub) - lb) * std::fabs(Y) > H)) continue;
      int nl = lb, nu = ub, setrow = 0;
      const int N = bnb_ip_fix_j(b, j, Y < 0, &nl, &nu, &setrow);
      const int side = Y < 0 ? ub : lb;
      int v;
      if (N == 1)
        v = side;
      else if (N == 2)
        v = nl;
      else if (N == 0 && J > 0 && std::fabs(Y) * J > L)
        v = side;
      else
        continue;
      if ((v <= ILO || v >= IUP)) continue;
      ++count;
      ++b->nfixed_top;
      const bool binary = lb == 0 && ub == 1;
      const double xi = b->tree_x[j];
      if (v < ip.iub[k] && v > xi + tol) root_set_iub(b, k, v);
      if (v > ip.ilb[k] && xi - tol > v) root_set_ilb(b, k, v);
      b->lb[j] = dlo(ip.ilb[k]), b->ub[j] = dup(ip.iub[k]);
      if (binary && ip.ilb[k] == ip.iub[k] && b->cgraph && (b->prelevel_tree & TIGHT_CGRAPH)) {
        int cnt = 0;
        tight_state *ts = tight_get(b);
        bnb_cgraph_fixing(b, j, ts ? ts->cg_queue : nullptr, -1, &cnt, b->lb, b->ub, nullptr,
                          nullptr, nullptr, nullptr);
      }
    }
  }
  return count;
}

bool model_at_node(const bnbdata *b) { return b->at_node >= 0 && b->at_node != b->root_node; }

// Compression after a root pass, unless the tree is split.
void compress_after_pass(bnbdata *b) {
  if (b->ntrees == 0) compress_int_vars(b);
}

int count_fixed_ints(const bnbdata *b) {
  int fixed = 0;
  for (int k = 0; k < b->ip.nint; ++k) fixed += b->lb[b->ip.intlist[k]] == b->ub[b->ip.intlist[k]];
  return fixed;
}

void recompute_activity(bnbdata *b) {
  lpdata_setup_rowbounds2(&b->lp, b->model, b->rhs, 0, b->lb, b->ub, b->ip.intmap, b->ip.ilb,
                          b->ip.iub);
}

}  // namespace

int bnb_rec_cost_fixing_ini(bnbdata *bnb, int mode, int *fathomed) {
  if (fathomed) *fathomed = 0;
  if (!bnb->lb || !bnb->root_up) return 0;
  bnb_update_bounds_stack(bnb, nullptr);
  bnb_compress_tree_top(bnb);
  const rc_setting r = root_rc_setting(bnb);
  if (!r.open) {
    // Closed gate: only the fixing-then-tighten mode tightens, and only with
    // the working model at the root; the tighten-after-a-fixing mode has no
    // fixing to follow.
    if (mode != 1 || model_at_node(bnb)) return 0;
    const int w = bound_tighing(bnb, 0, 1);
    if (w < 0) return -1;
    if (count_fixed_ints(bnb) > 9) compress_after_pass(bnb);
    return w;
  }
  tight_state *t = tight_get(bnb);
  if (t && r.has_g) t->root_fix_cutoff = r.g, t->has_root_cutoff = 1;
  const int back = model_at_node(bnb) ? bnb->at_node : -1;
  if (back >= 0) {
    int inf = -1;
    if (node_constructLP(back, bnb->root_node, bnb, &inf, 60)) return 0;
    bnb->at_node = bnb->root_node;
  }
  int result = 0, already = 0, level_coefs = 0;
  if (split_blocks(bnb) && r.f > 0 && bnb->root_dj && bnb->root_x) result += block_pass(bnb, r);
  recompute_activity(bnb);
  bool infeasible = false;
  if (r.has_g && r.f > 0) {
    sc_cap_pass(bnb, r, &level_coefs);
    bnb_rec_cost_fixing_constraints_ini(bnb, bnb->root_row_dual, &result, r.gap, r.f);
    result += integer_pass(bnb, r, &already);
  }
  if (result > 0) recompute_activity(bnb);
  if (mode == 1 || (mode > 1 && result > 0)) {
    int w = bound_tighing(bnb, 0, 1);
    if (w < 0) infeasible = true, w = 0;
    // Top dual fixing with the root's reduced costs and the dual constant
    // recorded with them (the driver's saved duals carry no b'y yet).
    if (t && t->root_dual_ok && bnb->root_dj) {
      const int d = bnb_try_fixe_on_top_use_dual(bnb, bnb->root_dj, t->root_dual_obj);
      if (d < 0) infeasible = true;
      else w += d;
    }
    if (r.f > 0 && r.has_g && bnb->root_dj)
      w += bnb_int_row_rec_cost_check(bnb, bnb->root_dj, nullptr, bnb->root_obj, r.gap, r.f);
    result += w;
  }
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    if (bnb->ip.iub[k] != 2147483647) bnb->ub[j] = std::min(bnb->ub[j], double(bnb->ip.iub[k]));
    if (bnb->ip.ilb[k] != -2147483647 - 1)
      bnb->lb[j] = std::max(bnb->lb[j], double(bnb->ip.ilb[k]));
  }
  if (back >= 0) {
    int inf = -1;
    node_constructLP(bnb->root_node, back, bnb, &inf, 61);
    bnb->at_node = back;
    // A node of the path whose change no longer applies is infeasible. It
    // lies on the path of the node the caller is working on, so the caller
    // (told through the flag) fathoms it; its bounds cross until then.
    if (inf >= 0 && mode != 0 && fathomed) *fathomed = 1;
  }
  if (already + result != 0 && mode != 0) compress_after_pass(bnb);
  return infeasible ? -1 : result + level_coefs;
}

int bnb_rec_cost_fixing_ini_cont(bnbdata *bnb, double *lower, double *upper) {
  if (bnb->redcostfix_cutoff <= 0 || !bnb->root_up) return 0;
  const rc_setting r = root_rc_setting(bnb);
  tight_state *t = tight_get(bnb);
  if (!r.open || !r.has_g || !t || !t->has_root_cutoff) return 0;
  const double c = std::fabs(t->root_fix_cutoff - bnb->root_obj);
  const double rel = c / (std::fabs(r.g) + 1);
  double u = tight_gap_factor(rel);
  if (bnb->lp.is_nonlinear && u >= 0.3) u -= 0.2;
  const double f = std::min(u, std::min(0.99, bnb->redcostfix_cutoff));
  if (f <= 0) return 0;
  const double T = c + std::max(1.0, c) * r.R, e = std::max(1e-5, 1e-7);
  int count = 0;
  for (int j = 0; j < bnb->lp.n; ++j) {
    if (ipos(bnb, j) >= 0 || lower[j] == upper[j] || !in_block(bnb, j)) continue;
    const double K = root_K(bnb, j), span = upper[j] - lower[j];
    if (std::fabs(K) <= e || !(c < std::fabs(K) * span) || !(T < std::fabs(K) * f * span)) continue;
    const double D = T / (K * 0.99);
    if (std::fabs(D) >= 1e8) continue;
    ++count;
    const bool implint = (bnb->lp.colflags[j] & COLF_IMPLINT) != 0;
    if (K < 0) {
      double v = std::max(lower[j], upper[j] + D);
      if (implint && v > ILO) {
        const double fl = v < 0 ? std::floor(v + std::max(1e-6, bnb->inttol)) : std::floor(v);
        if (v - fl > e) v = fl + 1;
      }
      if (v > lower[j]) {
        lpdata_update_row_lp_lbound(&bnb->lp, j, lower[j], v);
        lower[j] = v;
      }
    } else {
      double v = std::max(lower[j], lower[j] + D);
      if (implint && v < IUP) {
        double G = v < 0 ? std::floor(v + std::max(1e-6, bnb->inttol)) : std::floor(v + e);
        if (v >= G + 1 - e) G += 1;
        v = std::min(G, v);
      }
      if (v < upper[j]) {
        lpdata_update_row_lp_ubound(&bnb->lp, j, upper[j], v);
        upper[j] = v;
      }
    }
  }
  return count;
}

int bnb_count_rec_cost_fixing_ini(bnbdata *bnb, double cutoff) {
  if (!bnb->lb || !bnb->root_up) return 0;
  const rc_setting r = root_rc_setting(bnb);
  if (!r.open) return 0;
  const int back = model_at_node(bnb) ? bnb->at_node : -1;
  if (back >= 0) {
    int inf = -1;
    if (node_constructLP(back, bnb->root_node, bnb, &inf, 60)) return 0;
    bnb->at_node = bnb->root_node;
  }
  const double gap = std::fabs(cutoff - bnb->root_obj);
  const double margin = gap + std::min(0.1, r.R) * std::max(1.0, gap);
  const double f = bnb->lp.is_nonlinear ? 0.79 : 0.99;
  int count = 0;
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k], lb = bnb->ip.ilb[k], ub = bnb->ip.iub[k];
    const double K = root_K(bnb, j);
    if (lb >= ub || K == 0.0 || lb <= ILO || ub >= IUP || !(gap < (ub - lb) * std::fabs(K)))
      continue;
    int nl = lb, nu = ub, setrow = 0;
    const int N = bnb_ip_fix_j(bnb, j, K < 0, &nl, &nu, &setrow);
    if (N == 1 || N == 2 || (N == 0 && margin < std::fabs(K) * f)) ++count;
  }
  if (back >= 0) {
    int inf = -1;
    node_constructLP(bnb->root_node, back, bnb, &inf, 61);
    bnb->at_node = back;
  }
  return count;
}

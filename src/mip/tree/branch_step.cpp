// The branching step of a solved, feasible, fractional node: list the
// fractional integer columns of the relaxation point with their integer parts
// and fractions and pick the branching column. Rule 4 takes the column with
// the largest sum of absolute coefficients, rule 5 the one with the most
// fixed integer neighbours. Otherwise the candidates are first fixed by
// implications (check_fixe_fracs; a node with many fixings, or none left to
// branch on, is solved again), then strong branching runs over the priority
// groups (put_maxpri_end), group by group until one yields a pick, when the
// strong-branching level allows it at this depth and effort, or, in the main
// search, while a candidate's pseudo-costs are not yet trusted (elsewhere a
// cheap round on the first group gives never-observed columns their first
// trials and decides only from trials); it may prove the
// node infeasible (out_finished) or fix columns. The candidates a round fixed
// or settled leave the list; the node is solved again (out_resolve) when the
// round asks for it, when many were fixed or none is left, and after the
// passes when columns were fixed and at most half the fractional columns
// remain, or the pick's range exceeds 1, or without a pick the fractional
// values now violate their bounds. Without a pick
// the pseudo-cost score chooses within the highest priority group (the
// binary that switches its pick, when a candidate of that group, is taken
// instead), and the column goes to child creation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr int kColClassBinLinked = 3;  // column class of the up shortcut
constexpr int kTreeObjCut = 0x800;  // ZQ_IPARAM_MIP_CUTLEVEL_TREE bit: objective cuts from branching

double coefficient_sum(const bnbdata *bnb, int j) {
  double s = 0;
  const lmat *a = bnb->lp.acol;
  if (a && j < a->nvec) {
    for (int t = a->starts[j]; t < a->starts[j + 1]; ++t) s += std::fabs(a->values[t]);
    return s;
  }
  const ZQmodel *m = bnb->model;
  for (int t = m->acol_beg[j]; t < m->acol_beg[j] + m->acol_len[j]; ++t)
    s += std::fabs(m->acoef[t]);
  return s;
}

int pick_largest_column(const bnbdata *bnb, int n, const int *cols) {
  int best = -1;
  double bs = -1;
  for (int i = 0; i < n; ++i) {
    const double s = coefficient_sum(bnb, cols[i]);
    if (s > bs) {
      bs = s;
      best = i;
    }
  }
  return best;
}

// Rule 5: the candidate whose rows hold the most fixed integer neighbours,
// ties to the one sharing more rows with the column the node was branched
// on. -1 when no candidate has either.
int pick_fixed_neighbours(const bnbdata *bnb, int node, int n, const int *cols) {
  const lmat *ac = bnb->lp.acol, *ar = bnb->lp.arow;
  const Node &nd = bnb->pool.nodes[node];
  if (nd.parent < 0 || !ac || !ar) return -1;
  const int pb = (nd.mod.kind == MOD_INT_UB || nd.mod.kind == MOD_INT_LB) ? nd.mod.index : -1;
  int best = -1, bf = 0, bs = 0;
  for (int i = 0; i < n; ++i) {
    const int c = cols[i];
    int fixed = 0, shared = 0;
    for (int t = ac->starts[c]; t < ac->starts[c + 1]; ++t) {
      const int r = ac->indices[t];
      for (int e = ar->starts[r]; e < ar->starts[r + 1]; ++e) {
        const int h = ar->indices[e];
        if (h == c) continue;
        if (h == pb) ++shared;
        const int k = bnb->ip.intmap[h];
        if (k >= 0 && bnb->ip.ilb[k] == bnb->ip.iub[k]) ++fixed;
      }
    }
    if ((fixed > 0 || shared > 0) && (best < 0 || fixed > bf || (fixed == bf && shared > bs))) {
      best = i;
      bf = fixed;
      bs = shared;
    }
  }
  return best;
}

// Strong-branching frequency factor: 0 while the last strong branching was
// too costly per trial (its recorded average is halved each time, so strong
// branching comes back), else 1. The factor does not grow with the open-node
// count: a factor of 3 past 10,000 open nodes (5 past 20,000) would let full
// strong branching run three (five) times as deep just when the tree is
// large, and nearly every node of such a tree was then strong-branched (pk1
// proved on 82,600 nodes with 4.9 million simplex iterations in 192 s, against
// 302,000 nodes, 2.3 million iterations and 154 s without; the columns are
// trusted by then, and the unreliable-candidate rule still gives new ones
// their trials). Measured again on the whole miplib3 set: only pk1 and mas74
// grow past 10,000 open nodes; pk1 took 169,310 nodes and 56.6 s with the
// growing factor against 325,161 nodes and 42.2 s without, and mas74 stayed
// unproven in 300 s either way (bound 11,175 against 11,155).
int sb_frequency(bnbdata *bnb, int depth) {
  const int n = bnb->lp.n, m = bnb->lp.m;
  const double L = n > 100 * m ? 1000 : n > 50 * m ? 500 : 250;
  if (bnb->tree.sb_avg_iter > L && depth > 3) {
    bnb->tree.sb_avg_iter /= 2;
    return 0;
  }
  return 1;
}

// The main search, or a search nested under the sub-MIP kinds that branch
// like it (sub level above 1), as opposed to a sub-MIP's own tree.
bool main_search(const bnbdata *bnb) { return bnb->sub_level == 0 || bnb->sub_level > 1; }

// Full strong branching at this node. The depth and effort limits hold for
// nested searches; past them the main search still branches by full strong
// branching while some candidate's pseudo-costs are not yet trusted and the
// trials are not costly (sbf > 0), so that a column first met deep in the
// tree is judged by its trials rather than by a guess; with every candidate
// trusted the pseudo-costs decide there.
bool strong_branching_allowed(const bnbdata *bnb, int depth, int nfrac, int sbf, int n,
                              const int *cols) {
  const int SBL = bnb->strongbranchlevel;
  if (SBL <= 0) return false;
  if (bnb->lp.is_nonlinear && !bnb->lp.nlp_convex) return false;
  const bool incumbent = bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj;
  const int taken = bnb->pool.used;
  const bool deep_ok = depth < sbf * SBL || (nfrac <= 4 && !incumbent) ||
                       (taken > 100000 && taken / (bnb->open_nodes + 1) > 50 && sbf <= 1 &&
                        depth < 3 * SBL);
  const bool mostly_cont = 2 * bnb->ip.nint < bnb->lp.n;
  const bool effort = (depth > SBL / 2 && 2 * bnb->branches < bnb->lp_solves) ||
                      (depth > SBL / 3 + 1 && 3 * bnb->branches < bnb->lp_solves);
  if (deep_ok && !(mostly_cont && effort)) return true;
  return main_search(bnb) && sbf > 0 && sb_has_unreliable_candidate(bnb, n, cols);
}

int candidate_cap(const bnbdata *bnb, int node, int depth, int sbf) {
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint, SBL = bnb->strongbranchlevel;
  int cap;
  if (node == bnb->root_node && (main_search(bnb) || bnb->usecutoffobj > 1)) {
    cap = 50;
  } else {
    cap = (depth < 10 * sbf && (nint + m) / 100 > 10 * sbf && (n > 4 * m || (m < 500 && n < 10000)))
              ? 50
              : 12;
    if (5 * nint < n && sbf * SBL <= 2 * depth) cap /= 2;
    if (3 * bnb->branches < bnb->lp_solves && (bnb->open_nodes > 1000 || depth > 4)) cap /= 2;
  }
  if (depth > 3 * SBL) cap = std::min(cap, 4);
  return cap;
}

// The node's basis slot goes back when no other node uses it.
void release_node_basis(bnbdata *bnb, int node) {
  Node &nd = bnb->pool.nodes[node];
  if (nd.basis >= 0 && node_usebasic(&bnb->bpool, nd.basis) <= 0)
    node_make_basic_free(&bnb->bpool, nd.basis);
  nd.basis = -1;
}

// The pseudo-cost pick; with an incumbent (unless rule 2), a nearly integral
// pick or one with negligible pseudo-costs is picked again with the distances
// to the incumbent's values.
int plain_pick(bnbdata *bnb, int n, const int *cols, const double *fracs, const int *ints,
               double zobj, int depth) {
  int pick = node_naiveSelectVar2(n, cols, fracs, ints, bnb, nullptr, zobj, depth);
  const ZQmodel *m = bnb->model;
  if (pick < 0 || bnb->branchrule == 2 || bnb->bnb_status != BNB_INCUMBENT || !m->mipsol ||
      !m->mipsol->mip_x)
    return pick;
  const int k = bnb->ip.intmap[cols[pick]];
  const double f = std::fabs(fracs[pick]);
  const double pc = std::max(std::fabs(bnb->ip.pc_up[k]), std::fabs(bnb->ip.pc_dn[k]));
  const double gap = std::fabs(zobj - bnb->best_obj);
  if (std::min(f, 1 - f) < 0.01 || pc < (gap + 1) * 1e-6)
    pick = node_naiveSelectVar2(n, cols, fracs, ints, bnb, m->mipsol->mip_x, zobj, depth);
  return pick;
}

}  // namespace

namespace {

// Near an incumbent, the candidate whose structural estimate reaches the
// gap is branched on at once: the up candidate when it is of column class 3,
// else the down candidate, else the up one. -1 when none reaches it.
int estimate_pick(bnbdata *bnb, int n, const int *cols, double zobj) {
  if (!bnb->ip.use_alt || bnb->bnb_status != BNB_INCUMBENT || !(std::fabs(bnb->best_obj) < 1e30))
    return -1;
  int dn = -1, up = -1;
  double dv = 0, uv = 0;
  find_best_est_up_dn(bnb, n, cols, &dn, &up, &dv, &uv);
  const double gap = std::fabs(zobj - bnb->best_obj);
  const bool up_reaches = up >= 0 && gap <= uv;
  if (up_reaches && bnb->lp.colclass && bnb->lp.colclass[cols[up]] == kColClassBinLinked) return up;
  if (dn >= 0 && gap <= dv) return dn;
  return up_reaches ? up : -1;
}

// The column named by the switching link of column x, or -1.
int switching_partner(const bnbdata *bnb, int x) {
  if (!bnb->sb_link_col) return -1;
  const int v = bnb->sb_link_col[x], n = bnb->lp.n;
  if (v <= 0) return -1;
  return v > n ? v - n - 1 : v - 1;
}

// Outcome of the general path before child creation.
enum class step_end { branch, resolve, finished };

// Candidate fixing by implications (general path): a node with many fixings,
// or none left to branch on, is solved again; an infeasible one closes.
step_end fix_candidates(bnbdata *bnb, int node, int &n, int *cols, double *fracs, int *ints,
                        bool use_sb, int *err) {
  int changed = 0;
  const int r = check_fixe_fracs(bnb, &n, cols, fracs, ints, node, &changed);
  if (r == -2) {
    *err = ZQERR_OUT_OF_MEMORY;
    return step_end::finished;
  }
  if (r == -1) {
    release_node_basis(bnb, node);
    return step_end::finished;
  }
  if ((r >= 21 || (r > 1 && n < 4 * r) || (r >= 11 && r <= 20 && use_sb)) && changed &&
      bnb->pool.used < 100000)
    return step_end::resolve;
  if (n == 0) return step_end::resolve;
  return step_end::branch;
}

// Strong-branching passes over the priority groups. Returns the chosen list
// position (or -1 for the plain choice over *group_start..n-1). The
// candidates a round fixed or settled leave the list (n shrinks with them);
// *fixed tells whether a round fixed columns.
int strong_passes(bnbdata *bnb, int node, int &n, int *cols, double *fracs, int *ints, bool use_sb,
                  int cap, sb_result *sb, bool *sb_used, step_end *end, int *err,
                  int *group_start, sb_log *log, int nfrac0, bool *fixed) {
  *group_start = 0;
  for (int mode = 0; n > 0; ++mode) {
    int c = 0, k = 0;
    put_maxpri_end(n, cols, fracs, ints, bnb->prio, &c, &k, bnb, mode);
    *group_start = n - c;
    if (use_sb && c < n && c <= 5 && mode == 0 && n <= 10) c = n, *group_start = 0;
    if (k > 0) {
      *end = step_end::resolve;
      return -1;
    }
    if (c == 1) return n - 1;
    if (c <= 0) return -1;
    // Where strong branching is not allowed, a cheap round (mode 2, a small
    // cap) still gives never-observed columns their first pseudo-costs.
    const int sb_mode = use_sb ? 1 : 2;
    const int sb_cap = use_sb ? cap : (main_search(bnb) && bnb->strongbranchlevel > 0 ? 4 : 0);
    if (!use_sb && (sb_cap <= 0 || (bnb->lp.is_nonlinear && !bnb->lp.nlp_convex))) return -1;
    int finished = 0, resolve = 0, kept = c, settled = 0;
    const int g = n - c;
    const int status0 = bnb->bnb_status;
    const double best0 = bnb->best_obj;
    const int pick = node_strong_branch(bnb, node, c, cols + g, fracs + g, ints + g, sb_cap, sb,
                                        &finished, err, &resolve, mode == 0 ? 1 : 0, log, sb_mode,
                                        nfrac0, &kept, &settled);
    if (*err) return -1;
    if (finished) {
      release_node_basis(bnb, node);
      *end = step_end::finished;
      return -1;
    }
    if (kept + settled < c) *fixed = true;
    if (resolve || sb_wants_resolve(bnb, node, c, kept, settled) ||
        bnb->bnb_status != status0 || bnb->best_obj != best0) {
      *end = step_end::resolve;
      return -1;
    }
    // The round's candidates that are left stay at the list's end.
    n = g + kept;
    if (kept > 0) {
      if (pick < 0) return -1;  // the pseudo-cost choice over the kept ones
      *sb_used = true;
      return g + pick;
    }
    if (!use_sb) return -1;
    // Nothing kept in this group: the next group's turn.
  }
  return -1;
}

// After the passes: the node is solved again when no candidate is left, or
// when the rounds fixed columns, fewer candidates remain than the node had
// and either the fractional columns' values now violate their bounds by 0.01
// or more in sum with no column chosen, or at most half the candidates
// remain, or the chosen column's integer range exceeds 1.
bool resolve_after_passes(const bnbdata *bnb, int n, int n0, const int *cols0, const double *x0,
                          bool fixed, int pick_col) {
  if (n == 0) return true;
  if (!fixed || n >= n0) return false;
  if (2 * n <= n0) return true;
  if (pick_col >= 0) {
    const int k = bnb->ip.intmap[pick_col];
    return k >= 0 && static_cast<double>(bnb->ip.iub[k]) - bnb->ip.ilb[k] > 1;
  }
  double s = 0;
  for (int i = 0; i < n0; ++i) {
    const int k = bnb->ip.intmap[cols0[i]];
    const double v = x0[i];
    if (k < 0)
      s += std::fabs(v);
    else
      s += std::max(0.0, bnb->ip.ilb[k] - v) + std::max(0.0, v - bnb->ip.iub[k]);
  }
  return s >= 0.01;
}

// The node's reduced costs become the search's saved ones for reduced-cost
// fixing in the tree, when its relaxation is dual feasible and its dual
// objective holds for the model's rows alone.
void keep_reduced_costs(bnbdata *bnb) {
  if (bnb->redcostfix_cutoff_tree > 0) keep_relax_duals(bnb);
}

}  // namespace

// The branching candidates among the n listed ones, whose last c are only
// weakly fractional. In block mode only the current block's columns stay
// (the weak count is taken again). When more than five weakly fractional
// candidates stand behind more than five listed ones and at least one
// clearly fractional one, the weak ones leave the list: the choice is made
// among the clearly fractional columns.
int branch_candidates(const bnbdata *bnb, int *cols, int n, int c) {
  if (c < 0 || c > n) c = 0;
  const int first = n - c;
  const int kept_first = bnb_block_keep_current(bnb, cols, first);
  const int kept_weak = bnb_block_keep_current(bnb, cols + first, c);
  if (kept_first != first)
    for (int t = 0; t < kept_weak; ++t) cols[kept_first + t] = cols[first + t];
  n = kept_first + kept_weak;
  c = kept_weak;
  if (c < n && n > 5 && c > 5) n -= c;
  return n;
}

// Solved again when many columns were fixed (with a tree not yet large, or
// at the top node), at the top node when more than one was, or when no
// candidate is left.
bool sb_wants_resolve(const bnbdata *bnb, int node, int c, int t, int l) {
  const bool top = node == bnb->root_node;
  if (t + l + 10 < c && t > 1) return bnb->pool.used < 100000 || (top && t + l + 1 < c);
  return (top && t + l + 1 < c) || t == 0;
}

int node_branchandSpawnChildren(int node, bnbdata *bnb, int *out_resolve, int /*flag*/,
                                int *out_finished, int /*flag2*/) {
  *out_resolve = 0;
  *out_finished = 0;
  const double *x = bnb->relax.x;
  int *cols = bnb->tree.cand_cols, *ints = bnb->tree.cand_ints;
  double *fracs = bnb->tree.cand_fracs;
  if (!x || !cols) return 0;
  int nsecond = 0, nfixfrac = 0;
  int n = ipdata_x_vio_list(&bnb->ip, x, cols, &nsecond, &nfixfrac, 0, bnb->inttol, bnb->relinttol);
  n = branch_candidates(bnb, cols, n, nsecond);
  if (n <= 0) return 0;
  ipdata_compute_fracs(&bnb->ip, x, &n, cols, ints, fracs, 0);
  node_calculate_psoudo_estimates(bnb, n, cols, x);
  const int nfrac0 = n;
  const double zobj = bnb->relax.obj;
  const int depth = bnb->pool.nodes[node].depth;
  const int sbf = sb_frequency(bnb, depth);
  const bool use_sb = strong_branching_allowed(bnb, depth, nfrac0, sbf, n, cols);
  int pick = -1, err = 0, group = 0;
  if (bnb->branchrule == 4) pick = pick_largest_column(bnb, n, cols);
  if (bnb->branchrule == 5) pick = pick_fixed_neighbours(bnb, node, n, cols);
  sb_result sb{};
  bool sb_used = false;
  sb_log log;  // candidates whose two trials were solved
  if (bnb->branchrule != 4 && pick < 0 && !use_sb) pick = estimate_pick(bnb, n, cols, zobj);
  if (bnb->branchrule != 4 && pick < 0) {
    // The clique statistics of the candidates (setup_clique_frac_reduced)
    // are left to a reader that needs them: no step of the branching reads
    // them, and filling them costs a pass over every column and GUB row.
    // The fractional columns with their values, before any fixing.
    std::vector<int> cols0(cols, cols + n);
    std::vector<double> x0(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x0[static_cast<size_t>(i)] = x[cols[i]];
    step_end end = fix_candidates(bnb, node, n, cols, fracs, ints, use_sb, &err);
    bool fixed = false;
    if (end == step_end::branch)
      pick = strong_passes(bnb, node, n, cols, fracs, ints, use_sb,
                           candidate_cap(bnb, node, depth, sbf), &sb, &sb_used, &end, &err, &group,
                           &log, nfrac0, &fixed);
    if (err) return err;
    if (end == step_end::branch &&
        resolve_after_passes(bnb, n, nfrac0, cols0.data(), x0.data(), fixed,
                             pick >= 0 ? cols[pick] : -1))
      end = step_end::resolve;
    if (end == step_end::resolve) {
      *out_resolve = 1;
      return 0;
    }
    if (end == step_end::finished) {
      *out_finished = 1;
      return 0;
    }
  }
  if (pick < 0 && n > group) {
    pick = plain_pick(bnb, n - group, cols + group, fracs + group, ints + group, zobj, depth);
    if (pick >= 0) pick += group;
    // The binary that switches the chosen column is branched on instead
    // when it is a candidate of the same group.
    const int y = pick >= 0 ? switching_partner(bnb, cols[pick]) : -1;
    for (int i = group; y >= 0 && i < n; ++i)
      if (cols[i] == y) {
        pick = i;
        break;
      }
  }
  if (pick < 0) return 0;
  if (bnb->branchrule != 4) keep_reduced_costs(bnb);
  // The root's strong-branching results may give an objective cut; the root
  // is then solved again.
  if (log.count > 0 && (bnb->cutlevel_tree & kTreeObjCut)) {
    const int r = add_obj_cut(bnb, node, &log, cols[pick], depth, zobj);
    if (r == 1) {
      *out_resolve = 1;
      return 0;
    }
    if (r) return r;
  }
  return do_the_branch(bnb, node, fracs[pick], zobj, nfrac0, cols[pick], ints[pick],
                       sb_used ? &sb : nullptr, 1);
}

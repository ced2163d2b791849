// Dealing open nodes over slaves and folding slaves back into the master.
//
// The master's open nodes are sorted (best bound first) and dealt in a
// serpentine, so that every slave gets a mix of promising and poor nodes;
// each slave starts as a full copy of the master and drops the nodes that
// are not its own. Between rounds the slaves' bounds, counters and
// incumbents are folded into the master (an incumbent goes through the
// master's own incumbent update on the calling thread, so cutoff, log line
// and the host's MIP callback are the master's), and the master's cutoff and
// incumbent go back to every slave. A model copy starts without the
// source's basis, so the basis the source's model holds is loaded into the
// copy's: the copy's first node then goes on from the relaxation the
// source solved last, as the source itself would (a cold start there gave
// every slave a different first vertex, branching and tree).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/para/para.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kSyncSource = 0;  // source code of slave incumbents in the master's log

bool has_incumbent_status(const bnbdata *b) {
  return b->bnb_status == BNB_INCUMBENT || b->bnb_status == BNB_OPTIMAL ||
         b->bnb_status == BNB_TOL_MET;
}

std::vector<para_node_entry> open_entries(const bnbdata *b) {
  std::vector<para_node_entry> e;
  auto add = [&](int k) {
    const Node &u = b->pool.nodes[k];
    e.push_back({k, u.bound, 0, u.depth, u.nfrac});
  };
  for (int t = 0; t < b->nlocal; ++t) add(b->dive[t]);
  for (int t = 0; t < b->nbacktrack; ++t) add(b->backtrack[t]);
  for (int t = 0; t < b->heap.count; ++t) add(b->heap.slots[t]);
  for (int t = 0; t < b->heap.delay_count; ++t) add(b->heap.delay[t].node);
  return e;
}

// The node leaves this tree (with the ancestors that die with it).
int drop_node(bnbdata *b, int node) {
  b->pool.nodes[node].bound = BNB_INF;
  return node_fathom_dead(node, b);
}

// Removes from b every entry not owned by `keep`, then prunes.
int keep_only(bnbdata *b, const std::vector<para_node_entry> &e, int keep) {
  for (const para_node_entry &x : e)
    if (x.owner != keep)
      if (int rc = drop_node(b, x.node)) return rc;
  b->open_nodes = bnb_para_num_active_node(b);
  return bnb_prune_treebds(b);
}

// Splits source slave s into the empty slot d: d keeps side 0, s side 1.
int split_one(para_slot &s, para_slot &d) {
  d.prof_target = s.prof_target;  // the master's model, not the source slave's
  d.eval = s.eval;                // one evaluator lock for every slave of the search
  if (int rc = bnb_para_copy_b(s.b, &d)) return rc;
  para_take_basis(s.b, d.b);
  std::vector<para_node_entry> e = open_entries(s.b);
  std::qsort(e.data(), e.size(), sizeof(para_node_entry), SortNode);
  para_serpentine(e.data(), static_cast<int>(e.size()), 2);
  if (int rc = keep_only(d.b, e, 0)) return rc;
  return keep_only(s.b, e, 1);
}

}  // namespace

int SortNode(const void *a, const void *b) {
  const auto *x = static_cast<const para_node_entry *>(a);
  const auto *y = static_cast<const para_node_entry *>(b);
  if (x->bound < y->bound) return -1;
  if (x->bound > y->bound) return 1;
  if (x->nfrac > y->nfrac) return -1;
  if (x->nfrac < y->nfrac) return 1;
  if (x->depth < y->depth) return -1;
  if (x->depth > y->depth) return 1;
  return 0;
}

void para_serpentine(para_node_entry *e, int count, int owners) {
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    for (int k = 0; k < owners && lo <= hi; ++k) e[lo++].owner = k;
    for (int k = owners - 1; k >= 0 && lo <= hi; --k) e[hi--].owner = k;
  }
}

int bnb_para_num_active_node(const bnbdata *b) {
  if (!b) return 0;
  const ::heap &h = (b->ntrees > 0 && b->tree_heaps && b->cur_tree >= 0)
                        ? b->tree_heaps[b->cur_tree]
                        : b->heap;
  return h.count + std::max(h.delay_count, 0) + b->nlocal + b->nbacktrack;
}

void para_take_basis(const bnbdata *from, bnbdata *to) {
  const bool in_model = from->start_state == START_IN_PLACE ||
                        from->start_state == START_USABLE ||
                        from->start_state == START_INSTALLED;
  const ZQmodel *fm = from->model;
  ZQmodel *tm = to->model;
  const ZQsol *s = fm->sol;
  const int rows = model_solution_rows(fm);
  bool ok = in_model && s && s->cbas && s->rbas && s->basic_status != ZQ_STATUS_UNLOADED &&
            s->ncols >= fm->nvars && s->nrows_alloc >= rows && tm->nvars == fm->nvars &&
            model_solution_rows(tm) == rows;
  ok = ok && ZQloadBasis(tm, s->cbas, s->rbas) == 0;
  if (!ok) {
    // Nothing in the copy's model to go on from: its next node loads the
    // basis stored with that node.
    to->start_state = START_NONE;
    return;
  }
  const auto *fp = static_cast<const cutpool *>(fm->mip->cutpool);
  auto *tp = static_cast<cutpool *>(tm->mip->cutpool);
  if (fp && tp) tp->basis_cuts = std::min(fp->basis_cuts, tp->ncuts);
}

void para_take_baselines(para_slot &s, bool with_open) {
  const bnbdata *b = s.b;
  if (!b) return;
  para_base &p = s.base;
  p.lp_solves = b->lp_solves, p.branches = b->branches;
  p.iter_sim = b->iter_sim, p.iter_ipm = b->iter_ipm, p.iter_nlp = b->iter_nlp;
  p.cnt_a = b->cnt_a, p.cnt_b = b->cnt_b, p.cnt_c = b->cnt_c;
  p.submip_work = b->submip_work;
  if (with_open) p.open = bnb_para_num_active_node(b);
}

int bnb_para_split_master_tree(bnbdata *M, para_slot *slots, int n) {
  std::vector<para_node_entry> e = open_entries(M);
  std::qsort(e.data(), e.size(), sizeof(para_node_entry), SortNode);
  para_serpentine(e.data(), static_cast<int>(e.size()), n);
  for (int k = 0; k < n; ++k)
    if (slots[k].b)
      if (int rc = keep_only(slots[k].b, e, k)) return rc;
  return 0;
}

int bnb_para_split_slave_tree(bnbdata *M, para_slot *slots, int n, int *parent) {
  (void)M;
  for (int k = 0; k < n; ++k) parent[k] = -1;
  for (int d = n - 1; d >= 0; --d) {
    if (slots[d].b) continue;
    int best = -1, most = 1;
    for (int k = 0; k < n; ++k)
      if (slots[k].b && bnb_para_num_active_node(slots[k].b) > most)
        best = k, most = bnb_para_num_active_node(slots[k].b);
    if (best < 0) break;  // no tree with two nodes left
    if (int rc = split_one(slots[best], slots[d])) return rc;
    parent[d] = parent[best] != -1 ? parent[best] : best;
  }
  for (int k = 0; k < n; ++k) para_take_baselines(slots[k], true);
  return 0;
}

namespace {

// The time spent in relaxation solves that the log shows: every slave's
// clock started from the master's, so the longest one stands for the
// search (hundredths of a second, as the log counts them).
void fold_lp_time(bnbdata *M, const para_slot *slots, int n) {
  int32_t best = lt_get_hsec(M->opt_time);
  for (int k = 0; k < n; ++k) {
    const bnbdata *b = slots[k].b;
    if (b && lt_get_hsec(b->opt_time) > 0 && lt_get_hsec(b->opt_time) > best)
      best = lt_get_hsec(b->opt_time), M->opt_time = b->opt_time;
  }
}

// The objective and primal infeasibility of the master model's continuous
// solution are those of the first slave that has one.
void fold_solution_block(bnbdata *M, const para_slot *slots, int n) {
  ZQsol *ms = M->model->sol;
  if (!ms) return;
  for (int k = 0; k < n; ++k) {
    const ZQsol *bs = slots[k].b ? slots[k].b->model->sol : nullptr;
    if (!bs) continue;
    ms->pobj = bs->pobj, ms->pinfeas = bs->pinfeas;
    return;
  }
}

}  // namespace

int bnb_para_sync1(bnbdata *M, para_slot *slots, int n) {
  const double s = bnb_sense(M);
  double bound = BNB_INF, cap = BNB_INF, cut = BNB_INF;
  int open = 0;
  for (int k = 0; k < n; ++k) {
    bnbdata *b = slots[k].b;
    if (!b) continue;
    const para_base &p = slots[k].base;
    M->lp_solves += b->lp_solves - p.lp_solves, M->branches += b->branches - p.branches;
    M->iter_sim += b->iter_sim - p.iter_sim, M->iter_ipm += b->iter_ipm - p.iter_ipm;
    M->iter_nlp += b->iter_nlp - p.iter_nlp;
    M->cnt_a += b->cnt_a - p.cnt_a, M->cnt_b += b->cnt_b - p.cnt_b, M->cnt_c += b->cnt_c - p.cnt_c;
    // The slaves' nested searches count in the master's work as they count
    // in the slaves' (the heuristics' budgets read it).
    M->submip_work += b->submip_work - p.submip_work;
    para_take_baselines(slots[k], false);
    const int a = bnb_para_num_active_node(b);
    open += a;
    if (a > 0) bound = std::fmin(bound, b->best_bound);
    if (b->bnb_status != BNB_INFEASIBLE) {
      cap = std::fmin(cap, b->outer_bound);
      cut = std::fmin(cut, b->cutoff);
    }
  }
  if (cap < BNB_INF) M->outer_bound = std::fmin(M->outer_bound, cap);
  fold_lp_time(M, slots, n);
  fold_solution_block(M, slots, n);
  // The last node relaxation the master reports is the last slave's.
  for (int k = n - 1; k >= 0; --k) {
    const ZQmipsol *bs = slots[k].b ? slots[k].b->model->mipsol : nullptr;
    if (!bs || !M->model->mipsol) continue;
    M->model->mipsol->last_branch_status = bs->last_branch_status;
    M->model->mipsol->last_branch_obj = bs->last_branch_obj;
    break;
  }
  // Slave incumbents, best first, through the master's own update.
  int status = 0;
  for (;;) {
    int pick = -1;
    double best = has_incumbent_status(M) ? s * M->best_obj : BNB_INF;
    for (int k = 0; k < n; ++k) {
      const bnbdata *b = slots[k].b;
      if (b && has_incumbent_status(b) && b->inc_x && s * b->best_obj < best)
        pick = k, best = s * b->best_obj;
    }
    if (pick < 0) break;
    const bnbdata *b = slots[pick].b;
    const double before = M->best_obj;
    int st = 0;
    bnb_update_ipsol(M, b->inc_x, -1, 1, 1, b->best_obj, -1.0, &st, kSyncSource);
    if (st && !status) status = st;
    if (M->best_obj == before) break;  // the master refused it: nothing better to take
  }
  if (cut < M->cutoff) M->cutoff = cut;
  M->open_nodes = open;
  // The least bound of any open node bounds the whole search again.
  if (bound < BNB_INF) {
    const double b = std::fmax(bound, M->best_bound);
    const int rc = bnb_update_global_bound(M, nullptr, 0, 0, 4, b, -1.0);  // polls the host
    if (rc && !status) status = rc;
  }
  return status;
}

void bnb_para_sync2(bnbdata *M, para_slot *slots, int n) {
  const double s = bnb_sense(M);
  const ZQmipsol *ms = M->model->mipsol;
  for (int k = 0; k < n; ++k) {
    bnbdata *b = slots[k].b;
    if (!b) continue;
    b->cutoff = std::fmin(b->cutoff, M->cutoff);
    if (has_incumbent_status(M) &&
        (!has_incumbent_status(b) || s * b->best_obj > s * M->best_obj) && M->inc_x) {
      b->bnb_status = BNB_INCUMBENT;
      b->best_obj = M->best_obj;
      b->has_incumbent = 1;
      const int nc = b->model->nvars;
      if (!b->inc_x)
        b->inc_x = static_cast<double *>(std::calloc(static_cast<size_t>(nc + 1), sizeof(double)));
      if (b->inc_x) std::memcpy(b->inc_x, M->inc_x, sizeof(double) * static_cast<size_t>(nc));
      ZQmipsol *bs = b->model->mipsol;
      if (ms && bs) {
        bs->mip_obj = ms->mip_obj, bs->MIPstatus = ms->MIPstatus;
        if (ms->mip_x && bs->mip_x)
          std::memcpy(bs->mip_x, ms->mip_x, sizeof(double) * static_cast<size_t>(nc));
      }
      bnb_rec_cost_fixing_ini(b, 1, nullptr);
    }
    para_take_baselines(slots[k], false);
  }
}

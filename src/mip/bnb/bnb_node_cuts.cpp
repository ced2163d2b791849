// The node cut loop: what happens to a node's relaxation between its solve
// and the outcome step. check_sol_add_cuts turns slack rows into equalities
// where the root duals allow it, ages the pooled cuts, drops a node whose
// objective cannot beat the incumbent, counts the node's free columns for the
// node loop's enumeration decisions, builds the branching candidate list,
// tries the rounding heuristics, repairs doubtful solves (cold start, then the
// barrier method, then "undecided"), reactivates violated pooled cuts, runs
// the cut rounds (at the tree's top node, at selected shallow nodes, the
// cheap pass elsewhere) with a re-solve after each, and finally makes slack
// cuts inactive. Every re-solve leaves its status in the caller's word, so
// the caller sees the node's final status.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/cuts/cuts.h"
#include "mip/heur/heur.h"
#include "mip/pool/cutpool.h"
#include "mip/probe/probe.h"
#include "mip/tighten/tighten.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "tarvo.h"

namespace {

bool working(int st) {
  return st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_UNRELIABLE;
}
bool solved(int st) { return st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL; }
bool top_search(const bnbdata *bnb) { return bnb->sub_level == 0 || bnb->sub_kind > 1; }

// State of one call.
struct cut_pass {
  bnbdata *bnb;       // the search
  int *status;        // caller's status word
  node_cut_out *out;  // census and candidate counts
  double time_limit;  // handed to every re-solve
  int node;           // the node being processed
  int depth;          // its depth
  int k;              // cut rounds and repair re-solves of this call
  bool reload;        // the relaxation snapshot must be loaded again
  bool cold_retry;    // the cold retry of an integral point was used
  double p0;          // objective before the last top cut round
  double gap;         // |relaxation - incumbent| (1e30 without one)
  int pooled_at_entry;  // pooled cuts when the call began
  double best;          // best objective when the call began (the cutoff objective's too)
  int fixfrac;        // fixed integer columns with a fractional value
};

void resolve(cut_pass &P) {
  bnbdata *bnb = P.bnb;
  bnb_optimizeLP(bnb, P.status, 4, bnb_get_globalbound_opt(bnb), 1);
  P.reload = true;
}

// Loads the snapshot when a re-solve left it stale; 0 or an error code.
int load(cut_pass &P) {
  if (!P.reload) return 0;
  if (int rc = solution_load(&P.bnb->relax, P.bnb, 1, nullptr)) {
    P.out->stop = 1;
    return rc;
  }
  P.reload = false;
  return 0;
}

// Probing while the tree's root is processed (the tree not split): its
// fixings hold for the whole search, and a change asks for a re-solve. A
// fixing that proves the root empty ends it as infeasible.
int root_probing(cut_pass &P) {
  bnbdata *bnb = P.bnb;
  if (bnb->ntrees > 0 || P.node < 0 || P.node != bnb->root_node ||
      !(bnb->prelevel_tree & TIGHT_PROBE))
    return 0;
  if (int rc = load(P)) return rc;
  int count = 0, err = 0, st = -1;
  const int changed = bnb_do_probe(bnb, 1, 1, 0, 1, &count, &err, &st);
  if (err) return err;
  if (count < 0) *P.status = RLX_INFEASIBLE;
  else if (changed > 0) resolve(P);
  return 0;
}

// Number of nonzeros of column j in the working model.
int column_length(const bnbdata *bnb, int j) {
  const ZQmodel *m = bnb->model;
  if (bnb->lp.acol) return bnb->lp.acol->starts[j + 1] - bnb->lp.acol->starts[j];
  if (!m->acol_beg) return 0;
  return m->acol_len ? m->acol_len[j] : m->acol_beg[j + 1] - m->acol_beg[j];
}

// Step 5: census of the free columns and the enumeration flag. The counts
// are kept in locals and the arrays read once: the loop runs at every node
// over every column.
void census(cut_pass &P) {
  bnbdata *bnb = P.bnb;
  node_cut_out &o = *P.out;
  o.enum_ok = 0;
  int nbinfree = 0, ngen = 0, ncont = 0, nfixshift = 0;
  std::vector<int> singles;
  const int n = bnb->lp.n;
  const int *intmap = bnb->ip.intmap, *ilb = bnb->ip.ilb, *iub = bnb->ip.iub;
  const double *lb = bnb->lb, *ub = bnb->ub;
  const int *starts = bnb->lp.acol ? bnb->lp.acol->starts : nullptr;
  for (int j = 0; j < n; ++j) {
    const int k = intmap[j];
    if (k < 0) {
      if (lb[j] == ub[j]) continue;
      if ((starts ? starts[j + 1] - starts[j] : column_length(bnb, j)) == 1)
        singles.push_back(j);
      else
        ++ncont;
      continue;
    }
    const int l = ilb[k], u = iub[k];
    if (l == u) {
      if (ub[j] - lb[j] == 1) ++nfixshift;
    } else if (l == u - 1) {
      ++nbinfree;
    } else if ((starts ? starts[j + 1] - starts[j] : column_length(bnb, j)) == 1) {
      singles.push_back(j);
    } else {
      ++ngen;
    }
  }
  o.nbinfree = nbinfree, o.ngen = ngen, o.ncont = ncont, o.nfixshift = nfixshift;
  if (bnb->simple_enum) {
    o.enum_ok = 1;
  } else if (o.ngen == 0 && o.ncont == 0) {
    // No row may hold the nonzeros of two single-entry columns.
    std::vector<char> row_seen(static_cast<size_t>(bnb->lp.m) + 1, 0);
    o.enum_ok = 1;
    for (int j : singles) {
      if (!bnb->lp.acol) break;
      const int i = bnb->lp.acol->indices[bnb->lp.acol->starts[j]];
      if (row_seen[i]++) {
        o.enum_ok = 0;
        break;
      }
    }
  }
  if (bnb->bnb_status == BNB_INCUMBENT) P.gap = std::fabs(bnb->relax.obj - bnb->best_obj);
}

// Step 6: the branching candidate list; returns the fixed-but-fractional count.
void candidates(cut_pass &P) {
  bnbdata *bnb = P.bnb;
  node_cut_out &o = *P.out;
  o.c = o.e = 0;
  int v = 0;
  const ZQsol *sol = bnb->model->sol;
  int nfrac;
  if (!bnb->lp.is_nonlinear && sol && sol->cbas && sol->ncols >= bnb->lp.n) {
    nfrac = ipdata_x_vio_list_basis(&bnb->ip, sol->cbas, bnb->relax.x, bnb->ip.frac_cols, &o.c,
                                    &o.e, bnb->inttol, bnb->relinttol, &v);
  } else {
    nfrac = ipdata_x_vio_list(&bnb->ip, bnb->relax.x, bnb->ip.frac_cols, &o.c, &v, 0, bnb->inttol,
                              bnb->relinttol);
  }
  bnb->ip.nfrac = nfrac;
  P.fixfrac = v;
}

// After a rounding incumbent: fixing against the new cutoff and pruning.
// Returns true when the call is to return (tree_done).
bool after_rounding_incumbent(cut_pass &P, bool *resolve_wanted) {
  bnbdata *bnb = P.bnb;
  int fathomed = 0;
  const int r = bnb_rec_cost_fixing_ini(bnb, 1, &fathomed);
  if (r < 0) P.out->tree_done = 1;
  *resolve_wanted = r > 0;
  bnb_prune_treebds(bnb);
  bnb->root_incumbents = 0;
  return P.out->tree_done != 0;
}

// Grows one of the search's rounding work areas to at least len entries
// (by half again, so that the rows the cut rounds add do not regrow it at
// every node); false when out of memory, the area then as it was.
template <typename T>
bool reserve_area(T *&area, int &cap, int len) {
  if (cap >= len) return true;
  const long want = std::max<long>(len, static_cast<long>(cap) + cap / 2);
  void *p = std::realloc(area, static_cast<size_t>(want) * sizeof(T));
  if (!p) return false;
  area = static_cast<T *>(p);
  cap = static_cast<int>(want);
  return true;
}

// One rounding try of the relaxation point over the candidate list (the row
// slacks are recomputed over the working rows). The work areas belong to the
// search, so no node allocates. They are handed over as the last try left
// them: every rounding writes a part of its work before it reads it (the
// same entry rounds in the search's shared work areas for the pump and the
// root loop), and the scratch marks that must start at zero live in the
// rounding's own view.
int round_point(cut_pass &P, int nlist, int nnear, int nextra, int code, int *found) {
  bnbdata *bnb = P.bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  const int all = nlist + nnear + nextra;
  const int dlen = 4 * n + 2 * m + 16, ilen = 2 * bnb->ip.nint + 2 * m + 4 * n + 6 * all + 16;
  if (!reserve_area(bnb->round_dwork, bnb->round_dwork_len, dlen) ||
      !reserve_area(bnb->round_iwork, bnb->round_iwork_len, ilen)) {
    *found = 0;
    return ZQERR_OUT_OF_MEMORY;
  }
  return bnb_try_round_solution(bnb, bnb->relax.x, nullptr, 0, nlist, nnear, bnb->relax.obj, nextra,
                                bnb->ip.frac_cols, found, bnb->round_iwork, bnb->round_dwork, ilen,
                                dlen, 20, code);
}

// Step 7: rounding; sets *again (re-solve wanted) and *done (tree_done).
// Returns an error code.
int rounding(cut_pass &P, bool *again, bool *done) {
  bnbdata *bnb = P.bnb;
  node_cut_out &o = *P.out;
  *again = *done = false;
  int found = 0;
  if (bnb->ip.nfrac == 0) {
    if (*P.status == RLX_UNRELIABLE) {
      bnb->ip.nfrac = o.e, o.e = 0;
      if (bnb->ip.nfrac == 0) return 0;
    } else {
      if (P.fixfrac < 1) return 0;
      const int rc = round_point(P, 0, o.c, o.e, 1001, &found);
      if (found) {
        *done = after_rounding_incumbent(P, again);
      } else if (!bnb->lp.is_nonlinear && !P.cold_retry) {
        P.cold_retry = true, *again = true, bnb->start_state = START_NONE;
      }
      bnb->ip.nfrac = -1;
      return rc;
    }
  }
  if (bnb->heulevel < 1) return 0;
  const int rc = round_point(P, bnb->ip.nfrac, o.c, o.e, 1002, &found);
  if (found) *done = after_rounding_incumbent(P, again);
  return rc;
}

// Step 9b: the repair ladder of a doubtful solve. false when the node is
// given up (status 20) or on an error (*err).
bool repair(cut_pass &P, int *err) {
  bnbdata *bnb = P.bnb;
  if (P.k >= 2) {
    *P.status = RLX_UNDECIDED;
    return false;
  }
  bnb->start_state = START_NONE;
  // A point that breaks the node's integer bounds (a fixed column at a
  // fractional value) may come of a bound the working model never got: the
  // integer bounds are written to it before the new solve.
  if (P.k == 0 && bnb_stale_int_columns(bnb, bnb->relax.x) > 0)
    if ((*err = bnb_push_int_bounds(bnb))) return false;
  if (P.k == 0) {
    if (bnb->lp_flag2 == 0) bnb->lp_flag2 = 1;
    resolve(P);
  } else {
    bnb->lp_flag2 = 2;
    const int saved = bnb->topopt;
    bnb->topopt = 3;
    resolve(P);
    bnb->topopt = saved;
  }
  ++P.k;
  return true;
}

// Step 11: top cut rounds at the tree root; true when another pass follows.
bool top_cuts(cut_pass &P, int node_pass, int *err) {
  bnbdata *bnb = P.bnb;
  if (bnb->ip.nfrac < 1 || bnb->cutlevel_top == 0 || P.node != bnb->root_node || node_pass >= 5)
    return false;
  const double z = bnb->relax.obj, d = std::fabs(z - P.p0);
  if (P.k > 0 && d <= 0.01 * (std::fabs(P.p0) + 1) &&
      (bnb->sub_level != 0 || P.gap >= BNB_INF || d <= 0.05 * P.gap))
    return false;
  P.p0 = z;
  int added = 0, reserve = 0;
  const int room = std::max(20, bnb->max_cuts - cp_num_cuts(bnb->model));
  const int changed =
      bnb_add_cuts_top(bnb, &added, &reserve, room, bnb->nscuts, std::min(10, bnb->maxcutpass_top),
                       bnb->cutlevel_top, err, P.status, 1);
  if (*err || !changed) return false;
  P.reload = false;
  ++P.k;
  return true;
}

// Step 12a: whether the tree cut rounds run at this node.
bool tree_cut_test(cut_pass &P) {
  bnbdata *bnb = P.bnb;
  const double z = bnb->relax.obj, s = bnb_sense(bnb);
  const double best = P.best, q = std::fabs(bnb->best_bound * s - z);
  const int D = P.depth;
  const double room =
      std::max(10.0, std::trunc((bnb->cuts_at_open + bnb->lp.m) * bnb->addcutper_tree));
  const bool far =
      std::fabs(best - z) > 1e-3 * (std::fabs(best) + 1) || q < 0.1 * (std::fabs(z) + 1);
  const bool shallow = (D < bnb->cutdepth && bnb->own_lp_solves < 100000) ||
                       (bnb->cutfreq && D % bnb->cutfreq == 0 && q < 0.001 * (std::fabs(z) + 1)) ||
                       (2 * D < 3 * bnb->cutdepth && q < 1e-6 * (std::fabs(z) + 1));
  const double nb = bnb->pool.nodes[P.node].bound * s;
  return P.node != bnb->root_node && bnb->maxcutpass_tree > 0 &&
         P.pooled_at_entry - bnb->cuts_at_open < room &&
         (P.out->nbinfree > 13 || P.out->enum_ok == 0) &&
         (std::fabs(best - z) > 1e-5 * (std::fabs(best) + 1) || D < 3) && shallow &&
         top_search(bnb) && std::fabs(nb - z) < 1e-4 * (std::fabs(z) + 1) && far;
}

constexpr int kEnumHeuFracMax = 20;     // fractional columns at most for the node enumeration
constexpr int kEnumHeuFracFew = 10;     // "few" fractional columns
constexpr int kEnumHeuMinBin = 10;      // free binary-range columns it needs
constexpr int kEnumHeuRowShare = 10;    // or fewer fractional columns than rows / this
constexpr int kEnumHeuFreqMin = 100;    // least spacing of the depth rule

// Step 12d: the binary enumeration heuristic at a shallow node; true when
// another pass follows (bounds changed).
bool node_enumeration(cut_pass &P, int *err) {
  bnbdata *bnb = P.bnb;
  const int nf = bnb->ip.nfrac, D = P.depth, mode = bnb->enum_heumode;
  if ((mode != 4 && mode != 2) || nf >= kEnumHeuFracMax || P.out->nbinfree <= kEnumHeuMinBin ||
      !bnb->simple_enum || !(nf < kEnumHeuFracFew || nf < bnb->lp.m / kEnumHeuRowShare))
    return false;
  if (!(D < bnb->cutdepth ||
        (bnb->cutfreq && D % std::max(kEnumHeuFreqMin, bnb->cutfreq) == 0)))
    return false;
  int verdict = 0, filed = 0;
  const int changed = bnb_try_simple_enum_heu(bnb, err, &verdict, mode > 3 ? 1 : 0, &filed);
  if (*err || changed == 0) return false;
  if (verdict < 0) *P.status = RLX_UNDECIDED;
  if (verdict > 0) *P.status = RLX_INFEASIBLE;
  if (verdict != 0) return false;
  P.reload = true;
  ++P.k;
  return true;
}

// Step 12: cuts below the top node; true when another pass follows.
bool tree_cuts(cut_pass &P, int branch_col, int *err) {
  bnbdata *bnb = P.bnb;
  if (P.k != 0) return false;
  int added = 0, reserve = 0;
  if (!(bnb->ip.nfrac < 6 && P.depth >= bnb->cutdepth) && tree_cut_test(P)) {
    bnb->own_rhs = P.depth;
    const int room = std::max(20, bnb->max_cuts - cp_num_cuts(bnb->model));
    const int changed = bnb_add_cuts_tree(bnb, &added, &reserve, room, bnb->nscuts,
                                          bnb->maxcutpass_tree, bnb->cutlevel_tree, err, P.status);
    if (*err || !changed) return false;
    P.reload = false;
    ++P.k;
    return true;
  }
  if (P.node == bnb->root_node) return false;
  bnb->own_rhs = P.depth;
  if (!bnb_add_simple_cuts_tree(bnb, &added, &reserve, 1000, 1000, 1, bnb->cutlevel_tree, err,
                                P.status, branch_col))
    return !*err && node_enumeration(P, err);
  if (*err) return false;
  P.reload = true;
  ++P.k;
  return true;
}

// Whether the basis of the last solve can serve tableau work, asked with the
// cut rows in use: the solves keep their record with the cut rows, and asked
// with the rows out of use the basis services would rebuild a record of the
// model rows alone, repairing the basis, at every node. A record built just
// for the question is dropped, so that the next solve starts from the
// solution block's basis as usual.
bool basis_usable_with_cut_rows(bnbdata *bnb) {
  ZQmodel *model = bnb->model;
  if (bnb->is_nlp || cp_num_cuts(model) == 0 || model->mip->cuts_in_use) return is_tran_ok(model);
  if (ZQuseCuts(model)) {
    ZQunuseCuts(model);
    return is_tran_ok(model);
  }
  const void *solve_record = model->glp_;
  const bool ok = is_tran_ok(model) != 0;
  if (model->glp_ != solve_record) ZQfreeSolverMemory(model);
  ZQunuseCuts(model);
  return ok;
}

// Step 13: slack cuts leave, and a basic solution whose basis the model
// cannot use is solved once more.
int finish(cut_pass &P) {
  bnbdata *bnb = P.bnb;
  if (!working(*P.status)) return 0;
  if (int rc = load(P)) return rc;
  if (bnb->lp.is_nonlinear || P.depth <= bnb->strongbranchlevel || !top_search(bnb)) return 0;
  if (!solved(*P.status)) return 0;
  if (bnb->model->mip->cutpool && cp_num_cuts(bnb->model) > 0) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, bnb, P.depth);
    const size_t room = static_cast<size_t>(bnb->lp.m) + bnb->lp.n + cp_num_cuts(bnb->model) + 1;
    std::vector<int> list(room);
    std::vector<cp_cut_slack> work(room);
    if (delete_slack_cuts(&ctx, list.data(), work.data(), nullptr, bnb->relax.x, -1,
                          std::max(0.1, 1000 * bnb->feas_tol), nullptr, 30) > 0 &&
        !basis_usable_with_cut_rows(bnb)) {
      resolve(P);
      if (*P.status == RLX_BASIC_OPTIMAL) return load(P);
    }
  }
  return 0;
}

// Steps 10 to 12 of one pass; true when another pass follows.
bool cut_steps(cut_pass &P, int node_pass, int branch_col, int *err) {
  bnbdata *bnb = P.bnb;
  if (bnb->cutlevel_tree == 0) return false;
  if (bnb->model->mip->cutpool && cp_num_cuts(bnb->model) > 0) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, bnb, P.depth);
    std::vector<int> list(static_cast<size_t>(bnb->lp.n) + bnb->lp.m + 1);
    if (bnb_check_cuts_vio(&ctx, bnb->relax.x, err, list.data(), bnb->lp.n + bnb->lp.m,
                           0.0055625)) {
      if (*err) return false;
      resolve(P);
      return true;
    }
  }
  // Variable-upper-bound links the point breaks: bounds to 0 or stronger
  // link coefficients below this node, then a re-solve.
  const int links = check_ivbndup_use_x_add_coef(bnb, bnb->relax.x, P.node);
  if (links < 0) {
    *err = ZQERR_OUT_OF_MEMORY;
    return false;
  }
  if (links > 0) {
    resolve(P);
    return true;
  }
  if (top_cuts(P, node_pass, err)) return true;
  if (*err || P.node == bnb->root_node) return false;
  return tree_cuts(P, branch_col, err);
}

}  // namespace

int check_sol_add_cuts(bnbdata *bnb, int node_pass, int *status, node_cut_out *out,
                       double time_limit, double obj_step, int branch_col) {
  *out = node_cut_out{};
  cut_pass P{bnb,   status, out,     time_limit, bnb->cur_node, 0, 0, true,
             false, 0.0,    BNB_INF, 0,          0.0,           0};
  P.depth = P.node >= 0 ? bnb->pool.nodes[P.node].depth : 0;
  ZQgetCutsInfo(bnb->model, &P.pooled_at_entry, nullptr);
  double global_bound = 0;
  bnb_get_best_obj(bnb, &global_bound, &P.best);
  const double s = bnb_sense(bnb);
  if (int rc = (working(*status) ? load(P) : 0)) return rc;
  P.p0 = solved(*status) ? bnb->relax.obj : 0.0;
  int err = 0;
  while (working(*status)) {
    if (bnb_rec_cost_fixing_ini_check_slacks(bnb, nullptr) > 0) {
      resolve(P);
      if (!working(*status)) break;
    }
    if (int rc = root_probing(P)) return rc;
    if (!working(*status)) break;
    if (!bnb->lp.is_nonlinear && *status != RLX_UNRELIABLE) {
      if (bnb->model->sol) ZQupdateSlackCounter(bnb->model, bnb->model->sol->rbas);
    }
    if (int rc = load(P)) return rc;
    if (*status != RLX_UNRELIABLE) {
      const double z = bnb->relax.obj * s;
      if (z > bnb->cutoff ||
          (obj_step != 0 && bnb_local_bound_obj_objstep(z, bnb, obj_step) >= bnb->best_obj * s)) {
        *status = RLX_INFEASIBLE;
        break;
      }
    }
    census(P);
    candidates(P);
    bool again = false, done = false;
    if ((err = rounding(P, &again, &done))) return err;
    if (done) return 0;
    if (bnb->cutoff < BNB_INF) {
      bnb_rec_cost_fixing_constraints(bnb, bnb->relax.rowdual, P.node, &err, P.gap);
      if (err) return err;
    }
    if (again) {
      resolve(P);
      continue;
    }
    if (bnb->ip.nfrac < 0 || (*status == RLX_UNRELIABLE && bnb->ip.nfrac == 0)) {
      if (!repair(P, &err)) break;
      continue;
    }
    if (*status == RLX_UNRELIABLE) break;
    if (!cut_steps(P, node_pass, branch_col, &err)) break;
  }
  if (err) return err;
  return finish(P);
}

// The aggregation engine of the mixed aggregation cuts: one starting row,
// read as less-or-equal, is combined step by step with partner rows that
// eliminate a continuous column sitting away from its bounds (the pivot),
// and after each step the row families are tried on the aggregated row.
//
// A partner must keep the aggregated row valid: an equality (or a row that
// may be read as one) takes any multiplier, an inequality only one of the
// sign that adds it in its own direction - unless slack tracking is on, in
// which case the partner's slack enters the row with the multiplier and the
// families see it as a variable (eli_slacks_cut2 substitutes it out of the
// final cut). Partners are judged by the profile of check_agg_row: fewer new
// continuous and unbounded terms first, then less fractionality. A pivot
// that no row can eliminate may still go through the pooled cut recorded
// as its variable upper bound (without slack tracking).
//
// Effort is bounded by the counted steps, the partner evaluations per pivot
// and the work (summed partner lengths); rows growing too fast are cut short.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_cover.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr double kInf = 1e28;
constexpr double kBig = 1e8;
constexpr int kPathMax = 1000;
constexpr int kEvalMax = 101;

bool eqlike(const lpdata &lp, int i) {
  return lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE);
}

// State of one engine call.
struct engine {
  agg_env &E;           // pass data, row and work areas
  const bnbdata *bnb;   // search record
  int r0;               // starting row
  double tF, tI;        // fraction and integer thresholds
  bool track;           // slack tracking
  int S;                // step limit
  int L1, L2;           // growth limits
  int counted = 0;      // counted steps
  int naggs = 0;        // aggregations performed
  int nrelaxed = 0;     // of them with a partner of a relaxed scan
  int ntwo = 0;         // of them with a two-term partner
  int total = 0;        // continuous terms added over the counted steps
  int attempts = 0;     // pivot attempts
  double work = 0;      // work of this call
  bool defer = true;    // failing pivots are deferred
  bool retry = false;   // deferred pivots are offered again
  int last_nnzj = 0;    // nonzeros of the pivot tried last
};

// The terms of a partner: a model row, or a pooled cut (row -1).
struct partner_terms {
  int nnz = 0;
  const int *cols = nullptr;
  const double *vals = nullptr;
  double rhs = 0;        // right-hand side with fixed columns moved out
  int row = -1;          // model row, -1 for a pooled cut
};

struct partner {
  int row = -1;         // partner row, -1 none
  int len = 0;          // its length
  double p = 0;         // its pivot-column coefficient
  agg_profile prof{};   // profile of the aggregation
  int shortest = 0;     // shortest length that held the best place
  bool from_relaxed = false;
};

int row_len(const bnbdata *bnb, int i) {
  return bnb->lp.arow->starts[i + 1] - bnb->lp.arow->starts[i];
}

bool tight(const engine &G, int i) { return std::fabs(G.E.slack[i]) < G.bnb->feas_tol; }

// Candidate kind of continuous column j at position p for coefficient w
// after a step: 1 bounded, -1 free, 0 none. Inlined: asked of every
// continuous term a step changes the sign of or brings in.
__attribute__((always_inline)) inline int classify_after(const engine &G, int j, double w) {
  const cutgenar *cg = G.E.cg;
  const double x = G.E.x[j];
  if (cg->ivlb_link[j] == 0 && cg->ivub_link[j] == 0) {
    const bool fin = w > 0 ? cg->col_lb[j] > -kInf : cg->col_ub[j] < kInf;
    const double d = w > 0 ? x - cg->col_lb[j] : cg->col_ub[j] - x;
    return fin && d < G.tF ? 1 : -1;
  }
  const bool usable = w > 0 ? (cg->ivlb_link[j] != 0 || cg->col_lb[j] > -kInf)
                            : (cg->ivub_link[j] != 0 || cg->col_ub[j] < kInf);
  if (!usable || (cg->col_frac[j] <= G.tF && G.E.pass_no < 2)) return -1;
  return cg->col_frac[j] > G.tF ? 1 : 0;
}

// Candidate kind at the start.
int classify_start(const engine &G, int j, double w) {
  const cutgenar *cg = G.E.cg;
  const double x = G.E.x[j];
  if (cg->ivlb_link[j] == 0 && cg->ivub_link[j] == 0) {
    const bool fin = w > 0 ? cg->col_lb[j] > -kInf : cg->col_ub[j] < kInf;
    if (!fin) return -1;
    const double d = w > 0 ? x - cg->col_lb[j] : cg->col_ub[j] - x;
    if (d >= G.tF) return -1;
    return std::fabs(d) <= G.tF ? 0 : 1;
  }
  const bool usable = w > 0 ? (cg->ivlb_link[j] != 0 || cg->col_lb[j] > -kInf)
                            : (cg->ivub_link[j] != 0 || cg->col_ub[j] < kInf);
  return usable && (cg->col_frac[j] <= G.tF || G.E.pass_no >= 2) ? 1 : -1;
}

bool continuous(const bnbdata *bnb, int j) { return bnb->ip.intmap[j] < 0; }

// Builds the candidate list of the starting row; false when it is empty.
bool build_candidates(engine &G) {
  agg_env &E = G.E;
  bool any = false;
  for (int p = 0; p < E.nnz; ++p) {
    const int j = E.idx[p];
    E.kind[p] = 0, E.state[p] = 0;
    if (E.cg->col_lb[j] == E.cg->col_ub[j] || !continuous(G.bnb, j) ||
        (G.bnb->lp.colflags[j] & COLF_IMPLINT))
      continue;
    E.kind[p] = static_cast<signed char>(classify_start(G, j, E.coef[p]));
    any |= E.kind[p] != 0;
  }
  return any;
}

// Row facts (agg_env::row_facts).
constexpr unsigned char kFactUsable = 1;     // not free, length, rhs and infeasibility pass
constexpr unsigned char kFactEqlike = 2;     // read as an equality
constexpr unsigned char kFactTight = 4;      // no slack at the point
constexpr unsigned char kFactBoundRead = 8;  // the slack bound was read
constexpr unsigned char kFactBoundFinite = 16;

// Makes E's row facts for the rows as they stand: the row, its slack and
// the effort stay over a driver call, its right-hand side and its columns'
// bounds while no bound moves.
void make_row_facts(agg_env &E) {
  const bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  const lmat *ar = lp.arow;
  const int m = lp.m;
  if (static_cast<int>(E.row_facts.size()) < m) E.row_facts.resize(m);
  if (static_cast<int>(E.scan_pass.size()) < m) E.scan_pass.resize(m);
  for (int i = 0; i < m; ++i) {
    const int type = lp.rowtype[i], len = ar->starts[i + 1] - ar->starts[i];
    unsigned char f = 0;
    if (type != LPD_ROW_FREE && !(len > E.agg_effort) && !(std::fabs(E.cg->row_rhs[i]) >= kBig) &&
        !(row_pfeas(type, E.slack[i]) >= 1e-6))
      f |= kFactUsable;
    if (eqlike(lp, i)) f |= kFactEqlike;
    if (std::fabs(E.slack[i]) < bnb->feas_tol) f |= kFactTight;
    E.row_facts[i] = f;
  }
  E.facts_moves = E.ctx->bound_moves, E.facts_ready = true;
}

// Whether row P's slack bound over the columns' bounds is finite, read once.
bool slack_bound_finite(const engine &G, int P) {
  unsigned char &f = G.E.row_facts[P];
  if (!(f & kFactBoundRead)) {
    f |= kFactBoundRead;
    if (bnb_cal_slack_bound(G.bnb, P, G.E.cg->col_lb, G.E.cg->col_ub) < kInf) f |= kFactBoundFinite;
  }
  return f & kFactBoundFinite;
}

// The first tests of the partner admission, on the row's facts, its use
// and the size of its pivot coefficient p.
bool partner_passes_first(const engine &G, unsigned char f, int P, double p) {
  if (!(f & kFactUsable) || P == G.r0 || G.E.cg->row_used[P] != 0) return false;
  return std::fabs(p) > G.tF && std::fabs(p) <= kBig;
}

// The sign of the multiplier -a / p (1, -1, or 0 when it comes out zero).
// Both are nonzero numbers here, |p| at most kBig: above a floor of |a| the
// quotient cannot come out zero and its sign is read off the signs.
int multiplier_sign(double a, double p) {
  if (std::fabs(a) >= 1e-200) return 1 - 2 * static_cast<int>((a > 0) == (p > 0));
  const double lam = -a / p;
  return lam > 0 ? 1 : lam < 0 ? -1 : 0;
}

// The rest of the partner admission, for a row that passed the first
// tests (facts f). Inlined: the partner scan asks it of most entries it
// does not pass over.
__attribute__((always_inline)) inline bool partner_admissible_rest(const engine &G, unsigned char f,
                                                                   int P, double a, double p) {
  const agg_env &E = G.E;
  if (f & kFactEqlike) return true;
  // The signs of the multipliers and the rows' marks and tightness follow
  // no pattern: the verdict is put together without a branch on them, and
  // only a row that may enter with its slack asks for its slack bound.
  const int ls = multiplier_sign(a, p);
  const int type = G.bnb->lp.rowtype[P];
  const unsigned char mk = E.cg->row_marks[P];
  const bool path_room = static_cast<int>(E.path.size()) < kPathMax;
  const bool blocked = ((ls > 0) & ((mk & 4) != 0)) | ((ls < 0) & ((mk & 8) != 0));
  const bool tight_row = f & kFactTight;
  const bool own_way = (ls * type > 0) & !blocked;
  const bool own_way_ok = tight_row ? (!G.track | path_room) : ((E.pass_no >= 2) & !G.track);
  if (own_way | !(G.track & tight_row & path_room)) return own_way & own_way_ok;
  return slack_bound_finite(G, P);
}

// Partner admission (filters and sign rule); true when P may be used. The
// row's own tests are read from its facts.
bool partner_admissible(const engine &G, int P, double a, double p) {
  const unsigned char f = G.E.row_facts[P];
  return partner_passes_first(G, f, P, p) && partner_admissible_rest(G, f, P, a, p);
}

// Class rules of the main scan: 0 pass, 1 never, 2 turned away (a rejection).
int class_rule(const engine &G, int P, int pivot, double a, double p, int plen) {
  const cutgenar *cg = G.E.cg;
  const int cls = G.bnb->lp.rowclass[P], n = G.bnb->lp.n;
  if (cls == RCLS_NONLINEAR) return 1;
  if (cls == RCLS_VARBOUND && (cg->ivlb_link[pivot] || cg->ivub_link[pivot])) return 2;
  if (cls == RCLS_CONT || cls == RCLS_CONT_EQ) {
    const int counter = a * p < 0 ? cg->ivub_link[n + P] : cg->ivlb_link[n + P];
    if (counter == 0) return 2;
  }
  if (cls == RCLS_VUB || cls == RCLS_VUB_EXACT) return 2;
  if (plen >= 50 &&
      (cls == RCLS_MIX1BIN || cls == RCLS_TIGHT1BIN || cls == 21 || cls == RCLS_VUB_LOOSE))
    return 2;
  return 0;
}

bool better_main(const agg_profile &n, const agg_profile &b) {
  if ((n.dcont < 10) != (b.dcont < 10)) return n.dcont < 10 && b.dcont > 10;
  if (n.dcont == 10 || b.dcont == 10) return false;
  return (n.dcont < b.dcont && n.fsum < b.fsum) ||
         (n.dcont <= b.dcont && n.dunb < b.dunb && n.fsum <= b.fsum) ||
         (n.dunb <= b.dunb && n.dcont < b.dcont + 4 && 4 * n.fsum < b.fsum);
}

bool better_relaxed(const agg_profile &n, const agg_profile &b) {
  return (n.dcont < b.dcont && n.fsum < b.fsum) ||
         (n.dcont <= b.dcont && n.dunb < b.dunb && n.fsum <= b.fsum) ||
         (n.dunb <= b.dunb && n.dcont < b.dcont + 4 && n.fsum < 2 * b.fsum);
}

// Whether row P (of class cls and length plen) is one the relaxed scan
// would evaluate: of the classes it takes in the current mode, and short.
bool relaxed_candidate(const engine &G, int P, int cls, int plen) {
  if (plen >= 100) return false;
  if (G.retry)
    return cls == RCLS_VUB || cls == RCLS_CONT || cls == RCLS_VUB_EXACT || cls == RCLS_CONT_EQ ||
           cls == RCLS_VUB_LOOSE;
  const int n = G.bnb->lp.n;
  return (cls == RCLS_CONT || cls == RCLS_CONT_EQ) &&
         (G.E.cg->ivub_link[n + P] || G.E.cg->ivlb_link[n + P]);
}

// The main partner scan over the pivot column into best (none at entry);
// *rejections counts class rejections, *evals the evaluations, *admitted
// the rows that passed the admission. E.admitted gets the column entries
// of those rows; *whole is set when the scan read the whole column and
// marked no row, so that the admission of every entry would answer again
// as it did. *relaxed_any tells whether any of those rows is one the
// relaxed scan would evaluate (see relaxed_candidate).
void scan_main(engine &G, int piv, int *rejections, int *evals, int *admitted, bool *whole,
               bool *relaxed_any, partner &best) {
  agg_env &E = G.E;
  const lmat *ac = G.bnb->lp.acol;
  const int j = E.idx[piv];
  const double a = E.coef[piv];
  bool eq_only = false, marked = false, relaxed = false;
  std::vector<int> &listed = E.admitted;
  listed.clear();
  const int first = ac->starts[j], end = ac->starts[j + 1];
  const int *rows = ac->indices;
  const double *vals = ac->values;
  const unsigned char *facts = E.row_facts.data();
  const int *used = E.cg->row_used;
  const double tF = G.tF;
  const int r0 = G.r0;
  // Many entries fail the first tests, and which ones follows no pattern
  // (the starting row, the rows of the path): the entries that pass are
  // gathered first, without a branch (nothing the tests read changes
  // during the scan).
  int *pass = E.scan_pass.data();
  int npass = 0;
  for (int t = first; t < end; ++t) {
    const int P = rows[t];
    const double ap = std::fabs(vals[t]);
    pass[npass] = t;
    npass +=
        ((facts[P] & kFactUsable) != 0) & (P != r0) & (used[P] == 0) & (ap > tF) & (ap <= kBig);
  }
  // q: one past the last entry read, as a walk over the whole column that
  // stops once the evaluations reach their limit would leave it.
  int q = end;
  for (int c = 0; c < npass; ++c) {
    if (*evals >= kEvalMax) {
      q = c > 0 ? pass[c - 1] + 1 : first;
      break;
    }
    const int P = rows[pass[c]];
    const double p = vals[pass[c]];
    if (!partner_admissible_rest(G, facts[P], P, a, p)) continue;
    ++*admitted;
    listed.push_back(pass[c]);
    const int plen = row_len(G.bnb, P);
    relaxed |= relaxed_candidate(G, P, G.bnb->lp.rowclass[P], plen);
    const int rule = class_rule(G, P, j, a, p, plen);
    if (rule) {
      *rejections += rule == 2;
      continue;
    }
    if (plen >= 100 || (best.row >= 0 && plen > best.shortest && E.pass_no <= 2)) continue;
    const bool is_eq = eqlike(G.bnb->lp, P);
    if (eq_only && !is_eq) continue;
    ++*evals;
    G.work += std::max(10, plen);
    agg_profile pr;
    if (!check_agg_row(E, P, 1, a / p, G.tF, std::fmax(1e-6, G.tI), j, E.pass_no, 0, 0, &pr)) {
      marked |= !(E.cg->row_marks[P] & 4);
      E.cg->row_marks[P] |= 4;
      continue;
    }
    bool take = best.row < 0 || better_main(pr, best.prof);
    if (E.pass_no >= 3 && is_eq && pr.nbounded > 0 && !eq_only) take = true, eq_only = true;
    if (!take) continue;
    best.row = P, best.len = plen, best.p = p, best.prof = pr;
    best.shortest = best.shortest == 0 ? plen : std::min(best.shortest, plen);
  }
  if (npass > 0 && q == end && *evals >= kEvalMax) q = pass[npass - 1] + 1;
  *whole = q == end && !marked;
  *relaxed_any = relaxed;
}

// The relaxed scan into best (none at entry): rows of the classes the main
// scan turned away. With `admitted` (the entries of the main scan of
// the same pivot, read whole with no row marked) only those entries are
// read: the others would fail the admission again.
void scan_relaxed(engine &G, int piv, const std::vector<int> *admitted, partner &best) {
  agg_env &E = G.E;
  const lmat *ac = G.bnb->lp.acol;
  const int j = E.idx[piv];
  const double a = E.coef[piv];
  const int first = ac->starts[j], end = ac->starts[j + 1];
  const int count = admitted ? static_cast<int>(admitted->size()) : end - first;
  for (int t = 0; t < count; ++t) {
    const int q = admitted ? (*admitted)[t] : first + t;
    const int P = ac->indices[q];
    const double p = ac->values[q];
    if (!admitted && !partner_admissible(G, P, a, p)) continue;
    const int plen = row_len(G.bnb, P);
    if (!relaxed_candidate(G, P, G.bnb->lp.rowclass[P], plen) ||
        (best.row >= 0 && plen >= best.len))
      continue;
    G.work += std::max(10, plen);
    agg_profile pr;
    if (!check_agg_row(E, P, 1, a / p, G.tF, std::fmax(1e-6, G.tI), j, E.pass_no, 0, 0, &pr)) {
      E.cg->row_marks[P] |= 4;
      continue;
    }
    if (best.row >= 0 && !better_relaxed(pr, best.prof)) continue;
    best.row = P, best.len = plen, best.p = p, best.prof = pr, best.from_relaxed = true;
  }
}

// Drops position q from the candidate list (when it is there); returns 1
// when it sat in the untried part.
int leave_candidates(agg_env &E, int q) {
  const int was = E.kind[q] != 0 && !(E.state[q] & 1);
  E.kind[q] = 0;
  return was;
}

// Adds -mu P to the row (P's pivot coefficient p); returns the continuous
// terms entered in the list.
int aggregate(engine &G, int piv, const partner_terms &T, double p, bool from_relaxed) {
  agg_env &E = G.E;
  const bnbdata *bnb = G.bnb;
  const int P = T.row, pivot = E.idx[piv];
  const double mu = E.coef[piv] / p;
  ++G.naggs;
  E.rank.valid = false;
  E.rank.note(piv);
  if (from_relaxed) ++G.nrelaxed;
  if (P >= 0 && static_cast<int>(E.path.size()) < kPathMax)
    E.path.push_back(P), E.cg->row_used[P] = 2;
  E.rhs -= mu * T.rhs;
  E.coef[piv] = 0, E.kind[piv] = 0, E.pos[pivot] = -(piv + 1);
  if (P >= 0 && G.track && !eqlike(bnb->lp, P)) E.mult[P] = -mu;
  int added = 0, live = 0;
  for (int q = 0; q < T.nnz; ++q) {
    const int c = T.cols[q];
    if (E.cg->col_lb[c] == E.cg->col_ub[c]) continue;
    ++live;
    if (c == pivot) continue;
    const double d = -mu * T.vals[q];
    const int p = E.pos[c];
    if (p > 0) {
      E.rank.note(p - 1);
      const double old = E.coef[p - 1], nw = old + d;
      const bool cont = continuous(bnb, c);
      if (cont && ((old > 0) != (nw > 0) || std::fabs(nw) <= bnb->zero_tol))
        added -= leave_candidates(E, p - 1);
      if (std::fabs(nw) <= bnb->zero_tol) {
        E.coef[p - 1] = 0;
        continue;
      }
      E.coef[p - 1] = nw;
      E.state[p - 1] &= static_cast<unsigned char>(~4);
      if (cont && (old > 0) != (nw > 0)) {
        E.kind[p - 1] = static_cast<signed char>(classify_after(G, c, nw));
        E.state[p - 1] = 0;
        added += E.kind[p - 1] != 0;
      }
      continue;
    }
    if (p < 0) continue;  // refused by the profile; never reached
    const int nq = E.nnz++;
    E.idx[nq] = c, E.coef[nq] = d, E.pos[c] = nq + 1, E.kind[nq] = 0, E.state[nq] = 0;
    E.rank.note(nq);
    if (continuous(bnb, c)) {
      E.kind[nq] = static_cast<signed char>(classify_after(G, c, d));
      added += E.kind[nq] != 0;
    }
  }
  if (live == 2) ++G.ntwo, ++G.S;
  return added;
}

partner_terms row_terms(const engine &G, int P) {
  const lmat *ar = G.bnb->lp.arow;
  const int first = ar->starts[P];
  return {ar->starts[P + 1] - first, ar->indices + first, ar->values + first,
          G.E.cg->row_rhs[P], P};
}

// A pooled cut recorded as the variable upper bound of pivot column j, as
// the partner when no row serves: the multiplier must add it in its own
// direction and the profile must bring fewer than 5 continuous terms. *T
// gets its terms (pointing into the pool) and *p its pivot coefficient.
bool pooled_partner(const engine &G, int piv, partner_terms *T, double *p) {
  const agg_env &E = G.E;
  const cutgenar *cg = E.cg;
  const int j = E.idx[piv];
  ZQmodel *model = E.ctx->model;
  if (G.track || j >= G.bnb->lp.n || !cg->ivbndup_tub || cg->ivbndup_tub[j] == 0 || !model)
    return false;
  const int k = std::abs(cg->ivbndup_tub[j]) - 1;
  if (k >= cp_num_cuts(model)) return false;
  char status = 0, sense = 0, cls = 0;
  int nnz = 0;
  int *ic = nullptr;
  double *iv = nullptr, rhs = 0;
  ZQgetCutPrt(model, k, &status, &sense, &cls, &nnz, &ic, &iv, &rhs);
  if (nnz <= 0 || !ic || !iv || (sense != 'L' && sense != 'G')) return false;
  double q = 0;
  for (int t = 0; t < nnz; ++t) {
    if (ic[t] == j) q = iv[t];
    if (cg->col_lb[ic[t]] == cg->col_ub[ic[t]]) rhs -= iv[t] * cg->col_lb[ic[t]];
  }
  const double a = E.coef[piv], type = sense == 'G' ? -1 : 1;
  if (!(std::fabs(q) > G.bnb->zero_tol) || !(-a / q * type > 0)) return false;
  agg_profile pr;
  if (!check_agg_terms(E, nnz, ic, iv, false, 1, a / q, G.tF, std::fmax(1e-6, G.tI), j,
                       E.pass_no, 0, 0, &pr) ||
      pr.dcont >= 5)
    return false;
  *T = {nnz, ic, iv, rhs, -1};
  *p = q;
  return true;
}

// Whether the best candidate is good enough to stop the engine.
bool good_enough(const engine &G) {
  const best_cut *b = G.E.best;
  if (b->sense == 0) return false;
  const double floor_score = G.counted - G.ntwo <= 5 ? 0.25 : 0.1;
  if (b->score > std::fmax(G.E.viol, floor_score)) return true;
  return b->score > std::fmax(0.1, G.E.viol) && !std::strcmp(b->tag, "FLOW");
}

// Picks the next pivot, handling deferral and retries; -1 when none is left.
int next_pivot(engine &G, int *nnzj) {
  agg_env &E = G.E;
  for (;;) {
    const int piv = next_ranked_pivot(E, 1, E.pass_no, G.retry, nnzj, E.rank);
    if (piv >= 0) return piv;
    // Which terms are candidates follows no pattern: each is judged
    // without a branch.
    bool deferred = false;
    for (int p = 0; p < E.nnz && !deferred; ++p)
      deferred = (E.kind[p] != 0) & ((E.state[p] & 3) == 2);
    if (!G.defer || !deferred) return -1;
    if (G.last_nnzj >= 100) E.cg->row_marks[G.r0] |= 2;
    G.defer = false, G.retry = true;
  }
}

// A pivot without partner: deferred, or counted as tried.
void pivot_failed(engine &G, int piv) {
  if (G.defer && !G.retry) G.E.state[piv] |= 2;
  else G.E.state[piv] |= 1;
}

void after_relaxed_partner(engine &G) {
  agg_env &E = G.E;
  if (E.pass_no >= 2) {
    for (int p = 0; p < E.nnz; ++p) E.state[p] &= static_cast<unsigned char>(~2);
    E.rank.valid = false;
    G.defer = true, G.retry = false;
  } else {
    G.defer = false;
  }
}

// Finds a partner for the pivot into pt (none at entry): main scan, then
// the relaxed one.
//
// A pivot whose column had no admissible row keeps none while its
// coefficient stays: within a call the path only grows and the row marks
// only gain blocks, the other admission data stay as they are. Its entry
// is marked (state bit 4, cleared when the coefficient changes) and its
// retry skips the scan, which would find nothing and leave no trace.
void find_partner(engine &G, int piv, bool *relaxed_used, partner &pt) {
  *relaxed_used = false;
  if (G.E.state[piv] & 4) return;
  int rejections = 0, evals = 0, admitted = 0;
  bool whole = false, relaxed_any = false;
  scan_main(G, piv, &rejections, &evals, &admitted, &whole, &relaxed_any, pt);
  if (admitted == 0) G.E.state[piv] |= 4;
  if (pt.row >= 0 || rejections == 0) return;  // else pt is still none
  if (G.retry) G.E.relaxed = 1;
  const bool free_pivot = G.E.kind[piv] == -1;
  const bool allowed = free_pivot ? G.E.pass_no != 0 : (G.E.pass_no >= 2 && G.naggs == G.nrelaxed);
  // After a whole main scan the relaxed one reads only the rows admitted
  // there: when none of them is of its classes it would evaluate nothing.
  if (G.work < std::max(200, 50 * G.E.nnz) && evals < 100 && allowed && (relaxed_any || !whole)) {
    scan_relaxed(G, piv, whole ? &G.E.admitted : nullptr, pt);
    if (pt.row >= 0) *relaxed_used = true, G.E.relaxed = 1;
  }
}

// One step of the engine; false ends the loop.
bool step(engine &G) {
  agg_env &E = G.E;
  int nnzj = 0;
  const int piv = next_pivot(G, &nnzj);
  if (piv < 0) return false;
  ++G.attempts;
  G.last_nnzj = nnzj;
  if (nnzj >= 100 && (E.ctx->cur_depth != 0 || E.call_no)) return false;
  const double a = E.coef[piv];
  if (!(std::fabs(a) > G.bnb->zero_tol && std::fabs(a) < kBig)) {
    E.state[piv] |= 1;
    return true;
  }
  bool relaxed_used = false;
  partner pt;
  find_partner(G, piv, &relaxed_used, pt);
  partner_terms T;
  double p = pt.p;
  if (pt.row >= 0) T = row_terms(G, pt.row);
  else if (!pooled_partner(G, piv, &T, &p)) {
    pivot_failed(G, piv);
    return true;
  }
  if (relaxed_used) after_relaxed_partner(G);
  const int added = aggregate(G, piv, T, p, pt.from_relaxed);
  if (G.attempts >= 2 && 2 * added > G.L1 && added >= 4 && added + G.total > G.L2 &&
      E.agg_steps < 6 && E.best->sense == 0)
    return false;
  if (added == 0 && G.naggs % 10 != 0) return true;
  try_find_agg_cut(E, 1, G.track, 1);
  if (good_enough(G)) {
    ++G.counted;
    return false;
  }
  if (added == 0) return true;
  const int k = G.counted;
  if ((k > 2 && 10 * k < G.total) || (k > 5 && 5 * k < G.total) || added > 20) {
    if (G.track || eqlike(G.bnb->lp, G.r0)) return false;
    eli_sc_vars(E);
    if (E.agg_steps < 50) return false;
  }
  ++G.counted, G.total += added;
  return true;
}

// Clears the position map of the row.
void clear_positions(agg_env &E) {
  const int n = E.ctx->bnb->lp.n;
  for (int p = 0; p < E.nnz; ++p)
    if (E.idx[p] < n) E.pos[E.idx[p]] = 0;
}

// Clears the path marks (row_used back to 0) and the slack multipliers.
void clear_path(agg_env &E) {
  for (int r : E.path) E.cg->row_used[r] = 0, E.mult[r] = 0;
}

int finish(engine &G, double *work) {
  agg_env &E = G.E;
  const bnbdata *bnb = G.bnb;
  const int n = bnb->lp.n;
  *work += G.work;
  const bool have = E.best->sense != 0 && E.best->score > E.viol;
  if (G.track || have) {
    bool appended = false;
    clear_positions(E);  // the slack terms below are not columns
    if (G.track)
      for (int r : E.path)
        if (!eqlike(bnb->lp, r) && std::fabs(E.mult[r]) > bnb->zero_tol &&
            E.nnz < n + bnb->lp.m + 1)
          E.idx[E.nnz] = n + r, E.coef[E.nnz++] = E.mult[r], appended = true;
    clear_path(E);
    if (appended || have)
      return add_slack_cut(E, 1, E.nnz, E.idx.data(), E.coef.data(), E.rhs, E.viol, G.track, 1, 0);
    return 0;
  }
  clear_positions(E);
  clear_path(E);
  if (G.counted < 1) return 0;
  int w = 0;
  for (int p = 0; p < E.nnz; ++p)
    if (std::fabs(E.coef[p]) > bnb->zero_tol) E.idx[w] = E.idx[p], E.coef[w++] = E.coef[p];
  E.nnz = w;
  return 1;
}

}  // namespace

int gen_agg_cov(agg_env &E, int r0, double *work) {
  const bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  if (E.call_no > 0 && (E.cg->row_marks[r0] & 2)) return 0;
  if (std::fabs(E.rhs) >= kBig || cal_pfeas(bnb, r0, E.slack) > bnb->feas_tol) return 0;
  E.best->sense = 0, E.best->nnz = 0, E.best->score = 0;
  E.relaxed = 0;
  if (E.agg_steps == 0) return 0;
  engine G{E, bnb, r0, std::fmax(1e-5, bnb->feas_tol), std::fmin(1e-4, bnb->inttol),
           E.slack_track != 0, 0, 0, 0};
  // The row facts of a driver call hold while no bound moves; a call of its
  // own makes them for itself.
  struct facts_scope {
    agg_env &E;
    ~facts_scope() {
      if (!E.facts_owned) E.facts_ready = false;
      E.rank.tracked = E.rank.based = false;  // the row's changes are noted in the call only
    }
  } facts{E};
  if (!E.facts_ready || E.facts_moves != E.ctx->bound_moves) make_row_facts(E);
  E.path.clear();
  E.rank.valid = E.rank.based = false;
  E.rank.tracked = true, E.rank.changed.clear();
  E.path.push_back(r0);
  E.cg->row_used[r0] = 2;
  if (lp.rowtype[r0] != LPD_ROW_EQ) {
    const bool flagged = lp.rowflags[r0] & ROWF_EQLIKE;
    if (tight(G, r0) && !flagged) E.mult[r0] = lp.rowtype[r0];
    else if (!flagged) G.track = false;
  }
  for (int p = 0; p < E.nnz; ++p) E.pos[E.idx[p]] = p + 1;
  const int nnz0 = E.nnz;
  G.S = (E.agg_steps < 0 ? 6 : E.agg_steps) * (E.pass_no >= 2 ? 2 : 1);
  G.L1 = std::max(5, nnz0);
  G.L2 = std::min(50, std::max(5, E.agg_steps) * std::max(10, 2 * nnz0));
  if (!build_candidates(G)) return finish(G, work);
  try_find_agg_cut(E, 0, G.track, 1);
  if (good_enough(G) || (E.cg->row_marks[r0] & 2)) return finish(G, work);
  while (G.counted < G.S && step(G)) {
  }
  return finish(G, work);
}

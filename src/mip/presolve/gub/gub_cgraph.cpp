// Conflict-graph reductions. For every active binary j the pass reads the
// binaries k that the conflict graph links to x_j or to 1 - x_j, and the
// rows j and k share. An edge excludes one value pair of (x_j, x_k); two
// edges of a pair, or an edge together with a shared row, can exclude a
// second pair, and then a column is fixed or the pair is an equality
// (x_k = x_j or x_k = 1 - x_j, eliminated at the end of the pass). A shared row that the edge makes
// redundant is replaced by the edge's two-member row; a GLB row loses a literal the edge makes
// useless, or is cut down to the two literals when the edge states it. A GUB row all of whose
// columns neighbour j fixes j, or becomes an equality, when a value of x_j excludes or forces its
// literals; an equality GUB row with one column outside j's neighbourhood gives an edge. Last, each
// short row of j is read under both values of x_j with the neighbours they force.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "mip/presolve/gub/gub_cgraph.h"
#include "mip/presolve/gub/gub_rows.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

using mipred::refresh_row;
using mipred::row_live;
using mipred::row_nl;

constexpr int kTimeEvery = 1000;      // integer positions between time checks
constexpr double kGubLikeCoef = 1.5;  // a class-6 pair with a larger coefficient reads as a GUB row
constexpr int kFirstRecords = 250;    // implied-pair records allocated at first
constexpr int kMaxGrowth = 5000;      // records added at most per growth
constexpr int kCoverMinEntries = 4;   // a GLB row is cut down only from three literals up
constexpr int kTwoLiteralEntries = 3; // two literals and the slack
constexpr int kEdgeLimitPerCol = 3;   // new conflict edges stay below 3 n slots

// Neighbour flags: which edges join x_j or 1 - x_j with x_k or 1 - x_k.
constexpr int NB_JK = 2;    // x_j with x_k: not both 1
constexpr int NB_JNK = 4;   // x_j with 1 - x_k: x_j <= x_k
constexpr int NB_NJK = 8;   // 1 - x_j with x_k: x_k <= x_j
constexpr int NB_NJNK = 16; // 1 - x_j with 1 - x_k: not both 0

enum class verdict { none, equal, complement };

// What one pair analysis found.
struct pair_out {
  int fix_col = -1;   // column to fix, -1 none
  int fix_val = 0;    // its value
  verdict v = verdict::none;
  int covered = 0;    // first edge bit a GUB row states (the edge is kept)
  bool end_walk = false;
};

}  // namespace

// ---- Row edits ------------------------------------------------------------------

double set_arow_aij(int k, int r, predata *pd, presize *ps, double v) {
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    if (ar->indices[q] != k || ar->values[q] == 0.0) continue;
    ar->values[q] = v;
    mipred::flag_unsafe(lp, r);
    if (v == 0.0) --lp->row_nnz[r], --ps->nnzA, --pd->colcnt[k];
    break;
  }
  return v;
}

namespace {

void set_acol_aij(lpdata *lp, int k, int r, double v) {
  lmat *ac = lp->acol;
  for (int q = ac->starts[k]; q < ac->starts[k + 1]; ++q)
    if (ac->indices[q] == r && ac->values[q] != 0.0) {
      ac->values[q] = v;
      return;
    }
}

// Zeroes the live entry of column c in row r in both copies, with the
// counts (the nonzero count once per entry).
void zero_entry(predata *pd, presize *ps, int r, int q) {
  lpdata *lp = pd->lp;
  const int c = lp->arow->indices[q];
  set_acol_aij(lp, c, r, 0.0);
  lp->arow->values[q] = 0.0;
  --lp->row_nnz[r], --pd->colcnt[c], --ps->nnzA;
}

}  // namespace

void replace_row_gub(predata *pd, presize *ps, int r, int j, int k, double cj, double ck,
                     double rhs) {
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[c] < 0) continue;
    if (c == j || c == k) {
      ar->values[q] = c == j ? cj : ck;
      set_acol_aij(lp, c, r, ar->values[q]);
    } else {
      zero_entry(pd, ps, r, q);
    }
  }
  if (lp->rowtype[r] == LPD_ROW_EQ) ++lp->row_nnz[r];  // the new slack
  lp->rowtype[r] = LPD_ROW_LE;
  pd->rhs[r] = rhs;
  lp->rowclass[r] = RCLS_SETPACK;
  refresh_row(pd, r);
}

void delete_els_glb(predata *pd, presize *ps, int r, int j, int k, double sigma) {
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    const double g = ar->values[q];
    if (g == 0.0 || pd->colcnt[c] < 0 || c == j || c == k) continue;
    if (sigma * g < 0) pd->rhs[r] -= g;
    zero_entry(pd, ps, r, q);
  }
  refresh_row(pd, r);
}

namespace {

struct pair_rec {
  int first, second;
  double c1, c2, rhs;
};

// The state of one call.
struct cg_pass {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int m = 0, n = 0, N = 0;  // rows, columns, literal offset of the graph
  int *mark = nullptr, *flags = nullptr, *cnt1 = nullptr, *cnt0 = nullptr;
  int *nbr = nullptr, *pairs = nullptr, *fixed = nullptr;
  int nnbr = 0, npairs = 0, nfixed = 0;
  int *gcnt = nullptr, *glist = nullptr;  // GUB rows without j: neighbours held, first-met list
  int nglist = 0;
  int *A = nullptr;
  int alen = 0;
  std::vector<int> adj{};
  std::vector<pair_rec> recs{};
  bool recs_ok = true;
  int changed = 0, matrix = 0;
  int lifting = 0;                 // GUB rows may take j's literal
  std::vector<int> lift{};         // this visit's rows to take x_j (V) or 1 - x_j (~V)
  // Spare slots: 0 none asked for, -1 a lifting asked for room, 1 the sweep
  // after the room was inserted (nothing more is asked for).
  int room = 0;

  const lpdata *lp() const { return pd->lp; }
  bool active_binary(int j) const {
    const int t = pd->ip->intmap[j];
    return t >= 0 && pd->ip->ilb[t] == 0 && pd->ip->iub[t] == 1;
  }
};

int time_check(const cg_pass &c) { return gub_time_check(c.pd, c.ps); }

// ---- Fixings -------------------------------------------------------------------

// Fixes column x at v (no graph propagation); 1 done, 0 a push failed.
int fix_at(cg_pass &c, int x, int v) {
  predata *pd = c.pd;
  if (v) mipred::set_lb(pd, x, pd->ub[x]);
  else mipred::set_ub(pd, x, pd->lb[x]);
  if (!remove_fixe_int(pd, c.st, x, c.ps, 0, "sgc")) return 0;
  c.fixed[c.nfixed++] = x;
  c.changed = 1;
  return 1;
}

// ---- Shared rows ------------------------------------------------------------------

void want_fix(pair_out &o, int col, int val) {
  o.fix_col = col, o.fix_val = val, o.end_walk = true;
}

// GUB row: the two literals are not both 1.
void gub_row(pair_out &o, int f, int j, int k, double ap, double bp) {
  const bool b4 = f & NB_JNK, b8 = f & NB_NJK, b16 = f & NB_NJNK, b2 = f & NB_JK;
  auto cover = [&](int bit) {
    if (!o.covered) o.covered = bit;
  };
  if (ap > 0 && bp > 0) {
    if (b4) want_fix(o, j, 0);
    else if (b8) want_fix(o, k, 0);
    else if (b16) o.v = verdict::complement;
    else if (b2) cover(NB_JK);
  } else if (ap < 0 && bp < 0) {
    if (b4) want_fix(o, k, 1);
    else if (b8) want_fix(o, j, 1);
    else if (b16) cover(NB_NJNK);
    else if (b2) o.v = verdict::complement;
  } else if (ap > 0) {
    if (b4) cover(NB_JNK);
    else if (b8) o.v = verdict::equal;
    else if (b16) want_fix(o, k, 1);
    else if (b2) want_fix(o, j, 0);
  } else {
    if (b4) o.v = verdict::equal;
    else if (b8) cover(NB_NJK);
    else if (b16) want_fix(o, j, 1);
    else if (b2) want_fix(o, k, 0);
  }
}

// Drops column x from GLB row r (its literal complemented: rhs less a).
void glb_drop(cg_pass &c, int r, int x, double a, double sigma) {
  if (sigma * a < 0) c.pd->rhs[r] -= a;
  set_arow_aij(x, r, c.pd, c.ps, 0.0);
  set_acol_aij(c.pd->lp, x, r, 0.0);
  refresh_row(c.pd, r);
  c.changed = c.matrix = 1;
}

enum class glb_act { none, drop_j, drop_k, cover };

glb_act glb_action(int f, double ap, double bp) {
  const bool b4 = f & NB_JNK, b8 = f & NB_NJK, b16 = f & NB_NJNK, b2 = f & NB_JK;
  if (ap > 0 && bp > 0) {
    if (b4) return glb_act::drop_j;
    if (b8) return glb_act::drop_k;
    if (b16) return glb_act::cover;
  } else if (ap < 0 && bp < 0) {
    if (b4) return glb_act::drop_k;
    if (b8) return glb_act::drop_j;
    if (b2 && !b16) return glb_act::cover;
  } else if (ap < 0) {
    if (b4) return glb_act::cover;
    if (!b8 && b16) return glb_act::drop_j;
    if (!b8 && b2) return glb_act::drop_k;
  } else if (!b4) {
    if (b8) return glb_act::cover;
    if (b16) return glb_act::drop_k;
    if (b2) return glb_act::drop_j;
  }
  return glb_act::none;
}

// GLB row: at least one literal is 1. A status outside 0 .. 2, or 0.
int glb_row(cg_pass &c, int r, int f, int j, int k, double a, double b) {
  lpdata *lp = c.pd->lp;
  const double sigma = lp->rowclass[r] == RCLS_COVER_R ? -1.0 : 1.0;
  const glb_act act = glb_action(f, sigma * a, sigma * b);
  if (act == glb_act::none) return 0;
  if (act == glb_act::cover) {
    if (lp->row_nnz[r] < kCoverMinEntries) return 0;
    delete_els_glb(c.pd, c.ps, r, j, k, sigma);
    c.changed = c.matrix = 1;
  } else if (act == glb_act::drop_j) {
    glb_drop(c, r, j, a, sigma);
  } else {
    glb_drop(c, r, k, b, sigma);
  }
  if (act != glb_act::drop_k) c.mark[r] = 0;
  if (lp->row_nnz[r] == kTwoLiteralEntries) {
    int inf = 0, fl = 0;
    lp->rowclass[r] = static_cast<char>(mip_rowclass_irow(c.pd, c.par, &inf, &fl, r));
    if (lp->rowclass[r] == RCLS_REMOVED) {
      const int d = delete_row(r, c.pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "sgc");
      if (presolve_stops(d)) return d;
    }
  }
  return 0;
}

// The value pairs of (x_j, x_k) a side of row r excludes.
struct side {
  bool usable = false;
  bool le = true;
  double rest = 0, tol = 0;  // Lo or Hi, and its tolerance
  double a = 0, b = 0;
  bool infeasible(int u, int v) const {
    if (u == 0 && v == 0) return le ? rest < -10 * tol_e : rest > 10 * tol_e;
    const double act = a * u + b * v;
    return le ? act > rest + tol : act < rest - tol;
  }
  double tol_e = 0;
};

// General rows: fixings and verdicts from the excluded value pairs, the
// edge's row in place of a row it makes redundant.
void general_row(cg_pass &c, pair_out &o, int r, int f, int j, int k, double a, double b) {
  lpdata *lp = c.pd->lp;
  if (lp->rowflags[r] & ROWF_UNSAFE) refresh_row(c.pd, r);
  const int t = lp->rowtype[r], e = lp->row_nnz[r];
  const double te = c.par->feastol, s = te / 10;
  const double Lo = lp->row_minres[r] + std::min(a, 0.0) + std::min(b, 0.0);
  const double Hi = lp->row_maxres[r] + std::max(a, 0.0) + std::max(b, 0.0);
  side sides[2];
  sides[0] = {(t == LPD_ROW_LE || t == LPD_ROW_EQ) && lp->row_nmin[r] == e, true, Lo,
              te * (std::fabs(Lo) + 10), a, b, te};
  sides[1] = {(t == LPD_ROW_GE || t == LPD_ROW_EQ) && lp->row_nmax[r] == e, false, Hi,
              te * (std::fabs(Hi) + 10), a, b, te};
  const bool repl_le = t == LPD_ROW_LE && lp->row_nmax[r] == e - 1;
  const bool repl_ge = t == LPD_ROW_GE && lp->row_nmin[r] == e - 1;
  const double pa = std::max(a, 0.0), pb = std::max(b, 0.0), na = std::min(a, 0.0),
               nb = std::min(b, 0.0);
  auto replace = [&](double cj, double ck, double rhs) {
    replace_row_gub(c.pd, c.ps, r, j, k, cj, ck, rhs);
    c.mark[r] = 0;
    c.changed = c.matrix = 1;
    o.end_walk = true;
  };
  // A new coefficient v of column x (0: x leaves the row), both copies.
  auto recoef = [&](int x, double v) {
    set_arow_aij(x, r, c.pd, c.ps, v);
    set_acol_aij(lp, x, r, v);
    if (x == j && v == 0.0) c.mark[r] = 0;
    c.changed = c.matrix = 1;
    o.end_walk = true;
  };
  for (const side &sd : sides) {
    if (!sd.usable) continue;
    const bool repl = sd.le ? repl_le : repl_ge;
    if (f & NB_JK) {
      if (sd.infeasible(1, 0)) return want_fix(o, j, 0);
      if (sd.infeasible(0, 1)) return want_fix(o, k, 0);
      if (sd.infeasible(0, 0)) o.v = verdict::complement;
      else if (repl && (sd.le ? std::min(Hi - pa, Hi - pb) > s : std::max(Lo - na, Lo - nb) < s))
        return replace(1, 1, 1);
    }
    bool bit16_no_replace = false;
    if (f & NB_JNK) {
      if (sd.infeasible(1, 1)) return want_fix(o, j, 0);
      if (sd.infeasible(0, 0)) return want_fix(o, k, 1);
      // x_j <= x_k: the row is that edge's row when the rest cannot bind.
      if (repl && (sd.le ? Hi - pa - b > -s && Hi > -s : Lo - na - b < s && Lo < s))
        return replace(1, -1, 0);
      // x_j = 1 brings x_k = 1, and the row then holds with b alone
      // (rest at its worst plus b): j's coefficient, which only helped
      // the row at x_j = 1, can go.
      if (repl && sd.le && a < 0 && Hi - b > -s && a < std::max(Lo + s, 0.0))
        return recoef(j, 0.0);
      if (repl && !sd.le && a > 0 && Lo - b < s && a > std::min(Hi - s, 0.0))
        return recoef(j, 0.0);
    }
    if (f & NB_NJK) {
      if (sd.infeasible(1, 1)) return want_fix(o, k, 0);
      if (sd.infeasible(0, 0)) return want_fix(o, j, 1);
      // x_k <= x_j likewise. On the >= side the row's bit-16 fixings are
      // still read, but it is not replaced a second time.
      if (repl && sd.le) {
        if (Hi - a - pb > -s && Hi > -s) return replace(-1, 1, 0);
        // x_k = 1 brings x_j = 1 and the row holds with a alone.
        if (b < 0 && Hi - a > -s && b < std::max(Lo + s, 0.0)) return recoef(k, 0.0);
      } else if (repl && Lo - a - nb < s && Lo < s) {
        replace(-1, 1, 0), bit16_no_replace = true;
      } else if (repl && b > 0) {
        if (Lo - a < s && b > std::min(Hi - s, 0.0)) return recoef(k, 0.0);
        // At x_k = 1 (so x_j = 1) the rest is at least its minimum, so
        // any coefficient from Lo - a up keeps those points: M is one.
        const double M = std::max({Lo - a, Hi - a, Hi});
        if (M < b - s) return recoef(k, M);
      }
    }
    if (f & NB_NJNK) {
      if (sd.infeasible(1, 0)) return want_fix(o, k, 1);
      if (sd.infeasible(0, 1)) return want_fix(o, j, 1);
      const bool both = sd.le ? a + b > Lo + 10 * te : a + b < Hi - 10 * te;
      if (both) o.v = verdict::complement;
      else if (repl && !bit16_no_replace && (sd.le ? std::min(Hi - a - pb, Hi - pa - b) > s
                              : std::max(Lo - na - b, Lo - a - nb) < s))
        return replace(-1, -1, -1);
    }
  }
}

// Walks k's rows; the shared ones (k > j) are analysed by class.
int shared_rows(cg_pass &c, pair_out &o, int j, int k, int f) {
  const lpdata *lp = c.lp();
  const lmat *ac = lp->acol;
  for (int p = c.pd->lp->acol->starts[k]; p < ac->starts[k + 1] && !o.end_walk; ++p) {
    const int r = ac->indices[p];
    const double b = ac->values[p];
    if (b == 0.0 || !row_live(lp, r)) continue;
    if (!c.mark[r]) {
      const int cls = lp->rowclass[r];
      if ((cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) && c.gcnt[r]++ == 0)
        c.glist[c.nglist++] = r;
      continue;
    }
    if (f & (NB_JK | NB_JNK)) ++c.cnt1[r];
    if (f & (NB_NJK | NB_NJNK)) ++c.cnt0[r];
    if (k < j) continue;
    const double a = ac->values[c.mark[r] - 1];
    if (a == 0.0) continue;
    const int cls = lp->rowclass[r];
    const bool gubish = cls == RCLS_SETPACK || cls == RCLS_SETPACK_R ||
                        (cls == RCLS_SWITCHK && (std::fabs(a) > kGubLikeCoef ||
                                                 std::fabs(b) > kGubLikeCoef));
    if (gubish) {
      const double sg = lp->rowtype[r] == LPD_ROW_GE || cls == RCLS_SETPACK_R ? -1.0 : 1.0;
      gub_row(o, f, j, k, sg * a, sg * b);
    } else if ((cls == RCLS_COVER || cls == RCLS_COVER_R) && lp->rowtype[r] != LPD_ROW_EQ) {
      if (const int t = glb_row(c, r, f, j, k, a, b)) return t;
    } else {
      general_row(c, o, r, f, j, k, a, b);
    }
  }
  return 0;
}

// The pre-check of a pair on its edges alone.
void edges_only(pair_out &o, int f, int j, int k) {
  auto both = [f](int x, int y) { return (f & x) && (f & y); };
  if (both(NB_JK, NB_JNK)) want_fix(o, j, 0);
  else if (both(NB_JK, NB_NJK)) want_fix(o, k, 0);
  else if (both(NB_JK, NB_NJNK)) o.v = verdict::complement;
  else if (both(NB_JNK, NB_NJK)) o.v = verdict::equal;
  else if (both(NB_JNK, NB_NJNK)) want_fix(o, k, 1);
  else if (both(NB_NJK, NB_NJNK)) want_fix(o, j, 1);
}

int singleton_after(cg_pass &c, int x, int before, bool count) {
  if (c.pd->colcnt[x] == before || c.pd->colcnt[x] != 1) return 0;
  const int s = mip_check_singleton_col(c.pd, c.st, c.par, c.ps, 0, x, 0, 0, nullptr, nullptr,
                                        nullptr);
  if (presolve_stops(s)) return s;
  if (s && count) c.changed = 1;
  return 0;
}

// The pair (j, k). A stop status, or 0; *j_fixed when j went.
int analyse_pair(cg_pass &c, int j, int k, bool *j_fixed) {
  // A singleton reduction of an earlier pair may have taken j or k out:
  // their entries are no longer counted and must not be edited.
  if (c.pd->colcnt[j] < 0) {
    *j_fixed = true;
    return 0;
  }
  if (c.pd->colcnt[k] < 0) return 0;
  const int f = c.flags[k];
  pair_out o;
  edges_only(o, f, j, k);
  const int sj = c.pd->colcnt[j], sk = c.pd->colcnt[k];
  if (o.fix_col < 0)
    if (const int t = shared_rows(c, o, j, k, f)) return t;
  if (const int t = singleton_after(c, j, sj, false)) return t;
  if (const int t = singleton_after(c, k, sk, true)) return t;
  if (o.fix_col < 0) {
    // An edge a GUB row states stays in the graph: the graph is handed on
    // to the search, whose conflict reasoning reads edges, not rows.
    if (o.v != verdict::none) c.pairs[c.npairs++] = o.v == verdict::equal ? k : ~k;
    return 0;
  }
  const int x = o.fix_col;
  if (c.pd->colcnt[x] < 0) {
    // A singleton reduction removed the column meanwhile: its value must
    // agree with the one the pair implies.
    if (c.pd->lb[x] == c.pd->ub[x] && c.pd->lb[x] != o.fix_val) return KG_INFEASIBLE;
    *j_fixed = x == j;
    return 0;
  }
  if (!fix_at(c, x, o.fix_val)) return KG_NOMEM;
  *j_fixed = x == j;
  return 0;
}

// ---- One binary -----------------------------------------------------------------

void list_neighbours(cg_pass &c, int lit, int bit_x, int bit_not) {
  int cnt = 0;
  cgraph_get_adj_edges(c.pd->cg, lit, &cnt, nullptr);
  c.adj.resize(static_cast<size_t>(cnt) + 1);
  cgraph_get_adj_edges(c.pd->cg, lit, &cnt, c.adj.data());
  for (int i = 0; i < cnt; ++i) {
    const int v = c.adj[i];
    const int k = v < c.N ? v : v - c.N;
    if (k >= c.n || k == lit % c.N || !c.active_binary(k)) continue;
    if (!c.flags[k]) c.nbr[c.nnbr++] = k;
    c.flags[k] |= v < c.N ? bit_x : bit_not;
  }
}

void mark_rows(cg_pass &c, int j, bool on) {
  const lmat *ac = c.lp()->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int r = ac->indices[p];
    if (!on) {
      c.mark[r] = 0;
      continue;
    }
    if (ac->values[p] == 0.0 || !row_live(c.lp(), r) || row_nl(c.lp(), r)) continue;
    c.mark[r] = p + 1, c.cnt1[r] = c.cnt0[r] = 0;
  }
}

void record_pairs(cg_pass &c, int j) {
  if (c.npairs == 0 || c.pd->colcnt[j] <= 0) return;
  const int *cf = c.lp()->colflags;
  for (int i = 0; i < c.npairs && c.recs_ok; ++i) {
    const int v = c.pairs[i], k = v >= 0 ? v : ~v;
    if (c.pd->colcnt[k] <= 0) continue;
    if (cf && ((cf[j] | cf[k]) & COLF_NONLINEAR)) continue;
    try {
      if (c.recs.size() == c.recs.capacity()) {
        const size_t S = c.recs.size();
        c.recs.reserve(S + std::min<size_t>(2 * S + 500, kMaxGrowth));
      }
      // x_k = x_j as x_j - x_k = 0; x_k = 1 - x_j as -x_j - x_k = -1.
      c.recs.push_back(v >= 0 ? pair_rec{j, k, 1, -1, 0} : pair_rec{j, k, -1, -1, -1});
    } catch (const std::bad_alloc &) {
      c.recs_ok = false;
    }
  }
}

// The fixed columns' rows get the kernel's row checks. A stop status or 0.
int fixed_rows(cg_pass &c) {
  const lmat *ac = c.lp()->acol;
  for (int i = 0; i < c.nfixed; ++i) {
    const int x = c.fixed[i];
    if (c.pd->colcnt[x] >= 0) continue;
    const int b = ac->starts[x], len = ac->starts[x + 1] - b;
    const int s = check_sing_rows(c.pd, c.st, c.par, c.ps, -1, len, ac->indices + b,
                                  ac->values + b, nullptr, nullptr, &c.nfixed, c.fixed, nullptr, 0,
                                  0, 100, 0);
    if (presolve_stops(s)) return s;
    if (s) c.changed = 1;
  }
  c.nfixed = 0;
  return 0;
}

// ---- GUB rows without j ------------------------------------------------------

void clear_gub_counts(cg_pass &c) {
  for (int i = 0; i < c.nglist; ++i) c.gcnt[c.glist[i]] = 0;
  c.nglist = 0;
}

// What x_j = 1 and x_j = 0 do to the literals of GUB row V.
struct gub_scan {
  int t = 0, L1 = 0, L0 = 0, F1 = 0, F0 = 0, c1 = -1, c0 = -1;
  int u = -1;          // the one column without a neighbour flag, or -1
  double uw = 0.0;     // its oriented coefficient
  bool unflagged = false;
};

gub_scan scan_gub(const cg_pass &c, int V, bool allow_one) {
  gub_scan g;
  const lmat *ar = c.lp()->arow;
  const double sg = c.lp()->rowclass[V] == RCLS_SETPACK_R ? -1.0 : 1.0;
  for (int q = ar->starts[V]; q < ar->starts[V + 1]; ++q) {
    const int x = ar->indices[q];
    const double w = sg * ar->values[q];
    if (w == 0.0 || c.pd->colcnt[x] < 0) continue;
    ++g.t;
    const int f = x < c.n ? c.flags[x] : 0;
    if (!f) {
      if (!allow_one || g.u >= 0) return g.unflagged = true, g;
      g.u = x, g.uw = w;
      continue;
    }
    const bool pos = w > 0;
    if (((f & NB_JK) && pos) || ((f & NB_JNK) && !pos)) ++g.L1;
    if (((f & NB_JK) && !pos) || ((f & NB_JNK) && pos)) ++g.F1, g.c1 = x;
    if (((f & NB_NJK) && pos) || ((f & NB_NJNK) && !pos)) ++g.L0;
    if (((f & NB_NJK) && !pos) || ((f & NB_NJNK) && pos)) ++g.F0, g.c0 = x;
  }
  return g;
}

// Fixes j at v with graph propagation. 0, or 3.
int fix_j_prop(cg_pass &c, int j, int v) {
  predata *pd = c.pd;
  if (v) mipred::set_lb(pd, j, pd->ub[j]);
  else mipred::set_ub(pd, j, pd->lb[j]);
  if (!remove_fixe_int(pd, c.st, j, c.ps, 1, "sgc")) return KG_NOMEM;
  c.fixed[c.nfixed++] = j;
  c.changed = 1;
  return 0;
}

// One literal of V is always 1: V's other columns leave it at 0 and V
// becomes an equality.
int force_gub(cg_pass &c, int V, int c1, int c0) {
  lpdata *lp = c.pd->lp;
  const lmat *ar = lp->arow;
  const double sg = lp->rowclass[V] == RCLS_SETPACK_R ? -1.0 : 1.0;
  for (int q = ar->starts[V]; q < ar->starts[V + 1]; ++q) {
    const int x = ar->indices[q];
    const double w = sg * ar->values[q];
    if (w == 0.0 || c.pd->colcnt[x] < 0 || x == c1 || x == c0) continue;
    if (!fix_at(c, x, w > 0 ? 0 : 1)) return KG_NOMEM;
  }
  if (lp->rowtype[V] != LPD_ROW_EQ && row_live(lp, V)) {
    if (lp->rowtype[V] == LPD_ROW_GE) --lp->row_nmax[V];
    else --lp->row_nmin[V];
    --lp->row_nnz[V];
    lp->rowtype[V] = LPD_ROW_EQ;
    c.changed = 1;
  }
  return 0;
}

// Every column of V neighbours j. A status, or 0.
int whole_gub(cg_pass &c, int j, int V) {
  const gub_scan g = scan_gub(c, V, false);
  if (g.unflagged || g.t == 0) return 0;
  const bool eq = c.lp()->rowtype[V] == LPD_ROW_EQ;
  if (g.L1 == g.t || g.L0 == g.t) {
    if (eq) return fix_j_prop(c, j, g.L1 == g.t ? 0 : 1);
    if (c.lifting) c.lift.push_back(g.L1 == g.t ? V : ~V);
    return 0;
  }
  if (g.F1 > 1 || g.F0 > 1) return fix_j_prop(c, j, g.F1 >= 2 ? 0 : 1);
  if (g.F1 > 0 && g.F0 > 0 && g.c1 != g.c0) return force_gub(c, V, g.c1, g.c0);
  return 0;
}

// Equality V with one column u outside j's neighbours: a value of x_j
// that excludes all the others forces u's literal, an edge.
void near_gub(cg_pass &c, int j, int V) {
  const gub_scan g = scan_gub(c, V, true);
  if (g.unflagged || g.u < 0 || g.u >= c.n) return;
  int from = -1;
  if (g.t == g.L1 + 1) from = j;
  else if (g.t == g.L0 + 1) from = j + c.N;
  if (from < 0) return;
  const int not_u = g.uw > 0 ? g.u + c.N : g.u;  // the vertex of 1 - (u's literal)
  cgraph_add_edge(c.pd->cg, from, not_u, 1, kEdgeLimitPerCol * c.N);
}

// The rows of the visit's candidates that may take j's literal: live, of
// class 3 or 15 and still of the exact GUB form (a member fixed at 1 since
// the classification leaves a row that would force j's literal to 0).
bool may_take(const predata *pd, int V) {
  const lpdata *lp = pd->lp;
  const int cls = lp->rowclass[V];
  return row_live(lp, V) && (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) &&
         gub_form(pd, V, gub_sigma(lp, V));
}

bool requests_room(const predata *pd) { return pd->colroom && pd->rowroom; }

}  // namespace

int lift_gubs_from_list(predata *pd, presize *ps, int j, int n, int *cand, int *room) {
  lpdata *lp = pd->lp;
  lmat *ac = lp->acol, *ar = lp->arow;
  const int cfree = ac->starts[j + 1] - ac->starts[j] - pd->colcnt[j];
  int consider = n;
  bool on = true;
  if (cfree < n) {
    if (*room <= 0) {
      if (requests_room(pd)) *room = -1, pd->colroom[j] += n;
      on = false;
    } else {
      if (cfree <= 0) return 0;
      consider = cfree;
    }
  }
  int kept = 0;
  for (int t = 0; t < consider; ++t) {
    const int V = cand[t] < 0 ? ~cand[t] : cand[t];
    if (!may_take(pd, V)) continue;
    if (ar->starts[V + 1] - ar->starts[V] - lp->row_nnz[V] <= 1) {
      if (*room == 1) return 0;
      if (requests_room(pd)) *room = -1, ++pd->rowroom[V];
      on = false;
      continue;
    }
    cand[kept++] = cand[t];
  }
  if (!on || kept == 0) return 0;
  std::sort(cand, cand + kept, [](int a, int b) { return (a < 0 ? ~a : a) < (b < 0 ? ~b : b); });
  int i = 0;
  for (int t = 0; t < kept; ++t) {
    const int V = cand[t] < 0 ? ~cand[t] : cand[t];
    if (!may_take(pd, V)) continue;
    make_room_row(lp, pd->colcnt, V, 1);
    cand[i++] = cand[t];
  }
  if (i == 0) return 0;
  // j's column: compacted, with the i new rows merged in row order.
  make_room_col2(lp, pd->colcnt, j, i, i);
  const int cs = ac->starts[j], ce = ac->starts[j + 1];
  int w = cs;
  for (int p = cs; p < ce; ++p)
    if (ac->values[p] != 0.0 && row_live(lp, ac->indices[p]))
      ac->indices[w] = ac->indices[p], ac->values[w] = ac->values[p], ++w;
  for (int p = w; p < ce; ++p) ac->indices[p] = 0, ac->values[p] = 0.0;
  if (w + i > ce) return 0;  // the column state did not count j's live entries
  std::vector<std::pair<int, double>> rowbuf, newrows(static_cast<size_t>(i));
  for (int t = 0; t < i; ++t) {
    const int V = cand[t] < 0 ? ~cand[t] : cand[t];
    const double e = lp->rowclass[V] == RCLS_SETPACK_R ? -1.0 : 1.0;
    double v = e;
    if (cand[t] < 0) {
      v = -e;
      pd->rhs[V] -= e, lp->row_minres[V] -= e, lp->row_maxres[V] -= e;
    }
    if (v < 0)
      lp->row_minres[V] += 1.0;
    else
      lp->row_maxres[V] -= 1.0;
    ++lp->row_nmin[V], ++lp->row_nmax[V], ++lp->row_nnz[V];
    if (ps) ++ps->nnzA;
    // The row's list rewritten in column order with (j, v) among its live
    // entries; the slots left at the end are cleared.
    const int rs = ar->starts[V], re = ar->starts[V + 1];
    rowbuf.clear();
    for (int p = rs; p < re; ++p) {
      const int x = ar->indices[p];
      const double a = ar->values[p];
      if (x < 0 || a == 0.0 || pd->colcnt[x] < 0) continue;
      if (x > j && (rowbuf.empty() || rowbuf.back().first < j)) rowbuf.push_back({j, v});
      rowbuf.push_back({x, a});
    }
    if (rowbuf.empty() || rowbuf.back().first < j) rowbuf.push_back({j, v});
    int q = rs;
    for (const auto &[x, a] : rowbuf) ar->indices[q] = x, ar->values[q] = a, ++q;
    for (int p = q; p < re; ++p) ar->indices[p] = 0, ar->values[p] = 0.0;
    newrows[t] = {V, v};
  }
  // j's column takes the new rows in row order, merged from the end.
  int p = w - 1, out = w + i - 1;
  for (int t = i - 1; t >= 0; --t) {
    const int V = newrows[t].first;
    for (; p >= cs && ac->indices[p] > V; --p, --out)
      ac->indices[out] = ac->indices[p], ac->values[out] = ac->values[p];
    ac->indices[out] = V, ac->values[out] = newrows[t].second, --out;
  }
  pd->colcnt[j] += i;
  return 1;
}

namespace {

// The GUB rows that hold neighbours of j but not j. A status, or 0.
int gub_rows_step(cg_pass &c, int j) {
  const lpdata *lp = c.lp();
  int status = 0;
  for (int i = 0; i < c.nglist && !status; ++i) {
    const int V = c.glist[i];
    const int cls = lp->rowclass[V];
    if (c.pd->colcnt[j] < 0 || !row_live(lp, V) ||
        (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R))
      continue;
    const int cols = lp->row_nnz[V] - std::abs(lp->rowtype[V]);
    if (c.gcnt[V] == cols) status = whole_gub(c, j, V);
    else if (lp->rowtype[V] == LPD_ROW_EQ && lp->row_nnz[V] == c.gcnt[V] + 1) near_gub(c, j, V);
  }
  clear_gub_counts(c);
  if (!status) status = fixed_rows(c);
  if (!status && !c.lift.empty() && c.pd->colcnt[j] >= 0 &&
      lift_gubs_from_list(c.pd, c.ps, j, static_cast<int>(c.lift.size()), c.lift.data(), &c.room))
    c.changed = 1;
  c.lift.clear();
  return status;
}

// The implication strengthening of j's rows.
int strengthen(cg_pass &c, int j) {
  cg_visit_view v;
  v.pd = c.pd, v.st = c.st, v.par = c.par, v.ps = c.ps;
  v.mark = c.mark, v.flags = c.flags, v.cnt1 = c.cnt1, v.cnt0 = c.cnt0;
  v.fixed = c.fixed, v.nfixed = &c.nfixed, v.changed = &c.changed, v.matrix = &c.matrix;
  return cg_implication_strengthening(v, j);
}

int visit(cg_pass &c, int j) {
  c.nnbr = c.npairs = c.nfixed = c.nglist = 0;
  list_neighbours(c, j, NB_JK, NB_JNK);
  list_neighbours(c, j + c.N, NB_NJK, NB_NJNK);
  if (c.nnbr == 0) return 0;
  mark_rows(c, j, true);
  int status = 0;
  for (int i = 0; i < c.nnbr && !status; ++i) {
    bool j_fixed = false;
    status = analyse_pair(c, j, c.nbr[i], &j_fixed);
    if (j_fixed) break;
  }
  if (!status) record_pairs(c, j);
  mark_rows(c, j, false);
  if (!status) status = fixed_rows(c);
  if (!status) status = gub_rows_step(c, j);
  else clear_gub_counts(c);
  if (!status && c.pd->colcnt[j] >= 0) status = strengthen(c, j);
  if (!status && c.pd->colcnt[j] == 1) {
    const int s = mip_check_singleton_col(c.pd, c.st, c.par, c.ps, 0, j, 0, 0, nullptr, nullptr,
                                          nullptr);
    if (presolve_stops(s)) status = s;
    else if (s) c.changed = 1;
  }
  for (int i = 0; i < c.nnbr; ++i) c.flags[c.nbr[i]] = 0;
  return status;
}

// ---- Implied pairs -------------------------------------------------------------

// Writes the pair rows behind the model's rows and eliminates them. A stop
// status or 0.
int eliminate_pairs(cg_pass &c) {
  lpdata *lp = c.pd->lp;
  lmat *ar = lp->arow;
  const int m = lp->m;
  std::vector<double> rhs(c.pd->rhs, c.pd->rhs + m);
  int i = 0;
  for (const pair_rec &p : c.recs) {
    const int row = m + i;
    if (row + 1 > ar->maxnvec || row >= lp->mcap) break;
    if (ar->maxnnz - 2 * i - ar->starts[m] - 2 <= 0) break;
    if (c.pd->colcnt[p.first] <= 0 || c.pd->colcnt[p.second] <= 0) continue;
    const int q = ar->starts[row];
    ar->indices[q] = std::min(p.first, p.second), ar->indices[q + 1] = std::max(p.first, p.second);
    ar->values[q] = p.first < p.second ? p.c1 : p.c2;
    ar->values[q + 1] = p.first < p.second ? p.c2 : p.c1;
    ar->starts[row + 1] = q + 2;
    lp->rowtype[row] = LPD_ROW_EQ;
    rhs.push_back(p.rhs);
    ++i;
  }
  if (i == 0) return 0;
  if (c.alen < 2 * c.n) return 0;
  const int r = mip_elim_impli_cons(c.pd, lp, c.pd->ip, c.pd->lb, c.pd->ub, c.pd->cost,
                                    rhs.data(), c.pd->colcnt, c.A, nullptr, c.par, c.st, c.ps, i);
  if (r == 2) return KG_NOMEM;
  if (r < 0) return KG_INFEASIBLE;
  if (r) c.changed = 1;
  return 0;
}

void clear_room_requests(predata *pd) {
  if (!pd->colroom || !pd->rowroom) return;
  std::fill(pd->colroom, pd->colroom + pd->lp->n, 0);
  std::fill(pd->rowroom, pd->rowroom + pd->lp->m, 0);
}

int sweep(cg_pass &c) {
  const ipdata *ip = c.pd->ip;
  std::fill(c.A, c.A + 3 * c.m + c.n, 0);
  for (int h = 0; h < ip->nint; ++h) {
    const int j = ip->intlist[h];
    if (h % kTimeEvery == 0)
      if (const int t = time_check(c)) return t;
    if (j >= c.n || c.pd->colcnt[j] < 0 || !c.active_binary(j)) continue;
    if (const int t = visit(c, j)) return t;
  }
  return 0;
}

}  // namespace

int mip_check_cgraph(predata *pd, poststack *st, const prepar *par, presize *ps, int *A, int alen,
                     int *B, int blen, int reclassify, int lifting) {
  if (!pd->cg) return 0;
  cg_pass c{pd, st, par, ps};
  c.lifting = lifting;
  const lpdata *lp = pd->lp;
  c.m = lp->m, c.n = std::min(lp->n, pd->cg->n), c.N = pd->cg->n;
  // A: row marks, neighbour flags, two row counters, the neighbour and the
  // pair lists; B: its first ranges and the fixed-column list.
  if (alen < 3 * c.m + 3 * c.n + 1 || blen < 3 * c.m + c.n + 1) return 0;
  c.A = A, c.alen = alen;
  c.mark = A, c.flags = A + c.m, c.cnt1 = A + c.m + c.n, c.cnt0 = A + 2 * c.m + c.n;
  c.nbr = A + 3 * c.m + c.n, c.pairs = c.nbr + c.n, c.fixed = B + 3 * c.m;
  c.gcnt = B, c.glist = B + c.m;
  try {
    c.recs.reserve(kFirstRecords);
  } catch (const std::bad_alloc &) {
    c.recs_ok = false;
  }
  if (reclassify) {
    int infeasible = 0;
    if (const int s = mip_rowclass(pd, st, par, ps, A, B, &infeasible)) return s;
    if (infeasible < 0) return KG_INFEASIBLE;
  }
  // Room asked for by the lifting is inserted once, and the whole sweep
  // repeated: before the implied pairs when there are none, else after them.
  auto insert_room = [&]() {
    if (c.room >= 0 || !mip_insert_extra_nnz_a_matrixs(pd)) return false;
    c.room = 1;
    return true;
  };
  for (;;) {
    std::fill(B, B + 2 * c.m, 0);
    if (const int t = sweep(c)) {
      const bool timed = t == KG_TIMELIMIT || t == KG_INTERRUPT;
      if (timed ? c.room < 0 : c.room != 0) clear_room_requests(pd);
      return t;
    }
    if (c.recs.empty() && insert_room()) continue;
    if (c.changed || c.matrix || c.room > 0) remove_zeros_a(pd->lp, pd->colcnt, 1, "sgc");
    if (const int t = eliminate_pairs(c)) {
      if (c.room != 0) clear_room_requests(pd);
      return t;
    }
    if (insert_room()) continue;
    break;
  }
  return (c.changed ? 1 : 0) + (c.matrix ? 1 : 0);
}

}  // namespace kgub

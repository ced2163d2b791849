// Implication-based coefficient strengthening, the last step of the
// conflict-graph pass's visit of a binary j. The graph says which
// neighbours each value of x_j forces; a short row of j is read under each
// setting with those neighbours at their forced values. A setting that
// makes the row unsatisfiable fixes j at the other value. Otherwise the
// room the row leaves under a setting is taken out of j's coefficient
// (x_j = 1: the coefficient of x_j; x_j = 0: that of 1 - x_j, moving the
// side as well), which keeps every integer point and tightens the row.
#include <cmath>
#include <cstdlib>

#include "mip/presolve/gub/gub_cgraph.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

using mipred::row_live;
using mipred::row_nl;

constexpr int kMaxRowLen = 100;   // rows longer than this are never read
constexpr int kShortRow = 10;     // up to this length one pair on the row suffices
constexpr double kMinCoef = 1e-4; // a strengthened coefficient is 0 or at least this large
constexpr int kSingRowLen = 100;  // row length limit of the singleton-row check

constexpr int NB_JK = 2, NB_JNK = 4, NB_NJK = 8, NB_NJNK = 16;

struct strengthener {
  cg_visit_view &v;
  int j;
  lpdata *lp() const { return v.pd->lp; }
};

// Sides of row r with the entries that a setting takes into account left
// out: H and L the rests of the maximum and minimum, S their forced sum.
struct setting {
  double H, L, S;
};

// Whether column c still spans 0 .. 1. A neighbour whose bounds met
// earlier in the visit (a row check can leave it fixed but in the model)
// is a constant of the row now, already in its rests: it is neither
// forced by a setting nor free to take either value.
bool binary01(const strengthener &s, int c) {
  const ipdata *ip = s.v.pd->ip;
  const int t = ip->intmap[c];
  return t >= 0 && ip->ilb[t] == 0 && ip->iub[t] == 1;
}

setting read_setting(const strengthener &s, int r, int take, int force1, double X, bool with_j) {
  const lpdata *lp = s.lp();
  const lmat *ar = lp->arow;
  setting t{lp->row_maxres[r], lp->row_minres[r], with_j ? X : 0.0};
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || s.v.pd->colcnt[c] < 0) continue;
    const bool is_j = c == s.j;
    if (!is_j && (!(s.v.flags[c] & take) || !binary01(s, c))) continue;
    if (a > 0) t.H += a;
    else t.L += a;
    if (!is_j && (s.v.flags[c] & force1)) t.S += a;
  }
  return t;
}

double tol_of(const strengthener &s, double x) { return s.v.par->feastol * (std::fabs(x) + 1.0); }

// j's coefficient in r: at its marked slot, or the first nonzero of r.
int coef_slot(const strengthener &s, int r) {
  const lmat *ac = s.lp()->acol;
  const int p = s.v.mark[r] - 1;
  if (p >= ac->starts[s.j] && p < ac->starts[s.j + 1] && ac->indices[p] == r &&
      ac->values[p] != 0.0)
    return p;
  for (int t = ac->starts[s.j]; t < ac->starts[s.j + 1]; ++t)
    if (ac->indices[t] == r && ac->values[t] != 0.0) return t;
  return -1;
}

// Fixes j at val with the kernel (graph propagation on). A stop status or
// 0; the caller ends the walk.
int fix_j(strengthener &s, int val) {
  predata *pd = s.v.pd;
  const int j = s.j;
  if (val) mipred::set_lb(pd, j, pd->ub[j]);
  else mipred::set_ub(pd, j, pd->lb[j]);
  if (!remove_fixe_int(pd, s.v.st, j, s.v.ps, 1, "sgc")) return KG_NOMEM;
  s.v.fixed[(*s.v.nfixed)++] = j;
  *s.v.changed = 1;
  const lmat *ac = s.lp()->acol;
  for (int i = 0; i < *s.v.nfixed; ++i) {
    const int x = s.v.fixed[i];
    if (pd->colcnt[x] >= 0) continue;
    const int b = ac->starts[x], len = ac->starts[x + 1] - b;
    const int t = check_sing_rows(pd, s.v.st, s.v.par, s.v.ps, -1, len, ac->indices + b,
                                  ac->values + b, nullptr, nullptr, s.v.nfixed, s.v.fixed, nullptr,
                                  0, 0, kSingRowLen, 0);
    if (presolve_stops(t)) return t;
  }
  *s.v.nfixed = 0;
  return 0;
}

// Writes j's new coefficient z into row r (both copies); a zero drops the
// entry. The row's class is read again either way: a strengthened cover
// row (2 x_j + x_k + ... >= 2) is no cover row any more, and a later pair
// must not cut it down as one. The row goes when it became redundant. A
// stop status or 0.
int write_coef(strengthener &s, int r, int slot, double z) {
  predata *pd = s.v.pd;
  lpdata *lp = s.lp();
  lp->acol->values[slot] = z;
  set_arow_aij(s.j, r, pd, s.v.ps, z);
  *s.v.changed = 1;
  if (z == 0.0) *s.v.matrix = 1;
  int inf = 0, fl = 0;
  lp->rowclass[r] = static_cast<char>(mip_rowclass_irow(pd, s.v.par, &inf, &fl, r));
  if (lp->rowclass[r] == RCLS_REMOVED) {
    const int d = delete_row(r, pd, s.v.ps, 1, 0, nullptr, nullptr, nullptr, 0, "sgc");
    if (presolve_stops(d)) return d;
  }
  return 0;
}

enum class step { next_row, go_on, fixed };

struct row_facts {
  int r, slot;
  double X;
  int ent, fmin, fmax, type;
};

// x_j = 1 with the neighbours it forces.
step setting_one(strengthener &s, const row_facts &f, int *st) {
  const setting t = read_setting(s, f.r, NB_JK | NB_JNK, NB_JNK, f.X, true);
  const bool lo_ok = f.fmin == f.ent, hi_ok = f.fmax == f.ent;
  if (f.type != LPD_ROW_GE && lo_ok && t.S > t.L + tol_of(s, t.L))
    return *st = fix_j(s, 0), step::fixed;
  if (f.type == LPD_ROW_LE) return step::go_on;
  if (hi_ok && t.S < t.H - tol_of(s, t.H)) return *st = fix_j(s, 0), step::fixed;
  if (f.type != LPD_ROW_GE || f.fmin != f.ent - 1) return step::go_on;
  const double X = f.X, Y = t.L + X - t.S;
  if (X - tol_of(s, X) < Y) return step::go_on;
  double z;
  if (X > 0) {
    const double yp = std::max(0.0, Y);
    if (std::fabs(yp) < s.v.par->ztol) z = 0.0;
    else if (yp < kMinCoef || X == kMinCoef) return step::next_row;
    else z = yp;
  } else {
    z = std::min(X, Y);
  }
  if (z == X) return step::next_row;
  *st = write_coef(s, f.r, f.slot, z);
  return step::next_row;
}

// x_j = 0 with the neighbours it forces.
step setting_zero(strengthener &s, const row_facts &f, int *st) {
  const setting t = read_setting(s, f.r, NB_NJK | NB_NJNK, NB_NJNK, f.X, false);
  const double X = f.X, tc = s.v.par->ztol;
  if (f.type != LPD_ROW_GE && f.fmin == f.ent && t.S > t.L + tol_of(s, t.L))
    return *st = fix_j(s, 1), step::fixed;
  double w;
  if (f.type == LPD_ROW_LE) {
    if (f.fmax != f.ent - 1 || t.H - t.S < tol_of(s, X)) return step::next_row;
    const double Z = t.H - X - t.S;
    if (X > 0) {
      const double zp = std::min(0.0, std::max(-X, Z));
      if (std::fabs(zp) < tc) w = 0.0;
      else if (zp > -kMinCoef || X == kMinCoef) return step::next_row;
      else w = zp;
    } else {
      w = std::max(Z, -X);
    }
  } else {
    if (f.fmax == f.ent && t.S < t.H - tol_of(s, t.H)) return *st = fix_j(s, 1), step::fixed;
    if (f.type != LPD_ROW_GE || f.fmin != f.ent - 1) return step::next_row;
    const double Z = t.L - X - t.S;
    if (-X - tol_of(s, X) < Z) return step::next_row;
    if (X < 0) {
      const double zp = std::max(0.0, std::min(Z, -X));
      if (std::fabs(zp) < tc) w = 0.0;
      else if (zp < kMinCoef || X == -kMinCoef) return step::next_row;
      else w = std::max(kMinCoef, zp);
    } else {
      w = std::min(-X, Z);
    }
  }
  if (-w == X) return step::next_row;
  s.v.pd->rhs[f.r] -= X + w;
  *st = write_coef(s, f.r, f.slot, -w);
  return step::next_row;
}

bool selected(const strengthener &s, int r) {
  const lpdata *lp = s.lp();
  if (!row_live(lp, r) || !s.v.mark[r] || s.v.pd->colcnt[s.j] < 0) return false;
  const int ent = lp->row_nnz[r], c1 = s.v.cnt1[r], c0 = s.v.cnt0[r];
  if (ent > kMaxRowLen || (c1 <= 1 && c0 <= 1 && ent > kShortRow)) return false;
  if (c1 <= 0 && c0 <= 0) return false;
  const int cls = lp->rowclass[r];
  return cls != RCLS_SETPACK && cls != RCLS_SWITCHK && cls != RCLS_SETPACK_R;
}

void mark_rows(strengthener &s, bool on) {
  const lpdata *lp = s.lp();
  const lmat *ac = lp->acol;
  for (int p = ac->starts[s.j]; p < ac->starts[s.j + 1]; ++p) {
    const int r = ac->indices[p];
    if (!on) s.v.mark[r] = 0;
    else if (ac->values[p] != 0.0 && row_live(lp, r) && !row_nl(lp, r)) s.v.mark[r] = p + 1;
  }
}

}  // namespace

int cg_implication_strengthening(cg_visit_view &v, int j) {
  strengthener s{v, j};
  // The settings read j at 0 and at 1; bounds that met meanwhile leave
  // nothing to strengthen.
  if (!binary01(s, j)) return 0;
  mark_rows(s, true);
  const lmat *ac = s.lp()->acol;
  int status = 0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1] && !status; ++p) {
    const int r = ac->indices[p];
    if (!selected(s, r)) continue;
    lpdata *lp = s.lp();
    if (lp->rowflags[r] & ROWF_UNSAFE) mipred::refresh_row(v.pd, r);
    const int slot = coef_slot(s, r);
    if (slot < 0) continue;
    const row_facts f{r, slot, ac->values[slot], lp->row_nnz[r], lp->row_nmin[r],
                      lp->row_nmax[r], lp->rowtype[r]};
    const bool sides = f.type == LPD_ROW_GE   ? f.fmax == f.ent
                       : f.type == LPD_ROW_LE ? f.fmin == f.ent
                                              : (f.fmax == f.ent || f.fmin == f.ent);
    if (!sides) continue;
    step res = step::go_on;
    if (v.cnt1[r] > 0) res = setting_one(s, f, &status);
    if (res == step::fixed) break;
    if (res == step::next_row || status) continue;
    if (v.cnt0[r] > 0 && row_live(lp, r)) res = setting_zero(s, f, &status);
    if (res == step::fixed) break;
  }
  mark_rows(s, false);
  return status;
}

}  // namespace kgub

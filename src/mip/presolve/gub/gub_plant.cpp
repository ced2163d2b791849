// Plant-location rows against the sets of their plant binary. A class-6
// row reads K y + sum x_i <= K (or = K) after complementing: the plant y
// at 1 forbids every customer x_i. Read against a GUB set that holds y and
// some x_i, with the literals each has in the set and in the row, the row
// lets the pass fix a customer or the plant, take the set's customers out
// of the row (the set already forbids them with y), or settle an equality
// row outright. Every mark and hit count is handed back cleared.
#include <cmath>

#include "mip/presolve/gub/gub_family.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

using mipred::row_live;
using mipred::struct_nnz;

constexpr double kPlantCoef = 1.5;  // the plant's coefficient magnitude exceeds this
constexpr int kMaxMembers = 2;      // a pair set has two members
constexpr int kMemberCap = 512;     // longer set rows are left alone (members held on the stack)

struct member {
  int j;        // column
  double coef;  // coefficient in the set
};

struct plant {
  predata *pd;
  int r;
  gubsets &g;
  poststack *st;
  presize *ps;
  const prepar *par;
  int *marks, *chg, *nchg, *hits, *touched;
  int t = 1;           // orientation of r
  double e = 0.0;      // complemented right-hand side
  int c2 = 0;          // free entries
  int y = -1;          // plant column
  double ay = 0.0;     // its coefficient
  int ntouched = 0, u = 0;
  int q0 = 0, nst = 0;
  int m = 0;

  const lpdata *lp() const { return pd->lp; }
  int col(int k) const { return pd->lp->arow->indices[q0 + k]; }
  double val(int k) const { return pd->lp->arow->values[q0 + k]; }
  bool marked(int j) const { return marks[j] < 0; }
  double coef_of(int j) const { return val(~marks[j]); }
  bool row_lit_pos(int j) const { return t * coef_of(j) > 0; }
};

bool free_entry(const plant &p, int k) {
  const int j = p.col(k);
  return p.pd->colcnt[j] >= 0 && p.pd->lb[j] != p.pd->ub[j] && p.val(k) != 0.0;
}

void clear_all(plant &p) {
  for (int k = 0; k < p.nst; ++k) p.marks[p.col(k)] = 0;
  for (int i = 0; i < p.ntouched; ++i) p.hits[p.touched[i]] = 0;
}

// Step 1: orientation, complemented rhs, free count, marks and the plant.
bool scan_row(plant &p) {
  const lpdata *lp = p.lp();
  p.t = lp->rowtype[p.r] < 0 ? -1 : 1;
  p.e = p.t * p.pd->rhs[p.r];
  for (int k = 0; k < p.nst; ++k) {
    if (!free_entry(p, k)) continue;
    const int j = p.col(k);
    const double a = p.val(k);
    if (p.t * a < 0) p.e += std::fabs(a);
    ++p.c2;
    p.marks[j] = ~k;
    if (std::fabs(a) > kPlantCoef) {
      if (p.y >= 0) return false;
      p.y = j, p.ay = a;
    }
  }
  // A row the pass changed since its classification may have lost the
  // form K y + sum x <= K (a fixed column moved into the side): the rules
  // below hold only for it.
  return p.y >= 0 && std::fabs(p.e - std::fabs(p.ay)) <= p.par->ztol;
}

// Whether set s is r's own, retired, or comes from a row that is gone or
// has left its class since the index was built (a fixing can leave a GUB
// row pinned, -x3 + x4 = 1 of class 2: read with the orientation of its
// old class its literals would be the wrong way round).
bool own_or_dead(const plant &p, int s) {
  const int o = p.g.origin[s];
  if (o < -p.m || o == -(p.r + 1) || o == p.r) return true;
  const int h = o >= 0 ? o : -(o + 1);
  if (!row_live(p.lp(), h)) return true;
  const int cls = p.lp()->rowclass[h];
  return o >= 0 ? !gub_row_class(cls) : cls != RCLS_SWITCHK && cls != RCLS_SWITCHK_R;
}

void touch_sets_of(plant &p, int j) {
  for (int q = p.g.start[j]; q < p.g.start[j + 1]; ++q) {
    const int s = p.g.list[q];
    if (own_or_dead(p, s)) continue;
    if (p.hits[s]++ == 0) p.touched[p.ntouched++] = s;
  }
}

// Step 2: the sets of y first, then those of the other entries.
void touch_sets(plant &p) {
  touch_sets_of(p, p.y);
  p.u = p.ntouched;
  for (int k = 0; k < p.nst; ++k) {
    const int j = p.col(k);
    if (j != p.y && p.pd->colcnt[j] >= 0 && p.val(k) != 0.0) touch_sets_of(p, j);
  }
}

void lower_hits_of(plant &p, int j) {
  for (int q = p.g.start[j]; q < p.g.start[j + 1]; ++q)
    if (p.hits[p.g.list[q]] > 0) --p.hits[p.g.list[q]];
}

int set_orient(const plant &p, int o) {
  if (o >= 0) return p.lp()->rowclass[o] == RCLS_SETPACK_R ? -1 : 1;
  return p.lp()->rowtype[-(o + 1)] < 0 ? -1 : 1;
}

// The members of set s (at most cap); -1 when a pair set's two members
// cannot be found.
int set_members(plant &p, int s, member *out, int cap) {
  const lmat *ar = p.lp()->arow;
  const int o = p.g.origin[s];
  int k = 0;
  if (o >= 0) {
    if (ar->starts[o + 1] - ar->starts[o] > cap) return -1;
    for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q)
      out[k++] = {ar->indices[q], ar->values[q]};
    return k;
  }
  const int h = -(o + 1);
  int d = 1;
  while (s - d >= 0 && p.g.origin[s - d] == o) ++d;
  int unit = 0;
  for (int q = ar->starts[h]; q < ar->starts[h + 1] && k < kMaxMembers; ++q) {
    const int j = ar->indices[q];
    const double v = ar->values[q];
    if (p.pd->colcnt[j] < 0 || v == 0.0) continue;
    if (std::fabs(v) != 1.0) {
      out[k++] = {j, v > 0 ? 1.0 : -1.0};
    } else if (++unit == d) {
      bool in = false;
      for (int t = p.g.start[j]; t < p.g.start[j + 1] && !in; ++t)
        in = p.g.origin[p.g.list[t]] == o;
      if (in) out[k++] = {j, v};
    }
  }
  if (k == kMaxMembers) return k;
  for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q) {
    const int j = ar->indices[q];
    if (ar->values[q] != 0.0 && std::fabs(ar->values[q]) != 1.0 && p.marked(j)) lower_hits_of(p, j);
  }
  return -1;
}

// Members classified by their literals in the set and the row.
struct tally {
  int j = 0, k = 0, s = 0, l = 0;
  int ps = -1;  // column of the last same-literal customer
};

tally classify(const plant &p, const member *mem, int cnt, int orient) {
  tally c;
  for (int i = 0; i < cnt; ++i) {
    const int x = mem[i].j;
    if (!p.marked(x) || p.pd->lb[x] == p.pd->ub[x] || mem[i].coef == 0.0) continue;
    const bool same = (mem[i].coef * orient > 0) == p.row_lit_pos(x);
    if (x == p.y) (same ? c.j : c.k) = 1;
    else if (same) ++c.s, c.ps = x;
    else ++c.l;
  }
  return c;
}

// Fixes column x so that its literal of sign s is 0 and lists it. 1 done,
// 0 a push failed.
int fix_col(plant &p, int x, int s) {
  if (!fix_literal_zero(p.pd, p.st, p.ps, x, s)) return 0;
  p.marks[x] = 0;
  lower_hits_of(p, x);
  p.chg[(*p.nchg)++] = x;
  return 1;
}
int zero_row_literal(plant &p, int x) { return fix_col(p, x, p.row_lit_pos(x) ? 1 : -1); }
int one_row_literal(plant &p, int x) { return fix_col(p, x, p.row_lit_pos(x) ? -1 : 1); }

// Takes column x's entry of r out or sets it to v in both copies.
void write_coef(plant &p, int x, double v) {
  lpdata *lp = p.pd->lp;
  const int k = ~p.marks[x];
  lp->arow->values[p.q0 + k] = v;
  const lmat *ac = lp->acol;
  for (int q = ac->starts[x]; q < ac->starts[x + 1]; ++q)
    if (ac->indices[q] == p.r && ac->values[q] != 0.0) {
      ac->values[q] = v;
      break;
    }
  if (v == 0.0) --lp->row_nnz[p.r], --p.ps->nnzA, --p.pd->colcnt[x];
}

// The rewrite: the set's same-literal customers leave r, y's coefficient
// and the right-hand side drop by their number.
void rewrite(plant &p, const member *mem, int cnt, int orient, int s) {
  double W = p.pd->rhs[p.r];
  for (int i = 0; i < cnt; ++i) {
    const int x = mem[i].j;
    if (!p.marked(x) || p.pd->lb[x] == p.pd->ub[x] || std::fabs(mem[i].coef) != 1.0) continue;
    const double Y = p.coef_of(x);
    if (x == p.y) {
      const double Z = Y < 0 ? Y + s : Y - s;
      if (p.t * Y < 0) W += Z - Y;
      write_coef(p, x, std::fabs(Z) < p.par->ztol ? 0.0 : Z);
    } else if ((mem[i].coef * orient > 0) == p.row_lit_pos(x)) {
      if (p.t * Y < 0) W -= Y;
      write_coef(p, x, 0.0);
      p.marks[x] = 0;
      lower_hits_of(p, x);
    }
  }
  p.pd->rhs[p.r] = W - p.t * s;
  mipred::refresh_row(p.pd, p.r);
}

bool in_members(const member *mem, int cnt, int x) {
  for (int i = 0; i < cnt; ++i)
    if (mem[i].j == x) return true;
  return false;
}

// Fixes the set's members outside r at 0 in their set literal. The number
// fixed, or -1 when a push failed.
int clear_outside(plant &p, const member *mem, int cnt, int orient) {
  int fixed = 0;
  for (int i = 0; i < cnt; ++i) {
    const int x = mem[i].j;
    if (p.marked(x) || p.pd->colcnt[x] < 0 || x == p.y || mem[i].coef == 0.0) continue;
    if (!fix_col(p, x, mem[i].coef * orient > 0 ? 1 : -1)) return -1;
    ++fixed;
  }
  return fixed;
}

// The equality settled with y's row literal at 1. Status, or 3.
int settle_plant_on(plant &p, const member *mem, int cnt, int orient) {
  if (!one_row_literal(p, p.y)) return KG_NOMEM;
  for (int k = 0; k < p.nst; ++k) {
    const int x = p.col(k);
    if (p.marked(x) && p.pd->colcnt[x] >= 0 && !zero_row_literal(p, x)) return KG_NOMEM;
  }
  if (clear_outside(p, mem, cnt, orient) < 0) return KG_NOMEM;
  const int d = delete_row(p.r, p.pd, p.ps, 1, 0, nullptr, nullptr, nullptr, 0, "plant");
  return presolve_stops(d) ? d : KG_CHANGED;
}

void retire_set(plant &p, int s) {
  const int o = p.g.origin[s];
  if (o >= 0) {
    p.g.origin[s] = -(o + 1) - p.m;
    return;
  }
  int first = s;
  while (first > 0 && p.g.origin[first - 1] == o) --first;
  for (int i = first; i < p.g.nsets && p.g.origin[i] == o; ++i) p.g.origin[i] = o - (p.m + 1);
}

// The equality with y's row literal at 0 and every customer of the set at
// 1. Status, or 3.
int settle_plant_off(plant &p, int s, const member *mem, int cnt) {
  retire_set(p, s);
  const bool U = std::fabs(std::fabs(p.ay) - (struct_nnz(p.lp(), p.r) - 1)) <= p.par->ztol;
  for (int k = 0; k < p.nst; ++k) {
    const int x = p.col(k);
    if (!p.marked(x) || p.pd->colcnt[x] < 0) continue;
    if (x == p.y) {
      if (!zero_row_literal(p, x)) return KG_NOMEM;
    } else if (U || in_members(mem, cnt, x)) {
      if (!one_row_literal(p, x)) return KG_NOMEM;
    }
  }
  if (U) delete_row(p.r, p.pd, p.ps, 0, 0, nullptr, nullptr, nullptr, 0, "plant");
  return KG_CHANGED;
}

// One set of y against r: 0 no action, else the status.
int try_set(plant &p, int s) {
  member mem[kMemberCap];
  const int cnt = set_members(p, s, mem, kMemberCap);
  if (cnt < 0) return 0;
  const int orient = set_orient(p, p.g.origin[s]);
  const tally c = classify(p, mem, cnt, orient);
  if (c.k == 1 && c.s + c.k >= 2) return zero_row_literal(p, c.ps) ? KG_CHANGED : KG_NOMEM;
  if (c.j == 1 && c.l >= 1) return zero_row_literal(p, p.y) ? KG_CHANGED : KG_NOMEM;
  if (!(c.k + c.l + c.s > 1 || c.s + c.l + c.j > 1)) return 0;
  const lpdata *lp = p.lp();
  const bool eq = lp->rowtype[p.r] == LPD_ROW_EQ;
  const int len = struct_nnz(lp, p.r);
  if (c.j == 1 && c.j + c.s > 1) {
    if (!eq) {
      if (std::fabs(std::fabs(p.ay) - (len - 1)) > p.par->ztol) return 0;
      rewrite(p, mem, cnt, orient, c.s);
      return KG_ZEROED;
    }
    if (c.k + c.l != 0) return 0;
    const int te = static_cast<int>(p.e);
    if (c.s > 1 && te - c.s > 1 && p.e > len - c.s + 1) return settle_plant_on(p, mem, cnt, orient);
    if (p.c2 - c.s > te) return 0;
    const int f = clear_outside(p, mem, cnt, orient);
    return f < 0 ? KG_NOMEM : (f > 0 ? KG_CHANGED : 0);
  }
  if (c.k == 1 && c.l >= 2 && c.s == 0 && eq) return settle_plant_off(p, s, mem, cnt);
  return 0;
}

}  // namespace

int kgub_pre_plant(predata *pd, int r, gubsets &g, poststack *st, presize *ps,
                   const prepar *par, int *marks, int *chg, int *nchg, int *hits, int *touched) {
  plant p{pd, r, g, st, ps, par, marks, chg, nchg, hits, touched};
  const lmat *ar = pd->lp->arow;
  p.q0 = ar->starts[r], p.nst = ar->starts[r + 1] - p.q0, p.m = pd->lp->m;
  *nchg = 0;
  if (!scan_row(p)) {
    clear_all(p);
    return 0;
  }
  touch_sets(p);
  int status = 0;
  for (int i = 0; i < p.u && !status; ++i) {
    const int s = p.touched[i];
    if (p.hits[s] <= 1 || p.g.origin[s] < -p.m) continue;
    status = try_set(p, s);
  }
  clear_all(p);
  return status;
}

}  // namespace kgub

// Implied-bound cuts: one row read together with the variable-bound links
// x <= u y of its columns.
//
// The row is normalised over variables z that start at 0 (a column shifted
// to its lower bound, or complemented to its upper bound when it has no
// finite lower one), sum a_k z_k <= b, and tried against a fixed sequence of
// forms, the first that applies ending the call:
//  - a two-term row of an integer and another column: the line through the
//    two integer points around the point ("IBOU");
//  - one positive (or negative) binary with the others complemented where
//    the point sits near their far bound: the single-binary flow cut
//    sum over the negative terms + (a_y - b) y <= 0 ("FLOW", cut-level 4);
//  - a row without negative terms: the members hanging on one binary y
//    through their upper links take at most K y, K the right-hand side less
//    what the lower-linked terms must hold ("IBOU");
//  - a row whose negative terms all hang on one binary y through their
//    upper links and whose right-hand side is 0: every positive term is 0
//    when y is, x_j - r y <= lb ("DISAGG");
//  - otherwise the links of the negative terms themselves, where the point
//    violates them ("DISAGG").
// Before the last forms, terms sitting at their far bound are complemented.
// Before the two-term links, positive terms that nearly fill their range are
// complemented greedily while no term alone can exceed the right-hand side;
// when the links give nothing, each candidate whose range (with the ones
// before it) exceeds the right-hand side by lam gets the lifted cut of the
// row on it: negative terms switched off by a binary that another term's
// being non-zero forces to 1 count lam at most ("IBOU").
// A row flagged as a GUB-cover row whose terms of one sign hang on one GUB
// gets the set cuts (cut_ib_sets.cpp) after the flow cuts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_classify.h"
#include "model/model.h"

namespace {

constexpr double kBig = 1e8;
constexpr int kRowGubCover = 0x10000;  // row flag: a side of the row lies in one GUB

// The normalised row over the caller's work areas.
struct imb_row {
  // Data
  cut_ctx *ctx;       // cut context
  cutgenar *cg;       // bounds and links
  cut_stats *stats;   // counters raised by the forms
  const double *x;    // point
  int limit;          // the funnel's limit
  int *counter;       // cuts filed in the round
  double g;           // minimum violation
  double L;           // distance floor
  int n;              // structural columns
  // Entries
  int J = 0;          // entries
  int *col = nullptr;           // [J] column, ~column when complemented
  int *cand = nullptr;          // [J] positions of the candidate list C
  int *lit = nullptr;           // [J] link literal of a negative entry (0 none)
  double *a = nullptr;          // [J] coefficients over z
  double *dist = nullptr;       // [J] point values of z
  int nc = 0;         // candidates
  double b = 0;       // right-hand side
  // Counts
  int nneg = 0;       // entries with a negative coefficient
  int bpos = 0;       // positive plain binaries away from 0 without a usable lower link
  int bneg = 0;       // negative plain binaries
  int upos = 0;       // positive plain entries with an upper link
  int uneg = 0;       // negative plain entries with an upper link
  int nint = 0;       // entries on integer columns
  int ypos = -1;      // position of the remembered positive binary
  int yneg = -1;      // position of the remembered negative binary
  // Cut assembly
  int *cind = nullptr;  // [J + 1]
  double *cval = nullptr;  // [J + 1]
};

int column(const imb_row &R, int k) { return R.col[k] >= 0 ? R.col[k] : ~R.col[k]; }
bool comp(const imb_row &R, int k) { return R.col[k] < 0; }
double lb(const imb_row &R, int k) { return R.cg->col_lb[column(R, k)]; }
double ub(const imb_row &R, int k) { return R.cg->col_ub[column(R, k)]; }
double range(const imb_row &R, int k) { return ub(R, k) - lb(R, k); }
bool is_int(const imb_row &R, int j) { return R.ctx->bnb->ip.intmap[j] >= 0; }
bool upper_literal(const imb_row &R, int j) {
  return R.cg->ivub_link[j] > 0 && R.cg->ivub_link[j] <= 2 * R.n && !(R.cg->col_flags[j] & 2);
}

// Adds one entry; false when the row cannot be normalised.
bool add_entry(imb_row &R, int j, double a) {
  const cutgenar *cg = R.cg;
  const double l = cg->col_lb[j], u = cg->col_ub[j], x = R.x[j];
  const int k = R.J;
  if (l > -kBig) {
    R.col[k] = j, R.a[k] = a, R.dist[k] = x - l, R.b -= a * l;
    if (a > 0 && u < kBig && x - l > R.L) R.cand[R.nc++] = k;
    const bool bin = is_int(R, j) && l == 0 && u == 1;
    if (a > 0 && bin && x - l > R.L && (cg->ivlb_link[j] <= 0 || (cg->col_flags[j] & 4)))
      ++R.bpos, R.ypos = k;
    if (a < 0) {
      ++R.nneg;
      if (bin) ++R.bneg, R.yneg = k;
    }
    if (upper_literal(R, j) || (cg->ivub_link[j] != 0 && !(cg->col_flags[j] & 2))) {
      if (a > 0) ++R.upos;
      else ++R.uneg;
    }
  } else {
    if (u > kBig) return false;
    R.col[k] = ~j, R.a[k] = -a, R.dist[k] = u - x, R.b -= a * u;
    if (a > 0) ++R.nneg;
  }
  R.nint += is_int(R, j);
  ++R.J;
  return true;
}

// Files the assembled cut (sense <=); true when filed. A cut the pool holds
// as active is not filed again.
bool file(imb_row &R, int nnz, double rhs, const char *tag) {
  const bnbdata *bnb = R.ctx->bnb;
  if (cut_in_pool(R.ctx, 1, nnz, R.cind, R.cval, rhs)) return false;
  return bnb_add_cut(R.ctx, R.limit, 1, nnz, R.cind, R.cval, bnb->zero_tol, rhs, R.counter, 0,
                     nullptr, 0, tag) == CUT_FILED;
}

// Two terms in column order.
int two_terms(imb_row &R, int j1, double c1, int j2, double c2) {
  if (j1 > j2) std::swap(j1, j2), std::swap(c1, c2);
  R.cind[0] = j1, R.cval[0] = c1, R.cind[1] = j2, R.cval[1] = c2;
  return 2;
}

// D: the two-term integer cut; -1 when it does not apply, else the cuts filed.
int two_term_integer(imb_row &R) {
  if (R.J != 2 || comp(R, 0) || comp(R, 1)) return -1;
  int o = 0, t = 1;
  auto intlike = [&](int k) {
    const int j = column(R, k);
    return is_int(R, j) || (R.ctx->bnb->lp.colflags[j] & COLF_IMPLINT);
  };
  if (!intlike(o) && intlike(t)) std::swap(o, t);
  if (!intlike(o) || !(lb(R, t) > -kBig) || !(range(R, t) < kBig)) return -1;
  const double ao = R.a[o], at = R.a[t];
  if (!(ao < 0 && at > 0)) return -1;
  const double c = R.b / at, E = -ao / at, C = range(R, t) - c;
  if (!(C > R.ctx->bnb->feas_tol)) return -1;
  const double F = std::trunc(C / E), A = R.dist[o];
  if (!(R.L + F < A && A < 1 - R.L + F)) return -1;
  const double Cp = C - F * E;
  const double D = R.dist[t] - c - F * E - (A - F) * Cp;
  if (!(D > R.g)) return -1;
  const int nnz = two_terms(R, column(R, t), 1.0, column(R, o), -Cp);
  const double rhs = (E - Cp) * F + c - Cp * lb(R, o) + lb(R, t);
  if (file(R, nnz, rhs, "IBOU")) {
    ++R.stats->pflow_cuts;
    return 1;
  }
  return 0;
}

// E: single-binary flow cut on entry y (its coefficient ay > 0 over the
// literal whose value is Rv); negated: y entered as its complement. -1 when
// the test pass fails, else the cuts filed.
int single_binary_flow(imb_row &R, int y, double ay, double b, double Rv, bool negated) {
  const double S = 1 - Rv;
  auto pass_neg = [&](int k) { return R.dist[k] > Rv * range(R, k); };
  auto pass_pos = [&](int k, double U) {
    return R.dist[k] > S * range(R, k) && U - range(R, k) * R.a[k] > 0.01;
  };
  double U = b, s = 0;
  for (int k = 0; k < R.J; ++k)
    if (k != y && R.a[k] <= 0) {
      if (pass_neg(k)) U -= range(R, k) * R.a[k];
      else s -= R.a[k] * R.dist[k];
    }
  for (int k = 0; k < R.J; ++k)
    if (k != y && R.a[k] > 0 && pass_pos(k, U)) U -= range(R, k) * R.a[k], s += R.a[k] * R.dist[k];
  if (U <= 0.01 || ay * Rv <= U * Rv + R.g + s) return -1;
  // Build pass: the same choices; the kept terms are those whose coefficient
  // is negative after the complementations.
  double bb = b, total = 0;
  int nnz = 0;
  double rhs = 0;
  for (int k = 0; k < R.J; ++k) {
    if (k == y || !(R.a[k] <= 0)) continue;
    if (pass_neg(k)) {
      bb -= range(R, k) * R.a[k];  // complemented: its coefficient turns positive, dropped
      continue;
    }
    total -= R.a[k] * R.dist[k];
    // Kept: a_k z_k with z_k = x - lb (plain) or ub - x (complemented).
    const int j = column(R, k);
    const double c = comp(R, k) ? -R.a[k] : R.a[k];
    R.cind[nnz] = j, R.cval[nnz++] = c;
    rhs += comp(R, k) ? -R.a[k] * ub(R, k) : R.a[k] * lb(R, k);
  }
  // A positive term complemented turns negative and is kept: -a (r - z).
  for (int k = 0; k < R.J; ++k) {
    if (k == y || !(R.a[k] > 0) || !pass_pos(k, bb)) continue;
    bb -= range(R, k) * R.a[k], total += R.a[k] * R.dist[k];
    const int j = column(R, k);
    R.cind[nnz] = j, R.cval[nnz++] = comp(R, k) ? -R.a[k] : R.a[k];
    rhs += comp(R, k) ? -R.a[k] * lb(R, k) : R.a[k] * ub(R, k);
  }
  if (ay * Rv <= bb * Rv + R.g + total) return 0;
  const int jy = column(R, y);
  const double cy = ay - bb;
  if (!negated) {
    R.cind[nnz] = jy, R.cval[nnz++] = cy;
  } else {  // cy (1 - y) = cy - cy y
    R.cind[nnz] = jy, R.cval[nnz++] = -cy;
    rhs -= cy;
  }
  double viol = 0;
  zqcoff(nnz, 0, R.cval, R.x, R.cg->col_lb, R.cg->col_ub, rhs, R.cind, &viol);
  const double abst = R.ctx->bnb->abscuttol;
  if (abst > 0 ? viol <= abst : viol <= 0) return 0;
  if (!file(R, nnz, rhs, "FLOW")) return 0;
  ++R.stats->flow_cuts;
  return 1;
}

// J: link literals of the negative entries; the single binary's literal (1..2n) or 0.
int single_binary(imb_row &R) {
  int the = 0;
  bool single = true;
  for (int k = 0; k < R.J; ++k) {
    R.lit[k] = 0;
    if (!(R.a[k] < 0)) continue;
    const int j = column(R, k);
    if (!comp(R, k) && lb(R, k) == 0 && upper_literal(R, j)) {
      R.lit[k] = R.cg->ivub_link[j];
      const int y = R.lit[k] <= R.n ? R.lit[k] - 1 : R.lit[k] - 1 - R.n;
      if (the == 0) the = R.lit[k];
      else if (the != R.lit[k] || (the <= R.n) != (R.lit[k] <= R.n)) single = false;
      (void)y;
    } else {
      single = false;
    }
  }
  return single ? the : 0;
}

bool marked(const imb_row &R, int j) {
  return R.ctx->col_pass && (R.ctx->col_pass[j] & CUT_MARK_DISAGG);
}
void mark(imb_row &R, int j) {
  if (R.ctx->col_pass) R.ctx->col_pass[j] |= CUT_MARK_DISAGG;
}

// K: every candidate is 0 when the single binary's literal is. For a
// candidate on the binary itself that means the literal cannot be 0 at all:
// a plain entry of a complemented literal (z = y, literal 1 - y) forces
// y <= 0, a complemented entry of the plain literal (z = 1 - y) forces y >= 1.
int single_binary_vb(imb_row &R, int code) {
  const bool cy = code > R.n;
  const int y = cy ? code - 1 - R.n : code - 1;
  const double w = cy ? 1 - R.x[y] : R.x[y];
  int filed = 0;
  for (int t = 0; t < R.nc; ++t) {
    const int k = R.cand[t], j = column(R, k);
    const double r = range(R, k);
    if (!(R.dist[k] > R.g + w * r) || (marked(R, j) && marked(R, y))) continue;
    int nnz = 0;
    double rhs = 0;
    if (j == y) {
      if (comp(R, k) == cy) continue;  // the entry is the literal itself: nothing to say
      if (cy) R.cind[0] = y, R.cval[0] = 1, rhs = 0;  // y <= 0
      else R.cind[0] = y, R.cval[0] = -1, rhs = -1;   // y >= 1
      nnz = 1;
    } else if (!comp(R, k)) {  // x - lb <= r L
      nnz = two_terms(R, j, 1.0, y, cy ? r : -r);
      rhs = lb(R, k) + (cy ? r : 0);
      mark(R, y);
    } else {  // ub - x <= r L
      nnz = two_terms(R, j, -1.0, y, cy ? r : -r);
      rhs = -ub(R, k) + (cy ? r : 0);
      mark(R, y);
    }
    mark(R, j);
    if (!file(R, nnz, rhs, "DISAGG")) break;
    ++R.stats->disagg_cuts, ++filed;
  }
  return filed;
}

// G: complementations at bounds. z' = r - z: the coefficient changes sign.
void complement(imb_row &R, int k) {
  const double r = range(R, k);
  R.b -= R.a[k] * r;
  R.a[k] = -R.a[k];
  R.dist[k] = r - R.dist[k];
  R.col[k] = ~R.col[k];
}

// Negative plain entries near their upper bound (step 1), or (extra) the
// ones the caller's test admits; each joins C. Stops right after a
// complementation made while two negative entries were left.
template <class Admit>
void complement_negatives(imb_row &R, Admit admit) {
  for (int k = 0; k < R.J; ++k) {
    if (comp(R, k) || !(R.a[k] < 0) || !(range(R, k) < kBig) || !admit(k)) continue;
    const int before = R.nneg;
    complement(R, k);
    R.cand[R.nc++] = k;
    --R.nneg;
    if (before == 2) break;
  }
}

void complement_at_bounds(imb_row &R, int mode, double f) {
  if (R.upos + R.uneg > 0) {
    complement_negatives(R, [&](int k) { return R.dist[k] >= range(R, k) - 0.01; });
    for (int t = 0; t < R.nc;) {
      const int k = R.cand[t];
      const double r = range(R, k);
      if (!comp(R, k) && R.a[k] > 0 && R.dist[k] >= r - 0.01 && R.b - R.a[k] * r > 0.1) {
        complement(R, k);
        ++R.nneg;
        R.cand[t] = R.cand[--R.nc];
        continue;
      }
      ++t;
    }
  }
  if (!(R.nc < 2 || mode >= 1)) return;
  if (!((R.b < 0 && R.nneg > 1) || (R.nneg > 0 && mode >= 1))) return;
  complement_negatives(R, [&](int k) {
    if (mode >= 1) return true;
    const double r = range(R, k);
    return std::fabs(R.dist[k]) < 0.5 * r && R.b - R.a[k] * r < f;
  });
}

// L: the links of the negative entries the point violates; *touched when
// a linked entry was already marked or got a cut.
int link_cuts(imb_row &R, bool *touched) {
  int filed = 0;
  for (int k = 0; k < R.J; ++k) {
    if (!(R.a[k] < 0) || R.lit[k] == 0) continue;
    const int j = column(R, k), code = R.lit[k];
    if (marked(R, j)) {
      *touched = true;
      continue;
    }
    const bool cy = code > R.n;
    const int y = cy ? code - 1 - R.n : code - 1;
    const double w = cy ? 1 - R.x[y] : R.x[y], r = range(R, k);
    if (!(R.dist[k] > R.g + w * r)) continue;
    mark(R, j);
    *touched = true;
    const int nnz = two_terms(R, j, 1.0, y, cy ? r : -r);
    if (!file(R, nnz, cy ? r : 0.0, "DISAGG")) break;
    ++R.stats->disagg_cuts, ++filed;
  }
  return filed;
}


// H: grouped disaggregation cut of a row without negative terms: the
// members hanging on one literal y through their upper links take at most
// K y plus what the lower-linked terms S leave, K = b - sum over S of a l.
// -1: go on to the later forms; else the cuts filed.
struct lower_cand {
  int k;         // entry
  double P;      // a_k l_k
  double z;      // value of the lower-link literal
  int code;      // the literal
};

double literal_value(const imb_row &R, int code) {
  return code <= R.n ? R.x[code - 1] : 1 - R.x[code - 1 - R.n];
}
int literal_col(const imb_row &R, int code) { return code <= R.n ? code - 1 : code - 1 - R.n; }

// A member of a literal's group: a plain entry hanging on the literal through
// its upper link whose lower bound is 0, so that z = x and the link makes z
// vanish with the literal. With another lower bound the literal at 0 does not
// bring z to 0 (with a positive one it cannot be 0 at all), and counting the
// entry would cut off points; such an entry stays an ordinary positive term.
bool group_member(const imb_row &R, int k) {
  return !comp(R, k) && lb(R, k) == 0 && upper_literal(R, column(R, k));
}

int lower_candidates(const imb_row &R, lower_cand *lc) {
  int cnt = 0;
  for (int k = 0; k < R.J; ++k) {
    const int j = column(R, k), code = R.cg->ivlb_link[j];
    if (comp(R, k) || !(R.a[k] > 0) || lb(R, k) != 0 || code <= 0 || code > 2 * R.n) continue;
    if ((R.cg->col_flags[j] & 4) || !R.cg->ivlb_coef || !(R.cg->ivlb_coef[j] > 0)) continue;
    const double z = literal_value(R, code);
    if (!(z > R.L)) continue;
    const lower_cand c{k, R.a[k] * R.cg->ivlb_coef[j], z, code};
    if (cnt < 20) {
      lc[cnt++] = c;
      continue;
    }
    for (int t = 0; t < cnt; ++t)
      if (lc[t].z < z) {
        lc[t] = c;
        break;
      }
  }
  return cnt;
}

// Cut of one group (members linked to literal `code`); the filing result:
// 1 filed, 0 nothing, -1 refused.
int group_cut(imb_row &R, int code, const lower_cand *lc, int nlc, int mode, bool *in_s) {
  const double w = literal_value(R, code);
  const int y = literal_col(R, code);
  double D = 0, fill = 0;
  int members = 0, active = 0;
  bool any_mark = false;
  for (int k = 0; k < R.J; ++k) {
    if (!group_member(R, k) || R.cg->ivub_link[column(R, k)] != code) continue;
    const int j = column(R, k);
    D += R.a[k] * R.x[j], ++members, active += R.x[j] > R.L;
    fill = std::fmax(fill, R.a[k] * ub(R, k));
    any_mark |= marked(R, j);
  }
  if (members == 0) return 0;
  double K = R.b, best_v = R.g;
  int joined = 0, single = -1;
  for (int t = 0; t < nlc; ++t) {
    in_s[t] = false;
    const int j = column(R, lc[t].k);
    if (R.cg->ivub_link[j] == code || literal_col(R, lc[t].code) == y) continue;
    const double P = lc[t].P, z = lc[t].z;
    if (K - P > R.L && R.b - P > R.L && w - (1 - z) > 0.001) K -= P, in_s[t] = true, ++joined;
    const double v = D - w * (R.b - P) - (1 - z) * P;
    if (v > best_v) best_v = v, single = t;
  }
  double viol = D - w * K;
  for (int t = 0; t < nlc; ++t)
    if (in_s[t]) viol -= (1 - lc[t].z) * lc[t].P;
  bool used_single = false;
  if (joined < 2 || !(viol > R.g)) {
    for (int t = 0; t < nlc; ++t) in_s[t] = false;
    K = R.b, viol = D - w * K;
    if (single >= 0) {
      in_s[single] = true, K = R.b - lc[single].P, viol = best_v, used_single = true;
    }
  }
  if (!(viol > R.g || (mode == 2 && members > 1))) return 0;
  const bool fills = R.b <= fill;
  if (!(!any_mark || (used_single && viol > R.g) || (mode < 2 && (active > 1 || fills)) ||
        !marked(R, y)))
    return 0;
  if (!(fills || mode <= 0)) return 0;
  // Assemble: group members, the literal's column, the lower-link literals.
  int nnz = 0;
  double rhs = 0;
  for (int k = 0; k < R.J; ++k)
    if (group_member(R, k) && R.cg->ivub_link[column(R, k)] == code)
      R.cind[nnz] = column(R, k), R.cval[nnz++] = R.a[k];
  auto add = [&](int col, double c) {
    for (int t = 0; t < nnz; ++t)
      if (R.cind[t] == col) return void(R.cval[t] += c);
    R.cind[nnz] = col, R.cval[nnz++] = c;
  };
  if (code <= R.n) add(y, -K);
  else add(y, K), rhs += K;  // -K (1 - y)
  for (int t = 0; t < nlc; ++t) {
    if (!in_s[t]) continue;
    const int zc = literal_col(R, lc[t].code);
    rhs += lc[t].P;
    if (lc[t].code <= R.n) add(zc, lc[t].P);
    else add(zc, -lc[t].P), rhs -= lc[t].P;  // P (1 - z)
  }
  std::vector<std::pair<int, double>> order(nnz);
  for (int t = 0; t < nnz; ++t) order[t] = {R.cind[t], R.cval[t]};
  std::sort(order.begin(), order.end());
  for (int t = 0; t < nnz; ++t) R.cind[t] = order[t].first, R.cval[t] = order[t].second;
  for (int t = 0; t < nnz; ++t) mark(R, R.cind[t]);
  if (!file(R, nnz, rhs, "IBOU")) return -1;
  ++R.stats->disagg_cuts;
  return 1;
}

int grouped_disagg(imb_row &R, int mode) {
  if (R.nneg > 0) return R.nc > 0 && mode <= 0 ? -1 : 0;
  if (!(R.b > 1e-5) || mode < 0 || !(R.nc >= 2 || mode == 2)) return 0;
  lower_cand lc[20];
  bool in_s[20];
  const int nlc = lower_candidates(R, lc);
  int filed = 0;
  for (int k = 0; k < R.J; ++k) {
    if (!group_member(R, k)) continue;
    const int code = R.cg->ivub_link[column(R, k)];
    bool first = true;  // each literal's group once, at its first member
    for (int q = 0; q < k && first; ++q)
      first = !group_member(R, q) || R.cg->ivub_link[column(R, q)] != code;
    if (!first) continue;
    const int got = group_cut(R, code, lc, nlc, mode, in_s);
    if (got < 0) break;
    filed += got;
  }
  return filed;
}

// I: while no candidate alone can exceed the right-hand side, complement
// the positive candidate that sits closest to its upper bound (at least
// half way), so that the lifted cut finds a candidate whose range does.
void greedy_complement(imb_row &R) {
  constexpr int kRounds = 10;
  constexpr double kCapMargin = 0.01, kLeftOver = 0.1, kAway = 0.01;
  double cap = 0;
  for (int t = 0; t < R.nc; ++t) {
    const int k = R.cand[t], j = column(R, k);
    if (!comp(R, k) && R.a[k] > 0 && upper_literal(R, j) && R.dist[k] > kAway)
      cap = std::max(cap, R.a[k] * range(R, k));
  }
  if (!(cap < R.b + kCapMargin)) return;
  double acc = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int t = 0; t < R.nc; ++t) {
      const int k = R.cand[t], j = column(R, k);
      if (comp(R, k) || !upper_literal(R, j) || !(ub(R, k) > R.b + kCapMargin)) continue;
      const double w = literal_value(R, R.cg->ivub_link[j]);
      if (R.dist[k] > R.g + acc + w * R.b) return;
    }
    int best = -1;
    double ratio = 0;
    for (int t = 0; t < R.nc; ++t) {
      const int k = R.cand[t];
      const double r = range(R, k);
      if (comp(R, k) || !(R.a[k] > 0) || !(r <= 2 * R.dist[k]) || !(R.b - R.a[k] * r > kLeftOver))
        continue;
      if (best < 0 || R.dist[k] / r > ratio) best = t, ratio = R.dist[k] / r;
    }
    if (best < 0) return;
    const int k = R.cand[best];
    acc += R.a[k] * (range(R, k) - R.dist[k]);
    complement(R, k);
    ++R.nneg;
    R.cand[best] = R.cand[--R.nc];
  }
}

// The terms of a lifted cut, merged by column: pos holds the position + 1
// of each column's term (a row's cut may take every column of a long row,
// so the terms are not searched), and the columns are cleared again when
// the cut is done. One set serves all the cuts of a row in turn.
struct cut_terms {
  std::vector<int> &ind;
  std::vector<double> &val;
  double rhs = 0;
  int *pos;
  cut_terms(int *p, std::vector<int> &i, std::vector<double> &v) : ind(i), val(v), pos(p) {
    ind.clear(), val.clear();
  }
  cut_terms(const cut_terms &) = delete;
  cut_terms &operator=(const cut_terms &) = delete;
  ~cut_terms() { release(); }
  void release() {
    for (const int j : ind) pos[j] = 0;
  }
  // Starts the next cut: no terms, right-hand side r.
  void restart(double r) {
    release();
    ind.clear(), val.clear();
    rhs = r;
  }
  void add(int j, double c) {
    if (pos[j] > 0) {
      val[pos[j] - 1] += c;
      return;
    }
    ind.push_back(j), val.push_back(c);
    pos[j] = static_cast<int>(ind.size());
  }
  // c times a literal of a binary column y (complemented: 1 - y).
  void add_literal(int y, bool cy, double c) {
    if (cy) add(y, -c), rhs -= c;
    else add(y, c);
  }
};

// Per negative entry with a link literal: the position of the first entry
// of its literal, that first entry's member count and its group sum.
// The three integer arrays share one block, set up with the first cut.
struct link_groups {
  std::vector<int> &block;
  std::vector<double> &sigma;
  int *first = nullptr;
  int *members = nullptr;
  int *replaced = nullptr;
};

void make_groups(const imb_row &R, link_groups &G) {
  G.block.assign(3 * static_cast<size_t>(R.J), 0);
  G.sigma.assign(R.J, 0);
  G.first = G.block.data(), G.members = G.first + R.J, G.replaced = G.members + R.J;
  std::fill(G.first, G.first + R.J, -1);
  for (int k = 0; k < R.J; ++k) {
    if (!(R.a[k] < 0) || R.lit[k] == 0) continue;
    int q = 0;
    while (R.lit[q] != R.lit[k] || !(R.a[q] < 0)) ++q;
    G.first[k] = q, ++G.members[q], G.sigma[q] += -R.a[k] * R.dist[k];
  }
}

// The term of negative entry m in the cut of excess lam: its link literal
// at -lam when that is the stronger reading (every non-zero value of the
// entry forces the literal to 1, and then the cut holds by the excess), an
// integer column's coefficient capped at lam, else the row's own term.
// True when the term is stronger than the row's. Build: the term goes into
// T; without it only the verdict is taken (the replacements are marked as
// with it), and *rising is cleared when a literal read at a negative value
// took part (see lifted_cut).
template <bool Build>
bool lifted_term(imb_row &R, link_groups &G, int m, double lam, double f, cut_terms &T,
                 bool *rising = nullptr) {
  const int x = column(R, m);
  const double Y = -R.a[m], d = R.dist[m], r = range(R, m);
  const int q = G.first[m];
  if (q >= 0 && q != m && G.replaced[q]) return false;  // the group's literal stands for it
  const bool phi = lam >= r * Y;
  if (R.lit[m] != 0) {
    const int code = R.lit[m];
    const bool cy = code > R.n;
    const int y = literal_col(R, code);
    const bool head = q == m && G.members[m] >= 2;
    if (R.cg->col_lb[y] != R.cg->col_ub[y] && R.cg->col_lb[y] == 0 && (head || d > f)) {
      const double w = literal_value(R, code);
      if constexpr (!Build) {
        if (w < 0) *rising = false;
      }
      const double beta = lam * w;
      const bool rep = head ? (G.sigma[m] > beta || (!phi && G.sigma[m] + f >= beta))
                            : (!phi && Y * d + f >= beta);
      if (rep) {
        if constexpr (Build) T.add_literal(y, cy, -lam);
        G.replaced[m] = 1;
        return true;
      }
    }
  }
  double Yc = Y;
  bool strong = false;
  if (is_int(R, x)) {
    strong = Y - f > lam && d > 0;
    Yc = std::min(lam, Y);
  }
  if constexpr (Build) {
    if (comp(R, m))
      T.add(x, Yc), T.rhs += Yc * ub(R, m);
    else
      T.add(x, -Yc), T.rhs -= Yc * lb(R, m);
  }
  return strong;
}

// Whether a negative term of the cut of excess lam is stronger than the
// row's, the replacements marked as the build marks them. *rising stays
// set while every literal read was at a non-negative value: each term's
// verdict can then only turn from true to false as lam grows (beta = lam w
// grows, phi turns true, Y - f > lam turns false), so that a false verdict
// holds for every larger excess too.
bool terms_strong(imb_row &R, link_groups &G, double lam, double f, cut_terms &T, bool *rising) {
  std::fill(G.replaced, G.replaced + R.J, 0);
  bool strong = false;
  for (int m = 0; m < R.J; ++m)
    if (R.a[m] < 0) strong = lifted_term<false>(R, G, m, lam, f, T, rising) || strong;
  return strong;
}

// M: for each candidate j once the ranges of the candidates so far exceed
// b by lam > f: a z_j - sum T_m <= b (times j's link literal when j has
// one), every other positive term dropped, each T_m the row's own term or
// one at least lam whenever the row's is non-zero. Filed when stronger than
// the row and violated (mode -2: violated or not).
// Its work areas, kept by the thread from call to call: the positions of
// the terms by column (zero between cuts, cut_terms clears its own), the
// cut's terms and the groups.
struct lifted_work {
  std::vector<int> term_pos, ind, block;
  std::vector<double> val, sigma;
};

// The thread's areas. Out of line: the address is found once per cut
// instead of again after every call the cut makes.
[[gnu::noinline]] lifted_work &thread_lifted_work() {
  thread_local lifted_work w;
  return w;
}

int lifted_cut(imb_row &R, double f, int mode) {
  constexpr double kScaleLo = 1, kScaleHi = 10000;
  lifted_work &W = thread_lifted_work();
  if (W.term_pos.size() < static_cast<size_t>(R.n)) W.term_pos.assign(R.n, 0);
  link_groups G{W.block, W.sigma};
  cut_terms T(W.term_pos.data(), W.ind, W.val);
  double lam = -R.b;
  // The least excess from which the negative terms give no stronger term.
  double dead_from = std::numeric_limits<double>::infinity();
  int filed = 0;
  for (int t = 0; t < R.nc; ++t) {
    const int k = R.cand[t], j = column(R, k);
    const double a = R.a[k], r = range(R, k), d = R.dist[k];
    if (!(a > 0)) continue;
    const double s = r >= kScaleLo && r <= kScaleHi ? a : 1.0;
    const bool linked = !comp(R, k) && lb(R, k) == 0 && upper_literal(R, j);
    if (linked && !marked(R, j)) {
      const int code = R.cg->ivub_link[j];
      const bool cy = code > R.n;
      if (d > R.g + literal_value(R, code) * r) {
        mark(R, j);
        const int nnz = two_terms(R, j, 1.0, literal_col(R, code), cy ? r : -r);
        if (file(R, nnz, cy ? r : 0.0, "DISAGG")) ++R.stats->disagg_cuts, ++filed;
        continue;
      }
    }
    lam += a * r;
    if (!(lam > f)) continue;
    if (!G.first) {
      make_groups(R, G);
      T.ind.reserve(R.J + 2), T.val.reserve(R.J + 2);
    }
    // Most candidates give no cut that is stronger than the row: the
    // verdict is taken first, and the cut is only built on a stronger one.
    // Once the negative terms gave no stronger term at an excess where
    // their verdicts can only fall, they give none at the larger excesses
    // of the candidates after it.
    const bool own = linked && R.b > f && literal_value(R, R.cg->ivub_link[j]) < 1 - f;
    if (!own) {
      if (lam >= dead_from) continue;
      bool rising = true;
      if (!terms_strong(R, G, lam, f, T, &rising)) {
        if (rising) dead_from = cut_fmin(dead_from, lam);
        continue;
      }
    }
    T.restart(R.b);
    if (comp(R, k)) T.add(j, -a), T.rhs -= a * ub(R, k);
    else T.add(j, a), T.rhs += a * lb(R, k);
    std::fill(G.replaced, G.replaced + R.J, 0);
    bool strong = false;
    for (int m = 0; m < R.J; ++m)
      if (R.a[m] < 0) strong = lifted_term<true>(R, G, m, lam, f, T) || strong;
    if (linked && R.b > f) {
      // With j's literal at 0 j is 0 and the cut reads -sum T <= 0: the
      // right-hand side b becomes b times the literal.
      const int code = R.cg->ivub_link[j];
      T.rhs -= R.b;
      T.add_literal(literal_col(R, code), code > R.n, -R.b);
      strong = strong || literal_value(R, code) < 1 - f;
    }
    if (!strong) continue;
    double viol = -T.rhs / s;
    for (size_t q = 0; q < T.ind.size(); ++q) T.val[q] /= s, viol += T.val[q] * R.x[T.ind[q]];
    T.rhs /= s;
    if (mode != -2 && !(viol > R.g)) continue;
    const int got = bnb_add_cut(R.ctx, R.limit, 1, static_cast<int>(T.ind.size()), T.ind.data(),
                                T.val.data(), R.ctx->bnb->zero_tol, T.rhs, R.counter, 0, nullptr, 0,
                                "IBOU");
    if (got != CUT_FILED) break;
    mark(R, j);
    ++R.stats->disagg_cuts, ++filed;
  }
  return filed;
}

// The set forms take a GUB-cover row (flag 0x10000) read in its own
// direction (or not as an equality), with no complemented term and the
// terms of one sign all hanging on upper links.
bool set_forms_apply(const imb_row &R, int row, int dir, bool eqswitch) {
  const bnbdata *bnb = R.ctx->bnb;
  if (row < 0 || !(bnb->lp.rowflags[row] & kRowGubCover) || !bnb->colrow_work || bnb->n_gub <= 0)
    return false;
  if (dir != 1 && eqswitch) return false;
  for (int k = 0; k < R.J; ++k)
    if (comp(R, k)) return false;
  const int npos = R.J - R.nneg;
  return (R.upos > 0 && R.upos == npos) || (R.uneg > 0 && R.uneg == R.nneg);
}

}  // namespace

int gen_im_bound_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                      int nnz, const int *idx, const double *val, double rhs, double g, double f,
                      const double *x, int dir, int *iwork, int iwork_len, double *dwork,
                      int dwork_len, int mode, int cut_level, int *out_flag) {
  return gen_im_bound_cuts_row(ctx, cg, stats, limit, counter, nnz, idx, val, rhs, g, f, x, dir,
                               iwork, iwork_len, dwork, dwork_len, mode, cut_level, -1, false,
                               out_flag);
}

int gen_im_bound_cuts_row(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                          int nnz, const int *idx, const double *val, double rhs, double g,
                          double f, const double *x, int dir, int *iwork, int iwork_len,
                          double *dwork, int dwork_len, int mode, int cut_level, int row,
                          bool eqswitch, int *out_flag) {
  const bnbdata *bnb = ctx->bnb;
  *out_flag = 0;
  if (iwork_len < 4 * nnz + 4 || dwork_len < 3 * nnz + 3) return 0;
  // Member by member: the braced form has the whole record cleared by a
  // string store first, which costs more than the stores themselves.
  imb_row R;
  R.ctx = ctx, R.cg = cg, R.stats = stats, R.x = x, R.limit = limit, R.counter = counter;
  R.g = bnb->abscuttol > 0 ? bnb->abscuttol : g, R.L = cut_fmax(0.01, f), R.n = bnb->lp.n;
  R.col = iwork, R.cand = iwork + nnz, R.lit = iwork + 2 * nnz, R.cind = iwork + 3 * nnz;
  R.a = dwork, R.dist = dwork + nnz, R.cval = dwork + 2 * nnz;
  R.b = dir * rhs;
  for (int t = 0; t < nnz; ++t) {
    const int j = idx[t];
    const double a = dir * val[t];
    if (cg->col_lb[j] == cg->col_ub[j]) {
      R.b -= a * cg->col_lb[j];
      continue;
    }
    if (a == 0) continue;
    if (!add_entry(R, j, a)) return 0;
  }
  if (R.nint == 0 && R.upos == 0 && R.uneg == 0) return 0;
  if (R.nint > 0) {
    const int got = two_term_integer(R);
    if (got >= 0) return got;
  }
  if (cut_level & CUT_LEVEL_FLOW_COVER) {
    if (R.bpos == 1 && (R.b > 0.01 || R.nneg > 0)) {
      const int y = R.ypos;
      const int got = single_binary_flow(R, y, R.a[y], R.b, x[column(R, y)], false);
      if (got >= 0) return got;
    }
    if (R.bneg == 1) {
      const int y = R.yneg;
      const int got = single_binary_flow(R, y, -R.a[y], R.b - R.a[y], 1 - x[column(R, y)], true);
      if (got >= 0) return got;
    }
  }
  if ((cut_level & CUT_LEVEL_FLOW_COVER) && set_forms_apply(R, row, dir, eqswitch)) {
    const int got = implied_bound_set_cuts(ctx, cg, stats, limit, counter, R.J, R.col, R.a, R.b,
                                           R.g, R.L, x, eqswitch);
    if (got > 0) return got;
  }
  complement_at_bounds(R, mode, f);
  if (R.nc == 0) return 0;
  const int h = grouped_disagg(R, mode);
  if (h >= 0) return h;
  if (mode <= 0) greedy_complement(R);
  const int code = single_binary(R);
  if (code != 0 && std::fabs(R.b) < bnb->zero_tol) {
    *out_flag = 1;
    return single_binary_vb(R, code);
  }
  bool touched = false;
  const int got = link_cuts(R, &touched);
  if (touched || R.nc == 0) return got;
  return got + lifted_cut(R, f, mode);
}

namespace {

// The rows of a tight variable-bound row's two partners combined through
// it (the binary's and the continuous column's), read as one row; the
// partners count as used when it gave cuts.
int vb_row_cuts(agg_env &E, int r, double g, double f, int mode, int *iw, int iw_len, double *dw,
                int dw_len) {
  int Pu = -1, Pv = -1, flag = 0;
  bool usable = false;
  if (!vb_combined_row(E, r, true, &Pu, &Pv, &usable) || E.nnz == 0) return 0;
  const int got = gen_im_bound_cuts(E.ctx, E.cg, E.stats, E.limit, E.counter, E.nnz, E.idx.data(),
                                    E.coef.data(), E.rhs, g, f, E.x, 1, iw, iw_len, dw, dw_len,
                                    mode, E.cut_level, &flag);
  if (got > 0) E.cg->row_used[Pu] = E.cg->row_used[Pv] = 1;
  return got;
}

}  // namespace

int find_implied_bound_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                            double g, double f, const double *x, int mode, int cut_level,
                            int *err, int from, int to) {
  bnbdata *bnb = ctx->bnb;
  const lpdata &lp = bnb->lp;
  const lmat *ar = lp.arow;
  if (*err || !ar) return 0;
  const int n = lp.n, m = lp.m;
  // Every entry of these is written before it is read (a row's terms,
  // then the normalised row's areas), so they start uncleared.
  const int iw_len = 4 * n + 8, dw_len = 3 * n + 8;
  const auto idx_area = std::make_unique_for_overwrite<int[]>(n + 1);
  const auto iw_area = std::make_unique_for_overwrite<int[]>(iw_len);
  const auto val_area = std::make_unique_for_overwrite<double[]>(n + 1);
  const auto dw_area = std::make_unique_for_overwrite<double[]>(dw_len);
  int *const idx = idx_area.get(), *const iw = iw_area.get();
  double *const val = val_area.get(), *const dw = dw_area.get();
  agg_memo *keep = ctx->agg_memo_shared;
  int total = 0, visited = 0;
  // The env of the rows combined through a variable-bound row, taken at the
  // first such row: inside a dispatcher call the one kept with its memo for
  // the mixed rows, which run next (a kept env answers as a fresh one), and
  // handed back unless an error stopped the call.
  struct env_scope {
    agg_memo *keep;
    const int *err;
    std::shared_ptr<agg_env> env;
    ~env_scope() {
      if (keep && env && !*err) keep->mixed_env = std::move(env);
    }
  } scope{keep, err, nullptr};
  to = std::min(to, m);
  for (int pos = std::max(from, 0); pos < to; ++pos) {
    const int i = cg->row_order[pos];
    const int cls = lp.rowclass[i];
    if (lp.rowtype[i] == LPD_ROW_FREE || cg->row_used[i] || cls == RCLS_REMOVED ||
        cls == RCLS_SINGLETON || cls == RCLS_NONLINEAR)
      continue;
    if (++visited > 100 && visited % 100 == 0) {
      const int t = bnb_timelapsed(bnb, 5, 0, bnb->timlim2);
      if (t != 0) {
        *err = t > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
        return 0;
      }
    }
    if (cls == RCLS_VARBOUND) {
      if (!scope.env) {
        if (keep) scope.env = std::move(keep->mixed_env);
        if (!scope.env) scope.env = std::make_shared<agg_env>();
        agg_env_init(*scope.env, ctx, cg, stats, nullptr, x, g, cut_level, limit, counter);
      }
      total += vb_row_cuts(*scope.env, i, g, f, mode, iw, iw_len, dw, dw_len);
      if (*counter >= limit) break;
      continue;
    }
    if ((cls == RCLS_CONT || cls == RCLS_CONT_EQ) && !cg->ivlb_link[n + i] && !cg->ivub_link[n + i])
      continue;
    const int s = lp.rowtype[i] == LPD_ROW_GE ? -1 : 1;
    int k = 0, cont = 0;
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
      const int j = ar->indices[p];
      if (cg->col_lb[j] == cg->col_ub[j]) continue;
      idx[k] = j, val[k++] = s * ar->values[p];
      cont += bnb->ip.intmap[j] < 0;
    }
    if (k == 0 || cont == 0) continue;
    const bool eq = lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE);
    int flag = 0, got = 0;
    got = gen_im_bound_cuts_row(ctx, cg, stats, limit, counter, k, idx, val, s * cg->row_rhs[i], g,
                                f, x, 1, iw, iw_len, dw, dw_len, mode, cut_level, i, eq, &flag);
    // The other direction only for a row that may be read as an equality.
    if (eq && (got == 0 || flag))
      got +=
          gen_im_bound_cuts_row(ctx, cg, stats, limit, counter, k, idx, val, s * cg->row_rhs[i], g,
                                f, x, -1, iw, iw_len, dw, dw_len, mode, cut_level, i, eq, &flag);
    if (got > 0) total += got, cg->row_used[i] = 1;
    if (*counter >= limit) break;
  }
  return total;
}

int im_bound_row_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                      int nnz, const int *idx, const double *val, double rhs, bool eqlike, double g,
                      const double *x, int *iwork, int iwork_len, double *dwork, int dwork_len,
                      int cut_level, int row) {
  const double f = std::fmax(1e-5, ctx->bnb->cut_tol);
  int flag = 0;
  int got = gen_im_bound_cuts_row(ctx, cg, stats, limit, counter, nnz, idx, val, rhs, g, f, x, 1,
                                  iwork, iwork_len, dwork, dwork_len, 1, cut_level, row, eqlike,
                                  &flag);
  if (eqlike && (got == 0 || flag))
    got = gen_im_bound_cuts_row(ctx, cg, stats, limit, counter, nnz, idx, val, rhs, g, f, x, -1,
                                iwork, iwork_len, dwork, dwork_len, 1, cut_level, row, eqlike,
                                &flag);
  return got;
}

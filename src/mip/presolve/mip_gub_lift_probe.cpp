// GUB lifting by column probing. Each candidate binary j gets one literal
// (the one it holds in more GUB rows) set to 1 in a tentative probe that
// forces the other members of its GUB rows to 0 and follows that through
// GUB rows of both orientations, unit rows and switch rows. From the
// outcome: an infeasible probe fixes the literal at 0; literals the probe
// forces become conflict edges; rows the probe leaves slack get j's
// coefficient tightened; GUB rows all of whose members the probe forces to
// 0 take the probe literal as a member (with partner literals that force
// the same, and what the redundancy check names); rows that keep a slack
// under the probe take j with that slack as its coefficient.
//
// Every addition keeps the integer points: a literal joins a GUB row only
// when it excludes every member, and a lifted coefficient only uses slack
// the row has whenever the literal is 1. Fixings go through the kernel;
// edges, new entries and coefficient changes record nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "model/model.h"
#include "simplex/poll.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kProbeRow = -1;        // rowcount: GUB row holding the probe literal
constexpr int kOtherRow = -2;        // rowcount: other row of j, or used by the second level
constexpr int kPollEvery = 100;      // candidates between two time polls
constexpr int kMaxLifts = 50;        // lift entries per probe
constexpr int kMaxColLen = 200;      // no column grows beyond this many entries
constexpr int kBusyForced = 100;     // with more forced columns than this ...
constexpr int kBusyColLen = 200;     // ... longer forced columns are not scanned
constexpr int kMemberExtra = 100;    // member rows beyond j's spare room plus this are dropped
constexpr int kRatioProbes = 1000;   // the work-ratio stop needs this many probes ...
constexpr int kRatioWork = 100;      // ... and more work than this per probe
constexpr int kMinSide = 2;          // a literal is probed in at least this many GUB rows
constexpr int kMinPartnerEntries = 2;  // partner entries that earn a second probe
constexpr double kBig = 1.5;         // a switch row's big entry exceeds this in magnitude
constexpr double kHalf = 0.5;        // integral rounding margin
constexpr double kMinTightCoef = 0.5;  // tightened coefficients below this are left alone
constexpr double kMinFeasTol = 1e-6;   // floor of the feasibility tolerance

int sgn(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
bool unit_row(int cls) { return cls == RCLS_BIN_UNIT || cls == RCLS_COVER || cls == RCLS_COVER_R; }

struct lift_ctx {
  predata *pd;
  lpdata *lp;
  poststack *st;
  const prepar *par;
  presize *ps;
  int *rowcount, *colforce, *forced, *touched, *members, *done, *outlist;
  int outcap;
  int maxlen, firstnew;
  int n, m;
  double ft;
  std::vector<char> bothgub;  // column in GUB rows as x and as 1 - x
  int reqflag = 1;
  int result = 0;
  std::int64_t work = 0, idle = 0;
  // one probe
  int j = -1, s = 0;
  int nforced = 0, ntouched = 0, nmembers = 0, g = 0, q6 = 0, nboth = 0, np = 1;
  int partner_entries = 0;
  std::int64_t probe_work = 0;
  std::vector<liftent> lifts;
  // Literal offset of the conflict graph: its own column count, which
  // exceeds n when the graph keeps room for added columns; 0 when there is
  // no graph that holds every column (no edges are added then).
  int N = 0;
};

// Status of a probe step: go on, or the probe ended (j fixed, or a stop).
enum : int { GO = 0, ENDED = 1 };

bool usable(const lift_ctx &c, int r) {
  return row_live(c.lp, r) && (r >= c.firstnew || struct_nnz(c.lp, r) <= c.maxlen);
}
bool active(const lift_ctx &c, int k) { return c.pd->colcnt[k] >= 0; }
// Conflict-graph index of the literal of column k with sign ls (k for
// x_k = 1, k + N for x_k = 0, N the graph's column count), and of its
// complement.
int lit_index(int k, int ls, int N) { return ls > 0 ? k : k + N; }
int b_lit_complement(int k, double oriented, int N) { return lit_index(k, -sgn(oriented), N); }
int probe_lit(const lift_ctx &c) { return lit_index(c.j, c.s, c.N); }

void touch(lift_ctx &c, int r, int value) {
  if (c.rowcount[r] == 0) c.touched[c.ntouched++] = r;
  c.rowcount[r] = value;
}

void edge(lift_ctx &c, int a, int b) {
  if (c.pd->cg && c.N > 0) cgraph_add_edge(c.pd->cg, a, b, 1, 3 * c.n);
}

// Forces the literal of column k (value b in a row of sign sigma, row r)
// to 0. False on a conflict.
bool force(lift_ctx &c, int k, double b, int sigma, int r) {
  const int fs = sgn(b * sigma);
  if (c.colforce[k] == 0) {
    c.colforce[k] = fs > 0 ? r + 1 : -(r + 1);
    c.forced[c.nforced++] = k;
    return true;
  }
  return sgn(c.colforce[k]) == fs;
}

// The probe literal is 0 in every solution.
int fix_probed(lift_ctx &c, const char *tag) {
  const int f = fix_literal0(c.pd, c.st, c.ps, c.j, c.s, 1, tag);
  if (f != 1) return f;
  c.result = 1;
  return ENDED;
}

int fix_col(lift_ctx &c, int k, int value, const char *tag) {
  const int f = fix_binary(c.pd, c.st, c.ps, k, value, 1, tag);
  if (f != 1) return f;
  c.result = 1;
  return GO;
}

// Forces every other active member of row r (sign sigma). False on a
// conflict. Newly forced members in both orientations are counted.
bool force_row(lift_ctx &c, int r, int sigma, int skip1, int skip2, bool count_both) {
  const lmat *R = c.lp->arow;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
    const int k = R->indices[q];
    if (k == skip1 || k == skip2 || !active_col(c.pd, k, R->values[q])) continue;
    const bool fresh = c.colforce[k] == 0;
    if (!force(c, k, R->values[q], sigma, r)) return false;
    if (fresh && count_both && c.bothgub[k]) ++c.nboth;
  }
  return true;
}

// Step 1: the literal j holds in more usable GUB rows; 0 when neither
// literal is in two.
int polarity(const lift_ctx &c) {
  const lmat *A = c.lp->acol;
  int P = 0, N = 0;
  for (int p = A->starts[c.j]; p < A->starts[c.j + 1]; ++p) {
    const int r = A->indices[p];
    const int sg = gub_sign(c.lp, r);
    if (A->values[p] == 0.0 || !sg || !usable(c, r)) continue;
    (A->values[p] * sg > 0 ? P : N) += 1;
  }
  if (P < kMinSide && N < kMinSide) return 0;
  return P >= N ? 1 : -1;
}

// Step 2: the rows of j.
int first_level(lift_ctx &c) {
  const lmat *A = c.lp->acol, *R = c.lp->arow;
  for (int p = A->starts[c.j]; p < A->starts[c.j + 1]; ++p) {
    const int r = A->indices[p];
    const double a = A->values[p];
    if (a == 0.0 || !row_live(c.lp, r)) continue;
    const int sg = gub_sign(c.lp, r), cls = c.lp->rowclass[r];
    if (!usable(c, r)) {
      if (sg) touch(c, r, kOtherRow);
      continue;
    }
    if (sg) {
      if (a * c.s * sg <= 0) {
        touch(c, r, kOtherRow);
        continue;
      }
      touch(c, r, kProbeRow);
      ++c.g;
      if (!force_row(c, r, sg, c.j, -1, true)) return fix_probed(c, "gub lift 4256");
    } else if (unit_row(cls)) {
      touch(c, r, kOtherRow);
    } else if (cls == RCLS_SWITCHK) {
      const int t = c.lp->rowtype[r];
      if (std::abs(t) != 1 || a * c.s * t <= 0) continue;
      ++c.q6;
      touch(c, r, kOtherRow);
      if (std::fabs(a) > kBig) {
        if (!force_row(c, r, t, c.j, -1, false)) return fix_probed(c, "gub lift 4257");
        continue;
      }
      for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
        const int k = R->indices[q];
        if (k == c.j || !active_col(c.pd, k, R->values[q]) || std::fabs(R->values[q]) <= kBig)
          continue;
        if (!force(c, k, R->values[q], t, r)) return fix_probed(c, "gub lift 4258");
        break;
      }
    }
  }
  return GO;
}

// Step 3: a forced column in GUB rows of both orientations makes its
// implied literal 1 in the rows holding that literal.
int second_level(lift_ctx &c) {
  if (c.nboth == 0 || c.nforced <= 1) return GO;
  const lmat *A = c.lp->acol;
  for (int t = 1; t < c.nforced; ++t) {
    const int k = c.forced[t];
    if (!active(c, k) || !c.bothgub[k]) continue;
    const int sk = sgn(c.colforce[k]);
    for (int p = A->starts[k]; p < A->starts[k + 1]; ++p) {
      const int r = A->indices[p];
      const double b = A->values[p];
      const int sg = gub_sign(c.lp, r);
      if (b == 0.0 || !row_live(c.lp, r) || c.rowcount[r] >= c.n || !usable(c, r) || !sg) continue;
      if (b * sk * sg >= 0) continue;
      if (c.rowcount[r] == kProbeRow) return fix_probed(c, "gub lift 4259");
      if (c.rowcount[r] < 0) continue;
      touch(c, r, kOtherRow);
      if (!force_row(c, r, sg, k, c.j, false)) return fix_probed(c, "gub lift 42510");
    }
  }
  return GO;
}

// A unit row all of whose columns are forced (step 4). GO or ENDED.
int unit_all_forced(lift_ctx &c, int r, int cnt) {
  const lmat *R = c.lp->arow;
  double sum = 0.0;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
    const int k = R->indices[q];
    if (!active_col(c.pd, k, R->values[q])) continue;
    if (c.colforce[k] == 0) {
      c.rowcount[r] = cnt;
      return GO;
    }
    if (c.colforce[k] < 0) sum += R->values[q];
  }
  const double rhs = c.pd->rhs[r], d = rhs - sum;
  const int t = c.lp->rowtype[r], o = t == LPD_ROW_GE ? -1 : 1;
  const bool infeasible = (t == LPD_ROW_EQ && std::fabs(d) > kHalf) ||
                          (t == LPD_ROW_LE && sum - kHalf > rhs) ||
                          (t == LPD_ROW_GE && rhs > sum + kHalf);
  if (infeasible) return fix_probed(c, "gub lift 42514");
  if (t != LPD_ROW_EQ && rhs * o > sum * o + kHalf && cnt < c.n &&
      static_cast<int>(c.lifts.size()) < kMaxLifts) {
    c.rowcount[r] = c.n;
    c.lifts.push_back({d, r});
  } else {
    c.rowcount[r] = cnt;
  }
  return GO;
}

// An E GUB row with one member left that the probe does not force to 0.
int eq_one_left(lift_ctx &c, int r, int sg) {
  const lmat *R = c.lp->arow;
  int f = -1, nfree = 0;
  double bf = 0.0;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
    const int k = R->indices[q];
    const double b = R->values[q];
    if (!active_col(c.pd, k, b)) continue;
    if (c.colforce[k] == 0 || sgn(c.colforce[k]) != sgn(b * sg) || k == c.j) {
      ++nfree, f = k, bf = b;
    }
  }
  if (nfree != 1) return GO;
  if (f != c.j) {
    edge(c, probe_lit(c), b_lit_complement(f, bf * sg, c.N));
    return GO;
  }
  if (bf * sg * c.s > 0) return GO;
  // Only the complement of the probe literal can be 1: it is, the rest 0.
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
    const int k = R->indices[q];
    if (k == c.j || !active_col(c.pd, k, R->values[q])) continue;
    PRESOLVE_TRY(fix_col(c, k, c.colforce[k] < 0 ? 1 : 0, "gub lift 42512"));
  }
  return fix_probed(c, "gub lift 42513");
}


// A GUB row r of forced column k, all of whose members the probe forces to
// 0 (step 4): an equality proves the probe infeasible; an inequality is
// checked for redundancy, may take the literals the check names, and
// becomes a member row. *stop_col / *stop_scan end the scans.
int all_forced_gub(lift_ctx &c, int k, int r, int member_limit, bool *stop_col, bool *stop_scan,
                   bool *rescan) {
  lpdata *lp = c.lp;
  if (lp->rowtype[r] == LPD_ROW_EQ) return fix_probed(c, "gub lift 42511");
  int ndel = 0, ncand = 0, nfix = 0;
  int *out = c.outcap >= c.pd->ip->nint ? c.outlist : nullptr;
  int chk = check_for_redu_gubs(c.pd, c.st, c.par, c.ps, r, c.j, c.rowcount, c.colforce,
                                c.pd->colmarks, c.pd->rowtag, &ndel, out ? &ncand : nullptr, out,
                                c.outcap, &nfix, nullptr);
  if (presolve_stops(chk)) return chk;
  if (ncand > 0 && lp->row_nnz[r] > 3 && row_live(lp, r) &&
      do_lift_from_list(c.pd, c.ps, r, ncand, out, c.colforce, &c.reqflag) == 1) {
    c.rowcount[r] = c.n;
    chk = std::max(chk, 1);
    *rescan = true;
  }
  if (!(chk == 0 && c.nmembers >= member_limit)) {
    if (row_live(lp, r)) {
      c.members[c.nmembers++] = r;
      if (chk) c.result = 1;
    } else if (chk) {
      if (!active(c, k)) *stop_col = true;
      if (!active(c, c.j)) *stop_scan = true;
      if (active(c, c.j)) c.result = 1;
    }
  }
  if (nfix) *stop_col = true;
  return GO;
}

// Step 4 for one GUB row r of forced column k that holds k's forced
// literal and is not a probe row.
int scan_gub_row(lift_ctx &c, int k, int r, int sg, int member_limit, bool *stop_col,
                 bool *stop_scan, bool *rescan) {
  const lmat *R = c.lp->arow;
  if (c.rowcount[r] == 0) touch(c, r, 0);
  const int cnt = c.rowcount[r] + 1, len = struct_nnz(c.lp, r);
  if (cnt < len) {
    c.rowcount[r] = cnt;
    if (c.lp->rowtype[r] == LPD_ROW_EQ && cnt == len - 1) return eq_one_left(c, r, sg);
    return GO;
  }
  int num = 0;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q)
    if (active_col(c.pd, R->indices[q], R->values[q]) && c.colforce[R->indices[q]] != 0) ++num;
  if (num != cnt) {
    c.rowcount[r] = num;
    return GO;
  }
  c.rowcount[r] = cnt;
  return all_forced_gub(c, k, r, member_limit, stop_col, stop_scan, rescan);
}

// Position of row r in column k's vector (from `from` on), or the end.
int find_in_col(const lmat *A, int k, int r) {
  for (int p = A->starts[k]; p < A->starts[k + 1]; ++p)
    if (A->indices[p] == r && A->values[p] != 0.0) return p;
  return A->starts[k + 1];
}

// Step 4: the rows of the forced columns; partners collect at the front.
int forced_scan(lift_ctx &c) {
  const lmat *A = c.lp->acol;
  const int F = c.nforced;
  const int member_limit = (A->starts[c.j + 1] - A->starts[c.j]) - c.pd->colcnt[c.j] + kMemberExtra;
  c.np = 1;
  for (int t = 1; t < F; ++t) {
    const int k = c.forced[t];
    if (!active(c, k) || (c.pd->colcnt[k] > kBusyColLen && F > kBusyForced)) continue;
    c.probe_work += c.pd->colcnt[k];
    int cover = 0;
    const int sk = sgn(c.colforce[k]);
    bool stop_col = false, stop_scan = false;
    for (int p = A->starts[k]; p < A->starts[k + 1] && !stop_col && !stop_scan; ++p) {
      const int r = A->indices[p];
      const double b = A->values[p];
      if (b == 0.0 || !row_live(c.lp, r) || c.rowcount[r] >= c.n || !usable(c, r)) continue;
      const int sg = gub_sign(c.lp, r), cls = c.lp->rowclass[r];
      int st = GO;
      bool rescan = false;
      if (!sg && unit_row(cls)) {
        if (c.rowcount[r] < 0) continue;
        if (c.rowcount[r] == 0) touch(c, r, 0);
        const int cnt = c.rowcount[r] + 1;
        if (cnt < struct_nnz(c.lp, r)) c.rowcount[r] = cnt;
        else st = unit_all_forced(c, r, cnt);
      } else if (sg && c.rowcount[r] < 0) {
        if (b * sk * sg > 0 && c.rowcount[r] == kProbeRow) ++cover;
      } else if (sg && b * sk * sg > 0) {
        st = scan_gub_row(c, k, r, sg, member_limit, &stop_col, &stop_scan, &rescan);
      }
      if (st != GO) return st;
      if (rescan) p = find_in_col(A, k, r);
    }
    if (!active(c, c.j) || stop_scan) return GO;
    if (cover == c.g && !c.bothgub[k]) std::swap(c.forced[c.np++], c.forced[t]);
  }
  return GO;
}

// Step 5: j's coefficient in an inequality the probe leaves slack.
int tighten_row(lift_ctx &c, int r, double a) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  const lmat *R = lp->arow;
  double dmin = 0.0, dmax = 0.0;
  bool any = false;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
    const int k = R->indices[q];
    const double b = R->values[q];
    if (k == c.j || !active_col(pd, k, b) || c.colforce[k] == 0) continue;
    any = true;
    if (c.colforce[k] > 0) (b < 0 ? dmin : dmax) += b;
    else (b > 0 ? dmin : dmax) -= b;
  }
  if (!any) return GO;
  if (lp->rowflags[r] & (ROWF_UNSAFE | ROWF_INEXACT)) refresh_row(pd, r);
  if (c.s > 0) (a > 0 ? dmin : dmax) -= a;
  else (a < 0 ? dmin : dmax) += a;
  const double hs = lp->row_minres[r] + dmin, ht = lp->row_maxres[r] + dmax;
  const int t = lp->rowtype[r];
  if ((t == LPD_ROW_LE && hs < -c.ft * (std::fabs(hs) + 1)) ||
      (t == LPD_ROW_GE && ht > c.ft * (std::fabs(ht) + 1)))
    return fix_probed(c, "gub lift 42515");
  double na = a, drhs = 0.0;
  if (t == LPD_ROW_LE && ht > c.ft) {
    if (c.s > 0) na = a + ht;
    else na = a - ht, drhs = -ht;
  } else if (t == LPD_ROW_GE && hs < -c.ft) {
    if (c.s > 0) na = a + hs;
    else na = a - hs, drhs = -hs;
  } else {
    return GO;
  }
  const bool unit = unit_row(lp->rowclass[r]);
  if (std::fabs(na) <= c.par->ztol) {
    set_entry(pd, c.ps, r, c.j, 0.0);
  } else if (std::fabs(na) >= kMinTightCoef) {
    set_entry(pd, c.ps, r, c.j, na);
    if (unit) lp->rowclass[r] = RCLS_KNAPSACK;
  } else {
    return GO;
  }
  pd->rhs[r] += drhs;
  flag_unsafe(lp, r);
  c.result = 1;
  if (unit) c.rowcount[r] = 0;
  return GO;
}

int tighten(lift_ctx &c) {
  const lmat *A = c.lp->acol;
  std::vector<std::pair<int, double>> rows;
  for (int p = A->starts[c.j]; p < A->starts[c.j + 1]; ++p) {
    const int r = A->indices[p];
    if (A->values[p] == 0.0 || !row_live(c.lp, r) || r >= c.firstnew) continue;
    const int cls = c.lp->rowclass[r];
    if (std::abs(c.lp->rowtype[r]) != 1 || !(unit_row(cls) || cls == RCLS_KNAPSACK)) continue;
    rows.push_back({r, A->values[p]});
  }
  for (auto [r, a] : rows) {
    if (!active(c, c.j)) break;
    const int st = tighten_row(c, r, a);
    if (st != GO) return st;
  }
  return GO;
}

bool in_lifts(const lift_ctx &c, int r) {
  for (const liftent &e : c.lifts)
    if (e.row == r) return true;
  return false;
}
void add_lift(lift_ctx &c, int r, double v) {
  if (in_lifts(c, r) || static_cast<int>(c.lifts.size()) >= kMaxLifts) return;
  c.lifts.push_back({c.lp->rowtype[r] == LPD_ROW_GE ? -v : v, r});
}

// Step 6 for a unit row with one free member.
int unit_one_free(lift_ctx &c, int r) {
  const lmat *R = c.lp->arow;
  double v = c.pd->rhs[r], bf = 0.0;
  int f = -1, nfree = 0;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
    const int k = R->indices[q];
    const double b = R->values[q];
    if (!active_col(c.pd, k, b)) continue;
    if (c.colforce[k] < 0) v -= b;
    if (c.colforce[k] == 0) ++nfree, f = k, bf = b;
  }
  if (nfree != 1) return GO;
  const double q = v / bf;
  const int t = c.lp->rowtype[r];
  if (t == LPD_ROW_EQ) {
    if (q > 1 + kHalf || q < -kHalf) return fix_probed(c, "gub lift 42516");
    edge(c, probe_lit(c), q <= kHalf ? f : f + c.N);
    return GO;
  }
  if (t * bf > 0) {  // x_f <= q under the probe
    if (q < -kHalf) return fix_probed(c, "gub lift 42517");
    if (q < kHalf) edge(c, probe_lit(c), f);
    else if (q > 1 + kHalf) add_lift(c, r, q - 1);
  } else {  // x_f >= q under the probe
    if (q > 1 + kHalf) return fix_probed(c, "gub lift 42518");
    if (q > kHalf) edge(c, probe_lit(c), f + c.N);
    else if (q < -kHalf) add_lift(c, r, -q);
  }
  return GO;
}

// Step 6 for an E GUB row with one unforced member and none forced to 1.
void gub_eq_one_free(lift_ctx &c, int r, int sg) {
  const lmat *R = c.lp->arow;
  int f = -1, nfree = 0;
  double bf = 0.0;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
    const int k = R->indices[q];
    const double b = R->values[q];
    if (!active_col(c.pd, k, b)) continue;
    if (c.colforce[k] == 0) ++nfree, f = k, bf = b;
    else if (sgn(c.colforce[k]) != sgn(b * sg)) return;
  }
  if (nfree == 1) edge(c, probe_lit(c), b_lit_complement(f, bf * sg, c.N));
}

int one_free_rows(lift_ctx &c) {
  int st = GO;
  for (int t = 0; t < c.ntouched; ++t) {
    const int r = c.touched[t];
    const int cnt = c.rowcount[r];
    c.rowcount[r] = 0;
    if (st != GO || !active(c, c.j) || !row_live(c.lp, r)) continue;
    if (cnt < 2 || cnt != struct_nnz(c.lp, r) - 1) continue;
    const int cls = c.lp->rowclass[r], sg = gub_sign(c.lp, r);
    if (cls == RCLS_BIN_UNIT || cls == RCLS_COVER) st = unit_one_free(c, r);
    else if (sg && c.lp->rowtype[r] == LPD_ROW_EQ) gub_eq_one_free(c, r, sg);
  }
  c.ntouched = 0;
  return st;
}

// Step 7: partner literals join the member rows.
void partners(lift_ctx &c) {
  if (c.np <= 1 || !active(c, c.j) || c.nmembers == 0 || c.q6 != 0 || 2 * c.nmembers >= c.m)
    return;
  const lmat *A = c.lp->acol;
  std::vector<liftent> adds;
  for (int t = 1; t < c.np; ++t) {
    const int k = c.forced[t];
    if (!active(c, k)) continue;
    for (int p = A->starts[k]; p < A->starts[k + 1]; ++p)
      if (A->values[p] != 0.0) c.rowcount[A->indices[p]] = 1;
    int *rows = c.members + c.nmembers, nk = 0;
    for (int u = 0; u < c.nmembers; ++u) {
      const int r = c.members[u];
      if (row_live(c.lp, r) && c.rowcount[r] == 0) rows[nk++] = r;
    }
    for (int p = A->starts[k]; p < A->starts[k + 1]; ++p) c.rowcount[A->indices[p]] = 0;
    if (nk == 0 || c.pd->colcnt[k] + nk > kMaxColLen) continue;
    c.partner_entries += nk;
    if (!insert_spaces_from_list(k, c.pd, nk, 0, rows, nullptr, &c.reqflag)) continue;
    const int ti = intpos(c.pd, k);
    if (ti >= 0) c.done[ti] = 1;
    c.result = 1;
    adds.clear();
    for (int u = 0; u < nk; ++u) {
      const int r = rows[u];
      const double sg = gub_sign(c.lp, r);
      if (c.colforce[k] > 0) {
        adds.push_back({sg, r});
      } else {
        adds.push_back({-sg, r});
        c.pd->rhs[r] -= sg;
      }
    }
    insert_aij_ordered(c.pd, c.ps, k, nk, adds.data());
  }
}

// Step 9: the probe literal joins the member rows and the slack rows.
void insert_probed(lift_ctx &c) {
  const int w = c.nmembers, l = static_cast<int>(c.lifts.size());
  if (w + l == 0 || !active(c, c.j) || c.pd->colcnt[c.j] + w + l > kMaxColLen) return;
  std::vector<int> rows;
  std::vector<liftent> lifts;
  for (int u = 0; u < w; ++u)
    if (row_live(c.lp, c.members[u])) rows.push_back(c.members[u]);
  for (const liftent &e : c.lifts)
    if (row_live(c.lp, e.row)) lifts.push_back(e);
  const int nr = static_cast<int>(rows.size()), nl = static_cast<int>(lifts.size());
  if (!insert_spaces_from_list(c.j, c.pd, nr, nl, rows.data(), lifts.data(), &c.reqflag)) return;
  if (nr + nl == 0) return;
  c.result = 1;
  std::vector<liftent> adds;
  for (int r : rows) {
    const double sg = gub_sign(c.lp, r);
    adds.push_back({c.s > 0 ? sg : -sg, r});
    if (c.s < 0) c.pd->rhs[r] -= sg;
  }
  for (const liftent &e : lifts) {
    adds.push_back({c.s > 0 ? e.value : -e.value, e.row});
    if (c.s < 0) c.pd->rhs[e.row] -= e.value;
  }
  std::sort(adds.begin(), adds.end(),
            [](const liftent &x, const liftent &y) { return x.row < y.row; });
  insert_aij_ordered(c.pd, c.ps, c.j, static_cast<int>(adds.size()), adds.data());
}

void reset_probe(lift_ctx &c) {
  for (int t = 0; t < c.ntouched; ++t) c.rowcount[c.touched[t]] = 0;
  c.ntouched = 0;
  for (int t = 0; t < c.nforced; ++t) c.colforce[c.forced[t]] = 0;
  c.nforced = 0;
}

// Steps 2 to 9 with the polarity chosen. A stop status, or GO.
int probe_body(lift_ctx &c) {
  c.colforce[c.j] = c.s;
  c.forced[0] = c.j;
  c.nforced = 1, c.ntouched = 0, c.nmembers = 0, c.g = 0, c.q6 = 0, c.nboth = 0, c.np = 1;
  c.lifts.clear();
  c.probe_work = 0;
  int st = first_level(c);
  if (st == GO) st = second_level(c);
  if (st == GO) st = forced_scan(c);
  if (st == GO && active(c, c.j)) st = tighten(c);
  if (presolve_stops(st)) return st;
  const int st6 = one_free_rows(c);
  if (presolve_stops(st6)) return st6;
  if (st == GO && st6 == GO) partners(c);
  reset_probe(c);
  c.work += c.probe_work;
  if (c.nmembers == 0 && c.lifts.empty()) c.idle += c.probe_work;
  if (st == GO && st6 == GO) insert_probed(c);
  return GO;
}

// One probe of j, twice when its first probe tried two partner entries.
int probe(lift_ctx &c) {
  c.partner_entries = 0;
  for (int round = 0; round < 2; ++round) {
    c.s = polarity(c);
    if (c.s == 0) return GO;
    PRESOLVE_TRY(probe_body(c));
    if (c.partner_entries < kMinPartnerEntries || !active(c, c.j)) break;
  }
  return GO;
}

int time_poll(const lift_ctx &c) {
  ZQmodel *model = c.ps->model;
  if (!model) return 0;
  const int loc = model->presolve_running == 1 ? 12 : 5;
  return timelapsed(model, c.pd->tstart, loc, 0, c.pd->tlimit);
}

// Columns that sit in GUB rows with both literals.
std::vector<char> both_orientations(const predata *pd) {
  const lpdata *lp = pd->lp;
  const lmat *A = lp->acol;
  std::vector<char> out(lp->n, 0);
  for (int k = 0; k < lp->n; ++k) {
    if (pd->colcnt[k] < 0) continue;
    int seen = 0;
    for (int p = A->starts[k]; p < A->starts[k + 1]; ++p) {
      const int r = A->indices[p], sg = gub_sign(lp, r);
      if (A->values[p] == 0.0 || !sg || !row_live(lp, r)) continue;
      seen |= A->values[p] * sg > 0 ? 1 : 2;
    }
    out[k] = seen == 3;
  }
  return out;
}

}  // namespace

int lift_gub_use_col_probe(predata *pd, int ncand, const int *cand, poststack *st,
                           const prepar *par, presize *ps, int *rowcount, int *colforce,
                           int *ilist, int *rowbuf, int rowbufsize, int maxlen, int firstnew,
                           std::int64_t worklimit, int maxpass) {
  lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n, nint = pd->ip->nint;
  if (ncand <= 0 || rowbufsize - m - nint < 0 || !pd->rowtag || !pd->colmarks) return 0;
  lift_ctx c{pd,
             lp,
             st,
             par,
             ps,
             rowcount,
             colforce,
             ilist,
             ilist + n,
             rowbuf,
             rowbuf + m,
             rowbuf + m + nint,
             rowbufsize - m - nint,
             maxlen,
             firstnew,
             n,
             m,
             std::max(kMinFeasTol, par->feastol),
             both_orientations(pd),
             1,
             0,
             0,
             0,
             -1,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             1,
             0,
             0,
             {}};
  c.N = pd->cg && pd->cg->n >= n ? pd->cg->n : 0;
  std::fill(c.done, c.done + nint, 0);
  std::int64_t nprobed = 0;
  for (int i = ncand - 1; i >= 0; --i) {
    if (i % kPollEvery == 0) {
      const int tl = time_poll(c);
      if (tl < 0) return PRESOLVE_PASS_INTERRUPT;
      if (tl > 0) break;
    }
    c.j = cand[i];
    const int t = intpos(pd, c.j);
    if (pd->colcnt[c.j] < 0 || t < 0 || c.done[t]) continue;
    if (pd->lb[c.j] != 0.0 || pd->ub[c.j] != 1.0) continue;
    PRESOLVE_TRY(probe(c));
    if (worklimit > 0) {
      if (c.idle > worklimit) break;
      if (nprobed > kRatioProbes && c.work / nprobed > kRatioWork && !maxpass) break;
    }
    ++nprobed;
  }
  return c.result;
}

// Replay of the MIP presolve records: maps a point of the reduced model
// back to the original columns.
#include <cmath>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "presolve/poststack.h"
#include "tarvo.h"

namespace {

// Undoes the presolve records newest first, because a record's result can depend on column values
// that records pushed after it restore. mip_undo_pre_stack pops an opcode and then that record's
// operands from two stacks with separate counts, so a case must take from both exactly what its
// record holds, or the next opcode is misread. ReplayPoint gives the cases one index space over x
// and xext, and split_merged picks the values of a merged pair.
constexpr int kBadRecord = ZQERR_INTERNAL_ERROR;

struct ReplayPoint {
  double *x;
  double *xext;
  int norig;
  double &at(int idx) const { return idx >= norig ? xext[idx - norig] : x[idx]; }
};

// ~0 is -1, so column 0 can carry a flag too, which plain negation would not allow.
int decode(int v) { return v < 0 ? ~v : v; }

// Value of x_a for a merged pair (record 8) from the merged value P.
double split_merged(double P, double rho, double lb, double ub, double la, double ua,
                    bool int_style) {
  const bool lb_inf = lb < -1e28 || (int_style && lb < -2147483646.0);
  const bool ub_inf = ub > 1e28 || (int_style && ub > 2147483645.0);
  double lo, hi;
  // Solves P = xa + rho * xb for the xa range that xb in [lb, ub] allows; a negative rho swaps the
  // ends. P 6, rho 2 and xb in [0, 3] give lo 0 and hi 6.
  if (rho > 0) {
    lo = ub_inf ? -1e30 : P - rho * ub;
    hi = lb_inf ? 1e30 : P - rho * lb;
  } else {
    lo = lb_inf ? -1e30 : P - rho * lb;
    hi = ub_inf ? 1e30 : P - rho * ub;
  }
  const bool hi_finite = hi < 1e28 && (!int_style || hi <= 2147483645.0);
  // hi and lo put xb on one of its bounds, so they are tried before xa's own bounds. In the
  // example with xa in [0, 4], hi 6 is too large and lo 0 is not above la, so xa is 0 and xb 3.
  if (hi <= ua + 1e-6 && hi_finite) return hi;
  if (lo > la) return lo;
  if (la > -1e28) return la;
  if (ua > hi) return hi;
  if (ua < 1e28) return ua;
  return 0.0;
}

}  // namespace

void mip_undo_pre_stack(const poststack *st, ZQmodel *model, double *x, const double *xr,
                        int *status) {
  *status = 0;
  // With equal sizes the reduced point is the starting point as it stands; otherwise a record 6
  // spreads it over the original columns.
  if (xr && x != xr && st->norig == st->nred)
    std::memmove(x, xr, static_cast<size_t>(st->norig) * sizeof(double));
  ReplayPoint p{x, st->xext, st->norig};
  const int *is = st->istack;
  const double *rs = st->rstack;
  int it = st->inuse;   // ints not yet read
  int rt = st->rinuse;  // doubles not yet read
  while (it > 0) {
    const int op = is[--it];
    switch (op) {
      case 2:
        break;
      case 3: {
        int j = is[--it];
        p.at(j) = rs[--rt];
        break;
      }
      case 4: {
        int j = is[--it];
        int v = is[--it];
        p.at(j) = v;
        break;
      }
      case 5: {
        const int j = decode(is[it - 1]);
        const int r = is[it - 2];
        const int c = is[it - 3];
        const int *k = is + it - 3 - c;
        const double u = rs[rt - 1], l = rs[rt - 2], b = rs[rt - 3], aj = rs[rt - 4];
        const double *a = rs + rt - 4 - c;
        // Solves the row for column j and clamps to [l, u]: b 10, one term 2 * 3 and aj 4 give 1.
        double sum = b;
        for (int t = 0; t < c; ++t) sum -= a[t] * p.at(decode(k[t]));
        double w = sum / aj;
        if (w < l) w = l;
        if (w > u) w = u;
        // A fractional value between 0 and 1 goes up to 1 for negative r and down to 0 for
        // positive r; r 0 keeps it.
        if (r != 0 && w > 0 && w < 1 && std::fabs(w - std::trunc(w + 1e-6)) > 1e-6)
          w = r < 0 ? 1.0 : 0.0;
        p.at(j) = w;
        it -= 3 + c;
        rt -= 4 + c;
        break;
      }
      case 6: {
        const int c = is[--it];
        const int *map = is + it - c;
        it -= c;
        // Without a separate reduced point, x itself holds it on entry.
        const double *src = xr ? xr : x;
        // The copy is needed because src may be x itself, which is zeroed before the values are
        // placed.
        std::vector<double> red(src, src + c);
        for (int t = 0; t < st->norig; ++t) x[t] = 0.0;
        for (int t = 0; t < c; ++t)
          if (map[t] >= 0) p.at(map[t]) = red[t];
        break;
      }
      case 7: {
        const int sj = is[--it];
        // Popped even without a model, so that rt stays in step with the records below.
        double v = rs[--rt];
        if (model) {
          int j = decode(sj);
          if (sj < 0)
            ZQmodifyUpperBounds(model, 1, &j, &v);
          else
            ZQmodifyLowerBounds(model, 1, &j, &v);
        }
        break;
      }
      case 8: {
        const int sc = is[--it];
        const int a = is[--it];
        const int b = is[--it];
        const double rho = rs[rt - 1], ua = rs[rt - 2], la = rs[rt - 3], ub = rs[rt - 4],
                     lb = rs[rt - 5];
        rt -= 5;
        const double P = p.at(decode(sc));
        const double xa = split_merged(P, rho, lb, ub, la, ua, sc < 0);
        p.at(b) = (P - xa) / rho;
        p.at(a) = xa;
        break;
      }
      case 9: {
        int j = is[--it];
        p.at(j) += rs[--rt];
        break;
      }
      case 10: {
        int j = is[--it];
        const double m = rs[rt - 1], s = rs[rt - 2];
        rt -= 2;
        p.at(j) = s + m * p.at(j);
        break;
      }
      case 11: {
        int j = is[--it];
        p.at(j) *= rs[--rt];
        break;
      }
      case 13: {
        const int sj = is[--it];
        const int k = is[--it];
        if (sj >= 0)
          p.at(sj) = 1.0 - p.at(k);
        else
          p.at(~sj) = p.at(k);
        break;
      }
      case 14: {
        const int c = is[--it];
        if (c <= 0) break;
        // Pairs are read from the top down; the topmost pair holds the aggregate.
        const int top_beta = is[it - 1];
        const int top_w = is[it - 2];
        // Both totals are read before the loop, whose first round overwrites these two columns.
        double M = p.at(top_beta > 0 ? top_beta - 1 : -top_beta - 1);
        double N = p.at(top_w);
        for (int t = 0; t < c; ++t) {
          const int beta = is[--it];
          const int w = is[--it];
          const double u = rs[--rt];
          const double rho = rs[--rt];
          // Hands out M in portions of at most 1, so M 2 over three pairs gives 1, 1, 0. N is used
          // up alongside: N 5, rho 2 and u 6 give w the value 6 and leave N at 2.
          const double h = M < 1.0 ? M : 1.0;
          M -= h;
          const int bcol = beta > 0 ? beta - 1 : -beta - 1;
          p.at(bcol) = beta > 0 ? h : 1.0 - h;
          double g = N * rho;
          if (u < g) g = u;
          p.at(w) = g;
          N -= g / rho;
        }
        break;
      }
      case 15: {
        const int sj = is[--it];
        const int c = is[--it];
        // Q is the smallest term, capped at 1, which is also the result for an empty list.
        double Q = 1.0;
        for (int t = 0; t < c; ++t) {
          const int e = is[--it];
          const double v = e >= 0 ? 1.0 - p.at(e) : p.at(~e);
          if (v < Q) Q = v;
        }
        p.at(decode(sj)) = sj < 0 ? 1.0 - Q : Q;
        break;
      }
      // The operand count of an unknown record is not known, so the walk cannot go on to the next
      // one.
      default:
        *status = kBadRecord;
        return;
    }
  }
}

// Installing a simplex result in the model's solution block: the model status
// and error code from the exit status, and for the statuses that carry a
// point the primal values, row duals, slacks, reduced costs, basis statuses,
// objective values and infeasibility measures, with a basis consistency
// check. Reading the record changes nothing in it but the memos of its column
// values' range and of the kept costs' and multipliers' range.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/model.h"
#include "simplex/dual.h"
#include "simplex/primal.h"

namespace {

// Moves a violation towards zero by g*w when the reference magnitude w
// exceeds 1 (never past zero).
double relax(double v, double w, double g) {
  if (v > 0 && g > 0 && w > 1) return std::max(0.0, v - g * w);
  return v;
}

// The record's values as the model hears them. A record that runs on the
// scaled problem (Scaled) is read through its power-of-two factors (column
// factors c, row factors r; a variable's value factor is c for a structural
// and 1/r for a slack): each value is multiplied by its factor as it is
// read, the same product a mapping of the whole record into unscaled space
// and back would form, without touching the record. Without factors the
// values are read as they stand.
template <bool Scaled>
struct install_view {
  const pglp *p;
  const double *cs = nullptr, *rs = nullptr;
  double inf = p->lpinf;  // the record's infinity, read once
  // The inverse row factors 1/r, formed once by the install (Scaled).
  const double *rinv = nullptr;

  // Bounds and values of a structural column j and of the slack of row i;
  // infinite ones stay as they are.
  double col_var(int j, double v) const {
    if constexpr (Scaled) return std::fabs(v) < inf ? v * cs[j] : v;
    return v;
  }
  double row_var(int i, double v) const {
    if constexpr (Scaled) return std::fabs(v) < inf ? v * rinv[i] : v;
    return v;
  }
  // The same for variable k of the n+m.
  double var(int k, double v) const { return k < p->n ? col_var(k, v) : row_var(k - p->n, v); }
  double lb(int k) const { return var(k, p->lb[k]); }
  double ub(int k) const { return var(k, p->ub[k]); }
  double lb0(int k) const { return var(k, p->lb0[k]); }
  double ub0(int k) const { return var(k, p->ub0[k]); }
  double rhs(int i) const {
    if constexpr (Scaled) return p->rhs[i] * rinv[i];
    return p->rhs[i];
  }
  double dual(int i) const {
    if constexpr (Scaled) return p->dual[i] * rs[i];
    return p->dual[i];
  }
  // Basic value of position i.
  double xb(int i) const {
    const int v = p->head[i];
    return v >= 0 && v < p->n + p->m ? var(v, p->xb[i]) : p->xb[i];
  }
};

// Every value zero (of either sign) or with an exponent field within
// [first, first + 2^width): in magnitude from 2^(first - 1023) up to below
// 2^(first - 1023 + 2^width). Integer operations on the bits alone, without
// a compare, so that the pass is widened.
bool exponents_within(const double *v, int len, std::uint64_t first, int width) {
  std::uint64_t bad = 0;
  for (int k = 0; k < len; ++k) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v[k]);
    const std::uint64_t outside = (((b >> 52) & 0x7ff) - first) >> width;  // wraps below first
    const std::uint64_t z = b << 1;                                        // 0 for a zero
    const std::uint64_t nonzero = 0 - ((z | (0 - z)) >> 63);               // all ones unless 0
    bad |= outside & nonzero;
  }
  return bad == 0;
}

// Whether the sums of the reduced costs read through power-of-two factors
// are those of the record's own space scaled by the column's factor, bit for
// bit: the factors within [2^-64, 2^64) and every column value, cost and
// multiplier zero or within [2^-255, 2^257). Then every product and partial
// sum of either space is zero or a normal number (a multiple of 2^-562 below
// 2^600 before the factors), so that scaling by a power of two commutes with
// each rounding. The column values are looked at once per record; the costs
// and multipliers, which are those of the kept entry bit for bit, once per
// entry; the factors by the caller, in its pass over them (`factors_moderate`).
bool sums_scale_exactly(pglp *p, dual_known &kn, int nr, bool factors_moderate) {
  constexpr std::uint64_t kValues = 1023 - 255;
  constexpr int kValueWidth = 9;  // 512 binades
  if (!factors_moderate) return false;
  if (p->colvals_tame < 0)
    p->colvals_tame =
        exponents_within(p->colval.data(), p->colbeg[p->n], kValues, kValueWidth) ? 1 : 0;
  if (p->colvals_tame != 1) return false;
  if (kn.tame < 0 || kn.tame_len != nr) {
    kn.tame = exponents_within(kn.cost.data(), nr, kValues, kValueWidth) &&
                      exponents_within(kn.dual.data(), p->m, kValues, kValueWidth)
                  ? 1
                  : 0;
    kn.tame_len = nr;
  }
  return kn.tame == 1;
}

// Status of variable k with the shifted codes folded back.
int fold(int s) { return s < -4 ? s + 5 : s; }

// Value of variable k (a structural column or, past n, a slack) from the
// basic values and statuses: a nonbasic variable sits at its lower bound (at
// lower, or fixed), at its upper bound, or at 0 (free or superbasic). A basic
// variable whose position heads it (as in every consistent basis) takes its
// value through its own factor; any other position is read as xb reads it.
// `fv` reads a value of variable k through its factor.
template <bool Scaled, typename F>
inline double point_value(const install_view<Scaled> &iv, const int *cbas, const int *head,
                          const double *lb, const double *ub, const double *xb, int k, F fv) {
  const int s = cbas[k];
  if (s >= 0) return head[s] == k ? fv(xb[s]) : iv.xb(s);
  const int f = fold(s);
  return f == -1 || f == -4 ? fv(lb[k]) : f == -2 ? fv(ub[k]) : 0.0;
}

// The slacks' values (the structurals' are formed where they are reported).
template <bool Scaled>
void slack_values(const install_view<Scaled> &view, std::vector<double> &out) {
  const install_view<Scaled> iv = view;  // a local view: its fields stay in registers
  const pglp *p = iv.p;
  const int n = p->n, m = p->m;
  out.resize(static_cast<size_t>(m));
  double *__restrict x = out.data();
  const int *cbas = p->cbas.data(), *head = p->head.data();
  const double *lb = p->lb.data(), *ub = p->ub.data(), *xb = p->xb.data();
  for (int i = 0; i < m; ++i)
    x[i] = point_value(iv, cbas, head, lb, ub, xb, n + i,
                       [&iv, i](double v) { return iv.row_var(i, v); });
}

template <bool Scaled>
int put_solution(ZQmodel *model, ZQsol *sol, pglp *p, int update, const install_view<Scaled> &view,
                 bool factors_moderate = false) {
  install_view<Scaled> iv = view;  // a local view: its fields stay in registers
  const int n = p->n, m = p->m;
  // Inverse row factors, formed once for the slacks, the right-hand sides
  // and the matrix entries.
  std::vector<double> &rinv = p->inst_rinv;
  if constexpr (Scaled) {
    rinv.resize(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) rinv[i] = 1.0 / iv.rs[i];
    iv.rinv = rinv.data();
  }
  // The objective row and its variable, when the record carries them, are
  // the last row and column and are not reported.
  const int nr = std::min(n, model->nvars), mr = std::min(m, model->ncons);
  const int xstat = p->xstat;
  const double g = p->pertfeastol;
  const double sense = p->osense;
  std::vector<double> &slk = p->inst_x;
  slack_values(iv, slk);

  // Statuses and objective values.
  bool recompute_dobj = false;
  sol->basic_status = 14;
  switch (xstat) {
    case PXSTAT_CONT:
      sol->primal_status = 5;
      sol->dual_status = 3;
      sol->pobj = 1e30;
      sol->dobj = 1e30;
      break;
    case PXSTAT_OPT:
      sol->primal_status = 2;
      sol->dual_status = 1;
      sol->pobj = p->objval;
      sol->dobj = p->objval;
      sol->basic_status = 2;
      if (update) p->objval2 = p->objval;
      break;
    case PXSTAT_INF:
      sol->primal_status = 3;
      sol->dual_status = 6;
      sol->pobj = p->sumpinf_last;
      sol->dobj = p->objval2;
      break;
    case PXSTAT_INFORUNB:
      sol->primal_status = 6;
      sol->dual_status = 3;
      sol->pobj = p->sumdinf_last;
      sol->dobj = p->objval2;
      break;
    case PXSTAT_UNB:
      sol->primal_status = 4;
      sol->dual_status = 3;
      // An unbounded objective runs off in the direction of the sense.
      sol->pobj = sense < 0 ? 1e30 : -1e30;
      break;
    case PXSTAT_CUTOFF:
      sol->primal_status = 10;
      sol->dual_status = 10;
      sol->pobj = p->objval;
      sol->dobj = p->objval;
      recompute_dobj = true;
      break;
    default:
      sol->primal_status = 12;
      sol->dual_status = 12;
      sol->pobj = p->objval;
      sol->dobj = p->objval2;
      recompute_dobj = true;
      break;
  }

  // Primal values and their bound violations against the model's bounds,
  // the largest of them (of the structurals, formed in the column pass
  // below with their reduced costs, and of the slacks, in the row pass).
  const char *mirror = p->mirror.data();
  const double *mlb = model->lb, *mub = model->ub;
  double pabs = 0, prel = 0;

  // Row duals on a local copy: the record stays as it is.
  std::vector<double> &y = p->inst_y;
  y.resize(static_cast<size_t>(m));
  const double ysign = sense < 0 ? -1.0 : 1.0;
  {
    const double os = p->oscale;
    double *__restrict yl = y.data();
    double *__restrict sy = sol->y;
    for (int i = 0; i < m; ++i) {
      // Both methods keep the multipliers of the rows as the model states them.
      double v = iv.dual(i);
      yl[i] = v;
      if (i < mr) sy[i] = v / os * ysign;
    }
  }
  double dobj = model->objconst;
  if (recompute_dobj)
    for (int i = 0; i < mr; ++i) dobj += iv.rhs(i) * sol->y[i];

  // Slacks (rhs - a x for every row) and row violations.
  const char *rtype = p->rtype.data();
  for (int i = 0; i < mr; ++i) {
    double s = slk[i];
    const char t = rtype[i];
    sol->slack[i] = t == 'G' ? -s : s;
    double v = 0;
    if (t == 'L' || t == 'G')
      v = s < 0 ? -s : 0;
    else if (t == 'E')
      v = std::fabs(s);
    double w = std::fabs(iv.rhs(i));
    double vr = relax(v, w, g);
    pabs = std::max(pabs, vr);
    if (vr != 0) prel = std::max(prel, vr / (w + 1));
  }
  // Primal values, reduced costs, column statuses and dual violations.
  int nbasic = 0, nfreebas = 0, nfixedbas = 0;
  // The counts of free and fixed basic columns only go to the log.
  const bool count_kinds = p->prtfg > 0;
  double dabs = 0, drel = 0;
  const int *colbeg = p->colbeg.data(), *colind = p->colind.data();
  const double *colval = p->colval.data(), *pcost = p->cost.data(), *mcost = model->cost;
  const int *cbas = p->cbas.data();
  const double oscale = p->oscale, ceps = p->ceps;
  // The reduced costs the dual's last recompute kept for this heading, from
  // these costs and multipliers: for a nonbasic column the same sum as the
  // one below (its cost, then the entries in order), except for a cost of
  // -0.0, which the recompute began as +0.0. A basic column's is computed:
  // the recompute sets it to 0, the sum leaves its rounding. Read through
  // the factors, the sum is the kept one times the column's factor when the
  // values allow no rounding that the factors would move.
  const double *kdj = nullptr;
  if (dual_known *kn = dual_known_for_install(p)) {
    if constexpr (Scaled) {
      if (sums_scale_exactly(p, *kn, nr, factors_moderate)) kdj = kn->dj.data();
    } else {
      kdj = kn->dj.data();
    }
  }
  // A cost of -0.0 is the one value equal to zero with its sign bit set.
  constexpr std::uint64_t kMinusZero = 0x8000000000000000ULL;
  // The column pass in the form of the exit: the cutoff's moves to the
  // other bound and the objective's recompute are set once for the pass;
  // its counts and maxima are held in locals.
  auto column_pass = [&]<bool Cutoff, bool Recompute>() {
    int nb = 0, nfixed = 0, nfree = 0;
    double da = dabs, dr = drel, ob = dobj, pa = pabs, pr = prel;
    const int *head = p->head.data();
    const double *plb = p->lb.data(), *pub = p->ub.data(), *pxb = p->xb.data();
    for (int j = 0; j < nr; ++j) {
      const double l = mlb[j], u = mub[j];
      const bool flip = mirror[j] != 0;
      // The primal value and its bound violation. A relative violation is
      // formed only for a nonzero one: 0/(w+1) leaves the maximum as it is.
      {
        const double xj = point_value(iv, cbas, head, plb, pub, pxb, j,
                                      [&iv, j](double v) { return iv.col_var(j, v); });
        const double x = flip ? -xj : xj;
        sol->x[j] = x;
        double v = 0, w = 0;
        bool off = true;
        if (l > -1e30 && x < l) {
          v = relax(l - x, std::fabs(l), g);
          w = std::fabs(l);
        } else if (u < 1e30 && x > u) {
          v = relax(x - u, std::fabs(u), g);
          w = std::fabs(u);
        } else {
          off = false;
        }
        if (off) {
          pa = std::max(pa, v);
          if (v != 0) pr = std::max(pr, v / (w + 1));
        }
      }
      double d;
      const bool kept = kdj && cbas[j] < 0 && std::bit_cast<std::uint64_t>(pcost[j]) != kMinusZero;
      if constexpr (Scaled) {
        const double cf = 1.0 / iv.cs[j];
        if (kept) {
          d = kdj[j] * cf;
        } else {
          d = pcost[j] * cf;
          for (int k = colbeg[j]; k < colbeg[j + 1]; ++k) {
            const int i = colind[k];
            d -= colval[k] * (rinv[i] * cf) * y[i];
          }
        }
      } else if (kept) {
        d = kdj[j];
      } else {
        d = pcost[j];
        for (int k = colbeg[j]; k < colbeg[j + 1]; ++k) d -= colval[k] * y[colind[k]];
      }
      d /= oscale;
      int s = fold(cbas[j]);
      if (flip) {
        d = -d;
        if (s == -1)
          s = -2;
        else if (s == -2)
          s = -1;
      }
      int st;
      if (s >= 0) {
        st = s;
        ++nb;
        if (count_kinds) {
          if (iv.ub0(j) - iv.lb0(j) <= 2.220446049250313e-16) ++nfixed;
          if (iv.lb0(j) <= -1e30 && iv.ub0(j) >= 1e30) ++nfree;
        }
      } else if (s == -1 || s == -2 || s == -3) {
        st = s;
      } else if (s == -4) {
        st = d >= 0 ? -1 : -2;
      } else {
        st = -1;
      }
      // Dual violation by the model's bounds.
      const double c = std::fabs(mcost[j]);
      const bool hl = l > -1e30, hu = u < 1e30;
      const double dm = d;  // minimising form
      double v = 0;
      if (!hl && !hu)
        v = std::fabs(dm);
      else if (!hl)
        v = dm > 0 ? dm : 0;
      else if (!hu)
        v = dm < 0 ? -dm : 0;
      else if (st == -1)
        v = dm < 0 ? -dm : 0;
      else if (st == -2)
        v = dm > 0 ? dm : 0;
      else if (st >= 0)
        v = std::fabs(dm);
      if (Cutoff && hl && hu && st < 0 && ((st == -1 && dm < -ceps) || (st == -2 && dm > ceps))) {
        double delta = (u - l) * dm;
        if (st == -1) {
          st = -2;
          sol->pobj += sense * delta;
          sol->dobj += sense * delta;
        } else {
          st = -1;
          sol->pobj -= sense * delta;
          sol->dobj -= sense * delta;
        }
        v = 0;
      }
      v = relax(v, c, g);
      da = std::max(da, v);
      if (v != 0) dr = std::max(dr, (hl && !hu) ? v / (1 + std::fabs(dm)) : v / (c + 1));
      if (sense < 0) d = -d;
      sol->dj[j] = d;
      sol->cbas[j] = st;
      if constexpr (Recompute) {
        if (st == -1 && hl) ob += l * d;
        if (st == -2 && hu) ob += u * d;
      }
    }
    nbasic += nb;
    nfixedbas += nfixed;
    nfreebas += nfree;
    dabs = da;
    drel = dr;
    dobj = ob;
    pabs = pa;
    prel = pr;
  };
  if (xstat == PXSTAT_CUTOFF)
    column_pass.template operator()<true, true>();
  else if (recompute_dobj)
    column_pass.template operator()<false, true>();
  else
    column_pass.template operator()<false, false>();
  if (update) {
    p->sumpinf_last = pabs;
    p->pinfrel = prel;
  }
  if (p->prtfg > 0)
    ZQlogmod(model, 1, "\nputsolution: prim infeas: max: %.8e, relmax= %.8e", pabs, prel);

  // Row statuses and row dual violations.
  int result = 0;
  for (int i = 0; i < mr; ++i) {
    const int k = n + i;
    double yy = y[i];  // minimising form
    const char t = rtype[i];
    if (t == 'G') yy = -yy;
    const double w = std::fabs(iv.rhs(i));
    const int s = fold(cbas[k]);
    double v = 0;
    int st;
    if (s >= 0) {
      st = s;
      v = std::fabs(yy);
      ++nbasic;
    } else if (s == -1) {
      st = -1;
      if (yy > 0 && t != 'E') v = yy;
    } else if (s == -2) {
      if (t == 'E') {
        st = -1;
      } else if (iv.ub0(k) < 1e30) {
        // A ranged row resting on its other end.
        st = -2;
        if (yy > 0) v = yy;
      } else {
        st = -1;
        if (yy < 0) v = -yy;
        if (xstat <= PXSTAT_UNB) result = 2015;
      }
    } else if (s == -3) {
      st = -1;
      if (t != 'N' && xstat > PXSTAT_UNB) result = 2015;
    } else if (s == -4) {
      st = -1;
    } else {
      st = -1;
      result = 2015;
    }
    sol->rbas[i] = st;
    v = relax(v, w, g);
    dabs = std::max(dabs, v);
    if (v != 0) drel = std::max(drel, v / (1 + w));
  }
  if (update) {
    p->sumdinf_last = dabs;
    p->dinfrel = drel;
  }
  if (p->prtfg > 0) {
    ZQlogmod(model, 1, "\nputsolution: dual infeas: max: %.8e, relmax= %.8e", dabs, drel);
    ZQlogmod(model, 1, "\nputsolution: nfreebas: %d: nfixedbas:%d", nfreebas, nfixedbas);
  }
  sol->pinfeas = prel;
  sol->dinfeas = dabs;
  if (recompute_dobj) sol->dobj = dobj;
  sol->sim_iter = p->iter0 + p->iter;
  // An optimal exit whose point crosses its bounds beyond tolerance while the
  // working bounds cross is infeasible.
  if (xstat == PXSTAT_OPT && pabs > 10 * p->reps && model->SplexPam_ &&
      run_lp_prelevel(model) == 0) {
    bool cross = false;
    for (int j = 0; j < n && !cross; ++j)
      if (iv.lb(j) - iv.ub(j) > 10 * p->reps) cross = true;
    if (cross) {
      sol->pobj = p->sumpinf_last;
      sol->model_status = sol->primal_status = sol->dual_status = 3;
    }
  }
  int nbasic_hidden = 0;
  for (int j = nr; j < n; ++j) nbasic_hidden += cbas[j] >= 0;
  for (int i = mr; i < m; ++i) nbasic_hidden += cbas[n + i] >= 0;
  if (nbasic + nbasic_hidden != m) result = 2015;
  return result;
}

}  // namespace

int putsolution(ZQmodel *model, ZQsol *sol, pglp *p, int update) {
  return put_solution(model, sol, p, update, install_view<false>{p});
}

int zqi_spx_install_sol(pglp *p, ZQmodel *model) {
  return zqi_spx_install_sol_scaled(p, model, nullptr, nullptr, false);
}

int zqi_spx_install_sol_scaled(pglp *p, ZQmodel *model, const double *cscal, const double *rscal,
                               bool factors_moderate) {
  int mstat = -1, err = 0;
  bool write = false;
  switch (p->xstat) {
    case PXSTAT_CONT:
      mstat = 14;
      break;
    case PXSTAT_OPT:
      mstat = 2;
      write = true;
      break;
    case PXSTAT_INF:
      mstat = 3;
      write = true;
      break;
    case PXSTAT_INFORUNB:
      mstat = 6;
      write = true;
      break;
    case PXSTAT_UNB:
      mstat = 4;
      write = true;
      break;
    case PXSTAT_ITERLIM:
      mstat = 14;
      err = 2016;
      write = true;
      break;
    case PXSTAT_TIMELIM:
      mstat = 14;
      err = 2017;
      write = true;
      break;
    case PXSTAT_CTRLC:
      mstat = 14;
      err = 2023;
      break;
    case PXSTAT_CUTOFF:
      mstat = 10;
      write = true;
      break;
    default:
      if (model)
        ZQlogmod(model, 1, "\nWarning: Unexpected LP status %d in %s", p->xstat,
                 "zqi_spx_install_sol");
      return 2015;
  }
  if (!model) return err;
  if (!model->sol || model->sol->ncols < model->nvars || model->sol->nrows < model->ncons) {
    int rc = ZQallocateSolution(model);
    if (rc) return rc;
  }
  ZQsol *sol = model->sol;
  sol->model_status = mstat;
  if (err) model->err_optim = err;
  if (!write) {
    sol->basic_status = 14;
    return err;
  }
  int rc = cscal && rscal ? put_solution(model, sol, p, 1, install_view<true>{p, cscal, rscal},
                                         factors_moderate)
                          : put_solution(model, sol, p, 1, install_view<false>{p});
  if (sol->model_status != 3 || p->xstat != PXSTAT_OPT) sol->model_status = mstat;
  if (model->err_optim == 2019) return 2019;
  if (rc == 2015) {
    // The basis the run left is not a valid basis: the caller hears it.
    ZQlogmod(model, p->prtfg ? 1 : 0, "\nWarning: inconsistent basis at solution install");
    if (model->err_optim == 0) model->err_optim = 2015;
    return 2015;
  }
  return err;
}

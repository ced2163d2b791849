// Model statistics: size, structure and coefficient ranges of a loaded model,
// computed after a load and printed to the model log.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/sort_kernels.h"
#include "model/model.h"

namespace {

// Double machine epsilon, used as the smallest |cost| that counts as a real objective entry. A
// cost of 1e-17 is treated as no cost, while 1e-12 still counts.
constexpr double kCostEps = 2.220446049250313e-16;

// Both comparisons are strict, so a bound of exactly plus or minus ZQ_INFINITY means no bound, as
// does anything beyond it. A NaN fails both tests and is not finite either.
bool finite_bound(double v) { return v > -ZQ_INFINITY && v < ZQ_INFINITY; }

// A null nlp_len means that no column has nonlinear entries, so every column is then linear.
bool column_is_linear(const ZQmodel *m, int j) { return !m->nlp_len || m->nlp_len[j] == 0; }

// A number into one of the model's 32-character slots for report lines.
const char *fmt_slot(ZQmodel *m, int slot, int w, int p, double x) {
  // The format string itself is built at run time, so the doubled percent signs below survive as
  // the single one that the last snprintf reads. The returned text lives in the model and lasts
  // only until the same slot is written again.
  char fmt[32];
  if (!std::isfinite(x)) {
    // No exponent to take: the width alone ("inf", "nan").
    std::snprintf(fmt, sizeof fmt, "%%%dg", std::min(w, 31));
  } else if (x == 0) {
    // Zero needs its own branch because log(0) has no usable exponent.
    std::snprintf(fmt, sizeof fmt, "%%%d.%df", std::min(w, 31), p);
  } else {
    w = std::min(w, 31);
    // The decimal exponent decides between fixed and scientific form. With w=12 and p=5, 1234.5
    // gives e=3, raised to 4 integer digits, which is within 12-5-2=5, so it prints as %12.5f.
    // 250000 has 6 digits and switches to %12.4e. On the small side, 0.000002 gives e=-6, and five
    // decimals could not show it, so it also goes scientific.
    int e = static_cast<int>(std::floor(std::log(std::fabs(x)) / std::log(10.0)));
    if (e >= 0) ++e;
    if (e > w - p - 2 || (e < 0 && p < -e))
      std::snprintf(fmt, sizeof fmt, "%%%d.%de", w, w - 8);
    else
      std::snprintf(fmt, sizeof fmt, "%%%d.%df", w, p);
  }
  std::snprintf(m->fmtslot[slot], sizeof m->fmtslot[slot], fmt, x);
  return m->fmtslot[slot];
}

// The slot is emptied first, so a tag from an earlier line cannot linger. With tol 1e-12 the tag
// appears above a ratio of 1e12. A NaN ratio compares false and leaves the text empty.
const char *bad_scale_tag(ZQmodel *m, int slot, double ratio, double tol) {
  m->fmtslot[slot][0] = '\0';
  if (ratio > 1.0 / tol) std::snprintf(m->fmtslot[slot], sizeof m->fmtslot[slot], "(badly scaled)");
  return m->fmtslot[slot];
}

// Largest and smallest |v| among the nonzero values below infinity.
void vector_range(const double *v, int n, double *vmax, double *vmin, double none) {
  // If no value qualifies, or v is null, both results become the caller's none value. For {0, -4,
  // 0.5, ZQ_INFINITY} the zero and the infinite entry are skipped and the range is 0.5 to 4.
  double hi = 0, lo = ZQ_INFINITY;
  bool any = false;
  for (int i = 0; v && i < n; ++i) {
    double a = std::fabs(v[i]);
    if (a == 0 || a >= ZQ_INFINITY) continue;
    any = true;
    hi = std::max(hi, a);
    lo = std::min(lo, a);
  }
  *vmax = any ? hi : none;
  *vmin = any ? lo : none;
}

// The result has three meanings: an error code when there is no stats block, -1 when no model is
// loaded, and 0 to go on. Callers pass a positive code up and turn -1 into a plain success without
// touching the counters.
int family_gate(ZQmodel *m) {
  if (!m->stats) return ZQERR_INFO_NOT_AVAILABLE;
  if (m->status == ZQ_STATUS_UNLOADED) return -1;
  return 0;
}

bool lines_on(ZQmodel *m) {
  // The level must start at 0, because ZQI_get_base_printlevel only raises the value it is given.
  int level = 0;
  ZQI_get_base_printlevel(m, &level);
  return level > 0 && m->cb_log_dispatch;
}

}  // namespace

// The level is in-out: the result is the maximum of what the caller passed and the model's own
// levels, so it must be initialised before the call. During a solve only the LP level counts. With
// LP level 0 and MIP level 1 the answer is 1 outside a solve and 0 inside one.
int ZQI_get_base_printlevel(ZQmodel *model, int *level) {
  if (!model || !level) return ZQERR_ILLEGAL_NULL_POINTER;
  int lp = model->SplexPam_ ? model->SplexPam_->lp_printlevel : 0;
  int v = lp;
  if (!model_in_any_solve_mode(model)) {
    if (model->BandBPam_) v = std::max(v, model->BandBPam_->mip_printlevel);
    if (model->NLPPam_) v = std::max(v, model->NLPPam_->nlp_printlevel);
  }
  *level = std::max(*level, v);
  return 0;
}

// Ranks rows and columns by entry count and reports the time spent on each. max_row_nz and
// max_col_nz must already match the current matrix, since they size the buckets of the ranking.
int ZQI_LoadNnzData(ZQmodel *model, double *t_total, double *t_rows, double *t_cols) {
  if (!model || !t_total || !t_rows || !t_cols) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQstats *s = model->stats;
  if (!s) return ZQERR_INFO_NOT_AVAILABLE;
  const int m = model->ncons, n = model->nvars;
  double t0 = ZQgetTic();
  // Arrays are reused while the dimension is unchanged. Each holds two halves of equal length: the
  // permutation first, then the rank of each row or column. At least one pair is allocated even
  // for an empty dimension, so a null pointer here means that memory ran out.
  if (!s->row_rank || s->rank_ncons != m) {
    std::free(s->row_rank);
    s->row_rank =
        static_cast<int *>(std::calloc(2 * static_cast<size_t>(std::max(m, 1)), sizeof(int)));
  }
  if (!s->col_rank || s->rank_nvars != n) {
    std::free(s->col_rank);
    s->col_rank =
        static_cast<int *>(std::calloc(2 * static_cast<size_t>(std::max(n, 1)), sizeof(int)));
  }
  if (!s->row_rank || !s->col_rank) {
    // Both arrays are dropped together, so a failed allocation never leaves one ranking without
    // the other.
    std::free(s->row_rank), std::free(s->col_rank);
    s->row_rank = s->col_rank = nullptr;
    return ZQERR_OUT_OF_MEMORY;
  }
  s->rank_ncons = m;
  s->rank_nvars = n;
  int rc = setup_Acolpos(model);
  if (rc) return rc;
  const int *rowcnt = model->acol_pos_rowcnt;
  if (m > 0) {
    // Counts run from 0 to max_row_nz inclusive, hence the +1. If the longest row has 7 entries, 8
    // buckets are needed.
    rc = ZOV_getRank_II(rowcnt, m, s->row_rank, s->row_rank + m, s->max_row_nz + 1);
    if (rc) return rc;
  }
  double t1 = ZQgetTic();
  if (n > 0) {
    rc = ZOV_getRank_II(model->acol_len, n, s->col_rank, s->col_rank + n, s->max_col_nz + 1);
    if (rc) return rc;
  }
  double t2 = ZQgetTic();
  *t_rows = t1 - t0;
  *t_cols = t2 - t1;
  *t_total = t2 - t0;
  return 0;
}

int ZQI_DisplayBaseSize(ZQmodel *model, int flag) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!flag || !model->cb_log_dispatch || !model->stats) return 0;
  const ZQstats *s = model->stats;
  // Until the stats are marked complete, nart is added both to the nonzeros and to the variables
  // with only a lower bound. Once complete is set, the counts are printed as stored.
  int a = s->complete ? 0 : model->nart;
  // The product is taken in double, so a large row count times a large column count does not
  // overflow int. With 3 rows, 4 columns and 6 nonzeros the density is 50%. An empty dimension
  // prints 0 rather than dividing by zero.
  double dens = (model->ncons > 0 && model->nvars > 0)
                    ? (s->nnz + a) / (static_cast<double>(model->ncons) * model->nvars) * 100.0
                    : 0.0;
  ZQlogmod(model, 1, "\n");
  ZQlogmod(model, 1, "\nNumber of constraints:%8d    le:%8d, ge:%8d, eq:%8d, rn:%8d (ne:%d)",
           model->ncons, s->nrow_le, s->nrow_ge, s->nrow_eq, s->nrow_rng, s->nrow_ne);
  ZQlogmod(model, 1, "\nNumber of variables  :%8d    lb:%8d, ub:%8d, fr:%8d, bx:%8d (fx:%d)",
           model->nvars, s->ncol_lb + a, s->ncol_ub, s->ncol_fr, s->ncol_bx, s->ncol_fx);
  ZQlogmod(model, 1, "\nNumber of nonzeroes  :%8d    density:%8.2g(%%)     , sb:%8d, dir:%s\n",
           s->nnz + a, dens, s->ncol_sb, model->objsense == 1 ? "min" : "max");
  return 0;
}

int ZQI_DisplayDataRange(ZQmodel *model, int flag) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!flag || !model->cb_log_dispatch || !model->stats) return 0;
  const ZQstats *s = model->stats;
  ZQlogmod(model, 1, "\nAbs. Ranges     : %12s  %12s  %12s", "Min.", "Max.", "Condition.");
  // Each format takes exactly four strings, in the order minimum, maximum, ratio and tag. The
  // matrix has a tighter limit than the vectors: its ratio is tagged above about 1e9, theirs above
  // 1e12.
  struct {
    const char *fmt;
    double lo, hi, tol;
  } lines[] = {
      {"\nMatrix Coef. (A): %s  %s  %s %s", s->amin0, s->amax0, 1e-9},
      {"\nObj. Vector  (c): %s  %s  %s %s", s->cmin0, s->cmax0, 1e-12},
      {"\nRHS Vector   (b): %s  %s  %s %s", s->bmin0, s->bmax0, 1e-12},
      {"\nLower Bounds (l): %s  %s  %s %s", s->lmin0, s->lmax0, 1e-12},
      {"\nUpper Bounds (u): %s  %s  %s %s", s->umin0, s->umax0, 1e-12},
  };
  for (const auto &l : lines) {
    double ratio = l.hi / l.lo;
    // Every argument needs its own slot. The four pointers are all read by the same log call, and
    // the order in which arguments are evaluated is unspecified, so a shared slot would print one
    // text twice.
    ZQlogmod(model, 1, l.fmt, fmt_slot(model, 0, 12, 5, l.lo), fmt_slot(model, 1, 12, 5, l.hi),
             fmt_slot(model, 2, 12, 5, ratio), bad_scale_tag(model, 3, ratio, l.tol));
  }
  ZQlogmod(model, 1, "\nBadScale Measure: %d", s->badscale0);
  ZQlogmod(model, 1, "\n");
  return 0;
}

namespace {

// log(k) for a count k of entries: most columns and rows are short, and
// their logarithms come from a table filled once with the same std::log
// values, so the geometric means stay exactly as summed before.
double log_count(int k) {
  constexpr int kTable = 256;
  // Entry 0 stays 0 and is not a logarithm; callers pass only positive counts. A count of 300
  // falls outside the table and is computed directly.
  static const std::array<double, kTable> table = [] {
    std::array<double, kTable> t{};
    for (int i = 1; i < kTable; ++i) t[i] = std::log(static_cast<double>(i));
    return t;
  }();
  return k < kTable ? table[k] : std::log(static_cast<double>(k));
}

}  // namespace

// Rebuilds the base counters in a fixed order: reset, row index, columns, rows, coefficient
// ranges, then printing and the optional ranking. The two display functions only read the stats
// block, so each must come after the fields it prints are filled.
int ZQI_LoadBaseStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQstats *s = model->stats;
  if (!s) return ZQERR_INFO_NOT_AVAILABLE;
  double t0 = ZQgetTic();
  const int detail = model->SplexPam_ ? model->SplexPam_->lp_prtfg : 0;
  const int m = model->ncons, n = model->nvars;
  // Zero the counters of this family; keep the rank arrays.
  int *rr = s->row_rank, *cr = s->col_rank;
  // nrow_rng is carried across the reset because the row loop below has no case that counts range
  // rows.
  int rn = s->rank_ncons, cn = s->rank_nvars, nrng = s->nrow_rng;
  // Whatever is not copied into fresh is reset, including the complete flag and the quadratic and
  // nonlinear counts. Their loaders therefore have to run after this function. The rank pointers
  // must be copied, or the arrays would leak.
  ZQstats fresh{};
  fresh.row_rank = rr, fresh.col_rank = cr, fresh.rank_ncons = rn, fresh.rank_nvars = cn;
  fresh.nrow_rng = nrng;
  // Keep the other families' counts; they are reloaded by their own functions.
  fresh.nbin = s->nbin, fresh.nint = s->nint, fresh.ncont = s->ncont;
  fresh.nrow_bin = s->nrow_bin, fresh.nrow_int = s->nrow_int, fresh.nrow_cont = s->nrow_cont;
  fresh.nsets = s->nsets, fresh.nsos1 = s->nsos1, fresh.nsos2 = s->nsos2, fresh.nsos3 = s->nsos3;
  fresh.ncard = s->ncard, fresh.nsc = s->nsc;
  *s = fresh;
  if ((m > 0 && !model->contype) || (n > 0 && !model->acol_len)) return ZQERR_ILLEGAL_NULL_POINTER;

  // Only acol_pos is freed, but both pointers are cleared, so no stale row counts remain when
  // setup_Acolpos runs. rowcnt has to be read after that call.
  std::free(model->acol_pos);
  model->acol_pos = model->acol_pos_rowcnt = nullptr;
  int rc = setup_Acolpos(model);
  if (rc) return rc;
  const int *rowcnt = model->acol_pos_rowcnt;

  double sum = 0;
  for (int j = 0; j < n; ++j) {
    // Each column lands in exactly one of five classes. Bounds 0 and ZQ_INFINITY count as ncol_lb,
    // 3 and 3 as ncol_fx, 0 and 3 as ncol_bx, and no finite bound at all as ncol_fr.
    bool fl = finite_bound(model->lb[j]), fu = finite_bound(model->ub[j]);
    if (fl && fu)
      (model->lb[j] == model->ub[j] ? s->ncol_fx : s->ncol_bx)++;
    else if (fl)
      s->ncol_lb++;
    else if (fu)
      s->ncol_ub++;
    else
      s->ncol_fr++;
    int len = model->acol_len[j];
    // Columns with nonlinear entries are left out of these structural counts, since their linear
    // length does not describe them fully.
    if (column_is_linear(model, j)) {
      bool costed = std::fabs(model->cost[j]) >= kCostEps;
      // A free column with a cost and no entries raises ncol_sb but not ncol_1nz; with one entry
      // it raises both. The two-entry case ignores the cost but requires a free column.
      if (len <= 1 && costed) {
        if (!fl && !fu) s->ncol_sb++;
        if (len == 1) s->ncol_1nz++;
      } else if (len == 2 && !fl && !fu) {
        s->ncol_2nz++;
      }
    }
    s->max_col_nz = std::max(s->max_col_nz, len);
    if (len > 0) sum += log_count(len);
  }
  // Geometric mean through logarithms, which avoids an overflowing product. Empty columns add
  // nothing to the sum but still count in n: lengths 4, 1 and 0 give exp(log(4)/3), about 1.59.
  s->geo_col_nz = n > 0 ? std::exp(sum / n) : 0.0;
  sum = 0;
  for (int i = 0; i < m; ++i) {
    switch (model->contype[i]) {
      case 'L':
        s->nrow_le++;
        break;
      case 'E':
        s->nrow_eq++;
        break;
      case 'G':
        s->nrow_ge++;
        break;
      case 'N':
        s->nrow_ne++;
        break;
      default:
        // An unknown row type ends the load at once, with the columns and earlier rows already
        // counted.
        return ZQERR_BAD_CONSTRAINT_TYPE;
    }
    int cnt = rowcnt[i];
    if (cnt == 1) s->nrow_1nz++;
    // Rows with one entry are counted whatever their type, but rows with two only when they are
    // equalities.
    if (cnt == 2 && model->contype[i] == 'E') s->nrow_2nz++;
    s->max_row_nz = std::max(s->max_row_nz, cnt);
    if (cnt > 0) sum += log_count(cnt);
  }
  s->geo_row_nz = m > 0 ? std::exp(sum / m) : 0.0;
  s->nnz = model->nnz;
  int plevel = 0;
  ZQI_get_base_printlevel(model, &plevel);

  // Coefficient ranges as loaded.
  double amax = 0, amin = ZQ_INFINITY;
  for (int j = 0; j < n; ++j)
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k) {
      // Unlike vector_range, this scan has no upper cutoff. A matrix without nonzeros keeps amax 0
      // and amin ZQ_INFINITY, so its ratio stays below the limit.
      double a = std::fabs(model->acoef[k]);
      if (a == 0) continue;
      amax = std::max(amax, a);
      amin = std::min(amin, a);
    }
  s->amax0 = amax, s->amin0 = amin;
  // The 1e-100 stands in for both ends when a vector has no usable value, which makes the ratio 1
  // and avoids dividing by zero. Upper bounds use ZQ_INFINITY for the same case.
  vector_range(model->cost, n, &s->cmax0, &s->cmin0, 1e-100);
  vector_range(model->rhs, m, &s->bmax0, &s->bmin0, 1e-100);
  vector_range(model->lb, n, &s->lmax0, &s->lmin0, 1e-100);
  vector_range(model->ub, n, &s->umax0, &s->umin0, ZQ_INFINITY);
  s->amax = s->amax0, s->amin = s->amin0, s->bmax = s->bmax0, s->bmin = s->bmin0;
  s->cmax = s->cmax0, s->cmin = s->cmin0, s->umax = s->umax0, s->umin = s->umin0;
  s->lmax = s->lmax0, s->lmin = s->lmin0;
  // One bit per data group: 1 matrix, 2 right-hand side, 4 lower bounds, 8 upper bounds, 16
  // objective. A poorly scaled matrix and objective together give 17.
  int bad = 0;
  // The literal is what 1.0 / 1e-9 yields in double arithmetic, so this bit and the tag on the
  // matrix line switch at the same ratio.
  if (s->amax0 / s->amin0 > 999999999.9999999) bad |= 1;
  if (s->bmax0 / s->bmin0 > 1e12) bad |= 2;
  if (s->lmax0 / s->lmin0 > 1e12) bad |= 4;
  if (s->umax0 / s->umin0 > 1e12) bad |= 8;
  if (s->cmax0 / s->cmin0 > 1e12) bad |= 16;
  s->badscale0 = s->badscale = bad;

  ZQI_DisplayBaseSize(model, plevel > 0);

  double tr = 0, trow = 0, tcol = 0;
  const int xmode = model->SplexPam_ ? model->SplexPam_->lp_xmode : 0;
  // Ranking is optional and skipped inside a solve. It must follow the loops above, which set the
  // maxima it uses for its buckets.
  if (!model_in_any_solve_mode(model) && (xmode & 8)) {
    rc = ZQI_LoadNnzData(model, &tr, &trow, &tcol);
    if (rc) return rc;
    if (detail) {
      ZQlogmod(model, detail, "\n\nDensest 5 rows and cols");
      // Only as many rows and columns as the model has.
      const int kmax = std::max(std::min(5, m), std::min(5, n));
      for (int k = 1; k <= kmax; ++k) {
        char rowpart[96] = "", colpart[96] = "";
        if (k <= m) {
          // The permutation is read from its end, where the densest rows are. With m=10, k=1 takes
          // position 9.
          int i = s->row_rank[m - k];
          std::snprintf(rowpart, sizeof rowpart, "row[%06d]:%d (%4.1f%%)", i, rowcnt[i],
                        (rowcnt[i] + 0.5) / s->nnz * 100.0);
        }
        if (k <= n) {
          int j = s->col_rank[n - k];
          std::snprintf(colpart, sizeof colpart, "col[%06d]:%d (%4.1f%%)", j, model->acol_len[j],
                        (model->acol_len[j] + 0.5) / s->nnz * 100.0);
        }
        ZQlogmod(model, detail, "\n%s,    %s", rowpart, colpart);
      }
      ZQlogmod(model, detail, "\n");
    }
  }
  if (detail) {
    ZQlogmod(model, detail, "\n");
    ZQlogmod(model, detail, "densest row:%6d nzs (%.2f%%)\n", s->max_row_nz,
             n > 0 ? s->max_row_nz / static_cast<double>(n) * 100.0 : 0.0);
    ZQlogmod(model, detail, "densest col:%6d nzs (%.2f%%)\n", s->max_col_nz,
             m > 0 ? s->max_col_nz / static_cast<double>(m) * 100.0 : 0.0);
    ZQlogmod(model, detail, "cols with 1nz:%6d, 2nzs:%6d\n", s->ncol_1nz, s->ncol_2nz);
    ZQlogmod(model, detail, "rows with 1nz:%6d, 2nzs:%6d\n", s->nrow_1nz, s->nrow_2nz);
    double el = ZQgetTic() - t0;
    // The timing line is kept for loads longer than a tenth of a second. The ranking shares print
    // as 0 when no ranking was done.
    if (el > 0.1)
      ZQlogmod(model, detail, "\nLoaded base stats in %.2f secs (%.2f%%+%.2f%%=%.2f%%)", el,
               trow / el * 100, tcol / el * 100, tr / el * 100);
  }
  ZQI_DisplayDataRange(model, plevel > 0);
  return 0;
}

int ZQI_LoadIntStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int g = family_gate(model);
  if (g) return g > 0 ? g : 0;
  ZQstats *s = model->stats;
  // The second query runs only if the first succeeded, and an error from either one is returned
  // before anything is printed.
  int rc = ZQgetVarTypeCountByCons(model, &s->nrow_cont, &s->nrow_bin, &s->nrow_int);
  if (!rc) rc = ZQgetVarTypeCount(model, &s->ncont, &s->nbin, &s->nint);
  if (rc) return rc;
  if (lines_on(model) && s->nbin + s->nint > 0) {
    ZQlogmod(model, 1, "\nBinary variables     :%8d (in %d constraints)", s->nbin, s->nrow_bin);
    ZQlogmod(model, 1, "\nInteger variables    :%8d (in %d constraints)\n", s->nint, s->nrow_int);
  }
  return 0;
}

int ZQI_LoadSETStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int g = family_gate(model);
  if (g) return g > 0 ? g : 0;
  ZQstats *s = model->stats;
  s->nsets = model->nsets;
  // These totals are accumulated, so they are cleared first; a repeated call would otherwise add
  // to the old values.
  s->nsos1 = s->nsos2 = s->nsos3 = s->ncard = 0;
  for (int k = 0; k < model->nsets; ++k) {
    int cnt = model->set_cnt ? model->set_cnt[k] : 0;
    // The totals add up set members, not sets: two type-1 sets with 3 and 4 members make nsos1
    // equal 7. A missing type array gives type 0, which matches no case, and a missing count array
    // adds 0.
    switch (model->set_type ? model->set_type[k] : 0) {
      case 1:
        s->nsos1 += cnt;
        break;
      case 2:
        s->nsos2 += cnt;
        break;
      case 3:
        s->nsos3 += cnt;
        break;
      case 4:
        s->ncard += cnt;
        break;
      default:
        break;
    }
  }
  if (lines_on(model)) {
    if (s->nsos1 + s->nsos2 + s->nsos3 > 0)
      ZQlogmod(model, 1, "\nSOS variables        : type-1:%d, type-2:%d, type-3:%d", s->nsos1,
               s->nsos2, s->nsos3);
    if (s->ncard > 0) ZQlogmod(model, 1, "\nCardinality variables: %8d\n", s->ncard);
  }
  return 0;
}

int ZQI_LoadSEMIStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int g = family_gate(model);
  if (g) return g > 0 ? g : 0;
  model->stats->nsc = model->nsc;
  if (lines_on(model) && model->nsc > 0)
    ZQlogmod(model, 1, "\nSemicont variables   :%8d\n", model->nsc);
  return 0;
}

int ZQI_LoadQCPStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int g = family_gate(model);
  if (g) return g > 0 ? g : 0;
  ZQstats *s = model->stats;
  s->nqc_nz = model->nqc_nnz;
  s->ncone_nz = model->ncone_nnz;
  // Counts blocks that hold entries and belong to a row. Blocks with a negative row index are not
  // counted here, though their variables are included below.
  s->nqc_rows = 0;
  for (int b = 0; b < model->nqcrows; ++b)
    if (model->qc_row && model->qc_row[b] >= 0 && model->qc_cnt && model->qc_cnt[b] > 0)
      s->nqc_rows++;
  s->nqc_vars = 0;
  if (model->nqc_nnz > 0 && model->nvars > 0) {
    // One mark per variable makes each count once, however many terms use it. The terms (0,0) and
    // (0,2) give 2 variables. Indices outside the model's range are skipped before the mark is
    // read.
    char *seen = static_cast<char *>(std::calloc(model->nvars, 1));
    if (!seen) return ZQERR_OUT_OF_MEMORY;
    for (int b = 0; b < model->nqcrows; ++b)
      for (int t = model->qc_beg[b]; t < model->qc_beg[b] + model->qc_cnt[b]; ++t) {
        int c1 = model->qc_col1[t], c2 = model->qc_col2[t];
        if (c1 >= 0 && c1 < model->nvars && !seen[c1]) seen[c1] = 1, s->nqc_vars++;
        if (c2 >= 0 && c2 < model->nvars && !seen[c2]) seen[c2] = 1, s->nqc_vars++;
      }
    std::free(seen);
  }
  if (lines_on(model) && (s->nqc_nz || s->ncone_nz)) {
    ZQlogmod(model, 1, "\nQuadratic variables  :%8d\nQuadratic constraints:%8d", s->nqc_vars,
             s->nqc_rows);
    ZQlogmod(model, 1, "\nQuadratic nonzeroes  :%8d\nConic nonzeroes      :%8d\n", s->nqc_nz,
             s->ncone_nz);
  }
  return 0;
}

int ZQI_LoadNLPStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int g = family_gate(model);
  if (g) return g > 0 ? g : 0;
  ZQstats *s = model->stats;
  s->nnlp_nz = model->nnlp_nnz;
  s->nnlp_obj_nz = model->nnlp_obj_nnz;
  s->nnlp_vars = s->nnlp_rows = 0;
  // A column counts if it is nonlinear in some constraint or marked in the objective, and only
  // once if both hold. The objective marks are consulted only when nlp_len exists.
  for (int j = 0; model->nlp_len && j < model->nvars; ++j)
    if (model->nlp_len[j] > 0 || (model->nlp_obj_mark && model->nlp_obj_mark[j])) s->nnlp_vars++;
  for (int i = 0; model->nlp_rowcnt && i < model->ncons; ++i)
    if (model->nlp_rowcnt[i] > 0) s->nnlp_rows++;
  if (lines_on(model) && s->nnlp_vars > 0) {
    ZQlogmod(model, 1, "\nNonlinear variables  :%8d\nNonlinear constraints:%8d", s->nnlp_vars,
             s->nnlp_rows);
    ZQlogmod(model, 1, "\nNonlinear nonzeroes  :%8d+%d\n", s->nnlp_nz, s->nnlp_obj_nz);
  }
  return 0;
}

int ZQI_LoadPOSDStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int g = family_gate(model);
  if (g) return g > 0 ? g : 0;
  // Counts block positions that refer to a variable, not distinct variables: an index found in two
  // blocks adds 2. Negative entries are positions with no variable.
  int nv = 0;
  for (int k = 0; k < model->nPOSD && model->posd_blocks; ++k)
    for (int t = 0; t < model->posd_blocks[k].ntri; ++t)
      if (model->posd_blocks[k].var[t] >= 0) ++nv;
  model->stats->nposd_vars = nv;
  if (lines_on(model) && nv) ZQlogmod(model, 1, "\nPOSD variables  :%8d", nv);
  return 0;
}

// Like the POSD loader, this is not one of the steps in ZQI_LoadAllStats and has to be called
// separately.
int ZQI_LoadALLDIFFStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int g = family_gate(model);
  if (g) return g > 0 ? g : 0;
  model->stats->nalldiff = model->nalldiff;
  if (lines_on(model) && model->nalldiff)
    ZQlogmod(model, 1, "\nALLIDFF constraints  :%8d", model->nalldiff);
  return 0;
}

// Checks only that the stats block exists; it counts and prints nothing. ZQI_LoadTimeStats gives
// the same answer through it.
int ZQI_LoadStocStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  return model->stats ? 0 : ZQERR_INFO_NOT_AVAILABLE;
}

int ZQI_LoadTimeStats(ZQmodel *model) { return ZQI_LoadStocStats(model); }

int ZQI_LoadAllStats(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // The base loader must stay first, because its reset would wipe counts that later steps store.
  // The first nonzero return stops the sequence.
  int (*steps[])(ZQmodel *) = {ZQI_LoadBaseStats, ZQI_LoadIntStats, ZQI_LoadSETStats,
                               ZQI_LoadSEMIStats, ZQI_LoadQCPStats, ZQI_LoadNLPStats,
                               ZQI_LoadStocStats, ZQI_LoadTimeStats};
  for (auto step : steps)
    if (int rc = step(model)) return rc;
  // Set only after every step succeeded, and not during a solve. From then on the size report no
  // longer adds nart.
  if (!model_in_any_solve_mode(model)) model->stats->complete = 1;
  return 0;
}

// Copies one integer array to the caller, computing the rankings first if they are missing or were
// made for other dimensions. The values buffer must hold nvars ints for a column item and ncons
// ints for a row item, as no length is passed in.
extern "C" ZQ_API int ZQgetNnzData(ZQmodel *model, int item, int *values) {
  if (!model || !values) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQstats *s = model->stats;
  if (!s) return ZQERR_INFO_NOT_AVAILABLE;
  const int m = model->ncons, n = model->nvars;
  if (!s->row_rank || !s->col_rank || s->rank_ncons != m || s->rank_nvars != n) {
    double a, b, c;
    if (!model->acol_len && n > 0) return ZQERR_INFO_NOT_AVAILABLE;
    // Entry-count maxima bound the bucket keys of the ranking.
    s->max_col_nz = 0;
    for (int j = 0; j < n; ++j) s->max_col_nz = std::max(s->max_col_nz, model->acol_len[j]);
    // The row counts exist only after this call, so the maximum over rows has to be taken below
    // it.
    int rc = setup_Acolpos(model);
    if (rc) return rc;
    s->max_row_nz = 0;
    for (int i = 0; i < m; ++i) s->max_row_nz = std::max(s->max_row_nz, model->acol_pos_rowcnt[i]);
    rc = ZQI_LoadNnzData(model, &a, &b, &c);
    if (rc) return rc;
  }
  const int *src = nullptr;
  int len = 0;
  switch (item) {
    case ZQ_NNZ_COL_PERM:
      src = s->col_rank, len = n;
      break;
    case ZQ_NNZ_ROW_PERM:
      src = s->row_rank, len = m;
      break;
    case ZQ_NNZ_COL_RANK:
      // The rank half starts right after the n permutation entries. The row arrays are laid out
      // the same way with m.
      src = s->col_rank ? s->col_rank + n : nullptr, len = n;
      break;
    case ZQ_NNZ_ROW_RANK:
      src = s->row_rank ? s->row_rank + m : nullptr, len = m;
      break;
    case ZQ_NNZ_COL_COUNT:
      src = model->acol_len, len = n;
      break;
    case ZQ_NNZ_ROW_COUNT:
      src = model->acol_pos_rowcnt, len = m;
      break;
    default:
      // Not an item of this family: nothing to write, and no success either.
      ZQlogmod(model, 1, "\nUnknown nonzero-data item %d", item);
      return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
  }
  // A missing array is an error only if there was something to copy. For an empty dimension the
  // call succeeds and leaves values untouched.
  if (!src && len > 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (len > 0) std::memcpy(values, src, sizeof(int) * len);
  return 0;
}

// The reformulation driver: decides whether a quadratic model is linear,
// convex quadratic, conic or none of these, and builds the sub-model of the
// class found. It runs as a table of phases over one working copy: presolve
// passes on the linear data (bound tightening, slack columns turning
// equality rows into inequalities, bounds from singleton rows, equality rows
// folded into the objective or into inequality rows), the analysis of every
// quadratic form, the substitution list left in the given model, and the
// cone assembly and loading. A phase that settles the class stops the table.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "model/model_access.h"
#include "global/propagate/propagate.h"
#include "global/qp/qp.h"
#include "global/qp/qp_perspective.h"
#include "global/qp/qp_work.h"
#include "mip/data/ipdata.h"
#include "model/model.h"
#include "model/side_records.h"
#include "tarvo.h"

double get_time_used(lt_time stamp);

// ---------------------------------------------------------------------------
// Working copy services.

int qp_work::add_var(double c, double l, double u, double s) {
  // Start values are kept for all columns or for none, so a start is appended only when the model
  // came with them.
  cost.push_back(c), lb.push_back(l), ub.push_back(u);
  if (!x0.empty()) x0.push_back(s);
  return nvars() - 1;
}

int qp_work::add_row(char type, double b) {
  rtype.push_back(type), rhs.push_back(b);
  return ncons() - 1;
}

void qp_log(qp_work &w, int line, const char *fmt, ...) {
  // Without a log file the call does nothing. Flushing after every message keeps the file complete
  // up to the last one if the process dies in a later phase.
  if (!w.log) return;
  if (line > 0) std::fprintf(w.log, "Line %5d: ", line);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(w.log, fmt, ap);
  va_end(ap);
  std::fflush(w.log);
}

// O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from waiting on a pipe. Truncation
// comes after the check for a regular file, which is why O_TRUNC is not among the flags. On
// success the returned stream owns the descriptor; on failure it is closed and null returned.
std::FILE *qp_open_log(const char *name) {
  // never through a link, never over a device or pipe
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE *f = ::fdopen(fd, "w");
  if (!f) ::close(fd);
  return f;
}

namespace {

enum class phase { go, done };

double tu(const qp_work &w) { return get_time_used(w.start); }

int int_param(ZQmodel *m, int id, int dflt) {
  int v = dflt;
  // The default is returned explicitly on failure, so the result does not depend on what a failed
  // read left in v.
  return model_get_int_param(m, id, &v) ? dflt : v;
}
double dou_param(ZQmodel *m, int id, double dflt) {
  double v = dflt;
  return model_get_dou_param(m, id, &v) ? dflt : v;
}

// Notes that column col was eliminated by means of row, with factor f. kind is a QREC_ value or,
// for a fold, the index of the inequality row that absorbed it. row_rec then points to the record,
// and the later phases refuse a row that already has one.
void add_record(qp_work &w, int kind, int row, int col, double f) {
  w.row_rec[row] = static_cast<int>(w.rec_kind.size());
  w.rec_kind.push_back(kind), w.rec_row.push_back(row), w.rec_col.push_back(col);
  w.rec_fac.push_back(f);
}

bool is_cont(const ZQmodel *m, int j) { return !m->vartype || m->vartype[j] == 'C'; }

// ---------------------------------------------------------------------------
// Phases.

int ph_working_copy(qp_work &w) {
  ZQmodel *m = w.model;
  w.nvars0 = m->nvars, w.ncons0 = m->ncons;
  w.sense = m->objsense < 0 ? -1 : 1;
  w.objconst = m->objconst;
  const int n = m->nvars;
  // Only the lengths are copied for now: a column is removed by setting its length to 0, and
  // ph_matrices builds the entries from what is left.
  w.clen.assign(m->acol_len, m->acol_len + n);
  w.cost.assign(m->cost, m->cost + n);
  w.lb.assign(m->lb, m->lb + n);
  w.ub.assign(m->ub, m->ub + n);
  // Reserves room for about as many added columns as there are given ones, so add_var need not
  // reallocate up to that number.
  w.cost.reserve(2 * n + 1), w.lb.reserve(2 * n + 1), w.ub.reserve(2 * n + 1);
  w.mark.assign(n, 0);
  w.arow.reserve(static_cast<size_t>(m->nnz_used) + std::max(m->nqc_nnz, 1));
  return 0;
}

int ph_bound_tighten(qp_work &w) {
  if (!(w.level & QPR_BOUND_TIGHTEN)) return 0;
  int inf = 0;
  if (int rc = bound_reduction_LP(w.model, w.lb.data(), w.ub.data(), &inf)) return rc;
  if (inf) w.infeasible = true;
  return 0;
}

int ph_start_and_marks(qp_work &w) {
  ZQmodel *m = w.model;
  if (m->var_start) w.x0.assign(m->var_start, m->var_start + m->nvars);
  w.row_rec.assign(m->ncons, -1);
  // Marked columns occur in a quadratic term or a semidefinite block. The eliminations rewrite
  // linear entries only, so removing such a column would leave its other occurrences behind.
  for (int b = 0; b < m->nqcrows; ++b)
    for (int k = m->qc_beg[b]; k < m->qc_beg[b] + m->qc_cnt[b]; ++k)
      w.mark[m->qc_col1[k]] = w.mark[m->qc_col2[k]] = 1;
  for (int b = 0; b < m->nPOSD && m->posd_blocks; ++b)
    for (int k = 0; k < m->posd_blocks[b].ntri; ++k)
      if (m->posd_blocks[b].var[k] >= 0) w.mark[m->posd_blocks[b].var[k]] = 1;
  w.rtype.assign(m->contype, m->contype + m->ncons);
  w.rhs.assign(m->rhs, m->rhs + m->ncons);
  return 0;
}

int ph_row_types(qp_work &w) {
  if (!(w.level & QPR_ROW_TYPE)) return 0;
  ZQmodel *m = w.model;
  QPLOG(w, "Start modify constraint type, time_used = %6.2f\n", tu(w));
  int changes = 0;
  for (int j = 0; j < m->nvars; ++j) {
    // The column must be a pure slack: one entry, no cost, unmarked and continuous. Otherwise
    // dropping it would lose more than the sense of the row.
    if (w.clen[j] != 1 || w.cost[j] != 0.0 || w.mark[j] || !is_cont(m, j)) continue;
    const int p = m->acol_beg[j], r = m->arow[p];
    const double a = m->acoef[p];
    if (a == 0.0 || w.rtype[r] != 'E') continue;
    char t = 0;
    // A slack bounded on one side by zero turns into the direction of the row: 2x + s = 5 with s
    // >= 0 becomes 2x <= 5, and with s <= 0 it becomes 2x >= 5. The model's own bounds are tested
    // here, not the tightened copy.
    if (m->lb[j] == 0.0 && m->ub[j] == QP_INF) t = a > 0 ? 'L' : 'G';
    else if (m->lb[j] == -QP_INF && m->ub[j] == 0.0) t = a > 0 ? 'G' : 'L';
    if (!t) continue;
    // The row is no longer 'E', so a second slack in it fails the test above and stays an ordinary
    // column.
    w.rtype[r] = t;
    w.clen[j] = 0;
    add_record(w, QREC_ROW_TYPE, r, j, a);
    ++changes;
  }
  QPLOG(w, "End modify constraint type, time_used = %f\n", tu(w));
  qp_log(w, 0, "\t\t number of constraint type change = %d\n", changes);
  return 0;
}

int ph_matrices(qp_work &w) {
  ZQmodel *m = w.model;
  const int n = m->nvars, rows = m->ncons;
  // Packs the remaining column entries, then derives the row copy by counting: lengths, running
  // sums, and a second pass that places the entries. Going through the columns in order leaves
  // each row sorted by column. Later eliminations shorten the column copy only, so the row copy
  // keeps the original rows.
  w.cbeg.assign(n + 1, 0);
  for (int j = 0; j < n; ++j) w.cbeg[j + 1] = w.cbeg[j] + w.clen[j];
  w.crow.resize(w.cbeg[n]), w.cval.resize(w.cbeg[n]);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < w.clen[j]; ++k) {
      w.crow[w.cbeg[j] + k] = m->arow[m->acol_beg[j] + k];
      w.cval[w.cbeg[j] + k] = m->acoef[m->acol_beg[j] + k];
    }
  w.rlen.assign(rows, 0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < w.clen[j]; ++k) ++w.rlen[w.crow[w.cbeg[j] + k]];
  w.rbeg.assign(rows + 1, 0);
  for (int r = 0; r < rows; ++r) w.rbeg[r + 1] = w.rbeg[r] + w.rlen[r];
  w.rcol.resize(w.rbeg[rows]), w.rval.resize(w.rbeg[rows]);
  std::vector<int> fill(w.rbeg.begin(), w.rbeg.end() - 1);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < w.clen[j]; ++k) {
      const int r = w.crow[w.cbeg[j] + k];
      w.rcol[fill[r]] = j, w.rval[fill[r]++] = w.cval[w.cbeg[j] + k];
    }
  return 0;
}

int ph_indicators(qp_work &w) {
  ZQmodel *m = w.model;
  // Both maps are filled even when detection is skipped, so that they can be indexed by column in
  // every case.
  w.indmap.assign(m->nvars, 0);
  w.onval.assign(m->nvars, 0.0);
  if (w.persp < 1 || (!ipdata_count_ints(m) && m->nsc <= 0)) return 0;
  if (int rc = perspective_reformulation_check(
          m->nvars, w.cbeg.data(), w.clen.data(), w.crow.data(), w.rbeg.data(), w.rlen.data(),
          w.rcol.data(), w.flttol, w.rval.data(), w.rhs.data(), w.rtype.data(), m->vartype,
          w.lb.data(), w.ub.data(), w.onval.data(), &w.nind, w.indmap.data()))
    return rc;
  // Only perspective mode 2 with an indicator found needs the list. It starts zeroed, which
  // perspective_cuts_setup can grow from; gopquadsub frees what w.plist still holds at the end.
  if (w.nind > 0 && w.persp == 2) {
    w.plist = static_cast<ZQpersp_data *>(std::calloc(1, sizeof(ZQpersp_data)));
    if (!w.plist) return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ph_singleton_bounds(qp_work &w) {
  // Set ahead of the level test because the flag is needed whether or not the bounds are
  // tightened: a model that brings its own cones cannot end up as convex quadratic.
  w.convex = w.model->ncone_nnz <= 0;
  if (!(w.level & QPR_SINGLETON_BOUNDS)) return 0;
  QPLOG(w, "Start modifying variable bound, time_used = %6.2f\n", tu(w));
  for (int r = 0; r < w.ncons0; ++r) {
    // A row with quadratic terms is left out, since its single linear entry does not decide the
    // value of the column alone.
    if (w.rlen[r] != 1 || qp_model_qblock(w.model, r) >= 0) continue;
    const int j = w.rcol[w.rbeg[r]];
    const double a = w.rval[w.rbeg[r]], b = w.rhs[r];
    const char t = w.rtype[r];
    if (a == 0.0) continue;
    // Dividing by a negative coefficient turns the inequality round: -2x <= 6 gives x >= -3 and so
    // raises the lower bound. An equality row tightens both sides.
    if ((a > 0 && t == 'G') || (a < 0 && t == 'L') || t == 'E') w.lb[j] = std::max(w.lb[j], b / a);
    if ((a > 0 && t == 'L') || (a < 0 && t == 'G') || t == 'E') w.ub[j] = std::min(w.ub[j], b / a);
    // crossing bounds prove the model infeasible
    if (w.lb[j] > w.ub[j] + w.flttol * std::max(1.0, std::fabs(w.ub[j]))) w.infeasible = true;
  }
  QPLOG(w, "End modify constraint type, time_used = %6.2f\n", tu(w));
  return 0;
}

// Range of x_j implied by row r (given model's bounds): [lo, hi] of
// (b - rest) / a. Quadratic terms enter with their intervals.
void interval_mul(double a1, double a2, double b1, double b2, double *lo, double *hi) {
  // A zero factor gives 0 even against an infinite bound, and other products are clamped to the
  // infinity value. The extremes lie among the four corner products: [-1, 2] times [3, 4] gives
  // -3, -4, 6 and 8, hence [-4, 8].
  auto prod = [](double x, double y) {
    if (x == 0.0 || y == 0.0) return 0.0;
    const double p = x * y;
    return std::max(-QP_INF, std::min(QP_INF, p));
  };
  const double c[4] = {prod(a1, b1), prod(a1, b2), prod(a2, b1), prod(a2, b2)};
  *lo = *std::min_element(c, c + 4), *hi = *std::max_element(c, c + 4);
}

bool implied_by_row(qp_work &w, int j, int r, double a, const std::vector<int> &cols,
                    const std::vector<double> &vals) {
  ZQmodel *m = w.model;
  // Tells whether row r by itself keeps x_j within its bounds. Only then may the column be
  // eliminated, because its bounds vanish with it. A column without finite bounds has nothing to
  // lose.
  if (m->lb[j] <= -QP_INF && m->ub[j] >= QP_INF) return true;
  double lo = w.rhs[r], hi = w.rhs[r];
  // Subtracting the interval [l, u] moves the lower end by u and the upper end by l. A term
  // unbounded on the relevant side makes that end infinite.
  auto sub = [&](double l, double u) {
    lo = lo - u <= -QP_INF || u >= QP_INF ? -QP_INF : lo - u;
    hi = hi - l >= QP_INF || l <= -QP_INF ? QP_INF : hi - l;
  };
  for (size_t k = 0; k < cols.size(); ++k) {
    if (cols[k] == j) continue;
    double l, u;
    interval_mul(vals[k], vals[k], m->lb[cols[k]], m->ub[cols[k]], &l, &u);
    sub(l, u);
  }
  const int b = qp_model_qblock(m, r);
  if (b >= 0)
    for (int k = m->qc_beg[b]; k < m->qc_beg[b] + m->qc_cnt[b]; ++k) {
      const int i1 = m->qc_col1[k], i2 = m->qc_col2[k];
      double l, u;
      // A square term counts half, a mixed term in full. For x in [-2, 3] the square runs from 0
      // to 9, with 0 as minimum because the interval contains zero, so the term lies in [0, 4.5]
      // before its coefficient is applied.
      if (i1 == i2) {
        const double x1 = m->lb[i1], x2 = m->ub[i1];
        const double top = std::max(x1 * x1, x2 * x2);
        l = x1 <= 0 && x2 >= 0 ? 0.0 : std::min(x1 * x1, x2 * x2);
        u = std::fabs(x1) >= QP_INF || std::fabs(x2) >= QP_INF ? QP_INF : top;
        l *= 0.5, u = u >= QP_INF ? QP_INF : 0.5 * u;
      } else {
        interval_mul(m->lb[i1], m->ub[i1], m->lb[i2], m->ub[i2], &l, &u);
      }
      double ql, qu;
      interval_mul(m->qc_val[k], m->qc_val[k], l, u, &ql, &qu);
      sub(ql, qu);
    }
  // A negative coefficient swaps the ends: with lo = 2, hi = 6 and a = -2, x_j lies in [-3, -1].
  const double il = a > 0 ? (lo <= -QP_INF ? -QP_INF : lo / a) : (hi >= QP_INF ? -QP_INF : hi / a);
  const double iu = a > 0 ? (hi >= QP_INF ? QP_INF : hi / a) : (lo <= -QP_INF ? QP_INF : lo / a);
  // The bound does real work if the row allows values beyond it by at least the tolerance. With a
  // lower bound of 0 and an implied range starting at -1, the column must stay.
  if (m->lb[j] > -QP_INF && m->lb[j] >= w.flttol + il) return false;
  if (m->ub[j] < QP_INF && m->ub[j] <= iu - w.flttol) return false;
  return true;
}

// Row r's current working entries (from the column copy, which loses rows).
void row_entries(const qp_work &w, int r, std::vector<int> &cols, std::vector<double> &vals) {
  cols.clear(), vals.clear();
  // The row copy tells which columns once had an entry in r, and the column copy which still do
  // and with what value. Entries dropped by earlier eliminations are thus left out.
  for (int p = w.rbeg[r]; p < w.rbeg[r] + w.rlen[r]; ++p) {
    const int k = w.rcol[p];
    for (int q = w.cbeg[k]; q < w.cbeg[k] + w.clen[k]; ++q)
      if (w.crow[q] == r) {
        cols.push_back(k), vals.push_back(w.cval[q]);
        break;
      }
  }
}

void drop_row_from_column(qp_work &w, int k, int r) {
  for (int q = w.cbeg[k]; q < w.cbeg[k] + w.clen[k]; ++q)
    if (w.crow[q] == r) {
      // Closes the gap by shifting, so the remaining entries keep their order. The start of the
      // column does not move and the row copy is untouched.
      for (int t = q; t + 1 < w.cbeg[k] + w.clen[k]; ++t)
        w.crow[t] = w.crow[t + 1], w.cval[t] = w.cval[t + 1];
      --w.clen[k];
      return;
    }
}

bool free_candidate(const qp_work &w, int j) {
  return !w.mark[j] && is_cont(w.model, j);
}

int ph_eq_to_objective(qp_work &w) {
  if (!(w.level & QPR_EQ_TO_OBJ)) return 0;
  QPLOG(w, "Start consolidate equality row to objective\n");
  const int n = w.nvars0;
  // Worklist of columns with a cost; on keeps a column from being listed twice. It comes to an end
  // because every elimination uses up one equality row for good.
  std::vector<int> stack;
  std::vector<char> on(n, 0);
  for (int j = 0; j < n; ++j)
    if (w.cost[j] != 0.0) stack.push_back(j), on[j] = 1;
  std::vector<int> cols;
  std::vector<double> vals;
  while (!stack.empty()) {
    const int j = stack.back();
    stack.pop_back();
    on[j] = 0;
    // With its only entry in this equality row, the column can be expressed by the row and
    // replaced in the objective without touching another row.
    if (w.clen[j] != 1 || w.cost[j] == 0.0 || !free_candidate(w, j)) continue;
    const int r = w.crow[w.cbeg[j]];
    const double a = w.cval[w.cbeg[j]];
    if (w.rtype[r] != 'E' || a == 0.0 || w.row_rec[r] >= 0) continue;
    row_entries(w, r, cols, vals);
    if (!implied_by_row(w, j, r, a, cols, vals)) continue;
    // Solving the row for x_j and inserting it moves the cost to the other columns. For cost 3 and
    // 2x + 4y = 10, f is 1.5: the constant grows by 15 and the cost of y falls by 6.
    const double f = w.cost[j] / a;
    w.objconst += f * w.rhs[r];
    for (size_t k = 0; k < cols.size(); ++k) {
      const int c = cols[k];
      if (c == j) continue;
      w.cost[c] -= vals[k] * f;
      // The column has gained a cost and is about to lose its entry in r, so it may qualify now
      // although it did not before.
      if (w.cost[c] != 0.0 && !on[c]) stack.push_back(c), on[c] = 1;
      drop_row_from_column(w, c, r);
    }
    w.clen[j] = 0, w.cost[j] = 0.0;
    add_record(w, QREC_OBJECTIVE, r, j, f);
  }
  QPLOG(w, "End consolidate equality row to objective, time_used = %6.2f\n", tu(w));
  qp_log(w, 0, "\t\t qpsub = %d\n", static_cast<int>(w.rec_kind.size()));
  return 0;
}

void set_range(qp_work &w, int r, size_t begin) {
  // Records where the triplets of row r lie. They must have been appended in one run, with no
  // other row in between.
  w.lin_beg[r] = static_cast<int>(begin);
  w.lin_len[r] = static_cast<int>(w.arow.size() - begin);
}

void copy_row(qp_work &w, int r) {
  const size_t b = w.arow.size();
  for (int p = w.rbeg[r]; p < w.rbeg[r] + w.rlen[r]; ++p) w.add_lin(r, w.rcol[p], w.rval[p]);
  set_range(w, r, b);
}

// Folds equality rows with a two-row column into inequality row p.
void fold_into_row(qp_work &w, int p, std::vector<double> &D) {
  std::vector<int> stack, cols;
  std::vector<double> vals;
  // D holds row p as a dense vector. It must be all zero on entry and is zeroed again at the end,
  // which lets ph_eq_to_rows share one vector among all rows.
  for (int q = w.rbeg[p]; q < w.rbeg[p] + w.rlen[p]; ++q) {
    D[w.rcol[q]] += w.rval[q];
    if (w.rval[q] != 0.0) stack.push_back(w.rcol[q]);
  }
  std::vector<int> touched = stack;
  while (!stack.empty()) {
    const int j = stack.back();
    stack.pop_back();
    if (w.clen[j] != 2 || w.cost[j] != 0.0 || !free_candidate(w, j) || D[j] == 0.0) continue;
    const int q0 = w.cbeg[j];
    // Picks the row other than p as e, the equality row to solve for x_j, along with its
    // coefficient.
    const int e = w.crow[q0] == p ? w.crow[q0 + 1] : w.crow[q0];
    const double ae = w.crow[q0] == p ? w.cval[q0 + 1] : w.cval[q0];
    if (e == p || w.rtype[e] != 'E' || ae == 0.0 || w.row_rec[e] >= 0) continue;
    row_entries(w, e, cols, vals);
    if (!implied_by_row(w, j, e, ae, cols, vals)) continue;
    // Eliminates x_j from p. With 3x + y <= 10 in p and 2x + 4z = 8 in e, f is 1.5: the right-hand
    // side becomes -2, z enters with -6, and the row reads y - 6z <= -2.
    const double f = D[j] / ae;
    w.rhs[p] -= w.rhs[e] * f;
    for (size_t k = 0; k < cols.size(); ++k) {
      const int c = cols[k];
      if (c == j) continue;
      // A column whose coefficient cancels and later returns is added again, which is why the list
      // is sorted and made unique before it is used.
      if (D[c] == 0.0) touched.push_back(c);
      D[c] -= vals[k] * f;
      if (D[c] != 0.0) stack.push_back(c);
      drop_row_from_column(w, c, e);
    }
    w.clen[j] = 0, D[j] = 0.0;
    add_record(w, p, e, j, f);
  }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  const size_t b = w.arow.size();
  for (int k : touched) {
    if (D[k] == 0.0) continue;
    // A fixed column is a constant, so its share moves to the right-hand side: coefficient 2 at
    // value 3 lowers it by 6.
    if (w.fixed(k)) w.rhs[p] -= D[k] * w.lb[k];
    else w.add_lin(p, k, D[k]);
    D[k] = 0.0;
  }
  set_range(w, p, b);
}

int ph_eq_to_rows(qp_work &w) {
  w.lin_beg.assign(w.ncons0, 0), w.lin_len.assign(w.ncons0, 0);
  // With folding switched off, inequality rows are copied as they are. Equality rows are left to
  // ph_equality_rows in both cases, so the triplets start with the inequality rows.
  if (!(w.level & QPR_EQ_TO_ROW)) {
    for (int r = 0; r < w.ncons0; ++r)
      if (w.rtype[r] != 'E') copy_row(w, r);
    return 0;
  }
  QPLOG(w, "Start consolidate equality row to inequality row\n");
  std::vector<double> D(w.nvars0, 0.0);
  for (int p = 0; p < w.ncons0; ++p)
    if (w.rtype[p] != 'E') fold_into_row(w, p, D);
  QPLOG(w, "End consolidate equality row to inequality row, time_used = %6.2f\n", tu(w));
  qp_log(w, 0, "\t\t qpsub = %d\n", static_cast<int>(w.rec_kind.size()));
  return 0;
}

int ph_equality_rows(qp_work &w) {
  for (int r = 0; r < w.ncons0; ++r) {
    if (w.rtype[r] != 'E') continue;
    // A quadratic equality row used for an elimination is dropped, and its column is computed
    // after the solve. A linear one stays, copied from the row copy with the eliminated column
    // still in it, so the row goes on defining that column.
    if (w.row_rec[r] >= 0 && qp_model_qblock(w.model, r) >= 0) continue;
    copy_row(w, r);
  }
  w.lin_end0 = w.arow.size();
  QPLOG(w, "linear term in triplet format, Annz = %d\n", static_cast<int>(w.arow.size()));
  return 0;
}

int ph_analysis(qp_work &w) {
  if (int rc = qp_analyse_objective(w)) return rc;
  // The row forms need no analysis once the objective has ruled out every class.
  if (w.stopped) return 0;
  return qp_analyse_rows(w);
}

int ph_substitutions(qp_work &w) {
  if (w.rec_kind.empty()) return 0;
  // Leaves the (row, column) pairs with the given model, where hand_back finds them and completes
  // the eliminated columns. The phase is not reached when the table stops earlier, so no list is
  // left then.
  return qp_state_set_qpsub(w.model, static_cast<int>(w.rec_row.size()), w.rec_row.data(),
                            w.rec_col.data());
}

struct step {
  int (*run)(qp_work &);
};

// The phases in their order; the table stops at an error, at a proof of
// infeasibility or when a form fits no class.
constexpr step kPhases[] = {
    {ph_working_copy},    {ph_bound_tighten},    {ph_start_and_marks}, {ph_row_types},
    {ph_matrices},        {ph_indicators},       {ph_singleton_bounds}, {ph_eq_to_objective},
    {ph_eq_to_rows},      {ph_equality_rows},    {ph_analysis},        {ph_substitutions},
};

int write_class(const qp_work &w) {
  // The order matters because several flags can be true together. Infeasibility overrides the
  // rest, and convex quadratic is preferred to conic.
  if (w.infeasible) return QP_CLASS_INFEASIBLE;
  if (w.linear) return QP_CLASS_LINEAR;
  if (w.convex) return QP_CLASS_CONVEX;
  if (w.cone) return QP_CLASS_CONIC;
  return QP_CLASS_NONE;
}

void read_params(qp_work &w) {
  ZQmodel *m = w.model;
  w.level = int_param(m, ZQ_IPARAM_NLP_QP_REFORM_LEVEL, 31);
  w.flttol = dou_param(m, ZQ_DPARAM_GOP_FLTTOL, 1e-10);
  w.feastol = dou_param(m, ZQ_DPARAM_NLP_FEASTOL, 1e-6);
  // Never below 1e-4: a feasibility tolerance of 1e-6 gives 1e-4, one of 1e-3 is used as it is.
  w.tau = std::max(1e-4, w.feastol);
  w.persp = int_param(m, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, 1);
  const int pl = int_param(m, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
  // If the log cannot be opened the pointer stays null and the reformulation runs on silently.
  if ((pl & QPR_LOG_BIT) && !(pl & QPR_LOG_OFF_BIT)) w.log = qp_open_log("gopquadsub.log");
}

int run_phases(qp_work &w, ZQmodel **sub) {
  ZQmodel *m = w.model;
  // More nonlinear entries than quadratic ones means some term is not quadratic, so no class fits
  // and the caller takes its general path.
  if (m->nnlp_nnz > m->nqc_nnz) {
    QPLOG(w, "Detect NLPnonzeros = %d\n", m->nnlp_nnz);
    w.convex = w.cone = false;
    return 0;
  }
  if (m->nqc_nnz < 1) {
    QPLOG(w, "Detect model is linear\n");
    w.linear = true;
    return 0;
  }
  // The order is binding. Slack columns must be gone before the matrices are packed, indicators
  // are sought while both copies still agree, and the folds must precede the copying of equality
  // rows, which depends on the records they make.
  for (const step &s : kPhases) {
    if (int rc = s.run(w)) return rc;
    // Both outcomes return 0 because they are answers and not errors; write_class turns the flags
    // into the class.
    if (w.infeasible || w.stopped) return 0;
  }
  return qp_assemble_and_load(w, sub);
}

}  // namespace

int qp_model_qblock(const ZQmodel *m, int row) {
  int b = -1;
  if (m->qc_rowmap && row + 1 < m->qc_rowmap_len) {
    // The map is shifted by one on both sides: slot row + 1 holds the block index plus 1, so 0
    // means no block. Without a usable map the blocks are searched.
    b = m->qc_rowmap[row + 1] - 1;
  } else {
    for (int k = 0; k < m->nqcrows && b < 0; ++k)
      if (m->qc_row[k] == row) b = k;
  }
  // An empty block is reported as none, so callers need not test its length.
  return b >= 0 && m->qc_cnt[b] > 0 ? b : -1;
}

int gopquadsub(ZQmodel **sub, ZQmodel *model, int *cls) {
  qp_work w;
  w.model = model;
  w.cls = cls;
  w.start = lt_get_cputime();
  int rc = 0;
  try {
    read_params(w);
    QPLOG(w, "Start gopquadsub\n");
    rc = run_phases(w, sub);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // Runs after success and failure alike, and also when an allocation exception was caught. Arrays
  // that were not allocated are null, which free accepts.
  if (w.plist) {
    std::free(w.plist->value), std::free(w.plist->x), std::free(w.plist->t), std::free(w.plist->z);
    std::free(w.plist);
  }
  QPLOG(w, "End gopqsub, time_used = %6.2f\n", tu(w));
  if (w.log) std::fclose(w.log);
  // The class is written even when rc reports an error, so it means something only together with a
  // return of 0.
  if (cls) *cls = write_class(w);
  return rc;
}

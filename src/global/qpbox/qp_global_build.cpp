// Builds the model the quadratic branch and bound works on: same rows and
// columns as the given model, presolved by a few safe rewrites, in order:
//  - an equality row with a zero-cost one-sided slack column becomes an
//    inequality without that column;
//  - single-entry rows bound their column (an equality row intersects);
//  - the cost of a column that lives in one equality row only, whose bounds
//    that row implies, moves onto the row's other columns (and the row's
//    quadratic part into the objective, the row then left empty);
//  - a zero-cost column of one inequality and one equality row, with bounds
//    the equality implies, is substituted out of the inequality;
//  - quadratic terms in fixed columns fold into linear terms or constants,
//    repeated pairs are summed, and objective-only columns become choices
//    between their bounds.
// Every rewrite that takes a column out of the picture leaves a record
// (row, column); the list goes to the given model so that a solution of the
// built model maps back by recomputing those columns from their rows, last
// first. An equality row is taken out of its other columns' counts only when
// it is emptied, so a row that stays in the built model keeps counting for
// the columns in it and never loses the column it defines.
#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "env/param_records.h"
#include "funcs/interval.h"
#include "global/qp/qp.h"
#include "global/qpbox/qpbox.h"
#include "model/model.h"
#include "tarvo.h"

extern "C" ZQ_API int ZQcopyAllPam(ZQmodel *source, ZQmodel *target);

namespace {

constexpr double kInf = 1e30;
constexpr int kSlack = -2, kCostMove = -1;  // record kinds; 0 or more: receiving row

struct Record {
  int kind, row, col;
  double f;
};

struct Work {
  const ZQmodel *m = nullptr;
  int nr = 0, n = 0, S = 0;
  double tol = 1e-10, objconst = 0;
  std::vector<double> cost, rhs, lb, ub;
  std::vector<char> type;
  std::vector<int> mark, nquad, clen;
  std::vector<int> cbeg, crow;  // working column-wise copy (lengths in clen)
  std::vector<double> cval;
  std::vector<int> rbeg, rcol;  // row-wise copy of step 4 (fixed afterwards)
  std::vector<double> rval;
  std::vector<std::vector<int>> blocks;  // [nr + 1] quadratic blocks per row (+1), 0 the objective
  std::vector<int> rec_of_row;
  std::vector<Record> recs;
  std::vector<int> trow, tcol;  // linear triplets
  std::vector<double> tval;
  std::vector<int> qrow, q1, q2;  // quadratic triplets
  std::vector<double> qval;
};

bool fixed(const Work &w, int j) { return std::fabs(w.ub[j] - w.lb[j]) < w.tol; }
bool continuous(const Work &w, int j) { return !w.m->vartype || w.m->vartype[j] == 'C'; }
bool has_quad(const Work &w, int r) {
  for (int b : w.blocks[r + 1])
    if (w.m->qc_cnt[b] > 0) return true;
  return false;
}
void add_record(Work &w, int kind, int row, int col, double f) {
  w.rec_of_row[row] = static_cast<int>(w.recs.size());
  w.recs.push_back({kind, row, col, f});
}

void copy_in(Work &w) {
  const ZQmodel *m = w.m;
  w.nr = m->ncons, w.n = m->nvars, w.objconst = m->objconst;
  w.tol = m->GOPPam_ ? m->GOPPam_->gop_flttol : 1e-10;
  w.cost.assign(m->cost, m->cost + w.n), w.rhs.assign(m->rhs, m->rhs + w.nr);
  w.lb.assign(m->lb, m->lb + w.n), w.ub.assign(m->ub, m->ub + w.n);
  w.type.assign(m->contype, m->contype + w.nr);
  w.clen.assign(m->acol_len, m->acol_len + w.n);
  w.rec_of_row.assign(w.nr, -1);
  w.blocks.assign(w.nr + 1, {});
  for (int b = 0; b < m->nqcrows; ++b)
    if (m->qc_row[b] >= -1 && m->qc_row[b] < w.nr) w.blocks[m->qc_row[b] + 1].push_back(b);
}

// Marks: 1 in a term of two unfixed columns, 2 a semidefinite member; and
// the number of terms naming each column.
void set_marks(Work &w) {
  const ZQmodel *m = w.m;
  w.mark.assign(w.n, 0), w.nquad.assign(w.n, 0);
  for (int b = 0; b < m->nqcrows; ++b)
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t) {
      const int i = m->qc_col1[t], k = m->qc_col2[t];
      ++w.nquad[i], ++w.nquad[k];
      if (!fixed(w, i) && !fixed(w, k)) w.mark[i] = w.mark[k] = 1;
    }
  for (int p = 0; p < m->nPOSD; ++p)
    for (int t = 0; t < m->posd_blocks[p].ntri; ++t) {
      const int j = m->posd_blocks[p].var[t];
      if (j >= 0 && j < w.n && w.mark[j] == 0) w.mark[j] = 2;
    }
}

// A column no rewrite may take apart: quadratic, semidefinite or integer.
bool plain(const Work &w, int j) { return w.mark[j] == 0 && w.nquad[j] == 0 && continuous(w, j); }

void slack_rows(Work &w) {
  const ZQmodel *m = w.m;
  for (int j = 0; j < w.n; ++j) {
    if (w.clen[j] != 1 || w.cost[j] != 0 || !plain(w, j)) continue;
    const int p = m->acol_beg[j], r = m->arow[p];
    const double a = m->acoef[p];
    if (a == 0 || w.type[r] != 'E') continue;
    if (w.lb[j] == 0 && w.ub[j] == kInf) w.type[r] = a > 0 ? 'L' : 'G';
    else if (w.lb[j] == -kInf && w.ub[j] == 0) w.type[r] = a > 0 ? 'G' : 'L';
    else continue;
    w.clen[j] = 0;
    add_record(w, kSlack, r, j, a);
  }
  w.S = static_cast<int>(w.recs.size());
}

void build_copies(Work &w) {
  const ZQmodel *m = w.m;
  w.cbeg.assign(w.n + 1, 0);
  for (int j = 0; j < w.n; ++j) w.cbeg[j + 1] = w.cbeg[j] + w.clen[j];
  w.crow.resize(w.cbeg[w.n]), w.cval.resize(w.cbeg[w.n]);
  std::vector<int> cnt(w.nr + 1, 0);
  for (int j = 0; j < w.n; ++j)
    for (int t = 0; t < w.clen[j]; ++t) {
      const int p = m->acol_beg[j] + t;
      w.crow[w.cbeg[j] + t] = m->arow[p], w.cval[w.cbeg[j] + t] = m->acoef[p];
      ++cnt[m->arow[p] + 1];
    }
  w.rbeg.assign(w.nr + 1, 0);
  for (int r = 0; r < w.nr; ++r) w.rbeg[r + 1] = w.rbeg[r] + cnt[r + 1];
  w.rcol.resize(w.rbeg[w.nr]), w.rval.resize(w.rbeg[w.nr]);
  std::vector<int> fill(w.rbeg.begin(), w.rbeg.end() - 1);
  for (int j = 0; j < w.n; ++j)
    for (int q = w.cbeg[j]; q < w.cbeg[j] + w.clen[j]; ++q) {
      const int s = fill[w.crow[q]]++;
      w.rcol[s] = j, w.rval[s] = w.cval[q];
    }
}

// Single-entry rows without quadratic terms bound their column.
void singleton_bounds(Work &w) {
  for (int r = 0; r < w.nr; ++r) {
    if (w.rbeg[r + 1] - w.rbeg[r] != 1 || has_quad(w, r)) continue;
    const int j = w.rcol[w.rbeg[r]];
    const double a = w.rval[w.rbeg[r]];
    if (a == 0) continue;
    qp_singleton_row_bounds(a, w.type[r], w.rhs[r], &w.lb[j], &w.ub[j]);
  }
}

// True when row r (coefficient a of j) implies j's own bounds, over the
// given model's bounds of the row's other columns.
bool implied_free(const Work &w, int j, int r, double a) {
  const ZQmodel *m = w.m;
  const double l = m->lb[j], u = m->ub[j];
  if (l <= -kInf && u >= kInf) return true;
  double lo = w.rhs[r], hi = w.rhs[r];
  for (int s = w.rbeg[r]; s < w.rbeg[r + 1]; ++s) {
    const int k = w.rcol[s];
    const double v = w.rval[s];
    if (k == j) continue;
    if (v > 0) lo -= v * m->ub[k], hi -= v * m->lb[k];
    else lo -= v * m->lb[k], hi -= v * m->ub[k];
  }
  for (int b : w.blocks[r + 1])
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t) {
      const int i = m->qc_col1[t], k = m->qc_col2[t];
      const double q = m->qc_val[t];
      double tl = 0, th = 0;
      qp_term_range(m->lb, m->ub, i, k, &tl, &th);
      if (q > 0) lo -= q * th, hi -= q * tl;
      else lo -= q * tl, hi -= q * th;
    }
  lo /= a, hi /= a;
  const double ilo = a > 0 ? lo : hi, ihi = a > 0 ? hi : lo;
  if (l > -kInf && l >= w.tol + ilo) return false;
  if (u < kInf && ihi - w.tol >= u) return false;
  return true;
}

// Row r leaves the working columns of its entries other than j.
void drop_row_from_columns(Work &w, int r, int j) {
  for (int s = w.rbeg[r]; s < w.rbeg[r + 1]; ++s) {
    const int k = w.rcol[s];
    if (k == j) continue;
    const int b = w.cbeg[k];
    for (int q = b; q < b + w.clen[k]; ++q)
      if (w.crow[q] == r) {
        std::move(w.crow.begin() + q + 1, w.crow.begin() + b + w.clen[k], w.crow.begin() + q);
        std::move(w.cval.begin() + q + 1, w.cval.begin() + b + w.clen[k], w.cval.begin() + q);
        --w.clen[k];
        break;
      }
  }
}

void move_costs(Work &w) {
  std::vector<int> stack;
  std::vector<char> on(w.n, 0);
  for (int j = 0; j < w.n; ++j)
    if (w.cost[j] != 0) stack.push_back(j), on[j] = 1;
  while (!stack.empty()) {
    const int j = stack.back();
    stack.pop_back(), on[j] = 0;
    if (w.clen[j] != 1 || w.cost[j] == 0 || !plain(w, j)) continue;
    const int r = w.crow[w.cbeg[j]];
    const double a = w.cval[w.cbeg[j]];
    if (w.type[r] != 'E' || a == 0 || !implied_free(w, j, r, a)) continue;
    const double f = w.cost[j] / a;
    w.objconst += f * w.rhs[r];
    for (int s = w.rbeg[r]; s < w.rbeg[r + 1]; ++s) {
      const int k = w.rcol[s];
      if (k == j) continue;
      w.cost[k] -= w.rval[s] * f;
      if (w.cost[k] != 0 && !on[k]) stack.push_back(k), on[k] = 1;
    }
    if (has_quad(w, r)) drop_row_from_columns(w, r, j);
    w.clen[j] = 0, w.cost[j] = 0;
    add_record(w, kCostMove, r, j, f);
  }
}

// One inequality row: columns of one equality row substituted out of it.
void substitute_into(Work &w, int p) {
  std::vector<double> D(w.n, 0.0);
  std::vector<int> stack;
  std::vector<char> on(w.n, 0);
  for (int s = w.rbeg[p]; s < w.rbeg[p + 1]; ++s) {
    D[w.rcol[s]] += w.rval[s];
    if (D[w.rcol[s]] != 0 && !on[w.rcol[s]]) stack.push_back(w.rcol[s]), on[w.rcol[s]] = 1;
  }
  std::reverse(stack.begin(), stack.end());  // the first entry is popped first
  while (!stack.empty()) {
    const int j = stack.back();
    stack.pop_back(), on[j] = 0;
    if (w.clen[j] != 2 || w.cost[j] != 0 || !plain(w, j) || D[j] == 0) continue;
    const int b = w.cbeg[j];
    const int here = w.crow[b] == p ? 0 : w.crow[b + 1] == p ? 1 : -1;
    if (here < 0) continue;
    const int e = w.crow[b + 1 - here];
    const double ae = w.cval[b + 1 - here];
    if (e == p || w.type[e] != 'E' || ae == 0 || !implied_free(w, j, e, ae)) continue;
    const double f = D[j] / ae;
    w.rhs[p] -= f * w.rhs[e];
    for (int s = w.rbeg[e]; s < w.rbeg[e + 1]; ++s) {
      const int k = w.rcol[s];
      if (k == j) continue;
      D[k] -= w.rval[s] * f;
      if (D[k] != 0 && !on[k]) stack.push_back(k), on[k] = 1;
    }
    if (has_quad(w, e)) drop_row_from_columns(w, e, j);
    w.clen[j] = 0, D[j] = 0;
    add_record(w, p, e, j, f);
  }
  for (int k = 0; k < w.n; ++k)
    if (D[k] != 0) w.trow.push_back(p), w.tcol.push_back(k), w.tval.push_back(D[k]);
}

void linear_rows(Work &w) {
  for (int p = 0; p < w.nr; ++p)
    if (w.type[p] != 'E') substitute_into(w, p);
  for (int r = 0; r < w.nr; ++r) {
    if (w.type[r] != 'E' || (w.rec_of_row[r] >= 0 && has_quad(w, r))) continue;
    for (int s = w.rbeg[r]; s < w.rbeg[r + 1]; ++s) w.trow.push_back(r), w.tcol.push_back(w.rcol[s]), w.tval.push_back(w.rval[s]);
  }
}

// Terms of block b, times `scale`, into row r (-1 the objective).
void add_terms(Work &w, int r, int b, double scale, std::map<std::pair<int, int>, int> &pos) {
  const ZQmodel *m = w.m;
  for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t) {
    const int i = m->qc_col1[t], k = m->qc_col2[t];
    const double q = scale * m->qc_val[t];
    const bool fi = fixed(w, i), fk = fixed(w, k);
    if (fi && fk) {
      const double c = i == k ? 0.5 * q * w.lb[i] * w.lb[i] : q * w.lb[i] * w.lb[k];
      if (r < 0) w.objconst += c;
      else w.rhs[r] -= c;
    } else if (fi || fk) {
      const int other = fi ? k : i;
      const double c = q * (fi ? w.lb[i] : w.lb[k]);
      if (r < 0) w.cost[other] += c;
      else w.trow.push_back(r), w.tcol.push_back(other), w.tval.push_back(c);
    } else {
      const auto key = std::make_pair(std::min(i, k), std::max(i, k));
      auto it = pos.find(key);
      if (it != pos.end()) {
        w.qval[it->second] += q;
        continue;
      }
      pos.emplace(key, static_cast<int>(w.qval.size()));
      w.qrow.push_back(r), w.q1.push_back(i), w.q2.push_back(k), w.qval.push_back(q);
    }
  }
}

void quadratic_part(Work &w) {
  std::map<std::pair<int, int>, int> pos;
  for (int b : w.blocks[0]) add_terms(w, -1, b, 1.0, pos);
  for (const Record &rc : w.recs)
    if (rc.kind == kCostMove)
      for (int b : w.blocks[rc.row + 1]) add_terms(w, -1, b, -rc.f, pos);
  for (int r = 0; r < w.nr; ++r) {
    if (w.rec_of_row[r] >= w.S) continue;
    pos.clear();
    for (int b : w.blocks[r + 1]) add_terms(w, r, b, 1.0, pos);
    for (const Record &rc : w.recs)
      if (rc.kind == r)
        for (int b : w.blocks[rc.row + 1]) add_terms(w, r, b, -rc.f, pos);
  }
  for (int r = 0; r < w.nr; ++r)
    if (w.rec_of_row[r] >= w.S && has_quad(w, r)) w.rhs[r] = 0;  // emptied: 0 = 0
}

// Column-wise matrix of the triplets, entries of one row in a column summed.
void to_columns(const Work &w, std::vector<int> &beg, std::vector<int> &len, std::vector<int> &row,
                std::vector<double> &val) {
  std::vector<std::vector<std::pair<int, double>>> cols(w.n);
  for (size_t t = 0; t < w.tval.size(); ++t) {
    auto &c = cols[w.tcol[t]];
    auto it = std::find_if(c.begin(), c.end(), [&](const auto &e) { return e.first == w.trow[t]; });
    if (it != c.end()) it->second += w.tval[t];
    else c.push_back({w.trow[t], w.tval[t]});
  }
  for (int j = 0; j < w.n; ++j) {
    beg.push_back(static_cast<int>(val.size()));
    for (const auto &e : cols[j]) row.push_back(e.first), val.push_back(e.second);
    len.push_back(static_cast<int>(val.size()) - beg.back());
  }
  beg.push_back(static_cast<int>(val.size()));
}

int load(ZQmodel *src, ZQmodel *qp, Work &w) {
  std::vector<int> beg, len, row;
  std::vector<double> val;
  to_columns(w, beg, len, row, val);
  std::vector<char> types(w.type);
  types.push_back('\0');
  if (int rc = ZQloadLPData(qp, w.nr, w.n, src->objsense, w.objconst, w.cost.data(), w.rhs.data(), types.data(),
                            static_cast<int>(val.size()), beg.data(), len.data(), val.data(), row.data(),
                            w.lb.data(), w.ub.data()))
    return rc;
  // A model without type letters is all continuous.
  std::vector<char> vt(w.n, 'C');
  if (src->vartype) vt.assign(src->vartype, src->vartype + w.n);
  vt.push_back('\0');
  if (int rc = ZQloadVarType(qp, vt.data())) return rc;
  if (!w.qval.empty())
    if (int rc = ZQloadQCData(qp, static_cast<int>(w.qval.size()), w.qrow.data(), w.q1.data(), w.q2.data(),
                              w.qval.data()))
      return rc;
  if (src->nsets > 0) {
    std::vector<int> cols(src->set_col + src->set_beg[0], src->set_col + src->set_beg[src->nsets]);
    std::vector<int> b(src->set_beg, src->set_beg + src->nsets + 1);
    for (int &x : b) x -= src->set_beg[0];
    if (int rc = ZQloadSETSData(qp, src->nsets, src->set_type, src->set_card, b.data(), cols.data())) return rc;
  }
  if (src->nsc > 0) {
    std::vector<double> lo(src->nsc), up(src->nsc);
    for (int k = 0; k < src->nsc; ++k) lo[k] = src->sc_lb[k], up[k] = w.ub[src->sc_col[k]];
    if (int rc = ZQloadSemiContData(qp, src->nsc, src->sc_col, lo.data(), up.data())) return rc;
  }
  return 0;
}

void presolve(Work &w) {
  copy_in(w);
  set_marks(w);
  slack_rows(w);
  build_copies(w);
  singleton_bounds(w);
  move_costs(w);
  linear_rows(w);
  quadratic_part(w);
}

}  // namespace

void qp_singleton_row_bounds(double a, char t, double rhs, double *lb, double *ub) {
  const double v = rhs / a;
  const bool raises = (a > 0 && t == 'G') || (a < 0 && t == 'L');
  const bool lowers = (a > 0 && t == 'L') || (a < 0 && t == 'G');
  if (raises || t == 'E') *lb = std::max(*lb, v);
  if (lowers || t == 'E') *ub = std::min(*ub, v);
}

void qp_term_range(const double *lb, const double *ub, int i, int k, double *lo, double *hi) {
  if (i != k) return IntervalMultiply(lo, hi, lb[i], ub[i], lb[k], ub[k]);
  IntervalSqr(lo, hi, lb[i], ub[i]);
  *lo *= 0.5, *hi *= 0.5;
}

int gopquad_new_model(ZQmodel *model, ZQmodel **out) {
  int rc = 0;
  ZQmodel *qp = ZQcreateModel(model->env, &rc);
  if (!qp) return ZQERR_OUT_OF_MEMORY;
  *out = qp;
  ZQcopyAllPam(model, qp);
  if (model->task_file && model->task_file[0]) return ZQsetTaskFile(qp, model->task_file);
  return 0;
}

int gopquadsub2(ZQmodel **out, ZQmodel *model) {
  if (!out || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  *out = nullptr;
  Work w;
  w.m = model;
  try {
    presolve(w);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  int rc = gopquad_new_model(model, out);
  if (rc) return rc;
  ZQmodel *qp = *out;
  try {
    if ((rc = load(model, qp, w))) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if ((rc = gopquad_intvar(qp))) return rc;
  if (model->var_start && qp->nvars > 0) {
    // The start point covers the model's columns; columns the build added
    // start at 0 within their bounds.
    std::vector<double> start(static_cast<size_t>(qp->nvars), 0.0);
    std::copy(model->var_start, model->var_start + std::min(model->nvars, qp->nvars), start.begin());
    for (int j = std::max(model->nvars, 0); j < qp->nvars; ++j)
      start[j] = std::min(std::max(0.0, qp->lb[j]), qp->ub[j]);
    if ((rc = ZQloadVarStartPoint(qp, start.data()))) return rc;
  }
  if (!w.recs.empty()) {
    std::vector<int> rows, cols;
    for (const Record &r : w.recs) rows.push_back(r.row), cols.push_back(r.col);
    rc = qp_state_set_qpsub(model, static_cast<int>(rows.size()), rows.data(), cols.data());
  }
  return rc;
}

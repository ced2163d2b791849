// Third presolve of a quadratic model: a new model in the same environment
// with the same rows and columns, simplified by substitution.
//  - zero-cost one-sided slack columns of equality rows leave, and their
//    rows become inequalities (keeping their right-hand sides);
//  - single-entry rows tighten column bounds;
//  - an implied-free continuous column of exactly one equality row is
//    substituted out of the objective when it occurs nowhere else, and out
//    of an inequality row when it occurs there and in one equality row;
//    the substitution carries into linear and quadratic terms and constants.
// Every eliminated column is recorded with its defining row in the source
// model's substitution list, so its value is computed back from that row.
// A row used for an elimination leaves the new model holding only the
// column it defines (a row any point satisfies), and its other columns stop
// counting it, so no row defines two columns. Whether a
// candidate sits in the quadratic terms being rewritten is read from those
// terms when it is taken, not only from the mark it was queued with.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "funcs/interval.h"
#include "global/qp/qp.h"
#include "global/qpbox/qpbox.h"
#include "model/model.h"
#include "tarvo.h"

extern "C" ZQ_API int ZQcopyAllPam(ZQmodel *source, ZQmodel *target);

int qnnz_realloc(int used, int needed, int *cap, int **first, int **second, double **values) {
  if (used + needed < *cap || *cap <= 0) return 0;
  int c = *cap;
  while (c <= used + needed) c *= 2;
  int *a = static_cast<int *>(std::realloc(*first, sizeof(int) * c));
  if (!a) return ZQERR_OUT_OF_MEMORY;
  *first = a;
  int *b = static_cast<int *>(std::realloc(*second, sizeof(int) * c));
  if (!b) return ZQERR_OUT_OF_MEMORY;
  *second = b;
  double *v = static_cast<double *>(std::realloc(*values, sizeof(double) * c));
  if (!v) return ZQERR_OUT_OF_MEMORY;
  *values = v, *cap = c;
  return 0;
}

int Qt2QCData(int n, int count, const int *first, const int *second, const double *values, int *map, int *list,
              int *outcount, int *ofirst, int *osecond, double *ovalues) {
  int e = 0;
  for (int t = 0; t < count; ++t)
    for (int c : {first[t], second[t]})
      if (c >= 0 && c < n && map[c] == 0) map[c] = ++e, list[e - 1] = c;
  const long cells = static_cast<long>(e) * (e + 1) / 2;
  int *table = static_cast<int *>(std::malloc(sizeof(int) * std::max(1L, cells)));
  if (!table) return ZQERR_OUT_OF_MEMORY;
  std::fill(table, table + cells, -1);
  for (int t = 0; t < count; ++t) {
    const int u = std::min(map[first[t]], map[second[t]]) - 1, v = std::max(map[first[t]], map[second[t]]) - 1;
    int &cell = table[u + static_cast<long>(v) * (v + 1) / 2];
    if (cell >= 0) {
      ovalues[cell] += values[t];
      continue;
    }
    cell = *outcount;
    ofirst[cell] = first[t], osecond[cell] = second[t], ovalues[cell] = values[t];
    ++*outcount;
  }
  std::free(table);
  return 0;
}

namespace {

constexpr double kInf = 1e30;

struct Term {
  int i, k;
  double v;
};

struct Work {
  const ZQmodel *m = nullptr;
  int nr = 0, n = 0;
  double tol = 1e-10, objconst = 0;
  std::vector<double> cost, rhs, lb, ub;
  std::vector<char> type;
  std::vector<int> use, mark, clen;
  std::vector<std::vector<int>> crows;        // working column lists
  std::vector<std::vector<double>> cvals;
  std::vector<std::vector<int>> rcols;        // row-wise copy of step 4
  std::vector<std::vector<double>> rvals;
  std::vector<std::vector<Term>> rowq;        // [nr + 1] quadratic terms per row, 0 the objective
  std::vector<int> rec_row, rec_col, mapped;  // records and row -> record (-1)
  std::vector<int> stack;
  std::vector<int> trow, tcol;                // output linear triplets
  std::vector<double> tval;
  std::vector<int> qrow, q1, q2;              // output quadratic terms
  std::vector<double> qval;
};

bool continuous(const Work &w, int j) { return !w.m->vartype || w.m->vartype[j] == 'C'; }
void push(Work &w, int j, int mk) {
  if (w.mark[j] == 0) w.stack.push_back(j);
  w.mark[j] = std::max(w.mark[j], mk);
}
void record(Work &w, int row, int col) {
  w.mapped[row] = static_cast<int>(w.rec_row.size());
  w.rec_row.push_back(row), w.rec_col.push_back(col);
}
void lower_use(Work &w, int c) {
  if (w.use[c] > 0 && --w.use[c] == 0) push(w, c, 2);
}

void copy_in(Work &w) {
  const ZQmodel *m = w.m;
  w.nr = m->ncons, w.n = m->nvars, w.objconst = m->objconst;
  w.tol = m->GOPPam_ ? m->GOPPam_->gop_flttol : 1e-10;
  w.cost.assign(m->cost, m->cost + w.n), w.rhs.assign(m->rhs, m->rhs + w.nr);
  w.lb.assign(m->lb, m->lb + w.n), w.ub.assign(m->ub, m->ub + w.n);
  w.type.assign(m->contype, m->contype + w.nr);
  w.clen.assign(m->acol_len, m->acol_len + w.n);
  w.mapped.assign(w.nr, -1), w.mark.assign(w.n, 0), w.use.assign(w.n, 0);
  w.rowq.assign(w.nr + 1, {});
  for (int b = 0; b < m->nqcrows; ++b) {
    const int r = m->qc_row[b];
    if (r < -1 || r >= w.nr) continue;
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t) {
      w.rowq[r + 1].push_back({m->qc_col1[t], m->qc_col2[t], m->qc_val[t]});
      ++w.use[m->qc_col1[t]], ++w.use[m->qc_col2[t]];
    }
  }
  auto lock = [&](int j) {
    if (j >= 0 && j < w.n) w.use[j] = -1;
  };
  for (int p = 0; p < m->nPOSD; ++p)
    for (int t = 0; t < m->posd_blocks[p].ntri; ++t) lock(m->posd_blocks[p].var[t]);
  for (int s = 0; m->nsets > 0 && s < m->set_beg[m->nsets] - m->set_beg[0]; ++s) lock(m->set_col[m->set_beg[0] + s]);
  for (int k = 0; k < m->nsc; ++k) lock(m->sc_col[k]);
  for (int g = 0; g < m->nalldiff; ++g)
    for (int t = 0; t < m->alldiff_data[g].size; ++t) lock(m->alldiff_data[g].cols[t]);
}

void slack_rows(Work &w) {
  const ZQmodel *m = w.m;
  for (int j = 0; j < w.n; ++j) {
    if (w.clen[j] != 1 || w.cost[j] != 0 || w.use[j] != 0 || !continuous(w, j)) continue;
    const int p = m->acol_beg[j], r = m->arow[p];
    const double a = m->acoef[p];
    if (a == 0 || w.type[r] != 'E') continue;
    if (w.lb[j] == 0 && w.ub[j] == kInf) w.type[r] = a > 0 ? 'L' : 'G';
    else if (w.lb[j] == -kInf && w.ub[j] == 0) w.type[r] = a > 0 ? 'G' : 'L';
    else continue;
    w.clen[j] = 0;
    record(w, r, j);
  }
}

void build_copies(Work &w) {
  const ZQmodel *m = w.m;
  w.crows.assign(w.n, {}), w.cvals.assign(w.n, {}), w.rcols.assign(w.nr, {}), w.rvals.assign(w.nr, {});
  for (int j = 0; j < w.n; ++j)
    for (int t = 0; t < w.clen[j]; ++t) {
      const int p = m->acol_beg[j] + t;
      w.crows[j].push_back(m->arow[p]), w.cvals[j].push_back(m->acoef[p]);
      w.rcols[m->arow[p]].push_back(j), w.rvals[m->arow[p]].push_back(m->acoef[p]);
    }
}

void singleton_bounds(Work &w) {
  for (int r = 0; r < w.nr; ++r) {
    if (w.rcols[r].size() != 1 || !w.rowq[r + 1].empty() || w.rvals[r][0] == 0) continue;
    const int j = w.rcols[r][0];
    const double a = w.rvals[r][0];
    qp_singleton_row_bounds(a, w.type[r], w.rhs[r], &w.lb[j], &w.ub[j]);
  }
}

// Source-model bounds of column j implied by row r (coefficient a).
bool implied_free(const Work &w, int j, int r, double a) {
  const ZQmodel *m = w.m;
  const double l = m->lb[j], u = m->ub[j];
  if (l <= -kInf && u >= kInf) return true;
  double lo = w.rhs[r], hi = w.rhs[r];
  for (size_t s = 0; s < w.rcols[r].size(); ++s) {
    const int k = w.rcols[r][s];
    const double v = w.rvals[r][s];
    if (k == j) continue;
    if (v > 0) lo -= v * m->ub[k], hi -= v * m->lb[k];
    else lo -= v * m->lb[k], hi -= v * m->ub[k];
  }
  for (const Term &t : w.rowq[r + 1]) {
    double tl = 0, th = 0;
    qp_term_range(m->lb, m->ub, t.i, t.k, &tl, &th);
    lo -= t.v * (t.v > 0 ? th : tl), hi -= t.v * (t.v > 0 ? tl : th);
  }
  const double ilo = a > 0 ? lo / a : hi / a, ihi = a > 0 ? hi / a : lo / a;
  if (l > -kInf && ilo + w.tol <= l) return false;
  if (u < kInf && u <= ihi - w.tol) return false;
  return true;
}

// Row r leaves every column but j's working list: it defines j from now on.
void consume_row(Work &w, int r) {
  for (int k : w.rcols[r]) {
    auto &rows = w.crows[k];
    auto it = std::find(rows.begin(), rows.end(), r);
    if (it == rows.end()) continue;
    w.cvals[k].erase(w.cvals[k].begin() + (it - rows.begin()));
    rows.erase(it);
    --w.clen[k];
  }
}

// Terms of `terms` naming j rewritten with x_j = (b - sum a_k x_k) / a over
// row r's linear entries; linear parts go to lin (dense), constants to *con.
void rewrite_terms(Work &w, std::vector<Term> &terms, int j, int r, double a, double b, std::vector<double> &lin,
                   double *con, bool queue) {
  const auto &cols = w.rcols[r];
  const auto &vals = w.rvals[r];
  std::vector<Term> added;
  for (size_t t = 0; t < terms.size();) {
    const Term x = terms[t];
    if (x.i != j && x.k != j) {
      ++t;
      continue;
    }
    terms[t] = terms.back(), terms.pop_back();
    if (x.i == j && x.k == j) {
      const double rho = x.v / (a * a);
      *con += 0.5 * b * b * rho;
      for (size_t p = 0; p < cols.size(); ++p) {
        if (cols[p] == j) continue;
        lin[cols[p]] -= b * rho * vals[p];
        added.push_back({cols[p], cols[p], rho * vals[p] * vals[p]});
        for (size_t q = p + 1; q < cols.size(); ++q)
          if (cols[q] != j)
            added.push_back({std::min(cols[p], cols[q]), std::max(cols[p], cols[q]), rho * vals[p] * vals[q]});
      }
    } else {
      const int o = x.i == j ? x.k : x.i;
      const double rho = x.v / a;
      lin[o] += b * rho;
      for (size_t p = 0; p < cols.size(); ++p)
        if (cols[p] != j)
          added.push_back({std::min(cols[p], o), std::max(cols[p], o), (cols[p] == o ? 2 : 1) * -rho * vals[p]});
    }
  }
  for (const Term &x : added) {
    terms.push_back(x);
    if (queue)
      for (int c : {x.i, x.k})
        if (w.use[c] == 0) push(w, c, 2);
  }
}

bool names(const std::vector<Term> &terms, int j) {
  for (const Term &t : terms)
    if (t.i == j || t.k == j) return true;
  return false;
}

// Objective substitutions through single equality rows.
void objective_pass(Work &w, std::vector<Term> &obj) {
  for (int j = 0; j < w.n; ++j)
    if (w.cost[j] != 0 && w.use[j] == 0) push(w, j, 1);
  for (const Term &t : w.rowq[0]) {
    obj.push_back(t);
    lower_use(w, t.i), lower_use(w, t.k);
  }
  while (!w.stack.empty()) {
    const int j = w.stack.back();
    w.stack.pop_back(), w.mark[j] = 0;
    if (w.clen[j] != 1 || w.use[j] != 0 || !continuous(w, j)) continue;
    const int r = w.crows[j][0];
    const double a = w.cvals[j][0];
    const bool quad = names(obj, j);
    if (w.type[r] != 'E' || a == 0 || w.mapped[r] >= 0 || (quad && !w.rowq[r + 1].empty())) continue;
    if (!implied_free(w, j, r, a)) continue;
    const double b = w.rhs[r];
    if (quad) rewrite_terms(w, obj, j, r, a, b, w.cost, &w.objconst, true);
    if (w.cost[j] != 0) {
      const double rho = w.cost[j] / a;
      w.objconst += b * rho;
      for (size_t p = 0; p < w.rcols[r].size(); ++p) {
        const int k = w.rcols[r][p];
        if (k == j) continue;
        const bool was = w.cost[k] != 0;
        w.cost[k] -= w.rvals[r][p] * rho;
        if (!was && w.cost[k] != 0 && w.use[k] == 0 && w.mark[k] == 0) push(w, k, 1);
      }
      for (const Term &t : w.rowq[r + 1]) {
        obj.push_back({t.i, t.k, -rho * t.v});
        lower_use(w, t.i), lower_use(w, t.k);
      }
    }
    consume_row(w, r);
    w.clen[j] = 0, w.crows[j].clear(), w.cvals[j].clear(), w.cost[j] = 0;
    record(w, r, j);
  }
}

// Terms out through the merge into the output lists under row r.
void emit_terms(Work &w, int r, const std::vector<Term> &terms) {
  std::vector<int> f, s, map(w.n, 0), list(w.n, 0);
  std::vector<double> v;
  for (const Term &t : terms) f.push_back(t.i), s.push_back(t.k), v.push_back(t.v);
  const int base = static_cast<int>(w.qval.size());
  int cnt = base;
  w.q1.resize(base + terms.size()), w.q2.resize(base + terms.size()), w.qval.resize(base + terms.size());
  if (!terms.empty() && Qt2QCData(w.n, static_cast<int>(terms.size()), f.data(), s.data(), v.data(), map.data(),
                                  list.data(), &cnt, w.q1.data(), w.q2.data(), w.qval.data()))
    throw std::bad_alloc();
  w.q1.resize(cnt), w.q2.resize(cnt), w.qval.resize(cnt), w.qrow.resize(cnt, r);
  for (int t = base; t < cnt; ++t)
    for (int c : {w.q1[t], w.q2[t]})
      if (w.use[c] >= 0) ++w.use[c];
}

// One inequality row: columns of one equality row substituted out of it.
void inequality_row(Work &w, int p) {
  std::vector<double> D(w.n, 0.0);
  double con = 0;
  for (size_t s = 0; s < w.rcols[p].size(); ++s) D[w.rcols[p][s]] += w.rvals[p][s];
  for (int k = 0; k < w.n; ++k)
    if (D[k] != 0 && w.use[k] == 0) push(w, k, 1);
  std::vector<Term> terms = w.rowq[p + 1];
  for (const Term &t : terms) lower_use(w, t.i), lower_use(w, t.k);
  while (!w.stack.empty()) {
    const int v = w.stack.back();
    w.stack.pop_back(), w.mark[v] = 0;
    if (w.clen[v] != 2 || w.cost[v] != 0 || w.use[v] != 0 || !continuous(w, v)) continue;
    const int here = w.crows[v][0] == p ? 0 : w.crows[v][1] == p ? 1 : -1;
    if (here < 0) continue;
    const int s = w.crows[v][1 - here];
    const double as = w.cvals[v][1 - here];
    const bool quad = names(terms, v);
    if (s == p || w.type[s] != 'E' || as == 0 || w.mapped[s] >= 0 || (quad && !w.rowq[s + 1].empty())) continue;
    if (!implied_free(w, v, s, as)) continue;
    if (quad) rewrite_terms(w, terms, v, s, as, w.rhs[s], D, &con, true);
    if (D[v] != 0) {
      const double rho = D[v] / as;
      w.rhs[p] -= rho * w.rhs[s];
      for (size_t q = 0; q < w.rcols[s].size(); ++q) {
        const int k = w.rcols[s][q];
        if (k == v) continue;
        const bool was = D[k] != 0;
        D[k] -= rho * w.rvals[s][q];
        if (!was && D[k] != 0 && w.use[k] == 0 && w.mark[k] == 0) push(w, k, 1);
      }
      for (const Term &t : w.rowq[s + 1]) {
        terms.push_back({t.i, t.k, -rho * t.v});
        lower_use(w, t.i), lower_use(w, t.k);
      }
    }
    consume_row(w, s);
    w.clen[v] = 0, w.crows[v].clear(), w.cvals[v].clear(), D[v] = 0;
    record(w, s, v);
  }
  w.rhs[p] -= con;  // constants of the rewritten terms move across
  for (int k = 0; k < w.n; ++k)
    if (D[k] != 0) w.trow.push_back(p), w.tcol.push_back(k), w.tval.push_back(D[k]);
  emit_terms(w, p, terms);
}

void equality_rows(Work &w) {
  for (int r = 0; r < w.nr; ++r) {
    if (w.type[r] != 'E') continue;
    if (w.mapped[r] >= 0) {
      // Used for an elimination. The row keeps only the column it defines,
      // held at a value of its bounds: a row any point satisfies, and never
      // an empty row, which local solvers refuse. The column is computed
      // back from its source row afterwards.
      const int j = w.rec_col[w.mapped[r]];
      double a = 0;
      for (int p = w.m->acol_beg[j]; p < w.m->acol_beg[j] + w.m->acol_len[j]; ++p)
        if (w.m->arow[p] == r) a = w.m->acoef[p];
      w.rhs[r] = 0;
      if (a != 0) {
        w.trow.push_back(r), w.tcol.push_back(j), w.tval.push_back(a);
        w.rhs[r] = a * std::min(std::max(0.0, w.lb[j]), w.ub[j]);
      }
      continue;
    }
    for (size_t s = 0; s < w.rcols[r].size(); ++s)
      w.trow.push_back(r), w.tcol.push_back(w.rcols[r][s]), w.tval.push_back(w.rvals[r][s]);
    for (const Term &t : w.rowq[r + 1]) w.qrow.push_back(r), w.q1.push_back(t.i), w.q2.push_back(t.k), w.qval.push_back(t.v);
  }
}

void presolve(Work &w) {
  copy_in(w);
  slack_rows(w);
  build_copies(w);
  singleton_bounds(w);
  std::vector<Term> obj;
  objective_pass(w, obj);
  emit_terms(w, -1, obj);
  for (int p = 0; p < w.nr; ++p)
    if (w.type[p] != 'E') inequality_row(w, p);
  equality_rows(w);
}

int copy_posd(ZQmodel *qp, const ZQmodel *src) {
  if (src->nPOSD <= 0) return 0;
  auto *b = static_cast<ZQposd_block *>(std::calloc(src->nPOSD, sizeof(ZQposd_block)));
  if (!b) return ZQERR_OUT_OF_MEMORY;
  qp->posd_blocks = b, qp->nPOSD = src->nPOSD;
  for (int k = 0; k < src->nPOSD; ++k) {
    const ZQposd_block &s = src->posd_blocks[k];
    b[k].dim = s.dim, b[k].ntri = s.dim * (s.dim + 1) / 2;
    b[k].var = static_cast<int *>(std::malloc(sizeof(int) * std::max(1, b[k].ntri)));
    if (!b[k].var) return ZQERR_OUT_OF_MEMORY;
    std::copy(s.var, s.var + b[k].ntri, b[k].var);
  }
  return 0;
}

int load(ZQmodel *qp, ZQmodel *src, const Work &w) {
  std::vector<std::vector<std::pair<int, double>>> cols(w.n);
  for (size_t t = 0; t < w.tval.size(); ++t) {
    auto &c = cols[w.tcol[t]];
    auto it = std::find_if(c.begin(), c.end(), [&](const auto &e) { return e.first == w.trow[t]; });
    if (it != c.end()) it->second += w.tval[t];
    else c.push_back({w.trow[t], w.tval[t]});
  }
  std::vector<int> beg, len, ind;
  std::vector<double> val;
  for (int j = 0; j < w.n; ++j) {
    std::sort(cols[j].begin(), cols[j].end());
    beg.push_back(static_cast<int>(val.size()));
    for (const auto &e : cols[j]) ind.push_back(e.first), val.push_back(e.second);
    len.push_back(static_cast<int>(cols[j].size()));
  }
  beg.push_back(static_cast<int>(val.size()));
  std::vector<char> types(w.type);
  types.push_back('\0');
  if (int rc = ZQloadLPData(qp, w.nr, w.n, src->objsense, w.objconst, w.cost.data(), w.rhs.data(), types.data(),
                            static_cast<int>(val.size()), beg.data(), len.data(), val.data(), ind.data(), w.lb.data(),
                            w.ub.data()))
    return rc;
  std::vector<char> vt(w.n, 'C');
  if (src->vartype) vt.assign(src->vartype, src->vartype + w.n);
  vt.push_back('\0');
  if (int rc = ZQloadVarType(qp, vt.data())) return rc;
  if (!w.qval.empty())
    if (int rc = ZQloadQCData(qp, static_cast<int>(w.qval.size()), w.qrow.data(), w.q1.data(), w.q2.data(),
                              w.qval.data()))
      return rc;
  if (src->nsc > 0) {
    std::vector<double> up(src->nsc);
    for (int k = 0; k < src->nsc; ++k) up[k] = w.ub[src->sc_col[k]];
    if (int rc = ZQloadSemiContData(qp, src->nsc, src->sc_col, src->sc_lb, up.data())) return rc;
  }
  if (src->nsets > 0) {
    std::vector<int> b(src->set_beg, src->set_beg + src->nsets + 1);
    for (int &x : b) x -= src->set_beg[0];
    if (int rc = ZQloadSETSData(qp, src->nsets, src->set_type, src->set_card, b.data(), src->set_col + src->set_beg[0]))
      return rc;
  }
  if (int rc = copy_posd(qp, src)) return rc;
  if (src->var_start) return ZQloadVarStartPoint(qp, src->var_start);
  return 0;
}

}  // namespace

int gopquadsub3(ZQmodel **out, ZQmodel *model) {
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
    if ((rc = load(qp, model, w))) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (!w.rec_row.empty())
    rc = qp_state_set_qpsub(model, static_cast<int>(w.rec_row.size()), w.rec_row.data(), w.rec_col.data());
  return rc;
}

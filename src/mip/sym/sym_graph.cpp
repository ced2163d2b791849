// The coloured graph of a model for the symmetry search.
//
// Columns are vertices 0..n-1 and rows n..n+m-1. When the signed
// coefficients (negated in 'G' rows, so mirror-image rows look alike) are
// not all equal, each column gets one value vertex per group of close
// values, placed between the column and the rows of that group: refinement
// then needs only neighbour counts, never weights.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/sym/sym.h"
#include "model/model.h"

namespace {

struct Entry {
  int row;       // row of the entry
  double value;  // signed coefficient
};

double signed_coef(const ZQmodel *m, int row, double a) {
  return (m->contype && m->contype[row] == 'G') ? -a : a;
}

// True when every stored signed coefficient lies within tol of the first.
bool uniform_coefficients(const ZQmodel *m, double tol) {
  bool have_ref = false;
  double ref = 0.0;
  for (int j = 0; j < m->nvars; ++j) {
    const int b = m->acol_beg[j], e = b + m->acol_len[j];
    for (int p = b; p < e; ++p) {
      if (m->arow[p] < 0 || m->arow[p] >= m->ncons) continue;  // pooled cut rows are not model rows
      double v = signed_coef(m, m->arow[p], m->acoef[p]);
      if (!have_ref) {
        ref = v;
        have_ref = true;
      } else if (std::fabs(v - ref) > tol) {
        return false;
      }
    }
  }
  return true;
}

// Entries by ascending value, equal values in their order. Short columns
// (nearly all) by insertion, which needs no buffer; the order is the same
// as that of any stable sort.
void stable_by_value(std::vector<Entry> &col) {
  const size_t k = col.size();
  if (k > 32) {
    std::stable_sort(col.begin(), col.end(),
                     [](const Entry &x, const Entry &y) { return x.value < y.value; });
    return;
  }
  for (size_t t = 1; t < k; ++t) {
    const Entry x = col[t];
    size_t q = t;
    for (; q > 0 && x.value < col[q - 1].value; --q) col[q] = col[q - 1];
    col[q] = x;
  }
}

// Undirected edge list (a, b) in creation order.
struct EdgeList {
  std::vector<int> a, b;
  void add(int x, int y) {
    a.push_back(x);
    b.push_back(y);
  }
};

// Adjacency: column vertices list neighbours in creation order, the other
// vertices newest first.
int build_adjacency(SymGraph *g, const EdgeList &el) {
  const int N = g->nverts;
  const size_t E = el.a.size();
  g->adj_start = static_cast<int *>(std::calloc(static_cast<size_t>(N) + 1, sizeof(int)));
  g->adj = static_cast<int *>(std::malloc((2 * E + 1) * sizeof(int)));
  if (!g->adj_start || !g->adj) return ZQERR_OUT_OF_MEMORY;
  std::vector<int> deg(static_cast<size_t>(N), 0);
  for (size_t e = 0; e < E; ++e) {
    ++deg[static_cast<size_t>(el.a[e])];
    ++deg[static_cast<size_t>(el.b[e])];
  }
  for (int v = 0; v < N; ++v) g->adj_start[v + 1] = g->adj_start[v] + deg[static_cast<size_t>(v)];
  std::vector<int> head(g->adj_start, g->adj_start + N);   // next slot, ascending fill
  std::vector<int> tail(g->adj_start + 1, g->adj_start + N + 1);  // descending fill
  auto put = [&](int v, int w) {
    if (v < g->ncols) g->adj[head[static_cast<size_t>(v)]++] = w;
    else g->adj[--tail[static_cast<size_t>(v)]] = w;
  };
  for (size_t e = 0; e < E; ++e) {
    put(el.a[e], el.b[e]);
    put(el.b[e], el.a[e]);
  }
  g->nedges = static_cast<int>(E);
  return 0;
}

}  // namespace

int lsym_generate_graph(SymSearch *s) {
  lt_time t0 = lt_get_cputime();
  const ZQmodel *m = s->work_model;
  SymGraph *g = &s->graph;
  const int n = m->nvars, nr = m->ncons;
  const double tol = s->options.value_tol;
  g->ncols = n;
  g->nrows = nr;
  EdgeList el;
  std::vector<double> values;
  try {
    // Room for every edge up front: at most one per entry and one per
    // value vertex, of which there are no more than entries.
    const size_t nz = m->nnz > 0 ? static_cast<size_t>(m->nnz) : 0;
    el.a.reserve(2 * nz);
    el.b.reserve(2 * nz);
    if (nr == 0 || uniform_coefficients(m, tol)) {
      for (int j = 0; j < n; ++j)
        for (int p = m->acol_beg[j], e = p + m->acol_len[j]; p < e; ++p)
          if (m->arow[p] >= 0 && m->arow[p] < nr) el.add(j, n + m->arow[p]);
    } else {
      // Value vertices are numbered after all rows; the edges are made once
      // the count is known, so collect (column, group value, rows) first.
      std::vector<Entry> col;
      std::vector<int> group_col, group_first;  // per group: column, first index in grouped
      std::vector<int> grouped_rows;
      for (int j = 0; j < n; ++j) {
        col.clear();
        for (int p = m->acol_beg[j], e = p + m->acol_len[j]; p < e; ++p)
          if (m->arow[p] >= 0 && m->arow[p] < nr)
            col.push_back({m->arow[p], signed_coef(m, m->arow[p], m->acoef[p])});
        if (col.empty()) continue;
        bool same = true;
        for (const Entry &x : col)
          if (std::fabs(x.value - col[0].value) > tol) same = false;
        if (!same) stable_by_value(col);
        double opened = 0.0;
        for (size_t t = 0; t < col.size(); ++t) {
          if (t == 0 || std::fabs(col[t].value - opened) > tol) {
            opened = col[t].value;
            group_col.push_back(j);
            group_first.push_back(static_cast<int>(grouped_rows.size()));
            values.push_back(opened);
          }
          grouped_rows.push_back(col[t].row);
        }
      }
      group_first.push_back(static_cast<int>(grouped_rows.size()));
      const int base = n + nr;
      for (size_t t = 0; t < group_col.size(); ++t) {
        const int v = base + static_cast<int>(t);
        el.add(group_col[t], v);
        for (int q = group_first[t]; q < group_first[t + 1]; ++q)
          el.add(v, n + grouped_rows[static_cast<size_t>(q)]);
      }
    }
  } catch (...) {
    return ZQERR_OUT_OF_MEMORY;
  }
  g->nvalues = static_cast<int>(values.size());
  g->nverts = n + nr + g->nvalues;
  if (g->nvalues > 0) {
    g->values = static_cast<double *>(std::malloc(values.size() * sizeof(double)));
    if (!g->values) return ZQERR_OUT_OF_MEMORY;
    std::copy(values.begin(), values.end(), g->values);
  }
  if (int rc = build_adjacency(g, el)) return rc;
  lt_time t1 = lt_get_cputime();
  g->graph_time = lt_get_dsec(lt_diff_time(&t1, &t0));
  return 0;
}

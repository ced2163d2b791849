// The symmetry search of a nested solve's model, with a refinement kept for
// the next model of the same graph.
//
// The nested solves of a neighbourhood heuristic search copies of the same
// working model with the same cut rows; the copies differ in their bounds
// (and a fixed integer column is continuous in them). The search colours
// the columns by their bounds and types, so each copy would be searched
// anew, as a rule with the same outcome: every integer column alone after
// the root refinement, hence no symmetry. The equitable refinement is
// monotone (a finer start partition ends in a finer equitable partition),
// so one refinement serves all copies of a graph: that of a start partition
// no bounds or types can make coarser, columns by degree and cost alone,
// with costs apart only across a gap of four times the value tolerance (a
// cell of the search spans at most twice it), rows and value vertices as in
// the search. When every column that is not continuous in a copy stands
// alone in that refinement, it stands alone in the copy's own, and the
// search's result is known: no generators, each vertex its own orbit. Other
// copies are searched as ever.
//
// One graph is kept per thread, with the inputs its refinement was drawn
// from (sizes, the entries of the model rows, row types and right-hand
// sides, costs), compared in full on the next call.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/sym/sym.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

struct known_graph {
  bool valid = false;
  int n = 0, nr = 0;
  std::vector<unsigned char> alone;  // [n] 1: the column is a cell of its own
  int nvalues = 0;                   // value vertices of the graph
  std::vector<int> len;              // [n] entries of each column in model rows
  std::vector<int> rows;             // those entries' rows, column after column
  std::vector<double> coefs;         // and their coefficients
  std::vector<char> contype;         // [nr]
  std::vector<double> rhs;           // [nr]
  std::vector<double> cost;          // [n], empty without costs
};

thread_local known_graph t_known;

bool same_bytes(const void *a, const void *b, size_t bytes) {
  return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

// True when m has the graph and the costs the kept refinement was drawn from.
bool matches(const known_graph &k, const ZQmodel *m) {
  if (!k.valid || m->nvars != k.n || m->ncons != k.nr) return false;
  const size_t n = static_cast<size_t>(k.n), nr = static_cast<size_t>(k.nr);
  if (!same_bytes(m->contype, k.contype.data(), nr) ||
      !same_bytes(m->rhs, k.rhs.data(), nr * sizeof(double)))
    return false;
  if ((m->cost != nullptr) != !k.cost.empty() ||
      (m->cost && !same_bytes(m->cost, k.cost.data(), n * sizeof(double))))
    return false;
  size_t at = 0;
  for (int j = 0; j < k.n; ++j) {
    int kept = 0;
    for (int p = m->acol_beg[j], e = p + m->acol_len[j]; p < e; ++p) {
      const int i = m->arow[p];
      if (i < 0 || i >= k.nr) continue;
      if (kept == k.len[static_cast<size_t>(j)] || k.rows[at] != i ||
          !same_bytes(&k.coefs[at], &m->acoef[p], sizeof(double)))
        return false;
      ++kept;
      ++at;
    }
    if (kept != k.len[static_cast<size_t>(j)]) return false;
  }
  return true;
}

void remember(known_graph &k, const SymSearch *s) {
  const ZQmodel *m = s->work_model;
  const size_t n = static_cast<size_t>(m->nvars), nr = static_cast<size_t>(m->ncons);
  k.valid = false;
  k.n = m->nvars;
  k.nr = m->ncons;
  k.nvalues = s->graph.nvalues;
  k.alone.assign(n, 0);
  for (int p = 0; p < m->nvars; ++p)
    if (s->cellend[p] <= s->level && (p == 0 || s->cellend[p - 1] <= s->level))
      k.alone[static_cast<size_t>(s->lab[p])] = 1;
  k.len.assign(n, 0);
  k.rows.clear();
  k.coefs.clear();
  for (int j = 0; j < m->nvars; ++j)
    for (int p = m->acol_beg[j], e = p + m->acol_len[j]; p < e; ++p) {
      const int i = m->arow[p];
      if (i < 0 || i >= m->ncons) continue;
      ++k.len[static_cast<size_t>(j)];
      k.rows.push_back(i);
      k.coefs.push_back(m->acoef[p]);
    }
  k.contype.assign(m->contype, m->contype + nr);
  k.rhs.assign(m->rhs, m->rhs + nr);
  if (m->cost)
    k.cost.assign(m->cost, m->cost + n);
  else
    k.cost.clear();
  k.valid = true;
}

// True when every column of m that is not continuous stands alone in the
// kept refinement.
bool non_continuous_alone(const known_graph &k, const ZQmodel *m) {
  if (!m->vartype) return true;
  for (int j = 0; j < k.n; ++j)
    if (m->vartype[j] != 'C' && !k.alone[static_cast<size_t>(j)]) return false;
  return true;
}

// Refines the boundless start partition on the set-up record (graph, work
// arrays, partition, root refinement). *drawn is set when the refinement
// ended and can be kept. An error of the set-up is returned with *refined
// 0, one of the refinement (its poll of the limits) with *refined 1.
int refine_boundless(SymSearch *s, bool *drawn, int *refined) {
  *drawn = false;
  *refined = 0;
  if (int rc = lsym_generate_graph(s)) return rc;
  if (int rc = lsym_allocate_info_arrays(s)) return rc;
  if (int rc = lsym_allocate_search_memory(s)) return rc;
  *refined = 1;
  if (lsym_initialize_boundless_partition(s)) return 0;
  s->cand_last[0] = -1;
  s->level = 1;
  if (int rc = lsym_refine(s, -1)) return rc;
  *drawn = true;
  return 0;
}

// The result of a search whose root refinement leaves every non-continuous
// column alone: the identity orbits of the record's N vertices.
SymInfo *known_result(SymSearch *s, int rc, int *error) {
  for (int v = 0; v < s->N; ++v) s->info->theta[v] = v;
  lsym_get_orbit_info(s);
  SymInfo *info = s->info;
  s->info = nullptr;
  lsym_release_search(s);
  std::free(s);
  *error = rc;
  return info;
}

// The same result for a model of the kept graph, without its search.
SymInfo *result_of_known_graph(SymSearch *s, const known_graph &k, int *error) {
  SymGraph *g = &s->graph;
  g->ncols = k.n;
  g->nrows = k.nr;
  g->nvalues = k.nvalues;
  g->nverts = k.n + k.nr + k.nvalues;
  s->N = g->nverts;
  int rc = lsym_allocate_info_arrays(s);
  if (rc == 0) {
    s->scratch = static_cast<int *>(std::malloc((static_cast<size_t>(s->N) + 1) * sizeof(int)));
    s->scratch_cap = s->N;
    if (!s->scratch) rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) {
    SymInfo *info = s->info;
    lsym_release_search(s);
    std::free(s);
    *error = rc;
    return info;
  }
  // The search polls the limits once before its first refinement step.
  return known_result(s, lsym_poll_limits(s), error);
}

}  // namespace

SymInfo *lsym_search_nested(ZQmodel *model, int *error) {
  int dummy = 0, rc = 0;
  int *err = error ? error : &dummy;
  const lt_time start = lt_get_cputime();
  SymSearch *s = lsym_open_search(model, err, &rc);
  if (!s) return nullptr;
  const SymOptions &o = s->options;
  const bool plain = o.presolve == 0 && o.orbit_only == 0 && o.print == 0 && s->mip_active &&
                     model->nvars > 0 && model->acol_beg && model->acol_len &&
                     (model->nnz == 0 || (model->arow && model->acoef)) &&
                     (model->ncons == 0 || (model->contype && model->rhs));
  if (rc || !plain) return lsym_finish_search(s, rc, start, err);
  known_graph &k = t_known;
  if (matches(k, model)) {
    if (non_continuous_alone(k, model)) return result_of_known_graph(s, k, err);
    return lsym_finish_search(s, 0, start, err);
  }
  bool drawn = false;
  int refined = 0;
  const int vrc = refine_boundless(s, &drawn, &refined);
  k.valid = false;
  if (drawn) remember(k, s);
  if (vrc && !refined) {
    // As the search: the result as far as it was set up, with the error.
    SymInfo *info = s->info;
    lsym_release_search(s);
    std::free(s);
    *err = vrc;
    return info;
  }
  if (vrc == 0 && !(drawn && non_continuous_alone(k, model))) {
    lsym_release_search(s);
    ZQIdeleteSymInfo(&s->info);
    std::free(s);
    return ZQIsearchSymInfo(model, err);
  }
  // Alone in the boundless refinement, or stopped in it by the limits as
  // the search would have been in its own: the identity orbits.
  return known_result(s, vrc, err);
}

void lsym_forget_known_graph() {
  known_graph &k = t_known;
  k = known_graph{};
}

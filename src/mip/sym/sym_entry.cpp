// The one entry of the symmetry search: set-up, graph, colour partition,
// search tree, orbit extraction, log lines and files, release.
//
// The result is handed back also when the search ended early (time limit,
// interrupt, memory): its orbits are those known so far. Reaching the leaf
// limit is not an error; the generators found until then stand.
#include <cstdlib>
#include <new>

#include "mip/sym/sym.h"
#include "model/model.h"

namespace {

// CPU time used since t0, not wall-clock time.
double seconds_since(lt_time t0) {
  lt_time now = lt_get_cputime();
  return lt_get_dsec(lt_diff_time(&now, &t0));
}

}  // namespace

// Needs the graph's sizes and info->gen_capacity to be set. When an allocation fails, the arrays
// obtained so far stay attached to info, and nverts and ncols are not written.
int lsym_allocate_info_arrays(SymSearch *s) {
  SymInfo *info = s->info;
  const int N = s->graph.nverts, n = s->graph.ncols;
  info->orbit_members = static_cast<int *>(std::calloc(static_cast<size_t>(N) + 1, sizeof(int)));
  info->orbit_start = static_cast<int *>(std::calloc(static_cast<size_t>(N) + 1, sizeof(int)));
  info->theta = static_cast<int *>(std::calloc(static_cast<size_t>(N) + 1, sizeof(int)));
  // With no columns, one int per generator slot is still requested, because calloc may return null
  // for a zero-size request and the test below would take that for lack of memory.
  info->generators = static_cast<int *>(
      std::calloc(static_cast<size_t>(info->gen_capacity) * (n > 0 ? n : 1), sizeof(int)));
  if (!info->orbit_members || !info->orbit_start || !info->theta || !info->generators)
    return ZQERR_OUT_OF_MEMORY;
  // Each vertex starts as its own orbit, so theta is a valid forest even if the search ends before
  // finding a generator.
  for (int v = 0; v < N; ++v) info->theta[v] = v;
  info->nverts = N;
  info->ncols = n;
  return 0;
}

namespace {

void log_summary(SymSearch *s) {
  const SymInfo *info = s->info;
  lsym_log(s, "\n*********************Graph Symmetry Info*********************\n");
  lsym_log(s, "Number of vertices: %d\n", s->graph.nverts);
  lsym_log(s, "Number of edges: %d\n", s->graph.nedges);
  if (!s->options.orbit_only) lsym_log(s, "Number of generators: %d\n", info->num_generators);
  lsym_log(s, "Number of orbits: %d\n", info->num_orbits);
  lsym_log(s, "Number of variable orbits: %d\n", info->num_col_orbits);
  lsym_log(s, "Number of integer variable orbits: %d\n", info->num_int_orbits);
  lsym_log(s, "*************************************************************\n");
}

// The labels in kRef are matched to t_ref by index, so both must keep the same order.
void log_times(SymSearch *s) {
  static const char *const kRef[7] = {
      "Initializing refining information time: %f seconds.\n",
      "Uninitializing refining information time: %f seconds.\n",
      "Initializing connected cells information time: %f seconds.\n",
      "Uninitializing connected cells information time: %f seconds.\n",
      "Refining time: %f seconds.\n",
      "Updating next splitted cell time: %f seconds.\n",
      "Sorting time: %f seconds.\n"};
  lsym_log(s, "Generating graph time: %f seconds.\n", s->graph.graph_time);
  lsym_log(s, "Initializing graph partition time: %f seconds.\n", s->t_partition);
  lsym_log(s, "Generating searching tree time: %f seconds.\n", s->t_tree);
  for (int i = 0; i < 7; ++i) lsym_log(s, kRef[i], s->t_ref[i]);
  for (int i = 0; i < 18; ++i) lsym_log(s, "Step %d time: %f seconds.\n", i + 1, s->t_step[i]);
}

// Steps 2 to 10 of the flow; the error of the search is returned.
int run_search(SymSearch *s) {
  // The graph comes first because its vertex and column counts size the result arrays.
  if (int rc = lsym_generate_graph(s)) return rc;
  if (int rc = lsym_allocate_info_arrays(s)) return rc;
  // The bits combine: print = 6 (2 + 4) logs the summary and the times but writes no file.
  const int print = s->options.print;
  if (print & 2) lsym_log(s, "\nSearching for symmetry group...\n");
  if (int rc = lsym_allocate_search_memory(s)) return rc;
  lt_time t0 = lt_get_cputime();
  lsym_initialize_partition(s);
  if (print & 4) s->t_partition = seconds_since(t0);
  t0 = lt_get_cputime();
  // An error is held back rather than returned here, so the orbits known so far are still
  // extracted and reported below.
  const int rc = lsym_search_tree(s);
  if (print & 4) s->t_tree = seconds_since(t0);
  lsym_get_orbit_info(s);
  if (print & 2) log_summary(s);
  if (print & 8) lsym_write_orbit_file(s);
  if (print & 32) lsym_write_graph_file(s);
  if (print & 4) log_times(s);
  return rc;
}

}  // namespace

// A nonzero rc skips the search, but the record is still released and the result still handed
// over.
SymInfo *lsym_finish_search(SymSearch *s, int rc, lt_time start, int *error) {
  if (rc == 0) {
    rc = run_search(s);
    if (rc == ZQERR_ITER_LIMIT) {
      if (s->options.print & 2) lsym_log(s, "Leaf node limit has been reached!\n");
      rc = 0;
    }
    if (s->options.print & 2)
      lsym_log(s, "Time Consumed in symmetry detecting: %f (sec.)\n", seconds_since(start));
  }
  // Taken out before the record is freed; the result outlives it and belongs to the caller.
  SymInfo *info = s->info;
  lsym_release_search(s);
  std::free(s);
  if (error) *error = rc;
  return info;
}

// Failures come back two ways. A null return has its reason in *err and leaves *rc untouched; a
// set-up error goes to *rc with a non-null record, which must still go to lsym_finish_search to be
// freed.
SymSearch *lsym_open_search(ZQmodel *model, int *err, int *rc) {
  *err = 0;
  if (!model) {
    *err = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  // Zeroed memory, so pointers are null and counts 0 until the set-up fills them.
  SymSearch *s = static_cast<SymSearch *>(std::calloc(1, sizeof(SymSearch)));
  if (!s) {
    *err = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  *rc = lsym_initialize_sym_search(model, s);
  return s;
}

SymInfo *ZQIsearchSymInfo(ZQmodel *model, int *error) {
  int dummy = 0, rc = 0;
  // lsym_open_search writes *err without testing the pointer, so a caller's null is replaced here.
  int *err = error ? error : &dummy;
  // Read before the set-up, so the logged total includes it.
  const lt_time start = lt_get_cputime();
  SymSearch *s = lsym_open_search(model, err, &rc);
  if (!s) return nullptr;
  return lsym_finish_search(s, rc, start, err);
}

// Symmetry detection: records and internal entry points of the search for
// column permutations that map a model onto itself.
//
// A model becomes a vertex-coloured graph (columns, rows and one vertex per
// distinct coefficient value of a column); the colour partition is refined
// to an equitable one and a partition-backtrack search enumerates the
// automorphisms of the graph. The result, `SymInfo` (the public
// `ZQsymInfo`), holds the orbits of all vertices with the column orbits
// first and the generators found, each as a permutation of the columns. The
// branch and bound uses it for orbital fixing and symmetry-breaking cuts
// (sym_bnb.h).
#pragma once

#include <climits>

#include "foundation/lt_time.h"
#include "tarvo.h"

struct ZQmodel;

// ---------------------------------------------------------------------------
// Result of one search (owned by its caller; freed by ZQIdeleteSymInfo).
struct ZQsymInfo {
  // --- Orbits of all vertices, column orbits first ---
  int *orbit_members;       // [N] all vertices, orbit after orbit
  int *orbit_start;         // [N + 1] offset of each orbit; entry num_orbits is N
  int largest_orbit_start;  // offset of the largest column orbit (first among equals)
  int largest_orbit_size;   // its size (0 without column orbits)
  int num_orbits;           // orbits of all vertices
  int num_col_orbits;       // column orbits (orbits 0 .. num_col_orbits-1)
  int num_int_orbits;       // column orbits of 'B' or 'I' columns
  int *theta;               // [N] smallest member of each vertex's orbit
  // --- Generators ---
  int *generators;          // [gen_capacity * n] images of the columns, one block each
  int gen_capacity;         // generators that fit
  int num_generators;       // generators stored
  // --- Origin ---
  ZQmodel *model;           // model the search was asked about
  int nverts;               // N of the searched graph (0 until the arrays exist)
  int ncols;                // columns of the searched model
  int presolved;  // 1 when a presolved copy was searched (its columns are not the model's)
};
using SymInfo = ZQsymInfo;

// Settings of one search.
struct SymOptions {
  // --- Kind of search ---
  int level;           // ZQ_IPARAM_FIND_SYMMETRY_LEVEL (-1 taken as 0)
  int presolve;        // 1: search a presolved copy (levels 1, 3, 5)
  int orbit_only;      // 1: stop after the root refinement (levels 0, 1)
  int first_gen_only;  // 1: stop at the first generator (levels 4, 5)
  // --- Tolerances ---
  double value_tol;    // 1e-5: values within it are equal
  double inv_tol;      // 1e-8: tolerance of the per-level invariants (all 0 here)
  // --- Output ---
  int print;  // ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL bits: 2 log, 4 times, 8 orbit file, 32 graph
              // file
  // --- Fixed choices of the search ---
  int keep_singletons;  // 0
  int canonical;        // 0: automorphisms only
  int invariant_mode;   // 0: constant invariant
  int cell_rule;        // 1: smallest cell, or the tracked piece of the individualised cell
  // --- Limits ---
  lt_time start_time;  // the time limit counts from here
  double time_limit;   // ZQ_DPARAM_MIP_TIMLIM (negative: none)
  int gen_step;        // 20 generator slots per growth
  int leaf_limit;      // 10000 leaves at most
};

// The coloured graph.
struct SymGraph {
  // --- Sizes ---
  int nverts;   // N = n + m + k
  int nedges;   // undirected edges
  int nvalues;  // k value vertices
  int ncols;    // n
  int nrows;    // m
  // --- Adjacency ---
  int *adj;           // [2 * nedges] neighbours, vertex after vertex
  int *adj_start;     // [N + 1] slice bounds of each vertex in adj
  double *values;     // [k] value of each value vertex
  double graph_time;  // CPU seconds spent building it
};

// Sort record of the colour partition (also scratch of the refinement).
struct SymSorter {
  int id;          // vertex
  int key_class;   // class key
  int key_degree;  // degree key
  double key1;     // value keys
  double key2;
  double key3;
  double key4;
};

// One non-singleton cell of the current partition.
struct SymCell {
  int size;   // vertices
  int start;  // first position
  int next;   // next cell id in the list, -1 at the end
  int prev;   // previous cell id, -1 at the head
};

// Number of stored (fixed points, minimum representatives) slot pairs.
enum { SYM_SLOTS = 10 };

// Work record of one search.
struct SymSearch {
  // --- Links ---
  SymOptions options;   // settings
  SymInfo *info;        // result being filled
  SymGraph graph;       // the graph
  ZQmodel *model;       // model asked about
  ZQmodel *work_model;  // model searched (the model or its presolved copy)
  ZQmodel *copy;        // presolved copy owned by the search, or null
  int mip_active;       // the model is inside a MIP solve
  char msg[256];        // log line buffer
  // --- Partition ---
  int N;         // vertices
  int ncells;    // cells at the current level
  int level;     // current level
  int *lab;      // [N] vertex at each position
  int *pos;      // [N] position of each vertex
  int *cellend;  // [N] level of the boundary after each position, INT_MAX none
  // --- Root copy ---
  int *root_lab;      // [N] lab after the root refinement
  int *root_cellend;  // [N] cellend after the root refinement
  // --- Refinement ---
  int *queue;          // [N] start positions of refiners
  int queue_len;       // entries in the queue
  int *queue_pos;      // [N] queue index of a position, -1 not queued
  int *cell_of;        // [N] cell id of each vertex, -1 alone
  SymCell *cells;      // [N] records by id
  int cell_head;       // first cell id, -1 none
  int cell_tail;       // last cell id, -1 none
  int next_cell_id;    // next free id
  int rebuild_cells;   // 1: rebuild the list at the next refinement
  int *nbr_count;      // [N] neighbour count per vertex
  int *touched;        // [N] mark per cell id
  int *touched_list;   // [N] touched cell ids
  int touched_count;   // entries of touched_list
  int *touch_lo;       // [N] per touched cell id: first and last position of
  int *touch_hi;       //     its vertices with a neighbour in the refiner
  int *new_starts;     // [N] starts of the later pieces of one split
  int track_start;     // tracked cell
  int track_size;
  int *singles;        // [N + 1] singleton cells per level
  SymSorter *sort_work;  // [N]
  int *scratch;        // [scratch_cap]
  int scratch_cap;     // 2N
  // --- Search tree ---
  int *chosen;       // [N + 1] vertex tried per level
  int *visited;      // [N + 1] level returned to off the first path
  int *cand;         // [cand_cap] candidate store
  int cand_cap;      // its capacity
  int *cand_first;   // [N + 1] per level
  int *cand_last;    // [N + 1]
  int *cand_next;    // [N + 1]
  int *zeta_lab;     // [N] lab of the first leaf
  int zeta_level;    // its level
  int zeta_set;      // 1 once the first leaf is known
  int *gamma;        // [N] map of the first leaf onto the current leaf
  unsigned char *fix_sets;  // [SYM_SLOTS + 1][N] fixed points per slot (slots 1..10)
  unsigned char *mcr_sets;  // [SYM_SLOTS + 1][N] minimum representatives per slot
  int stored;               // slots in use
  // --- Statistics (CPU seconds; taken only with print bit 4) ---
  double t_partition;  // initial partition
  double t_tree;       // search tree
  double t_ref[7];     // cell list set-up/undo, counting set-up/undo, refining, next cell, sorting
  double t_step[18];   // regions of the search loop
  double t_total;      // whole call
};

// ---------------------------------------------------------------------------
// Search entry and set-up.
SymInfo *ZQIsearchSymInfo(ZQmodel *model, int *error);
int lsym_initialize_sym_search(ZQmodel *model, SymSearch *s);
// A search record for the model, set up (*rc the set-up's error); null with
// *err set for a null model or when memory runs out.
SymSearch *lsym_open_search(ZQmodel *model, int *err, int *rc);
// Runs the search on a set-up work record (rc: the set-up's error, which
// skips the search), logs, releases and frees the record; returns the result.
SymInfo *lsym_finish_search(SymSearch *s, int rc, lt_time start, int *error);
int lsym_generate_graph(SymSearch *s);
int lsym_allocate_search_memory(SymSearch *s);
int lsym_initialize_partition(SymSearch *s);
// A start partition coarser than the search's whatever the bounds and
// column types: columns by degree and cost only (costs apart across a gap
// of four times the value tolerance), rows and value vertices as in the
// search.
// 1 when a cost is not finite (no partition is laid out), else 0.
int lsym_initialize_boundless_partition(SymSearch *s);
// The result arrays of a search of s->graph.nverts vertices (identity theta).
int lsym_allocate_info_arrays(SymSearch *s);
// Time limit and interrupt: 0 to go on, else 2017 or 2023.
int lsym_poll_limits(SymSearch *s);
// The search of a nested solve's model: its result, with the refinement of
// its graph kept for the next model of that graph (sym_nested.cpp).
SymInfo *lsym_search_nested(ZQmodel *model, int *error);
// Drops the kept graph of this thread.
void lsym_forget_known_graph();
void lsym_release_search(SymSearch *s);
// Logs a line through the model's log callback (nothing without one).
void lsym_log(const SymSearch *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Refinement.
// The linked list of non-singleton cells and the queue of refiner cells.
void lsym_cell_unlink(SymSearch *s, int c);
void lsym_cell_append(SymSearch *s, int c, int start, int size);
// The list step of lsym_cell_append alone, for a piece whose vertices
// already carry the id c.
void lsym_cell_link(SymSearch *s, int c, int start, int size);
void lsym_enqueue(SymSearch *s, int start);
int lsym_refine(SymSearch *s, int v);
void lsym_distinguish_v(SymSearch *s, int v);
int lsym_refine_cell(SymSearch *s, int qidx, int start);
void lsym_initialize_refining_information(SymSearch *s);
void lsym_initialize_connected_cells_information(SymSearch *s, int start, int size);
int lsym_update_next_splitted_cell(SymSearch *s, int fallback);
int lsym_get_min_splitted_cell(const SymSearch *s);
int lsym_compare_sorter_ivalue1(const void *a, const void *b);
int lsym_compare_int(const void *a, const void *b);
// CPU seconds for the detailed timers, 0 unless print bit 4 asks for them.
inline double lsym_clock(const SymSearch *s) {
  return (s->options.print & 4) ? lt_tic_cputime() : 0.0;
}
// Size of the cell starting at position p at the current level.
int lsym_cell_size_at(const SymSearch *s, int p);

// Search tree.
int lsym_search_tree(SymSearch *s);
void lsym_initialize_theta(SymSearch *s);
void lsym_update_zeta(SymSearch *s);
int lsym_compare_gamma_g(SymSearch *s);
int lsym_update_store_gamma(SymSearch *s, int slot);
void lsym_update_store_partition(SymSearch *s, int c, int slot);
int lsym_gamma_finer_than_theta(const SymSearch *s);
int lsym_update_theta(SymSearch *s);
int lsym_check_v_in_phi(const SymSearch *s, int slot);
void lsym_update_next_splitted_cell_omega(SymSearch *s, int slot);
int lsym_par_in_P(const SymSearch *s);

// Results, queries and files.
void ZQIdeleteSymInfo(SymInfo **info);
void lsym_get_orbit_info(SymSearch *s);
int ZQIgetNumberOfOrbits(const SymInfo *info);
int ZQIgetNumberOfIntOrbits(const SymInfo *info);
int ZQIgetNumberOfGenerators(const SymInfo *info);
int ZQIgetOrbitFirstIndex(const SymInfo *info, int k);
int ZQIgetGenerator(const SymInfo *info, int k, int *out);
int ZQIgetOrbitInfo(const SymInfo *info, int *work, int work_len, int k, int *members, int *size,
                    int *kind);
int ZQIgetOrbitType(const SymInfo *info, int k, int *work, int work_len, int *kind);
int ZQIgetStabilizerOrbits(const SymInfo *info, const int *fixed, int nfixed, int *work,
                           int work_len, int *members, int *starts, int *count);
int ZQIcheckLexicoMin(const SymInfo *info, const int *verts, int count);
int lsym_gcd(int a, int b);
void lsym_write_orbit_file(SymSearch *s);
void lsym_write_graph_file(SymSearch *s);
// The model's file name with its extension (after the last '.' of the base
// name) replaced by ext, or "model" + ext when it has none.
void lsym_file_name(const ZQmodel *model, const char *ext, char *out, int out_len);

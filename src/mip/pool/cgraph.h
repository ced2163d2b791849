// The conflict graph over columns and their complements.
//
// For a model of n columns the graph has 2n literals: literal j (j < n) is
// "column j is 1", literal j + n is "column j is 0". An edge joins two
// literals that cannot both hold. Presolve builds the graph from set, GUB and
// plant-location rows and from probing, the branch and bound adds what
// probing and strong branching find, and bound tightening fixes every literal
// that conflicts with a fixed one.
//
// Adjacency lists are intrusive chains in three flat int arrays: an undirected
// edge takes one slot in each endpoint's chain, new slots go to the head of a
// chain, and slots freed by deletions are reused from a stack, so adding and
// removing edges allocates nothing until the capacity (grown by half plus
// 1000 edges) is exceeded. Whoever creates a graph owns it.
#pragma once

struct cgraph {
  // Size.
  int n;          // columns; the graph has 2n literals
  int maxedges;   // edge capacity; slot arrays hold 2 * maxedges + 1 entries
  // Slots.
  int *target;    // [slots] literal the slot points to
  int *next;      // [slots] next slot of the same chain, -1 at the end
  int *head;      // [2n] first slot of each literal's chain, -1 when empty
  int *freestack; // [slots] slots given back by deletions
  int nfree;      // entries on the free stack
  int used;       // high-water mark: slots 0 .. used - 1 were handed out
};

// Ascending comparison of two ints (qsort), used on the free stack.
int compare_int(const void *a, const void *b);

cgraph *cgraph_create(int n, int maxedges);
void cgraph_destroy(cgraph **handle);
// 1 added, 0 refused (literal outside the graph, limit reached, growth
// failed), 2 when dupcheck is set and the edge exists already.
int cgraph_add_edge(cgraph *g, int a, int b, int dupcheck, int limit);
int cgraph_exsist_egde(const cgraph *g, int a, int b);
int cgraph_delete_egde(cgraph *g, int a, int b);
void cgraph_delete_vertex(cgraph *g, int a, int both);
int cgraph_get_adj_edges(const cgraph *g, int a, int *count, int *list);
void cgraph_get_prt_adj_edges(cgraph *g, int a, int *head, int **next, int **target);
// Live slots: twice the number of stored edges.
int cgraph_num_egdes(const cgraph *g);
int cgraph_resize_max_edges(cgraph *g, int maxedges);
void cgraph_fit_current_size(cgraph *g);
int cgraph_copy(cgraph *dst, const cgraph *src, const int *map, int usemap);

// The weighted graph of the multilevel block finder and the operations of
// its partitioning: coarsening by heavy-edge matching, graph-growing initial
// bisection, Kernighan-Lin refinement with gain buckets, recursive k-way
// partition, the final part labels and the vertex separator that turns a
// partition into blocks with a linking block 0. Only the block finder and
// its tests use these; the finder itself is declared in decomp/block_gp.h.
#pragma once

#include <memory>
#include <vector>

struct RG;

// One graph of the hierarchy. Each edge is stored once from each end;
// vertex v's entries are xadj[v] .. xadj[v] + deg[v] - 1. A graph owns its
// coarser graph and its two children, never its finer graph or parent.
struct GPGraph {
  int tvwgt = 0;                    // total vertex weight
  int nvtxs = 0;                    // vertices; every vertex array has this length
  int nedges = 0;                   // edges; the adjacency holds 2 * nedges entries
  std::vector<int> ewgt;            // [2 * nedges] weight of each adjacency entry
  std::vector<int> vwgt;            // weight of each vertex
  std::vector<int> xadj;            // first adjacency entry of each vertex
  std::vector<int> adjncy;          // [2 * nedges] neighbour of each adjacency entry
  std::vector<int> deg;             // adjacency entries of each vertex
  std::vector<int> match;           // partner in the current matching (itself when unmatched)
  std::vector<int> cmap;            // vertex of the coarser graph holding the vertex
  std::vector<int> sub_index;       // index inside its side's child graph after a split
  std::vector<int> premap;          // vertex of the pre-matched graph holding the vertex
  std::vector<int> where;           // side 0/1 after a bisection; part 1.. after labelling
  std::unique_ptr<GPGraph> coarser; // next coarser graph (owned)
  GPGraph *finer = nullptr;         // graph this one was coarsened from (not owned)
  std::unique_ptr<GPGraph> left;    // child of side 0 after a split (owned)
  std::unique_ptr<GPGraph> right;   // child of side 1 after a split (owned)
  GPGraph *parent = nullptr;        // graph this child was split from (not owned)
};

// Matching, bisection and refinement variants; the block finder uses the
// heavy-edge matching, graph growing and weighted refinement.
constexpr int kGpMatchRandom = 0, kGpMatchHeavyEdge = 1;
constexpr int kGpInitGrowing = 1;
constexpr int kGpRefineUnit = 0, kGpRefineWeighted = 1;

// Sizes every array (contents undefined) and stores the counts; throws
// std::bad_alloc when memory is short.
void ZQgpMallocGraph(GPGraph *g, int tvwgt, int nvtxs, int nedges);
// Copies the adjacency and the weights; 2015 unless the counts agree.
int ZQgpCopyGraph(const GPGraph &src, GPGraph *dst);
// Mode 0: g2 becomes a copy of g1 and g1.premap the identity; else 2012.
int ZQgpPreMatch(int mode, GPGraph *g1, GPGraph *g2);
// Recursive bisection of g into nparts parts (a power of two), leaving the
// tree of child graphs under g with each graph's sides in `where`.
int ZQgpK_WayPartition(RG *rg, GPGraph *g, int nparts, int matchmode, int initmode,
                       int refinemode);
// One multilevel bisection of g; g.where holds the sides afterwards.
int ZQgpPartition(RG *rg, GPGraph *g, int matchmode, int initmode, int refinemode);
int ZQgpCoarsening(RG *rg, GPGraph *g, GPGraph **coarsest, int matchmode);
int ZQgpMatching(RG *rg, GPGraph *g, int matchmode);
int ZQgpConstructCoarserGraph(GPGraph *g);
// Fisher-Yates shuffle drawing from the generator.
void ZQgpRandSequence(RG *rg, int *values, int count);
// Leaves of the child tree; 2015 for a graph with exactly one child.
int ZQgpCheckGraphChild(const GPGraph &g, int *count);
// Part numbers 1 .. nparts into g.where from the child tree.
int ZQgpGetPartition(GPGraph *g, int nparts);
// g1.where[v] = g2.where[g1.premap[v]].
void ZQgpPostMatch(GPGraph *g1, const GPGraph &g2);

// Initial bisection of the coarsest graph and its refinement.
int ZQgpBisection(RG *rg, GPGraph *g, int initmode, int refinemode);
int ZQgpGGp(RG *rg, GPGraph *g, int mode);
int ZQgpUncoarsening(GPGraph *coarsest, int refinemode);
int ZQgpKLOneChange(GPGraph *g, int mode);
// Cut weight of the bisection in g.where (each edge once).
long long gp_cut_weight(const GPGraph &g);

// Vertex separator of a labelled graph: vertices whose removal leaves no
// edge between two different parts get part 0 in g.where. 2015 when the
// count buckets fall out of step.
int gp_vertex_separator(GPGraph *g);

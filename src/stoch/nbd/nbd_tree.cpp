// The nested Benders tree: levels from the stage-aggregation scheme, one
// node per event-tree node at the first stage of a level with its covered
// descendants in local order (stage by stage, by node number), buckets of
// children, the chains of the levels and the node programs. Nodes of a
// sharing level use one program that moves from node to node; a node whose
// covered subtree differs in shape from the level head's gets a program of
// its own, since a moved program keeps its layout.
#include <algorithm>
#include <new>

#include "model/model_access.h"
#include "stoch/event_tree.h"
#include "stoch/nbd/nbd.h"
#include "stoch/stoc_info.h"

namespace {

// Node numbers run stage by stage, so applying this to both ends of a half-open node range [a, b)
// gives the half-open range of their children. The end b may equal the total node count, so
// childStart must be readable there too.
int child_of(const SPEventTree &ev, int a) { return ev.childStart[static_cast<size_t>(a)]; }

// Levels, flags and bucket sizes.
int alloc_levels(SPData *d, NBDTree *t) {
  const SPCore &c = d->core;
  const SPEventTree &ev = d->stoc;
  const int T = c.numStages;
  t->levelFlags.assign(static_cast<size_t>(T) + 1, 0);
  t->bucketSize.assign(static_cast<size_t>(T), 0);
  t->bucketRatio.assign(static_cast<size_t>(T), 0.0);
  t->levelStart.assign(static_cast<size_t>(T) + 1, 0);
  // The extreme start values make the first max and min taken for a level replace them; new_node
  // sets the last level's pair to 0.
  t->maxChildren.assign(static_cast<size_t>(T), -2147483647 - 1);
  t->minChildren.assign(static_cast<size_t>(T), 2147483647);
  t->levelHead.assign(static_cast<size_t>(T), nullptr);
  t->relOptTol = d->spPam->stoc_relopttol, t->absOptTol = d->spPam->stoc_absopttol;
  std::vector<int> span(static_cast<size_t>(T), 0);
  for (int k = 0; k < std::min(T, ev.aggSchemeLen); ++k) span[static_cast<size_t>(k)] = ev.aggScheme[static_cast<size_t>(k)];
  // A missing, zero or negative span counts as one stage, so the loop below advances at each step
  // and needs at most T levels.
  auto width = [&](int k) { return k < T && span[static_cast<size_t>(k)] > 0 ? span[static_cast<size_t>(k)] : 1; };
  // With 5 stages and the scheme 2, 2 the starts become 0, 2, 4, then 5 as the closing entry:
  // three levels, the last one stage wide by default.
  int o = width(0), j = 1;
  while (o < T) t->levelStart[static_cast<size_t>(j)] = o, o += width(j), ++j;
  t->levelStart[static_cast<size_t>(j)] = T;
  t->nLevels = j;
  // The last span reached past the horizon: 5 stages with the scheme 2, 4 end at o = 6.
  if (o > T) return ZQERR_INTERNAL_ERROR;
  int a = 0, b = 1;
  for (int k = 0; k + 1 < t->nLevels; ++k) {
    for (int s = t->levelStart[static_cast<size_t>(k)]; s < t->levelStart[static_cast<size_t>(k) + 1]; ++s)
      a = child_of(ev, a), b = child_of(ev, b);
    t->maxChildren[static_cast<size_t>(k)] = std::max(t->maxChildren[static_cast<size_t>(k)], b - a);
    t->minChildren[static_cast<size_t>(k)] = std::min(t->minChildren[static_cast<size_t>(k)], b - a);
  }
  const int p = d->spPam->stoc_bucket_size;
  // A positive parameter is used as it is but never below 2. A negative one scales with the child
  // counts: 2000 children give 2000 / 64 + 1 = 32 per bucket, 100 give 7. The largest value found
  // over the levels serves them all.
  int v = std::max(p, 2);
  if (p < 0)
    for (int k = 0; k + 1 < t->nLevels; ++k) {
      const int n = t->minChildren[static_cast<size_t>(k)];
      if (n >= 1000) v = std::max(v, n / 64 + 1);
      else if (n >= 500) v = std::max(v, n / 32 + 1);
      else if (n >= 100) v = std::max(v, n / 16 + 1);
    }
  for (int k = 0; k < T; ++k)
    if (t->bucketSize[static_cast<size_t>(k)] == 0 && t->bucketRatio[static_cast<size_t>(k)] == 0) t->bucketSize[static_cast<size_t>(k)] = v;
  // Scheme entries past the last level formed had no stage left to cover; one warning is enough,
  // whatever their number.
  for (int k = t->nLevels; k < T; ++k)
    if (span[static_cast<size_t>(k)] != 0) {
      sp_log(d, 1, "\nWarning: ignoring existing data beyond aggregate stage %d", k);
      break;
    }
  for (int k = 0; k + 1 < t->nLevels; ++k) t->levelFlags[static_cast<size_t>(k)] |= NBD_HAS_NEXT;
  const int B = d->spPam->stoc_share_begstage;
  if (B >= 0 && t->nLevels >= 2) {
    // The search starts at level 1, so the root's level is never marked. With starts 0, 2, 4, 5 a
    // begin stage of 0 to 3 selects level 1, while stage 4 selects the last level, which this loop
    // leaves to the line below.
    int e = 1;
    while (e < t->nLevels && !(B < t->levelStart[static_cast<size_t>(e) + 1])) ++e;
    if (e >= t->nLevels) e = t->nLevels - 1;
    for (int k = e; k + 1 < t->nLevels; ++k) t->levelFlags[static_cast<size_t>(k)] |= 0x880;
  }
  // On a level this flag means that its nodes share programs: assign_models reads it so, and both
  // passes skip handing on a basis there.
  t->levelFlags[static_cast<size_t>(t->nLevels) - 1] |= NBD_SETTLED;
  for (int k = 0; k < t->nLevels; ++k)
    sp_log(d, 1, (t->levelFlags[static_cast<size_t>(k)] & NBD_SETTLED) ? "Stage-%d spans time periods %d-%d (s)\n"
                                                                      : "Stage-%d spans time periods %d-%d\n",
           k, t->levelStart[static_cast<size_t>(k)], t->levelStart[static_cast<size_t>(k) + 1] - 1);
  return 0;
}

NBDNode *new_node(SPData *d, NBDTree *t, int n, int L, int *first, int *end, int *error) {
  const SPEventTree &ev = d->stoc;
  const SPCore &c = d->core;
  NBDNode *q = new NBDNode();
  q->node = n, q->level = L;
  q->nStages = t->levelStart[static_cast<size_t>(L) + 1] - t->levelStart[static_cast<size_t>(L)];
  // The passes divide a child's probability by its parent's to weight its cost, so both must be on
  // the same scale.
  if ((*error = ZOV_getProbabilityByNode(&c, &d->stoc, n, &q->prob))) return q;
  // [a, b) holds the covered nodes of the current stage. It starts as n alone, and after the last
  // covered stage it has moved on to the first stage of the next level, which makes it the range
  // of n's children.
  int a = n, b = n + 1, size = 0;
  const int s0 = t->levelStart[static_cast<size_t>(L)];
  for (int s = 0; s < q->nStages; ++s) {
    for (int w = a; w < b; ++w) {
      t->localIndex[static_cast<size_t>(w)] = static_cast<int>(q->covered.size());
      t->coverOf[static_cast<size_t>(w)] = q;
      q->covered.push_back(w);
    }
    size += (b - a) * c.stageCols[static_cast<size_t>(s0 + s)];
    a = child_of(ev, a), b = child_of(ev, b);
  }
  // The flags are copied, so alloc_levels must have finished them before the first node is made.
  q->flags = t->levelFlags[static_cast<size_t>(L)];
  q->printLevel = d->spPam->stoc_print_level;
  if (L + 1 >= t->nLevels) {
    t->maxChildren[static_cast<size_t>(L)] = t->minChildren[static_cast<size_t>(L)] = 0;
    *first = *end = -1;
    return q;
  }
  *first = a, *end = b;
  const int nChildren = b - a;
  int l = t->bucketSize[static_cast<size_t>(L)];
  if (l == 0) {
    const double x = t->bucketRatio[static_cast<size_t>(L)];
    l = x == 0 ? 1 : std::max(1, static_cast<int>(nChildren / (size * x)));
  }
  // Rounds up: 10 children in buckets of 4 give 3 buckets with starts 0, 4, 8, 10. The closing
  // entry is written separately because the last bucket may be short.
  q->nBuckets = (nChildren - 1) / l + 1;
  q->bucketStart.resize(static_cast<size_t>(q->nBuckets) + 1);
  for (int i = 0; i < q->nBuckets; ++i) q->bucketStart[static_cast<size_t>(i)] = i * l;
  q->bucketStart[static_cast<size_t>(q->nBuckets)] = nChildren;
  // Zero makes the passes add a first cut for the bucket whatever its gap.
  q->bucketHasCut.assign(static_cast<size_t>(q->nBuckets), 0);
  q->children.assign(static_cast<size_t>(nChildren), nullptr);
  return q;
}

// Builds the subtree depth first. After an error the node is still returned and linked to its
// parent, and unfilled child slots stay null, so delete_node can free a half-built tree from the
// root.
NBDNode *new_root(SPData *d, NBDTree *t, int n, int L, int *error) {
  int f = -1, g = -1;
  NBDNode *q = new_node(d, t, n, L, &f, &g, error);
  if (*error || L + 1 >= t->nLevels) return q;
  for (int k = f; k < g && !*error; ++k) {
    NBDNode *ch = new_root(d, t, k, L + 1, error);
    ch->parent = q;
    q->children[static_cast<size_t>(k - f)] = ch;
  }
  return q;
}

// A program for node q (layout only; the program itself is built lazily).
NodeModel *new_model(SPData *d, NBDTree *t, const NBDNode *q) {
  const SPCore &c = d->core;
  NodeModel *m = new NodeModel();
  // The tree's list owns the program; nodes only borrow it, since several may point to the same
  // one.
  t->models.push_back(m);
  m->nSub = static_cast<int>(q->covered.size());
  // Running offsets of each covered node's block: stages of 4 and 3 columns with one and two
  // covered nodes give column starts 0, 4, 7, 10.
  m->colStart.assign(static_cast<size_t>(m->nSub) + 1, 0);
  m->rowStart.assign(static_cast<size_t>(m->nSub) + 1, 0);
  int s = -1;
  for (int i = 0; i < m->nSub; ++i) {
    ZOV_getStageByNode(&c, &d->stoc, q->covered[static_cast<size_t>(i)], &s);
    m->colStart[static_cast<size_t>(i) + 1] = m->colStart[static_cast<size_t>(i)] + c.stageCols[static_cast<size_t>(s)];
    m->rowStart[static_cast<size_t>(i) + 1] = m->rowStart[static_cast<size_t>(i)] + c.stageRows[static_cast<size_t>(s)];
  }
  if (q->nBuckets > 0) m->flags |= NM_LATER;
  // Must be a valid node number even before the program is built, because feasibility_cut looks
  // the owner up in coverOf.
  m->owner = q->node;
  return m;
}

// Whether two nodes of a level cover subtrees of the same shape.
bool same_shape(SPData *d, const NBDNode *a, const NBDNode *b) {
  // The offsets in new_model depend only on the stage sequence of the covered nodes, and the
  // bucket count on the number of children, so these are what is compared.
  if (a->covered.size() != b->covered.size() || a->children.size() != b->children.size()) return false;
  int sa = 0, sb = 0;
  for (size_t i = 0; i < a->covered.size(); ++i) {
    ZOV_getStageByNode(&d->core, &d->stoc, a->covered[i], &sa);
    ZOV_getStageByNode(&d->core, &d->stoc, b->covered[i], &sb);
    if (sa != sb) return false;
  }
  return true;
}

// Programs of one level. A sharing level gives its nodes the program of
// the level head; under the parallel pass the level solved on the worker
// threads instead shares one program per thread, over the same contiguous
// blocks of the level's chain that the pass hands to each thread, so no
// program is ever solved by two threads.
void assign_models(SPData *d, NBDTree *t, int level, int threads) {
  std::vector<NBDNode *> chain;
  for (NBDNode *w = t->levelHead[static_cast<size_t>(level)]; w; w = w->next) chain.push_back(w);
  const bool share = t->levelFlags[static_cast<size_t>(level)] & NBD_SETTLED;
  const bool per_thread = nbd_parallel_tree(t, threads) && level == 1;
  const int blocks = per_thread ? threads : 1, n = static_cast<int>(chain.size());
  int sharing = 0;
  for (int b = 0; b < blocks; ++b) {
    int lo = 0, hi = n;
    // This must be the same split that level_one uses; otherwise two threads could solve one
    // program at the same time.
    if (per_thread) nbd_thread_block(n, blocks, b, &lo, &hi);
    NBDNode *head = lo < hi ? chain[static_cast<size_t>(lo)] : nullptr;
    for (int k = lo; k < hi; ++k) {
      NBDNode *w = chain[static_cast<size_t>(k)];
      // The block's head comes first and fails this test, so its program exists before another
      // node borrows it. Six nodes of one shape give one program and 5 sharing in one block, or
      // three programs and 3 sharing in three blocks.
      if (share && w != head && same_shape(d, head, w)) {
        w->model = head->model, ++sharing;
        continue;
      }
      w->model = new_model(d, t, w);
      if (share && w == head) w->model->flags |= NM_SHARED;
    }
  }
  if (share) sp_log(d, 1, "\nNodes sharing model space: %d", sharing);
}

// Leaves the node's program alone: it may be shared, and ZOV_deleteNBD frees each one once from
// the tree's list.
void delete_node(NBDNode *q) {
  for (NBDNode *c : q->children)
    if (c) delete_node(c);
  delete q->parkedCuts;
  delete q;
}

}  // namespace

// Returns the tree even when error is set, so the caller has to check error and still release what
// was built.
NBDTree *ZOV_newNBDTree(SPData *d, int *error) {
  *error = 0;
  NBDTree *t = new NBDTree();
  try {
    const int total = d->stoc.stageStart[static_cast<size_t>(d->core.numStages)];
    t->localIndex.assign(static_cast<size_t>(total), -1);
    t->coverOf.assign(static_cast<size_t>(total), nullptr);
    if ((*error = alloc_levels(d, t))) return t;
    if (t->levelStart[static_cast<size_t>(t->nLevels)] != d->core.numStages) return *error = ZQERR_INTERNAL_ERROR, t;
    t->root = new_root(d, t, 0, 0, error);
    if (*error) return t;
    // Chains of the levels, in tree order.
    t->levelHead[0] = t->root;
    // Each level is chained across parents from the finished chain above it: if nodes 1 and 2 have
    // children 3, 4 and 5, the chain is 3, 4, 5. The passes and assign_models rely on this order.
    for (int L = 0; L + 1 < t->nLevels; ++L) {
      NBDNode *tail = nullptr;
      for (NBDNode *w = t->levelHead[static_cast<size_t>(L)]; w; w = w->next)
        for (NBDNode *ch : w->children) {
          if (tail) tail->next = ch;
          else t->levelHead[static_cast<size_t>(L) + 1] = ch;
          tail = ch;
        }
    }
    const int T = d->spPam->stoc_num_threads;
    // ZOV_solveNBDNodeMT takes the serial walk unless there are at least T + 1 slots. With one
    // thread the vector stays empty and no times are kept.
    if (T > 1) t->threadWork.assign(static_cast<size_t>(T) + 1, 0.0);
    for (int L = 0; L < t->nLevels; ++L) {
      sp_log(d, 1, "\nStage-%d child nodes: (min,max)= (%d,%d)", L, t->minChildren[static_cast<size_t>(L)],
             t->maxChildren[static_cast<size_t>(L)]);
      assign_models(d, t, L, T);
    }
    d->info.nbdNodeCount = 0;
    for (int L = 0; L < t->nLevels; ++L)
      for (NBDNode *w = t->levelHead[static_cast<size_t>(L)]; w; w = w->next) ++d->info.nbdNodeCount;
    d->info.nodeModelCount = static_cast<int>(t->models.size());
  } catch (const std::bad_alloc &) {
    *error = ZQERR_OUT_OF_MEMORY;
  }
  return t;
}

// Accepts a tree without a root, as left by an early failure, and clears the caller's pointer so
// that a second call does nothing.
void ZOV_deleteNBD(NBD **nbd) {
  if (!nbd || !*nbd) return;
  if (NBDTree *t = (*nbd)->tree) {
    if (t->root) delete_node(t->root);
    for (NodeModel *m : t->models) {
      ZQdeleteModel(&m->zqmodel);
      delete m;
    }
    delete t;
  }
  delete *nbd;
  *nbd = nullptr;
}

// Both assign_models and ZOV_solveNBDNodeMT decide by this test, so the program layout and the
// chosen pass agree as long as they are given the same thread count.
bool nbd_parallel_tree(const NBDTree *t, int threads) { return threads > 1 && t->nLevels == 2; }

// The first n % threads blocks get one node more: 10 nodes on 4 threads give [0,3), [3,6), [6,8),
// [8,10). With fewer nodes than threads the later blocks are empty.
void nbd_thread_block(int n, int threads, int k, int *lo, int *hi) {
  const int q = n / threads, r = n % threads;
  *lo = k * q + std::min(k, r);
  *hi = *lo + q + (k < r ? 1 : 0);
}

// Fails while the program is not built yet, leaving rows and cols untouched. For a shared program
// the figures describe its present state, whichever node it was last set up for.
int ZOV_getNBDNodeModelSize(NBDNode *node, int *rows, int *cols) {
  if (!node || !node->model || !node->model->zqmodel) return ZQERR_ILLEGAL_NULL_POINTER;
  model_get_info(node->model->zqmodel, ZQ_IINFO_NUM_CONS, rows);
  return model_get_info(node->model->zqmodel, ZQ_IINFO_NUM_VARS, cols);
}

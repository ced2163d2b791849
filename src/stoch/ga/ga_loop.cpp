// The evolution of a loaded instance: the generation loop with its stopping
// target, the constrained dominance (feasible before infeasible, smaller
// violation first, then Pareto order of the objectives), the list-based
// non-dominated sort into fronts with crowding distances, the binary
// tournament, the serial selection with migration, the merging of parents
// and children and the choice of the next parents front by front, and the
// population statistics.
#include <algorithm>
#include <cmath>
#include <list>
#include <new>

#include "stoch/ga/ga.h"
#include "tarvo.h"

namespace {

// Index lists with a head node of index -1; nodes go in after a given node.
struct index_list {
  // An embedded sentinel: insertion and removal need no special case for an empty list. The first
  // node points back at it, which is why copying is disabled.
  GAIndexNode head;
  index_list() { head.prev = head.next = nullptr; }
  ~index_list() { clear(); }
  index_list(const index_list &) = delete;
  index_list &operator=(const index_list &) = delete;
  // Returns the new node, so a caller can append in order by passing the last result back in.
  GAIndexNode *insert_after(GAIndexNode *at, int index) {
    GAIndexNode *n = new GAIndexNode();
    n->index = index, n->prev = at, n->next = at->next;
    if (at->next) at->next->prev = n;
    at->next = n;
    return n;
  }
  // Unlinks n and returns the node before it.
  GAIndexNode *remove(GAIndexNode *n) {
    // n must be a real node; the head has no predecessor to link from.
    GAIndexNode *p = n->prev;
    p->next = n->next;
    if (n->next) n->next->prev = p;
    delete n;
    return p;
  }
  void clear() {
    while (head.next) remove(head.next);
  }
  int size() const {
    int c = 0;
    for (GAIndexNode *n = head.next; n; n = n->next) ++c;
    return c;
  }
};

// Random-pivot quicksort of idx[start..end] by key (ascending).
template <class Key>
void quick_sort(RG *rg, std::vector<int> &idx, int start, int end, Key key) {
  while (start < end) {
    // Each partition draws from the generator, so sorting advances the random stream and affects
    // the reproducibility of later draws.
    const int p = ZQgetInt32RV(rg, start, end);
    std::swap(idx[static_cast<size_t>(p)], idx[static_cast<size_t>(end)]);
    const double pv = key(idx[static_cast<size_t>(end)]);
    // Elements start..i are those with keys up to the pivot's. Keys 3, 1, 2 with pivot 2 become 1,
    // 3, 2 in the scan, and the final swap puts the pivot at i + 1 to give 1, 2, 3.
    int i = start - 1;
    for (int j = start; j < end; ++j)
      if (key(idx[static_cast<size_t>(j)]) <= pv) std::swap(idx[static_cast<size_t>(++i)], idx[static_cast<size_t>(j)]);
    std::swap(idx[static_cast<size_t>(i) + 1], idx[static_cast<size_t>(end)]);
    // Only the left part recurses; the right part continues in the loop, starting just after the
    // pivot.
    quick_sort(rg, idx, start, i, key);
    start = i + 2;
  }
}

// Crowding distances of the members (indices into pop).
void crowding(GAInstance *ga, GAPopulation *pop, const std::vector<int> &members) {
  const int c = static_cast<int>(members.size());
  auto ind = [&](int i) -> GAIndividual & { return pop->ind[static_cast<size_t>(i)]; };
  // With one or two members there are no inner neighbours to measure, so all count as maximally
  // spread.
  if (c <= 2) {
    for (int i : members) ind(i).crowding = ga->inf;
    return;
  }
  for (int i : members) ind(i).crowding = 0;
  for (int k = 0; k < ga->nObjs; ++k) {
    // Sorts a copy, because each objective needs its own order of the same members.
    std::vector<int> order = members;
    quick_sort(ga_thread_rg(ga), order, 0, c - 1, [&](int i) { return ind(i).objs[static_cast<size_t>(k)]; });
    ind(order[0]).crowding = ga->inf;
    const double lo = ind(order[0]).objs[static_cast<size_t>(k)], hi = ind(order[static_cast<size_t>(c) - 1]).objs[static_cast<size_t>(k)];
    for (int j = 1; j < c - 1; ++j) {
      GAIndividual &x = ind(order[static_cast<size_t>(j)]);
      // Infinite distances are kept, and an objective with equal extremes is skipped to avoid
      // dividing by zero.
      if (x.crowding == ga->inf || hi == lo) continue;
      // The gap between both neighbours, scaled by the front's range. Values 0, 2, 6, 10 give the
      // second member 6 / 10 = 0.6 and the third 8 / 10 = 0.8.
      x.crowding += (ind(order[static_cast<size_t>(j) + 1]).objs[static_cast<size_t>(k)] -
                     ind(order[static_cast<size_t>(j) - 1]).objs[static_cast<size_t>(k)]) / (hi - lo);
    }
  }
  // Averages over the objectives so that distances do not grow with their number.
  for (int i : members)
    if (ind(i).crowding != ga->inf) ind(i).crowding /= ga->nObjs;
}

// Moves the next front out of R into F (members in reverse joining order).
int build_front(GAInstance *ga, GAPopulation *pop, index_list &R, index_list &F) {
  auto ind = [&](int i) { return &pop->ind[static_cast<size_t>(i)]; };
  // R must not be empty. Its first member only opens the front as a candidate and can still be
  // displaced.
  GAIndexNode *first = R.head.next;
  F.insert_after(&F.head, first->index);
  R.remove(first);
  for (GAIndexNode *p = R.head.next; p;) {
    bool dominated = false;
    for (GAIndexNode *q = F.head.next; q;) {
      int d = 0;
      if (int rc = XSPGA_GetDominator(ga, ind(p->index), ind(q->index), &d)) return rc;
      if (d == 1) {
        // The displaced member goes back to the start of R, behind the cursor p, so it waits for a
        // later front. With objectives 3, 1, 2 the value 3 opens the front, 1 displaces it and 2
        // stays behind, leaving {1} as the front.
        R.insert_after(&R.head, q->index);
        // The successor is read before the node is deleted.
        GAIndexNode *next = q->next;
        F.remove(q);
        q = next;
        continue;
      }
      if (d == -1) {
        dominated = true;
        break;
      }
      q = q->next;
    }
    // Saved first, because a member that joins the front has its node in R deleted.
    GAIndexNode *next = p->next;
    if (!dominated) {
      F.insert_after(&F.head, p->index);
      R.remove(p);
    }
    p = next;
  }
  return 0;
}

std::vector<int> members_of(const index_list &F) {
  std::vector<int> v;
  for (GAIndexNode *n = F.head.next; n; n = n->next) v.push_back(n->index);
  return v;
}

bool stop_reached(GAInstance *ga) {
  // Compared in minimised form. Maximising towards 100 gives t = -100, and the run stops once the
  // stored value is below -100 plus the tolerance. A target of 1e30 or more switches the test off.
  const double t = ga->objDir * ga->objStop;
  const double v = ga->current->ind[0].objs[0];
  return t < 1e30 && v < t + ga->tolZero;
}

// The initial population, decoded, evaluated, ranked and reported.
int first_generation(GAInstance *ga) {
  GAPopulation *cur = ga->current;
  if (int rc = XSPGA_InitPopul(ga, cur)) return rc;
  if (int rc = XSPGA_DecodePopul(ga, cur)) return rc;
  if (int rc = XSPGA_EvalPopul(ga, cur)) return rc;
  if (int rc = XSPGA_CalcStats(ga, cur)) return rc;
  // The first tournament compares crowding distances, so they must exist before selection starts.
  if (int rc = XSPGA_CalcRankCRWD(ga, cur)) return rc;
  XSPGA_PrintProgress(ga, cur);
  return 0;
}

// Children are bred from current, then both are copied into mixed, and only after that is current
// overwritten with the survivors. Reordering the merge and the replacement would lose parents.
int next_generation(GAInstance *ga) {
  if (int rc = XSPGA_Select(ga, ga->current, ga->child)) return rc;
  if (int rc = XSPGA_MutatePopul(ga, ga->child)) return rc;
  if (int rc = XSPGA_DecodePopul(ga, ga->child)) return rc;
  if (int rc = XSPGA_EvalPopul(ga, ga->child)) return rc;
  if (int rc = XSPGA_MixPopul(ga, ga->current, ga->child, ga->mixed)) return rc;
  if (int rc = XSPGA_EvolvePopul(ga, ga->mixed, ga->current)) return rc;
  if (int rc = XSPGA_CalcStats(ga, ga->current)) return rc;
  XSPGA_PrintProgress(ga, ga->current);
  // Keeps the output files up to date after each generation, even if the run is stopped later.
  for (FILE *f : ga->streams)
    if (f) std::fflush(f);
  return 0;
}

}  // namespace

int XSPGA_SolveLoop(GAInstance *ga) {
  if (!ga || !ga->current) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    if (int rc = first_generation(ga)) return rc;
    // The initial population counts as generation 1, so a limit of 1 evaluates only that one. The
    // target is first tested after generation 2.
    for (int g = 2; g <= ga->nGen; ++g) {
      if (int rc = next_generation(ga)) return rc;
      if (stop_reached(ga)) break;
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (ga->printLevel > 0) XSPGA_Log(ga, 1, "\n\nEvolution completed...");
  return 0;
}

int XSPGA_GetDominator(GAInstance *ga, const GAIndividual *a, const GAIndividual *b, int *result) {
  if (!ga || !a || !b || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  const double ia = a->infeas, ib = b->infeas;
  // Infeasibilities are negative, so the larger one is nearer to feasible: -0.1 beats -2 whatever
  // the objectives are.
  if (ia < 0 && ib < 0) {
    *result = ia > ib ? 1 : ia < ib ? -1 : 0;
    return 0;
  }
  if (ia < 0 && ib == 0) return *result = -1, 0;
  if (ia == 0 && ib < 0) return *result = 1, 0;
  // Both are feasible here. (1, 5) dominates (2, 5), while (1, 5) and (2, 3) each win once and
  // give 0. Equal points also give 0.
  bool better = false, worse = false;
  for (int k = 0; k < ga->nObjs; ++k) {
    const double x = a->objs[static_cast<size_t>(k)], y = b->objs[static_cast<size_t>(k)];
    if (x < y) better = true;
    else if (x > y) worse = true;
  }
  *result = better && !worse ? 1 : worse && !better ? -1 : 0;
  return 0;
}

const GAIndividual *XSPGA_DoTournament(GAInstance *ga, RG *rg, const GAIndividual *a, const GAIndividual *b,
                                       int *error) {
  int d = 0;
  const int rc = !a || !b ? ZQERR_ILLEGAL_NULL_POINTER : XSPGA_GetDominator(ga, a, b, &d);
  if (error) *error = rc;
  if (rc) return nullptr;
  if (d == 1) return a;
  if (d == -1) return b;
  // Without dominance the less crowded individual wins, which keeps the front spread out. The
  // generator is used only on a full tie, for instance between two infinite distances.
  if (a->crowding > b->crowding) return a;
  if (a->crowding < b->crowding) return b;
  return ZQgetDoubleRV(rg) <= 0.5 ? a : b;
}

int XSPGA_CalcRankCRWD(GAInstance *ga, GAPopulation *pop) {
  if (ga->printLevel > 1) XSPGA_Log(ga, 1, "\nRanking population individuals...");
  const int P = static_cast<int>(pop->ind.size());
  index_list R, F;
  GAIndexNode *tail = &R.head;
  // Appending at the tail makes R start in index order.
  for (int i = 0; i < P; ++i) tail = R.insert_after(tail, i);
  for (int k = 1; R.head.next; ++k) {
    // A single leftover needs no comparisons and is a front of its own.
    if (!R.head.next->next) {
      GAIndividual &x = pop->ind[static_cast<size_t>(R.head.next->index)];
      x.front = k, x.crowding = ga->inf;
      break;
    }
    if (int rc = build_front(ga, pop, R, F)) return rc;
    const std::vector<int> members = members_of(F);
    for (int i : members) pop->ind[static_cast<size_t>(i)].front = k;
    crowding(ga, pop, members);
    // The next front starts from an empty list; leftovers would be ranked twice.
    F.clear();
  }
  return 0;
}

int XSPGA_EvolvePopul(GAInstance *ga, GAPopulation *mixed, GAPopulation *cur) {
  const int P = static_cast<int>(cur->ind.size());
  index_list R, F;
  GAIndexNode *tail = &R.head;
  for (int i = 0; i < static_cast<int>(mixed->ind.size()); ++i) tail = R.insert_after(tail, i);
  int n = 0;
  for (int k = 1; n < P && R.head.next; ++k) {
    if (int rc = build_front(ga, mixed, R, F)) return rc;
    std::vector<int> members = members_of(F);
    const int size = static_cast<int>(members.size());
    // Whole fronts are taken while they fit. Distances are computed after copying, on the new
    // slots in cur.
    if (n + size <= P) {
      std::vector<int> range;
      for (int i : members) {
        XSPGA_CloneIndiv(ga, &mixed->ind[static_cast<size_t>(i)], &cur->ind[static_cast<size_t>(n)]);
        cur->ind[static_cast<size_t>(n)].front = k;
        range.push_back(n++);
      }
      crowding(ga, cur, range);
    } else {
      // The front that no longer fits is cut by crowding. With 80 of 100 places filled and a front
      // of 30, the 20 with the largest distances survive. The distances must be set before
      // cloning, which copies them along.
      crowding(ga, mixed, members);
      quick_sort(ga->rg, members, 0, size - 1, [&](int i) { return mixed->ind[static_cast<size_t>(i)].crowding; });
      for (int j = size - 1; j >= 0 && n < P; --j, ++n) {
        XSPGA_CloneIndiv(ga, &mixed->ind[static_cast<size_t>(members[static_cast<size_t>(j)])], &cur->ind[static_cast<size_t>(n)]);
        cur->ind[static_cast<size_t>(n)].front = k;
      }
    }
    F.clear();
  }
  return 0;
}

// Swapping slot i with a random slot from i to the end gives a uniform shuffle. Each individual
// occurs once per permutation and so enters two tournaments per generation.
void ga_shuffle_permutations(GAInstance *ga) {
  const int P = ga->popSize;
  for (std::vector<int> *perm : {&ga->perm1, &ga->perm2}) {
    for (int i = 0; i < P; ++i) (*perm)[static_cast<size_t>(i)] = i;
    for (int i = 0; i < P; ++i) std::swap((*perm)[static_cast<size_t>(i)], (*perm)[static_cast<size_t>(ZQgetInt32RV(ga->rg, i, P - 1))]);
  }
}

// Children j .. j + 3 from two pairs of tournaments over each permutation.
int ga_select_block(GAInstance *ga, RG *rg, GAPopulation *parents, GAPopulation *children, int j) {
  auto at = [&](const std::vector<int> &perm, int k) { return &parents->ind[static_cast<size_t>(perm[static_cast<size_t>(k)])]; };
  for (int half = 0; half < 2; ++half) {
    const std::vector<int> &perm = half == 0 ? ga->perm1 : ga->perm2;
    int rc = 0;
    const GAIndividual *a = XSPGA_DoTournament(ga, rg, at(perm, j), at(perm, j + 1), &rc);
    if (rc) return rc;
    const GAIndividual *b = XSPGA_DoTournament(ga, rg, at(perm, j + 2), at(perm, j + 3), &rc);
    if (rc) return rc;
    // The first half fills children j and j + 1, the second j + 2 and j + 3. Blocks starting at
    // different multiples of four thus write disjoint children.
    GAIndividual *c1 = &children->ind[static_cast<size_t>(j + 2 * half)], *c2 = &children->ind[static_cast<size_t>(j + 2 * half + 1)];
    if ((rc = XSPGA_DoCrossOver(ga, rg, a, b, c1, c2))) return rc;
  }
  return 0;
}

int XSPGA_Select_st(GAInstance *ga, GAPopulation *parents, GAPopulation *children) {
  const int P = ga->popSize;
  // A population of 40 with probability 0.25 gives ceil(10) - 1 = 9 migrants; a probability of 0
  // gives none.
  const int m = std::max(0, static_cast<int>(std::ceil(P * ga->migrateProb)) - 1);
  // Migrants replace parents from the end, where XSPGA_EvolvePopul puts the last fronts it
  // accepted.
  for (int k = 0; k < m && k < P; ++k)
    if (int rc = XSPGA_InitIndivRandom(ga, ga->rg, &parents->ind[static_cast<size_t>(P - 1 - k)])) return rc;
  if (ga->printLevel > 1) XSPGA_Log(ga, 1, "\nTournament selection...");
  ga_shuffle_permutations(ga);
  // The population size is a multiple of four, so these blocks cover it completely.
  for (int j = 0; j + 3 < P; j += 4)
    if (int rc = ga_select_block(ga, ga->rg, parents, children, j)) return rc;
  return 0;
}

int XSPGA_MixPopul_st(GAInstance *ga, GAPopulation *cur, GAPopulation *children, GAPopulation *mixed) {
  ++cur->generation;
  if (ga->printLevel > 1) XSPGA_Log(ga, 1, "\nMerging two populations into a new...");
  const int P = ga->popSize;
  // Parents take the first half of mixed and children the second, so mixed needs room for 2 * P
  // individuals.
  for (int i = 0; i < P; ++i) {
    XSPGA_CloneIndiv(ga, &cur->ind[static_cast<size_t>(i)], &mixed->ind[static_cast<size_t>(i)]);
    XSPGA_CloneIndiv(ga, &children->ind[static_cast<size_t>(i)], &mixed->ind[static_cast<size_t>(P + i)]);
  }
  return 0;
}

int XSPGA_CalcStats(GAInstance *ga, GAPopulation *pop) {
  if (ga->printLevel > 3) XSPGA_Log(ga, 1, "\nCalculating population stats...");
  const int P = static_cast<int>(pop->ind.size());
  double fworst = -1e30;
  for (const GAIndividual &x : pop->ind)
    if (x.infeas == 0) fworst = std::max(fworst, x.objs[0]);
  // No feasible individual was found, so infeasible ones are measured from zero.
  if (std::fabs(fworst) >= 1e30) fworst = 0;
  // Replaces the running value from the evaluations, which also took infeasible individuals into
  // account.
  pop->worstObj = fworst;
  double sum = 0, mx = -1e30, mn = 1e30, crowd = 0;
  std::vector<double> fit(static_cast<size_t>(P));
  for (int i = 0; i < P; ++i) {
    const GAIndividual &x = pop->ind[static_cast<size_t>(i)];
    // Infeasible individuals are placed above the worst feasible objective by the size of their
    // violation: with a worst of 12 and a violation of 0.5 the fitness is 12.5.
    const double f = x.infeas == 0 ? x.objs[0] : std::fabs(x.infeas) + fworst;
    fit[static_cast<size_t>(i)] = f;
    sum += f, mx = std::max(mx, f), mn = std::min(mn, f), crowd += x.crowding;
  }
  pop->avgFit = sum / P, pop->diversity = crowd / P, pop->maxFit = mx, pop->minFit = mn;
  double dev = 0;
  for (double f : fit) dev += (f - pop->avgFit) * (f - pop->avgFit);
  // Sample deviation with divisor P - 1, so a single individual needs its own case.
  pop->stdFit = P > 1 ? std::sqrt(dev / (P - 1)) : 0;
  if (ga->printLevel > 3) {
    XSPGA_Log(ga, 1, "\nAverage fitness: %g", pop->avgFit);
    XSPGA_Log(ga, 1, "\nStdev fitness  : %g", pop->stdFit);
    XSPGA_Log(ga, 1, "\nMinimum fitness: %g", pop->minFit);
    XSPGA_Log(ga, 1, "\nMaximum fitness: %g", pop->maxFit);
    XSPGA_Log(ga, 1, "\nDiversity      : %g", pop->diversity);
    XSPGA_Log(ga, 1, "\nFworst         : %g", fworst);
  }
  return 0;
}

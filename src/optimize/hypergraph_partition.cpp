// k-way hypergraph partition of the block-structure finder. Cells are drawn
// into the lightest parts, then passes of gain-driven single-cell moves
// (each cell moves at most once per pass, the best prefix of the pass is
// kept) lower the number of cut edges while the part weights stay inside
// their balance bounds. Gains live in bucket lists indexed by gain, so the
// best candidate of a part pair comes from the highest non-empty index.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/random_generators.h"
#include "optimize/decomposition.h"

namespace {

// Balance state of one part.
struct HyperPart {
  int ncells;      // cells in the part
  int maxweight;   // largest weight allowed
  int minweight;   // smallest weight allowed
  int weight;      // current weight
  double share;    // target share of the total weight (1/k)
};

// One bucket entry: cell c, own part i, target slot t; pooled by c and t.
struct GainEntry {
  int prev, next;  // neighbours in the list, -1 none
  int index;       // list index in the bucket, -1 when not in a list
};

// Lists of entries of one (own part, target slot) pair, by gain index.
struct GainBucket {
  std::vector<int> head;  // [2P + 1] first entry of each list, -1 empty
  int highest;            // highest non-empty index, -1 when empty
  int lower;              // lower bound of the non-empty indices, -1 when empty
  int nonempty;           // number of non-empty lists
};

// One recorded move of a pass.
struct CellMove {
  int cell, from, to, gain;
};

// The partitioner's work record for one call.
struct Partitioner {
  const blk_hypergraph &hg;  // the hypergraph
  int k;                     // number of parts
  int P;                     // largest gain magnitude (edge weight 1 x max degree)
  int *part;                 // [ncells] part of each cell
  std::vector<int> cnt;      // [nedges * k] pins per part, current partition
  std::vector<int> pcnt;     // [nedges * k] pins per part during the pass
  std::vector<int> gain;     // [ncells * k] gain per part
  std::vector<char> locked;  // [ncells] moved or examined in this pass
  std::vector<HyperPart> parts, work;  // current parts, the pass's working copy
  std::vector<GainBucket> buckets;     // [k * (k - 1)]
  std::vector<GainEntry> entries;      // [ncells * (k - 1)]
  std::vector<CellMove> moves;         // moves of the current pass

  Partitioner(const blk_hypergraph &h, int kk, int *p) : hg(h), k(kk), part(p) {}

  int slot_of(int i, int p) const { return p < i ? p : p - 1; }
  int part_of_slot(int i, int t) const { return t < i ? t : t + 1; }
  GainBucket &bucket(int i, int t) { return buckets[static_cast<size_t>(i * (k - 1) + t)]; }
  int clamp_index(int x) const { return x < 0 ? 0 : (x > 2 * P ? 2 * P : x); }

  void bucket_put(int c, int t) {
    const int i = part[c];
    GainBucket &b = bucket(i, t);
    const int e = c * (k - 1) + t;
    const int x = clamp_index(P + gain[c * k + part_of_slot(i, t)] - gain[c * k + i]);
    GainEntry &en = entries[static_cast<size_t>(e)];
    if (b.nonempty == 0) {
      b.highest = b.lower = x;
    } else if (x > b.highest) {
      b.highest = x;
    } else if (x < b.lower) {
      b.lower = x;
    }
    if (b.head[static_cast<size_t>(x)] < 0) ++b.nonempty;
    en.prev = -1;
    en.next = b.head[static_cast<size_t>(x)];
    if (en.next >= 0) entries[static_cast<size_t>(en.next)].prev = e;
    b.head[static_cast<size_t>(x)] = e;
    en.index = x;
  }

  void bucket_take(int c, int t) {
    const int e = c * (k - 1) + t;
    GainEntry &en = entries[static_cast<size_t>(e)];
    if (en.index < 0) return;
    GainBucket &b = bucket(part[c], t);
    const int x = en.index;
    if (en.prev >= 0)
      entries[static_cast<size_t>(en.prev)].next = en.next;
    else
      b.head[static_cast<size_t>(x)] = en.next;
    if (en.next >= 0) entries[static_cast<size_t>(en.next)].prev = en.prev;
    en.prev = en.next = en.index = -1;
    if (b.head[static_cast<size_t>(x)] >= 0) return;
    if (--b.nonempty == 0) {
      b.highest = b.lower = -1;
      return;
    }
    while (b.highest > b.lower && b.head[static_cast<size_t>(b.highest)] < 0) --b.highest;
  }

  void take_all(int c) {
    for (int t = 0; t < k - 1; ++t) bucket_take(c, t);
  }
  void put_all(int c) {
    for (int t = 0; t < k - 1; ++t) bucket_put(c, t);
  }
  void reset_buckets() {
    for (GainBucket &b : buckets) {
      std::fill(b.head.begin(), b.head.end(), -1);
      b.highest = b.lower = -1;
      b.nonempty = 0;
    }
    for (GainEntry &e : entries) e = GainEntry{-1, -1, -1};
  }

  int create_parts(RG *rg);
  int uncut_weight() const;
  void compute_gains();
  bool select_candidate(CellMove *mv, int *cell);
  void update_sub1(int v, int e, int p, int delta);
  void update_sub2(int v, int e, int p, int delta);
  void update_gains(const CellMove &mv);
  int run_pass();
};

int Partitioner::create_parts(RG *rg) {
  const int C = hg.ncells;
  parts.assign(static_cast<size_t>(k), HyperPart{0, 0, 0, 0, 1.0 / k});
  std::vector<int> lightest(static_cast<size_t>(k));
  for (int c = 0; c < C; ++c) {
    int minw = parts[0].weight;
    for (int p = 1; p < k; ++p) minw = std::min(minw, parts[static_cast<size_t>(p)].weight);
    int count = 0;
    for (int p = 0; p < k; ++p)
      if (parts[static_cast<size_t>(p)].weight == minw) lightest[static_cast<size_t>(count++)] = p;
    const int p = lightest[static_cast<size_t>(ZQgetInt32RV(rg, 0, count - 1))];
    part[c] = p;
    parts[static_cast<size_t>(p)].weight += 1;
    parts[static_cast<size_t>(p)].ncells += 1;
    for (int q = hg.cell_start[c]; q < hg.cell_start[c + 1]; ++q)
      ++cnt[static_cast<size_t>(hg.cell_edge[q] * k + p)];
  }
  // Balance bounds, widened while some part is too heavy for them.
  double tol = 0.1;
  for (;;) {
    bool heavy = false;
    for (HyperPart &hp : parts) {
      const double target = hp.share * C;
      if (target < 1.0) return ZQERR_INTERNAL_ERROR;
      hp.maxweight = static_cast<int>((1 + tol) * target + 1);
      hp.minweight = static_cast<int>((1 - tol) * target - 1);
      if (hp.weight > hp.maxweight) heavy = true;
    }
    if (!heavy) break;
    tol += 0.05;
    if (tol > 1.0) break;
  }
  return 0;
}

int Partitioner::uncut_weight() const {
  int w = 0;
  for (int e = 0; e < hg.nedges; ++e) {
    const int s = hg.edge_start[e + 1] - hg.edge_start[e];
    bool whole = s == 0;
    for (int p = 0; p < k && !whole; ++p) whole = cnt[static_cast<size_t>(e * k + p)] == s;
    if (whole) ++w;
  }
  return w;
}

void Partitioner::compute_gains() {
  for (int c = 0; c < hg.ncells; ++c) {
    locked[static_cast<size_t>(c)] = 0;
    const int i = part[c];
    int *g = &gain[static_cast<size_t>(c * k)];
    for (int p = 0; p < k; ++p) g[p] = 0;
    for (int q = hg.cell_start[c]; q < hg.cell_start[c + 1]; ++q) {
      const int e = hg.cell_edge[q];
      const int s = hg.edge_start[e + 1] - hg.edge_start[e];
      const int *ct = &pcnt[static_cast<size_t>(e * k)];
      if (ct[i] == 1) {
        for (int p = 0; p < k; ++p)
          if (p != i && ct[p] == s - 1) {
            ++g[p];
            break;
          }
      } else if (ct[i] == s) {
        ++g[i];
      }
    }
    put_all(c);
  }
}

// The best legal move over all part pairs; without one, *cell names the cell
// to lock (or -1 when every bucket is empty).
bool Partitioner::select_candidate(CellMove *mv, int *cell) {
  int best = 0, bi = -1, bj = -1, bv = -1;
  for (int i = 0; i < k; ++i) {
    if (work[static_cast<size_t>(i)].weight <= work[static_cast<size_t>(i)].minweight) continue;
    for (int j = 0; j < k; ++j) {
      if (j == i || work[static_cast<size_t>(j)].weight >= work[static_cast<size_t>(j)].maxweight)
        continue;
      GainBucket &b = bucket(i, slot_of(i, j));
      const int x = b.highest;
      if (x <= 0 || x <= best) continue;
      const int head = b.head[static_cast<size_t>(x)];
      if (head < 0) continue;
      const int v = head / (k - 1);
      if (work[static_cast<size_t>(i)].weight - 1 >= work[static_cast<size_t>(i)].minweight &&
          work[static_cast<size_t>(j)].weight + 1 <= work[static_cast<size_t>(j)].maxweight) {
        best = x, bi = i, bj = j, bv = v;
      }
    }
  }
  if (bv >= 0) {
    mv->cell = bv, mv->from = bi, mv->to = bj;
    mv->gain = gain[static_cast<size_t>(bv * k + bj)] - gain[static_cast<size_t>(bv * k + bi)];
    work[static_cast<size_t>(bi)].weight -= 1, work[static_cast<size_t>(bi)].ncells -= 1;
    work[static_cast<size_t>(bj)].weight += 1, work[static_cast<size_t>(bj)].ncells += 1;
    *cell = bv;
    return true;
  }
  int hx = 0;
  *cell = -1;
  for (size_t q = 0; q < buckets.size(); ++q) {
    const GainBucket &b = buckets[q];
    if (b.highest > hx && b.head[static_cast<size_t>(b.highest)] >= 0) {
      hx = b.highest;
      *cell = b.head[static_cast<size_t>(b.highest)] / (k - 1);
    }
  }
  return false;
}

// All entries of the pin move to the new gain of part p.
void Partitioner::update_sub1(int v, int e, int p, int delta) {
  for (int q = hg.edge_start[e]; q < hg.edge_start[e + 1]; ++q) {
    const int u = hg.edge_pin[q];
    if (u == v || locked[static_cast<size_t>(u)]) continue;
    take_all(u);
    gain[static_cast<size_t>(u * k + p)] += delta;
    put_all(u);
  }
}

// Only the entry for target part p of the first unlocked pin outside p moves.
void Partitioner::update_sub2(int v, int e, int p, int delta) {
  for (int q = hg.edge_start[e]; q < hg.edge_start[e + 1]; ++q) {
    const int u = hg.edge_pin[q];
    if (u == v || locked[static_cast<size_t>(u)] || part[u] == p) continue;
    const int t = slot_of(part[u], p);
    bucket_take(u, t);
    gain[static_cast<size_t>(u * k + p)] += delta;
    bucket_put(u, t);
    return;
  }
}

void Partitioner::update_gains(const CellMove &mv) {
  const int v = mv.cell, a = mv.from, b = mv.to;
  for (int q = hg.cell_start[v]; q < hg.cell_start[v + 1]; ++q) {
    const int e = hg.cell_edge[q];
    const int s = hg.edge_start[e + 1] - hg.edge_start[e];
    int *ct = &pcnt[static_cast<size_t>(e * k)];
    if (s == ct[a])
      update_sub1(v, e, a, -1);
    else if (s == ct[a] + 1)
      update_sub2(v, e, a, -1);
    --ct[a];
    ++ct[b];
    if (s == ct[b])
      update_sub1(v, e, b, 1);
    else if (s == ct[b] + 1)
      update_sub2(v, e, b, 1);
  }
}

// One pass; returns the total gain applied (0 when no prefix improves).
int Partitioner::run_pass() {
  work = parts;
  pcnt = cnt;
  reset_buckets();
  compute_gains();
  moves.clear();
  for (int step = 0; step < hg.ncells; ++step) {
    CellMove mv{};
    int cell = -1;
    const bool legal = select_candidate(&mv, &cell);
    if (cell < 0) break;
    take_all(cell);
    locked[static_cast<size_t>(cell)] = 1;
    if (!legal) continue;
    moves.push_back(mv);
    update_gains(mv);
  }
  int sum = 0, best = 0, upto = -1;
  for (size_t q = 0; q < moves.size(); ++q) {
    sum += moves[q].gain;
    if (sum > best) best = sum, upto = static_cast<int>(q);
  }
  for (int q = 0; q <= upto; ++q) {
    const CellMove &mv = moves[static_cast<size_t>(q)];
    part[mv.cell] = mv.to;
    parts[static_cast<size_t>(mv.from)].ncells -= 1, parts[static_cast<size_t>(mv.from)].weight -= 1;
    parts[static_cast<size_t>(mv.to)].ncells += 1, parts[static_cast<size_t>(mv.to)].weight += 1;
    for (int r = hg.cell_start[mv.cell]; r < hg.cell_start[mv.cell + 1]; ++r) {
      const int e = hg.cell_edge[r];
      --cnt[static_cast<size_t>(e * k + mv.from)];
      ++cnt[static_cast<size_t>(e * k + mv.to)];
    }
  }
  return best;
}

}  // namespace

int ZQIpartitaGraph(RG *rg, const blk_hypergraph &hg, int k, int *part) {
  if (k < 2) return ZQERR_ERROR_IN_INPUT;
  try {
    Partitioner pt(hg, k, part);
    pt.P = std::max(1, hg.max_cell_degree);
    pt.cnt.assign(static_cast<size_t>(hg.nedges) * k, 0);
    pt.gain.assign(static_cast<size_t>(hg.ncells) * k, 0);
    pt.locked.assign(static_cast<size_t>(hg.ncells), 0);
    pt.buckets.resize(static_cast<size_t>(k) * (k - 1));
    for (GainBucket &b : pt.buckets) b.head.assign(static_cast<size_t>(2 * pt.P + 1), -1);
    pt.entries.resize(static_cast<size_t>(hg.ncells) * (k - 1));
    pt.moves.reserve(static_cast<size_t>(hg.ncells));
    if (int rc = pt.create_parts(rg)) return rc;
    int cut = hg.nedges - pt.uncut_weight();
    for (int pass = 0; pass < 200 && cut > 0; ++pass) {
      const int g = pt.run_pass();
      if (g <= 0) break;
      cut -= g;
    }
    pt.reset_buckets();
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

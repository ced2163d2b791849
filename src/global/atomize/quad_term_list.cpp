// The quadratic term list of an atomized model (quad_term_list.h): its life
// with the instruction store, the recording of product terms, the block
// labelling of the product pattern, and the blocks with their completed
// product tables.
#include "global/atomize/quad_term_list.h"

#include <algorithm>
#include <new>

#include "foundation/random_generators.h"
#include "global/atomize/store_build.h"
#include "instruct/code_builder.h"

namespace {

constexpr int kGeneratorKind = -1;   // the Mersenne Twister
constexpr int kGeneratorSeed = 1031;
constexpr double kInfinity = 1e30;

// Each generator starts from the same seed, so the random sequence is repeatable. Without an
// environment the result is null.
RG *fresh_generator(ZQenv *env) {
  RG *rg = env ? ZQcreateRG(env, kGeneratorKind) : nullptr;
  if (rg) zqi_set_rg_seed(rg, kGeneratorSeed);
  return rg;
}

void free_list(QuadTermList *&list) {
  if (!list) return;
  if (list->generator) ZQdisposeRG(&list->generator);
  delete list;
  list = nullptr;
}

// The member-wise copy also takes over the generator pointer. It is replaced by a new generator at
// once, since two owners would otherwise dispose of the same one. The copy's sequence starts
// afresh, not at the source's current position.
QuadTermList *copy_list(const QuadTermList *from) {
  if (!from) return nullptr;
  auto *to = new QuadTermList(*from);
  to->generator = from->generator ? fresh_generator(zqrg_get_envptr(from->generator)) : nullptr;
  return to;
}

}  // namespace

QuadTermSlot::QuadTermSlot(const QuadTermSlot &other) : list(copy_list(other.list)) {}
QuadTermSlot &QuadTermSlot::operator=(const QuadTermSlot &other) {
  if (this != &other) {
    // The copy is made before the old list is freed, so an allocation failure leaves the target as
    // it was.
    QuadTermList *copy = copy_list(other.list);
    free_list(list);
    list = copy;
  }
  return *this;
}
QuadTermSlot &QuadTermSlot::operator=(QuadTermSlot &&other) noexcept {
  if (this != &other) {
    free_list(list);
    list = other.list;
    // The source gives up its list; otherwise both destructors would free it.
    other.list = nullptr;
  }
  return *this;
}
QuadTermSlot::~QuadTermSlot() { free_list(list); }

int quad_terms_ensure(Instruction &st) {
  try {
    if (!st.quad_terms.list) st.quad_terms.list = new QuadTermList();
    QuadTermList &q = *st.quad_terms.list;
    // Only an unsized list is sized. Later calls keep the capacity even when variables have been
    // added since.
    if (q.capacity == 0) {
      const long n = st.vars.count;
      // One place per unordered pair, squares included: n = 3 gives (3 + 9)/2 = 6.
      q.capacity = static_cast<int>((n + n * n) / 2);
      const size_t c = static_cast<size_t>(q.capacity);
      q.first.assign(c, 0), q.second.assign(c, 0), q.product.assign(c, 0);
      q.pair_map.assign(c, -1);
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

void quad_terms_offer(Instruction &st, int x, int y, int w) {
  QuadTermList *q = st.quad_terms.list;
  if (!q || x < 0 || y < 0) return;
  const long key = quad_pair_key(x, y);
  // Ignores a pair that has a term already, and a pair beyond the size at creation: with capacity
  // 6, the pair (3, 0) has key 3 * 4/2 + 0 = 6 and is not recorded.
  if (key >= q->capacity || q->pair_map[static_cast<size_t>(key)] != -1) return;
  const size_t t = static_cast<size_t>(q->nterms);
  q->first[t] = x, q->second[t] = y, q->product[t] = w;
  // Each term uses up a key of its own below the capacity, so nterms cannot run past the arrays.
  q->pair_map[static_cast<size_t>(key)] = q->nterms++;
}

int matrixblock_triplet_symm(int n, int t, const int *first, const int *second, int *nblocks,
                             int *label, int *copy) {
  // Adjacency of the symmetric pattern, then blocks by a search from each
  // unlabelled index in increasing order.
  std::vector<std::vector<int>> adj(static_cast<size_t>(n));
  for (int k = 0; k < t; ++k) {
    const int i = first[k], j = second[k];
    if (i < 0 || j < 0 || i >= n || j >= n) return ZQERR_INTERNAL_ERROR;
    // Both directions are stored so that the search can go either way. A square x*x enters x in
    // its own list, which makes it non-empty and gives x a block even without partners.
    adj[static_cast<size_t>(std::min(i, j))].push_back(std::max(i, j));
    adj[static_cast<size_t>(std::max(i, j))].push_back(std::min(i, j));
  }
  std::fill(label, label + n, -1);
  int blocks = 0;
  std::vector<int> stack;
  for (int s = 0; s < n; ++s) {
    // An index without neighbours keeps -1. For n = 5 with the pairs (0, 3) and (4, 4), the labels
    // are 0, -1, -1, 0, 1.
    if (label[s] >= 0 || adj[static_cast<size_t>(s)].empty()) continue;
    label[s] = blocks;
    stack.assign(1, s);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      for (int j : adj[static_cast<size_t>(i)])
        if (label[j] < 0) label[j] = blocks, stack.push_back(j);
    }
    ++blocks;
  }
  *nblocks = blocks;
  if (copy) std::copy(label, label + n, copy);
  return 0;
}

namespace {

// w = x*y as an 'E' row of form 2 at the end of the constraint list.
int add_product_row(Instruction &st, int x, int y, int w) {
  Equation &con = st.con;
  for (auto [op, arg] : {std::pair{EP_PUSH_VAR, x}, {EP_PUSH_VAR, y}, {EP_MULTIPLY, 0},
                         {EP_PUSH_VAR, w}, {EP_MINUS, 0}})
    if (int rc = PushInstruction(con, op, arg)) return rc;
  if (int rc = AddConstraint(con, 'E')) return rc;
  con.cls[static_cast<size_t>(con.nrows - 1)] = 2;
  return 0;
}

int build_blocks(Instruction &st, QuadTermList &q, const std::vector<int> &label) {
  const int n = static_cast<int>(label.size());
  q.blocks.assign(static_cast<size_t>(q.nblocks), QuadTermBlock());
  std::vector<int> pos(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i)
    if (label[static_cast<size_t>(i)] >= 0) pos[static_cast<size_t>(i)] = q.blocks[static_cast<size_t>(label[static_cast<size_t>(i)])].size++;
  for (QuadTermBlock &b : q.blocks) {
    // The variables come first, then the packed triangle of their products: a block of 3 has 3 + 6
    // = 9 slots.
    b.length = b.size + b.size * (b.size + 1) / 2;
    b.slots.assign(static_cast<size_t>(b.length), -1);
  }
  for (int i = 0; i < n; ++i)
    if (label[static_cast<size_t>(i)] >= 0)
      q.blocks[static_cast<size_t>(label[static_cast<size_t>(i)])].slots[static_cast<size_t>(pos[static_cast<size_t>(i)])] = i;
  for (int t = 0; t < q.nterms; ++t) {
    const int x = q.first[static_cast<size_t>(t)], y = q.second[static_cast<size_t>(t)];
    // The label of x is enough, because a recorded pair links x and y into the same block.
    QuadTermBlock &b = q.blocks[static_cast<size_t>(label[static_cast<size_t>(x)])];
    const int a = pos[static_cast<size_t>(x)], c = pos[static_cast<size_t>(y)];
    // The slot formula expects the smaller position first. In a block of 3, positions 1 and 2 give
    // 3 + 2 * 3/2 + 1 = 7.
    b.slots[static_cast<size_t>(quad_block_slot(b.size, std::min(a, c), std::max(a, c)))] = q.product[static_cast<size_t>(t)];
  }
  // Visits all pairs l <= h, squares included. If a block of two variables has only their mixed
  // product recorded, in slot 3, the squares in slots 2 and 4 are still -1 and get new variables
  // and rows. These products are entered in the slots only, not in the term list.
  for (QuadTermBlock &b : q.blocks)
    for (int h = 0; h < b.size; ++h)
      for (int l = 0; l <= h; ++l) {
        int &slot = b.slots[static_cast<size_t>(quad_block_slot(b.size, l, h))];
        if (slot != -1) continue;
        const int w = store_add_variable(st, -kInfinity, kInfinity);
        if (int rc = add_product_row(st, b.slots[static_cast<size_t>(h)], b.slots[static_cast<size_t>(l)], w)) return rc;
        slot = w;
      }
  return 0;
}

}  // namespace

int initializeSDPcut(ZQmodel *model) {
  if (!model || !model->instr || !model->instr->quad_terms.list) return 0;
  Instruction &st = *model->instr;
  QuadTermList &q = *st.quad_terms.list;
  if (q.nterms == 0) return 0;
  try {
    // The count is taken before build_blocks adds product variables, so the labels cover just the
    // variables present now.
    const int n = st.vars.count;
    std::vector<int> label(static_cast<size_t>(n), -1);
    if (int rc = matrixblock_triplet_symm(n, q.nterms, q.first.data(), q.second.data(), &q.nblocks,
                                          label.data(), nullptr))
      return rc;
    if (int rc = build_blocks(st, q, label)) return rc;
    // An existing generator is kept, and its sequence continues.
    if (!q.generator) q.generator = fresh_generator(model->env);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

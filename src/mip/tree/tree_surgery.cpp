// Tree surgery and fathoming: removal of one node, of a whole subtree
// (iteratively with an explicit stack, falling back to recursion when the
// stack cannot grow) and of dead branches upward; deletion of one node from a
// chain; exchange of children; insertion of a child carrying a further
// change; transfer of bin-node lists; replacement of a waiting node.
//
// Every removal keeps heap membership, the dive and backtrack lists, the
// open-node count, basis-slot use counts and the working model consistent. An
// inconsistent child link is an internal fault: it is logged and answered by
// 2015, which ends the search; the library never ends the process.
#include <algorithm>
#include <cstdlib>

#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

// Takes one use of the node's basis slot back and releases the slot when no
// other node uses it; the node's basis becomes -1.
void release_basis(bnbdata *bnb, int node) {
  node_release_basic(&bnb->bpool, &bnb->pool.nodes[node].basis);
}

bool drop_from_list(int *list, int &count, int node) {
  for (int i = 0; i < count; ++i)
    if (list[i] == node) {
      list[i] = list[--count];
      return true;
    }
  return false;
}

}  // namespace

int node_removeChild(int parent, int child, NodePool *pool) {
  if (parent < 0) return 0;
  Node &p = pool->nodes[parent];
  if ((p.flags & NODE_CHILD1) && p.child1 == child) {
    p.child1 = -1;
    p.flags &= static_cast<uint8_t>(~NODE_CHILD1);
  } else if ((p.flags & NODE_CHILD2) && p.child2 == child) {
    p.child2 = -1;
    p.flags &= static_cast<uint8_t>(~NODE_CHILD2);
  } else {
    ZQlogmod(pool->model, 1, "\n Tarvo: Fatal error stopping, contact Tarvo systems \n");
    return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

void node_remove(int node, bnbdata *bnb) {
  Node &nd = bnb->pool.nodes[node];
  bool waiting = false;
  if (nd.flags & NODE_IN_HEAP) {
    --bnb->open_nodes;
    heap_find_and_remove(bnb_heap_in_force(bnb), node, &bnb->pool);
    waiting = true;
  } else if (nd.flags & NODE_IN_LIST) {
    if (!drop_from_list(bnb->dive, bnb->nlocal, node))
      drop_from_list(bnb->backtrack, bnb->nbacktrack, node);
    nd.flags &= static_cast<uint8_t>(~NODE_IN_LIST);
    --bnb->open_nodes;
    waiting = true;
  }
  if (waiting && nd.basis >= 0) release_basis(bnb, node);
  if (node == bnb->cur_node) {
    undo_modification(node, bnb, 1, 1, 1);
    bnb->start_state = START_CUT_BACK;
    const int parent = bnb->pool.nodes[node].parent;
    bnb->cur_node = parent;
    // The working model now reflects the parent, and so does its mark: a
    // freed node's index may be taken by a new node elsewhere in the tree.
    if (bnb->at_node == node && parent >= 0) bnb->at_node = parent;
  }
  node_free_Node(&bnb->pool, node, 0);
}

int node_fathom_rec(int node, bnbdata *bnb) {
  for (int side = 0; side < 2; ++side) {
    Node &nd = bnb->pool.nodes[node];
    const uint8_t bit = side ? NODE_CHILD2 : NODE_CHILD1;
    if (!(nd.flags & bit)) continue;
    const int c = side ? nd.child2 : nd.child1;
    (side ? nd.child2 : nd.child1) = -1;
    nd.flags &= static_cast<uint8_t>(~bit);
    if (int rc = node_fathom_rec(c, bnb)) return rc;
  }
  node_remove(node, bnb);
  return 0;
}

int node_remove_sub_tree(bnbdata *bnb, int node) {
  return node < 0 ? 0 : node_fathom_rec(node, bnb);
}

int node_fathom(int node, bnbdata *bnb) {
  const int parent = bnb->pool.nodes[node].parent;
  if (parent >= 0)
    if (int rc = node_removeChild(parent, node, &bnb->pool)) return rc;
  int top = 0;
  auto room = [&]() {
    if (bnb->iwork_len >= top + 2) return true;
    const int len = bnb->iwork_len + std::max(2 * (top - bnb->iwork_len) + 2000, 1000);
    void *q = std::realloc(bnb->iwork, sizeof(int) * static_cast<size_t>(len));
    if (!q) return false;
    bnb->iwork = static_cast<int *>(q);
    bnb->iwork_len = len;
    return true;
  };
  if (!room()) return node_fathom_rec(node, bnb);
  bnb->iwork[top++] = node;
  while (top > 0) {
    room();
    const int t = bnb->iwork[top - 1];
    bool pushed = false;
    for (int side = 0; side < 2; ++side) {
      Node &nd = bnb->pool.nodes[t];
      const uint8_t bit = side ? NODE_CHILD2 : NODE_CHILD1;
      if (!(nd.flags & bit)) continue;
      const int c = side ? nd.child2 : nd.child1;
      (side ? nd.child2 : nd.child1) = -1;
      nd.flags &= static_cast<uint8_t>(~bit);
      if (top < bnb->iwork_len) {
        bnb->iwork[top++] = c;
        pushed = true;
      } else if (int rc = node_fathom_rec(c, bnb)) {
        return rc;
      }
    }
    if (!pushed) {
      --top;
      node_remove(t, bnb);
    }
  }
  return 0;
}

int node_fathom_dead(int node, bnbdata *bnb) {
  while (node >= 0) {
    const int parent = bnb->pool.nodes[node].parent;
    if (int rc = node_fathom(node, bnb)) return rc;
    if (parent < 0 || parent == bnb_tree_root(bnb)) break;
    if (bnb->pool.nodes[parent].flags & (NODE_CHILD1 | NODE_CHILD2)) break;
    node = parent;
  }
  return 0;
}

int node_delete_from_tree(int node, bnbdata *bnb) {
  NodePool &pool = bnb->pool;
  Node &p = pool.nodes[node];
  if (p.parent < 0) return 0;
  Node &P = pool.nodes[p.parent];
  const bool both_p = (p.flags & NODE_CHILD1) && (p.flags & NODE_CHILD2);
  const bool both_P = (P.flags & NODE_CHILD1) && (P.flags & NODE_CHILD2);
  if (both_p && both_P) return 0;
  const bool is_second = (P.flags & NODE_CHILD2) && P.child2 == node;
  const bool is_first = !is_second && (P.flags & NODE_CHILD1) && P.child1 == node;
  if (!is_first && !is_second) return 0;
  // Clear P's link to p.
  if (is_second) {
    P.child2 = -1;
    P.flags &= static_cast<uint8_t>(~NODE_CHILD2);
  } else {
    P.child1 = -1;
    P.flags &= static_cast<uint8_t>(~NODE_CHILD1);
  }
  const int Pi = p.parent;
  auto attach = [&](int child, bool second) {
    pool.nodes[child].parent = Pi;
    if (second) {
      P.child2 = child;
      P.flags |= NODE_CHILD2;
    } else {
      P.child1 = child;
      P.flags |= NODE_CHILD1;
    }
  };
  const bool had1 = p.flags & NODE_CHILD1, had2 = p.flags & NODE_CHILD2;
  if (had2) attach(p.child2, is_second || had1);
  if (had1) attach(p.child1, !(is_first || had2));
  p.flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
  p.child1 = p.child2 = -1;
  p.parent = -1;
  return 1;
}

void node_switch_children(int p, int q, bnbdata *bnb) {
  NodePool &pool = bnb->pool;
  Node &a = pool.nodes[p];
  Node &b = pool.nodes[q];
  b.child1 = a.child1;
  b.child2 = a.child2;
  if (a.flags & NODE_CHILD1) {
    pool.nodes[a.child1].parent = q;
    a.child1 = -1;
    a.flags &= static_cast<uint8_t>(~NODE_CHILD1);
    b.flags |= NODE_CHILD1;
  } else {
    b.flags &= static_cast<uint8_t>(~NODE_CHILD1);
  }
  if (a.flags & NODE_CHILD2) {
    pool.nodes[a.child2].parent = q;
    a.child2 = -1;
    a.flags &= static_cast<uint8_t>(~NODE_CHILD2);
    b.flags |= NODE_CHILD2;
  } else {
    b.flags &= static_cast<uint8_t>(~NODE_CHILD2);
  }
}

int insert_node(int cur, bnbdata *bnb, int *in_out_node, int depthstep, int keeplp) {
  NodePool &pool = bnb->pool;
  const int n = *in_out_node;
  const modification nm = pool.nodes[n].mod;
  modification &cm = pool.nodes[cur].mod;
  if ((nm.kind == MOD_INT_UB || nm.kind == MOD_INT_LB) && nm.kind == cm.kind &&
      nm.index == cm.index) {
    const int k = bnb->ip.intmap[nm.index];
    const int64_t kept_old = cm.old_value;
    cm.old_value = nm.kind == MOD_INT_UB ? bnb->ip.iub[k] : bnb->ip.ilb[k];
    cm.new_value = nm.new_value;
    apply_modification(cur, bnb, 1, 0, 0);
    pool.nodes[cur].mod.old_value = kept_old;
    node_free_Node(&pool, n, 0);
    *in_out_node = cur;
    return 0;
  }
  Node &c = pool.nodes[cur];
  Node &nd = pool.nodes[n];
  nd.depth = c.depth + depthstep;
  nd.parent = cur;
  nd.basis = c.basis;
  nd.estimate = c.estimate;
  nd.nfrac = c.nfrac;
  nd.bound = c.bound;
  c.flags |= NODE_CHILD1;
  c.child1 = n;
  nd.lpflags = keeplp ? c.lpflags : static_cast<uint8_t>(c.lpflags & ~NODE_LP_USABLE);
  c.basis = -1;
  bnb->cur_node = n;
  bnb->at_node = n;  // the working model now reflects the new child
  apply_modification(n, bnb, 1, 0, 1);
  return 0;
}

void node_transfer_bin_node(int p, int q, bnbdata *bnb) {
  NodePool &pool = bnb->pool;
  const int head = pool.nodes[p].binhead;
  if (head < 0) return;
  int e = pool.nodes[q].binhead;
  if (e < 0) {
    pool.nodes[q].binhead = head;
  } else {
    while (pool.bin_nodes[e].next >= 0) e = pool.bin_nodes[e].next;
    pool.bin_nodes[e].next = head;
  }
  pool.nodes[p].binhead = -1;
}

int node_replace(int p, int q, bnbdata *bnb) {
  NodePool &pool = bnb->pool;
  if (pool.nodes[p].flags & NODE_IN_HEAP) {
    heap *h = bnb_heap_in_force(bnb);
    heap_find_and_remove(h, p, &pool);
    return heap_insert(h, q, &pool);
  }
  if (pool.nodes[p].flags & NODE_IN_LIST) {
    pool.nodes[q].flags |= NODE_IN_LIST;
    pool.nodes[p].flags &= static_cast<uint8_t>(~NODE_IN_LIST);
    for (int i = 0; i < bnb->nlocal; ++i)
      if (bnb->dive[i] == p) {
        bnb->dive[i] = q;
        return 0;
      }
    for (int i = 0; i < bnb->nbacktrack; ++i)
      if (bnb->backtrack[i] == p) bnb->backtrack[i] = q;
  }
  return 0;
}

// Threaded AVL tree: Knuth's balanced insertion and a deletion that replaces
// an inner item by its in-order neighbour, with threads kept consistent.
#include "foundation/avl_tree.h"

namespace {

// Names the link of the parent that a subtree hangs from. The root hangs left of the head, so
// tavl_delete starts its descent with kLeft.
enum Side { kLeft, kRight };

// A subtree link as its parent stores it: a child (flag 1) or a thread.
struct Link {
  tavl_node *ptr;
  unsigned char flag;
};

// Only the head has a right link to itself; the last item's right thread leads to the head. Walks
// can therefore recognise their end without being given the tree.
inline bool is_head(const tavl_node *p) { return p->right == p; }

inline const void *key_at(const tavl *t, const tavl_node *p) { return t->key_of(p->item); }

// Restores the balance of node a (balance +2 or -2). Returns the new subtree
// root; *shrunk tells whether the subtree height fell.
tavl_node *rebalance(tavl_node *a, bool *shrunk) {
  if (a->balance > 0) {
    tavl_node *b = a->left;
    // The inner grandchild c is the taller one, so a single rotation would only move the excess to
    // the other side. c rises above both nodes: b keeps c's left subtree and a takes its right
    // one.
    if (b->balance < 0) {
      tavl_node *c = b->right;
      if (c->lflag) {
        b->right = c->left;
        b->rflag = 1;
      } else {
        // c has no left child to hand over, so b gets a thread to c, its successor. Copying
        // c->left would be wrong: that thread leads back to b, and a node whose right link is
        // itself passes for the head.
        b->right = c;
        b->rflag = 0;
      }
      if (c->rflag) {
        a->left = c->right;
        a->lflag = 1;
      } else {
        a->left = c;
        a->lflag = 0;
      }
      c->left = b;
      c->lflag = 1;
      c->right = a;
      c->rflag = 1;
      // The new balances depend on which side of c was taller. With c at +1, its subtrees have
      // heights h and h-1: b ends with h on both sides (0), a with h-1 on the left against h on
      // the right (-1).
      if (c->balance > 0) {
        b->balance = 0;
        a->balance = -1;
      } else if (c->balance < 0) {
        b->balance = 1;
        a->balance = 0;
      } else {
        b->balance = 0;
        a->balance = 0;
      }
      c->balance = 0;
      *shrunk = true;
      return c;
    }
    // Single rotation: b's right subtree holds the items between b and a, so it becomes a's left
    // subtree.
    if (b->rflag) {
      a->left = b->right;
      a->lflag = 1;
    } else {
      a->left = b;
      a->lflag = 0;
    }
    b->right = a;
    b->rflag = 1;
    *shrunk = b->balance != 0;
    // From +1 both nodes end at 0 and the subtree is one level lower. From 0, which only a
    // deletion brings about, b ends at -1 and a at +1 and the height stays. The height test above
    // needs the balance before this change.
    b->balance = static_cast<signed char>(b->balance - 1);
    a->balance = static_cast<signed char>(-b->balance);
    return b;
  }
  tavl_node *b = a->right;
  // Mirror image of the left-heavy case: left and right swap and the balances change sign.
  if (b->balance > 0) {
    tavl_node *c = b->left;
    if (c->rflag) {
      b->left = c->right;
      b->lflag = 1;
    } else {
      b->left = c;
      b->lflag = 0;
    }
    if (c->lflag) {
      a->right = c->left;
      a->rflag = 1;
    } else {
      a->right = c;
      a->rflag = 0;
    }
    c->right = b;
    c->rflag = 1;
    c->left = a;
    c->lflag = 1;
    if (c->balance < 0) {
      b->balance = 0;
      a->balance = 1;
    } else if (c->balance > 0) {
      b->balance = -1;
      a->balance = 0;
    } else {
      b->balance = 0;
      a->balance = 0;
    }
    c->balance = 0;
    *shrunk = true;
    return c;
  }
  if (b->lflag) {
    a->right = b->left;
    a->rflag = 1;
  } else {
    a->right = b;
    a->rflag = 0;
  }
  b->left = a;
  b->lflag = 1;
  *shrunk = b->balance != 0;
  b->balance = static_cast<signed char>(b->balance + 1);
  a->balance = static_cast<signed char>(-b->balance);
  return b;
}

// After the subtree on one side of p shrank: adjust p's balance and rebalance.
// Returns p's replacement; *shrunk reports whether p's subtree shrank.
tavl_node *after_shrink(tavl_node *p, Side side, bool *shrunk) {
  p->balance = static_cast<signed char>(p->balance + (side == kLeft ? -1 : 1));
  // A balance that has come to 0 means the taller side lost a level, so the height fell. At +1 or
  // -1 the other side still holds the height and nothing above p needs adjusting.
  if (p->balance == 2 || p->balance == -2) return rebalance(p, shrunk);
  *shrunk = p->balance == 0;
  return p;
}

// The link that replaces a removed leaf x on the given side of its parent.
inline Link leaf_link(tavl_node *x, Side side) {
  // A leaf has only threads. Where x was a left child, x's predecessor becomes its parent's
  // predecessor, so the parent inherits x's left thread; on the right it inherits the successor.
  return side == kLeft ? Link{x->left, 0} : Link{x->right, 0};
}

// Unlinks the rightmost node of the subtree x (on the given side of its
// parent) and reports it in *removed.
Link remove_max(tavl_node *x, Side side, bool *shrunk, tavl_node **removed) {
  if (x->rflag) {
    Link l = remove_max(x->right, kRight, shrunk, removed);
    // The new link must be stored before after_shrink runs, because a rotation reads the children
    // of x.
    x->right = l.ptr;
    x->rflag = l.flag;
    if (*shrunk) x = after_shrink(x, kRight, shrunk);
    return {x, 1};
  }
  *removed = x;
  *shrunk = true;
  if (x->lflag) {
    // The single left child moves up; its last node's thread now leads to
    // x's successor.
    tavl_node *m = x->left;
    while (m->rflag) m = m->right;
    m->right = x->right;
    return {x->left, 1};
  }
  return leaf_link(x, side);
}

// Mirror of remove_max for the leftmost node. Neither function releases the node, since delete_rec
// still has to take its item.
Link remove_min(tavl_node *x, Side side, bool *shrunk, tavl_node **removed) {
  if (x->lflag) {
    Link l = remove_min(x->left, kLeft, shrunk, removed);
    x->left = l.ptr;
    x->lflag = l.flag;
    if (*shrunk) x = after_shrink(x, kLeft, shrunk);
    return {x, 1};
  }
  *removed = x;
  *shrunk = true;
  if (x->rflag) {
    // The first node of the right subtree was threaded back to x and must lead to x's predecessor
    // before x is released.
    tavl_node *m = x->right;
    while (m->lflag) m = m->left;
    m->left = x->left;
    return {x->right, 1};
  }
  return leaf_link(x, side);
}

// Returns the link the caller must store in place of p. On the way back each level rebalances only
// while *shrunk holds, so the correction climbs no further than the loss of height. For a missing
// key the links are written back unchanged.
Link delete_rec(tavl *t, tavl_node *p, Side side, const void *key, bool *shrunk, bool *found) {
  int c = t->compare(key, key_at(t, p));
  if (c < 0) {
    if (!p->lflag) {
      *found = false;
      *shrunk = false;
      return {p, 1};
    }
    Link l = delete_rec(t, p->left, kLeft, key, shrunk, found);
    p->left = l.ptr;
    p->lflag = l.flag;
    if (*shrunk) p = after_shrink(p, kLeft, shrunk);
    return {p, 1};
  }
  if (c > 0) {
    if (!p->rflag) {
      *found = false;
      *shrunk = false;
      return {p, 1};
    }
    Link l = delete_rec(t, p->right, kRight, key, shrunk, found);
    p->right = l.ptr;
    p->rflag = l.flag;
    if (*shrunk) p = after_shrink(p, kRight, shrunk);
    return {p, 1};
  }
  *found = true;
  // The key is not read after this point, so it may lie inside the item being freed.
  t->free_item(p->item);
  p->item = nullptr;
  tavl_node *r = nullptr;
  bool sub_shrunk = false;
  // The replacement comes from the taller side, so p cannot reach +2 or -2 and needs no rotation.
  if (p->balance == 1) {
    // The predecessor's item moves up into p.
    Link l = remove_max(p->left, kLeft, &sub_shrunk, &r);
    p->left = l.ptr;
    p->lflag = l.flag;
    p->item = r->item;
    t->release(r);
    if (sub_shrunk) p->balance = static_cast<signed char>(p->balance - 1);
    *shrunk = sub_shrunk && p->balance == 0;
    return {p, 1};
  }
  // The balance is 0 or -1 here. Losing a level on the right turns 0 into +1 with the height kept,
  // or -1 into 0 with the height reduced. Without a right child the balance must be 0, so p has no
  // left child either.
  if (p->rflag) {
    Link l = remove_min(p->right, kRight, &sub_shrunk, &r);
    p->right = l.ptr;
    p->rflag = l.flag;
    p->item = r->item;
    t->release(r);
    if (sub_shrunk) p->balance = static_cast<signed char>(p->balance + 1);
    *shrunk = sub_shrunk && p->balance == 0;
    return {p, 1};
  }
  // A leaf: its parent's link on this side becomes p's thread.
  Link l = leaf_link(p, side);
  t->release(p);
  *shrunk = true;
  return l;
}

}  // namespace

tavl *tavl_init(tavl_compare_t compare, tavl_key_of_t key_of, tavl_make_item_t make_item,
                tavl_free_item_t free_item, tavl_copy_item_t copy_item, tavl_alloc_t allocate,
                tavl_release_t release) {
  tavl *t = static_cast<tavl *>(allocate(sizeof(tavl)));
  if (!t) return nullptr;
  tavl_node *head = static_cast<tavl_node *>(allocate(sizeof(tavl_node)));
  if (!head) {
    release(t);
    return nullptr;
  }
  head->item = nullptr;
  // These links let walks start at the head without a special case: tavl_succ takes the right
  // "child", the head itself, and goes left from there to the first item, or stays on the head
  // when the tree is empty.
  head->left = head;
  head->lflag = 0;
  head->right = head;
  head->rflag = 1;
  head->balance = 0;
  t->head = head;
  t->compare = compare;
  t->key_of = key_of;
  t->make_item = make_item;
  t->free_item = free_item;
  t->copy_item = copy_item;
  t->allocate = allocate;
  t->release = release;
  t->weight = 0;
  return t;
}

tavl_node *tavl_find(tavl *t, const void *key) {
  tavl_node *head = t->head;
  if (!head->lflag) return nullptr;
  tavl_node *p = head->left;
  for (;;) {
    int c = t->compare(key, key_at(t, p));
    if (c == 0) return p;
    if (c < 0) {
      // The flag has to be tested, not the pointer: an empty link holds a thread, and following it
      // would lead back up the tree.
      if (!p->lflag) return nullptr;
      p = p->left;
    } else {
      if (!p->rflag) return nullptr;
      p = p->right;
    }
  }
}

tavl_node *tavl_insert(tavl *t, const void *item, int replace) {
  tavl_node *head = t->head;
  const void *key = t->key_of(item);

  // Descend, remembering s (last node with a non-zero balance, else the head)
  // and ts, the node above s.
  tavl_node *s = head, *ts = nullptr, *above = head, *p = nullptr;
  Side side = kLeft;
  if (head->lflag) {
    p = head->left;
    for (;;) {
      // Nodes below s have balance 0 and can only go to +1 or -1, so s is the one node that may
      // need a rotation.
      if (p->balance != 0) {
        s = p;
        ts = above;
      }
      int c = t->compare(key, key_at(t, p));
      if (c == 0) {
        if (!replace) return p;
        // Copying before freeing keeps the old item when the copy fails.
        void *copy = t->make_item(item);
        if (!copy) return nullptr;
        t->free_item(p->item);
        p->item = copy;
        return p;
      }
      if (c < 0) {
        if (!p->lflag) {
          side = kLeft;
          break;
        }
        above = p;
        p = p->left;
      } else {
        if (!p->rflag) {
          side = kRight;
          break;
        }
        above = p;
        p = p->right;
      }
    }
  } else {
    p = head;  // empty tree: the new node hangs left of the head
    side = kLeft;
  }

  // Both allocations come before any link changes, so a failure leaves the tree as it was.
  tavl_node *n = static_cast<tavl_node *>(t->allocate(sizeof(tavl_node)));
  if (!n) return nullptr;
  n->item = t->make_item(item);
  if (!n->item) {
    t->release(n);
    return nullptr;
  }
  n->balance = 0;
  n->lflag = 0;
  n->rflag = 0;
  if (side == kLeft) {
    // n takes over p's thread on this side and is threaded to p on the other. Inserting 5 left of
    // 8, whose left thread leads to 3, gives 5 the threads 3 and 8.
    n->left = p->left;
    n->right = p;
    p->left = n;
    p->lflag = 1;
  } else {
    n->right = p->right;
    n->left = p;
    p->right = n;
    p->rflag = 1;
  }
  t->weight++;
  if (p == head) return n;

  // Nodes strictly between s and n lean towards n.
  tavl_node *r;
  if (s == head)
    r = head->left;
  else
    r = t->compare(key, key_at(t, s)) < 0 ? s->left : s->right;
  while (r != n) {
    if (t->compare(key, key_at(t, r)) < 0) {
      r->balance = 1;
      r = r->left;
    } else {
      r->balance = -1;
      r = r->right;
    }
  }
  // All balances on the path were 0, so the whole tree grew by one level and no rotation is due.
  if (s == head) return n;
  s->balance = static_cast<signed char>(s->balance + (t->compare(key, key_at(t, s)) < 0 ? 1 : -1));
  // The rotation brings the subtree back to its height before the insertion, so balances above s
  // stay right and shrunk is not needed.
  if (s->balance == 2 || s->balance == -2) {
    bool shrunk;
    tavl_node *root = rebalance(s, &shrunk);
    if (ts == head || (ts->lflag && ts->left == s)) {
      ts->left = root;
    } else {
      ts->right = root;
    }
  }
  return n;
}

int tavl_delete(tavl *t, const void *key) {
  tavl_node *head = t->head;
  if (!head->lflag) return 0;
  bool shrunk = false, found = false;
  Link l = delete_rec(t, head->left, kLeft, key, &shrunk, &found);
  if (!found) return 0;
  // Removing the last item yields a thread to the head with flag 0, the same empty state that
  // tavl_init sets up.
  head->left = l.ptr;
  head->lflag = l.flag;
  t->weight--;
  return 1;
}

tavl_node *tavl_reset(tavl *t) { return t->head; }

// Called on the head it gives the first item; after the last item it gives null.
tavl_node *tavl_succ(tavl_node *p) {
  if (!p) return nullptr;
  tavl_node *q = p->right;
  if (p->rflag)
    while (q->lflag) q = q->left;
  return is_head(q) ? nullptr : q;
}

// Mirror of tavl_succ: from the head it gives the last item, before the first item null.
tavl_node *tavl_pred(tavl_node *p) {
  if (!p) return nullptr;
  tavl_node *q = p->left;
  if (p->lflag)
    while (q->rflag) q = q->right;
  return is_head(q) ? nullptr : q;
}

void *tavl_getdata(tavl *t, tavl_node *node, void *dest) { return t->copy_item(dest, node->item); }

int tavl_setdata(tavl *t, tavl_node *node, const void *item) {
  if (node == t->head || is_head(node)) return 2;
  // The node keeps its place in the tree, so an item with another key would break the order.
  if (t->compare(t->key_of(item), key_at(t, node)) != 0) return 2;
  void *copy = t->make_item(item);
  if (!copy) return 1;
  t->free_item(node->item);
  node->item = copy;
  return 0;
}

int tavl_get_weight(const tavl *t) { return t->weight; }

void tavl_delete_all(tavl *t) {
  tavl_node *p = tavl_succ(t->head);
  while (p) {
    // The successor is found before p is released. The search reads only p and later nodes, never
    // one already freed.
    tavl_node *next = tavl_succ(p);
    t->free_item(p->item);
    t->release(p);
    p = next;
  }
  t->head->left = t->head;
  t->head->lflag = 0;
  t->weight = 0;
}

void tavl_destroy(tavl *t) {
  tavl_delete_all(t);
  // The head goes after the items because the walk needs it, and t goes last because it holds the
  // release callback.
  t->release(t->head);
  t->release(t);
}

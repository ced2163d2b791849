// Red-black dictionary: insertion and deletion after Cormen, Leiserson,
// Rivest and Stein with a sentinel node, plus a linear-time bulk load of
// presorted nodes and a merge built on it.
#include "foundation/rb_dictionary.h"

#include <cstdlib>

#include "foundation/container_assert.h"

namespace {

// Keeps nodes in key order in a red-black tree whose outer links point to a black sentinel inside
// the dict instead of to null. The sentinel's left link holds the root, so the root has a parent
// like other nodes and rotations need no special case at the top. Insertion and deletion first
// change the links as in a plain search tree, then restore the colour rules while climbing. The
// bulk load builds a balanced tree from nodes given in order, and the merge feeds it from two
// sorted walks.
inline dnode *nil_of(dict *d) { return &d->dict_nilnode; }
// Returns a reference so that the root can be assigned as well as read. In an empty tree it is the
// sentinel itself.
inline dnode *&root_of(dict *d) { return d->dict_nilnode.dict_left; }

void rotate_left(dnode *upper) {
  // Lifts the right child, which must be a real node, above upper. The keys of lowleft lie between
  // the two, so it can move under upper without disturbing the order.
  dnode *lower = upper->dict_right;
  dnode *lowleft = lower->dict_left;
  upper->dict_right = lowleft;
  lowleft->dict_parent = upper;
  dnode *upparent = upper->dict_parent;
  lower->dict_parent = upparent;
  // When upper is the root, its parent is the sentinel and this branch updates the root link.
  if (upper == upparent->dict_left) {
    upparent->dict_left = lower;
  } else {
    FOUND_ASSERT(upper == upparent->dict_right);
    upparent->dict_right = lower;
  }
  lower->dict_left = upper;
  upper->dict_parent = lower;
}

void rotate_right(dnode *upper) {
  dnode *lower = upper->dict_left;
  dnode *lowright = lower->dict_right;
  upper->dict_left = lowright;
  lowright->dict_parent = upper;
  dnode *upparent = upper->dict_parent;
  lower->dict_parent = upparent;
  // For the root this test fails, because the sentinel's right link points to the sentinel; the
  // other branch then sets the root link.
  if (upper == upparent->dict_right) {
    upparent->dict_right = lower;
  } else {
    FOUND_ASSERT(upper == upparent->dict_left);
    upparent->dict_left = lower;
  }
  lower->dict_right = upper;
  upper->dict_parent = lower;
}

void free_subtree(dict *d, dnode *node, dnode *nil) {
  if (node == nil) return;
  // Children go first, as the links of a node cannot be read once it is released.
  free_subtree(d, node->dict_left, nil);
  free_subtree(d, node->dict_right, nil);
  d->dict_freenode(node, d->dict_context);
}

// Keys ascend along the in-order walk (strictly without duplicates).
bool verify_bintree(dict *d) {
  dnode *first = dict_first(d);
  if (!first) return true;
  for (dnode *next = dict_next(d, first); next; first = next, next = dict_next(d, next)) {
    int r = d->dict_compare(first->dict_key, next->dict_key);
    if (d->dict_dupes ? r > 0 : r >= 0) return false;
  }
  return true;
}

// Black height of the subtree, or 0 when a red rule or a height is violated.
unsigned verify_redblack(dnode *nil, dnode *root) {
  if (root == nil) return 1;
  unsigned hl = verify_redblack(nil, root->dict_left);
  unsigned hr = verify_redblack(nil, root->dict_right);
  if (hl == 0 || hr == 0 || hl != hr) return 0;
  if (root->dict_color == dnode_red) {
    if (root->dict_left->dict_color != dnode_black) return 0;
    if (root->dict_right->dict_color != dnode_black) return 0;
    return hl;
  }
  if (root->dict_color != dnode_black) return 0;
  return hl + 1;
}

dictcount_t verify_node_count(dnode *nil, dnode *root) {
  if (root == nil) return 0;
  return 1 + verify_node_count(nil, root->dict_left) + verify_node_count(nil, root->dict_right);
}

// Looks for the node itself and not for its key, so it visits the whole tree in the worst case and
// also tells duplicates apart.
bool verify_dict_has_node(dnode *nil, dnode *root, dnode *node) {
  if (root == nil) return false;
  return root == node || verify_dict_has_node(nil, root->dict_left, node) ||
         verify_dict_has_node(nil, root->dict_right, node);
}

// Forgets the nodes without releasing them, for dict_merge, where they have moved to another
// dictionary.
void dict_clear(dict *d) {
  d->dict_nodecount = 0;
  d->dict_nilnode.dict_left = nil_of(d);
  d->dict_nilnode.dict_right = nil_of(d);
  d->dict_nilnode.dict_parent = nil_of(d);
  FOUND_ASSERT(d->dict_nilnode.dict_color == dnode_black);
}

// One slot per tree level in dict_load_end; a full tree of 64 levels would hold 2^64 - 1 nodes.
constexpr int DICT_DEPTH_MAX = 64;

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

dnode *dnode_alloc(void *) { return static_cast<dnode *>(std::malloc(sizeof(dnode))); }

void dnode_free(dnode *node, void *) { std::free(node); }

dict *dict_init(dict *d, dictcount_t maxcount, dict_comp_t comp) {
  d->dict_compare = comp;
  d->dict_allocnode = dnode_alloc;
  d->dict_freenode = dnode_free;
  d->dict_context = nullptr;
  d->dict_nodecount = 0;
  d->dict_maxcount = maxcount;
  // Links to itself mean an empty tree. Since the nodes point at this address too, a dict must not
  // be moved or copied in memory once it is set up.
  d->dict_nilnode.dict_left = nil_of(d);
  d->dict_nilnode.dict_right = nil_of(d);
  d->dict_nilnode.dict_parent = nil_of(d);
  d->dict_nilnode.dict_color = dnode_black;
  d->dict_nilnode.dict_key = nullptr;
  d->dict_nilnode.dict_data = nullptr;
  d->dict_dupes = 0;
  return d;
}

dict *dict_create(dictcount_t maxcount, dict_comp_t comp) {
  dict *d = static_cast<dict *>(std::malloc(sizeof(dict)));
  if (!d) return nullptr;
  return dict_init(d, maxcount, comp);
}

// Takes over the settings but no nodes. The two dictionaries then pass dict_similar, which
// dict_merge demands.
dict *dict_init_like(dict *d, const dict *tmpl) {
  dict_init(d, tmpl->dict_maxcount, tmpl->dict_compare);
  d->dict_allocnode = tmpl->dict_allocnode;
  d->dict_freenode = tmpl->dict_freenode;
  d->dict_context = tmpl->dict_context;
  d->dict_dupes = tmpl->dict_dupes;
  return d;
}

void dict_destroy(dict *d) {
  // Only the dict record is released here, so its nodes have to be deleted or freed beforehand.
  FOUND_ASSERT(dict_isempty(d));
  std::free(d);
}

void dict_free_nodes(dict *d) {
  // Each node goes to dict_freenode, so nodes the caller inserted must have storage which that
  // function can release.
  free_subtree(d, root_of(d), nil_of(d));
  d->dict_nodecount = 0;
  d->dict_nilnode.dict_left = nil_of(d);
  d->dict_nilnode.dict_right = nil_of(d);
  d->dict_nilnode.dict_parent = nil_of(d);
}

void dict_free(dict *d) { dict_free_nodes(d); }

void dict_set_allocator(dict *d, dnode_alloc_t al, dnode_free_t fr, void *context) {
  // Changing the pair with nodes present would release them through a function that does not match
  // their allocation. Passing null for both brings back malloc and free.
  FOUND_ASSERT(dict_count(d) == 0);
  FOUND_ASSERT((al == nullptr && fr == nullptr) || (al != nullptr && fr != nullptr));
  d->dict_allocnode = al ? al : dnode_alloc;
  d->dict_freenode = fr ? fr : dnode_free;
  d->dict_context = context;
}

void dict_allow_dupes(dict *d) { d->dict_dupes = 1; }

// ---------------------------------------------------------------------------
// Nodes

dnode *dnode_init(dnode *node, void *data) {
  node->dict_data = data;
  node->dict_parent = nullptr;
  node->dict_left = nullptr;
  node->dict_right = nullptr;
  node->dict_key = nullptr;
  node->dict_color = dnode_red;
  return node;
}

dnode *dnode_create(void *data) {
  dnode *node = static_cast<dnode *>(std::malloc(sizeof(dnode)));
  if (!node) return nullptr;
  return dnode_init(node, data);
}

void dnode_destroy(dnode *node) {
  FOUND_ASSERT(!dnode_is_in_a_dict(node));
  std::free(node);
}

void *dnode_get(const dnode *node) { return node->dict_data; }
void dnode_put(dnode *node, void *data) { node->dict_data = data; }
const void *dnode_getkey(const dnode *node) { return node->dict_key; }

// Inside a tree an unused link points to the sentinel, so null links mark a node as outside.
// dnode_init and dict_delete leave nodes in that state.
int dnode_is_in_a_dict(const dnode *node) {
  return node->dict_left != nullptr && node->dict_right != nullptr && node->dict_parent != nullptr;
}

// ---------------------------------------------------------------------------
// Queries

dnode *dict_lookup(dict *d, const void *key) {
  dnode *root = root_of(d), *nil = nil_of(d);
  while (root != nil) {
    int r = d->dict_compare(key, root->dict_key);
    if (r < 0) {
      root = root->dict_left;
    } else if (r > 0) {
      root = root->dict_right;
    } else {
      if (!d->dict_dupes) return root;
      // Continue towards the leftmost of the equal keys.
      dnode *saved;
      // In the left subtree of an equal node, keys are smaller or equal. Going right past the
      // smaller ones reaches the next equal node, and the last one found is the first in order.
      do {
        saved = root;
        root = root->dict_left;
        while (root != nil && d->dict_compare(key, root->dict_key) != 0) root = root->dict_right;
      } while (root != nil);
      return saved;
    }
  }
  return nullptr;
}

// Finds the first node at or above the key: among 10, 20 and 30, key 15 gives 20 and key 31 gives
// null. With duplicates the search goes on to the left after a match, to reach the first of the
// equals.
dnode *dict_lower_bound(dict *d, const void *key) {
  dnode *root = root_of(d), *nil = nil_of(d), *tentative = nullptr;
  while (root != nil) {
    int r = d->dict_compare(key, root->dict_key);
    if (r > 0) {
      root = root->dict_right;
    } else {
      if (r == 0 && !d->dict_dupes) return root;
      tentative = root;
      root = root->dict_left;
    }
  }
  return tentative;
}

// Finds the last node at or below the key, not the first one above it: among 10, 20 and 30, key 25
// gives 20 and key 5 gives null.
dnode *dict_upper_bound(dict *d, const void *key) {
  dnode *root = root_of(d), *nil = nil_of(d), *tentative = nullptr;
  while (root != nil) {
    int r = d->dict_compare(key, root->dict_key);
    if (r < 0) {
      root = root->dict_left;
    } else {
      if (r == 0 && !d->dict_dupes) return root;
      tentative = root;
      root = root->dict_right;
    }
  }
  return tentative;
}

dnode *dict_first(dict *d) {
  dnode *nil = nil_of(d), *root = root_of(d);
  if (root == nil) return nullptr;
  while (root->dict_left != nil) root = root->dict_left;
  return root;
}

dnode *dict_last(dict *d) {
  dnode *nil = nil_of(d), *root = root_of(d);
  if (root == nil) return nullptr;
  while (root->dict_right != nil) root = root->dict_right;
  return root;
}

dnode *dict_next(dict *d, dnode *curr) {
  dnode *nil = nil_of(d);
  if (curr->dict_right != nil) {
    curr = curr->dict_right;
    while (curr->dict_left != nil) curr = curr->dict_left;
    return curr;
  }
  dnode *parent = curr->dict_parent;
  // Ancestors entered from their right side come earlier in order, so the climb passes them.
  // Reaching the sentinel means curr was the last node.
  while (parent != nil && curr == parent->dict_right) {
    curr = parent;
    parent = curr->dict_parent;
  }
  return parent == nil ? nullptr : parent;
}

dnode *dict_prev(dict *d, dnode *curr) {
  dnode *nil = nil_of(d);
  if (curr->dict_left != nil) {
    curr = curr->dict_left;
    while (curr->dict_right != nil) curr = curr->dict_right;
    return curr;
  }
  dnode *parent = curr->dict_parent;
  // The test against the sentinel is needed to stop at the root: the root is the sentinel's left
  // child and would pass the second test.
  while (parent != nil && curr == parent->dict_left) {
    curr = parent;
    parent = curr->dict_parent;
  }
  return parent == nil ? nullptr : parent;
}

dictcount_t dict_count(const dict *d) { return d->dict_nodecount; }
int dict_isempty(const dict *d) { return d->dict_nodecount == 0; }
int dict_isfull(const dict *d) { return d->dict_nodecount == d->dict_maxcount; }

int dict_contains(dict *d, dnode *node) {
  return verify_dict_has_node(nil_of(d), root_of(d), node) ? 1 : 0;
}

// The capacity is not compared, so dictionaries with different limits can be merged;
// dict_load_next checks the count against that of the target.
int dict_similar(const dict *a, const dict *b) {
  return a->dict_compare == b->dict_compare && a->dict_allocnode == b->dict_allocnode &&
         a->dict_freenode == b->dict_freenode && a->dict_context == b->dict_context &&
         a->dict_dupes == b->dict_dupes;
}

int dict_verify(dict *d) {
  dnode *nil = nil_of(d), *root = root_of(d);
  if (root->dict_color != dnode_black) return 0;
  if (nil->dict_color != dnode_black) return 0;
  // rotate_right relies on this link to tell the root from a right child.
  if (nil->dict_right != nil) return 0;
  if (root != nil && root->dict_parent != nil) return 0;
  if (!verify_bintree(d)) return 0;
  if (!verify_redblack(nil, root)) return 0;
  if (verify_node_count(nil, root) != d->dict_nodecount) return 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Changes

void dict_insert(dict *d, dnode *node, const void *key) {
  dnode *where = root_of(d), *nil = nil_of(d), *parent = nil;
  int result = -1;
  FOUND_ASSERT(!dict_isfull(d));
  FOUND_ASSERT(!dnode_is_in_a_dict(node));
  FOUND_VERIFY(!dict_contains(d, node));
  // Only the pointer is kept, so the key must stay alive and in the same order relative to the
  // others while the node is in the tree.
  node->dict_key = key;
  while (where != nil) {
    parent = where;
    // An equal key goes to the right, so a new duplicate comes after its equals in order.
    result = d->dict_compare(key, where->dict_key);
    FOUND_ASSERT(d->dict_dupes || result != 0);
    where = result < 0 ? where->dict_left : where->dict_right;
  }
  // In an empty tree the parent is still the sentinel, and setting its left link makes the node
  // the root.
  if (parent == nil || result < 0)
    parent->dict_left = node;
  else
    parent->dict_right = node;
  node->dict_parent = parent;
  node->dict_left = nil;
  node->dict_right = nil;
  d->dict_nodecount++;

  // A red node changes no black height. What it can break is the rule against a red child under a
  // red parent, which the loop below repairs.
  node->dict_color = dnode_red;
  while (parent->dict_color == dnode_red) {
    // A red parent is not the root, which is kept black between calls, so the grandparent is a
    // real node.
    dnode *grandpa = parent->dict_parent;
    if (parent == grandpa->dict_left) {
      dnode *uncle = grandpa->dict_right;
      if (uncle->dict_color == dnode_red) {
        // With a red uncle, recolouring keeps the black count of each path and moves the possible
        // clash two levels up, to the grandparent.
        parent->dict_color = dnode_black;
        uncle->dict_color = dnode_black;
        grandpa->dict_color = dnode_red;
        node = grandpa;
        parent = grandpa->dict_parent;
      } else {
        if (node == parent->dict_right) {
          // Turns an inner child into an outer one. The old parent is now the lower of the two red
          // nodes, so the roles are exchanged before the final rotation.
          rotate_left(parent);
          parent = node;
        }
        parent->dict_color = dnode_black;
        grandpa->dict_color = dnode_red;
        // The parent, now black, takes the grandparent's place, so nothing changes for the nodes
        // above and the loop can end.
        rotate_right(grandpa);
        break;
      }
    } else {
      // Mirror image of the branch above, with left and right exchanged.
      dnode *uncle = grandpa->dict_left;
      if (uncle->dict_color == dnode_red) {
        parent->dict_color = dnode_black;
        uncle->dict_color = dnode_black;
        grandpa->dict_color = dnode_red;
        node = grandpa;
        parent = grandpa->dict_parent;
      } else {
        if (node == parent->dict_left) {
          rotate_right(parent);
          parent = node;
        }
        parent->dict_color = dnode_black;
        grandpa->dict_color = dnode_red;
        // Inserting 10, 20 and 30 ends here: 30 is red under red 20 and the uncle is the black
        // sentinel, so 20 rises to the root in black above red 10 and 30.
        rotate_left(grandpa);
        break;
      }
    }
  }
  // Recolouring may have reached the root. Painting it black adds one to each path alike, so the
  // black heights stay equal.
  root_of(d)->dict_color = dnode_black;
  FOUND_VERIFY(dict_verify(d));
}

// Returns 0 with the dictionary unchanged when no node can be allocated, and 1 after the
// insertion.
int dict_alloc_insert(dict *d, const void *key, void *data) {
  dnode *node = d->dict_allocnode(d->dict_context);
  if (!node) return 0;
  dnode_init(node, data);
  dict_insert(d, node, key);
  return 1;
}

// Relinks nodes instead of copying key and data between them, so pointers to the remaining nodes
// stay valid. The removed node is returned and its storage is left to the caller.
dnode *dict_delete(dict *d, dnode *del) {
  dnode *nil = nil_of(d), *child, *delparent = del->dict_parent;
  FOUND_ASSERT(!dict_isempty(d));
  FOUND_ASSERT(dnode_is_in_a_dict(del));
  FOUND_VERIFY(dict_contains(d, del));

  if (del->dict_left != nil && del->dict_right != nil) {
    // Two children: the in-order successor takes the node's place and colour.
    dnode *next = dict_next(d, del);
    FOUND_ASSERT(next != nullptr);
    dnode *nextparent = next->dict_parent;
    int nextcolor = next->dict_color;
    FOUND_ASSERT(next->dict_left == nil);
    child = next->dict_right;
    child->dict_parent = nextparent;
    if (nextparent->dict_left == next) {
      nextparent->dict_left = child;
    } else {
      FOUND_ASSERT(nextparent->dict_right == next);
      nextparent->dict_right = child;
    }
    next->dict_parent = delparent;
    next->dict_left = del->dict_left;
    // Read only after next has been unlinked. If next was the right child of del, this link now
    // leads to child, and the parent update below corrects the parent of child from del to next,
    // even when child is the sentinel.
    next->dict_right = del->dict_right;
    next->dict_left->dict_parent = next;
    next->dict_right->dict_parent = next;
    next->dict_color = del->dict_color;
    // The colour that really leaves the tree is the one at the successor's old place. del carries
    // it to the test that decides on a repair.
    del->dict_color = nextcolor;
    if (delparent->dict_left == del) {
      delparent->dict_left = next;
    } else {
      FOUND_ASSERT(delparent->dict_right == del);
      delparent->dict_right = next;
    }
  } else {
    child = del->dict_left != nil ? del->dict_left : del->dict_right;
    // With no children, child is the sentinel. Its parent is set all the same, because the repair
    // loop climbs from there.
    child->dict_parent = delparent;
    if (del == delparent->dict_left) {
      delparent->dict_left = child;
    } else {
      FOUND_ASSERT(del == delparent->dict_right);
      delparent->dict_right = child;
    }
  }
  // Null links mark the node as outside a dictionary, so it can be inserted again.
  del->dict_parent = nullptr;
  del->dict_right = nullptr;
  del->dict_left = nullptr;
  d->dict_nodecount--;
  FOUND_VERIFY(verify_bintree(d));

  // Taking out a red node leaves the black heights equal. After a black one, paths through child
  // are one black node short.
  if (del->dict_color == dnode_black) {
    // The root is made red for the loop so that it stops there.
    root_of(d)->dict_color = dnode_red;
    // A red child ends the loop, because painting it black makes up the shortage. After the last
    // node is deleted, child and root are both the sentinel, red for the moment, so the loop does
    // not run.
    while (child->dict_color == dnode_black) {
      dnode *parent = child->dict_parent;
      if (child == parent->dict_left) {
        dnode *sister = parent->dict_right;
        // The sister's side has at least one black node more than the side of child, so it cannot
        // be empty.
        FOUND_ASSERT(sister != nil);
        if (sister->dict_color == dnode_red) {
          // Rotating a red sister up gives child a black sister without changing a black height,
          // which leads to the cases below.
          sister->dict_color = dnode_black;
          parent->dict_color = dnode_red;
          rotate_left(parent);
          sister = parent->dict_right;
          FOUND_ASSERT(sister != nil);
        }
        if (sister->dict_left->dict_color == dnode_black &&
            sister->dict_right->dict_color == dnode_black) {
          // Making the sister red shortens her side by one as well, so the shortage now belongs to
          // the whole subtree and moves up to the parent.
          sister->dict_color = dnode_red;
          child = parent;
        } else {
          // The final rotation needs a red node on the sister's outer side. If only the inner one
          // is red, this rotation brings it into position.
          if (sister->dict_right->dict_color == dnode_black) {
            FOUND_ASSERT(sister->dict_left->dict_color == dnode_red);
            sister->dict_left->dict_color = dnode_black;
            sister->dict_color = dnode_red;
            rotate_right(sister);
            sister = parent->dict_right;
            FOUND_ASSERT(sister != nil);
          }
          // The sister takes over the parent's place and colour, and the parent moves down in
          // black. That adds the missing black node on the side of child and changes nothing
          // above, so the loop ends.
          sister->dict_color = parent->dict_color;
          sister->dict_right->dict_color = dnode_black;
          parent->dict_color = dnode_black;
          rotate_left(parent);
          break;
        }
      } else {
        FOUND_ASSERT(child == parent->dict_right);
        // Mirror image of the branch above, with left and right exchanged.
        dnode *sister = parent->dict_left;
        FOUND_ASSERT(sister != nil);
        if (sister->dict_color == dnode_red) {
          sister->dict_color = dnode_black;
          parent->dict_color = dnode_red;
          rotate_right(parent);
          sister = parent->dict_left;
          FOUND_ASSERT(sister != nil);
        }
        if (sister->dict_right->dict_color == dnode_black &&
            sister->dict_left->dict_color == dnode_black) {
          sister->dict_color = dnode_red;
          child = parent;
        } else {
          if (sister->dict_left->dict_color == dnode_black) {
            FOUND_ASSERT(sister->dict_right->dict_color == dnode_red);
            sister->dict_right->dict_color = dnode_black;
            sister->dict_color = dnode_red;
            rotate_left(sister);
            sister = parent->dict_left;
            FOUND_ASSERT(sister != nil);
          }
          sister->dict_color = parent->dict_color;
          sister->dict_left->dict_color = dnode_black;
          parent->dict_color = dnode_black;
          rotate_right(parent);
          break;
        }
      }
    }
    child->dict_color = dnode_black;
    // Takes back the temporary red, on the sentinel too if the tree has become empty.
    root_of(d)->dict_color = dnode_black;
  }
  FOUND_VERIFY(dict_verify(d));
  return del;
}

void dict_delete_free(dict *d, dnode *node) {
  dict_delete(d, node);
  d->dict_freenode(node, d->dict_context);
}

void dict_process(dict *d, void *context, dnode_process_t function) {
  dnode *node = dict_first(d);
  while (node) {
    FOUND_VERIFY(dict_contains(d, node));
    // Fetched before the call so that the function may delete the node it is given. It must not
    // delete the following one, which is visited next.
    dnode *next = dict_next(d, node);
    function(d, node, context);
    node = next;
  }
}

// ---------------------------------------------------------------------------
// Bulk load: nodes arrive in key order, chained through dict_left; the end
// step builds a balanced red-black tree in one pass.

void dict_load_begin(dict_load *load, dict *d) {
  FOUND_ASSERT(dict_isempty(d));
  // Call dict_load_next for the nodes in key order, then dict_load_end. In between, the count
  // grows while the nodes hang only in the load record, so the dictionary is not to be searched or
  // changed.
  load->dict_dictptr = d;
  // The load record has a sentinel of its own: its left link is the first node of the chain and
  // its right link the last.
  load->dict_nilnode.dict_left = &load->dict_nilnode;
  load->dict_nilnode.dict_right = &load->dict_nilnode;
}

void dict_load_next(dict_load *load, dnode *node, const void *key) {
  dict *d = load->dict_dictptr;
  dnode *nil = &load->dict_nilnode;
  FOUND_ASSERT(!dnode_is_in_a_dict(node));
  FOUND_ASSERT(d->dict_nodecount < d->dict_maxcount);
  if (d->dict_nodecount > 0) {
    // Compare with the last node loaded so far.
    int r = d->dict_compare(nil->dict_right->dict_key, key);
    FOUND_ASSERT(d->dict_dupes ? r <= 0 : r < 0);
  }
  node->dict_key = key;
  // For the first node, dict_right is still the sentinel itself, so the same statement sets the
  // head of the chain.
  nil->dict_right->dict_left = node;
  nil->dict_right = node;
  node->dict_left = nil;
  d->dict_nodecount++;
}

void dict_load_end(dict_load *load) {
  dict *d = load->dict_dictptr;
  // Slot i holds a node of level i, counted from the bottom, that has its left subtree and waits
  // for the right one. complete is a finished subtree that still needs a parent.
  dnode *tree[DICT_DEPTH_MAX] = {};
  dnode *dictnil = nil_of(d), *loadnil = &load->dict_nilnode;
  dnode *complete = nullptr;
  const dictcount_t nodecount = d->dict_nodecount;
  // Ends at the largest 2^k - 1 below the node count, the size of the full rows. The rest forms
  // the bottom row: 5 nodes give 3 and 2, and 7 nodes give 3 and 4.
  dictcount_t fullcount = ~static_cast<dictcount_t>(0);
  while (fullcount >= nodecount && fullcount) fullcount >>= 1;
  dictcount_t botrowcount = nodecount - fullcount;
  bool bottom_done = false;
  unsigned baselevel = 0, level = 0;

  dnode *next;
  for (dnode *curr = loadnil->dict_left; curr != loadnil; curr = next) {
    // dict_left serves as chain link and as tree link, so the next node is read before this one is
    // placed.
    next = curr->dict_left;
    if (complete == nullptr && !bottom_done) {
      if (botrowcount == 0) {
        // The bottom row is complete: from here on leaves sit one level up.
        bottom_done = true;
        baselevel = level = 1;
        // A node may still wait for a bottom leaf that will not come. With nodes A to D the bottom
        // row is A alone: when C arrives, B is closed without a right child and becomes C's left
        // child.
        complete = tree[0];
        if (complete != nullptr) {
          tree[0] = nullptr;
          complete->dict_right = dictnil;
          while (tree[level] != nullptr) {
            tree[level]->dict_right = complete;
            complete->dict_parent = tree[level];
            complete = tree[level];
            tree[level++] = nullptr;
          }
        }
      } else {
        --botrowcount;
      }
    }
    if (complete == nullptr) {
      curr->dict_left = dictnil;
      curr->dict_right = dictnil;
      // Rows alternate in colour from the bottom up, so no red node gets a red child. The bottom
      // row may have gaps and has to be red to keep black heights equal, so this depends on
      // dnode_red being 0 and dnode_black 1.
      curr->dict_color = static_cast<int>(level % 2);
      complete = curr;
      // A finished right subtree completes the node waiting above it, which may complete the next
      // one in turn, like a carry in binary counting.
      while (tree[level] != nullptr) {
        tree[level]->dict_right = complete;
        complete->dict_parent = tree[level];
        complete = tree[level];
        tree[level++] = nullptr;
      }
    } else {
      curr->dict_left = complete;
      curr->dict_color = static_cast<int>((level + 1) % 2);
      complete->dict_parent = curr;
      tree[level] = curr;
      complete = nullptr;
      // The next node in order starts a new right subtree and is a leaf, in row 0 or, once the
      // bottom row is full, in row 1.
      level = baselevel;
    }
  }
  if (complete == nullptr) complete = dictnil;
  // Closes the nodes still waiting along the right edge, from the bottom up. The lowest gets the
  // last finished subtree or the sentinel.
  for (int i = 0; i < DICT_DEPTH_MAX; ++i) {
    if (tree[i] != nullptr) {
      tree[i]->dict_right = complete;
      complete->dict_parent = tree[i];
      complete = tree[i];
    }
  }
  dictnil->dict_color = dnode_black;
  dictnil->dict_right = dictnil;
  // With no nodes loaded, complete is the sentinel, and these lines restore the empty tree.
  complete->dict_parent = dictnil;
  complete->dict_color = dnode_black;
  root_of(d) = complete;
  FOUND_VERIFY(dict_verify(d));
}

void dict_merge(dict *dest, dict *source) {
  FOUND_ASSERT(dict_similar(dest, source));
  if (source == dest) return;
  dnode *leftnode = dict_first(dest), *rightnode = dict_first(source);
  dict_load load;
  // dict_load_next counts each node again, including those dest held already.
  dest->dict_nodecount = 0;
  load.dict_dictptr = dest;
  load.dict_nilnode.dict_left = &load.dict_nilnode;
  load.dict_nilnode.dict_right = &load.dict_nilnode;
  for (;;) {
    // For equal keys the node from source goes first. Without duplicates allowed, a key found in
    // both dictionaries breaks the ascending order that dict_load_next asserts.
    bool take_left;
    if (leftnode && rightnode)
      take_left = dest->dict_compare(leftnode->dict_key, rightnode->dict_key) < 0;
    else if (leftnode)
      take_left = true;
    else if (rightnode)
      take_left = false;
    else
      break;
    if (take_left) {
      // The walk goes on although loaded nodes have lost their left links: from a visited node
      // dict_next uses only the right and parent links, which dict_load_next leaves alone.
      dnode *next = dict_next(dest, leftnode);
      // One null link is enough for the node to count as outside a dictionary, as dict_load_next
      // asserts.
      leftnode->dict_left = nullptr;
      dict_load_next(&load, leftnode, leftnode->dict_key);
      leftnode = next;
    } else {
      dnode *next = dict_next(source, rightnode);
      rightnode->dict_left = nullptr;
      dict_load_next(&load, rightnode, rightnode->dict_key);
      rightnode = next;
    }
  }
  // The nodes now belong to dest, so source is emptied without releasing them.
  dict_clear(source);
  dict_load_end(&load);
}

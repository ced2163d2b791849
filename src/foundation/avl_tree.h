// tavl: an ordered set of items in a height-balanced (AVL) binary search tree
// whose empty child links are threads to the in-order neighbours, so the items
// can be walked forwards and backwards without a stack or parent links.
//
// The tree knows nothing about its items: the callbacks given at creation
// compare keys, extract an item's key, copy and free items, copy an item's
// data out, and allocate and release the tree's own memory. The tree owns the
// item copies it makes; items passed in stay the caller's. Keys are unique.
//
// A deletion may move a neighbouring item into the deleted item's node, so
// node pointers held for other items may become invalid after any deletion.
#pragma once

#include <cstddef>

typedef int (*tavl_compare_t)(const void *key_a, const void *key_b);
typedef const void *(*tavl_key_of_t)(const void *item);
typedef void *(*tavl_make_item_t)(const void *item);
typedef void (*tavl_free_item_t)(void *item);
typedef void *(*tavl_copy_item_t)(void *dest, const void *item);
typedef void *(*tavl_alloc_t)(size_t size);
typedef void (*tavl_release_t)(void *mem);

struct tavl_node {
  void *item;           // the tree's copy of the item (null in the head)
  tavl_node *left;      // child, or thread to the predecessor when lflag is 0
  tavl_node *right;     // child, or thread to the successor when rflag is 0
  signed char balance;  // height(left) - height(right)
  unsigned char lflag;  // 1 when left is a child
  unsigned char rflag;  // 1 when right is a child
};

struct tavl {
  tavl_node *head;  // left: root (lflag 1) or itself when empty; right: itself
  tavl_compare_t compare;
  tavl_key_of_t key_of;
  tavl_make_item_t make_item;
  tavl_free_item_t free_item;
  tavl_copy_item_t copy_item;
  tavl_alloc_t allocate;
  tavl_release_t release;
  int weight;  // number of items
};

tavl *tavl_init(tavl_compare_t compare, tavl_key_of_t key_of, tavl_make_item_t make_item,
                tavl_free_item_t free_item, tavl_copy_item_t copy_item, tavl_alloc_t allocate,
                tavl_release_t release);
// The node holding the item's key afterwards, or null when memory or an item
// copy cannot be had (tree unchanged). An existing key is kept as it is unless
// replace is set, in which case its item is replaced by a new copy.
tavl_node *tavl_insert(tavl *tree, const void *item, int replace);
// 1 when an item with the key was removed, 0 when none exists.
int tavl_delete(tavl *tree, const void *key);
tavl_node *tavl_find(tavl *tree, const void *key);
// The head node: the starting point of a walk in either direction.
tavl_node *tavl_reset(tavl *tree);
tavl_node *tavl_succ(tavl_node *node);
tavl_node *tavl_pred(tavl_node *node);
void *tavl_getdata(tavl *tree, tavl_node *node, void *dest);
// 0 replaced, 1 item copy failed (old item kept), 2 head or a different key.
int tavl_setdata(tavl *tree, tavl_node *node, const void *item);
int tavl_get_weight(const tavl *tree);
void tavl_delete_all(tavl *tree);
void tavl_destroy(tavl *tree);

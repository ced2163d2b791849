// The basis pool of a tree search: the final simplex bases of solved nodes,
// from which their children start. Each stored basis occupies one slot; nodes
// name their slot (Node::basis) and share it through a use count.
//
// To keep thousands of bases in memory the pool packs them in one of two
// layouts chosen once at creation by which is smaller for the model: a
// bit-packed layout of fixed-size slots (2 bits per column, 1 bit per row), or
// an index-list layout of variable-size slots in one integer store with its
// own best-fit allocator and compaction.
//
// Use counts are 32-bit in both layouts, so many nodes sharing one slot never
// wrap the count; the first byte of a bit-packed slot is kept (zero) so that
// the slot format is unchanged.
#pragma once

#include <cstdint>

struct ZQmodel;

struct BasicPool {
  // bit-packed layout
  uint8_t *bytes;        // slot_capacity x stride bytes
  int slot_capacity;     // slots allocated
  int slots_used;        // slots handed out from the end
  int *free_stack;       // released slot numbers (slot_capacity entries)
  int *stored_rows;      // per slot: row count at packing
  int free_count;        // entries on free_stack
  int stride;            // bytes per slot: 1 + ceil(n/4) + ceil(row_width/8)
  int row_width;         // row bits per slot: rows + reserve for cuts
  // index-list layout
  int *store;            // integer store of every slot's list
  int *slot_table;       // per slot {offset into store, reserved length}
  int *free_list;        // 2 x list_capacity: released slots, then compaction scratch
  int32_t *use_counts;   // per slot use count (both layouts; widened from one byte)
  int list_free_count;   // entries in the first half of free_list
  int list_capacity;     // slots in slot_table
  int store_capacity;    // ints allocated in store
  int released_ints;     // ints held by released slots since the last compaction
  int list_slots_used;   // slots handed out from the end
  int store_used;        // next free offset at the end of store
  // layout
  int packed;            // 1 bit-packed, 0 index-list
  int list_kind;         // 2 when every list slot names the nonbasic entries only
  // bookkeeping
  int cur_slot;          // slot the search names as current, -1 none
  int use_capacity;      // entries allocated in use_counts
  int ncols;             // columns at creation (sizes the bit-packed column area)
};

int node_create_BasicPool(BasicPool *pool, int slots, int n, int m, int reserve);
int node_clear_Basic_pool(BasicPool *pool);
void node_destroy_BasicPool(BasicPool *pool);

// A free slot for a basis of `ints` ints (index-list layout only); grow 0 never
// grows, 1 doubles, k > 1 adds k slots (bit-packed). -1 when no slot can be had.
int node_get_free_basic(BasicPool *pool, int ints, int grow);
// The size to request for a basis in the index-list layout (word 0 of the
// slot), with the per-basis kind (0 or 1) it should be packed with.
int node_basic_size(const BasicPool *pool, const int *cstat, int n, int m, int *out_kind);
// Makes a basis hold exactly m basic entries, as the pool's layouts need:
// a row dropped while nonbasic (a deleted cut) leaves one basic entry too
// many, a row added since the solve may leave one too few. Excess basic rows
// become nonbasic (-1) first, then excess basic columns (at a finite bound of
// lb/ub when given, else free -3); missing ones are filled by nonbasic rows.
// Returns the number of statuses changed.
int node_square_basic(int *cstat, int *rstat, int m, int n, const double *lb, const double *ub);
// Packs a basis into a slot just taken: 0, or 2015 when the list does not
// match its requested size (diagnostic to the model log).
int node_pack_basic(BasicPool *pool, int slot, const int *cstat, const int *rstat, int m, int n,
                    int ints, int kind, ZQmodel *log_model);
// 1 on success, 0 when a bit-packed basis does not unpack to exactly m_now
// basic entries or asks for more rows than the slot holds.
int node_unpack_basic(const BasicPool *pool, int slot, int *cstat, int *rstat, int m_now, int n,
                      int *out_stored_rows, ZQmodel *model);

// Rows the basis in a slot covers (the row count at packing).
int node_basic_rows(const BasicPool *pool, int slot);

int node_usebasic(const BasicPool *pool, int slot);
void node_inc_usebasic(BasicPool *pool, int slot);
void node_dec_usebasic(BasicPool *pool, int slot);
void node_make_basic_free(BasicPool *pool, int slot);
// Takes one use of *slot back, frees the slot when no node uses it any more,
// and sets *slot to -1 (nothing when it is already below 0).
void node_release_basic(BasicPool *pool, int *slot);

int compare_ints0(const void *a, const void *b);
int compare_ints1(const void *a, const void *b);

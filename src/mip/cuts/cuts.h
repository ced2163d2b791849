// The cut family of the branch and bound: the records every separator
// shares and the entries the search calls.
//
// Every cut reaches the working model's cut pool through one funnel
// (bnb_add_cut), which labels it with flag bits and a class number from its
// family tag and turns a one-term cut at the root into a bound change. A
// cut-generation call (the root cut driver) works on one `cutgenar` record of
// per-row and per-column arrays, two growing scratch buffers and a
// `cut_stats` record that counts the filed cuts by family. Separators that
// only propose candidates keep the best one in a `best_cut` record, whose
// embedded `bound_list` collects the bounds derived on the way. The state
// that outlives one separator call (the counters the funnel keeps, the row
// limit of stored bases, the node depth) sits in the context record
// `cut_ctx`, which every cut routine takes first; it points at the search
// record whose working model owns the pool, and carries the search view
// (search_view.h) through which a separator reads the search.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mip/bnb/search_view.h"

struct bnbdata;
struct ZQmodel;
struct lpdata;
struct agg_memo;

// ---- Funnel results ---------------------------------------------------------------
enum : int {
  CUT_FILED = 1,     // the cut went into the pool
  CUT_NOTHING = 2,   // no term counted, or the cut became a bound change
  CUT_REFUSED = -1,  // budget or row limit reached, or the pool could not take it
};

// ---- Cut families -------------------------------------------------------------------
// Cut-level bits: the mask of ZQ_IPARAM_MIP_CUTLEVEL_TOP / _TREE that says
// which families a cut pass runs. Every separator tests its family's bit by
// these names.
enum : int {
  CUT_LEVEL_GUB_COVER = 2,           // GUB covers, implication, clique and CROSS cuts
  CUT_LEVEL_FLOW_COVER = 4,          // flow covers and the flow forms of other families
  CUT_LEVEL_LIFTING = 8,             // lifted covers and lifting cuts; the tree's imply covers
  CUT_LEVEL_PLANT_LOCATION = 16,     // binary-row and plant-location cuts
  CUT_LEVEL_DISAGGREGATION = 32,     // disaggregation, implication and one-binary cuts
  CUT_LEVEL_KNAPSACK_COVER = 64,     // covers of the mixed-row and mixed-aggregation families
  CUT_LEVEL_LATTICE = 128,           // lattice cuts
  CUT_LEVEL_GOMORY = 256,            // Gomory-type row cuts and the mixed-row families
  CUT_LEVEL_COEF_REDUCTION = 512,    // reduced-row and coefficient-reduction cuts
  CUT_LEVEL_GCD = 1024,              // GCD cuts
  CUT_LEVEL_OBJ_INTEGRALITY = 2048,  // objective-bound and two-value objective cuts
  CUT_LEVEL_BASIS = 4096,            // Gomory rounds on the basis rows
  CUT_LEVEL_CARDINALITY = 8192,      // cardinality-GUB cuts
  CUT_LEVEL_DISJUNCTIVE = 16384,     // disjunctive cuts
  CUT_LEVEL_SOFT_KNAPSACK = 32768,   // soft-knapsack cuts
  CUT_LEVEL_LP_ROUNDING = 65536,     // LP-rounding cuts
};

// Counter slots of cut_stats, in its field order (slot k is its k-th 32-bit
// counter; cut_stats.cpp checks the offsets).
// clang-format off
enum class cut_slot : signed char {
  none = -1,
  obj, contra, gub, lift, flow, flos, pflow, gomory, mir, disjun, gcd, clique, disagg, planloc,
  lattice, coef, cover, softknap, lpround, disjun_basis, lift_basis, flow_basis, flos_basis,
  gcd_basis, lattice_basis, coef_basis, cover_basis, card, ecard, perspective,
  count
};
// clang-format on

// One family tag: the class the funnel gives its filed cuts, the cut-level
// bit under which the family's main separator runs (a tag that several
// separators file, such as "IBOU" or "WH", names that one; each separator
// tests its own bit by name), and the counter a filed cut of the tag raises
// where a separator counts its candidate by tag (agg_count_tag); families
// that raise their counters themselves have no slot here.
struct cut_family {
  const char *tag;  // family tag handed to the funnel
  int cls;          // class of the pooled cut (0: the class stays unset)
  int level_bit;    // CUT_LEVEL_* bit of the family; 0 when none is tested
  cut_slot slot;    // counter raised by agg_count_tag; none when not counted by tag
};

// Every family tag. A new family adds its row here and, for a new counter,
// its line in kCutCounters.
inline constexpr cut_family kCutFamilies[] = {
    {"IBOU", 23, CUT_LEVEL_DISAGGREGATION, cut_slot::none},
    {"FLOS", 2, CUT_LEVEL_FLOW_COVER, cut_slot::flos},
    {"FLOW", 2, CUT_LEVEL_FLOW_COVER, cut_slot::flow},
    {"FLOWC", 2, CUT_LEVEL_FLOW_COVER, cut_slot::none},
    {"FLOP", 22, CUT_LEVEL_FLOW_COVER, cut_slot::pflow},
    {"GMRY", 7, CUT_LEVEL_GOMORY, cut_slot::mir},  // the basis round counts its own as gomory
    {"GMRY RU", 7, CUT_LEVEL_BASIS, cut_slot::none},
    {"GMRY RD", 7, CUT_LEVEL_BASIS, cut_slot::none},
    {"MIGC", 12, CUT_LEVEL_DISJUNCTIVE, cut_slot::disjun},
    {"LIFT", 3, CUT_LEVEL_LIFTING, cut_slot::lift},
    {"CARD", 19, CUT_LEVEL_CARDINALITY, cut_slot::none},
    {"ENUM", 19, 0, cut_slot::none},
    {"GLB", 21, CUT_LEVEL_GUB_COVER, cut_slot::none},
    {"COV", 13, CUT_LEVEL_LIFTING, cut_slot::cover},
    {"KCOVER", 13, CUT_LEVEL_KNAPSACK_COVER, cut_slot::none},
    {"COFR", 8, CUT_LEVEL_COEF_REDUCTION, cut_slot::coef},
    {"GCDC", 9, CUT_LEVEL_GCD, cut_slot::gcd},
    {"GUB", 1, CUT_LEVEL_GUB_COVER, cut_slot::none},
    {"CLIQUE", 1, CUT_LEVEL_GUB_COVER, cut_slot::none},
    {"CLIQUE2", 1, CUT_LEVEL_GUB_COVER, cut_slot::none},
    {"OBJCUT", 10, CUT_LEVEL_OBJ_INTEGRALITY, cut_slot::none},
    {"BOBJ", 10, CUT_LEVEL_OBJ_INTEGRALITY, cut_slot::none},
    {"OBJ", 10, CUT_LEVEL_OBJ_INTEGRALITY, cut_slot::none},
    {"OBJCUT2", 10, CUT_LEVEL_OBJ_INTEGRALITY, cut_slot::none},
    {"ONEBIN", 14, CUT_LEVEL_DISAGGREGATION, cut_slot::none},
    {"BINROW", 15, CUT_LEVEL_PLANT_LOCATION, cut_slot::none},
    {"PLANLOC", 4, CUT_LEVEL_PLANT_LOCATION, cut_slot::none},
    {"DISAGG", 5, CUT_LEVEL_DISAGGREGATION, cut_slot::none},
    {"BRANCH", 16, 0, cut_slot::none},
    {"SB", 17, 0, cut_slot::none},
    {"HEU", 18, 0, cut_slot::none},
    {"WH", 20, CUT_LEVEL_LIFTING, cut_slot::none},
    {"SOFTKNAP", 24, CUT_LEVEL_SOFT_KNAPSACK, cut_slot::none},
    {"LPROUND", 25, CUT_LEVEL_LP_ROUNDING, cut_slot::none},
    {"PERSPECTIVE", 26, 0, cut_slot::none},
    {"LATC", 0, CUT_LEVEL_LATTICE, cut_slot::lattice},
};

// Result counters of the model's MIP solution block (model/results.h) that a
// cut counter is summed into.
// clang-format off
enum class cut_group : signed char {
  contra, obj, gub_cover, lift, flow_cover, gomory, gcd, clique, disagg, plant_loc, lattice,
  coef_redc, knapsur_cover, cardgub, family_a, family_b, family_c, families
};
// clang-format on

// One counter of cut_stats: its report line (printed with its value, plus
// the value of `with` when set; none for a counter printed on another's
// line), the result counter it is summed into, and how it is read.
struct cut_counter {
  cut_slot slot;
  cut_group group;                 // result counter of the MIP solution block
  const char *line;                // report line format; nullptr: printed on another's line
  cut_slot with = cut_slot::none;  // counter added to this line's value
  bool is_signed = false;          // the counter is an int32_t (printed with %d)
  bool positive_only = false;      // printed only when positive, and cleared after the report
};

// Every counter, in the order of the report lines.
inline constexpr cut_counter kCutCounters[] = {
    {cut_slot::contra, cut_group::contra, "\n Contra cuts added          :%u"},
    {cut_slot::obj, cut_group::obj, "\n Obj cuts added             :%u"},
    {cut_slot::gub, cut_group::gub_cover, "\n Gub cuts added             :%u"},
    {cut_slot::lift, cut_group::lift, "\n Lift cuts added            :%u"},
    {cut_slot::lift_basis, cut_group::lift, "\n Lift cuts added            :%u (basis)"},
    {cut_slot::flow, cut_group::flow_cover, "\n Flow cuts added            :%u", cut_slot::flos},
    {cut_slot::flos, cut_group::flow_cover, nullptr},
    {cut_slot::pflow, cut_group::flow_cover, "\n PFlow cuts added           :%u"},
    {cut_slot::flow_basis, cut_group::flow_cover, "\n Flow cuts added            :%u (basis)",
     cut_slot::flos_basis},
    {cut_slot::flos_basis, cut_group::flow_cover, nullptr},
    {cut_slot::mir, cut_group::gomory, "\n MIR cuts added             :%d", cut_slot::none, true},
    {cut_slot::disjun, cut_group::gomory, "\n DISJUN cuts added          :%u"},
    {cut_slot::disjun_basis, cut_group::gomory, "\n DISJUN cuts added          :%u (basis)"},
    {cut_slot::gomory, cut_group::gomory, "\n Gomory cuts added          :%d", cut_slot::none,
     true},
    {cut_slot::gcd, cut_group::gcd, "\n Gcd cuts added             :%u"},
    {cut_slot::gcd_basis, cut_group::gcd, "\n Gcd cuts added             :%u (basis)"},
    {cut_slot::clique, cut_group::clique, "\n Clique cuts added          :%u"},
    {cut_slot::disagg, cut_group::disagg, "\n Disagg cuts added          :%u"},
    {cut_slot::planloc, cut_group::plant_loc, "\n Planloc cuts added         :%u"},
    {cut_slot::lattice, cut_group::lattice, "\n Lattice cuts added          :%u"},
    {cut_slot::lattice_basis, cut_group::lattice, "\n Latice cuts added          :%u (basis)"},
    {cut_slot::coef, cut_group::coef_redc, "\n Coef cuts added            :%u", cut_slot::none,
     true, true},
    {cut_slot::coef_basis, cut_group::coef_redc, "\n Coef cuts added            :%u (basis)"},
    {cut_slot::cover, cut_group::knapsur_cover, "\n Cover cuts added           :%u"},
    {cut_slot::cover_basis, cut_group::knapsur_cover, "\n Cover cuts added           :%u (basis)"},
    {cut_slot::card, cut_group::cardgub, "\n Cardinality cuts added     :%u"},
    {cut_slot::ecard, cut_group::cardgub, "\n ECardinality cuts added    :%u"},
    {cut_slot::softknap, cut_group::family_a, "\n Soft Knapsack cuts added    :%u"},
    {cut_slot::lpround, cut_group::family_c, "\n LP Rounding cuts added    :%u"},
    // Perspective cuts have the result counter after the families (outside their total).
    {cut_slot::perspective, cut_group::families, "\n Perspective cuts added    :%u"},
};

// Per-pass column marks of cut_ctx::col_pass (they live apart from the
// working record's column flags, whose bits carry classification results).
enum : unsigned char {
  CUT_MARK_CLIQUE = 0x20,  // the column went into a clique or plant-location cut of the pass
  CUT_MARK_DISAGG = 0x80,  // the column received an implication or variable-bound cut
};

// ---- Context of the cut code ---------------------------------------------------------
// Cuts held back by the funnel while a separator reads the basis of the
// relaxation with the pooled cuts as rows: filing one would take the rows
// out of use and make the basis services rebuild (and repair) the basis
// before every further tableau row. The held cuts are filed in order by
// flush_held_cuts.
struct held_cut {
  int sense;        // sense sign as handed to the funnel
  int keep_all;     // pool keeps every term
  int basis_flag;   // filed with the basis flag
  int limit;        // the caller's pass budget (the pool's growth hint)
  int first, nnz;   // terms in held_cuts::ind / val
  double rhs;       // right-hand side (after the funnel's zero test)
  char tag[16];     // family tag
};
struct held_cuts {
  std::vector<held_cut> cuts;  // in filing order
  std::vector<int> ind;        // terms of every held cut
  std::vector<double> val;
};

struct cut_ctx {
  // Search and model.
  bnbdata *bnb;         // search record; its working model owns the cut pool
  ZQmodel *model;       // that working model
  search_view view;     // what a separator reads of the search (search_view.h)
  // Funnel state.
  int cur_depth;        // depth of the node being processed, 0 at the root
  int max_basis_rows;   // rows (model rows plus pooled cuts) stored bases hold; -1 no limit
  int basis_cut_count;  // pooled cuts filed with the basis flag
  int basis_cut_nnz;    // their kept terms
  int fixed_int_count;  // integer columns fixed by one-term cuts and derived bounds
  int bound_moves;      // bound changes tried by one-term cuts and derived bounds
  unsigned char *col_pass;  // [n] per-pass column marks (CUT_MARK_*), cleared by the dispatcher
  held_cuts *held;      // non-null: the funnel holds cuts back instead of filing them
  // The aggregation families' memo of row outcomes, kept over the
  // dispatcher's calls (see agg_memo), and the one the drivers use inside a
  // dispatcher call (null outside).
  std::shared_ptr<agg_memo> agg_memo_kept;
  agg_memo *agg_memo_shared = nullptr;
  // Pool bookkeeping.
  int top_cuts_added;   // cuts added by the cut drivers (0 after the pool is freed)
  // The objective cuts' references and levels live in the search record
  // (bnbdata::obj_cut_ref and the objcut2_* fields), which outlives a context.
};

// Whether a cut filed in the current pass (disaggregation, variable-bound or
// implication cut) already enforces the variable upper bound of column j:
// the flow families leave such a column's row to the re-solve when the
// point still violates that cut. Slack columns (j >= n) carry no mark.
bool vub_cut_filed(const cut_ctx *ctx, int j);

// Fills a context for a search at the given depth: counters zero, the row
// limit of the search's stored node bases (-1 none).
void cut_ctx_init(cut_ctx *ctx, bnbdata *bnb, int depth);

// ---- Cut statistics ------------------------------------------------------------------
struct cut_stats {
  uint32_t obj_cuts;            // objective cuts
  uint32_t contra_cuts;         // contra cuts
  uint32_t gub_cuts;            // GUB cover cuts
  uint32_t lift_cuts;           // lifted cover cuts
  uint32_t flow_cuts;           // flow cover cuts
  uint32_t flos_cuts;           // flow cover cuts of the simple form
  uint32_t pflow_cuts;          // path flow cuts
  int32_t gomory_cuts;          // Gomory cuts
  int32_t mir_cuts;             // mixed-integer rounding cuts
  uint32_t disjun_cuts;         // disjunctive cuts
  uint32_t gcd_cuts;            // GCD cuts
  uint32_t clique_cuts;         // clique cuts
  uint32_t disagg_cuts;         // disaggregation and implication cuts
  uint32_t planloc_cuts;        // binary-row and plant-location cuts
  uint32_t lattice_cuts;        // lattice cuts
  int32_t coef_cuts;            // coefficient-reduction cuts
  uint32_t cover_cuts;          // knapsack cover cuts
  uint32_t softknap_cuts;       // soft-knapsack cuts
  uint32_t lpround_cuts;        // LP-rounding cuts
  uint32_t disjun_basis_cuts;   // disjunctive cuts from basis rows
  uint32_t lift_basis_cuts;     // lifted cuts from basis rows
  uint32_t flow_basis_cuts;     // flow cuts from basis rows
  uint32_t flos_basis_cuts;     // simple flow cuts from basis rows
  uint32_t gcd_basis_cuts;      // GCD cuts from basis rows
  uint32_t lattice_basis_cuts;  // lattice cuts from basis rows
  uint32_t coef_basis_cuts;     // coefficient cuts from basis rows
  uint32_t cover_basis_cuts;    // cover cuts from basis rows
  uint32_t card_cuts;           // cardinality cuts
  uint32_t ecard_cuts;          // equality cardinality cuts
  uint32_t perspective_cuts;    // perspective cuts
};

// Writes the report lines through the model's log callback (nothing without one).
void print_cuts_added(cut_stats *st, ZQmodel *model);
// Adds the counters, summed in groups, into the model's MIP solution block.
void add_cuts_mipsol(const cut_stats *st, ZQmodel *model);
// Sum of every counter (the cuts a call filed).
long cut_stats_total(const cut_stats *st);
// Adds one to a counter (nothing for cut_slot::none).
void cut_stats_bump(cut_stats *st, cut_slot k);
// Adds one to the counter of a family tag (its kCutFamilies slot; other tags none).
void agg_count_tag(cut_stats *st, const char *tag);

// ---- Derived bounds and the best candidate ---------------------------------------------
constexpr int BOUND_LIST_MAX = 1000;  // entries of a bound list

struct bound_list {
  int bound_count2;             // second counter of the basis-row bound routines
  int bound_count;              // entries in use
  int key[BOUND_LIST_MAX];      // column j: upper bound; ~j: lower bound
  double value[BOUND_LIST_MAX]; // the bound (tightest kept per key)
};

// What the comparison of a candidate with the kept one reads of the
// candidate: its raw score, its weighted score and its integer terms.
struct best_offer {
  double score, weighted;
  int nint;
};

struct best_cut {
  int nterms;         // counted terms of the kept candidate
  int nint;           // counted terms on integer columns
  int nunit;          // integer terms of unit range
  int nint_active;    // integer terms away from zero at the point
  int nnz;            // terms stored
  int *ind;           // [nnz] columns (caller's buffer)
  double *val;        // [nnz] coefficients (caller's buffer)
  double rhs;         // right-hand side
  int sense;          // sense sign; 0: no candidate kept
  double score;       // raw score of the kept candidate
  char tag[16];       // family tag of the kept candidate
  bound_list bounds;  // bounds derived during the pass
  std::vector<best_offer> *offers = nullptr;  // when set, every candidate that reaches the
                                              // comparison with the kept one is noted here
};

// Whether the record would take a candidate noted in an offer list (the
// comparison of compare_best_cut against the record as it stands).
bool best_cut_would_take(const best_cut *best, const best_offer &o);

// Adds or tightens a bound in a list (dir > 0 upper, else lower). 1 when stored.
int bound_list_put(bound_list *bl, int dir, int col, double value);

// ---- Cut-generator arrays -----------------------------------------------------------------
struct cutgenar {
  // Marks and links.
  unsigned char *row_marks;  // [m + n] per-row then per-column marker bytes (owned)
  int *col_work;             // [n] per-column work (in int_block)
  unsigned char *col_flags;  // = row_marks + m: column marker bytes
  int *ivlb_link;            // [n + m] variable lower-bound links (start of int_block)
  int *ivub_link;            // [n + m] variable upper-bound links (in int_block)
  int *ivbndup_tub;          // clique-family table, owned, on demand
  int *ivub_src27;           // [n] class-27 source row + 1 (in int_block)
  int *row_bin_pos;          // [m] position of a row's binary (in int_block)
  int *row_work;             // [m] (in int_block)
  int *row_switch;           // [m] switching literal of a row (in int_block)
  double *ivlb_coef;         // [n] lower-link coefficients (owned, may be null)
  double *ivub_coef;         // [n] upper-link coefficients (owned, may be null)
  int *row_order;            // [m + 1] rows in processing order (in int_block)
  int *row_used;             // rest of int_block: first m per-row used marks
  int n_order_kind2;         // rows of the first block of row_order
  int n_order_kind3;         // rows of the third block
  int n_order_kind1;         // rows of the second block
  // Right-hand sides and fractionality.
  double *row_rhs;           // [m] rhs with fixed columns moved out (in dbl_block)
  double *col_frac;          // [n] fractionality measure (in dbl_block)
  double *col_lb;            // current column lower bounds (not owned)
  double *col_ub;            // current column upper bounds (not owned)
  // Allocations.
  int *int_block;            // the carved int allocation (owned)
  double *dbl_block;         // [m + n] row_rhs then col_frac (owned)
  int max_rows;              // R = m + c + extra + 1
  int int_block_size;        // entries of int_block
  int rows_plus_cols;        // m + n
  bound_list *bounds;        // where derived bounds go (not owned; set by the driver)
  int *int_block2;           // [2n + m + max(m, n)] second int allocation (owned)
  int *col_scratch;          // = int_block2 + m: per-column scratch, left all zero
  double *dbl_block2;        // [max(2m, n)] second double allocation (owned)
  double *dbl_block2_hi;     // = dbl_block2 + m
  int *lit_list;             // = int_block2 + m + n: columns whose col_scratch is in use
  // FS rows and cliques.
  int fs_row_count;          // FS rows
  int first_pass;            // set by the round loop at its start, cleared by the dispatcher
  int *fs_rows;              // [fs_row_count] (owned)
  int clique_list_len;       // length of clique_list
  int clique_list_sum;       // sum kept with it
  int *clique_list;          // pooled clique cuts between passes (owned)
  int max_cut_len;           // length limit of the GUB-cover knapsacks
  double dual_norm;          // max(1, Euclidean norm of the row duals)
  // GUB tightening of reduced cuts (indexed by the GUB's row; zero between uses).
  int *gub_touch;            // [m] terms of the cut in the GUB, 0 untouched (owned)
  int *gub_list;             // [m] GUB rows touched by the current cut (owned)
  double *gub_max;           // [m] largest same-orientation coefficient (owned)
  double *gub_sum;           // [m] sum of opposite-orientation coefficients (owned)
  // Scratch of the flow cover family (owned).
  int *vb_mark;              // [n] per-column marks and positions, zero between calls
  double *vb_sum;            // [n] per-column sums, set where a call first touches an entry
  int *mark_list;            // [n] columns whose vb_mark a call set (cleared from it)
  int *slack_vub_partner;    // [m] binary partner of a row's slack + 1 (> n complemented), 0 none;
                             // nothing sets it yet
};

// Allocates and carves the record for the current rows, columns, integers and
// pooled cuts plus `extra` cuts. 1, or 0 when an allocation failed (the caller
// then calls delete_cutgenar).
int setup_cutgenar(cutgenar *cg, cut_ctx *ctx, int extra);
// Frees what the record owns; safe on a partly set-up record.
void delete_cutgenar(cutgenar *cg);
// Fills row_rhs (rhs with the contributions of fixed columns moved out).
void load_lb_ub_rhs(cut_ctx *ctx, cutgenar *cg);
// True when the point x (slack values by row then pooled cut) is settled on
// the row of `nterms` terms `ind` (columns, slack columns from ncols): its
// integer terms are integral and its linked terms have integral literals
// and meet their links, so no cut of the row's rounding, coefficient-
// reduction, GCD, disjunctive or flow cover families is violated there.
// `ranges` (or null) are the term ranges of a normal form, whose columns
// turned round are not read as settled.
bool cut_row_settled(const search_view &sv, const cutgenar *cg, const double *x,
                     const double *slack, int nterms, const int *ind, int ncols,
                     const double *ranges);
// The same test on a row read as it is (no normal form), with the verdict
// on each column kept in `kept` ([ncols] bytes, 0 not yet read, 1 settled,
// 2 not): valid while the point, the bounds and the links stay. A null
// `kept` reads every column.
bool cut_row_settled_kept(const search_view &sv, const cutgenar *cg, const double *x,
                          const double *slack, int nterms, const int *ind, int ncols,
                          unsigned char *kept);
// Selects the FS rows; returns the equality FS rows with mixed linked signs.
int find_FS_constraints(cutgenar *cg, cut_ctx *ctx);

// Implied variable-bound links of every column at the point x (root flag 0
// at the root: the GUB-with-continuous rule runs, and at depth 0 the upper
// links go into the search record's store); binaries and columns with a
// non-zero lower bound keep none.
void setup_ivbnd2(cut_ctx *ctx, cutgenar *cg, const double *x, int root_flag);
// Refresh between the re-solves of a cut round: drops the links whose literal
// got fixed (and every link of a column that became binary), lets the
// variable-bound rows (classes 12, 17, 19, 20, 27) add or replace links at
// the point x, transfers them, and re-sorts the existing row order. The
// tables of the last setup_ivbnd2 are kept otherwise.
void setup_ivbnd_loop(cut_ctx *ctx, cutgenar *cg, const double *x);
// The two link tables alone (ivlb_link, ivub_link over the bounds col_lb /
// col_ub; every other pointer of cg may be null) for the tree's
// disaggregation; rhs_out [m] receives the right-hand sides net of the fixed
// columns.
void setup_ivbnd_reduced(cut_ctx *ctx, cutgenar *cg, const double *x, double *rhs_out);
// Removes both links of every binary column.
void test_ivbnd_for_nzero(cut_ctx *ctx, cutgenar *cg);
// Frees the search record's link stores (at unload); safe when absent.
void ivbnd_store_release(bnbdata *bnb);

// One pass of the link transfer through balance rows (work: per-row int
// scratch, or null); returns the links it created.
int transfer_ivbnd(cut_ctx *ctx, cutgenar *cg, const double *x, int *work);
// Per-column fractionality measure (col_frac): integer columns their distance
// to the nearest integer, linked continuous columns that of their literal.
void setup_frac_mea(cut_ctx *ctx, cutgenar *cg, const double *x);
// Row order of the dispatcher from the kinds the set-up gave the rows: the
// kind-2 block by ascending fractional score (classes 25 and 28 last), then
// the kind-1 and the kind-3 blocks by key, then the other rows; fills
// row_order, the three block lengths and the per-row link counts (entries
// n.. of ivlb_link and ivub_link).
void build_row_order(cut_ctx *ctx, cutgenar *cg, const double *x, const signed char *kind);
// Re-sorts each of the three blocks of row_order by fresh scores and keys.
void refresh_row_order(cut_ctx *ctx, cutgenar *cg, const double *x);

// ---- Gomory input ------------------------------------------------------------------------------
// Fractional part (modf, signed) of every basic integer column, 0 for the
// non-basic ones (col_status < 0), by integer index.
void setup_frac_vals(cut_ctx *ctx, const double *x, void *unused1, void *unused2, float *frac,
                     const int *col_status);
// Score of every GUB row (classes 3, 15) from its columns' reduced costs; 0
// for other rows.
void cal_gub_row_score(cut_ctx *ctx, const double *x, const double *redcost, double *score);
// Sum of the scores of the GUB rows (classes 3 and 15) that hold column j.
double find_gub_score_col_j(const bnbdata *bnb, int j, const double *score);

// ---- Scratch buffers ------------------------------------------------------------------------
struct cut_buffers {
  int *ind;      // int scratch
  int ind_cap;   // its capacity
  double *val;   // double scratch
  int val_cap;   // its capacity
};
int alloc_bufs(cut_ctx *ctx, cut_buffers *bufs, int extra, int ncand, int max_set, int max_extra);
void dealloc_buffers(cut_buffers *bufs);

// ---- The funnel ------------------------------------------------------------------------------
// Files one cut (sense < 0 'G', 0 'E', > 0 'L') tagged with its family.
int bnb_add_cut(cut_ctx *ctx, int limit, int sense, int nnz, const int *ind, const double *val,
                double tiny_tol, double rhs, int *filed_count, int keep_all, double *row_rhs,
                int basis_flag, const char *tag);
// Files the cuts the funnel held back (ctx->held) in the order they came,
// with the flags, classes and integer-map entries of a direct filing, and
// empties the list. 0, or -1 when the pool refused one (the rest are still
// filed).
int flush_held_cuts(cut_ctx *ctx, held_cuts *held);
// Tightens the bound of integer column j to v (upper or lower) in the search
// record and the working model, moving a newly fixed column into row_rhs
// (when given). 1 applied, 0 not tighter (or refused by the model), -1 the
// bound crosses the other one.
int cut_apply_int_bound(cut_ctx *ctx, int j, bool upper, double v, double *row_rhs);
// Class number of a family tag (0 for a tag the table does not know).
int cut_tag_class(const char *tag);

// ---- Scoring and strengthening ----------------------------------------------------------------
int compare_best_cut(best_cut *best, int sense, int nnz, const int *ind, double *val,
                     const char *tag, double rhs, double score, double min_score,
                     double tiny_tol, double int_tol, const double *col_lb, const double *col_ub,
                     const double *point, const double *term_range, int ncols, int copy_ind,
                     cut_ctx *ctx);
// Sets the term counts of the cut held in best (its nnz, ind and val) as
// compare_best_cut counts a candidate without term ranges, for a record
// whose cut was copied in directly; a later candidate's weighted test reads
// them.
void best_cut_count_terms(best_cut *best, const double *col_lb, const double *col_ub,
                          const double *point, int ncols, double tiny_tol, double int_tol,
                          const cut_ctx *ctx);
void bnb_insert_new_bound_ctr(cutgenar *cg, int dir, int col, cut_ctx *ctx, double value);
void zqcoff(int nnz, int unused, const double *val, const double *point, const double *col_lb,
            const double *col_ub, double rhs, const int *ind, double *out);
// Strengthens the cut in place (val and *rhs; removed terms get 0); 1 when a
// reported step (tiny terms, coefficient reduction, removed terms, scaling)
// changed it. Indices >= n are row slacks (n + i) and cut slacks (n + m + k);
// with flip set, slack terms of >= rows are read with the opposite sign
// during the steps. Bounds derived on the way go to cg's bound list.
int bnb_improve_cut(int nnz, double *val, const double *point, double *work,
                    const double *term_range, double *rhs, double tol, const int *ind, int sense,
                    const char *tag, cut_ctx *ctx, cutgenar *cg, int flip);
// Replaces a >= knapsack cut by a reverse cover over its large terms; 1.
int do_Rcover(int nnz, double *val, const double *point, const double *work,
              const double *term_range, double *rhs, double K, double Q, double total,
              double dist_sum, double min_dist, const int *ind, cut_ctx *ctx, cutgenar *cg);
// Applies a derived-bound list to the search (row_rhs: right-hand sides net
// of fixed columns, or null). -1 when an integer column's bounds cross or the
// conflict graph proves infeasibility, else the entries plus the columns fixed.
// Below the top node only the node's own integer bounds move.
int insert_simple_bounds(cut_ctx *ctx, const bound_list *bl, double *row_rhs);
// Rounding tolerance of the bound derivations: max(10 feas_tol, inttol) in [1e-5, 0.1].
double cut_round_tol(const cut_ctx *ctx);

// ---- Row families
// --------------------------------------------------------------------------------
int check_bin_row(cut_ctx *ctx, cutgenar *cg, int n, const int *idx, const double *a,
                  double *coef_out, double b, double viol_default, int sense, const double *x,
                  int *counter, int limit, int *work, best_cut *best, int row);
// Implication cuts tying the other terms of a row to one binary: the number
// of forcing cuts filed for a row with binaries that force it, else 1 when a
// cut was filed. coef_out holds n doubles; list (list_cap ints, null: the
// routine's own 1000) takes the forcing binaries; pairs (pairs_cap records,
// used when 2n < pairs_cap) orders the candidates of the aggregated cut.
struct sortar;
int check_onebin_row(cut_ctx *ctx, int n, const int *idx, const double *a, double *coef_out,
                     int sense, double b, double viol_default, const double *lb, const double *ub,
                     const double *x, int *counter, int limit, int *list = nullptr,
                     int list_cap = 0, sortar *pairs = nullptr, int pairs_cap = 0);
// Member-below-facility cuts of a plant-location row a x <= b (sense > 0) or
// a x >= b (sense < 0) over binaries; returns the last filing result.
int make_planloc_cut(cut_ctx *ctx, int limit, int n, const int *idx, const double *a, double b,
                     const double *x, double viol_default, int *counter, int sense);

// ---- Dispatcher --------------------------------------------------------------------------------
// One separation pass over the rows at the point x; cuts_round counts the
// filed cuts against cut_budget. General families run while the budget
// less *cut_reserve (null: 0) has room; the plant-location, implied-bound
// and FS families may use the reserve, and while it is positive the cuts
// they file are added to *reserve_round (may be null). tol is the round's
// tolerance; the FS and mixed-row families and the repeat test of the mixed
// aggregation take the loop's base tolerance base_tol instead, the GUB-cover,
// implication and soft-knapsack families the loop's second tolerance tol2
// (either negative: tol). tol_cut 1 (the loop has just lowered tol for lack
// of cuts) leaves out the implied-bound, general and plain disaggregation
// families over the row ranges, except the implied bounds of the kind-1
// rows, and the GUB covers. The GUB covers run only when repeat_call is 0
// (the loop's first call of its driver) and find_flag is set (the root
// driver's calls). untimed 1 (the loop runs without a time measure) has the
// mixed-row search and the mixed aggregation rewrite their rows by the
// second form of the bound substitution. Returns 1 when the mask held only
// the GUB-cover or only the soft-knapsack bit, else 0; errors go to *err.
int find_cuts(cut_ctx *ctx, cut_buffers *bufs, int *cuts_round, int *cut_budget, double tol,
              int cut_level, cut_stats *stats, const double *x, cutgenar *cg, best_cut *best,
              int *err, int *reserve_round = nullptr, int *cut_reserve = nullptr,
              double base_tol = -1, double tol2 = -1, int tol_cut = 0, int repeat_call = 0,
              int find_flag = 1, int untimed = 0);
// The row walk's scaling of a wide all-binary row (len terms, nbin of them
// binary, |a| in [amin, amax]): above 1e3 throughout and beyond 1e6 somewhere,
// the coefficients and *rhs are divided by 100 and the row is handed on as
// anonymous (-1); otherwise row is handed on unchanged.
int dispatch_scale_row(int len, int nbin, double amin, double amax, double *val, double *rhs,
                       int row);

// ---- Objective-bound cut
// ------------------------------------------------------------------------- The attainable level at
// or above t on the lattice of step s (a level less than half a percent of a step below t counts as
// t's own multiple).
double cut_objective_round(double t, double s, double inttol);
// When the relaxation point held in the search record is integral: sets
// *flag (may be null) to 1 and offers the point as an incumbent. Returns
// the incumbent update's error, 0 otherwise.
int cut_offer_integral_relaxation(bnbdata *bnb, int *flag);
// Whether the re-solve after an objective cut starts cold: a model with more
// than 10000 integer columns and fewer rows than one per 50 columns.
bool cut_objective_cold_start(const bnbdata *bnb);
// Offers the relaxation point (integral within the tolerances) as incumbent
// with its integer columns rounded to their integral values; 0 or the
// incumbent path's error code.
int cut_offer_relaxation_point(bnbdata *bnb);
// Files (mode 2, or with the re-solve switch) or raises the objective-bound
// cut; *result 0 nothing, 1 raised, 2 filed. Returns 0 or an error code
// (2017, 2023 from the re-solve).
int bnb_add_objcut(cut_ctx *ctx, int mode, int resolve, int *budget, int *filed, int *lp_status,
                   int *int_found, int cut_level, int target_switch, int *result);

// ---- Coefficient tightening of pooled cuts ------------------------------------------------------
// Reworks every eligible pooled cut against the current bounds: -1 when a cut
// proves the node infeasible, 1 when a bound or coefficient changed, else 0.
// Redundant cuts are deleted when delete_slack is set (counted in
// *deleted_count); tighten_bounds enables the bound propagation.
int bnb_coef_tight_cuts(cut_ctx *ctx, int delete_slack, int tighten_bounds, int *out_flag,
                        int *deleted_count);

// ---- Two-value objective cuts
// --------------------------------------------------------------------- The most violated face
// alpha P + beta Q <= rhs of the hull of the integer points (P, Q) >= 0 with a P + b Q <= I (the
// incumbent's point left out); 1 when a face was found, else -1 (violation 0).
int find_face(int p_inc, int q_inc, double *violation, int *rhs, int *coef_p, double a, double b,
              double p_star, double q_star, double level, double tol, int *coef_q);
// Face or count cut ("OBJCUT2") when the objective's magnitudes take two
// values; re-solves after a cut. 0 or an error code (2017, 2023).
int bnb_add_objcut_2(cut_ctx *ctx, int budget, int *filed, int *lp_status, int *node_state,
                     int cut_level);
// Entry of the cut drivers: the objective-bound cut, then the two-value cuts
// when it filed nothing. 0 or an error code.
int bnb_try_add_obj_cut(cut_ctx *ctx, int *total, int *budget, int *node_state, int *added,
                        int *lp_status, int cut_level, int skip);

// ---- Implied integers and the class-partitioned row list
// ------------------------------------------
struct class_rows {
  int *rows;                // [2 m] partitioned rows (first m), owned
  int *round_rows;          // = rows + m: row array of the rounding heuristics
  int full_int_row_count;   // segment 1: rows over every integer column
  int gub_eq_row_count;     // segment 2: GUB equality rows (classes 3, 15)
  int gub_row_count;        // segment 3: other GUB rows
  int class4_row_count;     // segment 4: classes 4, 22
  int plant_row_count;      // segment 5: plant-location rows (classes 6, 26)
  int card_row_count;       // segment 6: cardinality rows (class 1)
  int class2_row_count;     // segment 7: classes 2, 23
};
// Marks (marks[j] = 1) the continuous columns found integral and the row
// slacks found integral (marks[n + i]); rows of class 9, 16, 33 whose open
// variable was proven integral become class 25. Builds the row list.
// row_work: 2 m ints; rhs_work: m doubles followed by 2 m + n ints of room.
// Returns the number of columns found (0 when the row list cannot be made).
int bnb_find_ints(bnbdata *bnb, class_rows *cr, int *marks, int *row_work, double *rhs_work,
                  double tol);
// The unit-coefficient stage; returns the number of columns it marked.
int zq_int_test(const lpdata *lp, ZQmodel *model, void *unused, int *marks, int *row_count,
                int *test_work, double tol, const double *rhs, const double *lb, const double *ub);
void class_rows_free(class_rows *cr);

// ---- Slack-cut housekeeping -------------------------------------------------------------------
int delete_slack_cuts(cut_ctx *ctx, int *out_list, void *work, int *active_count,
                      const double *point, int keep, double tol, int *deleted_count, int min_len);
void delete_cuts(cut_ctx *ctx, int count, int *index_buffer);
// Deletes the listed pool cuts, renumbering the stored references; returns
// how many distinct cuts went.
int cut_delete_list(cut_ctx *ctx, int count, const int *list);
// cut_delete_list that keeps the basis: the listed cuts' slots leave it, the
// rest keeps its order, and a linear working model's next solve starts from
// it. Returns how many distinct cuts went.
int cut_delete_keeping_basis(cut_ctx *ctx, int count, const int *list);
// Deletes the slack cuts among the nadded just added (and, unless busy,
// older cuts slack for more than three rounds): clique, GUB and equality cuts
// stay; the basis loses their slots. *njust gets how many of the deleted
// were just added (taken out of st by family when st is given). Returns the
// number deleted.
int delete_just_added_slack_rcuts(cut_ctx *ctx, int nadded, int busy, cut_stats *st, int *njust);
// Deletes for good every slack active cut at point (scaled slack above tol,
// any length; work holds m + n cp_cut_slack records), listing them in
// out_list; the basis loses their slots and the relaxation is re-solved.
// pair_table (or null) holds a count and a flag per column: a listed
// two-term cut at or after first_new moves the count of its first flagged
// column one step toward 0. The counters (or null) follow the deletion.
// Returns the number deleted.
int delete_slack_rcuts(cut_ctx *ctx, int *out_list, void *work, int *active_count,
                       int *deleted_count, const double *point, double tol, int *unused1,
                       int *pair_table, int first_new, int unused2);
// Reactivates the inactive pooled cuts the point violates by more than tol
// (at most limit, listed in list); returns how many (0 none).
// *result_code gets the reactivation's error code.
int bnb_check_cuts_vio(cut_ctx *ctx, const double *point, int *result_code, int *list, int limit,
                       double tol);
void bnb_delete_all_cuts(cut_ctx *ctx);

// ---- Objective-step helpers and comparators ----------------------------------------------------
double zqttngp(double step_a, double step_b, double target);
double zqttngp_ge(double step_a, double step_b, double target);

struct sortar { int index; double key; };                 // compare_sortar, compare_sortar_index
struct float_sortar { int index; float key; };            // compare_float_sortar
struct float_sortar2 { int index; int key1; float key2; }; // compare_float_sortar2
struct sortar2 { int index; float key1; double key2; };   // compare_sortar2
struct basrow_score { int col; float frac; float score; float weight; };
struct gubcov_cand { int f0; int f1; int f2; int f3; double value; };

int compare_int21(const void *a, const void *b);
int compare_int_2(const void *a, const void *b);
int compare_sortar(const void *a, const void *b);  // defined by the search driver
int compare_float_sortar(const void *a, const void *b);
int compare_float_sortar2(const void *a, const void *b);
int compare_sortar_index(const void *a, const void *b);
int compare_sortar2(const void *a, const void *b);
// Ascending by the decoded column of a key j or ~j (compare_int is the
// conflict graph's plain ascending order).
int compare_int_lit(const void *a, const void *b);
int compare_sortar_basrow_score(const void *a, const void *b);
int compare_row_frac(const void *a, const void *b);
int compare_gubcov(const void *a, const void *b);
int compare_gubcov_jneg(const void *a, const void *b);

// ---- Root cut driver --------------------------------------------------------------------------
// Runs the root cut rounds on a search whose root relaxation was judged
// fractional. Returns 0 or an error code (2001 memory, 2017 time, 2023
// interrupt); *status receives the relaxation status of the last re-solve
// (1/2 optimal, 3 infeasible, 10 cut off).
int bnb_top_cuts_heu(bnbdata *bnb, int *status);
// Cut time limit of the root phase: with time_left >= 1 seconds of the
// search left, a run without a limit of its own (saved < 0) gets half of it;
// a light nested run gets a tenth (or its own limit when that is shorter and
// positive). Otherwise the limit stays `saved`.
double root_cut_time_limit(double saved, double time_left, bool light);
// What the settings of one outer round's loop call read.
struct root_window_facts {
  bool nested;        // the search runs inside a heuristic
  double gap;         // relative gap as the round starts (1e30 without a bound on it)
  int fs_rows;        // FS rows the phase found
  int disagg_rows;    // rows of the variable-upper-bound list (classes 7, 19, 27, and 20
                      // with a zero right-hand side)
  int n_rows;         // rows of the working model
  int cut_pool_mode;  // the short-column rule's mode (cut_mode of the search record)
};
// Whether the phase's FS rows are many: at least max(rows / 10, 10).
bool root_fs_many(int fs_rows, int n_rows);
// The loop's round window (counted rounds before its early-stop tests
// apply): 10 in a nested run, else 30 at a gap strictly between 0.001 and
// 0.9 and 15 otherwise; 50 with many FS rows or the short-column mode above
// 1; otherwise 5 more when five times the FS and disaggregation rows
// together exceed max(rows, 100).
int root_round_window(const root_window_facts &f);
// What an outer round reads, before its loop call, about the reduced
// problem: the search may go on with one once enough integer columns are
// fixed at the top.
struct root_reduced_facts {
  bool nested;    // the search runs inside a heuristic
  bool in_reach;  // the search may go on with a reduced problem now
  double gap;     // relative gap as the round starts
  int n_rows;     // rows of the working model
};
// What the round does about it: 0 nothing (not nested runs, nor out of
// reach); 1 the round runs with the reduced problem in use (above a gap of
// 1e-4 on more than 100 rows); -1 the phase ends at once.
int root_reduced_step(const root_reduced_facts &f);
// What the loop settings of an outer round read.
struct root_gomory_facts {
  int round;          // the outer round (0 or 1)
  bool reduced;       // the reduced problem is in use (root_reduced_step gave 1)
  int heu_level;      // heuristic level of the phase
  bool light;         // a light nested run
  int cut_pool_mode;  // the short-column rule's mode
  bool fs_many;       // many FS rows (root_fs_many)
  double lp_time;     // seconds of the longest relaxation solve
  bool no_time_mode;  // the simplex/barrier switch factor is 0 or the heuristic mode is 2
};
struct root_gomory_settings {
  bool short_first;    // the round is a short one
  int gomory_limit;    // Gomory rounds the loop call may run
  int gomory_time_mode;// -1 off, else the early stops' time measure
};
// The Gomory settings of an outer round: 100 rounds, early stops off; a
// short first round (round 0 at a heuristic level above 1 without the
// reduced problem) runs 10 with the early stops measured at 10 x the
// longest relaxation solve in hundredths of a second (at least 10), twice
// that with many FS rows; a light nested run runs 3; the short-column mode
// above 1 runs none in round 0 at a heuristic level above 1; the early
// stops stay off without the time switch.
root_gomory_settings root_gomory(const root_gomory_facts &f);
// What the root phase knows after an outer round when it decides on the next.
struct root_round_facts {
  int round;         // the outer round that just ended (0 or 1)
  bool ended;        // the round ended the phase: time out, a settled relaxation, the gap met
  int stop_reason;   // the loop's: 1 early stop, -1 the bound stopped moving, 0 neither
  bool short_first;  // round 0 ran with the short settings (heuristics level above 1)
  int max_passes;    // the phase's pass limit (the top's cut passes)
  int pass_count;    // passes the loop calls counted so far (kept across the rounds)
  bool wide;         // at least five columns per row
  int budget;        // cuts that may still be added
};
// Whether another outer round follows: never a third; after a short first
// round while the passes counted stay below the limit and the bound still
// moved.
bool root_second_round(const root_round_facts &f);
// The loop's repeat_call after one of the root phase's loop calls: once a
// call ends other than by the early-stop tests the later calls are repeats
// (no GUB covers, the tolerance falls every pass), and they stay repeats
// whatever the later calls report.
int root_repeat_call(int repeat_call, int stop_reason);

// What the gate of the heuristic sequence after the loop call of an outer
// round reads (the first rule that decides wins).
struct root_heur_gate_facts {
  int round;            // the outer round (0 or 1)
  bool no_bound_gain;   // an earlier sequence that gave 2 moved neither the cutoff nor the bound
  bool time_out;        // the loop's own cut time limit ran out (not one the driver shortened)
  bool cuts_since;      // the phase filed cuts since the previous outer round ended
  bool gub_sets;        // the search built its GUB sets
  double heu_time;      // seconds the phase's sequences took so far
  double lp_time;       // seconds of the longest relaxation solve
  int heur_result;      // 0 none; 1 a sequence gave a positive result; 2 it gave 2
  bool incumbent;       // the search has an incumbent
  bool cutoff_in_use;   // the user's cutoff objective is in use
  int stop_reason;      // the loop's: 1 early stop, -1 the bound stopped moving, 0 neither
  double gap;           // relative gap (1e30 without an incumbent)
  bool step_reduced = false;  // a usable objective step, and the search may go on with a
                              // reduced problem
};
// Whether the sequence runs after the loop call: not after a sequence that
// gained nothing for the bound, nor after the loop's own time limit ran out.
// A sequence that already gave a result waits for new cuts; round 1 runs it
// only without an incumbent, and without GUB sets also needs new cuts and
// stops once the phase's sequences took max(10 x the longest relaxation
// time, 30 s), unless the objective has a
// usable step and the search may go on with a reduced problem. With an
// incumbent (or a cutoff and a result) the gap decides, again except with
// that step: round 0 skips at a gap of 1e-4, round 1 at 0.01.
bool root_post_loop_heuristics(const root_heur_gate_facts &f);

// What the gate of the top-of-tree sequence reads, as the root phase starts
// its outer rounds.
struct root_top_gate_facts {
  int heu_level;        // heuristic level of the phase
  bool tight_gap;       // a usable objective step and a gap below two objective steps
  int fs_rows;          // FS rows the phase found
  int n_rows;           // rows of the working model
  int cut_pool_mode;    // the short-column rule's mode (cut_mode of the search record)
  // The size and structure rules of level 2 at a gap of 10% or more (and of
  // light nested runs).
  double gap = 0;             // relative gap as the rounds start (1e30 without a bound on it)
  bool nested = false;        // the search runs inside a heuristic
  bool light = false;         // a light nested run (nesting level below 2)
  bool incumbent = false;     // the search holds an incumbent
  bool cutoff_in_use = false; // a cutoff objective is in use
  int n_int = 0;              // integer columns
  int n_cols = 0;             // columns
  int set_cols = 0;           // integer columns of the set-member classes (3, 4, 21, 22)
  bool early_disagg = true;   // disaggregation belongs before the heuristics (the set-up's rule)
  int sb_rows = 0;            // SB rows of the model's row statistics
  bool barrier_iters = false; // the search has run barrier iterations
  double time_left = 1e30;    // seconds left of the search's time limit
  double lp_time = 0;         // seconds of the longest relaxation solve
  double load_time = 0;       // seconds the caller spent before the search (presolve, load)
  int reserve_limit = 0;      // structural-cut reserve of the search
  bool fs_many = false;       // at least max(rows / 10, 10) FS rows
  bool rounding_found = false;// the first rounding of the rounds found a point
};
// Whether the sequence of the cut rounds may run in this root phase: not at
// heuristic level 1 or below, nor when the gap is below two objective steps,
// nor on a model with more than max(rows / 5, 10) + 1 FS rows, nor with the
// short-column cut mode on. At level 3 or more, or below a 10% gap, outside
// a light nested run it then runs; otherwise the rules of the model's size and
// structure (incumbent without rounding point, SB rows, rows against columns,
// solve and load times, tiny integer part, small gap, many FS rows) decide.
bool root_top_heuristics(const root_top_gate_facts &f);

// ---- Cut drivers of the node loop -------------------------------------------------------------
// Cut rounds at the tree's top node with the top cut level (report 1 prints
// and counts). 1 when the relaxation changed; *lp_status gets the status of
// the last re-solve (3 when the node can be pruned); *err an error code.
int bnb_add_cuts_top(bnbdata *bnb, int *added, int *reserve_added, int cut_budget, int cut_reserve,
                     int max_passes, int cut_level, int *err, int *lp_status, int report);
// The same at a node below the top (its depth in own_rhs), tree cut level.
int bnb_add_cuts_tree(bnbdata *bnb, int *added, int *reserve_added, int cut_budget, int cut_reserve,
                      int max_passes, int cut_level, int *err, int *lp_status);
// The cheap pass below the top: reactivates pooled cuts the point violates
// and re-solves; 1 when it changed the relaxation.
int bnb_add_simple_cuts_tree(bnbdata *bnb, int *added, int *reserve_added, int cut_budget,
                             int cut_reserve, int spare, int cut_level, int *err, int *lp_status,
                             int branch_col);

// ---- Mixed aggregation cuts ---------------------------------------------------------------------
// Per-row link counters (entries n.. of ivlb_link/ivub_link) of the rows with
// continuous columns and of classes 25 and 28: the columns whose variable
// bound the aggregation can use on the row's lower and upper side. The
// families read the counters the row order's set-up left (its kind-1 rows
// and its all-integer kind-2 rows; every other row counts 0); this recount
// over every such row serves tests that build their own row order.
void count_row_links(const bnbdata *bnb, cutgenar *cg);
// The repeated passes of the mixed aggregation family after the row walk
// (up to four, alternating slack tracking), while fewer than 500 cuts
// (less the disaggregation cuts ndisagg) were filed this round; allow 0
// runs nothing. tol is the round's tolerance, viol the minimum violation;
// a productive pass is repeated only while tol is below ten times the
// loop's base tolerance base_tol; the second pass (the first with slack
// tracking) runs only when an aggregation of the first took a partner from
// a relaxed scan or met class rejections while retrying its pivots. *err
// gets 2017 or 2023 when the time check stops it; use_new selects the
// second form of the bound substitution for the returned rows. Returns the
// passes made (the driver calls).
int run_mixed_agg_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, best_cut *best,
                       const double *x, double viol, double tol, double base_tol, int cut_level,
                       int *cuts_round, int budget, int ndisagg, int allow, int *err,
                       int use_new = 0);

// ---- Mixed-row cuts
// -------------------------------------------------------------------------------- The last row
// family of a pass: the rows at row_order positions start..end-1 not used yet in the pass (the
// flow covers before them start at the smaller of start and flow_end) get one-binary implication cuts,
// then the sliced knapsack relaxation and bound-substituted forms (gen_int_cov_bou, or
// gen_int_cov_bou_new with intcov_new); tight two-column variable-bound rows are combined with the
// partner rows of their columns. Files the best candidate of a row whose
// score exceeds tol. Always 0; *err gets 2017 or 2023 on the time check.
int find_mixed_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, best_cut *best, const double *x,
                    double tol, int cut_level, int *cuts_round, int budget, int reserve,
                    int start, int flow_end, int end, int intcov_new, int *err);

// ---- Reduced-cost cover cuts -------------------------------------------------------------------
// Cover cut ("COV") of one row (sense > 0 <=, < 0 >=; n terms) from the
// reduced costs d of the relaxation (objective z_lp) and the gap to the
// incumbent or cutoff: valid for every solution better than the incumbent.
// coef_out gets the cut by position; pairs: at least 3 n records. 1 when
// the cut was filed, else 0.
int check_reduced_row_cut(cut_ctx *ctx, int limit, int *counter, cut_stats *st, int sense,
                          double viol_default, double b, double z_lp, int n, const int *idx,
                          const double *a, double *coef_out, const double *x, const double *d,
                          sortar *pairs, int pair_cap);

// ---- Implied-bound cuts -------------------------------------------------------------------------
// One row (read as <= in direction dir, > 0 as given, < 0 negated) against
// the variable-bound links: the two-term integer cut ("IBOU"), the single-
// binary flow cuts ("FLOW", cut-level bit 4) and, in modes 0 and below, the
// variable-bound cuts of its negative terms ("DISAGG"). g: minimum
// violation; f: distance floor. iwork: 4 nnz + 4 ints, dwork: 3 nnz + 3
// doubles. *out_flag is 1 when the single-binary variable-bound form ran.
// Returns the cuts filed.
int gen_im_bound_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                      int nnz, const int *idx, const double *val, double rhs, double g, double f,
                      const double *x, int dir, int *iwork, int iwork_len, double *dwork,
                      int dwork_len, int mode, int cut_level, int *out_flag);
// The same for model row `row` (-1 none) read as an equality when eqswitch
// is set: a row flagged as a GUB-cover row (0x10000) whose terms of one
// sign hang on one GUB also gets the set cuts (cut-level bit 4).
int gen_im_bound_cuts_row(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                          int nnz, const int *idx, const double *val, double rhs, double g,
                          double f, const double *x, int dir, int *iwork, int iwork_len,
                          double *dwork, int dwork_len, int mode, int cut_level, int row,
                          bool eqswitch, int *out_flag);
// The set cuts of a normalised row sum_k a_k x_k <= b (J terms over columns
// at lower bound 0): with the negative terms on literals of one GUB, the
// two-term cuts |a_k| x_k >= -b y ("FLOP", >=), their lifts over the
// semi-continuous positive terms ("FLOP") and the flow cuts x_j - Q z + r'
// sum_H l_h <= r' of the positive terms ("FLOW"); eq also reads an equality
// whose positive terms lie in one GUB negated. The number filed.
int implied_bound_set_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                           int J, const int *col, const double *a, double b, double g, double L,
                           const double *x, bool eq);
// The dispatcher's per-row call on row `row`: direction +1, then -1 for an
// equality-like row that gave nothing (mode 1). Returns the cuts filed.
int im_bound_row_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                      int nnz, const int *idx, const double *val, double rhs, bool eqlike, double g,
                      const double *x, int *iwork, int iwork_len, double *dwork, int dwork_len,
                      int cut_level, int row);
// The row walk over the rows with continuous columns not used in the pass,
// taken from positions from..to-1 of row_order (rows of classes 10, 11, 12,
// 18 skipped; 16 and 24 only with links). Returns the cuts filed; *err 2017
// or 2023 on the time check.
int find_implied_bound_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                            double g, double f, const double *x, int mode, int cut_level,
                            int *err, int from, int to);

// Branch and price for block-structured linear and mixed-integer models:
// the shared record of one run, the working model held as arrays (every
// column in exactly one block, minimisation form), the column generation
// that bounds one node, and the search orders over the nodes.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/lt_time.h"

struct ZQmodel;

// The working model: the host's rows without the empty ones, and its
// columns with every column shared by several blocks split into tied
// copies. Costs and constant are those of minimisation.
struct bnp_working {
  int m = 0, n = 0;
  std::vector<double> cost, lb, ub, rhs;
  std::string rtype, ctype;           // row senses; column types 'C', 'B', 'I'
  std::vector<int> beg, rows;         // column-wise matrix: [n + 1] starts, row of each entry
  std::vector<double> vals;
  std::vector<int> rowblk, colblk;    // row block (0 linking), column block (1..K)
  double objconst = 0.0;
  std::vector<int> col_map;           // host column -> working column of its first copy
};

// One run of branch and price.
struct BnpMaster {
  ZQmodel *model = nullptr;           // host
  bnp_working w;
  int K = 0, L = 0;                   // blocks, linking rows
  int int_kind = 0;                   // integer columns present
  int obj_sense = 1;                  // host's sense
  double obj_step = 0.0;              // gap below which no better integer objective exists
  int nthreads = 1;                   // pricing threads
  int print_level = 0;
  double time_limit = -1.0;           // wall-clock seconds, -1 none
  double start_wall = 0.0;
  lt_time start_stamp{};              // start for the host's callback poll
  int branch_limit = -1;
  double col_limit = -1.0;            // generated master columns at most, -1 none
  std::vector<int> link_rows;         // working row of linking row i
  std::vector<int> link_pos;          // [m] position among the linking rows, -1 block row
  std::vector<std::vector<int>> bcols, brows;  // working columns and rows of each block
  std::vector<int> col_local;         // [n] position of a column in its block
  std::vector<ZQmodel *> sub;         // block sub-models
  ZQmodel *master = nullptr;          // restricted master LP
  int nfixed = 0;                     // artificial columns of the master
  std::vector<std::vector<double>> pool;  // proposals (block-local points)
  std::vector<int> pool_block;
  std::vector<double> pool_cost;      // true cost of each proposal
  // result
  double incumbent = 1e30;            // best objective found (minimisation form)
  std::vector<double> inc_x;          // its working point
  int nodes = 0;
  bool unproven = false;              // a node was left without a verdict
  std::vector<double> cur_x;          // a composed point classified by ZQbnpCheckFeas2
  double cur_obj = 0.0;               // its cost (no constant)
  // run-wide flags, set by any pricing thread or by SubCallback
  std::atomic<int> stop{0};           // every solve of the run stops at its next callback
  std::atomic<int> time_hit{0};       // the run's time limit was seen by a solve
  std::atomic<int> iter_hit{0};       // an iteration limit of the run was passed
  std::atomic<int> interrupted{0};    // sticky: the host's callback or the user asked to stop
  // iteration limits of the run and of the block sub-models (-1 none)
  double itrlim_sim = -1.0, itrlim_ipm = -1.0, itrlim = -1.0;
  double sub_itrlmt = -1.0;           // MIP iteration limit of the sub-models in phase 2
  double box_size = 0.0;              // box step half-width, 0 none
  // iterations of each model already added to the host's totals (lock pBnpSol)
  double main_sim = 0.0, main_ipm = 0.0;     // master LP
  std::vector<double> sub_sim, sub_ipm, sub_lp;  // [K] block sub-models
  // the current column-generation call, for its log lines
  int call_iter = 0;                  // iterations of this call
  int call_cols = 0;                  // columns added by this call
  double call_simplex = 0.0;          // simplex iterations of this call
};

// ---- sub-model callback, iteration totals and limits (bnp_callback.cpp) ----
// Role of a model in the run: 0 the master LP, b + 1 the sub-model of block
// b, -1 any other model.
int bnp_role(const BnpMaster &bm, const ZQmodel *model);
// Adds the iterations `model` made since the last count to the host's MIP
// totals; `finished` at the end of its solve (the next solve counts from 0).
void bnp_count_solve(BnpMaster *bm, ZQmodel *model, bool finished);
// The host's simplex and barrier totals, read under the pricing threads' lock.
void bnp_host_totals(const BnpMaster &bm, double *sim, double *ipm);
// Sets iter_hit when the host's totals passed an iteration limit of the run.
bool bnp_iter_limits_passed(BnpMaster *bm);
// The callback every model of the run carries: totals, limits, stop.
int SubCallback(ZQmodel *model, int location, void *master);
// The run's poll: negative when interrupted (sticky), positive past the time
// limit, else 0. Only the calling thread 0 may reach the host's callback.
int bnp_timelapsed(BnpMaster *bm);
// Host's MIP solution block with its counters cleared and one workload entry
// per pricing thread; 0 or an error.
int bnp_prepare_totals(BnpMaster *bm);
// Processor seconds of the calling thread.
double bnp_thread_seconds();
// "Submodel workload" summary of the host's per-thread workload.
void bnp_show_workload(const BnpMaster &bm);
// Gap text of an iteration line ("-" in phase 1).
std::string bnp_gap_text(bool phase1, double lag, double zmaster);
// Costs of the two artificials of a linking row of type `type` with dual u
// under the box step of half-width delta.
void bnp_box_costs(char type, double u, double delta, double *first, double *second);

// Node evaluation results; a node whose master LP fails numerically is
// left unresolved (no verdict, its bound stays the parent's).
enum class bnp_node { infeasible, fractional, integer, unresolved };

struct bnp_node_result {
  bnp_node kind = bnp_node::infeasible;
  double bound = -1e30;              // valid lower bound of the node
  std::vector<double> x;             // composed working point
  double obj = 0.0;                  // its objective
};

// Sub-models and master of the run; 0 or an error code.
int bnp_build_models(BnpMaster *bm);
void bnp_free_models(BnpMaster *bm);
// Bounds one node given its column bounds of the working model.
int bnp_evaluate(BnpMaster *bm, const std::vector<double> &lb, const std::vector<double> &ub,
                 bnp_node_result *out);
// Classifies a working point: rows, bounds and integrality.
bnp_node bnp_classify(const bnp_working &w, const std::vector<double> &x,
                      const std::vector<double> &lb, const std::vector<double> &ub);
double bnp_objective(const bnp_working &w, const std::vector<double> &x);
// The search order `level` (0 relaxation only, 1 best, 2 worst, 3 depth,
// 4 breadth first); *status gets the MIP status.
int bnp_search(BnpMaster *bm, int level, int *status, double *bound);
// Wall-clock limit of the run: passed, and the seconds left (-1: no limit).
bool bnp_time_up(const BnpMaster &bm);
// The host's callback (location 26) and the time limit: 0, 2023 when the
// callback or an interrupt asks to stop, 2017 past the limit.
int bnp_poll(BnpMaster &bm);
double bnp_time_left(const BnpMaster &bm);
// Wall-clock seconds since the run started.
double bnp_seconds_since_start(const BnpMaster &bm);
// Loads the working model's arrays (with the given bounds) into a new model.
ZQmodel *bnp_load_working(const BnpMaster &bm, const std::vector<double> &lb,
                          const std::vector<double> &ub, int *rc);

// Auxiliary routines the search does not call.
double ZQbnpGetObj(ZQmodel *model, const double *x);
// 1 infeasible, 0 fractional, 2 integer-feasible (binaries tested); sets cur_obj.
int ZQbnpCheckFeas2(ZQmodel *model, BnpMaster *rec, int *result);
int ZQbnpTruncSubModel(ZQmodel *model, ZQmodel *sub, int flag, int *status);
int ZQbnpRhsPos(ZQmodel *model);
int ZQbnpFindTwoBlocksMIP(ZQmodel *model);
int ZQbnpFindBlockStructureMIP(ZQmodel *model, int K, int nlinkrows, int nlinkcols,
                               double imbalance);

// The MIP family's own state on a model: what a running search and its cut
// pool keep there, the rewrite of sets and semicontinuous columns into rows and
// binaries, and the figures the search leaves for the result readers (the MIP
// information items, ZQgetMIPSolutionInfo). It hangs off the model through one
// pointer, `ZQmodel::mip`, created with the model's counter records and freed
// when the model is cleared; a model record without one (a stack shell) must
// not reach MIP code.
#pragma once

#include "foundation/lt_time.h"

struct cutpool;
struct lmat;

struct mip_model_state {
  // ---- running search and cut pool ----
  void *bnb = nullptr;            // record of a running MIP search (mip/bnb/bnbdata.h), not owned
  struct cutpool *cutpool = nullptr;  // the model's cut pool (mip/pool/cutpool.h), null until filed
  int cuts_inserted = 0;          // pool rows written into the column slots and row arrays
  int cuts_in_use = 0;            // inserted rows count as model rows m .. m + ncuts - 1
  lmat *mat_copy1 = nullptr;      // matrix copy of the MIP search, dropped when cuts change the
                                  // matrix; nothing builds it yet
  lmat *mat_copy2 = nullptr;      // second such copy, as mat_copy1
  void *presolve_cgraph = nullptr;  // conflict graph (mip/pool/cgraph.h) the MIP presolve left
                                    // for the next search of this model over its columns; the
                                    // search's load uses it and the solve's exit destroys it

  // ---- rewrite of sets, semicontinuous columns and all-different groups
  //      into rows and binaries (mip/entry/sets_reform.h) ----
  int sets_reformulated = 0;      // 1 while the sets are rewritten into rows and binaries
  int sc_reformulated = 0;        // 1 while the semicontinuous columns are rewritten
  int naux_rows = 0;              // rows appended by the rewrite (the last ones)
  int naux_cols = 0;              // columns appended by the rewrite (the last ones)
  int *saved_part_start_cols = nullptr;     // former columns of a redirected partial MIP start
  double *saved_part_start_vals = nullptr;  // former values of a redirected partial MIP start

  // ---- figures of the last search for the result readers; all zero at creation ----
  int rs_mip_start_code = 0;      // 2 or more: integer solution established outside the tree
  int rs_mip_final_flag = 0;      // the MIP status and objective are final
  int rs_mip_cur_status = 0;      // status during the search
  int rs_mip_sol_count = 0;       // solutions found during the search
  double rs_mip_cur_obj = 0;      // objective during the search
  double rs_mip_pinf[2] = {};     // primal infeasibility of the incumbent, override value
  double rs_mip_intinf[2] = {};   // integer infeasibility of the incumbent, override value
  int rs_mip_red_dims[4] = {};    // rows, columns, nonzeros, integer columns of the presolved MIP
  int rs_mip_row_classes[9] = {}; // row classes found by the MIP presolve
  int rs_mip_sc_links = 0;        // semi-continuous links found by the search's root set-up
  int rs_mip_bigm_cols[2] = {};   // big-M columns of the root set-up's two tests
  int rs_mip_phase[4] = {};       // feasibility pump, enumeration, tree stage, presolve words
  int rs_mip_fp_count = 0;        // counter of the feasibility-pump heuristics
  double rs_mip_fp_value = 0;     // value of the feasibility-pump heuristics
  lt_time rs_mip_times[3] = {};   // tree-search, MIP presolve and a further time
  int rs_mip_bnb_count = 0;       // count kept by the branch-and-bound driver
  int rs_mip_cut_rounds = 0;      // counted cut rounds of the searches (light nested runs excluded)
  int rs_mip_node_word = 0;       // word set by the node LP solves
  int rs_mip_bnp_count = 0;       // branch-and-price solves started by the driver's try
};

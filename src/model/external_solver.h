// The relay table of an external solver installed on an environment. Its
// slots mirror the model operations; a missing change relay makes the change
// drop the back end's model so that the next solve rebuilds it.
#pragma once

#include "tarvo.h"

struct ZQxsolver {
  ZQ_EXT_DELETE_ENV delete_env;            // slot 0
  ZQ_EXT_CREATE_MODEL create_model;        // slot 1
  ZQ_EXT_DELETE_MODEL delete_model;        // slot 2
  ZQ_EXT_LOAD_LP load_lp;                  // slot 3
  ZQ_EXT_CHANGE_VALUES change_lb;          // slot 4
  ZQ_EXT_CHANGE_VALUES change_ub;          // slot 5
  ZQ_EXT_CHANGE_VALUES change_rhs;         // slot 6
  ZQ_EXT_CHANGE_AJ change_aj;              // slot 7
  ZQ_EXT_DELETE_AJ delete_aj;              // slot 8
  ZQ_EXT_CHANGE_VALUES change_obj;         // slot 9
  ZQ_EXT_CHANGE_OBJCONST change_objconst;  // slot 10
  ZQ_EXT_CHANGE_TYPES change_contypes;     // slot 11
  ZQ_EXT_ADD_ROWS add_rows;                // slot 12
  ZQ_EXT_ADD_COLS add_cols;                // slot 13
  ZQ_EXT_DELETE_INDICES delete_rows;       // slot 14
  ZQ_EXT_DELETE_INDICES delete_cols;       // slot 15
  ZQ_EXT_LOAD_BASIS load_basis;
  ZQ_EXT_SET_INT_PARAM set_int_param;
  ZQ_EXT_SET_DOU_PARAM set_dou_param;
  ZQ_EXT_SOLVE solve;
  ZQ_EXT_TRAN btran_sparse;
  ZQ_EXT_TRAN btran_dense;
  ZQ_EXT_TRAN ftran_sparse;
  ZQ_EXT_TRAN ftran_dense;
  ZQ_EXT_GENERIC set_alloc_sizes;
  ZQ_EXT_GENERIC add_empty_spaces;
  ZQ_EXT_SET_EXIT_FUNC set_exit_func;
  ZQ_EXT_SET_CALLBACK set_callback;
  ZQ_EXT_SET_LOGFUNC set_logfunc;
  ZQ_EXT_GET_SOLUTION get_solution;
  ZQ_EXT_GET_INFO get_info;
  ZQ_EXT_SOLVE_MIP solve_mip;
  ZQ_EXT_LOAD_VARTYPE load_vartype;
  int solver_id;
  void *ext_env;
};

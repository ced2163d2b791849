// Installing and removing the relay table of an external solver.
#include "model/external_solver.h"

#include <cstdlib>

#include "model/model.h"

extern "C" ZQ_API int ZQinstalExternalSolver(
    ZQenv *env, int solver_id, void *ext_env, ZQ_EXT_DELETE_ENV delete_env,
    ZQ_EXT_CREATE_MODEL create_model, ZQ_EXT_DELETE_MODEL delete_model, ZQ_EXT_LOAD_LP load_lp,
    ZQ_EXT_CHANGE_VALUES change_lb, ZQ_EXT_CHANGE_VALUES change_ub, ZQ_EXT_CHANGE_VALUES change_rhs,
    ZQ_EXT_CHANGE_AJ change_aj, ZQ_EXT_DELETE_AJ delete_aj, ZQ_EXT_CHANGE_VALUES change_obj,
    ZQ_EXT_CHANGE_OBJCONST change_objconst, ZQ_EXT_CHANGE_TYPES change_contypes,
    ZQ_EXT_ADD_ROWS add_rows, ZQ_EXT_ADD_COLS add_cols, ZQ_EXT_DELETE_INDICES delete_rows,
    ZQ_EXT_DELETE_INDICES delete_cols, ZQ_EXT_LOAD_BASIS load_basis,
    ZQ_EXT_SET_INT_PARAM set_int_param, ZQ_EXT_SET_DOU_PARAM set_dou_param, ZQ_EXT_SOLVE solve,
    ZQ_EXT_GET_INFO get_info, ZQ_EXT_GET_SOLUTION get_solution, ZQ_EXT_TRAN btran_sparse,
    ZQ_EXT_TRAN btran_dense, ZQ_EXT_TRAN ftran_sparse, ZQ_EXT_TRAN ftran_dense,
    ZQ_EXT_GENERIC set_alloc_sizes, ZQ_EXT_GENERIC add_empty_spaces,
    ZQ_EXT_SET_EXIT_FUNC set_exit_func, ZQ_EXT_SET_CALLBACK set_callback,
    ZQ_EXT_SET_LOGFUNC set_logfunc, ZQ_EXT_SOLVE_MIP solve_mip, ZQ_EXT_LOAD_VARTYPE load_vartype) {
  if (!env || !ext_env || !create_model || !delete_model || !load_lp || !load_basis ||
      !set_int_param || !set_dou_param || !solve || !get_info || !get_solution)
    return ZQERR_ILLEGAL_NULL_POINTER;
  ZQdeleteExternalSolver(env);
  auto *xs = static_cast<ZQxsolver *>(std::calloc(1, sizeof(ZQxsolver)));
  if (!xs) return ZQERR_OUT_OF_MEMORY;
  xs->solver_id = solver_id;
  xs->ext_env = ext_env;
  xs->delete_env = delete_env;
  xs->create_model = create_model;
  xs->delete_model = delete_model;
  xs->load_lp = load_lp;
  xs->change_lb = change_lb;
  xs->change_ub = change_ub;
  xs->change_rhs = change_rhs;
  xs->change_aj = change_aj;
  xs->delete_aj = delete_aj;
  xs->change_obj = change_obj;
  xs->change_objconst = change_objconst;
  xs->change_contypes = change_contypes;
  xs->add_rows = add_rows;
  xs->add_cols = add_cols;
  xs->delete_rows = delete_rows;
  xs->delete_cols = delete_cols;
  xs->load_basis = load_basis;
  xs->set_int_param = set_int_param;
  xs->set_dou_param = set_dou_param;
  xs->solve = solve;
  xs->get_info = get_info;
  xs->get_solution = get_solution;
  xs->btran_sparse = btran_sparse;
  xs->btran_dense = btran_dense;
  xs->ftran_sparse = ftran_sparse;
  xs->ftran_dense = ftran_dense;
  xs->set_alloc_sizes = set_alloc_sizes;
  xs->add_empty_spaces = add_empty_spaces;
  xs->set_exit_func = set_exit_func;
  xs->set_callback = set_callback;
  xs->set_logfunc = set_logfunc;
  xs->solve_mip = solve_mip;
  xs->load_vartype = load_vartype;
  env->xsolver = xs;
  if (env->exitFunc && set_exit_func)
    set_exit_func(env, ext_env, reinterpret_cast<void *>(env->exitFunc), env->exitData);
  return 0;
}

extern "C" ZQ_API int ZQdeleteExternalSolver(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQxsolver *xs = env->xsolver;
  if (!xs) return 0;
  for (ZQenvModelNode *n = env->modelList; n; n = n->next) {
    ZQmodel *m = n->model;
    if (!m || !m->ext_model) continue;
    xs->delete_model(&m->ext_model);
    m->ext_model = nullptr;
    if (m->SplexPam_) m->SplexPam_->splex_use_external = 0;
  }
  if (xs->delete_env) xs->delete_env(&xs->ext_env);
  std::free(xs);
  env->xsolver = nullptr;
  return 0;
}

// Hands an exit function set after installation to the installed back end.
int env_xsolver_forward_exit(ZQenv *env) {
  ZQxsolver *xs = env ? env->xsolver : nullptr;
  if (!xs || !xs->set_exit_func || !env->exitFunc) return 0;
  return xs->set_exit_func(env, xs->ext_env, reinterpret_cast<void *>(env->exitFunc),
                           env->exitData);
}

// Releases the installed back end when its environment is deleted.
void env_xsolver_release(ZQenv *env) { ZQdeleteExternalSolver(env); }

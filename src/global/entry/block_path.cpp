// The block path, last step of the global entry: the derived model goes to
// the box search whole, or, when it has a block structure (loaded, or found
// on request) whose linking part is empty, every block is solved as a global
// problem of its own and the block results are combined. A structure with
// linking rows or columns is solved whole: blocks that share linking
// columns would each fix them to values of their own, so their points could
// not be combined into one feasible point.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "model/model_access.h"
#include "global/bnb/gop.h"
#include "global/driver/driver.h"
#include "global/entry/entry.h"
#include "instruct/instruct.h"
#include "instruct/opcode_classes.h"
#include "tarvo.h"

namespace {

int search_whole(ZQmodel *model, int *status) { return ZQsolveGOP_main(model, status); }

// Blocks 1.. B-1 with no row or column in block 0.
bool separable(const ZQmodel *m) {
  const ZQblockinfo *b = m->blockinfo;
  if (!b || b->nblocks < 2 || !b->col_block || !b->row_block) return false;
  for (int j = 0; j < m->nvars; ++j)
    if (b->col_block[j] == 0) return false;
  for (int i = 0; i < m->ncons; ++i)
    if (b->row_block[i] == 0) return false;
  return true;
}

ZQmodel *make_subproblem(ZQmodel *m, int *rc) {
  ZQmodel *s = ZQcreateModel(m->env, rc);
  if (!s) return nullptr;
  s->cb_log = m->cb_log, s->cb_log_data = m->cb_log_data;
  s->cb_gop = m->cb_gop, s->cb_gop_data = m->cb_gop_data;
  *s->SplexPam_ = *m->SplexPam_, *s->BandBPam_ = *m->BandBPam_;
  *s->NLPPam_ = *m->NLPPam_, *s->GOPPam_ = *m->GOPPam_;
  return s;
}

struct block_run {
  ZQmodel *m, *sub;
  std::vector<int> colmap, rowmap, cols;
  double gap_sum = 0;
};

// Solves block k; 0 to go on, else the path's result.
int solve_block(block_run &r, int k, int nblocks) {
  ZQmodel *m = r.m;
  const ZQblockinfo *b = m->blockinfo;
  r.cols.clear();
  for (int j = 0, n = 0; j < m->nvars; ++j)
    r.colmap[j] = b->col_block[j] == k ? (r.cols.push_back(j), n++) : -1;
  for (int i = 0, n = 0; i < m->ncons; ++i) r.rowmap[i] = b->row_block[i] == k ? n++ : -1;
  if (int rc = ZQIgetCompactSubNLPmodel(m, r.sub, r.colmap.data(), r.rowmap.data(), nullptr))
    return rc;
  if (m->GOPPam_->gop_printlevel > 0 && m->cb_log) {
    char line[64];
    std::snprintf(line, sizeof line, "\n\nSolving subproblem #%d\n", k);
    m->cb_log(m, line, m->cb_log_data);
  }
  ZQgopdeleteSolution(&r.sub->gopsol);
  const int rc = search_whole(r.sub, nullptr);
  ZQgopsol *g = m->gopsol, *s = r.sub->gopsol;
  if (s) accum_gopsol2gopsol(s, g);
  if (rc == ZQERR_OUT_OF_MEMORY || rc == 2015) return rc;
  if ((rc == ZQERR_USER_INTERRUPT || rc == ZQERR_TIME_LIMIT) && k < nblocks - 1) return rc;
  const int st = s ? s->GOPstatus : ZQ_STATUS_UNKNOWN;
  g->GOPstatus = k == 1 ? st : high_status(g->GOPstatus, st);
  if (!s || !gop_status_accepted(st)) {
    if (m->GOPPam_->gop_printlevel > 0 && m->cb_log) {
      char line[96];
      std::snprintf(line, sizeof line, "\nfailed to find a solution to subproblem #%d, status: %d\n",
                    k, st);
      m->cb_log(m, line, m->cb_log_data);
    }
    return rc ? rc : kGopPathNotApplicable;
  }
  g->gop_obj += s->gop_obj, g->gop_bestbound += s->gop_bestbound, g->tot_time += s->tot_time;
  for (size_t t = 0; t < r.cols.size(); ++t) g->gop_x[r.cols[t]] = s->gop_x[t];
  return 0;
}

// The combined objective at the combined point; the bound keeps the summed gap.
int combine(block_run &r, bool integer) {
  ZQmodel *m = r.m;
  ZQgopsol *g = m->gopsol;
  double value = 0;
  const int rc = ZQexecuteInstruct(m, 1, 0, 0, 0, 0, 0, g->gop_x, m->lb, m->ub, &value, nullptr,
                                   nullptr, nullptr);
  if (rc) return rc;
  const double d = g->gop_obj - g->gop_bestbound;
  g->gop_obj = value, g->gop_bestbound = value - d;
  if (integer) {
    ZQfreeMIPSolutionMemory(m);
    if (int e = ZQmipallocateSolution(m)) return e;
    std::copy(g->gop_x, g->gop_x + m->nvars, m->mipsol->mip_x);
    m->mipsol->mip_obj = g->gop_obj, m->mipsol->mip_bestbound = g->gop_bestbound;
    m->mipsol->MIPstatus = g->GOPstatus;
    return reset_stat_gop2mip(g, m->mipsol);
  }
  ZQfreeSolutionMemory(m);
  if (int e = ZQallocateSolution(m)) return e;
  std::copy(g->gop_x, g->gop_x + m->nvars, m->sol->x);
  m->sol->pobj = g->gop_obj, m->sol->model_status = g->GOPstatus;
  return reset_stat_gop2sol(g, m->sol);
}

}  // namespace

int ZQsolveGOP_block(ZQmodel *model, int *status) {
  if (model->nqc_nnz > 0 || model->ncone_nnz > 0 || model->nnlp_obj_nnz > 0)
    return search_whole(model, status);
  int type = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_DECOMPOSITION_TYPE, &type)) return rc;
  if (type == ZQ_LINK_BLOCKS_NONE && ZQfindBlockStructure(model, 0, ZQ_LINK_BLOCKS_NONE))
    return search_whole(model, status);
  if (!separable(model)) return search_whole(model, status);
  int rc = 0;
  block_run r{model, make_subproblem(model, &rc), std::vector<int>(model->nvars),
              std::vector<int>(model->ncons), {}, 0};
  if (!r.sub) return rc;
  ZQgopdeleteSolution(&model->gopsol);
  rc = ZQgopallocateSolution(model);
  const int nblocks = model->blockinfo->nblocks;
  for (int k = 1; !rc && k < nblocks; ++k) rc = solve_block(r, k, nblocks);
  if (!rc) rc = combine(r, gop_integer_model(model));
  ZQdeleteModel(&r.sub);
  if (status && model->gopsol) *status = model->gopsol->GOPstatus;
  return rc;
}

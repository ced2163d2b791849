// Dual decomposition of a MIP (ZQ_IPARAM_DECOMPOSITION_TYPE 3): a model of
// blocks joined only by linking columns is rebuilt as one joint model of
// block copies, each with its own copy of the linking columns. The joint
// model is solved as it stands (the copies free of each other, a bound on
// the model) and again with equality rows tying consecutive copies
// together (the model itself); both results only go to the joint model's
// log. The model receives no solution, so the ordinary solve runs after.
//
// Every model built here solves itself whole: a decomposition type asked of
// the environment must not send the joint model into this step again.
#include <vector>

#include "mip/entry/mip_entry.h"
#include "mip/small/block_models.h"
#include "model/model.h"
#include "model/model_access.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr int kDualAngular = 3;  // block structure with linking columns
constexpr int kWantedBlocks = 3;
constexpr int kSelfSolve = 1;    // decomposition type of the models built here
constexpr int kWithLinking = 1;  // ordered sub-model mode: linking copies first

struct dual_run {
  ZQmodel *model = nullptr;
  ZQmodel *joint = nullptr;
  std::vector<ZQmodel *> blocks;  // block models 1..K
  int level = 0;
  ~dual_run() {
    for (ZQmodel *&k : blocks)
      if (k) ZQdeleteModel(&k);
    if (joint) ZQdeleteModel(&joint);
  }
};

int new_model(ZQmodel *w, ZQmodel **out) {
  int rc = 0;
  *out = ZQcreateModel(w->env, &rc);
  if (!*out) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  return ZQsetModelIntParameter(*out, ZQ_IPARAM_DECOMPOSITION_TYPE, kSelfSolve);
}

// Solves model k as it stands. The result is not read: the log tells what
// came of it.
void solve_alone(ZQmodel *k) {
  int status = 0;
  solve_block_alone(k, &status);
}

// Builds, solves and appends block models 1..K; the first error of
// building a block model ends the loop.
int build_joint(dual_run &run, int K) {
  run.blocks.assign(static_cast<size_t>(K), nullptr);
  for (int b = 1; b <= K; ++b) {
    ZQmodel *&k = run.blocks[static_cast<size_t>(b - 1)];
    if (int rc = new_model(run.model, &k)) return rc;
    if (int rc = ZQIgetOrderedSubmodel(run.model, k, b, kWithLinking)) return rc;
    solve_alone(k);
    ZQIappendBlockModel(run.joint, k);
  }
  return 0;
}

void solve_and_report(dual_run &run) {
  ZQmodel *j = run.joint;
  int status = 0;
  double obj = 0;
  solve_alone(j);
  ZQgetMIPSolutionStatus(j, &status);
  model_get_info(j, ZQ_DINFO_MIP_OBJ, &obj);
  ZQlogmod(j, run.level, "k=%d, obj=%f, stat=%d\n", 0, obj, status);
}

}  // namespace

int solve_mip_dual_decompose(ZQmodel *model, int unused) {
  (void)unused;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  dual_run run;
  run.model = model;
  run.level = ZQI_max_printlevel(model);
  if (int rc = ZQfindBlockStructure(model, kWantedBlocks, kDualAngular)) return rc;
  int nblk = 0, type = 0;
  if (int rc = ZQgetBlockStructure(model, &nblk, nullptr, nullptr, &type)) return rc;
  if (int rc = new_model(model, &run.joint)) return rc;
  const int K = nblk - 1;  // block 0 holds the linking columns
  if (int rc = build_joint(run, K)) return rc;
  ZQmodel *j = run.joint;
  share_block_callbacks(model, j);
  ZQlogmod(j, run.level, "\nSolving without linking rows\n");
  solve_and_report(run);
  ZQlogmod(j, run.level, "\nappending linking rows\n");
  ZQIappendLinkingConstraints(j, run.blocks.data(), K);
  ZQlogmod(j, run.level, "\nsolving with linking rows\n");
  solve_and_report(run);
  return 0;
}

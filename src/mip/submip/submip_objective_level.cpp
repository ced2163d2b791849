// The objective-level search for models whose objective moves in whole
// steps (a known objective unit): one pooled cut holds the linear part of the
// objective at the next level an integer point can reach above the global
// bound. Held as an equality, a nested search of the whole remaining problem
// either finds a point at that level (which is then optimal, the level being
// a bound) or proves that none exists, and the bound rises to the next
// level. Between searches, and on every way out, the cut is a
// greater-or-equal cut at the next attainable level, valid for every point
// the search may still find.
//
// A nested search that stops early proves nothing: the loop ends there
// without moving the bound. The bound a search restricted to one level
// reports is a bound of that level only, so it never becomes the global
// bound; only a refuted level raises it, by one step.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kLevelMagnitude = 1e8;  // levels beyond a tenth of this are not searched
constexpr int kObjcutFiled = 0x2;        // objcut_flags: the cut is in the pool
constexpr int kObjcutSet = 2;            // objcut_mode once the cut was set
constexpr int kSourceLevel = 7;          // engine source of the level searches
constexpr int kLevelBranchRule = 2;      // branching and node selection of the level searches
constexpr int kLevelNodeSel = 1;

// The linear part of the next attainable objective level at or above the
// global bound (minimisation sense, constant taken out).
double next_level(bnbdata *bnb) {
  return bnb_local_bound_obj(bnb, bnb->best_bound) - bnb_sense(bnb) * bnb->lp.objconst;
}

bool objective_all_fixed(const bnbdata *bnb) {
  const double *c = bnb->model->cost;
  for (int j = 0; j < bnb->lp.n; ++j)
    if (c && c[j] != 0 && bnb->lb[j] != bnb->ub[j]) return false;
  return true;
}

// The objective-level cut filed by this search, when its recorded position
// still names it (the cut carries the objective-level class and stays out of
// the scans).
int objcut_index(bnbdata *bnb) {
  if (!(bnb->objcut_flags & kObjcutFiled) || bnb->objcut_pos <= 0) return -1;
  const int pos = bnb->objcut_pos - 1;
  if (pos >= cp_num_cuts(bnb->model)) return -1;
  char cls = 0;
  ZQgetCutsClass(bnb->model, 1, &pos, &cls);
  return cls == static_cast<char>(cut_tag_class("OBJ")) ? pos : -1;
}

void set_cut(ZQmodel *m, int pos, char sense, double rhs) {
  ZQmodifyCutsRHS(m, 1, &pos, &rhs);
  ZQmodifyCutsType(m, 1, &pos, &sense);
}

// Files sum of sense * c_j x_j >= rhs; its position, -1 refused, or an error
// code of growing the work arrays in *err.
int file_objective_cut(bnbdata *bnb, cut_ctx *ctx, double rhs, int *err) {
  std::vector<int> cols;
  std::vector<double> vals;
  const double *c = bnb->model->cost;
  for (int j = 0; c && j < bnb->lp.n; ++j)
    if (c[j] != 0) cols.push_back(j), vals.push_back(bnb_sense(bnb) * c[j]);
  int filed = 0;
  bnb_add_cut(ctx, 1, -1, static_cast<int>(cols.size()), cols.data(), vals.data(), bnb->zero_tol,
              rhs, &filed, 1, nullptr, 0, "OBJ");
  if (!filed) return -1;
  const int pos = cp_num_cuts(bnb->model) - 1;
  cp_mark_cut_as_notouch(bnb->model, pos);
  if ((*err = bnb_increase_work(bnb))) return pos;
  bnb->objcut_bound = bnb_sense(bnb) * bnb->lp.objconst + rhs;
  bnb->objcut_flags |= kObjcutFiled;
  bnb->objcut_pos = pos + 1;
  return pos;
}

// Parameters of the level searches, put back on every way out.
class level_params {
 public:
  explicit level_params(ZQmodel *m) : m_(m) {
    for (size_t k = 0; k < kIds.size(); ++k) model_get_int_param(m, kIds[k], &saved_[k]);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_BRANCHRULE, kLevelBranchRule);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NODESELRULE, kLevelNodeSel);
  }
  ~level_params() {
    for (size_t k = 0; k < kIds.size(); ++k) ZQsetModelIntParameter(m_, kIds[k], saved_[k]);
  }
  level_params(const level_params &) = delete;
  level_params &operator=(const level_params &) = delete;

 private:
  static constexpr std::array<int, 3> kIds = {
      ZQ_IPARAM_MIP_BRANCHRULE, ZQ_IPARAM_MIP_NODESELRULE, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL};
  ZQmodel *m_;
  std::array<int, 3> saved_{};
};

enum class level_outcome { refuted, found, open, error };

// One nested search with the cut held at level L as an equality.
level_outcome search_level(bnbdata *bnb, double time, int *err) {
  const bool was_in_use = cp_cuts_in_use(bnb->model) != 0;
  if (!was_in_use)
    if ((*err = ZQuseCuts(bnb->model))) return level_outcome::error;
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  neighbourhood_limits lim;
  lim.time_left = search_time_left(bnb);
  lim.time_limit = lim.work_time = lim.time_cap = std::min(time, lim.time_left);
  const neighbourhood_result r = solve_neighbourhood(bnb, x.data(), 0, lim, nullptr, nullptr,
                                                     bnb->relax.x, 0, kSourceLevel, err, true);
  if (!was_in_use) ZQunuseCuts(bnb->model);
  if (*err) return level_outcome::error;
  if (r.improved) return level_outcome::found;
  return r.solved ? level_outcome::refuted : level_outcome::open;
}

}  // namespace

int bnb_solve_reduced_problem_cut(bnbdata *bnb, cut_ctx *ctx, int mode, int *finished,
                                  double time) {
  *finished = 0;
  ZQmodel *m = bnb->model;
  const double g = bnb->obj_unit;
  if (!(g > 0) || 10 * std::fabs(bnb->best_bound) > kLevelMagnitude) return 0;
  int pos = objcut_index(bnb);
  if (pos < 0) {
    bnb->objcut_flags &= ~kObjcutFiled, bnb->objcut_pos = 0;
    const double level = next_level(bnb);
    if (10 * std::fabs(level) > kLevelMagnitude) return 0;
    const double rhs = objective_cut_level(level, g, bnb->inttol);
    if (objective_all_fixed(bnb)) {
      bnb->objcut_mode = kObjcutSet;
      return 0;
    }
    int err = 0;
    pos = file_objective_cut(bnb, ctx, rhs, &err);
    if (pos < 0) return 0;
    if (err) return err;
  }
  if (mode == 1) {
    bnb->objcut_mode = kObjcutSet;
    if (objective_all_fixed(bnb)) return ZQunsetCutsActive(m, 1, &pos), 0;
    set_cut(m, pos, 'G', next_level(bnb));
    return 0;
  }
  const heulevel_scope level(m);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 1);
  const level_params params(m);
  ZQsetCutsActive(m, 1, &pos);
  int err = 0;
  while (!bnb_check_if_opt(bnb) && bnb->best_bound < bnb->cutoff && search_time_left(bnb) != 0) {
    const double L = next_level(bnb);
    const double full = L + bnb_sense(bnb) * bnb->lp.objconst;  // the level, constant included
    set_cut(m, pos, 'E', L);
    const level_outcome o = search_level(bnb, time, &err);
    if (o == level_outcome::error || o == level_outcome::open) break;
    // The level bounds every point: a point found there is optimal; a
    // refuted level puts every better point at least one step higher.
    bnb->best_bound = std::max(bnb->best_bound, o == level_outcome::found
                                                    ? full
                                                    : full + bnb->obj_step_cut);
    if (bnb_check_if_opt(bnb) ||
        bnb_local_bound_obj(bnb, bnb->best_bound) > bnb->cutoff) {
      *finished = 1;
      break;
    }
  }
  set_cut(m, pos, 'G', next_level(bnb));
  bnb->objcut_mode = kObjcutSet;
  return err;
}

}  // namespace submip
